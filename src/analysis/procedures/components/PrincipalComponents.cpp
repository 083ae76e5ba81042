/*
 * Reads survey cases in up to three passes and prints a principal components analysis of the
 * listed numeric variables, optionally saving a score per case. Run drives the order: options and
 * variables first, then an optional pass for substitute means, then the main pass whose weighted
 * sums feed every later table. The correlations come from those sums and must exist before
 * inflation factors, diagnostics or components can use them. The loadings kept by the component
 * step drive the last pass, which reads the cases again to write the scores. A step that returns
 * false ends the run.
 */
#include "analysis/procedures/components/PrincipalComponents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/AnalysisVariables.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ListVariables.h"
#include "analysis/procedures/PanelTable.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/SavedLines.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/components/ComponentOptions.h"
#include "analysis/stats/Distributions.h"
#include "analysis/stats/SymmetricEigen.h"
#include "base/CpuClones.h"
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

// The message in Run spells this limit out in its text, so the two must change together.
constexpr std::size_t kMaxVariables = 201;

using Variable = ListVariable;

// Builds the decimal part of a display cap: with 2 decimals, "999." and the result parse to
// 999.99. A negative count would turn into a huge length in the cast, so decimals must be zero or
// more.
std::string Nines(int decimals) {
    return std::string(static_cast<std::size_t>(decimals), '9');
}

using Quad = double __attribute__((vector_size(32)));

// Four doubles from memory and back, at any alignment.
[[gnu::always_inline]] inline void Load(Quad& q, const double* p) {
    std::memcpy(&q, p, sizeof q);
}
[[gnu::always_inline]] inline void Store(double* p, const Quad& q) {
    std::memcpy(p, &q, sizeof q);
}

// The main pass's sums over the complete cases, `count` variables padded to
// `stride` (a multiple of four) with zeros. Row i of the square sums holds
// the pairs (i, j >= i) at i * stride + j; a row is added four columns at a
// time from the four that hold column i, so the columns before i of those
// four take sums no one reads. The cross products of a case wait for three
// more, then each group of four sums is read once, takes the cases one
// after the other and is written once. Every sum gets the same operations
// in the same order as one element and one case at a time.
struct MainSums {
    // A full group makes AddMainCase add the cross products; the four Pending arrays are sized for
    // exactly this many rows.
    static constexpr std::size_t kPending = 4;

    // Stride is Count rounded up to a multiple of four: 5 variables give 8, and 8 stay 8. It is
    // declared ahead of the vectors because their initialisers use it.
    std::size_t Count = 0, Stride = 0;
    double Weight = 0;          // the constant's sum
    std::vector<double> Means;  // the running means
    std::vector<double> Values; // w x
    // Deviations gathers the weighted products of deviations from the means, Raw the weighted
    // products of the values themselves. Both lag behind Means and Values until the waiting cases
    // are added.
    std::vector<double> Deviations, Raw;
    // The cases that wait, stride apart: x, the deviation from the mean
    // before the case, w times the deviation from the mean after it, w x.
    std::size_t PendingCount = 0;
    std::vector<double> PendingX, PendingBefore, PendingAfter, PendingTimes;

    explicit MainSums(std::size_t count)
        : Count(count), Stride((count + 3) / 4 * 4), Means(Stride), Values(Stride),
          Deviations(count * Stride), Raw(count * Stride), PendingX(kPending * Stride),
          PendingBefore(kPending * Stride), PendingAfter(kPending * Stride), PendingTimes(kPending * Stride) {
    }
};

// Adds the cross products of the cases that wait.
ORVALIS_AVX2_CLONES void AddPendingCases(MainSums& s) {
    // This is four for a full group and fewer for the remainder at the end of the data.
    const std::size_t cases = s.PendingCount;
    for (std::size_t i = 0; i < s.Count; ++i) {
        double* const deviations = s.Deviations.data() + i * s.Stride;
        double* const raw = s.Raw.data() + i * s.Stride;
        // For i = 6 the first step starts at column 4. The last step may run past Count but ends
        // within the stride, where the cases hold zeros.
        for (std::size_t j = i / 4 * 4; j < s.Count; j += 4) {
            Quad sd, sr;
            Load(sd, deviations + j);
            Load(sr, raw + j);
            for (std::size_t c = 0; c < cases; ++c) {
                const std::size_t at = c * s.Stride;
                const double after = s.PendingAfter[at + i];
                const double times = s.PendingTimes[at + i];
                const Quad a = {after, after, after, after};
                const Quad t = {times, times, times, times};
                Quad dj, xj;
                Load(dj, s.PendingBefore.data() + at + j);
                Load(xj, s.PendingX.data() + at + j);
                // The product pairs one deviation taken before the mean moved with one taken
                // after, which gives the exact sum about the final mean without a second pass.
                // Values 1 and 3 of weight 1: the second case deviates by 2 from the old mean 1
                // and by 1 from the new mean 2, adding 2, which equals (1-2)^2 + (3-2)^2.
                sd += a * dj;
                sr += t * xj;
            }
            Store(deviations + j, sd);
            Store(raw + j, sr);
        }
    }
    // Frees the slots for the next group; without it the same cases would be added again.
    s.PendingCount = 0;
}

// Adds the case `x` (padded to the stride with zeros) of weight w, the
// complete cases' weight `valid` with it: the means and the sums of w x at
// once, the cross products with three more cases.
ORVALIS_AVX2_CLONES void AddMainCase(MainSums& s, const double* x, double w, double valid) {
    const Quad weight = {w, w, w, w};
    const Quad total = {valid, valid, valid, valid};
    // The next free slot; it stays within the Pending arrays because a full group is added before
    // this function returns.
    const std::size_t at = s.PendingCount * s.Stride;
    double* const means = s.Means.data();
    double* const values = s.Values.data();
    for (std::size_t k = 0; k < s.Count; k += 4) {
        Quad value, mean, sum;
        Load(value, x + k);
        Load(mean, means + k);
        Load(sum, values + k);
        const Quad deviation = value - mean;
        // The total must already contain this case's weight. The first case then moves the mean
        // from 0 to its own value, since w / valid is 1. A zero total would divide by zero, which
        // is why MainPass leaves out cases of weight 0.
        const Quad moved = mean + weight * deviation / total;
        const Quad times = weight * value;
        Store(means + k, moved);
        Store(values + k, sum + times);
        Store(s.PendingX.data() + at + k, value);
        Store(s.PendingBefore.data() + at + k, deviation);
        // The weight goes into this one factor only, so each cross product carries it once.
        Store(s.PendingAfter.data() + at + k, weight * (value - moved));
        Store(s.PendingTimes.data() + at + k, times);
    }
    if (++s.PendingCount == MainSums::kPending) AddPendingCases(s);
}

// Holds the state of one run, filled step by step: variables, substitute means, sums,
// correlations, then loadings. Apart from ReadVariables, whose failure Run reports itself, a step
// that returns false has left nothing for Run to add, so Run simply returns.
class ComponentsRun {
public:
    explicit ComponentsRun(RunContext& run)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kComponentsOptionTable, FrameStyleOf(ZoomRounding::Down, true)), table_(run.Writer) {}
    void Run();

private:
    bool SetUp();
    // Fills vars_ and returns false when the list is empty. Text left in alpha makes Run refuse
    // the analysis, naming the variables that are not numeric.
    bool ReadVariables(std::string& alpha);
    CaseSource Source() const;
    // The case's values; false when one is missing and not substituted.
    bool ReadValues(const CaseReader& cases, std::vector<double>& x, double* substituted) const;
    // Must come before MainPass when mean substitution is on, because ReadValues takes its
    // replacements from substitutes_.
    bool MeanPass();
    bool MainPass();
    bool SavePass();

    // Takes a position in the list counted from 1, as table rows and columns are, so callers with
    // an index from 0 add 1.
    std::string Shown(int position) const {
        return "V" + IntegerText(vars_[static_cast<std::size_t>(position - 1)].Original);
    }

    void PrintDescriptives();
    bool PrintPanels(PanelTable& table);
    bool Correlations();
    bool InflationFactors();
    bool Diagnostics();
    bool Components();
    bool PrintVarianceTable(double total);

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    ComponentOptions o_;
    float fontSize_ = 10;
    std::string expandedTitle_;

    std::vector<Variable> vars_;
    std::size_t n_ = 0;
    // Kept per variable over the cases where that variable has a value, so the weights can differ
    // from one variable to the next.
    std::vector<double> presentSums_, presentWeights_, substitutes_;
    // These are sums of case weights, not numbers of records; substitutions_ counts each replaced
    // value with its case's weight.
    double valid_ = 0, missing_ = 0, substitutions_ = 0;
    std::vector<double> means_, sd_;
    // MainPass fills both triangles of this matrix and of raw_, so later code may read either side
    // of the diagonal.
    stats::Matrix deviations_; // sums of w (x - m)(x - m)'
    stats::Matrix raw_;        // sums of w x x', index 0 the constant
    stats::Matrix correlations_;
    // Filled only when inflation factors were asked for; Diagnostics reads it under that same
    // option.
    stats::Vector vif_;
    stats::Vector eigenvalues_;
    stats::Matrix loadings_; // (v, k): minus the eigenvector element
};

// Resets the saved-file flags, lets the frame gather the options and sets the path for saved
// scores. The flags are cleared first, so a run that stops early does not leave a mark from the
// one before.
bool ComponentsRun::SetUp() {
    ProcedureState& s = run_.Procedure;
    s.SavedVariablesWritten = 0;
    s.PredictFileWritten = 0;
    const bool started = frame_.Start(
        [&](const PrintOptions& print, const ProcedureOptionTexts& texts) -> std::optional<double> {
            o_.Zoom = print.zoom;
            // The option texts are applied before the widths are zoomed, so widths set by a text
            // are scaled as well.
            texts.Each([&](std::string_view text) { ApplyComponentOptionText(o_, text, texts.LocalZoom); });
            ZoomTableWidths(o_);
            return o_.Zoom;
        });
    if (!started) return false;
    // Zero means the options chose nothing, and the handling already held in the procedure state
    // stays.
    if (o_.FileHandling != 0) s.SavedVariablesHandling = o_.FileHandling;
    fontSize_ = frame_.FontSize();
    // A path without extension: SavePass adds ".dat" for the data file.
    s.SavedVariablesPath = JoinPath(run_.Settings.ProjectPath, writer_.LoginName() + "-Residuals");
    return true;
}

bool ComponentsRun::ReadVariables(std::string& alpha) {
    vars_ =
        ReadListVariables(run_.Codebook, run_.Procedure, run_.Procedure.CurrentVariable2, o_.Labeling, alpha);
    return !vars_.empty();
}

// The three passes start from this one source, so they run over the same selection of cases;
// SavePass then drops the weight field from its copy.
CaseSource ComponentsRun::Source() const {
    return CaseSourceOf(run_, FrequencyWeights());
}

// Without mean substitution a null pointer is passed, and a case with a missing value is then
// reported as incomplete. The substituted count may be null when the caller has no use for it.
bool ComponentsRun::ReadValues(const CaseReader& cases, std::vector<double>& x, double* substituted) const {
    return ReadListValues(cases, vars_, n_, o_.MeanSubstitution ? &substitutes_ : nullptr, x, substituted);
}

// Finds each variable's weighted mean over the cases that have a value for it. Values 2 with
// weight 1 and 5 with weight 2 give 12 / 3 = 4, and a case missing here still counts for the other
// variables.
bool ComponentsRun::MeanPass() {
    CaseReader cases(Source());
    if (!frame_.OpenCases(cases)) return false;
    AddListFields(cases, vars_);
    presentSums_.assign(n_, 0);
    presentWeights_.assign(n_, 0);
    while (cases.Next()) {
        const double w = cases.Weight();
        for (std::size_t i = 0; i < n_; ++i) {
            const Variable& v = vars_[i];
            const std::optional<double> x = ListValue(cases, v);
            if (!x) continue;
            presentSums_[i] += w * *x;
            presentWeights_[i] += w;
        }
    }
    if (!frame_.EndOfPass(cases.End(), cases.Error())) return false;
    substitutes_.assign(n_, 0);
    // Every variable gets its own mean, whatever its label says.
    for (std::size_t i = 0; i < n_; ++i) {
        // Guards the division below when a variable has practically no weight behind it. The
        // results document is not open yet at this point, so it is opened and headed here to carry
        // the message.
        if (presentWeights_[i] < 1e-14) {
            if (!frame_.OpenResults()) return false;
            frame_.WriteHeading(expandedTitle_);
            frame_.FailInResultsKeepingMessage("There is no numerical data for independent variable " +
                                               Shown(static_cast<int>(i + 1)) + ".");
            return false;
        }
        // This rounded mean is the value that stands in for a missing one both in the sums of
        // MainPass and in the scores of SavePass.
        substitutes_[i] = RoundToFifteenDigits(presentSums_[i] / presentWeights_[i]);
    }
    return true;
}

// Reads the complete cases into running sums, then copies these into the matrices that the tables
// use. Index 0 of raw_ is the constant, so variable i sits at i + 1 there but at i in deviations_.
bool ComponentsRun::MainPass() {
    CaseReader cases(Source());
    if (!frame_.OpenCases(cases)) return false;
    AddListFields(cases, vars_);
    const auto m = static_cast<stats::Index>(n_);
    MainSums sums(n_);
    // As long as the stride and started at zero, because AddMainCase loads four values at a time
    // and may read past the last variable.
    std::vector<double> x(sums.Stride);
    while (cases.Next()) {
        const double w = cases.Weight();
        double substituted = 0;
        if (!ReadValues(cases, x, &substituted)) {
            missing_ += w;
            continue;
        }
        substitutions_ += w * substituted;
        // Such a case changes no sum, and as the first one it would make the mean update divide by
        // zero.
        if (w == 0) continue;
        // Raised before the call, since the mean update divides by the weight that includes this
        // case.
        valid_ += w;
        sums.Weight += w;
        AddMainCase(sums, x.data(), w, valid_);
    }
    // Up to three cases may still wait: after 10 cases two groups of four are in the sums and the
    // last 2 would be lost without this.
    if (sums.PendingCount > 0) AddPendingCases(sums);
    // Leaves off the padding, so means_ has one entry per variable.
    means_.assign(sums.Means.begin(), sums.Means.begin() + m);
    if (!frame_.EndOfPass(cases.End(), cases.Error())) return false;
    deviations_ = stats::Matrix::Zero(m, m);
    raw_ = stats::Matrix::Zero(m + 1, m + 1);
    raw_(0, 0) = sums.Weight;
    for (stats::Index i = 0; i < m; ++i) {
        const auto row = static_cast<std::size_t>(i) * sums.Stride;
        raw_(0, i + 1) = sums.Values[static_cast<std::size_t>(i)];
        // Starts at the diagonal because the sums to its left are incomplete or were never taken.
        for (stats::Index j = i; j < m; ++j) {
            deviations_(i, j) = sums.Deviations[row + static_cast<std::size_t>(j)];
            raw_(i + 1, j + 1) = sums.Raw[row + static_cast<std::size_t>(j)];
        }
    }
    // Reads only above the diagonal and writes only below it, so the matrix can be assigned from
    // its own transpose without a temporary copy.
    deviations_.triangularView<Eigen::StrictlyLower>() =
        deviations_.transpose().triangularView<Eigen::StrictlyLower>();
    raw_.triangularView<Eigen::StrictlyLower>() = raw_.transpose().triangularView<Eigen::StrictlyLower>();
    return true;
}

// --- Variables in the analysis ------------------------------------------------

void ComponentsRun::PrintDescriptives() {
    const int d = o_.DecimalPlaces;
    AnalysisVariables table;
    table.Descriptives = o_.Descriptives;
    table.StatisticWidth = o_.StatisticWidth;
    table.ColumnSpacing = o_.ColumnSpacing;
    for (std::size_t i = 0; i < n_; ++i)
        table.Variables.push_back({Shown(static_cast<int>(i + 1)),
                                   vars_[i].Label,
                                   {},
                                   o_.Descriptives ? FixedDecimals(means_[i], d) : "",
                                   o_.Descriptives ? FixedDecimals(sd_[i], d) : ""});
    table.Valid = valid_;
    table.Missing = missing_;
    table.Substitutions = substitutions_;
    table.MeanSubstitution = o_.MeanSubstitution;
    // Based on weights: 80 valid and 20 missing print as 80.0.
    table.ResponsePercent = FixedDecimals(100 * valid_ / (valid_ + missing_), 1);
    table.BlankLineAfter = true;
    PrintAnalysisVariables(frame_, table_, fontSize_, table);
}

// --- Matrix tables ------------------------------------------------------------------

bool ComponentsRun::PrintPanels(PanelTable& t) {
    // RTF states font sizes in half-points, so 10 points go in as 20.
    t.TitleFont = BodyFontRTF(2.0 * run_.Settings.ResultsFontSize);
    t.BodyFont = BodyFontRTF(2.0 * fontSize_);
    t.FontSize = fontSize_;
    t.Paging = PanelPaging::FlowingRows;
    t.Pitch = PanelPitch(o_.ColumnSpacing, o_.ColumnWidth);
    // The printer gets a test for a stopped run; when it reports failure, the partly written
    // results are discarded here and the caller just passes false on.
    if (PrintPanelTable(writer_, t, [this] { return frame_.Stopped(); })) return true;
    frame_.Discard();
    return false;
}

// Derives correlations_ from the deviation sums, prints the matrix when asked and ends the run
// when two variables coincide. Run has already turned away variables without variance, so the
// divisors are not zero.
bool ComponentsRun::Correlations() {
    const auto m = static_cast<stats::Index>(n_);
    correlations_ = stats::Matrix::Identity(m, m);
    bool same = false;
    for (stats::Index i = 0; i < m; ++i)
        for (stats::Index j = i + 1; j < m; ++j) {
            // The weights' total cancels out, so plain sums suffice: squares of 4 and 9 with a
            // cross product of 3 give 3 / 6 = 0.5.
            const double r = deviations_(i, j) / std::sqrt(deviations_(i, i) * deviations_(j, j));
            correlations_(i, j) = correlations_(j, i) = r;
            // The absolute value also catches a variable that mirrors another, with a correlation
            // near -1.
            if (std::abs(r) > 0.999999) same = true;
        }
    // A pair that coincides forces the table out even when it was not requested, because the
    // message that follows refers the reader to it.
    if ((o_.SimpleCorrelations || same) && n_ > 1) {
        const int d = o_.DecimalPlaces;
        const double df = valid_ - 2;
        PanelTable t;
        t.Title = "Simple Correlation Matrix";
        t.LabelWidth = static_cast<int32_t>(o_.LabelWidth * 1440);
        t.SecondWidth = 600;
        // Below the diagonal the last variable never heads a column: three variables need only V1
        // and V2.
        t.Columns = static_cast<int>(n_) - 1;
        t.LastRow = static_cast<int>(n_);
        t.Shape = PanelShape::BelowDiagonal;
        t.LinesPerRow = o_.CorrelationProbabilities ? 2 : 1;
        t.Spacer = o_.SpacerRows || o_.CorrelationProbabilities;
        t.Headers = {[&](int c) { return Shown(c); }};
        t.RowLabel = [&](int r, int line) { return line == 1 ? Shown(r) : std::string(); };
        t.Second = [&](int, int line) {
            return o_.CorrelationProbabilities ? std::string(line == 1 ? " r " : " p ") : std::string();
        };
        t.Cell = [&](int r, int c, int line) -> std::string {
            if (c >= r) return "";
            const double rho = correlations_(r - 1, c - 1);
            if (line == 1) return FixedDecimals(rho, d);
            // A perfect correlation is certain: no t to divide by.
            if (std::abs(rho) >= 1) return FixedDecimals(0, std::max(d, 3));
            if (df < 1) return "";
            // The usual t for a correlation: r = 0.6 with 16 degrees of freedom gives 0.6 * 4 /
            // 0.8 = 3.
            const double tv = rho * std::sqrt(df) / std::sqrt(1 - rho * rho);
            return FixedDecimals(ProbabilityOfT(tv, df), std::max(d, 3));
        };
        if (!PrintPanels(t)) return false;
    }
    if (same) {
        frame_.FailInResultsKeepingMessage("Two variables are the same. Check the correlation matrix.");
        return false;
    }
    return true;
}

// A variable's inflation factor is its diagonal element in the inverse of the correlation matrix.
// Two variables correlated at 0.6 both get 1 / (1 - 0.36) = 1.5625.
bool ComponentsRun::InflationFactors() {
    const std::optional<stats::Matrix> inverse = stats::InvertBySweeps(correlations_);
    if (!inverse) {
        frame_.FailInResultsKeepingMessage("Matrix is singular. Try a different set of variables.");
        return false;
    }
    vif_ = inverse->diagonal();
    return true;
}

// Splits each coefficient's variance over the eigenvalues of the scaled matrix, to show which
// variables depend on each other. With the intercept the matrix has one more row and column than
// there are variables; without it the correlation matrix serves as it is.
bool ComponentsRun::Diagnostics() {
    const int p = static_cast<int>(n_);
    const int ic = o_.IncludeIntercept ? 1 : 0;
    const int vi = o_.InflationFactors ? 1 : 0;
    const int q = p + ic;
    stats::Matrix x(q, q);
    if (ic == 0) {
        x = correlations_;
    } else {
        // Raw cross-products scaled to a unit diagonal, the constant last.
        for (int i = 0; i < p; ++i)
            for (int j = 0; j < p; ++j)
                x(i, j) = raw_(i + 1, j + 1) / std::sqrt(raw_(i + 1, i + 1) * raw_(j + 1, j + 1));
        // The constant moves from index 0 in raw_ to the last index here. Its cross product with a
        // variable is the sum of w x, and its own square is the total weight.
        for (int j = 0; j < p; ++j)
            x(p, j) = x(j, p) = raw_(0, j + 1) / std::sqrt(raw_(0, 0) * raw_(j + 1, j + 1));
        x(p, p) = 1;
    }
    const stats::SymmetricEigenResult e = stats::DecomposeSymmetric(x);
    // The shares and condition indexes below divide by the eigenvalues, so all of them must be
    // above zero.
    if (!e.PositiveDefinite()) {
        frame_.FailInResultsKeepingMessage("Unable to find eigenvalues. Matrix is singular.");
        return false;
    }
    // phi(i, r) = v(i, r)^2 / d(r); each coefficient's shares add up to 1.
    stats::Matrix proportion(q, q);
    for (int i = 0; i < q; ++i) {
        double total = 0;
        for (int r = 0; r < q; ++r) {
            // Small eigenvalues draw large shares. Elements 0.8 and 0.6 with eigenvalues 1.6 and
            // 0.4 give 0.4 and 0.9, which become about 0.31 and 0.69 after dividing by their
            // total.
            proportion(i, r) = e.Vectors(i, r) * e.Vectors(i, r) / e.Values(r);
            total += proportion(i, r);
        }
        proportion.row(i) /= total;
    }
    const int d = o_.DecimalPlaces;
    // The caps keep extreme values within the column: with 3 decimals an index stops at 99999.999
    // and an inflation factor at 999.999.
    const double indexCap = std::stod("99999." + Nines(d));
    const double vifCap = std::stod("999." + Nines(d));
    PanelTable t;
    t.Title = "Collinearity Diagnostics";
    t.LabelWidth = static_cast<int32_t>(o_.LabelWidth * 1440) + 400;
    // Eigenvalue and index come first, then the optional intercept, then the variables. Three
    // variables with an intercept make 6 columns, and variableOf(4) is 1.
    t.Columns = p + ic + 2;
    t.LastRow = p + ic + vi;
    const auto variableOf = [&](int c) { return c - 2 - ic; };
    t.Headers = {
        [&](int c) -> std::string {
            if (c == 1) return "";
            if (c == 2) return "Condition";
            return "Portion";
        },
        [&](int c) -> std::string {
            if (c == 1) return "Eigenvalue";
            if (c == 2) return "Index";
            if (ic == 1 && c == 3) return "Intercept";
            return Shown(variableOf(c));
        },
    };
    t.RowLabel = [&](int r, int) -> std::string {
        if (vi == 1 && r == q + 1) return "VIF";
        if (ic == 1 && r == q) return "Intercept";
        return "PRIN" + IntegerText(r);
    };
    t.Cell = [&](int r, int c, int) -> std::string {
        // The extra row after the last eigenvalue. It relies on InflationFactors having run
        // earlier, and has nothing to show under the eigenvalue, the index or the intercept.
        if (vi == 1 && r == q + 1) {
            if (c <= 2 + ic) return " ";
            return FixedDecimals(std::min(vif_(variableOf(c) - 1), vifCap), d);
        }
        if (c == 1) return FixedDecimals(e.Values(r - 1), d);
        // Square root of the first eigenvalue over this one, so the first row shows 1. Eigenvalues
        // of 1.6 and 0.1 give an index of 4.
        if (c == 2) return FixedDecimals(std::min(std::sqrt(e.Values(0) / e.Values(r - 1)), indexCap), d);
        // The intercept is the last coefficient of the augmented matrix.
        const int coefficient = ic == 1 && c == 3 ? p : variableOf(c) - 1;
        return FixedDecimals(proportion(coefficient, r - 1), d);
    };
    return PrintPanels(t);
}

// Prints each eigenvalue with its distance to the next and its share of the total, which must be
// the sum of the eigenvalues for the shares to add up to 100.
bool ComponentsRun::PrintVarianceTable(double total) {
    const int p = static_cast<int>(n_);
    const int d = o_.DecimalPlaces;
    // Asks for room for the whole table first, so a table that fits on one page is not split.
    if (!frame_.Room(p + 7)) {
        table_.NewPage();
    } else {
        table_.BlankLines(2);
    }
    const std::vector<TabStop> stops = {{1800, CellAlign::Right},
                                        {3240, CellAlign::Right},
                                        {4680, CellAlign::Right},
                                        {6120, CellAlign::Right}};
    // Also called after each page break, so the rows on a new page get their column titles and tab
    // stops again.
    const auto heading = [&] {
        table_.UnderlinedLine("Variance and Proportions");
        table_.BlankLines(1);
        table_.Stops(stops);
        table_.UnderlinedRow({"", "Eigenvalue", "Difference", "Proportion", "Cumulative"});
        table_.Stops(stops);
    };
    heading();
    double cumulative = 0;
    for (int i = 0; i < p; ++i) {
        if (!frame_.Room(1)) {
            table_.NewPage();
            heading();
        }
        const double value = eigenvalues_(i);
        // The last eigenvalue has no successor, so its difference is the eigenvalue itself.
        const double next = i + 1 < p ? eigenvalues_(i + 1) : 0;
        const double share = value / total;
        // Rounding in the added shares could otherwise carry the last row slightly above 100.
        cumulative = std::min(cumulative + share, 1.0);
        // Limits only the printed eigenvalue; the difference and the share still use the full one.
        const double shown = value > 99999999.9999991 ? 99999999.999999 : value;
        table_.Row({"PRIN" + IntegerText(i + 1), FixedDecimals(shown, d), FixedDecimals(value - next, d),
                    FixedDecimals(100 * share, 2), FixedDecimals(100 * cumulative, 2)});
        if (frame_.DiscardWhenStopped()) return false;
    }
    table_.Line();
    table_.Line("Total variance =" + PrintNumber(total));
    return true;
}

// Decomposes the matrix chosen in the options and prints the variance table and the loadings. Run
// does not call it for the choice None, so the branch after the correlation case handles
// covariances and raw cross-products only.
bool ComponentsRun::Components() {
    const auto p = static_cast<stats::Index>(n_);
    stats::Matrix m(p, p);
    // A correlation matrix has ones on its diagonal, so its eigenvalues add up to the number of
    // variables.
    double total = static_cast<double>(p);
    if (o_.Matrix == ComponentMatrix::Correlation) {
        m = correlations_;
    } else {
        for (stats::Index i = 0; i < p; ++i)
            for (stats::Index j = 0; j < p; ++j) {
                // Covariances come from the raw sums by taking off the part due to the means.
                // Values 1 and 3 have a raw sum of 10 and a mean of 2: 10 / 1 - 2 * 4 / 1 = 2.
                m(i, j) = raw_(i + 1, j + 1) / (valid_ - 1);
                if (o_.Matrix == ComponentMatrix::Covariance)
                    m(i, j) -= valid_ * means_[static_cast<std::size_t>(i)] *
                               means_[static_cast<std::size_t>(j)] / (valid_ - 1);
            }
        // The trace equals the sum of the eigenvalues, which makes the printed proportions add up.
        total = m.trace();
    }
    const stats::SymmetricEigenResult e = stats::DecomposeSymmetric(m);
    if (!e.PositiveDefinite()) {
        frame_.FailInResultsKeepingMessage("Unable to find eigenvalues. Matrix is singular.");
        return false;
    }
    eigenvalues_ = e.Values;
    // An eigenvector's sign is arbitrary, so the flip is valid. SavePass uses these same loadings,
    // which keeps the saved scores in line with the printed table.
    loadings_ = -e.Vectors;
    if (!PrintVarianceTable(total)) return false;
    const int d = o_.DecimalPlaces;
    PanelTable t;
    t.Title = "Principal Component Loadings";
    t.LabelWidth = static_cast<int32_t>(o_.LabelWidth * 1440) + 100;
    t.Columns = static_cast<int>(p);
    t.LastRow = static_cast<int>(p);
    t.Headers = {[](int c) { return "PRIN" + IntegerText(c); }};
    t.RowLabel = [&](int r, int) { return Shown(r); };
    t.Cell = [&](int r, int c, int) { return FixedDecimals(loadings_(r - 1, c - 1), d); };
    return PrintPanels(t);
}

// --- Saved scores ---------------------------------------------------------------------

bool ComponentsRun::SavePass() {
    ProcedureState& s = run_.Procedure;
    const int d = o_.DecimalPlaces;
    // Leaves three characters before the decimal point: with 3 decimals the width is 7, so -12.345
    // just fits and -123.456 does not.
    const int width = d + 4;
    const int p = static_cast<int>(n_);
    std::string codebook = "VersionNumber = " + ProgramVersionText() + "\r\n";
    for (int k = 1; k <= p; ++k) {
        codebook += "\r\nName = Principal" + Str(k) + "\r\n";
        codebook += "Format = N" + IntegerText(width) + "." + IntegerText(d) + "\r\n";
        // Columns count from 1, so with a width of 7 the second component starts at column 8.
        codebook += "StartingColumn =" + PrintNumber(1 + (k - 1) * width) + "\r\n";
        codebook += "Question = Principal Component" + Str(k) + "\r\n";
        codebook += "Response = \r\nMissingAllowed = 1\r\nCapsLock = 0\r\nAutoAdvance = 1\r\n";
    }
    // Every record gets its line, whatever its weight, so line i is record i.
    CaseSource source = Source();
    source.WeightField.reset();
    CaseReader cases(source);
    if (!frame_.OpenCases(cases)) return false;
    AddListFields(cases, vars_);
    SafeFileWriter out;
    FileResult result = out.Open(s.SavedVariablesPath + ".dat");
    std::vector<double> x(n_);
    double unfit = 0;
    // The result is tested first, so after a failed open or write no further case is read.
    while (result && cases.Next()) {
        // No count of substitutions is wanted here, as MainPass has already taken it.
        const bool present = ReadValues(cases, x, nullptr);
        std::string line;
        for (int k = 0; k < p; ++k) {
            double score = 0;
            if (present) {
                // Each score is the component the tables print: standardised
                // values for the correlation matrix, deviations from the
                // means for the covariance matrix, raw values for the matrix
                // of raw cross-products.
                for (int v = 0; v < p; ++v) {
                    const auto vi = static_cast<std::size_t>(v);
                    double value = x[vi];
                    if (o_.Matrix != ComponentMatrix::RawCrossProducts) value -= means_[vi];
                    // Cannot divide by zero: Run stops before this pass when a variable has no
                    // variance.
                    if (o_.Matrix == ComponentMatrix::Correlation) value /= sd_[vi];
                    score += loadings_(v, k) * value;
                }
            }
            const std::string field = SavedScoreField(score, present, width, d);
            // A blank field for a complete case means the score was too wide or not finite. Scores
            // are counted here, not cases, so one record can add several.
            if (present && field.find_first_not_of(' ') == std::string::npos) ++unfit;
            line += field;
        }
        result = out.Write(line + "\r\n");
    }
    // Scores from an incomplete read are dropped rather than committed over the earlier file.
    if (cases.End() != CaseEnd::Finished) {
        out.Abort();
        return frame_.EndOfPass(cases.End(), cases.Error());
    }
    // The codebook and the data file replace the old ones together.
    if (result) result = CommitSavedVariables(s, out, codebook);
    // A failed save is noted in the results but still returns true, because the printed analysis
    // is complete and should be finished normally.
    if (!result) {
        table_.Line(Plain("The principal component scores could not be saved: " + result.Message));
        return true;
    }
    if (unfit > 0) {
        table_.Line();
        table_.Line("Scores too wide for their field were saved as missing:" + PrintNumber(unfit));
    }
    // Set only after the commit, so the zero from SetUp stands whenever the scores were not saved.
    s.SavedVariablesWritten = -1;
    return true;
}

// --- The procedure ------------------------------------------------------------------

void ComponentsRun::Run() {
    // Puts the steps in the order their data requires. Problems found before the results document
    // is open either go to the error list or open the document first to hold the message.
    if (!SetUp()) return;
    ProcedureState& s = run_.Procedure;
    std::string alpha;
    if (!ReadVariables(alpha)) {
        run_.Errors.Fail("Missing variable list.");
        return;
    }
    // The passes and tables size their arrays and loops by n_, so it is set before any of them
    // runs.
    n_ = vars_.size();
    expandedTitle_ = s.ProcedureTitle;
    ReplaceFirst(expandedTitle_, "(#)", "");
    w_.ExpandedTitle = expandedTitle_;
    s.TOCEntry = (!expandedTitle_.empty() ? expandedTitle_ : std::string("Principal Components Analysis")) +
                 "\t" + Str(w_.PageNumber);
    if (!alpha.empty() || n_ > kMaxVariables) {
        if (!frame_.OpenResults()) return;
        frame_.WriteHeading(expandedTitle_);
        frame_.FailInResultsKeepingMessage(!alpha.empty() ? "The following variables were alpha: " + alpha +
                                                                ". All variables must be numeric."
                                                          : "At most 201 variables can be analysed.");
        return;
    }
    if (o_.MeanSubstitution && !MeanPass()) return;
    if (!MainPass()) return;
    if (!frame_.OpenResults()) return;
    frame_.WriteHeading(expandedTitle_);
    // Compares the weight of the valid cases, not their number: three variables need a total of at
    // least 5. It also keeps the divisor valid_ - 1 used below above zero.
    if (valid_ - static_cast<double>(n_) < 2) {
        table_.Line();
        table_.Line("* * *  N O T   E N O U G H   C A S E S  * * *");
        table_.Line("The number of records analyzed must be at least 2 greater");
        table_.Line("than the number of independent variables.");
        frame_.FinishResults();
        return;
    }
    sd_.assign(n_, 0);
    std::optional<std::size_t> constant;
    for (std::size_t i = 0; i < n_; ++i) {
        const double v =
            deviations_(static_cast<stats::Index>(i), static_cast<stats::Index>(i)) / (valid_ - 1);
        // A variance this small counts as none. The deviation stays 0 and the variable is
        // remembered; with several such variables the last one is named in the message.
        if (v < 9.999999e-21) {
            constant = i;
        } else {
            sd_[i] = std::sqrt(v);
        }
    }
    // Printed before the check for a constant variable, so the reader can see the means and
    // deviations behind the message.
    PrintDescriptives();
    if (frame_.DiscardWhenStopped()) return;
    if (constant) {
        frame_.FailInResultsKeepingMessage("The standard deviation of independent variable " +
                                           Shown(static_cast<int>(*constant + 1)) + " is zero.");
        return;
    }
    // Comes first among the matrix steps because it fills correlations_, which the inflation
    // factors, the diagnostics and the components read.
    if (!Correlations()) return;
    if (o_.InflationFactors && !InflationFactors()) return;
    if (o_.CollinearityDiagnostics && !Diagnostics()) return;
    if (o_.Matrix != ComponentMatrix::None) {
        if (!Components()) return;
        // Scores depend on the loadings from Components, so with no matrix chosen nothing is saved
        // even if saving was requested.
        if (o_.SaveScores && !SavePass()) return;
    }
    frame_.FinishResults();
}

} // namespace

// Right-aligns a score in exactly width characters, so the columns after it stay in place. With
// width 7 and 3 decimals, 1.5 becomes two spaces and 1.500. A missing, non-finite or too wide
// score becomes blanks, since cutting off digits would store a wrong number.
std::string SavedScoreField(double score, bool present, int width, int decimals) {
    const auto blank = std::string(static_cast<std::size_t>(width), ' ');
    if (!present || !std::isfinite(score)) return blank;
    const std::string text = FixedDecimals(score, decimals);
    if (static_cast<int>(text.size()) > width) return blank;
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

void RunPrincipalComponents(RunContext& run) {
    ComponentsRun(run).Run();
}
