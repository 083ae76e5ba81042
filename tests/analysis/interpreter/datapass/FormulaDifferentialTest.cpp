// The formula read once per pass against the text evaluator it stands for:
// over generated formulas and field values both give the same status, the
// same value text and the same message.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/interpreter/FormulaEvaluator.h"
#include "base/Platform.h"

namespace {

// Draws that can be played again from the same start.
struct ReplayRandom : RandomSource {
    uint64_t state = 1;
    void Seed(uint64_t seed) override { state = seed; }
    double Next() override {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    }
};

class FormulaGenerator {
public:
    explicit FormulaGenerator(uint64_t seed) : gen_(seed) {}

    std::string Formula() {
        std::string f = Expression(0);
        if (Chance(25)) f = Damaged(f);
        return Dressed(f);
    }

    std::vector<std::string> Fields() {
        std::vector<std::string> fields(12);
        fields[0] = std::to_string(1 + gen_() % 5000); // the record number
        for (size_t i = 1; i < fields.size(); ++i)
            fields[i] = FieldValue();
        return fields;
    }

private:
    bool Chance(int percent) { return static_cast<int>(gen_() % 100) < percent; }
    template <size_t N> const char* Pick(const char* const (&items)[N]) { return items[gen_() % N]; }

    std::string Literal() {
        static const char* const kLiterals[] = {"0",
                                                "1",
                                                "2",
                                                "3",
                                                "7",
                                                "10",
                                                "49",
                                                "50",
                                                "0.5",
                                                ".5",
                                                "5.",
                                                "2.5",
                                                "1.25",
                                                "3.1416",
                                                "1E3",
                                                "2.5E-3",
                                                "1D2",
                                                "1E+2",
                                                "1E15",
                                                "1E-5",
                                                "1E20",
                                                "1E400",
                                                "1E-400",
                                                "0.1",
                                                "100",
                                                "12345678901234567",
                                                "999999999999999",
                                                "1234.5678",
                                                "0.0001",
                                                "3.33333333333333333",
                                                "65536",
                                                "2D-1"};
        std::string text = Pick(kLiterals);
        if (Chance(10)) text = std::to_string(gen_() % 100000) + "." + std::to_string(gen_() % 1000);
        return text;
    }

    std::string Operand() {
        if (Chance(40)) return Literal();
        if (Chance(8)) return "V";                                    // V0
        if (Chance(4)) return "V" + std::to_string(12 + gen_() % 90); // beyond the procedure's
        if (Chance(3)) return "V2001";
        return "V" + std::to_string(gen_() % 12);
    }

    std::string Expression(int depth) {
        const int kind = depth > 4 ? 0 : static_cast<int>(gen_() % 10);
        std::string out;
        switch (kind) {
        case 0:
        case 1:
        case 2:
            out = Operand();
            break;
        case 3: {
            static const char* const kNames[] = {"SQR", "LOG", "SIN", "COS", "TAN", "ASN",
                                                 "ATN", "EXP", "ABS", "RND", "INT", "FIX"};
            out = Pick(kNames);
            if (Chance(50))
                out += "(" + Expression(depth + 1) + ")";
            else
                out += (Chance(20) ? "-" : "") + Operand();
            break;
        }
        case 4:
            out = "(" + Expression(depth + 1) + ")";
            break;
        default: {
            static const char* const kOps[] = {"+", "-", "*", "/", "^"};
            out = Expression(depth + 1) + Pick(kOps) + Expression(depth + 1);
            break;
        }
        }
        // Signs before numbers, and before what has no plain numeric reading.
        if (Chance(12)) out = (Chance(50) ? "-" : "+") + out;
        return out;
    }

    std::string Damaged(std::string f) {
        static const char* const kBits[] = {"(",  ")", "+",      "*", "^",  "ABC", "E",
                                            "--", "V", "SQRSQR", ".", "2(", ")3"};
        const size_t at = gen_() % (f.size() + 1);
        return f.insert(at, Pick(kBits));
    }

    // Small letters and blanks carry no meaning.
    std::string Dressed(std::string f) {
        for (char& c : f)
            if (Chance(10) && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (Chance(20)) f.insert(gen_() % (f.size() + 1), " ");
        return f;
    }

    std::string FieldValue() {
        static const char* const kValues[] = {"    ",
                                              "",
                                              "  3",
                                              " 42",
                                              "-7",
                                              "  2.5",
                                              "-0.25",
                                              "1E5",
                                              "-2.5E-3",
                                              "1E999",
                                              "+5",
                                              ".5",
                                              "5.",
                                              "abc",
                                              "1 2",
                                              "0",
                                              "-0",
                                              "1E-300",
                                              "12345678901234567890",
                                              "99.99",
                                              "0.001",
                                              "  -1",
                                              "3.33333333333333333",
                                              "1e2",
                                              "1D3",
                                              "7%",
                                              "1E",
                                              "-",
                                              "2.5E+20",
                                              "100000",
                                              "0.5"};
        if (Chance(30)) {
            const double x = static_cast<double>(static_cast<int64_t>(gen_() % 2000001) - 1000000) / 100;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%8.2f", x);
            return buf;
        }
        return Pick(kValues);
    }

    std::mt19937_64 gen_;
};

TEST(FormulaDifferential, CompiledFormulasGiveWhatTheTextEvaluatorGives) {
    FormulaGenerator generator(4242);
    ReplayRandom random;
    long numeric = 0;
    long valid = 0;
    const int kFormulas = 60'000;
    for (int i = 0; i < kFormulas; ++i) {
        const std::string formula = generator.Formula();
        const bool timeSeries = i % 3 == 0;
        const CompiledFormula compiled(formula, 11, 2001, timeSeries);
        if (compiled.IsNumeric()) ++numeric;
        for (int r = 0; r < 5; ++r) {
            std::vector<std::string> fields = generator.Fields();
            fields.resize(2002); // the TIME slot stays empty
            FormulaRecord record;
            record.fields = &fields;
            record.variableCount = 11;
            record.timeSeriesSyntax = timeSeries;
            record.random = &random;
            random.Seed(static_cast<uint64_t>(i) * 7 + static_cast<uint64_t>(r));
            const FormulaResult expected = EvaluateFormula(formula, record);
            random.Seed(static_cast<uint64_t>(i) * 7 + static_cast<uint64_t>(r));
            const FormulaResult got = compiled.Evaluate(record);
            ASSERT_EQ(static_cast<int>(got.status), static_cast<int>(expected.status))
                << formula << " V1=" << fields[1] << " V2=" << fields[2];
            ASSERT_EQ(got.value, expected.value) << formula << " V1=" << fields[1] << " V2=" << fields[2];
            ASSERT_EQ(got.message, expected.message) << formula;
            double value = 0;
            std::string message;
            random.Seed(static_cast<uint64_t>(i) * 7 + static_cast<uint64_t>(r));
            ASSERT_EQ(compiled.EvaluateNumber(record, value, message), expected.status) << formula;
            if (expected.status == FormulaStatus::Valid) {
                ++valid;
                ASSERT_EQ(Str(value), expected.value) << formula;
            }
        }
    }
    // The generator reaches the numeric evaluator, with values, often.
    EXPECT_GT(numeric, kFormulas / 3);
    EXPECT_GT(valid, kFormulas / 2);
}

TEST(FormulaDifferential, WhatIsReadAsNumbersAndWhatStaysText) {
    const struct {
        const char* formula;
        bool numeric;
    } cases[] = {
        {"V4 * 2 + V5 / 3", true},
        {"-3^2", true},
        {"2*-3^2", true},
        {"SQR(V1+1)", true},
        {"ABS-2.5", true},
        {"(V1)^2", true},
        {"1E+2*2", true},
        {"sqr v3", true},
        {"-V1", false},
        {"2*-(1+1)", false},
        {"-SQR4", false},
        {"RND6", false},
        {"ABC+1", false},
        {"V99", false},
        {"2(3)", false},
        {"(2+3", false},
        {"SQRSQR16", false},
        {"V1.5", false},
        {"", false},
        {"2+", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompiledFormula(c.formula, 11, 2001, false).IsNumeric(), c.numeric) << c.formula;
    EXPECT_EQ(CompiledFormula("V4 * 2 + V5 / 3 - V4", 11, 2001, false).Variables(), (std::vector<int>{4, 5}));
    EXPECT_EQ(CompiledFormula("RND V7 + V3", 11, 2001, false).Variables(), (std::vector<int>{3, 7}));
}

} // namespace
