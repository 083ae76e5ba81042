// A respondent in a real browser (headless Chromium) on a page whose
// Validate() holds the answer checks, posting to the survey's server script
// under the local web server.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/SafeFile.h"
#include "support/TempDir.h"
#include "support/web/BrowserSession.h"
#include "support/web/LocalWebServer.h"
#include "websurvey/generator/server/AnswerChecks.h"
#include "websurvey/generator/server/ServerScript.h"
#include "websurvey/script/SurveySettings.h"

namespace {

namespace fs = std::filesystem;

// Drives a headless browser through a generated page whose Validate() must stop each submit until
// every required question is answered. The suite's set-up starts one server and one browser in a
// shared temporary folder and installs the page, the Perl script and a thank-you page. The test
// then submits repeatedly, answering one question after each alert, and finally reads the script's
// response file from disk. Anything that cannot start leaves a reason in the shared state, and the
// tests are skipped.
class BrowserChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        if (!LocalWebServer::Available(why) || !BrowserSession::Available(why)) {
            skipReason_ = why;
            return;
        }
        folder_ = std::make_unique<TempDir>();
        server_ = std::make_unique<LocalWebServer>(folder_->Path());
        // The constructor cannot return a failure, so the start is asked about separately.
        // Returning here leaves browser_ null, which is harmless because SetUp then skips the
        // tests.
        if (!server_->Started()) {
            skipReason_ = "lighttpd did not start";
            return;
        }
        browser_ = std::make_unique<BrowserSession>();
        if (!browser_->Started()) skipReason_ = "Chromium cannot start here: " + browser_->Why();
        if (skipReason_.empty()) InstallSurvey();
    }
    static void TearDownTestSuite() {
        // Taken down in reverse order of creation: the browser before the server it visits, the
        // server before the folder whose path it was given. After an early return in the set-up
        // some pointers are null, and reset() on those does nothing.
        browser_.reset();
        server_.reset();
        folder_.reset();
    }
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so the body may dereference browser_
        // and server_ without checking them.
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    }

    // One page with a required radio set of three, a required single radio
    // button, a required text box and a required drop-down; then thanks.
    static void InstallSurvey() {
        const std::string url = server_->Url("/checks/");
        fs::create_directories(server_->DocumentRoot() + "/checks");
        // The script's storage setting, ../../data/, leads here from the script folder, and the
        // test reads checks.txt in it.
        fs::create_directories(folder_->Path() + "/data");
        SurveySettings s;
        s.HTML_Perl = "/usr/bin/perl";
        s.WebDomain = "127.0.0.1";
        s.HTML_WebFolderURL = url;
        s.HTML_Method = "file";
        ServerScriptValues v;
        v.StudyName = "checks";
        v.PageBaseName = "checks";
        v.InternetExtension = ".txt";
        v.CookieName = "Orvalis_checks";
        v.ServerStorageFolder = "../../data/"; // outside the document root
        v.PageFolder = "../checks/";
        v.ThankYouPageNumber = 2;
        // These must match the names of the page's inputs, because a posted field missing from the
        // list is not stored.
        v.FieldNames = {"Q4", "Agree", "Q9", "Region"};
        ASSERT_TRUE(WritePerlScript(std::string(ORVALIS_SHARE_DIR) + "/orvalis12.pl",
                                    server_->CgiFolder() + "/checks.pl", s, v)
                        .Ok);
        // The calls append to one string, so their order is the order in which the questions are
        // asked for. The numbers are the buttons in each set. Agree has just one, which a
        // browser's form gives as a single element and not as a list.
        std::string validate = "function Validate()\r\n{\r\n";
        ValidateRadio(validate, "Q4", 3);
        ValidateRadio(validate, "Agree", 1);
        ValidateTextBox(validate, "Q9");
        ValidateDropDown(validate, "Region");
        validate += "   return true;\r\n}\r\n";
        const std::string page =
            "<html>\r\n<head>\r\n<title>Checks</title>\r\n<script type=\"text/javascript\"><!--\r\n"
            "var netscape = 0;\r\n" +
            validate +
            "// --></script>\r\n</head>\r\n<body>\r\n"
            "<form name=\"OrvalisForm\" onSubmit=\"return Validate()\" action=\"" +
            server_->Url("/cgi-bin/checks.pl") +
            "\" method=\"POST\">\r\n"
            "<input type=\"hidden\" name=\"currentpage\" value=\"1\">\r\n"
            "<input type=\"hidden\" name=\"nexturl\" value=\"" +
            url +
            "checks_2.htm\">\r\n<!-- Orvalis for Windows -->\r\n"
            "<a name=\"Q4_Bookmark\"></a>\r\n"
            "<input type=\"radio\" name=\"Q4\" value=\"1\">One <input type=\"radio\" name=\"Q4\" "
            "value=\"2\">Two "
            "<input type=\"radio\" name=\"Q4\" value=\"3\">Three\r\n"
            "<a name=\"Agree_Bookmark\"></a><input type=\"radio\" name=\"Agree\" value=\"Yes\">I agree\r\n"
            "<a name=\"Q9_Bookmark\"></a><input type=\"text\" name=\"Q9\">\r\n"
            "<a name=\"Region_Bookmark\"></a><select name=\"Region\"><option value=\"\">Choose one</option>"
            "<option value=\"North\">North</option><option value=\"South\">South</option></select>\r\n"
            "<input type=\"submit\" name=\"button\" value=\"Done\">\r\n</form>\r\n</body>\r\n</html>\r\n";
        ASSERT_TRUE(ReplaceFile(server_->DocumentRoot() + "/checks/checks_1.htm", page).Ok);
        ASSERT_TRUE(
            ReplaceFile(server_->DocumentRoot() + "/checks/checks_2.htm",
                        "<html><head><title>Thanks</title></head><body><form name=\"OrvalisForm\">\r\n"
                        "<!-- Orvalis for Windows -->\r\n</form><p>Thank you!</p></body></html>\r\n")
                .Ok);
    }

    static inline std::unique_ptr<TempDir> folder_;
    static inline std::unique_ptr<LocalWebServer> server_;
    static inline std::unique_ptr<BrowserSession> browser_;
    // Empty means that the server and the browser are ready.
    static inline std::string skipReason_;
};

} // namespace

TEST_F(BrowserChecks, EachRequiredAnswerIsAskedForInTurnThenThePageIsStored) {
    BrowserSession& b = *browser_;
    ASSERT_TRUE(b.Open(server_->Url("/checks/checks_1.htm"))) << b.Error();
    struct Step {
        const char* expectedAlert;
        const char* bookmark;
        void (*answer)(BrowserSession&);
    };
    // In the order of the checks in Validate(): each answer satisfies one check, so the next
    // submit stops at the following one. The third submit, with Q4 and Agree answered, asks for
    // Q9.
    const Step steps[] = {
        {"You must make a selection for \"Q4\".", "#Q4_Bookmark",
         [](BrowserSession& s) { s.Choose("Q4", "2"); }},
        {"You must make a selection for \"Agree\".", "#Agree_Bookmark",
         [](BrowserSession& s) { s.Choose("Agree", "Yes"); }},
        {"Please answer \"Q9\".", "#Q9_Bookmark",
         [](BrowserSession& s) { s.Type("Q9", "Fine <b>thanks</b>"); }},
        {"You must make a selection for \"Region\".", "#Region_Bookmark",
         [](BrowserSession& s) { s.Select("Region", "South"); }},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(b.Submit()) << b.Error();
        EXPECT_EQ(b.Alert(), step.expectedAlert);
        EXPECT_NE(b.Url().find(step.bookmark), std::string::npos) << b.Url();
        step.answer(b);
        ASSERT_TRUE(b.Error().empty()) << b.Error();
    }
    ASSERT_TRUE(b.Submit()) << b.Error();
    EXPECT_EQ(b.Alert(1), "");
    // The thank-you page is the reply to the post, so waiting for it keeps the file from being
    // read too early.
    ASSERT_TRUE(b.WaitForText("Thank you!")) << b.Error() << b.Source();

    std::string stored;
    ASSERT_TRUE(ReadWholeFile(folder_->Path() + "/data/checks.txt", stored));
    // The line ends on both sides make each match a whole line: "Q4: 2" would otherwise also match
    // "Q4: 21". The markup in Q9 is expected in the file unescaped.
    for (const char* line : {"\r\nQ4: 2\r\n", "\r\nAgree: Yes\r\n", "\r\nQ9: Fine <b>thanks</b>\r\n",
                             "\r\nRegion: South\r\n", "\r\nPage_Number: 1\r\n"})
        EXPECT_NE(stored.find(line), std::string::npos) << line << "\n" << stored;
    EXPECT_EQ(stored.find("button:"), std::string::npos);
}
