/*
 * Carries out one pass of the frequencies command. RunFrequencies looks at the options in a fixed
 * order, one table for all variables, open-ended coding, a multiple-response group, and otherwise
 * treats a single variable with VariablePass. That class tallies the variable's texts, turns them
 * into categories and hands the result to WriteFrequencyPass. One scan can read several of the
 * coming variables at once; it stays in the cache behind FrequencyScans() for later passes until
 * ScanRelease clears it.
 */
#include "analysis/procedures/frequencies/Frequencies.h"

#include <algorithm>
#include <cstdint>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CategoryList.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/frequencies/FrequencyNames.h"
#include "analysis/procedures/frequencies/FrequencyOptions.h"
#include "analysis/procedures/frequencies/FrequencyPass.h"
#include "analysis/procedures/frequencies/FrequencyScan.h"
#include "analysis/procedures/frequencies/MultipleResponseGroups.h"
#include "analysis/procedures/frequencies/OneAnalysis.h"
#include "analysis/procedures/frequencies/OpenEndedCoding.h"
#include "base/NumberText.h"
#include "coding/CoderDoor.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

// The table of one variable.
class VariablePass {
public:
    VariablePass(RunContext& run, int variable, std::vector<int> remaining)
        : run_(run), frame_(run, kFrequenciesOptionTable, FrequencyFrameStyle()), variable_(variable),
          remaining_(std::move(remaining)) {}
    void Run();

private:
    // The tallied texts of the variable: from the scan an earlier pass of the
    // command made, or from a scan of this and the next variables.
    const std::vector<TalliedText>* Tally();

    RunContext& run_;
    ProcedureFrame frame_;
    int variable_;
    std::vector<int> remaining_; // this variable and those after it
    DataField field_;
    std::optional<DataField> weight_;
    // Holds the scan when it is not shared through the cache. scan_ points either here or into the
    // cache, so the cache must not be cleared while the pass still uses its texts.
    FrequencyScanResult own_;
    const FrequencyScanResult* scan_ = nullptr;
};

// Looks in the cache first, then scans this variable with those that follow, and reads it alone if
// the shared result cannot be found afterwards. Returns null after a stop or a failure. field_ and
// weight_ must be set before the call.
const std::vector<TalliedText>* VariablePass::Tally() {
    const ProcedureState& s = run_.Procedure;
    FrequencyScanCache& cache = FrequencyScans();
    if (const FrequencyScanResult* kept = cache.Find(s.DataPath, variable_, field_, weight_)) {
        scan_ = kept;
        return kept->TextsOf(variable_, field_);
    }

    std::vector<ScanVariable> variables{{variable_, field_}};
    for (int v : remaining_) {
        if (variables.size() >= kScanBatch) break;
        // The remaining list includes this variable itself and may name others twice; each number
        // is scanned once.
        const bool listed = std::any_of(variables.begin(), variables.end(),
                                        [v](const ScanVariable& known) { return known.Number == v; });
        if (!listed && v >= 0 && v < kCodebookTableSize)
            variables.push_back({v, DataFieldOf(run_.Codebook, v)});
    }
    ScanHooks hooks;
    hooks.stop = [this] { return run_.StopRequested(); };
    hooks.progress = [this](int64_t records) { run_.Control.ReportRecords(records); };
    std::string error;

    const bool shared = variables.size() > 1;
    FrequencyScanResult scan;
    cache.CountScan();
    ScanEnd end = ScanFrequencyFields(s.DataPath, variables, weight_, shared, hooks, scan, error);
    // The result is moved into the cache, so it has to be looked up again there before its texts
    // can be used.
    if (end == ScanEnd::Finished && shared) {
        cache.Keep(std::move(scan));
        scan_ = cache.Find(s.DataPath, variable_, field_, weight_);
        if (scan_ != nullptr) return scan_->TextsOf(variable_, field_);
        // Too many distinct values to share: this variable is read alone.
        cache.CountScan();
        end = ScanFrequencyFields(s.DataPath, {{variable_, field_}}, weight_, false, hooks, own_, error);
    } else if (end == ScanEnd::Finished) {
        own_ = std::move(scan);
    }
    // Only a failure is reported as an error; a stop also returns null, but without a message.
    if (end == ScanEnd::Failed) run_.Errors.Fail(error);
    if (end != ScanEnd::Finished) return nullptr;
    scan_ = &own_;
    return own_.TextsOf(variable_, field_);
}

void VariablePass::Run() {
    PassContent content;
    const bool started = frame_.Start([&](const PrintOptions&, const ProcedureOptionTexts& texts) {
        content.Options = ReadFrequencyOptions(texts.Stored, texts.Given, texts.LocalZoom, false);
        return content.Options.Zoom;
    });
    if (!started) return;
    const FrequencyOptions& o = content.Options;

    const VariableNames names = NamesOf(run_, variable_, static_cast<int>(o.Labeling));
    const PassTitles titles = TitlesOf(run_, names.TitleText, names.Label);
    content.ExpandedTitle = titles.ExpandedTitle;
    content.HeadingLabel = titles.HeadingLabel;
    content.ChartName = names.ShortName;
    content.ChartTitle = !titles.ExpandedTitle.empty() ? titles.ExpandedTitle : names.Label;

    field_ = DataFieldOf(run_.Codebook, variable_);
    weight_ = WeightFieldOf(run_);
    const std::vector<TalliedText>* texts = Tally();
    // Nothing can be tabulated after a stop or a failed read, so the started document is given up.
    if (texts == nullptr) {
        frame_.Discard();
        return;
    }

    // A number outside the codebook tables is handled as format "N1" without labels, so unless
    // categories were chosen they come from the data.
    const bool known = variable_ >= 0 && variable_ < kCodebookTableSize;
    const std::string format = known ? run_.Codebook.VarFormats[static_cast<std::size_t>(variable_)] : "N1";
    content.Matching = MatchingOfFormat(format);
    const std::string labels = known ? run_.Codebook.VarResponses[static_cast<std::size_t>(variable_)] : "";
    bool fromData = o.CategoriesFromData;
    if (!fromData && !o.CategoriesChosen) {
        // Without value labels every answer would count as missing: the
        // answers themselves are the categories then (a text variable's texts).
        CategoryList labelled(content.Matching, CategoryCreation::FromLabels, SIZE_MAX);
        // This trial list only counts the labels, with no limit on categories. The real list is
        // built below, once it is known where its categories come from.
        labelled.AddValueLabels(labels);
        fromData = labelled.LabelCount() == 0;
    }
    CategoryList list(content.Matching,
                      fromData ? CategoryCreation::FromLabelsAndData : CategoryCreation::FromLabels,
                      CategoryLimitOf(scan_->FileLength, scan_->FirstLineLength));
    if (known) list.AddValueLabels(labels);
    // With too many labels the tally is not counted at all. Otherwise counting may still overflow
    // the list, so both conditions are tested again afterwards.
    if (!TooManyValueLabels(list.LabelCount())) list.CountTally(*texts);
    if (TooManyValueLabels(list.LabelCount()) || list.Overflowed()) {
        frame_.FinishWithMessage(content.ExpandedTitle, kTooManyValues);
        return;
    }
    content.Totals.Total = list.Total;
    content.Totals.Missing = list.Missing;
    content.PieDivisor = list.Valid();
    // The categories are moved out last, after the totals and the pie divisor have been read from
    // the list.
    content.Categories = std::move(list.Categories());
    WriteFrequencyPass(run_, frame_, content);
}

} // namespace

namespace {

// The kept scan serves the passes of one command only: it goes with the
// command's last pass, or with a stop or failure.
struct ScanRelease {
    RunContext& run;
    ~ScanRelease() {
        // Tested when the pass ends, not when it starts, so it sees the state as the pass left it,
        // including a PassCount set to 0 on the way.
        if (run.Procedure.List2Index == 999 || run.Procedure.PassCount == 0 || run.StopRequested() ||
            run.Errors.Failed())
            FrequencyScans().Clear();
    }
};

} // namespace

void RunFrequencies(RunContext& run) {
    ProcedureState& s = run.Procedure;
    // Declared ahead of the branches, so each return below goes through its destructor.
    const ScanRelease release{run};
    s.VariableList1 = s.VariableList2;

    if (AsksOneAnalysis(s.ProcedureOptions)) {
        RunOneAnalysisFrequencies(run);
        return;
    }
    if (AsksOpenEndedCoding(s.ProcedureOptions)) {
        if (CoderDoor* door = InstalledCoderDoor()) {
            RunOpenEndedCoding(run, *door);
            return;
        }
        // No coder (the batch runner): the command ends with a results
        // document that says so.
        s.PassCount = 0;
        ProcedureFrame frame(run, kFrequenciesOptionTable, FrequencyFrameStyle());
        if (!frame.Start()) return;
        run.Writer.State().ExpandedTitle = s.ProcedureTitle;
        frame.FinishWithMessage(s.ProcedureTitle, kOpenEndedNotAvailable);
        return;
    }
    if (MultipleResponseValue(s.ProcedureOptions)) {
        // The options are expanded first and the group value is then read again, since the
        // expansion replaces the text it came from. If no group stands at the head of the variable
        // list, the pass goes on with a single variable.
        s.ProcedureOptions = ExpandAllVariablesGroup(s.ProcedureOptions, s.ProcedureVarList);
        const std::string mr = MultipleResponseValue(s.ProcedureOptions).value_or(std::string());
        if (const auto group = GroupAtHead(ParseMultipleResponseGroups(mr), s.ProcedureVarList)) {
            HandOverGroup(s, *group);
            RunMultipleResponseFrequencies(run);
            return;
        }
    }

    const int variable = static_cast<int>(CLngClamped(Val(s.CurrentVariable2)));
    // The variable and the list after it are read before TakeOneVariable gets the same state to
    // work on.
    std::vector<int> remaining = ListNumbers(s.ProcedureVarList);
    TakeOneVariable(s);
    VariablePass(run, variable, std::move(remaining)).Run();
}

void RunFrequenciesWithCoding(RunContext& run) {
    ProcedureState& s = run.Procedure;
    // Cleared first, so that a value left from an earlier procedure cannot start the second run.
    // That run happens at most once, and not after a stop or an error.
    s.VerbatimCodingRun = 0;
    RunFrequencies(run);
    if (s.VerbatimCodingRun != 0 && !run.StopRequested() && !run.Errors.Failed()) RunFrequencies(run);
}
