/*
 * Collects and prints a table of means: stub variables down the side, banner categories across.
 * MeansTableOf lays out an empty table from the parsed axes, AddMeansRecord feeds it record by
 * record, and MergeMeansTable joins partial tables of the same layout. The sorting, removal and
 * total steps then rearrange the finished table, keeping labels, counts, weights and cells in step
 * by index. PrintBannerMeans cuts the result into blocks of entries and columns that fit the page,
 * and MeansPrinter writes each block as table rows. Line counts made before printing must agree
 * with the rows printed later, or page breaks fall in the wrong place.
 */
#include "analysis/procedures/banners/BannerMeans.h"

#include <algorithm>
#include <cmath>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/CategoryCodes.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/banners/BannerPages.h"
#include "analysis/procedures/banners/BannerTests.h"
#include "analysis/procedures/means/MeansLetters.h"
#include "analysis/procedures/means/MeansSort.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// RTF gives font sizes in half points, hence the doubling: 9 points are passed as 18.
std::string FontOfSize(float size) {
    return BodyFontRTF(2.0 * size);
}

// A variable with several fields matches when any one of them holds the code. A record can
// therefore count in several columns of one variable, but only once in each.
bool ColumnMatches(const BannerAxis& banner, const MeansColumn& column, std::string_view record) {
    if (column.Total) return true;
    const BannerItem& item = banner.Items[static_cast<std::size_t>(column.Item)];
    const BannerCategory& category = item.Categories[static_cast<std::size_t>(column.Category)];
    const CodeMatching matching = item.Numeric ? CodeMatching::Numeric : CodeMatching::Text;
    for (const DataField& field : item.Fields)
        if (CodeMatches(TrimBlanks(CutField(record, field)), category.Code, matching)) return true;
    return false;
}

} // namespace

// Sizes the accumulators to the current Stub and Columns and empties them, so it belongs after
// both are filled and before the first record is added.
void BannerMeansTable::Resize() {
    Cells.assign(Stub.size(), std::vector<CellMoments>(Columns.size()));
    ColumnCounts.assign(Columns.size(), 0.0);
    Overall.assign(Stub.size(), CellMoments{});
}

BannerMeansTable MeansTableOf(const BannerTable& axes) {
    BannerMeansTable t;
    // The index of the axis's last item if that is a Total, otherwise -1, which equals no index
    // and so drops nothing. A Total elsewhere on the axis is kept.
    const auto closing = [](const BannerAxis& axis) {
        return !axis.Items.empty() && axis.Items.back().Kind == ItemKind::Total
                   ? static_cast<int>(axis.Items.size()) - 1
                   : -1;
    };
    const int stubClosing = closing(axes.Stub);
    for (int i = 0; i < static_cast<int>(axes.Stub.Items.size()); ++i) {
        const BannerItem& item = axes.Stub.Items[static_cast<std::size_t>(i)];
        // The closing Total and Mean items get no row of their own. Of the variables only numeric
        // ones with a field can be averaged, and the first field alone is read.
        if (i == stubClosing || item.Kind == ItemKind::Mean) continue;
        if (item.Kind == ItemKind::Total) {
            t.Stub.push_back({true, item.Heading, {}});
        } else if (item.Numeric && !item.Fields.empty()) {
            t.Stub.push_back({false, item.Heading, item.Fields.front()});
        }
    }
    const int bannerClosing = closing(axes.Banner);
    for (int c = 0; c < axes.Columns(); ++c) {
        const AxisPosition& p = axes.Banner.Positions[static_cast<std::size_t>(c)];
        const BannerItem& item = axes.Banner.Items[static_cast<std::size_t>(p.Item)];
        if (p.Item == bannerClosing || item.Kind == ItemKind::Mean) continue;
        const std::string& label = item.Categories[static_cast<std::size_t>(p.Category)].Label;
        // A hidden column stays in the table and is still counted; the printer gives it no cell
        // and no width.
        MeansColumn column{p.Item, p.Category, item.Kind == ItemKind::Total,
                           item.Kind == ItemKind::Variable && IsHidden(label)};
        t.Columns.push_back(column);
        t.ColumnWeights.push_back(axes.CodeWeights ? axes.ColumnWeights[static_cast<std::size_t>(c)] : 1.0);
    }
    t.CodeWeights = axes.CodeWeights;
    // Comes last because the accumulators take their sizes from the entries and columns just
    // added.
    t.Resize();
    return t;
}

// Adds one record to the overall moments, the column counts and the cells. A value that is blank
// or not a number is left out of the moments, while the record still counts in its columns, so a
// column count can exceed the count of a cell under it.
void AddMeansRecord(BannerMeansTable& t, const BannerAxis& banner, std::string_view record, double weight,
                    bool weighted) {
    ++t.RecordCount;
    t.WeightedRecordCount += weighted ? weight : 1.0;
    // The overall moments are taken without regard to columns, so they include records that match
    // no column, and code weights do not enter them. SortMeansStub orders the entries by them.
    for (std::size_t s = 0; s < t.Stub.size(); ++s) {
        if (t.Stub[s].Total) continue;
        const std::string_view field = CutField(record, t.Stub[s].Field);
        if (IsAllBlanks(field)) continue;
        if (const std::optional<double> x = ReadNumberText(field))
            t.Overall[s].Add(*x, weighted ? weight : 1.0);
    }
    for (std::size_t c = 0; c < t.Columns.size(); ++c) {
        if (!ColumnMatches(banner, t.Columns[c], record)) continue;
        // A weight variable wins over code weights; the Total column takes
        // the record's own weight.
        const double w = weighted ? weight : t.CodeWeights ? t.ColumnWeights[c] : 1.0;
        // Written as a negation so that a weight that is not a number is turned away along with
        // zero and negative ones.
        if (!(w > 0)) continue;
        t.ColumnCounts[c] += w;
        for (std::size_t s = 0; s < t.Stub.size(); ++s) {
            // A Total entry needs only the count; the value 0 is a filler, and the printer shows
            // no mean for it.
            if (t.Stub[s].Total) {
                t.Cells[s][c].Add(0, w);
                continue;
            }
            const std::string_view field = CutField(record, t.Stub[s].Field);
            if (IsAllBlanks(field)) continue;
            if (const std::optional<double> x = ReadNumberText(field)) t.Cells[s][c].Add(*x, w);
        }
    }
}

// Adds by position, so both tables must come from the same axes, with their columns and entries in
// the same order. Merge before sorting or removing columns, since those steps may move each part
// differently.
void MergeMeansTable(BannerMeansTable& into, const BannerMeansTable& part) {
    into.RecordCount += part.RecordCount;
    into.WeightedRecordCount += part.WeightedRecordCount;
    for (std::size_t s = 0; s < into.Stub.size(); ++s)
        into.Overall[s].Merge(part.Overall[s]);
    for (std::size_t c = 0; c < into.Columns.size(); ++c) {
        into.ColumnCounts[c] += part.ColumnCounts[c];
        for (std::size_t s = 0; s < into.Stub.size(); ++s)
            into.Cells[s][c].Merge(part.Cells[s][c]);
    }
}

void SortMeansStub(BannerMeansTable& t, bool descending, bool byLargest) {
    if (t.Stub.empty()) return;
    std::vector<double> means;
    std::vector<std::string> kinds; // the Total entries are known by kind, not by label
    for (std::size_t s = 0; s < t.Stub.size(); ++s) {
        const CellMoments& m = t.Overall[s];
        // An entry without any values sorts as 0. That goes for Total entries too, whose overall
        // moments are never filled.
        means.push_back(byLargest ? (m.Count() > 0 ? m.Maximum() : 0) : m.Mean().value_or(0));
        kinds.push_back(t.Stub[s].Total ? "Total" : "");
    }
    const std::vector<std::size_t> order = StubOrder(means, kinds, "Total", descending);
    // Rows are read from the untouched table and written to a copy, so no row is overwritten
    // before it has been moved. With the order 2, 0, 1 the new first row is the old third one.
    BannerMeansTable sorted = t;
    for (std::size_t s = 0; s < order.size(); ++s) {
        sorted.Stub[s] = t.Stub[order[s]];
        sorted.Cells[s] = t.Cells[order[s]];
        sorted.Overall[s] = t.Overall[order[s]];
    }
    t = std::move(sorted);
}

// Sorts the categories within each banner variable; the variables themselves, and the Total
// columns, keep their places.
void SortMeansColumns(BannerMeansTable& t, const BannerAxis& banner, bool byFrequency, bool descending) {
    // The moves below read from this copy, because writing into the table would destroy columns
    // still to be moved.
    const BannerMeansTable old = t;
    for (std::size_t first = 0; first < t.Columns.size();) {
        // Finds the end of the variable: `last` is one past its final column, so a variable with a
        // single column needs no sorting.
        std::size_t last = first + 1;
        while (last < t.Columns.size() && t.Columns[last].Item == t.Columns[first].Item)
            ++last;
        if (!t.Columns[first].Total && last - first > 1) {
            const BannerItem& item = banner.Items[static_cast<std::size_t>(t.Columns[first].Item)];
            std::vector<std::string> entries;
            std::vector<double> counts;
            for (std::size_t c = first; c < last; ++c) {
                const BannerCategory& k = item.Categories[static_cast<std::size_t>(t.Columns[c].Category)];
                entries.push_back(k.Code + "=" + k.Label);
                // The frequency of a category is its count in the first stub entry, not the column
                // count, so records without a value for that entry do not weigh in.
                counts.push_back(t.Stub.empty() ? 0 : old.Cells[0][c].Count());
            }
            const std::vector<std::size_t> order =
                CategoryOrder(entries, counts, byFrequency ? CategoryKey::Frequency : CategoryKey::Code,
                              !item.Numeric, descending);
            for (std::size_t i = 0; i < order.size(); ++i) {
                // The order is relative to the variable's first column. For a variable starting at
                // column 3 and the order 1, 0, column 3 takes the old column 4 and column 4 the
                // old column 3.
                const std::size_t to = first + i, from = first + order[i];
                t.Columns[to] = old.Columns[from];
                t.ColumnCounts[to] = old.ColumnCounts[from];
                t.ColumnWeights[to] = old.ColumnWeights[from];
                for (std::size_t s = 0; s < t.Stub.size(); ++s)
                    t.Cells[s][to] = old.Cells[s][from];
            }
        }
        first = last;
    }
}

// Drops the columns that no record reached, hidden ones included; a Total column stays even when
// empty.
void RemoveEmptyMeansColumns(BannerMeansTable& t) {
    std::size_t kept = 0;
    for (std::size_t c = 0; c < t.Columns.size(); ++c) {
        if (!t.Columns[c].Total && !(t.ColumnCounts[c] > 0)) continue;
        // Moves the kept columns down in place. `kept` never passes `c`, so only columns already
        // dealt with are overwritten.
        t.Columns[kept] = t.Columns[c];
        t.ColumnCounts[kept] = t.ColumnCounts[c];
        t.ColumnWeights[kept] = t.ColumnWeights[c];
        for (auto& row : t.Cells)
            row[kept] = row[c];
        ++kept;
    }
    t.Columns.resize(kept);
    t.ColumnCounts.resize(kept);
    t.ColumnWeights.resize(kept);
    for (auto& row : t.Cells)
        row.resize(kept);
}

// Rebuilds a Total that stands directly before a variable as the sum of that variable's columns. A
// record in two categories then counts twice and one in no category not at all: columns of 10 and
// 15 give 25 whatever the number of records. A Total in any other place keeps its own count.
void AdjustMeansTotals(BannerMeansTable& t) {
    for (std::size_t c = 0; c + 1 < t.Columns.size(); ++c) {
        if (!t.Columns[c].Total || t.Columns[c + 1].Total || t.Columns[c + 1].Item == t.Columns[c].Item)
            continue;
        const int item = t.Columns[c + 1].Item;
        // Cleared first, because the Total already holds the records counted for it; merging on
        // top of them would count them again.
        t.ColumnCounts[c] = 0;
        for (auto& row : t.Cells)
            row[c] = CellMoments{};
        for (std::size_t k = c + 1; k < t.Columns.size() && t.Columns[k].Item == item; ++k) {
            t.ColumnCounts[c] += t.ColumnCounts[k];
            for (auto& row : t.Cells)
                row[c].Merge(row[k]);
        }
    }
}

namespace {

// Under a table whose options leave no statistic row.
constexpr std::string_view kNoStatisticsNote = "No cell statistics were asked for.";

// A label wrapped to `width`, at most `most` lines (0: no limit): the last
// line kept takes the rest after a blank and is shortened with dots.
std::vector<std::string> WrappedLines(const ResultsWriter& w, std::string_view text, float size, int width,
                                      int most) {
    // WrapLabel fills the array from index 1, hence the loop from 1 to `count`. The width is held
    // at 1 or more, as a narrow column less its gap can fall to 0 or below.
    WrappedLineArray lines;
    const int count = w.WrapLabel(text, size, std::max(width, 1), lines);
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(lines[static_cast<std::size_t>(i)]);
    // With a limit of 2, the lines "a", "b" and "c" become "a" and "b c", the second then
    // shortened to the width.
    if (most > 0 && static_cast<int>(out.size()) > most) {
        std::string last = out[static_cast<std::size_t>(most - 1)];
        for (std::size_t i = static_cast<std::size_t>(most); i < out.size(); ++i)
            last += " " + out[i];
        w.TruncateWithDots(last, size, width);
        out.resize(static_cast<std::size_t>(most));
        out.back() = last;
    }
    // At least one line always comes back, so callers may subtract one from the number of lines.
    if (out.empty()) out.emplace_back();
    return out;
}

// Lines of a cell, after `padding` empty lines (a text justified to the
// bottom of its cell).
std::string JoinedLines(const std::vector<std::string>& lines, std::size_t padding = 0) {
    std::string text;
    for (std::size_t i = 0; i < padding; ++i)
        text += CellLineBreak();
    std::vector<std::string> shown;
    for (const std::string& line : lines)
        shown.push_back(Plain(line));
    return text + CellLines(shown);
}

// Prints one table in blocks. The constructor settles everything that holds for the whole table:
// the statistics shown, the letters, the column width and the headings. PrintBlock then sets the
// column range and the table width that the private row methods read. The table, banner and
// options are held by reference and must outlive the printer.
class MeansPrinter {
public:
    MeansPrinter(ResultsWriter& w, const BannerMeansTable& t, const BannerAxis& banner,
                 const BannerOptions& o, const MeansLayout& g)
        : w_(w), table_(w), t_(t), banner_(banner), o_(o), g_(g) {
        showN_ = o.CellCount != 0;
        showM_ = o.CellMean != 0;
        showD_ = o.CellDeviation != 0;
        showE_ = o.CellError != 0;
        minMax_ = o.MinMax != 0;
        // Only the means tests letter a table of means (ST=T, M or A; P
        // tests percentages, which it has none of); extremes have no letters.
        tests_ = o.MeanTests != 0 && !minMax_;
        // The letters stand under the means.
        if (tests_) showM_ = true;
        // The number of statistic rows in each variable's entry, counted after the tests have had
        // their say on the mean's row. HeadingLines and EntryLines build on it.
        contents_ = (showN_ ? 1 : 0) + (showM_ ? 1 : 0) + (showD_ ? 1 : 0) + (showE_ ? 1 : 0);
        if (o.KeyShown) {
            std::vector<std::string> words;
            // The words stand in the order in which EntryRows prints the statistics, so that the
            // key reads line for line like an entry.
            if (showN_) words.emplace_back("Number");
            if (showM_) words.emplace_back("Mean");
            if (showD_) words.emplace_back("SD");
            if (showE_) words.emplace_back("SE");
            statisticsHeading_ = JoinedLines(words);
        }
        levels_ = OrderedLevels(o.ConfidenceLevel1, o.ConfidenceLevel2);
        meanPicture_ = "#######0";
        static const char* tails[] = {"", ".0", ".#0", ".##0", ".###0"};
        // The clamp keeps the index inside the table of endings; 2 decimals give the picture
        // "#######0.#0".
        meanPicture_ += tails[std::clamp(o.MeanDecimals, 0, 4)];
        empty_ = o.NoDataMark;
        // Must come before WidestEntry, which measures the cell letters as well as the numbers.
        PrepareLetters();
        // Narrow CW and CS options: the columns widen to their widest entry
        // and a blank; a table that fits as asked keeps its widths.
        if (const int widest = WidestEntry(); g_.ColumnWidth < widest + kMinimumColumnGap) {
            // The width includes the gap: a widest entry of 500 with a gap of 120 makes a column
            // of 620. PrintBannerMeans reads this width back, so the panels are cut with the
            // widened columns.
            g_.ColumnGap = std::max(g_.ColumnGap, kMinimumColumnGap);
            g_.ColumnWidth = widest + g_.ColumnGap;
        }
        // Comes after the widening, since the labels are wrapped to the final column width.
        PrepareHeadings();
    }

    // The column pitch as printed (the options, or widened).
    int ColumnWidth() const { return g_.ColumnWidth; }

    // The lines a block's heading rows take: the banner heading allowance,
    // the category headings, the code row, the letters' note and the blank
    // row under the headings.
    int HeadingLines() const {
        // The notes printed under the block are counted here too, so that the page break leaves
        // room for them. With 2 banner heading lines, a heading height of 3 and tests, this is 2 +
        // 3 + 1 + 2 + 0 + 1 + 0 = 9 lines.
        return std::max(o_.BannerHeadingLines, 1) + headingHeight_ + (CodesShown() ? 1 : 0) +
               (tests_ ? 2 : 0) + (contents_ == 0 ? 2 : 0) + 1 + (o_.SupplementalHeadingText.empty() ? 0 : 2);
    }

    // The lines of one stub entry with the blank rows after it; a label row
    // spans the table, at most the printable width.
    int EntryLines(std::size_t s) const {
        // A Total entry has a row of counts and, unless only counts are wanted, a row of
        // percentages.
        if (t_.Stub[s].Total) return (o_.TotalCountsOnly ? 1 : 2) + o_.LineSpacing;
        int lines = contents_;
        const std::string& label = t_.Stub[s].Label;
        if (o_.StubHeadingRows) {
            // The added 1 is the blank row after the label. The wrapping is to the printable width
            // because the table's own width is not known until PrintBlock has its columns.
            lines += static_cast<int>(
                         WrappedLines(w_, label, g_.FontSize, w_.State().PrintableWidth - g_.ColumnGap, 0)
                             .size()) +
                     1;
        } else if (!o_.TruncateStub) {
            const int labelLines =
                static_cast<int>(WrappedLines(w_, label, g_.FontSize, g_.StubWidth - g_.ColumnGap, 0).size());
            // Only the label lines beyond the statistics add height: a label of 5 lines beside 2
            // statistics gives 2 + 3 = 5.
            lines += std::max(labelLines - contents_, 0);
        } else if (contents_ == 0) {
            lines = 1; // the label cut to one line
        }
        // The spacing between entries is left out, as it depends on the entry's place in the
        // block; PrintBannerMeans adds it for each entry but the first.
        return lines + (letterFlag_[s] ? 1 : 0) + o_.LineSpacing;
    }

    // Prints the entries and columns between the given indexes, both ends included. The column
    // range is stored first because Definition, ValueCells and the heading rows work from it.
    void PrintBlock(std::size_t firstRow, std::size_t lastRow, int firstColumn, int lastColumn) {
        a_ = firstColumn;
        f_ = lastColumn;
        tableWidth_ = g_.StubWidth + g_.VariableGap;
        for (int c = a_; c <= f_; ++c) {
            // The gap between two variables counts even if the columns beside it are hidden, just
            // as Definition lays it out.
            if (c != a_ && Item(c) != Item(c - 1)) tableWidth_ += g_.VariableGap;
            if (!Hidden(c)) tableWidth_ += g_.ColumnWidth;
        }
        table_.Text(FontOfSize(g_.FontSize));
        if (!o_.SupplementalHeadingText.empty()) {
            table_.TextLine(Plain(o_.SupplementalHeadingText));
            table_.TextLine();
        }
        HeadingRows();
        for (std::size_t s = firstRow; s <= lastRow; ++s) {
            if (t_.Stub[s].Total)
                TotalRows(s);
            else
                EntryRows(s);
            // Line spacing follows each entry, the last one included, while variable spacing
            // stands only between entries; the page estimate counts them in the same way.
            for (int i = 0; i < o_.LineSpacing; ++i)
                BlankRow();
            if (s != lastRow)
                for (int i = 0; i < o_.VariableSpacing; ++i)
                    BlankRow();
        }
        if (tests_) {
            table_.TextLine();
            table_.TextLine(Plain(SignificanceNote(levels_)));
        }
        if (contents_ == 0) {
            table_.TextLine();
            table_.TextLine(Plain(kNoStatisticsNote));
        }
        table_.Text(FontOfSize(g_.ResultsFontSize));
    }

private:
    // The column letters of the tests are printed in the code row, so tests bring that row in even
    // when codes are switched off.
    bool CodesShown() const { return o_.BannerCodesShown != 0 || tests_; }

    // The block's row definition, its value cells ruled below or not.
    std::string Definition(bool ruled) const {
        // Each boundary is the right edge of its cell, measured from the left of the table. A stub
        // of 2000, a gap of 100 and two columns of 800 in one variable give 2000, 2100, 2900 and
        // 3700. ValueCells must end exactly as many cells as are defined here after the first two.
        std::vector<CellBoundary> cells{{g_.StubWidth}, {g_.StubWidth + g_.VariableGap}};
        int x = g_.StubWidth + g_.VariableGap;
        for (int c = a_; c <= f_; ++c) {
            if (c != a_ && Item(c) != Item(c - 1)) {
                x += g_.VariableGap;
                cells.push_back({x});
            }
            if (!Hidden(c)) {
                x += g_.ColumnWidth;
                cells.push_back({x, false, ruled});
            }
        }
        return CellRowDefinition(cells);
    }
    int Item(int c) const { return t_.Columns[static_cast<std::size_t>(c)].Item; }
    bool Hidden(int c) const { return t_.Columns[static_cast<std::size_t>(c)].Hidden; }
    // Moves the page position on by the extra lines of a tall row; callers pass the lines beyond
    // the first.
    void AddLines(int lines) { w_.State().PagePosition += lines * w_.State().MeasuredLineHeight; }

    // The cells of one row from their texts, with the separator after each
    // banner variable that is not the block's last.
    std::string ValueCells(const std::function<std::string(int)>& text) const {
        std::string cells;
        for (int c = a_; c <= f_; ++c) {
            if (!Hidden(c)) cells += text(c) + CellEnd();
            // Closes the empty cell between two variables. It is tested outside the check for
            // hidden columns because the separator exists even when the column before it is
            // hidden.
            if (c != f_ && Item(c) != Item(c + 1)) cells += CellEnd();
        }
        return cells;
    }
    void Row(const std::string& stubText, CellAlign align, const std::function<std::string(int)>& text) {
        // The two cell ends after the stub text close the stub cell and the empty gap cell beside
        // it.
        table_.CellRowOf(Definition(false) + CellParagraph(align) + stubText + CellEnd() + CellEnd() +
                         NextCellParagraph(CellAlign::Right) + ValueCells(text));
    }
    void BlankRow() {
        Row("", CellAlign::Justified, [](int) { return std::string(); });
    }

    // Each column's heading: its category label wrapped to the column, at
    // most A1 lines; the Total column is headed by its item.
    void PrepareHeadings() {
        const int width = g_.ColumnWidth - g_.ColumnGap;
        // With the key shown, the statistics' names stand beside the labels and the row must be at
        // least as tall as they are. The height is taken over all columns, so each block reserves
        // the same room whichever columns it holds.
        headingHeight_ = o_.KeyShown ? contents_ : 1;
        for (const MeansColumn& col : t_.Columns) {
            const BannerItem& item = banner_.Items[static_cast<std::size_t>(col.Item)];
            const std::string& label =
                col.Total ? item.Heading : item.Categories[static_cast<std::size_t>(col.Category)].Label;
            columnHeadings_.push_back(WrappedLines(w_, label, g_.FontSize, width, o_.BannerLabelLines));
            headingHeight_ = std::max(headingHeight_, static_cast<int>(columnHeadings_.back().size()));
        }
    }

    // Writes the banner variables' headings, the category labels, the codes or letters if shown,
    // and a blank row. The first row has a layout of its own, with one cell for each variable; the
    // others use Definition.
    void HeadingRows() {
        const bool under = o_.UnderlineBannerHeadings != 0;
        // Banner variable headings: one cell over each group of visible
        // columns, the label wrapped to the group, at most B9 lines.
        std::vector<CellBoundary> cells{{g_.StubWidth}, {g_.StubWidth + g_.VariableGap}};
        int x = g_.StubWidth + g_.VariableGap;
        std::vector<std::vector<std::string>> groups;
        int groupStart = x;
        // Wraps the heading of the variable that starts at `groupFirst_` to the width between
        // `groupStart` and `x`, so all three must still describe that variable when it runs.
        const auto closeGroup = [&] {
            const BannerItem& item =
                banner_.Items[static_cast<std::size_t>(Item(static_cast<int>(groupFirst_)))];
            groups.push_back(WrappedLines(w_, item.Heading, g_.FontSize, x - groupStart - g_.ColumnGap,
                                          o_.BannerHeadingLines));
        };
        for (int c = a_; c <= f_; ++c) {
            if (c != a_ && Item(c) != Item(c - 1)) {
                // The group is closed before the gap is added, so its cell ends at its last
                // column. With a stub of 2000, a gap of 100 and columns of 800, variables of two
                // columns and one column give the edges 2000, 2100, 3700, 3800 and 4600.
                closeGroup();
                cells.push_back({x, false, under});
                x += g_.VariableGap;
                cells.push_back({x});
                groupStart = x;
            }
            if (c == a_ || Item(c) != Item(c - 1)) groupFirst_ = c;
            if (!Hidden(c)) x += g_.ColumnWidth;
        }
        closeGroup();
        cells.push_back({x, false, under});
        std::size_t tallest = 1;
        for (const auto& g : groups)
            tallest = std::max(tallest, g.size());
        std::string row = CellRowDefinition(cells) + InTable() + Plain(o_.NEqualsText) + CellEnd() +
                          CellEnd() + NextCellParagraph(o_.HeadingJustification);
        // Headings set at the bottom get empty lines in front: beside a heading of 3 lines, one of
        // a single line gets 2. A further cell end closes the gap after each group but the last.
        for (std::size_t i = 0; i < groups.size(); ++i)
            row += JoinedLines(groups[i], o_.BottomJustifyHeading ? tallest - groups[i].size() : 0) +
                   CellEnd() + (i + 1 < groups.size() ? CellEnd() : std::string());
        table_.CellRowOf(row);
        AddLines(static_cast<int>(tallest) - 1);
        // Category labels (the statistics' names beside them with KY), then
        // the codes (the column letters with tests).
        std::size_t lines = o_.KeyShown ? static_cast<std::size_t>(contents_) : 1;
        // The row's height comes from this block's visible columns, and can be less than the
        // height reserved for the whole table.
        for (int c = a_; c <= f_; ++c)
            if (!Hidden(c)) lines = std::max(lines, columnHeadings_[static_cast<std::size_t>(c)].size());
        // The rule belongs under the lowest heading row, so the labels are ruled only when no code
        // row follows.
        table_.CellRowOf(Definition(o_.UnderlineBannerLabels && !CodesShown()) +
                         CellParagraph(CellAlign::Left) + statisticsHeading_ + CellEnd() + CellEnd() +
                         NextCellParagraph(o_.LabelJustification) + ValueCells([&](int c) {
                             const std::vector<std::string>& heading =
                                 columnHeadings_[static_cast<std::size_t>(c)];
                             return JoinedLines(heading, o_.BottomJustifyLabels ? lines - heading.size() : 0);
                         }));
        AddLines(static_cast<int>(lines) - 1);
        if (CodesShown()) {
            table_.CellRowOf(Definition(o_.UnderlineBannerLabels != 0) + CellParagraph(CellAlign::Left) +
                             CellEnd() + CellEnd() + NextCellParagraph(o_.CodeJustification) +
                             ValueCells([&](int c) {
                                 const MeansColumn& col = t_.Columns[static_cast<std::size_t>(c)];
                                 if (col.Total) return std::string();
                                 if (tests_) return letters_[static_cast<std::size_t>(c)];
                                 return Plain(banner_.Items[static_cast<std::size_t>(col.Item)]
                                                  .Categories[static_cast<std::size_t>(col.Category)]
                                                  .Code);
                             }));
        }
        BlankRow();
    }

    // One decimal is shown when weighting can make the counts fractional.
    std::string CountText(double count) const {
        return std::string(TrimBlanks(Format(count, g_.FractionalCounts ? "######0.0" : "########0")));
    }
    std::string MeanText(double value) const {
        return std::string(TrimBlanks(Format(static_cast<double>(ToSingle(value)), meanPicture_)));
    }

    // Measures the entries of the whole table, not of one block, so the columns are equally wide
    // on each page. It takes in the extremes, mean and spread whether or not they are shown.
    // Headings are left out because they wrap to the column.
    int WidestEntry() const {
        int widest = 0;
        const auto measure = [&](const std::string& text) {
            if (!text.empty()) widest = std::max(widest, w_.MeasureTextWidth(text, g_.FontSize));
        };
        const std::string sign = o_.PercentSymbolShown ? "%" : "";
        measure(empty_);
        for (std::size_t s = 0; s < t_.Stub.size(); ++s) {
            if (t_.Stub[s].Total && !o_.TotalCountsOnly) measure("100.0" + sign);
            for (std::size_t c = 0; c < t_.Columns.size(); ++c) {
                if (t_.Columns[c].Hidden) continue;
                const CellMoments& m = t_.Cells[s][c];
                measure(CountText(m.Count()));
                measure(cellLetters_[s][c]);
                // A Total entry and a cell without values print no means. The spread below needs a
                // count above 1, the same limit EntryRows applies.
                if (t_.Stub[s].Total || !(m.Count() > 0)) continue;
                for (const double value : {m.Maximum(), m.Minimum(), m.Mean().value_or(0)})
                    measure(MeanText(value));
                if (m.Count() > 1)
                    for (const double value : {m.StdDeviation(), m.StdError()})
                        measure(MeanText(value));
            }
        }
        return widest;
    }

    void TotalRows(std::size_t s) {
        const std::vector<CellMoments>& cells = t_.Cells[s];
        Row(Plain(t_.Stub[s].Label), CellAlign::Left,
            [&](int c) { return CountText(cells[static_cast<std::size_t>(c)].Count()); });
        if (o_.TotalCountsOnly) return;
        const std::string sign = o_.PercentSymbolShown ? "%" : "";
        Row("Percent", CellAlign::Left, [&](int c) {
            // The base is the number of records, or with PercentBaseByVariable the sum over the
            // variable's columns, hidden ones and those of other blocks included. Counts of 30 and
            // 50 among 100 records give 30.0 for the first column by records and 37.5 by variable.
            // A base of 0 prints as 0.
            double base = t_.WeightedRecordCount;
            if (o_.PercentBaseByVariable) {
                base = 0;
                for (std::size_t k = 0; k < t_.Columns.size(); ++k)
                    if (t_.Columns[k].Item == Item(c)) base += cells[k].Count();
            }
            const double percent = base > 0 ? 100.0 * cells[static_cast<std::size_t>(c)].Count() / base : 0;
            return std::string(TrimBlanks(Format(percent, "##0.0"))) + sign;
        });
    }

    // The texts beside the statistics rows of an entry: with SL the entry's
    // label has a row of its own and they name the statistics (the label's
    // lines with KY, whose heading names them); without SL the label's
    // lines, the rest of a longer label on the last row or cut with dots (TS).
    std::vector<std::string> StubTexts(const std::string& label, CellAlign& align) {
        const int width = (o_.StubHeadingRows ? tableWidth_ : g_.StubWidth) - g_.ColumnGap;
        std::vector<std::string> lines = WrappedLines(w_, label, g_.FontSize, width, 0);
        std::vector<std::string> texts;
        align = CellAlign::Left;
        if (o_.StubHeadingRows && !o_.KeyShown) {
            align = CellAlign::Right;
            if (showN_) texts.emplace_back("N");
            if (showM_) texts.emplace_back("Mean");
            if (showD_) texts.emplace_back("SD");
            if (showE_) texts.emplace_back("SE");
            return texts;
        }
        const std::size_t rows = static_cast<std::size_t>(contents_);
        // No statistic rows (SD=N after AF=DE, say): the label stands
        // alone on its lines, or on one line cut with dots (TS).
        if (!o_.StubHeadingRows && rows == 0) {
            if (o_.TruncateStub) lines = WrappedLines(w_, label, g_.FontSize, width, 1);
            for (std::string& line : lines)
                texts.push_back(Plain(line));
            return texts;
        }
        // Here `rows` is at least 1, as the case without statistics has returned above; the `rows
        // - 1` below therefore cannot wrap round.
        if (!o_.StubHeadingRows && lines.size() > rows) {
            if (o_.TruncateStub) {
                lines = WrappedLines(w_, label, g_.FontSize, width, contents_);
            } else {
                // The rows beside the last statistic grow by the lines left.
                AddLines(static_cast<int>(lines.size() - rows));
                // Takes the last row's own line and everything after it. With 2 rows and the lines
                // a, b, c and d, the first row gets a, the second gets b, c and d on three lines,
                // and the page position moves on by 2.
                std::vector<std::string> rest(lines.begin() + static_cast<std::ptrdiff_t>(rows) - 1,
                                              lines.end());
                lines.resize(rows - 1);
                lines.push_back("");
                for (std::size_t i = 0; i < rest.size(); ++i)
                    lines.back() += (i ? CellLineBreak() : std::string()) + Plain(rest[i]);
                // The last line is passed over because its parts went through Plain while being
                // joined, and the cell breaks between them must stay as they are.
                for (std::size_t i = 0; i + 1 < lines.size(); ++i)
                    lines[i] = Plain(lines[i]);
                return lines;
            }
        }
        for (std::string& line : lines)
            texts.push_back(Plain(line));
        return texts;
    }

    // Prints one variable's entry: the label on its own row if asked for, the statistics rows, and
    // the letters under them. The rows must match what EntryLines counted.
    void EntryRows(std::size_t s) {
        const std::vector<CellMoments>& cells = t_.Cells[s];
        const auto cell = [&](int c) -> const CellMoments& { return cells[static_cast<std::size_t>(c)]; };
        const std::string& label = t_.Stub[s].Label;
        if (o_.StubHeadingRows) {
            // The label on a row across the table, then a blank row.
            const int lines =
                static_cast<int>(WrappedLines(w_, label, g_.FontSize, tableWidth_ - g_.ColumnGap, 0).size());
            table_.CellRowOf(CellRowDefinition({{tableWidth_}}) + InTable() +
                             (o_.UnderlineHeadings ? Underlined(Plain(label)) : Plain(label)) + CellEnd());
            AddLines(lines - 1);
            BlankRow();
        }
        CellAlign align = CellAlign::Left;
        // Called before any row is printed because it also sets the alignment of the stub cells
        // and may move the page position.
        const std::vector<std::string> texts = StubTexts(label, align);
        std::size_t next = 0;
        // Hands out the next stub text at each call, so it must be called exactly once for each
        // row and in printing order. Once the texts run out, the rows get an empty stub.
        const auto stub = [&]() { return next < texts.size() ? texts[next++] : std::string(); };
        // With MM the mean's row holds the largest value, the spread's rows the smallest.
        const auto middle = [&](int c) {
            // This check also guards the mean below, which is read without a further test.
            if (!(cell(c).Count() > 0)) return empty_;
            return MeanText(minMax_ ? cell(c).Maximum() : *cell(c).Mean());
        };
        const auto spread = [&](int c, bool error) {
            if (minMax_) return cell(c).Count() > 0 ? MeanText(cell(c).Minimum()) : empty_;
            // A single value has no spread, so the cell shows the mark for no data instead of 0.
            if (!(cell(c).Count() > 1)) return empty_;
            return MeanText(error ? cell(c).StdError() : cell(c).StdDeviation());
        };
        // With no statistics to stand beside, the label lines are printed as rows with empty
        // cells.
        if (contents_ == 0 && !o_.StubHeadingRows)
            while (next < texts.size())
                Row(stub(), align, [](int) { return std::string(); });
        if (showN_) Row(stub(), align, [&](int c) { return CountText(cell(c).Count()); });
        if (showM_) Row(stub(), align, middle);
        if (showD_) Row(stub(), align, [&](int c) { return spread(c, false); });
        if (showE_) Row(stub(), align, [&](int c) { return spread(c, true); });
        if (!tests_ || !letterFlag_[s]) return;
        // The flag covers the whole table, while the letters may all lie in columns of another
        // block or in hidden ones. The row is then left out here, although EntryLines has reserved
        // a line for it.
        bool any = false;
        for (int c = a_; c <= f_; ++c)
            any = any || (!Hidden(c) && !cellLetters_[s][static_cast<std::size_t>(c)].empty());
        if (any)
            Row("", CellAlign::Right, [&](int c) { return cellLetters_[s][static_cast<std::size_t>(c)]; });
    }

    // Fills the column letters and the letters of each cell. The arrays are sized even without
    // tests, because EntryLines and WidestEntry index them in either case.
    void PrepareLetters() {
        std::vector<LetterColumn> base;
        for (const MeansColumn& c : t_.Columns)
            base.push_back({c.Item, c.Hidden, c.Total, 0, 0, 0});
        letters_ = ColumnLetters(base);
        letterFlag_.assign(t_.Stub.size(), 0);
        cellLetters_.assign(t_.Stub.size(), std::vector<std::string>(t_.Columns.size()));
        if (!tests_) return;
        for (std::size_t s = 0; s < t_.Stub.size(); ++s) {
            if (t_.Stub[s].Total) continue;
            // Each entry starts from a fresh copy that holds just the columns' identity, then gets
            // that entry's counts, means and variances.
            std::vector<LetterColumn> columns = base;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const CellMoments& m = t_.Cells[s][c];
                columns[c].Count = m.Count();
                columns[c].Mean = m.Mean().value_or(0);
                columns[c].Variance = m.Variance();
            }
            for (std::size_t c = 0; c < columns.size(); ++c) {
                cellLetters_[s][c] = CellLetters(columns, c, letters_, levels_);
                if (!cellLetters_[s][c].empty()) letterFlag_[s] = 1;
            }
        }
    }

    ResultsWriter& w_;
    ResultsTable table_;
    const BannerMeansTable& t_;
    const BannerAxis& banner_;
    const BannerOptions& o_;
    // A copy, unlike the references above, because the constructor widens it; the caller's layout
    // stays as it was.
    MeansLayout g_;
    bool showN_ = true, showM_ = true, showD_ = false, showE_ = false, tests_ = false, minMax_ = false;
    int contents_ = 0;
    std::string statisticsHeading_;
    LetterLevels levels_;
    std::string meanPicture_, empty_;
    std::vector<std::string> letters_;
    // For each entry, 1 when at least one of its cells has letters, and so may need a line for
    // them.
    std::vector<int> letterFlag_;
    std::vector<std::vector<std::string>> cellLetters_;
    std::vector<std::vector<std::string>> columnHeadings_;
    int headingHeight_ = 1;
    // The first and last column of the block being printed, the first column of the heading group
    // being built, and the width of the block.
    int a_ = 0, f_ = 0, groupFirst_ = 0, tableWidth_ = 0;
};

} // namespace

// Goes through the table in bands of entries: each band is printed for all its column panels
// before the next band begins. False means that `stop` asked for an end; blocks already written
// stay in the output.
bool PrintBannerMeans(ResultsWriter& writer, const BannerMeansTable& table, const BannerAxis& banner,
                      const BannerOptions& options, const MeansLayout& layout, const std::string& title,
                      const std::function<bool()>& stop) {
    ResultsWriterState& w = writer.State();
    ResultsTable pages(writer);
    MeansPrinter printer(writer, table, banner, options, layout);
    PanelPlan panels;
    for (const MeansColumn& c : table.Columns) {
        panels.Hidden.push_back(c.Hidden ? 1 : 0);
        panels.Item.push_back(c.Item);
    }
    panels.ColumnWidth = printer.ColumnWidth();
    panels.VariableGap = layout.VariableGap;
    panels.BannerSpace = w.PrintableWidth - layout.StubWidth;
    panels.CutItems = options.CompressOutput == 2 || options.CompressOutput == 3;
    const int columns = static_cast<int>(table.Columns.size());
    const std::size_t rows = table.Stub.size();
    const int headingLines = printer.HeadingLines();
    std::size_t firstRow = 0, lastRow = 0;
    // Starting at the last column makes the first pass open a new band, as if a band before it had
    // just been finished.
    int lastColumn = columns - 1;
    bool first = true;
    // Each block holds at least one entry and one column, so an entry
    // taller than a page or a column wider than the room still moves on.
    while (columns > 0 && rows > 0 && !(lastColumn == columns - 1 && lastRow == rows - 1 && !first)) {
        if (stop && stop()) return false;
        if (lastColumn == columns - 1) {
            // Set to -1 so that the next panel begins at column 0.
            lastColumn = -1;
            firstRow = first ? 0 : lastRow + 1;
            if (first) {
                pages.PageHeading(title);
            } else {
                writer.ReplaceHeadingFields(title);
                pages.NewPage();
            }
            // Estimates where the block will end. With the page position at 1000, 9 heading lines
            // of 200 and entries of 4 lines without spacing, y goes from 2800 to 3600 and then
            // 4400; if the room ends at 4000, the band holds one entry.
            int y = w.PagePosition + headingLines * w.MeasuredLineHeight;
            lastRow = firstRow;
            for (std::size_t s = firstRow; s < rows; ++s) {
                y += (printer.EntryLines(s) + (s != firstRow ? options.VariableSpacing : 0)) *
                     w.MeasuredLineHeight;
                // The first entry is never tested, so a band is never empty. A nonzero EcologyFlag
                // switches this break off and lets the band take in all the remaining entries.
                if (s != firstRow && y + w.FootnoteHeight > w.PageBottom && w.EcologyFlag == 0) break;
                lastRow = s;
            }
        } else {
            // The band is wider than the page: its next columns go on a new page with the same
            // entries.
            pages.NewPage();
        }
        first = false;
        const int firstColumn = lastColumn + 1;
        // The lower limit keeps the loop moving even when a column does not fit the banner space.
        lastColumn = std::max(NextPanel(panels, firstColumn).LastColumn, firstColumn);
        printer.PrintBlock(firstRow, lastRow, firstColumn, lastColumn);
    }
    // Asked once more, so that a stop during the last block is reported as well.
    return !(stop && stop());
}
