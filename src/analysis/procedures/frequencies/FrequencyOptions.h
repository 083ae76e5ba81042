#pragma once
// The options of a FREQUENCIES table of one variable or of one
// multiple-response group, read from the stored defaults and then from the
// procedure's own option text (whose values win), through the one option
// reader: a key counts at the first place its two letters stand with "="
// after them, anywhere in the text (also inside another word or a quoted
// value), and its value is the rest of the text. A letter rule takes the first
// character of the value and ignores a letter it does not list; a numeric
// rule takes the number the value starts with and ignores a value out of
// its range (CT and CI fall to 0 instead).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/options/OptionRows.h"

enum class FrequencyTableFormat { None, Automatic, Expanded, Compressed };
enum class FrequencySort { None, ByCode, ByCount };
// PB: all records (N), records with a response (R), or for a
// multiple-response group the cases with at least one response (V).
enum class PercentBase { Cases, Responses, ValidCases };
enum class MeanLine { None, Mean, MeanAndDeviation };

struct FrequencyOptions {
    FrequencySort SortType = FrequencySort::None;
    bool Descending = false;
    int KeptCount = 0; // last categories left out of the sort
    bool KeepZeroValues = false;
    FrequencyTableFormat TableFormat = FrequencyTableFormat::None;
    bool PrintNumber = false;
    bool CumulativePercents = false;
    int DecimalPlaces = 0;
    ::Labeling Labeling = ::Labeling::Unset;
    PercentBase Base = PercentBase::Cases;
    double CriticalT = 0; // 0: no t-tests
    bool PrintCodes = false;
    bool CategoriesFromData = false;
    // CC=L or CC=D was given (or TF=C asked for categories from the data):
    // otherwise a variable without value labels takes its categories from
    // the data, as no label could ever make one.
    bool CategoriesChosen = false;
    double ConfidenceLevel = 0; // 0.95 for CI=95; 0: none
    double Population = 0;      // 0: infinite
    MeanLine Mean = MeanLine::None;
    int MeanDecimals = 0;
    double MinimumValid = 0; // MN: fewer valid cases show "---" for percents
    bool PercentSymbol = false;
    bool ExtraSpacing = false;
    std::optional<double> Zoom; // ZF as a factor (1 = 100 %)
    bool TruncateLabels = false;
    // MX of a multiple-response group: the character that marks an answer
    // (dichotomy mode); empty: code mode.
    std::optional<char> DichotomyMark;
};

// The stored default text of FREQUENCIES as it ships, read before the
// user's stored defaults. The settings template's DefaultOptions_2 sets
// only the decimals; without these a FREQUENCIES command with no options would write no
// table, and a one-analysis table no numbers, in cells and a label column
// of no width.
inline constexpr std::string_view kShippedFrequencyDefaults = "TF=A PN=Y PF=NR LW=2 CW=.75 CS=.1";

// Reads one option text into `options` (keys absent from it keep their
// value). `multipleResponse` accepts PB=V and reads MX; `localZoom` lets ZF
// count.
void ApplyFrequencyOptions(FrequencyOptions& options, std::string_view optionText, bool localZoom,
                           bool multipleResponse);

// The options of one call: the shipped defaults, the stored defaults, then
// TF=C making categories
// from the data, then the procedure's options; cumulative percents leave no
// room for confidence intervals.
FrequencyOptions ReadFrequencyOptions(std::string_view defaults, std::string_view procedureOptions,
                                      bool localZoom, bool multipleResponse);

// The dispatch texts of the procedure's own option text, found anywhere in
// it: one table of all variables ("OA=Y", unless "OA=N" stands anywhere),
// open-ended coding ("OE=Y" or "OE=C") and the multiple-response groups (the
// text after the first "MR=", to its end).
bool AsksOneAnalysis(std::string_view procedureOptions);
bool AsksOpenEndedCoding(std::string_view procedureOptions);
std::optional<std::string> MultipleResponseValue(std::string_view procedureOptions);
