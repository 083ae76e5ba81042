#include "analysis/interpreter/CommandVocabulary.h"

#include <array>

#include "analysis/interpreter/CompilerText.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"

namespace {
constexpr std::array<const char*, 56> kFirstWords = {
    "WRITE",  "IF",   "SELECT",  "RECODE", "COMPUTE",  "NEW",   "LAG",  "DIFFERENCE", "SORT",  "NORMALIZE",
    "DUMMY",  "RSUM", "AVERAGE", "SUM",    "COUNT",    "STUDY", "DATA", "HEADING",    "TITLE", "WEIGHT",
    "LABELS", "SAVE", "LET",     "STACK",  "FOOTNOTE", "OP",    "REM",  "RUN",        "MERGE", "REJECT",
    "RE",     "CON",  "ST",      "PR",     "PC",       "CR",    "DE",   "BA",         "FR",    "FA",
    "MU",     "TT",   "AN",      "BR",     "LI",       "LO",    "DI",   "CL",         "CO",    "CA",
    "MA",     "EX",   "SM",      "AD",     "AR",       "XB"};
constexpr int kPlainFirstWords = 51;

constexpr std::array<const char*, 13> kReserved = {"RECORD",  "LO",    "HI",     "WITH",   "BY",
                                                   "DV",      "THEN",  "SELECT", "REJECT", "RECODE",
                                                   "COMPUTE", "TOTAL", "TIME"};

constexpr std::array<const char*, 37> kCommandNames = {
    "WRITE",     "SELECT",    "REJECT",      "LAG",     "DIFFERENCE",  "RSUM",    "DUMMY",
    "NORMALIZE", "WEIGHT",    "SORT",        "REGRESS", "STEPWISE",    "PROBIT",  "PCA",
    "OPTIONS",   "CROSSTABS", "DESCRIPTIVE", "BANNERS", "FREQUENCIES", "FACTOR",  "MULTIRESPONSE",
    "TTEST",     "ANOVA",     "BREAKDOWN",   "LIST",    "CORRELATE",   "LOGIT",   "DISCRIMINANT",
    "CLUSTER",   "CONJOINT",  "CANONICAL",   "MAP",     "XBAR",        "EXPLORE", "SMOOTH",
    "ADJUST",    "ARIMA"};
constexpr int kPlainCommandNames = 32;
} // namespace

void BuildKeywordTable() {
    ProcedureState& s = Procedure();
    int count = s.TimeSeriesSyntax == -1 ? static_cast<int>(kFirstWords.size()) : kPlainFirstWords;
    for (int i = 0; i < count; ++i)
        s.FirstWordTable[i + 1] = kFirstWords[i];
    s.FirstWordCount = count;
}

void BuildReservedWordTable() {
    ProcedureState& s = Procedure();
    for (size_t i = 0; i < kReserved.size(); ++i)
        s.ReservedWords[i + 1] = kReserved[i];
    s.ReservedWordCount = static_cast<int>(kReserved.size());
}

void BuildCommandNameTable() {
    ProcedureState& s = Procedure();
    int count = s.TimeSeriesSyntax == -1 ? static_cast<int>(kCommandNames.size()) : kPlainCommandNames;
    for (int i = 0; i < count; ++i)
        s.CommandNameTable[i + 1] = kCommandNames[i];
    s.CommandNameCount = count;
}

void FillInterpreterMessages() {
    ProcedureState& s = Procedure();
    auto& m = s.InterpreterMessages;
    m[1] = "Format required for new variable creation or misspelled variable name.";
    m[2] = "The maximum number of variables is 2000.";
    m[3] = "";
    m[4] = "Variable name cannot begin with a number.";
    m[5] = "Variable names cannot be of the form:  Vnnn";
    m[6] = "";
    m[7] = "Variable names are limited to " + IntegerText(s.MaxNameLength) + " characters.";
    m[8] = "Insufficient field width for decimal formatting.";
    m[9] = "Invalid variable.";
    m[10] = "Invalid variable list.";
    m[11] = "Missing parenthesis.";
    m[12] = "Only one # allowed per procedure.";
    m[13] = "Missing equation.";
    m[14] = "Missing equals sign.";
    m[15] = "Undefined variable name: ";
    m[16] = "Invalid variable number: ";
    m[17] = "Mismatched quotes.";
    m[18] = "Mismatched parentheses.";
    m[19] = "Non-numeric character in IF...THEN command.";
    m[20] = "Equation ends abruptly.";
    m[21] = "Non-numeric variable #";
    m[22] = "Missing independent variable.";
    m[23] = "# symbol not allowed for ";
    m[24] = "Too many variables in list.";
    m[25] = "Too many variables in list.";
    m[26] = "Variable type must be 'A' or 'N'.";
    m[27] = "";
    m[28] = "Calculated variable must be numeric.";
    m[29] = "New variable name must be specified.";
    m[30] = "Duplicate variable name ";
    m[31] = "RECODE";
    m[32] = "COMPUTE";
}

const std::string& Msg(int slot) {
    ProcedureState& s = Procedure();
    if (s.InterpreterMessages[kMsgInvalidVariable].empty()) FillInterpreterMessages();
    return s.InterpreterMessages.at(static_cast<size_t>(slot));
}

int FindFirstWord(std::string_view line) {
    const ProcedureState& s = Procedure();
    std::string upper = compiler_text::Upper(line);
    for (int i = 1; i <= s.FirstWordCount; ++i)
        if (compiler_text::StartsWith(upper, s.FirstWordTable[i])) return i;
    return 0;
}

int FindCommandName(std::string_view entry) {
    const ProcedureState& s = Procedure();
    for (int i = 1; i <= s.CommandNameCount; ++i)
        if (entry == s.CommandNameTable[i]) return i;
    return 0;
}

bool IsReservedWord(std::string_view name) {
    std::string upper = compiler_text::Upper(name);
    for (const char* word : kReserved)
        if (upper == word) return true;
    return false;
}
