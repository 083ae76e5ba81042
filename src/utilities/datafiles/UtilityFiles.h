#pragma once
// What the data-file utilities share: completing typed file names, telling
// whether two names are one file, the field layout of a codebook, and
// reading and writing a study's codebook through the study module.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/SafeFile.h"
#include "study/CodebookTables.h"

// A typed file name completed: `extension` (".dat", ".cod") is added when the
// name holds no "." at all, and a name without a folder is taken inside the
// project folder.
std::string CompleteFileName(std::string_view name, std::string_view extension, std::string_view projectPath);

// Where one variable's field lies, and whether it holds numbers.
struct FieldLayout {
    int32_t Start = 1;
    int32_t Width = 0;
    bool Numeric = true;
};

// The fields of variables 1..VarCount; numeric when the format begins with "N".
std::vector<FieldLayout> LayoutOf(const CodebookTables& cb);

// The record length the codebook describes: the highest column any variable
// reaches (0 without variables).
int32_t RecordLengthOf(const CodebookTables& cb);

// `record` cut or padded with blanks to `length` bytes.
std::string FitRecord(std::string_view record, size_t length);

// The field of `layout` in `record`, exactly as wide as the field: padded
// with blanks on the left for numbers, on the right for text, where the
// record ends early.
std::string PaddedField(std::string_view record, const FieldLayout& layout);

// Reads a codebook file into `tables` (the program-wide codebook is not
// touched). False with `message` set (the reader's own text) on failure.
bool LoadCodebook(const std::string& path, CodebookTables& tables, std::string& message);

// The message for a file that a utility cannot write, read or replace.
std::string FileProblemMessage(const std::string& what, const std::string& path, const std::string& reason);

// The name a file replaced by a conversion is kept under: its path less the
// extension, "-Deleted-", `today` ("mm-dd-yyyy") and the extension; a number
// is added when that name is taken (an earlier copy of the same day may be
// the only copy of the original).
std::string KeptCopyName(const std::string& path, const std::string& today);

// Keeps an existing `path` under its kept name as well (`kept`, empty when
// there was no file): a second link to the file (a copy where the folder
// allows no links), so that the file stays where it is until its
// replacement takes its place. False with `message` when it cannot be kept.
bool KeepExistingFile(const std::string& path, const std::string& today, std::string& kept,
                      std::string& message);

// Puts a utility's new files (each writer opened and filled) in place as one
// change of the study `codebookPath` (FileCommit.h). With `today` not empty,
// each file replaced is first kept (KeepExistingFile) and `kept` gets the
// copies; a change that fails leaves every old file where it was and takes
// the copies away again. False with `message` (the first writer's file
// named) on failure.
bool CommitStudyFiles(const std::string& codebookPath, std::initializer_list<SafeFileWriter*> writers,
                      const std::string& today, std::vector<std::string>& kept, std::string& message);
