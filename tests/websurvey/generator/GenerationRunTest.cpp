// A whole generation run over a small study: which files it makes, what the
// pages hold, and that a failed run leaves the previous survey as it was.
#include <gtest/gtest.h>

#include "GeneratorFixture.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "websurvey/generator/run/GenerationRun.h"

namespace {

// An unreadable file fails the test and names the path, but the test goes on with whatever text
// was read.
std::string ReadFile(const std::string& path) {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(path, text)) << path;
    return text;
}

constexpr std::string_view kAdvanced = "ProgressBar=Yes\r\nPageNumbers=Yes\r\nContinueButtonText=Next\r\n"
                                       "SubmitButtonText=Send\r\nEmail=@example.org\r\n";

// The creation lines give two survey pages, split at NEWPAGE, and one popup from the POPUP block,
// which is not counted as a page. The piped name and the help window word stand on different
// pages, so each effect can be checked as present on one page and absent on the other.
TEST(GenerationRun, PagesPopupsAndTheirScripts) {
    GeneratorFixture f;
    GenerationRequest request;
    request.Sections =
        GeneratorFixture::Script("Text=Welcome (*age*)\r\nNEWPAGE\r\nPOPUP\r\nTitle=More about "
                                 "us\r\nPOPUP END\r\nQuestion=Last page helpwindow\r\n",
                                 kAdvanced);
    // With a script path set, the run also saves the script there, and the saved text must equal
    // the joined sections of the request.
    request.ScriptPath = f.project.File("Study.script");
    const GenerationOutcome outcome = RunGeneration(f.state, request);
    ASSERT_TRUE(outcome.Ok) << outcome.Message;
    EXPECT_EQ(f.state.PageCount, 2);
    EXPECT_EQ(f.state.PopupCount, 1);
    // The script says (*age*) in lower case; the retained name, the hidden field and the page text
    // all carry it in capitals.
    EXPECT_EQ(f.state.RetainList, "/AGE/");

    const std::string page1 = ReadFile(f.project.File("Study_1.htm"));
    const std::string page2 = ReadFile(f.project.File("Study_2.htm"));
    const std::string popup = ReadFile(f.project.File("Study_popup1.htm"));
    // The closing page is copied unchanged from the program folder.
    EXPECT_EQ(ReadFile(f.project.File("closepopup.htm")), ReadFile(f.program.File("closepopup.htm")));
    EXPECT_EQ(ReadFile(f.project.File("Study.script")), request.Sections.Joined());

    // The script block stands in the head, once, with Validate() closed.
    for (const std::string* page : {&page1, &page2, &popup}) {
        EXPECT_EQ(CountOf(*page, "function Validate()\r\n{\r\n"), 1);
        // find returns npos, the largest value, when the text is absent, so the comparison also
        // fails if the end of Validate() is missing.
        EXPECT_LT(page->find("   return true;\r\n}\r\n"), page->find("</head>"));
        EXPECT_EQ(CountOf(*page, "</html>"), 1);
    }
    // Survey pages open popups; the popup itself does not.
    EXPECT_NE(page1.find("function OpenPopup("), std::string::npos);
    EXPECT_EQ(popup.find("function OpenPopup("), std::string::npos);
    // Popup lines stand only on the popup page.
    EXPECT_EQ(page1.find("More about us"), std::string::npos);
    EXPECT_EQ(page2.find("More about us"), std::string::npos);
    EXPECT_NE(popup.find("More about us"), std::string::npos);
    // The popup needs the full web address of the closing page, made from the survey's web folder
    // and the file name.
    EXPECT_NE(popup.find("value=\"https://surveys.example.org/study/closepopup.htm\""), std::string::npos);
    // Heading on page 1 only, with the page note; the pipe field on page 1.
    EXPECT_NE(page1.find("<title>Our Survey</title>"), std::string::npos);
    EXPECT_NE(page1.find("Our <b>Survey</b></font></p>\r\n<font face="), std::string::npos);
    EXPECT_NE(page1.find("Page 1 of 2</font>"), std::string::npos);
    EXPECT_NE(page1.find("<input type=\"hidden\" name=\"AGE_pipe\""), std::string::npos);
    EXPECT_NE(page1.find("Welcome (*AGE*)"), std::string::npos);
    EXPECT_EQ(page2.find("Our <b>Survey"), std::string::npos);
    // Buttons, progress bar, help window function.
    EXPECT_NE(page1.find("value=\"Next\">"), std::string::npos);
    EXPECT_NE(page2.find("value=\"Send\">"), std::string::npos);
    // The bar grows with the page number: page 1 of 2 has 6 pieces, half of the 12 on the last
    // page, and a popup has none.
    EXPECT_EQ(CountOf(page1, "blue.gif"), 6);
    EXPECT_EQ(CountOf(page2, "blue.gif"), 12);
    EXPECT_EQ(CountOf(popup, "blue.gif"), 0);
    // The "helpwindow" word in the question on page 2 brings in this function there alone, along
    // with the separate file Study_help1.htm.
    EXPECT_NE(page2.find("function OpenWindow(page) {"), std::string::npos);
    EXPECT_EQ(page1.find("function OpenWindow(page) {"), std::string::npos);
    EXPECT_NE(ReadFile(f.project.File("Study_help1.htm")).find("<title>Information</title>"),
              std::string::npos);
    // The form posts to the script the server profile names.
    EXPECT_NE(page1.find("action=\"https://surveys.example.org/cgi-bin/Study.pl\""), std::string::npos);
    // The storage folder stays the server's business: the field is empty.
    EXPECT_NE(page1.find("name=\"directory\" value=\"\""), std::string::npos);
    for (const std::string* page : {&page1, &page2, &popup})
        EXPECT_EQ(page->find("/var/data"), std::string::npos);
    EXPECT_EQ(ReadFile(f.project.File("Study.htm")).find("/var/data"), std::string::npos);
    // Every survey's script gets a key for the tokens of the IDs it gives out,
    // and the most it keeps of each answer.
    const std::string script = ReadFile(f.project.File("Study.pl"));
    const size_t key = script.find("our $login_key = '");
    ASSERT_NE(key, std::string::npos);
    // The searched text is 18 characters long, so key + 18 is the first character of the key
    // itself. The closing quote must stand exactly 64 characters further on, which fixes the key's
    // length.
    EXPECT_EQ(script.find('\'', key + 18), key + 18 + 64) << script.substr(key, 100);
    EXPECT_NE(script.find("our $field_caps = 'AGE=whole/PAGE=whole/R2=whole/Q4=whole/V5=whole';"),
              std::string::npos);
    EXPECT_NE(script.find("our $site_storage = '0';"), std::string::npos);
    // With the fixture's own server profile no storage folder warning may appear; the next test
    // changes the profile to bring it out.
    EXPECT_EQ(outcome.Message.find("storage folder"), std::string::npos) << outcome.Message;
    EXPECT_NE(page1.find("name=\"recipient\" value=\"Study@example.org\""), std::string::npos);
    // The last page is the last numbered survey page, not the popup or the help page.
    EXPECT_EQ(outcome.LastPagePath, f.project.File("Study_2.htm"));
}

// A profile whose storage folder lies under its web root folder: the run
// warns, since the server script will refuse to store answers there.
TEST(GenerationRun, StorageFolderInsideTheSiteIsWarned) {
    GeneratorFixture f;
    // Replaces one server profile, whose fields are separated by "|". The expected warning quotes
    // two of them: "www" as the root folder and "data" as the storage folder, shown with a slash
    // added.
    f.state.ServerProfilesList[1] = "surveys.example.org|ftp.example.org|user|secret|-|-|0|www|www/cgi-bin|"
                                    "data|/usr/bin/perl|0|/usr/sbin/sendmail|25";
    GenerationRequest request;
    request.Sections = GeneratorFixture::Script("Question=How old?\r\n", kAdvanced);
    request.ScriptPath = f.project.File("Study.script");
    const GenerationOutcome outcome = RunGeneration(f.state, request);
    // The warning does not fail the run: Ok stays true and the text is found once in the message.
    ASSERT_TRUE(outcome.Ok) << outcome.Message;
    EXPECT_EQ(CountOf(outcome.Message, "The storage folder data/ lies inside the web site's root folder www"),
              1)
        << outcome.Message;
}

// The page number goes between the name and the extension and the folder is kept, so
// "web/survey.htm" gives "web/survey_1.htm", "web/survey_2.htm" and so on.
TEST(GenerationRun, HtmlNameWithFolderAndExtension) {
    GeneratorFixture f;
    GenerationRequest request;
    request.Sections = GeneratorFixture::Script(
        "Text=One\r\nNEWPAGE\r\n", "",
        "HTMLName=web/survey.htm\r\nWebFolderURL=https://surveys.example.org/study/\r\n");
    f.project.Write("web/keep.txt", "");
    // Pages of an earlier, longer survey go; a file of the same name that the
    // generator did not make stays.
    f.project.Write("web/survey_4.htm", "<!-- Orvalis for Windows -->");
    // The comment in these files marks them as generated, and together with the file name it
    // decides what may be deleted. The script has no popup, so survey_popup1.htm is a leftover as
    // well, while survey_popup2.htm lacks the mark and must survive.
    f.project.Write("web/survey_5.htm", "<!-- Orvalis for Windows -->");
    f.project.Write("web/survey_popup1.htm", "<!-- Orvalis for Windows -->");
    f.project.Write("web/survey_popup2.htm", "hand-made");
    const GenerationOutcome outcome = RunGeneration(f.state, request);
    ASSERT_TRUE(outcome.Ok) << outcome.Message;
    // NEWPAGE as the last line adds an empty page.
    EXPECT_TRUE(PathExists(f.project.File("web/survey_1.htm")));
    EXPECT_TRUE(PathExists(f.project.File("web/survey_2.htm")));
    // The thank-you page follows the last one; nothing after it.
    std::string thanks;
    // The script gives two pages, so the thank-you page takes number 3, and cleaning up must start
    // only after it. It is told from a survey page by its bookmark and by having no "currentpage".
    ASSERT_TRUE(ReadWholeFile(f.project.File("web/survey_3.htm"), thanks));
    EXPECT_NE(thanks.find("<a name=\"Thankyoupage_Bookmark\"></a>"), std::string::npos);
    EXPECT_EQ(thanks.find("currentpage"), std::string::npos);
    // The cookie name is built from the HTML name with its folder: the slash stays and the dot
    // becomes an underscore.
    EXPECT_EQ(f.state.CookieName, "Orvalis_web/survey_htm");
    EXPECT_FALSE(PathExists(f.project.File("web/survey_4.htm")));
    EXPECT_FALSE(PathExists(f.project.File("web/survey_5.htm")));
    EXPECT_FALSE(PathExists(f.project.File("web/survey_popup1.htm")));
    EXPECT_TRUE(PathExists(f.project.File("web/survey_popup2.htm")));
    EXPECT_TRUE(PathExists(f.project.File("web/keep.txt")));
}

TEST(GenerationRun, AFailedRunLeavesThePreviousSurveyWhole) {
    // Each case is a script that fails in its own way. An empty message means the text is not
    // compared, only title and style; removeTemplate deletes a file the popup needs before the
    // run.
    struct Case {
        const char* name;
        std::string creation;
        std::string message;
        bool removeTemplate;
    } cases[] = {
        {"unknown variable on the last page", "Text=New\r\nNEWPAGE\r\nTEXTBOX V9\r\n",
         "The line \"TEXTBOX V9\" names variables that are not in the codebook (it has 5).", false},
        {"template missing", "Text=New\r\nNEWPAGE\r\nPOPUP\r\nText=x\r\n", "", true},
        {"piped number outside a codebook", "Text=New\r\nNEWPAGE\r\nText=(*2500*)\r\n", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorFixture f;
        // Each script starts with a valid first page and goes wrong later, so a run that wrote
        // pages as it went would already have replaced Study_1.htm when the error came up.
        f.project.Write("Study_1.htm", "old page 1");
        f.project.Write("Study_2.htm", "old page 2");
        if (c.removeTemplate) std::remove(f.program.File("closepopup.htm").c_str());
        GenerationRequest request;
        request.Sections = GeneratorFixture::Script(c.creation);
        const GenerationOutcome outcome = RunGeneration(f.state, request);
        EXPECT_FALSE(outcome.Ok);
        EXPECT_EQ(outcome.Title, "Format Error");
        EXPECT_EQ(outcome.Style, 16);
        if (!c.message.empty()) {
            EXPECT_EQ(outcome.Message, c.message);
        }
        EXPECT_EQ(ReadFile(f.project.File("Study_1.htm")), "old page 1");
        EXPECT_EQ(ReadFile(f.project.File("Study_2.htm")), "old page 2");
        // Comparing the whole folder also catches extra files, such as a half-written page or a
        // temporary file left behind.
        EXPECT_EQ(f.project.Entries(), (std::vector<std::string>{"Study_1.htm", "Study_2.htm"}));
    }
}

TEST(GenerationRun, ReplaceQuestionAndScriptErrors) {
    GeneratorFixture f;
    f.project.Write("Study_1.htm", "old");
    GenerationRequest request;
    request.Sections = GeneratorFixture::Script("Text=New\r\n");
    std::string asked;
    // Keeps the question for the check below and answers no, which must end the run as Stopped
    // with the old page untouched.
    request.AskReplace = [&asked](const std::string& question) {
        asked = question;
        return false;
    };
    GenerationOutcome outcome = RunGeneration(f.state, request);
    EXPECT_TRUE(outcome.Stopped);
    EXPECT_EQ(asked, f.project.File("Study_1.htm") + " already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(ReadFile(f.project.File("Study_1.htm")), "old");

    // The same request runs again with the answer yes, so the answer alone accounts for the
    // different result.
    request.AskReplace = [](const std::string&) { return true; };
    outcome = RunGeneration(f.state, request);
    ASSERT_TRUE(outcome.Ok) << outcome.Message;
    EXPECT_FALSE(outcome.ConfirmReplace);
    EXPECT_NE(ReadFile(f.project.File("Study_1.htm")), "old");

    struct Case {
        std::string primary;
        std::string message, title;
    } cases[] = {
        {"HTMLName=Study\r\n", "WebFolderURL= is missing from the primary settings.", "Error"},
        {"WebFolderURL=https://nowhere.example.net/s/\r\n",
         "The domain \"nowhere.example.net\" is not one of your server settings.\r\nSet \"WebFolderURL\" to "
         "one of "
         "your existing servers\r\n\r\n-- or --\r\n\r\nAdd this domain to your server settings (select "
         "Server/Setup).",
         "Error"},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps the pages of the successful run above out of the
        // folder, so the empty listing shows that a settings error stops the run before it writes
        // anything.
        GeneratorFixture g;
        GenerationRequest r;
        r.Sections = GeneratorFixture::Script("Text=x\r\n", "", c.primary);
        outcome = RunGeneration(g.state, r);
        EXPECT_FALSE(outcome.Ok);
        EXPECT_EQ(outcome.Message, c.message);
        EXPECT_EQ(outcome.Title, c.title);
        EXPECT_TRUE(g.project.Entries().empty());
    }
}

// A survey on the hosting service: its address becomes the user's folder
// there, in the pages and in the script the run saves and hands back.
TEST(GenerationRun, HostingServiceAddressIsWrittenBackIntoTheScript) {
    GeneratorFixture f;
    // The host of WebFolderURL in the script equals this server, so the address counts as one on
    // the hosting service. Its folder part is then replaced by the user's: "/old/" becomes
    // "/ann/".
    f.state.HostingServer = "host.example.net";
    GenerationRequest request;
    request.Sections = GeneratorFixture::Script(
        "Text=Hello\r\n", "",
        "HTMLName=Study\r\nWebFolderURL=http://host.example.net/old/\r\nHeading=Ours\r\n");
    request.ScriptPath = f.project.File("Study.script");
    request.HostingFolderName = "ann";
    request.HostingUser = "ann";
    const GenerationOutcome outcome = RunGeneration(f.state, request);
    ASSERT_TRUE(outcome.Ok) << outcome.Message;
    EXPECT_EQ(f.state.WebFolderURL, "http://host.example.net/ann/");
    const std::string script = ReadFile(f.project.File("Study.script"));
    // The Heading line directly after the new address shows that the setting was changed in place
    // and the lines around it kept.
    EXPECT_NE(script.find("WebFolderURL=http://host.example.net/ann/\r\nHeading=Ours\r\n"), std::string::npos)
        << script;
    EXPECT_EQ(script.find("/old/"), std::string::npos);
    // The sections handed back equal the saved file, so a caller that keeps them does not fall
    // back to the old address. The creation lines are the same as in the request.
    EXPECT_EQ(outcome.Sections.Joined(), script);
    EXPECT_EQ(outcome.Sections.Creation, request.Sections.Creation);
}

TEST(GenerationRun, StartColumnGapIsReported) {
    GeneratorFixture f;
    // A start column of 0 counts as none, and the index is the variable's number in the report.
    // The run still succeeds; the outcome only carries the notice, with style 48 where the failed
    // runs above have 16.
    f.state.Codebook.VarStartColumns[3] = 0;
    GenerationRequest request;
    request.Sections = GeneratorFixture::Script("Text=x\r\n");
    const GenerationOutcome outcome = RunGeneration(f.state, request);
    ASSERT_TRUE(outcome.Ok) << outcome.Message;
    EXPECT_EQ(outcome.Style, 48);
    EXPECT_NE(outcome.Message.find("Variable 3 has no starting column"), std::string::npos);
}

} // namespace
