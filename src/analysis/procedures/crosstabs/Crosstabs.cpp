#include "analysis/procedures/crosstabs/Crosstabs.h"

#include <algorithm>
#include <optional>

#include "analysis/output/GraphFileWriter.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/crosstabs/CrosstabCells.h"
#include "analysis/procedures/crosstabs/CrosstabCharts.h"
#include "analysis/procedures/crosstabs/CrosstabCounter.h"
#include "analysis/procedures/crosstabs/CrosstabInteraction.h"
#include "analysis/procedures/crosstabs/CrosstabPrinter.h"
#include "analysis/procedures/crosstabs/CrosstabStatistics.h"
#include "analysis/procedures/crosstabs/CrosstabsFormatting.h"
#include "analysis/procedures/crosstabs/CrosstabsOptions.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/DataFileReader.h"

namespace {

// CROSSTABS reads a weight that is not a number in full as a missing case
// with weight 1; zero, negative and overflowing weights count as they are.
WeightRule CrosstabsWeights() {
    WeightRule rule;
    rule.Syntax = WeightSyntax::WholeNumber;
    rule.NotANumber = WeightUse::Missing;
    rule.NotFinite = WeightUse::Count;
    return rule;
}

// Tables end their document without a line end; a zoomed size is made whole
// toward zero.
ProcedureFrameStyle CrosstabsFrameStyle() {
    ProcedureFrameStyle style;
    style.Rounding = ZoomRounding::TowardZero;
    // Each pass zooms the user's size afresh: a zoomed size kept for the
    // next pass would be zoomed again.
    style.FontSizeForPassOnly = true;
    style.DocumentEnd = "}";
    return style;
}

// One scan counts at most this many tables of a command, and tables whose
// look-up tables together take at most kScanTableBytes.
constexpr std::size_t kTablesPerScan = 32;
constexpr std::size_t kScanTableBytes = std::size_t{8} << 20;

// What a counter's look-up tables take, about (see FieldValueCache).
std::size_t CacheBytes(int width) {
    return width <= 1 ? 1024 : width == 2 ? 262144 : 4096;
}

// The tables the first pass of a command counted for the passes after it,
// each under a key of everything its counts depend on.
struct HeldCrosstabs : HeldPassData {
    HeldScanSource Source;
    std::vector<std::pair<std::string, CrosstabCounter>> Tables;

    // The counter of this key when it still fits the data file; taken out.
    std::optional<CrosstabCounter> Take(const std::string& key, const CaseSource& source) {
        if (!Source.StillFits(source)) return std::nullopt;
        for (auto it = Tables.begin(); it != Tables.end(); ++it)
            if (it->first == key) {
                std::optional<CrosstabCounter> counter(std::move(it->second));
                Tables.erase(it);
                return counter;
            }
        return std::nullopt;
    }
};

class Crosstabs {
public:
    explicit Crosstabs(RunContext& run)
        : run_(run), s_(run.Procedure), settings_(run.Settings), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kCrosstabsOptionTable, CrosstabsFrameStyle()) {}

    void Run();

private:
    bool ReadVariable(int number, CrosstabVariable& variable);
    // An empty counter of one table, with the label categories of its
    // variables and the command's control variables.
    CrosstabCounter NewCounter(const CrosstabVariable& row, const CrosstabVariable& column) const;
    bool CountRecords(CrosstabCounter& counter);
    // The counter of another table of the command, with its label categories.
    // `key` gets its key, `cacheBytes` what its look-up tables take.
    std::optional<CrosstabCounter> MakeCounter(int rowNumber, int columnNumber, std::string& key,
                                               std::size_t& cacheBytes);
    std::string KeyOf(const CrosstabVariable& row, const CrosstabVariable& column) const;
    // The tables of the command that the passes after this one make.
    std::vector<std::pair<int, int>> LaterTables() const;
    std::string LabelOrStandIn(const CrosstabCategory& category) const;
    CrosstabTable MakeTable(const CrosstabCounts& counts);
    void RunTableAnalyses(CrosstabTable& table, const CrosstabHeadings& headings);
    void WriteCharts(const CrosstabTable& table, const CrosstabHeadings& headings);

    RunContext& run_;
    ProcedureState& s_;
    SettingsValues& settings_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;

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
    // The charts of every table level, written into one graph file at the end.
    std::vector<GraphBlock> charts_;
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

std::string Crosstabs::KeyOf(const CrosstabVariable& row, const CrosstabVariable& column) const {
    // Everything the counts depend on: the fields, the label categories and
    // the options that make categories.
    std::string key;
    auto add = [&key](const CrosstabVariable& v, bool labels) {
        key += std::to_string(v.Number) + ':' + std::to_string(v.StartColumn) + ':' +
               std::to_string(v.Width) + (v.Numeric ? 'N' : 'A');
        const std::string& responses = labels ? v.Responses : std::string();
        key += std::to_string(responses.size()) + ':' + responses + ';';
    };
    add(row, true);
    add(column, s_.StudyVariableCount <= 0 || column.Number <= s_.StudyVariableCount);
    for (const CrosstabVariable& control : controls_)
        add(control, true);
    key += options_.CategoriesFromData ? 'D' : 'L';
    key += std::to_string(options_.CategoryLimit);
    return key;
}

CrosstabCounter Crosstabs::NewCounter(const CrosstabVariable& row, const CrosstabVariable& column) const {
    // Label categories: a column variable the procedure made itself has none.
    CategoryList rows(row.Numeric);
    for (LabelItem& item : ValueLabelItems(row.Responses, false))
        rows.Add(std::move(item.Code), std::move(item.Label));
    CategoryList columns(column.Numeric);
    if (s_.StudyVariableCount <= 0 || column.Number <= s_.StudyVariableCount)
        for (LabelItem& item : ValueLabelItems(column.Responses, false))
            columns.Add(std::move(item.Code), std::move(item.Label));
    std::vector<CategoryList> controlCategories;
    for (const CrosstabVariable& control : controls_) {
        CategoryList list(control.Numeric);
        for (LabelItem& item : ValueLabelItems(control.Responses, true))
            list.Add(std::move(item.Code), std::move(item.Label));
        controlCategories.push_back(std::move(list));
    }
    return CrosstabCounter(row, column, controls_, std::move(rows), std::move(columns),
                           std::move(controlCategories), options_.CategoriesFromData, options_.CategoryLimit);
}

std::optional<CrosstabCounter> Crosstabs::MakeCounter(int rowNumber, int columnNumber, std::string& key,
                                                      std::size_t& cacheBytes) {
    CrosstabVariable row;
    CrosstabVariable column;
    if (!ReadVariable(rowNumber, row) || !ReadVariable(columnNumber, column)) return std::nullopt;
    key = KeyOf(row, column);
    cacheBytes = CacheBytes(row.Width) + CacheBytes(column.Width);
    return NewCounter(row, column);
}

std::vector<std::pair<int, int>> Crosstabs::LaterTables() const {
    // The compiler makes one pass per pair, the columns varying fastest: the
    // current row with the columns still in list 2, then each row still in
    // list 1 with every column.
    auto numbers = [](const std::string& list) {
        std::vector<int> out;
        std::size_t from = 0;
        while (from <= list.size()) {
            const std::size_t comma = std::min(list.find(',', from), list.size());
            const std::string_view item = TrimBlanks(std::string_view(list).substr(from, comma - from));
            if (!item.empty()) out.push_back(static_cast<int>(Val(item)));
            from = comma + 1;
        }
        return out;
    };
    std::vector<std::pair<int, int>> tables;
    for (int column : numbers(s_.VariableList2))
        tables.emplace_back(row_.Number, column);
    for (int row : numbers(s_.VariableList1))
        for (int column : numbers(s_.ProcedureVarList))
            tables.emplace_back(row, column);
    return tables;
}

bool Crosstabs::CountRecords(CrosstabCounter& counter) {
    const CaseSource source = CaseSourceOf(run_, CrosstabsWeights());
    const std::string key = KeyOf(row_, column_);
    // A table the command's first pass counted already.
    if (auto* held = dynamic_cast<HeldCrosstabs*>(run_.Held.get())) {
        if (std::optional<CrosstabCounter> counted = held->Take(key, source)) {
            counter = std::move(*counted);
            if (held->Tables.empty()) run_.Held.reset();
            return true;
        }
    }

    // This table and those of the passes still to come, in one scan.
    std::vector<CrosstabCounter> tables{counter};
    std::vector<std::string> keys{key};
    std::size_t bytes = CacheBytes(row_.Width) + CacheBytes(column_.Width);
    for (const auto& [rowNumber, columnNumber] : LaterTables()) {
        if (tables.size() >= kTablesPerScan) break;
        std::string later;
        std::size_t cacheBytes = 0;
        std::optional<CrosstabCounter> made = MakeCounter(rowNumber, columnNumber, later, cacheBytes);
        if (!made || std::find(keys.begin(), keys.end(), later) != keys.end()) continue;
        bytes += cacheBytes;
        if (bytes > kScanTableBytes) break;
        tables.push_back(std::move(*made));
        keys.push_back(std::move(later));
    }
    // The identity is taken before the reading, so that a file changed
    // meanwhile is never taken for the one counted.
    const std::optional<DataFileIdentity> identity = IdentityOf(source.DataPath);

    // A large file is counted in parts at once, each into copies of the
    // counters as they are now; the copies are added in file order.
    std::vector<std::vector<CrosstabCounter>> later;
    auto partsMade = [&](int parts) { later.assign(static_cast<size_t>(std::max(parts - 1, 0)), tables); };
    auto count = [&](int part, CaseReader& cases) {
        std::vector<CrosstabCounter>& into = part == 0 ? tables : later[static_cast<size_t>(part - 1)];
        while (cases.Next()) {
            const std::string_view record = cases.Record();
            const double weight = cases.Weight();
            const bool weightValid = !cases.WeightMissing();
            for (CrosstabCounter& table : into)
                table.AddRecord(record, weight, weightValid);
        }
    };
    const CasePassResult pass = ReadCasesInParts(source, 0, partsMade, count);
    // Stopped or failed: nothing of this procedure is kept.
    if (!frame_.EndOfPass(pass.End, pass.Error)) return false;
    for (int part = 1; part < pass.UsedParts; ++part)
        for (std::size_t t = 0; t < tables.size(); ++t)
            tables[t].Merge(later[static_cast<size_t>(part - 1)][t]);
    later.clear();

    if (tables.size() > 1 && identity) {
        auto held = std::make_unique<HeldCrosstabs>();
        held->Source = {source.DataPath, *identity, source.WeightField};
        for (std::size_t t = 1; t < tables.size(); ++t)
            held->Tables.emplace_back(std::move(keys[t]), std::move(tables[t]));
        run_.Held = std::move(held);
    }
    counter = std::move(tables.front());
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
        charts_.push_back(block);
}

void Crosstabs::Run() {
    s_.TOCEntry.clear();
    const bool started = frame_.Start(
        [this](const PrintOptions& print, const ProcedureOptionTexts& texts) -> std::optional<double> {
            options_.ZoomFactor = print.zoom;
            // An empty stored default text (as the settings template ships it)
            // is replaced by the shipped one: without a category limit no table
            // could be made.
            ReadCrosstabsOptions(IsAllBlanks(texts.Stored) ? kShippedCrosstabsDefaults : texts.Stored,
                                 options_, texts.LocalZoom);
            ReadCrosstabsOptions(texts.Given, options_, texts.LocalZoom);
            return options_.ZoomFactor;
        });
    if (!started) return;
    // The zoom widens the columns with the font.
    if (options_.ZoomFactor != 1.0) {
        options_.ColumnSpacing *= options_.ZoomFactor;
        options_.ColumnWidth *= options_.ZoomFactor;
        options_.LabelingWidth *= options_.ZoomFactor;
    }
    tableFontSize_ = frame_.FontSize();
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

    if (!frame_.OpenResults()) return;

    CrosstabCounter counter = NewCounter(row_, column_);
    if (!CountRecords(counter)) return;
    counter_ = &counter;

    // The title names the row variable in every table's heading.
    w_.ExpandedTitle = s_.ProcedureTitle;
    ReplaceFirst(w_.ExpandedTitle, "(#)", DisplayLabelOf(row_, Labeling::Expanded));
    printer_.emplace(writer_, options_, tableFontSize_, settings_.ResultsFontSize, s_.TOCEntry);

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
    if (frame_.DiscardWhenStopped()) return;
    frame_.Finish(charts_);
}

} // namespace

void RunCrosstabs(RunContext& run) {
    Crosstabs(run).Run();
}
