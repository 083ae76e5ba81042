// The script panel's HTML and Server buttons and its "Select Private Folder"
// command, wired to the generator and to the publishing windows through the
// program's doors. The hosting service is its stand-in on loopback.
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "WindowTest.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "design/window/DesignState.h"
#include "forms/WindowDoors.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/hosting/HostingPeer.h"
#include "websurvey/hosting/HostingRequests.h"
#include "websurvey/publish/forms/ServerSetup.h"
#include "websurvey/script/SurveyScript.h"
#include "websurvey/script/forms/SurveyScriptPanel.h"

namespace {

// The engine's flags are the windows' own start-up's (see SurveyWindowsTest).
const bool kWebEngineReady = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

std::string Scrambled(std::string text) {
    ScramblePassword(text);
    return text;
}

// What the publishing doors were asked, with the program's doors put back
// afterwards.
struct DoorCalls {
    int hosting = 0, ownServer = 0;
    bool folderChangeOnly = false, autoUpload = false;
    std::string codebook;
};
class RecordedDoors {
public:
    explicit RecordedDoors(DoorCalls& calls) : saved_(Doors()) {
        Doors().HostingTransfer = [&calls](QWidget*, const std::string& codebook, bool folderOnly) {
            ++calls.hosting;
            calls.codebook = codebook;
            calls.folderChangeOnly = folderOnly;
        };
        Doors().OwnServerTransfer = [&calls](QWidget*, bool autoUpload) {
            ++calls.ownServer;
            calls.autoUpload = autoUpload;
        };
    }
    ~RecordedDoors() { Doors() = saved_; }

private:
    WindowDoorTable saved_;
};

std::string Script(const std::string& url, const std::string& creation = "Radio Gender\r\n") {
    return SectionTitleLine(kPrimarySectionTitle) + "\r\nHTMLName=demo\r\nWebFolderURL=" + url + "\r\n" +
           SectionTitleLine(kAdvancedSectionTitle) + "\r\n" + SectionTitleLine(kCreationSectionTitle) +
           "\r\n" + creation;
}

class PublishingDoors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kWebEngineReady);
        ResetSettings();
        // The program's stored survey defaults, as a new user gets them.
        ASSERT_TRUE(ReadSettings());
        ResetCodebook();
        ResetDesignWindow();
        ResetHostingFolder();
        CodebookTables& cb = Codebook();
        cb.CodebookPath = dir_.File("demo.cod");
        const char* names[] = {"Gender", "Age"};
        const char* questions[] = {"Are you", "How old are you?"};
        const char* responses[] = {"1=Male^^2=Female^^", ""};
        const char* formats[] = {"N1", "N2"};
        for (int i = 0; i < 2; ++i) {
            const int n = ++cb.VarCount;
            cb.VarNames[n] = names[i];
            cb.VarQuestions[n] = questions[i];
            cb.VarResponses[n] = responses[i];
            cb.VarFormats[n] = formats[i];
            cb.VarStartColumns[n] = n == 1 ? 1 : 2;
        }
        DesignWindow().StudyName = "demo";
        Settings().ProjectPath = dir_.Path();
        Settings().HTML_ShowAdvancedScript = 1;
        Settings().HTML_PreviewChecked = 0;
        Settings().OrvalisServer = Scrambled("surveys.example.com");
        Settings().FTPList[1] = "beta.net|ftp.beta.net|bob|" + Scrambled("pw") +
                                "|-|-|0|htdocs|htdocs/cgi-bin/|data|/usr/bin/perl|0|/usr/sbin/sendmail|25";
        host_.FixVariableNames = [] { return true; };
        host_.SaveAndReloadCodebook = [](std::function<void(bool)> done) { done(true); };
        host_.CurrentVariable = [] { return 0; };
        designWindow_ = std::make_unique<QWidget>();
        designWindow_->resize(900, 600);
        panel_ = new SurveyScriptPanel(designWindow_.get(), host_);
    }
    void TearDown() override {
        designWindow_.reset();
        ResetSettings();
        ResetHostingFolder();
    }
    // Opens the panel on `script` (written as the study's script file).
    void Open(const std::string& script) {
        dir_.Write("demo.script", script);
        panel_->DesignOptionsHTML_Click();
        ASSERT_TRUE(panel_->isVisible());
    }
    std::string ScriptPath() const { return dir_.File("demo.script"); }

    TempDir dir_;
    TempDir home_;
    ScopedEnv homeEnv_{std::optional<std::string>(home_.Path())};
    ScopedEnv shareEnv_{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv_{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedPlatform platform_;
    SurveyPanelHost host_;
    std::unique_ptr<QWidget> designWindow_;
    SurveyScriptPanel* panel_ = nullptr;
};

// The Server button decides from the panel's text, saved or not, and hands the
// survey to the window its domain names; a refusal opens nothing.
TEST_F(PublishingDoors, ServerButtonHandsTheSurveyToTheWindowOfItsDomain) {
    struct Case {
        std::string url;
        int hosting, ownServer;
        std::string message; // part of the refusal shown
    } cases[] = {
        {"http://beta.net/demo/", 0, 1, ""},
        {"https://www.SURVEYS.example.com/mine/", 1, 0, ""},
        {"http://gamma.org/demo/", 0, 0, "\"gamma.org\" is not one of your server settings"},
        {"nothing", 0, 0, "There is an error in the WebFolderURL setting."},
    };
    Open(Script("http://beta.net/old/"));
    for (const Case& c : cases) {
        DoorCalls calls;
        RecordedDoors doors(calls);
        // Only the panel holds the new address; the file keeps the old one.
        panel_->FormatStatement->setPlainText(
            QString::fromStdString(Script(c.url)).remove(QLatin1Char('\r')));
        const size_t shown = platform_.messages.Shown().size();
        panel_->UploadButton->click();
        EXPECT_EQ(calls.hosting, c.hosting) << c.url;
        EXPECT_EQ(calls.ownServer, c.ownServer) << c.url;
        if (c.ownServer) {
            EXPECT_TRUE(calls.autoUpload);
        }
        if (c.hosting) {
            EXPECT_EQ(calls.codebook, dir_.File("demo.cod"));
            EXPECT_FALSE(calls.folderChangeOnly);
        }
        if (c.message.empty()) {
            EXPECT_EQ(platform_.messages.Shown().size(), shown) << c.url;
        } else {
            ASSERT_EQ(platform_.messages.Shown().size(), shown + 1) << c.url;
            EXPECT_EQ(platform_.messages.Last().title, "Error");
            EXPECT_NE(platform_.messages.Last().text.find(c.message), std::string::npos)
                << platform_.messages.Last().text;
        }
    }
    SaveScreenshot(panel_, QStringLiteral("script-panel-server-button"));

    // Without a script file nothing opens, whatever the panel shows.
    DoorCalls calls;
    RecordedDoors doors(calls);
    panel_->FormatStatement->setPlainText(
        QString::fromStdString(Script("http://beta.net/demo/")).remove(QLatin1Char('\r')));
    ASSERT_TRUE(std::filesystem::remove(ScriptPath()));
    panel_->UploadButton->click();
    EXPECT_EQ(calls.hosting + calls.ownServer, 0);
    EXPECT_EQ(platform_.messages.Last().text,
              "The HTML must be created before you can use Auto Transfer\r\n\r\n"
              "Select Design > Internet Survey to create the HTML.");
}

// Auto Transfer goes by the script file and never starts an upload itself.
TEST_F(PublishingDoors, AutoTransferReadsTheScriptFile) {
    ASSERT_TRUE(Doors().AutoTransfer);
    dir_.Write("demo.script", Script("http://beta.net/demo/"));
    {
        DoorCalls calls;
        RecordedDoors doors(calls);
        Doors().AutoTransfer(designWindow_.get());
        EXPECT_EQ(calls.ownServer, 1);
        EXPECT_FALSE(calls.autoUpload);
    }
    dir_.Write("demo.script", Script("http://surveys.example.com/mine/"));
    {
        DoorCalls calls;
        RecordedDoors doors(calls);
        Doors().AutoTransfer(designWindow_.get());
        EXPECT_EQ(calls.hosting, 1);
    }
    DesignWindow().StudyName.clear();
    {
        DoorCalls calls;
        RecordedDoors doors(calls);
        Doors().AutoTransfer(designWindow_.get());
        EXPECT_EQ(calls.hosting + calls.ownServer, 0);
        EXPECT_EQ(platform_.messages.Last().text, "You must load a codebook to use Auto Transfer.");
    }
}

// The HTML button runs the generator on the panel's script: the pages appear
// in the study's folder, and Local then opens the folder of the last page.
TEST_F(PublishingDoors, HtmlButtonGeneratesTheSurveyPages) {
    Open(Script("http://beta.net/demo/", "Heading=Our survey\r\nRadio Gender\r\nNEWPAGE\r\nTextbox Age\r\n"));
    std::vector<QUrl> opened;
    panel_->OpenUrl = [&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    panel_->OKButton->click();
    ASSERT_TRUE(WaitFor([&] { return !panel_->Generating(); }, 60000));
    std::string page1, page2;
    ASSERT_TRUE(ReadWholeFile(dir_.File("demo_1.htm"), page1)) << platform_.messages.Last().text;
    ASSERT_TRUE(ReadWholeFile(dir_.File("demo_2.htm"), page2));
    EXPECT_NE(page1.find("Are you"), std::string::npos);
    EXPECT_NE(page2.find("How old are you?"), std::string::npos);
    EXPECT_EQ(page1.find("How old are you?"), std::string::npos);
    SaveScreenshot(panel_, QStringLiteral("script-panel-after-html"));
    // A second run asks before it replaces the pages; No leaves them.
    ASSERT_TRUE(ReplaceFile(dir_.File("demo_1.htm"), "kept"));
    platform_.messages.QueueAnswer(kAnswerNo);
    panel_->OKButton->click();
    ASSERT_TRUE(WaitFor([&] { return !panel_->Generating(); }, 60000));
    EXPECT_NE(platform_.messages.Last().text.find("demo_1.htm already exists."), std::string::npos);
    ReadWholeFile(dir_.File("demo_1.htm"), page1);
    EXPECT_EQ(page1, "kept");

    panel_->BrowserViewButton[0]->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QDir::cleanPath(opened[0].toLocalFile()), QDir::cleanPath(QString::fromStdString(dir_.Path())));
}

// The pages are made on the panel's worker: the script box and the buttons
// are off meanwhile, the progress window's Stop ends the run before any page
// is written, and the panel works again afterwards.
TEST_F(PublishingDoors, HtmlButtonRunsOnAWorkerAndCanBeStopped) {
    std::string creation;
    for (int page = 0; page < 300; ++page)
        creation += "Radio Gender\r\nNEWPAGE\r\n";
    Open(Script("http://beta.net/demo/", creation));
    panel_->OKButton->click();
    ASSERT_TRUE(panel_->Generating());
    EXPECT_FALSE(panel_->FormatStatement->isEnabled());
    EXPECT_FALSE(panel_->OKButton->isEnabled());
    auto* progress = panel_->findChild<QProgressDialog*>(QStringLiteral("TaskProgress"));
    ASSERT_NE(progress, nullptr);
    auto* stop = progress->findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    stop->click();
    ASSERT_TRUE(WaitFor([&] { return !panel_->Generating(); }, 60000));
    EXPECT_FALSE(PathExists(dir_.File("demo_1.htm"))) << "a stopped run writes no page";
    EXPECT_TRUE(panel_->FormatStatement->isEnabled());
    EXPECT_TRUE(panel_->OKButton->isEnabled());
    panel_->OKButton->click();
    ASSERT_TRUE(WaitFor([&] { return !panel_->Generating(); }, 60000));
    EXPECT_TRUE(PathExists(dir_.File("demo_300.htm"))) << platform_.messages.Last().text;
}

// A survey on the hosting service: HTML asks the service for the user's
// folder, and the script in the box and on disk takes the new address.
TEST_F(PublishingDoors, HtmlButtonWritesTheHostingAddressIntoTheScript) {
    std::string why;
    if (!HostingPeer::Available(why)) GTEST_SKIP() << why;
    TempDir peerDir;
    HostingPeer peer(peerDir.Path(), "alice", "s3cret");
    if (!peer.Started()) GTEST_SKIP() << "the hosting stand-in did not start";
    peer.SetFolder("survey7");
    ASSERT_TRUE(MakeDirectories(ConfigFolder()));
    ASSERT_TRUE(ReplaceFile(JoinPath(ConfigFolder(), "hosting.conf"),
                            "FolderNameScript=/cgi-bin/folder.php\nAvailabilityScript=/cgi-bin/avail.php\n"
                            "CaFile=" +
                                peer.CaFile() + "\nTimeoutSeconds=5\n"));
    Settings().OrvalisServer = Scrambled(peer.Host());
    Settings().OrvalisUser = Scrambled("alice");
    Settings().OrvalisPass = Scrambled("s3cret");
    Open(Script("http://" + peer.Host() + "/guest/"));
    ASSERT_NE(panel_->Label2, nullptr);
    EXPECT_EQ(panel_->Label2->text(), QStringLiteral("New Script"));
    EXPECT_TRUE(panel_->Label2->isVisible());
    panel_->OKButton->click();
    ASSERT_TRUE(WaitFor([&] { return !panel_->Generating(); }, 60000));
    const std::string expected = "WebFolderURL=http://" + peer.Host() + "/survey7/";
    EXPECT_TRUE(panel_->FormatStatement->toPlainText().contains(QString::fromStdString(expected)))
        << panel_->FormatStatement->toPlainText().toStdString() << "\n"
        << platform_.messages.Last().text;
    std::string saved;
    ASSERT_TRUE(ReadWholeFile(ScriptPath(), saved));
    EXPECT_NE(saved.find(expected + "\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("/guest/"), std::string::npos);
    SaveScreenshot(panel_, QStringLiteral("script-panel-hosting-address"));
}

// A refused script (no server for its domain) writes no page and says why;
// Server Setup then opens on a new profile for the domain, and once it is
// kept the pages are made (the demo study's survey on a fresh install).
TEST_F(PublishingDoors, HtmlButtonRefusesAnUnknownDomainAndOffersItsServerSetup) {
    Open(Script("http://gamma.org/demo/"));
    QString domainShown;
    WhenModalShows([&domainShown](QWidget* modal) {
        auto* setup = qobject_cast<ServerSetup*>(modal);
        ASSERT_NE(setup, nullptr) << modal->metaObject()->className();
        domainShown = setup->txtDomainName->text();
        SaveScreenshot(setup, QStringLiteral("server-setup-for-survey-domain"));
        QTest::keyClicks(setup->txtServer, "ftp.gamma.org");
        setup->close();
    });
    panel_->OKButton->click();
    ASSERT_TRUE(WaitFor([&] { return !panel_->Generating(); }, 60000));
    EXPECT_FALSE(PathExists(dir_.File("demo_1.htm")));
    EXPECT_NE(platform_.messages.Last().text.find("\"gamma.org\" is not one of your server settings"),
              std::string::npos)
        << platform_.messages.Last().text;
    EXPECT_EQ(domainShown, QStringLiteral("gamma.org"));
    EXPECT_EQ(Settings().FTPList[2].rfind("gamma.org|ftp.gamma.org|", 0), 0u) << Settings().FTPList[2];
    EXPECT_EQ(Settings().FTPList[1].rfind("beta.net|", 0), 0u);

    panel_->OKButton->click();
    ASSERT_TRUE(WaitFor([&] { return !panel_->Generating(); }, 60000));
    EXPECT_TRUE(PathExists(dir_.File("demo_1.htm"))) << platform_.messages.Last().text;
}

// "Select Private Folder" opens the hosting window on its folder page (the
// real window, against the service's stand-in) and writes the folder the
// service gives into the line.
TEST_F(PublishingDoors, SelectPrivateFolderWritesTheHostingFolderBack) {
    std::string why;
    if (!HostingPeer::Available(why)) GTEST_SKIP() << why;
    TempDir peerDir;
    HostingPeer peer(peerDir.Path(), "alice", "s3cret");
    if (!peer.Started()) GTEST_SKIP() << "the hosting stand-in did not start";
    peer.SetFolder("survey7");
    ASSERT_TRUE(MakeDirectories(ConfigFolder()));
    ASSERT_TRUE(ReplaceFile(JoinPath(ConfigFolder(), "hosting.conf"),
                            "FolderNameScript=/cgi-bin/folder.php\nAvailabilityScript=/cgi-bin/avail.php\n"
                            "CaFile=" +
                                peer.CaFile() + "\nTimeoutSeconds=5\n"));
    Settings().OrvalisServer = Scrambled(peer.Host());
    Settings().OrvalisUser = Scrambled("alice");
    Settings().OrvalisPass = Scrambled("s3cret");

    const std::string line = "WebFolderURL=http://" + peer.Host() + "/guest/";
    Open(Script("http://" + peer.Host() + "/guest/"));
    const QString box = panel_->FormatStatement->toPlainText();
    const int at = box.indexOf(QString::fromStdString(line));
    ASSERT_GE(at, 0);
    panel_->PrepareContextMenu(at + 3);
    ASSERT_TRUE(panel_->mnuContextSetting->isEnabled());
    EXPECT_EQ(panel_->mnuContextSetting->text(), QStringLiteral("Select Private Folder"));

    bool folderOnly = false;
    WhenModalShows([&folderOnly](QWidget* w) {
        auto* tabs = w->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        folderOnly = !tabs->isTabVisible(0) && !tabs->isTabVisible(1);
        SaveScreenshot(w, QStringLiteral("script-panel-private-folder"));
        w->close();
    });
    panel_->mnuContextSetting_Click();
    EXPECT_TRUE(folderOnly);
    const std::string expected = "WebFolderURL=http://" + peer.Host() + "/survey7/";
    EXPECT_TRUE(panel_->FormatStatement->toPlainText().contains(QString::fromStdString(expected)))
        << panel_->FormatStatement->toPlainText().toStdString();
    EXPECT_EQ(panel_->ClickedLine().text, expected);
    // The folder was asked of the service with the user's own account.
    bool asked = false;
    for (const std::string& request : peer.Requests())
        asked = asked || request.rfind("/cgi-bin/folder.php", 0) == 0;
    EXPECT_TRUE(asked);
}

} // namespace
