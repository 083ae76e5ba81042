/*
 * Builds the options of a one-analysis table from option texts and marks multiple-response runs in
 * variable lists. ReadOneAnalysisOptions applies the shipped defaults, the given defaults and the
 * procedure's options in that order to one options object, then settles values that depend on each
 * other. The texts go through a shared reader that ties each two-character code to a field or to
 * one of the small handlers here. MarkMultipleResponseRuns is separate: it edits the two lists it
 * is given in place.
 */
#include "analysis/procedures/frequencies/OneAnalysisOptions.h"

#include <optional>
#include <vector>

#include "analysis/options/OptionReader.h"
#include "analysis/procedures/frequencies/FrequencyOptions.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// PF: counts (N) and percents (R or P) among the first two letters; neither
// prints both.
void ReadPrintFormat(OneAnalysisOptions& o, std::string_view value) {
    // Both flags are cleared first so that a later text replaces an earlier choice instead of
    // adding to it. "N" prints counts alone, "NR" both, and a value with none of the three letters
    // also both.
    o.PrintCounts = 0;
    o.PrintPercents = 0;
    for (std::size_t i = 0; i < value.size() && i < 2; ++i) {
        const char c = value[i];
        if (c == 'N') o.PrintCounts = 1;
        if (c == 'R' || c == 'P') o.PrintPercents = 1;
    }
    if (o.PrintCounts == 0 && o.PrintPercents == 0) o.PrintCounts = o.PrintPercents = 1;
}

// SV: the kept rows after the letter, then A or D (another letter: no sort).
void ReadSortVariables(OneAnalysisOptions& o, std::string_view value) {
    o.SortVariables = 0;
    o.SortKeptRows = 0;
    if (value.size() > 1) {
        // "A3" sets SortVariables to 1 and keeps 3 rows. The upper bound keeps the cast within the
        // range of int; a count outside the limits becomes 0.
        const double n = Val(value.substr(1));
        o.SortKeptRows = n > 0 && n < 1e9 ? static_cast<int>(n) : 0;
    }
    if (value.front() == 'A') o.SortVariables = 1;
    if (value.front() == 'D') o.SortVariables = 2;
}

// MR: Y for the whole list, else one more text of groups.
void ReadMultipleResponse(OneAnalysisOptions& o, std::string_view value) {
    if (value.front() == 'Y')
        o.MultipleResponseAll = 1;
    else
        o.MultipleResponseGroups.emplace_back(value);
}

// S1 has no row: 0 to 10 blank lines under the heading.
void ReadHeadingBlankLines(OneAnalysisOptions& o, std::string_view value) {
    const double n = Val(value);
    // A number outside the range leaves the earlier setting in place.
    if (n >= 0 && n <= 10) o.HeadingBlankLines = n;
}

// SH: the quoted text with its quotes (a value without a closing quote
// clears it).
void ReadSupplementalHeading(OneAnalysisOptions& o, std::string_view value) {
    // Text after the closing quote is dropped. The quotes stay on until ReadOneAnalysisOptions
    // removes them, once the last text is read.
    o.SupplementalHeading.clear();
    if (value.size() > 1 && value.front() == '"') {
        const std::size_t close = value.find('"', 1);
        if (close != std::string_view::npos) o.SupplementalHeading = value.substr(0, close + 1);
    }
}

// Works for capitals A to Z only, by shifting the code: 'L' becomes 'l'. The layout functions
// compare justification with small letters, hence the conversion.
char LowerLetter(char c) {
    return static_cast<char>(c - 'A' + 'a');
}

const OptionReader<OneAnalysisOptions>& OneAnalysisReader() {
    // Built on the first call and reused afterwards, so the chain below runs once.
    static const OptionReader<OneAnalysisOptions> reader =
        OptionReader<OneAnalysisOptions>(kFrequenciesOptionTable)
            .LetterIndex("ST", &OneAnalysisOptions::SortType)
            .LetterIndex("SO", &OneAnalysisOptions::SortOrder)
            .LetterIndex("ZV", &OneAnalysisOptions::ZeroValues)
            .LetterIndex("TF", &OneAnalysisOptions::TableFormat)
            .FirstDigit("DP", &OneAnalysisOptions::DecimalPlaces)
            .LetterIndex("OA", &OneAnalysisOptions::OneAnalysis)
            .Labeling("LB", &OneAnalysisOptions::Labeling)
            .Own("PF", ReadPrintFormat)
            .LetterIndex("PT", &OneAnalysisOptions::PrintTotal)
            .InRangeAsSingle("CT", &OneAnalysisOptions::CriticalT,
                             [](OneAnalysisOptions& o) { o.CriticalT = 0; })
            .LetterIndex("PC", &OneAnalysisOptions::PrintCodes)
            .LetterIndex("PB", &OneAnalysisOptions::PercentBase)
            .LetterIndex("CC", &OneAnalysisOptions::CategoryCreation)
            .Own("SV", ReadSortVariables)
            .Own("MR", ReadMultipleResponse)
            .InRange("LW", &OneAnalysisOptions::LabelWidth)
            .LetterIndex("EW", &OneAnalysisOptions::ExactWidth)
            .Own("SH", ReadSupplementalHeading)
            .LetterIndex("PP", &OneAnalysisOptions::PercentSymbol)
            .InRange("MD", [](OneAnalysisOptions& o, double n) { o.MinimumDenominator = n; })
            .LetterIndex("ME", &OneAnalysisOptions::PrintMean)
            .Letter("MC",
                    [](OneAnalysisOptions& o, char c) {
                        // Letters other than L and F leave the position unchanged.
                        if (c == 'L') o.MeanColumnPosition = 0;
                        if (c == 'F') o.MeanColumnPosition = 1;
                    })
            .InRange("BL", &OneAnalysisOptions::BlankLines)
            .InRange("CS", &OneAnalysisOptions::ColumnSpacing)
            .InRange("CW", &OneAnalysisOptions::ColumnWidth)
            .Own("S1", ReadHeadingBlankLines)
            .Letter("LJ", [](OneAnalysisOptions& o, char c) { o.LabelJustification = LowerLetter(c); })
            .Letter("CJ", [](OneAnalysisOptions& o, char c) { o.CodeJustification = LowerLetter(c); })
            .LetterIndex("ES", &OneAnalysisOptions::ExtraSpacing)
            .InRange("M1", [](OneAnalysisOptions& o, double n) { o.MeanDecimals = static_cast<int>(n); })
            .InRange("ZF", [](OneAnalysisOptions& o, double zoom) { o.TableZoom = zoom / 100; });
    return reader;
}

} // namespace

void ApplyOneAnalysisOptions(OneAnalysisOptions& o, std::string_view text, bool localZoom) {
    OneAnalysisReader().Read(o, text, localZoom ? 1 : 0);
}

OneAnalysisOptions ReadOneAnalysisOptions(std::string_view defaults, std::string_view procedureOptions,
                                          bool localZoom, double printZoom) {
    OneAnalysisOptions o;
    // Set before the texts are applied, so that a ZF among them can override it. ZF is a
    // percentage: 150 becomes 1.5.
    o.TableZoom = printZoom;
    // The order gives precedence: what a later text sets overwrites what an earlier one set.
    ApplyOneAnalysisOptions(o, kShippedFrequencyDefaults, localZoom);
    ApplyOneAnalysisOptions(o, defaults, localZoom);
    ApplyOneAnalysisOptions(o, procedureOptions, localZoom);

    std::string& heading = o.SupplementalHeading;
    if (!heading.empty()) {
        // Takes off the opening quote, then trailing blanks, then the closing quote: "Age" in
        // quotes becomes plain Age, and a pair of quotes with nothing between becomes empty.
        heading.erase(0, 1);
        heading = RTrim(heading);
        if (!heading.empty()) heading.pop_back();
    }
    // These corrections must follow the last text, or an option could undo them. Without a mean
    // column its position goes back to 0, sort type 2 is treated as 0, and the table format is 0
    // whatever TF said.
    if (o.PrintMean == 0) o.MeanColumnPosition = 0;
    if (o.SortType == 2) o.SortType = 0;
    o.TableFormat = 0;
    return o;
}

std::string OneAnalysisPercentSign(const OneAnalysisOptions& o) {
    return o.PercentSymbol == 1 ? "%" : "";
}

namespace {

// Marks the run of `group` (",5,6,") in a comma-led list.
void MarkRun(std::string& list, const std::string& group) {
    // Only the first occurrence is marked. The search includes the commas on both sides, so 5
    // can't match inside 15. In ",4,5,6,7," the group ",5,6," gives ",4,5,-6,7,": the "-" goes
    // before every member but the first.
    const std::size_t at = list.find(group);
    if (at == std::string::npos) return;
    std::vector<std::size_t> commas;
    for (std::size_t i = at + 1; i + 1 < at + group.size(); ++i)
        if (list[i] == ',') commas.push_back(i);
    // Inserting from the back keeps the comma positions still to be used valid.
    for (auto it = commas.rbegin(); it != commas.rend(); ++it)
        list.insert(*it + 1, "-");
}

} // namespace

// Expands each parenthesised group of the value into a comma list and marks it in both lists where
// its numbers stand side by side in the same order. With the value "(V5-V6)", a procedureVarList
// of "4,5,6,7" becomes "4,5,-6,7". A group not found as such a run changes nothing.
void MarkMultipleResponseRuns(std::string_view value, std::string& itemList, std::string& procedureVarList) {
    // The leading comma lets a run match at the start of the list. No closing comma is added here,
    // so a run at the end of itemList matches only if that list already ends with one.
    std::string items = "," + itemList;
    std::string vars = "," + procedureVarList + ",";
    // "V"s out, no blanks beside a "-", other blanks become commas.
    std::string v;
    for (char c : value)
        if (c != 'V') v += c;
    std::string text;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // "(V5 - V7)" ends up as "(5-7)" and "(V1 V2)" as "(1,2)".
        if (v[i] == ' ' && i + 1 < v.size() && v[i + 1] == '-') continue;
        if (v[i] == ' ' && !text.empty() && text.back() == '-') continue;
        text += v[i] == ' ' ? ',' : v[i];
    }
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ',') {
            ++i;
            continue;
        }
        // Parsing stops at the first thing that isn't a group or at a missing parenthesis; groups
        // already marked stay marked.
        if (text[i] != '(') break;
        const std::size_t close = text.find(')', i + 1);
        if (close == std::string::npos) break;
        const std::string_view inside = std::string_view(text).substr(i + 1, close - i - 1);
        i = close + 1;
        std::string group;
        std::size_t k = 0;
        bool tooLong = false;
        while (k < inside.size()) {
            if (!IsDigit(inside[k])) {
                ++k;
                continue;
            }
            std::size_t end = k;
            while (end < inside.size() && IsDigit(inside[end]))
                ++end;
            const double n = Val(inside.substr(k, end - k));
            k = end;
            // A single number is a range of one, so both forms share the loop below. A range whose
            // end is below its start adds no numbers.
            double m = n;
            if (k < inside.size() && inside[k] == '-') {
                std::size_t to = k + 1;
                while (to < inside.size() && IsDigit(inside[to]))
                    ++to;
                m = Val(inside.substr(k + 1, to - k - 1));
                k = to;
            }
            // A group longer than the list can never be a run of it.
            if (m - n > static_cast<double>(items.size())) {
                tooLong = true;
                break;
            }
            for (double x = n; x <= m; ++x)
                group += "," + NumberToText(x);
        }
        // A group that is too long or has no numbers is passed over, and the next one is still
        // read.
        if (tooLong || group.empty()) continue;
        group += ",";
        MarkRun(items, group);
        MarkRun(vars, group);
    }
    // Takes off just the commas added at the top: one from the items, one at each end of the
    // variables.
    itemList = items.substr(1);
    procedureVarList = vars.substr(1, vars.size() - 2);
}
