#pragma once
// Library codebooks: any codebook file whose variables the user copies into
// the study's codebook. The library is read into tables of its own (never
// into the study's) and chosen variables are inserted at a row of the study,
// in library order, with skip codes moved to their new numbers.

#include <cstdint>
#include <string>
#include <vector>

#include "study/CodebookTables.h"

struct LibraryCodebook {
    // Entries 1..AltVarCount; every entry is cleared when its NAME line is
    // read, so nothing of an earlier library shows through.
    std::vector<std::string> AltVarNames;
    std::vector<std::string> AltVarFormats;
    std::vector<std::string> AltVarQuestions;
    std::vector<std::string> AltVarResponses;
    std::vector<float> AltVarMissingAllowedFlags;
    std::vector<float> AltVarAutoAdvanceFlags;
    std::vector<float> AltVarCapsLockFlags;
    int16_t AltVarCount = 0;

    LibraryCodebook();
};

// Reads the file at path (used as given) into `library`. StartingColumn lines
// are ignored. A read error or more than 2000 variables fails with
// "An error occured while reading the study." and the path in capitals; the
// variables read before stay in the tables.
void ReadAltCodeBook(const std::string& path, LibraryCodebook& library, int16_t& errorFlag,
                     std::string& errorMessage);

// The list line of library variable k: '12. AGE'.
std::string LibraryListItem(const LibraryCodebook& library, int k);

// Copies the library variables whose selected[k - 1] is true into the study's
// codebook, opening them at row `row` in library order (the last first, each
// inserted at the same row). Each copy gets a name unique in the codebook, and
// its skip codes are moved by (row - k) so that one pointing to another copied
// variable of a consecutive selection follows it. Items copied are deselected;
// when the codebook is full the rest stay selected. Returns how many were
// copied.
int CopyLibraryVariables(const LibraryCodebook& library, std::vector<bool>& selected, int16_t row);
