/*
 * Tests the calls to the hosting service's scripts at two levels. The HostingReplies tests need no
 * server: they pass text straight to the functions that read titles, split folder replies, check
 * email addresses and build script addresses. The HostingStandIn tests send real requests through
 * HostingScriptCall to a HostingPeer, started once for the suite and shared, while the
 * HostingService settings are fresh for each test and may be changed freely. If the peer cannot
 * run, those tests are skipped instead of failing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempDir.h"
#include "support/hosting/HostingPeer.h"
#include "websurvey/hosting/HostingRequests.h"

namespace {

TEST(HostingReplies, TitlesAndFolderNames) {
    // The tag is matched in any letter case and with attributes, blanks and line ends around the
    // text are trimmed, and the entity is decoded.
    EXPECT_EQ(PageTitle("<html><HEAD><Title lang=en>  OK=a &amp; b\n</TITLE>"), "OK=a & b");
    EXPECT_EQ(PageTitle("<html><body>no title</body>"), "");
    // The old values show that a success overwrites both outputs. An empty address after the bar
    // is accepted too, and clears the email left by the previous reply.
    std::string folder = "old", email = "old";
    EXPECT_TRUE(SplitFolderNameReply("survey_1|me@example.org ", folder, email));
    EXPECT_EQ(folder, "survey_1");
    EXPECT_EQ(email, "me@example.org");
    EXPECT_TRUE(SplitFolderNameReply("abc|", folder, email));
    EXPECT_EQ(email, "");
    // Replies that would put a path or a command into server paths are refused.
    for (const char* reply : {"../../etc|x", "a/b|x", "a b|x", "|x", "noBar", "a\r\nSITE x|y"}) {
        // Set again on each pass, so that a refused reply is seen to leave the caller's folder
        // name alone.
        folder = "kept";
        EXPECT_FALSE(SplitFolderNameReply(reply, folder, email)) << reply;
        EXPECT_EQ(folder, "kept");
    }
}

TEST(HostingReplies, EmailAddresses) {
    const struct {
        const char* address;
        bool ok;
    } cases[] = {{"a@b.c", true},    {"a@bc", false},     {"@b.c", false},
                 {" a@b.c", false},  {"a@b.c ", false},   {"a.b@c", false},
                 {"a<b@c.d", false}, {"a\"b@c.d", false}, {"first.last@x.org", true},
                 {"a;b@c.d", false}};
    for (const auto& c : cases)
        EXPECT_EQ(WellFormedEmailAddress(c.address), c.ok) << c.address;
}

TEST(HostingReplies, AddressesAreEncodedAndNeedASetUpService) {
    HostingService s;
    std::string url, error;
    EXPECT_FALSE(HostingAddress(s, HostingScript::FolderName, {}, url, error));
    EXPECT_EQ(error, "The hosting server is not set up.");
    s.Host = "example.org";
    // A host alone is not enough: the path of the requested script is still empty, so no address
    // can be built.
    EXPECT_FALSE(HostingAddress(s, HostingScript::Availability, {"x"}, url, error));
    s.AvailabilityScript = "/cgi-bin/avail.php";
    s.DeleteScript = "/cgi-bin/delete.php";
    ASSERT_TRUE(HostingAddress(s, HostingScript::Availability, {"a b&c#d"}, url, error));
    EXPECT_EQ(url, "https://example.org/cgi-bin/avail.php?a%20b%26c%23d");
    ASSERT_TRUE(HostingAddress(s, HostingScript::Delete, {"f", "survey", ".asc"}, url, error));
    EXPECT_EQ(url, "https://example.org/cgi-bin/delete.php?f|survey|.asc");
    // Arguments are joined with bars, so "f|g" would arrive as two arguments and shift the ones
    // after it. It is refused, not encoded.
    EXPECT_FALSE(HostingAddress(s, HostingScript::Delete, {"f|g", "survey", ".asc"}, url, error));
    // With this host the script path would end up behind the question mark, as part of a query, so
    // a host must be a plain name.
    s.Host = "evil.org/x?";
    EXPECT_FALSE(HostingAddress(s, HostingScript::Delete, {"f"}, url, error));
}

// Holds the shared peer and the per-test service settings. An empty skipWhy means the peer is
// running; otherwise it holds the reason SetUp gives for skipping.
class HostingStandIn : public ::testing::Test {
protected:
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
        // The peer works in a path inside the folder, so it goes first, in the reverse order of
        // creation.
        peer.reset();
        folder.reset();
    }
    void SetUp() override {
        // Must stay ahead of the lines below: when the peer is not available the pointer is null.
        // The skip returns from SetUp and keeps the test body from running.
        if (!skipWhy.empty()) GTEST_SKIP() << skipWhy;
        service.Host = peer->Host();
        // The peer's certificate is accepted through this file; EveryFailureSaysWhy clears it to
        // get a refusal.
        service.CaFile = peer->CaFile();
        service.User = "alice";
        service.Password = "s3cret";
        service.FolderNameScript = "/cgi-bin/folder.php";
        service.AvailabilityScript = "/cgi-bin/avail.php";
        service.RegistrationScript = "/cgi-bin/make.php";
        service.DeleteScript = "/cgi-bin/delete.php";
        // Long enough for a busy machine's handshake; the slow script's case
        // sets a short one of its own.
        service.TimeoutSeconds = 30;
    }
    static inline std::string skipWhy;
    static inline std::unique_ptr<TempDir> folder;
    static inline std::unique_ptr<HostingPeer> peer;
    HostingService service;
};

TEST_F(HostingStandIn, RepliesAreReadFromTheTitle) {
    HostingReply r = HostingScriptCall(service, HostingScript::FolderName, {});
    ASSERT_TRUE(r.Ok) << r.Message << r.Title;
    EXPECT_EQ(r.Text, "survey1|me@example.org");
    r = HostingScriptCall(service, HostingScript::Availability, {"my folder&x"});
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(r.Text, "The folder \"my folder&x\" is available.");
    // The peer logs the address as it was sent, still encoded, while the reply above shows the
    // name decoded again.
    EXPECT_EQ(peer->Requests().back(), "/cgi-bin/avail.php?my%20folder%26x");
    r = HostingScriptCall(service, HostingScript::Availability, {"taken"});
    // A refusal is an ordinary page without the OK mark: its title is kept in Title, and
    // FailureText passes it on unchanged.
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Title, "Sorry, that folder name is taken.");
    EXPECT_EQ(FailureText(r), "Sorry, that folder name is taken.");
    r = HostingScriptCall(service, HostingScript::Delete, {"survey1", "demo", ".asc"});
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(r.Text, "Deleted demo .asc from survey1");
}

TEST_F(HostingStandIn, EveryFailureSaysWhy) {
    // Another account is not this user's: the service's refusal is shown.
    service.Password = "wrong";
    HostingReply r = HostingScriptCall(service, HostingScript::FolderName, {});
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(CommunicationErrorText(r),
              "Orvalis for Windows was not able to communicate with the server. Please "
              "check your Internet connection and try again.\r\n\r\nError Message: Not "
              "authorized");
    // The success mark is case sensitive, so "ok=lower case" is taken for a refusal and shown
    // whole. The other scripts fail for lack of a title, by HTTP status and by time limit.
    const struct {
        const char* script;
        const char* problem; // part of the reason shown
    } cases[] = {{"/cgi-bin/lower.php", "ok=lower case"},
                 {"/cgi-bin/notitle.php", "held no reply"},
                 {"/cgi-bin/missing.php", "HTTP 404"},
                 {"/cgi-bin/slow.php", "did not answer in time"}};
    for (const auto& c : cases) {
        service.AvailabilityScript = c.script;
        // The string_view makes this a comparison of text; two plain character pointers would be
        // compared by address.
        service.TimeoutSeconds = std::string_view(c.script) == "/cgi-bin/slow.php" ? 3 : 30;
        const auto start = std::chrono::steady_clock::now();
        r = HostingScriptCall(service, HostingScript::Availability, {"x"});
        EXPECT_FALSE(r.Ok) << c.script;
        EXPECT_NE(FailureText(r).find(c.problem), std::string::npos) << c.script << ": " << FailureText(r);
        // The slow script answers after two minutes: a call that ends well
        // before that was cut by its own time limit, however busy the machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.script;
    }
    // A certificate nobody vouches for is refused. A longer wait than the
    // cases above, so a slow machine's handshake is not taken for a timeout.
    service.AvailabilityScript = "/cgi-bin/avail.php";
    service.CaFile.clear();
    service.TimeoutSeconds = 30;
    r = HostingScriptCall(service, HostingScript::Availability, {"x"});
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Message.find("No connection"), std::string::npos) << r.Message;
}

TEST_F(HostingStandIn, AFolderReplyThatIsAPathIsRefused) {
    service.FolderNameScript = "/cgi-bin/evil.php";
    const HostingReply r = HostingScriptCall(service, HostingScript::FolderName, {});
    // The call itself succeeds, since HostingScriptCall does not judge what the reply says.
    // SplitFolderNameReply is the check that keeps such a name out of server paths, so a caller
    // must heed its result.
    ASSERT_TRUE(r.Ok);
    std::string folder = "guest", email;
    EXPECT_FALSE(SplitFolderNameReply(r.Text, folder, email));
    EXPECT_EQ(folder, "guest");
}

} // namespace
