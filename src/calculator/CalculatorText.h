#pragma once
// The number texts, input reading and key filter that every calculator dialog
// shares. Strings are Windows-1252 bytes, like every core text.

#include <string>
#include <string_view>

inline constexpr const char* kCalcNumberFormat = "#########0.##0";
inline constexpr const char* kProbabilityFormat = ".###0";
inline constexpr const char* kCRLF = "\r\n";
// The plus-minus sign (Windows-1252).
inline constexpr const char* kPlusMinus = "\xB1";

// A statistic in the calculator's number format: three decimals (1.960).
std::string StatisticText(double value);
// A probability with four decimals and no zero before the point (.0500).
std::string ProbabilityText(double value);
// The general text of a single-precision value with its leading blank for a
// value that is not negative (" 10", " .5", "-2").
std::string StrText(double value);
// The same without the leading blank ("10", ".5").
std::string PlainText(double value);
// The general text of a value typed as a double (degrees of freedom), no blank.
std::string PlainDoubleText(double value);

// What a box holds: the number at the start of its text, in single precision.
float BoxValue(std::string_view text);
// The same in double precision (degrees of freedom are kept as typed).
double BoxDoubleValue(std::string_view text);

enum class KeyAction {
    Accept,   // the key goes into the box
    Refuse,   // a beep, the key is dropped
    NextField // the key is dropped and the focus moves on (Enter)
};
// The key filter of every calculator input box: Backspace, digits, a minus
// into an empty box and one point pass; Enter moves on; anything else beeps.
KeyAction FilterNumericKey(int keyCode, std::string_view currentText);
