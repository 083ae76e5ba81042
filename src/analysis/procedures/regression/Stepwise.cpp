/*
 * Runs a stepwise multiple regression over weighted records and writes its tables, and on request
 * a saved-variables study and a prediction model. Data passes fold each usable record into running
 * means and cross-products; these become a correlation matrix that Select sweeps one variable at a
 * time. The swept matrix then serves as the shared state: WriteStatistics turns it into
 * coefficients and error terms, and the coefficient table, the matrices and the later passes over
 * the data rely on those results, so it has to come before them. Independents hold indexes 0 to k_
 * - 1 and the dependent index k_ in the variable list and the matrices. Two kinds of second run
 * exist: one with outliers treated, inside the same object, and one with every variable forced, in
 * a new object that starts from the first one's sums.
 */
#include "analysis/procedures/regression/Stepwise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/SavedLines.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/regression/StepwiseModelFile.h"
#include "analysis/procedures/regression/StepwiseOptions.h"
#include "analysis/stats/Distributions.h"
#include "analysis/stats/LeastSquares.h"
#include "analysis/stats/Sweep.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookTables.h"

namespace {

// Run refuses a longer list before any data is read, and its message spells out the number 200, so
// the two have to change together. The forced count is clamped to it as well.
constexpr int kMaxIndependent = 200;
// Upper bound on the step limit option; forced steps count towards it.
constexpr int kMaxSteps = 200;
// Width kept for the "V12" column left of the labels, in the same unit as the spacing options
// after their multiplication by 1440.
constexpr int32_t kNumberColumn = 1080;

// One variable of the analysis as Describe fills it. For the record number Field stays at its
// default, and the passes read no column for it.
struct VariableInfo {
    int Number = 0;   // 0: the record number
    int Original = 0; // as the user knows it
    DataField Field;
    // Label follows the label style option and goes into the tables, Caption goes into the title,
    // and Name and Question go into the codebook of the saved variables.
    std::string Label, Caption, Name, Question;
    // Set when the codebook format begins with A; one such variable ends the run before the data
    // is opened.
    bool Alpha = false;
};

// A count below 0 gives an empty string, so callers can pass a width less one without testing it
// first.
std::string Hashes(int count) {
    return std::string(static_cast<std::size_t>(std::max(count, 0)), '#');
}

// "#" for each character of the whole part written with its sign place, less
// one, then "0." and the decimals.
std::string IntegerHashes(double x) {
    // The sign place is the one character taken off: 12.7 is cut to 12, written as " 12" with
    // three characters, and gives "##". A negative value has its minus in that place, so -12.7
    // gives "##" too.
    return Hashes(static_cast<int>(Str(Fix(x)).size()) - 1);
}

// Builds a pattern to fit the one value, so figures of different size need no common width.
std::string ValueText(double x, int decimals) {
    // For 12.7 with 3 decimals the parts are "##", "0.", "##" and "0", joined to "##0.##0"; with 0
    // decimals the pattern is "##0".
    const std::string pattern =
        IntegerHashes(x) + (decimals >= 1 ? "0." + Hashes(decimals - 1) + "0" : std::string("0"));
    return Format(x, pattern);
}

// General form without its blanks.
std::string Bare(double x) {
    return Trim(PrintNumber(x));
}

double ProbabilityF(double f, double df1, double df2) {
    return ProbabilityOfF(f, df1, df2);
}

// One step of the selection: R squared after it, the variable and the action
// (-1 entered or forced, +1 removed).
struct StepRecord {
    // The first record in steps_ is a blank one with R squared 0, so the increase of step 1 can be
    // taken as a plain difference from the record before it.
    double RSquared = 0;
    int Variable = 0;
    // The same sign that Enter passes to the sweep; subtracting it from a count of variables adds
    // one on entry and takes one off on removal.
    int Action = 0;
};

// Empty items are kept: "3,,5" gives "3", "" and "5", and an empty list gives one empty item. Run
// skips the blank ones, so a trailing comma adds no variable.
std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const auto comma = list.find(',', start);
        items.emplace_back(
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

// Done also covers refused, stopped and failed runs. RestartAllForced is returned when the
// selection ended with no variable in the equation although not every variable was forced.
enum class RunEnd { Done, RestartAllForced };

// What the data passes leave: the run made again with every variable forced
// starts from these instead of reading the data again.
struct StepwiseSums {
    // A snapshot taken right after the main pass. OriginSpread still holds variances at that
    // point; Run takes the square roots later in its own copy, so a run that starts from the
    // snapshot takes them exactly once.
    double CaseCount = 0, MissingCount = 0, SubstitutionCount = 0;
    std::vector<double> SubstitutionMeans, Means, OriginSpread;
    stats::Matrix Cross;
    int DependentWidth = 0;
};

// One attempt at the regression, meant for a single call of Run: Run appends to the variable list
// and leaves the options changed, so another attempt needs a new object.
class StepwiseRun {
public:
    StepwiseRun(RunContext& run, std::optional<int> forcedOverride, std::optional<StepwiseSums> sums)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()), frame_(run, kStepwiseOptionTable),
          table_(run.Writer), forcedOverride_(forcedOverride), sums_(std::move(sums)) {}
    RunEnd Run();
    // Valid after Run has listed the variables. The caller passes it back as the forced count of
    // the second attempt, which forces the whole list.
    int IndependentCount() const { return k_; }
    // The sums of the first data pass (once it is done).
    std::optional<StepwiseSums>& Sums() { return sums_; }

private:
    bool SetUp();
    VariableInfo Describe(int number) const;
    std::optional<double> ReadValue(const CaseReader& reader, std::size_t field, const VariableInfo& v) const;
    static std::optional<double> ReadFieldText(std::string_view field);
    bool SubstitutionPass();
    bool MainPass();
    // The sums an earlier run's data passes left, in place of the passes.
    bool ReuseSums();
    void Fold(const std::vector<double>& x, double w);
    std::string Value(double x) const { return ValueText(x, options_.DecimalPlaces); }
    // Takes at least three decimals whatever the option says; with one decimal a probability of
    // .012 would otherwise lose its significant digits.
    std::string Probability(double x) const { return ValueText(x, std::max(options_.DecimalPlaces, 3)); }
    std::string Percent(double x) const { return Format(x, IntegerHashes(x) + "0.0"); }
    // Uses the number the user knows, not the internal one that indexes the codebook.
    std::string Numbered(int j) const {
        return "V" + IntegerText(vars_[static_cast<std::size_t>(j)].Original);
    }
    void WriteTitleBlock();
    void WriteVariablesTable();
    void ConvertToCorrelations();
    bool Enter(int j, int action);
    void RecordStep();
    void WriteStepReport();
    // Singular stands for two cases that Run tells apart by singular_: a forced variable that
    // could not enter has its message written already and leaves the flag false, while the other
    // cases set the flag and leave the message to Run.
    enum class SelectionEnd { Normal, StepLimit, Singular, Stopped };
    SelectionEnd Select();
    void WriteSummaryTable();
    bool WriteStatistics();
    void WriteCoefficientsTable();
    void ErrorEnd(const std::string& message);
    std::vector<int> ReportedVariables() const;
    // A matrix to print: row and column labels and the cell texts ("" for an
    // empty cell); `probabilities` the second sub-row of each row, if any.
    struct MatrixTable {
        // Both cell tables need one row for each row label, and each row at least as many texts as
        // there are column labels, because printing indexes them without a check.
        std::string Title;
        std::vector<std::string> RowLabels, ColumnLabels;
        std::vector<std::vector<std::string>> Cells, Probabilities;
    };
    void PrintCorrelationMatrix(const MatrixTable& table);
    bool WriteMatrices();
    struct RecordFit {
        // The fit of one used record: observed value Y, predicted value P, residual E = Y - P and
        // Z, the residual divided by the standard error of the estimate. HalfWidth stays 0 when no
        // interval was asked for or the matrix could not be inverted.
        int64_t Line = 0;
        double Y = 0, P = 0, E = 0, Z = 0, HalfWidth = 0;
        bool Adjusted = false;
    };
    bool EachFit(const std::function<void(const RecordFit&)>& use, int64_t& lines);
    bool ResidualPass();
    bool SaveVariables();
    bool WritePredictionModel();
    void WriteDataTableHeading();
    void WriteDataColumnHeading();
    void WriteAutocorrelationTable();
    // Sweeping a variable in turns its diagonal element negative and sweeping it out makes it
    // positive again, so the matrix itself records which variables are in the equation.
    bool InEquation(int j) const { return sweep_(j, j) < 0; }

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    // Set only for the second attempt, where it replaces the forced count read from the options.
    std::optional<int> forcedOverride_;
    // Handed in by an earlier attempt or filled after the first main pass here; the pass with
    // outliers treated neither reads nor replaces it.
    std::optional<StepwiseSums> sums_;
    StepwiseOptions options_;
    float fontSize_ = 10;
    std::vector<VariableInfo> vars_; // independents, then the dependent
    // Number of independents and at the same time the index of the dependent in vars_, the means
    // and the matrices.
    int k_ = 0;
    // The first forced_ variables of the list enter before the selection and are left out of its
    // search, so they cannot be removed.
    int forced_ = 0;

    // Sums of weights rather than counts of records, so they may be fractional. caseCount_ serves
    // as n in the degrees of freedom.
    double caseCount_ = 0, missingCount_ = 0, substitutionCount_ = 0;
    // originSpread_ is used only for a fit through the origin, where sds_ measures spread about 0
    // rather than about the mean; it holds variances until Run takes their roots.
    std::vector<double> substitutionMeans_, means_, originSpread_, sds_;
    std::vector<double> foldD_, foldE_; // Fold's differences, kept between records
    stats::Matrix cross_;               // upper triangle
    // The cross-products in raw units, from which the inverses for the standard error of the
    // constant and for the intervals are taken.
    stats::Matrix crossCopy_;
    // Characters in the widest whole part of the dependent, sign place included; it sets the width
    // of the data table's patterns and of the saved fields.
    int dependentWidth_ = 0;
    std::string valueFormat_;
    bool constantFound_ = false;

    // The correlation matrix as swept so far. Only the diagonal and the part above it are filled
    // at the start, so elements are addressed with the smaller index first.
    stats::Matrix sweep_;
    // The correlations before any sweep, needed again at each step for R squared.
    stats::Matrix simple_;
    // Holds the blank step 0 from the start, so size() - 1 is the number of steps taken and back()
    // is valid before the first one.
    std::vector<StepRecord> steps_{StepRecord{}};
    int equationSize_ = 0;
    int stepAction_ = 0;
    int lastVariable_ = 0;
    // Raised when R squared turns negative or a chosen pivot is nearly 0; step reports and the
    // final statistics are then withheld.
    bool singular_ = false;

    // Filled by WriteStatistics, apart from criticalT_, which Run sets just before. residualMS_ is
    // in units of the standardized dependent, estimateSE_ in the dependent's own units.
    double criticalT_ = 0, finalR2_ = 0, errorDF_ = 0, residualMS_ = 0, estimateSE_ = 0;
    double regressionF_ = 0, chance_ = 0, constant_ = 0;
    // One entry for each listed independent, 0 for those outside the equation.
    std::vector<double> rawCoefficients_, fToRemove_;

    // The residual pass.
    std::vector<std::string> dataHeaders_;
    std::vector<int32_t> dataWidths_;
    float tableFontSize_ = 10;
    // One residual for each used record in file order, without its weight; the autocorrelations
    // depend on that order.
    std::vector<double> residuals_;
    double residualMean_ = 0, residualVariance_ = 0;
    bool outliersFound_ = false;
    // The half-width of the last record read with intervals on, which goes into the prediction
    // model.
    double halfWidth_ = 0;

    // Outliers: -1 in the first pass, 0 in the pass with them deleted or
    // adjusted; the outlying lines with the dependent's replacement values.
    int outlierPass_ = -1;
    // Filled by the first residual pass under the record's line number and looked up by the same
    // number in the passes that follow.
    std::map<int64_t, double> outliers_;
    std::string titleSuffix_;
    void PrepareOutlierPass();
    // The dependent of line `line` in the pass with outliers treated: nothing
    // for a deleted line, the replacement for an adjusted one.
    std::optional<double> TreatedDependent(int64_t line, std::optional<double> y, bool& adjusted) const;
};

// Reads the options and sets the paths and result flags; false means the frame did not start and
// nothing has been opened.
bool StepwiseRun::SetUp() {
    ProcedureState& s = run_.Procedure;
    SettingsValues& settings = run_.Settings;
    // The default, "ask" in the codes of FH, is set before DeriveStepwiseSettings receives the
    // field.
    s.SavedVariablesHandling = 2;
    const bool started = frame_.Start([&](const PrintOptions& print,
                                          const ProcedureOptionTexts& texts) -> std::optional<double> {
        // The print options give the starting zoom, the option texts are then applied over it one
        // after another, and the ratio that results goes back to the frame.
        options_.ZoomRatio = print.zoom;
        texts.Each([&](std::string_view text) { ApplyStepwiseOptionText(options_, text, texts.LocalZoom); });
        return options_.ZoomRatio;
    });
    if (!started) return false;
    fontSize_ = frame_.FontSize();
    DeriveStepwiseSettings(options_, s.SavedVariablesHandling);
    // The restart with every variable forced overrides any FO given.
    if (forcedOverride_) options_.ForcedCount = *forcedOverride_;
    // A path without an extension: SaveVariables appends ".dat" for the data file.
    s.SavedVariablesPath = JoinPath(settings.ProjectPath, writer_.LoginName() + "-Residuals");
    // Both flags are cleared here, so a run that ends early does not show results of an earlier
    // procedure as written. Success sets them to -1.
    s.SavedVariablesWritten = 0;
    s.PredictFileWritten = 0;
    return true;
}

// Looks a variable up in the codebook. Number 0 is the record number and returns early, since it
// has no codebook entry.
VariableInfo StepwiseRun::Describe(int number) const {
    VariableInfo v;
    v.Number = number;
    if (number == 0) {
        v.Label = v.Caption = v.Name = "Record";
        v.Question = "Record Number";
        return v;
    }
    const CodebookTables& codebook = run_.Codebook;
    const auto n = static_cast<std::size_t>(number);
    // The range test guards the table lookups below. A number outside the table gets an empty name
    // and question, so its label falls back to the "V" form.
    const bool known = number >= 1 && number < kCodebookTableSize;
    v.Field = DataFieldOf(codebook, number);
    const std::string name = known ? codebook.VarNames[n] : std::string();
    const std::string question = known ? codebook.VarQuestions[n] : std::string();
    v.Alpha = known && !codebook.VarFormats[n].empty() && codebook.VarFormats[n].front() == 'A';
    // A negative number becomes a huge index and fails the size test, and an entry of 0 means no
    // original number was recorded; in both cases the number itself is used.
    v.Original = n < run_.Procedure.VarOriginalNumbers.size() && run_.Procedure.VarOriginalNumbers[n] != 0
                     ? run_.Procedure.VarOriginalNumbers[n]
                     : number;
    const std::string numbered = "V" + IntegerText(v.Original);
    // Other styles leave the label empty here and take the first text available in the order
    // question, name, number. A style whose text is empty falls back in the same way.
    switch (options_.LabelStyle) {
    case 1:
        v.Label = question;
        break;
    case 2:
        v.Label = name;
        break;
    case 3:
        v.Label = numbered;
        break;
    default:
        break;
    }
    if (v.Label.empty()) v.Label = !question.empty() ? question : !name.empty() ? name : numbered;
    v.Caption = !question.empty() ? question : !name.empty() ? name : numbered;
    v.Name = !name.empty() ? name : "DV" + IntegerText(v.Original);
    v.Question = question;
    return v;
}

// ReadValue's reading of a variable's field (not the record number).
[[gnu::always_inline]] inline std::optional<double> StepwiseRun::ReadFieldText(std::string_view field) {
    double plain = 0;
    // The quick reading settles ordinary numbers and blanks; only other texts go through the
    // trimming and the test of the first character.
    const PlainField kind = ReadPlainField(field, plain);
    if (kind == PlainField::Number) return plain;
    if (kind == PlainField::Blank) return std::nullopt;
    const std::string_view text = TrimBlanks(field);
    // The cast makes bytes above 127 compare as greater than "9" even where char is signed, so a
    // field starting with an accented letter counts as missing. A minus sign or a decimal point
    // sorts below "9" and is read as a number.
    if (text.empty() || static_cast<unsigned char>(text.front()) > '9') return std::nullopt;
    return Val(text);
}

// Missing when blank or when the first character after the blanks comes after
// "9" (a letter); otherwise the number at its start. The record number
// pseudo-variable is the line number of the record, in every pass.
std::optional<double> StepwiseRun::ReadValue(const CaseReader& reader, std::size_t field,
                                             const VariableInfo& v) const {
    if (v.Number == 0) return static_cast<double>(reader.Records());
    return ReadFieldText(reader.Field(field));
}

// The passes over the data share this one rule, so the residual and saved-variable passes skip the
// same records by weight as the pass that made the sums.
WeightRule StepwiseWeightRule() {
    WeightRule rule;
    rule.Blank = 1;
    rule.Syntax = WeightSyntax::AnyText;
    rule.NotANumber = WeightUse::Count;
    // A weight of 0 or below has no meaning for the running means.
    rule.Zero = WeightUse::Skip;
    rule.Negative = WeightUse::Skip;
    return rule;
}

// Finds the mean of each variable over the records that have a value for it, complete or not. It
// must run before MainPass, which puts these means in the place of missing independents.
bool StepwiseRun::SubstitutionPass() {
    CaseReader reader(CaseSourceOf(run_, StepwiseWeightRule()));
    if (!frame_.OpenCases(reader)) return false;
    std::vector<std::size_t> fields;
    for (const VariableInfo& v : vars_)
        fields.push_back(reader.AddField(v.Field));
    std::vector<double> sums(vars_.size(), 0.0), weights(vars_.size(), 0.0);
    while (reader.Next()) {
        const double w = reader.Weight();
        const std::size_t dv = vars_.size() - 1;
        bool adjusted = false;
        const auto y = ReadValue(reader, fields[dv], vars_[dv]);
        const auto treatedY = TreatedDependent(reader.Records(), y, adjusted);
        // A deleted outlier takes its independents out of the means too. A record whose dependent
        // was missing from the start still contributes its independents, since y is then empty and
        // the test fails.
        if (y && !treatedY) continue; // a deleted outlier
        for (std::size_t i = 0; i < vars_.size(); ++i) {
            if (const auto x = i == dv ? treatedY : ReadValue(reader, fields[i], vars_[i])) {
                sums[i] += w * *x;
                weights[i] += w;
            }
        }
    }
    if (!frame_.EndOfPass(reader.End(), reader.Error())) return false;
    substitutionMeans_.assign(vars_.size(), 0.0);
    // The dependent first, then the independents in list order.
    for (std::size_t step = 0; step < vars_.size(); ++step) {
        // Turns the step into an index: with two independents and the dependent at 2, steps 0, 1,
        // 2 visit 2, 0, 1. The first variable without data is the one reported.
        const std::size_t i = step == 0 ? vars_.size() - 1 : step - 1;
        // Weights at or below 0 are skipped by the rule, so a total this small means that no
        // record had a number, and the division below would have no meaning.
        if (weights[i] < 1e-14) {
            const std::string what = i == vars_.size() - 1
                                         ? "the dependent variable."
                                         : "independent variable " + Numbered(static_cast<int>(i)) + ".";
            table_.Line();
            table_.Line(Plain("There is no numerical data for " + what));
            return false;
        }
        substitutionMeans_[i] = RoundToFifteenDigits(sums[i] / weights[i]);
    }
    return true;
}

// Adds one complete record to the means and cross-products. The weight must be above 0, because
// the first record divides by the running total of weights. Updating the means as it goes avoids a
// second pass just to subtract them.
void StepwiseRun::Fold(const std::vector<double>& x, double w) {
    caseCount_ += w;
    const auto n = x.size();
    foldD_.resize(n);
    foldE_.resize(n);
    double* const d = foldD_.data();
    double* const e = foldE_.data();
    double* const means = means_.data();
    const bool origin = options_.ForceZeroConstant;
    for (std::size_t i = 0; i < n; ++i) {
        // The difference is taken from the old mean in d and from the new mean in e; the product
        // of the two is the exact growth of the sum of squares. For 2 and then 6 with weight 1,
        // the second record has d = 4, a new mean of 4 and e = 2, so 8 is added, which equals (2 -
        // 4)² + (6 - 4)².
        d[i] = x[i] - means[i];
        means[i] += d[i] / caseCount_ * w;
        e[i] = x[i] - means[i];
        // The variance about the mean, kept because the cross-products through the origin are raw.
        // The first record is skipped, as it has no spread. For 2 and then 6 the second record
        // gives (0 + 16 * 1 * 1 / 2) / 1 = 8.
        if (origin && caseCount_ > w && caseCount_ > 1)
            originSpread_[i] =
                ((caseCount_ - w - 1) * originSpread_[i] + d[i] * d[i] * w * (caseCount_ - w) / caseCount_) /
                (caseCount_ - 1);
    }
    // The upper triangle, column by column: each sum gets one term a record,
    // so the order of the sums does not matter. Through the origin the
    // products are raw, and weighted like every other sum.
    double* const cross = cross_.data();
    const auto rows = static_cast<std::size_t>(cross_.rows());
    for (std::size_t o = 0; o < n; ++o) {
        // The pointer arithmetic relies on the matrix being stored column after column: element
        // (v, o) lies at o * rows + v.
        double* const column = cross + o * rows;
        if (origin) {
            const double xo = x[o];
            for (std::size_t v = 0; v <= o; ++v)
                column[v] += w * x[v] * xo;
        } else {
            const double eo = e[o];
            std::size_t v = 0;
#if defined(__SSE2__)
            // Two sums at once: the same products and additions, lane by lane.
            const __m128d eoPair = _mm_set1_pd(eo), wPair = _mm_set1_pd(w);
            // Each pair needs both v and v + 1 within the triangle. For o = 2 the loop handles
            // rows 0 and 1 and leaves row 2 to the plain loop below, which does the whole column
            // where SSE2 is not available.
            for (; v + 1 <= o; v += 2)
                _mm_storeu_pd(column + v,
                              _mm_add_pd(_mm_loadu_pd(column + v),
                                         _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(d + v), eoPair), wPair)));
#endif
            for (; v <= o; ++v)
                column[v] += d[v] * eo * w;
        }
    }
}

// Reads the records that make the sums. A record without a dependent is left out; one without some
// independent is left out too, unless mean substitution fills the gap.
[[gnu::flatten]] bool StepwiseRun::MainPass() {
    CaseReader reader(CaseSourceOf(run_, StepwiseWeightRule()));
    if (!frame_.OpenCases(reader)) return false;
    std::vector<std::size_t> fields;
    for (const VariableInfo& v : vars_)
        fields.push_back(reader.AddField(v.Field));
    // A record of `fullLength` bytes or more holds every variable's field, which
    // is then cut from it without further checks (as CutField would).
    std::vector<std::size_t> from(vars_.size()), width(vars_.size());
    std::size_t fullLength = 0;
    for (std::size_t i = 0; i < vars_.size(); ++i) {
        // Start columns count from 1, offsets from 0. A field without a width sets fullLength to
        // the largest value, which later maxima keep, so records then go through the checked
        // reading instead of the direct cut.
        const DataField field = vars_[i].Field;
        if (vars_[i].Number == 0) continue;
        from[i] = field.start > 1 ? static_cast<std::size_t>(field.start - 1) : 0;
        width[i] = field.width > 0 ? static_cast<std::size_t>(field.width) : 0;
        fullLength = width[i] == 0 ? std::numeric_limits<std::size_t>::max()
                                   : std::max(fullLength, from[i] + width[i]);
    }
    const auto size = static_cast<Eigen::Index>(vars_.size());
    // The sums start from zero here, which the second pass with outliers treated depends on; the
    // case counts are cleared in PrepareOutlierPass instead.
    cross_ = stats::Matrix::Zero(size, size);
    means_.assign(vars_.size(), 0.0);
    originSpread_.assign(vars_.size(), 0.0);
    std::vector<double> x(vars_.size());
    const std::size_t dv = vars_.size() - 1;
    // Whole numbers below 1e15 print wider the further they lie from 0 on
    // either side: only a value beyond those measured so far can widen.
    double lowest = 0, highest = 0;
    bool measured = false;
    while (reader.Next()) {
        const double w = reader.Weight();
        const std::string_view record = reader.Record();
        const bool holdsAll = record.size() >= fullLength;
        const auto y = holdsAll && vars_[dv].Number != 0
                           ? ReadFieldText(std::string_view(record.data() + from[dv], width[dv]))
                           : ReadValue(reader, fields[dv], vars_[dv]);
        if (y) {
            const double whole = Fix(*y);
            const bool plain = std::fabs(whole) < 1e15;
            // After whole parts -5 and 120 have been measured, a value of 40 is passed over and
            // 1300 is measured. Values of 1e15 and beyond are measured each time and leave the
            // range alone, since their printed length need not grow with their size.
            if (!plain || !measured || whole < lowest || whole > highest) {
                // Taken from the value as read, before outliers are treated or incomplete records
                // dropped, so the width also covers records that the fit does not use.
                dependentWidth_ = std::max(dependentWidth_, static_cast<int>(Str(whole).size()));
                if (plain) {
                    lowest = measured ? std::min(lowest, whole) : whole;
                    highest = measured ? std::max(highest, whole) : whole;
                    measured = true;
                }
            }
        }
        bool adjusted = false;
        const auto treatedY = TreatedDependent(reader.Records(), y, adjusted);
        // Catches a missing dependent and a deleted outlier alike; both add their weight to the
        // missing cases.
        if (!treatedY) {
            missingCount_ += w;
            continue;
        }
        x[dv] = *treatedY;
        bool missing = false;
        // Stops at the first gap that cannot be filled. With substitution on, no independent can
        // leave a gap, so the substitutions counted belong to records that are used.
        for (std::size_t i = 0; i < dv && !missing; ++i) {
            const auto value = holdsAll && vars_[i].Number != 0
                                   ? ReadFieldText(std::string_view(record.data() + from[i], width[i]))
                                   : ReadValue(reader, fields[i], vars_[i]);
            if (value) {
                x[i] = *value;
            } else if (options_.MeanSubstitution) {
                x[i] = substitutionMeans_[i];
                substitutionCount_ += w;
            } else {
                missing = true;
            }
        }
        if (missing) {
            missingCount_ += w;
            continue;
        }
        Fold(x, w);
    }
    return frame_.EndOfPass(reader.End(), reader.Error());
}

// Lets the attempt with every variable forced skip its data passes. The pass with outliers treated
// must read again because its dependent values differ. False tells Run to read the data.
bool StepwiseRun::ReuseSums() {
    if (outlierPass_ >= 0 || !sums_) return false;
    caseCount_ = sums_->CaseCount;
    missingCount_ = sums_->MissingCount;
    substitutionCount_ = sums_->SubstitutionCount;
    substitutionMeans_ = sums_->SubstitutionMeans;
    means_ = sums_->Means;
    originSpread_ = sums_->OriginSpread;
    cross_ = sums_->Cross;
    dependentWidth_ = sums_->DependentWidth;
    return true;
}

void StepwiseRun::WriteTitleBlock() {
    WrappedLineArray lines{};
    // WrapLabel counts its lines from 1. The lines before the last are written plain and the last
    // one is underlined; max(n, 1) keeps the index at 1 if no line came back.
    const int n = writer_.WrapLabel("Multiple Regression To Predict:  " + vars_.back().Label, fontSize_,
                                    w_.PrintableWidth, lines);
    for (int i = 1; i < n; ++i)
        table_.Line(Plain(lines[static_cast<std::size_t>(i)]));
    table_.Line(UnderlineOn() + Plain(lines[static_cast<std::size_t>(std::max(n, 1))]));
    table_.Line();
}

// Lists the dependent first and then the independents, with mean and standard deviation when asked
// for. It needs sds_ and the rooted originSpread_, so Run calls it after computing both.
void StepwiseRun::WriteVariablesTable() {
    const bool ds = options_.DescriptiveStatistics;
    const int32_t gap = ColumnGap(Fix(static_cast<double>(options_.ColumnSpacing) * 1440));
    int32_t data = ds ? options_.DescriptiveWidth : 100;
    // The Mean and SD columns are at least as wide as their widest figure.
    if (ds) {
        data = std::max(
            {data, writer_.MeasureTextWidth("Mean", fontSize_), writer_.MeasureTextWidth("SD", fontSize_)});
        for (std::size_t i = 0; i < vars_.size(); ++i) {
            // Through the origin sds_ measures distance from 0, so the table shows the spread
            // about the mean instead.
            const double sd = options_.ForceZeroConstant ? originSpread_[i] : sds_[i];
            data = std::max({data, writer_.MeasureTextWidth(Format(means_[i], valueFormat_), fontSize_),
                             writer_.MeasureTextWidth(Format(sd, valueFormat_), fontSize_)});
        }
    }
    int32_t labelWidth = 0;
    for (const VariableInfo& v : vars_)
        labelWidth = std::max(labelWidth, writer_.MeasureTextWidth(v.Label, fontSize_));
    // The labels get the space left by the number column and two data columns with their gaps;
    // longer labels wrap. The floor of 1 on the next line keeps the width positive when the data
    // columns use up the page.
    labelWidth = std::min(labelWidth, CLngClamped(w_.PrintableWidth - kNumberColumn - 2.0 * (data + gap)));
    labelWidth = std::max<int32_t>(labelWidth, 1);
    const int32_t first = kNumberColumn + labelWidth + gap + data;
    // Kept as a function because KeepRoom receives it for the rows. The tab stops are set twice:
    // first for the heading line, then with an extra left stop for the labels below.
    const auto heading = [&] {
        std::string title = "Variables in the Analysis";
        if (ds) title += " - Descriptive Statistics";
        table_.Line(title + titleSuffix_);
        table_.Line();
        table_.Stops({{first, CellAlign::Right}, {first + gap + data, CellAlign::Right}});
        table_.UnderlinedLine(ds ? Cells({"Variable", "Mean", "SD"}) : Cells({"Variable", ""}));
        table_.Stops({{kNumberColumn, CellAlign::Left},
                      {first, CellAlign::Right},
                      {first + gap + data, CellAlign::Right}});
    };
    heading();
    const auto row = [&](std::size_t i, const std::string& number) {
        WrappedLineArray lines{};
        const int n = writer_.WrapLabel(vars_[i].Label, fontSize_, labelWidth, lines);
        table_.KeepRoom(n, heading);
        table_.Text(number);
        // Only the last line of a wrapped label carries the figures, so the lines before it are
        // written on their own.
        for (int l = 1; l < n; ++l)
            table_.IndentedLine(Plain(lines[static_cast<std::size_t>(l)]));
        std::vector<std::string> cells{"", Plain(lines[static_cast<std::size_t>(std::max(n, 1))])};
        if (ds) {
            const double sd = options_.ForceZeroConstant ? originSpread_[i] : sds_[i];
            cells.push_back(Format(means_[i], valueFormat_));
            cells.push_back(Format(sd, valueFormat_));
        }
        table_.Row(cells);
    };
    row(vars_.size() - 1, "DV" + IntegerText(vars_.back().Original));
    for (int j = 0; j < k_; ++j)
        row(static_cast<std::size_t>(j), Numbered(j));
}

// Divides each cross-product by the root of the two diagonal elements. The scale cancels out, so
// no standard deviations are needed here. Through the origin the products are raw and the results
// are measured about 0 rather than about the means.
void StepwiseRun::ConvertToCorrelations() {
    const auto n = static_cast<Eigen::Index>(k_ + 1);
    crossCopy_ = cross_;
    sweep_ = stats::Matrix::Zero(n, n);
    simple_ = stats::Matrix::Zero(n, n);
    for (Eigen::Index v = 0; v < k_; ++v) {
        for (Eigen::Index o = v + 1; o <= k_; ++o) {
            const double p = cross_(v, v) * cross_(o, o);
            // A variable without spread leaves its correlations 0.
            const double r = p > 0 ? cross_(v, o) / std::sqrt(p) : 0.0;
            // Above the diagonal lies the correlation of v and o. The next line stores it again in
            // the lower part, moved one column to the right to leave column 0 for the dependent.
            // The two regions do not overlap, and the rest of the code reads the part above the
            // diagonal.
            simple_(v, o) = r;
            simple_(o, v + 1) = r;
            sweep_(v, o) = r;
        }
        sweep_(v, v) = 1;
        simple_(v, 0) = simple_(v, k_);
    }
    simple_(k_, k_) = 1;
    sweep_(k_, k_) = 1;
}

// Sweeps variable j in (action -1) or out (+1) and records the step. False means the step showed
// the matrix to be singular. The action, variable and size are set first because RecordStep and
// its report read them.
bool StepwiseRun::Enter(int j, int action) {
    stepAction_ = action;
    lastVariable_ = j;
    equationSize_ -= action;
    stats::SweepVariable(sweep_, j, action);
    RecordStep();
    return !singular_;
}

void StepwiseRun::RecordStep() {
    StepRecord step;
    step.Variable = lastVariable_;
    step.Action = stepAction_;
    for (int i = 0; i < k_; ++i)
        if (sweep_(i, i) < 1e-14) step.RSquared += sweep_(i, k_) * simple_(i, k_);
    steps_.push_back(step);
    // A share of variance cannot be negative, so a negative sum means that rounding has taken over
    // in a nearly singular matrix.
    if (step.RSquared < 0) singular_ = true;
    if (options_.PrintSteps && !singular_) WriteStepReport();
}

// Writes the equation as it stands after one step. It works from the swept matrix alone, because
// the final coefficients are not computed until the selection has ended.
void StepwiseRun::WriteStepReport() {
    const double n = caseCount_;
    const char* word = stepAction_ == -1 ? "Entered" : "Removed";
    if (lastVariable_ < forced_) word = "Forced";
    // The cap keeps 1 - r2 above 0 for the divisions below when the fit is perfect.
    const double r2 = std::min(steps_.back().RSquared, 0.9999999);
    const double df1 = equationSize_;
    const double df2 = n - equationSize_ - 1;
    // F for the whole equation. With R squared 0.36, 20 cases and one variable, df2 is 18 and F is
    // 0.36 * 18 / (0.64 * 1) = 10.125.
    const double f = (r2 * df2) / ((1 - r2) * df1);
    const double p = ProbabilityF(f, df1, df2);
    int inEquation = 0;
    for (int j = 0; j <= k_; ++j)
        if (sweep_(j, j) < 0) ++inEquation;
    table_.KeepRoom(inEquation + 5);
    table_.Stops({{1080, CellAlign::Left}, {3600, CellAlign::Left}});
    table_.Line();
    table_.Row({Underlined("Step" + Format(static_cast<double>(steps_.size() - 1), "###")),
                "Variable " + Numbered(lastVariable_) + " " + word,
                "R-Squared =" + Value(r2) + "   " + Underlined("F") + "(" + Bare(df1) + "," + Bare(df2) +
                    ")=" + Value(f) + ", " + Underlined("p") + "=" + Probability(p)});
    table_.Line();

    const char* headings[] = {"Var.", "Coeff.", "Beta", "F-Ratio", "Prob."};
    std::vector<std::array<std::string, 5>> rows;
    // Starts at the dependent's mean and loses b times the mean for each variable in the equation,
    // which leaves the fitted value at 0.
    double constant = means_[static_cast<std::size_t>(k_)];
    for (int j = 0; j < k_; ++j) {
        if (sweep_(j, j) > -1e-14) continue;
        const auto ju = static_cast<std::size_t>(j);
        const double beta = sweep_(j, k_);
        // Turns the standardized coefficient into raw units: beta 0.6 with standard deviations 10
        // for the dependent and 3 for the variable gives 2.
        const double b = beta * sds_[static_cast<std::size_t>(k_)] / sds_[ju];
        // The diagonal element is negative for a variable in the equation, and the leading minus
        // makes F positive. With beta 0.6, diagonal -1, df2 18 and R squared 0.36 it is 10.125,
        // the same as the F of the equation with that single variable.
        const double fj = -(beta * beta) * df2 / (sweep_(j, j) * (1 - r2));
        const double pj = ProbabilityF(fj, 1, df2);
        rows.push_back({Numbered(j), Value(b), Value(beta), Value(fj), Probability(pj)});
        constant -= b * means_[ju];
    }
    if (options_.ForceZeroConstant) constant = 0;
    rows.push_back({"Constant", Value(constant), "", "", ""});
    // Each column as wide as its heading, or as its widest figure when that
    // is wider.
    int32_t widths[5] = {};
    for (std::size_t h = 0; h < 5; ++h) {
        widths[h] = writer_.MeasureTextWidth(headings[h], fontSize_);
        for (const auto& cells : rows)
            widths[h] = std::max(widths[h], writer_.MeasureTextWidth(cells[h], fontSize_));
    }
    std::vector<TabStop> stops{{1440, CellAlign::Left}};
    // Each right-aligned stop lies 770 units plus its column's width beyond the previous one, so
    // figures of neighbouring columns cannot touch.
    int32_t position = 1440 + widths[0] + 770;
    for (std::size_t h = 1; h < 5; ++h) {
        const int32_t stop = position + widths[h];
        stops.push_back({stop, CellAlign::Right});
        position = stop + 770;
    }
    table_.Stops(stops);
    table_.IndentedLine(Underlined(Cells({"Var.", "Coeff.", "Beta", "F-Ratio", "Prob."})));
    table_.Stops(stops);
    // The last row is the constant; it has no beta, F or probability and is written separately
    // after the loop.
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        const auto& cells = rows[r];
        table_.KeepRoom(1);
        table_.Row({"", cells[0], cells[1], cells[2], cells[3], cells[4]});
    }
    table_.Row({"", "Constant", rows.back()[1]});
}

// Enters the forced variables in list order, then repeats: find the best variable to enter and the
// weakest to remove, test both, and make one step. It ends when neither passes, at a perfect fit,
// at the step limit, on a stop or on a singular matrix.
StepwiseRun::SelectionEnd StepwiseRun::Select() {
    const double n = caseCount_;
    double fe = options_.FToEnter;
    double fr = options_.FToRemove;
    for (int o = 0; o < forced_; ++o) {
        // The diagonal of a variable not yet entered is the part of it that the entered ones do
        // not explain. Nearly 0 means it is a combination of them, and sweeping would divide by
        // that value.
        if (std::abs(sweep_(o, o)) < 1e-7) {
            ErrorEnd("***  Matrix is Singular  ***");
            return SelectionEnd::Singular;
        }
        if (sds_[static_cast<std::size_t>(o)] != 0) Enter(o, -1);
    }
    if (forced_ == k_) return SelectionEnd::Normal;
    // The limit for removal has to lie below the limit for entry; otherwise a variable could enter
    // and be removed again without end.
    if (fr >= fe) fr = fe - 0.1;
    // The step limit counts the forced steps too; a limit below them stops
    // the selection at once rather than never.
    const auto limit = static_cast<std::size_t>(std::clamp(options_.StepLimit, 0.0, double(kMaxSteps)));
    for (;;) {
        const double r2 = steps_.back().RSquared;
        if (r2 > 0.9999999) return SelectionEnd::Normal;
        double vMax = 0;
        // Removal candidates have negative values, and the one nearest 0 is the weakest. Starting
        // at this bound rather than at minus infinity skips variables that would fail the removal
        // test anyway, given at least one error degree of freedom.
        double vRem = -fr * (1 - r2);
        if (steps_.size() - 1 >= limit) return SelectionEnd::StepLimit;
        if (run_.StopRequested()) return SelectionEnd::Stopped;
        int entry = -1, removal = -1;
        for (int j = forced_; j < k_; ++j) {
            // A diagonal of practically 0 has no usable quotient below, so such a variable is
            // passed over.
            if (std::abs(sweep_(j, j)) < 1e-14) continue;
            // For a variable outside the equation this is the gain in R squared if it enters; for
            // one inside, the diagonal is negative and the value is minus the loss if it leaves.
            // The sign therefore sorts the two searches.
            const double v = sweep_(j, k_) * sweep_(j, k_) / sweep_(j, j);
            if (v <= vRem) continue;
            if (v < 0) {
                vRem = v;
                removal = j;
            } else if (v > vMax) {
                vMax = v;
                entry = j;
            }
        }
        const double p = equationSize_;
        int action = 0, variable = 0;
        // The F to enter with its denominator multiplied out, so a gain that uses up the remaining
        // variance divides by nothing. With 20 cases, an empty equation, a gain of 0.36 and a
        // limit of 4, 18 * 0.36 = 6.48 is at least 4 * 0.64 = 2.56 and the variable enters.
        if (entry >= 0 && (n - p - 2) * vMax >= fe * ((1 - r2) - vMax)) {
            action = -1;
            variable = entry;
        }
        // Tested after entry and overwriting its choice, so removal goes first when both pass.
        // This clears out a variable made redundant by later ones before another is added.
        if (removal >= 0 && (n - p - 1) * std::abs(vRem) < fr * (1 - r2)) {
            action = 1;
            variable = removal;
        }
        if (action == 0) return SelectionEnd::Normal;
        // The same pivot limit as for forced variables, but here the flag is set, so Run writes
        // the message.
        if (std::abs(sweep_(variable, variable)) < 1e-7) {
            singular_ = true;
            return SelectionEnd::Singular;
        }
        if (!Enter(variable, action)) return SelectionEnd::Singular;
    }
}

// Lists the steps from 1 on. A removal shows a negative increase, as R squared falls.
void StepwiseRun::WriteSummaryTable() {
    table_.KeepRoom(static_cast<int>(steps_.size()) + 5);
    table_.BlankLines(2);
    table_.Text(PlainFont(fontSize_ * 2));
    table_.UnderlinedLine("Stepwise Regression Summary Table" + titleSuffix_);
    table_.Line();
    const auto heading = [&] {
        table_.Stops({{1800, CellAlign::Centre}, {4824, CellAlign::Centre}, {7200, CellAlign::Right}});
        table_.Row({"Step", Underlined("Variable"), Underlined("Multiple"), "Increase"});
        table_.Stops({{1440, CellAlign::Right},
                      {2880, CellAlign::Right},
                      {4320, CellAlign::Right},
                      {5760, CellAlign::Right},
                      {7200, CellAlign::Right},
                      {8640, CellAlign::Right}});
        table_.UnderlinedRow({"No.", "Entered", "Removed", "R", "RSQ", "In RSQ", "No. of IVs"});
        table_.Stops({{1440, CellAlign::Right},
                      {2880, CellAlign::Right},
                      {4320, CellAlign::Right},
                      {5760, CellAlign::Right},
                      {7200, CellAlign::Right},
                      {8208, CellAlign::Right}});
    };
    heading();
    int count = 0;
    for (std::size_t s = 1; s < steps_.size(); ++s) {
        table_.KeepRoom(1, heading);
        const StepRecord& step = steps_[s];
        const double increase = step.RSquared - steps_[s - 1].RSquared;
        // A running count of the variables in the equation: minus -1 adds the one entered, minus
        // +1 takes off the one removed.
        count -= step.Action;
        const std::string variable = Numbered(step.Variable);
        table_.Row({IntegerText(static_cast<int64_t>(s)), step.Action <= 0 ? variable : "",
                    step.Action <= 0 ? "" : variable, Value(std::sqrt(std::max(step.RSquared, 0.0))),
                    Value(step.RSquared), Value(increase), IntegerText(count)});
    }
}

void StepwiseRun::ErrorEnd(const std::string& message) {
    table_.Line();
    table_.Line(Plain(message));
}

// The final equation in the dependent's units; false on a singular matrix.
bool StepwiseRun::WriteStatistics() {
    const double n = caseCount_;
    const double p = equationSize_;
    // Only decides what is printed. Through the origin the statistics are left out, but the
    // figures below are still computed, because the coefficients table and the residual passes
    // need them.
    const bool rs = options_.RegressionStatistics && !options_.ForceZeroConstant;
    if (rs) {
        table_.KeepRoom(13);
        table_.BlankLines(2);
        table_.UnderlinedLine("Regression Statistics" + titleSuffix_);
        table_.Line();
    }
    if (singular_) {
        ErrorEnd("* * *  M A T R I X  I S  S I N G U L A R  * * *");
        return false;
    }
    const auto ku = static_cast<std::size_t>(k_);
    // The same cap as in the step reports, so that the residual mean square stays above 0 and can
    // be divided by.
    finalR2_ = std::min(steps_.back().RSquared, 0.9999999);
    errorDF_ = n - p - 1;
    if (errorDF_ > 0) residualMS_ = (1 - finalR2_) / errorDF_;
    // residualMS_ is for a dependent with a total sum of squares of 1, so it is scaled back by n -
    // 1 and the standard deviation. With a deviation of 10, 20 cases, one variable and R squared
    // 0.36 the error is 10 * sqrt(0.64 / 18 * 19), about 8.22.
    estimateSE_ = sds_[ku] * std::sqrt(residualMS_ * (n - 1));
    if (p > 0 && residualMS_ > 0) regressionF_ = finalR2_ / residualMS_ / p;
    chance_ = ProbabilityF(regressionF_, p, errorDF_);
    rawCoefficients_.assign(ku, 0.0);
    fToRemove_.assign(ku, 0.0);
    constant_ = means_[ku];
    for (int j = 0; j < k_; ++j) {
        if (!InEquation(j)) continue;
        const auto ju = static_cast<std::size_t>(j);
        rawCoefficients_[ju] = sweep_(j, k_) * sds_[ku] / sds_[ju];
        // Every variable in the equation takes part here, including those the coefficients table
        // later leaves out.
        constant_ -= rawCoefficients_[ju] * means_[ju];
        // The F each variable would have if it were the one removed. The coefficients table, the
        // choice of reported variables and the prediction model read it afterwards.
        fToRemove_[ju] = -(sweep_(j, k_) * sweep_(j, k_)) / (sweep_(j, j) * residualMS_);
    }
    if (options_.ForceZeroConstant) constant_ = 0;
    if (rs) {
        const bool corrected = options_.AdjustedRSquared && n < 100;
        // Shrinks R squared for the number of variables: 0.36 with 20 cases and one variable
        // becomes 1 - 0.64 * 19 / 18, about 0.324. It can fall below 0 for a weak equation, hence
        // the floor.
        const double adjusted = std::max(0.0, 1 - (1 - finalR2_) * (n - 1) / (n - (p + 1)));
        table_.Line("Coefficient of Multiple Determination = " + Value(finalR2_) +
                    (corrected ? " ( Corrected = " + Value(adjusted) + " )" : std::string()));
        table_.Line("Coefficient of Multiple Correlation   = " + Value(std::sqrt(finalR2_)) +
                    (corrected ? " ( Corrected = " + Value(adjusted > 0 ? std::sqrt(adjusted) : 0.0) + " )"
                               : std::string()));
        // The standard error already divides by the error degrees of
        // freedom: it has no corrected form.
        table_.Line("Standard Error of the Multiple Estimate = " + Value(estimateSE_));
        table_.Line();
        table_.Line("F-Ratio = " + Value(regressionF_));
        table_.Line("Degrees of Freedom = " + PrintNumber(p) + "&" + PrintNumber(errorDF_));
        table_.Line("Probability of Chance = " + Probability(chance_));
        table_.Line();
    }
    table_.Line("Number of Valid Cases = " + PrintNumber(n));
    table_.Line("Number of Missing Cases = " + PrintNumber(missingCount_));
    // A share of weights, not of records, since both totals are sums of weights.
    const double percent = n / (n + missingCount_) * 100;
    table_.Line("Response Percent = " + Percent(percent) + " %");
    if (options_.MeanSubstitution && substitutionCount_ > 0)
        table_.Line("(Mean Substitution Used" + Str(substitutionCount_) + " Times)");
    table_.Line();
    return true;
}

void StepwiseRun::WriteCoefficientsTable() {
    if (!frame_.Room(k_ + 5)) {
        table_.NewPage();
    } else {
        table_.Line();
        table_.Line();
    }
    const char* headers[] = {"Coeff.", "Beta", "F-Ratio", "Prob.", "Std. Error"};
    std::vector<TabStop> stops;
    int32_t position = 1440;
    for (const char* h : headers) {
        const int32_t stop = position + writer_.MeasureTextWidth(h, fontSize_);
        stops.push_back({stop, CellAlign::Right});
        position = stop + 770;
    }
    table_.UnderlinedLine("Regression Coefficients Table" + titleSuffix_);
    table_.Line();
    const auto heading = [&] {
        table_.Stops(stops);
        table_.UnderlinedRow({"Var.", "Coeff.", "Beta", "F-Ratio", "Prob.", "Std. Error"});
        table_.Stops(stops);
    };
    heading();
    // The same lowering of the removal limit as in Select. ReportedVariables repeats it, and the
    // three have to agree for the tables to show the same variables.
    const double fr = options_.FToRemove >= options_.FToEnter ? options_.FToEnter - 0.1 : options_.FToRemove;
    std::vector<int> inEquation;
    for (int j = 0; j < k_; ++j) {
        if (!InEquation(j)) continue;
        inEquation.push_back(j);
        const auto ju = static_cast<std::size_t>(j);
        // A variable whose F ended below the removal limit gets no row unless it was forced. It
        // was added to inEquation first, because it still takes part in the fit and so in the
        // constant's standard error.
        if (j >= forced_ && fToRemove_[ju] < fr) continue;
        table_.KeepRoom(1, heading);
        const double b = rawCoefficients_[ju];
        const double f = fToRemove_[ju];
        // F for one variable is the square of b over its standard error, so the error is recovered
        // as the root of b * b / f: b = 2 and F = 16 give 0.5.
        table_.Row({Numbered(j), Value(b), Value(sweep_(j, k_)), Value(f),
                    Probability(ProbabilityF(f, 1, errorDF_)), Value(std::sqrt(b * b / f))});
    }
    if (options_.ForceZeroConstant) return;
    // The constant's standard error is that of the fitted value at 0: the
    // inverse cross-products of the variables in the equation only (not of
    // every listed variable).
    const auto m = static_cast<Eigen::Index>(inEquation.size());
    stats::Matrix inverse(m, m);
    stats::Vector x = stats::Vector::Zero(m), means(m);
    for (Eigen::Index a = 0; a < m; ++a) {
        const int ia = inEquation[static_cast<std::size_t>(a)];
        means(a) = means_[static_cast<std::size_t>(ia)];
        for (Eigen::Index b = 0; b < m; ++b) {
            const int ib = inEquation[static_cast<std::size_t>(b)];
            // Only the upper triangle of the cross-products is filled, so the smaller index goes
            // first; this makes the copy symmetric.
            inverse(a, b) = crossCopy_(std::min(ia, ib), std::max(ia, ib));
        }
    }
    // If the products cannot be inverted, the table simply ends without the row for the constant.
    if (!stats::InvertMatrix(inverse)) return;
    // With x at 0 and a critical value of 1 the half-width of the confidence interval is the
    // standard error of the fitted value at 0. Its t squared is the F of the next line.
    const double s = stats::IntervalHalfWidth(inverse, x, means, caseCount_, 1.0, estimateSE_,
                                              stats::IntervalKind::Confidence);
    const double f = (constant_ / s) * (constant_ / s);
    table_.Row(
        {"Const.", Value(constant_), "", Value(f), Probability(ProbabilityF(f, 1, errorDF_)), Value(s)});
}

// The variables in the equation in list order, without the unforced ones whose F fell below the
// removal limit. The partial and inverse matrices and the pass with outliers treated use this
// selection.
std::vector<int> StepwiseRun::ReportedVariables() const {
    const double fr = options_.FToRemove >= options_.FToEnter ? options_.FToEnter - 0.1 : options_.FToRemove;
    std::vector<int> reported;
    for (int j = 0; j < k_; ++j)
        if (InEquation(j) && !(j >= forced_ && fToRemove_[static_cast<std::size_t>(j)] < fr))
            reported.push_back(j);
    return reported;
}

// Prints a lower-triangular table that may be wider and longer than a page: the columns are split
// into blocks and each block into portions of rows, each portion with its own title and heading.
void StepwiseRun::PrintCorrelationMatrix(const MatrixTable& t) {
    // The row labels keep their column too (LW may be unset, 0), up to half
    // the page; a longer label wraps between its words.
    int32_t widestLabel = 0;
    for (const std::string& label : t.RowLabels)
        widestLabel = std::max(widestLabel, writer_.MeasureTextWidth(label, fontSize_));
    const int32_t labelWidth =
        std::max(static_cast<int32_t>(Fix(static_cast<double>(options_.LabelWidth) * 1440)),
                 std::min(widestLabel + kMinimumColumnGap, w_.PrintableWidth / 2));
    // Narrow CS and CW options widen the columns to their widest entry and a
    // blank before it.
    int32_t widest = 0;
    for (const std::string& label : t.ColumnLabels)
        widest = std::max(widest, writer_.MeasureTextWidth(label, fontSize_));
    for (const auto* cells : {&t.Cells, &t.Probabilities})
        for (const auto& cellRow : *cells)
            for (const std::string& cell : cellRow)
                widest = std::max(widest, writer_.MeasureTextWidth(cell, fontSize_));
    const int32_t pitch =
        PitchForWidest(static_cast<int32_t>(Fix(Fix(static_cast<double>(options_.ColumnSpacing) * 1440) +
                                                static_cast<double>(options_.ColumnWidth) * 1440)),
                       widest);
    // At least one column a block and one row a portion, so the table always
    // moves on.
    const int perBlock = std::max(1, pitch > 0 ? (w_.PrintableWidth - labelWidth - 600) / pitch : 1);
    w_.MeasuredLineHeight = writer_.MeasureText("A", fontSize_, w_.PrintableWidth);
    const bool twoRows = !t.Probabilities.empty();
    const bool emptyRows = options_.SpacedMatrixRows || twoRows;
    // One spacer line, plus one line for the correlation and one for its probability. The page fit
    // below multiplies this by the line height.
    const int linesPerRow = (emptyRows ? 1 : 0) + (twoRows ? 2 : 1);
    const int rowCount = static_cast<int>(t.RowLabels.size());
    const int columnCount = static_cast<int>(t.ColumnLabels.size());
    const std::string font = PlainFont(fontSize_ * 2);
    // The label cell, the r/p cell ruled on its right below the heading,
    // then the columns, ruled below in the heading.
    const auto rowDefinition = [&](int first, int last, bool header) {
        std::vector<CellBoundary> boundaries{{labelWidth}, {labelWidth + 600, !header}};
        for (int c = first; c <= last; ++c)
            boundaries.push_back({labelWidth + 600 + (c - first + 1) * pitch, false, header});
        return CellRowDefinition(boundaries);
    };
    bool newPageTaken = false;
    for (int first = 0; first < columnCount; first += perBlock) {
        const int last = std::min(first + perBlock, columnCount) - 1;
        // Each matrix's rows are laid out so that the block's first filled row
        // has the index of its first column.
        int row = first;
        while (row < rowCount) {
            int end = rowCount - 1;
            // Only with this flag at 0 are the rows split to fit the page; otherwise the rows of a
            // block go out in one portion.
            if (w_.EcologyFlag == 0) {
                const auto fit = [&] {
                    // The rows that fit in what is left of the page after the footnote, the
                    // heading row and four lines for the title. The minimum of 1 makes sure the
                    // loop advances even on a full page.
                    return std::max<int32_t>(1,
                                             (w_.PageBottom - w_.FootnoteHeight - w_.PagePosition -
                                              w_.MeasuredLineHeight - 4 * w_.LineHeight) /
                                                 std::max<int32_t>(1, linesPerRow * w_.MeasuredLineHeight));
                };
                end = std::min(rowCount - 1, row + fit() - 1);
                // Starts the matrix on a fresh page when its rows do not fit here, then works out
                // the fit again. This happens once, since later portions begin on a new page
                // through the call at the end of the loop.
                if (end < rowCount - 1 && !newPageTaken) {
                    newPageTaken = true;
                    table_.NewPage();
                    end = std::min(rowCount - 1, row + fit() - 1);
                }
            }
            table_.Text(font);
            table_.BlankLines(2);
            table_.UnderlinedLine(t.Title + titleSuffix_);
            table_.Line();
            table_.Text(font);
            std::string header = rowDefinition(first, last, true) + CellParagraph(CellAlign::Left) +
                                 CellEnd() + NextCellParagraph(CellAlign::Right) + CellEnd();
            for (int c = first; c <= last; ++c)
                header += t.ColumnLabels[static_cast<std::size_t>(c)] + CellEnd();
            table_.CellRowOf(header);
            for (int r = row; r <= end; ++r) {
                const auto ru = static_cast<std::size_t>(r);
                if (emptyRows) {
                    // An empty row with the same cell borders, so the ruled line beside the labels
                    // runs through the space between the rows.
                    std::string text = rowDefinition(first, last, false) + CellParagraph(CellAlign::Left) +
                                       CellEnd() + NextCellParagraph(CellAlign::Centre) + CellEnd() +
                                       NextCellParagraph(CellAlign::Right);
                    for (int c = first; c <= last; ++c)
                        text += CellEnd();
                    table_.CellRowOf(text);
                }
                for (int sub = 0; sub < (twoRows ? 2 : 1); ++sub) {
                    const auto& cells = sub == 0 ? t.Cells : t.Probabilities;
                    std::string text = rowDefinition(first, last, false) +
                                       CellParagraph(CellAlign::Justified) +
                                       (sub == 0 ? Plain(t.RowLabels[ru]) : std::string()) + CellEnd() +
                                       NextCellParagraph(CellAlign::Right);
                    if (twoRows) text += sub == 0 ? " r " : " p ";
                    text += CellEnd();
                    for (int c = first; c <= last; ++c)
                        text += cells[ru][static_cast<std::size_t>(c)] + CellEnd();
                    table_.CellRowOf(text);
                }
            }
            table_.Text(font);
            row = end + 1;
            const bool lastBlock = last == columnCount - 1;
            // Leaves before the page break below, which would otherwise leave a blank page after
            // the last portion.
            if (row >= rowCount && lastBlock) return;
            table_.NewPage();
        }
    }
}

// Prints the matrices asked for. False means that the partial correlations found a singular
// matrix, and Run then skips the residual work. Through the origin no matrix is printed and the
// result is true.
bool StepwiseRun::WriteMatrices() {
    if (options_.ForceZeroConstant) return true;
    const auto ku = static_cast<std::size_t>(k_);
    if (options_.SimpleCorrelations) {
        MatrixTable t;
        t.Title = "Simple Correlation Matrix";
        t.ColumnLabels.push_back("DV" + IntegerText(vars_.back().Original));
        for (int j = 0; j < k_; ++j) {
            t.RowLabels.push_back(Numbered(j));
            // The last independent gets no column: the table has only the part below the diagonal,
            // and no row comes after it to correlate with it.
            if (j < k_ - 1) t.ColumnLabels.push_back(Numbered(j));
        }
        const double n = caseCount_;
        for (int p = 0; p < k_; ++p) {
            std::vector<std::string> cells(ku), probabilities(ku);
            for (int q = 0; q <= p; ++q) {
                // Column 0 is the dependent; column q > 0 independent q - 1.
                const double r = q == 0 ? simple_(p, k_) : simple_(q - 1, p);
                cells[static_cast<std::size_t>(q)] = Value(r);
                if (options_.CorrelationProbabilities) {
                    // A perfect correlation has no t: its probability is 0.
                    const double prob =
                        std::abs(r) >= 1 ? 0.0
                                         : ProbabilityOfT(r * std::sqrt(n - 2) / std::sqrt(1 - r * r), n - 2);
                    probabilities[static_cast<std::size_t>(q)] = Probability(prob);
                }
            }
            t.Cells.push_back(cells);
            if (options_.CorrelationProbabilities) t.Probabilities.push_back(probabilities);
        }
        PrintCorrelationMatrix(t);
    }
    const std::vector<int> reported = ReportedVariables();
    const auto m = reported.size();
    // The reported indexes rise, so ordering the two positions is enough to address the filled
    // upper triangle.
    const auto at = [&](std::size_t a, std::size_t b) {
        const int ia = reported[std::min(a, b)], ib = reported[std::max(a, b)];
        return sweep_(ia, ib);
    };
    if (options_.PartialCorrelations) {
        // Variables in the equation have negative diagonals, so each product must be above 0. The
        // check covers the diagonal as well and comes before printing, because the products stand
        // under a square root below.
        for (std::size_t a = 0; a < m; ++a)
            for (std::size_t b = a; b < m; ++b)
                if (at(a, a) * at(b, b) <= 0) {
                    table_.Text("* * *  MATRIX IS SINGULAR  * * *\r\n");
                    return false;
                }
        MatrixTable t;
        t.Title = "Partial Correlation Matrix";
        for (std::size_t a = 0; a < m; ++a) {
            if (a > 0) t.RowLabels.push_back(Numbered(reported[a]));
            if (a + 1 < m) t.ColumnLabels.push_back(Numbered(reported[a]));
        }
        for (std::size_t p = 1; p < m; ++p) {
            std::vector<std::string> cells(m);
            for (std::size_t q = 0; q < p; ++q)
                cells[q] = Value(at(q, p) / std::sqrt(at(q, q) * at(p, p)));
            t.Cells.push_back(cells);
        }
        PrintCorrelationMatrix(t);
    }
    if (options_.InverseCorrelations) {
        MatrixTable t;
        t.Title = "Inverse of Simple Correlation Matrix";
        for (std::size_t a = 0; a < m; ++a) {
            t.RowLabels.push_back(Numbered(reported[a]));
            t.ColumnLabels.push_back(Numbered(reported[a]));
        }
        for (std::size_t p = 0; p < m; ++p) {
            std::vector<std::string> cells(m);
            for (std::size_t q = 0; q <= p; ++q)
                cells[q] = Value(-at(q, p));
            t.Cells.push_back(cells);
        }
        PrintCorrelationMatrix(t);
    }
    return true;
}

// Sets the headers and column widths once for the whole table. It must run before
// WriteDataColumnHeading, which uses them again on each new page.
void StepwiseRun::WriteDataTableHeading() {
    table_.KeepRoom(static_cast<int>(caseCount_) + 3);
    table_.Text(PlainFont(fontSize_ * 2));
    table_.BlankLines(2);
    table_.UnderlinedLine("Table of Observed Data, Predicted Data, and Error" + titleSuffix_);
    table_.Line();
    const int dp = std::max(options_.DecimalPlaces, 1);
    // A whole part of 4 characters and 2 decimals give "####0.#0". The predicted value and the
    // limits get one more place, as they can be wider than the observed values.
    const std::string value = Hashes(dependentWidth_) + "0." + Hashes(dp - 1) + "0";
    const std::string wide = "#" + value;
    const std::string standardized = "#0." + Hashes(dp - 1) + "0";
    std::string interval;
    if (options_.IntervalKind != 0) {
        const float cl = options_.ConfidenceLevel;
        interval =
            Format(cl, cl == std::floor(cl) ? "##" : "##.#") + (options_.IntervalKind == 1 ? "% CI" : "% PI");
    }
    dataHeaders_ = {"Rec", "Observed", "Predicted", "Residual", "Std. Resid.", "% Error"};
    const std::vector<std::string> samples = {"#######", "", wide, value, standardized, "###0.0"};
    if (!interval.empty()) dataHeaders_.insert(dataHeaders_.end(), {"- " + interval, "+ " + interval});
    dataWidths_.clear();
    int32_t total = 0;
    for (std::size_t c = 0; c < dataHeaders_.size(); ++c) {
        int32_t width = 0;
        if (c == 1)
            width = writer_.MeasureTextWidth(value, fontSize_);
        else
            width = std::max(writer_.MeasureTextWidth(dataHeaders_[c], fontSize_),
                             writer_.MeasureTextWidth(c < samples.size() ? samples[c] : wide, fontSize_));
        dataWidths_.push_back(width);
        total += width + (c > 0 ? 360 : 0);
    }
    tableFontSize_ = fontSize_;
    // A table too wide for the page is set one size smaller; the column positions stay as measured
    // in the normal size.
    if (total > w_.PrintableWidth) tableFontSize_ -= 1;
    WriteDataColumnHeading();
}

// The column heading alone: the table's first page and every page after a
// break inside the table (the title is not repeated).
void StepwiseRun::WriteDataColumnHeading() {
    table_.Text(PlainFont(tableFontSize_ * 2));
    std::vector<TabStop> stops;
    int32_t position = dataWidths_[0];
    for (std::size_t c = 1; c < dataWidths_.size(); ++c) {
        position += 360 + dataWidths_[c];
        stops.push_back({position, CellAlign::Right});
    }
    table_.Stops(stops);
    table_.UnderlinedRow(dataHeaders_); // "Rec" first
    table_.Stops(stops);
}

// Reads the data once more: the predicted value, residual and interval of
// every used record, the data table, the outliers and the residual series.
// Reads the data once more and hands over the fit of every used record:
// its line number, observed and predicted value, residual, standardized
// residual and interval half-width. False on a stop or a failed read.
bool StepwiseRun::EachFit(const std::function<void(const RecordFit&)>& use, int64_t& lines) {
    // The equation must be final before this runs: it uses the constant and coefficients of
    // WriteStatistics and the critical t set by Run.
    CaseReader reader(CaseSourceOf(run_, StepwiseWeightRule()));
    if (!frame_.OpenCases(reader)) return false;
    std::vector<std::size_t> fields;
    for (const VariableInfo& v : vars_)
        fields.push_back(reader.AddField(v.Field));
    // Intervals from the inverse cross-products of the variables in the
    // equation only.
    std::vector<int> inEquation;
    for (int j = 0; j < k_; ++j)
        if (InEquation(j)) inEquation.push_back(j);
    const auto m = static_cast<Eigen::Index>(inEquation.size());
    stats::Matrix inverse(m, m);
    stats::Vector means(m), x(m);
    for (Eigen::Index a = 0; a < m; ++a) {
        const int ia = inEquation[static_cast<std::size_t>(a)];
        means(a) = means_[static_cast<std::size_t>(ia)];
        for (Eigen::Index b = 0; b < m; ++b) {
            const int ib = inEquation[static_cast<std::size_t>(b)];
            // Taken from the raw cross-products rather than the swept matrix, because the
            // intervals are figured in the variables' own units.
            inverse(a, b) = crossCopy_(std::min(ia, ib), std::max(ia, ib));
        }
    }
    // No inversion is tried when no interval is wanted, and a singular matrix turns the intervals
    // off while the predictions go on.
    const bool intervals = options_.IntervalKind != 0 && stats::InvertMatrix(inverse);
    const auto kind =
        options_.IntervalKind == 2 ? stats::IntervalKind::Prediction : stats::IntervalKind::Confidence;
    const std::size_t dv = vars_.size() - 1;
    std::vector<double> values(vars_.size());
    while (reader.Next()) {
        bool complete = true;
        // The same rule as in the main pass: an independent may be replaced by its mean, the
        // dependent may not. A different rule here would give residuals for records that had no
        // part in the fit.
        for (std::size_t i = 0; i < vars_.size() && complete; ++i) {
            if (const auto value = ReadValue(reader, fields[i], vars_[i]))
                values[i] = *value;
            else if (i != dv && options_.MeanSubstitution)
                values[i] = substitutionMeans_[i];
            else
                complete = false;
        }
        if (!complete) continue;
        if (run_.StopRequested()) return false;
        bool adjusted = false;
        // In the second pass a deleted outlier is passed over here and an adjusted one continues
        // with its replacement, so the residual belongs to the value that was fitted.
        const auto treated = TreatedDependent(reader.Records(), values[dv], adjusted);
        if (!treated) continue;
        values[dv] = *treated;
        RecordFit fit;
        fit.Adjusted = adjusted;
        fit.Line = reader.Records();
        fit.Y = values[dv];
        fit.P = constant_;
        for (int j : inEquation)
            fit.P += rawCoefficients_[static_cast<std::size_t>(j)] * values[static_cast<std::size_t>(j)];
        fit.E = fit.Y - fit.P;
        fit.Z = fit.E / estimateSE_;
        if (intervals) {
            for (Eigen::Index a = 0; a < m; ++a)
                x(a) = values[static_cast<std::size_t>(inEquation[static_cast<std::size_t>(a)])];
            fit.HalfWidth =
                stats::IntervalHalfWidth(inverse, x, means, caseCount_, criticalT_, estimateSE_, kind);
            halfWidth_ = fit.HalfWidth;
        }
        use(fit);
    }
    // Counts the records read, used or not; SaveVariables needs it to fill the lines after the
    // last used record.
    lines = reader.Records();
    return frame_.EndOfPass(reader.End(), reader.Error());
}

// Gathers the residuals with their mean and variance, finds the outliers in the first pass, and
// writes the data table along the way. False means that the read failed or was stopped.
bool StepwiseRun::ResidualPass() {
    if (options_.DataTable) WriteDataTableHeading();
    residuals_.clear();
    outliersFound_ = false;
    residualMean_ = residualVariance_ = 0;
    int64_t lines = 0;
    const bool read = EachFit(
        [&](const RecordFit& fit) {
            const double y = fit.Y, p = fit.P, e = fit.E, z = fit.Z, halfWidth = fit.HalfWidth;
            residuals_.push_back(e);
            const double n = static_cast<double>(residuals_.size());
            bool marked = fit.Adjusted;
            if (marked) outliersFound_ = true;
            // Outliers are looked for only before any have been treated; otherwise the refitted
            // equation could go on finding new ones. ToSingle brings the residual to the precision
            // of the limit, which is a float.
            if (outlierPass_ < 0 && options_.OutlierDefinition > 0 &&
                std::abs(ToSingle(z)) > options_.OutlierDefinition) {
                marked = true;
                outliersFound_ = true;
                if (options_.OutlierHandling != 0)
                    outliers_[fit.Line] =
                        p + (e > 0 ? 1 : -1) * static_cast<double>(options_.OutlierDefinition) * estimateSE_;
            }
            if (n > 1)
                residualVariance_ =
                    ((n - 2) * residualVariance_ + (e - residualMean_) * (e - residualMean_) * (n - 1) / n) /
                    (n - 1);
            residualMean_ = (residualMean_ * (n - 1) + e) / n;
            if (!options_.DataTable) return;
            // TV leaves out the rows whose residual is at most TV in size.
            if (options_.DataTableLimit > 0 && std::abs(e) <= options_.DataTableLimit) return;
            table_.KeepRoom(1, [this] { WriteDataColumnHeading(); });
            // A percentage of 0 has no meaning, so a huge value stands in for it and prints as
            // "***", like any error beyond 10000 percent.
            const double q = y == 0 ? 1e36 : e / y * 100;
            std::vector<std::string> row{PrintNumber(static_cast<double>(fit.Line)),
                                         (fit.Adjusted ? "* " : "") + Format(y, valueFormat_),
                                         Value(p),
                                         Value(e),
                                         (marked && !fit.Adjusted ? "* " : "") + Value(z),
                                         std::abs(q / 10000) > 1 ? std::string("***") : Format(q, "###0.0")};
            if (options_.IntervalKind != 0) {
                row.push_back(Value(p - halfWidth));
                row.push_back(Value(p + halfWidth));
            }
            table_.Row(row);
        },
        lines);
    if (!read) return false;
    if (options_.DataTable && outliersFound_) {
        table_.Line();
        table_.Line(outlierPass_ < 0
                        ? "Note: * represents a residual exceeding" + StrSingle(options_.OutlierDefinition) +
                              " standard error units.\r\n"
                        : std::string("Note: * represents an adjusted dependent variable.\r\n"));
    }
    return true;
}

// The saved variables study: a codebook and one data line per data-file
// line (blanks where no record was used). Each field is as wide as its
// pattern or its widest value, whichever is wider, so no value is cut.
bool StepwiseRun::SaveVariables() {
    // Reads the data twice through EachFit: once to find the widest text of each field, once to
    // write. The column positions in the codebook depend on the final widths, so they cannot be
    // known after a single pass.
    const int dp = std::max(options_.DecimalPlaces, 1);
    const std::string wide = Hashes(dependentWidth_ + 1) + "0." + Hashes(dp - 1) + "0";
    const std::string standardized = "#0." + Hashes(dp - 1) + "0";
    std::string interval;
    if (options_.IntervalKind != 0) {
        const float cl = options_.ConfidenceLevel;
        interval = " " + Format(cl, cl == std::floor(cl) ? "##" : "##.#") +
                   (options_.IntervalKind == 1 ? "% CI" : "% PI");
    }
    struct Saved {
        std::string Name, Pattern;
        std::size_t Width;
    };
    std::vector<Saved> saved = {{"Predicted", wide, wide.size()},
                                {"Residual", wide, wide.size()},
                                {"Standardized Residual", standardized, standardized.size()}};
    if (!interval.empty()) {
        saved.push_back({"Lower" + interval, wide, wide.size()});
        saved.push_back({"Upper" + interval, wide, wide.size()});
    }
    std::vector<std::string> texts(saved.size());
    const auto format = [&](const RecordFit& fit) {
        // The last two values exist only in the columns added for an interval; the loop runs over
        // the saved fields and stops before them otherwise.
        const double values[] = {fit.P, fit.E, fit.Z, fit.P - fit.HalfWidth, fit.P + fit.HalfWidth};
        for (std::size_t i = 0; i < saved.size(); ++i)
            texts[i] = Format(values[i], saved[i].Pattern);
    };
    int64_t lines = 0;
    if (!EachFit(
            [&](const RecordFit& fit) {
                format(fit);
                for (std::size_t i = 0; i < saved.size(); ++i)
                    saved[i].Width = std::max(saved[i].Width, texts[i].size());
            },
            lines))
        return false;
    ProcedureState& s = run_.Procedure;
    const VariableInfo& dv = vars_.back();
    std::string codebook = "VersionNumber = " + ProgramVersionText() + "\r\n";
    std::size_t column = 1;
    // The codebook is read by lines, so a line break inside a name or question would split its
    // entry.
    const auto oneLine = [](std::string text) {
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    for (const Saved& v : saved) {
        codebook += "\r\nName = " + oneLine(dv.Name) + ": " + v.Name + "\r\n";
        codebook +=
            "Format = N" + IntegerText(static_cast<int64_t>(v.Width)) + "." + IntegerText(dp) + "\r\n";
        codebook += "StartingColumn =" + PrintNumber(static_cast<double>(column)) + "\r\n";
        codebook += "Question = " + v.Name + " - " + oneLine(dv.Question) + "\r\n";
        codebook += "Response = \r\nMissingAllowed = 1\r\nCapsLock = 0\r\nAutoAdvance = 1\r\n";
        column += v.Width;
    }
    SafeFileWriter data(s.SavedVariablesPath + ".dat");
    // The column counter started at 1, so one less is the length of a whole data line.
    const std::string blank = std::string(column - 1, ' ') + "\r\n";
    int64_t next = 1;
    std::string line;
    if (!EachFit(
            [&](const RecordFit& fit) {
                for (; next < fit.Line; ++next)
                    data.Write(blank);
                format(fit);
                line.clear();
                for (std::size_t i = 0; i < saved.size(); ++i)
                    line.append(saved[i].Width - texts[i].size(), ' ').append(texts[i]);
                data.Write(line + "\r\n");
                next = fit.Line + 1;
            },
            lines))
        return false;
    // Blank lines for the unused records at the end, so both files have the same number of lines.
    for (; next <= lines; ++next)
        data.Write(blank);
    // The codebook and the data file replace the old ones together.
    if (FileResult r = CommitSavedVariables(s, data, codebook); !r) {
        run_.Errors.Fail(r.Message);
        return false;
    }
    // Set only after the commit succeeded, so the flag vouches for files that are in place.
    s.SavedVariablesWritten = -1;
    return true;
}

// Packs the final equation for later predictions. The lists hold one entry for each variable in
// the equation, in the same order, so position i means the same variable in each of them.
bool StepwiseRun::WritePredictionModel() {
    StepwisePredictionModel model;
    model.DecimalPlaces = std::max(options_.DecimalPlaces, 1);
    model.ListedCount = k_;
    model.CaseCount = caseCount_;
    model.CriticalT = criticalT_;
    model.EstimateSE = estimateSE_;
    model.Constant = constant_;
    std::vector<int> in;
    for (int j = 0; j < k_; ++j)
        if (InEquation(j)) in.push_back(j);
    for (int j : in) {
        const auto ju = static_cast<std::size_t>(j);
        model.SweepDiagonal.push_back(sweep_(j, j));
        model.FToRemove.push_back(fToRemove_[ju]);
        model.Labels.push_back(Numbered(j) + "  " + vars_[ju].Label);
        // Means serves to fill in missing values and so takes the substitution means when that
        // option is on; FitMeans keeps the means of the fitted records, from which interval
        // distances are measured.
        model.Means.push_back(options_.MeanSubstitution ? substitutionMeans_[ju] : means_[ju]);
        model.Coefficients.push_back(rawCoefficients_[ju]);
        model.FitMeans.push_back(means_[ju]);
    }
    // The dependent's label comes last and makes this list one longer than the others.
    model.Labels.push_back("DV" + IntegerText(vars_.back().Original) + "  " + vars_.back().Label);
    model.FToRemoveLimit = options_.FToRemove;
    model.ForcedCount = forced_;
    model.MeanSubstitution = options_.MeanSubstitution ? 1 : 0;
    model.IntervalKind = options_.IntervalKind;
    model.ConfidenceLevel = options_.ConfidenceLevel;
    model.HalfWidth = halfWidth_;
    const auto m = static_cast<Eigen::Index>(in.size());
    stats::Matrix inverse(m, m);
    for (Eigen::Index a = 0; a < m; ++a)
        for (Eigen::Index b = 0; b < m; ++b) {
            const int ia = in[static_cast<std::size_t>(a)], ib = in[static_cast<std::size_t>(b)];
            inverse(a, b) = crossCopy_(std::min(ia, ib), std::max(ia, ib));
        }
    // A singular equation keeps its prediction and loses its intervals.
    if (m > 0 && stats::InvertMatrix(inverse))
        for (Eigen::Index a = 0; a < m; ++a)
            for (Eigen::Index b = 0; b < m; ++b)
                model.Inverse.push_back(inverse(a, b));
    else
        model.FitMeans.clear();
    const std::string path = JoinPath(run_.Settings.ProjectPath, writer_.LoginName() + "-Predict");
    if (FileResult r = ReplaceFile(path, WriteStepwiseModelText(model)); !r) {
        run_.Errors.Fail(r.Message);
        return false;
    }
    run_.Procedure.PredictFileWritten = -1;
    return true;
}

void StepwiseRun::WriteAutocorrelationTable() {
    // The series is the residuals of the used records: its length, not the
    // weights or the records read, sets the lags and the limits.
    const auto n = static_cast<double>(residuals_.size());
    // A third of the series at most, and 52 at most: 90 residuals give 30 lags, 300 give 52.
    // Longer lags would rest on too few pairs.
    const int lagCount = std::min(52, static_cast<int>(residuals_.size() / 3));
    if (!frame_.Room(lagCount + 5))
        table_.NewPage();
    else
        table_.BlankLines(2);
    table_.UnderlinedLine("Residual Autocorrelation Function Table" + titleSuffix_);
    table_.Line();
    const int dp = std::max(options_.DecimalPlaces, 1);
    const std::string pattern = "###." + Hashes(dp - 1) + "0";
    const char* headers[] = {"Lag", "Value", "T-Value", "1 SE", "2 SE"};
    std::vector<int32_t> widths;
    int32_t total = 4 * 360;
    for (const char* h : headers) {
        widths.push_back(std::max(writer_.MeasureTextWidth(h, fontSize_),
                                  writer_.MeasureTextWidth(widths.empty() ? "##" : pattern, fontSize_)));
        total += widths.back();
    }
    const float size = total > w_.PrintableWidth ? fontSize_ - 1 : fontSize_;
    std::vector<TabStop> stops;
    int32_t position = widths[0];
    for (std::size_t c = 1; c < widths.size(); ++c) {
        position += 360 + widths[c];
        stops.push_back({position, CellAlign::Right});
    }
    const auto heading = [&] {
        table_.Text(PlainFont(size * 2));
        table_.Stops(stops);
        table_.UnderlinedRow({"Lag", "Value", "T-Value", "1 SE", "2 SE"});
        table_.Stops(stops);
    };
    heading();
    const std::vector<double> r =
        stats::LaggedAutocorrelations(residuals_, residualMean_, residualVariance_, lagCount);
    double q0 = 0, expansion = 0;
    for (int lag = 1; lag <= lagCount; ++lag) {
        const double value = r[static_cast<std::size_t>(lag - 1)];
        q0 += value * value;
        // The standard error of a lag when the series is random: 0.1 for 100 residuals.
        double se = 1 / std::sqrt(n);
        if (options_.ExpandingLimits) {
            if (lag > 1)
                expansion += r[static_cast<std::size_t>(lag - 2)] * r[static_cast<std::size_t>(lag - 2)];
            se *= std::sqrt(1 + 2 * expansion);
        }
        table_.KeepRoom(1, heading);
        table_.Row({Format(lag, "###"), Format(value, pattern), Format(value / se, pattern),
                    Format(se, pattern), Format(2 * se, pattern)});
    }
    table_.Line();
    // The Box-Pierce statistic: the sum of the squared autocorrelations times the length of the
    // series, tested with one degree of freedom for each lag.
    const double q = q0 * n;
    const double probability = ProbabilityOfChiSquare(q, lagCount);
    table_.KeepRoom(5);
    const std::string summary = "###0." + std::string(static_cast<std::size_t>(dp), '0');
    table_.Line("Number of Residuals =" + PrintNumber(n));
    table_.Line("Standard Deviation of the Residuals = " + Format(std::sqrt(residualVariance_), summary));
    if (const auto dw = stats::DurbinWatson(residuals_))
        table_.Line("Durbin-Watson Statistic = " + Value(*dw));
    table_.Line("Box-Pierce Chi-Square Statistic (DF=" + IntegerText(lagCount) + ") = " + Format(q, summary));
    table_.Line("Probability = " + Format(probability, summary));
}

// Drives one attempt from the options to the finished document. Each early return has to leave the
// document either finished or discarded.
RunEnd StepwiseRun::Run() {
    if (!SetUp()) return RunEnd::Done;
    ProcedureState& s = run_.Procedure;
    // The variable list: the independents, then the dependent.
    for (const std::string& item : SplitList(s.CurrentVariable2)) {
        // Blank items would otherwise be read as number 0, which stands for the record number.
        if (Trim(item).empty()) continue;
        vars_.push_back(Describe(static_cast<int>(Val(item))));
    }
    // The dependent goes last, which is what makes k_ its index everywhere.
    vars_.push_back(Describe(static_cast<int>(Val(s.CurrentVariable1))));
    k_ = static_cast<int>(vars_.size()) - 1;
    const VariableInfo& dv = vars_.back();
    w_.ExpandedTitle = s.ProcedureTitle;
    ReplaceFirst(w_.ExpandedTitle, "(#)", dv.Caption);
    s.TOCEntry = !w_.ExpandedTitle.empty() ? w_.ExpandedTitle : "Multiple Regression: " + dv.Caption;
    s.TOCEntry += "\t" + Str(w_.PageNumber);
    if (!frame_.OpenResults()) return RunEnd::Done;

    std::string alpha;
    for (const VariableInfo& v : vars_)
        if (v.Alpha) alpha += (alpha.empty() ? "" : ", ") + IntegerText(v.Original);
    // Checked before the data is read. When a list is both alphabetic and too long, the message
    // about the alpha variables is the one shown.
    if (!alpha.empty() || k_ > kMaxIndependent || k_ < 1) {
        table_.Line();
        if (!alpha.empty())
            table_.Line("The following variables were alpha: " + alpha + ". All variables must be numeric.");
        else
            table_.Line("A multiple regression takes 1 to 200 independent variables.");
        frame_.FinishResults();
        return RunEnd::Done;
    }
    frame_.WriteHeading(w_.ExpandedTitle);

    // Runs once, or twice when outliers are to be treated: a restart is possible only while
    // outlierPass_ is below 0, and PrepareOutlierPass sets it to 0.
    for (;;) {
        if (!ReuseSums()) {
            if (options_.MeanSubstitution && !SubstitutionPass()) {
                // A stopped or failed pass has discarded the document.
                if (!frame_.DiscardWhenStopped() && frame_.IsOpen()) frame_.FinishResults();
                return RunEnd::Done;
            }
            if (!MainPass()) return RunEnd::Done;
            // Kept from the first reading only, and before the square roots below are taken, so
            // that a later attempt begins with the same state as after its own reading.
            if (outlierPass_ < 0)
                sums_ =
                    StepwiseSums{caseCount_,    missingCount_, substitutionCount_, substitutionMeans_, means_,
                                 originSpread_, cross_,        dependentWidth_};
        }
        const int dp = std::max(options_.DecimalPlaces, 1);
        valueFormat_ = Hashes(dependentWidth_) + "0." + Hashes(dp - 1) + "0";
        // Leaves at least one degree of freedom for error even with every variable in the
        // equation: 5 independents need 7 cases.
        if (caseCount_ - k_ < 2) {
            table_.Line();
            table_.Line("* * *  N O T   E N O U G H   C A S E S  * * *");
            table_.Line("The number of records analyzed must be at least 2 greater");
            table_.Line("than the number of independent variables.");
            s.PassCount = 0;
            frame_.FinishResults();
            return RunEnd::Done;
        }
        sds_.assign(vars_.size(), 0.0);
        for (std::size_t i = 0; i < vars_.size(); ++i) {
            const auto ii = static_cast<Eigen::Index>(i);
            // Through the origin this is the mean square about 0, since the cross-products are
            // raw; otherwise it is the usual variance.
            const double s2 = cross_(ii, ii) / (caseCount_ - 1);
            if (s2 > 0)
                sds_[i] = std::sqrt(s2);
            else
                constantFound_ = true;
            if (options_.ForceZeroConstant && originSpread_[i] > 0)
                originSpread_[i] = std::sqrt(originSpread_[i]);
        }

        WriteTitleBlock();
        WriteVariablesTable();
        // A variable without spread would be a divisor of 0 in the raw coefficients, so the run
        // ends after the table that shows it.
        if (constantFound_) {
            table_.Line("* * *  At least one independent variable is a constant.  * * *");
            table_.Line();
            frame_.FinishResults();
            return RunEnd::Done;
        }
        if (options_.PrintSteps) table_.Line();
        ConvertToCorrelations();
        forced_ = static_cast<int>(std::clamp(options_.ForcedCount, 0.0, double(kMaxIndependent)));
        // With every variable forced nothing is selected, so the step reports and the summary of
        // steps are turned off.
        if (forced_ >= k_) {
            forced_ = k_;
            options_.PrintSteps = false;
            options_.SummaryTable = false;
        }
        const SelectionEnd end = Select();
        if (end == SelectionEnd::Stopped) {
            frame_.Discard();
            return RunEnd::Done;
        }
        if (end == SelectionEnd::Singular) {
            if (!singular_) { // forced: the message is written
                frame_.FinishResults();
                return RunEnd::Done;
            }
            ErrorEnd("* * *  M A T R I X  I S  S I N G U L A R  * * *");
            frame_.FinishResults();
            return RunEnd::Done;
        }
        // With some variables left unforced, the document so far is thrown away and the caller
        // starts again with every one forced. When they were already forced there is nothing more
        // to try, and the run ends with a message.
        if (equationSize_ == 0 && end == SelectionEnd::Normal) {
            table_.Line();
            table_.Line("No variables met the significance level for entry.");
            if (forced_ >= k_) {
                table_.Text("No variables were entered into the equation.");
                s.PassCount = 0;
                frame_.FinishResults();
                return RunEnd::Done;
            }
            frame_.Discard();
            return RunEnd::RestartAllForced;
        }
        // Uses the number of variables that ended in the equation, so it can be found only after
        // the selection. Without a value it becomes 0 and the intervals have no width.
        criticalT_ =
            stats::CriticalTOfPercent(options_.ConfidenceLevel, caseCount_ - equationSize_ - 1).value_or(0.0);
        if (end == SelectionEnd::StepLimit) {
            table_.Line();
            table_.Line("Maximum number of steps reached.");
        } else if (options_.PrintSteps) {
            table_.Line();
            table_.Line("No other variables met the significance level for entry or removal");
        }
        if (options_.SummaryTable) WriteSummaryTable();
        bool restart = false;
        // The order matters: WriteStatistics fills the coefficients and F values that the tables,
        // the matrices and the residual pass go on to read.
        if (WriteStatistics()) {
            if (options_.RegressionCoefficients) WriteCoefficientsTable();
            // The residual pass runs whenever a table, the outliers or the saved
            // variables need it, not only with the two tables.
            if (WriteMatrices()) {
                bool fine = true;
                if (options_.AutocorrelationTable || options_.DataTable || options_.OutlierHandling != 0 ||
                    options_.SaveResiduals)
                    fine = ResidualPass();
                if (fine && options_.AutocorrelationTable) WriteAutocorrelationTable();
                // Outliers found in the first pass and to be treated: the run
                // goes on with them deleted or adjusted, and only that pass saves.
                restart = fine && outlierPass_ < 0 && options_.OutlierHandling != 0 && !outliers_.empty();
                if (fine && !restart && options_.SaveResiduals) fine = SaveVariables();
                if (fine && !restart && options_.PredictMode) WritePredictionModel();
            }
        }
        if (restart && !run_.StopRequested()) {
            PrepareOutlierPass();
            continue;
        }
        // A stop discards the document; otherwise it is finished only if it is still open.
        if (frame_.DiscardWhenStopped()) return RunEnd::Done;
        // A failed pass over the data has discarded the document.
        if (frame_.IsOpen()) frame_.FinishResults();
        return RunEnd::Done;
    }
}

std::optional<double> StepwiseRun::TreatedDependent(int64_t line, std::optional<double> y,
                                                    bool& adjusted) const {
    adjusted = false;
    // Outside the pass with outliers treated, and for a missing dependent, the value goes through
    // unchanged.
    if (outlierPass_ != 0 || !y) return y;
    const auto found = outliers_.find(line);
    if (found == outliers_.end()) return y;
    // Handling 1 deletes; another handling that recorded outliers puts the stored replacement in
    // their place.
    if (options_.OutlierHandling == 1) return std::nullopt;
    adjusted = true;
    return found->second;
}

// The pass with the outliers treated: the variables of the equation, all
// forced, on a new page of the same document; every sum starts again.
void StepwiseRun::PrepareOutlierPass() {
    // The reported indexes refer to the present list and swept matrix, so the variables are picked
    // out before either is replaced. The positions then change: variables 0 and 3 of the old list
    // become 0 and 1.
    std::vector<VariableInfo> kept;
    for (int j : ReportedVariables())
        kept.push_back(vars_[static_cast<std::size_t>(j)]);
    kept.push_back(vars_.back());
    vars_ = std::move(kept);
    k_ = static_cast<int>(vars_.size()) - 1;
    // Forcing the kept variables fixes the equation, so the second pass shows the effect of the
    // outliers and not of a new selection.
    options_.ForcedCount = k_;
    outlierPass_ = 0;
    titleSuffix_ = options_.OutlierHandling == 1 ? " (Outliers Deleted)" : " (Outliers Adjusted)";
    caseCount_ = missingCount_ = substitutionCount_ = 0;
    dependentWidth_ = 0;
    constantFound_ = false;
    // Back to the single blank step 0. The outliers themselves are kept, since TreatedDependent
    // looks them up while the data is read again.
    steps_.assign(1, StepRecord{});
    equationSize_ = stepAction_ = lastVariable_ = 0;
    singular_ = false;
    residuals_.clear();
    halfWidth_ = 0;
    table_.NewPage();
}

} // namespace

// Entry point of the procedure: makes one attempt and, when that asks for it, a second one.
void RunMultipleRegression(RunContext& run) {
    std::optional<int> forced;
    std::optional<StepwiseSums> sums;
    // No variable met the entry rule: the procedure runs once more with every
    // variable forced, from the sums of the first run, and only that run's
    // results remain.
    for (int start = 0; start < 2; ++start) {
        // A new object for each attempt, so only the forced count and the sums carry over. The
        // second attempt forces the whole list and cannot ask for another restart, which bounds
        // the loop at two.
        StepwiseRun pass(run, forced, std::move(sums));
        if (pass.Run() != RunEnd::RestartAllForced) return;
        // Both values are taken out here because the object ends with the loop body; the sums are
        // moved to avoid copying the matrix.
        forced = pass.IndependentCount();
        sums = std::move(pass.Sums());
    }
}
