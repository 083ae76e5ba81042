#include "document/ParagraphScale.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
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

QList<QTextOption::Tab> Stretched(QList<QTextOption::Tab> tabs, double factor) {
    for (QTextOption::Tab& tab : tabs)
        tab.position *= factor;
    return tabs;
}

bool ValidStretch(double stretch) {
    return stretch > 0 && std::isfinite(stretch);
}

// Where the document keeps the tab stretch it is shown at (no content of it).
constexpr const char* kShownTabStretch = "shownTabStretch";

// How far the layout's tab stops must be moved: to where the first line
// starts (a tab left of it is never reached, as in RTF).
double WantedShift(const QTextBlockFormat& own) {
    return own.tabPositions().isEmpty() ? 0.0 : own.leftMargin() + own.textIndent();
}

// The stretch the layout's tab stops take (a paragraph without any is marked
// with none).
double WantedStretch(const QTextBlockFormat& own, double tabStretch) {
    return own.tabPositions().isEmpty() ? 1.0 : tabStretch;
}

// Whether the paragraph holds any of the three indents (the scale is
// marked only on those that do: a zoom then changes no other paragraph).
bool HasLengths(const QTextBlockFormat& format) {
    for (const QTextFormat::Property property : kLengths)
        if (format.hasProperty(property)) return true;
    return false;
}

// The paragraph as shown at `scale` and `tabStretch`.
QTextBlockFormat Shown(const QTextBlockFormat& own, double scale, double tabStretch) {
    QTextBlockFormat shown = Multiplied(own, scale);
    if (scale != 1.0 && HasLengths(own)) shown.setProperty(kParagraphScaleProperty, scale);
    const double shift = WantedShift(own);
    const double stretch = WantedStretch(own, tabStretch);
    if (shift != 0.0 || stretch != 1.0) {
        shown.setTabPositions(Stretched(Shifted(own.tabPositions(), -shift), stretch));
        if (shift != 0.0) shown.setProperty(kParagraphTabShiftProperty, shift);
        if (stretch != 1.0) shown.setProperty(kParagraphTabStretchProperty, stretch);
    }
    return shown;
}

bool IsShownAt(const QTextBlockFormat& format, double scale, double tabStretch) {
    // (Most paragraphs of a results document hold neither indents nor tab
    // stops, nor marks: shown alike at every scale.)
    if (!HasLengths(format) && !format.hasProperty(QTextFormat::TabPositions) &&
        !format.hasProperty(kParagraphScaleProperty) && !format.hasProperty(kParagraphTabShiftProperty) &&
        !format.hasProperty(kParagraphTabStretchProperty))
        return true;
    const QTextBlockFormat own = UnscaledParagraph(format);
    return ParagraphScale(format) == (HasLengths(own) ? scale : 1.0) &&
           TabStretch(format) == WantedStretch(own, tabStretch) &&
           std::abs(TabShift(format) - WantedShift(own)) < 1e-9;
}

void Refresh(const QTextBlock& block, double scale, double tabStretch) {
    const QTextBlockFormat now = block.blockFormat();
    if (!IsShownAt(now, scale, tabStretch))
        QTextCursor(block).setBlockFormat(Shown(UnscaledParagraph(now), scale, tabStretch));
}

// The tables of a frame and of the frames in it, outermost first.
template <typename Visit> void ForEachTable(QTextFrame* frame, const Visit& visit) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) visit(*table);
        ForEachTable(child, visit);
    }
}

double TableStretch(const QTextTableFormat& format) {
    const double stretch = format.doubleProperty(kTableStretchProperty);
    return ValidStretch(stretch) ? stretch : 1.0;
}

// The table's columns as shown at `tabStretch` (their fixed widths only).
void RefreshTable(QTextTable& table, double tabStretch) {
    QTextTableFormat format = table.format();
    const double factor = tabStretch / TableStretch(format);
    QList<QTextLength> widths = format.columnWidthConstraints();
    for (QTextLength& width : widths)
        if (width.type() == QTextLength::FixedLength)
            width = QTextLength(QTextLength::FixedLength, width.rawValue() * factor);
    format.setColumnWidthConstraints(widths);
    if (tabStretch != 1.0)
        format.setProperty(kTableStretchProperty, tabStretch);
    else
        format.clearProperty(kTableStretchProperty);
    table.setFormat(format);
}

} // namespace

bool TablesShownAt(const QTextDocument& document, double tabStretch) {
    if (!ValidStretch(tabStretch)) tabStretch = 1.0;
    bool shown = true;
    ForEachTable(document.rootFrame(),
                 [&](QTextTable& table) { shown = shown && TableStretch(table.format()) == tabStretch; });
    return shown;
}

double ParagraphScale(const QTextBlockFormat& format) {
    const double scale = format.doubleProperty(kParagraphScaleProperty);
    return scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

double TabStretch(const QTextBlockFormat& format) {
    const double stretch = format.doubleProperty(kParagraphTabStretchProperty);
    return ValidStretch(stretch) ? stretch : 1.0;
}

double ShownTabStretch(const QTextDocument& document) {
    bool ok = false;
    const double stretch = document.property(kShownTabStretch).toDouble(&ok);
    return ok && ValidStretch(stretch) ? stretch : 1.0;
}

bool ParagraphShownAt(const QTextBlockFormat& format, double scale, double tabStretch) {
    return IsShownAt(format, scale, ValidStretch(tabStretch) ? tabStretch : 1.0);
}

QTextBlockFormat UnscaledParagraph(const QTextBlockFormat& format) {
    const double scale = ParagraphScale(format);
    QTextBlockFormat own = scale == 1.0 ? format : Multiplied(format, 1.0 / scale);
    const double shift = TabShift(format);
    const double stretch = TabStretch(format);
    if (shift != 0.0 || stretch != 1.0)
        own.setTabPositions(Shifted(Stretched(format.tabPositions(), 1.0 / stretch), shift));
    own.clearProperty(kParagraphScaleProperty);
    own.clearProperty(kParagraphTabShiftProperty);
    own.clearProperty(kParagraphTabStretchProperty);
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
        // Every paragraph the change reaches holds them at the same shift
        // and stretch.
        const double shift = TabShift(current);
        const double stretch = TabStretch(current);
        change.setTabPositions(Stretched(Shifted(change.tabPositions(), -shift), stretch));
        change.setProperty(kParagraphTabShiftProperty, shift);
        change.setProperty(kParagraphTabStretchProperty, stretch);
    }
    return change;
}

void RefreshParagraphs(const QTextCursor& cursor, double scale, double tabStretch) {
    QTextDocument* document = cursor.document();
    if (!document) return;
    if (!ValidStretch(tabStretch)) tabStretch = 1.0;
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid();
         block = block.next()) {
        Refresh(block, scale, tabStretch);
        if (block == last) break;
    }
}

bool ScaleParagraphs(QTextDocument& document, double scale, double tabStretch) {
    if (!(scale > 0) || !std::isfinite(scale)) return false;
    if (!ValidStretch(tabStretch)) tabStretch = 1.0;
    document.setProperty(kShownTabStretch, tabStretch);
    // Paragraphs share their formats: each is looked at once (a look at
    // every paragraph of a long document took a good part of a second).
    QHash<int, bool> shown;
    const auto isShown = [&](const QTextBlock& block) {
        const int index = block.blockFormatIndex();
        const auto found = shown.constFind(index);
        if (found != shown.constEnd()) return *found;
        return *shown.insert(index, IsShownAt(block.blockFormat(), scale, tabStretch));
    };
    bool any = false;
    for (QTextBlock block = document.begin(); block.isValid() && !any; block = block.next())
        any = !isShown(block);
    const bool tables = !TablesShownAt(document, tabStretch);
    if (!any && !tables) return false;
    const bool modified = document.isModified();
    // With no history to keep the change makes none.
    const bool quiet =
        document.isUndoRedoEnabled() && !document.isUndoAvailable() && !document.isRedoAvailable();
    if (quiet) document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (!isShown(block)) Refresh(block, scale, tabStretch);
    if (tables) {
        ForEachTable(document.rootFrame(), [tabStretch](QTextTable& table) {
            if (TableStretch(table.format()) != tabStretch) RefreshTable(table, tabStretch);
        });
    }
    cursor.endEditBlock();
    if (quiet) document.setUndoRedoEnabled(true);
    document.setModified(modified);
    return true;
}
