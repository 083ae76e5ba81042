// The design grid driven as a user drives it: typing into cells, Tab, the row
// commands, a library copy, saving, and its dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdio>

#include "WindowTest.h"
#include "base/SafeFile.h"
#include "design/codebook/CodebookSetup.h"
#include "design/codebook/forms/CodebookGridModel.h"
#include "design/codebook/forms/DataFilesQuery.h"
#include "design/codebook/forms/DesignGrid.h"
#include "design/codebook/forms/DesignPrint.h"
#include "design/codebook/forms/GridDefaults.h"
#include "forms/HelpTopics.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace {

class DesignGridWindow : public CodebookStateTest {
protected:
    void SetUp() override {
        ResetSettings();
        BuildCodebook(
            {{"AGE", "N2", "1=Young;3^^2=Old^^"}, {"SEX", "N1", "1=Male^^2=Female^^"}, {"CITY", "A12"}});
        Codebook().VarQuestions[1] = "How old are you?";
        Codebook().VarQuestions[2] = "Are you male or female?";
        Codebook().VarMissingAllowedFlags[2] = -1;
        Codebook().CodebookChanged = 0;
    }
    void TearDown() override {
        ResetSettings();
        CodebookStateTest::TearDown();
    }

    std::unique_ptr<DesignGrid> Open() {
        auto grid = std::make_unique<DesignGrid>();
        grid->StudyName = "Survey";
        grid->resize(1000, 520);
        grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        return grid;
    }
    static QString Cell(DesignGrid& grid, int row, int column) {
        return grid.Model->index(CodebookGridModel::ModelRow(row), column).data().toString();
    }
    static void ClickCell(DesignGrid& grid, int row, int column) {
        const QModelIndex index = grid.Model->index(CodebookGridModel::ModelRow(row), column);
        grid.Grid1->scrollTo(index);
        QTest::mouseClick(grid.Grid1->viewport(), Qt::LeftButton, {}, grid.Grid1->visualRect(index).center());
    }
    static void TypeInto(QWidget* editor, const QString& text) {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
        if (auto* box = qobject_cast<QPlainTextEdit*>(editor)) box->selectAll();
        QTest::keyClicks(editor, text);
    }

    ScopedPlatform platform;
    TempDir dir;
};

TEST_F(DesignGridWindow, ShowsTheCodebookAndTypingCreatesAVariable) {
    auto grid = Open();
    EXPECT_EQ(grid->windowTitle(), QStringLiteral("Codebook:  Survey"));
    EXPECT_EQ(grid->Model->rowCount(), 4);
    EXPECT_EQ(Cell(*grid, 1, 1), QStringLiteral("AGE"));
    EXPECT_EQ(Cell(*grid, 1, 5), QStringLiteral("1=Young;3"));
    EXPECT_EQ(Cell(*grid, 2, 6), QStringLiteral("X"));
    EXPECT_TRUE(grid->Grid1->isColumnHidden(3));
    SaveScreenshot(grid.get(), "design-grid");

    // Name, Tab, format, Tab (past the hidden start column), label, Tab, value labels.
    ClickCell(*grid, 4, 1);
    ASSERT_TRUE(grid->FloaterNoSB->isVisible());
    TypeInto(grid->FloaterNoSB, "income");
    QTest::keyClick(grid->FloaterNoSB, Qt::Key_Tab);
    EXPECT_EQ(grid->GridCol, 2);
    EXPECT_EQ(Codebook().VarCount, 3);
    TypeInto(grid->FloaterNoSB, "n6");
    QTest::keyClick(grid->FloaterNoSB, Qt::Key_Tab);
    EXPECT_EQ(Codebook().VarCount, 4);
    EXPECT_EQ(Codebook().VarFormats[4], "N6");
    EXPECT_EQ(Codebook().VarStartColumns[4], 16);
    EXPECT_EQ(grid->Model->rowCount(), 5);
    ASSERT_TRUE(grid->Floater->isVisible());
    EXPECT_EQ(grid->GridCol, 4);
    TypeInto(grid->Floater, "Yearly income");
    QTest::keyClick(grid->Floater, Qt::Key_Return);
    QTest::keyClicks(grid->Floater, "before tax");
    QTest::keyClick(grid->Floater, Qt::Key_Tab);
    EXPECT_EQ(Codebook().VarQuestions[4], "Yearly income before tax");
    TypeInto(grid->Floater, "1=Low");
    QTest::keyClick(grid->Floater, Qt::Key_Return);
    QTest::keyClick(grid->Floater, Qt::Key_Return);
    QTest::keyClicks(grid->Floater, "2=High");
    SaveScreenshot(grid.get(), "design-grid-editing");
    QTest::keyClick(grid->Floater, Qt::Key_Escape);
    EXPECT_FALSE(grid->Floater->isVisible());
    EXPECT_EQ(Codebook().VarResponses[4], "1=Low^^2=High^^");
    EXPECT_EQ(Cell(*grid, 4, 1), QStringLiteral("income"));
    EXPECT_EQ(Codebook().CodebookChanged, -1);

    // A flag cell toggles on a click.
    ClickCell(*grid, 4, 8);
    EXPECT_EQ(Codebook().VarCapsLockFlags[4], -1);
    EXPECT_EQ(Cell(*grid, 4, 8), QStringLiteral("X"));
}

// Help opens the grid's own page, which names every item of the grid's
// menus; deleting a variable asks first.
TEST_F(DesignGridWindow, HelpOpensTheGridPageAndDeletingAsks) {
    auto grid = Open();
    grid->mnuHelpContents->trigger();
    QTest::mouseClick(grid->HelpButton, Qt::LeftButton);
    ASSERT_EQ(platform.help.requests.size(), 2u);
    for (const HelpRequest& request : platform.help.requests)
        EXPECT_EQ(request.contextNumber, kCodebookGridHelp);
    EXPECT_EQ(ItemsMissingFromHelpPage(grid.get(), QStringLiteral(ORVALIS_SHARE_DIR "/help/49.html")), "");

    const int before = Codebook().VarCount;
    const std::string second = Codebook().VarNames[2];
    for (const auto& [answer, count] : {std::pair{kAnswerNo, before}, std::pair{kAnswerYes, before - 1}}) {
        SCOPED_TRACE(answer);
        ClickCell(*grid, 2, 1);
        platform.messages.QueueAnswer(answer);
        QTest::mouseClick(grid->DeleteButton, Qt::LeftButton);
        EXPECT_EQ(platform.messages.Last().text, "Delete variable 2 (" + second + ") with its labels?");
        EXPECT_EQ(Codebook().VarCount, count);
        EXPECT_EQ(Codebook().VarNames[2] == second, answer == kAnswerNo);
    }
}

TEST_F(DesignGridWindow, AFailedNameCheckKeepsTheEditorOnItsCell) {
    auto grid = Open();
    ClickCell(*grid, 2, 1);
    TypeInto(grid->FloaterNoSB, "1SEX");
    QTest::keyClick(grid->FloaterNoSB, Qt::Key_Tab);
    ASSERT_FALSE(platform.messages.Shown().empty());
    EXPECT_EQ(platform.messages.Last().title, "Variable Name Error");
    EXPECT_TRUE(grid->FloaterNoSB->isVisible());
    EXPECT_EQ(grid->GridCol, 1);
    EXPECT_EQ(grid->GridRow, 2);
    EXPECT_EQ(Codebook().VarNames[2], "SEX");
    TypeInto(grid->FloaterNoSB, "GENDER");
    QTest::keyClick(grid->FloaterNoSB, Qt::Key_Tab);
    EXPECT_EQ(Codebook().VarNames[2], "GENDER");
}

TEST_F(DesignGridWindow, RowCommandsMoveInsertDeleteAndDuplicate) {
    auto grid = Open();
    ClickCell(*grid, 1, 0);
    QTest::mouseClick(grid->DnButton, Qt::LeftButton);
    EXPECT_EQ(Names(), (std::vector<std::string>{"SEX", "AGE", "CITY"}));
    EXPECT_EQ(grid->GridRow, 2);
    // AGE's skip to variable 3 stays on CITY; AGE starts behind SEX now.
    EXPECT_EQ(Codebook().VarResponses[2], "1=Young;3^^2=Old^^");
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 2, 4}));

    ClickCell(*grid, 3, 0);
    QTest::mouseClick(grid->DnButton, Qt::LeftButton); // the last variable stays
    EXPECT_EQ(Codebook().VarCount, 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"SEX", "AGE", "CITY"}));
    QTest::mouseClick(grid->UpButton, Qt::LeftButton);
    EXPECT_EQ(Names(), (std::vector<std::string>{"SEX", "CITY", "AGE"}));
    EXPECT_EQ(Codebook().VarResponses[3], "1=Young;2^^2=Old^^");

    ClickCell(*grid, 2, 0);
    QTest::mouseClick(grid->InsertButton, Qt::LeftButton);
    EXPECT_EQ(Codebook().VarCount, 4);
    EXPECT_TRUE(grid->FloaterNoSB->isVisible());
    EXPECT_EQ(grid->GridRow, 2);
    EXPECT_EQ(grid->GridCol, 1);
    QTest::keyClick(grid->FloaterNoSB, Qt::Key_Escape);
    QTest::mouseClick(grid->DeleteButton, Qt::LeftButton);
    EXPECT_EQ(Names(), (std::vector<std::string>{"SEX", "CITY", "AGE"}));

    // Duplicate on the empty row builds a numbered series.
    ClickCell(*grid, 4, 0);
    QTest::mouseClick(grid->DupButton, Qt::LeftButton);
    QTest::keyClick(grid.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(Names(), (std::vector<std::string>{"SEX", "CITY", "AGE_1", "AGE_2", "AGE_3"}));
    EXPECT_EQ(grid->GridRow, 6);
    EXPECT_EQ(grid->Model->rowCount(), 6);
    EXPECT_EQ(Cell(*grid, 5, 4), QStringLiteral("How old are you?"));
}

TEST_F(DesignGridWindow, CopiesFromALibraryCodebook) {
    const std::string library =
        dir.Write("Lib.cod", "Version: 12.0\r\n\r\nName = Q1\r\nFormat = N1\r\n"
                             "Response = 1=Yes;3^^2=No^^\r\n\r\nName = Q2\r\nFormat = A4\r\n"
                             "\r\nName = Q3\r\nFormat = N2\r\nQuestion = Third\r\n");
    auto grid = Open();
    grid->OpenLibrary(library);
    ASSERT_TRUE(grid->AltPanel->isVisible());
    ASSERT_EQ(grid->AltNames->count(), 3);
    EXPECT_EQ(grid->AltNames->item(2)->text(), QStringLiteral("3. Q3"));
    SaveScreenshot(grid.get(), "design-grid-library");

    ClickCell(*grid, 2, 0);
    grid->AltNames->selectAll();
    QTest::mouseClick(grid->AltCopy, Qt::LeftButton);
    EXPECT_EQ(Names(), (std::vector<std::string>{"AGE", "Q1", "Q2", "Q3", "SEX", "CITY"}));
    // Q1's skip to library variable 3 names the copy of Q3.
    EXPECT_EQ(Codebook().VarResponses[2], "1=Yes;4^^2=No^^");
    // AGE's skip to CITY follows CITY down.
    EXPECT_EQ(Codebook().VarResponses[1], "1=Young;6^^2=Old^^");
    EXPECT_TRUE(grid->FloaterNoSB->isVisible());
    EXPECT_EQ(grid->GridRow, 2);
    EXPECT_TRUE(grid->AltNames->selectedItems().isEmpty());

    QTest::mouseClick(grid->AltClose, Qt::LeftButton);
    EXPECT_FALSE(grid->AltPanel->isVisible());
}

TEST_F(DesignGridWindow, SavesAndTheFileReadsBackEqual) {
    Codebook().CodebookPath = dir.File("Survey.cod");
    auto grid = Open();
    grid->DataFileExists = false;
    ClickCell(*grid, 3, 2);
    TypeInto(grid->FloaterNoSB, "A20");
    // Save with the editor open: the edit is part of what is saved.
    QTest::mouseClick(grid->SaveButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !grid->Saving(); }, 60000));
    EXPECT_TRUE(grid->FloaterNoSB->isVisible());
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    const std::vector<std::string> saved = Names();

    NewCodeBook();
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, dir.File("Survey.cod"), flag, message);
    ASSERT_EQ(flag, 0) << message;
    EXPECT_EQ(Names(), saved);
    EXPECT_EQ(Codebook().VarFormats[3], "A20");
    EXPECT_EQ(Codebook().VarResponses[1], "1=Young;3^^2=Old^^");
    EXPECT_EQ(Codebook().VarMissingAllowedFlags[2], -1);
    EXPECT_EQ(Codebook().NextFreeColumn, 24);
}

// A save that rewrites the data files the user chose: its "Please Wait"
// window (with Stop) has closed before the closing message shows.
TEST_F(DesignGridWindow, TheSavesProgressWindowClosesBeforeItsClosingMessage) {
    Codebook().CodebookPath = dir.File("Survey.cod");
    const std::string data = dir.Write("Survey.dat", "331Springfield \r\n712Shelbyville \r\n");
    Settings().CodebookSafety = 3;
    auto grid = Open();
    grid->DataFileExists = true;
    ClickCell(*grid, 1, 2);
    TypeInto(grid->FloaterNoSB, "N3");
    ProgressWindowWitness witness;
    WhenModalShows([](QWidget* modal) {
        auto* query = qobject_cast<DataFilesQuery*>(modal);
        ASSERT_NE(query, nullptr);
        QTest::mouseClick(query->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(grid->SaveButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !grid->Saving(); }, 60000));
    std::string rewritten;
    ASSERT_TRUE(ReadWholeFile(data, rewritten));
    EXPECT_EQ(rewritten, " 331Springfield \r\n 712Shelbyville \r\n");
    ExpectOneMessageAfterTheProgressWindow(
        witness, "Operation successful!\r\n\r\nThe codebook and data file(s) have been adjusted.");
}

// The browse for data files starts in the folder of the first file listed,
// or in the study's folder when none is.
TEST_F(DesignGridWindow, TheDataFileBrowseStartsInTheStudysFolder) {
    Settings().ProjectPath = dir.Path();
    TempDir elsewhere;
    const std::string other = elsewhere.Write("Other.dat", "1\r\n");
    struct Case {
        std::vector<std::string> files;
        std::string folder;
    };
    const Case cases[] = {{{}, dir.Path()}, {{other}, elsewhere.Path()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        DataFilesQuery query(nullptr, c.files);
        query.show();
        QString started;
        WhenModalShows([&](QWidget* modal) {
            auto* browse = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(browse, nullptr);
            started = browse->directory().absolutePath();
            browse->reject();
        });
        QTest::mouseClick(query.AddButton, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !started.isEmpty(); }));
        EXPECT_EQ(started.toStdString(), c.folder);
        EXPECT_EQ(query.Files(), c.files);
    }
}

TEST_F(DesignGridWindow, TheRightButtonCommitsAndMovesOnlyTheCurrentCell) {
    auto grid = Open();
    ClickCell(*grid, 1, 1);
    TypeInto(grid->FloaterNoSB, "YEARS");
    QTest::mouseClick(grid->FloaterNoSB, Qt::RightButton);
    EXPECT_FALSE(grid->FloaterNoSB->isVisible());
    EXPECT_EQ(Codebook().VarNames[1], "YEARS");
    const QModelIndex index = grid->Model->index(CodebookGridModel::ModelRow(3), 2);
    QTest::mouseClick(grid->Grid1->viewport(), Qt::RightButton, {}, grid->Grid1->visualRect(index).center());
    EXPECT_EQ(grid->Grid1->currentIndex().row(), CodebookGridModel::ModelRow(3));
    EXPECT_EQ(grid->GridRow, 1);
    EXPECT_FALSE(grid->FloaterNoSB->isVisible());
}

TEST_F(DesignGridWindow, ALockedCodebookKeepsItsStructure) {
    auto grid = std::make_unique<DesignGrid>();
    grid->CodebookLocked = true;
    grid->CurrentVariable = 2;
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    EXPECT_EQ(grid->GridRow, 2);
    for (QWidget* button : std::initializer_list<QWidget*>{grid->InsertButton, grid->DeleteButton,
                                                           grid->UpButton, grid->DnButton})
        EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(grid->mnuFileLoadLibrary->isEnabled());
    EXPECT_FALSE(grid->mnuEditInsert->isEnabled());
    // The empty row cannot be selected: the last variable is.
    ClickCell(*grid, 4, 1);
    EXPECT_EQ(grid->GridRow, 3);
    EXPECT_EQ(grid->FloaterNoSB->text(), QStringLiteral("CITY"));
    EXPECT_EQ(Codebook().VarCount, 3);
}

TEST_F(DesignGridWindow, ClosingHandsBackTheCurrentVariable) {
    auto grid = Open();
    ClickCell(*grid, 2, 4);
    TypeInto(grid->Floater, "Changed");
    QTest::keyClick(grid->Grid1, Qt::Key_Escape); // Escape in the grid closes it, keeping the edit
    EXPECT_EQ(grid->GridReturnRow, 2);
    EXPECT_EQ(Codebook().VarQuestions[2], "Changed");
}

TEST_F(DesignGridWindow, DataInputDefaultsAreStoredOnOkOnly) {
    Settings().DefaultAutoAdvance = 1;
    {
        GridDefaults dialog;
        dialog.show();
        EXPECT_TRUE(dialog.SSCheck2->isChecked());
        EXPECT_FALSE(dialog.SSCheck1->isChecked());
        SaveScreenshot(&dialog, "grid-defaults");
        QTest::mouseClick(dialog.SSCheck1, Qt::LeftButton, {}, QPoint(8, dialog.SSCheck1->height() / 2));
        QTest::mouseClick(dialog.Command2, Qt::LeftButton);
        EXPECT_EQ(Settings().DefaultMissingAllowed, 0);
    }
    GridDefaults dialog;
    dialog.show();
    QTest::mouseClick(dialog.SSCheck1, Qt::LeftButton, {}, QPoint(8, dialog.SSCheck1->height() / 2));
    QTest::mouseClick(dialog.Command1, Qt::LeftButton);
    EXPECT_EQ(Settings().DefaultMissingAllowed, -1);
    EXPECT_EQ(Settings().DefaultAutoAdvance, -1);
    EXPECT_EQ(Settings().DefaultCapsLock, 0);
    EXPECT_EQ(CodebookIo().DefaultMissingAllowed, -1);

    // The next variable created in the grid takes them; the others keep theirs.
    auto grid = Open();
    ClickCell(*grid, 4, 2);
    TypeInto(grid->FloaterNoSB, "N1");
    QTest::keyClick(grid->FloaterNoSB, Qt::Key_Escape);
    EXPECT_EQ(Codebook().VarCount, 4);
    EXPECT_EQ(Codebook().VarMissingAllowedFlags[5], -1);
    EXPECT_EQ(Codebook().VarMissingAllowedFlags[1], 0);
}

TEST_F(DesignGridWindow, PrintsTheCodebookToAnRtfFile) {
    DesignPrint dialog;
    dialog.StudyName = "Survey";
    dialog.show();
    EXPECT_EQ(dialog.Msg->text(), QStringLiteral("There are 3 variables in the codebook."));
    EXPECT_EQ(dialog.VariablesToPrint->text(), QStringLiteral("1-3"));
    EXPECT_FALSE(dialog.VariablesToPrint->isVisible());
    QTest::mouseClick(dialog.PrintSelected, Qt::LeftButton);
    EXPECT_TRUE(dialog.VariablesToPrint->isVisible());
    QTest::keyClicks(dialog.VariablesToPrint, "V1, V3");
    SaveScreenshot(&dialog, "design-print");
    dialog.PrintToFile->setChecked(true);
    dialog.PrintFilePath = dir.File("Listing.rtf");
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    std::string text;
    FILE* pipe = ::popen(("unrtf --text '" + dialog.PrintFilePath + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    ::pclose(pipe);
    for (const char* expected :
         {"Codebook Name: SURVEY", "Name: AGE (A)", "How old are you?", "1=Young", "Name: CITY (C)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("Name: SEX"), std::string::npos);
}

} // namespace
