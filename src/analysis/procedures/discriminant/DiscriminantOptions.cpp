#include "analysis/procedures/discriminant/DiscriminantOptions.h"

#include <cmath>

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

constexpr std::string_view kKeys[] = {"MS", "DS", "CM", "CO", "IC", "SC", "CV", "GM", "FE", "FR",
                                      "FO", "SL", "PS", "ST", "PR", "PP", "SP", "CC", "LB", "DP",
                                      "CS", "CW", "LW", "EW", "ZF", "DW", "C1", "FH", "CP"};

void YesNo(bool& flag, char c) {
    if (c == 'Y') flag = true;
    if (c == 'N') flag = false;
}

int HalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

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

void ApplyKey(DiscriminantOptions& o, std::string_view key, std::string_view value, bool localZoom) {
    const char c = value.front();
    const double n = Val(value);
    if (key == "MS")
        YesNo(o.MeanSubstitution, c);
    else if (key == "DS") {
        if (c == 'N') o.Descriptives = 0;
        if (c == 'Y') o.Descriptives = 1;
        if (c == 'C') o.Descriptives = 2;
        if (c == 'B') o.Descriptives = 3;
    } else if (key == "CM")
        YesNo(o.ClassificationMatrix, c);
    else if (key == "CO")
        YesNo(o.CoefficientsTable, c);
    else if (key == "SC")
        YesNo(o.SimpleCorrelations, c);
    else if (key == "CV")
        YesNo(o.CanonicalVariables, c);
    else if (key == "GM")
        YesNo(o.GroupMeans, c);
    else if (key == "IC")
        YesNo(o.IncorrectClassifications, c);
    else if (key == "FE") {
        o.FEnter = n;
        o.HasFEnter = true;
    } else if (key == "FR") {
        o.FRemove = n;
        o.HasFRemove = true;
    } else if (key == "FO")
        o.Forced = n;
    else if (key == "SL") {
        o.StepLimit = n;
        o.HasStepLimit = true;
    } else if (key == "PS")
        YesNo(o.PrintSteps, c);
    else if (key == "ST")
        YesNo(o.SummaryTable, c);
    else if (key == "PR")
        YesNo(o.PredictMode, c);
    else if (key == "PP")
        ApplyPriorOption(o, value);
    else if (key == "SP")
        YesNo(o.SaveVariables, c);
    else if (key == "CC") {
        if (c == 'L') o.GroupsFromData = false;
        if (c == 'D') o.GroupsFromData = true;
    } else if (key == "LB") {
        if (c == 'E' || c == 'L') o.Labeling = 1;
        if (c == 'N') o.Labeling = 2;
        if (c == 'C' || c == 'V') o.Labeling = 3;
    } else if (key == "DP") {
        if (n >= 1 && n < 7) o.DecimalPlaces = HalfEven(n);
    } else if (key == "CS") {
        if (n > 0 && n <= 3) o.ColumnSpacing = static_cast<float>(n);
    } else if (key == "CW") {
        if (n >= 0.1 && n <= 3) o.ColumnWidth = static_cast<float>(n);
    } else if (key == "LW") {
        if (n >= 0.25 && n <= 10) o.LabelWidth = static_cast<float>(n);
    } else if (key == "EW")
        YesNo(o.ExtraWidth, c);
    else if (key == "ZF") {
        if (localZoom && n >= 25 && n <= 200) o.Zoom = n / 100;
    } else if (key == "DW") {
        if (n >= 0.5 && n <= 1.5) o.DescriptiveWidth = HalfEven(n * 1440);
    } else if (key == "C1")
        YesNo(o.BlankRowBeforeCorrelations, c);
    else if (key == "FH") {
        if (n == 1 || n == 2 || n == 3) o.SavedVariablesHandling = static_cast<int>(n);
    } else if (key == "CP")
        YesNo(o.CorrelationProbabilities, c);
}

} // namespace

void ApplyPriorOption(DiscriminantOptions& o, std::string_view value) {
    const std::size_t open = value.find('(');
    if (open == std::string_view::npos) {
        const std::size_t end = value.find_first_of(", ");
        if (value.substr(0, end) == "A") o.Priors = PriorMode::GroupSizes;
        return;
    }
    o.Priors = PriorMode::List;
    o.PriorList.clear();
    const std::size_t close = value.find(')', open);
    // Without its closing parenthesis the list is not a list.
    if (close == std::string_view::npos) return;
    std::string list(value.substr(open + 1, close - open - 1));
    // Blank-separated pairs become comma-separated: after each "=" and the
    // blanks that follow it, the next blank or comma ends the value.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] != '=') continue;
        std::size_t j = i + 1;
        while (j < list.size() && list[j] == ' ')
            ++j;
        while (j < list.size() && list[j] != ' ' && list[j] != ',')
            ++j;
        if (j < list.size()) list[j] = ',';
        i = j;
    }
    list += ',';
    std::vector<PriorPair> pairs;
    while (!list.empty() && list.find('=') != std::string::npos) {
        const std::size_t eq = list.find('=');
        const std::size_t comma = list.find(',', eq);
        const std::string code = WithoutCommasAndBlanks(std::string_view(list).substr(0, eq));
        std::string number = WithoutCommasAndBlanks(std::string_view(list).substr(eq + 1, comma - eq - 1));
        if (const std::size_t paren = number.find(')'); paren != std::string::npos) number.resize(paren);
        const bool codeOk =
            code.size() == 1 && ((code[0] >= '1' && code[0] <= '9') || (code[0] >= 'A' && code[0] <= 'Z'));
        if (!codeOk || !IsPositiveNumber(number)) return;
        pairs.push_back(PriorPair{code, Val(number)});
        list.erase(0, comma == std::string::npos ? list.size() : comma + 1);
    }
    o.PriorList = std::move(pairs);
}

void ApplyDiscriminantOptionText(DiscriminantOptions& options, std::string_view text, bool localZoom) {
    for (const auto key : kKeys) {
        bool found = false;
        const std::string value = OptionValue(text, key, &found);
        if (!found || value.empty()) continue;
        ApplyKey(options, key, value, localZoom);
    }
}

DiscriminantSettings SettingsOf(const DiscriminantOptions& o) {
    DiscriminantSettings s;
    if (o.HasFEnter) s.FEnter = o.FEnter;
    if (o.HasFRemove)
        s.FRemove = o.FRemove;
    else
        s.FRemove = s.FEnter - 0.1;
    s.Forced = o.Forced > 0 ? static_cast<int>(std::min(o.Forced, 1e6)) : 0;
    if (o.HasStepLimit && o.StepLimit >= 1) s.StepLimit = static_cast<int>(std::min(o.StepLimit, 1e6));
    if (o.DecimalPlaces > 0) s.DecimalPlaces = o.DecimalPlaces;
    if (o.ColumnSpacing > 0) s.ColumnSpacing = o.ColumnSpacing;
    if (o.ColumnWidth > 0) s.ColumnWidth = o.ColumnWidth;
    if (o.LabelWidth > 0) s.LabelWidth = o.LabelWidth;
    if (o.DescriptiveWidth > 0) s.DescriptiveWidth = o.DescriptiveWidth;
    return s;
}
