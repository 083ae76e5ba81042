// STEPWISE option texts: accepted ranges, letter choices and the settings
// derived from them.

#include "analysis/procedures/regression/StepwiseOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(StepwiseOptions, RangesAndChoices) {
    StepwiseOptions o;
    // Several values sit close to a limit: CL=99.9 and CW=.1 are taken here, while 99.95 and .05
    // are refused below.
    ApplyStepwiseOptionText(o, "CL=99.9 CS=3 CW=.1 LW=10 DP=6.6 CI=C FE=4 FR=3.9 FO=2 SL=10 OD=.5", false);
    EXPECT_FLOAT_EQ(o.ConfidenceLevel, 99.9f);
    EXPECT_FLOAT_EQ(o.ColumnSpacing, 3);
    EXPECT_FLOAT_EQ(o.ColumnWidth, 0.1f);
    EXPECT_FLOAT_EQ(o.LabelWidth, 10);
    EXPECT_EQ(o.DecimalPlaces, 7); // rounded after the range test
    EXPECT_EQ(o.IntervalKind, 1);
    EXPECT_DOUBLE_EQ(o.FToEnter, 4);
    EXPECT_DOUBLE_EQ(o.FToRemove, 3.9);
    EXPECT_DOUBLE_EQ(o.ForcedCount, 2);
    EXPECT_DOUBLE_EQ(o.StepLimit, 10);
    EXPECT_FLOAT_EQ(o.OutlierDefinition, 0.5f);

    // Values outside their ranges or lists leave the option as it was.
    ApplyStepwiseOptionText(o, "CL=99.95 CS=0 CW=.05 DP=7 CI=Q OD=3.5 FH=2.5 ZF=50", false);
    // The same object carries on from the first text, so a refused value shows up as the earlier
    // setting, not as a default.
    EXPECT_FLOAT_EQ(o.ConfidenceLevel, 99.9f);
    EXPECT_FLOAT_EQ(o.ColumnSpacing, 3);
    EXPECT_FLOAT_EQ(o.ColumnWidth, 0.1f);
    EXPECT_EQ(o.DecimalPlaces, 7);
    EXPECT_EQ(o.IntervalKind, 1);
    EXPECT_FLOAT_EQ(o.OutlierDefinition, 0.5f);
    EXPECT_EQ(o.SavedVariablesHandling, 0);
    EXPECT_DOUBLE_EQ(o.ZoomRatio, 1); // only with LocalZoom
    ApplyStepwiseOptionText(o, "DP=6.5 ZF=50 CI=P LB=V", true);
    // The exact half goes down to 6, whereas 6.6 gave 7 above.
    EXPECT_EQ(o.DecimalPlaces, 6);
    // ZF is a percentage: 50 / 100 = 0.5.
    EXPECT_DOUBLE_EQ(o.ZoomRatio, 0.5);
    EXPECT_EQ(o.IntervalKind, 2);
    EXPECT_EQ(o.LabelStyle, 3);
}

TEST(StepwiseOptions, DerivedSettings) {
    StepwiseOptions o;
    ApplyStepwiseOptionText(o, "FH=3 CI=P FO=1 CW=2 CZ=Y", false);
    // Set directly, because a text applied with false leaves the zoom at 1.
    o.ZoomRatio = 1.5;
    // Starts at 2, which neither call is expected to return, so 0 and 3 must come from the
    // derivation.
    int handling = 2;
    DeriveStepwiseSettings(o, handling);
    EXPECT_EQ(handling, 0) << "SR off: no saved variables whatever FH says";
    // CI=P had stored 2; the derivation overrides it.
    EXPECT_EQ(o.IntervalKind, 0);
    EXPECT_DOUBLE_EQ(o.ForcedCount, 200);
    // The width is scaled by the zoom: 2 * 1.5 = 3.
    EXPECT_FLOAT_EQ(o.ColumnWidth, 3);

    StepwiseOptions saved;
    ApplyStepwiseOptionText(saved, "SR=Y FH=3", false);
    handling = 2;
    DeriveStepwiseSettings(saved, handling);
    EXPECT_EQ(handling, 3);
}

} // namespace
