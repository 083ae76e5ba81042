/*
 * Checks frames around paragraphs and floating pictures in a QTextDocument: setting and removing
 * them, undoing, drawing, and carrying them through RTF. Helpers fill a document, the calls under
 * test change it, and Structure or CellStructure condenses the result into a short string that a
 * test compares whole. Drawing tests paint into a QImage and probe pixels where a line must or
 * must not be. RTF tests write, read and write again, expecting the same frames and the same text.
 * Frame and picture sizes are in twips and layout rectangles in pixels, 15 twips to the pixel. The
 * tests build their own documents, so none depends on another having run.
 */
#include "document/ParagraphFrames.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

#include "DocumentTestUtil.h"
#include "document/PageLayout.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"

namespace {

// The root frame's paragraphs and frames: "a|[b,c]|d", a floating picture's
// frame as "<L:*>" or "<R:*>" (the picture as "*").
std::string Structure(QTextFrame* frame) {
    // Walks the frame in document order and calls itself for child frames. Empty paragraphs add no
    // text but still get their separator, so "a|[b]||[c]|d" shows an empty paragraph between the
    // two frames.
    std::string out;
    bool first = true;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        // Only the root frame has no parent, so "|" parts top-level items and "," the items inside
        // a child frame.
        if (!first) out += frame->parentFrame() ? "," : "|";
        first = false;
        if (QTextFrame* child = it.currentFrame()) {
            if (IsPictureFrame(child))
                out += std::string("<") +
                       (child->frameFormat().position() == QTextFrameFormat::FloatRight ? "R:" : "L:") +
                       Structure(child) + ">";
            else
                out += "[" + Structure(child) + "]";
        } else {
            QString text = it.currentBlock().text();
            // Qt stores an inline picture as one object replacement character in the paragraph's
            // text; the star makes it readable in the expected strings.
            text.replace(QChar::ObjectReplacementCharacter, u'*');
            out += text.toStdString();
        }
    }
    return out;
}

std::string Structure(const QTextDocument& document) {
    return Structure(document.rootFrame());
}

// Expects an empty document. The first text goes into the paragraph a new document already has and
// a block is inserted only between texts, so no empty paragraph is left at either end.
void Fill(QTextDocument& document, const QStringList& paragraphs) {
    QTextCursor cursor(&document);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) cursor.insertBlock();
        cursor.insertText(paragraphs[i]);
    }
}

// A cursor over paragraphs `first` to `last` (0-based), from inside the first
// to inside the last.
QTextCursor Over(QTextDocument& document, int first, int last) {
    // The + 1 puts both ends behind the first character of their paragraphs, so neither paragraph
    // is selected from its start. The paragraphs must not be empty, or the position would fall
    // into the next one.
    QTextCursor cursor(&document);
    cursor.setPosition(document.findBlockByNumber(first).position() + 1);
    cursor.setPosition(document.findBlockByNumber(last).position() + 1, QTextCursor::KeepAnchor);
    return cursor;
}

// Goes through the blocks of all frames and table cells and returns the first whose whole text
// matches. Tests use it once frames exist, because the empty paragraphs kept beside frames shift
// block numbers. Without a match the returned block is invalid.
QTextBlock BlockWithText(const QTextDocument& document, const QString& text) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text() == text) return block;
    return {};
}

// The frame lines of a description.
std::vector<std::string> FrameLines(const std::string& described) {
    // Keeps the lines starting with "F kind", in their order, so two documents can be compared by
    // their frames alone.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < described.size()) {
        size_t end = described.find('\n', at);
        // A last line without a newline ends at the end of the text; at then passes the size and
        // the loop stops.
        if (end == std::string::npos) end = described.size();
        const std::string line = described.substr(at, end - at);
        if (line.rfind("F kind", 0) == 0) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

QImage Picture(QColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A document "before <picture> after" with a 40 x 30 picture (600 x 450 twips).
int InsertPicture(QTextDocument& document) {
    Fill(document, {"first", "before  after", "last"});
    document.addResource(QTextDocument::ImageResource, QUrl("pic:1"), Picture(Qt::red));
    QTextImageFormat image;
    image.setName("pic:1");
    image.setWidth(40);
    image.setHeight(30);
    QTextCursor cursor(&document);
    // "before " is seven characters long, so the picture lands between the two spaces. The
    // returned position is that of the picture's own character; a caret just behind it is at + 1.
    const int at = document.findBlockByNumber(1).position() + 7;
    cursor.setPosition(at);
    cursor.insertImage(image);
    return at;
}

TEST(ParagraphFrames, FramesGoAroundTheSelectedParagraphsAndComeOffAgain) {
    // When first and last are equal the case runs with a bare caret instead of a selection.
    struct Case {
        const char* what;
        int first, last;
        int style;
        const char* structure;
    };
    const int box = kFrameSides;
    // A frame at the very start or end of the text has an empty paragraph outside it, hence the
    // leading or trailing "|". Without kFrameConnected each selected paragraph gets a frame of its
    // own, and the two neighbours are parted by an empty paragraph.
    const Case cases[] = {
        {"connected around two", 1, 2, box | kFrameConnected, "a|[b,c]|d"},
        {"one frame each", 1, 2, box, "a|[b]||[c]|d"},
        {"the caret's paragraph only", 1, 1, kFrameLeft, "a|[b]|c|d"},
        {"the first paragraph", 0, 0, box, "|[a]|b|c|d"},
        {"the last paragraph", 3, 3, box, "a|b|c|[d]|"},
        {"the whole text", 0, 3, box | kFrameConnected, "|[a,b,c,d]|"},
        {"tab lines alone", 2, 2, kFrameTabLines, "a|b|[c]|d"},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        Fill(document, {"a", "b", "c", "d"});
        QTextCursor cursor = Over(document, c.first, c.last);
        if (c.first == c.last) cursor.clearSelection();
        SetParagraphFrames(cursor, ParagraphFrame{c.style, 40, 60});
        EXPECT_EQ(Structure(document), c.structure) << c.what;
        // No sides and no tab lines take the frames away, leaving the paragraphs as they were.
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        // kFrameDouble only says how lines look and names no side, so this style counts as no
        // frame. The expected string also proves that the empty paragraphs added beside the frames
        // go away with them.
        SetParagraphFrames(all, ParagraphFrame{kFrameDouble, 40, 60});
        EXPECT_EQ(Structure(document), "a|b|c|d") << c.what;
        // The two changes are one undo step each.
        document.undo();
        EXPECT_EQ(Structure(document), c.structure) << c.what;
        document.undo();
        EXPECT_EQ(Structure(document), "a|b|c|d") << c.what;
    }
}

TEST(ParagraphFrames, NewSettingsReplaceTheFrameTheParagraphsAreIn) {
    QTextDocument document;
    Fill(document, {"a", "b", "c"});
    // Framing the first two paragraphs puts an empty paragraph in front, so from here on block 0
    // is empty, "a" is block 1, "b" is block 2 and "c" is block 3.
    QTextCursor cursor = Over(document, 0, 1);
    SetParagraphFrames(cursor, ParagraphFrame{kFrameSides | kFrameConnected, 20, 0});
    // The caret alone in the frame's second paragraph: the whole frame is changed.
    QTextCursor inside(&document);
    inside.setPosition(document.findBlockByNumber(2).position());
    ASSERT_NE(CurrentParagraphFrame(inside), nullptr);
    SetParagraphFrames(inside, ParagraphFrame{kFrameTop | kFrameDouble | kFrameConnected, 60, 100});
    EXPECT_EQ(Structure(document), "|[a,b]|c");
    QTextCursor probe(&document);
    probe.setPosition(document.findBlockByNumber(1).position());
    // Read through "a" although the change was made from "b": both must lie in one frame carrying
    // the new style, line width and distance.
    const std::optional<ParagraphFrame> frame = ParagraphFrameOf(CurrentParagraphFrame(probe));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, (ParagraphFrame{kFrameTop | kFrameDouble | kFrameConnected, 60, 100}));
    probe.setPosition(BlockWithText(document, "c").position());
    // The paragraph after the frame must stay outside it, and a caret in no frame gives null.
    EXPECT_EQ(CurrentParagraphFrame(probe), nullptr);
}

TEST(ParagraphFrames, OnlyTheChosenSidesAreDrawn) {
    QTextDocument document;
    Fill(document, {"a", "framed paragraph", "c"});
    QTextCursor cursor = Over(document, 1, 1);
    cursor.clearSelection();
    SetParagraphFrames(cursor, ParagraphFrame{kFrameLeft | kFrameBottom, 60, 120});
    document.setTextWidth(400);
    QImage page(420, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    document.drawContents(&painter);
    // The side lines come from a separate pass over the same painter, after the document's own
    // contents.
    DrawParagraphFrameLines(painter, document, QRectF(0, 0, 420, 200));
    painter.end();
    QTextFrame* frame = document.rootFrame()->childFrames().at(0);
    const QRectF box = document.documentLayout()->frameBoundingRect(frame);
    const int middleY = static_cast<int>(box.center().y());
    const int middleX = static_cast<int>(box.center().x());
    // The page is white and the lines are dark, so a grey value under 64 means a line was hit.
    auto dark = [&page](int x, int y) { return qGray(page.pixel(x, y)) < 64; };
    // The line is 60 twips, or 4 pixels, wide, so probes 1 or 2 pixels inside the edge hit it
    // without depending on exact rounding. They sit at the middle of each side, away from the
    // corners where another side's line would show.
    EXPECT_TRUE(dark(static_cast<int>(box.left()) + 1, middleY)) << "left";
    EXPECT_FALSE(dark(static_cast<int>(box.right()) - 1, middleY)) << "right";
    EXPECT_FALSE(dark(middleX, static_cast<int>(box.top()) + 1)) << "top";
    EXPECT_TRUE(dark(middleX, static_cast<int>(box.bottom()) - 2)) << "bottom";
    // The line width and the distance keep the text away from the frame's edge.
    const QRectF text = document.documentLayout()->blockBoundingRect(document.findBlockByNumber(1));
    // 60 twips of line and 120 of distance make 180 / 15 = 12 pixels; half a pixel is allowed for
    // rounding.
    EXPECT_GE(text.left() - box.left(), (60 + 120) / 15.0 - 0.5);
}

// The longest run of dark pixels down any column of a printed first page
// (drawn at a tenth of a twip per pixel).
int LongestVerticalLine(const QTextDocument& document) {
    // The page is 12240 x 15840 twips with margins of 1440, which at a tenth gives an image of
    // 1224 x 1584 pixels. The painter is moved by the 144-pixel margin before scaling, so page 1
    // is drawn from the corner of its text area.
    PagedLayout layout(document, PageSetup{12240, 15840, 1440, 1440, 1440, 1440, false});
    QImage page(1224, 1584, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.translate(144, 144);
    painter.scale(0.1, 0.1);
    layout.DrawPage(painter, 1);
    painter.end();
    int longest = 0;
    for (int x = 0; x < page.width(); ++x) {
        int run = 0;
        for (int y = 0; y < page.height(); ++y) {
            // A light pixel sets the run back to 0, so separate letters below one another never
            // add up to one long line.
            run = qGray(page.pixel(x, y)) < 96 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

TEST(ParagraphFrames, PrintedPagesShowTheFrameLines) {
    QTextDocument document;
    Fill(document, {"one", "two", "three", "four", "five"});
    // Measured before the frame is set, this is the tallest stroke the letters alone produce. The
    // framed page is judged against it, so the check doesn't depend on the font's exact size.
    const int withoutFrame = LongestVerticalLine(document);
    QTextCursor cursor = Over(document, 0, 4);
    SetParagraphFrames(cursor, ParagraphFrame{kFrameLeft | kFrameConnected, 40, 0});
    // Five lines of text: the line down the left side is far longer than any letter.
    EXPECT_LT(withoutFrame, 40);
    // The frame is connected around all five paragraphs, so its left line runs unbroken past them
    // all.
    EXPECT_GT(LongestVerticalLine(document), 3 * withoutFrame);
}

TEST(ParagraphFrames, PicturesFloatAndComeBackIntoTheirParagraph) {
    QTextDocument document;
    const int at = InsertPicture(document);
    EXPECT_EQ(Structure(document), "first|before * after|last");
    QTextCursor caret(&document);
    caret.setPosition(at + 1);
    // With the caret right behind the picture, the position of the picture's character is still
    // found.
    ASSERT_EQ(CurrentPicture(caret), at);
    const std::optional<PictureAttributes> inline_ = PictureAttributesAt(document, at);
    ASSERT_TRUE(inline_.has_value());
    EXPECT_EQ(inline_->width, 600);
    EXPECT_EQ(inline_->height, 450);
    EXPECT_EQ(inline_->flow, PictureFlow::Inline);

    PictureAttributes floating{1200, 900, PictureFlow::FloatRight, {100, 200, 300, 400}};
    // Floating takes the picture's character out of its line into a frame of its own before the
    // paragraph. Its position changes, so later calls must use the returned one instead of at.
    const int moved = SetPictureAttributes(document, at, floating);
    EXPECT_EQ(Structure(document), "first|<R:*>|before  after|last");
    const std::optional<PictureAttributes> read = PictureAttributesAt(document, moved);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->width, 1200);
    EXPECT_EQ(read->height, 900);
    EXPECT_EQ(read->flow, PictureFlow::FloatRight);
    EXPECT_EQ(read->distance, (std::array<int, 4>{100, 200, 300, 400}));

    // To the other side: the same frame, new settings.
    floating.flow = PictureFlow::FloatLeft;
    const int left = SetPictureAttributes(document, moved, floating);
    EXPECT_EQ(Structure(document), "first|<L:*>|before  after|last");

    // Back in the text the picture goes to the start of the paragraph after its frame, not to its
    // old place between the two spaces, which is why the expected text begins with "*before".
    const int back =
        SetPictureAttributes(document, left, PictureAttributes{600, 450, PictureFlow::Inline, {}});
    EXPECT_EQ(Structure(document), "first|*before  after|last");
    EXPECT_EQ(PictureAttributesAt(document, back)->flow, PictureFlow::Inline);
    // Each change is one undo step.
    document.undo();
    EXPECT_EQ(Structure(document), "first|<L:*>|before  after|last");
}

TEST(ParagraphFrames, APictureInATableCellStaysInItsLine) {
    QTextDocument document;
    Fill(document, {"before"});
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextTable* table = cursor.insertTable(1, 2);
    document.addResource(QTextDocument::ImageResource, QUrl("pic:1"), Picture(Qt::green));
    QTextImageFormat image;
    image.setName("pic:1");
    image.setWidth(40);
    image.setHeight(30);
    QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
    cell.insertImage(image);
    // insertImage leaves the cursor behind the picture, so its character is one position back.
    const int at = cell.position() - 1;
    const int after =
        SetPictureAttributes(document, at, PictureAttributes{900, 600, PictureFlow::FloatLeft, {}});
    // Floating is refused inside a cell: the picture keeps its position and its inline flow, and
    // only the new size is taken over.
    EXPECT_EQ(after, at);
    const std::optional<PictureAttributes> read = PictureAttributesAt(document, at);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->flow, PictureFlow::Inline);
    EXPECT_EQ(read->width, 900); // the size is still set
    for (QTextFrame* child : table->childFrames())
        EXPECT_FALSE(IsPictureFrame(child));
}

TEST(ParagraphFrames, FramesSurviveWritingAndReading) {
    QTextDocument document;
    Fill(document, {"a", "b", "c", "d", "e", "f"});
    QTextCursor connected = Over(document, 1, 2);
    SetParagraphFrames(connected, ParagraphFrame{kFrameSides | kFrameConnected | kFrameDouble, 60, 40});
    QTextCursor separate = Over(document, BlockWithText(document, "d").blockNumber(),
                                BlockWithText(document, "e").blockNumber());
    // Not connected, so "d" and "e" get a frame each, unlike "b" and "c" above, which share one.
    SetParagraphFrames(separate, ParagraphFrame{kFrameLeft | kFrameTabLines, 20, 0});
    document.addResource(QTextDocument::ImageResource, QUrl("pic:1"), Picture(Qt::blue));
    QTextImageFormat image;
    image.setName("pic:1");
    image.setWidth(40);
    image.setHeight(30);
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertImage(image);
    // The picture was added at the end of "f", and floating moves it into a frame in front of that
    // paragraph.
    SetPictureAttributes(document, end.position() - 1,
                         PictureAttributes{900, 600, PictureFlow::FloatRight, {0, 15, 120, 30}});
    const std::string before = Structure(document);
    // Two frames in a row keep the empty paragraph QTextDocument needs between them.
    EXPECT_EQ(before, "a|[b,c]||[d]||[e]||<R:*>|f");

    const std::string rtf = WriteRtf(document);
    // Other word processors see paragraph borders and a positioned paragraph.
    EXPECT_NE(rtf.find("\\brdrt\\brdrdb\\brdrw60\\brsp40"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\brdrl\\brdrs\\brdrw20\\brsp0"), std::string::npos) << rtf;
    // These codes hold one distance for each direction, and of the four given, 0, 15, 120 and 30,
    // they carry 120 and 30. The comparison of frame lines below still expects all four margins to
    // come back.
    EXPECT_NE(rtf.find("\\posxr\\dfrmtxtx120\\dfrmtxty30"), std::string::npos) << rtf;
    QTextDocument read;
    ASSERT_TRUE(ReadRtf(rtf, read).Ok);
    EXPECT_EQ(Structure(read), before);
    // Every frame with all its settings (the text's fonts the reader makes explicit).
    EXPECT_EQ(FrameLines(Describe(read)), FrameLines(Describe(document)));
    // The four are the frame around "b" and "c", those of "d" and "e", and the picture's. The
    // count keeps the comparison above from passing on two empty lists.
    EXPECT_EQ(FrameLines(Describe(read)).size(), 4u);
    // Writing what was read must give the same text, so nothing is lost or added on repeated
    // saving.
    EXPECT_EQ(WriteRtf(read), rtf);
}

TEST(ParagraphFrames, BordersAndPositionsOfOtherWordProcessorsAreRead) {
    struct Case {
        const char* what;
        const char* body;
        const char* structure;
        const char* frame; // the first frame as Describe shows it
    };
    // The style number is a sum of bits: 15 is all four sides, and 72 is 64 for a double line plus
    // 8 for the bottom. Neighbouring paragraphs with equal borders are read as one frame. A
    // positioned paragraph becomes the same kind of frame as a floating picture, though it holds
    // text, and its single distance of 180 applies to all four margins.
    const Case cases[] = {
        {"a box", "\\pard\\box\\brdrs\\brdrw15\\brsp80 boxed\\par \\pard plain", "|[boxed]|plain",
         "F kind1 style15 line15 pad80 float0 margins 0/0/0/0"},
        {"bottom line under two paragraphs",
         "\\pard\\brdrb\\brdrdb\\brdrw30 one\\par \\pard\\brdrb\\brdrdb\\brdrw30 two\\par \\pard after",
         "|[one,two]|after", "F kind1 style72 line30 pad0 float0 margins 0/0/0/0"},
        {"positioned paragraph", "\\pard\\posxl\\dxfrtext180 beside\\par \\pard text", "|<L:beside>|text",
         "F kind2 style0 line0 pad0 float1 margins 180/180/180/180"},
        {"a border removed again", "\\pard\\brdrt\\brdrs\\brdrw15\\brdrt\\brdrnone none\\par \\pard x",
         "none|x", ""},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        ASSERT_TRUE(ReadRtf(std::string("{\\rtf1\\ansi ") + c.body + "}", document).Ok) << c.what;
        EXPECT_EQ(Structure(document), c.structure) << c.what;
        const std::string described = Describe(document);
        // An empty expectation means the document must have no frame at all, since searching for
        // an empty string would always succeed.
        if (*c.frame)
            EXPECT_NE(described.find(c.frame), std::string::npos) << c.what << "\n" << described;
        else
            EXPECT_EQ(described.find("F kind"), std::string::npos) << c.what << "\n" << described;
    }
}

// The paragraphs of a table's cells with their frames: "x" plain, "[x,y]" a
// paragraph frame with its style and line width ("[x]15/15"), "-" a paragraph
// QTextDocument keeps beside a frame.
std::string CellStructure(QTextTable* table, int row, int column) {
    const QTextTableCell cell = table->cellAt(row, column);
    std::string out;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (!out.empty()) out += "|";
        if (QTextFrame* child = it.currentFrame()) {
            // Has no value when the child isn't a paragraph frame; "?" is then written in place of
            // the numbers, so the comparison fails visibly.
            const std::optional<ParagraphFrame> frame = ParagraphFrameOf(child);
            out += "[";
            bool first = true;
            for (auto in = child->begin(); !in.atEnd(); ++in) {
                if (!first) out += ",";
                first = false;
                out += in.currentBlock().text().toStdString();
            }
            out +=
                "]" + (frame ? std::to_string(frame->style) + "/" + std::to_string(frame->lineWidth) : "?");
        } else {
            // Unlike Structure, this tells a paragraph kept only to stand beside a frame from one
            // that is simply empty.
            out += IsFrameHolder(it.currentBlock()) ? "-" : it.currentBlock().text().toStdString();
        }
    }
    return out;
}

TEST(ParagraphFrames, FramesInTableCellsAreReadDrawnAndWrittenBack) {
    // A box around a cell's only paragraph, a double line under two paragraphs
    // after a plain one, and a frame in a cell of a table nested in a cell.
    const std::string box = "\\brdrt\\brdrs\\brdrw30\\brsp60\\brdrl\\brdrs\\brdrw30\\brsp60"
                            "\\brdrb\\brdrs\\brdrw30\\brsp60\\brdrr\\brdrs\\brdrw30\\brsp60";
    // \brdrbtw makes this border connected, which adds 128 to the style: 128 + 64 + 8 = 200 for a
    // connected double line at the bottom.
    const std::string under = "\\brdrb\\brdrdb\\brdrw45\\brdrbtw";
    // The outer table has one row of three cells, and the nested table sits in the third. In RTF a
    // nested row's properties follow its cells, so \nesttableprops comes after \nestcell.
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 before\\par "
        "\\trowd\\trgaph108\\trleft-108\\cellx3000\\cellx6000\\cellx9000"
        "\\pard\\intbl" +
        box +
        " boxed in a cell\\cell "
        "\\pard\\intbl plain\\par \\pard\\intbl" +
        under + " first under\\par \\pard\\intbl" + under +
        " second under\\cell "
        "\\pard\\intbl outer\\par "
        "\\pard\\intbl\\itap2" +
        box +
        " nested box\\nestcell "
        "{\\*\\nesttableprops\\trowd\\trgaph108\\trleft0\\cellx2000\\nestrow}{\\nonesttables\\par }"
        "\\pard\\intbl after the nested table\\cell \\row "
        "\\pard after\\par }";
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(rtf, document).Ok);
    QTextTable* table = nullptr;
    // childFrames holds tables and other frames alike, so the cast picks out the table.
    for (QTextFrame* child : document.rootFrame()->childFrames())
        if (auto* found = qobject_cast<QTextTable*>(child)) table = found;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(CellStructure(table, 0, 0), "-|[boxed in a cell]15/30|-");
    // "plain" already stands in front of this frame, so only the end of the cell needs a kept
    // paragraph.
    EXPECT_EQ(CellStructure(table, 0, 1), "plain|[first under,second under]200/45|-");
    QTextTable* nested = nullptr;
    for (QTextFrame* child : table->childFrames())
        if (auto* found = qobject_cast<QTextTable*>(child)) nested = found;
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(CellStructure(nested, 0, 0), "-|[nested box]15/30|-");
    QTextCursor inBox(&document);
    inBox.setPosition(BlockWithText(document, "boxed in a cell").position() + 2);
    ASSERT_TRUE(ParagraphFrameOf(CurrentParagraphFrame(inBox)).has_value());
    EXPECT_EQ(*ParagraphFrameOf(CurrentParagraphFrame(inBox)), (ParagraphFrame{kFrameSides, 30, 60}));

    // Laid out inside its cell, with no empty line above it; the text inside
    // the lines and their distance.
    document.setPageSize(QSizeF(800, 1000));
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    QTextFrame* boxFrame = CurrentParagraphFrame(inBox);
    const QRectF frameBox = layout->frameBoundingRect(boxFrame);
    const QRectF cellText = layout->blockBoundingRect(table->cellAt(0, 0).firstCursorPosition().block());
    const QRectF boxed = layout->blockBoundingRect(BlockWithText(document, "boxed in a cell"));
    const QRectF plain = layout->blockBoundingRect(BlockWithText(document, "plain"));
    EXPECT_NEAR(frameBox.top(), plain.top(), 0.5) << "the frame starts the cell as the text beside it does";
    EXPECT_GE(frameBox.left(), cellText.left() - 0.5);
    // The first cell ends at \cellx3000, which is 3000 / 15 = 200 pixels, and the frame must not
    // reach beyond it.
    EXPECT_LE(frameBox.right(), layout->frameBoundingRect(table).left() + 3000 / 15.0 + 0.5);
    // 30 twips of line and 60 of distance make 6 pixels between the frame's edge and the text,
    // here and at the top.
    EXPECT_NEAR(boxed.left() - frameBox.left(), (30 + 60) / 15.0, 0.5);
    EXPECT_NEAR(boxed.top() - frameBox.top(), (30 + 60) / 15.0, 0.5);

    // Drawn: the box's left line runs down beside the text, the double line
    // under the pair of paragraphs in the second cell.
    QImage page(800, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The inner block ends the painter before any pixel of the image is read.
        QPainter painter(&page);
        QAbstractTextDocumentLayout::PaintContext context;
        layout->draw(&painter, context);
        DrawParagraphFrameLines(painter, document, QRectF(0, 0, 800, 400));
    }
    auto dark = [&page](double x, double y) { return qGray(page.pixel(int(x), int(y))) < 100; };
    EXPECT_TRUE(dark(frameBox.left() + 0.5, boxed.center().y()));
    EXPECT_TRUE(dark(frameBox.right() - 1, boxed.center().y()));
    // Six pixels in lies past the 2-pixel line and its distance. A letter may darken one of the
    // two points, but only a vertical line would be expected to darken both.
    EXPECT_FALSE(dark(frameBox.left() + 6, boxed.center().y() - 4) &&
                 dark(frameBox.left() + 6, boxed.center().y() + 4));
    QTextCursor inUnder(&document);
    inUnder.setPosition(BlockWithText(document, "second under").position());
    const QRectF underBox = layout->frameBoundingRect(CurrentParagraphFrame(inUnder));
    EXPECT_TRUE(dark(underBox.center().x(), underBox.bottom() - 0.5));
    // The style has the bottom bit only, so the top edge must stay white.
    EXPECT_FALSE(dark(underBox.center().x(), underBox.top() + 0.5)) << "no line above";
    QTextCursor inNested(&document);
    inNested.setPosition(BlockWithText(document, "nested box").position());
    const QRectF nestedBox = layout->frameBoundingRect(CurrentParagraphFrame(inNested));
    EXPECT_TRUE(dark(nestedBox.left() + 0.5, nestedBox.center().y()));

    // Written back with the same codes, and read and written again byte for byte.
    const std::string written = WriteRtf(document);
    EXPECT_NE(written.find("\\intbl\\brdrt\\brdrs\\brdrw30\\brsp60\\brdrl"), std::string::npos) << written;
    EXPECT_NE(written.find("\\intbl\\itap2\\brdrt\\brdrs\\brdrw30"), std::string::npos) << written;
    EXPECT_NE(written.find("\\intbl\\brdrb\\brdrdb\\brdrw45\\brsp0"), std::string::npos) << written;
    QTextDocument read;
    ASSERT_TRUE(ReadRtf(written, read).Ok);
    EXPECT_EQ(FrameLines(Describe(read)), FrameLines(Describe(document)));
    // Whole descriptions can be compared here because both documents came from the reader, which
    // makes the fonts explicit in both.
    EXPECT_EQ(Describe(read), Describe(document));
    EXPECT_EQ(WriteRtf(read), written);
}

TEST(ParagraphFrames, TheParagraphsOfTableCellsAreFramedInsideTheirCells) {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("before");
    QTextTable* table = cursor.insertTable(1, 2);
    QTextCursor first = table->cellAt(0, 0).firstCursorPosition();
    first.insertText("a");
    first.insertBlock();
    first.insertText("b");
    first.insertBlock();
    first.insertText("c");
    table->cellAt(0, 1).firstCursorPosition().insertText("d");
    // Kept as the state before any frame, to be matched once all frames are removed.
    const std::string plain = WriteRtf(document);

    // Two paragraphs of a cell.
    QTextCursor selection(&document);
    selection.setPosition(BlockWithText(document, "b").position());
    selection.setPosition(BlockWithText(document, "c").position() + 1, QTextCursor::KeepAnchor);
    SetParagraphFrames(selection, ParagraphFrame{kFrameSides | kFrameConnected, 20, 40});
    // 143 is 15 for the four sides plus 128 for connected. "a" stays outside and serves as the
    // paragraph before the frame.
    EXPECT_EQ(CellStructure(table, 0, 0), "a|[b,c]143/20|-");
    EXPECT_EQ(CellStructure(table, 0, 1), "d");
    // From "c" into the next cell the selection holds both cells whole: one
    // frame in each cell, never one across them.
    selection.setPosition(BlockWithText(document, "c").position());
    selection.setPosition(BlockWithText(document, "d").position() + 1, QTextCursor::KeepAnchor);
    SetParagraphFrames(selection, ParagraphFrame{kFrameSides | kFrameConnected | kFrameDouble, 60, 0});
    // The earlier frame around "b" and "c" is replaced, not nested, and 64 for the double line
    // raises the style to 207.
    EXPECT_EQ(CellStructure(table, 0, 0), "-|[a,b,c]207/60|-");
    EXPECT_EQ(CellStructure(table, 0, 1), "-|[d]207/60|-");
    document.setPageSize(QSizeF(600, 800));
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    QTextCursor inA(&document);
    inA.setPosition(BlockWithText(document, "a").position());
    QTextCursor inD(&document);
    inD.setPosition(BlockWithText(document, "d").position());
    // Both frames start their cells: the paragraphs kept in front of them take no room.
    EXPECT_NEAR(layout->frameBoundingRect(CurrentParagraphFrame(inD)).top(),
                layout->frameBoundingRect(CurrentParagraphFrame(inA)).top(), 0.5);
    // Below the text before the table by the table's own edge, not by an empty line.
    const QRectF above = layout->blockBoundingRect(document.begin());
    // A kept paragraph that took up room would push the frame down by about one line, so half a
    // line's height tells the two apart.
    EXPECT_LT(layout->frameBoundingRect(CurrentParagraphFrame(inA)).top() - above.bottom(),
              above.height() / 2);

    // Written and read back as made.
    const std::string framed = WriteRtf(document);
    QTextDocument read;
    ASSERT_TRUE(ReadRtf(framed, read).Ok);
    EXPECT_EQ(WriteRtf(read), framed);

    // Taken away again from "c" and "d": each whole frame goes, the cells are as before.
    QTextCursor inC(&document);
    inC.setPosition(BlockWithText(document, "c").position());
    // Style 0 asks for no lines, so the frame is removed whatever width is passed. A caret in "c"
    // is enough to release "a" and "b" as well, and the kept paragraphs vanish too.
    SetParagraphFrames(inC, ParagraphFrame{0, 20, 0});
    EXPECT_EQ(CellStructure(table, 0, 0), "a|b|c");
    QTextCursor again(&document);
    again.setPosition(BlockWithText(document, "d").position());
    SetParagraphFrames(again, ParagraphFrame{0, 20, 0});
    EXPECT_EQ(CellStructure(table, 0, 1), "d");
    // Equal text shows that the cells carry no trace of the frames they had.
    EXPECT_EQ(WriteRtf(document), plain);
    // Undo brings the frames back.
    document.undo();
    // There were two removals, one in each cell, so it takes two undo steps to return to the
    // framed state.
    document.undo();
    EXPECT_EQ(WriteRtf(document), framed);
}

} // namespace
