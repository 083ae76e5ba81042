#include "analysis/procedures/frequencies/ListingLayout.h"

#include <algorithm>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/DataFields.h"
#include "analysis/procedures/ResultsTable.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "study/CodebookTables.h"

namespace {

bool InTables(int variable) {
    return variable >= 0 && variable < kCodebookTableSize;
}

std::vector<std::string> Wrapped(const ResultsWriter& writer, std::string_view text, float fontSize,
                                 int32_t width, int& count) {
    WrappedLineArray lines;
    count = writer.WrapLabel(text, fontSize, width, lines);
    return std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + count);
}

// A column narrower than a word of its heading breaks the word
// ("Recomme-ndation"), and one whose heading wraps into more lines than the
// row limit loses the rest. Such columns grow, up to the widest a column may
// be and only while every column still fits the page: first so that no word
// is broken (a word breaks after its blank, so the blank must fit too), then
// so that the headings keep within the limit. Columns of a combined or
// multiple-response group keep their width.
void WidenForHeadings(const std::vector<ListingColumn>& columns, const std::vector<std::string>& headings,
                      const ListingLayoutSettings& settings, const ResultsWriter& writer,
                      std::vector<int32_t>& widths) {
    constexpr int32_t kStep = 72; // a twentieth of an inch
    int64_t total = 0;
    for (int32_t w : widths)
        total += w;
    const int rowLimit = std::max<int>(1, CIntClamped(settings.HeadingRowLimit));
    const auto single = [&](size_t i) {
        return columns[i].IsHead() && widths[i] > 0 && (i + 1 == columns.size() || columns[i + 1].IsHead());
    };
    const auto grow = [&](size_t i, int32_t width) {
        const int32_t limit = static_cast<int32_t>(
            std::min<int64_t>(settings.MaxColumnTwips, widths[i] + (settings.PrintableWidth - total)));
        width = std::min(width, limit);
        if (width <= widths[i]) return;
        total += width - widths[i];
        widths[i] = width;
    };
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!single(i)) continue;
        int32_t longestWord = 0;
        const std::string& text = headings[i];
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find_first_of(" |", start);
            if (end == std::string::npos) end = text.size();
            // A word that a blank follows keeps the blank on its line.
            const size_t keep = end < text.size() && text[end] == ' ' ? end + 1 : end;
            if (end > start)
                longestWord = std::max(longestWord, writer.MeasureTextWidth(text.substr(start, keep - start),
                                                                            settings.FontSize));
            start = end + 1;
        }
        grow(i, longestWord + settings.SpacingTwips);
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!single(i)) continue;
        for (;;) {
            WrappedLineArray lines;
            if (writer.WrapLabel(headings[i], settings.FontSize, widths[i] - settings.SpacingTwips, lines) <=
                rowLimit)
                break;
            const int32_t before = widths[i];
            grow(i, widths[i] + kStep);
            if (widths[i] == before) break; // at the widest, or the page is full
        }
    }
}

} // namespace

int ListingLayout::HeadColumnCount() const {
    return static_cast<int>(
        std::count_if(Columns.begin(), Columns.end(), [](const ListingColumn& c) { return c.IsHead(); }));
}

std::string ListingHeadingText(int labeling, const CodebookTables& codebook, int variable,
                               int originalNumber) {
    if (!InTables(variable)) return "V" + IntegerText(originalNumber);
    const auto v = static_cast<size_t>(variable);
    const std::string& name = codebook.VarNames[v];
    const std::string& label = codebook.VarQuestions[v];
    const std::string number = "V" + IntegerText(originalNumber);
    std::string text;
    switch (labeling) {
    case 1:
        text = label;
        break;
    case 2:
        text = name;
        break;
    case 3:
        text = number;
        break;
    case 4:
        text = Trim(label) != name ? name + ": " + label : name;
        break;
    default:
        break;
    }
    if (text.empty()) text = label;
    if (text.empty()) text = name;
    if (text.empty()) text = number;
    return text;
}

ListingLayout LayOutListingColumns(const std::vector<ListingColumn>& columns, const CodebookTables& codebook,
                                   std::span<const int> originalNumbers,
                                   const ListingLayoutSettings& settings, const ResultsWriter& writer) {
    ListingLayout layout;
    layout.Columns = columns;
    layout.SpacingTwips = settings.SpacingTwips;
    layout.FontSize = settings.FontSize;
    layout.CombineGiven = settings.CombineGiven;
    const size_t n = columns.size();
    std::vector<std::string> headings(n);
    std::vector<int32_t> widths(n, 0);

    auto original = [&](int v) {
        return v >= 0 && static_cast<size_t>(v) < originalNumbers.size()
                   ? originalNumbers[static_cast<size_t>(v)]
                   : v;
    };
    for (size_t i = 0; i < n; ++i) {
        const int v = columns[i].VariableNumber();
        headings[i] = ListingHeadingText(settings.Labeling, codebook, v, original(v));
    }

    // Widths: a column is as wide as its field's sample text and one spacing;
    // a combined group adds its members' samples, a multiple-response group
    // is as wide as its widest member.
    size_t head = 0;
    for (size_t i = 0; i < n; ++i) {
        const ListingColumn& c = columns[i];
        const int v = c.VariableNumber();
        if (v == 0) headings[i] = "Rec";
        const std::string format = v == 0 ? settings.RecordNumberFormat
                                          : (InTables(v) ? codebook.VarFormats[static_cast<size_t>(v)] : "");
        const int width = FieldWidth(format);
        if (c.IsHead()) head = i;
        std::string sample(static_cast<size_t>(std::max(width, 0)),
                           !format.empty() && format[0] == 'N' ? '8' : 'X');
        if (c.CombineMark < 0) sample += ' ';
        const int32_t m = writer.MeasureTextWidth(sample, settings.FontSize);
        if (c.Variable < 0) {
            if (m > widths[head]) widths[head] = m;
        } else {
            widths[head] += m;
        }
        if (c.CombineMark >= 0) widths[head] += settings.SpacingTwips;
    }
    // A missing field shows the missing mark, wider than a narrow field.
    const int32_t missingMark =
        writer.MeasureTextWidth(kMissingCellText, settings.FontSize) + settings.SpacingTwips;
    for (int32_t& w : widths) {
        if (w <= 0) continue;
        w = std::max(w, missingMark);
        if (w > settings.MaxColumnTwips) w = settings.MaxColumnTwips;
        if (w < settings.MinColumnTwips) w = settings.MinColumnTwips;
    }
    if (settings.Labeling != 0) WidenForHeadings(columns, headings, settings, writer, widths);

    // Fitting: everything from the first column that does not fit goes.
    int64_t total = 0;
    size_t fitting = 1;
    for (size_t i = 0; i < n; ++i) {
        if (total + widths[i] > settings.PrintableWidth) {
            layout.ColumnsCut = true;
            break;
        }
        total += widths[i];
        fitting = i + 1;
    }
    const size_t count = std::min(fitting, n);
    layout.Columns.resize(count);
    headings.resize(count);
    widths.resize(count);

    // Combined headings join their head's heading.
    head = 0;
    for (size_t i = 0; i < count; ++i) {
        if (layout.Columns[i].CombineMark >= 0) {
            head = i;
        } else {
            headings[head] += " " + headings[i];
            headings[i].clear();
        }
    }

    // Wrapping, with the heading row limit; a multiple-response member adds
    // the first line of its heading to its head's.
    layout.Headings.assign(count, {});
    layout.HeadingLineCounts.assign(count, 0);
    layout.MaxHeadingLines = 1;
    const int rowLimit = std::max<int>(1, CIntClamped(settings.HeadingRowLimit));
    head = 0;
    for (size_t i = 0; i < count; ++i) {
        const ListingColumn& c = layout.Columns[i];
        if (c.Variable >= 0) head = i;
        if (c.Variable < 0) {
            int lines = 0;
            const std::vector<std::string> wrapped =
                Wrapped(writer, headings[i], settings.FontSize, widths[head] - settings.SpacingTwips, lines);
            if (!Trim(wrapped.front()).empty()) {
                layout.Headings[head].push_back(wrapped.front());
                layout.HeadingLineCounts[head] += 1;
            }
            layout.MaxHeadingLines = std::max(layout.MaxHeadingLines, layout.HeadingLineCounts[head]);
            continue;
        }
        const int32_t width = widths[i] - settings.SpacingTwips;
        int lines = 0;
        std::vector<std::string> wrapped = Wrapped(writer, headings[i], settings.FontSize, width, lines);
        const bool limited = lines > rowLimit;
        if (limited) {
            lines = rowLimit;
            std::string& last = wrapped[static_cast<size_t>(lines) - 1];
            last += " " + wrapped[static_cast<size_t>(lines)];
            writer.TruncateWithDots(last, settings.FontSize, width);
            wrapped.resize(static_cast<size_t>(lines));
        }
        // One line keeps the heading as written, unless the limit cut it.
        if (lines == 1 && !limited) wrapped.assign(1, headings[i]);
        layout.Headings[i] = std::move(wrapped);
        layout.HeadingLineCounts[i] = lines;
        layout.MaxHeadingLines = std::max(layout.MaxHeadingLines, lines);
    }
    layout.Widths = std::move(widths);
    return layout;
}

ListingRecordCells FormListingRecord(std::string_view record, int64_t recordNumber,
                                     const ListingLayout& layout, const CodebookTables& codebook,
                                     const ResultsWriter& writer) {
    const size_t n = layout.Columns.size();
    std::vector<std::string> text(n);
    for (size_t i = 0; i < n; ++i) {
        const int v = layout.Columns[i].VariableNumber();
        if (v == 0) {
            text[i] = IntegerText(recordNumber);
        } else if (InTables(v)) {
            text[i] = FieldText(record, DataFieldOf(codebook, v));
        }
    }
    if (layout.CombineGiven) {
        size_t head = 0;
        for (size_t i = 0; i < n; ++i) {
            if (layout.Columns[i].CombineMark >= 0) {
                head = i;
                continue;
            }
            if (!text[head].empty() && !Trim(text[i]).empty()) text[head] += ' ';
            text[head] += RTrim(text[i]);
            text[i].clear();
        }
    }
    size_t head = 0;
    for (size_t i = 0; i < n; ++i) {
        if (layout.Columns[i].Variable >= 0) {
            head = i;
            continue;
        }
        if (!text[head].empty() && !Trim(text[i]).empty()) text[head] += '\n';
        text[head] += RTrim(text[i]);
        text[i].clear();
    }

    ListingRecordCells cells;
    cells.Lines.assign(n, {});
    cells.RowLines = 1;
    for (size_t i = 0; i < n; ++i) {
        int lines = 0;
        std::vector<std::string> wrapped =
            Wrapped(writer, text[i], layout.FontSize, layout.Widths[i] - layout.SpacingTwips, lines);
        cells.RowLines = std::max(cells.RowLines, lines);
        cells.Lines[i] = lines > 1 ? std::move(wrapped) : std::vector<std::string>{text[i]};
    }
    return cells;
}

std::string ListingRowDefinition(const ListingLayout& layout, bool headingBorder) {
    std::vector<CellBoundary> boundaries;
    int64_t edge = 0;
    for (size_t i = 0; i < layout.Columns.size(); ++i) {
        if (!layout.Columns[i].IsHead()) continue;
        edge += layout.Widths[i];
        boundaries.push_back({static_cast<int32_t>(edge), false, headingBorder});
    }
    return CellRowDefinition(boundaries);
}

namespace {

// After a row's definition: its cells, left-aligned.
std::string LeftCells() {
    return InTable() + NextCellParagraph(CellAlign::Left);
}

} // namespace

std::string ListingHeadingRowRTF(const ListingLayout& layout, bool bottomJustify) {
    std::string text = ListingRowDefinition(layout, true) + LeftCells();
    for (size_t i = 0; i < layout.Columns.size(); ++i) {
        if (!layout.Columns[i].IsHead()) continue;
        if (bottomJustify)
            for (int k = layout.HeadingLineCounts[i]; k < layout.MaxHeadingLines; ++k)
                text += CellLineBreak();
        std::vector<std::string> lines;
        for (const std::string& line : layout.Headings[i])
            lines.push_back(Plain(line));
        text += CellLines(lines) + CellEnd();
    }
    return text + CellRowEnd();
}

std::string ListingRecordRowRTF(const std::string& rowDefinition, const ListingLayout& layout,
                                const ListingRecordCells& cells, int line) {
    std::string text = rowDefinition + LeftCells();
    for (size_t i = 0; i < layout.Columns.size(); ++i) {
        if (!layout.Columns[i].IsHead()) continue;
        const std::vector<std::string>& lines = cells.Lines[i];
        const auto k = static_cast<size_t>(line - 1);
        const std::string empty;
        const std::string& cell = k < lines.size() ? lines[k] : empty;
        if (cell.empty()) {
            if (line == 1) text += kMissingCellText;
        } else {
            text += Plain(cell);
        }
        text += CellEnd();
    }
    return text + CellRowEnd();
}

std::string ListingBlankRowRTF(const std::string& rowDefinition, int cells) {
    std::string text = rowDefinition + LeftCells();
    for (int i = 0; i < cells; ++i)
        text += CellEnd();
    return text;
}

ListingPageStep NextListingPageStep(const ListingPageRules& rules, int64_t position, int pageCount,
                                    int rowLines) {
    const int64_t limit = rules.PageBottom - rules.FootnoteHeight;
    if (!rules.NoPageBreaks && rules.MaxPages && pageCount == *rules.MaxPages - 1 &&
        position + 2 * rules.LineHeight + rowLines * rules.MeasuredLineHeight > limit)
        return ListingPageStep::StopWithWarning;
    if (!rules.Ecology && position + (rowLines + rules.BlankLine) * rules.MeasuredLineHeight > limit) {
        if (rules.MaxPages && pageCount + 1 == *rules.MaxPages) return ListingPageStep::StopAtLimit;
        return ListingPageStep::NewPage;
    }
    return ListingPageStep::Continue;
}

std::string PageLimitWarning(int maxPages) {
    return "Warning: The MP option has stopped this listing on page" + Str(maxPages) +
           ". Some data are not shown.";
}
