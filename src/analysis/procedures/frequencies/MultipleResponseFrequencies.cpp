// The table of one multiple-response group. Code mode: every variable of the
// group holds one answer code, read against the value labels of the first
// variable (and, with CC=D, every other code met). Dichotomy mode (MX given):
// each variable is one answer, given when its field is the MX character.

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CategoryList.h"
#include "analysis/procedures/frequencies/Frequencies.h"
#include "analysis/procedures/frequencies/FrequencyNames.h"
#include "analysis/procedures/frequencies/FrequencyPass.h"
#include "analysis/procedures/frequencies/FrequencyScan.h"
#include "analysis/procedures/frequencies/MultipleResponseGroups.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

// One object makes one table. Run turns the group into parallel lists, one data field and, in
// dichotomy mode, one labelled category per variable, and Count adds the case weights to them.
// Both work on the same frame_, which holds the document until it is finished or discarded.
class GroupPass {
public:
    explicit GroupPass(RunContext& run)
        : run_(run), frame_(run, kFrequenciesOptionTable, FrequencyFrameStyle()) {}
    void Run();

private:
    // One pass over the data; false when stopped or failed.
    bool Count(CategoryList& list, const std::vector<DataField>& fields, std::optional<char> mark,
               ResponseSummary& summary, std::size_t& limit);

    RunContext& run_;
    ProcedureFrame frame_;
};

// True means Run may go on to judge the list, and this includes a list that overflowed. When the
// cases cannot be opened the frame is discarded here, so Run just returns on false.
bool GroupPass::Count(CategoryList& list, const std::vector<DataField>& fields, std::optional<char> mark,
                      ResponseSummary& summary, std::size_t& limit) {
    CaseReader cases(CaseSourceOf(run_, FrequenciesWeights()));
    if (!frame_.OpenCases(cases)) {
        frame_.Discard();
        return false;
    }
    for (const DataField& field : fields)
        cases.AddField(field);
    std::vector<Category>& categories = list.Categories();
    while (cases.Next()) {
        const double w = cases.Weight();
        summary.Cases += w;
        // r adds up the weight of this case's answers. A case of weight 2 with three answers adds
        // 2 to Cases but 6 to Responses; with no answer its 2 goes to NoResponseCases.
        double r = 0;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::string_view field = TrimBlanks(cases.Field(k));
            if (mark) {
                // The trimmed field must be exactly the mark, so a longer field that merely begins
                // with it is no answer. Index k serves fields and categories alike because Run
                // fills both in group order.
                if (field.size() == 1 && field.front() == *mark) {
                    categories[k].Count += w;
                    r += w;
                }
                continue;
            }
            // A field that gets no category is passed over without a count, unless the reason is
            // that the list is full.
            if (const auto at = list.Assign(field)) {
                list.Categories()[*at].Count += w;
                r += w;
            } else if (list.Overflowed()) {
                // The counts are incomplete from here on. That does no harm because Run tests
                // Overflowed first and writes a message instead of the table.
                return true;
            }
        }
        if (r == 0) summary.NoResponseCases += w;
        summary.Responses += r;
    }
    // The limit depends on the size of the data and the length of its first record, so it is
    // worked out once the reading is done.
    limit = CategoryLimitOf(cases.Data().Progress().totalBytes, cases.FirstRecordLength());
    return frame_.EndOfPass(cases.End(), cases.Error());
}

void GroupPass::Run() {
    ProcedureState& s = run_.Procedure;
    const CodebookTables& cb = run_.Codebook;
    PassContent content;
    const bool started = frame_.Start([&](const PrintOptions&, const ProcedureOptionTexts& texts) {
        content.Options = ReadFrequencyOptions(texts.Stored, texts.Given, texts.LocalZoom, true);
        return content.Options.Zoom;
    });
    if (!started) return;
    const FrequencyOptions& o = content.Options;

    const std::vector<int> group = ListNumbers(s.VariableList2);
    // On entry VariableList2 holds the group, so it has to be read into `group` before the
    // remaining variables overwrite it.
    s.VariableList2 = s.ProcedureVarList;
    if (group.empty()) return;
    const int first = group.front();
    // Guards each direct index into the codebook tables below. A first variable outside them is
    // named by its number text and read with format N1.
    const auto known = [](int v) { return v >= 0 && v < kCodebookTableSize; };
    const VariableNames names = NamesOf(run_, first, static_cast<int>(o.Labeling));
    std::string groupLabel = names.Label;
    const std::string chartWord = (known(first) && !cb.VarNames[static_cast<std::size_t>(first)].empty()
                                       ? cb.VarNames[static_cast<std::size_t>(first)]
                                       : VariableNumberText(run_, first)) +
                                  "+";

    std::vector<DataField> fields;
    for (int v : group)
        fields.push_back(DataFieldOf(cb, v));

    const std::string format = known(first) ? cb.VarFormats[static_cast<std::size_t>(first)] : "N1";
    const bool dichotomy = o.DichotomyMark.has_value();
    // In dichotomy mode the categories stand for variables, not codes, so the format of the first
    // variable plays no part.
    content.Matching = dichotomy ? CodeMatching::Text : MatchingOfFormat(format);
    // The limit is known after the pass; until then only the data can stop it.
    CategoryList list(content.Matching,
                      o.CategoriesFromData ? CategoryCreation::FromLabelsAndData
                                           : CategoryCreation::FromLabels,
                      static_cast<std::size_t>(-1));
    if (dichotomy) {
        if (s.ProcedureTitle.empty()) s.ProcedureTitle = "Multiple Response: (#)";
        for (int v : group) {
            const VariableNames member = NamesOf(run_, v, 1);
            list.AddLabelled(VariableNumberText(run_, v), member.TitleText);
        }
        // The title is expanded in a copy, so ProcedureTitle keeps its "(#)" while the copy names
        // the first and last variable of the group.
        content.ExpandedTitle = s.ProcedureTitle;
        ReplaceFirst(content.ExpandedTitle, "(#)",
                     VariableNumberText(run_, first) + " - " + VariableNumberText(run_, group.back()));
        run_.Writer.State().ExpandedTitle = content.ExpandedTitle;
        s.TOCEntry = content.ExpandedTitle + "\t" + Str(run_.Writer.State().PageNumber);
    } else {
        const PassTitles titles = TitlesOf(run_, names.TitleText, groupLabel);
        content.ExpandedTitle = titles.ExpandedTitle;
        content.HeadingLabel = titles.HeadingLabel;
        if (known(first)) list.AddValueLabels(cb.VarResponses[static_cast<std::size_t>(first)]);
        if (o.Labeling == Labeling::Compressed) groupLabel += " - " + VariableNumberText(run_, group.back());
    }
    content.ChartName = chartWord;
    content.ChartTitle = !content.ExpandedTitle.empty() ? content.ExpandedTitle : groupLabel;

    ResponseSummary summary;
    std::size_t limit = 0;
    // Tested before the pass, so that a label set that is too large costs no reading of the data.
    const bool tooManyLabels = !dichotomy && TooManyValueLabels(list.LabelCount());
    // A pass that fails or stops has dropped its document.
    if (!tooManyLabels && !Count(list, fields, o.DichotomyMark, summary, limit)) return;
    // `limit` is still 0 when Count was skipped or ended on overflow; the two tests before it
    // settle those cases.
    if (tooManyLabels || list.Overflowed() || list.Categories().size() > limit) {
        frame_.FinishWithMessage(content.ExpandedTitle, kTooManyGroupValues);
        return;
    }
    content.Totals.Total = summary.Cases;
    content.Totals.Missing = summary.NoResponseCases;
    content.Totals.Responses = summary.Responses;
    // Each counted answer adds the same weight to one category and to Responses, so the slices
    // make up a whole. Ten cases with 25 answers are divided by 25, not 10.
    content.PieDivisor = summary.Responses;
    // The list gives up its categories here, so every test on it has to come earlier.
    content.Categories = std::move(list.Categories());
    WriteFrequencyPass(run_, frame_, content);
}

} // namespace

void RunMultipleResponseFrequencies(RunContext& run) {
    GroupPass(run).Run();
}
