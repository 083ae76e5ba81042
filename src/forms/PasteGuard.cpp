#include "forms/PasteGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace {

// The box takes this one event without a paste of its own: its editing is
// off until the event has gone through, then back as it was. What the
// window does with the key itself still runs (a paste of the window's own
// replaces the selection by nothing).
template <typename Box> bool SuspendOwnPaste(Box* box) {
    const Qt::TextInteractionFlags flags = box->textInteractionFlags();
    if (!(flags & Qt::TextEditable)) return false;
    box->setTextInteractionFlags(flags & ~Qt::TextEditable);
    QTimer::singleShot(0, box, [box, flags] { box->setTextInteractionFlags(flags); });
    return true;
}

// `watched` is a text box (or, `viewport`, a text box's page) and takes the
// event without its own paste.
void SuspendOwnPaste(QObject* watched, bool viewport) {
    QObject* box = viewport ? watched->parent() : watched;
    if (box == nullptr) return;
    if (auto* text = qobject_cast<QTextEdit*>(box); text && (!viewport || text->viewport() == watched))
        SuspendOwnPaste(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(box);
             plain && (!viewport || plain->viewport() == watched))
        SuspendOwnPaste(plain);
}

} // namespace

bool HoldsPasteData(const QMimeData* data) {
    return data != nullptr && !data->formats().isEmpty();
}

bool ClipboardHoldsData(QClipboard::Mode mode) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return false;
    return HoldsPasteData(clipboard->mimeData(mode));
}

void PasteIfAny(QTextEdit* box) {
    if (ClipboardHoldsData()) box->paste();
}

void PasteIfAny(QPlainTextEdit* box) {
    if (ClipboardHoldsData()) box->paste();
}

EmptyPasteGuard::EmptyPasteGuard() {
    QCoreApplication::instance()->installEventFilter(this);
}

bool EmptyPasteGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!key->matches(QKeySequence::Paste)) return false;
        // Ctrl+Shift+Insert pastes the selection, as the text boxes take it on X.
        const bool selection =
            key->key() == Qt::Key_Insert && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        if (!ClipboardHoldsData(selection ? QClipboard::Selection : QClipboard::Clipboard))
            SuspendOwnPaste(watched, false);
    } else if (type == QEvent::MouseButtonRelease) {
        if (static_cast<const QMouseEvent*>(event)->button() == Qt::MiddleButton &&
            QGuiApplication::clipboard()->supportsSelection() && !ClipboardHoldsData(QClipboard::Selection))
            SuspendOwnPaste(watched, true);
    }
    return false;
}
