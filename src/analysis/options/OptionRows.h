#pragma once
// The option vocabulary of the analysis side: for every statistical procedure
// the rows of its options table (code, title, check, limits, hint and help),
// and the print option rows that end every table. The Options dialog shows
// these rows, the procedures check their option text against them, and the
// tables are kept as one data table (OptionTables.cpp) so that nothing else
// holds a copy of the texts.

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
    std::string_view AllowedValues;
    std::string_view OptionHint;
    std::string_view OptionHelp;
    // What the procedure's reader takes where it differs from the dialog's
    // check (AllowedValues), stated here once: a range "[lo,hi]" with "(" or
    // ")" for an end the range leaves out and an empty end for none ("(10,]"
    // is above 10), or the letters it reads. Empty: the row's own values.
    std::string_view Accepts = {};
};

// One procedure's table: which rows, under which caption, with which stored
// default string (DefaultOptions entry k).
struct OptionTableDef {
    std::string_view ProcedureCode; // as ProcedureCode holds it ("PC" for principal components)
    std::string_view Operation;     // the table operation ("pc" for principal components)
    std::string_view CaptionWord;   // after "Options for "
    int DefaultOptionsIndex;        // k, 1 to 19
    std::string_view RowsOf;        // whose rows it builds (the probit table builds the logit rows)
};

inline constexpr std::string_view kCaptionPrefix = "Options for ";
inline constexpr std::string_view kGlobalOptionsCaption = "Global Options";
inline constexpr std::string_view kNoYesHint = "N=No     Y=Yes";
inline constexpr std::string_view kPrintRowsTable = "Globals";
inline constexpr std::string_view kBannerTable = "BA";
inline constexpr std::string_view kMapTable = "MA";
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
