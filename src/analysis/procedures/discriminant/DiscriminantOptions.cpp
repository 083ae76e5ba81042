/*
 * Reads the option texts of a discriminant run into one options structure and turns that into the
 * settings the run works with. A table-driven reader takes most keys straight into fields, while
 * the prior probabilities, the descriptive width and the saved-variables choice have parsers of
 * their own. Texts can be applied one after another to the same structure, and a later one changes
 * what it gives. SettingsOf comes last, because zeros and the Has flags still mean "not given"
 * until then.
 */
#include "analysis/procedures/discriminant/DiscriminantOptions.h"

#include <cmath>

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// Rounds in the current floating-point mode, by default halves to the even number: 2.5 gives 2 and
// 3.5 gives 4.
int HalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Signs, exponents and blanks are refused: ".5" passes, while "-1", "1e3", "0" and a lone "." do
// not.
bool IsPositiveNumber(std::string_view text) {
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.')
            return false;
    }
    return digit && Val(text) > 0;
}

std::string WithoutCommasAndBlanks(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c != ',' && c != ' ') out += c;
    return out;
}

// DW (no row): the data columns of the descriptive tables, .5 to 1.5
// inches, in twips.
void ReadDescriptiveWidth(DiscriminantOptions& o, std::string_view value) {
    const double n = Val(value);
    // There are 1440 twips to the inch, so 0.75 gives 1080. A width outside the limits leaves the
    // earlier one in place.
    if (n >= 0.5 && n <= 1.5) o.DescriptiveWidth = HalfEven(n * 1440);
}

// FH (no row): 1 never merge, 2 ask, 3 merge.
void ReadSavedHandling(DiscriminantOptions& o, std::string_view value) {
    const double n = Val(value);
    // The comparison is made before the conversion, so 2.5 is refused instead of being cut to 2.
    if (n == 1 || n == 2 || n == 3) o.SavedVariablesHandling = static_cast<int>(n);
}

const OptionReader<DiscriminantOptions>& DiscriminantReader() {
    // Built at the first call and shared by later ones; it holds the keys and where they go, while
    // the values go into the options passed to Read.
    static const OptionReader<DiscriminantOptions> reader =
        OptionReader<DiscriminantOptions>(kDiscriminantOptionTable)
            .YesNo("MS", &DiscriminantOptions::MeanSubstitution)
            .LetterIndex("DS", &DiscriminantOptions::Descriptives)
            .YesNo("CM", &DiscriminantOptions::ClassificationMatrix)
            .YesNo("CO", &DiscriminantOptions::CoefficientsTable)
            .YesNo("IC", &DiscriminantOptions::IncorrectClassifications)
            .YesNo("SC", &DiscriminantOptions::SimpleCorrelations)
            .YesNo("CV", &DiscriminantOptions::CanonicalVariables)
            .YesNo("GM", &DiscriminantOptions::GroupMeans)
            // The settings tell a given F or step limit from none.
            .InRange("FE",
                     [](DiscriminantOptions& o, double f) {
                         o.FEnter = f;
                         o.HasFEnter = true;
                     })
            .InRange("FR",
                     [](DiscriminantOptions& o, double f) {
                         o.FRemove = f;
                         o.HasFRemove = true;
                     })
            .InRange("FO", &DiscriminantOptions::Forced)
            .InRange("SL",
                     [](DiscriminantOptions& o, double steps) {
                         o.StepLimit = steps;
                         o.HasStepLimit = true;
                     })
            .YesNo("PS", &DiscriminantOptions::PrintSteps)
            .YesNo("ST", &DiscriminantOptions::SummaryTable)
            .YesNo("PR", &DiscriminantOptions::PredictMode)
            .Own("PP", ApplyPriorOption)
            .YesNo("SP", &DiscriminantOptions::SaveVariables)
            .Letter("CC", [](DiscriminantOptions& o, char c) { o.GroupsFromData = c == 'D'; })
            .Labeling("LB", &DiscriminantOptions::Labeling)
            .InRange("DP", [](DiscriminantOptions& o, double places) { o.DecimalPlaces = HalfEven(places); })
            .InRange("CS", &DiscriminantOptions::ColumnSpacing)
            .InRange("CW", &DiscriminantOptions::ColumnWidth)
            .InRange("LW", &DiscriminantOptions::LabelWidth)
            .YesNo("EW", &DiscriminantOptions::ExtraWidth)
            .InRange("ZF", [](DiscriminantOptions& o, double zoom) { o.Zoom = zoom / 100; })
            .Own("DW", ReadDescriptiveWidth)
            .YesNo("C1", &DiscriminantOptions::BlankRowBeforeCorrelations)
            .Own("FH", ReadSavedHandling)
            .YesNo("CP", &DiscriminantOptions::CorrelationProbabilities);
    return reader;
}

} // namespace

void ApplyPriorOption(DiscriminantOptions& o, std::string_view value) {
    const std::size_t open = value.find('(');
    if (open == std::string_view::npos) {
        // The value may run on into the rest of the option text, so it ends at the first comma or
        // blank: "A, SP=Y" is read as "A".
        const std::size_t end = value.find_first_of(", ");
        if (value.substr(0, end) == "A") o.Priors = PriorMode::GroupSizes;
        return;
    }
    // The mode is set and the old list cleared before anything is checked. A list refused further
    // down therefore leaves the List mode with no pairs, not the pairs of an earlier text.
    o.Priors = PriorMode::List;
    o.PriorList.clear();
    const std::size_t close = value.find(')', open);
    // Without its closing parenthesis the list is not a list.
    if (close == std::string_view::npos) return;
    std::string list(value.substr(open + 1, close - open - 1));
    // Blank-separated pairs become comma-separated: after each "=" and the
    // blanks that follow it, the next blank or comma ends the value.
    for (std::size_t i = 0; i < list.size(); ++i) {
        // "1=.5 2= .3 3=.2" becomes "1=.5,2= .3,3=.2": the blank after the second "=" is passed
        // over, and the one after its value becomes the comma.
        if (list[i] != '=') continue;
        std::size_t j = i + 1;
        while (j < list.size() && list[j] == ' ')
            ++j;
        while (j < list.size() && list[j] != ' ' && list[j] != ',')
            ++j;
        if (j < list.size()) list[j] = ',';
        i = j;
    }
    // Ends the last pair like the others, so the loop below needs no special case for it.
    list += ',';
    std::vector<PriorPair> pairs;
    while (!list.empty() && list.find('=') != std::string::npos) {
        const std::size_t eq = list.find('=');
        const std::size_t comma = list.find(',', eq);
        // Stray commas and blanks before a code drop out here, so "1=.5, 2=.5" yields the codes
        // "1" and "2".
        const std::string code = WithoutCommasAndBlanks(std::string_view(list).substr(0, eq));
        std::string number = WithoutCommasAndBlanks(std::string_view(list).substr(eq + 1, comma - eq - 1));
        if (const std::size_t paren = number.find(')'); paren != std::string::npos) number.resize(paren);
        const bool codeOk =
            code.size() == 1 && ((code[0] >= '1' && code[0] <= '9') || (code[0] >= 'A' && code[0] <= 'Z'));
        // One bad pair refuses the whole list: the pairs reach the options only after the loop has
        // ended.
        if (!codeOk || !IsPositiveNumber(number)) return;
        pairs.push_back(PriorPair{code, Val(number)});
        list.erase(0, comma == std::string::npos ? list.size() : comma + 1);
    }
    o.PriorList = std::move(pairs);
}

void ApplyDiscriminantOptionText(DiscriminantOptions& options, std::string_view text, bool localZoom) {
    DiscriminantReader().Read(options, text, localZoom ? 1 : 0);
}

DiscriminantSettings SettingsOf(const DiscriminantOptions& o) {
    DiscriminantSettings s;
    if (o.HasFEnter) s.FEnter = o.FEnter;
    if (o.HasFRemove)
        s.FRemove = o.FRemove;
    else
        s.FRemove = s.FEnter - 0.1;
    // The cap comes before the conversion, as a double beyond the range of int has no defined
    // result.
    s.Forced = o.Forced > 0 ? static_cast<int>(std::min(o.Forced, 1e6)) : 0;
    // A limit below one step falls back to the default of 1000.
    if (o.HasStepLimit && o.StepLimit >= 1) s.StepLimit = static_cast<int>(std::min(o.StepLimit, 1e6));
    // Zero stands for "not given" in this and the following fields, so the default in the settings
    // stays.
    if (o.DecimalPlaces > 0) s.DecimalPlaces = o.DecimalPlaces;
    if (o.ColumnSpacing > 0) s.ColumnSpacing = o.ColumnSpacing;
    if (o.ColumnWidth > 0) s.ColumnWidth = o.ColumnWidth;
    if (o.LabelWidth > 0) s.LabelWidth = o.LabelWidth;
    if (o.DescriptiveWidth > 0) s.DescriptiveWidth = o.DescriptiveWidth;
    return s;
}
