#pragma once
// What every window's find and replace dialogs share on the Qt side: a text
// view as the search sees it, and the history lists of their boxes.

#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <string>
#include <vector>

#include "search/TextSearch.h"

class QComboBox;

// Refills a box's drop-down list with the history's non-empty entries, newest
// first. The box's text is left to the caller.
void FillHistoryList(QComboBox* box, const std::vector<std::string>& history);

// A text view's text, selection and replacing of the selection, in the view's
// own positions.
class TextEditSearchTarget : public SearchTarget {
public:
    explicit TextEditSearchTarget(QTextEdit* view) : view_(view) {}

    std::u16string PlainText() const override;
    int64_t SelStart() const override;
    int64_t SelLength() const override;
    void Select(int64_t start, int64_t length) override;
    void ReplaceSelection(std::u16string_view text) override;
    // With a cursor of its own: the view's caret stays where it is.
    void ReplaceRange(int64_t start, int64_t length, std::u16string_view text) override;
    void BeginEdit() override;
    void EndEdit() override;

protected:
    QTextEdit* View() const { return view_; }

private:
    QPointer<QTextEdit> view_;
    QTextCursor edit_;
};
