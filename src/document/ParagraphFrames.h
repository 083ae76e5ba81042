#pragma once
// Frames of a document, on QTextFrame:
// - paragraph frames: lines on chosen sides of one or more paragraphs, a line
//   width and a distance between the lines and the text. The layout keeps
//   room for the lines (the frame's border, drawn invisible) and
//   DrawParagraphFrameLines draws the chosen sides;
// - floating pictures: a picture in a frame that floats at the left or right
//   edge of the text, the text flowing beside it, with a distance to the
//   text on each side (the frame's margins).
// Lengths of formats are pixels of 96 per inch (twips / 15), as RtfReader.h
// describes.

#include <QRectF>
#include <QTextOption>
#include <array>
#include <limits>
#include <optional>

class QPainter;
class QTextBlock;
class QTextCursor;
class QTextDocument;
class QTextFrame;
class QTextFrameFormat;

// Lines of a paragraph frame (the frame style's low byte).
inline constexpr int kFrameLeft = 1;
inline constexpr int kFrameRight = 2;
inline constexpr int kFrameTop = 4;
inline constexpr int kFrameBottom = 8;
inline constexpr int kFrameTabLines = 16;
inline constexpr int kFrameDouble = 64;
inline constexpr int kFrameConnected = 128;
inline constexpr int kFrameSides = kFrameLeft | kFrameRight | kFrameTop | kFrameBottom;

struct ParagraphFrame {
    int style = 0;      // kFrame... bits
    int lineWidth = 20; // twips
    int distance = 0;   // twips between the lines and the text
    bool operator==(const ParagraphFrame&) const = default;
};

QTextFrameFormat ParagraphFrameFormat(const ParagraphFrame& frame);
// The frame's settings when `frame` is a paragraph frame.
std::optional<ParagraphFrame> ParagraphFrameOf(const QTextFrame* frame);
// The paragraph frame the cursor's position lies in, if any.
QTextFrame* CurrentParagraphFrame(const QTextCursor& cursor);
// Frames the paragraphs of the cursor's selection (or its paragraph): the
// paragraph frames they are in are removed first; then, when `frame` has a
// side or tab lines, one frame goes around all of them (kFrameConnected) or
// one around each; paragraphs in a table's cell get theirs inside the cell
// (a frame never reaches from one cell into another). One undo step.
void SetParagraphFrames(QTextCursor& cursor, const ParagraphFrame& frame);
// Gives the empty paragraph QTextDocument keeps in a table cell in front of
// or behind a paragraph frame no height, and marks it for the RTF writer to
// leave out; a paragraph with text is left as it is.
void HideFrameHolder(const QTextBlock& block);
bool IsFrameHolder(const QTextBlock& block);
// Draws the lines of the paragraph frames that meet `clip` (document
// coordinates of the painter), those in table cells too; only frames that
// reach into positions `from` to `to` are looked at.
void DrawParagraphFrameLines(QPainter& painter, const QTextDocument& document, const QRectF& clip,
                             int from = 0, int to = std::numeric_limits<int>::max());

enum class PictureFlow { Inline = 0, FloatLeft = 1, FloatRight = 2 };

struct PictureAttributes {
    int width = 0;  // twips
    int height = 0; // twips
    PictureFlow flow = PictureFlow::Inline;
    std::array<int, 4> distance{}; // twips to the text: left, top, right, bottom (floating only)
};

QTextFrameFormat PictureFrameFormat(PictureFlow flow, const std::array<int, 4>& distance);
bool IsPictureFrame(const QTextFrame* frame);
// How lines break: while a picture floats beside the text, only at word
// boundaries, so that a line whose word does not fit beside the picture goes
// below it (broken anywhere, that room fills with a column of single
// letters); otherwise as `otherwise` says. Returns whether the mode changed
// (the document is then laid out anew).
bool ApplyTextFlow(QTextDocument& document,
                   QTextOption::WrapMode otherwise = QTextOption::WrapAtWordBoundaryOrAnywhere);
// Makes a floating picture's frame as wide as its widest picture and the
// distances at its sides (the text flows beside it only then).
void FitPictureFrame(QTextFrame* frame);
// The position of the picture the cursor is at: the one selected, or the one
// just before or after the caret.
std::optional<int> CurrentPicture(const QTextCursor& cursor);
std::optional<PictureAttributes> PictureAttributesAt(const QTextDocument& document, int position);
// Sets size, flow and distances of the picture at `position`; a change of
// flow moves the picture into or out of its floating frame (a floating
// picture goes in front of the paragraph it was in; in a table cell it stays
// in the line). Returns the picture's new position. One undo step.
int SetPictureAttributes(QTextDocument& document, int position, const PictureAttributes& attributes);
