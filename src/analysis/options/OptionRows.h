#pragma once
// The option vocabulary of the analysis side: for every statistical procedure
// the rows of its options table (code, title, check, limits, hint and help),
// and the print option rows that end every table. The Options dialog shows
// these rows, the procedures read and check their option text against them,
// and the rows are kept as one data table (OptionTables.cpp) so that nothing
// else holds a copy of the texts; the nineteen tables are named below.

#include <span>
#include <string>
#include <string_view>
#include <vector>

// How a row checks its setting (the dialog's CheckKind numbers).
enum class OptionCheck : int {
    Letter = 1,            // at most one character, one of AllowedValues; empty is valid
    WholeInRange = 2,      // a whole number within lo-hi
    NumberInRange = 3,     // a number within lo-hi, fractions allowed
    NumberInRange4 = 4,    // as NumberInRange
    PlacesInRange = 5,     // as NumberInRange (the decimal-places rows)
    FreeList = 6,          // anything within the length limit (variable lists)
    NeverValid = 7,        // nothing
    LetterSet = 8,         // one or more characters, each one of AllowedValues
    FreeText = 9,          // anything within the length limit
    QuotedText = 10,       // fewer than two characters, or "..." in double quotes
    AOrWholeInRange = 11,  // "A", or as WholeInRange
    AOrNumberInRange = 12, // "A", or as NumberInRange
    LetterWithCount = 13,  // a letter of AllowedValues, optionally followed by a count
    WeightSetting = 14,    // "N", or a parenthesised variable
};

// When a row of a table is built.
enum class RowCondition : int {
    Always,
    LocalZoomSet,    // the procedure's own Zoom Factor row: only while LocalZoom is nonzero
    LocalZoomNotOne, // the print Zoom Factor row: left out only while LocalZoom is exactly 1
    MapModeClear,    // the banner table's stub rows: left out while the map table borrows it
};

// One row of the option data table.
struct OptionRowDef {
    std::string_view Table; // the table operation that builds it ("Globals" for the print rows)
    RowCondition Condition;
    std::string_view OptionCode;
    std::string_view OptionTitle;
    OptionCheck CheckKind;
    int MaxSettingLength; // a trailing "!" counts
    // What the dialog checks: the letters of a letter row, or the range of a
    // range row as "lo-hi", both ends in ("4-48").
    std::string_view AllowedValues;
    std::string_view OptionHint;
    std::string_view OptionHelp;
    // What the procedure's reader takes where it differs from the dialog's
    // check: the letters it reads, or a range in interval notation, which
    // can leave an end out as "lo-hi" cannot: "[lo,hi]" with "(" or ")" for
    // an end the range leaves out and an empty end for none ("(10,]" is
    // above 10; "[0,2]" on a "0-3" row reads 0 to 2 of what the dialog lets
    // through). Empty: the reader takes AllowedValues.
    std::string_view Accepts = {};
    // Older letters the reader takes for the row's, in pairs: "LEVC" reads
    // L as E and V as C.
    std::string_view Aliases = {};
};

// How a procedure names a variable in its tables (the labeling option, LB):
// by its label (E, expanded), its name (N, normal) or its number (C,
// compressed); Unset until an option text sets it.
enum class Labeling { Unset = 0, Expanded = 1, Normal = 2, Compressed = 3 };
// The letters of the labeling rows, in the order of Labeling from Expanded.
inline constexpr std::string_view kLabelingLetters = "ENC";
// The older letters every labeling row reads: L (label) as E, V (number) as C.
inline constexpr std::string_view kOlderLabelingLetters = "LEVC";

// One procedure's table: which rows, under which caption, with which stored
// default string (DefaultOptions entry k).
struct OptionTableDef {
    std::string_view ProcedureCode; // as ProcedureCode holds it ("PC" for principal components)
    std::string_view Operation;     // the table operation ("pc" for principal components)
    std::string_view CaptionWord;   // after "Options for "
    int DefaultOptionsIndex;        // k, 1 to 19
    std::string_view RowsOf;        // whose rows it builds (the probit table builds the logit rows)
};

// The nineteen procedure tables, each stated here once: a procedure names its
// table by one of these (its frame takes the stored defaults and the silent
// Options check from it, its OptionReader its rows).
// clang-format off
inline constexpr OptionTableDef kListOptionTable{"LI", "LI", "LIST", 1, "LI"};
inline constexpr OptionTableDef kFrequenciesOptionTable{"FR", "FR", "FREQUENCIES", 2, "FR"};
inline constexpr OptionTableDef kCrosstabsOptionTable{"CR", "CR", "CROSSTABS", 3, "CR"};
inline constexpr OptionTableDef kBannersOptionTable{"BA", "BA", "BANNERS", 4, "BA"};
inline constexpr OptionTableDef kDescriptivesOptionTable{"DE", "DE", "DESCRIPTIVES", 5, "DE"};
inline constexpr OptionTableDef kBreakdownOptionTable{"BR", "BR", "BREAKDOWN", 6, "BR"};
inline constexpr OptionTableDef kTTestOptionTable{"TT", "TT", "T-TEST", 7, "TT"};
inline constexpr OptionTableDef kCorrelationOptionTable{"CO", "CO", "CORRELATION", 8, "CO"};
inline constexpr OptionTableDef kRegressionOptionTable{"RE", "RE", "REGRESSION", 9, "RE"};
inline constexpr OptionTableDef kStepwiseOptionTable{"ST", "ST", "STEPWISE REGRESSION", 10, "ST"};
inline constexpr OptionTableDef kLogisticOptionTable{"LO", "LO", "LOGISTIC REGRESSION", 11, "LO"};
inline constexpr OptionTableDef kProbitOptionTable{"PR", "PR", "PROBIT REGRESSION", 12, "LO"};
inline constexpr OptionTableDef kFactorOptionTable{"FA", "FA", "FACTOR ANALYSIS", 13, "FA"};
inline constexpr OptionTableDef kComponentsOptionTable{"PC", "pc", "PRINCIPAL COMPONENTS ANALYSIS", 14, "pc"};
inline constexpr OptionTableDef kAnovaOptionTable{"AN", "AN", "ANOVA", 15, "AN"};
inline constexpr OptionTableDef kClusterOptionTable{"CL", "CL", "CLUSTER", 16, "CL"};
inline constexpr OptionTableDef kCanonicalOptionTable{"CA", "CA", "CANONICAL CORRELATION", 17, "CA"};
inline constexpr OptionTableDef kDiscriminantOptionTable{"DI", "DI", "DISCRIMINANT FUNCTION ANALYSIS", 18, "DI"};
inline constexpr OptionTableDef kMapOptionTable{"MA", "MA", "CORRESPONDENCE ANALYSIS", 19, "MA"};
// clang-format on

inline constexpr std::string_view kCaptionPrefix = "Options for ";
inline constexpr std::string_view kGlobalOptionsCaption = "Global Options";
inline constexpr std::string_view kNoYesHint = "N=No     Y=Yes";
inline constexpr std::string_view kPrintRowsTable = "Globals";
inline constexpr std::string_view kBannerTable = kBannersOptionTable.ProcedureCode;
inline constexpr std::string_view kMapTable = kMapOptionTable.ProcedureCode;
// No table may hold more rows, print rows included.
inline constexpr int kMaxOptionRows = 75;

// Every row of every table, tables in turn and each table in build order.
std::span<const OptionRowDef> OptionRowTable();
// The nineteen procedure tables.
std::span<const OptionTableDef> OptionTables();
// The table ProcedureCode selects (exact comparison), or nothing.
const OptionTableDef* FindOptionTable(std::string_view procedureCode);

// The rows a table operation builds, in build order, print rows included:
// the procedure's own rows (the map table: the banner rows up to "TT" and
// then its own), then the print rows. An unknown or empty code gives the
// print rows alone (the table without a procedure).
std::vector<OptionRowDef> BuildOptionRows(std::string_view procedureCode, int localZoom);
// The print rows alone, as every table ends.
std::vector<OptionRowDef> BuildPrintOptionRows(int localZoom);
// The row of `optionCode` in the table of `procedureCode` as built with
// `localZoom`, or nothing. A code appears at most once in a table; where a
// print code repeats as a procedure row (Zoom Factor), the procedure's row.
const OptionRowDef* FindOptionRow(std::string_view procedureCode, std::string_view optionCode, int localZoom);
