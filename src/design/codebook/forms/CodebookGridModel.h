#pragma once
// The design grid's table model: one row per variable of the shared codebook
// tables and one empty row behind them for a new variable. It keeps no copy:
// every cell is read from the tables when the view asks.

#include <QAbstractTableModel>
#include <QFont>

class CodebookGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CodebookGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Grid row (1..VarCount + 1) <-> model row.
    static int ModelRow(int gridRow) { return gridRow - 1; }
    static int GridRow(int modelRow) { return modelRow + 1; }

    // The empty row shows its table entry only while it is selected: what was
    // typed there without a format is not shown once the user moves on.
    void SetEmptyRowShown(bool shown);
    // The tables changed: rows added or removed, cells rewritten.
    void Refresh();

    void SetListFont(const QFont& font) { font_ = font; }

private:
    int rows_ = 1;
    bool emptyRowShown_ = false;
    QFont font_;
};
