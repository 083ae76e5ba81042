#include "document/PageLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/ParagraphFrames.h"
#include "document/ParagraphScale.h"
#include "document/TwipsDevice.h"

namespace {

bool BreaksBefore(const QTextFormat& format) {
    return format.intProperty(QTextFormat::PageBreakPolicy) & QTextFormat::PageBreak_AlwaysBefore;
}
bool BreaksAfter(const QTextFormat& format) {
    return format.intProperty(QTextFormat::PageBreakPolicy) & QTextFormat::PageBreak_AlwaysAfter;
}

int Or(int value, int fallback) {
    return value > 0 ? value : fallback;
}

} // namespace

int PageCountByBreaks(const QTextDocument& document) {
    // Formats of the paragraphs and tables of the main text, in order.
    std::vector<QTextFormat> formats;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame())
            formats.push_back(frame->frameFormat());
        else if (it.currentBlock().isValid())
            formats.push_back(it.currentBlock().blockFormat());
    }
    int pages = 1;
    for (size_t i = 0; i < formats.size(); ++i) {
        if (i > 0 && BreaksBefore(formats[i])) {
            ++pages;
        } else if (i > 0 && BreaksAfter(formats[i - 1])) {
            ++pages;
        }
    }
    return pages;
}

PagedLayout::PagedLayout(const QTextDocument& document, const PageSetup& page) : copy_(document.clone()) {
    const int width = Or(page.paperWidth, 12240) - Or(page.leftMargin, 1800) - Or(page.rightMargin, 1800);
    const int height = Or(page.paperHeight, 15840) - Or(page.topMargin, 1440) - Or(page.bottomMargin, 1440);
    // The layout takes paragraph indents as device pixels: here twips, 15 to
    // the document's unit (whatever zoom a view last showed it at).
    ScaleParagraphs(*copy_, TwipsDevice::kDotsPerInch / 96.0);
    copy_->setDocumentMargin(0);
    copy_->setUseDesignMetrics(true);
    copy_->documentLayout()->setPaintDevice(const_cast<TwipsDevice*>(&Twips1440()));
    copy_->setPageSize(QSizeF(std::max(width, 1440), std::max(height, 1440)));
    copy_->documentLayout()->documentSize(); // lays the document out
}

PagedLayout::~PagedLayout() = default;

int PagedLayout::PageCount() const {
    const int pages = std::max(1, copy_->pageCount());
    // The empty paragraph after the last "\par" (or after a closing table)
    // holds nothing to print: a page that it alone would start is no page.
    const QTextBlock last = copy_->lastBlock();
    if (pages == 1 || last == copy_->begin() || last.length() > 1 || BreaksBefore(last.blockFormat()))
        return pages;
    // The paragraph starts where the text before it ends, even when its line
    // is moved on to the next page.
    const double end = copy_->documentLayout()->blockBoundingRect(last).top();
    const int used = static_cast<int>(std::ceil((end - 0.5) / PageHeight()));
    return std::clamp(used, 1, pages);
}

double PagedLayout::PageHeight() const {
    return copy_->pageSize().height();
}

double PagedLayout::PageWidth() const {
    return copy_->pageSize().width();
}

QPointF PagedLayout::PlaceOf(int position) const {
    const QTextBlock block = copy_->findBlock(position);
    if (!block.isValid()) return {};
    const QRectF rect = copy_->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid()) return rect.topLeft();
    return QPointF(rect.left() + line.cursorToX(inBlock), rect.top() + line.y());
}

int PagedLayout::PageAt(int position) const {
    const double y = PlaceOf(position).y();
    const int page = static_cast<int>(std::floor(y / PageHeight())) + 1;
    return std::clamp(page, 1, PageCount());
}

double PagedLayout::DepthOnPage(int position) const {
    const double y = PlaceOf(position).y();
    const int page = PageAt(position);
    if (page <= 1) return y;
    // The page's first line: the first position whose page is this one (a
    // line moved on to the page keeps the top the layout gave it).
    int low = 0;
    int high = std::max(0, position);
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (PageAt(middle) < page)
            low = middle + 1;
        else
            high = middle;
    }
    return y - PlaceOf(low).y();
}

int PagedLayout::LineAt(int position) const {
    const QTextBlock target = copy_->findBlock(position);
    int lines = 0;
    for (QTextBlock block = copy_->begin(); block.isValid() && block != target; block = block.next())
        lines += std::max(1, block.layout()->lineCount());
    if (!target.isValid()) return lines;
    const QTextLine line = target.layout()->lineForTextPosition(position - target.position());
    return lines + (line.isValid() ? line.lineNumber() : 0) + 1;
}

void PagedLayout::DrawPage(QPainter& painter, int page) const {
    const double height = PageHeight();
    const QRectF area(0, (page - 1) * height, PageWidth(), height);
    painter.save();
    painter.translate(0, -area.top());
    painter.setClipRect(area, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = area;
    context.palette.setColor(QPalette::Text, Qt::black);
    copy_->documentLayout()->draw(&painter, context);
    DrawParagraphFrameLines(painter, *copy_, area);
    painter.restore();
}
