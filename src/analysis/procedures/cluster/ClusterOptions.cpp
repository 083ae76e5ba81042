/*
 * Each option text is laid over the same ClusterOptions through one shared table of key handlers,
 * so a later text overrides an earlier one key by key. The settling step then resolves
 * combinations that no single key can judge, and the last two functions turn the finished type
 * number into a title and a merging method.
 */
#include "analysis/procedures/cluster/ClusterOptions.h"

#include <cmath>

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"

namespace {

// NC: 1 to 24 clusters, or 99 for every level (its row's range holds every
// count up to 99).
void ReadClusterCount(ClusterOptions& o, std::string_view value) {
    const double x = Val(value);
    // The range is tested before the fraction is cut off, so 3.7 becomes 3 while 24.5 is refused
    // and the earlier count stands.
    if ((x >= 1 && x <= kMaxClusters) || x == kAllClusters) o.ClusterCount = static_cast<int>(x);
}

// DC: the row's N and Y, and the older P for Y.
void ReadDecomposition(ClusterOptions& o, std::string_view value) {
    if (value.front() == 'N') o.Decomposition = false;
    if (value.front() == 'Y' || value.front() == 'P') o.Decomposition = true;
}

const OptionReader<ClusterOptions>& ClusterReader() {
    static const OptionReader<ClusterOptions> reader = WithMatrixTableReadings(
        OptionReader<ClusterOptions>(kClusterOptionTable)
            .YesNo("MS", &ClusterOptions::MeanSubstitution)
            // TY as a number: only a whole type names its method's title; the
            // merging rounds it.
            .InRange("TY", &ClusterOptions::ClusteringType)
            .YesNo("TD", &ClusterOptions::TreeDiagram)
            .Own("NC", ReadClusterCount)
            .YesNo("SV", &ClusterOptions::Standardize)
            .YesNo("CC", &ClusterOptions::Centroids)
            .YesNo("CM", &ClusterOptions::Membership)
            .InRange("IT", [](ClusterOptions& o, double n) { o.IterationLimit = static_cast<int>(n); })
            .YesNo("SM", &ClusterOptions::SaveMembership)
            .Own("DC", ReadDecomposition)
            .YesNo("DS", &ClusterOptions::Descriptives));
    return reader;
}

} // namespace

void ApplyClusterOptionText(ClusterOptions& o, std::string_view text, bool localZoom) {
    ClusterReader().Read(o, text, localZoom ? 1 : 0);
}

// Run this only after the last text: the switches cleared here are not restored, so an NC=5 read
// afterwards would find its tables already off.
void SettleClusterOptions(ClusterOptions& o) {
    if (o.ClusterCount != kAllClusters) return;
    // Types 4, 5 and 6 become 1, 2 and 3, the merging whose centroids the k-means would have
    // started from.
    if (o.ClusteringType > 3) o.ClusteringType -= 3;
    o.Centroids = false;
    o.Membership = false;
    o.SaveMembership = false;
    o.Decomposition = true;
}

const char* ClusterMethodTitle(double type) {
    if (type == 2) return "Cluster Analysis Using Ward's Method";
    if (type == 3) return "Cluster Analysis Using Centroid Method";
    if (type == 4) return "Convergent K-Means Cluster Analysis Using Minimum Average Sumsqr Centroids";
    if (type == 5) return "Convergent K-Means Cluster Analysis Using Ward Cluster Analysis Centroids";
    if (type == 6) return "Convergent K-Means Cluster Analysis Using Centroids from Centroid Method";
    return "Minimum Average Sum of Squares Cluster Analysis";
}

// Halves go to the even number under the default rounding mode: 2.5 gives 2, 5.5 gives 6 and so
// method 3. Type 4 falls through to 1.
int ClusterMergeMethod(double type) {
    const double whole = std::nearbyint(type);
    if (whole == 2 || whole == 5) return 2;
    if (whole == 3 || whole == 6) return 3;
    return 1;
}
