// The DISCRIMINANT option texts: keys at their first item in exact case,
// values out of range ignored, the stored defaults under the procedure's
// own, the prior-probability list, and the fallbacks of options never given.

#include "analysis/procedures/discriminant/DiscriminantOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

DiscriminantOptions Read(const std::string& defaults, const std::string& own, bool localZoom = false) {
    DiscriminantOptions o;
    ApplyDiscriminantOptionText(o, defaults, localZoom);
    ApplyDiscriminantOptionText(o, own, localZoom);
    return o;
}

TEST(DiscriminantOptionsTest, KeysValuesAndFallbacks) {
    DiscriminantOptions o =
        Read("DS=B CM=Y FE=3 DP=4", "DS=C FE=2.5 ds=N CO=y DP=7 CW=5 LW=2 CC=D SP=Y FH=3");
    EXPECT_EQ(o.Descriptives, 2); // the procedure's own wins; lower case is no key
    EXPECT_TRUE(o.ClassificationMatrix);
    EXPECT_FALSE(o.CoefficientsTable); // "y" is no letter the key takes
    EXPECT_DOUBLE_EQ(o.FEnter, 2.5);
    EXPECT_EQ(o.DecimalPlaces, 4); // 7 is out of range: the default stays
    EXPECT_FLOAT_EQ(o.ColumnWidth, 0);
    EXPECT_FLOAT_EQ(o.LabelWidth, 2);
    EXPECT_TRUE(o.GroupsFromData);
    EXPECT_EQ(o.SavedVariablesHandling, 3);
    EXPECT_FALSE(Read("", "ZF=80").Zoom > 0); // ZF only while LocalZoom is on
    EXPECT_DOUBLE_EQ(Read("", "ZF=80", true).Zoom, 0.8);

    // Options never given fall back to usable values; FR follows FE.
    const DiscriminantSettings none = SettingsOf(DiscriminantOptions{});
    EXPECT_DOUBLE_EQ(none.FEnter, 4);
    EXPECT_DOUBLE_EQ(none.FRemove, 3.9);
    EXPECT_EQ(none.DecimalPlaces, 3);
    EXPECT_EQ(none.StepLimit, 1000);
    const DiscriminantSettings some = SettingsOf(Read("", "FE=6 SL=3 FO=2 DW=1"));
    EXPECT_DOUBLE_EQ(some.FRemove, 5.9);
    EXPECT_EQ(some.StepLimit, 3);
    EXPECT_EQ(some.Forced, 2);
    EXPECT_EQ(some.DescriptiveWidth, 1440);
}

TEST(DiscriminantOptionsTest, PriorProbabilities) {
    const struct {
        const char* text;
        PriorMode mode;
        std::vector<PriorPair> pairs;
    } cases[] = {
        {"PP=A", PriorMode::GroupSizes, {}},
        {"PP=A,B", PriorMode::GroupSizes, {}},
        {"PP=AB", PriorMode::Equal, {}},
        {"PP=a", PriorMode::Equal, {}},
        {"PP=(1=.3 2=.7)", PriorMode::List, {{"1", 0.3}, {"2", 0.7}}},
        {"PP=(1 = .3, 2 = .7)", PriorMode::List, {{"1", 0.3}, {"2", 0.7}}},
        {"PP=(A=.25 B=.75) DP=2", PriorMode::List, {{"A", 0.25}, {"B", 0.75}}},
        {"PP=()", PriorMode::List, {}},
        // A code of two characters, 0, or a value with a sign discards the list.
        {"PP=(10=.5, 2=.5)", PriorMode::List, {}},
        {"PP=(0=.5, 2=.5)", PriorMode::List, {}},
        {"PP=(1=-.5, 2=.5)", PriorMode::List, {}},
        {"PP=(1=0, 2=1)", PriorMode::List, {}},
    };
    for (const auto& c : cases) {
        const DiscriminantOptions o = Read("", c.text);
        EXPECT_EQ(o.Priors, c.mode) << c.text;
        ASSERT_EQ(o.PriorList.size(), c.pairs.size()) << c.text;
        for (std::size_t i = 0; i < c.pairs.size(); ++i) {
            EXPECT_EQ(o.PriorList[i].Code, c.pairs[i].Code) << c.text;
            EXPECT_DOUBLE_EQ(o.PriorList[i].Value, c.pairs[i].Value) << c.text;
        }
    }
    // PP=E leaves an earlier PP=A in force.
    EXPECT_EQ(Read("PP=A", "PP=E").Priors, PriorMode::GroupSizes);
}

} // namespace
