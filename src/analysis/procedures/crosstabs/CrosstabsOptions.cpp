#include "analysis/procedures/crosstabs/CrosstabsOptions.h"

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"

namespace {

// The value of the key's item; nothing when the text has none or its value
// is empty.
bool FindValue(std::string_view text, std::string_view key, std::string& value) {
    bool found = false;
    value = OptionValue(text, key, &found);
    return found && !value.empty();
}

void ReadYesNo(std::string_view text, std::string_view key, bool& target) {
    std::string value;
    if (!FindValue(text, key, value)) return;
    if (value[0] == 'Y') target = true;
    if (value[0] == 'N') target = false;
}

// The number at the start of the value, taken when accept() says so.
template <typename Accept>
void ReadNumber(std::string_view text, std::string_view key, double& target, Accept accept) {
    std::string value;
    if (!FindValue(text, key, value)) return;
    const double number = Val(value);
    if (accept(number)) target = number;
}

void ReadJustification(std::string_view text, std::string_view key, std::string& target) {
    std::string value;
    if (!FindValue(text, key, value)) return;
    switch (value[0]) {
    case 'L':
        target = "l";
        break;
    case 'R':
        target = "r";
        break;
    case 'C':
        target = "c";
        break;
    default:
        break;
    }
}

} // namespace

void ReadCrosstabsOptions(std::string_view text, CrosstabsOptions& options, bool localZoom) {
    std::string value;
    ReadYesNo(text, "CP", options.CountPercentTable);
    if (FindValue(text, "PF", value)) {
        // The leading letters among N, R, C and T (at most four).
        int mask = 0;
        for (size_t i = 0; i < value.size() && i < 4; ++i) {
            const char c = value[i];
            if (c == 'N')
                mask |= kCellCount;
            else if (c == 'R')
                mask |= kCellRowPercent;
            else if (c == 'C')
                mask |= kCellColumnPercent;
            else if (c == 'T')
                mask |= kCellTotalPercent;
            else
                break;
        }
        if (mask > 0) options.PrintFormat = mask;
    }
    ReadYesNo(text, "SC", options.SortCodes);
    ReadYesNo(text, "YA", options.YatesCorrection);
    ReadYesNo(text, "ST", options.PrintStatistics);
    ReadYesNo(text, "IA", options.InteractionTable);
    ReadYesNo(text, "RA", options.ResidualTable);
    ReadYesNo(text, "OE", options.ObservedExpectedTable);
    ReadYesNo(text, "EQ", options.Equiweight);
    if (FindValue(text, "CC", value)) {
        if (value[0] == 'L') options.CategoriesFromData = false;
        if (value[0] == 'D') options.CategoriesFromData = true;
    }
    if (FindValue(text, "DP", value)) {
        // Only the first character counts: DP=25 gives 2.
        const double places = Val(value.substr(0, 1));
        if (places >= 1 && places <= 5) options.DecimalPlaces = static_cast<int>(places);
    }
    double limit = options.CategoryLimit;
    ReadNumber(text, "L1", limit, [](double v) { return v >= 100 && v <= 1e9; });
    options.CategoryLimit = static_cast<int>(limit);
    ReadNumber(text, "CS", options.ColumnSpacing, [](double v) { return v > 0 && v <= 3; });
    ReadNumber(text, "CW", options.ColumnWidth, [](double v) { return v >= 0.1 && v <= 3; });
    ReadJustification(text, "LJ", options.LabelJustification);
    ReadJustification(text, "CJ", options.CodeJustification);
    ReadNumber(text, "LW", options.LabelingWidth, [](double v) { return v >= 0.5 && v <= 10; });
    ReadYesNo(text, "EW", options.ExactWidth);
    ReadYesNo(text, "PP", options.PrintPercentSign);
    if (FindValue(text, "LB", value)) {
        if (value[0] == 'E' || value[0] == 'L') options.Labeling = VariableLabeling::Question;
        if (value[0] == 'N') options.Labeling = VariableLabeling::Name;
        if (value[0] == 'C' || value[0] == 'V') options.Labeling = VariableLabeling::Number;
    }
    if (localZoom) {
        double zoom = -1;
        ReadNumber(text, "ZF", zoom, [](double v) { return v >= 25 && v <= 200; });
        if (zoom > 0) options.ZoomFactor = zoom / 100.0;
    }
    ReadYesNo(text, "KY", options.PrintKey);
    ReadYesNo(text, "PC", options.PrintCodes);
    ReadYesNo(text, "LU", options.LabelUnderline);
    ReadYesNo(text, "CU", options.CodeUnderline);
    ReadYesNo(text, "BJ", options.BottomJustification);
    ReadYesNo(text, "ZV", options.KeepZeroCategories);
}
