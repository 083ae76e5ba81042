/*
 * Serves one pane's item list to a Qt view as a three-column table and turns edits and drops into
 * signals instead of changing the list. SetItems replaces the whole list, and the lookups and the
 * view's data calls read from it until the next replacement. A rename runs from AllowEdit through
 * flags, which opens that one cell, to setData, which emits the request. A drag carries just the
 * source pane's number, which the receiving model compares with its own before it emits the drop
 * signal.
 */
#include "websurvey/filemanager/forms/FilePaneModel.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QMimeData>
#include <QStyle>

FilePaneModel::FilePaneModel(int pane, QObject* parent) : QAbstractTableModel(parent), pane_(pane) {}

QString FilePaneModel::MimeType() {
    return QStringLiteral("application/x-orvalis-file-pane");
}

void FilePaneModel::SetItems(std::vector<PaneItem> items) {
    beginResetModel();
    items_ = std::move(items);
    // Row numbers mean nothing after a reset, so a pending edit permission is dropped rather than
    // passed to whatever item now has that row.
    editableRow_ = -1;
    endResetModel();
}

const PaneItem* FilePaneModel::ItemAt(int row) const {
    if (row < 0 || row >= static_cast<int>(items_.size())) return nullptr;
    // The pointer aims into items_, so it must not be kept past the next SetItems.
    return &items_[static_cast<size_t>(row)];
}

int FilePaneModel::RowOf(const QString& name) const {
    // The comparison is exact, including case, and the first of any equal names wins; -1 means not
    // found.
    const std::string wanted = name.toStdString();
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].Name == wanted) return static_cast<int>(i);
    }
    return -1;
}

int FilePaneModel::rowCount(const QModelIndex& parent) const {
    // A flat table has no children, so a valid parent must report zero rows.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int FilePaneModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant FilePaneModel::data(const QModelIndex& index, int role) const {
    const PaneItem* item = ItemAt(index.row());
    if (item == nullptr) return {};
    // EditRole shares the display text, so the in-place editor opens with the current name.
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case 0:
            return QString::fromStdString(item->Name);
        case 1:
            return QString::fromStdString(item->SizeText);
        case 2:
            // An item without a time shows an empty cell.
            if (!item->Modified) return QString();
            {
                const ListedTime& t = *item->Modified;
                const QDateTime when(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Minute, t.Second));
                return QLocale().toString(when, QLocale::ShortFormat);
            }
        default:
            return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == 0) {
        return QApplication::style()->standardIcon(item->Folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    }
    if (role == Qt::TextAlignmentRole && index.column() == 1) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant FilePaneModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case 0:
        return QStringLiteral("Name");
    case 1:
        return QStringLiteral("Size  ");
    case 2:
        return QStringLiteral("Last Modified");
    default:
        return {};
    }
}

Qt::ItemFlags FilePaneModel::flags(const QModelIndex& index) const {
    // The drop flag is set even for an invalid index, so a drop on the blank area outside the rows
    // is accepted too.
    Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemIsDropEnabled;
    if (!index.isValid()) return flags;
    flags |= Qt::ItemIsDragEnabled;
    if (index.column() == 0 && index.row() == editableRow_) flags |= Qt::ItemIsEditable;
    return flags;
}

bool FilePaneModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const PaneItem* item = ItemAt(index.row());
    if (item == nullptr || role != Qt::EditRole || index.column() != 0 || index.row() != editableRow_) {
        return false;
    }
    // The permission is used up before the name is checked, so an empty or unchanged name also
    // ends the edit.
    editableRow_ = -1;
    // This copy is taken before the signal, since a slot that calls SetItems would leave item
    // dangling.
    const QString oldName = QString::fromStdString(item->Name);
    const QString newName = value.toString().trimmed();
    if (newName.isEmpty() || newName == oldName) return false;
    emit renameRequested(oldName, newName);
    // False tells the view that nothing was stored; the name changes when a new list is set.
    return false;
}

QStringList FilePaneModel::mimeTypes() const {
    return {MimeType()};
}

QMimeData* FilePaneModel::mimeData(const QModelIndexList& indexes) const {
    auto* mime = new QMimeData;
    // Only which pane the drag came from: the transfer takes the names
    // selected there.
    mime->setData(MimeType(), QByteArray::number(pane_));
    (void)indexes;
    return mime;
}

Qt::DropActions FilePaneModel::supportedDropActions() const {
    // Offering copy alone keeps the view from removing the dragged rows, as it would after a move.
    return Qt::CopyAction;
}
Qt::DropActions FilePaneModel::supportedDragActions() const {
    return Qt::CopyAction;
}

bool FilePaneModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                    const QModelIndex&) const {
    // Pane 1 accepts a payload of "0" and refuses "1", so a pane cannot drop onto itself.
    return data != nullptr && data->hasFormat(MimeType()) && data->data(MimeType()).toInt() != pane_;
}

bool FilePaneModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    emit dropFromOtherPane();
    // The copy is made by the transfer; the view must not insert anything.
    return false;
}
