/*
 * Checks how the option text of a crosstab command is read into a CrosstabsOptions.
 * ReadCrosstabsOptions writes into the object it is given and changes a field only when the text
 * holds an acceptable value for its key. Stored defaults and the command's own text can therefore
 * be applied one after the other to the same object. The tests cover the rule of each key, that
 * layering, the zoom switch and the shipped default text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "analysis/procedures/crosstabs/CrosstabsOptions.h"

TEST(CrosstabsOptions, ValuesAreReadByEachKeysRule) {
    struct Case {
        const char* text;
        // A predicate rather than an expected value, because the cases look at fields of different
        // types and sometimes at several at once.
        std::function<bool(const CrosstabsOptions&)> holds;
        const char* what;
    };
    // A rejected value leaves the field as it was, which for a fresh object means 0, false or
    // empty. The PF letters add up as bits: N is 2 and R is 4, so NNRR gives 6, and the four
    // letters together give 30. Reading stops at the first letter that is not one of them, so RX
    // gives 4.
    const Case cases[] = {
        {"CP=Y", [](const CrosstabsOptions& o) { return o.CountPercentTable; }, "CP=Y sets CP"},
        {"CP=", [](const CrosstabsOptions& o) { return !o.CountPercentTable; }, "an empty value leaves CP"},
        {"CP=y", [](const CrosstabsOptions& o) { return !o.CountPercentTable; }, "a small y is no value"},
        {"cp=Y", [](const CrosstabsOptions& o) { return !o.CountPercentTable; },
         "small key letters are no key"},
        {"PF=RX", [](const CrosstabsOptions& o) { return o.PrintFormat == 4; }, "the letters stop at X"},
        {"PF=X", [](const CrosstabsOptions& o) { return o.PrintFormat == 0; }, "no letter leaves PF"},
        {"PF=NNRR", [](const CrosstabsOptions& o) { return o.PrintFormat == 6; }, "each letter counts once"},
        {"PF=TCRN", [](const CrosstabsOptions& o) { return o.PrintFormat == 30; }, "all four"},
        {"PF=NRCTX", [](const CrosstabsOptions& o) { return o.PrintFormat == 30; }, "at most four letters"},
        {"DP=25", [](const CrosstabsOptions& o) { return o.DecimalPlaces == 2; }, "first character only"},
        {"DP=7", [](const CrosstabsOptions& o) { return o.DecimalPlaces == 0; }, "7 is out of range"},
        {"DP=0", [](const CrosstabsOptions& o) { return o.DecimalPlaces == 0; }, "0 is out of range"},
        {"L1=99", [](const CrosstabsOptions& o) { return o.CategoryLimit == 0; }, "99 is below the limit"},
        {"L1=150", [](const CrosstabsOptions& o) { return o.CategoryLimit == 150; }, "150 categories"},
        {"CW=0.05", [](const CrosstabsOptions& o) { return o.ColumnWidth == 0; }, "too narrow"},
        {"CW=4", [](const CrosstabsOptions& o) { return o.ColumnWidth == 0; }, "too wide"},
        {"CW=3", [](const CrosstabsOptions& o) { return o.ColumnWidth == 3; }, "3 inches"},
        {"CS=0", [](const CrosstabsOptions& o) { return o.ColumnSpacing == 0; }, "CS must be above 0"},
        {"CS=.25", [](const CrosstabsOptions& o) { return o.ColumnSpacing == 0.25; }, "CS=.25"},
        {"LW=0.4", [](const CrosstabsOptions& o) { return o.LabelingWidth == 0; }, "LW below .5"},
        {"LW=10", [](const CrosstabsOptions& o) { return o.LabelingWidth == 10; }, "LW=10"},
        {"LJ=Right", [](const CrosstabsOptions& o) { return o.LabelJustification == "r"; },
         "LJ first letter"},
        {"CJ=X", [](const CrosstabsOptions& o) { return o.CodeJustification.empty(); }, "CJ=X is ignored"},
        {"CC=D", [](const CrosstabsOptions& o) { return o.CategoriesFromData; }, "CC=D"},
        {"LB=V", [](const CrosstabsOptions& o) { return o.Labeling == Labeling::Compressed; }, "LB=V"},
        {"LB=L", [](const CrosstabsOptions& o) { return o.Labeling == Labeling::Expanded; }, "LB=L"},
        {"LB=N", [](const CrosstabsOptions& o) { return o.Labeling == Labeling::Normal; }, "LB=N"},
        {"ZV=Y KY=Y BJ=Y",
         [](const CrosstabsOptions& o) {
             // All three must hold, which shows that reading one key does not stop the search for
             // the next.
             return o.KeepZeroCategories && o.PrintKey && o.BottomJustification;
         },
         "several keys"},
        {"CP Y PC=N CP=N", [](const CrosstabsOptions& o) { return !o.CountPercentTable && !o.PrintCodes; },
         "a key without = is passed over"},
        // A key counts at the first place its letters stand with "=", also
        // inside a longer word or a quoted value.
        {"XCP=N CP=Y", [](const CrosstabsOptions& o) { return !o.CountPercentTable; },
         "XCP=N is read as CP=N"},
        {"SH=\"ST=Y\"", [](const CrosstabsOptions& o) { return o.PrintStatistics; },
         "a key inside a quoted value"},
    };
    for (const auto& c : cases) {
        // A new object for each case, since values left by an earlier text would hide a rejected
        // one.
        CrosstabsOptions options;
        ReadCrosstabsOptions(c.text, options, false);
        // The option text and the reason are printed on failure, as the line number is the same
        // for all cases.
        EXPECT_TRUE(c.holds(options)) << c.text << ": " << c.what;
    }
}

TEST(CrosstabsOptions, TheProceduresOwnTextReplacesTheStoredDefault) {
    CrosstabsOptions options;
    // The defaults must be read first, because the later text wins wherever it holds an acceptable
    // value.
    ReadCrosstabsOptions("ST=Y DP=2 CW=1", options, false);
    ReadCrosstabsOptions(" ST=N CW=9", options, false);
    EXPECT_FALSE(options.PrintStatistics);
    // DP does not occur in the second text, so the 2 from the first remains.
    EXPECT_EQ(options.DecimalPlaces, 2);
    EXPECT_EQ(options.ColumnWidth, 1.0); // 9 is out of range: the default stays
}

// The last argument of ReadCrosstabsOptions is the local zoom switch. While it is false a ZF value
// is passed over and the factor stays at 1.0, which means no scaling.
TEST(CrosstabsOptions, ZoomCountsOnlyWhileLocalZoomIsOn) {
    CrosstabsOptions off;
    ReadCrosstabsOptions("ZF=50", off, false);
    EXPECT_EQ(off.ZoomFactor, 1.0);
    CrosstabsOptions on;
    ReadCrosstabsOptions("ZF=50", on, true);
    // ZF is a percentage and the factor a fraction: 50 / 100 = 0.5.
    EXPECT_EQ(on.ZoomFactor, 0.5);
    // 300 is not accepted, so the factor keeps the 0.5 of the earlier read instead of going back
    // to 1.0.
    ReadCrosstabsOptions("ZF=300", on, true);
    EXPECT_EQ(on.ZoomFactor, 0.5);
}

// Reads the shipped text into an empty object, so that a key missing from it, or one whose value
// is refused, shows up as an unset field.
TEST(CrosstabsOptions, TheShippedDefaultsGiveEveryKeyAUsableValue) {
    CrosstabsOptions options;
    ReadCrosstabsOptions(kShippedCrosstabsDefaults, options, false);
    EXPECT_TRUE(options.CountPercentTable);
    EXPECT_EQ(options.PrintFormat, kAllCellItems);
    EXPECT_EQ(options.CategoryLimit, 100);
    EXPECT_EQ(options.DecimalPlaces, 3);
    // An unset width is 0, so a value above 0 proves that the text supplied one within range. The
    // exact widths can change without breaking this test.
    EXPECT_GT(options.ColumnWidth, 0);
    EXPECT_GT(options.ColumnSpacing, 0);
    EXPECT_GT(options.LabelingWidth, 0);
    EXPECT_EQ(options.LabelJustification, "c");
    EXPECT_EQ(options.CodeJustification, "c");
    EXPECT_EQ(options.Labeling, Labeling::Expanded);
    EXPECT_TRUE(options.CategoriesFromData);
}
