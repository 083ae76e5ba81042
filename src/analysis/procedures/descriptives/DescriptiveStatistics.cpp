/*
 * Runs the DESCRIPTIVE procedure from options to finished output. DescriptiveRun reads the
 * options, picks the variables, tallies their values in a scan of the data file, turns the tallies
 * into statistics and chart data, and then writes either one variable's report or one table for
 * the whole list, with the graph blocks at the end. Without the one-table option, a first pass
 * also tallies variables of later passes and leaves them in the run context, where those passes
 * pick them up. A variable whose tally outgrows the memory budget is read again in value ranges.
 */
#include "analysis/procedures/descriptives/DescriptiveStatistics.h"
#include "base/AsciiCase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/options/OptionText.h"
#include "analysis/output/GraphFileWriter.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/descriptives/BoxPlotItems.h"
#include "analysis/procedures/descriptives/ChartBlocks.h"
#include "analysis/procedures/descriptives/ChartData.h"
#include "analysis/procedures/descriptives/DescriptiveOptions.h"
#include "analysis/procedures/descriptives/OneTable.h"
#include "analysis/procedures/descriptives/RangePasses.h"
#include "analysis/procedures/descriptives/ReportContent.h"
#include "analysis/procedures/descriptives/ValueTally.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

namespace {

constexpr int32_t kStatisticTab = 720;
constexpr int32_t kValueTab = 4320;

// Filled in stages: number, field and labels first, then the tally, then the results. The tally is
// emptied once the statistics have been made from it, or when the variable is marked Large.
// Variables tallied for later passes get no labels, since this pass does not report them.
struct Variable {
    int Number = 0;
    DataField Field;
    std::string DisplayLabel;
    std::string TitleLabel; // question, else name, else "V" and the number
    // The data pass.
    ValueTally Tally;
    bool Large = false;     // too many distinct values: read again in value ranges
    double SingleValue = 0; // the value of a variable with one valid case
    // The results.
    std::optional<VariableStatistics> Statistics;
    std::optional<ChartData> Chart;
};

// A zoomed size is made whole toward zero.
ProcedureFrameStyle DescriptiveFrameStyle() {
    ProcedureFrameStyle style;
    style.Rounding = ZoomRounding::TowardZero;
    // Each pass zooms the user's size afresh: a zoomed size kept for the
    // next pass would be zoomed again.
    style.FontSizeForPassOnly = true;
    return style;
}

// One scan serves a command's passes: without one table for all, DESCRIPTIVE
// makes a pass per variable, and the first pass tallies the variables still
// to come (up to kScanVariables, within the tally budget) for the passes
// after it.
constexpr std::size_t kScanVariables = 64;

// The tallies the first pass of a command made for the passes after it.
struct HeldTallies : HeldPassData {
    // Data file, weight field and file identity the tallies were made with; Take compares them
    // with the current source before it hands anything out.
    HeldScanSource Source;
    struct Held {
        int Number = 0;
        DataField Field;
        ValueTally Tally;
    };
    std::vector<Held> Tallies;

    // The tally of this variable when it still fits the data file; taken out.
    std::optional<ValueTally> Take(int number, DataField field, const CaseSource& source) {
        if (!Source.StillFits(source)) return std::nullopt;
        // The number alone is not enough: if the variable now has another place or width in the
        // record, the old tally would describe other data.
        const auto same = [](DataField a, DataField b) { return a.start == b.start && a.width == b.width; };
        for (auto it = Tallies.begin(); it != Tallies.end(); ++it)
            if (it->Number == number && same(it->Field, field)) {
                // The tally is moved out before its entry is erased. Each entry serves one pass,
                // so a variable listed twice needs two entries.
                std::optional<ValueTally> tally(std::move(it->Tally));
                Tallies.erase(it);
                return tally;
            }
        return std::nullopt;
    }
};

// Carries one pass of the procedure; Run is called once on a fresh object. It keeps references to
// the run context, the writer and the writer's state, so these must outlive it. The private
// methods follow a fixed order: SetUp, ChooseVariables, ReadData, the statistics, then writing,
// each relying on members that the earlier ones filled.
class DescriptiveRun {
public:
    DescriptiveRun(RunContext& run, const DescriptiveLimits& limits)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kDescriptivesOptionTable, DescriptiveFrameStyle()), table_(run.Writer),
          limits_(limits) {}
    void Run();

private:
    bool SetUp();
    void ChooseVariables();
    void Label(Variable& v) const;
    bool ReadData();
    bool ReadTallies(CaseSource source);
    void KeepTalliesWithinBudget();
    MeasureOptions MeasureOptionsOfRun() const;
    void ComputeStatistics(Variable& v);
    bool ComputeLargeStatistics(Variable& v);
    void WriteVariableReport(Variable& v);
    void WriteOneTable();
    void AddCharts(const Variable& v, std::vector<GraphBlock>& blocks) const;
    void PrintReportLabel();
    void PrintStatisticTabs();
    bool Finish(const std::vector<GraphBlock>& summary, const std::vector<GraphBlock>& variableBlocks);

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    DescriptiveLimits limits_;
    // The data file and its weights, as ReadData read them.
    CaseSource cases_;
    DescriptiveOptions options_;
    ChartSettings chart_;
    std::vector<BoxPlotItem> boxItems_;
    float fontSize_ = 0;
    std::vector<Variable> variables_;
    // Set by ReadData. Until that method ends, the entries from this index on belong to later
    // passes; afterwards variables_ is cut back to this length.
    std::size_t ownVariables_ = 0; // variables_ beyond these are tallied for later passes
    // Left empty when the title already names the variable, and for a one-table run; no label is
    // then printed over the report.
    std::string reportLabel_;
    // Wrapped lines of the label, used from [1] to [reportLineCount_].
    WrappedLineArray reportLines_{};
    int reportLineCount_ = 0;
    std::vector<GraphBlock> variableBlocks_;
};

bool DescriptiveRun::SetUp() {
    SettingsValues& settings = run_.Settings;
    const bool started = frame_.Start(
        [&](const PrintOptions& print, const ProcedureOptionTexts& texts) -> std::optional<double> {
            // The print zoom is the starting value, and a ZF item in the texts applied below may
            // replace it. The ratio handed back is therefore the one that stands after the last
            // text.
            options_.ZoomRatio = print.zoom;
            // The given text is searched in upper case before any text is applied, because an ST
            // list in the first text must already know whether it counts.
            const OptionTextContext context{AsciiUpperCase(texts.Given).find("OA=Y") != std::string::npos,
                                            texts.LocalZoom};
            texts.Each([&](std::string_view text) { ApplyDescriptiveOptionText(options_, text, context); });
            return options_.ZoomRatio;
        });
    if (!started) return false;
    fontSize_ = frame_.FontSize();

    chart_.Use3D = settings.GraphUse3D != 0;
    chart_.FavorTitle = settings.GraphFavorTitle != 0;
    chart_.HistoDistribBoth = settings.GraphHistoDistribBoth;
    chart_.WordCount = settings.GraphWordCount;
    chart_.WordMean = settings.GraphWordMean;
    chart_.WordMedian = settings.GraphWordMedian;
    // Without a one-table run there is no box chart, so the setting is not parsed and boxItems_
    // stays empty.
    if (options_.OneAnalysis) boxItems_ = ParseBoxPlotItems(settings.GraphBoxWhisker);
    return true;
}

void DescriptiveRun::Label(Variable& v) const {
    const CodebookTables& codebook = run_.Codebook;
    // For a negative number this cast wraps to a huge index, so n may be used only behind the
    // range checks that follow.
    const auto n = static_cast<std::size_t>(v.Number);
    const bool known = v.Number >= 1 && v.Number < kCodebookTableSize;
    const std::string name = known ? codebook.VarNames[n] : std::string();
    const std::string question = known ? codebook.VarQuestions[n] : std::string();
    // An entry of 0 in the table of original numbers means that there is none, and the variable's
    // own number is used. Variable 7 with original number 12 is labelled "V12".
    const int original =
        v.Number >= 0 && static_cast<std::size_t>(v.Number) < run_.Procedure.VarOriginalNumbers.size() &&
                run_.Procedure.VarOriginalNumbers[n] != 0
            ? run_.Procedure.VarOriginalNumbers[n]
            : v.Number;
    const std::string numbered = "V" + IntegerText(original);
    switch (options_.Labeling) {
    case Labeling::Expanded:
        v.DisplayLabel = question;
        break;
    case Labeling::Normal:
        v.DisplayLabel = name;
        break;
    case Labeling::Compressed:
        v.DisplayLabel = numbered;
        break;
    case Labeling::Unset:
        break;
    }
    // The title label takes the question, then the name, then the number, whatever the labelling
    // option. It also stands in when the chosen display label is empty or no labelling is set.
    v.TitleLabel = !question.empty() ? question : !name.empty() ? name : numbered;
    if (v.DisplayLabel.empty()) v.DisplayLabel = v.TitleLabel;
}

void DescriptiveRun::ChooseVariables() {
    ProcedureState& s = run_.Procedure;
    // The closing comma gives the last item a separator too: current variable "3" and list "5,8"
    // become "3,5,8,", and the search for a comma below always succeeds.
    const std::string pending = s.CurrentVariable2 + "," + s.VariableList2 + ",";
    const int count = options_.OneAnalysis ? std::max(1, s.List2Count) : 1;
    std::size_t from = 0;
    for (int i = 0; i < count && from < pending.size(); ++i) {
        const std::size_t comma = pending.find(',', from);
        const std::string item = pending.substr(from, comma - from);
        from = comma + 1;
        // An empty item ends the list, except in first place.
        if (i > 0 && item.empty()) break;
        Variable v;
        v.Number = static_cast<int>(Val(item));
        v.Field = DataFieldOf(run_.Codebook, v.Number);
        Label(v);
        variables_.push_back(std::move(v));
    }
    // A one-table run takes the whole list at once.
    if (options_.OneAnalysis) {
        // The loop starts at 1, so three chosen variables remove two leading items. If the commas
        // run out earlier, the list is emptied.
        for (std::size_t i = 1; i < variables_.size(); ++i) {
            const std::size_t comma = s.ProcedureVarList.find(',');
            if (comma == std::string::npos) {
                s.ProcedureVarList.clear();
                break;
            }
            s.ProcedureVarList.erase(0, comma + 1);
        }
    }
}

bool DescriptiveRun::ReadData() {
    CaseSource source = CaseSourceOf(run_, DescriptiveWeights());
    source.ProgressEvery = 4096;
    // A copy is kept because source is moved into the scan below, while the held tallies and the
    // range passes still need the file and weight.
    cases_ = source;
    ownVariables_ = variables_.size();
    if (!options_.OneAnalysis && variables_.size() == 1) {
        // A later pass of the command: its variable was tallied by the first.
        Variable& own = variables_.front();
        // The cast gives null both when nothing is held and when the held data is of another kind;
        // the pass then scans the file itself. It does the same when Take finds no fitting tally.
        if (auto* held = dynamic_cast<HeldTallies*>(run_.Held.get()))
            if (std::optional<ValueTally> tally = held->Take(own.Number, own.Field, cases_)) {
                own.Tally = std::move(*tally);
                if (held->Tallies.empty()) run_.Held.reset();
                return true;
            }
        // The first: the variables of the passes to come are tallied too.
        const std::string& rest = run_.Procedure.VariableList2;
        std::size_t from = 0;
        // The limit counts this pass's own variable, so at most 63 later ones join the scan. Empty
        // items are skipped here and do not end the list.
        while (from < rest.size() && variables_.size() < kScanVariables) {
            const std::size_t comma = std::min(rest.find(',', from), rest.size());
            const std::string_view item = TrimBlanks(std::string_view(rest).substr(from, comma - from));
            from = comma + 1;
            if (item.empty()) continue;
            Variable later;
            later.Number = static_cast<int>(Val(item));
            later.Field = DataFieldOf(run_.Codebook, later.Number);
            variables_.push_back(std::move(later));
        }
    }
    // Taken before the scan. An identity taken afterwards would describe a file changed during
    // reading as if the tallies matched it.
    const std::optional<DataFileIdentity> identity = IdentityOf(cases_.DataPath);
    if (!ReadTallies(std::move(source))) {
        // Drops the later variables after a failed scan too, so that variables_ again holds just
        // this pass's own.
        variables_.resize(ownVariables_);
        return false;
    }
    if (variables_.size() > ownVariables_) {
        auto held = std::make_unique<HeldTallies>();
        held->Source.DataPath = cases_.DataPath;
        held->Source.WeightField = cases_.WeightField;
        if (identity) held->Source.Identity = *identity;
        // A Large variable has lost its tally and must not be held: its pass would take the empty
        // tally for a variable without values.
        for (std::size_t i = ownVariables_; i < variables_.size(); ++i)
            if (!variables_[i].Large)
                held->Tallies.push_back(
                    {variables_[i].Number, variables_[i].Field, std::move(variables_[i].Tally)});
        variables_.resize(ownVariables_);
        // Without an identity the tallies could not be checked against the file later, so they are
        // dropped and the later passes scan for themselves.
        if (identity) run_.Held = std::move(held);
    }
    return true;
}

bool DescriptiveRun::ReadTallies(CaseSource source) {
    CaseReader data(std::move(source));
    if (!frame_.OpenCases(data)) return false;
    // Fields are added in the order of variables_, so data.Field(i) belongs to variables_[i]
    // throughout the loop below.
    for (const Variable& v : variables_)
        data.AddField(v.Field);

    const bool weighted = cases_.WeightField.has_value();
    const std::size_t count = variables_.size();
    // Records go to the tallies in batches, a variable at a time, so that
    // the lookups of one batch overlap.
    constexpr std::size_t kBatch = 4096;
    std::vector<char> batched(count);
    std::vector<std::vector<uint64_t>> keys(count);
    for (std::size_t i = 0; i < count; ++i) {
        batched[i] = variables_[i].Field.width <= static_cast<int32_t>(ValueTally::kShortField);
        if (batched[i]) keys[i].resize(kBatch);
    }
    // A record that holds eight bytes from the start of every batched field
    // gives each key as those bytes masked to the field's width (what
    // ShortKeyIn makes of it), without cutting the field first.
    std::vector<std::size_t> starts(count);
    std::vector<uint64_t> masks(count), lengths(count);
    std::size_t wideLength = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!batched[i]) continue;
        const DataField field = variables_[i].Field;
        const std::size_t width = static_cast<std::size_t>(std::max(field.width, 0));
        starts[i] = static_cast<std::size_t>(std::max(field.start, 1) - 1);
        // Width 3 keeps the low 24 bits, which are the field's first three bytes on a
        // little-endian machine. Width 0 needs its own case because a shift by 64 bits is
        // undefined.
        masks[i] = width == 0 ? 0 : ~uint64_t{0} >> (8 * (8 - width));
        // The top byte holds the width plus one, so the field's bytes must fit in the seven below
        // it. The layout has to stay the same as ShortKeyIn's, because keys of both kinds go into
        // one tally.
        lengths[i] = static_cast<uint64_t>(width + 1) << 56;
        // A field starting at column 5 has offset 4 and needs a record of 12 bytes, even if it is
        // only two wide, because eight bytes are copied. Shorter records take the ShortKeyIn path
        // instead of reading past their end.
        wideLength = std::max(wideLength, starts[i] + 8);
    }
    std::vector<double> batchWeights(weighted ? kBatch : 0);
    std::size_t filled = 0;
    // Hands the collected keys to the tallies and then checks the memory budget. The budget is
    // thus looked at once per 4096 records, and tallies may exceed it in between.
    const auto flush = [&] {
        for (std::size_t i = 0; i < count; ++i)
            if (batched[i] && !variables_[i].Large)
                variables_[i].Tally.AddShortKeys(keys[i].data(), weighted ? batchWeights.data() : nullptr,
                                                 filled);
        filled = 0;
        KeepTalliesWithinBudget();
    };
    // A case without a positive weight takes no part (DescriptiveWeights).
    while (data.Next()) {
        const double weight = data.Weight();
        if (weighted) batchWeights[filled] = weight;
        const std::string_view record = data.Record();
        const bool wide = record.size() >= wideLength;
        for (std::size_t i = 0; i < count; ++i) {
            if (batched[i] && wide) {
                uint64_t bytes;
                std::memcpy(&bytes, record.data() + starts[i], 8);
                // Keys are still made for a batched variable that has become Large; flush passes
                // over them.
                keys[i][filled] = (bytes & masks[i]) | lengths[i];
            } else if (batched[i]) {
                keys[i][filled] = ValueTally::ShortKeyIn(data.Field(i), record);
            } else if (!variables_[i].Large) {
                // Longer fields go straight into their tally, without waiting for the batch.
                variables_[i].Tally.Add(data.Field(i), weight);
            }
        }
        // filled advances for each record even if no field is batched, because the budget check
        // depends on it.
        if (++filled == kBatch) flush();
    }
    // Adds the last, partly filled batch; without it up to 4095 records would be lost.
    flush();
    return frame_.EndOfPass(data.End(), data.Error());
}

void DescriptiveRun::KeepTalliesWithinBudget() {
    // Each round drops one tally, so the loop ends when the rest fit or none is left. With a
    // budget of 100, an own tally of 90 and later ones of 30 and 20, the 30 goes first, then the
    // 20, and the own tally stays.
    for (;;) {
        std::size_t total = 0;
        Variable* largest = nullptr;
        Variable* largestLater = nullptr; // of the variables tallied for later passes
        for (std::size_t i = 0; i < variables_.size(); ++i) {
            Variable& v = variables_[i];
            if (v.Large) continue;
            const std::size_t bytes = v.Tally.MemoryBytes();
            total += bytes;
            if (!largest || bytes > largest->Tally.MemoryBytes()) largest = &v;
            if (i >= ownVariables_ && (!largestLater || bytes > largestLater->Tally.MemoryBytes()))
                largestLater = &v;
        }
        // The later passes' variables go first, so this pass's own are held
        // as a scan of their own would hold them; a later one dropped here is
        // read again by its own pass.
        if (largestLater) largest = largestLater;
        if (total <= limits_.TallyBytes || !largest) return;
        largest->Large = true;
        // Assigning an empty tally gives up the counts gathered so far. Large must be set with it,
        // since it keeps flush and the read loop from adding to a tally that has lost its earlier
        // records.
        largest->Tally = ValueTally();
    }
}

MeasureOptions DescriptiveRun::MeasureOptionsOfRun() const {
    MeasureOptions measure;
    measure.PopulationSize = options_.PopulationSize;
    measure.IleCount = EffectiveIleCount(options_);
    // The requests must come from the same boxItems_ that WriteOneTable evaluates later, because
    // the items find their quantiles by position.
    if (options_.OneAnalysis) measure.ExtraQuantileRequests = BoxPlotQuantiles(boxItems_);
    return measure;
}

void DescriptiveRun::ComputeStatistics(Variable& v) {
    double missing = 0;
    const std::vector<ValueRun> runs = v.Tally.Runs(missing);
    // The runs now hold what is needed, so the tally's memory is released before the measures are
    // built.
    v.Tally = ValueTally();
    if (!runs.empty()) v.SingleValue = runs.front().Value;
    const ValueTotals totals = TotalsOfRuns(runs, missing);
    OrderedMeasures measures(totals, MeasureOptionsOfRun());
    std::optional<ChartTally> chart;
    // The extremes exist only with a stored copy, and the curve's point count takes the logarithm
    // of the weight, so both must be above 0. Otherwise the variable has statistics but no chart.
    if (totals.StoredCount >= 1 && totals.ValidWeight > 0)
        chart.emplace(*totals.Minimum, *totals.Maximum, totals.ValidWeight);
    // One walk feeds both the measures and the chart; the chart needs the runs in ascending order.
    for (const ValueRun& run : runs) {
        measures.Add(run);
        if (chart) chart->Add(run);
    }
    v.Statistics = ComputeVariableStatistics(measures.Finish());
    if (chart) v.Chart = chart->Finish();
}

// Does the work of ComputeStatistics for a variable whose tally was dropped, by reading the file
// again. ReadTotals comes first because the measures and the chart need the totals, and the
// extremes in them, before the first run arrives. ReadRuns then passes the runs on one at a time,
// so they are never gathered in a list here. False means that a pass did not complete; an error is
// reported only if the passes give a text for it.
bool DescriptiveRun::ComputeLargeStatistics(Variable& v) {
    RangePassSource source;
    source.Cases = cases_;
    source.Cases.Progress = nullptr;
    source.Field = v.Field;
    RangePasses passes(std::move(source), limits_.HeldValues);
    ValueTotals totals;
    bool ok = passes.ReadTotals(totals);
    // Optional because neither object can be built before the totals are known.
    std::optional<OrderedMeasures> measures;
    std::optional<ChartTally> chart;
    if (ok) {
        measures.emplace(totals, MeasureOptionsOfRun());
        if (totals.StoredCount >= 1 && totals.ValidWeight > 0)
            chart.emplace(*totals.Minimum, *totals.Maximum, totals.ValidWeight);
        ok = passes.ReadRuns(totals, [&](const ValueRun& run) {
            measures->Add(run);
            if (chart) chart->Add(run);
        });
    }
    if (!ok) {
        if (!passes.Error().empty()) run_.Errors.Fail(passes.Error());
        return false;
    }
    v.Statistics = ComputeVariableStatistics(measures->Finish());
    if (chart) v.Chart = chart->Finish();
    return true;
}

void DescriptiveRun::PrintReportLabel() {
    if (reportLabel_.empty()) return;
    // The label is printed without tab stops, so callers must set the statistic tabs again after
    // it and not before.
    table_.NoStops();
    for (int i = 1; i < reportLineCount_; ++i)
        table_.Line(Plain(reportLines_[static_cast<std::size_t>(i)]));
    table_.UnderlinedLine(Plain(reportLines_[static_cast<std::size_t>(reportLineCount_)]));
}

void DescriptiveRun::PrintStatisticTabs() {
    table_.Stops({{kStatisticTab, CellAlign::Left}, {kValueTab, CellAlign::Left}});
}

void DescriptiveRun::WriteVariableReport(Variable& v) {
    const VariableStatistics& statistics = *v.Statistics;
    // With too few cases for a report, one line is written, without heading or charts.
    if (!HasReport(statistics.Measures)) {
        table_.Line(ShortCaseLine(statistics.Measures, v.SingleValue));
        return;
    }
    frame_.WriteHeading(w_.ExpandedTitle);
    // The wrapped lines must be ready before PrintReportLabel, which is called here and again from
    // the callback below. An empty label counts 0 lines and prints nothing.
    reportLineCount_ = reportLabel_.empty()
                           ? 0
                           : writer_.WrapLabel(reportLabel_, fontSize_, w_.PrintableWidth - 1, reportLines_);
    PrintReportLabel();
    PrintStatisticTabs();
    for (const ReportBlock& block : ReportBlocks(statistics, options_)) {
        // The callback puts the label and then the tab stops back, in that order, so that the
        // block's lines keep their columns after it has run.
        table_.KeepRoom(block.RoomLines, [&] {
            PrintReportLabel();
            PrintStatisticTabs();
        });
        for (const std::string& line : block.Lines)
            table_.Line(line);
    }
    AddCharts(v, variableBlocks_);
}

void DescriptiveRun::AddCharts(const Variable& v, std::vector<GraphBlock>& blocks) const {
    if (!v.Chart) return;
    if (chart_.HistoDistribBoth == 0 || chart_.HistoDistribBoth == 2)
        blocks.push_back(HistogramBlock(*v.Chart, v.DisplayLabel, chart_));
    if (chart_.HistoDistribBoth == 1 || chart_.HistoDistribBoth == 2)
        blocks.push_back(DistributionBlock(*v.Chart, v.DisplayLabel, chart_));
}

// Writes the table and its charts for the whole list. The cells, labels and box figures are
// gathered in parallel, in variable order, and stay there; sorting only rearranges the indexes in
// order, which both the table and the summary charts follow. The cells are formatted before the
// geometry is measured, since the widths depend on the final texts.
void DescriptiveRun::WriteOneTable() {
    OneTableRows rows;
    std::vector<std::string> labels;
    std::vector<BoxPlotRow> boxes;
    int32_t widest = 0;
    for (int k : options_.TableColumns)
        rows.Labels[static_cast<std::size_t>(k)] = StatisticColumnLabel(k);
    for (Variable& v : variables_) {
        rows.Cells.push_back(TableRowCells(*v.Statistics, options_));
        labels.push_back(v.DisplayLabel);
        boxes.push_back(EvaluateBoxPlotItems(boxItems_, v.Statistics->Measures));
        widest = std::max(widest, writer_.MeasureTextWidth(v.DisplayLabel, fontSize_));
        const auto& m = v.Statistics->Measures;
        // A variable whose values are all equal has a deviation of 0 and gets no histogram or
        // curve; its table row is still written.
        if (m.StdDeviation && *m.StdDeviation != 0) AddCharts(v, variableBlocks_);
    }

    frame_.WriteHeading(w_.ExpandedTitle);
    FormatTableCells(rows, options_);
    const TextWidth width = [this](std::string_view text) {
        return writer_.MeasureTextWidth(text, fontSize_);
    };
    const TableGeometry geometry = MeasureOneTable(rows, options_, widest, w_.PrintableWidth, width);
    std::vector<std::size_t> order(rows.Cells.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The message replaces only the table. The order stays that of the variables, and the charts
    // are still made.
    if (geometry.TooWide) {
        table_.BlankLines(2);
        table_.Text("Report is too wide for the paper.");
    } else {
        order = SortedRowOrder(rows, options_);
        const ColumnLayout layout = OneTableLayout(rows, geometry, options_);
        const auto printHeading = [&] { table_.ColumnHeading(layout); };
        printHeading();
        const int extra = options_.ExtraSpacing ? 1 : 0;
        for (std::size_t index : order) {
            WrappedLineArray lines{};
            int count = writer_.WrapLabel(labels[index], fontSize_, geometry.LabelColumnWidth, lines);
            // A label that needs more lines than the label column allows is wrapped again over the
            // full printable width, and its cells go on a line of their own below it.
            const bool across = count > kLabelColumnLines;
            if (across) count = writer_.WrapLabel(labels[index], fontSize_, w_.PrintableWidth, lines);
            // Room is asked for the whole row at once: the label's lines, the spacing line if set,
            // and one more for the cells when they stand below the label.
            table_.KeepRoom(count + extra + (across ? 1 : 0), printHeading);
            table_.BlankLines(extra);
            std::vector<std::string> label;
            for (int i = 1; i <= count; ++i)
                label.push_back(Plain(lines[static_cast<std::size_t>(i)]));
            table_.LabelLines(label);
            if (across) table_.Line();
            table_.Line(RowCellsText(rows.Cells[index], options_));
        }
    }

    // The summary charts follow the table's row order.
    const std::string runTitle =
        !w_.ExpandedTitle.empty() ? w_.ExpandedTitle : variables_.back().DisplayLabel;
    std::vector<std::string> chartLabels;
    std::vector<std::string> means;
    std::vector<std::string> medians;
    std::vector<BoxPlotRow> boxRows;
    const auto chosen = [&](int k) {
        return std::find(options_.TableColumns.begin(), options_.TableColumns.end(), k) !=
               options_.TableColumns.end();
    };
    for (std::size_t index : order) {
        chartLabels.push_back(labels[index]);
        // A statistic that is not a column of the table gives empty texts, so its bars keep their
        // labels but have no values. The texts are the formatted cells, so the bars show the
        // table's decimals.
        means.push_back(chosen(kStatMean) ? rows.Cells[index][kStatMean] : std::string());
        medians.push_back(chosen(kStatMedian) ? rows.Cells[index][kStatMedian] : std::string());
        boxRows.push_back(boxes[index]);
    }
    const std::vector<GraphBlock> summary = {
        BarBlock(false, false, runTitle, chartLabels, means, chart_),
        BarBlock(false, true, runTitle, chartLabels, medians, chart_),
        BarBlock(true, false, runTitle, chartLabels, means, chart_),
        BarBlock(true, true, runTitle, chartLabels, medians, chart_),
        BoxWhiskerBlock(runTitle, chartLabels, boxRows, chart_),
    };
    // This pass has taken the whole list, so the count of passes is set to 0, but only if
    // finishing succeeded.
    if (Finish(summary, variableBlocks_)) run_.Procedure.PassCount = 0;
}

bool DescriptiveRun::Finish(const std::vector<GraphBlock>& summary,
                            const std::vector<GraphBlock>& variableBlocks) {
    // The summary blocks stand before those of the single variables; a report on one variable
    // passes no summary.
    std::vector<GraphBlock> blocks = summary;
    blocks.insert(blocks.end(), variableBlocks.begin(), variableBlocks.end());
    return frame_.Finish(blocks);
}

void DescriptiveRun::Run() {
    if (!SetUp()) return;
    ChooseVariables();
    if (variables_.empty()) {
        run_.Errors.Fail("The DESCRIPTIVE procedure has no variable to analyse.");
        return;
    }
    ProcedureState& s = run_.Procedure;

    // Titles and the table-of-contents line.
    w_.ExpandedTitle = s.ProcedureTitle;
    if (options_.OneAnalysis) {
        ReplaceFirst(w_.ExpandedTitle, "(#)", "");
        s.TOCEntry = !w_.ExpandedTitle.empty() ? w_.ExpandedTitle : "Descriptive Statistics";
    } else {
        const Variable& v = variables_.front();
        // Must be read before the replacement below removes the mark. "Summary of (#)" with the
        // label Age becomes "Summary of Age", and reportLabel_ stays empty so that the name is not
        // printed twice.
        const bool numbered = w_.ExpandedTitle.find("(#)") != std::string::npos;
        ReplaceFirst(w_.ExpandedTitle, "(#)", v.TitleLabel);
        reportLabel_ = numbered ? std::string() : v.DisplayLabel;
        s.TOCEntry = !w_.ExpandedTitle.empty() ? w_.ExpandedTitle : "Descriptive Statistics: " + v.TitleLabel;
    }
    // The entry ends with a tab and the page number as it stands before the results are opened.
    s.TOCEntry += "\t" + Str(w_.PageNumber);

    // Reading and computing come before OpenResults, so a failure up to here returns before the
    // results are opened.
    if (!ReadData()) return;
    for (Variable& v : variables_) {
        if (!v.Large) {
            ComputeStatistics(v);
        } else if (!ComputeLargeStatistics(v)) {
            return;
        }
    }

    if (!frame_.OpenResults()) return;
    table_.Text("\r\n");
    if (options_.OneAnalysis) {
        WriteOneTable();
        return;
    }
    // Without the one-table option there is exactly one variable at this point, because ReadData
    // has removed the later ones.
    WriteVariableReport(variables_.front());
    Finish({}, variableBlocks_);
}

} // namespace

void RunDescriptiveStatistics(RunContext& run) {
    RunDescriptiveStatisticsWithin(run, DescriptiveLimits{});
}

// Takes the limits as an argument, so a caller can force small budgets and thereby the dropping of
// tallies and the reading in value ranges.
void RunDescriptiveStatisticsWithin(RunContext& run, const DescriptiveLimits& limits) {
    DescriptiveRun(run, limits).Run();
}
