#pragma once
// Variable lists: texts of variable numbers separated by commas. Taking items
// off them pass by pass, counting them, checking them, and turning a
// statement's text into such a list.

#include <string>
#include <string_view>

// Takes the text up to the first comma off the list into `item` (the whole
// list when it has no comma) and adds 1 to `counter`.
void PopListItem(std::string& list, std::string& item, int& counter);
// One more than the number of commas of each list, except that a count that
// already holds 1 is left alone.
void CountListItems(int& count1, int& count2, std::string_view list1, std::string_view list2);
// Number of the first procedure line whose upper-case form begins with the
// word; 0 when none.
int FindCommandLine(std::string_view word);
// Splits at commas and blanks into WorkList 1..WorkListCount (empty pieces dropped).
void SplitToWorkList(std::string_view text);
// True when a listed variable of a requested list is alphanumeric; items 0 and
// `skipValue` are passed over. `offending` receives the variable's number.
bool CheckNumericLists(bool checkFirst, bool checkSecond, std::string_view list1, std::string_view list2,
                       int skipValue, int* offending = nullptr);
// Checks a list of V-references against VariableCount: false with
// ErrorMessage saying why when an item names no variable.
bool VariableNumbersValid(std::string_view list);
// The same check reported through ErrorFlag (0 valid, -1 not) and ErrorMessage.
void CheckVariableNumbers(std::string_view list);
// Appends consecutive variable numbers for the conjoint design.
void ExtendVariableNumbers(std::string& text);
// Removes every occurrence of the four letters MEAN.
void RemoveMeanWords(std::string& text);
// "(N5.2)" becomes "(N5)" with decimals 2; without "." decimals is 255.
void SplitFormatDecimals(std::string& format, int& decimals);

// Modes of ExpandArguments.
enum ArgumentMode : int { kArgsDropCommand = 0, kArgsFirstArgument = 1, kArgsListOnly = 3 };
// Drops the command word (mode 0), takes the first argument (modes 0 and 1:
// a quoted text, a parenthesised text or a word) and turns the rest into
// variable numbers joined by commas, ranges expanded. False with
// ErrorMessage on an unclosed quote or parenthesis or a bad range.
bool ExpandArguments(std::string& statement, int mode, std::string& firstArgument);
// The same, reported through ErrorFlag (0 done, -1 failed) and ErrorMessage.
void SplitStatementArguments(std::string& statement, int mode, std::string& firstArgument);
