// The coder window driven as a coder drives it: words examined, joined and
// excluded, words chosen, categories formed, records reviewed with check
// marks, categories joined, netted, moved, inserted and deleted by the
// grid, and the window left by "Analyze" or "Stop For Now".

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <atomic>
#include <thread>

#include "WindowTest.h"
#include "base/SafeFile.h"
#include "coding/CodingSession.h"
#include "coding/forms/CodingEntryDialog.h"
#include "coding/forms/CodingGridModel.h"
#include "coding/forms/CodingWindow.h"
#include "forms/QtPlatform.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace {

// Record 4 is blank, so ten records give nine responses. Records 1 and 7 are alike, and so are 2
// and 9. "delivery" stands in records 1, 3 and 7, "friendly" in 2, 6 and 9, and "price" in 5 and
// 8, once as "Prices"; the counts and record numbers in the tests follow from this.
const std::vector<std::string> kAnswers = {"Faster delivery, please",
                                           "Keep the friendly service",
                                           "very slow delivery",
                                           "",
                                           "Prices went up",
                                           "friendly staff",
                                           "Faster delivery, please",
                                           "price too high",
                                           "Keep the friendly service",
                                           "Nothing, all good"};

// Gives each test its own folder, data file and platform double. Tests that need other options or
// a kept coding change the setup before they load a session from it.
class CodingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string data;
        for (size_t i = 0; i < kAnswers.size(); ++i) {
            std::string field = kAnswers[i];
            // Pads the answer to the fixed width of the field. The answers are all shorter than 30
            // characters; a longer one would be cut here.
            field.resize(30, ' ');
            // The record number takes two columns, right-aligned, so the answer starts at column 3
            // for record 10 as well as for record 1. The field set below relies on that.
            data += (i + 1 < 10 ? " " : "") + std::to_string(i + 1) + field + "\r\n";
        }
        data += '\x1A';
        setup.DataPath = dir.Write("study.dat", data);
        setup.Fields = {VerbatimField{3, 30}};
        setup.CodedVariableName = "Comment";
        setup.ProjectPath = dir.Path();
        setup.StudyPath = dir.File("study.cod");
        setup.VerbatimFileBase = dir.File("study-Verbatim-2");
        setup.ProcedureOptions = "OE=Y";
    }

    // Rows count from 1, and 0 means the word is not in the list. Sorting, joining, excluding and
    // the minimum percent all move rows, so look a word up again before each click instead of
    // keeping its number.
    static int Row(const CodingSession& s, const std::string& word) {
        for (int row = 1; row <= s.WordCount(); ++row)
            if (s.Word(row).Text == word) return row;
        return 0;
    }
    // Takes rows from 1, as the session does, and columns from 0, as the model does. The cell is
    // measured in viewport coordinates, so the click goes to the viewport and the row has to be in
    // view. Row 0 gives an invalid index and so no cell.
    static void Click(QTableView* grid, int row, int column) {
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Presses on one label and releases on another with no move between, so the drop must work
    // from the release position alone. Equal rows make a drop onto itself.
    static void Drag(QTableView* grid, int from, int to) {
        const QPoint a = grid->visualRect(grid->model()->index(from - 1, 1)).center();
        const QPoint b = grid->visualRect(grid->model()->index(to - 1, 1)).center();
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, a);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, b);
    }
    // Keeps the order of the categories, so comparing the result checks their positions, and with
    // them their codes, as well as their names.
    static std::vector<std::string> Labels(const CodingSession& s) {
        std::vector<std::string> labels;
        for (const CodingCategory& c : s.Categories())
            labels.push_back(c.Label);
        return labels;
    }
    // The characters of the context box set bold in dark red.
    static QString FoundText(QTextEdit* context) {
        QString found;
        // A block is a paragraph and a fragment a run of one format. Marks in separate places come
        // back run together with nothing between them.
        for (QTextBlock b = context->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().fontWeight() == QFont::Bold &&
                    it.fragment().charFormat().foreground().color() == QColor(192, 0, 0))
                    found += it.fragment().text();
        return found;
    }

    TempDir dir;
    ScopedPlatform platform;
    CodingSetup setup;
};

// One session goes through all three steps, and each part starts from the rows, categories and
// current record the part before it left. A changed step shifts the row numbers further down.
TEST_F(CodingWindowTest, ACodingFromWordsToTheCodedCategories) {
    CodingSession session;
    ASSERT_TRUE(session.Load(setup));
    CodingWindow window(session);
    window.show();
    // The clicks aim at measured cells, so the window must be shown and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Step 1: the word list by frequency, the statistics, the first record.
    EXPECT_TRUE(window.CurrentStep[0]->isChecked());
    EXPECT_EQ(window.Instructions->text(), "Select words to join or to add to the exclusion list");
    EXPECT_FALSE(window.CurrentStep[2]->isEnabled());
    // The blanks around the cell texts are part of the display data. "delivery" is in 3 of the 9
    // responses, which gives 33.3%; the blank record counts among the records but not in the
    // percent.
    EXPECT_EQ(window.Grid1->model()->index(0, 0).data().toString(), "  delivery");
    EXPECT_EQ(window.Grid1->model()->index(0, 1).data().toString(), "3  ");
    EXPECT_EQ(window.Grid1->model()->index(0, 2).data().toString(), "33.3%  ");
    EXPECT_TRUE(window.InfoPanel->text().startsWith("Records = 10\nResponses = 9\n"));
    EXPECT_EQ(window.CurrentRecordLabel->text(), "1");
    EXPECT_EQ(window.Context->toPlainText(), "Faster delivery, please");
    SaveScreenshot(&window, "coding-step1-words");

    // A word in context: "price" highlighted, Next finds "Prices" (a form of it).
    Click(window.Grid1, Row(session, "price"), 0);
    EXPECT_TRUE(window.GridModel()->Highlighted(Row(session, "price")));
    QTest::mouseClick(window.NextButton, Qt::LeftButton);
    // Records 2 and 3 lack the word and record 4 is blank, so the search from record 1 stops at 5.
    EXPECT_EQ(window.CurrentRecordLabel->text(), "5");
    EXPECT_EQ(FoundText(window.Context), "Prices");
    SaveScreenshot(&window, "coding-step1-context");
    // A second click on the row takes the highlight off again, so that "price" is not sent to the
    // exclusion list with "very".
    Click(window.Grid1, Row(session, "price"), 0);

    // "very" to the exclusion list; "keep" and "the" joined.
    const int before = session.WordCount();
    Click(window.Grid1, Row(session, "very"), 1);
    // The three buttons change their meaning with the step. Button3 excludes words here and moves
    // a category in step 3, where Button1 joins categories instead of words and Button2 nets them.
    QTest::mouseClick(window.Button3, Qt::LeftButton);
    EXPECT_EQ(Row(session, "very"), 0);
    EXPECT_EQ(session.WordCount(), before - 1);
    EXPECT_EQ(window.DisplayedWordsLabel->text(), QString("(%1 words)").arg(before - 1));
    // Leaves the frequency sort, so that its return after Enter below is a real change.
    window.TypeOfSort[0]->click();
    Click(window.Grid1, Row(session, "keep"), 0);
    Click(window.Grid1, Row(session, "the"), 0);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    EXPECT_GT(Row(session, "keep/the"), 0);

    // A minimum percent confirmed with Enter sorts by frequency again.
    window.MinPct->setFocus();
    // Typed keys are added to what the box holds, so it is emptied first.
    window.MinPct->clear();
    QTest::keyClicks(window.MinPct, "20");
    QTest::keyClick(window.MinPct, Qt::Key_Return);
    EXPECT_TRUE(window.TypeOfSort[1]->isChecked());
    // 20% of 9 responses is 1.8, so a word needs two. Left are delivery, friendly, faster, please,
    // service, price and the joined keep/the; "slow", with one response, is out.
    EXPECT_EQ(session.WordCount(), 7); // the words in 2 of the 9 responses or more
    EXPECT_EQ(Row(session, "slow"), 0);
    window.MinPct->clear();
    QTest::keyClicks(window.MinPct, "0");
    QTest::keyClick(window.MinPct, Qt::Key_Return);

    // Step 2: the words for the categories.
    window.CurrentStep[1]->click();
    EXPECT_FALSE(window.ButtonPanel->isVisible());
    EXPECT_FALSE(window.Context->isVisible());
    // Step 3 was disabled when the window opened and becomes available once step 2 is reached.
    ASSERT_TRUE(window.CurrentStep[2]->isEnabled());
    for (const char* word : {"delivery", "friendly", "price"})
        Click(window.Grid1, Row(session, word), 0);
    SaveScreenshot(&window, "coding-step2-choose");

    // Step 3: categories formed in the list's order and every record coded.
    window.CurrentStep[2]->click();
    // The records are coded while the window stays busy, so nothing about the categories may be
    // read before this wait ends.
    ASSERT_TRUE(WaitFor([&] { return !window.Busy(); }, 60000));
    EXPECT_EQ(window.Instructions->text(), "Refine response categories and verify coding");
    EXPECT_EQ(window.Button2->text(), "Net");
    // The order gives the codes used from here on: delivery 1, friendly 2, price 3, and the other
    // category last with 4.
    EXPECT_EQ(Labels(session), (std::vector<std::string>{"delivery", "friendly", "price", kOtherLabel}));
    EXPECT_EQ(window.Grid1->model()->rowCount(), 4);
    EXPECT_EQ(window.CurrentRecordLabel->text(), "1");
    // In step 3 column 0 holds the check mark for the current record and column 1 the label. A
    // click on column 0 changes the mark; a click on column 1 highlights the category.
    EXPECT_EQ(window.Grid1->model()->index(0, 0).data().toString(), "x");
    EXPECT_EQ(FoundText(window.Context), "delivery");
    SaveScreenshot(&window, "coding-step3-categories");

    // A check mark for "price" on record 1, kept when the review moves on.
    Click(window.Grid1, 3, 0);
    EXPECT_EQ(window.Grid1->model()->index(2, 0).data().toString(), "x");
    QTest::mouseClick(window.NextButton, Qt::LeftButton);
    // Record 1 had code 1 from the word "delivery"; the check mark on row 3 adds code 3.
    EXPECT_EQ(session.CodesOf(1), (std::vector<int>{1, 3}));
    // Records of a highlighted category only ("friendly": records 2, 6, 9).
    EXPECT_EQ(window.CurrentRecordLabel->text(), "2");
    Click(window.Grid1, 2, 1);
    QTest::mouseClick(window.NextButton, Qt::LeftButton);
    EXPECT_EQ(window.CurrentRecordLabel->text(), "6");
    QTest::mouseClick(window.NextButton, Qt::LeftButton);
    EXPECT_EQ(window.CurrentRecordLabel->text(), "9");
    // Takes the highlight off "friendly" before the category commands start.
    Click(window.Grid1, 2, 1);

    // Join: the command waits, a drag of "price" onto "delivery" completes it.
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    EXPECT_TRUE(window.SelectPanel->isVisible());
    EXPECT_EQ(window.SelectLabel->text(), "Join Categories");
    EXPECT_FALSE(window.Button2->isEnabled());
    SaveScreenshot(&window, "coding-join-waiting");
    Drag(window.Grid1, 3, 3); // onto itself: refused, still waiting
    EXPECT_TRUE(window.SelectPanel->isVisible());
    Drag(window.Grid1, 3, 1);
    EXPECT_FALSE(window.SelectPanel->isVisible());
    // The category dropped on keeps its place and takes both names. The dragged one is gone, so
    // the other category moves up from 4 to 3.
    EXPECT_EQ(Labels(session), (std::vector<std::string>{"delivery/price", "friendly", kOtherLabel}));
    // Record 5 had the code of "price" alone, and carries the code of the joined category now.
    EXPECT_EQ(session.CodesOf(5), (std::vector<int>{1}));

    // Net "friendly" into a new category typed in the grid.
    Click(window.Grid1, 1, 1);
    // The new category goes in above the selected row, which makes it row 1 and moves
    // delivery/price to 2 and friendly to 3.
    QTest::mouseClick(window.InsertCatButton, Qt::LeftButton);
    ASSERT_EQ(window.Grid1->model()->rowCount(), 4);
    window.Grid1->edit(window.Grid1->model()->index(0, 1));
    // The open cell editor is a child of the viewport and is found there by its type.
    auto* editor = window.Grid1->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "Staff=people");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the grid takes the edit after the key
    // The equals sign typed in the label comes out as a blank.
    EXPECT_EQ(session.Categories()[0].Label, "Staff people");
    QTest::mouseClick(window.Button2, Qt::LeftButton);
    EXPECT_EQ(window.SelectLabel->text(), "Net Categories");
    Drag(window.Grid1, 3, 1);
    EXPECT_EQ(session.Categories()[0].Label, "NET: Staff people/friendly");
    // A net leaves the dragged category in place, unlike a join: record 6 keeps code 3 for
    // "friendly" and gets the net's code 1 after it. The codes are not sorted.
    EXPECT_EQ(session.CodesOf(6), (std::vector<int>{3, 1}));
    // Move the net below "friendly".
    QTest::mouseClick(window.Button3, Qt::LeftButton);
    // Moved down, the net takes the place of the row it is dropped on, and the rows between close
    // up.
    Drag(window.Grid1, 1, 3);
    EXPECT_EQ(Labels(session), (std::vector<std::string>{"delivery/price", "friendly",
                                                         "NET: Staff people/friendly", kOtherLabel}));
    SaveScreenshot(&window, "coding-step3-after-operations");

    // Delete with nothing selected is refused with the message.
    QTest::mouseClick(window.DeleteCatButton, Qt::LeftButton);
    EXPECT_EQ(platform.messages.Last().text, "You must first select the category to be deleted.");
    // Ctrl+D deletes the selected one.
    Click(window.Grid1, 2, 1);
    // The shortcut is sent to the grid, so the grid gets the focus first.
    window.Grid1->setFocus();
    QTest::keyClick(window.Grid1, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(session.CategoryCount(), 3);

    QTest::mouseClick(window.HelpButton, Qt::LeftButton);
    ASSERT_FALSE(platform.help.requests.empty());
    EXPECT_EQ(platform.help.requests.back().contextNumber, 178);

    QTest::mouseClick(window.AnalyzeButton, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(session.Outcome, CodingOutcome::Analyze);
    std::string exclusions;
    ASSERT_TRUE(ReadWholeFile(dir.File("Exclude.txt"), exclusions));
    // The excluded word is on disk by the time the window has closed; the joined words leave no
    // trace in this list.
    EXPECT_EQ(exclusions, "very\r\n");
}

TEST_F(CodingWindowTest, AKeptCodingOpensAtTheCategoriesAndCancelChangesGoesBackToTheFiles) {
    {
        // The first session forms and stores the categories without a window. It ends with this
        // block, before a second one opens the same files.
        CodingSession first;
        ASSERT_TRUE(first.Load(setup));
        ASSERT_TRUE(first.FormCategories({Row(first, "delivery"), Row(first, "friendly")}));
    }
    // Makes the load take up the stored coding instead of starting a new one.
    setup.Continue = true;
    CodingSession session;
    ASSERT_TRUE(session.Load(setup));
    CodingWindow window(session);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.CurrentStep[2]->isChecked());
    EXPECT_TRUE(window.Panel3->isVisible());
    EXPECT_FALSE(window.Panel2->isVisible());
    EXPECT_EQ(window.LabelLastRecord->text(), "10");
    // The two chosen words and the other category.
    EXPECT_EQ(window.Grid1->model()->rowCount(), 3);
    SaveScreenshot(&window, "coding-continued");

    Click(window.Grid1, 1, 1);
    QTest::mouseClick(window.DeleteCatButton, Qt::LeftButton);
    EXPECT_EQ(session.CategoryCount(), 2);
    // The question comes up during the click, so its answer must be queued beforehand.
    platform.messages.QueueAnswer(kAnswerYes);
    QTest::mouseClick(window.CancelChangesButton, Qt::LeftButton);
    EXPECT_EQ(platform.messages.Last().title, "Cancel Changes");
    EXPECT_EQ(Labels(session), (std::vector<std::string>{"delivery", "friendly", kOtherLabel}));

    // Escape does not close the coder; "Stop For Now" keeps the work.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    // Record 1 is coded 1 for "delivery". The mark is still pending when the window stops, so the
    // stop has to commit it without a move to another record.
    Click(window.Grid1, 2, 0); // friendly for record 1
    QTest::mouseClick(window.StopButton, Qt::LeftButton);
    EXPECT_EQ(session.Outcome, CodingOutcome::StopForNow);
    // A new session reads the files, which shows that the mark reached the disk and not just the
    // first session.
    CodingSession kept;
    ASSERT_TRUE(kept.Load(setup));
    EXPECT_EQ(kept.CodesOf(1), (std::vector<int>{1, 2}));
}

// A category being moved, joined or netted travels under the pointer as its
// label; held above or below the rows, the grid scrolls towards the pointer
// until the rows end, so a drop can reach a category out of view.
TEST_F(CodingWindowTest, DraggedCategoryShowsItsLabelAndScrollsTheGrid) {
    {
        CodingSession first;
        ASSERT_TRUE(first.Load(setup));
        ASSERT_TRUE(
            first.FormCategories({Row(first, "delivery"), Row(first, "friendly"), Row(first, "price")}));
    }
    setup.Continue = true;
    CodingSession session;
    ASSERT_TRUE(session.Load(setup));
    CodingWindow window(session);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(session.CategoryCount(), 4);
    // Room for two rows only.
    QTableView* grid = window.Grid1;
    // The header, two rows and the frame on both sides. With four categories, two stay out of view
    // and the grid has something to scroll.
    grid->setFixedHeight(grid->horizontalHeader()->height() +
                         2 * grid->verticalHeader()->defaultSectionSize() + 2 * grid->frameWidth());
    // Lets the new height take effect, so that the scroll bar has its range before it is checked.
    QApplication::processEvents();
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);

    // Sends the event straight to the viewport, so its effect can be checked on the next line, and
    // positions outside the viewport can be used as well. A move names no button of its own, just
    // the buttons held.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, grid->viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &event);
    };
    QTest::mouseClick(window.Button3, Qt::LeftButton); // Move: waits for a drop
    // A point in the viewport, not a row: after scrolling another category lies under it.
    const QPoint first = grid->visualRect(grid->model()->index(0, 1)).center();
    send(QEvent::MouseButtonPress, first, Qt::LeftButton);
    ASSERT_TRUE(window.DragImage->isVisible());
    EXPECT_EQ(window.DragImage->text(), "delivery");

    // The label follows the pointer.
    const QPoint inside = first + QPoint(30, 4);
    send(QEvent::MouseMove, inside, Qt::LeftButton);
    // The label is placed in window coordinates, so the pointer is mapped there before the two are
    // compared. Up to 40 pixels of distance, across and down together, are allowed.
    EXPECT_LT(
        (window.DragImage->geometry().topLeft() - grid->viewport()->mapTo(&window, inside)).manhattanLength(),
        40);
    EXPECT_EQ(bar->value(), 0) << "inside the rows nothing scrolls";

    // Below the grid: it scrolls a row at once, then on while held there.
    const QPoint below(first.x(), grid->viewport()->height() + 10);
    send(QEvent::MouseMove, below, Qt::LeftButton);
    // The bar counts rows, so 1 means one row further.
    EXPECT_EQ(bar->value(), 1);
    SaveScreenshot(&window, "coding-drag-image");
    // No further move is sent, so the rest of the scrolling has to go on by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 30000));
    // A release out there drops nothing; the command waits on.
    send(QEvent::MouseButtonRelease, below, Qt::NoButton);
    EXPECT_FALSE(window.DragImage->isVisible());
    EXPECT_TRUE(window.SelectPanel->isVisible());
    EXPECT_EQ(Labels(session), (std::vector<std::string>{"delivery", "friendly", "price", kOtherLabel}));

    // Pressed again, held above the rows the grid scrolls back up; the drop
    // lands on the row under the pointer.
    const QPoint lastRow = grid->visualRect(grid->model()->index(3, 1)).center();
    const QPoint priceRow = grid->visualRect(grid->model()->index(2, 1)).center();
    send(QEvent::MouseButtonPress, lastRow, Qt::LeftButton);
    EXPECT_EQ(window.DragImage->text(), QString::fromStdString(std::string(kOtherLabel)));
    send(QEvent::MouseButtonRelease, lastRow, Qt::NoButton); // onto itself: refused
    EXPECT_TRUE(window.SelectPanel->isVisible());
    send(QEvent::MouseButtonPress, priceRow, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(first.x(), -10), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }, 30000));
    // With the bar at 0 again, this point lies on row 1, where "price" is dropped.
    send(QEvent::MouseMove, first, Qt::LeftButton);
    const int stopped = bar->value();
    QTest::qWait(300);
    EXPECT_EQ(bar->value(), stopped) << "back over the rows, the scrolling stops";
    send(QEvent::MouseButtonRelease, first, Qt::NoButton);
    EXPECT_FALSE(window.SelectPanel->isVisible());
    EXPECT_FALSE(window.DragImage->isVisible());
    // Moved up, "price" takes the row it was dropped on and pushes "delivery" and "friendly" down
    // one.
    EXPECT_EQ(Labels(session), (std::vector<std::string>{"price", "delivery", "friendly", kOtherLabel}));
}

TEST_F(CodingWindowTest, SaveCodedFileAsRefusesTheStudysOwnName) {
    // FH=1 is added here, and Analyze then asks for a coded file name before the window closes.
    setup.ProcedureOptions = "OE=Y FH=1";
    CodingSession session;
    ASSERT_TRUE(session.Load(setup));
    CodingWindow window(session);
    window.show();
    window.CurrentStep[1]->click();
    window.CurrentStep[2]->click();
    ASSERT_TRUE(WaitFor([&] { return !window.Busy(); }, 60000));
    // One name for each press of Analyze. The first differs from study.cod in case alone and is
    // still refused, the empty one stands for a cancelled question, and the third is accepted.
    std::vector<std::string> names = {dir.File("STUDY.cod"), "", dir.File("coded.cod")};
    // Takes the place of the file question and uses up a name per call, so the list must hold as
    // many names as there are presses below.
    window.AskCodedFileName = [&names] {
        const std::string name = names.front();
        names.erase(names.begin());
        return name;
    };
    QTest::mouseClick(window.AnalyzeButton, Qt::LeftButton);
    EXPECT_EQ(platform.messages.Last().text,
              "The coded file cannot replace the study being coded. Choose another name.");
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(window.AnalyzeButton, Qt::LeftButton); // cancelled
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(window.AnalyzeButton, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    // The base is kept without the .cod ending.
    EXPECT_EQ(session.ChosenFileBase, dir.File("coded"));
}

TEST(CodingEntryDialogTest, TheChoiceAndAClosedWindow) {
    {
        CodingEntryDialog dialog;
        dialog.show();
        SaveScreenshot(&dialog, "coding-entry");
        QTest::mouseClick(dialog.ContinuePrevious, Qt::LeftButton);
        EXPECT_EQ(dialog.Choice(), CodingEntryChoice::Continue);
    }
    {
        CodingEntryDialog dialog;
        dialog.show();
        QTest::mouseClick(dialog.StartNew, Qt::LeftButton);
        EXPECT_EQ(dialog.Choice(), CodingEntryChoice::StartNew);
    }
    CodingEntryDialog dialog;
    dialog.show();
    // Closed without a button, the dialog must report this and not one of the two choices.
    dialog.close();
    EXPECT_EQ(dialog.Choice(), CodingEntryChoice::Closed);
}

// A run asks from its own thread: the entry question and the coder show on
// the window thread while the run waits for them.
TEST(QtCoderDoorTest, TheRunThreadWaitsForBothWindows) {
    TempDir dir;
    std::string field = "good service";
    field.resize(30, ' ');
    CodingSetup setup;
    setup.DataPath = dir.Write("study.dat", " 1" + field + "\r\n\x1A");
    setup.Fields = {VerbatimField{3, 30}};
    setup.ProjectPath = dir.Path();
    setup.VerbatimFileBase = dir.File("study-Verbatim-2");
    CodingSession session;
    ASSERT_TRUE(session.Load(setup));

    QtPlatform platform;
    QtCoderDoor door;
    // Set by the run thread and read by this one while both are running. The plain variable for
    // the choice is read after the join, so it needs no such care.
    std::atomic<bool> done{false};
    CodingEntryChoice choice = CodingEntryChoice::Closed;
    // Set up before the thread starts, because the modal entry question holds this thread once it
    // is open. The inner call comes before the click that ends the question, so it is ready when
    // the coder shows.
    WhenModalShows([](QWidget* modal) {
        auto* entry = qobject_cast<CodingEntryDialog*>(modal);
        ASSERT_NE(entry, nullptr);
        WhenModalShows([](QWidget* coder) {
            auto* window = qobject_cast<CodingWindow*>(coder);
            ASSERT_NE(window, nullptr);
            QTest::mouseClick(window->QuitButton, Qt::LeftButton);
        });
        QTest::mouseClick(entry->ContinuePrevious, Qt::LeftButton);
    });
    // AskEntry and Code each hold this thread until their window, shown on the other one, is done.
    std::thread run([&] {
        choice = door.AskEntry();
        door.Code(session);
        done = true;
    });
    // Waits while the window thread goes on handling events. A join placed first would block the
    // thread that has to show both windows, and neither side could go on.
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 20000));
    run.join();
    EXPECT_EQ(choice, CodingEntryChoice::Continue);
    EXPECT_EQ(session.Outcome, CodingOutcome::Quit);
}

} // namespace
