#include "analysis/procedures/crosstabs/Crosstabs.h"

#include <algorithm>
#include <optional>

#include "analysis/options/PrintOptions.h"
#include "analysis/output/GraphFileWriter.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/SplitDataPass.h"
#include "analysis/procedures/crosstabs/CrosstabCells.h"
#include "analysis/procedures/crosstabs/CrosstabCharts.h"
#include "analysis/procedures/crosstabs/CrosstabCounter.h"
#include "analysis/procedures/crosstabs/CrosstabInteraction.h"
#include "analysis/procedures/crosstabs/CrosstabPrinter.h"
#include "analysis/procedures/crosstabs/CrosstabStatistics.h"
#include "analysis/procedures/crosstabs/CrosstabsFormatting.h"
#include "analysis/procedures/crosstabs/CrosstabsOptions.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/DataFileReader.h"

namespace {

constexpr int kCrosstabsDefaults = 3; // entry of DefaultOptions
constexpr int64_t kProgressEvery = 65536;

// A weight field is a number when it is one whole: an optional sign, digits
// with at most one point, an optional exponent (E or D, sign, digits).
bool IsNumberText(std::string_view text) {
    text = TrimBlanks(text);
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const size_t start = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        if (i == start) return false;
    }
    return i == text.size();
}

class Crosstabs {
public:
    explicit Crosstabs(RunContext& run)
        : run_(run), s_(run.Procedure), settings_(run.Settings), writer_(run.Writer), w_(run.Writer.State()) {
    }

    void Run();

private:
    bool ReadVariable(int number, CrosstabVariable& variable);
    bool CountRecords(CrosstabCounter& counter);
    void ReportFailure(const std::string& message);
    std::string LabelOrStandIn(const CrosstabCategory& category) const;
    CrosstabTable MakeTable(const CrosstabCounts& counts);
    void RunTableAnalyses(CrosstabTable& table, const CrosstabHeadings& headings);
    void WriteCharts(const CrosstabTable& table, const CrosstabHeadings& headings);

    RunContext& run_;
    ProcedureState& s_;
    SettingsValues& settings_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;

    CrosstabsOptions options_;
    float tableFontSize_ = 0;
    std::string percentSign_;
    double percentMultiplier_ = 100;
    CellLayout cellLayout_;
    CrosstabVariable row_;
    CrosstabVariable column_;
    std::vector<CrosstabVariable> controls_;
    const CrosstabCounter* counter_ = nullptr;
    std::optional<CrosstabPrinter> printer_;
    std::optional<GraphFileWriter> graph_;
};

bool Crosstabs::ReadVariable(int number, CrosstabVariable& v) {
    const CodebookTables& cb = run_.Codebook;
    if (number < 1 || number > cb.VarCount) return false;
    const auto n = static_cast<size_t>(number);
    v.Number = number;
    v.OriginalNumber =
        n < s_.VarOriginalNumbers.size() && s_.VarOriginalNumbers[n] > 0 ? s_.VarOriginalNumbers[n] : number;
    v.Name = cb.VarNames[n];
    v.Question = cb.VarQuestions[n];
    v.Responses = cb.VarResponses[n];
    v.StartColumn = cb.VarStartColumns[n];
    v.Width = FieldWidth(cb.VarFormats[n]);
    v.Numeric = !cb.VarFormats[n].empty() && cb.VarFormats[n][0] == 'N';
    v.DisplayLabel = DisplayLabelOf(v, options_.Labeling);
    return true;
}

void Crosstabs::ReportFailure(const std::string& message) {
    // The unfinished document is dropped: the old results file stays whole.
    w_.OutputFile.reset();
    w_.OutputStatus = FileResult{};
    run_.Errors.Fail(message);
}

bool Crosstabs::CountRecords(CrosstabCounter& counter) {
    std::optional<DataField> weightField;
    if (!s_.WeightVariable.empty()) {
        const int number = static_cast<int>(Val(s_.WeightVariable));
        if (number >= 1 && number <= run_.Codebook.VarCount) weightField = DataFieldOf(run_.Codebook, number);
    }
    // A large file is counted in parts at once, each into a copy of the
    // counter as it is now; the copies are added in file order.
    std::vector<CrosstabCounter> later;
    auto partsMade = [&](int parts) { later.assign(static_cast<size_t>(std::max(parts - 1, 0)), counter); };
    auto count = [&](int part, DataFileReader& data) {
        CrosstabCounter& into = part == 0 ? counter : later[static_cast<size_t>(part - 1)];
        // Weights are read once per distinct field text in a row of equal ones.
        std::string lastWeightText;
        double lastWeight = 1.0;
        bool lastWeightValid = true;
        while (data.Next()) {
            double weight = 1.0;
            bool weightValid = true;
            if (weightField) {
                const std::string_view text = data.FieldAt(*weightField);
                if (text != lastWeightText) {
                    lastWeightText.assign(text);
                    lastWeightValid = TrimBlanks(text).empty() || IsNumberText(text);
                    lastWeight = TrimBlanks(text).empty() ? 1.0 : Val(text);
                }
                weight = lastWeight;
                weightValid = lastWeightValid;
            }
            into.AddRecord(data.Record(), weight, weightValid);
        }
    };
    SplitDataPassHooks hooks;
    hooks.stopRequested = [this] { return run_.StopRequested(); };
    hooks.progress = [this](int64_t records) { run_.Control.ReportRecords(records); };
    hooks.progressEvery = kProgressEvery;
    const SplitDataPassResult pass = RunSplitDataPass(s_.DataPath, 0, partsMade, count, hooks);
    if (pass.Stopped) {
        // Stopped: nothing of this procedure is kept.
        w_.OutputFile.reset();
        w_.OutputStatus = FileResult{};
        return false;
    }
    if (pass.Failed) {
        ReportFailure(pass.ErrorMessage);
        return false;
    }
    for (int part = 1; part < pass.UsedParts; ++part)
        counter.Merge(later[static_cast<size_t>(part - 1)]);
    return true;
}

std::string Crosstabs::LabelOrStandIn(const CrosstabCategory& category) const {
    if (!category.Label.empty()) return category.Label;
    // Without a stand-in text the code names the category, unless it is
    // printed beside the label anyway.
    if (!settings_.NoValueLabel.empty() || options_.PrintCodes) return settings_.NoValueLabel;
    return category.Code;
}

CrosstabTable Crosstabs::MakeTable(const CrosstabCounts& counts) {
    CrosstabCategoryList rows = counter_->Rows();
    CrosstabCategoryList columns = counter_->Columns();
    std::vector<int> rowOrder;
    std::vector<int> columnOrder;
    if (options_.SortCodes) {
        columns.Sort(columnOrder);
        rows.Sort(rowOrder);
    }
    CrosstabTable table = MakeCrosstabTable(counts, rows, columns, rowOrder, columnOrder);
    for (CrosstabCategory& c : table.RowCategories)
        c.Label = LabelOrStandIn(c);
    for (CrosstabCategory& c : table.ColumnCategories)
        c.Label = LabelOrStandIn(c);
    ReduceTable(table, options_.KeepZeroCategories);
    return table;
}

void Crosstabs::RunTableAnalyses(CrosstabTable& table, const CrosstabHeadings& headings) {
    TableAnalyses analyses{options_.PrintStatistics, options_.ResidualTable, options_.InteractionTable,
                           options_.Equiweight, options_.ObservedExpectedTable};
    if (table.ZeroRowsKept + table.ZeroColumnsKept > 0) analyses = TableAnalyses{};
    const std::vector<int> diagonal = MatchingDiagonal(table, row_.Numeric && column_.Numeric);
    const TableStatistics statistics =
        ComputeTableStatistics(table, options_.YatesCorrection, diagonal, analyses);

    CellFormats formats =
        MakeCellFormats(!settings_.WeightOption.empty() && settings_.FractionalCounts != 0, percentSign_);
    {
        const CellContents cells(TableKind::CountPercent, table, formats, percentMultiplier_, 0, 0);
        printer_->PrintTable(TableKind::CountPercent, table, headings, cellLayout_, cells,
                             analyses.Statistics, false);
        printer_->PrintStatisticsBlock(
            StatisticsBlockLines(statistics, table, analyses.Statistics, options_.DecimalPlaces));
    }
    if (run_.StopRequested()) return;
    const CellLayout all = AllCellLines();
    if (analyses.Residual) {
        writer_.NewResultsPage();
        const CellContents cells(TableKind::Residual, table, formats, percentMultiplier_, 0, 0);
        printer_->PrintTable(TableKind::Residual, table, headings, all, cells, analyses.Statistics, false);
    }
    if (analyses.Interaction) {
        writer_.NewResultsPage();
        printer_->PrintInteraction(table, headings, options_.DecimalPlaces);
    }
    if (analyses.Equiweight) {
        table.Counts = Equiweighted(table.Counts);
        RetotalTable(table);
        formats.Observed = formats.Expected;
    }
    if (analyses.ObservedExpected) {
        writer_.NewResultsPage();
        TableAnalyses again = analyses;
        const TableStatistics observed =
            ComputeTableStatistics(table, options_.YatesCorrection, diagonal, again);
        const CellContents cells(TableKind::ObservedExpected, table, formats, percentMultiplier_,
                                 observed.YatesAmount, observed.ChiSquareSum);
        printer_->PrintTable(TableKind::ObservedExpected, table, headings, all, cells, again.Statistics,
                             analyses.Equiweight);
        printer_->PrintStatisticsBlock(
            StatisticsBlockLines(observed, table, again.Statistics, options_.DecimalPlaces));
    }
    WriteCharts(table, headings);
}

void Crosstabs::WriteCharts(const CrosstabTable& table, const CrosstabHeadings& headings) {
    CrosstabChartSettings chart;
    chart.PercentCountBoth = settings_.GraphPctCntBoth;
    chart.VerticalHorizontalBoth = settings_.GraphVerHorBoth;
    chart.Residuals = settings_.GraphResiduals != 0;
    chart.Use3D = settings_.GraphUse3D != 0;
    chart.FavorTitle = settings_.GraphFavorTitle != 0;
    chart.PercentMethod = settings_.GraphPctMethod;
    chart.WordPercent = settings_.GraphWordPercent;
    chart.WordCount = settings_.GraphWordCount;
    for (const GraphBlock& block :
         CrosstabChartBlocks(table, headings, chart, w_.ExpandedTitle, options_.DecimalPlaces))
        graph_->Append(block);
}

void Crosstabs::Run() {
    s_.TOCEntry.clear();
    if (!IsSafeLoginName(writer_.LoginName())) {
        run_.Errors.Fail("The login name cannot be used in a file name.");
        return;
    }
    w_.OutputPath = JoinPath(settings_.ProjectPath, writer_.LoginName() + ".rtf");

    const PrintOptions print = ParsePrintOptions(run_);
    writer_.InitResultsWriter();
    const bool localZoom = settings_.LocalZoom != 0;
    options_.ZoomFactor = print.zoom;
    // An empty stored default text (as the settings template ships it) is
    // replaced by the shipped one: without a category limit no table could
    // be made.
    const std::string& stored = settings_.DefaultOptions[kCrosstabsDefaults];
    ReadCrosstabsOptions(IsAllBlanks(stored) ? kShippedCrosstabsDefaults : stored, options_, localZoom);
    ReadCrosstabsOptions(s_.ProcedureOptions, options_, localZoom);
    LoadOptionsDialogSilently(run_, "CR");

    // Font size and zoom: the tables' size is the results font's for this
    // procedure.
    const float basePitch = run_.PrintRun.BasePitch > 0 ? run_.PrintRun.BasePitch : settings_.ResultsFontSize;
    tableFontSize_ = basePitch;
    if (options_.ZoomFactor != 1.0) {
        options_.ColumnSpacing *= options_.ZoomFactor;
        options_.ColumnWidth *= options_.ZoomFactor;
        options_.LabelingWidth *= options_.ZoomFactor;
        tableFontSize_ = static_cast<float>(Fix(basePitch * options_.ZoomFactor));
        settings_.ResultsFontSize = tableFontSize_;
    }
    if (print.pitch != 0) {
        tableFontSize_ = static_cast<float>(print.pitch);
        settings_.ResultsFontSize = tableFontSize_;
    }
    w_.MeasuredLineHeight = writer_.MeasureText("A", tableFontSize_, settings_.PaperWidth);
    w_.LineHeight = w_.MeasuredLineHeight;
    w_.PageBottom = settings_.PaperHeight - print.bottomMargin;
    w_.PrintableWidth = settings_.PaperWidth - print.leftMargin - print.rightMargin - 50;
    percentSign_ = options_.PrintPercentSign ? "%" : "";
    percentMultiplier_ = options_.PrintPercentSign ? 1 : 100;
    cellLayout_ = SetCellLines(options_.PrintFormat, CellLayout{});

    if (!ReadVariable(static_cast<int>(Val(s_.CurrentVariable1)), row_) ||
        !ReadVariable(static_cast<int>(Val(s_.CurrentVariable2)), column_)) {
        run_.Errors.Fail("The crosstab names a variable that is not in the codebook.");
        return;
    }
    // The control variables, taken from the front of their queue.
    std::string queue = s_.VariableList3.empty() ? std::string() : s_.VariableList3 + ",";
    while (!queue.empty()) {
        const ListField first = GetListField(queue, 0);
        if (first.End == 0) break;
        CrosstabVariable control;
        if (!ReadVariable(static_cast<int>(Val(first.Text)), control)) {
            run_.Errors.Fail("The crosstab names a variable that is not in the codebook.");
            return;
        }
        controls_.push_back(std::move(control));
        queue.erase(0, static_cast<size_t>(first.End));
    }

    // Label categories: a column variable the procedure made itself has none.
    CrosstabCategoryList rows(row_.Numeric);
    for (LabelItem& item : ValueLabelItems(row_.Responses, false))
        rows.Add(std::move(item.Code), std::move(item.Label));
    CrosstabCategoryList columns(column_.Numeric);
    if (s_.StudyVariableCount <= 0 || column_.Number <= s_.StudyVariableCount)
        for (LabelItem& item : ValueLabelItems(column_.Responses, false))
            columns.Add(std::move(item.Code), std::move(item.Label));
    std::vector<CrosstabCategoryList> controlCategories;
    for (const CrosstabVariable& control : controls_) {
        CrosstabCategoryList list(control.Numeric);
        for (LabelItem& item : ValueLabelItems(control.Responses, true))
            list.Add(std::move(item.Code), std::move(item.Label));
        controlCategories.push_back(std::move(list));
    }

    run_.TakePageTexts();
    if (FileResult r = writer_.OpenResultsFile(w_.OutputPath); !r) {
        run_.Errors.Fail(r.error);
        writer_.CloseResultsFile();
        return;
    }
    writer_.PrintResults(
        writer_.PageSetupRTF(print.leftMargin, print.rightMargin, print.topMargin, print.bottomMargin));

    CrosstabCounter counter(row_, column_, controls_, std::move(rows), std::move(columns),
                            std::move(controlCategories), options_.CategoriesFromData,
                            options_.CategoryLimit);
    if (!CountRecords(counter)) return;
    counter_ = &counter;

    // The title names the row variable in every table's heading.
    w_.ExpandedTitle = s_.ProcedureTitle;
    ReplaceFirst(w_.ExpandedTitle, "(#)", DisplayLabelOf(row_, VariableLabeling::Question));
    printer_.emplace(writer_, options_, tableFontSize_, settings_.ResultsFontSize, s_.TOCEntry);
    // The charts of every table level go into one graph file, written whole
    // at the end.
    graph_.emplace(writer_.GraphFilePath());

    CrosstabHeadings headings;
    headings.RowLabel = row_.DisplayLabel;
    headings.ColumnLabel = column_.DisplayLabel;
    if (counter.TooManyCategories()) {
        printer_->PrintNotice(headings, "The matrix is too large");
    } else {
        // One table over all records, or one per category of each control
        // variable, each on a page of its own.
        struct Level {
            int control = -1;       // -1: the table over all records
            int category = 0;       // counted index of the control category; -1: none
            CrosstabCategory shown; // the category in its (sorted) form
        };
        std::vector<Level> levels;
        if (controls_.empty()) levels.push_back({});
        for (int k = 0; k < static_cast<int>(controls_.size()); ++k) {
            CrosstabCategoryList sorted = counter.ControlCategories(k);
            std::vector<int> order;
            if (options_.SortCodes) sorted.SortSelecting(order);
            if (sorted.Count() == 0) levels.push_back({k, -1, {}});
            for (int m = 0; m < sorted.Count(); ++m)
                levels.push_back({k, order.empty() ? m : order[static_cast<size_t>(m)], sorted[m]});
        }
        bool first = true;
        for (const Level& level : levels) {
            if (run_.StopRequested()) break;
            if (!first) writer_.NewResultsPage();
            first = false;
            if (level.control >= 0) {
                const CrosstabVariable& control = controls_[static_cast<size_t>(level.control)];
                if (level.category < 0) {
                    printer_->PrintLine("Controlling For: " + control.DisplayLabel + ": no categories");
                    continue;
                }
                headings.HasControl = !control.DisplayLabel.empty();
                headings.ControlLabel = control.DisplayLabel;
                headings.ControlCode = level.shown.Code;
                headings.ControlCategoryLabel =
                    level.shown.Label.empty() ? settings_.NoValueLabel : level.shown.Label;
            }
            CrosstabTable table = MakeTable(counter.Counts(level.control, std::max(level.category, 0)));
            if (!(table.ValidTotal > 1) || table.Rows() == 0 || table.Columns() == 0) {
                printer_->PrintNotice(
                    headings, "Fewer than two cases selected. Crosstabs are not possible.  (Max. = " +
                                  Str(options_.CategoryLimit) + " By " + Str(options_.CategoryLimit) + ")");
                continue;
            }
            RunTableAnalyses(table, headings);
        }
    }
    if (run_.StopRequested()) {
        w_.OutputFile.reset();
        w_.OutputStatus = FileResult{};
        return;
    }
    writer_.FinishLastPage();
    writer_.PrintResults("}");
    if (FileResult r = writer_.CloseResultsFile(); !r) {
        run_.Errors.Fail(r.error);
        return;
    }
    if (FileResult r = graph_->Commit(); !r) run_.Errors.Fail(r.error);
}

} // namespace

void RunCrosstabs(RunContext& run) {
    Crosstabs(run).Run();
}
