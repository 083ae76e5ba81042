/*
 * Presents a coding session to a table view in two shapes, words with count and percent or
 * categories with mark and label, and turns edits of a mark or label back into session changes.
 * The session holds the data; highlighted_ has one flag per row, and its size is the row count the
 * view sees. ShowWords or ShowCategories must therefore run again when the session's number of
 * rows changes, and both drop the highlights. Rows count from 1 in the window's calls and towards
 * the session, from 0 in QModelIndex.
 */
#include "coding/forms/CodingGridModel.h"

#include <QApplication>
#include <QPalette>

#include "base/Encoding.h"
#include "coding/CodingSession.h"

namespace {

QString FromBytes(const std::string& text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}

} // namespace

CodingGridModel::CodingGridModel(CodingSession& session, QObject* parent)
    : QAbstractTableModel(parent), session_(session) {}

void CodingGridModel::ShowWords() {
    beginResetModel();
    categories_ = false;
    highlighted_.assign(static_cast<size_t>(session_.WordCount()), false);
    endResetModel();
}

void CodingGridModel::Detach() {
    beginResetModel();
    highlighted_.clear();
    endResetModel();
}

void CodingGridModel::ShowCategories() {
    beginResetModel();
    categories_ = true;
    highlighted_.assign(static_cast<size_t>(session_.CategoryCount()), false);
    endResetModel();
}

void CodingGridModel::ToggleHighlight(int row) {
    if (row < 1 || row > static_cast<int>(highlighted_.size())) return;
    highlighted_[static_cast<size_t>(row - 1)] = !highlighted_[static_cast<size_t>(row - 1)];
    emit dataChanged(index(row - 1, 0), index(row - 1, columnCount() - 1));
}

bool CodingGridModel::Highlighted(int row) const {
    return row >= 1 && row <= static_cast<int>(highlighted_.size()) &&
           highlighted_[static_cast<size_t>(row - 1)];
}

std::vector<int> CodingGridModel::HighlightedRows() const {
    std::vector<int> rows;
    for (size_t i = 0; i < highlighted_.size(); ++i)
        if (highlighted_[i]) rows.push_back(static_cast<int>(i) + 1);
    return rows;
}

void CodingGridModel::ClearHighlights() {
    // The size must stay, because rowCount() is taken from it; just the flags are cleared.
    highlighted_.assign(highlighted_.size(), false);
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void CodingGridModel::ToggleCheck(int row) {
    if (!categories_ || row < 1 || row > static_cast<int>(session_.Checks.size())) return;
    int16_t& check = session_.Checks[static_cast<size_t>(row - 1)];
    // A mark is stored as -1 and no mark as 0, while data() shows the check character for any
    // value but 0.
    check = check != 0 ? 0 : -1;
    emit dataChanged(index(row - 1, 0), index(row - 1, 0));
}

void CodingGridModel::RefreshChecks() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

int CodingGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(highlighted_.size());
}

int CodingGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return categories_ ? 2 : 3;
}

QVariant CodingGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row() + 1;
    // In the category view the highlight colours the label alone, so the check mark's column keeps
    // its normal look.
    const bool lit = Highlighted(row) && (!categories_ || index.column() == 1);
    if (role == Qt::BackgroundRole && lit) return QApplication::palette().brush(QPalette::Highlight);
    if (role == Qt::ForegroundRole && lit) return QApplication::palette().brush(QPalette::HighlightedText);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(index.column() == 0 || categories_ ? Qt::AlignLeft | Qt::AlignVCenter
                                                                      : Qt::AlignRight | Qt::AlignVCenter);
    // The edit role gets the same text as the display role, so the label editor opens with the
    // present label.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (categories_) {
        if (index.column() == 0) {
            const size_t k = static_cast<size_t>(row - 1);
            // A row beyond the end of Checks is shown as unmarked instead of being read.
            return k < session_.Checks.size() && session_.Checks[k] != 0 ? check_ : QString();
        }
        return FromBytes(session_.Categories()[static_cast<size_t>(row - 1)].Label);
    }
    return FromBytes(session_.WordCells(row)[static_cast<size_t>(index.column())]);
}

QVariant CodingGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (categories_) return section == 0 ? QStringLiteral(" ") : QStringLiteral("Response Category Labels");
    switch (section) {
    case 0:
        return QStringLiteral("  Words");
    case 1:
        return QStringLiteral("Count ");
    default:
        return QStringLiteral("Percent  ");
    }
}

Qt::ItemFlags CodingGridModel::flags(const QModelIndex& index) const {
    // Without ItemIsSelectable the view's own selection plays no part; highlighted_ alone says
    // which rows are chosen.
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (categories_ && index.column() == 1) f |= Qt::ItemIsEditable;
    return f;
}

bool CodingGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!categories_ || role != Qt::EditRole || index.column() != 1) return false;
    // The editor gives Unicode text while the session keeps Windows-1252 bytes, so the label is
    // converted back first.
    session_.SetLabel(index.row() + 1, Utf8ToCp1252(value.toString().toStdString()));
    emit dataChanged(index, index);
    return true;
}
