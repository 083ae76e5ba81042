/*
 * Builds, fills and shapes the one-analysis table, with variables as rows and shared codes as
 * columns. BuildOneAnalysisRows lays out the rows and label columns, OneAnalysisCounter adds each
 * record's weight to one cell per variable row, and the shaping functions then rework the same
 * table in place. Codes, labels and cells share one column number, so moving a column means moving
 * it in all three. Sorting, dropping and folding handle plain category columns and therefore come
 * before Total and Mean, while the row sort reads the finished first column.
 */
#include "analysis/procedures/frequencies/OneAnalysisTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/procedures/CategoryList.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "study/CodebookTables.h"

// A row starts with column 0 alone and is lengthened with zeros when a higher column is first
// written.
double& OneAnalysisTable::Cell(int row, int column) {
    std::vector<double>& cells = CellCounts[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(column) >= cells.size())
        cells.resize(static_cast<std::size_t>(column) + 1, 0.0);
    return cells[static_cast<std::size_t>(column)];
}

// A column past the end of a short row reads as 0, the same as one never counted, and the row is
// not lengthened.
double OneAnalysisTable::CellAt(int row, int column) const {
    const std::vector<double>& cells = CellCounts[static_cast<std::size_t>(row)];
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)] : 0.0;
}

void OneAnalysisTable::SetSlot(int slot, std::string code, std::string label) {
    const auto at = static_cast<std::size_t>(slot);
    if (ColumnCodes.size() <= at) {
        ColumnCodes.resize(at + 1);
        ColumnLabels.resize(at + 1);
    }
    ColumnCodes[at] = std::move(code);
    ColumnLabels[at] = std::move(label);
}

namespace {

// Blanks the label alone; a code already in the slot stays.
void ClearSlotLabel(OneAnalysisTable& t, int slot) {
    const auto at = static_cast<std::size_t>(slot);
    if (t.ColumnLabels.size() <= at) {
        t.ColumnCodes.resize(at + 1);
        t.ColumnLabels.resize(at + 1);
    }
    t.ColumnLabels[at].clear();
}

// Index 0 is filler, so that an index equals its column number.
std::vector<double> NumericCodes(const OneAnalysisTable& t) {
    std::vector<double> values(static_cast<std::size_t>(t.ColumnCount) + 1, 0.0);
    for (int k = 1; k <= t.ColumnCount; ++k)
        values[static_cast<std::size_t>(k)] = Val(t.ColumnCodes[static_cast<std::size_t>(k)]);
    return values;
}

void SwapColumns(OneAnalysisTable& t, int a, int b) {
    std::swap(t.ColumnCodes[static_cast<std::size_t>(a)], t.ColumnCodes[static_cast<std::size_t>(b)]);
    std::swap(t.ColumnLabels[static_cast<std::size_t>(a)], t.ColumnLabels[static_cast<std::size_t>(b)]);
    for (int r = 0; r < t.Rows(); ++r)
        std::swap(t.Cell(r, a), t.Cell(r, b));
}

// A row too short to reach the column holds an implied 0 there and needs no change. NextColumn
// follows the shift: removing column 3 turns 6 into 5. MeanColumn and TotalColumn are not
// adjusted, so columns are removed before those two exist.
void RemoveColumn(OneAnalysisTable& t, int column) {
    t.ColumnCodes.erase(t.ColumnCodes.begin() + column);
    t.ColumnLabels.erase(t.ColumnLabels.begin() + column);
    for (std::vector<double>& cells : t.CellCounts)
        if (static_cast<std::size_t>(column) < cells.size()) cells.erase(cells.begin() + column);
    --t.ColumnCount;
    if (t.NextColumn > column) --t.NextColumn;
}

template <typename T> void EraseRow(std::vector<T>& v, int row) {
    v.erase(v.begin() + row);
}

} // namespace

// Appends one entry to every per-row vector for each item, so that one row index fits them all. An
// item counts only up to its comma; text after the last comma is ignored.
void BuildOneAnalysisRows(OneAnalysisTable& t, std::string_view itemList, int labeling,
                          const OneAnalysisRowSource& source, std::string& procedureVarList) {
    const CodebookTables& cb = *source.Codebook;
    bool columnsSet = false;
    std::size_t from = 0;
    bool firstItem = true;
    while (from < itemList.size()) {
        const std::size_t comma = itemList.find(',', from);
        if (comma == std::string_view::npos) break;
        const std::string_view item = itemList.substr(from, comma - from);
        from = comma + 1;
        // The list drops its front item at each row after the first, so "a,b,c" with three rows
        // ends as "c". A list with no comma left stays as it is.
        if (!firstItem) {
            const std::size_t c = procedureVarList.find(',');
            procedureVarList = c == std::string::npos ? procedureVarList : procedureVarList.substr(c + 1);
        }
        firstItem = false;

        const int signedItem = static_cast<int>(CLngClamped(Val(item)));
        const int variable = std::abs(signedItem);
        t.RowItems.push_back(signedItem);
        t.RowVariables.push_back(variable);
        t.CellCounts.emplace_back(1, 0.0);
        t.RowMeans.push_back(0);
        t.RowStdDevs.push_back(0);
        // Tested before the codebook is indexed, since the number is used as a subscript below.
        // Empty texts keep the row vectors equally long.
        if (variable == 0 || variable >= kCodebookTableSize) {
            t.RowLabels.emplace_back("Record");
            t.RowQuestions.emplace_back();
            t.RowNames.emplace_back();
            continue;
        }
        const auto v = static_cast<std::size_t>(variable);
        const std::string number = source.NumberText(variable);
        const std::string& question = cb.VarQuestions[v];
        const std::string& name = cb.VarNames[v];
        std::string label;
        if (labeling == 1) label = question;
        if (labeling == 2) label = name;
        if (labeling == 3) label = number;
        // When the chosen text is empty, the question is tried first, then the name, then the
        // number, which also covers a labeling of 0.
        if (label.empty()) label = !question.empty() ? question : !name.empty() ? name : number;
        t.RowLabels.push_back(label);
        t.RowQuestions.push_back(question);
        t.RowNames.push_back(!name.empty() ? name : number);
        t.RowLabelWidth = std::max(t.RowLabelWidth, source.MeasureWidth(label));

        // Each row writes from slot 1 again, over the codes and labels of the rows before it. If
        // the first row has 3 labels and the second 5, slots 4 and 5 are filled but ColumnCount
        // stays 3.
        int slot = 1;
        for (ValueLabelEntry& e : ReadValueLabelEntries(cb.VarResponses[v]))
            t.SetSlot(slot++, std::move(e.Code), std::move(e.Label));
        // Blanks the slot after this row's last label, so a longer list written earlier leaves no
        // label directly behind it.
        ClearSlotLabel(t, slot);
        // The first variable row's labels are the label columns.
        if (!columnsSet) {
            columnsSet = true;
            t.NextColumn = slot;
            t.ColumnCount = slot - 1;
        }
    }
}

// Taking the absolute value first keeps items that are already negative as they are. An item 0
// stays 0 and is therefore not folded by MergeGroupRows.
void MarkAllRowsOneGroup(OneAnalysisTable& t) {
    for (int r = 1; r < t.Rows(); ++r)
        t.RowItems[static_cast<std::size_t>(r)] = -std::abs(t.RowItems[static_cast<std::size_t>(r)]);
}

// Reads the columns present now, so the rows and label columns must be built first. There is one
// format per row, in row order.
OneAnalysisCounter::OneAnalysisCounter(OneAnalysisTable& table, const std::vector<std::string>& formats,
                                       bool categoriesFromData, bool printCodes)
    : table_(table), fromData_(categoriesFromData), printCodes_(printCodes) {
    for (const std::string& format : formats)
        matching_.push_back(MatchingOfFormat(format));
    for (int k = 1; k <= table_.ColumnCount; ++k)
        AddColumnToLookups(k);
}

// Each column goes into both lookups, because text and numeric rows share the same columns.
void OneAnalysisCounter::AddColumnToLookups(int column) {
    const std::string& code = table_.ColumnCodes[static_cast<std::size_t>(column)];
    text_.Add(code, static_cast<std::size_t>(column));
    numeric_.Add(code, static_cast<std::size_t>(column));
}

// Needs a field for every row, in row order. The weight joins WeightedRecords once per record,
// however many rows there are.
void OneAnalysisCounter::Add(const std::vector<std::string_view>& fields, double weight) {
    table_.WeightedRecords += weight;
    for (int r = 0; r < table_.Rows(); ++r) {
        if (table_.RowVariables[static_cast<std::size_t>(r)] == 0) continue;
        const std::string_view field = TrimBlanks(fields[static_cast<std::size_t>(r)]);
        const CodeLookup& lookup =
            matching_[static_cast<std::size_t>(r)] == CodeMatching::Text ? text_ : numeric_;
        if (const auto k = lookup.Find(field)) {
            table_.Cell(r, static_cast<int>(*k)) += weight;
            continue;
        }
        // Reached when no column takes the field. Blanks go to column 0, as do unknown values
        // unless columns may come from the data.
        if (field.empty() || !fromData_) {
            table_.Cell(r, 0) += weight;
            continue;
        }
        // With three label columns, an unknown "9" becomes column 4, labelled "9=" or, when codes
        // are printed, left without a label. SetSlot replaces anything a later row left in that
        // slot, and the lookups learn the code so that the next "9" finds it.
        const int column = table_.NextColumn++;
        table_.SetSlot(column, std::string(field), printCodes_ ? std::string() : std::string(field) + "=");
        table_.ColumnCount = column;
        AddColumnToLookups(column);
        table_.Cell(r, column) += weight;
    }
}

// Moves every column from 1 to ColumnCount, so it must run before Total and Mean are added. As
// text "10" comes before "9"; as numbers it comes after.
bool SortOneAnalysisColumns(OneAnalysisTable& t, bool numericCodes, bool descending, const StopTest& stop) {
    const std::size_t n = static_cast<std::size_t>(t.ColumnCount);
    std::vector<double> values;
    if (numericCodes) values = NumericCodes(t);
    auto greater = [&](std::size_t a, std::size_t b) {
        if (numericCodes) return values[a] > values[b];
        return t.ColumnCodes[a] > t.ColumnCodes[b];
    };
    // Positions from 0 stand for columns from 1.
    return ShellSort(
        n,
        [&](std::size_t j, std::size_t k) {
            // True when the pair is out of order. The comparison is strict, so equal codes are not
            // reported as such.
            return descending ? greater(k + 1, j + 1) : greater(j + 1, k + 1);
        },
        [&](std::size_t j, std::size_t k) {
            SwapColumns(t, static_cast<int>(j + 1), static_cast<int>(k + 1));
            // The numeric values must travel with their columns, or later comparisons would use
            // those of another column.
            if (numericCodes) std::swap(values[j + 1], values[k + 1]);
        },
        stop);
}

// After a removal k stays put, because the next column has moved into its place.
void DropEmptyColumns(OneAnalysisTable& t) {
    int k = 1;
    while (k <= t.ColumnCount) {
        bool used = false;
        for (int r = 0; r < t.Rows() && !used; ++r)
            used = t.CellAt(r, k) > 0;
        if (used)
            ++k;
        else
            RemoveColumn(t, k);
    }
}

// Folding into the row directly above lets a chain collapse: items 5,-6,-7 become the single row
// 5, which keeps its own labels. r does not advance after a removal, since the next row has moved
// up. Row 0 has no row above and is never folded.
void MergeGroupRows(OneAnalysisTable& t) {
    for (int r = 1; r < t.Rows();) {
        if (t.RowItems[static_cast<std::size_t>(r)] >= 0) {
            ++r;
            continue;
        }
        // Column 0 is added too, so a record blank in two variables of a group counts twice there.
        for (int k = 0; k <= t.ColumnCount; ++k)
            t.Cell(r - 1, k) += t.CellAt(r, k);
        EraseRow(t.RowItems, r);
        EraseRow(t.RowVariables, r);
        EraseRow(t.RowLabels, r);
        EraseRow(t.RowQuestions, r);
        EraseRow(t.RowNames, r);
        EraseRow(t.CellCounts, r);
        EraseRow(t.RowMeans, r);
        EraseRow(t.RowStdDevs, r);
    }
}

// Sums every column present, so it has to run before AddMeanColumn, or the mean would be added in.
// Column 0 is left out.
void AddTotalColumn(OneAnalysisTable& t) {
    const int total = t.ColumnCount + 1;
    for (int r = 0; r < t.Rows(); ++r) {
        double sum = 0;
        for (int k = 1; k < total; ++k)
            sum += t.CellAt(r, k);
        t.Cell(r, total) = sum;
    }
    t.SetSlot(total, "  ", "Total");
    t.ColumnCount = total;
    t.TotalColumn = total;
}

// Only makes room for the column; ComputeRowMeans fills it afterwards. A row that gets no mean
// there keeps the 0 set here.
void AddMeanColumn(OneAnalysisTable& t, bool first, bool withDeviation) {
    const std::string label = withDeviation ? "Mean & SD" : "Mean";
    if (first) {
        // Every column moves one place to the right.
        const auto count = static_cast<std::size_t>(t.ColumnCount);
        t.ColumnCodes.insert(t.ColumnCodes.begin() + 1, "");
        t.ColumnLabels.insert(t.ColumnLabels.begin() + 1, "");
        for (std::vector<double>& cells : t.CellCounts) {
            // Short rows are padded first, so that all rows have the same length after the
            // insertion. Column 0 stays in place.
            cells.resize(count + 1, 0.0);
            cells.insert(cells.begin() + 1, 0.0);
        }
        if (t.NextColumn > 0) ++t.NextColumn;
        if (t.TotalColumn > 0) ++t.TotalColumn;
        t.MeanColumn = 1;
    } else {
        t.MeanColumn = t.ColumnCount + 1;
    }
    ++t.ColumnCount;
    t.SetSlot(t.MeanColumn, "  ", label);
    for (int r = 0; r < t.Rows(); ++r) {
        t.Cell(r, t.MeanColumn) = 0;
        t.RowStdDevs[static_cast<std::size_t>(r)] = 0;
    }
}

// Ask only for columns from 1: column 0 would match a MeanColumn or TotalColumn that is still 0
// for "none".
bool IsExtraColumn(const OneAnalysisTable& t, int column) {
    return column == t.MeanColumn || column == t.TotalColumn;
}

// Counts 3 on code 1 and 1 on code 5 give a mean of 8/4 = 2, squared distances of 3 + 9 = 12 and a
// deviation of sqrt(12/3) = 2.
void ComputeRowMeans(OneAnalysisTable& t) {
    for (int r = 0; r < t.Rows(); ++r) {
        double w = 0;
        double s = 0;
        std::vector<std::pair<double, double>> codes; // numeric code, count
        for (int k = 1; k <= t.ColumnCount; ++k) {
            if (IsExtraColumn(t, k)) continue;
            // Only codes that are numbers are averaged.
            const std::optional<double> value = ReadNumberText(t.ColumnCodes[static_cast<std::size_t>(k)]);
            if (!value) continue;
            const double cell = t.CellAt(r, k);
            codes.emplace_back(*value, cell);
            w += cell;
            s += cell * *value;
        }
        // Without weight on a numeric code there is nothing to divide by, and the row keeps its
        // earlier values.
        if (!(w > 0)) continue;
        const double mean = s / w;
        t.RowMeans[static_cast<std::size_t>(r)] = mean;
        if (t.MeanColumn == 0) continue;
        t.Cell(r, t.MeanColumn) = mean;
        // The divisor w - 1 must be above 0; at a weight of 1 or less the deviation is left alone.
        if (w > 1) {
            double d = 0;
            for (const auto& [code, cell] : codes)
                d += cell * (code - mean) * (code - mean);
            t.RowStdDevs[static_cast<std::size_t>(r)] = std::sqrt(std::max(0.0, d / (w - 1)));
        }
    }
}

// With 100 records and a row counting 20 in column 0, 30 and 50 in its categories, the base is 100
// for percentBase 0 and 80 otherwise.
double RowBaseOf(const OneAnalysisTable& t, int row, int percentBase) {
    if (percentBase == 0) return t.WeightedRecords;
    double sum = 0;
    for (int k = 1; k <= t.ColumnCount; ++k)
        if (!IsExtraColumn(t, k)) sum += t.CellAt(row, k);
    return sum;
}

// Needs folded groups, because a negative row could be moved away from the row it continues. With
// 5 rows and kept 2, only the first 3 are sorted.
bool SortOneAnalysisRows(OneAnalysisTable& t, bool descending, int kept, bool percents, int percentBase,
                         const StopTest& stop) {
    const int n = t.Rows() - kept;
    // Too little to sort counts as finished, not as stopped.
    if (n < 2 || t.ColumnCount < 1) return true;
    std::vector<double> keys(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        double key = t.CellAt(r, 1);
        // A count of 30 with 100 records and 20 in column 0 gives 0.3, or 30/80 = 0.375 for
        // percentBase 1. A mean in column 1 is compared as it stands, so ComputeRowMeans must have
        // run.
        if (percents && t.MeanColumn != 1) {
            double base = t.WeightedRecords;
            if (percentBase == 1) base -= t.CellAt(r, 0);
            if (base > 0) key /= base;
        }
        keys[static_cast<std::size_t>(r)] = key;
    }
    // Every per-row vector has to be swapped along with the keys; a new one must be added here and
    // in MergeGroupRows.
    auto swapRows = [&](std::size_t a, std::size_t b) {
        std::swap(keys[a], keys[b]);
        std::swap(t.RowItems[a], t.RowItems[b]);
        std::swap(t.RowVariables[a], t.RowVariables[b]);
        std::swap(t.RowLabels[a], t.RowLabels[b]);
        std::swap(t.RowQuestions[a], t.RowQuestions[b]);
        std::swap(t.RowNames[a], t.RowNames[b]);
        std::swap(t.CellCounts[a], t.CellCounts[b]);
        std::swap(t.RowMeans[a], t.RowMeans[b]);
        std::swap(t.RowStdDevs[a], t.RowStdDevs[b]);
    };
    return ShellSort(
        static_cast<std::size_t>(n),
        [&](std::size_t j, std::size_t k) { return descending ? keys[j] < keys[k] : keys[j] > keys[k]; },
        swapRows, stop);
}

// Only the exact four letters count, so "Hide " with a trailing blank does not hide the column.
bool HidesColumn(const std::string& label) {
    if (label.size() != 4) return false;
    std::string upper = label;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper == "HIDE";
}
