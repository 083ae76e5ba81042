// End to end: a study's survey script made into pages by the generation run,
// published on the local web server with its server script, and answered in
// headless Chromium: required answers refused while empty, a branch that
// skips a page, an answer piped into later pages, a slider, a constant-sum
// check; the response file then holds each respondent's pages. A survey with
// a password takes answers only from a respondent who logged in.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/SafeFile.h"
#include "base/TaskControl.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"
#include "support/web/BrowserSession.h"
#include "support/web/LocalWebServer.h"
#include "utilities/importexport/ResponseImport.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/run/GenerationRun.h"
#include "websurvey/script/SurveyScript.h"
#include "websurvey/script/SurveySettings.h"

namespace {

// Only the thank-you page holds this bookmark. "Thank you" will not do: every
// page's script holds "Thank you for using ...", so a wait for it ends at once,
// before the last page's answers are stored.
constexpr const char* kThankYouPageMark = "Thankyoupage_Bookmark";

namespace fs = std::filesystem;

class SurveyInBrowser : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        if (!LocalWebServer::Available(why) || !BrowserSession::Available(why)) {
            skipReason_ = why;
            return;
        }
        folder_ = std::make_unique<TempDir>();
        server_ = std::make_unique<LocalWebServer>(folder_->Path() + "/web");
        if (!server_->Started()) {
            skipReason_ = "lighttpd did not start";
            return;
        }
        browser_ = std::make_unique<BrowserSession>();
        if (!browser_->Started()) {
            skipReason_ = "Chromium cannot start here: " + browser_->Why();
            return;
        }
        Generate();
        GenerateClub();
    }
    static void TearDownTestSuite() {
        browser_.reset();
        server_.reset();
        folder_.reset();
    }
    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
        ASSERT_TRUE(generated_) << generationMessage_;
    }

    static void AddVariable(GenerationState& s, int v, const char* name, const char* format,
                            const char* question, const char* responses, bool required) {
        const auto i = static_cast<size_t>(v);
        s.Codebook.VarNames[i] = name;
        s.Codebook.VarFormats[i] = format;
        s.Codebook.VarQuestions[i] = question;
        s.Codebook.VarResponses[i] = responses;
        s.Codebook.VarMissingAllowedFlags[i] = required ? 0 : -1;
        s.Codebook.VarStartColumns[i] = v * 40;
        if (v > s.Codebook.VarCount) s.Codebook.VarCount = static_cast<int16_t>(v);
    }

    // A study's generation state in its own project folder, with the look of
    // the program's default style and the local server as profile 1 (the
    // domain as the survey's address names it, port included).
    static GenerationState StudyState(const std::string& project, const std::string& study) {
        fs::create_directories(project);
        GenerationState s;
        s.ProjectPath = project;
        s.ProgramFolder = ORVALIS_SHARE_DIR;
        s.StudyName = study;
        ReadStyleFile(s.Settings, std::string(ORVALIS_SHARE_DIR) + "/Default.style", ScriptSettingContext{});
        s.RandomSeed = 11;
        s.InternetExtension = ".txt";
        s.ServerProfilesList = {
            "127.0.0.1:" + std::to_string(server_->Port()) +
            "|ftp.invalid|u|p|-|-|0|www|www/cgi-bin|../../data/|/usr/bin/perl|0|/usr/sbin/sendmail|25"};
        return s;
    }

    // Published as the upload does it: pages and their files to the survey
    // folder, the server scripts and their password file to the script folder.
    static std::string Storage() { return folder_->Path() + "/web/data"; }
    static void Publish(const std::string& project, const std::string& folder) {
        const std::string pages = server_->DocumentRoot() + "/" + folder;
        fs::create_directories(pages);
        // Scripts in the script folder, the member file in the storage
        // folder beside www/, outside the document root.
        fs::create_directories(Storage());
        for (const auto& entry : fs::directory_iterator(project)) {
            const std::string name = entry.path().filename().string();
            const std::string ext = entry.path().extension().string();
            const std::string target = ext == ".pl"     ? server_->CgiFolder() + "/" + name
                                       : ext == ".text" ? Storage() + "/" + name
                                                        : pages + "/" + name;
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        }
    }

    // The study "Trip": page 1 asks a name and whether the trip was liked
    // ("No" branches to page 3), page 2 greets by name with a slider, page 3
    // splits a budget that must add up to 100.
    static void Generate() {
        GenerationState s = StudyState(folder_->Path() + "/project", "Trip");
        AddVariable(s, 1, "NAME", "A20", "Your first name?", "", true);
        AddVariable(s, 2, "LIKED", "N1", "Did you like the trip?", "1=Yes^^2=No;V5^^", true);
        AddVariable(s, 3, "REASON", "A40", "What did you like best, (*NAME*)?", "", false);
        AddVariable(s, 4, "SCORE", "N2", "How would you rate it?", "1=Poor^^10=Excellent^^", true);
        AddVariable(s, 5, "BUDGET1", "N3", "Travel", "", true);
        AddVariable(s, 6, "BUDGET2", "N3", "Hotel", "", true);
        const std::string url = server_->Url("/trip/");
        GenerationRequest request;
        request.Sections.Primary = SectionTitleLine(kPrimarySectionTitle) +
                                   "\r\nHTMLName=Trip\r\n"
                                   "Heading=Our Trip\r\nWebFolderURL=" +
                                   url + "\r\n";
        request.Sections.Advanced = SectionTitleLine(kAdvancedSectionTitle) + "\r\nMethod=file\r\n";
        request.Sections.Creation =
            SectionTitleLine(kCreationSectionTitle) +
            "\r\nText=Welcome!\r\nTextbox NAME\r\nRadio LIKED\r\nNewPage\r\n"
            "Text=Hello (*NAME*), tell us more.\r\nTextbox REASON\r\nSlider SCORE\r\n"
            "NewPage\r\nText=Last page, (*NAME*).\r\nSum V5-V6 (100)\r\nTextbox V5-V6\r\n";
        request.ConfirmReplace = false;
        const GenerationOutcome outcome = RunGeneration(s, request);
        generationMessage_ = outcome.Message;
        generated_ = outcome.Ok;
        if (!generated_) return;
        Publish(folder_->Path() + "/project", "trip");
        responses_ = Storage() + "/Trip.txt";
    }

    // The study "Club": one page behind a single password.
    static void GenerateClub() {
        GenerationState s = StudyState(folder_->Path() + "/club", "Club");
        AddVariable(s, 1, "COLOUR", "A20", "Your favourite colour?", "", true);
        GenerationRequest request;
        request.Sections.Primary =
            SectionTitleLine(kPrimarySectionTitle) +
            "\r\nHTMLName=Club\r\nHeading=Members\r\nWebFolderURL=" + server_->Url("/club/") + "\r\n";
        request.Sections.Advanced = SectionTitleLine(kAdvancedSectionTitle) +
                                    "\r\nMethod=file\r\nPasswordType=Single\r\nPassword=open sesame\r\n"
                                    "LoginText=Members only\r\nFailText=Not a member's password.\r\n";
        request.Sections.Creation =
            SectionTitleLine(kCreationSectionTitle) + "\r\nText=Welcome, member.\r\nTextbox COLOUR\r\n";
        request.ConfirmReplace = false;
        const GenerationOutcome outcome = RunGeneration(s, request);
        clubMessage_ = outcome.Message;
        clubGenerated_ = outcome.Ok;
        if (!clubGenerated_) return;
        Publish(folder_->Path() + "/club", "club");
        clubResponses_ = Storage() + "/Club.txt";
    }

    static std::map<std::string, std::string> Entry(const std::string& text, const std::string& pageLine) {
        std::map<std::string, std::string> fields;
        const size_t at = text.find(pageLine);
        if (at == std::string::npos) return fields;
        size_t line = text.rfind("Orvalis_ID", at);
        const size_t end = text.find("\r\n\r\n", at);
        for (size_t p = line; p < end;) {
            const size_t next = text.find("\r\n", p);
            const std::string l = text.substr(p, next - p);
            const size_t colon = l.find(": ");
            if (colon != std::string::npos) fields[l.substr(0, colon)] = l.substr(colon + 2);
            p = next + 2;
        }
        return fields;
    }

    static inline std::unique_ptr<TempDir> folder_;
    static inline std::unique_ptr<LocalWebServer> server_;
    static inline std::unique_ptr<BrowserSession> browser_;
    static inline std::string skipReason_, generationMessage_, responses_;
    static inline bool generated_ = false;
    static inline std::string clubMessage_, clubResponses_;
    static inline bool clubGenerated_ = false;
};

} // namespace

TEST_F(SurveyInBrowser, ARespondentAnswersEveryPage) {
    BrowserSession& b = *browser_;
    ASSERT_TRUE(b.Open(server_->Url("/trip/Trip.htm"))) << b.Error();
    ASSERT_TRUE(b.WaitForText("Welcome!")) << b.Error() << b.Url();

    // Required answers: refused while empty, one after the other.
    ASSERT_TRUE(b.Submit()) << b.Error();
    EXPECT_EQ(b.Alert(), "Please answer \"NAME\".");
    ASSERT_TRUE(b.Type("NAME", "<b>Ann</b>")) << b.Error();
    ASSERT_TRUE(b.Submit()) << b.Error();
    EXPECT_EQ(b.Alert(), "You must make a selection for \"LIKED\".");
    ASSERT_TRUE(b.Script("document.OrvalisForm.LIKED[0].click(); return 1;").size()) << b.Error();
    ASSERT_TRUE(b.Submit()) << b.Error();
    EXPECT_EQ(b.Alert(1), "");

    // Page 2: the name piped in as text, not markup.
    ASSERT_TRUE(b.WaitForText("tell us more")) << b.Error() << b.Source();
    const std::string page2 = b.Source();
    EXPECT_NE(page2.find("Hello &lt;b&gt;Ann&lt;/b&gt;, tell us more."), std::string::npos) << page2;
    EXPECT_NE(page2.find("What did you like best, &lt;b&gt;Ann&lt;/b&gt;?"), std::string::npos);
    // The slider and its box keep in step.
    ASSERT_TRUE(b.Type("SCORE", "7")) << b.Error();
    b.Script("var f = document.OrvalisForm.SCORE; f.onchange(); return 1;");
    EXPECT_EQ(b.Script("return document.getElementById('SCORE-input').value;"), "7");
    b.Script("SCORE_ctl.setValue(9); return 1;");
    EXPECT_EQ(b.Script("return document.OrvalisForm.SCORE.value;"), "9");
    ASSERT_TRUE(b.Submit()) << b.Error();
    EXPECT_EQ(b.Alert(1), "");

    // Page 3: the budget must add up to 100.
    ASSERT_TRUE(b.WaitForText("Last page")) << b.Error() << b.Source();
    ASSERT_TRUE(b.Type("BUDGET1", "30"));
    ASSERT_TRUE(b.Type("BUDGET2", "60"));
    ASSERT_TRUE(b.Submit());
    EXPECT_EQ(b.Alert(), "Please adjust items so they add to 100.\nCurrent sum = 90.");
    // The check went to the first box's bookmark on the same page.
    EXPECT_NE(b.Url().find("#BUDGET1_Bookmark"), std::string::npos) << b.Url();
    ASSERT_TRUE(b.Type("BUDGET2", "70")) << b.Error();
    ASSERT_TRUE(b.Submit()) << b.Error();
    EXPECT_EQ(b.Alert(1), "");
    ASSERT_TRUE(b.WaitForText(kThankYouPageMark)) << b.Error() << b.Source();

    std::string stored;
    ASSERT_TRUE(ReadWholeFile(responses_, stored));
    const auto p1 = Entry(stored, "Page_Number: 1\r\nDate_Time"), p2 = Entry(stored, "Page_Number: 2\r\n"),
               p3 = Entry(stored, "Page_Number: 3\r\n");
    EXPECT_EQ(p1.at("NAME"), "<b>Ann</b>");
    EXPECT_EQ(p1.at("LIKED"), "Yes");
    EXPECT_EQ(p2.at("SCORE"), "9");
    EXPECT_EQ(p3.at("BUDGET1"), "30");
    EXPECT_EQ(p3.at("BUDGET2"), "70");
    EXPECT_EQ(p1.at("Respondent_ID"), p2.at("Respondent_ID"));
    EXPECT_EQ(p1.at("Respondent_ID"), p3.at("Respondent_ID"));
}

TEST_F(SurveyInBrowser, NoBranchesPastTheSecondPage) {
    BrowserSession& b = *browser_;
    ASSERT_TRUE(b.Open(server_->Url("/trip/Trip.htm"))) << b.Error();
    ASSERT_TRUE(b.WaitForText("Welcome!")) << b.Error();
    ASSERT_TRUE(b.Type("NAME", "Bob"));
    b.Script("document.OrvalisForm.LIKED[1].click(); return 1;");
    ASSERT_TRUE(b.Submit());
    EXPECT_EQ(b.Alert(1), "");
    ASSERT_TRUE(b.WaitForText("Last page, Bob.")) << b.Error() << b.Source();
    EXPECT_EQ(b.Source().find("tell us more"), std::string::npos);
}

// Runs after the two respondents: the response file they made goes into the
// study's data file through the response import, one record per respondent,
// answers given as labels stored as their codes.
TEST_F(SurveyInBrowser, TheResponsesImportIntoTheDataFile) {
    TempDir study;
    std::string cod = "Version: 12.0\r\nLast Modified: 12-15-2026\r\n";
    const struct {
        const char *name, *format;
        int start;
        const char* responses;
    } variables[] = {{"NAME", "A20", 1, ""},          {"LIKED", "N1", 21, "1=Yes^^2=No;V5^^"},
                     {"REASON", "A40", 22, ""},       {"SCORE", "N2", 62, ""},
                     {"BUDGET1", "N3", 64, ""},       {"BUDGET2", "N3", 67, ""},
                     {"RespondentID", "A15", 70, ""}, {"IPAddress", "A15", 85, ""},
                     {"Today", "N8", 100, ""}};
    // SCORE without its end labels: the import takes a labelled variable's
    // answers as labels, and a slider's number between its end labels is
    // none of them.
    for (const auto& v : variables)
        cod += std::string("\r\nName = ") + v.name + "\r\nFormat = " + v.format +
               "\r\nStartingColumn = " + std::to_string(v.start) +
               "\r\nQuestion = \r\nResponse = " + v.responses +
               "\r\nMissingAllowed =-1 \r\nCapsLock = 0 \r\nAutoAdvance = 0 \r\n";
    study.Write("Trip.cod", cod);
    study.Write("Trip.dat", "");
    ScopedPlatform platform;
    TaskControl control;
    ConverterSettings settings;
    settings.ProjectPath = study.Path();
    settings.UserStem = "/tester";
    settings.RespondentIDVarName = "RespondentID";
    settings.IPAddressVarName = "IPAddress";
    settings.TodayVarName = "Today";
    ResponseImportRequest request;
    request.Codebook = "Trip";
    request.Data = "Trip.dat";
    request.External = responses_;
    const ConverterOutcome outcome = ImportResponses(request, settings, nullptr, control);
    ASSERT_EQ(outcome.ErrorFlag, 0) << outcome.Message << outcome.Report;
    std::string data;
    ASSERT_TRUE(ReadWholeFile(study.File("Trip.dat"), data));
    std::vector<std::string> records;
    for (size_t at = 0; at < data.size();) {
        const size_t end = data.find("\r\n", at);
        if (end == std::string::npos) break;
        records.push_back(data.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(records.size(), 2u) << data;
    const std::string& ann = records[0];
    EXPECT_EQ(ann.substr(0, 20), "<b>Ann</b>          ");
    EXPECT_EQ(ann.substr(20, 1), "1");
    EXPECT_EQ(ann.substr(61, 2), " 9");
    EXPECT_EQ(ann.substr(63, 6), " 30 70");
    EXPECT_EQ(ann.substr(84, 15), "127.0.0.1      ");
    EXPECT_EQ(ann.substr(99, 2), "20");
    const std::string& bob = records[1];
    EXPECT_EQ(bob.substr(0, 21), "Bob                 2");
    EXPECT_NE(ann.substr(69, 15), bob.substr(69, 15));
}

// Answers of a respondent who went past the login page are refused, and
// nothing is stored; after the login they are stored.
TEST_F(SurveyInBrowser, APasswordSurveyTakesAnswersOnlyAfterTheLogin) {
    ASSERT_TRUE(clubGenerated_) << clubMessage_;
    BrowserSession& b = *browser_;
    ASSERT_TRUE(b.Open(server_->Url("/club/Club_1.htm"))) << b.Error();
    ASSERT_TRUE(b.WaitForText("Welcome, member.")) << b.Error() << b.Source();
    ASSERT_TRUE(b.Type("COLOUR", "green")) << b.Error();
    ASSERT_TRUE(b.Submit()) << b.Error();
    EXPECT_TRUE(b.WaitForText("Please log in to the survey first.")) << b.Source();
    EXPECT_FALSE(fs::exists(clubResponses_)) << "answers were stored without the login";

    ASSERT_TRUE(b.Open(server_->Url("/club/Club.htm"))) << b.Error();
    ASSERT_TRUE(b.WaitForText("Members only")) << b.Source();
    ASSERT_TRUE(b.Type("password", "open sesame!")) << b.Error();
    ASSERT_TRUE(b.Submit()) << b.Error();
    EXPECT_TRUE(b.WaitForText("Not a member's password.")) << b.Source();

    ASSERT_TRUE(b.Open(server_->Url("/club/Club.htm"))) << b.Error();
    ASSERT_TRUE(b.WaitForText("Members only")) << b.Source();
    ASSERT_TRUE(b.Type("password", "open sesame")) << b.Error();
    ASSERT_TRUE(b.Submit()) << b.Error();
    ASSERT_TRUE(b.WaitForText("Welcome, member.")) << b.Source();
    ASSERT_TRUE(b.Type("COLOUR", "blue")) << b.Error();
    ASSERT_TRUE(b.Submit()) << b.Error();
    ASSERT_TRUE(b.WaitForText(kThankYouPageMark)) << b.Source();
    std::string stored;
    ASSERT_TRUE(ReadWholeFile(clubResponses_, stored)) << "nothing stored after the login";
    const auto entry = Entry(stored, "Page_Number: 1\r\n");
    EXPECT_EQ(entry.at("COLOUR"), "blue");
    EXPECT_EQ(entry.at("Respondent_ID").size(), 15u);
    EXPECT_EQ(stored.find("green"), std::string::npos);
    EXPECT_EQ(stored.find("Orvalis_ID", 1), std::string::npos) << "one entry only: " << stored;
}

// A survey made again while a respondent is between two pages (a changed
// text, say): the script made the second time still proves the ID the first
// one gave, so the respondent's pages stay one record.
TEST_F(SurveyInBrowser, ASurveyMadeAgainKeepsTheRespondentsBetweenPages) {
    const std::string project = folder_->Path() + "/again";
    const std::string url = server_->Url("/again/");
    const auto generate = [&](const std::string& welcome) {
        GenerationState s = StudyState(project, "Again");
        AddVariable(s, 1, "NAME", "A20", "Your first name?", "", false);
        AddVariable(s, 2, "CITY", "A20", "Your city?", "", false);
        GenerationRequest request;
        request.Sections.Primary = SectionTitleLine(kPrimarySectionTitle) +
                                   "\r\nHTMLName=Again\r\nHeading=Again\r\nWebFolderURL=" + url + "\r\n";
        request.Sections.Advanced = SectionTitleLine(kAdvancedSectionTitle) + "\r\nMethod=file\r\n";
        request.Sections.Creation = SectionTitleLine(kCreationSectionTitle) + "\r\nText=" + welcome +
                                    "\r\nTextbox NAME\r\nNewPage\r\nTextbox CITY\r\n";
        request.ConfirmReplace = false;
        const GenerationOutcome outcome = RunGeneration(s, request);
        EXPECT_TRUE(outcome.Ok) << outcome.Message;
        Publish(project, "again");
    };
    const auto hidden = [](const std::string& page, const std::string& name) {
        const std::string mark = "name=\"" + name + "\" value=\"";
        const size_t at = page.find(mark);
        return at == std::string::npos
                   ? std::string()
                   : page.substr(at + mark.size(), page.find('"', at + mark.size()) - at - mark.size());
    };
    const std::string script = server_->Url("/cgi-bin/Again.pl");
    const std::vector<std::string> referer{"Referer: " + url + "Again_1.htm"};
    generate("Welcome!");
    const HttpReply first = HttpRequest(
        script, FormBody({{"currentpage", "1"}, {"nexturl", url + "Again_2.htm"}, {"NAME", "Ann"}}), referer);
    ASSERT_EQ(first.status, 200) << first.body;
    const std::string id = hidden(first.body, "Respondent_ID"), token = hidden(first.body, "login_token");
    ASSERT_EQ(id.size(), 15u) << first.body;

    generate("Welcome back!");
    const HttpReply second = HttpRequest(script,
                                         FormBody({{"currentpage", "2"},
                                                   {"nexturl", url + "Again_3.htm"},
                                                   {"Respondent_ID", id},
                                                   {"login_token", token},
                                                   {"CITY", "Oslo"}}),
                                         referer);
    ASSERT_EQ(second.status, 200) << second.body;
    std::string stored;
    ASSERT_TRUE(ReadWholeFile(Storage() + "/Again.txt", stored));
    EXPECT_EQ(Entry(stored, "Page_Number: 1\r\n").at("Respondent_ID"), id) << stored;
    EXPECT_EQ(Entry(stored, "Page_Number: 2\r\n").at("Respondent_ID"), id) << stored;
}
