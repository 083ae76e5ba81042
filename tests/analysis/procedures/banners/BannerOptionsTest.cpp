// The banner option reader: keys in their fixed order, each at its first
// occurrence anywhere (a quoted text included), values as letters, numbers or quoted texts, and the
// rules of PF, SS, ST, NT and WT; the stored defaults first, the
// procedure's options second.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "analysis/procedures/banners/BannerOptions.h"

namespace {

// Both texts are read into the same object, so a key that the second text lacks, or gives with a
// refused value, keeps what the first one set: "FP=5000" followed by "FP=0" leaves
// FinitePopulation at 5000. The order of the two calls is what lets the procedure's own options
// win over the defaults. The zoom switch goes to both passes.
BannerOptions Read(const std::string& defaults, const std::string& own, bool localZoom = false) {
    BannerOptions o;
    ParseBannerOptions(defaults, o, localZoom);
    ParseBannerOptions(own, o, localZoom);
    return o;
}

// One row is a pair of texts and a predicate on the options left after both have been read. A
// predicate sees only the fields it names, so a side effect on another field goes unnoticed unless
// the row asks for it.
struct OptionCase {
    const char* defaults;
    const char* own;
    std::function<bool(const BannerOptions&)> holds;
    const char* what;
};

} // namespace

TEST(BannerOptionsTest, EdgeCasesOfTheReader) {
    // Where a refused value is the point, the defaults first set an accepted one, so that keeping
    // it can be told from taking the new one: after "DP=1", "DP=2" must still give 1.
    const OptionCase cases[] = {
        {"ZR=N ZC=Y", "ZC=N", [](const BannerOptions& o) { return o.ZeroRows == 0 && o.ZeroColumns == 0; },
         "the procedure's ZC replaces the default"},
        {"CO=P", "CO=S", [](const BannerOptions& o) { return o.CompressOutput == 1; },
         "CO=S is not accepted"},
        {"FP=5000", "FP=0", [](const BannerOptions& o) { return o.FinitePopulation == 5000; },
         "FP=0 ignored"},
        {"DP=1", "DP=2", [](const BannerOptions& o) { return o.PercentDecimals == 1; }, "DP=2 ignored"},
        {"", "M1=2.5", [](const BannerOptions& o) { return o.MeanDecimals == 2; }, "M1=2.5 rounds to even"},
        {"", "M1=3.5", [](const BannerOptions& o) { return o.MeanDecimals == 4; }, "M1=3.5 rounds to even"},
        {"B1=200", "B1=100", [](const BannerOptions& o) { return o.MaxStubEntries == 200; },
         "B1=100 ignored"},
        {"", "B1=101 B2=51",
         [](const BannerOptions& o) { return o.MaxStubEntries == 101 && o.MaxBannerPoints == 51; },
         "B1=101 and B2=51 accepted"},
        {"B2=60", "B2=50", [](const BannerOptions& o) { return o.MaxBannerPoints == 60; }, "B2=50 ignored"},
        {"CS=.1 CW=.7", "CS=1.5 CW=5 LW=8",
         [](const BannerOptions& o) {
             // The comparison is exact, so .1 and .7 must be stored as the same doubles as these
             // literals; a float field would not match. Refusing CS and CW must not stop LW later
             // in the same text.
             return o.ColumnSpacingInches == .1 && o.ColumnWidthInches == .7 && o.LabelingWidthInches == 8;
         },
         "CS and CW out of range, LW=8 taken"},
        {"PP=N", "PP=", [](const BannerOptions& o) { return o.PercentSymbolShown == 0; }, "nothing after ="},
        {"ZR=Y", "zr=n ZR=n", [](const BannerOptions& o) { return o.ZeroRows == 1; },
         "letters compared exactly"},
        {"PF=NRCT", "PF=n",
         [](const BannerOptions& o) {
             // The defaults switch all four on, so this shows that a PF without a usable letter
             // still clears them and then falls back to counts. Were the lower-case n merely
             // ignored, the three percentages would stay on.
             return o.ShowCounts == 1 && o.ShowRowPercents == 0 && o.ShowColumnPercents == 0 &&
                    o.ShowTotalPercents == 0;
         },
         "PF without N, R, C or T prints counts"},
        {"", "PF=TN",
         [](const BannerOptions& o) {
             return o.ShowCounts == 1 && o.ShowTotalPercents == 1 && !o.ShowRowPercents;
         },
         "PF letters in any order"},
        {"", "SS=D3", [](const BannerOptions& o) { return o.SortStub == 2 && o.SortStubFixedRows == 3; },
         "SS=D3 keeps the last three rows"},
        {"SS=A", "SS=C",
         [](const BannerOptions& o) { return o.SortStub == 0 && o.SortCategoriesByCode == 1; },
         "SS=C turns the row sort off"},
        {"ST=A", "ST=X",
         [](const BannerOptions& o) { return o.PercentTests && o.MeanTests && o.ChiSquareAllPairs; },
         "ST=X leaves the tests"},
        {"ST=A", "ST=N",
         [](const BannerOptions& o) {
             // SignificanceTests has to fall with the three single tests; the ST=M row shows it on
             // when MeanTests is set without PercentTests.
             return !o.PercentTests && !o.MeanTests && !o.ChiSquareAllPairs && !o.SignificanceTests;
         },
         "ST=N turns all off"},
        {"", "ST=M",
         [](const BannerOptions& o) { return o.MeanTests && !o.PercentTests && o.SignificanceTests; },
         "ST=M means only"},
        {"IN=Y", "IN=X", [](const BannerOptions& o) { return o.IndexValues == 0; }, "only Y sets the index"},
        {"", "NT=8/9", [](const BannerOptions& o) { return o.NetCodes.empty(); }, "NT without quotes"},
        {"", "NT=\"8 / 9\"", [](const BannerOptions& o) { return o.NetCodes == "/8/9/"; }, "NT codes"},
        {"", "NT=\"\"", [](const BannerOptions& o) { return o.NetCodes == "/"; }, "NT empty quotes"},
        {"", "TY=R", [](const BannerOptions& o) { return o.StubParametric == 1; }, "TY=R parametric"},
        {"WT=Y", "PF=N", [](const BannerOptions& o) { return o.CodeWeightsGiven == 0; },
         "WT of the defaults"},
        {"", "WT=(V5 1=2)", [](const BannerOptions& o) { return o.CodeWeightsGiven == 1; }, "WT groups"},
        {"", "C1=.01 C2=.6",
         [](const BannerOptions& o) { return o.ConfidenceLevel1 == .01f && o.ConfidenceLevel2 == 0; },
         "C2 above .5 ignored"},
        {"", "NE=\"N = #\" SH=\"Base: all\"",
         [](const BannerOptions& o) {
             // The first value holds blanks and an equals sign, so only its closing quote may end
             // it, and SH must still be found after it.
             return o.NEqualsText == "N = #" && o.SupplementalHeadingText == "Base: all";
         },
         "quoted texts lose their quotes"},
        // A key inside a quoted text counts when it is the key's first place
        // with "=", and the heading keeps its whole text.
        {"PP=N", "SH=\"Totals PP=Y here\"",
         [](const BannerOptions& o) {
             // PP is looked for in the raw text, quotes or not, so the heading's PP=Y replaces the
             // default N. Reading it must not cut it out of the heading.
             return o.PercentSymbolShown == 1 && o.SupplementalHeadingText == "Totals PP=Y here";
         },
         "key inside quotes"},
        {"", "SH=\"Say PP=Y", [](const BannerOptions& o) { return o.PercentSymbolShown == 1; },
         "key after an unclosed quote"},
        {"", "ZF=50", [](const BannerOptions& o) { return o.TableZoom == 1; }, "ZF without the local zoom"},
        // A banner text's value runs to the end of the text, and a key
        // counts wherever it stands.
        {"", "MR=(V1-V3) PF=NR",
         [](const BannerOptions& o) {
             // The same characters serve twice: " PF=NR" stays part of the MR text and also
             // switches row percentages on. A reader that removed each value once read would fail
             // here.
             return o.MultipleResponseText == "(V1-V3) PF=NR" && o.ShowRowPercents;
         },
         "MR takes the rest of the text"},
        {"", "XZR=Y", [](const BannerOptions& o) { return o.ZeroRows == 1; }, "a key inside a word"},
        // The rows' letters and ranges, and what differs from them.
        {"TR=A TT=N", "",
         [](const BannerOptions& o) { return o.TotalPercentSwap == 2 && o.TotalTotalBase == 2; },
         "TR and TT by their rows' letters"},
        {"TR=Y", "TR=X", [](const BannerOptions& o) { return o.TotalPercentSwap == 1; }, "TR=X ignored"},
        {"MC=5 MD=20", "MC=101 MD=-1",
         [](const BannerOptions& o) { return o.MinimumCount == 5 && o.MinimumBase == 20; },
         "MC and MD within 0-100"},
        {"CO=B", "", [](const BannerOptions& o) { return o.CompressOutput == 3; }, "CO by place in NPYB"},
        {"SD=B", "SD=Y", [](const BannerOptions& o) { return o.MeanDispersion == 1; }, "SD=Y is D"},
        {"HJ=C LJ=R CJ=L", "HJ=X",
         [](const BannerOptions& o) {
             // The letters are stored in lower case although the keys give capitals. HJ=X leaves
             // the default c, and the two keys absent from the second text keep theirs.
             return o.HeadingJustification == "c" && o.LabelJustification == "r" &&
                    o.CodeJustification == "l";
         },
         "justifications"},
    };
    // Each row starts from a fresh object, so rows can be added or reordered freely, and a failing
    // one does not stop the rest.
    for (const OptionCase& c : cases)
        EXPECT_TRUE(c.holds(Read(c.defaults, c.own))) << c.what << ": " << c.defaults << " | " << c.own;
    // This stands outside the table because the rows are read without the local zoom. With it, 50
    // becomes the factor 0.5, where the ZF row above stays at 1.
    EXPECT_DOUBLE_EQ(Read("", "ZF=50", true).TableZoom, 0.5);
}

TEST(BannerOptionsTest, ShippedDefaultsGiveEveryCapacityAndWidth) {
    // With an empty second text, what is checked below comes from the shipped defaults alone.
    const BannerOptions o = Read(std::string(kShippedBannerDefaults), "");
    // These are the reader's own limits for B1 and B2: 100 and 50 are refused, 101 and 51
    // accepted.
    EXPECT_GT(o.MaxStubEntries, 100);
    EXPECT_GT(o.MaxBannerPoints, 50);
    EXPECT_GT(o.ColumnWidthInches, 0);
    EXPECT_GT(o.LabelingWidthInches, 0);
    EXPECT_GT(o.BannerHeadingLines, 0);
    EXPECT_GT(o.BannerLabelLines, 0);
    // With flags of 0 or 1, a sum of 2 means that both counts and column percentages are on.
    EXPECT_EQ(o.ShowCounts + o.ShowColumnPercents, 2);
}
