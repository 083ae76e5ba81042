#pragma once
// The response file: entries of a start line ("Orvalis_ID" and the address,
// or an e-mail start line), header lines up to "Date_Time:" and then one
// "NAME: answer" line per answer. Each entry with a respondent ID becomes one
// fixed-column record; later entries of the same respondent merge into it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Encoding.h"
#include "base/TaskControl.h"
#include "study/CodebookTables.h"

// How far a reading has come: `done` of `total` (bytes or lines).
using ResponseProgress = std::function<void(size_t done, size_t total)>;

// The settings the reader follows, taken once per import.
struct ResponseReadOptions {
    std::string StartEmailHeader, EndEmailHeader, EmailDateField;
    std::string RespondentIDVarName, IPAddressVarName, TodayVarName;
    // The generator's own lines (names holding "_PIPE", "_ROTATE",
    // "DYNAMICSUM_", or the lines RETAIN, ROTATE, ROTATE_CHECKBOX) are passed
    // over without a note.
    bool SkipGeneratorLines = true;
    // Lines that name no variable get a note in the report.
    bool NoteUnknownFields = true;
    // Answers come as value labels and are stored as their codes.
    bool LabelsToCodes = false;
    // When set, a Stop ends the reading at the next line (what was read is
    // then not to be used).
    const StopControl* Stop = nullptr;
    // When set, told the line reached now and then.
    ResponseProgress Progress;
};

// Where each variable's field lies in a record.
struct RecordLayout {
    std::vector<int> start, width;
    std::vector<char> text; // alphanumeric
    int recordWidth = 0;
};
RecordLayout RecordLayoutOf(const CodebookTables& codebook);

// What one reading of a response file gives: the records in the order their
// respondents first appeared, the report (notes, each ended by two CR LF) and,
// per variable, the most an answer was longer than its field.
struct ResponseRecords {
    std::vector<std::string> Records;
    std::string Log;
    std::vector<int> ExtraWidth;
    // The notes made, those left out of Log included.
    int64_t Notes = 0;
    // Adds a note to Log while fewer than kMaxResponseNotes were made; the
    // others are only counted.
    void Note(const std::string& text);
    // Ends Log with the count of the notes left out, when there were any.
    void EndNotes();
};

// The most notes a reading keeps: a file of many entries with the same fault
// would make a report of hundreds of megabytes.
inline constexpr int64_t kMaxResponseNotes = 1000;

ResponseRecords ReadResponseEntries(const CodebookTables& codebook, const ResponseReadOptions& options,
                                    const std::vector<std::string>& lines);

// The lines of a response or e-mail file as ResponseLineSplitter reads them,
// UTF-8 text turned into the single-byte text of the data file. A Stop ends
// the splitting (the lines are then not to be used); `progress` is told the
// byte reached now and then.
std::vector<std::string> ResponseLines(const std::string& bytes, const StopControl* stop = nullptr,
                                       const ResponseProgress& progress = {});

// The one reading of a response file's bytes as lines, shared by the import
// and by the upload's check for a page that holds responses, so that a file
// the import takes answers from is never taken for a page:
// - a UTF-8 byte-order mark is passed over;
// - UTF-16 text (its byte-order mark, or a NUL byte beside the first
//   character) is read as the characters it holds, in UTF-8;
// - a line ends at a LF, a CR or a CR LF: the CR CR LF a text-mode download
//   makes of CR LF, and LF CR, each end a line too (with an empty line
//   between, which means nothing to an entry).
// Fed in pieces of any size; each line goes to the sink without its end.
class ResponseLineSplitter {
    // What stands for a UTF-16 unit that is no character: U+FFFD in UTF-8.
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

public:
    using Sink = std::function<void(std::string_view line)>;
    // At most `keep` bytes of each line reach the sink.
    explicit ResponseLineSplitter(Sink sink, size_t keep = std::string::npos);
    void Feed(std::string_view bytes);
    // The last line, when the text does not end with a line end.
    void Finish();

private:
    enum class Form { Unknown, Utf8, Utf16Le, Utf16Be };
    // Reads the form from the first bytes, then feeds them.
    void Decide();
    void FeedUtf16(std::string_view bytes);
    void Split(std::string_view text);
    void EndLine();

    Sink sink_;
    size_t keep_;
    Form form_ = Form::Unknown;
    std::string lead_;     // the first bytes, until the form is known
    std::string line_;     // the line so far (at most keep_ bytes)
    bool inLine_ = false;  // bytes came since the last line end
    bool afterCr_ = false; // the last byte was a CR
    Utf16ToUtf8 utf16Text_{false, kReplacement};
};

// The lines that make an entry of a web survey's response file.
inline constexpr std::string_view kWebStartLine = "Orvalis_ID";
inline constexpr std::string_view kRespondentIdLine = "Respondent_ID:";
inline constexpr std::string_view kDateTimeLine = "Date_Time:";

// Whether a file's bytes hold a web survey's response entry as the import
// reads one: a start line whose header (up to its "Date_Time:" line) has a
// "Respondent_ID:" line. Fed in pieces, holding little of them.
class ResponseEntryProbe {
public:
    ResponseEntryProbe();
    ResponseEntryProbe(const ResponseEntryProbe&) = delete;
    ResponseEntryProbe& operator=(const ResponseEntryProbe&) = delete;
    void Feed(std::string_view bytes);
    // Whether an entry was met so far.
    bool Found() const { return found_; }
    // After the last piece: whether the bytes hold an entry.
    bool Finish();

private:
    void Line(std::string_view line);
    ResponseLineSplitter splitter_;
    bool header_ = false;
    bool found_ = false;
};

// A number as a numeric field may hold it: an optional sign, digits with at
// most one point, at least one digit. An empty text is acceptable (blank).
bool CheckNumeric(std::string_view text);

// The clean-up of a numeric answer: a trailing "-" moved to the front, a final
// "%" and a leading "$" dropped.
std::string CleanNumericAnswer(std::string answer);

// "Mar 15, 2004" (anywhere in the text) as "20040315"; the text as it was
// when it holds no such date or the year is before 2001.
std::string ConvertMonthNameDate(const std::string& text);

// The characters below 32 (and 127) as blanks: what may stand in a
// fixed-column record.
void BlankControlCharacters(std::string& text);

// Writes `value` over the record from column `start` (1-based), never past
// the record's end.
void PutAt(std::string& record, int start, std::string_view value);

// The respondent ID and address fields of a record, trimmed ("" when the
// codebook lacks the variable), the fields where `layout` puts them.
struct RespondentKey {
    std::string id, ip;
};
RespondentKey KeyOfRecord(const CodebookTables& codebook, const RecordLayout& layout,
                          const ResponseReadOptions& options, std::string_view record);
