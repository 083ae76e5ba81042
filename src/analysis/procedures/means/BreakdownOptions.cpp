#include "analysis/procedures/means/BreakdownOptions.h"

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"

namespace {

// In the order the keys are applied.
constexpr std::string_view kKeys[] = {"ST", "SO", "DP", "LB", "PC", "PM", "UL", "OA", "PB", "BL",
                                      "CC", "PP", "L1", "LW", "EW", "CS", "LJ", "ES", "ZF"};

void YesNo(bool& flag, char c) {
    if (c == 'Y') flag = true;
    if (c == 'N') flag = false;
}

void Digit(int& value, char c) {
    if (c >= '0' && c <= '5') value = c - '0';
}

void ApplyKey(BreakdownOptions& o, std::string_view key, std::string_view value, bool localZoom) {
    const char c = value.front();
    const double number = Val(value);
    if (key == "ST") {
        if (c == 'N') o.Sort = BreakdownSort::None;
        if (c == 'C') o.Sort = BreakdownSort::ByCode;
        if (c == 'F') o.Sort = BreakdownSort::ByFrequency;
    } else if (key == "SO") {
        if (c == 'A') o.Descending = false;
        if (c == 'D') o.Descending = true;
    } else if (key == "DP") {
        Digit(o.DecimalPlaces, c);
    } else if (key == "LB") {
        if (c == 'E' || c == 'L') o.Labeling = BreakdownLabel::Question;
        if (c == 'N') o.Labeling = BreakdownLabel::Name;
        if (c == 'C' || c == 'V') o.Labeling = BreakdownLabel::Number;
    } else if (key == "PC") {
        YesNo(o.PrintCodes, c);
    } else if (key == "PM") {
        YesNo(o.PrintMissing, c);
    } else if (key == "PB") {
        if (c == 'N') o.ResponseBase = false;
        if (c == 'R') o.ResponseBase = true;
    } else if (key == "BL") {
        Digit(o.BlankLines, c);
    } else if (key == "CC") {
        if (c == 'L') o.FromData = false;
        if (c == 'D') o.FromData = true;
    } else if (key == "PP") {
        YesNo(o.PercentSign, c);
    } else if (key == "L1") {
        if (number >= 100) o.MaxSubgroups = number;
    } else if (key == "LW") {
        if (number >= 0.5 && number <= 10) o.LabelWidth = number;
    } else if (key == "EW") {
        YesNo(o.ExactWidth, c);
    } else if (key == "CS") {
        if (number > 0 && number <= 3) o.ColumnSpacing = number;
    } else if (key == "LJ") {
        if (c == 'L' || c == 'R' || c == 'C')
            o.Justification = std::string(1, static_cast<char>(c - 'A' + 'a'));
    } else if (key == "ES") {
        YesNo(o.ExtraSpacing, c);
    } else if (key == "ZF") {
        if (localZoom && number >= 25 && number <= 200) o.Zoom = number / 100;
    }
    // UL and OA are accepted and change nothing here.
}

} // namespace

void ApplyBreakdownOptionText(BreakdownOptions& options, std::string_view text, bool localZoom) {
    for (const auto key : kKeys) {
        bool found = false;
        const std::string value = OptionValue(text, key, &found);
        if (!found || value.empty()) continue;
        ApplyKey(options, key, value, localZoom);
    }
}
