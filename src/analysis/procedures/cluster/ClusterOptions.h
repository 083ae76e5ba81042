#pragma once
// The options of CLUSTER, read from option texts (the stored defaults first,
// then the procedure's own). A key counts at the first place its two letters
// stand with "=" after them, in exact case, and its value is the rest of the
// text; a value outside the accepted ones leaves the option as it was.
//
// The decimals and column widths have built-in defaults (the matrix
// procedures' ones), and so does the number of clusters (all levels), so a
// user whose stored defaults lack them still gets readable tables.

#include <string_view>

#include "analysis/procedures/MatrixTableOptions.h"

inline constexpr int kMaxClusters = 24;
inline constexpr int kAllClusters = 99;

struct ClusterOptions : MatrixTableOptions {
    bool MeanSubstitution = false;   // MS
    double ClusteringType = 0;       // TY: 1..6 as given (0: not given, the first method)
    bool TreeDiagram = false;        // TD
    int ClusterCount = kAllClusters; // NC: 1..24, or 99 for every level
    bool Standardize = false;        // SV
    bool Centroids = false;          // CC
    bool Membership = false;         // CM
    int IterationLimit = 0;          // IT: 1..99 (0: one pass)
    bool SaveMembership = false;     // SM
    bool Decomposition = false;      // DC (P counts as Y)
    bool Descriptives = false;       // DS
};

// Applies one option text. `localZoom` is the LocalZoom setting: a ZF item
// counts only while it is on.
void ApplyClusterOptionText(ClusterOptions& options, std::string_view text, bool localZoom);

// After both texts: all levels (99) turn a k-means type into its
// hierarchical method and the per-solution tables into the criterion table.
void SettleClusterOptions(ClusterOptions& options);

// The title of the method a clustering type names.
const char* ClusterMethodTitle(double clusteringType);

// The merging a clustering type uses: its value rounded to a whole number,
// halves to the even one; 2 and 5 Ward's method, 3 and 6 the centroid
// method, anything else the minimum average sum of squares.
int ClusterMergeMethod(double clusteringType);
