#pragma once
// What "Analyze" leaves behind: the coded study (a codebook of as many
// numeric variables as the most codes any record holds, a data file of one
// line per record, and a procedure file listing each category's answers)
// and the procedure state pointed at it for the second FREQUENCIES pass.
// And the entry of a coding run: the coding files' name, the options the
// second pass must not see, and the coder's set-up from the procedure.

#include <string>
#include <string_view>

#include "analysis/procedure/ProcedureState.h"
#include "base/SafeFile.h"
#include "coding/CodingSession.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

// The largest number of codes a record holds.
int MaxMentions(const CodingSession& session);

// Digits of the widest code a record holds or a category has.
int CodeWidth(const CodingSession& session);

// The listing procedure file's text (lines ended by CR LF).
std::string CodedListingText(const CodingSession& session, std::string_view studyBaseName,
                             std::string_view procedureVarList, int studyVarCount, int maxMentions);

// The coded data file's text.
std::string CodedDataText(const CodingSession& session, int maxMentions, int width);

// The value labels of the coded variables: "1=price^^2=service^^".
std::string CodedValueLabels(const CodingSession& session);

// Writes the coded study at `fileBase` (.Pro, .cod, .dat) and points `s` at
// it. The codebook is written from the calling thread's codebook tables,
// which come back holding the coded variables. `written` is false (and
// nothing is written or changed) when no record holds a code.
FileResult FinalCoding(const CodingSession& session, const std::string& fileBase, ProcedureState& s,
                       int studyVarCount, bool& written);

// The options of the second pass: the "OE=" item blanked, "MR=" set.
std::string SecondPassOptions(std::string options, int maxMentions);

// The first "MR=" item (to the next blank or the end) taken out.
std::string RemoveFirstMultipleResponseItem(std::string options);

// True when the character after the first "OE=" is "C".
bool AsksToContinueCoding(std::string_view options);

// "<folder>/<study>-Verbatim-<n>" for the study of `studyCodebook`.
std::string VerbatimFileBaseOf(const std::string& studyCodebook, const std::string& projectPath,
                               int variable);

// Both coding files of `fileBase` exist.
bool CodingFilesExist(const std::string& fileBase);

// The coder's set-up for the procedure being run: its data file and
// verbatim fields (read from `codebook`), the coded variable's name and
// question, the options. The procedure's lists are read as the coder reads
// them (a remaining "MR=" item takes the first variable off the list).
CodingSetup CodingSetupOf(ProcedureState& s, const CodebookTables& codebook, const SettingsValues& settings,
                          bool continueCoding);

// The name chosen in "Save Coded File As" without its extension; refused
// (with the message) when it would replace the study being coded.
bool ChosenCodedFileBase(const std::string& chosen, const std::string& studyCodebook, std::string& base,
                         std::string& message);
