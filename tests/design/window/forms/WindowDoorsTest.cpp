// The design window's doors to the analysis window, the results window (through
// a run) and the data manager, driven as a user drives them.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <filesystem>

#include "DesignWindowFixture.h"
#include "WindowTest.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/window/forms/AnalysisForm.h"
#include "analysis/window/forms/RunDialog.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "datamanager/forms/DBMForm.h"
#include "design/codebook/CodebookObserver.h"
#include "design/codebook/StructureEdits.h"
#include "design/codebook/forms/DesignCopyVar.h"
#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignForm.h"
#include "document/QtText.h"
#include "forms/QtPlatform.h"
#include "results/forms/ResultsForm.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/FormFile.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string Examples() {
    return (fs::path(ORVALIS_FIXTURES).parent_path().parent_path() / "examples").string();
}

std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// A design window on the settings template with the demo study in its
// project folder. `Platform` is the doubles (messages recorded and answered)
// or the Qt services (for runs, whose worker thread needs them).
template <class Platform> class DoorsFixture : public DesignWindowFixture<Platform> {
protected:
    using DesignWindowFixture<Platform>::window;
    using DesignWindowFixture<Platform>::project;

    void SetUp() override {
        this->PrepareState();
        if (this->HasFatalFailure()) return;
        ResetProcedureState();
        ResetDataPass();
        ResetSelectedProcedures();
        ResetSecretStore();
        AnalysisWindowGeometry() = AnalysisWindowPlace{};
        SettingsFile().LoginName = "analyst";
        ASSERT_TRUE(ReadSettings());
        Settings().ProjectPath = project.Path();
        Settings().DataQuery = 0;
        Settings().AnalysisModal = 0;
        CodebookIo().ProjectPath = project.Path();
        for (const char* name : {"Satisfaction.cod", "Satisfaction.dat", "Satisfaction.pro"})
            fs::copy_file(fs::path(Examples()) / name, fs::path(project.Path()) / name);
        this->OpenWindow(1000, 680);
    }
    void TearDown() override {
        if (window) delete window->AnalysisWindow();
        this->CloseWindow();
    }

    void OpenCodebook(const std::string& path) {
        Codebook().CodebookPath = path;
        ASSERT_TRUE(window->LoadCodebook());
    }
    // The design window is the active window again (as after the user
    // clicked it) and has handled its activation.
    void ReturnToDesignWindow() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QApplication::processEvents();
    }
};

using WindowDoors = DoorsFixture<ScopedPlatform>;
using WindowDoorsRun = DoorsFixture<QtPlatform>;

} // namespace

// The Analysis button saves a changed codebook, hands it over and opens the
// analysis window on the study's procedure file; coming back reloads the
// design window's own codebook whatever the analysis window read meanwhile.
TEST_F(WindowDoors, TheAnalysisButtonOpensTheStudysProcedureFileAndGivesTheCodebookBack) {
    const std::string codebook = project.File("Satisfaction.cod");
    OpenCodebook(codebook);
    const int variables = Codebook().VarCount;
    ASSERT_GT(variables, 5);
    // An edit not saved yet: the button saves it before anything else.
    window->ShowVariableDetail(1);
    window->DetailQuestion->setPlainText(QStringLiteral("Respondent number (edited)"));
    window->DetailQuestion_LostFocus();
    ASSERT_NE(Codebook().CodebookChanged, 0);

    // The size the analysis window had when it last lost the focus (twips).
    AnalysisWindowGeometry() = AnalysisWindowPlace{7500, 9000, 0};

    QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return window->AnalysisWindow() != nullptr; }));
    auto* analysis = dynamic_cast<AnalysisForm*>(window->AnalysisWindow());
    ASSERT_NE(analysis, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(analysis));
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_EQ(analysis->size(), QSize(600, 500).boundedTo(screen.size()));
    EXPECT_NEAR(analysis->geometry().center().x(), screen.center().x(), 4) << "centred on the screen";
    EXPECT_FALSE(analysis->isModal());
    EXPECT_NE(FileContents(codebook).find("Respondent number (edited)"), std::string::npos);
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    EXPECT_EQ(DesignWindow().ReloadCodebookOnActivate, -1);
    EXPECT_EQ(DesignWindow().SavedCodebookPath, codebook);
    EXPECT_EQ(DesignWindow().SavedStudyName, "Satisfaction");

    EXPECT_EQ(analysis->windowTitle(), QStringLiteral("Analysis File: SATISFACTION"));
    EXPECT_EQ(analysis->ProcedureFilePath(), project.File("Satisfaction.pro"));
    EXPECT_EQ(analysis->EditorText(), WithoutCarriageReturns(FileContents(project.File("Satisfaction.pro"))));
    EXPECT_EQ(analysis->AnalysisText->textCursor().position(), 0);
    EXPECT_FALSE(analysis->ProcedureFileChanged());
    EXPECT_EQ(Settings().ProjectPath, project.Path());
    EXPECT_EQ(analysis->CurrentStudy->text(), QStringLiteral("SATISFACTION"));
    EXPECT_EQ(analysis->VariableNames->count(), variables);
    SaveScreenshot(analysis, QStringLiteral("doors-analysis-window-from-design"));
    {
        // Both windows as they lie on the screen.
        QPixmap both = window->grab();
        QPainter painter(&both);
        painter.drawPixmap(analysis->geometry().topLeft() - window->geometry().topLeft(), analysis->grab());
        painter.end();
        QLabel shot;
        shot.setPixmap(both);
        shot.resize(both.size());
        SaveScreenshot(&shot, QStringLiteral("doors-design-and-analysis-windows"));
    }

    // A second press only brings the open window forward: a pending file
    // stays pending and the text stays.
    analysis->SetEditorText("STUDY Satisfaction\nLIST ID\n..\n");
    DesignWindow().PendingProcedureFile = project.Write("Other.pro", "LIST X\r\n");
    ReturnToDesignWindow();
    QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
    EXPECT_EQ(window->AnalysisWindow(), analysis);
    ASSERT_TRUE(QTest::qWaitForWindowActive(analysis));
    EXPECT_EQ(analysis->EditorText(), "STUDY Satisfaction\nLIST ID\n..\n");
    EXPECT_EQ(DesignWindow().PendingProcedureFile, project.File("Other.pro"));
    DesignWindow().PendingProcedureFile.clear();

    // The analysis window reads another study into the shared tables; back
    // in the design window its own codebook is read again.
    project.Write("Other.cod", FileContents(ORVALIS_FIXTURES "/studies/Sample.cod"));
    analysis->SetEditorText("STUDY Other\nLIST ID\n..\n");
    analysis->AnalysisText_PosChange(true);
    ASSERT_EQ(Codebook().VarNames[2], "CITY");
    ReturnToDesignWindow();
    EXPECT_EQ(Codebook().CodebookPath, codebook);
    EXPECT_EQ(Codebook().VarCount, variables);
    EXPECT_EQ(Codebook().VarQuestions[1], "Respondent number (edited)");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvalis     Codebook: SATISFACTION"));
    EXPECT_EQ(window->VariableNames->item(1)->text(),
              FromCp1252(VariableEntryText(2, Codebook().VarNames[2])));
    EXPECT_EQ(DesignWindow().ReloadCodebookOnActivate, 0);
}

// Which procedure file the door opens: the pending one first, else the one
// beside the codebook, else a new text naming the study; nothing at all
// without either.
TEST_F(WindowDoors, TheAnalysisWindowGetsThePendingFileOrTheCodebooksOrANewText) {
    const std::string folder = project.Path() + "/Poll study";
    ASSERT_TRUE(MakeDirectories(folder));
    fs::copy_file(project.File("Satisfaction.cod"), folder + "/Poll.cod");
    const std::string pending = project.Write("Pending.pro", "STUDY Satisfaction\r\nLIST ID\r\n..\r\n");
    struct Case {
        const char* name;
        std::string codebook; // empty: no codebook open
        std::string pending;
        std::string caption;
        std::string text;
        std::string path;
        bool caretAtEnd;
    };
    const std::vector<Case> cases = {
        {"no .pro beside the codebook", folder + "/Poll.cod", "", "Analysis File: POLL", "Study Poll\n",
         folder + "/Poll.pro", true},
        {"the pending file wins", folder + "/Poll.cod", pending, "Analysis File: PENDING",
         "STUDY Satisfaction\nLIST ID\n..\n", pending, false},
        {"no codebook, nothing pending", "", "", "Analysis", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.codebook.empty()) {
            window->DesignFileNew();
            ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
        } else {
            OpenCodebook(c.codebook);
        }
        DesignWindow().PendingProcedureFile = c.pending;
        QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
        auto* analysis = dynamic_cast<AnalysisForm*>(window->AnalysisWindow());
        ASSERT_NE(analysis, nullptr);
        EXPECT_TRUE(analysis->isVisible());
        EXPECT_EQ(analysis->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(analysis->EditorText(), c.text);
        EXPECT_EQ(analysis->ProcedureFilePath(), c.path);
        EXPECT_FALSE(analysis->ProcedureFileChanged());
        EXPECT_TRUE(DesignWindow().PendingProcedureFile.empty());
        const int caret = analysis->AnalysisText->textCursor().position();
        EXPECT_EQ(caret, c.caretAtEnd ? analysis->AnalysisText->document()->characterCount() - 1 : 0);
        if (!c.path.empty()) {
            EXPECT_EQ(Settings().ProjectPath, ParentFolder(c.path));
        }
        if (c.caretAtEnd) {
            // The new text names the study, whose variables are listed; Save
            // writes the new file beside the codebook.
            EXPECT_EQ(analysis->CurrentStudy->text(), QStringLiteral("POLL"));
            EXPECT_GT(analysis->VariableNames->count(), 5);
            analysis->SaveButton_Click();
            EXPECT_EQ(WithoutCarriageReturns(FileContents(c.path)), "Study Poll\n");
        }
        ASSERT_TRUE(analysis->close());
        ReturnToDesignWindow();
    }
    // Back from the window opened without a codebook, the design window has none.
    EXPECT_TRUE(Codebook().CodebookPath.empty());
    EXPECT_EQ(Codebook().VarCount, 0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvalis"));
}

// With AnalysisModal the window covers the design window and the button
// returns only when it closes.
TEST_F(WindowDoors, AModalAnalysisWindowTakesTheDesignWindowsPlace) {
    Settings().AnalysisModal = -1;
    OpenCodebook(project.File("Satisfaction.cod"));
    window->showNormal();
    window->setGeometry(60, 50, 1000, 700);
    QApplication::processEvents();
    QRect seen;
    bool modal = false;
    WhenModalShows([&](QWidget* shown) {
        auto* analysis = dynamic_cast<AnalysisForm*>(shown);
        ASSERT_NE(analysis, nullptr);
        seen = analysis->geometry();
        modal = analysis->isModal();
        analysis->close();
    });
    QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
    // Returned: the window was shown and closed in the meantime.
    EXPECT_TRUE(modal);
    EXPECT_EQ(seen, window->geometry());
    ASSERT_NE(window->AnalysisWindow(), nullptr);
    EXPECT_FALSE(window->AnalysisWindow()->isVisible());
}

// A run started in the analysis window opened from the design window shows
// its results in the results window.
TEST_F(WindowDoorsRun, ARunFromTheAnalysisWindowReachesTheResultsWindow) {
    OpenCodebook(project.File("Satisfaction.cod"));
    QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
    auto* analysis = dynamic_cast<AnalysisForm*>(window->AnalysisWindow());
    ASSERT_NE(analysis, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(analysis));

    QString caption;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* results = dynamic_cast<ResultsForm*>(widget);
            // Shown once its document has been read on its worker.
            if (results == nullptr || !results->isVisible() || results->FileJobRunning()) continue;
            watch.stop();
            caption = results->windowTitle();
            SaveScreenshot(results, QStringLiteral("doors-results-window-from-run"));
            results->QuitButton_Click();
            return;
        }
    });
    watch.start();
    WhenModalShows([](QWidget* modal) {
        auto* dialog = dynamic_cast<RunDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->ProceduresButton[0]->click();
        dialog->ModeButton[static_cast<int>(RunMode::Interactive)]->click();
        dialog->OKButton->click();
    });
    QTest::mouseClick(analysis->RunButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !analysis->Running() && !caption.isEmpty(); }, 120000));
    EXPECT_EQ(caption, QStringLiteral("Results File: ANALYST"));
    EXPECT_EQ(analysis->LastReport().End, RunEnd::Stopped);
    EXPECT_NE(FileContents(project.File("analyst.rtf")).find("Respondents who left a comment"),
              std::string::npos);
}

// A codebook handed over by a second start while a run is on waits for the
// end of the run; then the design window opens it.
TEST_F(WindowDoorsRun, ACodebookHandedOverDuringARunOpensWhenTheRunIsOver) {
    OpenCodebook(project.File("Satisfaction.cod"));
    const std::string other = project.Write("Other.cod", FileContents(project.File("Satisfaction.cod")));
    QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
    auto* analysis = dynamic_cast<AnalysisForm*>(window->AnalysisWindow());
    ASSERT_NE(analysis, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(analysis));
    analysis->SetEditorText("STUDY Satisfaction\nLIST ID\n..\n");
    std::string pathDuringRun;
    analysis->ResultsViewer = [&](const ShownResults&) {
        // The run waits here while this thread takes the handed file.
        window->HandedFile(PathToQt(other));
        pathDuringRun = Codebook().CodebookPath;
        return true;
    };
    WhenModalShows([](QWidget* modal) {
        auto* dialog = dynamic_cast<RunDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->ProceduresButton[0]->click();
        dialog->ModeButton[static_cast<int>(RunMode::Interactive)]->click();
        dialog->OKButton->click();
    });
    QTest::mouseClick(analysis->RunButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !pathDuringRun.empty() && !analysis->Running(); }, 120000));
    EXPECT_EQ(analysis->LastReport().End, RunEnd::Completed);
    EXPECT_NE(pathDuringRun, other);
    EXPECT_EQ(Codebook().CodebookPath, other);
    EXPECT_EQ(window->StudyName(), "Other");
}

// Run Data Manager opens the data manager on the study's data file and
// form (written by the design window), where a record is keyed.
// A changed codebook is saved on the window's worker before the analysis
// window gets it: the window goes on handling events meanwhile, Stop hands
// nothing over and leaves the study's files and the edit as they were, and
// the analysis window opens once the save has gone through.
TEST_F(WindowDoors, TheHandOverSavesOnTheWorkerAndAStoppedSaveHandsNothingOver) {
    std::string records = FileContents(project.File("Satisfaction.dat"));
    ASSERT_EQ(records.back(), '\x1a');
    records.pop_back();
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += records;
    project.Write("Satisfaction.dat", big);
    Settings().CodebookSafety = 2; // the study's data file follows the codebook
    OpenCodebook(project.File("Satisfaction.cod"));
    ASSERT_EQ(Codebook().VarFormats[1], "N4");
    Codebook().VarFormats[1] = "N5";
    RecalculateStartColumns();
    Codebook().CodebookChanged = -1;
    window->ShowVariableDetail(1); // the detail panel shows the new format
    const std::string codebookBefore = FileContents(project.File("Satisfaction.cod"));
    int ticksWhileSaving = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (window->Saving()) ++ticksWhileSaving;
    });
    timer.start();

    QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
    ASSERT_TRUE(window->Saving()) << "the click returned only after the save";
    EXPECT_EQ(window->AnalysisWindow(), nullptr);
    QProgressDialog* progress = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        progress = window->findChild<QProgressDialog*>(QStringLiteral("TaskProgress"));
        return progress != nullptr && progress->isVisible();
    }));
    SaveScreenshot(window, QStringLiteral("doors-hand-over-saving"));
    auto* stop = progress->findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }));
    EXPECT_GT(ticksWhileSaving, 0);
    EXPECT_EQ(window->AnalysisWindow(), nullptr) << "a stopped save hands nothing over";
    EXPECT_EQ(platform.messages.Last().text, "Codebook not saved!\r\n\r\nStopped.");
    EXPECT_EQ(FileContents(project.File("Satisfaction.dat")), big);
    EXPECT_EQ(FileContents(project.File("Satisfaction.cod")), codebookBefore);
    EXPECT_EQ(DesignWindow().ReloadCodebookOnActivate, 0);
    EXPECT_NE(Codebook().CodebookChanged, 0);
    EXPECT_EQ(Codebook().VarFormats[1], "N5") << "the edit is kept";

    QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return window->AnalysisWindow() != nullptr; }, 60000));
    EXPECT_EQ(DesignWindow().ReloadCodebookOnActivate, -1);
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    EXPECT_NE(FileContents(project.File("Satisfaction.cod")).find("Format = N5"), std::string::npos);
    const std::string data = FileContents(project.File("Satisfaction.dat"));
    EXPECT_EQ(data.substr(0, 7), "    131") << "the ID now five wide";
}

// Opening a data file that has a codebook but no form: Yes makes the form
// from every variable, saves it (on the window's worker) and then opens the
// data manager on the file.
TEST_F(WindowDoors, ADataFileWithoutAFormGetsOneAndOpensInTheDataManager) {
    Settings().CodebookSafety = 1; // the data file is left alone
    Settings().CompileInDesign = 0;
    Settings().ForceCompile = 0;
    project.Write("Survey.cod", FileContents(ORVALIS_FIXTURES "/studies/Sample.cod"));
    const std::string data = project.Write("Survey.dat", "");
    std::string opened;
    WhenModalShows([&](QWidget* modal) {
        auto* dm = qobject_cast<DBMForm*>(modal);
        ASSERT_NE(dm, nullptr);
        opened = dm->Session.DataFilePath;
        dm->close();
    });
    platform.messages.QueueAnswer(kAnswerYes);
    window->OpenDataFile(data);
    EXPECT_EQ(platform.messages.Last().title, "Data Manager Form Required");
    ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }, 60000)) << "the data manager did not open";
    EXPECT_EQ(opened, data);
    EXPECT_EQ(ReadFormFile(project.File("Survey.frm")).Status, FormReadStatus::Ok);
}

TEST_F(WindowDoors, RunDataManagerKeysARecordOnTheStudysForm) {
    Settings().CompileInDesign = 0;
    Settings().ForceCompile = 0;
    const std::string codebook =
        project.Write("Survey.cod", FileContents(ORVALIS_FIXTURES "/studies/Sample.cod"));
    OpenCodebook(codebook);
    WhenModalShows([](QWidget* modal) {
        auto* dialog = qobject_cast<DesignCopyVar*>(modal);
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->CopyAll, Qt::LeftButton);
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    Action("DesignOptionsCopyVar")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->CopyingToForm(); }));
    window->SaveButton->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    ASSERT_EQ(ReadFormFile(project.File("Survey.frm")).Status, FormReadStatus::Ok);
    ASSERT_FALSE(PathExists(project.File("Survey.frc")));

    std::string caption;
    std::string opened;
    WhenModalShows([&](QWidget* modal) {
        auto* dm = qobject_cast<DBMForm*>(modal);
        ASSERT_NE(dm, nullptr);
        caption = dm->windowTitle().toStdString();
        opened = dm->Session.DataFilePath;
        ASSERT_TRUE(dm->InputControl->isVisible());
        auto type = [dm](const QString& text, Qt::Key key) {
            QTest::keyClicks(dm->InputControl, text);
            if (key != Qt::Key_unknown) QTest::keyClick(dm->InputControl, key);
            for (int k = 0; k < 3; ++k)
                QApplication::processEvents();
        };
        type("12", Qt::Key_Return);   // ID (N4)
        type("oslo", Qt::Key_Return); // CITY (A12, capitals only)
        type("2", Qt::Key_unknown);   // SEX (N1) advances by itself
        SaveScreenshot(dm, QStringLiteral("doors-data-manager-from-design"));
        type("9.9", Qt::Key_unknown); // INCOME (N3.1)
        dm->close();                  // stores the record
    });
    Action("DesignDataRunDM")->trigger();
    EXPECT_EQ(caption, "Data File:  SURVEY");
    EXPECT_EQ(opened, project.File("Survey.dat"));
    // Once the data manager has closed, no data file is named.
    EXPECT_TRUE(Codebook().DataFilePath.empty());
    EXPECT_TRUE(DesignWindow().DataFileName.empty());
    // Back in the design window: its codebook again.
    ReturnToDesignWindow();
    EXPECT_EQ(Codebook().CodebookPath, codebook);
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Orvalis     Workspace: SURVEY.frm     Codebook: SURVEY"));
    // The record holds each keyed value in its variable's columns.
    const CodebookTables& cb = Codebook();
    std::string expected(20, ' ');
    const std::pair<int, std::string> values[] = {{1, "  12"}, {2, "OSLO        "}, {3, "2"}, {4, "9.9"}};
    for (const auto& [n, text] : values)
        expected.replace(static_cast<size_t>(cb.VarStartColumns[n] - 1), text.size(), text);
    EXPECT_EQ(FileContents(project.File("Survey.dat")).substr(0, 22), expected + "\r\n");
    // The data manager compiled the form and kept the compiled form.
    const FormReadResult compiled = ReadFormFile(project.File("Survey.frc"));
    ASSERT_EQ(compiled.Status, FormReadStatus::Ok) << compiled.Message;
    EXPECT_EQ(compiled.Contents.Count, 4);
    EXPECT_GT(compiled.Contents.Table.FormFieldWidths[2], 0);
}

// A study without a form: Run Data Manager offers to make it (Yes opens the
// form dialog); No goes on to "Select A Form", whose Cancel leaves no empty
// data manager behind.
TEST_F(WindowDoors, RunDataManagerWithoutAFormOffersItAndACancelledChoiceCloses) {
    OpenCodebook(project.File("Satisfaction.cod"));
    ASSERT_FALSE(PathExists(project.File("Satisfaction.frm")));

    platform.messages.QueueAnswer(kAnswerYes);
    bool formDialog = false;
    WhenModalShows([&formDialog](QWidget* modal) {
        auto* dialog = qobject_cast<DesignCopyVar*>(modal);
        formDialog = dialog != nullptr;
        if (dialog) dialog->reject();
    });
    Action("DesignDataRunDM")->trigger();
    EXPECT_EQ(platform.messages.Last().title, "Run Data Manager");
    EXPECT_NE(platform.messages.Last().text.find("Satisfaction.frm"), std::string::npos);
    EXPECT_TRUE(formDialog);

    platform.messages.QueueAnswer(kAnswerNo);
    QString asked;
    WhenModalShows([&asked](QWidget* modal) {
        asked = modal->windowTitle();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    bool emptyWindowLeft = false;
    QTimer sweep;
    QObject::connect(&sweep, &QTimer::timeout, [&emptyWindowLeft] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dm = qobject_cast<DBMForm*>(top); dm && dm->isVisible()) {
                emptyWindowLeft = true;
                SaveScreenshot(dm, QStringLiteral("data-manager-after-form-choice-cancelled"));
                dm->close();
            }
    });
    sweep.start(300);
    Action("DesignDataRunDM")->trigger();
    sweep.stop();
    EXPECT_EQ(asked, QStringLiteral("Select A Form"));
    EXPECT_FALSE(emptyWindowLeft);
}

// Without a codebook the data manager opens empty and asks for nothing.
TEST_F(WindowDoors, RunDataManagerWithoutACodebookOpensNoFile) {
    bool empty = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dm = qobject_cast<DBMForm*>(modal);
        ASSERT_NE(dm, nullptr);
        empty = !dm->Session.IsOpen() && dm->windowTitle() == QStringLiteral("Data Manager");
        dm->close();
    });
    Action("DesignDataRunDM")->trigger();
    EXPECT_TRUE(empty);
    EXPECT_EQ(DesignWindow().ReloadCodebookOnActivate, -1);
    EXPECT_TRUE(DesignWindow().SavedCodebookPath.empty());
}
