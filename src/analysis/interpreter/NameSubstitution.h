#pragma once
// Variable names become "V" and the variable's number before the commands
// are compiled; the small text operations around that step.

#include <cstdint>
#include <string>
#include <string_view>

// WorkList 0..N: each name (upper case) followed by its number right-aligned
// in 5 characters, with TIME and TOTAL, sorted longest first.
void BuildSortedVariableNames();
// Rewrites ProcedureLines 1..ProcedureLineCount with the sorted name table.
void SubstituteVariableNames();
// Position of the first "(" (positive) or "=" (negative), whichever comes
// first; 0 when the text has neither.
int FindLabelsBoundary(std::string_view text);
// The last line in force that begins with the word and a blank, up to the end
// of the current procedure: its rest, trimmed, and the 0-based position of
// that rest in EditorText; "" and 0 when there is none.
void FindCarriedLine(std::string_view word, std::string& text, int64_t& position);
// Blanks out the first "(", the first ")" and the first two double quotes, then trims.
void StripParensAndQuotes(std::string& text);
// A study or data-file reference as folder and base name. Both separators are
// accepted; a reference without a folder lies in the project folder; the base
// name loses an extension whose "." stands after its third character.
void SplitStudyReference(std::string& reference, std::string& folder, std::string& baseName, int& success);
// Removes every blank outside "(" ... ")" (a ")" always ends the inside).
void RemoveBlanksOutsideParens(std::string& text);
void BlankOutQuotes(std::string& text);
// True when the text holds only digits, ".", blanks and parentheses (a
// leading "+" or "-" allowed).
bool IsNumericText(std::string_view text);
// The same test reported through ErrorFlag: 0 numeric, -1 not.
void CheckNumericText(std::string_view text);
// Trims and removes every blank.
void RemoveSpaces(std::string& text);
// Upper-cases every character outside a pair of double quotes.
std::string UpperOutsideQuotes(std::string_view text);
