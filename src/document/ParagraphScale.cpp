#include "document/ParagraphScale.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

#include "document/DocumentProperties.h"

namespace {

constexpr QTextFormat::Property kLengths[3] = {QTextFormat::BlockLeftMargin, QTextFormat::BlockRightMargin,
                                               QTextFormat::TextIndent};

// The format with each of the three lengths it holds multiplied by `factor`.
QTextBlockFormat Multiplied(QTextBlockFormat format, double factor) {
    for (const QTextFormat::Property property : kLengths)
        if (format.hasProperty(property))
            format.setProperty(property, format.doubleProperty(property) * factor);
    return format;
}

void Mark(QTextBlockFormat& format, double scale) {
    if (scale == 1.0)
        format.clearProperty(kParagraphScaleProperty);
    else
        format.setProperty(kParagraphScaleProperty, scale);
}

} // namespace

double ParagraphScale(const QTextBlockFormat& format) {
    const double scale = format.doubleProperty(kParagraphScaleProperty);
    return scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

QTextBlockFormat UnscaledParagraph(const QTextBlockFormat& format) {
    const double scale = ParagraphScale(format);
    QTextBlockFormat unscaled = scale == 1.0 ? format : Multiplied(format, 1.0 / scale);
    unscaled.clearProperty(kParagraphScaleProperty);
    return unscaled;
}

QTextBlockFormat ScaledParagraphChange(QTextBlockFormat change, double scale) {
    change = Multiplied(change, scale);
    // The mark goes only with a length: other changes leave it alone.
    bool anyLength = false;
    for (const QTextFormat::Property property : kLengths)
        anyLength = anyLength || change.hasProperty(property);
    if (anyLength && scale != 1.0) change.setProperty(kParagraphScaleProperty, scale);
    return change;
}

bool ScaleParagraphs(QTextDocument& document, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return false;
    bool any = false;
    for (QTextBlock block = document.begin(); block.isValid() && !any; block = block.next())
        any = ParagraphScale(block.blockFormat()) != scale;
    if (!any) return false;
    const bool modified = document.isModified();
    // With no history to keep the change makes none.
    const bool quiet =
        document.isUndoRedoEnabled() && !document.isUndoAvailable() && !document.isRedoAvailable();
    if (quiet) document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat now = block.blockFormat();
        const double at = ParagraphScale(now);
        if (at == scale) continue;
        QTextBlockFormat format = Multiplied(now, scale / at);
        Mark(format, scale);
        QTextCursor(block).setBlockFormat(format);
    }
    cursor.endEditBlock();
    if (quiet) document.setUndoRedoEnabled(true);
    document.setModified(modified);
    return true;
}
