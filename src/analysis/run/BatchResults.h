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
#include <utility>

#include "base/SafeFile.h"

// Appends the results document at `resultsPath` to `batchPath` (created when
// it does not exist). The batch file is replaced whole, so a failure leaves
// it as it was. A results document without a closing "}" is refused.
FileResult AppendBatchResult(const std::string& resultsPath, const std::string& batchPath, bool ecology);

// Wraps the batch file into one document; refused for a file without "\plain".
FileResult FinishBatchResultsFile(const std::string& batchPath);

// The batch results file of one run: the pieces are appended in memory, as
// AppendBatchResult would append them to the file, and the finished file is
// put in place once, at the end of the run (one replacement per run instead
// of one per results document). Until then the file stays as it was, and a
// run that ends early leaves it untouched.
class BatchResultsFile {
public:
    explicit BatchResultsFile(std::string path) : path_(std::move(path)) {}

    // Appends the results document at `resultsPath`; the first append takes
    // in the file as it was before the run (when there is one). A failure
    // leaves what was appended before as it was.
    FileResult Append(const std::string& resultsPath, bool ecology);
    // Whether Finish has anything to do: a piece was appended, or the file exists.
    bool Pending() const;
    // Wraps the pieces into one document and replaces the file with it
    // (synced); without an append in this run, the file as it is.
    FileResult Finish();

private:
    std::string path_;
    std::string contents_;
    bool started_ = false; // contents_ holds the file as it was and the pieces since
    bool exists_ = false;  // there is a file (before the run, or from a piece)
};
