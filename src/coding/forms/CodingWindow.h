#pragma once
// The coder window ("Open-Ended Response Coding") over one coding session:
// step 1 examines the words (join, delete, exclude, records in context),
// step 2 chooses the words for the categories, step 3 refines the
// categories and checks each record's codes. It closes through "Quit",
// "Stop For Now" or "Analyze", leaving the session's Outcome. The handlers
// read the controls and call the session; the rules live there.

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "coding/CodingSession.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTextEdit;
class QTimer;
class CodingGridModel;
class TaskRunner;

class CodingWindow final : public QDialog {
    Q_OBJECT
public:
    explicit CodingWindow(CodingSession& session, QWidget* parent = nullptr);
    ~CodingWindow() override;

    // The window's steps: 0 examine words, 1 select words, 2 final coding.
    void CurrentStep_Click(int index);
    int Step() const { return step_; }
    // The categories are being formed on the window's worker.
    bool Busy() const;

    // Buttons and commands, as the controls call them.
    void NextButton_Click();
    void PreviousButton_Click();
    void Button1_Click(); // Join
    void Button2_Click(); // Delete / Net
    void Button3_Click(); // Exclusion / Move
    void SelectCancel_Click();
    void QuitButton_Click();
    void StopButton_Click();
    void AnalyzeButton_Click();
    void CancelChangesButton_Click();
    void InsertCatButton_Click();
    void DeleteCatButton_Click();
    void ChangeMinPct();
    void TypeOfSort_Click(int index);
    void GoToTypedRecord();
    // A drop of category `dragRow` on `dropRow` while a command waits.
    void DropCategory(int dragRow, int dropRow);

    // Asks for the coded study's name when FH=1; tests give their own.
    std::function<std::string()> AskCodedFileName;

    CodingGridModel* GridModel() const { return model_; }

    QRadioButton* CurrentStep[3] = {};
    QRadioButton* TypeOfSort[2] = {};
    QLineEdit* MinPct = nullptr;
    QLabel* DisplayedWordsLabel = nullptr;
    QPushButton* QuitButton = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Panel3 = nullptr;
    QFrame* SelectPanel = nullptr;
    QLabel* SelectLabel = nullptr;
    QPushButton* SelectCancel = nullptr;
    QPushButton* CancelChangesButton = nullptr;
    QPushButton* InsertCatButton = nullptr;
    QPushButton* DeleteCatButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* AnalyzeButton = nullptr;
    QTableView* Grid1 = nullptr;
    QFrame* ContextPanel = nullptr;
    QLineEdit* CurrentRecordLabel = nullptr;
    QLabel* LabelLastRecord = nullptr;
    QTextEdit* Context = nullptr;
    QLabel* InfoPanel = nullptr;
    QLabel* Instructions = nullptr;
    QFrame* ButtonPanel = nullptr;
    QPushButton* PreviousButton = nullptr;
    QPushButton* NextButton = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* HelpButton = nullptr;
    // The dragged category's label, following the pointer to the drop.
    QLabel* DragImage = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void LoadWordList();
    void ShowRecord(const std::vector<TextSpan>& spans);
    void FillContext(int direction);
    void GridClicked(const QModelIndex& index);
    void WaitForDrop(int command);
    void EndWaiting();
    void ShowMessageBox(const std::string& text, const std::string& title, int style);
    bool SingleSelectedCategory(int& row, const char* message);
    void ReloadCategories();
    void DragMove(QPoint at);
    void EndDrag();
    void AutoScroll();

    // Step 3's categories formed on the worker, then shown.
    void FormCategoriesOnWorker(const std::vector<int>& rows);
    void ShowFormedCategories();

    CodingSession& session_;
    CodingGridModel* model_ = nullptr;
    std::unique_ptr<TaskRunner> runner_;
    int step_ = 0;
    int dragCommand_ = 0; // 1 join, 2 net, 3 move
    int dragRow_ = 0;
    // While a drag is held above or below the grid, the grid scrolls a row
    // at a time towards it.
    QTimer* scrollTimer_ = nullptr;
    int scrollStep_ = 0;
    bool categorySelected_ = false;
};
