#include "document/ParagraphFrames.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/DocumentProperties.h"
#include "document/ParagraphScale.h"

namespace {

constexpr double kTwipsPerPixel = 15.0;

double Px(int twips) {
    return twips / kTwipsPerPixel;
}

int Twips(qreal pixels) {
    return static_cast<int>(std::lround(pixels * kTwipsPerPixel));
}

QTextFrame* FrameOf(const QTextBlock& block) {
    return QTextCursor(block).currentFrame();
}

// Where paragraphs stand side by side: directly in the text (the root frame),
// or directly in one cell of a table. A paragraph in any other frame has none.
struct Room {
    const QTextFrame* frame = nullptr;
    int row = -1;
    int column = -1;
    bool operator==(const Room&) const = default;
};

Room RoomAt(QTextFrame* frame, int position) {
    if (!frame) return {};
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        const QTextTableCell cell = table->cellAt(position);
        return cell.isValid() ? Room{table, cell.row(), cell.column()} : Room{};
    }
    return frame == frame->document()->rootFrame() ? Room{frame} : Room{};
}

Room RoomOf(const QTextBlock& block) {
    if (!block.isValid() || !block.document()) return {};
    return RoomAt(FrameOf(block), block.position());
}

// The room a frame stands in.
Room RoomAround(QTextFrame* frame) {
    return RoomAt(frame->parentFrame(), frame->firstPosition());
}

bool InRoom(const QTextBlock& block, const Room& room) {
    return room.frame && RoomOf(block) == room;
}

// A paragraph kept beside a frame in a cell takes room again (the frame goes).
void ShowFrameHolder(const QTextBlock& block) {
    if (!IsFrameHolder(block)) return;
    QTextBlockFormat format = block.blockFormat();
    format.clearProperty(kFrameHolderProperty);
    format.clearProperty(QTextFormat::LineHeight);
    format.clearProperty(QTextFormat::LineHeightType);
    QTextCursor(block).setBlockFormat(format);
}

// QTextDocument puts an empty paragraph in front of and behind a frame it
// makes; those that are not needed (text of the frame's room on that side)
// are removed; in a table's cell those that are take no room.
void RemoveExtraParagraphs(QTextDocument& document, QTextFrame* frame) {
    const Room room = RoomAround(frame);
    const bool inCell = qobject_cast<const QTextTable*>(room.frame) != nullptr;
    QTextCursor cursor(&document);
    const QTextBlock after = document.findBlock(frame->lastPosition() + 1);
    if (after.length() == 1 && InRoom(after, room) && InRoom(after.next(), room)) {
        cursor.setPosition(after.position());
        cursor.deleteChar();
    } else if (inCell && InRoom(after, room)) {
        HideFrameHolder(after);
    }
    const QTextBlock before = document.findBlock(frame->firstPosition() - 1);
    if (before.length() == 1 && InRoom(before, room) && InRoom(before.previous(), room)) {
        cursor.setPosition(before.position() - 1);
        cursor.deleteChar();
    } else if (inCell && InRoom(before, room)) {
        HideFrameHolder(before);
    }
}

// Takes the frame away and puts its paragraphs in its place; returns where
// they now are.
std::pair<int, int> Unwrap(QTextDocument& document, QTextFrame* frame) {
    const Room room = RoomAround(frame);
    QTextCursor cursor(&document);
    ShowFrameHolder(document.findBlock(frame->lastPosition() + 1));
    ShowFrameHolder(document.findBlock(frame->firstPosition() - 1));
    // An empty paragraph on each side of the frame that is not the one
    // QTextDocument needs there; removing the frame joins the two and its
    // paragraphs go into the joined one.
    const QTextBlock after = document.findBlock(frame->lastPosition() + 1);
    if (!(after.length() == 1 && !InRoom(after.next(), room))) {
        cursor.setPosition(after.position());
        cursor.insertBlock(after.blockFormat(), after.charFormat());
    }
    const QTextBlock before = document.findBlock(frame->firstPosition() - 1);
    if (!(before.length() == 1 && !InRoom(before.previous(), room))) {
        cursor.setPosition(before.position() + before.length() - 1);
        cursor.insertBlock(before.blockFormat(), before.charFormat());
    }
    cursor.setPosition(frame->firstPosition());
    cursor.setPosition(frame->lastPosition(), QTextCursor::KeepAnchor);
    const QTextDocumentFragment content = cursor.selection();
    cursor.setPosition(frame->firstPosition() - 1);
    cursor.setPosition(frame->lastPosition() + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const int from = cursor.position();
    cursor.insertFragment(content);
    return {from, cursor.position()};
}

// Paragraph frames at any depth: in the text, and in table cells.
void CollectParagraphFrames(QTextFrame* parent, std::vector<QTextFrame*>& found) {
    for (QTextFrame* frame : parent->childFrames()) {
        if (ParagraphFrameOf(frame)) found.push_back(frame);
        CollectParagraphFrames(frame, found);
    }
}

// The same for the frames that reach into positions `from` to `to`: a long
// document holds thousands of tables, and a drawing needs those in view.
// (A frame's children follow each other in the text.)
void CollectParagraphFrames(QTextFrame* parent, std::vector<QTextFrame*>& found, int from, int to) {
    const QList<QTextFrame*> children = parent->childFrames();
    auto frame = std::partition_point(children.begin(), children.end(), [from](const QTextFrame* child) {
        return child->lastPosition() < from;
    });
    for (; frame != children.end() && (*frame)->firstPosition() <= to; ++frame) {
        if (ParagraphFrameOf(*frame)) found.push_back(*frame);
        CollectParagraphFrames(*frame, found, from, to);
    }
}

QTextFrame* Wrap(QTextDocument& document, int from, int to, const QTextFrameFormat& format) {
    QTextCursor cursor(&document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    QTextFrame* frame = cursor.insertFrame(format);
    RemoveExtraParagraphs(document, frame);
    return frame;
}

double DeviceScale(const QTextDocument& document) {
    const QPaintDevice* device = document.documentLayout()->paintDevice();
    return device ? device->logicalDpiY() / 96.0 : 1.0;
}

} // namespace

// ---------------------------------------------------------------- paragraph frames

QTextFrameFormat ParagraphFrameFormat(const ParagraphFrame& frame) {
    QTextFrameFormat format;
    format.setProperty(kFrameKindProperty, 1);
    format.setProperty(kFrameStyleProperty, frame.style & 0xFF);
    // The layout keeps the room of the lines; DrawParagraphFrameLines draws them.
    format.setBorder(Px(frame.lineWidth));
    format.setBorderBrush(QColor(0, 0, 0, 0));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setPadding(Px(frame.distance));
    format.setMargin(0);
    return format;
}

std::optional<ParagraphFrame> ParagraphFrameOf(const QTextFrame* frame) {
    if (!frame || qobject_cast<const QTextTable*>(frame)) return std::nullopt;
    const QTextFrameFormat format = frame->frameFormat();
    if (format.intProperty(kFrameKindProperty) != 1) return std::nullopt;
    return ParagraphFrame{format.intProperty(kFrameStyleProperty), Twips(format.border()),
                          Twips(format.padding())};
}

QTextFrame* CurrentParagraphFrame(const QTextCursor& cursor) {
    for (QTextFrame* frame = cursor.currentFrame(); frame; frame = frame->parentFrame())
        if (ParagraphFrameOf(frame)) return frame;
    return nullptr;
}

void SetParagraphFrames(QTextCursor& cursor, const ParagraphFrame& frame) {
    QTextDocument* document = cursor.document();
    if (!document) return;
    cursor.beginEditBlock();
    QTextCursor start(document);
    start.setPosition(cursor.selectionStart());
    QTextCursor end(document);
    end.setPosition(cursor.selectionEnd());
    // Take away the paragraph frames the paragraphs are in.
    for (;;) {
        QTextFrame* met = nullptr;
        std::vector<QTextFrame*> frames;
        CollectParagraphFrames(document->rootFrame(), frames);
        for (QTextFrame* child : frames)
            if (child->lastPosition() >= start.position() && child->firstPosition() <= end.position()) {
                met = child;
                break;
            }
        if (!met) break;
        // The whole frame is changed, wherever in it the selection lies.
        const auto [from, to] = Unwrap(*document, met);
        if (from < start.position()) start.setPosition(from);
        if (to > end.position()) end.setPosition(to);
    }
    if ((frame.style & (kFrameSides | kFrameTabLines)) != 0) {
        // Runs of paragraphs side by side in the text or in one cell (a
        // table or a cell's end breaks a run).
        std::vector<std::pair<QTextCursor, QTextCursor>> runs;
        const QTextBlock last = end.block();
        for (QTextBlock block = start.block(); block.isValid(); block = block.next()) {
            if (RoomOf(block).frame && !IsFrameHolder(block)) {
                QTextCursor from(document);
                from.setPosition(block.position());
                QTextCursor to(document);
                to.setPosition(block.position() + block.length() - 1);
                const bool joins = (frame.style & kFrameConnected) && !runs.empty() &&
                                   runs.back().second.position() + 1 == block.position() &&
                                   RoomOf(document->findBlock(runs.back().first.position())) == RoomOf(block);
                if (joins)
                    runs.back().second = to;
                else
                    runs.emplace_back(from, to);
            }
            if (block == last) break;
        }
        const QTextFrameFormat format = ParagraphFrameFormat(frame);
        QTextCursor firstMade(document);
        QTextCursor lastMade(document);
        for (size_t i = 0; i < runs.size(); ++i) {
            QTextFrame* made = Wrap(*document, runs[i].first.position(), runs[i].second.position(), format);
            if (i == 0) firstMade.setPosition(made->firstPosition());
            lastMade.setPosition(made->lastPosition());
        }
        if (!runs.empty()) {
            start = firstMade;
            end = lastMade;
        }
    }
    cursor.endEditBlock();
    // The selection: the paragraphs framed (or freed).
    cursor.setPosition(start.position());
    cursor.setPosition(end.position(), QTextCursor::KeepAnchor);
}

void HideFrameHolder(const QTextBlock& block) {
    if (!block.isValid() || block.length() != 1) return;
    QTextBlockFormat format = block.blockFormat();
    format.setProperty(kFrameHolderProperty, true);
    format.setLineHeight(0, QTextBlockFormat::FixedHeight);
    format.setTopMargin(0);
    format.setBottomMargin(0);
    QTextCursor(block).setBlockFormat(format);
}

bool IsFrameHolder(const QTextBlock& block) {
    return block.isValid() && block.blockFormat().boolProperty(kFrameHolderProperty);
}

void DrawParagraphFrameLines(QPainter& painter, const QTextDocument& document, const QRectF& clip, int from,
                             int to) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const double scale = DeviceScale(document);
    std::vector<QTextFrame*> frames;
    CollectParagraphFrames(document.rootFrame(), frames, from, to);
    painter.save();
    for (QTextFrame* frame : frames) {
        const std::optional<ParagraphFrame> settings = ParagraphFrameOf(frame);
        const QRectF box = layout->frameBoundingRect(frame);
        if (!box.intersects(clip)) continue;
        const double width = std::max(1.0, settings->lineWidth / kTwipsPerPixel * scale);
        const bool twice = settings->style & kFrameDouble;
        // A double line is two lines of a third of the width with a third between them.
        const double pen = twice ? std::max(1.0, width / 3) : width;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        auto side = [&](int bit, auto rectAt) {
            if (!(settings->style & bit)) return;
            painter.drawRect(rectAt(0.0));
            if (twice) painter.drawRect(rectAt(width - pen));
        };
        side(kFrameLeft, [&](double in) { return QRectF(box.left() + in, box.top(), pen, box.height()); });
        side(kFrameRight,
             [&](double in) { return QRectF(box.right() - in - pen, box.top(), pen, box.height()); });
        side(kFrameTop, [&](double in) { return QRectF(box.left(), box.top() + in, box.width(), pen); });
        side(kFrameBottom,
             [&](double in) { return QRectF(box.left(), box.bottom() - in - pen, box.width(), pen); });
        if (settings->style & kFrameTabLines) {
            // A line down the frame at every tab stop of its first paragraph.
            const QTextBlock first = document.findBlock(frame->firstPosition());
            const double inner = box.left() + width + settings->distance / kTwipsPerPixel * scale;
            for (const QTextOption::Tab& tab : UnscaledParagraph(first.blockFormat()).tabPositions()) {
                const double x = inner + tab.position * scale;
                if (x < box.right()) painter.drawRect(QRectF(x, box.top(), pen, box.height()));
            }
        }
    }
    painter.restore();
}

// ---------------------------------------------------------------- floating pictures

QTextFrameFormat PictureFrameFormat(PictureFlow flow, const std::array<int, 4>& distance) {
    QTextFrameFormat format;
    format.setProperty(kFrameKindProperty, 2);
    format.setPosition(flow == PictureFlow::FloatRight ? QTextFrameFormat::FloatRight
                                                       : QTextFrameFormat::FloatLeft);
    format.setBorder(0);
    format.setPadding(0);
    format.setLeftMargin(Px(distance[0]));
    format.setTopMargin(Px(distance[1]));
    format.setRightMargin(Px(distance[2]));
    format.setBottomMargin(Px(distance[3]));
    return format;
}

bool IsPictureFrame(const QTextFrame* frame) {
    return frame && !qobject_cast<const QTextTable*>(frame) &&
           frame->frameFormat().intProperty(kFrameKindProperty) == 2;
}

bool ApplyTextFlow(QTextDocument& document, QTextOption::WrapMode otherwise) {
    const QList<QTextFrame*> children = document.rootFrame()->childFrames();
    const bool floating = std::any_of(children.begin(), children.end(), IsPictureFrame);
    // The layout moves a line below a float only when the line is too wide
    // for the room; a line broken anywhere never is.
    const QTextOption::WrapMode mode = floating ? QTextOption::WordWrap : otherwise;
    QTextOption option = document.defaultTextOption();
    if (option.wrapMode() == mode) return false;
    option.setWrapMode(mode);
    document.setDefaultTextOption(option);
    return true;
}

void FitPictureFrame(QTextFrame* frame) {
    if (!IsPictureFrame(frame)) return;
    qreal widest = 0;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid()) continue;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat()) widest = std::max(widest, format.toImageFormat().width());
        }
    }
    if (widest <= 0) return;
    QTextFrameFormat format = frame->frameFormat();
    const QTextLength width(QTextLength::FixedLength, widest + format.leftMargin() + format.rightMargin());
    if (format.width() == width) return;
    format.setWidth(width);
    frame->setFrameFormat(format);
}

std::optional<int> CurrentPicture(const QTextCursor& cursor) {
    const QTextDocument* document = cursor.document();
    if (!document) return std::nullopt;
    auto isPicture = [document](int position) {
        if (position < 0 || position >= document->characterCount() - 1) return false;
        QTextCursor probe(const_cast<QTextDocument*>(document));
        probe.setPosition(position + 1);
        return document->characterAt(position) == QChar::ObjectReplacementCharacter &&
               probe.charFormat().isImageFormat();
    };
    if (cursor.hasSelection() && cursor.selectionEnd() - cursor.selectionStart() == 1 &&
        isPicture(cursor.selectionStart()))
        return cursor.selectionStart();
    if (!cursor.hasSelection()) {
        if (isPicture(cursor.position() - 1)) return cursor.position() - 1;
        if (isPicture(cursor.position())) return cursor.position();
    }
    return std::nullopt;
}

std::optional<PictureAttributes> PictureAttributesAt(const QTextDocument& document, int position) {
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);
    if (!cursor.charFormat().isImageFormat()) return std::nullopt;
    const QTextImageFormat image = cursor.charFormat().toImageFormat();
    PictureAttributes attributes;
    attributes.width = Twips(image.width());
    attributes.height = Twips(image.height());
    QTextFrame* frame = cursor.currentFrame();
    if (IsPictureFrame(frame)) {
        const QTextFrameFormat format = frame->frameFormat();
        attributes.flow = format.position() == QTextFrameFormat::FloatRight ? PictureFlow::FloatRight
                                                                            : PictureFlow::FloatLeft;
        attributes.distance = {Twips(format.leftMargin()), Twips(format.topMargin()),
                               Twips(format.rightMargin()), Twips(format.bottomMargin())};
    }
    return attributes;
}

int SetPictureAttributes(QTextDocument& document, int position, const PictureAttributes& attributes) {
    QTextCursor cursor(&document);
    cursor.setPosition(position + 1);
    if (!cursor.charFormat().isImageFormat()) return position;
    cursor.beginEditBlock();
    QTextImageFormat image = cursor.charFormat().toImageFormat();
    // In a table cell a picture stays in the line: a cell has no room to float in.
    PictureAttributes wanted = attributes;
    if (cursor.currentTable()) wanted.flow = PictureFlow::Inline;
    if (attributes.width > 0) image.setWidth(Px(attributes.width));
    if (attributes.height > 0) image.setHeight(Px(attributes.height));
    QTextFrame* frame = cursor.currentFrame();
    const bool floating = IsPictureFrame(frame);
    int at = position;
    if (floating && wanted.flow == PictureFlow::Inline) {
        // Out of its frame, in front of the paragraph it floated beside.
        const QString name = image.name();
        Unwrap(document, frame);
        for (int p = std::max(0, position - 3); p <= position + 3; ++p) {
            QTextCursor probe(&document);
            if (p + 1 >= document.characterCount()) break;
            probe.setPosition(p + 1);
            if (document.characterAt(p) == QChar::ObjectReplacementCharacter &&
                probe.charFormat().isImageFormat() && probe.charFormat().toImageFormat().name() == name) {
                at = p;
                break;
            }
        }
        const QTextBlock block = document.findBlock(at);
        const Room text{document.rootFrame()};
        if (block.length() == 2 && InRoom(block, text) && InRoom(block.next(), text)) {
            QTextCursor join(&document);
            join.setPosition(block.position() + 1);
            join.deleteChar();
        }
    } else if (!floating && wanted.flow != PictureFlow::Inline) {
        // Into a floating frame in front of its paragraph.
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        const QTextBlock block = document.findBlock(position);
        QTextCursor place(&document);
        place.setPosition(block.position());
        QTextFrame* made = place.insertFrame(PictureFrameFormat(wanted.flow, wanted.distance));
        place.insertImage(image);
        RemoveExtraParagraphs(document, made);
        at = made->firstPosition();
    } else if (floating) {
        frame->setFrameFormat(PictureFrameFormat(wanted.flow, wanted.distance));
    }
    QTextCursor picture(&document);
    picture.setPosition(at);
    picture.setPosition(at + 1, QTextCursor::KeepAnchor);
    if (picture.charFormat().isImageFormat()) picture.setCharFormat(image);
    QTextCursor in(&document);
    in.setPosition(at);
    FitPictureFrame(in.currentFrame());
    cursor.endEditBlock();
    // The paragraphs after a floating picture flow beside it: lay them out anew.
    const int from = std::max(0, std::min(at, position) - 2);
    document.markContentsDirty(from, document.characterCount() - from);
    return at;
}
