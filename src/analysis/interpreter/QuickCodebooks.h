#pragma once
// Quick codebooks of the syntax-test pass: a WRITE or SAVE of one procedure
// makes a study that a later procedure of the same file may read, so the
// test pass describes it in a small codebook before the study exists. They
// are kept in a private folder of the run, never beside the user's studies,
// and all of them are deleted when the test pass ends.

#include <string>
#include <string_view>

// Checks a WRITE line (a SAVE already rewritten as WRITE) and writes the
// output study's quick codebook; false with ErrorMessage on failure.
bool WriteQuickCodebook(std::string& statement);
// The same, reported through ErrorFlag (0 written, -1 failed) and ErrorMessage.
void CheckWriteCommand(std::string& statement);
// Deletes every quick codebook of the run and their folder; TempFileCount 0.
void DeleteTempFiles();
// The quick codebook written in this run for the study at `studyStem`
// (compared without regard to case); "" when there is none.
std::string FindQuickCodebook(std::string_view studyStem);
