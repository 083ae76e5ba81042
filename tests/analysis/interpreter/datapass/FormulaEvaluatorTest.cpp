/*
 * Checks formula evaluation against one record's fields: the value text, the status and the error
 * message that come back. Literal expected results fix what EvaluateFormula gives, and that
 * function then serves as the measure for CompiledFormula, run on the same FormulaRecord. In the
 * same way ReadPlainNumber is held against Val, and PutSettledNumber against FitSettledNumber. A
 * record points at its field list instead of owning it, so the list has to outlive the evaluation.
 * Some loops count what they compared, so that a test cannot pass by skipping its cases.
 */
#include "analysis/interpreter/FormulaEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "base/NumberText.h"
#include "base/Platform.h"
#include "support/WorkGrowth.h"

namespace {

// Returns the same number on every draw and ignores seeding, so a formula that seeds the source
// cannot disturb the value a test has set.
struct FixedRandom : RandomSource {
    double value = 0.5;
    void Seed(uint64_t) override {}
    double Next() override { return value; }
};

// The fields are taken by value and live until the return, which keeps the pointer in the record
// good for the whole evaluation. The first entry is V0 and is not counted: the default list gives
// a variableCount of 0, so V1 is already out of range there.
FormulaResult Eval(std::string_view formula, std::vector<std::string> fields = {"1"},
                   RandomSource* random = nullptr) {
    FormulaRecord record;
    record.fields = &fields;
    record.variableCount = static_cast<int>(fields.size()) - 1;
    record.random = random;
    return EvaluateFormula(formula, record);
}

struct ValueCase {
    const char* formula;
    const char* expected;
};

// Positive results carry a blank where the minus would stand, so " 14" and "-7" are both exact
// texts. A sign in front of a number belongs to the number and binds tighter than ^: -3^2 is
// (-3)^2 = 9, while in 2-3^2 the minus is a subtraction and gives -7. Powers group from the left:
// 2^3^2 is 8^2 = 64.
TEST(FormulaEvaluator, RewritesWithTheSystemsOwnPrecedence) {
    // Steps pass on fifteen digits: 1/3 becomes .333333333333333, and three times that is
    // .999999999999999, not 1. INT goes down to -3 where FIX cuts to -2. A word that is no number
    // counts as 0, so ABC+1 is 1. D works as an exponent letter like E: 2D+1 is 20, and adding 1
    // gives 21.
    const ValueCase cases[] = {
        {"2+3*4", " 14"},       {"(2+3)*4", " 20"},   {"2^3^2", " 64"},     {"10/4", " 2.5"},
        {"-3^2", " 9"},         {"2-3^2", "-7"},      {"2*-3", "-6"},       {"2--3", " 5"},
        {"2*-3^2", " 18"},      {"sqr16", " 4"},      {"SQR(16)", " 4"},    {"SQR(9+7)*2", " 8"},
        {"ABS(0-2.5)", " 2.5"}, {"INT(0-2.5)", "-3"}, {"FIX(0-2.5)", "-2"}, {"1/3*3", " .999999999999999"},
        {"ABC+1", " 1"},        {"1E+2*2", " 200"},   {"2D+1+1", " 21"},    {"((2))", " 2"},
        {"EXP0+LOG1", " 1"},    {"2 + 3", " 5"},      {"ATN0", " 0"},       {"1-2*-3", " 7"},
    };
    for (const auto& c : cases) {
        FormulaResult r = Eval(c.formula);
        EXPECT_EQ(r.Status, FormulaStatus::Valid) << c.formula;
        EXPECT_EQ(r.value, c.expected) << c.formula;
    }
}

// Missing and Error are separate outcomes. A step without a usable result leaves the value
// missing, and that includes an operand lacking beside * or ^; a sum that stops after its + is an
// error with a message. Hence "2*" is missing but "2+" ends abruptly.
TEST(FormulaEvaluator, MissingResultsAndFormulaErrors) {
    for (const char* formula :
         {"10/0", "2^-1", "2*", "^2", "SQR(0-4)", "LOG0", "ASN1", "EXP(1000)", "(0-8)^.5"}) {
        FormulaResult r = Eval(formula);
        EXPECT_EQ(r.Status, FormulaStatus::Missing) << formula;
    }
    // V7 is a bad variable here because Eval's default list has a variableCount of 0.
    const std::pair<const char*, const char*> errors[] = {
        {"2+", kFormulaEndsAbruptly}, {"", kFormulaEndsAbruptly},    {"(2+3", kFormulaMismatched},
        {"2+3)", kFormulaMismatched}, {"V7+1", kFormulaBadVariable},
    };
    for (const auto& [formula, message] : errors) {
        FormulaResult r = Eval(formula);
        EXPECT_EQ(r.Status, FormulaStatus::Error) << formula;
        EXPECT_EQ(r.Message, message) << formula;
    }
}

TEST(FormulaEvaluator, FieldsEnterOnlyAsNumbers) {
    // V4 holds the text "V1" and V3 a lone parenthesis: neither may be taken as part of the
    // formula. The negative V7 enters as a finished number, so 2-V7 is 2-(-4) = 6, and V5+V7 is
    // 2.5-4 = -1.5.
    std::vector<std::string> fields = {"12", "  5", "   ", "(", "V1", " 2.5", "ab", "-4"};
    EXPECT_EQ(Eval("V1*2", fields).value, " 10");
    EXPECT_EQ(Eval("V0+1", fields).value, " 13");
    EXPECT_EQ(Eval("V5+V7", fields).value, "-1.5");
    EXPECT_EQ(Eval("2-V7", fields).value, " 6");
    // Blank and non-numeric fields give a missing value for this record only,
    // whatever characters they hold.
    for (const char* formula : {"V2+1", "V3+1", "V4+1", "V6+1"}) {
        FormulaResult r = Eval(formula, fields);
        EXPECT_EQ(r.Status, FormulaStatus::Missing) << formula;
    }
    // A "(" in one field neither aborts nor changes the other terms.
    EXPECT_EQ(Eval("(V1+1)*2", fields).value, " 12");
}

// The innermost 0-V1 is -5 with V1 at 5; the first ABS makes it 5 and the remaining levels leave
// it there, so the expected text is the same at every depth.
TEST(FormulaEvaluator, DeeplyNestedFunctionsStayQuick) {
    auto nested = [](size_t depth) {
        std::string formula;
        for (size_t i = 0; i < depth; ++i)
            formula += "ABS(";
        return formula + "0-V1" + std::string(depth, ')');
    };
    EXPECT_EQ(Eval(nested(3000), {"1", " 5"}).value, " 5");
    // Every record evaluates its formula afresh, rewriting the text once per
    // level: eight times the depth is about eight times the work per level.
    // When each skipped "ABS(" rescanned the whole text it was sixty-four
    // times (3000 levels took over 20 s).
    const std::string shallow = nested(200);
    // 1600 levels are eight times the 200 above, which is the factor handed to WorkPerUnitGrowth
    // below; change the depths and the factor together.
    const std::string deep = nested(1600);
    const double growth = WorkPerUnitGrowth(
        [&] {
            EXPECT_EQ(Eval(shallow, {"1", " 5"}).value, " 5");
        },
        [&] {
            EXPECT_EQ(Eval(deep, {"1", " 5"}).value, " 5");
        },
        8);
    // The limit lies between the growth of about eight expected here and the sixty-four of a full
    // rescan, with slack on both sides.
    EXPECT_LT(growth, 20.0);
}

// The results agree with the whole part of draw times limit, plus 1: 0.999*6 is 5.994 and gives 6,
// 0.5*6 is 3 and gives 4. A draw of 0 gives the lowest number, 1.
TEST(FormulaEvaluator, RandomWholeNumbersFromTheGivenSource) {
    FixedRandom random;
    random.value = 0.0;
    EXPECT_EQ(Eval("RND6", {"1"}, &random).value, " 1");
    random.value = 0.999;
    EXPECT_EQ(Eval("RND6", {"1"}, &random).value, " 6");
    random.value = 0.5;
    EXPECT_EQ(Eval("RND(2*3)", {"1"}, &random).value, " 4");
}

TEST(FormulaEvaluator, FieldValuesFitTheirWidthAndDecimals) {
    struct Case {
        const char* value;
        int width;
        int decimals;
        const char* expected;
    };
    // With decimals at -1 the value keeps its own places as far as the width allows. A whole part
    // too wide gives an empty text instead of cut digits: 1234.5 in 3 columns is "". When only the
    // decimals are too many they give way, so 12.345 in 3 columns is "12". Halves round upwards,
    // 2.5 to 3 but -2.5 to -2. For -9.96 in 4 columns one decimal is left, and rounding to it
    // carries over to "-10".
    const Case cases[] = {
        {"3.14159", 5, 2, "3.14"},
        {"7", 5, 2, "7.00"},
        {"12.345", 3, 2, "12"},
        {"1234.5", 3, 1, ""},
        {"7", 3, -1, "7"},
        {"2.5", 3, -1, "2.5"},
        {" .333333333333333", 4, -1, ".333"},
        {"-.5", 3, -1, "-.5"},
        {"123456", 3, -1, ""},
        {"2.5", 3, 0, "3"},
        {"-2.5", 3, 0, "-2"},
        {"1.5E+20", 30, -1, "150000000000000000000"},
        {"1.5E+20", 5, -1, ""},
        {"1E-07", 10, 8, ".00000010"},
        {"123.4", 3, -1, "123"},
        {"0", 3, -1, "0"},
        // The "-" takes a column of the whole part: the decimals left are rounded, not cut.
        {"-2.26", 4, -1, "-2.3"},
        {"-12.26", 5, -1, "-12.3"},
        {"-2.25", 5, -1, "-2.25"},
        {"-9.96", 4, -1, "-10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitFieldValue(c.value, c.width, c.decimals), c.expected)
            << c.value << " w" << c.width << " d" << c.decimals;
}

// With a huge count the width decides: 1 in 5 columns fills up to "1.000", and 1.2349999996 is cut
// to "1.234", not rounded to 1.235. Counts below -1 differ from -1: 2.4 with -3 becomes "2",
// although 2.5 with -1 keeps its decimal in the same width.
TEST(FormulaEvaluator, DecimalCountsBeyondAnyFieldStayNumbers) {
    // A count far beyond a double's digits changes nothing by rounding; a
    // negative count is no count of places.
    const struct {
        const char* value;
        int width;
        int decimals;
        const char* expected;
    } cases[] = {
        {"1", 5, 400, "1.000"},
        {"2.5", 6, 1000000, "2.5000"},
        {"1.2349999996", 5, 320, "1.234"},
        {"2.4", 3, -3, "2"},
        {"7", 3, -2, "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitFieldValue(c.value, c.width, c.decimals), c.expected)
            << c.value << " w" << c.width << " d" << c.decimals;
}

// Blanks around the number are allowed, blanks inside it are not. An exponent letter needs digits
// after it, and a sign or point needs at least one digit beside it.
TEST(FormulaEvaluator, NumberTextRecognition) {
    for (const char* yes : {"1", " -2.5 ", "+.5", "1E5", "2d-3", "01"})
        EXPECT_TRUE(IsNumberText(yes)) << yes;
    for (const char* no : {"", "  ", "(", "1(", "V1", "ab", "1E", ".", "-", "1 2", "50%"})
        EXPECT_FALSE(IsNumberText(no)) << no;
}

// Plain decimals read without Val's general reading must be read as Val
// reads them; every other text is left to Val.
TEST(FormulaEvaluator, PlainNumbersReadAsValReadsThem) {
    const struct {
        const char* text;
        // Whether ReadPlainNumber has to accept the text. The limit is fifteen significant digits,
        // and leading zeros do not count: "0000000000000001" passes with one, "1234567890123456"
        // fails with sixteen. Exponents and tabs are refused even where the text might still be a
        // number.
        bool plain;
    } cases[] = {
        {"0", true},
        {"7", true},
        {"42", true},
        {"007", true},
        {"000", true},
        {"123456789012345", true},   // 15 digits
        {"999999999999999", true},   //
        {"1234567890123456", false}, // 16 significant digits
        {"0000000000000001", true},  // 16 digits, one significant
        {"-3", true},
        {"+5", true},
        {"-0", true},
        {" 12 ", true},
        {"   5", true},
        {"   42", true},
        {"  123456789012345", true},
        {"  1234567890123456", false},
        {"  000000000000000001", true},
        {"  7 ", true},
        {"1.5", true},
        {"-0.25", true},
        {".5", true},
        {"5.", true},
        {"0.1", true},
        {"12345.6789", true},
        {"", false},
        {"   ", false},
        {".", false},
        {"-", false},
        {"1E3", false},
        {"1-2", false},
        {"- 5", false},
        {"1 2", false},
        {"\t5", false},
        {"12a", false},
        {"1.2.3", false},
        {"50%", false},
    };
    for (const auto& c : cases) {
        // No case in the table reads as -1, so a call that accepts a text without storing its
        // number fails the comparison.
        double value = -1;
        EXPECT_EQ(ReadPlainNumber(c.text, value), c.plain) << '"' << c.text << '"';
        if (c.plain) {
            EXPECT_EQ(value, Val(c.text)) << '"' << c.text << '"';
        }
    }
    // Digits, signs, points and blanks at random: what is read is Val's
    // number, to the bit; digits alone up to 15 are always read.
    std::mt19937_64 gen(5);
    const char pool[] = "0123456789000  .-+";
    int read = 0;
    for (int i = 0; i < 200'000; ++i) {
        std::string text;
        const size_t n = 1 + gen() % 18;
        bool digitsOnly = true;
        for (size_t k = 0; k < n; ++k) {
            // Two characters in three are plain digits, and the rest come from the pool with its
            // extra zeros, blanks, points and signs. The - 1 keeps the pool's closing null out of
            // the draw.
            const char c = gen() % 3 ? static_cast<char>('0' + gen() % 10) : pool[gen() % (sizeof pool - 1)];
            digitsOnly = digitsOnly && c >= '0' && c <= '9';
            text += c;
        }
        double value = 0;
        const bool plain = ReadPlainNumber(text, value);
        // Longer runs of digits may go either way, since leading zeros decide whether they stay
        // within fifteen significant digits.
        if (digitsOnly && n <= 15) {
            EXPECT_TRUE(plain) << text;
        }
        if (!plain) continue;
        ++read;
        const double expected = Val(text);
        // Compared byte by byte because == takes 0 and -0 for equal, which would hide a lost sign
        // on a text such as "-0".
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << '"' << text << "\" " << value;
    }
    // Refused texts are skipped above, so this makes sure that enough of them really reached the
    // comparison.
    EXPECT_GT(read, 50'000);
}

// A number put into a field in place is FitSettledNumber's text, whatever
// the field held before.
TEST(FormulaEvaluator, PuttingANumberInPlaceGivesTheFittedText) {
    const double values[] = {0,
                             -0.0,
                             1,
                             7,
                             9,
                             10,
                             -1,
                             -9,
                             -10,
                             99,
                             100,
                             -99,
                             -100,
                             12345,
                             -12345,
                             999999999999999,
                             -999999999999999,
                             1e15,
                             -1e15,
                             1e20,
                             0.5,
                             -0.5,
                             2.25,
                             -2.26,
                             123.456,
                             0.001,
                             1.0 / 3,
                             HUGE_VAL,
                             -HUGE_VAL,
                             std::nan("")};
    const char* before[] = {"", "x", "12345", "a text longer than any short string holds"};
    int compared = 0;
    for (const double raw : values) {
        // Finite values are rounded to fifteen digits before both calls; infinities and NaN go in
        // as they are.
        const double value = std::isfinite(raw) ? RoundToFifteenDigits(raw) : raw;
        for (int width = 0; width <= 22; ++width) {
            for (int decimals = -2; decimals <= 5; ++decimals) {
                for (const char* old : before) {
                    // A fresh copy for each call, so that the old text is the one listed and not
                    // the result of the previous round. Leftover characters of a longer old text
                    // would show up in the comparison.
                    std::string field = old;
                    PutSettledNumber(field, value, width, decimals);
                    ASSERT_EQ(field, FitSettledNumber(value, width, decimals))
                        << value << " width " << width << " decimals " << decimals << " over \"" << old
                        << '"';
                    ++compared;
                }
            }
        }
    }
    // Whole numbers at random, of every length and both signs.
    std::mt19937_64 gen(17);
    for (int i = 0; i < 100'000; ++i) {
        // Dividing by a power of ten from 0 to 18 spreads the lengths: 1234567890123456 over 10^12
        // is cut to 1234. The largest powers leave zero, of either sign.
        const double value = std::trunc(
            static_cast<double>(static_cast<int64_t>(gen() % 4'000'000'000'000'000) - 2'000'000'000'000'000) /
            std::pow(10.0, static_cast<double>(gen() % 19)));
        // The longest value has sixteen digits and a minus, so widths 0 to 17 run from no room at
        // all to just enough.
        const int width = static_cast<int>(gen() % 18);
        std::string field = before[gen() % std::size(before)];
        PutSettledNumber(field, value, width, -1);
        ASSERT_EQ(field, FitSettledNumber(value, width, -1)) << value << " width " << width;
    }
    // Counts the first loops alone: 30 values, 23 widths, 8 decimal counts and 4 old texts make
    // 22,080 comparisons.
    EXPECT_GT(compared, 10'000);
}

// Steps whose result is a whole number keep it as it is; the text form reads
// it back from its digits. Near 15 digits, at zero (of either sign) and
// beyond, the two agree.
TEST(FormulaEvaluator, WholeStepResultsAreWhatTheTextFormReadsBack) {
    const char* fields[] = {"999999999999999",
                            "99999999999999",
                            "1000000000000000",
                            "-999999999999999",
                            "123456789012345",
                            "7",
                            "-7",
                            "0",
                            "-0",
                            "0.5",
                            "2.5",
                            "1E15",
                            "4503599627370496"};
    // Many of these pairs leave the fifteen digits: 999999999999999*7 is 6999999999999993, sixteen
    // digits long, so the exact product cannot simply be kept. Pairs with a zero V2 also send
    // V1/V2 through the missing result.
    const char* formulas[] = {"V1*V2", "V1+V2", "V1-V2", "V2-V1", "V1*2",   "V1/V2", "V1-V1",   "V2*0",
                              "0-V1",  "V1*-1", "V1+1",  "V1-1",  "(V1)*3", "V1^2",  "ABS(V1)", "INT(V1/2)"};
    int numeric = 0;
    for (const char* a : fields) {
        for (const char* b : fields) {
            std::vector<std::string> list = {"1", a, b};
            FormulaRecord record;
            record.fields = &list;
            record.variableCount = 2;
            for (const char* formula : formulas) {
                const CompiledFormula compiled(formula, 2, 2001, false);
                if (compiled.IsNumeric()) ++numeric;
                const FormulaResult expected = EvaluateFormula(formula, record);
                const FormulaResult got = compiled.Evaluate(record);
                ASSERT_EQ(got.Status, expected.Status) << formula << " on " << a << ", " << b;
                ASSERT_EQ(got.value, expected.value) << formula << " on " << a << ", " << b;
            }
        }
    }
    // Every compilation must have been numeric, 13 * 13 * 16 = 2704 in all. Without this, a
    // formula that was not could still agree with EvaluateFormula and pass unnoticed.
    EXPECT_EQ(numeric, static_cast<int>(std::size(fields) * std::size(fields) * std::size(formulas)));
}

// A formula that is one variable alone gives what the text form gives.
TEST(FormulaEvaluator, OneVariableAloneGivesWhatTheTextFormGives) {
    const char* fields[] = {"5",
                            " 5 ",
                            "-3",
                            "+7",
                            "1.5",
                            "  -12.50",
                            ".5",
                            "5.",
                            "0",
                            "-0",
                            "0.0",
                            "000",
                            "",
                            "   ",
                            "abc",
                            "1E3",
                            "2d-3",
                            "1 2",
                            "50%",
                            "-",
                            ".",
                            "12345678901234567890",
                            "1.23456789012345678",
                            "0.1",
                            "999999999999999",
                            "1234567890123456"};
    for (const char* text : fields) {
        std::vector<std::string> list = {"1", text, "2"};
        FormulaRecord record;
        record.fields = &list;
        record.variableCount = 2;
        // Lower case and blanks around the name must still compile to the numeric form.
        for (const char* formula : {"V1", "v1", " V1 "}) {
            const CompiledFormula compiled(formula, 2, 2001, false);
            ASSERT_TRUE(compiled.IsNumeric()) << formula;
            const FormulaResult expected = EvaluateFormula(formula, record);
            const FormulaResult got = compiled.Evaluate(record);
            EXPECT_EQ(got.Status, expected.Status) << formula << " on \"" << text << '"';
            EXPECT_EQ(got.value, expected.value) << formula << " on \"" << text << '"';
            double value = 0;
            std::string message;
            // The number is looked at only when the status is Valid; for a blank or non-numeric
            // field the two status checks above are the whole test.
            if (compiled.EvaluateNumber(record, value, message) == FormulaStatus::Valid) {
                EXPECT_EQ(value, Val(expected.value)) << formula << " on \"" << text << '"';
            }
        }
    }
    // A variable beyond the record's fields is missing.
    std::vector<std::string> shortList = {"1"};
    // The record claims two variables but its list ends at V0. V2 is therefore a permitted name
    // without a field and gives a missing value, unlike V7 in the error test, which lies beyond
    // variableCount and is an error.
    FormulaRecord record;
    record.fields = &shortList;
    record.variableCount = 2;
    const CompiledFormula compiled("V2", 2, 2001, false);
    EXPECT_EQ(compiled.Evaluate(record).Status, FormulaStatus::Missing);
    EXPECT_EQ(EvaluateFormula("V2", record).Status, FormulaStatus::Missing);
}

} // namespace
