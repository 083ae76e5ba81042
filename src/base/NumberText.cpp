#include "base/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/StringFunctions.h"

// Parsing and printing go through from_chars/to_chars: unlike strtod and
// printf they ignore the C locale, which a desktop session may set to one
// with a decimal comma.

namespace {

int Upper(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Reads a text the way Val does: blanks, tabs and line feeds anywhere are
// passed over as if they were not there.
class NumberReader {
public:
    explicit NumberReader(std::string_view text) : text_(text) {}

    int Peek() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n'))
            ++pos_;
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
    }
    void Next() {
        Peek();
        if (pos_ < text_.size()) ++pos_;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// "&H" and "&O" numbers: up to 16 bits they are Integers and wrap to a
// negative value above &H7FFF, up to 32 bits Longs ("&HFFFF" is -1, while
// "&HFFFF&" with the Long suffix and "&H10000" are positive).
double RadixValue(NumberReader& reader, int radix) {
    double value = 0.0; // exact up to 2^53, far beyond a Long
    bool any = false;
    for (;;) {
        const int c = Upper(reader.Peek());
        int digit = -1;
        if (IsDigit(c))
            digit = c - '0';
        else if (radix == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= radix) break;
        reader.Next();
        any = true;
        value = value * radix + digit;
    }
    if (!any) return 0.0;
    const bool longSuffix = reader.Peek() == '&';
    if (value <= 0xFFFF && !longSuffix) return static_cast<int16_t>(static_cast<uint16_t>(value));
    if (value <= 0xFFFFFFFF) return static_cast<int32_t>(static_cast<uint32_t>(value));
    // Wider than a Long: the original runtime overflows; give the plain value.
    return value;
}

// Decimal exponent of the leading digit, for telling overflow from underflow.
int64_t LeadingExponent(const std::string& intDigits, const std::string& fracDigits, int64_t writtenExp) {
    const auto first = intDigits.find_first_not_of('0');
    if (first != std::string::npos) return static_cast<int64_t>(intDigits.size() - first) - 1 + writtenExp;
    const auto frac = fracDigits.find_first_not_of('0');
    return -static_cast<int64_t>(frac) - 1 + writtenExp;
}

// Str writes the largest double as 1.79769313486232E+308, a little above it.
bool ExceedsLargestGeneralForm(const std::string& allDigits) {
    constexpr std::string_view kLargest = "179769313486232";
    std::string_view digits(allDigits);
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    for (size_t i = 0; i < digits.size(); ++i) {
        const char limit = i < kLargest.size() ? kLargest[i] : '0';
        if (digits[i] != limit) return digits[i] > limit;
    }
    return false;
}

template <typename T> std::string GeneralForm(T value, int precision) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    if (value == 0) return "0"; // negative zero too
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c == 'e') c = 'E';
    if (text.compare(0, 2, "0.") == 0)
        text.erase(0, 1);
    else if (text.compare(0, 3, "-0.") == 0)
        text.erase(1, 1);
    return text;
}

std::string WithSignPosition(std::string text) {
    return text[0] == '-' ? text : " " + text;
}

// Round half to even, independent of the floating-point rounding mode.
double RoundHalfEven(double value) {
    const double lower = std::floor(value);
    const double diff = value - lower;
    if (diff > 0.5) return lower + 1.0;
    if (diff < 0.5) return lower;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

// A finite value as decimal digits: value = 0.digits * 10^point.
struct DecimalDigits {
    std::string digits; // no leading zero; empty for zero
    int point = 0;
};

DecimalDigits ToDecimal15(double magnitude) {
    DecimalDigits d;
    if (magnitude == 0) return d;
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    const auto e = text.find('e');
    for (size_t i = 0; i < e; ++i)
        if (IsDigit(text[i])) d.digits += text[i];
    int exponent = 0;
    const char* expStart = text.data() + e + 1;
    if (*expStart == '+') ++expStart;
    std::from_chars(expStart, text.data() + text.size(), exponent);
    d.point = exponent + 1;
    return d;
}

// Rounds half away from zero (the digits are a magnitude) to `decimals` places.
void RoundDecimal(DecimalDigits& d, int decimals) {
    if (d.digits.empty()) return;
    const int keep = d.point + decimals;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    if (keep >= static_cast<int>(d.digits.size())) return;
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9')
            d.digits[static_cast<size_t>(i--)] = '0';
        if (i >= 0) {
            ++d.digits[static_cast<size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    if (d.digits.find_first_not_of('0') == std::string::npos) d.digits.clear();
}

char DigitAt(const DecimalDigits& d, int index) {
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(index)]
                                                                   : '0';
}

bool IsLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int64_t year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return CivilDate{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

const int64_t kSerialEpoch = DaysFromCivil(1899, 12, 30);
// Keeps the year of a serial within an int.
constexpr int64_t kSerialLimit = 300'000'000'000;

// --- Shortcuts for the common forms ---------------------------------------
// Val and Str take these for plain numbers; anything else goes the general
// way above. Both give the same results bit for bit (tested against the
// general forms over millions of values).

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kPowersOfTen[] = {1ULL,
                                     10ULL,
                                     100ULL,
                                     1000ULL,
                                     10000ULL,
                                     100000ULL,
                                     1000000ULL,
                                     10000000ULL,
                                     100000000ULL,
                                     1000000000ULL,
                                     10000000000ULL,
                                     100000000000ULL,
                                     1000000000000ULL,
                                     10000000000000ULL,
                                     100000000000000ULL,
                                     1000000000000000ULL,
                                     10000000000000000ULL,
                                     100000000000000000ULL,
                                     1000000000000000000ULL};

// A plain decimal number (blanks before it, a sign, digits, a point, blanks
// after it) of at most 15 significant digits: mantissa / 10^places is one
// correctly rounded division of two exact doubles. False for anything else.
bool FastVal(std::string_view text, double& value) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p == ' ')
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    int digits = 0; // significant digits taken into the mantissa
    int places = 0; // digits after the point
    bool any = false;
    while (p < end && IsDigit(*p)) {
        any = true;
        if (mantissa != 0 || *p != '0') {
            if (++digits > 15) return false;
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        }
        ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && IsDigit(*p)) {
            any = true;
            if (mantissa != 0 || *p != '0') {
                if (++digits > 15) return false;
                mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
            }
            ++places;
            ++p;
        }
    }
    if (p < end) {
        const char c = *p;
        // Blanks inside a number, exponents and radix prefixes go the general way.
        if (c == '\t' || c == '\n' || c == '&' || c == 'E' || c == 'e' || c == 'D' || c == 'd') return false;
        if (c == ' ') {
            for (const char* q = p; q < end; ++q)
                if (*q != ' ') return false;
        } else if (!any && c == '.') {
            return false;
        }
    }
    if (!any && p < end && *p == ' ') return false; // "- 5": the general way
    if (mantissa == 0) {
        value = 0.0;
        return true;
    }
    if (places > 22) return false;
    const double m = static_cast<double>(mantissa); // exact: below 10^15
    value = places == 0 ? m : m / kExactPowersOfTen[places];
    if (negative) value = -value;
    return true;
}

// The 15 significant digits of |value| for decimal exponent e (10^e <= |value|
// < 10^(e+1)), rounded half to even on the exact binary value, for e from -4
// to 14. Returns the digits as an integer, or 0 when e was not the exponent
// (the caller then adjusts e).
struct FifteenDigits {
    uint64_t digits = 0; // 10^14 <= digits < 10^15
    int exponent = 0;    // decimal exponent of the first digit
};

// Decimal exponents of the powers of ten from 1E-04 to 1E+15, for a first
// guess that the exact arithmetic below checks.
constexpr double kDecadeStarts[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                                    1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool FifteenDigitsOf(double magnitude, FifteenDigits& out) {
    // Only values whose general form is plain: 1E-04 <= value < 1E+15.
    if (!(magnitude >= 1e-4 && magnitude < 1e15)) return false;
    uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>(bits >> 52); // a normal number: the sign is 0
    const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int shift = 1075 - biased; // value = mantissa / 2^shift; from 3 to 66 here
    // floor(log10(2^(biased - 1023))): the exponent or one below it.
    int e = ((biased - 1023) * 78913) >> 18;
    if (e + 1 <= 15 && magnitude >= kDecadeStarts[e + 1 + 4]) ++e;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (e < -4 || e > 14) return false;
        const int k = 14 - e; // 0..18
        const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * kPowersOfTen[k];
        unsigned __int128 whole = scaled >> shift;
        if (whole < kPowersOfTen[14]) {
            --e;
            continue;
        }
        if (whole >= kPowersOfTen[15]) {
            ++e;
            continue;
        }
        const unsigned __int128 rest = scaled - (whole << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
        if (whole == kPowersOfTen[15]) {
            // Rounded up into the next decade.
            out.digits = kPowersOfTen[14];
            out.exponent = e + 1;
            return out.exponent <= 14;
        }
        out.digits = static_cast<uint64_t>(whole);
        out.exponent = e;
        return true;
    }
    return false;
}

// Room for the longest plain general form: sign, 15 digits, a point and up
// to 3 zeros after it.
constexpr size_t kShortFormSize = 32;

// The general form of a value in the plain range, written at `out`; its
// length, or 0 when the value needs the general way.
size_t ShortGeneralForm(double value, char* out) {
    if (value == 0) {
        out[0] = '0';
        return 1;
    }
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        // A whole number: its digits.
        char digits[16];
        auto n = static_cast<uint64_t>(std::fabs(value));
        int count = 0;
        while (n != 0) {
            digits[15 - count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        }
        char* p = out;
        if (value < 0) *p++ = '-';
        std::memcpy(p, digits + 16 - count, static_cast<size_t>(count));
        return static_cast<size_t>(p - out + count);
    }
    FifteenDigits d;
    if (!FifteenDigitsOf(std::fabs(value), d)) return 0;
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digits[16];
    // Seven digits and eight digits, each in 32-bit steps of two.
    auto high = static_cast<uint32_t>(d.digits / 100000000);
    auto low = static_cast<uint32_t>(d.digits % 100000000);
    for (int i = 14; i > 7; i -= 2) {
        std::memcpy(digits + i - 1, kPairs + 2 * (low % 100), 2);
        low /= 100;
    }
    for (int i = 6; i > 0; i -= 2) {
        std::memcpy(digits + i - 1, kPairs + 2 * (high % 100), 2);
        high /= 100;
    }
    digits[0] = static_cast<char>('0' + high);
    int count = 15;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    char* p = out;
    if (value < 0) *p++ = '-';
    if (d.exponent >= 0) {
        const int whole = d.exponent + 1;
        for (int i = 0; i < whole; ++i)
            *p++ = i < count ? digits[i] : '0';
        if (count > whole) {
            *p++ = '.';
            for (int i = whole; i < count; ++i)
                *p++ = digits[i];
        }
    } else {
        *p++ = '.';
        for (int i = 0; i < -d.exponent - 1; ++i)
            *p++ = '0';
        for (int i = 0; i < count; ++i)
            *p++ = digits[i];
    }
    return static_cast<size_t>(p - out);
}

// Val(Str(value)) without the text: the 15 digits divided by an exact power
// of ten, one correctly rounded division as reading the text back does.
bool FastRoundFifteen(double value, double& rounded) {
    // Whole numbers of up to 15 digits are written and read back unchanged.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        rounded = value + 0.0; // no negative zero
        return true;
    }
    FifteenDigits d;
    if (!FifteenDigitsOf(std::fabs(value), d)) return false;
    const int places = 14 - d.exponent; // 0..18
    const double r = static_cast<double>(d.digits) / kExactPowersOfTen[places];
    rounded = value < 0 ? -r : r;
    return true;
}

} // namespace

double ValGeneral(std::string_view text) {
    NumberReader reader(text);
    int c = reader.Peek();
    if (c == '&') {
        reader.Next();
        c = Upper(reader.Peek());
        if (c != 'H' && c != 'O') return 0.0;
        reader.Next();
        return RadixValue(reader, c == 'H' ? 16 : 8);
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        reader.Next();
    }
    std::string intDigits;
    std::string fracDigits;
    while (IsDigit(reader.Peek())) {
        intDigits += static_cast<char>(reader.Peek());
        reader.Next();
    }
    if (reader.Peek() == '.') {
        reader.Next();
        while (IsDigit(reader.Peek())) {
            fracDigits += static_cast<char>(reader.Peek());
            reader.Next();
        }
    }
    if (intDigits.empty() && fracDigits.empty()) return 0.0;
    if (intDigits.find_first_not_of('0') == std::string::npos &&
        fracDigits.find_first_not_of('0') == std::string::npos)
        return 0.0;

    std::string expDigits;
    bool expNegative = false;
    c = Upper(reader.Peek());
    if (c == 'E' || c == 'D') {
        reader.Next();
        c = reader.Peek();
        if (c == '+' || c == '-') {
            expNegative = c == '-';
            reader.Next();
        }
        while (IsDigit(reader.Peek())) {
            expDigits += static_cast<char>(reader.Peek());
            reader.Next();
        }
    }
    // A written exponent beyond any double only needs its size.
    expDigits.erase(0, std::min(expDigits.find_first_not_of('0'), expDigits.size()));
    if (expDigits.size() > 12) expDigits = "999999999999";

    std::string number = intDigits.empty() ? "0" : intDigits;
    number += '.';
    number += fracDigits;
    if (!expDigits.empty()) {
        number += expNegative ? "e-" : "e";
        number += expDigits;
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        int64_t writtenExp = 0;
        std::from_chars(expDigits.data(), expDigits.data() + expDigits.size(), writtenExp);
        if (expNegative) writtenExp = -writtenExp;
        const int64_t leading = LeadingExponent(intDigits, fracDigits, writtenExp);
        if (leading <= 0)
            value = 0.0;
        else if (leading == 308 && !ExceedsLargestGeneralForm(intDigits + fracDigits))
            value = std::numeric_limits<double>::max(); // Str of the largest double reads back
        else
            value = std::numeric_limits<double>::infinity(); // callers treat it as an overflow
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    if (value == 0) return 0.0;
    return negative ? -value : value;
}

std::string StrGeneral(double value) {
    return WithSignPosition(GeneralForm(value, 15));
}

double Val(std::string_view text) {
    double value = 0;
    return FastVal(text, value) ? value : ValGeneral(text);
}

std::string Str(double value) {
    char buffer[kShortFormSize];
    const size_t length = ShortGeneralForm(value, buffer + 1);
    if (length == 0) return StrGeneral(value);
    if (buffer[1] == '-') return std::string(buffer + 1, length);
    buffer[0] = ' ';
    return std::string(buffer, length + 1);
}

double RoundToFifteenDigits(double value) {
    double rounded = 0;
    if (FastRoundFifteen(value, rounded)) return rounded;
    return ValGeneral(StrGeneral(value));
}
std::string StrSingle(float value) {
    return WithSignPosition(GeneralForm(value, 7));
}
std::string NumberToText(double value) {
    char buffer[kShortFormSize];
    const size_t length = ShortGeneralForm(value, buffer);
    return length == 0 ? GeneralForm(value, 15) : std::string(buffer, length);
}
std::string NumberToTextSingle(float value) {
    return GeneralForm(value, 7);
}
std::string PrintNumber(double value) {
    return Str(value) + " ";
}
std::string PrintNumberSingle(float value) {
    return StrSingle(value) + " ";
}

std::optional<int16_t> CInt(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = RoundHalfEven(value);
    if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
    return static_cast<int16_t>(rounded);
}

std::optional<int32_t> CLng(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = RoundHalfEven(value);
    if (rounded < -2147483648.0 || rounded > 2147483647.0) return std::nullopt;
    return static_cast<int32_t>(rounded);
}

int16_t CIntClamped(double value) {
    if (std::isnan(value)) return 0;
    if (const auto v = CInt(value)) return *v;
    return value < 0 ? std::numeric_limits<int16_t>::min() : std::numeric_limits<int16_t>::max();
}

int32_t CLngClamped(double value) {
    if (std::isnan(value)) return 0;
    if (const auto v = CLng(value)) return *v;
    return value < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
}

// Adding 0.0 turns a negative zero (Fix(-0.5)) into zero.
double Int(double value) {
    return std::floor(value) + 0.0;
}
double Fix(double value) {
    return std::trunc(value) + 0.0;
}

float ToSingle(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // Half a unit in the last place above the largest float still rounds down to it.
    const double limit = kMax + std::ldexp(1.0, 103);
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (value >= limit) return std::numeric_limits<float>::infinity();
    if (value <= -limit) return -std::numeric_limits<float>::infinity();
    if (value > kMax) return std::numeric_limits<float>::max();
    if (value < -kMax) return std::numeric_limits<float>::lowest();
    return static_cast<float>(value);
}

std::string Format(double value, std::string_view picture) {
    if (picture.empty() || !std::isfinite(value)) return NumberToText(value);

    const size_t dot = picture.find('.');
    const std::string_view intPart = picture.substr(0, dot);
    const std::string_view fracPart =
        dot == std::string_view::npos ? std::string_view() : picture.substr(dot + 1);

    int intPlaces = 0;
    int requiredInt = 0;
    bool grouping = false;
    for (const char c : intPart) {
        if (c == '#' || c == '0') {
            ++intPlaces;
            if (c == '0' || requiredInt > 0) ++requiredInt; // a "#" right of a "0" is shown too
        } else if (c == ',') {
            grouping = true;
        }
    }
    int fracPlaces = 0;
    int requiredFrac = 0;
    for (const char c : fracPart) {
        if (c == '#' || c == '0') {
            ++fracPlaces;
            if (c == '0') requiredFrac = fracPlaces; // every place left of a "0" counts
        }
    }
    if (picture.find('%') != std::string_view::npos) value *= 100.0;
    if (!std::isfinite(value)) return NumberToText(value);

    DecimalDigits d = ToDecimal15(std::fabs(value));
    RoundDecimal(d, fracPlaces);
    const bool negative = value < 0 && !d.digits.empty();

    std::string intDigits;
    for (int i = 0; i < d.point; ++i)
        intDigits += DigitAt(d, i);
    if (intDigits.size() < static_cast<size_t>(requiredInt))
        intDigits.insert(0, static_cast<size_t>(requiredInt) - intDigits.size(), '0');
    std::string fracDigits;
    for (int i = 0; i < fracPlaces; ++i)
        fracDigits += DigitAt(d, d.point + i);
    while (static_cast<int>(fracDigits.size()) > requiredFrac && fracDigits.back() == '0')
        fracDigits.pop_back();

    // The integer section is filled from the right; the leftmost place takes
    // every digit that is left over.
    std::string reversed;
    size_t used = 0;
    auto emitDigit = [&](size_t fromRight) {
        if (grouping && fromRight > 0 && fromRight % 3 == 0) reversed += ',';
        reversed += intDigits[intDigits.size() - 1 - fromRight];
    };
    if (intPlaces == 0) {
        // No places before the point: the whole digits still show, next to it.
        while (used < intDigits.size())
            emitDigit(used++);
    }
    int placesLeft = intPlaces;
    for (auto it = intPart.rbegin(); it != intPart.rend(); ++it) {
        const char c = *it;
        if (c == '#' || c == '0') {
            --placesLeft;
            if (placesLeft == 0) {
                while (used < intDigits.size())
                    emitDigit(used++);
            } else if (used < intDigits.size()) {
                emitDigit(used++);
            }
        } else if (c != ',') {
            reversed += c;
        }
    }
    std::string out(reversed.rbegin(), reversed.rend());

    if (dot != std::string_view::npos) {
        out += '.';
        size_t next = 0;
        for (const char c : fracPart) {
            if (c == '#' || c == '0') {
                if (next < fracDigits.size()) out += fracDigits[next];
                ++next;
            } else {
                out += c;
            }
        }
    }
    return negative ? "-" + out : out;
}

std::string FormatDate(const CivilDate& date) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", date.month, date.day, date.year);
    return buffer;
}

std::optional<CivilDate> ParseDate(std::string_view text) {
    text = TrimBlanks(text);
    size_t pos = 0;
    auto readNumber = [&](size_t minDigits, size_t maxDigits, int& out) {
        const size_t start = pos;
        out = 0;
        while (pos < text.size() && IsDigit(text[pos]) && pos - start < maxDigits)
            out = out * 10 + (text[pos++] - '0');
        return pos - start >= minDigits;
    };
    CivilDate date;
    if (!readNumber(1, 2, date.month)) return std::nullopt;
    if (pos >= text.size() || (text[pos] != '-' && text[pos] != '/')) return std::nullopt;
    const char separator = text[pos++];
    if (!readNumber(1, 2, date.day)) return std::nullopt;
    if (pos >= text.size() || text[pos] != separator) return std::nullopt;
    ++pos;
    if (!readNumber(4, 4, date.year) || pos != text.size()) return std::nullopt;
    // The date range of the original runtime starts with the year 100.
    if (date.year < 100 || date.month < 1 || date.month > 12) return std::nullopt;
    if (date.day < 1 || date.day > DaysInMonth(date.year, date.month)) return std::nullopt;
    return date;
}

int64_t DateSerial(const CivilDate& date) {
    // Months and days outside their range carry over, so month 13 is January
    // of the next year and day 0 the last day of the month before.
    const int64_t monthIndex = static_cast<int64_t>(date.year) * 12 + (date.month - 1);
    const int64_t year = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    const int64_t month = monthIndex - year * 12 + 1;
    return DaysFromCivil(year, month, 1) + (date.day - 1) - kSerialEpoch;
}

CivilDate DateFromSerial(int64_t serial) {
    serial = std::clamp(serial, -kSerialLimit, kSerialLimit);
    return CivilFromDays(serial + kSerialEpoch);
}

std::string IntegerText(int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
