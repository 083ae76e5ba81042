#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

#include "DocumentTestUtil.h"
#include "ResultsRtf.h"
#include "document/Bookmarks.h"
#include "document/DocumentFields.h"
#include "document/PageLayout.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "document/TableFormats.h"

namespace {

// Reads `rtf`, writes it, reads and writes again: the two documents read and
// the two texts written must agree.
void ExpectStableRoundTrip(const std::string& rtf, const std::string& what) {
    QTextDocument first;
    const RtfReadResult read1 = ReadRtf(rtf, first);
    ASSERT_TRUE(read1.Ok) << what << ": " << read1.Message;
    const std::string written1 = WriteRtf(first);
    QTextDocument second;
    const RtfReadResult read2 = ReadRtf(written1, second);
    ASSERT_TRUE(read2.Ok) << what << ": " << read2.Message << "\n" << written1;
    EXPECT_EQ(Describe(second), Describe(first)) << what << "\n" << written1;
    EXPECT_EQ(read2.page, read1.page) << what;
    EXPECT_EQ(PageCountByBreaks(second), PageCountByBreaks(first)) << what;
    EXPECT_EQ(WriteRtf(second), written1) << what;
}

TEST(RtfRoundTrip, ResultsDocumentSurvivesWriteAndRead) {
    ExpectStableRoundTrip(ResultsRtf(), "results");

    QTextDocument source;
    ASSERT_TRUE(ReadRtf(ResultsRtf(), source).Ok);
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(WriteRtf(source), document).Ok);
    EXPECT_EQ(BookmarkNames(document), (QStringList{"p1", "p2"}));
    EXPECT_EQ(PageCountByBreaks(document), 2);
}

TEST(RtfRoundTrip, EveryPartOfTheModelSurvives) {
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"paragraphs", "one\\par two\\par \\par three"},
        {"ending paragraph mark", "one\\par "},
        {"line break and tabs", "a\\line b\\tab c"},
        {"characters", "Caf\\'e9 \\'80 \\u8212? \\u55357?\\u56832? \\{x\\} \\\\"},
        {"formatting", "{\\b bold}{\\i italic}{\\ul under}{\\strike out}{\\fs32 big}{\\super 2}{\\f1 serif}"},
        {"colours",
         "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}{\\cf1 red}{\\highlight2 green}"},
        {"alignment and indents",
         "\\pard\\qc c\\par \\pard\\qr\\li720\\ri360\\fi-240\\sb60\\sa120 r\\par \\pard\\qj j"},
        {"tab stops", "\\pard\\tqr\\tx5000\\tqc\\tx6000\\tqdec\\tx7000\\tx8000 a\\tab b\\tab c\\tab d"},
        {"page breaks", "a\\par \\page b\\page c\\par \\page \\par d"},
        {"page break first", "\\page a"},
        {"table",
         "x\\par \\trowd\\trgaph108\\trleft-108\\clbrdrb\\brdrs\\brdrw20\\cellx2000\\clbrdrr\\brdrdb\\brdrw30"
         "\\cellx4000\\pard\\intbl\\qc A\\cell \\pard\\intbl\\qr B\\par B2\\cell \\row \\pard after"},
        {"table first and last", "\\trowd\\cellx3000\\pard\\intbl only\\cell \\row "},
        {"empty paragraph before table", "\\par \\trowd\\cellx3000\\pard\\intbl c\\cell \\row \\pard x"},
        {"tables in a row",
         "\\trowd\\cellx3000\\pard\\intbl a\\cell \\row \\page \\trowd\\cellx2000\\cellx3000"
         "\\pard\\intbl b\\cell c\\cell \\row "},
        {"uneven rows",
         "\\trowd\\cellx4000\\pard\\intbl t\\cell \\row \\trowd\\cellx2000\\cellx4000\\pard\\intbl a"
         "\\cell b\\cell \\row \\trowd\\cellx3000\\pard\\intbl s\\cell \\row "},
        {"fields", "Name {\\field{\\*\\fldinst ORVFIELD 3 0 1 12}{\\fldrslt [12]  }} and "
                   "{\\field{\\*\\fldinst ORVFIELD 4 1 0 odd \\{data\\} \\'e9\\tab x}{\\fldrslt\\b [13]}}"},
        {"field over two paragraphs",
         "a{\\field{\\*\\fldinst ORVFIELD 5 0 0 d}{\\fldrslt one\\par \\pard\\qc two}} b"},
        {"field in a table",
         "\\trowd\\cellx3000\\pard\\intbl {\\field{\\*\\fldinst ORVFIELD 1 0 0 5}{\\fldrslt [5]}}"
         "\\cell \\row "},
        {"bookmarks", "Page {\\*\\bkmkstart p3}{\\*\\bkmkend p3}3 and {\\*\\bkmkstart a}{\\*\\bkmkstart b}x"},
        {"page setup",
         "\\paperw15840\\paperh12240\\margl720\\margr720\\margt1440\\margb1440\\lndscpsxn wide"},
        {"empty line sizes", "{\\fs40 big}\\par {\\fs40\\par }{\\fs16 small}"},
    };
    for (const Case& c : cases) {
        const std::string rtf =
            std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}") + c.body + "}";
        ExpectStableRoundTrip(rtf, c.what);
    }
}

TEST(RtfRoundTrip, WordProcessorFilesSurviveWriteAndRead) {
    ExpectStableRoundTrip(ReadFixture("word-heading.rtf"), "word heading");
    ExpectStableRoundTrip(ReadFixture("libreoffice-footnote.rtf"), "footnote");
}

TEST(RtfRoundTrip, ADocumentMadeInTheEditorSurvives) {
    // What the form page holds: text, fields made at the caret, a bookmark, a
    // picture inserted as an image, a table made by the table command.
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat text;
    text.setFontFamilies({"Times New Roman"});
    text.setFontPointSize(11);
    cursor.insertText("Age: ", text);
    const int age = InsertField(cursor, "[1]   ", "1");
    cursor.insertText(" Sex: ", text);
    const int sex = InsertField(cursor, "[2]", "2");
    ASSERT_TRUE(SetFieldDeletable(document, sex, true));
    cursor.insertBlock();
    cursor.insertText("Note", text);
    ASSERT_TRUE(AddBookmark(document, cursor.position() - 4, "note"));
    QImage image(3, 5, QImage::Format_RGB32);
    image.fill(Qt::blue);
    document.addResource(QTextDocument::ImageResource, QUrl("made:1"), image);
    QTextImageFormat picture;
    picture.setName("made:1");
    picture.setWidth(30);
    picture.setHeight(50);
    cursor.insertImage(picture);
    cursor.insertBlock();
    QTextTable* table = cursor.insertTable(2, 2);
    table->cellAt(1, 1).firstCursorPosition().insertText("cell", text);
    StorePageSetup(document, PageSetup{12240, 15840, 1000, 1000, 1000, 1000, false});

    const std::string rtf = WriteRtf(document);
    QTextDocument back;
    ASSERT_TRUE(ReadRtf(rtf, back).Ok) << rtf;
    const auto fields = DocumentFields(back);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].id, age);
    EXPECT_EQ(Utf8(fields[0].text), "[1]   ");
    EXPECT_EQ(fields[1].id, sex);
    EXPECT_TRUE(fields[1].deletable);
    EXPECT_EQ(BookmarkNames(back), QStringList{"note"});
    EXPECT_EQ(StoredPageSetup(back), (PageSetup{12240, 15840, 1000, 1000, 1000, 1000, false}));
    EXPECT_NE(Describe(back).find("image 450x750"), std::string::npos) << Describe(back);
    EXPECT_NE(Describe(back).find("> cell"), std::string::npos);
    // From here on it is stable.
    EXPECT_EQ(WriteRtf(back), rtf);
}

// Cells merged down the rows (a word processor's \clvmgf ... \clvmrg) are
// read as one cell and written back as such, beside cells merged across.
TEST(RtfRoundTrip, CellsMergedDownTheRowsStayOneCell) {
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                            "\\trowd\\trgaph108\\trleft-108\\clvmgf\\cellx2000\\cellx4000\\cellx6000"
                            "\\pard\\intbl Region\\cell North\\cell 10\\cell\\row "
                            "\\trowd\\trgaph108\\trleft-108\\clvmrg\\cellx2000\\cellx4000\\cellx6000"
                            "\\pard\\intbl\\cell South\\cell 20\\cell\\row "
                            "\\trowd\\trgaph108\\trleft-108\\clvmrg\\cellx2000\\cellx6000"
                            "\\pard\\intbl\\cell West and East\\cell\\row "
                            "\\trowd\\trgaph108\\trleft-108\\cellx2000\\cellx4000\\cellx6000"
                            "\\pard\\intbl Total\\cell\\cell 30\\cell\\row \\pard\\par}";
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(rtf, document).Ok);
    QTextTable* table = nullptr;
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(frame)) != nullptr) break;
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows(), 4);
    const QTextTableCell region = table->cellAt(0, 0);
    EXPECT_EQ(region.rowSpan(), 3);
    EXPECT_EQ(table->cellAt(2, 0).row(), 0) << "row 3's first cell is Region's";
    EXPECT_EQ(table->cellAt(2, 1).columnSpan(), 2);
    EXPECT_EQ(table->cellAt(3, 0).rowSpan(), 1) << "a cell without the marks stays alone";
    QTextCursor inRegion = region.firstCursorPosition();
    inRegion.setPosition(region.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    EXPECT_EQ(inRegion.selectedText(), "Region") << "the empty covered cells add nothing";

    const std::string written = WriteRtf(document);
    EXPECT_NE(written.find("\\clvmgf"), std::string::npos) << written;
    EXPECT_NE(written.find("\\clvmrg"), std::string::npos) << written;
    ExpectStableRoundTrip(rtf, "merged down");
    QTextDocument back;
    ASSERT_TRUE(ReadRtf(written, back).Ok);
    EXPECT_EQ(Describe(back), Describe(document)) << written;
}

// How many tables stand in cells of other tables, at any depth.
int NestedTableCount(QTextFrame* frame, bool inCell = false) {
    int count = 0;
    for (QTextFrame* child : frame->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(child);
        if (table && inCell) ++count;
        count += NestedTableCount(child, table != nullptr || inCell);
    }
    return count;
}

// A table inside a cell is written as RTF's nested table (\itap, \nestcell,
// \nesttableprops ... \nestrow) and reads back as the same table in the same
// cell; from the second reading on, reading and writing change nothing.
TEST(RtfRoundTrip, TablesNestedInCellsStayNested) {
    {
        SCOPED_TRACE("a word processor's nested table");
        const std::string rtf = ReadFixture("nested-table.rtf");
        QTextDocument document;
        ASSERT_TRUE(ReadRtf(rtf, document).Ok);
        ASSERT_EQ(NestedTableCount(document.rootFrame()), 1);
        const std::string written = WriteRtf(document);
        for (const char* code : {"\\itap2", "\\nestcell ", "{\\*\\nesttableprops\\trowd", "\\nestrow}",
                                 "\\cellx2000", "\\cellx3600"})
            EXPECT_NE(written.find(code), std::string::npos) << code << "\n" << written;
        QTextDocument back;
        ASSERT_TRUE(ReadRtf(written, back).Ok);
        EXPECT_EQ(Describe(back), Describe(document)) << written;
        ExpectStableRoundTrip(rtf, "nested-table.rtf");
    }
    const std::string row = "\\trowd\\trgaph108\\trleft-108\\cellx3000\\cellx6000";
    const std::string nestedRow =
        "{\\*\\nesttableprops\\trowd\\trgaph60\\trleft0\\cellx1000\\cellx2000\\nestrow}";
    struct Case {
        const char* what;
        std::string body;
        int nested;
    };
    const Case cases[] = {
        {"a nested table first in its cell",
         row + "\\pard\\intbl\\itap2 a\\nestcell b\\nestcell " + nestedRow +
             "\\pard\\intbl after\\cell x\\cell \\row ",
         1},
        {"an empty paragraph before the nested table",
         row + "\\pard\\intbl \\par \\pard\\intbl\\itap2 a\\nestcell b\\nestcell " + nestedRow +
             "\\pard\\intbl\\cell x\\cell \\row ",
         1},
        {"a nested cell of two paragraphs, one cell merged across",
         row + "\\pard\\intbl\\itap2 one\\par two\\nestcell " +
             "{\\*\\nesttableprops\\trowd\\trgaph60\\trleft0\\cellx2000\\nestrow}" +
             "\\pard\\intbl\\itap2 c\\nestcell d\\nestcell " + nestedRow +
             "\\pard\\intbl\\cell x\\cell \\row ",
         1},
        {"nested tables in two cells and two rows",
         row + "\\pard\\intbl\\itap2 a\\nestcell b\\nestcell " + nestedRow + "\\pard\\intbl\\cell " +
             "\\pard\\intbl\\itap2 c\\nestcell d\\nestcell " + nestedRow + "\\pard\\intbl\\cell \\row " +
             row + "\\pard\\intbl\\itap2 e\\nestcell f\\nestcell " + nestedRow +
             "\\pard\\intbl\\cell y\\cell \\row ",
         3},
        {"three deep",
         row + "\\pard\\intbl\\itap3 deep\\nestcell " +
             "{\\*\\nesttableprops\\trowd\\trgaph30\\trleft0\\cellx800\\nestrow}" +
             "\\pard\\intbl\\itap2 \\nestcell b\\nestcell " + nestedRow +
             "\\pard\\intbl\\cell x\\cell \\row ",
         2},
        {"a nested table with borders and alignment",
         row + "\\pard\\intbl\\itap2\\qc a\\nestcell \\pard\\intbl\\itap2\\qr b\\nestcell " +
             "{\\*"
             "\\nesttableprops\\trowd\\trgaph60\\trleft0\\clbrdrb\\brdrdb\\brdrw30\\cellx1000\\clbrdrl\\brdrs"
             "\\brdrw15"
             "\\cellx2000\\nestrow}\\pard\\intbl\\cell x\\cell \\row \\pard after",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + c.body + "}";
        QTextDocument document;
        ASSERT_TRUE(ReadRtf(rtf, document).Ok);
        EXPECT_EQ(NestedTableCount(document.rootFrame()), c.nested) << Describe(document);
        ExpectStableRoundTrip(rtf, c.what);
        QTextDocument back;
        ASSERT_TRUE(ReadRtf(WriteRtf(document), back).Ok);
        EXPECT_EQ(Describe(back), Describe(document)) << WriteRtf(document);
    }
}

// A table the table command puts into a cell (the caret in a cell) is saved
// as a nested table, not as paragraphs of the cell.
TEST(RtfRoundTrip, ATableInsertedInACellIsSavedNested) {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("Before");
    QTextTable* outer = InsertGridTable(cursor, 2, 2, 8000);
    outer->cellAt(0, 0).firstCursorPosition().insertText("Label");
    QTextCursor inCell = outer->cellAt(0, 1).firstCursorPosition();
    inCell.insertText("Above");
    QTextTable* inner = InsertGridTable(inCell, 2, 2, 3000);
    inner->cellAt(1, 1).firstCursorPosition().insertText("inner");
    outer->cellAt(1, 0).firstCursorPosition().insertText("last");

    const std::string rtf = WriteRtf(document);
    EXPECT_NE(rtf.find("\\pard\\intbl\\itap2 inner\\nestcell "), std::string::npos) << rtf;
    QTextDocument back;
    ASSERT_TRUE(ReadRtf(rtf, back).Ok) << rtf;
    ASSERT_EQ(NestedTableCount(back.rootFrame()), 1) << rtf;
    QTextTable* table = nullptr;
    for (QTextFrame* frame : back.rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(frame)) != nullptr) break;
    ASSERT_NE(table, nullptr);
    const QTextTableCell holder = table->cellAt(0, 1);
    EXPECT_EQ(Utf8(holder.firstCursorPosition().block().text()), "Above");
    QTextTable* nested = nullptr;
    for (auto it = holder.begin(); !it.atEnd(); ++it)
        if ((nested = qobject_cast<QTextTable*>(it.currentFrame())) != nullptr) break;
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(Utf8(nested->cellAt(1, 1).firstCursorPosition().block().text()), "inner");
    EXPECT_EQ(Utf8(table->cellAt(1, 0).firstCursorPosition().block().text()), "last");
    EXPECT_EQ(WriteRtf(back), rtf) << "from here on it is stable";
}

TEST(RtfRoundTrip, ARangeIsWrittenAsACompleteDocument) {
    QTextDocument document;
    ASSERT_TRUE(
        ReadRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 (HEADING)\\par {\\b (TITLE) more}}",
                document)
            .Ok);
    const int title = document.toPlainText().indexOf("(TITLE)");
    const std::string tail = WriteRtfRange(document, title, document.characterCount() - 1);
    QTextDocument part;
    ASSERT_TRUE(ReadRtf(tail, part).Ok) << tail;
    EXPECT_EQ(Utf8(part.toPlainText()), "(TITLE) more");
    EXPECT_NE(Describe(part).find(" b>"), std::string::npos) << Describe(part);
    const std::string head = WriteRtfRange(document, 0, title);
    ASSERT_TRUE(ReadRtf(head, part).Ok);
    EXPECT_EQ(BlockTexts(part), (std::vector<std::string>{"(HEADING)", ""}));
}

TEST(RtfRoundTrip, FieldDataAndFlagsSurviveAsTheyAre) {
    // The data is kept byte for byte: empty, blanks around it, RTF's own
    // characters, characters in and outside Windows-1252.
    const QString datas[] = {"",
                             "12",
                             "   ",
                             " lead trail ",
                             "a}b\\c{",
                             QString::fromUtf8("\xc3\xa9\xe2\x82\xac"),
                             QString::fromUtf8("\xe6\x97\xa5")};
    for (const QString& data : datas) {
        for (int flags = 0; flags < 4; ++flags) {
            const bool deletable = flags & 1;
            const bool changeable = flags & 2;
            QTextDocument document;
            QTextCursor cursor(&document);
            const int first = InsertField(cursor, "[1]", data);
            const int second = InsertField(cursor, "[2]", "2"); // right after the first
            cursor.insertText(" x");
            ASSERT_TRUE(SetFieldDeletable(document, first, deletable));
            ASSERT_TRUE(SetFieldChangeable(document, first, changeable));
            const std::string rtf = WriteRtf(document);
            QTextDocument back;
            const RtfReadResult read = ReadRtf(rtf, back);
            ASSERT_TRUE(read.Ok) << read.Message;
            const auto fields = DocumentFields(back);
            ASSERT_EQ(fields.size(), 2u) << rtf;
            EXPECT_EQ(fields[0].id, first);
            EXPECT_EQ(Utf8(fields[0].data), Utf8(data)) << rtf;
            EXPECT_EQ(fields[0].deletable, deletable);
            EXPECT_EQ(fields[0].changeable, changeable);
            EXPECT_EQ(Utf8(fields[0].text), "[1]");
            EXPECT_EQ(fields[1].id, second);
            EXPECT_EQ(Utf8(fields[1].data), "2");
            EXPECT_EQ(WriteRtf(back), rtf);
        }
    }
}

} // namespace
