/*
 * Each dialog is a Qt child of the DBMForm that opens it. Find and Go To also keep that window to
 * work on its session, while DBMSettings uses it only as its parent.
 */
#pragma once
// The data manager's dialogs: Find, Go To and Data Input Settings.

#include <QDialog>
#include <cstdint>

class DBMForm;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class DBMFindDlg : public QDialog {
    Q_OBJECT
public:
    explicit DBMFindDlg(DBMForm* owner);

    QComboBox* VarName = nullptr;
    QComboBox* FindThis = nullptr;
    // Indexed by the session's FindMethod: 0 exact, 1 partial, 2 Soundex.
    QRadioButton* MethodButton[3] = {nullptr, nullptr, nullptr};
    QRadioButton* SearchButton[3] = {nullptr, nullptr, nullptr};
    QPushButton* FindNextButton = nullptr;
    QPushButton* CancelButton = nullptr;
    // The record a search began at, handed to the session with each step; reset whenever the
    // search changes.
    int32_t SearchStartRecord = 1;

    void FindNextButton_Click();
    void VarName_Click(int index);

private:
    void SearchChanged();
    void SetSoundexFor(int variable);
    DBMForm* owner_;
    // True while the program itself fills the controls, so that SearchChanged ignores it.
    bool loading_ = true;
};

class DBMGoToDlg : public QDialog {
    Q_OBJECT
public:
    explicit DBMGoToDlg(DBMForm* owner);
    QLabel* GoToWhat = nullptr;
    QLineEdit* Specified = nullptr;
    QLabel* Range = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    void OKButton_Click();

private:
    DBMForm* owner_;
};

class DBMSettings : public QDialog {
    Q_OBJECT
public:
    explicit DBMSettings(DBMForm* owner);
    QCheckBox* Advance = nullptr;
    QCheckBox* Skips = nullptr;
    QLabel* Sample[2] = {nullptr, nullptr};
    // Same order as Colours below, so a button's index is also its colour's.
    QPushButton* ColorButton[4] = {nullptr, nullptr, nullptr, nullptr};
    QCheckBox* ShowBorder = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    // The colours being edited: current fore and back, other fore and back.
    int32_t Colours[4] = {0, 0, 0, 0};
    void ColorButton_Click(int index);
    void OKButton_Click();

private:
    void ShowSamples();
};
