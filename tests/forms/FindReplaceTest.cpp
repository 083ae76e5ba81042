// A text view as the find and replace dialogs see it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTextEdit>

#include "forms/FindReplace.h"

namespace {

TEST(FindReplaceTest, ReplaceAllIsOneUndoStepAndLeavesTheCaretAlone) {
    QTextEdit view;
    view.setPlainText(QStringLiteral("Age\nage\nAGE and more"));
    QTextCursor caret = view.textCursor();
    // Position 8 is the start of "AGE" in the old text. In the new text it falls inside the second
    // "years" (6 to 11), so the caret keeps its offset, not the word it stood at.
    caret.setPosition(8);
    view.setTextCursor(caret);
    TextEditSearchTarget target(&view);
    TextSearch search(target);
    // The view's caret never selects the matches on the way.
    bool selectedOnTheWay = false;
    // The flag latches, so a selection that is cleared again later still fails the test.
    QObject::connect(&view, &QTextEdit::cursorPositionChanged,
                     [&] { selectedOnTheWay = selectedOnTheWay || view.textCursor().hasSelection(); });
    EXPECT_EQ(search.ReplaceAll(u"age", u"years", SearchScope::All), 3);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("years\nyears\nyears and more"));
    EXPECT_FALSE(selectedOnTheWay);
    EXPECT_EQ(view.textCursor().position(), 8);
    EXPECT_FALSE(view.textCursor().hasSelection());
    // A single undo has to bring back all three matches, each in its own letter case.
    view.undo();
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Age\nage\nAGE and more"));
}

TEST(FindReplaceTest, FindAndReplaceThroughTheViewsSelection) {
    QTextEdit view;
    view.setPlainText(QStringLiteral("one two\ntwo"));
    TextEditSearchTarget target(&view);
    TextSearch search(target);
    ASSERT_TRUE(search.FindNext(u"TWO", SearchScope::Forward).Found);
    EXPECT_EQ(view.textCursor().selectionStart(), 4);
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("two"));
    ASSERT_TRUE(search.Replace(u"TWO", u"2"));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("one 2\ntwo"));
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("2"));
    // Positions beyond the text are kept inside it.
    target.Select(5, 99);
    // "one 2\ntwo" has 9 characters with the line break, so an end beyond that comes back as 9.
    EXPECT_EQ(view.textCursor().selectionEnd(), 9);
}

TEST(FindReplaceTest, HistoryListsHoldTheEntriesNewestFirst) {
    QComboBox box;
    box.setEditable(true);
    box.addItem(QStringLiteral("old"));
    // The list is replaced, not added to: "old" goes and the empty entry is skipped, which leaves
    // two items in the order given.
    FillHistoryList(&box, {"c\xE9", "", "b"});
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), QStringLiteral("c\u00E9")); // Windows-1252 text
    EXPECT_EQ(box.itemText(1), QStringLiteral("b"));
}

} // namespace
