/*
 * Gives each frequency test a ten-record study with eight variables, and plays the compiler's part
 * between passes. List lays out the variable list, Run starts a new run on the first variable, and
 * NextPass continues that same run with the next one. All of them work on the shared procedure
 * state, so List comes before Run and Run before NextPass.
 */
#include "FrequencyFixture.h"

#include "analysis/procedures/frequencies/Frequencies.h"
#include "analysis/procedures/frequencies/FrequencyScan.h"

namespace {

// Fixed columns, so the blanks count: the first record splits into ID 1, Q 1, W 1.5, A1 1, A2 2,
// D1 Y, D2 N and CITY Oslo. Record 5 leaves Q blank as the missing case.
constexpr const char* kRecords[] = {
    "  111.512YNOslo    ", "  221.03 NNBergen  ", "  312.0  YYOslo    ", "  430.511NY{Ann}   ",
    "  5 1.02 YNOslo    ", "  621.0  NNBergen  ", "  711.042YNOslo    ", "  842.531NNTroms\xf8  ",
    "  920.523YYBergen  ", " 1011.0  NNOslo    ",
};

} // namespace

void FrequencyFixture::SetUp() {
    ProcedureRunTest::SetUp();
    // The scan store outlives a test, so a scan left by one would otherwise reach the next.
    ResetFrequencyScans();
    settings.SigPrecision = 3;
    settings.NoValueLabel = "(no label)";
    settings.PlusMinusSymbol = "+/-";
    settings.GraphWordPercent = "Percent";
    settings.GraphWordCount = "Count";
    settings.GraphNEquals = "n=";

    // Q code 4 has no label and D2 no question, which lets tests see the bare code and name
    // printed.
    const struct {
        const char* name;
        const char* format;
        int start;
        const char* question;
        const char* labels;
    } variables[] = {
        {"ID", "N3", 1, "Respondent", ""},
        {"Q", "N1", 4, "Is the service good?", "1=Yes^^2=No^^3=Maybe^^"},
        {"W", "N3.1", 5, "Weight", ""},
        {"A1", "N1", 8, "Reasons to buy", "1=Price^^2=Quality^^3=Service^^"},
        {"A2", "N1", 9, "Second reason", "1=Price^^2=Quality^^3=Service^^"},
        {"D1", "A1", 10, "Uses e-mail", ""},
        {"D2", "A1", 11, "", ""},
        {"CITY", "A8", 12, "City {of} residence", ""},
    };
    int n = 0;
    for (const auto& v : variables) {
        // Variable numbers count from 1, so slot 0 stays unfilled.
        ++n;
        const auto k = static_cast<std::size_t>(n);
        codebook->VarNames[k] = v.name;
        codebook->VarFormats[k] = v.format;
        codebook->VarStartColumns[k] = v.start;
        codebook->VarQuestions[k] = v.question;
        codebook->VarResponses[k] = v.labels;
        procedure->VarOriginalNumbers[k] = n;
    }
    codebook->VarCount = static_cast<int16_t>(n);
    std::vector<std::string> records(std::begin(kRecords), std::end(kRecords));
    Data(records);
    procedure->HeadingText = "Satisfaction survey";
    procedure->ProcedureType = 9;
}

void FrequencyFixture::TearDown() {
    ResetFrequencyScans();
    ProcedureRunTest::TearDown();
}

void FrequencyFixture::Data(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& r : records)
        text += r + "\r\n";
    // Rewrites the same file on each call; a test can change the data between passes this way.
    procedure->DataPath = project.Write("Sat.dat", text + "\x1a");
}

void FrequencyFixture::List(const std::vector<int>& numbers) {
    ProcedureState& s = *procedure;
    s.ProcedureVarList.clear();
    for (std::size_t i = 0; i < numbers.size(); ++i)
        s.ProcedureVarList += (i > 0 ? "," : "") + std::to_string(numbers[i]);
    // The list must not be empty. For {2,8,1} the current variable is 2, "8,1" remains, and the
    // index already points at item 2.
    s.CurrentVariable2 = std::to_string(numbers.front());
    const std::size_t comma = s.ProcedureVarList.find(',');
    s.VariableList2 = comma == std::string::npos ? std::string() : s.ProcedureVarList.substr(comma + 1);
    s.List2Count = static_cast<int>(numbers.size());
    s.List2Index = 2;
    s.PassCount = 1;
    s.PassesDone = 0;
}

std::string FrequencyFixture::Run(const std::string& options) {
    procedure->ProcedureOptions = options;
    NewRun();
    // The stop goes to the run just made, so it has to follow NewRun.
    if (stopBefore) run->Control.RequestStop();
    RunFrequencies(*run);
    ReadResults();
    return run->Errors.ErrorMessage;
}

std::string FrequencyFixture::NextPass() {
    ProcedureState& s = *procedure;
    // What the compiler does on a later pass.
    ++s.PassCount;
    // The procedure may move the index itself: 999 ends the command, while -999 lets the remaining
    // list go on.
    if (s.List2Index > s.List2Count) {
        s.PassCount = 0;
        s.PassesDone = -1;
        return "done";
    }
    const std::size_t comma = s.VariableList2.find(',');
    s.CurrentVariable2 = s.VariableList2.substr(0, comma);
    s.VariableList2 = comma == std::string::npos ? std::string() : s.VariableList2.substr(comma + 1);
    ++s.List2Index;
    run->Errors.Clear();
    RunFrequencies(*run);
    ReadResults();
    return run->Errors.ErrorMessage;
}
