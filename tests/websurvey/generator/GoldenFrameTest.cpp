// Whole pages of a small script compared byte for byte with pages checked by
// hand: the page frame, text elements, page end and the page script, for a
// two-page survey and for a popup.
#include <gtest/gtest.h>

#include <cstdlib>

#include "GeneratorFixture.h"
#include "base/SafeFile.h"
#include "websurvey/generator/run/GenerationRun.h"

namespace {

// Ends in a slash because page names are appended to it directly.
const std::string kGolden = std::string(ORVALIS_FIXTURES) + "/websurvey/pageframe/";

constexpr std::string_view kAdvanced =
    "PageNumbers=Yes\r\nProgressBar=Yes\r\nContinueButtonText=Next\r\nSubmitButtonText=Send\r\n"
    "FootnoteText=Questions? Write to us.\r\nFootnoteURL=https://example.org/contact\r\n"
    "Email=@example.org\r\nMethod=file\r\nCookie=Partial\r\nCache=No\r\nIndex=No\r\nHelpLinkText=Help\r\n"
    "HelpWindowWidth=400\r\nHelpWindowHeight=300\r\nGJustification=center\r\nGBgColor=#FFFFFF\r\nGBorder="
    "0\r\n"
    "GCellpadding=8\r\nGCellspacing=0\r\nGWidth=80%\r\nHeadingFontFace=Arial\r\nHeadingFontSize=18\r\n"
    "HeadingBold=Yes\r\nHeadingJustification=center\r\nHeadingColor=#000080\r\nTextFontFace=Arial\r\n"
    "TextFontSize=10\r\nTextColor=#000000\r\nTextJustification=left\r\nIFontFace=Arial\r\nIFontSize=10\r\n"
    "IColor=#000000\r\nIJustification=left\r\nIBgColor=#EEEEEE\r\nIBorder=0\r\nICellpadding=4\r\n"
    "ICellspacing=0\r\nIWidth=100%\r\nIBorderColor=#808080\r\nFootnoteFontFace=Arial\r\nFootnoteFontSize="
    "8\r\n"
    "FootnoteColor=#808080\r\nFootnoteJustification=center\r\n";

// Setting lines come before the line that uses them: HelpText before the Instructions line ending
// in helpwindow, LinkURL and LinkText before the Text line ending in link. NEWPAGE starts the
// second page, and the POPUP block yields a page of its own, so together with the help text four
// pages are compared.
constexpr std::string_view kCreation =
    "Text=Welcome, (*age*) visitor.\r\nHelpText=Answer as you like.\r\nInstructions=Read this first "
    "helpwindow\r\n"
    "BlankLine\r\nNEWPAGE\r\nLinkURL=https://example.org/\r\nLinkText=Our site\r\n"
    "Text=The end link\r\nPOPUP\r\nTitle=More\r\nPOPUP END\r\n";

TEST(GoldenFrame, TwoPagesAndAPopup) {
    GeneratorFixture f;
    GenerationRequest request;
    // The primary settings are given in full here, since the fixture's default has no BannerImage
    // line.
    request.Sections =
        GeneratorFixture::Script(kCreation, kAdvanced,
                                 "HTMLName=Study\r\nBannerImage=logo.gif\r\nHeading=Our <b>Survey</b>\r\n"
                                 "WebFolderURL=https://surveys.example.org/study/\r\n");
    const GenerationOutcome outcome = RunGeneration(f.state, request);
    ASSERT_TRUE(outcome.Ok) << outcome.Message;
    for (const char* name : {"Study_1.htm", "Study_2.htm", "Study_popup1.htm", "Study_help1.htm"}) {
        SCOPED_TRACE(name);
        std::string made;
        std::string golden;
        // An unreadable page ends the test here, so two empty strings cannot pass as equal.
        ASSERT_TRUE(ReadWholeFile(f.project.File(name), made));
        // With this variable set, the page made in this run replaces the golden file before it is
        // read back, so the comparison below holds by itself. Such a run renews the goldens, which
        // then need checking by hand again.
        if (std::getenv("ORVALIS_WRITE_GOLDEN") != nullptr) {
            ASSERT_TRUE(ReplaceFile(kGolden + name, made));
        }
        ASSERT_TRUE(ReadWholeFile(kGolden + name, golden));
        EXPECT_EQ(made, golden);
    }
}

} // namespace
