#pragma once
// The number formats of the results tables (Format pictures: "#" an
// optional digit, "0" a required one, "." the point). Every format keeps at
// least one required digit, so a count or mean of 0 (or below 1) never
// prints as an empty cell.

#include <cstdint>
#include <string>
#include <string_view>

// Counts: "######0", or "######0.0" for fractional weighted counts.
std::string CountFormat(bool fractional);
// Percents: "##0", or "##0." followed by `decimals` zeros.
std::string PercentFormat(int decimals);
// Means and standard deviations: "###0", or "###0." followed by `decimals`
// zeros.
std::string MeanFormat(int decimals);
// Values of chart data: "#######0", or "#######0." followed by `decimals`
// zeros.
std::string ChartValueFormat(int decimals);

// A weighted count as a print item (a blank or the minus sign, the number,
// a blank). The count is a sum of decimal weights held in binary, and each
// addition rounds: weights of 0.8 added 502,000 times give 401599.9999964.
// The count is rounded to 10 significant digits first, which drops that
// noise and keeps every digit that weights of a few decimals give a count.
std::string PrintCount(double count);

// Fractional counts are shown when the run weights its records (the
// WeightOption setting) and the FractionalCounts setting is on.
bool ShowsFractionalCounts(const std::string& weightOption, int fractionalCounts);

// A text of the codebook or of the data as RTF for one cell or line of a
// tab-stop table: tabs and line ends become blanks (they would move the
// cells), then the text is escaped.
std::string TableCellText(std::string_view text);

// The value through the Format picture (Format of NumberText.h).
std::string FormatCell(double value, const std::string& picture);

// The least blank between two columns of a results table, in twips (about
// a twentieth of an inch). Column spacing given in an option may be smaller
// or missing (0); without this floor the widest entries of neighbouring
// columns run together ("MeanSD").
inline constexpr int32_t kMinimumColumnGap = 72;

// `twips` of column spacing, never below kMinimumColumnGap.
int32_t ColumnGap(double twips);

// The pitch of a column (its spacing and its width, in twips) widened, when
// needed, so that its widest entry keeps kMinimumColumnGap of blank before it.
int32_t PitchForWidest(int32_t pitch, int32_t widestEntry);

// `value` with `decimals` decimals (at least one) and every integer digit,
// at least one ("0.250", "-12.0").
std::string FixedDecimals(double value, int decimals);
