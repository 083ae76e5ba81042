#pragma once
// Database files (SQLite): the study written as typed tables, 250 variables
// to a table, and one table read back through the delimited import. Table
// and column names are always bound as quoted identifiers, values as
// parameters; a table is read only by a name from the file's own list.

#include <string>
#include <vector>

#include "utilities/importexport/ConverterCommon.h"

ConverterOutcome ExportDatabase(const ConverterRequest& request, const ConverterSettings& settings,
                                TaskControl& control);

// Imports the table named request.Table, or the only one. A file of several
// tables without a matching name comes back with ErrorFlag -1, no message and
// the table names in TableChoices.
ConverterOutcome ImportDatabase(const ConverterRequest& request, const ConverterSettings& settings,
                                TaskControl& control);

// The user tables of a database file, in the order of the file.
std::vector<std::string> DatabaseTableNames(const std::string& path);

// A variable's name (or label, with ExportLabeling) made a legal field name:
// "Q" before a first character below "A", cut to 26 characters, blanks,
// signs and ":;<=>?@[\]^" as "_".
std::string LegalFieldName(const std::string& name, const std::string& label, int variable,
                           int16_t exportLabeling);

// The column type a variable gets: "TEXT", "INTEGER" or "REAL", from its
// format and from the smallest and largest values and the most decimals
// found in its data.
std::string DatabaseColumnType(const std::string& format, double smallest, double largest, int decimals);

// An identifier as SQL text: in double quotes, inner quotes doubled.
std::string QuotedIdentifier(const std::string& name);
