/*
 * Checks how a finished survey is prepared and planned for upload, without sending anything.
 * PrepareTransfer turns a codebook name into a TransferStudy or refuses with a message;
 * PlanSurveyUpload takes that study and an UploadContext and gives back an ordered file list, the
 * survey's link, the folder rewrite it needs, or an error. The fixture writes a codebook into a
 * temporary folder and the tests add the files their cases need, so the order of the writes
 * decides which refusal comes next. The last test also runs the response import over the same
 * bytes, to hold both to one reading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/SafeFile.h"
#include "study/PrivateCodebook.h"
#include "support/TempDir.h"
#include "websurvey/hosting/SurveyUpload.h"
#include "websurvey/publish/OwnServerTransfer.h"
#include "websurvey/responses/ResponseFile.h"

namespace {

// One numeric field, Q1, one character wide at column 1. An entry with "Q1: 4" therefore becomes
// the whole record "4", which the last test relies on.
const char* const kCodebook = "Version: 12.0\r\nLast Modified: 01-01-2024\r\n\r\nName = Q1\r\nFormat = N1\r\n"
                              "StartingColumn = 1 \r\nQuestion = \r\nResponse = \r\nMissingAllowed =-1 \r\n"
                              "CapsLock = 0 \r\nAutoAdvance = 0 \r\n";

// Flattens a plan into strings so that order, target folder and transfer mode are compared in one
// go: top.gif reads "top.gif (binary)" and Demo.pl reads "cgi:Demo.pl".
std::vector<std::string> Remotes(const UploadPlan& plan) {
    std::vector<std::string> names;
    for (const UploadFile& f : plan.Files)
        names.push_back((f.ScriptFolder ? "cgi:" : "") + f.Remote + (f.Text ? "" : " (binary)"));
    return names;
}

class HostingUpload : public ::testing::Test {
protected:
    // Writes the codebook alone. Until a test adds demo.script and the page, PrepareTransfer still
    // refuses.
    void SetUp() override {
        dir.Write("demo.cod", kCodebook);
        context.ProjectPath = dir.Path();
        // The program folder lies inside the test's own folder, so a file written as "program/..."
        // through dir counts as one of the program's files.
        context.ProgramFolder = dir.File("program");
        context.ServerFolder = "survey1";
        context.ServerHost = "hosting.example";
        context.SliderStyle = 2;
    }
    // Needs demo.script and the main page on disk before the call. EXPECT_TRUE is used because
    // gtest's ASSERT macros need a function that returns void; after a failure the study comes
    // back as PrepareTransfer left it.
    TransferStudy Prepared() {
        TransferStudy study;
        std::string message;
        EXPECT_TRUE(PrepareTransfer("demo.cod", dir.Path(), ".asc", study, message)) << message;
        return study;
    }
    TempDir dir;
    UploadContext context;
};

// Each write removes one reason for refusal, so the next message shows which check follows: a
// blank name, then the script, then the page. Success needs neither the server script nor a data
// file on disk.
TEST_F(HostingUpload, PrepareRefusesWhatIsMissing) {
    TransferStudy study;
    std::string message;
    EXPECT_FALSE(PrepareTransfer("  ", dir.Path(), ".asc", study, message));
    EXPECT_EQ(message, "Codebook must be specified.");
    EXPECT_FALSE(PrepareTransfer("demo.cod", dir.Path(), ".asc", study, message));
    EXPECT_EQ(message, dir.File("demo.script") + " not found.");
    // Of two htmlname lines the later one counts, so the page looked for is Demo.htm, not
    // first.htm.
    dir.Write("demo.script", "htmlname=first\r\nhtmlname=Demo\r\n");
    EXPECT_FALSE(PrepareTransfer("demo.cod", dir.Path(), ".asc", study, message));
    EXPECT_EQ(message, "HTML files have not been created.");
    dir.Write("Demo.htm", "<form action=\"/cgi-bin/survey1/Demo.pl\">");
    ASSERT_TRUE(PrepareTransfer("demo.cod", dir.Path(), ".asc", study, message)) << message;
    EXPECT_EQ(study.HtmlName, "Demo");
    EXPECT_EQ(study.DataFilePath, dir.File("demo.dat"));
    EXPECT_EQ(study.LocalResponseFile, dir.File("demo.asc"));
    EXPECT_FALSE(PrepareTransfer("nothing.cod", dir.Path(), ".asc", study, message));
    EXPECT_FALSE(message.empty());
}

TEST_F(HostingUpload, FilesGoInTheirOrder) {
    // The image list repeats the banner and names pic.jpeg twice, with blanks around a semicolon;
    // the plan must hold each of them once.
    dir.Write("demo.script", "htmlname=Demo\r\nwebfolderurl=http://hosting.example/survey1\r\n"
                             "bannerimage=top.gif\r\nimage=top.gif; pic.jpeg ;pic.jpeg\r\nslider q1\r\n"
                             "passwordtype=single\r\nloginbannerimage=login.png\r\nprogressbar=yes\r\n");
    dir.Write("Demo.htm", "<form action=\"/cgi-bin/survey1/Demo.pl\">");
    dir.Write("Demo_start.htm", "x");
    // No script line names ruler_5.gif. It is found through this page, which names it twice behind
    // "./././", and is expected once under its bare name.
    dir.Write("Demo_1.htm", "<img src=\"./././ruler_5.gif\"><img src=\"./././ruler_5.gif\">");
    dir.Write("Demo_2.htm", "x");
    // Numbered pages are taken up to the first gap: 1 and 2 exist, 3 does not, so 4 stays behind
    // although it is on disk.
    dir.Write("Demo_4.htm", "not sent: Demo_3 is missing");
    dir.Write("Demo_closed.htm", "x");
    dir.Write("Demo_cutter.htm", "not sent: it holds the key that clears an address");
    for (const char* name : {"top.gif", "pic.jpeg", "slider.js", "slider2.css", "ruler_5.gif", "blue.gif",
                             "login.png", "password.pl", "Demo.text"})
        dir.Write(name, "x");
    dir.Write("Demo.pl", "#!/usr/bin/perl\n");
    const UploadPlan plan = PlanSurveyUpload(Prepared(), context);
    ASSERT_EQ(plan.Error, "");
    // Web folder files come first and script folder files last. slider2.css takes its number from
    // SliderStyle, set to 2 in the fixture.
    EXPECT_EQ(Remotes(plan), (std::vector<std::string>{
                                 "Demo.htm", "Demo_start.htm", "Demo_1.htm", "Demo_2.htm", "Demo_closed.htm",
                                 "top.gif (binary)", "pic.jpeg (binary)", "slider.js", "slider2.css",
                                 "blue.gif (binary)", "ruler_5.gif (binary)", "login.png (binary)",
                                 "cgi:Demo.pl", "cgi:password.pl", "cgi:Demo.text"}));
    EXPECT_EQ(plan.Link, "http://hosting.example/survey1/Demo.htm");
    // The page already posts to survey1, the folder in the context, so there is nothing to
    // rewrite.
    EXPECT_FALSE(plan.FixFolderReferences);
    EXPECT_TRUE(plan.PasswordSurvey);
    // Counted from 0 in the list above, 12 is Demo.pl and 14 is Demo.text. The survey's script
    // needs the marker and has its permissions set; the text file does not.
    EXPECT_TRUE(plan.Files[12].NeedsMarker && plan.Files[12].Permissions);
    EXPECT_FALSE(plan.Files[14].Permissions);
}

// Each step mends the reason just given and plans again, so a new error also proves that the
// earlier one is gone.
TEST_F(HostingUpload, UnsafeOrIncompleteSurveysSendNothing) {
    dir.Write("demo.script", "htmlname=Demo\r\nwebfolderurl=https://x\r\n");
    dir.Write("Demo.htm", "<form action=\"/cgi-bin/guest/Demo.pl\">");
    // The server script is required: without it no answer could be stored.
    UploadPlan plan = PlanSurveyUpload(Prepared(), context);
    EXPECT_EQ(plan.Error, "The server script " + dir.File("Demo.pl") + " has not been created.");
    dir.Write("Demo.pl", "x");
    // A popup page makes closepopup.htm necessary, and a copy in the program folder is enough to
    // satisfy the plan.
    dir.Write("Demo_popup1.htm", "x");
    plan = PlanSurveyUpload(Prepared(), context);
    EXPECT_NE(plan.Error.find("closepopup.htm is missing"), std::string::npos) << plan.Error;
    dir.Write("program/closepopup.htm", "x");
    plan = PlanSurveyUpload(Prepared(), context);
    ASSERT_EQ(plan.Error, "");
    // Pages made for "guest" post to the new folder once rewritten.
    EXPECT_TRUE(plan.FixFolderReferences);
    EXPECT_EQ(plan.OldFolder, "/guest/");
    EXPECT_EQ(plan.NewFolder, "/survey1/");
    EXPECT_EQ(plan.Link, "https://www.hosting.example/survey1/Demo.htm");
    // A page that holds responses (a download an earlier build allowed wrote
    // the response file over it) stops the upload: it would publish them.
    dir.Write("Demo_popup1.htm", "Orvalis_ID 10.0.0.1\r\nRespondent_ID: ABC\r\nPage_Number: 1\r\n\r\n");
    plan = PlanSurveyUpload(Prepared(), context);
    EXPECT_EQ(plan.Error,
              "Nothing was uploaded: the page \"" + dir.File("Demo_popup1.htm") +
                  "\" holds survey responses instead of the survey, and the upload would publish "
                  "every answer.\r\n\r\nMake the survey again (Generate HTML) before uploading it.");
    // The page is made harmless again, or the next refusal could come from the responses in it and
    // not from the folder name.
    dir.Write("Demo_popup1.htm", "x");
    // A folder name the server gave that is a path is never used.
    context.ServerFolder = "../x";
    EXPECT_FALSE(PlanSurveyUpload(Prepared(), context).Error.empty());
}

TEST_F(HostingUpload, RewrittenCopiesLeaveTheUsersPageAlone) {
    dir.Write("page.htm", "a /guest/ b /guest/");
    // Written for the sake of its folder: tmp is where the copy is to go.
    dir.Write("tmp/keep", "");
    // The replacement itself contains "/guest/" twice. Both matches must be replaced once each and
    // the output not searched again, or the text would keep growing.
    const std::string copy =
        RewrittenCopy(dir.File("page.htm"), "/guest/", "/guest/x/guest/", dir.File("tmp"));
    ASSERT_FALSE(copy.empty());
    std::string text;
    ASSERT_TRUE(ReadWholeFile(copy, text));
    EXPECT_EQ(text, "a /guest/x/guest/ b /guest/x/guest/");
    ASSERT_TRUE(ReadWholeFile(dir.File("page.htm"), text));
    EXPECT_EQ(text, "a /guest/ b /guest/");
    dir.Write("s.pl", "# generated: marker-text\n");
    EXPECT_TRUE(HasScriptMarker(dir.File("s.pl"), "marker-text"));
    EXPECT_FALSE(HasScriptMarker(dir.File("s.pl"), "other"));
}

// A page that a response file replaced is refused whatever its line ends and
// its form, each read beside the import's reading of the same bytes: what
// the import takes answers from never goes up as a page. A page that only
// names the fields is sent.
TEST_F(HostingUpload, APageHoldingResponsesIsRefusedInEveryFormTheImportReads) {
    dir.Write("demo.script", "htmlname=Demo\r\n");
    // The plan refuses a survey without its server script, so the cases that expect no error need
    // this file.
    dir.Write("Demo.pl", "x");
    PrivateCodebook book(dir.Path());
    ASSERT_TRUE(book.Read(dir.File("demo.cod")));
    const std::vector<std::string> entry = {"Orvalis_ID 10.0.0.1", "Respondent_ID: ABC", "Page_Number: 1",
                                            "Date_Time: Mar 5, 2004", "Q1: 4"};
    enum Form { Plain, Utf8Mark, Utf16Le, Utf16Be, Utf16LeUnmarked };
    // Builds the bytes of one form from ASCII text. For UTF-16 each character gets a zero byte,
    // behind it in little endian and before it in big endian: "Q" becomes 51 00 or 00 51. The
    // unmarked form takes the same path with no mark in front.
    const auto encode = [](const std::string& text, Form form) {
        std::string out;
        if (form == Utf8Mark) out = "\xEF\xBB\xBF";
        if (form == Utf16Le) out = "\xFF\xFE";
        if (form == Utf16Be) out = "\xFE\xFF";
        if (form == Plain || form == Utf8Mark) return out + text;
        for (const char c : text) {
            if (form == Utf16Be) out += '\0';
            out += c;
            if (form != Utf16Be) out += '\0';
        }
        return out;
    };
    // The flag at the end of a case sets both expectations: the upload's refusal and the import's
    // one record. A Page_Number line between the two IDs still makes an entry, while a Date_Time
    // line there does not.
    const struct {
        const char* name;
        std::string end;
        Form form;
        std::vector<std::string> lines;
        bool holds;
    } cases[] = {
        {"CR LF", "\r\n", Plain, entry, true},
        {"LF", "\n", Plain, entry, true},
        {"CR", "\r", Plain, entry, true},
        {"CR CR LF", "\r\r\n", Plain, entry, true},
        {"LF CR", "\n\r", Plain, entry, true},
        {"a UTF-8 mark", "\r\n", Utf8Mark, entry, true},
        {"UTF-16 LE", "\r\n", Utf16Le, entry, true},
        {"UTF-16 BE", "\r\n", Utf16Be, entry, true},
        {"UTF-16 LE without a mark", "\r\n", Utf16LeUnmarked, entry, true},
        {"a header line between",
         "\r\r\n",
         Plain,
         {"Orvalis_ID 10.0.0.1", "Page_Number: 1", "Respondent_ID: ABC", "Date_Time: d", "Q1: 4"},
         true},
        {"a survey page",
         "\r\n",
         Plain,
         {"<form action=\"/cgi-bin/survey1/Demo.pl\">", "<input name=\"Orvalis_ID\">",
          "<input name=\"Respondent_ID\">", "Q1: <input name=\"Q1\">"},
         false},
        {"an answer after the header",
         "\r\n",
         Plain,
         {"Orvalis_ID 10.0.0.1", "Date_Time: d", "Respondent_ID: ABC"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (const std::string& line : c.lines)
            text += line + c.end;
        const std::string bytes = encode(text, c.form);
        // The page must be in place before Prepared() runs, since a study without its main page is
        // refused.
        dir.Write("Demo.htm", bytes);
        const UploadPlan plan = PlanSurveyUpload(Prepared(), context);
        EXPECT_EQ(plan.Error, c.holds ? PageHoldsResponsesText(dir.File("Demo.htm")) : "");
        // The import gets the same encoded bytes as the page. If the two readings drift apart, one
        // of these two checks fails for the named case.
        const ResponseRecords read = ReadResponseEntries(book.Tables(), {}, ResponseLines(bytes));
        EXPECT_EQ(read.Records, c.holds ? std::vector<std::string>{"4"} : std::vector<std::string>{});
    }
}

} // namespace
