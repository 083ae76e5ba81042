#include "analysis/procedures/frequencies/OneAnalysisOptions.h"

#include <optional>
#include <vector>

#include "analysis/options/OptionText.h"
#include "analysis/procedures/frequencies/FrequencyOptions.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

std::optional<std::string> ItemValue(std::string_view text, std::string_view code) {
    std::optional<std::string> value = FindOptionValue(text, code);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

void Letters(std::string_view text, std::string_view code, std::string_view letters, int& field) {
    const auto v = ItemValue(text, code);
    if (!v) return;
    const std::size_t at = letters.find(v->front());
    if (at != std::string_view::npos) field = static_cast<int>(at);
}

void NumberInRange(std::string_view text, std::string_view code, double low, double high, double& field) {
    const auto v = ItemValue(text, code);
    if (!v) return;
    const double n = Val(*v);
    if (n >= low && n <= high) field = n;
}

void Justification(std::string_view text, std::string_view code, char& field) {
    const auto v = ItemValue(text, code);
    if (!v) return;
    if (v->front() == 'L') field = 'l';
    if (v->front() == 'R') field = 'r';
    if (v->front() == 'C') field = 'c';
}

} // namespace

void ApplyOneAnalysisOptions(OneAnalysisOptions& o, std::string_view text, bool localZoom) {
    Letters(text, "ST", "NCF", o.SortType);
    Letters(text, "SO", "AD", o.SortOrder);
    Letters(text, "ZV", "NY", o.ZeroValues);
    Letters(text, "TF", "NAEC", o.TableFormat);
    if (const auto v = ItemValue(text, "DP")) {
        const double n = Val(std::string_view(*v).substr(0, 1));
        if (n >= 0 && n <= 2) o.DecimalPlaces = static_cast<int>(n);
    }
    Letters(text, "OA", "NY", o.OneAnalysis);
    if (const auto v = ItemValue(text, "LB")) {
        const char c = v->front();
        if (c == 'E' || c == 'L') o.Labeling = 1;
        if (c == 'N') o.Labeling = 2;
        if (c == 'C' || c == 'V') o.Labeling = 3;
    }
    if (const auto v = ItemValue(text, "PF")) {
        o.PrintCounts = 0;
        o.PrintPercents = 0;
        for (std::size_t i = 0; i < v->size() && i < 2; ++i) {
            const char c = (*v)[i];
            if (c == 'N') o.PrintCounts = 1;
            if (c == 'R' || c == 'P') o.PrintPercents = 1;
        }
        if (o.PrintCounts == 0 && o.PrintPercents == 0) o.PrintCounts = o.PrintPercents = 1;
    }
    Letters(text, "PT", "NY", o.PrintTotal);
    if (const auto v = ItemValue(text, "CT")) {
        const float n = ToSingle(Val(*v));
        o.CriticalT = n >= ToSingle(0.0001) && n <= 1 ? n : 0;
    }
    Letters(text, "PC", "NY", o.PrintCodes);
    Letters(text, "PB", "NR", o.PercentBase);
    Letters(text, "CC", "LD", o.CategoryCreation);
    if (const auto v = ItemValue(text, "SV")) {
        o.SortVariables = 0;
        o.SortKeptRows = 0;
        if (v->size() > 1) {
            const double n = Val(std::string_view(*v).substr(1));
            o.SortKeptRows = n > 0 && n < 1e9 ? static_cast<int>(n) : 0;
        }
        if (v->front() == 'A') o.SortVariables = 1;
        if (v->front() == 'D') o.SortVariables = 2;
    }
    if (const auto v = ItemValue(text, "MR")) {
        if (v->front() == 'Y')
            o.MultipleResponseAll = 1;
        else
            o.MultipleResponseGroups.push_back(*v);
    }
    if (const auto v = ItemValue(text, "LW")) {
        const double n = Val(*v);
        if (n >= 0.5 && n <= 10) o.LabelWidth = ToSingle(n);
    }
    Letters(text, "EW", "NY", o.ExactWidth);
    if (const auto v = ItemValue(text, "SH")) {
        o.SupplementalHeading.clear();
        if (v->size() > 1 && v->front() == '"') {
            const std::size_t close = v->find('"', 1);
            if (close != std::string::npos) o.SupplementalHeading = v->substr(0, close + 1);
        }
    }
    Letters(text, "PP", "NY", o.PercentSymbol);
    NumberInRange(text, "MD", 0, 100, o.MinimumDenominator);
    Letters(text, "ME", "NYS", o.PrintMean);
    if (const auto v = ItemValue(text, "MC")) {
        if (v->front() == 'L') o.MeanColumnPosition = 0;
        if (v->front() == 'F') o.MeanColumnPosition = 1;
    }
    NumberInRange(text, "BL", 0, 10, o.BlankLines);
    if (const auto v = ItemValue(text, "CS")) {
        const double n = Val(*v);
        if (n > 0 && n <= 3) o.ColumnSpacing = n;
    }
    if (const auto v = ItemValue(text, "CW")) {
        const double n = Val(*v);
        if (n >= 0.1 && n <= 3) o.ColumnWidth = ToSingle(n);
    }
    NumberInRange(text, "S1", 0, 10, o.HeadingBlankLines);
    Justification(text, "LJ", o.LabelJustification);
    Justification(text, "CJ", o.CodeJustification);
    Letters(text, "ES", "NY", o.ExtraSpacing);
    if (const auto v = ItemValue(text, "M1")) {
        const double n = Val(*v);
        if (n >= 0 && n <= 4) o.MeanDecimals = static_cast<int>(n);
    }
    if (const auto v = ItemValue(text, "ZF")) {
        const double n = Val(*v);
        if (localZoom && n >= 25 && n <= 200) o.TableZoom = n / 100;
    }
}

OneAnalysisOptions ReadOneAnalysisOptions(std::string_view defaults, std::string_view procedureOptions,
                                          bool localZoom, double printZoom) {
    OneAnalysisOptions o;
    o.TableZoom = printZoom;
    ApplyOneAnalysisOptions(o, kShippedFrequencyDefaults, localZoom);
    ApplyOneAnalysisOptions(o, defaults, localZoom);
    ApplyOneAnalysisOptions(o, procedureOptions, localZoom);

    std::string& heading = o.SupplementalHeading;
    if (!heading.empty()) {
        heading.erase(0, 1);
        heading = RTrim(heading);
        if (!heading.empty()) heading.pop_back();
    }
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
    const std::size_t at = list.find(group);
    if (at == std::string::npos) return;
    std::vector<std::size_t> commas;
    for (std::size_t i = at + 1; i + 1 < at + group.size(); ++i)
        if (list[i] == ',') commas.push_back(i);
    for (auto it = commas.rbegin(); it != commas.rend(); ++it)
        list.insert(*it + 1, "-");
}

} // namespace

void MarkMultipleResponseRuns(std::string_view value, std::string& itemList, std::string& procedureVarList) {
    std::string items = "," + itemList;
    std::string vars = "," + procedureVarList + ",";
    // "V"s out, no blanks beside a "-", other blanks become commas.
    std::string v;
    for (char c : value)
        if (c != 'V') v += c;
    std::string text;
    for (std::size_t i = 0; i < v.size(); ++i) {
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
        if (tooLong || group.empty()) continue;
        group += ",";
        MarkRun(items, group);
        MarkRun(vars, group);
    }
    itemList = items.substr(1);
    procedureVarList = vars.substr(1, vars.size() - 2);
}
