#pragma once
// What the generator needs from the script and the codebook before it writes
// a page: the survey's name, address and server (GetScriptSettings), the
// response codes and branch targets of every variable (MakeValid), which
// variables are text boxes (SetUpTxtBxArray), and the reading of question
// lines' variable references and options (ExtractLowVarHighVar).

#include <string>
#include <string_view>
#include <vector>

struct GenerationState;

// The survey's names and server, read from the whole script.
struct ScriptSettingsResult {
    std::string HTMLName;
    std::string CookieName;
    std::string WebFolderURL;
    std::string Domain;
    int FTPServerNumber = 0; // 1-based profile whose record begins with the domain; 0 none
    bool OnHostingService = false;
    std::string ErrorMessage;   // empty when all is well
    bool DomainUnknown = false; // the error is that no server profile has the domain
    // Where the WebFolderURL value stands in the script (0-based start and
    // length), so that the script box can select it; 0/0 when absent.
    size_t UrlStart = 0;
    size_t UrlLength = 0;
};

// `profiles` are the FTPList records 1..n (index 0 is profile 1).
ScriptSettingsResult GetScriptSettings(std::string_view fullScript, std::string_view studyName,
                                       std::string_view hostingServer,
                                       const std::vector<std::string>& profiles);

// The domain of a web folder address: between the scheme (and "www.") and
// the "/" behind the last "."; "" when there is none to read.
std::string ExtractDomain(std::string_view webFolderURL);

// Fills ResponseBranches for every variable ("/" + code[;target] + "/" ...,
// "/#/" for none). Every entry is cleared first, so no branch of an earlier
// study survives. Returns false at a variable without a starting column.
bool MakeValid(GenerationState& state);

// The sorted name table (upper-case names, longest first, TOTAL as 0).
void BuildGeneratorNameTable(GenerationState& state);

// Marks the variables named by TEXTBOX lines (the first reference, by name,
// "V" and number, or a bare number).
void SetUpTxtBxArray(GenerationState& state);

// Reads a question line: `text` comes back upper-cased with variable names
// replaced by "V" + number (whole names only, never inside another word or in
// the "/" options); `parameters` is the text in parentheses (" " when none),
// lowVar/highVar the range, pos the 1-based position reached. Sets the
// state's RotateOption, SumTolerance and ShowSumTotal.
void ExtractLowVarHighVar(GenerationState& state, std::string& text, std::string& parameters, int& lowVar,
                          int& highVar, int& pos);
