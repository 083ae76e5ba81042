// The e-mail windows driven as a user drives them: the sending window against
// a local SMTP server, and the list tools' dialogs with their questions,
// messages and reports. Each saves screenshots of what the user sees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>

#include "WindowTest.h"
#include "base/SafeFile.h"
#include "email/ListFile.h"
#include "email/forms/ListToolForms.h"
#include "email/forms/SendEmailForm.h"
#include "forms/ReportViewer.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "support/TempDir.h"
#include "support/smtp/SmtpPeer.h"

namespace {

// Drives the e-mail windows through their own widgets and checks both what they show and what they
// write. A test puts its lists into the fixture's temporary folder, fills in a window, arms the
// answers to the boxes it expects, and only then clicks, since a box may open while the click is
// still being handled. The list tools are waited for through Busy(), the sending window through
// its status text. Results are read back from the written files, or from the messages that the
// SMTP server received. Settings and folders are shared with the windows, so the fixture resets
// them before each test.
std::vector<std::string> Read(const std::string& path) {
    std::vector<std::string> lines;
    std::string error;
    ReadListLines(path, lines, error);
    return lines;
}

// Answers the next message box with `button` and keeps its text; `then` runs
// before the click (to arm the next answer).
void AnswerNext(QString* text, const QString& button, std::function<void()> then = {}) {
    // The lambda holds copies of its arguments, so it may run after this function has returned.
    // The string that `text` points to is not copied and must still exist when the box shows.
    WhenModalShows([=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << modal->metaObject()->className();
        // A null `text` is allowed, for a box that has to be closed but whose words do not matter
        // to the test.
        if (text) *text = box->text();
        if (then) then();
        ClickButton(box, button);
    });
}

// Clicks OK and lets the tool's job run to its end (its messages included).
void RunTool(ListToolForm& window) {
    QTest::mouseClick(window.OKButton, Qt::LeftButton);
    // A failed ASSERT here leaves only this helper: the calling test goes on to its own checks,
    // which then fail as well. The limit is 60 seconds.
    ASSERT_TRUE(WaitFor([&] { return !window.Busy(); }, 60000));
}

// Each test gets a new fixture object and with it an empty folder. Settings() and CodebookIo()
// live outside the fixture, so without the resets a value set by one test could reach the next.
class EmailForms : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetCodebookIo();
        // Both folders are the temporary one, so a bare name typed into a window, such as
        // "in.lst", finds the file written through dir_.
        CodebookIo().ProjectPath = dir_.Path();
        CodebookIo().ListFolder = dir_.Path();
        // The extension is added to an output name typed without one: "out" is written as out.lst.
        Settings().ListExtension = ".lst";
        // -1 stands for a ticked box, the value that EMailIncludeID also takes after its box is
        // ticked. The lists here start with a line of column names, which must not count as an
        // address.
        Settings().EmailListHeaderRow = -1;
    }
    TempDir dir_;
};

TEST_F(EmailForms, CleanAsksReportsAndWrites) {
    dir_.Write("in.lst", "Email\r\nb@x.org\r\nbad\r\na@x.org\r\nA@X.org\r\n");
    // The output file has to exist already, or the question answered below would not come up.
    dir_.Write("out.lst", "Email\r\nold@x.org\r\n");
    ManageClean window;
    window.InputFile->setText(QStringLiteral("in.lst"));
    window.OutputFile->setText(QStringLiteral("out"));
    window.show();
    SaveScreenshot(&window, QStringLiteral("email-clean"));
    QString question, summary, report;
    AnswerNext(&question, QStringLiteral("No"), [&] {
        AnswerNext(&summary, QStringLiteral("OK"), [&] {
            // The report is a ReportViewer and not a message box, so AnswerNext cannot take it.
            // Its text is read before reject() closes it.
            WhenModalShows([&](QWidget* modal) {
                auto* viewer = qobject_cast<ReportViewer*>(modal);
                ASSERT_NE(viewer, nullptr);
                report = viewer->TextBox()->toPlainText();
                SaveScreenshot(viewer, QStringLiteral("email-clean-report"));
                viewer->reject();
            });
        });
    });
    RunTool(window);
    EXPECT_TRUE(question.startsWith(QStringLiteral("The e-mail address file out already exists.")));
    EXPECT_TRUE(summary.startsWith(QStringLiteral("The input file contained 4 e-mail addresses.")));
    EXPECT_TRUE(report.contains(QStringLiteral("The following e-mail addresses were invalid:")));
    EXPECT_TRUE(report.contains(QStringLiteral("The following e-mail addresses were duplicates:")));
    EXPECT_EQ(Read(dir_.File("out.lst")), (std::vector<std::string>{"Email", "a@x.org", "b@x.org"}));
    EXPECT_TRUE(window.isVisible()); // a run with a report leaves the window open
}

TEST_F(EmailForms, AddIdsKeepsExistingWhenTheUserSaysSo) {
    // "A 1" has a blank inside, which an ID may not keep: it is written as "A_1", while "B2" goes
    // through unchanged.
    dir_.Write("in.lst", "Email\tID\r\na@x.org\tA 1\r\nb@x.org\tB2\r\n");
    ManageAddID window;
    window.InputFile->setText(QStringLiteral("in.lst"));
    window.OutputFile->setText(QStringLiteral("numbered"));
    window.show();
    SaveScreenshot(&window, QStringLiteral("email-add-ids"));
    QString query, summary;
    AnswerNext(&query, QStringLiteral("Yes"), [&] {
        // A third window is expected after the summary. It is rejected unread, since this test is
        // about the IDs.
        AnswerNext(&summary, QStringLiteral("OK"),
                   [&] { WhenModalShows([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }); });
    });
    RunTool(window);
    EXPECT_TRUE(query.contains(QStringLiteral("possible ID number of \"A 1\"")));
    EXPECT_EQ(
        summary.toStdString(),
        "The existing IDs were used in creating numbered.\n\nThe file contains 2 e-mail addresses and ID "
        "numbers.");
    EXPECT_EQ(Read(dir_.File("numbered.lst")),
              (std::vector<std::string>{"Email\tID", "a@x.org\tA_1", "b@x.org\tB2"}));
}

// The blocks form a chain and cannot be reordered: the split makes even.lst from big.lst, the join
// makes joined.lst from both, the subtraction makes odd.lst from that, and the statistics read
// odd.lst. Each window is gone before the next block starts.
TEST_F(EmailForms, SplitJoinSubtractStatsExtract) {
    dir_.Write("big.lst", "Email\r\na@x.org\r\nb@x.org\r\nc@x.org\r\nd@x.org\r\n");
    {
        ManageSplit window(SplitMode::Systematic);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Split a List - Systematic"));
        window.InputFile->setText(QStringLiteral("big.lst"));
        window.Output1->setText(QStringLiteral("even"));
        // With 2 every second address is taken: records 2 and 4 of a, b, c, d, which are b and d.
        // The line of column names is copied but not counted.
        window.Number->setText(QStringLiteral("2"));
        window.show();
        SaveScreenshot(&window, QStringLiteral("email-split-systematic"));
        QString summary;
        AnswerNext(&summary, QStringLiteral("OK"));
        RunTool(window);
        EXPECT_EQ(Read(dir_.File("even.lst")), (std::vector<std::string>{"Email", "b@x.org", "d@x.org"}));
        EXPECT_FALSE(window.isVisible());
    }
    {
        ManageJoin window;
        // One file name to a line. The line break at the end leaves an empty last line, which must
        // not be taken for a third file.
        window.DataNames0->setPlainText(QStringLiteral("big.lst\neven.lst\n"));
        window.DataNames1->setText(QStringLiteral("joined"));
        window.show();
        SaveScreenshot(&window, QStringLiteral("email-join"));
        QString summary;
        AnswerNext(&summary, QStringLiteral("OK"));
        RunTool(window);
        // Seven lines are one line of column names plus 4 and 2 addresses. The names of the second
        // file are not repeated, and b and d now stand in the list twice.
        EXPECT_EQ(Read(dir_.File("joined.lst")).size(), 7u);
        EXPECT_TRUE(summary.contains(QStringLiteral("A total of 6 records")));
    }
    {
        ManageSubtract window;
        window.InputFile->setText(QStringLiteral("joined.lst"));
        window.SubtractFile->setText(QStringLiteral("even.lst"));
        window.OutputFile->setText(QStringLiteral("odd"));
        window.show();
        SaveScreenshot(&window, QStringLiteral("email-subtract"));
        AnswerNext(nullptr, QStringLiteral("OK"));
        RunTool(window);
        // Subtracting takes out one copy for each line of even.lst, not each match: b and d were
        // there twice and remain once. So all four addresses are left, whatever the output's name
        // suggests.
        EXPECT_EQ(Read(dir_.File("odd.lst")),
                  (std::vector<std::string>{"Email", "a@x.org", "b@x.org", "c@x.org", "d@x.org"}));
    }
    {
        ManageStats window;
        window.InputFile->setText(QStringLiteral("odd.lst"));
        window.show();
        // No answer is armed, because the figures appear in the window's own labels and not in a
        // message box.
        RunTool(window);
        EXPECT_EQ(window.Stats[0]->text(), QStringLiteral("File contains 4 e-mail addresses."));
        EXPECT_TRUE(window.Stats[1]->text().startsWith(QStringLiteral("Last modified: ")));
        SaveScreenshot(&window, QStringLiteral("email-stats"));
        // Going back to the input box empties the figures, so they never stand beside a name they
        // do not belong to. The events are processed first so that the change of focus has arrived
        // before the check.
        window.InputFile->setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(window.Stats[0]->text().isEmpty());
    }
    {
        QApplication::clipboard()->setText(QStringLiteral("Reach zoe@q.org or (webmaster@q.org)."));
        // The filter is set before the window is made, because the constructor fills the box from
        // it. Each "|" of the stored form shows as a line break.
        Settings().EmailRejectionFilter = "webmaster|";
        Settings().EmailDigitLimit = 3;
        ManageExtract window;
        EXPECT_EQ(window.RejectionFilter->toPlainText(), QStringLiteral("webmaster\n"));
        window.OutputFile->setText(QStringLiteral("found"));
        window.show();
        SaveScreenshot(&window, QStringLiteral("email-extract"));
        QString summary;
        AnswerNext(&summary, QStringLiteral("OK"));
        RunTool(window);
        EXPECT_EQ(summary, QStringLiteral("There were 1 addresses added to the e-mail address file."));
        EXPECT_EQ(Read(dir_.File("found.lst")), (std::vector<std::string>{"Email", "zoe@q.org"}));
        EXPECT_EQ(Settings().EmailRejectionFilter, "webmaster|"); // kept in its "|" form
    }
    // These windows are only shown and photographed. Two of them are ManageSplit and share a class
    // name, so the number of line edits goes into the file name too; it tells them apart only
    // where that number differs.
    for (QDialog* window : std::initializer_list<QDialog*>{new ManageNonResponse, new ManageMerge,
                                                           new ManageSplit(SplitMode::Sequential),
                                                           new ManageSplit(SplitMode::Random)}) {
        window->show();
        SaveScreenshot(window, QStringLiteral("email-") +
                                   QString::fromLatin1(window->metaObject()->className()) +
                                   QString::number(window->findChildren<QLineEdit*>().size()));
        // The loop owns the windows it made with new. All four exist from the start, and each is
        // deleted once its picture is taken.
        delete window;
    }
}

// One window does two runs, the first failing and the second succeeding, which shows that an error
// leaves it fit for another try without being opened again.
TEST_F(EmailForms, MergeShowsItsProgressAndReportsErrors) {
    // The codebook describes a single field, RespondentID, three characters from column 1. A
    // record of study.dat is therefore just its ID, and the merge finds its records by it.
    const std::string codebook =
        "Version: 12.0\r\nLast Modified: 01-01-2024\r\n\r\nName = RespondentID\r\nFormat = A3\r\n"
        "StartingColumn = 1 \r\nQuestion = \r\nResponse = \r\nMissingAllowed =-1 \r\nCapsLock = 0 \r\n"
        "AutoAdvance = 0 \r\n";
    dir_.Write("study.cod", codebook);
    dir_.Write("study.dat", "001\r\n002\r\n003\r\n");
    dir_.Write("noid.lst", "Email\r\na@x.org\r\n");
    dir_.Write("ids.lst", "Email\tID\r\na@x.org\t001\r\nb@x.org\t003\r\n");
    ManageMerge window;
    // isVisible() would be false for any child of a window not yet shown. isVisibleTo() asks
    // whether the bar would show along with its window, so it tests the bar's own state.
    EXPECT_FALSE(window.ProgressBar->isVisibleTo(&window)) << "hidden until the merge runs";
    window.Output1->setText(QString::fromStdString(dir_.File("study.cod")));
    window.Output2->setText(QString::fromStdString(dir_.File("study.dat")));
    window.show();
    // The -1 values mean that no signal has come yet. `whileVisible` starts true and is only ever
    // narrowed, so a single change made while the bar was hidden leaves it false.
    struct Seen {
        int maximum = -1, value = -1;
        bool whileVisible = true;
    };
    Seen seen;
    QObject::connect(window.ProgressBar, &QProgressBar::valueChanged, [&](int value) {
        seen.value = value;
        seen.maximum = window.ProgressBar->maximum();
        seen.whileVisible = seen.whileVisible && window.ProgressBar->isVisible();
    });

    // An error of the job: its message, the bar hidden, the window open.
    window.InputFile->setText(QStringLiteral("noid.lst"));
    QString error;
    AnswerNext(&error, QStringLiteral("OK"));
    RunTool(window);
    EXPECT_EQ(error, QStringLiteral("The e-mail address file does not not have an Respondent ID variable."));
    EXPECT_FALSE(window.ProgressBar->isVisible());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.OKButton->isEnabled());

    // The bar runs to the estimated records (15 bytes / 3 per record) plus
    // the list's 2 lines, and shows list lines plus records read.
    window.InputFile->setText(QStringLiteral("ids.lst"));
    QString summary;
    AnswerNext(&summary, QStringLiteral("OK"),
               [&] { SaveScreenshot(&window, QStringLiteral("email-merge-run")); });
    // The signal stays connected through both runs, so what the failed run left is cleared here to
    // keep it out of the checks below.
    seen = Seen{};
    RunTool(window);
    // The count is of the records in study.dat, all three, although the list has IDs only for 001
    // and 003.
    EXPECT_TRUE(summary.startsWith(QStringLiteral("3 records in the Orvalis data file have been updated.")))
        << summary.toStdString();
    // The estimate divides the whole file size by the record length, line ends included: 15 / 3
    // gives 5 records where there are 3. So the bar ends at 2 + 3 = 5 out of 5 + 2 = 7 and does
    // not fill.
    EXPECT_EQ(seen.maximum, 7);
    EXPECT_EQ(seen.value, 5);
    EXPECT_TRUE(seen.whileVisible);
    EXPECT_FALSE(window.ProgressBar->isVisible());
    EXPECT_FALSE(window.isVisible()) << "a merge without a report closes the window";
    std::string data;
    ReadWholeFile(dir_.File("study.dat"), data);
    // The address was written straight after the three-character ID, with nothing between them:
    // "001" and then "a@".
    EXPECT_EQ(data.substr(0, 5), "001a@");
}

TEST_F(EmailForms, ALongToolCanBeStoppedAndLeavesEveryFileAsItWas) {
    std::string big = "Email\r\n";
    // The list has to be long enough for the tool to be still at work while the checks after the
    // click, the screenshot and the stop take place. A much shorter one could finish first.
    for (int i = 0; i < 200000; ++i)
        big += "user" + std::to_string(i) + "@example.org\r\n";
    dir_.Write("big.lst", big);
    ManageClean window;
    window.InputFile->setText(QStringLiteral("big.lst"));
    window.OutputFile->setText(QStringLiteral("clean"));
    window.show();
    QTest::mouseClick(window.OKButton, Qt::LeftButton);
    EXPECT_TRUE(window.Busy());
    EXPECT_FALSE(window.InputFile->isEnabled()) << "the inputs are off while the tool runs";
    EXPECT_FALSE(window.OKButton->isEnabled());
    EXPECT_TRUE(window.ProgressBar->isVisible());
    SaveScreenshot(&window, QStringLiteral("email-clean-running"));
    QTest::mouseClick(window.CancelButton, Qt::LeftButton); // Stop
    // The click only asks for the stop. The job ends in its own time, so the state of the window
    // is checked once Busy() is false.
    ASSERT_TRUE(WaitFor([&] { return !window.Busy(); }, 60000));
    EXPECT_TRUE(window.isVisible()) << "a stop leaves the window open";
    EXPECT_FALSE(std::filesystem::exists(dir_.File("clean.lst"))) << "nothing written";
    EXPECT_TRUE(window.InputFile->isEnabled());
    EXPECT_TRUE(window.OKButton->isEnabled());
    EXPECT_FALSE(window.ProgressBar->isVisible());
}

TEST_F(EmailForms, SendWindowChecksEntriesAndSendsTheList) {
    std::string why;
    // Without what the test server needs on this machine the test is skipped with the reason, and
    // not failed.
    if (!SmtpPeer::Available(why)) GTEST_SKIP() << why;
    SmtpPeer peer(dir_.File("box"), {});
    ASSERT_TRUE(peer.Started());
    dir_.Write("invite.lst", "Email\tID\r\nann@x.example\t111\r\nbo@y.example\t222\r\n");
    dir_.Write("invite.txt", "Please answer: (*URL*)");
    Settings().EmailPassword.clear();
    UtilBulkEmail window;
    window.show();
    EXPECT_FALSE(window.SMTP_username->isVisible());
    window.Authentication->setChecked(true);
    EXPECT_TRUE(window.SMTP_password->isVisible());
    // The POP server box shows only with both boxes ticked.
    EXPECT_FALSE(window.txtPOPServer->isVisible());
    window.PopBeforeSMTP->setChecked(true);
    EXPECT_TRUE(window.txtPOPServer->isVisible());
    EXPECT_TRUE(window.PopBeforeSMTP->isVisible());
    SaveScreenshot(&window, QStringLiteral("email-send-pop-before-smtp"));

    QString message;
    // Everything but the POP server is filled in, so that the message can only be about that one
    // entry.
    window.txtEmailServer->setText(QStringLiteral("127.0.0.1"));
    window.txtFromName->setText(QStringLiteral("Lab"));
    window.txtFromEmailAddress->setText(QStringLiteral("lab@x.example"));
    window.txtEmailSubject->setText(QStringLiteral("Survey"));
    window.txtBodyFile->setText(QStringLiteral("invite.txt"));
    window.txtAddressFile->setText(QStringLiteral("invite.lst"));
    window.SMTP_username->setText(QStringLiteral("lab"));
    window.SMTP_password->setText(QStringLiteral("pw"));
    // The entries are checked while the click is being handled, so the answer is armed before it
    // and the text can be compared straight after it without waiting.
    AnswerNext(&message, QStringLiteral("OK"));
    QTest::mouseClick(window.StartButton, Qt::LeftButton);
    EXPECT_EQ(message, QStringLiteral("POP server must be specified."));
    // The window also puts the focus on the box that needs the entry.
    EXPECT_EQ(window.focusWidget(), window.txtPOPServer);
    window.PopBeforeSMTP->setChecked(false);
    window.Authentication->setChecked(false);
    EXPECT_FALSE(window.txtPOPServer->isVisible());

    window.txtEmailServer->clear();
    AnswerNext(&message, QStringLiteral("OK"));
    QTest::mouseClick(window.StartButton, Qt::LeftButton);
    EXPECT_EQ(message, QStringLiteral("Your SMTP server must be specified."));

    window.txtEmailServer->setText(QStringLiteral("127.0.0.1"));
    // The server's port is known only once it runs, so it is asked for and not written as a fixed
    // number.
    window.txtSMTPPort->setText(QString::number(peer.Port()));
    window.txtFromName->setText(QStringLiteral("Lab"));
    window.txtFromEmailAddress->setText(QStringLiteral("lab@x.example"));
    window.txtEmailSubject->setText(QStringLiteral("Survey"));
    window.txtBodyFile->setText(QStringLiteral("invite.txt"));
    window.txtAddressFile->setText(QStringLiteral("invite.lst"));
    window.txtFullURL->setText(QStringLiteral("https://s.example/q"));
    window.IncludeIDCheckBox->setChecked(true);
    SaveScreenshot(&window, QStringLiteral("email-send-ready"));
    // Nothing is armed this time, as no box is expected. The sending goes on while WaitFor runs,
    // for up to 20 seconds.
    QTest::mouseClick(window.StartButton, Qt::LeftButton);
    ASSERT_TRUE(
        WaitFor([&] { return window.StatusTxt->text().startsWith(QStringLiteral("Finished")); }, 20000))
        << window.StatusTxt->text().toStdString();
    SaveScreenshot(&window, QStringLiteral("email-send-finished"));
    EXPECT_EQ(window.StatusTxt->text(),
              QStringLiteral("Finished:       Successful E-Mails = 2      Failed E-Mails = 0"));
    EXPECT_FALSE(window.StartButton->isEnabled());
    EXPECT_EQ(window.StopButton->text(), QStringLiteral("Close"));
    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 2u);
    // The body file has no line break at its end; the message arrives with one.
    EXPECT_EQ(messages[0].plain, "Please answer: https://s.example/q?id=111\r\n");
    EXPECT_EQ(messages[1].plain, "Please answer: https://s.example/q?id=222\r\n");
    QTest::mouseClick(window.StopButton, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    // The entries are kept for the next opening.
    EXPECT_EQ(Settings().EMailServer, "127.0.0.1");
    // The name was typed bare but is kept with its full path.
    EXPECT_EQ(Settings().EMailAddressFile, dir_.File("invite.lst"));
    EXPECT_EQ(Settings().EMailIncludeID, -1);
}

} // namespace

namespace {

TEST_F(EmailForms, SendWindowPausesAndResumes) {
    std::string why;
    if (!SmtpPeer::Available(why)) GTEST_SKIP() << why;
    SmtpPeer peer(dir_.File("box"), {});
    ASSERT_TRUE(peer.Started());
    std::string list = "Email\tID\r\n";
    for (int i = 1; i <= 5; ++i)
        list += "r" + std::to_string(i) + "@x.example\t" + std::to_string(i) + "\r\n";
    dir_.Write("l.lst", list);
    dir_.Write("b.txt", "(*URL*)");
    Settings().EmailDelay = 300; // a pause between messages gives the user time to press Pause
    UtilBulkEmail window;
    window.txtEmailServer->setText(QStringLiteral("127.0.0.1"));
    window.txtSMTPPort->setText(QString::number(peer.Port()));
    window.txtFromName->setText(QStringLiteral("Lab"));
    window.txtFromEmailAddress->setText(QStringLiteral("lab@x.example"));
    window.txtEmailSubject->setText(QStringLiteral("Survey"));
    window.txtBodyFile->setText(QStringLiteral("b.txt"));
    window.txtAddressFile->setText(QStringLiteral("l.lst"));
    window.txtFullURL->setText(QStringLiteral("https://s.example/q"));
    window.show();
    QTest::mouseClick(window.StartButton, Qt::LeftButton);
    // Waiting for the second message makes the point of the pause certain: record 1 is done and
    // record 2 is in hand.
    ASSERT_TRUE(
        WaitFor([&] { return window.StatusTxt->text().startsWith(QStringLiteral("Sending Message # 2")); }));
    EXPECT_EQ(window.StopButton->text(), QStringLiteral("Pause"));
    // The message in hand is still sent. That is why the next record is 3 and the server holds two
    // messages, not one.
    QTest::mouseClick(window.StopButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return window.StartButton->isEnabled(); }, 20000));
    SaveScreenshot(&window, QStringLiteral("email-send-paused"));
    // The two buttons change their meaning with the state: Start becomes Resume, and Pause becomes
    // Close while nothing is being sent.
    EXPECT_EQ(window.StartButton->text(), QStringLiteral("Resume"));
    EXPECT_TRUE(window.StopButton->isEnabled());
    EXPECT_EQ(window.StopButton->text(), QStringLiteral("Close"));
    EXPECT_EQ(window.StatusTxt->text(), QStringLiteral("Paused:       Next Record To Send = 3"));
    EXPECT_EQ(window.StartingRecord->text(), QStringLiteral("3"));
    EXPECT_EQ(peer.Messages().size(), 2u);
    QTest::mouseClick(window.StartButton, Qt::LeftButton);
    ASSERT_TRUE(
        WaitFor([&] { return window.StatusTxt->text().startsWith(QStringLiteral("Finished")); }, 20000));
    const auto messages = peer.Messages();
    // Two messages from before the pause and three after it: none was repeated and none left out,
    // and they came in the order of the list.
    ASSERT_EQ(messages.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(messages[static_cast<size_t>(i)].headers.at("RCPT TO"),
                  "r" + std::to_string(i + 1) + "@x.example");
}

} // namespace
