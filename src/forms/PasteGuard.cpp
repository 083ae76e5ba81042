#include "forms/PasteGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The editable text box that `watched` is, or whose page (viewport) it is.
QWidget* EditableTextBox(QObject* watched, bool viewport) {
    QObject* box = viewport ? watched->parent() : watched;
    if (box == nullptr) return nullptr;
    if (auto* text = qobject_cast<QTextEdit*>(box)) {
        if (viewport && text->viewport() != watched) return nullptr;
        return text->isReadOnly() ? nullptr : text;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        if (viewport && plain->viewport() != watched) return nullptr;
        return plain->isReadOnly() ? nullptr : plain;
    }
    return nullptr;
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
        if (!key->matches(QKeySequence::Paste) || !EditableTextBox(watched, false)) return false;
        // Ctrl+Shift+Insert pastes the selection, as the text boxes take it on X.
        const bool selection =
            key->key() == Qt::Key_Insert && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        return !ClipboardHoldsData(selection ? QClipboard::Selection : QClipboard::Clipboard);
    }
    if (type == QEvent::MouseButtonRelease) {
        if (static_cast<const QMouseEvent*>(event)->button() != Qt::MiddleButton ||
            !QGuiApplication::clipboard()->supportsSelection() || !EditableTextBox(watched, true))
            return false;
        return !ClipboardHoldsData(QClipboard::Selection);
    }
    return false;
}
