#pragma once
// "Check Spelling": every question and value-label text of the codebook,
// word by word, with suggestions, ignore, change, change all, learning into a
// user dictionary and undo. When the dialog closes (by any way) the texts
// that changed are written back to the codebook.
//
// The design window opens it with
//     DesignSpell dialog(this);
//     dialog.exec();
// and refreshes its variable list afterwards.

#include <QDialog>
#include <memory>
#include <string>

#include "design/codebook/SpellChecking.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

class DesignSpell : public QDialog {
    Q_OBJECT
public:
    explicit DesignSpell(QWidget* parent = nullptr);
    ~DesignSpell() override;

    QLabel* ProblemLabel = nullptr;
    QLineEdit* ProblemWord = nullptr;
    QLineEdit* ReplacementWord = nullptr;
    QListWidget* SuggestionsList = nullptr;
    QPushButton* IgnoreBtn = nullptr;
    QPushButton* IgnoreAllBtn = nullptr;
    QPushButton* ChangeBtn = nullptr;
    QPushButton* ChangeAllBtn = nullptr;
    QPushButton* SuggestBtn = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* UndoBtn = nullptr;
    QPushButton* OptionsButton = nullptr;
    QPushButton* DictButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QPushButton* CancelBtn = nullptr;
    QComboBox* UserDictList = nullptr;
    QCheckBox* ShowContext = nullptr;
    QTextEdit* ContextBox = nullptr;

    bool CheckFinished() const { return !session_ || session_->Finished(); }
    SpellCheckSession* Session() { return session_.get(); }

    void IgnoreBtn_Click();
    void IgnoreAllBtn_Click();
    void ChangeBtn_Click();
    void ChangeAllBtn_Click();
    void AddBtn_Click();
    void UndoBtn_Click();
    void OptionsButton_Click();

    void done(int result) override;

private:
    void Continue();
    void ShowProblem();
    void ShowSuggestions();
    void UpdateButtons();
    void ShowContextText();

    std::unique_ptr<SpellingEngine> engine_;
    std::unique_ptr<SpellCheckSession> session_;
    SpellOptions options_;
    std::string userFolder_;
    bool written_ = false;
};
