/*
 * Runs the tool window in which a study's survey script is edited, saved and turned into web
 * pages. Opening it reads the script file or makes a default script, cuts the text into sections_
 * and shows those in the edit box; saving, generating, styling and handing over cut the box back
 * into sections_ before they act. Closing either saves and removes the backup, or renames the
 * backup over the script. Pages are made on a worker thread from copies, and ShowGenerated brings
 * the outcome back to the window. The survey password travels in password_, apart from the script
 * text.
 */
#include "websurvey/script/forms/SurveyScriptPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/Encoding.h"
#include "base/HelpTopics.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeCopy.h"
#include "base/SafeFile.h"
#include "design/window/DesignState.h"
#include "forms/ColorPicker.h"
#include "forms/MessageBoxes.h"
#include "forms/OpenDialog.h"
#include "forms/PasteGuard.h"
#include "forms/TaskRunner.h"
#include "forms/WindowHelp.h"
#include "forms/WindowPlacement.h"
#include "startup/DialogRules.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/ScriptPreparation.h"
#include "websurvey/generator/run/GenerationRun.h"
#include "websurvey/handover/SurveyHandOver.h"
#include "websurvey/hosting/HostingRequests.h"
#include "websurvey/script/DefaultScript.h"
#include "websurvey/script/ScriptWriter.h"
#include "websurvey/script/SurveyPasswords.h"
#include "websurvey/script/forms/SurveyWebViews.h"
#include "websurvey/script/forms/WebDefaults.h"

namespace {

// Settings and script texts are Windows-1252 bytes while Qt widgets hold Unicode, so text bound
// for a widget passes through U and text read from one passes through B. An e with an acute
// accent, for example, is one byte in the script but two bytes in the UTF-8 step between.
QString U(const std::string& cp1252) {
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}
std::string B(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

} // namespace

// The base class is not called, so Qt's own edit menu stays away and the panel can show its menu.
// The position sent is the character under the mouse, which may be far from the text cursor.
void ScriptEditBox::contextMenuEvent(QContextMenuEvent* event) {
    emit contextMenuAt(cursorForPosition(event->pos()).position(), event->globalPos());
}

// The base class goes first because it selects the word under the mouse, and the slot tied to
// doubleClicked inserts at the end of that selection.
void ScriptEditBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

// The base class settles the cursor and selection before the signal, since the listener inserts
// text at that cursor. Other buttons send nothing, so a right click for the menu never pulls in
// text.
void ScriptEditBox::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit leftButtonReleased();
}

SurveyScriptPanel::SurveyScriptPanel(QWidget* designWindow, SurveyPanelHost host)
    : QWidget(designWindow, Qt::Tool), designWindow_(designWindow), host_(std::move(host)) {
    // Of() finds the panel among the design window's children by this object name. If the two
    // names differed, every call would make a further panel.
    setObjectName(QStringLiteral("ScriptPanel"));
    setWindowTitle(QStringLiteral("Internet Survey Script"));
    SetWindowHelp(this, kInternetSurveyHelp);
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // The start path goes in and the choice comes out through the same string. An empty result
    // means that nothing was chosen, which the image setting uses to leave the line alone.
    ChooseFile = [this](int kind, const std::string& start) {
        std::string file = start;
        ShowOpenDialog(kind, file, this);
        return file;
    };
    ChooseColor = [this](int32_t& colour, int32_t initial) { return SelectColor(this, colour, initial); };
    // The hosting transfer window on its folder page; the folder it leaves.
    ChoosePrivateFolder = [this]() -> std::string {
        // Without a registered transfer window the folder name is empty, and
        // mnuContextSetting_Click then returns before it touches the script line.
        if (!Doors().HostingTransfer) return {};
        Doors().HostingTransfer(this, Codebook().CodebookPath, true);
        return HostingFolder().ServerFolderName;
    };

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    ScriptPanelText =
        new QLabel(QStringLiteral("Right click on a line for help, or to select a file or color."), this);
    ScriptPanelCloseButton = new QPushButton(QStringLiteral("X"), this);
    QFont bold = ScriptPanelCloseButton->font();
    bold.setBold(true);
    ScriptPanelCloseButton->setFont(bold);
    ScriptPanelCloseButton->setFixedWidth(28);
    top->addWidget(ScriptPanelText, 1);
    top->addWidget(ScriptPanelCloseButton);
    layout->addLayout(top);

    FormatStatement = new ScriptEditBox(this);
    FormatStatement->setObjectName(QStringLiteral("FormatStatement"));
    FormatStatement->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(FormatStatement, 1);

    auto* buttons = new QHBoxLayout;
    OKButton = new QPushButton(QStringLiteral("HTML"), this);
    OKButton->setToolTip(QStringLiteral("Generate HTML"));
    chkPreview = new QCheckBox(QStringLiteral("Preview"), this);
    chkPreview->setToolTip(QStringLiteral("Show Preview Window when html is created"));
    ShowAdvancedScript = new QCheckBox(QStringLiteral("Settings"), this);
    ShowAdvancedScript->setToolTip(QStringLiteral("Show or hide Advanced Settings"));
    DefaultsButton = new QPushButton(QStringLiteral("Settings"), this);
    DefaultsButton->setToolTip(QStringLiteral("Edit Style"));
    RestoreButton = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QString(), this);
    RestoreButton->setToolTip(QStringLiteral("Recreate Script"));
    auto* browserFrame = new QGroupBox(QStringLiteral("Browser"), this);
    auto* browserLayout = new QHBoxLayout(browserFrame);
    BrowserViewButton[0] = new QPushButton(QStringLiteral("Local"), browserFrame);
    BrowserViewButton[1] = new QPushButton(QStringLiteral("Online"), browserFrame);
    browserLayout->addWidget(BrowserViewButton[0]);
    browserLayout->addWidget(BrowserViewButton[1]);
    UploadButton = new QPushButton(QStringLiteral("Server"), this);
    InternetHelp = new QPushButton(QStringLiteral("Help"), this);
    CancelButton = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(OKButton);
    buttons->addWidget(chkPreview);
    buttons->addWidget(ShowAdvancedScript);
    buttons->addWidget(DefaultsButton);
    buttons->addWidget(RestoreButton);
    // The caption of the button beside it, which makes a new default script.
    Label2 = new QLabel(QStringLiteral("New Script"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    buttons->addWidget(Label2);
    buttons->addWidget(browserFrame);
    buttons->addWidget(UploadButton);
    buttons->addStretch(1);
    buttons->addWidget(InternetHelp);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);

    mnuContext = new QMenu(this);
    mnuContextHelp =
        mnuContext->addAction(QStringLiteral("Help"), this, &SurveyScriptPanel::mnuContextHelp_Click);
    mnuContext->addSeparator();
    mnuContextSetting =
        mnuContext->addAction(QStringLiteral("Setting"), this, &SurveyScriptPanel::mnuContextSetting_Click);
    mnuContext->addSeparator();
    mnuContextUndo = mnuContext->addAction(QStringLiteral("Undo"), FormatStatement, &QPlainTextEdit::undo);
    mnuContext->addSeparator();
    mnuContextCut = mnuContext->addAction(QStringLiteral("Cut"), FormatStatement, &QPlainTextEdit::cut);
    mnuContextCopy = mnuContext->addAction(QStringLiteral("Copy"), FormatStatement, &QPlainTextEdit::copy);
    // Paste goes where the user right-clicked, and leaves a selection as it is.
    mnuContextPaste = mnuContext->addAction(QStringLiteral("Paste"), this, [this] {
        QTextCursor cursor = FormatStatement->textCursor();
        cursor.setPosition(clickedIndex_);
        FormatStatement->setTextCursor(cursor);
        PasteIfAny(FormatStatement);
    });

    // The menu's state must be prepared before exec, which does not return until the menu closes.
    // The entries' handlers run from inside it and rely on clickedIndex_, clickedLine_ and
    // choice_.
    connect(FormatStatement, &ScriptEditBox::contextMenuAt, this, [this](int index, QPoint at) {
        PrepareContextMenu(index);
        mnuContext->exec(at);
    });
    connect(FormatStatement, &ScriptEditBox::doubleClicked, this, [this] {
        const int n = host_.CurrentVariable ? host_.CurrentVariable() : 0;
        const CodebookTables& cb = Codebook();
        // Variable numbers start at 1, and 0 stands for no current variable. With a VarCount of 12
        // the numbers 1 to 12 pass, while 0 and 13 leave the text as it is.
        if (n <= 0 || n > cb.VarCount) return;
        QTextCursor cursor = FormatStatement->textCursor();
        // Moving to the selection's end drops the selection that the double click made, so the
        // name is added after the word instead of replacing it. With AGE under the mouse and SEX
        // as the current variable, the box then holds AGESEX.
        cursor.setPosition(cursor.selectionEnd());
        cursor.insertText(U(cb.VarNames[n]));
        FormatStatement->setTextCursor(cursor);
    });
    // Semi-automatic copy: text selected in the design window lands where the
    // user clicked.
    connect(FormatStatement, &ScriptEditBox::leftButtonReleased, this, [this] {
        // With AutoCopy at 0 the design window is not even asked, so its selection is left
        // untouched. Text that arrives replaces whatever the user has just selected by dragging in
        // the box, as insertText does with any selection.
        if (Settings().AutoCopy == 0 || !host_.TakeSelectedText) return;
        const std::string text = host_.TakeSelectedText();
        if (!text.empty()) FormatStatement->textCursor().insertText(U(text));
    });
    connect(OKButton, &QPushButton::clicked, this, &SurveyScriptPanel::OKButton_Click);
    connect(ShowAdvancedScript, &QCheckBox::clicked, this, &SurveyScriptPanel::ShowAdvancedScript_Click);
    connect(DefaultsButton, &QPushButton::clicked, this, &SurveyScriptPanel::DefaultsButton_Click);
    connect(RestoreButton, &QPushButton::clicked, this, &SurveyScriptPanel::RestoreButton_Click);
    connect(BrowserViewButton[0], &QPushButton::clicked, this, [this] { BrowserViewButton_Click(0); });
    connect(BrowserViewButton[1], &QPushButton::clicked, this, [this] { BrowserViewButton_Click(1); });
    connect(UploadButton, &QPushButton::clicked, this, &SurveyScriptPanel::UploadButton_Click);
    connect(InternetHelp, &QPushButton::clicked, this, &SurveyScriptPanel::InternetHelp_Click);
    // The two ways out differ: Close saves without a question, while the X button asks whether the
    // changes are to be cancelled.
    connect(CancelButton, &QPushButton::clicked, this, [this] { ScriptPanelClose_Click(true); });
    connect(ScriptPanelCloseButton, &QPushButton::clicked, this, [this] { ScriptPanelClose_Click(false); });

    resize(760, 460);
    // Centred on the screen once; a window manager would otherwise put the
    // panel in a corner over the design window's menus.
    CentreOnScreen(this);
    // The panel watches the design window's events so that eventFilter can ask about an open
    // script before that window closes.
    if (designWindow_) designWindow_->installEventFilter(this);
}

// Deleting runner_ needs TaskRunner as a complete type, which it is here.
SurveyScriptPanel::~SurveyScriptPanel() = default;

// The runner is made at the first generation, so a null runner_ means that none has been started
// yet.
bool SurveyScriptPanel::Generating() const {
    return runner_ && runner_->Running();
}

// There is one panel per design window, made on the first call. The host callbacks are taken only
// then; a later call returns the existing panel and ignores the host it was given.
SurveyScriptPanel* SurveyScriptPanel::Of(QWidget* designWindow, const SurveyPanelHost& host) {
    auto* panel = designWindow->findChild<SurveyScriptPanel*>(QStringLiteral("ScriptPanel"));
    if (!panel) panel = new SurveyScriptPanel(designWindow, host);
    return panel;
}

void SurveyScriptPanel::Message(const std::string& text, const std::string& title, int style) {
    ShowMessage(text, title, style);
}

// The counterpart of SetBoxText: the box ends its lines with LF, and the script functions get the
// text with CR LF ends and in the script's own bytes.
std::string SurveyScriptPanel::BoxText() const {
    return WithCrLf(B(FormatStatement->toPlainText()));
}

void SurveyScriptPanel::SetBoxText(const std::string& text) {
    // The box holds lines ended by LF; a final line end shows as an empty last line.
    std::string lines = text;
    size_t at = 0;
    // Only the CR is erased, and the search resumes at the same place, now the LF. In "A\r\nB" the
    // pair is found at 1, the text becomes "A\nB", and the next search starts at 1 again without
    // skipping anything.
    while ((at = lines.find("\r\n", at)) != std::string::npos)
        lines.erase(at, 1);
    FormatStatement->setPlainText(U(lines));
}

// The setting is stored scrambled. A copy is unscrambled, so the stored value stays as the
// settings file expects it.
std::string SurveyScriptPanel::HostingServer() const {
    std::string host = Settings().OrvalisServer;
    UnscramblePassword(host);
    return host;
}

// The folder of the open codebook comes first. The ProjectPath setting serves only when there is
// no codebook path or that path yields no parent folder.
std::string SurveyScriptPanel::ProjectFolder() const {
    const std::string& codebook = Codebook().CodebookPath;
    const std::string folder = codebook.empty() ? std::string() : ParentFolder(codebook);
    return folder.empty() ? Settings().ProjectPath : folder;
}

// SkipServerKeys keeps its default of false, because these are the lines of the study's own script
// and not a style file received from others. The project path makes images named by the lines get
// copied beside the study.
ScriptSettingContext SurveyScriptPanel::Context() const {
    ScriptSettingContext context;
    context.HostingServer = HostingServer();
    context.ProjectPath = ProjectFolder();
    return context;
}

// The checkbox tells the cutter whether the box holds the whole script or only the short form, so
// the two must agree whenever this is called. On failure the user has already seen the message,
// and the caller must stop without using sections_.
bool SurveyScriptPanel::TakeBox() {
    const CutResult cut = CutIntoSections(BoxText(), ShowAdvancedScript->isChecked(), sections_);
    if (!cut.Ok) Message(cut.Message, "Error", kStyleError);
    return cut.Ok;
}

// Opens the panel on the current codebook's script. The checks on variables, study name and
// variable names come first, and each early return leaves shown_ false, so that a later close
// finds nothing to ask about. A missing FixVariableNames callback counts as a pass, one that
// returns false ends the opening.
void SurveyScriptPanel::DesignOptionsHTML_Click() {
    const CodebookTables& cb = Codebook();
    DesignWindowState& design = DesignWindow();
    if (cb.VarCount <= 0) return Message("There are no variables.", "Error", kStyleError);
    if (design.StudyName.empty())
        return Message("You must save the codebook before creating an Internet survey.", "Error",
                       kStyleError);
    design.ReloadCodebookOnActivate = 0;
    if (host_.FixVariableNames && !host_.FixVariableNames()) return;
    if (!StudyNameAllowed(design.StudyName))
        return Message(std::string(kStudyNameMessage), "File Name Error", kStyleError);

    // Chosen again while open: close it, asking about the changes (the
    // edits are never dropped without a question).
    if (shown_) {
        ScriptPanelClose_Click(false);
        return;
    }

    SettingsValues& settings = Settings();
    chkPreview->setChecked(settings.HTML_PreviewChecked != 0);
    // Each opening starts with the question before pages are replaced switched on. A run passes
    // its value on through the outcome, and the next run starts from that.
    confirmReplace_ = true;
    ShowAdvancedScript->setChecked(settings.HTML_ShowAdvancedScript != 0);
    // A stored size below 6 is raised to 6, so 0 gives 6 points while 10 stays 10. Without a font
    // name the box keeps the font it has.
    if (!settings.DesignFontName.empty())
        FormatStatement->setFont(
            QFont(U(settings.DesignFontName), std::max(6, static_cast<int>(settings.DesignFontSize))));
    // Both paths are fixed at opening. The design window may load another codebook while the panel
    // is open, and saving must still go to this script; closing compares codebookPath_ before it
    // offers to change the codebook.
    scriptPath_ = ScriptPathFor(cb.CodebookPath, ProjectFolder());
    codebookPath_ = cb.CodebookPath;
    // Cleared before loading, so that a failed read of the store cannot leave the previous study's
    // password in place. Such a failure only warns, and the opening goes on.
    password_.clear();
    std::string storeError;
    if (!LoadSurveyPassword(scriptPath_, password_, &storeError))
        Message("The survey password could not be read from the password store:\r\n\r\n" + storeError,
                "Warning", kStyleWarning);
    sections_ = {};

    std::string text;
    if (PathExists(scriptPath_)) {
        std::string error;
        if (!ReadWholeFile(scriptPath_, text, &error))
            return Message("The script " + scriptPath_ + " could not be read:\r\n\r\n" + error, "File Error",
                           kStyleError);
        text = WithCrLf(text);
        if (text.empty()) return;
        // The backup holds the script as it was on opening, and cancelling the changes on close
        // puts it back. It therefore has to be written before any editing; if that fails, the user
        // is warned and can still work.
        if (FileResult backup = ReplaceFile(ScriptBackupPath(scriptPath_), text + "\r\n"); !backup)
            Message("The backup of the script could not be written:\r\n\r\n" + backup.Message, "Warning",
                    kStyleWarning);
        // The file holds the whole script, so true is passed here whatever the checkbox says; the
        // checkbox only decides what is shown afterwards.
        const CutResult cut = CutIntoSections(text, true, sections_);
        if (!cut.Ok) {
            Message(cut.Message, "Error", kStyleError);
            // The whole file is shown so that nothing of it is lost.
            ShowAdvancedScript->setChecked(true);
            SetBoxText(text);
        } else {
            // A password typed into an old script moves to the store when
            // the script is saved.
            const std::string typed = TakePasswordFromScript(sections_);
            // A password typed into the script takes the place of the one loaded from the store;
            // without one, the loaded password stays.
            if (!typed.empty()) password_ = typed;
            SetBoxText(TextToShow(sections_, ShowAdvancedScript->isChecked()));
        }
    } else {
        // With no script file yet, a script is built from the program's defaults and the
        // Default.style file. Only its backup is written now; the script file itself appears when
        // the panel closes.
        SurveySettings survey = DefaultSurveySettings(settings);
        const DefaultScriptNames names{settings.RespondentIDVarName, settings.IPAddressVarName,
                                       settings.TodayVarName, settings.TimeVarName};
        DefaultScriptResult made = MakeDefaultScript(
            survey, design.StudyName, JoinPath(ProgramFolder(), "Default.style"), Context(), cb, names);
        if (!made.warning.empty()) Message(made.warning, "Warning", kStyleWarning);
        sections_ = made.sections;
        if (FileResult backup = ReplaceFile(ScriptBackupPath(scriptPath_), sections_.Joined() + "\r\n");
            !backup)
            Message("The backup of the script could not be written:\r\n\r\n" + backup.Message, "Warning",
                    kStyleWarning);
        SetBoxText(TextToShow(sections_, ShowAdvancedScript->isChecked()));
    }

    // The progress bar's images go beside the pages.
    const std::string project = ProjectFolder();
    // The presence of blue.gif stands for both images, so an existing pair is not copied again. A
    // failed copy is ignored, as the script can be edited without the images.
    if (!project.empty() && !PathExists(JoinPath(project, "blue.gif"))) {
        for (const char* image : {"blue.gif", "grey.gif"})
            (void)ReplaceWithCopy(JoinPath(ProgramFolder(), image), JoinPath(project, image));
    }
    // Set only now that the text is in the box. The close paths go by shown_, and not by the
    // window's visibility, to decide whether there is a script to save or ask about.
    shown_ = true;
    show();
    raise();
    activateWindow();
    FormatStatement->setFocus();
}

// Writes the box to the script file and the password to the store. It returns false only when the
// text cannot be cut into sections or the file cannot be written; with no path or an empty box
// there is nothing to save, which counts as success and leaves the file on disk as it is.
bool SurveyScriptPanel::SaveScript() {
    if (scriptPath_.empty()) return true;
    if (FormatStatement->toPlainText().isEmpty()) return true;
    if (!TakeBox()) return false;
    // The password has to leave sections_ before the file is written, otherwise the typed text
    // would go into the script in clear.
    const std::string typed = TakePasswordFromScript(sections_);
    if (!typed.empty()) password_ = typed;
    if (FileResult written = WriteScriptFile(scriptPath_, sections_); !written) {
        Message("The script could not be saved:\r\n\r\n" + written.Message, "File Error", kStyleError);
        return false;
    }
    // The script path is the key under which the next opening looks the password up. The script is
    // already on disk at this point, so a failure here warns and does not undo the save.
    if (FileResult stored = StoreSurveyPassword(scriptPath_, password_); !stored)
        Message("The survey password could not be kept in the password store:\r\n\r\n" + stored.Message,
                "Warning", kStyleWarning);
    Settings().HTML_PreviewChecked = chkPreview->isChecked() ? 1 : 0;
    return true;
}

// Closes the panel and returns false only when saving failed, in which case everything stays open.
// With saveOnClose false the user is asked first: Yes brings the backup back, and No does not keep
// the panel open but goes on as a save.
bool SurveyScriptPanel::ScriptPanelClose_Click(bool saveOnClose) {
    if (!shown_) {
        hide();
        return true;
    }
    CloseSurveyPreview(designWindow_);
    bool saved = false;
    if (!saveOnClose) {
        const int answer =
            ShowMessage("Do you want to CANCEL changes made to the script?", "Abort", kStyleYesNo);
        if (answer == kAnswerYes) {
            // The script returns to what it was when the panel opened.
            const std::string backup = ScriptBackupPath(scriptPath_);
            std::error_code error;
            // The rename replaces the edited script and uses up the backup in one step. The
            // error_code form reports a failure as a value instead of throwing.
            std::filesystem::rename(backup, scriptPath_, error);
            if (error)
                Message("The script could not be restored from " + backup + ":\r\n\r\n" + error.message(),
                        "File Error", kStyleError);
        } else {
            saveOnClose = true;
        }
    }
    if (saveOnClose) {
        if (!SaveScript()) return false; // the panel and the backup stay
        std::error_code ignored;
        // The backup may go only after SaveScript has succeeded, since until then it is the one
        // copy of the script as it was on opening. A backup that is not there is no error.
        std::filesystem::remove(ScriptBackupPath(scriptPath_), ignored);
        saved = true;
    }
    // Only the study the script belongs to gets the web variables (the design
    // window may have opened another codebook since).
    if (saved && Codebook().CodebookPath == codebookPath_ && !HasWebVariables(Codebook())) {
        const int answer = ShowMessage("The codebook does not currently contain the special\r\nweb survey "
                                       "variables: IPAddress, RespondentID, or "
                                       "Today.\r\n\r\nThese variables are necessary if you want to "
                                       "track\r\nrespondents who receive an e-mail "
                                       "invitation with\r\nan ID number in the url link.\r\n\r\nDo you want "
                                       "to add these variables to the "
                                       "codebook?",
                                       "Add Web Survey Variables", kStyleYesNo);
        if (answer == kAnswerYes) {
            // A save the user cancels (or one that fails) leaves the codebook
            // as it was, without the three variables.
            auto before = std::make_shared<const CodebookTables>(Codebook());
            if (FileResult added = AddWebVariables(Codebook()); !added) {
                Message(added.Message, "Error", kStyleError);
            } else if (host_.SaveAndReloadCodebook) {
                // The save runs on the design window's worker; the panel
                // closes meanwhile.
                host_.SaveAndReloadCodebook([show = host_.ShowCodebook, before](bool saved) {
                    // The callback may run after this method has returned, so it holds the
                    // snapshot through a shared pointer and a copy of the show function instead of
                    // the panel. When the save did not happen, the old tables go back first and
                    // the design window then shows them.
                    if (saved) return;
                    Codebook() = *before;
                    if (show) show();
                });
            }
        }
    }
    shown_ = false;
    hide();
    // Box, sections and password are emptied so that the next opening, perhaps for another
    // codebook, begins with nothing of this study.
    FormatStatement->clear();
    sections_ = {};
    password_.clear();
    CloseSurveyPreview(designWindow_);
    return true;
}

// Switches between the short and the whole form of the script. When the slot runs the checkbox
// already has its new state while the box still has the old form, so the text is cut with !whole:
// ticking the box gives whole as true, and the text is cut as the short form.
void SurveyScriptPanel::ShowAdvancedScript_Click() {
    const bool whole = ShowAdvancedScript->isChecked();
    // The text is taken as the box showed it, before the click.
    const CutResult cut = CutIntoSections(BoxText(), !whole, sections_);
    if (!cut.Ok) {
        Message(cut.Message, "Error", kStyleError);
        // The old state is put back so that the checkbox again matches the text in the box, which
        // later TakeBox calls depend on. The text itself is not touched, so the user can correct
        // it and click again.
        const QSignalBlocker block(ShowAdvancedScript);
        ShowAdvancedScript->setChecked(!whole);
        return;
    }
    Settings().HTML_ShowAdvancedScript = whole ? 1 : 0;
    SetBoxText(TextToShow(sections_, whole));
}

// Lets the user edit the settings in a dialog. The values shown are the program's defaults with
// the script's own lines applied over them, so settings the script does not name still have a
// value. Only an accepted dialog changes sections_ and the box.
void SurveyScriptPanel::DefaultsButton_Click() {
    CloseSurveyPreview(designWindow_);
    if (!TakeBox()) return;
    SurveySettings survey = DefaultSurveySettings(Settings());
    // The password is supplied apart because DefaultSurveySettings leaves it out and the script
    // carries only a placeholder for it.
    survey.HTML_Password = password_;
    ApplySettingsSections(survey, ScriptLines(sections_), Context());
    WebDefaults dialog(this, survey, HostingServer(), ProjectFolder());
    if (dialog.exec() == QDialog::Accepted) {
        const SurveySettings& chosen = dialog.Settings();
        password_ = chosen.HTML_Password;
        FixScript(sections_, chosen);
        SetBoxText(TextToShow(sections_, ShowAdvancedScript->isChecked()));
    }
    FormatStatement->setFocus();
}

// Rebuilds only the Creation section from the codebook's variables; the other sections stay as the
// box had them. The script's settings are applied first, so the new section is made with them and
// not with the bare defaults. The script file does not change until the panel is closed.
void SurveyScriptPanel::RestoreButton_Click() {
    const int answer =
        ShowMessage("This will delete your existing script!\r\n\r\nDo you want to delete the script and "
                    "start over with a default script?",
                    "Warning", kStyleYesNo);
    if (answer != kAnswerYes) return;
    if (!TakeBox()) return;
    SurveySettings survey = DefaultSurveySettings(Settings());
    ApplySettingsSections(survey, ScriptLines(sections_), Context());
    const SettingsValues& settings = Settings();
    const DefaultScriptNames names{settings.RespondentIDVarName, settings.IPAddressVarName,
                                   settings.TodayVarName, settings.TimeVarName};
    sections_.Creation = MakeSurveyCreationSection(Codebook(), survey, names);
    SetBoxText(TextToShow(sections_, ShowAdvancedScript->isChecked()));
    FormatStatement->setFocus();
    CloseSurveyPreview(designWindow_);
}

void SurveyScriptPanel::BrowserViewButton_Click(int index) {
    if (!TakeBox()) return;
    const bool online = index == 1;
    const BrowserTarget target = MakeBrowserTarget(online, sections_.Primary, DesignWindow().StudyName,
                                                   ProjectFolder(), lastPagePath_, false);
    if (!target.ok) return Message(target.error, "Error", kStyleError);
    // Strict mode makes a malformed web address invalid instead of letting Qt mend it. A local
    // target is a file path and has to be turned into a file URL.
    const QUrl url =
        online ? QUrl(U(target.target), QUrl::StrictMode) : QUrl::fromLocalFile(U(target.target));
    // The online address is built from the script, so anything but http and https is refused
    // before the desktop is asked to open it; an ftp address, for instance, ends in the message.
    if (!url.isValid() ||
        (online && url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")))
        return Message("The survey's web address is not valid:\r\n\r\n" + target.target, "Error",
                       kStyleError);
    if (!OpenUrl(url)) Message("The desktop could not open " + target.target + ".", "Error", kStyleError);
    FormatStatement->setFocus();
}

void SurveyScriptPanel::InternetHelp_Click() {
    ShowHelpContext(kInternetSurveyHelp);
}

// Starts the making of the pages. Everything the worker needs is copied on this thread first,
// because the codebook, the settings and the box belong to the window and may change during the
// run. While a run is going the click does nothing.
void SurveyScriptPanel::OKButton_Click() {
    if (Generating() || !TakeBox()) return;
    const CodebookTables& cb = Codebook();
    auto state = std::make_unique<GenerationState>();
    state->Codebook = cb;
    state->StudyName = DesignWindow().StudyName;
    state->ProjectPath = ProjectFolder();
    state->ProgramFolder = ProgramFolder();
    state->Settings = DefaultSurveySettings(Settings());
    state->InternetExtension = Settings().InternetExtension.empty() ? "txt" : Settings().InternetExtension;
    state->Unicode = Settings().Unicode;
    state->HostingServer = HostingServer();
    state->ServerProfilesList = ServerProfiles();

    auto request = std::make_shared<GenerationRequest>();
    request->Sections = sections_;
    request->ScriptPath = scriptPath_;
    request->Preview = chkPreview->isChecked();
    request->ConfirmReplace = confirmReplace_;
    // A survey on the hosting service goes into the user's folder there.
    const ScriptSettingsResult names = GetScriptSettings(sections_.Joined(), state->StudyName,
                                                         state->HostingServer, state->ServerProfilesList);
    const bool onHostingService = names.OnHostingService;
    // The hosting configuration is read only for a survey that goes there, and before the start,
    // so that the worker gets its own copy.
    const HostingService service =
        onHostingService ? ReadHostingService(JoinPath(ConfigFolder(), "hosting.conf")) : HostingService{};

    // The hosting request and the pages are made on the panel's worker, from
    // the copies above; the replace question comes to this thread.
    if (!runner_) runner_ = std::make_unique<TaskRunner>();
    TaskRunner* runner = runner_.get();
    // The worker calls this, but a message box must be shown on the window thread.
    // RunOnWindowThread carries the question over, and the answer is read from the local variable
    // right after it. The plain pointer serves because runner_ is what runs the task.
    request->AskReplace = [runner](const std::string& question) {
        bool replace = false;
        runner->RunOnWindowThread(
            [&] { replace = ShowMessage(question, "HTML Files", kStyleYesNo) == kAnswerYes; });
        return replace;
    };
    // State, request and outcome are shared pointers because both the worker function and the end
    // handler use them after OKButton_Click has returned.
    auto outcome = std::make_shared<GenerationOutcome>();
    std::shared_ptr<GenerationState> shared = std::move(state);
    runner_->Start(
        [shared, request, outcome, onHostingService, service](TaskControl& control) {
            if (onHostingService) {
                control.ReportStatus("Asking the hosting service for the survey's folder");
                const HostingReply reply =
                    HostingScriptCall(service, HostingScript::FolderName, {}, &control);
                std::string folder, email;
                // A failed call and a reply without a usable folder name end the run alike, before
                // any page is made, as the pages need the folder.
                if (!reply.Ok || !SplitFolderNameReply(reply.Text, folder, email)) {
                    outcome->Message = CommunicationErrorText(reply);
                    outcome->Title = "Communication Error";
                    outcome->Style = kStyleError;
                    // ShowGenerated takes over this value whatever happened, so it is carried
                    // along here to keep the setting as it was before the run.
                    outcome->ConfirmReplace = request->ConfirmReplace;
                    return;
                }
                request->HostingFolderName = folder;
                request->HostingUser = service.User;
            }
            control.ReportStatus("Making the survey's pages");
            request->Control = &control;
            *outcome = RunGeneration(*shared, *request);
        },
        [this, shared, request, outcome](const TaskResult& end) {
            if (end.End == TaskEnd::Failed) Message(end.Message, "Error", kStyleError);
            ShowGenerated(*shared, *request, *outcome);
        });
    // The box is locked because ShowGenerated may rewrite it from sections_, which would drop
    // anything typed during the run.
    runner_->DisableWhileRunning({FormatStatement, OKButton, UploadButton, chkPreview});
    runner_->ShowProgress(this, QStringLiteral("HTML Files"));
}

// Takes a finished run back into the panel. The new state is stored before the preview, the
// message and the server setup, so that what the user does next already works with the run's last
// page and address.
void SurveyScriptPanel::ShowGenerated(const GenerationState& generated, const GenerationRequest& request,
                                      const GenerationOutcome& outcome) {
    const GenerationState* state = &generated;
    confirmReplace_ = outcome.ConfirmReplace;
    // A run that made no page leaves the path of the earlier one, so the Local button still has
    // that page to go by.
    if (!outcome.LastPagePath.empty()) lastPagePath_ = outcome.LastPagePath;
    // The run may have given the script a new address (hosting service).
    if (!outcome.Sections.Primary.empty() && outcome.Sections.Primary != sections_.Primary) {
        // Only the Primary section is taken over. The box is rewritten just when it shows the
        // whole script; in the short form its text stays, and the new address waits in sections_.
        sections_.Primary = outcome.Sections.Primary;
        if (ShowAdvancedScript->isChecked()) SetBoxText(TextToShow(sections_, true));
    }
    if (outcome.Ok && request.Preview) {
        PreviewRequest preview;
        preview.outputFolder = ProjectFolder();
        preview.htmlName = outcome.PreviewHtmlName.empty() ? state->HTMLName : outcome.PreviewHtmlName;
        preview.passwordType = static_cast<int>(state->Settings.HTML_PasswordType);
        preview.pageCount = outcome.PreviewPageCount;
        preview.popupCount = outcome.PreviewPopupCount;
        preview.helpCount = outcome.PreviewHelpCount;
        ShowSurveyPreview(designWindow_, preview);
    }
    if (!outcome.Message.empty()) Message(outcome.Message, outcome.Title, outcome.Style);
    // A survey whose server is not set up yet (the demo's on a fresh
    // install): Server Setup opens on a new profile for its domain.
    if (!outcome.UnknownDomain.empty() && Doors().ServerSetupForDomain)
        Doors().ServerSetupForDomain(this, outcome.UnknownDomain);
    FormatStatement->setFocus();
}

std::vector<std::string> SurveyScriptPanel::ServerProfiles() const {
    std::vector<std::string> profiles;
    const auto& list = Settings().FTPList;
    // Slot 0 is skipped and the list ends at the first empty slot. With slots 1 and 2 filled, 3
    // empty and 4 filled, the result has two profiles.
    for (size_t i = 1; i < std::size(list) && !list[i].empty(); ++i)
        profiles.push_back(list[i]);
    return profiles;
}

// Passes on the script as it stands in the box, which may be ahead of the file on disk.
void SurveyScriptPanel::UploadButton_Click() {
    if (!TakeBox()) return;
    HandOverSurvey(this, true, sections_.Joined());
    FormatStatement->setFocus();
}

// Records the clicked place and line for the menu entries and sets which entries can be used. The
// line's text alone decides what the Setting entry offers and how it is captioned.
void SurveyScriptPanel::PrepareContextMenu(int charIndex) {
    clickedIndex_ = charIndex;
    const std::string text = B(FormatStatement->toPlainText());
    clickedLine_ = ScriptLineAt(text, static_cast<size_t>(charIndex));
    // The cursor follows the right click only when nothing is selected, as moving it would drop
    // the selection that Cut and Copy work on.
    if (!FormatStatement->textCursor().hasSelection()) {
        QTextCursor cursor = FormatStatement->textCursor();
        cursor.setPosition(charIndex);
        FormatStatement->setTextCursor(cursor);
    }
    choice_ = SettingChoiceFor(clickedLine_.text, HostingServer());
    mnuContextHelp->setEnabled(true);
    mnuContextSetting->setText(U(choice_.caption));
    mnuContextSetting->setEnabled(choice_.kind != SettingKind::None &&
                                  (choice_.kind != SettingKind::PrivateFolder || ChoosePrivateFolder));
    mnuContextUndo->setEnabled(FormatStatement->document()->isUndoAvailable());
    const bool selection = FormatStatement->textCursor().hasSelection();
    mnuContextCut->setEnabled(selection);
    mnuContextCopy->setEnabled(selection);
    mnuContextPaste->setEnabled(!QApplication::clipboard()->text().isEmpty());
}

SurveyKeywordHelp* SurveyScriptPanel::KeywordHelp() const {
    return keywordHelp_;
}

void SurveyScriptPanel::CloseKeywordHelp() {
    if (keywordHelp_) {
        keywordHelp_->close();
        // The page leaves the panel at once, while its deletion waits for the event loop, so that
        // an event it is still handling finds the object alive.
        keywordHelp_->setParent(nullptr);
        keywordHelp_->deleteLater();
    }
}

void SurveyScriptPanel::mnuContextHelp_Click() {
    CloseKeywordHelp();
    keywordHelp_ = new SurveyKeywordHelp(this, HelpKeywordFor(clickedLine_.text));
    keywordHelp_->show();
}

// Asks for a new value in the way that fits the clicked line's kind and puts it into that line.
// The image, colour and folder kinds return before the box is touched when nothing was chosen.
void SurveyScriptPanel::mnuContextSetting_Click() {
    const std::string current = SettingValueOf(clickedLine_.text);
    std::string value;
    switch (choice_.kind) {
    case SettingKind::Image: {
        const std::string file = ChooseFile(3, ProjectFolder() + "/");
        if (file.empty()) return;
        // The path arrives as UTF-8 and the script holds Windows-1252, hence the conversion before
        // it joins the value.
        value = AppendImageToValue(current, B(QString::fromStdString(file)));
        break;
    }
    case SettingKind::Wallpaper: {
        const std::string file = ChooseFile(4, Settings().WallpaperPath);
        value = B(QString::fromStdString(file));
        break;
    }
    case SettingKind::Color: {
        // A line without a value starts the colour dialog on white.
        const int32_t start = current.empty() ? ParseHTMLColor("#FFFFFF") : ParseHTMLColor(current);
        int32_t colour = -1;
        // The colour starts at -1, so a dialog that reports success without setting a colour still
        // counts as no choice.
        if (!ChooseColor(colour, start) || colour < 0) return;
        int r, g, b;
        SplitRGB(colour, r, g, b);
        value = MakeHTMLColor(r, g, b);
        break;
    }
    case SettingKind::PasswordFile: {
        const std::string file = ChooseFile(1, ProjectFolder() + "/");
        value = B(QString::fromStdString(file));
        break;
    }
    case SettingKind::PrivateFolder: {
        const std::string folder = ChoosePrivateFolder ? ChoosePrivateFolder() : std::string();
        if (folder.empty()) return;
        value = PrivateFolderValue(current, HostingServer(), folder);
        break;
    }
    case SettingKind::None:
        return;
    }
    // The line is taken afresh from the box and its value replaced.
    const std::string text = B(FormatStatement->toPlainText());
    // Only the start of the clicked line is reused; its end is looked up again in the current
    // text, so the whole line is replaced at its present length.
    const ScriptLine line = ScriptLineAt(text, clickedLine_.start);
    const std::string newLine = LineWithValue(text.substr(line.start, line.end - line.start), value);
    QTextCursor cursor = FormatStatement->textCursor();
    // Line offsets count bytes of the script text, while the cursor counts characters in the box,
    // so each prefix is converted and measured. For a line from 20 to 38 the prefixes give both
    // ends, and KeepAnchor selects the 18 characters between. Replacing through the cursor also
    // keeps the undo history, which setPlainText would clear.
    cursor.setPosition(static_cast<int>(U(text.substr(0, line.start)).size()));
    cursor.setPosition(static_cast<int>(U(text.substr(0, line.end)).size()), QTextCursor::KeepAnchor);
    cursor.insertText(U(newLine));
    FormatStatement->setTextCursor(cursor);
    clickedLine_.text = newLine;
    // The remembered line is brought up to date to match the box. A new line of 25 bytes that
    // starts at 20 ends at 45.
    clickedLine_.end = line.start + newLine.size();
    FormatStatement->setFocus();
}

void SurveyScriptPanel::closeEvent(QCloseEvent* event) {
    // The pages being made end first (their progress window has Stop).
    if (Generating() || (shown_ && !ScriptPanelClose_Click(false))) {
        // The panel stays open while pages are being made, and also when the save on closing
        // failed, so that the edits are not lost.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Leaving the program with the panel open asks about the script first.
bool SurveyScriptPanel::eventFilter(QObject* watched, QEvent* event) {
    // With shown_ false there is no script to ask about, and the design window's close event
    // passes through.
    if (watched == designWindow_ && event->type() == QEvent::Close && shown_) {
        // Ignoring the event and returning true keeps it from the design window, which thus stays
        // open along with a script that could not be saved.
        if (!ScriptPanelClose_Click(false)) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Sends the survey to the transfer window that fits it. DecideHandOver chooses from the paths, the
// script text and the server profiles, and this function only acts on the choice. It needs no open
// panel: the AutoTransfer door calls it with an empty script. A door that is not registered makes
// the call do nothing.
void HandOverSurvey(QWidget* parent, bool serverButton, const std::string& panelScript) {
    const std::string& codebook = Codebook().CodebookPath;
    HandOverRequest request;
    request.ServerButton = serverButton;
    request.StudyName = DesignWindow().StudyName;
    request.ScriptPath = codebook.empty() ? std::string() : ScriptPathFor(codebook, ParentFolder(codebook));
    request.PanelScript = panelScript;
    std::string host = Settings().OrvalisServer;
    UnscramblePassword(host);
    request.HostingServer = host;
    const auto& list = Settings().FTPList;
    // The same rule as in ServerProfiles applies: slot 0 is left out and the first empty slot ends
    // the list.
    for (size_t i = 1; i < std::size(list) && !list[i].empty(); ++i)
        request.Profiles.push_back(list[i]);
    const HandOverDecision decision = DecideHandOver(request);
    switch (decision.Target) {
    case HandOverTarget::None:
        ShowMessage(decision.ErrorMessage, "Error", kStyleError);
        return;
    case HandOverTarget::HostingService:
        // The last argument is false here, whereas ChoosePrivateFolder passes true to open the
        // same window on its folder page.
        if (Doors().HostingTransfer) Doors().HostingTransfer(parent, codebook, false);
        return;
    case HandOverTarget::OwnServer:
        if (Doors().OwnServerTransfer) Doors().OwnServerTransfer(parent, serverButton);
        return;
    }
}

// Registers the survey entry points, so that callers reach them through Doors() and need not know
// the panel. It has to run before either door is used. The panel itself is looked up or made at
// the time of the call, not here.
void FillSurveyDoors() {
    Doors().InternetSurvey = [](QWidget* designWindow, const SurveyPanelHost& host) {
        SurveyScriptPanel::Of(designWindow, host)->DesignOptionsHTML_Click();
    };
    Doors().AutoTransfer = [](QWidget* parent) { HandOverSurvey(parent, false, std::string()); };
}
