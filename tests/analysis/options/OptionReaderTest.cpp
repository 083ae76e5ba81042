// The option reader: ranges and letters taken from the procedure's rows of
// the options tables, the first place of a code with "=" counting (its value
// the rest of the text), a refused value leaving the option, the Zoom Factor row read only while it
// is built, and the procedure's own readings in their declared order.

#include "analysis/options/OptionReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct Options {
    bool Quartiles = false;
    int Places = -1;
    float Spacing = 0;
    double Zoom = 1;
    char Labeling = 0;
    std::vector<std::string> Order;
};

OptionReader<Options> Reader() {
    return OptionReader<Options>("DE")
        .YesNo("QT", &Options::Quartiles)
        .FirstDigit("DP", &Options::Places)
        .InRange("CS", &Options::Spacing)
        .InRange("ZF", [](Options& o, double zoom) { o.Zoom = zoom / 100; })
        .Letter("LB", [](Options& o, char c) { o.Labeling = c; })
        .Own("SV", [](Options& o,
                      std::string_view value) { o.Order.push_back("SV=" + std::string(value.substr(0, 1))); })
        .Own("IL", [](Options& o, std::string_view value) {
            o.Order.push_back("IL=" + std::string(value.substr(0, 1)));
        });
}

TEST(OptionReader, RangesAndLettersComeFromTheRows) {
    struct Case {
        const char* text;
        int localZoom;
        bool quartiles;
        int places;
        float spacing;
        double zoom;
        char labeling;
    };
    const Case cases[] = {
        {"QT=Y DP=3 CS=.5 ZF=50 LB=N", 1, true, 3, 0.5f, 0.5, 'N'},
        // DESCRIPTIVE's rows: DP 0-5, ZF 25-200, LB one of "ENC"; CS is
        // offered from .01 to 2, and the row states that DESCRIPTIVE takes
        // any spacing above 0 up to 3.
        {"QT=N DP=7 CS=3.5 ZF=300 LB=X", 1, false, -1, 0, 1, 0},
        {"CS=2.5", 1, false, -1, 2.5f, 1, 0},
        {"DP=0 CS=.01 ZF=25 LB=E", 1, false, 0, 0.01f, 0.25, 'E'},
        {"DP=5 CS=2 ZF=200 LB=C", 1, false, 5, 2, 2, 'C'},
        // DP is read by its first character; another character reads 0.
        {"DP=x CS=0", 1, false, 0, 0, 1, 0},
        {"DP=45", 1, false, 4, 0, 1, 0},
        // The Zoom Factor row is built only while LocalZoom is on; the print
        // options' Zoom Factor row is not the procedure's.
        {"ZF=50", 0, false, -1, 0, 1, 0},
        // The first place of a code with "=" counts, its value the rest of
        // the text (DP's first character is the blank, read as 0); codes are
        // exact in case; a code with nothing after "=" is not given.
        {"QT=Y QT=N DP= qt=N", 1, true, 0, 0, 1, 0},
        {"XQT=YDP=3CS=.5 LB=", 1, true, 3, 0.5f, 1, 0},
        {"QT=Q", 1, false, -1, 0, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.text) + " localZoom " + std::to_string(k.localZoom));
        Options o;
        Reader().Read(o, k.text, k.localZoom);
        EXPECT_EQ(o.Quartiles, k.quartiles);
        EXPECT_EQ(o.Places, k.places);
        EXPECT_FLOAT_EQ(o.Spacing, k.spacing);
        EXPECT_DOUBLE_EQ(o.Zoom, k.zoom);
        EXPECT_EQ(o.Labeling, k.labeling);
    }
}

TEST(OptionReader, ReadingsRunInDeclaredOrderOverEachText) {
    Options o;
    const OptionReader<Options> reader = Reader();
    reader.Read(o, "IL=4 SV=A QT=Y", 0);
    reader.Read(o, "QT=N IL=9", 0);
    EXPECT_EQ(o.Order, (std::vector<std::string>{"SV=A", "IL=4", "IL=9"}));
    EXPECT_FALSE(o.Quartiles);
}

TEST(OptionReader, NamesTheCodesItsTableDoesNotBuild) {
    EXPECT_EQ(Reader().MissingRows(1), std::vector<std::string>{});
    EXPECT_EQ(Reader().MissingRows(0), std::vector<std::string>{"ZF"});
    EXPECT_EQ(OptionReader<Options>("DE").InRange("XX", &Options::Spacing).MissingRows(1),
              std::vector<std::string>{"XX"});
}

TEST(OptionReader, RangesOfRows) {
    const auto cs = OwnOptionRow("DE", "CS", 0);
    ASSERT_TRUE(cs);
    const auto range = RangeOfRow(*cs);
    ASSERT_TRUE(range);
    EXPECT_DOUBLE_EQ(range->Low, 0.01);
    EXPECT_DOUBLE_EQ(range->High, 2);
    // What DESCRIPTIVE takes, as the row states it: above 0, up to 3.
    const auto accepted = AcceptedRangeOfRow(*cs);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(accepted->LowOpen && !accepted->HighOpen);
    EXPECT_DOUBLE_EQ(accepted->Low, 0);
    EXPECT_DOUBLE_EQ(accepted->High, 3);
    // A row that states nothing more: its own range.
    const auto dp = OwnOptionRow("DE", "DP", 0);
    ASSERT_TRUE(dp);
    EXPECT_DOUBLE_EQ(AcceptedRangeOfRow(*dp)->High, 5);
    const auto letters = OwnOptionRow("DE", "QT", 0);
    ASSERT_TRUE(letters);
    EXPECT_FALSE(RangeOfRow(*letters));
    EXPECT_FALSE(OwnOptionRow("DE", "PI", 0)); // a print row
}

TEST(OptionReader, LetterPlacesAmongTheRowsLetters) {
    // DESCRIPTIVE's LB row allows "ENC": a letter's place, and nothing for
    // another letter, an empty value or a code without a row.
    struct Places {
        int Labeling = -1;
        int Unknown = -1;
    };
    const OptionReader<Places> reader =
        OptionReader<Places>("DE").LetterIndex("LB", &Places::Labeling).LetterIndex("XX", &Places::Unknown);
    const std::pair<const char*, int> cases[] = {{"LB=E", 0},  {"LB=N", 1}, {"LB=C", 2},
                                                 {"LB=X", -1}, {"LB=", -1}, {"XX=E", -1}};
    for (const auto& [text, labeling] : cases) {
        SCOPED_TRACE(text);
        Places p;
        reader.Read(p, text, 0);
        EXPECT_EQ(p.Labeling, labeling);
        EXPECT_EQ(p.Unknown, -1);
    }
    EXPECT_EQ(reader.MissingRows(0), std::vector<std::string>{"XX"});
}

TEST(OptionReader, LabelingReadsTheRowsLettersAndItsOlderOnes) {
    // DESCRIPTIVE has an LB row and CANONICAL none: both read E, N and C and
    // the older L and V, into a Labeling or its number; another letter, an
    // empty value or B (a listing's own) leaves the option as it was.
    struct Both {
        Labeling Kind = Labeling::Unset;
        int Number = -1;
    };
    const auto reader = [](const OptionTableDef& table) {
        return OptionReader<Both>(table).Labeling("LB", &Both::Kind).Labeling("LB", &Both::Number);
    };
    const std::pair<const char*, Labeling> cases[] = {
        {"LB=E", Labeling::Expanded}, {"LB=N", Labeling::Normal},     {"LB=C", Labeling::Compressed},
        {"LB=L", Labeling::Expanded}, {"LB=V", Labeling::Compressed}, {"LB=LV", Labeling::Expanded},
        {"LB=X", Labeling::Unset},    {"LB=B", Labeling::Unset},      {"LB=", Labeling::Unset},
        {"LB=e", Labeling::Unset},
    };
    for (const OptionTableDef& table : {kDescriptivesOptionTable, kCanonicalOptionTable}) {
        for (const auto& [text, labeling] : cases) {
            SCOPED_TRACE(std::string(table.ProcedureCode) + " " + text);
            Both b;
            reader(table).Read(b, text, 0);
            EXPECT_EQ(b.Kind, labeling);
            EXPECT_EQ(b.Number, labeling == Labeling::Unset ? -1 : static_cast<int>(labeling));
        }
        EXPECT_TRUE(reader(table).MissingRows(0).empty()) << "a table without the row still reads it";
    }
}

TEST(OptionReader, LabelingLettersComeThroughTheRowsAliases) {
    const std::pair<char, std::optional<Labeling>> cases[] = {
        {'E', Labeling::Expanded},   {'L', Labeling::Expanded},   {'N', Labeling::Normal},
        {'C', Labeling::Compressed}, {'V', Labeling::Compressed}, {'X', std::nullopt},
        {'0', std::nullopt},
    };
    for (const auto& [letter, labeling] : cases)
        EXPECT_EQ(LabelingOfLetter(letter, kOlderLabelingLetters), labeling) << letter;
    EXPECT_EQ(LabelingOfLetter('L', ""), std::nullopt) << "no aliases, no older letters";
    EXPECT_EQ(LabelingOfLetter('Q', "QN"), Labeling::Normal);
}

TEST(OptionReader, SingleRangeHoldsWhatRoundsIntoIt) {
    // CANONICAL's CS row: .01 to 2. A value just past an end is refused
    // as a double and held once made single (2.00000001 is 2 in single
    // precision); one further past is refused both ways; the low end holds
    // itself either way (.01 made single lies below .01 as a double).
    struct Spacing {
        float Double = -1;
        float Single = -1;
    };
    const OptionReader<Spacing> reader =
        OptionReader<Spacing>("CA").InRange("CS", &Spacing::Double).InRangeAsSingle("CS", &Spacing::Single);
    const std::tuple<const char*, float, float> cases[] = {{"CS=2", 2, 2},
                                                           {"CS=2.00000001", -1, 2},
                                                           {"CS=2.001", -1, -1},
                                                           {"CS=.005", -1, -1},
                                                           {"CS=.01", 0.01f, 0.01f}};
    for (const auto& [text, asDouble, asSingle] : cases) {
        SCOPED_TRACE(text);
        Spacing s;
        reader.Read(s, text, 0);
        EXPECT_FLOAT_EQ(s.Double, asDouble);
        EXPECT_FLOAT_EQ(s.Single, asSingle);
    }
}

TEST(OptionReader, NumericSwitchesAndRowsMeetValuesThatRunOn) {
    // Every value runs to the end of the text: the rows' ranges and letters
    // and the numeric switches take only its start.
    struct Found {
        int Quartiles = -1;
        float Spacing = 0;
        char Labeling = 0;
    };
    const OptionReader<Found> reader = OptionReader<Found>("DE")
                                           .YesNo("QT", &Found::Quartiles)
                                           .InRange("CS", &Found::Spacing)
                                           .Letter("LB", [](Found& f, char c) { f.Labeling = c; });
    struct Case {
        const char* text;
        int quartiles;
        float spacing;
        char labeling;
    };
    const Case cases[] = {
        {"QT=Y CS=.5 LB=N", 1, 0.5f, 'N'},
        {"QT=N CS=3.5 LB=X", 0, 0, 0},
        {"LB=NQT=NCS=.5", 0, 0.5f, 'N'},
        {"CS= 1.5 LB= N QT=", -1, 1.5f, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Found f;
        reader.Read(f, k.text, 0);
        EXPECT_EQ(f.Quartiles, k.quartiles);
        EXPECT_FLOAT_EQ(f.Spacing, k.spacing);
        EXPECT_EQ(f.Labeling, k.labeling);
    }
}

} // namespace
