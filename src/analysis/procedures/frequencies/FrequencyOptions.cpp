/*
 * Reads the option text into FrequencyOptions through a table of rules, one for each two-letter
 * key. The shipped defaults, the stored defaults and the procedure's own text are read in turn
 * into the same struct, so a later text overrides an earlier one and a key it lacks keeps its
 * value. Single variables and multiple-response groups have separate readers, as PB and MX differ
 * between them. The last three functions bypass the readers and search the procedure's text
 * directly.
 */
#include "analysis/procedures/frequencies/FrequencyOptions.h"

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"

namespace {

// ST and SO: the kept count starts again at 0 and is the number after the
// letter when one follows.
void KeptCount(std::string_view value, int& kept) {
    // "F3" keeps 3, "F" alone keeps 0 and "F2.9" keeps 2. The upper bound makes sure the number
    // fits an int before the cast.
    kept = 0;
    if (value.size() > 1) {
        const double n = Val(value.substr(1));
        kept = n > 0 && n < 1e9 ? static_cast<int>(n) : 0;
    }
}

// ST: the kept count, then the sort.
void ReadSortType(FrequencyOptions& o, std::string_view value) {
    // ST and SO write the same count, so the one read last decides, even without a number: SO=D
    // read after ST=F2 sets it back to 0.
    KeptCount(value, o.KeptCount);
    if (value.front() == 'N') o.SortType = FrequencySort::None;
    if (value.front() == 'C') o.SortType = FrequencySort::ByCode;
    if (value.front() == 'F') o.SortType = FrequencySort::ByCount;
}

// SO: the kept count, the order, and N for no sort at all.
void ReadSortOrder(FrequencyOptions& o, std::string_view value) {
    KeptCount(value, o.KeptCount);
    if (value.front() == 'A') o.Descending = false;
    if (value.front() == 'D') o.Descending = true;
    // Undoes a sort chosen by ST but leaves Descending as it was.
    if (value.front() == 'N') o.SortType = FrequencySort::None;
}

// PB: N or R; V (valid cases) only for a multiple-response group.
template <bool multipleResponse> void ReadPercentBase(FrequencyOptions& o, std::string_view value) {
    if (value.front() == 'N') o.Base = PercentBase::Cases;
    if (value.front() == 'R') o.Base = PercentBase::Responses;
    // For a single variable V changes nothing, and the base stays as an earlier text set it.
    if (value.front() == 'V' && multipleResponse) o.Base = PercentBase::ValidCases;
}

// MX (no row of its own): the mark of a dichotomy group's counted answer.
void ReadDichotomyMark(FrequencyOptions& o, std::string_view value) {
    o.DichotomyMark = value.front();
}

// The kind of table is a template argument because the PB rule is a plain function with no place
// to carry a flag.
template <bool multipleResponse> OptionReader<FrequencyOptions> MakeFrequencyReader() {
    OptionReader<FrequencyOptions> reader(kFrequenciesOptionTable);
    reader.Own("ST", ReadSortType)
        .Own("SO", ReadSortOrder)
        .YesNo("ZV", &FrequencyOptions::KeepZeroValues)
        .Letter("TF",
                [](FrequencyOptions& o, char c) {
                    if (c == 'N') o.TableFormat = FrequencyTableFormat::None;
                    if (c == 'A') o.TableFormat = FrequencyTableFormat::Automatic;
                    if (c == 'E') o.TableFormat = FrequencyTableFormat::Expanded;
                    if (c == 'C') o.TableFormat = FrequencyTableFormat::Compressed;
                })
        .YesNo("PN", &FrequencyOptions::PrintNumber)
        .YesNo("CP", &FrequencyOptions::CumulativePercents)
        .FirstDigit("DP", &FrequencyOptions::DecimalPlaces)
        .Labeling("LB", &FrequencyOptions::Labeling)
        .Own("PB", ReadPercentBase<multipleResponse>)
        .InRange(
            "CT", [](FrequencyOptions& o, double n) { o.CriticalT = n; },
            [](FrequencyOptions& o) { o.CriticalT = 0; })
        .YesNo("PC", &FrequencyOptions::PrintCodes)
        .Letter("CC",
                [](FrequencyOptions& o, char c) {
                    o.CategoriesFromData = c == 'D';
                    // Set whatever the letter, so that a CC that was given can be told from
                    // CategoriesFromData being false by default.
                    o.CategoriesChosen = true;
                })
        .InRange(
            "CI", [](FrequencyOptions& o, double n) { o.ConfidenceLevel = n / 100; },
            [](FrequencyOptions& o) { o.ConfidenceLevel = 0; })
        .InRange("FP", &FrequencyOptions::Population)
        .Letter("ME",
                [](FrequencyOptions& o, char c) {
                    if (c == 'N') o.Mean = MeanLine::None;
                    if (c == 'Y') o.Mean = MeanLine::Mean;
                    if (c == 'S') o.Mean = MeanLine::MeanAndDeviation;
                })
        .InRange("M1", [](FrequencyOptions& o, double n) { o.MeanDecimals = static_cast<int>(n); })
        .InRange("MN", &FrequencyOptions::MinimumValid)
        .YesNo("PP", &FrequencyOptions::PercentSymbol)
        .YesNo("ES", &FrequencyOptions::ExtraSpacing)
        .InRange("ZF", [](FrequencyOptions& o, double zoom) { o.Zoom = zoom / 100; })
        .YesNo("TL", &FrequencyOptions::TruncateLabels);
    // Without this rule a single variable's DichotomyMark stays empty.
    if (multipleResponse) reader.Own("MX", ReadDichotomyMark);
    return reader;
}

// Both readers are built at the first call, whichever is asked for, and are shared by later calls.
const OptionReader<FrequencyOptions>& FrequencyReader(bool multipleResponse) {
    static const OptionReader<FrequencyOptions> single = MakeFrequencyReader<false>();
    static const OptionReader<FrequencyOptions> group = MakeFrequencyReader<true>();
    return multipleResponse ? group : single;
}

} // namespace

void ApplyFrequencyOptions(FrequencyOptions& o, std::string_view text, bool localZoom,
                           bool multipleResponse) {
    FrequencyReader(multipleResponse).Read(o, text, localZoom ? 1 : 0);
}

FrequencyOptions ReadFrequencyOptions(std::string_view defaults, std::string_view procedureOptions,
                                      bool localZoom, bool multipleResponse) {
    FrequencyOptions o;
    ApplyFrequencyOptions(o, kShippedFrequencyDefaults, localZoom, multipleResponse);
    ApplyFrequencyOptions(o, defaults, localZoom, multipleResponse);
    // Stands between the two reads so that the procedure can still overrule it: after a stored
    // TF=C, CC=L turns categories from the data off again. A TF=C in the procedure's own text is
    // read later and does not set these two flags.
    if (o.TableFormat == FrequencyTableFormat::Compressed) o.CategoriesFromData = o.CategoriesChosen = true;
    ApplyFrequencyOptions(o, procedureOptions, localZoom, multipleResponse);
    // Comes last because the two options may stand in different texts: a stored CP=Y still cancels
    // the procedure's CI=95.
    if (o.CumulativePercents) o.ConfidenceLevel = 0;
    return o;
}

// The dispatch looks for its texts anywhere in the procedure's own options
// (not in the stored defaults): "OA=N" anywhere wins over "OA=Y".
bool AsksOneAnalysis(std::string_view procedureOptions) {
    return procedureOptions.find("OA=N") == std::string_view::npos &&
           procedureOptions.find("OA=Y") != std::string_view::npos;
}

bool AsksOpenEndedCoding(std::string_view procedureOptions) {
    // No text overrules this one, unlike "OA=N" above: "OE=Y" counts even if "OE=N" is there too.
    return procedureOptions.find("OE=Y") != std::string_view::npos ||
           procedureOptions.find("OE=C") != std::string_view::npos;
}

std::optional<std::string> MultipleResponseValue(std::string_view procedureOptions) {
    const std::size_t at = procedureOptions.find("MR=");
    if (at == std::string_view::npos) return std::nullopt;
    // "PN=Y MR=3,4 CP=Y" gives "3,4 CP=Y". An "MR=" at the very end gives an empty string, which
    // differs from the nullopt of a text without it.
    return std::string(procedureOptions.substr(at + 3));
}
