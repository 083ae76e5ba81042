#pragma once
// The options of one CROSSTABS call: which tables and statistics it prints,
// how categories are made and ordered, and the table geometry. Read from the
// stored default text first and the procedure's own options second; a later
// value replaces an earlier one, and a value outside its range is ignored.

#include <string>
#include <string_view>

#include "analysis/options/OptionRows.h"

// Cell items of the count and percent table (option PF), as bits.
inline constexpr int kCellCount = 2;         // N
inline constexpr int kCellRowPercent = 4;    // R
inline constexpr int kCellColumnPercent = 8; // C
inline constexpr int kCellTotalPercent = 16; // T
inline constexpr int kAllCellItems = 30;

struct CrosstabsOptions {
    bool CountPercentTable = false;          // CP
    int PrintFormat = 0;                     // PF: kCell... bits
    bool SortCodes = false;                  // SC
    bool YatesCorrection = false;            // YA
    bool PrintStatistics = false;            // ST
    bool InteractionTable = false;           // IA
    bool ResidualTable = false;              // RA
    bool ObservedExpectedTable = false;      // OE
    bool Equiweight = false;                 // EQ
    bool CategoriesFromData = false;         // CC: L (labels only) or D (labels and data)
    int DecimalPlaces = 0;                   // DP: 1..5, 0 when never given
    int CategoryLimit = 0;                   // L1: 100 or more
    double ColumnSpacing = 0.0;              // CS, inches
    double ColumnWidth = 0.0;                // CW, inches
    std::string LabelJustification;          // LJ: "l", "r" or "c"
    std::string CodeJustification;           // CJ
    double LabelingWidth = 0.0;              // LW, inches
    bool ExactWidth = false;                 // EW
    bool PrintPercentSign = false;           // PP
    ::Labeling Labeling = ::Labeling::Unset; // LB
    double ZoomFactor = 1.0;                 // ZF / 100
    bool PrintKey = false;                   // KY
    bool PrintCodes = false;                 // PC
    bool LabelUnderline = false;             // LU
    bool CodeUnderline = false;              // CU
    bool BottomJustification = false;        // BJ
    bool KeepZeroCategories = false;         // ZV
};

// The stored default text of CROSSTABS as it ships, taken when the
// settings hold an empty one (a category limit of 0 would make every table
// fail).
inline constexpr std::string_view kShippedCrosstabsDefaults =
    "CP=Y PF=NRCT SC=N YA=N ST=Y IA=N RA=N OE=N EQ=N CC=D DP=3 L1=100 CS=.1 CW=.75 LJ=C CJ=C LW=2 EW=N PP=N "
    "LB=E KY=Y PC=N LU=N CU=Y BJ=Y ZV=N";

// Applies the items of one option text. ZF counts only while `localZoom` is
// on (otherwise the print options already gave the zoom).
void ReadCrosstabsOptions(std::string_view text, CrosstabsOptions& options, bool localZoom);
