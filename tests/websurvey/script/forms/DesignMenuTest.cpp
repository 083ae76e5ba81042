// Design > Internet Survey in the real design window, through the program's
// doors: the demo study's script opens in the panel, and adding the web
// survey variables on Close saves the codebook with them.
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

#include "WindowTest.h"
#include <QTest>
#include <optional>

#include "base/SafeFile.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignForm.h"
#include "forms/WindowDoors.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "websurvey/script/forms/SurveyScriptPanel.h"

namespace {

// An unreadable file yields a visible text in place of an empty one, so a failed comparison tells
// "could not be read" apart from "is empty".
std::string FileContents(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return "(missing)";
    return text;
}

// A design window over the settings template, in a home and project folder
// of its own.
class InternetSurveyCommand : public ::testing::Test {
protected:
    // The order of these members matters. The home folder must exist before homeEnv takes its
    // path, and since members are destroyed in reverse, the environment is put back before the
    // folders go.
    TempDir home;
    TempDir project;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedPlatform platform;
    DesignForm* window = nullptr;

    // The shared state is reset before the settings are read, because the settings, codebook and
    // design window data are global and would carry over from an earlier test. The window is
    // created last, so that it starts with the project folder and options set here.
    void SetUp() override {
        ResetSettings();
        ResetCodebook();
        ResetCodebookIo();
        ResetDesignWindow();
        ASSERT_TRUE(ReadSettings());
        Settings().ProjectPath = project.Path();
        // The codebook code keeps a project path of its own, so both have to point to the
        // temporary folder.
        CodebookIo().ProjectPath = project.Path();
        Settings().DataQuery = 0; // no question about restructuring data files
        window = new DesignForm;
        window->resize(1100, 720);
        window->show();
    }
    void TearDown() override {
        // Both change marks are cleared before closing, so that the window does not find unsaved
        // changes from the test. It is deleted before the global state it works on is reset.
        Codebook().CodebookChanged = 0;
        DesignWindow().FormDocumentChanged = 0;
        window->close();
        delete window;
        ResetCodebook();
        ResetDesignWindow();
        ResetSettings();
    }
    // Finds a menu action by its object name, so a test starts the command by the same action as
    // the menu does. The result is null if no action has that name.
    QAction* Action(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
};

TEST_F(InternetSurveyCommand, OpensTheDemoScriptAndAddsTheWebVariablesOnClose) {
    const std::string examples = std::string(ORVALIS_FIXTURES) + "/../../examples/";
    // The study is copied first because the save rewrites the codebook, and the example files have
    // to stay as they are.
    for (const char* name : {"Satisfaction.cod", "Satisfaction.script"})
        std::filesystem::copy_file(examples + name, project.File(name));
    Codebook().CodebookPath = project.File("Satisfaction.cod");
    ASSERT_TRUE(window->LoadCodebook());
    DesignWindow().StudyName = "Satisfaction";
    const int before = Codebook().VarCount;

    Action("DesignInternetSurvey")->trigger();
    auto* panel = window->findChild<SurveyScriptPanel*>(QStringLiteral("ScriptPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->ScriptPath(), project.File("Satisfaction.script"));
    EXPECT_NE(panel->FormatStatement->toPlainText().indexOf(QStringLiteral("Radio OVERALL - VALUE")), -1);
    SaveScreenshot(panel, QStringLiteral("survey_script_panel_demo"));

    // The answer has to be queued before the click, since the question comes up while the click is
    // still being handled.
    platform.messages.QueueAnswer(kAnswerYes); // add the web survey variables
    panel->CancelButton->click();
    EXPECT_FALSE(panel->isVisible());
    // The click only starts the save. The codebook file may be compared once Saving() is false,
    // not before.
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }));
    EXPECT_EQ(Codebook().VarCount, before + 3);
    const std::string saved = FileContents(project.File("Satisfaction.cod"));
    EXPECT_NE(saved.find("Name = RespondentID\r\n"), std::string::npos);
    // Nothing was edited in the panel, so closing it must leave the script byte for byte as it
    // was, even though the codebook gained three variables.
    EXPECT_EQ(FileContents(project.File("Satisfaction.script")),
              FileContents(examples + "Satisfaction.script"));
}

// The three variables widen the records: Cancel in the data-file adjustment
// dialog that the save then shows leaves the codebook, its list and its files
// as they were.
TEST_F(InternetSurveyCommand, CancellingTheDataFileAdjustmentLeavesTheCodebookWithoutTheWebVariables) {
    const std::string examples = std::string(ORVALIS_FIXTURES) + "/../../examples/";
    for (const char* name : {"Satisfaction.cod", "Satisfaction.dat", "Satisfaction.script"})
        std::filesystem::copy_file(examples + name, project.File(name));
    // Overrides the 0 from SetUp, which suppresses the dialog this test is about. The data file is
    // copied as well, so that there is something to adjust.
    Settings().DataQuery = 1; // ask which data files to adjust
    Codebook().CodebookPath = project.File("Satisfaction.cod");
    ASSERT_TRUE(window->LoadCodebook());
    DesignWindow().StudyName = "Satisfaction";
    const int before = Codebook().VarCount;
    // The list is counted apart from the codebook, because cancelling has to undo the new
    // variables in both places.
    const int listed = window->VariableNames->count();
    const std::string codebookFile = FileContents(project.File("Satisfaction.cod"));
    const std::string dataFile = FileContents(project.File("Satisfaction.dat"));

    Action("DesignInternetSurvey")->trigger();
    auto* panel = window->findChild<SurveyScriptPanel*>(QStringLiteral("ScriptPanel"));
    ASSERT_NE(panel, nullptr);
    platform.messages.QueueAnswer(kAnswerYes); // add the web survey variables
    bool adjustmentShown = false;
    // Registered before the click, because the dialog is modal and the code after the click would
    // come too late to operate it. The flag records that the expected dialog was shown, which the
    // unchanged files alone would not prove.
    WhenModalShows([&adjustmentShown](QWidget* modal) {
        adjustmentShown = modal->objectName() == QStringLiteral("ChangeFormat");
        SaveScreenshot(modal, QStringLiteral("data-files-to-adjust"));
        auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("CancelButton"));
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    panel->CancelButton->click();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }));
    EXPECT_TRUE(adjustmentShown);
    // The user is told that the save was cancelled, and this must be the last message, not
    // followed by one of success.
    EXPECT_EQ(platform.messages.Last().title, "Cancelled");
    EXPECT_EQ(Codebook().VarCount, before);
    EXPECT_EQ(window->VariableNames->count(), listed);
    // Variables are numbered from 1, so the loop runs up to and including VarCount. IPAddress, one
    // of the three added names, stands for them here.
    for (int i = 1; i <= Codebook().VarCount; ++i)
        EXPECT_NE(Codebook().VarNames[i], "IPAddress");
    bool countShown = false;
    // The label is found by its ending, ": N variables" with the old count, since the text in
    // front of it does not matter here.
    for (QLabel* label : window->statusBar()->findChildren<QLabel*>())
        countShown |= label->text().endsWith(QStringLiteral(": %1 variables").arg(before));
    EXPECT_TRUE(countShown) << "the status bar counts the variables of the codebook as it was";
    EXPECT_EQ(FileContents(project.File("Satisfaction.cod")), codebookFile);
    EXPECT_EQ(FileContents(project.File("Satisfaction.dat")), dataFile);
    SaveScreenshot(window, QStringLiteral("design-window-web-variables-cancelled"));
}

// The save after the web variables were added runs on the design window's
// worker: the window goes on handling events, Stop leaves the codebook as it
// was (without the three variables) and its files untouched, and a save that
// goes through is read back with them.
TEST_F(InternetSurveyCommand, TheWebVariablesAreSavedOnTheWorkerAndAStoppedSaveLosesNothing) {
    const std::string examples = std::string(ORVALIS_FIXTURES) + "/../../examples/";
    for (const char* name : {"Satisfaction.cod", "Satisfaction.script"})
        std::filesystem::copy_file(examples + name, project.File(name));
    std::string records = FileContents(examples + "Satisfaction.dat");
    // The example data ends with the byte 0x1A. It is removed before the records are repeated, or
    // the mark would stand after every copy in the middle of the big file.
    ASSERT_EQ(records.back(), '\x1a');
    records.pop_back();
    std::string big;
    // Two thousand copies make the save long enough for the progress window to appear and for Stop
    // to be clicked while the work is still going on.
    for (int i = 0; i < 2000; ++i)
        big += records;
    project.Write("Satisfaction.dat", big);
    Settings().CodebookSafety = 2; // the study's data file follows the codebook
    Codebook().CodebookPath = project.File("Satisfaction.cod");
    ASSERT_TRUE(window->LoadCodebook());
    DesignWindow().StudyName = "Satisfaction";
    const int before = Codebook().VarCount;
    const int listed = window->VariableNames->count();
    const std::string codebookFile = FileContents(project.File("Satisfaction.cod"));
    int ticksWhileSaving = 0;
    QTimer timer;
    // An interval of 0 fires whenever the event loop has nothing else to do. The counter rises
    // only if the window's thread handles events during the save; a save that blocked that thread
    // would leave it at 0.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (window->Saving()) ++ticksWhileSaving;
    });
    timer.start();
    // Used for both rounds, the stopped save and the completed one. It does not wait for the save,
    // so each caller decides what to do while it runs.
    const auto closePanelAddingTheVariables = [&] {
        Action("DesignInternetSurvey")->trigger();
        auto* panel = window->findChild<SurveyScriptPanel*>(QStringLiteral("ScriptPanel"));
        ASSERT_NE(panel, nullptr);
        platform.messages.QueueAnswer(kAnswerYes); // add the web survey variables
        panel->CancelButton->click();
        EXPECT_FALSE(panel->isVisible());
    };

    closePanelAddingTheVariables();
    // Checked directly after the close, before any events are handled, so a save that ran inside
    // the click would already be over and fail here.
    ASSERT_TRUE(window->Saving()) << "the panel's close returned only after the save";
    QProgressDialog* progress = nullptr;
    // The progress window need not exist when the save starts, so it is looked up again on each
    // pass until it is visible.
    ASSERT_TRUE(WaitFor([&] {
        progress = window->findChild<QProgressDialog*>(QStringLiteral("TaskProgress"));
        return progress != nullptr && progress->isVisible();
    }));
    auto* stop = progress->findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    QTest::mouseClick(stop, Qt::LeftButton);
    // Stop is a request, so the test waits until the worker has ended before it looks at the
    // codebook and the files.
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }));
    EXPECT_GT(ticksWhileSaving, 0);
    EXPECT_EQ(Codebook().VarCount, before);
    for (int i = 1; i <= Codebook().VarCount; ++i)
        EXPECT_NE(Codebook().VarNames[i], "IPAddress");
    EXPECT_EQ(window->VariableNames->count(), listed);
    EXPECT_EQ(FileContents(project.File("Satisfaction.cod")), codebookFile);
    // Compared with the enlarged text as written: no record may have been widened or lost when the
    // save was stopped.
    EXPECT_EQ(FileContents(project.File("Satisfaction.dat")), big);

    // The same steps again without Stop. This also shows that the stopped save left the window
    // able to add the variables and save once more.
    closePanelAddingTheVariables();
    // Given a longer limit, because this time the whole enlarged data file is processed.
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    EXPECT_EQ(Codebook().VarCount, before + 3);
    EXPECT_EQ(window->VariableNames->count(), listed + 3);
    EXPECT_NE(FileContents(project.File("Satisfaction.cod")).find("Name = RespondentID\r\n"),
              std::string::npos);
    // The new variables widen each record, so the data file must have grown along with the
    // codebook.
    EXPECT_GT(FileContents(project.File("Satisfaction.dat")).size(), big.size());
}

// With AutoCopy at 1, selecting text in the question box and then clicking in the script is
// enough: the click inserts the selection at that place and collapses it in the source, without a
// copy or paste command.
TEST_F(InternetSurveyCommand, SemiAutomaticCopyTakesTheQuestionBoxSelectionIntoTheScript) {
    const std::string examples = std::string(ORVALIS_FIXTURES) + "/../../examples/";
    for (const char* name : {"Satisfaction.cod", "Satisfaction.script"})
        std::filesystem::copy_file(examples + name, project.File(name));
    Codebook().CodebookPath = project.File("Satisfaction.cod");
    ASSERT_TRUE(window->LoadCodebook());
    DesignWindow().StudyName = "Satisfaction";
    Settings().AutoCopy = 1;
    Action("DesignInternetSurvey")->trigger();
    auto* panel = window->findChild<SurveyScriptPanel*>(QStringLiteral("ScriptPanel"));
    ASSERT_NE(panel, nullptr);

    // textCursor() returns a copy. Moving to 0 and then to 5 with the anchor kept selects the
    // first five characters, but the box shows the selection only after setTextCursor.
    QTextCursor question = window->DetailQuestion->textCursor();
    question.setPosition(0);
    question.setPosition(5, QTextCursor::KeepAnchor);
    window->DetailQuestion->setTextCursor(question);
    const QString selected = question.selectedText();
    ASSERT_EQ(selected.size(), 5) << window->DetailQuestion->toPlainText().toStdString();

    QPlainTextEdit* box = panel->FormatStatement;
    QTextCursor start = box->textCursor();
    start.setPosition(0);
    // The cursor rectangle is given in viewport coordinates, so the click goes to the viewport and
    // not to the box itself. It lands at position 0, which is why the text must then start with
    // the selected characters.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, box->cursorRect(start).center());
    EXPECT_TRUE(box->toPlainText().startsWith(selected)) << box->toPlainText().left(40).toStdString();
    EXPECT_FALSE(window->DetailQuestion->textCursor().hasSelection())
        << "the source's selection is collapsed";

    Codebook().CodebookChanged = 0;
    panel->close();
}

// Server > Auto Transfer in the design window hands the saved script's survey
// to the own-server window its domain names, without starting an upload.
TEST_F(InternetSurveyCommand, AutoTransferOpensTheWindowOfTheScriptsDomain) {
    const std::string examples = std::string(ORVALIS_FIXTURES) + "/../../examples/";
    std::filesystem::copy_file(examples + "Satisfaction.cod", project.File("Satisfaction.cod"));
    std::string script = FileContents(examples + "Satisfaction.script");
    const size_t at = script.find("WebFolderURL=");
    ASSERT_NE(at, std::string::npos);
    // Replaces the line from the key up to its CRLF and leaves the line end in place, so the
    // following settings keep their own lines.
    script.replace(at, script.find("\r\n", at) - at, "WebFolderURL=http://beta.net/satisfaction/");
    ASSERT_TRUE(ReplaceFile(project.File("Satisfaction.script"), script));
    Codebook().CodebookPath = project.File("Satisfaction.cod");
    ASSERT_TRUE(window->LoadCodebook());
    DesignWindow().StudyName = "Satisfaction";
    // The first field of this profile is the domain in the script's address, which is how the
    // command finds the server to open.
    Settings().FTPList[1] =
        "beta.net|ftp.beta.net|bob|x|-|-|0|htdocs|htdocs/cgi-bin/|data|/usr/bin/perl|0|x|25";

    // A copy of the door table, put back after the two triggers. The replacements refer to local
    // variables of this test and must not stay in the global table once it ends.
    const WindowDoorTable doors = Doors();
    int ownServer = 0, hosting = 0;
    // Starts as true, so the false expected below can only have come from the call.
    bool autoUpload = true;
    Doors().OwnServerTransfer = [&](QWidget*, bool upload) {
        ++ownServer;
        autoUpload = upload;
    };
    Doors().HostingTransfer = [&](QWidget*, const std::string&, bool) { ++hosting; };
    Action("AutoTransfer")->trigger();
    // A domain that no profile serves is refused with the reason.
    Settings().FTPList[1].clear();
    // The second trigger must open no window, which is why the count of own-server calls is still
    // 1 at the end although the action ran twice.
    Action("AutoTransfer")->trigger();
    Doors() = doors;
    EXPECT_EQ(ownServer, 1);
    EXPECT_FALSE(autoUpload);
    EXPECT_EQ(hosting, 0);
    EXPECT_NE(platform.messages.Last().text.find("\"beta.net\" is not one of your server settings"),
              std::string::npos)
        << platform.messages.Last().text;
}

} // namespace
