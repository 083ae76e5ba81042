#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include "document/PlainText.h"
#include "document/RtfReader.h"

namespace {

// Positions found in the position text select the same characters in the
// document, before, inside and after tables.
TEST(PositionTextTest, PositionsAreCursorPositionsAroundTables) {
    QTextDocument document;
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\plain\\f0\\fs20 First line\\par "
        "\\trowd\\trgaph60\\cellx2000\\cellx4000\\pard\\intbl Alpha\\cell Beta\\cell\\row"
        "\\trowd\\trgaph60\\cellx2000\\cellx4000\\pard\\intbl Gamma\\cell Delta\\cell\\row"
        "\\pard After the table\\line second\\par Last}";
    ASSERT_TRUE(ReadRtf(rtf, document).Ok);
    const QString text = PositionText(document);
    EXPECT_EQ(text.size(), document.characterCount() - 1);
    for (const QString& word :
         {QStringLiteral("First"), QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Delta"),
          QStringLiteral("After"), QStringLiteral("second"), QStringLiteral("Last")}) {
        const int at = text.indexOf(word);
        ASSERT_GE(at, 0) << word.toStdString();
        QTextCursor cursor(&document);
        cursor.setPosition(at);
        cursor.setPosition(at + word.size(), QTextCursor::KeepAnchor);
        EXPECT_EQ(cursor.selectedText(), word);
    }
    // Cells are apart: no word runs across a cell edge.
    EXPECT_EQ(text.indexOf("AlphaBeta"), -1);
    EXPECT_EQ(text.indexOf("table\nsecond"), text.indexOf("table"));
}

} // namespace
