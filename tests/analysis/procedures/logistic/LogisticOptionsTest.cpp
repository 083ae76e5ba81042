// The option reader of LOGIT and PROBIT: the first place of a key with "="
// after it, its value the rest of the text; ranges,
// the built-in defaults, and the stored defaults overridden by the
// procedure's own items.

#include "analysis/procedures/logistic/LogisticOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds short option texts to the reader and checks the fields they leave behind. The first test
// gives each text a fresh set of options, so a field the text does not change shows its default.
// The second asks the readers of both procedure codes which keys lack a row, and the last applies
// two texts to the same options to show how they layer.
TEST(LogisticOptionsTest, ItemsAreReadByTheirRules) {
    // Out-of-range numbers are not all treated alike: IT=5000 is pulled to 300 and TL=-1 up to
    // 1e-9, while DP=9 is dropped and leaves the default 3. Fractions of DP are rounded, 6.6 to 7
    // and 2.5 to 2, but FH=2.5 is not taken and stays 0.
    const struct {
        const char* text;
        bool localZoom;
        // A plain function pointer, so the lambdas in the table must capture nothing.
        void (*check)(const LogisticOptions&);
    } cases[] = {
        {"", false,
         [](const LogisticOptions& o) {
             // Without any item the fit still has a limit and a tolerance.
             EXPECT_EQ(o.IterationLimit, 25);
             EXPECT_DOUBLE_EQ(o.Tolerance, 1e-7);
             EXPECT_EQ(o.DecimalPlaces, 3);
             EXPECT_EQ(o.StatisticWidth, 1080);
             EXPECT_EQ(o.FileHandling, 0);
         }},
        {" IT=5000 TL=-1", false,
         [](const LogisticOptions& o) {
             EXPECT_EQ(o.IterationLimit, 300);
             EXPECT_DOUBLE_EQ(o.Tolerance, 1e-9);
         }},
        {" IT=0 TL=0", false,
         [](const LogisticOptions& o) {
             EXPECT_EQ(o.IterationLimit, 0) << "taken: the fit still makes its first step";
             EXPECT_DOUBLE_EQ(o.Tolerance, 1e-9);
         }},
        {" DP=9", false, [](const LogisticOptions& o) { EXPECT_EQ(o.DecimalPlaces, 3); }},
        {" DP=6.6", false, [](const LogisticOptions& o) { EXPECT_EQ(o.DecimalPlaces, 7); }},
        {" DP=2.5", false, [](const LogisticOptions& o) { EXPECT_EQ(o.DecimalPlaces, 2); }},
        // A value is the rest of the text: MS's first character is the blank,
        // while IT's leading number skips it.
        {" MS= Y IT= 50", false,
         [](const LogisticOptions& o) {
             EXPECT_FALSE(o.MeanSubstitution);
             EXPECT_EQ(o.IterationLimit, 50);
         }},
        {" MS=Y IT=50 XDP=5", false,
         [](const LogisticOptions& o) {
             EXPECT_TRUE(o.MeanSubstitution);
             EXPECT_EQ(o.IterationLimit, 50);
             EXPECT_EQ(o.DecimalPlaces, 5) << "a key stands anywhere, also inside another word";
         }},
        {" DS=YIT=1 TL=.01", false,
         [](const LogisticOptions& o) {
             // Only the first character of the value decides a yes, so the IT that follows Y
             // without a blank neither spoils DS nor is lost itself.
             EXPECT_TRUE(o.Descriptives);
             EXPECT_EQ(o.IterationLimit, 1);
             EXPECT_DOUBLE_EQ(o.Tolerance, 0.01);
         }},
        {" SP=y ms=Y", false,
         [](const LogisticOptions& o) {
             // Case matters on both sides: a small y is no yes, and a small ms is no key.
             EXPECT_FALSE(o.SaveProbabilities);
             EXPECT_FALSE(o.MeanSubstitution);
         }},
        {" SPX SP=Y", false, [](const LogisticOptions& o) { EXPECT_TRUE(o.SaveProbabilities); }},
        {" IT=", false, [](const LogisticOptions& o) { EXPECT_EQ(o.IterationLimit, 25); }},
        {" CS=0 CW=0.05 LW=4", false,
         [](const LogisticOptions& o) {
             EXPECT_FLOAT_EQ(o.ColumnSpacing, 0.1f);
             EXPECT_FLOAT_EQ(o.ColumnWidth, 0.75f);
             EXPECT_FLOAT_EQ(o.LabelWidth, 4.0f);
         }},
        {" CS=3 DW=1.25", false,
         [](const LogisticOptions& o) {
             EXPECT_FLOAT_EQ(o.ColumnSpacing, 3.0f);
             // The width is stored as 1440 times the number given: 1.25 * 1440 = 1800. The default
             // 1080 is 0.75 by the same factor.
             EXPECT_EQ(o.StatisticWidth, 1800);
         }},
        {" LB=V", false, [](const LogisticOptions& o) { EXPECT_EQ(o.Labeling, 3); }},
        {" LB=L", false, [](const LogisticOptions& o) { EXPECT_EQ(o.Labeling, 1); }},
        {" FH=2.5", false, [](const LogisticOptions& o) { EXPECT_EQ(o.FileHandling, 0); }},
        {" FH=3", false, [](const LogisticOptions& o) { EXPECT_EQ(o.FileHandling, 3); }},
        {" ZF=150", false, [](const LogisticOptions& o) { EXPECT_DOUBLE_EQ(o.Zoom, 1); }},
        {" ZF=150", true, [](const LogisticOptions& o) { EXPECT_DOUBLE_EQ(o.Zoom, 1.5); }},
        {" DS=Y SC=Y PT=Y CT=Y PR=Y CP=Y C1=Y", false,
         [](const LogisticOptions& o) {
             EXPECT_TRUE(o.Descriptives && o.SimpleCorrelations && o.ChangeTable && o.ClassificationTable &&
                         o.Predict && o.CorrelationProbabilities && o.SpacerRows);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogisticOptions options;
        // The flag decides whether ZF counts: ZF=150 leaves the zoom at 1 without it and gives 150
        // / 100 = 1.5 with it.
        ApplyLogisticOptionText(options, c.text, c.localZoom);
        c.check(options);
    }
}

TEST(LogisticOptionsTest, EveryCodeReadThroughARowHasOneInBothTables) {
    for (const char* code : {"LO", "PR"}) {
        SCOPED_TRACE(code);
        // The result names the keys without a row, so an empty list means that none is missing.
        EXPECT_EQ(LogisticOptionReader(code).MissingRows(1), std::vector<std::string>{});
        // The zoom's row is built only while LocalZoom is on.
        EXPECT_EQ(LogisticOptionReader(code).MissingRows(0), std::vector<std::string>{"ZF"});
    }
    // PROBIT reads LOGIT's rows: a zoom in its text counts.
    LogisticOptions options;
    ApplyLogisticOptionText(options, " ZF=50", true, "PR");
    EXPECT_DOUBLE_EQ(options.Zoom, 0.5);
}

TEST(LogisticOptionsTest, TheProcedureItemsOverrideTheStoredDefaults) {
    LogisticOptions options;
    ApplyLogisticOptionText(options, " MS=Y DP=3 CT=Y", false);
    // The second text changes only the keys it names: MS stays on from the first, DP goes from 3
    // to 2, and CT=N switches off what CT=Y had set. An explicit N therefore differs from a key
    // left out.
    ApplyLogisticOptionText(options, " DP=2 CT=N", false);
    EXPECT_TRUE(options.MeanSubstitution);
    EXPECT_EQ(options.DecimalPlaces, 2);
    EXPECT_FALSE(options.ClassificationTable);
}

} // namespace
