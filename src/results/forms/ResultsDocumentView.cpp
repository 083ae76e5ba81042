#include "results/forms/ResultsDocumentView.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>
#include <QTextTable>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/SafeFile.h"
#include "base/TaskControl.h"
#include "document/PageLayout.h"
#include "document/ParagraphFrames.h"
#include "document/ParagraphScale.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "document/TwipsDevice.h"
#include "forms/PasteGuard.h"
#include "forms/QtPlatform.h"
#include "results/forms/TextLayoutFront.h"

namespace {

// The gap painted between two pages in page view, in pixels.
constexpr int kPageGap = 8;

// The desk the paper lies on.
const QColor kDeskColour(0x9a, 0xa0, 0xa6);

// The size and the time of change of a file ("" when it cannot be read).
std::string FileStamp(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return {};
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) return {};
    return std::to_string(size) + "/" + std::to_string(time.time_since_epoch().count());
}

// How much taller the layout makes a line of `font` on `device` than on the
// printed page, scaled to the device: it rounds every line up to a whole
// device pixel, a few per cent of a line on the screen (a page of lines
// then ran past its printed page's end, taking its footer onto a sheet of
// its own) and nothing worth counting at the printing's 1440 dots an inch.
double LineGrowth(const QFont& font, const QPaintDevice& device) {
    const auto height = [&font](const QPaintDevice* on) {
        const QFontMetricsF metrics(font, on);
        return std::ceil(metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading()));
    };
    const double printed = height(&Twips1440()) * device.logicalDpiY() / TwipsDevice::kDotsPerInch;
    return printed > 0 ? std::max(1.0, height(&device) / printed) : 1.0;
}

// The stretch of text (LineStretch) that the view's line does not follow.
constexpr double kStretchKept = 1.02;

// How much wider the layout sets a line of `font` on `device` than the
// printed page does, scaled to the device: the layout takes the font at a
// whole number of device pixels, which at a small zoom makes a font up to a
// fifth wider (a 9-point font is 3.5 pixels at 30 %, and set at 4), so that
// a line that fills its printed line wrapped, and the page ran over its sheet.
double LineStretch(const QFont& font, const QPaintDevice& device) {
    static const QString sample = QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789");
    const auto width = [&font](const QPaintDevice* on) {
        QTextLayout layout(sample, font, const_cast<QPaintDevice*>(on));
        QTextOption option;
        option.setUseDesignMetrics(true);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e9);
        layout.endLayout();
        return line.naturalTextWidth();
    };
    const double printed = width(&Twips1440()) * device.logicalDpiX() / TwipsDevice::kDotsPerInch;
    return printed > 0 ? std::max(1.0, width(&device) / printed) : 1.0;
}

} // namespace

// A change the view makes to its document for itself (the zoom's indents,
// the text flow, the page's margins): not an edit of the document.
class OwnChange {
public:
    explicit OwnChange(ResultsDocumentView& view) : view_(view) { ++view_.ownChanges_; }
    ~OwnChange() { --view_.ownChanges_; }
    OwnChange(const OwnChange&) = delete;
    OwnChange& operator=(const OwnChange&) = delete;

private:
    ResultsDocumentView& view_;
};

// The text layout lays a shown document out in the background in steps that
// double up to 200,000 characters: a second or two each on a long results
// document, while keys and the wheel wait. The pacer takes the layout's own
// timer events and lays out a few thousand characters at a time instead,
// handing the thread back after a few hundredths of a second. (The layout's
// timer is told from its other one, which reports the size, by its interval.)
//
// An edit lays out again everything from the edit down to where the layout
// has come (each table on the way whole, in page view): seconds, for a key
// typed anywhere above the end of a long document laid out to its end.
// Before the layout hears of an edit the pacer brings the layout's place
// back up to the end of what the view shows (TextLayoutFront), so that the
// edit lays out the view and little more; the pacer's steps then lay out the
// rest again once keys stop coming, the scroll range staying the whole
// document's meanwhile.
//
// Where the layout's place cannot be set, the pacer starts the layout again
// from the top instead when that is the shorter way, and takes no steps
// while keys come, so that the layout stays close behind the text being
// typed; and edits far down a long document keep the layout there: the
// pacer lays out no further than the caret and the view (what the view is
// scrolled to below that is laid out when it shows), for the layout to come
// back from the end to an edit in the middle takes as long as it took to get
// there. Go To a page far above where the layout has come then starts it
// over from the top, with its progress, for the same reason.
class LayoutPacer : public QObject {
public:
    // The layout further than this past an edit is started again from the
    // top when the edit lies nearer the top than that (characters).
    static constexpr int kRestartDistance = 20000;

    // `held`: the place down the document (the caret's, or the end of what
    // the view shows, whichever is further) that the layout stays close
    // behind while edits are made far from the top.
    LayoutPacer(QObject* parent, std::function<int()> held) : QObject(parent), held_(std::move(held)) {}

    void Watch(QTextDocument* document) {
        // (The editor may have deleted the document watched before.)
        if (layout_ != nullptr) layout_->removeEventFilter(this);
        if (document_ != nullptr) disconnect(document_, nullptr, this, nullptr);
        document_ = document;
        layout_ = document->documentLayout();
        layout_->installEventFilter(this);
        front_ = std::make_unique<TextLayoutFront>(layout_);
        Restart();
        kept_ = false;
        // (Before the layout hears of the change: the document's signal comes first.)
        connect(document, &QTextDocument::contentsChange, this,
                [this](int from, int, int added) { Edited(from, added); });
    }
    // The whole document is laid out anew (a new page size, a new zoom).
    void Restart() {
        next_ = 0;
        reached_ = 0;
        complete_ = false;
        rewound_ = false;
        renewed_ = false;
    }
    // The same, the view standing further down meanwhile (a new zoom): the
    // steps report no size until they have come to the end.
    void Renew() {
        Restart();
        renewed_ = Stepping();
    }
    // The layout has come down to `position` (asked there by the view).
    void LaidOutTo(int position) { reached_ = std::max(reached_, position); }
    // Whether an edit at `position` would lay out again much more than what
    // lies near it: the layout has come far past it (a place near the top is
    // laid out again from the top, quickly).
    bool FarBehind(int position) const {
        if (Rewinds()) return false;
        return position > kRestartDistance && Reached() - position > kRestartDistance;
    }
    // Whether the layout's place is brought back to the view before each
    // edit (so that an edit anywhere lays out about the view).
    bool Rewinds() const { return front_ && front_->Available(); }
    // Whether the layout is laying out again what an edit left below the
    // view, or the whole document anew below the view (a zoom): the size of
    // what it has laid out is not reported meanwhile.
    bool Rewound() const { return (rewound_ || renewed_) && !complete_ && Stepping(); }
    // Where the layout has come meanwhile (a position; -1 when it is not
    // doing so): its place, or where its steps have come, which it has come
    // to at least.
    int Front() const {
        if (!Rewound()) return -1;
        if (rewound_ && front_ && front_->Available()) return front_->Position();
        return std::max(next_, reached_);
    }
    // Called once the layout has come to the end after Rewound(), before it
    // reports its size; and before an edit starts it over from the top.
    void OnRejoined(std::function<void()> rejoined) { rejoined_ = std::move(rejoined); }
    void OnRenewing(std::function<void()> renewing) { renewing_ = std::move(renewing); }
    // The view shows sheets below where the layout has come: its steps go
    // on past the place kept.
    void Unkeep() { kept_ = false; }
    // Called after each of the steps.
    void OnStep(std::function<void()> stepped) { stepped_ = std::move(stepped); }
    // Lays the whole document out again from the top, lazily (a new page
    // size, the same), and keeps it close behind the caret from then on.
    // (Below, the view shows blank sheets and the scroll range stays the
    // whole document's until the layout comes, as after a zoom.)
    void StartOver() {
        if (renewing_) renewing_();
        document_->setPageSize(document_->pageSize());
        Restart();
        renewed_ = Stepping();
        kept_ = true;
    }
    // How far the document is laid out (a position): as far as it is known
    // to have come, or all of it once the layout has no steps left to take
    // (a short document, or a small change to a whole one, is laid out
    // there and then, with no step at all).
    int Reached() const {
        if (document_ == nullptr || layout_ == nullptr) return std::max(next_, reached_);
        return complete_ || !Stepping() ? document_->characterCount() : std::max(next_, reached_);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (layout_ == nullptr || document_ == nullptr || watched != layout_ ||
            event->type() != QEvent::Timer)
            return false;
        if (TimerInterval(*layout_, static_cast<QTimerEvent*>(event)->timerId()) != kTextLayoutStepInterval)
            return false;
        Step();
        return true;
    }

private:
    static constexpr int kStepCharacters = 1000;
    static constexpr qint64 kStepMilliseconds = 30;
    // No steps while keys come: this long after the last edit (ms); and
    // where the layout's place is brought back before each edit (its steps
    // then make no key dearer), a moment, to lay out again what the keys
    // left below the view soon after they stop.
    static constexpr qint64 kEditPause = 1500;
    static constexpr qint64 kRewoundPause = 300;

    void Edited(int from, int added) {
        // (A page without a size: the layout hears nothing.)
        if (document_->pageSize().isNull()) return;
        // (The layout came to the end since its place was last brought back.)
        if (complete_ || !Stepping()) rewound_ = renewed_ = false;
        const int reached = Reached();
        next_ = std::min(complete_ ? from : next_, from);
        complete_ = false;
        sinceEdit_.start();
        // (A document put in whole is laid out from the top anyway.)
        const int keep = held_ ? std::max(from, held_()) : from;
        if (added < document_->characterCount() - 1 && front_ && front_->Rewind(from, keep)) {
            rewound_ = true;
            kept_ = false;
            reached_ = std::min(reached_, keep);
            return;
        }
        const bool rewinds = Rewinds();
        kept_ = !rewinds && from > kRestartDistance;
        if (rewinds) {
            reached_ = std::max(reached_, reached);
            return;
        }
        if (reached - from > kRestartDistance && from < reached - from) {
            // A new page size (the same) lays the document out again from
            // the top, lazily: the edit's layout then stops soon after it
            // (having laid out all above it). Below, the view shows blank
            // sheets, and the scroll range stays the whole document's, as
            // where the place is brought back.
            if (renewing_) renewing_();
            document_->setPageSize(document_->pageSize());
            next_ = 0;
            reached_ = from;
            renewed_ = Stepping();
        } else {
            reached_ = std::max(reached_, reached);
        }
    }

    // The layout has come past the place kept (each step further would
    // make every key there lay out that much more).
    bool Kept() const {
        if (!kept_ || !held_) return false;
        const int held = held_();
        return held > kRestartDistance && next_ >= held;
    }

    // Whether the layout's background steps are under way (its timer runs).
    bool Stepping() const {
        if (QAbstractEventDispatcher::instance(layout_->thread()) == nullptr) return true;
        return TextLayoutStepTimer(*layout_) != 0;
    }

    void Step() {
        if (sinceEdit_.isValid() &&
            sinceEdit_.elapsed() < (rewound_ || renewed_ ? kRewoundPause : kEditPause))
            return;
        // (Above where the view asked the layout to come all is laid out:
        // the steps go on from there, not through it a table at a time.)
        next_ = std::max(next_, std::min(reached_, std::max(0, document_->characterCount() - 1)));
        if (Kept()) return;
        QElapsedTimer clock;
        clock.start();
        const int last = std::max(0, document_->characterCount() - 1);
        QRectF reached;
        for (int taken = 0; clock.elapsed() < kStepMilliseconds; ++taken) {
            // A table is laid out whole: one to a step, and as the step's
            // only work (the step's other parts stop in front of tables).
            const bool table = document_->frameAt(next_) != document_->rootFrame();
            if (table && taken > 0) break;
            const QTextBlock ahead =
                LayoutStepEnd(*document_, next_, std::min(next_ + kStepCharacters, last));
            next_ = std::min(std::max(next_ + 1, ahead.position() + ahead.length()), last);
            // Asking where a paragraph lies lays the document out down to it;
            // the last one's completes the layout, which then stops its timer.
            reached = layout_->blockBoundingRect(next_ >= last ? document_->findBlock(last) : ahead);
            if (next_ >= last) {
                complete_ = true;
                break;
            }
            if (table) break;
        }
        // The editor's scroll range follows the layout as it grows (it asks
        // the layout how far it has got; the layout's own report of its new
        // size does not come through these steps). Laying out again what an
        // edit left, the range stays the whole document's: the layout reports
        // its size once it has come to the end.
        if ((rewound_ || renewed_) && !complete_) {
            if (stepped_) stepped_();
            return;
        }
        const bool rejoined = rewound_ || renewed_;
        rewound_ = renewed_ = false;
        if (rejoined && rejoined_) rejoined_();
        if (stepped_) stepped_();
        emit layout_->documentSizeChanged(QSizeF(document_->pageSize().width(), reached.bottom()));
    }

    QPointer<QTextDocument> document_;
    QPointer<QAbstractTextDocumentLayout> layout_;
    int next_ = 0;
    int reached_ = 0; // where the view asked the layout to come
    bool complete_ = false;
    QElapsedTimer sinceEdit_;
    // Edits far from the top keep the layout close behind the place held.
    bool kept_ = false;
    std::function<int()> held_;
    std::unique_ptr<TextLayoutFront> front_;
    std::function<void()> stepped_;
    std::function<void()> rejoined_;
    std::function<void()> renewing_;
    // The layout's place was brought back for an edit and it has not come
    // to the end since.
    bool rewound_ = false;
    // The whole document is laid out anew while the view stands below the
    // top, and the layout has not come to the end since.
    bool renewed_ = false;
};

ResultsDocumentView::ResultsDocumentView(QWidget* parent) : QTextEdit(parent), zoomDevice_(new ZoomDevice) {
    setAcceptRichText(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The vertical scroll bar stays: the editor lays the document out again
    // as one long page (no sheets) when the bar comes or goes, which a
    // zoom that brings the whole document into view, or takes it out,
    // made it do.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The desk colour also fills the room left of a centred page.
    QPalette desk = palette();
    desk.setColor(QPalette::Window, kDeskColour);
    setPalette(desk);
    setAutoFillBackground(true);
    pacer_ = new LayoutPacer(this, [this] { return std::max(textCursor().position(), paintedEnd_); });
    // The blank sheets shown below where the layout had come are drawn as it
    // comes down to them.
    pacer_->OnStep([this] {
        LandPendingMove();
        ReleaseScrollRange();
        if (unlaidShown_ && !FarBelowTheLayout(verticalScrollBar()->value() + viewport()->height()))
            viewport()->update();
    });
    // The editor's own control of the text, whose reports of the layout's
    // size set the scroll range.
    for (QObject* child : children())
        if (child->inherits("QWidgetTextControl")) textControl_ = child;
    if (textControl_ != nullptr) textControl_->installEventFilter(this);
    pacer_->OnRejoined([this] { HoldScrollRange(false); });
    pacer_->OnRenewing([this] { HoldScrollRange(true); });
    // Queued: the editor sets the range amid its own adjustment of the
    // scroll bars, which a range changed under it would upset.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ResultsDocumentView::FitScrollRange,
            Qt::QueuedConnection);
    PrepareDocument(*document());
    pacer_->Watch(document());
    ApplyMargins(*document(), page_);
    ApplyLayout();
    document()->clearUndoRedoStacks();
}

void ResultsDocumentView::PrepareDocument(QTextDocument& document) {
    document.setUseDesignMetrics(true);
    document.documentLayout()->setPaintDevice(zoomDevice_.get());
    // The layout's growth, its own or its steps' (the last one reaches the
    // end of the document), may bring the end of the sheets into the scroll
    // range; queued, as the range's changes are.
    connect(document.documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ResultsDocumentView::FitScrollRange, Qt::QueuedConnection);
    // A picture made to float, read, pasted or brought back by an undo.
    connect(&document, &QTextDocument::contentsChanged, this, [this, &document] {
        const OwnChange own(*this);
        ApplyTextFlow(document, wordWrapMode());
    });
    // Any change to the text or its formats lays the pages out anew.
    // (The pages are printed at a zoom of their own.)
    connect(&document, &QTextDocument::contentsChange, this, [this](int, int, int) {
        if (!zoomScaling_) DropPrintLayout();
        if (ownChanges_ == 0) ++edits_;
    });
}

void ResultsDocumentView::DropPrintLayout() {
    pages_.reset();
    ++printRevision_;
}

void ResultsDocumentView::SetPage(const PageSetup& page) {
    const OwnChange own(*this);
    page_ = page;
    DropPrintLayout();
    ApplyMargins(*document(), page_);
    ApplyLayout();
}

void ResultsDocumentView::SetViewMode(int mode) {
    const OwnChange own(*this);
    viewMode_ = mode == 0 ? 0 : 1;
    ApplyLayout();
}

void ResultsDocumentView::SetZoom(int percent) {
    const OwnChange own(*this);
    zoom_ = std::clamp(percent, 10, 400);
    ApplyLayout();
}

void ResultsDocumentView::SetControlCharacters(bool shown) {
    controlCharacters_ = shown;
    QTextOption option = document()->defaultTextOption();
    QTextOption::Flags flags = option.flags();
    flags.setFlag(QTextOption::ShowTabsAndSpaces, shown);
    flags.setFlag(QTextOption::ShowLineAndParagraphSeparators, shown);
    option.setFlags(flags);
    document()->setDefaultTextOption(option);
    viewport()->update();
}

void ResultsDocumentView::SetGridLines(bool shown) {
    gridLines_ = shown;
    viewport()->update();
}

void ResultsDocumentView::ApplyMargins(QTextDocument& document, const PageSetup& page) {
    // Margins of the root frame are in pixels of 96 per inch (twips / 15);
    // the layout scales them with the zoom, and in page view it keeps them
    // on every page.
    QTextFrameFormat root = document.rootFrame()->frameFormat();
    root.setLeftMargin(page.leftMargin / 15.0);
    root.setRightMargin(page.rightMargin / 15.0);
    root.setTopMargin(page.topMargin / 15.0);
    root.setBottomMargin(page.bottomMargin / 15.0);
    if (root != document.rootFrame()->frameFormat()) document.rootFrame()->setFrameFormat(root);
}

void ResultsDocumentView::HoldScrollRange(bool hold) {
    if (hold == rangeHeld_ || textControl_ == nullptr) return;
    if (hold) {
        rangeHeld_ =
            disconnect(textControl_, SIGNAL(documentSizeChanged(QSizeF)), this, SLOT(_q_adjustScrollbars()));
    } else {
        connect(textControl_, SIGNAL(documentSizeChanged(QSizeF)), this, SLOT(_q_adjustScrollbars()));
        rangeHeld_ = false;
    }
}

void ResultsDocumentView::ReleaseScrollRange() {
    if (!rangeHeld_ || pacer_->Rewound()) return;
    HoldScrollRange(false);
    // (The editor asks the layout for its size.)
    emit document()->documentLayout()->documentSizeChanged(QSizeF(document()->pageSize().width(), 0));
}

bool ResultsDocumentView::FarBelowTheFront(int position) const {
    const int front = pacer_->Front();
    return front >= 0 && position > front + kUnlaidCharacters;
}

bool ResultsDocumentView::LayingOutAgain() const {
    return pacer_->Rewound();
}

bool ResultsDocumentView::CaretFarBelowTheLayout() const {
    return FarBelowTheFront(textCursor().position());
}

bool ResultsDocumentView::MoveWhenLaidOut(int position, int sheet, bool showPage) {
    position = std::clamp(position, 0, std::max(0, document()->characterCount() - 1));
    if (!FarBelowTheFront(position)) return false;
    pendingMove_ = position;
    pendingShowsPage_ = showPage;
    QScrollBar* bar = verticalScrollBar();
    if (sheet < 0) {
        bar->setValue(bar->maximum());
    } else {
        // (In normal view, as far down as the position lies in the text.)
        const double top = viewMode_ == 1 ? sheet * sheetHeight_
                                          : static_cast<double>(position) / document()->characterCount() *
                                                (bar->maximum() + viewport()->height());
        bar->setValue(static_cast<int>(top));
    }
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    return true;
}

void ResultsDocumentView::LandPendingMove() {
    // Once the layout has come past it: just short of it, the caret's move
    // would lay out the rest at once.
    if (pendingMove_ >= 0 && (pacer_->Front() < 0 || pacer_->Front() > pendingMove_)) ApplyPendingMove();
}

void ResultsDocumentView::ApplyPendingMove() {
    const int position = std::min(pendingMove_, std::max(0, document()->characterCount() - 1));
    pendingMove_ = -1;
    QTextCursor cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
    if (pendingShowsPage_) ShowPageOf(position);
    // The keys typed meanwhile, in their order.
    std::vector<std::unique_ptr<QKeyEvent>> keys;
    keys.swap(pendingKeys_);
    for (const std::unique_ptr<QKeyEvent>& key : keys)
        keyPressEvent(key.get());
}

void ResultsDocumentView::keyPressEvent(QKeyEvent* event) {
    if (pendingMove_ >= 0) {
        // A key after a move that waits for the layout goes where the move
        // went once it has landed (put there now, all the document between
        // would be laid out at once), but a move back to the top, which
        // leaves the move.
        if (event->matches(QKeySequence::MoveToStartOfDocument)) {
            pendingMove_ = -1;
            pendingKeys_.clear();
        } else {
            pendingKeys_.push_back(
                std::make_unique<QKeyEvent>(event->type(), event->key(), event->modifiers(), event->text(),
                                            event->isAutoRepeat(), static_cast<quint16>(event->count())));
            event->accept();
            return;
        }
    }
    if (event->matches(QKeySequence::MoveToEndOfDocument) &&
        MoveWhenLaidOut(document()->characterCount() - 1, -1, false)) {
        event->accept();
        return;
    }
    if (SplitParagraph(event)) return;
    QTextEdit::keyPressEvent(event);
}

bool ResultsDocumentView::eventFilter(QObject* watched, QEvent* event) {
    // The caret's blink asks where the caret lies, which lays out all the
    // document above it at once: it waits while the caret lies far below
    // where the layout has come.
    if (watched == textControl_ && event->type() == QEvent::Timer && CaretFarBelowTheLayout()) return true;
    return QTextEdit::eventFilter(watched, event);
}

void ResultsDocumentView::ApplyLayout(bool scaled) {
    // Each of the settings below lays the whole document out anew when it
    // is made: only those that change are made (a large results document
    // took a good part of a second a time).
    const OwnChange own(*this);
    ReleaseScrollRange();
    const int dpi = std::max(1, 96 * zoom_ / 100);
    const bool rescaled = zoomDevice_->Dpi() != dpi;
    // Where the view stands, kept at the new zoom: as far down its sheet
    // (in normal view, the document), and the document as many sheets long.
    QScrollBar* bar = verticalScrollBar();
    const double oldDpi = zoomDevice_->Dpi();
    const double oldSheet = sheetHeight_;
    const double oldTop = bar->value();
    const double oldHeight = bar->maximum() + viewport()->height();
    // (The editor lays out down to the view as it stands when the line's
    // width changes.)
    if (rescaled) bar->setValue(0);
    zoomDevice_->SetDpi(dpi);
    // The line is as much longer as the layout sets the text wider, and the
    // tab stops as much further apart, so that the lines break where the
    // printed ones do. (A stretch of a few per cent, a font of 25 pixels and
    // more, is left alone: the line and the ruler keep the paper's measure.)
    const double measured = LineStretch();
    const double stretch = measured > kStretchKept ? measured : 1.0;
    const bool rescale = !scaled || ShownTabStretch(*document()) != stretch;
    if (lineWrapMode() != QTextEdit::FixedPixelWidth) setLineWrapMode(QTextEdit::FixedPixelWidth);
    const int text = std::max(0, page_.paperWidth - page_.leftMargin - page_.rightMargin);
    layoutWidth_ = ToDevice(page_.paperWidth) + ToDevice(text) * (stretch - 1.0);
    const int width = static_cast<int>(layoutWidth_);
    if (lineWrapColumnOrWidth() != width) setLineWrapColumnOrWidth(width);
    sheetHeight_ = SheetHeight();
    const double height = viewMode_ == 1 ? sheetHeight_ : -1;
    const QSizeF pageSize(layoutWidth_, height);
    if (rescale || rescaled) {
        // The layout hears of nothing while the page has no size: the
        // change below, and the text measured anew at another zoom, laid
        // the whole document out at once (seconds on a long one, the window
        // frozen); the page's size then lays it all out anew, measured
        // afresh, a stride now and the rest in the background steps.
        document()->setPageSize(QSizeF(0, 0));
        // The layout scales everything to the zoom but paragraph indents.
        if (rescale) {
            zoomScaling_ = true;
            ScaleParagraphs(*document(), zoom_ / 100.0, stretch);
            zoomScaling_ = false;
        }
    }
    // (Laid out, the document may take a scroll bar away or bring one,
    // and the editor lays it out anew as one long page: once more then.)
    for (int tries = 0; tries < 2 && document()->pageSize() != pageSize; ++tries)
        document()->setPageSize(pageSize);
    pacer_->Restart();
    CentrePage();
    if (rescaled) {
        // The view stays where it stood, the range the whole document's,
        // while the layout comes down from the top: the sheets below where
        // it has come show blank until it reaches them.
        pacer_->Renew();
        const bool sheets = viewMode_ == 1 && oldSheet > 0;
        const double whole =
            sheets ? std::round(oldHeight / oldSheet) * sheetHeight_ : oldHeight * dpi / oldDpi;
        // (The view stands at a whole pixel, a sheet's top a fraction of
        // one below it.)
        const double sheet = sheets ? std::floor((oldTop + 1) / oldSheet) : 0;
        const double top = sheets
                               ? (sheet + std::max(0.0, oldTop - sheet * oldSheet) / oldSheet) * sheetHeight_
                               : oldTop * dpi / oldDpi;
        if (pacer_->Rewound()) {
            HoldScrollRange(true);
            bar->setRange(0, std::max(1, static_cast<int>(whole) - viewport()->height()));
        }
        bar->setValue(static_cast<int>(std::ceil(top)));
    }
    viewport()->update();
}

std::vector<QFont> ResultsDocumentView::DocumentFonts() const {
    // (A results document holds a character format for each page's mark, in
    // a few fonts: each font is measured once.)
    std::vector<QFont> fonts;
    const QFont base = document()->defaultFont();
    for (const QTextFormat& format : document()->allFormats()) {
        if (!format.isCharFormat()) continue;
        const QFont font = format.toCharFormat().font().resolve(base);
        if (std::find(fonts.begin(), fonts.end(), font) == fonts.end()) fonts.push_back(font);
    }
    return fonts;
}

double ResultsDocumentView::LineStretch() const {
    double stretch = 1.0;
    for (const QFont& font : DocumentFonts())
        stretch = std::max(stretch, ::LineStretch(font, *zoomDevice_));
    return stretch;
}

double ResultsDocumentView::SheetHeight() const {
    // The text area of a sheet grows with the lines the layout makes taller
    // than printing does, for the tallest grown font of the document: a
    // sheet on the screen then holds what its printed page holds.
    double growth = 1.0;
    for (const QFont& font : DocumentFonts())
        growth = std::max(growth, LineGrowth(font, *zoomDevice_));
    const int text = std::max(0, page_.paperHeight - page_.topMargin - page_.bottomMargin);
    return ToDevice(page_.paperHeight) + ToDevice(text) * (growth - 1.0);
}

int ResultsDocumentView::SheetCount() const {
    if (viewMode_ != 1) return 1;
    // Half a twip at the zoom: the paragraph's top may be rounded past the
    // text above it by no more.
    return FilledPages(*document(), document()->pageSize().height(), ToDevice(1) / 2);
}

void ResultsDocumentView::FitScrollRange() {
    // The editor also lays the document out as one long page when the
    // view's width changes as it sets its scroll bars (a zoom from 200 to
    // 10 % did so): the sheets come back. (A page of no width is the zoom's
    // own, while it changes the text unheard.)
    if (viewMode_ == 1 && document()->pageSize().width() > 0 &&
        document()->pageSize().height() != sheetHeight_) {
        document()->setPageSize(QSizeF(layoutWidth_, sheetHeight_));
        pacer_->Restart();
        return;
    }
    // (The layout may have come to the end by drawing the view.)
    LandPendingMove();
    ReleaseScrollRange();
    if (viewMode_ != 1 || pacer_->Reached() < document()->characterCount()) return;
    QScrollBar* bar = verticalScrollBar();
    const int end = static_cast<int>(std::ceil(SheetCount() * document()->pageSize().height()));
    // A scroll bar the editor shows stays (a range of 1 at least): hidden,
    // it would widen the view, which lays the document out anew and shows
    // it again.
    const int maximum = std::max(1, end - viewport()->height());
    // (Setting the range comes back here with it fitted.)
    if (bar->maximum() > maximum) bar->setRange(bar->minimum(), std::max(bar->minimum(), maximum));
}

void ResultsDocumentView::CentrePage() {
    // A page narrower than the window stands in the middle of the desk.
    const int paperWidth = static_cast<int>(ToDevice(page_.paperWidth));
    const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
    const int left = std::max(0, (room - paperWidth) / 2);
    if (viewportMargins().left() != left) setViewportMargins(left, 0, 0, 0);
}

void ResultsDocumentView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // The editor lays the document out as one long page on resizing.
    const double height = viewMode_ == 1 ? sheetHeight_ : -1;
    if (document()->pageSize().height() != height) document()->setPageSize(QSizeF(layoutWidth_, height));
    pacer_->Restart();
    ReleaseScrollRange();
    CentrePage();
}

double ResultsDocumentView::UnlaidBelow() const {
    const int front = pacer_->Front();
    if (front <= 0) return front;
    // (The paragraph that ends at the layout's place is laid out; asking
    // where it lies lays out nothing more.)
    QTextBlock last = document()->findBlock(front - 1);
    if (last.isValid() && last.position() + last.length() > front) last = last.previous();
    return last.isValid() ? document()->documentLayout()->blockBoundingRect(last).bottom() : -1;
}

bool ResultsDocumentView::FarBelowTheLayout(double y) const {
    const double below = UnlaidBelow();
    return below >= 0 && y > below + kUnlaidPages * sheetHeight_;
}

void ResultsDocumentView::paintEvent(QPaintEvent* event) {
    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    const double paperWidth = ToDevice(page_.paperWidth);
    // Scrolled far below where the layout has come while it lays out again
    // what an edit left, the view shows the sheets blank until the layout's
    // steps reach them (drawing the text would lay out all above it at once:
    // seconds, on a long document, with the window frozen).
    unlaidShown_ = FarBelowTheLayout(dy + viewport()->height());
    if (unlaidShown_) {
        pacer_->Unkeep();
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), kDeskColour);
        const double pageHeight = viewMode_ == 1 ? sheetHeight_ : viewport()->height() + 2.0 * kPageGap;
        for (int k = static_cast<int>(dy / pageHeight);; ++k) {
            const double y = k * pageHeight - dy;
            if (y > viewport()->height()) break;
            painter.fillRect(QRectF(-dx, y + kPageGap / 2.0, paperWidth, pageHeight - kPageGap), Qt::white);
        }
        return;
    }
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    // Only what the exposed part needs is looked at: the caret's blink
    // exposes a few pixels, twice a second.
    const QRect exposed = event->rect().intersected(viewport()->rect());
    if (exposed.isEmpty()) return;
    const double top = dy + exposed.top();
    const double bottom = dy + exposed.bottom() + 1;
    // The paragraphs in the exposed part (from the one at its top to the
    // one past its bottom), found without asking about any paragraph beyond
    // them: asking where one lies lays the document out down to it.
    const QTextBlock topBlock = BlockAtHeight(top);
    int end = topBlock.position();
    for (QTextBlock block = topBlock; block.isValid(); block = block.next()) {
        end = block.position() + block.length();
        if (document()->documentLayout()->blockBoundingRect(block).top() > bottom) break;
    }
    if (exposed.bottom() >= viewport()->rect().bottom()) paintedEnd_ = end;
    // Lines of paragraph frames (the layout only keeps their room).
    painter.save();
    painter.translate(-dx, -dy);
    DrawParagraphFrameLines(painter, *document(),
                            QRectF(dx + exposed.left(), top, exposed.width(), bottom - top),
                            topBlock.position(), end);
    painter.restore();
    // The desk beside the paper.
    const QColor desk = kDeskColour;
    painter.fillRect(QRectF(paperWidth - dx, 0, viewport()->width(), viewport()->height()), desk);
    if (viewMode_ == 1) {
        const double pageHeight = sheetHeight_;
        const int first = static_cast<int>(dy / pageHeight) + 1;
        const int last = static_cast<int>((dy + viewport()->height()) / pageHeight) + 1;
        for (int k = first; k <= last; ++k) {
            const double y = k * pageHeight - dy;
            painter.fillRect(QRectF(-dx, y - kPageGap / 2.0, paperWidth, kPageGap), desk);
        }
        // Below the last sheet lies the desk (once the layout has reached it).
        if (pacer_->Reached() >= document()->characterCount()) {
            const double end = SheetCount() * pageHeight - dy;
            if (end < viewport()->height())
                painter.fillRect(
                    QRectF(-dx, end - kPageGap / 2.0, paperWidth, viewport()->height() - end + kPageGap),
                    desk);
        }
    }
    if (gridLines_) {
        // Table grid lines: a light frame around every cell in the exposed part.
        painter.setPen(QPen(QColor(0xb0, 0xc4, 0xde), 0, Qt::DotLine));
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        QTextBlock block = topBlock;
        // The cells of the row the exposed part's top cuts through, to its left.
        if (const QTextTable* table = QTextCursor(block).currentTable()) {
            for (QTextBlock before = block.previous();
                 before.isValid() && before.position() >= table->firstPosition();
                 before = before.previous()) {
                if (layout->blockBoundingRect(before).bottom() < top) break;
                block = before;
            }
        }
        for (; block.isValid() && block.position() < end; block = block.next()) {
            const QRectF rect = layout->blockBoundingRect(block);
            if (rect.top() > bottom) break;
            if (rect.bottom() < top || !QTextCursor(block).currentTable()) continue;
            painter.drawRect(rect.translated(-dx, -dy));
        }
    }
}

QTextBlock ResultsDocumentView::BlockAtHeight(double y) const {
    // The paragraphs lie down the pages in the order of the text (a table's
    // cells side by side along their row): the last one that starts at `y`
    // or above is found by halving, between the paragraph found last time
    // (laid out, as is all above it) and one far enough down. Past the first
    // the search goes down in doubling strides, so that it asks about no
    // paragraph more than twice as far below as the one it finds.
    const QTextDocument* doc = document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const int blocks = doc->blockCount();
    if (blocks <= 1) return doc->begin();
    auto topOf = [&](int number) { return layout->blockBoundingRect(doc->findBlockByNumber(number)).top(); };
    int low = std::clamp(paintedBlock_, 0, blocks - 1);
    int high = -1;
    if (topOf(low) > y) {
        high = low;
        low = 0;
    }
    // Paragraphs known to be laid out: the caret's (the editor brings it into
    // view, unless it lies far below where the layout has come again) and
    // the last one the layout's steps have reached.
    const int caret = CaretFarBelowTheLayout() ? 0 : textCursor().blockNumber();
    for (const int known :
         {caret, doc->findBlock(std::min(pacer_->Reached(), doc->characterCount() - 1)).blockNumber()}) {
        if (known <= low || (high >= 0 && known >= high)) continue;
        if (topOf(known) <= y)
            low = known;
        else
            high = known;
    }
    if (high < 0) {
        // Down in strides until a paragraph starts below `y` (or the end).
        for (int stride = 1;; stride *= 2) {
            const int next = std::min(low + stride, blocks - 1);
            if (topOf(next) > y) {
                high = next;
                break;
            }
            low = next;
            if (next == blocks - 1) {
                high = next;
                break;
            }
        }
    }
    // topOf(low) <= y (or low is 0); topOf(high) > y (or high is the last).
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        if (topOf(middle) <= y)
            low = middle;
        else
            high = middle;
    }
    const int found = topOf(high) <= y ? high : low;
    paintedBlock_ = found;
    return doc->findBlockByNumber(found);
}

bool ResultsDocumentView::viewportEvent(QEvent* event) {
    // A blank sheet not laid out yet holds no place for the caret or a link
    // under the mouse (finding one would lay out all above it at once).
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (FarBelowTheLayout(verticalScrollBar()->value() +
                              static_cast<QMouseEvent*>(event)->position().y())) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QTextEdit::viewportEvent(event);
}

void ResultsDocumentView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit rightClicked();
        event->accept();
        return;
    }
    // (A click puts the caret itself.)
    pendingMove_ = -1;
    pendingKeys_.clear();
    QTextEdit::mousePressEvent(event);
}

bool ResultsDocumentView::SplitParagraph(QKeyEvent* event) {
    if (!event->matches(QKeySequence::InsertParagraphSeparator) || isReadOnly()) return false;
    // Return splits the paragraph here rather than in the editor, which in
    // an empty paragraph with a page break takes the break (and the page)
    // away instead. Of the paragraph's page breaks the one before it stays
    // with the first part (Return at the top of a page adds an empty line
    // there, not a page), the one after it goes with the second.
    const auto without = [](QTextBlockFormat format, QTextFormat::PageBreakFlag flag) {
        format.setPageBreakPolicy(format.pageBreakPolicy() & ~QTextFormat::PageBreakFlags(flag));
        return format;
    };
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const QTextBlockFormat split = cursor.blockFormat();
    cursor.insertBlock(without(split, QTextFormat::PageBreak_AlwaysBefore), cursor.charFormat());
    if (split.pageBreakPolicy().testFlag(QTextFormat::PageBreak_AlwaysAfter)) {
        QTextCursor first(cursor.block().previous());
        first.setBlockFormat(without(first.blockFormat(), QTextFormat::PageBreak_AlwaysAfter));
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
    return true;
}

bool ResultsDocumentView::LoadRtfFile(const std::string& path, std::string& error) {
    ReadDocument read;
    if (!ReadRtfFile(path, DocumentPreparation(), thread(), read, error)) return false;
    AdoptDocument(std::move(read));
    return true;
}

ResultsDocumentView::Preparation ResultsDocumentView::DocumentPreparation() const {
    return {document()->defaultFont(), page_, zoom_ / 100.0};
}

bool ResultsDocumentView::ReadRtfFile(const std::string& path, const Preparation& preparation, QThread* owner,
                                      ReadDocument& read, std::string& error, const StopControl* stop) {
    read = {};
    error.clear();
    const std::string stamp = FileStamp(path);
    std::string rtf;
    if (!ReadWholeFile(path, rtf, &error)) return false;
    if (!ReadRtfText(rtf, preparation, owner, read, error, stop)) return false;
    read.Path = path;
    read.Stamp = stamp;
    return true;
}

bool ResultsDocumentView::ReadRtfText(std::string_view rtf, const Preparation& preparation, QThread* owner,
                                      ReadDocument& read, std::string& error, const StopControl* stop) {
    read = {};
    error.clear();
    auto stopped = [stop] { return stop != nullptr && stop->StopRequested(); };
    if (stopped()) return false;
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(preparation.BaseFont);
    // The reading asks for a stop request as it goes: a long text takes seconds.
    const RtfReadResult result = ReadRtf(rtf, *document, [stopped](size_t, size_t) { return !stopped(); });
    if (result.Stopped) return false;
    if (!result.Ok) {
        error = result.Message;
        return false;
    }
    if (stopped()) return false;
    document->setUseDesignMetrics(true);
    ApplyMargins(*document, preparation.Page);
    ScaleParagraphs(*document, preparation.Scale);
    read.Scale = preparation.Scale;
    document->moveToThread(owner);
    read.Document = std::move(document);
    read.Page = result.page;
    return true;
}

std::string ResultsDocumentView::UnchangedSource() const {
    if (sourcePath_.empty() || edits_ != sourceEdits_ || sourceStamp_.empty() ||
        FileStamp(sourcePath_) != sourceStamp_)
        return {};
    return sourcePath_;
}

void ResultsDocumentView::AdoptDocument(ReadDocument read) {
    if (!read.Document) return;
    const OwnChange own(*this);
    QTextDocument* old = document();
    const bool oldIsOurs = old->parent() == this;
    const QTextOption option = old->defaultTextOption();
    QTextDocument* adopted = read.Document.release();
    adopted->setParent(this);
    adopted->setDefaultTextOption(option);
    filePage_ = read.Page;
    // The view's settings go on the document before the editor shows it:
    // a change to the document shown lays all of it out anew.
    PrepareDocument(*adopted);
    ApplyMargins(*adopted, page_);
    const bool scaled = read.Scale == zoom_ / 100.0;
    if (!scaled) ScaleParagraphs(*adopted, zoom_ / 100.0);
    // The control deletes a document it made itself; one adopted before goes here.
    setDocument(adopted);
    pacer_->Watch(adopted);
    paintedBlock_ = 0;
    DropPrintLayout();
    if (oldIsOurs) delete old;
    // The page height, which the editor's own width setting has dropped.
    ApplyLayout(true);
    ApplyTextFlow(*adopted, wordWrapMode());
    adopted->clearUndoRedoStacks();
    adopted->setModified(false);
    sourcePath_ = read.Path;
    sourceStamp_ = read.Stamp;
    sourceEdits_ = edits_;
    moveCursor(QTextCursor::Start);
    // The caret's line was scrolled into a view not yet laid out: the page
    // opens at its top edge, above the top margin.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    emit documentReplaced();
}

bool ResultsDocumentView::InsertFile(const std::string& path, bool asRtf, std::string& error) {
    std::string contents;
    if (!ReadWholeFile(path, contents, &error)) return false;
    QTextCursor cursor = textCursor();
    if (asRtf) {
        const RtfReadResult read = InsertRtf(contents, cursor);
        if (!read.Ok) {
            error = read.Message;
            return false;
        }
    } else {
        QString text = QString::fromLatin1(contents.data(), static_cast<qsizetype>(contents.size()));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        cursor.insertText(text);
    }
    {
        const OwnChange own(*this);
        ScaleParagraphs(*document(), zoom_ / 100.0, ShownTabStretch(*document()));
    }
    setTextCursor(cursor);
    return true;
}

QMimeData* ResultsDocumentView::createMimeDataFromSelection() const {
    // The paragraphs leave with their own indents, not the zoom's.
    QTextDocument copy;
    QTextCursor(&copy).insertFragment(textCursor().selection());
    ScaleParagraphs(copy, 1.0);
    auto* data = new QMimeData;
    data->setHtml(copy.toHtml());
    data->setText(copy.toPlainText());
    return data;
}

void ResultsDocumentView::insertFromMimeData(const QMimeData* source) {
    // Whatever way the paste came (keys, menu, tool bar, middle button).
    if (!HoldsPasteData(source)) return;
    const int start = textCursor().selectionStart();
    QTextEdit::insertFromMimeData(source);
    const OwnChange own(*this);
    // The paragraphs pasted, not the whole document's (a look at each of
    // them took a good part of a second on a long one).
    QTextCursor pasted(document());
    pasted.setPosition(std::min(start, textCursor().position()));
    pasted.setPosition(textCursor().position(), QTextCursor::KeepAnchor);
    RefreshParagraphs(pasted, zoom_ / 100.0, ShownTabStretch(*document()));
}

FileResult ResultsDocumentView::SaveRtfFile(const std::string& path) {
    return ReplaceFile(path, RtfText());
}

PageSetup ResultsDocumentView::RtfPage() const {
    PageSetup page = page_;
    page.landscape = page.paperWidth > page.paperHeight;
    return page;
}

std::string ResultsDocumentView::RtfText() const {
    return WriteRtf(*document(), RtfPage());
}

std::optional<std::string> ResultsDocumentView::RtfText(const PagedLayout::Progress& progress) const {
    return WriteRtf(*document(), RtfPage(), progress);
}

FileResult ResultsDocumentView::WriteRtfText(const std::string& rtf, const std::string& path,
                                             TaskControl* control) {
    // Written a part at a time, with the progress and a stop request tested
    // between the parts; the file takes the new text only at the commit.
    constexpr size_t kPart = size_t{1} << 20;
    SafeFileWriter writer;
    FileResult result = writer.Open(path);
    for (size_t at = 0; result && at < rtf.size(); at += kPart) {
        if (control != nullptr) {
            control->ReportProgress(static_cast<int64_t>(at), static_cast<int64_t>(rtf.size()));
            if (control->StopRequested()) {
                writer.Abort();
                return {false, {}};
            }
        }
        result = writer.Write(std::string_view(rtf).substr(at, kPart));
    }
    if (result && control != nullptr && control->StopRequested()) {
        writer.Abort();
        return {false, {}};
    }
    if (result) result = writer.Commit();
    if (!result) writer.Abort();
    return result;
}

int ResultsDocumentView::ToLayOut(int position) const {
    const int end = std::clamp(position, 0, std::max(0, document()->characterCount() - 1));
    return pacer_->FarBehind(end) ? end : std::max(0, end - LaidOut());
}

bool ResultsDocumentView::LayOutTo(int position, const PagedLayout::Progress& progress) {
    constexpr int kStepCharacters = 1000;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const int end = std::clamp(position, 0, std::max(0, document()->characterCount() - 1));
    if (pacer_->FarBehind(end)) {
        // An edit there would lay out again everything down to where the
        // layout has come, each table whole: it starts over from the top.
        // Meanwhile the caret and the view stand at the top, where the layout
        // is (showing either further down would lay out all above it at once).
        moveCursor(QTextCursor::Start);
        verticalScrollBar()->setValue(0);
        paintedEnd_ = 0;
        pacer_->StartOver();
    }
    for (int at = 0;; at = std::min(at + kStepCharacters, end)) {
        // Asking where a paragraph lies lays the document out down to it.
        const QRectF reached = layout->blockBoundingRect(document()->findBlock(at));
        if (at >= end) {
            pacer_->LaidOutTo(end);
            // The scroll range reaches the place (as after the pacer's steps;
            // the editor asks the layout how far it has come, which asking
            // for the document's size would lay out to its end), unless the
            // layout is laying out again what an edit left, over which the
            // range stays the whole document's.
            if (!pacer_->Rewound())
                emit layout->documentSizeChanged(QSizeF(document()->pageSize().width(), reached.bottom()));
            return true;
        }
        if (progress && !progress(at, end)) return false;
    }
}

int ResultsDocumentView::LaidOut() const {
    return pacer_->Reached();
}

void ResultsDocumentView::ShowPageOf(int position) {
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(position, 0, std::max(0, document()->characterCount() - 1)));
    const int y = cursorRect(cursor).top() + verticalScrollBar()->value();
    int top = y;
    if (viewMode_ == 1) {
        // The pages stand one below the other, each a sheet's height.
        const double pageHeight = sheetHeight_;
        top = static_cast<int>(std::floor(y / pageHeight) * pageHeight);
    }
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(0);
}

int ResultsDocumentView::PageCount() const {
    return PrintLayout()->PageCount();
}

int ResultsDocumentView::PageAt(int position) const {
    return PrintLayout()->PageAt(position);
}

FileResult ResultsDocumentView::PrintPages(QPrinter& printer, int first, int last, int copies,
                                           const PagedLayout::Progress& progress) const {
    const std::shared_ptr<const PagedLayout> layout = PrintLayout();
    last = std::min(last, layout->PageCount());
    first = std::max(first, 1);
    if (first > last) return {};
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (!file.isEmpty()) {
        // The file is made in memory and written through the safe writer:
        // a failed write leaves an earlier file of that name whole.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        Drawn drawn = Drawn::Failed;
        {
            QPdfWriter pdf(&buffer);
            pdf.setResolution(printer.resolution());
            drawn = DrawPages(pdf, pdf.resolution(), *layout, first, last, copies, progress);
        }
        if (drawn == Drawn::Stopped) return {false, {}};
        if (drawn == Drawn::Failed) return FileFailure("The PDF file could not be made.");
        return ReplaceFile(PathFromQt(file), std::string_view(buffer.data().constData(),
                                                              static_cast<size_t>(buffer.data().size())));
    }
    printer.setFullPage(true);
    const Drawn drawn = DrawPages(printer, printer.resolution(), *layout, first, last, copies, progress);
    if (drawn == Drawn::Stopped) return {false, {}};
    if (drawn == Drawn::Failed || printer.printerState() == QPrinter::Error)
        return FileFailure("The printer did not start.");
    return {};
}

ResultsDocumentView::Drawn ResultsDocumentView::DrawPages(QPagedPaintDevice& device, int resolution,
                                                          const PagedLayout& layout, int first, int last,
                                                          int copies,
                                                          const PagedLayout::Progress& progress) const {
    device.setPageOrientation(page_.paperHeight >= page_.paperWidth ? QPageLayout::Portrait
                                                                    : QPageLayout::Landscape);
    device.setPageSize(QPageSize(QSizeF(std::min(page_.paperWidth, page_.paperHeight) / 1440.0,
                                        std::max(page_.paperWidth, page_.paperHeight) / 1440.0),
                                 QPageSize::Inch));
    device.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&device)) return Drawn::Failed;
    const double scale = resolution / 1440.0;
    const int sheets = (last - first + 1) * copies;
    int done = 0;
    for (int copy = 0; copy < copies; ++copy) {
        for (int page = first; page <= last; ++page) {
            if (progress && !progress(done, sheets)) {
                // A printer's job is cancelled; a PDF file is not written.
                if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->abort();
                painter.end();
                return Drawn::Stopped;
            }
            if (copy > 0 || page > first) device.newPage();
            painter.save();
            painter.scale(scale, scale);
            painter.translate(page_.leftMargin, page_.topMargin);
            layout.DrawPage(painter, page);
            painter.restore();
            ++done;
        }
    }
    if (progress) progress(sheets, sheets);
    return painter.end() ? Drawn::Done : Drawn::Failed;
}

QImage ResultsDocumentView::PageImage(int page, int width) const {
    return PageImage(*PrintLayout(), page_, page, width);
}

std::shared_ptr<const PagedLayout> ResultsDocumentView::PrintLayout() const {
    if (!pages_) pages_ = std::make_shared<const PagedLayout>(*document(), page_);
    return pages_;
}

bool ResultsDocumentView::KeepPrintLayout(std::shared_ptr<const PagedLayout> layout, quint64 revision) {
    if (!layout || layout->Stopped() || revision != printRevision_) return false;
    pages_ = std::move(layout);
    return true;
}

QImage ResultsDocumentView::PageImage(const PagedLayout& layout, const PageSetup& page, int number,
                                      int width) {
    const double scale = static_cast<double>(width) / page.paperWidth;
    QImage image(width, static_cast<int>(page.paperHeight * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    if (number < 1 || number > layout.PageCount()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    painter.translate(page.leftMargin, page.topMargin);
    layout.DrawPage(painter, number);
    return image;
}
