#pragma once
// The script a study gets when it has none: neutral primary settings, the
// advanced settings after the program folder's "Default.style", and one
// question object per variable (or run of variables sharing a question),
// chosen from the value labels:
//
//   1..6 labels "Radio Q1", 7..12 "Radio (2) Q1", 13+ "Dropdown Q1",
//   none "Textbox Q1"; a run Q5..Q9 "Checkbox  Q5 - Q9" (or "Checkbox  (2)
//   ..." from 7 labels), without labels "TextBox Q5 - Q9".
//
// Also the three web variables (IPAddress, RespondentID, Today) that a survey
// fills by itself.

#include <string>

#include "base/SafeFile.h"
#include "websurvey/script/SurveyScript.h"

struct CodebookTables;
struct SurveySettings;
struct ScriptSettingContext;

// The names of the special web variables (settings RespondentIDVarName,
// IPAddressVarName, TodayVarName, TimeVarName) and the other-answer text: the
// variables they name are left out of a default script.
struct DefaultScriptNames {
    std::string RespondentID;
    std::string IPAddress;
    std::string Today;
    std::string Time;
};

// The number of value labels of a Response text ("1=Yes^^2=No^^"): entries
// before each "^^" that hold "=" (after cutting a ";" branch) and are not blank.
int CountValueLabels(const std::string& responses);

// The SURVEY CREATION section for the codebook.
std::string MakeSurveyCreationSection(const CodebookTables& codebook, const SurveySettings& settings,
                                      const DefaultScriptNames& names);

struct DefaultScriptResult {
    ScriptSections sections;
    std::string warning; // set when Default.style could not be read (current values used)
};

// A whole new script: the primary values are reset (HTMLName = study name,
// Heading "Type Page Heading Here", no banner, finish page, cookie or IP
// control; the web folder stays), the style file is applied to `settings`,
// and the three sections are built.
DefaultScriptResult MakeDefaultScript(SurveySettings& settings, const std::string& studyName,
                                      const std::string& defaultStylePath,
                                      const ScriptSettingContext& context, const CodebookTables& codebook,
                                      const DefaultScriptNames& names);

// Appends IPAddress (A15), RespondentID (A15) and Today (N8), missing data
// allowed, behind the last column that any variable uses (so they never lie
// over existing data). Refused, with nothing added, when fewer than three
// places are free.
FileResult AddWebVariables(CodebookTables& codebook);

// Whether the codebook has a variable named IPAddress, Today or RespondentID
// (any letter case).
bool HasWebVariables(const CodebookTables& codebook);
