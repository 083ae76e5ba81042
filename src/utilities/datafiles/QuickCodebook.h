#pragma once
// A codebook made from a format statement: items such as "5N1, A20, 3N2.1"
// (repeat count, type letter N, F or A, width with optional decimals), each
// field one unnamed variable laid end to end from column 1.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "study/CodebookTables.h"

struct QuickCodebookDefaults {
    int16_t MissingAllowed = 0;
    int16_t CapsLock = 0;
    int16_t AutoAdvance = 0;
};

struct QuickCodebookOutcome {
    bool Ok = false;
    std::string Message; // for a message box titled "Format Error"
    size_t Caret = 0;    // the first character of the failing item
    std::unique_ptr<CodebookTables> Codebook;
};

QuickCodebookOutcome BuildQuickCodebook(std::string_view statement, const QuickCodebookDefaults& defaults);

// The success message: "Codebook creation was successful!" ... " variables.".
std::string QuickCodebookMessage(int variables);
