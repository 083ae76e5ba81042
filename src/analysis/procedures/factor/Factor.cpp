/*
 * Runs a factor analysis from the option texts to the printed tables and, if asked for, a file of
 * factor scores. One pass over the data gives means, standard deviations and correlations; a copy
 * of the correlations with communality estimates on its diagonal is then factored, rotated and, on
 * request, made oblique. Each step replaces the loadings left by the one before, and the tables
 * print whatever loadings, communalities and total variance are current, so these must be brought
 * up to date before printing. The scores need two more passes and come after the document is
 * finished.
 */
#include "analysis/procedures/factor/Factor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/options/OptionText.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ListVariables.h"
#include "analysis/procedures/PanelTable.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/SavedLines.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/factor/FactorOptions.h"
#include "analysis/procedures/factor/ListwiseRows.h"
#include "analysis/stats/CrossProducts.h"
#include "analysis/stats/Distributions.h"
#include "analysis/stats/FactorMath.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookTables.h"

namespace {

using stats::Matrix;
using stats::Vector;

// Components with nearly equal eigenvalues need many iterations.
constexpr const char* kConvergenceHint =
    "A higher iteration limit (IT) or a larger convergence tolerance (TL) may let it converge.";

// The values index the titles in PrintLoadings, so both must keep the same order.
enum SolutionKind { kPrincipal = 1, kVarimax = 2, kPowerVector = 3, kCrossFactor = 4, kOblique = 5 };

// A blank weight field weighs 1; a weight that is no number, zero or
// negative takes the record out (a zero first weight would divide by zero).
WeightRule FactorWeights() {
    WeightRule rule;
    rule.Blank = 1.0;
    rule.Syntax = WeightSyntax::LeadingNumber;
    rule.NotANumber = WeightUse::Skip;
    rule.Zero = WeightUse::Skip;
    rule.Negative = WeightUse::Skip;
    return rule;
}

std::string NumberText(double v) {
    return Str(v) + " ";
}

// One variable of the analysis. Number leads to the codebook tables, while Shown is what the
// tables print after "V"; the two can differ.
struct Variable {
    int Number = 0; // codebook number
    int Shown = 0;  // the number the user knows it by
    std::string Label;
    DataField Field;
    char Type = 'N';
};

// Holds the state of a single run. The steps share it through the members and depend on the order
// Run calls them in. A step that returns false has already reported its failure or met a stop, so
// the caller just returns.
class FactorRun {
public:
    explicit FactorRun(RunContext& run)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kFactorOptionTable, FrameStyleOf(ZoomRounding::Down, false)), table_(run.Writer) {}
    void Run();

private:
    bool SetUpVariables();
    // False when the pass was stopped or failed (the document discarded).
    bool ReadData();

    bool PrintDescriptives();
    bool PrintTable(PanelTable& table);
    bool PrintCorrelations(bool oblique, const Matrix& matrix);
    bool PrintLoadings(int kind);
    bool PrintVariance(int kind);
    bool Extract();
    bool Rotate();
    bool SaveScores();

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    FactorOptions options_;
    FactorSettings settings_;
    float fontSize_ = 10;
    std::vector<Variable> vars_;
    // Each number is added with ", " before it; Run cuts the first two characters off for the
    // message.
    std::string alphaList_;

    // Sums of case weights, not counts of records: a record of weight 2 adds 2. This also holds
    // for the substitutions.
    double validCases_ = 0;
    double missingCases_ = 0;
    double substitutions_ = 0;
    // Index into vars_ of the first variable without valid data, or -1.
    int noDataVariable_ = -1;
    // firstMeans_ are the reader's means of the valid values, which also stand in for missing
    // values in the scores. means_ and sds_ come from the rows accumulated, the basis of the
    // correlations.
    Vector firstMeans_, means_, sds_;
    Matrix correlations_;
    // The correlations with the diagonal replaced by communality estimates. correlations_ itself
    // stays whole for the oblique step.
    Matrix reduced_;
    // A row for each variable and a column for each factor of the latest solution.
    Matrix loadings_;
    Vector communalities_;
    // The base of the printed proportions; it belongs to the extraction that gave the current
    // loadings.
    double totalVariance_ = 0;
};

bool FactorRun::SetUpVariables() {
    const ProcedureState& s = run_.Procedure;
    const CodebookTables& cb = run_.Codebook;
    // The added comma ends the last item like the others. Blank items are passed over, so "3,,5"
    // gives two variables.
    std::string list = s.CurrentVariable2 + ",";
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string item = list.substr(0, comma);
        list.erase(0, comma + 1);
        if (IsAllBlanks(item)) continue;
        Variable v;
        v.Number = static_cast<int>(std::nearbyint(Val(item)));
        // Checked before the number is used as an index into the formats; an unknown number counts
        // as numeric.
        const bool known = v.Number >= 1 && v.Number < kCodebookTableSize;
        const std::string format = known ? cb.VarFormats[static_cast<std::size_t>(v.Number)] : std::string();
        v.Label = VariableLabelByOption(cb, options_.Labeling, v.Number, OriginalVariableNumber(s, v.Number));
        v.Type = format.empty() ? 'N' : format[0];
        // Alpha variables are collected, not refused here, so one message can name them together.
        if (v.Type == 'A') alphaList_ += ", " + IntegerText(v.Number);
        v.Field = DataFieldOf(cb, v.Number);
        // The size before the push is this variable's place in the list, counted from zero, so
        // this must come before push_back.
        v.Shown = static_cast<int>(GetListValue(static_cast<int>(vars_.size()), s.ProcedureVarList));
        vars_.push_back(std::move(v));
    }
    return true;
}

bool FactorRun::ReadData() {
    const std::size_t p = vars_.size();
    std::vector<NumericVariable> variables;
    for (const Variable& v : vars_)
        variables.push_back(NumericVariable{v.Field, {}, v.Number == 0});
    stats::CrossProductAccumulator sums(static_cast<stats::Index>(p));
    NumericRowsSummary summary;
    // Without mean substitution the matrix takes one pass over the complete
    // cases; with it the means of the valid values come first.
    const CaseSource source = CaseSourceOf(run_, FactorWeights());
    CaseEnd end = CaseEnd::Finished;
    // Both ways put the values of a case into the accumulator's own buffer and then add it with
    // its weight. They differ in what a missing value does: the first way fills in the mean, the
    // second leaves the case out.
    if (options_.MeanSubstitution) {
        const auto add = [&](const NumericRow& row) {
            std::copy(row.Values, row.Values + row.Count, sums.Values());
            // Counts each value filled in by the weight of its case: three gaps in a case of
            // weight 2 add 6.
            for (std::size_t i = 0; i < row.Count; ++i)
                if (row.Valid[i] == 0) substitutions_ += row.Weight;
            sums.AddValues(row.Weight);
            validCases_ += row.Weight;
        };
        end = ReadNumericRows(source, variables, MissingTreatment::MeanSubstitution, add, summary);
    } else {
        const auto add = [&](double weight) {
            sums.AddValues(weight);
            validCases_ += weight;
        };
        // The reader writes into sums.Values() directly, so the callback has nothing to copy.
        end = ReadListwiseRows(source, variables, sums.Values(), add, summary);
    }
    missingCases_ = summary.DroppedWeight;
    if (!frame_.EndOfPass(end, summary.Error)) return false;
    firstMeans_ = Vector::Zero(static_cast<stats::Index>(p));
    for (std::size_t i = 0; i < p; ++i) {
        // Returns true because the pass itself went well; Run reports the variable once the
        // results are open. The means, deviations and correlations are not computed in this case,
        // so Run must check noDataVariable_ before using them.
        if (summary.ValidWeight[i] < 1e-14) {
            noDataVariable_ = static_cast<int>(i);
            return true;
        }
        firstMeans_(static_cast<stats::Index>(i)) = summary.Means[i];
    }
    const stats::CrossProducts cp = sums.Sums();
    means_ = cp.Weight > 0 ? cp.Means : Vector::Zero(static_cast<stats::Index>(p));
    sds_ = Vector::Zero(static_cast<stats::Index>(p));
    // Avoids a division by zero. With a total weight of 1 or less the correlations stay empty, and
    // Run's check on the number of cases ends the run before they are used.
    if (validCases_ > 1) {
        for (stats::Index i = 0; i < static_cast<stats::Index>(p); ++i) {
            // The squared deviations over the weight less one: 40 over 11 cases gives a variance
            // of 4 and a deviation of 2. A variance of 1e-14 or less is taken as rounding and set
            // to zero, which Run tests for.
            const double v = cp.Deviations(i, i) / (validCases_ - 1);
            sds_(i) = v > 1e-14 ? std::sqrt(v) : 0;
        }
        correlations_ = stats::CorrelationOf(cp);
    }
    return true;
}

// Prints the variables, with mean and standard deviation if asked for, then the case counts.
// Without the statistics the same layout is used with narrow empty columns.
bool FactorRun::PrintDescriptives() {
    const bool ds = options_.Descriptives;
    const int dp = settings_.DecimalPlaces;
    int32_t widest = 0;
    for (const Variable& v : vars_)
        widest = std::max(widest, writer_.MeasureTextWidth(v.Label, fontSize_));
    int32_t c = ds ? (options_.DescriptiveWidth > 0 ? options_.DescriptiveWidth : 1080) : 100;
    // The Mean and SD columns hold their widest figure.
    for (std::size_t i = 0; ds && i < vars_.size(); ++i)
        c = std::max(
            {c, writer_.MeasureTextWidth(FixedDecimals(means_(static_cast<stats::Index>(i)), dp), fontSize_),
             writer_.MeasureTextWidth(FixedDecimals(sds_(static_cast<stats::Index>(i)), dp), fontSize_)});
    const int32_t g = ColumnGap(1440 * settings_.ColumnSpacing);
    // The V numbers take 1080 twips and each figure column its width and a gap. With 9360
    // printable, columns of 1080 and gaps of 144, 5832 are left for labels.
    const int32_t available = w_.PrintableWidth - 1080 - 2 * (c + g);
    const int32_t labelWidth = std::max<int32_t>(std::min(available, widest), 1);
    // The right edge of the Mean column. Labels of 3000 in that example put it at 1080 + 3000 +
    // 144 + 1080 = 5304, and the SD column ends 1224 further on, at 6528.
    const int32_t meanStop = 1080 + labelWidth + g + c;
    // Used again at the top of each new page. It must finish by setting the body's tab stops, as
    // the heading row has stops of its own.
    const auto heading = [&] {
        table_.UnderlinedLine(std::string("Variables in the Analysis") +
                              (ds ? " - Descriptive Statistics" : ""));
        table_.BlankLines(1);
        table_.Stops({{meanStop, CellAlign::Right}, {meanStop + g + c, CellAlign::Right}});
        table_.UnderlinedRow(ds ? std::vector<std::string>{"Variable", "Mean", "SD"}
                                : std::vector<std::string>{"Variable", ""});
        table_.Stops(
            {{1080, CellAlign::Left}, {meanStop, CellAlign::Right}, {meanStop + g + c, CellAlign::Right}});
    };
    heading();
    for (std::size_t i = 0; i < vars_.size(); ++i) {
        WrappedLineArray lines{};
        // The wrapped lines are read from index 1; the clamp keeps at least one row for an empty
        // label and at most 25.
        const int n = std::clamp(writer_.WrapLabel(vars_[i].Label, fontSize_, labelWidth, lines), 1, 25);
        // Asks for room for the whole label, so a variable is not split between pages.
        if (!frame_.Room(n)) {
            table_.NewPage();
            heading();
        }
        table_.Text("V" + IntegerText(vars_[i].Shown));
        for (int line = 1; line <= n; ++line) {
            std::vector<std::string> cells{"", Plain(lines[static_cast<std::size_t>(line)])};
            // The figures stand beside the last line of a wrapped label.
            if (line == n && ds) {
                cells.push_back(FixedDecimals(means_(static_cast<stats::Index>(i)), dp));
                cells.push_back(FixedDecimals(sds_(static_cast<stats::Index>(i)), dp));
            }
            table_.Row(cells);
        }
        if (frame_.DiscardWhenStopped()) return false;
    }
    // Keeps the blank line and the three lines of counts together.
    if (!frame_.Room(4)) table_.NewPage();
    table_.Line();
    table_.Line("Number of Valid Cases = " + NumberText(validCases_));
    table_.Line("Number of Missing Cases = " + NumberText(missingCases_));
    const double total = validCases_ + missingCases_;
    // The share of valid weight: 45 valid and 5 missing give 90.0. An empty file gives 0 instead
    // of a division by zero.
    std::string response =
        "Response Percent = " + Format(total > 0 ? 100 * validCases_ / total : 0, "0.0") + " %";
    if (options_.MeanSubstitution && substitutions_ > 0)
        response += "(Mean Substitution Used" + Str(substitutions_) + " Times)";
    table_.Line(response);
    table_.Line();
    return true;
}

bool FactorRun::PrintTable(PanelTable& t) {
    // The font's half points made whole toward zero.
    t.TitleFont = t.BodyFont = BodyFontRTF(static_cast<double>(static_cast<int64_t>(2 * fontSize_)));
    t.FontSize = fontSize_;
    t.Pitch = PanelPitch(settings_.ColumnSpacing, settings_.ColumnWidth);
    return PrintPanelTable(writer_, t, [this] { return frame_.DiscardWhenStopped(); });
}

// Prints either the correlations of the variables or those of the oblique factors; the p values
// belong to the first kind alone.
bool FactorRun::PrintCorrelations(bool oblique, const Matrix& m) {
    const int size = static_cast<int>(m.rows());
    // A single factor has no correlation to show. This counts as success, so the run goes on.
    if (size < 2) return true;
    const int dp = settings_.DecimalPlaces;
    const bool probabilities = !oblique && options_.CorrelationProbabilities;
    PanelTable t;
    t.Title = oblique ? "Oblique Factor Correlation Matrix" : "Simple Correlation Matrix";
    // The first row and the last column of the simple matrix would be empty below the diagonal: 4
    // variables give rows 2 to 4 and columns 1 to 3, with six coefficients.
    t.Columns = size - 1;
    t.FirstRow = 2;
    t.LastRow = size;
    t.LabelWidth = static_cast<int32_t>(settings_.LabelWidth * 1440) + (oblique ? 300 : 0);
    t.SecondWidth = 600;
    t.Shape = oblique ? PanelShape::FromDiagonal : PanelShape::BelowDiagonal;
    t.LinesPerRow = probabilities ? 2 : 1;
    t.Spacer = options_.BlankRowBeforeCorrelations || probabilities;
    t.SpacerCentred = true;
    t.Headers = {[&](int j) {
        return oblique ? "FACT" + IntegerText(j)
                       : "V" + IntegerText(vars_[static_cast<std::size_t>(j - 1)].Shown);
    }};
    t.RowLabel = [&](int r, int line) -> std::string {
        if (line != 1) return "";
        return oblique ? "FACT" + IntegerText(r)
                       : "V" + IntegerText(vars_[static_cast<std::size_t>(r - 1)].Shown);
    };
    t.Second = [&](int, int line) -> std::string {
        if (!probabilities) return "";
        return line == 1 ? " r " : " p ";
    };
    const double n = validCases_;
    t.Cell = [&, oblique, dp, n](int r, int j, int line) -> std::string {
        if (oblique ? j > r : j >= r) return "";
        const double x = m(r - 1, j - 1);
        if (line == 1) return FixedDecimals(x, dp);
        // A perfect correlation has no spread left to test against.
        if (std::abs(x) >= 1 || n <= 2) return FixedDecimals(0, std::max(dp, 3));
        // The usual t test of a correlation with n - 2 degrees of freedom: x = 0.5 and n = 27 give
        // 0.5 * 5 / 0.866 = 2.89 on 25. Here n is the sum of the weights.
        const double t = x * std::sqrt(n - 2) / std::sqrt(1 - x * x);
        return FixedDecimals(ProbabilityOfT(t, n - 2), std::max(dp, 3));
    };
    return PrintTable(t);
}

// Prints the loadings as they now stand; kind chooses just the title and the column prefix, so the
// caller must have stored the matching solution first.
bool FactorRun::PrintLoadings(int kind) {
    static const char* const kTitles[] = {"",
                                          "Principal Component Factor Loadings",
                                          "Varimax Simple Structure Factor Loadings",
                                          "Orthogonal Power Vector Simple Structure Factor Loadings",
                                          "Weighted Cross-Factor Simple Structure Factor Loadings",
                                          "Oblique Simple Structure Factor Loadings"};
    const int dp = settings_.DecimalPlaces;
    PanelTable t;
    t.Title = kTitles[kind];
    t.Columns = static_cast<int>(loadings_.cols());
    t.FirstRow = 1;
    t.LastRow = static_cast<int>(loadings_.rows());
    // Without a statistic cell the label cell takes its room and the rule.
    t.LabelWidth = static_cast<int32_t>(settings_.LabelWidth * 1440) + 600;
    t.RuleOnLabel = true;
    t.Headers = {[kind](int j) { return (kind == kPrincipal ? "PRIN" : "FACT") + IntegerText(j); }};
    t.RowLabel = [&](int r, int) { return "V" + IntegerText(vars_[static_cast<std::size_t>(r - 1)].Shown); };
    t.Cell = [&, dp](int r, int j, int) { return FixedDecimals(loadings_(r - 1, j - 1), dp); };
    return PrintTable(t);
}

// Prints two lists side by side: a communality for each variable on the left and the variance of
// each factor on the right. The right side fills the first k rows, so there must be no more
// factors than variables.
bool FactorRun::PrintVariance(int kind) {
    const int dp = settings_.DecimalPlaces;
    const stats::Index p = loadings_.rows();
    const stats::Index k = loadings_.cols();
    const Vector variances = stats::FactorVariancesOf(loadings_);
    const std::string prefix = kind == kPrincipal ? "  PRIN" : "FACTOR";
    const std::vector<TabStop> stops{{1800, CellAlign::Right},
                                     {3960, CellAlign::Right},
                                     {5400, CellAlign::Right},
                                     {6840, CellAlign::Right},
                                     {8280, CellAlign::Right}};
    const auto heading = [&] {
        // The title is centred over the right-hand list, halfway between the stops at 3960 and
        // 8280.
        table_.Stops({{6120, CellAlign::Centre}});
        table_.IndentedLine(Underlined("Variance and Proportions"));
        table_.BlankLines(1);
        table_.Stops(stops);
        table_.Line(Underlined(Cells({"", "Communalities"})) +
                    Cells({"", "", Underlined(Cells({"Variance", "Proportion", "Cumulative"}))}));
        table_.Stops(stops);
    };
    // Moves the whole table to a new page if it does not fit here. One longer than a page is still
    // broken by the check inside the loop, which repeats the heading.
    if (!frame_.Room(static_cast<int>(p) + 5)) {
        table_.NewPage();
    } else {
        table_.BlankLines(2);
    }
    heading();
    double cumulative = 0;
    for (stats::Index r = 0; r < p; ++r) {
        if (!frame_.Room(1)) {
            table_.NewPage();
            heading();
        }
        std::vector<std::string> cells{"V" + IntegerText(vars_[static_cast<std::size_t>(r)].Shown),
                                       FixedDecimals(communalities_(r), dp)};
        if (r < k) {
            const double v = variances(r);
            // A reduced matrix without common variance has no proportions.
            const double percent = totalVariance_ > 0 ? v * 100 / totalVariance_ : 0;
            // The positive eigenvalues of a reduced matrix can add up to more than its trace,
            // because others may be negative, so the running total is held at 100.
            cumulative = std::min(cumulative + percent, 100.0);
            cells.insert(cells.end(), {prefix + IntegerText(r + 1), FixedDecimals(v, dp),
                                       Format(percent, "0.0"), Format(cumulative, "0.0")});
        }
        table_.Row(cells);
        if (frame_.DiscardWhenStopped()) return false;
    }
    return true;
}

// Gets the principal components of the reduced matrix and leaves them in loadings_. The caller
// must renew communalities_ afterwards.
bool FactorRun::Extract() {
    const auto p = static_cast<int>(vars_.size());
    stats::PowerIterationSettings s;
    s.IterationLimit = settings_.IterationLimit;
    s.Tolerance = settings_.Tolerance;
    // The option's number is cast straight to the rule, so the numbering of the two must agree.
    s.Rule = static_cast<stats::FactorCountRule>(settings_.ExitCriterion);
    // No more components than variables: a count of 10 with 6 variables becomes 6, and no count
    // also gives 6.
    s.Count = options_.FactorCount > 0 ? std::min(options_.FactorCount, p) : p;
    s.Proportion = settings_.ProportionToExplain;
    s.MinimumShare = settings_.MinimumProportion;
    const auto result = stats::ExtractByPowerIteration(reduced_, s, [this] { return run_.StopRequested(); });
    // Tested first, because a stopped extraction has no complete result to judge.
    if (result.Stopped) {
        frame_.DiscardWhenStopped();
        return false;
    }
    totalVariance_ = result.TotalVariance;
    // Without a first component there is nothing to go on with. A later failure just prints a
    // warning, and the run continues with the components in the result.
    if (result.FailedComponent == 1) {
        frame_.FailInResults("The first principal component would not converge. " +
                             std::string(kConvergenceHint));
        return false;
    }
    if (result.FailedComponent > 1) {
        table_.Line();
        table_.Line("Warning. Component" + Str(result.FailedComponent) + " would not converge.");
        table_.Line(kConvergenceHint);
    }
    if (result.Eigenvalues.size() == 0) {
        frame_.FailInResults("No component explains the minimum proportion of the variance.");
        return false;
    }
    loadings_ = result.Loadings;
    return true;
}

// Turns the current loadings by varimax or, for solution type 2, replaces them with power vectors
// taken afresh from the reduced matrix. Both ways renew the communalities before printing.
bool FactorRun::Rotate() {
    const auto stop = [this] { return run_.StopRequested(); };
    if (settings_.SolutionType == 2) {
        stats::PowerVectorSettings s;
        // In the power-vector solution the earlier components serve as a count alone. When Run
        // skipped their extraction the matrix has no columns, and the count given in the options
        // is used.
        s.Count = static_cast<int>(loadings_.cols());
        if (s.Count == 0) s.Count = options_.RotationFactorCount;
        s.Rule = settings_.ExitCriterion == 3 ? stats::FactorCountRule::MinimumProportion
                                              : stats::FactorCountRule::Proportion;
        s.Proportion = settings_.ProportionToExplain;
        s.MinimumShare = settings_.MinimumProportion;
        const auto vectors = stats::ExtractPowerVectors(reduced_, s, stop);
        if (vectors.Stopped) {
            frame_.DiscardWhenStopped();
            return false;
        }
        // The proportions printed below must refer to this extraction, not to the total Run or
        // Extract left.
        totalVariance_ = vectors.TotalVariance;
        if (vectors.Loadings.cols() == 0) {
            frame_.FailInResults("No factor explains the minimum proportion of the variance.");
            return false;
        }
        loadings_ = vectors.Loadings;
        // The communalities of the factors kept, not of a dropped one.
        communalities_ = stats::CommunalitiesOf(loadings_);
        if (!PrintLoadings(kPowerVector) || !PrintVariance(kPowerVector)) return false;
        if (options_.CrossFactor) {
            // Turns the power vectors further in place, so the tables after it need new
            // communalities but keep the total variance.
            stats::RotateCrossFactor(loadings_, settings_.IterationLimit);
            communalities_ = stats::CommunalitiesOf(loadings_);
            if (!PrintLoadings(kCrossFactor) || !PrintVariance(kCrossFactor)) return false;
        }
        return true;
    }
    // A negative result means that the rotation was stopped.
    if (stats::RotateVarimax(loadings_, settings_.RotationAngle, settings_.IterationLimit, stop) < 0) {
        frame_.DiscardWhenStopped();
        return false;
    }
    communalities_ = stats::CommunalitiesOf(loadings_);
    return PrintLoadings(kVarimax) && PrintVariance(kVarimax);
}

// Writes a line of factor scores for each record and a codebook describing the columns. One pass
// measures the widest score and a second writes, since the field width must be known before the
// first line. The loadings used are those of the last solution, oblique if that step ran.
bool FactorRun::SaveScores() {
    ProcedureState& s = run_.Procedure;
    const auto p = static_cast<stats::Index>(vars_.size());
    const stats::Index k = loadings_.cols();
    const int dp = settings_.DecimalPlaces;
    CaseSource source = CaseSourceOf(run_, FactorWeights());
    // Every record gets its line, whatever its weight.
    source.WeightField.reset();
    std::vector<NumericVariable> variables;
    for (const Variable& v : vars_)
        variables.push_back(NumericVariable{v.Field, {}, v.Number == 0});
    std::vector<double> scores(static_cast<std::size_t>(k));
    // Scores of one record; false when a value is missing and not substituted.
    const auto score = [&](CaseReader& cases) {
        std::fill(scores.begin(), scores.end(), 0.0);
        for (stats::Index a = 0; a < p; ++a) {
            auto value = NumericValueOf(cases.FieldAt(variables[static_cast<std::size_t>(a)].Field),
                                        variables[static_cast<std::size_t>(a)]);
            if (!value) {
                if (!options_.MeanSubstitution) return false;
                // The same means that filled the gaps in ReadData, so a record is scored from the
                // values it was analysed with.
                value = firstMeans_(a);
            }
            // A value of 7 with mean 5 and deviation 2 gives z = 1, which adds 0.8 to a factor
            // where the variable loads 0.8. A variable without spread adds nothing.
            const double z = sds_(a) > 0 ? (*value - means_(a)) / sds_(a) : 0;
            for (stats::Index f = 0; f < k; ++f)
                scores[static_cast<std::size_t>(f)] += z * loadings_(a, f);
        }
        return true;
    };
    // A first pass finds the widest score, so that no field runs into the next.
    std::size_t width = static_cast<std::size_t>(dp) + 4;
    {
        CaseReader cases(source);
        if (!frame_.OpenCases(cases)) return false;
        while (cases.Next())
            if (score(cases))
                for (double v : scores)
                    width = std::max(width, FixedDecimals(v, dp).size() + 1);
        // Not the frame's EndOfPass: the scores are written after the document
        // is finished, and a stop or failure here keeps it.
        if (cases.End() != CaseEnd::Finished) {
            // Only a failed read is reported as an error; a stop by the user ends quietly.
            if (cases.End() == CaseEnd::Failed) run_.Errors.Fail(cases.Error());
            return false;
        }
    }
    std::string codebook = "VersionNumber = " + ProgramVersionText() + "\r\n";
    for (stats::Index f = 0; f < k; ++f) {
        const std::string name = "Factor " + IntegerText(f + 1);
        // Fields follow each other without a gap: at a width of 6, factor 1 starts in column 1 and
        // factor 2 in column 7. The width already includes a blank before the widest score.
        codebook += "\r\nName = " + name + "\r\nFormat = N" + IntegerText(static_cast<int64_t>(width)) + "." +
                    IntegerText(dp) +
                    "\r\nStartingColumn = " + IntegerText(1 + f * static_cast<stats::Index>(width)) +
                    " \r\nQuestion = " + name +
                    "\r\nResponse = \r\nMissingAllowed = 1\r\nCapsLock = 0\r\nAutoAdvance = 1\r\n";
    }
    // Both halves replace the old ones only once the data half is whole; a
    // failure leaves an earlier pair as it was and offers nothing to merge.
    const auto failed = [&](const std::string& why) {
        run_.Errors.Fail("The factor scores cannot be written to " + s.SavedVariablesPath + ": " + why);
        return false;
    };
    SafeFileWriter data;
    FileResult result = data.Open(s.SavedVariablesPath + ".dat");
    if (!result) return failed(result.Message);
    CaseReader cases(source);
    if (!frame_.OpenCases(cases)) return false;
    // A record that cannot be scored gets a blank line of full width, so the lines stay in step
    // with the records.
    const std::string blank(width * static_cast<std::size_t>(k), ' ');
    std::string line;
    // A failed write ends the loop at once; result then carries the reason to the checks below.
    while (result && cases.Next()) {
        line.clear();
        if (!score(cases)) {
            line = blank;
        } else {
            for (double v : scores) {
                const std::string text = FixedDecimals(v, dp);
                // The first pass measured these same scores, so the text is shorter than the field
                // and the unsigned subtraction does not wrap.
                line += std::string(width - text.size(), ' ') + text;
            }
        }
        line += "\r\n";
        result = data.Write(line);
    }
    // An incomplete pass must not replace an earlier file, so the new data is given up before
    // anything is committed.
    if (result && cases.End() != CaseEnd::Finished) {
        data.Abort();
        if (cases.End() == CaseEnd::Failed) run_.Errors.Fail(cases.Error());
        return false;
    }
    if (result) result = CommitSavedVariables(s, data, codebook);
    if (!result) {
        data.Abort();
        return failed(result.Message);
    }
    // Set after the commit has succeeded; until then the zero from Run says that there is nothing
    // to merge.
    s.SavedVariablesWritten = -1;
    return true;
}

// Takes the run through its steps and leaves at the first that fails. Data is read before the
// results are opened, so the messages about unusable data are held back until there is a document
// to carry them.
void FactorRun::Run() {
    ProcedureState& s = run_.Procedure;
    SettingsValues& settings = run_.Settings;
    // An earlier procedure's merge choice does not carry into this one.
    s.SavedVariablesHandling = 2;
    const bool started = frame_.Start([&](const PrintOptions& print,
                                          const ProcedureOptionTexts& texts) -> std::optional<double> {
        // Starts from fresh options and applies the texts in order. The zoom returned is the
        // option's own if given, otherwise that of the print options.
        options_ = FactorOptions{};
        texts.Each([&](std::string_view text) { ApplyFactorOptionText(options_, text, texts.LocalZoom); });
        FinishFactorOptions(options_);
        return options_.Zoom > 0 ? std::optional<double>(options_.Zoom) : std::optional<double>(print.zoom);
    });
    if (!started) return;
    if (options_.SavedVariablesHandling != 0) s.SavedVariablesHandling = options_.SavedVariablesHandling;
    fontSize_ = frame_.FontSize();
    s.SavedVariablesPath = JoinPath(settings.ProjectPath, writer_.LoginName() + "-Residuals");
    s.SavedVariablesWritten = 0;
    s.PredictFileWritten = 0;
    // Needs the options for the labels, and must precede SettingsOf, which takes the number of
    // variables.
    SetUpVariables();
    settings_ = SettingsOf(options_, static_cast<int>(vars_.size()));
    // The column measures are scaled by the frame's zoom; the decimals and the numerical settings
    // are not.
    if (frame_.Zoom() != 1.0) {
        const auto zoom = static_cast<float>(frame_.Zoom());
        settings_.ColumnSpacing *= zoom;
        settings_.ColumnWidth *= zoom;
        settings_.LabelWidth *= zoom;
    }

    // Checked before the data pass, which would be wasted on variables that cannot be analysed.
    // The results are opened just to carry the message.
    if (!alphaList_.empty()) {
        if (!frame_.OpenResults()) return;
        return frame_.FailInResults("The following variables were alpha: " + alphaList_.substr(2) +
                                    ". All variables must be numeric.");
    }

    w_.ExpandedTitle = s.ProcedureTitle;
    ReplaceFirst(w_.ExpandedTitle, "(#)", "");
    s.TOCEntry =
        (!w_.ExpandedTitle.empty() ? w_.ExpandedTitle : "Factor Analysis") + "\t" + Str(w_.PageNumber);

    if (!ReadData()) return;

    if (!frame_.OpenResults()) return;
    table_.Text("\r\n");
    frame_.WriteHeading(w_.ExpandedTitle);
    const auto p = static_cast<int>(vars_.size());
    // Comes before the other checks, because ReadData leaves the statistics empty in this case.
    if (noDataVariable_ >= 0) {
        const Variable& v = vars_[static_cast<std::size_t>(noDataVariable_)];
        const bool known = v.Number >= 1 && v.Number < static_cast<int>(s.VarOriginalNumbers.size());
        const int original = known && s.VarOriginalNumbers[static_cast<std::size_t>(v.Number)] != 0
                                 ? s.VarOriginalNumbers[static_cast<std::size_t>(v.Number)]
                                 : v.Number;
        return frame_.FailInResults("There is no numerical data for independent variable V" +
                                    IntegerText(original) + ".");
    }
    // The weighted number of valid cases is compared, so 5 variables need a total weight of at
    // least 7.
    if (validCases_ < p + 2)
        return frame_.FailInResults(
            "Not enough cases. The number of records must be at least 2 greater than the number of "
            "variables.");
    if (p < 2) return frame_.FailInResults("There must be at least two variables.");
    if (!PrintDescriptives()) return;
    // A variable without spread has no correlations. The test follows the descriptive table, so
    // the zero can be seen there; going backwards, it names the last such variable by its place in
    // the list.
    for (int i = p - 1; i >= 0; --i)
        if (sds_(i) <= 0)
            return frame_.FailInResults("The standard deviation of variable" + Str(i + 1) + " is zero.");

    if (options_.SimpleCorrelations && !PrintCorrelations(false, correlations_)) return;

    reduced_ = correlations_;
    // Replaces the diagonal of the copy in place, so the trace below must be taken afterwards: it
    // is then the variance the factors can share.
    if (!stats::PutCommunalityEstimates(reduced_,
                                        static_cast<stats::CommunalityEstimate>(settings_.Diagonal)))
        return frame_.FailInResults(
            "The correlation matrix is singular: the squared multiple correlations cannot be "
            "estimated. Leave out a variable that depends on the others, or use other communalities.");
    totalVariance_ = reduced_.trace();

    // Varimax rotates the principal components; the power-vector solution
    // extracts its own factors and uses the components only to count them
    // when no count is given and the first NF rule asks for one.
    const bool powerVector = settings_.SolutionType == 2;
    // The test uses the option as given, not the setting with its fallback. When the components
    // are extracted just to be counted, the rule is changed to the minimum proportion for Extract,
    // and Rotate then reads the same changed setting.
    const bool extract = !powerVector || (options_.ExitCriterion == 1 && options_.RotationFactorCount == 0);
    if (powerVector && extract) settings_.ExitCriterion = 3;
    // A matrix without columns tells Rotate that no components were counted.
    loadings_.resize(p, 0);
    if (extract) {
        if (!Extract()) return;
        communalities_ = stats::CommunalitiesOf(loadings_);
        if (options_.PrincipalComponents && (!PrintLoadings(kPrincipal) || !PrintVariance(kPrincipal)))
            return;
    } else if (options_.RotationFactorCount > 0) {
        loadings_.resize(p, 0);
    }
    if (!Rotate()) return;

    if (options_.Oblique) {
        // Works from the full correlations with their unit diagonal, not from the reduced matrix.
        const auto oblique = stats::RotateOblique(loadings_, correlations_, settings_.ObliqueTolerance);
        // Both failures are tested before the loadings are replaced, as the result is of no use in
        // either case.
        if (oblique.FactorWithoutMarker > 0) return frame_.FailInResults("Rerun with fewer factors.");
        if (oblique.Singular)
            return frame_.FailInResults(
                "The marker variables of the factors are linearly dependent. Rerun with fewer factors.");
        loadings_ = oblique.Loadings;
        if (!PrintLoadings(kOblique)) return;
        if (options_.ObliqueCorrelations && !PrintCorrelations(true, oblique.ColumnCorrelations)) return;
    }
    // The document is complete from here on, so a stop or failure while the scores are written
    // does not discard it.
    frame_.FinishResults();
    // Scores only from a complete run: never after an error or a stop.
    if (options_.SaveScores) SaveScores();
}

} // namespace

// A new object for each call, so nothing is carried from one analysis to the next in its members.
void RunFactorAnalysis(RunContext& run) {
    FactorRun(run).Run();
}
