// The equation check of COMPUTE and the data pass's evaluator read function
// names alike: what the check accepts evaluates as the nesting it shows, and
// names written one straight after another are refused.

#include "CompilerTestSupport.h"

#include "analysis/interpreter/FormulaEvaluator.h"

namespace {

class EquationCheckTest : public CompilerTest {};

// The value the data pass computes for an expression of numbers only.
std::string Evaluate(const std::string& expression) {
    const std::vector<std::string> fields = {"1"};
    FormulaRecord record;
    record.fields = &fields;
    const FormulaResult result = EvaluateFormula(expression, record);
    return result.Status == FormulaStatus::Valid ? result.value : "(not valid: " + result.Message + ")";
}

} // namespace

TEST_F(EquationCheckTest, NestedFunctionsCompileAndEvaluateAsWritten) {
    const struct {
        const char* expression;
        const char* value; // what the data pass computes
    } accepted[] = {
        {"SQR16", " 4"},
        {"SQR(16)", " 4"},
        {"SQR(ABS(0-16))", " 4"},
        {"SQR(ABS16)", " 4"},
        {"ABS(SQR16)", " 4"},
        {"SQR((ABS(0-16)))", " 4"},
        {"INT(SQR(17))+FIX(0-2.5)", " 2"},
        {"2*EXP(LOG(3))", " 6"},
    };
    for (const auto& a : accepted) {
        const std::string body = std::string("COMPUTE SCORE = ") + a.expression;
        const CompileOutput out = Compile(WithStudy(body));
        ASSERT_EQ(out.flag, 0) << body << ": " << out.message;
        EXPECT_EQ(Entries(), (std::vector<std::string>{"COMPUTE", "V12", a.expression})) << body;
        EXPECT_EQ(Evaluate(a.expression), a.value) << a.expression;
    }
}

TEST_F(EquationCheckTest, FunctionNamesWithoutParenthesesBetweenThemAreRefused) {
    // The data pass would read SQRSQR16 as the root of 0 and SQRABS(0-16) as
    // unbalanced parentheses; ABSSQR16 happens to come out right there, but
    // only because of the order the functions are worked off in.
    const struct {
        const char* body;
        const char* names;
    } refused[] = {
        {"COMPUTE SCORE = SQRSQR16", "SQRSQR"},
        {"COMPUTE SCORE = SQRABS(0-16)", "SQRABS"},
        {"COMPUTE SCORE = ABSSQR16", "ABSSQR"},
        {"COMPUTE SCORE = sqr(abssqr16)", "ABSSQR"},
        {"COMPUTE SCORE = 2 + EXPLOG(AGE)", "EXPLOG"},
        {"COMPUTE SCORE = ((INTFIX 2.5))", "INTFIX"},
        {"COMPUTE SCORE = 1 ELSE SCORE = SINCOS0", "SINCOS"},
        {"IF AGE > 20 THEN COMPUTE SCORE = RNDRND6", "RNDRND"},
    };
    for (const auto& r : refused) {
        const CompileOutput out = Compile(WithStudy(r.body));
        EXPECT_EQ(out.flag, -1) << r.body;
        EXPECT_EQ(out.message, std::string("Nested functions must be enclosed in parentheses.\r\n") + r.names)
            << r.body;
        EXPECT_EQ(LineAt(WithStudy(r.body), out.position), r.body);
    }
}
