#include "analysis/procedures/frequencies/FrequencyOptions.h"

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"

namespace {

// The value of the first item of `code`; empty when there is none or its
// value is empty (a key needs at least one character after its "=").
std::optional<std::string> ItemValue(std::string_view text, std::string_view code) {
    std::optional<std::string> value = FindOptionValue(text, code);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

void YesNo(std::string_view text, std::string_view code, bool& field) {
    if (const auto v = ItemValue(text, code)) {
        if (v->front() == 'Y') field = true;
        if (v->front() == 'N') field = false;
    }
}

// ST and SO: the kept count starts again at 0 and is the number after the
// letter when one follows.
void KeptCount(const std::string& value, int& kept) {
    kept = 0;
    if (value.size() > 1) {
        const double n = Val(std::string_view(value).substr(1));
        kept = n > 0 && n < 1e9 ? static_cast<int>(n) : 0;
    }
}

} // namespace

void ApplyFrequencyOptions(FrequencyOptions& o, std::string_view text, bool localZoom,
                           bool multipleResponse) {
    if (const auto v = ItemValue(text, "ST")) {
        KeptCount(*v, o.KeptCount);
        if (v->front() == 'N') o.SortType = FrequencySort::None;
        if (v->front() == 'C') o.SortType = FrequencySort::ByCode;
        if (v->front() == 'F') o.SortType = FrequencySort::ByCount;
    }
    if (const auto v = ItemValue(text, "SO")) {
        KeptCount(*v, o.KeptCount);
        if (v->front() == 'A') o.Descending = false;
        if (v->front() == 'D') o.Descending = true;
        if (v->front() == 'N') o.SortType = FrequencySort::None;
    }
    YesNo(text, "ZV", o.KeepZeroValues);
    if (const auto v = ItemValue(text, "TF")) {
        switch (v->front()) {
        case 'N':
            o.TableFormat = FrequencyTableFormat::None;
            break;
        case 'A':
            o.TableFormat = FrequencyTableFormat::Automatic;
            break;
        case 'E':
            o.TableFormat = FrequencyTableFormat::Expanded;
            break;
        case 'C':
            o.TableFormat = FrequencyTableFormat::Compressed;
            break;
        default:
            break;
        }
    }
    YesNo(text, "PN", o.PrintNumber);
    YesNo(text, "CP", o.CumulativePercents);
    if (const auto v = ItemValue(text, "DP")) {
        const double n = Val(std::string_view(*v).substr(0, 1));
        if (n >= 0 && n <= 2) o.DecimalPlaces = static_cast<int>(n);
    }
    if (const auto v = ItemValue(text, "LB")) {
        switch (v->front()) {
        case 'E':
        case 'L':
            o.Labeling = FrequencyLabeling::Expanded;
            break;
        case 'N':
            o.Labeling = FrequencyLabeling::Normal;
            break;
        case 'C':
        case 'V':
            o.Labeling = FrequencyLabeling::Compressed;
            break;
        default:
            break;
        }
    }
    if (const auto v = ItemValue(text, "PB")) {
        if (v->front() == 'N') o.Base = PercentBase::Cases;
        if (v->front() == 'R') o.Base = PercentBase::Responses;
        if (v->front() == 'V' && multipleResponse) o.Base = PercentBase::ValidCases;
    }
    if (const auto v = ItemValue(text, "CT")) {
        const double n = Val(*v);
        o.CriticalT = n >= 0.0001 && n <= 1 ? n : 0;
    }
    YesNo(text, "PC", o.PrintCodes);
    if (const auto v = ItemValue(text, "CC")) {
        if (v->front() == 'L') o.CategoriesFromData = false;
        if (v->front() == 'D') o.CategoriesFromData = true;
        if (v->front() == 'L' || v->front() == 'D') o.CategoriesChosen = true;
    }
    if (const auto v = ItemValue(text, "CI")) {
        const double n = Val(*v) / 100;
        o.ConfidenceLevel = n >= 0.0001 && n <= 1 ? n : 0;
    }
    if (const auto v = ItemValue(text, "FP")) {
        const double n = Val(*v);
        if (n > 10) o.Population = n;
    }
    if (const auto v = ItemValue(text, "ME")) {
        if (v->front() == 'N') o.Mean = MeanLine::None;
        if (v->front() == 'Y') o.Mean = MeanLine::Mean;
        if (v->front() == 'S') o.Mean = MeanLine::MeanAndDeviation;
    }
    if (const auto v = ItemValue(text, "M1")) {
        const double n = Val(*v);
        if (n >= 0 && n <= 4) o.MeanDecimals = static_cast<int>(n);
    }
    if (const auto v = ItemValue(text, "MN")) {
        const double n = Val(*v);
        if (n >= 0 && n <= 100) o.MinimumValid = n;
    }
    YesNo(text, "PP", o.PercentSymbol);
    YesNo(text, "ES", o.ExtraSpacing);
    if (const auto v = ItemValue(text, "ZF")) {
        const double n = Val(*v);
        if (localZoom && n >= 25 && n <= 200) o.Zoom = n / 100;
    }
    YesNo(text, "TL", o.TruncateLabels);
    if (multipleResponse) {
        if (const auto v = ItemValue(text, "MX")) o.DichotomyMark = v->front();
    }
}

FrequencyOptions ReadFrequencyOptions(std::string_view defaults, std::string_view procedureOptions,
                                      bool localZoom, bool multipleResponse) {
    FrequencyOptions o;
    ApplyFrequencyOptions(o, kShippedFrequencyDefaults, localZoom, multipleResponse);
    ApplyFrequencyOptions(o, defaults, localZoom, multipleResponse);
    if (o.TableFormat == FrequencyTableFormat::Compressed) o.CategoriesFromData = o.CategoriesChosen = true;
    ApplyFrequencyOptions(o, procedureOptions, localZoom, multipleResponse);
    if (o.CumulativePercents) o.ConfidenceLevel = 0;
    return o;
}

bool AsksOneAnalysis(std::string_view procedureOptions) {
    bool yes = false;
    for (const OptionItem& item : SplitOptionItems(procedureOptions)) {
        if (item.Code != "OA" || item.End <= item.Start + 3) continue;
        const char letter = procedureOptions[item.Start + 3];
        if (letter == 'N') return false;
        if (letter == 'Y') yes = true;
    }
    return yes;
}

bool AsksOpenEndedCoding(std::string_view procedureOptions) {
    for (const OptionItem& item : SplitOptionItems(procedureOptions)) {
        if (item.Code != "OE" || item.End <= item.Start + 3) continue;
        const char letter = procedureOptions[item.Start + 3];
        if (letter == 'Y' || letter == 'C') return true;
    }
    return false;
}

std::optional<std::string> MultipleResponseValue(std::string_view procedureOptions) {
    return FindOptionValue(procedureOptions, "MR");
}
