#pragma once
// The automatic topline: a procedure file that reports every variable of the
// current study (the codebook tables), one procedure per variable or per run
// of like variables, titled from the study's survey script when it has one.
//
// With a script heading, a first procedure keeps the records that answered
// at least one item. They are saved as a study of their own beside the
// study, which the later procedures read: the study's own data file is never
// changed by the topline.

#include <string>
#include <string_view>
#include <vector>

struct ToplineScript {
    std::vector<std::string> lines; // at most 4500
    int surveyCreationLine = 0;     // number (from 1) of the last "SURVEY CREATION" line; 0 none
    std::string heading;            // empty: no heading
};

inline constexpr int kToplineScriptLimit = 4500;

// Reads the script that belongs to a codebook (its path less ".cod", then
// ".script"); an empty script when there is none.
ToplineScript ReadToplineScript(const std::string& codebookPath);

// The question the script gives the item that names both variables, or "".
std::string FindQuestionInScript(const ToplineScript& script, std::string_view first, std::string_view last);

// The name of the study the counter procedure saves the answering records to.
std::string AnsweredStudyName(std::string_view studyName);

// The procedure text (lines ended by line feeds) for the study `studyName`
// in the codebook tables; `otherText` is the HTML_OtherText setting.
std::string ToplineProcedureText(const ToplineScript& script, std::string_view studyName,
                                 std::string_view otherText);

// Where the first run keeps the procedure file the topline replaces: the
// path less its extension, "-Topline-Backup.pro"; empty when that file
// exists already (a backup is never replaced).
std::string ToplineBackupPathFor(const std::string& procedureFilePath);
