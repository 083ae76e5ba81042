// The case reader: weights under each procedure's rule, fields, stop and
// progress, the split pass and numeric rows.

#include "analysis/procedures/CaseReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/procedures/SplitDataPass.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "support/TempDir.h"

namespace {

// The rules the procedures read their weights by.
WeightRule CrosstabsRule() {
    WeightRule rule;
    rule.Syntax = WeightSyntax::WholeNumber;
    rule.NotANumber = WeightUse::Missing;
    rule.NotFinite = WeightUse::Count;
    return rule;
}
WeightRule FrequenciesRule() {
    return WeightRule{};
}
WeightRule DescriptiveRule() {
    WeightRule rule;
    rule.Syntax = WeightSyntax::AnyText;
    rule.Zero = WeightUse::Skip;
    rule.Negative = WeightUse::Skip;
    return rule;
}

constexpr WeightUse C = WeightUse::Count;
constexpr WeightUse S = WeightUse::Skip;
constexpr WeightUse M = WeightUse::Missing;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(CaseReader, OneWeightRuleGivesEachProcedureItsOwnWeights) {
    struct Case {
        const char* field;
        WeightUse crosstabs, frequencies, descriptive;
        double value; // the weight of the cases that count
    };
    const Case cases[] = {
        {"   ", C, C, C, 1.0},         {"", C, C, C, 1.0},
        {" 2.5", C, C, C, 2.5},        {"0", C, C, S, 0.0},
        {"-1", C, C, S, -1.0},         {"1e2", C, C, C, 100.0},
        {"2x", M, C, C, 2.0},          {"x2", M, S, S, 0.0},
        {"- 3", M, C, S, -3.0},        {".5", C, C, C, 0.5},
        {"1e999", C, S, S, kInfinity}, {"1.2.3", M, C, C, 1.2},
    };
    for (const Case& c : cases) {
        const CaseWeight x = ReadCaseWeight(c.field, CrosstabsRule());
        const CaseWeight f = ReadCaseWeight(c.field, FrequenciesRule());
        const CaseWeight d = ReadCaseWeight(c.field, DescriptiveRule());
        EXPECT_EQ(x.Use, c.crosstabs) << "'" << c.field << "'";
        EXPECT_EQ(f.Use, c.frequencies) << "'" << c.field << "'";
        EXPECT_EQ(d.Use, c.descriptive) << "'" << c.field << "'";
        for (const CaseWeight& w : {x, f, d}) {
            if (w.Use == C) {
                EXPECT_EQ(w.Value, c.value) << "'" << c.field << "'";
            }
        }
    }
    WeightRule blankTwo;
    blankTwo.Blank = 2;
    EXPECT_EQ(ReadCaseWeight("  ", blankTwo).Value, 2.0);
}

TEST(CaseReader, ValuesOfFields) {
    EXPECT_FALSE(ReadFieldValue("   "));
    EXPECT_FALSE(ReadFieldValue("abc"));
    EXPECT_EQ(ReadFieldValue(" 12.50"), 12.5);
    EXPECT_EQ(ReadFieldValue("-0"), 0.0);
    EXPECT_EQ(ReadFieldValue("7x"), 7.0);
    NumericVariable nine{{1, 1}, {9, 99}};
    EXPECT_FALSE(NumericValueOf("9", nine));
    EXPECT_EQ(NumericValueOf("8", nine), 8.0);
}

TEST(CaseReader, PlainFieldsReadAsValDoes) {
    // Every field of up to five characters of this alphabet: a Number is
    // what Val gives, bit for bit (an unsigned zero for "-0"), a Blank is
    // all blanks, and what goes the general way is no plain number.
    const std::string alphabet = " -+.0159eE";
    int numbers = 0, others = 0;
    for (std::size_t width = 0; width <= 5; ++width) {
        std::string field(width, ' ');
        int combinations = 1;
        for (std::size_t k = 0; k < width; ++k)
            combinations *= static_cast<int>(alphabet.size());
        for (int code = 0; code < combinations; ++code) {
            int rest = code;
            for (char& c : field) {
                c = alphabet[static_cast<std::size_t>(rest) % alphabet.size()];
                rest /= static_cast<int>(alphabet.size());
            }
            double value = -1;
            switch (ReadPlainField(field, value)) {
            case PlainField::Blank:
                EXPECT_TRUE(IsAllBlanks(field)) << '"' << field << '"';
                break;
            case PlainField::Number: {
                const double general = ValGeneral(field);
                EXPECT_EQ(value, general) << '"' << field << '"';
                EXPECT_EQ(std::signbit(value), std::signbit(Val(field))) << '"' << field << '"';
                ++numbers;
                break;
            }
            case PlainField::Other:
                EXPECT_FALSE(IsAllBlanks(field)) << '"' << field << '"';
                ++others;
                break;
            }
        }
    }
    EXPECT_GT(numbers, 1000);
    EXPECT_GT(others, 1000);
    // Blanks inside the digits, exponents, too many digits, a lone sign or
    // point and a second point are left to the procedure's own reading.
    struct Case {
        const char* field;
        PlainField kind;
        double value;
    };
    const Case cases[] = {
        {"", PlainField::Blank, 0},
        {"      ", PlainField::Blank, 0},
        {" 80.00", PlainField::Number, 80},
        {"-12.50 ", PlainField::Number, -12.5},
        {"+3", PlainField::Number, 3},
        {"5.", PlainField::Number, 5},
        {".25", PlainField::Number, 0.25},
        {"123456789012345", PlainField::Number, 123456789012345.0},
        {"0.00000000000001", PlainField::Number, 1e-14},
        {"1234567890123456", PlainField::Other, 0},
        {"1 2", PlainField::Other, 0},
        {"1e3", PlainField::Other, 0},
        {"- 5", PlainField::Other, 0},
        {"-", PlainField::Other, 0},
        {".", PlainField::Other, 0},
        {"1.2.3", PlainField::Other, 0},
        {"7x", PlainField::Other, 0},
        {"\t7", PlainField::Other, 0},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(ReadPlainField(c.field, value), c.kind) << '"' << c.field << '"';
        if (c.kind == PlainField::Number) {
            EXPECT_EQ(value, c.value) << '"' << c.field << '"';
            EXPECT_EQ(value, Val(c.field)) << '"' << c.field << '"';
        }
    }
}

// What kind of field a text is, by the rule itself: blanks, an optional
// sign, 1 to 15 digits with at most one point, blanks.
PlainField KindOf(const std::string& field) {
    if (IsAllBlanks(field)) return PlainField::Blank;
    std::size_t i = field.find_first_not_of(' ');
    if (field[i] == '-' || field[i] == '+') ++i;
    int digits = 0, points = 0;
    for (; i < field.size() && field[i] != ' '; ++i) {
        if (field[i] >= '0' && field[i] <= '9') {
            ++digits;
        } else if (field[i] == '.') {
            ++points;
        } else {
            return PlainField::Other;
        }
    }
    if (field.find_first_not_of(' ', i) != std::string::npos) return PlainField::Other;
    return digits >= 1 && digits <= 15 && points <= 1 ? PlainField::Number : PlainField::Other;
}

TEST(CaseReader, PlainFieldsOfEveryWidthAreTheRuleAndValBitForBit) {
    // Random fields of 0 to 17 bytes, mostly numbers of the usual shapes,
    // with now and then a byte that makes them something else: the kind is
    // the rule's, and a number is Val's value bit for bit.
    std::mt19937_64 random(63);
    const std::string odd = "-+.eE\t,x0 9\x80\xff/:";
    int kinds[3] = {};
    for (int n = 0; n < 400000; ++n) {
        const std::size_t width = random() % 18;
        std::string field(width, ' ');
        // Leading blanks, a sign, digits with a point, trailing blanks.
        std::size_t at = width == 0 ? 0 : random() % (width / 2 + 1);
        if (at < width && random() % 4 == 0) field[at++] = random() % 2 ? '-' : '+';
        const std::size_t end = at >= width ? width : at + random() % (width - at + 1);
        const std::size_t point = random() % 3 == 0 ? width : at + random() % (end - at + 1);
        for (std::size_t k = at; k < end; ++k)
            field[k] = k == point ? '.' : static_cast<char>('0' + random() % 10);
        if (width > 0 && random() % 5 == 0) field[random() % width] = odd[random() % odd.size()];
        double value = -1;
        const PlainField kind = ReadPlainField(field, value);
        ASSERT_EQ(kind, KindOf(field)) << '"' << field << '"';
        ++kinds[static_cast<int>(kind)];
        if (kind == PlainField::Number) {
            const double val = Val(field);
            ASSERT_EQ(std::memcmp(&value, &val, sizeof value), 0) << '"' << field << '"';
            const double general = ValGeneral(field);
            ASSERT_EQ(value, general) << '"' << field << '"';
        }
    }
    EXPECT_GT(kinds[static_cast<int>(PlainField::Blank)], 1000);
    EXPECT_GT(kinds[static_cast<int>(PlainField::Number)], 100000);
    EXPECT_GT(kinds[static_cast<int>(PlainField::Other)], 10000);
    // Eight-byte fields: the largest and smallest eight digits, the point at
    // either end, a sign and a point alone with blanks; bytes next to the
    // digits and bytes that differ from a digit by one bit.
    struct Case {
        const char* field;
        PlainField kind;
        double value;
    };
    const Case cases[] = {
        {"99999999", PlainField::Number, 99999999},
        {"00000000", PlainField::Number, 0},
        {"-0000000", PlainField::Number, 0},
        {".1234567", PlainField::Number, 0.1234567},
        {"1234567.", PlainField::Number, 1234567},
        {"-1234.56", PlainField::Number, -1234.56},
        {"       1", PlainField::Number, 1},
        {"1       ", PlainField::Number, 1},
        {"      -.", PlainField::Other, 0},
        {"   +    ", PlainField::Other, 0},
        {"12345:78", PlainField::Other, 0},
        {"12345/78", PlainField::Other, 0},
        {"1234\x3a", PlainField::Other, 0},
        {"1\x39\xb9", PlainField::Other, 0},
        {"1..2", PlainField::Other, 0},
        {"1.2-", PlainField::Other, 0},
        {"-+1", PlainField::Other, 0},
        {"1 -", PlainField::Other, 0},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(ReadPlainField(c.field, value), c.kind) << '"' << c.field << '"';
        if (c.kind == PlainField::Number) {
            EXPECT_EQ(value, c.value) << '"' << c.field << '"';
            EXPECT_EQ(std::signbit(value), c.value < 0) << '"' << c.field << '"';
        }
    }
}

TEST(CaseReader, OneByteCodesAndFieldsEndingInADigitAreTheRuleAndValBitForBit) {
    // Every one-byte field: a digit is its code, a blank is Blank, any
    // other byte is left to the procedure.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string field(1, static_cast<char>(byte));
        double value = -1;
        const PlainField kind = ReadPlainField(field, value);
        ASSERT_EQ(kind, KindOf(field)) << byte;
        if (kind == PlainField::Number) {
            EXPECT_EQ(value, byte - '0') << byte;
        }
    }
    // Fields that end in a digit take the short way up to 15 bytes: the
    // blanks stop at the last digit, a byte that is no digit before it
    // hands the field to the byte loop, and a 16-byte field goes that way.
    struct Case {
        const char* field;
        PlainField kind;
        double value;
    };
    const Case cases[] = {
        {"123456789012345", PlainField::Number, 123456789012345.0},
        {"1234567890123.5", PlainField::Number, 1234567890123.5},
        {"  1234567890123", PlainField::Number, 1234567890123.0},
        {" 123456789012345", PlainField::Number, 123456789012345.0},
        {"1234567890123456", PlainField::Other, 0},
        {"              7", PlainField::Number, 7},
        {"  -0.00", PlainField::Number, 0},
        {" -.5", PlainField::Number, -0.5},
        {"+.5", PlainField::Number, 0.5},
        {"-5", PlainField::Number, -5},
        {" 09", PlainField::Number, 9},
        {"- 5", PlainField::Other, 0},
        {"+-5", PlainField::Other, 0},
        {" 5-5", PlainField::Other, 0},
        {".5.5", PlainField::Other, 0},
        {"5..5", PlainField::Other, 0},
        {"5.5 5", PlainField::Other, 0},
        {"5 .5", PlainField::Other, 0},
        {"1e5", PlainField::Other, 0},
        {"\x01"
         "5",
         PlainField::Other, 0},
        {"12/5", PlainField::Other, 0},
        {"12:5", PlainField::Other, 0},
        {"\xb0"
         "5",
         PlainField::Other, 0},
    };
    for (const Case& c : cases) {
        double value = 0;
        const std::string field = c.field;
        ASSERT_EQ(KindOf(field), c.kind) << '"' << field << '"';
        EXPECT_EQ(ReadPlainField(field, value), c.kind) << '"' << field << '"';
        if (c.kind == PlainField::Number) {
            EXPECT_EQ(value, c.value) << '"' << field << '"';
            EXPECT_FALSE(std::signbit(value) != (c.value < 0)) << '"' << field << '"';
            const double val = Val(field);
            EXPECT_EQ(std::memcmp(&value, &val, sizeof value), 0) << '"' << field << '"';
        }
    }
    // A field that is a view into a longer text reads only its own bytes:
    // the digits after it do not run on into it.
    const std::string record = "  12.5 999.75-3 ";
    double value = 0;
    EXPECT_EQ(ReadPlainField(std::string_view(record).substr(0, 6), value), PlainField::Number);
    EXPECT_EQ(value, 12.5);
    EXPECT_EQ(ReadPlainField(std::string_view(record).substr(6, 4), value), PlainField::Number);
    EXPECT_EQ(value, 999);
    EXPECT_EQ(ReadPlainField(std::string_view(record).substr(10, 3), value), PlainField::Number);
    EXPECT_EQ(value, 0.75);
    EXPECT_EQ(ReadPlainField(std::string_view(record).substr(7, 2), value), PlainField::Number);
    EXPECT_EQ(value, 99);
    EXPECT_EQ(ReadPlainField(std::string_view(record).substr(9, 1), value), PlainField::Number);
    EXPECT_EQ(value, 9);
}

// The kind and the bits of the byte loop's reading, which every field that
// is no number of the usual shape goes to.
void ExpectAsByteLoop(const std::string& field) {
    double value = -1, bytes = -1;
    const PlainField kind = ReadPlainField(field, value);
    ASSERT_EQ(kind, ReadPlainFieldByBytes(field, bytes)) << '"' << field << '"';
    if (kind == PlainField::Number) {
        ASSERT_EQ(std::memcmp(&value, &bytes, sizeof value), 0)
            << '"' << field << "\" " << value << " " << bytes;
    }
}

TEST(CaseReader, FieldsEndingInADigitReadAsTheByteLoopDoes) {
    // Each way through the reading of a field of 2 to 15 bytes that ends in
    // a digit: the blanks, a sign or none, the digits up to the point, the
    // point and the digits after it; and each place where a byte hands the
    // field to the byte loop. The value is the byte loop's, bit for bit.
    struct Case {
        const char* field;
        PlainField kind;
        double value;
    };
    const Case cases[] = {
        // Digits only, with and without blanks before them.
        {"12", PlainField::Number, 12},
        {"166.23", PlainField::Number, 166.23},
        {" 80.00", PlainField::Number, 80},
        {"  0.61", PlainField::Number, 0.61},
        {"     7", PlainField::Number, 7},
        {" 7", PlainField::Number, 7},
        {"000123", PlainField::Number, 123},
        {"999999999999999", PlainField::Number, 999999999999999.0},
        // The point first, right after the blanks, before the last digit.
        {".5", PlainField::Number, 0.5},
        {"   .25", PlainField::Number, 0.25},
        {"1234.5", PlainField::Number, 1234.5},
        {".00000000000001", PlainField::Number, 1e-14},
        {"12345678901234.5", PlainField::Number, 12345678901234.5}, // 16 bytes: the byte loop
        // A sign after the blanks, before digits or the point.
        {"-5", PlainField::Number, -5},
        {"+5", PlainField::Number, 5},
        {"  -12.50", PlainField::Number, -12.5},
        {"  +12.50", PlainField::Number, 12.5},
        {" -.5", PlainField::Number, -0.5},
        {"+.5", PlainField::Number, 0.5},
        {"-0", PlainField::Number, 0},
        {"  -0.00", PlainField::Number, 0},
        {"-00000000000009", PlainField::Number, -9},
        // The whole part stopped by a byte that is no point.
        {"1 2", PlainField::Other, 0},
        {" 5-5", PlainField::Other, 0},
        {"12+5", PlainField::Other, 0},
        {"1e5", PlainField::Other, 0},
        {"12/5", PlainField::Other, 0},
        {"12:5", PlainField::Other, 0},
        {"\xb0"
         "5",
         PlainField::Other, 0},
        // The first byte after the blanks neither a digit nor a sign.
        {"x5", PlainField::Other, 0},
        {" ,5", PlainField::Other, 0},
        {"\t7", PlainField::Other, 0},
        // Two signs, a blank after the sign.
        {"+-5", PlainField::Other, 0},
        {"--5", PlainField::Other, 0},
        {"- 5", PlainField::Other, 0},
        // The digits after the point stopped: a second point, a blank, a sign.
        {"1..2", PlainField::Other, 0},
        {".5.5", PlainField::Other, 0},
        {"-.5.5", PlainField::Other, 0},
        {"5.5 5", PlainField::Other, 0},
        {"5. 5", PlainField::Other, 0},
        {"1.2-3", PlainField::Other, 0},
        {"1.2e3", PlainField::Other, 0},
        // No digit last: a blank, a point or a sign there, or a blank field.
        {"5 ", PlainField::Number, 5},
        {"12.5  ", PlainField::Number, 12.5},
        {"5.", PlainField::Number, 5},
        {"5-", PlainField::Other, 0},
        {"      ", PlainField::Blank, 0},
        {"", PlainField::Blank, 0},
    };
    for (const Case& c : cases) {
        const std::string field = c.field;
        double value = -1;
        EXPECT_EQ(ReadPlainField(field, value), c.kind) << '"' << field << '"';
        if (c.kind == PlainField::Number) {
            EXPECT_EQ(value, c.value) << '"' << field << '"';
            EXPECT_EQ(std::signbit(value), c.value < 0) << '"' << field << '"';
        }
        ExpectAsByteLoop(field);
    }
    // Every text of 2 to 7 bytes of blanks, signs, points, two digits and
    // one other byte: the same kind and bits as the byte loop.
    const std::string alphabet = " -+.09x";
    for (std::size_t width = 2; width <= 7; ++width) {
        std::string field(width, ' ');
        std::size_t combinations = 1;
        for (std::size_t k = 0; k < width; ++k)
            combinations *= alphabet.size();
        for (std::size_t code = 0; code < combinations; ++code) {
            std::size_t rest = code;
            for (char& c : field) {
                c = alphabet[rest % alphabet.size()];
                rest /= alphabet.size();
            }
            ExpectAsByteLoop(field);
        }
    }
}

struct Read {
    std::vector<std::string> fields;
    std::vector<double> weights;
    std::vector<bool> missing;
    int64_t records = 0, skipped = 0;
    CaseEnd end = CaseEnd::Finished;
};

Read ReadAll(const std::string& path, std::optional<DataField> weight, const WeightRule& rule,
             std::function<bool()> stop = {}) {
    CaseSource source;
    source.DataPath = path;
    source.WeightField = weight;
    source.Weight = rule;
    source.StopRequested = std::move(stop);
    CaseReader cases(source);
    Read read;
    if (!cases.Open()) {
        read.end = CaseEnd::Failed;
        return read;
    }
    const std::size_t first = cases.AddField({1, 2});
    while (cases.Next()) {
        read.fields.emplace_back(cases.Field(first));
        read.weights.push_back(cases.Weight());
        read.missing.push_back(cases.WeightMissing());
    }
    read.records = cases.Records();
    read.skipped = cases.SkippedRecords();
    read.end = cases.End();
    return read;
}

TEST(CaseReader, CasesAreRecordsThatTheWeightRuleKeeps) {
    TempDir dir;
    const std::string path = dir.Write("w.dat", "a1 2\r\nb2  \r\nc3 x\r\nd4 0\r\ne5 2\n");
    const DataField weight{4, 1};

    const Read x = ReadAll(path, weight, CrosstabsRule());
    EXPECT_EQ(x.fields, (std::vector<std::string>{"a1", "b2", "c3", "d4", "e5"}));
    EXPECT_EQ(x.weights, (std::vector<double>{2, 1, 1, 0, 2}));
    EXPECT_EQ(x.missing, (std::vector<bool>{false, false, true, false, false}));

    const Read f = ReadAll(path, weight, FrequenciesRule());
    EXPECT_EQ(f.fields, (std::vector<std::string>{"a1", "b2", "d4", "e5"}));
    EXPECT_EQ(f.skipped, 1);
    EXPECT_EQ(f.records, 5);

    const Read d = ReadAll(path, weight, DescriptiveRule());
    EXPECT_EQ(d.fields, (std::vector<std::string>{"a1", "b2", "e5"}));
    EXPECT_EQ(d.skipped, 2);

    const Read unweighted = ReadAll(path, std::nullopt, DescriptiveRule());
    EXPECT_EQ(unweighted.weights, (std::vector<double>(5, 1.0)));
    EXPECT_EQ(unweighted.end, CaseEnd::Finished);
}

TEST(CaseReader, StopsAndFailures) {
    TempDir dir;
    const std::string path = dir.Write("s.dat", "11\n22\n33\n");
    int asked = 0;
    const Read stopped = ReadAll(path, std::nullopt, WeightRule{}, [&] { return ++asked > 1; });
    EXPECT_EQ(stopped.end, CaseEnd::Stopped);
    EXPECT_EQ(stopped.fields.size(), 1u);
    EXPECT_EQ(ReadAll(dir.File("none.dat"), std::nullopt, WeightRule{}).end, CaseEnd::Failed);

    // The run's stop control, asked directly: a stop requested while a case
    // is read ends the pass before the next, weighted or not.
    for (const std::optional<DataField> weight :
         {std::optional<DataField>(), std::optional<DataField>({2, 1})}) {
        StopControl control;
        CaseSource source;
        source.DataPath = path;
        source.WeightField = weight;
        source.Stop = &control;
        CaseReader cases(source);
        ASSERT_TRUE(cases.Open());
        int read = 0;
        while (cases.Next()) {
            if (++read == 2) control.RequestStop();
        }
        EXPECT_EQ(read, 2);
        EXPECT_EQ(cases.End(), CaseEnd::Stopped);
        EXPECT_EQ(cases.Records(), 2);
    }
}

TEST(CaseReader, SplitPassAddsUpAndReportsAThrowAsFailure) {
    TempDir dir;
    std::string text;
    for (int i = 1; i <= 500; ++i)
        text += (i % 5 == 0 ? "x" : "1") + std::string("\n");
    const std::string path = dir.Write("p.dat", text);
    CaseSource source;
    source.DataPath = path;
    source.WeightField = DataField{1, 1};
    source.Weight = FrequenciesRule();

    for (int parts : {1, 3}) {
        std::vector<int64_t> counted;
        const CasePassResult pass = ReadCasesInParts(
            source, parts, [&](int made) { counted.assign(static_cast<std::size_t>(made), 0); },
            [&](int part, CaseReader& cases) {
                while (cases.Next())
                    ++counted[static_cast<std::size_t>(part)];
            });
        ASSERT_EQ(pass.End, CaseEnd::Finished) << pass.Error;
        EXPECT_EQ(pass.UsedParts, parts);
        int64_t total = 0;
        for (int64_t c : counted)
            total += c;
        EXPECT_EQ(total, 400) << parts << " parts: the 100 records weighted \"x\" take no part";

        const CasePassResult failed = ReadCasesInParts(
            source, parts, [](int) {},
            [parts](int part, CaseReader& cases) {
                while (cases.Next())
                    if (part == parts - 1) throw std::runtime_error("no memory");
            });
        EXPECT_EQ(failed.End, CaseEnd::Failed) << parts << " parts";
        EXPECT_NE(failed.Error.find("no memory"), std::string::npos) << failed.Error;
        EXPECT_NE(failed.Error.find(path), std::string::npos) << failed.Error;
    }
    source.StopRequested = [] { return true; };
    EXPECT_EQ(ReadCasesInParts(
                  source, 3, [](int) {},
                  [](int, CaseReader& cases) {
                      while (cases.Next()) {
                      }
                  })
                  .End,
              CaseEnd::Stopped);
}

// Four variables in columns 1-2, 3-4, 5-6, 7-8 (the last never valid) and a
// weight in column 9.
struct Rows {
    std::vector<std::vector<double>> values; // NaN where missing
    std::vector<std::vector<int>> valid;
    std::vector<double> weights;
    NumericRowsSummary summary;
    CaseEnd end = CaseEnd::Finished;
};

const char* const kNumericData = " 1 2 3  1\r\n"  // all three read
                                 " 2   4  2\r\n"  // the second blank
                                 " 3 9 5  1\r\n"  // 9: the second's missing code
                                 "     6  x\r\n"  // a weight that is no number
                                 "        1\r\n"  // nothing read
                                 " 4 6 7xx3\r\n"; // the fourth never a number

Rows ReadRows(const std::string& path, MissingTreatment treatment, std::function<bool()> stop = {}) {
    CaseSource source;
    source.DataPath = path;
    source.WeightField = DataField{9, 1};
    source.Weight = FrequenciesRule();
    source.StopRequested = std::move(stop);
    const std::vector<NumericVariable> variables{{{1, 2}, {}}, {{3, 2}, {9}}, {{5, 2}, {}}, {{7, 2}, {}}};
    Rows rows;
    rows.end = ReadNumericRows(
        source, variables, treatment,
        [&](const NumericRow& row) {
            rows.values.emplace_back(row.Values, row.Values + row.Count);
            rows.valid.emplace_back(row.Valid, row.Valid + row.Count);
            rows.weights.push_back(row.Weight);
        },
        rows.summary);
    return rows;
}

TEST(CaseReader, NumericRowsByMissingTreatment) {
    TempDir dir;
    const std::string path = dir.Write("n.dat", kNumericData);

    // Listwise: the fourth variable is never valid, so no case is.
    const Rows listwise = ReadRows(path, MissingTreatment::Listwise);
    ASSERT_EQ(listwise.end, CaseEnd::Finished) << listwise.summary.Error;
    EXPECT_TRUE(listwise.values.empty());
    EXPECT_EQ(listwise.summary.DroppedRows, 5) << "the case weighted \"x\" is not read at all";
    EXPECT_EQ(listwise.summary.DroppedWeight, 1 + 2 + 1 + 1 + 3);

    const Rows pairwise = ReadRows(path, MissingTreatment::Pairwise);
    ASSERT_EQ(pairwise.valid.size(), 4u) << "the case with nothing read is left out";
    EXPECT_EQ(pairwise.valid[0], (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(pairwise.valid[1], (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(pairwise.valid[2], (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(pairwise.weights, (std::vector<double>{1, 2, 1, 3}));
    EXPECT_EQ(pairwise.summary.ValidWeight, (std::vector<double>{7, 4, 7, 0}));
    // Weighted means: (1 + 2*2 + 3 + 4*3) / 7, (2 + 6*3) / 4, (3 + 4*2 + 5 + 7*3) / 7.
    EXPECT_DOUBLE_EQ(pairwise.summary.Means[0], 20.0 / 7);
    EXPECT_DOUBLE_EQ(pairwise.summary.Means[1], 5.0);
    EXPECT_DOUBLE_EQ(pairwise.summary.Means[2], 37.0 / 7);
    EXPECT_TRUE(std::isnan(pairwise.summary.Means[3]));
    EXPECT_TRUE(std::isnan(pairwise.values[1][1]));

    PairwiseSums sums(4);
    PairwiseSums half(4);
    for (std::size_t r = 0; r < pairwise.values.size(); ++r) {
        std::vector<unsigned char> valid(pairwise.valid[r].begin(), pairwise.valid[r].end());
        const NumericRow row{pairwise.values[r].data(), valid.data(), 4, pairwise.weights[r]};
        (r < 2 ? sums : half).Add(row);
    }
    sums.Merge(half);
    // Variables 1 and 2 are both valid in the first and last cases only.
    const PairwiseSums::Pair p = sums.At(1, 0);
    EXPECT_EQ(p.Weight, 4.0);
    EXPECT_EQ(p.SumI, 2 + 3 * 6.0);
    EXPECT_EQ(p.SumJ, 1 + 3 * 4.0);
    EXPECT_EQ(p.SumIJ, 2 + 3 * 24.0);
    EXPECT_EQ(p.SumII, 4 + 3 * 36.0);
    EXPECT_EQ(sums.At(0, 0).Weight, 7.0);
    EXPECT_EQ(sums.At(3, 0).Weight, 0.0);

    const Rows substituted = ReadRows(path, MissingTreatment::MeanSubstitution);
    ASSERT_EQ(substituted.values.size(), 5u);
    EXPECT_EQ(substituted.values[1][1], 5.0);
    EXPECT_EQ(substituted.valid[1][1], 0);
    EXPECT_DOUBLE_EQ(substituted.values[3][0], 20.0 / 7);
    EXPECT_TRUE(std::isnan(substituted.values[0][3])) << "no mean to put in";
    EXPECT_EQ(substituted.summary.RowsWeight, 8.0);
}

TEST(CaseReader, NumericRowsStopAndFail) {
    TempDir dir;
    const std::string path = dir.Write("n.dat", kNumericData);
    for (MissingTreatment t :
         {MissingTreatment::Listwise, MissingTreatment::Pairwise, MissingTreatment::MeanSubstitution}) {
        int asked = 0;
        const Rows stopped = ReadRows(path, t, [&] { return ++asked > 2; });
        EXPECT_EQ(stopped.end, CaseEnd::Stopped);
        EXPECT_LE(stopped.values.size(), 2u) << "two records read before the stop";
        const Rows failed = ReadRows(dir.File("none.dat"), t);
        EXPECT_EQ(failed.end, CaseEnd::Failed);
        EXPECT_FALSE(failed.summary.Error.empty());
    }
}

} // namespace
