/*
 * Answers a Qt view's questions about the codebook grid cell by cell, turning code page 1252 table
 * text into QString and the three flags into an X or nothing. The row count is held in the model
 * instead of being read live, and after construction it moves only in Refresh, between the begin
 * and end calls Qt requires. Code that changes the number of variables therefore has to call
 * Refresh afterwards, because until then the view works with the old count.
 */
#include "design/codebook/forms/CodebookGridModel.h"

#include "base/NumberText.h"
#include "design/codebook/GridEditing.h"
#include "design/codebook/StructureEdits.h"
#include "document/QtText.h"
#include "study/CodebookTables.h"

CodebookGridModel::CodebookGridModel(QObject* parent) : QAbstractTableModel(parent) {
    rows_ = Codebook().VarCount + 1;
}

int CodebookGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int CodebookGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kGridColumnCount;
}

QVariant CodebookGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = GridRow(index.row());
    const int column = index.column();
    if (role == Qt::FontRole) {
        QFont font = font_;
        if (column == kGridNumber) font.setBold(true);
        return font;
    }
    if (role == Qt::TextAlignmentRole) {
        const bool flag = column >= kGridMissingAllowed;
        return static_cast<int>(flag ? (Qt::AlignHCenter | Qt::AlignBottom) : (Qt::AlignLeft | Qt::AlignTop));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const CodebookTables& cb = Codebook();
    // When the codebook is full, the row behind the last variable can lie past the end of the
    // tables; it reads as blank instead of indexing beyond them.
    if (row >= kCodebookTableSize) return {};
    const bool emptyRow = row > cb.VarCount;
    // With 12 variables this concerns row 13: even its number stays blank until the row is
    // selected or its table entry has a format.
    if (emptyRow && !emptyRowShown_ && cb.VarFormats[row].empty()) return {};
    switch (column) {
    case kGridNumber:
        return QString::number(row);
    case kGridName:
        return FromCp1252(cb.VarNames[row]);
    case kGridFormat:
        return FromCp1252(cb.VarFormats[row]);
    case kGridStart:
        return QString::number(cb.VarStartColumns[row]);
    case kGridLabel:
        return FromCp1252(FirstValueLabelLine(cb.VarQuestions[row]));
    case kGridValueLabels:
        return FromCp1252(FirstValueLabelLine(cb.VarResponses[row]));
    case kGridMissingAllowed:
        return cb.VarMissingAllowedFlags[row] != 0 ? QStringLiteral("X") : QString();
    case kGridAutoAdvance:
        return cb.VarAutoAdvanceFlags[row] != 0 ? QStringLiteral("X") : QString();
    case kGridCapsLock:
        return cb.VarCapsLockFlags[row] != 0 ? QStringLiteral("X") : QString();
    default:
        return {};
    }
}

QVariant CodebookGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The flag columns have no heading of their own: the labels above them name them.
    static const char* const kHeaders[kGridColumnCount] = {
        "Var.", "Name", "Format", "Col.", "Variable Label", "Value Labels", "", "", ""};
    if (section < 0 || section >= kGridColumnCount) return {};
    return QString::fromLatin1(kHeaders[section]);
}

void CodebookGridModel::SetEmptyRowShown(bool shown) {
    if (shown == emptyRowShown_) return;
    emptyRowShown_ = shown;
    const int last = rows_ - 1;
    emit dataChanged(index(last, 0), index(last, kGridColumnCount - 1));
}

void CodebookGridModel::Refresh() {
    const int wanted = Codebook().VarCount + 1;
    if (wanted > rows_) {
        // Qt wants the first and last new row, counted from 0, before the count changes: going
        // from 5 rows to 8 announces 5 to 7.
        beginInsertRows(QModelIndex(), rows_, wanted - 1);
        rows_ = wanted;
        endInsertRows();
    } else if (wanted < rows_) {
        beginRemoveRows(QModelIndex(), wanted, rows_ - 1);
        rows_ = wanted;
        endRemoveRows();
    }
    // Rows come and go at the end, wherever in the codebook the change was made, so every
    // remaining cell is announced as changed to bring its contents up to date.
    emit dataChanged(index(0, 0), index(rows_ - 1, kGridColumnCount - 1));
}
