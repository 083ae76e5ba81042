// The finishing pages: thank-you and closed pages, and the cutter pages of a
// survey that controls repeat answers.
#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/server/ServerFiles.h"

namespace {

// A survey of two question pages, so the thank-you page is number 3 and its file study_3.htm. The
// state is filled just far enough to call ThankyouHTML directly, without running the steps that
// come before it. Cookie and IP control are left unset, and tests that want cutter pages set one
// of them.
struct Finish {
    TempDir project;
    GenerationState state;
    Finish() {
        state.ProjectPath = project.Path();
        state.ProgramFolder = ORVALIS_SHARE_DIR;
        state.StudyName = "Study";
        state.RandomSeed = 3;
        state.PageBaseName = "study";
        state.OutputFolder = project.Path() + "/";
        state.PageCount = 2;
        state.ThankYouPageNumber = 3;
        state.CurrentPage = 3;
        state.NextPageFile = state.OutputFolder + "study_3.htm";
        state.ClosedPageFile = state.OutputFolder + "study_closed.htm";
        state.CookieCutterFile = state.OutputFolder + "study_cookie_cutter.htm";
        state.CookieName = "Orvalis_study";
        SurveySettings& s = state.Settings;
        s.HTML_Thanks = "Thanks <b>a lot</b> & bye";
        s.HTML_ClosedText = "Closed <script>x</script> & done";
        s.HTML_CGI_Bin = "https://example.org/cgi-bin/study.pl";
        s.HTML_WebFolderURL = "https://example.org/study/";
        s.WebDomain = "example.org";
        s.HTML_G_Justification = "center";
        s.HTML_G_Width = "90%";
    }
    // Takes a page from the files staged in the state, not from the disk, by its full path. A page
    // that was never staged gives "(not made)", which an empty page would not.
    std::string Page(const std::string& name) const {
        const std::string* text = state.StagedFile(state.OutputFolder + name);
        return text ? *text : std::string("(not made)");
    }
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(FinishingPages, ThanksAsGivenClosedTextEscapedNoCuttersWithoutControl) {
    Finish f;
    ThankyouHTML(f.state);
    ASSERT_FALSE(f.state.Failed) << f.state.ErrorMessage;
    const std::string thanks = f.Page("study_3.htm");
    // The thanks are the owner's own HTML and pass through with tags and the bare "&" unchanged,
    // while the closed text further down is plain text and has its tags and "&" escaped.
    EXPECT_TRUE(Has(thanks, "Thanks <b>a lot</b> & bye")) << thanks;
    EXPECT_TRUE(Has(thanks, "<a name=\"Thankyoupage_Bookmark\"></a>"));
    EXPECT_TRUE(Has(thanks, "<td align=\"center\" width=\"100%\">"));
    // 18 characters are the two closing tags with their line endings, 9 each, so nothing may
    // follow them.
    EXPECT_EQ(thanks.substr(thanks.size() - 18), "</body>\r\n</html>\r\n");
    const std::string closed = f.Page("study_closed.htm");
    EXPECT_TRUE(Has(closed, "Closed &lt;script&gt;x&lt;/script&gt; &amp; done")) << closed;
    EXPECT_FALSE(Has(closed, "<script>x"));
    EXPECT_EQ(f.Page("study_cutter.htm"), "(not made)");
    EXPECT_EQ(f.Page("study_cookie_cutter.htm"), "(not made)");
    // No finish link without both its address and its text.
    EXPECT_FALSE(Has(thanks, "#0000FF"));
    // The state keeps the kind of the page made last. Without cutter pages that is the closed
    // page; in the next test it is the cookie cutter page.
    EXPECT_EQ(f.state.PageKind, kClosedPage);
}

TEST(FinishingPages, CutterPagesFinishLinkAndRepeatedHeading) {
    struct Case {
        int giveCookie, ipControl, secure;
        bool autoSubmit, cookieScript;
    };
    // Cookie control or IP control alone is enough to get both cutter pages. The cookie script
    // appears only where cookies are given, so not in the second case, and the secure setting
    // takes away the automatic submit in the third.
    const Case cases[] = {{3, 0, 0, true, true}, {0, 1, 0, true, false}, {1, 1, 1, false, true}};
    for (const Case& c : cases) {
        Finish f;
        SurveySettings& s = f.state.Settings;
        s.HTML_GiveCookie = static_cast<int16_t>(c.giveCookie);
        s.HTML_IPControl = static_cast<int16_t>(c.ipControl);
        s.HTML_SecureCutter = static_cast<int16_t>(c.secure);
        s.HTML_FinishURL = "https://example.org/";
        s.HTML_FinishText = "Home";
        s.HTML_RepeatHeading = 1;
        f.state.PageHeading = "Our Survey";
        ThankyouHTML(f.state);
        ASSERT_FALSE(f.state.Failed) << f.state.ErrorMessage;
        const std::string cutter = f.Page("study_cutter.htm");
        EXPECT_TRUE(Has(cutter, "action='https://example.org/cgi-bin/study.pl'")) << cutter;
        EXPECT_TRUE(Has(cutter, "Survey: study"));
        EXPECT_EQ(Has(cutter, "<body onLoad='auto()'>"), c.autoSubmit);
        const std::string cookie = f.Page("study_cookie_cutter.htm");
        EXPECT_TRUE(Has(cookie, "The cookie has been deleted."));
        // The way back leads to the survey's start page: the web folder address, the base name and
        // ".htm".
        EXPECT_TRUE(Has(cookie, "<a href=\"https://example.org/study/study.htm\">"));
        EXPECT_EQ(Has(cookie, "var name = \"Orvalis_study\";"), c.cookieScript) << cookie;
        const std::string thanks = f.Page("study_3.htm");
        EXPECT_TRUE(Has(thanks, "<a href=\"https://example.org/\">\r\n<font style=\"font-family: "));
        EXPECT_TRUE(Has(thanks, "<strong>Home</strong></font></a></p>"));
        // The heading again, the thanks in the title's style under it.
        EXPECT_LT(thanks.find("Our Survey"), thanks.find("Thanks <b>a lot</b>"));
        EXPECT_EQ(f.state.PageKind, kCookieCutterPage);
    }
}

// Addresses go into the links and forms of the finishing pages escaped as in
// every other page: a bare "&" as "&amp;", quotes of either kind as
// references.
TEST(FinishingPages, AddressesInLinksAndFormsAreEscaped) {
    Finish f;
    SurveySettings& s = f.state.Settings;
    s.HTML_FinishURL = "https://example.org/end?a=1&copy=2&q=\"it's\"";
    s.HTML_FinishText = "Home";
    s.HTML_CGI_Bin = "https://example.org/cgi-bin/study.pl?x=1&y='2'";
    // Needed to get the cutter page at all, since its form is checked below.
    s.HTML_IPControl = 1;
    ThankyouHTML(f.state);
    ASSERT_FALSE(f.state.Failed) << f.state.ErrorMessage;
    const std::string thanks = f.Page("study_3.htm");
    EXPECT_TRUE(Has(thanks, "<a href=\"https://example.org/end?a=1&amp;copy=2&amp;q=&quot;it&#39;s&quot;\">"))
        << thanks;
    const std::string cutter = f.Page("study_cutter.htm");
    // This attribute stands in single quotes while the finish link uses double ones, so both kinds
    // of quote must be escaped or one of the two would end early.
    EXPECT_TRUE(Has(cutter, "action='https://example.org/cgi-bin/study.pl?x=1&amp;y=&#39;2&#39;'")) << cutter;
}
