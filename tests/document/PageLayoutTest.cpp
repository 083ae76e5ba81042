#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "base/NumberText.h"
#include "document/DocumentFields.h"
#include "document/PageLayout.h"
#include "document/ParagraphScale.h"
#include "document/QtTextMeasurer.h"
#include "document/RtfReader.h"

namespace {

const PageSetup kLetter{12240, 15840, 1440, 1440, 1440, 1440, false}; // text area 9360 x 12960

std::string Lines(int count) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    for (int i = 1; i <= count; ++i)
        rtf += "Line " + NumberToText(i) + "\\par ";
    return rtf + "}";
}

TEST(PageCountByBreaks, CountsBreaksBeforeAndAfter) {
    QTextDocument document;
    QTextCursor cursor(&document);
    EXPECT_EQ(PageCountByBreaks(document), 1);
    cursor.insertText("one");
    QTextBlockFormat before;
    before.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertBlock(before);
    cursor.insertText("two");
    QTextBlockFormat after;
    after.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
    cursor.insertBlock(after);
    cursor.insertText("three");
    EXPECT_EQ(PageCountByBreaks(document), 2); // a break after the last paragraph starts no page
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText("four");
    EXPECT_EQ(PageCountByBreaks(document), 3);
    QTextTableFormat table;
    table.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertTable(1, 1, table);
    EXPECT_EQ(PageCountByBreaks(document), 4);
}

TEST(PagedLayout, FullPagesAndBreaksStartPages) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(Lines(200), document).Ok);
    const PagedLayout layout(document, kLetter);
    EXPECT_DOUBLE_EQ(layout.PageHeight(), 12960.0);
    EXPECT_DOUBLE_EQ(layout.PageWidth(), 9360.0);
    // Lines of Arial 10 at 1440 dpi: as high as the measurer says.
    const double line = layout.PlaceOf(document.findBlockByNumber(1).position()).y();
    QtTextMeasurer measurer;
    FontSpec arial;
    EXPECT_NEAR(line, measurer.LineHeight(arial), 1.0);
    const int perPage = static_cast<int>(12960 / line);
    // 200 lines; the empty paragraph after the last one holds nothing.
    EXPECT_EQ(layout.PageCount(), (200 + perPage - 1) / perPage);
    EXPECT_EQ(layout.PageAt(0), 1);
    EXPECT_EQ(layout.PageAt(document.findBlockByNumber(perPage - 1).position()), 1);
    EXPECT_EQ(layout.PageAt(document.findBlockByNumber(perPage).position()), 2);
    EXPECT_EQ(layout.LineAt(document.findBlockByNumber(perPage).position()), perPage + 1);

    QTextDocument broken;
    ASSERT_TRUE(ReadRtf("{\\rtf1\\ansi a\\par b\\page c\\par d\\page e}", broken).Ok);
    const PagedLayout brokenLayout(broken, kLetter);
    EXPECT_EQ(brokenLayout.PageCount(), 3);
    EXPECT_EQ(brokenLayout.PageAt(broken.findBlockByNumber(2).position()), 2);
    EXPECT_EQ(brokenLayout.PageAt(broken.findBlockByNumber(4).position()), 3);
}

TEST(PagedLayout, PlacesTextWhereTheMeasurerSaysItEnds) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 Name: "
                        "{\\field{\\*\\fldinst ORVFIELD 1 0 0 1}{\\fldrslt [1]}}\\par "
                        "{\\fs40 x}\\par Second: {\\field{\\*\\fldinst ORVFIELD 2 0 0 2}{\\fldrslt [2]}}}",
                        document)
                    .Ok);
    const PagedLayout layout(document, kLetter);
    QtTextMeasurer measurer;
    FontSpec arial;
    const auto first = FindField(document, 1);
    const auto second = FindField(document, 2);
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(layout.PlaceOf(first->start).x(), measurer.TextWidth("Name: ", arial), 2.0);
    EXPECT_NEAR(layout.PlaceOf(first->start).y(), 0.0, 1e-9);
    EXPECT_NEAR(layout.PlaceOf(second->start).x(), measurer.TextWidth("Second: ", arial), 2.0);
    FontSpec big = arial;
    big.pointSize = 20;
    EXPECT_NEAR(layout.PlaceOf(second->start).y(), measurer.LineHeight(arial) + measurer.LineHeight(big),
                2.0);
    EXPECT_EQ(layout.LineAt(second->start), 3);
}

TEST(PagedLayout, LongParagraphsWrapIntoLines) {
    QTextDocument document;
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "word ";
    ASSERT_TRUE(
        ReadRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 " + words + "\\par next}", document).Ok);
    const PagedLayout layout(document, kLetter);
    QtTextMeasurer measurer;
    FontSpec arial;
    // 60 words of "word " on a 9360-twip line.
    const double perWord = measurer.TextWidth("word ", arial);
    const int wordsPerLine = static_cast<int>((9360 + measurer.TextWidth(" ", arial)) / perWord);
    const int lines = (60 + wordsPerLine - 1) / wordsPerLine;
    EXPECT_EQ(layout.LineAt(document.lastBlock().position()), lines + 1);
}

TEST(PagedLayout, TheEmptyParagraphAfterTheLastParIsNoPage) {
    // "\par" ends the last line; the empty paragraph after it holds nothing to
    // print, so full pages before it give the count.
    QTextDocument probe;
    ASSERT_TRUE(ReadRtf(Lines(1), probe).Ok);
    const double line = PagedLayout(probe, kLetter).PlaceOf(probe.findBlockByNumber(1).position()).y();
    ASSERT_GT(line, 0.0);
    const int perPage = static_cast<int>(12960 / line);
    struct Case {
        int lines;
        int pages;
    };
    const Case cases[] = {{1, 1}, {perPage - 1, 1}, {perPage, 1}, {perPage + 1, 2}, {3 * perPage, 3}};
    for (const Case& c : cases) {
        QTextDocument document;
        ASSERT_TRUE(ReadRtf(Lines(c.lines), document).Ok);
        ASSERT_EQ(document.lastBlock().text(), QString());
        const PagedLayout layout(document, kLetter);
        EXPECT_EQ(layout.PageCount(), c.pages) << c.lines << " lines";
        EXPECT_EQ(layout.PageAt(document.lastBlock().position()), c.pages) << c.lines << " lines";
    }

    // Text in the last paragraph does start a page, after a page break too;
    // the page break that closes a document (as the batch results document
    // ends, the blank between its closing braces included) starts none.
    QTextDocument full;
    ASSERT_TRUE(ReadRtf(Lines(perPage).insert(Lines(perPage).size() - 1, "more"), full).Ok);
    EXPECT_EQ(PagedLayout(full, kLetter).PageCount(), 2);
    const struct {
        const char* rtf;
        int pages;
    } breaks[] = {{"{\\rtf1\\ansi a\\page b}", 2},
                  {"{\\rtf1\\ansi a\\page }", 1},
                  {"{\\rtf1\\ansi {a\\par \\page } }", 1}};
    for (const auto& b : breaks) {
        QTextDocument broken;
        ASSERT_TRUE(ReadRtf(b.rtf, broken).Ok);
        EXPECT_EQ(PagedLayout(broken, kLetter).PageCount(), b.pages) << b.rtf;
    }
}

} // namespace

namespace {

// How far a line lies below the first line of its page: on page 1 its own
// place, further on measured from the page's first line, whether the page was
// started by running full or by a page break.
TEST(PagedLayout, DepthOnPageCountsFromThePagesFirstLine) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(Lines(200), document).Ok);
    const PagedLayout layout(document, kLetter);
    const double line = layout.PlaceOf(document.findBlockByNumber(1).position()).y();
    const int perPage = static_cast<int>(12960 / line);
    struct Case {
        int block;
        double lines; // lines below the first line of the block's page
    };
    for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{perPage - 1, perPage - 1.0}, Case{perPage, 0},
                          Case{perPage + 4, 4}, Case{2 * perPage + 1, 1}}) {
        SCOPED_TRACE(c.block);
        const int position = document.findBlockByNumber(c.block).position();
        EXPECT_NEAR(layout.DepthOnPage(position), c.lines * line, 1.0);
        // The same for a character inside the line.
        EXPECT_NEAR(layout.DepthOnPage(position + 3), c.lines * line, 1.0);
    }

    QTextDocument broken;
    ASSERT_TRUE(
        ReadRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 a\\par b\\page c\\par d\\par e}", broken)
            .Ok);
    const PagedLayout brokenLayout(broken, kLetter);
    const double brokenLine = brokenLayout.PlaceOf(broken.findBlockByNumber(1).position()).y();
    EXPECT_NEAR(brokenLayout.DepthOnPage(broken.findBlockByNumber(1).position()), brokenLine, 1.0);
    EXPECT_NEAR(brokenLayout.DepthOnPage(broken.findBlockByNumber(2).position()), 0, 1.0);
    EXPECT_NEAR(brokenLayout.DepthOnPage(broken.findBlockByNumber(4).position()), 2 * brokenLine, 1.0);
}

} // namespace

namespace {

// Paragraph indents and tab stops land on the page at their length (twips),
// whatever zoom a view last showed the document at.
TEST(PagedLayout, IndentsAndTabsLandAtTheirLength) {
    for (const double viewScale : {1.0, 2.0}) {
        SCOPED_TRACE(viewScale);
        QTextDocument document;
        ASSERT_TRUE(ReadRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 "
                            "\\pard\\li1440\\fi720 indented\\par \\pard\\tx2880 a\\tab b\\par "
                            "\\pard\\li1440\\tx4320 c\\tab d\\par }",
                            document)
                        .Ok);
        ScaleParagraphs(document, viewScale);
        const PagedLayout layout(document, kLetter);
        EXPECT_NEAR(layout.PlaceOf(0).x(), 2160, 20) << "left indent and first line";
        const int b = document.toPlainText().indexOf("b");
        EXPECT_NEAR(layout.PlaceOf(b).x(), 2880, 20) << "the tab stop";
        const int d = static_cast<int>(document.toPlainText().lastIndexOf("d"));
        EXPECT_NEAR(layout.PlaceOf(d).x(), 4320, 20)
            << "a tab stop of an indented paragraph, from the margin";
    }
}

} // namespace

namespace {

// The number of pixels of `image` that are not white.
int InkOf(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ++ink;
    return ink;
}

// Page `page` drawn at 72 pixels an inch.
QImage DrawnPage(const PagedLayout& layout, int page) {
    QImage image(static_cast<int>(layout.PageWidth() / 20), static_cast<int>(layout.PageHeight() / 20),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(0.05, 0.05);
    layout.DrawPage(painter, page);
    return image;
}

// Documents longer than the text layout's fixed point reaches in twips
// (about 2,590 letter pages): every page keeps its place, its number and its
// text, whether the pages start by a page break or by running full. (Laid
// out in twips, such a document counted one or two pages and drew them
// blank.)
TEST(PagedLayout, DocumentsPastTheFixedPointLayOutEveryPage) {
    QTextDocument probe;
    ASSERT_TRUE(ReadRtf(Lines(1), probe).Ok);
    const double line = PagedLayout(probe, kLetter).PlaceOf(probe.findBlockByNumber(1).position()).y();
    const int perPage = static_cast<int>(12960 / line);
    struct Case {
        const char* name;
        int lines;
        int linesPerBreak; // 0: no page breaks
    };
    const Case cases[] = {{"a page break before every third line", 9000, 3},
                          {"pages that run full", 3000 * perPage, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        QTextCursor cursor(&document);
        QTextBlockFormat breaking;
        breaking.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        std::vector<int> starts;
        for (int k = 0; k < c.lines; ++k) {
            if (k > 0)
                cursor.insertBlock(c.linesPerBreak > 0 && k % c.linesPerBreak == 0 ? breaking
                                                                                   : QTextBlockFormat());
            starts.push_back(cursor.position());
            cursor.insertText(QStringLiteral("Line %1").arg(k + 1));
        }
        const PagedLayout layout(document, kLetter);
        EXPECT_GT(layout.Unit(), 1);
        // Lines as high as this layout makes them, as many to a page as fit.
        const double laidLine = layout.PlaceOf(starts[1]).y() - layout.PlaceOf(starts[0]).y();
        const int perLaidPage = c.linesPerBreak > 0 ? c.linesPerBreak : static_cast<int>(12960 / laidLine);
        const int pages = (c.lines + perLaidPage - 1) / perLaidPage;
        ASSERT_GT(pages, 2650); // past 33.5 million twips
        EXPECT_EQ(layout.PageCount(), pages);
        for (const int page : {1, 2, pages / 2, pages - 1, pages}) {
            SCOPED_TRACE(page);
            const int first = starts[static_cast<size_t>((page - 1) * perLaidPage)];
            EXPECT_EQ(layout.PageAt(first), page);
            EXPECT_NEAR(layout.PlaceOf(first).y(), (page - 1) * 12960.0, 12960.0 / 100);
            EXPECT_NEAR(layout.DepthOnPage(first + 1), 0.0, 1.0);
            EXPECT_GT(InkOf(DrawnPage(layout, page)), 20);
        }
        EXPECT_EQ(InkOf(DrawnPage(layout, pages + 1)), 0);
    }
}

// The layout made in steps reports its progress as it goes, and a stop ends
// it without a layout to use; the same document laid out at once gives the
// same pages.
TEST(PagedLayout, StepsReportProgressAndStop) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(Lines(3000), document).Ok);
    std::vector<int> reports;
    const PagedLayout whole(std::unique_ptr<QTextDocument>(document.clone()), kLetter,
                            [&](int done, int total) {
                                EXPECT_EQ(total, document.characterCount());
                                reports.push_back(done);
                                return true;
                            });
    EXPECT_FALSE(whole.Stopped());
    ASSERT_GT(reports.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), document.characterCount());
    const PagedLayout atOnce(document, kLetter);
    EXPECT_EQ(whole.PageCount(), atOnce.PageCount());
    EXPECT_EQ(whole.PageAt(document.lastBlock().previous().position()),
              atOnce.PageAt(document.lastBlock().previous().position()));

    int calls = 0;
    const PagedLayout stopped(std::unique_ptr<QTextDocument>(document.clone()), kLetter,
                              [&](int, int) { return ++calls < 2; });
    EXPECT_TRUE(stopped.Stopped());
    EXPECT_EQ(calls, 2);
}

// Titled tables of three rows, `count` of them, each a few hundred
// characters; the second holds a table in one of its cells.
std::string SmallTables(int count) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    for (int table = 1; table <= count; ++table) {
        rtf += "\\pard Title " + NumberToText(table) + "\\par ";
        for (int row = 0; row < 3; ++row) {
            rtf += "\\trowd\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl ";
            if (table == 2 && row == 1)
                rtf += "\\pard\\intbl\\itap2 inner\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
                       "\\pard\\intbl ";
            rtf += "Row " + NumberToText(row) + " of table " + NumberToText(table) +
                   "\\cell some figures 12.5 13.75\\cell and more 99.9\\cell \\row ";
        }
    }
    return rtf + "\\pard closing\\par }";
}

// The tables of the text, outermost, in order.
std::vector<const QTextFrame*> TablesOfTheText(const QTextDocument& document) {
    std::vector<const QTextFrame*> tables;
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        tables.push_back(frame);
    return tables;
}

// A layout step stops in front of the first table it would reach after its
// start, the outermost one for a table in a cell: a table is laid out
// whole, and a step is to lay out one at most.
TEST(LayoutStepEnd, StopsInFrontOfTheNextTable) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(SmallTables(3), document).Ok);
    const std::vector<const QTextFrame*> tables = TablesOfTheText(document);
    ASSERT_EQ(tables.size(), 3u);
    auto textBlock = [&](const char* text) {
        const QTextBlock block = document.find(QString::fromUtf8(text)).block();
        EXPECT_TRUE(block.isValid()) << text;
        return block;
    };
    auto inFront = [&](size_t table) {
        return document.findBlock(tables[table]->firstPosition()).previous();
    };
    auto inside = [&](size_t table) { return tables[table]->firstPosition() + 3; };
    const int nested = document.find(QStringLiteral("inner")).position();
    const int end = document.characterCount() - 1;
    struct Case {
        const char* what;
        int from;
        int to;
        QTextBlock stop;
    };
    const Case cases[] = {
        {"text to text", textBlock("Title 1").position(), textBlock("Title 1").position() + 2,
         textBlock("Title 1")},
        {"text into a table", 0, inside(0), inFront(0)},
        {"text past two tables", 0, end, inFront(0)},
        {"a table into the next", inside(0), inside(1), inFront(1)},
        {"a table to the text after it", inside(0), textBlock("Title 2").position(), textBlock("Title 2")},
        {"text into a table in a cell", textBlock("Title 2").position(), nested, inFront(1)},
        {"a table past its table in a cell", inside(1), inside(2), inFront(2)},
        {"the last table to the end", inside(2), end, document.findBlock(end)},
        {"no way to go", inside(1), inside(1), document.findBlock(inside(1))},
    };
    for (const Case& c : cases) {
        const QTextBlock stop = LayoutStepEnd(document, c.from, c.to);
        EXPECT_EQ(stop.position(), c.stop.position()) << c.what << ": " << stop.text().toStdString();
        EXPECT_GE(stop.position(), document.findBlock(c.from).position()) << c.what;
    }
}

// The layout made in steps lays out one table to a step at most: between
// two reports of its progress no more than one table starts. (A step of
// so many characters laid out every table it reached: small tables a few
// to a step, a long listing's several pages.) The pages are those of the
// layout made at once.
TEST(PagedLayout, AStepLaysOutOneTableAtMost) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(SmallTables(40), document).Ok);
    std::vector<int> starts;
    for (const QTextFrame* table : TablesOfTheText(document))
        starts.push_back(table->firstPosition());
    ASSERT_EQ(starts.size(), 40u);
    std::vector<int> reports{0};
    const PagedLayout stepped(std::unique_ptr<QTextDocument>(document.clone()), kLetter, [&](int done, int) {
        reports.push_back(done);
        return true;
    });
    ASSERT_FALSE(stepped.Stopped());
    ASSERT_EQ(reports.back(), document.characterCount());
    for (size_t i = 1; i < reports.size(); ++i) {
        const auto first = std::upper_bound(starts.begin(), starts.end(), reports[i - 1]);
        const auto last = std::upper_bound(starts.begin(), starts.end(), reports[i]);
        EXPECT_LE(last - first, 1) << "a step from " << reports[i - 1] << " to " << reports[i];
    }
    const PagedLayout atOnce(document, kLetter);
    EXPECT_EQ(stepped.PageCount(), atOnce.PageCount());
    EXPECT_EQ(stepped.PageAt(starts.back()), atOnce.PageAt(starts.back()));
}

} // namespace
