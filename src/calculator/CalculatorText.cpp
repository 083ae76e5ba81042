/*
 * Formats results for display, reads numbers back out of box texts and decides which typed keys a
 * box takes. No function here keeps state; the number work goes to the base text routines.
 */
#include "calculator/CalculatorText.h"

#include "base/NumberText.h"

std::string StatisticText(double value) {
    return Format(value, kCalcNumberFormat);
}

std::string ProbabilityText(double value) {
    return Format(value, kProbabilityFormat);
}

std::string StrText(double value) {
    return StrSingle(ToSingle(value));
}

std::string PlainText(double value) {
    return NumberToTextSingle(ToSingle(value));
}

std::string PlainDoubleText(double value) {
    return NumberToText(value);
}

float BoxValue(std::string_view text) {
    return ToSingle(Val(text));
}

double BoxDoubleValue(std::string_view text) {
    return Val(text);
}

KeyAction FilterNumericKey(int keyCode, std::string_view currentText) {
    constexpr int kBackspace = 8;
    constexpr int kEnter = 13;
    constexpr int kMinus = 45;
    constexpr int kPoint = 46;
    if (keyCode == kBackspace) return KeyAction::Accept;
    // A minus needs an empty box: "-5" can be typed from the start, but a minus is refused once
    // "5" stands there.
    if (keyCode == kMinus && currentText.empty()) return KeyAction::Accept;
    if (keyCode >= '0' && keyCode <= '9') return KeyAction::Accept;
    if (keyCode == kEnter) return KeyAction::NextField;
    if (keyCode == kPoint && currentText.find('.') == std::string_view::npos) return KeyAction::Accept;
    return KeyAction::Refuse;
}
