#pragma once
// The coder's one grid over a coding session: the word list (words, counts,
// percents) in steps 1 and 2, the categories (check mark of the record on
// display, label) in step 3. Highlights are the grid's own state: the rows
// a command or the record review acts on.

#include <QAbstractTableModel>
#include <vector>

class CodingSession;

class CodingGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CodingGridModel(CodingSession& session, QObject* parent = nullptr);

    void ShowWords();
    void ShowCategories();
    // No rows until ShowWords or ShowCategories: the session is being
    // changed on a worker and is not read meanwhile.
    void Detach();
    bool ShowsCategories() const { return categories_; }
    // The check mark: the character of the OEArrow setting ("x" for 0).
    void SetCheckCharacter(QString check) { check_ = std::move(check); }

    void ToggleHighlight(int row);
    bool Highlighted(int row) const;
    std::vector<int> HighlightedRows() const; // 1-based, ascending
    void ClearHighlights();
    void ToggleCheck(int row);
    void RefreshChecks();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    CodingSession& session_;
    bool categories_ = false;
    std::vector<bool> highlighted_;
    QString check_ = QStringLiteral("x");
};
