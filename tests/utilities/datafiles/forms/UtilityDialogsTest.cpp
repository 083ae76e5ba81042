// The utility dialogs driven as a user drives them: names typed, OK pressed,
// the message boxes answered; the files they write are checked.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include "WindowTest.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "forms/QtPlatform.h"
#include "forms/ReportViewer.h"
#include "startup/Settings.h"
#include "support/TempDir.h"
#include "utilities/datafiles/forms/ChangeFormat.h"
#include "utilities/datafiles/forms/UtilAggr.h"
#include "utilities/datafiles/forms/UtilCheck.h"
#include "utilities/datafiles/forms/UtilCompare.h"
#include "utilities/datafiles/forms/UtilConcatenate.h"
#include "utilities/datafiles/forms/UtilCurrency.h"
#include "utilities/datafiles/forms/UtilDate.h"
#include "utilities/datafiles/forms/UtilDefMrg.h"
#include "utilities/datafiles/forms/UtilOddMR.h"
#include "utilities/datafiles/forms/UtilQuickCodebook.h"
#include "utilities/datafiles/forms/UtilSampling.h"
#include "utilities/datafiles/forms/UtilSelect.h"

namespace {

// A record has nine columns: G in column 1, X in columns 2-6 and Y in columns 7-9. The dialogs
// call them variables 1, 2 and 3.
const char* kCodebook =
    "Version: 12.0\r\nLast Modified: 01-01-2026\r\n\r\n"
    "Name = G\r\nFormat = A1\r\nStartingColumn = 1\r\nQuestion = Group\r\nResponse = \r\n"
    "MissingAllowed = 0\r\nCapsLock = 0\r\nAutoAdvance = 0\r\n\r\n"
    "Name = X\r\nFormat = N5.2\r\nStartingColumn = 2\r\nQuestion = Score\r\nResponse = \r\n"
    "MissingAllowed = 0\r\nCapsLock = 0\r\nAutoAdvance = 0\r\n\r\n"
    "Name = Y\r\nFormat = N3\r\nStartingColumn = 7\r\nQuestion = \r\nResponse = \r\n"
    "MissingAllowed = 0\r\nCapsLock = 0\r\nAutoAdvance = 0\r\n";
// Y is blank in the last record, which gives the tests a missing value.
const char* kData = "A  3.5 10\r\nA  7.0 20\r\nB 1.25 30\r\nB    9   \r\n";

// Gives each test its own directory, holding the study "s", as the project folder. Names typed
// without a path, such as "s", are therefore found and created there. Tests queue their answers
// with Answer(), click, wait until seen has the expected count, and then look at the texts and
// files.
class UtilityDialogs : public ::testing::Test {
protected:
    // The settings are reached through a global call, so they are reset before the project path is
    // set, and changes made by one test do not reach the next.
    void SetUp() override {
        ResetSettings();
        Settings().ProjectPath = dir.Path();
        dir.Write("s.cod", kCodebook);
        dir.Write("s.dat", kData);
    }
    // Gives the text with its line ends as written, so tests can compare the "\r\n" as well.
    std::string Read(const std::string& name) {
        std::string text;
        ReadWholeFile(dir.File(name), text);
        return text;
    }
    // Answers the next modal windows in turn: a message box by the button
    // given (its title and text kept), the report viewer by closing it.
    void Answer(std::vector<QString> buttons) {
        if (buttons.empty()) return;
        // Has to be arranged before the click that opens the window, because a modal window can
        // hold that click until it is closed. The lambda is mutable since it takes the used button
        // off its own copy of the list.
        WhenModalShows([this, buttons](QWidget* modal) mutable {
            const QString button = buttons.front();
            buttons.erase(buttons.begin());
            // The next answer is arranged before this window is dismissed, because dismissing it
            // may bring up the next one at once.
            Answer(buttons);
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // The text is kept before the button is clicked. A test that waits on seen may
                // thus go on while the box is still closing.
                seen.push_back(box->windowTitle() + QStringLiteral(": ") + box->text());
                ClickButton(box, button);
            } else if (auto* viewer = qobject_cast<ReportViewer*>(modal)) {
                // The viewer does not use the button, so tests pass an empty QString to hold its
                // place in the list.
                seen.push_back(QStringLiteral("report: ") + viewer->TextBox()->toPlainText());
                SaveScreenshot(viewer, QStringLiteral("utility-report"));
                viewer->close();
            }
        });
    }
    QtPlatform platform;
    TempDir dir;
    // Grows through the whole test unless it is cleared, so the counts waited for are totals and
    // not counts per click.
    QStringList seen;
};

// The two pages: files and grouping first, then statements written by
// clicks on the statistics with the format each suggests. The file is not in
// the grouping variable's order, and the user is told.
TEST_F(UtilityDialogs, AggregateWritesTheNewStudy) {
    // A fifth record brings group A back after the B records, which makes three groups out of two
    // values.
    dir.Write("s.dat", std::string(kData) + "A  1.0  1\r\n");
    // The two decimals here show up in the N6.2 suggested for the mean.
    Settings().AggregatePrecision = 2;
    UtilAggr dialog;
    dialog.show();
    EXPECT_TRUE(dialog.Panel1->isVisible());
    EXPECT_FALSE(dialog.Panel2->isVisible());
    EXPECT_TRUE(dialog.AggregateType[1]->isChecked()) << "Compositional at first";
    dialog.CodebookNames[0]->setText(QStringLiteral("s"));
    // setText() does not emit editingFinished as leaving the field by hand would, so the test asks
    // for the codebook to be read.
    ASSERT_TRUE(dialog.ReadInputCodebook(false));
    ASSERT_EQ(dialog.GroupingVar->count(), 3);
    // Rows count from 0 and variables from 1, and this list has no entry for "none", so row 1 is
    // variable 2.
    EXPECT_EQ(dialog.GroupingVar->itemText(1), QStringLiteral("2. X"));
    dialog.CodebookNames[1]->setText(QStringLiteral("agg"));
    dialog.DataNames[1]->setText(QStringLiteral("agg"));
    QTest::mouseClick(dialog.AggregateType[0], Qt::LeftButton);
    SaveScreenshot(&dialog, QStringLiteral("utility-aggregate"));
    // The input data name is still empty, so the first OK has to give an error and stay on the
    // first page.
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], QStringLiteral("Error: Data file must be specified."));
    EXPECT_TRUE(dialog.Panel1->isVisible());
    dialog.DataNames[0]->setText(QStringLiteral("s"));
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(dialog.Panel2->isVisible());
    EXPECT_FALSE(dialog.Panel1->isVisible());

    ASSERT_EQ(dialog.AggrStats->count(), 18);
    EXPECT_EQ(dialog.AggrStats->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Statistics are numbered from 1, and rows from 0. The item is scrolled into view first, since
    // a click outside the visible part of the list would miss it.
    const auto clickStatistic = [&](int statistic) {
        QListWidgetItem* item = dialog.AggrStats->item(statistic - 1);
        dialog.AggrStats->scrollToItem(item);
        QTest::mouseClick(dialog.AggrStats->viewport(), Qt::LeftButton, Qt::NoModifier,
                          dialog.AggrStats->visualItemRect(item).center());
    };
    dialog.VarNames->setCurrentIndex(1);
    EXPECT_EQ(dialog.VarFormat->text(), QStringLiteral("N5.2"));
    clickStatistic(2); // Maximum: the variable's own format
    dialog.VarNames->setCurrentIndex(2);
    EXPECT_EQ(dialog.VarFormat->text(), QStringLiteral("N3"));
    clickStatistic(5); // Mean of N3: N6.2
    dialog.VarNames->setCurrentIndex(0);
    clickStatistic(17); // Valid Cases
    // A click adds one line of variable number, statistic number and suggested format, with two
    // tabs between them. The lines follow the order of the clicks.
    EXPECT_EQ(dialog.AggrStatement->toPlainText(),
              QStringLiteral("2\t\t2\t\tN5.2\n3\t\t5\t\tN6.2\n1\t\t17\t\tN6\n"));
    SaveScreenshot(&dialog, QStringLiteral("utility-aggregate-statements"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1],
              QStringLiteral("Aggregate: Aggregate file creation was successful.\n\nThe data file is not in "
                             "order of the grouping variable: \"A\" comes back after other values, so its "
                             "records form more than one group (3 groups in all, 1 of them for a value "
                             "seen before).\nSort the data file by the grouping variable to have one "
                             "group per value."));
    // The first A group has the maximum 7.00, the mean (10 + 20) / 2 = 15.00 and 2 cases. In group
    // B the blank Y is left out, so the mean is 30.00 and not 15.00. The late A record forms a
    // group of its own.
    EXPECT_EQ(Read("agg.dat"), "A 7.00 15.00     2\r\nB 9.00 30.00     2\r\nA 1.00  1.00     1\r\n");
    // The new variable is named after the old one and the statistic.
    EXPECT_NE(Read("agg.cod").find("Name = X_Maximum"), std::string::npos);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(UtilityDialogs, AggregateStatementErrorsKeepTheDialogOpen) {
    UtilAggr dialog;
    dialog.show();
    dialog.CodebookNames[0]->setText(QStringLiteral("s"));
    dialog.DataNames[0]->setText(QStringLiteral("s"));
    dialog.CodebookNames[1]->setText(QStringLiteral("agg"));
    dialog.DataNames[1]->setText(QStringLiteral("agg"));
    // The codebook was not read beforehand here: OK reads it on the way to the second page.
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(dialog.Panel2->isVisible());
    // Single blanks separate the parts as well as tabs do. Statistic 19 is one more than the 18 in
    // the list.
    dialog.AggrStatement->setPlainText(QStringLiteral("2 5 N8\n2 19 N6\n3 4 N4"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.front(), QStringLiteral("Aggregate: Invalid statistic number."));
    // The caret stands at the start of the line after the bad statement.
    EXPECT_EQ(dialog.AggrStatement->textCursor().position(), 15);
    EXPECT_TRUE(dialog.isVisible());
    // The statements are checked before the output is created, so the good first line leaves no
    // file either.
    EXPECT_FALSE(PathExists(dir.File("agg.dat")));
}

TEST_F(UtilityDialogs, CheckRepairsTheDataFileAndListsTheChanges) {
    // Against the nine columns of the codebook, the second record has 11 characters and the third
    // has 3.
    dir.Write("s.dat", "A  3.5 10\r\nA  7.0 2099\r\nB 1\r\n");
    UtilCheck dialog;
    dialog.show();
    dialog.CodebookName->setText(QStringLiteral("s"));
    dialog.DataName->setText(QStringLiteral("s"));
    SaveScreenshot(&dialog, QStringLiteral("utility-check"));
    // Three windows follow one another: the question whether to fix, the message that it is done,
    // and the report, which is just closed.
    Answer({QStringLiteral("Yes"), QStringLiteral("OK"), QString()});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[0],
              QStringLiteral("Data File Error: There are 3 records in the data file.\n\n1 records were too "
                             "long.\n1 records were too short.\n\nDo you want to attempt to fix the data "
                             "file?"));
    EXPECT_EQ(seen[1], QStringLiteral("Data: The data file has been fixed."));
    EXPECT_TRUE(seen[2].contains(QStringLiteral("Record 2 was 11 characters. Extra data was truncated.")));
    // The extra "99" is cut off and "B 1" is filled with six blanks. The repair is written back to
    // the same file.
    EXPECT_EQ(Read("s.dat"), "A  3.5 10\r\nA  7.0 20\r\nB 1      \r\n");
    EXPECT_TRUE(dialog.isVisible()) << "stays open to check the repaired file";
}

TEST_F(UtilityDialogs, CompareShowsTheDifferences) {
    // Differs from s.dat in one field, the X of record 2, which is 7.5 instead of 7.0.
    dir.Write("t.dat", "A  3.5 10\r\nA  7.5 20\r\nB 1.25 30\r\nB    9   \r\n");
    UtilCompare dialog;
    dialog.show();
    dialog.FileNames[0]->setText(QStringLiteral("s"));
    // The same "s" means the codebook in the first field and a data file in the second, so the
    // extension depends on the field.
    dialog.FileNames[1]->setText(QStringLiteral("s"));
    dialog.FileNames[2]->setText(QStringLiteral("t.dat"));
    SaveScreenshot(&dialog, QStringLiteral("utility-compare"));
    Answer({QStringLiteral("OK"), QString()});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0], QStringLiteral(
                           "Compare Data Files: Data files are different.\n\n1 records are different.\n\n"));
    // The report gives the record, the variable number and both values at the full field width of
    // five.
    EXPECT_TRUE(seen[1].contains(QStringLiteral("Rec. 2 : V2/  7.0/  7.5")));
    // A missing file is named.
    seen.clear();
    dialog.FileNames[2]->setText(QStringLiteral("none"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    // The message shows the full path with the added extension, not the name as typed.
    EXPECT_EQ(seen[0], QStringLiteral("Data File Error: ") + PathToQt(dir.File("none.dat")) +
                           QStringLiteral(" not found."));
}

TEST_F(UtilityDialogs, ConcatenateAsksAboutRecordSizes) {
    // A record of 3 characters against the 9 of s.dat brings up the question about record sizes.
    dir.Write("u.dat", "X 1\r\n");
    UtilConcatenate dialog;
    dialog.show();
    // One file stands on each line, with or without its extension, and the line break at the end
    // adds no further file.
    dialog.FileList->setPlainText(QStringLiteral("s\nu.dat\n"));
    dialog.NewDataName->setText(QStringLiteral("all"));
    SaveScreenshot(&dialog, QStringLiteral("utility-concatenate"));
    Answer({QStringLiteral("Yes"), QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("Data File Error: The record size for all data files")));
    EXPECT_EQ(seen[1], QStringLiteral(
                           "Merge: Concatenation was successful!\n\nThe new data file contains 5 records."));
    // After the Yes, the short record is filled with blanks to the nine columns of the others. The
    // count is 4 + 1 = 5.
    EXPECT_EQ(Read("all.dat"), std::string(kData) + "X 1      \r\n");
}

// A long job runs beside the dialog: the click returns at once with the
// job running, the dialog goes on handling events (a timer fires, the bar is
// shown, the inputs are off), Cancel stops the job without closing the
// dialog and the file it would have replaced stays as it was; run again, the
// result arrives.
TEST_F(UtilityDialogs, ConcatenateRunsBesideTheDialogAndStops) {
    // With its line end a record has 40 bytes, so 300000 of them make 12,000,000 bytes. The size
    // keeps the job running long enough to be seen and stopped.
    const std::string record = std::string(38, 'x') + "\r\n";
    std::string big;
    big.reserve(record.size() * 300000);
    for (int i = 0; i < 300000; ++i)
        big += record;
    dir.Write("big.dat", big);
    // This earlier output shows later whether a stopped job has touched the file it was to
    // replace.
    dir.Write("all.dat", "old\r\n");
    UtilConcatenate dialog;
    dialog.show();
    dialog.FileList->setPlainText(QStringLiteral("big\nbig\nbig\n"));
    dialog.NewDataName->setText(QStringLiteral("all"));
    int ticksWhileRunning = 0;
    QTimer timer;
    // A timer with interval 0 fires whenever the event loop has nothing else to do. Counting while
    // the job runs thus shows that the dialog still handles events.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (dialog.Running()) ++ticksWhileRunning;
    });
    timer.start();

    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    // A job done inside the click handler would be over by now, and Running() would be false.
    ASSERT_TRUE(dialog.Running()) << "the click returned only after the job";
    EXPECT_TRUE(dialog.ProgressBar->isVisible());
    EXPECT_FALSE(dialog.OKButton->isEnabled());
    EXPECT_FALSE(dialog.FileList->isEnabled());
    EXPECT_TRUE(dialog.CancelButton->isEnabled());
    QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
    // Both conditions are needed: the job must have ended and its message must have been answered
    // before the controls are checked.
    ASSERT_TRUE(WaitFor([&] { return !dialog.Running() && seen.size() == 1; }));
    EXPECT_EQ(seen[0], QStringLiteral("Data File Error: Stopped."));
    EXPECT_TRUE(dialog.isVisible()) << "Cancel stops the job, not the dialog";
    // The old content is intact, so a stopped job leaves no partial result under the final name.
    EXPECT_EQ(Read("all.dat"), "old\r\n");
    EXPECT_TRUE(dialog.OKButton->isEnabled());
    EXPECT_TRUE(dialog.FileList->isEnabled());
    EXPECT_FALSE(dialog.ProgressBar->isVisible());

    // The ticks of the stopped run must not count for the second one.
    ticksWhileRunning = 0;
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    // The same dialog can start again after a stop, with its inputs unchanged.
    ASSERT_TRUE(dialog.Running());
    ASSERT_TRUE(WaitFor([&] { return ticksWhileRunning > 0; }));
    SaveScreenshot(&dialog, QStringLiteral("utility-concatenate-running"));
    // The whole job has to finish this time, so the wait gets a limit of its own, 60000
    // milliseconds. The count is 2 because the "Stopped." message is still in the list.
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }, 60000));
    EXPECT_EQ(seen[1], QStringLiteral("Merge: Concatenation was successful!\n\nThe new data file contains "
                                      "900000 records."));
    // The same file was listed three times and is written three times, 36,000,000 bytes in all.
    EXPECT_EQ(Read("all.dat").size(), 3 * big.size());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(UtilityDialogs, QuickCodebookPointsAtTheBadItem) {
    UtilQuickCodebook dialog;
    dialog.show();
    dialog.CodebookName->setText(QStringLiteral("quick"));
    // The second line is at fault: 2.5 cannot be a repeat count.
    dialog.FormatStatement->setPlainText(QStringLiteral("5N1, A20\n2.5N3"));
    SaveScreenshot(&dialog, QStringLiteral("utility-quick-codebook"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], QStringLiteral("Format Error: Error in format statement."));
    // "5N1, A20" and its line break take 9 characters, so the caret stands at the start of
    // "2.5N3".
    EXPECT_EQ(dialog.FormatStatement->textCursor().position(), 9);
    // The good items before the bad one do not lead to a partial codebook.
    EXPECT_FALSE(PathExists(dir.File("quick.cod")));
    seen.clear();
    dialog.FormatStatement->setPlainText(QStringLiteral("5N1, A20"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    // 5N1 stands for five variables of one column, and A20 is the sixth.
    EXPECT_EQ(seen[0],
              QStringLiteral(
                  "Codebook: Codebook creation was successful!\n\nThe new codebook contains 6 variables."));
    // The five single columns come first, so A20 starts in column 6.
    EXPECT_NE(Read("quick.cod").find("Format = A20\r\nStartingColumn = 6"), std::string::npos);
}

TEST_F(UtilityDialogs, SelectWithASeedRepeatsTheSample) {
    std::string lines;
    // The forty records all differ, so an equal sample means that the same records were drawn.
    for (int i = 0; i < 40; ++i)
        lines += "R" + std::to_string(i) + "\r\n";
    dir.Write("big.dat", lines);
    std::string first;
    for (int round = 0; round < 2; ++round) {
        // A finished dialog closes, so each round uses a new one. The seed is then all that the
        // two runs have in common.
        UtilSelect dialog;
        dialog.show();
        dialog.DataNames[0]->setText(QStringLiteral("big"));
        dialog.DataNames[1]->setText(QStringLiteral("sample"));
        dialog.NumberOfRecords->setText(QStringLiteral("5"));
        dialog.Seed->setText(QStringLiteral("77"));
        if (round == 0) SaveScreenshot(&dialog, QStringLiteral("utility-select"));
        // The second round replaces the first sample: the question comes first.
        if (round == 1)
            Answer({QStringLiteral("Yes"), QStringLiteral("OK")});
        else
            Answer({QStringLiteral("OK")});
        QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
        // The closing of the dialog marks the end of the run, since the number of messages differs
        // between the rounds.
        ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
        if (round == 0) first = Read("sample.dat");
    }
    // Messages of both rounds are in the list by now, and the last one belongs to the second run.
    EXPECT_EQ(seen.back(),
              QStringLiteral("Random Record Selection: File creation was successful.\n\nThe new file "
                             "contains 5 records."));
    // The first sample was read before it was replaced, so this compares two separate draws.
    EXPECT_EQ(Read("sample.dat"), first);
}

TEST_F(UtilityDialogs, SamplingWritesTelephoneNumbers) {
    // The second argument chooses the table: true for telephone numbers, false for random numbers.
    UtilSampling dialog(nullptr, true);
    dialog.show();
    EXPECT_FALSE(dialog.Panel1->isVisible());
    dialog.DialText->setPlainText(QStringLiteral("(5) 929\n(3) 1-612-925"));
    dialog.CodebookName->setText(QStringLiteral("phones"));
    dialog.DataName->setText(QStringLiteral("phones"));
    dialog.Seed->setText(QStringLiteral("5"));
    SaveScreenshot(&dialog, QStringLiteral("utility-sampling-telephone"));
    // The success message comes first, then the report viewer, which is just closed.
    Answer({QStringLiteral("OK"), QString()});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0], QStringLiteral("Random Telephone Numbers: File creation was successful."));
    // 5 + 3 = 8 records, each with the 14 characters of the longer number and a two-byte line end.
    EXPECT_EQ(Read("phones.dat").size(), 8u * 16u);
}

// Accepting the defaults of the random number table gives every number of
// the range once.
TEST_F(UtilityDialogs, RandomNumbersDoNotRepeatByDefault) {
    UtilSampling dialog(nullptr, false);
    dialog.show();
    // The second button stands for drawing without replacement, which the absence of repeats below
    // confirms.
    EXPECT_TRUE(dialog.Replacement[1]->isChecked());
    const QList<QLabel*> form = dialog.Panel1->findChildren<QLabel*>();
    QStringList captions;
    for (const QLabel* label : form)
        captions << label->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("How many random numbers do you want to create?")));
    EXPECT_TRUE(captions.contains(QStringLiteral("What is the smallest allowable random number?")));
    EXPECT_TRUE(captions.contains(QStringLiteral("What is the largest allowable random number?")));
    // The answers are sent as key presses, so they pass through the fields' own input handling,
    // which setText() would go round.
    QTest::keyClicks(dialog.Answers[0], QStringLiteral("20"));
    QTest::keyClicks(dialog.Answers[1], QStringLiteral("1"));
    // Twenty numbers are asked from a range of twenty, so without repeats each of 1 to 20 has to
    // come once.
    QTest::keyClicks(dialog.Answers[2], QStringLiteral("20"));
    dialog.CodebookName->setText(QStringLiteral("numbers"));
    dialog.DataName->setText(QStringLiteral("numbers"));
    SaveScreenshot(&dialog, QStringLiteral("utility-sampling-numbers"));
    Answer({QStringLiteral("OK"), QString()});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0], QStringLiteral("Random Numbers: File creation was successful."));
    std::vector<std::string> lines;
    const std::string text = Read("numbers.dat");
    // Cuts the text at each "\r\n" and goes on two characters later, which ends the loop after the
    // last record.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // Sorting puts equal lines side by side, as adjacent_find needs in order to find a repeat.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines.size(), 20u);
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << text;
}

TEST_F(UtilityDialogs, MergeShowsTheStudiesAndRunsTheStatement) {
    // The second study shares the layout of "s" but has two records against four, so the merge
    // runs past its end.
    dir.Write("k.cod", kCodebook);
    dir.Write("k.dat", "A  1.0  1\r\nC  2.0  2\r\n");
    UtilDefMrg dialog;
    dialog.show();
    EXPECT_TRUE(dialog.Panel1->isVisible());
    EXPECT_FALSE(dialog.BackButton->isVisible());
    // One study only: refused in the dialog's own words.
    dialog.CodebookNames[0]->setText(QStringLiteral("s"));
    // Loading the row fills in the data name and completes both names with their extensions.
    ASSERT_TRUE(dialog.LoadStudyRow(0, true));
    EXPECT_EQ(dialog.DataNames[0]->text(), QStringLiteral("s.dat"));
    EXPECT_EQ(dialog.CodebookNames[0]->text(), QStringLiteral("s.cod"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0],
              QStringLiteral("Codebook Error: At least two codebooks must be specified for a merge."));

    dialog.CodebookNames[1]->setText(QStringLiteral("k"));
    ASSERT_TRUE(dialog.LoadStudyRow(1, true));
    // The common variable is chosen from the study's variables.
    ASSERT_EQ(dialog.CommonVar[1]->count(), 4);
    EXPECT_EQ(dialog.CommonVar[1]->itemText(0), QStringLiteral("No Common Variable"));
    EXPECT_EQ(dialog.CommonVar[1]->itemText(3), QStringLiteral("3. Y"));
    dialog.NewCodebookName->setText(QStringLiteral("m"));
    dialog.NewDataName->setText(QStringLiteral("m"));
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(dialog.Panel2->isVisible());
    EXPECT_TRUE(dialog.BackButton->isVisible());
    EXPECT_EQ(dialog.CNumName[0]->text(), QStringLiteral("1. s.cod"));
    EXPECT_EQ(dialog.CNumName[1]->text(), QStringLiteral("2. k.cod"));
    EXPECT_EQ(dialog.NVars[1]->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog.VarList[1]->itemText(1), QStringLiteral("2. X"));
    EXPECT_FALSE(dialog.VarList[2]->isVisible());
    // The suggested statement takes all the variables of each study, in their order.
    EXPECT_EQ(dialog.FormatStatement->toPlainText(), QStringLiteral("(1) 1-3 (2) 1-3"));
    SaveScreenshot(&dialog, QStringLiteral("utility-merge-studies"));
    // Back keeps an edited statement.
    dialog.FormatStatement->setPlainText(QStringLiteral("(1) 1-2 (2) 3"));
    QTest::mouseClick(dialog.BackButton, Qt::LeftButton);
    EXPECT_TRUE(dialog.Panel1->isVisible());
    SaveScreenshot(&dialog, QStringLiteral("utility-merge"));
    // Going forward again must not put the suggested statement back over the edited one.
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    EXPECT_EQ(dialog.FormatStatement->toPlainText(), QStringLiteral("(1) 1-2 (2) 3"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1],
              QStringLiteral("Merge: Merge was successful!\n\nThe new file contains 3 variables and 4 "
                             "records."));
    // G and X come from the first study and Y from the second. Without a key the records pair by
    // position, so the last two have no partner and their Y is blank.
    EXPECT_EQ(Read("m.dat"), "A  3.5  1\r\nA  7.0  2\r\nB 1.25   \r\nB    9   \r\n");
}

// A common variable chosen for one study but not the other: refused on the
// first panel, nothing written; chosen for both, the records are matched.
TEST_F(UtilityDialogs, MergeCommonVariableForAllOrNone) {
    // Name, format and starting column are enough for a codebook entry here.
    dir.Write("a.cod", "Name = ID\r\nFormat = N1\r\nStartingColumn = 1\r\n"
                       "Name = L\r\nFormat = A1\r\nStartingColumn = 2\r\n");
    dir.Write("a.dat", "1A\r\n2B\r\n3C\r\n");
    dir.Write("b.cod", "Name = ID\r\nFormat = N1\r\nStartingColumn = 1\r\n"
                       "Name = M\r\nFormat = A1\r\nStartingColumn = 2\r\n");
    dir.Write("b.dat", "1y\r\n3x\r\n");
    UtilDefMrg dialog;
    dialog.show();
    dialog.CodebookNames[0]->setText(QStringLiteral("a"));
    ASSERT_TRUE(dialog.LoadStudyRow(0, true));
    dialog.CodebookNames[1]->setText(QStringLiteral("b"));
    ASSERT_TRUE(dialog.LoadStudyRow(1, true));
    dialog.NewCodebookName->setText(QStringLiteral("m"));
    dialog.NewDataName->setText(QStringLiteral("m"));
    // Index 1 is ID, as index 0 means no common variable. The second study is left at that on
    // purpose.
    dialog.CommonVar[0]->setCurrentIndex(1);
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    // The dialog shows the text with "\n", where MergeStudies itself gives "\r\n".
    EXPECT_EQ(seen[0], QStringLiteral("Common Variable Error: If a common variable is specified for any "
                                      "codebook,\nit must be specified for all the codebooks."));
    EXPECT_TRUE(dialog.Panel1->isVisible());
    // The focus goes to the list that still lacks a choice, not to the one already set.
    EXPECT_EQ(dialog.focusWidget(), dialog.CommonVar[1]);
    EXPECT_FALSE(PathExists(dir.File("m.cod")));
    EXPECT_FALSE(PathExists(dir.File("m.dat")));

    dialog.CommonVar[1]->setCurrentIndex(1);
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(dialog.Panel2->isVisible());
    EXPECT_EQ(dialog.VarList[0]->currentText(), QStringLiteral("1. ID"));
    dialog.FormatStatement->setPlainText(QStringLiteral("(1) 1-2 (2) 2"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    // ID 2 has no record in the second study, so its M is blank, and ID 3 gets the x. Joined line
    // by line, ID 2 would have got the x.
    EXPECT_EQ(Read("m.dat"), "1Ay\r\n2B \r\n3Cx\r\n");
}

TEST_F(UtilityDialogs, MultipleResponseGroupsAreConverted) {
    dir.Write("mr.cod", "Name = ID\r\nFormat = N1\r\nStartingColumn = 1\r\n"
                        "Name = A\r\nFormat = A1\r\nStartingColumn = 2\r\n"
                        "Name = B\r\nFormat = A1\r\nStartingColumn = 3\r\n");
    dir.Write("mr.dat", "111\r\n2 1\r\n");
    UtilOddMR dialog;
    dialog.show();
    dialog.CodebookName->setText(QStringLiteral("mr"));
    ASSERT_TRUE(dialog.ReadCodebook());
    ASSERT_EQ(dialog.AltNames->count(), 3);
    dialog.DataName->setText(QStringLiteral("mr"));
    // The new data name is left empty, and the output takes the name of the new codebook,
    // fixed.dat.
    dialog.NewCodebookName->setText(QStringLiteral("fixed"));
    // Rows 1 and 2 are variables 2 and 3, the two options. ID is not part of the group.
    dialog.AltNames->item(1)->setSelected(true);
    dialog.AltNames->item(2)->setSelected(true);
    // Takes the place of editing the group by hand, so no window has to be answered. It changes
    // the name and returns true for the group to be added.
    dialog.EditGroup = [](MrGroup& group) {
        group.Name = "SHOWS";
        return true;
    };
    QTest::mouseClick(dialog.Add, Qt::LeftButton);
    ASSERT_EQ(dialog.Groups.size(), 1u);
    SaveScreenshot(&dialog, QStringLiteral("utility-multiple-response"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], QStringLiteral("Multiple Response Conversion: Conversion was successful!"));
    // In "111" both options hold 1, so the items are 1 and 2. In "2 1" just the second is chosen,
    // which leaves a blank and a 2.
    EXPECT_EQ(Read("fixed.dat"), "112\r\n2 2\r\n");
    EXPECT_NE(Read("fixed.cod").find("Name = SHOWS_2"), std::string::npos);
}

TEST_F(UtilityDialogs, DatesAddASortKey) {
    dir.Write("d.cod", "Name = ID\r\nFormat = N1\r\nStartingColumn = 1\r\n"
                       "Name = WHEN\r\nFormat = A10\r\nStartingColumn = 2\r\n");
    // The first character is the ID, so the date here is 1/5/2026 and not 11/5/2026. The second
    // record has no date at all.
    dir.Write("d.dat", "11/5/2026\r\n2\r\n");
    UtilDate dialog;
    dialog.show();
    dialog.CodebookName->setText(QStringLiteral("d"));
    ASSERT_TRUE(dialog.ReadCodebook());
    dialog.DataName->setText(QStringLiteral("d"));
    dialog.NewCodebookName->setText(QStringLiteral("keyed"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], QStringLiteral("Error: Select a function."));
    // The function comes before the variable, because a click in the list with no function chosen
    // is answered by an error, as the next test shows.
    dialog.FunctionSelect[0]->setChecked(true);
    dialog.AltNames->item(1)->setSelected(true);
    SaveScreenshot(&dialog, QStringLiteral("utility-dates"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], QStringLiteral("Date Conversion: Conversion was successful!"));
    // The date is read as month, day, year, and the key is written as 20260105, which sorts by
    // time. The date keeps its ten columns, and a blank date gives a blank key.
    EXPECT_EQ(Read("keyed.dat"), "11/5/2026  20260105\r\n2                  \r\n");
}

// The list follows the function: the caption says what to select, a click
// keeps one variable for the sort key, and a third date is refused.
TEST_F(UtilityDialogs, DatesSelectionFollowsTheFunction) {
    // There is no data file because this test does not press OK: it looks at the list and its
    // messages alone.
    dir.Write("d.cod", "Name = ID\r\nFormat = N1\r\nStartingColumn = 1\r\n"
                       "Name = FROM\r\nFormat = A10\r\nStartingColumn = 2\r\n"
                       "Name = TO\r\nFormat = A10\r\nStartingColumn = 12\r\n");
    UtilDate dialog;
    dialog.show();
    dialog.CodebookName->setText(QStringLiteral("d"));
    ASSERT_TRUE(dialog.ReadCodebook());
    ASSERT_EQ(dialog.AltNames->count(), 3);
    ASSERT_NE(dialog.Instructions, nullptr);
    EXPECT_EQ(dialog.Instructions->text(), QStringLiteral("Hold Control Key to Select Multiple Variables "));
    // Sends real clicks with the given keys to the list, so that the dialog's reaction to a
    // selection is tested along with Qt's own handling.
    const auto click = [&](int row, Qt::KeyboardModifiers keys) {
        const QRect place = dialog.AltNames->visualItemRect(dialog.AltNames->item(row));
        QTest::mouseClick(dialog.AltNames->viewport(), Qt::LeftButton, keys, place.center());
    };
    Answer({QStringLiteral("OK")});
    click(1, Qt::NoModifier);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], QStringLiteral("Error: You must first select a function."));
    // The text is noted before the box is closed, so the test waits until no modal window is left
    // to hold back the next clicks.
    ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));

    // A radio button takes clicks on its circle and caption.
    const auto choose = [&](int function) {
        QRadioButton* button = dialog.FunctionSelect[function];
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
        EXPECT_TRUE(button->isChecked()) << function;
    };
    choose(0);
    EXPECT_EQ(dialog.Instructions->text(), QStringLiteral("Select the Date Variable"));
    EXPECT_TRUE(dialog.AltNames->selectedItems().isEmpty());
    click(1, Qt::NoModifier);
    // With the Control key the list would normally keep both rows. For the sort key the dialog
    // drops the earlier one, so row 2 alone stays selected.
    click(2, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return dialog.AltNames->selectedItems().size() == 1; }));
    EXPECT_EQ(dialog.AltNames->selectedItems()[0], dialog.AltNames->item(2));

    // This function works on two dates, so the same two clicks now leave both rows selected.
    choose(1);
    EXPECT_EQ(dialog.Instructions->text(), QStringLiteral("Hold Control Key & Select Two Date Variables"));
    click(1, Qt::NoModifier);
    click(2, Qt::ControlModifier);
    EXPECT_EQ(dialog.AltNames->selectedItems().size(), 2);
    SaveScreenshot(&dialog, QStringLiteral("utility-dates-two"));
    Answer({QStringLiteral("OK")});
    click(0, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], QStringLiteral("Error: Select only two variables (date 1 & date 2)."));
    // The message does not undo the click: the third row stays selected until the user changes it.
    EXPECT_EQ(dialog.AltNames->selectedItems().size(), 3);
}

TEST_F(UtilityDialogs, CurrencyTextBecomesNumbers) {
    dir.Write("m.cod", "Name = ID\r\nFormat = N1\r\nStartingColumn = 1\r\n"
                       "Name = PAY\r\nFormat = A8\r\nStartingColumn = 2\r\n");
    // One amount with a dollar sign and a comma, one that is no number, and one with a K, each in
    // eight columns.
    dir.Write("m.dat", "1  $1,250\r\n2   12abc\r\n3      5K\r\n");
    UtilCurrency dialog;
    dialog.show();
    dialog.CodebookName->setText(QStringLiteral("m"));
    ASSERT_TRUE(dialog.ReadCodebook());
    ASSERT_EQ(dialog.AltNames->count(), 2);
    dialog.DataName->setText(QStringLiteral("m"));
    dialog.NewCodebookName->setText(QStringLiteral("paid.cod"));
    // A conversion type first, then a variable.
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], QStringLiteral("Error: Select a conversion type."));
    dialog.Replacement[0]->setChecked(true);
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], QStringLiteral("Error: Select a variable."));
    // Neither of the refused attempts may leave an output file.
    EXPECT_FALSE(PathExists(dir.File("paid.dat")));
    dialog.AltNames->item(1)->setSelected(true);
    SaveScreenshot(&dialog, QStringLiteral("utility-currency"));
    Answer({QStringLiteral("OK"), QString()});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    // Four in all: the two errors above, the success message and the report.
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen[2], QStringLiteral(
                           "Currency Conversion: Conversion was successful!\n\nSee warnings/error report."));
    EXPECT_TRUE(seen[3].contains(QStringLiteral("Error: Record 2 Variable 2 - Unable to convert:    12abc")));
    // The K counts as thousands, so 5K is 5 * 1000. The report lists this conversion beside the
    // error, so it can be checked.
    EXPECT_TRUE(seen[3].contains(QStringLiteral("Record 3 Variable 2 -       5K converted to 5000.00")));
    // Converted amounts are right-aligned in the old eight columns, with two decimals. The text
    // that could not be converted stays as it was, although the variable is now N8.2.
    EXPECT_EQ(Read("paid.dat"), "1 1250.00\r\n2   12abc\r\n3 5000.00\r\n");
    EXPECT_NE(Read("paid.cod").find("Format = N8.2"), std::string::npos);
    EXPECT_EQ(Read("m.dat"), "1  $1,250\r\n2   12abc\r\n3      5K\r\n") << "the input is left as it was";
}

TEST_F(UtilityDialogs, SpecialOperationListsEachExistingFileOnce) {
    ChangeFormat dialog(nullptr, dir.File("s.dat"));
    dialog.show();
    // The path given to the constructor is shown by its name alone, and the line break after it
    // leaves room for the next one.
    EXPECT_EQ(dialog.DataNames->toPlainText(), QStringLiteral("s.dat\n"));
    dialog.DataNames->setPlainText(QStringLiteral("s.dat\nnone\ns"));
    SaveScreenshot(&dialog, QStringLiteral("utility-special-operation"));
    Answer({QStringLiteral("OK")});
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("Data File Name Error: Data file \"")));
    // "s.dat" and its line break take 6 characters, so the caret stands at the start of "none".
    EXPECT_EQ(dialog.DataNames->textCursor().position(), 6);
    EXPECT_TRUE(dialog.isVisible());
    // "s.dat" and "s" name the same file, once with the extension and once without.
    dialog.DataNames->setPlainText(QStringLiteral("s.dat\ns"));
    // No answer is arranged because no message is expected, and the dialog is accepted within the
    // click.
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The names are compared after they are completed to full paths, which is why the file appears
    // once.
    EXPECT_EQ(dialog.Files, std::vector<std::string>{dir.File("s.dat")});
}

} // namespace
