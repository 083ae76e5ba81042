#include "analysis/procedures/banners/BannerMeans.h"

#include <algorithm>
#include <cmath>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/CategoryCodes.h"
#include "analysis/procedures/banners/BannerPages.h"
#include "analysis/procedures/banners/BannerTests.h"
#include "analysis/procedures/means/MeansLetters.h"
#include "analysis/procedures/means/MeansSort.h"
#include "base/NumberText.h"
#include "base/RtfText.h"
#include "base/StringFunctions.h"

namespace {

std::string FontRTF(float size) {
    return "\\plain \\f0\\fs" + std::to_string(static_cast<int>(std::lround(2 * size))) + " ";
}

std::string_view TrimmedField(std::string_view field) {
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ')
        field.remove_suffix(1);
    return field;
}

bool ColumnMatches(const BannerAxis& banner, const MeansColumn& column, std::string_view record) {
    if (column.Total) return true;
    const BannerItem& item = banner.Items[static_cast<std::size_t>(column.Item)];
    const BannerCategory& category = item.Categories[static_cast<std::size_t>(column.Category)];
    const CodeMatching matching = item.Numeric ? CodeMatching::Numeric : CodeMatching::Text;
    for (const DataField& field : item.Fields)
        if (CodeMatches(TrimmedField(CutField(record, field)), category.Code, matching)) return true;
    return false;
}

} // namespace

void BannerMeansTable::Resize() {
    Cells.assign(Stub.size(), std::vector<CellMoments>(Columns.size()));
    ColumnCounts.assign(Columns.size(), 0.0);
    Overall.assign(Stub.size(), CellMoments{});
}

BannerMeansTable MeansTableOf(const BannerTable& axes) {
    BannerMeansTable t;
    const auto closing = [](const BannerAxis& axis) {
        return !axis.Items.empty() && axis.Items.back().Kind == ItemKind::Total
                   ? static_cast<int>(axis.Items.size()) - 1
                   : -1;
    };
    const int stubClosing = closing(axes.Stub);
    for (int i = 0; i < static_cast<int>(axes.Stub.Items.size()); ++i) {
        const BannerItem& item = axes.Stub.Items[static_cast<std::size_t>(i)];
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
        MeansColumn column{p.Item, p.Category, item.Kind == ItemKind::Total,
                           item.Kind == ItemKind::Variable && IsHidden(label)};
        t.Columns.push_back(column);
        t.ColumnWeights.push_back(axes.CodeWeights ? axes.ColumnWeights[static_cast<std::size_t>(c)] : 1.0);
    }
    t.CodeWeights = axes.CodeWeights;
    t.Resize();
    return t;
}

void AddMeansRecord(BannerMeansTable& t, const BannerAxis& banner, std::string_view record, double weight,
                    bool weighted) {
    ++t.RecordCount;
    t.WeightedRecordCount += weighted ? weight : 1.0;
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
        if (!(w > 0)) continue;
        t.ColumnCounts[c] += w;
        for (std::size_t s = 0; s < t.Stub.size(); ++s) {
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

void SortMeansStub(BannerMeansTable& t, bool descending) {
    if (t.Stub.empty()) return;
    std::vector<double> means;
    std::vector<std::string> kinds; // the Total entries are known by kind, not by label
    for (std::size_t s = 0; s < t.Stub.size(); ++s) {
        means.push_back(t.Overall[s].Mean().value_or(0));
        kinds.push_back(t.Stub[s].Total ? "Total" : "");
    }
    const std::vector<std::size_t> order = StubOrder(means, kinds, "Total", descending);
    BannerMeansTable sorted = t;
    for (std::size_t s = 0; s < order.size(); ++s) {
        sorted.Stub[s] = t.Stub[order[s]];
        sorted.Cells[s] = t.Cells[order[s]];
        sorted.Overall[s] = t.Overall[order[s]];
    }
    t = std::move(sorted);
}

void SortMeansColumns(BannerMeansTable& t, const BannerAxis& banner, bool byFrequency, bool descending) {
    const BannerMeansTable old = t;
    for (std::size_t first = 0; first < t.Columns.size();) {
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
                counts.push_back(t.Stub.empty() ? 0 : old.Cells[0][c].Count());
            }
            const std::vector<std::size_t> order =
                CategoryOrder(entries, counts, byFrequency ? CategoryKey::Frequency : CategoryKey::Code,
                              !item.Numeric, descending);
            for (std::size_t i = 0; i < order.size(); ++i) {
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

void RemoveEmptyMeansColumns(BannerMeansTable& t) {
    std::size_t kept = 0;
    for (std::size_t c = 0; c < t.Columns.size(); ++c) {
        if (!t.Columns[c].Total && !(t.ColumnCounts[c] > 0)) continue;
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

namespace {

class MeansPrinter {
public:
    MeansPrinter(ResultsWriter& w, const BannerMeansTable& t, const BannerAxis& banner,
                 const BannerOptions& o, const MeansLayout& g)
        : w_(w), t_(t), banner_(banner), o_(o), g_(g) {
        showD_ = o.MeanDispersion == 1 || o.MeanDispersion == 3;
        showE_ = o.MeanDispersion == 2 || o.MeanDispersion == 3;
        if (o.AltFormatGiven) {
            const auto holds = [&](char c) { return o.AltFormat.find(c) != std::string::npos; };
            showN_ = holds('N');
            showM_ = holds('M');
            showD_ = holds('S') || holds('D');
            showE_ = holds('E');
            if (!showM_ && !showD_ && !showE_) showN_ = true;
        }
        tests_ = o.SignificanceTests != 0;
        // The letters stand under the means.
        if (tests_) showM_ = true;
        levels_ = OrderedLevels(o.ConfidenceLevel1, o.ConfidenceLevel2);
        meanPicture_ = "#######0";
        static const char* tails[] = {"", ".0", ".#0", ".##0", ".###0"};
        meanPicture_ += tails[std::clamp(o.MeanDecimals, 0, 4)];
        empty_ = o.NoDataMark;
        PrepareLetters();
    }

    int EntryLines(std::size_t s) const {
        if (t_.Stub[s].Total) return (o_.TotalCountsOnly ? 1 : 2) + o_.LineSpacing;
        return 1 + (showN_ ? 1 : 0) + (showM_ ? 1 : 0) + (showD_ ? 1 : 0) + (showE_ ? 1 : 0) +
               (letterFlag_[s] ? 1 : 0) + o_.LineSpacing;
    }

    void PrintBlock(std::size_t firstRow, std::size_t lastRow, int firstColumn, int lastColumn) {
        a_ = firstColumn;
        f_ = lastColumn;
        w_.PrintResults(FontRTF(g_.FontSize));
        if (!o_.SupplementalHeadingText.empty()) {
            w_.PrintResults(EscapeRtfText(o_.SupplementalHeadingText) + "\\par \\par ");
            w_.State().PagePosition += 2 * w_.State().MeasuredLineHeight;
        }
        HeadingRows();
        for (std::size_t s = firstRow; s <= lastRow; ++s) {
            if (t_.Stub[s].Total)
                TotalRows(s);
            else
                EntryRows(s);
            for (int i = 0; i < o_.LineSpacing; ++i)
                BlankRow();
            if (s != lastRow)
                for (int i = 0; i < o_.VariableSpacing; ++i)
                    BlankRow();
        }
        if (tests_) {
            w_.PrintResults("\\par " + EscapeRtfText(SignificanceNote(levels_)) + "\\par ");
            w_.State().PagePosition += 2 * w_.State().MeasuredLineHeight;
        }
        w_.PrintResults(FontRTF(g_.ResultsFontSize));
    }

private:
    std::string Definition(const std::string& border) const {
        std::string d = "\\trowd\\trgaph0\\trleft-0 \\cellx" + std::to_string(g_.StubWidth) + "\\cellx" +
                        std::to_string(g_.StubWidth + g_.VariableGap);
        int x = g_.StubWidth + g_.VariableGap;
        for (int c = a_; c <= f_; ++c) {
            if (c != a_ && Item(c) != Item(c - 1)) {
                x += g_.VariableGap;
                d += "\\cellx" + std::to_string(x);
            }
            if (!Hidden(c)) {
                x += g_.ColumnWidth;
                d += border + "\\cellx" + std::to_string(x);
            }
        }
        return d + "\\pard \\widctlpar\\intbl \\pard ";
    }
    int Item(int c) const { return t_.Columns[static_cast<std::size_t>(c)].Item; }
    bool Hidden(int c) const { return t_.Columns[static_cast<std::size_t>(c)].Hidden; }
    bool TotalColumn(int c) const { return t_.Columns[static_cast<std::size_t>(c)].Total; }

    // The cells of one row from their texts, with the separator after each
    // banner variable that is not the block's last.
    void Cells(const std::function<std::string(int)>& text) {
        for (int c = a_; c <= f_; ++c) {
            if (!Hidden(c)) w_.PrintResults(text(c) + "\\cell ");
            if (c != f_ && Item(c) != Item(c + 1)) w_.PrintResults("\\cell ");
        }
    }
    void Row(const std::string& stubText, const std::string& align,
             const std::function<std::string(int)>& text) {
        w_.PrintResults(Definition("") + "\\intbl \\q" + align + " " + stubText +
                        "\\cell \\cell \\pard \\intbl \\qr ");
        Cells(text);
        w_.EndTableRow();
    }
    void BlankRow() {
        Row("", "j", [](int) { return std::string(); });
    }

    void HeadingRows() {
        const std::string under = "\\clbrdrb\\brdrs\\brdrw20";
        // Banner variable headings: one cell over each group of visible columns.
        std::string d = "\\trowd\\trgaph0\\trleft-0 \\cellx" + std::to_string(g_.StubWidth) + "\\cellx" +
                        std::to_string(g_.StubWidth + g_.VariableGap);
        int x = g_.StubWidth + g_.VariableGap;
        std::vector<std::string> groups;
        for (int c = a_; c <= f_; ++c) {
            if (c != a_ && Item(c) != Item(c - 1)) {
                d += (o_.UnderlineBannerHeadings ? under : "") + "\\cellx" + std::to_string(x);
                x += g_.VariableGap;
                d += "\\cellx" + std::to_string(x);
            }
            if (c == a_ || Item(c) != Item(c - 1))
                groups.push_back(EscapeRtfText(banner_.Items[static_cast<std::size_t>(Item(c))].Heading));
            if (!Hidden(c)) x += g_.ColumnWidth;
        }
        d += (o_.UnderlineBannerHeadings ? under : "") + "\\cellx" + std::to_string(x);
        w_.PrintResults(d + "\\pard \\widctlpar\\intbl \\pard \\intbl " + EscapeRtfText(o_.NEqualsText) +
                        "\\cell \\cell \\pard \\intbl \\q" + o_.HeadingJustification + " ");
        for (std::size_t i = 0; i < groups.size(); ++i)
            w_.PrintResults(groups[i] + "\\cell " + (i + 1 < groups.size() ? "\\cell " : ""));
        w_.EndTableRow();
        // Category labels, then the codes (the column letters with tests).
        const bool codes = o_.BannerCodesShown != 0 || tests_;
        w_.PrintResults(Definition(o_.UnderlineBannerLabels && !codes ? under : "") +
                        "\\intbl \\ql \\cell \\cell "
                        "\\pard \\intbl \\q" +
                        o_.LabelJustification + " ");
        Cells([&](int c) {
            const MeansColumn& col = t_.Columns[static_cast<std::size_t>(c)];
            const BannerItem& item = banner_.Items[static_cast<std::size_t>(col.Item)];
            return col.Total ? EscapeRtfText(item.Heading)
                             : EscapeRtfText(item.Categories[static_cast<std::size_t>(col.Category)].Label);
        });
        w_.EndTableRow();
        if (codes) {
            w_.PrintResults(Definition(o_.UnderlineBannerLabels ? under : "") +
                            "\\intbl \\ql \\cell \\cell \\pard \\intbl \\q" + o_.CodeJustification + " ");
            Cells([&](int c) {
                const MeansColumn& col = t_.Columns[static_cast<std::size_t>(c)];
                if (col.Total) return std::string();
                if (tests_) return letters_[static_cast<std::size_t>(c)];
                return EscapeRtfText(banner_.Items[static_cast<std::size_t>(col.Item)]
                                         .Categories[static_cast<std::size_t>(col.Category)]
                                         .Code);
            });
            w_.EndTableRow();
        }
        BlankRow();
    }

    std::string CountText(double count) const {
        return std::string(TrimBlanks(Format(count, g_.FractionalCounts ? "######0.0" : "########0")));
    }
    std::string MeanText(double value) const {
        return std::string(TrimBlanks(Format(static_cast<double>(ToSingle(value)), meanPicture_)));
    }

    void TotalRows(std::size_t s) {
        const std::vector<CellMoments>& cells = t_.Cells[s];
        Row(EscapeRtfText(t_.Stub[s].Label), "l",
            [&](int c) { return CountText(cells[static_cast<std::size_t>(c)].Count()); });
        if (o_.TotalCountsOnly) return;
        const std::string sign = o_.PercentSymbolShown ? "%" : "";
        Row("Percent", "l", [&](int c) {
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

    void EntryRows(std::size_t s) {
        const std::vector<CellMoments>& cells = t_.Cells[s];
        const auto cell = [&](int c) -> const CellMoments& { return cells[static_cast<std::size_t>(c)]; };
        Row((o_.UnderlineHeadings ? "\\ul " : "") + EscapeRtfText(t_.Stub[s].Label) +
                (o_.UnderlineHeadings ? "\\ulnone " : ""),
            "l", [](int) { return std::string(); });
        if (showN_) Row("N", "r", [&](int c) { return CountText(cell(c).Count()); });
        if (showM_)
            Row("Mean", "r", [&](int c) { return cell(c).Count() > 0 ? MeanText(*cell(c).Mean()) : empty_; });
        if (showD_)
            Row("SD", "r",
                [&](int c) { return cell(c).Count() > 1 ? MeanText(cell(c).StdDeviation()) : empty_; });
        if (showE_)
            Row("SE", "r",
                [&](int c) { return cell(c).Count() > 1 ? MeanText(cell(c).StdError()) : empty_; });
        if (!tests_ || !letterFlag_[s]) return;
        bool any = false;
        for (int c = a_; c <= f_; ++c)
            any = any || (!Hidden(c) && !cellLetters_[s][static_cast<std::size_t>(c)].empty());
        if (any) Row("", "r", [&](int c) { return cellLetters_[s][static_cast<std::size_t>(c)]; });
    }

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
    const BannerMeansTable& t_;
    const BannerAxis& banner_;
    const BannerOptions& o_;
    MeansLayout g_;
    bool showN_ = true, showM_ = true, showD_ = false, showE_ = false, tests_ = false;
    LetterLevels levels_;
    std::string meanPicture_, empty_;
    std::vector<std::string> letters_;
    std::vector<int> letterFlag_;
    std::vector<std::vector<std::string>> cellLetters_;
    int a_ = 0, f_ = 0;
};

} // namespace

bool PrintBannerMeans(ResultsWriter& writer, const BannerMeansTable& table, const BannerAxis& banner,
                      const BannerOptions& options, const MeansLayout& layout, const std::string& title,
                      const std::function<bool()>& stop) {
    ResultsWriterState& w = writer.State();
    MeansPrinter printer(writer, table, banner, options, layout);
    PanelPlan panels;
    for (const MeansColumn& c : table.Columns) {
        panels.Hidden.push_back(c.Hidden ? 1 : 0);
        panels.Item.push_back(c.Item);
    }
    panels.ColumnWidth = layout.ColumnWidth;
    panels.VariableGap = layout.VariableGap;
    panels.BannerSpace = w.PrintableWidth - layout.StubWidth;
    panels.CutItems = options.CompressOutput == 2 || options.CompressOutput == 3;
    const int columns = static_cast<int>(table.Columns.size());
    const std::size_t rows = table.Stub.size();
    const int headingLines = 3 + (options.SupplementalHeadingText.empty() ? 0 : 2) +
                             ((options.BannerCodesShown != 0 || options.SignificanceTests != 0) ? 1 : 0) +
                             (options.SignificanceTests != 0 ? 2 : 0);
    std::size_t firstRow = 0, lastRow = 0;
    int lastColumn = columns - 1;
    bool first = true;
    // Each block holds at least one entry and one column, so an entry
    // taller than a page or a column wider than the room still moves on.
    while (columns > 0 && rows > 0 && !(lastColumn == columns - 1 && lastRow == rows - 1 && !first)) {
        if (stop && stop()) return false;
        if (lastColumn == columns - 1) {
            lastColumn = -1;
            firstRow = first ? 0 : lastRow + 1;
            writer.ReplaceHeadingFields(title);
            if (first)
                writer.PrintResults(w.PageHeadingRTF);
            else
                writer.NewResultsPage();
            int y = w.PagePosition + headingLines * w.MeasuredLineHeight;
            lastRow = firstRow;
            for (std::size_t s = firstRow; s < rows; ++s) {
                y += (printer.EntryLines(s) + (s != firstRow ? options.VariableSpacing : 0)) *
                     w.MeasuredLineHeight;
                if (s != firstRow && y + w.FootnoteHeight > w.PageBottom && w.EcologyFlag == 0) break;
                lastRow = s;
            }
        } else {
            writer.NewResultsPage();
        }
        first = false;
        const int firstColumn = lastColumn + 1;
        lastColumn = std::max(NextPanel(panels, firstColumn).LastColumn, firstColumn);
        printer.PrintBlock(firstRow, lastRow, firstColumn, lastColumn);
    }
    return !(stop && stop());
}
