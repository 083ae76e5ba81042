#pragma once
// The options of the BREAKDOWN procedure, read from option texts (the stored
// defaults first, then the procedure's own items). A key not named keeps its
// value, and a value the key does not accept changes nothing.

#include <string>
#include <string_view>

#include "analysis/options/OptionRows.h"

enum class BreakdownSort { None = 0, ByCode = 1, ByFrequency = 2 };

struct BreakdownOptions {
    BreakdownSort Sort = BreakdownSort::None; // ST
    bool Descending = false;                  // SO=D
    int DecimalPlaces = 0;                    // DP 0..5
    ::Labeling Labeling = ::Labeling::Unset;  // LB
    bool PrintCodes = false;                  // PC
    bool PrintMissing = false;                // PM
    bool ResponseBase = false;                // PB=R: percentages of the variable's responses
    int BlankLines = 0;                       // BL 0..5
    bool FromData = false;                    // CC=D: subgroups from the data, else from value labels
    bool PercentSign = false;                 // PP
    double MaxSubgroups = 0;                  // L1, at least 100
    double LabelWidth = 0;                    // LW, inches
    bool ExactWidth = false;                  // EW
    double ColumnSpacing = 0;                 // CS, inches
    std::string Justification;                // LJ: "l", "r", "c" or empty
    bool ExtraSpacing = false;                // ES
    double Zoom = 0;                          // ZF / 100 when LocalZoom is on; 0: not given
};

// Applies one option text; `localZoom` is the LocalZoom setting (ZF counts
// only while it is on).
void ApplyBreakdownOptionText(BreakdownOptions& options, std::string_view text, bool localZoom);
