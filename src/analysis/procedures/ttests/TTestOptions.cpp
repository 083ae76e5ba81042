/*
 * Turns option texts into the fields of the two option structures. One reader per command ties
 * two-letter items to a field or to a small function that converts the value, and the two Apply
 * functions run a text through their reader. Texts are applied onto the same structure one after
 * another, so an item accepted later replaces what an earlier text set.
 */
#include "analysis/procedures/ttests/TTestOptions.h"

#include <cmath>

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"

namespace {

// L1: the value labels of the grouping variable are held from 100 on.
void ReadLabelTableSize(TTestOptions& o, std::string_view value) {
    // A smaller number leaves the field alone. While it is still 0, the independent-samples test
    // keeps no value labels and shows the codes themselves.
    const double number = Val(value);
    if (number >= 100) o.LabelTableSize = number;
}

// Built once, on the first call. It holds member pointers and functions rather than an options
// object, so the same reader serves every TTestOptions passed to it.
const OptionReader<TTestOptions>& TTestReader() {
    static const OptionReader<TTestOptions> reader =
        OptionReader<TTestOptions>(kTTestOptionTable)
            .YesNo("NP", &TTestOptions::NonParametric)
            .FirstDigit("DP", &TTestOptions::DecimalPlaces)
            .Labeling("LB", &TTestOptions::Labeling)
            .YesNo("PP", &TTestOptions::PercentSign)
            .InRange("CS", &TTestOptions::ColumnSpacing)
            .Letter("LJ",
                    [](TTestOptions& o, char c) {
                        // The arithmetic needs a capital letter: 'R' becomes 'r', the form the
                        // default has.
                        o.LabelJustification = std::string(1, static_cast<char>(c - 'A' + 'a'));
                    })
            .InRange("LW", &TTestOptions::LabelWidth)
            .YesNo("EW", &TTestOptions::ExactWidth)
            .Own("L1", ReadLabelTableSize)
            .InRange("ZF", [](TTestOptions& o, double zoom) { o.Zoom = zoom / 100; });
    return reader;
}

// LW: .25 to 10 inches.
void ReadCorrelateLabelWidth(CorrelateOptions& o, std::string_view value) {
    const double number = Val(value);
    if (number >= 0.25 && number <= 10) o.LabelWidth = ToSingle(number);
}

// DW: the data columns of the table of variables, .5 to 1.5 inches, in twips.
void ReadDataWidth(CorrelateOptions& o, std::string_view value) {
    const double number = Val(value);
    // .8 inch gives 1152 twips. Rounding instead of cutting keeps a product that falls just below
    // a whole number from losing a twip.
    if (number >= 0.5 && number <= 1.5) o.DataWidth = static_cast<int>(std::nearbyint(number * 1440));
}

// L1 and EW are not read: the tables grow with the variable list.
const OptionReader<CorrelateOptions>& CorrelateReader() {
    // The five statistics are reached through functions because a member pointer cannot name one
    // element of the Show array. Their indexes must keep the order given at Show in the header.
    static const OptionReader<CorrelateOptions> reader =
        OptionReader<CorrelateOptions>(kCorrelationOptionTable)
            .Letter("TY", [](CorrelateOptions& o, char c) { o.Spearman = c == 'S'; })
            .YesNo("DS", &CorrelateOptions::Descriptives)
            .YesNo("SC", &CorrelateOptions::Matrix)
            .YesNo("CC", [](CorrelateOptions& o) -> bool& { return o.Show[0]; })
            .YesNo("NC", [](CorrelateOptions& o) -> bool& { return o.Show[1]; })
            .YesNo("SE", [](CorrelateOptions& o) -> bool& { return o.Show[2]; })
            .YesNo("TT", [](CorrelateOptions& o) -> bool& { return o.Show[3]; })
            .YesNo("PR", [](CorrelateOptions& o) -> bool& { return o.Show[4]; })
            .YesNo("CA", &CorrelateOptions::Reliability)
            .FirstDigit("DP", &CorrelateOptions::DecimalPlaces)
            .InRange("CS", &CorrelateOptions::ColumnSpacing)
            .InRange("CW", &CorrelateOptions::ColumnWidth)
            .Own("LW", ReadCorrelateLabelWidth)
            .Labeling("LB", &CorrelateOptions::Labeling)
            .Own("DW", ReadDataWidth)
            .YesNo("C1", &CorrelateOptions::BlankLine)
            .InRange("ZF", [](CorrelateOptions& o, double zoom) { o.Zoom = zoom / 100; });
    return reader;
}

} // namespace

void ApplyTTestOptionText(TTestOptions& o, std::string_view text, bool localZoom) {
    TTestReader().Read(o, text, localZoom ? 1 : 0);
}

// With the factory options CC, NC and PR are on, so the result is 3.
int CorrelateOptions::ShownStatistics() const {
    int n = 0;
    for (bool b : Show)
        n += b ? 1 : 0;
    return n;
}

void ApplyCorrelateOptionText(CorrelateOptions& o, std::string_view text, bool localZoom) {
    CorrelateReader().Read(o, text, localZoom ? 1 : 0);
}
