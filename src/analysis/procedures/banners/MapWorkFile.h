#pragma once
// The Map work file: what a MAP procedure's table step hands to perceptual
// mapping. Plain text, one item a line (CR LF): the page position, then the
// row sets A and B and the column sets C and D (a count, then one label a
// line), then the counts of A by C, B by C and A by D, rows outer. Numbers
// are in print form (" 12 ", " 2.5 ", "-1 "); weighted counts keep every
// digit of the double they are. The file is replaced in one step, so a
// reader never sees half of it.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/procedures/banners/BannerTable.h"
#include "base/SafeFile.h"

struct MapWorkFile {
    int PagePosition = 0;
    std::vector<std::string> RowsA, RowsB, ColumnsC, ColumnsD;
    std::vector<std::vector<double>> AC, BC, AD; // [row][column]
};

// The sets of a finished table: rows and columns of Total and Mean items
// and those labelled HIDE are left out; A holds the rows of the first stub
// item with a mappable row, B the others; C and D the same for columns.
// `rows` and `columns` are the printed ones; the labels are the categories'
// labels without their codes.
MapWorkFile MapWorkFileOf(const BannerTable& table, const std::vector<std::string>& rowLabels,
                          const std::vector<std::string>& columnLabels, int rows, int columns,
                          int pagePosition);

// The Map work file beside a results document: its path without ".rtf",
// then "-Map".
std::string MapWorkFilePath(const std::string& resultsPath);

// The table step of a MAP removes the last one before it starts, so that a
// table it refuses or does not finish leaves none: the mapping step then
// never reads another table's. Ok when there was none.
FileResult RemoveMapWorkFile(const std::string& path);

std::string MapWorkFileText(const MapWorkFile& map);
FileResult WriteMapWorkFile(const std::string& path, const MapWorkFile& map);

// Reads the file back; false with `error` when it is not a whole Map work
// file.
bool ReadMapWorkFile(const std::string& path, MapWorkFile& map, std::string& error);
bool ParseMapWorkFile(std::string_view text, MapWorkFile& map, std::string& error);
