#pragma once
// Rewriting a data file from the layout it was written under (the old-layout
// tables VarOldStartColumns / VarOldWidths) into the codebook's current one,
// and the decision, when a changed codebook is saved, whether its data files
// are rewritten, left alone, or the save refused (settings CodebookSafety and
// DataQuery).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/TaskControl.h"

class SafeFileWriter;
struct CodebookTables;

// A value that does not fit its variable's narrower field.
struct ValueNotFitting {
    int32_t Record = 0;   // counted from 1
    int16_t Variable = 0; // its number in the current codebook
    std::string Value;    // the old field, blanks trimmed
};

struct RestructureOptions {
    // The user has agreed that values too long for their narrowed field are
    // lost: an alphanumeric value keeps its first characters, a numeric one
    // becomes blank (missing) rather than a different number.
    bool AllowValueLoss = false;
    // Read the file and report, write nothing (to check several files before
    // rewriting any of them).
    bool CheckOnly = false;
    // Progress (bytes read of the file) and a stop request, tested between
    // records: the file is then left as it was and Error is "Stopped.".
    TaskControl* Control = nullptr;
    // Write the new file into this writer (opened here on the data file) and
    // leave it uncommitted, for a change that replaces several files together
    // (FileCommit.h). Null: the data file is replaced on its own.
    SafeFileWriter* Into = nullptr;
};

// At most this many values are listed in RestructureResult::NotFitting.
inline constexpr size_t kMaxValuesReported = 1000;

struct RestructureResult {
    bool FileMissing = false; // no file at the path: the caller clears DataFileExists
    bool Rewritten = false;   // the file now has the new layout
    int32_t RecordCount = 0;
    int32_t ValuesNotFittingCount = 0;
    std::vector<ValueNotFitting> NotFitting; // the first kMaxValuesReported of them
    std::string Message;                     // why nothing was written; empty otherwise
    bool ok() const { return Message.empty(); }
};

// Rewrites the data file at `dataFilePath` (found as FindExistingPath finds
// it) to the layout of `cb`: every record becomes
// the fields of variables 1..VarCount at their start columns, each taken from
// the variable's old field (blanks for a variable that has none) and fitted to
// its current width: an unchanged width keeps the field character for
// character; otherwise the value, blanks trimmed, is right-justified for a
// numeric and left-justified for an alphanumeric format. Short lines count as
// filled with blanks to the old record length. The end mark (Ctrl-Z) ends the
// data; the new file keeps one end mark when the old one had it.
//
// When some value does not fit its narrower field, nothing is written unless
// options.AllowValueLoss is set; the values are listed either way. The file is
// replaced in one step (SafeFile.h), so any failure leaves it as it was. On
// failure or refusal Error says why and Errors() carries it with ErrorFlag -1.
// A missing file is not an error: FileMissing is set and nothing happens.
RestructureResult RestructureDataFile(const std::string& dataFilePath, const CodebookTables& cb,
                                      const RestructureOptions& options = {});

// What a save does about the data files when it writes a codebook.
enum class DataFileStep {
    None,                // write the codebook, leave the data files alone
    Refuse,              // do not save: the safety setting forbids the change
    AdjustStudyDataFile, // rewrite the study's data file, then save
    QueryDataFiles,      // ask which data files to rewrite, then save
};
struct DataFileDecision {
    DataFileStep Step = DataFileStep::None;
    // The study's data file: the codebook path with ".dat" for its last four
    // characters; empty when the decision did not need it.
    std::string StudyDataFile;
};

// layoutChanged: LayoutChanged() (StructureEdits.h). codebookPath: empty for
// a codebook never saved, which has no data files yet. dataFileExists: the
// study's data file exists. codebookSafety 0 refuses, 1 ignores the data
// files, 2 adjusts the study's data file, 3 asks; dataQuery (used when there
// is no such data file) 0 does not ask, 1 asks. Other values leave the data
// files alone.
DataFileDecision DecideDataFileStep(bool layoutChanged, std::string_view codebookPath, bool dataFileExists,
                                    int codebookSafety, int dataQuery);
