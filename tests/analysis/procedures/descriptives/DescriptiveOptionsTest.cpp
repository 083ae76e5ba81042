/*
 * Checks how texts of KEY=value items are turned into DescriptiveOptions. Apply puts the stored
 * defaults and then the run's own text onto the same options object, so an own item replaces a
 * default while an item that is absent, empty or out of range leaves it. Both texts are read with
 * one context, which tells whether the own text asks for the one-table mode and whether local zoom
 * is on. The tests then look at the switches, numbers, letters and table columns that result.
 */
#include "analysis/procedures/descriptives/DescriptiveOptions.h"

#include <gtest/gtest.h>

namespace {

DescriptiveOptions Apply(std::string_view defaults, std::string_view own, bool localZoom = false) {
    DescriptiveOptions options;
    std::string upper(own);
    // The copy in capitals serves only the search for OA=Y; the items themselves are read from the
    // text as written. The cast keeps toupper defined for characters above 127.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the own text is searched, yet the result also governs how the defaults are read.
    const OptionTextContext context{upper.find("OA=Y") != std::string::npos, localZoom};
    ApplyDescriptiveOptionText(options, defaults, context);
    ApplyDescriptiveOptionText(options, own, context);
    return options;
}

TEST(DescriptiveOptions, OwnItemsWinAndTheFirstItemOfAKeyCounts) {
    EXPECT_FALSE(Apply("MI=Y", "MI=N").Show[kStatMinimum]);
    EXPECT_TRUE(Apply("MI=N", "MI=Y").Show[kStatMinimum]);
    // Within one text the first item wins, whereas between two texts the later one does.
    EXPECT_FALSE(Apply("", "MI=N MI=Y").Show[kStatMinimum]);
    EXPECT_TRUE(Apply("MI=Y", "MI= MA=Y").Show[kStatMinimum]) << "an empty value changes nothing";
    EXPECT_TRUE(Apply("MI=Y", "MI=").Show[kStatMinimum]);
    EXPECT_FALSE(Apply("", "mi=Y").Show[kStatMinimum]) << "keys in exact case";
    EXPECT_FALSE(Apply("", "MI=y").Show[kStatMinimum]) << "letters in exact case";
    // YES and Y! both switch a statistic on, so characters after the Y do no harm.
    EXPECT_TRUE(Apply("", "SD=YES KU=Y!").Show[kStatStdDeviation]);
    EXPECT_TRUE(Apply("", "SD=YES KU=Y!").Show[kStatKurtosis]);
}

TEST(DescriptiveOptions, ValuesOutsideTheirRangeLeaveTheOption) {
    struct NumberCase {
        const char* text;
        int decimals, iles;
        bool showIles;
        float population, spacing, width;
    };
    // DP=12 gives 1 because only the first digit is read. IL=1 is stored as a count but does not
    // show the iles.
    const NumberCase cases[] = {
        {"DP=3", 3, 0, false, 0, 0, 0},          {"DP=12", 1, 0, false, 0, 0, 0},
        {"DP=X", 0, 0, false, 0, 0, 0},          {"DP=7", 0, 0, false, 0, 0, 0},
        {"IL=10", 0, 10, true, 0, 0, 0},         {"IL=1", 0, 1, false, 0, 0, 0},
        {"IL=4 IL=25", 0, 4, true, 0, 0, 0},     {"FP=5000", 0, 0, false, 5000, 0, 0},
        {"FP=10", 0, 0, false, 0, 0, 0},         {"CS=.25 LW=2.5", 0, 0, false, 0, 0.25f, 2.5f},
        {"CS=3.5 LW=0.4", 0, 0, false, 0, 0, 0}, {"LW=10", 0, 0, false, 0, 0, 10},
    };
    for (const auto& c : cases) {
        const auto o = Apply("", c.text);
        EXPECT_EQ(o.DecimalPlaces, c.decimals) << c.text;
        EXPECT_EQ(o.IleCount, c.iles) << c.text;
        EXPECT_EQ(o.ShowIles, c.showIles) << c.text;
        EXPECT_EQ(o.PopulationSize, c.population) << c.text;
        EXPECT_EQ(o.ColumnSpacing, c.spacing) << c.text;
        EXPECT_EQ(o.LabelWidth, c.width) << c.text;
    }
    // IL=25 is ignored, and the iles follow the count already set.
    const auto kept = Apply("IL=4", "IL=25");
    EXPECT_EQ(kept.IleCount, 4);
    EXPECT_TRUE(kept.ShowIles);
    EXPECT_EQ(Apply("FP=300", "FP=0").PopulationSize, 300) << "FP=0 keeps the stored size";
    // DC=Y turns the iles on without any IL item.
    EXPECT_TRUE(Apply("", "DC=Y").ShowIles);
}

TEST(DescriptiveOptions, LettersChooseLabelsSortingAndJustification) {
    struct LetterCase {
        const char* text;
        Labeling labeling;
        int sortOrder, fixedRows;
        const char* justification;
    };
    // The first letter of the value decides, so Center works like C. In SV the letter sets the
    // order and the digit the fixed rows, independently: X3 gives no order but three rows.
    const LetterCase cases[] = {
        {"LB=E", Labeling::Expanded, 0, 0, ""},    {"LB=L", Labeling::Expanded, 0, 0, ""},
        {"LB=N", Labeling::Normal, 0, 0, ""},      {"LB=V", Labeling::Compressed, 0, 0, ""},
        {"LB=C", Labeling::Compressed, 0, 0, ""},  {"LB=X", Labeling::Unset, 0, 0, ""},
        {"SV=A", Labeling::Unset, 1, 0, ""},       {"SV=D1", Labeling::Unset, 2, 1, ""},
        {"SV=X3", Labeling::Unset, 0, 3, ""},      {"LJ=R", Labeling::Unset, 0, 0, "r"},
        {"LJ=Center", Labeling::Unset, 0, 0, "c"}, {"LJ=x", Labeling::Unset, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const auto o = Apply("", c.text);
        EXPECT_EQ(o.Labeling, c.labeling) << c.text;
        EXPECT_EQ(o.SortOrder, c.sortOrder) << c.text;
        EXPECT_EQ(o.SortFixedRows, c.fixedRows) << c.text;
        EXPECT_EQ(o.LabelJustification, c.justification) << c.text;
    }
    // SV=N carries no digit, and the 2 from the defaults must not survive it.
    EXPECT_EQ(Apply("SV=D2", "SV=N").SortFixedRows, 0) << "SV sets both again";
}

TEST(DescriptiveOptions, StatisticsListChoosesTheTableColumns) {
    auto o = Apply("", "OA=Y ST=(MI MA ME) SD=Y");
    EXPECT_TRUE(o.OneAnalysis);
    EXPECT_EQ(o.TableColumns, (std::vector<int>{kStatMinimum, kStatMaximum, kStatMean}));
    EXPECT_FALSE(o.Show[kStatStdDeviation]) << "the list overrides the switches of its text";
    EXPECT_TRUE(o.Show[kStatMean]);

    // Names may be separated by blanks or commas, and the brackets may be left out.
    EXPECT_EQ(Apply("", "OA=Y ST=(MI, MA)").TableColumns, (std::vector<int>{kStatMinimum, kStatMaximum}));
    EXPECT_EQ(Apply("", "OA=Y ST=MI,SK,NC").TableColumns,
              (std::vector<int>{kStatMinimum, kStatSkewness, 17}));
    // Names in small letters match no statistic, so no column is chosen.
    EXPECT_TRUE(Apply("", "OA=Y ST=(mi ma)").TableColumns.empty());
    // Columns keep the order of the list, and a repeated name gives a repeated column.
    EXPECT_EQ(Apply("", "OA=Y ST=(SK KU SK)").TableColumns,
              (std::vector<int>{kStatSkewness, kStatKurtosis, kStatSkewness}));
    // A later text turns single switches on again.
    o = Apply("OA=Y ST=(MI)", "OA=Y SD=Y");
    EXPECT_TRUE(o.Show[kStatStdDeviation]);
    EXPECT_EQ(o.TableColumns, std::vector<int>{kStatMinimum});
    // One-table mode from the stored defaults only: the list is not read.
    o = Apply("OA=Y ST=(MI MA)", "");
    EXPECT_TRUE(o.OneAnalysis);
    EXPECT_TRUE(o.TableColumns.empty());
    EXPECT_FALSE(o.Show[kStatMinimum]);
    // An empty list chooses nothing and clears the switches.
    o = Apply("", "MI=Y OA=Y ST=( )");
    EXPECT_TRUE(o.TableColumns.empty());
    EXPECT_FALSE(o.Show[kStatMinimum]);

    EXPECT_EQ(StatisticColumnLabel(kStatStdDeviation), "SD");
    EXPECT_EQ(StatisticColumnLabel(kStatUnbiasedVariance), "Variance");
    EXPECT_EQ(StatisticColumnLabel(kStatConfidence95), "95% CI");
    EXPECT_EQ(StatisticColumnLabel(kStatNormalityTest), "Kol/Smir.");
    EXPECT_EQ(StatisticColumnLabel(kStatValidCount), "Total");
}

TEST(DescriptiveOptions, ZoomCountsOnlyWithLocalZoom) {
    EXPECT_EQ(Apply("ZF=150", "").ZoomRatio, 1);
    // The value is a percentage: 150 becomes a ratio of 1.5. Below, 300 leaves the ratio at 1 even
    // with local zoom.
    EXPECT_EQ(Apply("ZF=150", "", true).ZoomRatio, 1.5);
    EXPECT_EQ(Apply("", "ZF=300", true).ZoomRatio, 1);
}

} // namespace
