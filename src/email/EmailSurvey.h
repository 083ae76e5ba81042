#pragma once
// The e-mail survey: the codebook as a plain-text questionnaire to paste into
// an e-mail. Respondents reply and mark their answers with an X between the
// brackets; the response import reads the text between "[" and "]".

#include <string>

#include "design/codebook/CodebookText.h"
#include "study/CodebookTables.h"

// Every line ends in CR LF. With `numbers` each question is numbered (the
// Internet and list variables that respondents do not answer use up a number
// but are not written).
std::string BuildEmailSurvey(const CodebookTables& codebook, bool numbers, const ResponseLineOptions& options,
                             const FontSpec& designFont);
