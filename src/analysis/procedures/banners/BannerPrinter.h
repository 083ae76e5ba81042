#pragma once
// The banner table as RTF tables in the results document: per page the
// banner heading rows (item headings, value labels, codes), the body rows
// (one statistic line per PF letter, Mean/SD/SE rows, letter rows), the
// significance legend, and the chi-square list of all variable pairs.
// Every text that comes from the study or the procedure is escaped.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/banners/BannerOptions.h"
#include "analysis/procedures/banners/BannerTable.h"
#include "analysis/procedures/banners/BannerTests.h"

class ResultsWriter;

struct BannerGeometry {
    int StubWidth = 0;
    int ColumnGap = 0;
    int ColumnWidth = 0;
    int VariableGap = 0;
    float FontSize = 10;
    float ResultsFontSize = 10;
    bool TruncateStub = false;
    bool FractionalCounts = false;
};

class BannerPrinter {
public:
    // `rows` and `columns` are the printed rows and columns (the closing
    // Total row and column stay as bases only).
    BannerPrinter(ResultsWriter& writer, const BannerTable& table, const BannerOptions& options,
                  const BannerMarks& marks, const BannerGeometry& geometry, int rows, int columns);

    // The column headings: labels wrapped to the column width (A1 lines at
    // most); the height of the tallest in twips.
    void PrepareColumnHeadings();
    int BannerLabelHeight() const { return labelHeight_; }
    // Lines a stub row takes on the page (label wrap, statistic lines,
    // letters).
    int RowLines(int row) const;

    // One page: rows and columns inclusive, 0-based.
    void PrintPage(int firstRow, int lastRow, int firstColumn, int lastColumn);
    void PrintSupplementalHeading(const std::string& text);
    void WriteChiSquareSection(int sigPrecision);

    std::string StubRowLabel(int row) const;
    // The column pitch as printed: the CW and CS options, widened when the
    // widest entry would not keep a blank beside its neighbour.
    int ColumnWidth() const { return g_.ColumnWidth; }

    // Polled before every table row and every pair of the chi-square list;
    // once it answers true nothing more is written.
    void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }
    bool Stopped() const { return stopped_; }

private:
    bool CheckStop() { return stopped_ = stopped_ || (stop_ && stop_()); }
    // The current panel's row definition, the value cells ruled below or not.
    std::string DefineTableRow(bool ruled) const;
    // A row of that definition up to its value cells: the stub's `label`
    // and the gap cell, then the value cells' paragraph aligned by `align`
    // ("l", "c", "r") and indented on that side by half the column gap.
    std::string StubCells(std::string_view label, std::string_view align) const;
    void WriteEmptyTableRow();
    // The empty cell between two banner items after `column`, if any.
    std::string Spacer(int column) const;
    bool WriteHeadingRows();
    void WriteBody();
    void WriteStatisticLine(int row, int kind, const std::vector<std::string>& labelLines, int& labelIndex,
                            int& lineNumber, bool& firstLine, std::string& prefix, int& extraLines);
    void WriteMeanRows(int row);
    std::string CellText(int row, int column, int kind, bool firstLine, bool& noPercent) const;
    int WidestEntry() const;
    std::string Number(double value, const std::string& format) const;
    // A label wrapped to the width in at most MOST lines (the last cut with
    // dots), as RTF text; N is the number of lines it takes.
    std::string WrappedText(const std::string& label, int width, int most, int& n) const;

    ResultsWriter& w_;
    ResultsTable table_;
    const BannerTable& t_;
    const BannerOptions& o_;
    const BannerMarks& m_;
    BannerGeometry g_;
    int rows_, columns_;
    int firstRow_ = 0, lastRow_ = 0, firstColumn_ = 0, lastColumn_ = 0;
    std::string rowDefinition_;
    int halfGap_ = 0;
    std::vector<std::string> headings_; // prepared, escaped column headings
    std::vector<int> labelLines_;
    int labelHeight_ = 0;
    std::function<bool()> stop_;
    bool stopped_ = false;
    int statLines_ = 1;
    std::string countFormat_, percentFormat_, meanFormat_, percentSign_;
};

// The key of a cell's lines ("Number\line Row %"), empty without KY.
std::string CellKeyText(const BannerOptions& options);
