/*
 * Runs the update check end to end against a local HTTPS server, and tests the parsing, wording,
 * signature, address and settings functions around it on their own. The fixture builds a small
 * installation in a temporary folder and points an UpdateConfig at it. A case publishes files and
 * a manifest, queues the answer to the coming question, calls RunUpdateCheck and compares the
 * outcome, the messages and the bytes on disk. The answer is queued first because the question is
 * asked inside the call. Settings and error state are global, so the cases that touch them reset
 * them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LocalUpdateServer.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "startup/update/ProgramUpdate.h"
#include "startup/update/UpdateManifest.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

using update_test::Contents;
using update_test::LocalUpdateServer;
using update_test::Sha256;
using update_test::UpdateTestKeys;

namespace {

// Takes the place of the update window: it stores what RunUpdateCheck reports and can ask for a
// cancel. A fresh object is needed for a run whose calls are to be judged alone, since nothing
// here is reset between runs.
class RecordingFrontEnd : public UpdateFrontEnd {
public:
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void SetTransferProgress(int64_t done, int64_t total) override {
        // The count decides when Cancelled may answer true; of the byte figures just the latest
        // pair is kept.
        ++progressCalls;
        lastDone = done;
        lastTotal = total;
    }
    void DownloadStarting() override { downloadStarted = true; }
    // A cancel needs the flag, a started download and at least one progress report. The request
    // therefore comes in the middle of a transfer and not before the first byte, which is the
    // harder case for the clean-up.
    bool Cancelled() override { return cancelWhenDownloading && downloadStarted && progressCalls > 0; }

    std::vector<std::string> statuses;
    int progressCalls = 0;
    int64_t lastDone = 0;
    int64_t lastTotal = 0;
    bool downloadStarted = false;
    bool cancelWhenDownloading = false;
};

// Old and new texts differ for each file, so comparing the bytes on disk tells which side of the
// switch a file is on.
const std::string kOldProgram = "#!/bin/sh\necho old orvalis\n";
const std::string kNewProgram = "#!/bin/sh\necho new orvalis 12.0.34\n";
const std::string kOldHelp = "<html><title>Contents</title>old help</html>";
const std::string kNewHelp = "<html><title>Contents</title>new help</html>";
const std::string kOldHeading = "{\\rtf1 old heading}";
const std::string kNewHeading = "{\\rtf1 new heading}";

// Builds the four lines that open a version file. VersionLines(12, 0, 34, 13) gives Major:12,
// Minor:0, Revision:34 and Help:13, and the closing line feed lets callers append the file entries
// directly.
std::string VersionLines(int major, int minor, int revision, int help) {
    return "Major:" + std::to_string(major) + "\nMinor:" + std::to_string(minor) +
           "\nRevision:" + std::to_string(revision) + "\nHelp:" + std::to_string(help) + "\n";
}

// One server serves every case; each case starts with its update folder empty.
class UpdateCheck : public ::testing::Test {
protected:
    // Runs once before the first case of the suite, so that the server is started a single time;
    // the matching teardown deletes it.
    static void SetUpTestSuite() { sharedServer = new LocalUpdateServer; }
    static void TearDownTestSuite() {
        delete sharedServer;
        sharedServer = nullptr;
    }
    static inline LocalUpdateServer* sharedServer = nullptr;

    // Bound when the fixture object is constructed. GoogleTest runs SetUpTestSuite before that, so
    // the pointer is already set here.
    const LocalUpdateServer& server = *sharedServer;
    TempDir install;
    ScopedPlatform platform;
    RecordingFrontEnd frontEnd;
    UpdateConfig config;

    // Lays out an installation of version 12.0.33 with help version 12. The cases rely on these
    // exact numbers and texts, because the published release is one step above them and
    // ExpectInstalledUnchanged compares with them.
    void SetUp() override {
        server.Clear();
        install.Write("bin/orvalis", kOldProgram);
        // The program gets its executable bits here so that the install case can check that the
        // replaced file still has them.
        ASSERT_EQ(chmod(install.File("bin/orvalis").c_str(), 0755), 0);
        install.Write("share/orvalis/help/contents.html", kOldHelp);
        install.Write("share/orvalis/Heading.rtf", kOldHeading);
        // The key in the program folder is the server's own public key, so manifests signed with
        // the server's usual key verify against it.
        install.Write("share/orvalis/UpdateKey.pem", Contents(server.PublicKeyFile()));
        // The package database starts as an empty folder. No list names the program, so the check
        // treats it as one it may replace itself; APackagedProgramIsOnlyAnnounced adds lists
        // later.
        ASSERT_TRUE(MakeDirectories(install.File("dpkg")));
        config.baseUrl = server.BaseUrl();
        config.fetch.caFile = server.CaFile();
        config.publicKeyPath = install.File("share/orvalis/UpdateKey.pem");
        config.programFile = install.File("bin/orvalis");
        config.programFolder = install.File("share/orvalis");
        // The staging folder lies inside the temporary installation but is not created here, which
        // is why ExpectNothingStaged accepts that it does not exist.
        config.stagingRoot = install.File("data/updates");
        config.packageDatabase = install.File("dpkg");
        config.installed = {12, 0, 33};
        config.helpFileVersion = 12;
    }

    // The whole release: program, help page and a listed file.
    void PublishRelease(const std::string& headingOnServer = kNewHeading) {
        // The manifest below carries the hash of kNewHeading whatever was passed as
        // headingOnServer. Another text there gives a correctly signed release with one file that
        // does not match.
        server.Publish("orvalis", kNewProgram);
        server.Publish("contents.html", kNewHelp);
        server.Publish("Heading.rtf", headingOnServer);
        // After the four version lines comes one line for each file: a kind letter, the name and
        // the SHA-256 hash, parted by commas. Revision 34 and help 13 are both one above what
        // SetUp declares as installed, so program and help page are both offered.
        server.PublishManifest(VersionLines(12, 0, 34, 13) + "P,orvalis," + Sha256(kNewProgram) + "\n" +
                               "H,contents.html," + Sha256(kNewHelp) + "\n" + "B,Heading.rtf," +
                               Sha256(kNewHeading) + "\n");
    }

    // Checks the three files of SetUp, looks for Previous_ copies that a begun switch would have
    // left, and makes sure that the staging folder was cleared.
    void ExpectInstalledUnchanged() {
        EXPECT_EQ(Contents(install.File("bin/orvalis")), kOldProgram);
        EXPECT_EQ(Contents(install.File("share/orvalis/help/contents.html")), kOldHelp);
        EXPECT_EQ(Contents(install.File("share/orvalis/Heading.rtf")), kOldHeading);
        EXPECT_FALSE(PathExists(install.File("bin/Previous_orvalis")));
        EXPECT_FALSE(PathExists(install.File("share/orvalis/Previous_Heading.rtf")));
        ExpectNothingStaged();
    }

    void ExpectNothingStaged() {
        const std::string staging = install.File("data/updates");
        // A refusal before the download may leave no staging folder at all. Without this return
        // the directory_iterator would throw on the missing path.
        if (!IsDirectory(staging)) return;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(staging))
            left.push_back(entry.path().string());
        // GoogleTest evaluates the streamed text just when the check fails, so front() is not
        // called on an empty vector.
        EXPECT_TRUE(left.empty()) << left.front();
    }

    // Gives an empty text when no box was shown, so that a comparison fails with a readable
    // difference instead of asking for the last of no messages.
    std::string LastMessage() const {
        return platform.messages.Shown().empty() ? "" : platform.messages.Last().text;
    }
};

} // namespace

// A signed release is offered, fetched, checked and switched in; the old
// files are kept as Previous_, the staging folder is cleared.
TEST_F(UpdateCheck, ASignedReleaseIsInstalled) {
    PublishRelease();
    // One answer is enough: the first box asks, the second one merely reports the success.
    platform.messages.QueueAnswer(kAnswerYes);
    const UpdateResult result = RunUpdateCheck(config, frontEnd);
    ASSERT_EQ(result.Outcome, UpdateOutcome::Installed) << LastMessage();

    const auto& shown = platform.messages.Shown();
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text,
              "An update and a new help file are available.\r\n\r\nDo you want to download the update?");
    EXPECT_EQ(shown[0].title, "Software Updates");
    EXPECT_EQ(shown[0].style, 4);
    EXPECT_EQ(shown[1].title, "Update Successful");
    EXPECT_EQ(shown[1].text,
              "Orvalis has been successfully updated. You must close and restart Orvalis for the "
              "updates to take effect.");
    EXPECT_EQ(shown[1].style, 64);

    EXPECT_EQ(Contents(install.File("bin/orvalis")), kNewProgram);
    // The replaced file stays in its own folder with Previous_ put before its name, for the help
    // page as well as for the program.
    EXPECT_EQ(Contents(install.File("bin/Previous_orvalis")), kOldProgram);
    EXPECT_EQ(Contents(install.File("share/orvalis/help/contents.html")), kNewHelp);
    EXPECT_EQ(Contents(install.File("share/orvalis/help/Previous_contents.html")), kOldHelp);
    EXPECT_EQ(Contents(install.File("share/orvalis/Heading.rtf")), kNewHeading);
    struct stat st {};
    ASSERT_EQ(stat(install.File("bin/orvalis").c_str(), &st), 0);
    // The mask drops the file type bits of st_mode. The new program was published as plain bytes
    // without a mode, so the 0755 has to be set on the client side.
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "the program stays executable";
    ExpectNothingStaged();

    EXPECT_TRUE(result.programReplaced);
    EXPECT_TRUE(result.helpReplaced);
    EXPECT_EQ(result.newHelpFileVersion, 13);
    EXPECT_TRUE(frontEnd.downloadStarted);
    EXPECT_GT(frontEnd.progressCalls, 0);
    // The order is part of the check: connection, version file, then the downloads in the order of
    // the manifest. The program and the help page have fixed wordings, while a listed file is
    // called by its name.
    const std::vector<std::string> expectedStatuses = {
        "Connecting to Orvalis update server.", "Checking for updates.", "Downloading program updates.",
        "Downloading new help file.", "Downloading Heading.rtf."};
    EXPECT_EQ(frontEnd.statuses, expectedStatuses);

    // The settings after it.
    ResetSettings();
    // Set to the old help version so that the 13 taken over from the result shows as a change.
    Settings().HelpFileVersion = 12;
    NoteUpdateResult(result, CivilDate{2026, 12, 14});
    EXPECT_EQ(Settings().HelpFileVersion, 13);
    // The date is stored as month, day and year.
    EXPECT_EQ(Settings().LastUpdate, "12-14-2026");
    EXPECT_EQ(Settings().SettingsChanged, -1);
    // Settings() is global; without this reset the values would carry over into later cases.
    ResetSettings();

    // Checking again finds everything installed.
    RecordingFrontEnd again;
    // The server still offers the same release. With the installed numbers raised to match and the
    // files already replaced, versions and hashes agree, so no question is asked and no answer is
    // queued.
    config.installed = {12, 0, 34};
    config.helpFileVersion = 13;
    EXPECT_EQ(RunUpdateCheck(config, again).Outcome, UpdateOutcome::NoUpdates);
    EXPECT_EQ(LastMessage(), "No updates are available at this time.");
}

// One state of the server and what the check must make of it. The publish function receives an
// emptied server, and message is the whole text of the last box.
struct RefusedCase {
    const char* what;
    std::function<void(const LocalUpdateServer&)> publish;
    std::string message;
    UpdateOutcome outcome;
};

// Whatever the server gives that is not a signed, matching, newer release
// leaves the installed files as they were.
TEST_F(UpdateCheck, NothingUncheckedLands) {
    // The cases stop at different stages: no version file, missing or foreign signature, an
    // unusable entry, a version that is not newer, a failed download, and a hash that does not
    // match. The outcome is Failed except for the older version, which is an ordinary NoUpdates.
    const std::vector<RefusedCase> cases = {
        {"signed with another key",
         [](const LocalUpdateServer& s) {
             s.Publish("orvalis", kNewProgram);
             // The last argument signs with another key. The manifest is otherwise a valid newer
             // release, so the signature alone causes the refusal.
             s.PublishManifest(VersionLines(12, 0, 34, 12) + "P,orvalis," + Sha256(kNewProgram) + "\n", true);
         },
         "The update information on the server is not signed with the Orvalis update key. Nothing was "
         "changed.",
         UpdateOutcome::Failed},
        {"a file that does not match its hash, after others were fetched",
         [](const LocalUpdateServer& s) {
             s.Publish("orvalis", kNewProgram);
             s.Publish("contents.html", kNewHelp);
             // The program and the help page before it match their hashes. The run thus has
             // fetched files when it fails, and those must be discarded too.
             s.Publish("Heading.rtf", "{\\rtf1 tampered}");
             s.PublishManifest(VersionLines(12, 0, 34, 13) + "P,orvalis," + Sha256(kNewProgram) +
                               "\nH,contents.html," + Sha256(kNewHelp) + "\nB,Heading.rtf," +
                               Sha256(kNewHeading) + "\n");
         },
         "Unable to download Heading.rtf. The file does not match the signed update information; nothing was "
         "changed.",
         UpdateOutcome::Failed},
        {"a name that leaves the program folder",
         [](const LocalUpdateServer& s) {
             // This manifest is properly signed, so the signature check passes and the name itself
             // has to be refused. The file is not published either, which shows that the refusal
             // comes before a download.
             s.PublishManifest(VersionLines(12, 0, 34, 12) + "B,../evil.sh," + Sha256("x") + "\n");
         },
         "The update information on the server cannot be used. Nothing was changed. The update names a file "
         "that it may not replace: ../evil.sh",
         UpdateOutcome::Failed},
        {"an older version",
         [](const LocalUpdateServer& s) {
             s.Publish("orvalis", kNewProgram);
             // 11.9.99 against 12.0.33: the major number decides first, so the larger minor and
             // revision numbers do not make it newer.
             s.PublishManifest(VersionLines(11, 9, 99, 12) + "P,orvalis," + Sha256(kNewProgram) + "\n");
         },
         "No updates are available at this time.", UpdateOutcome::NoUpdates},
        {"a file that is missing on the server",
         [](const LocalUpdateServer& s) {
             // The version is newer and the signature valid, but the program was not published, so
             // the failure arises at the download.
             s.PublishManifest(VersionLines(12, 1, 0, 12) + "P,orvalis," + Sha256(kNewProgram) + "\n");
         },
         "Unable to download program updates.", UpdateOutcome::Failed},
        {"no version file", [](const LocalUpdateServer&) {}, "Unable to find version information on server.",
         UpdateOutcome::Failed},
        {"a version file without signature",
         [](const LocalUpdateServer& s) { s.Publish("version.txt", VersionLines(12, 0, 34, 12)); },
         "The update information on the server is not signed with the Orvalis update key. Nothing was "
         "changed.",
         UpdateOutcome::Failed},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp empties the server once for the whole test. Files of the previous case would
        // otherwise still be served, and the missing version file could not be tested.
        server.Clear();
        c.publish(server);
        // A message list of its own for each round, so that the last message cannot come from an
        // earlier case.
        ScriptedMessages messages;
        // Queued for all cases, although some are refused before the question; an answer left over
        // goes away with this object.
        messages.QueueAnswer(kAnswerYes);
        InstallPlatform(PlatformServices{&messages});
        RecordingFrontEnd front;
        const UpdateResult result = RunUpdateCheck(config, front);
        EXPECT_EQ(result.Outcome, c.outcome);
        ASSERT_FALSE(messages.Shown().empty());
        EXPECT_EQ(messages.Last().text, c.message);
        // The older version ends in an ordinary notice, so the error title, the error style and
        // the message in the result are checked for failures alone.
        if (c.outcome == UpdateOutcome::Failed) {
            EXPECT_EQ(messages.Last().title, "Error");
            EXPECT_EQ(messages.Last().style, kStyleError);
            EXPECT_EQ(result.Message, c.message);
        }
        // The next round depends on this as well, because the installation is not rebuilt between
        // cases.
        ExpectInstalledUnchanged();
        // Taken from the program folder share/orvalis, ../evil.sh would land in share. The line
        // after this looks one folder higher.
        EXPECT_FALSE(PathExists(install.File("share/evil.sh")));
        EXPECT_FALSE(PathExists(install.File("evil.sh")));
        // The local message list ends with this round, so the platform is pointed back to the
        // fixture's list before that.
        InstallPlatform(PlatformServices{&platform.messages});
    }
}

// The release itself is valid, so the certificate is the one reason to fail. The user sees the
// same text as for a server that cannot be reached.
TEST_F(UpdateCheck, AServerWithAnUntrustedCertificateIsNotUsed) {
    PublishRelease();
    config.fetch.caFile.clear(); // the system's authorities do not know the test authority
    const UpdateResult result = RunUpdateCheck(config, frontEnd);
    EXPECT_EQ(result.Outcome, UpdateOutcome::Failed);
    EXPECT_EQ(LastMessage(), "Unable to connect to server. Please try again later.");
    ExpectInstalledUnchanged();
}

TEST_F(UpdateCheck, DeclinedOrCancelledChangesNothing) {
    PublishRelease();
    platform.messages.QueueAnswer(kAnswerNo);
    EXPECT_EQ(RunUpdateCheck(config, frontEnd).Outcome, UpdateOutcome::Declined);
    // The front end learns of a download after a Yes; a No must end the run before
    // DownloadStarting.
    EXPECT_FALSE(frontEnd.downloadStarted);
    ExpectInstalledUnchanged();

    // A second front end, so that the calls recorded in the declined run do not count towards the
    // cancel condition.
    RecordingFrontEnd cancelling;
    cancelling.cancelWhenDownloading = true;
    platform.messages.QueueAnswer(kAnswerYes);
    EXPECT_EQ(RunUpdateCheck(config, cancelling).Outcome, UpdateOutcome::Cancelled);
    // The cancel comes after the transfer has begun, so this also proves that partly fetched files
    // were removed.
    ExpectInstalledUnchanged();
}

// A file that cannot be written beside its target stops the switch before
// any file is replaced, the program included.
TEST_F(UpdateCheck, AFailedSwitchLeavesEveryFileAsItWas) {
    PublishRelease();
    // The help page's name is taken by a folder.
    ASSERT_EQ(std::remove(install.File("share/orvalis/help/contents.html").c_str()), 0);
    // The switch finds a folder where it expects a file. The downloads succeed before that, so the
    // failure falls into the switch itself.
    ASSERT_TRUE(MakeDirectories(install.File("share/orvalis/help/contents.html")));
    platform.messages.QueueAnswer(kAnswerYes);
    const UpdateResult result = RunUpdateCheck(config, frontEnd);
    EXPECT_EQ(result.Outcome, UpdateOutcome::Failed);
    EXPECT_EQ(
        LastMessage().rfind("The update could not be installed, and the installed files were left as they "
                            "were.",
                            0),
        0u)
        << LastMessage();
    // ExpectInstalledUnchanged cannot be used here, as it would read the help page, whose name now
    // belongs to a folder.
    EXPECT_EQ(Contents(install.File("bin/orvalis")), kOldProgram);
    EXPECT_EQ(Contents(install.File("share/orvalis/Heading.rtf")), kOldHeading);
    EXPECT_FALSE(PathExists(install.File("bin/Previous_orvalis")));
    ExpectNothingStaged();
}

TEST_F(UpdateCheck, APackagedProgramIsOnlyAnnounced) {
    PublishRelease();
    // Folders above the program, which other packages list too, do not count.
    install.Write("dpkg/base-files.list",
                  "/.\n/usr\n" + install.File("bin") + "\n" + install.File("share") + "\n");
    // Answering No and getting Declined shows that the normal question was asked, so the folders
    // listed in base-files did not mark the program as packaged.
    platform.messages.QueueAnswer(kAnswerNo);
    EXPECT_EQ(RunUpdateCheck(config, frontEnd).Outcome, UpdateOutcome::Declined);
    // This list names the program file itself. The run ends in Announced without a question, so no
    // answer is queued.
    install.Write("dpkg/orvalis.list", "/.\n/usr\n" + install.File("bin/orvalis") + "\n");
    const UpdateResult result = RunUpdateCheck(config, frontEnd);
    EXPECT_EQ(result.Outcome, UpdateOutcome::Announced);
    EXPECT_EQ(LastMessage(),
              "An update and a new help file are available.\r\n\r\nOrvalis was installed by the "
              "system's package manager, which keeps its files up to date. Please update Orvalis "
              "there (for example with \"sudo apt update && sudo apt upgrade\").");
    // The same front end served both runs, so this covers the declined one too.
    EXPECT_FALSE(frontEnd.downloadStarted);
    ExpectInstalledUnchanged();

    // A program folder the package manager owns is enough.
    install.Write("dpkg/orvalis.list", "/.\n/usr\n" + install.File("share/orvalis") + "\n");
    // The list was rewritten and no longer names the program file; the entry for share/orvalis
    // alone leads to the same result.
    EXPECT_EQ(RunUpdateCheck(config, frontEnd).Outcome, UpdateOutcome::Announced);
    ExpectInstalledUnchanged();
}

TEST_F(UpdateCheck, OnlyFilesThatDifferAreOffered) {
    // The listed file is the one installed: nothing to do.
    server.PublishManifest(VersionLines(12, 0, 33, 12) + "B,Heading.rtf," + Sha256(kOldHeading) + "\n");
    // Version and help number equal the installed ones, so the decision rests on comparing the
    // hash of the installed heading with the listed one.
    EXPECT_EQ(RunUpdateCheck(config, frontEnd).Outcome, UpdateOutcome::NoUpdates);

    // A changed one is a minor update, and only it is fetched.
    server.Publish("Heading.rtf", kNewHeading);
    server.PublishManifest(VersionLines(12, 0, 33, 12) + "B,Heading.rtf," + Sha256(kNewHeading) + "\n");
    platform.messages.QueueAnswer(kAnswerYes);
    // A new front end keeps the first run's calls out of this one.
    RecordingFrontEnd second;
    const UpdateResult result = RunUpdateCheck(config, second);
    EXPECT_EQ(result.Outcome, UpdateOutcome::Installed);
    // Entry 0 is the notice of the first run, which found no updates; the question of this run is
    // entry 1.
    EXPECT_EQ(platform.messages.Shown()[1].text,
              "Minor updates are available.\r\n\r\nDo you want to download the update?");
    EXPECT_EQ(Contents(install.File("share/orvalis/Heading.rtf")), kNewHeading);
    EXPECT_EQ(Contents(install.File("bin/orvalis")), kOldProgram);
    // A minor update replaces a listed file without claiming a new program.
    EXPECT_FALSE(result.programReplaced);
}

TEST_F(UpdateCheck, AMissingKeyOrServerIsReported) {
    // A copy, so that the missing key does not affect the second half of the case.
    UpdateConfig noKey = config;
    noKey.publicKeyPath = install.File("share/orvalis/none.pem");
    EXPECT_EQ(RunUpdateCheck(noKey, frontEnd).Outcome, UpdateOutcome::Failed);
    // Tests for the opening words alone, since the position found must be 0.
    EXPECT_EQ(LastMessage().rfind("Updates cannot be checked: the program folder holds no update key", 0),
              0u);

    UpdateConfig closed = config;
    // Nothing normally listens on port 1 of the local machine, so the connection is refused at
    // once.
    closed.baseUrl = "https://127.0.0.1:1/updates_v12/";
    EXPECT_EQ(RunUpdateCheck(closed, frontEnd).Outcome, UpdateOutcome::Failed);
    EXPECT_EQ(LastMessage(), "Unable to connect to server. Please try again later.");
}

TEST(UpdateManifest, ParsesAndRefuses) {
    const std::string hash(64, 'a');
    // The accepted form is loose: CR LF line ends, a blank after the colon, empty lines and lines
    // of blanks, a kind letter in small case and a hash in capitals. The hash comes out in small
    // letters, as the last check on the entries shows.
    std::optional<UpdateManifest> good = ParseManifest(
        "Major:12\r\nMinor:1\r\nRevision:7\r\nHelp: 13\r\n\r\n   \r\n"
        "P,orvalis," +
        hash + "\r\nH,grid.html," + hash + "\r\nb,Heading.rtf," + std::string(64, 'F') + "\r\n");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->version, (ProgramVersionNumbers{12, 1, 7}));
    EXPECT_EQ(good->helpVersion, 13);
    ASSERT_EQ(good->entries.size(), 3u);
    EXPECT_EQ(good->entries[0].kind, UpdateFileKind::Program);
    EXPECT_EQ(good->entries[1].kind, UpdateFileKind::HelpPage);
    EXPECT_EQ(good->entries[2].kind, UpdateFileKind::Text) << "a small b is a text entry";
    EXPECT_EQ(good->entries[2].sha256, std::string(64, 'f'));

    // Page names 0 to 20 make 21 entries, one above the limit. The names differ, so the rule
    // against listing a file twice cannot be what refuses the text.
    std::string twentyOne = "Major:12\nMinor:0\nRevision:0\nHelp:0\n";
    for (int i = 0; i < 21; ++i)
        twentyOne += "H,page" + std::to_string(i) + ".html," + hash + "\n";
    struct Case {
        const char* what;
        std::string text;
        std::string why;
    };
    // Four valid version lines, so that a refusal below is caused by the entry added after them.
    const std::string head = "Major:12\nMinor:0\nRevision:0\nHelp:0\n";
    // Each text breaks one rule, and the reason must name it. The file listed twice appears once
    // under B and once under T, so the name decides and not the kind.
    for (const Case& c : std::vector<Case>{
             {"three lines", "Major:12\nMinor:0\nRevision:0\n",
              "The version file has fewer than four lines."},
             {"more than 20 files", twentyOne, "The version file lists more than 20 files."},
             {"a parent folder", head + "B,../Heading.rtf," + hash,
              "The update names a file that it may not replace: ../Heading.rtf"},
             {"an absolute path", head + "B,/etc/passwd," + hash,
              "The update names a file that it may not replace: /etc/passwd"},
             {"a hidden file", head + "H,.x.html," + hash,
              "The update names a file that it may not replace: .x.html"},
             {"a file of no update", head + "B,run.sh," + hash,
              "The update names a file that it may not replace: run.sh"},
             {"a program of another name", head + "P,Orvalis.exe," + hash,
              "The update names a file that it may not replace: Orvalis.exe"},
             {"a help page that is no page", head + "H,grid.sh," + hash,
              "The update names a file that it may not replace: grid.sh"},
             {"no hash", head + "B,Heading.rtf", "A file of the version file has no hash: B,Heading.rtf"},
             {"a short hash", head + "B,Heading.rtf,abc", "The hash of Heading.rtf is not a SHA-256 hash."},
             {"a hash that is no hex", head + "B,Heading.rtf," + std::string(64, 'g'),
              "The hash of Heading.rtf is not a SHA-256 hash."},
             {"a file twice", head + "B,Heading.rtf," + hash + "\nT,Heading.rtf," + hash,
              "The version file lists Heading.rtf twice."},
         }) {
        // Fresh for each text, so a reason left from the case before cannot pass for this one.
        std::string why;
        EXPECT_FALSE(ParseManifest(c.text, &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
}

// The wording follows the highest number that grew. With the program at 12.0.34 the listed files
// no longer matter, so both values of files give the same text; at an equal version they make a
// minor update. A higher help number is joined to the program's wording, as 12.1.0 with help 13
// shows. An empty text means that there is nothing to offer.
TEST(UpdateManifest, OfferWording) {
    struct Case {
        ProgramVersionNumbers server;
        double help;
        bool files;
        std::string offer;
    };
    const ProgramVersionNumbers installed{12, 0, 33};
    for (const Case& c : std::vector<Case>{
             {{12, 0, 33}, 13, false, "A new help file is available."},
             {{12, 0, 33}, 12, true, "Minor updates are available."},
             {{12, 0, 34}, 12, false, "An update is available."},
             {{12, 0, 34}, 12, true, "An update is available."},
             {{12, 1, 0},
              13,
              false,
              "A minor update that adds new features and a new help file are available."},
             {{13, 0, 0}, 12, false, "A major update is available."},
             {{11, 5, 0}, 12, false, ""}, // an older program is no update
             {{12, 0, 32}, 12, false, ""},
             {{12, 0, 33}, 12, false, ""},
         }) {
        EXPECT_EQ(OfferText(c.server, installed, c.help, 12, c.files), c.offer)
            << c.server.major << "." << c.server.minor << "." << c.server.revision;
    }
}

TEST(UpdateManifest, SignatureAndNames) {
    // Signed by the openssl command, as a release is.
    const UpdateTestKeys& keys = UpdateTestKeys::Shared();
    ASSERT_EQ(keys.Failure(), "");
    TempDir dir;
    const std::string manifest = dir.Write("version.txt", "Major:12\nMinor:0\nRevision:34\nHelp:12\n");
    ASSERT_TRUE(keys.Sign(manifest, dir.File("version.txt.sig")));
    // The signature covers the exact bytes of the file, so the text is read back from disk rather
    // than rebuilt.
    const std::string text = Contents(manifest);
    const std::string signature = Contents(dir.File("version.txt.sig"));
    const std::string key = Contents(keys.PublicKeyFile());
    std::string why;
    EXPECT_TRUE(VerifySignature(text, signature, key, &why)) << why;
    // One added blank is enough to break the match.
    EXPECT_FALSE(VerifySignature(text + " ", signature, key, &why));
    EXPECT_EQ(why, "The signature does not match.");
    // An Ed25519 signature has 64 bytes. With the first one dropped the length is wrong, and this
    // is reported instead of a mismatch.
    EXPECT_FALSE(VerifySignature(text, signature.substr(1), key, &why));
    EXPECT_EQ(why, "The signature has the wrong length.");
    EXPECT_FALSE(VerifySignature(text, signature, "not a key", &why));
    EXPECT_EQ(why, "The update key is not an Ed25519 public key.");
    // A signature by another key.
    ASSERT_TRUE(keys.Sign(manifest, dir.File("other.sig"), true));
    // Called without the last argument: the reason is optional.
    EXPECT_FALSE(VerifySignature(text, Contents(dir.File("other.sig")), key));

    // Which names are allowed depends on the kind. The name orvalis is accepted as a program and
    // refused as a binary, and a help page needs a plain name before .html: not empty, without a
    // blank and without a leading dash.
    EXPECT_TRUE(IsUpdatableName(UpdateFileKind::Program, "orvalis"));
    EXPECT_TRUE(IsUpdatableName(UpdateFileKind::Program, "orvalis-run"));
    EXPECT_TRUE(IsUpdatableName(UpdateFileKind::HelpPage, "1001.html"));
    EXPECT_TRUE(IsUpdatableName(UpdateFileKind::Binary, "Footnote.rtf"));
    EXPECT_FALSE(IsUpdatableName(UpdateFileKind::HelpPage, ".html"));
    EXPECT_FALSE(IsUpdatableName(UpdateFileKind::HelpPage, "a b.html"));
    EXPECT_FALSE(IsUpdatableName(UpdateFileKind::HelpPage, "-x.html"));
    EXPECT_FALSE(IsUpdatableName(UpdateFileKind::Binary, "orvalis"));
}

// The folder in the address comes from the major version, 12 here, giving updates_v12. Blanks
// around the server are cut off, a missing scheme becomes https, a scheme in capitals is accepted,
// and an ending slash is not doubled. A refusal gives an empty address together with a reason.
TEST(UpdateSettings, ServerAddress) {
    struct Case {
        std::string server;
        std::string url;
        std::string why;
    };
    for (const Case& c : std::vector<Case>{
             {"updates.orvalis.example", "https://updates.orvalis.example/updates_v12/", ""},
             {" 127.0.0.1:8443 ", "https://127.0.0.1:8443/updates_v12/", ""},
             {"https://mirror.example.org/orvalis/", "https://mirror.example.org/orvalis/updates_v12/", ""},
             {"HTTPS://mirror.example.org", "https://mirror.example.org/updates_v12/", ""},
             {"http://mirror.example.org", "", "The update server must be reached over HTTPS."},
             {"ftp://mirror.example.org", "", "The update server must be reached over HTTPS."},
             {"", "", "No update server is set."},
             {"https://", "", "No update server is set."},
             {"bad host", "", "The update server's name is not a valid address."},
             {"host\r\nX-Header: 1", "", "The update server's name is not a valid address."},
         }) {
        std::string why;
        EXPECT_EQ(UpdateFolderUrl(c.server, {12, 0, 33}, &why), c.url) << c.server;
        EXPECT_EQ(why, c.why) << c.server;
    }
}

// The server paste shows the hosts in clear and the passwords never, and
// changes the settings only when applied.
TEST(UpdateSettings, ServerPaste) {
    ResetSettings();
    // ScramblePassword changes its argument in place; taking the text by value lets the test write
    // scrambled values inside an expression.
    auto scrambled = [](std::string text) {
        ScramblePassword(text);
        return text;
    };
    const std::string text = "1=" + scrambled("updates.example.net") + "\r\n2=" + scrambled("me") +
                             "\r\n3=" + scrambled("topsecret") + "\r\n";
    const ServerPaste paste = ParseServerPaste(text);
    ASSERT_TRUE(paste.any);
    // The array is indexed by the key number of the paste, so entry 0 is not used here.
    EXPECT_TRUE(paste.given[1] && paste.given[2] && paste.given[3]);
    EXPECT_FALSE(paste.given[4]);
    const std::string question = ServerPasteQuestion(paste);
    EXPECT_NE(question.find("Update server: updates.example.net"), std::string::npos) << question;
    EXPECT_NE(question.find("Update server user: me"), std::string::npos);
    EXPECT_EQ(question.find("topsecret"), std::string::npos);
    EXPECT_EQ(Settings().UpdateServer, "") << "parsing changes nothing";
    ApplyServerPaste(paste);
    // The setting keeps the scrambled form, although the question showed the host in clear.
    EXPECT_EQ(Settings().UpdateServer, scrambled("updates.example.net"));
    EXPECT_EQ(Settings().UpdatePass, scrambled("topsecret"));
    // Keys 4 to 6 were not in the paste, so the hosting server stays as it was.
    EXPECT_EQ(Settings().OrvalisServer, "");
    EXPECT_EQ(Settings().SettingsChanged, -1);

    // Keys 4 to 6 only replace the hosting server; a key without CR LF after it is left out.
    const ServerPaste hosting = ParseServerPaste("4=a\r\n5=b\r\n6=c");
    EXPECT_TRUE(hosting.given[4] && hosting.given[5]);
    EXPECT_FALSE(hosting.given[6]);
    EXPECT_FALSE(hosting.given[1]);
    EXPECT_FALSE(ParseServerPaste("1=a\r\n2=b\r\n").any) << "1, 2 and 3 all or nothing";
    ResetSettings();
}

TEST(UpdateSettings, AnAutomaticCheckNotesItsDayAtTheStart) {
    ResetSettings();
    // With false, for a check that is not automatic, no day is noted.
    NoteUpdateCheckStarted(false, CivilDate{2026, 12, 14});
    EXPECT_EQ(Settings().LastUpdate, "");
    NoteUpdateCheckStarted(true, CivilDate{2026, 12, 14});
    EXPECT_EQ(Settings().LastUpdate, "12-14-2026");
    UpdateResult failed;
    failed.Message = "Unable to connect to server. Please try again later.";
    // The result arrives a day later and carries nothing but a message. The noted day stays the
    // 14th, when the check began, and the message goes into the global error state.
    NoteUpdateResult(failed, CivilDate{2026, 12, 15});
    EXPECT_EQ(Settings().LastUpdate, "12-14-2026");
    EXPECT_EQ(Errors().ErrorFlag, -1);
    EXPECT_EQ(Errors().ErrorMessage, failed.Message);
    ResetSettings();
    // The error flag and message are global like the settings and are cleared for the cases that
    // follow.
    ResetMessageChannels();
}
