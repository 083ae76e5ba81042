#pragma once
// The design window's modeless "Find" and "Replace" dialogs over one of its
// text views (the workspace viewer, or the form document when the viewer is
// hidden), passed in as the search control. Matching ignores case; the
// search and replacement texts go into the histories all windows share.
//
// The design window opens them with
//     auto* find = new DesignFindDlg(this, visibleTextView);   // deletes itself on close
//     find->show();
// (DesignReplaceDlg likewise); Find's Replace button hands over to Replace.

#include <QDialog>
#include <QPointer>
#include <QTextEdit>

#include "forms/FindReplace.h"
#include "search/TextSearch.h"

class QComboBox;
class QPushButton;
class QRadioButton;

class SearchDialogBase : public QDialog {
    Q_OBJECT
public:
    SearchDialogBase(QWidget* parent, QTextEdit* searchControl, bool replace);

    QComboBox* FindThis = nullptr;
    QComboBox* ReplaceWith = nullptr; // Replace only
    QRadioButton* SearchButton[4] = {};
    QPushButton* FindNextButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* ReplaceAllButton = nullptr; // Replace only
    QPushButton* HelpButton = nullptr;

    void FindNextButton_Click();
    QTextEdit* SearchControl() const { return control_; }

protected:
    SearchScope Scope() const;
    void UpdateFindList();
    void UpdateReplaceList();
    void Restart();

    QPointer<QTextEdit> control_;
    TextEditSearchTarget target_;
    TextSearch search_;
};

class DesignFindDlg : public SearchDialogBase {
    Q_OBJECT
public:
    DesignFindDlg(QWidget* parent, QTextEdit* searchControl);
    // Hands over to a new Replace dialog with this Find What text and closes.
    void ReplaceButton_Click();
};

class DesignReplaceDlg : public SearchDialogBase {
    Q_OBJECT
public:
    DesignReplaceDlg(QWidget* parent, QTextEdit* searchControl);
    void ReplaceButton_Click();
    void ReplaceAllButton_Click();
};
