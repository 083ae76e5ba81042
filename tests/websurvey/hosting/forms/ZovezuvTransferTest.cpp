#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WindowTest.h"
#include "base/SafeFile.h"
#include "startup/Settings.h"
#include "support/TempDir.h"
#include "support/ftp/FtpPeer.h"
#include "support/hosting/HostingPeer.h"
#include "websurvey/hosting/FtpRemoteSession.h"
#include "websurvey/hosting/forms/ZovezuvTransfer.h"

namespace {

// Answers the next message box with `button` and keeps its title and text.
struct BoxSeen {
    // The text stays empty until the box has been answered, and the tests use that as their
    // signal.
    QString title, text;
};
// Call it before the action that raises the box. The result is shared with the handler, which may
// run after the caller has moved on; a caller that needs just the click may drop it.
std::shared_ptr<BoxSeen> Answer(const QString& button) {
    auto seen = std::make_shared<BoxSeen>();
    WhenModalShows([seen, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seen->title = box->windowTitle();
        seen->text = box->text();
        ClickButton(box, button);
    });
    return seen;
}

// One web peer serves the whole suite, while the project folder, the setup and the list of opened
// pages are new for each test.
class HostingWindow : public ::testing::Test {
protected:
    // A reason for skipping is kept here and acted on in SetUp, so each test reports itself as
    // skipped.
    static void SetUpTestSuite() {
        std::string why;
        if (!HostingPeer::Available(why)) {
            skipWhy = why;
            return;
        }
        folder = std::make_unique<TempDir>();
        peer = std::make_unique<HostingPeer>(folder->Path() + "/peer", "alice", "s3cret");
        if (!peer->Started()) skipWhy = "the hosting stand-in did not start";
    }
    static void TearDownTestSuite() {
        // The peer works in a folder below this one, so it goes first.
        peer.reset();
        folder.reset();
    }
    void SetUp() override {
        // Has to come before the peer is used below, because the pointer is null when the peer is
        // not available.
        if (!skipWhy.empty()) GTEST_SKIP() << skipWhy;
        ResetSettings();
        setup.Service.Host = peer->Host();
        setup.Service.CaFile = peer->CaFile();
        setup.Service.User = "alice";
        setup.Service.Password = "s3cret";
        setup.Service.AvailabilityScript = "/cgi-bin/avail.php";
        setup.Service.RegistrationScript = "/cgi-bin/make.php";
        setup.Service.DeleteScript = "/cgi-bin/delete.php";
        setup.Service.ManageScript = "/cgi-bin/manage.php";
        setup.Service.TermsPage = "/terms_of_use.htm";
        setup.Service.TimeoutSeconds = 5;
        setup.ServerFolderName = "survey1";
        setup.TermsofUse = 1;
        setup.ProjectPath = dir.Path();
        // Both ways of showing a page just record the address, so no browser or web window opens
        // during these tests.
        setup.OpenPage = [this](const std::string& url) { opened.push_back(url); };
        setup.ShowServerPage = [this](const std::string& url, int, int) { opened.push_back(url); };
    }
    // Settings are shared by the whole program; the FTP test changes one of them.
    void TearDown() override { ResetSettings(); }

    static inline std::string skipWhy;
    static inline std::unique_ptr<TempDir> folder;
    // Its request list grows over the whole suite. Tests compare with a count taken beforehand or
    // look at the last entry, not at a fixed total.
    static inline std::unique_ptr<HostingPeer> peer;
    TempDir dir;
    HostingTransferSetup setup;
    std::vector<std::string> opened;
};

// Takes one window through the checks a folder name meets: those answered in the window, the one
// asked of the server, and then registration.
TEST_F(HostingWindow, FolderTabChecksAndRegisters) {
    ZovezuvTransfer w(setup);
    w.show();
    w.SSTab1->setCurrentIndex(2);
    SaveScreenshot(&w, QStringLiteral("hosting-transfer-folder"));
    // Typed in capitals, the shared folder is answered here.
    w.Folder_Name->setText(QStringLiteral("  GUEST "));
    // Taken before the click, to prove that the shared name is answered without a request. "
    // GUEST " is also trimmed and put in lower case in its box.
    const size_t asked = peer->Requests().size();
    auto seen = Answer(QStringLiteral("OK"));
    QTest::mouseClick(w.availability, Qt::LeftButton);
    EXPECT_EQ(seen->text, QStringLiteral("The \"guest\" folder is available to all users."));
    EXPECT_EQ(w.Folder_Name->text(), QStringLiteral("guest"));
    EXPECT_EQ(peer->Requests().size(), asked);
    // Asked at the server.
    w.Folder_Name->setText(QStringLiteral("taken"));
    seen = Answer(QStringLiteral("OK"));
    QTest::mouseClick(w.availability, Qt::LeftButton);
    // This answer comes from the server, so the box shows after the click has returned.
    ASSERT_TRUE(WaitFor([&] { return !seen->text.isEmpty(); }));
    EXPECT_EQ(seen->text, QStringLiteral("Sorry, that folder name is taken."));
    EXPECT_EQ(peer->Requests().back(), "/cgi-bin/avail.php?taken");
    // A name that would be a path never goes out.
    w.Folder_Name->setText(QStringLiteral("../etc"));
    seen = Answer(QStringLiteral("OK"));
    QTest::mouseClick(w.availability, Qt::LeftButton);
    EXPECT_TRUE(seen->text.startsWith(QStringLiteral("A folder name may hold only")));
    // The last request is still the one for "taken", so the refused name sent nothing.
    EXPECT_EQ(peer->Requests().back(), "/cgi-bin/avail.php?taken");
    // Registration: the terms first, then an address.
    w.Folder_Name->setText(QStringLiteral(" newfolder "));
    // Wrong from the start, but the terms are checked first. Once they are accepted the same
    // address is refused, as it has no dot after the @.
    w.Folder_Email->setText(QStringLiteral("me@example"));
    seen = Answer(QStringLiteral("OK"));
    QTest::mouseClick(w.OKButton, Qt::LeftButton);
    EXPECT_EQ(seen->title, QStringLiteral("Terms of Use"));
    w.chkTermsOfUse->setChecked(true);
    seen = Answer(QStringLiteral("OK"));
    QTest::mouseClick(w.OKButton, Qt::LeftButton);
    EXPECT_EQ(seen->title, QStringLiteral("Email Required"));
    w.Folder_Email->setText(QStringLiteral("me@example.org"));
    seen = Answer(QStringLiteral("OK"));
    QTest::mouseClick(w.OKButton, Qt::LeftButton);
    // A successful registration closes the window, after its message has been answered.
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(seen->text, QStringLiteral("Folder created"));
    // The blanks around " newfolder " are gone, and name and address are joined by a bar.
    EXPECT_EQ(peer->Requests().back(), "/cgi-bin/make.php?newfolder|me@example.org");
    EXPECT_EQ(w.ServerFolderName(), "newfolder");
    EXPECT_EQ(w.TermsofUse(), 1);
}

TEST_F(HostingWindow, DeletesAskFirstAndUseTheChosenStudy) {
    // The survey's name differs from the codebook's on purpose: deleting a survey must use
    // OtherSurvey from the script, not "other".
    dir.Write("other.script", "htmlname=OtherSurvey\r\n");
    ZovezuvTransfer w(setup);
    w.show();
    w.SSTab1->setCurrentIndex(1);
    SaveScreenshot(&w, QStringLiteral("hosting-transfer-delete"));
    auto seen = Answer(QStringLiteral("OK"));
    QTest::mouseClick(w.DeleteSurveyButton, Qt::LeftButton);
    EXPECT_EQ(seen->text, QStringLiteral("Codebook must be specified."));
    // Index 1 is the codebook box of the delete tab; the upload tab has its own at 0.
    w.txtCodebookName[1]->setText(QStringLiteral("other.cod"));
    const size_t before = peer->Requests().size();
    seen = Answer(QStringLiteral("No"));
    QTest::mouseClick(w.DeleteSurveyButton, Qt::LeftButton);
    EXPECT_TRUE(seen->text.startsWith(
        QStringLiteral("Delete the survey \"OtherSurvey\" from the folder \"survey1\"")))
        << seen->text.toStdString();
    EXPECT_EQ(peer->Requests().size(), before) << "No sends nothing";
    seen = Answer(QStringLiteral("Yes"));
    auto reply = std::make_shared<BoxSeen>();
    QTest::mouseClick(w.DeleteSurveyButton, Qt::LeftButton);
    // Set up after the click, when the question has already been answered with Yes. The reply
    // arrives through the event loop, so it can't show before this handler is in place.
    WhenModalShows([reply](QWidget* box) {
        reply->text = qobject_cast<QMessageBox*>(box)->text();
        ClickButton(qobject_cast<QMessageBox*>(box), QStringLiteral("OK"));
    });
    ASSERT_TRUE(WaitFor([&] { return !reply->text.isEmpty(); }));
    EXPECT_EQ(peer->Requests().back(), "/cgi-bin/delete.php?survey1|OtherSurvey|.htm");
    EXPECT_EQ(reply->text, QStringLiteral("Deleted OtherSurvey .htm from survey1"));
    // Responses: the base name of the box only.
    w.txtCodebookName[1]->setText(QStringLiteral("/some/where/Study Two.cod"));
    Answer(QStringLiteral("Yes"));
    // The old reply would end the wait below at once.
    reply->text.clear();
    QTest::mouseClick(w.DeleteResponsesButton, Qt::LeftButton);
    WhenModalShows([reply](QWidget* box) {
        reply->text = qobject_cast<QMessageBox*>(box)->text();
        ClickButton(qobject_cast<QMessageBox*>(box), QStringLiteral("OK"));
    });
    ASSERT_TRUE(WaitFor([&] { return !reply->text.isEmpty(); }));
    // Responses go by the codebook's name, without folder and extension, and the blank in it is
    // sent as %20.
    EXPECT_EQ(peer->Requests().back(), "/cgi-bin/delete.php?survey1|Study%20Two|.asc");
}

// The web peer has no such script, so the request fails with 404 and the box has to carry that
// reason.
TEST_F(HostingWindow, FailuresShowTheirReason) {
    setup.Service.DeleteScript = "/cgi-bin/missing.php";
    setup.ServerFolderName = "guest";
    ZovezuvTransfer w(setup);
    w.show();
    EXPECT_FALSE(w.ShowAll->isVisible()) << "the shared folder has no file list";
    w.SSTab1->setCurrentIndex(1);
    w.txtCodebookName[1]->setText(QStringLiteral("demo.cod"));
    Answer(QStringLiteral("Yes"));
    // The same two steps as for the other deletes: the question is answered inside the click, the
    // outcome is waited for.
    auto reply = std::make_shared<BoxSeen>();
    QTest::mouseClick(w.DeleteResponsesButton, Qt::LeftButton);
    WhenModalShows([reply](QWidget* box) {
        reply->title = box->windowTitle();
        reply->text = qobject_cast<QMessageBox*>(box)->text();
        ClickButton(qobject_cast<QMessageBox*>(box), QStringLiteral("OK"));
    });
    ASSERT_TRUE(WaitFor([&] { return !reply->text.isEmpty(); }));
    EXPECT_EQ(reply->title, QStringLiteral("Orvalis Server"));
    EXPECT_TRUE(reply->text.contains(QStringLiteral("HTTP 404"))) << reply->text.toStdString();
    // Without a codebook the upload says so before anything is sent.
    w.SSTab1->setCurrentIndex(0);
    SaveScreenshot(&w, QStringLiteral("hosting-transfer-auto"));
    auto seen = Answer(QStringLiteral("OK"));
    QTest::mouseClick(w.UploadButton, Qt::LeftButton);
    EXPECT_EQ(seen->text, QStringLiteral("Codebook must be specified."));
}

// Covers the two ways of opening that lead to the folder tab: terms not yet accepted, and a change
// of folder alone.
TEST_F(HostingWindow, NewUsersStartOnTheFolderTabAndFolderChangeShowsOnlyIt) {
    setup.TermsofUse = 0;
    // Set up before the window exists, because the message comes by itself when the window is
    // shown.
    auto seen = Answer(QStringLiteral("OK"));
    ZovezuvTransfer w(setup);
    w.show();
    ASSERT_TRUE(WaitFor([&] { return !seen->text.isEmpty(); }));
    EXPECT_EQ(seen->title, QStringLiteral("Server Registration"));
    EXPECT_EQ(w.SSTab1->currentIndex(), 2);
    QTest::mouseClick(w.terms_of_use, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://" + peer->Host() + "/terms_of_use.htm");
    setup.FolderChangeOnly = true;
    // Accepted terms keep the registration message away from the second window, for which no
    // handler is set.
    setup.TermsofUse = 1;
    ZovezuvTransfer only(setup);
    only.show();
    EXPECT_FALSE(only.SSTab1->isTabVisible(0));
    EXPECT_FALSE(only.SSTab1->isTabVisible(1));
    EXPECT_EQ(only.SSTab1->currentIndex(), 2);
}

// Sends a survey to an FTP peer, checks what arrived, then puts a response file on the server and
// brings it down into the data file.
TEST_F(HostingWindow, UploadAndDownloadOverFtp) {
    std::string why;
    if (!FtpPeer::Available(why)) GTEST_SKIP() << why;
    TempDir server;
    // The two target folders on the server, one for pages and one for scripts and responses. The
    // files in them serve to create them.
    server.Write("public_html/survey1/.keep", "");
    server.Write("public_html/cgi-bin/survey1/.keep", "");
    FtpPeer ftp(server.Path());
    ASSERT_TRUE(ftp.Started());
    // ID takes columns 1 to 3 and Q1 column 4. The download below depends on this narrow ID.
    dir.Write("demo.cod", "Version: 12.0\r\nLast Modified: 01-01-2024\r\n\r\nName = ID\r\nFormat = A3\r\n"
                          "StartingColumn = 1 \r\nQuestion = \r\nResponse = \r\nMissingAllowed =-1 \r\n"
                          "CapsLock = 0 \r\nAutoAdvance = 0 \r\n\r\nName = Q1\r\nFormat = N1\r\n"
                          "StartingColumn = 4 \r\nQuestion = \r\nResponse = \r\nMissingAllowed =-1 \r\n"
                          "CapsLock = 0 \r\nAutoAdvance = 0 \r\n");
    // Script and page were made for "guest", while the setup uploads to survey1, so the page has
    // to be rewritten on its way.
    dir.Write("demo.script", "htmlname=Demo\r\nwebfolderurl=http://x/guest\r\nimage=logo.png\r\n");
    dir.Write("Demo.htm", "<form action=\"/cgi-bin/guest/Demo.pl\">");
    // The eight bytes that open a PNG file. They hold a CR LF and a lone LF, which a transfer as
    // text could change. The length is given so that all eight are taken.
    dir.Write("logo.png", std::string("\x89PNG\r\n\x1a\n", 8));
    dir.Write("Demo.pl", "#!/usr/bin/perl\n" + std::string(kScriptOriginMarker) + "\n");
    setup.CodebookPath = dir.File("demo.cod");
    setup.ScriptMarker = std::string(kScriptOriginMarker);
    // Gives the window a new session each time it asks, connected to the local FTP peer.
    setup.OpenSession = [&ftp]() -> std::unique_ptr<RemoteSession> {
        return std::make_unique<FtpRemoteSession>(ftp.Server(), "surveyor", "secret", FtpConnectOptions{});
    };
    {
        ZovezuvTransfer w(setup);
        w.show();
        EXPECT_EQ(w.txtCodebookName[0]->text(), QStringLiteral("demo.cod"));
        auto seen = Answer(QStringLiteral("OK"));
        QTest::mouseClick(w.UploadButton, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !seen->text.isEmpty(); }, 30000));
        EXPECT_EQ(seen->title, QStringLiteral("Upload Successful")) << seen->text.toStdString();
        EXPECT_FALSE(w.isVisible());
    }
    std::string page, script, image;
    ReadWholeFile(server.File("public_html/survey1/Demo.htm"), page);
    ReadWholeFile(server.File("public_html/cgi-bin/survey1/Demo.pl"), script);
    ReadWholeFile(server.File("public_html/survey1/logo.png"), image);
    // Now posts to survey1.
    EXPECT_EQ(page, "<form action=\"/cgi-bin/survey1/Demo.pl\">");
    EXPECT_NE(script.find(kScriptOriginMarker), std::string::npos);
    EXPECT_EQ(image, std::string("\x89PNG\r\n\x1a\n", 8)) << "an image goes as binary";
    // FTP's own transfer types: "i" is binary, "a" is text.
    EXPECT_EQ(ftp.StoredType("logo.png"), "i");
    EXPECT_EQ(ftp.StoredType("Demo.pl"), "a");

    // Responses in the storage folder come down and into the data file.
    Settings().RespondentIDVarName = "ID";
    // Two problems in one entry: 4242 has four characters for a field of three, and Q7 is not in
    // the codebook.
    server.Write("public_html/cgi-bin/survey1/demo.asc",
                 "Orvalis_ID: 10.0.0.1\nRespondent_ID: 4242\nDate_Time: d\nQ1: 3\nQ7: x\n");
    ZovezuvTransfer w(setup);
    w.show();
    // The ID is longer than its field: the user widens the codebook.
    auto widen = Answer(QStringLiteral("Yes"));
    QTest::mouseClick(w.DownloadButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !widen->text.isEmpty(); }, 30000));
    EXPECT_EQ(widen->title, QStringLiteral("Warning"));
    // The second box follows the answer to the first, so its handler is set up once the first has
    // been seen.
    auto seen = Answer(QStringLiteral("OK"));
    ASSERT_TRUE(WaitFor([&] { return !seen->text.isEmpty(); }, 30000));
    EXPECT_EQ(seen->title, QStringLiteral("Download Successful")) << seen->text.toStdString();
    EXPECT_TRUE(seen->text.contains(QStringLiteral("At least one error was encountered.")));
    std::string data, report;
    ReadWholeFile(dir.File("demo.dat"), data);
    // ID widened to four columns gives 4242, and Q1 follows with 3. The unknown Q7 is left out but
    // does not cost the record.
    EXPECT_EQ(data, "42423\r\n");
    ReadWholeFile(dir.File("Report.Txt"), report);
    EXPECT_NE(report.find("Field name (Q7) not in codebook."), std::string::npos) << report;
    ASSERT_FALSE(opened.empty());
    // After a download with errors the report is opened for the user, as a file address.
    EXPECT_EQ(opened.back(), "file://" + dir.File("Report.Txt"));
}

} // namespace
