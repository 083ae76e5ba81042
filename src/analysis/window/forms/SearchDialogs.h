#pragma once
// The find, replace and go-to dialogs of the procedure editor, thin windows
// over TextSearch. The find and replace texts' histories (Histories()) are
// shared by every find and replace dialog of the program.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "forms/FindReplace.h"
#include "search/TextSearch.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

class FindDialog : public QDialog {
public:
    FindDialog(QTextEdit* editor, QWidget* parent);

    QComboBox* FindThis = nullptr;
    QRadioButton* SearchButton[4] = {};
    QPushButton* FindNextButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* HelpButton = nullptr;

    void FindNextButton_Click();
    // Set when the user chose Replace: the caller opens the replace dialog.
    bool SwitchToReplace() const { return switchToReplace_; }

private:
    SearchScope Option() const;
    TextEditSearchTarget editor_;
    TextSearch search_;
    bool switchToReplace_ = false;
};

class ReplaceDialog : public QDialog {
public:
    // `replaceFirst`: the Replace With box gets the first focus.
    ReplaceDialog(QTextEdit* editor, bool replaceFirst, QWidget* parent);

    QComboBox* FindThis = nullptr;
    QComboBox* ReplaceWith = nullptr;
    QRadioButton* SearchButton[4] = {};
    QPushButton* FindNextButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* ReplaceAllButton = nullptr;
    QPushButton* HelpButton = nullptr;

    void FindNextButton_Click();
    void ReplaceButton_Click();
    void ReplaceAllButton_Click();
    // Called when Replace All changed the text (the window marks it changed).
    std::function<void()> TextChanged;

private:
    bool Begin();
    SearchScope Option() const;
    TextEditSearchTarget editor_;
    TextSearch search_;
};

class GoToDialog : public QDialog {
public:
    GoToDialog(const QString& what, int upper, const std::string& message, QWidget* parent);

    QLabel* GoToWhat = nullptr;
    QLineEdit* Specified = nullptr;
    QLabel* Range = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void OKButton_Click();
    // The accepted number; 0 after Cancel or the title bar's close.
    int Answer() const { return answer_; }

private:
    int upper_;
    std::string message_;
    int answer_ = 0;
};
