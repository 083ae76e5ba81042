// Val, Str, NumberToText and RoundToFifteenDigits take shortcuts for plain
// numbers. These tests run them side by side with the general conversions
// over millions of generated texts and values and require the same result,
// bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/NumberText.h"

namespace {

uint64_t Bits(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string Digits(std::mt19937_64& gen, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += static_cast<char>('0' + gen() % 10);
    return out;
}

// Texts as fields, formula steps and typed numbers hold them.
std::string NumberLikeText(std::mt19937_64& gen) {
    static const char* const kTails[] = {"",   "",    "",    "  ", " ",  "a", "%", ",5", ".",  ".7",  "E",
                                         "E5", "e-3", "D+2", "\t", " 7", "&", "-", "+",  "x1", "\xe9"};
    static const char* const kHeads[] = {"", "", "", " ", "   ", "\t", "  \t", "&H", "&O", "."};
    std::string text = kHeads[gen() % std::size(kHeads)];
    switch (gen() % 4) {
    case 0:
        text += "-";
        break;
    case 1:
        text += "+";
        break;
    default:
        break;
    }
    if (gen() % 20 == 0) text += " "; // a blank after the sign
    const int whole = static_cast<int>(gen() % 19);
    const int places = gen() % 3 == 0 ? -1 : static_cast<int>(gen() % 20);
    if (gen() % 5 == 0) text += std::string(gen() % 6, '0'); // leading zeros
    text += Digits(gen, whole);
    if (places >= 0) {
        text += '.';
        text += Digits(gen, places);
        if (gen() % 4 == 0) text += '5'; // near a half
    }
    text += kTails[gen() % std::size(kTails)];
    return text;
}

TEST(NumberTextFastPath, ValAgreesWithTheGeneralConversion) {
    std::mt19937_64 gen(20260101);
    long checked = 0;
    auto check = [&checked](const std::string& text) {
        ++checked;
        const double fast = Val(text);
        const double general = ValGeneral(text);
        ASSERT_EQ(Bits(fast), Bits(general)) << "\"" << text << "\": " << fast << " vs " << general;
    };
    for (int i = 0; i < 2'000'000; ++i)
        check(NumberLikeText(gen));
    // Right-justified fields of the data files, blank ones included.
    for (int i = 0; i < 500'000; ++i) {
        const int width = 1 + static_cast<int>(gen() % 10);
        std::string value =
            gen() % 10 == 0 ? "" : std::to_string(static_cast<long long>(gen() % 2000000) - 1000000);
        if (gen() % 2 == 0 && value.size() > 2) value.insert(value.size() - 2, ".");
        if (static_cast<int>(value.size()) < width)
            value.insert(0, static_cast<size_t>(width) - value.size(), ' ');
        check(value);
    }
    // What Str writes reads back the same way.
    for (int i = 0; i < 500'000; ++i) {
        double x = std::ldexp(static_cast<double>(gen() >> 11), static_cast<int>(gen() % 120) - 90);
        check(Str(x));
        check(Str(-x / 3));
    }
    const char* const kEdges[] = {"",
                                  " ",
                                  "-",
                                  "+",
                                  ".",
                                  "-.",
                                  "0",
                                  "-0",
                                  "-0.000",
                                  "00000.0",
                                  "999999999999999",
                                  "9999999999999999",
                                  "1 2",
                                  "- 5",
                                  "1e400",
                                  "1E-400",
                                  "&HFFFF",
                                  "&O17",
                                  "12ab",
                                  "1.2.3",
                                  "..5",
                                  "5..",
                                  ".5",
                                  "123456789012345.6",
                                  "0.000000000000000000000001",
                                  "0.1000000000000000000",
                                  "4503599627370496.5",
                                  "9007199254740993"};
    for (const char* text : kEdges)
        check(text);
    EXPECT_GT(checked, 3'000'000);
}

// Values that stress the 15th digit: ties on the exact binary value, values
// close to powers of ten, integers of every length.
double TestValue(std::mt19937_64& gen) {
    switch (gen() % 8) {
    case 0: // any bit pattern
    {
        double x = 0;
        uint64_t bits = gen();
        std::memcpy(&x, &bits, sizeof x);
        return x;
    }
    case 1: // the plain range, evenly on a log scale
        return std::pow(10.0, std::uniform_real_distribution<double>(-6, 17)(gen)) * (gen() % 2 ? 1 : -1);
    case 2: // whole numbers of 1 to 17 digits
        return static_cast<double>(gen() % 100000000000000000ULL / (1ULL << (gen() % 50)));
    case 3: // decimals k / 10^p, the values typed and stored
        return static_cast<double>(gen() % 10000000000000000ULL) /
               std::pow(10.0, static_cast<double>(gen() % 21));
    case 4: // exact halves and quarters behind 15 digits: ties
    {
        const double whole = static_cast<double>(100000000000000ULL + gen() % 900000000000000ULL) /
                             std::pow(10.0, static_cast<double>(gen() % 15));
        const double tail = std::ldexp(static_cast<double>(gen() % 8 + 1), -static_cast<int>(gen() % 6 + 1));
        return std::floor(whole) + tail;
    }
    case 5: // next to powers of ten
    {
        double p = std::pow(10.0, static_cast<double>(static_cast<int>(gen() % 24) - 6));
        for (int k = static_cast<int>(gen() % 4); k > 0; --k)
            p = std::nextafter(p, gen() % 2 ? 0.0 : 1e300);
        return p * (1 + (static_cast<double>(gen() % 2001) - 1000) * 1e-16);
    }
    case 6: // results of formula steps
    {
        const double a = static_cast<double>(gen() % 100000) / 100;
        const double b = static_cast<double>(gen() % 1000 + 1) / 10;
        switch (gen() % 4) {
        case 0:
            return a / b;
        case 1:
            return a * b;
        case 2:
            return std::sqrt(a);
        default:
            return a - b / 3;
        }
    }
    default: // small numbers of the plain range
        return std::ldexp(static_cast<double>(gen() >> 11), -static_cast<int>(gen() % 70));
    }
}

TEST(NumberTextFastPath, StrNumberToTextAndRoundingAgreeWithTheGeneralForm) {
    std::mt19937_64 gen(777);
    auto check = [](double x) {
        const std::string general = StrGeneral(x);
        ASSERT_EQ(Str(x), general) << Bits(x);
        ASSERT_EQ(NumberToText(x), general[0] == ' ' ? general.substr(1) : general) << Bits(x);
        if (std::isfinite(x)) {
            ASSERT_EQ(Bits(RoundToFifteenDigits(x)), Bits(ValGeneral(general))) << general;
        }
    };
    for (int i = 0; i < 3'000'000; ++i)
        check(TestValue(gen));
    const double kEdges[] = {0.0,
                             -0.0,
                             1e-4,
                             std::nextafter(1e-4, 0.0),
                             9.99999999999999e-5,
                             99999.99999999995,
                             999999999999999.0,
                             999999999999999.4,
                             999999999999999.5,
                             1e15,
                             std::nextafter(1e15, 0.0),
                             100000000000000.5,
                             100000000000001.5,
                             0.5,
                             2.5,
                             1.0 / 3,
                             2.0 / 3,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double x : kEdges) {
        check(x);
        check(-x);
    }
}

} // namespace
