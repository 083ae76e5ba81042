#pragma once
// The codebook format of versions 1 to 3 ("FIXED", then a block per
// variable) beside the same fixed-column data file.

#include <string>

#include "utilities/importexport/ConverterCommon.h"

// The older codebook text of the tables' variables 1..VarCount.
std::string OlderCodebookText(const CodebookTables& codebook);

ConverterOutcome ExportOlderCodebook(const ConverterRequest& request, const ConverterSettings& settings,
                                     TaskControl& control);
ConverterOutcome ImportOlderCodebook(const ConverterRequest& request, const ConverterSettings& settings,
                                     TaskControl& control);

// Copies a data file's records (up to its end mark) to `target` through the
// safe replacement; the number of records, or -1 when it failed.
int64_t CopyDataRecords(const std::string& source, const std::string& target, TaskControl& control);
// The same into `out` (opened on its target), left uncommitted for a change
// that replaces a codebook with its data file (FileCommit.h).
int64_t CopyDataRecords(const std::string& source, SafeFileWriter& out, TaskControl& control);

// Whether two paths name one file (both existing), or the same path.
bool SameStudyFile(const std::string& a, const std::string& b);
