/*
 * Runs an analysis of variance over a study's case data and prints the report. Run takes the
 * options and the design, settles each factor's levels from value labels or from the data, then
 * reads the cases to sum the dependent values into cells. Only after these passes does it open the
 * results and print the design, descriptive tables, summary, post-hoc t-tests and rank test. The
 * steps share factors, cells and options as members, so each relies on the ones before it. Once
 * the design is read, a false or Pass::Ended tells Run to return at once, the stop or failure
 * having been dealt with.
 */
#include "analysis/procedures/anova/Anova.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/CategoryCodes.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/ValueTally.h"
#include "analysis/procedures/anova/AnovaDesigns.h"
#include "analysis/procedures/anova/AnovaOptions.h"
#include "analysis/stats/Distributions.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

constexpr int kMaxListVariables = 90;
constexpr const char* kNoValueLabel = "No Label";
constexpr const char* kLetters[] = {"A", "B", "C"};
// Distinct trimmed texts one factor keeps in Found. Texts met after that are still matched, by
// scanning the levels each time.
constexpr std::size_t kFoundTexts = 4096;
// Short field texts each factor remembers as cut from the record.
constexpr std::size_t kFieldLevelTexts = 64;

// Cuts at commas, trims each piece and drops the empty ones, so "2, 5,,7" gives three items.
// Callers that go by position count the items left, not the commas.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t from = 0;
    while (from <= text.size()) {
        // When no comma is left, find gives npos and min turns it into the length of the text. The
        // last item then runs to the end, and the next start lies past it, which ends the loop.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        std::string item = Trim(text.substr(from, comma - from));
        if (!item.empty()) items.push_back(std::move(item));
        from = comma + 1;
    }
    return items;
}

// Rounds to the nearest whole number; under the default rounding mode a half goes to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int RoundedVal(const std::string& text) {
    return static_cast<int>(std::nearbyint(Val(text)));
}

// A value with all its integer digits and `places` decimals.
std::string ValueText(double v, int places) {
    // Two places give the picture "0.00"; zero places give "0", with no decimal point.
    std::string picture = "0";
    if (places > 0) picture += "." + std::string(static_cast<std::size_t>(places), '0');
    return Format(v, picture);
}
std::string ProbabilityText(double p, int places) {
    // Probabilities get at least three decimals even when the other statistics are printed with
    // fewer.
    return ValueText(p, std::max(places, 3));
}

// The code part of a level label "code=label".
std::string LevelCode(const std::string& label) {
    // "1=Male" gives "1"; a label without an equals sign is taken whole as the code.
    const std::size_t eq = label.find('=');
    return Trim(eq == std::string::npos ? label : label.substr(0, eq));
}

// One factor of the design. Its level numbers start at 1 and are positions in Levels plus one; 0
// means no level. Found and FieldLevels remember such numbers, so any reordering or removal in
// Levels must be followed by emptying them.
struct Factor {
    bool Used = false;
    // True for the factor whose levels are the listed dependent variables themselves. Such a
    // factor has no field in the record: its level is the position of the variable being read.
    bool List = false;
    int Variable = 0;
    DataField Field;
    char Type = 'N';
    bool Random = false;
    std::string Label;
    std::vector<std::string> Levels; // "code=label"
    // Runs parallel to Levels: nonzero once a record has shown that level. LevelsFromData drops
    // the levels still at zero.
    std::vector<char> Seen;
    std::unordered_map<std::string, int> Found; // trimmed field -> level (0 none)

    int Count() const { return static_cast<int>(Levels.size()); }

    // Numeric codes are compared as numbers, so "01" matches "1". The test on emptiness comes
    // first, so that a blank can match only a blank, whatever number Val makes of it. Other types
    // need the same text exactly.
    bool Matches(const std::string& code, const std::string& value) const {
        if (Type == 'N') {
            if (code.empty() != value.empty()) return false;
            return Val(code) == Val(value);
        }
        return code == value;
    }
    // The level of a field as cut from the record, once the levels are
    // settled: each short text is trimmed and looked up once.
    std::vector<std::pair<uint64_t, int>> FieldLevels;
    // `raw` lies in `record`.
    int LevelOfField(std::string_view raw, std::string_view record) {
        // Longer fields have no key to be remembered by, so they go through the trimmed lookup
        // each time.
        if (!ValueTally::IsShortField(raw)) return LevelOf(Trim(raw));
        const uint64_t key = ValueTally::ShortKeyIn(raw, record);
        for (const auto& [text, level] : FieldLevels)
            if (text == key) return level;
        const int level = LevelOf(Trim(raw));
        // When the list is full, further texts are still resolved correctly through LevelOf; they
        // are just not remembered here. The cap keeps the linear search above short.
        if (FieldLevels.size() < kFieldLevelTexts) FieldLevels.emplace_back(key, level);
        return level;
    }
    // The level of a trimmed field, 0 when none matches.
    int LevelOf(const std::string& value) {
        const auto it = Found.find(value);
        if (it != Found.end()) return it->second;
        int level = 0;
        // The scan stops at the first match, so when two levels carry the same code the earlier
        // one gets all the cases.
        for (int k = 0; k < Count() && level == 0; ++k)
            if (Matches(LevelCode(Levels[static_cast<std::size_t>(k)]), value)) level = k + 1;
        // Fields repeat a few texts; a factor of many distinct values (an
        // identifier) is not held whole.
        if (Found.size() < kFoundTexts) Found.emplace(value, level);
        return level;
    }
};

struct Variable {
    int Number = 0;
    std::string Name, Question, Responses, Format;
    DataField Field;
    std::string Label;      // by LB
    std::string TitleLabel; // question, name, number form
};

// One run of the procedure, from options to finished report. The options must be in place before
// ReadDesign, because both the variable labels and the random or fixed kind of each factor depend
// on them.
class AnovaRun {
public:
    explicit AnovaRun(RunContext& run)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kAnovaOptionTable, FrameStyleOf(ZoomRounding::Down, false)), table_(run.Writer) {}
    void Run();

private:
    Variable Details(int number) const;
    bool ReadDesign();
    void LevelsFromLabels();
    // Ended: stopped or failed, and the frame has ended the document.
    enum class Pass { Done, Ended };
    Pass LevelsFromData();
    Pass CollectCells();
    void FinishLabels();
    // A data file that cannot be read fails the run; nothing is kept.
    Pass ReadFailure(const std::string& message);

    void PrintWrapped(const std::string& text, int32_t width);
    bool WriteHeader();
    bool WriteCellTable();
    bool WriteControlledTables();
    bool CheckCells();
    void WriteSummary(const AnovaResult& result);
    bool WriteLsd(const LsdInput& lsd);
    void WriteKruskalWallis();

    // Plain sums over a group of cells: weighted count, sum of values and sum of squared values.
    // Groups can be added member by member, which means and standard deviations would not allow.
    struct Pooled {
        double Count = 0, Sum = 0, Squares = 0;
    };
    // Sums the cells where factor f1 stands at level1 and, when f2 is not negative, f2 stands at
    // level2. Factors count from 0 and levels from 1.
    Pooled Pool(int f1, int level1, int f2, int level2) const;

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    AnovaOptions options_;
    float fontSize_ = 10;
    int design_ = 0;
    int factors_ = 0;
    std::array<Factor, 3> f_;
    // Position, from 0, of the factor made of listed variables, or -1 when there is one dependent
    // variable. This is what decides between dependent_ and list_ throughout the run.
    int listFactor_ = -1;
    Variable dependent_;
    std::vector<Variable> list_;
    std::string dependentLabel_;
    std::unique_ptr<AnovaCells> cells_;
    // Values and groups run in parallel, one entry per whole copy of an observation. CollectCells
    // fills them only for design 1 with the Kruskal-Wallis option on.
    std::vector<float> kwValues_;
    std::vector<int> kwGroups_;
};

Variable AnovaRun::Details(int number) const {
    Variable v;
    v.Number = number;
    const CodebookTables& cb = run_.Codebook;
    const bool known = number >= 1 && number < kCodebookTableSize;
    // An unknown number gets index 0 merely to keep the index in range; the tables are not read
    // with it, and the texts stay empty.
    const auto n = static_cast<std::size_t>(known ? number : 0);
    if (known) {
        v.Name = cb.VarNames[n];
        v.Question = cb.VarQuestions[n];
        v.Responses = cb.VarResponses[n];
        v.Format = cb.VarFormats[n];
    }
    v.Field = DataFieldOf(cb, number);
    const auto& originals = run_.Procedure.VarOriginalNumbers;
    // The label shows the original number where one is recorded. If variable 12 has 7 as its
    // original, the text is "V7"; an entry of 0 or a missing entry leaves "V12".
    const int original = known && n < originals.size() && originals[n] != 0 ? originals[n] : number;
    const std::string numbered = "V" + IntegerText(original);
    // Falls from question to name to number, so it is never empty. The chosen label below falls
    // back on it and therefore is never empty either.
    v.TitleLabel = !v.Question.empty() ? v.Question : !v.Name.empty() ? v.Name : numbered;
    switch (options_.Labeling) {
    case 2:
        v.Label = v.Name;
        break;
    case 3:
        v.Label = numbered;
        break;
    default:
        v.Label = v.Question;
        break;
    }
    if (v.Label.empty()) v.Label = v.TitleLabel;
    return v;
}

// Reads the comma list in VariableList3: design number, dependent variable, then the factors. If a
// factor is -1, the dependent variable is left out and the dependents come from VariableList1
// instead. A false result means the lists do not describe a design.
bool AnovaRun::ReadDesign() {
    const ProcedureState& s = run_.Procedure;
    const std::vector<std::string> items = SplitList(s.VariableList3);
    if (items.empty()) return false;
    design_ = RoundedVal(items[0]);
    if (design_ < 1 || design_ > kAnovaDesignCount) return false;
    factors_ = AnovaFactorCount(design_);
    // A factor given as a list of variables stands as -1; the items are
    // then the factors alone.
    std::size_t first = 1;
    for (std::size_t i = 1; i < items.size() && listFactor_ < 0; ++i)
        if (Val(items[i]) == -1) listFactor_ = static_cast<int>(i) - 1;
    // With a single dependent variable, item 1 is that variable and the factors start at item 2;
    // with a list they start at item 1. For two factors, "d,5,3,4" has dependent 5 and factors 3
    // and 4, while "d,-1,4" has the list as first factor and 4 as second.
    if (listFactor_ < 0) {
        if (items.size() < 2) return false;
        dependent_ = Details(RoundedVal(items[1]));
        first = 2;
    }
    // Each factor the design calls for must be present, and the -1 must stand among them. Items
    // beyond the needed number are ignored.
    if (items.size() < first + static_cast<std::size_t>(factors_) || listFactor_ >= factors_) return false;
    for (int k = 0; k < factors_; ++k) {
        Factor& f = f_[static_cast<std::size_t>(k)];
        f.Used = true;
        f.List = k == listFactor_;
        f.Variable = RoundedVal(items[first + static_cast<std::size_t>(k)]);
        f.Random = options_.FactorLetter[static_cast<std::size_t>(k)] == 'R';
    }
    if (listFactor_ >= 0) {
        for (const std::string& item : SplitList(s.VariableList1)) {
            // Listed variables after the first kMaxListVariables are left out without a message.
            if (static_cast<int>(list_.size()) == kMaxListVariables) break;
            list_.push_back(Details(RoundedVal(item)));
        }
        if (list_.empty()) return false;
    }
    return true;
}

// Starts the factors afresh from the codebook. Run may call it a second time, so levels, marks and
// remembered texts of the earlier round are emptied first, for unused factors as well.
void AnovaRun::LevelsFromLabels() {
    for (int k = 0; k < 3; ++k) {
        Factor& f = f_[static_cast<std::size_t>(k)];
        f.Levels.clear();
        f.Seen.clear();
        f.Found.clear();
        if (!f.Used) continue;
        if (f.List) {
            f.Label = "Factor List";
            f.Type = 'N';
            // Here the levels are bare variable labels without a code part. They are never matched
            // against data, since list factors are skipped wherever a field is looked up.
            for (const Variable& v : list_)
                f.Levels.push_back(v.Label);
            // List levels count as seen from the start.
            f.Seen.assign(f.Levels.size(), 1);
            continue;
        }
        const Variable v = Details(f.Variable);
        f.Field = v.Field;
        f.Label = v.Label;
        // The first letter of the format decides how codes are compared; a variable without a
        // format is treated as numeric.
        f.Type = v.Format.empty() ? 'N' : v.Format[0];
        for (const ValueLabelEntry& entry : ReadValueLabelEntries(v.Responses)) {
            // Value labels past the level limit are ignored here, whereas too many levels found in
            // the data fail the run.
            if (f.Count() == kAnovaMaxLevels) break;
            f.Levels.push_back(std::string(TrimBlanks(entry.Code)) + "=" + entry.Label);
        }
        f.Seen.assign(f.Levels.size(), 0);
    }
}

// Reads all the cases once to find which levels occur. Values with a value label keep that label,
// values without one become new levels, and labelled levels that no record shows are dropped.
// LevelsFromLabels must have run just before, because this pass adds to its result.
AnovaRun::Pass AnovaRun::LevelsFromData() {
    CaseReader cases(CaseSourceOf(run_, FrequencyWeights()));
    if (!cases.Open()) {
        return ReadFailure(cases.Error());
    }
    std::array<std::size_t, 3> field{};
    for (int k = 0; k < 3; ++k)
        if (f_[static_cast<std::size_t>(k)].Used && !f_[static_cast<std::size_t>(k)].List)
            field[static_cast<std::size_t>(k)] = cases.AddField(f_[static_cast<std::size_t>(k)].Field);
    // Texts met before need nothing more: their level is known and seen.
    std::array<std::vector<uint64_t>, 3> met;
    while (cases.Next()) {
        for (int k = 0; k < 3; ++k) {
            Factor& f = f_[static_cast<std::size_t>(k)];
            if (!f.Used || f.List) continue;
            const std::string_view raw = cases.Field(field[static_cast<std::size_t>(k)]);
            std::vector<uint64_t>& texts = met[static_cast<std::size_t>(k)];
            const bool keyed = ValueTally::IsShortField(raw);
            const uint64_t key = keyed ? ValueTally::ShortKeyIn(raw, cases.Record()) : 0;
            // A blank or already handled text can be passed over on its raw key alone, before any
            // trimming. Texts beyond the cap, and fields too long for a key, take the full path
            // below with the same outcome.
            if (keyed && std::find(texts.begin(), texts.end(), key) != texts.end()) continue;
            if (keyed && texts.size() < kFieldLevelTexts) texts.push_back(key);
            const std::string value = Trim(raw);
            if (value.empty()) continue;
            int level = f.LevelOf(value);
            if (level == 0) {
                // The limit is tested only when a new level is needed, so a factor exactly at the
                // limit is accepted.
                if (f.Count() == kAnovaMaxLevels) {
                    frame_.FailInResults("Error. Factor " + IntegerText(k + 1) +
                                         " contains too many levels.");
                    return Pass::Ended;
                }
                f.Levels.push_back(value + "=" + value);
                f.Seen.push_back(0);
                level = f.Count();
                // LevelOf has just remembered this text as having no level. The entry must be
                // overwritten, or the next record with the same value would add the level again.
                f.Found[value] = level;
            }
            f.Seen[static_cast<std::size_t>(level - 1)] = 1;
        }
    }
    if (!frame_.EndOfPass(cases.End(), cases.Error())) return Pass::Ended;
    // Levels in order of their codes; those no record showed go.
    for (Factor& f : f_) {
        if (!f.Used || f.List) continue;
        std::vector<std::string> kept;
        for (int k = 0; k < f.Count(); ++k)
            if (f.Seen[static_cast<std::size_t>(k)]) kept.push_back(f.Levels[static_cast<std::size_t>(k)]);
        const bool numeric = f.Type == 'N';
        // Numeric levels are ordered by value, so 2 comes before 10; as text, "10" would come
        // first. Levels that compare equal keep the order they had.
        std::stable_sort(kept.begin(), kept.end(), [numeric](const std::string& x, const std::string& y) {
            return numeric ? Val(x) < Val(y) : x < y;
        });
        f.Levels = std::move(kept);
        f.Seen.assign(f.Levels.size(), 1);
        // Sorting and dropping have changed the level numbers, so those remembered during the pass
        // no longer hold. CollectCells looks them up anew.
        f.Found.clear();
    }
    return Pass::Done;
}

// Reads the cases and adds each dependent value to the cell given by its factor levels. With a
// list factor, one case can give several observations, one for each listed variable that is not
// blank.
AnovaRun::Pass AnovaRun::CollectCells() {
    std::array<int, 3> counts{};
    for (int k = 0; k < 3; ++k)
        counts[static_cast<std::size_t>(k)] = std::max(1, f_[static_cast<std::size_t>(k)].Count());
    cells_ = std::make_unique<AnovaCells>(counts[0], counts[1], counts[2]);
    kwValues_.clear();
    kwGroups_.clear();
    const bool kw = design_ == 1 && options_.KruskalWallis;

    CaseReader cases(CaseSourceOf(run_, FrequencyWeights()));
    if (!cases.Open()) {
        return ReadFailure(cases.Error());
    }
    std::array<std::size_t, 3> field{};
    for (int k = 0; k < 3; ++k)
        if (f_[static_cast<std::size_t>(k)].Used && !f_[static_cast<std::size_t>(k)].List)
            field[static_cast<std::size_t>(k)] = cases.AddField(f_[static_cast<std::size_t>(k)].Field);
    std::vector<std::size_t> values;
    if (listFactor_ < 0) {
        values.push_back(cases.AddField(dependent_.Field));
    } else {
        for (const Variable& v : list_)
            values.push_back(cases.AddField(v.Field));
    }
    // The levels are final from here on. Numbers remembered by an earlier attempt may belong to
    // another set of levels and must go.
    for (Factor& f : f_)
        f.FieldLevels.clear();
    const int la = cells_->La(), lb = cells_->Lb();
    while (cases.Next()) {
        const double weight = cases.Weight();
        // Unused factors stay at level 1, the only level they have in the grid.
        std::array<int, 3> level{1, 1, 1};
        bool complete = true;
        for (int k = 0; k < 3; ++k) {
            Factor& f = f_[static_cast<std::size_t>(k)];
            if (!f.Used || f.List) continue;
            level[static_cast<std::size_t>(k)] =
                f.LevelOfField(cases.Field(field[static_cast<std::size_t>(k)]), cases.Record());
            // A case outside the levels of any factor has no cell.
            if (level[static_cast<std::size_t>(k)] == 0) complete = false;
        }
        // Missing one factor loses the whole case, while a blank dependent value further down
        // loses only that one observation.
        if (!complete) continue;
        for (std::size_t j = 0; j < values.size(); ++j) {
            // A blank field has no value; the plain number of the usual
            // field reads the same with its blanks as without them.
            const std::string_view raw = cases.Field(values[j]);
            double value = 0;
            const PlainField kind = ReadPlainField(raw, value);
            if (kind == PlainField::Blank) continue;
            if (kind == PlainField::Other) value = Val(TrimBlanks(raw));
            // The position in the list is the level. It is set anew for each variable, and the
            // other factors keep the levels found for the case.
            if (listFactor_ >= 0) level[static_cast<std::size_t>(listFactor_)] = static_cast<int>(j) + 1;
            // Numbers the cells from 1, with the first factor running fastest. With three levels
            // of A and two of B, levels 2, 2, 1 give 2 + 1*3 + 0 = 5. The check comes before the
            // value is added.
            const int number = level[0] + (level[1] - 1) * la + (level[2] - 1) * la * lb;
            if (number > kAnovaMaxCells) {
                frame_.FailInResults("Too many cells.  The maximum number of cells is" + Str(kAnovaMaxCells));
                return Pass::Ended;
            }
            cells_->Add(level[0], level[1], level[2], value, weight);
            if (kw)
                for (double copies = Fix(weight + 0.5); copies >= 1; --copies) {
                    kwValues_.push_back(ToSingle(value));
                    kwGroups_.push_back(level[0]);
                }
        }
    }
    if (!frame_.EndOfPass(cases.End(), cases.Error())) return Pass::Ended;
    // Called once, after the last value is added and before the cells are read; an ended pass
    // never gets here.
    cells_->Complete();
    return Pass::Done;
}

// Turns "code=label" into the label alone for printing: "1=Male" becomes "Male". It must wait
// until all passes over the data are done, since matching a field to its level needs the codes.
void AnovaRun::FinishLabels() {
    for (Factor& f : f_) {
        // The list factor's levels are variable labels, not codes.
        if (!f.Used || f.List || options_.PrintCodes) continue;
        for (std::string& label : f.Levels) {
            std::size_t p = label.find('=');
            if (p == std::string::npos) {
                label += "=";
                p = label.size() - 1;
            }
            // With no label text the code is kept, so that "3=" becomes "3=No Label" and the level
            // can still be told from others.
            if (p + 1 == label.size()) {
                label += kNoValueLabel;
                continue;
            }
            label.erase(0, p + 1);
        }
    }
}

AnovaRun::Pass AnovaRun::ReadFailure(const std::string& message) {
    // A failure to open takes the same way out as a failure in the middle of a pass.
    frame_.EndOfPass(CaseEnd::Failed, message);
    return Pass::Ended;
}

// Prints at most 25 lines and asks for a width of at least 1, as the room left after a long
// heading could be zero or less. The wrapped lines are counted from 1.
void AnovaRun::PrintWrapped(const std::string& text, int32_t width) {
    WrappedLineArray lines{};
    const int count = std::min(writer_.WrapLabel(text, fontSize_, std::max<int32_t>(width, 1), lines), 25);
    for (int i = 1; i <= count; ++i) {
        table_.IndentedLine(Plain(lines[static_cast<std::size_t>(i)]));
    }
}

bool AnovaRun::WriteHeader() {
    table_.UnderlinedLine("Design: " + Plain(AnovaDesignName(design_)));
    // Without descriptives only the design line is printed, and the factors are not listed.
    if (options_.Descriptives == AnovaDescriptives::None) return true;
    const bool controlled = options_.Descriptives == AnovaDescriptives::Controlled;
    for (int k = 0; k < factors_; ++k) {
        const Factor& f = f_[static_cast<std::size_t>(k)];
        if (!frame_.Room(5)) table_.NewPage();
        if (k == 0 || !controlled) table_.Line();
        const std::string header =
            std::string("Factor ") + kLetters[k] + " (" + (f.Random ? "Random):" : "Fixed):");
        const int32_t tab = writer_.MeasureTextWidth(header, fontSize_) + 360;
        table_.Stops({{tab, CellAlign::Left}});
        table_.Text(header);
        PrintWrapped(f.Label, w_.PrintableWidth - tab - 50);
        // The controlled tables name the levels in their own rows, so the level list is left out
        // when they are the only descriptives asked for.
        if (!controlled) {
            table_.Line();
            table_.Stops({{720, CellAlign::Left}});
            for (int level = 1; level <= f.Count(); ++level) {
                if (!frame_.Room(1)) table_.NewPage();
                std::string label = f.Levels[static_cast<std::size_t>(level - 1)];
                // When codes are printed, a level without label text still ends in an equals sign;
                // "3=" is shown as "3".
                if (!label.empty() && label.back() == '=') label.pop_back();
                table_.IndentedLine("Level " + IntegerText(level) + "   --  " + Plain(label));
            }
        }
        if (frame_.DiscardWhenStopped()) return false;
    }
    return true;
}

// Mean and SD of pooled sums; the mean is sum / count whenever there is a
// count, so fractional weights below 2 still give a mean.
void MeanAndSD(double count, double sum, double squares, double& mean, double& sd) {
    mean = count > 0 ? sum / count : 0;
    sd = 0;
    if (count >= 2) {
        // Sample variance from raw sums. Values 2, 4 and 6 give count 3, sum 12 and squares 56, so
        // (56 - 48) / 2 = 4 and an SD of 2. Rounding can push the result slightly below zero for
        // equal values, hence the test before the root.
        const double variance = (squares - sum * sum / count) / (count - 1);
        if (variance > 0) sd = std::sqrt(variance);
    }
}

// Prints one row per cell with count, mean and SD. Returns false only when the run was stopped.
bool AnovaRun::WriteCellTable() {
    if (!frame_.RoomBelow(factors_ + 2)) {
        table_.NewPage();
    } else {
        table_.Line();
        table_.Line();
    }
    const std::string title = "Descriptive Statistics for:";
    const int32_t tab = writer_.MeasureTextWidth(title, fontSize_) + 360;
    table_.Stops({{tab, CellAlign::Left}});
    table_.Text(title);
    PrintWrapped(dependentLabel_, w_.PrintableWidth - tab - 50);
    table_.Line();
    if (factors_ > 1) {
        table_.Stops({{720, CellAlign::Left}, {2160, CellAlign::Left}});
        for (int k = 0; k < factors_; ++k) {
            table_.Text(Indented(std::string("Factor ") + kLetters[k] + ": "));
            PrintWrapped(f_[static_cast<std::size_t>(k)].Label, w_.PrintableWidth - 720 - 50);
        }
        table_.Line();
    }
    if (!frame_.RoomBelow(5)) table_.NewPage();
    const auto heading = [&] {
        table_.Stops({{5760, CellAlign::Right}, {7200, CellAlign::Right}, {8640, CellAlign::Right}});
        table_.UnderlinedRow({"Cell Definition", "N", "Mean", "SD"});
        // The data rows need two more left stops than the heading, for the B and C levels. The
        // heading must therefore be printed again after each page break, as it also leaves the
        // stops the rows use.
        table_.Stops({{1440, CellAlign::Left},
                      {2880, CellAlign::Left},
                      {5760, CellAlign::Right},
                      {7200, CellAlign::Right},
                      {8640, CellAlign::Right}});
    };
    heading();
    const int places = options_.DecimalPlaces;
    for (int a = 1; a <= cells_->La(); ++a)
        for (int b = 1; b <= cells_->Lb(); ++b)
            for (int c = 1; c <= cells_->Lc(); ++c) {
                if (!frame_.RoomBelow(1)) {
                    table_.NewPage();
                    heading();
                }
                const double n = cells_->Count(a, b, c);
                double mean = 0, sd = 0;
                // Mean times count gives back the sum that MeanAndSD expects. An empty cell keeps
                // zeros and is still listed.
                if (n > 0) MeanAndSD(n, cells_->Mean(a, b, c) * n, cells_->SumOfSquares(a, b, c), mean, sd);
                table_.Row({"(A) Level" + PrintNumber(a),
                            cells_->Lb() > 1 ? "(B) Level" + PrintNumber(b) : "",
                            cells_->Lc() > 1 ? "(C) Level" + PrintNumber(c) : "", PrintNumber(n),
                            ValueText(mean, places), ValueText(sd, places)});
                if (frame_.DiscardWhenStopped()) return false;
            }
    return true;
}

// Goes through the whole grid on each call and rebuilds sums from the stored means, so factors
// that are not named are pooled in proportion to their counts rather than averaged cell by cell.
AnovaRun::Pooled AnovaRun::Pool(int f1, int level1, int f2, int level2) const {
    Pooled p;
    for (int a = 1; a <= cells_->La(); ++a)
        for (int b = 1; b <= cells_->Lb(); ++b)
            for (int c = 1; c <= cells_->Lc(); ++c) {
                const std::array<int, 3> at{a, b, c};
                if (at[static_cast<std::size_t>(f1)] != level1) continue;
                if (f2 >= 0 && at[static_cast<std::size_t>(f2)] != level2) continue;
                const double n = cells_->Count(a, b, c);
                if (!(n > 0)) continue;
                p.Count += n;
                p.Sum += cells_->Mean(a, b, c) * n;
                p.Squares += cells_->SumOfSquares(a, b, c);
            }
    return p;
}

// Prints a table for each factor, pooled over the others, and for three factors also one for each
// pair, pooled over the third. The sums are added up row by row for the closing total.
bool AnovaRun::WriteControlledTables() {
    const int places = options_.DecimalPlaces;
    const auto titleLines = [&](const std::string& controlling) {
        const std::string title = "Descriptive Statistics For:  ";
        const int32_t w = writer_.MeasureTextWidth(title, fontSize_);
        table_.Text(title);
        table_.Stops({{w + 360, CellAlign::Left}});
        PrintWrapped(dependentLabel_, w_.PrintableWidth - w - 50);
        const std::string second = "Controlling For:  ";
        const int32_t w2 = writer_.MeasureTextWidth(second, fontSize_);
        table_.Text(second);
        table_.Stops({{w2 + 360, CellAlign::Left}});
        PrintWrapped(controlling, w_.PrintableWidth - w2 - 50);
        table_.Line();
    };
    const auto headingBlock = [&](const std::string& text) {
        table_.Stops({{5760, CellAlign::Right}, {7200, CellAlign::Right}, {8640, CellAlign::Right}});
        WrappedLineArray lines{};
        const int count = std::min(writer_.WrapLabel(text, fontSize_, 4320, lines), 25);
        // All lines of the heading but the last stand alone; the last shares its row with the
        // column titles, so these sit right above the figures.
        for (int i = 1; i < count; ++i)
            table_.Line(Plain(lines[static_cast<std::size_t>(i)]));
        table_.UnderlinedRow({Plain(lines[static_cast<std::size_t>(count)]), "N", "Mean", "SD"});
        table_.Stops({{5760, CellAlign::Right}, {7200, CellAlign::Right}, {8640, CellAlign::Right}});
    };
    const auto statisticsRow = [&](const std::string& label, const Pooled& p) {
        double mean = 0, sd = 0;
        MeanAndSD(p.Count, p.Sum, p.Squares, mean, sd);
        table_.Row({Plain(label), PrintNumber(p.Count), ValueText(mean, places), ValueText(sd, places)});
    };
    // Each row gives the factor shown and then the ones pooled over. With two factors only the
    // second entry is used: factor 1 is controlled for by factor 0.
    static constexpr int kOrder[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}};
    for (int k = 0; k < factors_; ++k) {
        const Factor& focal = f_[static_cast<std::size_t>(k)];
        if (!frame_.RoomBelow(focal.Count() + 5)) {
            table_.NewPage();
        } else {
            table_.Line();
            table_.Line();
        }
        std::string controlling = f_[static_cast<std::size_t>(kOrder[k][1])].Label;
        if (factors_ == 3) controlling += " & " + f_[static_cast<std::size_t>(kOrder[k][2])].Label;
        titleLines(controlling);
        const std::string heading = focal.Label.empty() ? std::string("Description") : focal.Label;
        headingBlock(heading);
        Pooled total;
        for (int v = 1; v <= focal.Count(); ++v) {
            // Room for two lines is asked because the total row has no check of its own and may
            // follow directly.
            if (!frame_.RoomBelow(2)) {
                table_.NewPage();
                headingBlock(heading);
            }
            const Pooled p = Pool(k, v, -1, 0);
            // The total comes from sums, not from the means of the rows. Groups with N 2, sum 10
            // and N 3, sum 30 give 40 / 5 = 8, not the 7.5 midway between their means.
            total.Count += p.Count;
            total.Sum += p.Sum;
            total.Squares += p.Squares;
            statisticsRow(focal.Levels[static_cast<std::size_t>(v - 1)], p);
            if (frame_.DiscardWhenStopped()) return false;
        }
        statisticsRow("Total", total);
    }
    if (factors_ < 3) return true;
    // The first two factors of each row are crossed, and the third is the one controlled for.
    static constexpr int kPairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    for (const auto& pair : kPairs) {
        const Factor& f1 = f_[static_cast<std::size_t>(pair[0])];
        const Factor& f2 = f_[static_cast<std::size_t>(pair[1])];
        if (!frame_.RoomBelow(f1.Count() * f2.Count() + 9)) table_.NewPage();
        titleLines(f_[static_cast<std::size_t>(pair[2])].Label);
        const std::string heading = f1.Label + " & " + f2.Label;
        headingBlock(heading);
        Pooled total;
        for (int i = 1; i <= f1.Count(); ++i)
            for (int j = 1; j <= f2.Count(); ++j) {
                if (!frame_.RoomBelow(2)) {
                    table_.NewPage();
                    headingBlock(heading);
                }
                const Pooled p = Pool(pair[0], i, pair[1], j);
                total.Count += p.Count;
                total.Sum += p.Sum;
                total.Squares += p.Squares;
                // Each label is cut to 21 characters, so a joined row label has at most 45 with
                // the " & " between them.
                statisticsRow(f1.Levels[static_cast<std::size_t>(i - 1)].substr(0, 21) + " & " +
                                  f2.Levels[static_cast<std::size_t>(j - 1)].substr(0, 21),
                              p);
                if (frame_.DiscardWhenStopped()) return false;
            }
        statisticsRow("Total", total);
    }
    return true;
}

// Lists the cells without observations and ends the analysis if there are any. It runs before
// AnalyseDesign, so that only design 11 can reach the computation with empty cells.
bool AnovaRun::CheckCells() {
    if (design_ == 11) return true;
    int empty = 0;
    for (int a = 1; a <= cells_->La(); ++a)
        for (int b = 1; b <= cells_->Lb(); ++b)
            for (int c = 1; c <= cells_->Lc(); ++c) {
                if (cells_->Count(a, b, c) > 0) continue;
                // The heading is printed at the first empty cell, so a full grid prints nothing.
                if (empty == 0) {
                    if (!frame_.Room(5)) table_.NewPage();
                    table_.Line();
                    table_.Text("ERROR - The following cell(s) contain no observations:");
                    table_.Line();
                    table_.Line();
                }
                ++empty;
                if (!frame_.Room(1)) table_.NewPage();
                std::string line = "(A) Level" + PrintNumber(a);
                if (cells_->Lb() > 1) {
                    line += "  (B) Level" + PrintNumber(b);
                    if (cells_->Lc() > 1) line += "  (C) Level" + PrintNumber(c);
                }
                table_.Text(line);
                table_.Line();
            }
    if (empty == 0) return true;
    frame_.FailInResults("Analysis Of Variance Is Not Possible");
    return false;
}

void AnovaRun::WriteSummary(const AnovaResult& result) {
    // The table rows start at index 1, and the entry at index 0 is not printed.
    const int rows = static_cast<int>(result.Rows.size()) - 1;
    const int places = options_.DecimalPlaces;
    // A note needs two more lines, so that it is kept on the same page as its table.
    if (!frame_.RoomBelow(rows + 6 + (result.Note.empty() ? 0 : 2))) {
        table_.NewPage();
    } else {
        table_.Line();
        table_.Line();
    }
    table_.UnderlinedLine("ANOVA Summary Table");
    table_.Line();
    table_.Stops({{2880, CellAlign::Right},
                  {4680, CellAlign::Right},
                  {6480, CellAlign::Right},
                  {7920, CellAlign::Right},
                  {9360, CellAlign::Right}});
    table_.Row({"Source of", "", "Sum of", "Mean", "", "Significance"});
    table_.UnderlinedRow({"Variation", "DF", "Squares", "Squares", "F-Ratio", "Level"});
    for (int r = 1; r <= rows; ++r) {
        const AnovaRow& row = result.Rows[static_cast<std::size_t>(r)];
        std::vector<std::string> line{Plain(row.Name), PrintNumber(static_cast<double>(row.DF)),
                                      ValueText(row.SS, places)};
        // A row without a mean square ends after the sum of squares. One without an F value ends
        // after the mean square, leaving the later columns blank.
        if (row.MS != kNotApplicable) {
            line.push_back(ValueText(row.MS, places));
            if (row.NoTest) {
                line.emplace_back("(no test)");
            } else if (row.F != kNotApplicable) {
                line.push_back(ValueText(row.F, places));
                line.push_back(ProbabilityText(row.P, places));
            }
        }
        table_.Row(line);
    }
    if (!result.Note.empty()) table_.Footnote("Note: " + result.Note);
}

// Compares pairs of level means, then pairs of cell means, and prints those whose p reaches the
// limit in the options. Entries 0 to 2 of the error terms belong to the factors, entry 3 to the
// cells; a zero term means that no comparison is made.
bool AnovaRun::WriteLsd(const LsdInput& lsd) {
    const int places = options_.DecimalPlaces;
    bool continued = false;
    bool printed = false;
    const auto heading = [&] {
        table_.Stops({{w_.PrintableWidth - 720, CellAlign::Right}});
        table_.Text("Post-hoc lsd t-tests between group means - (Values of p are for a two-tailed test.)");
        table_.Line();
        std::string note = "Note: Statistics are printed only if p is less than or equal to " +
                           Format(options_.CriticalT, "#.###");
        // The flag is set by the first heading, so only headings repeated on later pages are
        // marked as continued.
        if (continued) note += "   (Continued)";
        continued = true;
        table_.UnderlinedRow({note, ""});
        table_.Stops({{2880, CellAlign::Left}});
    };
    if (!frame_.RoomBelow(7)) {
        table_.NewPage();
    } else {
        table_.Line();
        table_.Line();
    }
    heading();
    // Two pooled groups compared with the entry's error term and its
    // degrees of freedom (the error's, not the groups').
    const auto compare = [&](const Pooled& g1, const Pooled& g2, int entry, const std::string& first,
                             const std::string& second) {
        const double term = lsd.ErrorTerm[static_cast<std::size_t>(entry)];
        const long long df = lsd.ErrorDF[static_cast<std::size_t>(entry)];
        // An empty group or an unusable error term skips the pair. The result is still true,
        // because false is kept for a stopped run.
        if (!(g1.Count > 0) || !(g2.Count > 0) || !(term > 0) || df <= 0) return true;
        const double d = std::fabs(g1.Sum / g1.Count - g2.Sum / g2.Count);
        // Unless the term is already per level, it is scaled by the group sizes. Means 3 apart
        // with a term of 8 and two groups of 4 give 8 * 0.5 = 4, root 2 and t = 1.5. With PerLevel
        // the term is used as it stands.
        const double multiplier = lsd.PerLevel ? 1.0 : 1.0 / g1.Count + 1.0 / g2.Count;
        const double t = d / std::sqrt(term * multiplier);
        const double p = ProbabilityOfT(t, static_cast<double>(df));
        if (AtOrBelow(p, options_.CriticalT)) {
            if (!frame_.Room(3)) {
                table_.NewPage();
                heading();
            }
            table_.Line();
            table_.Row({Underlined("t") + "(" + IntegerText(df) + ")=" + ValueText(t, places) + ", " +
                            Underlined("p") + "=" + ProbabilityText(p, places),
                        first});
            table_.IndentedLine(second);
            printed = true;
        }
        return !frame_.DiscardWhenStopped();
    };
    const auto levelText = [](int factor, int level) {
        return std::string("Factor (") + kLetters[factor] + ") Level" + PrintNumber(level);
    };
    for (int k = 0; k < factors_; ++k) {
        if (!(lsd.ErrorTerm[static_cast<std::size_t>(k)] != 0)) continue;
        const int levels = f_[static_cast<std::size_t>(k)].Count();
        for (int i = 1; i < levels; ++i)
            for (int j = i + 1; j <= levels; ++j)
                if (!compare(Pool(k, i, -1, 0), Pool(k, j, -1, 0), k, levelText(k, i), levelText(k, j)))
                    return false;
    }
    if (lsd.ErrorTerm[3] == 0) return true;
    // Takes each pair of cells once: within the same first level it starts after the current cell,
    // and for later first levels it starts at 1. A 2 by 2 table gives six comparisons. In a
    // three-factor design each cell is pooled over the third factor.
    const auto cellPairs = [&](int f1, int f2) {
        const int n1 = f_[static_cast<std::size_t>(f1)].Count(),
                  n2 = f_[static_cast<std::size_t>(f2)].Count();
        for (int i1 = 1; i1 <= n1; ++i1)
            for (int j1 = 1; j1 <= n2; ++j1)
                for (int i2 = i1; i2 <= n1; ++i2)
                    for (int j2 = i2 == i1 ? j1 + 1 : 1; j2 <= n2; ++j2)
                        if (!compare(Pool(f1, i1, f2, j1), Pool(f1, i2, f2, j2), 3,
                                     levelText(f1, i1) + "& " + levelText(f2, j1),
                                     levelText(f1, i2) + "& " + levelText(f2, j2)))
                            return false;
        return true;
    };
    if (!cellPairs(0, 1)) return false;
    // Only design 6 goes on to compare the cells of A with C and of B with C.
    if (design_ != 6) return true;
    if (!cellPairs(0, 2) || !cellPairs(1, 2)) return false;
    if (!printed) {
        table_.Line();
        table_.Text("--- No Significant Differences ---");
        table_.Line();
    }
    return true;
}

void AnovaRun::WriteKruskalWallis() {
    // Uses the observations kept by CollectCells, grouped by the levels of the first factor.
    const KruskalWallisResult kw = KruskalWallis(kwValues_, kwGroups_, f_[0].Count());
    if (!frame_.Room(5)) table_.NewPage();
    table_.Line();
    table_.Line();
    if (!kw.Valid) {
        table_.Text("Kruskal-Wallis Test Statistic = (no test)");
        table_.Line();
        return;
    }
    const int places = options_.DecimalPlaces;
    table_.Text("Kruskal-Wallis Test Statistic = " + ValueText(kw.H, places));
    table_.Line();
    table_.Text("Degrees of Freedom =" + PrintNumber(kw.DF));
    table_.Line();
    table_.Text("Probability = " + ProbabilityText(kw.P, places));
    table_.Line();
}

// Carries the run from the options to the finished document. Each early return follows a step that
// has already reported its failure or dealt with the stop, so nothing more is printed after it.
void AnovaRun::Run() {
    ProcedureState& s = run_.Procedure;
    const bool started = frame_.Start(
        [&](const PrintOptions& print, const ProcedureOptionTexts& texts) -> std::optional<double> {
            // Starts from the defaults, then applies the option texts in the order they are given.
            // A zoom among the options takes precedence over the print setting.
            options_ = AnovaOptions{};
            texts.Each([&](std::string_view text) { ApplyAnovaOptionText(options_, text, texts.LocalZoom); });
            return options_.Zoom ? options_.Zoom : std::optional<double>(print.zoom);
        });
    if (!started) return;
    fontSize_ = frame_.FontSize();
    if (!ReadDesign()) {
        run_.Errors.Fail("Invalid Anova Type");
        return;
    }
    // With one factor there is nothing to control for, so any request for descriptives becomes the
    // plain cell table.
    if (design_ == 1 && options_.Descriptives != AnovaDescriptives::None)
        options_.Descriptives = AnovaDescriptives::ByCell;

    // Title and table-of-contents line.
    std::string titleLabel;
    if (listFactor_ < 0) {
        dependentLabel_ = dependent_.Label;
        titleLabel = dependent_.TitleLabel;
    } else {
        dependentLabel_ = "Dependent Variable";
        titleLabel = dependentLabel_;
    }
    // The "(#)" in the procedure's title is replaced by the dependent variable's label; with a
    // list, the general words stand in for it. The contents line takes this title, or a default
    // one when it is empty, followed by a tab and the page number.
    w_.ExpandedTitle = s.ProcedureTitle;
    ReplaceFirst(w_.ExpandedTitle, "(#)", titleLabel);
    s.TOCEntry = !w_.ExpandedTitle.empty() ? w_.ExpandedTitle : "ANOVA: " + titleLabel;
    s.TOCEntry += "\t" + Str(w_.PageNumber);

    // Only a single dependent variable is tested here; listed variables are not.
    if (listFactor_ < 0 && !dependent_.Format.empty() && dependent_.Format[0] == 'A') {
        frame_.FailInResults("ERROR - The dependent variable is alpha format.");
        return;
    }

    // Runs at most twice. If the value labels catch no observation, the second round takes the
    // levels from the data, starting again from the labels. A round that already used the data is
    // final, even when it stays empty.
    for (int attempt = 0;; ++attempt) {
        LevelsFromLabels();
        if (options_.LevelsFromData) {
            if (LevelsFromData() != Pass::Done) return;
        }
        if (CollectCells() != Pass::Done) return;
        // No value matched a value label: the levels come from the data.
        if (cells_->AnyObservation() || options_.LevelsFromData || attempt > 0) break;
        // The choice is recorded in the procedure's option text as well as in the options of this
        // run.
        s.ProcedureOptions += " CC=D";
        options_.LevelsFromData = true;
    }
    FinishLabels();

    if (!frame_.OpenResults()) return;
    table_.Text("\r\n");
    frame_.WriteHeading(w_.ExpandedTitle);
    if (!WriteHeader()) return;
    // Both asks for the cell table and then the controlled tables; None skips the two.
    const AnovaDescriptives ds = options_.Descriptives;
    if ((ds == AnovaDescriptives::ByCell || ds == AnovaDescriptives::Both) && !WriteCellTable()) return;
    if ((ds == AnovaDescriptives::Controlled || ds == AnovaDescriptives::Both) && design_ != 1 &&
        !WriteControlledTables())
        return;
    if (!CheckCells()) return;

    AnovaFactorTypes types;
    for (int k = 0; k < 3; ++k)
        types.Letter[static_cast<std::size_t>(k)] = f_[static_cast<std::size_t>(k)].Random ? 'R' : 'F';
    const AnovaResult result = AnalyseDesign(design_, *cells_, types, options_.CriticalF);
    if (!result.Failure.empty()) return frame_.FailInResults(result.Failure);
    WriteSummary(result);
    // The t-tests are printed only when the analysis asks for them, and for design 7 not at all.
    if (result.Lsd.Run && design_ != 7 && !WriteLsd(result.Lsd)) return;
    if (design_ == 1 && options_.KruskalWallis) WriteKruskalWallis();
    // Reached only when all parts have been written; the stopped and failed paths return earlier.
    frame_.FinishResults();
}

} // namespace

void RunAnova(RunContext& run) {
    // A new object for each call, so no levels, cells or options carry over from one run to the
    // next.
    AnovaRun(run).Run();
}
