// The design window's clipboard and edit commands and the event filter that
// follows focus, keys and mouse across its panes.

#include "design/window/forms/DesignForm.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTextCursor>

#include "base/Platform.h"
#include "base/StringFunctions.h"
#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignFormHelpers.h"
#include "document/DocumentFields.h"
#include "startup/Settings.h"

using namespace design_form_detail;

// ---- clipboard and edit commands ------------------------------------------------------------

namespace {

// Pane 1 stands for whichever of the two main editors the stack currently shows, and 3 and 4 for
// the detail boxes. Panes 2 and 5 are a combo box and a list, not text editors, so they give null
// like unknown numbers, and callers must deal with them separately.
QTextEdit* PaneEdit(DesignForm* w, int pane) {
    switch (pane) {
    case 1:
        return w->DocumentArea->currentWidget() == w->TXTextControl1
                   ? static_cast<QTextEdit*>(w->TXTextControl1)
                   : w->RTFControl;
    case 3:
        return w->DetailQuestion;
    case 4:
        return w->DetailResponse;
    default:
        return nullptr;
    }
}

} // namespace

// The target comes from FocusPane, which eventFilter records on each FocusIn, so the command still
// knows its pane after the focus has gone to a widget that the filter does not track.
void DesignForm::CutButton_Click() {
    DesignWindowState& s = DesignWindow();
    const int pane = s.FocusPane;
    // The name box and the variable list only get the focus back; nothing is cut from them.
    if (pane == 2) {
        DetailName->setFocus();
        return;
    }
    if (pane == 5) {
        VariableNames->setFocus();
        return;
    }
    QTextEdit* edit = PaneEdit(this, pane);
    if (!edit) return;
    edit->setFocus();
    QTextCursor cursor = edit->textCursor();
    // Without a selection the clipboard and ClipboardSourcePane both stay as they were, so the two
    // keep describing the same text.
    if (!cursor.hasSelection()) return;
    s.ClipboardSourcePane = static_cast<int16_t>(pane);
    if (edit == TXTextControl1) {
        // The document editor receives a made-up Ctrl+X, so the cut runs through its own key
        // handling instead of the plain text path below. sendEvent delivers at once, so a stack
        // object is enough.
        QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QStringLiteral("x"));
        QApplication::sendEvent(TXTextControl1, &cut);
        return;
    }
    QString text = cursor.selectedText();
    // Qt separates selected paragraphs with U+2029, not with a newline, so a selection over two
    // paragraphs "a" and "b" goes to the clipboard as "a\r\nb".
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    Platform().clipboard->SetText(S(text));
    cursor.removeSelectedText();
    // The focus stays in the box after the cut, so no FocusOut will arrive for this change; the
    // handler that FocusOut would run is called by hand.
    if (edit == DetailQuestion) DetailQuestion_LostFocus();
    if (edit == DetailResponse) DetailResponse_LostFocus();
}

void DesignForm::CopyButton_Click() {
    DesignWindowState& s = DesignWindow();
    const int pane = s.FocusPane;
    // Unlike the cut, the copy also serves panes 2 and 5. The casts give the conditional one
    // common type, and an unknown pane ends up null through PaneEdit.
    QWidget* target = pane == 2   ? static_cast<QWidget*>(DetailName)
                      : pane == 5 ? static_cast<QWidget*>(VariableNames)
                                  : PaneEdit(this, pane);
    if (!target) return;
    target->setFocus();
    QString text;
    if (QTextEdit* edit = PaneEdit(this, pane)) {
        text = edit->textCursor().selectedText();
        text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    } else if (pane == 2) {
        // lineEdit() exists only on an editable combo box, so this line relies on DetailName being
        // editable.
        text = DetailName->lineEdit()->selectedText();
    } else if (pane == 5 && VariableNames->currentItem()) {
        text = VariableNames->currentItem()->text();
    }
    // An empty selection must not wipe what was copied before, and the source pane is recorded
    // only together with new text.
    if (text.isEmpty()) return;
    Platform().clipboard->SetText(S(text));
    s.ClipboardSourcePane = static_cast<int16_t>(pane);
}

void DesignForm::PasteButton_Click() {
    DesignWindowState& s = DesignWindow();
    const int pane = s.FocusPane;
    if (pane == 2) {
        DetailName->setFocus();
        return;
    }
    if (pane == 5) {
        VariableNames->setFocus();
        return;
    }
    QTextEdit* edit = PaneEdit(this, pane);
    if (!edit) return;
    edit->setFocus();
    std::string text = Platform().clipboard->GetText();
    if (pane == 1) {
        // ClipboardSourcePane is the pane of the last cut or copy made here. Text that came from
        // the response box is converted for the main page first; text from other panes goes in
        // unchanged.
        if (s.ClipboardSourcePane == 4) text = ResponsesForMainText(text);
        if (edit == TXTextControl1) {
            QMimeData data;
            data.setText(Q(text));
            QTextCursor cursor = TXTextControl1->textCursor();
            // The paste would replace the selection, so the whole selected range is tested, not
            // just the caret. If it is refused, the document stays untouched.
            if (!EditAllowed(*TXTextControl1->document(), cursor.selectionStart(), cursor.selectionEnd()))
                return;
            // A field is marked by a property of the character format, as FieldIdAt shows. The
            // caret's format is therefore stripped of it, or the pasted text could become part of
            // a neighbouring field.
            cursor.insertText(Q(text), WithoutField(cursor.charFormat()));
            return;
        }
        edit->textCursor().insertText(Q(text));
        return;
    }
    if (pane == 3) {
        // Line breaks become blanks for the question box: "a\r\nb" turns into "a b " with the
        // added blank, and is trimmed before it is inserted.
        std::string one = text + " ";
        std::string joined;
        for (size_t i = 0; i < one.size(); ++i) {
            // compare() shortens its range at the end of the string, so the last character is
            // tested without reading past it. On a match the extra ++i steps over the "\n" of the
            // pair; a lone "\n" is kept.
            if (one.compare(i, 2, "\r\n") == 0) {
                joined += ' ';
                ++i;
            } else {
                joined += one[i];
            }
        }
        DetailQuestion->textCursor().insertText(Q(Trim(joined)));
        return;
    }
    // The response box keeps its lines, so here the pairs are only reduced to single newlines
    // instead of being joined as for the question.
    QString pasted = Q(text);
    pasted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    DetailResponse->textCursor().insertText(pasted);
}

void DesignForm::DesignEditUndo_Click() {
    // Undo belongs to the document editor alone and does nothing while the other editor is shown.
    if (!DocumentVisible()) return;
    TXTextControl1->undo();
}

void DesignForm::DesignEditSelectAll_Click() {
    QTextEdit* edit = DocumentVisible() ? static_cast<QTextEdit*>(TXTextControl1) : RTFControl;
    edit->selectAll();
}

void DesignForm::DesignFormatColor(bool background) {
    QTextCursor cursor = TXTextControl1->textCursor();
    const QTextCharFormat now = cursor.charFormat();
    const QColor start = background ? now.background().color() : now.foreground().color();
    const QColor chosen = QColorDialog::getColor(start.isValid() ? start : QColor(Qt::black), this);
    // Cancelling the dialog returns an invalid colour, which leaves the text as it is.
    if (!chosen.isValid()) return;
    // The format starts empty and gets a single property, so merging it changes one colour and
    // keeps fonts, the other colour and field marks of the selected text.
    QTextCharFormat f;
    if (background)
        f.setBackground(chosen);
    else
        f.setForeground(chosen);
    cursor.mergeCharFormat(f);
}

// Returning true swallows the event; whatever falls through to the base class still reaches the
// widget. Focus and key events are watched on the editors themselves, mouse events on their
// viewports, because a scroll area receives its mouse input there.
bool DesignForm::eventFilter(QObject* watched, QEvent* event) {
    DesignWindowState& s = DesignWindow();
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn) {
        if (watched == TXTextControl1 || watched == RTFControl) s.FocusPane = 1;
        if (watched == DetailName) {
            s.FocusPane = 2;
            PickUpNameFromViewer();
        }
        if (watched == DetailQuestion || watched == DetailResponse) {
            // This test has to come before FocusPane is overwritten below, since the old value is
            // the only sign that pane 6 was the last one. The clipboard is then emptied before the
            // detail box can use it.
            if (s.FocusPane == 6) Platform().clipboard->SetText("");
            s.FocusPane = watched == DetailQuestion ? 3 : 4;
        }
        if (watched == VariableNames) s.FocusPane = 5;
    } else if (type == QEvent::FocusOut) {
        if (watched == DetailName && nameEditPending_) ApplyNameEdit();
        if (watched == DetailQuestion) DetailQuestion_LostFocus();
        if (watched == DetailResponse) DetailResponse_LostFocus();
        // Leaving the list keeps it as the current pane for the buttons. If another tracked pane
        // takes the focus, its FocusIn follows this event and replaces the number.
        if (watched == VariableNames) s.FocusPane = 5;
    } else if (type == QEvent::KeyPress && watched == DetailName) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // These keys move to another entry or finish the name, so a pending edit is applied before
        // the combo box acts on the key.
        if (nameEditPending_ && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                                 key == Qt::Key_PageDown || key == Qt::Key_Return || key == Qt::Key_Enter))
            ApplyNameEdit();
        // Return is swallowed even when no edit is pending, so the combo box does not handle it
        // itself.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    } else if (type == QEvent::MouseButtonPress &&
               (watched == DetailQuestion->viewport() || watched == DetailResponse->viewport())) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            CopyPreviousVariable(watched == DetailQuestion->viewport());
            return true;
        }
    } else if (type == QEvent::MouseButtonRelease &&
               (watched == DetailQuestion->viewport() || watched == DetailResponse->viewport())) {
        // There is no return here, so after the paste the release still goes on to the box, which
        // can finish its own mouse handling.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            PasteIntoDetail(watched == DetailQuestion->viewport());
    } else if (type == QEvent::MouseButtonRelease &&
               (watched == TXTextControl1->viewport() || watched == RTFControl->viewport())) {
        // Semi-automatic copy: selected detail text goes to the caret.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier &&
            Settings().AutoCopy != 0) {
            QTextEdit* main =
                watched == RTFControl->viewport() ? RTFControl : static_cast<QTextEdit*>(TXTextControl1);
            // A filter runs before the widget sees the event. Queueing the copy lets the editor
            // finish this click first, so the text lands at the caret position the click has set.
            QMetaObject::invokeMethod(
                this,
                [this, main] {
                    // The question is taken before the response, and each piece ends with a
                    // newline: selections "a" and "b" arrive as "a\nb\n".
                    for (QTextEdit* box : {DetailQuestion, DetailResponse}) {
                        QTextCursor c = box->textCursor();
                        if (!c.hasSelection()) continue;
                        main->textCursor().insertText(
                            c.selectedText().replace(QChar::ParagraphSeparator, '\n') + QStringLiteral("\n"));
                        // textCursor() returns a copy, so the cleared selection has to be set
                        // back. Otherwise the next click in the main editor would insert the same
                        // text again.
                        c.clearSelection();
                        box->setTextCursor(c);
                    }
                },
                Qt::QueuedConnection);
        }
    } else if (type == QEvent::ShortcutOverride && watched == RTFControl &&
               IsSearchKey(static_cast<QKeyEvent*>(event))) {
        // Ctrl+F and Ctrl+H in the viewer show the open dialog as it was.
        event->accept();
        return true;
    } else if (type == QEvent::KeyPress && watched == RTFControl) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsSearchKey(key)) {
            ShowSearchDialog(key->key() == Qt::Key_H);
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Tab would otherwise be open to use for moving the focus. Shift+Tab arrives as
            // Backtab and inserts a tab as well.
            RTFControl->textCursor().insertText(QStringLiteral("\t"));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
