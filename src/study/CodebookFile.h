#pragma once
// The codebook file (".cod"): clearing, reading and writing the shared codebook
// tables, and renaming appended variables so that names stay unique.
//
// File format: lines ended by CR LF; two header lines ("Version: ...",
// "Last Modified: mm-dd-yyyy"), then a block per variable of an empty line and
// "Name = ", "Format = ", "StartingColumn =", "Question = ", "Response = ",
// "MissingAllowed =", "CapsLock =", "AutoAdvance =" lines. Numbers are printed
// with one blank (or the minus sign) before and one blank after the digits.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/SafeFile.h"

#include "study/CodebookTables.h"

// What the codebook operations read from the settings and from other
// subsystems, and what they hand back to them. Filled by whoever owns those
// values; the codebook operations only use this struct.
struct CodebookContext {
    // Settings.
    int16_t DefaultMissingAllowed = 0;
    int16_t DefaultAutoAdvance = 0;
    int16_t DefaultCapsLock = 0;
    std::string ProjectPath;
    std::string ProgramVersion = "12.0"; // written into the file header

    // The procedure run: during the syntax-test pass, from the second procedure
    // on, the quick codebook (".Qck") is read in place of the ".cod" file.
    int16_t CurrentProcedure = 0;
    int16_t SyntaxTestPass = 0;

    // Set by the codebook operations for other subsystems.
    std::string ListFolder;         // e-mail lists: back to the project folder
    int16_t PreviewPageKind = 0;    // HTML preview: the login page
    int16_t PreviewPageNumber = 1;  // HTML preview: the first survey page
    int16_t VariableCount = 0;      // the interpreter's variables
    int16_t StudyVariableCount = 0; // the study's variables
};

// The most columns a data record holds: its length with the CR LF after it
// is a 32-bit number. A codebook whose field ends further is refused.
inline constexpr int32_t kMostRecordColumns = INT32_MAX - 2;

// The program-wide instance.
CodebookContext& CodebookIo();
// Back to the defaults (tests).
void ResetCodebookIo();

// Clears the codebook: no variables, entry 0 the sentinel, every entry's texts
// empty and its flags from the settings' defaults. Start columns are kept.
void NewCodeBook();

// Entry n made empty for a new variable: empty texts and the settings' default
// flags. The start column and the old layout are left as they are.
void ClearVariableEntry(CodebookTables& cb, int n);

// Reads a codebook file into the tables. startCount 0 replaces the codebook; a
// positive count (callers pass VarCount) appends the file's variables after
// that entry, laid end to end from NextFreeColumn. studyPath may end in ".cod"
// or not. errorFlag comes back 0 on success and -1 on failure, with
// errorMessage saying why; the caller shows the message.
// A file with more variables than VarCapacity loads its first VarCapacity
// variables and comes back with errorFlag -1 and a message saying so.
void ReadCodeBook(int startCount, std::string_view studyPath, int16_t& errorFlag, std::string& errorMessage);

// The same reading into tables of the caller's own (a utility's copy of a
// study): the program-wide tables and context are left alone, and no quick
// codebook stands in for the file.
void ReadCodeBookInto(CodebookTables& tables, std::string_view studyPath, int16_t& errorFlag,
                      std::string& errorMessage);

// The codebook file's text for `cb`, as WriteCodeBook writes it ("{" and "}"
// of the questions become "(" and ")" in the tables as well).
std::string CodebookFileText(CodebookTables& cb);
// `path` with its ".cod" ending (in any case) made ".cod".
std::string CodebookPathOf(std::string_view path);

// The message given when a file holds more variables than the tables can take.
std::string TooManyVariablesMessage(int capacity, std::string_view studyPath);

// Writes the tables to path, which is given back ending in ".cod". The old file
// is replaced only when the whole new file has been written. On failure the
// message "An error occured while saving the file." is shown, CodebookSaved
// becomes 0 and CodebookChanged stays as it was; returns whether it succeeded.
// Entries with an empty format are not written, so later variables move up
// when the file is read again: callers check formats before saving.
bool WriteCodeBook(std::string& path);

// The same file written into `writer` (opened here) and left uncommitted,
// for a change that replaces the codebook together with other files
// (FileCommit.h); path is given back as WriteCodeBook gives it, and the
// file replaced is writer.TargetPath(). Shows no message.
FileResult StageCodeBook(std::string& path, SafeFileWriter& writer);

// Renames variables index+1 to VarCount whose names equal (without regard to
// case) the name of an earlier variable: 'Q' -> 'Q_2', 'Q_9' -> 'Q_10',
// 'ABC_' -> 'ABC_1'. Callers pass the variable count before an append.
void MakeNamesUnique(int index);
// The same on tables of the caller's own.
void MakeNamesUniqueIn(CodebookTables& cb, int index);
