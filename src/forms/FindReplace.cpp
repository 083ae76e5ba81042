/*
 * Lets the search code work on a QTextEdit through positions and UTF-16 text. The view is held by
 * a QPointer, so once it is destroyed the readers return empty values and the editing calls do
 * nothing. Between BeginEdit and EndEdit the replacements form one undo step on the document.
 */
#include "forms/FindReplace.h"

#include <QComboBox>
#include <algorithm>

#include "document/QtText.h"

namespace {

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Selects `length` units from `start` with `cursor`, kept inside the document.
void SetRange(QTextCursor& cursor, int64_t start, int64_t length) {
    // characterCount includes the final paragraph separator, so the last valid position is one
    // less. For "abc" the count is 4 and the end 3: start 2 with length 5 selects 2 to 3. A
    // negative length selects nothing.
    const int64_t end = cursor.document()->characterCount() - 1;
    start = std::clamp<int64_t>(start, 0, end);
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(std::clamp<int64_t>(start + length, start, end)),
                       QTextCursor::KeepAnchor);
}

} // namespace

void FillHistoryList(QComboBox* box, const std::vector<std::string>& history) {
    box->clear();
    for (const std::string& entry : history)
        if (!entry.empty()) box->addItem(FromCp1252(entry));
}

std::u16string TextEditSearchTarget::PlainText() const {
    return view_ ? view_->document()->toPlainText().toStdU16String() : std::u16string();
}

int64_t TextEditSearchTarget::SelStart() const {
    return view_ ? view_->textCursor().selectionStart() : 0;
}

int64_t TextEditSearchTarget::SelLength() const {
    if (!view_) return 0;
    const QTextCursor cursor = view_->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

void TextEditSearchTarget::Select(int64_t start, int64_t length) {
    if (!view_) return;
    QTextCursor cursor = view_->textCursor();
    SetRange(cursor, start, length);
    view_->setTextCursor(cursor);
}

void TextEditSearchTarget::ReplaceSelection(std::u16string_view text) {
    if (!view_) return;
    // insertText replaces the selection, and the caret ends up behind the new text.
    QTextCursor cursor = view_->textCursor();
    cursor.insertText(ToQString(text));
    view_->setTextCursor(cursor);
}

void TextEditSearchTarget::ReplaceRange(int64_t start, int64_t length, std::u16string_view text) {
    if (!view_) return;
    // Works on a copy of the edit cursor or on a new one, so neither the view's caret nor its
    // selection is set here.
    QTextCursor cursor = edit_.isNull() ? QTextCursor(view_->document()) : edit_;
    SetRange(cursor, start, length);
    cursor.insertText(ToQString(text));
}

void TextEditSearchTarget::BeginEdit() {
    if (!view_) return;
    edit_ = QTextCursor(view_->document());
    edit_.beginEditBlock();
}

void TextEditSearchTarget::EndEdit() {
    // Each BeginEdit needs this call, or the undo step stays open. Resetting the cursor makes a
    // second call harmless.
    if (!edit_.isNull()) edit_.endEditBlock();
    edit_ = QTextCursor();
}
