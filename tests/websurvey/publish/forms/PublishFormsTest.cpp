// Server Setup and the own-server transfer window, driven as a user drives
// them: profiles typed, browsed and deleted; a survey uploaded to a local FTP
// server, its responses downloaded into the data file and then deleted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "WindowTest.h"
#include "base/SafeFile.h"
#include "forms/ReportViewer.h"
#include "startup/SecretStore.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ftp/FtpPeer.h"
#include "websurvey/publish/forms/ClientTransfer.h"
#include "websurvey/publish/forms/ServerSetup.h"

namespace fs = std::filesystem;

namespace {

// A missing file yields a marker text instead of stopping the test, so a failed comparison shows
// what went wrong. Checks that some text is absent also hold for the marker and need a positive
// check beside them.
std::string ReadAll(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return "(missing)";
    return text;
}

// Separators become "-", so one list comparison checks the captions, their order and the grouping.
// The "&" of a shortcut key stays in the text.
QStringList MenuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Runs each test against a temporary home folder and with message boxes replaced by a recorder.
// Members are built in the order they are declared, so home must stand before homeEnv, which uses
// its path, and the environment is in place before SetUp reads the settings.
class PublishForms : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedPlatform platform;

    void SetUp() override {
        ResetSettings();
        ResetSecretStore();
        ResetServerProfiles();
        ASSERT_TRUE(ReadSettings());
        // Clearing the profiles and setting the limit must follow ReadSettings, which could bring
        // in values of its own. The tests count on an empty list with ten slots.
        for (auto& profile : Settings().FTPList)
            profile.clear();
        Settings().HistoryLimit = 10;
    }
    void TearDown() override {
        ResetSettings();
        ResetSecretStore();
    }
};

TEST_F(PublishForms, ServerSetupStoresBrowsesAndDeletesProfiles) {
    ServerSetup window;
    window.show();
    // No profile yet: a new one with the Unix defaults.
    EXPECT_EQ(window.Showing->text(), QStringLiteral("New Server"));
    EXPECT_EQ(window.txtRootFolder->text(), QStringLiteral("public_html"));
    EXPECT_EQ(MenuTexts(window.mnuFile), (QStringList{"New Server", "-", "E&xit"}));

    window.txtDomainName->setText(QStringLiteral("https://www.First.org"));
    window.txtServer->setText(QStringLiteral("ftp.first.org"));
    window.txtUser->setText(QStringLiteral("ann"));
    window.txtPassword->setText(QStringLiteral("s3cret"));
    window.txtPerlFolder->setText(QStringLiteral("#!/usr/bin/perl"));
    window.cboSecurity->setCurrentIndex(1);
    SaveScreenshot(&window, QStringLiteral("server-setup-new"));
    // New first stores the form on screen, here in slot 1, and then offers an empty one. Nothing
    // else in this test saves the first profile.
    window.NewButton_Click();
    EXPECT_EQ(ProfileDomainOf(Settings().FTPList[1]), "first.org");
    EXPECT_EQ(ConnectionOfRecord(Settings().FTPList[1]).Tls, FtpTls::Required);

    window.txtDomainName->setText(QStringLiteral("second.net"));
    window.txtServer->setText(QStringLiteral("ftp.second.net"));
    // The domain has to be typed before this click, because the Windows defaults derive the mail
    // server from it: "second.net" gives "mail.second.net".
    window.ServerType[1]->click();
    EXPECT_EQ(window.txtRootFolder->text(), QStringLiteral("wwwroot"));
    EXPECT_EQ(window.cboMailMethod->currentIndex(), 2);
    EXPECT_EQ(window.txtSendmailOrSMTPServer->text(), QStringLiteral("mail.second.net"));
    EXPECT_TRUE(window.txtSMTPPort->isVisibleTo(&window));
    window.NewButton_Click();
    // Only a server is typed, with no domain, so the profile is worth storing but has no name of
    // its own.
    window.txtServer->setText(QStringLiteral("ftp.third.com"));
    window.PrevButton_Click(); // stores the third with the placeholder domain
    EXPECT_EQ(ProfileDomainOf(Settings().FTPList[3]), kPlaceholderDomain);
    // Going back from the unsaved third form stores it before moving, hence "of 3" rather than "of
    // 2".
    EXPECT_EQ(window.Showing->text(), QStringLiteral("Showing 2 of 3"));
    EXPECT_EQ(MenuTexts(window.mnuFile),
              (QStringList{"New Server", "-", "&first.org", "&second.net", "&example.com", "-", "E&xit"}));
    SaveScreenshot(&window, QStringLiteral("server-setup-windows-profile"));

    // Profile 2 is deleted, the third moves up into slot 2 and the window falls back to profile 1.
    // The fields checked next therefore show a full round trip from form to record and back.
    window.DelButton_Click();
    EXPECT_EQ(window.Showing->text(), QStringLiteral("Showing 1 of 2"));
    EXPECT_EQ(window.txtDomainName->text(), QStringLiteral("first.org"));
    EXPECT_EQ(window.txtPassword->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(window.cboSecurity->currentIndex(), 1);
    EXPECT_EQ(window.txtPerlFolder->text(), QStringLiteral("/usr/bin/perl"));
    EXPECT_EQ(ProfileDomainOf(Settings().FTPList[2]), kPlaceholderDomain);
    // Closing also stores the form on screen, so it comes before the settings are written.
    window.close();

    // The settings file holds no password; the password store does.
    ASSERT_TRUE(WriteSettings());
    const std::string settingsText = ReadAll(SettingsFilePath());
    // This positive check also guards the two below, which would hold for a file that could not be
    // read.
    EXPECT_NE(settingsText.find("first.org|ftp.first.org|ann|"), std::string::npos) << settingsText;
    // Neither the scrambled nor the plain password may reach the file, so both spellings are
    // searched for.
    std::string scrambled = "s3cret";
    ScramblePassword(scrambled);
    EXPECT_EQ(settingsText.find(scrambled), std::string::npos);
    EXPECT_EQ(settingsText.find("s3cret"), std::string::npos);
    std::string stored;
    // The key is made of "FTP", the server and the user, not the domain.
    ASSERT_EQ(Secrets().Lookup(SettingsFile().LoginName, "FTP|ftp.first.org|ann", stored),
              SecretLookup::Found);
    EXPECT_EQ(stored, "s3cret");
}

TEST_F(PublishForms, ServerSetupRefusesANewProfileWhenAllSlotsAreTaken) {
    // Every slot from 1 to 10 gets a record of its own, so an overwritten one can be recognised by
    // its domain.
    for (int i = 1; i <= 10; ++i)
        Settings().FTPList[i] = "p" + std::to_string(i) + ".com|ftp|u|x|-|-|0|a|b|c|d|0|e|25";
    ServerSetup window;
    window.show();
    window.NextButton_Click();
    EXPECT_EQ(window.Showing->text(), QStringLiteral("Showing 2 of 10"));
    // With no free slot, New shows a message and leaves profile 2 current. The edit that follows
    // must then land in slot 2 when the window closes, not in a neighbour.
    window.NewButton_Click();
    EXPECT_EQ(platform.messages.Last().title, "Server Setup");
    EXPECT_EQ(window.CurrentProfile(), 2);
    window.txtDomainName->setText(QStringLiteral("changed.com"));
    window.close();
    EXPECT_EQ(ProfileDomainOf(Settings().FTPList[2]), "changed.com");
    EXPECT_EQ(ProfileDomainOf(Settings().FTPList[3]), "p3.com") << "no profile was overwritten";
}

// Adds a local FTP server working on a temporary folder, a profile that points to it and a small
// study named poll. Where no server can be run the tests are skipped rather than failed.
class TransferWindow : public PublishForms {
protected:
    void SetUp() override {
        // The base class comes first because it empties the profile list; called later, it would
        // wipe the record stored below.
        PublishForms::SetUp();
        std::string why;
        if (!FtpPeer::Available(why)) GTEST_SKIP() << why;
        peer = std::make_unique<FtpPeer>(serverDir.Path());
        ASSERT_TRUE(peer->Started());
        // Creates the folder in which the download tests put their response file, since a file
        // stream makes no folders. The folder for the pages, public_html/polls, is not created
        // here, yet the upload must deliver into it.
        fs::create_directories(serverDir.File("public_html/cgi-bin/data"));
        // The storage folder "data" is relative to the script folder, which leads to
        // public_html/cgi-bin/data. The closing "plain" makes the window connect without TLS.
        std::string record = "example.com|" + peer->Server() +
                             "|surveyor|secret|-|-|0|public_html|public_html/cgi-bin|"
                             "data|/usr/bin/perl|0|/usr/sbin/sendmail||plain";
        // Records carry the password scrambled, so the six letters of "secret" are swapped for the
        // scrambled form. The search takes the first match, so no earlier field may contain that
        // word.
        std::string password = "secret";
        ScramblePassword(password);
        record.replace(record.find("secret"), 6, password);
        Settings().FTPList[1] = record;
        Settings().InternetExtension = ".txt";
        Settings().ProjectPath = study.Path();
        Settings().RespondentIDVarName = "ID";
        Settings().HTML_QueryDataOverwrite = -1;
        // ID takes four columns from column 1 and Q1 one column from column 5. Respondent 1001
        // with answer 2 therefore becomes the data line "10012".
        study.Write("poll.cod",
                    "Version: 12.0\r\nLast Modified: 01-01-2024\r\n"
                    "\r\nName = ID\r\nFormat = A4\r\nStartingColumn = 1\r\nQuestion = \r\nResponse = "
                    "\r\nMissingAllowed =-1 \r\nCapsLock = 0 \r\nAutoAdvance = 0 \r\n"
                    "\r\nName = Q1\r\nFormat = N1\r\nStartingColumn = 5\r\nQuestion = \r\nResponse = "
                    "\r\nMissingAllowed =-1 \r\nCapsLock = 0 \r\nAutoAdvance = 0 \r\n");
        // The last part of this address, "polls", is also the folder below public_html where the
        // pages arrive, and the whole address begins the link given to the user.
        study.Write("poll.script", "HTMLName=poll\r\nWebFolderURL=http://www.example.com/polls\r\n");
        study.Write("poll.htm", "<html>poll</html>");
        study.Write("poll_1.htm", "<html>page 1</html>");
        study.Write("poll.pl", "#!/usr/bin/perl\r\n");
        opening.CodebookPath = study.File("poll.cod");
        opening.StudyName = "poll";
        opening.ProjectPath = study.Path();
        // Matches the slot of FTPList filled above.
        opening.ServerIndex = 1;
    }
    // Runs `click` and waits until the window's job has ended.
    void Press(ClientTransfer& window, QPushButton* button) {
        // The click may return while the transfer is still running, so results can be checked only
        // once Busy() is false. A timeout fails the test but leaves only this function, as a fatal
        // assertion returns from the function it stands in.
        button->click();
        ASSERT_TRUE(WaitFor([&] { return !window.Busy(); }, 30000));
    }
    // The folders are declared before peer, so they are destroyed after it and the server never
    // loses its folder while running.
    TempDir study, serverDir;
    std::unique_ptr<FtpPeer> peer;
    ClientTransferOpening opening;
};

TEST_F(TransferWindow, UploadsTheSurveyAndPutsItsLinkOnTheClipboard) {
    ClientTransfer window(nullptr, opening);
    window.show();
    EXPECT_EQ(window.lblCurrentServer[0]->text(), QStringLiteral("example.com"));
    EXPECT_EQ(window.lblCodebook[1]->text(), QStringLiteral("poll.cod"));
    EXPECT_EQ(window.lblHTML[0]->text(), QStringLiteral("poll.htm"));
    EXPECT_EQ(window.Progress->text(), QStringLiteral("Ready..."));
    SaveScreenshot(&window, QStringLiteral("auto-transfer"));
    // The second tab is opened only for its picture; the upload then starts from the first.
    window.SSTab1->setCurrentIndex(1);
    SaveScreenshot(&window, QStringLiteral("auto-transfer-delete-tab"));
    window.SSTab1->setCurrentIndex(0);

    Press(window, window.UploadButton);
    // Stops here if no message came, since the next line reads the last one.
    ASSERT_FALSE(platform.messages.Shown().empty());
    EXPECT_EQ(platform.messages.Last().title, "Upload Successful") << platform.messages.Last().text;
    // The status line names no file still on its way.
    EXPECT_EQ(window.Progress->text(), QString());
    EXPECT_EQ(platform.clipboard.text, "http://www.example.com/polls/poll.htm");
    // Pages and script part ways: the pages go to the web folder, poll.pl to the script folder
    // named in the profile.
    EXPECT_EQ(ReadAll(serverDir.File("public_html/polls/poll_1.htm")), "<html>page 1</html>");
    EXPECT_TRUE(fs::exists(serverDir.File("public_html/cgi-bin/poll.pl")));
    EXPECT_FALSE(window.isVisible()) << "the window closes after a successful upload";
}

TEST_F(TransferWindow, DownloadsImportsOnceAndOnlyThenDeletes) {
    const std::string serverFile = serverDir.File("public_html/cgi-bin/data/poll.txt");
    const std::string first = "Orvalis_ID: 10.0.0.1\nRespondent_ID: 1001\nDate_Time: Mar 15, 2024\nQ1: 2\n";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the window can ask for it.
    std::ofstream(serverFile, std::ios::binary) << first;
    {
        ClientTransfer window(nullptr, opening);
        window.show();
        Press(window, window.DownloadButton);
        EXPECT_EQ(platform.messages.Last().title, "Download Successful") << platform.messages.Last().text;
        // There is no data file yet, so the download creates it without needing a queued answer.
        EXPECT_EQ(ReadAll(study.File("poll.dat")), "10012\r\n");
    }
    // A second respondent; the download appends (Yes) and nobody comes twice.
    std::ofstream(serverFile, std::ios::binary | std::ios::app)
        << "Orvalis_ID: 10.0.0.2\nRespondent_ID: 1002\nDate_Time: Mar 16, 2024\nQ1: 3\n";
    {
        ClientTransfer window(nullptr, opening);
        window.show();
        // The answer must be queued before the click, because the question comes up while the job
        // runs.
        platform.messages.QueueAnswer(kAnswerYes);
        Press(window, window.DownloadButton);
        // The server's file now holds both respondents, but 1001 was imported before, so only 1002
        // counts as added.
        EXPECT_EQ(platform.messages.Last().text,
                  "The response file has been downloaded successfully.\r\n\r\n 1 records were added to the "
                  "data file.");
        EXPECT_EQ(ReadAll(study.File("poll.dat")), "10012\r\n10023\r\n");
        EXPECT_EQ(window.RecordsAdded(), 1);
    }
    // Everything on the server is in the data file: now it may go.
    {
        ClientTransfer window(nullptr, opening);
        window.show();
        // Yes confirms the deletion. It succeeds because both responses have reached poll.dat.
        platform.messages.QueueAnswer(kAnswerYes);
        Press(window, window.DeleteResponsesButton);
        EXPECT_EQ(platform.messages.Last().text, "File \"poll.txt\" was deleted.");
        EXPECT_FALSE(fs::exists(serverFile));
    }
}

TEST_F(TransferWindow, NothingIsDeletedWhenTheImportFailed) {
    const std::string serverFile = serverDir.File("public_html/cgi-bin/data/poll.txt");
    std::ofstream(serverFile, std::ios::binary)
        << "Orvalis_ID: 10.0.0.1\nRespondent_ID: 1001\nDate_Time: Mar 15, 2024\nQ1: 2\n";
    // The import cannot run without the codebook.
    fs::remove(study.File("poll.cod"));
    {
        ClientTransfer window(nullptr, opening);
        window.show();
        Press(window, window.DownloadButton);
        EXPECT_EQ(platform.messages.Last().title, "Operation Failed!");
    }
    // A new window is used, so the refusal cannot rest on something the first one remembered about
    // its failed download.
    ClientTransfer window(nullptr, opening);
    window.show();
    // Yes is queued, so the file does not survive merely because the user declined.
    platform.messages.QueueAnswer(kAnswerYes);
    Press(window, window.DeleteResponsesButton);
    EXPECT_NE(platform.messages.Last().text.find("have not been added to the data file"), std::string::npos);
    EXPECT_TRUE(fs::exists(serverFile));
    // The window stays open after the refusal, unlike after a successful upload.
    EXPECT_TRUE(window.isVisible());
    SaveScreenshot(&window, QStringLiteral("auto-transfer-delete-refused"));
}

} // namespace
