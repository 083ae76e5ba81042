#include "results/forms/TextLayoutFront.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QRectF>
#include <QSizeF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTimerEvent>
#include <QtGlobal>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <private/qabstracttextdocumentlayout_p.h>
#include <private/qtextdocumentlayout_p.h>

#include "document/PageLayout.h"

namespace {

// The head of the layout's private part, as this version of the library
// lays it out (never made: only its members' places are taken from it).
struct LayoutHead : QAbstractTextDocumentLayoutPrivate {
    QTextOption::WrapMode wordWrapMode;
    int fixedColumnWidth;
    int cursorWidth;
    QSizeF lastReportedSize;
    QRectF viewportRect;
    QRectF clipRect;
    int currentLazyLayoutPosition;
    int lazyLayoutStepSize;
    QBasicTimer layoutTimer;
    QBasicTimer sizeChangedTimer;
    uint showLayoutProgress : 1;
    uint insideDocumentChange : 1;
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
constexpr std::size_t kCursorWidth = offsetof(LayoutHead, cursorWidth);
constexpr std::size_t kFixedColumnWidth = offsetof(LayoutHead, fixedColumnWidth);
constexpr std::size_t kPosition = offsetof(LayoutHead, currentLazyLayoutPosition);
constexpr std::size_t kStepSize = offsetof(LayoutHead, lazyLayoutStepSize);
constexpr std::size_t kLayoutTimer = offsetof(LayoutHead, layoutTimer);
constexpr std::size_t kSizeTimer = offsetof(LayoutHead, sizeChangedTimer);
// The two flags share the word after the size timer.
constexpr std::size_t kFlags = offsetof(LayoutHead, sizeChangedTimer) + sizeof(QBasicTimer);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The flags' bits in their word, as the compiler lays out two one-bit
// fields at the head of a word.
struct Flags {
    uint showLayoutProgress : 1;
    uint insideDocumentChange : 1;
};
static_assert(sizeof(Flags) == sizeof(uint));
struct FlagBits {
    uint progress = 0;
    uint inside = 0;
};
FlagBits Bits() {
    FlagBits found;
    Flags flags{};
    flags.showLayoutProgress = 1;
    std::memcpy(&found.progress, &flags, sizeof(uint));
    flags = Flags{};
    flags.insideDocumentChange = 1;
    std::memcpy(&found.inside, &flags, sizeof(uint));
    return found;
}

unsigned char* Head(QAbstractTextDocumentLayout* layout) {
    return reinterpret_cast<unsigned char*>(QObjectPrivate::get(layout));
}

int ReadInt(QAbstractTextDocumentLayout* layout, std::size_t at) {
    int value = 0;
    std::memcpy(&value, Head(layout) + at, sizeof value);
    return value;
}

void WriteInt(QAbstractTextDocumentLayout* layout, std::size_t at, int value) {
    std::memcpy(Head(layout) + at, &value, sizeof value);
}

uint ReadFlags(QAbstractTextDocumentLayout* layout) {
    uint value = 0;
    std::memcpy(&value, Head(layout) + kFlags, sizeof value);
    return value;
}

void WriteFlags(QAbstractTextDocumentLayout* layout, uint value) {
    std::memcpy(Head(layout) + kFlags, &value, sizeof value);
}

// Whether the size timer's place holds no timer, or the layout's timer that
// fires at once.
bool SizeTimerFound(QAbstractTextDocumentLayout* layout) {
    const int id = ReadInt(layout, kSizeTimer);
    return id == 0 || TimerInterval(*layout, id) == 0;
}

// Delivers the layout's size timer's event, which reports its size and
// stops the timer; true when it was running and is stopped.
bool StopSizeTimer(QAbstractTextDocumentLayout* layout) {
    const int id = ReadInt(layout, kSizeTimer);
    if (id == 0 || TimerInterval(*layout, id) != 0) return false;
    QTimerEvent event(id);
    QCoreApplication::sendEvent(layout, &event);
    return ReadInt(layout, kSizeTimer) == 0;
}

// The head above checked on a layout of the library's own, made here and
// driven into states in which each place read or written holds a value
// that tells it (none of them nought, which any unused word holds): the
// place down the document and its share, the stride, both timers while
// running and the step timer at the end, and each flag by what the layout
// does as it stands (the size timer is started after a step only while the
// progress is shown, and at the end only outside a change of the document).
bool HeadConfirmed(QAbstractTextDocumentLayout* layout) {
    if (ReadInt(layout, kPosition) != -1 || layout->metaObject() != &QTextDocumentLayout::staticMetaObject)
        return false;
    QTextDocument* document = layout->document();
    auto* own = static_cast<QTextDocumentLayout*>(layout);
    const FlagBits bits = Bits();
    if (bits.progress == 0 || bits.inside == 0) return false;
    // A fresh layout from the top comes a stride down and goes on in steps.
    document->setPageSize(QSizeF(300, 200));
    const int length = document->characterCount();
    const int first = ReadInt(layout, kPosition);
    if (first <= 0 || first >= length ||
        static_cast<long long>(first) * 100 / length != own->layoutStatus() || own->layoutStatus() <= 0 ||
        own->layoutStatus() >= 100)
        return false;
    if (const int stride = ReadInt(layout, kStepSize); stride != 2000) return false;
    const int step = ReadInt(layout, kLayoutTimer);
    if (step == 0 || step != TextLayoutStepTimer(*layout)) return false;
    if ((ReadFlags(layout) & bits.progress) == 0 || (ReadFlags(layout) & bits.inside) != 0) return false;
    if (!StopSizeTimer(layout)) return false;
    // The progress hidden, a step further leaves the size timer stopped;
    // shown, the step starts it.
    WriteFlags(layout, ReadFlags(layout) & ~bits.progress);
    layout->blockBoundingRect(document->findBlock(first).next());
    const int further = ReadInt(layout, kPosition);
    if (ReadInt(layout, kSizeTimer) != 0 || further <= first) return false;
    WriteFlags(layout, ReadFlags(layout) | bits.progress);
    layout->blockBoundingRect(document->findBlock(further).next());
    if (!StopSizeTimer(layout)) return false;
    // Amid a change, the layout come to its end (the progress hidden on the
    // way) leaves the size timer stopped, stops its steps and shows the
    // progress again, the place reading the end.
    WriteFlags(layout, (ReadFlags(layout) & ~bits.progress) | bits.inside);
    layout->blockBoundingRect(document->lastBlock());
    const bool ended = ReadInt(layout, kPosition) == -1 && own->layoutStatus() == 100 &&
                       ReadInt(layout, kLayoutTimer) == 0 && TextLayoutStepTimer(*layout) == 0 &&
                       ReadInt(layout, kSizeTimer) == 0 && (ReadFlags(layout) & bits.progress) != 0;
    WriteFlags(layout, ReadFlags(layout) & ~bits.inside);
    if (!ended) return false;
    // A place set is the place the layout reports, and where it goes on
    // from: come to the end again outside a change, it starts the size timer.
    WriteInt(layout, kPosition, length / 2);
    if (own->layoutStatus() != static_cast<long long>(length / 2) * 100 / length) return false;
    WriteFlags(layout, ReadFlags(layout) & ~bits.progress);
    layout->blockBoundingRect(document->lastBlock());
    return ReadInt(layout, kPosition) == -1 && own->layoutStatus() == 100 && StopSizeTimer(layout);
}

// The check above, once (on the thread of the first layout asked about).
bool HeadConfirmed() {
    static const bool confirmed = [] {
        QTextDocument probe;
        QAbstractTextDocumentLayout* layout = probe.documentLayout();
        QString text;
        for (int line = 0; line < 400; ++line)
            text +=
                QStringLiteral("A line of the layout's check, long enough to wrap once or so %1\n").arg(line);
        QTextCursor(&probe).insertText(text);
        return HeadConfirmed(layout);
    }();
    return confirmed;
}

} // namespace

TextLayoutFront::TextLayoutFront(QAbstractTextDocumentLayout* layout) : layout_(layout) {}

bool TextLayoutFront::Barred() {
    return !qEnvironmentVariableIsEmpty("ORVALIS_NO_LAYOUT_PLACE");
}

bool TextLayoutFront::Available() const {
    if (Barred()) return false;
    if (layout_ == nullptr || layout_->metaObject() != &QTextDocumentLayout::staticMetaObject) return false;
    if (qstrcmp(qVersion(), QT_VERSION_STR) != 0) return false;
    if (QAbstractEventDispatcher::instance(layout_->thread()) == nullptr || !HeadConfirmed()) return false;
    auto* layout = static_cast<QTextDocumentLayout*>(layout_);
    const QTextDocument* document = layout->document();
    if (document == nullptr) return false;
    // The caret's width, as the layout reports it and as set through it.
    const int width = layout->cursorWidth();
    if (ReadInt(layout_, kCursorWidth) != width) return false;
    layout->setCursorWidth(width + 3);
    const bool followed = ReadInt(layout_, kCursorWidth) == width + 3;
    layout->setCursorWidth(width);
    if (!followed) return false;
    // The editor sets no column count in the modes the view uses.
    if (ReadInt(layout_, kFixedColumnWidth) != -1) return false;
    // The place: -1 when the layout is done, otherwise within the document
    // and agreeing with the share the layout reports.
    const int position = ReadInt(layout_, kPosition);
    const int length = document->characterCount();
    const int status = layout->layoutStatus();
    if (position == -1) {
        if (status != 100) return false;
    } else if (position < 0 || position > length || length <= 0 ||
               static_cast<long long>(position) * 100 / length != status) {
        return false;
    }
    const int step = ReadInt(layout_, kStepSize);
    if (step < 1000 || step > 200000) return false;
    // The layout's timers: the step timer, running at the steps' interval
    // while the layout has steps left to take; the size timer, if running,
    // at once.
    const int timer = ReadInt(layout_, kLayoutTimer);
    if (timer != TextLayoutStepTimer(*layout_) || !SizeTimerFound(layout_)) return false;
    // The flags: the layout is not amid a change of its own. (Only their
    // two bits are read: the rest of the word is padding.)
    return (ReadFlags(layout_) & Bits().inside) == 0;
}

int TextLayoutFront::Position() const {
    return Available() ? ReadInt(layout_, kPosition) : -1;
}

bool TextLayoutFront::Rewind(int from, int keep) {
    if (!Available()) return false;
    const int target = std::min(std::max(from, keep), layout_->document()->characterCount());
    const int position = ReadInt(layout_, kPosition);
    if (position != -1 && position <= target) return false;
    const int length = layout_->document()->characterCount();
    // (A place at the end's share could not be told from the end.)
    if (static_cast<long long>(target) * 100 / length >= 100) return false;
    WriteInt(layout_, kPosition, target);
    if (static_cast<QTextDocumentLayout*>(layout_)->layoutStatus() !=
        static_cast<long long>(target) * 100 / length) {
        WriteInt(layout_, kPosition, position);
        return false;
    }
    WriteFlags(layout_, ReadFlags(layout_) & ~Bits().progress);
    return true;
}
