#pragma once
// COMPUTE formulas evaluated on one record, and numbers stored into fixed
// fields. The evaluator rewrites the formula text step by step; every
// intermediate value passes through the general number text (Str), so
// intermediates carry at most 15 significant digits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RandomSource;

// What a formula sees of the current record.
struct FormulaRecord {
    // Field texts by variable number (entry 0 the record number).
    const std::vector<std::string>* fields = nullptr;
    int variableCount = 0;
    int specialVariableNumber = 2001;
    bool timeSeriesSyntax = false;
    RandomSource* random = nullptr; // RND; the platform's source when null
};

enum class FormulaStatus { Valid, Missing, Error };

struct FormulaResult {
    FormulaStatus Status = FormulaStatus::Valid;
    std::string value;   // general number text when valid
    std::string Message; // the formula error when status is Error
};

inline constexpr const char* kFormulaEndsAbruptly = "Formula ends abruptly.";
inline constexpr const char* kFormulaBadVariable = "Bad variable name or number in formula.";
inline constexpr const char* kFormulaMismatched = "Mismatched parenthesis in formula.";

FormulaResult EvaluateFormula(std::string_view formula, const FormulaRecord& record);

// A formula read once for a whole pass and evaluated on numbers. It gives
// what EvaluateFormula gives, value for value and message for message: every
// step's result is rounded to 15 significant digits as the text form does,
// operators keep their ranks and order, a sign binds to the number it stands
// before. Formulas whose text rules have no plain numeric reading (a sign
// before a variable, a function or a parenthesis; RND, whose draws follow the
// text's order; letters that are no function; a variable beyond the
// procedure's) are evaluated by EvaluateFormula itself.
class CompiledFormula {
public:
    CompiledFormula() = default;
    CompiledFormula(std::string_view formula, int variableCount, int specialVariableNumber,
                    bool timeSeriesSyntax);

    // Whether the formula is evaluated on numbers (else as text).
    bool IsNumeric() const { return numeric_; }
    // The result as EvaluateFormula gives it.
    FormulaResult Evaluate(const FormulaRecord& record) const;
    // The result as a number: Valid with the value (what Val of the result
    // text gives), Missing, or Error with the message.
    FormulaStatus EvaluateNumber(const FormulaRecord& record, double& value, std::string& message) const;
    // The variable numbers the formula reads.
    const std::vector<int>& Variables() const { return variables_; }
    // What it was read from.
    const std::string& Text() const { return text_; }
    int VariableCount() const { return variableCount_; }

    enum class StepKind : unsigned char { Number, Variable, Operator, Round, Function };
    struct Step {
        StepKind kind = StepKind::Number;
        char op = 0;      // Operator: + - * / ^
        int index = 0;    // Variable: its number; Function: its place in the table
        double value = 0; // Number: its value
    };

private:
    std::string text_;
    std::vector<Step> steps_;
    std::vector<int> variables_;
    int depth_ = 0;
    int variableCount_ = 0;
    bool numeric_ = false;
    bool singleVariable_ = false; // numeric, and one variable's value alone
};

// True when the text (blanks around it ignored) is one number: sign, digits,
// one point, an "E" or "D" exponent. Field texts must pass this to enter a
// formula.
bool IsNumberText(std::string_view text);

// The text StoreFieldValue puts into a field of `width` characters for the
// value text with `decimals` places (-1: as many as the width leaves room for).
// An empty result is a missing value.
std::string FitFieldValue(std::string_view valueText, int width, int decimals);
// The same for a value already read from its text.
std::string FitFieldNumber(double value, int width, int decimals);
// The same for a value already at 15 significant digits (what Val of its
// general text gives, as a formula's result is).
std::string FitSettledNumber(double value, int width, int decimals);
// FitSettledNumber's text put into `field` in place (a short text takes no
// allocation of a string of its own).
void PutSettledNumber(std::string& field, double value, int width, int decimals);

// A text of 1 to 15 digits after any blanks and nothing else (no sign,
// point or blank after them), the most common field: true with its value.
inline bool ReadDigits(std::string_view text, uint64_t& value) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    if (n - i - 1 >= 15) return false;
    uint64_t m = 0;
    for (; i < n; ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (digit > 9) return false;
        m = m * 10 + digit;
    }
    value = m;
    return true;
}

// A text that is a plain decimal (blanks around it, a sign, digits, one
// point) of at most 15 significant digits: true with what Val gives. False
// for every other text, which Val must then read.
bool ReadPlainNumberInGeneral(std::string_view text, double& value);
inline bool ReadPlainNumber(std::string_view text, double& value) {
    uint64_t digits = 0;
    if (!ReadDigits(text, digits)) return ReadPlainNumberInGeneral(text, value);
    value = static_cast<double>(digits);
    return true;
}

// Rounds a value text to `decimals` places (halves upward) and writes it out
// in plain digits.
std::string RoundValueText(std::string_view valueText, int decimals);
