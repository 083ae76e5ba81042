#pragma once
// Tables made and changed by the results window, in the model RtfReader.h
// describes (fixed column edges in twips, the cell gap, borders on cells), so
// that what is set survives writing and reading.

class QTextCursor;
class QTextTable;

// Bits of cell borders.
inline constexpr int kCellTop = 1;
inline constexpr int kCellLeft = 2;
inline constexpr int kCellBottom = 4;
inline constexpr int kCellRight = 8;

// A table of `rows` by `columns` cells over `widthTwips`, every cell with a
// thin line on each side, at the cursor.
QTextTable* InsertGridTable(QTextCursor& cursor, int rows, int columns, int widthTwips);

// The width of one column in twips (edges of the columns right of it move).
int ColumnWidth(const QTextTable& table, int column);
void SetColumnWidth(QTextTable& table, int column, int widthTwips);
// The gap between a cell's edge and its text (\trgaph), in twips.
int CellGap(const QTextTable& table);
void SetCellGap(QTextTable& table, int gapTwips);
// Borders of one cell: kCell... bits; the width of its widest line in twips.
int CellBorders(const QTextTable& table, int row, int column, int* widthTwips = nullptr);
// Sets the borders of the cells of rows [row, row + rows) and columns
// [column, column + columns): sides in `sides` get a line `widthTwips` wide
// (0: no line), the others none.
void SetCellBorders(QTextTable& table, int row, int rows, int column, int columns, int sides, int widthTwips);
