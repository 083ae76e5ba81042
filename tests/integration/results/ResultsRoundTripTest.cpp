// A results document written by the results writer on real font metrics, then
// read by the document layer, written back and read again.

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/output/HeadingTemplates.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/output/TextMeasuring.h"
#include "base/Platform.h"
#include "base/RtfText.h"
#include "base/SafeFile.h"
#include "document/Bookmarks.h"
#include "document/PageLayout.h"
#include "document/QtTextMeasurer.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

constexpr int32_t kPaperWidth = 12240;
constexpr int32_t kPaperHeight = 15840;
constexpr int32_t kLeft = 1440, kRight = 1080, kTop = 720, kBottom = 720;

// A tab stop as read: position in twips and its kind.
using TabStop = std::pair<long, int>;

// What a reader makes of a results document, in the terms the results window
// relies on.
struct DocumentSummary {
    std::vector<std::string> paragraphs; // main text and cells, in order (UTF-8)
    std::vector<std::vector<TabStop>> tabs;
    std::vector<std::vector<std::string>> tableRows; // cell texts of every table row
    std::vector<std::string> bookmarks;
    int pagesByBreaks = 0;
    PageSetup page;
};

std::string CellText(const QTextTableCell& cell) {
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText().toStdString();
}

DocumentSummary Summarize(const QTextDocument& document, const PageSetup& page) {
    DocumentSummary summary;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        summary.paragraphs.push_back(block.text().toStdString());
        std::vector<TabStop> tabs;
        for (const QTextOption::Tab& tab : block.blockFormat().tabPositions())
            tabs.emplace_back(std::lround(tab.position * 15.0), static_cast<int>(tab.type));
        summary.tabs.push_back(std::move(tabs));
    }
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        const auto* table = qobject_cast<QTextTable*>(it.currentFrame());
        if (!table) continue;
        for (int r = 0; r < table->rows(); ++r) {
            std::vector<std::string> cells;
            for (int c = 0; c < table->columns(); ++c)
                cells.push_back(CellText(table->cellAt(r, c)));
            summary.tableRows.push_back(std::move(cells));
        }
    }
    for (const QString& name : BookmarkNames(document))
        summary.bookmarks.push_back(name.toStdString());
    summary.pagesByBreaks = PageCountByBreaks(document);
    summary.page = page;
    return summary;
}

class ResultsIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        NewWriter();
        auto& s = Settings();
        s.ResultsFontName = "Arial";
        s.ResultsFontSize = 10.0f;
        s.PaperWidth = kPaperWidth;
        s.PaperHeight = kPaperHeight;
        s.LeftMargin = kLeft;
        s.RightMargin = kRight;
        s.TopMargin = kTop;
        s.BottomMargin = kBottom;
        s.SpacerHeight = 120;
        s.PageNumbering = -1;
        s.HeadingFileName = "Heading.rtf";
        s.FootnoteFileName = "Footnote.rtf";
        PlatformServices services;
        services.measurer = &measurer;
        InstallPlatform(services);
        ASSERT_TRUE(Writer().LoadHeadingTemplates(Settings()));
    }
    void TearDown() override {
        writer.reset();
        ResetSettings();
    }

    // A fresh writer over Settings() with the procedure's texts.
    void NewWriter() {
        writer.reset();
        writer.emplace(Settings(), SettingsFile().LoginName);
        writer->SetPageTexts({"Customer survey", "Ratings by (#)", "Preliminary"});
    }
    ResultsWriter& Writer() { return *writer; }
    ResultsWriterState& State() { return writer->State(); }

    // Writes a procedure's output as the statistical procedures do: a title,
    // `rows` lines, every tenth a one-row table and the others tab-aligned,
    // and a closing note with a line break, breaking pages by the page model.
    // Returns the pages written; rowPage gets the page of each line's text.
    int Write(const std::string& path, int rows) {
        auto& w = State();
        const auto& s = Settings();
        w.PageNumber = 1;
        Writer().InitResultsWriter();
        w.PrintableWidth = s.PaperWidth - s.LeftMargin - s.RightMargin - 50;
        w.MeasuredLineHeight = Writer().MeasureText("A", s.ResultsFontSize, w.PrintableWidth);
        w.LineHeight = w.MeasuredLineHeight;
        w.PageBottom = s.PaperHeight - s.BottomMargin;
        EXPECT_TRUE(Writer().OpenResultsFile(path));
        Writer().PrintResults(
            Writer().PageSetupRTF(s.LeftMargin, s.RightMargin, s.TopMargin, s.BottomMargin));
        w.ExpandedTitle = "Ratings by region";
        Writer().ReplaceHeadingFields(w.ExpandedTitle);
        Writer().PrintResults(w.PageHeadingRTF);
        Writer().PrintResults(BodyFontRTF(2 * s.ResultsFontSize));

        int page = 1;
        auto makeRoom = [&](int32_t height) {
            if (w.PagePosition + height > w.PageBottom - w.FootnoteHeight && State().EcologyFlag == 0) {
                Writer().NewResultsPage();
                ++page;
            }
        };
        makeRoom(w.MeasuredLineHeight);
        Writer().PrintResults("\\ul " + EscapeRtfText("Ratings {by} region") + "\\ulnone ");
        Writer().EndTextLine();
        Writer().EndLine();

        w.TabPositions[1] = 5000;
        w.TabAlignments[1] = "r";
        w.TabPositions[2] = 7000;
        w.TabAlignments[2] = "c";
        w.TabPositions[3] = 7400;
        w.TabAlignments[3] = "l";
        int sum = 0;
        for (int i = 1; i <= rows; ++i) {
            sum += i;
            if (i % 10 == 0) {
                makeRoom(w.MeasuredLineHeight);
                rowPage.emplace_back("Subtotal " + std::to_string(i), page);
                Writer().PrintResults(
                    "\\trowd\\trgaph108\\trleft-108\\clbrdrb\\brdrs\\brdrw20\\cellx3000"
                    "\\clbrdrr\\brdrs\\brdrw20\\cellx6000\\pard \\widctlpar\\intbl \\ql Subtotal " +
                    std::to_string(i) + "\\cell \\pard \\widctlpar\\intbl \\qr " + std::to_string(sum) +
                    "\\cell ");
                Writer().EndTableRow();
                continue;
            }
            makeRoom(w.LineHeight);
            rowPage.emplace_back("Row " + std::to_string(i), page);
            Writer().PrintResults(Writer().SetTabStops(w.TabPositions, w.TabAlignments, 3));
            Writer().PrintResults("Row " + std::to_string(i) + "\\tab " + std::to_string(i * 7) + "\\tab " +
                                  std::to_string(i % 100) + "%\\tab " + EscapeRtfText("caf\xe9"));
            Writer().EndLine();
        }
        makeRoom(2 * w.LineHeight);
        Writer().PrintResults("\\pard Values are rounded\\line to whole numbers.");
        Writer().EndLine();
        Writer().FinishLastPage();
        Writer().PrintResults("}\r\n");
        EXPECT_TRUE(Writer().CloseResultsFile());
        return page;
    }

    static std::string ReadFile(const std::string& path) {
        std::string contents;
        EXPECT_TRUE(ReadWholeFile(path, contents)) << path;
        return contents;
    }

    ScopedEnv programFolder{"ORVALIS_SHARE_DIR", ORVALIS_SHARE_DIR};
    QtTextMeasurer measurer;
    ScopedPlatform platform; // the measurer is installed over it; gone before the measurer
    TempDir dir;
    std::vector<std::pair<std::string, int>> rowPage;
    std::optional<ResultsWriter> writer;
};

TEST_F(ResultsIntegration, PaginationUsesTheRealFontMetrics) {
    FontSpec arial;
    arial.name = "Arial";
    arial.pointSize = 10.0;
    const double lineHeight = measurer.LineHeight(arial);
    // Liberation Sans 10 pt: ascent + descent + gap of its metrics, about 230 twips.
    ASSERT_GT(lineHeight, 200.0);
    ASSERT_LT(lineHeight, 260.0);
    Writer().InitResultsWriter();
    EXPECT_EQ(State().LineHeight, std::lround(lineHeight));
    // Widths are the font's advances: "W" is far wider than "i".
    EXPECT_GT(Writer().MeasureTextWidth("WWWW", 10.0f), 3 * Writer().MeasureTextWidth("iiii", 10.0f));

    // The same document at 12 points needs more pages.
    const int pages10 = Write(dir.File("ten.rtf"), 200);
    rowPage.clear();
    NewWriter();
    Settings().ResultsFontSize = 12.0f;
    ASSERT_TRUE(Writer().LoadHeadingTemplates(Settings()));
    const int pages12 = Write(dir.File("twelve.rtf"), 200);
    EXPECT_GT(pages12, pages10);
}

TEST_F(ResultsIntegration, ResultsDocumentSurvivesReadWriteRead) {
    const std::string path = dir.File("results.rtf");
    const int pages = Write(path, 150);
    ASSERT_GE(pages, 3);

    QTextDocument first;
    const RtfReadResult read1 = ReadRtf(ReadFile(path), first);
    ASSERT_TRUE(read1.Ok) << read1.Message;
    const DocumentSummary summary1 = Summarize(first, read1.page);

    // The page set-up of the preamble.
    EXPECT_EQ(read1.page, (PageSetup{kPaperWidth, kPaperHeight, kLeft, kTop, kRight, kBottom, false}));
    // One page per page break of the writer, one page bookmark each.
    EXPECT_EQ(summary1.pagesByBreaks, pages);
    std::vector<std::string> bookmarks;
    for (int p = 1; p <= pages; ++p)
        bookmarks.push_back("p" + std::to_string(p));
    EXPECT_EQ(summary1.bookmarks, bookmarks);

    // Every page's heading, title and footnote, and the body in order.
    int headings = 0, titles = 0, footnotes = 0;
    size_t next = 0; // index into rowPage
    std::vector<TabStop> rowTabs{
        {5000, QTextOption::RightTab}, {7000, QTextOption::CenterTab}, {7400, QTextOption::LeftTab}};
    for (int i = 4; i <= 13; ++i)
        rowTabs.emplace_back(kPaperWidth + 100 * i, QTextOption::LeftTab);
    for (size_t b = 0; b < summary1.paragraphs.size(); ++b) {
        const std::string& text = summary1.paragraphs[b];
        headings += text == "Customer survey";
        titles += text == "Ratings by region";
        if (text.rfind("Preliminary  Page ", 0) == 0) {
            ++footnotes;
            EXPECT_EQ(text, "Preliminary  Page " + std::to_string(footnotes));
        }
        if (text.rfind("Row ", 0) == 0) {
            ASSERT_LT(next, rowPage.size());
            const int i = std::stoi(text.substr(4));
            EXPECT_EQ(rowPage[next].first, "Row " + std::to_string(i));
            EXPECT_EQ(text, "Row " + std::to_string(i) + "\t" + std::to_string(i * 7) + "\t" +
                                std::to_string(i % 100) + "%\tcaf\u00e9");
            EXPECT_EQ(summary1.tabs[b], rowTabs) << text;
            ++next;
        } else if (text.rfind("Subtotal ", 0) == 0) {
            ASSERT_LT(next, rowPage.size());
            EXPECT_EQ(rowPage[next].first, text);
            ++next;
        }
    }
    EXPECT_EQ(next, rowPage.size()) << "every line written is read";
    EXPECT_EQ(headings, pages);
    EXPECT_EQ(titles, pages);
    EXPECT_EQ(footnotes, pages);
    const std::vector<std::string>& paragraphs = summary1.paragraphs;
    EXPECT_NE(std::find(paragraphs.begin(), paragraphs.end(), "Ratings {by} region"), paragraphs.end());
    EXPECT_NE(std::find(paragraphs.begin(), paragraphs.end(), "Values are rounded\u2028to whole numbers."),
              paragraphs.end());

    // The table rows: label left, running sum right.
    ASSERT_EQ(summary1.tableRows.size(), 15u);
    int sum = 0;
    for (int i = 1; i <= 150; ++i) {
        sum += i;
        if (i % 10 == 0) {
            EXPECT_EQ(summary1.tableRows[i / 10 - 1],
                      (std::vector<std::string>{"Subtotal " + std::to_string(i), std::to_string(sum)}));
        }
    }

    // Written back and read again, nothing changes.
    const std::string written = WriteRtf(first);
    QTextDocument second;
    const RtfReadResult read2 = ReadRtf(written, second);
    ASSERT_TRUE(read2.Ok) << read2.Message;
    const DocumentSummary summary2 = Summarize(second, read2.page);
    EXPECT_EQ(summary2.paragraphs, summary1.paragraphs);
    EXPECT_EQ(summary2.tabs, summary1.tabs);
    EXPECT_EQ(summary2.tableRows, summary1.tableRows);
    EXPECT_EQ(summary2.bookmarks, summary1.bookmarks);
    EXPECT_EQ(summary2.pagesByBreaks, summary1.pagesByBreaks);
    EXPECT_EQ(summary2.page, summary1.page);
    EXPECT_EQ(WriteRtf(second), written);
}

// The page model and a real layout of the document agree on where each line
// falls: every heading, line, table row and footnote is on the page the writer
// planned for it.
TEST_F(ResultsIntegration, LayoutPutsEveryLineOnThePageTheWriterPlannedFor) {
    const std::string path = dir.File("results.rtf");
    const int pages = Write(path, 150);
    QTextDocument document;
    const RtfReadResult read = ReadRtf(ReadFile(path), document);
    ASSERT_TRUE(read.Ok) << read.Message;
    const PagedLayout layout(document, read.page);
    size_t next = 0;
    int headings = 0, footnotes = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const std::string text = block.text().toStdString();
        const int page = layout.PageAt(block.position());
        if (text.empty()) {
            // The document's own last paragraph mark, after the last footnote,
            // may fall past its page; no text does.
            continue;
        }
        EXPECT_LE(page, pages) << text;
        if (text == "Customer survey") {
            EXPECT_EQ(page, ++headings);
        }
        if (text.rfind("Preliminary", 0) == 0) {
            EXPECT_EQ(page, ++footnotes);
        }
        if (text.rfind("Row ", 0) != 0 && text.rfind("Subtotal ", 0) != 0) continue;
        ASSERT_LT(next, rowPage.size());
        const std::string label = text.substr(0, text.find('\t'));
        EXPECT_EQ(label, rowPage[next].first);
        EXPECT_EQ(page, rowPage[next].second) << label;
        ++next;
    }
    EXPECT_EQ(next, rowPage.size());
    EXPECT_EQ(headings, pages);
    EXPECT_EQ(footnotes, pages);
    // The last paragraph mark falling past the last footnote starts no page.
    EXPECT_EQ(layout.PageCount(), pages);
}

// The page set-up codes of the preamble are read as the page set-up and
// written back as the same codes.
TEST_F(ResultsIntegration, PageSetupCodesSurviveReadAndWrite) {
    struct Case {
        int16_t paperWidth, paperHeight, left, right, top, bottom;
        std::string codes;
    };
    const Case cases[] = {
        {12240, 15840, 1440, 1080, 720, 720,
         "\\paperw12240\\paperh15840\\margl1440\\margt720\\margr1080\\margb720"},
        {15840, 12240, 1080, 1080, 1440, 1440,
         "\\paperw15840\\paperh12240\\margl1080\\margt1440\\margr1080\\margb1440\\lndscpsxn"},
        {11906, 16838, 1134, 1134, 1701, 1134,
         "\\paperw11906\\paperh16838\\margl1134\\margt1701\\margr1134\\margb1134"},
    };
    for (const auto& c : cases) {
        auto& s = Settings();
        s.PaperWidth = c.paperWidth;
        s.PaperHeight = c.paperHeight;
        Writer().InitResultsWriter();
        const std::string setup = Writer().PageSetupRTF(c.left, c.right, c.top, c.bottom);
        ASSERT_NE(setup.find(c.codes + "\\plain"), std::string::npos) << setup;
        const std::string rtf = setup + BodyFontRTF(20) + "Page set-up\\par }\r\n";
        QTextDocument document;
        const RtfReadResult read = ReadRtf(rtf, document);
        ASSERT_TRUE(read.Ok) << read.Message;
        EXPECT_EQ(read.page, (PageSetup{c.paperWidth, c.paperHeight, c.left, c.top, c.right, c.bottom,
                                        c.paperWidth > c.paperHeight}))
            << c.codes;
        EXPECT_NE(WriteRtf(document).find(c.codes), std::string::npos) << c.codes;
    }
}

// The table of contents as the results window reads it: a centred title, and
// each caption wrapped by real widths so that no line wraps again in the
// layout, its page number at the right tab.
TEST_F(ResultsIntegration, TableOfContentsReadsBackLineForLine) {
    Settings().ProjectPath = dir.Path();
    SettingsFile().LoginName = "Tester";
    NewWriter();
    const std::string longCaption =
        "Crosstabulation of overall satisfaction with the service by region, age group, "
        "household size and the number of visits in the last twelve months";
    const std::string list = "Table of Contents\r\n\r\nFrequencies: AGE\t 1\r\n" + longCaption +
                             "\t 3\r\nMeans {income} caf\xe9\t 40000\r\n";
    dir.Write("Tester-TOC", list);
    ASSERT_TRUE(Writer().BuildTableOfContents());

    QTextDocument document;
    const RtfReadResult read = ReadRtf(ReadFile(Writer().TableOfContentsPath()), document);
    ASSERT_TRUE(read.Ok) << read.Message;
    const DocumentSummary summary = Summarize(document, read.page);

    const int32_t printable = kPaperWidth - kLeft - kRight - 50;
    WrappedLineArray lines;
    const int count = Writer().WrapLabel(longCaption, 10.0f, printable - 1440, lines);
    ASSERT_GE(count, 2);
    std::vector<std::string> expected{"\tTable of Contents", "", "", "Frequencies: AGE\t1"};
    for (int i = 1; i < count; ++i)
        expected.push_back(lines[i]);
    expected.push_back(lines[count] + "\t3");
    expected.push_back("Means {income} caf\u00e9\t40000");
    expected.push_back(""); // the document's last paragraph mark
    EXPECT_EQ(summary.paragraphs, expected);

    auto stops = [](TabStop first) {
        std::vector<TabStop> tabs{first};
        for (int i = 2; i <= 13; ++i)
            tabs.emplace_back(kPaperWidth + 100 * i, QTextOption::LeftTab);
        return tabs;
    };
    ASSERT_EQ(summary.tabs.size(), expected.size());
    EXPECT_EQ(summary.tabs[0], stops({printable / 2 - 720, QTextOption::CenterTab}));
    for (size_t b = 3; b < expected.size(); ++b)
        EXPECT_EQ(summary.tabs[b], stops({printable - 720, QTextOption::RightTab})) << expected[b];
    EXPECT_TRUE(summary.tableRows.empty());
    EXPECT_EQ(summary.pagesByBreaks, 1);

    // Laid out on the page, every paragraph stays one line.
    const PagedLayout layout(document, PageSetup{kPaperWidth, kPaperHeight, kLeft, kTop, kRight, kBottom});
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.length() < 2) continue;
        EXPECT_EQ(layout.LineAt(block.position() + block.length() - 2), layout.LineAt(block.position()))
            << block.text().toStdString();
    }
}

TEST_F(ResultsIntegration, EcologyModeReadsAsOnePage) {
    State().EcologyFlag = -1;
    const std::string path = dir.File("results.rtf");
    Write(path, 150);
    QTextDocument document;
    const RtfReadResult read = ReadRtf(ReadFile(path), document);
    ASSERT_TRUE(read.Ok) << read.Message;
    const DocumentSummary summary = Summarize(document, read.page);
    EXPECT_EQ(summary.pagesByBreaks, 1);
    EXPECT_EQ(summary.bookmarks, (std::vector<std::string>{"p1"}));
    EXPECT_EQ(std::count(summary.paragraphs.begin(), summary.paragraphs.end(), "Preliminary  Page 1"), 1);
}

} // namespace
