#pragma once
// The batch results file: in a batch run to a file each procedure's results
// document is appended to it, and at the end of the run the pieces are
// wrapped into one document.
//
// The first result is the document without its closing "}"; each further
// result is the body of its document as a group ("{" from "\deftab" on),
// again without its closing "}". Each piece is followed by "\pard \page }"
// (with paper saving "\pard \par \par }"), which closes it. Finishing puts
// "{" before the first "\plain" and " }" at the end, so that the whole file
// is one group: every piece stays inside the first document.

#include <string>

#include "base/SafeFile.h"

// Appends the results document at `resultsPath` to `batchPath` (created when
// it does not exist). The batch file is replaced whole, so a failure leaves
// it as it was. A results document without a closing "}" is refused.
FileResult AppendBatchResult(const std::string& resultsPath, const std::string& batchPath, bool ecology);

// Wraps the batch file into one document; refused for a file without "\plain".
FileResult FinishBatchResultsFile(const std::string& batchPath);
