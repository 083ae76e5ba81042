/*
 * Builds a hierarchical clustering of cases and derives from it the printed tree, a partition and
 * refinement by k-means. MergeClusters joins two clusters per step and logs the steps in a
 * MergeHistory; BuildMergeTree lays that history out as rows, and CutTree needs both to number the
 * clusters and assign cases. Cases, clusters, steps and tree rows count from 1, so entry 0 of
 * their vectors is a placeholder, while the value matrices are packed from 0. MergeClusters
 * overwrites its rows with cluster sums, whereas ClusterCentroids, ConvergentKMeans and
 * WithinShares read rows as case values and must get the unmerged data.
 */
#include "analysis/procedures/cluster/ClusterMerging.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <thread>

namespace {

constexpr double kHugeDistance = 1e37;
// A poll of the stop flag costs more than a criterion: one in this many.
constexpr int64_t kPollEvery = 1 << 16;

// Holds the state of one clustering run. A cluster goes by the id of its lowest case, because a
// merge keeps the lower id, and each active cluster remembers its best partner among the lower
// ids. A pair is thus looked at from its higher id alone, and a merge disturbs few of the stored
// partners.
class Merger {
public:
    Merger(std::vector<double>& rows, int cases, int variables, MergeMethod method, const StopPoll& stop)
        : rows_(rows), n_(cases), nv_(variables), method_(method), stop_(stop) {}

    bool Run(MergeHistory& h);

private:
    // Ids start at 1 while the matrix starts at 0, hence the shift by one.
    const double* Row(int id) const { return rows_.data() + static_cast<std::size_t>(id - 1) * nv_; }
    double* Row(int id) { return rows_.data() + static_cast<std::size_t>(id - 1) * nv_; }

    // The criterion of clusters i and j, the higher id first (the order of
    // the subtractions of Ward's criterion follows it).
    double Criterion(int i, int j) const {
        const double* a = Row(i);
        const double* b = Row(j);
        const auto ni = static_cast<double>(size_[static_cast<std::size_t>(i)]);
        const auto nj = static_cast<double>(size_[static_cast<std::size_t>(j)]);
        // Squared distance between the two means; the rows hold sums, so each is divided by its
        // size first. Cases with the single values 1 and 3 give 4.
        if (method_ == MergeMethod::Centroid) {
            double sum = 0;
            for (int v = 0; v < nv_; ++v) {
                const double d = a[v] / ni - b[v] / nj;
                sum += d * d;
            }
            return sum;
        }
        // The sum of squares about the merged mean comes from the raw squares less the squared
        // sums over n, without going back to the cases. Values 1 and 3 give (1 + 9) - 16 / 2 = 2.
        const double n = ni + nj;
        double t = 0;
        for (int v = 0; v < nv_; ++v) {
            const double s = a[v] + b[v];
            t += s * s;
        }
        const double within = (q_[static_cast<std::size_t>(i)] + q_[static_cast<std::size_t>(j)]) - t / n;
        // For the values 1 and 3 this is 2 / 2 = 1, while Ward's increase below is 2 - 0 - 0 = 2.
        if (method_ == MergeMethod::MinimumAverage) return within / n;
        return (within - w_[static_cast<std::size_t>(i)]) - w_[static_cast<std::size_t>(j)];
    }

    bool Poll() {
        if (!stop_) return false;
        // The counter runs on across calls, so many short scans together still reach a poll.
        if (++polls_ % kPollEvery != 0) return false;
        return stop_();
    }

    // The nearest lower active neighbour of the cluster at position `at`.
    bool Rescan(std::size_t at) {
        // The strict comparison below leaves a tie with the lowest id. Position 0 has no lower
        // neighbour and just gets the huge value. A false return means a stop was asked for, with
        // the scan unfinished.
        const int i = active_[at];
        auto& best = nearestCriterion_[static_cast<std::size_t>(i)];
        best = kHugeDistance;
        for (std::size_t q = 0; q < at; ++q) {
            if (Poll()) return false;
            const int s = active_[q];
            const double x = Criterion(i, s);
            if (x < best) {
                best = x;
                nearest_[static_cast<std::size_t>(i)] = s;
            }
        }
        return true;
    }

    bool FirstNeighbours();

    // The caller's matrix: row id holds the sum over the cases of cluster id, and the row of an
    // absorbed cluster is no longer read by the merging.
    std::vector<double>& rows_;
    int n_;
    int nv_;
    MergeMethod method_;
    const StopPoll& stop_;
    int64_t polls_ = 0;
    std::vector<int32_t> size_;
    // Per cluster, q_ is the raw sum of squares over its cases and variables, and w_ the sum of
    // squares about its mean. w_ stays zero under the minimum average method, which doesn't read
    // it.
    std::vector<double> q_, w_;
    // nearest_ and nearestCriterion_ belong together: the best lower id of a cluster and the
    // criterion for that pair. Change one and the other must follow.
    std::vector<int32_t> nearest_;
    std::vector<double> nearestCriterion_;
    // Ids of the live clusters in ascending order. The scans rely on that order to take the
    // positions before a cluster as its lower ids.
    std::vector<int32_t> active_;
};

// Each case's nearest lower case, the cases shared out over a few threads
// (each writes only its own cases' entries, so the result is the same).
bool Merger::FirstNeighbours() {
    const std::size_t n = active_.size();
    const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
    // Small problems stay on the calling thread. hardware_concurrency may return 0 when it can't
    // tell, which the max above turns into 1.
    const std::size_t threads = n < 2000 ? 1 : std::min<std::size_t>(hardware, 4);
    if (threads == 1) {
        for (std::size_t at = 1; at < n; ++at)
            if (!Rescan(at)) return false;
        return true;
    }
    std::atomic<bool> stopped{false};
    // Case i costs i criteria: bounds at equal shares of the triangle.
    std::vector<std::size_t> bounds = {1};
    // The work up to case i grows with i squared, so the bounds follow square roots. With 10000
    // cases and 4 threads they are 5000, 7071 and 8660: the first part has half the cases but a
    // quarter of the pairs.
    for (std::size_t t = 1; t < threads; ++t)
        bounds.push_back(
            static_cast<std::size_t>(static_cast<double>(n) * std::sqrt(static_cast<double>(t) / threads)));
    bounds.push_back(n);
    // The scan is written out here and not left to Rescan, since Rescan goes through Poll and its
    // plain counter, which threads must not share. During this phase the rows, sizes and sums are
    // only read.
    const auto work = [&](std::size_t part) {
        int64_t count = 0;
        for (std::size_t at = bounds[part]; at < bounds[part + 1] && !stopped.load(std::memory_order_relaxed);
             ++at) {
            const int i = active_[at];
            double best = kHugeDistance;
            int nearest = 0;
            for (std::size_t q = 0; q < at; ++q) {
                const double x = Criterion(i, active_[q]);
                if (x < best) {
                    best = x;
                    nearest = active_[q];
                }
            }
            nearestCriterion_[static_cast<std::size_t>(i)] = best;
            nearest_[static_cast<std::size_t>(i)] = nearest;
            count += static_cast<int64_t>(at);
            // Only the first part asks about a stop; the others follow its answer.
            if (part == 0 && stop_ && count >= kPollEvery) {
                count = 0;
                if (stop_()) stopped = true;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < threads; ++part)
        helpers.emplace_back(work, part);
    // Part 0 runs on the calling thread, so the stop function isn't called from a helper. The
    // helpers use locals of this method by reference and have to be joined before it returns.
    work(0);
    for (std::thread& helper : helpers)
        helper.join();
    return !stopped;
}

// Carries out n - 1 merges, each taking the best stored pair, folding the higher id into the
// lower, logging the step and repairing the stored neighbours. It returns false when stopped,
// leaving the history and the rows part done.
bool Merger::Run(MergeHistory& h) {
    const auto count = static_cast<std::size_t>(n_) + 1;
    h = MergeHistory{};
    h.Cases = n_;
    h.Kept.assign(count, 0);
    h.Absorbed.assign(count, 0);
    h.Criterion.assign(count, 0);
    h.KeptStep.assign(count, 0);
    h.AbsorbedStep.assign(count, 0);
    h.ParentStep.assign(count, 0);
    // With no pair to merge the history is still sized, and its entries are zero.
    if (n_ < 2) return true;
    size_.assign(count, 1);
    q_.assign(count, 0);
    w_.assign(count, 0);
    nearest_.assign(count, 0);
    nearestCriterion_.assign(count, kHugeDistance);
    // The step that last formed each cluster, 0 while it is a single case. It links a new step to
    // the steps that made its two halves.
    std::vector<int32_t> lastStep(count, 0);
    for (int k = 1; k <= n_; ++k) {
        const double* x = Row(k);
        double sum = 0;
        for (int v = 0; v < nv_; ++v)
            sum += x[v] * x[v];
        q_[static_cast<std::size_t>(k)] = sum;
    }
    active_.resize(static_cast<std::size_t>(n_));
    for (int k = 1; k <= n_; ++k)
        active_[static_cast<std::size_t>(k - 1)] = k;
    if (!FirstNeighbours()) return false;

    double total = 0;
    for (int step = 1; step < n_; ++step) {
        // The smallest stored criterion; of equal ones the highest id.
        double best = kHugeDistance;
        std::size_t chosen = 0;
        for (std::size_t p = 1; p < active_.size(); ++p) {
            const double x = nearestCriterion_[static_cast<std::size_t>(active_[p])];
            if (x <= best) {
                best = x;
                chosen = p;
            }
        }
        if (chosen == 0) {
            // Criteria beyond any bound (overflowing data): merge the highest
            // id into the lowest, so the history stays whole.
            chosen = active_.size() - 1;
            nearest_[static_cast<std::size_t>(active_[chosen])] = active_[0];
            best = Criterion(active_[chosen], active_[0]);
        }
        const int absorbed = active_[chosen];
        // The neighbour was sought among lower ids, so the kept id is the smaller one and the
        // order of active_ survives the merge.
        const int kept = nearest_[static_cast<std::size_t>(absorbed)];
        const auto a = static_cast<std::size_t>(kept);
        const auto b = static_cast<std::size_t>(absorbed);
        double* sa = Row(kept);
        const double* sb = Row(absorbed);
        double squares = 0;
        // The sums, raw squares and size of the kept cluster must take in the absorbed one before
        // the centroid branch below works out the increase from them.
        for (int v = 0; v < nv_; ++v) {
            sa[v] += sb[v];
            squares += sa[v] * sa[v];
        }
        q_[a] += q_[b];
        size_[a] += size_[b];
        double recorded = best;
        if (method_ != MergeMethod::MinimumAverage) {
            // The centroid method chose the pair by the centroids' distance
            // but records the increase of the within sum of squares.
            const double g = method_ == MergeMethod::Ward
                                 ? best
                                 : ((q_[a] - squares / static_cast<double>(size_[a])) - w_[a]) - w_[b];
            // This gives the within sum of squares of the merged cluster, which later criteria
            // subtract. total adds up the increases, so the value recorded for Ward and centroid
            // is the within sum over all clusters after this step, while minimum average records
            // the criterion of the pair itself.
            w_[a] = (w_[a] + w_[b]) + g;
            total += g;
            recorded = total;
        }
        const auto d = static_cast<std::size_t>(step);
        h.Kept[d] = kept;
        h.Absorbed[d] = absorbed;
        h.Criterion[d] = recorded;
        h.KeptStep[d] = lastStep[a];
        h.AbsorbedStep[d] = lastStep[b];
        lastStep[a] = step;
        // The steps that formed the two halves now learn which step used them. The last step keeps
        // parent 0, which ends the walk in BuildMergeTree.
        if (h.KeptStep[d] != 0) h.ParentStep[static_cast<std::size_t>(h.KeptStep[d])] = step;
        if (h.AbsorbedStep[d] != 0) h.ParentStep[static_cast<std::size_t>(h.AbsorbedStep[d])] = step;
        if (step == n_ - 1) break;

        // From here on positions refer to the shortened list, so the absorbed id can't be picked
        // up by a rescan.
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(chosen));
        for (std::size_t p = 0; p < active_.size(); ++p) {
            const int i = active_[p];
            // Lower ids have neither the kept nor the absorbed cluster among their candidates,
            // since both ids are higher. After merging 5 into 2, cluster 1 is left alone, 2 is
            // rescanned, and 3, 4, 6 and up are tested against the new 2.
            if (i < kept) continue;
            const auto ii = static_cast<std::size_t>(i);
            if (i > kept) {
                const double x = Criterion(i, kept);
                // The changed cluster is at least as good as the stored best, so it takes over
                // without a scan.
                if (x <= nearestCriterion_[ii]) {
                    nearest_[ii] = kept;
                    nearestCriterion_[ii] = x;
                    continue;
                }
                // The stored partner wasn't part of the merge, so its criterion still holds and
                // still beats the changed cluster. Otherwise the best has vanished or grown worse,
                // and a full rescan must find the next one.
                if (nearest_[ii] != absorbed && nearest_[ii] != kept) continue;
            }
            if (!Rescan(p)) return false;
        }
    }
    return true;
}

// Each of these is exactly four characters wide. Cells are addressed as (column - 1) * 4, so a
// text of another width would shift the rest of its row.
const char* const kEmptyCell = "    ";
const char* const kLine = "----";
const char* const kEnd = "---I";
const char* const kJoin = "   I";

} // namespace

// Needs rows for cases 1 to cases and overwrites them with running cluster sums, so pass a copy if
// the data are used afterwards. False means the stop function ended the run, and the history is
// then not complete.
bool MergeClusters(std::vector<double>& rows, int cases, int variables, MergeMethod method,
                   MergeHistory& history, const StopPoll& stop) {
    return Merger(rows, cases, variables, method, stop).Run(history);
}

// Sorts each step into a column by its criterion, then walks the steps and draws them. Order maps
// a tree row to its case, StepColumn a step to its column. The history must be a finished one;
// fewer than two cases give blank rows.
MergeTree BuildMergeTree(const MergeHistory& history) {
    const int n = history.Cases;
    const int steps = n - 1;
    const auto count = static_cast<std::size_t>(std::max(n, 1)) + 1;
    MergeTree tree;
    tree.Order.assign(count, 0);
    tree.StepColumn.assign(count, 0);
    tree.Rows.assign(count, std::string());
    for (std::size_t r = 1; r < count; ++r)
        for (int c = 0; c < kTreeColumns; ++c)
            tree.Rows[r] += kEmptyCell;
    if (steps < 1) {
        if (n == 1) tree.Order[1] = 1;
        return tree;
    }

    // The criterion axis: 18 equal intervals from the first step's value to
    // the last one's.
    const std::vector<double>& crit = history.Criterion;
    const double first = crit[1];
    const double last = crit[static_cast<std::size_t>(steps)];
    const double width = (last - first) / kTreeColumns;
    std::vector<double> limits(kTreeColumns + 1, 0);
    limits[1] = first + width;
    for (int k = 2; k < kTreeColumns; ++k)
        limits[static_cast<std::size_t>(k)] = limits[static_cast<std::size_t>(k - 1)] + width;
    // Taken from the last value itself, because the added-up widths carry rounding.
    limits[kTreeColumns] = last;
    // Limits that rise, or are all equal, are walked forward. The column never steps back, so a
    // step whose criterion dips below the one before it shares that step's column. With limits 1,
    // 2, 3 and so on, a value of 1 falls in column 1 and 1.5 in column 2.
    if (limits[1] <= limits[2]) {
        int k = 1;
        for (int d = 1; d <= steps; ++d) {
            while (crit[static_cast<std::size_t>(d)] > limits[static_cast<std::size_t>(k)] &&
                   k < kTreeColumns)
                ++k;
            tree.StepColumn[static_cast<std::size_t>(d)] = k;
        }
    } else {
        int p = kTreeColumns - 1;
        int m = kTreeColumns;
        bool bottom = false;
        // When the last value is below the first the limits fall, and the steps are walked
        // backward from the rightmost column. Going from 18 down to 0 in 18 columns, limit 17 is
        // 1, so a value of 0 goes to column 18 and a value of 1 to column 17.
        for (int d = steps; d >= 1; --d) {
            while (crit[static_cast<std::size_t>(d)] >= limits[static_cast<std::size_t>(p)]) {
                m = p;
                if (--p == 0) break;
            }
            // The value has passed the first limit, so this step and the earlier ones all go to
            // column 1.
            if (p == 0) {
                for (int e = d; e >= 1; --e)
                    tree.StepColumn[static_cast<std::size_t>(e)] = 1;
                bottom = true;
                break;
            }
            tree.StepColumn[static_cast<std::size_t>(d)] = m;
        }
        if (!bottom) tree.StepColumn[1] = 1;
    }

    // treeRow is the row on which a cluster's line now runs, by cluster id; reach is the last
    // column drawn so far, by row. The two step lists are copies because the walk marks entries in
    // them by a minus sign.
    std::vector<int32_t> treeRow(count, 0);
    std::vector<int32_t> reach(count, 0);
    std::vector<int32_t> keptStep = history.KeptStep;
    std::vector<int32_t> absorbedStep = history.AbsorbedStep;
    int rowCount = 0;
    const auto cell = [&](int row, int column) -> std::string_view {
        return std::string_view(tree.Rows[static_cast<std::size_t>(row)])
            .substr(static_cast<std::size_t>(column - 1) * 4, 4);
    };
    const auto put = [&](int row, int column, const char* text) {
        tree.Rows[static_cast<std::size_t>(row)].replace(static_cast<std::size_t>(column - 1) * 4, 4, text);
    };
    // Draws one merge. Both clusters must already have a row, either from an earlier draw or
    // because they are single cases, which get the next free rows here.
    const auto draw = [&](int d) {
        const auto dd = static_cast<std::size_t>(d);
        const int kept = history.Kept[dd];
        const int absorbed = history.Absorbed[dd];
        const int t = tree.StepColumn[dd];
        for (const auto& [id, formed] :
             {std::pair{kept, keptStep[dd]}, std::pair{absorbed, absorbedStep[dd]}}) {
            if (formed != 0) continue;
            ++rowCount;
            treeRow[static_cast<std::size_t>(id)] = rowCount;
            tree.Order[static_cast<std::size_t>(rowCount)] = id;
        }
        for (const int id : {kept, absorbed}) {
            const int r = treeRow[static_cast<std::size_t>(id)];
            auto& rr = reach[static_cast<std::size_t>(r)];
            // A line is only ever extended to the right of what its row already shows. From reach
            // 0 to column 3 it becomes two full dashes cells and an end cell.
            if (t <= rr) continue;
            for (int c = rr + 1; c < t; ++c)
                put(r, c, kLine);
            put(r, t, kEnd);
            rr = t;
        }
        const int rk = treeRow[static_cast<std::size_t>(kept)];
        const int ra = treeRow[static_cast<std::size_t>(absorbed)];
        const int lo = std::min(rk, ra);
        const int hi = std::max(rk, ra);
        if (hi != lo + 1)
            for (int r = lo + 1; r < hi; ++r) {
                // An end cell already closes with the same upright, and overwriting it would cut
                // the dashes leading to it.
                if (cell(r, t) == kEnd) continue;
                put(r, t, kJoin);
                reach[static_cast<std::size_t>(r)] = t;
            }
        // The merged cluster stands on the middle row, halves to the even one.
        treeRow[static_cast<std::size_t>(kept)] = static_cast<int32_t>(std::nearbyint((rk + ra) / 2.0));
    };

    // The walk draws every step after the two that formed its clusters, the
    // subtree of step 1 first and, elsewhere, the earlier child step first,
    // so that each cluster's cases stand on consecutive rows.
    int current = 1;
    // Take step 1 joining cases 1 and 2, step 2 joining 3 and 4, and step 3 joining both pairs.
    // The walk draws 1, climbs to 3, finds step 2 undrawn, draws it, returns to 3 and draws that,
    // putting the cases on rows 1 to 4.
    draw(current);
    while (true) {
        const int from = current;
        current = history.ParentStep[static_cast<std::size_t>(from)];
        if (current < 1 || current > steps) break;
        const auto c = static_cast<std::size_t>(current);
        const int k = keptStep[c];
        const int a = absorbedStep[c];
        // Both halves come from earlier steps and neither is marked, so this is the first arrival.
        // The half just climbed from is marked by negating its entry, and the walk goes down into
        // the other.
        if (k > 0 && a > 0) {
            int s = 0;
            if (k == from) {
                keptStep[c] = -k;
                s = a;
            } else {
                absorbedStep[c] = -a;
                s = k;
            }
            bool broken = false;
            while (true) {
                if (s < 1 || s > steps) {
                    tree.Failures.push_back("ERROR while Backtracking From  " + std::to_string(current) +
                                            " ");
                    tree.Failures.push_back("Item " + std::to_string(s) + "  was out of TreeRange.");
                    broken = true;
                    break;
                }
                const int k2 = keptStep[static_cast<std::size_t>(s)];
                const int a2 = absorbedStep[static_cast<std::size_t>(s)];
                // Two different clusters can't come from the same step, so equality means both are
                // 0: a step joining two single cases, where drawing can begin.
                if (k2 == a2) break;
                if (k2 == 0)
                    s = a2;
                else if (a2 == 0)
                    s = k2;
                else
                    s = std::min(k2, a2);
            }
            if (broken) break;
            current = s;
            draw(current);
            continue;
        }
        // Second arrival, or a half that is a single case: marks are taken off again, since draw
        // tells single cases by a 0 in these lists.
        if (k < 0) keptStep[c] = -k;
        if (a < 0) absorbedStep[c] = -a;
        draw(current);
    }
    return tree;
}

std::vector<std::string> TreeDiagramLines(const MergeTree& tree) {
    std::string header = "ID No.";
    for (int k = 1; k <= kTreeColumns; ++k) {
        const std::string digits = std::to_string(k);
        header += std::string(4 - digits.size(), ' ') + digits;
    }
    std::vector<std::string> lines{header};
    for (std::size_t r = 1; r < tree.Order.size(); ++r) {
        // Rows without a case, as for an empty history or after a broken walk, are not printed.
        if (tree.Order[r] == 0) continue;
        std::string id = std::to_string(tree.Order[r]);
        if (id.size() < 4) id.insert(0, 4 - id.size(), ' ');
        lines.push_back(id + tree.Rows[r]);
    }
    lines.push_back(header);
    return lines;
}

// Splits the cases into the given number of clusters by leaving out the last merges. The tree must
// come from the same history. A count below 1, or not below the number of cases, gives zero
// membership and no ids or sizes.
ClusterCut CutTree(const MergeHistory& history, const MergeTree& tree, int clusters) {
    const int n = history.Cases;
    ClusterCut cut;
    const auto count = static_cast<std::size_t>(n) + 1;
    cut.CaseCluster.assign(count, 0);
    if (clusters < 1 || clusters >= n) return cut;
    const int steps = n - 1;
    std::vector<int32_t> ids = {history.Kept[static_cast<std::size_t>(steps)],
                                history.Absorbed[static_cast<std::size_t>(steps)]};
    // Going back over a step brings its absorbed id into the list, while its kept id is already
    // there, so the list grows by one each time. With 5 cases and 3 clusters, step 4 gives two ids
    // and step 3 the third.
    for (int d = steps; static_cast<int>(ids.size()) < clusters && d > 1;) {
        --d;
        for (const int id :
             {history.Kept[static_cast<std::size_t>(d)], history.Absorbed[static_cast<std::size_t>(d)]})
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    // For one cluster the list still holds both ids of the last step; the kept one comes first and
    // remains.
    ids.resize(static_cast<std::size_t>(clusters));
    // Number the clusters by their place on the tree.
    std::size_t f = 0;
    for (int r = 1; r <= n; ++r)
        for (std::size_t k = 0; k < ids.size(); ++k)
            if (tree.Order[static_cast<std::size_t>(r)] == ids[k]) {
                if (f != k) std::swap(ids[f], ids[k]);
                ++f;
            }
    std::vector<int32_t> size(count, 1);
    // The merges that stay in force are the first n - clusters ones, so 5 cases in 3 clusters
    // count steps 1 and 2.
    for (int d = 1; d <= n - clusters; ++d)
        size[static_cast<std::size_t>(history.Kept[static_cast<std::size_t>(d)])] +=
            size[static_cast<std::size_t>(history.Absorbed[static_cast<std::size_t>(d)])];
    cut.Ids.assign(1, 0);
    cut.Sizes.assign(1, 0);
    int row = 1;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        cut.Ids.push_back(ids[k]);
        const int s = size[static_cast<std::size_t>(ids[k])];
        cut.Sizes.push_back(s);
        // The cases of a cluster stand on consecutive rows and the ids are now in row order, so
        // sizes are enough to deal them out. Sizes 2 and 3 give rows 1 to 2 to cluster 1 and rows
        // 3 to 5 to cluster 2.
        for (int r = row; r < row + s && r <= n; ++r)
            cut.CaseCluster[static_cast<std::size_t>(tree.Order[static_cast<std::size_t>(r)])] =
                static_cast<int32_t>(k + 1);
        row += s;
    }
    return cut;
}

// Means per cluster, packed cluster by cluster. Cases whose membership lies outside 1 to clusters
// are left out, and a cluster without cases gets zeros.
std::vector<double> ClusterCentroids(const std::vector<double>& rows, int variables,
                                     const std::vector<int32_t>& membership, int clusters) {
    const auto nv = static_cast<std::size_t>(variables);
    std::vector<double> sums(static_cast<std::size_t>(clusters) * nv, 0);
    std::vector<double> counts(static_cast<std::size_t>(clusters), 0);
    for (std::size_t i = 1; i < membership.size(); ++i) {
        const int k = membership[i];
        if (k < 1 || k > clusters) continue;
        const auto kk = static_cast<std::size_t>(k - 1);
        counts[kk] += 1;
        for (std::size_t v = 0; v < nv; ++v)
            sums[kk * nv + v] += rows[(i - 1) * nv + v];
    }
    for (std::size_t k = 0; k < counts.size(); ++k)
        for (std::size_t v = 0; v < nv; ++v)
            sums[k * nv + v] = counts[k] > 0 ? sums[k * nv + v] / counts[k] : 0.0;
    return sums;
}

double DistanceToCentroid(const std::vector<double>& rows, int variables, int caseNumber,
                          const std::vector<double>& centroids, int cluster) {
    const auto nv = static_cast<std::size_t>(variables);
    const double* x = rows.data() + static_cast<std::size_t>(caseNumber - 1) * nv;
    const double* c = centroids.data() + static_cast<std::size_t>(cluster - 1) * nv;
    double sum = 0;
    for (std::size_t v = 0; v < nv; ++v) {
        const double d = c[v] - x[v];
        sum += d * d;
    }
    return std::sqrt(sum);
}

// Assigns the cases to the nearest starting centroid, then passes over them until a pass moves
// none or the limit is reached. A move shifts both centroids at once, so the result depends on the
// order of the cases. At least one starting centroid is needed.
KMeansResult ConvergentKMeans(const std::vector<double>& rows, int cases, int variables,
                              std::vector<double> centroids, int clusters, int iterationLimit) {
    const auto nv = static_cast<std::size_t>(variables);
    KMeansResult result;
    result.Assigned.assign(static_cast<std::size_t>(cases) + 1, 0);
    result.Counts.assign(static_cast<std::size_t>(clusters) + 1, 0);
    std::vector<double> sums(static_cast<std::size_t>(clusters) * nv, 0);
    const auto nearest = [&](int i) {
        // On equal distances the lower cluster number wins.
        int best = 1;
        double d = DistanceToCentroid(rows, variables, i, centroids, 1);
        for (int j = 2; j <= clusters; ++j) {
            const double x = DistanceToCentroid(rows, variables, i, centroids, j);
            if (x < d) {
                d = x;
                best = j;
            }
        }
        return best;
    };
    const auto add = [&](int i, int k, double sign) {
        const double* x = rows.data() + static_cast<std::size_t>(i - 1) * nv;
        double* s = sums.data() + static_cast<std::size_t>(k - 1) * nv;
        for (std::size_t v = 0; v < nv; ++v)
            s[v] += sign * x[v];
    };
    // An emptied cluster keeps the centroid it had: there is no mean of no
    // cases, and a stale but finite centroid can still win cases back.
    const auto recentre = [&](int k) {
        const int n = result.Counts[static_cast<std::size_t>(k)];
        if (n <= 0) return;
        for (std::size_t v = 0; v < nv; ++v)
            centroids[static_cast<std::size_t>(k - 1) * nv + v] =
                sums[static_cast<std::size_t>(k - 1) * nv + v] / static_cast<double>(n);
    };
    // The centroids stay fixed during this first assignment and are recomputed after it; the moves
    // are counted in the later passes alone.
    for (int i = 1; i <= cases; ++i) {
        const int k = nearest(i);
        ++result.Counts[static_cast<std::size_t>(k)];
        result.Assigned[static_cast<std::size_t>(i)] = k;
        add(i, k, 1);
    }
    for (int k = 1; k <= clusters; ++k)
        recentre(k);
    // The loop runs at least one pass and at most iterationLimit of them when that is 1 or more. A
    // last entry of 0 in Moves means it settled; otherwise the limit ended it.
    int iteration = 1;
    int moves = 0;
    do {
        moves = 0;
        for (int i = 1; i <= cases; ++i) {
            const int k = nearest(i);
            int& assigned = result.Assigned[static_cast<std::size_t>(i)];
            if (k == assigned) continue;
            ++moves;
            const int old = assigned;
            --result.Counts[static_cast<std::size_t>(old)];
            ++result.Counts[static_cast<std::size_t>(k)];
            assigned = k;
            add(i, k, 1);
            recentre(k);
            add(i, old, -1);
            recentre(old);
        }
        result.Moves.push_back(moves);
        ++iteration;
    } while (moves != 0 && iteration <= iterationLimit);
    for (int k = 1; k <= clusters; ++k)
        if (result.Counts[static_cast<std::size_t>(k)] == 0) result.Emptied.push_back(k);
    result.Centroids = std::move(centroids);
    return result;
}

// For each step, the part of each variable's total sum of squares that lies within clusters,
// stored step by step with one value per variable. Step d and variable v, counted from 0, are at
// (d - 1) * variables + v.
std::vector<double> WithinShares(const std::vector<double>& rows, int variables,
                                 const MergeHistory& history) {
    const int n = history.Cases;
    const auto nv = static_cast<std::size_t>(variables);
    std::vector<double> total(nv, 0), within(nv, 0);
    std::vector<double> sum(nv, 0), squares(nv, 0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        for (std::size_t v = 0; v < nv; ++v) {
            const double x = rows[i * nv + v];
            sum[v] += x;
            squares[v] += x * x;
        }
    for (std::size_t v = 0; v < nv; ++v)
        total[v] = squares[v] - sum[v] * sum[v] / n;
    std::vector<double> sums(rows.begin(),
                             rows.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(n) * nv));
    std::vector<double> size(static_cast<std::size_t>(n) + 1, 1);
    std::vector<double> shares;
    shares.reserve(static_cast<std::size_t>(std::max(n - 1, 0)) * nv);
    for (int d = 1; d < n; ++d) {
        const auto kept = static_cast<std::size_t>(history.Kept[static_cast<std::size_t>(d)]);
        const auto absorbed = static_cast<std::size_t>(history.Absorbed[static_cast<std::size_t>(d)]);
        const double nk = size[kept];
        const double na = size[absorbed];
        double* sk = sums.data() + (kept - 1) * nv;
        const double* sa = sums.data() + (absorbed - 1) * nv;
        for (std::size_t v = 0; v < nv; ++v) {
            // Gives the increase of the within sum of squares from sums and sizes alone. Two cases
            // summing to 4 joined by one case of 8 give e = 2 * 8 - 1 * 4 = 12 and 144 / (3 * 2 *
            // 1) = 24. Both sums must be read before the kept one is updated.
            const double e = nk * sa[v] - na * sk[v];
            within[v] += e * e / ((nk + na) * nk * na);
            // A variable without spread has no share to show.
            shares.push_back(total[v] > 0 ? within[v] / total[v] : std::numeric_limits<double>::quiet_NaN());
            sk[v] += sa[v];
        }
        size[kept] = nk + na;
    }
    return shares;
}
