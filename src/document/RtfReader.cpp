#include "document/RtfReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImageReader>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/NumberText.h"
#include "base/RtfLexer.h"
#include "base/StringFunctions.h"
#include "document/DocumentProperties.h"
#include "document/Fonts.h"
#include "document/ParagraphFrames.h"
#include "document/QtText.h"

namespace {

constexpr double kTwipsPerPixel = 15.0; // 1440 twips / 96 pixels
constexpr size_t kMaxColumns = 256;     // more cell edges than any word processor writes
// The longest length (twips, 22 inches) a document may give: paper,
// margins, indents, spacing, tab stops, cell edges and pictures are held to
// it. A length far past any page had the text layout fill page after page
// with nothing (a table paragraph's space after of 2^31 twips never finished).
constexpr int kMaxLengthTwips = 31680;
constexpr int kMaxPictureTwips = kMaxLengthTwips;
constexpr int kDefaultCellWidth = 1440;
// Tables nested in cells deeper than this are read as the deepest.
constexpr int kMaxTableDepth = 16;

double Px(int twips) {
    return twips / kTwipsPerPixel;
}

// A length of the document held to what a page can hold; `low` is 0 for
// those that cannot be negative.
int HeldLength(int twips, int low = -kMaxLengthTwips) {
    return std::clamp(twips, low, kMaxLengthTwips);
}

// ---------------------------------------------------------------- model

struct Run {
    QString text;           // empty for an image
    QTextCharFormat format; // a QTextImageFormat for an image
    bool image = false;
};

// The frame a paragraph is in: kind 0 none, 1 a paragraph frame, 2 a
// floating picture's frame. Paragraphs in a row with the same frame share it.
struct FrameAttributes {
    int kind = 0;
    int id = 0; // the writer's number of the frame; 0 when the RTF gave none
    int style = 0;
    int lineWidth = 0; // twips
    int distance = 0;  // twips
    PictureFlow flow = PictureFlow::Inline;
    std::array<int, 4> margins{};
    bool operator==(const FrameAttributes&) const = default;
};

struct Paragraph {
    FrameAttributes frame;
    QTextBlockFormat block;
    QTextCharFormat mark; // format of the paragraph mark: an empty line keeps its height
    std::vector<Run> runs;
    bool pageBreak = false;
};

struct Border {
    bool present = false;
    int width = 0; // twips
    QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_Solid;
};

struct CellDef {
    int right = 0;
    Border top, left, bottom, rightBorder;
    // Vertically merged cells: 1 the first of a run (\clvmgf), 2 a cell the
    // one above reaches down over (\clvmrg).
    int verticalMerge = 0;
};

struct RowDef {
    int gap = 0;
    int left = 0;
    std::vector<CellDef> cells;
};

struct BuiltTable;

// One thing a cell holds: a paragraph, or a table nested in the cell.
struct CellItem {
    Paragraph paragraph;
    std::unique_ptr<BuiltTable> table;
};
using CellContent = std::vector<CellItem>;

struct BuiltRow {
    RowDef def;
    std::vector<CellContent> cells;
    bool pageBreak = false;
};

// The rows of one table, the right edges of each row's cells and the grid
// of all of them.
struct BuiltTable {
    std::vector<BuiltRow> rows;
    std::vector<std::vector<int>> rights;
    std::set<int> edges;
};

// The table being read at one depth (1 a table of the text, 2 a table in
// one of its cells, ...): its finished rows and the row and cell still open.
struct TableLevel {
    BuiltTable table;
    std::vector<CellContent> row;
    CellContent cell;
    bool cellOpen = false;
    bool rowBreak = false;
};

// ---------------------------------------------------------------- builder

// Where the next paragraph goes: into the empty block the cursor is in (its
// format is set), into the block the cursor is in (text joins it), or into a
// new block after the cursor.
enum class Slot { Fresh, Merge, After };

class DocumentBuilder {
public:
    DocumentBuilder(const QTextCursor& cursor, Slot slot) : cursor_(cursor), slot_(slot) {}

    void AddParagraph(Paragraph&& paragraph) {
        CloseTables(0);
        Emit(paragraph);
    }

    // A paragraph of a cell of the table `depth` deep; the tables deeper
    // than that are complete and join their cells.
    void AddCellParagraph(Paragraph&& paragraph, int depth) {
        TableLevel& level = Level(depth);
        if (paragraph.pageBreak) {
            // A break inside a nested table cannot start a page of the text.
            if (depth == 1) level.rowBreak = true;
            paragraph.block.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        }
        AddItem(level, CellItem{std::move(paragraph), nullptr});
    }

    void EndCell(int depth) { CloseCell(Level(depth)); }

    void EndRow(int depth, const RowDef& def) {
        Level(depth);
        FinishRow(depth, def);
    }

    bool RowPending() const {
        return std::any_of(levels_.begin(), levels_.end(),
                           [](const TableLevel& level) { return Pending(level); });
    }

    void Finish(Paragraph&& last) {
        CloseTables(0);
        Emit(last);
        FitPictureFrame(frame_);
    }

private:
    static bool Pending(const TableLevel& level) { return level.cellOpen || !level.row.empty(); }

    // The level `depth` deep, made when missing, after the deeper ones closed.
    TableLevel& Level(int depth) {
        CloseTables(depth);
        while (static_cast<int>(levels_.size()) < depth)
            levels_.emplace_back();
        return levels_[static_cast<size_t>(depth - 1)];
    }

    // Ends every table deeper than `depth`: a nested one joins the cell it
    // stands in, one of the text goes into the document.
    void CloseTables(int depth) {
        while (static_cast<int>(levels_.size()) > depth) {
            const int deepest = static_cast<int>(levels_.size());
            // Cells without their row end still end their row.
            if (Pending(levels_.back())) FinishRow(deepest, RowDef{});
            CloseTable(deepest);
            levels_.pop_back();
        }
    }

    void CloseTable(int depth) {
        TableLevel& level = levels_[static_cast<size_t>(depth - 1)];
        if (level.table.rows.empty()) return;
        if (depth == 1) {
            FlushTable(level.table);
        } else {
            auto nested = std::make_unique<BuiltTable>(std::move(level.table));
            AddItem(levels_[static_cast<size_t>(depth - 2)], CellItem{Paragraph{}, std::move(nested)});
        }
        level.table = BuiltTable{};
    }

    static void AddItem(TableLevel& level, CellItem&& item) {
        if (!level.cellOpen && level.row.size() >= kMaxColumns && !level.row.empty()) {
            level.row.back().push_back(std::move(item)); // no room for another cell
            return;
        }
        level.cell.push_back(std::move(item));
        level.cellOpen = true;
    }

    static void CloseCell(TableLevel& level) {
        if (!level.cellOpen && level.row.size() >= kMaxColumns) return;
        level.row.push_back(std::move(level.cell));
        level.cell.clear();
        level.cellOpen = false;
    }

    void FinishRow(int depth, const RowDef& def) {
        TableLevel& level = levels_[static_cast<size_t>(depth - 1)];
        if (level.cellOpen) CloseCell(level);
        if (level.row.empty()) level.row.emplace_back();
        BuiltRow built{def, std::move(level.row), level.rowBreak};
        level.row.clear();
        level.rowBreak = false;
        std::vector<int> rights = RowEdges(level.table, built);
        if (!level.table.rows.empty()) {
            std::set<int> joined = level.table.edges;
            joined.insert(rights.begin(), rights.end());
            // A page break before the row, or a grid too wide, starts a new table.
            if (built.pageBreak || joined.size() > kMaxColumns) {
                CloseTable(depth);
                rights = RowEdges(level.table, built);
            }
        }
        level.table.edges.insert(rights.begin(), rights.end());
        level.table.rights.push_back(std::move(rights));
        level.table.rows.push_back(std::move(built));
    }

    static int TableLeft(const BuiltTable& table) {
        return table.rows.empty() ? 0 : table.rows.front().def.left;
    }

    // Right edges of the cells of a row, rising.
    static std::vector<int> RowEdges(const BuiltTable& table, const BuiltRow& row) {
        const size_t count = std::min(kMaxColumns, std::max(row.cells.size(), row.def.cells.size()));
        std::vector<int> rights;
        int previous = table.rows.empty() ? row.def.left : TableLeft(table);
        for (size_t i = 0; i < count; ++i) {
            int right = i < row.def.cells.size() ? row.def.cells[i].right : previous + kDefaultCellWidth;
            if (right <= previous) right = previous + 1;
            rights.push_back(right);
            previous = right;
        }
        return rights;
    }

    static void InsertRuns(QTextCursor& cursor, const std::vector<Run>& runs) {
        for (const Run& run : runs) {
            if (run.image)
                cursor.insertImage(run.format.toImageFormat());
            else
                cursor.insertText(run.text, run.format);
        }
    }

    // Puts the paragraph QTextDocument keeps in front of a frame after a
    // real empty paragraph at the cursor. It looks as that paragraph does but
    // does not start a page again: a page break before the empty paragraph
    // (a table's blank title line after a page's footer) printed a blank sheet.
    static void KeepEmptyParagraph(QTextCursor& cursor) {
        QTextBlockFormat format = cursor.blockFormat();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            format.setPageBreakPolicy(format.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysBefore);
        cursor.insertBlock(format);
    }

    void LeaveFrame() {
        if (!frame_) return;
        FitPictureFrame(frame_);
        cursor_.setPosition(frame_->lastPosition() + 1);
        slot_ = Slot::Fresh;
        frame_ = nullptr;
    }

    void EnterFrame(const FrameAttributes& attributes) {
        if (frame_ && frameAttributes_ == attributes) return;
        LeaveFrame();
        if (attributes.kind == 0) return;
        // As before a table: a real empty paragraph must not be taken for the
        // one QTextDocument keeps in front of a frame.
        if (slot_ == Slot::After && cursor_.block().length() == 1) KeepEmptyParagraph(cursor_);
        const QTextFrameFormat format =
            attributes.kind == 1 ? ParagraphFrameFormat(ParagraphFrame{attributes.style, attributes.lineWidth,
                                                                       attributes.distance})
                                 : PictureFrameFormat(attributes.flow, attributes.margins);
        frame_ = cursor_.insertFrame(format);
        frameAttributes_ = attributes;
        slot_ = Slot::Fresh;
    }

    void Emit(const Paragraph& paragraph) {
        EnterFrame(paragraph.frame);
        switch (slot_) {
        case Slot::Fresh:
            cursor_.setBlockFormat(paragraph.block);
            cursor_.setBlockCharFormat(paragraph.mark);
            break;
        case Slot::Merge:
            break;
        case Slot::After:
            cursor_.insertBlock(paragraph.block, paragraph.mark);
            break;
        }
        slot_ = Slot::After;
        InsertRuns(cursor_, paragraph.runs);
    }

    static void ApplyBorder(QTextTableCellFormat& format, int side, const Border& border) {
        if (!border.present || border.width <= 0) return;
        const qreal width = Px(border.width);
        switch (side) {
        case 0:
            format.setTopBorder(width);
            format.setTopBorderStyle(border.style);
            format.setTopBorderBrush(Qt::black);
            break;
        case 1:
            format.setLeftBorder(width);
            format.setLeftBorderStyle(border.style);
            format.setLeftBorderBrush(Qt::black);
            break;
        case 2:
            format.setBottomBorder(width);
            format.setBottomBorderStyle(border.style);
            format.setBottomBorderBrush(Qt::black);
            break;
        default:
            format.setRightBorder(width);
            format.setRightBorderStyle(border.style);
            format.setRightBorderBrush(Qt::black);
        }
    }

    // A table of the text, at the cursor.
    void FlushTable(const BuiltTable& built) {
        LeaveFrame();
        // QTextDocument keeps a paragraph before every table; a real empty
        // paragraph must not be taken for it.
        if (slot_ == Slot::After && cursor_.block().length() == 1) KeepEmptyParagraph(cursor_);
        QTextTable* table = InsertTable(cursor_, built);
        cursor_.setPosition(table->lastPosition() + 1);
        slot_ = Slot::Fresh;
    }

    // A cell's paragraphs and nested tables, in the model of the text: the
    // cell's first block takes the first paragraph, whose mark format joins
    // the cell's format (a cell's format is the character format of the mark
    // in front of its first paragraph); a table keeps a paragraph in front.
    static void FillCell(const QTextTableCell& cell, const CellContent& content,
                         QTextTableCellFormat& cellFormat) {
        QTextCursor cursor = cell.firstCursorPosition();
        Slot slot = Slot::Fresh;
        bool firstBlock = true;
        // The paragraph frame being filled; paragraphs in a row with the same
        // frame share it, as in the text.
        QTextFrame* frame = nullptr;
        FrameAttributes frameAttributes;
        auto leaveFrame = [&] {
            if (!frame) return;
            cursor.setPosition(frame->lastPosition() + 1);
            slot = Slot::Fresh;
            frame = nullptr;
        };
        for (const CellItem& item : content) {
            if (item.table) {
                leaveFrame();
                if (slot == Slot::After && cursor.block().length() == 1) KeepEmptyParagraph(cursor);
                QTextTable* nested = InsertTable(cursor, *item.table);
                cursor.setPosition(nested->lastPosition() + 1);
                slot = Slot::Fresh;
                firstBlock = false;
                continue;
            }
            const Paragraph& paragraph = item.paragraph;
            if (!(frame && frameAttributes == paragraph.frame)) {
                leaveFrame();
                if (paragraph.frame.kind == 1) {
                    if (slot == Slot::After && cursor.block().length() == 1) KeepEmptyParagraph(cursor);
                    // The paragraph QTextDocument keeps in front of the frame.
                    const bool holder = slot == Slot::Fresh;
                    frame = cursor.insertFrame(ParagraphFrameFormat(ParagraphFrame{
                        paragraph.frame.style, paragraph.frame.lineWidth, paragraph.frame.distance}));
                    if (holder) HideFrameHolder(cursor.document()->findBlock(frame->firstPosition() - 1));
                    frameAttributes = paragraph.frame;
                    slot = Slot::Fresh;
                    firstBlock = false;
                }
            }
            if (slot == Slot::After) {
                cursor.insertBlock(paragraph.block, paragraph.mark);
            } else {
                cursor.setBlockFormat(paragraph.block);
                if (firstBlock)
                    cellFormat.merge(paragraph.mark);
                else
                    cursor.setBlockCharFormat(paragraph.mark);
            }
            slot = Slot::After;
            firstBlock = false;
            InsertRuns(cursor, paragraph.runs);
        }
        // The paragraph QTextDocument keeps behind a frame that ends the cell.
        if (frame) {
            leaveFrame();
            HideFrameHolder(cursor.block());
        }
    }

    static bool HasCellBorders(const BuiltTable& built) {
        auto drawn = [](const Border& border) { return border.present && border.width > 0; };
        for (const BuiltRow& row : built.rows)
            for (const CellDef& cell : row.def.cells)
                if (drawn(cell.top) || drawn(cell.left) || drawn(cell.bottom) || drawn(cell.rightBorder))
                    return true;
        return false;
    }

    static QTextTable* InsertTable(QTextCursor& cursor, const BuiltTable& built) {
        const std::vector<int> edges(built.edges.begin(), built.edges.end());
        const int tableLeft = TableLeft(built);
        const RowDef& first = built.rows.front().def;

        QTextTableFormat tableFormat;
        tableFormat.setBorder(0);
        tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        // Cell borders meet as RTF draws them (collapsed); a table with no
        // cell borders looks the same without, and is laid out in well under
        // half the time (a long listing's tables took seconds).
        tableFormat.setBorderCollapse(HasCellBorders(built));
        tableFormat.setCellSpacing(0);
        tableFormat.setCellPadding(0);
        tableFormat.setMargin(0);
        tableFormat.setAlignment(Qt::AlignLeft);
        QList<QTextLength> widths;
        QList<int> edgeList;
        int previous = tableLeft;
        for (int edge : edges) {
            widths.append(QTextLength(QTextLength::FixedLength, Px(edge - previous)));
            edgeList.append(edge);
            previous = edge;
        }
        tableFormat.setColumnWidthConstraints(widths);
        tableFormat.setProperty(kTableGapProperty, first.gap);
        tableFormat.setProperty(kTableLeftProperty, first.left);
        tableFormat.setProperty(kTableColumnEdgesProperty, QVariant::fromValue(edgeList));
        if (built.rows.front().pageBreak) tableFormat.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);

        const std::vector<BuiltRow>& rows = built.rows;
        QTextTable* table =
            cursor.insertTable(static_cast<int>(rows.size()), static_cast<int>(edges.size()), tableFormat);

        QTextTableCellFormat filler;
        filler.setProperty(kCellFillerProperty, true);
        for (size_t r = 0; r < rows.size(); ++r) {
            const BuiltRow& row = rows[r];
            const std::vector<int>& rights = built.rights[r];
            std::vector<int> firstColumns;
            int column = 0;
            for (int right : rights) {
                const int last =
                    static_cast<int>(std::lower_bound(edges.begin(), edges.end(), right) - edges.begin());
                const int span = last - column + 1;
                if (span > 1) table->mergeCells(static_cast<int>(r), column, 1, span);
                firstColumns.push_back(column);
                column = last + 1;
            }
            for (; column < static_cast<int>(edges.size()); ++column)
                table->cellAt(static_cast<int>(r), column).setFormat(filler);

            for (size_t i = 0; i < firstColumns.size(); ++i) {
                QTextTableCell cell = table->cellAt(static_cast<int>(r), firstColumns[i]);
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                if (i < row.cells.size()) FillCell(cell, row.cells[i], cellFormat);
                cellFormat.setLeftPadding(Px(row.def.gap));
                cellFormat.setRightPadding(Px(row.def.gap));
                cellFormat.setTopPadding(0);
                cellFormat.setBottomPadding(0);
                if (i < row.def.cells.size()) {
                    const CellDef& def = row.def.cells[i];
                    ApplyBorder(cellFormat, 0, def.top);
                    ApplyBorder(cellFormat, 1, def.left);
                    ApplyBorder(cellFormat, 2, def.bottom);
                    ApplyBorder(cellFormat, 3, def.rightBorder);
                }
                cell.setFormat(cellFormat);
            }
        }
        // Cells merged down the rows become one cell (what the covered cells
        // held, normally nothing, joins the first).
        std::vector<std::vector<int>> starts(rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            int column = 0;
            for (int right : built.rights[r]) {
                starts[r].push_back(column);
                column =
                    static_cast<int>(std::lower_bound(edges.begin(), edges.end(), right) - edges.begin()) + 1;
            }
        }
        auto mergeOf = [&rows](size_t r, size_t i) {
            return i < rows[r].def.cells.size() ? rows[r].def.cells[i].verticalMerge : 0;
        };
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t i = 0; i < starts[r].size(); ++i) {
                if (mergeOf(r, i) != 1) continue;
                const int column = starts[r][i];
                const QTextTableCell firstCell = table->cellAt(static_cast<int>(r), column);
                size_t below = r + 1;
                for (; below < rows.size(); ++below) {
                    const auto at = std::find(starts[below].begin(), starts[below].end(), column);
                    if (at == starts[below].end() ||
                        mergeOf(below, static_cast<size_t>(at - starts[below].begin())) != 2)
                        break;
                    if (table->cellAt(static_cast<int>(below), column).columnSpan() != firstCell.columnSpan())
                        break;
                }
                if (below > r + 1)
                    table->mergeCells(static_cast<int>(r), column, static_cast<int>(below - r),
                                      firstCell.columnSpan());
            }
        return table;
    }

    QTextCursor cursor_;
    Slot slot_;
    // The tables being read, from the one in the text to the deepest nested.
    std::vector<TableLevel> levels_;
    QTextFrame* frame_ = nullptr;
    FrameAttributes frameAttributes_;
};

// ---------------------------------------------------------------- parser state

struct CharState {
    int font = -1; // -1: the default font (\deff)
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int foreground = 0; // colour table index, 0 = automatic
    int background = 0;
    int vertical = 0; // 1 superscript, -1 subscript
};

struct TabStop {
    int position = 0;
    QTextOption::TabType type = QTextOption::LeftTab;
};

struct ParaState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    // \sl: a multiple of single spacing in 240ths with \slmult1, otherwise
    // at least (positive) or exactly (negative) that many twips; 0 is single.
    int lineSpacing = 0;
    bool lineMultiple = false;
    std::vector<TabStop> tabs;
    QTextOption::TabType nextTabType = QTextOption::LeftTab;
    bool inTable = false;
    int nesting = 0; // \itap: 1 a table's cell, 2 a cell of a table nested in one, ...
    bool pageBreakBefore = false;
    // Paragraph borders (top, left, bottom, right) and their distance to the text.
    std::array<Border, 4> borders{};
    int borderSpace = 0;
    bool borderBetween = false;
    // A positioned paragraph: 1 at the left, 2 at the right; distances to the text.
    int position = 0;
    int frameDistanceX = 0;
    int frameDistanceY = 0;
};

enum class Dest { Text, Skip, FontTable, ColorTable, FieldInstruction, Picture, Bookmark, Object, FrameInfo };

struct GroupState {
    CharState chr;
    ParaState para;
    Dest dest = Dest::Text;
    bool star = false; // \* seen: an unknown destination is skipped
    bool ownsDest = false;
    int field = -1; // the \field group this group lies in
    bool fieldResult = false;
    bool nestedRowDefinition = false; // inside \nesttableprops
};

struct FieldContext {
    QString instruction;
    bool ours = false;
    int id = 0;
    QString data;
    bool deletable = false;
    bool changeable = false;
};

struct PictureContext {
    enum Kind { None, Png, Jpeg, Other } kind = None;
    int picw = 0;
    int pich = 0;
    int goalWidth = 0;
    int goalHeight = 0;
    int scaleX = 100;
    int scaleY = 100;
    QByteArray data;
    int highNibble = -1;
};

enum class BorderTarget {
    None,
    CellTop,
    CellLeft,
    CellBottom,
    CellRight,
    ParaTop,
    ParaLeft,
    ParaBottom,
    ParaRight,
    ParaBox,
    Other
};

enum class Word {
    Unknown,
    // destinations
    Rtf,
    FontTable,
    ColorTable,
    SkipDestination,
    Field,
    FieldInstruction,
    FieldResult,
    BookmarkStart,
    Picture,
    Object,
    Result,
    ShapePicture,
    FrameInfo,
    // document and section
    DefaultFont,
    UnicodeSkip,
    PaperWidth,
    PaperHeight,
    MarginLeft,
    MarginRight,
    MarginTop,
    MarginBottom,
    Landscape,
    SectionDefaults,
    SectionBreakNone,
    SectionBreakPage,
    Section,
    // paragraph
    Par,
    Pard,
    AlignLeft,
    AlignRight,
    AlignCenter,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter,
    LineSpacing,
    LineMultiple,
    InTable,
    TabPosition,
    TabRight,
    TabCenter,
    TabDecimal,
    TabLeft,
    BarTab,
    PageBreakBefore,
    Page,
    Line,
    Tab,
    Cell,
    Row,
    NestingLevel,
    NestedCell,
    NestedRow,
    NestedTableProperties,
    // character
    Plain,
    Font,
    FontSize,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Foreground,
    Background,
    Superscript,
    Subscript,
    NoSuperSub,
    Hidden,
    // rows
    RowDefaults,
    RowGap,
    RowLeft,
    CellRight,
    CellMergeFirst,
    CellMergeContinued,
    CellBorderTop,
    CellBorderLeft,
    CellBorderBottom,
    CellBorderRight,
    BorderSingle,
    BorderDouble,
    BorderDotted,
    BorderDashed,
    BorderWidth,
    BorderNone,
    OtherBorder,
    ParaBorderTop,
    ParaBorderLeft,
    ParaBorderBottom,
    ParaBorderRight,
    ParaBorderBox,
    ParaBorderBetween,
    BorderSpace,
    PositionLeft,
    PositionRight,
    FrameDistance,
    FrameDistanceX,
    FrameDistanceY,
    // characters
    Character,
    UnicodeChar,
    Binary,
    // pictures
    PngBlip,
    JpegBlip,
    OtherBlip,
    PicWidth,
    PicHeight,
    PicGoalWidth,
    PicGoalHeight,
    PicScaleX,
    PicScaleY,
    // colour table
    Red,
    Green,
    Blue,
};

struct WordInfo {
    Word word = Word::Unknown;
    char16_t character = 0; // for Word::Character
};

const std::unordered_map<std::string_view, WordInfo>& Words() {
    static const std::unordered_map<std::string_view, WordInfo> words = [] {
        std::unordered_map<std::string_view, WordInfo> m;
        auto add = [&m](std::string_view name, Word word, char16_t c = 0) { m[name] = WordInfo{word, c}; };
        add("rtf", Word::Rtf);
        add("fonttbl", Word::FontTable);
        add("colortbl", Word::ColorTable);
        // Met at a group's start the lexer passes these over; met later
        // inside a group they end what the group shows.
        for (std::string_view name : SkippedRtfDestinations())
            add(name, Word::SkipDestination);
        add("field", Word::Field);
        add("fldinst", Word::FieldInstruction);
        add("fldrslt", Word::FieldResult);
        add("bkmkstart", Word::BookmarkStart);
        add("pict", Word::Picture);
        add("object", Word::Object);
        add("result", Word::Result);
        add("shppict", Word::ShapePicture);
        add("orvframe", Word::FrameInfo);

        add("deff", Word::DefaultFont);
        add("uc", Word::UnicodeSkip);
        add("paperw", Word::PaperWidth);
        add("pgwsxn", Word::PaperWidth);
        add("paperh", Word::PaperHeight);
        add("pghsxn", Word::PaperHeight);
        add("margl", Word::MarginLeft);
        add("marglsxn", Word::MarginLeft);
        add("margr", Word::MarginRight);
        add("margrsxn", Word::MarginRight);
        add("margt", Word::MarginTop);
        add("margtsxn", Word::MarginTop);
        add("margb", Word::MarginBottom);
        add("margbsxn", Word::MarginBottom);
        add("landscape", Word::Landscape);
        add("lndscpsxn", Word::Landscape);
        add("sectd", Word::SectionDefaults);
        add("sbknone", Word::SectionBreakNone);
        add("sbkpage", Word::SectionBreakPage);
        add("sbkcol", Word::SectionBreakNone);
        add("sbkeven", Word::SectionBreakPage);
        add("sbkodd", Word::SectionBreakPage);
        add("sect", Word::Section);

        add("par", Word::Par);
        add("pard", Word::Pard);
        add("ql", Word::AlignLeft);
        add("qr", Word::AlignRight);
        add("qc", Word::AlignCenter);
        add("qj", Word::AlignJustify);
        add("li", Word::LeftIndent);
        add("ri", Word::RightIndent);
        add("fi", Word::FirstIndent);
        add("sb", Word::SpaceBefore);
        add("sa", Word::SpaceAfter);
        add("sl", Word::LineSpacing);
        add("slmult", Word::LineMultiple);
        add("intbl", Word::InTable);
        add("tx", Word::TabPosition);
        add("tqr", Word::TabRight);
        add("tqc", Word::TabCenter);
        add("tqdec", Word::TabDecimal);
        add("tql", Word::TabLeft);
        add("tb", Word::BarTab);
        add("pagebb", Word::PageBreakBefore);
        add("page", Word::Page);
        add("line", Word::Line);
        add("tab", Word::Tab);
        add("cell", Word::Cell);
        add("row", Word::Row);
        add("itap", Word::NestingLevel);
        add("nestcell", Word::NestedCell);
        add("nestrow", Word::NestedRow);
        add("nesttableprops", Word::NestedTableProperties);
        // What a writer of nested tables leaves for readers without them.
        add("nonesttables", Word::SkipDestination);

        add("plain", Word::Plain);
        add("f", Word::Font);
        add("fs", Word::FontSize);
        add("b", Word::Bold);
        add("i", Word::Italic);
        for (std::string_view name :
             {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth", "ulthd",
              "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"})
            add(name, Word::Underline);
        add("ulnone", Word::UnderlineNone);
        add("strike", Word::Strike);
        add("striked", Word::Strike);
        add("cf", Word::Foreground);
        add("cb", Word::Background);
        add("highlight", Word::Background);
        add("chcbpat", Word::Background);
        add("super", Word::Superscript);
        add("sub", Word::Subscript);
        add("nosupersub", Word::NoSuperSub);
        add("v", Word::Hidden);

        add("trowd", Word::RowDefaults);
        add("trgaph", Word::RowGap);
        add("trleft", Word::RowLeft);
        add("cellx", Word::CellRight);
        add("clvmgf", Word::CellMergeFirst);
        add("clvmrg", Word::CellMergeContinued);
        add("clbrdrt", Word::CellBorderTop);
        add("clbrdrl", Word::CellBorderLeft);
        add("clbrdrb", Word::CellBorderBottom);
        add("clbrdrr", Word::CellBorderRight);
        for (std::string_view name : {"brdrs", "brdrth", "brdrsh", "brdrhair", "brdrtriple", "brdrengrave",
                                      "brdremboss", "brdroutset", "brdrinset", "brdrwavy"})
            add(name, Word::BorderSingle);
        add("brdrdb", Word::BorderDouble);
        add("brdrdot", Word::BorderDotted);
        for (std::string_view name : {"brdrdash", "brdrdashsm", "brdrdashd", "brdrdashdd", "brdrdashdotstr"})
            add(name, Word::BorderDashed);
        add("brdrw", Word::BorderWidth);
        add("brdrnone", Word::BorderNone);
        add("brdrnil", Word::BorderNone);
        for (std::string_view name :
             {"brdrbar", "trbrdrt", "trbrdrl", "trbrdrb", "trbrdrr", "trbrdrh", "trbrdrv", "chbrdr"})
            add(name, Word::OtherBorder);
        add("brdrt", Word::ParaBorderTop);
        add("brdrl", Word::ParaBorderLeft);
        add("brdrb", Word::ParaBorderBottom);
        add("brdrr", Word::ParaBorderRight);
        add("box", Word::ParaBorderBox);
        add("brdrbtw", Word::ParaBorderBetween);
        add("brsp", Word::BorderSpace);
        add("posxl", Word::PositionLeft);
        add("posxr", Word::PositionRight);
        add("dxfrtext", Word::FrameDistance);
        add("dfrmtxtx", Word::FrameDistanceX);
        add("dfrmtxty", Word::FrameDistanceY);

        add("lquote", Word::Character, 0x2018);
        add("rquote", Word::Character, 0x2019);
        add("ldblquote", Word::Character, 0x201C);
        add("rdblquote", Word::Character, 0x201D);
        add("bullet", Word::Character, 0x2022);
        add("endash", Word::Character, 0x2013);
        add("emdash", Word::Character, 0x2014);
        add("enspace", Word::Character, 0x2002);
        add("emspace", Word::Character, 0x2003);
        add("qmspace", Word::Character, 0x2005);
        add("u", Word::UnicodeChar);
        add("bin", Word::Binary);

        add("pngblip", Word::PngBlip);
        add("jpegblip", Word::JpegBlip);
        for (std::string_view name : {"emfblip", "wmetafile", "macpict", "pmmetafile", "dibitmap", "wbitmap"})
            add(name, Word::OtherBlip);
        add("picw", Word::PicWidth);
        add("pich", Word::PicHeight);
        add("picwgoal", Word::PicGoalWidth);
        add("pichgoal", Word::PicGoalHeight);
        add("picscalex", Word::PicScaleX);
        add("picscaley", Word::PicScaleY);

        add("red", Word::Red);
        add("green", Word::Green);
        add("blue", Word::Blue);
        return m;
    }();
    return words;
}

// Windows-1252 byte -> UTF-16 unit.
const std::array<char16_t, 256>& ByteChars() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            const QString s = FromCp1252(std::string_view(&c, 1));
            t[static_cast<size_t>(b)] = s.size() == 1 ? s[0].unicode() : u'?';
        }
        return t;
    }();
    return table;
}

// Characters that would change the structure of a QTextDocument if inserted as text.
bool IsStructuralChar(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC || c == 0;
}

// ---------------------------------------------------------------- parser

class RtfParser {
public:
    RtfParser(std::string_view input, QTextDocument& document, DocumentBuilder& builder,
              std::set<int> usedFieldIds, const RtfReadProgress* progress = nullptr)
        : in_(input), document_(document), builder_(builder), usedFieldIds_(std::move(usedFieldIds)),
          progress_(progress) {}

    RtfReadResult Parse() {
        RtfReadResult result;
        size_t start = 0;
        if (in_.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
        while (start < in_.size() &&
               (in_[start] == ' ' || in_[start] == '\t' || in_[start] == '\r' || in_[start] == '\n'))
            ++start;
        if (in_.substr(start, 5) != "{\\rtf") {
            result.Ok = false;
            result.Message = "The file is not an RTF document.";
            return result;
        }
        pos_ = start;
        Scan();
        if (stopped_) {
            result.Ok = false;
            result.Stopped = true;
            result.page = page_;
            return result;
        }
        Finish();
        result.Ok = error_.empty();
        result.Message = error_;
        result.page = page_;
        return result;
    }

private:
    GroupState& State() { return groups_.back(); }

    bool Fail(const char* message) {
        if (error_.empty()) error_ = message;
        return false;
    }

    void Scan() {
        RtfLexer lexer(in_, pos_);
        // The progress is asked every so many tokens (a few milliseconds).
        constexpr unsigned kTokensBetweenAsks = 4096;
        unsigned untilAsked = kTokensBetweenAsks;
        for (;;) {
            const RtfToken t = lexer.Next();
            if (t.error) {
                Fail(t.error);
                return;
            }
            if (progress_ != nullptr && *progress_ && --untilAsked == 0) {
                untilAsked = kTokensBetweenAsks;
                if (!(*progress_)(t.begin, in_.size())) {
                    stopped_ = true;
                    return;
                }
            }
            switch (t.kind) {
            case RtfTokenKind::End:
                Fail("The RTF document ends before all its groups are closed.");
                return;
            case RtfTokenKind::GroupOpen: {
                FlushText();
                if (groups_.size() >= static_cast<size_t>(kMaxRtfGroupDepth)) {
                    Fail("The RTF document nests its groups too deeply.");
                    return;
                }
                GroupState child = groups_.empty() ? GroupState{} : State();
                child.star = false;
                child.ownsDest = false;
                groups_.push_back(child);
                break;
            }
            case RtfTokenKind::GroupClose:
                FlushText();
                if (groups_.empty()) break; // a stray closing brace
                EndGroup();
                if (groups_.size() == 1) rootState_ = groups_.back();
                groups_.pop_back();
                if (groups_.empty()) {
                    closed_ = true;
                    return; // the document's last group: what follows is not part of it
                }
                break;
            case RtfTokenKind::SkippedGroup:
                FlushText();
                break;
            case RtfTokenKind::Binary:
                if (!groups_.empty() && State().dest == Dest::Picture)
                    picture_.data.append(in_.data() + t.begin, static_cast<qsizetype>(t.end - t.begin));
                break;
            case RtfTokenKind::Text:
            case RtfTokenKind::HexChar:
            case RtfTokenKind::ControlSymbol:
            case RtfTokenKind::ControlWord:
                if (groups_.empty() || t.fallback) break;
                Content(t);
                break;
            }
        }
    }

    // A character, control symbol or control word inside the document.
    void Content(const RtfToken& t) {
        if (t.kind == RtfTokenKind::Text) {
            const char c = in_[t.begin];
            if (c == '\t')
                HandleWord(Word::Tab, {}, false, 0);
            else
                AddChar(ByteChars()[static_cast<unsigned char>(c)], static_cast<unsigned char>(c));
            return;
        }
        if (t.kind == RtfTokenKind::HexChar) {
            const auto byte = static_cast<unsigned char>(t.param);
            AddChar(ByteChars()[byte], byte);
            return;
        }
        if (t.kind == RtfTokenKind::ControlSymbol) {
            switch (t.name[0]) {
            case '\\':
            case '{':
            case '}':
                AddChar(static_cast<char16_t>(t.name[0]), static_cast<unsigned char>(t.name[0]));
                break;
            case '~':
                AddChar(0x00A0, 0xA0);
                break;
            case '-':
                AddChar(0x00AD, 0xAD);
                break;
            case '_':
                AddChar(0x2011, 0);
                break;
            case '*':
                State().star = true;
                break;
            case '\r':
            case '\n':
                HandleWord(Word::Par, {}, false, 0);
                break;
            default:
                break; // \| \: \' without a character and others carry nothing here
            }
            return;
        }

        const int param = static_cast<int>(std::clamp<int64_t>(t.param, INT32_MIN, INT32_MAX));
        const auto& words = Words();
        const auto found = words.find(t.name);
        const WordInfo info = found == words.end() ? WordInfo{} : found->second;
        if (info.word == Word::Binary) return; // its data comes as a token of its own
        GroupState& state = State();
        if (state.star) {
            state.star = false;
            const bool known = info.word == Word::FieldInstruction || info.word == Word::BookmarkStart ||
                               info.word == Word::ShapePicture || info.word == Word::Picture ||
                               info.word == Word::FieldResult || info.word == Word::FrameInfo ||
                               info.word == Word::NestedTableProperties;
            if (!known && state.dest != Dest::Skip) {
                state.dest = Dest::Skip;
                state.ownsDest = true;
                return;
            }
        }
        HandleWord(info.word, info, t.hasParam, param);
    }

    // ------------------------------------------------------------ text

    void AddChar(char16_t c, unsigned char byte) {
        GroupState& state = State();
        switch (state.dest) {
        case Dest::Text:
            if (state.chr.hidden || IsStructuralChar(c)) return;
            pendingText_.append(QChar(c));
            return;
        case Dest::FontTable:
            if (byte == ';' && c == u';') {
                CommitFont();
            } else {
                fontName_.append(QChar(c));
            }
            return;
        case Dest::ColorTable:
            if (c == u';') CommitColour();
            return;
        case Dest::FieldInstruction:
            if (state.field >= 0) fields_[static_cast<size_t>(state.field)].instruction.append(QChar(c));
            return;
        case Dest::Bookmark:
            bookmarkName_.append(QChar(c));
            return;
        case Dest::Picture: {
            const int v = HexDigitValue(static_cast<char>(byte));
            if (byte == 0 || v < 0) return;
            if (picture_.highNibble < 0) {
                picture_.highNibble = v;
            } else {
                picture_.data.append(static_cast<char>(picture_.highNibble * 16 + v));
                picture_.highNibble = -1;
            }
            return;
        }
        case Dest::FrameInfo:
            frameInfo_.append(QChar(c));
            return;
        case Dest::Skip:
        case Dest::Object:
            return;
        }
    }

    QTextCharFormat CharFormat(bool withField) const {
        const GroupState& state = groups_.back();
        const CharState& chr = state.chr;
        QTextCharFormat format;
        const int fontNumber = chr.font >= 0 ? chr.font : defaultFont_;
        const auto font = fonts_.find(fontNumber);
        if (font != fonts_.end() && !font->second.isEmpty())
            format.setFontFamilies(DocumentFontFamilies(font->second));
        format.setFontPointSize(chr.halfPoints / 2.0);
        if (chr.bold) format.setFontWeight(QFont::Bold);
        if (chr.italic) format.setFontItalic(true);
        if (chr.underline) format.setFontUnderline(true);
        if (chr.strike) format.setFontStrikeOut(true);
        if (chr.foreground > 0 && chr.foreground < static_cast<int>(colours_.size()) &&
            colours_[static_cast<size_t>(chr.foreground)].isValid())
            format.setForeground(colours_[static_cast<size_t>(chr.foreground)]);
        if (chr.background > 0 && chr.background < static_cast<int>(colours_.size()) &&
            colours_[static_cast<size_t>(chr.background)].isValid())
            format.setBackground(colours_[static_cast<size_t>(chr.background)]);
        if (chr.vertical > 0) format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        if (chr.vertical < 0) format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (withField && state.fieldResult && state.field >= 0) {
            const FieldContext& field = fields_[static_cast<size_t>(state.field)];
            if (field.ours) {
                format.setProperty(kFieldIdProperty, field.id);
                format.setProperty(kFieldDataProperty, field.data);
                format.setProperty(kFieldDeletableProperty, field.deletable);
                format.setProperty(kFieldChangeableProperty, field.changeable);
            }
        }
        return format;
    }

    static void SetAnchors(QTextCharFormat& format, const QStringList& names) {
        format.setAnchor(true);
        format.setAnchorNames(names);
    }

    void FlushText() {
        if (pendingText_.isEmpty()) return;
        QTextCharFormat format = CharFormat(true);
        QString text = std::move(pendingText_);
        pendingText_.clear();
        if (!pendingAnchors_.isEmpty()) {
            const qsizetype first =
                text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate() ? 2 : 1;
            QTextCharFormat anchored = format;
            SetAnchors(anchored, pendingAnchors_);
            pendingAnchors_.clear();
            runs_.push_back(Run{text.left(first), anchored, false});
            text.remove(0, first);
            if (text.isEmpty()) return;
        }
        runs_.push_back(Run{text, format, false});
    }

    // ------------------------------------------------------------ paragraphs

    QTextBlockFormat BlockFormat(const ParaState& para) const {
        QTextBlockFormat format;
        format.setAlignment(para.alignment);
        if (para.leftIndent != 0) format.setLeftMargin(Px(para.leftIndent));
        if (para.rightIndent != 0) format.setRightMargin(Px(para.rightIndent));
        if (para.firstIndent != 0) format.setTextIndent(Px(para.firstIndent));
        if (para.spaceBefore != 0) format.setTopMargin(Px(para.spaceBefore));
        if (para.spaceAfter != 0) format.setBottomMargin(Px(para.spaceAfter));
        if (para.lineMultiple && para.lineSpacing > 0)
            format.setLineHeight(para.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (!para.lineMultiple && para.lineSpacing > 0)
            format.setLineHeight(Px(para.lineSpacing), QTextBlockFormat::MinimumHeight);
        else if (!para.lineMultiple && para.lineSpacing < 0)
            format.setLineHeight(Px(-para.lineSpacing), QTextBlockFormat::FixedHeight);
        if (!para.tabs.empty()) {
            std::vector<TabStop> tabs = para.tabs;
            std::stable_sort(tabs.begin(), tabs.end(),
                             [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
            QList<QTextOption::Tab> list;
            for (const TabStop& tab : tabs)
                list.append(QTextOption::Tab(Px(tab.position), tab.type,
                                             tab.type == QTextOption::DelimiterTab ? QChar('.') : QChar()));
            format.setTabPositions(list);
        }
        return format;
    }

    // The paragraph's frame: from this program's own frame group when it has
    // one, else from the paragraph's borders or position.
    FrameAttributes FrameOf(const ParaState& para) const {
        FrameAttributes frame;
        int sides = 0;
        bool twice = false;
        const int bits[4] = {kFrameTop, kFrameLeft, kFrameBottom, kFrameRight};
        for (size_t i = 0; i < 4; ++i) {
            const Border& border = para.borders[i];
            if (!border.present || border.width <= 0) continue;
            sides |= bits[i];
            frame.lineWidth = std::max(frame.lineWidth, border.width);
            if (border.style == QTextFrameFormat::BorderStyle_Double) twice = true;
        }
        if (sides != 0) {
            frame.kind = 1;
            frame.style = sides | (twice ? kFrameDouble : 0) | (para.borderBetween ? kFrameConnected : 0);
            frame.distance = para.borderSpace;
        } else if (para.position != 0) {
            frame.kind = 2;
            frame.flow = para.position == 2 ? PictureFlow::FloatRight : PictureFlow::FloatLeft;
            frame.margins = {para.frameDistanceX, para.frameDistanceY, para.frameDistanceX,
                             para.frameDistanceY};
        }
        if (frameInfoSeen_) {
            // "1 <id> <style> <line width> <distance>" or "2 <id> <flow> <left> <top> <right> <bottom>"
            const QStringList parts = frameInfo_.simplified().split(u' ');
            auto number = [&parts](qsizetype i, int low, int high) {
                return i < parts.size() ? std::clamp(parts[i].toInt(), low, high) : 0;
            };
            const int kind = number(0, 0, 2);
            if (kind == 1) {
                frame.kind = 1;
                frame.id = number(1, 0, INT32_MAX);
                frame.style = number(2, 0, 255);
                frame.lineWidth = number(3, 0, 1440);
                frame.distance = number(4, 0, 1440);
            } else if (kind == 2) {
                frame.kind = 2;
                frame.id = number(1, 0, INT32_MAX);
                frame.flow = number(2, 1, 2) == 2 ? PictureFlow::FloatRight : PictureFlow::FloatLeft;
                for (int i = 0; i < 4; ++i)
                    frame.margins[static_cast<size_t>(i)] = number(3 + i, 0, kMaxLengthTwips);
                frame.style = frame.lineWidth = frame.distance = 0;
            }
        }
        return frame;
    }

    Paragraph TakeParagraph() {
        FlushText();
        if (bodySize_ == 0) bodySize_ = State().chr.halfPoints;
        Paragraph paragraph;
        paragraph.runs = std::move(runs_);
        runs_.clear();
        const ParaState& para = State().para;
        paragraph.block = BlockFormat(para);
        paragraph.mark = CharFormat(false);
        paragraph.frame = FrameOf(para);
        // In a table's cell a paragraph can have lines around it, but a
        // picture has no room to float.
        if (Depth(para) > 0 && paragraph.frame.kind != 1) paragraph.frame = FrameAttributes{};
        frameInfoSeen_ = false;
        paragraph.pageBreak = pendingPageBreak_ || para.pageBreakBefore;
        pendingPageBreak_ = false;
        if (paragraph.pageBreak) paragraph.block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        return paragraph;
    }

    // How deep in tables the paragraph stands: 0 in the text, 1 in a
    // table's cell, 2 in a cell of a table nested in one, ...
    static int Depth(const ParaState& para) {
        return std::min(kMaxTableDepth, std::max(para.nesting, para.inTable ? 1 : 0));
    }

    void EndParagraph() {
        const int depth = Depth(State().para);
        Paragraph paragraph = TakeParagraph();
        if (depth > 0) {
            builder_.AddCellParagraph(std::move(paragraph), depth);
            return;
        }
        // Cells without their \row still end their row before the text that follows.
        if (builder_.RowPending()) builder_.EndRow(1, row_);
        builder_.AddParagraph(std::move(paragraph));
    }

    void Finish() {
        if (groups_.empty()) groups_.push_back(rootState_); // the last paragraph ends with the document
        FlushText();
        const int depth = Depth(State().para);
        Paragraph last = TakeParagraph();
        if (depth > 0 && (!last.runs.empty() || builder_.RowPending())) {
            builder_.AddCellParagraph(std::move(last), depth);
            builder_.EndRow(1, row_);
            last = TakeParagraph();
        } else if (builder_.RowPending()) {
            builder_.EndRow(1, row_);
        }
        builder_.Finish(std::move(last));
    }

    // ------------------------------------------------------------ groups

    void EndGroup() {
        GroupState& state = State();
        if (!state.ownsDest) return;
        switch (state.dest) {
        case Dest::FontTable:
            if (!fontName_.isEmpty()) CommitFont();
            break;
        case Dest::Bookmark: {
            const QString name = bookmarkName_.trimmed();
            if (!name.isEmpty() && !pendingAnchors_.contains(name)) pendingAnchors_.append(name);
            bookmarkName_.clear();
            break;
        }
        case Dest::Picture:
            EndPicture();
            break;
        case Dest::FrameInfo:
            frameInfoSeen_ = true;
            break;
        default:
            break;
        }
    }

    void CommitFont() {
        QString name = fontName_.trimmed();
        fontName_.clear();
        if (fontNumber_ >= 0 && !name.isEmpty() && !fonts_.count(fontNumber_)) fonts_[fontNumber_] = name;
    }

    void CommitColour() {
        colours_.push_back(colourSeen_ ? QColor(red_, green_, blue_) : QColor());
        red_ = green_ = blue_ = 0;
        colourSeen_ = false;
    }

    QUrl NewImageName() {
        for (;;) {
            const QUrl url(QStringLiteral("rtfimage:") +
                           QString::fromStdString(NumberToText(++imageCounter_)));
            if (!document_.resource(QTextDocument::ImageResource, url).isValid()) return url;
        }
    }

    void EndPicture() {
        PictureContext picture = std::move(picture_);
        picture_ = PictureContext{};
        if ((picture.kind != PictureContext::Png && picture.kind != PictureContext::Jpeg) ||
            picture.data.isEmpty())
            return;
        QBuffer buffer(&picture.data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, picture.kind == PictureContext::Png ? "png" : "jpeg");
        const QSize size = reader.size();
        if (!size.isValid() || size.isEmpty()) return;
        auto scaled = [](long long twips, int scale) {
            if (scale > 0) twips = twips * scale / 100;
            return static_cast<int>(std::clamp<long long>(twips, 0, kMaxPictureTwips));
        };
        const int width =
            scaled(picture.goalWidth > 0 ? picture.goalWidth : size.width() * 15LL, picture.scaleX);
        const int height =
            scaled(picture.goalHeight > 0 ? picture.goalHeight : size.height() * 15LL, picture.scaleY);
        if (width <= 0 || height <= 0) return;
        FlushText();
        const QUrl name = NewImageName();
        document_.addResource(QTextDocument::ImageResource, name, picture.data);
        QTextImageFormat format;
        format.merge(CharFormat(true));
        format.setName(name.toString());
        format.setWidth(Px(width));
        format.setHeight(Px(height));
        if (!pendingAnchors_.isEmpty()) {
            SetAnchors(format, pendingAnchors_);
            pendingAnchors_.clear();
        }
        runs_.push_back(Run{QString(), format, true});
    }

    void StartField() {
        State().field = static_cast<int>(fields_.size());
        State().fieldResult = false;
        fields_.emplace_back();
    }

    // The field's instruction is complete when its result starts.
    void StartFieldResult() {
        GroupState& state = State();
        state.dest = Dest::Text;
        state.ownsDest = true;
        state.fieldResult = true;
        if (state.field < 0) return;
        FieldContext& field = fields_[static_cast<size_t>(state.field)];
        if (field.ours || field.id != 0) return;
        const QString instruction = field.instruction.trimmed();
        const QString keyword = QStringLiteral("ORVFIELD ");
        if (!instruction.startsWith(keyword)) return;
        // ORVFIELD <id> <deletable> <changeable> <data: the rest, taken as it is>
        // Parsed on the untrimmed text: trailing blanks belong to the data, and
        // an empty data still has its one separating blank.
        const QString raw = field.instruction.mid(field.instruction.indexOf(keyword));
        qsizetype at = keyword.size();
        QString parts[3];
        for (QString& part : parts) {
            while (at < raw.size() && raw[at] == u' ')
                ++at;
            const qsizetype end = raw.indexOf(u' ', at);
            const qsizetype stop = end < 0 ? raw.size() : end;
            part = raw.mid(at, stop - at);
            at = stop;
        }
        if (at < raw.size()) ++at; // the one blank before the data
        field.ours = true;
        field.id = static_cast<int>(std::clamp(Val(parts[0].toStdString()), 0.0, 2147483647.0));
        field.deletable = Val(parts[1].toStdString()) != 0.0;
        field.changeable = Val(parts[2].toStdString()) != 0.0;
        field.data = raw.mid(at);
        if (field.id <= 0 || (usedFieldIds_.count(field.id) && field.id != lastFieldId_)) {
            field.id = usedFieldIds_.empty() ? 1 : *usedFieldIds_.rbegin() + 1;
        }
        usedFieldIds_.insert(field.id);
        lastFieldId_ = field.id;
    }

    void SetDest(Dest dest) {
        State().dest = dest;
        State().ownsDest = true;
    }

    std::vector<Border*> CurrentBorders() {
        ParaState& para = State().para;
        switch (borderTarget_) {
        case BorderTarget::ParaTop:
            return {&para.borders[0]};
        case BorderTarget::ParaLeft:
            return {&para.borders[1]};
        case BorderTarget::ParaBottom:
            return {&para.borders[2]};
        case BorderTarget::ParaRight:
            return {&para.borders[3]};
        case BorderTarget::ParaBox:
            return {&para.borders[0], &para.borders[1], &para.borders[2], &para.borders[3]};
        default:
            break;
        }
        if (Border* border = CurrentBorder()) return {border};
        return {};
    }

    Border* CurrentBorder() {
        switch (borderTarget_) {
        case BorderTarget::CellTop:
            return &CellDefinition().top;
        case BorderTarget::CellLeft:
            return &CellDefinition().left;
        case BorderTarget::CellBottom:
            return &CellDefinition().bottom;
        case BorderTarget::CellRight:
            return &CellDefinition().rightBorder;
        default:
            return nullptr;
        }
    }

    void SetBorderStyle(QTextFrameFormat::BorderStyle style) {
        for (Border* border : CurrentBorders()) {
            border->present = true;
            border->style = style;
            if (border->width == 0) border->width = 15;
        }
    }

    // ------------------------------------------------------------ control words

    void HandleWord(Word word, const WordInfo& info, bool hasParam, int param) {
        GroupState& state = State();
        switch (state.dest) {
        case Dest::Skip:
            return;
        case Dest::Object:
            if (word == Word::Result) SetDest(Dest::Text);
            return;
        case Dest::FontTable:
            if (word == Word::Font) {
                if (!fontName_.isEmpty()) CommitFont();
                fontNumber_ = hasParam ? param : -1;
            } else if (word == Word::UnicodeChar) {
                fontName_.append(QChar(static_cast<char16_t>(param & 0xFFFF)));
            }
            return;
        case Dest::ColorTable:
            if (word == Word::Red) red_ = std::clamp(param, 0, 255), colourSeen_ = true;
            if (word == Word::Green) green_ = std::clamp(param, 0, 255), colourSeen_ = true;
            if (word == Word::Blue) blue_ = std::clamp(param, 0, 255), colourSeen_ = true;
            return;
        case Dest::Picture:
            HandlePictureWord(word, hasParam, param);
            return;
        case Dest::FrameInfo:
            return;
        case Dest::FieldInstruction:
        case Dest::Bookmark:
            if (word == Word::UnicodeChar) {
                AddChar(static_cast<char16_t>(param & 0xFFFF), 0);
            } else if (word == Word::Character) {
                AddChar(info.character, 0);
            } else if (word == Word::Tab) {
                AddChar(u'\t', '\t');
            } else if (word == Word::Line) {
                AddChar(0x2028, 0);
            }
            return;
        case Dest::Text:
            break;
        }

        switch (word) {
        case Word::Character:
            AddChar(info.character, 0);
            return;
        case Word::UnicodeChar:
            AddChar(static_cast<char16_t>(param & 0xFFFF), 0);
            return;
        case Word::Tab:
            AddChar(u'\t', '\t');
            return;
        case Word::Line:
            AddChar(0x2028, 0);
            return;
        default:
            break;
        }
        FlushText();
        CharState& chr = state.chr;
        ParaState& para = state.para;
        const bool on = !hasParam || param != 0;
        switch (word) {
        case Word::Unknown:
        case Word::Rtf:
        case Word::Character:
        case Word::UnicodeChar:
        case Word::Tab:
        case Word::Line:
        case Word::Binary:
        case Word::Result:
        case Word::ShapePicture:
        case Word::Red:
        case Word::Green:
        case Word::Blue:
            return;
        case Word::FontTable:
            SetDest(Dest::FontTable);
            fontNumber_ = -1;
            fontName_.clear();
            return;
        case Word::ColorTable:
            SetDest(Dest::ColorTable);
            colours_.clear();
            return;
        case Word::SkipDestination:
            SetDest(Dest::Skip);
            return;
        case Word::Field:
            StartField();
            return;
        case Word::FieldInstruction:
            SetDest(Dest::FieldInstruction);
            return;
        case Word::FieldResult:
            StartFieldResult();
            return;
        case Word::BookmarkStart:
            SetDest(Dest::Bookmark);
            bookmarkName_.clear();
            return;
        case Word::Picture:
            SetDest(Dest::Picture);
            picture_ = PictureContext{};
            return;
        case Word::Object:
            SetDest(Dest::Object);
            return;
        case Word::FrameInfo:
            SetDest(Dest::FrameInfo);
            frameInfo_.clear();
            return;

        case Word::DefaultFont:
            if (hasParam) defaultFont_ = param;
            return;
        case Word::UnicodeSkip:
            return; // the lexer passes over the characters standing in for \u
        case Word::PaperWidth:
            if (param > 0) page_.paperWidth = HeldLength(param);
            return;
        case Word::PaperHeight:
            if (param > 0) page_.paperHeight = HeldLength(param);
            return;
        case Word::MarginLeft:
            if (param > 0) page_.leftMargin = HeldLength(param);
            return;
        case Word::MarginRight:
            if (param > 0) page_.rightMargin = HeldLength(param);
            return;
        case Word::MarginTop:
            if (param > 0) page_.topMargin = HeldLength(param);
            return;
        case Word::MarginBottom:
            if (param > 0) page_.bottomMargin = HeldLength(param);
            return;
        case Word::Landscape:
            page_.landscape = true;
            return;
        case Word::SectionDefaults:
        case Word::SectionBreakPage:
            sectionBreaksPage_ = true;
            return;
        case Word::SectionBreakNone:
            sectionBreaksPage_ = false;
            return;
        case Word::Section:
            EndParagraph();
            if (sectionBreaksPage_) pendingPageBreak_ = true;
            return;

        case Word::Par:
            EndParagraph();
            return;
        case Word::Pard:
            if (bodySize_ == 0) bodySize_ = chr.halfPoints;
            para = ParaState{};
            borderTarget_ = BorderTarget::None;
            return;
        case Word::AlignLeft:
            para.alignment = Qt::AlignLeft;
            return;
        case Word::AlignRight:
            para.alignment = Qt::AlignRight;
            return;
        case Word::AlignCenter:
            para.alignment = Qt::AlignHCenter;
            return;
        case Word::AlignJustify:
            para.alignment = Qt::AlignJustify;
            return;
        case Word::LeftIndent:
            para.leftIndent = HeldLength(param);
            return;
        case Word::RightIndent:
            para.rightIndent = HeldLength(param);
            return;
        case Word::FirstIndent:
            para.firstIndent = HeldLength(param);
            return;
        case Word::SpaceBefore:
            para.spaceBefore = HeldLength(param, 0);
            return;
        case Word::SpaceAfter:
            para.spaceAfter = HeldLength(param, 0);
            return;
        case Word::LineSpacing:
            // Far beyond any page: taken as single spacing.
            para.lineSpacing = std::abs(param) <= kMaxLengthTwips ? param : 0;
            return;
        case Word::LineMultiple:
            para.lineMultiple = on;
            return;
        case Word::InTable:
            para.inTable = on;
            return;
        case Word::TabPosition:
            if (para.tabs.size() < 64) para.tabs.push_back(TabStop{HeldLength(param), para.nextTabType});
            para.nextTabType = QTextOption::LeftTab;
            return;
        case Word::TabRight:
            para.nextTabType = QTextOption::RightTab;
            return;
        case Word::TabCenter:
            para.nextTabType = QTextOption::CenterTab;
            return;
        case Word::TabDecimal:
            para.nextTabType = QTextOption::DelimiterTab;
            return;
        case Word::TabLeft:
        case Word::BarTab:
            para.nextTabType = QTextOption::LeftTab;
            return;
        case Word::PageBreakBefore:
            para.pageBreakBefore = on;
            return;
        case Word::Page:
            // A break at the start of a paragraph belongs to it; inside one it ends it.
            if (!runs_.empty()) EndParagraph();
            pendingPageBreak_ = true;
            return;
        case Word::Cell:
            builder_.AddCellParagraph(TakeParagraph(), 1);
            builder_.EndCell(1);
            return;
        case Word::Row:
            if (!runs_.empty()) {
                builder_.AddCellParagraph(TakeParagraph(), 1);
                builder_.EndCell(1);
            }
            builder_.EndRow(1, row_);
            return;
        case Word::NestingLevel:
            para.nesting = std::clamp(param, 0, kMaxTableDepth);
            return;
        case Word::NestedCell: {
            const int depth = std::max(2, Depth(para));
            builder_.AddCellParagraph(TakeParagraph(), depth);
            builder_.EndCell(depth);
            return;
        }
        case Word::NestedRow: {
            // Its row's definition came just before, in \nesttableprops.
            const int depth = std::max(2, Depth(para));
            if (!runs_.empty()) {
                builder_.AddCellParagraph(TakeParagraph(), depth);
                builder_.EndCell(depth);
            }
            builder_.EndRow(depth, nestedRow_);
            return;
        }
        case Word::NestedTableProperties:
            state.nestedRowDefinition = true;
            return;

        case Word::Plain:
            chr = CharState{};
            return;
        case Word::Font:
            chr.font = hasParam ? param : -1;
            return;
        case Word::FontSize:
            if (hasParam && param > 0) chr.halfPoints = std::min(param, 32767);
            return;
        case Word::Bold:
            chr.bold = on;
            return;
        case Word::Italic:
            chr.italic = on;
            return;
        case Word::Underline:
            chr.underline = on;
            return;
        case Word::UnderlineNone:
            chr.underline = false;
            return;
        case Word::Strike:
            chr.strike = on;
            return;
        case Word::Foreground:
            chr.foreground = std::max(0, param);
            return;
        case Word::Background:
            chr.background = std::max(0, param);
            return;
        case Word::Superscript:
            chr.vertical = on ? 1 : 0;
            return;
        case Word::Subscript:
            chr.vertical = on ? -1 : 0;
            return;
        case Word::NoSuperSub:
            chr.vertical = 0;
            return;
        case Word::Hidden:
            chr.hidden = on;
            return;

        case Word::RowDefaults:
            RowDefinition() = RowDef{};
            CellDefinition() = CellDef{};
            borderTarget_ = BorderTarget::None;
            return;
        case Word::RowGap:
            RowDefinition().gap = HeldLength(param, 0);
            return;
        case Word::RowLeft:
            RowDefinition().left = HeldLength(param);
            return;
        case Word::CellMergeFirst:
            CellDefinition().verticalMerge = 1;
            return;
        case Word::CellMergeContinued:
            CellDefinition().verticalMerge = 2;
            return;
        case Word::CellRight: {
            CellDef& cell = CellDefinition();
            RowDef& row = RowDefinition();
            cell.right = HeldLength(param);
            if (row.cells.size() < kMaxColumns) row.cells.push_back(cell);
            cell = CellDef{};
            borderTarget_ = BorderTarget::None;
            return;
        }
        case Word::CellBorderTop:
            borderTarget_ = BorderTarget::CellTop;
            return;
        case Word::CellBorderLeft:
            borderTarget_ = BorderTarget::CellLeft;
            return;
        case Word::CellBorderBottom:
            borderTarget_ = BorderTarget::CellBottom;
            return;
        case Word::CellBorderRight:
            borderTarget_ = BorderTarget::CellRight;
            return;
        case Word::OtherBorder:
            borderTarget_ = BorderTarget::Other;
            return;
        case Word::BorderSingle:
            SetBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            return;
        case Word::BorderDouble:
            SetBorderStyle(QTextFrameFormat::BorderStyle_Double);
            return;
        case Word::BorderDotted:
            SetBorderStyle(QTextFrameFormat::BorderStyle_Dotted);
            return;
        case Word::BorderDashed:
            SetBorderStyle(QTextFrameFormat::BorderStyle_Dashed);
            return;
        case Word::BorderWidth:
            for (Border* border : CurrentBorders())
                border->width = std::clamp(param, 0, 1440);
            return;
        case Word::BorderNone:
            for (Border* border : CurrentBorders())
                *border = Border{};
            return;
        case Word::ParaBorderTop:
            borderTarget_ = BorderTarget::ParaTop;
            return;
        case Word::ParaBorderLeft:
            borderTarget_ = BorderTarget::ParaLeft;
            return;
        case Word::ParaBorderBottom:
            borderTarget_ = BorderTarget::ParaBottom;
            return;
        case Word::ParaBorderRight:
            borderTarget_ = BorderTarget::ParaRight;
            return;
        case Word::ParaBorderBox:
            borderTarget_ = BorderTarget::ParaBox;
            return;
        case Word::ParaBorderBetween:
            para.borderBetween = true;
            borderTarget_ = BorderTarget::Other;
            return;
        case Word::BorderSpace:
            para.borderSpace = std::clamp(param, 0, 1440);
            return;
        case Word::PositionLeft:
            para.position = 1;
            return;
        case Word::PositionRight:
            para.position = 2;
            return;
        case Word::FrameDistance:
            para.frameDistanceX = para.frameDistanceY = HeldLength(param, 0);
            return;
        case Word::FrameDistanceX:
            para.frameDistanceX = HeldLength(param, 0);
            return;
        case Word::FrameDistanceY:
            para.frameDistanceY = HeldLength(param, 0);
            return;

        case Word::PngBlip:
        case Word::JpegBlip:
        case Word::OtherBlip:
        case Word::PicWidth:
        case Word::PicHeight:
        case Word::PicGoalWidth:
        case Word::PicGoalHeight:
        case Word::PicScaleX:
        case Word::PicScaleY:
            return; // outside a picture they mean nothing
        }
    }

    void HandlePictureWord(Word word, bool hasParam, int param) {
        switch (word) {
        case Word::PngBlip:
            picture_.kind = PictureContext::Png;
            return;
        case Word::JpegBlip:
            picture_.kind = PictureContext::Jpeg;
            return;
        case Word::OtherBlip:
            picture_.kind = PictureContext::Other;
            return;
        case Word::PicWidth:
            picture_.picw = param;
            return;
        case Word::PicHeight:
            picture_.pich = param;
            return;
        case Word::PicGoalWidth:
            picture_.goalWidth = std::max(0, param);
            return;
        case Word::PicGoalHeight:
            picture_.goalHeight = std::max(0, param);
            return;
        case Word::PicScaleX:
            if (hasParam && param > 0) picture_.scaleX = std::min(param, 10000);
            return;
        case Word::PicScaleY:
            if (hasParam && param > 0) picture_.scaleY = std::min(param, 10000);
            return;
        default:
            return;
        }
    }

    std::string_view in_;
    size_t pos_ = 0;
    QTextDocument& document_;
    DocumentBuilder& builder_;
    std::vector<GroupState> groups_;
    GroupState rootState_;
    bool closed_ = false;
    std::string error_;
    PageSetup page_;

    QString pendingText_;
    std::vector<Run> runs_;
    QStringList pendingAnchors_;
    bool pendingPageBreak_ = false;
    bool sectionBreaksPage_ = true;

    int defaultFont_ = 0;
    int bodySize_ = 0; // half points in force where the body starts (its first \pard)
    std::unordered_map<int, QString> fonts_;
    int fontNumber_ = -1;
    QString fontName_;
    std::vector<QColor> colours_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colourSeen_ = false;

    std::vector<FieldContext> fields_;
    std::set<int> usedFieldIds_;
    const RtfReadProgress* progress_ = nullptr;
    bool stopped_ = false;
    int lastFieldId_ = 0;
    QString bookmarkName_;
    PictureContext picture_;
    long long imageCounter_ = 0;
    QString frameInfo_;
    bool frameInfoSeen_ = false;

    // Row definitions: of the table of the text (\trowd ... before its
    // row), and of a nested table's row (in \nesttableprops, before \nestrow).
    RowDef& RowDefinition() { return State().nestedRowDefinition ? nestedRow_ : row_; }
    CellDef& CellDefinition() { return State().nestedRowDefinition ? nestedCell_ : cell_; }
    RowDef row_;
    CellDef cell_;
    RowDef nestedRow_;
    CellDef nestedCell_;
    BorderTarget borderTarget_ = BorderTarget::None;

public:
    QString DefaultFontName() const {
        const auto font = fonts_.find(defaultFont_);
        return font == fonts_.end() ? QString() : font->second;
    }
    double DefaultPointSize() const { return bodySize_ > 0 ? bodySize_ / 2.0 : 12.0; }
};

std::set<int> FieldIdsOf(const QTextDocument& document) {
    std::set<int> ids;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const int id = it.fragment().charFormat().intProperty(kFieldIdProperty);
            if (id > 0) ids.insert(id);
        }
    return ids;
}

} // namespace

RtfReadResult ReadRtf(std::string_view rtf, QTextDocument& document, const RtfReadProgress& progress) {
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    RtfReadResult result;
    if (rtf.size() > kMaxRtfBytes) {
        result.Ok = false;
        result.Message = "The RTF document is too large.";
    } else {
        QTextCursor cursor(&document);
        // One edit block: QTextDocument rescans its frames after every edit
        // outside one, which makes many tables slow (quadratic).
        cursor.beginEditBlock();
        DocumentBuilder builder(cursor, Slot::Fresh);
        RtfParser parser(rtf, document, builder, {}, &progress);
        result = parser.Parse();
        cursor.endEditBlock();
        // The document's default font: font 0 at the size the body starts with.
        QFont font = document.defaultFont();
        const QString fontName = parser.DefaultFontName();
        if (!fontName.isEmpty()) font.setFamilies(DocumentFontFamilies(fontName));
        font.setPointSizeF(parser.DefaultPointSize());
        document.setDefaultFont(font);
    }
    StorePageSetup(document, result.page);
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
    return result;
}

RtfReadResult InsertRtf(std::string_view rtf, QTextCursor& cursor) {
    RtfReadResult result;
    QTextDocument* document = cursor.document();
    if (!document) {
        result.Ok = false;
        result.Message = "There is no document to insert into.";
        return result;
    }
    if (rtf.size() > kMaxRtfBytes) {
        result.Ok = false;
        result.Message = "The RTF document is too large.";
        return result;
    }
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const Slot slot = cursor.block().length() == 1 ? Slot::Fresh : Slot::Merge;
    DocumentBuilder builder(cursor, slot);
    RtfParser parser(rtf, *document, builder, FieldIdsOf(*document));
    result = parser.Parse();
    cursor.endEditBlock();
    return result;
}
