// A results document written the way a statistical procedure writes one, read
// back by a real RTF reader.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "WriterFixture.h"
#include "analysis/output/HeadingTemplates.h"
#include "analysis/output/TextMeasuring.h"
#include "base/SafeFile.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Runs the real writer from opening the file to closing it, so that page breaks, headings and
// footnotes are checked together. Write plays the part of a procedure; the tests then look at the
// raw RTF or at what unrtf makes of it.
class ResultsDocument : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        Settings().HeadingFileName = "Heading.rtf";
        Settings().FootnoteFileName = "Footnote.rtf";
        ASSERT_TRUE(Writer().LoadHeadingTemplates(Settings()));
        State().Texts.HeadingText = "Customer survey";
        State().Texts.ProcedureTitle = "Ratings by (#)";
        State().Texts.FootnoteText = "Preliminary";
    }

    // Writes `rows` tab-aligned lines and a bordered table row, breaking pages
    // as a procedure does. Returns the number of pages.
    int Write(const std::string& path, int rows) {
        auto& w = State();
        const auto& s = Settings();
        w.PageNumber = 1;
        Writer().InitResultsWriter();
        w.MeasuredLineHeight = Writer().MeasureText("A", s.ResultsFontSize, s.PaperWidth);
        w.LineHeight = w.MeasuredLineHeight;
        w.PageBottom = s.PaperHeight - s.BottomMargin;
        // The same sum as elsewhere in the writer's tests: margins of 1440 and 1080 on a 12240
        // page leave 12240 - 1440 - 1080 - 50 = 9670 twips.
        w.PrintableWidth = s.PaperWidth - s.LeftMargin - s.RightMargin - 50;
        EXPECT_TRUE(Writer().OpenResultsFile(path));
        Writer().PrintResults(
            Writer().PageSetupRTF(s.LeftMargin, s.RightMargin, s.TopMargin, s.BottomMargin));
        w.ExpandedTitle = "Ratings by region";
        Writer().ReplaceHeadingFields(w.ExpandedTitle);
        Writer().PrintResults(w.PageHeadingRTF);
        // BodyFontRTF takes half points, hence the doubling: a size of 10 becomes \fs20.
        Writer().PrintResults(BodyFontRTF(2 * s.ResultsFontSize));
        // Kept so that the pages can be counted as a difference; PageNumber rises by one at each
        // NewResultsPage.
        const int firstPage = w.PageNumber;
        w.TabPositions[1] = 4000;
        w.TabAlignments[1] = "r";
        for (int i = 1; i <= rows; ++i) {
            // A line must end at or above the footnote zone, so the break comes before the line
            // that would enter it. In ecology mode there are no page breaks, and the test on the
            // position is skipped.
            if (w.PagePosition + w.LineHeight > w.PageBottom - w.FootnoteHeight && State().EcologyFlag == 0)
                Writer().NewResultsPage();
            // The model never puts a line into the footnote zone.
            if (State().EcologyFlag == 0) {
                EXPECT_LE(w.PagePosition + w.LineHeight, w.PageBottom - w.FootnoteHeight);
            }
            // The string starts with \pard, which drops the paragraph settings of the line before,
            // so each row gets its one right-aligned stop at 4000 anew.
            Writer().PrintResults(Writer().SetTabStops(w.TabPositions, w.TabAlignments, 1));
            Writer().PrintResults("Row " + std::to_string(i) + "\\tab " + std::to_string(i * 7));
            Writer().EndLine();
        }
        // EndTableRow advances by MeasuredLineHeight, not LineHeight, so the room for the table
        // row is tested with that height.
        if (w.PagePosition + w.MeasuredLineHeight > w.PageBottom - w.FootnoteHeight &&
            State().EcologyFlag == 0)
            Writer().NewResultsPage();
        Writer().PrintResults(
            "\\trowd\\trgaph108\\trleft-108\\clbrdrb\\brdrs\\brdrw20\\cellx3000\\cellx6000"
            "\\pard \\widctlpar\\intbl \\ql Total\\cell \\pard \\widctlpar\\intbl \\qr 707\\cell ");
        Writer().EndTableRow();
        // Must be read before FinishLastPage, which counts PageNumber up once more without
        // starting a page.
        const int pages = w.PageNumber - firstPage + 1;
        Writer().FinishLastPage();
        // Closes the group that the preamble leaves open; without it the braces of the document
        // would not balance.
        Writer().PrintResults("}\r\n");
        EXPECT_TRUE(Writer().CloseResultsFile());
        return pages;
    }

    // The reader's text without its own "###" notes, every run of white
    // space made one blank (it shows two blanks as one).
    static std::string UnrtfText(const std::string& path) {
        const std::string command = "unrtf --text '" + path + "' 2>/dev/null";
        // pclose is the deleter, so the pipe is closed on every way out of the function.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe) return {};
        std::string raw;
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get()))
            raw.append(buffer, n);
        std::string out;
        bool note = false, lineStart = true, blank = false;
        for (char c : raw) {
            if (lineStart) note = c == '#';
            // Set before the skip below, so that the newline ending a note line still counts as a
            // line start and the next line is judged afresh.
            lineStart = c == '\n';
            if (note) continue;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                blank = true;
                continue;
            }
            // The blank is written only when another visible character follows, so the result
            // neither starts nor ends with one: "\n a \t\n b \n" gives "a b".
            if (blank && !out.empty()) out += ' ';
            blank = false;
            out += c;
        }
        return out;
    }
    static bool HaveUnrtf() { return std::system("unrtf --version >/dev/null 2>&1") == 0; }

    // Members are constructed before SetUp runs, so this stands ready when the heading templates
    // are loaded.
    ScopedEnv programFolder{"ORVALIS_SHARE_DIR", ORVALIS_SHARE_DIR};
    TempDir dir;
};

TEST_F(ResultsDocument, PagesHeadingsFootnotesAndBookmarks) {
    const std::string path = dir.File("results.rtf");
    const int pages = Write(path, 150);
    // Three pages give a first, a middle and a last one, so both the break and the plain finish
    // are exercised.
    ASSERT_GE(pages, 3);
    std::string rtf;
    ASSERT_TRUE(ReadWholeFile(path, rtf));
    EXPECT_TRUE(Balanced(rtf));
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
    // The last page is finished without a break, so there is one fewer than there are pages.
    EXPECT_EQ(Count(rtf, "\\page "), pages - 1);
    EXPECT_EQ(Count(rtf, "Preliminary"), pages) << "a footnote on every page";
    EXPECT_EQ(Count(rtf, "Ratings by region"), pages) << "a heading on every page";
    for (int p = 1; p <= pages; ++p)
        EXPECT_EQ(Count(rtf, "{\\*\\bkmkstart p" + std::to_string(p) + "}"), 1)
            << "the footnote's page field, page " << p;
    // Counting starts at 1, the breaks add pages - 1 and FinishLastPage adds the last one.
    EXPECT_EQ(State().PageNumber, pages + 1) << "the next procedure starts on the next page";
}

TEST_F(ResultsDocument, EcologyModeRunsPagesOn) {
    // Has to be set before Write, which reads the flag for each row to decide whether pages are
    // broken.
    State().EcologyFlag = -1;
    const std::string path = dir.File("results.rtf");
    Write(path, 150);
    std::string rtf;
    ASSERT_TRUE(ReadWholeFile(path, rtf));
    EXPECT_EQ(Count(rtf, "\\page"), 0);
    EXPECT_EQ(Count(rtf, "Preliminary"), 1) << "one page, one footnote";
    EXPECT_TRUE(Balanced(rtf));
}

TEST_F(ResultsDocument, ARealReaderGetsTheTextBack) {
    if (!HaveUnrtf()) GTEST_SKIP() << "unrtf is not installed";
    const std::string path = dir.File("results.rtf");
    const int pages = Write(path, 150);
    const std::string text = UnrtfText(path);
    ASSERT_FALSE(text.empty());
    // Each search starts where the last piece was found, which enforces the order. It also keeps
    // 707 honest: row 101 prints 101 * 7 = 707 too, but that lies before "Total" and is no longer
    // seen.
    size_t at = 0;
    // In order: each page's heading and title, its rows, its footnote.
    for (const std::string piece :
         {"Customer survey", "Ratings by region", "Row 1", "Row 150", "Total", "707"}) {
        const size_t found = text.find(piece, at);
        EXPECT_NE(found, std::string::npos) << piece << " after " << at << "\n" << text;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(Count(text, "Customer survey"), pages);
    // The number has no mark after it, so "Page 1" would also be found in "Page 10". The count of
    // one holds while the document has fewer than ten pages; keep that in mind when raising the
    // number of rows.
    for (int p = 1; p <= pages; ++p)
        EXPECT_EQ(Count(text, "Preliminary Page " + std::to_string(p)), 1) << p << "\n" << text;
    EXPECT_EQ(text.find("(HEADING)"), std::string::npos);
    EXPECT_EQ(text.find("##"), std::string::npos);
}

} // namespace
