// The group test of the independent-samples t-test and its labels.

#include "analysis/procedures/ttests/GroupSpec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each specification comes back without its parentheses but with its slash or dash, the form
// InGroup takes below. Empty input gives two empty strings.
TEST(GroupSpecTest, SplitsTheTwoSpecifications) {
    EXPECT_EQ(SplitGroupSpecs("(1/2)(3)"), (std::pair<std::string, std::string>{"1/2", "3"}));
    EXPECT_EQ(SplitGroupSpecs("(LO-3)(4-HI)"), (std::pair<std::string, std::string>{"LO-3", "4-HI"}));
    EXPECT_EQ(SplitGroupSpecs(""), (std::pair<std::string, std::string>{"", ""}));
}

// The text flag decides whether "01" equals "1": as numbers yes, as text no. Range ends are
// inclusive, so 2 is in 1-2 but 2.5 is not. A blank falls within LO-3 but not 4-HI, and a leading
// minus is a sign, so "-5" is one value.
TEST(GroupSpecTest, MatchesListsAndRanges) {
    const struct {
        const char* value;
        const char* spec;
        bool text;
        bool in;
    } cases[] = {
        {"1", "1/2", false, true},    {"2", "1/2", false, true},   {"3", "1/2", false, false},
        {"01", "1", false, true},     {"01", "1", true, false},    {"", "1", false, false},
        {"3", "LO-3", false, true},   {"4", "LO-3", false, false}, {"", "LO-3", false, true},
        {"4", "4-HI", false, true},   {"", "4-HI", false, false},  {"2", "1-2", false, true},
        {"2.5", "1-2", false, false}, {"-5", "-5", false, true},   {"5", "-5", false, false},
        {"B", "A-C", true, true},     {"D", "A-C", true, false},   {"M", "M/F", true, true},
    };
    // The message omits the text flag, so both "01" rows would print alike.
    for (const auto& c : cases)
        EXPECT_EQ(InGroup(c.value, c.spec, c.text), c.in) << c.value << " in " << c.spec;
}

// Pieces without "=" are dropped, and the semicolon ends the whole list, which is why 3=Other is
// lost too. A list joins its labels with "+", while a range or an unlabelled code stays as
// written.
TEST(GroupSpecTest, LabelsFromValueLabels) {
    const std::vector<std::string> labels = ValueLabelPieces("1=Male^^ ^^nothing^^2=Female;old^^3=Other");
    EXPECT_EQ(labels, (std::vector<std::string>{"1=Male", "2=Female"}));
    EXPECT_EQ(GroupLabel("1", labels, false), "Male");
    EXPECT_EQ(GroupLabel("1/2", labels, false), "Male+Female");
    EXPECT_EQ(GroupLabel("1-2", labels, false), "1-2");
    EXPECT_EQ(GroupLabel("7", labels, false), "7");
}

} // namespace
