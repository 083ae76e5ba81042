/*
 * Drives the real file manager window against an FTP server on the same machine and checks the
 * panes, the messages and the files on both sides. The fixture starts one server for the suite and
 * gives each test its own server folder, local folder and message recorder. Open builds and
 * connects a window; Command and Rename then act as a user would, through the context menu. Modal
 * dialogs block the line that opens them, so a test sets its WhenModalShows handler before the
 * action.
 */
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

#include "WindowTest.h"
#include "forms/WindowDoors.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ftp/FtpPeer.h"
#include "websurvey/filemanager/FtpFolderClient.h"
#include "websurvey/filemanager/forms/FileManagerWindow.h"
#include "websurvey/filemanager/forms/FilePaneModel.h"
#include "websurvey/filemanager/forms/ReplacePromptDialog.h"

namespace fs = std::filesystem;

namespace {

// Both numbers index the window's per-pane arrays, such as Models and DetailsViews, so they have
// to match its order.
constexpr int kServer = 0;
constexpr int kLocal = 1;

// Binary mode keeps line ends as they are for an exact compare. A missing file reads as an empty
// text, the same as an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names come back sorted, so expectations don't depend on the pane's order; .. sorts first
// because a dot comes before digits and letters.
std::vector<std::string> PaneNames(FileManagerWindow& window, int pane) {
    std::vector<std::string> names;
    for (const PaneItem& item : window.Models[pane]->Items())
        names.push_back(item.Name);
    std::sort(names.begin(), names.end());
    return names;
}

// The server is pyftpdlib on loopback, one per suite; each test works in a
// folder of its own there.
class FileManagerWindowTest : public ::testing::Test {
protected:
    // The reason for a missing server is only stored here; SetUp then skips each test with it, so
    // the reason shows in the results.
    static void SetUpTestSuite() {
        std::string why;
        if (!FtpPeer::Available(why)) {
            skipWhy_ = why;
            return;
        }
        suiteDir_ = std::make_unique<TempDir>();
        // The server's root lies inside the suite folder, so the folder is made first and, at the
        // end, released last.
        peer_ = std::make_unique<FtpPeer>(suiteDir_->File("server"));
    }
    static void TearDownTestSuite() {
        peer_.reset();
        suiteDir_.reset();
    }

    void SetUp() override {
        if (!skipWhy_.empty()) GTEST_SKIP() << skipWhy_;
        ASSERT_TRUE(peer_ && peer_->Started());
        // The server is shared, so a folder named after the test keeps one test's files out of
        // another's listing.
        folder_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Write("index.htm", "<html>server</html>\n");
        // The bytes hold a CR LF pair and a lone LF, so a transfer sent as text by mistake could
        // change them and fail the later compare.
        Write("logo.png", std::string("\x89PNG\r\n\x1a\n", 8));
        Write("pages/p1.htm", "<p>1</p>");
        // 1 December 2026, 10:30 UTC: the pane shows the server's time as it is.
        const utimbuf times{1796121000, 1796121000};
        ASSERT_EQ(utime(OnServer("index.htm").c_str(), &times), 0);
        local.Write("survey.htm", "<html>local</html>\n");
        // This copy has 25 bytes and the server's has 20, which lets the replace prompt test tell
        // the two sizes apart.
        local.Write("index.htm", "<html>local index</html>\n");
        fs::create_directory(local.File("images"));
    }

    // A test may have moved the time zone.
    void TearDown() override { tzset(); }

    // Gives the path on disk under the server's root, so tests can place and check files without
    // going through FTP.
    std::string OnServer(const std::string& name) const { return peer_->Root() + "/" + folder_ + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        fs::create_directories(fs::path(OnServer(name)).parent_path());
        std::ofstream(OnServer(name), std::ios::binary) << bytes;
    }

    // The hosting folders lie at the server's root.
    std::string AtRoot(const std::string& name) const { return peer_->Root() + "/" + name; }
    void WriteAtRoot(const std::string& name, const std::string& bytes) const {
        fs::create_directories(fs::path(AtRoot(name)).parent_path());
        std::ofstream(AtRoot(name), std::ios::binary) << bytes;
    }

    // The window is shown before it connects, because Qt reports a child as visible only while its
    // parents are shown. When Open returns, both panes are listed and tests read them at once.
    std::unique_ptr<FileManagerWindow> Open(FileManagerKind kind = FileManagerKind::OwnServer) {
        FileManagerSetup setup;
        setup.Kind = kind;
        setup.LocalFolder = local.Path();
        setup.Domain = "surveys.example";
        setup.HostCaption = "Surveys.example";
        setup.HostingFolder = "ann";
        setup.ScriptMarker = "# survey script marker";
        // The window calls this when it connects. It captures the fixture, so a window must not
        // outlive its test. Returning no client makes the connection fail, as happens when the
        // test's folder can't be opened.
        setup.Connect = [this, kind](std::string& error) -> std::unique_ptr<RemoteFolderClient> {
            auto client = FtpFolderClient::Connect({peer_->Server(), "surveyor", "secret", ""},
                                                   FtpConnectOptions{}, error);
            // The own server's window starts in the test's folder.
            if (client && kind == FileManagerKind::OwnServer && !client->ChangeFolder(folder_))
                return nullptr;
            return client;
        };
        auto window = std::make_unique<FileManagerWindow>(setup);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->ConnectToServer();
        return window;
    }

    // Runs a context command on the names selected in a pane and waits for
    // a transfer it starts.
    void Command(FileManagerWindow& window, int pane, const std::vector<std::string>& names,
                 QAction* action) {
        // The selection comes first, since preparing the menu works out from it which actions are
        // enabled.
        window.Select(pane, names);
        window.PrepareContextMenu(pane);
        ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
        action->trigger();
        // The trigger returns while a transfer may still be running, so files are looked at only
        // after this wait; with no transfer it ends at once.
        ASSERT_TRUE(WaitFor([&] { return !window.TransferRunning(); }));
    }

    void Rename(FileManagerWindow& window, int pane, const std::string& from, const std::string& to) {
        window.Select(pane, {from});
        window.PrepareContextMenu(pane);
        window.mnuContextRename->trigger();
        auto* view = window.DetailsViews[pane];
        QLineEdit* editor = nullptr;
        // Qt puts the in-place editor into the view's viewport as a child, so its appearance there
        // shows that editing has begun.
        ASSERT_TRUE(WaitFor([&] { return (editor = view->viewport()->findChild<QLineEdit*>()) != nullptr; }));
        editor->setText(QString::fromStdString(to));
        // Counted before Return is pressed, so a message from this rename is told apart from
        // earlier ones.
        const size_t messages = platform.messages.Shown().size();
        QTest::keyClick(editor, Qt::Key_Return);
        // The rename runs once the editor has closed (two queued calls
        // later, however long a busy machine takes to get to them): the
        // pane then lists the new name, or a message says why not.
        const auto listed = [&] {
            // Both conditions are needed: when wave1.htm is renamed to the taken index.htm, the
            // new name is in the pane already, but the old one stays too, so only the message ends
            // the wait.
            const std::vector<std::string> names = PaneNames(window, pane);
            return std::find(names.begin(), names.end(), to) != names.end() &&
                   std::find(names.begin(), names.end(), from) == names.end();
        };
        EXPECT_TRUE(WaitFor([&] { return listed() || platform.messages.Shown().size() > messages; }))
            << from << " -> " << to;
    }

    static inline std::string skipWhy_;
    static inline std::unique_ptr<TempDir> suiteDir_;
    static inline std::unique_ptr<FtpPeer> peer_;
    std::string folder_;
    // GoogleTest builds a new fixture object for each test, so this folder and the recorded
    // messages start afresh every time.
    TempDir local;
    ScopedPlatform platform;
};

TEST_F(FileManagerWindowTest, ListsBothPanesAndPreparesTheContextMenu) {
    auto window = Open();
    EXPECT_EQ(window->windowTitle(), "Connected to: surveys.example");
    EXPECT_EQ(window->lblDir->text().toStdString(), "/" + folder_);
    EXPECT_EQ(PaneNames(*window, kServer),
              (std::vector<std::string>{"..", "index.htm", "logo.png", "pages"}));
    EXPECT_EQ(PaneNames(*window, kLocal),
              (std::vector<std::string>{"..", "images", "index.htm", "survey.htm"}));
    EXPECT_EQ(window->lblPCDir->text().toStdString(), LongFix(local.Path(), 45));
    EXPECT_TRUE(platform.messages.Shown().empty());
    SaveScreenshot(window.get(), "filemanager-own-server");

    // With no selection the server pane offers neither transfer nor rename. Properties belongs to
    // this pane and the folder choice to the local one, which the next block checks from the other
    // side.
    window->Select(kServer, {});
    window->PrepareContextMenu(kServer);
    EXPECT_EQ(window->mnuContextUpDown->text(), "Download");
    EXPECT_FALSE(window->mnuContextUpDown->isEnabled());
    EXPECT_FALSE(window->mnuContextRename->isEnabled());
    EXPECT_TRUE(window->mnuContextProperties->isVisible());
    EXPECT_FALSE(window->mnuContextSelectLocal->isVisible());
    EXPECT_TRUE(window->mnuContextView[2]->isChecked());

    window->Select(kLocal, {"index.htm", "survey.htm"});
    window->PrepareContextMenu(kLocal);
    EXPECT_EQ(window->mnuContextUpDown->text(), "Upload");
    EXPECT_TRUE(window->mnuContextUpDown->isEnabled());
    // Rename takes one name, so two selected files switch it off while upload stays on.
    EXPECT_FALSE(window->mnuContextRename->isEnabled());
    EXPECT_FALSE(window->mnuContextProperties->isVisible());
    EXPECT_TRUE(window->mnuContextSelectLocal->isVisible());

    // Delete with nothing selected asks nothing.
    window->Select(kLocal, {});
    window->PrepareContextMenu(kLocal);
    window->mnuContextDelete->trigger();
    EXPECT_TRUE(platform.messages.Shown().empty());

    // The list view shows the same items.
    window->mnuContextView[1]->trigger();
    EXPECT_TRUE(window->ListViews[kLocal]->isVisible());
    EXPECT_FALSE(window->DetailsViews[kLocal]->isVisible());
}

TEST_F(FileManagerWindowTest, UploadAndDownloadWithTheReplacePrompt) {
    // In a zone with summer time the server's times still show as the server
    // gives them.
    ScopedEnv zone("TZ", "America/New_York");
    // The C library reads TZ into its own state here; changing the variable alone is not enough
    // for every time function.
    tzset();
    auto window = Open();
    // survey.htm is new; index.htm is on the server: the prompt asks, Yes to All.
    bool prompted = false;
    WhenModalShows([&](QWidget* dialog) {
        auto* prompt = qobject_cast<ReplacePromptDialog*>(dialog);
        ASSERT_NE(prompt, nullptr);
        prompted = true;
        EXPECT_EQ(prompt->FileName->text(), "This folder already contains a file named 'index.htm'.");
        // Index 0 is the server's copy, 20 bytes, and index 1 the local one about to replace it,
        // 25 bytes.
        EXPECT_EQ(prompt->FileSize[0]->text(), "20");
        EXPECT_EQ(prompt->FileSize[1]->text(), "25");
        // The server's time is 10:30. Turned into New York time it would read 5:30, five hours
        // less in December.
        EXPECT_TRUE(prompt->FileDate[0]->text().startsWith("modified: Tuesday, December 1 2026, 10:30:00"));
        SaveScreenshot(prompt, "filemanager-replace-prompt");
        prompt->Command[1]->click();
    });
    Command(*window, kLocal, {"index.htm", "survey.htm"}, window->mnuContextUpDown);
    EXPECT_TRUE(prompted);
    EXPECT_EQ(ReadAll(OnServer("index.htm")), "<html>local index</html>\n");
    EXPECT_EQ(ReadAll(OnServer("survey.htm")), "<html>local</html>\n");
    EXPECT_EQ(PaneNames(*window, kServer),
              (std::vector<std::string>{"..", "index.htm", "logo.png", "pages", "survey.htm"}));
    EXPECT_FALSE(window->ProgressPanel->isVisible());

    // Download: logo.png is new, index.htm exists locally: No keeps the local copy.
    WhenModalShows([](QWidget* dialog) { qobject_cast<ReplacePromptDialog*>(dialog)->Command[2]->click(); });
    local.Write("index.htm", "mine\n");
    // The parent entry and the folder are selected too, and the download passes both over without
    // a message.
    Command(*window, kServer, {"..", "pages", "index.htm", "logo.png"}, window->mnuContextUpDown);
    EXPECT_EQ(ReadAll(local.File("index.htm")), "mine\n");
    EXPECT_EQ(ReadAll(local.File("logo.png")), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(fs::exists(local.File("pages")));
    // The pages went up as text.
    EXPECT_EQ(peer_->StoredType(folder_ + "/.survey.htm."), "a");
    EXPECT_EQ(peer_->StoredType(folder_ + "/.index.htm."), "a");
    EXPECT_TRUE(platform.messages.Shown().empty());
    SaveScreenshot(window.get(), "filemanager-after-transfers");
}

TEST_F(FileManagerWindowTest, DragFromOnePaneDropsIntoTheOther) {
    auto window = Open();
    window->Select(kLocal, {"survey.htm"});
    // The drag is made after the selection, and survey.htm, the selected file, is what has to
    // arrive, whichever item row 0 is. The caller owns the returned data, hence the unique_ptr.
    std::unique_ptr<QMimeData> drag(window->Models[kLocal]->mimeData({window->Models[kLocal]->index(0, 0)}));
    // Back on its own pane: nothing.
    EXPECT_FALSE(window->Models[kLocal]->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, {}));
    // Row and column -1 with no parent mean that the drop hit the pane itself and no item in it.
    window->Models[kServer]->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, {});
    ASSERT_TRUE(WaitFor([&] { return !window->TransferRunning(); }));
    EXPECT_TRUE(fs::exists(OnServer("survey.htm")));
}

TEST_F(FileManagerWindowTest, RenameDeleteAndNewFolderOnBothSides) {
    auto window = Open();
    Rename(*window, kServer, "index.htm", "home.htm");
    EXPECT_TRUE(fs::exists(OnServer("home.htm")));
    EXPECT_FALSE(fs::exists(OnServer("index.htm")));
    Rename(*window, kLocal, "survey.htm", "wave1.htm");
    EXPECT_TRUE(fs::exists(local.File("wave1.htm")));
    // A local name that is taken is refused and both files stay.
    Rename(*window, kLocal, "wave1.htm", "index.htm");
    ASSERT_EQ(platform.messages.Shown().size(), 1u);
    EXPECT_EQ(platform.messages.Last().text, "Duplicate file name. A file with that name already exists.");
    EXPECT_TRUE(fs::exists(local.File("wave1.htm")));

    // Replacing AskText avoids an input dialog. The answer has blanks around it and the folder is
    // expected as wave2, so the name has to be trimmed.
    window->AskText = [](const QString& label) -> std::optional<QString> {
        EXPECT_EQ(label, "Enter a new folder name:");
        return QStringLiteral(" wave2 ");
    };
    for (int pane : {kServer, kLocal}) {
        window->PrepareContextMenu(pane);
        window->mnuContextNew->trigger();
    }
    EXPECT_TRUE(fs::is_directory(OnServer("wave2")));
    EXPECT_TRUE(fs::is_directory(local.File("wave2")));

    // Delete asks first; No deletes nothing.
    platform.messages.QueueAnswer(7);
    window->Select(kServer, {"home.htm", "wave2"});
    window->PrepareContextMenu(kServer);
    window->mnuContextDelete->trigger();
    EXPECT_EQ(platform.messages.Last().text, "Are you sure you want\nto delete these 2 items?");
    EXPECT_EQ(platform.messages.Last().title, "Confirm Deletion");
    EXPECT_EQ(platform.messages.Last().style, 36);
    EXPECT_TRUE(fs::exists(OnServer("home.htm")));

    platform.messages.QueueAnswer(6);
    // No new selection is made: the refused deletion has to leave the old one in place for this
    // second try.
    window->mnuContextDelete->trigger();
    EXPECT_FALSE(fs::exists(OnServer("home.htm")));
    EXPECT_FALSE(fs::exists(OnServer("wave2")));
    EXPECT_EQ(PaneNames(*window, kServer), (std::vector<std::string>{"..", "logo.png", "pages"}));

    // A server folder that is not empty stops the deletion with the server's reason.
    platform.messages.QueueAnswer(6);
    window->Select(kServer, {"pages"});
    window->PrepareContextMenu(kServer);
    window->mnuContextDelete->trigger();
    EXPECT_EQ(platform.messages.Last().title, "Folder Deletion Failed");
    EXPECT_NE(platform.messages.Last().text.find("pages"), std::string::npos);
    EXPECT_TRUE(fs::exists(OnServer("pages/p1.htm")));

    platform.messages.QueueAnswer(6);
    window->Select(kLocal, {"wave1.htm", "wave2"});
    window->PrepareContextMenu(kLocal);
    window->mnuContextDelete->trigger();
    EXPECT_EQ(local.Entries(), (std::vector<std::string>{"images", "index.htm"}));
}

TEST_F(FileManagerWindowTest, FoldersAndPermissions) {
    auto window = Open();
    window->DoubleClick(kServer, "pages");
    EXPECT_EQ(window->lblDir->text().toStdString(), "/" + folder_ + "/pages");
    EXPECT_EQ(PaneNames(*window, kServer), (std::vector<std::string>{"..", "p1.htm"}));

    window->AskText = [](const QString&) -> std::optional<QString> { return QStringLiteral("755"); };
    window->Select(kServer, {"p1.htm"});
    window->PrepareContextMenu(kServer);
    window->mnuContextProperties->trigger();
    struct stat info {};
    ASSERT_EQ(stat(OnServer("pages/p1.htm").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_TRUE(platform.messages.Shown().empty());

    // Typed text that is no mode never reaches the server.
    window->AskText = [](const QString&) -> std::optional<QString> {
        return QStringLiteral("755\r\nDELE x");
    };
    // p1.htm is still selected from the first change, so the action can be triggered again. The
    // mode has to stay 0755, and the refusal comes as a message titled Properties.
    window->mnuContextProperties->trigger();
    ASSERT_EQ(stat(OnServer("pages/p1.htm").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(platform.messages.Last().title, "Properties");

    window->DoubleClick(kServer, "..");
    EXPECT_EQ(window->lblDir->text().toStdString(), "/" + folder_);

    window->DoubleClick(kLocal, "images");
    EXPECT_EQ(window->LocalFolder(), local.File("images"));
    window->DoubleClick(kLocal, "..");
    EXPECT_EQ(window->LocalFolder(), local.Path());
}

TEST_F(FileManagerWindowTest, AFailedConnectionSaysWhy) {
    FileManagerSetup setup;
    setup.LocalFolder = local.Path();
    setup.Connect = [](std::string& error) -> std::unique_ptr<RemoteFolderClient> {
        error = "530 Login incorrect.";
        return nullptr;
    };
    FileManagerWindow window(setup);
    window.show();
    window.ConnectToServer();
    EXPECT_EQ(window.windowTitle(), "FTP to Your Server");
    ASSERT_EQ(platform.messages.Shown().size(), 1u);
    EXPECT_EQ(platform.messages.Last().text, "Cannot connect to the server: 530 Login incorrect.");
    // The failure leaves the server pane empty, but the local pane still works: .., images,
    // index.htm and survey.htm make 4.
    EXPECT_TRUE(window.Models[kServer]->Items().empty());
    EXPECT_EQ(PaneNames(window, kLocal).size(), 4u);
}

TEST_F(FileManagerWindowTest, HostingFolderViewsAndRestrictions) {
    WriteAtRoot("public_html/ann/index.htm", "x");
    WriteAtRoot("public_html/ann/.htaccess", "deny");
    WriteAtRoot("public_html/cgi-bin/ann/ann.dat", "1");
    local.Write("form.php", "<?php ?>");
    auto window = Open(FileManagerKind::Hosting);
    EXPECT_EQ(window->windowTitle(), "Surveys.example");
    EXPECT_EQ(window->lblDir->text(), "ann - [Survey Folder]");
    EXPECT_EQ(PaneNames(*window, kServer), (std::vector<std::string>{"index.htm"}));
    SaveScreenshot(window.get(), "filemanager-hosting");

    window->PrepareContextMenu(kServer);
    window->mnuContextViewFolder[1]->trigger();
    EXPECT_EQ(window->lblDir->text(), "ann - [Response Folder]");
    EXPECT_TRUE(window->mnuViewFolder[1]->isChecked());
    EXPECT_FALSE(window->mnuViewFolder[0]->isChecked());
    EXPECT_EQ(PaneNames(*window, kServer), (std::vector<std::string>{"ann.dat"}));
    // Back to the survey folder before the upload, or the files would go to the response folder.
    window->mnuViewFolder[0]->trigger();

    // A PHP page is refused; the file before it went.
    WhenModalShows([](QWidget* dialog) { qobject_cast<ReplacePromptDialog*>(dialog)->Command[0]->click(); });
    // index.htm exists, is confirmed and goes up; form.php is refused and ends the transfer, so
    // survey.htm after it is never sent.
    Command(*window, kLocal, {"index.htm", "form.php", "survey.htm"}, window->mnuContextUpDown);
    EXPECT_EQ(platform.messages.Last().text, "Illegal function!");
    EXPECT_EQ(platform.messages.Last().title, "Security Alert");
    EXPECT_EQ(ReadAll(AtRoot("public_html/ann/index.htm")), "<html>local index</html>\n");
    EXPECT_FALSE(fs::exists(AtRoot("public_html/ann/form.php")));
    EXPECT_FALSE(fs::exists(AtRoot("public_html/ann/survey.htm")));

    // The refusal holds for renames too; otherwise an allowed page could be uploaded and then
    // turned into a PHP file.
    Rename(*window, kServer, "index.htm", "index.php");
    EXPECT_EQ(platform.messages.Last().text, "Illegal function.");
    EXPECT_TRUE(fs::exists(AtRoot("public_html/ann/index.htm")));
}

TEST_F(FileManagerWindowTest, HostingRefusesAnUnsafeFolderName) {
    FileManagerSetup setup;
    setup.Kind = FileManagerKind::Hosting;
    setup.LocalFolder = local.Path();
    setup.HostingFolder = "../other";
    bool connected = false;
    setup.Connect = [&](std::string&) -> std::unique_ptr<RemoteFolderClient> {
        connected = true;
        return nullptr;
    };
    FileManagerWindow window(setup);
    window.ConnectToServer();
    // The flag stays false only if the name is turned down before any connection is tried.
    EXPECT_FALSE(connected);
    EXPECT_NE(platform.messages.Last().text.find("not a valid folder name"), std::string::npos);
}

} // namespace

namespace {

TEST_F(FileManagerWindowTest, TheDoorOpensTheWindowOnTheFirstServerProfile) {
    std::string password = "secret";
    ScramblePassword(password);
    Settings().FTPList[1] = "surveys.example|" + peer_->Server() + "|surveyor|" + password +
                            "|-|-|0|public_html|public_html/cgi-bin|./|/usr/bin/perl|0|/usr/sbin/sendmail|25";
    Settings().ProjectPath = local.Path();
    FillFileManagerDoors();
    bool shown = false;
    WhenModalShows([&](QWidget* widget) {
        auto* window = qobject_cast<FileManagerWindow*>(widget);
        ASSERT_NE(window, nullptr);
        shown = true;
        // The window connects after it is shown, so the checks wait for the connection first.
        EXPECT_TRUE(WaitFor([&] { return window->Connected(); }));
        EXPECT_EQ(window->windowTitle(), "Connected to: surveys.example");
        EXPECT_EQ(window->LocalFolder(), local.Path());
        // This window opens at the server's root, not in the test's folder, so that folder has to
        // be a row in the pane.
        EXPECT_GE(window->Models[kServer]->RowOf(QString::fromStdString(folder_)), 0);
        // Closing the window ends the modal call to the door; without it the test would not go on.
        static_cast<QDialog*>(window)->reject();
    });
    Doors().FtpFileManager(nullptr, false, "");
    EXPECT_TRUE(shown);
    EXPECT_TRUE(platform.messages.Shown().empty());

    // No hosting server set up: the window says so.
    Settings().OrvalisServer.clear();
    WhenModalShows([&](QWidget* widget) {
        EXPECT_TRUE(WaitFor([&] { return !platform.messages.Shown().empty(); }));
        static_cast<QDialog*>(widget)->reject();
    });
    Doors().FtpFileManager(nullptr, true, "ann");
    ASSERT_FALSE(platform.messages.Shown().empty());
    EXPECT_EQ(platform.messages.Last().text, "Cannot connect to the server: no hosting server is set up");
    // The settings are shared by the whole process, so the profile set here is cleared for later
    // tests.
    ResetSettings();
}

} // namespace

namespace {

TEST_F(FileManagerWindowTest, StopEndsAnUploadBeforeTheFileIsReplaced) {
    auto window = Open();
    {
        // The inner block closes the stream before the upload reads the file. 64 blocks of
        // 1,048,576 bytes make 67,108,864, which gives progress room to move before the end.
        std::ofstream big(local.File("big.dat"), std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 64; ++i)
            big << block;
    }
    Write("big.dat", "the old copy");
    // big.dat was put on both sides after Open listed them, so both panes are read again;
    // otherwise the plan wouldn't know the server's copy and no prompt would come.
    window->ListServerFiles();
    window->ListLocalFiles();
    WhenModalShows([](QWidget* dialog) { qobject_cast<ReplacePromptDialog*>(dialog)->Command[0]->click(); });
    bool clicked = false;
    QObject::connect(window->pb, &QProgressBar::valueChanged, window.get(), [&](int value) {
        // A value of 0 is no progress yet, and the flag keeps later values from clicking Stop
        // again.
        if (clicked || value == 0) return;
        clicked = true;
        EXPECT_TRUE(window->ProgressPanel->isVisible());
        EXPECT_EQ(window->Progress->text(), "Uploading: big.dat");
        SaveScreenshot(window.get(), "filemanager-transfer-progress");
        window->StopButton->click();
    });
    Command(*window, kLocal, {"big.dat"}, window->mnuContextUpDown);
    EXPECT_TRUE(clicked);
    ASSERT_FALSE(platform.messages.Shown().empty());
    EXPECT_EQ(platform.messages.Last().text, "The transfer was stopped.");
    // The old copy stays whole because the new bytes go to a different name until they are
    // complete.
    EXPECT_EQ(ReadAll(OnServer("big.dat")), "the old copy");
    EXPECT_FALSE(window->ProgressPanel->isVisible());
}

TEST_F(FileManagerWindowTest, TheLocalPaneFollowsTheBrowsedFolderAndCancelGoesBack) {
    auto window = Open();
    window->PrepareContextMenu(kLocal);
    WhenModalShows([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Select a Local Computer Folder.");
        // Emitting the signal stands for the user browsing to images: the pane follows at once,
        // before anything is accepted, and lists only .. because the folder is empty.
        emit dialog->currentChanged(QString::fromStdString(local.File("images")));
        EXPECT_EQ(window->LocalFolder(), local.File("images"));
        EXPECT_EQ(PaneNames(*window, kLocal), (std::vector<std::string>{".."}));
        dialog->reject();
    });
    window->mnuContextSelectLocal->trigger();
    EXPECT_EQ(window->LocalFolder(), local.Path());
    EXPECT_EQ(PaneNames(*window, kLocal).size(), 4u);
}

} // namespace
