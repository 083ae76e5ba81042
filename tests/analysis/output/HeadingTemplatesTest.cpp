/*
 * Checks how heading and footnote templates in RTF become the blocks printed on the results pages.
 * LoadHeadingTemplates reads the two files, removes their document set-up and splits the heading
 * file at its title field; ReplaceHeadingFields then fills the templates from State().Texts and
 * measures their heights. Templates, texts and PageNumber must therefore be in the writer's state
 * before the fields are replaced. RtfPlainText and RtfSelection are also tested alone, with whole,
 * cut-off and random input.
 */
#include "analysis/output/HeadingTemplates.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "WriterFixture.h"
#include "base/Paths.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using HeadingTemplates = WriterTest;

// A heading template as a word processor saves it: font, colour and style
// tables, document information, page set-up codes, a title field in mixed
// case and a page field after a Unicode dash.
const char* const kWordProcessorHeading =
    "{\\rtf1\\ansi\\deff3\\adeflang1025\r\n"
    "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f1\\froman\\fprq2\\fcharset2 Symbol;}"
    "{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}"
    "{\\f4\\fswiss\\fprq2\\fcharset0 Liberation Sans{\\*\\falt Arial};}}\r\n"
    "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "{\\stylesheet{\\s0\\snext0\\hich\\af5\\dbch\\af6\\afs24\\loch\\f3\\fs24\\lang2057 Normal;}\r\n"
    "{\\s15\\sbasedon0\\snext16\\sb240\\sa120\\keepn\\loch\\f4\\fs28 Heading;}\r\n"
    "}{\\*\\generator LibreOffice/7.4.7.2$Linux_X86_64}{\\info{\\creatim\\yr2024\\mo3\\dy1\\hr10\\min5}}"
    "{\\*\\userprops}\\deftab709\r\n"
    "\\hyphauto1\\viewscale100\r\n"
    "{\\*\\pgdsctbl\r\n"
    "{\\pgdsc0\\pgdscuse451\\pgwsxn12240\\pghsxn15840\\marglsxn1134\\margrsxn1134\\pgdscnxt0 Default Page "
    "Style;}}\r\n"
    "\\formshade{\\*\\pgdscno0}\\paperh15840\\paperw12240\\margl1134\\margr1134\\margt1134\\margb1134\\sectd"
    "\\sbknone\\sectunlocked1\\pgndec\\pgwsxn12240\\pghsxn15840\\marglsxn1134\\margrsxn1134\\ftnbj\\ftnstart1"
    "\\aenddoc\\aftnrstcont\r\n"
    "{\\*\\ftnsep\\chftnsep}\\pgndec\\pard\\plain "
    "\\s0\\hich\\af5\\dbch\\af6\\afs24\\ql\\nowidctlpar\\ltrpar\\cf0"
    "\\loch\\f3\\fs24\\lang2057{\\b\\hich\\af4\\loch\\f4\\fs28\\loch\r\n"
    "(HEADING)}\r\n"
    "\\par \\pard\\plain \\s0\\hich\\af5\\qc\\nowidctlpar\\ltrpar\\cf0\\loch\\f3\\fs24{\\i\\loch\r\n"
    "(Title)}{\\loch\r\n"
    " \\u8211\\'96 (Page ##)}\r\n"
    "\\par }";

// Here \paperw stands after \deftab, so cutting the header at \deftab does not remove it. The
// loading and selection tests check that it is gone all the same.
const char* const kFootnoteTemplate = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\deftab720\\paperw12240 "
                                      "\\pard\\plain\\qr\\fs16 (FOOTNOTE)  (Page ##)\\par }";

TEST_F(HeadingTemplates, StripRTFHeaderKeepsTheBodyFromDeftab) {
    struct Case {
        std::string text, stripped;
    };
    // Everything between the opening brace and \deftab is dropped, and the brace itself stays so
    // that the closing one still has its partner. Without a \deftab there is no place to cut and
    // the text is left alone.
    const Case cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\deftab720\\pard Hello\\par }",
         "{\\deftab720\\pard Hello\\par }"},
        {"{\\rtf1 no default tab}", "{\\rtf1 no default tab}"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        StripRTFHeader(text);
        EXPECT_EQ(text, c.stripped);
    }
}

TEST_F(HeadingTemplates, PageBookmarkFillsOrRemovesTheFirstPageField) {
    struct Case {
        std::string text;
        int numbering;
        std::string result;
    };
    // With numbering on (-1) the two parentheses go and "##" becomes the page number, behind an
    // empty bookmark named after the page. With numbering off the whole stretch from "(" to ")"
    // goes, but not the blanks around it, so "Results  end" keeps two. A field lacking either
    // parenthesis is left as it stands.
    const Case cases[] = {
        {"Results (Page ##) end", -1, "Results Page {\\*\\bkmkstart p3}{\\*\\bkmkend p3}3 end"},
        {"Results (Page ## of all) end", -1, "Results Page {\\*\\bkmkstart p3}{\\*\\bkmkend p3}3 of all end"},
        {"(##)", -1, "{\\*\\bkmkstart p3}{\\*\\bkmkend p3}3"},
        {"Results (Page ##) end", 0, "Results  end"},
        // The "(" is the nearest before "##" and the ")" the nearest after it.
        {"(a) ## and (b)", -1, "a) {\\*\\bkmkstart p3}{\\*\\bkmkend p3}3 and (b"},
        {"(a) ## and (b)", 0, ""},
        {"No field ## here)", -1, "No field ## here)"}, // no "(" before
        {"(No field ## here", -1, "(No field ## here"}, // no ")" after
        {"Nothing to fill", -1, "Nothing to fill"},
        {"(P ##) and (Q ##)", -1, "P {\\*\\bkmkstart p3}{\\*\\bkmkend p3}3 and (Q ##)"}, // only the first
    };
    // The bookmark name and the printed number both come from PageNumber, hence "p3" and "3" in
    // the expected texts.
    State().PageNumber = 3;
    for (const auto& c : cases) {
        Settings().PageNumbering = static_cast<int16_t>(c.numbering);
        std::string text = c.text;
        Writer().InsertPageBookmark(text);
        EXPECT_EQ(text, c.result) << c.text;
    }
}

TEST_F(HeadingTemplates, HeadingWithAndWithoutTitle) {
    auto& w = State();
    auto& p = State().Texts;
    // The spacer is added once below the whole heading, not once per block: 240 + 100 for the
    // heading alone, 2 * 240 + 100 with a title.
    Settings().SpacerHeight = 100;
    // Field names are found in any mixture of cases, here "(heading)" beside "(TITLE)".
    w.HeadingTemplateRTF = "{\\deftab720 \\b (heading)\\b0\\par }";
    w.TitleTemplateRTF = "{\\deftab720 \\i (TITLE)\\i0\\par }";
    // Braces and backslashes in the user's text must be escaped, or they would open groups or
    // codes in the results document.
    p.HeadingText = "Sales {Q1} \\ 2024";

    // An empty ProcedureTitle leaves out the title block, whatever title is passed to the call.
    p.ProcedureTitle.clear();
    Writer().ReplaceHeadingFields("ignored without a title");
    EXPECT_EQ(w.PageHeadingRTF, "{\\deftab720 \\b Sales \\{Q1\\} \\\\ 2024\\b0\\par }");
    EXPECT_EQ(w.HeadingHeight, 240 + 100);
    // The page position begins 720 twips, half an inch, beyond the height of the heading.
    EXPECT_EQ(w.PagePosition, 240 + 100 + 720);
    EXPECT_EQ(w.LineHeight, 240) << "measured again";

    // ProcedureTitle decides whether there is a title block, but the printed text is the argument,
    // taken whole: "(#)" is not filled in here.
    p.ProcedureTitle = "Age by (#)";
    Writer().ReplaceHeadingFields("Age by Region");
    EXPECT_EQ(w.PageHeadingRTF, "{\\deftab720 \\b Sales \\{Q1\\} \\\\ 2024\\b0\\par }{\\deftab720 \\i Age by "
                                "Region\\i0\\par }");
    EXPECT_EQ(w.HeadingHeight, 2 * 240 + 100);

    // A heading wider than the paper (12240 twips, 122 characters) takes two lines.
    p.ProcedureTitle.clear();
    p.HeadingText = std::string(130, 'H');
    Writer().ReplaceHeadingFields("");
    EXPECT_EQ(w.HeadingHeight, 2 * 240 + 100);
}

// A writer keeps what it measured for its headings and page model; a change
// of the results font, the paper or the measurer must be measured afresh,
// and a page that comes back to earlier settings gets the earlier numbers.
TEST_F(HeadingTemplates, KeptMeasurementsFollowTheFontThePaperAndTheMeasurer) {
    // The steps and the installed platform hold the address of this measurer, so it has to outlive
    // the loop.
    FixedWidthMeasurer wide(150.0);
    struct Step {
        const char* what;
        const char* fontName;
        float fontSize;
        int16_t paperWidth;
        TextMeasurer* measurer;
        bool changes; // the numbers differ from the step before
    };
    // Most steps change one thing, so that a kept number which ignores it shows up. "back to the
    // start" returns to all the first values, which an older kept result must match exactly. The
    // last steps use the fixture's measurer again, so the platform does not end up pointing at the
    // local one.
    const Step steps[] = {
        {"as set up", "Courier New", 10.0f, 12240, &measurer, true},
        {"same again", "Courier New", 10.0f, 12240, &measurer, false},
        {"larger font", "Courier New", 20.0f, 12240, &measurer, true},
        {"narrower paper", "Courier New", 20.0f, 9000, &measurer, true},
        {"wider characters", "Courier New", 20.0f, 9000, &wide, true},
        {"back to the start", "Courier New", 10.0f, 12240, &measurer, true},
        {"another font", "Arial", 10.0f, 12240, &measurer, true},
    };
    // Both writers are prepared by the same function, so a difference between them can only come
    // from what was kept. A heading of 100 characters fits the 122 of the first paper width with
    // little to spare, which makes its line count sensitive to wider characters or narrower paper.
    auto setUp = [](ResultsWriterState& w) {
        w.HeadingTemplateRTF = "{\\deftab720 \\b (HEADING)\\b0\\par }";
        w.TitleTemplateRTF = "{\\deftab720 \\i (TITLE)\\i0\\par }";
        w.FootnoteTemplateRTF = "{\\deftab720 (FOOTNOTE)  (Page ##)\\par }";
        w.Texts.HeadingText = std::string(100, 'H');
        w.Texts.ProcedureTitle = "(#)";
        w.Texts.FootnoteText = std::string(70, 'F');
        w.PageNumber = 7;
    };
    setUp(State());
    // Starts with zeros and an empty preamble, so the first step counts as a change.
    std::tuple<int32_t, std::string, int32_t, int32_t> before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Settings().ResultsFontName = step.fontName;
        Settings().ResultsFontSize = step.fontSize;
        Settings().PaperWidth = step.paperWidth;
        // The measurer and the settings must be in place before the two calls below, whose results
        // are compared.
        PlatformServices services;
        services.measurer = step.measurer;
        InstallPlatform(services);

        Writer().InitResultsWriter();
        Writer().ReplaceHeadingFields("Age by Region");
        const auto& w = State();
        const auto now = std::make_tuple(w.LineHeight, w.RTFPreamble, w.HeadingHeight, w.FootnoteHeight);
        // The comparison is with the step just before, not with the first one.
        EXPECT_EQ(now != before, step.changes);
        before = now;

        // What a writer that never measured before gives.
        ResultsWriter fresh(Settings());
        setUp(fresh.State());
        fresh.InitResultsWriter();
        fresh.ReplaceHeadingFields("Age by Region");
        const auto& f = fresh.State();
        // Numbers that merely changed could still be wrong, or a mixture of old and new. Equality
        // with a writer that has nothing kept rules that out.
        EXPECT_EQ(w.LineHeight, f.LineHeight);
        EXPECT_EQ(w.RTFPreamble, f.RTFPreamble);
        EXPECT_EQ(w.HeadingHeight, f.HeadingHeight);
        EXPECT_EQ(w.FootnoteHeight, f.FootnoteHeight);
    }
}

TEST_F(HeadingTemplates, FootnoteBlocks) {
    struct Case {
        std::string footnoteTemplate;
        std::string footnoteText;
        int numbering;
        std::string footnote; // empty: no footnote (height 0)
    };
    // A footnote exists if its text or page field yields something, or if the template has no
    // field at all. With numbering off the page field goes but the two blanks before it stay. Only
    // characters special to RTF are escaped, so "a<b & {c}" keeps its "<" and "&".
    const Case cases[] = {
        {"{\\deftab720 (FOOTNOTE)  (Page ##)\\par }", "Preliminary", -1,
         "{\\deftab720 Preliminary  Page {\\*\\bkmkstart p3}{\\*\\bkmkend p3}3\\par }"},
        {"{\\deftab720 (FOOTNOTE)  (Page ##)\\par }", "Preliminary", 0, "{\\deftab720 Preliminary  \\par }"},
        // Only a page field: a footnote on every numbered page, none otherwise.
        {"{\\deftab720 (Page ##)\\par }", "", -1,
         "{\\deftab720 Page {\\*\\bkmkstart p3}{\\*\\bkmkend p3}3\\par }"},
        {"{\\deftab720 (Page ##)\\par }", "", 0, ""},
        // No field for the text: the template as it is.
        {"{\\deftab720 Confidential\\par }", "Draft", -1, "{\\deftab720 Confidential\\par }"},
        {"{\\deftab720 (footnote)\\par }", "a<b & {c}", 0, "{\\deftab720 a<b & \\{c\\}\\par }"},
        {"{\\deftab720 (FOOTNOTE)\\par }", "", -1, ""},
    };
    auto& w = State();
    // ReplaceHeadingFields fills the heading and the footnote in one call, so a heading template
    // is set although only the footnote is checked.
    w.HeadingTemplateRTF = "{\\deftab720 (HEADING)\\par }";
    w.PageNumber = 3;
    Settings().SpacerHeight = 60;
    for (const auto& c : cases) {
        Settings().PageNumbering = static_cast<int16_t>(c.numbering);
        State().Texts.FootnoteText = c.footnoteText;
        w.FootnoteTemplateRTF = c.footnoteTemplate;
        // A marker that shows whether FootnoteRTF was written. Without a footnote the old text
        // stays, so FootnoteHeight of 0, not an empty text, tells that there is none.
        w.FootnoteRTF = "left from before";
        Writer().ReplaceHeadingFields("");
        if (c.footnote.empty()) {
            EXPECT_EQ(w.FootnoteHeight, 0) << c.footnoteTemplate;
            EXPECT_EQ(w.FootnoteRTF, "left from before");
        } else {
            EXPECT_EQ(w.FootnoteRTF, c.footnote) << c.footnoteTemplate;
            EXPECT_EQ(w.FootnoteHeight, 240 + 60);
        }
    }
}

TEST_F(HeadingTemplates, PlainTextOfRtf) {
    struct Case {
        std::string rtf, text;
    };
    const Case cases[] = {
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par World}", "Hello\nWorld"},
        {"{\\rtf1 caf\\'e9 \\u8364? \\u-4064? a\\tab b}", "caf\xe9 \x80 ? a\tb"},
        {"{\\rtf1\\uc2 x\\u8364\\'80\\'80y}", "x\x80y"},
        {"{\\rtf1 \\\\ \\{ \\} \\~\\_\\-}", "\\ { } \xa0-"},
        {"{\\rtf1 {\\*\\unknown hidden}{\\info{\\title T}}shown}", "shown"},
        {"{\\rtf1 {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}", "3"},
        {"{\\rtf1 a{\\pict\\bin3 }{x}b}", "ab"},
        {"{\\rtf1 A\\line B\\page C\\sect D\\cell E\\row}", "A\nB\nC\nD\tE\n"},
        {"{\\rtf1 \\ldblquote q\\rdblquote \\emdash}", "\x93q\x94\x97"},
        {"{\\rtf1 done} trailing {text}", "done"},
        {"{\\rtf1 line\r\nends\nignored}", "lineendsignored"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfPlainText(c.rtf), c.text) << c.rtf;
}

TEST_F(HeadingTemplates, SelectionShowsExactlyItsCharactersAndBalances) {
    const std::string documents[] = {
        kWordProcessorHeading,
        kFootnoteTemplate,
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\deftab720\\pard\\qc{\\b\\fs28 Head {\\i (TITLE)} tail}\\par\\pard "
        "caf\\'e9 \\u8364? {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}} end\\par}",
    };
    for (const std::string& doc : documents) {
        const std::string shown = RtfPlainText(doc);
        // Start and length count characters of the plain text, not of the RTF. All pairs are
        // tried, including empty selections and a start right at the end, so a cut falls inside
        // each group, escape and field.
        for (size_t start = 0; start <= shown.size(); ++start) {
            for (size_t length = 0; start + length <= shown.size(); ++length) {
                const std::string selection = RtfSelection(doc, start, length);
                // Reading the selection back must give exactly the chosen characters. ASSERT stops
                // at the first failure, as one mistake would otherwise be reported for a great
                // many pairs.
                ASSERT_EQ(RtfPlainText(selection), shown.substr(start, length))
                    << "start " << start << " length " << length << "\n"
                    << selection;
                ASSERT_TRUE(Balanced(selection)) << selection;
                // A selection carries its formatting along but no paper size or section codes.
                ASSERT_EQ(selection.find("\\paperw"), std::string::npos);
                ASSERT_EQ(selection.find("\\sectd"), std::string::npos);
            }
        }
    }
}

TEST_F(HeadingTemplates, SelectionKeepsTheFormattingInForce) {
    const std::string doc =
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\deftab709\\paperw12240 \\pard\\qc{\\b\\fs28 Head "
        "(TITLE) tail}\\par}";
    const std::string shown = RtfPlainText(doc);
    // The offset is 5, after "Head ", which lies inside the bold group.
    const size_t title = shown.find("(TITLE)");
    const std::string selection = RtfSelection(doc, title, shown.size() - title);
    // The selection starts in the middle of a group, so the codes in force there are written again
    // ahead of the text: the centring, then a reopened group with \b and \fs28. The font table is
    // carried over, \paperw is not.
    EXPECT_EQ(selection,
              "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\deftab709 \\pard \\qc {\\b "
              "\\fs28 (TITLE) tail}\\par }");
    // The end also falls inside the bold group. Two braces follow, one for that group and one for
    // the document, and the \par after the selection is left out.
    EXPECT_EQ(RtfSelection(doc, 0, title), "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 "
                                           "Arial;}}\\deftab709 \\pard \\qc {\\b \\fs28 Head }}");
}

TEST_F(HeadingTemplates, TruncatedAndRandomRtfNeitherCrashesNorHangs) {
    const std::string doc = kWordProcessorHeading;
    // Cutting the document at each length ends it in the middle of groups, codes, escapes and
    // numbers, starting with the empty text.
    for (size_t n = 0; n <= doc.size(); ++n) {
        const std::string cut = doc.substr(0, n);
        const std::string shown = RtfPlainText(cut);
        // A third plus a half is less than the whole, so the selection lies within the shown text,
        // and its braces must balance although the input's often do not.
        const std::string selection = RtfSelection(cut, shown.size() / 3, shown.size() / 2);
        EXPECT_TRUE(Balanced(selection)) << n;
    }
    // The fixed seed repeats the same series of numbers in each run, so a failure can be
    // reproduced.
    std::mt19937 random(20240301);
    // Mostly characters that mean something to an RTF reader, which gives many half-formed codes.
    // About one character in eight is an arbitrary byte instead, zero and high bytes included.
    const std::string alphabet = "{}\\'*ab019 -\r\nuc?";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 80);
        for (int i = 0; i < length; ++i) {
            text +=
                random() % 8 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        }
        const std::string shown = RtfPlainText(text);
        // The remainder runs from 0 to size + 1, so start and length can also point beyond the
        // end. Adding 2 keeps the divisor above zero when nothing is shown.
        EXPECT_TRUE(
            Balanced(RtfSelection(text, random() % (shown.size() + 2), random() % (shown.size() + 2))))
            << text;
    }
    // A huge \bin count and a huge parameter stay inside the text.
    EXPECT_EQ(RtfPlainText("{\\rtf1 a\\bin99999999999 {}}"), "a");
    // Ten digits make the parameter; the eleventh is the \\u's fallback.
    EXPECT_EQ(RtfPlainText("{\\rtf1 \\u99999999999 b}"), "? b");
}

class TemplateFiles : public WriterTest {
protected:
    // The order of the two members matters: the environment variable is set from share.Path(), so
    // the folder must exist first, and it is removed only after the variable has been put back.
    TempDir share;
    ScopedEnv programFolder{"ORVALIS_SHARE_DIR", share.Path()};
};

TEST_F(TemplateFiles, WordProcessorHeadingSplitsAtTheTitleField) {
    share.Write("Heading.rtf", kWordProcessorHeading);
    share.Write("Footnote.rtf", kFootnoteTemplate);
    Settings().HeadingFileName = "Heading.rtf";
    Settings().FootnoteFileName = "Footnote.rtf";
    ASSERT_TRUE(Writer().LoadHeadingTemplates(Settings()));
    const auto& w = State();

    // The blocks are placed inside another document, so each must be a balanced group of its own
    // without remains of the template's document header.
    for (const std::string* block : {&w.HeadingTemplateRTF, &w.TitleTemplateRTF, &w.FootnoteTemplateRTF}) {
        EXPECT_EQ(block->rfind("{\\deftab", 0), 0u) << *block;
        EXPECT_TRUE(Balanced(*block)) << *block;
        for (const char* header : {"fonttbl", "colortbl", "stylesheet", "generator", "pgdsctbl", "\\paperw",
                                   "\\margl", "\\sectd", "\\rtf1"})
            EXPECT_EQ(block->find(header), std::string::npos) << header << " in " << *block;
    }
    EXPECT_EQ(RtfPlainText(w.HeadingTemplateRTF), "(HEADING)\n");
    EXPECT_EQ(RtfPlainText(w.TitleTemplateRTF), "(Title) \x96 (Page ##)\n");
    EXPECT_NE(w.TitleTemplateRTF.find("\\qc"), std::string::npos) << "the title keeps its centring";
    // The codes are written out afresh, each followed by a blank, and the line break before
    // "(Title)" in the file is gone.
    EXPECT_NE(w.TitleTemplateRTF.find("{\\i \\loch (Title)}"), std::string::npos);
    EXPECT_NE(w.HeadingTemplateRTF.find("\\fs28"), std::string::npos);
    EXPECT_EQ(RtfPlainText(w.FootnoteTemplateRTF), "(FOOTNOTE)  (Page ##)\n");

    auto& p = State().Texts;
    p.HeadingText = "Customer survey {2024}";
    p.ProcedureTitle = "Age by (#)";
    State().PageNumber = 12;
    // One call fills the heading, the title with its page field, and the footnote; the user's
    // braces come back as text when the result is read.
    Writer().ReplaceHeadingFields("Age by region");
    // The heading and title groups as the results document holds them.
    EXPECT_EQ(RtfPlainText("{\\rtf1 " + w.PageHeadingRTF + "}"),
              "Customer survey {2024}\nAge by region \x96 Page 12\n");
    EXPECT_NE(w.PageHeadingRTF.find("{\\*\\bkmkstart p12}{\\*\\bkmkend p12}12"), std::string::npos);
    EXPECT_TRUE(Balanced(w.PageHeadingRTF));
    // One line each for heading and title, with no spacer added.
    EXPECT_EQ(w.HeadingHeight, 2 * 240);
    // Page numbering on and a page field in the footnote: a footnote on every page.
    EXPECT_EQ(RtfPlainText(w.FootnoteRTF), "  Page 12\n");
    // No footnote text is set, so its field leaves just the two blanks before "Page 12"; the page
    // field alone is enough to give the footnote its line.
    EXPECT_EQ(w.FootnoteHeight, 240);
}

TEST_F(TemplateFiles, HeadingWithoutTitleFieldIsAllHeading) {
    share.Write("Heading.rtf",
                "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\deftab720 \\b (HEADING)\\b0\\par Fixed line\\par }");
    share.Write("Footnote.rtf", kFootnoteTemplate);
    Settings().HeadingFileName = "Heading.rtf";
    Settings().FootnoteFileName = "Footnote.rtf";
    ASSERT_TRUE(Writer().LoadHeadingTemplates(Settings()));
    // Without a "(TITLE)" field there is nowhere to split, so "Fixed line" stays part of the
    // heading.
    EXPECT_EQ(State().TitleTemplateRTF, "");
    State().Texts.HeadingText = "H";
    State().Texts.ProcedureTitle = "A title";
    // The title has no field to go into and is not printed, even though ProcedureTitle is set.
    Writer().ReplaceHeadingFields("A title");
    EXPECT_EQ(RtfPlainText("{\\rtf1 " + State().PageHeadingRTF + "}"), "H\nFixed line\n");
}

TEST_F(TemplateFiles, ABareNameIsTakenFromTheProgramFolder) {
    share.Write("Heading.rtf", kWordProcessorHeading);
    TempDir elsewhere;
    const std::string footnote = elsewhere.Write("My footnote.rtf", kFootnoteTemplate);
    Settings().HeadingFileName = "heading.RTF"; // found without regard to case
    Settings().FootnoteFileName = footnote;
    ASSERT_TRUE(Writer().LoadHeadingTemplates(Settings()));
    // The setting is rewritten to the full path, with the name spelled as the user gave it and not
    // as it stands on disk. A name that already has a folder is left unchanged.
    EXPECT_EQ(Settings().HeadingFileName, JoinPath(share.Path(), "heading.RTF"));
    EXPECT_EQ(Settings().FootnoteFileName, footnote);
}

TEST_F(TemplateFiles, AMissingTemplateIsReportedAndTheProgramGoesOn) {
    share.Write("Heading.rtf", kWordProcessorHeading);
    share.Write("Footnote.rtf", kFootnoteTemplate);
    struct Case {
        std::string heading, footnote, message;
    };
    // An empty name and a folder are reported like a missing file, and the message tells which of
    // the two templates failed.
    const Case cases[] = {
        {"Missing.rtf", "Footnote.rtf", "Heading file not found."},
        {"", "Footnote.rtf", "Heading file not found."},
        {"Heading.rtf", "Missing.rtf", "Footnote file not found."},
        {"Heading.rtf", "", "Footnote file not found."},
        {"Heading.rtf", share.Path(), "Footnote file not found."}, // a folder is no template
    };
    for (const auto& c : cases) {
        // Clears the error left by the row before, so the flag and message checked below belong to
        // this row.
        ResetMessageChannels();
        Settings().HeadingFileName = c.heading;
        Settings().FootnoteFileName = c.footnote;
        // The list of shown messages is compared by its growth: exactly one message per failed
        // load. The ASSERT on it also makes sure there is a last message to look at.
        const size_t shownBefore = platform.messages.Shown().size();
        EXPECT_FALSE(Writer().LoadHeadingTemplates(Settings())) << c.message;
        ASSERT_EQ(platform.messages.Shown().size(), shownBefore + 1);
        EXPECT_EQ(platform.messages.Last().text, c.message);
        EXPECT_EQ(platform.messages.Last().title, "Error");
        EXPECT_EQ(platform.messages.Last().style, 16);
        // The failure is recorded in Errors() as well as shown, so callers can find it after the
        // false result.
        EXPECT_EQ(Errors().ErrorFlag, -1);
        EXPECT_EQ(Errors().ErrorMessage, c.message);
    }
}

TEST(ShippedTemplates, DefaultHeadingAndFootnoteFilesHoldTheirFields) {
    // The quoted name is the environment variable, the bare one a macro with the folder's path.
    // The test thus reads the real template files instead of ones it wrote itself.
    ScopedEnv programFolder("ORVALIS_SHARE_DIR", ORVALIS_SHARE_DIR);
    // No fixture prepares the settings here, so the test resets the shared ones itself, before use
    // and again at the end for the tests that follow.
    ResetSettings();
    ResultsWriter writer(Settings());
    Settings().ResultsFontName = "Arial";
    Settings().ResultsFontSize = 10.0f;
    Settings().PaperWidth = 12240;
    Settings().HeadingFileName = "Heading.rtf";
    Settings().FootnoteFileName = "Footnote.rtf";
    ASSERT_TRUE(writer.LoadHeadingTemplates(Settings()));
    const auto& w = writer.State();
    // Each block must hold its own field and nothing else that prints. A title field lost from the
    // heading file would leave the title template empty, and titles would vanish from the results.
    EXPECT_EQ(RtfPlainText(w.HeadingTemplateRTF), "(HEADING)\n");
    EXPECT_EQ(RtfPlainText(w.TitleTemplateRTF), "(TITLE)\n");
    EXPECT_EQ(RtfPlainText(w.FootnoteTemplateRTF), "(FOOTNOTE)  (Page ##)\n");
    ResetSettings();
}

} // namespace
