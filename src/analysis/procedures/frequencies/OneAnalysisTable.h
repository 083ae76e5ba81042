#pragma once
// The body of a one-analysis table: one row per item of the variable list
// (an item 0 is a "Record" row; a negative item continues the
// multiple-response group of the row above), shared columns from value
// labels and, with CC=D, from the data, and one weighted count per row and
// column (column 0 counts a row's blank fields and the values no column
// takes). Then the shaping: column sort, empty columns dropped, group rows
// folded, Total and Mean columns, row means and deviations, row sort.
//
// The tables grow as needed: there is no limit on columns here (the output
// splits a table too wide for one set of tab stops into panels).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/procedures/CategoryCodes.h"
#include "analysis/procedures/frequencies/OneAnalysisOptions.h"
#include "study/DataFileReader.h"

struct CodebookTables;

struct OneAnalysisTable {
    // Rows, from 0.
    std::vector<int> RowItems;     // signed list items
    std::vector<int> RowVariables; // variable numbers; 0: a "Record" row
    std::vector<std::string> RowLabels;
    std::vector<std::string> RowQuestions;
    std::vector<std::string> RowNames;
    std::vector<std::vector<double>> CellCounts; // [row][column 0..ColumnCount]
    std::vector<double> RowMeans;
    std::vector<double> RowStdDevs;
    // Columns 1..ColumnCount (slot 0 is no column); slots beyond the
    // columns may hold labels a later row wrote.
    std::vector<std::string> ColumnCodes{""};
    std::vector<std::string> ColumnLabels{""};
    int ColumnCount = 0;
    int NextColumn = 1;
    int MeanColumn = 0;  // 0: none
    int TotalColumn = 0; // 0: none
    double WeightedRecords = 0;
    int32_t RowLabelWidth = 0;

    int Rows() const { return static_cast<int>(RowItems.size()); }
    double& Cell(int row, int column);
    double CellAt(int row, int column) const;
    // A slot for a code and label (grows the slot tables).
    void SetSlot(int slot, std::string code, std::string label);
};

// How rows are labelled and measured.
struct OneAnalysisRowSource {
    const CodebookTables* Codebook = nullptr;
    std::function<std::string(int variable)> NumberText; // "V" and the number as the user knows it
    std::function<int32_t(std::string_view)> MeasureWidth;
};

// The rows of a comma-ended item list ("4,5,-6,7,") with their labels and
// the value-label columns: the first row's labels make the columns, later
// rows write theirs into the same slots. `procedureVarList` loses an item
// for every row after the first.
void BuildOneAnalysisRows(OneAnalysisTable& table, std::string_view itemList, int labeling,
                          const OneAnalysisRowSource& source, std::string& procedureVarList);

// With MR=Y every row from the second on continues the first row's group.
void MarkAllRowsOneGroup(OneAnalysisTable& table);

// Counts the records of a data file into the table.
class OneAnalysisCounter {
public:
    // `formats`: each row's variable's format (the type letter decides how
    // fields match). Columns created from the data get the label code & "="
    // when codes are not printed.
    OneAnalysisCounter(OneAnalysisTable& table, const std::vector<std::string>& formats,
                       bool categoriesFromData, bool printCodes);
    // One record's weight and its rows' fields (trimmed by the counter).
    void Add(const std::vector<std::string_view>& fields, double weight);

private:
    void AddColumnToLookups(int column);

    OneAnalysisTable& table_;
    std::vector<CodeMatching> matching_;
    bool fromData_;
    bool printCodes_;
    CodeLookup text_{CodeMatching::Text};
    CodeLookup numeric_{CodeMatching::Numeric};
};

// --- Shaping (in this order) -------------------------------------------------
using StopTest = std::function<bool()>;
// ST=C: columns by their codes, as text unless the last variable row is
// numeric. False when stopped.
bool SortOneAnalysisColumns(OneAnalysisTable& table, bool numericCodes, bool descending,
                            const StopTest& stop);
// Columns with no count above 0 in any row.
void DropEmptyColumns(OneAnalysisTable& table);
// Each negative row added into the row above and removed.
void MergeGroupRows(OneAnalysisTable& table);
// The Total column (code two blanks, label "Total"): the sum of the category
// columns.
void AddTotalColumn(OneAnalysisTable& table);
// The Mean column, first (moving the others right) or last; its label is
// "Mean", or "Mean & SD" when deviations are shown under counts.
void AddMeanColumn(OneAnalysisTable& table, bool first, bool withDeviation);
// Every row's mean and deviation of the numeric codes of its category
// columns, weighted by their counts; the Mean cell holds the mean.
void ComputeRowMeans(OneAnalysisTable& table);
// SV: rows by their first column (as a share of their base when percents are
// shown and the first column is no Mean column), the last `kept` rows left in
// place. False when stopped.
bool SortOneAnalysisRows(OneAnalysisTable& table, bool descending, int kept, bool percents, int percentBase,
                         const StopTest& stop);

// Whether a column is the Total or the Mean column.
bool IsExtraColumn(const OneAnalysisTable& table, int column);
// A label that hides its column ("HIDE" in any case).
bool HidesColumn(const std::string& label);
// The percent base of a row: all records, or the row's counts over its
// category columns (hidden ones included, column 0 not).
double RowBaseOf(const OneAnalysisTable& table, int row, int percentBase);
