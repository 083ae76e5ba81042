#include "analysis/interpreter/FormulaEvaluator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/StringFunctions.h"

namespace {

bool IsOperatorChar(char c) {
    return c == '^' || c == '*' || c == '/' || c == '+' || c == '-';
}
bool IsExponentLetter(char c) {
    return c == 'E' || c == 'D';
}

void RemoveBlanks(std::string& text) {
    std::erase(text, ' ');
}

std::string UpperNoBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A step result: a number text, a missing value, or a formula error.
struct Step {
    FormulaStatus status = FormulaStatus::Valid;
    std::string text;
    std::string message;
    static Step Missing() { return {FormulaStatus::Missing, {}, {}}; }
    static Step Error(const char* message) { return {FormulaStatus::Error, {}, message}; }
};

std::optional<std::string> NumberText(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return Str(value);
}

// Position after the operand token that starts at `pos` (blanks passed
// over); npos when there is none.
size_t OperandTokenEnd(const std::string& t, size_t& pos) {
    while (pos < t.size() && t[pos] == ' ')
        ++pos;
    if (pos >= t.size()) return std::string::npos;
    size_t i = pos;
    if (IsExponentLetter(t[i])) {
        i += 2;
    } else {
        ++i; // the first character always belongs (a sign)
    }
    while (i < t.size()) {
        char c = t[i];
        if (IsExponentLetter(c)) {
            i += 2; // the exponent's sign belongs to the number
            continue;
        }
        if (IsOperatorChar(c) || c == ' ') break;
        ++i;
    }
    return i > t.size() ? t.size() : i;
}

std::optional<double> Apply(char op, double left, double right) {
    double r = 0;
    switch (op) {
    case '+':
        r = left + right;
        break;
    case '-':
        r = left - right;
        break;
    case '*':
        r = left * right;
        break;
    case '/':
        if (right == 0) return std::nullopt;
        r = left / right;
        break;
    case '^':
        if (right < 0) return std::nullopt;
        r = std::pow(left, right);
        break;
    default:
        return std::nullopt;
    }
    if (!std::isfinite(r)) return std::nullopt;
    return r;
}

// Left to right over a piece, every operator of one rank.
Step LeftToRight(std::string piece) {
    RemoveBlanks(piece);
    std::string acc = "0";
    char pending = '+';
    size_t pos = 0;
    for (;;) {
        size_t start = pos;
        size_t end = OperandTokenEnd(piece, start);
        if (end == std::string::npos) return Step::Error(kFormulaEndsAbruptly);
        std::string operand = piece.substr(start, end - start);
        auto r = Apply(pending, Val(acc), Val(operand));
        if (!r) return Step::Missing();
        auto text = NumberText(*r);
        if (!text) return Step::Missing();
        acc = *text;
        pos = end;
        if (pos >= piece.size() || !IsOperatorChar(piece[pos])) return {FormulaStatus::Valid, acc, {}};
        pending = piece[pos];
        ++pos;
    }
}

// Applies the operator at p: its operands are replaced by their value.
Step OperatorStep(std::string& t, size_t p) {
    size_t rightStart = p + 1;
    size_t rightEnd = OperandTokenEnd(t, rightStart);
    if (rightEnd == std::string::npos) return Step::Missing();
    // Left operand: back over blanks to its last character.
    long i = static_cast<long>(p) - 1;
    while (i >= 0 && t[static_cast<size_t>(i)] == ' ')
        --i;
    if (i < 0) return Step::Missing();
    size_t leftStart = 0;
    for (;;) {
        while (i >= 0 && !IsOperatorChar(t[static_cast<size_t>(i)]) && t[static_cast<size_t>(i)] != ' ')
            --i;
        if (i < 0) {
            leftStart = 0;
            break;
        }
        char c = t[static_cast<size_t>(i)];
        if (c == '+' || c == '-') {
            long b = i - 1;
            while (b >= 0 && t[static_cast<size_t>(b)] == ' ')
                --b;
            if (b >= 0 && IsExponentLetter(t[static_cast<size_t>(b)])) {
                i = b - 1; // an exponent's sign: keep scanning left
                continue;
            }
            if (b < 0 || IsOperatorChar(t[static_cast<size_t>(b)])) {
                leftStart = static_cast<size_t>(i); // a sign of the operand
                break;
            }
        }
        leftStart = static_cast<size_t>(i) + 1;
        break;
    }
    Step r = LeftToRight(t.substr(leftStart, rightEnd - leftStart));
    if (r.status != FormulaStatus::Valid) return r;
    t.replace(leftStart, rightEnd - leftStart, r.text);
    return r;
}

// Powers, then products, then sums of a text without parentheses.
Step EvaluatePiece(std::string t) {
    for (;;) {
        size_t p = t.find('^');
        if (p == std::string::npos) break;
        Step r = OperatorStep(t, p);
        if (r.status != FormulaStatus::Valid) return r;
    }
    for (;;) {
        size_t p = t.find_first_of("*/");
        if (p == std::string::npos) break;
        Step r = OperatorStep(t, p);
        if (r.status != FormulaStatus::Valid) return r;
    }
    return LeftToRight(t);
}

constexpr const char* kFunctionNames[] = {"SQR", "LOG", "SIN", "COS", "TAN", "ASN",
                                          "ATN", "EXP", "ABS", "RND", "INT", "FIX"};

std::optional<double> ApplyFunction(int index, double x, RandomSource& random) {
    double r = 0;
    switch (index) {
    case 0: { // SQR
        if (std::fabs(x) > FLT_MAX) return std::nullopt;
        float xs = ToSingle(x);
        if (xs < 0) return std::nullopt;
        r = xs == 0 ? 0 : std::pow(x, 0.5);
        break;
    }
    case 1: { // LOG
        if (std::fabs(x) > FLT_MAX) return std::nullopt;
        if (ToSingle(x) <= 0) return std::nullopt;
        r = std::log(x);
        break;
    }
    case 2:
        r = std::sin(x);
        break;
    case 3:
        r = std::cos(x);
        break;
    case 4:
        r = std::tan(x);
        break;
    case 5: { // arctangent of x / sqrt(1 - x*x)
        double d = 1 - x * x;
        if (d <= 0) return std::nullopt;
        r = std::atan(x / std::sqrt(d));
        break;
    }
    case 6:
        r = std::atan(x);
        break;
    case 7:
        r = std::exp(x);
        break;
    case 8:
        r = std::fabs(x);
        break;
    case 9:
        r = Int(random.Next() * x) + 1;
        break;
    case 10:
        r = Int(x);
        break;
    case 11:
        r = Fix(x);
        break;
    default:
        return std::nullopt;
    }
    if (!std::isfinite(r)) return std::nullopt;
    return r;
}

// Functions of a plain number, in table order.
Step ResolveFunctions(std::string& t, RandomSource& random) {
    for (int f = 0; f < 12; ++f) {
        std::string_view name = kFunctionNames[f];
        size_t from = 0;
        // Blanks come only with a replaced value: removing them once per name
        // and after each replacement keeps long nested formulas linear here.
        RemoveBlanks(t);
        for (;;) {
            size_t at = t.find(name, from);
            if (at == std::string::npos) break;
            size_t argStart = at + name.size();
            if (argStart < t.size() && t[argStart] == '(') {
                from = argStart; // resolved once its parentheses are
                continue;
            }
            size_t i = argStart;
            if (i < t.size()) {
                if (IsExponentLetter(t[i]))
                    i += 2;
                else
                    ++i;
            }
            while (i < t.size()) {
                char c = t[i];
                if (IsExponentLetter(c)) {
                    i += 2;
                    continue;
                }
                if (IsOperatorChar(c) || c == ')') break;
                ++i;
            }
            if (i > t.size()) i = t.size();
            auto r = ApplyFunction(f, Val(t.substr(argStart, i - argStart)), random);
            if (!r) return Step::Missing();
            t.replace(at, i - at, Str(*r));
            RemoveBlanks(t);
            from = 0;
        }
    }
    return {};
}

} // namespace

bool IsNumberText(std::string_view text) {
    const std::string_view t = TrimBlanks(text);
    if (t.empty()) return false;
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && IsDigit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(t[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < t.size() && IsDigit(t[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    return i == t.size();
}

FormulaResult EvaluateFormula(std::string_view formula, const FormulaRecord& record) {
    RandomSource& random = record.random ? *record.random : *Platform().random;
    std::string t = UpperNoBlanks(formula);

    // Variables. A field enters the formula only as a number token, so no
    // field text can add an operator, a parenthesis or another reference.
    size_t from = 0;
    for (;;) {
        size_t v = t.find('V', from);
        if (v == std::string::npos) break;
        size_t end = v + 1;
        while (end < t.size() && IsDigit(t[end]))
            ++end;
        double n = end > v + 1 ? Val(t.substr(v + 1, end - v - 1)) : 0;
        bool timeSlot = record.timeSeriesSyntax && n == record.specialVariableNumber;
        if (!timeSlot && (n < 0 || n > record.variableCount))
            return {FormulaStatus::Error, {}, kFormulaBadVariable};
        std::string field;
        size_t index = static_cast<size_t>(n);
        if (record.fields && index < record.fields->size()) field = (*record.fields)[index];
        if (!IsNumberText(field)) return {FormulaStatus::Missing, {}, {}};
        std::string number = UpperNoBlanks(field);
        t.replace(v, end - v, number);
        from = v + number.size();
    }

    for (;;) {
        Step f = ResolveFunctions(t, random);
        if (f.status != FormulaStatus::Valid) return {f.status, {}, f.message};
        size_t close = t.find(')');
        if (close == std::string::npos) {
            if (t.find('(') != std::string::npos) return {FormulaStatus::Error, {}, kFormulaMismatched};
            break;
        }
        size_t open = t.rfind('(', close);
        if (open == std::string::npos) return {FormulaStatus::Error, {}, kFormulaMismatched};
        Step inner = EvaluatePiece(t.substr(open + 1, close - open - 1));
        if (inner.status != FormulaStatus::Valid) return {inner.status, {}, inner.message};
        t.replace(open, close - open + 1, inner.text);
    }
    Step r = EvaluatePiece(t);
    return {r.status, r.text, r.message};
}

namespace {

using FormulaStep = CompiledFormula::Step;
using StepKind = CompiledFormula::StepKind;

constexpr int kRndIndex = 9;
constexpr int kMostNesting = 200;
constexpr int kMostStack = 256;

// Reads an upper-case, blank-free formula into steps in postfix order, or
// gives up on a form whose text reading is no plain numeric one.
class FormulaReader {
public:
    FormulaReader(std::string_view text, int variableCount, int specialVariableNumber, bool timeSeriesSyntax,
                  std::vector<FormulaStep>& steps)
        : t_(text), variableCount_(variableCount), special_(specialVariableNumber),
          timeSeries_(timeSeriesSyntax), steps_(steps) {}

    bool Read() { return Sum(0) && pos_ == t_.size(); }

private:
    char Peek() const { return pos_ < t_.size() ? t_[pos_] : '\0'; }

    bool Sum(int nesting) {
        if (nesting > kMostNesting || !Product(nesting)) return false;
        while (Peek() == '+' || Peek() == '-') {
            const char op = t_[pos_++];
            if (!Product(nesting)) return false;
            steps_.push_back({StepKind::Operator, op, 0, 0});
        }
        return true;
    }
    bool Product(int nesting) {
        if (!Power(nesting)) return false;
        while (Peek() == '*' || Peek() == '/') {
            const char op = t_[pos_++];
            if (!Power(nesting)) return false;
            steps_.push_back({StepKind::Operator, op, 0, 0});
        }
        return true;
    }
    bool Power(int nesting) {
        if (!Primary(nesting)) return false;
        while (Peek() == '^') {
            ++pos_;
            if (!Primary(nesting)) return false;
            steps_.push_back({StepKind::Operator, '^', 0, 0});
        }
        return true;
    }
    // A number (a sign may stand before it), a variable, a parenthesis or a
    // function.
    bool Primary(int nesting) {
        const char c = Peek();
        if (c == '+' || c == '-' || IsDigit(c) || c == '.') return Number();
        if (c == 'V') return Variable();
        if (c == '(') return Parenthesis(nesting);
        for (int f = 0; f < 12; ++f) {
            if (f == kRndIndex || t_.compare(pos_, 3, kFunctionNames[f]) != 0) continue;
            pos_ += 3;
            const char a = Peek();
            bool ok = false;
            if (a == '+' || a == '-' || IsDigit(a) || a == '.')
                ok = Number();
            else if (a == 'V')
                ok = Variable();
            else if (a == '(')
                ok = Parenthesis(nesting);
            if (!ok) return false;
            steps_.push_back({StepKind::Function, 0, f, 0});
            return true;
        }
        return false;
    }
    // Digits with a point and an exponent ("E" or "D", a sign, digits).
    bool Number() {
        const size_t start = pos_;
        if (Peek() == '+' || Peek() == '-') ++pos_;
        size_t digits = 0;
        while (IsDigit(Peek())) {
            ++pos_;
            ++digits;
        }
        if (Peek() == '.') {
            ++pos_;
            while (IsDigit(Peek())) {
                ++pos_;
                ++digits;
            }
        }
        if (digits == 0) return false;
        if (Peek() == 'E' || Peek() == 'D') {
            size_t p = pos_ + 1;
            if (p < t_.size() && (t_[p] == '+' || t_[p] == '-')) ++p;
            if (p < t_.size() && IsDigit(t_[p])) {
                pos_ = p;
                while (IsDigit(Peek()))
                    ++pos_;
            }
        }
        steps_.push_back({StepKind::Number, 0, 0, Val(t_.substr(start, pos_ - start))});
        return true;
    }
    bool Variable() {
        ++pos_; // "V"
        const size_t start = pos_;
        while (IsDigit(Peek()))
            ++pos_;
        const double n = pos_ > start ? Val(t_.substr(start, pos_ - start)) : 0;
        const bool timeSlot = timeSeries_ && n == special_;
        if (!timeSlot && (n < 0 || n > variableCount_)) return false; // the text form reports it
        steps_.push_back({StepKind::Variable, 0, static_cast<int>(n), 0});
        return true;
    }
    bool Parenthesis(int nesting) {
        ++pos_; // "("
        if (!Sum(nesting + 1) || Peek() != ')') return false;
        ++pos_;
        steps_.push_back({StepKind::Round, 0, 0, 0});
        return true;
    }

    std::string_view t_;
    size_t pos_ = 0;
    int variableCount_;
    int special_;
    bool timeSeries_;
    std::vector<FormulaStep>& steps_;
};

// A field holding a plain decimal (blanks around it, a sign, digits, one
// point) of at most 15 significant digits: true with what Val gives, read
// in the same one division. Such a field always passes IsNumberText. False
// for every other text, which then goes through IsNumberText and Val.
// `whole` tells a value of no places other than zero: a whole number of at
// most 15 digits, which its general text reads back as.
bool PlainFieldNumberInGeneral(std::string_view text, double& value, bool& whole);
inline bool PlainFieldNumber(std::string_view text, double& value, bool& whole) {
    uint64_t digits = 0;
    if (!ReadDigits(text, digits)) return PlainFieldNumberInGeneral(text, value, whole);
    // What the general reading gives for digits alone: zero is no whole number.
    value = static_cast<double>(digits);
    whole = digits != 0;
    return true;
}

bool PlainFieldNumberInGeneral(std::string_view text, double& value, bool& whole) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    int significant = 0;
    int places = 0;
    bool any = false;
    bool point = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '.') {
            if (point) return false;
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        any = true;
        if (point) ++places;
        if (mantissa != 0 || c != '0') {
            if (++significant > 15) return false;
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        }
    }
    if (!any || places > 22) return false;
    if (mantissa == 0) {
        value = 0.0;
        whole = false;
        return true;
    }
    whole = places == 0;
    const double m = static_cast<double>(mantissa);
    value = places == 0 ? m : m / kPowers[places];
    if (negative) value = -value;
    return true;
}

// What the text form leaves of a value: the number it reads back from the
// value's general text (0 + x first, as its left-to-right step starts).
bool Settle(double x, double& out) {
    const auto sum = Apply('+', 0, x);
    if (!sum) return false;
    out = RoundToFifteenDigits(*sum);
    return true;
}

} // namespace

bool ReadPlainNumberInGeneral(std::string_view text, double& value) {
    bool whole = false;
    return PlainFieldNumberInGeneral(text, value, whole);
}

CompiledFormula::CompiledFormula(std::string_view formula, int variableCount, int specialVariableNumber,
                                 bool timeSeriesSyntax)
    : text_(formula), variableCount_(variableCount) {
    const std::string t = UpperNoBlanks(formula);
    FormulaReader reader(t, variableCount, specialVariableNumber, timeSeriesSyntax, steps_);
    numeric_ = reader.Read();
    int height = 0;
    for (const FormulaStep& step : steps_) {
        if (step.kind == StepKind::Number || step.kind == StepKind::Variable) ++height;
        if (step.kind == StepKind::Operator) --height;
        depth_ = std::max(depth_, height);
    }
    if (depth_ > kMostStack) numeric_ = false;
    if (numeric_) {
        for (const FormulaStep& step : steps_)
            if (step.kind == StepKind::Variable) variables_.push_back(step.index);
        singleVariable_ = steps_.size() == 1 && steps_[0].kind == StepKind::Variable;
    } else {
        steps_.clear();
        // Every number after a "V" may be read as a variable.
        for (size_t v = t.find('V'); v != std::string::npos; v = t.find('V', v + 1)) {
            size_t end = v + 1;
            while (end < t.size() && IsDigit(t[end]))
                ++end;
            const double n = end > v + 1 ? Val(std::string_view(t).substr(v + 1, end - v - 1)) : 0;
            if (n >= 0 && n < 1e9) variables_.push_back(static_cast<int>(n));
        }
    }
    std::sort(variables_.begin(), variables_.end());
    variables_.erase(std::unique(variables_.begin(), variables_.end()), variables_.end());
}

namespace {

// The number in a variable's field of the record, and whether it is a whole
// number other than zero (what settling it gives); false when the field has
// no number. A field beyond the list is empty: no number.
[[gnu::always_inline]] inline bool VariableNumber(const FormulaRecord& record, int variable, double& number,
                                                  bool& whole) {
    const auto index = static_cast<size_t>(variable);
    if (!record.fields || index >= record.fields->size()) return false;
    const std::string& field = (*record.fields)[index];
    if (PlainFieldNumber(field, number, whole)) return true;
    if (!IsNumberText(field)) return false;
    number = Val(field);
    whole = false;
    return true;
}

} // namespace

FormulaStatus CompiledFormula::EvaluateNumber(const FormulaRecord& record, double& value,
                                              std::string& message) const {
    if (!numeric_) {
        FormulaResult r = EvaluateFormula(text_, record);
        if (r.Status == FormulaStatus::Valid) value = Val(r.value);
        message = std::move(r.Message);
        return r.Status;
    }
    if (singleVariable_) {
        // The steps below for one variable: its field's number, settled.
        double number = 0;
        bool whole = false;
        if (!VariableNumber(record, steps_[0].index, number, whole)) return FormulaStatus::Missing;
        value = number;
        if (!whole && !Settle(number, value)) return FormulaStatus::Missing;
        return FormulaStatus::Valid;
    }
    // Values and whether each is already what its general text reads back
    // as: results of steps are, numbers and fields are not.
    double stack[kMostStack];
    bool settled[kMostStack];
    int top = 0;
    for (const FormulaStep& step : steps_) {
        switch (step.kind) {
        case StepKind::Number:
            settled[top] = false;
            stack[top++] = step.value;
            break;
        case StepKind::Variable: {
            double number = 0;
            bool whole = false;
            if (!VariableNumber(record, step.index, number, whole)) return FormulaStatus::Missing;
            // A whole number other than zero is what settling it gives.
            settled[top] = whole;
            stack[top++] = number;
            break;
        }
        case StepKind::Operator: {
            const double right = stack[--top];
            double left = stack[top - 1];
            if (!settled[top - 1] && !Settle(left, left)) return FormulaStatus::Missing;
            const auto r = Apply(step.op, left, right);
            if (!r) return FormulaStatus::Missing;
            stack[top - 1] = RoundToFifteenDigits(*r);
            settled[top - 1] = true;
            break;
        }
        case StepKind::Round:
            if (!settled[top - 1] && !Settle(stack[top - 1], stack[top - 1])) return FormulaStatus::Missing;
            settled[top - 1] = true;
            break;
        case StepKind::Function: {
            // RND never comes here: its draws follow the order of the text.
            RandomSource& random = record.random ? *record.random : *Platform().random;
            const auto r = ApplyFunction(step.index, stack[top - 1], random);
            if (!r) return FormulaStatus::Missing;
            stack[top - 1] = RoundToFifteenDigits(*r);
            settled[top - 1] = true;
            break;
        }
        }
    }
    value = stack[0];
    if (!settled[0] && !Settle(stack[0], value)) return FormulaStatus::Missing;
    return FormulaStatus::Valid;
}

FormulaResult CompiledFormula::Evaluate(const FormulaRecord& record) const {
    if (!numeric_) return EvaluateFormula(text_, record);
    double value = 0;
    std::string message;
    const FormulaStatus status = EvaluateNumber(record, value, message);
    return {status, status == FormulaStatus::Valid ? Str(value) : std::string(), std::move(message)};
}

namespace {

// A number text in exponent form written out in plain digits.
std::string ExpandExponent(std::string v) {
    size_t e = v.find_first_of("ED");
    if (e == std::string::npos) return v;
    std::string mantissa = v.substr(0, e);
    int exponent = static_cast<int>(Val(v.substr(e + 1)));
    if (mantissa.find('.') == std::string::npos) mantissa += ".0";
    size_t point = mantissa.find('.');
    std::string after = mantissa.substr(point + 1);
    if (exponent < 0) {
        // sign position, ".", |e| - 1 zeros, the digit, the digits after the point
        std::string out(1, mantissa[0]);
        out += '.';
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += mantissa.substr(1, point - 1);
        out += after;
        return out;
    }
    std::string out = mantissa.substr(0, 2) + after;
    size_t have = after.size();
    if (static_cast<size_t>(exponent) > have) out.append(static_cast<size_t>(exponent) - have, '0');
    return out;
}

} // namespace

namespace {

// std::pow(10, n), worked out once for the counts of decimals fields have.
double PowerOfTen(int n) {
    constexpr int kLow = -32;
    constexpr int kHigh = 32;
    static const auto table = [] {
        std::array<double, kHigh - kLow + 1> t{};
        for (int i = kLow; i <= kHigh; ++i)
            t[static_cast<size_t>(i - kLow)] = std::pow(10.0, i);
        return t;
    }();
    return n >= kLow && n <= kHigh ? table[static_cast<size_t>(n - kLow)] : std::pow(10.0, n);
}

} // namespace

namespace {

// The rounding of a value text to `decimals` places, on the number the text
// reads as: halves upward, and no change when the scale overflows.
double RoundedNumber(double number, int decimals) {
    double scale = PowerOfTen(decimals);
    double x = number + 5 * PowerOfTen(-(decimals + 1));
    double rounded = std::floor(x * scale) / scale;
    // So many places that the scale overflows: no double changes by rounding.
    if (std::isfinite(rounded)) x = rounded;
    return x;
}

} // namespace

std::string RoundValueText(std::string_view valueText, int decimals) {
    return ExpandExponent(Str(RoundedNumber(Val(valueText), decimals)));
}

std::string FitFieldValue(std::string_view valueText, int width, int decimals) {
    return FitFieldNumber(Val(valueText), width, decimals);
}

namespace {

// The text the steps below give before the width check, for 0 to 4
// decimals and a rounded value of at most 15 digits: the rounded value is
// then exactly its digits over 10^decimals, and its general text those
// digits (trailing zeros dropped, no leading zero before the point), which
// the steps pad to `decimals` places, put at the end of `buffer` from
// `text` on. False when the steps must run.
bool FixedPlacesText(double number, int decimals, char (&buffer)[32], const char*& text) {
    if (decimals < 0 || decimals > 4) return false;
    const double scale = PowerOfTen(decimals);
    const double x = number + 5 * PowerOfTen(-(decimals + 1));
    const double scaled = std::floor(x * scale);
    if (!(std::fabs(scaled) < 1e15)) return false; // NaN too
    const auto digits = static_cast<uint64_t>(std::fabs(scaled));
    char* end = buffer + sizeof buffer;
    char* p = end;
    if (decimals == 0) {
        uint64_t n = digits;
        do {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
    } else {
        uint64_t n = digits;
        for (int i = 0; i < decimals; ++i) {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        }
        *--p = '.';
        // A whole part of zero shows no digit, except for zero itself.
        if (n != 0 || digits == 0) {
            do {
                *--p = static_cast<char>('0' + n % 10);
                n /= 10;
            } while (n != 0);
        }
    }
    if (scaled < 0) *--p = '-';
    text = p;
    return true;
}

// `number` is the value as its general text reads back: the text steps below
// work on that number where the text form reads a text it has just written.
// The text goes into `out`.
void FitNumber(std::string& out, double value, double number, int width, int decimals) {
    // Places beyond a double's smallest magnitude show nothing more; a
    // negative count other than -1 is no count of places.
    constexpr int kMostDecimals = 330;
    if (decimals > kMostDecimals) decimals = kMostDecimals;
    if (decimals < -1) decimals = 0;
    if (decimals == -1 && std::fabs(value) < 1e15 && value == std::trunc(value)) {
        // A whole number of at most 15 digits: its general text is its
        // digits (and sign), which the steps below keep when they fit.
        char digits[24];
        const char* const end =
            std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(value)).ptr;
        // (clear and append: no general replacement for a few digits)
        out.clear();
        if (end - digits <= width) out.append(digits, static_cast<size_t>(end - digits));
        return;
    }
    std::string v;
    bool toStep5 = false;
    char fixed[32];
    const char* fixedText = nullptr;
    if (FixedPlacesText(number, decimals, fixed, fixedText)) {
        // No leading blank: a text that fits is what the steps below keep.
        const auto length = static_cast<size_t>(fixed + sizeof fixed - fixedText);
        if (static_cast<int>(length) <= width) {
            out.clear();
            out.append(fixedText, length);
            return;
        }
        v.assign(fixedText, length);
        toStep5 = true;
    } else if (decimals == -1) {
        if (value != Fix(value)) {
            // Digits of the whole part less the leading blank; a "-" counts.
            std::string whole = Str(Fix(value));
            int k = static_cast<int>(whole.size()) - (whole[0] == ' ' ? 1 : 0);
            if (Fix(value) == 0) k = 0;
            int places = width - k - 1;
            if (places < 0) places = 0; // no room for decimals: the width check decides
            v = ExpandExponent(Str(RoundedNumber(number, places)));
            toStep5 = true;
        } else {
            v = Str(value);
        }
    } else {
        v = ExpandExponent(Str(RoundedNumber(number, decimals)));
    }
    if (!toStep5) {
        if (decimals == 0) {
            v = ExpandExponent(Str(Fix(Val(v))));
        } else if (decimals == -1) {
            v = ExpandExponent(std::move(v));
            size_t point = v.find('.');
            if (point != std::string::npos) v.resize(point);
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
        if (point == std::string::npos) {
            v = " ";
        } else {
            int q = static_cast<int>(point) + 1;
            if (q - 1 > width)
                v = " ";
            else if (q == width)
                v = v.substr(0, static_cast<size_t>(width > 0 ? width - 1 : 0));
            else
                v = v.substr(0, static_cast<size_t>(width));
        }
    }
    if (!v.empty() && v[0] == ' ') v.erase(0, 1);
    out = std::move(v);
}

} // namespace

std::string FitFieldNumber(double value, int width, int decimals) {
    std::string out;
    FitNumber(out, value, RoundToFifteenDigits(value), width, decimals);
    return out;
}

std::string FitSettledNumber(double value, int width, int decimals) {
    std::string out;
    FitNumber(out, value, value, width, decimals);
    return out;
}

void PutSettledNumber(std::string& field, double value, int width, int decimals) {
    // FitNumber's whole numbers of at most 15 digits with as many places as
    // the width leaves room for (none), without its other steps: the digits
    // and sign when they fit, else a blank field.
    if (decimals == -1 && value > -1e15 && value < 1e15 &&
        static_cast<double>(static_cast<int64_t>(value)) == value) {
        const auto whole = static_cast<int64_t>(value);
        uint64_t n = whole < 0 ? static_cast<uint64_t>(-whole) : static_cast<uint64_t>(whole);
        char digits[24];
        char* const end = digits + sizeof digits;
        char* p = end;
        do {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        if (whole < 0) *--p = '-';
        field.clear();
        if (end - p <= width) field.append(p, static_cast<size_t>(end - p));
        return;
    }
    FitNumber(field, value, value, width, decimals);
}
