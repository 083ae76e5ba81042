#pragma once
// Currency conversion: fields of a data file turned in place from currency
// text ("$1,250", "(300)", "5K", "N/A") into plain numbers, or from numbers
// into currency text ("$ 1,234.50"), written as a new study (or the same one,
// its files kept). The thousands separator and decimal point are always ","
// and ".", whatever the desktop's regional settings.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/TaskControl.h"
#include "study/CodebookTables.h"

// Currency decoration stripped: blanks at the ends, "$", the euro sign,
// ",", the currency symbol; "(300)" becomes "-300"; then every blank.
std::string PurifyCurrency(std::string_view text, std::string_view currencySymbol);

struct CurrencyField {
    std::string Text;         // the new field, exactly `width` bytes (or the field as read)
    bool Failed = false;      // not currency text, or too wide for the field: kept as read
    bool WordChanged = false; // a word or multiplier reinterpreted the text
    std::string Result;       // the value written, without padding (for the change list)
};

// Currency text to a number right-justified in `width`: whole amounts, or
// two decimals with `cents`. A multiplier word or letter counts only where
// it ends the text and a number stands before it ("5K", "1.2BIL"), so words
// such as "MISSING" are reported, not read as 0.
CurrencyField CurrencyToNumber(std::string_view field, size_t width, bool cents, std::string_view symbol);
// A number to currency text left-justified in `width`: the symbol (after a
// minus sign when negative), a blank and the amount with thousands
// separators. A text that does not fit is kept as read and fails.
CurrencyField NumberToCurrency(std::string_view field, size_t width, bool cents, std::string_view symbol);

struct CurrencyRequest {
    bool ToNumbers = true;
    bool Cents = true;
    std::vector<int> Variables; // codebook numbers, from 1
    std::string CurrencySymbol;
    std::string SourceData;
    std::string NewCodebookPath;
    std::string NewDataPath;
    std::string Today; // "mm-dd-yyyy", for the kept copies
};

struct CurrencyOutcome {
    bool Ok = false;
    std::string Message;
    int64_t Records = 0;
    // The error lines and the change listing ("" when neither has a line).
    std::string Report;
    std::unique_ptr<CodebookTables> NewCodebook;
};

// Converts the chosen fields of every record and writes the new data file
// and codebook together: both or neither. A replaced file is kept under its
// "-Deleted-" name.
CurrencyOutcome ConvertCurrency(const CodebookTables& cb, const CurrencyRequest& request,
                                TaskControl& control);
