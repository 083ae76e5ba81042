#include "document/PageLayout.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/Bookmarks.h"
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

int FilledPages(const QTextDocument& document, double pageHeight, double slack) {
    const int pages = std::max(1, document.pageCount());
    const QTextBlock last = document.lastBlock();
    if (pages == 1 || pageHeight <= 0 || last == document.begin() || !last.text().trimmed().isEmpty())
        return pages;
    // The text before it ends the pages it fills: the paragraph starts where
    // that text ends, or, after a page break, on the page the break starts.
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const QTextBlock before = last.previous();
    QRectF ending = layout->blockBoundingRect(before);
    for (QTextFrame* frame = QTextCursor(before).currentFrame();
         frame != nullptr && frame->parentFrame() != nullptr; frame = frame->parentFrame())
        ending = layout->frameBoundingRect(frame);
    const double end = std::min(layout->blockBoundingRect(last).top(), ending.bottom());
    const int used = static_cast<int>(std::ceil((end - slack) / pageHeight));
    return std::clamp(used, 1, pages);
}

int TimerInterval(QObject& object, int timerId) {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(object.thread());
    if (dispatcher == nullptr) return -1;
    for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(&object))
        if (timer.timerId == timerId) return timer.interval;
    return -1;
}

int TextLayoutStepTimer(QObject& layout) {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(layout.thread());
    if (dispatcher == nullptr) return 0;
    for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(&layout))
        if (timer.interval == kTextLayoutStepInterval) return timer.timerId;
    return 0;
}

QTextBlock LayoutStepEnd(const QTextDocument& document, int from, int to) {
    const QTextBlock start = document.findBlock(from);
    const QTextBlock end = document.findBlock(to);
    if (!start.isValid() || !end.isValid() || end.position() <= start.position()) return end;
    // The table (or frame) of the text a paragraph stands in; the root frame
    // for one of the text itself.
    const QTextFrame* root = document.rootFrame();
    auto outermost = [&](const QTextBlock& block) {
        const QTextFrame* frame = document.frameAt(block.position());
        while (frame != nullptr && frame != root && frame->parentFrame() != root)
            frame = frame->parentFrame();
        return frame == nullptr ? root : frame;
    };
    const QTextFrame* first = outermost(start);
    for (QTextBlock block = start.next(); block.isValid() && block.position() <= end.position();
         block = block.next()) {
        const QTextFrame* frame = outermost(block);
        if (frame != root && frame != first) return block.previous();
    }
    return end;
}

namespace {

// The text layout keeps places in 26.6 fixed point (up to about 33.5 million
// units); a layout stays below this.
constexpr double kLargestPlace = 30'000'000.0;
// The height planned for the pages the page breaks give, leaving room for
// the pages that text running over a page adds. (The coarser the unit, the
// more its rounding of line heights shows: the unit is kept as fine as the
// room allows.)
constexpr double kPlannedHeight = 24'000'000.0;
// Characters laid out between two progress reports.
constexpr int kStepCharacters = 1'500;
// Paragraphs looked through between two progress reports.
constexpr int kStepBlocks = 50'000;

} // namespace

PagedLayout::PagedLayout(const QTextDocument& document, const PageSetup& page)
    : copy_(document.clone()), device_(std::make_unique<ZoomDevice>()) {
    Lay(page, {});
}

PagedLayout::PagedLayout(std::unique_ptr<QTextDocument> copy, const PageSetup& page, const Progress& progress)
    : copy_(std::move(copy)), device_(std::make_unique<ZoomDevice>()) {
    Lay(page, progress);
}

namespace {

int TextWidth(const PageSetup& page) {
    return std::max(Or(page.paperWidth, 12240) - Or(page.leftMargin, 1800) - Or(page.rightMargin, 1800),
                    1440);
}

int TextHeight(const PageSetup& page) {
    return std::max(Or(page.paperHeight, 15840) - Or(page.topMargin, 1440) - Or(page.bottomMargin, 1440),
                    1440);
}

// The unit a layout starts from: as fine as the pages the page breaks give
// leave room for.
int FirstUnit(const QTextDocument& document, const PageSetup& page) {
    const double planned = static_cast<double>(PageCountByBreaks(document)) * TextHeight(page);
    int unit = 1;
    while (planned / unit > kPlannedHeight && unit < 1024)
        unit *= 2;
    return unit;
}

// The layout takes paragraph indents as device pixels: here units, 15
// twips to the document's own unit.
double UnitScale(int unit) {
    return TwipsDevice::kDotsPerInch / 96.0 / unit;
}

// Keeps the text layout's own steps from running: it would lay the rest of
// the document out in steps that double up to 200,000 characters (a second
// or two each) while the window's events are let through between the
// layout's own steps. Only the step timer's events are taken (told by its
// interval): the layout's report of its size comes on a timer that fires at
// once and stops only when its event arrives, so taking that one kept the
// thread spinning for as long as the layout lived.
class TimerStop : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Timer) return false;
        // (A timer no longer known is taken too.)
        const int interval = TimerInterval(*watched, static_cast<QTimerEvent*>(event)->timerId());
        return interval < 0 || interval == kTextLayoutStepInterval;
    }
};

} // namespace

double PagedLayout::ParagraphScale(const QTextDocument& document, const PageSetup& page) {
    return UnitScale(FirstUnit(document, page));
}

void PagedLayout::Lay(const PageSetup& page, const Progress& progress) {
    const int width = TextWidth(page);
    const int height = TextHeight(page);
    const int total = copy_->characterCount();
    // Reports `done` to the caller, whose events go through meanwhile (the
    // preparation reports 0 between its parts, each a walk through the whole
    // document); true once the caller has stopped the layout.
    auto stops = [&](int done) {
        stopped_ = progress && !progress(done, total);
        return stopped_;
    };
    // The page's text area in the layout's units.
    auto pageSize = [&] {
        return QSizeF(static_cast<double>(width) / unit_, static_cast<double>(height) / unit_);
    };
    unit_ = FirstUnit(*copy_, page);
    if (stops(0)) return;
    // (Whatever zoom a view last showed the paragraphs at.) A copy the
    // caller scaled is only looked through, a part at a time.
    bool scaled = true;
    int looked = 0;
    for (QTextBlock block = copy_->begin(); block.isValid() && scaled; block = block.next()) {
        scaled = ParagraphShownAt(block.blockFormat(), UnitScale(unit_));
        if (++looked % kStepBlocks == 0 && stops(0)) return;
    }
    if (!scaled || !TablesShownAt(*copy_, 1.0)) ScaleParagraphs(*copy_, UnitScale(unit_));
    // Set before the text layout is made, these lay nothing out; each set
    // on a layout that exists marks the whole document to be laid out anew.
    copy_->setPageSize(pageSize());
    copy_->setDocumentMargin(0);
    copy_->setUseDesignMetrics(true);
    if (stops(0)) return;
    QAbstractTextDocumentLayout* layout = copy_->documentLayout();
    timerStop_ = std::make_unique<TimerStop>();
    layout->installEventFilter(timerStop_.get());
    for (bool first = true;; first = false) {
        device_->SetDpi(TwipsDevice::kDotsPerInch / unit_);
        layout->setPaintDevice(device_.get());
        if (!first) {
            // Without a page size the layout waits: the settings below lay nothing out.
            copy_->setPageSize(QSizeF());
            ScaleParagraphs(*copy_, UnitScale(unit_));
        }
        // The page size lays the whole document out anew, lazily.
        copy_->setPageSize(pageSize());
        if (stops(0)) return;
        // Laid out a step at a time down the document (a step stays well
        // within the room left above the largest place): a place past the
        // end of the fixed point wraps round to a negative one.
        bool overflow = false;
        for (QTextBlock block = copy_->begin(); block.isValid();) {
            const QTextBlock ahead = LayoutStepEnd(*copy_, block.position(),
                                                   std::min(block.position() + kStepCharacters, total - 1));
            const QRectF rect = layout->blockBoundingRect(ahead);
            if (rect.top() < 0 || rect.bottom() > kLargestPlace) {
                overflow = true;
                break;
            }
            if (stops(std::min(ahead.position() + ahead.length(), total))) return;
            block = ahead.next();
        }
        const double laid = overflow ? -1.0 : layout->documentSize().height();
        if (laid >= 0 && laid <= kLargestPlace) break;
        if (unit_ >= 1024) break; // past any document this program holds
        unit_ *= 4;
    }
    int marked = -1;
    if (const int number = FirstPageMark(*copy_, marked); number > 0)
        firstNumber_ = std::max(1, number - (PageAt(marked) - 1));
}

PagedLayout::~PagedLayout() = default;

int PagedLayout::PageCount() const {
    return FilledPages(*copy_, UnitPageHeight(), 0.5 / unit_);
}

double PagedLayout::UnitPageHeight() const {
    return copy_->pageSize().height();
}

double PagedLayout::PageHeight() const {
    return copy_->pageSize().height() * unit_;
}

double PagedLayout::PageWidth() const {
    return copy_->pageSize().width() * unit_;
}

QPointF PagedLayout::UnitPlaceOf(int position) const {
    const QTextBlock block = copy_->findBlock(position);
    if (!block.isValid()) return {};
    const QRectF rect = copy_->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid()) return rect.topLeft();
    return QPointF(rect.left() + line.cursorToX(inBlock), rect.top() + line.y());
}

QPointF PagedLayout::PlaceOf(int position) const {
    return UnitPlaceOf(position) * unit_;
}

int PagedLayout::PageAt(int position) const {
    const double y = UnitPlaceOf(position).y();
    const int page = static_cast<int>(std::floor(y / UnitPageHeight())) + 1;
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
    const double height = UnitPageHeight();
    const QRectF area(0, (page - 1) * height, copy_->pageSize().width(), height);
    painter.save();
    painter.scale(unit_, unit_);
    painter.translate(0, -area.top());
    painter.setClipRect(area, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = area;
    context.palette.setColor(QPalette::Text, Qt::black);
    copy_->documentLayout()->draw(&painter, context);
    DrawParagraphFrameLines(painter, *copy_, area);
    painter.restore();
}
