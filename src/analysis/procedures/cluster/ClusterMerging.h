#pragma once
// The mathematics of CLUSTER, apart from its reading and tables: the
// agglomerative merging by one of three criteria with its merge history,
// the order of the cases on the tree and the text of the tree diagram, the
// cut at a number of clusters, the convergent k-means passes and the
// decomposition of each variable's sum of squares along the merges.
//
// Cases and clusters are numbered from 1; a cluster is named by its lowest
// case. Step d of the history (1..N - 1) sits at index d of its vectors.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class MergeMethod {
    MinimumAverage = 1, // the merged cluster's within sum of squares over its size
    Ward = 2,           // the increase of the within sum of squares
    Centroid = 3,       // the squared distance between the centroids
};

struct MergeHistory {
    int Cases = 0;
    std::vector<int32_t> Kept;         // the lower id, which absorbs
    std::vector<int32_t> Absorbed;     // the higher id
    std::vector<double> Criterion;     // what the step records
    std::vector<int32_t> KeptStep;     // the step that formed the kept cluster, 0 for a case
    std::vector<int32_t> AbsorbedStep; // the step that formed the absorbed cluster, 0 for a case
    std::vector<int32_t> ParentStep;   // the step that merged the cluster formed here, 0 for the last
    int Steps() const { return Cases - 1; }
};

// Polled now and then during long loops; true stops the work.
using StopPoll = std::function<bool()>;

// Merges the `cases` rows of `variables` values each (row after row) until
// one cluster is left. The rows are the clusters' sum vectors afterwards.
// False when `stop` asked to stop.
bool MergeClusters(std::vector<double>& rows, int cases, int variables, MergeMethod method,
                   MergeHistory& history, const StopPoll& stop = {});

// The cases in tree order and the diagram's rows.
struct MergeTree {
    std::vector<int32_t> Order;        // Order[r]: the case on row r (1..N)
    std::vector<int32_t> StepColumn;   // StepColumn[d]: the column (1..18) of step d
    std::vector<std::string> Rows;     // Rows[r]: the 18 cells of row r, four characters each
    std::vector<std::string> Failures; // the lines written when the history is inconsistent
};

inline constexpr int kTreeColumns = 18;

MergeTree BuildMergeTree(const MergeHistory& history);

// The diagram's lines, header first and last.
std::vector<std::string> TreeDiagramLines(const MergeTree& tree);

// The solution at `clusters` clusters (1 .. N - 1): the clusters numbered by
// their place on the tree, with their sizes and each case's cluster.
struct ClusterCut {
    std::vector<int32_t> Ids;         // Ids[k]: the k-th cluster's id
    std::vector<int32_t> Sizes;       // Sizes[k]
    std::vector<int32_t> CaseCluster; // CaseCluster[i]: the cluster of case i
};

ClusterCut CutTree(const MergeHistory& history, const MergeTree& tree, int clusters);

// Centroids (cluster-major: (k - 1) * variables + v - 1) of the clusters
// of `membership` (1-based per case) over the original rows.
std::vector<double> ClusterCentroids(const std::vector<double>& rows, int variables,
                                     const std::vector<int32_t>& membership, int clusters);

double DistanceToCentroid(const std::vector<double>& rows, int variables, int caseNumber,
                          const std::vector<double>& centroids, int cluster);

// Convergent k-means from given centroids: each case goes to its nearest
// centroid (ties to the lower number), the centroids are recomputed, then
// passes move cases one at a time, each move updating both centroids at
// once, until a pass moves none or `iterationLimit` passes were made.
struct KMeansResult {
    std::vector<int32_t> Assigned; // per case (1-based)
    std::vector<int32_t> Counts;   // per cluster (1-based)
    std::vector<double> Centroids; // cluster-major, as ClusterCentroids
    std::vector<int32_t> Moves;    // the moves of each pass, in order
    std::vector<int32_t> Emptied;  // clusters left without a case (their centroid stays where it was)
};

KMeansResult ConvergentKMeans(const std::vector<double>& rows, int cases, int variables,
                              std::vector<double> centroids, int clusters, int iterationLimit);

// For each step d of the history, the share of each variable's total sum of
// squares that lies within the clusters left after it: Shares[(d - 1) *
// variables + v - 1], NaN for a variable without spread.
std::vector<double> WithinShares(const std::vector<double>& rows, int variables, const MergeHistory& history);
