#pragma once
// Paragraph indents and tab stops of a document shown by QTextDocument's
// layout.
//
// The layout scales fonts, tables, frame margins, spacing and tab stops to its
// paint device (ZoomDevice.h, TwipsDevice.h), but takes a paragraph's left and
// right indents and its first-line indent as device pixels, and measures tab
// stops from where the line starts, where RTF (and the ruler) measure them
// from the text's edge. A document shown that way therefore keeps the three
// indents multiplied by the device's scale (kParagraphScaleProperty; none: 1)
// and its tab stops less the first line's start (kParagraphTabShiftProperty;
// none: 0), each paragraph format carrying what it holds. Whatever reads or
// sets them as the document's own lengths (96 units an inch) goes through
// these helpers.

#include <QTextBlockFormat>

class QTextCursor;
class QTextDocument;

double ParagraphScale(const QTextBlockFormat& format);

// Whether a paragraph of this format is shown at `scale` (as ScaleParagraphs
// leaves it).
bool ParagraphShownAt(const QTextBlockFormat& format, double scale);

// The format with its indents and tab stops as the document's own, unmarked.
QTextBlockFormat UnscaledParagraph(const QTextBlockFormat& format);

// A change for mergeBlockFormat holding indents or tab stops as the
// document's own, made to apply at `scale` to paragraphs shown as `current`
// is (all first put there by ScaleParagraphs). RefreshParagraphs afterwards.
QTextBlockFormat ScaledParagraphChange(QTextBlockFormat change, double scale,
                                       const QTextBlockFormat& current);

// Shows the paragraphs of the cursor's selection (or its paragraph) at
// `scale`, as part of the edit under way.
void RefreshParagraphs(const QTextCursor& cursor, double scale);

// Shows every paragraph at `scale`; false when all were so already. The
// document's modified state stays as it was. With nothing to undo or redo the
// change makes no undo step; otherwise it is one of its own, and undoing it
// shows the paragraphs as before (UnscaledParagraph reads the same either way).
bool ScaleParagraphs(QTextDocument& document, double scale);
