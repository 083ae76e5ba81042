// The options of CLUSTER (ranges, overriding, the all-levels adjustment, the
// titles and merging of fractional types) and the comma-list routines.

#include "analysis/procedures/cluster/ClusterOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/procedures/cluster/CommaLists.h"

namespace {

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
    EXPECT_EQ(Read("", "DP=6.6").DecimalPlaces, 7);
    EXPECT_EQ(Read("DP=2", "DP=7").DecimalPlaces, 2);
    EXPECT_EQ(Read("TY=3", "TY=2").ClusteringType, 2);
    EXPECT_EQ(Read("TY=3", "TY=").ClusteringType, 3);
    EXPECT_EQ(Read("", "TY=2.5").ClusteringType, 2.5);
    EXPECT_EQ(Read("", "TY=7").ClusteringType, 0);
    EXPECT_TRUE(Read("", "DC=P").Decomposition);
    EXPECT_FALSE(Read("DC=Y", "DC=N").Decomposition);
    const ClusterOptions all = Read("", "MS=Y TD=Y SV=Y CC=Y CM=Y SM=Y DS=Y");
    EXPECT_TRUE(all.MeanSubstitution && all.TreeDiagram && all.Standardize && all.Centroids &&
                all.Membership && all.SaveMembership && all.Descriptives);
}

TEST(ClusterOptionsTest, AllLevelsTurnKMeansIntoItsHierarchy) {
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
    EXPECT_EQ(CountSetVariables(""), 1);
    EXPECT_EQ(CountSetVariables("4"), 2);
    EXPECT_EQ(CountSetVariables("4,5"), 3);
    EXPECT_EQ(CountSetVariables("1,2,3"), 4);
    EXPECT_EQ(CountSetVariables(",,"), 4);
    EXPECT_EQ(NumberSetVariables("8,9,10", 2, 4), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(NumberSetVariables("x,y", 1, 9), (std::vector<int>{1, 2}));
    EXPECT_EQ(NumberSetVariables("", 1, 0), (std::vector<int>{1}));
    EXPECT_EQ(NumberSetVariables("3,4", 7, 2), (std::vector<int>{1, 2}));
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
