// Publishing a survey on the user's own server and fetching or deleting its
// responses, against a real FTP server (pyftpdlib) on loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "base/Platform.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/ftp/FtpPeer.h"
#include "websurvey/publish/OwnServerTransfer.h"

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

std::vector<std::string> Tree(const std::string& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SurveyScriptLines, ReadIntoTheTransferWindow) {
    TempDir dir;
    OwnServerSurvey survey;
    survey.CodebookPath = dir.File("study.cod");
    survey.StudyName = "study";
    survey.SliderStyle = 3;
    SetSurveyDefaults(survey);
    const std::string script =
        dir.Write("study.script", "Slider q1\r\n"
                                  "image= a.gif;b.gif ; a.gif\r\n"
                                  "image=\r\n"
                                  "progressbar=yes\r\n"
                                  "ProgressBar=yes\r\n"
                                  "PasswordType=Single\r\n"
                                  "cgibin=http://www.example.com/cgi-bin/other.pl\r\n"
                                  "HTMLName=opinion\r\n"
                                  "WebFolderURL=http://www.example.com/surveys/one/\r\n"
                                  "~ StorageFolder=ignored\r\n"
                                  "StorageFolder=data\r\n");
    ASSERT_TRUE(ReadScriptFile(script, survey));
    EXPECT_TRUE(survey.SliderUsed);
    EXPECT_EQ(survey.Images, (std::vector<std::string>{"slider.js", "slider3.css", "slider_handle3.png",
                                                       "a.gif", "b.gif", "blue.gif", "grey.gif"}));
    EXPECT_EQ(survey.PasswordType, 1);
    EXPECT_EQ(survey.ScriptName, "opinion.pl") << "a later htmlname= sets it back";
    EXPECT_EQ(survey.MainPageName, "opinion.htm");
    EXPECT_EQ(survey.WebFolderPath, "surveys/one");
    EXPECT_EQ(survey.SurveyLink, "http://www.example.com/surveys/one/opinion.htm");
    EXPECT_EQ(survey.StorageFolder, "data");

    OwnServerSurvey plain;
    plain.CodebookPath = survey.CodebookPath;
    plain.StorageFolder = "kept";
    const std::string other =
        dir.Write("other.script", "PasswordType=sometimes\nWebFolderURL=http://example.com\n"
                                  "cgibin=survey.pl\n~ StorageFolder=x\n");
    ASSERT_TRUE(ReadScriptFile(other, plain));
    EXPECT_EQ(plain.PasswordType, 0);
    EXPECT_EQ(plain.WebFolderPath, "");
    EXPECT_EQ(plain.ScriptName, "survey.pl");
    EXPECT_EQ(plain.StorageFolder, "kept");
}

TEST(SurveyScriptLines, ImagesStopAtTheLimit) {
    std::vector<std::string> images;
    for (int i = 0; i < 150; ++i)
        AddImage("image=p" + std::to_string(i) + ".gif", images);
    EXPECT_EQ(images.size(), kImageLimit);
}

TEST(DownloadMessages, SayWhatTheImportDid) {
    const TransferEnd appended = DownloadEndMessage(false, true, true, 3, "");
    EXPECT_EQ(
        appended.MessageText,
        "The response file has been downloaded successfully.\r\n\r\n 3 records were added to the data file.");
    const TransferEnd replaced = DownloadEndMessage(false, false, false, 12, "Entry #2 ...\r\n\r\n");
    EXPECT_EQ(replaced.MessageText,
              "The response file has been downloaded successfully.\r\n\r\nThen data file "
              "contains 12 records.\r\n\r\nAt least one error was encountered. Click OK for a "
              "description.");
    EXPECT_EQ(replaced.Clipboard, "Entry #2 ...\r\n\r\n");
    const TransferEnd failed = DownloadEndMessage(true, false, false, 0, "");
    EXPECT_EQ(failed.MessageTitle, "Operation Failed!");
    EXPECT_EQ(failed.MessageStyle, 16);
    EXPECT_NE(AppendQuestionText("study.dat").find("\"study.dat\" already exists."), std::string::npos);
}

class OwnServerTransferTest : public ::testing::Test {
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
        peer_.reset();
        suiteDir_.reset();
    }
    void SetUp() override {
        if (!skipWhy_.empty()) GTEST_SKIP() << skipWhy_;
        ASSERT_TRUE(peer_->Started());
        // A fresh server tree for each test.
        for (const auto& entry : fs::directory_iterator(peer_->Root()))
            fs::remove_all(entry.path());
        fs::create_directories(Server("public_html/cgi-bin/data"));
        Errors() = {};
        survey_.ProfileDomain = "example.com";
        survey_.ProfileServer = peer_->Server();
        survey_.ProfileUser = "surveyor";
        survey_.ProfilePassword = "secret";
        survey_.RootFolder = "public_html";
        survey_.ScriptFolder = "public_html/cgi-bin";
        survey_.StorageFolder = "data";
        survey_.ProjectPath = local_.Path();
        survey_.CodebookPath = local_.File("opinion.cod");
        survey_.StudyName = "opinion";
        survey_.ProgramFolder = program_.Path();
        SetSurveyDefaults(survey_);
        survey_.ScriptName = "opinion.pl";
        survey_.SurveyLink = "http://example.com/surveys/one/opinion.htm";
        survey_.WebFolderPath = "surveys/one";
    }
    std::string Server(const std::string& path) const { return peer_->Root() + "/" + path; }
    TransferEnd Run(const std::function<TransferEnd(OwnServerTransfer&)>& command) {
        OwnServerTransfer transfer(ftp_, survey_);
        transfer.SetStatusHandler([this](const std::string& text) { statuses_.push_back(text); });
        TransferEnd end = command(transfer);
        commands_ = transfer.CommandsSent();
        return end;
    }

    static inline std::string skipWhy_;
    static inline std::unique_ptr<TempDir> suiteDir_;
    static inline std::unique_ptr<FtpPeer> peer_;
    TempDir local_, program_;
    OwnServerSurvey survey_;
    cFTP ftp_;
    std::vector<std::string> statuses_, commands_;
};

TEST_F(OwnServerTransferTest, UploadSendsPagesImagesAndScriptsWhereTheyBelong) {
    local_.Write("opinion.htm", "<html>first</html>\r\n");
    local_.Write("opinion_start.htm", "start");
    for (int n : {1, 2, 3, 5})
        local_.Write("opinion_" + std::to_string(n) + ".htm",
                     n == 2   ? "<img src=\"./././ruler_a.gif\"><img src=\"./././ruler_b.gif\">"
                     : n == 3 ? "<img src=\"./././ruler_a.gif\">"
                              : "page");
    local_.Write("opinion_closed.htm", "closed");
    // The cutter page holds the key that clears an address: it stays here.
    local_.Write("opinion_cutter.htm", "cutter");
    local_.Write("opinion_popup1.htm", "popup");
    program_.Write("closepopup.htm", "close me");
    local_.Write("style.css", "body {}\r\np {}\r\n");
    local_.Write("logo.gif", std::string("GIF\r\n\x00\x01", 7));
    local_.Write("ruler_a.gif", "A\r\n");
    local_.Write("ruler_b.gif", "B");
    local_.Write("opinion.pl", "#!/usr/bin/perl\r\nprint 1;\r\n");
    local_.Write("password.pl", "#!/usr/bin/perl\r\n");
    local_.Write("opinion.text", "ids\r\n");
    survey_.Images = {"style.css", "logo.gif", "missing.gif"};
    survey_.SliderUsed = true;
    survey_.PasswordType = 1;
    // The member file goes to the storage folder (made when missing), outside
    // the web site; the copy an earlier upload left beside the scripts goes.
    survey_.StorageFolder = "../../private";
    WriteAll(Server("public_html/cgi-bin/opinion.text"), "old members");

    const TransferEnd end = Run([](OwnServerTransfer& t) { return t.Upload(); });
    ASSERT_TRUE(end.Ok) << end.MessageText;
    EXPECT_EQ(end.MessageTitle, "Upload Successful");
    EXPECT_EQ(end.Clipboard, survey_.SurveyLink);
    EXPECT_TRUE(end.CloseWindow);
    EXPECT_EQ(Tree(Server("public_html")),
              (std::vector<std::string>{
                  "cgi-bin/opinion.pl", "cgi-bin/password.pl", "surveys/one/closepopup.htm",
                  "surveys/one/logo.gif", "surveys/one/opinion.htm", "surveys/one/opinion_1.htm",
                  "surveys/one/opinion_2.htm", "surveys/one/opinion_3.htm", "surveys/one/opinion_closed.htm",
                  "surveys/one/opinion_popup1.htm", "surveys/one/opinion_start.htm",
                  "surveys/one/ruler_a.gif", "surveys/one/ruler_b.gif", "surveys/one/style.css"}));
    // Pages, style sheets and scripts went as text, images as binary.
    for (const char* text : {"one/.style.css", "one/.opinion_2.htm", "cgi-bin/.opinion.pl",
                             "cgi-bin/.password.pl", "private/.opinion.text"})
        EXPECT_EQ(peer_->StoredType(text), "a") << text;
    for (const char* image :
         {"surveys/one/.logo.gif", "surveys/one/.ruler_a.gif", "surveys/one/.ruler_b.gif"})
        EXPECT_EQ(peer_->StoredType(image), "i") << image;
    EXPECT_EQ(ReadAll(Server("public_html/surveys/one/logo.gif")), std::string("GIF\r\n\x00\x01", 7));
    EXPECT_EQ(ReadAll(Server("private/opinion.text")), "ids\r\n");
    EXPECT_EQ(commands_, (std::vector<std::string>{"site chmod 755 /public_html/cgi-bin/opinion.pl",
                                                   "site chmod 755 /public_html/cgi-bin/password.pl"}));
    struct stat info {};
    ASSERT_EQ(stat(Server("public_html/cgi-bin/opinion.pl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_NE(std::find(statuses_.begin(), statuses_.end(), "Creating folder: surveys/one"), statuses_.end());
}

TEST_F(OwnServerTransferTest, UploadWithoutPasswordsOrSurveyFolderOnWindowsServer) {
    local_.Write("opinion.htm", "first");
    local_.Write("opinion_1.htm", "one");
    local_.Write("opinion_start.htm", "not sent without passwords");
    local_.Write("opinion.pl", "script");
    survey_.WebFolderPath = "";
    survey_.ServerType = "1";
    const TransferEnd end = Run([](OwnServerTransfer& t) { return t.Upload(); });
    ASSERT_TRUE(end.Ok) << end.MessageText;
    EXPECT_EQ(Tree(Server("public_html")),
              (std::vector<std::string>{"cgi-bin/opinion.pl", "opinion.htm", "opinion_1.htm"}));
    EXPECT_TRUE(commands_.empty()) << "no chmod on a Windows server";
}

TEST_F(OwnServerTransferTest, UploadFailuresStopWithTheirMessage) {
    struct Case {
        std::string name;
        std::function<void(OwnServerSurvey&, TempDir&)> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"no www folder", [](OwnServerSurvey& s, TempDir&) { s.RootFolder = "htdocs"; },
         "Unable to change to the www folder."},
        {"no main page", [](OwnServerSurvey&, TempDir&) {}, "File not found: "},
        {"popup closer missing",
         [](OwnServerSurvey& s, TempDir& d) {
             d.Write("opinion.htm", "x");
             d.Write("opinion_popup1.htm", "p");
             d.Write("opinion.pl", "s");
             s.ProgramFolder = d.File("nowhere");
         },
         "File not found: "},
        {"no script folder",
         [](OwnServerSurvey& s, TempDir& d) {
             d.Write("opinion.htm", "x");
             s.ScriptFolder = "cgi";
         },
         "Unable to change to folder: cgi"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        OwnServerSurvey saved = survey_;
        survey_.ProjectPath = dir.Path();
        survey_.MainPagePath = dir.File("opinion.htm");
        c.arrange(survey_, dir);
        const TransferEnd end = Run([](OwnServerTransfer& t) { return t.Upload(); });
        EXPECT_FALSE(end.Ok) << c.name;
        EXPECT_EQ(end.MessageText.substr(0, c.message.size()), c.message) << c.name;
        EXPECT_EQ(end.MessageTitle, "Error") << c.name;
        EXPECT_FALSE(end.CloseWindow) << c.name;
        EXPECT_EQ(Errors().ErrorFlag, -1) << c.name;
        EXPECT_FALSE(fs::exists(Server("public_html/cgi-bin/opinion.pl"))) << c.name;
        survey_ = saved;
    }
}

// A page that holds responses (a download an earlier build allowed wrote the
// response file over it) is never uploaded, nor anything else with it: the
// upload would publish every answer. The main page, a numbered page and the
// start page are each checked; a page that only mentions the words is sent.
TEST_F(OwnServerTransferTest, UploadRefusesAPageThatHoldsResponses) {
    const std::string crLf = "Orvalis_ID 10.0.0.1\r\nRespondent_ID: ABC\r\nPage_Number: 1\r\n"
                             "Date_Time: Dec 1, 2026 at 10:00:00\r\nQ1: 2\r\n\r\n";
    // Whatever its line ends: CR LF, LF or a lone CR.
    std::string lf = crLf, cr = crLf;
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    cr.erase(std::remove(cr.begin(), cr.end(), '\n'), cr.end());
    const std::pair<const char*, std::string> variants[] = {{"opinion.htm", crLf},
                                                            {"opinion_2.htm", crLf},
                                                            {"opinion_start.htm", crLf},
                                                            {"opinion.htm", lf},
                                                            {"opinion.htm", cr},
                                                            {"opinion_2.htm", cr},
                                                            {"", crLf}};
    for (const auto& [replaced, responses] : variants) {
        SCOPED_TRACE(std::string(replaced) + (responses == cr ? " CR" : responses == lf ? " LF" : " CR LF"));
        TempDir dir;
        OwnServerSurvey saved = survey_;
        survey_.ProjectPath = dir.Path();
        survey_.MainPagePath = dir.File("opinion.htm");
        survey_.PasswordType = 1;
        for (const char* page : {"opinion.htm", "opinion_1.htm", "opinion_2.htm", "opinion_start.htm"})
            dir.Write(page,
                      "<html><p>Orvalis_ID is a name we use.</p>\r\nRespondent_ID: (*ID*)\r\n</html>\r\n");
        dir.Write("opinion.pl", "#!/usr/bin/perl\r\n");
        dir.Write("password.pl", "#!/usr/bin/perl\r\n");
        dir.Write("opinion.text", "x\r\n");
        if (*replaced != '\0') dir.Write(replaced, responses);
        const TransferEnd end = Run([](OwnServerTransfer& t) { return t.Upload(); });
        if (*replaced == '\0') {
            EXPECT_TRUE(end.Ok) << end.MessageText;
            EXPECT_TRUE(fs::exists(Server("public_html/surveys/one/opinion_2.htm")));
        } else {
            EXPECT_FALSE(end.Ok);
            EXPECT_EQ(end.MessageTitle, "Error");
            EXPECT_EQ(end.MessageText, "Nothing was uploaded: the page \"" + dir.File(replaced) +
                                           "\" holds survey responses instead of the survey, and the upload "
                                           "would publish every answer.\r\n\r\nMake the survey again "
                                           "(Generate HTML) before uploading it.");
            EXPECT_FALSE(fs::exists(Server("public_html/surveys")));
            EXPECT_FALSE(fs::exists(Server("public_html/cgi-bin/opinion.pl")));
        }
        survey_ = saved;
    }
}

// A named pipe among the survey's files (a tar carries them) is refused at
// once, never waited on: the check of the pages for responses, the look for
// the ruler images of a slider page, the upload of the page itself, and the
// reading of the .script file. Each runs in a child that the clock ends.
TEST_F(OwnServerTransferTest, ANamedPipeAmongTheFilesIsRefusedAtOnce) {
    local_.Write("opinion.htm", "first");
    local_.Write("opinion.pl", "script");
    const std::string page = local_.File("opinion_1.htm");
    const std::string script = local_.File("opinion.script");
    ASSERT_EQ(mkfifo(page.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(script.c_str(), 0600), 0);
    survey_.SliderUsed = true;
    const std::optional<std::string> uploaded = OutputOfChild([&] {
        const TransferEnd end = Run([](OwnServerTransfer& t) { return t.Upload(); });
        return (end.Ok ? "1" : "0") + end.MessageText;
    });
    ASSERT_TRUE(uploaded) << "the upload waited on the named pipe";
    EXPECT_EQ(*uploaded,
              "0Unable to upload file: opinion_1.htm\r\n\r\nError Writing File To Server (Cannot open \"" +
                  page + "\": it is a named pipe (FIFO), not a regular file.)");
    EXPECT_FALSE(fs::exists(Server("public_html/surveys/one/opinion_1.htm")));
    EXPECT_FALSE(fs::exists(Server("public_html/cgi-bin/opinion.pl")));

    const std::optional<std::string> read = OutputOfChild([&] {
        OwnServerSurvey survey;
        return std::string(ReadScriptFile(script, survey) ? "read" : "refused");
    });
    ASSERT_TRUE(read) << "the .script file was waited on";
    EXPECT_EQ(*read, "refused");
}

TEST_F(OwnServerTransferTest, RefusedLoginSendsNothingAndSaysNothing) {
    survey_.ProfilePassword = "wrong";
    local_.Write("opinion.htm", "x");
    const TransferEnd end = Run([](OwnServerTransfer& t) { return t.Upload(); });
    EXPECT_FALSE(end.Ok);
    EXPECT_TRUE(end.MessageText.empty());
    EXPECT_EQ(statuses_.back(), "Connecting to " + survey_.ProfileServer);
    EXPECT_EQ(Errors().ErrorFlag, -1);
}

TEST_F(OwnServerTransferTest, DownloadFetchesTheResponseFileWithLocalLineEnds) {
    WriteAll(Server("public_html/cgi-bin/data/opinion.txt"), "<<Start>>\nQ1: 2\n");
    const std::string local = LocalResponseFileOf(survey_);
    EXPECT_EQ(local, local_.File("opinion.txt"));
    const TransferEnd end = Run([&](OwnServerTransfer& t) { return t.DownloadResponseFile(local); });
    ASSERT_TRUE(end.Ok) << end.MessageText;
    EXPECT_EQ(ReadAll(local), "<<Start>>\r\nQ1: 2\r\n");

    // A missing file is said as such, and the earlier copy stays.
    fs::remove(Server("public_html/cgi-bin/data/opinion.txt"));
    const TransferEnd missing = Run([&](OwnServerTransfer& t) { return t.DownloadResponseFile(local); });
    EXPECT_FALSE(missing.Ok);
    EXPECT_NE(missing.MessageText.find("No Updates Available - File Not Found"), std::string::npos);
    EXPECT_FALSE(missing.CloseWindow);
    EXPECT_EQ(ReadAll(local), "<<Start>>\r\nQ1: 2\r\n");
}

// Whatever the Internet extension, the download never replaces a file of
// the survey or of the study: with ".htm" the response file would be the
// survey's first page, and the next upload would publish every answer.
TEST_F(OwnServerTransferTest, DownloadNeverReplacesAFileOfTheSurvey) {
    const struct {
        const char* extension;
        const char* surveyFile; // "" when the download may go ahead
    } cases[] = {
        {".htm", "opinion.htm"},
        {".HTM", "opinion.HTM"},
        {".html", "opinion.html"},
        {".cod", "opinion.cod"},
        {".dat", "opinion.dat"},
        {".text", "opinion.text"},
        {".pl", "opinion.pl"},
        {".pro", "opinion.pro"},
        {".frm", "opinion.frm"},
        {".frc", "opinion.frc"},
        {".asc", ""},
        {".txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        survey_.InternetExtension = c.extension;
        const std::string local = LocalResponseFileOf(survey_);
        const std::string mine = "survey's own " + std::string(c.extension);
        local_.Write("opinion" + std::string(c.extension), mine);
        WriteAll(Server("public_html/cgi-bin/data/opinion" + std::string(c.extension)), "Q1: secret\n");
        const TransferEnd end = Run([&](OwnServerTransfer& t) { return t.DownloadResponseFile(local); });
        if (*c.surveyFile == '\0') {
            EXPECT_TRUE(end.Ok) << end.MessageText;
            EXPECT_EQ(ReadAll(local), "Q1: secret\r\n");
            continue;
        }
        EXPECT_FALSE(end.Ok);
        EXPECT_FALSE(end.CloseWindow);
        EXPECT_EQ(end.MessageText,
                  "The responses were not downloaded: the response file \"" + local + "\" would replace \"" +
                      local_.File(c.surveyFile) +
                      "\", a file of the survey, and the next upload would publish every "
                      "answer.\r\n\r\nGive Internet response files an extension that no file "
                      "of the survey has (InternetExtension in the settings file, such as .asc).");
        EXPECT_EQ(ReadAll(local), mine);
        EXPECT_TRUE(commands_.empty()) << "nothing is asked of the server";
    }
    // The main page beside the codebook counts, wherever the project folder is.
    survey_.InternetExtension = ".htm";
    survey_.ProjectPath = program_.Path();
    const std::string local = LocalResponseFileOf(survey_);
    const TransferEnd end = Run([&](OwnServerTransfer& t) { return t.DownloadResponseFile(local); });
    EXPECT_FALSE(end.Ok);
    EXPECT_NE(end.MessageText.find("a file of the survey"), std::string::npos) << end.MessageText;
    EXPECT_EQ(ReadAll(local), "survey's own .htm");
}

TEST_F(OwnServerTransferTest, StorageFolderIsFoundOnWindowsServers) {
    fs::create_directories(Server("wwwroot/cgi-bin/data"));
    WriteAll(Server("wwwroot/cgi-bin/data/opinion.txt"), "x\n");
    survey_.ServerType = "1";
    survey_.RootFolder = "wwwroot";
    survey_.ScriptFolder = "wwwroot/cgi-bin";
    survey_.StorageFolder = "c:\\inetpub\\wwwroot\\cgi-bin\\data";
    const std::string local = LocalResponseFileOf(survey_);
    const TransferEnd end = Run([&](OwnServerTransfer& t) { return t.DownloadResponseFile(local); });
    ASSERT_TRUE(end.Ok) << end.MessageText;
    EXPECT_EQ(ReadAll(local), "x\r\n");

    survey_.StorageFolder = "c:\\inetpub\\elsewhere\\data";
    const TransferEnd lost = Run([&](OwnServerTransfer& t) { return t.DownloadResponseFile(local); });
    EXPECT_EQ(lost.MessageText, "The www folder name of wwwroot was not found in the storage folder path.\r\n"
                                "Unable to locate the storage folder: c:\\inetpub\\elsewhere\\data");
    EXPECT_TRUE(lost.CloseWindow);
}

TEST_F(OwnServerTransferTest, ResponsesAreDeletedOnlyOnceImported) {
    const std::string serverFile = Server("public_html/cgi-bin/data/opinion.txt");
    WriteAll(serverFile, "<<Start>>\nQ1: 1\n");
    WriteAll(Server("public_html/cgi-bin/data/opinion_IP.log"), "127.0.0.1\n");
    for (const char* index : {"opinion_IP.dir", "opinion_IP.pag", "opinion_IP.lock"})
        WriteAll(Server("public_html/cgi-bin/data/") + index, "index");
    const std::string imported = ImportedResponsesPathOf(LocalResponseFileOf(survey_));
    EXPECT_EQ(imported, local_.File("opinion-imported.txt"));

    // Never imported (the import failed): nothing goes.
    TransferEnd end = Run([&](OwnServerTransfer& t) { return t.DeleteResponses(imported); });
    EXPECT_FALSE(end.Ok);
    EXPECT_NE(end.MessageText.find("have not been added to the data file"), std::string::npos);
    EXPECT_TRUE(fs::exists(serverFile));

    // Imported, then a new respondent answered: still nothing goes.
    WriteAll(imported, "<<Start>>\r\nQ1: 1\r\n");
    WriteAll(serverFile, "<<Start>>\nQ1: 1\n<<Start>>\nQ1: 2\n");
    end = Run([&](OwnServerTransfer& t) { return t.DeleteResponses(imported); });
    EXPECT_FALSE(end.Ok);
    EXPECT_TRUE(fs::exists(serverFile));

    WriteAll(imported, "<<Start>>\r\nQ1: 1\r\n<<Start>>\r\nQ1: 2\r\n");
    end = Run([&](OwnServerTransfer& t) { return t.DeleteResponses(imported); });
    ASSERT_TRUE(end.Ok) << end.MessageText;
    EXPECT_EQ(end.MessageText, "File \"opinion.txt\" was deleted.");
    EXPECT_FALSE(fs::exists(serverFile));
    EXPECT_FALSE(fs::exists(Server("public_html/cgi-bin/data/opinion_IP.log")));
    for (const char* index : {"opinion_IP.dir", "opinion_IP.pag", "opinion_IP.lock"})
        EXPECT_FALSE(fs::exists(Server("public_html/cgi-bin/data/") + index)) << index;
    EXPECT_FALSE(fs::exists(imported + ".check"));

    end = Run([&](OwnServerTransfer& t) { return t.DeleteResponses(imported); });
    EXPECT_EQ(end.MessageText, "Response file \"opinion.txt\" was not found on the server.");
}

TEST_F(OwnServerTransferTest, DeleteSurveyLeavesTheClosedPageShowing) {
    const std::string folder = "public_html/surveys/one/";
    for (const char* page : {"opinion.htm", "opinion_1.htm", "opinion_2.htm", "opinion_3.htm",
                             "opinion_start.htm", "opinion_help1.htm", "logo.gif"})
        WriteAll(Server(folder + page), page);
    WriteAll(Server(folder + "opinion_closed.htm"), "closed");
    WriteAll(Server("public_html/cgi-bin/opinion.pl"), "script");
    WriteAll(Server("public_html/cgi-bin/opinion.text"), "ids");
    WriteAll(Server("public_html/cgi-bin/password.pl"), "pw");

    TransferEnd end = Run([](OwnServerTransfer& t) { return t.DeleteSurvey(); });
    ASSERT_TRUE(end.Ok) << end.MessageText;
    EXPECT_EQ(end.MessageText, "Survey \"opinion\" has been deleted. The survey closed page is now showing.");
    EXPECT_EQ(Tree(Server("public_html")),
              (std::vector<std::string>{"cgi-bin/password.pl", "surveys/one/logo.gif",
                                        "surveys/one/opinion.htm", "surveys/one/opinion_help1.htm"}));
    EXPECT_EQ(ReadAll(Server(folder + "opinion.htm")), "closed");

    end = Run([](OwnServerTransfer& t) { return t.DeleteSurvey(); });
    EXPECT_EQ(end.MessageText, "Survey closed message (opinion.htm) has been removed.");
    EXPECT_FALSE(end.CloseWindow);
    end = Run([](OwnServerTransfer& t) { return t.DeleteSurvey(); });
    EXPECT_EQ(end.MessageText, "Survey \"opinion.htm\" has already been deleted.");

    // The shared script stays.
    WriteAll(Server(folder + "opinion_1.htm"), "one");
    WriteAll(Server("public_html/cgi-bin/orvalis12.pl"), "shared");
    survey_.ScriptName = "orvalis12.pl";
    end = Run([](OwnServerTransfer& t) { return t.DeleteSurvey(); });
    ASSERT_TRUE(end.Ok);
    EXPECT_TRUE(fs::exists(Server("public_html/cgi-bin/orvalis12.pl")));
}

} // namespace
