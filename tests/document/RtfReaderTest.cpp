/*
 * Feeds RTF strings and fixture files to ReadRtf and InsertRtf and checks the QTextDocument that
 * results, along with the returned page setup, success flag and message. A test builds its input,
 * reads it into a document of its own, then finds paragraphs by their exact text, characters by
 * position and tables by walking the frames. RTF gives lengths in twips while the document's
 * formats hold pixels of 15 twips, so format values are multiplied by 15 before they are compared
 * with the source numbers; the table properties and PageSetup hold twips directly. The expected
 * paragraph lists include the empty paragraphs that QTextDocument keeps, such as the one after a
 * final \par. The two tests that read twice into one document rely on the second read replacing
 * what the first left.
 */
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <functional>
#include <gtest/gtest.h>

#include "DocumentTestUtil.h"
#include "ResultsRtf.h"
#include "base/RtfText.h"
#include "document/Bookmarks.h"
#include "document/DocumentFields.h"
#include "document/DocumentProperties.h"
#include "document/PageLayout.h"
#include "document/RtfReader.h"

namespace {

// Looks only at the direct children of the root frame, so a table nested in a cell is never
// returned; NestedTables finds those. The result is null when the document has no table at the top
// level, which callers must check before using it.
QTextTable* FirstTable(QTextDocument& document) {
    // The iterator stops at paragraphs as well as frames. currentFrame() is null for a paragraph,
    // and qobject_cast turns that into null too, so paragraphs are passed over.
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) return table;
    return nullptr;
}

// Compares the whole paragraph text and returns the first match, so a text that occurs twice finds
// the earlier paragraph. Paragraphs inside table cells are searched too, because block iteration
// runs through the whole document. A forced line break is part of the text as U+2028.
QTextBlock BlockWithText(const QTextDocument& document, const QString& text) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text() == text) return block;
    // An invalid block tells the caller that nothing matched; tests assert isValid() before they
    // rely on the formats.
    return {};
}

// Gives the format of the character that starts at the position. QTextCursor::charFormat()
// describes the character before the cursor, so the cursor has to stand one further on: for the
// character at 7 it is set to 8. Without the step, the first character of a formatted run would
// report the format of the run before it.
QTextCharFormat FormatAt(QTextDocument& document, int position) {
    QTextCursor cursor(&document);
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

TEST(RtfReader, ReadsResultsAsTheWriterWritesThem) {
    QTextDocument document;
    const RtfReadResult result = ReadRtf(ResultsRtf(), document);
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(result.page, (PageSetup{12240, 15840, 1440, 720, 1080, 720, false}));
    // The page setup is handed back in the result and also stored with the document, and both must
    // agree.
    EXPECT_EQ(StoredPageSetup(document), result.page);

    // Two pages: the heading of page 2 starts after the \page.
    EXPECT_EQ(PageCountByBreaks(document), 2);
    // A page break is no character of its own: it becomes a property of the first paragraph on the
    // new page, so the break is looked for on the heading.
    const QTextBlock heading2 = BlockWithText(document, "Frequencies of Q1");
    ASSERT_TRUE(heading2.isValid());
    EXPECT_TRUE(heading2.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);

    // Heading: bold 12 points; body: Arial 10.
    const QTextBlock heading = document.begin();
    EXPECT_EQ(Utf8(heading.text()), "Survey 2024");
    const QTextCharFormat headingFormat = heading.begin().fragment().charFormat();
    EXPECT_EQ(headingFormat.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(headingFormat.fontPointSize(), 12.0);
    EXPECT_EQ(headingFormat.fontFamilies().toStringList().value(0), "Arial");

    // A line with a forced break and underlining.
    const QTextBlock lines = BlockWithText(document, QStringLiteral("Total cases: 120\u2028Valid: 118"));
    // The match on U+2028 shows that the forced break stays inside one paragraph; had it split the
    // text, no block would match and this would fail.
    ASSERT_TRUE(lines.isValid());
    const QTextBlock underlined = BlockWithText(document, "Mean  12.5");
    ASSERT_TRUE(underlined.isValid());
    EXPECT_TRUE(FormatAt(document, underlined.position()).fontUnderline());
    // In "Mean  12.5" the word takes offsets 0 to 3, so offset 5 is the second blank, where the
    // underlining must have ended.
    EXPECT_FALSE(FormatAt(document, underlined.position() + 5).fontUnderline());

    // The tab-aligned line: one right stop at 5000, a centred one at 7000,
    // twelve beyond the paper (12340 ...).
    const QTextBlock tabbed = BlockWithText(document, "Label\t12.5\tx");
    ASSERT_TRUE(tabbed.isValid());
    const QList<QTextOption::Tab> tabs = tabbed.blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 13);
    EXPECT_EQ(tabs[0].type, QTextOption::RightTab);
    // Tab positions are in pixels of 15 twips, so the factor 15 brings back the number written in
    // the RTF.
    EXPECT_DOUBLE_EQ(tabs[0].position * 15, 5000.0);
    EXPECT_EQ(tabs[1].type, QTextOption::CenterTab);
    EXPECT_DOUBLE_EQ(tabs[1].position * 15, 7000.0);
    EXPECT_EQ(tabs[2].type, QTextOption::LeftTab);
    EXPECT_DOUBLE_EQ(tabs[2].position * 15, 12540.0);
    EXPECT_DOUBLE_EQ(tabs[12].position * 15, 13540.0);

    // The table: two rows of three cells, borders and alignment kept.
    QTextTable* table = FirstTable(document);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 3);
    // The property lists the right edge of each column in twips, which is why three columns give
    // three values. The left edge of the table is kept apart, in kTableLeftProperty.
    EXPECT_EQ(table->format().property(kTableColumnEdgesProperty).value<QList<int>>(),
              (QList<int>{2500, 4000, 5500}));
    EXPECT_EQ(table->format().intProperty(kTableGapProperty), 108);
    EXPECT_EQ(table->format().intProperty(kTableLeftProperty), -108);
    const QTextTableCell value = table->cellAt(1, 2);
    EXPECT_EQ(Utf8(value.firstCursorPosition().block().text()), "60.0");
    EXPECT_TRUE(value.firstCursorPosition().blockFormat().alignment() & Qt::AlignRight);
    EXPECT_EQ(Utf8(table->cellAt(0, 0).firstCursorPosition().block().text()), "Value");
    // The borders of single cells differ: the first header cell has a line of 20 twips below it
    // and none at its right, while the cell under it has one at its right. A border taken over
    // from a neighbour or from the whole row would show here.
    EXPECT_NEAR(table->cellAt(0, 0).format().toTableCellFormat().bottomBorder() * 15, 20.0, 1e-9);
    EXPECT_NEAR(table->cellAt(0, 0).format().toTableCellFormat().rightBorder() * 15, 0.0, 1e-9);
    EXPECT_NEAR(table->cellAt(1, 0).format().toTableCellFormat().rightBorder() * 15, 20.0, 1e-9);

    // Page bookmarks of the headings: before the page number.
    EXPECT_EQ(BookmarkNames(document), (QStringList{"p1", "p2"}));
    const int p2 = BookmarkPosition(document, "p2");
    // BookmarkPosition must have found the name before the position is used to fetch a character.
    ASSERT_GE(p2, 0);
    // The bookmark stands directly before the number, so the character at its position is the
    // digit itself.
    EXPECT_EQ(document.characterAt(p2), QChar('2'));

    // The footnote at the bottom of page 1.
    EXPECT_TRUE(BlockWithText(document, "Preliminary  Page 1").isValid());
    EXPECT_EQ(Utf8(document.lastBlock().text()), "");
}

// Puts each body into the same small document and compares the characters that come out. These are
// the places where RTF bytes and document characters differ: escapes, fallbacks for readers
// without Unicode, symbol words, ignored destinations and raw line ends.
TEST(RtfReader, KeepsCharactersOfEveryForm) {
    struct Case {
        const char* body;
        QString expected;
    };
    const Case cases[] = {
        {"Caf\\'e9 na\\'efve", QStringLiteral("Caf\u00e9 na\u00efve")},
        {"Caf\xe9 raw", QStringLiteral("Caf\u00e9 raw")}, // 8-bit text is Windows-1252 too
        {"\\'80 \\'93q\\'94", QStringLiteral("\u20ac \u201cq\u201d")},
        {"\\u8364\\'80 euro", QStringLiteral("\u20ac euro")},     // the fallback is skipped
        {"{\\uc2\\u8212\\'97\\'97}x", QStringLiteral("\u2014x")}, // two fallback bytes
        {"\\uc0\\u8212 x", QStringLiteral("\u2014x")},            // none
        {"\\u-3913?", QStringLiteral("\uf0b7")},                  // negative: above 32767
        {"\\u55357?\\u56832?", QStringLiteral("\U0001F600")},     // a surrogate pair
        {"a\\tab b\\line c", QStringLiteral("a\tb\u2028c")},
        {"\\{braces\\} and \\\\", QStringLiteral("{braces} and \\")},
        {"\\lquote x\\rquote  \\ldblquote y\\rdblquote \\bullet \\endash \\emdash ",
         QStringLiteral("\u2018x\u2019 \u201cy\u201d\u2022\u2013\u2014")},
        {"non\\~breaking soft\\-hyphen", QStringLiteral("non\u00a0breaking soft\u00adhyphen")},
        {"a{\\*\\unknowndest hidden {nested} text}b", QStringLiteral("ab")},
        {"a{\\unknownword b}c", QStringLiteral("abc")},
        {"a{\\v hidden}b", QStringLiteral("ab")},
        {"line\r\nbreaks\nignored", QStringLiteral("linebreaksignored")},
        {"\\'0d\\'0a\\u8233?x", QStringLiteral("x")}, // nothing that would split the paragraph
    };
    for (const Case& c : cases) {
        QTextDocument document;
        // The body goes in unescaped, so its control words take effect, and the final brace closes
        // the document group.
        const std::string rtf = std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}") + c.body + "}";
        const RtfReadResult result = ReadRtf(rtf, document);
        EXPECT_TRUE(result.Ok) << c.body << ": " << result.Message;
        // The expected strings contain U+00A0 and U+2028. QTextDocument::toPlainText() would turn
        // these into a blank and a newline, so the comparison needs the text without that
        // conversion.
        EXPECT_EQ(RawText(document), c.expected) << c.body;
    }
}

// Reads four paragraphs, each opened by \pard so that the settings of the one before do not carry
// over, and checks them in order. The character formats are set in groups, which end with their
// closing brace.
TEST(RtfReader, ReadsCharacterAndParagraphFormatting) {
    QTextDocument document;
    // The colour table starts with an empty entry, number 0, so \cf1 is red and \highlight2 is
    // blue. \tqdec sets the kind of the \tx that follows it. The font size \fs28 counts half
    // points and gives 14.
    const std::string rtf =
        "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}{\\f2 Courier "
        "New;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240 {\\f0\\fs28\\b\\i centred}\\par "
        "\\pard\\qj\\tqdec\\tx3000 {\\cf1 red}{\\highlight2 blue}{\\strike gone}{\\super 2}\\par "
        "\\pard\\qr\\plain right {\\f2 mono}\\par "
        "\\pard\\pagebb broken}";
    ASSERT_TRUE(ReadRtf(rtf, document).Ok);
    // The last paragraph has no \par after it, so there is no empty fifth block.
    ASSERT_EQ(document.blockCount(), 4);

    const QTextBlock first = document.begin();
    EXPECT_TRUE(first.blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(first.blockFormat().leftMargin() * 15, 720.0);
    EXPECT_DOUBLE_EQ(first.blockFormat().rightMargin() * 15, 360.0);
    // The first-line indent may be negative: -360 twips with a left margin of 720 starts the first
    // line at 360, a hanging indent.
    EXPECT_DOUBLE_EQ(first.blockFormat().textIndent() * 15, -360.0);
    EXPECT_DOUBLE_EQ(first.blockFormat().topMargin() * 15, 120.0);
    EXPECT_DOUBLE_EQ(first.blockFormat().bottomMargin() * 15, 240.0);
    const QTextCharFormat centred = FormatAt(document, 0);
    // The font named in the file comes first and a Liberation family follows, to be used where the
    // first is not installed.
    EXPECT_EQ(centred.fontFamilies().toStringList(), (QStringList{"Times New Roman", "Liberation Serif"}));
    EXPECT_DOUBLE_EQ(centred.fontPointSize(), 14.0);
    EXPECT_TRUE(centred.fontItalic());
    EXPECT_EQ(centred.fontWeight(), QFont::Bold);

    const QTextBlock second = first.next();
    EXPECT_TRUE(second.blockFormat().alignment() & Qt::AlignJustify);
    ASSERT_EQ(second.blockFormat().tabPositions().size(), 1);
    EXPECT_EQ(second.blockFormat().tabPositions()[0].type, QTextOption::DelimiterTab);
    // The second paragraph reads "redbluegone2", so its runs start at offsets 0, 3, 7 and 11, the
    // offsets used in these checks.
    EXPECT_EQ(FormatAt(document, second.position()).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatAt(document, second.position() + 3).background().color(), QColor(0, 0, 255));
    EXPECT_TRUE(FormatAt(document, second.position() + 7).fontStrikeOut());
    EXPECT_EQ(FormatAt(document, second.position() + 11).verticalAlignment(),
              QTextCharFormat::AlignSuperScript);
    // The default font (\deff1) applies after \plain.
    const QTextBlock third = second.next();
    EXPECT_TRUE(third.blockFormat().alignment() & Qt::AlignRight);
    EXPECT_EQ(FormatAt(document, third.position()).fontFamilies().toStringList().value(0), "Arial");
    // \plain also sets the size back, to 12 points; the \fs28 of the first paragraph leaves no
    // trace.
    EXPECT_DOUBLE_EQ(FormatAt(document, third.position()).fontPointSize(), 12.0);
    // "right " takes six characters, so "mono" starts at offset 6. The font table gives no family
    // word for Courier New, so the fallback family has to come from the font's name.
    EXPECT_EQ(FormatAt(document, third.position() + 6).fontFamilies().toStringList(),
              (QStringList{"Courier New", "Liberation Mono"}));
    // \pagebb puts the break on the paragraph itself, in the same block property that \page ends
    // up in.
    EXPECT_TRUE(third.next().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
}

// The meaning of \sl depends on its sign and on \slmult. With \slmult1 it is a multiple of 240
// twips, so 360 gives 150 percent. With \slmult0 a positive value is a minimum and a negative one
// an exact height: 300 / 15 = 20 pixels for both. Zero means single spacing, and so does a value
// as far out as 99999, which is dropped and not held to a limit.
TEST(RtfReader, ReadsLineSpacing) {
    QTextDocument document;
    const std::string rtf = "{\\rtf1\\ansi "
                            "\\pard\\sl360\\slmult1 one and a half\\par "
                            "\\pard\\sl300\\slmult0 at least\\par "
                            "\\pard\\sl-300\\slmult0 exactly\\par "
                            "\\pard\\sl0\\slmult1 single\\par "
                            "\\pard\\sl99999 far off\\par "
                            "\\pard after pard}";
    ASSERT_TRUE(ReadRtf(rtf, document).Ok);
    struct Case {
        const char* text;
        QTextBlockFormat::LineHeightTypes type;
        double height; // percent, or pixels of 15 twips
    } cases[] = {{"one and a half", QTextBlockFormat::ProportionalHeight, 150},
                 {"at least", QTextBlockFormat::MinimumHeight, 20},
                 {"exactly", QTextBlockFormat::FixedHeight, 20},
                 {"single", QTextBlockFormat::SingleHeight, 0},
                 {"far off", QTextBlockFormat::SingleHeight, 0},
                 {"after pard", QTextBlockFormat::SingleHeight, 0}};
    for (const Case& c : cases) {
        const QTextBlock block = BlockWithText(document, QString::fromLatin1(c.text));
        // Stops here if the paragraph is missing, since the formats of an invalid block would be
        // reported as wrong line spacing.
        ASSERT_TRUE(block.isValid()) << c.text;
        EXPECT_EQ(block.blockFormat().lineHeightType(), c.type) << c.text;
        EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), c.height) << c.text;
    }
}

// Every length the reader takes is held to 22 inches (31,680 twips), those
// that cannot be negative to 0 and up; lengths a page holds are read as
// written.
TEST(RtfReader, HoldsEveryLengthToWhatAPageHolds) {
    using Read = std::function<double(const QTextDocument&, const PageSetup&)>;
    // The format of the paragraph "x" (in the text or in a cell), in twips.
    auto paragraph = [](qreal (QTextBlockFormat::*length)() const) {
        // The pointer to the getter is captured by value, so the returned reader can outlive this
        // call. If the paragraph is not found it returns -1e9, a number no case expects, so the
        // comparison fails and cannot pass by chance.
        return Read([length](const QTextDocument& d, const PageSetup&) {
            const QTextBlock x = BlockWithText(d, "x");
            return x.isValid() ? (x.blockFormat().*length)() * 15 : -1e9;
        });
    };
    const Read tab = [](const QTextDocument& d, const PageSetup&) {
        const QList<QTextOption::Tab> tabs = BlockWithText(d, "x").blockFormat().tabPositions();
        return tabs.isEmpty() ? -1e9 : tabs.front().position * 15;
    };
    auto table = [](int property) {
        return Read([property](const QTextDocument& d, const PageSetup&) {
            // FirstTable takes a non-const document, but only walks the frames, so casting the
            // const away changes nothing here.
            QTextTable* t = FirstTable(const_cast<QTextDocument&>(d));
            return t ? static_cast<double>(t->format().intProperty(property)) : -1e9;
        });
    };
    // Takes a pointer to a PageSetup field, so one reader serves the paper size and the four
    // margins. It looks at the result and not at the document.
    auto page = [](int32_t PageSetup::*field) {
        return Read(
            [field](const QTextDocument&, const PageSetup& p) { return static_cast<double>(p.*field); });
    };
    // The "#" in these four templates marks where the control word under test goes: "\#" becomes
    // "\li720", for instance. The same word can thus be tried in plain text, in a cell, in a row
    // definition or at the start of the document. No template may contain a second "#" before the
    // intended one.
    const std::string text = "{\\rtf1 \\pard\\# x\\par }";
    const std::string cell = "{\\rtf1 \\trowd\\cellx1000\\pard\\intbl\\# x\\cell \\row \\pard y\\par }";
    const std::string row = "{\\rtf1 \\trowd\\#\\cellx1000\\pard\\intbl x\\cell \\row }";
    const std::string document = "{\\rtf1 \\#\\pard x\\par }";
    // The template is held by reference, so the four strings above must live as long as the cases.
    struct Case {
        std::string word;
        const std::string& rtf;
        Read read;
        double negative; // what the most negative length becomes
    };
    const Case cases[] = {
        {"li", text, paragraph(&QTextBlockFormat::leftMargin), -31680},
        {"ri", text, paragraph(&QTextBlockFormat::rightMargin), -31680},
        {"fi", text, paragraph(&QTextBlockFormat::textIndent), -31680},
        {"sb", text, paragraph(&QTextBlockFormat::topMargin), 0},
        {"sa", text, paragraph(&QTextBlockFormat::bottomMargin), 0},
        {"tx", text, tab, -31680},
        {"li", cell, paragraph(&QTextBlockFormat::leftMargin), -31680},
        {"sb", cell, paragraph(&QTextBlockFormat::topMargin), 0},
        {"sa", cell, paragraph(&QTextBlockFormat::bottomMargin), 0},
        {"trgaph", row, table(kTableGapProperty), 0},
        {"trleft", row, table(kTableLeftProperty), -31680},
        {"paperw", document, page(&PageSetup::paperWidth), 0},
        {"paperh", document, page(&PageSetup::paperHeight), 0},
        {"margl", document, page(&PageSetup::leftMargin), 0},
        {"margr", document, page(&PageSetup::rightMargin), 0},
        {"margt", document, page(&PageSetup::topMargin), 0},
        {"margb", document, page(&PageSetup::bottomMargin), 0},
    };
    for (const Case& c : cases) {
        // Each word is tried with an ordinary length, one far too large, and the two ends of the
        // 32-bit range. Only the result for the most negative number differs between words: -31680
        // where a negative length makes sense, such as an indent, and 0 where it does not, such as
        // a margin of the page.
        for (const auto& [written, held] : std::vector<std::pair<std::string, double>>{
                 {"720", 720}, {"40000000", 31680}, {"2147483647", 31680}, {"-2147483648", c.negative}}) {
            std::string rtf = c.rtf;
            rtf.replace(rtf.find('#'), 1, c.word + written);
            // A new document for every number, so a length left from the round before cannot make
            // a check pass.
            QTextDocument read;
            const RtfReadResult result = ReadRtf(rtf, read);
            ASSERT_TRUE(result.Ok) << rtf;
            EXPECT_DOUBLE_EQ(c.read(read, result.page), held) << rtf;
        }
    }
    // Cell edges: as written, or held (each edge right of the one before).
    for (const auto& [written, held] : std::vector<std::pair<std::string, QList<int>>>{
             {"\\cellx1000\\cellx2000", {1000, 2000}},
             {"\\cellx2147483647\\cellx2147483647", {31680, 31681}},
             {"\\trleft-2147483648\\cellx-2147483648\\cellx1000", {-31679, 1000}}}) {
        QTextDocument read;
        ASSERT_TRUE(ReadRtf("{\\rtf1 \\trowd" + written + "\\pard\\intbl a\\cell b\\cell \\row }", read).Ok);
        ASSERT_NE(FirstTable(read), nullptr) << written;
        EXPECT_EQ(FirstTable(read)->format().property(kTableColumnEdgesProperty).value<QList<int>>(), held)
            << written;
    }
}

// Checks where paragraphs end and pages begin. Block texts and page count are compared together,
// since a break could otherwise be right in number but leave an extra empty paragraph.
TEST(RtfReader, PlacesPageBreaksWhereThePagesChange) {
    struct Case {
        const char* body;
        std::vector<std::string> blocks;
        int pages;
    };
    // Two \page in a row give one new page, but a \par between \page and the text leaves an empty
    // paragraph at its top. \sect starts a page unless \sbknone is in force. Bodies that end in
    // "}" close the document themselves; the brace added in the loop then comes after the end and
    // is ignored. They show that a final \par leaves an empty last paragraph.
    const Case cases[] = {
        {"a\\par \\page b", {"a", "b"}, 2},
        {"a\\page b", {"a", "b"}, 2},
        {"a\\par \\page \\par b", {"a", "", "b"}, 2},
        {"a\\par \\page \\page b", {"a", "b"}, 2},
        {"a\\sect b", {"a", "b"}, 2},
        {"\\sbknone a\\sect b", {"a", "b"}, 1},
        {"a\\par }", {"a", ""}, 1},
        {"a\\par \\par }", {"a", "", ""}, 1},
        // An empty title line, a table after it: the line QTextDocument keeps
        // in front of the table starts no page of its own (a blank sheet).
        {"a\\par \\page {\\pard \\par }\\trowd\\cellx2000\\pard\\intbl t\\cell \\row \\pard b\\par }",
         {"a", "", "", "t", "b", ""},
         2},
        {"a\\par \\page {\\pard \\par }\\pard\\box\\brdrs c\\par }", {"a", "", "", "c", "", ""}, 2},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        ASSERT_TRUE(ReadRtf(std::string("{\\rtf1\\ansi ") + c.body + "}", document).Ok) << c.body;
        EXPECT_EQ(BlockTexts(document), c.blocks) << c.body;
        EXPECT_EQ(PageCountByBreaks(document), c.pages) << c.body;
    }
}

// The columns of the table are the union of the cell edges of all its rows, here 2000, 3000 and
// 4000. A cell spans the columns between its own left and right edge.
TEST(RtfReader, BuildsOneGridForRowsOfDifferentCells) {
    // A title row over two columns, then rows of two cells; a row short of the
    // last edge; a table that starts the document.
    QTextDocument document;
    const std::string rtf = "{\\rtf1\\ansi "
                            "\\trowd\\trgaph100\\cellx4000\\pard\\intbl\\qc Title\\cell \\row "
                            "\\trowd\\trgaph100\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell \\row "
                            "\\trowd\\trgaph100\\cellx3000\\pard\\intbl Short\\cell \\row "
                            "\\pard after\\par }";
    ASSERT_TRUE(ReadRtf(rtf, document).Ok);
    QTextTable* table = FirstTable(document);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 3); // edges 2000, 3000, 4000
    // The title cell reaches from the left side to 4000, across all three columns.
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 3);
    EXPECT_EQ(Utf8(table->cellAt(0, 0).firstCursorPosition().block().text()), "Title");
    EXPECT_EQ(table->cellAt(1, 0).columnSpan(), 1);
    // Cell B runs from 2000 to 4000 and so crosses the edge at 3000 that only the third row has,
    // which makes its span 2.
    EXPECT_EQ(table->cellAt(1, 1).columnSpan(), 2);
    EXPECT_EQ(Utf8(table->cellAt(1, 1).firstCursorPosition().block().text()), "B");
    // The short row ends at 3000, two columns in. The column left over up to 4000 gets a cell
    // marked as filler, so that it can be told from a cell that the file contains.
    EXPECT_EQ(table->cellAt(2, 0).columnSpan(), 2);
    EXPECT_TRUE(table->cellAt(2, 2).format().boolProperty(kCellFillerProperty));
    // The first empty text is the paragraph QTextDocument keeps in front of a table that opens the
    // document; the one after "Short" belongs to the filler cell.
    EXPECT_EQ(BlockTexts(document),
              (std::vector<std::string>{"", "Title", "A", "B", "Short", "", "after", ""}));
}

// Cell borders meet as RTF draws them (collapsed); a table without cell
// borders is read without that (laid out in well under half the time) and
// is drawn exactly as it was with it.
TEST(RtfReader, CollapsesTheBordersOnlyOfTablesThatHaveThem) {
    const std::string row =
        "\\trowd\\trgaph108\\cellx1500\\cellx3000\\cellx6000\\pard\\intbl 12\\cell 3\\cell "
        "Faster delivery, please\\cell \\row ";
    const std::string bordered =
        "\\trowd\\trgaph108\\clbrdrb\\brdrs\\brdrw10\\cellx3000\\pard\\intbl x\\cell \\row ";
    std::string rtf = "{\\rtf1\\ansi Listing\\par ";
    for (int i = 0; i < 20; ++i)
        rtf += row;
    // The paragraph between the tables keeps them apart; rows that follow each other directly
    // would join into one table.
    rtf += "\\pard between\\par " + bordered + "\\pard after\\par }";
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(rtf, document).Ok);
    std::vector<QTextTable*> tables;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) tables.push_back(table);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_FALSE(tables[0]->format().borderCollapse());
    EXPECT_TRUE(tables[1]->format().borderCollapse());

    // Draws page 1 on white. The paper of 12240 by 15840 twips at 15 twips a pixel gives 816 by
    // 1056 pixels, and the painter is scaled by 816 / 12240 = 1/15 so that the layout can draw in
    // twips.
    auto drawn = [](const QTextDocument& shown) {
        const PageSetup page{12240, 15840, 1440, 1440, 1440, 1440, false};
        const PagedLayout layout(shown, page);
        QImage image(816, 1056, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(816.0 / 12240, 816.0 / 12240);
        layout.DrawPage(painter, 1);
        return image;
    };
    const QImage read = drawn(document);
    QImage paper(read.size(), read.format());
    paper.fill(Qt::white);
    // Guards the comparison below: two blank pages would be equal as well and prove nothing.
    ASSERT_FALSE(read == paper) << "the page shows the listing";
    // Switches collapsing on in the document already read, so that the second picture differs from
    // the first in this one setting only. The pictures must match pixel for pixel.
    QTextTableFormat collapsed = tables[0]->format();
    collapsed.setBorderCollapse(true);
    tables[0]->setFormat(collapsed);
    EXPECT_TRUE(read == drawn(document));
}

// The cells have neither \trowd nor \row, so there are no edges and no row end to build from. The
// reader still makes a table of two columns, and the text keeps its order between the paragraphs
// around it.
TEST(RtfReader, KeepsCellsWithoutTheirRowInPlace) {
    QTextDocument document;
    ASSERT_TRUE(
        ReadRtf("{\\rtf1\\ansi before\\par \\intbl a\\cell b\\cell \\pard after\\par }", document).Ok);
    EXPECT_EQ(BlockTexts(document), (std::vector<std::string>{"before", "a", "b", "after", ""}));
    ASSERT_NE(FirstTable(document), nullptr);
    EXPECT_EQ(FirstTable(document)->columns(), 2);
}

// Rows that follow each other form one table, but a \page between them must end it, since the
// break is kept as a property of a whole table. Two rows, a break and one more row therefore give
// two tables.
TEST(RtfReader, StartsANewTableAtAPageBreak) {
    QTextDocument document;
    const std::string row = "\\trowd\\cellx2000\\pard\\intbl x\\cell \\row ";
    ASSERT_TRUE(ReadRtf("{\\rtf1\\ansi " + row + row + "\\page " + row + "}", document).Ok);
    int tables = 0;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
            // Counted before the checks, so inside them the number is 1 for the first table and 2
            // for the second.
            ++tables;
            EXPECT_EQ(table->rows(), tables == 1 ? 2 : 1);
            // Only the second table may carry the break. With a break on the first one as well,
            // the document would start with a page too many.
            EXPECT_EQ(bool(table->format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore),
                      tables == 2);
        }
    EXPECT_EQ(tables, 2);
    EXPECT_EQ(PageCountByBreaks(document), 2);
}

// The tables nested in a cell, in the order the cell holds them.
std::vector<QTextTable*> NestedTables(const QTextTableCell& cell) {
    std::vector<QTextTable*> tables;
    // Visits only what stands directly in the cell. A table inside a nested table is a child of
    // that inner table and is not returned.
    for (auto it = cell.begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) tables.push_back(table);
    return tables;
}

// Selects from the first to the last cursor position of the cell, so text of several paragraphs,
// and of nested tables, is included; selectedText() separates paragraphs with U+2029 and not with
// a newline.
std::string CellText(const QTextTableCell& cell) {
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return Utf8(cursor.selectedText());
}

// A word processor's table with a table in one of its cells (\itap,
// \nestcell, \nesttableprops ... \nestrow): the inner table is a table inside
// that cell, with its own grid, borders and alignment, not cells of the outer
// table or paragraphs of the cell.
TEST(RtfReader, ReadsATableNestedInACell) {
    QTextDocument document;
    const RtfReadResult result = ReadRtf(ReadFixture("nested-table.rtf"), document);
    ASSERT_TRUE(result.Ok) << result.Message;
    QTextTable* outer = FirstTable(document);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->rows(), 2);
    EXPECT_EQ(outer->columns(), 2);
    EXPECT_EQ(outer->format().property(kTableColumnEdgesProperty).value<QList<int>>(),
              (QList<int>{2880, 7200}));
    EXPECT_EQ(CellText(outer->cellAt(0, 0)), "South");
    EXPECT_EQ(CellText(outer->cellAt(1, 0)), "North");
    EXPECT_EQ(CellText(outer->cellAt(1, 1)), "255");
    EXPECT_TRUE(NestedTables(outer->cellAt(0, 0)).empty());

    const QTextTableCell holder = outer->cellAt(0, 1);
    const std::vector<QTextTable*> nested = NestedTables(holder);
    ASSERT_EQ(nested.size(), 1u);
    QTextTable* inner = nested[0];
    // In Qt a cell is not a frame, so the parent of a table nested in a cell is the outer table
    // itself. Which cell holds it is known from NestedTables.
    EXPECT_EQ(inner->parentFrame(), outer);
    EXPECT_EQ(inner->rows(), 2);
    EXPECT_EQ(inner->columns(), 2);
    EXPECT_EQ(inner->format().property(kTableColumnEdgesProperty).value<QList<int>>(),
              (QList<int>{2000, 3600}));
    // The inner table's edges count from its own left side at 0, not from the outer table's.
    EXPECT_EQ(inner->format().intProperty(kTableLeftProperty), 0);
    const QList<QTextLength> widths = inner->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    EXPECT_NEAR(widths[0].rawValue() * 15, 2000.0, 1e-9);
    // Edges are running positions and widths are their differences: 3600 - 2000 = 1600.
    EXPECT_NEAR(widths[1].rawValue() * 15, 1600.0, 1e-9);
    const char* texts[2][2] = {{"Male", "120"}, {"Female", "135"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(texts[r][c]);
            const QTextTableCell cell = inner->cellAt(r, c);
            EXPECT_EQ(CellText(cell), texts[r][c]);
            // Only the first row has a line below it, of 10 twips.
            EXPECT_NEAR(cell.format().toTableCellFormat().bottomBorder() * 15, r == 0 ? 10.0 : 0.0, 1e-9);
            const Qt::Alignment alignment = cell.firstCursorPosition().blockFormat().alignment();
            EXPECT_EQ(bool(alignment & Qt::AlignRight), c == 1);
        }
    // The holding cell: its paragraph, the table, the (empty) paragraph that ends the cell.
    std::vector<std::string> around;
    // The iterator yields the nested table too; currentBlock() is invalid there, so only the
    // cell's own paragraphs are collected.
    for (auto it = holder.begin(); !it.atEnd(); ++it)
        if (it.currentBlock().isValid()) around.push_back(Utf8(it.currentBlock().text()));
    EXPECT_EQ(around, (std::vector<std::string>{"By sex:", ""}));
    // Together these two checks show that the table lies inside the cell's range, with a cursor
    // position of the cell before and after it.
    EXPECT_LT(holder.firstCursorPosition().position(), inner->firstPosition());
    EXPECT_GT(holder.lastCursorPosition().position(), inner->lastPosition());
    // What the file leaves for readers without nested tables is not shown.
    EXPECT_EQ(BlockTexts(document),
              (std::vector<std::string>{"Respondents by region and sex", "South", "By sex:", "Male", "120",
                                        "Female", "135", "", "North", "255", "Source: demo survey", ""}));
}

// Nesting that the file gets wrong is read as well as it can be, losing no text.
TEST(RtfReader, ReadsFaultyNestingWithoutLosingText) {
    struct Case {
        const char* what;
        const char* body;
        const char* text; // the non-empty paragraphs, joined by "|"
        int nestedTables; // tables nested in the first table's cells
    };
    // The control words contradict each other here: cells with no \nestrow, a \nestrow with no row
    // definition, a jump to depth 3, a nested table with no \cell around it, \nestcell without
    // \itap2, and a depth of 999999. In each case the text must survive in its order and the first
    // table must hold exactly one nested table. For depth 3 this counts the table at depth 2 only,
    // since NestedTables does not look further in.
    const Case cases[] = {
        {"nested cells without their row end",
         "\\pard\\intbl\\itap2 a\\nestcell b\\nestcell \\pard\\intbl c\\cell \\row ", "a|b|c", 1},
        {"nested row end without a row definition",
         "\\pard\\intbl\\itap2 a\\nestcell {\\*\\nesttableprops\\nestrow}\\pard\\intbl\\cell \\row ", "a", 1},
        {"a depth skipped", "\\pard\\intbl\\itap3 deep\\nestcell \\pard\\intbl\\itap1 x\\cell \\row ",
         "deep|x", 1},
        {"nested cells where the text goes on", "\\pard\\intbl\\itap2 a\\nestcell \\pard after\\par ",
         "a|after", 1},
        {"\\nestcell in a plain cell", "\\pard\\intbl a\\nestcell \\pard\\intbl b\\cell \\row ", "a|b", 1},
        {"a depth beyond any document", "\\pard\\intbl\\itap999999 a\\nestcell \\pard\\intbl b\\cell \\row ",
         "a|b", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument document;
        const RtfReadResult result = ReadRtf(std::string("{\\rtf1\\ansi ") + c.body + "}", document);
        EXPECT_TRUE(result.Ok) << result.Message;
        // The text in order, empty paragraphs aside.
        std::string joined;
        // Empty paragraphs are left out because their number depends on how the tables were
        // repaired, which is not what this test is about.
        for (const std::string& text : BlockTexts(document))
            if (!text.empty()) joined += (joined.empty() ? "" : "|") + text;
        EXPECT_EQ(joined, c.text);
        QTextTable* table = FirstTable(document);
        ASSERT_NE(table, nullptr);
        int nested = 0;
        // cellAt() returns the same cell for every grid position it covers, so this count is right
        // only while a cell that holds a table covers one position.
        for (int r = 0; r < table->rows(); ++r)
            for (int col = 0; col < table->columns(); ++col)
                nested += static_cast<int>(NestedTables(table->cellAt(r, col)).size());
        EXPECT_EQ(nested, c.nestedTables);
    }
}

// An ORVFIELD instruction holds the id, a 0 or 1 for deletable, a 0 or 1 for changeable, and then
// the data up to its end, blanks and escapes included. "7 0 1 12" is thus id 7, not deletable,
// changeable, data "12". Other fields such as PAGE leave only the text of their result and are not
// listed.
TEST(RtfReader, ReadsFieldsOfItsOwnAndResultsOfOthers) {
    QTextDocument document;
    const std::string rtf =
        "{\\rtf1\\ansi Name: {\\field{\\*\\fldinst ORVFIELD 7 0 1 12}{\\fldrslt [12]    }} "
        "{\\field\\fldlock{\\*\\fldinst { ORVFIELD 9 1 0 a \\{b\\} \\'e9}}{\\fldrslt\\b X}}"
        " page {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}"
        " {\\field{\\*\\fldinst ORVFIELD 7 0 0 dup}{\\fldrslt D}}}";
    ASSERT_TRUE(ReadRtf(rtf, document).Ok);
    // Five blanks follow "[12]": four belong to the field's text and one stands after the field.
    EXPECT_EQ(Utf8(document.toPlainText()), "Name: [12]     X page 3 D");
    const std::vector<DocumentField> fields = DocumentFields(document);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].id, 7);
    EXPECT_EQ(Utf8(fields[0].data), "12");
    EXPECT_FALSE(fields[0].deletable);
    EXPECT_TRUE(fields[0].changeable);
    EXPECT_EQ(Utf8(fields[0].text), "[12]    ");
    EXPECT_EQ(fields[1].id, 9);
    EXPECT_EQ(Utf8(fields[1].data), "a {b} \u00e9");
    EXPECT_TRUE(fields[1].deletable);
    EXPECT_FALSE(fields[1].changeable);
    // A second field with a used id gets a free one.
    EXPECT_EQ(fields[2].id, 10);
    EXPECT_EQ(Utf8(fields[2].data), "dup");

    // A field whose text holds a paragraph break stays one field.
    ASSERT_TRUE(
        ReadRtf("{\\rtf1 a{\\field{\\*\\fldinst ORVFIELD 5 0 0 d}{\\fldrslt one\\par two}} b}", document).Ok);
    // One field, and not four, also shows that reading into the document again removed the fields
    // of the first text.
    ASSERT_EQ(DocumentFields(document).size(), 1u);
    EXPECT_EQ(Utf8(FindField(document, 5)->text), "one\ntwo");
}

// Reads a heading as a word processor saves it, with much that the document has no use for. The
// exact list of paragraphs shows that none of this leaks into the text. U+FFFC is the one
// character that an inline picture takes.
TEST(RtfReader, LoadsAWordProcessorHeadingTemplate) {
    QTextDocument document;
    const RtfReadResult result = ReadRtf(ReadFixture("word-heading.rtf"), document);
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(result.page, (PageSetup{11906, 16838, 1417, 1134, 1417, 1134, false}));
    // Style sheet, document information, generator, numbering and the metafile
    // version of the picture leave nothing behind.
    EXPECT_EQ(BlockTexts(document), (std::vector<std::string>{"(HEADING)", "(TITLE)\t(Page ##)",
                                                              "R\u00e9sum\u00e9 \u20ac 5 \ufffc", ""}));

    const QTextBlock heading = document.begin();
    EXPECT_TRUE(heading.blockFormat().alignment() & Qt::AlignHCenter);
    const QTextCharFormat headingFormat = FormatAt(document, 0);
    EXPECT_EQ(headingFormat.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(headingFormat.fontPointSize(), 14.0);
    EXPECT_EQ(headingFormat.fontFamilies().toStringList().value(0), "Arial");

    const QTextBlock title = heading.next();
    ASSERT_EQ(title.blockFormat().tabPositions().size(), 1);
    EXPECT_EQ(title.blockFormat().tabPositions()[0].type, QTextOption::RightTab);
    EXPECT_DOUBLE_EQ(title.blockFormat().tabPositions()[0].position * 15, 9072.0);
    const QTextCharFormat titleFormat = FormatAt(document, title.position());
    EXPECT_TRUE(titleFormat.fontItalic());
    EXPECT_EQ(titleFormat.foreground().color(), QColor(0, 0, 255));
    EXPECT_DOUBLE_EQ(titleFormat.fontPointSize(), 10.0);

    const QTextBlock last = title.next();
    EXPECT_TRUE(FormatAt(document, last.position()).fontUnderline());
    // The PNG picture, 60 x 30 twips.
    const int picture = last.position() + last.text().indexOf(QChar::ObjectReplacementCharacter);
    // An image in a QTextDocument is a character with an image format, so its size and resource
    // name are read from the format at the position of U+FFFC.
    const QTextCharFormat pictureFormat = FormatAt(document, picture);
    ASSERT_TRUE(pictureFormat.isImageFormat());
    // This is the size at which the picture is shown, 60 / 15 = 4 by 30 / 15 = 2 pixels. It is
    // kept in the format, apart from the size of the decoded image checked below.
    EXPECT_DOUBLE_EQ(pictureFormat.toImageFormat().width() * 15, 60.0);
    EXPECT_DOUBLE_EQ(pictureFormat.toImageFormat().height() * 15, 30.0);
    const QVariant image =
        document.resource(QTextDocument::ImageResource, QUrl(pictureFormat.toImageFormat().name()));
    QImage decoded;
    // The resource holds the encoded bytes of the file and not a decoded image, so it has to be
    // loaded before its pixels can be looked at.
    ASSERT_TRUE(decoded.loadFromData(image.toByteArray()));
    EXPECT_EQ(decoded.size(), QSize(4, 2));
    EXPECT_EQ(decoded.pixelColor(0, 0), QColor(255, 0, 0));
}

TEST(RtfReader, LoadsAWordProcessorFootnoteTemplate) {
    QTextDocument document;
    const RtfReadResult result = ReadRtf(ReadFixture("libreoffice-footnote.rtf"), document);
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(result.page.paperWidth, 11906);
    EXPECT_EQ(result.page.leftMargin, 1134);
    EXPECT_EQ(BlockTexts(document),
              (std::vector<std::string>{"(FOOTNOTE)\t(Page ##)",
                                        "Printed on page 1 of the survey\u2019s results", ""}));
    const QTextBlock first = document.begin();
    const QList<QTextOption::Tab> tabs = first.blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0].type, QTextOption::CenterTab);
    EXPECT_EQ(tabs[1].type, QTextOption::RightTab);
    const QTextCharFormat field = FormatAt(document, first.position());
    EXPECT_EQ(field.fontFamilies().toStringList().value(0), "Liberation Sans");
    EXPECT_DOUBLE_EQ(field.fontPointSize(), 8.0);
    // "(FOOTNOTE)" takes offsets 0 to 9 and the tab offset 10, so 11 is the opening bracket of
    // "(Page ##)".
    EXPECT_EQ(FormatAt(document, first.position() + 11).fontWeight(), QFont::Bold);
    const QTextBlock second = first.next();
    EXPECT_TRUE(second.blockFormat().alignment() & Qt::AlignRight);
    EXPECT_TRUE(FormatAt(document, second.position()).fontItalic());
    EXPECT_EQ(FormatAt(document, second.position()).foreground().color(), QColor(128, 128, 128));
}

TEST(RtfReader, ReportsMalformedInputAndKeepsWhatWasRead) {
    struct Case {
        std::string rtf;
        bool ok;
        const char* text;
    };
    // Reading stops at the first fault and keeps the text before it: after an overlong control
    // word or number, the "b" that follows is missing. \bin999 announces 999 bytes where only four
    // are left. What follows the brace that closes the document is no fault but is ignored, and so
    // are blanks before the opening brace.
    const Case cases[] = {
        {"", false, ""},
        {"plain text, no RTF", false, ""},
        {"{\\rtf1 unclosed \\b bold\\par more", false, "unclosed bold\nmore"},
        {"{\\rtf1 cut inside \\", false, "cut inside "},
        {"{\\rtf1 cut in hex \\'e", false, "cut in hex "},
        {"{\\rtf1 {\\pict\\pngblip\\bin999 12}}", false, ""},
        {"{\\rtf1 a\\" + std::string(40, 'x') + " b}", false, "a"},
        {"{\\rtf1 a\\fs123456789012 b}", false, "a"},
        {"{\\rtf1 a}} trailing {\\b ignored}", true, "a"},
        {"\r\n  {\\rtf1 leading blanks}", true, "leading blanks"},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        const RtfReadResult result = ReadRtf(c.rtf, document);
        EXPECT_EQ(result.Ok, c.ok) << c.rtf;
        // The message is filled exactly when reading failed, so callers can show it without
        // further checks.
        EXPECT_EQ(result.Message.empty(), c.ok) << c.rtf;
        EXPECT_EQ(Utf8(document.toPlainText()), c.text) << c.rtf;
    }
}

// Opens ten groups more than kMaxRtfGroupDepth allows, each properly closed, so depth is the only
// thing wrong with the input. A hundred groups must still be read.
TEST(RtfReader, RefusesNestingBeyondTheLimit) {
    const std::string deep = "{\\rtf1 " + std::string(kMaxRtfGroupDepth + 10, '{') + "x" +
                             std::string(kMaxRtfGroupDepth + 10, '}') + "}";
    QTextDocument document;
    const RtfReadResult result = ReadRtf(deep, document);
    EXPECT_FALSE(result.Ok);
    const std::string fine = "{\\rtf1 " + std::string(100, '{') + "x" + std::string(100, '}') + "}";
    EXPECT_TRUE(ReadRtf(fine, document).Ok);
    // The document was used for the refused input before; only the "x" of the second read may be
    // in it.
    EXPECT_EQ(Utf8(document.toPlainText()), "x");
}

TEST(RtfReader, InsertsADocumentAtTheCursor) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf("{\\rtf1 before after}", document).Ok);
    QTextCursor cursor(&document);
    // "before " takes offsets 0 to 6, so the cursor stands directly in front of "after".
    cursor.setPosition(7);
    const RtfReadResult result = InsertRtf("{\\rtf1 {\\b one}\\par two }", cursor);
    ASSERT_TRUE(result.Ok) << result.Message;
    // The first inserted paragraph continues the line in front of the cursor, and the text after
    // the cursor joins the last inserted one. The blank that ends "two " is text and separates it
    // from "after".
    EXPECT_EQ(BlockTexts(document), (std::vector<std::string>{"before one", "two after"}));
    EXPECT_EQ(FormatAt(document, 7).fontWeight(), QFont::Bold);
    // One undo step takes it out again.
    document.undo();
    EXPECT_EQ(Utf8(document.toPlainText()), "before after");
}

} // namespace

namespace {

// Find and Go To work on positions in the plain text; they must be cursor
// positions, tables included.
TEST(RtfReader, PlainTextPositionsAreCursorPositions) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(ResultsRtf(), document).Ok);
    const QString plain = document.toPlainText();
    // characterCount() includes the end of the last paragraph, which toPlainText() leaves out,
    // hence the 1. With equal lengths, each plain-text character stands for one document position,
    // also where table cells begin and end.
    EXPECT_EQ(plain.size(), document.characterCount() - 1);
    // The words come from the listing, the table and the second page, so an offset that shifts at
    // a table or a page break would show in the later ones.
    for (const QString& text : {QStringLiteral("Percent"), QStringLiteral("60.0"), QStringLiteral("Mean"),
                                QStringLiteral("Second page line")}) {
        const int at = static_cast<int>(plain.indexOf(text));
        ASSERT_GE(at, 0) << Utf8(text);
        QTextCursor cursor(&document);
        cursor.setPosition(at);
        cursor.setPosition(at + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
        // Selecting by the offsets found in the plain text must give back the same word; a shift
        // by even one position would cut off its first letter.
        EXPECT_EQ(cursor.selectedText(), text);
    }
}

} // namespace
