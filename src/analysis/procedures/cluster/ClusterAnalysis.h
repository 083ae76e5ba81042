#pragma once
// The CLUSTER procedure: the cases of a study grouped by the minimum
// average sum of squares, Ward's or the centroid method, each optionally
// refined by convergent k-means, with the variables block, the tree
// diagram, the cluster sizes, centroids and membership, the criterion
// function table and the saved membership variable.

#include <string>

#include "analysis/procedure/RunContext.h"

void RunClusterAnalysis(RunContext& run);

// The line of the saved membership data file for one record: the cluster
// number left-aligned in the field (one character below 10 clusters, two
// from 10 on), or blanks for a record that was no case.
std::string MembershipField(int cluster, int clusters);
