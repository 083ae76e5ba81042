#pragma once
// What every converter of the import/export dialog shares: the settings it
// reads, the names it is given, the outcome it hands back, the codebook it
// works on (a private copy, so a converter may run on a worker thread), and
// the small value routines (labels for codes, the numeric test, file names).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Encoding.h"
#include "base/TaskControl.h"
#include "base/TextHelpers.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/PrivateCodebook.h"
#include "utilities/importexport/ImportBudget.h"
#include "websurvey/responses/ResponseFile.h"

enum class TextEncoding { Windows1252, Utf8 };

// The settings the converters read, taken once when a conversion starts.
struct ConverterSettings {
    std::string ProjectPath;
    std::string UserStem; // "/" and the login name
    int16_t QuoteAlphaFields = 0;
    int16_t ExportLabeling = 0;
    int16_t ImportNameLength = 8;
    int16_t CardSize = 80;
    int16_t FixExcelData = 0;
    std::string InternetExtension = ".txt";
    // Markers of response and e-mail files (defaults put in when empty).
    std::string StartEmailHeader, EndEmailHeader, StartEmailField, EndEmailField, EmailPrefix, EmailVarName,
        EmailDateField, EmailBodyStart;
    std::string IPAddressVarName, RespondentIDVarName, TodayVarName;
    int16_t IgnoreMissingFields = 0;
    int16_t HTML_CGISubstitutionType = 0;
    // Text files written and read by the delimited converters.
    TextEncoding Encoding = TextEncoding::Windows1252;
};

// The program's settings and login as the converters need them.
ConverterSettings ConverterSettingsFromProgram();

// One conversion's request: the three names of the dialog and its answers.
struct ConverterRequest {
    std::string Codebook; // the study's codebook name
    std::string Data;     // the study's data file name
    std::string External; // the foreign file
    bool Header = true;   // "Write Header" / "Read Header"
    bool Expand = false;  // "Expand To Text"
    bool UseExistingCodebook = false;
    bool AppendData = false;
    std::string CardsPerCase; // the "Cards Per Case?" text
    std::string Table;        // the sheet or table chosen in the dialog
    // A work file a workbook or database was converted to, its data file
    // already measured against the budget of the file it was made from.
    bool Measured = false;
    // With Measured, what an existing study's records are measured against:
    // the file they came from, named as its own refusals name it.
    std::string MeasuredWhat = "The file makes";
    uint64_t MeasuredSourceBytes = 0;
    ImportSource MeasuredSource;
    // The text was converted into the code page on its way into the file
    // (a workbook's, a database's): its references are counted as a UTF-8
    // file's are.
    bool CountReferences = false;
    // Where a note of the import's, on a value or on a variable, places
    // itself in the file the text was made of (a worksheet's cell "Cell B5
    // - ", a table's row): by the line (from 1, the header line included),
    // the field (from 0) and the field's text in the header line. Empty:
    // "Record 3 Variable 2 - ".
    std::function<std::string(int64_t line, size_t field, std::string_view header)> NoteWhere;
};

// What a conversion hands back for the dialog to show.
struct ConverterOutcome {
    int ErrorFlag = -1;                    // 0 succeeded; the dialog stays open otherwise
    std::string Title;                     // "Import" or "Export"
    int Style = 16;                        // 64 success, 16 failure
    std::string Message;                   // the closing message; empty: nothing to show
    std::string Report;                    // notes for Report.Txt and the clipboard; empty: none
    std::string ReportPath;                // where Report.Txt was written
    std::vector<std::string> TableChoices; // filled when the user must pick a sheet or table
    int64_t Records = 0;
    int Variables = 0;
};

ConverterOutcome Succeeded(std::string title, std::string message);
ConverterOutcome Failed(std::string title, std::string message);

// A name without a folder ("\", "/" or ":") is taken in the project folder;
// Windows paths are made usable here.
std::string CompleteName(std::string_view name, std::string_view projectPath);

// The value label of a code: `value` replaced by the label of the first
// entry whose code matches it, left as it is otherwise. A numeric variable's
// code 0 matches only values that read as the number 0.
void ChangeToText(const CodebookTables& codebook, int variable, std::string& value);

// 1 when the trimmed text holds a character other than a digit or "." (a
// "+" or "-" may stand first); 0 otherwise, an empty text included.
int IsNotNumeric(std::string_view text);

// The header text of a variable: its name, or its label with ExportLabeling;
// the other one when the chosen one is empty.
std::string HeaderText(const CodebookTables& codebook, int variable, int16_t exportLabeling);

// A number in decimal notation, never with an exponent: as few digits as
// read back as the same double, or, when those are more than
// `significantDigits` (not 0), that many significant digits; no 0 before the
// point of a number between -1 and 1 (".5", "-.25"), no trailing zeros after
// the point, zero as "0". Empty for an infinity or NaN.
std::string DecimalText(double value, int significantDigits);

// A plain decimal text ([+-]digits[.digits], blanks around it allowed) in
// the form DecimalText writes, so that two texts of one value compare equal:
// "007.50" and "7.5" both give "7.5", "-0" gives "0". Empty for any other text.
std::string CanonicalDecimal(std::string_view text);

// What the values of one variable lost on their way into the program's code
// page (Utf8ToCp1252Kept): characters kept as references, characters whose
// references did not fit the field and were written as '?', and malformed
// sequences written as '?'; each with the values that held them and the
// first record among those.
struct CharacterLosses {
    int64_t referenced = 0, referencedValues = 0, referencedFirst = 0;
    int64_t questioned = 0, questionedValues = 0, questionedFirst = 0;
    int64_t malformed = 0, malformedValues = 0, malformedFirst = 0;
    void Add(int64_t record, const Cp1252Changes& changes);
    // Only the malformed sequences of `changes` (the references are counted
    // where the value is placed, by what of them it keeps).
    void AddMalformed(int64_t record, const Cp1252Changes& changes);
    // A value placed with `fit`'s references kept and written as '?'.
    void AddFitted(int64_t record, size_t kept, size_t questioned);
};

// The notes of a variable's losses, each begun by `where`(the first record)
// ("Record 3 Variable 2 - ") and ended by CR LF CR LF; empty without losses.
std::string CharacterLossNotes(const CharacterLosses& losses,
                               const std::function<std::string(int64_t)>& where);

// "1 character that Windows-1252 lacks, kept as a character reference
// (&#N;)" or its plural: what a header's text kept, without the values.
std::string KeptReferencesText(int64_t characters);

// The notes of each variable joined, at most kMaxVariableNotes variables'
// then the count of the others, as the notes on values are capped.
class VariableNotes {
public:
    static constexpr int64_t kMaxVariableNotes = 1000;
    // The notes of one variable (nothing for an empty text).
    void Add(const std::string& notes);
    std::string Text() const;

private:
    std::string text_;
    int64_t variables_ = 0;
};

// Puts notes of a conversion's own before the report of the import it handed
// its file to (a converted workbook or database), with the closing sentence
// and Report.Txt as any report has them.
void AddReportNotes(ConverterOutcome& outcome, const std::string& notes, const std::string& projectPath);

// Writes the report to Report.Txt in the project folder (CR LF after it)
// and gives its path; empty when it could not be written.
std::string WriteReportFile(const std::string& projectPath, const std::string& report);

// The work files of one import in the project folder: each ".import-" and
// six letters or digits, made empty (mode 0600), held locked while the
// import lives and removed with it. The import lists each file it makes (and
// each it holds) in a list of its own beside them, ".import-list-" and six
// letters or digits, held locked as long. The first one made removes what
// earlier imports left there when they were ended without removing theirs (a
// program killed): the files of that form, and the new files written in
// their place, that a list of an import no longer running names, and that
// list. A file of the user's that only has such a name stays.
class ImportWorkFiles {
public:
    explicit ImportWorkFiles(std::string folder) : folder_(std::move(folder)) {}
    ~ImportWorkFiles();
    ImportWorkFiles(const ImportWorkFiles&) = delete;
    ImportWorkFiles& operator=(const ImportWorkFiles&) = delete;
    // A new work file's path; empty with `error` saying why on failure.
    std::string Make(std::string* error = nullptr);
    // Holds `path` too, from now until the import ends: the new file that
    // will take a work file's name when it is written whole.
    void Hold(const std::string& path);

private:
    std::string folder_;
    bool swept_ = false;
    std::vector<std::string> paths_;
    std::vector<int> locks_;
    std::string listPath_;
    int list_ = -1;
    // Adds the open file `fd` to the list.
    void Record(int fd);
};

// Whether `name` (without a folder) is an import's work file, or the new
// file written to take a work file's name.
bool IsImportWorkFileName(std::string_view name);

// The message of a work file that could not be written, with the reason, as
// the program's other writes say it.
std::string WorkFileFailure(const std::string& path, int error);

// The path of a file with its extension (from the last "." of the file name)
// replaced by `extension` (which starts with "."), or added.
std::string WithExtension(const std::string& path, std::string_view extension);
