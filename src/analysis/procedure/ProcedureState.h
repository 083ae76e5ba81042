#pragma once
// The procedure being compiled and run: where its text came from, which study
// and data file it uses, which procedure it runs on which variable lists, how
// far its passes have gone, and the compiled commands the data pass executes.
// One program-wide instance; the compiler, the data pass, the run loop and the
// statistical routines all read and write the same values in turn.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Table sizes (highest usable index + 1).
inline constexpr int kMaxProcedureLines = 500;
inline constexpr int kProcedureLinesSize = kMaxProcedureLines + 1; // entries 0..500
inline constexpr int kCompiledCommandsSize = 5003;                 // entries 0..5002
inline constexpr int kCompiledCommandLimit = 4000;                 // emptied before each compile
inline constexpr int kLabelsTableSize = 152;                       // entries 0..151
inline constexpr int kTempFileListSize = 52;                       // entries 0..51
inline constexpr int kAnovaFactorsSize = 5;                        // entries 0..4
inline constexpr int kFirstWordTableSize = 61;                     // entries 1..60
inline constexpr int kInterpreterMessageCount = 32;                // slots 1..32
inline constexpr int kWorkListSize = 5003;                         // entries 0..5002
inline constexpr int kSpecialVariableNumber = 2001;
inline constexpr int kMaxNameLength = 50;

// ProcedureType codes; the comment is the name written into CompiledCommands.
enum ProcedureTypeCode : int {
    kProcDataOnly = -1, // data commands only
    kProcNone = 0,
    kProcRegress = 1,        // "REGRESS"
    kProcStepwise = 2,       // "STEPWISE" (also from MU)
    kProcProbit = 3,         // "PROBIT"
    kProcPca = 4,            // "PCA"
    kProcCrosstabs = 5,      // "CROSSTABS"
    kProcDescriptive = 6,    // "DESCRIPTIVE"
    kProcBanners = 7,        // "BANNERS"
    kProcBreakdown = 8,      // "BREAKDOWN"
    kProcFrequencies = 9,    // "FREQUENCIES"
    kProcFactor = 10,        // "FACTOR"
    kProcMultiResponse = 11, // multiple-response frequencies (set by the data pass)
    kProcTTest = 12,         // "TTEST"
    kProcAnova = 13,         // "ANOVA"
    kProcCorrelate = 14,     // "CORRELATE"
    kProcList = 15,          // "LIST"
    kProcXbar = 16,          // "XBAR"
    kProcExplore = 17,       // "EXPLORE"
    kProcSmooth = 18,        // "SMOOTH"
    kProcAdjust = 19,        // "ADJUST"
    kProcArima = 20,         // "ARIMA"
    kProcLogit = 21,         // "LOGIT"
    kProcDiscriminant = 22,  // "DISCRIMINANT"
    kProcCluster = 23,       // "CLUSTER"
    kProcCanonical = 25,     // "CANONICAL"
    kProcMap = 26,           // "MAP"
};

// The full procedure name for a type code ("" for 0, -1, 11 and 24).
std::string ProcedureTypeName(int procedureType);

struct ProcedureState {
    // --- Procedure text and positions ---------------------------------------
    std::string EditorText; // the analysis window's text, ending with a ".." line
    int CurrentProcedure = 1;
    // Entries 1..ProcedureLineCount used; the compiler rewrites them in place.
    std::array<std::string, kProcedureLinesSize> ProcedureLines;
    int ProcedureLineCount = 0;
    int MaxProcedureLines = kMaxProcedureLines;
    // 1-based positions in the analysis window's text.
    int64_t ProcedureStart = 1;
    int64_t ProcedureLength = 0;
    int64_t ProcedureStartCaret = 1;
    int ProcedureLineNumber = 0;
    int ErrorLine = 0;

    // --- Run state ----------------------------------------------------------
    int SyntaxTestPass = 0; // -1 during the syntax-test pass
    int PassCount = 0;
    int PassesDone = 0;
    int NeedsDataPass = 0;
    int TimeSeriesSyntax = -1;

    // --- Procedure identity, texts and options ------------------------------
    int ProcedureType = 0;
    std::string ProcedureCode;
    std::string AnalysisName;
    std::string TOCEntry;
    std::string ProcedureTitle;
    std::string SavedProcedureTitle;
    std::string HeadingText;
    std::string FootnoteText;
    std::string ProcedureOptions; // upper case outside quotes, each part with its leading blank
    std::string WeightVariable;   // variable number as text; empty = unweighted
    int SortActive = 0;
    int TTestIndependent = 0; // 1 independent groups, 0 matched pairs
    std::string DefaultListRequest;

    // --- Study and data files -----------------------------------------------
    std::string StudyStem; // folder, separator and study name without extension
    std::string StudyStemUpper;
    std::array<std::string, 2> CodebookPaths; // 0: what the routines read; 1: the study's own
    std::string ProcedureDataFile;
    std::string DataPath;
    std::string SavedDataPath;
    // The lines of the study's data file (SavedDataPath) that the work data
    // file holds, one record each in order, when the data pass left some
    // out: entry i for line i + 1, lines past the end not held. Empty when
    // the work data file holds every line (or there is none).
    std::vector<bool> WorkFileLines;
    // When the work data file was sorted: a file with, for each of its
    // records in order, the 0-based number it had before the sort (4-byte
    // native integers); before the sort the records were the lines that
    // WorkFileLines names, or every line. Empty when not sorted.
    std::string WorkFileOrderPath;
    // The work data file was sorted from records that were not the study's
    // lines one for one (STACK, LAG, WEIGHT): nothing computed from it can
    // be put back on the study's lines.
    bool WorkFileUntraceable = false;
    int SaveToDataFile = 0;
    int VariableCount = 0;
    int StudyVariableCount = 0;
    std::array<int, 2001> VarOriginalNumbers{};
    std::string RunChainFile;
    std::string RunResultsFile;
    // The run's batch results file (a run choice), which a RUN without a
    // results file of its own keeps.
    std::string BatchResultsFile;
    int KeepTableOfContents = 0;
    // Quick codebooks of the syntax-test pass, entries 1..TempFileCount.
    // They are private working files; QuickCodebookStudies names the study
    // (path without extension) that each one stands for.
    std::vector<std::string> TempFileList = std::vector<std::string>(kTempFileListSize);
    std::vector<std::string> QuickCodebookStudies = std::vector<std::string>(kTempFileListSize);
    int TempFileCount = 0;
    std::string QuickCodebookFolder; // private folder of this run's quick codebooks
    // Lines of the extracted procedure beyond MaxProcedureLines (refused by the compile).
    int ProcedureLinesDropped = 0;

    // --- Variable lists (numbers separated by commas, no blanks, no "V") ----
    std::string VariableList1;
    std::string VariableList2;
    std::string VariableList3;
    std::string ProcedureVarList;
    std::string CurrentVariable1;
    std::string CurrentVariable2;
    int List1Count = 0;
    int List2Count = 0;
    int List1Index = 0;
    int List2Index = 0;
    int ListSlot = 0;
    int LabelsCount = 0;
    std::array<std::string, kLabelsTableSize> LabelsLists;
    std::array<std::string, kLabelsTableSize> LabelsTexts;
    std::array<std::string, kAnovaFactorsSize> AnovaFactors;

    // --- Compiled commands and tables ---------------------------------------
    // Entry 0 unused; a command is its full name followed by its parameter
    // entries; the list ends at the first empty entry.
    std::array<std::string, kCompiledCommandsSize> CompiledCommands;
    int SharedIndex = 1;
    int CompiledCommandLimit = kCompiledCommandLimit;
    int CommandCursor = 0;
    std::array<std::string, 64> CommandNameTable; // entries 1..CommandNameCount
    int CommandNameCount = 0;
    std::array<std::string, kFirstWordTableSize> FirstWordTable;
    int FirstWordCount = 0;
    std::array<std::string, 16> ReservedWords; // entries 1..ReservedWordCount
    int ReservedWordCount = 0;
    // Scratch list used from entry 1 (the name table from entry 0); grows as needed.
    std::vector<std::string> WorkList = std::vector<std::string>(kWorkListSize);
    int WorkListCount = 0;
    std::array<std::string, kInterpreterMessageCount + 1> InterpreterMessages; // slots 1..32
    int MaxNameLength = kMaxNameLength;
    int SpecialVariableNumber = kSpecialVariableNumber;
    std::string QuoteChar = "\"";

    // --- What a routine leaves for the run loop -----------------------------
    // Handling of saved or coded variables: 1 never merge, 2 ask, 3 merge.
    int PredictFileWritten = 0; // -1: a prediction model file was written
    int SavedVariablesWritten = 0;
    std::string SavedVariablesPath; // the saved variables study, without extension
    int SavedVariablesHandling = 2;
    int VerbatimCodingRun = 0;
    std::string VerbatimFileBase;
    int VerbatimFileHandling = 2;
};

// The program-wide procedure state.
ProcedureState& Procedure();
// Back to a freshly started program (tests).
void ResetProcedureState();
// What every full compile (PassCount 0) clears: the type, lists, options,
// labels, sort flag, data-pass flag, and every CompiledCommands entry.
void ClearProcedureForCompile(ProcedureState& state);
// Forgets which study lines the work data file holds, and in what order,
// removing the order file.
void ForgetWorkFileLines(ProcedureState& state);
