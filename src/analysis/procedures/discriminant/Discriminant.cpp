/*
 * Runs one discriminant analysis from its option texts to the finished results document. Run reads
 * the cases to find groups and sums, checks that they can carry an analysis, sets the priors,
 * selects variables, and from the selected model derives the classification, the canonical
 * functions and the saved files. The steps share the members of DiscriminantRun and need this
 * order, since each works on what earlier ones left, such as groups_, stats_, selection_ and
 * functions_. Cases are read in parts that fill sums of their own, merged afterwards in part
 * order. A step that returns false ends the run.
 */
#include "analysis/procedures/discriminant/Discriminant.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/options/OptionText.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/FittedSample.h"
#include "analysis/procedures/ListVariables.h"
#include "analysis/procedures/PanelTable.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/SavedLines.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/ValueTally.h"
#include "analysis/procedures/discriminant/DiscriminantFiles.h"
#include "analysis/procedures/discriminant/DiscriminantOptions.h"
#include "analysis/stats/DiscriminantMath.h"
#include "analysis/stats/Distributions.h"
#include "analysis/stats/ScaledAdd.h"
#include "base/CpuClones.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookTables.h"

namespace {

using stats::Index;
using stats::Matrix;
using stats::Vector;

// The limit holds for label groups and groups found in the data together. It is tested on the
// labels, within each part of the first pass, and again once the parts' groups are joined.
constexpr int kMaxGroups = 24;
constexpr const char* kCannotContinue = "Can't continue analysis.";

// The classified cases the first pass keeps (FittedSample): up to this many
// bytes in memory, the rest in work files. 24 MiB: with the rest of a run,
// the parts' blocks being filled among it, the peak stays below 64 MiB.
constexpr std::size_t kDefaultCaseMemory = std::size_t{24} << 20;
// These settings hold for the whole process, not for one run. FirstPass reads them when it begins
// to keep cases and ClassifyKeptCases reads the block size again, so they must not change while a
// run is under way.
std::atomic<bool> gKeepCases{true};
std::atomic<std::size_t> gCaseMemory{kDefaultCaseMemory};
std::atomic<std::size_t> gBlockRows{FittedSample::kDefaultBlockRows};
// Figures about the last run: Run clears them at its start and Classify sets them, so a run that
// does not classify reports no copy.
std::atomic<bool> gLastCopy{false};
std::atomic<std::size_t> gLastMemoryBytes{0}, gLastFileBlocks{0};

// A blank weight field weighs 1; a weight that is no number, zero or
// negative takes the record out.
WeightRule DiscriminantWeights() {
    WeightRule rule;
    rule.Blank = 1.0;
    rule.Syntax = WeightSyntax::LeadingNumber;
    rule.NotANumber = WeightUse::Skip;
    rule.Zero = WeightUse::Skip;
    rule.Negative = WeightUse::Skip;
    return rule;
}

// A number as printed: a blank or the sign, the digits, a blank.
std::string NumberText(double v) {
    // The blanks at both ends let it stand straight between words: "category", 3 and "of the" join
    // to "category 3 of the".
    return Str(v) + " ";
}

// A number without the blank that stands for its sign.
std::string BareNumber(double v) {
    std::string text = Str(v);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

struct Variable {
    int Number = 0; // codebook number; 0 the record number
    int Shown = 0;  // the number the user knows it by
    std::string Label;
    DataField Field;
    // The first letter of the codebook format, 'N' when there is none. For the dependent variable
    // it decides how codes are compared; an independent variable of type 'A' stops the run.
    char Type = 'N';
};

// Code is what the data fields are matched against and Name is what the tables print. The place in
// groups_ is the group's number in the matrices and vectors of the run, so the order must not
// change once sums are stored by it.
struct Group {
    std::string Code;
    std::string Name;
};

// The groups a data value falls in: numeric codes by their value, text
// codes by their text (blanks at the end aside).
class GroupIndex {
public:
    // A group's number is its place in the list. Where two codes compare equal, as 1 and 01 do for
    // a numeric field, emplace keeps the first, and the later group gets no cases.
    GroupIndex(bool numeric, const std::vector<Group>& groups) : numeric_(numeric) {
        oneByte_.fill(kUnknown);
        for (std::size_t g = 0; g < groups.size(); ++g)
            Insert(groups[g].Code, static_cast<int>(g));
    }
    void Insert(std::string_view code, int g) {
        if (numeric_)
            byValue_.emplace(Val(code), g);
        else
            byText_.emplace(RTrim(code), g);
        // A text not found before may be found now.
        fields_.clear();
        oneByte_.fill(kUnknown);
    }
    // The group of a dependent field: -1 for a blank one or one no group has.
    // A field of one character is looked up once for each character.
    int Group(std::string_view field) {
        if (field.size() == 1) {
            // The cast keeps characters above 127 from becoming negative indexes. kUnknown has to
            // differ from -1, because -1 is itself an answer worth remembering: the character
            // belongs to no group.
            int& known = oneByte_[static_cast<unsigned char>(field[0])];
            if (known == kUnknown) known = field[0] == ' ' ? -1 : Find(field);
            return known;
        }
        return IsAllBlanks(field) ? -1 : Find(field);
    }
    // -1 when no group has the value. The field repeats a few texts: each
    // short one is looked up once.
    int Find(std::string_view field) {
        // Blank fields are not tested for here. Callers turn them away first, as Group does, or a
        // blank would be looked up like a code.
        if (!ValueTally::IsShortField(field)) return Look(field);
        const uint64_t key = ValueTally::ShortKey(field);
        // A plain search through at most 64 remembered texts. Once the list is full, further texts
        // are still answered correctly, just through the maps again; a text that no group has is
        // remembered as well, with -1.
        for (const auto& [text, g] : fields_)
            if (text == key) return g;
        const int g = Look(field);
        if (fields_.size() < kFieldTexts) fields_.emplace_back(key, g);
        return g;
    }

private:
    static constexpr std::size_t kFieldTexts = 64;
    static constexpr int kUnknown = -2;

    int Look(std::string_view field) const {
        if (numeric_) {
            const auto it = byValue_.find(ValOfField(field));
            return it == byValue_.end() ? -1 : it->second;
        }
        const auto it = byText_.find(RTrim(field));
        return it == byText_.end() ? -1 : it->second;
    }
    bool numeric_;
    std::unordered_map<double, int> byValue_;
    std::unordered_map<std::string, int> byText_;
    std::vector<std::pair<uint64_t, int>> fields_; // short field texts and their groups
    std::array<int, 256> oneByte_; // the group of each one-character field (kUnknown: not looked up)
};

// The distinct texts of a part's dependent field, each with its number from
// 0 in order of appearance: a kept case carries its text's number, and its
// group is found again from the text by the groups that stay. At most
// kMostTexts; -1 for a text past them.
class FieldTexts {
public:
    static constexpr std::size_t kMostTexts = 4096;

    FieldTexts() { oneByte_.fill(-1); }
    // texts_ holds the texts; the array and the two maps only find a text's number again, by one
    // character, by the short key or by the whole text. Since a field goes to exactly one of them
    // by its length, no text gets two numbers.
    int Number(std::string_view field) {
        if (field.size() == 1) {
            int& known = oneByte_[static_cast<unsigned char>(field[0])];
            // Here -1 means both "not seen yet" and "turned away". A character turned away is
            // tried again, and gets -1 again because texts_ does not shrink while numbers are
            // given out.
            if (known < 0) known = Add(field);
            return known;
        }
        if (ValueTally::IsShortField(field)) {
            const auto [at, added] = short_.try_emplace(ValueTally::ShortKey(field), -1);
            if (added) at->second = Add(field);
            return at->second;
        }
        const auto [at, added] = long_.try_emplace(std::string(field), -1);
        if (added) at->second = Add(field);
        return at->second;
    }
    // Moves the texts out, so it has to be the last call: numbers given out afterwards would start
    // again from 0.
    std::vector<std::string> Take() { return std::move(texts_); }

private:
    int Add(std::string_view field) {
        // The caller takes -1 as the sign to stop keeping cases for its part.
        if (texts_.size() >= kMostTexts) return -1;
        texts_.emplace_back(field);
        return static_cast<int>(texts_.size()) - 1;
    }
    std::array<int, 256> oneByte_;
    std::unordered_map<uint64_t, int> short_;
    std::unordered_map<std::string, int> long_;
    std::vector<std::string> texts_;
};

// The columns of a kept case: its dependent text's number, its weight when
// there is a weight variable (else 1), the independent variables' values (0
// for a missing one), with mean substitution the missing ones as bits
// (kMaskBits a column), and for the list of incorrect classifications its
// record number within its part.
struct KeptColumns {
    // A mask is stored in a column of doubles. A double holds whole numbers up to 2^53 exactly, so
    // 30 bits come back as they were put in.
    static constexpr std::size_t kMaskBits = 30;
    static constexpr std::size_t kText = 0, kWeight = 1;
    // The order of these members matters: they are initialised as declared, and Record is worked
    // out from Values and Masks, Width from Record.
    std::size_t Variables = 0, Values = 0, Masks = 0, Record = 0, Width = 0;
    bool HasWeight = false, HasRecord = false;

    // With 35 variables, a weight, masks and record numbers: Values is 2, Masks (35 + 29) / 30 =
    // 2, Record 2 + 35 + 2 = 39 and Width 40. FirstPass and ClassifyKeptCases both build this
    // layout from the same options and must go on doing so.
    KeptColumns(std::size_t variables, bool weight, bool masks, bool record)
        : Variables(variables), Values(weight ? 2 : 1),
          Masks(masks ? (variables + kMaskBits - 1) / kMaskBits : 0), Record(Values + variables + Masks),
          Width(Record + (record ? 1 : 0)), HasWeight(weight), HasRecord(record) {}
};

// Cases to classify as columns: Values[k] holds the model's k-th variable
// of each (its group's mean put in for a missing one), Group the case's
// group (-1: not classified), Weight its weight and Record its record number
// (null when no list asks for it).
struct CaseBlock {
    // The pointers are borrowed and hold good only during the call that gets the block. Values has
    // one column per variable of the model, in the model's order, not one per variable in the
    // analysis.
    const double* const* Values;
    const int* Group;
    const double* Weight;
    const int64_t* Record;
    std::size_t Count;
};

// scores[r] += a * values[r] for r below n (stats::AddScaled), with wider
// vectors where the processor has them.
ORVALIS_AVX2_CLONES void AddScaledColumn(double* scores, double a, const double* values, std::size_t n) {
    stats::AddScaled(scores, a, values, n);
}

// sums[j] += w * x[j] and counts[j] += w for j below n, four at a time (two
// and one at the end): each element gets the product and sums of a plain
// loop.
[[gnu::always_inline]] inline void AddWeighted(double* __restrict sums, double* __restrict counts, double w,
                                               const double* __restrict x, std::size_t n) {
    using Quad = double __attribute__((vector_size(32)));
    using Pair = double __attribute__((vector_size(16)));
    // Seven values go as one group of four, one pair and one single. The counts need the same
    // steps as the sums, so that both stay in line.
    std::size_t j = 0;
    const Quad weights = {w, w, w, w};
    for (; j + 4 <= n; j += 4) {
        Quad s, c, values;
        // Copying through memcpy asks for no alignment, which the vectors behind these pointers do
        // not promise for 32-byte loads.
        std::memcpy(&s, sums + j, sizeof s);
        std::memcpy(&c, counts + j, sizeof c);
        std::memcpy(&values, x + j, sizeof values);
        s += weights * values;
        c += weights;
        std::memcpy(sums + j, &s, sizeof s);
        std::memcpy(counts + j, &c, sizeof c);
    }
    if (j + 2 <= n) {
        const Pair pair = {w, w};
        Pair s, c, values;
        std::memcpy(&s, sums + j, sizeof s);
        std::memcpy(&c, counts + j, sizeof c);
        std::memcpy(&values, x + j, sizeof values);
        s += pair * values;
        c += pair;
        std::memcpy(sums + j, &s, sizeof s);
        std::memcpy(counts + j, &c, sizeof c);
        j += 2;
    }
    if (j < n) {
        sums[j] += w * x[j];
        counts[j] += w;
    }
}

// Where the independent variables' values are: fields of the record (from
// 0, as many bytes as Width), or the record-number item (Record). A record
// that holds every field (End bytes at least) is cut without further checks.
struct ValueFields {
    // The vectors run side by side: entry j of each belongs to variable j. Fields serves the
    // careful way of cutting, From and Width the quick one.
    std::vector<DataField> Fields;
    std::vector<std::size_t> From, Width;
    std::vector<char> Record;
    bool AnyRecord = false;
    std::size_t End = 0;
};

ValueFields ValueFieldsOf(const std::vector<Variable>& vars) {
    ValueFields fields;
    bool plain = true;
    for (const Variable& v : vars) {
        fields.Fields.push_back(v.Field);
        fields.Record.push_back(v.Number == 0);
        fields.AnyRecord = fields.AnyRecord || v.Number == 0;
        // Field positions count from 1, places in the record from 0: start 5 with width 3 becomes
        // From 4, and the record must have at least 7 bytes.
        const std::size_t from = v.Field.start > 1 ? static_cast<std::size_t>(v.Field.start - 1) : 0;
        const std::size_t width = v.Field.width > 0 ? static_cast<std::size_t>(v.Field.width) : 0;
        fields.From.push_back(from);
        fields.Width.push_back(width);
        // An empty field is cut the careful way (CutField).
        if (v.Number != 0 && width == 0) plain = false;
        fields.End = std::max(fields.End, from + width);
    }
    // No record is that long, so the length test in ReadCaseValues fails for each record and the
    // values are cut through CutField.
    if (!plain) fields.End = std::numeric_limits<std::size_t>::max();
    return fields;
}

// A field's value as ReadFieldValue reads it into x; false when it is missing.
[[gnu::always_inline]] inline bool ReadValue(std::string_view field, double& x) {
    return ReadFieldValueInto(field, x, ReadOtherFieldValue);
}

// The values of the independent variables in a record, the record-number
// item taking `running`; valid[j] is 0 where a value is missing. The number
// of missing values. Flattened: every pass reads every value through it.
[[gnu::flatten]] std::size_t ReadCaseValues(std::string_view record, const ValueFields& fields,
                                            double running, double* x, unsigned char* valid) {
    const std::size_t n = fields.Record.size();
    std::size_t missing = 0;
    // One length test for the record replaces a test per field, since End is the furthest byte
    // that any field needs. A record too short for it, or a list with the record-number item,
    // takes the loop below.
    if (!fields.AnyRecord && record.size() >= fields.End) {
        // The usual record: every value from its place.
        const std::size_t* const from = fields.From.data();
        const std::size_t* const width = fields.Width.data();
        for (std::size_t j = 0; j < n; ++j) {
            const bool read = ReadValue(std::string_view(record.data() + from[j], width[j]), x[j]);
            valid[j] = read;
            missing += !read;
        }
        return missing;
    }
    // The careful way also serves records cut short at the end. The record-number item has no
    // field to read and counts as valid in each case.
    for (std::size_t j = 0; j < n; ++j) {
        bool read = true;
        if (fields.Record[j])
            x[j] = running;
        else
            read = ReadValue(CutField(record, fields.Fields[j]), x[j]);
        // Where this is 0 the entry in x is not a usable value; callers store 0 or the group's
        // mean in its place.
        valid[j] = read;
        missing += !read;
    }
    return missing;
}

class DiscriminantRun {
public:
    explicit DiscriminantRun(RunContext& run)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kDiscriminantOptionTable, FrameStyleOf(ZoomRounding::Down, false)), table_(run.Writer) {
    }
    void Run();

private:
    void SetUpVariables();
    bool GroupsFromLabels();
    CaseSource Source() const;
    int Parts() const;
    bool FirstPass();
    bool SecondPass();
    bool CheckGroups();
    void SetPriors();
    bool CheckStatistics();
    bool PrintGroupTable();
    bool PrintDescriptives(int group);
    bool PrintCorrelations();
    bool Select();
    bool PrintStep(const stats::SelectionStep& step, int number);
    bool PrintSummary();
    bool PrintCoefficients();
    bool Classify();
    bool ClassifyKeptCases(const std::function<void(const CaseBlock&)>& classify);
    bool PrintClassificationMatrix();
    bool Canonical();
    bool PrintCanonicalTable(int mode);
    bool SaveVariables();
    bool WriteModelFile();

    std::string FontText() const;
    bool PrintTable(PanelTable& table);
    std::string Shown(int variable) const;

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    DiscriminantOptions options_;
    DiscriminantSettings settings_;
    float fontSize_ = 10;

    // The dependent variable stands apart from vars_, whose places from 0 are the variable numbers
    // used by the sums, the selection and the model.
    Variable dependent_;
    std::string dependentTitle_;
    std::vector<Variable> vars_;
    // Grows as ", 3, 7" while the variables are set up; Run cuts the leading comma and blank when
    // it refuses the list.
    std::string alphaList_;
    // Set when the list holds variable 0, the record number, whose values depend on the records
    // being read one after another.
    bool hasRecordItem_ = false;
    std::vector<Group> groups_;
    bool numericGroups_ = true;

    // First pass: weighted sums and counts of the valid values per group.
    Matrix firstSums_, firstCounts_, firstMeans_;
    // Second pass; its sums gathered with the first pass when it needs no means.
    std::optional<stats::GroupMoments> gathered_;
    // The cases the classification goes over, kept by the first pass (none
    // when it reads the data file again): per part the texts of the
    // dependent field and the records read.
    struct KeptCases {
        // Texts and Records have one entry per part, in part order. A kept case has just the
        // number of its text and its record number within the part, and means nothing without
        // them.
        FittedSample Sample;
        std::vector<std::vector<std::string>> Texts;
        std::vector<int64_t> Records;
        int Parts = 0;
    };
    std::unique_ptr<KeptCases> kept_;
    // Filled by SecondPass from the merged moments, whether those came from a pass of its own or
    // from the first one.
    stats::GroupStatistics stats_;
    // Sums of weights, not numbers of records. Both passes add to them, but in one run only one of
    // the two does so.
    double validCases_ = 0, missingCases_ = 0, substitutions_ = 0;
    std::vector<double> groupMissing_, groupSubstitutions_;
    Vector priors_;
    Matrix correlations_;
    // Set when two variables correlate above 0.9999 within the groups. Run then prints the
    // correlations even when they were not asked for, and Select refuses to go on.
    bool identical_ = false;

    stats::SelectionResult selection_;
    // Left false when the selection ends without a usable model; Run then goes past
    // classification, canonical functions and both saved files.
    bool haveModel_ = false;
    stats::ClassificationFunctions functions_;
    bool haveFunctions_ = false;
    stats::CanonicalFunctions canonical_;
    bool haveCanonical_ = false;
    // The last classified case's score for each group, kept for the model file. The entries stay 0
    // when no classification was asked for.
    std::vector<double> lastScores_;
};

std::string DiscriminantRun::FontText() const {
    return PlainFont(2 * fontSize_, HalfPoints::Truncated);
}

// Sets what the tables of this run have in common, font and column pitch; the caller fills in the
// rest. The callback lets a long table end early when a stop is asked for.
bool DiscriminantRun::PrintTable(PanelTable& t) {
    t.TitleFont = t.BodyFont = FontText();
    t.FontSize = fontSize_;
    t.Pitch = PanelPitch(settings_.ColumnSpacing, settings_.ColumnWidth);
    return PrintPanelTable(writer_, t, [this] { return frame_.DiscardWhenStopped(); });
}

// Takes a place in vars_ counted from 0 and gives the number the user knows: the first variable
// may well show as V12.
std::string DiscriminantRun::Shown(int variable) const {
    return "V" + IntegerText(vars_[static_cast<std::size_t>(variable)].Shown);
}

void DiscriminantRun::SetUpVariables() {
    const ProcedureState& s = run_.Procedure;
    const CodebookTables& cb = run_.Codebook;
    // Besides returning the variable it fills dependentTitle_ or adds to alphaList_. The item is
    // the place in ProcedureVarList, where the user's numbers stand: 0 is the dependent variable
    // and the independent ones follow from 1, so the two lists have to run in step.
    const auto describe = [&](int number, int item, bool dependent) {
        Variable v;
        v.Number = number;
        // A number outside the codebook, 0 among them, reads none of its tables and leaves the
        // field at its default.
        const bool known = number >= 1 && number < kCodebookTableSize;
        const auto n = static_cast<std::size_t>(known ? number : 0);
        const std::string question = known ? cb.VarQuestions[n] : std::string();
        const std::string name = known ? cb.VarNames[n] : std::string();
        const std::string format = known ? cb.VarFormats[n] : std::string();
        v.Label = number == 0 ? std::string("Record")
                              : VariableLabelByOption(cb, options_.Labeling, number,
                                                      OriginalVariableNumber(s, number));
        v.Type = format.empty() ? 'N' : format[0];
        if (known) v.Field = DataFieldOf(cb, number);
        v.Shown = static_cast<int>(GetListValue(item, s.ProcedureVarList));
        if (dependent) {
            // The title takes the question text first, then the variable's name, and falls back on
            // its number.
            dependentTitle_ = !question.empty() ? question
                              : !name.empty()   ? name
                                                : "V" + IntegerText(v.Shown);
        } else if (v.Type == 'A') {
            alphaList_ += ", " + IntegerText(v.Shown);
        }
        return v;
    };
    dependent_ = describe(static_cast<int>(std::nearbyint(Val(s.CurrentVariable1))), 0, true);
    numericGroups_ = dependent_.Type == 'N';
    // The added comma lets the last item end like the others: "3,7" becomes "3,7," and is taken
    // apart as 3, then 7.
    std::string list = s.CurrentVariable2 + ",";
    int item = 1;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string text = list.substr(0, comma);
        list.erase(0, comma + 1);
        // An empty text with nothing behind it is the end, not an item. An empty list therefore
        // gives no variable, which Run reports, instead of a record number nobody chose.
        if (text.empty() && list.empty()) break;
        const int number = static_cast<int>(std::nearbyint(Val(text)));
        if (number == 0) hasRecordItem_ = true;
        vars_.push_back(describe(number, item++, false));
    }
}

// Reads entries that each end in "^^": "1=Yes^^2=No^^" gives code 1 named Yes and code 2 named No.
// Text after the last "^^" is not taken, and neither is an entry without an equals sign. In an
// entry with a semicolon, the part from there on is dropped.
bool DiscriminantRun::GroupsFromLabels() {
    const std::string& labels = run_.Codebook.VarResponses[static_cast<std::size_t>(
        dependent_.Number >= 1 && dependent_.Number < kCodebookTableSize ? dependent_.Number : 0)];
    std::string_view rest = labels;
    for (std::size_t end = rest.find("^^"); end != std::string_view::npos; end = rest.find("^^")) {
        std::string entry(rest.substr(0, end));
        rest.remove_prefix(end + 2);
        if (entry.find('=') == std::string::npos) continue;
        if (const std::size_t semicolon = entry.find(';'); semicolon != std::string::npos)
            entry.resize(semicolon);
        entry = Trim(entry);
        // Looked for a second time because the cut at the semicolon may have taken the equals sign
        // away.
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        groups_.push_back(Group{entry.substr(0, eq), Trim(entry.substr(eq + 1))});
    }
    // The groups are stored even when there are too many; Run tells the user once the results
    // document is open.
    return groups_.size() <= kMaxGroups;
}

CaseSource DiscriminantRun::Source() const {
    return CaseSourceOf(run_, DiscriminantWeights());
}

// The record-number item needs the records in order: one part then.
int DiscriminantRun::Parts() const {
    return hasRecordItem_ ? 1 : 0;
}

// Finds the groups, sums the valid values per group and variable, and where possible gathers the
// second pass's moments and keeps the cases for classification in the same reading. A part numbers
// its new groups for itself, so the numbers are translated twice afterwards: groupOf leads from a
// part's number to the common one, keptAt from there to the final one. On success groups_ holds
// just the groups with data, and the member matrices follow its order.
bool DiscriminantRun::FirstPass() {
    const auto p = static_cast<Index>(vars_.size());
    const auto labelGroups = static_cast<int>(groups_.size());
    // Without mean substitution the second pass needs nothing from the first
    // but its groups: its sums are gathered at once, by the part's own groups,
    // and given the groups' final places once they are known.
    const bool together = !options_.MeanSubstitution;
    // GroupMoments is given its number of groups once, so a part that may still meet new groups
    // takes room for the full limit from the start.
    const Index localGroups = options_.GroupsFromData ? std::max(kMaxGroups, labelGroups) : labelGroups;
    // Per part: the groups it found in the data (in order of appearance)
    // and its sums over all groups, the label groups first.
    struct PartSums {
        std::vector<std::string> NewCodes;
        std::vector<std::vector<double>> Sums, Counts; // per group
        bool TooMany = false;
        std::optional<stats::GroupMoments> Moments;
        std::vector<double> Missing; // per group
        double Valid = 0, MissingCases = 0;
        // The part's kept cases: the dependent field's texts and the records read.
        std::vector<std::string> Texts;
        int64_t Records = 0;
        bool KeptAll = true;
    };
    std::vector<PartSums> parts;
    const CaseSource source = Source();
    // The cases the classification goes over, kept as numbers when it will
    // be asked for: those in a group with every value or mean substitution.
    const bool keep =
        gKeepCases.load() && (options_.ClassificationMatrix || options_.IncorrectClassifications);
    // ClassifyKeptCases reads the rows back by the same layout, built from the same four facts.
    const KeptColumns columns(static_cast<std::size_t>(p), source.WeightField.has_value(),
                              options_.MeanSubstitution, options_.IncorrectClassifications);
    kept_.reset();
    if (keep) kept_ = std::make_unique<KeptCases>();
    const auto partsMade = [&](int count) {
        // The parts are made before any counting, because each count call holds a reference into
        // this vector while it runs. The sample must know the number of parts just as early.
        parts.assign(static_cast<std::size_t>(count), PartSums{});
        if (kept_)
            kept_->Sample.Start(
                columns.Width, count, gCaseMemory.load(),
                JoinPath(run_.Settings.ProjectPath, writer_.LoginName() + "-DiscriminantWork"),
                gBlockRows.load(), FittedSample::Filling::AtOnce);
    };
    const auto count = [&](int part, CaseReader& cases) {
        PartSums& sums = parts[static_cast<std::size_t>(part)];
        FieldTexts texts;
        GroupIndex index(numericGroups_, groups_);
        const ValueFields fields = ValueFieldsOf(vars_);
        // The label groups have the same numbers in every part. New groups are added behind them,
        // so entry g of Sums and of Counts belongs to group g of this part's index.
        sums.Sums.assign(groups_.size(), std::vector<double>(static_cast<std::size_t>(p), 0.0));
        sums.Counts = sums.Sums;
        if (together) {
            sums.Moments.emplace(localGroups, p);
            sums.Missing.assign(static_cast<std::size_t>(localGroups), 0.0);
        }
        std::vector<double> x(static_cast<std::size_t>(p));
        std::vector<unsigned char> valid(static_cast<std::size_t>(p));
        double running = 0;
        while (cases.Next()) {
            const double w = cases.Weight();
            // The record-number item is this running sum of weights: weights 1, 1 and 0.5 give 1,
            // 2 and 2.5. It has to grow before the group is tested, so that records outside the
            // groups move it on as well.
            running += w;
            const std::string_view record = cases.Record();
            const std::string_view field = CutField(record, dependent_.Field);
            int g = index.Group(field);
            if (g < 0 && options_.GroupsFromData && !IsAllBlanks(field)) {
                // With 3 label groups and 2 codes already found here, the next new code becomes
                // group 5.
                g = labelGroups + static_cast<int>(sums.NewCodes.size());
                if (g >= kMaxGroups) {
                    // The part only marks the overflow and reads on, counting the case as missing.
                    // The run is failed after the pass, from one place.
                    sums.TooMany = true;
                    g = -1;
                } else {
                    // The code, the index entry and the two rows of sums must be added together;
                    // the lookup of the next case depends on their numbers matching.
                    sums.NewCodes.emplace_back(field);
                    index.Insert(field, g);
                    sums.Sums.emplace_back(static_cast<std::size_t>(p), 0.0);
                    sums.Counts.emplace_back(static_cast<std::size_t>(p), 0.0);
                }
            }
            if (g < 0) {
                sums.MissingCases += w;
                continue;
            }
            const std::size_t missing = ReadCaseValues(record, fields, running, x.data(), valid.data());
            // A case with a missing value and no mean substitution will not be classified, so it
            // is not kept. Once KeptAll is false the part adds no more rows, while its sums go on
            // as before.
            if (keep && sums.KeptAll && (missing == 0 || options_.MeanSubstitution)) {
                // A part with too many texts, or whose work file fails, keeps none.
                const int text = texts.Number(field);
                sums.KeptAll = text >= 0;
                if (sums.KeptAll) {
                    // Straight into the block being filled, a column apart.
                    double* const row = kept_->Sample.NextRow(part);
                    // Rows are written into a block stored by columns, so two neighbouring columns
                    // of one case lie RowStride entries apart, not one.
                    const std::size_t apart = kept_->Sample.RowStride();
                    row[KeptColumns::kText * apart] = text;
                    if (columns.HasWeight) row[KeptColumns::kWeight * apart] = w;
                    double* const values = row + columns.Values * apart;
                    if (missing == 0) {
                        for (std::size_t j = 0; j < x.size(); ++j)
                            values[j * apart] = x[j];
                    } else {
                        // The means are not known until the pass is over, so a missing value is
                        // stored as 0 and marked in the masks below; ClassifyKeptCases puts the
                        // mean in.
                        for (std::size_t j = 0; j < x.size(); ++j)
                            values[j * apart] = valid[j] ? x[j] : 0.0;
                    }
                    // Variable j sits in mask j / 30 at bit j % 30, so variable 34 is bit 4 of the
                    // second mask. The inner loop stops at the last variable, which may leave the
                    // last mask partly used.
                    for (std::size_t m = 0; m < columns.Masks; ++m) {
                        uint32_t bits = 0;
                        for (std::size_t j = m * KeptColumns::kMaskBits;
                             j < std::min(x.size(), (m + 1) * KeptColumns::kMaskBits); ++j)
                            if (!valid[j]) bits |= uint32_t{1} << (j - m * KeptColumns::kMaskBits);
                        row[(columns.Values + x.size() + m) * apart] = bits;
                    }
                    // Counted within the part, since a part cannot know how many records come
                    // before it. ClassifyKeptCases adds those.
                    if (columns.HasRecord) row[columns.Record * apart] = static_cast<double>(cases.Records());
                    sums.KeptAll = static_cast<bool>(kept_->Sample.Commit(part));
                }
            }
            double* const s = sums.Sums[static_cast<std::size_t>(g)].data();
            double* const c = sums.Counts[static_cast<std::size_t>(g)].data();
            // A complete case can go through the vector loop. Otherwise the variables are taken
            // singly, because a missing one must add neither to its sum nor to its count.
            if (missing == 0) {
                AddWeighted(s, c, w, x.data(), x.size());
            } else {
                for (std::size_t j = 0; j < x.size(); ++j) {
                    if (!valid[j]) continue;
                    s[j] += w * x[j];
                    c[j] += w;
                }
            }
            // With mean substitution the moments have to wait for the second pass, which needs the
            // group means that this pass is still collecting. The valid and missing totals are
            // left to it too.
            if (!together) continue;
            // The valid values of an incomplete case are already in the first sums above. From
            // here on the case counts as missing and stays out of the moments.
            if (missing > 0) {
                sums.MissingCases += w;
                sums.Missing[static_cast<std::size_t>(g)] += w;
                continue;
            }
            sums.Valid += w;
            sums.Moments->Add(g, x.data(), w);
        }
        // The records of the whole part, with or without a group: later parts need this number to
        // place their own.
        sums.Records = cases.Records();
        sums.Texts = texts.Take();
    };
    const CasePassResult pass = ReadCasesInParts(source, Parts(), partsMade, count);
    if (!frame_.EndOfPassInResults(pass.End, pass.Error)) {
        kept_.reset();
        return false;
    }
    if (kept_) {
        // Without every case kept the classification reads the data file again.
        bool all = static_cast<bool>(kept_->Sample.Finish());
        // One part that gave up spoils the whole copy: classifying from it would leave that part's
        // cases out of the matrix.
        for (int part = 0; part < pass.UsedParts && all; ++part)
            all = parts[static_cast<std::size_t>(part)].KeptAll;
        if (all) {
            kept_->Parts = pass.UsedParts;
            for (int part = 0; part < pass.UsedParts; ++part) {
                PartSums& ps = parts[static_cast<std::size_t>(part)];
                kept_->Texts.push_back(std::move(ps.Texts));
                kept_->Records.push_back(ps.Records);
            }
        } else {
            kept_.reset();
        }
    }
    // The parts' data groups in record order, then their sums.
    for (int part = 0; part < pass.UsedParts; ++part)
        if (parts[static_cast<std::size_t>(part)].TooMany) {
            frame_.FailInResults("There are more than" + Str(kMaxGroups) +
                                 " groups for the dependent variable.");
            return false;
        }
    // Starts with the label groups and takes in the parts' codes as they are joined, so a code
    // found by two parts gets one number.
    GroupIndex index(numericGroups_, groups_);
    std::vector<std::vector<double>> sums(groups_.size(),
                                          std::vector<double>(static_cast<std::size_t>(p), 0.0));
    std::vector<std::vector<double>> counts = sums;
    // Per part: the group of each of its own.
    std::vector<std::vector<int>> groupOf(static_cast<std::size_t>(pass.UsedParts));
    // Going through the parts in order lists the new groups as a single reading from first record
    // to last would have met them.
    for (int part = 0; part < pass.UsedParts; ++part) {
        const PartSums& ps = parts[static_cast<std::size_t>(part)];
        for (std::size_t local = 0; local < ps.Sums.size(); ++local) {
            int g = static_cast<int>(local);
            if (local >= static_cast<std::size_t>(labelGroups)) {
                const std::string& code = ps.NewCodes[local - static_cast<std::size_t>(labelGroups)];
                // Say there are 2 label groups, part 0 found codes 7 and 9, and part 1 found 9 and
                // 5. Code 7 becomes group 2 and 9 group 3; part 1's code 9 is found as 3, and its
                // 5 becomes 4. The entry of groupOf for part 1 is then 0, 1, 3, 4.
                g = index.Find(code);
                if (g < 0) {
                    g = static_cast<int>(groups_.size());
                    groups_.push_back(Group{code, "Group Code " + code});
                    index.Insert(code, g);
                    sums.emplace_back(static_cast<std::size_t>(p), 0.0);
                    counts.emplace_back(static_cast<std::size_t>(p), 0.0);
                }
            }
            groupOf[static_cast<std::size_t>(part)].push_back(g);
            for (Index j = 0; j < p; ++j) {
                sums[static_cast<std::size_t>(g)][static_cast<std::size_t>(j)] +=
                    ps.Sums[local][static_cast<std::size_t>(j)];
                counts[static_cast<std::size_t>(g)][static_cast<std::size_t>(j)] +=
                    ps.Counts[local][static_cast<std::size_t>(j)];
            }
        }
    }
    // Tested again because parts within the limit can exceed it together: two parts with 20
    // different codes each come to 40.
    if (groups_.size() > kMaxGroups) {
        frame_.FailInResults("There are more than" + Str(kMaxGroups) + " groups for the dependent variable.");
        return false;
    }
    // Groups without any data leave; a sum of small weights is data too.
    std::vector<Group> kept;
    std::vector<std::vector<double>> keptSums, keptCounts;
    std::vector<int> keptAt(groups_.size(), -1);
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        double n = 0;
        for (const double c : counts[g])
            n += c;
        // The counts hold weights of valid values alone, so a group also leaves when it has cases
        // but not one valid value among them. Its place in keptAt stays -1.
        if (n == 0) continue;
        keptAt[g] = static_cast<int>(kept.size());
        kept.push_back(groups_[g]);
        keptSums.push_back(sums[g]);
        keptCounts.push_back(counts[g]);
    }
    // From here a group's number is its final one. Numbers from before this line, such as those in
    // groupOf, must go through keptAt.
    groups_ = std::move(kept);
    const auto groups = static_cast<Index>(groups_.size());
    firstSums_ = Matrix::Zero(groups, p);
    firstCounts_ = Matrix::Zero(groups, p);
    for (Index g = 0; g < groups; ++g)
        for (Index j = 0; j < p; ++j) {
            firstSums_(g, j) = keptSums[static_cast<std::size_t>(g)][static_cast<std::size_t>(j)];
            firstCounts_(g, j) = keptCounts[static_cast<std::size_t>(g)][static_cast<std::size_t>(j)];
        }
    if (!together) return true;
    // The second pass's sums, by the groups that stay, added part by part as
    // the second pass adds them. A case in a group that leaves has no valid
    // value: the second pass counts it missing, in no group.
    gathered_.emplace(groups, p);
    // One entry per final group, in step with gathered_. The substitutions stay 0 on this way,
    // since it is taken only without mean substitution.
    groupMissing_.assign(static_cast<std::size_t>(groups), 0.0);
    groupSubstitutions_.assign(static_cast<std::size_t>(groups), 0.0);
    for (int part = 0; part < pass.UsedParts; ++part) {
        const PartSums& ps = parts[static_cast<std::size_t>(part)];
        const std::vector<int>& of = groupOf[static_cast<std::size_t>(part)];
        for (std::size_t local = 0; local < of.size(); ++local) {
            const int g = keptAt[static_cast<std::size_t>(of[local])];
            if (g < 0) continue;
            // Only the one group is merged, from its place in the part to its final place, as the
            // two numberings may differ.
            gathered_->MergeGroup(g, *ps.Moments, static_cast<Index>(local));
            groupMissing_[static_cast<std::size_t>(g)] += ps.Missing[local];
        }
        validCases_ += ps.Valid;
        missingCases_ += ps.MissingCases;
    }
    return true;
}

// Works out the group means that later stand in for missing values, so it has to come after
// FirstPass and before SecondPass. It stops the run at the first group and variable without a
// valid value.
bool DiscriminantRun::CheckGroups() {
    const auto groups = static_cast<Index>(groups_.size());
    const auto p = static_cast<Index>(vars_.size());
    firstMeans_ = Matrix::Zero(groups, p);
    for (Index j = 0; j < p; ++j)
        for (Index g = 0; g < groups; ++g) {
            // The mean below divides by this count. The numbers printed here count from 1, while j
            // and g count from 0.
            if (firstCounts_(g, j) < 1e-14) {
                table_.Line();
                table_.Line("Independent variable" + NumberText(static_cast<double>(j + 1)) +
                            " does not have any valid data for");
                table_.Line("category" + NumberText(static_cast<double>(g + 1)) +
                            "of the dependent variable.");
                table_.Line("The data value that defines this category is: " +
                            Plain(groups_[static_cast<std::size_t>(g)].Code));
                frame_.FailInResults(kCannotContinue);
                return false;
            }
            firstMeans_(g, j) = firstSums_(g, j) / firstCounts_(g, j);
        }
    // Label groups without data have left by now, so a variable with many labels can still end up
    // here.
    if (groups < 2) {
        frame_.FailInResults("There are fewer than 2 groups for the dependent variable.");
        return false;
    }
    return true;
}

// Gives stats_ its group means, variances and sums of squares. A pass of its own is needed only
// with mean substitution; otherwise FirstPass has already filled gathered_ and the totals, and
// nothing is read.
bool DiscriminantRun::SecondPass() {
    if (gathered_) {
        stats_ = stats::StatisticsOf(*gathered_);
        return true;
    }
    const auto p = static_cast<Index>(vars_.size());
    const auto groups = static_cast<Index>(groups_.size());
    struct PartSums {
        explicit PartSums(Index g, Index v)
            : Moments(g, v), Missing(static_cast<std::size_t>(g), 0.0), Substituted(Missing) {}
        // Declared in this order because Substituted starts as a copy of Missing, which must exist
        // by then with a zero for each group.
        stats::GroupMoments Moments;
        std::vector<double> Missing, Substituted;
        double Valid = 0, MissingCases = 0, Substitutions = 0;
    };
    std::vector<PartSums> parts;
    const auto partsMade = [&](int count) {
        parts.assign(static_cast<std::size_t>(count), PartSums(groups, p));
    };
    const bool substitute = options_.MeanSubstitution;
    const auto count = [&](int part, CaseReader& cases) {
        PartSums& sums = parts[static_cast<std::size_t>(part)];
        GroupIndex index(numericGroups_, groups_);
        const std::size_t dependentField = cases.AddField(dependent_.Field);
        std::vector<std::size_t> fields;
        // The record-number item is registered as well, although its field is not read, so that
        // entry j of fields belongs to variable j.
        for (const Variable& v : vars_)
            fields.push_back(cases.AddField(v.Field));
        std::vector<double> x(static_cast<std::size_t>(p));
        double running = 0;
        while (cases.Next()) {
            const double w = cases.Weight();
            running += w;
            const std::string_view field = cases.Field(dependentField);
            // GroupIndex::Find does not test for blanks, so they are turned away here.
            const int g = IsAllBlanks(field) ? -1 : index.Find(field);
            if (g < 0) {
                sums.MissingCases += w;
                continue;
            }
            bool keep = true;
            double substituted = 0;
            for (Index j = 0; j < p && keep; ++j) {
                const Variable& v = vars_[static_cast<std::size_t>(j)];
                std::optional<double> value;
                if (v.Number == 0)
                    value = running;
                else
                    value = ReadFieldValue(cases.Field(fields[static_cast<std::size_t>(j)]));
                if (!value) {
                    if (!substitute) {
                        keep = false;
                        break;
                    }
                    value = firstMeans_(g, j);
                    // Counted by weight for each value replaced: a case of weight 2 with three
                    // missing values adds 6.
                    substituted += w;
                }
                x[static_cast<std::size_t>(j)] = *value;
            }
            if (!keep) {
                sums.MissingCases += w;
                sums.Missing[static_cast<std::size_t>(g)] += w;
                continue;
            }
            // Added once it is certain that the case stays, together with its weight and its
            // moments.
            sums.Substitutions += substituted;
            sums.Substituted[static_cast<std::size_t>(g)] += substituted;
            sums.Valid += w;
            sums.Moments.Add(g, x.data(), w);
        }
    };
    const CasePassResult pass = ReadCasesInParts(Source(), Parts(), partsMade, count);
    if (!frame_.EndOfPassInResults(pass.End, pass.Error)) return false;
    stats::GroupMoments total(groups, p);
    groupMissing_.assign(static_cast<std::size_t>(groups), 0.0);
    groupSubstitutions_.assign(static_cast<std::size_t>(groups), 0.0);
    for (int part = 0; part < pass.UsedParts; ++part) {
        const PartSums& ps = parts[static_cast<std::size_t>(part)];
        // Merged in part order, so that the sums are added in the same order on each run with the
        // same parts.
        total.Merge(ps.Moments);
        validCases_ += ps.Valid;
        missingCases_ += ps.MissingCases;
        substitutions_ += ps.Substitutions;
        for (Index g = 0; g < groups; ++g) {
            groupMissing_[static_cast<std::size_t>(g)] += ps.Missing[static_cast<std::size_t>(g)];
            groupSubstitutions_[static_cast<std::size_t>(g)] += ps.Substituted[static_cast<std::size_t>(g)];
        }
    }
    stats_ = stats::StatisticsOf(total);
    return true;
}

// Starts from equal priors, 0.25 each for four groups, and replaces them by the group sizes or by
// the given list when those can be used. Group sizes are shares of the valid weight and so need
// stats_ from SecondPass.
void DiscriminantRun::SetPriors() {
    const auto groups = static_cast<Index>(groups_.size());
    priors_ = Vector::Constant(groups, 1.0 / static_cast<double>(groups));
    if (options_.Priors == PriorMode::GroupSizes && stats_.N > 0) {
        priors_ = stats_.Weights / stats_.N;
    } else if (options_.Priors == PriorMode::List &&
               options_.PriorList.size() == static_cast<std::size_t>(groups)) {
        Vector given = Vector::Zero(groups);
        bool complete = true;
        for (const PriorPair& pair : options_.PriorList) {
            Index found = -1;
            for (Index g = 0; g < groups && found < 0; ++g)
                if (groups_[static_cast<std::size_t>(g)].Code == pair.Code) found = g;
            // One code that matches no group sets the whole list aside, and the equal priors
            // stand. The codes are compared as text, character by character.
            if (found < 0) {
                complete = false;
                break;
            }
            given(found) = pair.Value;
        }
        if (complete) {
            const double sum = given.sum();
            // A sum close to 1 is taken as rounding and left alone: three times 0.333 stays as
            // typed. Values 2 and 3 are scaled to 0.4 and 0.6. A group that the list leaves out by
            // naming another twice keeps 0, which CheckStatistics refuses.
            priors_ = sum > 0.99 && sum < 1.01 ? given : Vector(given / sum);
        }
    }
}

bool DiscriminantRun::CheckStatistics() {
    const auto p = static_cast<Index>(vars_.size());
    const auto groups = static_cast<Index>(groups_.size());
    for (Index g = 0; g < groups; ++g) {
        // The weight of a group, not its number of records, is compared: with 3 variables it must
        // be at least 5.
        if (stats_.Weights(g) - static_cast<double>(p) < 2) {
            table_.Line("Not enough cases in category" + NumberText(static_cast<double>(g + 1)));
            table_.Line("The data value that defines this category is: " +
                        Plain(groups_[static_cast<std::size_t>(g)].Code));
            table_.Line();
            table_.Line("The number of records for each category must be at least");
            table_.Line("2 greater than the number of independent variables.");
            frame_.FailInResults(kCannotContinue);
            return false;
        }
    }
    for (Index j = 0; j < p; ++j)
        if (!(stats_.Within(j, j) >= 1e-14)) {
            // The test above is written with a negation so that a value that is not a number is
            // refused as well. Without this stop the correlations below would divide by the root
            // of zero.
            frame_.FailInResults("The standard deviation of independent variable" +
                                 Str(static_cast<double>(j + 1)) + " is zero.");
            return false;
        }
    correlations_ = Matrix::Identity(p, p);
    for (Index i = 1; i < p; ++i)
        for (Index k = 0; k < i; ++k) {
            // The sums of squares and products within groups give the correlation directly, as the
            // divisor cancels: a product of 6 with squares of 4 and 16 gives 6 / 8 = 0.75.
            const double r = stats_.Within(i, k) / std::sqrt(stats_.Within(i, i) * stats_.Within(k, k));
            correlations_(i, k) = correlations_(k, i) = r;
            // Only marked here. Run prints the correlation table first, so the user can see which
            // variables are meant before Select ends the run.
            if (r > 0.9999) identical_ = true;
        }
    // A prior of 0 has no logarithm: its group could never be predicted.
    for (Index g = 0; g < groups; ++g)
        if (!(priors_(g) > 0)) {
            frame_.FailInResults("The prior probability of group " +
                                 groups_[static_cast<std::size_t>(g)].Code +
                                 " is zero. Every group needs a prior probability above 0.");
            return false;
        }
    return true;
}

bool DiscriminantRun::PrintGroupTable() {
    int32_t nameWidth = 0;
    for (const Group& g : groups_)
        nameWidth = std::max(nameWidth, writer_.MeasureTextWidth(g.Name, fontSize_));
    const int32_t c = settings_.DescriptiveWidth;
    const auto s = static_cast<int32_t>(settings_.ColumnSpacing * 1440);
    // The name column is as wide as the longest name, within what the page leaves after the indent
    // and two figure columns, and not below 1440 even when that is more than is left.
    const int32_t labelWidth =
        std::max<int32_t>(std::min(w_.PrintableWidth - 1440 - 2 * (s + c), nameWidth), 1440);
    const std::vector<TabStop> stops{{1440, CellAlign::Left},
                                     {1440 + labelWidth + s + c, CellAlign::Right},
                                     {1440 + labelWidth + s + 2 * c, CellAlign::Right}};
    // KeepRoom gets this function to put the heading on top of a new page. It therefore sets the
    // tab stops for the rows itself; set outside, they would be missing after a page break.
    const auto heading = [&] {
        table_.Text(Underlined("Dependent Variable:"));
        table_.Stops({{writer_.MeasureTextWidth("Dependent Variable:", fontSize_) + 360, CellAlign::Left}});
        WrappedLineArray lines{};
        // The wrapped lines are stored from index 1, and at least one is printed, so that an empty
        // label still takes its line.
        const int n = std::clamp(writer_.WrapLabel(dependent_.Label, fontSize_, labelWidth, lines), 1, 25);
        for (int line = 1; line <= n; ++line)
            table_.IndentedLine(Plain(lines[static_cast<std::size_t>(line)]));
        table_.Line();
        table_.Stops(stops);
        table_.UnderlinedRow({"Group Code", "Group Name", "N", "Prior Prob."});
        table_.Stops(stops);
    };
    table_.Text(FontText());
    heading();
    const int dp = settings_.DecimalPlaces;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        table_.KeepRoom(1, heading);
        table_.Row({PlainCell(groups_[g].Code), PlainCell(groups_[g].Name),
                    BareNumber(stats_.Weights(static_cast<Index>(g))),
                    FixedDecimals(priors_(static_cast<Index>(g)), dp)});
    }
    return true;
}

// A group of -1 stands for all cases together; otherwise it is a place in groups_. When the
// Descriptives option is 0 the table lists the variables without figures, and the stop for the SD
// column stays unused.
bool DiscriminantRun::PrintDescriptives(int group) {
    const int ds = options_.Descriptives;
    const int dp = settings_.DecimalPlaces;
    int32_t widest = 0;
    for (const Variable& v : vars_)
        widest = std::max(widest, writer_.MeasureTextWidth(v.Label, fontSize_));
    const double all = stats_.N;
    const auto meanAndSd = [&](std::size_t j) {
        const auto jj = static_cast<Index>(j);
        if (group < 0) {
            const double ss = stats_.Total(jj, jj);
            // Over all cases the deviation comes from the total sum of squares with N - 1 below
            // it: 90 over 11 cases gives 3. The tests keep a total weight of 1 or less, and a sum
            // that is not above 0, away from the root.
            return std::pair(stats_.GrandMeans(jj), ss > 0 && all > 1 ? std::sqrt(ss / (all - 1)) : 0.0);
        }
        const double v = stats_.Variances(group, jj);
        return std::pair(stats_.Means(group, jj), v > 0 ? std::sqrt(v) : 0.0);
    };
    int32_t c = ds != 0 ? settings_.DescriptiveWidth : 100;
    // The Mean and SD columns hold their widest figure.
    for (std::size_t j = 0; ds != 0 && j < vars_.size(); ++j) {
        // With the figures measured beforehand, a long mean widens both columns instead of running
        // into its neighbour.
        const auto [mean, sd] = meanAndSd(j);
        c = std::max({c, writer_.MeasureTextWidth(FixedDecimals(mean, dp), fontSize_),
                      writer_.MeasureTextWidth(FixedDecimals(sd, dp), fontSize_)});
    }
    const int32_t s = ColumnGap(settings_.ColumnSpacing * 1440);
    const int32_t indent = 1080;
    const int32_t labelWidth =
        std::max<int32_t>(std::min(w_.PrintableWidth - indent - 2 * (s + c), widest), 1);
    const int32_t meanStop = indent + labelWidth + s + c;
    std::string title = ds == 0     ? std::string("Independent Variables in the Analysis")
                        : group < 0 ? std::string("Descriptive Statistics for All Groups")
                                    : "Descriptive Statistics for Group:  " +
                                          Plain(groups_[static_cast<std::size_t>(group)].Name);
    const auto heading = [&] {
        table_.UnderlinedLine(title);
        table_.Line();
        table_.Stops({{meanStop, CellAlign::Right}, {meanStop + s + c, CellAlign::Right}});
        table_.UnderlinedLine(ds != 0 ? Cells({"Variable", "Mean", "SD"}) : Cells({"Variable", ""}));
        table_.Stops(
            {{indent, CellAlign::Left}, {meanStop, CellAlign::Right}, {meanStop + s + c, CellAlign::Right}});
    };
    if (frame_.Room(7))
        table_.BlankLines(2);
    else
        table_.NewPage();
    heading();
    for (std::size_t j = 0; j < vars_.size(); ++j) {
        WrappedLineArray lines{};
        const int n = std::clamp(writer_.WrapLabel(vars_[j].Label, fontSize_, labelWidth, lines), 1, 25);
        table_.KeepRoom(n, heading);
        table_.Text(Shown(static_cast<int>(j)));
        // Prints all lines of the label but the last; that one shares its row with the figures,
        // which so stand at the foot of a long label.
        for (int line = 1; line < n; ++line)
            table_.IndentedLine(Plain(lines[static_cast<std::size_t>(line)]));
        std::vector<std::string> last{"", Plain(lines[static_cast<std::size_t>(n)])};
        if (ds != 0) {
            const auto [mean, sd] = meanAndSd(j);
            last.push_back(FixedDecimals(mean, dp));
            last.push_back(FixedDecimals(sd, dp));
        }
        table_.Row(last);
        if (frame_.DiscardWhenStopped()) return false;
    }
    table_.KeepRoom(4);
    table_.Line();
    const std::string suffix = group < 0 ? "" : " for Group";
    // For one group the valid weight is its weight in stats_, while the missing weight was counted
    // apart during the passes.
    const double valid = group < 0 ? validCases_ : stats_.Weights(group);
    const double missing = group < 0 ? missingCases_ : groupMissing_[static_cast<std::size_t>(group)];
    const double substituted = group < 0 ? substitutions_
                               : options_.MeanSubstitution
                                   ? groupSubstitutions_[static_cast<std::size_t>(group)]
                                   : 0;
    table_.Line("Number of Valid Cases" + suffix + " = " + NumberText(valid));
    table_.Line("Number of Missing Cases" + suffix + " = " + NumberText(missing));
    // 45 valid and 5 missing give 90.0; with no cases at all 0 is shown instead of a division by
    // zero.
    std::string percent = "Response Percent" + suffix + " = " +
                          Format(valid + missing > 0 ? 100 * valid / (valid + missing) : 0, "0.0") + " %";
    if (options_.MeanSubstitution && substituted > 0)
        percent += "  (Mean substitution used" + NumberText(substituted) + "times)";
    table_.Line(percent);
    return true;
}

bool DiscriminantRun::PrintCorrelations() {
    const auto p = static_cast<int>(vars_.size());
    if (p < 2) return true;
    const int dp = settings_.DecimalPlaces;
    const bool probabilities = options_.CorrelationProbabilities;
    PanelTable t;
    t.Title = "Within Groups Correlation Matrix";
    // Columns run from the first variable to the last but one and rows from the second on, which
    // is exactly what lies below the diagonal; with three variables that is two columns and two
    // rows.
    t.Columns = p - 1;
    t.FirstRow = 2;
    t.LastRow = p;
    t.LabelWidth = static_cast<int32_t>(settings_.LabelWidth * 1440);
    t.SecondWidth = 600;
    t.Shape = PanelShape::BelowDiagonal;
    t.LinesPerRow = probabilities ? 2 : 1;
    t.Spacer = options_.BlankRowBeforeCorrelations || probabilities;
    t.SpacerCentred = true;
    t.Headers = {[&](int j) { return Shown(j - 1); }};
    t.RowLabel = [&](int r, int line) -> std::string { return line == 1 ? Shown(r - 1) : std::string(); };
    t.Second = [&](int, int line) -> std::string {
        if (!probabilities) return "";
        return line == 1 ? " r " : " p ";
    };
    const double n = validCases_;
    t.Cell = [&, dp, n](int r, int j, int line) -> std::string {
        // Rows and columns count from 1, the matrix from 0.
        if (j >= r) return "";
        const double x = correlations_(r - 1, j - 1);
        if (line == 1) return FixedDecimals(x, dp);
        // A perfect correlation has no spread left to test against.
        if (std::abs(x) >= 1 || n <= 2) return FixedDecimals(0, std::max(dp, 3));
        // The usual t for a correlation, with n - 2 degrees of freedom: 0.6 over 18 cases gives
        // 0.6 * 4 / 0.8 = 3 with 16 degrees. The weighted number of cases serves as n.
        const double tv = x * std::sqrt(n - 2) / std::sqrt(1 - x * x);
        return FixedDecimals(ProbabilityOfT(tv, n - 2), std::max(dp, 3));
    };
    table_.Text(FontText());
    return PrintTable(t);
}

bool DiscriminantRun::PrintStep(const stats::SelectionStep& step, int number) {
    const int dp = settings_.DecimalPlaces;
    const auto p = static_cast<int>(vars_.size());
    // Forced variables are the first ones in the list. They are not up for entry or removal, so
    // the table of F values below starts behind them, and the room asked for shrinks by as many
    // lines.
    const int forced = std::min(settings_.Forced, p);
    const char* label = step.Kind == stats::StepKind::Forced    ? "Forced"
                        : step.Kind == stats::StepKind::Entered ? "Entered"
                                                                : "Removed";
    double df1 = step.Rao.Df1;
    double df2 = step.Rao.Df2;
    const double probability = ProbabilityOfF(step.Rao.F, df1, df2);
    table_.KeepRoom(p - forced + 5);
    table_.Line();
    table_.Stops({{1080, CellAlign::Left}, {3600, CellAlign::Left}});
    table_.Row({Underlined("Step" + IntegerText(number)), "Variable " + Shown(step.Variable) + " " + label,
                "Wilks Lambda =" + FixedDecimals(step.Lambda, dp) + "   " + Underlined("F") + "(" +
                    BareNumber(df1) + "," + BareNumber(df2) + ")=" + FixedDecimals(step.Rao.F, dp) + ", " +
                    Underlined("p") + "=" + FixedDecimals(probability, std::max(dp, 3))});
    table_.Line();
    const int32_t w1 = writer_.MeasureTextWidth("Constant", fontSize_);
    const int32_t w2 = writer_.MeasureTextWidth("F-to-Remove", fontSize_);
    const int32_t w3 = writer_.MeasureTextWidth("F-to-Enter", fontSize_);
    const int32_t x = 1440 + w1 + 770;
    const std::vector<TabStop> stops{
        {1440, CellAlign::Left}, {x + w2, CellAlign::Right}, {x + w2 + 770 + w3, CellAlign::Right}};
    table_.Stops(stops);
    table_.IndentedLine(Underlined(Cells({"Var.", "F-to-Remove", "F-to-Enter"})));
    table_.Stops(stops);
    for (int v = forced; v < p; ++v) {
        table_.KeepRoom(1);
        // F-to-Remove for a variable in the model, F-to-Enter for one outside.
        const std::string f = FixedDecimals(step.FValues[static_cast<std::size_t>(v)], dp);
        // An empty cell pushes the value into the F-to-Enter column; for a variable in the model
        // it lands under F-to-Remove.
        if (step.Inside[static_cast<std::size_t>(v)] == 0)
            table_.Row({"", Shown(v), "", f});
        else
            table_.Row({"", Shown(v), f});
    }
    return true;
}

// Lets the stepwise selection choose the model, prints its steps and sets haveModel_ by the way it
// ended. Returns true without a model too, as that is a result to report and not a failure; false
// means the run is over.
bool DiscriminantRun::Select() {
    const auto p = static_cast<int>(vars_.size());
    const int groups = static_cast<int>(groups_.size());
    bool printSteps = options_.PrintSteps;
    if (printSteps) {
        if (!frame_.Room(7))
            table_.NewPage();
        else
            table_.BlankLines(2);
    }
    // With every variable forced there is nothing to choose, so the step and summary reports are
    // switched off. The change is made in options_ because Run reads SummaryTable after this
    // returns.
    if (settings_.Forced >= p) {
        settings_.Forced = p;
        printSteps = false;
        options_.SummaryTable = false;
        options_.PrintSteps = false;
    }
    // Two variables that carry the same information would leave the matrix within groups close to
    // singular, and the selection works on that matrix.
    if (identical_) {
        frame_.FailInResults("At least two variables are identical.");
        return false;
    }
    stats::SelectionSettings s;
    s.FEnter = settings_.FEnter;
    s.FRemove = settings_.FRemove;
    s.Forced = settings_.Forced;
    s.StepLimit = settings_.StepLimit;
    selection_ = stats::SelectVariables(stats_.Within, stats_.Total, stats_.N, groups, s,
                                        [this] { return run_.StopRequested(); });
    // Tested before any step is printed, so that a stopped selection leaves no half list behind.
    if (selection_.End == stats::SelectionEnd::Stopped) {
        frame_.DiscardWhenStopped();
        return false;
    }
    if (printSteps)
        for (std::size_t k = 0; k < selection_.Steps.size(); ++k) {
            if (!PrintStep(selection_.Steps[k], static_cast<int>(k + 1))) return false;
            if (frame_.DiscardWhenStopped()) return false;
        }
    switch (selection_.End) {
    // haveModel_ stays false here, so Run goes on to the note about saved groups, if saving was
    // asked for, and then closes the document.
    case stats::SelectionEnd::NoneEntered:
        table_.Line();
        table_.Line("No variables met the significance level for entry.");
        return true;
    case stats::SelectionEnd::NothingQualifies:
        if (printSteps) {
            table_.KeepRoom(2);
            table_.Line();
            table_.Line("No other variables met the significance level for entry or removal");
        }
        haveModel_ = true;
        return true;
    case stats::SelectionEnd::MaximumSteps:
        table_.KeepRoom(2);
        table_.Line();
        table_.Line("Maximum number of steps reached.");
        // Steps can run out after a removal has emptied the model, so reaching the limit does not
        // prove that there is one.
        haveModel_ = !selection_.Model.empty();
        return true;
    case stats::SelectionEnd::Tolerance:
        // Said, not silent: the document would otherwise look complete.
        table_.Line();
        // haveModel_ stays false on this way as well, whatever the earlier steps entered: neither
        // coefficients nor a classification follow.
        table_.Line("Variable " + Shown(selection_.ToleranceVariable) +
                    " has no variance within the groups beyond what the variables before it hold, and cannot "
                    "enter the model. The selection ends here.");
        return true;
    case stats::SelectionEnd::Stopped:
        break;
    }
    return true;
}

bool DiscriminantRun::PrintSummary() {
    const int dp = settings_.DecimalPlaces;
    const auto steps = static_cast<int>(selection_.Steps.size());
    if (!frame_.Room(steps + 6))
        table_.NewPage();
    else
        table_.BlankLines(2);
    table_.Text(FontText());
    table_.UnderlinedLine("Stepwise Discriminant Function Analysis Summary");
    table_.Line();
    const std::vector<TabStop> stops{{1440, CellAlign::Right},
                                     {2880, CellAlign::Right},
                                     {4320, CellAlign::Right},
                                     {6480, CellAlign::Right},
                                     {7920, CellAlign::Right}};
    const auto heading = [&] {
        // The upper heading row has a centred stop over Entered and Removed together, so it needs
        // stops of its own before those of the columns are set.
        table_.Stops({{1800, CellAlign::Centre},
                      {4320, CellAlign::Right},
                      {6480, CellAlign::Right},
                      {7920, CellAlign::Right}});
        table_.Row({"Step", "Variable", "Wilkes", "F-Value to"});
        table_.Stops(stops);
        table_.UnderlinedRow({"No.", "Entered", "Removed", "Lambda", "Enter/Remove", "No. of IVs"});
        table_.Stops(stops);
    };
    heading();
    for (int k = 0; k < steps; ++k) {
        const stats::SelectionStep& s = selection_.Steps[static_cast<std::size_t>(k)];
        table_.KeepRoom(1, heading);
        const bool removed = s.Kind == stats::StepKind::Removed;
        // The variable goes under Entered or under Removed and the other cell stays empty; a
        // forced variable counts as entered.
        table_.Row({IntegerText(k + 1), removed ? "" : Shown(s.Variable), removed ? Shown(s.Variable) : "",
                    FixedDecimals(s.Lambda, dp), FixedDecimals(s.F, dp), IntegerText(s.InModel)});
        if (frame_.DiscardWhenStopped()) return false;
    }
    return true;
}

// One column per group and one row per variable of the model, with the constants as a last row.
// With 4 variables in the model, rows 1 to 4 are coefficients and row 5 is "Const.".
bool DiscriminantRun::PrintCoefficients() {
    const int dp = settings_.DecimalPlaces;
    const std::vector<int>& model = selection_.Model;
    const auto q = static_cast<int>(model.size());
    PanelTable t;
    t.Title = "Group Classification Function Coefficients";
    t.Columns = static_cast<int>(groups_.size());
    t.FirstRow = 1;
    t.LastRow = q + 1;
    t.LabelWidth = static_cast<int32_t>(settings_.LabelWidth * 1440) + 600;
    t.RuleOnLabel = true;
    t.Headers = {[&](int j) { return TableCellText(groups_[static_cast<std::size_t>(j - 1)].Code); }};
    t.RowLabel = [&, q](int r, int) {
        return r <= q ? Shown(model[static_cast<std::size_t>(r - 1)]) : "Const.";
    };
    t.Cell = [&, q, dp](int r, int j, int) {
        // The coefficient columns are addressed by the variable's place in vars_, not by its place
        // in the model. The canonical coefficients do it the other way.
        const double v = r <= q ? functions_.Coefficients(j - 1, model[static_cast<std::size_t>(r - 1)])
                                : functions_.Constants(j - 1);
        return FixedDecimals(v, dp);
    };
    return PrintTable(t);
}

// Scores each case on every group's function, counts the group with the highest score against the
// actual one, and prints the matrix and, if asked for, the list of misplaced records. The cases
// come from the copy kept by FirstPass when there is one, or else from the data file; both ways
// feed the same classify function and so give the same counts.
bool DiscriminantRun::Classify() {
    const auto groups = static_cast<Index>(groups_.size());
    const auto p = static_cast<Index>(vars_.size());
    const bool list = options_.IncorrectClassifications;
    if (list) {
        table_.KeepRoom(7);
        table_.BlankLines(2);
        table_.UnderlinedLine("Incorrect Classifications");
        table_.Line();
    }
    // Weighted counts: row 0 all cases by predicted group, then each actual group.
    Matrix counts = Matrix::Zero(groups + 1, groups);
    // Entry 0 holds all cases together and entry g + 1 group g, as in the rows of counts.
    Vector correct = Vector::Zero(groups + 1);
    Vector totals = Vector::Zero(groups + 1);
    // The classification functions, a row per group over the model's variables.
    const std::vector<int>& model = selection_.Model;
    const std::size_t q = model.size();
    // Copied into rows without gaps so that the inner loop can walk them: with 4 variables in the
    // model, variable 1 of group 2 is at 2 * 4 + 1 = 9.
    std::vector<double> coefficients(static_cast<std::size_t>(groups) * q);
    for (Index h = 0; h < groups; ++h)
        for (std::size_t k = 0; k < q; ++k)
            coefficients[static_cast<std::size_t>(h) * q + k] = functions_.Coefficients(h, model[k]);
    // The scores of a block's cases, group after group: each case's the
    // constant plus the products in the model's order, as one case alone.
    std::vector<double> scores;
    const auto classify = [&](const CaseBlock& block) {
        const std::size_t n = block.Count;
        // Group h has its scores for the block from h * n on, so case r of group h is at h * n +
        // r. The block size may change from call to call; what is left from the last block is
        // overwritten by the constants.
        scores.resize(static_cast<std::size_t>(groups) * n);
        for (Index h = 0; h < groups; ++h) {
            double* const score = scores.data() + static_cast<std::size_t>(h) * n;
            std::fill(score, score + n, functions_.Constants(h));
            const double* const row = coefficients.data() + static_cast<std::size_t>(h) * q;
            for (std::size_t k = 0; k < q; ++k)
                AddScaledColumn(score, row[k], block.Values[k], n);
        }
        // Stays at n when no case of the block has a group; lastScores_ then keeps the scores of
        // an earlier block.
        std::size_t last = n;
        for (std::size_t r = 0; r < n; ++r) {
            const int g = block.Group[r];
            if (g < 0) continue;
            last = r;
            const double w = block.Weight[r];
            Index best = 0;
            double bestScore = -std::numeric_limits<double>::infinity();
            for (Index h = 0; h < groups; ++h) {
                const double score = scores[static_cast<std::size_t>(h) * n + r];
                // Taking the first group without a comparison makes sure that there is a winner
                // whatever the score is. On a tie the earlier group stays, because only a greater
                // score replaces it.
                if (h == 0 || score > bestScore) {
                    best = h;
                    bestScore = score;
                }
            }
            counts(0, best) += w;
            counts(g + 1, best) += w;
            totals(0) += w;
            totals(g + 1) += w;
            if (best == g) {
                correct(0) += w;
                correct(g + 1) += w;
            } else if (list) {
                table_.KeepRoom(1, [&] {
                    table_.UnderlinedLine("Incorrect Classifications (continued)");
                    table_.Line();
                });
                // Record can be null in a block, but not here: this branch needs the list option,
                // and with it the kept copy carries record numbers. The other way of reading
                // always supplies one.
                table_.Line("Record " + NumberText(static_cast<double>(block.Record[r])) + " from group " +
                            PlainCell(groups_[static_cast<std::size_t>(g)].Code) +
                            " was incorrectly classified in group " +
                            PlainCell(groups_[static_cast<std::size_t>(best)].Code));
            }
        }
        // The prediction model file keeps the last case's scores.
        if (last < n)
            for (Index h = 0; h < groups; ++h)
                lastScores_[static_cast<std::size_t>(h)] = scores[static_cast<std::size_t>(h) * n + last];
    };
    // Noted before the copy is released below, as the sizes cannot be asked for afterwards.
    gLastCopy.store(kept_ != nullptr);
    gLastMemoryBytes.store(kept_ ? kept_->Sample.MemoryBytes() : 0);
    gLastFileBlocks.store(kept_ ? kept_->Sample.FileBlocks() : 0);
    if (kept_) {
        const bool read = ClassifyKeptCases(classify);
        // Released as soon as it has been read, before the matrix is laid out and on failure too.
        kept_.reset();
        if (!read) return false;
    } else {
        CaseReader cases(Source());
        if (!cases.Open()) return frame_.EndOfPassInResults(CaseEnd::Failed, cases.Error());
        const ValueFields fields = ValueFieldsOf(vars_);
        GroupIndex index(numericGroups_, groups_);
        std::vector<double> x(static_cast<std::size_t>(p));
        std::vector<unsigned char> valid(static_cast<std::size_t>(p));
        // Each case a block of its own.
        std::vector<const double*> values;
        // These pointers lead into x, which therefore must keep its size while the loop runs; each
        // case is read into the same places.
        for (const int v : model)
            values.push_back(&x[static_cast<std::size_t>(v)]);
        int g = -1;
        double w = 0;
        int64_t record = 0;
        // The block holds addresses and not values: g, w and record are changed for each case, and
        // classify sees the new ones through the same block.
        const CaseBlock one{values.data(), &g, &w, &record, 1};
        double running = 0;
        while (cases.Next()) {
            w = cases.Weight();
            // Must come before the group is tested, as in FirstPass, or the record-number item
            // would have other values here than those the model was built on.
            running += w;
            const std::string_view text = cases.Record();
            g = index.Group(CutField(text, dependent_.Field));
            if (g < 0) continue;
            if (ReadCaseValues(text, fields, running, x.data(), valid.data()) > 0) {
                // A case with a missing value is left out, as it was left out of the moments. With
                // substitution the group's mean from CheckGroups fills the gap.
                if (!options_.MeanSubstitution) continue;
                for (Index j = 0; j < p; ++j)
                    if (!valid[static_cast<std::size_t>(j)])
                        x[static_cast<std::size_t>(j)] = firstMeans_(g, j);
            }
            record = cases.Records();
            classify(one);
        }
        if (!frame_.EndOfPassInResults(cases.End(), cases.Error())) return false;
    }
    if (!options_.ClassificationMatrix) return true;
    // Fractional weights can give counts that are not whole. One such count gives all the counts a
    // decimal, so that the columns stay alike.
    bool fractional = false;
    for (Index r = 0; r <= groups; ++r)
        for (Index c = 0; c < groups; ++c)
            if (counts(r, c) != std::floor(counts(r, c))) fractional = true;
    PanelTable t;
    t.Title = "Classification Matrix (Number of cases classified in each group)";
    t.HeadLabel = "Group";
    // The first column is the percentage, so the column for group g is g + 2, counted from 1;
    // hence the c - 2 below.
    t.Columns = static_cast<int>(groups) + 1;
    t.FirstRow = 1;
    t.LastRow = static_cast<int>(groups) + 1;
    t.LabelWidth = static_cast<int32_t>(settings_.LabelWidth * 1440) + 600;
    t.RuleOnLabel = true;
    t.ReservedLines = 3;
    t.Headers = {[&](int c) {
        return c == 1 ? std::string(" % Correct")
                      : TableCellText(groups_[static_cast<std::size_t>(c - 2)].Code);
    }};
    t.RowLabel = [&, groups](int r, int) {
        return r <= groups ? TableCellText(groups_[static_cast<std::size_t>(r - 1)].Code)
                           : std::string("Total");
    };
    t.Cell = [&, groups, fractional](int r, int c, int) {
        // The last table row is the total, which the matrix keeps in row 0. With 3 groups, table
        // rows 1 to 3 read matrix rows 1 to 3 and row 4 reads row 0.
        const Index row = r <= groups ? r : 0;
        // 45 of 50 cases in their own group show as 90.0; a row without cases shows 0.0.
        if (c == 1) return Format(totals(row) > 0 ? 100 * correct(row) / totals(row) : 0, "0.0");
        return Format(counts(row, c - 2), fractional ? "0.0" : "0");
    };
    return PrintTable(t);
}

// The cases the first pass kept, part after part, a block at a time: each
// case's group found again from its dependent text by the groups that stay,
// its values with the means of its group put in for its missing ones, and
// its record number in the whole file.
bool DiscriminantRun::ClassifyKeptCases(const std::function<void(const CaseBlock&)>& classify) {
    const std::size_t p = vars_.size();
    // Has to come out as the layout in FirstPass did; otherwise values would be read from the
    // wrong columns without any error.
    const KeptColumns columns(p, Source().WeightField.has_value(), options_.MeanSubstitution,
                              options_.IncorrectClassifications);
    // Without a weight variable every case weighs 1.
    const std::vector<double> ones(columns.HasWeight ? 0 : gBlockRows.load(), 1.0);
    const std::vector<int>& model = selection_.Model;
    GroupIndex index(numericGroups_, groups_);
    std::vector<int> group;
    std::vector<int64_t> record;
    // Entry k points at the column of the model's k-th variable, either in the block itself or in
    // substituted[k]. It is set anew for each block.
    std::vector<const double*> values(model.size());
    // Needed only with mean substitution; otherwise the columns of the block are passed on without
    // a copy.
    std::vector<std::vector<double>> substituted(columns.Masks > 0 ? model.size() : 0);
    int64_t before = 0; // the records of the parts before
    bool stopped = false;
    for (int part = 0; part < kept_->Parts && !stopped; ++part) {
        // Looking each text up once per part leaves just an array access per case. The texts are
        // looked up again because the group numbers changed after the first pass; one whose group
        // has left gives -1.
        std::vector<int> groupOf;
        for (const std::string& text : kept_->Texts[static_cast<std::size_t>(part)])
            groupOf.push_back(index.Group(text));
        std::string error;
        const bool read = kept_->Sample.Read(
            part,
            [&](const double* const* column, std::size_t count) {
                // A stop is looked for once per block. Returning false ends the reading of this
                // part, and the flag ends the loop over the parts.
                if (run_.StopRequested()) {
                    stopped = true;
                    return false;
                }
                group.resize(count);
                const double* const texts = column[KeptColumns::kText];
                for (std::size_t r = 0; r < count; ++r)
                    group[r] = groupOf[static_cast<std::size_t>(texts[r])];
                for (std::size_t k = 0; k < model.size(); ++k) {
                    const auto j = static_cast<std::size_t>(model[k]);
                    // The block has columns for all variables, while the model may use a few of
                    // them, so the variable's place in vars_ picks the column.
                    values[k] = column[columns.Values + j];
                    if (columns.Masks == 0) continue;
                    // The group's mean for a missing value.
                    const double* const mask = column[columns.Values + p + j / KeptColumns::kMaskBits];
                    // The mask columns lie behind the p value columns: variable 31 is looked up in
                    // the second one at bit 1, just as FirstPass stored it.
                    const uint32_t bit = uint32_t{1} << (j % KeptColumns::kMaskBits);
                    std::vector<double>& own = substituted[k];
                    // The means go into a copy, as the block's columns are read-only. Cases
                    // without a group are left as they are, since there is no row of means for
                    // them.
                    own.assign(values[k], values[k] + count);
                    for (std::size_t r = 0; r < count; ++r)
                        if (group[r] >= 0 && (static_cast<uint32_t>(mask[r]) & bit) != 0)
                            own[r] = firstMeans_(group[r], static_cast<Index>(j));
                    values[k] = own.data();
                }
                if (columns.HasRecord) {
                    record.resize(count);
                    const double* const within = column[columns.Record];
                    for (std::size_t r = 0; r < count; ++r)
                        record[r] = before + static_cast<int64_t>(within[r]);
                }
                classify(CaseBlock{values.data(), group.data(),
                                   columns.HasWeight ? column[KeptColumns::kWeight] : ones.data(),
                                   columns.HasRecord ? record.data() : nullptr, count});
                return true;
            },
            error);
        if (!read) return frame_.EndOfPassInResults(CaseEnd::Failed, error);
        // If part 0 read 1000 records, the seventh record of part 1 is listed as 1007. Records
        // left out of the copy are in the number too.
        before += kept_->Records[static_cast<std::size_t>(part)];
    }
    if (stopped) return frame_.EndOfPassInResults(CaseEnd::Stopped, std::string());
    return true;
}

// Derives the canonical functions of the model and prints what was asked for. Run also calls it
// for saved variables alone, without any table, because SaveVariables needs the coefficients it
// leaves in canonical_.
bool DiscriminantRun::Canonical() {
    const int groups = static_cast<int>(groups_.size());
    canonical_ = stats::CanonicalFunctionsOf(stats_.Within, stats_.Total, selection_.Model, groups, stats_.N);
    if (canonical_.Failed == stats::CanonicalFunctions::Failure::Decomposition) {
        frame_.FailInResults("Unable to decompose. The matrix is singular");
        return false;
    }
    if (canonical_.Failed == stats::CanonicalFunctions::Failure::Eigen) {
        frame_.FailInResults("Unable to find eigen values. The matrix is singular");
        return false;
    }
    haveCanonical_ = true;
    const int dp = settings_.DecimalPlaces;
    // This number can be smaller than the number of groups less one, when the model has fewer
    // variables than that.
    const auto functions = static_cast<int>(canonical_.Eigenvalues.size());
    if (options_.CanonicalVariables) {
        if (!frame_.Room(groups + 7))
            table_.NewPage();
        else
            table_.BlankLines(2);
        const std::vector<TabStop> stops{{2160, CellAlign::Right},
                                         {3600, CellAlign::Right},
                                         {5040, CellAlign::Right},
                                         {7560, CellAlign::Right}};
        const auto heading = [&] {
            table_.UnderlinedLine("Canonical Variable Summary");
            table_.Line();
            table_.Stops(stops);
            table_.UnderlinedRow({"", "Eigenvalue", "Proportion", "Cumulative", "Canonical Correlation"});
            table_.Stops(stops);
        };
        heading();
        const double total = canonical_.Eigenvalues.sum();
        double cumulative = 0;
        for (int k = 0; k < functions; ++k) {
            table_.KeepRoom(3, heading);
            // Rounding can leave an eigenvalue a hair below 0.
            const double lambda = std::max(canonical_.Eigenvalues(k), 0.0);
            // The share of this function in the sum of eigenvalues: 3 and 1 give 0.75 and 0.25,
            // shown as percentages.
            const double proportion = total > 0 ? lambda / total : 0;
            // Held at 1 because the shares, added up one by one, can end slightly above it.
            cumulative = std::min(cumulative + proportion, 1.0);
            // Caps the printed figure alone, so that a huge eigenvalue does not overflow its
            // column; the proportion and the correlation use the true one.
            const double shown = std::min(lambda, 99999999.999999);
            // An eigenvalue of 3 gives the root of 3 / 4, about 0.866. The result stays below 1
            // while the eigenvalue is modest, and the 0 from above gives 0.
            const double correlation = std::sqrt(lambda / (lambda + 1));
            table_.Row({"CANO" + IntegerText(k + 1), FixedDecimals(shown, dp),
                        Format(100 * proportion, "0.#0"), Format(100 * cumulative, "0.#0"),
                        FixedDecimals(correlation, dp)});
            if (frame_.DiscardWhenStopped()) return false;
        }
        table_.Line();
        table_.Line("Total variance = " + FixedDecimals(total, dp));
        if (functions < groups - 1) {
            // With fewer model variables than G - 1 there are no more functions.
            table_.Line("The model has " + IntegerText(functions) + " canonical variable" +
                        (functions == 1 ? "" : "s") + ": one for each variable in the model.");
        }
        if (!PrintCanonicalTable(1)) return false;
    }
    if (options_.GroupMeans && !PrintCanonicalTable(2)) return false;
    return !frame_.DiscardWhenStopped();
}

// Mode 1 prints the coefficients with a row per variable of the model, mode 2 the functions at the
// group means with a row per group. Both have a column per function.
bool DiscriminantRun::PrintCanonicalTable(int mode) {
    const int dp = settings_.DecimalPlaces;
    const std::vector<int>& model = selection_.Model;
    const auto functions = static_cast<int>(canonical_.Eigenvalues.size());
    if (functions == 0) return true;
    PanelTable t;
    t.Title = mode == 1 ? "Canonical Variable Coefficients" : "Canonical Variables Evaluated at Group Means";
    t.HeadLabel = mode == 1 ? "Variable" : "Group";
    t.Columns = functions;
    t.FirstRow = 1;
    t.LastRow = mode == 1 ? static_cast<int>(model.size()) : static_cast<int>(groups_.size());
    t.LabelWidth = static_cast<int32_t>(settings_.LabelWidth * 1440) + 600;
    t.RuleOnLabel = true;
    t.ReservedLines = 5;
    t.Headers = {[](int c) { return "CANO" + IntegerText(c); }};
    t.RowLabel = [&, mode](int r, int) {
        // In mode 2 the groups appear by their number counted from 1, not by their code.
        return mode == 1 ? Shown(model[static_cast<std::size_t>(r - 1)]) : IntegerText(r);
    };
    t.Cell = [&, mode, dp](int r, int c, int) {
        if (mode == 1) return FixedDecimals(canonical_.Coefficients(r - 1, c - 1), dp);
        // Adds up, over the model, the distance of the group mean from the grand mean times the
        // coefficient: distances 2 and -1 with coefficients 0.5 and 0.25 give 0.75. The canonical
        // coefficients are addressed by the place in the model, the means by the variable.
        double sum = 0;
        for (std::size_t k = 0; k < model.size(); ++k)
            sum += (stats_.Means(r - 1, model[k]) - stats_.GrandMeans(model[k])) *
                   canonical_.Coefficients(static_cast<Index>(k), c - 1);
        return FixedDecimals(sum, dp);
    };
    return PrintTable(t);
}

// Writes a line per record with its predicted group and its first two canonical values, plus the
// codebook for them. It reads the data twice, once to find how wide the fields must be and once to
// write, and needs functions_ and canonical_ to be filled.
bool DiscriminantRun::SaveVariables() {
    ProcedureState& s = run_.Procedure;
    const CodebookTables& cb = run_.Codebook;
    const auto groups = static_cast<Index>(groups_.size());
    const auto p = static_cast<Index>(vars_.size());
    const std::vector<int>& model = selection_.Model;
    const Index functions = canonical_.Coefficients.cols();
    CaseSource source = Source();
    // Every record gets its line, whatever its weight.
    source.WeightField.reset();
    std::vector<double> x(static_cast<std::size_t>(p));
    GroupIndex index(numericGroups_, groups_);
    struct Saved {
        // A Group of -1 marks a record that could not be classified; it still gets a line, so that
        // the saved lines match the records one to one.
        int Group = -1;
        double First = 0, Second = 0;
    };
    // Scores one record by the rule of Classify. It asks for a value of every independent
    // variable, not only those in the model, so that the same records are left out as there.
    const auto score = [&](CaseReader& cases, std::size_t dependentField,
                           const std::vector<std::size_t>& fields, double record) {
        Saved out;
        const std::string_view field = cases.Field(dependentField);
        const int g = IsAllBlanks(field) ? -1 : index.Find(field);
        if (g < 0) return out;
        for (Index j = 0; j < p; ++j) {
            const Variable& v = vars_[static_cast<std::size_t>(j)];
            std::optional<double> value =
                v.Number == 0 ? std::optional<double>(record)
                              : ReadFieldValue(cases.Field(fields[static_cast<std::size_t>(j)]));
            if (!value) {
                // Returns with Group still at -1, because nothing has been written to it yet; half
                // a set of values gives no prediction.
                if (!options_.MeanSubstitution) return out;
                value = firstMeans_(g, j);
            }
            x[static_cast<std::size_t>(j)] = *value;
        }
        Index best = 0;
        double bestScore = 0;
        for (Index h = 0; h < groups; ++h) {
            double sc = functions_.Constants(h);
            for (const int v : model)
                sc += functions_.Coefficients(h, v) * x[static_cast<std::size_t>(v)];
            // As in Classify, the first group is taken without a comparison and a tie leaves the
            // earlier one, so the saved group agrees with the matrix.
            if (h == 0 || sc > bestScore) {
                best = h;
                bestScore = sc;
            }
        }
        out.Group = static_cast<int>(best);
        // The canonical values are centred on the grand means, as in the table of group means, so
        // the two can be compared.
        for (std::size_t k = 0; k < model.size(); ++k) {
            const double d = x[static_cast<std::size_t>(model[k])] - stats_.GrandMeans(model[k]);
            // At most two functions are saved. Where the model has just one, Second stays 0.
            if (functions >= 1) out.First += d * canonical_.Coefficients(static_cast<Index>(k), 0);
            if (functions >= 2) out.Second += d * canonical_.Coefficients(static_cast<Index>(k), 1);
        }
        return out;
    };
    // Reads all records and hands each one's result to the callback. Both calls open the data
    // anew, with fields registered on the new reader before the first record is read.
    const auto pass = [&](const std::function<void(const Saved&)>& each) {
        CaseReader cases(source);
        const std::size_t dependentField = cases.AddField(dependent_.Field);
        std::vector<std::size_t> fields;
        for (const Variable& v : vars_)
            fields.push_back(cases.AddField(v.Field));
        if (!frame_.OpenCases(cases)) return CaseEnd::Failed;
        while (cases.Next())
            each(score(cases, dependentField, fields, static_cast<double>(cases.Records())));
        // Not the frame's EndOfPass: the saved files are abandoned first, and
        // the caller tells a failure in the document after what was printed.
        if (cases.End() == CaseEnd::Failed) run_.Errors.Fail(cases.Error());
        return cases.End();
    };
    // A first pass finds the largest value, so that no field runs into the next.
    double largest = 0;
    std::size_t longest = 0;
    // The longest code sets the room for the group column, the largest value that for the two
    // figures.
    for (const Group& g : groups_)
        longest = std::max(longest, g.Code.size());
    CaseEnd end = pass([&](const Saved& v) {
        // Records without a group carry zeros and need not be asked for their width.
        if (v.Group >= 0) largest = std::max({largest, std::abs(v.First), std::abs(v.Second)});
    });
    if (end != CaseEnd::Finished) {
        // A failed read has already been noted in the run's errors by the pass, so only the stop
        // is left to be dealt with here.
        if (end == CaseEnd::Stopped) frame_.DiscardWhenStopped();
        return false;
    }
    // Serves as an index only where the number was tested to be a codebook number; the
    // record-number item gets fixed texts instead.
    const std::size_t n = static_cast<std::size_t>(dependent_.Number);
    const std::string format =
        dependent_.Number >= 1 && dependent_.Number < kCodebookTableSize ? cb.VarFormats[n] : "N1";
    const SavedDiscriminantLayout layout = SavedLayoutOf(format, longest, settings_.DecimalPlaces, largest);
    const std::string codebookText = SavedDiscriminantCodebook(
        layout, ProgramVersionText(), dependent_.Number >= 1 ? cb.VarNames[n] : std::string("Record"),
        dependent_.Number >= 1 ? cb.VarQuestions[n] : std::string(),
        dependent_.Number >= 1 ? cb.VarResponses[n] : std::string());
    // Both halves replace the old ones only once the data half is whole; a
    // failure leaves an earlier pair as it was and offers nothing to merge.
    SafeFileWriter data;
    FileResult written = data.Open(s.SavedVariablesPath + ".dat");
    end = CaseEnd::Finished;
    if (written) {
        std::string line;
        end = pass([&](const Saved& v) {
            // After a failed write the remaining records are still read but no longer written, and
            // the first failure stays in written for the message below.
            if (!written) return;
            // A null code tells the line builder that the record has no group.
            line = SavedDiscriminantLine(
                layout, v.Group >= 0 ? &groups_[static_cast<std::size_t>(v.Group)].Code : nullptr, v.First,
                v.Second);
            line += "\r\n";
            written = data.Write(line);
        });
    }
    if (end == CaseEnd::Finished && written) written = CommitSavedVariables(s, data, codebookText);
    if (end != CaseEnd::Finished || !written) {
        // The unfinished file is given up before anything else, whatever went wrong.
        data.Abort();
        // Only a writing failure needs its message here; a reading failure has set one already,
        // and a stop has none.
        if (end == CaseEnd::Finished)
            run_.Errors.Fail("The saved variables cannot be written to " + s.SavedVariablesPath + ": " +
                             written.Message);
        if (end == CaseEnd::Stopped) frame_.DiscardWhenStopped();
        return false;
    }
    s.SavedVariablesWritten = -1;
    return true;
}

// Writes what is needed to classify further cases by this model: constants, coefficients, group
// means and labels. Needs functions_ and the selection to be complete.
bool DiscriminantRun::WriteModelFile() {
    ProcedureState& s = run_.Procedure;
    const std::vector<int>& model = selection_.Model;
    DiscriminantModel m;
    m.DecimalPlaces = settings_.DecimalPlaces;
    const auto groups = static_cast<Index>(groups_.size());
    for (Index g = 0; g < groups; ++g)
        m.Constants.push_back(functions_.Constants(g));
    for (const int v : model) {
        // The diagonal entry of the selection's own matrix, addressed by the variable's place in
        // vars_. It is not the entry in stats_.Within, which the selection took as its input.
        m.SweepDiagonal.push_back(selection_.Within(v, v));
        m.Labels.push_back(vars_[static_cast<std::size_t>(v)].Label);
        // Each variable of the model gets three lists with an entry per group, in the order of
        // groups_, which is also the order of GroupLines.
        std::vector<double> scores, coefficients, centroids;
        for (Index g = 0; g < groups; ++g) {
            // The scores belong to a case and not to a variable, so each variable of the model
            // repeats the same list.
            scores.push_back(lastScores_[static_cast<std::size_t>(g)]);
            coefficients.push_back(functions_.Coefficients(g, v));
            centroids.push_back(stats_.Means(g, v));
        }
        m.Scores.push_back(scores);
        m.Coefficients.push_back(coefficients);
        m.Centroids.push_back(centroids);
    }
    for (const Group& g : groups_)
        m.GroupLines.push_back(g.Code + " = " + g.Name);
    const std::string path = JoinPath(run_.Settings.ProjectPath, writer_.LoginName() + "-Predict");
    if (FileResult r = ReplaceFile(path, DiscriminantModelText(m)); !r) {
        run_.Errors.Fail(r.Message);
        return false;
    }
    s.PredictFileWritten = -1;
    return true;
}

// Carries the analysis from start to end. Failures before the results document is open return
// quietly here; later ones are written into the document by the step that finds them. The order of
// the calls is fixed by what they leave in the members.
void DiscriminantRun::Run() {
    ProcedureState& s = run_.Procedure;
    SettingsValues& settings = run_.Settings;
    gLastCopy.store(false);
    gLastMemoryBytes.store(0);
    gLastFileBlocks.store(0);
    // These three are reset before anything can fail, so that a run that ends early does not leave
    // the marks of the one before.
    s.SavedVariablesHandling = 2;
    s.SavedVariablesWritten = 0;
    s.PredictFileWritten = 0;
    const bool started = frame_.Start([&](const PrintOptions& print,
                                          const ProcedureOptionTexts& texts) -> std::optional<double> {
        options_ = DiscriminantOptions{};
        texts.Each(
            [&](std::string_view text) { ApplyDiscriminantOptionText(options_, text, texts.LocalZoom); });
        // A zoom among the option texts goes before the one of the print settings.
        return options_.Zoom > 0 ? std::optional<double>(options_.Zoom) : std::optional<double>(print.zoom);
    });
    if (!started) return;
    // An option of 0 leaves the default of 2 standing. The line below comes last on purpose:
    // without saving, the handling is 0 whatever was chosen.
    if (options_.SavedVariablesHandling != 0) s.SavedVariablesHandling = options_.SavedVariablesHandling;
    if (!options_.SaveVariables) s.SavedVariablesHandling = 0;
    fontSize_ = frame_.FontSize();
    settings_ = SettingsOf(options_);
    // Only the three widths taken from the options are scaled here; the font size already comes
    // from the frame.
    if (frame_.Zoom() != 1.0) {
        const auto zoom = static_cast<float>(frame_.Zoom());
        settings_.ColumnSpacing *= zoom;
        settings_.ColumnWidth *= zoom;
        settings_.LabelWidth *= zoom;
    }
    s.SavedVariablesPath = JoinPath(settings.ProjectPath, writer_.LoginName() + "-Residuals");

    SetUpVariables();
    // The answer is kept until the results document is open, because the message is written into
    // it.
    const bool labelsFit = GroupsFromLabels();
    w_.ExpandedTitle = s.ProcedureTitle;
    ReplaceFirst(w_.ExpandedTitle, "(#)", dependentTitle_);
    // The contents entry takes its title with the question text put in for "(#)", or a title made
    // up from the question when there is none, then a tab and the page number.
    s.TOCEntry = (!w_.ExpandedTitle.empty() ? w_.ExpandedTitle
                                            : "Discriminant Function Analysis: " + dependentTitle_) +
                 "\t" + Str(w_.PageNumber);

    if (!frame_.OpenResults()) return;
    table_.Text("\r\n");
    frame_.WriteHeading(w_.ExpandedTitle);
    if (!labelsFit)
        return frame_.FailInResults("Too many different value labels for the dependent variable.");
    // The first two characters are the comma and blank in front of the first number: ", 3, 7" is
    // shown as "3, 7".
    if (!alphaList_.empty())
        return frame_.FailInResults("The following variables were alpha: " + alphaList_.substr(2) +
                                    ". All variables must be numeric.");
    if (vars_.empty()) return frame_.FailInResults("There must be at least one independent variable.");

    // CheckGroups stands between the two passes because it works out the means that the second one
    // puts in for missing values.
    if (!FirstPass() || !CheckGroups() || !SecondPass()) return;
    SetPriors();
    if (!CheckStatistics()) return;
    // Can be sized only now, when groups_ has its final length.
    lastScores_.assign(groups_.size(), 0.0);

    if (!PrintGroupTable()) return;
    // 0 lists the variables without figures, 1 shows all cases together, 2 each group, and 3 both,
    // the overall table first.
    if (options_.Descriptives == 0 || options_.Descriptives == 1 || options_.Descriptives == 3)
        if (!PrintDescriptives(-1)) return;
    if (options_.Descriptives == 2 || options_.Descriptives == 3)
        for (int g = 0; g < static_cast<int>(groups_.size()); ++g)
            if (!PrintDescriptives(g)) return;
    // Identical variables bring the table out unasked, since Select is about to refuse them and
    // the user needs to see the pair.
    if ((options_.SimpleCorrelations || identical_) && !PrintCorrelations()) return;

    if (!Select()) return;
    if (haveModel_ && !selection_.Model.empty()) {
        if (options_.SummaryTable && !PrintSummary()) return;
        // The functions are made from the means and priors of the final groups, so their rows
        // follow groups_. Classify, SaveVariables and WriteModelFile all rely on that.
        functions_ = stats::ClassificationFunctionsOf(selection_, stats_.Means, priors_, stats_.N);
        haveFunctions_ = true;
        if (options_.CoefficientsTable && !PrintCoefficients()) return;
        if ((options_.ClassificationMatrix || options_.IncorrectClassifications) && !Classify()) return;
        // Saving variables needs the canonical functions even when neither of their tables was
        // asked for.
        if ((options_.CanonicalVariables || options_.GroupMeans || options_.SaveVariables) && !Canonical())
            return;
    } else if (options_.SaveVariables || options_.PredictMode) {
        table_.Line();
        table_.Line(
            "No predicted groups or prediction model were saved: the selection ended without a model.");
    }
    // The kept cases go once the classification is done or will not be.
    kept_.reset();
    // Comes after the printing, so a failure to save is told below the finished tables.
    if (haveFunctions_ && haveCanonical_ && options_.SaveVariables && !SaveVariables()) {
        // A stop may already have closed the document, and then there is nothing left to write the
        // message into.
        if (frame_.IsOpen()) frame_.FailInResults(run_.Errors.ErrorMessage);
        return;
    }
    // The model file can be written without the canonical functions; it takes the last scores from
    // Classify, or zeros when that was not asked for.
    if (haveFunctions_ && options_.PredictMode && !WriteModelFile()) {
        if (frame_.IsOpen()) frame_.FailInResults(run_.Errors.ErrorMessage);
        return;
    }
    frame_.FinishResults();
}

} // namespace

void RunDiscriminantAnalysis(RunContext& run) {
    DiscriminantRun(run).Run();
}

// A memory or block size of 0 brings back the default. Call it between runs, as the block size is
// read at more than one point of a run.
void SetDiscriminantCaseCopy(bool keep, std::size_t memory, std::size_t blockRows) {
    gKeepCases.store(keep);
    gCaseMemory.store(memory == 0 ? kDefaultCaseMemory : memory);
    gBlockRows.store(blockRows == 0 ? FittedSample::kDefaultBlockRows : blockRows);
}

DiscriminantCaseCopyUse LastDiscriminantCaseCopyUse() {
    return {gLastCopy.load(), gLastMemoryBytes.load(), gLastFileBlocks.load()};
}
