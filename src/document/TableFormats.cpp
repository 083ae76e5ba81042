/*
 * Keeps a text table's column edges, cell gap and cell borders in its Qt formats, measured in
 * twips, and derives from them the pixel widths that Qt lays out. Column edges are the master
 * copy: a width is read as the difference of two edges, and a change of width goes through Edges,
 * shifts the list and comes back through StoreEdges. Gap and borders are written into the cells'
 * own formats. Formats are fetched as copies, so a change counts only once it is set back on the
 * table or cell.
 */
#include "document/TableFormats.h"

#include <QList>
#include <QTextCursor>
#include <QTextTable>
#include <algorithm>
#include <cmath>

#include "document/DocumentProperties.h"

namespace {

// A twip is 1/1440 inch, so 15 to the pixel means 96 pixels to the inch.
constexpr double kTwipsPerPixel = 15.0;
constexpr int kDefaultGap = 108;

double Px(int twips) {
    return twips / kTwipsPerPixel;
}

int Twips(qreal pixels) {
    return static_cast<int>(std::lround(pixels * kTwipsPerPixel));
}

// Without a stored left edge the table starts one gap left of zero, so that the text of its first
// column begins at zero.
int Left(const QTextTable& table) {
    const QTextTableFormat format = table.format();
    return format.hasProperty(kTableLeftProperty) ? format.intProperty(kTableLeftProperty) : -CellGap(table);
}

// The right edge of every column, from the stored edges or the widths.
QList<int> Edges(const QTextTable& table) {
    const QTextTableFormat format = table.format();
    QList<int> edges = format.property(kTableColumnEdgesProperty).value<QList<int>>();
    // The stored edges count only while there is one for each column; otherwise they are rebuilt
    // from the widths.
    if (edges.size() == table.columns()) return edges;
    edges.clear();
    const QList<QTextLength> widths = format.columnWidthConstraints();
    // (A view may show the columns stretched: ParagraphScale.h.)
    const double stretch = format.doubleProperty(kTableStretchProperty);
    const double shown = stretch > 0 && std::isfinite(stretch) ? stretch : 1.0;
    int edge = Left(table);
    for (int c = 0; c < table.columns(); ++c) {
        // A column without a positive fixed width counts as one inch.
        int width = 1440;
        if (c < widths.size() && widths[c].type() == QTextLength::FixedLength && widths[c].rawValue() > 0)
            width = Twips(widths[c].rawValue() / shown);
        // The stretch is divided out first: 144 pixels shown at a stretch of 1.5 are 96 on paper,
        // so 1440 twips.
        edge += width;
        edges.append(edge);
    }
    return edges;
}

// Writes the widths and the edges in one format change, so that they agree. The first width is
// measured from Left, so a left edge must be on the table beforehand: from -108 to 1332 gives 1440
// twips, 96 pixels.
void StoreEdges(QTextTable& table, const QList<int>& edges) {
    QTextTableFormat format = table.format();
    QList<QTextLength> widths;
    int previous = Left(table);
    for (int edge : edges) {
        widths.append(QTextLength(QTextLength::FixedLength, Px(edge - previous)));
        previous = edge;
    }
    format.setColumnWidthConstraints(widths);
    // (These are the paper's widths, not stretched for a view.)
    format.clearProperty(kTableStretchProperty);
    // A variable overall width leaves the size to the column widths.
    format.setWidth(QTextLength());
    format.setProperty(kTableColumnEdgesProperty, QVariant::fromValue(edges));
    table.setFormat(format);
}

// Sets width and style together, because CellBorders reports a side only when both say there is a
// line.
void SetSide(QTextTableCellFormat& format, int side, qreal width) {
    const auto style = width > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None;
    switch (side) {
    case kCellTop:
        format.setTopBorder(width);
        format.setTopBorderStyle(style);
        format.setTopBorderBrush(Qt::black);
        break;
    case kCellLeft:
        format.setLeftBorder(width);
        format.setLeftBorderStyle(style);
        format.setLeftBorderBrush(Qt::black);
        break;
    case kCellBottom:
        format.setBottomBorder(width);
        format.setBottomBorderStyle(style);
        format.setBottomBorderBrush(Qt::black);
        break;
    default:
        format.setRightBorder(width);
        format.setRightBorderStyle(style);
        format.setRightBorderBrush(Qt::black);
    }
}

} // namespace

// Rows and columns must be at least 1. The table itself has no border; its grid is drawn by the
// cells.
QTextTable* InsertGridTable(QTextCursor& cursor, int rows, int columns, int widthTwips) {
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setMargin(0);
    format.setAlignment(Qt::AlignLeft);
    format.setProperty(kTableGapProperty, kDefaultGap);
    format.setProperty(kTableLeftProperty, -kDefaultGap);
    // One edit block makes the insertion and all the formatting a single undo step.
    cursor.beginEditBlock();
    QTextTable* table = cursor.insertTable(rows, columns, format);
    // Each column gets at least 100 twips. The division rounds down, so 9000 twips over 7 columns
    // gives 1285 each and leaves 5 unused.
    const int width = std::max(columns * 100, widthTwips) / columns;
    QList<int> edges;
    for (int c = 1; c <= columns; ++c)
        edges.append(-kDefaultGap + c * width);
    StoreEdges(*table, edges);
    // The gap property is already set; this call brings the padding into the cells.
    SetCellGap(*table, kDefaultGap);
    SetCellBorders(*table, 0, rows, 0, columns, kCellTop | kCellLeft | kCellBottom | kCellRight, 15);
    cursor.endEditBlock();
    return table;
}

int ColumnWidth(const QTextTable& table, int column) {
    const QList<int> edges = Edges(table);
    if (column < 0 || column >= edges.size()) return 0;
    return edges[column] - (column == 0 ? Left(table) : edges[column - 1]);
}

// Moves this edge and those after it by the same amount, so later columns keep their widths. With
// edges 1332 and 2772, setting column 0 from 1440 to 2000 gives 1892 and 3332.
void SetColumnWidth(QTextTable& table, int column, int widthTwips) {
    QList<int> edges = Edges(table);
    if (column < 0 || column >= edges.size() || widthTwips <= 0) return;
    const int change = widthTwips - ColumnWidth(table, column);
    for (int c = column; c < edges.size(); ++c)
        edges[c] += change;
    StoreEdges(table, edges);
}

int CellGap(const QTextTable& table) {
    const QTextTableFormat format = table.format();
    return format.hasProperty(kTableGapProperty) ? format.intProperty(kTableGapProperty) : kDefaultGap;
}

void SetCellGap(QTextTable& table, int gapTwips) {
    gapTwips = std::clamp(gapTwips, 0, 1440);
    QTextTableFormat format = table.format();
    format.setProperty(kTableGapProperty, gapTwips);
    table.setFormat(format);
    for (int r = 0; r < table.rows(); ++r)
        for (int c = 0; c < table.columns(); ++c) {
            QTextTableCell cell = table.cellAt(r, c);
            // Each grid position under a merged cell yields that same cell, so it is handled only
            // at its top left position.
            if (cell.row() != r || cell.column() != c) continue;
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            cellFormat.setLeftPadding(Px(gapTwips));
            cellFormat.setRightPadding(Px(gapTwips));
            cell.setFormat(cellFormat);
        }
}

// Returns the visible sides as bits and, if asked, only the widest line: 1 pixel on top and 2 at
// the left give 30 twips.
int CellBorders(const QTextTable& table, int row, int column, int* widthTwips) {
    const QTextTableCellFormat format = table.cellAt(row, column).format().toTableCellFormat();
    const qreal widths[4] = {format.topBorder(), format.leftBorder(), format.bottomBorder(),
                             format.rightBorder()};
    const QTextFrameFormat::BorderStyle styles[4] = {format.topBorderStyle(), format.leftBorderStyle(),
                                                     format.bottomBorderStyle(), format.rightBorderStyle()};
    const int bits[4] = {kCellTop, kCellLeft, kCellBottom, kCellRight};
    int sides = 0;
    int widest = 0;
    for (int i = 0; i < 4; ++i)
        if (widths[i] > 0 && styles[i] != QTextFrameFormat::BorderStyle_None) {
            sides |= bits[i];
            widest = std::max(widest, Twips(widths[i]));
        }
    if (widthTwips) *widthTwips = widest;
    return sides;
}

// Replaces all four sides: those missing from `sides` are removed, and a width of 0 or less
// removes every one. The range is cut to the table, so row -1 with 3 rows touches rows 0 and 1. A
// merged cell that begins outside the range stays as it is.
void SetCellBorders(QTextTable& table, int row, int rows, int column, int columns, int sides,
                    int widthTwips) {
    for (int r = std::max(0, row); r < std::min(table.rows(), row + rows); ++r)
        for (int c = std::max(0, column); c < std::min(table.columns(), column + columns); ++c) {
            QTextTableCell cell = table.cellAt(r, c);
            if (cell.row() != r || cell.column() != c) continue; // a merged cell once
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            for (int side : {kCellTop, kCellLeft, kCellBottom, kCellRight})
                SetSide(format, side, (sides & side) && widthTwips > 0 ? Px(widthTwips) : 0);
            cell.setFormat(format);
        }
}
