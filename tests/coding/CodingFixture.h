#pragma once
// Small studies for the coder's tests: a data file of fixed-length records
// holding one verbatim field (columns 3 to 32) after a two-digit number,
// and coding files written byte for byte.

#include <string>
#include <vector>

#include "coding/CodingSession.h"
#include "support/TempDir.h"

// The data file of `answers`, one record each (CR LF ends, Ctrl-Z at the end).
std::string WriteVerbatimData(const TempDir& dir, const std::vector<std::string>& answers,
                              const std::string& name = "study.dat");

// A set-up over that data file in `dir`, coding files at dir/study-Verbatim-2.
CodingSetup VerbatimSetup(const TempDir& dir, const std::string& dataPath, bool continueCoding = false,
                          const std::string& options = "OE=Y");

// The .Vb1 and .Vb2 files of a coding: the other code, label/definition
// pairs and each record's codes.
void WriteCodingFiles(const std::string& base, int otherCode,
                      const std::vector<std::pair<std::string, std::string>>& categories,
                      const std::vector<std::vector<int>>& codes);

// The row of a listed word; 0 when it is not listed.
int RowOf(const CodingSession& session, const std::string& word);
