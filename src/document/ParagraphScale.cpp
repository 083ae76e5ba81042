#include "document/ParagraphScale.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

#include "document/DocumentProperties.h"

namespace {

constexpr QTextFormat::Property kLengths[3] = {QTextFormat::BlockLeftMargin, QTextFormat::BlockRightMargin,
                                               QTextFormat::TextIndent};

// The format with each of the three indents it holds multiplied by `factor`.
QTextBlockFormat Multiplied(QTextBlockFormat format, double factor) {
    for (const QTextFormat::Property property : kLengths)
        if (format.hasProperty(property))
            format.setProperty(property, format.doubleProperty(property) * factor);
    return format;
}

double TabShift(const QTextBlockFormat& format) {
    const double shift = format.doubleProperty(kParagraphTabShiftProperty);
    return std::isfinite(shift) ? shift : 0.0;
}

QList<QTextOption::Tab> Shifted(QList<QTextOption::Tab> tabs, double by) {
    for (QTextOption::Tab& tab : tabs)
        tab.position += by;
    return tabs;
}

// How far the layout's tab stops must be moved: to where the first line
// starts (a tab left of it is never reached, as in RTF).
double WantedShift(const QTextBlockFormat& own) {
    return own.tabPositions().isEmpty() ? 0.0 : own.leftMargin() + own.textIndent();
}

// The paragraph as shown at `scale`.
QTextBlockFormat Shown(const QTextBlockFormat& own, double scale) {
    QTextBlockFormat shown = Multiplied(own, scale);
    if (scale != 1.0) shown.setProperty(kParagraphScaleProperty, scale);
    const double shift = WantedShift(own);
    if (shift != 0.0) {
        shown.setTabPositions(Shifted(own.tabPositions(), -shift));
        shown.setProperty(kParagraphTabShiftProperty, shift);
    }
    return shown;
}

bool IsShownAt(const QTextBlockFormat& format, double scale) {
    return ParagraphScale(format) == scale &&
           std::abs(TabShift(format) - WantedShift(UnscaledParagraph(format))) < 1e-9;
}

void Refresh(const QTextBlock& block, double scale) {
    const QTextBlockFormat now = block.blockFormat();
    if (!IsShownAt(now, scale)) QTextCursor(block).setBlockFormat(Shown(UnscaledParagraph(now), scale));
}

} // namespace

double ParagraphScale(const QTextBlockFormat& format) {
    const double scale = format.doubleProperty(kParagraphScaleProperty);
    return scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

bool ParagraphShownAt(const QTextBlockFormat& format, double scale) {
    return IsShownAt(format, scale);
}

QTextBlockFormat UnscaledParagraph(const QTextBlockFormat& format) {
    const double scale = ParagraphScale(format);
    QTextBlockFormat own = scale == 1.0 ? format : Multiplied(format, 1.0 / scale);
    const double shift = TabShift(format);
    if (shift != 0.0) own.setTabPositions(Shifted(format.tabPositions(), shift));
    own.clearProperty(kParagraphScaleProperty);
    own.clearProperty(kParagraphTabShiftProperty);
    return own;
}

QTextBlockFormat ScaledParagraphChange(QTextBlockFormat change, double scale,
                                       const QTextBlockFormat& current) {
    change = Multiplied(change, scale);
    // The marks go only with what they describe: other changes leave them alone.
    bool anyLength = false;
    for (const QTextFormat::Property property : kLengths)
        anyLength = anyLength || change.hasProperty(property);
    if (anyLength && scale != 1.0) change.setProperty(kParagraphScaleProperty, scale);
    if (change.hasProperty(QTextFormat::TabPositions)) {
        // Every paragraph the change reaches holds them at the same shift.
        const double shift = TabShift(current);
        change.setTabPositions(Shifted(change.tabPositions(), -shift));
        change.setProperty(kParagraphTabShiftProperty, shift);
    }
    return change;
}

void RefreshParagraphs(const QTextCursor& cursor, double scale) {
    QTextDocument* document = cursor.document();
    if (!document) return;
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid();
         block = block.next()) {
        Refresh(block, scale);
        if (block == last) break;
    }
}

bool ScaleParagraphs(QTextDocument& document, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return false;
    bool any = false;
    for (QTextBlock block = document.begin(); block.isValid() && !any; block = block.next())
        any = !IsShownAt(block.blockFormat(), scale);
    if (!any) return false;
    const bool modified = document.isModified();
    // With no history to keep the change makes none.
    const bool quiet =
        document.isUndoRedoEnabled() && !document.isUndoAvailable() && !document.isRedoAvailable();
    if (quiet) document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        Refresh(block, scale);
    cursor.endEditBlock();
    if (quiet) document.setUndoRedoEnabled(true);
    document.setModified(modified);
    return true;
}
