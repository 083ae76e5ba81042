/*
 * Fits a line between two variables of the data file, prints the tables asked for, and writes the
 * residual and prediction files. Run drives the steps: options, data pass, fit, tables, files. The
 * data pass gathers raw statistics and field widths along with either stored cases or sums for the
 * fit. Tables that need single cases ask the model, which gets them from its stored cases, a
 * compact case file or a second pass over the data. Later steps read the model, the critical t and
 * the formats, so they must come in Run's order.
 */
#include "analysis/procedures/regression/Regression.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/SavedLines.h"
#include "analysis/procedures/regression/RegressOptions.h"
#include "analysis/procedures/regression/RegressionFiles.h"
#include "analysis/procedures/regression/RegressionModel.h"
#include "analysis/stats/Distributions.h"
#include "analysis/stats/LeastSquares.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookTables.h"

namespace {

constexpr int32_t kLabelTab = 720;
// Both distances are in the unit of PrintableWidth and MeasureTextWidth, with which they are added
// and compared.
constexpr int32_t kColumnGap = 360;

// Label is what the report prints and follows the LB option. Caption is meant for titles and
// ignores LB.
struct VariableInfo {
    int Number = 0; // 0: the record number
    DataField Field;
    std::string Label, Name, Question, Caption;
};

// A column of the observed table or the autocorrelation table.
struct Column {
    // Pattern stands for the widest value the column is to hold. Width stays 0 until
    // FitColumnsToPage measures it, so that call has to come before PrintColumnHeadings.
    std::string Heading;
    std::string Pattern;
    int32_t Width = 0;
};

// One object serves one analysis: Run moves the cases or sums into the model, so it cannot be
// started a second time. The writer's state is held by reference, so a title set through w_ is
// seen by the writer at once.
class RegressionRun {
public:
    RegressionRun(RunContext& run, const RegressionLimits& limits)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()), frame_(run, kRegressionOptionTable),
          table_(run.Writer), limits_(limits) {}
    void Run();
    int64_t CasesRoom() const { return casesRoom_; }

private:
    bool SetUp();
    VariableInfo Describe(int number) const;
    bool NeedsCases() const;
    bool NeedsCaseFile() const;
    bool NeedsCasePass() const;
    void WantSums();
    CaseSource Source() const;
    // Reads the data file: `valid(weight, x, y)` for each record with both
    // values (false ends the reading), the missing ones counted in `missing`.
    template <typename Valid>
    bool ReadRecords(CaseReader& reader, FieldWidths& widths, double& missing, Valid&& valid);
    bool ReadData();
    // The cases of the fit again from the data file (a model fitted from sums).
    bool PassOverCases(const RegressionModel::CaseVisitor& each);
    void PrintWrappedLabel(const std::string& text);
    void WriteRSquaredTable(const RSquaredTable& table);
    void WriteReport();
    void WriteCoefficients();
    void FitColumnsToPage(std::vector<Column>& columns, bool observed);
    void PrintColumnHeadings(const std::vector<Column>& columns);
    // False when the pass over the data failed or was stopped.
    bool WriteObservedTable();
    bool WriteAutocorrelationTable();
    // Works after SetUp, since the pattern is derived from the options there.
    std::string Statistic(double value) const { return FormatWithPattern(value, options_.StatisticsFormat); }
    double HalfWidth(double transformedIV) const;
    void WriteSavedVariables();
    void WritePredictionModel();

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    RegressionLimits limits_;
    RegressOptions options_;
    float fontSize_ = 10;
    float tableFontSize_ = 10;
    VariableInfo iv_, dv_;
    std::vector<RegressionCase> cases_;
    // Without stored cases the fits come from these sums.
    bool keepCases_ = true;
    TransformedLineSums sums_;
    // The cases in compact form for a run that reads them many times.
    std::optional<RegressionCaseFile> caseFile_;
    // The largest room the cases took over all readings of the run, as counted by the case file or
    // by the capacity of the case table.
    int64_t casesRoom_ = 0;
    RawStatistics raw_;
    // The widest integer and decimal parts seen in the two fields. The column formats come from
    // them, and so do the decimals stored in the prediction file.
    FieldWidths widths_;
    int64_t dataLines_ = 0;
    std::optional<RegressionModel> model_;
    // Set after the fit, because it depends on the degrees of freedom; 0 when no critical value
    // can be found.
    double criticalT_ = 0;
    RegressionFormats formats_;
};

bool RegressionRun::SetUp() {
    ProcedureState& s = run_.Procedure;
    SettingsValues& settings = run_.Settings;
    // The starting value, 2 (ask), is set before the options are read: FH may replace it and a run
    // without SR clears it in DeriveRegressSettings.
    s.SavedVariablesHandling = 2;
    const bool started = frame_.Start([&](const PrintOptions& print,
                                          const ProcedureOptionTexts& texts) -> std::optional<double> {
        // The print zoom is the starting point, so a ZF in an option text takes its place. The
        // ratio left after all texts goes back to the frame.
        options_.ZoomRatio = print.zoom;
        texts.Each([&](std::string_view text) { ApplyRegressOptionText(options_, text, texts.LocalZoom); });
        return options_.ZoomRatio;
    });
    if (!started) return false;
    fontSize_ = frame_.FontSize();
    DeriveRegressSettings(options_, s.SavedVariablesHandling);
    s.SavedVariablesPath = JoinPath(settings.ProjectPath, writer_.LoginName() + "-Residuals");
    // Both flags start at 0 and become -1 once their file has been written, so a run that ends
    // early leaves them at 0.
    s.SavedVariablesWritten = 0;
    s.PredictFileWritten = 0;
    return true;
}

VariableInfo RegressionRun::Describe(int number) const {
    VariableInfo v;
    v.Number = number;
    // Variable 0 has no codebook entry. It is the running record number, and LB does not change
    // its label.
    if (number == 0) {
        v.Label = v.Name = "Record";
        return v;
    }
    const CodebookTables& codebook = run_.Codebook;
    const auto n = static_cast<std::size_t>(number);
    // Guards the codebook lookups below; a number outside the table gets an empty name and
    // question and is shown by its V-number.
    const bool known = number >= 1 && number < kCodebookTableSize;
    v.Field = DataFieldOf(codebook, number);
    v.Name = known ? codebook.VarNames[n] : std::string();
    v.Question = known ? codebook.VarQuestions[n] : std::string();
    // A variable may carry a different original number, and that one is shown. An entry of 0, or a
    // number past the end of the list, means it keeps its own.
    const int original =
        n < run_.Procedure.VarOriginalNumbers.size() && run_.Procedure.VarOriginalNumbers[n] != 0
            ? run_.Procedure.VarOriginalNumbers[n]
            : number;
    const std::string numbered = "V" + IntegerText(original);
    switch (options_.LabelStyle) {
    case 1:
        v.Label = v.Question;
        break;
    case 2:
        v.Label = v.Name;
        break;
    case 3:
        v.Label = numbered;
        break;
    default:
        break;
    }
    v.Caption = !v.Question.empty() ? v.Question : !v.Name.empty() ? v.Name : numbered;
    // The chosen style may have no text, for example a variable without a question under the
    // expanded style. The caption then fills in, and it is not empty because it ends with the
    // V-number.
    if (v.Label.empty()) v.Label = v.Caption;
    return v;
}

// A field's text as REGRESS reads it: missing when empty or when its first
// character comes after "9"; its integer and decimal widths as written.
std::optional<double> ReadText(std::string_view text, int& integerWidth, int& decimalWidth) {
    // Compared as an unsigned character, so bytes above 127 count as missing too instead of
    // turning negative and passing the test.
    if (text.empty() || static_cast<unsigned char>(text.front()) > '9') return std::nullopt;
    // The widths grow to the largest seen and a sign counts as a place: "12.50" asks for 2 integer
    // and 2 decimal places, "-3" for 2 integer places.
    const auto point = text.find('.');
    if (point == std::string_view::npos) {
        integerWidth = std::max(integerWidth, static_cast<int>(text.size()));
    } else {
        decimalWidth = std::max(decimalWidth, static_cast<int>(text.size() - point - 1));
        integerWidth = std::max(integerWidth, static_cast<int>(point));
    }
    return ValOfField(text);
}

// Weighted running mean and variance (divisor: total weight - 1). Until the
// total weight passes 1 (fractional weights) the variance has no divisor and
// stays 0.
void AddWeighted(double x, double w, double totalWeight, double& mean, double& variance) {
    // totalWeight already contains w, so this is the weight of the cases before this one; it is 0
    // for the first case.
    const double before = totalWeight - w;
    if (before > 0 && totalWeight > 1)
        variance = ((before - 1) * variance + w * before * (x - mean) * (x - mean) / totalWeight) /
                   (totalWeight - 1);
    // The mean changes last, because the variance step needs the old one. For values 2 and 4 of
    // weight 1, the second call finds mean 2, gives variance 1 * 1 * 4 / 2 = 2, and then mean 3.
    mean = (w * x + mean * before) / totalWeight;
}

// The cases are kept in memory only when the limits ask for it. The fit
// comes from sums; what goes over the cases after the fit (the report's
// percent errors, the observed table, the autocorrelations, the saved
// variables) reads them from the data file again, so the memory does not
// grow with the cases.
bool RegressionRun::NeedsCases() const {
    return limits_.KeepCases;
}

// The robust fit (medians of the residuals, reweighting, up to 50 times)
// and the outlier pass (each standardized residual, then a refit) go over
// the cases many times: they read them from a compact copy made in the data
// pass rather than from the data file.
bool RegressionRun::NeedsCaseFile() const {
    // Checked after keepCases_ is set; with the cases in memory no copy is needed.
    return !keepCases_ && (options_.RobustFit || options_.OutlierHandling != 0);
}

// A model fitted from sums reads the cases again for what goes over them.
bool RegressionRun::NeedsCasePass() const {
    return options_.ShowDataTable || options_.ShowStatistics || options_.AutocorrelationTable ||
           run_.Procedure.SavedVariablesHandling != 0;
}

// The pairs of transformations the fit may use: every pair of the
// R-squared table, or the one chosen.
void RegressionRun::WantSums() {
    const auto indexes = [](int fixed) {
        // Index 0 is the automatic choice itself and 8 the robust fit, so neither is among the
        // candidates. With both sides automatic this asks for 7 * 7 = 49 pairs; with one side
        // fixed it asks for 7.
        if (fixed != kTransformAutomatic) return std::vector<int>{fixed};
        return std::vector<int>{1, 2, 3, 4, 5, 6, 7};
    };
    for (int iv : indexes(options_.IVTransform))
        for (int dv : indexes(options_.DVTransform))
            sums_.Want(iv, dv);
}

CaseSource RegressionRun::Source() const {
    WeightRule rule;
    // A blank weight counts as 1. ReadData and PassOverCases both take their source from here, so
    // a second pass weights and skips records by the same rule as the first.
    rule.Blank = 1;
    rule.Syntax = WeightSyntax::AnyText;
    rule.NotANumber = WeightUse::Count;
    // A weight of 0 or below has no meaning for the running means; such a
    // record takes no part.
    rule.Zero = WeightUse::Skip;
    rule.Negative = WeightUse::Skip;
    return CaseSourceOf(run_, rule);
}

template <typename Valid>
bool RegressionRun::ReadRecords(CaseReader& reader, FieldWidths& widths, double& missing, Valid&& valid) {
    const std::size_t ivField = reader.AddField(iv_.Field);
    const std::size_t dvField = reader.AddField(dv_.Field);
    // The sum of the weights, not a count of lines: with weights 1, 2, 1 the records get the
    // numbers 1, 3 and 4. It grows before the tests for missing values, so a record that is left
    // out still uses up its number.
    double recordCounter = 0;
    // Lives outside the loop because the lambda below returns a view into it; a text local to the
    // lambda would be gone before ReadText sees it.
    std::string counter;
    while (reader.Next()) {
        const double w = reader.Weight();
        recordCounter += w;
        // The record counter stands in for variable 0.
        const auto text = [&](const VariableInfo& v, std::size_t field) -> std::string_view {
            if (v.Number != 0) return TrimBlanks(reader.Field(field));
            counter = NumberToText(recordCounter);
            return TrimBlanks(counter);
        };
        const auto x = ReadText(text(iv_, ivField), widths.IVInteger, widths.IVDecimal);
        // The independent variable is tested first and ends the record, so one with both values
        // missing adds its weight to the missing count once.
        if (!x) {
            missing += w;
            continue;
        }
        const auto y = ReadText(text(dv_, dvField), widths.DVInteger, widths.DVDecimal);
        if (!y) {
            missing += w;
            continue;
        }
        if (!valid(w, *x, *y)) return false;
    }
    // A failed reading leaves its message in run_.Errors. Any other end before the last record
    // returns false without one.
    if (reader.End() == CaseEnd::Failed) {
        run_.Errors.Fail(reader.Error());
        return false;
    }
    return reader.End() == CaseEnd::Finished;
}

bool RegressionRun::ReadData() {
    CaseReader reader(Source());
    if (!frame_.OpenCases(reader)) return false;
    double validWeight = 0;
    int32_t stored = 0;
    bool sized = false;
    // ReadData can run twice. Without this, the second reading would add its cases to those of the
    // first.
    caseFile_.reset();
    if (NeedsCaseFile()) caseFile_.emplace(run_.Settings.ProjectPath, limits_.CaseMemory);
    const bool read = ReadRecords(reader, widths_, raw_.MissingCount, [&](double w, double x, double y) {
        if (!sized && keepCases_) {
            // Room for one case per record, so the table never doubles past it.
            sized = true;
            std::error_code error;
            const auto bytes = std::filesystem::file_size(run_.Procedure.DataPath, error);
            if (!error) {
                // One record takes its length plus at least one line-end character. A file of
                // 81,000 bytes with records of 80 characters gives 81000 / 81 + 2 = 1002 places.
                const auto estimate = static_cast<int64_t>(bytes / (reader.FirstRecordLength() + 1) + 2);
                cases_.reserve(
                    static_cast<std::size_t>(std::clamp<int64_t>(estimate, 1000, limits_.StoredCases)));
            }
        }
        // Raised first because AddWeighted expects the total to include the present case.
        validWeight += w;
        AddWeighted(x, w, validWeight, raw_.IVMean, raw_.IVVariance);
        AddWeighted(y, w, validWeight, raw_.DVMean, raw_.DVVariance);
        raw_.IVMinimum = std::min(raw_.IVMinimum, x);
        raw_.IVMaximum = std::max(raw_.IVMaximum, x);
        raw_.DVMinimum = std::min(raw_.DVMinimum, y);
        raw_.DVMaximum = std::max(raw_.DVMaximum, y);
        // The fit takes whole cases, so a weight becomes a number of copies, cut down after a
        // small allowance: 1.96 gives 2 and 1.9 gives 1. The raw means and variances above use the
        // exact weight.
        const double copies = Fix(w + 0.05);
        const double counted = keepCases_ ? static_cast<double>(cases_.size()) : sums_.Count();
        // Tested before the copies are added, so the number of cases does not pass the limit. The
        // sums are held to the same limit as stored cases.
        if (counted + copies > static_cast<double>(limits_.StoredCases)) {
            run_.Errors.Fail("There are too many cases for a regression analysis.");
            return false;
        }
        // Record numbers are stored as 32-bit integers; a larger one would not survive the casts
        // below.
        if (reader.Records() > INT32_MAX) {
            run_.Errors.Fail("There are too many records for a regression analysis.");
            return false;
        }
        if (!keepCases_) {
            // Sums and case file get the same copies, so a later pass over the file meets as many
            // cases as the fit counted.
            for (double k = 0; k < copies; ++k) {
                sums_.Add(x, y);
                if (caseFile_ && !caseFile_->Add(static_cast<int32_t>(reader.Records()), x, y)) {
                    run_.Errors.Fail(caseFile_->Error());
                    return false;
                }
            }
            return true;
        }
        // The copies of a record share its record number but each gets a running number of its
        // own. The dependent value goes in twice, the second time as the starting content of the
        // working field.
        for (double k = 0; k < copies; ++k)
            cases_.push_back({static_cast<int32_t>(reader.Records()), ++stored, x, y, y});
        return true;
    });
    // The larger value is kept because a second reading may need less room than the first.
    casesRoom_ =
        std::max(casesRoom_, caseFile_ ? caseFile_->InMemory() : static_cast<int64_t>(cases_.capacity()));
    dataLines_ = reader.Records();
    return read;
}

bool RegressionRun::PassOverCases(const RegressionModel::CaseVisitor& each) {
    CaseReader reader(Source());
    if (!frame_.OpenCases(reader)) return false;
    // Widths and missing count are gathered into locals here: the figures of the first pass stand,
    // and adding to them would count missing records twice.
    FieldWidths widths;
    double missing = 0, count = 0;
    int32_t number = 0;
    RegressionCase c;
    const bool read = ReadRecords(reader, widths, missing, [&](double w, double x, double y) {
        // Must stay the same rule as in ReadData, otherwise the case numbers and the count check
        // below no longer agree with the fit.
        const double copies = Fix(w + 0.05);
        for (double k = 0; k < copies; ++k) {
            // One object is filled again for each case, so a visitor that needs a case later has
            // to copy it.
            c = {static_cast<int32_t>(reader.Records()), ++number, x, y, y};
            each(c);
        }
        count += copies;
        return true;
    });
    // The check comes after the visitor has seen all cases, so on false the caller must drop what
    // it made from them.
    if (read && count != model_->CaseCount()) {
        run_.Errors.Fail("The data file " + run_.Procedure.DataPath + " changed while it was read.");
        return false;
    }
    return read;
}

void RegressionRun::PrintWrappedLabel(const std::string& text) {
    // The tab stop is set even for an empty label, since the indented lines that follow rely on
    // it.
    table_.Stops({{kLabelTab, CellAlign::Left}});
    if (text.empty()) return;
    WrappedLineArray lines{};
    const int count = writer_.WrapLabel(text, fontSize_, w_.PrintableWidth - 1, lines);
    // The wrapped lines are numbered from 1. All but the last are printed plain; the last is
    // underlined, so the rule stands below the whole label.
    for (int i = 1; i < count; ++i)
        table_.Line(Plain(lines[static_cast<std::size_t>(i)]));
    table_.UnderlinedLine(Plain(lines[static_cast<std::size_t>(std::max(count, 1))]));
}

void RegressionRun::WriteRSquaredTable(const RSquaredTable& table) {
    // A fixed independent transformation gives a table of one column, which needs its own heading
    // and a simpler layout.
    const bool ivAutomatic = table.Columns.size() > 1;
    table_.UnderlinedLine("Table of Transformations and R-Squared Statistics");
    table_.Line();
    // Shares the line among eight columns after the 1440 for row labels and seven gaps, with 1440
    // as the upper limit. A printable width of 10080 gives (10080 - 1440 - 2520) / 8 = 765 for
    // each, and the first right stop falls at 1440 + 1125 - 100 = 2465.
    const int32_t c = std::min<int32_t>(CLngClamped((w_.PrintableWidth - 1440 - kColumnGap * 7) / 8.0), 1440);
    if (ivAutomatic)
        table_.Stops({{CLngClamped(1440 + 7 * (c + kColumnGap) / 2.0), CellAlign::Centre}});
    else
        table_.Stops({{1440, CellAlign::Left}});
    table_.IndentedLine(Underlined("Transformation To IV"));
    table_.Line();
    std::vector<TabStop> stops;
    // The last column ends within the line (its gap put it past the end).
    for (int i = 1; i <= 8; ++i)
        stops.push_back({std::min(1440 + i * (c + kColumnGap) - 100, w_.PrintableWidth), CellAlign::Right});
    table_.Stops(stops);
    if (ivAutomatic) {
        table_.Row({"", "", "", "Recip."});
        table_.Row({"Transformation", "", "Recip.", "Fourth", "", "Fourth", "Square", ""});
        table_.UnderlinedRow({"To DV", "Recip.", "Root", "Root", "Log", "Root", "Root", "None"});
    } else {
        // The heading words are split over as many lines as the transformation's name needs, with
        // the last line underlined.
        switch (table.Columns.front()) {
        case 1:
            table_.Row({"Transformation", ""});
            table_.UnderlinedRow({"To DV", "Recip."});
            break;
        case 2:
            table_.Row({"Transformation", "Recip."});
            table_.UnderlinedRow({"To DV", "Root"});
            break;
        case 3:
            table_.Row({"", "Recip."});
            table_.Row({"Transformation", "Fourth"});
            table_.UnderlinedRow({"To DV", "Root"});
            break;
        case 4:
            table_.Line("Transformation");
            table_.UnderlinedRow({"To DV", "Log"});
            break;
        case 5:
            table_.Row({"Transformation", "Fourth"});
            table_.UnderlinedRow({"To DV", "Root"});
            break;
        case 6:
            table_.Row({"Transformation", "Square"});
            table_.UnderlinedRow({"To DV", "Root"});
            break;
        default:
            table_.Line("Transformation");
            table_.UnderlinedRow({"To DV", "None"});
            break;
        }
    }
    for (std::size_t row = 0; row < table.Rows.size(); ++row) {
        std::vector<std::string> cells{TransformRowLabel(table.Rows[row])};
        for (double value : table.Values[row])
            cells.push_back(Format(value, "#.###0"));
        table_.Row(cells);
    }
    table_.Line();
    // Names the pair the model ended up with, so this table can be printed only after the model
    // has run.
    table_.Line("Transformations Selected:       IV=" + TransformName(model_->IVTransform.Index) +
                "       DV=" + TransformName(model_->DVTransform.Index));
    table_.Line();
}

void RegressionRun::WriteReport() {
    const RegressionModel& m = *model_;
    const double n = m.CaseCount();
    table_.KeepRoom(5);
    PrintWrappedLabel("IV = " + iv_.Label);
    table_.IndentedLine("Mean = " + Statistic(raw_.IVMean));
    // A variance below 1e-14 counts as 0, which also keeps a tiny negative rounding result away
    // from the square root.
    table_.IndentedLine("Standard Deviation = " +
                        Statistic(raw_.IVVariance < 1e-14 ? 0.0 : std::sqrt(raw_.IVVariance)));
    const auto transformLine = [&](const Transformation& t, const char* variable) {
        // A robust fit and an untransformed variable get no line. A shift is named when one was
        // added before the transformation, for example "of (IV + 1)" for a shift of 1.
        if (options_.RobustFit || t.Index == kTransformNone) return;
        std::string text = "Transformation = " + TransformName(t.Index);
        if (t.Shift > 1e-14) text += std::string(" of (") + variable + " + " + NumberToText(t.Shift) + ")";
        table_.IndentedLine(text);
    };
    transformLine(m.IVTransform, "IV");
    table_.Line();
    table_.KeepRoom(6);
    PrintWrappedLabel("DV = " + dv_.Label);
    const double dvSD = raw_.DVVariance < 1e-14 ? 0.0 : std::sqrt(raw_.DVVariance);
    table_.IndentedLine("Mean = " + Statistic(raw_.DVMean));
    table_.IndentedLine("Standard Deviation = " + Statistic(dvSD));
    if (m.OutliersDeleted || m.OutliersAdjusted) {
        table_.IndentedLine("Adjusted Mean = " + Statistic(m.AdjustedDVMean));
        table_.IndentedLine("Adjusted Standard Deviation = " + Statistic(std::sqrt(m.AdjustedDVVariance)));
    }
    transformLine(m.DVTransform, "DV");

    // Seven lines are the blank line, the heading and the five figures, so the block is not split
    // over two pages. The number has to follow when a line is added.
    if (!frame_.Room(7))
        table_.NewPage();
    else
        table_.Line();
    table_.UnderlinedLine("Goodness Of Fit");
    table_.IndentedLine("Mean of Residuals = " + Statistic(m.ResidualMean));
    table_.IndentedLine("Standard Deviation of Residuals = " + Statistic(m.ResidualStandardDeviation));
    table_.IndentedLine("Mean Absolute Percent Error = " + Statistic(m.MeanAbsolutePercentError) + "%");
    table_.IndentedLine("Mean Percent Error = " + Statistic(m.MeanPercentError) + "%");
    table_.IndentedLine("Mean Square Error = " + Statistic(m.MeanSquareError));

    // Eleven lines cover this block with the intercept and slope of a robust fit. The coefficients
    // table of an ordinary fit reserves its own five.
    if (!frame_.Room(11))
        table_.NewPage();
    else
        table_.Line();
    table_.UnderlinedLine("Regression Statistics");
    table_.IndentedLine("Valid Cases =" + PrintNumber(n));
    table_.IndentedLine("Missing Cases =" + PrintNumber(m.Raw.MissingCount));
    table_.IndentedLine("Correlation Coefficient = " + Statistic(m.CorrelationR));
    table_.IndentedLine("Degrees of Freedom =" + Str(m.DegreesOfFreedom));
    // Through the origin R-squared is the uncentred one of the line drawn.
    const double r2 = m.RSquared;
    if (options_.AdjustedRSquared && n < 100 && !options_.ForceZeroConstant) {
        // Cases and their degrees of freedom enter here: an R-squared of .5 with 12 cases gives 1
        // - .5 * 11 / 10 = .45. A weak fit can fall below 0 and is then shown as 0.
        const double adjusted = std::max(0.0, 1 - (1 - r2) * (n - 1) / (n - 2));
        table_.IndentedLine("Adjusted R-Squared = " + Statistic(adjusted));
    } else {
        table_.IndentedLine("R-Squared = " + Statistic(r2));
    }
    table_.IndentedLine("Standard Error of the Estimate = " + Statistic(m.EstimateStandardError));
    table_.Line();
    if (options_.RobustFit) {
        table_.IndentedLine("Intercept = " + Statistic(m.Intercept));
        table_.IndentedLine("Slope = " + Statistic(m.Slope));
        // A robust fit ends here with the two values alone; no standard errors or tests are
        // printed for it.
        return;
    }
    WriteCoefficients();
}

void RegressionRun::WriteCoefficients() {
    const RegressionModel& m = *model_;
    table_.KeepRoom(5);
    const char* headings[] = {"Coefficient", "Estd. Std. Error", "T-Value", "Significance"};
    table_.UnderlinedLine("Regression Coefficients Table");
    table_.Line();
    std::vector<TabStop> stops;
    std::vector<std::string> heading{""};
    int32_t stop = 1440;
    for (int i = 1; i <= 4; ++i) {
        const int32_t width = writer_.MeasureTextWidth(headings[i - 1], fontSize_);
        // The stops are right edges. Each column is as wide as its heading and stands 770 after
        // the one before, so the spacing follows the font size.
        stop = i == 1 ? 1440 + width : stop + 770 + width;
        stops.push_back({stop, CellAlign::Right});
        heading.emplace_back(headings[i - 1]);
    }
    table_.Stops(stops);
    table_.UnderlinedRow(heading);
    table_.Stops(stops);
    const auto row = [&](const char* name, double value, double error, bool full) {
        std::vector<std::string> cells{name, Statistic(value)};
        if (full) {
            // A standard error of practically 0 cannot be divided by; t is set to 9999 instead and
            // then printed as "9999+", as is any t beyond 9998 in size.
            const double t = error > 1e-14 ? value / error : 9999.0;
            const double p = ProbabilityOfT(t, m.DegreesOfFreedom);
            cells.push_back(Statistic(error));
            cells.push_back(std::abs(t) > 9998 ? std::string("9999+") : Statistic(t));
            cells.push_back(Format(p, options_.SignificanceFormat));
        }
        table_.Row(cells);
    };
    // With the constant forced to zero the intercept is not estimated, so its row shows the value
    // without error, t or significance.
    row("Intercept", m.Intercept, m.InterceptStandardError, !options_.ForceZeroConstant);
    row("Slope", m.Slope, m.SlopeStandardError, true);
}

void RegressionRun::FitColumnsToPage(std::vector<Column>& columns, bool observed) {
    tableFontSize_ = fontSize_;
    for (;;) {
        int32_t total = 0;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            Column& c = columns[k];
            const int32_t pattern = writer_.MeasureTextWidth(c.Pattern, tableFontSize_);
            const int32_t heading = writer_.MeasureTextWidth(c.Heading, tableFontSize_);
            // These positions follow the column order built in WriteObservedTable. The value
            // columns 1 and 2 go by their patterns alone, and column 8, the upper limit, copies
            // column 7, the lower one, which was measured just before in the same round.
            if (observed && (k == 1 || k == 2))
                c.Width = pattern;
            else if (observed && k == 8)
                c.Width = columns[7].Width;
            else
                c.Width = std::max(pattern, heading);
            total += c.Width;
        }
        total += kColumnGap * static_cast<int32_t>(columns.size() - 1);
        // The smallest size is 1 point: a table that does not fit even then
        // is written at 1 point.
        if (total <= w_.PrintableWidth || tableFontSize_ <= 1) return;
        // Shrinks the table font by a point and measures everything again, since widths change
        // with the size. The report's own font size stays as it is.
        tableFontSize_ -= 1;
    }
}

void RegressionRun::PrintColumnHeadings(const std::vector<Column>& columns) {
    // The font size is given in half points, hence the doubling.
    table_.Text(PlainFont(2.0 * tableFontSize_, HalfPoints::AsNumber));
    std::vector<TabStop> stops;
    // The first column starts at the left margin and needs no stop; the others end at
    // right-aligned stops. Widths of 500, 800 and 900 give stops at 1660 and 2920.
    int32_t stop = columns.front().Width;
    const int n = std::min<int>(static_cast<int>(columns.size()) - 1, kTabStopsSize - 1);
    for (int i = 1; i <= n; ++i) {
        stop += kColumnGap + columns[static_cast<std::size_t>(i)].Width;
        stops.push_back({stop, CellAlign::Right});
    }
    table_.Stops(stops);
    std::vector<std::string> heading;
    for (const Column& c : columns)
        heading.push_back(Plain(c.Heading));
    table_.UnderlinedRow(heading);
    table_.Stops(stops);
}

double RegressionRun::HalfWidth(double transformedIV) const {
    const RegressionModel& m = *model_;
    // The interval kind is passed on by its number, so 1 and 2 must keep meaning confidence and
    // prediction in both enumerations. The independent value has to be on the transformed scale,
    // like the mean and variance it is compared with.
    return stats::LineIntervalHalfWidth(transformedIV, m.TransformedIVMean, m.TransformedIVVariance,
                                        m.CaseCount(), criticalT_, m.EstimateStandardError,
                                        static_cast<stats::IntervalKind>(options_.IntervalKind));
}

bool RegressionRun::WriteObservedTable() {
    const RegressionModel& m = *model_;
    if (!frame_.Room(10))
        table_.NewPage();
    else
        table_.BlankLines(2);
    table_.UnderlinedLine("Table of Observed Data, Predicted Data, and Error");
    table_.Line();
    // FitColumnsToPage treats some of these columns by position, so a column added or moved here
    // calls for a change there.
    std::vector<Column> columns = {{"Rec", formats_.Record},          {"IV", formats_.IVValue},
                                   {"DV", formats_.DVValue},          {"Predicted", formats_.Predicted},
                                   {"Residual", formats_.Residual},   {"Std. Resid.", formats_.Standardized},
                                   {"% Error", formats_.PercentError}};
    if (options_.IntervalKind != 0) {
        const std::string kind = options_.IntervalKind == 2 ? "% PI" : "% CI";
        const std::string level = LevelText(options_.ConfidenceLevel);
        columns.push_back({"- " + level + kind, formats_.Predicted});
        columns.push_back({"+ " + level + kind, formats_.Predicted});
    }
    FitColumnsToPage(columns, true);
    PrintColumnHeadings(columns);
    bool overflow = false;
    const double sd = m.ResidualStandardDeviation;
    const bool all = m.ForEachFittedCase([&](const RegressionCase& c) {
        // When a row starts a new page, the headings are printed again above it.
        table_.KeepRoom(1, [&] { PrintColumnHeadings(columns); });
        // Work holds the value the model predicts for the case, so the residual is observed minus
        // predicted.
        const double e = c.DV - c.Work;
        // A negative case number marks a case whose dependent value was adjusted as an outlier.
        // The number is printed without its sign and the value gets a star. If the residuals have
        // no spread, "---" stands in for the standardized one.
        std::vector<std::string> cells{PrintNumber(std::abs(c.Number)),
                                       FormatWithPattern(c.IV, formats_.IVValue),
                                       std::string(m.OutliersAdjusted && c.Number < 0 ? "*" : "") +
                                           FormatWithPattern(c.DV, formats_.DVValue),
                                       FormatWithPattern(c.Work, formats_.Predicted),
                                       FormatWithPattern(e, formats_.Residual),
                                       sd > 0 ? FormatWithPattern(e / sd, formats_.Standardized)
                                              : std::string("---")};
        const double p = c.DV == 0 ? 1e36 : 100 * e / c.DV;
        if (std::abs(p) / 10000 <= 1) {
            cells.push_back(FormatWithPattern(p, formats_.PercentError));
        } else {
            cells.emplace_back("***");
            overflow = true;
        }
        if (options_.IntervalKind != 0) {
            const double x = m.TransformedIV(c);
            // The limits are worked out at the case's transformed value, the scale the line was
            // fitted on.
            const auto [lower, upper] = IntervalLimits(m, x, HalfWidth(x));
            cells.push_back(FormatWithPattern(lower, formats_.Predicted));
            cells.push_back(FormatWithPattern(upper, formats_.Predicted));
        }
        table_.Row(cells);
    });
    if (!all) return false;
    // Room is kept for the notes and the blank line before them, so they stay together on one
    // page.
    const int notes = (m.OutliersAdjusted ? 1 : 0) + (overflow ? 1 : 0);
    if (notes > 0) {
        table_.KeepRoom(notes + 1);
        table_.Line();
        if (m.OutliersAdjusted) table_.Line("* = Adjusted DV");
        if (overflow) table_.Line("*** = Percent Exceeds 9999.9%");
    }
    return true;
}

bool RegressionRun::WriteAutocorrelationTable() {
    const RegressionModel& m = *model_;
    const auto n = static_cast<int>(m.CaseCount());
    // A third of the cases, at most 52: 100 cases give 33 lags and 300 give 52.
    const int lagCount = std::min(n / 3, 52);
    const std::string dp =
        std::string(static_cast<std::size_t>(std::max(options_.DecimalPlaces - 1, 0)), '#');
    // Three decimals give "###.##0" here and "###0.000" for the chi-square line.
    const std::string pattern = options_.DecimalPlaces > 0 ? "###." + dp + "0" : "";
    const std::string chiPattern =
        "###0." + std::string(static_cast<std::size_t>(std::max(options_.DecimalPlaces, 0)), '0');
    stats::LaggedAutocorrelationSums sums(lagCount);
    // The residuals go in one by one in case order, which matters because a lag is a distance in
    // that order.
    if (!m.ForEachFittedCase([&](const RegressionCase& c) { sums.Add(c.DV - c.Work); })) return false;
    const std::vector<double> r = sums.Autocorrelations(m.ResidualMean, m.ResidualVariance);

    if (!frame_.Room(lagCount + 5))
        table_.NewPage();
    else
        table_.BlankLines(2);
    table_.UnderlinedLine("Residual Autocorrelation Function Table");
    table_.Line();
    std::vector<Column> columns = {
        {"Lag", "##"}, {"Value", pattern}, {"T-Value", pattern}, {"1 SE", pattern}, {"2 SE", pattern}};
    FitColumnsToPage(columns, false);
    PrintColumnHeadings(columns);
    double squares = 0, expanding = 0;
    for (int k = 1; k <= lagCount; ++k) {
        const double value = r[static_cast<std::size_t>(k - 1)];
        // The standard error if there is no autocorrelation: .1 for 100 cases. It is computed
        // afresh for each lag, so the widening below does not pile up.
        double se = 1 / std::sqrt(static_cast<double>(n));
        if (options_.ExpandingLimits && k >= 2) {
            const double previous = r[static_cast<std::size_t>(k - 2)];
            // r starts with lag 1, so k - 2 is the lag before this one. If lag 1 is .5 with 100
            // cases, the error at lag 2 is .1 * sqrt(1 + 2 * .25), about .122.
            expanding += previous * previous;
            se *= std::sqrt(1 + 2 * expanding);
        }
        squares += value * value;
        table_.Row({Format(k, "##"), FormatWithPattern(value, pattern),
                    FormatWithPattern(value / se, pattern), FormatWithPattern(se, pattern),
                    FormatWithPattern(2 * se, pattern)});
    }
    // The statistic is the number of cases times the sum of the squared autocorrelations, tested
    // with one degree of freedom per lag: 100 cases and a sum of .1 give 10.
    const double q = n * squares;
    const double p = ProbabilityOfChiSquare(q, lagCount);
    table_.Line();
    table_.Line("Box-Pierce Chi-Square Statistic (DF=" + IntegerText(lagCount) +
                ") = " + Format(q, chiPattern));
    table_.Line("Probability = " + Format(p, chiPattern));
    return true;
}

// The residual file is written while the results are still open: a refusal
// is a line of them, and the run goes on.
void RegressionRun::WriteSavedVariables() {
    ProcedureState& s = run_.Procedure;
    const RegressionModel& m = *model_;
    if (s.SavedVariablesHandling != 0) {
        SavedVariablesInput in;
        in.Model = &m;
        in.Formats = &formats_;
        in.DataLines = dataLines_;
        in.IntervalKind = options_.IntervalKind;
        in.LevelText = LevelText(options_.ConfidenceLevel);
        in.CriticalT = criticalT_;
        in.DVName = dv_.Name;
        in.DVQuestion = dv_.Question;
        in.ProgramVersion = ProgramVersionText();
        SafeFileWriter data;
        FileResult r = data.Open(s.SavedVariablesPath + ".dat");
        // After the first failed write the remaining lines are passed over, so r still holds the
        // message of the failure that came first.
        const SavedVariablesText text = MakeSavedVariables(in, [&](std::string_view line) {
            if (r) r = data.Write(line);
        });
        // The cases could not all be read, so the half-made data file is given up and the codebook
        // is not touched.
        if (!text.Complete) {
            data.Abort();
            return;
        }
        // The codebook and the data file replace the old ones together.
        if (r) r = CommitSavedVariables(s, data, text.Codebook);
        if (r) {
            s.SavedVariablesWritten = -1;
        } else {
            table_.Line();
            table_.Line(Plain("An error occured while saving the residual file. " + r.Message));
        }
    }
}

void RegressionRun::WritePredictionModel() {
    const RegressionModel& m = *model_;
    ProcedureState& s = run_.Procedure;
    if (options_.PredictMode) {
        RegressionPredictionModel model;
        // A robust fit uses no transformation of its variables, so its power code is empty and the
        // flag below is 0 instead of -1.
        model.DVPowerCode = options_.RobustFit ? "" : TransformPowerCode(m.DVTransform.Index);
        model.IVTransform = m.IVTransform.Index;
        model.IVMinimum = raw_.IVMinimum;
        model.DVShift = m.DVTransform.Shift;
        model.CriticalT = criticalT_;
        model.EstimateSE = m.EstimateStandardError;
        model.CaseCount = m.CaseCount();
        model.IVMean = m.TransformedIVMean;
        model.IVVariance = m.TransformedIVVariance;
        model.IVLabel = iv_.Label;
        model.DVLabel = dv_.Label;
        model.TransformFlag = options_.RobustFit ? 0 : -1;
        model.Slope = m.Slope;
        model.Intercept = m.Intercept;
        // The most decimals found in the data; the prediction window shows one more.
        model.DVDecimals = widths_.DVDecimal;
        model.IntervalKind = options_.IntervalKind;
        model.ConfidenceLevel = options_.ConfidenceLevel;
        const std::string path = JoinPath(run_.Settings.ProjectPath, writer_.LoginName() + "-Predict");
        // The results are already closed at this point, so a failure is reported through
        // run_.Errors and not as a line in them.
        if (FileResult r = ReplaceFile(path, WriteRegressionModelText(model)); r)
            s.PredictFileWritten = -1;
        else
            run_.Errors.Fail(r.Message);
    }
}

void RegressionRun::Run() {
    if (!SetUp()) return;
    ProcedureState& s = run_.Procedure;
    // The first variable of the request is the dependent one, the second the independent one.
    dv_ = Describe(static_cast<int>(Val(s.CurrentVariable1)));
    iv_ = Describe(static_cast<int>(Val(s.CurrentVariable2)));
    // The title names the dependent variable, or the independent one when the dependent is the
    // record number.
    const std::string caption = dv_.Number != 0 ? dv_.Caption : iv_.Caption;
    w_.ExpandedTitle = s.ProcedureTitle;
    ReplaceFirst(w_.ExpandedTitle, "(#)", caption);
    s.TOCEntry = !w_.ExpandedTitle.empty() ? w_.ExpandedTitle : "Regression Analysis: " + caption;
    s.TOCEntry += "\t" + Str(w_.PageNumber);

    // Decided before the reading, since ReadData and the choice of a case file depend on it. The
    // wanted sums must be registered beforehand too, as the cases behind them are not kept.
    keepCases_ = NeedsCases();
    if (!keepCases_) WantSums();
    bool read = ReadData();
    if (read && !keepCases_ && !sums_.Usable(raw_.IVMinimum, raw_.DVMinimum)) {
        // A value of 0 or below asks for a shift the sums did not have: read
        // again, gathering the sums with it.
        sums_ = TransformedLineSums();
        sums_.SetShifts(TransformShift(raw_.IVMinimum), TransformShift(raw_.DVMinimum));
        WantSums();
        // Raw statistics and widths start again with the second reading; the missing count would
        // otherwise hold each missing record twice.
        raw_ = RawStatistics();
        widths_ = FieldWidths();
        read = ReadData();
        // The shifts were made for the minimums of the first reading. If they still do not fit,
        // the second reading met different data.
        if (read && !sums_.Usable(raw_.IVMinimum, raw_.DVMinimum)) {
            run_.Errors.Fail("The data file " + run_.Procedure.DataPath + " changed while it was read.");
            read = false;
        }
    }
    if (!read) {
        frame_.Discard();
        return;
    }
    if (!frame_.OpenResults()) return;
    frame_.WriteHeading(w_.ExpandedTitle);

    const double dvSD = raw_.DVVariance < 1e-14 ? 0.0 : std::sqrt(raw_.DVVariance);
    // Taken here because the cases or sums are moved into the model below and can no longer be
    // counted afterwards.
    const auto n = static_cast<int64_t>(keepCases_ ? static_cast<double>(cases_.size()) : sums_.Count());
    std::string failed;
    // Lack of variance is reported ahead of lack of cases. An ordinary fit needs at least 3 cases,
    // a robust one at least 6.
    if (std::abs(raw_.DVMaximum - raw_.DVMinimum) < 1e-14 || dvSD < 1e-14)
        failed = "Data has no variance. An analysis cannot be performed.";
    else if ((n < 3 && !options_.RobustFit) || (n < 6 && options_.RobustFit))
        failed = "There is not enough data for a regression analysis.";
    if (!failed.empty()) {
        // Neither file is written: there is no model to save or predict with.
        table_.Line(failed + "\r\n");
        frame_.FinishResults();
        return;
    }

    RegressionSettings settings;
    settings.ForceZeroConstant = options_.ForceZeroConstant;
    settings.RobustFit = options_.RobustFit;
    settings.OutlierHandling = options_.OutlierHandling;
    settings.OutlierDefinition = options_.OutlierDefinition;
    // The model takes over the cases or the sums; neither member may be used after this.
    if (keepCases_)
        model_.emplace(std::move(cases_), raw_, settings);
    else
        model_.emplace(std::move(sums_), raw_, settings);
    model_->StopRequested = [this] { return run_.StopRequested(); };
    // Tells the model where to find single cases again. The compact file is preferred, because a
    // robust fit or an outlier pass reads them many times; the data file is offered when some
    // output needs the cases.
    if (caseFile_) {
        model_->CasePass = [this](const RegressionModel::CaseVisitor& each) {
            if (caseFile_->ForEach(each)) return true;
            run_.Errors.Fail(caseFile_->Error());
            return false;
        };
    } else if (!keepCases_ && NeedsCasePass()) {
        model_->CasePass = [this](const RegressionModel::CaseVisitor& each) { return PassOverCases(each); };
    }
    RSquaredTable table;
    const bool automatic = !options_.RobustFit && (options_.IVTransform == kTransformAutomatic ||
                                                   options_.DVTransform == kTransformAutomatic);
    // The table is handed over only when a transformation is to be chosen, since there is nothing
    // to compare otherwise. On false the results are dropped, as no output can follow without a
    // fit.
    if (!model_->Run(options_.IVTransform, options_.DVTransform, automatic ? &table : nullptr)) {
        frame_.Discard();
        return;
    }
    criticalT_ = stats::CriticalTOfPercent(options_.ConfidenceLevel, model_->DegreesOfFreedom).value_or(0.0);

    if (automatic) WriteRSquaredTable(table);
    if (options_.ShowStatistics) WriteReport();
    // Made even when the observed table is not wanted, because the saved variables use the same
    // formats.
    formats_ = MakeRegressionFormats(*model_, widths_, options_.DecimalPlaces);
    if (options_.ShowDataTable && !WriteObservedTable()) {
        frame_.Discard();
        return;
    }
    if (options_.AutocorrelationTable && !WriteAutocorrelationTable()) {
        frame_.Discard();
        return;
    }
    // The last place to stop before files are written; from here on the run is carried through.
    if (frame_.DiscardWhenStopped()) return;
    WriteSavedVariables();
    // The prediction file is written only after the results were finished, so a run whose results
    // fail leaves none behind.
    if (!frame_.FinishResults()) return;
    WritePredictionModel();
}

} // namespace

// The ordinary entry uses the default limits and drops the returned figure.
void RunRegressionAnalysis(RunContext& run) {
    RunRegressionAnalysisWithin(run, RegressionLimits{});
}

int64_t RunRegressionAnalysisWithin(RunContext& run, const RegressionLimits& limits) {
    RegressionRun regression(run, limits);
    regression.Run();
    // The room taken by the cases is returned even when the run ended early; errors are found in
    // the run's own error list.
    return regression.CasesRoom();
}
