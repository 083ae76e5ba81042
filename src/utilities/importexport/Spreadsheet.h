#pragma once
// Spreadsheet workbooks (.xlsx): the study written 250 variables to a
// worksheet, and one worksheet read back through the delimited import. The
// workbook is parsed as a file; nothing in it is run or calculated.

#include <string>
#include <vector>

#include "utilities/importexport/ConverterCommon.h"

ConverterOutcome ExportSpreadsheet(const ConverterRequest& request, const ConverterSettings& settings,
                                   TaskControl& control);

// Imports the worksheet named request.Table, or the only one. A workbook of
// several sheets without a matching name comes back with ErrorFlag -1, no
// message and the sheet names in TableChoices.
ConverterOutcome ImportSpreadsheet(const ConverterRequest& request, const ConverterSettings& settings,
                                   TaskControl& control);

// The names of the worksheets of a workbook, in order; empty when it cannot
// be read.
std::vector<std::string> WorkbookSheetNames(const std::string& path);

// A cell reference ("B12") as column and row numbers from 1; false when it
// is none.
bool ParseCellReference(std::string_view reference, int& column, int64_t& row);

// The text a cell's value gives in the import file: numbers with up to 15
// significant digits and no 0 before the point, dates as mm-dd-yyyy (the
// date alone) as the workbook shows them in its date system.
std::string CellNumberText(double value, bool isDate, bool date1904 = false);
