// The design window's controls: toolbar, menus, detail panel, wait panel and
// the paragraph bar and ruler over the form page.

#include "design/window/forms/DesignForm.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/HelpTopics.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignFormHelpers.h"
#include "email/EmailSurvey.h"
#include "forms/ReportViewer.h"
#include "forms/WindowDoors.h"
#include "forms/WindowHelp.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

using namespace design_form_detail;

// Fills the toolbar from left to right: file and edit commands, Analysis, a stretching gap, then
// Grid, Insert, Delete and the format box. The order of the calls is the order on screen, so a new
// button goes where its line stands. Clicks are wired straight to the window's command methods,
// several of which the menus built in BuildMenus call too.
void DesignForm::BuildToolBar() {
    ToolBarPanel = addToolBar(QStringLiteral("Toolbar"));
    ToolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
    ToolBarPanel->setMovable(false);
    ToolBarPanel->setIconSize(QSize(20, 20));
    QStyle* st = style();
    // Makes one command button and stores it through the reference in the member passed as
    // `action`. The tip carries a blank on both sides as padding for the tooltip; the action's own
    // text is the trimmed form, so " Open " gives the text "Open" and the tooltip " Open ". The
    // object name repeats the member's name, which lets findChild reach the button.
    auto button = [&](QAction*& action, const char* name, const QIcon& icon, const char* tip,
                      void (DesignForm::*slot)()) {
        action = ToolBarPanel->addAction(icon, QString::fromLatin1(tip).trimmed());
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(QString::fromLatin1(tip));
        connect(action, &QAction::triggered, this, slot);
    };
    button(OpenButton, "OpenButton", st->standardIcon(QStyle::SP_DialogOpenButton), " Open ",
           &DesignForm::OpenButton_Click);
    button(SaveButton, "SaveButton", st->standardIcon(QStyle::SP_DialogSaveButton), " Save ",
           &DesignForm::SaveButton_Click);
    ToolBarPanel->addSeparator();
    button(PrintButton, "PrintButton", DrawnIcon('P'), " Print ", &DesignForm::PrintButton_Click);
    ToolBarPanel->addSeparator();
    button(CutButton, "CutButton", DrawnIcon('X'), " Cut ", &DesignForm::CutButton_Click);
    button(CopyButton, "CopyButton", DrawnIcon('C'), " Copy ", &DesignForm::CopyButton_Click);
    button(PasteButton, "PasteButton", DrawnIcon('V'), " Paste ", &DesignForm::PasteButton_Click);
    ToolBarPanel->addSeparator();
    FindButton = ToolBarPanel->addAction(DrawnIcon('F'), QStringLiteral("Find"));
    FindButton->setObjectName(QStringLiteral("FindButton"));
    FindButton->setToolTip(QStringLiteral(" Find "));
    connect(FindButton, &QAction::triggered, this, &DesignForm::FindButton_Click);
    ToolBarPanel->addSeparator();
    button(HelpButton, "HelpButton", st->standardIcon(QStyle::SP_DialogHelpButton), " Help ",
           &DesignForm::DesignHelpContents_Click);
    // A push button is a widget and not an action, so it enters the bar through addWidget, which
    // also hands its ownership to the toolbar.
    AnalysisButton = new QPushButton(QStringLiteral("Analysis"));
    AnalysisButton->setObjectName(QStringLiteral("AnalysisButton"));
    AnalysisButton->setToolTip(QStringLiteral(" Run Analysis "));
    AnalysisButton->setFocusPolicy(Qt::NoFocus);
    connect(AnalysisButton, &QPushButton::clicked, this, &DesignForm::AnalysisButton_Click);
    ToolBarPanel->addSeparator();
    ToolBarPanel->addWidget(AnalysisButton);
    // An empty widget that takes up the spare width; it pushes everything added after it to the
    // right end of the bar.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBarPanel->addWidget(spacer);
    GridButton =
        ToolBarPanel->addAction(st->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("Grid"));
    GridButton->setObjectName(QStringLiteral("GridButton"));
    GridButton->setToolTip(QStringLiteral(" Grid "));
    connect(GridButton, &QAction::triggered, this, &DesignForm::GridButton_Click);
    ToolBarPanel->addSeparator();
    InsertButton = ToolBarPanel->addAction(QStringLiteral("Insert"));
    InsertButton->setObjectName(QStringLiteral("InsertButton"));
    InsertButton->setToolTip(QStringLiteral(" Insert Variable "));
    connect(InsertButton, &QAction::triggered, this, &DesignForm::InsertButton_Click);
    DeleteButton = ToolBarPanel->addAction(QStringLiteral("Delete"));
    DeleteButton->setObjectName(QStringLiteral("DeleteButton"));
    DeleteButton->setToolTip(QStringLiteral(" Delete Variable "));
    connect(DeleteButton, &QAction::triggered, this, &DesignForm::DeleteButton_Click);
    AltFormat = new QLineEdit;
    AltFormat->setObjectName(QStringLiteral("AltFormat"));
    AltFormat->setToolTip(QStringLiteral(" Format "));
    AltFormat->setFixedWidth(70);
    // editingFinished comes on Enter as well as on loss of focus, so the handler also runs while
    // the box still has the focus, despite its name.
    connect(AltFormat, &QLineEdit::editingFinished, this, &DesignForm::AltFormat_LostFocus);
    // addWidget returns the action that stands for the box in the toolbar. It is kept because a
    // widget in a QToolBar is shown and hidden through that action, not by calling show or hide on
    // the widget itself.
    altFormatAction_ = ToolBarPanel->addWidget(AltFormat);
    // Buttons that refuse the focus leave it in the text or box being edited when they are
    // clicked. A click on one therefore does not by itself end an edit in AltFormat. AltFormat is
    // the exception in this loop because it has to be typed in. Widgets added to the bar after
    // this loop are not covered by it.
    for (QAction* a : ToolBarPanel->actions())
        if (QWidget* w = ToolBarPanel->widgetForAction(a); w && w != AltFormat)
            w->setFocusPolicy(Qt::NoFocus);
}

// Builds the menu bar from left to right and wires the entries either to command methods or to
// small lambdas. Entries that lead to another subsystem look at Doors() when they are clicked, not
// when the menu is built, so a door may be set after this method has run. Lambdas that use
// TXTextControl1 or DetailPanel likewise read the member only when they run.
void DesignForm::BuildMenus() {
    // `slot` is either a member function of the window or a lambda; `this` is the context object,
    // so the connection ends with the window. The action is returned so that a caller can add a
    // shortcut or keep the pointer.
    auto add = [this](QMenu* menu, const QString& caption, const char* name, auto slot) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Gives back a handler and shows nothing yet: the message appears only when the result is
    // called. That is why the entries below write door(...)() with a second pair of brackets.
    auto door = [this](const QString& what) { return [this, what] { NotBuiltYet(what); }; };

    // File
    DesignFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    DesignFileMenu->setObjectName(QStringLiteral("DesignFileMain"));
    OpenWorkspaceMenu = DesignFileMenu->addMenu(QStringLiteral("&Open"));
    OpenWorkspaceMenu->setObjectName(QStringLiteral("OpenWorkspace"));
    const auto items = OpenWorkspaceItems(Settings().InternetExtension, Settings().ListExtension);
    // The position in `items` is what OpenWorkspace_Click receives, so its cases have to follow
    // the order OpenWorkspaceItems returns. The extensions in the settings are read once here;
    // changing them later does not alter captions already built.
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        QAction* a = OpenWorkspaceMenu->addAction(Q(items[static_cast<size_t>(i)].caption));
        a->setObjectName(QStringLiteral("OpenWorkspace%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { OpenWorkspace_Click(i); });
    }
    add(DesignFileMenu, QStringLiteral("&Close"), "DesignFileClose", &DesignForm::DesignFileClose);
    DesignFileMenu->addSeparator();
    add(DesignFileMenu, QStringLiteral("&Save Codebook"), "DesignFileSaveCodebook",
        &DesignForm::DesignFileSaveCodebook);
    add(DesignFileMenu, QStringLiteral("Save Codebook &As..."), "DesignFileSaveCodebookAs",
        &DesignForm::DesignFileSaveCodebookAs);
    add(DesignFileMenu, QStringLiteral("Save &Workspace"), "DesignFileSaveWorkspace", [this] {
        // Reset before the command runs, so that a save started from this entry begins with 0
        // whatever an earlier command left there.
        DesignWindow().SaveInPlace = 0;
        DesignFileSaveWorkspace();
    });
    DesignFileMenu->addSeparator();
    add(DesignFileMenu, QStringLiteral("Print Set&up..."), "DesignFilePrintSetUp",
        &DesignForm::DesignFilePrintSetUp);
    add(DesignFileMenu, QStringLiteral("&Print Codebook"), "DesignFilePrintCodebook",
        &DesignForm::PrintButton_Click);
    DesignFileMenu->addSeparator();
    // This separator directly follows another one. QMenu folds neighbouring separators into one by
    // default, so a single line shows as long as nothing stands between them.
    recentSeparator_ = DesignFileMenu->addSeparator();
    exitAction_ =
        add(DesignFileMenu, QStringLiteral("E&xit"), "DesignFileExit", &DesignForm::DesignFileExit_Click);

    // Edit
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("&Undo"), "DesignEditUndo", &DesignForm::DesignEditUndo_Click)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    edit->addSeparator();
    add(edit, QStringLiteral("Cu&t"), "DesignEditCut", &DesignForm::CutButton_Click);
    add(edit, QStringLiteral("&Copy"), "DesignEditCopy", &DesignForm::CopyButton_Click);
    add(edit, QStringLiteral("&Paste"), "DesignEditPaste", &DesignForm::PasteButton_Click);
    add(edit, QStringLiteral("Select A&ll"), "DesignEditSelectAll", &DesignForm::DesignEditSelectAll_Click);
    edit->addSeparator();
    add(edit, QStringLiteral("&Find..."), "DesignFind", &DesignForm::DesignFind_Click)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    add(edit, QStringLiteral("R&eplace..."), "DesignReplace", &DesignForm::DesignReplace_Click)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));

    // View
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    DesignViewVariable[0] = add(view, QStringLiteral("Variable &List"), "DesignViewVariable0",
                                [this] { DesignViewVariable_Click(0); });
    DesignViewVariable[1] = add(view, QStringLiteral("Variable &Detail"), "DesignViewVariable1",
                                [this] { DesignViewVariable_Click(1); });
    // On a checkable action Qt flips the tick before it emits triggered, so
    // DesignViewVariable_Click already finds the new state in isChecked().
    for (QAction* a : DesignViewVariable)
        a->setCheckable(true);
    formViewActions_[0] = view->addSeparator();
    QAction* paragraph = add(view, QStringLiteral("&Paragraph Bar"), "DesignViewParagraphBar", [this] {
        // The setting is a flag held as 0 or -1: -1 becomes 0, and 0 becomes -1. The tick is then
        // set from the setting, not left to Qt's own flip, so the two cannot drift apart.
        // setChecked does not emit triggered, so this handler is not entered again. The Ruler
        // entry works the same way.
        Settings().FormParagraphBar = Settings().FormParagraphBar == 0 ? -1 : 0;
        DesignViewParagraphBar->setChecked(Settings().FormParagraphBar != 0);
        ResizeDesignForm();
    });
    QAction* ruler = add(view, QStringLiteral("&Ruler"), "DesignViewRuler", [this] {
        Settings().FormRuler = Settings().FormRuler == 0 ? -1 : 0;
        DesignViewRuler->setChecked(Settings().FormRuler != 0);
        ResizeDesignForm();
    });
    // The two lambdas above use these members, which is fine although they are assigned only now:
    // the lambdas run on a click, after this method has finished.
    DesignViewParagraphBar = paragraph;
    DesignViewRuler = ruler;
    paragraph->setCheckable(true);
    ruler->setCheckable(true);
    paragraph->setChecked(Settings().FormParagraphBar != 0);
    ruler->setChecked(Settings().FormRuler != 0);
    // Assigns the list afresh, with the first View separator and the two bar entries. The Format
    // section below appends its own entries, so it has to come after this line or its entries
    // would be dropped.
    formOnlyActions_ = {formViewActions_[0], paragraph, ruler};
    formViewActions_[1] = view->addSeparator();
    DesignViewControlCharacters =
        add(view, QStringLiteral("&Control Characters"), "DesignViewControlCharacters", [this] {
            // defaultTextOption returns a copy, so the changed option has to be set back on the
            // document. Starting from the copy keeps its other properties, such as wrap mode and
            // tab stops. setFlags replaces the whole set of flags, so switching off clears every
            // flag, not just the two set here. The marks are a matter of display; the text itself
            // gains no characters.
            QTextOption option = TXTextControl1->document()->defaultTextOption();
            const bool on = DesignViewControlCharacters->isChecked();
            option.setFlags(on ? QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators
                               : QTextOption::Flags());
            TXTextControl1->document()->setDefaultTextOption(option);
        });
    DesignViewControlCharacters->setCheckable(true);

    // Format
    QMenu* format = menuBar()->addMenu(QStringLiteral("F&ormat"));
    QAction* character = add(format, QStringLiteral("&Character..."), "DesignFormatCharacter", [this] {
        bool ok = false;
        // The dialog starts from the font at the caret. On Cancel `ok` stays false and the page is
        // left as it was. On OK setFont puts the font's full set of properties into the format, so
        // the selection takes family, size, weight and slant together, unlike the paragraph bar,
        // which changes one property at a time.
        const QFont font = QFontDialog::getFont(&ok, TXTextControl1->currentFont(), this);
        if (ok) {
            QTextCharFormat f;
            f.setFont(font);
            TXTextControl1->textCursor().mergeCharFormat(f);
        }
    });
    QAction* textColor = add(format, QStringLiteral("Te&xt Color..."), "DesignFormatTextColor",
                             [this] { DesignFormatColor(false); });
    QAction* backColor = add(format, QStringLiteral("&Background Color..."), "DesignFormatBackgroundColor",
                             [this] { DesignFormatColor(true); });
    QAction* formatSeparator = format->addSeparator();
    // Joins the page's character entries, and the separator after them, to the View entries
    // already in the list. The Format entries added after this point are left out of it.
    formOnlyActions_.insert(formOnlyActions_.end(), {character, textColor, backColor, formatSeparator});
    add(format, QStringLiteral("System &Fonts"), "DesignOptionsFont", &DesignForm::DesignOptionsFont_Click);
    add(format, QStringLiteral("Codebook &Safety"), "DesignFormatCodebookSafety",
        &DesignForm::DesignFormatCodebookSafety_Click);
    DesignFormatAutoCopy =
        add(format, QStringLiteral("&Semi-Automatic Copy/Paste"), "DesignFormatAutoCopy", [this] {
            // This flag is switched on with 1, while the update flag below uses -1. Test such
            // settings against 0, as done here, and not against one particular value.
            Settings().AutoCopy = Settings().AutoCopy == 0 ? 1 : 0;
            DesignFormatAutoCopy->setChecked(Settings().AutoCopy != 0);
        });
    DesignFormatUpdate =
        add(format, QStringLiteral("Automatically Check for &Updates"), "DesignFormatUpdate", [this] {
            Settings().AutoUpdate = Settings().AutoUpdate == 0 ? -1 : 0;
            DesignFormatUpdate->setChecked(Settings().AutoUpdate != 0);
        });
    DesignFormatAutoCopy->setCheckable(true);
    DesignFormatUpdate->setCheckable(true);

    // Design
    QMenu* design = menuBar()->addMenu(QStringLiteral("&Design"));
    add(design, QStringLiteral("Design &Grid"), "DesignOptionsGrid", &DesignForm::DesignOptionsGrid_Click);
    add(design, QStringLiteral("Data Manager &Form"), "DesignOptionsCopyVar",
        &DesignForm::DesignOptionsCopyVar_Click);
    add(design, QStringLiteral("&Internet Survey"), "DesignInternetSurvey", [this] {
        // Without the door the entry ends here with the message, before any of the host's
        // callbacks is set up.
        if (!Doors().InternetSurvey) return NotBuiltYet(QStringLiteral("The Internet survey script panel"));
        // The host is a set of callbacks through which the script panel works on this window
        // without knowing its class. They capture `this`, so they may be called only while the
        // window exists.
        SurveyPanelHost host;
        // DesignForm::FixVariableNames returns nothing; its outcome is picked up from SharedFlag
        // directly after the call. Nothing that could change the flag may be put between the two
        // lines.
        host.FixVariableNames = [this] {
            FixVariableNames();
            return DesignWindow().SharedFlag != 0;
        };
        // Works in two stages, as the save runs on the worker and this callback returns before it
        // is over. The reload is tried only after a successful save, because && skips LoadCodebook
        // otherwise, so after a failed save the tables in memory are not read over. `done` gets
        // true only when both the save and the reload worked; the layout is refreshed in either
        // case.
        host.SaveAndReloadCodebook = [this](std::function<void(bool)> done) {
            SaveCodebookOnWorker(true, [this, done = std::move(done)](bool saved) {
                saved = saved && LoadCodebook();
                ResizeDesignForm();
                done(saved);
            });
        };
        // Brings the window in line with tables the panel has changed: first the list and the name
        // combo, then the count in the status bar, then the caption.
        host.ShowCodebook = [this] {
            RefreshVariableNames();
            ShowVariableCount();
            MakeCaption();
        };
        // Read at the moment of the call, so the panel gets the variable that is current then and
        // not the one that was current when it opened.
        host.CurrentVariable = [] { return static_cast<int>(DesignWindow().CurrentVariable); };
        host.TakeSelectedText = [this] { return TakeSelectedTextForScript(); };
        Doors().InternetSurvey(this, host);
    });
    add(design, QStringLiteral("&Spell Check"), "DesignOptionsSpell", &DesignForm::DesignOptionsSpell_Click);
    add(design, QStringLiteral("&E-Mail Survey"), "DesignPlainTextEmail", [this] {
        const CodebookTables& cb = Codebook();
        // Both conditions are checked before the first question is asked: a codebook without
        // variables has nothing to put in a survey, and one without a study name has to be saved
        // first.
        if (cb.VarCount == 0) {
            ShowMessage("There are no variables.", "Error", kStyleError);
            return;
        }
        if (DesignWindow().StudyName.empty()) {
            ShowMessage("You must save the codebook before creating an Email Survey.", "Error", kStyleError);
            return;
        }
        // An answer other than Yes means no question numbers; the survey is built all the same.
        const bool numbers =
            ShowMessage("Question numbers can be placed on the email survey to help keep the data "
                        "synchronized.\r\n\r\nDo you want to insert question numbers on the survey?",
                        "E-Mail Survey", kStyleYesNo) == kAnswerYes;
        const std::string text =
            BuildEmailSurvey(cb, numbers, ResponseLineOptionsFromSettings(), DesignFontFromSettings()) +
            "\r\n";
        // The name is fixed, so each survey replaces the one before it in the project folder. The
        // viewer is opened only after the write has succeeded; on failure the message from
        // ReplaceFile is shown and the command ends.
        const std::string path = JoinPath(Settings().ProjectPath, "Email.txt");
        FileResult written = ReplaceFile(path, text);
        if (!written) {
            ShowMessage(written.Message, "Error", kStyleError);
            return;
        }
        ShowReportFile(this, path);
    });

    // E-Mail
    QMenu* email = menuBar()->addMenu(QStringLiteral("E-&Mail"));
    // Makes the handler for one e-mail window. With handsOverCodebook set, `open` is passed to
    // HandOverCodebook and runs only once a changed codebook has been saved; if that save fails or
    // is stopped, the window does not open. Without it the window opens at once. The door is
    // looked up inside `open`, so it is tested when it is used, which may be some time after the
    // click.
    auto emailWindow = [this](EmailWindow which, bool handsOverCodebook) {
        return [this, which, handsOverCodebook] {
            // The nonresponders and merge tools read a study's codebook into the shared tables.
            auto open = [this, which] {
                if (Doors().EmailWindows) Doors().EmailWindows(this, which);
            };
            if (handsOverCodebook)
                HandOverCodebook(open);
            else
                open();
        };
    };
    add(email, QStringLiteral("&Send E-Mail"), "DesignEmailInvite",
        emailWindow(EmailWindow::SendEmail, false));
    QMenu* manage = email->addMenu(QStringLiteral("List &Management"));
    // Runs in parallel with `tools` below: the same index gives the caption and the window, so an
    // entry added to one must be added to the other at the same place and the loop bound of 9
    // raised. The null pointer at index 3 marks where the Split a List submenu goes.
    const char* listTools[] = {"&Extract E-Mail Addresses",
                               "&List Statistics",
                               "&Join Two or More Lists",
                               nullptr,
                               "&Clean, Sort, and Eliminate Duplicates",
                               "&Add ID Numbers to a List",
                               "Create a List of &Nonresponders",
                               "&Subtract One List from Another List",
                               "&Merge an E-Mail List into a Orvalis Data File"};
    for (int i = 0; i < 9; ++i) {
        if (!listTools[i]) {
            QMenu* split = manage->addMenu(QStringLiteral("S&plit a List"));
            const EmailWindow splits[] = {EmailWindow::SplitSequential, EmailWindow::SplitSystematic,
                                          EmailWindow::SplitRandom};
            int k = 0;
            for (const char* kind : {"Se&quential", "Sy&stematic", "&Random"}) {
                // Here `k` still has the value that matches `kind`; it is raised only when the
                // object name is made on the next line. The second pass thus opens SplitSystematic
                // and is named SplitList1.
                QAction* a = split->addAction(QString::fromLatin1(kind), this, emailWindow(splits[k], false));
                a->setObjectName(QStringLiteral("SplitList%1").arg(k++));
            }
            continue;
        }
        // The Extract at index 3 only keeps the two tables in step. It is never read, because the
        // loop has already moved on at the null caption.
        const EmailWindow tools[] = {EmailWindow::Extract,       EmailWindow::Statistics, EmailWindow::Join,
                                     EmailWindow::Extract,       EmailWindow::Clean,      EmailWindow::AddIds,
                                     EmailWindow::Nonresponders, EmailWindow::Subtract,   EmailWindow::Merge};
        QAction* a = manage->addAction(QString::fromLatin1(listTools[i]));
        // The number is the place in the table, so the names run from Manage0 to Manage8 without a
        // Manage3, whose place the submenu takes.
        a->setObjectName(QStringLiteral("Manage%1").arg(i));
        // Just these two tools take the route through HandOverCodebook: index 6 (Nonresponders)
        // and index 8 (Merge). The others, such as index 0 (Extract), open directly.
        connect(
            a, &QAction::triggered, this,
            emailWindow(tools[i], tools[i] == EmailWindow::Nonresponders || tools[i] == EmailWindow::Merge));
    }

    // Data
    QMenu* data = menuBar()->addMenu(QStringLiteral("D&ata"));
    add(data, QStringLiteral("&Run Data Manager"), "DesignDataRunDM", &DesignForm::DesignDataRunDM_Click);
    // Makes the handlers for Export (true, false) and Import Internet File (false, true). The door
    // is tested before the hand-over, so that no codebook is saved for a dialog that cannot open.
    // It is tested again inside the callback, which may run later, after a save on the worker.
    auto importExport = [this, door](bool exporting, bool webImportOnly) {
        return [this, door, exporting, webImportOnly] {
            if (!Doors().ImportExport) return door(QStringLiteral("The import and export dialog"))();
            HandOverCodebook([this, exporting, webImportOnly] {
                if (Doors().ImportExport) Doors().ImportExport(this, exporting, webImportOnly);
            });
        };
    };
    add(data, QStringLiteral("&Export Data"), "DesignDataExport", importExport(true, false));
    add(data, QStringLiteral("&Import Internet File"), "DesignDataImport", importExport(false, true));
    data->addSeparator();
    add(data, QStringLiteral("&Backup"), "DataBackup", &DesignForm::DataBackup_Click);

    // Server
    QMenu* server = menuBar()->addMenu(QStringLiteral("&Server"));
    QMenu* ftp = server->addMenu(QStringLiteral("&FTP"));
    ftp->setObjectName(QStringLiteral("FTP"));
    // Built afresh from the server profiles each time the Server menu drops down.
    connect(server, &QMenu::aboutToShow, this, [this, ftp, door] {
        // clear() deletes the actions the menu owns, so the entries of the last time go away
        // together with the list positions they captured. The rebuild is tied to the Server menu's
        // aboutToShow, so the submenu is filled before the user can reach it.
        ftp->clear();
        ftp->addAction(QStringLiteral("&Orvalis"), this, [this, door] {
            if (!Doors().HostingFileManager)
                return door(QStringLiteral("The hosting server's file manager"))();
            Doors().HostingFileManager(this);
        });
        ftp->addSeparator();
        // The profiles are counted from 1, and FTPList[0] is not offered. The limit is the smaller
        // of the user's setting and kRecentListLimit, so a large setting does not widen the range;
        // a setting of 0 or less offers no profiles.
        const int limit = std::min<int>(Settings().HistoryLimit, kRecentListLimit);
        for (int i = 1; i <= limit; ++i) {
            const std::string& record = Settings().FTPList[i];
            // An empty place is skipped but `i` still counts on. With places 1 and 3 filled, the
            // second profile in the menu carries 3, its true position in the list.
            if (record.empty()) continue;
            // The caption is the part of the record before the first '|'. A record without one is
            // shown whole, since find then returns npos and substr takes everything. The '&' in
            // front makes the first letter the access key.
            ftp->addAction(QStringLiteral("&") + Q(record.substr(0, record.find('|'))), this,
                           [this, i, door] {
                               // The profile opened becomes the first (most recently used).
                               auto& list = Settings().FTPList;
                               // Moves the chosen profile to the front and shifts those before it
                               // down by one. With A, B, C in places 1 to 3 and i = 3: C is taken
                               // out, B goes to 3, A goes to 2, and C goes to 1, giving C, A, B.
                               // With i = 1 the loop does not run and the record goes back where
                               // it was. Going from `i` downwards matters: counting up would
                               // overwrite records not yet moved.
                               std::string taken = std::move(list[i]);
                               for (int k = i; k > 1; --k)
                                   list[k] = std::move(list[k - 1]);
                               list[1] = std::move(taken);
                               if (!Doors().FtpFileManager)
                                   return door(QStringLiteral("The FTP file manager"))();
                               // The call passes no position or profile name, which is why the
                               // list is put in order before it.
                               Doors().FtpFileManager(this, false, std::string());
                           });
        }
    });
    // This entry and Setup follow the same pattern as the others here: an unset door shows the
    // message and ends the command, a set one is called with this window.
    add(server, QStringLiteral("&Auto Transfer"), "AutoTransfer", [this, door] {
        if (!Doors().AutoTransfer) return door(QStringLiteral("The transfer window"))();
        Doors().AutoTransfer(this);
    });
    add(server, QStringLiteral("&Setup"), "mnuServerSetup", [this, door] {
        if (!Doors().ServerSetup) return door(QStringLiteral("The Server Setup window"))();
        Doors().ServerSetup(this);
    });

    // Help
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* contents =
        add(help, QStringLiteral("&Contents"), "DesignHelpContents", &DesignForm::DesignHelpContents_Click);
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    SetWindowHelp(this, kDesignWindowHelp);
    add(help, QStringLiteral("&Search For Help On..."), "DesignHelpSearch",
        &DesignForm::DesignHelpSearch_Click);
    help->addSeparator();
    add(help, QStringLiteral("Download Software &Updates"), "DesignHelpUpdate",
        &DesignForm::DesignHelpUpdate_Click);
    help->addSeparator();
    add(help, QStringLiteral("&About Orvalis"), "DesignHelpAbout", &DesignForm::DesignHelpAbout_Click);

    // Opening the File, Design, E-Mail, Data, Server or Help menu closes the
    // detail panel, storing its edits.
    for (QMenu* m : {DesignFileMenu, design, email, data, server, help})
        connect(m, &QMenu::aboutToShow, this, [this] {
            // The pointer is tested first because the menus can exist before the panel does. A
            // hidden panel has nothing to store, so the setting and the tick are then left alone.
            if (DetailPanel && DetailPanel->isVisible()) {
                Settings().DesignShowDetail = 0;
                DesignViewVariable[1]->setChecked(false);
                // The edits are stored while the panel is still on screen. Hiding it first would
                // move the focus out of its boxes before their contents had been taken care of.
                CommitDetailEdits();
                DetailPanel->hide();
            }
        });
}

// Builds the panel as a direct child of the window, outside its layouts, so it floats over the
// page and can be dragged. It starts hidden. What the user types or chooses reaches the codebook
// by several routes: signals for the name choice, format and flags, the event filter for the text
// boxes, and CommitDetailEdits when the panel closes.
void DesignForm::BuildDetailPanel() {
    DetailPanel = new DetailPanelFrame(this);
    DetailPanel->setObjectName(QStringLiteral("DetailPanel"));
    DetailPanel->setFrameShape(QFrame::StyledPanel);
    DetailPanel->setFrameShadow(QFrame::Raised);
    DetailPanel->setAutoFillBackground(true);
    // The move cursor tells the user that the background can be dragged. Child widgets without a
    // cursor of their own inherit it, which is why the close button, the text boxes and the check
    // boxes set theirs below.
    DetailPanel->setCursor(Qt::SizeAllCursor);
    auto* grid = new QGridLayout(DetailPanel);
    grid->setContentsMargins(10, 8, 10, 10);
    auto* title = new QLabel(QStringLiteral("<b>Variable</b>"));
    DetailPanelClose = new QPushButton(QStringLiteral("X"));
    DetailPanelClose->setObjectName(QStringLiteral("DetailPanelClose"));
    DetailPanelClose->setFixedSize(24, 22);
    DetailPanelClose->setCursor(Qt::ArrowCursor);
    DetailName = new QComboBox;
    DetailName->setObjectName(QStringLiteral("DetailName"));
    DetailName->setEditable(true);
    // Without this policy, pressing Enter after typing would add the text to the list as a new
    // entry. Here typed text is a new name for the current variable, not a further variable.
    DetailName->setInsertPolicy(QComboBox::NoInsert);
    DetailName->setMinimumWidth(180);
    DetailFormat = new QLineEdit;
    DetailFormat->setObjectName(QStringLiteral("DetailFormat"));
    DetailFormat->setFixedWidth(70);
    DetailQuestion = new QTextEdit;
    DetailQuestion->setObjectName(QStringLiteral("DetailQuestion"));
    // Pasted text comes in plain, without fonts or colours. In both boxes Tab goes on to the next
    // control instead of putting a tab into the text.
    DetailQuestion->setAcceptRichText(false);
    DetailQuestion->setTabChangesFocus(true);
    DetailResponse = new QTextEdit;
    DetailResponse->setObjectName(QStringLiteral("DetailResponse"));
    DetailResponse->setAcceptRichText(false);
    DetailResponse->setTabChangesFocus(true);
    for (QTextEdit* box : {DetailQuestion, DetailResponse})
        box->setCursor(Qt::IBeamCursor);
    // The boxes' captions stand beside them, not as their buddies: screen
    // readers get the names here.
    DetailName->setAccessibleName(QStringLiteral("Variable"));
    DetailFormat->setAccessibleName(QStringLiteral("Format"));
    DetailQuestion->setAccessibleName(QStringLiteral("Question"));
    DetailResponse->setAccessibleName(QStringLiteral("Value labels"));

    grid->addWidget(title, 0, 0);
    grid->addWidget(DetailName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Format")), 0, 2);
    grid->addWidget(DetailFormat, 0, 3);
    grid->addWidget(DetailPanelClose, 0, 4, Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("Question")), 1, 0, 1, 5);
    grid->addWidget(DetailQuestion, 2, 0, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Value labels")), 3, 0, 1, 5);
    grid->addWidget(DetailResponse, 4, 0, 1, 5);
    auto* flags = new QHBoxLayout;
    const char* captions[] = {"Missing OK", "Auto Advance", "Caps Only"};
    // The order of the captions gives each flag its index, which DetailCheck_Click receives: 0 for
    // Missing OK, 1 for Auto Advance, 2 for Caps Only. Changing the order would change what a
    // click means.
    for (int i = 0; i < 3; ++i) {
        DetailCheck[static_cast<size_t>(i)] = new QCheckBox(QString::fromLatin1(captions[i]));
        DetailCheck[static_cast<size_t>(i)]->setObjectName(QStringLiteral("DetailCheck%1").arg(i));
        DetailCheck[static_cast<size_t>(i)]->setCursor(Qt::ArrowCursor);
        // clicked comes from the user's action and not from setChecked, so code can fill in the
        // boxes for another variable without setting off the handler.
        connect(DetailCheck[static_cast<size_t>(i)], &QCheckBox::clicked, this,
                [this, i] { DetailCheck_Click(i); });
        flags->addWidget(DetailCheck[static_cast<size_t>(i)]);
    }
    flags->addStretch();
    grid->addLayout(flags, 5, 0, 1, 5);
    // Extra height is shared 1 to 2 between the question and the value labels: of 30 spare pixels,
    // 10 go to the first and 20 to the second. The other rows keep their own height.
    grid->setRowStretch(2, 1);
    grid->setRowStretch(4, 2);
    DetailPanel->resize(430, 330);
    DetailPanel->hide();

    connect(DetailPanelClose, &QPushButton::clicked, this, [this] {
        // The same steps as when a menu closes the panel: setting and tick first, then the edits,
        // then the hiding. setChecked does not emit triggered, so DesignViewVariable_Click is not
        // called on the way.
        Settings().DesignShowDetail = 0;
        DesignViewVariable[1]->setChecked(false);
        CommitDetailEdits();
        DetailPanel->hide();
    });
    // activated is emitted when the user picks an entry, even the one already shown, but not when
    // code sets the index. Filling the combo therefore does not count as a choice.
    connect(DetailName, &QComboBox::activated, this, [this](int index) { DetailName_Click(index); });
    // Only what the user types is a name edit: choosing an entry of the list
    // puts that entry's text in the box before the choice arrives, and that
    // text must not become the name of the variable being left.
    connect(DetailName->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Text that arrives while the list is being rebuilt or the combo is being set by code is
        // not a name edit and is ignored.
        if (refreshing_ || settingCombo_) return;
        // The name is only noted here, not stored, so half-typed names do not reach the codebook
        // with each keystroke. ApplyNameEdit stores it later.
        typedName_ = text;
        nameEditPending_ = true;
    });
    connect(DetailFormat, &QLineEdit::editingFinished, this, &DesignForm::DetailFormat_LostFocus);
    // The filter goes on the text boxes and on their viewports because a QTextEdit splits its
    // events: keys and focus go to the edit itself, mouse and drop events to the viewport. With
    // only one of the two watched, part of them would be missed.
    for (QWidget* w :
         {static_cast<QWidget*>(DetailName), static_cast<QWidget*>(DetailQuestion),
          static_cast<QWidget*>(DetailResponse), DetailQuestion->viewport(), DetailResponse->viewport()})
        w->installEventFilter(this);
}

// ---- the wait panel of the Data Manager Form copy -------------------------------------------

void DesignForm::BuildPleaseWait() {
    // A plain child frame and not a modal dialog: by itself it blocks no input to the rest of the
    // window, and the Stop button works only while the event loop gets its turns.
    PleaseWait = new QFrame(this);
    PleaseWait->setObjectName(QStringLiteral("PleaseWait"));
    PleaseWait->setFrameShape(QFrame::StyledPanel);
    PleaseWait->setFrameShadow(QFrame::Raised);
    PleaseWait->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(PleaseWait);
    layout->setContentsMargins(18, 14, 18, 14);
    auto* title = new QLabel(QStringLiteral("<b>Please Wait</b>"));
    title->setAlignment(Qt::AlignCenter);
    PleaseWaitText = new QLabel;
    PleaseWaitText->setAlignment(Qt::AlignCenter);
    // A minimum width keeps the panel from changing size with each short progress text.
    PleaseWaitText->setMinimumWidth(220);
    StopButton = new QPushButton(QStringLiteral("Stop"));
    StopButton->setObjectName(QStringLiteral("StopButton"));
    connect(StopButton, &QPushButton::clicked, this, &DesignForm::StopButton_Click);
    layout->addWidget(title);
    layout->addWidget(PleaseWaitText);
    layout->addWidget(StopButton, 0, Qt::AlignCenter);
    PleaseWait->hide();
}

// ---- the paragraph bar over the form page ---------------------------------------------------

void DesignForm::BuildParagraphBar() {
    // The break puts this bar on a row of its own below the main toolbar; the ruler gets another
    // row the same way. TXTextControl1 must exist before this method runs, since its signals are
    // connected here and the ruler is built on it.
    addToolBarBreak();
    TXButtonBar1 = addToolBar(QStringLiteral("Paragraph Bar"));
    TXButtonBar1->setObjectName(QStringLiteral("TXButtonBar1"));
    TXButtonBar1->setMovable(false);
    TXButtonBar1->setFloatable(false);
    ParagraphFont = new QFontComboBox;
    ParagraphFont->setObjectName(QStringLiteral("ParagraphFont"));
    ParagraphFont->setToolTip(QStringLiteral(" Font "));
    ParagraphFont->setMaximumWidth(220);
    TXButtonBar1->addWidget(ParagraphFont);
    ParagraphSize = new QComboBox;
    ParagraphSize->setObjectName(QStringLiteral("ParagraphSize"));
    ParagraphSize->setToolTip(QStringLiteral(" Size "));
    // Sizes outside the list can be typed in. NoInsert keeps a typed size from being added to the
    // list.
    ParagraphSize->setEditable(true);
    ParagraphSize->setInsertPolicy(QComboBox::NoInsert);
    for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 36, 48, 72})
        ParagraphSize->addItem(QString::number(size));
    ParagraphSize->setMinimumContentsLength(3);
    TXButtonBar1->addWidget(ParagraphSize);
    TXButtonBar1->addSeparator();

    const char* styleNames[] = {"ParagraphBold", "ParagraphItalic", "ParagraphUnderline"};
    const char* styleTexts[] = {"B", "I", "U"};
    const char* styleTips[] = {" Bold ", " Italic ", " Underline "};
    for (int k = 0; k < 3; ++k) {
        QAction* a = TXButtonBar1->addAction(QString::fromLatin1(styleTexts[k]));
        a->setObjectName(QString::fromLatin1(styleNames[k]));
        a->setToolTip(QString::fromLatin1(styleTips[k]));
        a->setCheckable(true);
        QFont look = a->font();
        look.setBold(k == 0);
        look.setItalic(k == 1);
        look.setUnderline(k == 2);
        a->setFont(look);
        ParagraphStyle[static_cast<size_t>(k)] = a;
        connect(a, &QAction::triggered, this, [this, k](bool on) {
            // Only the property of this one button is set, so the merge leaves the others alone:
            // switching bold on in italic text gives bold italic. `on` is the state after the
            // click, so a second click sends Normal or false.
            QTextCharFormat format;
            if (k == 0) format.setFontWeight(on ? QFont::Bold : QFont::Normal);
            if (k == 1) format.setFontItalic(on);
            if (k == 2) format.setFontUnderline(on);
            ApplyParagraphFormat(format);
        });
    }
    TXButtonBar1->addSeparator();
    const char* alignNames[] = {"ParagraphLeft", "ParagraphCenter", "ParagraphRight", "ParagraphJustify"};
    const char* alignTexts[] = {"Left", "Center", "Right", "Justify"};
    // The order has to match ParagraphAlignment, whose indices UpdateParagraphBar works out: 0
    // left, 1 centre, 2 right, 3 justified. AlignAbsolute makes left and right mean those sides of
    // the page even in right-to-left text, where Qt would otherwise swap them.
    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignAbsolute, Qt::AlignHCenter,
                                        Qt::AlignRight | Qt::AlignAbsolute, Qt::AlignJustify};
    // A QActionGroup is exclusive by default: ticking one alignment clears the other three, so
    // UpdateParagraphBar has to set just one.
    auto* group = new QActionGroup(this);
    for (int k = 0; k < 4; ++k) {
        QAction* a = TXButtonBar1->addAction(QString::fromLatin1(alignTexts[k]));
        a->setObjectName(QString::fromLatin1(alignNames[k]));
        a->setToolTip(QStringLiteral(" Align %1 ").arg(QString::fromLatin1(alignTexts[k])));
        a->setCheckable(true);
        group->addAction(a);
        ParagraphAlignment[static_cast<size_t>(k)] = a;
        const Qt::Alignment alignment = alignments[k];
        connect(a, &QAction::triggered, this, [this, alignment] {
            // Alignment belongs to the paragraph and not to its characters, so it is set on the
            // edit directly and does not go through ApplyParagraphFormat. It covers the caret's
            // paragraph or those the selection touches.
            TXTextControl1->setAlignment(alignment);
            TXTextControl1->setFocus();
        });
    }
    // As on the main toolbar, the buttons leave the focus where it is. The font and size boxes are
    // left out because the user types in them.
    for (QAction* a : TXButtonBar1->actions())
        if (QWidget* w = TXButtonBar1->widgetForAction(a); w && w != ParagraphFont && w != ParagraphSize)
            w->setFocusPolicy(Qt::NoFocus);

    // textActivated reports a choice by the user only, so setting the font box from
    // UpdateParagraphBar does not write that font back into the text.
    connect(ParagraphFont, &QFontComboBox::textActivated, this, [this](const QString& family) {
        QTextCharFormat format;
        format.setFontFamilies({family});
        ApplyParagraphFormat(format);
    });
    connect(ParagraphSize, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const double size = text.toDouble(&ok);
        if (!ok || size <= 0 || size > 1638) {
            UpdateParagraphBar(); // a size that is no size is put back
            return;
        }
        QTextCharFormat format;
        format.setFontPointSize(size);
        ApplyParagraphFormat(format);
    });
    // Two signals are needed: the first follows the caret, which also brings the alignment of the
    // new paragraph, and the second catches a change of format at the same place, such as bold
    // switched on before typing.
    connect(TXTextControl1, &QTextEdit::cursorPositionChanged, this, &DesignForm::UpdateParagraphBar);
    connect(TXTextControl1, &QTextEdit::currentCharFormatChanged, this, &DesignForm::UpdateParagraphBar);
    TXButtonBar1->hide();

    addToolBarBreak();
    TXRulerBar = addToolBar(QStringLiteral("Ruler"));
    TXRulerBar->setObjectName(QStringLiteral("TXRulerBar"));
    TXRulerBar->setMovable(false);
    TXRulerBar->setFloatable(false);
    TXRuler1 = new FormRuler(TXTextControl1);
    // The toolbar takes over ownership of the ruler here. Both bars start hidden, so until they
    // are shown the window has only its main toolbar.
    TXRulerBar->addWidget(TXRuler1);
    TXRulerBar->hide();
}

// Common end of the style, font and size controls. Only the properties set in `format` are
// changed; with nothing selected they apply to the text typed next. The focus then returns to the
// page so that typing can go on, and the bar is read again to show what the text really has now.
void DesignForm::ApplyParagraphFormat(const QTextCharFormat& format) {
    // Fields keep their own look only through the field format: the merge
    // touches the selection's characters, never the field properties.
    TXTextControl1->mergeCurrentCharFormat(format);
    TXTextControl1->setFocus();
    UpdateParagraphBar();
}

// Copies the format at the caret into the bar and never the other way round. It runs on each caret
// move and format change, so it must not alter the page, or it would set off the signals that call
// it.
void DesignForm::UpdateParagraphBar() {
    const QTextCharFormat format = TXTextControl1->currentCharFormat();
    const QFont font = format.font();
    // Setting the boxes below would make them emit their change signals; the blockers hold these
    // back until the method returns.
    const QSignalBlocker fontBlock(ParagraphFont);
    const QSignalBlocker sizeBlock(ParagraphSize);
    ParagraphFont->setCurrentFont(font);
    // A font whose size is given in pixels reports -1 as its point size. The document's default
    // size is shown then, so that no negative number appears in the box.
    const double size =
        font.pointSizeF() > 0 ? font.pointSizeF() : TXTextControl1->document()->defaultFont().pointSizeF();
    // Written as text, since the size need not be in the list: 12.0 shows as "12" and 10.5 as
    // "10.5".
    ParagraphSize->setEditText(QString::number(size));
    // setChecked does not emit triggered, so updating the ticks does not apply a style to the
    // text.
    ParagraphStyle[0]->setChecked(font.bold());
    ParagraphStyle[1]->setChecked(font.italic());
    ParagraphStyle[2]->setChecked(font.underline());
    const Qt::Alignment alignment = TXTextControl1->alignment();
    // Tests single bits, because the value may also carry AlignAbsolute, so comparing it for
    // equality would fail. AlignRight with AlignAbsolute fails the first two tests and gives 2.
    // When none of the three bits is set, 0 stands for left. The numbers are places in
    // ParagraphAlignment, not the order of the tests.
    const int which = alignment & Qt::AlignHCenter   ? 1
                      : alignment & Qt::AlignJustify ? 3
                      : alignment & Qt::AlignRight   ? 2
                                                     : 0;
    ParagraphAlignment[static_cast<size_t>(which)]->setChecked(true);
}
