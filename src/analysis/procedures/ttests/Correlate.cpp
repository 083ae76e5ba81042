/*
 * Computes Pearson or Spearman correlations for a list of variables and writes the variables
 * table, the matrix, reliability figures and scattergrams. CorrelateRun::Run reads the options,
 * builds the variable list, makes one pass over the data and then writes from the totals the pass
 * left in the members. Pearson runs add each case to running sums, while Spearman runs keep the
 * values and rank them after the pass. Both hand the matrix writer a list of statistics with a
 * function for a cell's text, so the layout code does not depend on the kind.
 */
#include "analysis/procedures/ttests/Correlate.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/ttests/CorrelationStatistics.h"
#include "analysis/procedures/ttests/TTestOptions.h"
#include "base/NumberText.h"
#include "base/RegularFileStream.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

namespace {

constexpr double kMissingMarker = -999999;
constexpr std::string_view kMissingFigure = "---";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Variable {
    int Number = 0; // 0: the record number
    std::string Label;
    std::string Name; // empty for the record number
    int Original = 0; // the number the user knows
    DataField Field;
    std::string VNumber() const { return "V" + IntegerText(Original); }
};

// A field is missing when blank or when it starts with ":" or above; the
// marker -999999 is missing too.
double FieldValue(std::string_view field) {
    double plain = 0;
    switch (ReadPlainField(field, plain)) {
    case PlainField::Blank:
        return kNaN;
    case PlainField::Number:
        return plain == kMissingMarker ? kNaN : plain;
    case PlainField::Other:
        break;
    }
    // "A12" is missing because 'A' comes after ':' in the character table, while "1A" goes on to
    // Val. The cast keeps bytes from 128 up above ':' as well; as signed characters they would be
    // negative and pass for data.
    if (IsAllBlanks(field) || static_cast<unsigned char>(field.front()) >= ':') return kNaN;
    const double x = Val(field);
    return x == kMissingMarker ? kNaN : x;
}

WeightRule CorrelateWeights() {
    WeightRule rule;
    rule.Syntax = WeightSyntax::AnyText;
    rule.NotANumber = WeightUse::Count;
    return rule;
}

// The record estimate: the file's length over its first line's.
int64_t RecordEstimate(const std::string& path) {
    RegularFileStream in(path);
    if (!in) return 2;
    const uint64_t length = in.Size();
    std::string first;
    std::getline(in, first);
    if (!first.empty() && first.back() == '\r') first.pop_back();
    return static_cast<int64_t>(length / (first.size() + 1)) + 2;
}

// Inches to whole twips, truncated; the options are single precision, so
// 0.7 inch reads 0.69999999 and would lose a twip.
int32_t Twips(double inches) {
    // 0.7 in single precision times 1440 is about 1007.99998; the added thousandth makes it 1008.
    return static_cast<int32_t>(std::trunc(inches * 1440.0 + 1e-3));
}

// Number formats of the matrix (d decimals).
std::string RFormat(int d) {
    return d == 0 ? std::string() : "." + std::string(static_cast<std::size_t>(d), '0');
}
// The text stays eight characters long as the point moves: d = 3 gives "###0.##0". d must be 0 to
// 6, since 7 would index before the start.
std::string TFormat(int d) {
    std::string s = "#######0";
    s[static_cast<std::size_t>(6 - d)] = '0';
    s[static_cast<std::size_t>(7 - d)] = '.';
    return s;
}
std::string PFormat(int d) {
    return ".##0" + std::string(static_cast<std::size_t>(std::max(0, d - 3)), '0');
}
// d = 2 gives twelve "#" and then "0.#0". d can be at most 14, or the count of "#" would go below
// zero.
std::string MeanSdFormat(int d) {
    std::string s(static_cast<std::size_t>(14 - d), '#');
    s += '0';
    if (d != 0) s += "." + std::string(static_cast<std::size_t>(d - 1), '#') + "0";
    return s;
}

// A matrix statistic: its row label and the text of a cell (c < r).
struct MatrixStatistic {
    bool Shown = false;
    std::string Label; // two characters
    // Called once by WriteMatrix to measure a shown cell and again by WriteMatrixBlock to print
    // it, so it must give the same text both times.
    std::function<std::string(std::size_t c, std::size_t r)> Cell;
};

class CorrelateRun {
public:
    explicit CorrelateRun(RunContext& run)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()),
          frame_(run, kCorrelationOptionTable, FrameStyleOf(ZoomRounding::TowardZero, true)),
          table_(run.Writer) {}
    void Run();

private:
    void ChooseVariables();
    std::string LabelOf(int v) const;
    bool ReadData();
    bool RankPairs();
    void WriteVariablesTable(bool spearman);
    void WriteMatrix(const std::string& title, const std::vector<MatrixStatistic>& statistics);
    void WriteMatrixBlock(const std::string& title, const std::vector<MatrixStatistic>& statistics,
                          std::size_t c1, std::size_t c2, std::size_t r1, std::size_t r2);
    // The matrix rows' cells: the label, the statistic's name, the columns
    // c1 to c2; the header row's columns ruled below, the body rows' name
    // cell on its right.
    std::vector<CellBoundary> RowFormat(std::size_t c1, std::size_t c2, bool header) const;
    void WriteReliability();
    std::vector<GraphBlock> Scattergrams() const;
    void WriteFontLine() { writer_.PrintResults(BodyFontRTF(2.0 * font_)); }

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ProcedureFrame frame_;
    ResultsTable table_;
    CorrelateOptions options_;
    float font_ = 10;
    std::vector<Variable> variables_;
    std::string countFormat_;
    // The data pass.
    std::vector<double> values_;
    // Points into pearsonSums_ and stays null in a Spearman run; ReadData's record loop uses it to
    // tell the two kinds apart.
    PearsonSums* pearson_ = nullptr;
    std::unique_ptr<PearsonSums> pearsonSums_;
    ScaleSums scale_;
    // Starts true and is cleared by the first value other than 0 or 1. ReadData tests values only
    // with descriptives or reliability on, so it says nothing in other runs.
    bool dichotomous_ = true;
    bool scatter_ = false;
    std::vector<std::vector<float>> scatterValues_;
    std::vector<std::vector<double>> rankValues_; // Spearman: every variable's values
    // One entry per record, the weight rounded to whole copies; entry q belongs to value q of each
    // column in rankValues_.
    std::vector<int32_t> rankCounts_;
    std::vector<double> rankValid_;
    std::vector<SpearmanCell> spearmanCells_; // (i, j) at i * count + j
    // Matrix geometry.
    int32_t labelColumn_ = 0, statisticColumn_ = 600, step_ = 0, perBlock_ = 1;
    float matrixFont_ = 10;
};

// Picks the label for the chosen style and falls back so that it is not empty: question text, then
// name, then "V" with the number the user knows. A number outside the codebook tables skips the
// lookups.
std::string CorrelateRun::LabelOf(int v) const {
    const CodebookTables& c = run_.Codebook;
    const bool known = v >= 1 && v < kCodebookTableSize;
    const auto n = static_cast<std::size_t>(known ? v : 0);
    const int original =
        known && run_.Procedure.VarOriginalNumbers[n] != 0 ? run_.Procedure.VarOriginalNumbers[n] : v;
    std::string label;
    if (options_.Labeling == Labeling::Expanded && known) label = c.VarQuestions[n];
    if (options_.Labeling == Labeling::Normal && known) label = c.VarNames[n];
    if (options_.Labeling == Labeling::Compressed) label = "V" + IntegerText(original);
    if (label.empty() && known) label = c.VarQuestions[n];
    if (label.empty() && known) label = c.VarNames[n];
    if (label.empty()) label = "V" + IntegerText(original);
    return label;
}

// Splits the list in its own order: "3,0,7" gives three variables, the second being the record
// number. Duplicates are kept, and an empty list still yields one entry because the comma is
// tested after adding. The position in variables_ is the index that the sums, ranks and plot
// columns share.
void CorrelateRun::ChooseVariables() {
    const std::string& list = run_.Procedure.CurrentVariable2;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        const std::string piece =
            list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        Variable v;
        v.Number = static_cast<int>(Val(piece));
        if (v.Number == 0) {
            v.Label = "Record";
        } else {
            const bool known = v.Number >= 1 && v.Number < kCodebookTableSize;
            const auto n = static_cast<std::size_t>(known ? v.Number : 0);
            v.Original = known && run_.Procedure.VarOriginalNumbers[n] != 0
                             ? run_.Procedure.VarOriginalNumbers[n]
                             : v.Number;
            v.Label = LabelOf(v.Number);
            v.Name = known && !run_.Codebook.VarNames[n].empty() ? run_.Codebook.VarNames[n] : v.VNumber();
            v.Field = DataFieldOf(run_.Codebook, v.Number);
        }
        variables_.push_back(std::move(v));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // The whole list is one pass.
    run_.Procedure.PassCount = 0;
}

bool CorrelateRun::ReadData() {
    const std::size_t n = variables_.size();
    CaseReader data(CaseSourceOf(run_, CorrelateWeights()));
    if (!frame_.OpenCases(data)) return false;
    // The record number gets a field too, though its value comes from the record count; this keeps
    // data.Field(k) and variables_[k] on the same index.
    for (const Variable& v : variables_)
        data.AddField(v.Field);
    values_.assign(n, kNaN);
    if (!options_.Spearman) {
        pearsonSums_ = std::make_unique<PearsonSums>(n, options_.Descriptives);
        pearson_ = pearsonSums_.get();
        const int64_t estimate = RecordEstimate(run_.Procedure.DataPath);
        // Decided from the estimate before the first record, so the plot values are kept for all
        // records or for none.
        scatter_ = static_cast<int64_t>(n) + estimate <= run_.Settings.GraphMaxCells;
        if (scatter_) scatterValues_.assign(n, {});
    } else {
        // Every record's values are held for the ranks: sized once from the
        // file's length, so that growing does not hold two copies.
        const auto estimate = static_cast<std::size_t>(RecordEstimate(run_.Procedure.DataPath));
        rankValues_.assign(n, {});
        for (auto& column : rankValues_)
            column.reserve(estimate);
        rankCounts_.reserve(estimate);
        rankValid_.assign(n, 0);
    }
    // Only the descriptives and the reliability look at the scale's totals
    // and at whether every value is 0 or 1.
    const bool scale = options_.Descriptives || options_.Reliability;
    std::vector<char> recordNumber(n);
    for (std::size_t k = 0; k < n; ++k)
        recordNumber[k] = variables_[k].Number == 0;
    while (data.Next()) {
        const double w = data.Weight();
        const int64_t record = data.Records();
        for (std::size_t k = 0; k < n; ++k)
            values_[k] = recordNumber[k] ? static_cast<double>(record) : FieldValue(data.Field(k));
        if (scale && dichotomous_)
            for (std::size_t k = 0; k < n; ++k) {
                const double x = values_[k];
                if (!std::isnan(x) && x != 0 && x != 1) dichotomous_ = false;
            }
        if (pearson_) {
            pearson_->Add(values_.data(), w);
            if (scale) scale_.Add(values_.data(), n, w);
            if (scatter_)
                for (std::size_t k = 0; k < n; ++k)
                    scatterValues_[k].push_back(static_cast<float>(values_[k]));
        } else {
            // The copies are whole numbers, so the weight is rounded and a negative one becomes 0:
            // 2.5 counts 3 times, 0.4 not at all. A record with 0 copies is still stored, which
            // keeps rankCounts_ in step with the value columns.
            const int32_t copies = static_cast<int32_t>(std::max(0.0, std::trunc(w + 0.5)));
            rankCounts_.push_back(copies);
            for (std::size_t k = 0; k < n; ++k) {
                rankValues_[k].push_back(values_[k]);
                if (!std::isnan(values_[k])) rankValid_[k] += copies;
            }
        }
    }
    return frame_.EndOfPass(data.End(), data.Error());
}

// The rank correlations of every pair; false when the user stops.
bool CorrelateRun::RankPairs() {
    const std::size_t n = variables_.size();
    // A full square is allocated but just the cells with i < j are filled: with 4 variables, pair
    // (1, 2) lies at 1 * 4 + 2 = 6. The matrix asks for cells with the column below the row, which
    // is the same order.
    spearmanCells_.assign(n * n, SpearmanCell());
    SpearmanRanks ranks(rankValues_, rankCounts_);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            if (frame_.DiscardWhenStopped()) return false;
            spearmanCells_[i * n + j] = ranks.Pair(i, j);
        }
    return true;
}

void CorrelateRun::WriteVariablesTable(bool spearman) {
    const int32_t spacing = Twips(options_.ColumnSpacing);
    const bool descriptives = options_.Descriptives && !spearman;
    const int32_t column = spearman || descriptives ? options_.DataWidth : 100;
    int32_t widest = 0;
    for (const Variable& v : variables_)
        widest = std::max(widest, writer_.MeasureTextWidth(v.Label, font_));
    // The width left for labels after the left stop at 720 and the figure columns. With a
    // printable width of 10000 and columns of 1000, Pearson descriptives leave 10000 - 2500 - 720
    // = 6780, and labels that fill it put the right-aligned stops at 8000, 9000 and 10000.
    int32_t labelWidth =
        spearman ? static_cast<int32_t>(std::nearbyint(w_.PrintableWidth - column / 2.0 - 200 - 720))
                 : static_cast<int32_t>(w_.PrintableWidth - 2.5 * column - 720);
    if (widest + spacing < labelWidth) labelWidth = widest + spacing;
    const int32_t first = 720 + labelWidth + static_cast<int32_t>(std::nearbyint(column / 2.0));

    const auto heading = [&] {
        table_.Line(std::string("Variables in the Analysis") +
                    (descriptives ? " - Descriptive Statistics" : ""));
        table_.Line();
        std::vector<TabStop> stops;
        for (int i = 0; i < (spearman ? 1 : 3); ++i)
            stops.push_back({first + i * column, CellAlign::Right});
        table_.Stops(stops);
        std::vector<std::string> headings{"Variable"};
        if (spearman) headings.emplace_back("N");
        if (descriptives) headings.insert(headings.end(), {"N", "Mean", "SD"});
        table_.UnderlinedRow(headings);
        // Data rows begin with a number cell that the heading row lacks, so the left stop at 720
        // goes in after the heading is written.
        stops.insert(stops.begin(), {720, CellAlign::Left});
        table_.Stops(stops);
    };
    heading();
    const std::string meanFormat = MeanSdFormat(options_.DecimalPlaces);
    // Figures for the total over all variables, shown when each value present is 0 or 1. A
    // variance rounded to just below zero would have no root, so it is raised to 0 first.
    if (descriptives && dichotomous_)
        table_.Row({"", "Correct items", Format(scale_.TotalWeight(), countFormat_),
                    Format(scale_.TotalMean(), meanFormat),
                    Format(std::sqrt(std::max(0.0, scale_.TotalVariance())), meanFormat)});
    for (std::size_t k = 0; k < variables_.size(); ++k) {
        const Variable& v = variables_[k];
        // The lines are read from index 1 up to count. The V number stands on the first and the
        // figures on the last: a three-line label prints two rows of text, then a third with N,
        // mean and SD. With a count of 0, index 1 is used.
        WrappedLineArray lines{};
        const int count =
            writer_.WrapLabel(v.Label, font_, std::max<int32_t>(labelWidth - spacing, 1), lines);
        table_.KeepRoom(count, heading);
        std::string number = v.VNumber();
        for (int i = 1; i < count; ++i) {
            table_.Row({number, PlainCell(lines[static_cast<std::size_t>(i)])});
            number.clear();
        }
        std::vector<std::string> row{number, PlainCell(lines[static_cast<std::size_t>(std::max(count, 1))])};
        if (spearman) row.push_back(Format(rankValid_[k], countFormat_));
        if (descriptives) {
            row.push_back(Format(pearson_->ValidWeight(k), countFormat_));
            row.push_back(Format(pearson_->Mean(k), meanFormat));
            row.push_back(Format(std::sqrt(std::max(0.0, pearson_->Variance(k))), meanFormat));
        }
        table_.Row(row);
    }
}

// Boundaries are running right edges: a label column of 1000, a statistic column of 600 and a step
// of 720 give 1000, 1600, 2320 and 3040 for two columns. The number of cells must match the rows
// built in WriteMatrixBlock.
std::vector<CellBoundary> CorrelateRun::RowFormat(std::size_t c1, std::size_t c2, bool header) const {
    std::vector<CellBoundary> cells{{labelColumn_}, {labelColumn_ + statisticColumn_, !header}};
    int32_t position = labelColumn_ + statisticColumn_;
    for (std::size_t c = c1; c <= c2; ++c) {
        position += step_;
        cells.push_back({position, false, header});
    }
    return cells;
}

void CorrelateRun::WriteMatrixBlock(const std::string& title, const std::vector<MatrixStatistic>& statistics,
                                    std::size_t c1, std::size_t c2, std::size_t r1, std::size_t r2) {
    WriteFontLine();
    table_.BlankLines(2);
    table_.Line(title);
    table_.Line();
    writer_.PrintResults(BodyFontRTF(2.0 * matrixFont_));
    std::vector<TableCell> header{{"", CellAlign::Left}, {"", CellAlign::Right}};
    for (std::size_t c = c1; c <= c2; ++c)
        header.push_back({variables_[c].VNumber(), CellAlign::Right});
    table_.CellRow(RowFormat(c1, c2, true), header);
    int shown = 0;
    for (const MatrixStatistic& s : statistics)
        shown += s.Shown ? 1 : 0;
    const std::vector<CellBoundary> body = RowFormat(c1, c2, false);
    for (std::size_t r = r1; r <= r2; ++r) {
        // With several statistics per variable a blank row sets each group apart, whether or not
        // the option asks for it.
        if (options_.BlankLine || shown > 1) {
            std::vector<TableCell> blank{{"", CellAlign::Left}, {"", CellAlign::Centre}};
            for (std::size_t c = c1; c <= c2; ++c)
                blank.push_back({"", CellAlign::Right});
            table_.CellRow(body, blank);
        }
        bool named = false;
        for (const MatrixStatistic& s : statistics) {
            if (!s.Shown) continue;
            // The first row of the variable carries its number.
            std::vector<TableCell> line{
                {named ? std::string() : variables_[r].VNumber(), CellAlign::Justified},
                {shown > 1 ? s.Label + " " : std::string(), CellAlign::Right}};
            named = true;
            // Figures stand in the lower triangle. A block can reach past the diagonal, and those
            // cells stay empty but are still pushed to fill the row.
            for (std::size_t c = c1; c <= c2; ++c)
                line.push_back({c < r ? s.Cell(c, r) : std::string(), CellAlign::Right});
            table_.CellRow(body, line);
        }
    }
    WriteFontLine();
}

// Lays the lower triangle out in blocks: it sets the column geometry, splits the columns by page
// width and a block's rows by the room left on the page. With 6 variables and 2 columns a block,
// columns 0-1 go with rows 1-5, columns 2-3 with rows 3-5 and column 4 with row 5.
void CorrelateRun::WriteMatrix(const std::string& title, const std::vector<MatrixStatistic>& statistics) {
    const std::size_t n = variables_.size();
    if (n < 2) return;
    // The list font is zoomed already; the matrix takes it whole, and its
    // widths are zoomed once.
    const double zoom = frame_.Zoom();
    matrixFont_ = static_cast<float>(std::trunc(font_));
    labelColumn_ = Twips(options_.LabelWidth * zoom);
    statisticColumn_ = static_cast<int32_t>(std::nearbyint(600 * zoom));
    step_ = Twips(options_.ColumnSpacing * zoom + options_.ColumnWidth * zoom);
    if (step_ < 1) step_ = 720;
    // A column is at least as wide as its widest figure and the least gap.
    int32_t widest = 0;
    // Measures the shown figures of the whole matrix, so that all blocks get the same pitch.
    for (std::size_t c = 0; c + 1 < n; ++c) {
        widest = std::max(widest, writer_.MeasureTextWidth(variables_[c].VNumber(), matrixFont_));
        for (const MatrixStatistic& s : statistics)
            for (std::size_t r = c + 1; s.Shown && r < n; ++r)
                widest = std::max(widest, writer_.MeasureTextWidth(s.Cell(c, r), matrixFont_));
    }
    step_ = PitchForWidest(step_, widest);
    // At least one column even when the page is too narrow, so that the block loop moves on. With
    // 8400 twips left and a step of 800, 10 columns fit.
    perBlock_ = std::max(1, (w_.PrintableWidth - labelColumn_ - statisticColumn_) / step_);
    // The page arithmetic below counts in lines of the matrix font; the old height goes back at
    // the end for whatever is written next.
    const int32_t savedHeight = w_.MeasuredLineHeight;
    w_.MeasuredLineHeight = writer_.MeasureText("A", matrixFont_, w_.PrintableWidth);
    int shown = 0;
    for (const MatrixStatistic& s : statistics)
        shown += s.Shown ? 1 : 0;
    // One line for each shown statistic and one for the blank row: two statistics at 240 twips
    // take 720.
    const int32_t rowHeight = std::max(1, (shown + 1) * w_.MeasuredLineHeight);

    // Variables 0 .. n - 2 are the columns, 1 .. n - 1 the rows.
    bool firstPage = true;
    for (std::size_t c1 = 0; c1 + 1 < n;) {
        const std::size_t c2 = std::min(c1 + static_cast<std::size_t>(perBlock_) - 1, n - 2);
        std::size_t r1 = c1 + 1;
        while (r1 < n) {
            std::size_t r2 = n - 1;
            // The rows are split by page while EcologyFlag is 0; otherwise the block takes its
            // rows through n - 1 in one piece.
            if (w_.EcologyFlag == 0) {
                const auto fit = [&] {
                    const int32_t space =
                        w_.PageBottom - w_.FootnoteHeight - w_.PagePosition - w_.MeasuredLineHeight;
                    // The four lines are the two blank ones, the title and the blank below it in
                    // WriteMatrixBlock; the matrix line taken off above is the header row.
                    return (space - 4 * w_.LineHeight) / rowHeight;
                };
                int32_t rows = fit();
                // Tried once, for the first block, since later blocks start on a new page anyway.
                // With 6 variables, rows 1 to 5 need room for 5; room for 4 gives 1 + 4 < 6 and
                // moves the matrix to a new page.
                if (firstPage && r1 + static_cast<std::size_t>(std::max(rows, 0)) < n) {
                    // The matrix does not fit below what came before it.
                    writer_.NewResultsPage();
                    rows = fit();
                }
                firstPage = false;
                // At least one row goes out even if none fits, or r1 would not advance.
                r2 = std::min(n - 1, r1 + static_cast<std::size_t>(std::max(rows, 1)) - 1);
            }
            WriteMatrixBlock(title, statistics, c1, c2, r1, r2);
            r1 = r2 + 1;
            if (r1 < n) writer_.NewResultsPage();
        }
        c1 = c2 + 1;
        if (c1 + 1 < n) writer_.NewResultsPage();
    }
    w_.MeasuredLineHeight = savedHeight;
}

// Averages the correlations of the pairs that have one and passes the mean on with the scale
// totals; with no such pair the mean is empty. It needs a Pearson run, as pearson_ is dereferenced
// and scale_ is filled there alone.
void CorrelateRun::WriteReliability() {
    const std::size_t n = variables_.size();
    double sum = 0;
    int count = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (const std::optional<double> r = pearson_->R(i, j)) {
                sum += *r;
                ++count;
            }
    const ReliabilityResult result =
        ComputeReliability(scale_, n, count > 0 ? std::optional<double>(sum / count) : std::nullopt);
    const std::string format = "##." + std::string(static_cast<std::size_t>(options_.DecimalPlaces), '0');
    const auto figure = [&](const std::optional<double>& value) {
        return value ? Format(*value, format) : std::string(kMissingFigure);
    };
    WriteFontLine();
    table_.KeepRoom(3);
    table_.BlankLines(2);
    table_.Line("Cronbach's Alpha = " + figure(result.Alpha));
    if (!dichotomous_) return;
    WriteFontLine();
    table_.KeepRoom(3);
    table_.Line("Kuder-Richardson KR21 = " + figure(result.KR21));
    if (result.SplitHalf) table_.Line("Spearman-Brown Split-Half = " + figure(result.SplitHalf));
}

// Makes a plot for each ordered pair, so both ways round: 3 variables give 6 blocks. It requires
// scatter_, without which ReadData leaves the columns unfilled.
std::vector<GraphBlock> CorrelateRun::Scattergrams() const {
    std::vector<GraphBlock> blocks;
    const std::size_t n = variables_.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j) continue;
            const std::string& a = variables_[i].Name;
            const std::string& b = variables_[j].Name;
            // With more than two variables the procedure title can't tell the plots apart, so the
            // names are used.
            const std::string title = n == 2 && !w_.ExpandedTitle.empty() ? w_.ExpandedTitle : a + " & " + b;
            blocks.push_back(ScatterBlock(title, a, b, scatterValues_[i], scatterValues_[j]));
        }
    return blocks;
}

// Drives the run. The data pass and the ranking, which can fail or be stopped, come before
// OpenResults, so that an early return leaves the results unopened.
void CorrelateRun::Run() {
    ProcedureState& s = run_.Procedure;
    SettingsValues& settings = run_.Settings;
    const bool started = frame_.Start([&](const PrintOptions& print,
                                          const ProcedureOptionTexts& texts) -> std::optional<double> {
        // The print zoom goes in first, then the factory defaults and then the option texts, so
        // that a later source overrides an earlier one; the resulting zoom goes back to the frame.
        options_.Zoom = print.zoom;
        ApplyCorrelateOptionText(options_, kCorrelateFactoryOptions, texts.LocalZoom);
        texts.Each([&](std::string_view text) { ApplyCorrelateOptionText(options_, text, texts.LocalZoom); });
        return options_.Zoom;
    });
    if (!started) return;
    font_ = frame_.FontSize();
    countFormat_ = CountFormat(ShowsFractionalCounts(settings.WeightOption, settings.FractionalCounts));

    ChooseVariables();
    w_.ExpandedTitle = s.ProcedureTitle;
    ReplaceFirst(w_.ExpandedTitle, "(#)", "");
    const std::string caption = options_.Spearman ? "Spearman Rank Correlation" : "Correlation";
    s.TOCEntry = (!w_.ExpandedTitle.empty() ? w_.ExpandedTitle : caption) + "\t" + Str(w_.PageNumber);

    if (!ReadData()) return;
    if (options_.Spearman && options_.Matrix && !RankPairs()) return;
    if (!frame_.OpenResults()) return;
    frame_.WriteHeading(w_.ExpandedTitle);

    const bool spearman = options_.Spearman;
    // Compressed labels are mostly bare V numbers, so without descriptives the table is left out,
    // for Spearman too.
    if (!(options_.Labeling == Labeling::Compressed && !options_.Descriptives)) WriteVariablesTable(spearman);
    if (variables_.size() < 2) {
        table_.Line();
        table_.Line("Fewer Than Two Variables For Analysis");
    } else if (options_.Matrix) {
        const int d = options_.DecimalPlaces;
        const auto missing = std::string(kMissingFigure);
        const auto rText = [d](double r) { return d == 0 ? Str(r) : Format(r, RFormat(d)); };
        std::vector<MatrixStatistic> statistics;
        if (spearman) {
            const std::size_t n = variables_.size();
            // std::function copies its lambda, so the cells move into one shared vector instead of
            // being copied into each statistic. spearmanCells_ must not be read after this.
            const auto at = [cells =
                                 std::make_shared<const std::vector<SpearmanCell>>(std::move(spearmanCells_)),
                             n](std::size_t c, std::size_t r) { return (*cells)[c * n + r]; };
            statistics = {
                {options_.Show[0], "rs",
                 [=](std::size_t c, std::size_t r) {
                     const auto x = at(c, r);
                     return x.Rs ? rText(*x.Rs) : missing;
                 }},
                {options_.Show[1], " N",
                 [=, this](std::size_t c, std::size_t r) { return Format(at(c, r).N, countFormat_); }},
                {options_.Show[3], " t",
                 [=](std::size_t c, std::size_t r) {
                     const auto x = at(c, r);
                     // The sign is dropped and t is capped at 99.9999, which bounds the width of
                     // the column.
                     return x.T ? Format(std::min(std::fabs(*x.T), 99.9999), TFormat(d)) : missing;
                 }},
                {options_.Show[4], " p",
                 [=](std::size_t c, std::size_t r) {
                     const auto x = at(c, r);
                     return x.P ? Format(*x.P, PFormat(d)) : missing;
                 }},
            };
            WriteMatrix("Spearman's Rank-Difference Correlation Matrix", statistics);
        } else {
            const PearsonSums* sums = pearson_;
            // Works the cell out from the sums at each call; sums points into this object, which
            // outlives the statistics list.
            const auto at = [sums](std::size_t c, std::size_t r) {
                return PearsonCellOf(sums->PairWeight(c, r), sums->R(c, r));
            };
            statistics = {
                {options_.Show[0], " r",
                 [=](std::size_t c, std::size_t r) {
                     const auto x = at(c, r);
                     return x.R ? rText(*x.R) : missing;
                 }},
                {options_.Show[1], " N",
                 [=](std::size_t c, std::size_t r) { return Format(at(c, r).N, "#######0"); }},
                {options_.Show[2], "SE",
                 [=](std::size_t c, std::size_t r) {
                     const auto x = at(c, r);
                     return x.StandardError ? Format(*x.StandardError, TFormat(d)) : missing;
                 }},
                {options_.Show[3], " t",
                 [=](std::size_t c, std::size_t r) {
                     const auto x = at(c, r);
                     return x.T ? Format(std::min(std::fabs(*x.T), 99.9999), TFormat(d)) : missing;
                 }},
                {options_.Show[4], " p",
                 [=](std::size_t c, std::size_t r) {
                     const auto x = at(c, r);
                     return x.Significance ? Format(*x.Significance, PFormat(d)) : missing;
                 }},
            };
            WriteMatrix("Pearson's Product-Moment Correlation Matrix", statistics);
        }
    }
    if (!spearman && options_.Reliability) WriteReliability();
    if (!spearman && scatter_) {
        frame_.Finish(Scattergrams());
    } else {
        frame_.FinishResults();
    }
}

} // namespace

// Builds one plot from two columns of values. A case missing either value is dropped, and the
// longer column is cut to the shorter, so RowCount comes from the rows kept and not from the input
// length. The first variable names the left axis, the second the bottom one.
GraphBlock ScatterBlock(const std::string& title, const std::string& firstName, const std::string& secondName,
                        const std::vector<float>& first, const std::vector<float>& second) {
    GraphBlock block;
    block.Name = "Scattergram: " + firstName + " - By - " + secondName;
    block.GraphType = 9;
    block.Style = 0;
    block.ValueKind = 99;
    block.Title = title;
    block.BottomTitle = secondName;
    block.LeftTitle = firstName;
    block.ChartNumber = 1;
    block.ValuesPerRow = 1;
    block.PointLabels = {" "};
    block.SetLabels = {" "};
    for (std::size_t q = 0; q < first.size() && q < second.size(); ++q) {
        if (std::isnan(first[q]) || std::isnan(second[q])) continue;
        block.DataRows.push_back({"", PrintNumberSingle(first[q]), PrintNumberSingle(second[q])});
    }
    block.RowCount = static_cast<int>(block.DataRows.size());
    return block;
}

// A fresh object per call, so no member carries over from one run to the next.
void RunCorrelation(RunContext& run) {
    CorrelateRun(run).Run();
}
