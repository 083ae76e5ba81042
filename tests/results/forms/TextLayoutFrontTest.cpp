// The text layout's place down a long paged document: read, brought back
// before an edit so that the edit lays out only what lies near it, and the
// layout laid out to the end again after it the same as laid out anew.

#include "results/forms/TextLayoutFront.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextDocumentLayout>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Pages of a title and a table each (made before the document is laid out).
void FillTables(QTextDocument& document, int tables) {
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (int t = 1; t <= tables; ++t) {
        cursor.insertText(QStringLiteral("Table %1").arg(t));
        QTextTable* table = cursor.insertTable(20, 6);
        for (int cell = 0; cell < 20 * 6; ++cell) {
            table->cellAt(cell / 6, cell % 6)
                .firstCursorPosition()
                .insertText(QString::number(cell * t % 97));
        }
        cursor.movePosition(QTextCursor::End);
    }
    cursor.endEditBlock();
}

// The document's length once laid out to its end, and how long it is.
QSizeF LaidOutSize(QTextDocument& document) {
    return document.documentLayout()->documentSize();
}

} // namespace

TEST(TextLayoutFront, AnEditLaysOutNearItAndTheRestComesOutAsLaidOutAnew) {
    auto owned = std::make_unique<QTextDocument>();
    QTextDocument* document = owned.get();
    FillTables(*document, 200);
    document->setPageSize(QSizeF(600, 800));
    const QSizeF whole = LaidOutSize(*document);
    TextLayoutFront front(document->documentLayout());
    ASSERT_TRUE(front.Available());
    EXPECT_EQ(front.Position(), -1); // laid out to the end

    // An edit in the middle, the layout brought back to just below it: it
    // stops a little past there, reporting no size meanwhile.
    const int middle = document->characterCount() / 2;
    QSignalSpy reported(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged);
    ASSERT_TRUE(front.Rewind(middle, middle + 100));
    QTextCursor cursor(document);
    cursor.setPosition(middle);
    cursor.insertText(QStringLiteral("typed\nin the middle\n"));
    const int reached = front.Position();
    EXPECT_GT(reached, middle);
    EXPECT_LT(reached, middle + document->characterCount() / 10) << "of " << document->characterCount();
    EXPECT_EQ(reported.count(), 0);
    // Brought back only upwards.
    EXPECT_FALSE(front.Rewind(reached + 10, reached + 20));
    EXPECT_EQ(front.Position(), reached);

    // Laid out to the end again, it is as a layout of the same text anew.
    const QSizeF after = LaidOutSize(*document);
    EXPECT_EQ(front.Position(), -1);
    std::unique_ptr<QTextDocument> anew(document->clone());
    anew->setPageSize(document->pageSize());
    EXPECT_EQ(after, LaidOutSize(*anew));
    EXPECT_GT(after.height(), whole.height());
    for (const int at : {middle - 50, middle + 40, document->characterCount() - 2})
        EXPECT_EQ(document->documentLayout()->blockBoundingRect(document->findBlock(at)),
                  anew->documentLayout()->blockBoundingRect(anew->findBlock(at)))
            << "at " << at;
}

TEST(TextLayoutFront, ALayoutOfAnotherKindIsLeftAlone) {
    QTextDocument document;
    auto* plain = new QPlainTextDocumentLayout(&document);
    document.setDocumentLayout(plain);
    document.setPlainText(QStringLiteral("one\ntwo\nthree"));
    TextLayoutFront front(plain);
    EXPECT_FALSE(front.Available());
    EXPECT_EQ(front.Position(), -1);
    EXPECT_FALSE(front.Rewind(1, 2));
    TextLayoutFront none(nullptr);
    EXPECT_FALSE(none.Available());
    EXPECT_FALSE(none.Rewind(1, 2));
}

// The switch that bars the place (for the way without it to be tried) makes
// every check fail, and sets nothing.
TEST(TextLayoutFront, TheSwitchBarsThePlace) {
    QTextDocument document;
    FillTables(document, 40);
    document.setPageSize(QSizeF(600, 800));
    TextLayoutFront front(document.documentLayout());
    ASSERT_TRUE(front.Available());
    const int position = front.Position();
    qputenv("ORVALIS_NO_LAYOUT_PLACE", "1");
    EXPECT_TRUE(TextLayoutFront::Barred());
    EXPECT_FALSE(front.Available());
    EXPECT_EQ(front.Position(), -1);
    EXPECT_FALSE(front.Rewind(0, 10));
    qunsetenv("ORVALIS_NO_LAYOUT_PLACE");
    EXPECT_TRUE(front.Available());
    EXPECT_EQ(front.Position(), position);
}
