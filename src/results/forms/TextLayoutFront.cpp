#include "results/forms/TextLayoutFront.h"

#include <QAbstractTextDocumentLayout>
#include <QBasicTimer>
#include <QRectF>
#include <QSizeF>
#include <QTextDocument>
#include <QTextOption>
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

} // namespace

TextLayoutFront::TextLayoutFront(QAbstractTextDocumentLayout* layout) : layout_(layout) {}

bool TextLayoutFront::Available() const {
    if (layout_ == nullptr || layout_->metaObject() != &QTextDocumentLayout::staticMetaObject) return false;
    if (qstrcmp(qVersion(), QT_VERSION_STR) != 0) return false;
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
    // The layout's step timer: the one it has running at the steps' interval.
    if (ReadInt(layout_, kLayoutTimer) != TextLayoutStepTimer(*layout_)) return false;
    // The flags: the layout is not amid a change of its own. (Only their
    // two bits are read: the rest of the word is padding.)
    const FlagBits bits = Bits();
    return bits.progress != 0 && bits.inside != 0 && (ReadFlags(layout_) & bits.inside) == 0;
}

int TextLayoutFront::Position() const {
    return Available() ? ReadInt(layout_, kPosition) : -1;
}

bool TextLayoutFront::Rewind(int from, int keep) {
    if (!Available()) return false;
    const int target = std::min(std::max(from, keep), layout_->document()->characterCount());
    const int position = ReadInt(layout_, kPosition);
    if (position != -1 && position <= target) return false;
    WriteInt(layout_, kPosition, target);
    uint flags = ReadFlags(layout_);
    flags &= ~Bits().progress;
    std::memcpy(Head(layout_) + kFlags, &flags, sizeof flags);
    return true;
}
