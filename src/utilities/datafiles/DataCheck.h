#pragma once
// Checking a codebook and its data file against each other. The codebook
// side makes names unique and tests whether the start columns follow one
// another without gaps; the data side compares every record's length with
// the codebook's record length and finds control characters. A repair
// rewrites the data file (long records cut, short ones padded, control
// characters made blanks) through a temporary file renamed over it.

#include <cstdint>
#include <string>
#include <vector>

#include "base/TaskControl.h"
#include "study/CodebookTables.h"

struct ColumnCheck {
    bool Contiguous = true;
    // The record length: the highest column a variable reaches.
    int32_t RecordLength = 0;
};

// Tests the start columns of `cb`: contiguous when each variable starts
// where the one before it ended, the first at column 1.
ColumnCheck CheckColumns(const CodebookTables& cb);

// The start columns laid end to end from column 1 in codebook order.
void RenumberColumns(CodebookTables& cb);

struct DataCheckFindings {
    int64_t Records = 0;
    int64_t TooLong = 0;
    int64_t TooShort = 0;
    int64_t Invalid = 0;
    // "Record 17 was 83 characters. Extra data was truncated." for each
    // record whose length was wrong.
    std::vector<std::string> ChangeLog;
    bool AnyProblem() const { return TooLong + TooShort + Invalid > 0; }
};

// Reads the data file's records (lines ended by CR LF, LF or a lone CR is a
// line end here; a Ctrl-Z ends the data) and compares each with
// `recordLength`. False with `message` when the file cannot be read or a
// stop was asked for.
bool CheckDataFile(const std::string& dataPath, int32_t recordLength, DataCheckFindings& findings,
                   std::string& message, TaskControl& control);

// The question of the findings: "There are 120 records in the data file." ...
// "Do you want to attempt to fix the data file?".
std::string FindingsQuestion(const DataCheckFindings& findings);

// Rewrites the data file repaired, each record fitted to `recordLength`.
// When `moveTo` is given (the renumbered layout, for the same variables as
// `from`), each field is moved from its old columns to its new ones.
bool RepairDataFile(const std::string& dataPath, int32_t recordLength, const CodebookTables* from,
                    const CodebookTables* moveTo, std::string& message, TaskControl& control);

// The listing shown after a repair.
std::string RepairListing(const std::string& dataPath, int32_t recordLength,
                          const DataCheckFindings& findings);
