#pragma once
// Number <-> text conversions with the semantics of the original runtime.
// Nothing else in the program parses or prints numbers by hand.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The number at the start of a text: leading blanks, tabs and line feeds are
// skipped, blanks inside the digits are ignored ("1 2" is 12), "&H"/"&O" give
// hexadecimal/octal; a text that does not start with a number gives 0.
double Val(std::string_view text);

// The general form of a double: up to 15 significant digits, a blank before a
// number that is not negative, no leading zero before the point (" .5", "-.25"),
// exponent form outside the plain range (" 1E+16", " 1E-05").
std::string Str(double value);
// The value Val(Str(value)) gives: rounded to 15 significant digits.
double RoundToFifteenDigits(double value);
// Val and Str take shortcuts for plain numbers; these are the general
// conversions they agree with (for tests).
double ValGeneral(std::string_view text);
std::string StrGeneral(double value);
// The same with up to 7 significant digits, for single-precision values.
std::string StrSingle(float value);
// Str without the leading blank (what string concatenation of a number gives).
std::string NumberToText(double value);
std::string NumberToTextSingle(float value);

// A whole number as bare decimal digits ("12", "-3"): counts, variable
// numbers and RTF control-word arguments.
std::string IntegerText(int64_t value);

// A number as printed into the program's text files: one blank (or the minus
// sign) before the digits and one blank after them (" 12 ", "-1 ").
std::string PrintNumber(double value);
std::string PrintNumberSingle(float value);

// Conversions that round half to even. They return nothing on overflow
// (outside -32768..32767 for CInt, the 32-bit range for CLng).
std::optional<int16_t> CInt(double value);
std::optional<int32_t> CLng(double value);
// Saturating forms for callers that have already checked the range.
int16_t CIntClamped(double value);
int32_t CLngClamped(double value);

// Int rounds towards minus infinity, Fix towards zero.
double Int(double value);
double Fix(double value);

// Single-precision storage: the value as a 4-byte real would hold it.
float ToSingle(double value);

// Format pictures: "#" optional digit, "0" required digit, "." decimal point,
// "," thousands grouping, "%" multiply by 100 and append "%". Literal text in
// the picture is copied. Rounds half away from zero like the original.
std::string Format(double value, std::string_view picture);

// Dates as the program stores them: "mm-dd-yyyy".
struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};
std::string FormatDate(const CivilDate& date);
// Accepts "mm-dd-yyyy" and "mm/dd/yyyy"; nothing for a text that is no date.
std::optional<CivilDate> ParseDate(std::string_view text);
// Days from 1899-12-30 (the serial form used for date arithmetic).
int64_t DateSerial(const CivilDate& date);
CivilDate DateFromSerial(int64_t serial);
