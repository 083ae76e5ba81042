#pragma once
// Paragraph indents of a document laid out for a zoomed device.
//
// QTextDocument's layout scales fonts, tables, frame margins, spacing and tab
// stops to its paint device (ZoomDevice.h), but takes a paragraph's left and
// right indents and its first-line indent as device pixels. A view laid out
// zoomed therefore keeps those three lengths multiplied by the zoom in its
// document, each paragraph format carrying the factor its lengths are at
// (kParagraphScaleProperty; none: 1). Whatever reads or sets them as the
// document's own lengths (96 units an inch) goes through these helpers.

#include <QTextBlockFormat>

class QTextDocument;

double ParagraphScale(const QTextBlockFormat& format);

// The format with its three lengths at scale 1 and without the mark.
QTextBlockFormat UnscaledParagraph(const QTextBlockFormat& format);

// A change for mergeBlockFormat holding some of the three lengths at scale 1,
// made to apply to paragraphs at `scale` (first put there by ScaleParagraphs).
QTextBlockFormat ScaledParagraphChange(QTextBlockFormat change, double scale);

// Puts every paragraph's three lengths at `scale`; false when every paragraph
// was there already. The document's modified state stays as it was. With
// nothing to undo or redo the change makes no undo step; otherwise it is one
// of its own, and undoing it shows the paragraphs at the scale before (their
// lengths, read through UnscaledParagraph, are the same either way).
bool ScaleParagraphs(QTextDocument& document, double scale);
