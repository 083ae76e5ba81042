#pragma once
// The e-mail list tools, each one function over list files whose names the
// window has completed and whose questions (append or overwrite, replace,
// "is this an ID number?") it has asked already. A tool reads what it needs
// first and writes through the safe file replacement, so a failure leaves
// every file as it was. It returns its closing message, or the error to show
// with the title "Error", and the text of Report.Txt when it has one.
//
// Each request may name a TaskControl: the tool then reports its progress
// (lines, or for the merge list lines and records, against their estimated
// total) and ends at a stop request, before anything is written, with
// `stopped` set.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/TaskControl.h"

struct ListToolResult {
    bool Ok = false;
    bool Stopped = false;     // a stop request ended it; nothing was written
    std::string Message;      // when !ok: the message (title "Error", style 16)
    std::string summary;      // when ok: the closing message
    std::string summaryTitle; // its title
    std::string report;       // Report.Txt text; empty when there is nothing to report
};

// --- Extract addresses -------------------------------------------------------------

// The candidates of `text` in order of appearance: runs of the characters
// a-z 0-9 - _ . (any letter case) around each "@", without more than
// `digitLimit` digits, containing none of `rejections` (any case), not
// beginning with "@" and with a "." after the "@".
std::vector<std::string> ExtractCandidates(std::string_view text, int digitLimit,
                                           const std::vector<std::string>& rejections);

// The rejection texts of the filter box: its lines, empty ones left out.
std::vector<std::string> RejectionLines(std::string_view filterText);

struct ExtractRequest {
    std::string text; // the file's text or the clipboard's
    int digitLimit = 0;
    std::string rejectionFilter; // one text a line
    std::string outputPath;
    bool append = false;
    bool headerRow = false;
    TaskControl* control = nullptr;
};
ListToolResult ExtractAddresses(const ExtractRequest& request);

// --- Clean a list ------------------------------------------------------------------

enum class CleanOrder { UserName, DomainName, None };
struct CleanRequest {
    std::string inputPath;
    std::string outputPath; // may be the input itself
    bool append = false;
    CleanOrder order = CleanOrder::UserName;
    bool headerRow = false;
    TaskControl* control = nullptr;
};
struct CleanCounts {
    int64_t read = 0, kept = 0, written = 0;
};
ListToolResult CleanList(const CleanRequest& request, CleanCounts* counts = nullptr);

// --- Add respondent IDs --------------------------------------------------------------

// What the first record (after a header row) tells before a run: its
// delimiter and, when it holds one, its second field.
struct FirstRecordLook {
    bool hasRecord = false;
    char delimiter = '\t';
    bool hasDelimiter = false;
    std::string field2;
    bool AlreadyNumbered() const { return hasDelimiter && field2.size() == 9; }
};
bool LookAtFirstRecord(const std::string& path, bool headerRow, FirstRecordLook& look, std::string& error);

struct AddIdsRequest {
    std::string inputPath;
    std::string inputText; // the input box's text, for messages
    std::string outputPath;
    std::string outputText;    // the output box's text, for messages
    bool keepExisting = false; // the user said the second field is an ID
    bool headerRow = false;
    // Identifiers already given (the study's data); new ones avoid these and
    // those of the list.
    std::unordered_set<std::string> takenIds;
    TaskControl* control = nullptr;
};
ListToolResult AddRespondentIds(const AddIdsRequest& request);
// The identifiers in the RespondentID field of a study's data file (none
// when its codebook has no such variable); false with `error` when the
// files cannot be read.
bool ReadStudyIds(const std::string& codebookPath, const std::string& dataPath,
                  std::unordered_set<std::string>& ids, std::string& error);

// --- Join lists ------------------------------------------------------------------------

// The entries of the names box: CR LF and commas separate them, each one
// trimmed; empty ones keep their number (at most 100).
std::vector<std::string> JoinEntries(std::string_view namesText);

struct JoinRequest {
    std::vector<std::string> paths; // resolved entries; empty ones skipped
    std::string outputPath;
    bool append = false;
    bool headerRow = false;
    TaskControl* control = nullptr;
};
// The first listed file that does not exist (empty when all do).
std::string FirstMissingJoinFile(const std::vector<std::string>& paths);
ListToolResult JoinLists(const JoinRequest& request, int64_t* copied = nullptr);

// --- Subtract one list from another -----------------------------------------------------

struct SubtractRequest {
    std::string largerPath, subtractPath, outputPath;
    bool headerRow = false;
    TaskControl* control = nullptr;
};
ListToolResult SubtractList(const SubtractRequest& request);

// --- Nonresponders ------------------------------------------------------------------------

// Address, identifier and the rest of a list line (the rest from its second
// delimiter on, the delimiter included).
void GetEmailRespondentId(std::string_view line, std::string& email, std::string& id, std::string& extra);

struct NonrespondersRequest {
    std::string listPath;
    std::string responsesPath; // a response file, or a data file (".dat")
    std::string outputPath;
    bool headerRow = false;
    TaskControl* control = nullptr;
};
bool IsDataFileName(std::string_view path);
ListToolResult ListNonresponders(const NonrespondersRequest& request);

// --- List statistics ------------------------------------------------------------------------

struct ListStats {
    int64_t lines = 0;
    std::string countLine;    // "File contains 12 e-mail addresses."
    std::string modifiedLine; // "Last modified: ..."
};
bool CountList(const std::string& path, bool headerRow, ListStats& stats, std::string& error);

// --- Split a list -------------------------------------------------------------------------------

enum class SplitMode { Sequential = 0, Systematic = 1, Random = 2 };
// Sublist k of a sequential split: "_k" before the last "." of the prefix.
std::string SublistName(const std::string& prefix, int64_t k);
struct SplitRequest {
    SplitMode mode = SplitMode::Sequential;
    std::string inputPath;
    std::string output1; // the prefix in sequential mode
    std::string output2; // may be empty
    std::string listExtension;
    double number = 0;
    bool headerRow = false;
    std::function<double()> uniform; // random mode: numbers in [0, 1)
    TaskControl* control = nullptr;
};
// Which of `total` lines a random split selects: each set of `count` lines
// equally likely; a line is drawn for only while some remain to be chosen.
std::vector<bool> SelectAtRandom(int64_t total, double count, const std::function<double()>& uniform);
// Counts the non-blank lines after the header row.
int64_t CountAddresses(const std::string& path, bool headerRow, std::string& error);
// The sublist files a sequential split would write, for the replace question.
std::vector<std::string> SequentialSublists(const SplitRequest& request, std::string& error);
ListToolResult SplitList(const SplitRequest& request);

// --- Merge a list into a data file ----------------------------------------------------------------

// A header field made into a variable name.
std::string CleanVarName(std::string_view name);
struct ListMergeRequest {
    std::string listPath, codebookPath, dataPath;
    bool headerRow = false;
    std::string today; // mm-dd-yyyy, for the backup name
    TaskControl* control = nullptr;
};
// The backup name: the data path less ".dat", "-Previous-", the date, and
// ".dat"; a counter before ".dat" when that name is taken already.
std::string MergeBackupName(const std::string& dataPath, const std::string& today);
ListToolResult MergeListIntoData(const ListMergeRequest& request);
