#pragma once
// The one codebook in memory: eight parallel tables indexed 0..2000, entry 0
// a sentinel (format "N1", start column 0), variables in entries 1..VarCount.

#include <array>
#include <cstdint>
#include <string>

inline constexpr int kCodebookTableSize = 2001;

struct CodebookTables {
    std::array<std::string, kCodebookTableSize> VarNames;
    std::array<std::string, kCodebookTableSize> VarFormats;
    std::array<int32_t, kCodebookTableSize> VarStartColumns{};
    std::array<std::string, kCodebookTableSize> VarQuestions;
    std::array<std::string, kCodebookTableSize> VarResponses;
    std::array<int16_t, kCodebookTableSize> VarMissingAllowedFlags{};
    std::array<int16_t, kCodebookTableSize> VarCapsLockFlags{};
    std::array<int16_t, kCodebookTableSize> VarAutoAdvanceFlags{};

    // Where each variable's field lies in the existing data files (start 0:
    // none); taken when a codebook is loaded and after every save.
    std::array<int32_t, kCodebookTableSize> VarOldStartColumns{};
    std::array<int32_t, kCodebookTableSize> VarOldWidths{};

    int16_t VarCount = 0;
    int16_t VarCapacity = 2000;
    int32_t NextFreeColumn = 1;
    int16_t ContiguousColumns = -1;

    int16_t CodebookChanged = 0; // -1 while the tables hold unsaved changes
    int16_t CodebookSaved = 0;   // -1 after a successful write, 0 after a failed one
    std::string CodebookPath;    // empty for a codebook never saved
    std::string DataFilePath;
};

// The program-wide codebook.
CodebookTables& Codebook();
// A fresh, empty set of tables (tests).
void ResetCodebook();

// The field width of a format: the whole-number part of the number after the
// type letter ('N5.2' gives 5); 0 for an empty format.
int FieldWidth(const std::string& format);
