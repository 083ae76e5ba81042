#include "analysis/procedures/PanelTable.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/TableFormats.h"
#include "base/NumberText.h"

namespace {

constexpr const char* kRule = "\\clbrdrr\\brdrs\\brdrw20";
constexpr const char* kBottomBorder = "\\clbrdrb\\brdrs\\brdrw20";

enum class RowKind { Header, LastHeader, Body };

// The text a cell shows: its RTF control words and groups dropped, escaped
// characters kept.
std::string ShownText(const std::string& rtf) {
    std::string shown;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{' || c == '}') continue;
        if (c != '\\' || i + 1 >= rtf.size()) {
            shown += c;
            continue;
        }
        const char next = rtf[i + 1];
        if (next == '\'' && i + 3 < rtf.size()) {
            const auto hex = [](char h) {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return 0;
            };
            shown += static_cast<char>(hex(rtf[i + 2]) * 16 + hex(rtf[i + 3]));
            i += 3;
        } else if (std::isalpha(static_cast<unsigned char>(next))) {
            std::size_t j = i + 1;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])))
                ++j;
            if (j < rtf.size() && rtf[j] == '-') ++j;
            while (j < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[j])))
                ++j;
            if (j < rtf.size() && rtf[j] == ' ') ++j;
            i = j - 1;
        } else {
            shown += next;
            ++i;
        }
    }
    return shown;
}

std::string RowDefinition(const PanelTable& t, int32_t pitch, int c1, int c2, RowKind kind) {
    const bool body = kind == RowKind::Body;
    std::string row = "\\trowd\\trgaph0\\trleft-0 ";
    if (body && t.RuleOnLabel) row += kRule;
    row += "\\cellx" + IntegerText(t.LabelWidth);
    if (body && !t.RuleOnLabel) row += kRule;
    int32_t x = t.LabelWidth + t.SecondWidth;
    if (t.SecondWidth > 0) row += "\\cellx" + IntegerText(x);
    for (int c = c1; c <= c2; ++c) {
        x += pitch;
        if (kind == RowKind::LastHeader) row += kBottomBorder;
        row += "\\cellx" + IntegerText(x);
    }
    return row + "\\pard \\widctlpar\\intbl \\pard ";
}

// The label and statistic cells of a row; the value cells follow, right aligned.
std::string RowStart(const PanelTable& t, char labelAlign, const std::string& label, char secondAlign,
                     const std::string& second) {
    if (t.SecondWidth == 0) secondAlign = 'r';
    std::string text = std::string("\\intbl \\q") + labelAlign + " " + label + "\\cell \\pard \\intbl \\q" +
                       secondAlign + " ";
    if (t.SecondWidth > 0) text += second + "\\cell ";
    if (secondAlign != 'r') text += "\\pard \\intbl \\qr ";
    return text;
}

class PanelPrinter {
public:
    PanelPrinter(ResultsWriter& writer, const PanelTable& t, const std::function<bool()>& stopped)
        : writer_(writer), w_(writer.State()), t_(t), stopped_(stopped) {}

    bool Print();

private:
    bool Counted() const { return t_.Paging == PanelPaging::CountedBlocks; }
    int PanelFirstRow(int c1) const;
    int BlockEnd(int r1);
    bool PageFull() const;
    void PrintTop(int c1, int c2);
    bool PrintRow(int r, int c1, int c2, const std::string& definition);

    ResultsWriter& writer_;
    ResultsWriterState& w_;
    const PanelTable& t_;
    const std::function<bool()>& stopped_;
    int32_t WidestPitch() const;

    int32_t pitch_ = 0;
    int rowLines_ = 1;
    int32_t rowHeight_ = 1; // FlowingRows: a line's height as the table starts
    bool broken_ = false;
};

int PanelPrinter::PanelFirstRow(int c1) const {
    switch (t_.Shape) {
    case PanelShape::BelowDiagonal:
        return std::max(t_.FirstRow, c1 + 1);
    case PanelShape::FromDiagonal:
        return std::max(t_.FirstRow, c1);
    case PanelShape::Rectangle:
        break;
    }
    return t_.FirstRow;
}

// The last row of a counted block from `r1`; the first block that does not
// fit what is left of the page moves to a new one.
int PanelPrinter::BlockEnd(int r1) {
    if (w_.EcologyFlag != 0) return t_.LastRow;
    const auto fitting = [&] {
        const int64_t room = static_cast<int64_t>(w_.PageBottom) - w_.FootnoteHeight - w_.PagePosition -
                             w_.MeasuredLineHeight - static_cast<int64_t>(t_.ReservedLines) * w_.LineHeight;
        const int64_t per = std::max<int64_t>(1, static_cast<int64_t>(rowLines_) * w_.MeasuredLineHeight);
        return static_cast<int>(std::min<int64_t>(r1 + room / per - 1, t_.LastRow));
    };
    int re = fitting();
    if (re < t_.LastRow && !broken_) {
        broken_ = true;
        writer_.NewResultsPage();
        re = fitting();
    }
    return std::max(re, r1);
}

// FlowingRows: whether the next row would run past the page.
bool PanelPrinter::PageFull() const {
    return w_.EcologyFlag == 0 &&
           w_.PagePosition + rowLines_ * rowHeight_ > w_.PageBottom - w_.FootnoteHeight;
}

void PanelPrinter::PrintTop(int c1, int c2) {
    writer_.PrintResults(t_.TitleFont);
    writer_.EndLine();
    writer_.EndLine();
    writer_.PrintResults("\\ul " + t_.Title + "\\ulnone ");
    writer_.EndLine();
    writer_.EndLine();
    writer_.PrintResults(t_.BodyFont);
    for (std::size_t k = 0; k < t_.Headers.size(); ++k) {
        const bool last = k + 1 == t_.Headers.size();
        std::string row = RowDefinition(t_, pitch_, c1, c2, last ? RowKind::LastHeader : RowKind::Header) +
                          RowStart(t_, 'l', last ? t_.HeadLabel : std::string(), 'r', "");
        for (int c = c1; c <= c2; ++c)
            row += t_.Headers[k](c) + "\\cell ";
        writer_.PrintResults(row);
        writer_.EndTableRow();
    }
}

bool PanelPrinter::PrintRow(int r, int c1, int c2, const std::string& definition) {
    if (t_.Spacer) {
        std::string blank = definition + RowStart(t_, 'l', "", t_.SpacerCentred ? 'c' : 'r', "");
        for (int c = c1; c <= c2; ++c)
            blank += "\\cell ";
        writer_.PrintResults(blank);
        writer_.EndTableRow();
    }
    for (int line = 1; line <= t_.LinesPerRow; ++line) {
        std::string text = definition + RowStart(t_, 'j', t_.RowLabel(r, line), 'r',
                                                 t_.SecondWidth > 0 ? t_.Second(r, line) : std::string());
        for (int c = c1; c <= c2; ++c)
            text += t_.Cell(r, c, line) + "\\cell ";
        writer_.PrintResults(text);
        writer_.EndTableRow();
        if (stopped_ && stopped_()) return false;
    }
    return true;
}

bool PanelPrinter::Print() {
    if (Counted()) w_.MeasuredLineHeight = writer_.MeasureText("A", t_.FontSize, w_.PrintableWidth);
    rowLines_ = t_.LinesPerRow + (t_.Spacer ? 1 : 0);
    rowHeight_ = std::max<int32_t>(w_.MeasuredLineHeight, 1);
    if (t_.LastRow < t_.FirstRow) return true;
    const int32_t left = t_.LabelWidth + t_.SecondWidth;
    pitch_ = WidestPitch();
    const int perPanel = std::max(1, (w_.PrintableWidth - left) / pitch_);
    for (int c1 = 1; c1 <= t_.Columns; c1 += perPanel) {
        const int c2 = std::min(t_.Columns, c1 + perPanel - 1);
        int r = PanelFirstRow(c1);
        int blockEnd = t_.LastRow;
        if (Counted()) {
            blockEnd = BlockEnd(r);
        } else {
            if (c1 > 1 && w_.EcologyFlag == 0) writer_.NewResultsPage();
            const int head = 6 + static_cast<int>(t_.Headers.size()) + rowLines_;
            if (w_.EcologyFlag == 0 &&
                w_.PagePosition + head * w_.LineHeight > w_.PageBottom - w_.FootnoteHeight)
                writer_.NewResultsPage();
        }
        PrintTop(c1, c2);
        const std::string definition = RowDefinition(t_, pitch_, c1, c2, RowKind::Body);
        for (; r <= t_.LastRow; ++r) {
            if (Counted() ? r > blockEnd : PageFull()) {
                if (Counted()) writer_.PrintResults(t_.TitleFont);
                writer_.NewResultsPage();
                if (Counted()) blockEnd = BlockEnd(r);
                PrintTop(c1, c2);
            }
            if (!PrintRow(r, c1, c2, definition)) return false;
        }
        writer_.PrintResults(t_.TitleFont);
        if (Counted() && c2 < t_.Columns) writer_.NewResultsPage();
    }
    return true;
}

// The column pitch the options give, widened so that no value and no word
// of a heading comes closer to its neighbour than the least column gap.
int32_t PanelPrinter::WidestPitch() const {
    int32_t widest = 0;
    const auto measure = [&](const std::string& rtf) {
        const std::string shown = ShownText(rtf);
        std::size_t start = 0;
        while (start < shown.size()) {
            std::size_t end = shown.find(' ', start);
            if (end == std::string::npos) end = shown.size();
            if (end > start)
                widest =
                    std::max(widest, writer_.MeasureTextWidth(shown.substr(start, end - start), t_.FontSize));
            start = end + 1;
        }
    };
    for (int c = 1; c <= t_.Columns; ++c) {
        for (const auto& header : t_.Headers)
            measure(header(c));
        for (int r = PanelFirstRow(c); r <= t_.LastRow; ++r)
            for (int line = 1; line <= t_.LinesPerRow; ++line)
                measure(t_.Cell(r, c, line));
    }
    return PitchForWidest(t_.Pitch, widest);
}

} // namespace

int32_t PanelPitch(float spacing, float width) {
    return static_cast<int32_t>(static_cast<int32_t>(spacing * 1440) + width * 1440);
}

bool PrintPanelTable(ResultsWriter& writer, const PanelTable& table, const std::function<bool()>& stopped) {
    return PanelPrinter(writer, table, stopped).Print();
}
