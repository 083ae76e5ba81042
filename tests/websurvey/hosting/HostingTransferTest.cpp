/*
 * Runs the hosting service's upload and download against a local folder that plays the server.
 * PrepareTransfer turns the fixture's codebook into a TransferStudy; PlanSurveyUpload combines it
 * with the context into a plan, which UploadSurveyFiles carries out through the session.
 * DownloadAndImportResponses goes the other way, from the server's response file to the study's
 * data file. FolderSession does the file work under the fixture's server folder and logs steps, so
 * the tests can compare the order of the calls as well as the files that result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/SafeFile.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"
#include "websurvey/hosting/HostingTransfer.h"

namespace {

namespace fs = std::filesystem;

// A session on a local folder standing for the server's tree; it records the
// steps and fails where a test says.
class FolderSession : public RemoteSession {
public:
    // Server paths are appended to the root as plain text, so the root has no slash at its end and
    // server paths begin with one: "/public_html/survey1" becomes a folder below the root.
    explicit FolderSession(std::string root) : root_(std::move(root)) {}
    bool Connect(std::string& error) override {
        if (refuseLogin) error = "530 Login incorrect.";
        // Starting again at the top lets one session object serve several transfers in a test,
        // whatever folder the last one ended in.
        current_ = "/";
        return !refuseLogin;
    }
    std::string CurrentFolder() override { return current_; }
    // The path replaces the current folder and is not joined to it, so it has to be a full path
    // from the server's top. On failure the current folder stays as it was.
    bool ChangeFolder(const std::string& path, std::string& error) override {
        if (!fs::is_directory(root_ + path)) {
            error = "550 " + path + ": No such file or directory";
            return false;
        }
        current_ = path;
        return true;
    }
    bool Upload(const std::string& local, const std::string& remote, bool text, std::string& error) override {
        // Logged before the failure check, so a refused upload appears among the steps too.
        steps.push_back("put " + current_ + "/" + remote + (text ? " text" : ""));
        if (remote == failName) {
            error = "451 Local error";
            return false;
        }
        // This form of copy_file throws on an error, so a missing local copy ends the test with an
        // exception and not with a false result.
        fs::copy_file(local, root_ + current_ + "/" + remote, fs::copy_options::overwrite_existing);
        return true;
    }
    // The text flag is ignored: the bytes arrive as they are stored, with no change of line ends.
    bool Download(const std::string& remote, const std::string& local, bool, std::string& error) override {
        const std::string from = root_ + current_ + "/" + remote;
        if (!fs::exists(from)) {
            error = "550 " + remote + ": No such file";
            return false;
        }
        std::string text;
        ReadWholeFile(from, text);
        return static_cast<bool>(ReplaceFile(local, text));
    }
    // The permission is logged and not set, so the tests check that it was asked for.
    bool MakeExecutable(const std::string& remote, std::string&) override {
        steps.push_back("chmod 755 " + current_ + "/" + remote);
        return true;
    }
    void Close() override { steps.push_back("close"); }

    bool refuseLogin = false;
    // Upload fails for the file with exactly this remote name; empty lets the uploads through.
    std::string failName;
    // Filled by Upload, MakeExecutable and Close. Connect, ChangeFolder and Download leave no
    // trace here, so a missing entry says nothing about them.
    std::vector<std::string> steps;

private:
    std::string root_;
    std::string current_;
};

class HostingTransferFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // The layout fixes the data file's columns: ID takes columns 1 to 3 and Q1 column 4, so a
        // record is four characters wide.
        dir.Write("demo.cod", "Version: 12.0\r\nLast Modified: 01-01-2024\r\n\r\nName = ID\r\nFormat = A3\r\n"
                              "StartingColumn = 1 \r\nQuestion = \r\nResponse = \r\nMissingAllowed =-1 \r\n"
                              "CapsLock = 0 \r\nAutoAdvance = 0 \r\n\r\nName = Q1\r\nFormat = N1\r\n"
                              "StartingColumn = 4 \r\nQuestion = \r\nResponse = \r\nMissingAllowed =-1 \r\n"
                              "CapsLock = 0 \r\nAutoAdvance = 0 \r\n");
        dir.Write("demo.script", "htmlname=Demo\r\nwebfolderurl=http://x/guest\r\n");
        // The pages name the folder "guest" while the context below says "survey1", so a page sent
        // without rewriting would be noticed.
        dir.Write("Demo.htm", "<form action=\"/cgi-bin/guest/Demo.pl\">");
        dir.Write("Demo_1.htm", "<form action=\"/cgi-bin/guest/Demo.pl\">");
        dir.Write("Demo.pl", "#!/usr/bin/perl\n# made by the generator: MARK\n");
        // These files are there to create their folders: ChangeFolder accepts an existing
        // directory and nothing else.
        dir.Write("server/public_html/survey1/.keep", "");
        dir.Write("server/public_html/cgi-bin/survey1/.keep", "");
        dir.Write("work/.keep", "");
        std::string message;
        ASSERT_TRUE(PrepareTransfer("demo.cod", dir.Path(), ".asc", study, message)) << message;
        context.ProjectPath = dir.Path();
        context.ServerFolder = "survey1";
        context.ServerHost = "hosting.example";
    }
    std::string ServerFile(const std::string& path) {
        std::string text;
        ReadWholeFile(dir.File("server/public_html/" + path), text);
        return text;
    }
    ScopedPlatform platform;
    TempDir dir;
    TransferStudy study;
    UploadContext context;
    TaskControl control;
    // Has to stay below dir: members are initialised in the order of declaration, and this one
    // asks dir for its path.
    FolderSession session{dir.File("server")};
};

TEST_F(HostingTransferFlow, UploadSendsRewrittenCopiesAndSetsPermissions) {
    const TransferOutcome o = UploadSurveyFiles(session, PlanSurveyUpload(study, context), "survey1", "MARK",
                                                dir.File("work"), control);
    ASSERT_TRUE(o.Ok) << o.Message;
    EXPECT_EQ(o.Link, "http://hosting.example/survey1/Demo.htm");
    // The pages go up before the script, the permission follows the script it belongs to, and the
    // session is closed last.
    EXPECT_EQ(session.steps,
              (std::vector<std::string>{"put /public_html/survey1/Demo.htm text",
                                        "put /public_html/survey1/Demo_1.htm text",
                                        "put /public_html/cgi-bin/survey1/Demo.pl text",
                                        "chmod 755 /public_html/cgi-bin/survey1/Demo.pl", "close"}));
    EXPECT_EQ(ServerFile("survey1/Demo.htm"), "<form action=\"/cgi-bin/survey1/Demo.pl\">");
    // The user's own page is left as it was, and no copy stays behind.
    std::string page;
    ReadWholeFile(dir.File("Demo.htm"), page);
    EXPECT_EQ(page, "<form action=\"/cgi-bin/guest/Demo.pl\">");
    EXPECT_FALSE(fs::exists(dir.File("work/Demo.htm")));
}

TEST_F(HostingTransferFlow, UploadFailuresStopAndSayWhy) {
    session.failName = "Demo_1.htm";
    TransferOutcome o = UploadSurveyFiles(session, PlanSurveyUpload(study, context), "survey1", "MARK",
                                          dir.File("work"), control);
    EXPECT_FALSE(o.Ok);
    EXPECT_EQ(o.Message, "Unable to upload file: Demo_1.htm\r\n\r\n451 Local error");
    // The session is closed after a failed upload as well, so an early exit must not bypass Close.
    EXPECT_EQ(session.steps.back(), "close");
    // A script without the generator's marker never goes up.
    session.failName.clear();
    session.steps.clear();
    // Demo.pl contains "MARK" in its second line and not "OTHER", so the marker check fails here.
    o = UploadSurveyFiles(session, PlanSurveyUpload(study, context), "survey1", "OTHER", dir.File("work"),
                          control);
    EXPECT_EQ(o.Title, "Security Alert");
    EXPECT_EQ(o.Message, "Illegal function!");
    // The first run stopped at Demo_1.htm, before the script's turn, so a script found here could
    // only come from the run with the wrong marker.
    EXPECT_FALSE(fs::exists(dir.File("server/public_html/cgi-bin/survey1/Demo.pl")));
    session.refuseLogin = true;
    o = UploadSurveyFiles(session, PlanSurveyUpload(study, context), "survey1", "MARK", dir.File("work"),
                          control);
    EXPECT_EQ(o.Message, "530 Login incorrect.");
    session.refuseLogin = false;
    // The folder is given twice, in the context for the plan and as an argument for the upload, so
    // both are changed together.
    context.ServerFolder = "nofolder";
    o = UploadSurveyFiles(session, PlanSurveyUpload(study, context), "nofolder", "MARK", dir.File("work"),
                          control);
    EXPECT_NE(o.Message.find("Unable to locate survey folder: nofolder"), std::string::npos);
}

TEST_F(HostingTransferFlow, DownloadImportsAndReportsTheRealReason) {
    ResponseImportJob job;
    job.CodebookPath = study.CodebookPath;
    job.DataFilePath = study.DataFilePath;
    job.ProjectPath = dir.Path();
    job.AppendToData = true;
    // Names the codebook variable that receives the reply's Respondent_ID, here 11.
    job.Options.RespondentIDVarName = "ID";
    job.Options.SkipGeneratorLines = false;
    // The server has no demo.asc yet, so the session's own error text has to reach the message.
    TransferOutcome o = DownloadAndImportResponses(session, study, "survey1", job, nullptr, control);
    EXPECT_FALSE(o.Ok);
    EXPECT_EQ(o.Title, "Operation Failed!");
    EXPECT_NE(o.Message.find("550 demo.asc: No such file"), std::string::npos) << o.Message;
    EXPECT_FALSE(o.CloseWindow);
    // Q9 is not in the codebook. The import reports that field and still adds the record, so the
    // outcome is Ok with a Report to show.
    dir.Write("server/public_html/cgi-bin/survey1/demo.asc",
              "Orvalis_ID: 1\r\nRespondent_ID: 11\r\nDate_Time: d\r\nQ1: 4\r\nQ9: x\r\n");
    o = DownloadAndImportResponses(session, study, "survey1", job, nullptr, control);
    ASSERT_TRUE(o.Ok) << o.Message;
    EXPECT_EQ(o.Message,
              "The response file has been downloaded successfully.\r\n\r\n1 records were added to the data "
              "file.\r\n\r\nAt least one error was encountered.  Click OK for a description.");
    EXPECT_NE(o.Report.find("Field name (Q9) not in codebook."), std::string::npos);
    // The server's file keeps growing; the same respondent is not added twice.
    o = DownloadAndImportResponses(session, study, "survey1", job, nullptr, control);
    ASSERT_TRUE(o.Ok);
    EXPECT_NE(o.Message.find("0 records were added"), std::string::npos);
    std::string data;
    ReadWholeFile(study.DataFilePath, data);
    // ID is three columns wide, so 11 is padded to "11 " and Q1 puts 4 in the fourth column. The
    // single line also confirms that the second run added nothing.
    EXPECT_EQ(data, "11 4\r\n");
}

// The hosting service's download keeps off the survey's files too: a ".htm"
// extension would make the response file the survey's first page.
TEST_F(HostingTransferFlow, DownloadNeverReplacesAFileOfTheSurvey) {
    ResponseImportJob job;
    job.CodebookPath = study.CodebookPath;
    job.DataFilePath = study.DataFilePath;
    job.ProjectPath = dir.Path();
    job.Options.RespondentIDVarName = "ID";
    // The extension is put after the codebook's name, giving demo.htm, demo.script and demo.cod.
    // The first differs from the page Demo.htm in letter case alone and still counts as the same
    // file.
    for (const char* extension : {".htm", ".script", ".cod"}) {
        SCOPED_TRACE(extension);
        TransferStudy clashing;
        std::string message;
        ASSERT_TRUE(PrepareTransfer("demo.cod", dir.Path(), extension, clashing, message)) << message;
        std::string before;
        ReadWholeFile(clashing.LocalResponseFile, before);
        // A response file that could be imported is waiting on the server, so the refusal cannot
        // be due to a missing one.
        dir.Write("server/public_html/cgi-bin/survey1/demo" + std::string(extension),
                  "Orvalis_ID: 1\r\nRespondent_ID: 11\r\nDate_Time: d\r\nQ1: 4\r\n");
        session.steps.clear();
        const TransferOutcome o =
            DownloadAndImportResponses(session, clashing, "survey1", job, nullptr, control);
        EXPECT_FALSE(o.Ok);
        EXPECT_NE(o.Message.find("The responses were not downloaded: the response file \"" +
                                 clashing.LocalResponseFile + "\" would replace \""),
                  std::string::npos)
            << o.Message;
        std::string after;
        ReadWholeFile(clashing.LocalResponseFile, after);
        EXPECT_EQ(after, before);
        // Download is not logged, but a session closed after use would leave "close" here. An
        // empty list shows that the refusal comes without reaching that step.
        EXPECT_TRUE(session.steps.empty());
    }
}

} // namespace
