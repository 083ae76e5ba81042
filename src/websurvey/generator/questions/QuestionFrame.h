#pragma once
// The frame every single-variable question stands in, and the routines all
// question renderers share: the value labels of a variable as choices, the
// field name of a variable, and the escapes for texts that go into
// attributes and script strings.
//
// A question is written as: BeginTable, the response markup (indented by
// ResponseIndent, in ResponseFontOpen/ResponseFontClose), EndTable.

#include <string>
#include <string_view>

#include "websurvey/generator/PageText.h"

struct GenerationState;

// Fills ValueLabelCodes/ValueLabelTexts (entries 1..n) from the variable's
// value-label list and returns n (0 when there is none). Entries are
// "code=label", separated by "^^"; text after the last "^^", entries without
// "=" and the part after a ";" are ignored. Texts are trimmed and escaped for
// HTML; codes are kept as written. More labels than the tables hold fail the
// run (the result is then 0).
int ParseValLabel(GenerationState& state, int varNumber);

// The variable's field name, or "V" and its number when it has no name.
std::string FieldName(GenerationState& state, int varNumber);

// Writes the bookmark, the question row and the opening of the response cell;
// `specialText` goes verbatim into the response cell's td tag. Sets
// ResponseIndent, ResponseFontOpen and ResponseFontClose.
void BeginTable(GenerationState& state, int varNumber, std::string_view specialText);
// Closes the response cell and the frame.
void EndTable(GenerationState& state);

// A text made safe inside a double- or single-quoted JavaScript string in a
// page: quotes, backslashes, line ends and "<" (so "</script>" cannot close
// the script) are escaped.
std::string ScriptStringText(std::string_view text);

// Fails the run when a choice question's variable has no value labels: a
// question without choices cannot be answered, and a required one would make
// the page's checks fail. True when there are choices.
bool RequireChoices(GenerationState& state, int varNumber, int labelCount, std::string_view keyword);

// Whether a variable is an "other" text variable: its upper-cased name ends
// with "_" + the upper-cased other text, or its upper-cased question text
// equals the upper-cased other text. Only variables of the codebook count.
bool IsOtherVariable(const GenerationState& state, int varNumber);
// The upper-cased question text of a variable equals the upper-cased other
// text (false past the codebook's end).
bool QuestionIsOtherText(const GenerationState& state, int varNumber);
// The upper-cased name less the "_OTHER" ending, when it has it.
std::string OtherStem(const GenerationState& state, int varNumber);
