#pragma once
// The SORT command: records of a fixed-column data file ordered by key
// variables. Records and their keys are sorted in memory up to a budget;
// beyond it sorted runs of them go to unnamed temporary files and are
// merged into the replacement file, so the memory stays within the budget
// whatever the file's size.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/SafeFile.h"

// One key field: 1-based start column, width, and whether it is alphanumeric.
struct SortKeyField {
    int start = 1;
    int width = 0;
    bool alphanumeric = false;
};

// Sorts the records of `inputPath` by the keys (first key first, records equal
// on every key keep their input order) into `outputPath`, which is replaced
// in one step. Records end with CR LF (or LF alone); a final record without
// line end is kept; a Ctrl-Z ends the data. Each record is written with CR LF.
// With `ordinalsPath`, that file receives, for each record written, its
// 0-based number in the input as a 4-byte native unsigned integer, so that
// what is later computed from the sorted records can be traced back.
FileResult SortRecords(const std::string& inputPath, const std::string& outputPath,
                       const std::vector<SortKeyField>& keys, bool descending, size_t memoryBudget,
                       const std::string& ordinalsPath = {});

// The key of an alphanumeric field: its first 10 characters as a base-37
// number (digits 1-10, letters 11-36 without regard to case, other 0).
double TextSortKey(std::string_view field);

// 1-based position of the last "/", "\" or ":" of the path; 0 when none.
size_t FindPathSeparator(std::string_view path);

// Carries out the first sort entry of VariableList3 (removing it) on the
// procedure's data file; reports through ErrorFlag and ErrorMessage. With
// `ordinalsPath`, writes there where each sorted record came from (as
// SortRecords does).
void SortDataFile(const std::string& ordinalsPath = {});
