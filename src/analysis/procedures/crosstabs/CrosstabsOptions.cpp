/*
 * Turns option text into changes to a CrosstabsOptions record. A single table binds two-character
 * codes to record fields or to small handlers, and the entry point at the end runs that table over
 * the text. The handlers write only when a value qualifies or convert it first, so the record must
 * already hold its earlier values when a text is applied.
 */
#include "analysis/procedures/crosstabs/CrosstabsOptions.h"

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"

namespace {

// PF: the leading letters among N, R, C and T (at most four); none keeps
// the cells as they were.
void ReadCellItems(CrosstabsOptions& o, std::string_view value) {
    // Bits are gathered apart from the record so that a valid value replaces the old selection as
    // a whole. "NRCT" gives 2+4+8+16 = 30, while "NRX" stops at X and gives 6.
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
    if (mask > 0) o.PrintFormat = mask;
}

// L1 (no row of its own): a category limit from 100 up.
void ReadCategoryLimit(CrosstabsOptions& o, std::string_view value) {
    const double limit = Val(value);
    // The upper bound keeps the cast within int range. The fraction is dropped, so 250.7 becomes
    // 250, and 99 leaves the limit as it was.
    if (limit >= 100 && limit <= 1e9) o.CategoryLimit = static_cast<int>(limit);
}

void ReadLabelJustification(CrosstabsOptions& o, char c) {
    // The shift turns an upper-case letter into lower case, 'L' into "l"; it holds only for A to
    // Z.
    o.LabelJustification = std::string(1, static_cast<char>(c - 'A' + 'a'));
}
void ReadCodeJustification(CrosstabsOptions& o, char c) {
    o.CodeJustification = std::string(1, static_cast<char>(c - 'A' + 'a'));
}

// ZV has no row: the shipped defaults carry it.
void ReadKeepZeroCategories(CrosstabsOptions& o, std::string_view value) {
    // Only the first character counts, and anything other than Y or N leaves the flag unchanged.
    if (value.front() == 'Y') o.KeepZeroCategories = true;
    if (value.front() == 'N') o.KeepZeroCategories = false;
}

const OptionReader<CrosstabsOptions>& CrosstabsReader() {
    // Built on the first call and shared by later ones, so its entries must hold no state of a
    // single request. With CC any letter but D switches categories from data off, and ZF turns a
    // percentage into a factor, 150 into 1.5.
    static const OptionReader<CrosstabsOptions> reader =
        OptionReader<CrosstabsOptions>(kCrosstabsOptionTable)
            .YesNo("CP", &CrosstabsOptions::CountPercentTable)
            .Own("PF", ReadCellItems)
            .YesNo("SC", &CrosstabsOptions::SortCodes)
            .YesNo("YA", &CrosstabsOptions::YatesCorrection)
            .YesNo("ST", &CrosstabsOptions::PrintStatistics)
            .YesNo("IA", &CrosstabsOptions::InteractionTable)
            .YesNo("RA", &CrosstabsOptions::ResidualTable)
            .YesNo("OE", &CrosstabsOptions::ObservedExpectedTable)
            .YesNo("EQ", &CrosstabsOptions::Equiweight)
            .Letter("CC", [](CrosstabsOptions& o, char c) { o.CategoriesFromData = c == 'D'; })
            .FirstDigit("DP", &CrosstabsOptions::DecimalPlaces)
            .Own("L1", ReadCategoryLimit)
            .InRange("CS", &CrosstabsOptions::ColumnSpacing)
            .InRange("CW", &CrosstabsOptions::ColumnWidth)
            .Letter("LJ", ReadLabelJustification)
            .Letter("CJ", ReadCodeJustification)
            .InRange("LW", &CrosstabsOptions::LabelingWidth)
            .YesNo("EW", &CrosstabsOptions::ExactWidth)
            .YesNo("PP", &CrosstabsOptions::PrintPercentSign)
            .Labeling("LB", &CrosstabsOptions::Labeling)
            .InRange("ZF", [](CrosstabsOptions& o, double zoom) { o.ZoomFactor = zoom / 100.0; })
            .YesNo("KY", &CrosstabsOptions::PrintKey)
            .YesNo("PC", &CrosstabsOptions::PrintCodes)
            .YesNo("LU", &CrosstabsOptions::LabelUnderline)
            .YesNo("CU", &CrosstabsOptions::CodeUnderline)
            .YesNo("BJ", &CrosstabsOptions::BottomJustification)
            .Own("ZV", ReadKeepZeroCategories);
    return reader;
}

} // namespace

void ReadCrosstabsOptions(std::string_view text, CrosstabsOptions& options, bool localZoom) {
    CrosstabsReader().Read(options, text, localZoom ? 1 : 0);
}
