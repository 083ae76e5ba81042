// FREQUENCIES option reading: the key rules, the order of the two texts and
// the dispatch items.

#include "analysis/procedures/frequencies/FrequencyOptions.h"

#include <gtest/gtest.h>

namespace {

FrequencyOptions Read(std::string_view procedure, std::string_view defaults = "", bool mr = false,
                      bool localZoom = false) {
    return ReadFrequencyOptions(defaults, procedure, localZoom, mr);
}

TEST(FrequencyOptions, StartValuesWithoutAnyOption) {
    // The shipped defaults give a table with counts; the rest start as the
    // procedure defines them.
    const FrequencyOptions o = Read("");
    EXPECT_EQ(o.TableFormat, FrequencyTableFormat::Automatic);
    EXPECT_TRUE(o.PrintNumber);
    EXPECT_EQ(o.SortType, FrequencySort::None);
    EXPECT_FALSE(o.KeepZeroValues);
    EXPECT_FALSE(o.CumulativePercents);
    EXPECT_EQ(o.DecimalPlaces, 0);
    EXPECT_EQ(o.Base, PercentBase::Cases);
    EXPECT_EQ(o.CriticalT, 0);
    EXPECT_EQ(o.ConfidenceLevel, 0);
    EXPECT_EQ(o.Labeling, Labeling::Unset);
    EXPECT_FALSE(o.Zoom);
    EXPECT_FALSE(o.DichotomyMark);
}

TEST(FrequencyOptions, KeyRules) {
    struct Case {
        const char* text;
        void (*check)(const FrequencyOptions&);
    };
    const Case cases[] = {
        {" ST=C SO=D2",
         [](const FrequencyOptions& o) {
             EXPECT_EQ(o.SortType, FrequencySort::ByCode);
             EXPECT_TRUE(o.Descending);
             EXPECT_EQ(o.KeptCount, 2);
         }},
        // SO is read after ST and starts its kept count again.
        {" ST=C2 SO=D", [](const FrequencyOptions& o) { EXPECT_EQ(o.KeptCount, 0); }},
        {" ST=F SO=N", [](const FrequencyOptions& o) { EXPECT_EQ(o.SortType, FrequencySort::None); }},
        {" ST=X", [](const FrequencyOptions& o) { EXPECT_EQ(o.SortType, FrequencySort::None); }},
        {" CT=2", [](const FrequencyOptions& o) { EXPECT_EQ(o.CriticalT, 0); }},
        {" CT=0", [](const FrequencyOptions& o) { EXPECT_EQ(o.CriticalT, 0); }},
        {" CT=.05 CI=95",
         [](const FrequencyOptions& o) {
             EXPECT_DOUBLE_EQ(o.CriticalT, 0.05);
             EXPECT_DOUBLE_EQ(o.ConfidenceLevel, 0.95);
         }},
        {" CI=95 CP=Y", [](const FrequencyOptions& o) { EXPECT_EQ(o.ConfidenceLevel, 0); }},
        {" DP=2 M1=4 MN=30",
         [](const FrequencyOptions& o) {
             EXPECT_EQ(o.DecimalPlaces, 2);
             EXPECT_EQ(o.MeanDecimals, 4);
             EXPECT_EQ(o.MinimumValid, 30);
         }},
        {" DP=3 M1=5 MN=101",
         [](const FrequencyOptions& o) {
             EXPECT_EQ(o.DecimalPlaces, 0);
             EXPECT_EQ(o.MeanDecimals, 0);
             EXPECT_EQ(o.MinimumValid, 0);
         }},
        {" FP=10", [](const FrequencyOptions& o) { EXPECT_EQ(o.Population, 0); }},
        {" FP=5000", [](const FrequencyOptions& o) { EXPECT_EQ(o.Population, 5000); }},
        {" LB=V", [](const FrequencyOptions& o) { EXPECT_EQ(o.Labeling, Labeling::Compressed); }},
        {" LB=L", [](const FrequencyOptions& o) { EXPECT_EQ(o.Labeling, Labeling::Expanded); }},
        {" ME=S PP=Y ES=Y TL=Y PC=Y ZV=Y PN=Y",
         [](const FrequencyOptions& o) {
             EXPECT_EQ(o.Mean, MeanLine::MeanAndDeviation);
             EXPECT_TRUE(o.PercentSymbol && o.ExtraSpacing && o.TruncateLabels && o.PrintCodes &&
                         o.KeepZeroValues && o.PrintNumber);
         }},
        // A permanent mark after a value does not change what it says.
        {" TF=A! PN=Y! CI=90!",
         [](const FrequencyOptions& o) {
             EXPECT_EQ(o.TableFormat, FrequencyTableFormat::Automatic);
             EXPECT_TRUE(o.PrintNumber);
             EXPECT_DOUBLE_EQ(o.ConfidenceLevel, 0.90);
         }},
        // A code counts at its first place with "=", also inside a quoted
        // heading or another word.
        {" SH=\"Base PN=N PB=R\" XPN=Y TF=E",
         [](const FrequencyOptions& o) {
             EXPECT_FALSE(o.PrintNumber);
             EXPECT_EQ(o.Base, PercentBase::Responses);
             EXPECT_EQ(o.TableFormat, FrequencyTableFormat::Expanded);
         }},
        {" XPN=N TF=E",
         [](const FrequencyOptions& o) {
             EXPECT_FALSE(o.PrintNumber);
             EXPECT_EQ(o.TableFormat, FrequencyTableFormat::Expanded);
         }},
        // PB=V belongs to groups only; ZF counts only with LocalZoom.
        {" PB=V ZF=150",
         [](const FrequencyOptions& o) {
             EXPECT_EQ(o.Base, PercentBase::Cases);
             EXPECT_FALSE(o.Zoom);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.check(Read(c.text));
    }
    EXPECT_EQ(Read(" PB=V MX=1", "", true).Base, PercentBase::ValidCases);
    EXPECT_EQ(Read(" PB=V MX=1", "", true).DichotomyMark, '1');
    EXPECT_DOUBLE_EQ(*Read(" ZF=150", "", false, true).Zoom, 1.5);
    EXPECT_FALSE(Read(" ZF=250", "", false, true).Zoom);
}

TEST(FrequencyOptions, ProcedureOptionsOverrideTheStoredDefaults) {
    // TF=C in the defaults makes categories from the data, before the
    // procedure's own options are read.
    EXPECT_TRUE(Read("", " TF=C").CategoriesFromData);
    EXPECT_FALSE(Read(" CC=L", " TF=C").CategoriesFromData);
    EXPECT_FALSE(Read(" TF=C", "").CategoriesFromData) << "only compressed defaults force it";
    const FrequencyOptions o = Read(" PN=N DP=1", " PN=Y DP=2 ME=Y");
    EXPECT_FALSE(o.PrintNumber);
    EXPECT_EQ(o.DecimalPlaces, 1);
    EXPECT_EQ(o.Mean, MeanLine::Mean);
}

TEST(FrequencyOptions, DispatchItems) {
    EXPECT_TRUE(AsksOneAnalysis(" OA=Y"));
    EXPECT_FALSE(AsksOneAnalysis(" OA=Y OA=N")) << "OA=N anywhere wins";
    EXPECT_FALSE(AsksOneAnalysis(" OA=N OA=Y"));
    // The texts are found anywhere, also inside a heading or a word.
    EXPECT_TRUE(AsksOneAnalysis(" SH=\"OA=Y\""));
    EXPECT_TRUE(AsksOneAnalysis(" XOA=Y"));
    EXPECT_FALSE(AsksOneAnalysis(" XOA=N OA=Y"));
    EXPECT_TRUE(AsksOpenEndedCoding(" OE=C"));
    EXPECT_TRUE(AsksOpenEndedCoding(" OE=Y"));
    EXPECT_FALSE(AsksOpenEndedCoding(" OE=N"));
    // The groups are the text after the first "MR=", to its end.
    EXPECT_EQ(MultipleResponseValue(" MR=(V1-V5) (V8-V9) PF=N"), "(V1-V5) (V8-V9) PF=N");
    EXPECT_EQ(MultipleResponseValue(" MR=Y"), "Y");
    EXPECT_EQ(MultipleResponseValue(" SH=\"MR=Y\""), "Y\"");
    EXPECT_FALSE(MultipleResponseValue(" PF=N"));
}

} // namespace
