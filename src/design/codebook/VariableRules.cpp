#include "design/codebook/VariableRules.h"

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "study/CodebookTables.h"

namespace {

// Characters a name may not hold; each becomes "_".
constexpr std::string_view kForbiddenNameCharacters = " ~!@#$%^&*()-=+`{}[]:;'<>,.?/";
// Characters a numeric variable's code may hold.
constexpr std::string_view kNumericCodeCharacters = "0123456789 +-.#";

// The value of a plain number at the start of a text: blanks, an optional
// sign, digits and an optional point with digits ('5.2x' gives 5.2). Nothing
// else counts, so '&H5' or '+ 5' give 0.
double LeadingNumber(std::string_view text) {
    size_t end = text.find_first_not_of(' ');
    if (end == std::string_view::npos) return 0.0;
    if (text[end] == '+' || text[end] == '-') ++end;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
    }
    return Val(text.substr(0, end));
}

void Fail(int16_t& errorFlag, std::string& message, std::string text) {
    errorFlag = -1;
    message = std::move(text);
}

} // namespace

void CheckVariableName(std::string& name, int16_t& errorFlag, std::string& message) {
    errorFlag = 0;
    name = Trim(name);
    if (name.empty()) return;
    for (char& c : name)
        if (kForbiddenNameCharacters.find(c) != std::string_view::npos) c = '_';
    if (IsDigit(name[0])) {
        Fail(errorFlag, message, "Variable names cannot begin with a number.");
    } else if (name.size() > 1 && (name[0] == 'V' || name[0] == 'v') && IsDigit(name[1])) {
        Fail(errorFlag, message,
             std::string("Variable names cannot begin with Vx.") + std::string(CRLF) +
                 "(Where x is a number).");
    }
}

void CheckVariableFormat(std::string& format, int16_t& errorFlag, std::string& message) {
    errorFlag = 0;
    format = Trim(format);
    if (format.empty()) {
        Fail(errorFlag, message, "A format for this variable must be specified.");
        return;
    }
    if (format[0] != 'N' && format[0] != 'A') {
        if (LeadingNumber(format) > 0) {
            format.insert(0, "N");
        } else {
            Fail(errorFlag, message, "The format must begin with N or A.");
            return;
        }
    }
    if (format.size() == 1) {
        Fail(errorFlag, message, "The format must specify a field width.");
        return;
    }
    const std::string_view rest = std::string_view(format).substr(1);
    for (char c : rest) {
        if (!IsDigit(c) && c != '.') {
            Fail(errorFlag, message, "The field width contains a non-numeric character.");
            return;
        }
    }
    // Only digits and points are left, so the value cannot be out of range
    // for a double; compare it as such rather than as a clamped integer.
    const double width = Fix(Val(rest));
    if (width < 1) {
        Fail(errorFlag, message, "The field width must be greater than zero.");
        return;
    }
    const size_t point = format.find('.');
    if (point == format.size() - 1) {
        Fail(errorFlag, message, "The last character cannot be a decimal point.");
        return;
    }
    const bool hasPoint = point != std::string::npos;
    const double decimals = hasPoint ? Val(std::string_view(format).substr(point + 1)) : 0.0;
    if (format[0] == 'A') {
        if (hasPoint) Fail(errorFlag, message, "The decimal point is not valid for an alpha variable.");
        return;
    }
    if (width > 22) {
        Fail(errorFlag, message, "The maximum field width for a numeric variable is 22.");
    } else if (hasPoint && decimals >= width) {
        Fail(errorFlag, message, "The number of decimal places must be less than the field length.");
    }
}

void CheckValueLabels(int16_t n, std::string_view text, int16_t& errorFlag, std::string& message,
                      int& errorStart, int& errorLength) {
    errorFlag = 0;
    if (TrimBlanks(text).empty()) return;
    const CodebookTables& cb = Codebook();
    const std::string empty;
    const std::string& format = (n >= 0 && n < kCodebookTableSize) ? cb.VarFormats[n] : empty;
    const bool alpha = !format.empty() && format[0] == 'A';
    const int width = FieldWidth(format);
    const std::string word = alpha ? "response code" : "response value";
    errorLength = 0;

    size_t p = 0;
    while (p < text.size()) {
        size_t end = text.find(LineBreakMarker, p);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(p, end - p);
        errorStart = static_cast<int>(p);
        p = end + LineBreakMarker.size();
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        errorLength = static_cast<int>(equals);
        const std::string_view code = line.substr(0, equals);
        if (code.empty()) continue;
        if (static_cast<long long>(code.size()) > width) {
            Fail(errorFlag, message, "The " + word + " is longer than the field length.");
            return;
        }
        if (alpha) continue;
        for (char c : code) {
            if (kNumericCodeCharacters.find(c) == std::string_view::npos) {
                Fail(errorFlag, message, "A non-numeric character is in the " + word + ".");
                return;
            }
        }
    }
}

namespace {

bool NameTaken(const std::string& name, int k) {
    const CodebookTables& cb = Codebook();
    for (int i = 1; i <= cb.VarCount && i < kCodebookTableSize; ++i) {
        if (i == k || cb.VarNames[i].empty()) continue;
        if (EqualsNoCase(cb.VarNames[i], name)) return true;
    }
    return false;
}

// The next name of a series: 'Q_1' -> 'Q_2', 'AGE_' -> 'AGE_1', 'Q' -> 'Q_2'.
void NextSeriesName(std::string& name) {
    const size_t length = name.size();
    if (length < 3) {
        name += "_2";
        return;
    }
    const size_t bar = name.find('_', length - 3);
    if (bar == std::string::npos) {
        name += "_2";
        return;
    }
    if (bar == length - 1) {
        name += "1";
        return;
    }
    const std::string_view digits = std::string_view(name).substr(bar + 1);
    for (char c : digits) {
        if (!IsDigit(c)) {
            name += "_2";
            return;
        }
    }
    const double number = Val(digits);
    name = name.substr(0, bar + 1) + NumberToText(number + 1);
}

} // namespace

void MakeUniqueName(std::string& name, int16_t k) {
    if (name.empty()) return;
    while (NameTaken(name, k))
        NextSeriesName(name);
}
