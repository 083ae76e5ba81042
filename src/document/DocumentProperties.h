#pragma once
// User properties this layer keeps on QTextFormat objects. They are written to
// and read from RTF, so their meaning must not change between versions.

#include <QTextFormat>

enum DocumentProperty : int {
    // Character formats of a field's text (every character of the field).
    kFieldIdProperty = QTextFormat::UserProperty + 1, // int, > 0
    kFieldDataProperty,                               // QString
    kFieldDeletableProperty,                          // bool: the field may be removed by editing
    kFieldChangeableProperty,                         // bool: the field's text may be edited

    // Table formats: row definitions as the RTF gave them, in twips.
    kTableGapProperty = QTextFormat::UserProperty + 20, // \trgaph (int)
    kTableLeftProperty,                                 // \trleft (int)
    kTableColumnEdgesProperty,                          // QList<int>: right edge of every column (\cellx)
    // Table cell formats: a grid place that no cell of its row covers.
    kCellFillerProperty, // bool

    // Frame formats of frames this layer makes (ParagraphFrames.h).
    kFrameKindProperty = QTextFormat::UserProperty + 40, // int: 1 paragraph frame, 2 floating picture
    kFrameStyleProperty,                                 // int: the frame's lines (kFrameLeft ... bits)

    // Block formats of a document shown by the layout (ParagraphScale.h),
    // never written to RTF: the factor the paragraph's indents are multiplied
    // by, how far its tab stops are moved to the left, and the factor the
    // moved tab stops are multiplied by.
    kParagraphScaleProperty = QTextFormat::UserProperty + 60, // double
    kParagraphTabShiftProperty,                               // double: document units
    kParagraphTabStretchProperty,                             // double
    // Table formats of such a document, never written to RTF: the factor the
    // columns' fixed widths are multiplied by.
    kTableStretchProperty, // double

    // Block formats, never written to RTF: an empty paragraph that QTextDocument
    // keeps in a table cell in front of or behind a paragraph frame, laid out
    // with no height (ParagraphFrames.h).
    kFrameHolderProperty = QTextFormat::UserProperty + 70, // bool
};
