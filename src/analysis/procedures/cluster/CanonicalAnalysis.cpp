#include "analysis/procedures/cluster/CanonicalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/AnalysisVariables.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ListVariables.h"
#include "analysis/procedures/PanelTable.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/SavedLines.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/cluster/BlockTables.h"
#include "analysis/procedures/cluster/CanonicalOptions.h"
#include "analysis/procedures/cluster/CommaLists.h"
#include "analysis/stats/CanonicalCorrelation.h"
#include "analysis/stats/Distributions.h"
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

constexpr const char* kSingular = "Matrix is singular. Can't perform analysis.";

using Variable = ListVariable;

// Fixed decimals with at least one digit before the point; nothing for a
// value that has none.
std::string Fixed(double value, int decimals) {
    if (!std::isfinite(value)) return "";
    return FixedDecimals(value, decimals);
}

std::string JoinList(const std::vector<std::string>& parts) {
    std::string list;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!list.empty()) list += ",";
        list += part;
    }
    return list;
}

class CanonicalRun {
public:
    explicit CanonicalRun(RunContext& run)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kCanonicalOptionTable, FrameStyleOf(ZoomRounding::Down, true)), table_(run.Writer) {}
    void Run();

private:
    bool SetUp();
    std::string ReadVariables(const std::string& list);
    bool ReadValues(const CaseReader& cases, std::vector<double>& x, double* substituted) const;
    bool FirstPass();
    bool MainPass();

    std::string Shown(std::size_t position) const { return "V" + IntegerText(vars_[position].Original); }
    std::string Value(double x) const { return Fixed(x, o_.DecimalPlaces); }
    int32_t WidestLabel() const;

    void PrintVariables();
    bool PrintCorrelations();
    void PrintRSquared(const std::vector<double>& squared);
    bool PrintWeights(const stats::CanonicalSolution& s);
    bool PrintLoadings(const stats::Matrix& loadings, int set);
    void PrintRedundancy(const stats::Vector& extracted, const stats::Vector& redundancy, int set);
    void PrintRao(const stats::CanonicalSolution& s, const std::vector<stats::RaoTest>& tests);
    bool SaveScores(const stats::CanonicalSolution& s);
    BlockLayout Layout() const;

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    CanonicalOptions o_;
    float fontSize_ = 10;
    std::string expandedTitle_;

    std::vector<Variable> vars_;
    std::size_t n_ = 0;
    int k1_ = 0, k2_ = 0;
    std::vector<double> substitutes_, validWeights_;
    double valid_ = 0, missing_ = 0, substitutions_ = 0;
    std::vector<double> means_, sd_;
    stats::Matrix deviations_;
    stats::Matrix correlations_;
};

bool CanonicalRun::SetUp() {
    ProcedureState& s = run_.Procedure;
    s.SavedVariablesWritten = 0;
    const bool started = frame_.Start(
        [&](const PrintOptions& print, const ProcedureOptionTexts& texts) -> std::optional<double> {
            o_.Zoom = print.zoom;
            texts.Each([&](std::string_view text) { ApplyCanonicalOptionText(o_, text, texts.LocalZoom); });
            ZoomTableWidths(o_);
            return o_.Zoom;
        });
    if (!started) return false;
    if (o_.FileHandling != 0) s.SavedVariablesHandling = o_.FileHandling;
    fontSize_ = frame_.FontSize();
    s.SavedVariablesPath = JoinPath(run_.Settings.ProjectPath, writer_.LoginName() + "-Residuals");
    return true;
}

std::string CanonicalRun::ReadVariables(const std::string& list) {
    std::string alpha;
    const int count = list.empty() ? 0 : static_cast<int>(std::count(list.begin(), list.end(), ',')) + 1;
    for (int k = 0; k < count; ++k)
        vars_.push_back(MakeListVariable(run_.Codebook, run_.Procedure,
                                         static_cast<int>(GetListValue(k, list)), o_.Labeling, alpha));
    return alpha;
}

bool CanonicalRun::ReadValues(const CaseReader& cases, std::vector<double>& x, double* substituted) const {
    return ReadListValues(cases, vars_, n_, o_.MeanSubstitution ? &substitutes_ : nullptr, x, substituted);
}

bool CanonicalRun::FirstPass() {
    CaseReader cases(CaseSourceOf(run_, FrequencyWeights()));
    if (!frame_.OpenCases(cases)) return false;
    AddListFields(cases, vars_);
    std::vector<double> sums(n_, 0), weights(n_, 0);
    while (cases.Next()) {
        const double w = cases.Weight();
        for (std::size_t i = 0; i < n_; ++i) {
            const Variable& v = vars_[i];
            const std::optional<double> x = ListValue(cases, v);
            if (!x) continue;
            sums[i] += w * *x;
            weights[i] += w;
        }
    }
    if (!frame_.EndOfPass(cases.End(), cases.Error())) return false;
    validWeights_ = weights;
    substitutes_.assign(n_, 0);
    // Every variable gets its own mean, whatever its label says.
    for (std::size_t i = 0; i < n_; ++i)
        if (weights[i] > 0) substitutes_[i] = RoundToFifteenDigits(sums[i] / weights[i]);
    return true;
}

bool CanonicalRun::MainPass() {
    CaseReader cases(CaseSourceOf(run_, FrequencyWeights()));
    if (!frame_.OpenCases(cases)) return false;
    AddListFields(cases, vars_);
    const auto m = static_cast<stats::Index>(n_);
    means_.assign(n_, 0);
    deviations_ = stats::Matrix::Zero(m, m);
    std::vector<double> x(n_), d(n_), weighted(n_);
    // Without mean substitution the one pass also tells which variables
    // have data at all.
    const bool countPresent = !o_.MeanSubstitution;
    if (countPresent) validWeights_.assign(n_, 0);
    // A record of `fullLength` bytes or more holds every variable's field,
    // which is then cut from it without further checks (as CutField would).
    std::vector<std::size_t> from(n_), width(n_);
    std::size_t fullLength = 0;
    for (std::size_t i = 0; i < n_; ++i) {
        if (vars_[i].Number <= 0) continue;
        const DataField field = vars_[i].Field;
        from[i] = field.start > 1 ? static_cast<std::size_t>(field.start - 1) : 0;
        width[i] = field.width > 0 ? static_cast<std::size_t>(field.width) : 0;
        fullLength = width[i] == 0 ? std::numeric_limits<std::size_t>::max()
                                   : std::max(fullLength, from[i] + width[i]);
    }
    double* const deviations = deviations_.data();
    const auto rows = static_cast<std::size_t>(deviations_.rows());
    while (cases.Next()) {
        const double w = cases.Weight();
        double substituted = 0;
        // Without substitution each field is read once: what it counts
        // towards and, when the case is complete, its value.
        bool complete = true;
        const std::string_view record = cases.Record();
        const bool holdsAll = record.size() >= fullLength;
        if (countPresent)
            for (std::size_t i = 0; i < n_; ++i) {
                const std::optional<double> value =
                    holdsAll && vars_[i].Number > 0
                        ? ReadFieldValue(std::string_view(record.data() + from[i], width[i]))
                        : ListValue(cases, vars_[i]);
                if (value) {
                    validWeights_[i] += w;
                    x[i] = *value;
                } else {
                    complete = false;
                }
            }
        if (countPresent ? !complete : !ReadValues(cases, x, &substituted)) {
            missing_ += w;
            continue;
        }
        substitutions_ += w * substituted;
        if (w == 0) continue;
        valid_ += w;
        for (std::size_t i = 0; i < n_; ++i) {
            d[i] = x[i] - means_[i];
            means_[i] += w * d[i] / valid_;
        }
        // The upper triangle, column by column: each sum gets one term, w
        // times the deviation from the new mean times that from the old.
        for (std::size_t i = 0; i < n_; ++i)
            weighted[i] = w * (x[i] - means_[i]);
        for (std::size_t j = 0; j < n_; ++j) {
            double* const column = deviations + j * rows;
            const double dj = d[j];
            std::size_t i = 0;
#if defined(__SSE2__)
            // Two sums at once: the same products and additions, lane by lane.
            const __m128d djPair = _mm_set1_pd(dj);
            for (; i + 1 <= j; i += 2)
                _mm_storeu_pd(column + i, _mm_add_pd(_mm_loadu_pd(column + i),
                                                     _mm_mul_pd(_mm_loadu_pd(weighted.data() + i), djPair)));
#endif
            for (; i <= j; ++i)
                column[i] += weighted[i] * dj;
        }
    }
    if (!frame_.EndOfPass(cases.End(), cases.Error())) return false;
    deviations_.triangularView<Eigen::StrictlyLower>() =
        deviations_.transpose().triangularView<Eigen::StrictlyLower>();
    return true;
}

int32_t CanonicalRun::WidestLabel() const {
    int32_t widest = 0;
    for (const Variable& v : vars_)
        widest = std::max(widest, writer_.MeasureTextWidth(v.Label, fontSize_));
    return widest;
}

BlockLayout CanonicalRun::Layout() const {
    BlockLayout layout;
    layout.LabelWidth = o_.LabelWidth;
    layout.ColumnSpacing = o_.ColumnSpacing;
    layout.ColumnWidth = o_.ColumnWidth;
    layout.TitleFontSize = run_.Settings.ResultsFontSize;
    layout.FontSize = fontSize_;
    return layout;
}

// --- Variables in the analysis ------------------------------------------------

void CanonicalRun::PrintVariables() {
    AnalysisVariables table;
    table.Descriptives = o_.Descriptives;
    table.StatisticWidth = o_.StatisticWidth;
    table.ColumnSpacing = o_.ColumnSpacing;
    table.Headings = {"Set"};
    for (std::size_t i = 0; i < n_; ++i)
        table.Variables.push_back({Shown(i),
                                   vars_[i].Label,
                                   {PrintNumber(static_cast<int>(i) < k1_ ? 1 : 2)},
                                   o_.Descriptives ? Value(means_[i]) : "",
                                   o_.Descriptives ? Value(sd_[i]) : ""});
    table.CountLines = {"Number of Variables In Set 1 :" + PrintNumber(k1_),
                        "Number of Variables In Set 2 :" + PrintNumber(k2_)};
    table.Valid = valid_;
    table.Missing = missing_;
    table.Substitutions = substitutions_;
    table.MeanSubstitution = o_.MeanSubstitution;
    table.ResponsePercent = Fixed(100 * valid_ / (valid_ + missing_), 1);
    PrintAnalysisVariables(frame_, table_, fontSize_, table);
}

bool CanonicalRun::PrintCorrelations() {
    const int d = o_.DecimalPlaces;
    const double df = valid_ - 2;
    PanelTable t;
    t.Title = "Simple Correlation Matrix";
    t.TitleFont = BodyFontRTF(2.0 * run_.Settings.ResultsFontSize);
    t.BodyFont = BodyFontRTF(2.0 * fontSize_);
    t.FontSize = fontSize_;
    t.Paging = PanelPaging::FlowingRows;
    t.LabelWidth = static_cast<int32_t>(o_.LabelWidth * 1440);
    t.SecondWidth = 600;
    t.Pitch = PanelPitch(o_.ColumnSpacing, o_.ColumnWidth);
    t.Columns = static_cast<int>(n_) - 1;
    t.LastRow = static_cast<int>(n_);
    t.Shape = PanelShape::BelowDiagonal;
    t.LinesPerRow = o_.CorrelationProbabilities ? 2 : 1;
    t.Spacer = o_.SpacerRows || o_.CorrelationProbabilities;
    t.Headers = {[&](int c) { return Shown(static_cast<std::size_t>(c - 1)); }};
    t.RowLabel = [&](int r, int line) {
        return line == 1 ? Shown(static_cast<std::size_t>(r - 1)) : std::string();
    };
    t.Second = [&](int, int line) {
        return o_.CorrelationProbabilities ? std::string(line == 1 ? " r " : " p ") : std::string();
    };
    t.Cell = [&](int r, int c, int line) -> std::string {
        if (c >= r) return "";
        const double rho = correlations_(r - 1, c - 1);
        if (line == 1) return Fixed(rho, d);
        // A perfect correlation is certain: no t to divide by.
        if (std::abs(rho) >= 1) return Fixed(0, std::max(d, 3));
        if (df < 1) return "";
        const double tv = rho * std::sqrt(df) / std::sqrt(1 - rho * rho);
        return Fixed(ProbabilityOfT(tv, df), std::max(d, 3));
    };
    if (PrintPanelTable(writer_, t, [this] { return frame_.Stopped(); })) return true;
    frame_.Discard();
    return false;
}

void CanonicalRun::PrintRSquared(const std::vector<double>& squared) {
    const int32_t spacing = ColumnGap(o_.ColumnSpacing * 1440);
    int32_t width = o_.StatisticWidth;
    for (const double r2 : squared)
        width = std::max(width, writer_.MeasureTextWidth(Value(r2), fontSize_));
    const int32_t label =
        std::max<int32_t>(std::min(WidestLabel(), w_.PrintableWidth - 1080 - 3 * (width + spacing)), 720);
    const int32_t x1 = 1080 + label + spacing + width;
    const int32_t x2 = x1 + spacing + width;
    table_.Text(BodyFontRTF(2.0 * fontSize_));
    if (!frame_.Room(8)) {
        table_.NewPage();
    } else {
        table_.BlankLines(2);
    }
    const auto heading = [&] {
        table_.UnderlinedLine("R-Squared Table");
        table_.BlankLines(1);
        table_.Stops({{x1, CellAlign::Right}, {x2, CellAlign::Right}});
        table_.UnderlinedRow({"Variable", "IV's From Set", "R-Squared"});
        table_.Stops({{1080, CellAlign::Left}, {x1, CellAlign::Right}, {x2, CellAlign::Right}});
    };
    heading();
    WrappedLineArray lines{};
    for (std::size_t k = 0; k < n_; ++k) {
        const int count = std::max(writer_.WrapLabel(vars_[k].Label, fontSize_, label, lines), 1);
        if (!frame_.Room(count)) {
            table_.NewPage();
            heading();
        }
        table_.Text(Shown(k));
        for (int i = 1; i < count; ++i)
            table_.IndentedLine(Plain(lines[static_cast<std::size_t>(i)]));
        table_.Row({"", Plain(lines[static_cast<std::size_t>(count)]),
                    PrintNumber(static_cast<int>(k) < k1_ ? 2 : 1), Value(squared[k])});
    }
}

bool CanonicalRun::PrintWeights(const stats::CanonicalSolution& s) {
    BlockTable t;
    t.Title = "Standardized Coefficients for Canonical Variables";
    t.Rows = k1_ + k2_;
    t.Columns = k2_;
    t.Heading = [](int c) { return "CANO" + IntegerText(c); };
    t.RowLabel = [&](int r) { return Shown(static_cast<std::size_t>(r - 1)); };
    t.Cell = [&](int r, int c) {
        return Value(r <= k1_ ? s.SetOneWeights(r - 1, c - 1) : s.SetTwoWeights(r - 1 - k1_, c - 1));
    };
    t.GroupBefore = [&](int r) {
        if (r == 1) return std::string("Set 1");
        if (r == k1_ + 1) return std::string("Set 2");
        return std::string();
    };
    if (PrintBlockTable(writer_, frame_, Layout(), t)) return true;
    frame_.Discard();
    return false;
}

bool CanonicalRun::PrintLoadings(const stats::Matrix& loadings, int set) {
    BlockTable t;
    t.Title = std::string("Canonical Variable Loadings for the ") + (set == 1 ? "First" : "Second") +
              " Set of Variables";
    t.Rows = set == 1 ? k1_ : k2_;
    t.Columns = k2_;
    const int offset = set == 1 ? 0 : k1_;
    t.Heading = [](int c) { return "CANO" + IntegerText(c); };
    t.RowLabel = [&](int r) { return Shown(static_cast<std::size_t>(offset + r - 1)); };
    t.Cell = [&](int r, int c) { return Value(loadings(r - 1, c - 1)); };
    if (PrintBlockTable(writer_, frame_, Layout(), t)) return true;
    frame_.Discard();
    return false;
}

void CanonicalRun::PrintRedundancy(const stats::Vector& extracted, const stats::Vector& redundancy, int set) {
    const std::string self = set == 1 ? "First" : "Second";
    const std::string other = set == 1 ? "Second" : "First";
    table_.Text(BodyFontRTF(2.0 * run_.Settings.ResultsFontSize));
    if (!frame_.Room(k2_ + 6)) {
        table_.NewPage();
    } else {
        table_.BlankLines(2);
    }
    const auto heading = [&] {
        table_.UnderlinedLine("Redundancy Table for " + self + " Set of Variables, Given the " + other +
                              " Set");
        table_.BlankLines(1);
        table_.Stops({{2160, CellAlign::Centre}, {5040, CellAlign::Centre}, {5760, CellAlign::Right}});
        table_.Row({"", "Proportion of Total", "Redundancy of " + self + " Set,"});
        table_.UnderlinedRow({"Factor", "Variance Extracted", "Given the " + other + " Set", ""});
        table_.Stops({{2520, CellAlign::Right}, {5760, CellAlign::Right}});
    };
    heading();
    double totalExtracted = 0, totalRedundancy = 0;
    for (int k = 0; k < k2_; ++k) {
        if (!frame_.Room(2)) {
            table_.NewPage();
            heading();
        }
        // A variate without a set-1 counterpart adds nothing.
        if (std::isfinite(extracted(k))) totalExtracted += extracted(k);
        if (std::isfinite(redundancy(k))) totalRedundancy += redundancy(k);
        table_.Row({"CANO" + IntegerText(k + 1), Value(extracted(k)), Value(redundancy(k))});
    }
    table_.Row({"Total", Value(totalExtracted), Value(totalRedundancy)});
}

void CanonicalRun::PrintRao(const stats::CanonicalSolution& s, const std::vector<stats::RaoTest>& tests) {
    const int m = k2_;
    if (!frame_.Room(m + 4)) {
        table_.NewPage();
    } else {
        table_.BlankLines(2);
    }
    // Six right-aligned columns 1440 twips apart from 2520, moved left as
    // far as the last must be to end within the line (the Wilks' lambdas
    // at 9720 wrapped under the first column on a 9360-twip line).
    const int32_t shift = std::min<int32_t>(0, w_.PrintableWidth - 9720);
    std::vector<TabStop> stops;
    for (int k = 0; k < 6; ++k)
        stops.push_back({2520 + 1440 * k + shift, CellAlign::Right});
    const auto heading = [&] {
        table_.UnderlinedLine("Rao's F-Statistic with Successive Roots Removed");
        table_.BlankLines(1);
        table_.Stops(stops);
        table_.Row({"Roots", "Canonical", "Canonical", "Rao's", "", "", "Wilk's"});
        table_.UnderlinedRow({"Removed", "Correlation", "R-Squared", "F-Statistic", "DF", "Prob.", "Lambda"});
        table_.Stops(stops);
    };
    heading();
    const int d = o_.DecimalPlaces;
    for (int k = 0; k < m; ++k) {
        if (!frame_.Room(1)) {
            table_.NewPage();
            heading();
        }
        const stats::RaoTest& t = tests[static_cast<std::size_t>(k)];
        table_.Row({IntegerText(k), Value(s.Correlations(k)), Value(s.Roots(k)), Value(t.F),
                    IntegerText(static_cast<int64_t>(t.Df1)) + " & " + Fixed(t.Df2, 1),
                    Fixed(t.Probability, std::max(d, 3)), Value(t.Lambda)});
    }
}

bool CanonicalRun::SaveScores(const stats::CanonicalSolution& s) {
    ProcedureState& state = run_.Procedure;
    const int d = o_.DecimalPlaces;
    const int width = d + 4;
    std::string codebook = "VersionNumber = " + ProgramVersionText() + "\r\n";
    for (int k = 1; k <= 2; ++k) {
        codebook += "\r\nName = Canon-Set" + IntegerText(k) + "\r\n";
        codebook += "Format = N" + IntegerText(width) + "." + IntegerText(d) + "\r\n";
        codebook += "StartingColumn =" + PrintNumber(1 + (k - 1) * width) + "\r\n";
        codebook += "Question = Canonical Variable Pair - Set " + IntegerText(k) + "\r\n";
        codebook += "Response = \r\nMissingAllowed = 1\r\nCapsLock = 0\r\nAutoAdvance = 1\r\n";
    }
    const auto failed = [&](const std::string& error) {
        table_.Line();
        table_.Line(Plain("The canonical variable pair could not be saved: " + error));
        return true;
    };
    // Every record gets its line, whatever its weight, so line i is record i.
    CaseSource source = CaseSourceOf(run_, FrequencyWeights());
    source.WeightField.reset();
    CaseReader cases(source);
    if (!cases.Open()) return failed(cases.Error());
    AddListFields(cases, vars_);
    SafeFileWriter out;
    FileResult result = out.Open(state.SavedVariablesPath + ".dat");
    std::vector<double> x(n_);
    const std::string blank(static_cast<std::size_t>(width), ' ');
    const auto field = [&](double score) {
        const std::string text = Fixed(score, d);
        // A score too wide for its field is saved as missing rather than
        // shifting the next one.
        if (text.empty() || static_cast<int>(text.size()) > width) return blank;
        return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
    };
    while (result && cases.Next()) {
        std::string line;
        if (!ReadValues(cases, x, nullptr)) {
            line = blank + blank;
        } else {
            double one = 0, two = 0;
            for (int i = 0; i < k1_; ++i) {
                const auto ii = static_cast<std::size_t>(i);
                one += s.SetOneWeights(i, 0) * (x[ii] - means_[ii]) / sd_[ii];
            }
            for (int i = 0; i < k2_; ++i) {
                const auto ii = static_cast<std::size_t>(k1_ + i);
                two += s.SetTwoWeights(i, 0) * (x[ii] - means_[ii]) / sd_[ii];
            }
            line = field(one) + field(two);
        }
        result = out.Write(line + "\r\n");
    }
    // Not the frame's EndOfPass: the half-written file is abandoned first,
    // and a failure is a line of the document, not the run's error.
    if (cases.End() == CaseEnd::Stopped) {
        out.Abort();
        frame_.Discard();
        return false;
    }
    if (cases.End() == CaseEnd::Failed) {
        out.Abort();
        return failed(cases.Error());
    }
    // The codebook and the data file replace the old ones together.
    if (result) result = CommitSavedVariables(state, out, codebook);
    if (!result) return failed(result.Message);
    state.SavedVariablesWritten = -1;
    return true;
}

void CanonicalRun::Run() {
    if (!SetUp()) return;
    ProcedureState& s = run_.Procedure;
    // The larger set is set 1; of equal sets the one given second.
    std::string first = s.CurrentVariable1, firstRest = s.VariableList1;
    std::string second = s.CurrentVariable2, secondRest = s.VariableList2;
    if (!(s.List1Count > s.List2Count)) {
        std::swap(first, second);
        std::swap(firstRest, secondRest);
    }
    const std::string list = JoinList({first, firstRest, second, secondRest});
    const std::string alpha = ReadVariables(list);
    n_ = vars_.size();
    k1_ = CountSetVariables(firstRest);
    k2_ = CountSetVariables(secondRest);
    expandedTitle_ = s.ProcedureTitle;
    ReplaceFirst(expandedTitle_, "(#)", "");
    w_.ExpandedTitle = expandedTitle_;
    s.TOCEntry = (!expandedTitle_.empty() ? expandedTitle_ : std::string("Canonical Correlation")) + "\t" +
                 Str(w_.PageNumber);
    const auto failEarly = [&](const std::string& message) {
        if (!frame_.OpenResults()) return;
        frame_.WriteHeading(expandedTitle_);
        frame_.FailInResultsKeepingMessage(message);
    };
    if (!alpha.empty())
        return failEarly("The following variables were alpha: " + alpha + ". All variables must be numeric.");
    if (k1_ < 2) return failEarly("The first set does not contain at least 2 variables.");
    if (k2_ < 2) return failEarly("The second set does not contain at least 2 variables.");
    if (k1_ + k2_ != static_cast<int>(n_)) return failEarly("Missing variable list.");
    // The means to substitute need a pass of their own.
    if ((o_.MeanSubstitution && !FirstPass()) || !MainPass()) return;
    for (std::size_t i = 0; i < n_; ++i)
        if (validWeights_[i] < 1e-14)
            return failEarly("There is no numerical data for independent variable " + Shown(i) + ".");
    if (valid_ - k1_ - k2_ < 2)
        return failEarly("The number of records must be greater than the number of variables.");
    sd_.assign(n_, 0);
    std::optional<std::size_t> constant;
    for (std::size_t i = 0; i < n_; ++i) {
        const double v =
            deviations_(static_cast<stats::Index>(i), static_cast<stats::Index>(i)) / (valid_ - 1);
        if (v < 1e-14)
            constant = i;
        else
            sd_[i] = std::sqrt(v);
    }
    if (constant)
        return failEarly("The standard deviation of independent variable " + Shown(*constant) + " is zero.");
    const auto m = static_cast<stats::Index>(n_);
    correlations_ = stats::Matrix::Identity(m, m);
    for (stats::Index i = 0; i < m; ++i)
        for (stats::Index j = i + 1; j < m; ++j)
            correlations_(i, j) = correlations_(j, i) =
                deviations_(i, j) / std::sqrt(deviations_(i, i) * deviations_(j, j));

    if (!frame_.OpenResults()) return;
    frame_.WriteHeading(expandedTitle_);
    PrintVariables();
    if (frame_.DiscardWhenStopped()) return;
    if (o_.SimpleCorrelations && !PrintCorrelations()) return;
    if (o_.RSquared) {
        const std::vector<double> squared = stats::SquaredMultipleCorrelations(correlations_, k1_, k2_);
        if (squared.empty()) return frame_.FailInResultsKeepingMessage(kSingular);
        PrintRSquared(squared);
    }
    const stats::CanonicalSolution solution = stats::SolveCanonical(correlations_, k1_, k2_);
    if (solution.Singular) return frame_.FailInResultsKeepingMessage(kSingular);
    if (o_.Coefficients && !PrintWeights(solution)) return;
    if (o_.Loadings && !PrintLoadings(solution.SetOneLoadings, 1)) return;
    if (o_.Redundancy) PrintRedundancy(solution.SetOneExtracted, solution.SetOneRedundancy, 1);
    if (o_.Loadings && !PrintLoadings(solution.SetTwoLoadings, 2)) return;
    if (o_.Redundancy) PrintRedundancy(solution.SetTwoExtracted, solution.SetTwoRedundancy, 2);
    const std::vector<stats::RaoTest> tests = stats::RaoTests(solution.Roots, k1_, k2_, valid_);
    if (o_.RaoTable) PrintRao(solution, tests);
    if (o_.SavePair && !SaveScores(solution)) return;
    frame_.FinishResults();
}

} // namespace

void RunCanonicalCorrelation(RunContext& run) {
    CanonicalRun(run).Run();
}
