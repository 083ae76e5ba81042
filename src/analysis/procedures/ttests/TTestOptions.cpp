#include "analysis/procedures/ttests/TTestOptions.h"

#include <cmath>

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"

namespace {

void YesNo(bool& flag, std::string_view value) {
    if (value.front() == 'Y') flag = true;
    if (value.front() == 'N') flag = false;
}

void Labeling(TTestLabeling& labeling, std::string_view value) {
    switch (value.front()) {
    case 'E':
    case 'L':
        labeling = TTestLabeling::Expanded;
        break;
    case 'N':
        labeling = TTestLabeling::Normal;
        break;
    case 'C':
    case 'V':
        labeling = TTestLabeling::Compressed;
        break;
    default:
        break;
    }
}

// DP reads only its first character.
int FirstDigit(std::string_view value) {
    const char c = value.front();
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

template <typename Apply>
void EachItem(std::string_view text, std::initializer_list<std::string_view> codes, Apply apply) {
    for (std::string_view code : codes) {
        bool found = false;
        const std::string value = OptionValue(text, code, &found);
        if (found && !value.empty()) apply(code, std::string_view(value));
    }
}

} // namespace

void ApplyTTestOptionText(TTestOptions& o, std::string_view text, bool localZoom) {
    EachItem(text, {"NP", "DP", "LB", "PP", "CS", "LJ", "LW", "EW", "L1", "ZF"},
             [&](std::string_view code, std::string_view value) {
                 const double number = Val(value);
                 if (code == "NP") {
                     YesNo(o.NonParametric, value);
                 } else if (code == "DP") {
                     const int places = FirstDigit(value);
                     if (places > 0 && places <= 7) o.DecimalPlaces = places;
                 } else if (code == "LB") {
                     Labeling(o.Labeling, value);
                 } else if (code == "PP") {
                     YesNo(o.PercentSign, value);
                 } else if (code == "CS") {
                     if (number > 0 && number <= 3) o.ColumnSpacing = ToSingle(number);
                 } else if (code == "LJ") {
                     const char c = value.front();
                     if (c == 'L' || c == 'R' || c == 'C')
                         o.LabelJustification = std::string(1, static_cast<char>(c - 'A' + 'a'));
                 } else if (code == "LW") {
                     if (number >= 0.5 && number <= 10) o.LabelWidth = ToSingle(number);
                 } else if (code == "EW") {
                     YesNo(o.ExactWidth, value);
                 } else if (code == "L1") {
                     if (number >= 100) o.LabelTableSize = number;
                 } else if (code == "ZF") {
                     if (localZoom && number >= 25 && number <= 200) o.Zoom = number / 100;
                 }
             });
}

int CorrelateOptions::ShownStatistics() const {
    int n = 0;
    for (bool b : Show)
        n += b ? 1 : 0;
    return n;
}

void ApplyCorrelateOptionText(CorrelateOptions& o, std::string_view text, bool localZoom) {
    EachItem(text,
             {"TY", "DS", "SC", "CC", "NC", "SE", "TT", "PR", "CA", "DP", "L1", "CS", "CW", "LW", "EW", "LB",
              "DW", "C1", "ZF"},
             [&](std::string_view code, std::string_view value) {
                 const double number = Val(value);
                 if (code == "TY") {
                     if (value.front() == 'P') o.Spearman = false;
                     if (value.front() == 'S') o.Spearman = true;
                 } else if (code == "DS") {
                     YesNo(o.Descriptives, value);
                 } else if (code == "SC") {
                     YesNo(o.Matrix, value);
                 } else if (code == "CC") {
                     YesNo(o.Show[0], value);
                 } else if (code == "NC") {
                     YesNo(o.Show[1], value);
                 } else if (code == "SE") {
                     YesNo(o.Show[2], value);
                 } else if (code == "TT") {
                     YesNo(o.Show[3], value);
                 } else if (code == "PR") {
                     YesNo(o.Show[4], value);
                 } else if (code == "CA") {
                     YesNo(o.Reliability, value);
                 } else if (code == "DP") {
                     const int places = FirstDigit(value);
                     if (places <= 5) o.DecimalPlaces = places;
                 } else if (code == "CS") {
                     if (number > 0 && number <= 3) o.ColumnSpacing = ToSingle(number);
                 } else if (code == "CW") {
                     if (number >= 0.1 && number <= 3) o.ColumnWidth = ToSingle(number);
                 } else if (code == "LW") {
                     if (number >= 0.25 && number <= 10) o.LabelWidth = ToSingle(number);
                 } else if (code == "LB") {
                     Labeling(o.Labeling, value);
                 } else if (code == "DW") {
                     if (number >= 0.5 && number <= 1.5)
                         o.DataWidth = static_cast<int>(std::nearbyint(number * 1440));
                 } else if (code == "C1") {
                     YesNo(o.BlankLine, value);
                 } else if (code == "ZF") {
                     if (localZoom && number >= 25 && number <= 200) o.Zoom = number / 100;
                 }
                 // L1 and EW are read and have no effect: the tables grow
                 // with the variable list.
             });
}
