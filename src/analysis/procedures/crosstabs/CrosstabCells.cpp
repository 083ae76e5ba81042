/*
 * Produces the texts of a crosstab's cells, totals and corner key. A CellLayout says which of the
 * four content lines appear and on which lines the row label and row totals stand; SetCellLines
 * derives it from a bit mask, and AllCellLines gives the full stack. CellContents then computes
 * each text on request from the counts and totals of the table it refers to. What a line number
 * means depends on the table kind, so the key names and the switch in Cell must stay in the same
 * order.
 */
#include "analysis/procedures/crosstabs/CrosstabCells.h"

#include <cmath>

#include "analysis/procedures/ResultsTable.h"
#include "analysis/stats/Distributions.h"
#include "base/NumberText.h"

CellLayout SetCellLines(int printFormat, const CellLayout& previous) {
    CellLayout layout = previous;
    layout.PrintFormat = printFormat;
    layout.LineCount = 0;
    int first = 0;
    int second = 0;
    for (int line = 1; line <= 4; ++line) {
        if (!layout.Shows(line)) continue;
        ++layout.LineCount;
        if (first == 0)
            first = line;
        else if (second == 0)
            second = line;
    }
    if (second != 0)
        layout.RowLabelLine = second;
    else if (first != 0)
        layout.RowLabelLine = first;
    // In a full stack the label and the totals move to the two middle lines, the same places
    // AllCellLines uses.
    if (layout.LineCount == 4) {
        layout.TotalCountLine = 2;
        layout.TotalPercentLine = 3;
        layout.RowLabelLine = 2;
    } else {
        if (layout.Shows(1)) layout.TotalCountLine = 1;
        if (layout.Shows(4)) layout.TotalPercentLine = 4;
    }
    return layout;
}

CellLayout AllCellLines() {
    // The values follow the field order of CellLayout: mask, line count, row label line, count
    // total line, percent total line.
    return {kAllCellItems, 4, 2, 2, 3};
}

std::string BuildCellKey(TableKind kind, const CellLayout& layout, bool printKey) {
    if (!printKey) return {};
    // Indexed by the number of the TableKind, so a change to the enum's order or values needs the
    // same change here. The interaction row has blank names, and since no break is added to an
    // empty key, its key stays empty.
    static const char* const kNames[4][4] = {
        {"Number", "Row %", "Col %", "Total %"},
        {"Std. Residual", "Variance", "Adj. Residual", "Probability"},
        {"", "", "", ""},
        {"Observed", "Expected", "( O - E )", "Contribution"},
    };
    const int table = static_cast<int>(kind);
    std::string key;
    for (int line = 1; line <= 4; ++line) {
        if (kind == TableKind::CountPercent && !layout.Shows(line)) continue;
        if (!key.empty()) key += CellLineBreak();
        key += kNames[table][line - 1];
    }
    return key;
}

// Keeps a reference to the table, which must outlive this object; the formats are copied. Expected
// counts are worked out once here and just for the contingency table. For the other kinds
// expected_ stays empty and Expected returns 0.
CellContents::CellContents(TableKind kind, const CrosstabTable& table, const CellFormats& formats,
                           double percentMultiplier, double yatesAmount, double chiSquareSum)
    : kind_(kind), table_(table), formats_(formats), percentMultiplier_(percentMultiplier),
      yatesAmount_(yatesAmount), chiSquareSum_(chiSquareSum) {
    if (kind_ == TableKind::ObservedExpected) expected_ = ExpectedCounts(table_.Counts);
}

double CellContents::Expected(int i, int j) const {
    return expected_.Cells.empty() ? 0.0 : expected_.At(i, j);
}

double CellContents::Contribution(int i, int j) const {
    return ChiSquareTerm(table_.Counts.At(i, j), Expected(i, j), yatesAmount_);
}

// A base of 0 gives 0 instead of a division by zero. A count of 5 on a base of 20 gives 25 with
// multiplier 100, and 0.25 with multiplier 1, where the format does the multiplying.
std::string CellContents::Percent(double part, double base) const {
    const double value = base == 0.0 ? 0.0 : part / base * percentMultiplier_;
    return Format(value, formats_.Percent);
}

std::string CellContents::Cell(int i, int j, int line) const {
    const double o = table_.Counts.At(i, j);
    const double rt = table_.RowTotals[static_cast<size_t>(i)];
    const double ct = table_.ColumnTotals[static_cast<size_t>(j)];
    const double n = table_.ValidTotal;
    switch (kind_) {
    case TableKind::CountPercent:
        switch (line) {
        case 1:
            return Format(o, formats_.Count);
        case 2:
            return Percent(o, rt);
        case 3:
            return Percent(o, ct);
        default:
            return Percent(o, n);
        }
    case TableKind::Residual: {
        // The expected count comes from the margins: row total 20, column total 30 and N 60 give
        // 10. An observed 14 then has z = 4 / sqrt(10), about 1.26. The adjusted residual divides
        // z by the root of the variance, and the probability is taken from the adjusted value, not
        // from z.
        const double e = ToSingle(rt * ct / n);
        const double z = (o - e) / std::sqrt(e);
        const double variance = ResidualVariance(rt, ct, n);
        const double adjusted = z / std::sqrt(variance);
        switch (line) {
        case 1:
            return Format(z, formats_.Residual);
        case 2:
            return Format(variance, formats_.Residual);
        case 3:
            return Format(adjusted, formats_.Residual);
        default:
            return Format(ProbabilityOfZ(adjusted), formats_.Residual);
        }
    }
    case TableKind::ObservedExpected:
        switch (line) {
        case 1:
            return Format(o, formats_.Observed);
        case 2:
            return Format(Expected(i, j), formats_.Expected);
        case 3:
            return Format(o - Expected(i, j), formats_.Expected);
        default:
            return Format(Contribution(i, j), formats_.Expected);
        }
    case TableKind::Interaction:
        break;
    }
    return {};
}

std::string CellContents::RowTotal(int i, int line, const CellLayout& layout) const {
    if (kind_ == TableKind::Residual) return {};
    const double rt = table_.RowTotals[static_cast<size_t>(i)];
    if ((line == 1 || line == 2) && line == layout.TotalCountLine)
        return Format(rt, kind_ == TableKind::ObservedExpected ? formats_.Observed : formats_.Count);
    if ((line == 3 || line == 4) && line == layout.TotalPercentLine) {
        if (kind_ != TableKind::ObservedExpected) return Percent(rt, table_.ValidTotal);
        // In the contingency table this line shows the row's share of chi-square: the sum of its
        // cells' contributions.
        double sum = 0.0;
        for (int j = 0; j < table_.Columns(); ++j)
            sum += Contribution(i, j);
        return Format(sum, formats_.Expected);
    }
    return {};
}

std::vector<CellContents::TotalsRow> CellContents::TotalsRows(const CellLayout& layout) const {
    std::vector<TotalsRow> rows;
    if (kind_ == TableKind::Residual) return rows;
    const bool contingency = kind_ == TableKind::ObservedExpected;
    const std::string& countFormat = contingency ? formats_.Observed : formats_.Count;
    if (layout.Shows(1)) {
        TotalsRow row;
        row.Stub = "Totals";
        for (const double ct : table_.ColumnTotals)
            row.Cells.push_back(Format(ct, countFormat));
        row.Total = Format(table_.ValidTotal, countFormat);
        rows.push_back(std::move(row));
    }
    if (layout.Shows(4)) {
        TotalsRow row;
        // The stub is written once, on whichever totals row comes first.
        row.Stub = layout.Shows(1) ? "" : "Totals";
        for (int j = 0; j < table_.Columns(); ++j) {
            if (!contingency) {
                row.Cells.push_back(Percent(table_.ColumnTotals[static_cast<size_t>(j)], table_.ValidTotal));
                continue;
            }
            double sum = 0.0;
            for (int i = 0; i < table_.Rows(); ++i)
                sum += Contribution(i, j);
            row.Cells.push_back(Format(sum, formats_.Expected));
        }
        // The corner holds the chi-square passed to the constructor, not a sum made here. For
        // percentages it holds the multiplier itself, which stands for the whole.
        row.Total = contingency ? Format(chiSquareSum_, formats_.Expected)
                                : Format(percentMultiplier_, formats_.Percent);
        rows.push_back(std::move(row));
    }
    return rows;
}
