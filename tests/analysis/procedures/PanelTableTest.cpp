// The panel table printer under both paging rules: every cell of the shape
// printed once however narrow the page or short the paper, the title and
// header rows at the top of every block, and the stop after a row. Page
// sizes are in twips.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/PanelTable.h"
#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

std::string CellText(int r, int c, int line) {
    return "C" + IntegerText(r) + "x" + IntegerText(c) + "L" + IntegerText(line) + ";";
}

class PanelTableTest : public ::testing::Test {
protected:
    void SetUp() override { UseProcedureTestSettings(settings, dir.Path()); }

    static PanelTable Table(PanelPaging paging, PanelShape shape, int columns, int rows) {
        PanelTable t;
        t.Title = "Matrix";
        t.TitleFont = t.BodyFont = "\\plain \\f0\\fs20 ";
        t.Paging = paging;
        t.Shape = shape;
        t.LabelWidth = 1440;
        t.SecondWidth = 600;
        t.Pitch = 1200;
        t.Columns = columns;
        t.LastRow = rows;
        t.Headers = {[](int c) { return "H" + IntegerText(c) + ";"; }};
        t.RowLabel = [](int r, int line) { return "R" + IntegerText(r) + "L" + IntegerText(line) + ";"; };
        t.Second = [](int, int line) { return line == 1 ? " r " : " p "; };
        t.Cell = [](int r, int c, int line) { return CellText(r, c, line); };
        return t;
    }

    // The document text; `printed` gets what the printer answered.
    std::string Print(const PanelTable& t, int32_t printableWidth, int32_t pageBottom, bool& printed,
                      const std::function<bool()>& stopped = {}) {
        ResultsWriter writer{settings, "analyst"};
        const std::string path = dir.File("panels.rtf");
        EXPECT_TRUE(writer.OpenResultsFile(path));
        ResultsWriterState& w = writer.State();
        w.PrintableWidth = printableWidth;
        w.PageBottom = pageBottom;
        w.LineHeight = w.MeasuredLineHeight = 240;
        w.PagePosition = 1440;
        printed = PrintPanelTable(writer, t, stopped);
        EXPECT_TRUE(writer.CloseResultsFile());
        std::string text;
        ReadWholeFile(path, text);
        return text;
    }

    ScopedPlatform platform;
    TempDir dir;
    SettingsValues settings;
};

TEST_F(PanelTableTest, EveryCellOfTheShapeOnceUnderItsTitleAndHeaders) {
    struct Case {
        PanelPaging paging;
        PanelShape shape;
        int32_t printableWidth; // 2000: one column a panel (narrower than label and statistic)
        int32_t pageBottom;     // 15000: the table fits; 4000: a few rows a page
        bool spacer;
    };
    const Case cases[] = {
        {PanelPaging::CountedBlocks, PanelShape::Rectangle, 9000, 15000, false},
        {PanelPaging::CountedBlocks, PanelShape::Rectangle, 9000, 4000, true},
        {PanelPaging::CountedBlocks, PanelShape::BelowDiagonal, 2000, 4000, false},
        {PanelPaging::CountedBlocks, PanelShape::FromDiagonal, 2000, 15000, true},
        {PanelPaging::FlowingRows, PanelShape::Rectangle, 9000, 15000, false},
        {PanelPaging::FlowingRows, PanelShape::Rectangle, 9000, 4000, true},
        {PanelPaging::FlowingRows, PanelShape::BelowDiagonal, 2000, 4000, false},
        {PanelPaging::FlowingRows, PanelShape::FromDiagonal, 2000, 15000, true},
    };
    const int columns = 6;
    const int rows = 14;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "paging " << static_cast<int>(k.paging) << " shape " << static_cast<int>(k.shape)
                     << " width " << k.printableWidth << " bottom " << k.pageBottom);
        PanelTable t = Table(k.paging, k.shape, columns, rows);
        t.LinesPerRow = 2;
        t.Spacer = k.spacer;
        bool printed = false;
        const std::string text = Print(t, k.printableWidth, k.pageBottom, printed);
        EXPECT_TRUE(printed);
        for (int c = 1; c <= columns; ++c) {
            // With one column a panel, a triangle's panel starts at or below its column.
            int first = 1;
            if (k.shape == PanelShape::BelowDiagonal) first = c + 1;
            if (k.shape == PanelShape::FromDiagonal) first = c;
            for (int r = 1; r <= rows; ++r)
                for (int line = 1; line <= 2; ++line)
                    EXPECT_EQ(Count(text, CellText(r, c, line)), r >= first ? 1 : 0) << "r" << r << " c" << c;
        }
        // Every block opens with the title and the header row before any row.
        const std::string title = "\\ul Matrix\\ulnone ";
        const int blocks = Count(text, title);
        EXPECT_EQ(Count(text, "\\intbl \\ql \\cell \\pard \\intbl \\qr \\cell H"), blocks);
        for (auto at = text.find(title); at != std::string::npos; at = text.find(title, at + 1)) {
            const auto head = text.find("\\cell H", at);
            const auto row = text.find("\\cell C", at);
            EXPECT_LT(head, row);
        }
        // ... and so does every page that goes on with the table.
        for (auto at = text.find("\\page "); at != std::string::npos; at = text.find("\\page ", at + 1)) {
            const auto row = text.find("\\cell C", at);
            if (row != std::string::npos) {
                EXPECT_LT(text.find(title, at), row);
            }
        }
        if (k.printableWidth == 2000) {
            EXPECT_GE(blocks, columns);
        }
        if (k.pageBottom == 4000) {
            EXPECT_GT(Count(text, "\\page "), 1);
        }
        // A blank row before each printed row, or none.
        const int spacers = Count(text, "\\intbl \\ql \\cell \\pard \\intbl \\qr \\cell \\cell ");
        EXPECT_EQ(spacers, k.spacer ? Count(text, "L1;\\cell \\pard ") : 0);
    }
}

TEST_F(PanelTableTest, StopsAfterTheRowItWasAskedAt) {
    for (const PanelPaging paging : {PanelPaging::CountedBlocks, PanelPaging::FlowingRows}) {
        PanelTable t = Table(paging, PanelShape::Rectangle, 3, 5);
        bool printed = true;
        int asked = 0;
        const std::string text = Print(t, 9000, 15000, printed, [&] { return ++asked == 1; });
        EXPECT_FALSE(printed);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Count(text, CellText(1, 3, 1)), 1);
        EXPECT_EQ(Count(text, "R2L1;"), 0);
    }
}

} // namespace
