/*
 * Selects rows of the shared option table for a procedure code and zoom value. The code is
 * resolved to a table definition, whose rows are filtered by their conditions and followed by the
 * print rows. Selection works on pointers into the shared table; the Build functions return
 * copies, while FindOptionRow hands out the pointer itself.
 */
#include "analysis/options/OptionRows.h"

namespace {

// With localZoom 0 a LocalZoomSet row is dropped and a LocalZoomNotOne row kept; with 1 it is the
// reverse; with 2 both are built.
bool RowIsBuilt(const OptionRowDef& row, int localZoom, bool mapMode) {
    switch (row.Condition) {
    case RowCondition::Always:
        return true;
    case RowCondition::LocalZoomSet:
        return localZoom != 0;
    case RowCondition::LocalZoomNotOne:
        return localZoom != 1;
    case RowCondition::MapModeClear:
        return !mapMode;
    }
    return true;
}

void AppendTableRows(std::vector<const OptionRowDef*>& rows, std::string_view table, int localZoom,
                     bool mapMode) {
    for (const OptionRowDef& row : OptionRowTable()) {
        if (row.Table == table && RowIsBuilt(row, localZoom, mapMode)) {
            rows.push_back(&row);
        }
    }
}

// The rows of a table in build order, pointing into the data table.
std::vector<const OptionRowDef*> TableRows(std::string_view procedureCode, int localZoom) {
    std::vector<const OptionRowDef*> rows;
    if (const OptionTableDef* table = FindOptionTable(procedureCode)) {
        if (table->RowsOf == kMapTable) {
            // The map table is the banner table up to "TT", then its own rows.
            AppendTableRows(rows, kBannerTable, localZoom, true);
            AppendTableRows(rows, kMapTable, localZoom, true);
        } else {
            // RowsOf picks the rows, not the procedure code: "PR" has RowsOf "LO" and so gets the
            // "LO" rows.
            AppendTableRows(rows, table->RowsOf, localZoom, false);
        }
    }
    // Runs even when the lookup fails, so an unknown code still gets print rows.
    AppendTableRows(rows, kPrintRowsTable, localZoom, false);
    return rows;
}

std::vector<OptionRowDef> Copies(const std::vector<const OptionRowDef*>& rows) {
    std::vector<OptionRowDef> copies;
    copies.reserve(rows.size());
    for (const OptionRowDef* row : rows) {
        copies.push_back(*row);
    }
    return copies;
}

} // namespace

const OptionTableDef* FindOptionTable(std::string_view procedureCode) {
    for (const OptionTableDef& table : OptionTables()) {
        if (table.ProcedureCode == procedureCode) {
            return &table;
        }
    }
    return nullptr;
}

std::vector<OptionRowDef> BuildOptionRows(std::string_view procedureCode, int localZoom) {
    return Copies(TableRows(procedureCode, localZoom));
}

std::vector<OptionRowDef> BuildPrintOptionRows(int localZoom) {
    std::vector<const OptionRowDef*> rows;
    AppendTableRows(rows, kPrintRowsTable, localZoom, false);
    return Copies(rows);
}

const OptionRowDef* FindOptionRow(std::string_view procedureCode, std::string_view optionCode,
                                  int localZoom) {
    // Print rows come last, so a code present in both groups resolves to the procedure's row. The
    // result points into the data table, not into this temporary list.
    for (const OptionRowDef* row : TableRows(procedureCode, localZoom)) {
        if (row->OptionCode == optionCode) {
            return row;
        }
    }
    return nullptr;
}
