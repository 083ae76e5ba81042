// The options of CLUSTER (ranges, overriding, the all-levels adjustment, the
// titles and merging of fractional types) and the comma-list routines.

#include "analysis/procedures/cluster/ClusterOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/procedures/cluster/CanonicalOptions.h"
#include "analysis/procedures/cluster/CommaLists.h"

namespace {

// Feeds short option strings and comma lists to the parsing code and compares what comes out with
// values fixed by hand. Read applies two texts in turn to one ClusterOptions, with local zoom off,
// so the second text overrides the first and a rejected item shows up as the first text's value
// surviving. Tests that need the zoom or the later adjustment call ApplyClusterOptionText or
// SettleClusterOptions themselves. The adjustment works on options already read, so it comes after
// both texts.
ClusterOptions Read(const std::string& stored, const std::string& own) {
    ClusterOptions o;
    ApplyClusterOptionText(o, stored, false);
    ApplyClusterOptionText(o, own, false);
    return o;
}

TEST(ClusterOptionsTest, RangesAndOverriding) {
    EXPECT_EQ(Read("", "NC=30").ClusterCount, kAllClusters);
    EXPECT_EQ(Read("NC=5", "NC=30").ClusterCount, 5);
    EXPECT_EQ(Read("NC=5", "NC=99").ClusterCount, 99);
    EXPECT_EQ(Read("IT=20", "IT=150").IterationLimit, 20);
    // The two DP lines belong together: 6.6 comes out as 7 places, while a typed 7 is refused and
    // leaves the earlier 2.
    EXPECT_EQ(Read("", "DP=6.6").DecimalPlaces, 7);
    EXPECT_EQ(Read("DP=2", "DP=7").DecimalPlaces, 2);
    EXPECT_EQ(Read("TY=3", "TY=2").ClusteringType, 2);
    EXPECT_EQ(Read("TY=3", "TY=").ClusteringType, 3);
    EXPECT_EQ(Read("", "TY=2.5").ClusteringType, 2.5);
    EXPECT_EQ(Read("", "TY=7").ClusteringType, 0);
    EXPECT_TRUE(Read("", "DC=P").Decomposition);
    EXPECT_FALSE(Read("DC=Y", "DC=N").Decomposition);
    const ClusterOptions all = Read("", "MS=Y TD=Y SV=Y CC=Y CM=Y SM=Y DS=Y");
    // One conjunction covers seven flags, so a failure says only that at least one of them stayed
    // off.
    EXPECT_TRUE(all.MeanSubstitution && all.TreeDiagram && all.Standardize && all.Centroids &&
                all.Membership && all.SaveMembership && all.Descriptives);
}

TEST(ClusterOptionsTest, TableItemsZoomAndOutOfRangeValues) {
    // The table items CLUSTER, CANONICAL and PCA read alike.
    const ClusterOptions o = Read("", "LB=V CS=2.5 CW=.1 LW=10 EW=Y DW=1.25 C1=Y CP=Y FH=2 DP=2");
    EXPECT_EQ(o.Labeling, 3);
    EXPECT_FLOAT_EQ(o.ColumnSpacing, 2.5f);
    EXPECT_FLOAT_EQ(o.ColumnWidth, 0.1f);
    EXPECT_FLOAT_EQ(o.LabelWidth, 10.0f);
    EXPECT_TRUE(o.ExtraWidth && o.SpacerRows && o.CorrelationProbabilities);
    // The width is typed in inches and kept in twips: 1.25 * 1440 = 1800.
    EXPECT_EQ(o.StatisticWidth, 1800);
    EXPECT_EQ(o.FileHandling, 2);
    EXPECT_EQ(o.DecimalPlaces, 2);
    // CS and LW have an earlier value to fall back on, 1 and 2. The other four have none, so they
    // end at 0.75, 1080 (0.75 inch in twips), 0 and 0.
    const ClusterOptions outside = Read("CS=1 LW=2", "CS=4 CW=3.5 LW=.2 DW=2 FH=4 LB=X");
    EXPECT_FLOAT_EQ(outside.ColumnSpacing, 1.0f);
    EXPECT_FLOAT_EQ(outside.ColumnWidth, 0.75f);
    EXPECT_FLOAT_EQ(outside.LabelWidth, 2.0f);
    EXPECT_EQ(outside.StatisticWidth, 1080);
    EXPECT_EQ(outside.FileHandling, 0);
    EXPECT_EQ(outside.Labeling, 0);
    // The zoom only while local zoom is on, within 25 to 200.
    ClusterOptions zoomed;
    // The three calls share one object, so their order matters: the refused 300 must keep the 0.5
    // set before it, not go back to 1.
    ApplyClusterOptionText(zoomed, "ZF=50", false);
    EXPECT_EQ(zoomed.Zoom, 1);
    ApplyClusterOptionText(zoomed, "ZF=50", true);
    EXPECT_EQ(zoomed.Zoom, 0.5);
    ApplyClusterOptionText(zoomed, "ZF=300", true);
    EXPECT_EQ(zoomed.Zoom, 0.5);
    // A code counts at its first place with "=", also inside another word.
    EXPECT_EQ(Read("", "XNC=5").ClusterCount, 5);
    EXPECT_EQ(Read("", "ANC=5 NC=4").ClusterCount, 5);
    // The first NC is followed by a space, so the search goes on to the one with "=" and reads 4.
    EXPECT_EQ(Read("", "NC 5 NC=4").ClusterCount, 4);
    // CANONICAL's Rao table is off until an item asks for it.
    CanonicalOptions canonical;
    ApplyCanonicalOptionText(canonical, "CT=Y CL=Y", false);
    EXPECT_TRUE(canonical.Coefficients && canonical.Loadings);
    EXPECT_FALSE(canonical.RaoTable);
    ApplyCanonicalOptionText(canonical, "RF=Y", false);
    EXPECT_TRUE(canonical.RaoTable);
    ApplyCanonicalOptionText(canonical, "RF=N DP=5", false);
    EXPECT_FALSE(canonical.RaoTable);
    EXPECT_EQ(canonical.DecimalPlaces, 5);
}

TEST(ClusterOptionsTest, AllLevelsTurnKMeansIntoItsHierarchy) {
    // DC=N is there to be overruled: with all levels asked for, decomposition comes on and the
    // three outputs tied to a fixed number of clusters go off. Type 5 starts from Ward centroids,
    // hence type 2, Ward's method.
    ClusterOptions o = Read("", "TY=5 NC=99 CC=Y CM=Y SM=Y DC=N");
    SettleClusterOptions(o);
    EXPECT_EQ(o.ClusteringType, 2);
    EXPECT_FALSE(o.Centroids || o.Membership || o.SaveMembership);
    EXPECT_TRUE(o.Decomposition);
    ClusterOptions some = Read("", "TY=5 NC=4 CC=Y");
    SettleClusterOptions(some);
    EXPECT_EQ(some.ClusteringType, 5);
    EXPECT_TRUE(some.Centroids);
}

// Title and merge method are looked up separately for fractional types: 2.5 merges by method 2 and
// 3.5 by method 1, yet both carry the title of type 1.
TEST(ClusterOptionsTest, TitlesAndMergingOfTypes) {
    const struct {
        double type;
        const char* title;
        int method;
    } cases[] = {
        {0, "Minimum Average Sum of Squares Cluster Analysis", 1},
        {1, "Minimum Average Sum of Squares Cluster Analysis", 1},
        {2, "Cluster Analysis Using Ward's Method", 2},
        {2.5, "Minimum Average Sum of Squares Cluster Analysis", 2},
        {3, "Cluster Analysis Using Centroid Method", 3},
        {3.5, "Minimum Average Sum of Squares Cluster Analysis", 1},
        {4, "Convergent K-Means Cluster Analysis Using Minimum Average Sumsqr Centroids", 1},
        {5, "Convergent K-Means Cluster Analysis Using Ward Cluster Analysis Centroids", 2},
        {6, "Convergent K-Means Cluster Analysis Using Centroids from Centroid Method", 3},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(ClusterMethodTitle(c.type), c.title) << c.type;
        EXPECT_EQ(ClusterMergeMethod(c.type), c.method) << c.type;
    }
}

TEST(CommaListsTest, CountNumberAndReadFields) {
    // A list that is not empty counts its commas plus two, so ",," gives 4; an empty one counts 1.
    EXPECT_EQ(CountSetVariables(""), 1);
    EXPECT_EQ(CountSetVariables("4"), 2);
    EXPECT_EQ(CountSetVariables("4,5"), 3);
    EXPECT_EQ(CountSetVariables("1,2,3"), 4);
    EXPECT_EQ(CountSetVariables(",,"), 4);
    // Only the number of fields matters, not their text. With 2 as the second argument numbering
    // starts after the third, 4 + 1 = 5; with 1 or 7 it starts at 1.
    EXPECT_EQ(NumberSetVariables("8,9,10", 2, 4), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(NumberSetVariables("x,y", 1, 9), (std::vector<int>{1, 2}));
    EXPECT_EQ(NumberSetVariables("", 1, 0), (std::vector<int>{1}));
    EXPECT_EQ(NumberSetVariables("3,4", 7, 2), (std::vector<int>{1, 2}));
    // The index counts from zero and stops at the last field, so 5 in a list of three reads 12.
    // Leading blanks and trailing letters do not disturb the number.
    const struct {
        double index;
        const char* list;
        double value;
    } fields[] = {
        {0, "3,7,12", 3}, {2, "3,7,12", 12}, {5, "3,7,12", 12}, {1, "3, 7", 7},
        {0, "", 0},       {0, " 15,2", 15},  {1, "1,2x", 2},    {3, "1,2", 2},
    };
    for (const auto& f : fields)
        EXPECT_EQ(GetListValue(f.index, f.list), f.value) << f.list << " " << f.index;
}

} // namespace
