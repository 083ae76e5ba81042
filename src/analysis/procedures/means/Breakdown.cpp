#include "analysis/procedures/means/Breakdown.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/means/BreakdownCharts.h"
#include "analysis/procedures/means/BreakdownGroups.h"
#include "analysis/procedures/means/BreakdownOptions.h"
#include "analysis/procedures/means/BreakdownTable.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

constexpr int32_t kIndent = 720;
// The dialog's upper bound, for option texts that set no L1.
constexpr double kUnsetMaxSubgroups = 9000;

// A weight field is read by its leading number, blank counting 1; a case
// without a positive weight takes no part (a frequency weight of 0 or less
// has no cases to count).
WeightRule BreakdownWeights() {
    WeightRule rule;
    rule.Blank = 1.0;
    rule.Syntax = WeightSyntax::AnyText;
    rule.Zero = WeightUse::Skip;
    rule.Negative = WeightUse::Skip;
    return rule;
}

ProcedureFrameStyle BreakdownFrameStyle() {
    ProcedureFrameStyle style;
    style.Rounding = ZoomRounding::TowardZero;
    return style;
}

// One scan serves a command's passes: the first pass of a BREAKDOWN also
// counts the criteria still to come (up to kScanCriteria) for the passes
// after it.
constexpr std::size_t kScanCriteria = 32;

// One criterion's counts from a scan.
struct CriterionTally {
    int Number = 0;
    DataField Field;
    CellMoments Entire;
    double Missing = 0;
    std::vector<SubgroupVariable> Variables;
    // Per subgroup variable: the criterion's subgroup of each subgroup the
    // scan found (-1: none yet).
    std::vector<std::vector<int>> LocalOf;
    // The subgroup variable (1 = first) that needed more than L1 subgroups; 0: none.
    int FullAt = 0;
};

// What a scan's later passes must share with the first.
struct SubgroupLayout {
    std::vector<int> Numbers;
    std::vector<std::pair<int64_t, int64_t>> Fields; // start, width
    bool FromData = false;
    bool PrintCodes = false;
    std::string NoValueLabel;
    std::size_t MaxSubgroups = 0;
    std::vector<std::string> LabelTexts;
    bool operator==(const SubgroupLayout&) const = default;
};

struct HeldBreakdown : HeldPassData {
    HeldScanSource Source;
    SubgroupLayout Layout;
    std::vector<CriterionTally> Tallies;

    std::optional<CriterionTally> Take(int number, DataField field, const SubgroupLayout& layout,
                                       const CaseSource& source) {
        if (!(layout == Layout) || !Source.StillFits(source)) return std::nullopt;
        for (auto it = Tallies.begin(); it != Tallies.end(); ++it)
            if (it->Number == number && it->Field.start == field.start && it->Field.width == field.width) {
                std::optional<CriterionTally> tally(std::move(*it));
                Tallies.erase(it);
                return tally;
            }
        return std::nullopt;
    }
};

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

class BreakdownRun {
public:
    explicit BreakdownRun(RunContext& run)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kBreakdownOptionTable, BreakdownFrameStyle()), table_(run.Writer) {}
    void Run();

private:
    bool SetUp();
    void Labels(int number, std::string& printed, std::string& title) const;
    bool ChooseVariables();
    bool FirstPass();
    bool Scan(std::vector<CriterionTally>& tallies);
    SubgroupLayout Layout() const;
    bool ValuesPass();
    void Measure();
    bool WriteTable();
    void HeadingBlock();
    void RowStops();
    std::vector<std::string> Statistics(const CellMoments& m) const;
    std::string Percent(double count, double base) const;

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    BreakdownOptions options_;
    BreakdownChartSettings chart_;
    SubgroupRules rules_;
    float fontSize_ = 0;

    int criterion_ = 0;
    DataField criterionField_;
    std::string criterionLabel_;
    std::string tableLabel_;
    std::vector<SubgroupVariable> variables_;
    CellMoments entire_;
    std::vector<float> entireValues_;
    double missing_ = 0;

    // Geometry, twips.
    std::string meanPicture_;
    std::string countPicture_;
    double spacing_ = 0;
    int32_t labelWidth_ = 0;
    int32_t widths_[4] = {};
    std::string caption_;
};

bool BreakdownRun::SetUp() {
    SettingsValues& settings = run_.Settings;
    const bool started = frame_.Start([&](const PrintOptions&,
                                          const ProcedureOptionTexts& texts) -> std::optional<double> {
        texts.Each([&](std::string_view text) { ApplyBreakdownOptionText(options_, text, texts.LocalZoom); });
        if (options_.Zoom > 0) return options_.Zoom;
        return std::nullopt;
    });
    if (!started) return false;
    fontSize_ = frame_.FontSize();
    if (frame_.Zoom() != 1.0) options_.LabelWidth *= frame_.Zoom();

    rules_.FromData = options_.FromData;
    rules_.PrintCodes = options_.PrintCodes;
    rules_.NoValueLabel = settings.NoValueLabel;
    rules_.MaxSubgroups =
        static_cast<std::size_t>(options_.MaxSubgroups >= 100 ? options_.MaxSubgroups : kUnsetMaxSubgroups);

    chart_.Use3D = settings.GraphUse3D != 0;
    chart_.VerHorBoth = settings.GraphVerHorBoth;
    chart_.BoxWhisker = settings.GraphDoBoxWhisker != 0;
    chart_.Overall = settings.GraphOverall != 0;
    chart_.FavorTitle = settings.GraphFavorTitle != 0;
    chart_.WordMean = settings.GraphWordMean;
    chart_.BoxItems = settings.GraphBoxWhisker;

    meanPicture_ = BreakdownMeanPicture(options_.DecimalPlaces);
    countPicture_ =
        BreakdownCountPicture(!std::string(settings.WeightOption).empty() && settings.FractionalCounts != 0);
    return true;
}

void BreakdownRun::Labels(int number, std::string& printed, std::string& title) const {
    const CodebookTables& codebook = run_.Codebook;
    const bool known = number >= 1 && number < kCodebookTableSize;
    const auto n = static_cast<std::size_t>(known ? number : 0);
    const std::string name = known ? codebook.VarNames[n] : std::string();
    const std::string question = known ? codebook.VarQuestions[n] : std::string();
    const auto& originals = run_.Procedure.VarOriginalNumbers;
    const int original = known && n < originals.size() && originals[n] != 0 ? originals[n] : number;
    const std::string numbered = "V" + IntegerText(original);
    switch (options_.Labeling) {
    case Labeling::Expanded:
        printed = question;
        break;
    case Labeling::Normal:
        printed = name;
        break;
    case Labeling::Compressed:
        printed = numbered;
        break;
    case Labeling::Unset:
        break;
    }
    title = !question.empty() ? question : !name.empty() ? name : numbered;
    if (printed.empty()) printed = title;
}

bool BreakdownRun::ChooseVariables() {
    ProcedureState& s = run_.Procedure;
    const CodebookTables& codebook = run_.Codebook;
    criterion_ = static_cast<int>(Val(s.CurrentVariable1));
    criterionField_ = DataFieldOf(codebook, criterion_);
    std::string criterionTitle;
    Labels(criterion_, criterionLabel_, criterionTitle);

    w_.ExpandedTitle = s.ProcedureTitle;
    const bool numbered = w_.ExpandedTitle.find("(#)") != std::string::npos;
    ReplaceFirst(w_.ExpandedTitle, "(#)", criterionTitle);
    tableLabel_ = numbered ? std::string() : criterionLabel_;
    s.TOCEntry = (!w_.ExpandedTitle.empty() ? w_.ExpandedTitle : "Breakdown: " + criterionTitle) + "\t" +
                 Str(w_.PageNumber);

    std::string_view rest = s.VariableList2;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = TrimBlanks(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (item.empty()) continue;
        SubgroupVariable v;
        v.Number = static_cast<int>(Val(item));
        v.Field = DataFieldOf(codebook, v.Number);
        const bool known = v.Number >= 1 && v.Number < kCodebookTableSize;
        v.Alphanumeric = known && !codebook.VarFormats[static_cast<std::size_t>(v.Number)].empty() &&
                         codebook.VarFormats[static_cast<std::size_t>(v.Number)].front() == 'A';
        std::string title;
        Labels(v.Number, v.Label, title);
        if (known)
            for (std::string& entry :
                 SubgroupEntries(codebook.VarResponses[static_cast<std::size_t>(v.Number)]))
                v.Groups.push_back({std::move(entry), {}, {}, {}});
        ResetLookups(v);
        variables_.push_back(std::move(v));
        if (variables_.back().Groups.size() > rules_.MaxSubgroups) {
            frame_.FailInResultsKeepingMessage(TooManySubgroupsMessage(static_cast<int>(variables_.size())));
            return false;
        }
    }
    return true;
}

SubgroupLayout BreakdownRun::Layout() const {
    SubgroupLayout layout;
    for (const SubgroupVariable& v : variables_) {
        layout.Numbers.push_back(v.Number);
        layout.Fields.emplace_back(v.Field.start, v.Field.width);
        const bool known = v.Number >= 1 && v.Number < kCodebookTableSize;
        layout.LabelTexts.push_back(known ? run_.Codebook.VarResponses[static_cast<std::size_t>(v.Number)]
                                          : std::string());
    }
    layout.FromData = rules_.FromData;
    layout.PrintCodes = rules_.PrintCodes;
    layout.NoValueLabel = rules_.NoValueLabel;
    layout.MaxSubgroups = rules_.MaxSubgroups;
    return layout;
}

bool BreakdownRun::FirstPass() {
    const CaseSource source = CaseSourceOf(run_, BreakdownWeights());
    const SubgroupLayout layout = Layout();
    std::optional<CriterionTally> mine;
    if (auto* held = dynamic_cast<HeldBreakdown*>(run_.Held.get())) {
        mine = held->Take(criterion_, criterionField_, layout, source);
        if (held->Tallies.empty()) run_.Held.reset();
    }
    if (!mine) {
        std::vector<CriterionTally> tallies;
        CriterionTally own;
        own.Number = criterion_;
        own.Field = criterionField_;
        tallies.push_back(std::move(own));
        std::string_view rest = run_.Procedure.VariableList1;
        while (!rest.empty() && tallies.size() < kScanCriteria) {
            const auto comma = rest.find(',');
            const std::string_view item = TrimBlanks(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (item.empty()) continue;
            CriterionTally later;
            later.Number = static_cast<int>(Val(item));
            later.Field = DataFieldOf(run_.Codebook, later.Number);
            tallies.push_back(std::move(later));
        }
        const std::optional<DataFileIdentity> identity = IdentityOf(source.DataPath);
        if (!Scan(tallies)) return false;
        mine = std::move(tallies.front());
        if (tallies.size() > 1 && identity) {
            auto held = std::make_unique<HeldBreakdown>();
            held->Source.DataPath = source.DataPath;
            held->Source.Identity = *identity;
            held->Source.WeightField = source.WeightField;
            held->Layout = layout;
            held->Tallies.assign(std::make_move_iterator(tallies.begin() + 1),
                                 std::make_move_iterator(tallies.end()));
            run_.Held = std::move(held);
        }
    }
    if (mine->FullAt != 0) {
        frame_.FailInResultsKeepingMessage(TooManySubgroupsMessage(mine->FullAt));
        return false;
    }
    entire_ = mine->Entire;
    missing_ = mine->Missing;
    for (std::size_t j = 0; j < variables_.size(); ++j) {
        variables_[j].Groups = std::move(mine->Variables[j].Groups);
        ResetLookups(variables_[j]);
    }
    return true;
}

// One pass over the data for several criteria. The subgroup of each value
// is found once per record, in subgroups of the scan (made as the rules
// make them, up to L1); each criterion keeps its own subgroups, made in the
// order its valid values meet them, as a scan of its own would. A large
// file is read in parts at once; the parts' counts are added in file order,
// so subgroups made from the data keep the order of the whole file.
namespace {

struct ScanPart {
    std::vector<SubgroupVariable> Scan;
    std::vector<CriterionTally> Tallies;
};

// The scan's own subgroups stop at L1 too; a value past them is looked up in
// each criterion's subgroups.
constexpr int kOwnLookup = -2;
constexpr int kUnknown = -3;

// Blanks off both ends of a field, as TrimBlanks takes them.
[[gnu::always_inline]] inline std::string_view TrimmedField(std::string_view field) {
    const char* begin = field.data();
    const char* end = begin + field.size();
    while (begin < end && *begin == ' ')
        ++begin;
    while (end > begin && end[-1] == ' ')
        --end;
    return {begin, static_cast<std::size_t>(end - begin)};
}

// A criterion field's value as CriterionValue reads it; false when it has none.
[[gnu::always_inline]] inline bool ReadCriterion(std::string_view field, double& x) {
    return ReadFieldValueInto(field, x, CriterionValue);
}

// Where one criterion adds its values for one subgroup variable: its own
// subgroup of each subgroup of the scan (-1: none yet), and its subgroups.
// Taken afresh whenever a subgroup is made for the pair.
struct CellsOf {
    const int* Local = nullptr;
    std::size_t LocalSize = 0;
    Subgroup* Groups = nullptr;
};

// A criterion's field in a record that holds all fields, and where its
// values go besides its subgroups.
struct CriterionCells {
    std::size_t From = 0, Width = 0;
    CellMoments* Entire = nullptr;
    double* Missing = nullptr;
};

// The usual record: every field in place, only label entries (the cells of
// criterion c at labelCells[c * labelCount + slots[i]]), no criterion past
// L1. Flattened: the reading and the additions are the whole of the work.
template <bool Weighted>
[[gnu::flatten]] void AddToLabels(std::string_view record, const std::vector<CriterionCells>& criteria,
                                  const std::vector<CellMoments*>& labelCells, std::size_t labelCount,
                                  const std::size_t* slots, std::size_t active, double weight) {
    if (!Weighted) weight = 1.0;
    for (std::size_t c = 0; c < criteria.size(); ++c) {
        const CriterionCells& k = criteria[c];
        double x = 0;
        if (!ReadCriterion(std::string_view(record.data() + k.From, k.Width), x)) {
            *k.Missing += weight;
            continue;
        }
        k.Entire->Add(x, weight);
        CellMoments* const* const mine = labelCells.data() + c * labelCount;
        for (std::size_t i = 0; i < active; ++i)
            mine[slots[i]]->Add(x, weight);
    }
}

// Weighted: the source has a weight field; without one every case weighs
// exactly 1, and the values are added with that constant weight.
template <bool Weighted>
void ScanRecordsAs(ScanPart& part, CaseReader& cases, const std::vector<DataField>& fields,
                   const SubgroupRules& rules) {
    const std::size_t m = part.Scan.size();
    const std::size_t n = part.Tallies.size();
    std::vector<int> found(m, -1);
    std::vector<std::string> values(m);
    // The subgroup of a value of one character (or none), kept once found:
    // an entry's first match never changes.
    std::vector<std::array<int, 257>> oneByte(m);
    for (auto& known : oneByte)
        known.fill(kUnknown);
    // The record's texts, copied into `values` only where a lookup or a new
    // entry needs a string (once per record: copiedAt holds its number).
    std::string_view record;
    int64_t number = 0;
    std::vector<int64_t> copiedAt(m, -1);
    const auto value = [&](std::size_t j) -> const std::string& {
        if (copiedAt[j] != number) {
            values[j].assign(TrimmedField(CutField(record, fields[j])));
            copiedAt[j] = number;
        }
        return values[j];
    };
    // Where the fields are: a record of `whole` bytes or more holds them all,
    // and is cut without further checks. Criterion c's field first.
    std::vector<CriterionCells> criteria(n);
    std::vector<std::size_t> from(m);
    std::vector<char> oneWide(m);
    std::size_t whole = 0;
    const auto place = [&](DataField field, std::size_t& at, std::size_t& width) {
        at = field.start > 1 ? static_cast<std::size_t>(field.start - 1) : 0;
        width = field.width > 0 ? static_cast<std::size_t>(field.width) : 0;
        whole = width == 0 ? std::numeric_limits<std::size_t>::max() : std::max(whole, at + width);
    };
    bool anyFull = false; // a criterion that needed more than L1 subgroups
    for (std::size_t c = 0; c < n; ++c) {
        CriterionTally& t = part.Tallies[c];
        criteria[c].Entire = &t.Entire;
        criteria[c].Missing = &t.Missing;
        place(t.Field, criteria[c].From, criteria[c].Width);
        anyFull = anyFull || t.FullAt != 0;
    }
    for (std::size_t j = 0; j < m; ++j) {
        std::size_t width = 0;
        place(fields[j], from[j], width);
        oneWide[j] = width == 1;
    }
    // The subgroups from value labels come first, and keep their places in
    // every criterion's subgroups.
    std::vector<std::size_t> labels(m);
    for (std::size_t j = 0; j < m; ++j)
        labels[j] = part.Scan[j].Groups.size();
    // Per criterion, the cells of the label subgroups of every variable in
    // turn (variable j's from labelStart[j]); a record's label entries are
    // found at activeSlot[0 .. active).
    std::vector<std::size_t> labelStart(m + 1, 0);
    for (std::size_t j = 0; j < m; ++j)
        labelStart[j + 1] = labelStart[j] + labels[j];
    const std::size_t labelCount = labelStart[m];
    std::vector<CellMoments*> labelCells(n * labelCount);
    std::vector<std::size_t> activeSlot(m);
    // Criterion c, subgroup variable j: cells[c * m + j].
    std::vector<CellsOf> cells(n * m);
    const auto take = [&](std::size_t c, std::size_t j) {
        CriterionTally& t = part.Tallies[c];
        cells[c * m + j] = {t.LocalOf[j].data(), t.LocalOf[j].size(), t.Variables[j].Groups.data()};
        for (std::size_t i = 0; i < labels[j]; ++i)
            labelCells[c * labelCount + labelStart[j] + i] = &t.Variables[j].Groups[i].Moments;
    };
    for (std::size_t c = 0; c < n; ++c)
        for (std::size_t j = 0; j < m; ++j)
            take(c, j);
    // A value whose subgroup the criterion has not met yet, or one past the
    // scan's own subgroups: looked up or made in the criterion's subgroups.
    const auto slowAdd = [&](std::size_t c, std::size_t j, double x, double weight) {
        CriterionTally& t = part.Tallies[c];
        if (found[j] == kOwnLookup) {
            int own = -1;
            const FindResult result = FindSubgroup(t.Variables[j], value(j), rules, own);
            if (result == FindResult::Full) t.FullAt = static_cast<int>(j + 1);
            if (result == FindResult::Found)
                t.Variables[j].Groups[static_cast<std::size_t>(own)].Moments.Add(x, weight);
        } else {
            std::vector<int>& local = t.LocalOf[j];
            const auto at = static_cast<std::size_t>(found[j]);
            if (local.size() <= at) local.resize(at + 1, -1);
            if (local[at] < 0) {
                // A part that needs more than L1 subgroups makes the whole file need them.
                if (t.Variables[j].Groups.size() >= rules.MaxSubgroups) {
                    t.FullAt = static_cast<int>(j + 1);
                    take(c, j);
                    return;
                }
                local[at] = AddSubgroup(t.Variables[j], value(j), rules);
            }
            t.Variables[j].Groups[static_cast<std::size_t>(local[at])].Moments.Add(x, weight);
        }
        take(c, j);
    };
    while (cases.Next()) {
        const double weight = Weighted ? cases.Weight() : 1.0;
        record = cases.Record();
        ++number;
        const bool holdsAll = record.size() >= whole;
        // The record's label entries, when its other values have no subgroup.
        bool labelled = true;
        std::size_t active = 0;
        for (std::size_t j = 0; j < m; ++j) {
            int* known = nullptr;
            if (holdsAll && oneWide[j]) {
                const auto byte = static_cast<unsigned char>(record[from[j]]);
                known = &oneByte[j][byte == ' ' ? 256 : byte];
            } else {
                const std::string_view text = TrimmedField(CutField(record, fields[j]));
                if (text.size() <= 1)
                    known = &oneByte[j][text.empty() ? 256 : static_cast<unsigned char>(text[0])];
            }
            if (known && *known != kUnknown) {
                found[j] = *known;
            } else {
                // The text makes each criterion's own entry the first time it meets it.
                const FindResult result = FindSubgroup(part.Scan[j], value(j), rules, found[j]);
                if (result != FindResult::Found) found[j] = result == FindResult::Full ? kOwnLookup : -1;
                if (known) *known = found[j];
            }
            if (found[j] == -1) continue;
            if (static_cast<std::size_t>(found[j]) >= labels[j]) {
                labelled = false;
                continue;
            }
            activeSlot[active++] = labelStart[j] + static_cast<std::size_t>(found[j]);
        }
        if (holdsAll && labelled && !anyFull) {
            AddToLabels<Weighted>(record, criteria, labelCells, labelCount, activeSlot.data(), active,
                                  weight);
            continue;
        }
        for (std::size_t c = 0; c < n; ++c) {
            CriterionTally& t = part.Tallies[c];
            if (t.FullAt != 0) continue;
            double x = 0;
            const std::string_view field =
                holdsAll ? std::string_view(record.data() + criteria[c].From, criteria[c].Width)
                         : CutField(record, t.Field);
            if (!ReadCriterion(field, x)) {
                t.Missing += weight;
                continue;
            }
            t.Entire.Add(x, weight);
            const CellsOf* row = cells.data() + c * m;
            if (labelled) {
                // A label entry is the same subgroup in the scan and in every criterion.
                CellMoments* const* const mine = labelCells.data() + c * labelCount;
                for (std::size_t i = 0; i < active; ++i)
                    mine[activeSlot[i]]->Add(x, weight);
                continue;
            }
            for (std::size_t j = 0; j < m; ++j) {
                const int at = found[j];
                if (at == -1) continue;
                if (at >= 0 && static_cast<std::size_t>(at) < row[j].LocalSize) {
                    const int own = row[j].Local[at];
                    if (own >= 0) {
                        row[j].Groups[own].Moments.Add(x, weight);
                        continue;
                    }
                }
                slowAdd(c, j, x, weight);
                if (t.FullAt != 0) {
                    anyFull = true;
                    break;
                }
            }
        }
    }
}

void ScanRecords(ScanPart& part, CaseReader& cases, const std::vector<DataField>& fields,
                 const SubgroupRules& rules, bool weighted) {
    if (weighted)
        ScanRecordsAs<true>(part, cases, fields, rules);
    else
        ScanRecordsAs<false>(part, cases, fields, rules);
}

// Adds a later part's counts of one criterion; subgroups it made that the
// earlier parts lack come after theirs.
void MergeTally(CriterionTally& into, CriterionTally& later, const std::vector<std::size_t>& labelCounts,
                const SubgroupRules& rules) {
    if (into.FullAt != 0) return;
    if (later.FullAt != 0) {
        into.FullAt = later.FullAt;
        return;
    }
    into.Entire.Merge(later.Entire);
    into.Missing += later.Missing;
    for (std::size_t j = 0; j < into.Variables.size() && into.FullAt == 0; ++j) {
        std::vector<Subgroup>& groups = later.Variables[j].Groups;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            int at = static_cast<int>(i);
            if (i >= labelCounts[j]) {
                const FindResult result = FindSubgroup(into.Variables[j], groups[i].Code, rules, at);
                if (result == FindResult::Full) {
                    into.FullAt = static_cast<int>(j + 1);
                    break;
                }
                if (result != FindResult::Found) continue;
            }
            into.Variables[j].Groups[static_cast<std::size_t>(at)].Moments.Merge(groups[i].Moments);
        }
    }
}

} // namespace

bool BreakdownRun::Scan(std::vector<CriterionTally>& tallies) {
    const std::size_t m = variables_.size();
    std::vector<DataField> fields;
    std::vector<std::size_t> labelCounts;
    for (const SubgroupVariable& v : variables_) {
        fields.push_back(v.Field);
        labelCounts.push_back(v.Groups.size());
    }
    for (CriterionTally& t : tallies) {
        t.Variables = variables_;
        t.LocalOf.resize(m);
        for (std::size_t j = 0; j < m; ++j)
            for (std::size_t i = 0; i < variables_[j].Groups.size(); ++i)
                t.LocalOf[j].push_back(static_cast<int>(i));
    }
    std::vector<ScanPart> parts;
    const auto partsMade = [&](int count) {
        parts.assign(static_cast<std::size_t>(std::max(count, 1)), ScanPart{variables_, tallies});
    };
    const CaseSource source = CaseSourceOf(run_, BreakdownWeights());
    const bool weighted = source.WeightField.has_value();
    const auto count = [&](int part, CaseReader& cases) {
        ScanRecords(parts[static_cast<std::size_t>(part)], cases, fields, rules_, weighted);
    };
    const CasePassResult pass = ReadCasesInParts(source, 0, partsMade, count);
    if (!frame_.EndOfPass(pass.End, pass.Error) || parts.empty()) return false;
    for (int part = 1; part < pass.UsedParts; ++part)
        for (std::size_t c = 0; c < tallies.size(); ++c)
            MergeTally(parts.front().Tallies[c], parts[static_cast<std::size_t>(part)].Tallies[c],
                       labelCounts, rules_);
    tallies = std::move(parts.front().Tallies);
    return true;
}

// The sorted criterion values of every subgroup, for the box-and-whisker
// charts: only when they are drawn and the cells stay within GraphMaxCells.
bool BreakdownRun::ValuesPass() {
    std::size_t cells = 0;
    for (const SubgroupVariable& v : variables_)
        cells += v.Groups.size();
    if (!chart_.BoxWhisker || entire_.Count() * static_cast<double>(cells) > run_.Settings.GraphMaxCells)
        return true;
    CaseSource source = CaseSourceOf(run_, BreakdownWeights());
    source.Progress = nullptr;
    CaseReader cases(std::move(source));
    if (!frame_.OpenCases(cases)) return false;
    cases.AddField(criterionField_);
    for (const SubgroupVariable& v : variables_)
        cases.AddField(v.Field);
    // No subgroup is made here: a value without one (CC=L) is passed over.
    SubgroupRules lookOnly = rules_;
    lookOnly.FromData = false;
    lookOnly.MaxSubgroups = 0;
    std::string value;
    while (cases.Next()) {
        const std::optional<double> x = CriterionValue(cases.Field(0));
        if (!x) continue;
        const float single = ToSingle(*x);
        entireValues_.push_back(single);
        for (std::size_t j = 0; j < variables_.size(); ++j) {
            value.assign(TrimBlanks(cases.Field(j + 1)));
            int index = -1;
            if (FindSubgroup(variables_[j], value, lookOnly, index) == FindResult::Found)
                variables_[j].Groups[static_cast<std::size_t>(index)].Values.push_back(single);
        }
    }
    if (!frame_.EndOfPass(cases.End(), cases.Error())) return false;
    std::sort(entireValues_.begin(), entireValues_.end());
    for (SubgroupVariable& v : variables_)
        for (Subgroup& g : v.Groups)
            std::sort(g.Values.begin(), g.Values.end());
    return !frame_.DiscardWhenStopped();
}

void BreakdownRun::Measure() {
    const auto width = [&](const std::string& text) { return writer_.MeasureTextWidth(text, fontSize_); };
    int32_t widestEntry = 0;
    const auto measureCell = [&](const CellMoments& m) {
        if (!m.Mean()) return;
        widths_[0] = std::max(widths_[0], width(Format(*m.Mean(), meanPicture_)));
        widths_[1] = std::max(widths_[1], width(Format(m.StdDeviation(), meanPicture_)));
    };
    // The entire sample too: without subgroup variables it is the only line.
    measureCell(entire_);
    for (const SubgroupVariable& v : variables_)
        for (const Subgroup& g : v.Groups) {
            measureCell(g.Moments);
            widestEntry = std::max(widestEntry, width(g.Entry));
        }
    widths_[2] = width(Format(entire_.Count(), countPicture_));
    widths_[3] = width(options_.PercentSign ? "##0.0%" : "##0.0");
    spacing_ = std::max(options_.ColumnSpacing * 1440, static_cast<double>(kMinimumColumnGap));
    // A heading wider than its figures may reach into the spacing down to the
    // least gap; beyond that it widens its column.
    const char* const headings[4] = {"Mean", "SD", "N", "Pct."};
    const auto overhang = static_cast<int32_t>(spacing_) - kMinimumColumnGap;
    for (int k = 0; k < 4; ++k)
        widths_[k] = std::max(widths_[k], width(headings[k]) - overhang);

    const double columns = widths_[0] + widths_[1] + widths_[2] + widths_[3];
    labelWidth_ = CLngClamped(options_.LabelWidth * 1440);
    if (labelWidth_ > w_.PrintableWidth - columns)
        labelWidth_ = static_cast<int32_t>(w_.PrintableWidth - columns);
    caption_ = "For Entire Sample";
    if (options_.PrintMissing) caption_ += " (Missing =" + Str(missing_) + ")";
    const int32_t widest = std::max(widestEntry, width(caption_));
    if (!options_.ExactWidth && spacing_ + kIndent + widest > labelWidth_)
        labelWidth_ = CLngClamped(spacing_ + kIndent + widest);
}

void BreakdownRun::HeadingBlock() {
    // Without an LJ letter the headings stand right, over their numbers.
    const std::string align = options_.Justification.empty() ? "r" : options_.Justification;
    std::vector<TabStop> stops;
    double x = labelWidth_;
    for (const int32_t width : widths_) {
        double at = x + spacing_;
        if (align == "r") at += width;
        if (align == "c") at += width / 2.0;
        stops.push_back({static_cast<int32_t>(std::lround(at)), AlignOfLetter(align)});
        x += spacing_ + width;
    }
    if (align != "r") stops.push_back({static_cast<int32_t>(std::lround(x + 1)), CellAlign::Right});
    table_.Stops(stops);

    WrappedLineArray lines{};
    const int count = writer_.WrapLabel(tableLabel_, fontSize_, labelWidth_, lines);
    for (int i = 1; i < count; ++i)
        table_.Line(Plain(lines[static_cast<std::size_t>(i)]));
    // The underline runs on through a line end in the text to the edge stop.
    table_.Text(UnderlineOn() + Plain(lines[static_cast<std::size_t>(count)]) +
                Cells({"", "Mean", "SD", "N", "Pct."}) + "\r\n");
    table_.Line(Cells({"", ""}) + UnderlineOff());
}

void BreakdownRun::RowStops() {
    std::vector<TabStop> stops = {{kIndent, CellAlign::Left}};
    double x = labelWidth_;
    for (const int32_t width : widths_) {
        x += spacing_ + width;
        stops.push_back({static_cast<int32_t>(std::lround(x)), CellAlign::Right});
    }
    table_.Stops(stops);
}

// The mean and standard deviation cells; empty without a mean.
std::vector<std::string> BreakdownRun::Statistics(const CellMoments& m) const {
    if (!m.Mean()) return {"", ""};
    return {Format(*m.Mean(), meanPicture_), Format(m.StdDeviation(), meanPicture_)};
}

std::string BreakdownRun::Percent(double count, double base) const {
    const double percent = base > 0 ? 100 * count / base : 0;
    return Format(percent, "##0.0") + (options_.PercentSign ? "%" : "");
}

bool BreakdownRun::WriteTable() {
    frame_.WriteHeading(w_.ExpandedTitle);
    HeadingBlock();
    RowStops();
    // The headings again on each new page.
    const auto headings = [&] {
        HeadingBlock();
        RowStops();
    };

    const int extra = options_.ExtraSpacing ? 1 : 0;
    table_.BlankLines(extra);
    const double n = entire_.Count();
    // An empty data file has no base: its percentage is 0.
    const double entireBase = options_.ResponseBase ? n : n + missing_;
    const std::vector<std::string> entire = Statistics(entire_);
    table_.Row({Plain(caption_), entire[0], entire[1], Format(n, countPicture_), Percent(n, entireBase)});

    for (const SubgroupVariable& v : variables_) {
        WrappedLineArray lines{};
        const int count = writer_.WrapLabel(v.Label, fontSize_, labelWidth_, lines);
        table_.KeepRoom(options_.BlankLines + count + extra + 2, headings);
        table_.BlankLines(options_.BlankLines);
        if (count == 1) {
            table_.Text(UnderlineOn() + Plain(lines[1]));
        } else {
            int32_t widest = 0;
            for (int i = 1; i < count; ++i) {
                const std::string& line = lines[static_cast<std::size_t>(i)];
                table_.Line(Plain(line));
                widest = std::max(widest, writer_.MeasureTextWidth(line, fontSize_));
            }
            table_.Stops({{widest, CellAlign::Left}});
            table_.RowText({UnderlineOn() + Plain(lines[static_cast<std::size_t>(count)]), ""});
        }
        table_.Line(UnderlineOff());
        RowStops();
        table_.BlankLines(extra);

        double base = 0;
        for (const Subgroup& g : v.Groups)
            if (g.Entry.front() != '=' || options_.PrintMissing) base += g.Moments.Count();
        for (const Subgroup& g : v.Groups) {
            const double groupCount = g.Moments.Count();
            std::string label = EntryLabel(g.Entry);
            if (UpperCase(label) == "HIDE" || (groupCount == 0 && options_.FromData) ||
                (g.Entry.front() == '=' && !options_.PrintMissing))
                continue;
            table_.KeepRoom(1, headings);
            if (options_.PrintCodes) label = g.Entry;
            writer_.TruncateWithDots(label, fontSize_, labelWidth_ - kIndent);
            const double percentBase = base == 0 ? 0 : options_.ResponseBase ? base : n;
            const std::vector<std::string> statistics = Statistics(g.Moments);
            table_.Row({"", PlainCell(label), statistics[0], statistics[1], Format(groupCount, countPicture_),
                        Percent(groupCount, percentBase)});
            if (frame_.Stopped()) return false;
        }
    }
    return true;
}

void BreakdownRun::Run() {
    if (!SetUp()) return;
    if (!ChooseVariables()) return;
    if (!FirstPass()) {
        frame_.Discard();
        return;
    }
    if (options_.Sort != BreakdownSort::None)
        for (SubgroupVariable& v : variables_)
            SortSubgroups(v, options_.Sort == BreakdownSort::ByFrequency, options_.Descending);
    if (!ValuesPass()) {
        frame_.Discard();
        return;
    }
    Measure();
    if (!frame_.OpenResults()) return;
    table_.Text("\r\n");
    if (!WriteTable()) {
        frame_.Discard();
        return;
    }
    const std::string& name = criterion_ >= 1 && criterion_ < kCodebookTableSize
                                  ? run_.Codebook.VarNames[static_cast<std::size_t>(criterion_)]
                                  : std::string();
    BreakdownChartInput charts;
    charts.CriterionName = !name.empty() ? name : "V" + IntegerText(criterion_);
    charts.Title = !w_.ExpandedTitle.empty() ? w_.ExpandedTitle : criterionLabel_;
    charts.Entire = &entire_;
    charts.EntireValues = &entireValues_;
    charts.Variables = &variables_;
    frame_.Finish(BreakdownChartBlocks(charts, chart_));
}

} // namespace

void RunBreakdown(RunContext& run) {
    BreakdownRun(run).Run();
}
