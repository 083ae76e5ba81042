// The options of FACTOR as its reader takes them: the codes whose ranges or
// letters are its own, the zoom only while local zoom is on, a code only
// where an item begins, and the fallbacks of the settings the run uses.

#include "analysis/procedures/factor/FactorOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

FactorOptions Read(const std::string& stored, const std::string& own, bool localZoom = false) {
    FactorOptions o;
    ApplyFactorOptionText(o, stored, localZoom);
    ApplyFactorOptionText(o, own, localZoom);
    return o;
}

TEST(FactorOptionsTest, OwnRangesAndLetters) {
    // IT bounds each step at ten times the count, up to a million.
    EXPECT_EQ(Read("", "IT=5000").IterationLimit, 50000);
    EXPECT_EQ(Read("IT=20", "IT=0").IterationLimit, 200);
    // NF halves to the even count; EX 2 clears the rotation count later.
    EXPECT_EQ(Read("", "NF=2.5").FactorCount, 2);
    EXPECT_EQ(Read("", "NF=3.5").RotationFactorCount, 4);
    // DP by its whole value rounded, from 1 up to below 7.
    EXPECT_EQ(Read("", "DP=2.6").DecimalPlaces, 3);
    EXPECT_EQ(Read("DP=4", "DP=10").DecimalPlaces, 4);
    // DI and EX as numbers; a fraction is kept as given.
    EXPECT_EQ(Read("", "DI=2.5").Diagonal, 2.5);
    EXPECT_EQ(Read("EX=2", "EX=4").ExitCriterion, 2);
    // TY by its letters only.
    EXPECT_EQ(Read("", "TY=P").SolutionType, 2);
    EXPECT_EQ(Read("TY=P", "TY=X").SolutionType, 2);
    EXPECT_EQ(Read("", "TY=V").SolutionType, 1);
    // LB: the row's letters and the older L and V.
    EXPECT_EQ(Read("", "LB=V").Labeling, 3);
    EXPECT_EQ(Read("", "LB=L").Labeling, 1);
    EXPECT_EQ(Read("", "LB=N").Labeling, 2);
    // Widths beyond their rows' ranges; DW in twips.
    EXPECT_FLOAT_EQ(Read("", "CS=3").ColumnSpacing, 3.0f);
    EXPECT_FLOAT_EQ(Read("", "LW=10").LabelWidth, 10.0f);
    EXPECT_EQ(Read("", "DW=1.25").DescriptiveWidth, 1800);
    EXPECT_EQ(Read("", "FH=3").SavedVariablesHandling, 3);
    EXPECT_EQ(Read("FH=1", "FH=4").SavedVariablesHandling, 1);
    const FactorOptions yes = Read("", "MS=Y DS=Y SC=Y PC=Y CR=Y OS=Y OC=Y SS=Y C1=Y CP=Y");
    EXPECT_TRUE(yes.MeanSubstitution && yes.Descriptives && yes.SimpleCorrelations &&
                yes.PrincipalComponents && yes.CrossFactor && yes.Oblique && yes.ObliqueCorrelations &&
                yes.SaveScores && yes.BlankRowBeforeCorrelations && yes.CorrelationProbabilities);
    EXPECT_FALSE(Read("DS=Y", "DS=N").Descriptives);
}

TEST(FactorOptionsTest, ZoomOnlyWithLocalZoomAndCodesAnywhere) {
    EXPECT_EQ(Read("", "ZF=50").Zoom, 0);
    EXPECT_EQ(Read("", "ZF=50", true).Zoom, 0.5);
    EXPECT_EQ(Read("ZF=50", "ZF=300", true).Zoom, 0.5);
    // "XNF=3" is read as NF=3 (a key stands anywhere); nothing after "="
    // leaves the stored value.
    EXPECT_EQ(Read("", "XNF=3").FactorCount, 3);
    EXPECT_EQ(Read("NF=3", "NF=").FactorCount, 3);
}

TEST(FactorOptionsTest, FinishingAndFallbacks) {
    FactorOptions o = Read("", "NF=3 EX=2 MP=5 PR=80");
    FinishFactorOptions(o);
    EXPECT_EQ(o.RotationFactorCount, 0);
    EXPECT_DOUBLE_EQ(o.MinimumProportion, 0.05);
    EXPECT_DOUBLE_EQ(o.ProportionToExplain, 0.8);
    const FactorSettings none = SettingsOf(FactorOptions{}, 4);
    EXPECT_EQ(none.SolutionType, 1);
    EXPECT_DOUBLE_EQ(none.MinimumProportion, 0.25);
    EXPECT_EQ(none.DecimalPlaces, 3);
    // A count without an exit rule selects NF factors; IT above a whole
    // tenfold count still bounds the iteration.
    FactorOptions counted = Read("", "NF=2 IT=1.05");
    EXPECT_EQ(SettingsOf(counted, 4).ExitCriterion, 1);
    EXPECT_EQ(SettingsOf(counted, 4).IterationLimit, 11);
}

} // namespace
