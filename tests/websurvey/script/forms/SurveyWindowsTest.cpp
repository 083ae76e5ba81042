// The survey script panel, the settings window with its samples, the preview
// and the keyword help window, driven as a user drives them. The web views
// render for real (Qt WebEngine on the offscreen platform).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <unistd.h>

#include "WindowTest.h"
#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "design/window/DesignState.h"
#include "forms/web/WebViews.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"
#include "websurvey/script/SurveyPasswords.h"
#include "websurvey/script/SurveyScript.h"
#include "websurvey/script/forms/SurveyScriptPanel.h"
#include "websurvey/script/forms/SurveyWebViews.h"
#include "websurvey/script/forms/WebDefaults.h"

namespace {

// Before the application starts: web views share contexts and the program
// folder is the source tree's. The engine's flags are left to the windows'
// own start-up: run as root (as CI may run), a view made any other way ends
// the test program.
const bool kWebEngineReady = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("ORVALIS_SHARE_DIR", ORVALIS_SHARE_DIR);
    // The constant exists for the two calls above. They run while globals are initialised, ahead
    // of any application object, which is when Qt needs the shared-context attribute. SetUp
    // asserts on the value.
    return true;
}();

// A failed read is recorded but does not stop the caller, which then goes on with whatever text
// was read.
std::string ReadText(const std::string& path) {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(path, text)) << path;
    return text;
}

// Each test gets a four-variable study named "demo" in its own temporary folder, with the
// program's settings, codebook and design window state reset first. The panel is built on a plain
// widget standing for the design window. Messages, help requests and opened addresses are recorded
// instead of reaching the desktop, so a test can click a button and then read what happened.
class SurveyWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kWebEngineReady);
        ResetSettings();
        ResetCodebook();
        ResetDesignWindow();
        // The store is installed as a raw pointer while the fixture owns it, so TearDown has to
        // uninstall it before the members are destroyed. Its file lies in the temporary folder,
        // which keeps passwords out of the user's own store.
        store_ = std::make_unique<FileSecretStore>(dir_.File("passwords"));
        InstallSecretStore(store_.get());
        CodebookTables& cb = Codebook();
        cb.CodebookPath = dir_.File("demo.cod");
        auto add = [&](const char* name, const char* question, const char* responses, const char* format) {
            // Codebook tables count from 1: the count is raised first and then used as the index,
            // so Gender is variable 1 and Likes2 is variable 4.
            const int n = ++cb.VarCount;
            cb.VarNames[n] = name;
            cb.VarQuestions[n] = question;
            cb.VarResponses[n] = responses;
            cb.VarFormats[n] = format;
            // A variable starts where the one before it ends. With N1 one column wide and N2 two,
            // the four start at columns 1, 2, 4 and 5.
            cb.VarStartColumns[n] = n == 1 ? 1 : cb.VarStartColumns[n - 1] + FieldWidth(cb.VarFormats[n - 1]);
        };
        add("Gender", "Are you", "1=Male^^2=Female^^", "N1");
        add("Age", "How old are you?", "", "N2");
        // The Likes pair shares its question and responses under numbered names, which the default
        // script turns into one Checkbox line. Gender, with responses of its own, becomes a Radio
        // line, and Age, which has none, becomes a Textbox line.
        add("Likes1", "What do you like?", "1=Tea^^2=Coffee^^", "N1");
        add("Likes2", "What do you like?", "1=Tea^^2=Coffee^^", "N1");
        DesignWindow().StudyName = "demo";
        Settings().ProjectPath = dir_.Path();
        host_.FixVariableNames = [] { return true; };
        // The answer is given at once and inside the call, so whatever the panel does after a
        // reload has finished by the time the click returns. The count lets a test check that a
        // reload took place.
        host_.SaveAndReloadCodebook = [this](std::function<void(bool)> done) {
            ++reloads_;
            done(true);
        };
        // Variable 2 is Age, the name the double-click test expects to see inserted.
        host_.CurrentVariable = [] { return 2; };
        designWindow_ = std::make_unique<QWidget>();
        designWindow_->resize(900, 600);
        // The design window is the panel's parent and deletes it, so the fixture holds only a
        // plain pointer.
        panel_ = new SurveyScriptPanel(designWindow_.get(), host_);
        panel_->OpenUrl = [this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        };
    }
    void TearDown() override {
        // The panel goes with its parent window while the store is still installed. Only then is
        // the store taken out, and its object is freed later with the fixture.
        designWindow_.reset();
        InstallSecretStore(nullptr);
    }
    std::string ScriptPath() const { return dir_.File("demo.script"); }
    // The box separates lines with a bare "\n", whereas the script file uses "\r\n". Expected
    // texts for the box and for the file therefore differ in their line ends.
    std::string Box() const { return panel_->FormatStatement->toPlainText().toStdString(); }

    // Members are destroyed in reverse order, so the folder declared first outlives the store
    // whose file it contains.
    TempDir dir_;
    ScopedPlatform platform_;
    std::unique_ptr<FileSecretStore> store_;
    SurveyPanelHost host_;
    std::unique_ptr<QWidget> designWindow_;
    SurveyScriptPanel* panel_ = nullptr;
    std::vector<QUrl> opened_;
    int reloads_ = 0;
};

TEST_F(SurveyWindows, ANewStudyGetsADefaultScriptThatCloseSaves) {
    Settings().HTML_ShowAdvancedScript = 0;
    panel_->DesignOptionsHTML_Click();
    ASSERT_TRUE(panel_->isVisible());
    // Opening the panel on a new study writes only the backup. The script file itself first
    // appears when the panel is closed.
    EXPECT_FALSE(PathExists(ScriptPath()));
    const std::string backup = ReadText(ScriptBackupPath(ScriptPath()));
    // The backup holds the whole script, settings included, although the box shows only the
    // creation part while the advanced view is off.
    EXPECT_NE(backup.find("HTMLName=demo\r\n"), std::string::npos);
    EXPECT_EQ(Box(), "/////////////////////////  SURVEY CREATION  /////////////////////////\n\n"
                     "BlankLine\nRadio Gender\nBlankLine\nTextbox Age\nBlankLine\nCheckbox  Likes1 - Likes2\n"
                     "BlankLine\n");
    SaveScreenshot(panel_, QStringLiteral("survey_script_panel"));

    // The click changes the stored setting as well as the view: the same script is now shown with
    // its settings sections in front.
    panel_->ShowAdvancedScript->click();
    EXPECT_EQ(Settings().HTML_ShowAdvancedScript, 1);
    EXPECT_NE(Box().find("PRIMARY SETTINGS"), std::string::npos);
    SaveScreenshot(panel_, QStringLiteral("survey_script_panel_settings"));

    panel_->InternetHelp->click();
    ASSERT_FALSE(platform_.help.requests.empty());
    EXPECT_EQ(platform_.help.requests.back().contextNumber, 340);

    // Answers are queued before the click, because the message is shown and answered while the
    // click is still running.
    platform_.messages.QueueAnswer(kAnswerNo); // no web survey variables
    panel_->CancelButton->click();
    EXPECT_FALSE(panel_->isVisible());
    const std::string saved = ReadText(ScriptPath());
    EXPECT_EQ(saved + "\r\n", backup); // the backup keeps the line end added when it was written
    // A successful save removes the backup. Compare the script that cannot be saved, whose backup
    // has to stay.
    EXPECT_FALSE(PathExists(ScriptBackupPath(ScriptPath())));
    EXPECT_EQ(platform_.messages.Last().title, "Add Web Survey Variables");
    // The answer No leaves the codebook with the four variables it started with.
    EXPECT_EQ(Codebook().VarCount, 4);
}

TEST_F(SurveyWindows, CancellingTheChangesBringsBackTheScriptAsItWas) {
    // This text has no line end after its last line, which is why the restored file is compared
    // with the text plus "\r\n".
    const std::string original = SectionTitleLine(kPrimarySectionTitle) +
                                 "\r\nHTMLName=demo\r\nWebFolderURL=https://example.org/s\r\n" +
                                 SectionTitleLine(kAdvancedSectionTitle) + "\r\n" +
                                 SectionTitleLine(kCreationSectionTitle) + "\r\nRadio Gender";
    dir_.Write("demo.script", original);
    Settings().HTML_ShowAdvancedScript = 1;
    panel_->DesignOptionsHTML_Click();
    panel_->FormatStatement->appendPlainText(QStringLiteral("Textbox Age"));
    platform_.messages.QueueAnswer(kAnswerYes); // cancel the changes
    panel_->ScriptPanelCloseButton->click();
    // The appended Textbox line is gone, so what lies on disk is the script from before the edit.
    EXPECT_EQ(ReadText(ScriptPath()), original + "\r\n");
    EXPECT_FALSE(panel_->isVisible());

    // The command chosen twice asks before it closes; No keeps (saves) the edits.
    panel_->DesignOptionsHTML_Click();
    panel_->FormatStatement->appendPlainText(QStringLiteral("Textbox Age"));
    // Queued answers are used in order: No goes to the question about cancelling the changes, Yes
    // to the one about adding the web survey variables.
    platform_.messages.QueueAnswer(kAnswerNo);
    platform_.messages.QueueAnswer(kAnswerYes); // add the web variables
    panel_->DesignOptionsHTML_Click();
    EXPECT_FALSE(panel_->isVisible());
    EXPECT_NE(ReadText(ScriptPath()).find("Radio Gender\r\n"), std::string::npos);
    EXPECT_NE(ReadText(ScriptPath()).find("\r\nTextbox Age\r\n"), std::string::npos);
    // Three web variables follow the four of the study, making seven, and IPAddress takes the
    // first new slot, 5.
    EXPECT_EQ(Codebook().VarCount, 7);
    EXPECT_EQ(Codebook().VarNames[5], "IPAddress");
    // The counter runs over the whole test, so this also shows that the cancelled close before it
    // did not reload the codebook.
    EXPECT_EQ(reloads_, 1);
}

TEST_F(SurveyWindows, AnotherStudyOpenedMeanwhileGetsNoWebVariables) {
    panel_->DesignOptionsHTML_Click();
    // Only the codebook path changes here, as when another study is loaded while the panel is
    // still open. The panel has to notice that its script no longer belongs to the loaded
    // codebook.
    Codebook().CodebookPath = dir_.File("other.cod");
    const size_t asked = platform_.messages.Shown().size();
    panel_->CancelButton->click();
    EXPECT_TRUE(PathExists(ScriptPath())); // the script of the study it belongs to
    // An unchanged message count proves that the question about web variables was not even asked;
    // had it been, the variables could have gone into the wrong codebook.
    EXPECT_EQ(platform_.messages.Shown().size(), asked);
    EXPECT_EQ(Codebook().VarCount, 4);
}

TEST_F(SurveyWindows, AScriptWithoutItsSurveyCreationLineIsNeitherCutNorLost) {
    // The file has no section titles at all, so nothing marks where the settings end and the
    // survey begins.
    dir_.Write("demo.script", "HTMLName=demo\r\nRadio Gender\r\n");
    panel_->DesignOptionsHTML_Click();
    EXPECT_NE(platform_.messages.Last().text.find("It is missing the line:"), std::string::npos);
    // With no dividing line to go by, the box shows the entire text instead of hiding a part of
    // it.
    EXPECT_EQ(Box(), "HTMLName=demo\nRadio Gender\n");
    // Close cannot save it: the panel stays, the file and the backup too.
    panel_->CancelButton->click();
    EXPECT_TRUE(panel_->isVisible());
    EXPECT_EQ(ReadText(ScriptPath()), "HTMLName=demo\r\nRadio Gender\r\n");
    EXPECT_TRUE(PathExists(ScriptBackupPath(ScriptPath())));
}

TEST_F(SurveyWindows, TheSettingsWindowWritesIntoAHandWrittenScriptAndKeepsThePasswordOutOfIt) {
    // The script mixes what a user may have typed: a note, a keyword in lower case and a readable
    // password. It has no PageNumbers line, so one value set in the dialog has no line to go to.
    const std::string script = SectionTitleLine(kPrimarySectionTitle) +
                               "\r\n* my own notes stay\r\nhtmlname=demo\r\nHeading=Old heading\r\n" +
                               SectionTitleLine(kAdvancedSectionTitle) +
                               "\r\nPasswordType=Single\r\nPassword=letmein\r\n" +
                               SectionTitleLine(kCreationSectionTitle) + "\r\nRadio Gender\r\n";
    dir_.Write("demo.script", script);
    Settings().HTML_ShowAdvancedScript = 1;
    panel_->DesignOptionsHTML_Click();
    // The password is already out of the box when the script is opened, before the settings window
    // has been used.
    EXPECT_EQ(Box().find("letmein"), std::string::npos);

    // The modal window blocks the click that opens it, so the code that drives it has to be
    // registered beforehand.
    WhenModalShows([](QWidget* w) {
        auto* dialog = qobject_cast<WebDefaults*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->SSTab1->count(), 6);
        EXPECT_EQ(dialog->SSTab1->currentIndex(), 3);
        auto* heading = dialog->findChild<QLineEdit*>(QStringLiteral("txtHeading"));
        EXPECT_EQ(heading->text(), QStringLiteral("Old heading"));
        heading->setText(QStringLiteral("New heading"));
        // The dialog still receives the real password although the box no longer shows it, and it
        // hides the characters on screen.
        EXPECT_EQ(dialog->txtPassword->text(), QStringLiteral("letmein"));
        EXPECT_EQ(dialog->txtPassword->echoMode(), QLineEdit::Password);
        dialog->findChild<QComboBox*>(QStringLiteral("cboPageNumbers"))->setCurrentIndex(0);
        // SaveSettings collects the values from the controls and has to run before the dialog is
        // accepted. The cancel test leaves it out and rejects instead.
        dialog->SaveSettings();
        dialog->accept();
    });
    panel_->DefaultsButton->click();
    const std::string box = Box();
    // The heading is changed on its own line. The note, the order of the lines and the lower-case
    // "htmlname" stay as the user wrote them.
    EXPECT_NE(box.find("* my own notes stay\nhtmlname=demo\nHeading=New heading\n"), std::string::npos)
        << box;
    // A setting without a line of its own is added to the script, under a note that tells the user
    // where it came from.
    EXPECT_NE(box.find("* The next line was missing from the script\nPageNumbers=No\n"), std::string::npos);
    EXPECT_EQ(box.find("letmein"), std::string::npos);

    platform_.messages.QueueAnswer(kAnswerNo);
    panel_->CancelButton->click();
    const std::string saved = ReadText(ScriptPath());
    EXPECT_EQ(saved.find("letmein"), std::string::npos);
    // The saved file carries a placeholder in the password's place, and the real password is kept
    // in the secret store.
    EXPECT_NE(saved.find("Password=" + std::string(kSurveyPasswordPlaceholder)), std::string::npos);
    std::string stored;
    // The stored password is looked up by the script's path.
    ASSERT_TRUE(LoadSurveyPassword(ScriptPath(), stored));
    EXPECT_EQ(stored, "letmein");
}

TEST_F(SurveyWindows, CancelInTheSettingsWindowChangesNothing) {
    Settings().HTML_ShowAdvancedScript = 1;
    panel_->DesignOptionsHTML_Click();
    const std::string before = Box();
    WhenModalShows([](QWidget* w) {
        auto* dialog = qobject_cast<WebDefaults*>(w);
        dialog->findChild<QLineEdit*>(QStringLiteral("txtHeading"))->setText(QStringLiteral("Changed"));
        dialog->reject();
    });
    panel_->DefaultsButton->click();
    // The text is compared as a whole, so even an added line or a reformatted value would count as
    // a change.
    EXPECT_EQ(Box(), before);
}

TEST_F(SurveyWindows, ContextMenuOffersTheRightChooserAndOpensHelpAtTheKeyword) {
    Settings().HTML_ShowAdvancedScript = 1;
    panel_->DesignOptionsHTML_Click();
    const QString text = panel_->FormatStatement->toPlainText();
    // The menu is prepared for a character position in the box, and any position on the line will
    // do: here three characters into the keyword, further down its very start.
    panel_->PrepareContextMenu(static_cast<int>(text.indexOf(QStringLiteral("BannerImage=")) + 3));
    EXPECT_EQ(panel_->mnuContextSetting->text(), QStringLiteral("Select Image"));
    EXPECT_TRUE(panel_->mnuContextSetting->isEnabled());
    // The search includes the line break so that it finds a line beginning with QColor and not a
    // longer keyword that ends the same way. Adding 2 steps over the break and into the word.
    panel_->PrepareContextMenu(static_cast<int>(text.indexOf(QStringLiteral("\nQColor=")) + 2));
    EXPECT_EQ(panel_->mnuContextSetting->text(), QStringLiteral("Select Color"));
    panel_->PrepareContextMenu(static_cast<int>(text.indexOf(QStringLiteral("Radio Gender"))));
    // A survey item has no value to choose, so the command is switched off on its line.
    EXPECT_FALSE(panel_->mnuContextSetting->isEnabled());

    panel_->PrepareContextMenu(static_cast<int>(text.indexOf(QStringLiteral("BannerImage="))));
    panel_->mnuContextHelp_Click();
    SurveyKeywordHelp* help = panel_->KeywordHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Help: BannerImage"));
    EXPECT_EQ(help->RequestedUrl().fragment(), QStringLiteral("bannerimage"));
    // The page loads asynchronously, so its flag is polled for up to 30 seconds.
    ASSERT_TRUE(WaitFor([help] { return help->Loaded; }, 30000));
    // The page came up, and with it the engine: as root only without the sandbox.
    if (geteuid() == 0) {
        EXPECT_TRUE(
            qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox")));
    }
    // Asking for help must leave the script as it was.
    EXPECT_EQ(panel_->FormatStatement->toPlainText(), text);
    SaveScreenshot(help, QStringLiteral("survey_keyword_help"));

    // The View menu jumps to a topic.
    QMenu* advanced = nullptr;
    // The topic lies three levels deep, under Advanced Settings, Passwords and Colors. Each level
    // is found by its caption, so renaming a menu makes the matching assertion fail.
    for (QAction* a : help->ViewMenu->actions())
        if (a->text() == QStringLiteral("Advanced Settings")) advanced = a->menu();
    ASSERT_NE(advanced, nullptr);
    QMenu* passwords = nullptr;
    for (QAction* a : advanced->actions())
        if (a->text() == QStringLiteral("Passwords")) passwords = a->menu();
    ASSERT_NE(passwords, nullptr);
    for (QAction* a : passwords->actions())
        if (a->text() == QStringLiteral("Colors")) a->trigger();
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Help: Passwords - Colors"));
    // The address fragment is the topic's name in lower case with the spaces and the dash left
    // out: "Passwords - Colors" gives "passwordscolors".
    EXPECT_EQ(help->RequestedUrl().fragment(), QStringLiteral("passwordscolors"));

    // On a title line the topic is the section.
    panel_->PrepareContextMenu(static_cast<int>(text.indexOf(QStringLiteral("SURVEY CREATION"))));
    panel_->mnuContextHelp_Click();
    EXPECT_EQ(panel_->KeywordHelp()->RequestedUrl().fragment(), QStringLiteral("survey"));
}

TEST(WebEngineStart, RootAddsNoSandboxOnceAndKeepsTheUsersFlags) {
    struct Case {
        const char* flags;
        bool root;
        const char* expected;
    };
    // The rows cover the user as well as the flags. Root gets the flag appended after a space, or
    // alone if the text is empty or blank, and it is not added when already present. For other
    // users the text comes back unchanged.
    for (const Case& c : {Case{"", false, ""}, Case{"", true, "--no-sandbox"},
                          Case{"--disable-gpu", true, "--disable-gpu --no-sandbox"},
                          Case{"--disable-gpu", false, "--disable-gpu"},
                          Case{"--no-sandbox --disable-gpu", true, "--no-sandbox --disable-gpu"},
                          Case{"  ", true, "--no-sandbox"}})
        EXPECT_EQ(WebEngineFlags(QString::fromLatin1(c.flags), c.root), QString::fromLatin1(c.expected))
            << c.flags << " root " << c.root;
}

TEST_F(SurveyWindows, TheSettingCommandWritesTheChosenValueIntoTheClickedLine) {
    // The lower-case qcolor checks that keywords are matched without regard to case. The Radio
    // line directly below Wallpaper shows whether emptying a value spills into the next line.
    dir_.Write("demo.script", SectionTitleLine(kPrimarySectionTitle) + "\r\nBannerImage=top.gif\r\n" +
                                  SectionTitleLine(kAdvancedSectionTitle) +
                                  "\r\nqcolor=\r\nWallpaper=old.jpg\r\nRadio Gender\r\n" +
                                  SectionTitleLine(kCreationSectionTitle) + "\r\n");
    Settings().HTML_ShowAdvancedScript = 1;
    panel_->DesignOptionsHTML_Click();
    // Positions are looked up anew before each command because every change shifts what follows:
    // adding ";/pics/b.gif" moves the later lines by 12 characters.
    auto at = [this](const char* text) {
        return static_cast<int>(panel_->FormatStatement->toPlainText().indexOf(QString::fromLatin1(text)));
    };
    panel_->ChooseFile = [](int kind, const std::string&) {
        return kind == 3 ? std::string("/pics/b.gif") : std::string();
    };
    // -1 is not a colour, so the check further down also proves that the chooser was really
    // called.
    int32_t startColour = -1;
    panel_->ChooseColor = [&](int32_t& colour, int32_t initial) {
        startColour = initial;
        // Red is in the lowest byte of the number, while the script writes it first: 255 is
        // 0x0000FF and becomes #FF0000.
        colour = 255; // pure red
        return true;
    };
    panel_->PrepareContextMenu(at("BannerImage"));
    panel_->mnuContextSetting_Click();
    panel_->PrepareContextMenu(at("qcolor"));
    panel_->mnuContextSetting_Click();
    EXPECT_EQ(startColour, 0xFFFFFF); // an empty colour starts at white
    panel_->PrepareContextMenu(at("Wallpaper"));
    panel_->mnuContextSetting_Click(); // cancelled: the value is emptied
    const std::string box = Box();
    // A chosen banner image is added to the existing value after a semicolon and does not replace
    // it, unlike a colour.
    EXPECT_NE(box.find("\nBannerImage=top.gif;/pics/b.gif\n"), std::string::npos) << box;
    EXPECT_NE(box.find("\nqcolor=#FF0000\n"), std::string::npos) << box;
    EXPECT_NE(box.find("\nWallpaper=\nRadio Gender\n"), std::string::npos) << box;
    // A cancelled image or colour dialog changes nothing.
    panel_->ChooseColor = [](int32_t&, int32_t) { return false; };
    panel_->PrepareContextMenu(at("qcolor"));
    panel_->mnuContextSetting_Click();
    // The line keeps #FF0000 from the run before, whereas cancelling the wallpaper's file dialog
    // emptied its value.
    EXPECT_EQ(Box(), box);
}

TEST_F(SurveyWindows, ADoubleClickInsertsTheSelectedVariablesName) {
    Settings().HTML_ShowAdvancedScript = 0;
    panel_->DesignOptionsHTML_Click();
    panel_->show();
    QPlainTextEdit* box = panel_->FormatStatement;
    QTextCursor cursor = box->textCursor();
    // Two characters in, the caret is inside the word "Textbox", and its rectangle gives the pixel
    // to double-click.
    cursor.setPosition(static_cast<int>(box->toPlainText().indexOf(QStringLiteral("Textbox"))) + 2);
    box->setTextCursor(cursor);
    const QRect caret = box->cursorRect();
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, caret.center());
    // The name goes in at the end of the clicked word, not at the caret and without a space, so
    // "Textbox Age" becomes "TextboxAge Age".
    EXPECT_NE(Box().find("\nTextboxAge Age\n"), std::string::npos) << Box();
}

TEST_F(SurveyWindows, SemiAutomaticCopyPutsTheDesignWindowsSelectionWhereTheUserClicks) {
    Settings().HTML_ShowAdvancedScript = 0;
    std::vector<std::string> selections = {"How old are you?"};
    host_.TakeSelectedText = [&] {
        if (selections.empty()) return std::string();
        std::string text = selections.back();
        selections.pop_back();
        return text;
    };
    // The fixture's panel was built before this hook was set, so a new one is made with the
    // completed host. Deleting the old panel also removes it from its parent, so it is not deleted
    // twice.
    delete panel_;
    panel_ = new SurveyScriptPanel(designWindow_.get(), host_);
    panel_->DesignOptionsHTML_Click();
    panel_->show();
    QPlainTextEdit* box = panel_->FormatStatement;
    const std::string before = Box();
    // The cursor is a copy used only to find the pixel of a position. The caret in the box does
    // not move until the mouse click itself.
    const auto clickAt = [&](int position) {
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(position);
        const QRect caret = box->cursorRect(cursor);
        QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, caret.center());
    };
    const int at = static_cast<int>(box->toPlainText().indexOf(QStringLiteral("Textbox")));
    ASSERT_GE(at, 0) << before;

    Settings().AutoCopy = 0;
    clickAt(at);
    EXPECT_EQ(Box(), before) << "off: a click only places the caret";
    // The text is still in the list, so the hook was not called: with the option off, the panel
    // must not take the selection from the design window.
    ASSERT_EQ(selections.size(), 1u) << "off: the selection elsewhere is left alone";

    Settings().AutoCopy = 1;
    clickAt(at);
    std::string expected = before;
    // The text lands exactly where the user clicked, just before "Textbox".
    expected.insert(static_cast<std::size_t>(at), "How old are you?");
    EXPECT_EQ(Box(), expected);
    clickAt(at);
    EXPECT_EQ(Box(), expected) << "nothing selected any more: nothing inserted";
}

TEST_F(SurveyWindows, LocalAndOnlineHandOnlyWebAndFileAddressesToTheDesktop) {
    dir_.Write("demo.script", SectionTitleLine(kPrimarySectionTitle) +
                                  "\r\nHTMLName=demo\r\nWebFolderURL=https://example.org/s\r\n" +
                                  SectionTitleLine(kAdvancedSectionTitle) + "\r\n" +
                                  SectionTitleLine(kCreationSectionTitle) + "\r\n");
    Settings().HTML_ShowAdvancedScript = 1;
    panel_->DesignOptionsHTML_Click();
    // Button 1 is Online and button 0 is Local.
    panel_->BrowserViewButton[1]->click();
    panel_->BrowserViewButton[0]->click();
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0], QUrl(QStringLiteral("https://example.org/s/demo.htm")));
    EXPECT_EQ(opened_[1], QUrl::fromLocalFile(QString::fromStdString(dir_.Path())));

    QString text = panel_->FormatStatement->toPlainText();
    text.replace(QStringLiteral("https://example.org/s"), QStringLiteral("javascript:alert(1)//"));
    // Only the box is changed and nothing is saved, so Online has to read the address from the
    // text on screen.
    panel_->FormatStatement->setPlainText(text);
    panel_->BrowserViewButton[1]->click();
    // The count stays at two: an address with another scheme ends in an error message and is not
    // passed to OpenUrl.
    EXPECT_EQ(opened_.size(), 2u);
    EXPECT_EQ(platform_.messages.Last().title, "Error");
}

TEST_F(SurveyWindows, SettingsWindowTabsListsSamplesAndPasswordPanels) {
    // The values are chosen so that several do not match what the controls offer. The checks at
    // the end show what a save makes of those the user never touched.
    SurveySettings s;
    s.HTML_RepeatHeading = -1; // a Yes stored as -1
    s.HTML_Method = "File";    // no entry: stays as it is
    s.HTML_GiveCookie = 2;
    s.HTML_G_Bgcolor = "#E8EEF4";
    s.HTML_G_Width = "80%";
    s.HTML_Heading_FontFace = "Liberation Serif";
    s.HTML_Heading_FontSize = "18";
    s.HTML_Heading_Bold = -1;
    s.HTML_Heading_Justification = "Center";
    s.HTML_Heading_Color = "#000080";
    s.HTML_Q_Bgcolor = "#DDE6F0";
    s.HTML_R_Bgcolor = "#F4F7FA";
    s.HTML_Bar_Color = "#C8D6E5";
    s.HTML_LoginBGColor = "#FFFFFF";
    s.HTML_LoginWindowColor = "#DDE6F0";
    s.HTML_LoginText = "Fish & Chips survey";
    s.HTML_PasswordText = "Password:";
    s.HTML_LoginButtonText = "Log in";
    s.HTML_WebFolderURL = "http://example.org/s/";
    s.HTML_PasswordType = 2;
    // The first line of the password file names its fields, separated by tabs. The window lists
    // them numbered from 1 as a help for filling in the field setting.
    s.HTML_PasswordFile = dir_.Write("list.txt", "ID\tPassword\tName\r\n1\tx\tAnn\r\n");
    WebDefaults dialog(nullptr, s, "host.example", dir_.Path());
    dialog.resize(900, 560);
    dialog.show();
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("cboRepeatHeading"))->currentText(),
              QStringLiteral("Yes"));
    // No entry is selected, so saving has to fall back on the stored value and not on the empty
    // box.
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("cboMethod"))->currentIndex(), -1);
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("cboCookie"))->currentText(),
              QStringLiteral("Partial"));
    EXPECT_EQ(dialog.lblURLtoOrvalis->text(), QStringLiteral("(Orvalis server: http://host.example)"));
    EXPECT_EQ(dialog.txtPasswordField->property("fieldList").toString(),
              QStringLiteral("Fields in Password File\r\n1. ID\r\n2. Password\r\n3. Name"));
    const char* shots[] = {"survey_settings_header_footer", "survey_settings_finish_popups",
                           "survey_settings_control", "survey_settings_primary"};
    // The first four tabs need only pending events handled before the picture. The last two show
    // web pages and are treated separately below, with waits for loading.
    for (int tab = 0; tab < 4; ++tab) {
        dialog.SSTab1->setCurrentIndex(tab);
        QApplication::processEvents();
        SaveScreenshot(&dialog, QString::fromLatin1(shots[tab]));
    }

    // Fonts & Colors: the global page's width without "%", then the heading.
    dialog.SSTab1->setCurrentIndex(4);
    ASSERT_TRUE(WaitFor([&] { return dialog.SampleLoaded; }, 30000));
    EXPECT_EQ(dialog.txtWidthPct->text(), QStringLiteral("80"));
    // The global page is the first object shown and has no font of its own; choosing the heading
    // swaps the cell controls for the font controls.
    EXPECT_FALSE(dialog.FontPanel->isVisible());
    dialog.cboObjectSelect_Click(kHeadingObject);
    EXPECT_TRUE(dialog.FontPanel->isVisible());
    EXPECT_FALSE(dialog.CellPanel->isVisible());
    EXPECT_EQ(dialog.cboJustification->currentText(), QStringLiteral("Left")); // "Center" is not "center"
    EXPECT_TRUE(dialog.chkStyle[0]->isChecked());
    dialog.cboFontSize->setCurrentIndex(dialog.cboFontSize->findText(QStringLiteral("24")));
    // Qt sends activated only when a user picks an entry, not when the index is set from code, so
    // the signal is emitted by hand.
    emit dialog.cboFontSize->activated(dialog.cboFontSize->currentIndex());
    ASSERT_TRUE(WaitFor([&] { return dialog.SampleLoaded; }, 30000));
    EXPECT_EQ(dialog.WorkingStyle().objects[kHeadingObject].FontSize, "24");
    // The box fell back to Left, but that is only what it displays. The working style keeps
    // "Center" until the user picks another justification.
    EXPECT_EQ(dialog.WorkingStyle().objects[kHeadingObject].Justification, "Center");
    std::string sample;
    ASSERT_TRUE(ReadWholeFile(dialog.SampleFile(), sample));
    EXPECT_NE(sample.find("font-size: 24pt"), std::string::npos);
    // A loaded page need not be painted yet, so the picture is taken after a short pause.
    QTest::qWait(300);
    SaveScreenshot(&dialog, QStringLiteral("survey_settings_fonts_colors"));
    // A cancelled colour dialog changes nothing; a chosen one is written as #RRGGBB.
    dialog.ChooseColor = [](int32_t&, int32_t) { return false; };
    dialog.FontColorButton->click();
    EXPECT_EQ(dialog.WorkingStyle().objects[kHeadingObject].Color, "#000080");
    dialog.ChooseColor = [](int32_t& colour, int32_t) {
        colour = 255;
        return true;
    };
    dialog.FontColorButton->click();
    EXPECT_EQ(dialog.WorkingStyle().objects[kHeadingObject].Color, "#FF0000");

    // Passwords: the panels follow the method and the option buttons.
    dialog.SSTab1->setCurrentIndex(5);
    ASSERT_TRUE(WaitFor([&] { return dialog.LoginSampleLoaded; }, 30000));
    EXPECT_TRUE(dialog.ColorsPanel->isVisible());
    EXPECT_FALSE(dialog.TextPanel->isVisible());
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("lblPlainLoginWarning"))->isVisible());
    std::string login;
    ASSERT_TRUE(ReadWholeFile(dialog.SampleFile(), login));
    // The login text is shown as text in the page, so its ampersand has to be escaped.
    EXPECT_NE(login.find("Fish &amp; Chips survey"), std::string::npos);
    QTest::qWait(300);
    SaveScreenshot(&dialog, QStringLiteral("survey_settings_passwords"));
    dialog.rdoPasswordPanel[1]->click();
    EXPECT_TRUE(dialog.TextPanel->isVisible());
    // Password type 2 uses a password file, so that panel shows along with the texts. Type 1 hides
    // it again, and type 0 hides the texts and the login sample too.
    EXPECT_TRUE(dialog.PasswordFilePanel->isVisible());
    dialog.cboPasswordType->setCurrentIndex(1);
    dialog.cboPasswordType_Click();
    EXPECT_FALSE(dialog.PasswordFilePanel->isVisible());
    SaveScreenshot(&dialog, QStringLiteral("survey_settings_passwords_text"));
    dialog.cboPasswordType->setCurrentIndex(0);
    dialog.cboPasswordType_Click();
    EXPECT_FALSE(dialog.TextPanel->isVisible());
    EXPECT_FALSE(dialog.LoginBrowser->isVisible());

    dialog.SaveSettings();
    const SurveySettings& out = dialog.Settings();
    // A Yes stored as -1 is saved as 1.
    EXPECT_EQ(out.HTML_RepeatHeading, 1);
    EXPECT_EQ(out.HTML_Method, "File");
    // The percent sign taken off for the edit field is put back on saving, so "80%" comes through
    // unchanged.
    EXPECT_EQ(out.HTML_G_Width, "80%");
    EXPECT_EQ(out.HTML_Heading_FontSize, "24");
    EXPECT_EQ(out.HTML_PasswordType, 0);
}

TEST_F(SurveyWindows, StyleFilesSavedAndLoadedFromTheSettingsWindow) {
    SurveySettings s;
    // A password is set so that the saved style file has something to leave out; a style is meant
    // to be passed on to other surveys.
    s.HTML_PasswordType = 1;
    s.HTML_Password = "secret";
    s.HTML_Q_FontFace = "Verdana";
    s.Heading = "Mine";
    WebDefaults dialog(nullptr, s, "", dir_.Path());
    const std::string path = dir_.File("look.style");
    dialog.ChooseStyleFile = [&](bool) { return path; };
    dialog.mnuSaveStyle_Click();
    const std::string style = ReadText(path);
    EXPECT_EQ(style.find("secret"), std::string::npos);
    EXPECT_NE(style.find("\r\nQFontFace=Verdana\r\n"), std::string::npos);

    dir_.Write("other.style", "QFontFace=Georgia\r\nHeading=Theirs\r\nPerl=/tmp/evil\r\n");
    dialog.ChooseStyleFile = [&](bool) { return dir_.File("other.style"); };
    dialog.mnuLoadStyle_Click();
    // Loading a style changes the dialog's values; SaveSettings then brings them into the settings
    // that are read below.
    dialog.SaveSettings();
    EXPECT_EQ(dialog.Settings().HTML_Q_FontFace, "Georgia");
    EXPECT_EQ(dialog.Settings().Heading, "Theirs");
    EXPECT_EQ(dialog.Settings().HTML_Perl, ""); // server keys are not taken from style files
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("txtHeading"))->text(), QStringLiteral("Theirs"));

    // The folder does not exist, so the file cannot be written and the user has to be told.
    dialog.ChooseStyleFile = [&](bool) { return dir_.File("no/such/folder/x.style"); };
    dialog.mnuSaveStyle_Click();
    EXPECT_EQ(platform_.messages.Last().title, "File Error");
}

TEST_F(SurveyWindows, PreviewListsThePagesAndClosesWhenAPageAsksTo) {
    for (const char* name : {"demo.htm", "demo_1.htm", "demo_2.htm", "demo_3.htm", "demo_popup1.htm"})
        dir_.Write(name, std::string("<html><body bgcolor='#E8EEF4'><h2>") + name +
                             "</h2><a id='done' href='close.htm'>Close</a></body></html>");
    PreviewRequest request{dir_.Path(), "demo", 1, 2, 1, 0};
    // The last window place and page are shared by all previews, so they are cleared to make this
    // one count as the first opening.
    SurveyPreview::LastPlace() = {};
    SurveyPreview* preview = ShowSurveyPreview(designWindow_.get(), request);
    // The first opening: 6660 x 5280 twips, 100 twips in from the screen's top left.
    const QRect screen = designWindow_->screen()->availableGeometry();
    // At 15 twips to the pixel, 6660 by 5280 twips are 444 by 352 pixels, and the offset of 100
    // twips, 6.67 pixels, rounds to 7.
    EXPECT_EQ(preview->size(), QSize(444, 352));
    EXPECT_EQ(preview->pos(), screen.topLeft() + QPoint(7, 7));
    // The dashes are separators between the login page, the survey pages and the popups.
    const QStringList expected = {"Login", "-", "Page 1", "Page 2", "Page 3", "-", "Popup 1"};
    EXPECT_EQ(preview->PageCaptions(), expected);
    // The first opening starts at survey page 1, although the login page stands above it in the
    // list.
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview: demo_1.htm"));
    ASSERT_TRUE(WaitFor([preview] { return preview->Loaded; }, 30000));
    preview->ShowPage("Page 2");
    EXPECT_EQ(preview->CurrentUrl(), QUrl::fromLocalFile(QString::fromStdString(dir_.File("demo_2.htm"))));
    ASSERT_TRUE(WaitFor([preview] { return preview->Loaded; }, 30000));
    QTest::qWait(200);
    SaveScreenshot(preview, QStringLiteral("survey_preview"));

    // A new run opens at the page shown before.
    preview = ShowSurveyPreview(designWindow_.get(), request);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview: demo_2.htm"));
    preview->ShowPage("Login");
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview: demo.htm"));

    // Closing may delete the window, and a plain pointer would then dangle. The guarded pointer
    // turns null, so the wait below accepts either a deleted or a hidden window.
    QPointer<SurveyPreview> watched = preview;
    ASSERT_TRUE(WaitFor([preview] { return preview->Loaded; }, 30000));
    // The link leads to close.htm, which was not written to the folder: going to that address is
    // the page's request to close the preview.
    preview->Browser->page()->runJavaScript(QStringLiteral("document.getElementById('done').click();"));
    EXPECT_TRUE(WaitFor([&] { return watched.isNull() || !watched->isVisible(); }, 30000));
}

} // namespace
