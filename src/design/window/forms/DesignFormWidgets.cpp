// The design window's own widgets: the floating detail panel, the form page
// editor that protects its fields, and the ruler over the page.

#include "design/window/forms/DesignForm.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <algorithm>
#include <cmath>
#include <utility>

#include "design/window/forms/DesignFormHelpers.h"
#include "document/DocumentFields.h"

using namespace design_form_detail;

// ---- the floating detail panel ---------------------------------------------

void DetailPanelFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        raise();
        grab_ = event->position().toPoint();
        dragging_ = true;
    }
    QFrame::mousePressEvent(event);
}

void DetailPanelFrame::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        QPoint to = mapToParent(event->position().toPoint()) - grab_;
        if (QWidget* p = parentWidget()) {
            to.setX(std::clamp(to.x(), 0, std::max(0, p->width() - width())));
            to.setY(std::clamp(to.y(), 0, std::max(0, p->height() - height())));
        }
        move(to);
    }
    QFrame::mouseMoveEvent(event);
}

void DetailPanelFrame::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QFrame::mouseReleaseEvent(event);
}

// ---- the form page ---------------------------------------------------------

bool FormDocumentEdit::event(QEvent* event) {
    // Ctrl+F and Ctrl+H in the page show the open dialog as it was, so the
    // menu's shortcuts (which open a fresh one) leave them to the page.
    if (event->type() == QEvent::ShortcutOverride && IsSearchKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void FormDocumentEdit::keyPressEvent(QKeyEvent* event) {
    if (IsSearchKey(event)) {
        emit searchRequested(event->key() == Qt::Key_H);
        return;
    }
    QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    if (ctrl && (event->key() == Qt::Key_B || event->key() == Qt::Key_I || event->key() == Qt::Key_U)) {
        QTextCharFormat format;
        const QTextCharFormat now = cursor.charFormat();
        if (event->key() == Qt::Key_B)
            format.setFontWeight(now.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        if (event->key() == Qt::Key_I) format.setFontItalic(!now.fontItalic());
        if (event->key() == Qt::Key_U) format.setFontUnderline(!now.fontUnderline());
        cursor.mergeCharFormat(format);
        return;
    }
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        // Fields wholly inside the selection, with the character after them,
        // may go with the cut; a field only partly selected stays.
        for (const DocumentField& f : DocumentFields(*document()))
            if (from <= f.start && to > f.end) SetFieldDeletable(*document(), f.id, true);
        const bool allowed = EditAllowed(*document(), from, to);
        if (allowed) {
            OwnCutText() = cursor.selectedText();
            cut();
        }
        for (const DocumentField& f : DocumentFields(*document()))
            SetFieldDeletable(*document(), f.id, false);
        return;
    }
    int editFrom = from, editTo = to;
    bool edits = false;
    if (event->key() == Qt::Key_Backspace) {
        edits = true;
        if (from == to) editFrom = std::max(0, from - 1);
    } else if (event->key() == Qt::Key_Delete) {
        edits = true;
        if (from == to) editTo = from + 1;
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
               !(event->modifiers() & Qt::ControlModifier)) {
        edits = true;
        if (overwriteMode() && from == to) editTo = from + 1;
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
               event->key() == Qt::Key_Tab) {
        edits = true;
    }
    if (edits && !EditAllowed(*document(), editFrom, editTo)) return; // a field is protected
    QTextEdit::keyPressEvent(event);
}

void FormDocumentEdit::insertFromMimeData(const QMimeData* source) {
    QTextCursor cursor = textCursor();
    if (!EditAllowed(*document(), cursor.selectionStart(), cursor.selectionEnd())) return;
    // Only what our own cut took keeps its fields; anything else arrives as
    // plain text, so no field is ever doubled.
    if (!OwnCutText().isEmpty() && source->hasText() && source->text() == OwnCutText()) {
        QTextEdit::insertFromMimeData(source);
        OwnCutText().clear();
    } else if (source->hasText()) {
        cursor.insertText(source->text(), WithoutField(cursor.charFormat()));
    }
    for (const DocumentField& f : DocumentFields(*document()))
        SetFieldDeletable(*document(), f.id, false);
}

void FormDocumentEdit::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
    if (event->button() == Qt::LeftButton && mods != Qt::NoModifier) {
        emit placeRequested(mods);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int id = FieldIdAt(cursorForPosition(event->position().toPoint()));
        if (id > 0) emit fieldClicked(id);
    }
}

void FormDocumentEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    const int id = FieldIdAt(cursorForPosition(event->position().toPoint()));
    if (id > 0) {
        emit fieldDoubleClicked(id);
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}
