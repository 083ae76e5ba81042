// The file manager's server side against a real FTP server (pyftpdlib) on
// loopback: listing, transfers both ways, and the server commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Platform.h"
#include "base/TaskControl.h"
#include "support/TempDir.h"
#include "support/ftp/FtpPeer.h"
#include "websurvey/filemanager/FtpFolderClient.h"
#include "websurvey/filemanager/Transfers.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF and LF apart on every platform, which the line end checks depend on.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Makes the parent folders first, so a name such as "full/inside.htm" brings its folder along. The
// temporary stream closes at the end of the statement, so the bytes are written before the next
// step reads them.
void WriteAll(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sorted, so that the expectations do not depend on the order in which the server lists its
// entries.
std::vector<std::string> Names(const std::vector<PaneItem>& items) {
    std::vector<std::string> names;
    for (const PaneItem& item : items)
        names.push_back(item.Name);
    std::sort(names.begin(), names.end());
    return names;
}

// The explicit length keeps the bytes after the embedded zero, and 14 takes in the literal's
// closing zero as well. The mix of CR LF and bare LF makes any line end conversion show up as a
// difference.
const std::string kBinary("\x89PNG\r\n\x1a\n\x00\x01\n\r\n", 14);

// One FTP server serves the whole suite, while each test works in a server folder named after
// itself and in its own local folder. Without a usable server the reason is kept in skipWhy_ and
// SetUp() skips each test with it.
class FileManagerServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        if (!FtpPeer::Available(why)) {
            skipWhy_ = why;
            return;
        }
        suiteDir_ = std::make_unique<TempDir>();
        peer_ = std::make_unique<FtpPeer>(suiteDir_->File("server"));
    }
    static void TearDownTestSuite() {
        // The server's root lies inside suiteDir_, so the server goes before the folder is
        // deleted.
        peer_.reset();
        suiteDir_.reset();
    }
    void SetUp() override {
        if (!skipWhy_.empty()) GTEST_SKIP() << skipWhy_;
        ASSERT_TRUE(peer_ && peer_->Started());
        // The test's name serves as its folder on the shared server, so files of one test do not
        // appear in another's listing.
        folder_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(OnServer(""));
    }

    // Returns a client already moved into the test's folder, or null when the connection failed.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value, so
    // callers must assert the pointer themselves.
    std::unique_ptr<FtpFolderClient> Connect() {
        std::string error;
        auto client = FtpFolderClient::Connect({peer_->Server(), "surveyor", "secret", "surveys.example"},
                                               FtpConnectOptions{}, error);
        EXPECT_TRUE(client) << error;
        if (client) {
            EXPECT_TRUE(client->ChangeFolder(folder_)) << client->LastError();
        }
        return client;
    }
    std::string OnServer(const std::string& name) const { return peer_->Root() + "/" + folder_ + "/" + name; }

    // Runs the plan as a task, so that failures and stops come back as a TaskResult and the
    // progress can be read from control afterwards.
    TaskResult Run(RemoteFolderClient& client, const TransferPlan& plan, TaskControl& control) {
        return RunTask([&](TaskControl& job) { RunTransferPlan(client, plan, job); }, control);
    }

    static inline std::string skipWhy_;
    static inline std::unique_ptr<TempDir> suiteDir_;
    static inline std::unique_ptr<FtpPeer> peer_;
    std::string folder_;
    // GoogleTest builds a new fixture object for each test, so this folder starts fresh, unlike
    // the static members above.
    TempDir local_;
};

TEST_F(FileManagerServerTest, ListsAndTransfersBothWaysEachFileInItsType) {
    WriteAll(OnServer("index.htm"), "<html>\n<p>server</p>\n</html>\n");
    WriteAll(OnServer("logo.png"), kBinary);
    fs::create_directories(OnServer("pages"));
    auto client = Connect();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->CurrentFolder(), "/" + folder_);
    auto entries = client->List();
    ASSERT_TRUE(entries) << client->LastError();
    const std::vector<PaneItem> items = ServerPaneItems(*entries, FileManagerKind::OwnServer);
    EXPECT_EQ(Names(items), (std::vector<std::string>{"..", "index.htm", "logo.png", "pages"}));
    for (const PaneItem& item : items) {
        if (item.Name == "logo.png") {
            EXPECT_EQ(item.SizeText, "14  ");
        }
        if (item.Name == "pages") {
            EXPECT_TRUE(item.Folder);
        }
    }

    // Up: a page as text, a picture and a file of unknown type as binary.
    WriteAll(local_.File("survey.htm"), "<p>local</p>\n");
    WriteAll(local_.File("photo.jpeg"), kBinary);
    WriteAll(local_.File("results.xyz"), kBinary);
    TransferRequest up;
    up.LocalFolder = local_.Path();
    up.Names = {"survey.htm", "photo.jpeg", "results.xyz"};
    // This listing was taken before the upload and holds none of the three names, so there is
    // nothing to replace and PlanTransfer gets no answer callback.
    up.ServerItems = items;
    up.Kind = FileManagerKind::Hosting;
    TaskControl control;
    TaskResult result = Run(*client, PlanTransfer(up, {}), control);
    ASSERT_EQ(result.End, TaskEnd::Completed) << result.Message;
    // "a" and "i" are the FTP type codes for ASCII and image (binary) transfers.
    EXPECT_EQ(peer_->StoredType("survey.htm"), "a");
    EXPECT_EQ(peer_->StoredType("photo.jpeg"), "i");
    EXPECT_EQ(peer_->StoredType("results.xyz"), "i");
    EXPECT_EQ(ReadAll(OnServer("photo.jpeg")), kBinary);
    EXPECT_EQ(ReadAll(OnServer("results.xyz")), kBinary);
    // Progress describes the last file and not the whole run: Done is the 14 bytes of results.xyz,
    // whereas the three files together hold 13 + 14 + 14 = 41.
    EXPECT_EQ(control.Progress().Status, "Uploading: results.xyz");
    EXPECT_EQ(control.Progress().Done, 14);

    // Down: the page gets CR LF line ends, the picture stays byte for byte.
    TransferRequest down;
    down.Direction = TransferDirection::Download;
    down.LocalFolder = local_.Path();
    // The selection includes ".." and a folder; the run must still complete, fetch the two files
    // and create no local "pages".
    down.Names = {"..", "pages", "index.htm", "logo.png"};
    down.ServerItems = items;
    TaskControl downControl;
    result = Run(*client, PlanTransfer(down, {}), downControl);
    ASSERT_EQ(result.End, TaskEnd::Completed) << result.Message;
    EXPECT_EQ(ReadAll(local_.File("index.htm")), "<html>\r\n<p>server</p>\r\n</html>\r\n");
    EXPECT_EQ(ReadAll(local_.File("logo.png")), kBinary);
    EXPECT_FALSE(fs::exists(local_.File("pages")));
}

TEST_F(FileManagerServerTest, ServerCommandsAndTheirFailures) {
    WriteAll(OnServer("a.htm"), "a");
    WriteAll(OnServer("survey.pl"), "#!/usr/bin/perl\n");
    WriteAll(OnServer("full/inside.htm"), "x");
    // Starts the file at 0600, so that the 0755 found later can only come from the permission
    // command.
    fs::permissions(OnServer("survey.pl"), fs::perms::owner_read | fs::perms::owner_write);
    auto client = Connect();
    ASSERT_TRUE(client);

    ASSERT_TRUE(client->MakeFolder("empty")) << client->LastError();
    ASSERT_TRUE(client->Rename("a.htm", "b.htm")) << client->LastError();
    EXPECT_TRUE(fs::exists(OnServer("b.htm")));
    EXPECT_FALSE(client->Rename("nothere.htm", "c.htm"));
    EXPECT_NE(client->LastError().find("550"), std::string::npos) << client->LastError();

    // Permissions: the typed mode alone reaches the server.
    EXPECT_FALSE(ChangeServerPermissions(*client, "755", {"survey.pl"}));
    struct stat info {};
    ASSERT_EQ(stat(OnServer("survey.pl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // The result is empty on success and holds a message on failure. This mode text is refused,
    // and the second stat must still find the 0755 set before.
    auto refused = ChangeServerPermissions(*client, "644 /etc/passwd", {"survey.pl"});
    ASSERT_TRUE(refused);
    ASSERT_EQ(stat(OnServer("survey.pl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    auto failed = ChangeServerPermissions(*client, "700", {"survey.pl", "missing.pl", "b.htm"});
    ASSERT_TRUE(failed);
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the full server path of the missing file.
    EXPECT_EQ(failed->Text.rfind("CHMOD Failed for: /" + folder_ + "/missing.pl", 0), 0u) << failed->Text;
    EXPECT_EQ(failed->Style, 64);

    // Deleting: files and the empty folder go; the full folder stops the rest
    // with the server's reason.
    auto entries = client->List();
    ASSERT_TRUE(entries);
    const auto items = ServerPaneItems(*entries, FileManagerKind::OwnServer);
    const DeleteOutcome outcome = DeleteServerItems(*client, {"..", "b.htm", "empty", "full", "survey.pl"},
                                                    items, FileManagerKind::OwnServer);
    // The two are b.htm and the folder "empty"; ".." adds neither to the count nor to the
    // messages. The list order matters: survey.pl comes after "full" and so stays.
    EXPECT_EQ(outcome.Deleted, 2);
    ASSERT_EQ(outcome.Messages.size(), 1u);
    EXPECT_EQ(outcome.Messages[0].Title, "Folder Deletion Failed");
    EXPECT_NE(outcome.Messages[0].Text.find("full"), std::string::npos);
    EXPECT_NE(outcome.Messages[0].Text.find("550"), std::string::npos) << outcome.Messages[0].Text;
    EXPECT_FALSE(fs::exists(OnServer("b.htm")));
    EXPECT_FALSE(fs::exists(OnServer("empty")));
    EXPECT_TRUE(fs::exists(OnServer("full/inside.htm")));
    EXPECT_TRUE(fs::exists(OnServer("survey.pl")));
}

TEST_F(FileManagerServerTest, HostileListedNamesNeverBecomeLocalPaths) {
    // On a Unix server a name may hold "\" (a path on Windows) or a line break.
    WriteAll(OnServer("..\\evil.txt"), "evil");
    WriteAll(OnServer("fine.txt"), "fine");
    auto client = Connect();
    ASSERT_TRUE(client);
    auto entries = client->List();
    ASSERT_TRUE(entries) << client->LastError();
    const auto items = ServerPaneItems(*entries, FileManagerKind::OwnServer);
    // The name with the backslash is dropped from the pane list, not shown in a changed form.
    EXPECT_EQ(Names(items), (std::vector<std::string>{"..", "fine.txt"}));

    TempDir outer;
    // The chosen folder lies one level below outer, so a file written through ".." would show up
    // as a second entry of outer.
    const std::string chosen = outer.File("chosen");
    fs::create_directories(chosen);
    TransferRequest down;
    down.Direction = TransferDirection::Download;
    down.LocalFolder = chosen;
    // The names go into the request directly, without the filtered pane list, so PlanTransfer
    // itself has to turn down the first two. Each leaves one note, and fine.txt is still
    // transferred.
    down.Names = {"..\\evil.txt", "../evil.txt", "fine.txt"};
    TaskControl control;
    const TransferPlan plan = PlanTransfer(down, {});
    EXPECT_EQ(plan.Notes.size(), 2u);
    const TaskResult result = Run(*client, plan, control);
    ASSERT_EQ(result.End, TaskEnd::Completed) << result.Message;
    EXPECT_EQ(outer.Entries(), (std::vector<std::string>{"chosen"}));
}

TEST_F(FileManagerServerTest, FailuresSayWhy) {
    std::string error;
    EXPECT_FALSE(
        FtpFolderClient::Connect({peer_->Server(), "surveyor", "wrong", ""}, FtpConnectOptions{}, error));
    // 530 is the FTP reply for a login that was not accepted.
    EXPECT_NE(error.find("530"), std::string::npos) << error;

    auto client = Connect();
    ASSERT_TRUE(client);
    WriteAll(local_.File("keep.htm"), "my copy");
    TransferRequest down;
    down.Direction = TransferDirection::Download;
    down.LocalFolder = local_.Path();
    // No such file was put on the server, so the plan can be made but the transfer has to fail.
    down.Names = {"gone.htm"};
    TaskControl control;
    TaskResult result = Run(*client, PlanTransfer(down, {}), control);
    EXPECT_EQ(result.End, TaskEnd::Failed);
    EXPECT_NE(result.Message.find("Downloading gone.htm failed: "), std::string::npos) << result.Message;

    // Stop before the first file: nothing moves.
    WriteAll(OnServer("keep.htm"), "server copy");
    down.Names = {"keep.htm"};
    TaskControl stopped;
    stopped.RequestStop();
    // The callback agrees to replace the local file, so "my copy" survives because of the stop and
    // not because of a declined question.
    result = Run(*client, PlanTransfer(down, [](const std::string&) { return ReplaceAnswer::Yes; }), stopped);
    EXPECT_EQ(result.End, TaskEnd::Stopped);
    EXPECT_EQ(ReadAll(local_.File("keep.htm")), "my copy");
}

} // namespace
