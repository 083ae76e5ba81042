/*
 * Groups the weighted cases of a data file into clusters and writes the report. A first pass
 * gathers the sums behind the substitute means; a second stores the cases and works out means and
 * standard deviations, so the passes must run in that order. The stored matrix is standardized on
 * request and merged step by step into a tree, which is then cut at the wanted number of clusters;
 * for clustering types above 3 that cut only seeds a k-means run. Whichever path assigns the
 * clusters leaves them in one per-case vector, from which the saved membership is written.
 */
#include "analysis/procedures/cluster/ClusterAnalysis.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/AnalysisVariables.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ListVariables.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/SavedLines.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/cluster/BlockTables.h"
#include "analysis/procedures/cluster/ClusterMerging.h"
#include "analysis/procedures/cluster/ClusterOptions.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

namespace {

using Variable = ListVariable;

// Fixed decimals with at least one digit before the point; nothing for a
// value that has none.
std::string Fixed(double value, int decimals) {
    // An infinite or undefined value becomes an empty cell instead of text such as "nan".
    if (!std::isfinite(value)) return "";
    return FixedDecimals(value, decimals);
}

// Holds the state of one run. The counters start at zero here and the passes only add to them, so
// an object serves for a single call of Run.
class ClusterRun {
public:
    explicit ClusterRun(RunContext& run)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kClusterOptionTable, FrameStyleOf(ZoomRounding::Down, true)), table_(run.Writer) {}
    void Run();

private:
    bool SetUp();
    std::string ReadVariables();
    bool FirstPass();
    bool SecondPass();

    // RTF gives font sizes in half-points, hence the doubling.
    void Font() { table_.Text(BodyFontRTF(2.0 * fontSize_)); }
    // Takes a 0-based position in the list but shows the variable's own number: a list of
    // variables 12 and 30 gives V12 for position 0.
    std::string Shown(std::size_t position) const { return "V" + IntegerText(vars_[position].Original); }
    std::string Value(double x) const { return Fixed(x, o_.DecimalPlaces); }

    void PrintVariables();
    void PrintTree(const MergeTree& tree);
    bool PrintBlocks(const BlockTable& table);
    void PrintSizes(const std::vector<int32_t>& sizes);
    bool PrintCentroids(const std::vector<double>& centroids);
    void PrintMembershipTitle();
    void PrintMembershipHeading();
    void PrintMembershipRow(int cluster, int caseNumber, double distance);
    void PrintIterationHeading();
    bool KMeansSolution(const ClusterCut& cut);
    bool Decomposition(const MergeHistory& history);
    void SaveMembership();

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    ClusterOptions o_;
    float fontSize_ = 10;
    std::string expandedTitle_;
    std::string methodTitle_;

    std::vector<Variable> vars_;
    std::size_t nv_ = 0;
    // Counts the copies made by weighting, so a record of weight 3 adds three.
    int n_ = 0; // cases stored
    std::vector<double> validSums_, validWeights_, substitutes_;
    // replicated_ counts whole copies over the records of the first pass, complete or not; the
    // other three are sums of weights and may be fractional.
    double replicated_ = 0, missing_ = 0, substitutions_ = 0, kept_ = 0;
    // Weighted, per variable, from the second pass. An sd_ of 0 marks a variable treated as
    // constant.
    std::vector<double> means_, sd_;
    std::vector<double> raw_;  // the cases' values, case after case
    std::vector<double> data_; // the same standardized when asked
    // Per record of the data file (in order): its first case, or -1 when it
    // became none.
    std::vector<int64_t> recordCase_;
    // Entry 0 is unused, so a case number indexes it directly.
    std::vector<int32_t> caseCluster_; // per case (1-based)
    int clusters_ = 0;
};

// Reads the options and settles what depends on them; false means the run must end at once. The
// option texts are applied in the order Each hands them over, all to the same o_.
bool ClusterRun::SetUp() {
    ProcedureState& s = run_.Procedure;
    // Cleared before anything can fail, so that a run that ends early does not report variables
    // saved by a previous one.
    s.SavedVariablesWritten = 0;
    const bool started = frame_.Start(
        [&](const PrintOptions& print, const ProcedureOptionTexts& texts) -> std::optional<double> {
            o_.Zoom = print.zoom;
            texts.Each([&](std::string_view text) { ApplyClusterOptionText(o_, text, texts.LocalZoom); });
            ZoomTableWidths(o_);
            return o_.Zoom;
        });
    if (!started) return false;
    // Zero means the option was not given, and the handling already in the procedure state stays.
    if (o_.FileHandling != 0) s.SavedVariablesHandling = o_.FileHandling;
    // The title follows the clustering type as it was read, so it is taken before the options are
    // settled.
    methodTitle_ = ClusterMethodTitle(o_.ClusteringType);
    SettleClusterOptions(o_);
    fontSize_ = frame_.FontSize();
    // Kept without an extension; the data file is written under this path plus ".dat".
    s.SavedVariablesPath = JoinPath(run_.Settings.ProjectPath, writer_.LoginName() + "-Residuals");
    return true;
}

// The variables of the list; the numbers of the alphanumeric ones.
std::string ClusterRun::ReadVariables() {
    std::string alpha;
    vars_ =
        ReadListVariables(run_.Codebook, run_.Procedure, run_.Procedure.CurrentVariable2, o_.Labeling, alpha);
    return alpha;
}

// How many cases a record of weight `w` stands for.
int64_t Copies(double w) {
    // Rounds halves up: 1.5 gives 2 copies, 2.4 gives 2 and 0.4 gives none. A negative weight also
    // gives none.
    const double copies = std::trunc(w + 0.5);
    return copies > 0 ? static_cast<int64_t>(copies) : 0;
}

// Sums weight times value, and weight, for each variable over its own valid values. A record
// lacking one variable therefore still counts for the others, and the substitute means rest on all
// the data there is.
bool ClusterRun::FirstPass() {
    CaseReader cases(CaseSourceOf(run_, FrequencyWeights()));
    if (!frame_.OpenCases(cases)) return false;
    AddListFields(cases, vars_);
    validSums_.assign(nv_, 0);
    validWeights_.assign(nv_, 0);
    while (cases.Next()) {
        const double w = cases.Weight();
        replicated_ += static_cast<double>(Copies(w));
        for (std::size_t i = 0; i < nv_; ++i)
            if (const std::optional<double> x = ListValue(cases, vars_[i])) {
                validSums_[i] += w * *x;
                validWeights_[i] += w;
            }
    }
    return frame_.EndOfPass(cases.End(), cases.Error());
}

// Stores the complete cases and finds their means and standard deviations. It needs the
// substitutes and the copy count left by FirstPass, and it notes for each record of the data file
// which case it became.
bool ClusterRun::SecondPass() {
    CaseReader cases(CaseSourceOf(run_, FrequencyWeights()));
    if (!frame_.OpenCases(cases)) return false;
    AddListFields(cases, vars_);
    means_.assign(nv_, 0);
    std::vector<double> squares(nv_, 0);
    std::vector<double> x(nv_);
    raw_.clear();
    // The count from the first pass includes records that may be dropped below, so it is an upper
    // bound and the matrix does not have to be moved while it grows.
    raw_.reserve(static_cast<std::size_t>(replicated_) * nv_);
    while (cases.Next()) {
        const double w = cases.Weight();
        // Records that took no part in the pass (by their weight) still own a
        // line of the saved membership.
        recordCase_.resize(static_cast<std::size_t>(cases.Records() - 1), -1);
        // The current record gets its own entry after the skipped ones are filled in. If record 1
        // is followed by record 4, the resize adds entries for 2 and 3 and this line adds the
        // fourth. It stays -1 unless the record yields a case.
        recordCase_.push_back(-1);
        bool complete = true;
        double substituted = 0;
        for (std::size_t i = 0; i < nv_ && complete; ++i) {
            std::optional<double> value = ListValue(cases, vars_[i]);
            if (!value) {
                // The gap is filled with the variable's mean from the first pass and counted by
                // the record's weight; without this option one gap drops the whole record.
                if (o_.MeanSubstitution) {
                    value = substitutes_[i];
                    substituted += w;
                } else {
                    complete = false;
                    continue;
                }
            }
            x[i] = *value;
        }
        if (!complete) {
            missing_ += w;
            continue;
        }
        substitutions_ += substituted;
        const int64_t copies = Copies(w);
        // Case numbers start at 1 and n_ has not moved yet. With 4 cases stored and 3 copies to
        // come, the record points to case 5 and the copies become 5, 6 and 7.
        if (copies > 0) recordCase_.back() = n_ + 1;
        for (int64_t c = 0; c < copies; ++c) {
            raw_.insert(raw_.end(), x.begin(), x.end());
            ++n_;
        }
        // A weight of zero adds nothing, and as the first record it would make the update below
        // divide zero by zero and spoil the means for good.
        if (w == 0) continue;
        kept_ += w;
        for (std::size_t i = 0; i < nv_; ++i) {
            // Running update of the weighted mean and sum of squares, which needs no further pass.
            // For the values 2 and 4 with weight 1, the second step has d = 2, moves the mean from
            // 2 to 3 and adds 2 * (4 - 3) = 2 to the squares. The second factor must use the mean
            // after its update, so the order of these lines matters.
            const double d = x[i] - means_[i];
            means_[i] += w * d / kept_;
            squares[i] += w * d * (x[i] - means_[i]);
        }
    }
    if (!frame_.EndOfPass(cases.End(), cases.Error())) return false;
    // Records skipped after the last case read also need an entry, or the saved file would have
    // fewer lines than the data file has records.
    recordCase_.resize(static_cast<std::size_t>(cases.Records()), -1);
    sd_.assign(nv_, 0);
    for (std::size_t i = 0; i < nv_; ++i) {
        const double variance = squares[i] / (kept_ - 1);
        // Rounding can leave a constant variable with a tiny variance, so anything below the bound
        // keeps an sd_ of 0. A single record of weight 1 gives 0 / 0, which fails the comparison
        // and also leaves 0.
        if (variance >= 9.999999e-21) sd_[i] = std::sqrt(variance);
    }
    return true;
}

// --- Variables in the analysis ------------------------------------------------

void ClusterRun::PrintVariables() {
    AnalysisVariables table;
    table.Descriptives = o_.Descriptives;
    table.StatisticWidth = o_.StatisticWidth;
    table.ColumnSpacing = o_.ColumnSpacing;
    for (std::size_t i = 0; i < nv_; ++i)
        table.Variables.push_back({Shown(i),
                                   vars_[i].Label,
                                   {},
                                   o_.Descriptives ? Value(means_[i]) : "",
                                   o_.Descriptives ? Value(sd_[i]) : ""});
    table.Valid = n_;
    table.Missing = missing_;
    table.Substitutions = substitutions_;
    table.MeanSubstitution = o_.MeanSubstitution;
    // With 45 cases stored and a missing weight of 5 this shows 90.0. The divisor cannot be zero,
    // since Run has already turned away runs with too few cases.
    table.ResponsePercent = Fixed(100 * n_ / (n_ + missing_), 1);
    table.BlankLineAfter = true;
    PrintAnalysisVariables(frame_, table_, fontSize_, table);
    if (o_.Standardize) {
        // Room for the blank line and the sentence together, so that they are not split over two
        // pages.
        if (!frame_.Room(2)) table_.NewPage();
        table_.Line();
        table_.Line("The data will be standardized.");
    }
}

// --- Tree diagram ---------------------------------------------------------------

void ClusterRun::PrintTree(const MergeTree& tree) {
    // Messages left by the building of the tree come before the diagram they concern.
    for (const std::string& failure : tree.Failures)
        table_.Line(failure);
    table_.BlankLines(2);
    table_.UnderlinedLine("Hierarchical Tree Diagram");
    table_.BlankLines(1);
    table_.Line("Scaled Distance (Criterion) Function");
    for (const std::string& line : TreeDiagramLines(tree))
        table_.Line(line);
}

// --- Tables -----------------------------------------------------------------------

bool ClusterRun::PrintBlocks(const BlockTable& t) {
    // Shared by the centroid and decomposition tables. When printing fails the results are
    // discarded here, so callers only have to return and must not finish the results.
    BlockLayout layout;
    layout.LabelWidth = o_.LabelWidth;
    layout.ColumnSpacing = o_.ColumnSpacing;
    layout.ColumnWidth = o_.ColumnWidth;
    layout.TitleFontSize = fontSize_;
    layout.FontSize = fontSize_;
    if (PrintBlockTable(writer_, frame_, layout, t)) return true;
    frame_.Discard();
    return false;
}

void ClusterRun::PrintSizes(const std::vector<int32_t>& sizes) {
    // Entry 0 of the sizes is unused, so three clusters come as four entries.
    const int k = static_cast<int>(sizes.size()) - 1;
    // The table starts on a new page if it does not fit on this one as a whole. One longer than a
    // page still breaks in the loop below, where the heading is repeated.
    if (!frame_.RoomBelow(k + 4)) {
        table_.NewPage();
    } else {
        table_.BlankLines(2);
    }
    table_.UnderlinedLine("Cluster Size Table");
    table_.BlankLines(1);
    const auto heading = [&] {
        table_.Stops({{1440, CellAlign::Right}, {2880, CellAlign::Right}});
        table_.UnderlinedRow({"", "Cluster #", "Size"});
    };
    heading();
    for (int j = 1; j <= k; ++j) {
        if (!frame_.RoomBelow(1)) {
            table_.NewPage();
            heading();
        }
        table_.Row({"", IntegerText(j), PrintNumber(sizes[static_cast<std::size_t>(j)])});
    }
}

bool ClusterRun::PrintCentroids(const std::vector<double>& centroids) {
    BlockTable t;
    t.Title = "Cluster Centroids";
    t.Corner = "Cluster";
    t.Rows = clusters_;
    t.Columns = static_cast<int>(nv_);
    t.Heading = [&](int c) { return Shown(static_cast<std::size_t>(c - 1)); };
    t.RowLabel = [](int r) { return IntegerText(r); };
    t.Cell = [&](int r, int c) {
        // The centroids lie cluster after cluster, while rows and columns count from 1. With 4
        // variables, row 2 and column 3 read entry 1 * 4 + 2 = 6.
        return Value(centroids[static_cast<std::size_t>(r - 1) * nv_ + static_cast<std::size_t>(c - 1)]);
    };
    return PrintBlocks(t);
}

void ClusterRun::PrintMembershipTitle() {
    if (!frame_.Room(6)) table_.NewPage();
    Font();
    table_.BlankLines(2);
    table_.UnderlinedLine("Breakdown of Cluster Membership and Euclidian Distance to Centroid");
    table_.BlankLines(1);
}

void ClusterRun::PrintMembershipHeading() {
    Font();
    table_.Stops({{2160, CellAlign::Right}, {4320, CellAlign::Right}});
    table_.UnderlinedRow({"Cluster", "Case #", "Distance"});
}

// Rows break one at a time, and a new page repeats the column heading but not the title.
void ClusterRun::PrintMembershipRow(int cluster, int caseNumber, double distance) {
    if (!frame_.Room(1)) {
        table_.NewPage();
        PrintMembershipHeading();
    }
    table_.Row({IntegerText(cluster), IntegerText(caseNumber), Value(distance)});
}

void ClusterRun::PrintIterationHeading() {
    table_.Stops({{1440, CellAlign::Left}});
    table_.UnderlinedRow({"Iteration", "Moves Across Clusters"});
    // The heading has a left stop of its own; the numbers below it need right-aligned stops, so
    // these are set after it and must be set again after each repeated heading.
    table_.Stops({{576, CellAlign::Right}, {2520, CellAlign::Right}});
}

// Refines the cut of the tree: the centroids of its clusters are the starting point, and cases
// then move between clusters within the iteration limit. Returns false only when the centroid
// table failed and the results are already discarded.
bool ClusterRun::KMeansSolution(const ClusterCut& cut) {
    const auto nv = static_cast<int>(nv_);
    const std::vector<double> start = ClusterCentroids(data_, nv, cut.CaseCluster, clusters_);
    const KMeansResult km = ConvergentKMeans(data_, n_, nv, start, clusters_, o_.IterationLimit);
    if (!frame_.Room(8)) table_.NewPage();
    table_.BlankLines(2);
    table_.UnderlinedLine("Summary of Iterations");
    table_.BlankLines(1);
    PrintIterationHeading();
    for (std::size_t i = 0; i < km.Moves.size(); ++i) {
        if (!frame_.Room(1)) {
            table_.NewPage();
            PrintIterationHeading();
        }
        table_.Row({"", PrintNumber(static_cast<double>(i + 1)), PrintNumber(km.Moves[i])});
    }
    PrintSizes(km.Counts);
    if (o_.Centroids && !PrintCentroids(km.Centroids)) return false;
    // Replaces the assignment taken from the tree, so the saved membership shows the clusters
    // after the moves.
    caseCluster_ = km.Assigned;
    if (o_.Membership) {
        PrintMembershipTitle();
        PrintMembershipHeading();
        // Going through all cases once per cluster lists them grouped by cluster and, within a
        // cluster, in case order.
        for (int k = 1; k <= clusters_; ++k)
            for (int i = 1; i <= n_; ++i)
                if (km.Assigned[static_cast<std::size_t>(i)] == k)
                    PrintMembershipRow(k, i, DistanceToCentroid(data_, nv, i, km.Centroids, k));
    }
    return true;
}

// Prints one row per merge step. The sums of squares are split by variable on the raw values, even
// when the clusters were formed on standardized ones.
bool ClusterRun::Decomposition(const MergeHistory& history) {
    const std::vector<double> shares = WithinShares(raw_, static_cast<int>(nv_), history);
    // The criterion of the last merge is the scale for the whole column: a step at 5 with a last
    // value of 20 shows 0.25, and the last row shows 1.
    const double last = history.Criterion[static_cast<std::size_t>(history.Steps())];
    BlockTable t;
    t.Title = "Criterion Function and Decomposition of Sum of Squares";
    t.Corner = "Clusters";
    t.Rows = history.Steps();
    t.Columns = static_cast<int>(nv_) + 1;
    t.Heading = [&](int c) {
        return c == 1 ? std::string("Crit. Fnct.") : Shown(static_cast<std::size_t>(c - 2));
    };
    // Each step joins two clusters, so with 10 cases row 1 stands for 9 clusters and row 9 for
    // one.
    t.RowLabel = [&](int r) { return IntegerText(n_ - r); };
    t.Cell = [&](int r, int c) {
        // All cases alike give no scale to measure the criterion on.
        if (c == 1)
            return last != 0 ? Value(history.Criterion[static_cast<std::size_t>(r)] / last) : std::string();
        // Column 1 holds the criterion, so column 2 is the first variable, and step 1 is the first
        // row of the shares.
        return Value(shares[static_cast<std::size_t>(r - 1) * nv_ + static_cast<std::size_t>(c - 2)]);
    };
    return PrintBlocks(t);
}

// Writes one line per record of the data file, in its order, so that the new variable lines up
// with the old data. A record that stands for several cases gets the cluster of the first; one
// that became no case gets blanks.
void ClusterRun::SaveMembership() {
    ProcedureState& s = run_.Procedure;
    // Must follow the same rule as MembershipField, because the codebook tells readers how many
    // columns the field takes.
    const std::string width = clusters_ < 10 ? "1" : "2";
    const std::string codebook = "VersionNumber = " + ProgramVersionText() +
                                 "\r\n\r\nName = Cluster\r\nFormat = N" + width +
                                 "\r\nStartingColumn = 1\r\nQuestion = Cluster Number\r\nResponse = \r\n"
                                 "MissingAllowed = 1\r\nCapsLock = 0\r\nAutoAdvance = 1\r\n";
    std::string lines;
    // Four characters a line: up to two digits and the line end.
    lines.reserve(recordCase_.size() * 4);
    for (const int64_t first : recordCase_)
        lines += MembershipField(first > 0 ? caseCluster_[static_cast<std::size_t>(first)] : 0, clusters_) +
                 "\r\n";
    // The codebook and the data file replace the old ones together.
    SafeFileWriter data(s.SavedVariablesPath + ".dat");
    FileResult result = data.Write(lines);
    if (result) result = CommitSavedVariables(s, data, codebook);
    if (!result) {
        // The document is still finished, with the failure in it.
        table_.Line();
        table_.Line(Plain("The cluster membership variable could not be saved: " + result.Message));
        return;
    }
    // Set only after both files are in place; on failure the zero from SetUp remains.
    s.SavedVariablesWritten = -1;
}

// Carries the steps in their required order. Up to the opening of the results, failures go through
// failEarly or simply return; after it, each exit has to finish, fail or discard the results.
void ClusterRun::Run() {
    if (!SetUp()) return;
    ProcedureState& s = run_.Procedure;
    const std::string alpha = ReadVariables();
    nv_ = vars_.size();
    if (nv_ == 0) {
        run_.Errors.Fail("Missing variable list.");
        return;
    }
    expandedTitle_ = s.ProcedureTitle;
    ReplaceFirst(expandedTitle_, "(#)", "");
    w_.ExpandedTitle = expandedTitle_;
    s.TOCEntry = (!expandedTitle_.empty() ? expandedTitle_ : methodTitle_) + "\t" + Str(w_.PageNumber);
    // For errors in the data found before the results are open: it opens them and writes the
    // heading first, so the message has a document to stand in.
    const auto failEarly = [&](const std::string& message) {
        if (!frame_.OpenResults()) return;
        frame_.WriteHeading(expandedTitle_);
        frame_.FailInResultsKeepingMessage(message);
    };
    if (!alpha.empty())
        return failEarly("The following variables were alpha: " + alpha + ". All variables must be numeric.");
    if (!FirstPass()) return;
    substitutes_.assign(nv_, 0);
    // Every variable needs data and gets its own mean, whatever its label.
    for (std::size_t i = 0; i < nv_; ++i) {
        // Besides reporting the variable, this keeps the division below from having a divisor of
        // zero.
        if (validWeights_[i] < 1e-14)
            return failEarly("There is no numerical data for independent variable " + Shown(i) + ".");
        substitutes_[i] = RoundToFifteenDigits(validSums_[i] / validWeights_[i]);
    }
    if (!SecondPass()) return;
    // There cannot be more clusters than cases: asking for 8 with 6 cases gives 6, which below
    // counts as no cut at all.
    if (o_.ClusterCount > n_) o_.ClusterCount = n_;
    clusters_ = o_.ClusterCount;
    if (!frame_.OpenResults()) return;
    frame_.WriteHeading(expandedTitle_);
    // Three variables need at least five cases. This also stops a run without any cases before
    // something divides by their number.
    if (n_ < static_cast<int>(nv_) + 2) {
        table_.Line();
        table_.Line("* * *  N O T   E N O U G H   C A S E S  * * *");
        table_.Line("The number of records analyzed must be at least 2 greater");
        table_.Line("than the number of independent variables.");
        frame_.FinishResults();
        return;
    }
    if (nv_ < 2)
        return frame_.FailInResultsKeepingMessage("There must be at least two variables in the analysis.");
    PrintVariables();
    if (frame_.DiscardWhenStopped()) return;
    // The raw values are kept beside the copy because the decomposition still needs them.
    data_ = raw_;
    if (o_.Standardize)
        for (std::size_t i = 0; i < data_.size(); ++i) {
            // Values lie case after case, so the remainder is the variable: with 3 variables,
            // entry 7 belongs to variable 1 of case 2, both counted from 0.
            const std::size_t v = i % nv_;
            // A constant variable keeps its values.
            if (sd_[v] > 0) data_[i] = (data_[i] - means_[v]) / sd_[v];
        }

    const auto nv = static_cast<int>(nv_);
    MergeHistory history;
    {
        // The merging gets its own copy, since the centroids and distances further down still need
        // data_ as it is. The block frees the copy as soon as the merging ends.
        std::vector<double> sums = data_;
        const auto method = static_cast<MergeMethod>(ClusterMergeMethod(o_.ClusteringType));
        // The callback lets the user stop a long merge; a false return then leaves no partial
        // results.
        if (!MergeClusters(sums, n_, nv, method, history, [&] { return frame_.Stopped(); }))
            return frame_.Discard();
    }
    const MergeTree tree = BuildMergeTree(history);
    // Types up to 3 report the cut of the tree itself; higher ones pass it on to k-means and print
    // no tree.
    const bool hierarchical = o_.ClusteringType <= 3;
    if (o_.TreeDiagram && hierarchical) PrintTree(tree);
    caseCluster_.assign(static_cast<std::size_t>(n_) + 1, 0);
    // False when the cluster count is kAllClusters or equals the number of cases; then there are
    // no size, centroid or membership tables.
    const bool cut = clusters_ != kAllClusters && clusters_ != n_;
    if (cut) {
        const ClusterCut solution = CutTree(history, tree, clusters_);
        caseCluster_ = solution.CaseCluster;
        if (hierarchical) {
            PrintSizes(solution.Sizes);
            // Worked out even when their table is not wanted, because the distances in the
            // membership list are measured from them.
            const std::vector<double> centroids =
                ClusterCentroids(data_, nv, solution.CaseCluster, clusters_);
            if (o_.Centroids && !PrintCentroids(centroids)) return;
            if (o_.Membership) {
                PrintMembershipTitle();
                PrintMembershipHeading();
                // Cluster by cluster in tree order, and within a cluster in tree order.
                for (int r = 1; r <= n_; ++r) {
                    const int i = tree.Order[static_cast<std::size_t>(r)];
                    const int k = solution.CaseCluster[static_cast<std::size_t>(i)];
                    PrintMembershipRow(k, i, DistanceToCentroid(data_, nv, i, centroids, k));
                }
            }
        } else if (!KMeansSolution(solution)) {
            return;
        }
    } else {
        // As many clusters as cases: each case is a cluster, numbered by its
        // row on the tree.
        for (int r = 1; r <= n_; ++r)
            caseCluster_[static_cast<std::size_t>(tree.Order[static_cast<std::size_t>(r)])] = r;
    }
    // Left out after k-means: the decomposition follows the merge steps, which no longer describe
    // the clusters once cases have moved.
    if (o_.Decomposition && (hierarchical || !cut) && !Decomposition(history)) return;
    // Comes after every path that fills caseCluster_, and before the results are finished, since a
    // failed save adds a line to them.
    if (o_.SaveMembership) SaveMembership();
    frame_.FinishResults();
}

} // namespace

// Left-aligned and padded with blanks to the fixed width: cluster 7 of 12 gives "7" and a blank,
// cluster 7 of 9 just "7". Zero or less means no cluster and gives blanks only, which the codebook
// allows as missing.
std::string MembershipField(int cluster, int clusters) {
    const std::size_t width = clusters < 10 ? 1 : 2;
    if (cluster <= 0) return std::string(width, ' ');
    std::string text = IntegerText(cluster);
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

void RunClusterAnalysis(RunContext& run) {
    ClusterRun(run).Run();
}
