// The IF...THEN condition check: postfix entries and its messages.

#include "CompilerTestSupport.h"

#include "analysis/interpreter/StatementChecks.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"

namespace {
class IfThenTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        LoadSurveyForChecks();
    }
    // The entries written for the statement's condition (the kind entry sits at 1).
    std::vector<std::string> Condition(const std::string& statement) {
        ProcedureState& s = Procedure();
        for (auto& entry : s.CompiledCommands)
            entry.clear();
        s.CompiledCommands[1] = "SELECT-IF";
        std::string line = statement;
        std::string upper;
        int position = 3;
        int cursor = 2;
        CheckIfThen(line, upper, position, cursor);
        std::vector<std::string> entries;
        for (int i = 2; i < cursor; ++i)
            entries.push_back(s.CompiledCommands[static_cast<size_t>(i)]);
        wrapped = line;
        return entries;
    }
    std::string wrapped;
};
using E = std::vector<std::string>;
} // namespace

TEST_F(IfThenTest, PostfixEntries) {
    struct Case {
        const char* statement;
        E entries;
    } cases[] = {
        {"IF V1=1 THEN SELECT", {"V1", "=", "1", "NONE"}},
        {"IF V3 = 1 OR (V4 > 2 AND V5 <> 9) THEN SELECT",
         {"V3", "=", "1", "V4", ">", "2", "V5", "<>", "9", "AND", "OR", "NONE"}},
        {"IF V1=1 OR V2=2 AND V3=3 THEN SELECT",
         {"V1", "=", "1", "V2", "=", "2", "OR", "V3", "=", "3", "AND", "NONE"}},
        {"IF V1=1 and (V2=2 or V3=3) THEN SELECT",
         {"V1", "=", "1", "V2", "=", "2", "V3", "=", "3", "OR", "AND", "NONE"}},
        {"IF (V1=1 OR V2=2) AND V3=3 THEN SELECT",
         {"V1", "=", "1", "V2", "=", "2", "OR", "V3", "=", "3", "AND", "NONE"}},
        {"IF V1-V3 > V0 then SELECT", {"V1,V2,V3", ">", "V0", "NONE"}},
        {"IF 5 < V2001 THEN SELECT", {"5 ", "<", "V2001", "NONE"}}, // a number keeps its blanks
        {"IF V6 = \"Yes\" OR V6 = \"\" THEN SELECT", {"V6", "=", "Yes", "V6", "=", " ", "OR", "NONE"}},
        {"IF \"A\" = V6 THEN SELECT", {"A", "=", "V6", "NONE"}},
        {"IF V1 =< 2 AND V1 >< 3 AND V1 == abc THEN SELECT",
         {"V1", "<=", "2", "V1", "<>", "3", "AND", "V1", "==", "abc", "AND", "NONE"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Condition(c.statement), c.entries) << c.statement;
        EXPECT_EQ(Errors().ErrorFlag, 0) << c.statement << ": " << Errors().ErrorMessage;
    }
    Condition("IF V1=1 THEN SELECT");
    EXPECT_EQ(wrapped, "IF( V1=1 )THEN SELECT");
}

TEST_F(IfThenTest, Failures) {
    struct Case {
        const char* statement;
        const char* message;
    } cases[] = {
        {"IF V1 THEN SELECT", "Invalid IF...THEN statment."},
        {"IF V1 = 1 V2 = 2 THEN SELECT", "Invalid IF...THEN statment."},
        {"IF V1 = 1 SELECT", "Invalid IF...THEN statment."},
        {"IF V1 = 1 XOR V2 = 2 THEN SELECT", "Invalid IF...THEN statment."},
        {"IF V1 = THEN SELECT", "Missing value to the right of the equals symbol."},
        {"IF V1 > THEN SELECT", "Missing value to the right of the equals symbol."},
        {"IF (V1 = 1 THEN SELECT", "Mismatched parentheses. or invalid syntax"},
        {"IF V1 = 1) THEN SELECT", "Mismatched parentheses. or invalid syntax"},
        {"IF ((((((((((V1 = 1)))))))))) THEN SELECT", "Too many levels of parentheses."},
        {"IF V6 = \"Yes THEN SELECT", "Mismatched quotes."},
        {"IF V99 = 1 THEN SELECT", "Invalid variable list.\r\nV99 "},
        {"IF V1-V99 = 1 THEN SELECT", "Invalid variable list.\r\nV1-V99"},
        {"IF V1 = V99 THEN SELECT", "Invalid variable number: V99"},
        {"IF V1 = VX THEN SELECT", "Invalid variable number: VX"},
        {"IF AGEX = 1 THEN SELECT", "Non-numeric character in IF...THEN command."},
    };
    for (const Case& c : cases) {
        Condition(c.statement);
        EXPECT_EQ(Errors().ErrorFlag, -1) << c.statement;
        EXPECT_EQ(Errors().ErrorMessage, c.message) << c.statement;
    }
    // Nothing of a failed check carries over to the next one.
    Condition("IF V1=1 OR V2=(2 THEN SELECT");
    EXPECT_EQ(Condition("IF V1=1 THEN SELECT"), (E{"V1", "=", "1", "NONE"}));
    // A right operand that is a word is written as typed.
    EXPECT_EQ(Condition("IF V1 = abc THEN SELECT"), (E{"V1", "=", "abc", "NONE"}));
}
