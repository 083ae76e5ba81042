/*
 * Runs the matched-pairs and the independent-samples t-test of a command and writes their result
 * tables. Each run reads its options, scans the data file into sums, stops with a message when
 * there are too few cases, and otherwise computes the figures, lays out the columns from the
 * widths of the finished texts and prints. The rank tests need stored entries as well as sums, and
 * these are gathered only when they are asked for. An independent-samples scan can also sum the
 * variables of later passes; those sums wait in the run context until a matching pass takes them.
 */
#include "analysis/procedures/ttests/TTests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/ValueTally.h"
#include "analysis/procedures/ttests/GroupSpec.h"
#include "analysis/procedures/ttests/TTestOptions.h"
#include "analysis/procedures/ttests/TTestStatistics.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

namespace {

constexpr std::string_view kNotEnoughCases = "Can't Do T-Test - Not Enough Cases";
constexpr std::string_view kMissingFigure = "---";

// A field is missing when blank or when it starts with a character above "9".
bool MissingField(std::string_view field) {
    // Only the first character is judged, so "-5" and " 12" are values and "A5" is missing. The
    // cast makes bytes above 127 compare as large numbers where char is signed; without it they
    // would pass as values.
    return IsAllBlanks(field) || static_cast<unsigned char>(field.front()) > '9';
}

// Grouping texts matched once each, at most.
constexpr std::size_t kGroupTexts = 64;

// A blank weight field weighs 1; any other text its leading number.
WeightRule TTestWeights() {
    WeightRule rule;
    rule.Syntax = WeightSyntax::AnyText;
    rule.NotANumber = WeightUse::Count;
    return rule;
}

// "DF written as a number without its leading blank".
std::string PlainNumber(double value) {
    // Only the leading blank is removed. Column widths are measured on this same text, so
    // measuring and printing must both go through here.
    std::string text = PrintNumber(value);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

// One scan serves a command's passes: the first pass of an independent-
// samples test reads the dependent variables of the passes to come too (up
// to kScanVariables, when no ranks are asked for) and holds their group sums.
constexpr std::size_t kScanVariables = 64;

// Group sums read ahead for later passes. Independent() fills one after its scan and leaves it in
// the run context; later passes take their variable from it instead of reading the file again. The
// sums hold no rank entries, so a pass with rank tests cannot use them.
struct HeldGroupSums : HeldPassData {
    // The file and weight field the sums were read with; the sums are worth nothing for another
    // source.
    HeldScanSource Source;
    int Grouping = 0;
    DataField GroupField;
    // The grouping text as written. It is compared as text, so "(1)(2)" and "(1)( 2)" do not match
    // and lead to a new scan.
    std::string Codes;
    struct Held {
        int Number = 0;
        DataField Field;
        GroupSums Groups[2];
        double Missing = 0;
    };
    // The variables no pass has taken yet, in the order of the command's list. A variable listed
    // twice is here twice.
    std::vector<Held> Items;

    // Hands over the sums of one variable and removes them, so each is used once. The grouping
    // variable, its field, the codes and the source must all agree with those of the scan;
    // otherwise the result is empty and the caller reads the file.
    std::optional<Held> Take(int number, DataField field, int grouping, DataField groupField,
                             const std::string& codes, const CaseSource& source) {
        const auto same = [](DataField a, DataField b) { return a.start == b.start && a.width == b.width; };
        if (grouping != Grouping || !same(groupField, GroupField) || codes != Codes ||
            !Source.StillFits(source))
            return std::nullopt;
        for (auto it = Items.begin(); it != Items.end(); ++it)
            if (it->Number == number && same(it->Field, field)) {
                // Moved out before the erase, which destroys the element.
                std::optional<Held> held(std::move(*it));
                Items.erase(it);
                return held;
            }
        return std::nullopt;
    }
};

struct Column {
    std::string Heading;
    int32_t Width = 0;      // the wider of heading and value
    int32_t ValueWidth = 0; // the widest value
};

// The state of one pass. SetUp comes first because the measuring and formatting helpers use the
// font and formats it sets; LayOutTable must then run before the heading and the label lines,
// which use its label width. The object refers to the run context and does not own it.
class TTestRun {
public:
    explicit TTestRun(RunContext& run)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kTTestOptionTable, FrameStyleOf(ZoomRounding::TowardZero, true)), table_(run.Writer) {}

    void Matched();
    void Independent();

private:
    bool SetUp();
    std::string LabelOf(int v) const;
    std::string TitleTextOf(int v) const;
    void ExpandTitle(const std::string& labels, const std::string& caption);
    int32_t Width(std::string_view text) const { return writer_.MeasureTextWidth(text, font_); }
    std::string Means(double value) const { return Format(value, meansFormat_); }
    std::string Count(double value) const { return Format(value, countFormat_); }
    // At least one digit of precision is asked for, even when the setting is 0.
    std::string Significant(double value) const {
        return Format(value, MakeDecimalFormat(value, std::max(1, sigPrecision_)));
    }
    void LayOutTable(std::array<Column, 6>& columns, int32_t widestLabel);
    void WriteTableHeading(const std::array<Column, 6>& columns);
    void WriteLabelLines(const std::string& label);
    void WriteSummary(double valid, double missing);
    void WriteNonParametricHeading();

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    TTestOptions options_;
    float font_ = 10;
    std::string meansFormat_;
    std::string countFormat_;
    int sigPrecision_ = 3;
    // In twips, like the gap below. Set by LayOutTable; it can be 0 or less when the figures fill
    // the page.
    int32_t labelWidth_ = 0;
    int32_t spacing_ = 0;
};

bool TTestRun::SetUp() {
    SettingsValues& settings = run_.Settings;
    // The options are read inside the callback, which hands the final zoom back to the frame. The
    // font size is therefore asked for only after Start has succeeded.
    const bool started = frame_.Start(
        [&](const PrintOptions& print, const ProcedureOptionTexts& texts) -> std::optional<double> {
            // The print zoom is the starting value, so a ZF item in a later text can replace it.
            options_.Zoom = print.zoom;
            texts.Each([&](std::string_view text) { ApplyTTestOptionText(options_, text, texts.LocalZoom); });
            return options_.Zoom;
        });
    if (!started) return false;
    font_ = frame_.FontSize();
    meansFormat_ = MeanFormat(options_.DecimalPlaces);
    countFormat_ = CountFormat(ShowsFractionalCounts(settings.WeightOption, settings.FractionalCounts));
    sigPrecision_ = settings.SigPrecision;
    // Inches to twips, 1440 to the inch: a spacing of .1 gives 144 before ColumnGap.
    spacing_ = ColumnGap(std::trunc(options_.ColumnSpacing * 1440.0));
    return true;
}

// Tries the question text, then the name, and ends with "V" and a number, so the result is never
// empty. A number outside the codebook tables goes straight to the "V" form.
std::string TTestRun::TitleTextOf(int v) const {
    const CodebookTables& c = run_.Codebook;
    const bool known = v >= 1 && v < kCodebookTableSize;
    // Index 0 only stands in for an unknown number; the tests of `known` keep its entry from being
    // used.
    const auto n = static_cast<std::size_t>(known ? v : 0);
    if (known && !c.VarQuestions[n].empty()) return c.VarQuestions[n];
    if (known && !c.VarNames[n].empty()) return c.VarNames[n];
    const int original =
        known && run_.Procedure.VarOriginalNumbers[n] != 0 ? run_.Procedure.VarOriginalNumbers[n] : v;
    return "V" + IntegerText(original);
}

// Follows the labeling option. When that gives no text, or the option is unset, the label falls
// back to TitleTextOf, so a variable without a name still gets one.
std::string TTestRun::LabelOf(int v) const {
    const CodebookTables& c = run_.Codebook;
    const bool known = v >= 1 && v < kCodebookTableSize;
    const auto n = static_cast<std::size_t>(known ? v : 0);
    std::string label;
    switch (options_.Labeling) {
    case Labeling::Expanded:
        label = known ? c.VarQuestions[n] : std::string();
        break;
    case Labeling::Normal:
        label = known ? c.VarNames[n] : std::string();
        break;
    case Labeling::Compressed: {
        const int original =
            known && run_.Procedure.VarOriginalNumbers[n] != 0 ? run_.Procedure.VarOriginalNumbers[n] : v;
        label = "V" + IntegerText(original);
        break;
    }
    case Labeling::Unset:
        break;
    }
    return label.empty() ? TitleTextOf(v) : label;
}

// Sets the heading and the table of contents entry together. A procedure title has its first "(#)"
// replaced by the labels; without a title the heading stays empty and the contents entry is made
// of caption and labels.
void TTestRun::ExpandTitle(const std::string& labels, const std::string& caption) {
    ProcedureState& s = run_.Procedure;
    w_.ExpandedTitle = s.ProcedureTitle;
    ReplaceFirst(w_.ExpandedTitle, "(#)", labels);
    s.TOCEntry = !w_.ExpandedTitle.empty() ? w_.ExpandedTitle : caption + labels;
    // The page number is the one at the time of the call, which both tests make before their
    // results are opened.
    s.TOCEntry += "\t" + Str(w_.PageNumber);
}

// The figures get their width first and the label column what is left. ValueWidth must be set for
// every column before the call.
void TTestRun::LayOutTable(std::array<Column, 6>& columns, int32_t widestLabel) {
    int32_t tableWidth = 0;
    for (Column& c : columns) {
        c.Width = std::max(c.ValueWidth, Width(c.Heading));
        tableWidth += c.Width + spacing_;
    }
    // 11520 twips are 8 inches, the widest the table gets even on a wider page.
    const int32_t available = std::min<int32_t>(w_.PrintableWidth, 11520);
    // Six columns of 900 with gaps of 144 take 6264 twips; with 11520 available, 5255 are left for
    // the label.
    const int32_t room = available - tableWidth - 1;
    if (options_.ExactWidth) {
        labelWidth_ = std::min(static_cast<int32_t>(std::nearbyint(options_.LabelWidth * 1440.0)), room);
    } else {
        // With that room and a gap of 144, a widest label of 2000 gets 2144 twips, while one of
        // 6000 gets the 5255 and is wrapped.
        labelWidth_ = room > widestLabel + spacing_ ? widestLabel + spacing_ : room;
    }
}

void TTestRun::WriteTableHeading(const std::array<Column, 6>& columns) {
    ColumnLayout layout;
    layout.LabelWidth = labelWidth_;
    layout.Gap = spacing_;
    layout.Justification = AlignOfLetter(options_.LabelJustification);
    layout.Edge = EdgeStop::BeforeEdge;
    layout.WholeHalfWidth = true;
    for (const Column& c : columns)
        layout.Columns.push_back({c.Heading, c.Width, c.ValueWidth});
    table_.ColumnHeading(layout);
}

void TTestRun::WriteLabelLines(const std::string& label) {
    WrappedLineArray lines{};
    // The width is kept at 1 or more because the label column may have no room. The wrapped lines
    // are numbered from 1, hence the loop below.
    const int count = writer_.WrapLabel(label, font_, std::max<int32_t>(labelWidth_, 1), lines);
    std::vector<std::string> cells;
    for (int i = 1; i <= count; ++i)
        cells.push_back(PlainCell(lines[static_cast<std::size_t>(i)]));
    table_.LabelLines(cells);
}

void TTestRun::WriteSummary(double valid, double missing) {
    table_.Line("Valid Cases =" + PrintCount(valid));
    table_.Line("Missing Cases =" + PrintCount(missing));
    // 45 valid and 5 missing give 90 percent. With no cases at all dashes are shown, and no
    // percent sign follows them.
    const double total = valid + missing;
    std::string percent = "Response Percent = ";
    percent += total > 0 ? Format(100.0 * valid / total, "##0.#") : std::string(kMissingFigure);
    if (options_.PercentSign && total > 0) percent += "%";
    table_.Line(percent);
}

void TTestRun::WriteNonParametricHeading() {
    table_.Line();
    // 720 twips set the following lines half an inch in.
    table_.Stops({{720, CellAlign::Left}});
    table_.UnderlinedLine("Non-Parametric Statistics");
}

// Reads both variables in one scan, adds up the complete pairs and prints one row per variable.
// The signed-rank part follows when it is asked for and uses the differences stored during the
// same scan.
void TTestRun::Matched() {
    if (!SetUp()) return;
    ProcedureState& s = run_.Procedure;
    const int v1 = static_cast<int>(Val(s.CurrentVariable1));
    const int v2 = static_cast<int>(Val(s.CurrentVariable2));
    const std::string label1 = LabelOf(v1);
    const std::string label2 = LabelOf(v2);
    // Set before the scan because the message for too few cases also needs the title.
    ExpandTitle(label1 + " & " + label2, "Matched Pairs T-Test: ");

    CaseReader data(CaseSourceOf(run_, TTestWeights()));
    if (!frame_.OpenCases(data)) return;
    // The order of the two calls fixes the indexes 0 and 1 used in the loop.
    data.AddField(DataFieldOf(run_.Codebook, v1));
    data.AddField(DataFieldOf(run_.Codebook, v2));
    PairedSums sums;
    double missing = 0;
    std::vector<RankEntry> entries;
    while (data.Next()) {
        const double w = data.Weight();
        const std::string_view f1 = data.Field(0);
        const std::string_view f2 = data.Field(1);
        // One missing value drops the whole pair, and its weight is counted once as missing.
        if (MissingField(f1) || MissingField(f2)) {
            missing += w;
            continue;
        }
        const double x1 = ValOfField(f1);
        const double x2 = ValOfField(f2);
        sums.Add(x1, x2, w);
        // The signed ranks need the differences only when they are printed.
        if (options_.NonParametric && x1 != x2) {
            // A case weighing less than 0.5 gives no copies: it counts in the t-test but not in
            // the ranks.
            const int32_t copies = RankCopies(w);
            if (copies > 0)
                entries.push_back(
                    {static_cast<float>(std::fabs(x1 - x2)), copies, static_cast<int8_t>(x1 > x2 ? 1 : -1)});
        }
    }
    if (!frame_.EndOfPass(data.End(), data.Error())) return;

    // This is the sum of weights, not the number of records. The negated form also stops a NaN,
    // and a weight of 2 keeps N - 1 above 0 in the computation.
    if (!(sums.N >= 2)) {
        frame_.FinishWithMessage(w_.ExpandedTitle, std::string(kNotEnoughCases));
        return;
    }
    const PairedResult r = ComputePairedTTest(sums);
    if (!frame_.OpenResults()) return;
    frame_.WriteHeading(w_.ExpandedTitle);

    // The texts are made once, so the width measured is that of the text printed.
    const std::string tText = r.T ? Significant(*r.T) : std::string(kMissingFigure);
    const std::string pText = r.P ? Significant(*r.P) : std::string(kMissingFigure);
    std::array<Column, 6> columns{{{"N"}, {"Mean"}, {"SD"}, {"t"}, {"DF"}, {"p"}}};
    columns[0].ValueWidth = Width(Count(r.N));
    columns[1].ValueWidth = std::max(Width(Means(r.Mean1)), Width(Means(r.Mean2)));
    columns[2].ValueWidth = std::max(Width(Means(r.SD1)), Width(Means(r.SD2)));
    columns[3].ValueWidth = Width(tText);
    columns[4].ValueWidth = Width(PlainNumber(r.DF)); // as printed, with its trailing blank
    columns[5].ValueWidth = Width(pText);
    LayOutTable(columns, std::max(Width(label1), Width(label2)));
    WriteTableHeading(columns);

    WriteLabelLines(label1);
    // The first cell is empty because WriteLabelLines has just written the label. t, DF and p
    // belong to the pair of variables, so only this first row shows them.
    table_.Row({"", Count(r.N), Means(r.Mean1), Means(r.SD1), tText, PlainNumber(r.DF), pText});
    WriteLabelLines(label2);
    table_.Row({"", Count(r.N), Means(r.Mean2), Means(r.SD2)});
    table_.Line();

    table_.Line("Correlation Coefficient =" + (r.R ? Significant(*r.R) : std::string(kMissingFigure)));
    table_.Line();
    WriteSummary(r.N, missing);

    if (options_.NonParametric) {
        const SignedRankResult w = ComputeSignedRanks(std::move(entries));
        WriteNonParametricHeading();
        table_.IndentedLine("Number Of Positive Differences =" +
                            PrintNumber(static_cast<double>(w.Positives)));
        table_.IndentedLine("Sum Of The Positive Differences = " + Means(w.PositiveSum));
        table_.IndentedLine("Number Of Negative Differences =" +
                            PrintNumber(static_cast<double>(w.Negatives)));
        table_.IndentedLine("Sum Of The Negative Differences = " + Means(w.NegativeSum));
        table_.IndentedLine("Number Of Non-Zero Differences =" +
                            PrintNumber(static_cast<double>(w.Positives + w.Negatives)));
        table_.IndentedLine("Wilcoxon Test Statistic = " + Significant(w.T));
        // ComputeSignedRanks gives a probability only from 11 entries on; with fewer the line is
        // left out.
        if (w.P) table_.IndentedLine("Two-Tailed Probability =" + Significant(*w.P));
    }
    frame_.FinishResults();
}

// Takes the dependent variable's group sums from an earlier scan when they fit, or reads the file
// and sums the later variables along with its own. After that both ways are the same: check the
// weights, compute, print the two groups and, on request, the Mann-Whitney figures.
void TTestRun::Independent() {
    if (!SetUp()) return;
    ProcedureState& s = run_.Procedure;
    const CodebookTables& codebook = run_.Codebook;
    // Named copies rather than a structured binding: the lambda below uses
    // them, which clang 14 refuses for bindings.
    const std::pair<std::string, std::string> specs = SplitGroupSpecs(s.VariableList3);
    const std::string& spec1 = specs.first;
    const std::string& spec2 = specs.second;
    const int dependent = static_cast<int>(Val(s.CurrentVariable1));
    const int grouping = static_cast<int>(Val(s.CurrentVariable2));
    const std::string dependentLabel = LabelOf(dependent);
    const std::string groupingLabel = LabelOf(grouping);
    ExpandTitle(TitleTextOf(dependent), "Independent Samples T-Test: ");

    const bool known = grouping >= 1 && grouping < kCodebookTableSize;
    const auto g = static_cast<std::size_t>(known ? grouping : 0);
    // A format starting with 'A' marks a text variable. The flag must be the same for placing
    // cases and for finding labels, or a group could be shown under another code's label.
    const bool textGroups = known && !codebook.VarFormats[g].empty() && codebook.VarFormats[g].front() == 'A';
    // The value labels are held only in a table of L1 entries.
    std::vector<std::string> labels =
        known ? ValueLabelPieces(codebook.VarResponses[g]) : std::vector<std::string>();
    // Limited before the cast, since a double too large for size_t has no defined result. A table
    // size of 0 drops the labels, and GroupLabel then gives back the codes.
    const auto labelRoom = static_cast<std::size_t>(std::min(options_.LabelTableSize, 1e9));
    if (labels.size() > labelRoom) labels.resize(labelRoom);

    const CaseSource source = CaseSourceOf(run_, TTestWeights());
    const DataField dependentField = DataFieldOf(codebook, dependent);
    const DataField groupField = DataFieldOf(codebook, grouping);
    GroupSums groups[2];
    double missing = 0;
    std::vector<RankEntry> entries;
    std::optional<HeldGroupSums::Held> held;
    // The cast gives null when nothing is held or when the held data is of another kind. Rank
    // tests need the single values, so they always read the file.
    if (auto* sums = dynamic_cast<HeldGroupSums*>(run_.Held.get()); sums && !options_.NonParametric) {
        held = sums->Take(dependent, dependentField, grouping, groupField, s.VariableList3, source);
        // Once the last variable is taken the holder is released.
        if (sums->Items.empty()) run_.Held.reset();
    }
    if (held) {
        groups[0] = held->Groups[0];
        groups[1] = held->Groups[1];
        missing = held->Missing;
    } else {
        // This pass's variable first, then those of the passes to come.
        std::vector<HeldGroupSums::Held> read(1);
        read[0].Number = dependent;
        read[0].Field = dependentField;
        // Rank entries are stored for this pass's own variable alone, so nothing is read ahead
        // when they are wanted.
        if (!options_.NonParametric) {
            const std::string& rest = s.VariableList1;
            std::size_t from = 0;
            // The limit of 64 includes this pass's own variable. Empty items are skipped: "12,
            // 15,,18" adds 12, 15 and 18.
            while (from < rest.size() && read.size() < kScanVariables) {
                // Without another comma the end of the text closes the item, and `from` then
                // passes the end and stops the loop.
                const std::size_t comma = std::min(rest.find(',', from), rest.size());
                const std::string_view item = TrimBlanks(std::string_view(rest).substr(from, comma - from));
                from = comma + 1;
                if (item.empty()) continue;
                HeldGroupSums::Held later;
                later.Number = static_cast<int>(Val(item));
                later.Field = DataFieldOf(codebook, later.Number);
                read.push_back(later);
            }
        }
        // Taken before the file is read, so the sums kept for later are tied to the file as it was
        // when the scan began.
        const std::optional<DataFileIdentity> identity = IdentityOf(source.DataPath);
        CaseReader data(source);
        if (!frame_.OpenCases(data)) return;
        // The grouping field is added first and the others in the order of `read`, so read[k] is
        // found at groupIndex + 1 + k. The loop below depends on this.
        const std::size_t groupIndex = data.AddField(groupField);
        for (const auto& item : read)
            data.AddField(item.Field);
        // The grouping field repeats a few texts: each is matched against the
        // two specifications once.
        std::vector<std::pair<uint64_t, int>> groupOfText;
        // Gives 0 or 1 for the two groups and -1 for neither. Short texts are looked up by key
        // first; longer ones are matched each time.
        auto groupOf = [&](std::string_view raw) {
            const bool keyed = ValueTally::IsShortField(raw);
            const uint64_t key = keyed ? ValueTally::ShortKey(raw) : 0;
            if (keyed)
                for (const auto& [text, group] : groupOfText)
                    if (text == key) return group;
            const std::string_view value = TrimBlanks(raw);
            // The first specification is tried first, so a value that fits both counts in the
            // first group only.
            const int group = InGroup(value, spec1, textGroups)   ? 0
                              : InGroup(value, spec2, textGroups) ? 1
                                                                  : -1;
            // When 64 texts are stored, further ones are still matched correctly, just without
            // being remembered. -1 is stored too, which spares repeated tests of values outside
            // both groups.
            if (keyed && groupOfText.size() < kGroupTexts) groupOfText.emplace_back(key, group);
            return group;
        };
        while (data.Next()) {
            const double w = data.Weight();
            const int group = groupOf(data.Field(groupIndex));
            // A case in neither group is left out entirely; it does not count as missing.
            if (group < 0) continue;
            for (std::size_t k = 0; k < read.size(); ++k) {
                const std::string_view d = TrimBlanks(data.Field(groupIndex + 1 + k));
                // Missing values are judged variable by variable, so each variable gets the same
                // sums it would get from a scan of its own.
                if (MissingField(d)) {
                    read[k].Missing += w;
                    continue;
                }
                const double x = ValOfField(d);
                read[k].Groups[group].Add(x, w);
                // Index 0 is this pass's variable, the one the rank test is about.
                if (k == 0 && options_.NonParametric) {
                    const int32_t copies = RankCopies(w);
                    if (copies > 0)
                        entries.push_back({static_cast<float>(x), copies, static_cast<int8_t>(group)});
                }
            }
        }
        if (!frame_.EndOfPass(data.End(), data.Error())) return;
        groups[0] = read[0].Groups[0];
        groups[1] = read[0].Groups[1];
        missing = read[0].Missing;
        // Without an identity a later pass could not tell whether the file is still the same, so
        // nothing is kept.
        if (read.size() > 1 && identity) {
            auto keep = std::make_unique<HeldGroupSums>();
            keep->Source.DataPath = source.DataPath;
            keep->Source.WeightField = source.WeightField;
            keep->Source.Identity = *identity;
            keep->Grouping = grouping;
            keep->GroupField = groupField;
            keep->Codes = s.VariableList3;
            // The first element belongs to this pass and its sums are already copied above; the
            // rest are moved out, so `read` must not be used after this.
            keep->Items.assign(std::make_move_iterator(read.begin() + 1),
                               std::make_move_iterator(read.end()));
            // Replaces whatever was held before, including sums that no pass has taken.
            run_.Held = std::move(keep);
        }
    }

    // Both groups need a weight of 2, which keeps N - 1 above 0 in each variance. This check also
    // covers sums taken from an earlier scan.
    if (!(groups[0].Weight() >= 2 && groups[1].Weight() >= 2)) {
        frame_.FinishWithMessage(w_.ExpandedTitle, std::string(kNotEnoughCases));
        return;
    }
    const IndependentResult r = ComputeIndependentTTest(groups[0], groups[1]);
    if (!frame_.OpenResults()) return;
    frame_.WriteHeading(w_.ExpandedTitle);

    std::string group1 = GroupLabel(spec1, labels, textGroups);
    std::string group2 = GroupLabel(spec2, labels, textGroups);
    if (group1.empty()) group1 = spec1;
    if (group2.empty()) group2 = spec2;

    const std::string tText = r.T ? Significant(*r.T) : std::string(kMissingFigure);
    const std::string pText = r.P ? Significant(*r.P) : std::string(kMissingFigure);
    std::array<Column, 6> columns{{{"N"}, {"Mean"}, {"SD"}, {"t"}, {"DF"}, {"p"}}};
    columns[0].ValueWidth = std::max(Width(Count(r.N1)), Width(Count(r.N2)));
    columns[1].ValueWidth = std::max(Width(Means(r.Mean1)), Width(Means(r.Mean2)));
    columns[2].ValueWidth = std::max(Width(Means(r.SD1)), Width(Means(r.SD2)));
    columns[3].ValueWidth = Width(tText);
    columns[4].ValueWidth = Width(PlainNumber(r.DF)); // as printed, with its trailing blank
    columns[5].ValueWidth = Width(pText);
    // The group labels set the label width here, not the variable labels, which are printed above
    // the table.
    LayOutTable(columns, std::max(Width(group1), Width(group2)));

    // The two variables, each label wrapped beside its literal.
    for (const auto& [literal, label] :
         {std::pair<std::string, std::string>{"Dependent Variable - ", dependentLabel},
          std::pair<std::string, std::string>{"Variable Used To Group Cases - ", groupingLabel}}) {
        // The stop stands where the literal ends, so the further lines of a wrapped label line up
        // under its first line.
        const int32_t at = Width(literal);
        table_.Stops({{at, CellAlign::Left}});
        WrappedLineArray lines{};
        const int count =
            writer_.WrapLabel(label, font_, std::max<int32_t>(w_.PrintableWidth - at - 1, 1), lines);
        table_.Line(literal + PlainCell(lines[1]));
        for (int i = 2; i <= count; ++i)
            table_.IndentedLine(PlainCell(lines[static_cast<std::size_t>(i)]));
        table_.Line();
    }

    WriteTableHeading(columns);
    WriteLabelLines(group1);
    // As with matched pairs, the figures of the test stand in the first group's row only.
    table_.Row({"", Count(r.N1), Means(r.Mean1), Means(r.SD1), tText, PlainNumber(r.DF), pText});
    WriteLabelLines(group2);
    table_.Row({"", Count(r.N2), Means(r.Mean2), Means(r.SD2)});
    table_.Line();
    // `missing` holds only cases that belong to one of the groups, so the percentage is about
    // those and not about the whole file.
    WriteSummary(r.N1 + r.N2, missing);

    if (options_.NonParametric) {
        const MannWhitneyResult m = ComputeMannWhitney(std::move(entries));
        WriteNonParametricHeading();
        // A group can pass the weight check and still have no rank entries: six cases of weight
        // 0.4 weigh 2.4 together but give no copies. The test of n avoids a division by 0 and
        // shows dashes.
        const auto average = [&](double sum, int64_t n) {
            return n > 0 ? Means(sum / static_cast<double>(n)) : std::string(kMissingFigure);
        };
        table_.IndentedLine("Median Group 1 = " +
                            (m.Median1 ? Means(*m.Median1) : std::string(kMissingFigure)));
        table_.IndentedLine("Average Rank Group 1 = " + average(m.RankSum1, m.N1));
        table_.IndentedLine("Median Group 2 = " +
                            (m.Median2 ? Means(*m.Median2) : std::string(kMissingFigure)));
        table_.IndentedLine("Average Rank Group 2 = " + average(m.RankSum2, m.N2));
        table_.IndentedLine("Mann-Whitney U = " + Significant(m.U));
        // ComputeMannWhitney sets Z and P together, so one test covers both lines.
        if (m.Z) {
            table_.IndentedLine("Standard Normal Deviate = " + Significant(*m.Z));
            table_.IndentedLine("Two-Tailed Probability = " + Significant(*m.P));
        }
    }
    frame_.FinishResults();
}

} // namespace

// Exactly 1 selects independent samples; any other value runs matched pairs.
void RunTTest(RunContext& run) {
    if (run.Procedure.TTestIndependent == 1) {
        RunIndependentSamplesTTest(run);
    } else {
        RunMatchedPairsTTest(run);
    }
}

void RunMatchedPairsTTest(RunContext& run) {
    TTestRun(run).Matched();
}

// Each call works with a fresh TTestRun, so sums read ahead reach the next call only through
// run.Held.
void RunIndependentSamplesTTest(RunContext& run) {
    TTestRun(run).Independent();
}
