#include "analysis/procedures/ttests/TTestOptions.h"

#include <cmath>

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"

namespace {

// LB of TTEST and CORRELATE: the row's letters, and the older L (expanded)
// and V (compressed).
template <typename Options> void ReadLabeling(Options& o, std::string_view value) {
    switch (value.front()) {
    case 'E':
    case 'L':
        o.Labeling = TTestLabeling::Expanded;
        break;
    case 'N':
        o.Labeling = TTestLabeling::Normal;
        break;
    case 'C':
    case 'V':
        o.Labeling = TTestLabeling::Compressed;
        break;
    default:
        break;
    }
}

// CS: above 0 and up to 3 inches (the rows: .01 to 2).
template <typename Options> void ReadColumnSpacing(Options& o, std::string_view value) {
    const double number = Val(value);
    if (number > 0 && number <= 3) o.ColumnSpacing = ToSingle(number);
}

// TTEST's DP: the first character, 1 to 7 (the row: 0 to 5).
void ReadTTestPlaces(TTestOptions& o, std::string_view value) {
    const int places = FirstDigitOf(value);
    if (places > 0 && places <= 7) o.DecimalPlaces = places;
}

// LW: .5 to 10 inches (the row: .5 to 6).
void ReadTTestLabelWidth(TTestOptions& o, std::string_view value) {
    const double number = Val(value);
    if (number >= 0.5 && number <= 10) o.LabelWidth = ToSingle(number);
}

// L1: the value labels of the grouping variable are held from 100 on.
void ReadLabelTableSize(TTestOptions& o, std::string_view value) {
    const double number = Val(value);
    if (number >= 100) o.LabelTableSize = number;
}

const OptionReader<TTestOptions>& TTestReader() {
    static const OptionReader<TTestOptions> reader =
        OptionReader<TTestOptions>("TT")
            .YesNo("NP", &TTestOptions::NonParametric)
            .Own("DP", ReadTTestPlaces)
            .Own("LB", ReadLabeling<TTestOptions>)
            .YesNo("PP", &TTestOptions::PercentSign)
            .Own("CS", ReadColumnSpacing<TTestOptions>)
            .Letter("LJ",
                    [](TTestOptions& o, char c) {
                        o.LabelJustification = std::string(1, static_cast<char>(c - 'A' + 'a'));
                    })
            .Own("LW", ReadTTestLabelWidth)
            .YesNo("EW", &TTestOptions::ExactWidth)
            .Own("L1", ReadLabelTableSize)
            .InRange("ZF", [](TTestOptions& o, double zoom) { o.Zoom = zoom / 100; });
    return reader;
}

// CORRELATE's DP: the first character, up to 5 (the row: 1 to 5).
void ReadCorrelatePlaces(CorrelateOptions& o, std::string_view value) {
    const int places = FirstDigitOf(value);
    if (places <= 5) o.DecimalPlaces = places;
}

// CW: .1 to 3 inches (the row: .25 to 7).
void ReadColumnWidth(CorrelateOptions& o, std::string_view value) {
    const double number = Val(value);
    if (number >= 0.1 && number <= 3) o.ColumnWidth = ToSingle(number);
}

// LW: .25 to 10 inches.
void ReadCorrelateLabelWidth(CorrelateOptions& o, std::string_view value) {
    const double number = Val(value);
    if (number >= 0.25 && number <= 10) o.LabelWidth = ToSingle(number);
}

// DW: the data columns of the table of variables, .5 to 1.5 inches, in twips.
void ReadDataWidth(CorrelateOptions& o, std::string_view value) {
    const double number = Val(value);
    if (number >= 0.5 && number <= 1.5) o.DataWidth = static_cast<int>(std::nearbyint(number * 1440));
}

// L1 and EW are not read: the tables grow with the variable list.
const OptionReader<CorrelateOptions>& CorrelateReader() {
    static const OptionReader<CorrelateOptions> reader =
        OptionReader<CorrelateOptions>("CO")
            .Letter("TY", [](CorrelateOptions& o, char c) { o.Spearman = c == 'S'; })
            .YesNo("DS", &CorrelateOptions::Descriptives)
            .YesNo("SC", &CorrelateOptions::Matrix)
            .YesNo("CC", [](CorrelateOptions& o) -> bool& { return o.Show[0]; })
            .YesNo("NC", [](CorrelateOptions& o) -> bool& { return o.Show[1]; })
            .YesNo("SE", [](CorrelateOptions& o) -> bool& { return o.Show[2]; })
            .YesNo("TT", [](CorrelateOptions& o) -> bool& { return o.Show[3]; })
            .YesNo("PR", [](CorrelateOptions& o) -> bool& { return o.Show[4]; })
            .YesNo("CA", &CorrelateOptions::Reliability)
            .Own("DP", ReadCorrelatePlaces)
            .Own("CS", ReadColumnSpacing<CorrelateOptions>)
            .Own("CW", ReadColumnWidth)
            .Own("LW", ReadCorrelateLabelWidth)
            .Own("LB", ReadLabeling<CorrelateOptions>)
            .Own("DW", ReadDataWidth)
            .YesNo("C1", &CorrelateOptions::BlankLine)
            .InRange("ZF", [](CorrelateOptions& o, double zoom) { o.Zoom = zoom / 100; });
    return reader;
}

} // namespace

void ApplyTTestOptionText(TTestOptions& o, std::string_view text, bool localZoom) {
    TTestReader().Read(o, text, localZoom ? 1 : 0);
}

int CorrelateOptions::ShownStatistics() const {
    int n = 0;
    for (bool b : Show)
        n += b ? 1 : 0;
    return n;
}

void ApplyCorrelateOptionText(CorrelateOptions& o, std::string_view text, bool localZoom) {
    CorrelateReader().Read(o, text, localZoom ? 1 : 0);
}
