/*
 * Drives the analysis window as a user would, with clicks, keys, menus and dialogs, and checks the
 * editor text, the settings, the codebook and the files that result. A modal dialog blocks its
 * caller, so a test gives WhenModalShows a handler before the dialog can open; the handler fills
 * the dialog in and closes it. A run goes on after the Run dialog has closed, so the tests wait on
 * Running() and then read LastReport(). The fixture resets the shared program state and copies the
 * demo study into a temporary project folder before a test.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>

#include "ProgramDoors.h"
#include "WindowTest.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/window/forms/AnalysisForm.h"
#include "analysis/window/forms/OptionsDialog.h"
#include "analysis/window/forms/PrintProcedures.h"
#include "analysis/window/forms/RunDialog.h"
#include "analysis/window/forms/SearchDialogs.h"
#include "analysis/window/forms/SystemFonts.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "document/QtText.h"
#include "forms/HelpWindow.h"
#include "forms/QtPlatform.h"
#include "results/forms/ChartDialogs.h"
#include "results/forms/ResultsForm.h"
#include "search/SearchHistory.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "startup/forms/DownloadUpdates.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Goes up two levels from the fixtures folder: /src/tests/fixtures leads to /src/examples. A
// closing slash on ORVALIS_FIXTURES would count as one of the two levels.
std::string Examples() {
    return (fs::path(ORVALIS_FIXTURES).parent_path().parent_path() / "examples").string();
}

// The outcome of the read is dropped, so a caller that needs the file has to check the text it
// gets back.
std::string Contents(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

// Gives a test a home and a project folder of its own, the three files of the demo study and a
// secret store kept in a file. The program's state is global and outlives a window, which is why
// SetUp resets it instead of relying on a new form.
class AnalysisWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The resets come before ReadSettings, because ResetSettings after it would undo what was
        // read. ProjectPath is set after the read for the same reason.
        ResetProcedureState();
        ResetCodebook();
        ResetCodebookIo();
        ResetSettings();
        ResetDataPass();
        ResetSelectedProcedures();
        ResetSecretStore();
        // The results window shows this name in capitals in its caption; the test of that window
        // expects ANALYST.
        SettingsFile().LoginName = "analyst";
        ASSERT_TRUE(ReadSettings().Ok);
        Settings().ProjectPath = project.Path();
        for (const char* name : {"Satisfaction.cod", "Satisfaction.dat", "Satisfaction.pro"})
            fs::copy_file(fs::path(Examples()) / name, fs::path(project.Path()) / name);
        ResetHistories();
    }

    // A window with the demo procedure file open, shown.
    std::unique_ptr<AnalysisForm> OpenDemo() {
        auto form = std::make_unique<AnalysisForm>();
        form->show();
        // Key events and shortcuts need an active window, so the wait comes before a test types
        // anything.
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_TRUE(form->LoadProcedureFile(project.File("Satisfaction.pro")));
        return form;
    }

    // Types the file's path into a file dialog and presses Enter.
    static void ChooseFile(QFileDialog* dialog, const std::string& path) {
        // Qt's own file dialog names its entry field fileNameEdit. A native dialog would have no
        // such child, and the ASSERT would fail here. It leaves this helper and not the calling
        // test, which goes on.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(PathToQt(path));
        QTest::keyClick(name, Qt::Key_Return);
    }

    // The window is active again after a dialog closed (its shortcuts work).
    void Reactivate(AnalysisForm& form) {
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Positions count characters from 0, with one for a line end. textCursor() hands out a copy,
    // so moving it has no effect on the editor until it is set back.
    void PutCaret(AnalysisForm& form, int position) {
        QTextCursor c = form.AnalysisText->textCursor();
        c.setPosition(position);
        form.AnalysisText->setTextCursor(c);
    }

    // Runs through the Run dialog with the given mode and output; `file`
    // names the batch results file.
    void RunWith(AnalysisForm& form, RunMode mode, RunOutput output = RunOutput::Printer,
                 const QString& file = QString()) {
        // The handler is registered before the click, because the dialog then holds this thread
        // until it is answered. It captures copies of the arguments and so does not depend on
        // their lifetime.
        WhenModalShows([=](QWidget* modal) {
            auto* dialog = dynamic_cast<RunDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->ProceduresButton[0]->click();
            // Mode and output buttons are indexed by their enum values, so the button arrays must
            // keep the order of RunMode and RunOutput.
            dialog->ModeButton[static_cast<int>(mode)]->click();
            // Output and file are left alone in the other modes, so a test that passes them there
            // has no effect with them.
            if (mode == RunMode::Batch) {
                dialog->OutputButton[static_cast<int>(output)]->click();
                if (output == RunOutput::File) dialog->BatchResultsFileName->setText(file);
            }
            SaveScreenshot(dialog, QStringLiteral("analysis-run-dialog-%1").arg(static_cast<int>(mode)));
            dialog->OKButton->click();
        });
        // Comes back when the dialog has been answered. The run may not have begun by then, so
        // callers wait for Running() to become true before they wait for its end.
        QTest::mouseClick(form.RunButton, Qt::LeftButton);
    }

    // Order matters here: homeEnv takes its value from home while it is built, so home has to be
    // declared above it. Destruction goes the other way round, so the environment objects are gone
    // before the two folders.
    TempDir home;
    TempDir project;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    QtPlatform platform;
};

TEST_F(AnalysisWindow, OpensFromTheRecentListAndFollowsTheCaret) {
    // Set before the window is built, so that it starts with one recent file and with the variable
    // list switched on.
    Settings().ProcList[1] = project.File("Satisfaction.pro");
    Settings().ShowVariables = -1;
    AnalysisForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Analysis"));
    EXPECT_EQ(form.CurrentProc->text(), QStringLiteral("Proc: 1"));
    EXPECT_FALSE(form.DetailPanel->isVisible());

    QAction* recent = form.AnalysisFileMenu->findChild<QAction*>(QStringLiteral("AnalysisFileRecent1"));
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->text(), QStringLiteral("&1 Satisfaction"));
    recent->trigger();
    // Title and study label show the base name in capitals, while the codebook path keeps the
    // spelling on the disk.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Analysis File: SATISFACTION"));
    // Loading fills the editor, and that must not count as an edit, or closing an untouched file
    // would ask about saving.
    EXPECT_FALSE(form.ProcedureFileChanged());
    EXPECT_EQ(form.CurrentStudy->text(), QStringLiteral("SATISFACTION"));
    EXPECT_EQ(form.CodebookPath(), project.File("Satisfaction.cod"));
    EXPECT_EQ(form.VariableNames->count(), Codebook().VarCount);
    ASSERT_GT(form.VariableNames->count(), 3);
    // Rows are counted from 0 and variables from 1, so row 0 shows VarNames[1] with its number in
    // front. Names are held in code page 1252 and have to be converted before they are compared
    // with Qt text.
    EXPECT_EQ(form.VariableNames->item(0)->text(), FromCp1252("1. " + Codebook().VarNames[1]));

    // Ctrl+Down moves to the next procedure; the indicator follows.
    form.AnalysisText->setFocus();
    QTest::keyClick(form.AnalysisText, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(form.CurrentProc->text(), QStringLiteral("Proc: 2"));
    EXPECT_TRUE(form.AnalysisText->textCursor().selectedText().startsWith(QStringLiteral("STUDY")));
    // Alt+Down has the same effect as Ctrl+Down.
    QTest::keyClick(form.AnalysisText, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(form.CurrentProc->text(), QStringLiteral("Proc: 3"));
    QTest::keyClick(form.AnalysisText, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(form.CurrentProc->text(), QStringLiteral("Proc: 2"));
    // The file was already at the top of the list, so opening it again neither moves nor doubles
    // the entry.
    EXPECT_EQ(Settings().ProcList[1], project.File("Satisfaction.pro"));
    SaveScreenshot(&form, QStringLiteral("analysis-window"));

    // Dragging the splitter 100 pixels to the left widens the list by as much.
    const int listWidth = form.VariableNames->width();
    // The points are in the splitter's own coordinates, so from x 5 to x -95 is 100 pixels to the
    // left. The list lies to the right of the splitter and grows by the same amount, give or take
    // 3 pixels.
    QTest::mousePress(form.VariableWidthControl, Qt::LeftButton, Qt::NoModifier, QPoint(5, 40));
    QTest::mouseMove(form.VariableWidthControl, QPoint(-95, 40));
    QTest::mouseRelease(form.VariableWidthControl, Qt::LeftButton, Qt::NoModifier, QPoint(-95, 40));
    EXPECT_GT(form.VariableListWidthRatio(), 0.2);
    EXPECT_NEAR(form.VariableNames->width(), listWidth + 100, 3);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the place where
    // the list has to begin; the two then meet without a gap.
    EXPECT_EQ(form.VariableWidthControl->geometry().right() + 1, form.VariableNames->x());

    // Hiding the list gives the text the width; resizing never marks the text changed.
    const int withList = form.AnalysisText->width();
    form.AnalysisViewShowVariables->trigger();
    EXPECT_FALSE(form.VariableNames->isVisible());
    EXPECT_GT(form.AnalysisText->width(), withList);
    form.resize(700, 500);
    EXPECT_FALSE(form.ProcedureFileChanged());
}

TEST_F(AnalysisWindow, DoubleClickInsertsTheSelectedVariables) {
    Settings().ShowVariables = -1;
    auto form = OpenDemo();
    form->SetEditorText("STUDY Satisfaction\nLIST\n\n");
    form->AnalysisText_PosChange(true);
    ASSERT_GT(form->VariableNames->count(), 5);
    const CodebookTables& cb = Codebook();
    // Rows 0 to 2 are neighbours and become a range from the first name to the third. Row 4 stands
    // apart and is named by itself, so the fourth variable must not appear in the text.
    form->VariableNames->item(0)->setSelected(true);
    form->VariableNames->item(1)->setSelected(true);
    form->VariableNames->item(2)->setSelected(true);
    form->VariableNames->item(4)->setSelected(true);
    // A double-click on the empty last line.
    PutCaret(*form, 24);
    // The study line takes positions 0 to 18 with its line end and LIST takes 19 to 23, so 24 is
    // the start of the third line, block number 2. The caret's rectangle turns that position into
    // a pixel to click on.
    const QRect caret = form->AnalysisText->cursorRect();
    QTest::mouseDClick(form->AnalysisText->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(caret.left() + 1, caret.center().y()));
    const std::string expected = " " + cb.VarNames[1] + " - " + cb.VarNames[3] + " " + cb.VarNames[5];
    EXPECT_EQ(form->AnalysisText->document()->findBlockByNumber(2).text(), FromCp1252(expected));
    // The marks are cleared after the insertion, so that another double-click does not put the
    // same names in again.
    EXPECT_TRUE(form->VariableNames->selectedItems().isEmpty());
    EXPECT_TRUE(form->ProcedureFileChanged());
}

TEST_F(AnalysisWindow, DetailPanelRenamesThroughTheNameRules) {
    Settings().ShowVariables = -1;
    auto form = OpenDemo();
    QListWidget* list = form->VariableNames;
    const QRect second = list->visualItemRect(list->item(1));
    // The single click makes row 1 the current one, and the double-click then opens the panel for
    // it. Row 1 is variable 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_TRUE(form->DetailPanel->isVisible());
    EXPECT_EQ(form->CurrentVariable(), 2);
    EXPECT_EQ(form->DetailFormat->text(), FromCp1252(Codebook().VarFormats[2]));
    SaveScreenshot(form.get(), QStringLiteral("analysis-detail-panel"));

    // A name with a blank keeps both words; Down applies it first.
    form->DetailName->setFocus();
    form->DetailName->lineEdit()->selectAll();
    QTest::keyClicks(form->DetailName->lineEdit(), QStringLiteral("AGE GROUP"));
    // Down also moves the panel on to the next variable, so the typed name has to be stored under
    // number 2 before the move.
    QTest::keyClick(form->DetailName->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(Codebook().VarNames[2], "AGE_GROUP");
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("2. AGE_GROUP"));
    EXPECT_NE(Codebook().CodebookChanged, 0);

    // A "Vnnn" name is refused with the rule's message and changes nothing.
    form->ShowVariableDetail(2);
    QString refusal;
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        refusal = box->text();
        ClickButton(box, QStringLiteral("OK"));
    });
    form->DetailName->setFocus();
    form->DetailName->lineEdit()->selectAll();
    QTest::keyClicks(form->DetailName->lineEdit(), QStringLiteral("V12"));
    QTest::keyClick(form->DetailName->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Variable names cannot begin with Vx.")));
    EXPECT_EQ(Codebook().VarNames[2], "AGE_GROUP");

    // The question keeps one line; closing the panel writes the codebook.
    Reactivate(*form);
    form->DetailQuestion->setFocus();
    form->DetailQuestion->setPlainText(QStringLiteral("Age\ngroup"));
    // Taking the focus away is what stores the question. The line break typed in it becomes a
    // blank, since a question is kept as one line.
    form->DetailResponse->setFocus();
    EXPECT_EQ(Codebook().VarQuestions[2], "Age group");
    QTest::mouseClick(form->DetailPanelClose, Qt::LeftButton);
    EXPECT_FALSE(form->DetailPanel->isVisible());
    // The flag is back at 0 because the file now holds the edits, which the search for the new
    // name in the file confirms.
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    EXPECT_NE(Contents(project.File("Satisfaction.cod")).find("AGE_GROUP"), std::string::npos);
}

TEST_F(AnalysisWindow, OptionsDialogEditsTheOptionsLine) {
    auto form = OpenDemo();
    form->SetEditorText("STUDY Satisfaction\nDESCRIPTIVE AGE\nOP MI=Y\n MA=Y\n..\n");
    // The DESCRIPTIVE line starts at 19, so 20 lies inside it and the dialog opens for that
    // procedure. Its options are spread over an OP line and a continuation line and have to come
    // back as a single Options line.
    PutCaret(*form, 20);
    int defaultsIndex = 0;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<OptionsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The row is looked up by its code, so the test does not depend on the order of the
        // options in the grid. Column 2 holds the setting.
        const int row = dialog->RowOfCode("SU");
        ASSERT_GE(row, 0);
        QTableWidgetItem* setting = dialog->Grid1->item(row, 2);
        setting->setText(QStringLiteral("Q")); // not one of N and Y
        // A value outside the list stays in the cell and is marked by the colour; a valid one
        // typed after it takes the mark away.
        EXPECT_EQ(setting->background().color(), QColor(255, 192, 192));
        // Lower case is raised and the exclamation mark is kept. The mark also stores the setting
        // as a default: the text gets SU=Y!, and the default options of this procedure then
        // contain SU=Y.
        setting->setText(QStringLiteral("y!"));
        EXPECT_EQ(setting->text(), QStringLiteral("Y!"));
        EXPECT_NE(setting->background().color(), QColor(255, 192, 192));
        // Taken while the dialog still exists. The variable starts at 0, so the later check that
        // it is above 0 also shows that the handler got this far.
        defaultsIndex = dialog->Model().DefaultOptionsIndex();
        SaveScreenshot(dialog, QStringLiteral("analysis-options-dialog"));
        dialog->OKButton->click();
    });
    form->AnalysisOptions->trigger();
    const QString text = form->AnalysisText->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("STUDY Satisfaction\nDESCRIPTIVE AGE\nOptions ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("MI=Y")));
    EXPECT_TRUE(text.contains(QStringLiteral("SU=Y!")));
    // The old OP line has to be replaced, not left standing beside the new one.
    EXPECT_FALSE(text.contains(QStringLiteral("OP MI")));
    ASSERT_GT(defaultsIndex, 0);
    EXPECT_NE(Settings().DefaultOptions[static_cast<size_t>(defaultsIndex)].find("SU=Y"), std::string::npos);

    // Cancel changes nothing.
    const QString before = form->AnalysisText->toPlainText();
    WhenModalShows([](QWidget* modal) { dynamic_cast<OptionsDialog*>(modal)->CancelButton->click(); });
    form->AnalysisOptions->trigger();
    EXPECT_EQ(form->AnalysisText->toPlainText(), before);
}

// Save writes a procedure file with CR LF line ends, as the run's save does:
// the file as loaded, and after an Options OK that rewrote a line.
TEST_F(AnalysisWindow, SaveWritesCrLfLineEndsAlsoAfterAnOptionsChange) {
    auto form = OpenDemo();
    const std::string path = project.File("LineEnds.pro");
    ASSERT_TRUE(ReplaceFile(path, "STUDY Satisfaction\r\nDESCRIPTIVE AGE\r\nOP MI=Y\r\n..\r\n").Ok);
    ASSERT_TRUE(form->LoadProcedureFile(path));
    // True when the text has a line feed and each one follows a CR. A text without a line end
    // gives false, so an empty or missing file does not pass for a correct one.
    const auto crLfOnly = [](const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
        return text.find('\n') != std::string::npos;
    };
    // The editor holds a line end as one character, so the CR has to be put back when the text is
    // written.
    form->SaveButton_Click();
    EXPECT_TRUE(crLfOnly(Contents(path))) << Contents(path);

    // Position 20 is in the DESCRIPTIVE line here too, as the editor counts one character for a
    // line end although the file has two.
    PutCaret(*form, 20);
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<OptionsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        const int row = dialog->RowOfCode("SU");
        ASSERT_GE(row, 0);
        dialog->Grid1->item(row, 2)->setText(QStringLiteral("Y"));
        dialog->OKButton->click();
    });
    form->AnalysisOptions->trigger();
    form->SaveButton_Click();
    const std::string saved = Contents(path);
    EXPECT_NE(saved.find("\r\nOptions "), std::string::npos) << saved;
    EXPECT_TRUE(crLfOnly(saved)) << saved;
}

TEST_F(AnalysisWindow, OptionsDialogOkWithoutAChangeKeepsTheLinesAsWritten) {
    auto form = OpenDemo();
    // DS reads as N to the procedure; the dialog's check cannot read the
    // item and would drop it (and IT with it).
    const std::string written =
        "STUDY Satisfaction\nLOGIT RECOMMEND BY AGE\nOPTIONS DS=NIT=1 PT=Y CT=Y DP=3\n..\n";
    form->SetEditorText(written);
    // The LOGIT line starts at 19, so 25 lies inside it, just before RECOMMEND.
    PutCaret(*form, 25);
    bool shown = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<OptionsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        // What the dialog's own check does to the line while it opens must not count as a change
        // by the user. OK writes nothing in that case, and the text stays as it was to the last
        // character.
        EXPECT_FALSE(dialog->UserChanged());
        dialog->OKButton->click();
    });
    form->AnalysisOptions->trigger();
    // Without the flag this test would also pass if no dialog opened, since the text would be
    // unchanged then as well.
    ASSERT_TRUE(shown);
    EXPECT_EQ(form->AnalysisText->toPlainText().toStdString(), written);

    // A change the user makes is written, with the rest of the line as the
    // dialog reads it; the item its check refuses, untouched, stays as written.
    WhenModalShows([](QWidget* modal) {
        auto* dialog = dynamic_cast<OptionsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        const int row = dialog->RowOfCode("DP");
        ASSERT_GE(row, 0);
        dialog->Grid1->item(row, 2)->setText(QStringLiteral("2"));
        // Setting the cell's text from code counts as an edit by the user, which is what makes OK
        // rewrite the line this time.
        EXPECT_TRUE(dialog->UserChanged());
        dialog->OKButton->click();
    });
    form->AnalysisOptions->trigger();
    const QString text = form->AnalysisText->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Options "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DP=2"))) << text.toStdString();
    // The refused item goes through the rewrite as it was typed. The blank at the end of the
    // searched text makes sure that nothing was added to it.
    EXPECT_TRUE(text.contains(QStringLiteral("DS=NIT=1 "))) << text.toStdString();
}

TEST_F(AnalysisWindow, TestOnlyRunReportsCorrectSyntax) {
    auto form = OpenDemo();
    QString message;
    // RunWith uses its handler for the Run dialog, so the handler for the closing message is set
    // after it and takes the next modal window.
    RunWith(*form, RunMode::TestOnly);
    // The message comes while the run waits on its thread.
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        message = box->text();
        ClickButton(box, QStringLiteral("OK"));
    });
    // The start is awaited first: right after the click Running() may still be false, and a wait
    // for the end alone would then succeed at once.
    ASSERT_TRUE(WaitFor([&] { return form->Running(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !form->Running(); }, 60000));
    EXPECT_EQ(message, QStringLiteral("All syntax is correct."));
    EXPECT_EQ(form->LastReport().End, RunEnd::SyntaxCorrect);
    EXPECT_TRUE(form->RunButton->isEnabled());
}

TEST_F(AnalysisWindow, InteractiveRunShowsEachProcedureAndStopEndsIt) {
    auto form = OpenDemo();
    std::vector<ShownResults> shown;
    bool editorLockedDuringRun = false;
    // This callback takes the place of the results window. It is called while the run is still
    // going, so the locked editor and the disabled Run button can be looked at from here.
    form->ResultsViewer = [&](const ShownResults& results) {
        shown.push_back(results);
        // Overwritten by each call, so the check after the run speaks for the last results shown.
        editorLockedDuringRun = form->AnalysisText->isReadOnly() && !form->RunButton->isEnabled();
        EXPECT_TRUE(fs::exists(results.Path)) << results.Path;
        if (shown.size() == 1) SaveScreenshot(form.get(), QStringLiteral("analysis-running"));
        // Stop after the second procedure: the rest are skipped.
        if (shown.size() == 2) QTest::mouseClick(form->StopButton, Qt::LeftButton);
        return true;
    };
    RunWith(*form, RunMode::Interactive);
    ASSERT_TRUE(WaitFor([&] { return form->Running(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !form->Running(); }, 120000));
    EXPECT_EQ(form->LastReport().End, RunEnd::Stopped);
    // Stop is clicked inside the second call and no third document may follow, although the demo
    // file has more procedures.
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(editorLockedDuringRun);
    // A stopped run has to free the window just as a completed one does: editor writable, wait
    // panel gone and the procedure label back.
    EXPECT_FALSE(form->AnalysisText->isReadOnly());
    EXPECT_FALSE(form->PleaseWait->isVisible());
    EXPECT_EQ(form->CurrentProc->text().left(5), QStringLiteral("Proc:"));
}

TEST_F(AnalysisWindow, BatchRunToAFileWritesTheBatchFile) {
    auto form = OpenDemo();
    int shownCount = 0;
    form->ResultsViewer = [&](const ShownResults& results) {
        EXPECT_TRUE(results.BatchRun);
        ++shownCount;
        return true;
    };
    // The name is typed without folder or ending and has to become batch.rtf in the project
    // folder.
    RunWith(*form, RunMode::Batch, RunOutput::File, QStringLiteral("batch"));
    ASSERT_TRUE(WaitFor([&] { return form->Running(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !form->Running(); }, 180000));
    EXPECT_EQ(form->LastReport().End, RunEnd::Completed) << form->LastReport().Failure;
    const std::string batch = Contents(project.File("batch.rtf"));
    ASSERT_FALSE(batch.empty());
    EXPECT_EQ(batch.substr(0, 5), "{\\rtf");
    EXPECT_GT(shownCount, 3);
    // The choices made in the Run dialog are kept in the settings as plain enum numbers, so a new
    // order of RunMode or RunOutput would change the meaning of stored settings.
    EXPECT_EQ(Settings().Mode, 1);
    EXPECT_EQ(Settings().Output, 1);
}

// A procedure that fails at run time (its data file cannot be read) ends
// its own results with the reason and the run goes on with the next one;
// the run's end says which failed.
TEST_F(AnalysisWindow, AFailingProcedureEndsItsResultsAndTheRunGoesOn) {
    auto form = OpenDemo();
    fs::copy_file(project.File("Satisfaction.cod"), project.File("Broken.cod"));
    // A folder stands where the data file should be. The name exists, so the text passes the
    // syntax check, and the failure comes when the procedure tries to read its records.
    fs::create_directory(project.File("Broken.dat"));
    // Three procedures, the failing one in the middle. Each has a title of its own, so its place
    // can be found in the batch file afterwards.
    form->SetEditorText("STUDY Satisfaction\nTITLE Counts before\nFREQUENCIES OVERALL\n..\n"
                        "STUDY Broken\nTITLE Broken counts\nFREQUENCIES OVERALL\n..\n"
                        "STUDY Satisfaction\nTITLE Listing after\nLIST ID\n..\n");
    std::vector<int> shown;
    form->ResultsViewer = [&](const ShownResults& results) {
        shown.push_back(results.Procedure);
        return true;
    };
    RunWith(*form, RunMode::Batch, RunOutput::File, QStringLiteral("failing"));
    QString message;
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        message = box->text();
        ClickButton(box, QStringLiteral("OK"));
    });
    ASSERT_TRUE(WaitFor([&] { return form->Running(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !form->Running(); }, 120000));
    const RunReport& report = form->LastReport();
    // One failed procedure does not make the run a failed one: it still ends as completed, and the
    // failure is listed apart in ProcedureFailures.
    EXPECT_EQ(report.End, RunEnd::Completed) << report.Failure;
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(report.ProcedureFailures.size(), 1u);
    const std::string& failure = report.ProcedureFailures[0];
    // rfind with start 0 can match at the very beginning alone, so this is a test for how the text
    // starts.
    EXPECT_EQ(failure.rfind("Procedure 2 (FREQUENCIES) failed: ", 0), 0u) << failure;
    EXPECT_EQ(message.toStdString(), failure);
    const std::string batch = Contents(project.File("failing.rtf"));
    const size_t before = batch.find("Counts before");
    // The searched text has 9 characters, so this cuts the failure down to the bare reason, which
    // is what the procedure's own results contain.
    const size_t failed = batch.find(failure.substr(failure.find(" failed: ") + 9));
    const size_t after = batch.find("Listing after");
    EXPECT_NE(failed, std::string::npos) << batch;
    // The reason has to stand between the titles of the first and the third procedure, which
    // places it in the results of the second. A missing first title fails here too, because npos
    // is larger than a found position.
    EXPECT_LT(before, failed);
    EXPECT_LT(failed, after);
    EXPECT_NE(after, std::string::npos);
}

TEST_F(AnalysisWindow, FindReplaceAndGoTo) {
    auto form = OpenDemo();
    form->SetEditorText("LIST AGE\n..\nLIST age\n..\nLIST SEX\n");
    PutCaret(*form, 0);
    form->AnalysisText->setFocus();
    WhenModalShows([](QWidget* modal) {
        auto* dialog = dynamic_cast<FindDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->FindThis->setCurrentText(QStringLiteral("age"));
        dialog->FindNextButton->click();
        SaveScreenshot(dialog, QStringLiteral("analysis-find-dialog"));
        dialog->CancelButton->click();
    });
    QTest::keyClick(form->AnalysisText, Qt::Key_F, Qt::ControlModifier);
    // LIST and its blank take positions 0 to 4, so AGE starts at 5. It was found from age, so the
    // search pays no heed to case.
    EXPECT_EQ(form->AnalysisText->textCursor().selectionStart(), 5);
    EXPECT_EQ(NewestEntry(Histories().FindHistory), "age");

    QString count;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<ReplaceDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->FindThis->currentText(), QStringLiteral("AGE")); // the selection
        dialog->ReplaceWith->setCurrentText(QStringLiteral("INCOME"));
        dialog->SearchButton[0]->click();
        // The count appears in a message box on top of the Replace dialog. Its handler is
        // therefore set from inside the first one, just before the click that opens the box.
        WhenModalShows([&](QWidget* box) {
            count = qobject_cast<QMessageBox*>(box)->text();
            ClickButton(qobject_cast<QMessageBox*>(box), QStringLiteral("OK"));
        });
        dialog->ReplaceAllButton->click();
        SaveScreenshot(dialog, QStringLiteral("analysis-replace-dialog"));
        dialog->CancelButton->click();
    });
    Reactivate(*form);
    QTest::keyClick(form->AnalysisText, Qt::Key_H, Qt::ControlModifier);
    // Both AGE and age are replaced, so Replace All ignores case just as Find does. The text of
    // the message starts with a blank.
    EXPECT_EQ(count, QStringLiteral(" 2 replacements were made."));
    EXPECT_EQ(form->AnalysisText->toPlainText(),
              QStringLiteral("LIST INCOME\n..\nLIST INCOME\n..\nLIST SEX\n"));
    EXPECT_TRUE(form->ProcedureFileChanged());

    // Go To: 4 is refused, 3 goes to the end of procedure 3's first line.
    QString refused;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<GoToDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Two separator lines make three procedures, and the range offered follows from that
        // count.
        EXPECT_EQ(dialog->Range->text(), QStringLiteral("(1-3)"));
        // The message about 4 opens inside the first OK click. This handler answers it, types 3
        // and presses OK again; the dialog still exists then, as the outer handler is waiting in
        // that first click.
        WhenModalShows([&](QWidget* box) {
            refused = qobject_cast<QMessageBox*>(box)->text();
            ClickButton(qobject_cast<QMessageBox*>(box), QStringLiteral("OK"));
            dialog->Specified->setText(QStringLiteral("3"));
            dialog->OKButton->click();
        });
        dialog->Specified->setText(QStringLiteral("4"));
        dialog->OKButton->click();
    });
    Reactivate(*form);
    QTest::keyClick(form->AnalysisText, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(refused, QStringLiteral("Invalid procedure number."));
    EXPECT_EQ(form->AnalysisText->textCursor().position(), 38);
    EXPECT_EQ(form->CurrentProc->text(), QStringLiteral("Proc: 3"));
}

TEST_F(AnalysisWindow, PrintsProceduresToAPdf) {
    auto form = OpenDemo();
    const std::string pdf = project.File("procedures.pdf");
    std::string printed;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<PrintProceduresDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->Msg->text().startsWith(QStringLiteral("There are currently")));
        // The third choice prints the procedures whose numbers are typed in ProcsToPrint; a blank
        // after the comma is accepted.
        dialog->PrintSelection[2]->click();
        dialog->ProcsToPrint->setText(QStringLiteral("2, 4"));
        // The dialog prints through a QPrinter of its own. Set to PDF, it needs no device and
        // leaves a file to check.
        dialog->Printer.setOutputFormat(QPrinter::PdfFormat);
        dialog->Printer.setOutputFileName(PathToQt(pdf));
        SaveScreenshot(dialog, QStringLiteral("analysis-print-dialog"));
        dialog->OKButton->click();
        // Read while the dialog still exists. This text can be searched for words, which the bytes
        // of a PDF do not readily allow.
        printed = dialog->PrintedText();
    });
    QTest::mouseClick(form->PrintButton, Qt::LeftButton);
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_GT(fs::file_size(pdf), 500u);
    EXPECT_EQ(printed.rfind("Procedure File: ", 0), 0u);
    EXPECT_NE(printed.find("Promoters"), std::string::npos);               // procedure 2
    EXPECT_NE(printed.find("DESCRIPTIVE OVERALL"), std::string::npos);     // procedure 4
    EXPECT_EQ(printed.find("first three respondents"), std::string::npos); // not 3

    // A file that cannot be written whole leaves the earlier one and says so.
    std::string before;
    ASSERT_TRUE(ReadWholeFile(pdf, before));
    QString refused;
    bool stayed = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<PrintProceduresDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->Printer.setOutputFormat(QPrinter::PdfFormat);
        dialog->Printer.setOutputFileName(PathToQt(pdf));
        WhenModalShows([&](QWidget* box) {
            refused = qobject_cast<QMessageBox*>(box)->text();
            ClickButton(qobject_cast<QMessageBox*>(box), QStringLiteral("OK"));
        });
        {
            // The limit holds for the OK click and ends with the block. The PDF printed before is
            // over 500 bytes, so the new one runs into the limit and its write fails with EFBIG,
            // while later files can be written again.
            FileSizeLimit limit(256);
            dialog->OKButton->click();
        }
        // The dialog has to stay open after the failure, so that the user can choose another
        // place. It is therefore closed by hand below.
        stayed = dialog->isVisible();
        dialog->CancelButton->click();
    });
    QTest::mouseClick(form->PrintButton, Qt::LeftButton);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("The procedures could not be printed")))
        << refused.toStdString();
    // The message has to carry the system's own reason. strerror gives it in the local encoding,
    // so it is converted before the comparison.
    EXPECT_TRUE(refused.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << refused.toStdString();
    std::string after;
    ASSERT_TRUE(ReadWholeFile(pdf, after));
    // Compared with == because EXPECT_EQ would print both PDFs in full on a mismatch.
    EXPECT_TRUE(after == before) << "the earlier file changed";
}

TEST_F(AnalysisWindow, UnsavedTextIsNeverLost) {
    // The file gets a folder of its own, so that this folder can be renamed later to make a save
    // fail while the project folder stays in place.
    const std::string folder = project.File("sub");
    fs::create_directories(folder);
    fs::copy_file(project.File("Satisfaction.pro"), folder + "/Satisfaction.pro");
    auto form = OpenDemo();
    ASSERT_TRUE(form->LoadProcedureFile(folder + "/Satisfaction.pro"));
    // The caret stands at the start after loading, so the typed text becomes the first line of the
    // file.
    QTest::keyClicks(form->AnalysisText, QStringLiteral("REM new line"));
    QTest::keyClick(form->AnalysisText, Qt::Key_Return);
    ASSERT_TRUE(form->ProcedureFileChanged());
    // Cancel in the save question keeps the window and the text.
    QString question;
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        question = box->text();
        ClickButton(box, QStringLiteral("Cancel"));
    });
    // New would throw the text away, so it has to ask first and do nothing at all when the answer
    // is Cancel.
    form->AnalysisFileNew();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Procedure file has changed!")));
    EXPECT_TRUE(question.endsWith(QStringLiteral("\nDo you want to save the changes?")));
    EXPECT_TRUE(form->AnalysisText->toPlainText().startsWith(QStringLiteral("REM new line")));

    // Yes saves to the file; a save that fails is reported and keeps the text.
    fs::rename(folder, folder + "-moved");
    std::vector<QString> titles;
    // With the folder renamed the file's path leads nowhere. Yes therefore brings up a second box
    // with the error; its handler is set before Yes is clicked, and titles records both boxes in
    // their order.
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        titles.push_back(box->windowTitle());
        WhenModalShows([&](QWidget* next) {
            auto* failure = qobject_cast<QMessageBox*>(next);
            titles.push_back(failure->windowTitle());
            ClickButton(failure, QStringLiteral("OK"));
        });
        ClickButton(box, QStringLiteral("Yes"));
    });
    form->close();
    // The folder comes back before the next close, so that the same save can succeed this time.
    fs::rename(folder + "-moved", folder);
    // A failed save has to call off the closing too, or the text would go with the window.
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[1], QStringLiteral("Error"));
    EXPECT_TRUE(form->ProcedureFileChanged());

    WhenModalShows(
        [](QWidget* modal) { ClickButton(qobject_cast<QMessageBox*>(modal), QStringLiteral("Yes")); });
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Contents(folder + "/Satisfaction.pro").rfind("REM new line\r\n", 0), 0u);
}

} // namespace

namespace {

TEST_F(AnalysisWindow, ToplineForAStudyWithAScriptRuns) {
    // The script has to lie beside the codebook under the same base name before the menu item is
    // used. The break tag in its heading comes out as a dash in the Heading line.
    std::ofstream(project.File("Satisfaction.script")) << "heading=Customer <br> Satisfaction\n"
                                                       << "SURVEY CREATION\n";
    auto form = OpenDemo();
    // Kept from before the run, to compare the study's data byte for byte at the end.
    const std::string dataBefore = Contents(project.File("Satisfaction.dat"));
    QAction* topline = form->findChild<QAction*>(QStringLiteral("AnalysisSystemTopline"));
    ASSERT_NE(topline, nullptr);
    topline->trigger();
    const QString text = form->AnalysisText->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Study Satisfaction\n\nHeading Customer - Satisfaction\n")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("Save Satisfaction_Answered\n..\n\nStudy Satisfaction_Answered\n")));
    // The topline text replaces the one in the editor without counting as an edit. At this stage
    // the path for the backup is merely decided; the file under that name is looked for after the
    // run.
    EXPECT_FALSE(form->ProcedureFileChanged());
    EXPECT_EQ(form->ToplineBackupPath(), project.File("Satisfaction-Topline-Backup.pro"));
    SaveScreenshot(form.get(), QStringLiteral("analysis-topline"));

    // The run keeps the old file under the backup name and leaves the study's data alone.
    int shownCount = 0;
    form->ResultsViewer = [&](const ShownResults&) {
        ++shownCount;
        return true;
    };
    RunWith(*form, RunMode::Batch, RunOutput::File, QStringLiteral("topline"));
    ASSERT_TRUE(WaitFor([&] { return form->Running(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !form->Running(); }, 300000));
    EXPECT_EQ(form->LastReport().End, RunEnd::Completed) << form->LastReport().Failure;
    EXPECT_GT(shownCount, 3);
    EXPECT_TRUE(fs::exists(project.File("Satisfaction-Topline-Backup.pro")));
    // The topline saves the records with answers as a second study and goes on with that one, so
    // this file has to appear and the demo's own data must stay as it was.
    EXPECT_TRUE(fs::exists(project.File("Satisfaction_Answered.dat")));
    EXPECT_EQ(Contents(project.File("Satisfaction.dat")), dataBefore);
    EXPECT_FALSE(Contents(project.File("topline.rtf")).empty());
}

} // namespace

namespace {

TEST_F(AnalysisWindow, ASyntaxErrorSelectsItsLineAndARunCommandChains) {
    auto form = OpenDemo();
    // The first procedure is correct and the error is in the second, so the selection shows that
    // the line is found by its place in the whole text and not within its procedure.
    form->SetEditorText("STUDY Satisfaction\nLIST ID\n..\nSTUDY Satisfaction\nLIST NOSUCHNAME\n..\n");
    QString title;
    RunWith(*form, RunMode::Interactive);
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        ClickButton(box, QStringLiteral("OK"));
    });
    ASSERT_TRUE(WaitFor([&] { return form->Running(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !form->Running(); }, 60000));
    EXPECT_EQ(title, QStringLiteral("Syntax Error"));
    EXPECT_EQ(form->LastReport().End, RunEnd::SyntaxError);
    EXPECT_EQ(form->AnalysisText->textCursor().selectedText(), QStringLiteral("LIST NOSUCHNAME"));

    // RUN chains to another procedure file: it comes into the window and runs.
    std::ofstream(project.File("Next.pro")) << "STUDY Satisfaction\nLIST ID\n..\n";
    // RUN names the file without its ending, and Next has to lead to Next.pro in the project
    // folder.
    form->SetEditorText("STUDY Satisfaction\nLIST ID\n..\nSTUDY Satisfaction\nRUN Next\n..\n");
    int shownCount = 0;
    form->ResultsViewer = [&](const ShownResults&) {
        ++shownCount;
        return true;
    };
    RunWith(*form, RunMode::Interactive);
    ASSERT_TRUE(WaitFor([&] { return form->Running(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !form->Running(); }, 60000));
    EXPECT_EQ(form->LastReport().End, RunEnd::Completed) << form->LastReport().Failure;
    // The chained file becomes the window's own file, with its path, title and text. A later save
    // would go to Next.pro.
    EXPECT_EQ(form->ProcedureFilePath(), project.File("Next.pro"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Analysis File: NEXT"));
    EXPECT_EQ(form->AnalysisText->toPlainText(), QStringLiteral("STUDY Satisfaction\nLIST ID\n..\n"));
    // At least one document comes from the LIST before RUN and one from the chained file.
    EXPECT_GE(shownCount, 2);
}

} // namespace

namespace {

TEST_F(AnalysisWindow, SystemFontsSetTheEditorFont) {
    auto form = OpenDemo();
    Settings().ProcFontSize = 10.5f;
    Settings().ResultsFontSize = 12;
    QAction* fonts = form->findChild<QAction*>(QStringLiteral("AnalysisSystemFonts"));
    ASSERT_NE(fonts, nullptr);
    // A size between the listed ones shows as typed; Cancel changes nothing.
    WhenModalShows([](QWidget* modal) {
        auto* dialog = dynamic_cast<SystemFontsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The size box has to show 10.5 even if its list does not offer that value; a rounded
        // display would change the setting on OK.
        EXPECT_EQ(dialog->PSize->currentText(), QStringLiteral("10.5"));
        EXPECT_EQ(dialog->RSize->currentText(), QStringLiteral("12"));
        SaveScreenshot(dialog, QStringLiteral("analysis-system-fonts"));
        dialog->CancelButton->click();
    });
    fonts->trigger();
    EXPECT_FLOAT_EQ(Settings().ProcFontSize, 10.5f);

    QString refusal;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<SystemFontsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->PSize->setEditText(QStringLiteral("big"));
        // The first OK meets a size that is not a number. The handler for the message corrects it
        // to 14 and presses OK again inside that same click, so one showing of the dialog covers
        // both the refusal and the success.
        WhenModalShows([&](QWidget* box) {
            refusal = qobject_cast<QMessageBox*>(box)->text();
            ClickButton(qobject_cast<QMessageBox*>(box), QStringLiteral("OK"));
            dialog->PSize->setEditText(QStringLiteral("14"));
            dialog->OKButton->click();
        });
        dialog->OKButton->click();
    });
    fonts->trigger();
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_FLOAT_EQ(Settings().ProcFontSize, 14.0f);
    // The new size reaches the open editor at once and not just the settings. The size for the
    // results was not touched and stays at 12.
    EXPECT_EQ(form->AnalysisText->font().pointSizeF(), 14.0);
    EXPECT_FALSE(Settings().ProcFontName.empty());
    EXPECT_EQ(Settings().ResultsFontSize, 12.0f);
}

} // namespace

namespace {

TEST_F(AnalysisWindow, OpeningACodebookAddsAStudyLineAndMergeInsertsAFile) {
    auto form = OpenDemo();
    fs::create_directories(project.File("sub"));
    fs::copy_file(project.File("Satisfaction.cod"), project.File("sub/Panel.cod"));
    form->SetEditorText("LIST ID\n");
    // The caret stands inside the word LIST, yet the STUDY line has to go above the whole line and
    // not into the middle of it.
    PutCaret(*form, 3);
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open"));
        ChooseFile(dialog, project.File("sub/Panel.cod"));
    });
    form->OpenButton_Click();
    // Opening a codebook adds a line to the text and leaves the rest of it alone, unlike opening a
    // procedure file, which replaces the text.
    EXPECT_EQ(form->AnalysisText->toPlainText(), QStringLiteral("STUDY sub/Panel\nLIST ID\n"));
    EXPECT_EQ(form->CodebookPath(), project.File("sub/Panel.cod"));
    EXPECT_EQ(Settings().ProjectPath, project.Path()); // relative names keep their meaning
    EXPECT_EQ(form->CurrentStudy->text(), QStringLiteral("PANEL"));
    EXPECT_GT(form->VariableNames->count(), 0);
    EXPECT_EQ(form->ProcedureFilePath(), project.File("Satisfaction.pro")); // still the same file

    // Merge puts a file's text in at the caret and marks the text changed.
    std::ofstream(project.File("sub/Part.pro")) << "REM merged\n";
    // STUDY sub/Panel has 15 characters and a line end, so 16 is the start of the LIST line. The
    // merged text ends in a line break of its own, so LIST stays on a line by itself.
    PutCaret(*form, 16);
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        ChooseFile(dialog, project.File("sub/Part.pro"));
    });
    form->findChild<QAction*>(QStringLiteral("AnalysisFileMerge"))->trigger();
    EXPECT_EQ(form->AnalysisText->toPlainText(), QStringLiteral("STUDY sub/Panel\nREM merged\nLIST ID\n"));
    EXPECT_TRUE(form->ProcedureFileChanged());
}

} // namespace

namespace {

TEST_F(AnalysisWindow, BatchRunToThePrinterPrintsEachDocument) {
    auto form = OpenDemo();
    form->SetEditorText("STUDY Satisfaction\nTITLE Printed list\nSELECT 1-3\nLIST ID REGION\n..\n");
    const std::string pdf = project.File("printed.pdf");
    // BatchPrinter belongs to the window and has to be set before the run starts. Pointed at a PDF
    // file, it lets the whole printing path run without a device.
    form->BatchPrinter.setOutputFormat(QPrinter::PdfFormat);
    form->BatchPrinter.setOutputFileName(PathToQt(pdf));
    RunWith(*form, RunMode::Batch, RunOutput::Printer);
    ASSERT_TRUE(WaitFor([&] { return form->Running(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !form->Running(); }, 60000));
    EXPECT_EQ(form->LastReport().End, RunEnd::Completed) << form->LastReport().Failure;
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_GT(fs::file_size(pdf), 500u);
}

// A batch run to the printer on a machine without one keeps its results in
// a file of the study folder, says which, and leaves the choice of the
// printer for the next run; a file of that name already there is left alone.
TEST_F(AnalysisWindow, BatchRunWithoutAPrinterKeepsItsResultsInAFile) {
    auto form = OpenDemo();
    form->SetEditorText("STUDY Satisfaction\nTITLE Printed list\nSELECT 1-3\nLIST ID REGION\n..\n");
    // Takes the first file name, so that the run has to move on to Printer Results 2.rtf and leave
    // this text as it is.
    const std::string earlier = project.Write("Printer Results.rtf", "kept");
    form->BatchPrinter.setPrinterName(QString()); // no printer installed
    QString said;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<RunDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->ProceduresButton[0]->click();
        dialog->ModeButton[static_cast<int>(RunMode::Batch)]->click();
        dialog->OutputButton[static_cast<int>(RunOutput::Printer)]->click();
        // RunWith does not fit here: the message about the missing printer opens inside the
        // dialog's OK click, so its handler has to be set from within the handler of the Run
        // dialog.
        WhenModalShows([&](QWidget* message) {
            auto* box = qobject_cast<QMessageBox*>(message);
            ASSERT_NE(box, nullptr);
            said = box->text();
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Run"));
            ClickButton(box, QStringLiteral("OK"));
        });
        dialog->OKButton->click();
    });
    QTest::mouseClick(form->RunButton, Qt::LeftButton);
    // Waits for the text that the inner handler stores, which shows that the user was told before
    // the results are looked for.
    ASSERT_TRUE(WaitFor([&] { return !said.isEmpty(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !form->Running(); }, 60000));
    EXPECT_EQ(form->LastReport().End, RunEnd::Completed) << form->LastReport().Failure;
    const std::string kept = project.File("Printer Results 2.rtf");
    EXPECT_EQ(said,
              QStringLiteral("No printer is installed, so the results of this run cannot be printed. They go "
                             "to the file %1 instead.")
                  .arg(PathToQt(kept)));
    const std::string batch = Contents(kept);
    EXPECT_EQ(batch.substr(0, 5), "{\\rtf");
    EXPECT_NE(batch.find("Printed list"), std::string::npos);
    EXPECT_EQ(Contents(earlier), "kept");
    EXPECT_EQ(Settings().Output, static_cast<int>(RunOutput::Printer));
}

} // namespace

namespace {

// The results window, once it is shown.
ResultsForm* ShownResultsForm() {
    // Searches the program's top-level windows, because the tests hold no pointer to the results
    // window. The result is null when none is visible, which the batch run below uses to see that
    // the window has gone.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<ResultsForm*>(widget); form && form->isVisible()) return form;
    return nullptr;
}

TEST_F(AnalysisWindow, RunsShowTheirResultsInTheResultsWindow) {
    auto form = OpenDemo();
    // Connects the real results window, where other tests put a callback of their own into
    // ResultsViewer.
    ConnectResultsWindow(*form);

    // A batch run: every procedure's window steps on by itself and the
    // batch file holds the results.
    RunWith(*form, RunMode::Batch, RunOutput::File, QStringLiteral("viawindow"));
    ASSERT_TRUE(WaitFor([&] { return form->Running(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !form->Running(); }, 180000));
    EXPECT_EQ(form->LastReport().End, RunEnd::Completed) << form->LastReport().Failure;
    const std::string batch = Contents(project.File("viawindow.rtf"));
    EXPECT_EQ(batch.substr(0, 5), "{\\rtf");
    EXPECT_NE(batch.find("Respondents who left a comment"), std::string::npos);
    // A batch run steps through its documents by itself and must not leave a window open for the
    // user to close.
    EXPECT_EQ(ShownResultsForm(), nullptr);

    // An interactive run: the first procedure's results wait in the window
    // (in its own modal loop); Quit there ends the run.
    QString caption;
    // While results are shown, the window's own event loop keeps this function from going on. A
    // timer is served by that loop as well, so it can look for the window every 50 milliseconds
    // and close it.
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ResultsForm* results = ShownResultsForm();
        // Shown once its document has been read on its worker.
        if (results == nullptr || results->FileJobRunning()) return;
        // Stopped before Quit, so that a further tick does not act on a window that is closing.
        watch.stop();
        caption = results->windowTitle();
        SaveScreenshot(results, QStringLiteral("analysis-results-window"));
        results->QuitButton_Click();
    });
    watch.start();
    RunWith(*form, RunMode::Interactive);
    ASSERT_TRUE(WaitFor([&] { return !form->Running(); }, 120000));
    // Quit in the results window counts as stopping the run, so the remaining procedures are not
    // shown.
    EXPECT_EQ(form->LastReport().End, RunEnd::Stopped);
    EXPECT_EQ(caption, "Results File: ANALYST");
}

} // namespace

namespace {

TEST_F(AnalysisWindow, EditMenuSaysWhatUndoAndRedoWouldDo) {
    auto form = OpenDemo();
    form->SetEditorText("STUDY Satisfaction\nLIST\n");
    QTextEdit* text = form->AnalysisText;
    text->setFocus();
    // With a length the anchor stays at the first position and the caret goes that many characters
    // on, which selects them. With 0 nothing is selected.
    const auto putCaret = [&](int at, int length = 0) {
        QTextCursor c = text->textCursor();
        c.setPosition(at);
        c.setPosition(at + length, QTextCursor::KeepAnchor);
        text->setTextCursor(c);
    };
    // An action and what the Edit menu has to say after it. The steps work on one text and one
    // undo history, so a step starts from what the one before it left; a new step in the middle
    // changes what the later ones meet.
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* undo;
        bool undoEnabled;
        const char* redo;
        bool redoEnabled;
        const char* line2; // the second line after the step
    };
    const Step steps[] = {
        {"a fresh text", [] {}, "Undo", false, "Redo", false, "LIST"},
        {"typing",
         [&] {
             putCaret(23);
             QTest::keyClicks(text, QStringLiteral(" AGE"));
         },
         "Undo Input", true, "Redo", false, "LIST AGE"},
        {"backspace", [&] { QTest::keyClick(text, Qt::Key_Backspace); }, "Undo Deletion", true, "Redo", false,
         "LIST AG"},
        {"undo by the menu", [&] { form->AnalysisEditUndo->trigger(); }, "Undo Input", true, "Redo Deletion",
         true, "LIST AGE"},
        {"undo by the key", [&] { QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier); }, "Undo", false,
         "Redo Input", true, "LIST"},
        {"redo by the menu", [&] { form->AnalysisEditRedo->trigger(); }, "Undo Input", true, "Redo Deletion",
         true, "LIST AGE"},
        {"typing over a selection",
         [&] {
             putCaret(19, 4);
             QTest::keyClicks(text, QStringLiteral("FREQ"));
         },
         "Undo Input", true, "Redo", false, "FREQ AGE"},
        {"cut",
         [&] {
             putCaret(23, 4);
             form->CutButton_Click();
         },
         "Undo Deletion", true, "Redo", false, "FREQ"},
        {"paste", [&] { form->PasteButton_Click(); }, "Undo Input", true, "Redo", false, "FREQ AGE"},
        {"undo of the paste", [&] { form->AnalysisEditUndo->trigger(); }, "Undo Deletion", true, "Redo Input",
         true, "FREQ"},
        {"delete key",
         [&] {
             putCaret(19);
             QTest::keyClick(text, Qt::Key_Delete);
         },
         "Undo Deletion", true, "Redo", false, "REQ"},
    };
    for (const Step& step : steps) {
        step.act();
        // The captions are worked out when the menu is about to show. Sending the signal by hand
        // brings them up to date without opening the menu at each step.
        emit form->AnalysisEditMenu->aboutToShow();
        EXPECT_EQ(form->AnalysisEditUndo->text(), QString::fromLatin1(step.undo)) << step.what;
        EXPECT_EQ(form->AnalysisEditUndo->isEnabled(), step.undoEnabled) << step.what;
        EXPECT_EQ(form->AnalysisEditRedo->text(), QString::fromLatin1(step.redo)) << step.what;
        EXPECT_EQ(form->AnalysisEditRedo->isEnabled(), step.redoEnabled) << step.what;
        EXPECT_EQ(text->document()->findBlockByNumber(1).text(), QString::fromLatin1(step.line2))
            << step.what;
    }

    form->AnalysisEditMenu->popup(form->mapToGlobal(QPoint(40, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->AnalysisEditMenu));
    EXPECT_EQ(form->AnalysisEditUndo->text(), QStringLiteral("Undo Deletion"));
    SaveScreenshot(form->AnalysisEditMenu, QStringLiteral("analysis-edit-menu"));
    form->AnalysisEditMenu->close();

    // Opening a file starts afresh.
    ASSERT_TRUE(form->LoadProcedureFile(project.File("Satisfaction.pro")));
    // Loading drops the undo history. Were it kept, Undo could bring text of the former file into
    // the new one.
    emit form->AnalysisEditMenu->aboutToShow();
    EXPECT_EQ(form->AnalysisEditUndo->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(form->AnalysisEditUndo->isEnabled());
}

TEST_F(AnalysisWindow, SystemAndHelpMenusOpenGraphSettingsAndUpdates) {
    auto form = OpenDemo();
    // Graph Creation Settings: the results window's dialog, centred on the screen.
    bool shown = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<GraphLayout*>(modal);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        const QPoint screen = dialog->screen()->availableGeometry().center();
        // The frame is measured, title bar included. Half of an odd size does not come out whole,
        // so a difference of 2 pixels is allowed.
        EXPECT_NEAR(dialog->frameGeometry().center().x(), screen.x(), 2);
        EXPECT_NEAR(dialog->frameGeometry().center().y(), screen.y(), 2);
        SaveScreenshot(dialog, QStringLiteral("analysis-graph-settings"));
        dialog->CloseButton->click();
    });
    form->AnalysisSystemGraphs->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(form->AnalysisSystemGraphs->text(), QStringLiteral("&Graph Creation Settings"));

    // Software Updates: the update dialog, waiting for the user to start.
    shown = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<DownloadUpdates*>(modal);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        // The dialog has to open idle, so that nothing is fetched until the user asks for it.
        EXPECT_FALSE(dialog->Running());
        dialog->Cancel_Click();
    });
    form->AnalysisHelpUpdate->trigger();
    EXPECT_TRUE(shown);

    // The two settings items can be hidden and shown again; the rest stay.
    const auto visible = [&] {
        return std::pair{form->AnalysisSystemFonts->isVisible(), form->AnalysisSystemGraphs->isVisible()};
    };
    QAction* topline = form->AnalysisSystemMenu->findChild<QAction*>(QStringLiteral("AnalysisSystemTopline"));
    ASSERT_NE(topline, nullptr);
    EXPECT_EQ(visible(), std::pair(true, true));
    // 0 hides and -1 shows, as in the other flags of the settings. Despite the method's name it is
    // Fonts and Graphs that go, while the Topline item stays.
    form->ShowSystemAutoTopline(0);
    EXPECT_EQ(visible(), std::pair(false, false));
    EXPECT_TRUE(topline->isVisible());
    form->ShowSystemAutoTopline(-1);
    EXPECT_EQ(visible(), std::pair(true, true));
}

TEST_F(AnalysisWindow, UtilitiesNotInThisVersionSayWhy) {
    Settings().AllowSpecialUtilities = 0;
    {
        // Lives in a block of its own, so that it is gone before the setting changes and the next
        // window is built.
        AnalysisForm plain;
        EXPECT_FALSE(plain.AnalysisConversionsMenu->menuAction()->isVisible());
    }
    Settings().AllowSpecialUtilities = -1;
    auto form = OpenDemo();
    EXPECT_TRUE(form->AnalysisConversionsMenu->menuAction()->isVisible());
    form->AnalysisUtilitiesMenu->popup(form->mapToGlobal(QPoint(200, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->AnalysisUtilitiesMenu));
    SaveScreenshot(form->AnalysisUtilitiesMenu, QStringLiteral("analysis-utilities-menu"));
    form->AnalysisUtilitiesMenu->close();
    // An unsaved edit is placed in memory as a probe: writing the codebook would put it on the
    // disk, and reading the file again would lose it. The checks at the end look for both.
    Codebook().VarQuestions[2] = "Edited in the window";
    Codebook().CodebookChanged = -1;
    const std::pair<const char*, const char*> items[] = {
        {"ImpExp0", "Importing data files is not part of this version of Orvalis."},
        {"mnuMerge1", "Merging variables and data is not part of this version of Orvalis."},
        {"AnalysisUtilities3", "Aggregating data is not part of this version of Orvalis."},
        {"Sample1", "The random digit dialing table is not part of this version of Orvalis."},
        {"AnalysisUtilities7", "The statistics calculator is not part of this version of Orvalis."},
        {"mnuSpecial1", "The date conversion is not part of this version of Orvalis."},
    };
    for (const auto& [name, message] : items) {
        QAction* item = form->AnalysisUtilitiesMenu->findChild<QAction*>(QString::fromLatin1(name));
        if (item == nullptr) {
            for (QMenu* sub : form->AnalysisUtilitiesMenu->findChildren<QMenu*>())
                if ((item = sub->findChild<QAction*>(QString::fromLatin1(name))) != nullptr) break;
        }
        ASSERT_NE(item, nullptr) << name;
        QString text, title;
        WhenModalShows([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            title = box->windowTitle();
            ClickButton(box, QStringLiteral("OK"));
        });
        // trigger() comes back after the message has been answered, so text and title are filled
        // by the time they are compared.
        item->trigger();
        EXPECT_EQ(text, QString::fromLatin1(message)) << name;
        EXPECT_EQ(title, QStringLiteral("Orvalis")) << name;
    }
    // Nothing was written or read again: the edit is still in memory only.
    EXPECT_EQ(Codebook().VarQuestions[2], "Edited in the window");
    EXPECT_NE(Codebook().CodebookChanged, 0);
    EXPECT_EQ(Contents(project.File("Satisfaction.cod")).find("Edited in the window"), std::string::npos);
}

TEST_F(AnalysisWindow, UtilitiesGetTheEditedStudyAndItIsReadAgainAfterwards) {
    Settings().ShowVariables = -1;
    Settings().AllowSpecialUtilities = -1;
    auto form = OpenDemo();
    ASSERT_GT(form->VariableNames->count(), 2);
    // Copied before a utility changes anything, because the loop puts this name and this row back
    // for each case.
    const std::string first = Codebook().VarNames[1];
    const QString firstItem = form->VariableNames->item(0)->text();
    const std::string codebook = project.File("Satisfaction.cod");

    // A stand-in for a utility that changes the study's codebook file.
    std::vector<UtilityRequest> requests;
    bool editOnDisk = false;
    form->UtilityWindows = [&](const UtilityRequest& request) {
        requests.push_back(request);
        // Looked up when the utility is called and before it writes the file itself, so an edit
        // found on the disk shows that the window saved the study first.
        editOnDisk = Contents(codebook).find("Edited in the window") != std::string::npos;
        CodebookTables& cb = Codebook();
        // The new name is put in for the write alone; then the name and the flag go back. The file
        // changes while the memory does not, so CHANGED_BY_UTILITY can reach the list just by a
        // fresh read of the file.
        const std::string kept = cb.VarNames[1];
        const int16_t changed = cb.CodebookChanged;
        cb.VarNames[1] = "CHANGED_BY_UTILITY";
        std::string path = codebook;
        EXPECT_TRUE(WriteCodeBook(path));
        cb.VarNames[1] = kept;
        cb.CodebookChanged = changed;
        return true;
    };
    // The last field tells whether the window saves the study before the utility and reads it
    // again afterwards. Of the five cases the currency conversion is the one where neither
    // happens.
    struct Case {
        const char* name;
        AnalysisUtility utility;
        bool studyWrittenAndRead;
    };
    const Case cases[] = {
        {"Sample2", AnalysisUtility::SelectRecords, true},
        {"mnuSpecial0", AnalysisUtility::Currency, false},
        {"CBook0", AnalysisUtility::QuickCodebook, true},
        {"AnalysisUtilities6", AnalysisUtility::CompareData, true},
        {"ImpExp1", AnalysisUtility::Export, true},
    };
    for (const Case& c : cases) {
        // The study on the disk as it was, and an edit in the window.
        Codebook().VarNames[1] = first;
        Codebook().VarQuestions[2] = "Question on the disk";
        std::string path = codebook;
        ASSERT_TRUE(WriteCodeBook(path));
        // The file and the memory now hold different questions, so whichever is found later tells
        // whether a write took place.
        Codebook().VarQuestions[2] = "Edited in the window";
        Codebook().CodebookChanged = -1;
        // The row may still show the name from the case before. It is put back by hand, so that a
        // change seen below belongs to this case.
        form->VariableNames->item(0)->setText(firstItem);

        QAction* item = nullptr;
        for (QMenu* sub : form->AnalysisUtilitiesMenu->findChildren<QMenu*>())
            if ((item = sub->findChild<QAction*>(QString::fromLatin1(c.name))) != nullptr) break;
        if (item == nullptr)
            item = form->AnalysisUtilitiesMenu->findChild<QAction*>(QString::fromLatin1(c.name));
        ASSERT_NE(item, nullptr) << c.name;
        item->trigger();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().utility, c.utility) << c.name;
        EXPECT_EQ(editOnDisk, c.studyWrittenAndRead) << c.name;
        const QString shown = form->VariableNames->item(0)->text();
        if (c.studyWrittenAndRead) {
            EXPECT_EQ(shown, QStringLiteral("1. CHANGED_BY_UTILITY")) << c.name;
            EXPECT_EQ(Codebook().VarNames[1], "CHANGED_BY_UTILITY") << c.name;
            EXPECT_EQ(form->CodebookPath(), codebook) << c.name;
        } else {
            // The conversions leave the list and the edit in memory as they were.
            EXPECT_EQ(shown, firstItem) << c.name;
            EXPECT_EQ(Codebook().VarQuestions[2], "Edited in the window") << c.name;
            EXPECT_NE(Codebook().CodebookChanged, 0) << c.name;
        }
    }
    // Export is the last case, so the last request is the one that carries its caption and mode.
    EXPECT_EQ(requests.back().importExport.caption, "Export From Orvalis");
    EXPECT_EQ(requests.back().importExport.exportMode, 1);
}

TEST_F(AnalysisWindow, PrintingWithoutAPrinterAsksForAPdfFile) {
    auto form = OpenDemo();
    const std::string pdf = project.File("chosen.pdf");
    QString caption;
    bool asked = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<PrintProceduresDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->Printer.setPrinterName(QString()); // no printer
        WhenModalShows([&](QWidget* chooser) {
            auto* files = qobject_cast<QFileDialog*>(chooser);
            ASSERT_NE(files, nullptr);
            asked = true;
            // The name is typed without an ending, and the file that results has to be chosen.pdf.
            ChooseFile(files, project.File("chosen"));
        });
        dialog->OKButton->click();
        // Read after the click and while the dialog still exists; the label now names the file in
        // place of a printer.
        caption = dialog->PrinterLabel->text();
    });
    QTest::mouseClick(form->PrintButton, Qt::LeftButton);
    EXPECT_TRUE(asked);
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_GT(fs::file_size(pdf), 500u);
    EXPECT_EQ(caption, QStringLiteral("Printer:  ") + PathToQt(pdf));

    // Cancelling the file name prints nothing and leaves the dialog open.
    bool stayed = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = dynamic_cast<PrintProceduresDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->Printer.setPrinterName(QString());
        EXPECT_EQ(dialog->PrinterLabel->text().left(10), QStringLiteral("Printer:  "));
        // reject() closes the file dialog as its Cancel button would, so no name comes back.
        WhenModalShows([](QWidget* chooser) { static_cast<QDialog*>(chooser)->reject(); });
        dialog->OKButton->click();
        stayed = dialog->isVisible();
        EXPECT_TRUE(dialog->PrintedText().empty());
        dialog->CancelButton->click();
    });
    QTest::mouseClick(form->PrintButton, Qt::LeftButton);
    EXPECT_TRUE(stayed);
}

TEST_F(AnalysisWindow, ControlCharactersAreShownInEveryWindowUntilHidden) {
    // The flag is shared by the whole program, so an earlier test could have left it on. It is
    // cleared before the window is built.
    AnalysisControlCharacters() = 0;
    auto form = OpenDemo();
    QAction* item = form->AnalysisViewControlCharacters;
    // Looks at the document's text options, where Qt keeps the flag for drawing tabs and blanks,
    // so it checks the display itself and not just the menu item.
    const auto shownIn = [](AnalysisForm& w) {
        return (w.AnalysisText->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces) !=
               0;
    };
    const QString pilcrow(QChar(0x00B6));
    // The caption names what a click would do and not the present state: Show while the characters
    // are hidden, Hide once they are drawn.
    EXPECT_EQ(item->text(), QStringLiteral("Show ") + pilcrow);
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(shownIn(*form));

    item->trigger();
    EXPECT_EQ(AnalysisControlCharacters(), -1);
    EXPECT_EQ(item->text(), QStringLiteral("Hide ") + pilcrow);
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(shownIn(*form));
    // The flag is the program's: a window opened later shows them too.
    {
        AnalysisForm other;
        EXPECT_TRUE(shownIn(other));
        EXPECT_EQ(other.AnalysisViewControlCharacters->text(), QStringLiteral("Hide ") + pilcrow);
        other.AnalysisViewControlCharacters->trigger();
    }
    // The other window has switched the shared flag off, and nothing has told this window of it
    // yet.
    EXPECT_EQ(AnalysisControlCharacters(), 0);
    // This window catches up when its View menu opens.
    for (QMenu* menu : form->menuBar()->findChildren<QMenu*>())
        if (menu->actions().contains(item)) emit menu->aboutToShow();
    EXPECT_FALSE(shownIn(*form));
    EXPECT_EQ(item->text(), QStringLiteral("Show ") + pilcrow);
}

TEST_F(AnalysisWindow, TheWaitPanelStaysAboveTheDetailPanel) {
    Settings().ShowVariables = -1;
    auto form = OpenDemo();
    QWidget* area = form->PleaseWait->parentWidget();
    // The order of children says something about stacking among siblings alone, so both panels
    // need the same parent for the check below to mean anything.
    ASSERT_EQ(area, form->DetailPanel->parentWidget());
    // A later sibling lies above an earlier one.
    const auto waitOnTop = [&] {
        const QObjectList order = area->children();
        return order.indexOf(form->PleaseWait) > order.indexOf(form->DetailPanel);
    };
    form->ShowVariableDetail(2);
    form->ToggleVariableDetail();
    ASSERT_TRUE(form->DetailPanel->isVisible());
    EXPECT_TRUE(waitOnTop());
    // A new size lays the window out again, and opening the detail panel once more brings it
    // forward. Neither may lift it above the wait panel, which would then be covered during a run.
    form->resize(form->width() + 60, form->height() + 40);
    EXPECT_TRUE(waitOnTop());
    form->ToggleVariableDetail();
    form->ToggleVariableDetail();
    EXPECT_TRUE(waitOnTop());
}

TEST_F(AnalysisWindow, SystemMenuShowsResultsAndRefusesAMissingTableOfContents) {
    auto form = OpenDemo();
    std::vector<std::string> shown;
    form->ResultsViewer = [&](const ShownResults& results) {
        shown.push_back(results.Path);
        return true;
    };
    // Results Editor: the results window with an empty document.
    form->AnalysisSystemMenu->findChild<QAction*>(QStringLiteral("AnalysisSystemResults"))->trigger();
    // An empty path is how the window asks for an empty document.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "");

    // No table-of-contents list yet: the message, and no window.
    QString text;
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        ClickButton(box, QStringLiteral("OK"));
    });
    form->AnalysisSystemMenu->findChild<QAction*>(QStringLiteral("AnalysisSystemTableOfContents"))->trigger();
    EXPECT_EQ(text, QStringLiteral("Table of Contents file does not exist."));
    // Still the one call from the Results item: a missing list must not open a window after the
    // message.
    EXPECT_EQ(shown.size(), 1u);
}

} // namespace

namespace {

// While a procedure runs on its own state, this thread opens another study
// into the program's tables and reads the variable list from them; the run
// reads its study undisturbed. (Run under make test-tsan, this shows that
// the two threads share no table.)
TEST_F(AnalysisWindow, TheWindowReadsAStudyWhileAProcedureRunsOnItsOwn) {
    // A large study: the demo's records many times over.
    std::string records;
    {
        // The data ends with the byte 0x1A, which is cut off before the copies are joined and put
        // back once at the end of Big.dat. Left in, it would stand after each copy. If the byte
        // were missing, erase would throw, since npos lies beyond the end.
        std::string data = Contents(project.File("Satisfaction.dat"));
        data.erase(data.find('\x1a'));
        std::string all;
        all.reserve(data.size() * 300);
        for (int i = 0; i < 300; ++i)
            all += data;
        records = std::move(all);
    }
    fs::copy_file(project.File("Satisfaction.cod"), project.File("Big.cod"));
    ASSERT_TRUE(ReplaceFile(project.File("Big.dat"), records + "\x1a").Ok);
    // The procedure computes a new variable and describes two, which is why two documents are
    // expected at the end. A second variable also makes the run read its study again while this
    // thread is busy with the demo.
    ASSERT_TRUE(ReplaceFile(project.File("Big.pro"), "STUDY Big\r\nNEW (N4.2) MEANSAT\r\n"
                                                     "AVERAGE MEANSAT = OVERALL, QUALITY, STAFF, VALUE\r\n"
                                                     "DESCRIPTIVE OVERALL MEANSAT\r\n..\r\n")
                    .Ok);
    auto form = std::make_unique<AnalysisForm>();
    form->show();
    ASSERT_TRUE(form->LoadProcedureFile(project.File("Big.pro")));

    // The run waits at its first report of records read until this thread
    // has begun reading, so that the reading overlaps the record loop.
    std::mutex mutex;
    std::condition_variable changed;
    bool reading = false;
    std::atomic<int> reports{0};
    // Called from the run's side while this thread waits, so the count is atomic and the flag is
    // guarded by the mutex.
    form->RunProgressWatch = [&](const RunProgress& progress) {
        // A report without records comes before the record loop, and holding the run there would
        // be too early for the two kinds of reading to overlap.
        if (progress.RecordsRead == 0) return;
        // fetch_add gives the value from before, so the first report waits and the later ones
        // pass. The limit of two minutes lets the run go on even if the flag is not set by then.
        if (reports.fetch_add(1) == 0) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait_for(lock, std::chrono::minutes(2), [&] { return reading; });
        }
    };
    int shown = 0;
    form->ResultsViewer = [&](const ShownResults& results) {
        ++shown;
        EXPECT_TRUE(fs::exists(results.Path));
        return true;
    };
    RunWith(*form, RunMode::Interactive);
    // From here on the run stands in its first report of records, until the flag below lets it go.
    ASSERT_TRUE(WaitFor([&] { return reports.load() > 0; }, 120000));

    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so that the change cannot fall between the waiting thread's check
        // of the flag and its going to sleep, where the notice would be lost.
        reading = true;
    }
    changed.notify_all();
    // Read the demo study and every variable of it, again and again, while
    // the run reads on, writes its results and reads its study again for the
    // second variable; this thread's events go on (the results are shown
    // here).
    int rounds = 0;
    while (form->Running()) {
        int16_t flag = 0;
        std::string message;
        // Fills the tables behind Codebook() afresh in each round. A run that still used them
        // would find its study replaced by the demo in the middle of its records.
        ReadCodeBook(0, project.File("Satisfaction"), flag, message);
        ASSERT_EQ(flag, 0) << message;
        const CodebookTables& cb = Codebook();
        ASSERT_GT(cb.VarCount, 0);
        for (int n = 1; n <= cb.VarCount; ++n) {
            form->ShowVariableDetail(n);
            // Reads back through the panel, so a table changed by the run while it is being shown
            // would come out as a wrong format.
            ASSERT_EQ(form->DetailFormat->text(), FromCp1252(cb.VarFormats[n])) << n;
        }
        // The run hands its results to this thread through events, so without this call the loop
        // would hold up the run it is waiting for.
        QApplication::processEvents();
        ++rounds;
        ASSERT_LT(rounds, 200000) << "the run does not end";
    }
    // More than one round shows that the reading did go on beside the run and was not over before
    // it mattered.
    EXPECT_GT(rounds, 1);
    EXPECT_EQ(form->LastReport().End, RunEnd::Completed) << form->LastReport().Failure;
    EXPECT_EQ(shown, 2); // a document for each variable
}

} // namespace

// F1 and the toolbar's Help open the analysis window's own page in the help
// window, over the analysis window; the page names every item of its menus.
TEST_F(AnalysisWindow, HelpOpensThePageThatDescribesTheWindowOverIt) {
    AnalysisForm form;
    form.resize(500, 400);
    form.move(100, 80);
    // There is one help window for the program, reached through Instance(), so it can be given its
    // size before F1 shows it.
    HelpWindow::Instance()->resize(400, 300); // both fit the small offscreen screen
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F1);
    HelpWindow* help = HelpWindow::Instance();
    ASSERT_TRUE(help->isVisible());
    EXPECT_EQ(QFileInfo(help->CurrentPage()).fileName(), QStringLiteral("100.html"));
    EXPECT_TRUE(help->LastTopicFound());
    // manhattanLength adds the distance across to the distance down, so the two centres may lie 40
    // pixels apart in sum.
    const QPoint offset = help->frameGeometry().center() - form.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 40) << "the help window opens centred over its owner";
    // Closed before the button is tried, because a window left open by F1 would show the right
    // page already and prove nothing about the button.
    HelpWindow::CloseIfOpen();
    form.HelpButton->click();
    EXPECT_EQ(QFileInfo(HelpWindow::Instance()->CurrentPage()).fileName(), QStringLiteral("100.html"));
    HelpWindow::CloseIfOpen();
    // The result lists the menu items that the page does not mention, so an item added to a menu
    // without a word in 100.html fails here by name.
    EXPECT_EQ(ItemsMissingFromHelpPage(&form, QStringLiteral(ORVALIS_SHARE_DIR "/help/100.html")), "");
}
