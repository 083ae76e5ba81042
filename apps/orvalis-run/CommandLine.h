#pragma once
// The command line of orvalis-run.

#include <optional>
#include <string>
#include <vector>

struct BatchOptions {
    std::string ProcedureFile;
    std::string OutputFile;     // -o; empty: beside the procedure file
    std::string Procedures;     // --procedures, in the run dialog's form; empty: all
    bool Check = false;         // --check: the syntax test alone
    std::optional<int> Page;    // --page N: numbered pages from N
    bool MergeAnswer = false;   // --yes / --no: the answer to "merge?" questions
    std::string SurveyCodebook; // --survey: make this study's Internet survey instead
    std::string ServerProfile;  // --server-profile: a server record besides the stored ones
    bool Help = false;
    bool Version = false;
};

// The options, or the reason they cannot be taken (for the usage line).
struct ParsedCommandLine {
    BatchOptions Options;
    std::string Error;
};
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();
