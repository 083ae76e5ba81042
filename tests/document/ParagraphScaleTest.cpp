#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

#include "DocumentTestUtil.h"
#include "document/DocumentProperties.h"
#include "document/ParagraphScale.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"

namespace {

const char* const kIndented = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 "
                              "\\pard\\li1440\\ri720\\fi-360\\sb120\\tx2880 first\\tab x\\par "
                              "\\pard plain\\par "
                              "\\trowd\\cellx3000\\pard\\intbl\\li300 cell\\cell \\row "
                              "\\pard\\qc\\fi240 last}";

// A zoomed view's paragraphs hold their indents times the zoom, marked, and
// their tab stops (from the first line's start) times the view's tab
// stretch; the document's own lengths come back exactly, and the RTF is the
// same at every zoom.
TEST(ParagraphScale, IndentsFollowTheZoomAndComeBackExactly) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(kIndented, document).Ok);
    const std::string rtf = WriteRtf(document);
    const std::string described = Describe(document);
    const auto columns = [&document] {
        const QTextTable* table =
            QTextCursor(document.findBlock(document.toPlainText().indexOf("cell"))).currentTable();
        return table != nullptr ? table->format().columnWidthConstraints() : QList<QTextLength>();
    };
    ASSERT_EQ(columns().size(), 1);
    const double column = columns()[0].rawValue();
    struct Shown {
        double zoom;
        double tabStretch;
    };
    for (const auto [zoom, stretch] : {Shown{0.75, 1.0}, Shown{1.5, 1.0}, Shown{0.3, 1.19}, Shown{0.3, 1.0},
                                       Shown{2.0, 1.0}, Shown{0.1, 1.07}, Shown{4.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << zoom << " " << stretch);
        EXPECT_TRUE(ScaleParagraphs(document, zoom, stretch));
        EXPECT_FALSE(ScaleParagraphs(document, zoom, stretch)) << "already there";
        EXPECT_DOUBLE_EQ(ShownTabStretch(document), stretch);
        EXPECT_TRUE(ParagraphShownAt(document.firstBlock().blockFormat(), zoom, stretch));
        EXPECT_EQ(ParagraphShownAt(document.firstBlock().blockFormat(), zoom), stretch == 1.0)
            << "a print layout's copy shows the paper's tab stops";
        const QTextBlockFormat first = document.firstBlock().blockFormat();
        EXPECT_DOUBLE_EQ(ParagraphScale(first), zoom);
        EXPECT_NEAR(first.leftMargin(), 96.0 * zoom, 1e-9);
        EXPECT_NEAR(first.rightMargin(), 48.0 * zoom, 1e-9);
        EXPECT_NEAR(first.textIndent(), -24.0 * zoom, 1e-9);
        // What the layout scales by itself stays as it is; the tab stop is
        // moved to count from where the first line starts (an inch less a
        // quarter), as the layout counts it.
        EXPECT_NEAR(first.topMargin(), 8.0, 1e-9);
        ASSERT_EQ(first.tabPositions().size(), 1);
        EXPECT_NEAR(first.tabPositions()[0].position, (192.0 - 72.0) * stretch, 1e-9);
        const QTextBlockFormat own = UnscaledParagraph(first);
        EXPECT_NEAR(own.leftMargin(), 96.0, 1e-9);
        EXPECT_NEAR(own.textIndent(), -24.0, 1e-9);
        ASSERT_EQ(own.tabPositions().size(), 1);
        EXPECT_NEAR(own.tabPositions()[0].position, 192.0, 1e-9);
        EXPECT_FALSE(own.hasProperty(kParagraphTabShiftProperty));
        EXPECT_FALSE(own.hasProperty(kParagraphScaleProperty));
        EXPECT_FALSE(own.hasProperty(kParagraphTabStretchProperty));
        // A paragraph without tab stops carries no stretch.
        EXPECT_FALSE(document.firstBlock().next().blockFormat().hasProperty(kParagraphTabStretchProperty));
        // A paragraph in a cell too.
        const QTextBlock cell = document.findBlock(document.toPlainText().indexOf("cell"));
        EXPECT_NEAR(cell.blockFormat().leftMargin(), 20.0 * zoom, 1e-9);
        // The table's columns are as much wider as the text is set.
        EXPECT_NEAR(columns()[0].rawValue(), column * stretch, 1e-9);
        EXPECT_TRUE(TablesShownAt(document, stretch));
        EXPECT_EQ(TablesShownAt(document, 1.0), stretch == 1.0);
        EXPECT_EQ(WriteRtf(document), rtf);
    }
    // At 100 % only the tab stops of the indented paragraph stay moved.
    EXPECT_TRUE(ScaleParagraphs(document, 1.0));
    EXPECT_NEAR(document.firstBlock().blockFormat().tabPositions()[0].position, 120.0, 1e-9);
    EXPECT_DOUBLE_EQ(columns()[0].rawValue(), column);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        EXPECT_FALSE(block.blockFormat().hasProperty(kParagraphScaleProperty));
    QTextDocument back;
    ASSERT_TRUE(ReadRtf(WriteRtf(document), back).Ok);
    EXPECT_EQ(Describe(back), described);
}

// A table made in the document (no column edges of its own) is written
// with its own widths while a view shows its columns stretched.
TEST(ParagraphScale, AStretchedTableIsWrittenAtItsOwnWidths) {
    QTextDocument document;
    QTextTableFormat format;
    format.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 50)});
    const QTextTable* table = QTextCursor(&document).insertTable(1, 2, format);
    const std::string rtf = WriteRtf(document);
    ASSERT_NE(rtf.find("\\cellx"), std::string::npos) << rtf;
    EXPECT_TRUE(ScaleParagraphs(document, 0.3, 1.25));
    EXPECT_DOUBLE_EQ(table->format().columnWidthConstraints()[0].rawValue(), 125.0);
    EXPECT_DOUBLE_EQ(table->format().columnWidthConstraints()[1].rawValue(), 62.5);
    EXPECT_EQ(WriteRtf(document), rtf);
}

// Zooming is no edit to save: a document without history gets no undo step
// and stays unmodified; with history the zoom's change is a step of its own,
// and the document's lengths are right on either side of it.
TEST(ParagraphScale, ZoomingIsNoEditToSave) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(kIndented, document).Ok);
    ASSERT_FALSE(document.isUndoAvailable());
    ScaleParagraphs(document, 2.0);
    EXPECT_FALSE(document.isUndoAvailable());
    EXPECT_FALSE(document.isModified());

    QTextCursor cursor(&document);
    cursor.insertText("new ");
    document.setModified(false);
    ScaleParagraphs(document, 1.5);
    EXPECT_FALSE(document.isModified()) << "a zoom is no change to save";
    const auto check = [&document](double scale, const char* text) {
        const QTextBlockFormat first = document.firstBlock().blockFormat();
        EXPECT_DOUBLE_EQ(ParagraphScale(first), scale);
        EXPECT_NEAR(UnscaledParagraph(first).leftMargin(), 96.0, 1e-9);
        EXPECT_NEAR(UnscaledParagraph(first).textIndent(), -24.0, 1e-9);
        EXPECT_EQ(Utf8(document.firstBlock().text()).substr(0, 9), text);
    };
    document.undo();
    check(2.0, "new first");
    document.undo();
    check(2.0, "first\tx");
    document.redo();
    document.redo();
    check(1.5, "new first");
}

// A change of indents made at a zoom (the ruler's, the Paragraph dialog's)
// lands as the length asked for.
TEST(ParagraphScale, ChangesMadeAtAZoomKeepTheirLength) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(kIndented, document).Ok);
    ScaleParagraphs(document, 1.5);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::NextBlock);
    QTextBlockFormat change;
    change.setLeftMargin(48.0); // half an inch
    cursor.mergeBlockFormat(ScaledParagraphChange(change, 1.5, cursor.blockFormat()));
    RefreshParagraphs(cursor, 1.5);
    EXPECT_NEAR(cursor.blockFormat().leftMargin(), 72.0, 1e-9);
    EXPECT_NE(WriteRtf(document).find("\\pard\\li720 plain"), std::string::npos) << WriteRtf(document);
    // A tab stop set on the indented paragraph lands where asked, and moving
    // the paragraph's indent keeps it there.
    QTextCursor first(&document);
    QTextBlockFormat tabs;
    tabs.setTabPositions({QTextOption::Tab(240.0, QTextOption::LeftTab)});
    first.mergeBlockFormat(ScaledParagraphChange(tabs, 1.5, first.blockFormat()));
    RefreshParagraphs(first, 1.5);
    QTextBlockFormat left;
    left.setLeftMargin(0.0);
    first.mergeBlockFormat(ScaledParagraphChange(left, 1.5, first.blockFormat()));
    RefreshParagraphs(first, 1.5);
    EXPECT_NE(WriteRtf(document).find("\\pard\\ri720\\fi-360\\sb120\\tx3600 first"), std::string::npos)
        << WriteRtf(document);
    EXPECT_NEAR(first.blockFormat().tabPositions()[0].position, 240.0 + 24.0, 1e-9)
        << "from the line's start";
    // A change without a length leaves the mark alone.
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    EXPECT_FALSE(
        ScaledParagraphChange(centre, 1.5, cursor.blockFormat()).hasProperty(kParagraphScaleProperty));
}

} // namespace
