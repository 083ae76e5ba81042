// The find and replace dialogs over a text view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include "WindowTest.h"
#include "design/codebook/forms/DesignFindDlg.h"
#include "search/SearchHistory.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"

namespace {

class FindWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetHistories();
        view.setPlainText(QStringLiteral("Age and AGE\nand the last word is age"));
        view.show();
    }
    void TearDown() override {
        ResetHistories();
        ResetSettings();
    }
    QString Selected() const { return view.textCursor().selectedText(); }
    int SelectionStart() const { return view.textCursor().selectionStart(); }

    ScopedPlatform platform;
    QTextEdit view;
};

TEST_F(FindWindows, FindNextGoesToTheEndThenWrapsAndSaysSo) {
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(4);
    view.setTextCursor(cursor);
    auto* find = new DesignFindDlg(nullptr, &view);
    find->show();
    EXPECT_FALSE(find->SearchButton[3]->isEnabled());
    find->FindThis->setEditText(QStringLiteral("age"));
    SaveScreenshot(find, "design-find");
    QTest::mouseClick(find->FindNextButton, Qt::LeftButton);
    EXPECT_EQ(SelectionStart(), 8);
    QTest::mouseClick(find->FindNextButton, Qt::LeftButton);
    EXPECT_EQ(SelectionStart(), 33); // ends on the last character
    QTest::mouseClick(find->FindNextButton, Qt::LeftButton);
    EXPECT_EQ(SelectionStart(), 0); // the second lap
    EXPECT_TRUE(platform.messages.Shown().empty());
    QTest::mouseClick(find->FindNextButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.Shown().size(), 1u);
    EXPECT_EQ(platform.messages.Last().text, "The specified region has been searched.");
    EXPECT_EQ(platform.messages.Last().title, "Find Next");
    EXPECT_EQ(Histories().FindHistory, (std::vector<std::string>{"age"}));
    find->close();
}

TEST_F(FindWindows, ReplaceTakesOverAndReplacesAll) {
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor); // 'Age' selected: it becomes the search text
    view.setTextCursor(cursor);
    auto* find = new DesignFindDlg(nullptr, &view);
    find->show();
    EXPECT_EQ(find->FindThis->currentText(), QStringLiteral("Age"));
    QTest::mouseClick(find->ReplaceButton, Qt::LeftButton);
    DesignReplaceDlg* replace = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<DesignReplaceDlg*>(w); r && r->isVisible()) replace = r;
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->FindThis->currentText(), QStringLiteral("Age"));
    replace->ReplaceWith->setEditText(QStringLiteral("Years"));
    SaveScreenshot(replace, "design-replace");
    QTest::mouseClick(replace->FindNextButton, Qt::LeftButton);
    EXPECT_EQ(SelectionStart(), 8); // the next one: the search begins behind the caret
    QTest::mouseClick(replace->ReplaceButton, Qt::LeftButton);
    EXPECT_EQ(Selected(), QStringLiteral("Years"));
    QTest::mouseClick(replace->ReplaceAllButton, Qt::LeftButton);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Years and Years\nand the last word is Years"));
    EXPECT_EQ(platform.messages.Last().text, " 2 replacements were made.");
    EXPECT_EQ(Histories().ReplaceHistory, (std::vector<std::string>{"Years"}));
    replace->close();
}

} // namespace
