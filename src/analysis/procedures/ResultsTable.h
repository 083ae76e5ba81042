#pragma once
// How a procedure writes its tables: tab-stop rows (a label, then cells at
// stops), headings underlined across the row, indented report lines, rows
// of RTF table cells, footnotes, and page room (a new page, then the heading
// function the procedure hands KeepRoom). This is the one place of the
// procedures that knows RTF control words: a procedure states columns,
// stops, cells and texts, already formatted and measured, and the builder
// writes them through the results writer. No cell spans columns.
//
// Texts handed in are RTF already (Plain() escapes a text of the codebook or
// the data); the fragments below (Underlined, Indented, Cells) build the
// inline pieces that report lines keep as values before they are written.
//
//   ResultsTable table(writer);
//   ColumnLayout layout{...};                    // label column, gap, columns
//   table.ColumnHeading(layout);                 // stops, underlined headings, value stops
//   table.Row({label, "12", "3.40"});            // the label, then a cell at each stop
//   table.KeepRoom(lines, [&] { table.ColumnHeading(layout); });

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class ResultsWriter;

enum class CellAlign { Left, Centre, Right, Justified };

// A tab stop of a paragraph, in twips from the left margin.
struct TabStop {
    int32_t Position = 0;
    CellAlign Align = CellAlign::Left;
};

// --- Column tables: a label column, then value columns at tab stops --------

// A value column: its heading, and its widths as measured in the results
// font (Width the wider of the heading and the values).
struct TableColumn {
    std::string Heading;
    int32_t Width = 0;
    int32_t ValueWidth = 0;
};

// Where a heading that is not right-justified ends its underline: a stop at
// the table's right edge (only when the last column's values are as wide as
// the column), or one twip before the edge (always).
enum class EdgeStop { AtEdgeWhenValuesFill, BeforeEdge };

struct ColumnLayout {
    double LabelWidth = 0; // twips
    double Gap = 0;        // twips of blank before each column
    // The headings' justification; values always stand right-aligned, placed
    // under a left heading from its start, under a centred one in its middle.
    CellAlign Justification = CellAlign::Right;
    EdgeStop Edge = EdgeStop::BeforeEdge;
    // A centred heading's stop: the half width made whole before it is added
    // to the column's start, rather than the sum made whole.
    bool WholeHalfWidth = false;
    std::vector<TableColumn> Columns;

    // The width of a column holding `heading` and values as wide as `widest`.
    static TableColumn Measured(std::string heading, int32_t headingWidth, int32_t widest);
};

// The heading row's stops (with the edge stop when the layout has one), and
// whether that edge stop is there.
std::vector<TabStop> HeadingStops(const ColumnLayout& layout, bool* edgeStop = nullptr);
// The value rows' stops.
std::vector<TabStop> ValueStops(const ColumnLayout& layout);

// The alignment of a letter of an option ("l", "c", "r") and back.
CellAlign AlignOfLetter(std::string_view letter);
std::string LetterOfAlign(CellAlign align);

// --- RTF table rows (cells with borders) -----------------------------------

// A cell's right boundary, and the rule drawn on its right or below it.
struct CellBoundary {
    int32_t Right = 0;
    bool RuleRight = false;
    bool RuleBelow = false;
};

struct TableCell {
    std::string Text; // RTF
    CellAlign Align = CellAlign::Left;
};

// --- Inline fragments ------------------------------------------------------

// A text of the codebook, the data or the program as RTF.
std::string Plain(std::string_view text);
// The same for one cell or line of a tab-stop table: tabs and line ends
// become blanks.
std::string PlainCell(std::string_view text);
// `rtf` underlined.
std::string Underlined(std::string_view rtf);
// `rtf` at the first stop.
std::string Indented(std::string_view rtf);
// The cells of a tab-stop row: the first before any stop, each further one
// after the next stop.
std::string Cells(std::initializer_list<std::string_view> cells);
std::string Cells(const std::vector<std::string>& cells);

class ResultsTable {
public:
    explicit ResultsTable(ResultsWriter& writer);

    // --- Paragraphs ---
    // Starts a paragraph with these stops (at most 14; the default stops
    // never apply).
    void Stops(const std::vector<TabStop>& stops);
    void Stops(std::initializer_list<TabStop> stops) { Stops(std::vector<TabStop>(stops)); }
    // Starts a paragraph without stops of its own.
    void NoStops() { Stops(std::vector<TabStop>{}); }

    // --- Lines ---
    // `rtf` as it is, without a line end.
    void Text(std::string_view rtf);
    // `rtf`, then the line end.
    void Line(std::string_view rtf = {});
    void BlankLines(int count);
    // A tab-stop row: Cells(cells), then the line end.
    void Row(const std::vector<std::string>& cells);
    // The same without the line end (a label's last line runs on into it).
    void RowText(const std::vector<std::string>& cells);
    // A tab-stop row underlined from its start to its end, then the line end.
    void UnderlinedRow(const std::vector<std::string>& cells);
    // `rtf` underlined, then the line end.
    void UnderlinedLine(std::string_view rtf);
    // A line at the first stop, then the line end.
    void IndentedLine(std::string_view rtf);
    // A label wrapped over lines (RTF each): a line end after every line but
    // the last, which the row's cells follow.
    void LabelLines(const std::vector<std::string>& lines);
    // A note below a table: a blank line, then the note and the line end.
    void Footnote(std::string_view rtf);

    // --- Column tables ---
    // The heading row at its stops, the headings underlined (with the edge
    // stop's empty cell), then the value rows' stops.
    void ColumnHeading(const ColumnLayout& layout);

    // --- RTF table rows ---
    // A row of cells within these boundaries: each cell's text, a new
    // paragraph where the alignment changes; then the row's end.
    void CellRow(const std::vector<CellBoundary>& boundaries, const std::vector<TableCell>& cells);

    // --- Page room ---
    // Whether `lines` more lines fit above the footnote (always while saving
    // paper).
    bool Room(int lines) const;
    void NewPage();
    // A new page, and `heading` again on it, when `lines` do not fit.
    void KeepRoom(int lines, const std::function<void()>& heading = {});

    ResultsWriter& Writer() { return writer_; }

    // Whether `lines` more lines fit above the footnote with at least a twip
    // to spare below them (always while saving paper).
    bool RoomBelow(int lines) const;
    // Whether `lines` more lines fit above the footnote on this page, while
    // saving paper too.
    bool RoomOnPage(int lines) const;
    // `rtf`, then a line end of the measured height rather than the line
    // height (a table whose lines keep the font's own height).
    void TextLine(std::string_view rtf = {});
    // A row of RTF table cells stated piece by piece (CellRowDefinition,
    // CellParagraph, CellEnd below), then the row's end.
    void CellRowOf(std::string_view rtf);
    // A page break of the document alone, the page model left as it is (a
    // document taken up again below a page that was finished already).
    void PageBreak();

    // The page heading with the title's fields filled in, without the font
    // line (a procedure that sets its tables' font itself).
    void PageHeading(const std::string& expandedTitle);

private:
    ResultsWriter& writer_;
};

// --- Pieces of rows written over several calls -----------------------------
// For rows whose underline or RTF table cells run over more than one call
// (an underline closed after the line end, a row definition kept for the
// rows below it, cells that change alignment or break lines).

// Underlining from here on, and its end.
std::string UnderlineOn();
std::string UnderlineOff();
// `count` line ends that leave the page position to the caller (a text
// measured as it wraps, or lines of the measured height).
std::string LineEnds(int count);
// An RTF table row's definition: the cells' boundaries and rules, ending
// with the table paragraph the row's cells start from.
std::string CellRowDefinition(const std::vector<CellBoundary>& boundaries);
// The same for `cells` cells of no width and no row gap (an empty row that
// keeps records apart).
std::string EmptyCellRowDefinition(int cells);
// The first cell's paragraph with its alignment, and a new paragraph with
// another alignment for the cells after the one just ended.
std::string CellParagraph(CellAlign align);
std::string NextCellParagraph(CellAlign align);
// The same with an option's alignment letter as it was given ("l", "c",
// "r"; none leaves the alignment out).
std::string NextCellParagraph(std::string_view letter);
// Marks the text after it as inside the table.
std::string InTable();
// The end of a cell, a line break inside a cell, and the end of a row.
std::string CellEnd();
std::string CellLineBreak();
std::string CellRowEnd();
// The lines of one cell with line breaks between them.
std::string CellLines(const std::vector<std::string>& lines);
// The same with a gap of `gap` twips between each cell's edge and its text
// (a matrix whose cells keep apart).
std::string SpacedCellRowDefinition(int32_t gap, const std::vector<CellBoundary>& boundaries);

// --- Font changes inside a document ----------------------------------------

// How a font size's half points are written: made whole to the nearest (as
// the document's own font line), cut to whole, or as the number's shortest
// text (a quarter-point size keeps its fraction).
enum class HalfPoints { Nearest, Truncated, AsNumber };
// The plain results font at `halfPoints` half points.
std::string PlainFont(double halfPoints, HalfPoints written = HalfPoints::Nearest);
// A new paragraph inside the table without an alignment of its own.
std::string NextCellParagraph();

// The text an RTF fragment shows: its control words and groups dropped,
// escaped characters (\'hh, \{, \\) kept as the characters they stand for.
std::string ShownText(std::string_view rtf);

// --- Cells that keep a gap beside their text -------------------------------

// An RTF table row's definition whose cells keep `halfGap` twips of blank on
// each side of their text (the row starting that far left of the margin).
std::string GappedCellRowDefinition(const std::vector<CellBoundary>& boundaries, int32_t halfGap);
// A cell paragraph's alignment changed within the paragraph.
std::string CellAlignment(CellAlign align);
// An indent of `twips` on the side an alignment letter names ("l" left, "r"
// right; another letter is written as it is and readers pass it over).
std::string SideIndent(std::string_view letter, int32_t twips);
