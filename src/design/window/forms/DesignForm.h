#pragma once
// The design window: the program's main window, which the start-up shows and
// whose closing ends the program.
//
// So far it holds what the start-up needs: its load, the opening of a file
// named on the command line (or handed over by a later start), the Help
// menu (contents, search, program update, About box) and File > Exit, which
// writes the settings. The codebook panels, the form page and the doors to
// the other windows are still to come; a door to a window that is not built
// yet says so.

#include <QMainWindow>
#include <QTimer>
#include <string>

class QAction;
class QLabel;
class QTextEdit;

class DesignForm : public QMainWindow {
    Q_OBJECT
public:
    explicit DesignForm(QWidget* parent = nullptr);

    // The load's one-shot timers: the automatic update check when it is due
    // (500 ms), then the command-line file; otherwise the command-line file
    // alone (100 ms).
    void StartTimers();
    // Opens a file by its ending: a codebook is read into the codebook
    // tables; the other kinds name the window that would open them.
    void OpenCommandLineFile(const std::string& path);
    // A later start handed this file: the window comes to the front and opens it.
    void HandedFile(const QString& path);

    const std::string& StudyName() const { return studyName_; }

    void DesignFileExit_Click();
    void DesignHelpContents_Click();
    void DesignHelpSearch_Click();
    void DesignHelpUpdate_Click();
    void DesignHelpAbout_Click();

    QTimer CommandLineTimer;
    QTimer UpdateTimer;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void MakeCaption();
    void CommandLineTimer_Timer();
    void UpdateTimer_Timer();
    void NotBuiltYet(const std::string& path, const char* what);

    std::string studyName_;
    QTextEdit* workspace_ = nullptr;
    QLabel* status_ = nullptr;
};
