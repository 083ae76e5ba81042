// The formula read once per pass against the text evaluator it stands for:
// over generated formulas and field values both give the same status, the
// same value text and the same message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/interpreter/FormulaEvaluator.h"
#include "base/NumberText.h"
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
        static const char* const kValues[] = {
            "    ", "", "  3", " 42", "-7", "  2.5", "-0.25", "1E5", "-2.5E-3", "1E999", "+5", ".5", "5.",
            "abc", "1 2", "0", "-0", "1E-300", "12345678901234567890", "99.99", "0.001", "  -1",
            "3.33333333333333333", "1e2", "1D3", "7%", "1E", "-", "2.5E+20", "100000", "0.5",
            // whole numbers of 15 digits, and leading zeros
            "999999999999999", "-999999999999999", " 000000000000000000012", "-00"};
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
            ASSERT_EQ(static_cast<int>(got.Status), static_cast<int>(expected.Status))
                << formula << " V1=" << fields[1] << " V2=" << fields[2];
            ASSERT_EQ(got.value, expected.value) << formula << " V1=" << fields[1] << " V2=" << fields[2];
            ASSERT_EQ(got.Message, expected.Message) << formula;
            double value = 0;
            std::string message;
            random.Seed(static_cast<uint64_t>(i) * 7 + static_cast<uint64_t>(r));
            ASSERT_EQ(compiled.EvaluateNumber(record, value, message), expected.Status) << formula;
            if (expected.Status == FormulaStatus::Valid) {
                ++valid;
                ASSERT_EQ(Str(value), expected.value) << formula;
            }
        }
    }
    // The generator reaches the numeric evaluator, with values, often.
    EXPECT_GT(numeric, kFormulas / 3);
    EXPECT_GT(valid, kFormulas / 2);
}

// Storing a number into a field, step by step on texts as the rule is
// written: what FitFieldNumber must give.
std::string ExpandedByText(const std::string& v) {
    size_t e = v.find_first_of("ED");
    if (e == std::string::npos) return v;
    std::string mantissa = v.substr(0, e);
    int exponent = static_cast<int>(Val(v.substr(e + 1)));
    if (mantissa.find('.') == std::string::npos) mantissa += ".0";
    size_t point = mantissa.find('.');
    std::string after = mantissa.substr(point + 1);
    if (exponent < 0) {
        std::string out(1, mantissa[0]);
        out += '.';
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += mantissa.substr(1, point - 1);
        out += after;
        return out;
    }
    std::string out = mantissa.substr(0, 2) + after;
    if (static_cast<size_t>(exponent) > after.size())
        out.append(static_cast<size_t>(exponent) - after.size(), '0');
    return out;
}

std::string FitByText(std::string_view valueText, int width, int decimals) {
    if (decimals > 330) decimals = 330;
    if (decimals < -1) decimals = 0;
    double value = Val(valueText);
    std::string v = Str(value);
    bool toStep5 = false;
    if (decimals == -1) {
        if (value != Fix(value)) {
            std::string whole = Str(Fix(value));
            int k = static_cast<int>(whole.size()) - (whole[0] == ' ' ? 1 : 0);
            if (Fix(value) == 0) k = 0;
            int places = std::max(width - k - 1, 0);
            v = ExpandedByText(Str(Val(RoundValueText(v, places))));
            toStep5 = true;
        }
    } else {
        v = RoundValueText(v, decimals);
    }
    if (!toStep5) {
        if (decimals == 0) {
            v = ExpandedByText(Str(Fix(Val(v))));
        } else if (decimals == -1) {
            v = ExpandedByText(v);
            size_t point = v.find('.');
            if (point != std::string::npos) v = v.substr(0, point);
        } else {
            if (v.find('.') == std::string::npos) v += '.';
            size_t point = v.find('.');
            size_t n = v.size() - point - 1;
            if (n > static_cast<size_t>(decimals))
                v.resize(point + 1 + static_cast<size_t>(decimals));
            else
                v.append(static_cast<size_t>(decimals) - n, '0');
        }
    }
    if (!v.empty() && v[0] == ' ') v.erase(0, 1);
    if (static_cast<int>(v.size()) > width) {
        size_t point = v.find('.');
        int q = point == std::string::npos ? 0 : static_cast<int>(point) + 1;
        if (point == std::string::npos || q - 1 > width)
            v = " ";
        else
            v = v.substr(0, static_cast<size_t>(q == width ? std::max(width - 1, 0) : width));
    }
    if (!v.empty() && v[0] == ' ') v.erase(0, 1);
    return v;
}

TEST(FormulaDifferential, StoringANumberGivesWhatTheTextStepsGive) {
    std::mt19937_64 gen(31);
    for (int i = 0; i < 400'000; ++i) {
        double value = 0;
        switch (gen() % 5) {
        case 0:
            value = static_cast<double>(static_cast<int64_t>(gen() % 2000001) - 1000000) / 1000;
            break;
        case 1:
            value = std::ldexp(static_cast<double>(gen() >> 11), static_cast<int>(gen() % 120) - 100);
            break;
        case 2:
            value = static_cast<double>(static_cast<int64_t>(gen() % 20001) - 10000) / 3;
            break;
        case 3:
            value = std::pow(10.0, static_cast<double>(gen() % 40) - 20) * (gen() % 2 ? 1.5 : -2.5);
            break;
        default:
            // Whole numbers of 1 to 17 digits, either sign, and zeros of both signs.
            value = static_cast<double>(static_cast<int64_t>(gen() % 200'000'000'000'000'000) -
                                        100'000'000'000'000'000) /
                    std::pow(10.0, static_cast<double>(gen() % 17));
            value = gen() % 8 == 0 ? (gen() % 2 ? 0.0 : -0.0) : std::trunc(value);
            break;
        }
        const int width = 1 + static_cast<int>(gen() % 18);
        const int decimals = static_cast<int>(gen() % 8) - 1;
        const std::string text = Str(value);
        ASSERT_EQ(FitFieldNumber(Val(text), width, decimals), FitByText(text, width, decimals))
            << text << " width " << width << " decimals " << decimals;
        // A formula's result, already at 15 digits, goes in as a number.
        const double result = RoundToFifteenDigits(value);
        ASSERT_EQ(FitFieldNumber(result, width, decimals), FitByText(Str(result), width, decimals)) << value;
        ASSERT_EQ(FitSettledNumber(result, width, decimals), FitByText(Str(result), width, decimals))
            << value;
        // A sum or an average goes in as a number, as its general text would.
        ASSERT_EQ(FitSettledNumber(result, width, decimals), FitFieldValue(text, width, decimals)) << value;
    }
    for (const double x : {HUGE_VAL, -HUGE_VAL, std::nan("")})
        for (int decimals = -1; decimals <= 3; ++decimals)
            EXPECT_EQ(FitSettledNumber(RoundToFifteenDigits(x), 6, decimals),
                      FitFieldValue(Str(x), 6, decimals));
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
