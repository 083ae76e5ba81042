// The writers of a page: its frame, text elements, end and pipe fields, and
// the line dispatcher that calls them.
#include <gtest/gtest.h>

#include "GeneratorFixture.h"
#include "websurvey/generator/PageFrame.h"
#include "websurvey/generator/PageText.h"
#include "websurvey/generator/ScriptPreparation.h"
#include "websurvey/generator/run/LineDispatcher.h"
#include "websurvey/generator/run/PageEnd.h"

namespace {

// Puts the state where a run would have it with the first page open, so the writers can be called
// one at a time. The HTML_I_ and HTML_Q_ values differ in font, size, colour, width and padding,
// which lets a test tell from the markup which set a block was written with.
struct PageFixture : GeneratorFixture {
    PageFixture() {
        SurveySettings& s = state.Settings;
        s.HTML_I_FontFace = "Arial";
        s.HTML_I_FontSize = "10";
        s.HTML_I_Color = "#000080";
        // Switches of this kind are on at -1 and off at 0; this one wraps the instruction text in
        // a bold tag.
        s.HTML_I_Bold = -1;
        s.HTML_I_Justification = "left";
        s.HTML_I_Border = "1";
        s.HTML_I_Cellpadding = "4";
        s.HTML_I_Cellspacing = "0";
        s.HTML_I_Width = "90%";
        s.HTML_I_Bgcolor = "#EEEEEE";
        s.HTML_I_BorderColor = "#808080";
        s.HTML_Q_FontFace = "Verdana";
        s.HTML_Q_FontSize = "11";
        s.HTML_Q_Color = "#000000";
        s.HTML_Q_Justification = "left";
        s.HTML_Q_Border = "0";
        s.HTML_Q_Cellpadding = "2";
        s.HTML_Q_Cellspacing = "1";
        s.HTML_Q_Width = "100%";
        s.HTML_Q_Bgcolor = "#FFFFFF";
        s.HTML_Q_BorderColor = "#000000";
        s.HTML_G_Justification = "center";
        s.HTML_Text_FontFace = "Times";
        s.HTML_HelpLinkText = "Help";
        s.HTML_WebFolderURL = "https://surveys.example.org/study/";
        state.PageBaseName = "Study";
        // The closing slash is needed, as file names are appended to the folder without a
        // separator.
        state.OutputFolder = project.Path() + "/";
        state.OutputFilePath = state.OutputFolder + "Study_1.htm";
        state.PageOpen = true;
    }
};

TEST(PageText, InstructionBlockWaitsAndTakesTheBlankLine) {
    PageFixture f;
    // The last argument picks the settings: 1 gives the HTML_I_ look (Arial, 10pt), 2 the HTML_Q_
    // look (Verdana, 11pt). The block goes to PendingHTML and not to PageText, so that what
    // follows can still be attached to it.
    Instructions(f.state, "Rate <b>each</b> item & \"say\" why", 1);
    EXPECT_EQ(f.state.PageText, "");
    BlankLine(f.state);
    // A second block pushes out the held one. The first block and its blank line reach PageText
    // together, in script order, while this one takes over PendingHTML.
    Instructions(f.state, "Your age?", 2);
    // The width setting of 90% goes on the cell, while the table stays at 100%. Bold tags typed in
    // the script survive, but the ampersand and the quotes are escaped.
    EXPECT_EQ(
        f.state.PageText,
        "<div align=\"center\">\r\n<center>\r\n<table border=\"1\" cellpadding=\"4\" cellspacing=\"0\" "
        "width=\"100%\" bordercolor=\"#808080\">\r\n<tr>\r\n<td width=\"90%\" bgcolor=\"#EEEEEE\" "
        "align=\"left\"><font style=\"font-family: Arial; font-size: 10pt; color: #000080;\"><b>Rate "
        "<b>each</b> item &amp; &quot;say&quot; why</b></font><br />\r\n</td></tr></table></center></div>\r\n"
        "<p> </p>\r\n\r\n");
    EXPECT_NE(f.state.PendingHTML.find(
                  "<td width=\"100%\" bgcolor=\"#FFFFFF\" align=\"left\"><font "
                  "style=\"font-family: Verdana; font-size: 11pt; color: #000000;\">Your age?"),
              std::string::npos);
    // A heading writes the held question block first.
    Heading_Title_Text(f.state, kTextObject, "Next");
    EXPECT_EQ(f.state.PendingHTML, "");
    EXPECT_LT(f.state.PageText.find("Your age?"), f.state.PageText.find("Next"));
}

TEST(PageText, BannerImagesAndThePageNote) {
    PageFixture f;
    f.state.Settings.HTML_PageNumbers = -1;
    f.state.PageCount = 3;
    f.state.CurrentPage = 1;
    // The list is split at semicolons, folders are cut from a path, and spaces around a name are
    // dropped. The closing semicolon adds no empty image, so two images come out. The page note
    // follows them because page numbers are on and this is page 1 of 3.
    InsertBannerImage(f.state, "C:\\Pictures\\logo.gif; top.png;", 1);
    EXPECT_EQ(f.state.PageText,
              "<p align=\"center\">\r\n&nbsp;<img src=\"./././logo.gif\" />&nbsp;&nbsp;<img "
              "src=\"./././top.png\" />&nbsp;<br /><font face=\"Times\" size=\"1\" "
              "color=\"#000000\">Page 1 of 3</font></p>\r\n\r\n");
    // The heading under the banner does not repeat the note.
    Heading_Title_Text(f.state, kHeadingObject, "Survey");
    EXPECT_EQ(CountOf(f.state.PageText, "Page 1 of 3"), 1);

    // The note needs page numbers switched on, no popup, more than one page, and a current page
    // within the count. The first row meets these conditions; the others break one each: a popup,
    // a survey of a single page, page 4 of 3, and the switch at 0.
    struct Case {
        int popup, page, count, numbers;
        bool shown;
    } cases[] = {{0, 2, 3, -1, true},
                 {1, 1, 3, -1, false},
                 {0, 1, 1, -1, false},
                 {0, 4, 3, -1, false},
                 {0, 1, 3, 0, false}};
    for (const Case& c : cases) {
        f.state.CurrentPopup = static_cast<int16_t>(c.popup);
        f.state.CurrentPage = static_cast<int16_t>(c.page);
        f.state.PageCount = static_cast<int16_t>(c.count);
        f.state.Settings.HTML_PageNumbers = static_cast<int16_t>(c.numbers);
        EXPECT_EQ(!PageOfPagesNote(f.state).empty(), c.shown) << c.popup << " " << c.page << " " << c.count;
    }
}

TEST(PageText, HelpWindowsAreNumberedAndGivenNamesAreKept) {
    PageFixture f;
    std::string href;
    f.state.Settings.HelpText = "Choose <b>one</b> & go";
    HelpWindow(f.state, href);
    EXPECT_EQ(href, "<a href=\"javascript: OpenWindow('Study_help1.htm')\"><font style=\"font-family: Arial; "
                    "font-size: 10pt;\"><b>Help</b></font></a>");
    // HelpText was emptied by the first call, yet this call still makes a page and takes the next
    // number.
    HelpWindow(f.state, href);
    EXPECT_NE(href.find("Study_help2.htm"), std::string::npos);
    // Generated pages are looked up in the state by full path. The result is null for a path that
    // was not staged, hence the assertion before it is used.
    const std::string* page = f.state.StagedFile(f.state.OutputFolder + "Study_help1.htm");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->find("<p align=\"left\">\r\nChoose <b>one</b> &amp; go</p>\r\n"), std::string::npos);
    EXPECT_EQ(f.state.Settings.HelpText, "");

    // A given file name is linked with its extension turned from .html into .htm, and no help page
    // is made for it.
    f.state.Settings.HelpFileName = "notes.html";
    HelpWindow(f.state, href);
    EXPECT_NE(href.find("OpenWindow('notes.htm')"), std::string::npos);
    // A full address is linked as it stands, .php ending included.
    f.state.Settings.HelpFileName = "https://example.org/help.php";
    HelpWindow(f.state, href);
    EXPECT_NE(href.find("OpenWindow('https://example.org/help.php')"), std::string::npos);
    // Both totals stay at 2: the two numbered pages count, the two given names do not.
    EXPECT_EQ(f.state.StagedFiles.size(), 2u);
    EXPECT_EQ(f.state.HelpPageCount, 2);
}

TEST(PageFrame, HiddenFieldsCarryTheSurveyInOrderAndEscaped) {
    PageFixture f;
    SurveySettings& s = f.state.Settings;
    s.HTML_EMail = "@example.org";
    // Although a folder is set here, the directory field below is expected to be empty, so the
    // server path does not appear in it.
    s.HTML_Directory = "/var/data/";
    s.HTML_Method = "file";
    s.HTML_CGI_Bin = "https://surveys.example.org/cgi-bin/Study.pl";
    s.HTML_G_Bgcolor = "#FFFFFF\" onload=\"alert(1)";
    f.state.HTMLName = "Study";
    f.state.RetainList = "/AGE/";
    f.state.ThankYouPageNumber = 3;
    f.state.PageCount = 2;
    f.state.CurrentPage = 1;
    SetPageTheme(f.state);
    BeginHTML(f.state, kSurveyPage);
    // A reference, not a copy: after another BeginHTML it would show the new page.
    const std::string& page = f.state.PageText;
    const char* fields[] = {
        "<input type=\"hidden\" name=\"directory\" value=\"\">",
        "<input type=\"hidden\" name=\"method\" value=\"file\">",
        "<input type=\"hidden\" name=\"recipient\" value=\"Study@example.org\">",
        "<input type=\"hidden\" name=\"studyname\" value=\"Study\">",
        "<input type=\"hidden\" name=\"basename\" value=\"Study\">",
        "<input type=\"hidden\" name=\"nexturl\" value=\"https://surveys.example.org/study/Study_2.htm\">",
        "<input type=\"hidden\" name=\"currentpage\" value=\"1\">",
        "<input type=\"hidden\" name=\"thankyoupage\" value=\"3\">",
        "<input type=\"hidden\" name=\"cache\" value=\"0\">",
        "<input type=\"hidden\" name=\"FileExt\" value=\"txt\">",
        "<input type=\"hidden\" name=\"cookiecontrol\" value=\"0\">",
        "<input type=\"hidden\" name=\"IPControl\" value=\"0\">",
        "<input type=\"hidden\" name=\"retain\" value=\"/AGE/\">",
        "<!-- Orvalis for Windows -->",
    };
    // The search for a field starts where the previous one was found, so a field that is present
    // but out of order fails as well.
    size_t at = 0;
    for (const char* field : fields) {
        const size_t found = page.find(std::string(field) + "\r\n", at);
        ASSERT_NE(found, std::string::npos) << field;
        at = found;
    }
    EXPECT_NE(page.find("<!-- If you have received this survey by e-mail"), std::string::npos);
    EXPECT_NE(page.find("<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\">"), std::string::npos);
    EXPECT_NE(page.find("<!-- Page: 1 -->"), std::string::npos);
    EXPECT_NE(page.find("<div align=\"center\">\r\n<center>\r\n"), std::string::npos);
    // A quote in a setting does not end the attribute.
    EXPECT_NE(page.find("<body bgcolor=\"#FFFFFF&quot; onload=&quot;alert(1)\">"), std::string::npos);

    // In a popup the next address is closepopup.htm instead of the following survey page. The
    // e-mail note of the first call is gone too, which shows that BeginHTML starts PageText afresh
    // and does not append.
    f.state.CurrentPopup = 2;
    f.state.CurrentPage = 2;
    BeginHTML(f.state, kSurveyPage);
    EXPECT_NE(
        f.state.PageText.find("name=\"nexturl\" value=\"https://surveys.example.org/study/closepopup.htm\""),
        std::string::npos);
    EXPECT_EQ(f.state.PageText.find("received this survey by e-mail"), std::string::npos);
}

TEST(PageFrame, FinishingPageKindsAndRestartDelay) {
    PageFixture f;
    SurveySettings& s = f.state.Settings;
    s.RestartSeconds = 40; // past the old 16-bit limit of 32 seconds
    s.HTML_GiveCookie = 1;
    s.WebDomain = "example.org";
    f.state.CookieName = "Orvalis_Study";
    f.state.HTMLName = "Study";
    f.state.CurrentPage = 3;
    BeginHTML(f.state, kThankYouPage);
    // The delay is written in milliseconds: 40 seconds times 1000 gives 40000, more than a signed
    // 16-bit number holds (32767). When it runs out, the browser returns to the survey's start
    // page, Study.htm.
    EXPECT_NE(f.state.PageText.find(" onload=\"timer=setTimeout('recycle()',40000)\">"), std::string::npos);
    EXPECT_NE(f.state.PageText.find("   window.location = 'https://surveys.example.org/study/Study.htm'"),
              std::string::npos);
    EXPECT_EQ(f.state.PageText.find(ScriptOpenTag), std::string::npos);
    // A thank-you page keeps the form and its marker comment but carries no hidden fields.
    EXPECT_NE(f.state.PageText.find("<form name=\"OrvalisForm\">\r\n<!-- Orvalis for Windows -->\r\n</form>"),
              std::string::npos);

    // The closed page is the barest kind, without META tags or table rows. Its background is empty
    // because this test sets no HTML_G_Bgcolor.
    BeginHTML(f.state, kClosedPage);
    EXPECT_NE(f.state.PageText.find("\r\n</head>\r\n<body bgcolor=\"\">\r\n"), std::string::npos);
    EXPECT_EQ(f.state.PageText.find("META"), std::string::npos);
    EXPECT_EQ(f.state.PageText.find("<tr>"), std::string::npos);

    BeginHTML(f.state, kCookieCutterPage);
    EXPECT_NE(f.state.PageText.find("    var name = \"Orvalis_Study\";"), std::string::npos);
    // WebDomain is given without a leading dot; the dot is added when the cookie's domain is
    // written.
    EXPECT_NE(f.state.PageText.find("\";path=/; domain=.example.org\";"), std::string::npos);

    // ID cookies: an empty script block on survey pages.
    BeginHTML(f.state, kSurveyPage);
    EXPECT_NE(
        f.state.PageText.find(std::string(ScriptOpenTag) + "\r\n\r\n\r\n" + std::string(ScriptCloseTag)),
        std::string::npos);
}

TEST(PageEnd, ProgressBarButtonAndFootnote) {
    PageFixture f;
    SurveySettings& s = f.state.Settings;
    s.HTML_ProgressBar = -1;
    s.HTML_ContinueButton = "Next";
    s.HTML_EndButton = "Send";
    s.HTML_FootnoteText = "About us";
    s.FootnoteURL = "  https://example.org/  ";
    f.state.PageCount = 3;
    // The bar has 12 cells, filled in proportion to the page: page 1 of 3 gives 1 * 12 / 3 = 4
    // blue and 8 grey. The last page shows the end button. A popup has no bar and keeps the
    // continue button even when the current page is the last one.
    struct Case {
        int page, popup, blue, grey;
        const char* button;
    } cases[] = {{1, 0, 4, 8, "Next"}, {2, 0, 8, 4, "Next"}, {3, 0, 12, 0, "Send"}, {3, 1, 0, 0, "Next"}};
    for (const Case& c : cases) {
        f.state.CurrentPage = static_cast<int16_t>(c.page);
        f.state.CurrentPopup = static_cast<int16_t>(c.popup);
        // Each case gets a path of its own, such as p30 and p31 for page 3 without and with the
        // popup, so the lookup below finds the page this case has just ended.
        f.state.OutputFilePath =
            f.state.OutputFolder + "p" + std::to_string(c.page) + std::to_string(c.popup);
        // EndHTML finishes the page held in PageText and stages it under OutputFilePath, so the
        // text and the open mark are set up again for each case.
        f.state.PageText = "<html>\r\n";
        f.state.PageOpen = true;
        EndHTML(f.state);
        const std::string* page = f.state.StagedFile(f.state.OutputFilePath);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(CountOf(*page, "blue.gif"), c.blue) << c.page;
        EXPECT_EQ(CountOf(*page, "grey.gif"), c.grey) << c.page;
        EXPECT_NE(page->find(std::string("value=\"") + c.button + "\">"), std::string::npos);
        EXPECT_NE(page->find("<a href=\"https://example.org/\" target=\"_blank\">\r\nAbout us\r\n</a>"),
                  std::string::npos);
        EXPECT_TRUE(page->ends_with("</body>\r\n</html>\r\n"));
    }
    // The spaces are trimmed in the setting itself, not just in the markup.
    EXPECT_EQ(s.FootnoteURL, "https://example.org/");
}

TEST(PageEnd, PipedAnswersGetTheirLabels) {
    GeneratorFixture f;
    // Label lists gain a leading ^^, and a branch target such as ;V4 is cut off. The fields go in
    // front of the marker comment, and a page that gained one ends with an extra CR LF. A
    // reference by number is written as V and the number even where the variable has a name: (*3*)
    // becomes V3, not R2.
    struct Case {
        std::string page;
        std::string expected;
    } cases[] = {
        // A name in other letter case is written as the codebook has it; the
        // branch target is not part of the label.
        {"<!-- Orvalis for Windows -->\r\nYou are (*age*).\r\n",
         "<input type=\"hidden\" name=\"AGE_pipe\" value=\"^^1=Under 30^^2=30 and over^^\">\r\n<!-- Orvalis "
         "for "
         "Windows -->\r\nYou are (*AGE*).\r\n\r\n"},
        // A number names the variable; a second reference adds no second field.
        {"<!-- Orvalis for Windows -->\r\n(*5*) (*5*) (*3*)\r\n",
         "<input type=\"hidden\" name=\"V5_pipe\" value=\"^^1=Yes^^2=No^^\">\r\n<input type=\"hidden\" "
         "name=\"V3_pipe\" value=\"^^1=Low^^2=High^^\">\r\n<!-- Orvalis for Windows -->\r\n(*V5*) (*V5*) "
         "(*V3*)\r\n\r\n"},
        // No labels, or no such variable: the page stays as written.
        {"<!-- Orvalis for Windows -->\r\n(*q4*) (*nobody*)\r\n",
         "<!-- Orvalis for Windows -->\r\n(*q4*) (*nobody*)\r\n"},
        // An unfinished mark does not keep the others from their fields.
        {"<!-- Orvalis for Windows -->\r\n(*R2*) and (*AGE\r\n",
         "<input type=\"hidden\" name=\"R2_pipe\" value=\"^^1=Low^^2=High^^\">\r\n<!-- Orvalis for Windows "
         "-->\r\n"
         "(*R2*) and (*AGE\r\n\r\n"},
    };
    for (const Case& c : cases) {
        std::string page = c.page;
        AddPipeFields(f.state, page);
        EXPECT_EQ(page, c.expected);
    }
    // Variable 1 is overwritten in place, so the count stays at 5. Its label now holds characters
    // that would break the value attribute unless they are escaped.
    f.AddVariable(1, "AGE", "", "1=<Under> \"30\"^^");
    std::string page = "<!-- Orvalis for Windows -->(*AGE*)";
    AddPipeFields(f.state, page);
    EXPECT_NE(page.find("value=\"^^1=&lt;Under&gt; &quot;30&quot;^^\""), std::string::npos);
    EXPECT_FALSE(f.state.Failed);
    // Unlike an unknown name, which is left on the page as written, this number stops the run.
    page = "(*2001*)";
    AddPipeFields(f.state, page);
    EXPECT_TRUE(f.state.Failed);
}

TEST(LineDispatcher, ElementsSettingsRotationAndPopupLines) {
    PageFixture f;
    // Set up after the codebook is filled and before the first line is evaluated.
    BuildGeneratorNameTable(f.state);
    f.state.Settings.LinkText = "More";
    // A closing word link or helpwindow is an instruction, not text, and is taken off what is
    // shown. LinkURL and the LinkText set above stay in force after the Text line, since the bare
    // link line at the end still uses both.
    for (std::string line : {"Title=Welcome", "LinkURL=https://example.org/more", "Text=See the rules link",
                             "Instructions=Answer all helpwindow", "link"}) {
        EvaluateLine(f.state, line);
    }
    EXPECT_NE(f.state.PageText.find("Welcome</font></p>"), std::string::npos);
    EXPECT_NE(f.state.PageText.find("See the rules</font></p>"), std::string::npos);
    EXPECT_EQ(f.state.PageUsesHelpWindow, -1) << f.state.PendingHTML;
    // The help link and the link line are glued to the held instruction block.
    EXPECT_NE(f.state.PendingHTML.find("Answer all</b>&nbsp;&nbsp;&nbsp;<a href=\"javascript: "
                                       "OpenWindow('Study_help1.htm')\">"),
              std::string::npos);
    EXPECT_TRUE(
        f.state.PendingHTML.ends_with("<a href=\"https://example.org/more\"><font style=\"font-family: "
                                      "Arial; font-size: 10pt;\"><b>More</b></font></a>"));

    // Popup lines are skipped on survey pages, setting lines included.
    const std::string before = f.state.PageText;
    // The closing line is in mixed case on purpose, unlike the opening one. Had the button line
    // been obeyed, the continue button would read Go instead of staying empty.
    for (std::string line : {"POPUP", "Title=Inside", "ContinueButtonText=Go", "Popup End"})
        EvaluateLine(f.state, line);
    EXPECT_EQ(f.state.PageText, before);
    EXPECT_EQ(f.state.Settings.HTML_ContinueButton, "");

    // The settings pass takes the heading and banner for the page top.
    f.state.SettingsPass = -1;
    std::string heading = "Heading=Top";
    EvaluateLine(f.state, heading);
    f.state.SettingsPass = 0;
    EXPECT_EQ(f.state.PageHeading, "Top");
    EXPECT_EQ(f.state.PageText, before);
}

TEST(LineDispatcher, QuestionLinesOfUnknownVariablesStopTheRun) {
    PageFixture f;
    BuildGeneratorNameTable(f.state);
    // The fixture's codebook ends at variable 5, so V9 lies outside it. The message quotes the
    // script line and the codebook's size, which helps the script's author find the mistake.
    std::string line = "TEXTBOX V9";
    EvaluateLine(f.state, line);
    EXPECT_TRUE(f.state.Failed);
    EXPECT_EQ(f.state.ErrorMessage,
              "The line \"TEXTBOX V9\" names variables that are not in the codebook (it has 5).");
}

} // namespace
