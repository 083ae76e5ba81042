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
// none: 0), each paragraph format carrying what it holds. A view that sets
// text wider than printed (a small zoom's whole-pixel fonts) shows the moved
// tab stops that much further apart too (kParagraphTabStretchProperty; none:
// 1), so that a line set to tab stops breaks where the printed one does, and
// its tables' columns that much wider (kTableStretchProperty; none: 1), so
// that a cell's line breaks where the printed one does.
// Whatever reads or sets them as the document's own lengths (96 units an
// inch) goes through these helpers.

#include <QTextBlockFormat>

class QTextCursor;
class QTextDocument;

double ParagraphScale(const QTextBlockFormat& format);
double TabStretch(const QTextBlockFormat& format);
// The tab stretch ScaleParagraphs last showed the document at (1: never).
double ShownTabStretch(const QTextDocument& document);

// Whether a paragraph of this format is shown at `scale` and `tabStretch`
// (as ScaleParagraphs leaves it).
bool ParagraphShownAt(const QTextBlockFormat& format, double scale, double tabStretch = 1.0);

// The format with its indents and tab stops as the document's own, unmarked.
QTextBlockFormat UnscaledParagraph(const QTextBlockFormat& format);

// A change for mergeBlockFormat holding indents or tab stops as the
// document's own, made to apply at `scale` to paragraphs shown as `current`
// is (all first put there by ScaleParagraphs, at the tab stretch `current`
// has). RefreshParagraphs afterwards.
QTextBlockFormat ScaledParagraphChange(QTextBlockFormat change, double scale,
                                       const QTextBlockFormat& current);

// Shows the paragraphs of the cursor's selection (or its paragraph) at
// `scale` and `tabStretch`, as part of the edit under way.
void RefreshParagraphs(const QTextCursor& cursor, double scale, double tabStretch = 1.0);

// Whether every table's columns are shown at `tabStretch`.
bool TablesShownAt(const QTextDocument& document, double tabStretch);

// Shows every paragraph at `scale` and `tabStretch`, and every table's
// columns at `tabStretch` (a print layout's copy
// or what leaves the view: 1); false when all were so already. The
// document's modified state stays as it was. With nothing to undo or redo the
// change makes no undo step; otherwise it is one of its own, and undoing it
// shows the paragraphs as before (UnscaledParagraph reads the same either way).
bool ScaleParagraphs(QTextDocument& document, double scale, double tabStretch = 1.0);
