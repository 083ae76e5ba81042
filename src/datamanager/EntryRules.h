#pragma once
// The rules of keying one record: valid-code lists built from the value
// labels, the check of a keyed value against them, skip targets, and the
// record text assembled from (and split into) the values of the fields.
// Plain functions over the codebook tables; no state of their own.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/TextMeasurer.h"
#include "study/CodebookTables.h"

// One text per variable (entries 1..VarCount), as the field labels hold them.
using FieldTexts = std::array<std::string, kCodebookTableSize>;

// The valid-code list of one variable's value labels: entries each followed by
// "/", a code part (a code, a range, or a blank) with an optional ";" and skip
// text; "#/" when there are no entries.
std::string MakeValidCodes(std::string_view responses);

// Builds the lists of variables 1..VarCount; false (and the build stops) when
// a variable has start column 0.
bool MakeValid(const CodebookTables& codebook, std::array<std::string, kCodebookTableSize>& validCodes);

// Bytes per record including CR LF: the last column any variable uses, plus 2.
int32_t EntryRecordLength(const CodebookTables& codebook);

bool IsNumericVariable(const CodebookTables& codebook, int variable);

// The variable number a skip text sends the input to, 0 for none. A plain
// number, or a chain "#v=value;target#..." tested against the field texts.
int GetSkipTarget(std::string_view skipText, const CodebookTables& codebook, const FieldTexts& fields);

// What a keyed value is, judged against its variable's list.
struct InputJudgement {
    bool valid = true;  // false: the user must be asked whether to accept it
    std::string reason; // why it is not valid (the question's first line)
    int skipTarget = 0; // where a valid value sends the input, 0 for none
};

// Judges the text keyed for `variable` (the input box's text as typed).
// skipsInForce: skips are followed (a new record, verification, or skips
// not disabled). A blank code part matches only an empty answer.
InputJudgement JudgeInput(std::string_view keyed, int variable, const CodebookTables& codebook,
                          std::string_view validCodes, bool skipsInForce, const FieldTexts& fields);

// The record text of L bytes ending in CR LF from the field texts: numeric
// values right-justified, text left-justified, the rest blank.
std::string AssembleRec(const CodebookTables& codebook, const FieldTexts& fields, int32_t recordLength);

// The field texts of a record (as read, without its CR LF): each field's
// bytes without leading and trailing blanks.
void SplitRecord(const CodebookTables& codebook, std::string_view record, FieldTexts& fields);

// The text printed in a variable's field when the form is printed with the
// record's values: the caption in brackets, padded with blanks inside the
// brackets (after a text, around a number) when it is narrower than a full
// field ("[8888]" or "[OOO]") measured in `font`.
std::string MakeFieldValueText(const CodebookTables& codebook, int variable, std::string_view caption,
                               TextMeasurer& measurer, const FontSpec& font);

// A deleted record: L - 2 blanks, or L - 2 bytes of code 0.
bool IsBlankRecord(std::string_view text, int32_t recordLength);
