// The calculator driven as a user drives it: menu commands open their
// dialogs, typing goes through the key filter, Calculate shows the answer
// and puts the summary on the clipboard.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include "WindowTest.h"
#include "calculator/forms/CalcDialogs.h"
#include "calculator/forms/CalcMenu.h"
#include "support/PlatformDoubles.h"

namespace {

// Reads the application's clipboard as text. The clipboard outlives a single dialog, so a test
// that expects it to be left alone first writes a known text to it, or compares it with the
// summary copied earlier.
QString Clipboard() {
    return QGuiApplication::clipboard()->text();
}

// Makes the window active as well as visible, because Qt reports a focus widget only inside the
// active window; the hasFocus() checks and TypeCell depend on that. It returns void because
// ASSERT_TRUE requires it, and a failed assertion leaves this helper but not the calling test.
void ShowActive(QWidget* w) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
}

// Runs each table row through the same cycle: find the action by name, arm a callback for the
// modal dialog, trigger the action, and let the callback check the dialog and close it.
TEST(CalcMenuWindow, EveryCommandOpensItsDialogCentredAndEmpty) {
    QWidget analysis;
    analysis.setGeometry(600, 100, 800, 600);
    CalcMenu menu(&analysis);
    // The analysis widget is never shown. Its geometry alone matters, as the rectangle the menu
    // has to cover.
    menu.PlaceOver(analysis.geometry());
    EXPECT_EQ(menu.windowTitle(), QStringLiteral("Statistics Calculator"));
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // It stays over the analysis window: a move is undone.
    menu.move(menu.pos() + QPoint(150, 80));
    // The wait keeps the event loop running so that the menu can put itself back. It ends as soon
    // as the two rectangles match, and 30 seconds is the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.geometry() == analysis.geometry(); }, 30000));
    SaveScreenshot(&menu, QStringLiteral("calculator-menu"));

    // Pairs the name passed to menu.Item() with the expected window title and number of input
    // boxes. A count of 0 marks a command that opens a grid dialog instead of a box dialog.
    struct Command {
        const char* item;
        const char* caption;
        int boxes;
    };
    // Captions are not unique: Distrib_Z3 and Distrib_T3 both expect "Probability of a defined
    // range", and their box counts of 4 and 5 tell them apart. A new menu command needs its own
    // row here to be covered.
    const Command commands[] = {
        {"Distrib_Z1", "Probability of a z value", 1},
        {"Distrib_Z2", "Critical z for a given probability", 1},
        {"Distrib_Z3", "Probability of a defined range", 4},
        {"Distrib_T1", "Probability of a t value", 2},
        {"Distrib_T2", "Critical t for a given probability", 2},
        {"Distrib_T3", "Probability of a defined range", 5},
        {"Distrib_F1", "Probability of an F-ratio", 3},
        {"Distrib_F2", "Critical F for a given probability", 3},
        {"Distrib_C1", "Probability of a chi-square value", 2},
        {"Distrib_C2", "Critical chi-square for a given probability", 2},
        {"Count1", "Chi-square test", 0},
        {"Count2", "Fisher's exact test", 4},
        {"Count3", "Binomial test", 3},
        {"Count4", "Poisson distribution events test", 2},
        {"Pct1", "One sample t-test between percents", 3},
        {"Pct2", "Two sample t-test between percents", 4},
        {"Pct3", "Confidence interval around a percent", 4},
        {"Mean0", "Mean and standard deviation of a sample", 0},
        {"Mean1", "Matched pairs t-test between means", 0},
        {"Mean2", "Independent groups t-test between means", 6},
        {"Mean3", "Confidence interval around a mean", 5},
        {"Mean4", "Compare sample mean to a population mean", 5},
        {"Mean5", "Compare two standard deviations", 4},
        {"Mean6", "Compare three or more means", 0},
        {"Correlation", "Linear regression", 0},
        {"SampleSize1", "Determine sample size for percents", 4},
        {"SampleSize2", "Determine sample size for means", 3},
    };
    for (const Command& c : commands) {
        QAction* action = menu.Item(QString::fromLatin1(c.item));
        ASSERT_NE(action, nullptr) << c.item;
        bool seen = false;
        // Registered before the action is triggered, since the result is checked straight after
        // trigger() returns. The callback captures the loop's locals by reference, so it has to
        // run within this iteration.
        WhenModalShows([&](QWidget* modal) {
            seen = true;
            auto* dialog = dynamic_cast<CalcDialogFrame*>(modal);
            ASSERT_NE(dialog, nullptr) << c.item;
            EXPECT_EQ(dialog->windowTitle(), QString::fromLatin1(c.caption)) << c.item;
            EXPECT_TRUE(dialog->Answer->text().isEmpty()) << c.item;
            // The second cast separates the two kinds of dialog. Box dialogs have their inputs
            // counted and checked for emptiness, while anything else must be listed with 0 boxes.
            if (auto* boxes = dynamic_cast<CalcBoxDialog*>(modal)) {
                EXPECT_EQ(boxes->Inputs.size(), c.boxes) << c.item;
                for (QLineEdit* input : boxes->Inputs)
                    EXPECT_TRUE(input->text().isEmpty()) << c.item;
            } else {
                EXPECT_EQ(c.boxes, 0) << c.item << " is a grid dialog";
            }
            // Centred across the menu window, 20 pixels (300 twips) below.
            const QPoint centre = dialog->geometry().center();
            // Two pixels of tolerance absorb the rounding of QRect::center(), which works in whole
            // pixels and so shifts with odd and even sizes.
            EXPECT_NEAR(centre.x(), menu.geometry().center().x(), 2) << c.item;
            EXPECT_NEAR(centre.y(), menu.geometry().center().y() + 20, 2) << c.item;
            EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint) << c.item << ": only Exit closes";
            if (QString::fromLatin1(c.item) == QStringLiteral("Count2"))
                SaveScreenshot(dialog, QStringLiteral("calculator-fisher"));
            // The dialog has to be closed from inside the callback, so that the next command
            // starts without a modal window in the way.
            dialog->Command3->click();
        });
        action->trigger();
        // The checks live in the callback, so a command that opened nothing would skip them all
        // and pass unnoticed without this flag.
        EXPECT_TRUE(seen) << c.item;
    }
    // Entries inside a menu are listed as a path with " > " between the levels. Correlation is
    // expected without a path, which makes it a top-level entry.
    const QStringList items = MenuItemTexts(&menu);
    EXPECT_TRUE(items.contains(QStringLiteral("Percents > One sample t-test beween percents")))
        << items.join("; ").toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Help > Search For Help On")))
        << items.join("; ").toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Correlation"))) << items.join("; ").toStdString();
}

// Follows one dialog through a whole session: filtered typing, a refused calculation, an answer,
// another refusal, then Clear. The steps build on each other, because later checks compare with
// the answer and clipboard text left by earlier ones.
TEST(CalcBoxDialogs, TypingIsFilteredAndCalculateAnswersAndCopies) {
    CalcBoxDialog dialog(*FindBoxDialog("Distr2a"));
    ShowActive(&dialog);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // Letters and a second point beep and are dropped; Enter moves on.
    QTest::keyClicks(dialog.Inputs[0], QStringLiteral("2a.2.28"));
    // Of the seven keys typed, "a" and the second point are dropped, so "2a.2.28" leaves 2.228.
    EXPECT_EQ(dialog.Inputs[0]->text(), QStringLiteral("2.228"));
    QTest::keyClick(dialog.Inputs[0], Qt::Key_Return);
    EXPECT_TRUE(dialog.Inputs[1]->hasFocus());

    // An empty degrees-of-freedom box is refused: focus there, nothing changes.
    dialog.Command1->click();
    EXPECT_TRUE(dialog.Inputs[1]->hasFocus());
    EXPECT_TRUE(dialog.Answer->text().isEmpty());
    EXPECT_EQ(Clipboard(), QStringLiteral("before"));

    QTest::keyClicks(dialog.Inputs[1], QStringLiteral("10"));
    dialog.Command1->click();
    // 2.228 is the familiar two-tailed 5% critical value of t for 10 degrees of freedom, hence
    // .0500. Probabilities are shown with four decimals and no leading zero.
    EXPECT_EQ(dialog.Answer->text(), QStringLiteral("Two-tailed probability = .0500"));
    EXPECT_EQ(Clipboard(), QStringLiteral("t(10)=2.228, p=.0500"));
    SaveScreenshot(&dialog, QStringLiteral("calculator-t-probability"));

    // A refusal after an answer keeps the answer and the clipboard.
    dialog.Inputs[0]->setText(QStringLiteral("0"));
    dialog.Command1->click();
    // The refusal moves the focus to the offending box, here the t value of 0, just as it went to
    // the empty second box before.
    EXPECT_TRUE(dialog.Inputs[0]->hasFocus());
    EXPECT_EQ(dialog.Answer->text(), QStringLiteral("Two-tailed probability = .0500"));

    dialog.Command2->click();
    EXPECT_TRUE(dialog.Inputs[0]->text().isEmpty());
    EXPECT_TRUE(dialog.Inputs[1]->text().isEmpty());
    EXPECT_TRUE(dialog.Answer->text().isEmpty());
    EXPECT_TRUE(dialog.Inputs[0]->hasFocus());
    EXPECT_EQ(Clipboard(), QStringLiteral("t(10)=2.228, p=.0500")) << "Clear leaves the clipboard";

    // A minus only into an empty box.
    QTest::keyClicks(dialog.Inputs[0], QStringLiteral("-2-"));
    EXPECT_EQ(dialog.Inputs[0]->text(), QStringLiteral("-2"));
}

// The platform double records help requests instead of opening a viewer, so it must exist before
// the buttons are clicked. Both loops share its growing list and look at the newest entry.
TEST(CalcDialogs, HelpOpensEachDialogsTopic) {
    ScopedPlatform platform;
    const std::pair<const char*, int> topics[] = {{"Distr1a", 274},  {"Distr4b", 286}, {"Counts2", 289},
                                                  {"Percent3", 296}, {"Means5", 303},  {"Sample2", 308}};
    for (const auto& [name, context] : topics) {
        CalcBoxDialog dialog(*FindBoxDialog(name));
        dialog.Command4->click();
        // Stops the test before back() is called on an empty list, which would be undefined
        // behaviour.
        ASSERT_FALSE(platform.help.requests.empty()) << name;
        EXPECT_EQ(platform.help.requests.back().contextNumber, context) << name;
    }
    const std::pair<GridDialogKind, int> grids[] = {{GridDialogKind::Correl, 305},
                                                    {GridDialogKind::Counts1, 288},
                                                    {GridDialogKind::Means0, 298},
                                                    {GridDialogKind::Means1, 299},
                                                    {GridDialogKind::Means6, 304}};
    for (const auto& [kind, context] : grids) {
        CalcGridDialog dialog(kind);
        dialog.Command4->click();
        // The list already holds entries from the first loop, so emptiness proves nothing here.
        // Because the expected numbers all differ, an entry left by an earlier dialog cannot pass
        // for a new request.
        EXPECT_EQ(platform.help.requests.back().contextNumber, context);
    }
}

// Covers two departures from Enter simply moving to the next box: in the first dialog it jumps
// past the second input to Calculate, in the second it runs the calculation itself.
TEST(CalcBoxDialogs, TabOrderExceptionsAndDefaultButton) {
    // The degrees of freedom come after Exit: Enter in the probability goes to Calculate.
    CalcBoxDialog critical(*FindBoxDialog("Distr2b"));
    ShowActive(&critical);
    critical.Inputs[0]->setFocus();
    QTest::keyClick(critical.Inputs[0], Qt::Key_Return);
    EXPECT_TRUE(critical.Command1->hasFocus());
    critical.close();

    // Enter anywhere in the two-sample percents dialog calculates.
    CalcBoxDialog percents(*FindBoxDialog("Percent2"));
    ShowActive(&percents);
    percents.Inputs[0]->setText(QStringLiteral("50"));
    percents.Inputs[1]->setText(QStringLiteral("100"));
    percents.Inputs[2]->setText(QStringLiteral("40"));
    percents.Inputs[3]->setText(QStringLiteral("100"));
    // The focus is put in the last box, and the Enter key that follows is the sole trigger;
    // Calculate is not clicked in this part.
    percents.Inputs[3]->setFocus();
    QTest::keyClick(percents.Inputs[3], Qt::Key_Return);
    // Worked through: the pooled proportion is .45, the standard error is sqrt(.45 * .55 * (1/100
    // + 1/100)) = .07036, and .10 / .07036 = 1.421. The degrees of freedom are 100 + 100 - 2 =
    // 198.
    EXPECT_EQ(Clipboard(), QStringLiteral("t(198)=1.421, p=.1568"));
}

TEST(CalcBoxDialogs, MultiLineAnswersGoWholeToTheClipboard) {
    CalcBoxDialog dialog(*FindBoxDialog("Means3"));
    ShowActive(&dialog);
    // The fourth box stays empty on purpose: unlike the degrees of freedom in the t dialog, it may
    // be left blank and the calculation still goes through.
    const char* values[] = {"50", "10", "25", "", "95"};
    for (int i = 0; i < 5; ++i)
        dialog.Inputs[i]->setText(QString::fromLatin1(values[i]));
    dialog.Command1->click();
    // With mean 50, deviation 10 and 25 cases, the standard error is 10 / sqrt(25) = 2 on 24
    // degrees of freedom. The critical t of 2.0639 times 2 gives 4.1278, so the range runs from
    // 45.872 to 54.128. QChar(0xB1) is the plus-minus sign, written as a code to keep the source
    // free of non-ASCII characters.
    const QString expected =
        QStringLiteral("Standard error of the mean = 2.000\r\n\r\nDegrees of freedom =  24\r\n\r\n"
                       " 95% Confidence interval  = 50.0000 ") +
        QChar(0xB1) + QStringLiteral(" 4.1278\r\n\r\nConfidence interval range = 45.872 to 54.128");
    EXPECT_EQ(Clipboard(), expected);
    // Both texts have the same content and differ in line ends alone: CR LF on the clipboard, a
    // bare LF in the label.
    EXPECT_EQ(dialog.Answer->text(), QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    SaveScreenshot(&dialog, QStringLiteral("calculator-mean-interval"));
}

// Types a text into the grid's cell editor and presses a key to move on.
void TypeCell(QTableWidget* grid, const QString& text, Qt::Key key = Qt::Key_Tab) {
    // The editor is found through the focus, so the dialog must be active and a cell open before
    // the call. The ancestor check keeps the keys from going to a button or another input.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(grid->isAncestorOf(editor)) << "the editor is open on the grid";
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, key);
}

// A click on a cell, as the user gives it.
void ClickCell(QTableWidget* grid, int row, int column) {
    // visualItemRect() answers in viewport coordinates, so the click is sent to the viewport and
    // not to the grid. The cell needs an item and must be scrolled into view, or the point falls
    // outside the visible area.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->item(row, column)).center());
}

// The grids are typed through one editor laid over the cell: its text
// reaches the cell when the user moves on, clicks elsewhere, presses a
// button, or scrolls the grid (which hides the editor until the next click).
TEST(CalcGridDialogs, FloatingEditorStoresWhereverTheUserLeavesIt) {
    const struct {
        GridDialogKind kind;
        const char* corner;
    } corners[] = {{GridDialogKind::Correl, "Record"},
                   {GridDialogKind::Means0, "Record"},
                   {GridDialogKind::Means1, "Record"},
                   {GridDialogKind::Means6, "Group"},
                   {GridDialogKind::Counts1, ""}};
    // A fresh dialog is built for each kind. Counts1 expects an empty corner text, and for it the
    // visibility check is skipped.
    for (const auto& c : corners) {
        CalcGridDialog dialog(c.kind);
        ShowActive(&dialog);
        ASSERT_NE(dialog.CornerLabel, nullptr);
        EXPECT_EQ(dialog.CornerLabel->text(), QString::fromLatin1(c.corner));
        EXPECT_TRUE(c.corner[0] == 0 || dialog.CornerLabel->isVisible());
        if (c.kind == GridDialogKind::Means6)
            SaveScreenshot(&dialog, QStringLiteral("calculator-grid-group-corner"));
    }

    CalcGridDialog dialog(GridDialogKind::Means1);
    ShowActive(&dialog);
    QTableWidget* grid = dialog.Sheet1;
    // It opens on the first cell, lying exactly over it.
    ASSERT_TRUE(dialog.Floater->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog.Floater);
    // The two rectangles are compared without mapping, so the editor's geometry has to be in the
    // same viewport coordinates that visualItemRect() uses.
    EXPECT_EQ(dialog.Floater->geometry(), grid->visualItemRect(grid->item(0, 0)));
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers) << "never edited in place";

    // Typing stays in the editor until the user leaves the cell.
    QTest::keyClicks(dialog.Floater, QStringLiteral("12"));
    EXPECT_TRUE(grid->item(0, 0)->text().isEmpty());
    ClickCell(grid, 3, 1);
    // The click on another cell is what stores the text; up to that point the cell was still
    // empty.
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("12"));
    EXPECT_EQ(dialog.CalcGridRow, 3);
    EXPECT_EQ(dialog.CalcGridCol, 1);
    EXPECT_EQ(dialog.Floater->geometry(), grid->visualItemRect(grid->item(3, 1)));
    // The target cell is empty, so the editor must not carry the "12" along from the cell it just
    // left.
    EXPECT_TRUE(dialog.Floater->text().isEmpty());

    // Clicking back shows the stored text in the editor.
    ClickCell(grid, 0, 0);
    EXPECT_EQ(dialog.Floater->text(), QStringLiteral("12"));
    // Selecting the text first makes the typed "15" replace the stored "12" instead of being added
    // to it.
    dialog.Floater->selectAll();
    QTest::keyClicks(dialog.Floater, QStringLiteral("15"));

    // A scroll stores the cell and hides the editor; a click opens it again.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("15"));
    EXPECT_FALSE(dialog.Floater->isVisible());
    ClickCell(grid, 98, 0);
    EXPECT_TRUE(dialog.Floater->isVisible());
    QTest::keyClicks(dialog.Floater, QStringLiteral("4"));

    // Focus going to a button stores the cell before the button acts.
    dialog.Command1->setFocus(Qt::MouseFocusReason);
    // Only the focus has moved so far and the button has not been clicked, which shows that losing
    // the focus is enough to store the cell.
    EXPECT_EQ(grid->item(98, 0)->text(), QStringLiteral("4"));
    SaveScreenshot(&dialog, QStringLiteral("calculator-grid-floating-editor"));

    // Clear empties the editor too, and opens it on the first cell.
    dialog.Command2->click();
    EXPECT_TRUE(dialog.Floater->text().isEmpty());
    EXPECT_TRUE(grid->item(98, 0)->text().isEmpty());
    EXPECT_EQ(dialog.CalcGridRow, 0);
    EXPECT_EQ(dialog.CalcGridCol, 0);
}

TEST(CalcGridDialogs, ChiSquareTableTypedCellByCell) {
    CalcGridDialog dialog(GridDialogKind::Counts1);
    ShowActive(&dialog);
    EXPECT_EQ(dialog.Sheet1->rowCount(), 100);
    EXPECT_EQ(dialog.Sheet1->columnCount(), 26);
    // Columns carry letters and rows carry numbers counted from 1, so column index 25 is Z and row
    // index 99 is 100. The row label includes a leading space.
    EXPECT_EQ(dialog.Sheet1->horizontalHeaderItem(25)->text(), QStringLiteral("Z"));
    EXPECT_EQ(dialog.Sheet1->verticalHeaderItem(99)->text(), QStringLiteral(" 100"));

    // Typing goes into cell A1; Tab moves right, Enter too.
    TypeCell(dialog.Sheet1, QStringLiteral("10"));
    TypeCell(dialog.Sheet1, QStringLiteral("20"), Qt::Key_Return);
    EXPECT_EQ(dialog.Sheet1->currentRow(), 0);
    EXPECT_EQ(dialog.Sheet1->currentColumn(), 2);
    // This cell is filled directly, without the editor, so the following click on its neighbour is
    // what moves the editor to the second row.
    dialog.Sheet1->item(1, 0)->setText(QStringLiteral("30"));
    ClickCell(dialog.Sheet1, 1, 1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("40"));
    // Calculate stores the cell being typed first.
    dialog.Command1->click();
    // QAbstractButton::click() does not move the focus, so the button's own handling has to store
    // the open cell; leaving the editor cannot have done it here.
    EXPECT_EQ(dialog.Sheet1->item(1, 1)->text(), QStringLiteral("40"));
    // For 10, 20 / 30, 40 the expected counts are 12, 18, 28 and 42, each 2 away from the observed
    // one. 4 * (1/12 + 1/18 + 1/28 + 1/42) = 0.794, with (2-1) * (2-1) = 1 degree of freedom.
    EXPECT_EQ(Clipboard(), QStringLiteral("X2(DF=1, N=100)=0.794, p=.3730"));
    EXPECT_TRUE(dialog.Answer->text().startsWith(QStringLiteral("Chi-square statistic = 0.794")));
    dialog.UseYates->setChecked(true);
    dialog.Command1->click();
    // The Yates correction shrinks each difference from 2 to 1.5, so the sum becomes 2.25 * 0.1984
    // = 0.446.
    EXPECT_EQ(Clipboard(), QStringLiteral("X2(DF=1, N=100)=0.446, p=.5040"));
    SaveScreenshot(&dialog, QStringLiteral("calculator-chi-square-table"));

    dialog.Command2->click();
    EXPECT_TRUE(dialog.Sheet1->item(0, 0)->text().isEmpty());
    EXPECT_TRUE(dialog.Answer->text().isEmpty());
    EXPECT_TRUE(dialog.UseYates->isChecked()) << "Clear keeps the check box";
    dialog.Command1->click();
    // The table is empty after Clear, so Calculate refuses and returns the focus to the grid.
    // Either the grid itself or the editor inside it may hold the focus.
    EXPECT_TRUE(dialog.Sheet1->hasFocus() || dialog.Sheet1->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(Clipboard(), QStringLiteral("X2(DF=1, N=100)=0.446, p=.5040"))
        << "a refusal leaves the clipboard";
}

// Writes values straight into the cells from the top left, without the editor. The cells must
// already have items, since item() returns null for a cell without one; rows may differ in length.
void Fill(QTableWidget* grid, const std::vector<std::vector<const char*>>& rows) {
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            grid->item(static_cast<int>(r), static_cast<int>(c))->setText(QString::fromLatin1(rows[r][c]));
}

// This grid has two columns, so the path is (0,0), then (0,1), then (1,0). Tab and Enter are each
// used once because both have to follow it.
TEST(CalcGridDialogs, TabAndEnterMoveRightThenToTheNextRow) {
    CalcGridDialog dialog(GridDialogKind::Means1);
    ShowActive(&dialog);
    TypeCell(dialog.Sheet1, QStringLiteral("1"));
    EXPECT_EQ(dialog.Sheet1->currentColumn(), 1);
    TypeCell(dialog.Sheet1, QStringLiteral("2"), Qt::Key_Return);
    EXPECT_EQ(dialog.Sheet1->currentRow(), 1);
    EXPECT_EQ(dialog.Sheet1->currentColumn(), 0);
    // The last column of the last row goes back to column 1 of that row.
    dialog.Sheet1->scrollToBottom();
    // The scroll has to come first, because ClickCell can only hit a cell that is in view.
    ClickCell(dialog.Sheet1, 98, 1);
    TypeCell(dialog.Sheet1, QStringLiteral("7"));
    EXPECT_EQ(dialog.Sheet1->currentRow(), 98);
    EXPECT_EQ(dialog.Sheet1->currentColumn(), 0);
    EXPECT_EQ(dialog.Sheet1->item(98, 1)->text(), QStringLiteral("7"));
    // The first row still holds its value, so going back from the end did not wrap to the top and
    // overwrite it.
    EXPECT_EQ(dialog.Sheet1->item(0, 1)->text(), QStringLiteral("2"));
}

TEST(CalcGridDialogs, CorrelationMethodsChangeHeadersCaptionAndClipboard) {
    CalcGridDialog dialog(GridDialogKind::Correl);
    ShowActive(&dialog);
    EXPECT_EQ(dialog.Sheet1->horizontalHeaderItem(0)->text(), QStringLiteral("IV"));
    Fill(dialog.Sheet1, {{"1", "2"}, {"2", "4"}, {"3", "5"}, {"4", "4"}, {"5", "5"}});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Choosing a method changes the caption and headers at once, but a result appears only after
    // Calculate.
    dialog.CorrelType[0]->click();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pearson's product-moment correlation"));
    EXPECT_EQ(dialog.Sheet1->horizontalHeaderItem(1)->text(), QStringLiteral("Var. 2"));
    dialog.Command1->click();
    // The x values 1 to 5 and their y values give sums of 10, 6 and 6 for Sxx, Syy and Sxy, so r =
    // 6 / sqrt(60) = 0.775.
    EXPECT_TRUE(dialog.Answer->text().startsWith(QStringLiteral("Correlation coefficient = 0.775")));
    EXPECT_EQ(Clipboard(), QStringLiteral("before")) << "only the regression copies";
    dialog.CorrelType[2]->click();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Linear regression"));
    EXPECT_TRUE(dialog.Answer->text().startsWith(QStringLiteral("Correlation coefficient")))
        << "kept until Calculate";
    dialog.Command1->click();
    // The slope is 6 / 10 = 0.6 and the intercept 4 - 0.6 * 3 = 2.2. Only the beginning is
    // compared, as more lines follow the model.
    EXPECT_TRUE(Clipboard().startsWith(QStringLiteral("Model:  y = 2.200 + 0.600 x + Error\r\n")));
    SaveScreenshot(&dialog, QStringLiteral("calculator-regression"));
}

TEST(CalcGridDialogs, AnovaFillsTheResultsGridAndCopiesTheFLine) {
    CalcGridDialog dialog(GridDialogKind::Means6);
    ShowActive(&dialog);
    EXPECT_FALSE(dialog.Grid1->isVisible());
    // Each row is one group, given as mean, standard deviation and size.
    Fill(dialog.Sheet1, {{"10", "2", "10"}, {"12", "2", "10"}, {"14", "2", "10"}});
    // A lone mean far below the groups must not count as a fourth group; the degrees of freedom
    // checked below stay at 2 and 27. It also gives Clear something to remove at the end.
    dialog.Sheet1->item(40, 0)->setText(QStringLiteral("99"));
    dialog.Command1->click();
    EXPECT_TRUE(dialog.Grid1->isVisible());
    EXPECT_EQ(dialog.Grid1->rowCount(), 19);
    // The between-groups mean square is 10 * (4 + 0 + 4) / 2 = 40 and the within-groups one is 2
    // squared = 4, so F = 10.
    EXPECT_EQ(dialog.Grid1->item(3, 4)->text(), QStringLiteral("10.000"));
    // A comparison of neighbouring means: (10 - 12) / sqrt(4 * (1/10 + 1/10)) = -2.236. The sign
    // follows the order of the groups.
    EXPECT_EQ(dialog.Grid1->item(11, 2)->text(), QStringLiteral("-2.236"));
    EXPECT_EQ(Clipboard(), QStringLiteral("F(2,27)=10, p=.0006"));
    SaveScreenshot(&dialog, QStringLiteral("calculator-anova"));

    // A refused group leaves the table on show.
    dialog.Sheet1->item(1, 1)->setText(QStringLiteral("0"));
    dialog.Command1->click();
    // The standard deviation of 0 is refused, and the earlier table and F line both stay.
    EXPECT_TRUE(dialog.Grid1->isVisible());
    EXPECT_EQ(Clipboard(), QStringLiteral("F(2,27)=10, p=.0006"));

    // Clear empties every row, also those far down.
    dialog.Command2->click();
    EXPECT_FALSE(dialog.Grid1->isVisible());
    EXPECT_TRUE(dialog.Sheet1->item(40, 0)->text().isEmpty());
}

TEST(CalcGridDialogs, SampleStatisticsWithPopulation) {
    CalcGridDialog dialog(GridDialogKind::Means0);
    ShowActive(&dialog);
    // Enter moves down a row each time because this grid has a single column, so the eight values
    // land in rows 0 to 7.
    for (const char* v : {"2", "4", "4", "4", "5", "5", "7", "9"})
        TypeCell(dialog.Sheet1, QString::fromLatin1(v), Qt::Key_Return);
    EXPECT_EQ(dialog.Sheet1->item(7, 0)->text(), QStringLiteral("9"));
    dialog.Population->setText(QStringLiteral("20"));
    dialog.Command1->click();
    // The squared deviations from 5 add up to 32, so the deviation is sqrt(32 / 7) = 2.138. The
    // standard error 2.138 / sqrt(8) = 0.756 is multiplied by sqrt((20 - 8) / (20 - 1)) for the
    // population of 20, giving 0.601. The median is halfway between the fourth and fifth values, 4
    // and 5.
    EXPECT_EQ(Clipboard(),
              QStringLiteral("Mean = 5.000     N = 8\r\n\r\nUnbiased standard deviation = 2.138\r\n\r\n"
                             "Corrected standard error of the mean = 0.601\r\n\r\nMedian = 4.500"));
    SaveScreenshot(&dialog, QStringLiteral("calculator-sample-statistics"));
}

} // namespace
