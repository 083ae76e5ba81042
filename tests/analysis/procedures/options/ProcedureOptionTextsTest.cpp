// How the procedures read their option texts, one table for all of them: a
// key is the first place its two letters stand with "=" after them
// (anywhere: inside another word, another key's value or a quoted heading),
// its value is the rest of the text, and each key's rule takes only what it
// needs from the value's start (a letter, a leading number with blanks
// before it skipped, a quoted heading). The stored defaults are read first,
// then the procedure's own text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "analysis/procedures/banners/BannerOptions.h"
#include "analysis/procedures/cluster/CanonicalOptions.h"
#include "analysis/procedures/cluster/ClusterOptions.h"
#include "analysis/procedures/components/ComponentOptions.h"
#include "analysis/procedures/descriptives/DescriptiveOptions.h"
#include "analysis/procedures/discriminant/DiscriminantOptions.h"
#include "analysis/procedures/factor/FactorOptions.h"
#include "analysis/procedures/frequencies/FrequencyOptions.h"
#include "analysis/procedures/frequencies/ListingOptions.h"
#include "analysis/procedures/frequencies/OneAnalysisOptions.h"
#include "analysis/procedures/logistic/LogisticOptions.h"
#include "analysis/procedures/means/BreakdownOptions.h"
#include "analysis/procedures/regression/RegressOptions.h"
#include "analysis/procedures/ttests/TTestOptions.h"

namespace {

using Text = std::string_view;

// The options after the stored defaults and then the procedure's own text.
template <typename Options, typename Apply> Options Read(Text stored, Text own, Apply apply) {
    // One object takes both texts, so a setting the second text leaves out or gives out of range
    // can keep the stored value: for PCA, "DP=2" followed by "DP=9" stays 2. A fresh object for
    // the second text would lose that.
    Options o;
    apply(o, stored);
    // This must come after the stored text, because a later valid value replaces an earlier one:
    // PROBIT's "IT=25" followed by "IT=4" gives 4.
    apply(o, own);
    return o;
}

// LOGIT and PROBIT share one options type and one reader, and only the two-letter procedure code
// passed to it differs. Letter settings take a capital Y directly after the equals sign, so "SP=y"
// and "MS= Y" both leave their setting off.
LogisticOptions Logit(Text stored, Text own) {
    return Read<LogisticOptions>(
        stored, own, [](LogisticOptions& o, Text t) { ApplyLogisticOptionText(o, t, false, "LO"); });
}
// The iteration limit is cut down to 300 rather than refused: "IT=5000" after a stored 25 gives
// 300, not 25. The limit can hold a fraction or a negative number, as "IT=-3" gives -3.
LogisticOptions Probit(Text stored, Text own) {
    return Read<LogisticOptions>(
        stored, own, [](LogisticOptions& o, Text t) { ApplyLogisticOptionText(o, t, false, "PR"); });
}
// The cluster count does not follow a plain upper bound: after "NC=3", "NC=30" is refused and
// leaves 3, but "NC=99" is taken. An iteration limit of 150 is refused too and leaves the stored
// 20, unlike the capping in LOGIT and PROBIT. The clustering type keeps its fraction, so "TY=2.5"
// stays 2.5.
ClusterOptions Cluster(Text stored, Text own) {
    return Read<ClusterOptions>(stored, own,
                                [](ClusterOptions& o, Text t) { ApplyClusterOptionText(o, t, false); });
}
// Decimal places are rounded to a whole number, so "DP=6.6" gives 7, while 9 is out of range and
// leaves the stored 2. Within one text the first "MS=" decides, so "MS=Y MS=N" is on; the two
// letters without an equals sign, as in "MS Y", set nothing.
ComponentOptions Components(Text stored, Text own) {
    return Read<ComponentOptions>(stored, own,
                                  [](ComponentOptions& o, Text t) { ApplyComponentOptionText(o, t, false); });
}
// FACTOR's decimal places skip a leading blank, so "DP= 5" replaces a stored 3 with 5, as it does
// for PCA, CANONICAL and REGRESS.
FactorOptions Factor(Text stored, Text own) {
    return Read<FactorOptions>(stored, own,
                               [](FactorOptions& o, Text t) { ApplyFactorOptionText(o, t, false); });
}
CanonicalOptions Canonical(Text stored, Text own) {
    return Read<CanonicalOptions>(stored, own,
                                  [](CanonicalOptions& o, Text t) { ApplyCanonicalOptionText(o, t, false); });
}
// Values outside a range leave the stored ones alone: 0 and 7 decimal places keep 3, an outlier
// definition of 3.1 keeps 2 although 3 itself is taken, and a confidence level of 99.95 keeps 95.
// The level is held in single precision, which is why the table expects double(99.9f) and not
// 99.9.
RegressOptions Regress(Text stored, Text own) {
    return Read<RegressOptions>(stored, own,
                                [](RegressOptions& o, Text t) { ApplyRegressOptionText(o, t, false); });
}
// An out-of-range critical value does not keep the stored one here: "CT=.05" followed by "CT=2"
// ends at 0. The confidence level is given as a percentage and held as a fraction, so "CI=95"
// becomes 0.95. The kept row count comes from the digits after the letter of SO, so "SO=D2" gives
// 2, while the 2 in "ST=C2" is not used.
FrequencyOptions Frequencies(Text stored, Text own) {
    return Read<FrequencyOptions>(
        stored, own, [](FrequencyOptions& o, Text t) { ApplyFrequencyOptions(o, t, false, false); });
}
// Some keys replace a whole setting and others only add to it. "PF=R" after "PF=N" turns counts
// off and percents on, and "SV=D" without a number sets the kept rows from 3 back to 0. "MR=N",
// however, does not switch off what a stored "MR=Y" switched on.
OneAnalysisOptions OneTable(Text stored, Text own) {
    return Read<OneAnalysisOptions>(
        stored, own, [](OneAnalysisOptions& o, Text t) { ApplyOneAnalysisOptions(o, t, false); });
}
// This reader takes a context object instead of a flag, and the tests pass a default one. Decimal
// places come from one character, so "DP=12" gives 1 and a blank or a letter gives 0, replacing
// the stored value. A blank after "MI=" instead leaves that setting as it was. "IL=1" turns the
// display off, while "IL=25" leaves the stored count of 4.
DescriptiveOptions Descriptive(Text stored, Text own) {
    return Read<DescriptiveOptions>(stored, own, [](DescriptiveOptions& o, Text t) {
        ApplyDescriptiveOptionText(o, t, OptionTextContext{});
    });
}
// Decimal places follow the one-character rule here and not REGRESS's: "DP= 5" after a stored 3
// gives 0, where REGRESS gives 5.
CorrelateOptions Correlate(Text stored, Text own) {
    return Read<CorrelateOptions>(stored, own,
                                  [](CorrelateOptions& o, Text t) { ApplyCorrelateOptionText(o, t, false); });
}
// The priors rule looks further along the text than one letter: "PP=A CX=(1)" is read as a list,
// though one with no pairs in it, while "PP=A, DS=Y" asks for group sizes. "FE=" with nothing
// after it counts as not given, so HasFEnter stays false. "DS=Y DS=N" stays on.
DiscriminantOptions Discriminant(Text stored, Text own) {
    return Read<DiscriminantOptions>(
        stored, own, [](DiscriminantOptions& o, Text t) { ApplyDiscriminantOptionText(o, t, false); });
}
// The one-character rule is followed by a range check: "DP=45" reads 4 and "DP=-1" reads the minus
// sign as 0, but "DP=7" is refused and keeps the stored 2. The subgroup limit is read as a full
// number, so "L1=250" gives 250. In "PB=YES ES=Y" the ES that ends YES has no equals sign after
// it, so the next one is used. An empty "SO=" keeps the stored order.
BreakdownOptions Breakdown(Text stored, Text own) {
    return Read<BreakdownOptions>(stored, own,
                                  [](BreakdownOptions& o, Text t) { ApplyBreakdownOptionText(o, t, false); });
}
// The parser takes the text before the options, so the lambda swaps its arguments. Mean decimals
// round halves to the even number: 2.5 gives 2 and 3.5 gives 4. Limits can exclude their end, as
// "B1=100" keeps the stored 2000 but "B1=101" is taken. "FP=0" keeps the stored population, while
// "IN=X" clears a stored Y.
BannerOptions Banners(Text stored, Text own) {
    return Read<BannerOptions>(stored, own,
                               [](BannerOptions& o, Text t) { ParseBannerOptions(t, o, false); });
}
BannerOptions Means(Text stored, Text own) {
    // One call takes both texts, so the shared two-step reading is not used. The result has the
    // same type as for banners, but letters can mean other things: "CO=S" gives 3 for banners and
    // 0 here, and "CO=P" gives 1 there and 2 here. An unknown test letter keeps the tests that
    // were on, as "ST=X" after "ST=A" does, whereas "ST=P" turns them off.
    return MeansOptionsOf(stored, own, false, 1);
}
// Written out instead of using the shared reading step, because the listing reader also fills a
// set of lists next to the options.
ListingOptions Listing(Text stored, Text own) {
    ListingOptions o;
    // The same lists go through both calls, so the own text meets them as the stored text left
    // them. They are dropped at the end, since the cases check only the options.
    ListingLists lists{"1,2,", "1,2,", "1,2,"};
    ReadListingOptions(stored, false, o, lists);
    // Follows the stored text for the same reason as in the shared step. "MP=0" comes out as 32766
    // pages; an unset page limit is an empty optional, which the table would show as -1.
    ReadListingOptions(own, false, o, lists);
    return o;
}

// One row of the table. Each setting is turned into a double, whether it is a switch, a count, a
// fraction or a comparison with an enum value, so that one loop can check them together. A switch
// is 1 or 0, and "PP=A, DS=Y" expects 1 because the comparison with GroupSizes is true.
struct Case {
    const char* reading; // the procedure and the setting read
    // A plain function pointer, so the lambdas in the table must not capture anything. What a
    // reading needs has to come in through the two texts.
    double (*read)(Text stored, Text own);
    // Use "" for no stored defaults and never a null pointer, because the texts become string
    // views and a view cannot be made from null.
    const char* stored;
    const char* own;
    // Where the option is held as a float, the expected value must be written as a float widened
    // to double, such as double(99.9f). The literal 99.9 differs from it by far more than the
    // comparison allows.
    double expected;
};

// clang-format off
const Case kCases[] = {
    // A number key reads the leading number, blanks before it skipped.
    {"LOGIT IT", [](Text s, Text o) { return double(Logit(s, o).IterationLimit); }, "", "IT= 1", 1},
    {"LOGIT IT", [](Text s, Text o) { return double(Logit(s, o).IterationLimit); }, "", "MS= Y IT= 50", 50},
    {"PROBIT IT", [](Text s, Text o) { return double(Probit(s, o).IterationLimit); }, "", "IT= 1", 1},
    {"PROBIT IT", [](Text s, Text o) { return double(Probit(s, o).IterationLimit); }, "IT=25", "IT=4", 4},
    {"PROBIT TL", [](Text s, Text o) { return Probit(s, o).Tolerance; }, "", "TL=.01", 0.01},
    {"PROBIT TL", [](Text s, Text o) { return Probit(s, o).Tolerance; }, "", "TL=.00001 IT=6", 0.00001},
    {"PROBIT IT", [](Text s, Text o) { return double(Probit(s, o).IterationLimit); }, "", "TL=.00001 IT=6", 6},
    {"CLUSTER NC", [](Text s, Text o) { return double(Cluster(s, o).ClusterCount); }, "NC=3", "NC= 2", 2},
    {"PCA DP", [](Text s, Text o) { return double(Components(s, o).DecimalPlaces); }, "DP=3", "DP= 5", 5},
    {"FACTOR DP", [](Text s, Text o) { return double(Factor(s, o).DecimalPlaces); }, "DP=3", "DP= 5", 5},
    {"CANONICAL DP", [](Text s, Text o) { return double(Canonical(s, o).DecimalPlaces); }, "DP=3", "DP= 5", 5},
    {"REGRESS DP", [](Text s, Text o) { return double(Regress(s, o).DecimalPlaces); }, "DP=3", "DP= 5", 5},
    {"FREQUENCIES M1", [](Text s, Text o) { return double(Frequencies(s, o).MeanDecimals); }, "M1=1", "M1= 3", 3},
    {"BREAKDOWN L1", [](Text s, Text o) { return Breakdown(s, o).MaxSubgroups; }, "", "L1=250 LW=2", 250},
    // A key whose rule takes the first character takes the blank after "=".
    {"DESCRIPTIVE DP", [](Text s, Text o) { return double(Descriptive(s, o).DecimalPlaces); }, "DP=2", "DP= 4", 0},
    {"DESCRIPTIVE DP", [](Text s, Text o) { return double(Descriptive(s, o).DecimalPlaces); }, "", "DP=12", 1},
    {"DESCRIPTIVE DP", [](Text s, Text o) { return double(Descriptive(s, o).DecimalPlaces); }, "DP=2", "DP=X", 0},
    {"CORRELATE DP", [](Text s, Text o) { return double(Correlate(s, o).DecimalPlaces); }, "DP=3", "DP= 5", 0},
    {"BREAKDOWN DP", [](Text s, Text o) { return double(Breakdown(s, o).DecimalPlaces); }, "", "DP=10", 1},
    {"DESCRIPTIVE MI", [](Text s, Text o) { return double(Descriptive(s, o).Show[0]); }, "MI=Y", "MI= Y", 1},
    {"DESCRIPTIVE MI", [](Text s, Text o) { return double(Descriptive(s, o).Show[0]); }, "", "MI= Y", 0},
    {"LOGIT MS", [](Text s, Text o) { return double(Logit(s, o).MeanSubstitution); }, "", "MS= Y", 0},
    {"LOGIT SP", [](Text s, Text o) { return double(Logit(s, o).SaveProbabilities); }, "", "SP=y", 0},
    // A key stands anywhere, also inside another word.
    {"ONE TABLE PT", [](Text s, Text o) { return double(OneTable(s, o).PrintTotal); }, "", "XPT=Y", 1},
    {"DISCRIMINANT FE", [](Text s, Text o) { return Discriminant(s, o).FEnter; }, "", "XFE=.01 XFR=.005", 0.01},
    {"DISCRIMINANT FR", [](Text s, Text o) { return Discriminant(s, o).FRemove; }, "", "XFE=.01 XFR=.005", 0.005},
    {"DISCRIMINANT FE", [](Text s, Text o) { return Discriminant(s, o).FEnter; }, "", "DS=Y FE=3", 3},
    {"DISCRIMINANT FE", [](Text s, Text o) { return double(Discriminant(s, o).HasFEnter); }, "", "DS=Y FE=", 0},
    {"PCA MS", [](Text s, Text o) { return double(Components(s, o).MeanSubstitution); }, "", "XMS=Y", 1},
    {"PCA MS", [](Text s, Text o) { return double(Components(s, o).MeanSubstitution); }, "", "MS Y", 0},
    {"PCA MS", [](Text s, Text o) { return double(Components(s, o).MeanSubstitution); }, "", "MS=Y MS=N", 1},
    {"PCA MS", [](Text s, Text o) { return double(Components(s, o).MeanSubstitution); }, "MS=N", "MS=Y", 1},
    {"LOGIT SP", [](Text s, Text o) { return double(Logit(s, o).SaveProbabilities); }, "", "SPX SP=Y", 1},
    {"LOGIT DP", [](Text s, Text o) { return double(Logit(s, o).DecimalPlaces); }, "", "MS=Y IT=50 XDP=5", 5},
    {"BREAKDOWN ES", [](Text s, Text o) { return double(Breakdown(s, o).ExtraSpacing); }, "", "PB=YES ES=Y", 1},
    {"BREAKDOWN SO", [](Text s, Text o) { return double(Breakdown(s, o).Descending); }, "SO=D", "PC=Y SO=", 1},
    // Two items written without a blank between them are both read.
    {"LOGIT DS", [](Text s, Text o) { return double(Logit(s, o).Descriptives); }, "", "DS=YIT=1", 1},
    {"LOGIT IT", [](Text s, Text o) { return double(Logit(s, o).IterationLimit); }, "", "DS=YIT=1", 1},
    {"CLUSTER TD", [](Text s, Text o) { return double(Cluster(s, o).TreeDiagram); }, "", "TD=NNC=2", 0},
    {"CLUSTER NC", [](Text s, Text o) { return double(Cluster(s, o).ClusterCount); }, "", "TD=NNC=2", 2},
    {"FREQUENCIES PN", [](Text s, Text o) { return double(Frequencies(s, o).PrintNumber); }, "", "PN=YM1=3", 1},
    {"FREQUENCIES M1", [](Text s, Text o) { return double(Frequencies(s, o).MeanDecimals); }, "", "PN=YM1=3", 3},
    {"DESCRIPTIVE MI", [](Text s, Text o) { return double(Descriptive(s, o).Show[0]); }, "", "MI=YDP=4", 1},
    {"DESCRIPTIVE DP", [](Text s, Text o) { return double(Descriptive(s, o).DecimalPlaces); }, "", "MI=YDP=4", 4},
    // A key inside a quoted heading counts when no earlier place does.
    {"LIST CB", [](Text s, Text o) { return double(Listing(s, o).CombineAll); }, "", "SH=\"Heading CB=Y\"", 1},
    {"BANNERS PP", [](Text s, Text o) { return double(Banners(s, o).PercentSymbolShown); }, "", "SH=\"Base PP=Y note\"", 1},
    {"BANNERS PP", [](Text s, Text o) { return double(Banners(s, o).PercentSymbolShown); }, "", "PP=N SH=\"Base PP=Y note\"", 0},
    // The value's rule reads no further than it needs.
    {"FREQUENCIES CT", [](Text s, Text o) { return Frequencies(s, o).CriticalT; }, "", "CT=.05 CI=95", 0.05},
    {"FREQUENCIES kept", [](Text s, Text o) { return double(Frequencies(s, o).KeptCount); }, "", "ST=C SO=D2", 2},
    {"FREQUENCIES kept", [](Text s, Text o) { return double(Frequencies(s, o).KeptCount); }, "", "ST=C2 SO=D", 0},
    {"ONE TABLE PF counts", [](Text s, Text o) { return double(OneTable(s, o).PrintCounts); }, "PF=N", "PF=R PT=Y", 0},
    {"ONE TABLE PF percents", [](Text s, Text o) { return double(OneTable(s, o).PrintPercents); }, "PF=N", "PF=R PT=Y", 1},
    {"ONE TABLE SV kept", [](Text s, Text o) { return double(OneTable(s, o).SortKeptRows); }, "", "SV=D3 PT=Y", 3},
    {"ONE TABLE SV kept", [](Text s, Text o) { return double(OneTable(s, o).SortKeptRows); }, "SV=D3", "SV=D PT=Y", 0},
    {"ONE TABLE MR", [](Text s, Text o) { return double(OneTable(s, o).MultipleResponseAll); }, "MR=Y", "MR=N", 1},
    {"ONE TABLE M1", [](Text s, Text o) { return double(OneTable(s, o).MeanDecimals); }, "", "M1=3 DP=1", 3},
    {"ONE TABLE CT", [](Text s, Text o) { return double(OneTable(s, o).CriticalT); }, "CT=.05", "CT=0.00005", 0},
    {"DISCRIMINANT PP list", [](Text s, Text o) { return double(Discriminant(s, o).Priors == PriorMode::List); }, "", "PP=A CX=(1)", 1},
    {"DISCRIMINANT PP pairs", [](Text s, Text o) { return double(Discriminant(s, o).PriorList.size()); }, "", "PP=A CX=(1)", 0},
    {"DISCRIMINANT PP sizes", [](Text s, Text o) { return double(Discriminant(s, o).Priors == PriorMode::GroupSizes); }, "", "PP=A, DS=Y", 1},
    // Each procedure's own ranges, where they differ from what the options
    // dialog offers, and its letters.
    {"LIST MP", [](Text s, Text o) { return double(Listing(s, o).MaxPages.value_or(-1)); }, "", "MP=0", 32766},
    {"BANNERS CO", [](Text s, Text o) { return double(Banners(s, o).CompressOutput); }, "CO=B", "CO=S", 3},
    {"BANNERS CO", [](Text s, Text o) { return double(Banners(s, o).CompressOutput); }, "CO=B", "CO=P", 1},
    {"BANNERS FP", [](Text s, Text o) { return Banners(s, o).FinitePopulation; }, "FP=5000", "FP=0", 5000},
    {"BANNERS DP", [](Text s, Text o) { return double(Banners(s, o).PercentDecimals); }, "DP=1", "DP=2", 1},
    {"BANNERS M1", [](Text s, Text o) { return double(Banners(s, o).MeanDecimals); }, "", "M1=2.5", 2},
    {"BANNERS M1", [](Text s, Text o) { return double(Banners(s, o).MeanDecimals); }, "", "M1=3.5", 4},
    {"BANNERS B1", [](Text s, Text o) { return double(Banners(s, o).MaxStubEntries); }, "B1=2000", "B1=100", 2000},
    {"BANNERS B1", [](Text s, Text o) { return double(Banners(s, o).MaxStubEntries); }, "B1=2000", "B1=101", 101},
    {"BANNERS CS", [](Text s, Text o) { return Banners(s, o).ColumnSpacingInches; }, "CS=.1", "CS=1.5", 0.1},
    {"BANNERS CW", [](Text s, Text o) { return Banners(s, o).ColumnWidthInches; }, "CW=.7", "CW=5", 0.7},
    {"BANNERS LW", [](Text s, Text o) { return Banners(s, o).LabelingWidthInches; }, "LW=2", "LW=8", 8},
    {"BANNERS SS kept", [](Text s, Text o) { return double(Banners(s, o).SortStubFixedRows); }, "", "SS=D3", 3},
    {"BANNERS IN", [](Text s, Text o) { return double(Banners(s, o).IndexValues); }, "IN=Y", "IN=X", 0},
    {"DISCRIMINANT DS", [](Text s, Text o) { return double(Discriminant(s, o).Descriptives); }, "", "DS=Y DS=N", 1},
    {"DISCRIMINANT PP sizes", [](Text s, Text o) { return double(Discriminant(s, o).Priors == PriorMode::GroupSizes); }, "PP=A", "PP=AB", 1},
    {"PCA DP", [](Text s, Text o) { return double(Components(s, o).DecimalPlaces); }, "", "DP=3 CW=1", 3},
    {"PCA DP", [](Text s, Text o) { return double(Components(s, o).DecimalPlaces); }, "DP=2", "DP=9", 2},
    {"PCA DP", [](Text s, Text o) { return double(Components(s, o).DecimalPlaces); }, "", "DP=6.6", 7},
    {"PCA LW", [](Text s, Text o) { return double(Components(s, o).LabelWidth); }, "LW=2", "LW=12", 2},
    {"CLUSTER NC", [](Text s, Text o) { return double(Cluster(s, o).ClusterCount); }, "NC=3", "NC=30", 3},
    {"CLUSTER NC", [](Text s, Text o) { return double(Cluster(s, o).ClusterCount); }, "NC=3", "NC=99", 99},
    {"CLUSTER IT", [](Text s, Text o) { return double(Cluster(s, o).IterationLimit); }, "IT=20", "IT=150", 20},
    {"CLUSTER TY", [](Text s, Text o) { return Cluster(s, o).ClusteringType; }, "", "TY=2.5", 2.5},
    {"REGRESS CL", [](Text s, Text o) { return double(Regress(s, o).ConfidenceLevel); }, "CL=95", "CL=99.95", 95},
    {"REGRESS CL", [](Text s, Text o) { return double(Regress(s, o).ConfidenceLevel); }, "CL=95", "CL=99.9", double(99.9f)},
    {"REGRESS OD", [](Text s, Text o) { return double(Regress(s, o).OutlierDefinition); }, "", "OD=3", 3},
    {"REGRESS OD", [](Text s, Text o) { return double(Regress(s, o).OutlierDefinition); }, "OD=2", "OD=3.1", 2},
    {"REGRESS DP", [](Text s, Text o) { return double(Regress(s, o).DecimalPlaces); }, "DP=3", "DP=7", 3},
    {"REGRESS DP", [](Text s, Text o) { return double(Regress(s, o).DecimalPlaces); }, "DP=3", "DP=0", 3},
    {"DESCRIPTIVE IL", [](Text s, Text o) { return double(Descriptive(s, o).ShowIles); }, "IL=4", "IL=1", 0},
    {"DESCRIPTIVE IL", [](Text s, Text o) { return double(Descriptive(s, o).IleCount); }, "IL=4", "IL=25", 4},
    {"DESCRIPTIVE FP", [](Text s, Text o) { return double(Descriptive(s, o).PopulationSize); }, "FP=5000", "FP=0", 5000},
    {"FREQUENCIES CT", [](Text s, Text o) { return Frequencies(s, o).CriticalT; }, "CT=.05", "CT=2", 0},
    {"FREQUENCIES CI", [](Text s, Text o) { return Frequencies(s, o).ConfidenceLevel; }, "", "CI=95", 0.95},
    {"ONE TABLE CW", [](Text s, Text o) { return double(OneTable(s, o).ColumnWidth); }, "CW=.75", "CW=5", double(0.75f)},
    // BREAKDOWN's digit keys read the number of the value's first character.
    {"BREAKDOWN DP", [](Text s, Text o) { return double(Breakdown(s, o).DecimalPlaces); }, "DP=2", "DP= 4", 0},
    {"BREAKDOWN DP", [](Text s, Text o) { return double(Breakdown(s, o).DecimalPlaces); }, "DP=2", "DP=X", 0},
    {"BREAKDOWN DP", [](Text s, Text o) { return double(Breakdown(s, o).DecimalPlaces); }, "DP=2", "DP=-1", 0},
    {"BREAKDOWN DP", [](Text s, Text o) { return double(Breakdown(s, o).DecimalPlaces); }, "DP=2", "DP=7", 2},
    {"BREAKDOWN DP", [](Text s, Text o) { return double(Breakdown(s, o).DecimalPlaces); }, "DP=2", "DP=45", 4},
    {"BREAKDOWN BL", [](Text s, Text o) { return double(Breakdown(s, o).BlankLines); }, "BL=2", "BL= 4", 0},
    {"BREAKDOWN BL", [](Text s, Text o) { return double(Breakdown(s, o).BlankLines); }, "BL=2", "BL=Y", 0},
    {"BREAKDOWN BL", [](Text s, Text o) { return double(Breakdown(s, o).BlankLines); }, "BL=2", "BL=9", 2},
    // A table of means reads its own letters: S is an SD, CO=S and SS=C
    // neither compress nor sort, PC=S shows no codes, MM turns the tests off.
    {"MEANS SD", [](Text s, Text o) { return double(Means(s, o).MeanDispersion); }, "SD=N", "SD=S", 1},
    {"MEANS SD row", [](Text s, Text o) { return double(Means(s, o).CellDeviation); }, "SD=N", "SD=S", 1},
    {"MEANS SE row", [](Text s, Text o) { return double(Means(s, o).CellError); }, "AF=NME", "SD=D", 0},
    {"MEANS count row", [](Text s, Text o) { return double(Means(s, o).CellCount); }, "AF=M", "SD=B", 0},
    {"MEANS CO", [](Text s, Text o) { return double(Means(s, o).CompressOutput); }, "CO=Y", "CO=S", 0},
    {"MEANS CO", [](Text s, Text o) { return double(Means(s, o).CompressOutput); }, "CO=N", "CO=B", 2},
    {"MEANS CO", [](Text s, Text o) { return double(Means(s, o).CompressOutput); }, "CO=Y", "CO=P", 2},
    {"MEANS SS", [](Text s, Text o) { return double(Means(s, o).SortStub); }, "SS=A", "SS=C", 0},
    {"MEANS SS by code", [](Text s, Text o) { return double(Means(s, o).SortCategoriesByCode); }, "", "SS=C", 0},
    {"MEANS PC", [](Text s, Text o) { return double(Means(s, o).StubCodesShown); }, "PC=Y", "PC=S", 0},
    {"MEANS tests", [](Text s, Text o) { return double(Means(s, o).MeanTests); }, "ST=A", "ST=P", 0},
    {"MEANS tests", [](Text s, Text o) { return double(Means(s, o).MeanTests); }, "ST=A", "ST=X", 1},
    {"MEANS tests", [](Text s, Text o) { return double(Means(s, o).MeanTests); }, "ST=M", "MM=Y", 0},
    {"MEANS codes", [](Text s, Text o) { return double(Means(s, o).BannerCodesShown); }, "ST=M PC=N", "MM=Y", 0},
    {"MEANS codes", [](Text s, Text o) { return double(Means(s, o).BannerCodesShown); }, "PC=N", "ST=T", 1},
    // A count no stub can reach is out of range: SS keeps what it had.
    {"BANNERS SS", [](Text s, Text o) { return double(Banners(s, o).SortStub); }, "SS=D3", "SS=A99999999999", 2},
    {"BANNERS SS kept", [](Text s, Text o) { return double(Banners(s, o).SortStubFixedRows); }, "SS=D3", "SS=A99999999999", 3},
    {"BANNERS SS kept", [](Text s, Text o) { return double(Banners(s, o).SortStubFixedRows); }, "SS=D3", "SS=A-1E300", 3},
    {"BANNERS SS kept", [](Text s, Text o) { return double(Banners(s, o).SortStubFixedRows); }, "SS=D3", "SS=A10000", 10000},
    // LOGIT and PROBIT take any iteration limit up to 300, below 1 too.
    {"LOGIT IT", [](Text s, Text o) { return Logit(s, o).IterationLimit; }, "IT=25", "IT=0", 0},
    {"LOGIT IT", [](Text s, Text o) { return Logit(s, o).IterationLimit; }, "IT=25", "IT=0.5", 0.5},
    {"PROBIT IT", [](Text s, Text o) { return Probit(s, o).IterationLimit; }, "IT=25", "IT=-3", -3},
    {"PROBIT IT", [](Text s, Text o) { return Probit(s, o).IterationLimit; }, "IT=25", "IT=5000", 300},
    {"LOGIT IT", [](Text s, Text o) { return Logit(s, o).IterationLimit; }, "IT=25", "IT=1E300", 300},
};
// clang-format on

TEST(ProcedureOptionTexts, EachKeyIsReadTheWayItsProcedureReadsIt) {
    for (const Case& c : kCases) {
        // The rows share one assertion, so the failing line alone would not tell which row it was;
        // the trace adds the setting and both texts. The first part is made a std::string because
        // two character pointers cannot be joined with a plus sign.
        SCOPED_TRACE(std::string(c.reading) + ": stored \"" + c.stored + "\", own \"" + c.own + "\"");
        // Each row reads its texts into new options, so rows do not affect one another and can be
        // added or moved freely. The comparison allows four units in the last place, enough for a
        // computed fraction such as 0.95 but not for a float rounding.
        EXPECT_DOUBLE_EQ(c.read(c.stored, c.own), c.expected);
    }
}

// Quoted headings keep what stands between their quotes, keys included.
TEST(ProcedureOptionTexts, HeadingsRunToTheirClosingQuote) {
    // The headings are strings and do not fit the numeric table, so they have their own. Besides
    // headings with keys inside, it covers two edges: a value without an opening quote, as in
    // "SH=Number", gives an empty heading, and a missing closing quote lets the heading run to the
    // end of the text, as "Totals BL=N" shows.
    const struct {
        const char* text;
        // Returns the string by value because the options it is read from are a temporary that is
        // gone when the lambda returns. A view or reference into them would dangle.
        std::string (*heading)(Text own);
        const char* expected;
    } cases[] = {
        {"SH=\"Heading CB=Y\" PM=Y", [](Text o) { return Listing("", o).SupplementalHeading; },
         "Heading CB=Y"},
        {"SH=\"Base PP=Y note\" TC=Y", [](Text o) { return Banners("", o).SupplementalHeadingText; },
         "Base PP=Y note"},
        {"SH=\"Number of cases = #\" PT=Y",
         [](Text o) { return ReadOneAnalysisOptions("", o, false, 1).SupplementalHeading; },
         "Number of cases = #"},
        {"SH=Number PT=Y", [](Text o) { return ReadOneAnalysisOptions("", o, false, 1).SupplementalHeading; },
         ""},
        {"SH=\"Totals BL=N", [](Text o) { return Listing("", o).SupplementalHeading; }, "Totals BL=N"},
    };
    for (const auto& c : cases) {
        // Names the text in a failure message, as the rows share the assertion below. The stored
        // text is empty in these cases, so the own text identifies the row.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.heading(c.text), c.expected);
    }
}

// FREQUENCIES decides its kind of run by texts found anywhere in its own
// options; "OA=N" anywhere wins.
TEST(ProcedureOptionTexts, FrequenciesDispatchFindsItsTextsAnywhere) {
    EXPECT_TRUE(AsksOneAnalysis("XOA=Y"));
    // Two items run together: the Y that ends PN's value stands directly before OA, and the text
    // is still found.
    EXPECT_TRUE(AsksOneAnalysis("PN=YOA=Y"));
    EXPECT_FALSE(AsksOneAnalysis("OA=Y OA=N"));
    // Both orders are checked because the usual rule, where the first place of a key decides,
    // would answer yes for "OA=Y OA=N". Here a no wins whether it stands before or after the yes.
    EXPECT_FALSE(AsksOneAnalysis("OA=N OA=Y"));
    EXPECT_TRUE(AsksOpenEndedCoding("PN=YOE=C"));
    // The key alone is not enough; its value counts too, so "OE=N" does not ask for coding while
    // "OE=C" does.
    EXPECT_FALSE(AsksOpenEndedCoding("OE=N"));
    // The value is not cut at the closing bracket: the rest of the text comes back, "PT=Y"
    // included, so a caller has to find the end of the list itself.
    EXPECT_EQ(MultipleResponseValue("PN=Y MR=(1-3) PT=Y"), std::optional<std::string>("(1-3) PT=Y"));
    // A missing key gives an empty optional and not an empty string, which keeps "no MR at all"
    // apart from a key with nothing after it.
    EXPECT_EQ(MultipleResponseValue("PN=Y"), std::nullopt);
}

} // namespace
