/*
 * Drives the splash, login and update windows with simulated keys and clicks, and checks what they
 * show, what they write to settings and files, and when they close. The login tests put a user
 * list in a temporary folder and build the dialog on a LoginSession over it. The update tests lay
 * out a small installation in a temporary folder and point the dialog's configuration at a local
 * server or at an address that cannot be reached. Platform doubles record the messages, except in
 * the installing test, which answers real message boxes. Settings outlive a test, so both fixtures
 * reset them before and after each one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>

#include "WindowTest.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "forms/QtPlatform.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "startup/forms/DesignLogin.h"
#include "startup/forms/DesignSplash.h"
#include "startup/forms/DownloadUpdates.h"
#include "startup/update/LocalUpdateServer.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using update_test::Contents;
using update_test::LocalUpdateServer;
using update_test::Sha256;

namespace {

constexpr int kTestIterations = 1000;

class LoginWindow : public ::testing::Test {
protected:
    TempDir dir;
    ScopedPlatform platform;
    // Kept unset during a test, since a name and password here would fill in the window and press
    // OK without the simulated typing.
    ScopedEnv noLogin{"ORVALIS_LOGIN", std::nullopt};
    std::string list;

    void SetUp() override {
        // The first line is the folder for the users' settings, the others a name and a password
        // each. The passwords start out readable, so that a test can see the login replace them.
        list = dir.Write("Users.ini", "C:\\Settings\r\nanna,secret\r\nAdministrator,admin\r\n");
        ResetSettings();
        ResetStartup();
    }
    void TearDown() override {
        ResetSettings();
        ResetStartup();
    }
    // Selects what the box already holds, so the keys replace it instead of adding to it. The name
    // box, for one, opens with the system's user name in it.
    static void Type(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }
};

} // namespace

TEST(Splash, ShowsTheProductTitleCentred) {
    ScopedPlatform platform;
    DesignSplash splash;
    // Loader() has to bring the window up by itself, as show() is not called here.
    splash.Loader();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(platform.busy.IsBusy()) << "the busy pointer shows while the program starts";
    EXPECT_EQ(splash.size(), QSize(470, 330));
    // The labels are searched by their text, so the test does not depend on their order or object
    // names.
    const auto labels = splash.findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels)
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Orvalis")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Survey Software")));
    SaveScreenshot(&splash, QStringLiteral("splash"));
}

TEST_F(LoginWindow, TypingTheRightPasswordLogsIn) {
    // Declared before the dialog built on it, so that the session is destroyed after the dialog.
    LoginSession session(list, kTestIterations);
    DesignLogin login(session);
    EXPECT_EQ(login.windowTitle(), QStringLiteral("Login"));
    EXPECT_EQ(login.txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login.txtUserName->text(), QString::fromStdString(SystemUserName()))
        << "the system's user name";
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    Type(login.txtUserName, QStringLiteral("anna"));
    Type(login.txtPassword, QStringLiteral("secret"));
    SaveScreenshot(&login, QStringLiteral("login"));
    QTest::keyClick(login.txtPassword, Qt::Key_Return); // Enter presses OK
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(SettingsFile().LoginName, "anna");
    // The folder in the list has no closing backslash; the login adds one.
    EXPECT_EQ(SettingsFile().UserSettingsFolder, "C:\\Settings\\");
    EXPECT_EQ(Startup().UserStem, "/anna");
    EXPECT_TRUE(platform.messages.Shown().empty());
    EXPECT_EQ(Contents(list).find("secret"), std::string::npos) << "the list now holds hashes";
}

TEST_F(LoginWindow, AWrongPasswordIsToldAndSelectedForRetyping) {
    LoginSession session(list, kTestIterations);
    DesignLogin login(session);
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    Type(login.txtUserName, QStringLiteral("anna"));
    // Differs from the right password in the capital S alone, so letter case must count.
    Type(login.txtPassword, QStringLiteral("Secret"));
    QTest::mouseClick(login.cmdOK, Qt::LeftButton);
    ASSERT_EQ(platform.messages.Shown().size(), 1u);
    EXPECT_EQ(platform.messages.Last().text, "Invalid password. Try again!");
    EXPECT_EQ(platform.messages.Last().title, "Login");
    EXPECT_EQ(platform.messages.Last().style, 0);
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(login.txtPassword->hasFocus());
    // The whole rejected password is selected, so the next key typed replaces it.
    EXPECT_EQ(login.txtPassword->selectedText(), QStringLiteral("Secret"));

    // The password box still holds the wrong "Secret", yet the message is about the name: an
    // unknown user is reported as such, and the focus goes to the name box.
    Type(login.txtUserName, QStringLiteral("otto"));
    QTest::mouseClick(login.cmdOK, Qt::LeftButton);
    EXPECT_EQ(platform.messages.Last().text, "Invalid user name. Try again!");
    EXPECT_TRUE(login.txtUserName->hasFocus());

    // Two more failures are told; the fifth ends the program without a word.
    QTest::mouseClick(login.cmdOK, Qt::LeftButton);
    QTest::mouseClick(login.cmdOK, Qt::LeftButton);
    EXPECT_EQ(platform.messages.Shown().size(), 4u);
    // One failure for anna and three for otto have each shown a message, which makes four. This
    // click is the fifth failure, so the count must stay at four while the window closes.
    QTest::mouseClick(login.cmdOK, Qt::LeftButton);
    EXPECT_EQ(platform.messages.Shown().size(), 4u);
    EXPECT_EQ(login.result(), kLoginEnded);
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(SettingsFile().LoginName, "Orvalis") << "nobody logged in";
}

TEST_F(LoginWindow, CancelAndAdministrator) {
    LoginSession session(list, kTestIterations);
    {
        // The first dialog lives in its own block and is gone before the second opens. Both use
        // the same session, so this also checks that a cancelled login leaves the session usable.
        DesignLogin login(session);
        login.show();
        QTest::mouseClick(login.cmdCancel, Qt::LeftButton);
        EXPECT_EQ(login.result(), QDialog::Rejected);
    }
    DesignLogin login(session);
    login.show();
    Type(login.txtUserName, QStringLiteral("Administrator"));
    Type(login.txtPassword, QStringLiteral("admin"));
    QTest::mouseClick(login.cmdOK, Qt::LeftButton);
    EXPECT_EQ(login.result(), QDialog::Accepted);
    // The administrator keeps the name "Orvalis" and an empty settings folder. That is the same
    // name as when nobody logged in, so only the dialog's result tells the two apart.
    EXPECT_EQ(SettingsFile().LoginName, "Orvalis");
    EXPECT_EQ(SettingsFile().UserSettingsFolder, "");
}

// Automation gives the name and password in the environment; the window
// presses OK by itself once.
TEST_F(LoginWindow, TheEnvironmentMayLogIn) {
    ScopedEnv pair{"ORVALIS_LOGIN", std::optional<std::string>("anna,secret")};
    LoginSession session(list, kTestIterations);
    DesignLogin login(session);
    // The name is filled in by the constructor already, before the window is shown.
    EXPECT_EQ(login.txtUserName->text(), QStringLiteral("anna"));
    login.show();
    // OK is pressed from the event loop some time after show(), so the test has to wait for the
    // window to close.
    ASSERT_TRUE(WaitFor([&] { return !login.isVisible(); }));
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(SettingsFile().LoginName, "anna");

    // The session is the same as above, so the failure shows that a new dialog takes the pair from
    // the environment again and does not reuse the earlier one.
    ScopedEnv wrong{"ORVALIS_LOGIN", std::optional<std::string>("anna,nope")};
    DesignLogin again(session);
    again.show();
    ASSERT_TRUE(WaitFor([&] { return platform.messages.Shown().size() == 1; }));
    EXPECT_EQ(platform.messages.Last().text, "Invalid password. Try again!");
    EXPECT_TRUE(again.isVisible()) << "the user may go on typing";
}

// The cases that check against the server share one, started when the first needs it.
class UpdateWindow : public ::testing::Test {
protected:
    // The server is static and would otherwise live until the program exits; here it goes once the
    // last test of this fixture has run.
    static void TearDownTestSuite() { sharedServer.reset(); }
    static inline std::unique_ptr<LocalUpdateServer> sharedServer;

    TempDir install;
    TempDir home;
    // Has to stay below `home`, whose path it takes: members are built in the order of their
    // declaration.
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};

    void SetUp() override {
        ResetSettings();
        // The "old" texts let a test tell by content whether a file was replaced. The key is the
        // public half of the local server's own keys, stored where PointAtTestServer tells the
        // dialog to look.
        install.Write("bin/orvalis", "old program");
        install.Write("share/orvalis/help/contents.html", "old help");
        install.Write("share/orvalis/UpdateKey.pem", Contents(LocalUpdateServer::Keys().PublicKeyFile()));
    }
    void TearDown() override { ResetSettings(); }

    // The server with a new program and help page on it.
    static const LocalUpdateServer& Server() {
        if (!sharedServer) sharedServer = std::make_unique<LocalUpdateServer>();
        const LocalUpdateServer& server = *sharedServer;
        // Cleared and published anew on each call, so no test sees what an earlier one left on the
        // shared server.
        server.Clear();
        server.Publish("orvalis", "new program");
        server.Publish("contents.html", "new help");
        // Help 13 is one above the 12 that PointAtTestServer configures, so the help file counts
        // as new. Each file line carries the SHA-256 of the content published just above, so a
        // changed text must be changed in both places.
        server.PublishManifest("Major:12\nMinor:0\nRevision:34\nHelp:13\nP,orvalis," + Sha256("new program") +
                               "\nH,contents.html," + Sha256("new help") + "\n");
        return server;
    }

    // The test's installation, checked against `baseUrl` (the test server when empty).
    void PointAtTestServer(DownloadUpdates& dialog, const std::string& baseUrl = "") {
        // A reference into the dialog, so these assignments take effect there. They must be made
        // before the check starts, which means before show() for an automatic check.
        UpdateConfig& config = dialog.Config();
        // Server() is called only when no address is given, so a test that brings its own does not
        // start the local server.
        config.baseUrl = baseUrl.empty() ? Server().BaseUrl() : baseUrl;
        config.fetch.caFile = LocalUpdateServer::Keys().CaFile();
        config.publicKeyPath = install.File("share/orvalis/UpdateKey.pem");
        // Every path from here on lies in the test's temporary folder, which keeps the check away
        // from a real installation.
        config.programFile = install.File("bin/orvalis");
        config.programFolder = install.File("share/orvalis");
        config.stagingRoot = install.File("staging");
        config.packageDatabase = install.File("no-dpkg");
        config.helpFileVersion = 12;
    }
};

// The user starts the check; the question and the success message are real
// message boxes shown while the check waits on its own thread.
TEST_F(UpdateWindow, CheckingDownloadsAndInstallsWhatTheUserAccepts) {
    QtPlatform platform;
    Settings().HelpFileVersion = 12;
    DownloadUpdates dialog(false);
    PointAtTestServer(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Update Orvalis"));
    EXPECT_EQ(dialog.Progress->text(), QStringLiteral("Ready..."));
    // isVisibleTo() tells whether the widget would appear along with the dialog; isVisible() would
    // be false for both, as the dialog is not shown yet.
    EXPECT_TRUE(dialog.History->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.pb->isVisibleTo(&dialog));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    SaveScreenshot(&dialog, QStringLiteral("update-ready"));

    QString question, success;
    // Set up before the click, because the box appears while the test is waiting below. The
    // handler for the second box is in turn set up inside the first, before Yes is clicked, since
    // that answer leads to the next box.
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        SaveScreenshot(&dialog, QStringLiteral("update-checking"));
        SaveScreenshot(box, QStringLiteral("update-question"));
        WhenModalShows([&](QWidget* next) {
            auto* done = qobject_cast<QMessageBox*>(next);
            ASSERT_NE(done, nullptr);
            success = done->windowTitle();
            ClickButton(done, QStringLiteral("OK"));
        });
        ClickButton(box, QStringLiteral("Yes"));
    });
    QTest::mouseClick(dialog.Start, Qt::LeftButton);
    EXPECT_FALSE(dialog.Start->isEnabled()) << "one check at a time";
    ASSERT_TRUE(WaitFor([&] { return dialog.Finished(); }, 60000));
    EXPECT_FALSE(dialog.isVisible()) << "a check ends by closing the dialog";
    EXPECT_EQ(question,
              QStringLiteral("An update and a new help file are available.\n\nDo you want to download the "
                             "update?"));
    EXPECT_EQ(success, QStringLiteral("Update Successful"));
    EXPECT_EQ(dialog.Result().Outcome, UpdateOutcome::Installed);
    EXPECT_EQ(Contents(install.File("bin/orvalis")), "new program");
    EXPECT_EQ(Contents(install.File("share/orvalis/help/contents.html")), "new help");
    EXPECT_EQ(Settings().HelpFileVersion, 13);
    EXPECT_EQ(Settings().LastUpdate, FormatDate(Platform().clock->Now().date));
}

// The automatic check starts by itself and notes its day even when the
// server cannot be reached.
TEST_F(UpdateWindow, TheAutomaticCheckStartsByItself) {
    ScopedPlatform platform;
    // A fixed clock makes the noted day predictable: 14 December 2026 is stored month first, as
    // "12-14-2026".
    platform.clock.Set(LocalDateTime{CivilDate{2026, 12, 14}, 9, 0, 0});
    DownloadUpdates dialog(true);
    // The address is on this machine, at a port where no server is expected, so the connection
    // fails without using the network.
    PointAtTestServer(dialog, "https://127.0.0.1:1/updates_v12/");
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.Finished(); }, 60000));
    EXPECT_EQ(Settings().LastUpdate, "12-14-2026");
    ASSERT_FALSE(platform.messages.Shown().empty());
    EXPECT_EQ(platform.messages.Last().text, "Unable to connect to server. Please try again later.");
    EXPECT_EQ(Contents(install.File("bin/orvalis")), "old program");
    EXPECT_EQ(Errors().ErrorFlag, -1);
    ResetMessageChannels();
}

// Ctrl+V with server settings shows the new servers and changes them only
// when the user agrees.
TEST_F(UpdateWindow, PastedServerSettingsAreShownAndAsked) {
    ScopedPlatform platform;
    // Takes its text by value because ScramblePassword changes its argument in place. The same
    // text must scramble the same way each time, as the stored server is compared with a fresh
    // result below.
    auto scrambled = [](std::string text) {
        ScramblePassword(text);
        return text;
    };
    platform.clipboard.text = "1=" + scrambled("updates.example.net") + "\r\n2=" + scrambled("me") +
                              "\r\n3=" + scrambled("pw") + "\r\n";
    DownloadUpdates dialog(false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Queued before the key press: the question is asked and answered while the key is being
    // handled.
    platform.messages.QueueAnswer(kAnswerNo);
    QTest::keyClick(&dialog, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(platform.messages.Shown().size(), 1u);
    // The question shows the server's name in readable form, whereas the settings keep it
    // scrambled, as the check after the Yes shows.
    EXPECT_NE(platform.messages.Last().text.find("Update server: updates.example.net"), std::string::npos);
    EXPECT_EQ(platform.messages.Last().style, kStyleYesNo);
    EXPECT_EQ(Settings().UpdateServer, "");

    platform.messages.QueueAnswer(kAnswerYes);
    QTest::keyClick(&dialog, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Settings().UpdateServer, scrambled("updates.example.net"));
    EXPECT_EQ(platform.messages.Last().text, "Orvalis server information has been successfully updated.");
    EXPECT_EQ(platform.messages.Last().title, "Server Update Successful");

    // Other text on the clipboard does nothing.
    platform.clipboard.text = "just some words";
    QTest::keyClick(&dialog, Qt::Key_V, Qt::ControlModifier);
    // The three are the refused question, the accepted question and its success message; the last
    // paste added none.
    EXPECT_EQ(platform.messages.Shown().size(), 3u);
    QTest::mouseClick(dialog.Cancel, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}
