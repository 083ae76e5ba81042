// The placeholders and blanks that stand for variables on the form.

#include <gtest/gtest.h>

#include "CodebookSetup.h"
#include "design/codebook/FormFieldText.h"
#include "support/PlatformDoubles.h"

namespace {

// Checks the bracketed placeholder and the run of blanks that stand for a variable, with formats
// written straight into the codebook tables and widths taken from the platform double's
// fixed-width measurer.
class FormFieldTextTest : public CodebookStateTest {
protected:
    ScopedPlatform platform; // the fixed-width measurer
};

TEST_F(FormFieldTextTest, PlaceholdersArePaddedToTheInputArea) {
    std::vector<TestVariable> variables;
    // Variable numbers start at 1, and 123 of them give the tests one-, two- and three-digit
    // numbers to place between brackets.
    for (int i = 1; i <= 123; ++i)
        variables.emplace_back("V_" + std::to_string(i), "N1");
    BuildCodebook(variables);
    CodebookTables& cb = Codebook();
    cb.VarFormats[7] = "N3";
    cb.VarFormats[12] = "A10";
    cb.VarFormats[123] = "N2";
    const FontSpec font;
    EXPECT_EQ(MakeFieldText(7, font), "[  7  ]");
    EXPECT_EQ(MakeFieldText(12, font), "[" + std::string(10, ' ') + "12" + std::string(10, ' ') + "]");
    // Three digits already fill an N2 field, so no padding is added.
    EXPECT_EQ(MakeFieldText(123, font), "[123]");
    EXPECT_EQ(FieldShapeOf(12).FieldType, 'A');
    EXPECT_EQ(FieldShapeOf(12).FieldWidth, 10);

    const struct {
        const char* format;
        size_t blanks;
    } cases[] = {{"N3", 7}, {"A10", 26}, {"N5.2", 11}, {"n3", 8}};
    // The stored format is read as it stands: N3 gives 7 blanks but n3 gives 8.
    for (const auto& c : cases) {
        cb.VarFormats[1] = c.format;
        EXPECT_EQ(MakeFieldBlank(1), std::string(c.blanks, ' ')) << c.format;
    }
}

} // namespace
