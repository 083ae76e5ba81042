#include "analysis/procedures/cluster/ClusterOptions.h"

#include <cmath>
#include <optional>

#include "base/NumberText.h"

void ApplyClusterOptionText(ClusterOptions& o, std::string_view text, bool localZoom) {
    ApplyYesNoItem(o.MeanSubstitution, OptionItemValue(text, "MS"));
    if (auto v = OptionItemValue(text, "TY")) {
        const double x = Val(*v);
        if (x >= 1 && x <= 6) o.ClusteringType = x;
    }
    ApplyYesNoItem(o.TreeDiagram, OptionItemValue(text, "TD"));
    if (auto v = OptionItemValue(text, "NC")) {
        const double x = Val(*v);
        if ((x >= 1 && x <= kMaxClusters) || x == kAllClusters) o.ClusterCount = static_cast<int>(x);
    }
    ApplyYesNoItem(o.Standardize, OptionItemValue(text, "SV"));
    ApplyYesNoItem(o.Centroids, OptionItemValue(text, "CC"));
    ApplyYesNoItem(o.Membership, OptionItemValue(text, "CM"));
    if (auto v = OptionItemValue(text, "IT")) {
        const double x = Val(*v);
        if (x >= 1 && x <= 99) o.IterationLimit = static_cast<int>(x);
    }
    ApplyYesNoItem(o.SaveMembership, OptionItemValue(text, "SM"));
    if (auto v = OptionItemValue(text, "DC")) {
        if (v->front() == 'N') o.Decomposition = false;
        if (v->front() == 'Y' || v->front() == 'P') o.Decomposition = true;
    }
    ApplyYesNoItem(o.Descriptives, OptionItemValue(text, "DS"));
    ApplyMatrixTableOptionText(o, text, localZoom);
}

void SettleClusterOptions(ClusterOptions& o) {
    if (o.ClusterCount != kAllClusters) return;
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

int ClusterMergeMethod(double type) {
    const double whole = std::nearbyint(type);
    if (whole == 2 || whole == 5) return 2;
    if (whole == 3 || whole == 6) return 3;
    return 1;
}
