#pragma once
// The survey script panel: a window over the design window that shows the
// study's survey script in an editor box and acts on it (settings dialog,
// show or hide the settings sections, recreate the script, open the survey
// locally or on the web, help, close). Design > Internet Survey opens it (and,
// chosen again, closes it); one panel per design window.
//
// The rules (sections, setting lines, the writer, the default script, the
// context menu's choices) live in websurvey/script; the panel calls them.

#include <QPlainTextEdit>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/WindowDoors.h"
#include "websurvey/script/ScriptPanelRules.h"
#include "websurvey/script/SurveyScript.h"
#include "websurvey/script/SurveySettings.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class SurveyKeywordHelp;
class TaskRunner;
struct GenerationOutcome;
struct GenerationRequest;
struct GenerationState;

// The editor box: a plain multi-line box whose context menu is the panel's.
class ScriptEditBox : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
signals:
    void contextMenuAt(int charIndex, QPoint globalPos);
    void doubleClicked();
    void leftButtonReleased();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class SurveyScriptPanel : public QWidget {
    Q_OBJECT
public:
    SurveyScriptPanel(QWidget* designWindow, SurveyPanelHost host);
    ~SurveyScriptPanel() override;

    // The panel of a design window, made on first use.
    static SurveyScriptPanel* Of(QWidget* designWindow, const SurveyPanelHost& host);

    // Design > Internet Survey: opens the panel on the study's script (or a
    // default one), or closes it when it is open.
    void DesignOptionsHTML_Click();
    // Closes the panel: `saveOnClose` (the Close button) saves; otherwise the
    // user is asked whether to cancel the changes. False when the panel stays
    // open (a save failed, or the script text cannot be taken).
    bool ScriptPanelClose_Click(bool saveOnClose);
    void DefaultsButton_Click();
    void ShowAdvancedScript_Click();
    void RestoreButton_Click();
    void BrowserViewButton_Click(int index);
    void InternetHelp_Click();
    void OKButton_Click();
    // The survey's pages are being made (on the panel's worker).
    bool Generating() const;
    void UploadButton_Click();

    // The context menu of the editor box for the character at `charIndex`:
    // sets the clicked line and the items, then shows the menu (tests call
    // PrepareContextMenu and the commands directly).
    void PrepareContextMenu(int charIndex);
    void mnuContextHelp_Click();
    void mnuContextSetting_Click();

    bool ScriptPanelShown() const { return shown_; }
    const std::string& ScriptPath() const { return scriptPath_; }
    const ScriptSections& Sections() const { return sections_; }
    const ScriptLine& ClickedLine() const { return clickedLine_; }
    SurveyKeywordHelp* KeywordHelp() const;

    // How a web address or folder is handed to the desktop (tests replace it).
    std::function<bool(const QUrl&)> OpenUrl;
    // Dialogs of the "Setting" command (tests answer them): a file of a kind
    // of ShowOpenDialog (empty when cancelled), a colour (false when
    // cancelled).
    std::function<std::string(int kind, const std::string& start)> ChooseFile;
    std::function<bool(int32_t& colour, int32_t initial)> ChooseColor;
    // The folder on the hosting service chosen for "Select Private Folder"
    // (the hosting-service window belongs to publishing); empty: none chosen.
    std::function<std::string()> ChoosePrivateFolder;

    ScriptEditBox* FormatStatement = nullptr;
    QLabel* ScriptPanelText = nullptr;
    QPushButton* OKButton = nullptr;
    QCheckBox* chkPreview = nullptr;
    QCheckBox* ShowAdvancedScript = nullptr;
    QPushButton* DefaultsButton = nullptr;
    QPushButton* RestoreButton = nullptr;
    QLabel* Label2 = nullptr;
    std::array<QPushButton*, 2> BrowserViewButton{};
    QPushButton* UploadButton = nullptr;
    QPushButton* InternetHelp = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ScriptPanelCloseButton = nullptr;
    QMenu* mnuContext = nullptr;
    QAction* mnuContextHelp = nullptr;
    QAction* mnuContextSetting = nullptr;
    QAction* mnuContextUndo = nullptr;
    QAction* mnuContextCut = nullptr;
    QAction* mnuContextCopy = nullptr;
    QAction* mnuContextPaste = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The box text as the script's bytes (CR LF lines), and back.
    std::string BoxText() const;
    void SetBoxText(const std::string& text);
    // Takes the box into the sections; shows the refusal and returns false.
    bool TakeBox();
    bool SaveScript();
    void CloseKeywordHelp();
    ScriptSettingContext Context() const;
    std::string HostingServer() const;
    std::vector<std::string> ServerProfiles() const;
    std::string ProjectFolder() const;
    void Message(const std::string& text, const std::string& title, int style);
    // The end of a generation run: the preview and the run's message.
    void ShowGenerated(const GenerationState& generated, const GenerationRequest& request,
                       const GenerationOutcome& outcome);

    QWidget* designWindow_;
    SurveyPanelHost host_;
    std::unique_ptr<TaskRunner> runner_;
    bool shown_ = false;
    std::string scriptPath_;
    std::string codebookPath_; // the study the panel was opened for
    ScriptSections sections_;
    std::string password_; // the survey password while the panel is open
    ScriptLine clickedLine_;
    int clickedIndex_ = 0;
    SettingChoice choice_;
    QPointer<SurveyKeywordHelp> keywordHelp_;
    bool confirmReplace_ = true; // ask before replacing the first page (once per opening)
    std::string lastPagePath_;   // the page the last generation run wrote
};

// Hands the study's survey to the publishing window its WebFolderURL names:
// the hosting service's transfer window or the own-server transfer window
// (`serverButton`: the panel's Server button, which decides from
// `panelScript` and starts the upload; else Server > Auto Transfer, which
// decides from the script file). A refusal is shown and nothing opens.
void HandOverSurvey(QWidget* parent, bool serverButton, const std::string& panelScript);

// Fills Doors().InternetSurvey and Doors().AutoTransfer.
void FillSurveyDoors();
