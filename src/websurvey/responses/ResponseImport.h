#pragma once
// The import of responses into a study's data file, shared by the transfer
// windows (after a download) and the import/export dialog. Nothing of the
// study changes until the whole source has been read; the data file is
// rewritten through a temporary file, together with the codebook in one
// commit when the fields were widened; a replaced data file is kept under a
// dated backup name that no later import overwrites.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/NumberText.h"
#include "base/TaskControl.h"
#include "study/CodebookTables.h"
#include "websurvey/responses/ResponseFile.h"

struct ResponseImportJob {
    std::string CodebookPath; // the study's codebook
    std::string DataFilePath; // the study's data file
    std::string ProjectPath;
    // true: the new records follow the data file's records; false: they
    // replace the data file (which is kept under its backup name).
    bool AppendToData = false;
    // When appending, a record whose respondent (ID and address) is already
    // in the data file takes that record's place instead of being added again:
    // the server's response file holds every answer so far, so each download
    // brings the earlier respondents once more.
    bool ReplaceKnownRespondents = true;
    ResponseReadOptions Options;
};

enum class ResponseImportFailure { None, Codebook, Source, Reader, Stopped, Write };

struct ResponseImportResult {
    int ErrorFlag = -1; // 0: the import ran
    ResponseImportFailure Failure = ResponseImportFailure::None;
    std::string ErrorMessage;    // why it failed
    int64_t RecordsAdded = 0;    // records added to the data file
    int64_t RecordsReplaced = 0; // earlier records of the same respondents replaced
    std::string ImportLog;       // the report; empty when nothing went wrong
    std::string KeptCopy;        // where the replaced data file was kept
    int Variables = 0;
    int ReaderFlag = 0; // a reader's own failure code
};

// Asked when answers were longer than their fields, with the question's
// text: true widens the codebook and reads the source again; the widened
// codebook is saved with the data file, never without it.
using WidenQuestion = std::function<bool(const std::string& text)>;

// Reads the entries of one source into records for the codebook given. A
// reader that cannot go on sets `failure` (and may set `flag`) and returns
// false.
using RecordSource = std::function<bool(const CodebookTables& codebook, ResponseRecords& records,
                                        std::string& failure, int& flag)>;

// The common steps: read the codebook, read the records, offer to widen,
// write the data file.
ResponseImportResult ImportRecords(const ResponseImportJob& job, const RecordSource& source,
                                   const WidenQuestion& askWiden, TaskControl& control);

// Reads the response file at `path` whole, a megabyte at a time, its progress
// told as the first of an import's three steps of about equal length
// (reading, splitting into lines, reading the entries). A Stop ends the
// reading (the text is then not to be used). False when it cannot be read.
bool ReadResponseSource(const std::string& path, std::string& text, TaskControl& control);

// Imports a downloaded response file. ErrorFlag -1 with Failure Source when
// the file is missing or unreadable; nothing is changed then.
ResponseImportResult ImportResponseFile(const ResponseImportJob& job, const std::string& responseFile,
                                        const WidenQuestion& askWiden, TaskControl& control);

// A job for a downloaded response file with the program's settings: the
// response markers, the special web variables, the project folder, and
// whether answers come as value labels (stored as their codes). The
// e-mail markers left empty in the settings get their usual defaults.
ResponseImportJob ResponseJobFromSettings(const std::string& codebookPath, const std::string& dataFilePath,
                                          bool appendToData);

// Added to the message of an import that failed or was stopped after the
// study's files were read, and left them as they were.
inline constexpr std::string_view kNothingChanged =
    "Nothing was changed: the codebook and the data file are as they were.";

// The question asked before widening.
std::string WidenQuestionText();

// The widest a field may become by widening: a number the widest numeric
// format (N22); a text 32767, the most characters the data entry form's text
// box and a workbook's cell hold, so that the widened field can still be keyed,
// shown and exported. Answers longer than that are cut to the field as it is.
inline constexpr int kMaxWidenedNumber = 22;
inline constexpr int kMaxWidenedText = 32767;

// The name of the backup a replaced data file is kept under: the data path
// less ".dat", "-Deleted-", the date as mm-dd-yyyy, and a number when that
// name is taken.
std::string BackupNameFor(const std::string& dataPath, const CivilDate& date);
