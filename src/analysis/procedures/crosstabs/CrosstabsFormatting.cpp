#include "analysis/procedures/crosstabs/CrosstabsFormatting.h"

#include "base/NumberText.h"

namespace {

// 1-based position of the first "," at or after `from` (1-based), 0 when none.
int CommaFrom(std::string_view list, int from) {
    if (from < 1) from = 1;
    if (static_cast<size_t>(from) > list.size()) return 0;
    const size_t at = list.find(',', static_cast<size_t>(from - 1));
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

} // namespace

ListField GetListField(std::string_view list, int n) {
    ListField field;
    int p = 0;
    for (int i = 0; i < n; ++i) {
        p = CommaFrom(list, p + 1);
        if (p == 0) return field; // fewer than n commas: no such field
    }
    const int e = CommaFrom(list, p + 1);
    field.Start = p;
    field.End = e;
    // Without a comma after it the field runs to the end of the list.
    const size_t from = static_cast<size_t>(p);
    const size_t to = e > 0 ? static_cast<size_t>(e - 1) : list.size();
    if (from < to && from < list.size()) field.Text = std::string(list.substr(from, to - from));
    return field;
}

std::string FormatFixedDecimals(float value, int decimals) {
    const int d = decimals <= 0 ? 1 : decimals;
    std::string pattern = "######0.";
    pattern.append(static_cast<size_t>(d - 1), '#');
    pattern += '0';
    return Format(static_cast<double>(value), pattern);
}

CellFormats MakeCellFormats(bool fractionalCounts, std::string_view percentSign) {
    CellFormats formats;
    formats.Count = fractionalCounts ? "#####0.0" : "#####0";
    formats.Percent = "##0.0" + std::string(percentSign);
    formats.Expected = "####0.0";
    formats.Observed = formats.Count;
    formats.Residual = "##0.##0";
    return formats;
}
