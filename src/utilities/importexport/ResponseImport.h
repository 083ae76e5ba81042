#pragma once
// The import of Internet response files and e-mail replies into a study's
// data file: entries of a response file (a header, then "name: answer"
// lines; the pages of one respondent merged into one record) or plain-text
// e-mail replies whose answers stand between brackets. Nothing of the study
// changes until the whole import has been read; a replaced data file is kept
// under a backup name that no later import overwrites.

#include <functional>
#include <string>
#include <vector>

#include "base/NumberText.h"
#include "utilities/importexport/ConverterCommon.h"
#include "websurvey/responses/ResponseImport.h"

struct ResponseImportRequest {
    std::string Codebook, Data, External;
    bool AppendData = false;
    bool InternetFile = true;  // type "Internet File"; otherwise "E-Mail File"
    bool PlainText = true;     // the e-mail type "Plain Text" (else "CGI E-Mail")
    std::string ClipboardText; // the source when External is "Clipboard"
};

// The defaults of the e-mail markers, put into the empty ones.
void ApplyEmailMarkerDefaults(ConverterSettings& settings);

ConverterOutcome ImportResponses(const ResponseImportRequest& request, ConverterSettings settings,
                                 const WidenQuestion& askWiden, TaskControl& control);

// Cleans a line of an e-mail reply: quote marks, HTML entities and tags.
std::string CleanEmailLine(std::string line);
