#pragma once
// The items of one pane of a file manager (Name, Size, Last Modified), with
// in-place renaming of a name and dragging names to the other pane.

#include <QAbstractTableModel>
#include <vector>

#include "websurvey/filemanager/FolderPanes.h"

class FilePaneModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `pane`: 0 the server pane, 1 the local pane (what a drag carries).
    FilePaneModel(int pane, QObject* parent = nullptr);

    void SetItems(std::vector<PaneItem> items);
    const std::vector<PaneItem>& Items() const { return items_; }
    const PaneItem* ItemAt(int row) const;
    int RowOf(const QString& name) const;
    // Only the item Rename started may be edited, and only once.
    void AllowEdit(int row) { editableRow_ = row; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    static QString MimeType();

signals:
    // The user finished editing a name (the pane keeps the old text until
    // the rename is done and the pane listed again).
    void renameRequested(const QString& oldName, const QString& newName);
    // Names dragged from the other pane were dropped here.
    void dropFromOtherPane();

private:
    int pane_;
    int editableRow_ = -1;
    std::vector<PaneItem> items_;
};
