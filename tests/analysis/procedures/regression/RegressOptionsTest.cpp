// REGRESS option texts: accepted values and ranges, the order in which the
// two texts apply, and the settings derived from them.

#include "analysis/procedures/regression/RegressOptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Derived {
    RegressOptions options;
    int handling = 2;
};

Derived Parse(const std::string& defaults, const std::string& own, bool localZoom = false) {
    Derived d;
    ApplyRegressOptionText(d.options, defaults, localZoom);
    ApplyRegressOptionText(d.options, own, localZoom);
    DeriveRegressSettings(d.options, d.handling);
    return d;
}

TEST(RegressOptions, ValuesRangesAndTheLaterText) {
    // Initial values with empty texts.
    Derived d = Parse("", "");
    EXPECT_EQ(d.options.IVTransform, 0);
    EXPECT_EQ(d.options.DecimalPlaces, 0);
    EXPECT_EQ(d.options.StatisticsFormat, "###########0");
    EXPECT_EQ(d.options.SignificanceFormat, "0.#0");
    EXPECT_EQ(d.handling, 0); // no SR: nothing to merge

    d = Parse("TX=B TY=A DP=2 CL=95 SR=Y", "DP=6.6 CL=99.95 TX=J OD=3 LB=V");
    EXPECT_EQ(d.options.IVTransform, 1); // TX=J leaves the default's B
    EXPECT_EQ(d.options.DVTransform, 0);
    EXPECT_EQ(d.options.DecimalPlaces, 7);       // 6.6 rounds to 7
    EXPECT_EQ(d.options.ConfidenceLevel, 95.0f); // 99.95 is out of range
    EXPECT_EQ(d.options.OutlierDefinition, 3.0f);
    EXPECT_EQ(d.options.LabelStyle, 3);
    EXPECT_EQ(d.options.StatisticsFormat, "###########0.######0");
    EXPECT_EQ(d.options.SignificanceFormat, "0.###0");
    EXPECT_EQ(d.handling, 2);

    d = Parse("DP=3 CL=90 OD=2", "DP=0 DP=7 CL=99.9 OD=3.1 FH=2.5 CI=P OA=D");
    EXPECT_EQ(d.options.DecimalPlaces, 3); // both DP items out of range (the first counts anyway)
    EXPECT_FLOAT_EQ(d.options.ConfidenceLevel, 99.9f);
    EXPECT_FLOAT_EQ(d.options.OutlierDefinition, 2.0f);
    // OD's range holds a value that rounds into it in single precision.
    EXPECT_FLOAT_EQ(Parse("OD=2", "OD=3.00000001").options.OutlierDefinition, 3.0f);
    EXPECT_EQ(d.options.IntervalKind, 2);
    EXPECT_EQ(d.options.OutlierHandling, 1);
    EXPECT_EQ(d.options.SignificanceFormat, "0.###0");

    // FH chooses the merge handling only with SR on.
    EXPECT_EQ(Parse("SR=Y", "FH=3").handling, 3);
    EXPECT_EQ(Parse("SR=N", "FH=3").handling, 0);
    EXPECT_TRUE(Parse("PR=Y", "SR=Y").options.PredictMode); // SR leaves PR as it was

    // ZF counts only with the LocalZoom setting on.
    EXPECT_EQ(Parse("", "ZF=50").options.ZoomRatio, 1.0);
    EXPECT_EQ(Parse("", "ZF=50", true).options.ZoomRatio, 0.5);
}

TEST(RegressOptions, ThroughTheOriginAndRobustSettings) {
    struct Case {
        const char* text;
        int iv, dv;
        bool robust;
        int interval;
    } cases[] = {
        {"TX=I", 8, 8, true, 0},            // either robust makes both robust
        {"TY=I CI=Y", 8, 8, true, 1},       //
        {"TX=I CZ=Y CI=Y", 7, 7, false, 0}, // the origin step runs first
        {"TX=A TY=C CZ=Y", 7, 2, false, 0}, // fixed transformations stay
        {"TX=B TY=A", 1, 0, false, 0},      //
    };
    for (const Case& c : cases) {
        const Derived d = Parse("", c.text);
        EXPECT_EQ(d.options.IVTransform, c.iv) << c.text;
        EXPECT_EQ(d.options.DVTransform, c.dv) << c.text;
        EXPECT_EQ(d.options.RobustFit, c.robust) << c.text;
        EXPECT_EQ(d.options.IntervalKind, c.interval) << c.text;
    }
}

} // namespace
