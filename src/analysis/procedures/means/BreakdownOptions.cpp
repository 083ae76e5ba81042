/*
 * Turns one option text into changes of a BreakdownOptions. A reader built once ties each
 * two-letter key to the field it sets or to a small handler, and ApplyBreakdownOptionText runs
 * that reader over the text. Since the fields are written in place, a text applied later overrides
 * an earlier one, so the defaults have to go in first.
 */
#include "analysis/procedures/means/BreakdownOptions.h"

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"

namespace {

// DP and BL: a digit from 0 to 5 as the value's first character; another
// character changes nothing (DP's row would read it as 0; BL has no row).
void ReadDigit(int& into, std::string_view value) {
    // The first character alone decides: "3" gives 3, "25" gives 2, and "7" leaves the field as it
    // was.
    const char c = value.front();
    if (c >= '0' && c <= '5') into = c - '0';
}
void ReadPlaces(BreakdownOptions& o, std::string_view value) {
    ReadDigit(o.DecimalPlaces, value);
}
void ReadBlankLines(BreakdownOptions& o, std::string_view value) {
    ReadDigit(o.BlankLines, value);
}

// A letter other than N, C or F passes all three tests and leaves the order as it was.
void ReadSort(BreakdownOptions& o, char c) {
    if (c == 'N') o.Sort = BreakdownSort::None;
    if (c == 'C') o.Sort = BreakdownSort::ByCode;
    if (c == 'F') o.Sort = BreakdownSort::ByFrequency;
}

// UL and OA are read by the options dialog only: they change nothing here.
const OptionReader<BreakdownOptions>& BreakdownReader() {
    // Built at the first call and shared by later ones; the handlers capture nothing, so no state
    // passes between runs. SO, PB and CC assign both ways: a later accepted letter can switch the
    // option off again. LJ is stored in lower case ("R" gives "r"), and a ZF of 150 gives a zoom
    // of 1.5.
    static const OptionReader<BreakdownOptions> reader =
        OptionReader<BreakdownOptions>(kBreakdownOptionTable)
            .Letter("ST", ReadSort)
            .Letter("SO", [](BreakdownOptions& o, char c) { o.Descending = c == 'D'; })
            .Own("DP", ReadPlaces)
            .Labeling("LB", &BreakdownOptions::Labeling)
            .YesNo("PC", &BreakdownOptions::PrintCodes)
            .YesNo("PM", &BreakdownOptions::PrintMissing)
            .Letter("PB", [](BreakdownOptions& o, char c) { o.ResponseBase = c == 'R'; })
            .Own("BL", ReadBlankLines)
            .Letter("CC", [](BreakdownOptions& o, char c) { o.FromData = c == 'D'; })
            .YesNo("PP", &BreakdownOptions::PercentSign)
            .InRange("L1", &BreakdownOptions::MaxSubgroups)
            .InRange("LW", &BreakdownOptions::LabelWidth)
            .YesNo("EW", &BreakdownOptions::ExactWidth)
            .InRange("CS", &BreakdownOptions::ColumnSpacing)
            .Letter("LJ", [](BreakdownOptions& o,
                             char c) { o.Justification = std::string(1, static_cast<char>(c - 'A' + 'a')); })
            .YesNo("ES", &BreakdownOptions::ExtraSpacing)
            .InRange("ZF", [](BreakdownOptions& o, double zoom) { o.Zoom = zoom / 100; });
    return reader;
}

} // namespace

void ApplyBreakdownOptionText(BreakdownOptions& options, std::string_view text, bool localZoom) {
    BreakdownReader().Read(options, text, localZoom ? 1 : 0);
}
