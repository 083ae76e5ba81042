// The FTP client against a real server (pyftpdlib) on loopback: plain,
// explicit TLS, and one that cuts transfers midway.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "base/Platform.h"
#include "support/TempDir.h"
#include "support/WorkGrowth.h"
#include "support/ftp/FtpPeer.h"
#include "websurvey/publish/FtpClient.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Bytes(size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

using Reports = std::vector<std::pair<int64_t, int64_t>>;

class FtpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        if (!FtpPeer::Available(why)) {
            skipWhy_ = why;
            return;
        }
        suiteDir_ = std::make_unique<TempDir>();
        plain_ = std::make_unique<FtpPeer>(suiteDir_->File("plain"));
        certificate_ = FtpPeer::MakeCertificate(suiteDir_->File("tls-keys"), why);
        if (!certificate_.empty()) {
            FtpPeerOptions tls;
            tls.Certificate = certificate_;
            tls_ = std::make_unique<FtpPeer>(suiteDir_->File("tls"), tls);
            tls.TlsRequired = true;
            tlsOnly_ = std::make_unique<FtpPeer>(suiteDir_->File("tls-only"), tls);
        }
        FtpPeerOptions cutting;
        cutting.DropAfter = 3000;
        dropping_ = std::make_unique<FtpPeer>(suiteDir_->File("dropping"), cutting);
    }
    static void TearDownTestSuite() {
        plain_.reset();
        tls_.reset();
        tlsOnly_.reset();
        dropping_.reset();
        suiteDir_.reset();
    }
    void SetUp() override {
        if (!skipWhy_.empty()) GTEST_SKIP() << skipWhy_;
        ASSERT_TRUE(plain_ && plain_->Started());
        Errors().ErrorFlag = 0;
        // Each test works in a folder of its own on the shared server.
        folder_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : folder_)
            if (c == '/') c = '_';
        fs::create_directories(plain_->Root() + "/" + folder_);
    }

    // Connected and in the test's folder.
    void Connect(cFTP& ftp, const FtpPeer& peer) {
        ASSERT_TRUE(ftp.OpenConnection(peer.Server(), "surveyor", "secret")) << ftp.GetLastErrorDetail();
        fs::create_directories(peer.Root() + "/" + folder_);
        ASSERT_TRUE(ftp.SetFTPDirectory(folder_)) << ftp.GetLastErrorDetail();
    }
    std::string OnServer(const std::string& name) const {
        return plain_->Root() + "/" + folder_ + "/" + name;
    }

    static inline std::string skipWhy_;
    static inline std::unique_ptr<TempDir> suiteDir_;
    static inline std::unique_ptr<FtpPeer> plain_, tls_, tlsOnly_, dropping_;
    static inline std::string certificate_;
    std::string folder_;
    TempDir local_;
};

TEST_F(FtpClientTest, UploadReportsEvery256BytesAndOnceMoreAtTheEnd) {
    struct Case {
        size_t size;
        Reports expected;
    };
    const Case cases[] = {
        {0, {{0, 0}}},
        {512, {{256, 512}, {512, 512}, {512, 512}}},
        {300, {{256, 300}, {300, 300}}},
        {5, {{5, 5}}},
    };
    cFTP ftp;
    Connect(ftp, *plain_);
    for (const auto& c : cases) {
        const std::string name = "up" + std::to_string(c.size) + ".bin";
        std::string local = local_.Write(name, Bytes(c.size));
        std::string remote = name;
        Reports seen;
        ftp.SetProgressHandler([&](int64_t done, int64_t total) { seen.emplace_back(done, total); });
        ASSERT_TRUE(ftp.FTPUploadFile(local, remote)) << ftp.GetLastErrorDetail();
        EXPECT_EQ(seen, c.expected) << c.size << " bytes";
        EXPECT_EQ(ReadAll(OnServer(name)), Bytes(c.size)) << c.size << " bytes";
    }
    // No temporary upload names are left behind.
    for (const auto& entry : fs::directory_iterator(plain_->Root() + "/" + folder_))
        EXPECT_EQ(entry.path().filename().string().find(".orvalis-part"), std::string::npos);
}

TEST_F(FtpClientTest, DownloadReportsEveryChunkButTheLastThenTheEnd) {
    struct Case {
        size_t size;
        Reports expected;
    };
    const Case cases[] = {
        {300, {{256, 300}, {300, 300}}},
        {512, {{256, 512}, {512, 512}}},
        {1, {{1, 1}}},
    };
    cFTP ftp;
    Connect(ftp, *plain_);
    for (const auto& c : cases) {
        const std::string name = "down" + std::to_string(c.size) + ".bin";
        WriteAll(OnServer(name), Bytes(c.size));
        std::string local = local_.File(name);
        std::string remote = name;
        Reports seen;
        ftp.SetProgressHandler([&](int64_t done, int64_t total) { seen.emplace_back(done, total); });
        ASSERT_TRUE(ftp.FTPDownloadFile(local, remote)) << ftp.GetLastErrorDetail();
        EXPECT_EQ(seen, c.expected) << c.size << " bytes";
        EXPECT_EQ(ReadAll(local), Bytes(c.size));
    }
}

TEST_F(FtpClientTest, TextDownloadEndsLinesWithOneCarriageReturn) {
    struct Case {
        std::string server, local;
    };
    // 300 bytes with CR LF across the 256-byte mark test the carry between pieces.
    const std::string across = std::string(255, 'x') + "\r\n" + std::string(43, 'y');
    const Case cases[] = {
        {"a\nb\n", "a\r\nb\r\n"}, {"a\r\n", "a\r\n"}, {"\n\n", "\r\n\r\n"},
        {"a\rb\n", "a\rb\r\n"},   {across, across},
    };
    cFTP ftp;
    Connect(ftp, *plain_);
    ftp.SetTransferBinary();
    ftp.SetTextFileTransfer(true);
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "text" + std::to_string(++n) + ".txt";
        WriteAll(OnServer(name), c.server);
        std::string local = local_.File(name);
        std::string remote = name;
        ASSERT_TRUE(ftp.FTPDownloadFile(local, remote)) << ftp.GetLastErrorDetail();
        EXPECT_EQ(ReadAll(local), c.local) << "case " << n;
    }
    // The carry by itself: a CR ending one piece and the LF starting the next.
    char last = 0;
    const std::string firstPiece = InsertCarriageReturns("ab\r", last);
    EXPECT_EQ(firstPiece + InsertCarriageReturns("\ncd\n", last), "ab\r\ncd\r\n");
}

TEST_F(FtpClientTest, MissingOrEmptyServerFileLeavesTheLocalFileAlone) {
    cFTP ftp;
    Connect(ftp, *plain_);
    WriteAll(OnServer("empty.txt"), "");
    const std::string kept = local_.Write("kept.txt", "earlier answers\r\n");
    for (const char* name : {"empty.txt", "missing.txt"}) {
        Errors().ErrorFlag = 0;
        std::string local = kept;
        std::string remote = name;
        EXPECT_FALSE(ftp.FTPDownloadFile(local, remote)) << name;
        EXPECT_EQ(ftp.GetLastErrorMessage(), "No Updates Available - File Not Found");
        EXPECT_EQ(Errors().ErrorFlag, -1);
        EXPECT_EQ(ReadAll(kept), "earlier answers\r\n");
    }
    std::string fresh = local_.File("never.txt");
    std::string remote = "empty.txt";
    EXPECT_FALSE(ftp.FTPDownloadFile(fresh, remote));
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(local_.Entries(), std::vector<std::string>{"kept.txt"});
}

TEST_F(FtpClientTest, FileSizeTellsMissingFromFailure) {
    cFTP ftp;
    EXPECT_EQ(ftp.GetFTPFileSize("any.txt"), -2);
    EXPECT_EQ(ftp.GetLastErrorMessage(), "Error Reading Directory");
    Errors().ErrorFlag = 0;
    Connect(ftp, *plain_);
    WriteAll(OnServer("six.txt"), "123456");
    EXPECT_EQ(ftp.GetFTPFileSize("six.txt"), 6);
    EXPECT_EQ(ftp.GetFTPFileSize("nothing.txt"), -1);
    EXPECT_EQ(Errors().ErrorFlag, 0) << "a missing file is no failure";
}

TEST_F(FtpClientTest, ListingKeepsNamesThatDifferOnlyInCase) {
    cFTP ftp;
    Connect(ftp, *plain_);
    EXPECT_EQ(ftp.GetDirectoryListing("*.*").Count(), 0u);
    EXPECT_EQ(Errors().ErrorFlag, 0) << "an empty folder is no failure";
    WriteAll(OnServer("Data.txt"), "12345");
    WriteAll(OnServer("data.txt"), "1");
    WriteAll(OnServer("page.htm"), "<p>");
    fs::create_directories(OnServer("images"));
    const cDirList& all = ftp.GetDirectoryListing("*.*");
    ASSERT_EQ(all.Count(), 4u);
    ASSERT_NE(all.Find("Data.txt"), nullptr);
    ASSERT_NE(all.Find("data.txt"), nullptr);
    EXPECT_EQ(all.Find("Data.txt")->FileSize, 5);
    EXPECT_EQ(all.Find("data.txt")->FileSize, 1);
    EXPECT_TRUE(all.Find("images")->Directory);
    EXPECT_FALSE(all.Find("page.htm")->Directory);
    EXPECT_GT(all.Find("page.htm")->LastWriteTime, 40000.0); // a date serial of this century
    const cDirList& pages = ftp.GetDirectoryListing("*.htm");
    ASSERT_EQ(pages.Count(), 1u);
    EXPECT_EQ(pages.Item(1).FileName, "page.htm");
}

TEST_F(FtpClientTest, FolderAndFileOperationsChangeTheServer) {
    cFTP ftp;
    Connect(ftp, *plain_);
    EXPECT_EQ(ftp.GetFTPDirectory(), "/" + folder_);
    ASSERT_TRUE(ftp.CreateFTPDirectory("surveys"));
    ASSERT_TRUE(ftp.SetFTPDirectory("surveys"));
    EXPECT_EQ(ftp.GetFTPDirectory(), "/" + folder_ + "/surveys");
    ASSERT_TRUE(ftp.SetFTPDirectory("/" + folder_));
    EXPECT_TRUE(fs::is_directory(OnServer("surveys")));
    WriteAll(OnServer("old.htm"), "x");
    ASSERT_TRUE(ftp.RenameFTPFile("old.htm", "new.htm"));
    EXPECT_TRUE(fs::exists(OnServer("new.htm")));
    ASSERT_TRUE(ftp.DeleteFTPFile("new.htm"));
    EXPECT_FALSE(fs::exists(OnServer("new.htm")));
    ASSERT_TRUE(ftp.RemoveFTPDirectory("surveys"));
    EXPECT_FALSE(fs::exists(OnServer("surveys")));

    // A failure's message stays until the next failure.
    EXPECT_FALSE(ftp.DeleteFTPFile("new.htm"));
    EXPECT_EQ(Errors().ErrorFlag, -1);
    EXPECT_FALSE(ftp.SetFTPDirectory("no-such-folder"));
    EXPECT_EQ(ftp.GetFTPDirectory(), "/" + folder_);
    EXPECT_FALSE(ftp.DeleteFTPFile("new.htm"));
    ASSERT_TRUE(ftp.CreateFTPDirectory("again"));
    EXPECT_EQ(ftp.GetLastErrorMessage(), "Error Deleting File");
    EXPECT_FALSE(ftp.GetLastErrorDetail().empty());
}

TEST_F(FtpClientTest, SiteChmodSetsScriptPermissions) {
    cFTP ftp;
    Connect(ftp, *plain_);
    WriteAll(OnServer("survey.pl"), "#!/usr/bin/perl\n");
    fs::permissions(OnServer("survey.pl"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(ftp.SendFTPCommand("site chmod 755 /" + folder_ + "/survey.pl")) << ftp.GetLastErrorDetail();
    struct stat info {};
    ASSERT_EQ(stat(OnServer("survey.pl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_FALSE(ftp.SendFTPCommand("site chmod 755 /" + folder_ + "/missing.pl"));
    EXPECT_EQ(ftp.GetLastErrorMessage(), "Error Sending Command: site chmod 755 /" + folder_ + "/missing.pl");
}

TEST_F(FtpClientTest, LineBreaksInNamesAndCommandsAreRefused) {
    cFTP ftp;
    Connect(ftp, *plain_);
    WriteAll(OnServer("a.txt"), "a");
    WriteAll(OnServer("b.txt"), "b");
    std::string local = local_.Write("c.txt", "c");
    std::string injected = "c.txt\r\nDELE b.txt";
    const std::string nul("a.txt\0DELE b.txt", 16);
    EXPECT_FALSE(ftp.DeleteFTPFile("a.txt\r\nDELE b.txt"));
    EXPECT_FALSE(ftp.DeleteFTPFile(nul));
    EXPECT_FALSE(ftp.RenameFTPFile("a.txt", "x.txt\nDELE b.txt"));
    EXPECT_FALSE(ftp.SendFTPCommand("site chmod 755 a.txt\r\nDELE b.txt"));
    EXPECT_FALSE(ftp.CreateFTPDirectory("d\nDELE b.txt"));
    EXPECT_FALSE(ftp.FTPUploadFile(local, injected));
    EXPECT_NE(ftp.GetLastErrorDetail().find("line break"), std::string::npos);
    EXPECT_TRUE(fs::exists(OnServer("a.txt")));
    EXPECT_TRUE(fs::exists(OnServer("b.txt")));
    EXPECT_FALSE(fs::exists(OnServer("c.txt")));
}

TEST_F(FtpClientTest, BlankNamesAreTrimmedAndRefusedWithoutAnError) {
    cFTP ftp;
    Connect(ftp, *plain_);
    std::string local = "  " + local_.Write("f.txt", "f") + "  ";
    std::string remote = "   ";
    EXPECT_FALSE(ftp.FTPUploadFile(local, remote));
    EXPECT_EQ(remote, "");
    EXPECT_EQ(local, local_.File("f.txt"));
    EXPECT_EQ(Errors().ErrorFlag, 0);
    EXPECT_EQ(ftp.GetLastErrorMessage(), "");
    std::string folderAsFile = local_.Path();
    remote = "folder.txt";
    EXPECT_FALSE(ftp.FTPUploadFile(folderAsFile, remote));
    EXPECT_EQ(ftp.GetLastErrorMessage(), "Error Writing File To Server");
}

TEST_F(FtpClientTest, WrongPasswordAndActiveMode) {
    cFTP ftp;
    EXPECT_FALSE(ftp.OpenConnection(plain_->Server(), "surveyor", "wrong"));
    EXPECT_EQ(ftp.GetLastErrorMessage(), "Error Connecting To Server");
    EXPECT_FALSE(ftp.Connected());
    Errors().ErrorFlag = 0;
    ftp.SetModeActive();
    Connect(ftp, *plain_);
    std::string local = local_.Write("active.bin", Bytes(1000));
    std::string remote = "active.bin";
    ASSERT_TRUE(ftp.FTPUploadFile(local, remote)) << ftp.GetLastErrorDetail();
    std::string back = local_.File("back.bin");
    ASSERT_TRUE(ftp.FTPDownloadFile(back, remote)) << ftp.GetLastErrorDetail();
    EXPECT_EQ(ReadAll(back), Bytes(1000));
}

TEST_F(FtpClientTest, TransferTypeReachesTheServer) {
    cFTP ftp;
    Connect(ftp, *plain_);
    // A script must go as text: the server then ends its lines its own way.
    ftp.SetTransferASCII();
    std::string local = local_.Write("script.pl", "#!/usr/bin/perl\r\nprint 1;\r\n");
    std::string remote = "script.pl";
    ASSERT_TRUE(ftp.FTPUploadFile(local, remote)) << ftp.GetLastErrorDetail();
    EXPECT_EQ(plain_->StoredType(folder_ + "/.script.pl"), "a");
    ftp.SetTransferBinary();
    local = local_.Write("photo.jpeg", "\xff\xd8\r\n");
    remote = "photo.jpeg";
    ASSERT_TRUE(ftp.FTPUploadFile(local, remote)) << ftp.GetLastErrorDetail();
    EXPECT_EQ(plain_->StoredType(folder_ + "/.photo.jpeg"), "i");
    EXPECT_EQ(ReadAll(OnServer("photo.jpeg")), "\xff\xd8\r\n");
}

TEST_F(FtpClientTest, TlsIsUsedWhenOfferedAndCertificatesAreChecked) {
    if (!tls_) GTEST_SKIP() << "no test certificate";
    FtpConnectOptions trusting;
    trusting.ExtraCertificates = certificate_;
    {
        cFTP ftp;
        ftp.SetOptions(trusting);
        Connect(ftp, *tls_);
        EXPECT_TRUE(ftp.UsedTls());
        std::string local = local_.Write("secret.bin", Bytes(700));
        std::string remote = "secret.bin";
        ASSERT_TRUE(ftp.FTPUploadFile(local, remote)) << ftp.GetLastErrorDetail();
        EXPECT_EQ(ReadAll(tls_->Root() + "/" + folder_ + "/secret.bin"), Bytes(700));
    }
    {
        // A certificate nobody vouches for is no connection.
        cFTP ftp;
        EXPECT_FALSE(ftp.OpenConnection(tls_->Server(), "surveyor", "secret"));
        EXPECT_EQ(ftp.GetLastErrorMessage(), "Error Connecting To Server");
    }
    {
        // A profile that requires TLS does not log in to a server without it.
        cFTP ftp;
        FtpConnectOptions required;
        required.Tls = FtpTls::Required;
        ftp.SetOptions(required);
        EXPECT_FALSE(ftp.OpenConnection(plain_->Server(), "surveyor", "secret"));
        EXPECT_FALSE(ftp.Connected());
        ftp.SetOptions(FtpConnectOptions{});
        Errors().ErrorFlag = 0;
        Connect(ftp, *plain_);
        EXPECT_FALSE(ftp.UsedTls());
    }
    {
        // Plain FTP chosen against a server that insists on TLS.
        cFTP ftp;
        FtpConnectOptions off = trusting;
        off.Tls = FtpTls::Off;
        ftp.SetOptions(off);
        EXPECT_FALSE(ftp.OpenConnection(tlsOnly_->Server(), "surveyor", "secret"));
    }
}

TEST_F(FtpClientTest, CutTransfersLeaveBothCopiesAsTheyWere) {
    ASSERT_TRUE(dropping_->Started());
    cFTP ftp;
    Connect(ftp, *dropping_);
    const std::string serverFile = dropping_->Root() + "/" + folder_ + "/responses.txt";
    WriteAll(serverFile, std::string(10000, 'n'));
    const std::string localFile = local_.Write("responses.txt", "old local copy\r\n");

    std::string local = localFile;
    std::string remote = "responses.txt";
    EXPECT_FALSE(ftp.FTPDownloadFile(local, remote));
    EXPECT_EQ(ftp.GetLastErrorMessage(), "Error Downloading File From Server");
    EXPECT_EQ(ReadAll(localFile), "old local copy\r\n");
    EXPECT_EQ(local_.Entries(), std::vector<std::string>{"responses.txt"}) << "no partial file is left";

    std::string bigger = local_.Write("upload.txt", std::string(10000, 'u'));
    Errors().ErrorFlag = 0;
    ASSERT_TRUE(ftp.OpenConnection(dropping_->Server(), "surveyor", "secret"));
    ASSERT_TRUE(ftp.SetFTPDirectory(folder_));
    remote = "responses.txt";
    EXPECT_FALSE(ftp.FTPUploadFile(bigger, remote));
    EXPECT_EQ(ftp.GetLastErrorMessage(), "Error Writing File To Server");
    EXPECT_TRUE(ReadAll(serverFile) == std::string(10000, 'n')) << "the server copy changed";
}

TEST_F(FtpClientTest, StopEndsAnUploadAndKeepsTheServerCopy) {
    cFTP ftp;
    Connect(ftp, *plain_);
    WriteAll(OnServer("big.bin"), "old");
    TaskControl control;
    ftp.SetTaskControl(&control);
    int reports = 0;
    ftp.SetProgressHandler([&](int64_t, int64_t) {
        if (++reports == 3) control.RequestStop();
    });
    std::string local = local_.Write("big.bin", Bytes(200000));
    std::string remote = "big.bin";
    EXPECT_FALSE(ftp.FTPUploadFile(local, remote));
    EXPECT_EQ(ftp.GetLastErrorDetail(), "stopped");
    EXPECT_EQ(ReadAll(OnServer("big.bin")), "old");
    EXPECT_LT(reports, 200000 / 256);
    EXPECT_GT(control.Progress().Done, 0);

    // The same client goes on once the stop is cleared.
    control.ClearStop();
    reports = -1000000;
    ASSERT_TRUE(ftp.FTPUploadFile(local, remote)) << ftp.GetLastErrorDetail();
    EXPECT_EQ(ReadAll(OnServer("big.bin")), Bytes(200000));
}

TEST(FtpNames, ListedNamesBecomeLocalPathsOnlyWhenBare) {
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"answers.txt", true}, {"..", false},    {".", false}, {"../x", false},   {"a/b", false},
        {"a\\b", false},       {"..\\x", false}, {"", false},  {".hidden", true}, {"a\nb", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeListedName(c.name), c.safe) << c.name;
        EXPECT_EQ(LocalPathForListedName("/home/r/data", c.name).empty(), !c.safe) << c.name;
    }
    EXPECT_FALSE(IsSafeListedName(std::string("a\0b", 3)));
    EXPECT_EQ(LocalPathForListedName("/home/r/data", "answers.txt"), "/home/r/data/answers.txt");
}

TEST(FtpNames, OnlyKnownTextTypesGoAsText) {
    struct Case {
        const char* name;
        bool text;
    };
    const Case cases[] = {
        {"survey.htm", true}, {"SURVEY.HTML", true}, {"slider3.css", true}, {"slider.js", true},
        {"survey.pl", true},  {"s.text", true},      {"logo.jpeg", false},  {"icon.ico", false},
        {"book.xlsx", false}, {"noext", false},      {"a.gif", false},      {"archive.js.gz", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTextTransferName(c.name), c.text) << c.name;
}

} // namespace

// Listings from a server that does not play fair (tests/support/ftp/listing_peer.py).
class HostileListing : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system((PeerPython() + " -c 'import socket' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "no Python for the listing peer";
    }
    static PeerProcess Start(const std::vector<std::string>& options) {
        std::vector<std::string> args{PeerPython(), LISTING_PEER_SCRIPT};
        args.insert(args.end(), options.begin(), options.end());
        return PeerProcess(std::move(args));
    }
    // Opens a plain connection to the peer with these options.
    static bool Connect(cFTP& ftp, const PeerProcess& peer, FtpConnectOptions options = {}) {
        options.Tls = FtpTls::Off;
        ftp.SetOptions(options);
        return ftp.OpenConnection("127.0.0.1:" + std::to_string(peer.Port()), "any", "thing");
    }
    static double Seconds(std::chrono::steady_clock::time_point since) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }
};

// A server that keeps the listing coming: the client stops at its cap, lists
// the whole entries before it and says that the listing was cut.
TEST_F(HostileListing, AnEndlessListingIsCutAndTheCutReported) {
    // 48 MiB would be sent; the cap is 32.
    PeerProcess peer = Start({"--flood", "48"});
    ASSERT_GT(peer.Port(), 0);
    cFTP ftp;
    ASSERT_TRUE(Connect(ftp, peer)) << ftp.GetLastErrorDetail();
    Errors().ErrorFlag = 0;
    const cDirList& listed = ftp.GetDirectoryListing("*");
    EXPECT_EQ(Errors().ErrorFlag, 0) << ftp.GetLastErrorDetail();
    EXPECT_TRUE(ftp.ListingCut());
    EXPECT_EQ(ftp.GetLastErrorMessage(), "Directory Listing Cut");
    EXPECT_NE(ftp.GetLastErrorDetail().find("more than 32 MiB"), std::string::npos)
        << ftp.GetLastErrorDetail();
    // Every line is "type=file;size=1; flood" + 9 digits + its line end (33
    // or 34 bytes as the line end arrives): whole lines up to the cap, in
    // order, the cut one left out.
    EXPECT_GE(listed.Count(), kMaxListingBytes / 34);
    EXPECT_LE(listed.Count(), kMaxListingBytes / 33);
    EXPECT_EQ(listed.Item(1).FileName, "flood000000000");
    char last[32];
    std::snprintf(last, sizeof last, "flood%09zu", listed.Count() - 1);
    EXPECT_EQ(listed.Item(listed.Count()).FileName, last);
    // The connection still serves the next listing.
    ftp.GetDirectoryListing("flood00000000?");
    EXPECT_EQ(ftp.Directory().Count(), 10u) << ftp.GetLastErrorDetail();
}

// 200,000 names, each sent twice: every name once, in the server's order,
// with work that grows with the number of names (each one compared with
// every earlier one took minutes). The work is the processor time of the
// client's own thread (curl runs on it), so a busy machine or a slow peer
// does not change the figure: ten times the names cost about ten times the
// work, where comparing every name with every earlier one costs a hundred.
TEST_F(HostileListing, ManyNamesAreListedInLinearTime) {
    const auto listingWork = [](PeerProcess& peer, size_t names, bool check) {
        cFTP ftp;
        EXPECT_TRUE(Connect(ftp, peer)) << ftp.GetLastErrorDetail();
        size_t count = 0;
        const double work = ThreadCpuSeconds([&] { count = ftp.GetDirectoryListing("*").Count(); });
        EXPECT_FALSE(ftp.ListingCut());
        EXPECT_EQ(count, names);
        if (check && count == names) {
            const cDirList& listed = ftp.Directory();
            EXPECT_EQ(listed.Item(1).FileName, "name0000000");
            EXPECT_EQ(listed.Item(200000).FileName, "name0199999");
            EXPECT_EQ(listed.Item(200000).FileSize, 199999);
            EXPECT_NE(listed.Find("NAME0123456"), nullptr);
        }
        return work;
    };
    PeerProcess small = Start({"--names", "20000"});
    PeerProcess large = Start({"--names", "200000"});
    ASSERT_GT(small.Port(), 0);
    ASSERT_GT(large.Port(), 0);
    // The least of three small listings: what a first listing pays once
    // (the connection, fresh memory) is not taken for the growth.
    double smallWork = listingWork(small, 20000, false);
    for (int trial = 0; trial < 2; ++trial)
        smallWork = std::min(smallWork, listingWork(small, 20000, false));
    const double largeWork = listingWork(large, 200000, true);
    std::printf("20,000 names: %.3f s of processor time; 200,000 names: %.3f s (%.1f times)\n", smallWork,
                largeWork, largeWork / std::max(smallWork, 1e-6));
    EXPECT_LT(largeWork / std::max(smallWork, 1e-6), 40.0);
}

// A server that sends a byte every half second keeps above any stall limit
// and would keep a listing open for a minute (for ever, had it its way): the
// listing's own time limit ends it with a failure that says so, and LIST is
// not tried after a trickled MLSD.
TEST_F(HostileListing, ATrickledListingEndsAtItsTimeLimit) {
    TempDir folder;
    const std::string log = folder.File("commands.log");
    PeerProcess peer = Start({"--trickle", "0.5", "--log", log});
    ASSERT_GT(peer.Port(), 0);
    cFTP ftp;
    FtpConnectOptions options;
    options.StallSeconds = 2;
    options.ListingSeconds = 3;
    ASSERT_TRUE(Connect(ftp, peer, options)) << ftp.GetLastErrorDetail();
    Errors().ErrorFlag = 0;
    const auto start = std::chrono::steady_clock::now();
    const cDirList& listed = ftp.GetDirectoryListing("*");
    const double seconds = Seconds(start);
    EXPECT_EQ(Errors().ErrorFlag, -1);
    EXPECT_EQ(listed.Count(), 0u);
    EXPECT_EQ(ftp.GetLastErrorMessage(), "Error Reading Directory");
    EXPECT_EQ(ftp.GetLastErrorDetail(), "the listing took longer than 3 s in all and was given up");
    // The limit, by curl's clock (which may end it a little before ours has
    // run 3 s), well before the trickle's minute is over, and no LIST after
    // the MLSD (the peer's log of the commands it was sent).
    EXPECT_GE(seconds, 2.5);
    EXPECT_LT(seconds, 50.0);
    std::ifstream logFile(log);
    const std::string commands((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(commands.find("MLSD"), std::string::npos) << commands;
    EXPECT_EQ(commands.find("LIST"), std::string::npos) << commands;
}
