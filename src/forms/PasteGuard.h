#pragma once
// Pastes of a clipboard that holds nothing. On X a clipboard without an owner
// (nothing copied since the session began, or the program that copied has
// quit) hands out data with no format at all, and Qt's text boxes read the
// first format of that empty list when they paste it (Qt 6.4's
// QWidgetTextControl::insertFromMimeData): the whole program ends. Such data
// never reaches a text box here; a paste of nothing does nothing.

#include <QClipboard>
#include <QObject>

class QMimeData;
class QPlainTextEdit;
class QTextEdit;

// Whether `data` holds anything to paste (a format of some kind).
bool HoldsPasteData(const QMimeData* data);
// Whether the clipboard (or on X the selection) holds anything to paste.
bool ClipboardHoldsData(QClipboard::Mode mode = QClipboard::Clipboard);

// A text box's paste of the clipboard, for the commands that call one: nothing
// when the clipboard holds nothing.
void PasteIfAny(QTextEdit* box);
void PasteIfAny(QPlainTextEdit* box);

// While it lives, no text box of the application (QTextEdit, QPlainTextEdit)
// pastes by itself what holds nothing: its paste keys (Ctrl+V, Shift+Insert)
// and its middle-button paste of the selection then reach it with its own
// paste off; a window's own handling of those keys is left as it is. The
// desktop platform (QtPlatform) makes one.
class EmptyPasteGuard final : public QObject {
public:
    EmptyPasteGuard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
