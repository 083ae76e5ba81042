#include "analysis/procedures/descriptives/DescriptiveOptions.h"

#include <algorithm>

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

constexpr std::string_view kColumnLabels[kStatisticCount] = {
    "Minimum", "Maximum", "Range",  "Sum",      "Mean", "Median",   "Mode",     "Variance",  "SD",
    "SE",      "95% CI",  "99% CI", "Variance", "SD",   "Skewness", "Kurtosis", "Kol/Smir.", "Total"};

// The keys in the order they are applied.
constexpr std::string_view kOptionKeys[] = {"MI", "MA", "RA", "SU", "ME", "MD", "MO", "VA", "SD", "SE", "C5",
                                            "C9", "UV", "US", "SK", "KU", "KS", "QT", "DC", "DP", "OA", "LB",
                                            "ST", "SV", "IL", "FP", "ES", "CS", "LJ", "LW", "EW", "ZF"};

void ApplyYesNo(bool& flag, std::string_view value) {
    if (value.front() == 'Y') flag = true;
    if (value.front() == 'N') flag = false;
}

void ApplyKey(DescriptiveOptions& o, std::string_view key, std::string_view value,
              const OptionTextContext& context) {
    const auto statistic = kStatisticKeys.find(key);
    if (statistic != std::string_view::npos && statistic / 3 < kShowSwitchCount && key != "NC") {
        bool flag = o.Show[statistic / 3];
        ApplyYesNo(flag, value);
        o.Show[statistic / 3] = flag;
        return;
    }
    const double number = Val(value);
    if (key == "QT") {
        ApplyYesNo(o.ShowQuartiles, value);
    } else if (key == "DC") {
        ApplyYesNo(o.ShowIles, value);
    } else if (key == "DP") {
        const char c = value.front();
        const int places = IsDigit(c) ? c - '0' : 0;
        if (places <= 5) o.DecimalPlaces = places;
    } else if (key == "OA") {
        ApplyYesNo(o.OneAnalysis, value);
    } else if (key == "LB") {
        switch (value.front()) {
        case 'E':
        case 'L':
            o.Labeling = LabelingKind::Expanded;
            break;
        case 'N':
            o.Labeling = LabelingKind::Normal;
            break;
        case 'C':
        case 'V':
            o.Labeling = LabelingKind::Compressed;
            break;
        default:
            break;
        }
    } else if (key == "ST") {
        o.StatisticsList = std::string(value);
        if (context.StatisticsListApplies) ParseStatisticsList(o, value);
    } else if (key == "SV") {
        o.SortOrder = 0;
        o.SortFixedRows = 0;
        if (value.front() == 'A') o.SortOrder = 1;
        if (value.front() == 'D') o.SortOrder = 2;
        if (value.size() > 1) {
            const double rows = Fix(Val(value.substr(1)));
            o.SortFixedRows = rows > 0 && rows < 1e9 ? static_cast<int>(rows) : 0;
        }
    } else if (key == "IL") {
        if (number >= 1 && number <= 20) o.IleCount = static_cast<int>(number);
        o.ShowIles = o.IleCount > 1;
    } else if (key == "FP") {
        if (number > 10) o.PopulationSize = ToSingle(number);
    } else if (key == "ES") {
        ApplyYesNo(o.ExtraSpacing, value);
    } else if (key == "CS") {
        if (number > 0 && number <= 3) o.ColumnSpacing = ToSingle(number);
    } else if (key == "LJ") {
        const char c = value.front();
        if (c == 'L' || c == 'R' || c == 'C')
            o.LabelJustification = std::string(1, static_cast<char>(c - 'A' + 'a'));
    } else if (key == "LW") {
        if (number >= 0.5 && number <= 10) o.LabelWidth = ToSingle(number);
    } else if (key == "EW") {
        ApplyYesNo(o.ExactWidth, value);
    } else if (key == "ZF") {
        if (context.LocalZoom && number >= 25 && number <= 200) o.ZoomRatio = number / 100;
    }
}

} // namespace

std::string_view StatisticColumnLabel(int index) {
    return index >= 0 && index < kStatisticCount ? kColumnLabels[index] : std::string_view();
}

void ApplyDescriptiveOptionText(DescriptiveOptions& options, std::string_view text,
                                const OptionTextContext& context) {
    for (const auto key : kOptionKeys) {
        bool found = false;
        const std::string value = OptionValue(text, key, &found);
        if (!found || value.empty()) continue;
        ApplyKey(options, key, value, context);
    }
}

void ParseStatisticsList(DescriptiveOptions& options, std::string_view list) {
    std::fill(options.Show.begin(), options.Show.end(), false);
    const auto open = list.find('(');
    if (open != std::string_view::npos) {
        const auto close = list.find(')', open + 1);
        if (close != std::string_view::npos || list.find(')') != std::string_view::npos)
            list = list.substr(open + 1,
                               close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    }
    if (IsAllBlanks(list)) return;
    options.TableColumns.clear();
    for (;;) {
        const auto code = list.substr(0, 2);
        const auto at = code.size() == 2 ? kStatisticKeys.find(code) : std::string_view::npos;
        if (at != std::string_view::npos && at % 3 == 0) {
            const int index = static_cast<int>(at / 3);
            options.TableColumns.push_back(index);
            if (index < kShowSwitchCount) options.Show[static_cast<std::size_t>(index)] = true;
        }
        const auto blank = list.find(' ');
        const auto comma = list.find(',');
        const auto separator = std::min(blank, comma);
        if (separator == std::string_view::npos) return;
        list.remove_prefix(separator + 1);
    }
}

int EffectiveIleCount(const DescriptiveOptions& options) {
    if (!options.ShowIles) return options.IleCount;
    return options.IleCount >= 2 ? options.IleCount : 10;
}
