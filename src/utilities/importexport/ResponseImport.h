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

struct ResponseImportRequest {
    std::string Codebook, Data, External;
    bool AppendData = false;
    bool InternetFile = true;  // type "Internet File"; otherwise "E-Mail File"
    bool PlainText = true;     // the e-mail type "Plain Text" (else "CGI E-Mail")
    std::string ClipboardText; // the source when External is "Clipboard"
};

// The defaults of the e-mail markers, put into the empty ones.
void ApplyEmailMarkerDefaults(ConverterSettings& settings);

// Asked when answers were longer than their fields: true widens the codebook
// and imports again.
using WidenQuestion = std::function<bool(const std::string& text)>;

ConverterOutcome ImportResponses(const ResponseImportRequest& request, ConverterSettings settings,
                                 const WidenQuestion& askWiden, TaskControl& control);

// "Mar 15, 2004" (anywhere in the text) as "20040315"; the text as it was
// when it holds no such date or the year is before 2001.
std::string ConvertMonthNameDate(const std::string& text);

// Cleans a line of an e-mail reply: quote marks, HTML entities and tags.
std::string CleanEmailLine(std::string line);

// The name of the backup a replaced data file is kept under: the data path
// less ".dat", "-Deleted-", the date as mm-dd-yyyy, and a number when that
// name is taken.
std::string BackupNameFor(const std::string& dataPath, const CivilDate& date);
