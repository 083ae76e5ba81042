/*
 * Prints a matrix as RTF table rows, cutting its columns into panels that fit the printable width
 * and its rows into runs that fit the page. For each panel it may start a new page, writes the
 * title and header rows, then asks the table's callbacks for the text of one row after another.
 * Page checks read the writer's state through a reference, so they see the position as it stands
 * at that moment. A stop request ends the work at once, with the document still open.
 */
#include "analysis/procedures/MatrixPanels.h"

#include <algorithm>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "base/NumberText.h"

namespace {

constexpr const char* kBottomBorder = "\\clbrdrb\\brdrs\\brdrw20";

} // namespace

bool PrintMatrixPanels(ResultsWriter& writer, ProcedureFrame& frame, float resultsFontSize, float fontSize,
                       const MatrixPanelTable& t) {
    ResultsWriterState& w = writer.State();
    // A non-zero EcologyFlag lifts the page limit, so everything fits and no page is broken.
    const auto roomFor = [&](int lines) {
        return w.EcologyFlag != 0 || w.PagePosition + lines * w.LineHeight <= w.PageBottom - w.FootnoteHeight;
    };
    const auto printLine = [&](const std::string& text) {
        writer.PrintResults(text);
        writer.EndLine();
    };
    const int32_t h = std::max<int32_t>(w.MeasuredLineHeight, 1);
    // Columns share what the label cells leave: 9000 twips printable with 3000 for labels and a
    // pitch of 1200 gives 5 columns a panel, so 12 columns make panels 1-5, 6-10 and 11-12.
    const int32_t left = t.LabelWidth + t.SecondWidth;
    // At least one column a panel and one row a block, so a narrow page or
    // a wide label column can never stall the table.
    const int perPanel = std::max(1, (w.PrintableWidth - left) / std::max(t.Pitch, 1));
    const int rowLines = t.LinesPerRow + (t.Spacer ? 1 : 0);
    // Row 1 has nothing below the diagonal, so a lower triangle starts at row 2.
    const int firstRow = t.LowerTriangle ? 2 : 1;
    for (int c1 = 1; c1 <= t.Columns; c1 += perPanel) {
        const int c2 = std::min(t.Columns, c1 + perPanel - 1);
        // `border` chooses the kind of row: empty for a body row with its vertical rule, "X" for a
        // header row without rules, and otherwise RTF codes put on every value cell.
        const auto definition = [&](const std::string& border) {
            std::string def = "\\trowd\\trgaph0\\trleft-0 \\cellx" + IntegerText(t.LabelWidth);
            if (border.empty()) def += "\\clbrdrr\\brdrs\\brdrw20";
            if (t.SecondWidth > 0) def += "\\cellx" + IntegerText(left);
            int32_t x = left;
            for (int c = c1; c <= c2; ++c) {
                x += t.Pitch;
                // RTF applies cell properties to the cell whose \cellx follows them, so the border
                // must come before the boundary.
                def += (border == "X" ? std::string() : border) + "\\cellx" + IntegerText(x);
            }
            return def + "\\pard \\widctlpar\\intbl \\pard ";
        };
        const auto top = [&] {
            writer.PrintResults(BodyFontRTF(2.0 * resultsFontSize));
            writer.EndLine();
            writer.EndLine();
            printLine("\\ul " + t.Title + "\\ulnone ");
            writer.EndLine();
            writer.PrintResults(BodyFontRTF(2.0 * fontSize));
            for (std::size_t k = 0; k < t.Headers.size(); ++k) {
                const bool last = k + 1 == t.Headers.size();
                std::string row =
                    definition(last ? kBottomBorder : "X") + "\\intbl \\ql \\cell \\pard \\intbl \\qr ";
                if (t.SecondWidth > 0) row += "\\cell ";
                for (int c = c1; c <= c2; ++c)
                    row += t.Headers[k](c) + "\\cell ";
                writer.PrintResults(row);
                writer.EndTableRow();
            }
        };
        if (c1 > 1 && w.EcologyFlag == 0) writer.NewResultsPage();
        // In a lower triangle a panel that begins at column 6 starts at row 7, since earlier rows
        // have no cell below the diagonal there.
        const int firstInPanel = t.LowerTriangle ? std::max(firstRow, c1 + 1) : 1;
        // Keeps the title, the header rows and the first body row together, so a heading is not
        // left alone at the foot of a page.
        if (!roomFor(6 + static_cast<int>(t.Headers.size()) + rowLines)) writer.NewResultsPage();
        top();
        const std::string plain = definition("");
        for (int r = firstInPanel; r <= t.Rows; ++r) {
            // Tested before the spacer and all lines of the row, so a row is not split between
            // pages.
            if (w.EcologyFlag == 0 && w.PagePosition + rowLines * h > w.PageBottom - w.FootnoteHeight) {
                writer.NewResultsPage();
                top();
            }
            if (t.Spacer) {
                std::string spacer = plain + "\\intbl \\ql \\cell \\pard \\intbl \\qr ";
                if (t.SecondWidth > 0) spacer += "\\cell ";
                for (int c = c1; c <= c2; ++c)
                    spacer += "\\cell ";
                writer.PrintResults(spacer);
                writer.EndTableRow();
            }
            for (int line = 1; line <= t.LinesPerRow; ++line) {
                std::string text =
                    plain + "\\intbl \\qj " + t.RowLabel(r, line) + "\\cell \\pard \\intbl \\qr ";
                if (t.SecondWidth > 0) text += t.Second(r, line) + "\\cell ";
                // Cell is asked for every column of the panel, even those on or above the diagonal
                // of a lower triangle, so the callback must answer for them too.
                for (int c = c1; c <= c2; ++c)
                    text += t.Cell(r, c, line) + "\\cell ";
                writer.PrintResults(text);
                writer.EndTableRow();
                if (frame.Stopped()) return false;
            }
        }
        writer.PrintResults(BodyFontRTF(2.0 * resultsFontSize));
    }
    return true;
}
