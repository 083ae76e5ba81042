#include "document/FormCompile.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>

#include "document/DocumentFields.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "study/CodebookTables.h"
#include "study/FormFile.h"

namespace {

// A form page as the design window places variables: "Age: [AGE]  Name:
// [NAME]" on the first line, "Note: [X]" on the second, each field's data the
// variable's number; variable 3 is not in the codebook. The age field is
// coloured as the design window colours fields.
struct FormPageFixture {
    std::unique_ptr<CodebookTables> codebook = std::make_unique<CodebookTables>();
    FormPageLayout layout;
    std::string pageRtf;
    int age = 0, name = 0, note = 0;

    FormPageFixture() {
        codebook->VarCount = 2;
        codebook->VarFormats[1] = "N2";  // 1 + Fix(2 x 2.1) = 5 blanks
        codebook->VarFormats[2] = "A10"; // 1 + Fix(10 x 2.5) = 26 blanks
        layout.pageFont = QFont(QStringLiteral("Liberation Sans"));
        layout.pageFont.setPointSizeF(10);
        layout.inputFont = QFont(QStringLiteral("Liberation Mono"));
        layout.inputFont.setPointSizeF(10);
        layout.printableWidth = 12240 - 2 * 1440;

        QTextDocument page;
        page.setDefaultFont(layout.pageFont);
        QTextCursor cursor(&page);
        cursor.insertText(QStringLiteral("Age: "));
        QTextCharFormat coloured = cursor.charFormat();
        coloured.setBackground(Qt::yellow);
        cursor.setCharFormat(coloured);
        age = InsertField(cursor, QStringLiteral("[AGE]"), QStringLiteral("1"));
        cursor.setCharFormat(WithoutField(QTextCharFormat()));
        cursor.insertText(QStringLiteral("  Name: "));
        name = InsertField(cursor, QStringLiteral("[NAME]"), QStringLiteral("2"));
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("Note: "));
        note = InsertField(cursor, QStringLiteral("[X]"), QStringLiteral("3"));
        pageRtf = WriteRtf(page);
    }
};

TEST(FormCompile, FieldsBecomeBlankInputAreasMeasuredInTwips) {
    FormPageFixture f;
    FormFieldTable table;
    const std::string compiled = CompileFormPage(f.pageRtf, *f.codebook, f.layout, table);

    EXPECT_EQ(table.FormFieldIds[1], f.age);
    EXPECT_EQ(table.FormFieldIds[2], f.name);
    EXPECT_EQ(table.FormFieldIds[3], 0); // not a variable: not measured
    EXPECT_EQ(table.FormFieldLines[1], 1);
    EXPECT_EQ(table.FormFieldLines[2], 1);
    // Both on the first line, at the top of a page without margin.
    EXPECT_EQ(table.FormFieldTops[1], 0);
    EXPECT_EQ(table.FormFieldTops[2], 0);
    // "Age: " in Liberation Sans 10 pt: A 1366 g 1139 e 1139 : 569 space 569
    // = 4782 units of 2048 per 200 twips -> 467.0 twips.
    EXPECT_NEAR(table.FormFieldLefts[1], 467, 2);
    EXPECT_GT(table.FormFieldLefts[2], table.FormFieldLefts[1] + 5 * 100);
    // Blanks of Liberation Mono 10 pt: 1229 / 2048 x 200 = 120.02 twips each,
    // plus 50: 5 blanks -> 650, 26 blanks -> 3170.5.
    EXPECT_NEAR(table.FormFieldWidths[1], 650, 1);
    EXPECT_NEAR(table.FormFieldWidths[2], 3171, 1);
    EXPECT_EQ(table.FormFieldHeights[1], table.FormFieldHeights[2]);
    EXPECT_GT(table.FormFieldHeights[1], 200);
    EXPECT_EQ(table.FormFieldFontSizes[1], 10);

    // The compiled page: blank input areas without the field colours; the
    // field of no variable stays as it was.
    QTextDocument page;
    ASSERT_TRUE(ReadRtf(compiled, page).Ok);
    const auto age = FindField(page, f.age);
    const auto name = FindField(page, f.name);
    const auto note = FindField(page, f.note);
    ASSERT_TRUE(age && name && note);
    EXPECT_EQ(age->text, QString(5, QLatin1Char(' ')));
    EXPECT_EQ(name->text, QString(26, QLatin1Char(' ')));
    EXPECT_EQ(note->text, QStringLiteral("[X]"));
    QTextCursor cursor(&page);
    cursor.setPosition(age->start + 1);
    EXPECT_FALSE(cursor.charFormat().hasProperty(QTextFormat::BackgroundBrush));
}

TEST(FormCompile, AnInputAreaStopsAtTheRightMargin) {
    FormPageFixture f;
    // "Age: [AGE]  Name: " fits; the name's 26 blanks would run past 3000 twips.
    f.layout.printableWidth = 3000;
    FormFieldTable table;
    CompileFormPage(f.pageRtf, *f.codebook, f.layout, table);
    ASSERT_EQ(table.FormFieldLines[2], 1);
    EXPECT_LT(table.FormFieldWidths[2], 3171 - 50);
    EXPECT_NEAR(table.FormFieldLefts[2] + table.FormFieldWidths[2], 3000, 1);
    EXPECT_NEAR(table.FormFieldWidths[1], 650, 1); // the age field fits whole
}

} // namespace
