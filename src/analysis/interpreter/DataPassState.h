#pragma once
// The state of the data preparation pass: what it reads from the compiled
// commands, the record program it runs for every record, the series command,
// the field layout of the study and the work study's names. One program-wide
// instance; a pass clears it at its start, except the settings at the end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/interpreter/FormulaEvaluator.h"
#include "base/SafeFile.h"
#include "base/ThreadBound.h"
#include "study/DataFileReader.h"

inline constexpr int kFieldLayoutSize = 2002;    // variables 0..2001
inline constexpr int kLetEntriesSize = 152;      // entries 1..151
inline constexpr int kStackEntriesSize = 7;      // entries 1..6
inline constexpr int kSeriesVariablesSize = 152; // entries 1..151
inline constexpr int kDummyValueLimit = 150;
inline constexpr int kNoDecimals = 255;

struct FieldLayoutEntry {
    int decimals = kNoDecimals; // 255: the format has no "."
    int start = 0;              // 1-based column
    int width = 0;
    int numeric = 0; // 1 for an "N" format
};

enum SeriesCommandCode : int {
    kSeriesNone = 0,
    kSeriesLag = 2,
    kSeriesDifference = 3,
    kSeriesRsum = 4,
    kSeriesDummy = 5,
    kSeriesNormalize = 6,
    kSeriesWeight = 7,
};

// A RECODE command read once per pass: its variables and its groups.
struct RecodeGroup {
    std::string from; // FROM, blanks trimmed
    bool range = false;
    bool low = false;  // LOW is LO
    bool high = false; // HIGH is HI
    std::string lowText;
    std::string highText;
    double fromValue = 0;
    double lowValue = 0;
    double highValue = 0;
    std::string to; // TO, blanks trimmed
};
struct RecodeVariable {
    int number = 0;
    // Each group's TO fitted to the variable's field, as made for this width
    // and kind.
    size_t width = 0;
    bool numeric = false;
    bool fitted = false;
    // Fitted while the program is fixed: the field's width and kind no
    // longer change in this pass.
    bool fittedFixed = false;
    std::vector<std::string> to;
};
struct CompiledRecode {
    std::string variablesEntry; // the entries it was read from
    std::string groupsEntry;
    std::vector<RecodeVariable> variables;
    std::vector<RecodeGroup> groups;
    // The groups for a numeric variable: group g takes a value x when
    // lows[g] <= x <= highs[g] (LO and HI as infinities; never for a FROM
    // that is blank), and a blank field goes to group blankGroup (the first
    // whose FROM is blank; groups.size() when none is).
    std::vector<double> lows;
    std::vector<double> highs;
    size_t blankGroup = 0;
};

// One comparison of a condition read once per pass.
struct ConditionItem {
    bool blank = false;
    double value = 0;
    std::string trimmed;
};
struct ConditionReference {
    int variable = 0;
    bool numeric = false;
    bool readable = false; // a field is read (else the left value is empty)
};
struct CompiledComparison {
    std::string leftEntry; // the entries it was read from
    std::string operatorEntry;
    std::string rightEntry;
    int variableCount = 0; // VariableCount when it was read
    int op = 0;
    bool literalLeft = false;   // a number or a text on the left
    bool rightVariable = false; // the right side is a field of the record
    int rightNumber = 0;
    std::string right; // the right side, blanks trimmed
    bool rightBlank = false;
    double rightValue = 0;
    std::vector<ConditionItem> items; // "=" and "<>": the values of the list
    std::vector<ConditionReference> references;
};

// What a record program entry says, for the dispatch.
enum class ProgramWord : unsigned char {
    Other,
    Empty,
    Let,
    Stack,
    Recode,
    Compute,
    RecodeIf,
    ComputeIf,
    SelectIf,
    RejectIf,
    Average,
    Sum,
    Count,
    Else,
    And,
    Or,
    None,
};
ProgramWord ProgramWordOf(const std::string& entry);

struct DataPassState {
    // --- Read from the compiled commands ------------------------------------
    std::vector<std::string> RecordProgram; // entry 0 unused; ends at the first empty entry
    // RecordProgram entries that hold values only, never a variable (a
    // RECODE's groups).
    std::vector<size_t> ValueEntries;
    std::array<std::string, kLetEntriesSize> LetEntries;
    int LetCount = 0;
    std::array<std::string, kStackEntriesSize> StackEntries;
    int StackCount = 0;
    int SeriesCommand = kSeriesNone;
    std::array<int, kSeriesVariablesSize> SeriesVariables{};
    int SeriesVariableCount = 0;
    std::string SeriesArgument;
    std::string WeightSpec;
    bool WeightWithoutSpec = false;
    std::string DummySource;
    double SelectFirst = 0;
    double SelectLast = 0;
    bool SelectToEnd = false; // "5-": no upper limit
    double RejectFirst = 0;
    double RejectLast = 0;
    bool RejectToEnd = false;
    bool WriteGiven = false;
    std::string WriteTarget;
    bool ConditionalSelection = false; // a SELECT-IF or REJECT-IF was seen
    int SortOnly = 0;

    // --- Work study ---------------------------------------------------------
    std::string WorkDataPath;
    std::string WorkCodebookPath;
    std::array<FieldLayoutEntry, kFieldLayoutSize> FieldLayout{};
    // Position of each study variable in the work study (0: left out).
    std::array<int, kFieldLayoutSize> VariableNumberMap{};
    int NextWorkVariableNumber = 1;
    std::array<std::string, kFieldLayoutSize> QuestionOverrides;

    // --- DUMMY and NORMALIZE ------------------------------------------------
    std::vector<std::string> DummyValues; // entry 0 unused
    int DummyValueCount = 0;
    bool DummyNumeric = false;
    int FirstDummyVariable = 0;
    std::array<double, kSeriesVariablesSize> NormalizeMeans{};
    std::array<double, kSeriesVariablesSize> NormalizeDeviations{};
    std::array<int32_t, kSeriesVariablesSize> NormalizeCounts{};

    // --- Record loop --------------------------------------------------------
    // Per variable number: the values stored into it whose whole digits did
    // not fit its field, so that it was left blank.
    std::vector<int64_t> UnfitValues;
    int64_t RecordNumber = 0;
    int64_t WrittenCount = 0;
    // The data file's lines the work records came from, while each line
    // gives at most one record in order (entry i for line i + 1).
    std::vector<bool> KeptLines;
    bool KeptInOrder = true;
    bool EndedEarly = false; // the selection ended before the data file did
    size_t Cursor = 1;       // RecordProgram entry being read
    int ResultFlag = 1;      // 1 true/valid; conditions and formulas report here
    bool ElseFlag = false;
    // The last comparison's operator code and kind (1 > 2 >= 3 < 4 <= 5 = 6 <> 7 ==).
    int ConditionOperator = 0;
    bool ConditionNumeric = false;
    std::string OutputLine; // the record as BuildOutputRecord assembled it

    // --- The record program read once per pass, by program entry -----------
    // Set while the pass runs the program over the records: the entries no
    // longer change, so what was read from them needs no check.
    bool ProgramFixed = false;
    std::vector<ProgramWord> ProgramWords;
    // The work record's fields in order (variable, width, right-justified),
    // and its length, while the program is fixed.
    struct OutputField {
        int variable = 0;
        size_t width = 0;
        bool numeric = false;
        // Taken from the data file's line as it stands (LineFields): `start`
        // its 0-based column there; `runWidth` and `runCount` the bytes and
        // fields of the run it opens of such fields that follow each other
        // both in the line and in the work record.
        bool fromLine = false;
        size_t start = 0;
        size_t runWidth = 0;
        size_t runCount = 0;
    };
    std::vector<OutputField> OutputFields;
    size_t OutputLength = 0;
    // The same record as the bytes each piece puts at its place in it (`to`,
    // 0-based): the runs of line fields copied from the line (`from`), and
    // the other fields from the work list; for a line at least
    // LineCopiesEnd bytes long, where every run is whole in the line.
    struct LineCopy {
        size_t to = 0;
        size_t from = 0;
        size_t width = 0;
    };
    struct ValueField {
        size_t to = 0;
        size_t width = 0;
        int variable = 0;
        bool numeric = false;
    };
    std::vector<LineCopy> LineCopies;
    std::vector<ValueField> ValueFields;
    size_t LineCopiesEnd = 0;
    // The digits SplitRecordFields last put in field 0 and the record number
    // they show (-1: none yet): the next record's are these plus one.
    std::array<char, 24> RecordNumberDigits{};
    size_t RecordNumberLength = 0;
    int64_t RecordNumberShown = -1;
    std::vector<std::unique_ptr<CompiledFormula>> Formulas;
    std::vector<std::unique_ptr<CompiledRecode>> Recodes;
    std::vector<std::unique_ptr<CompiledComparison>> Comparisons;
    // COMPUTE, AVERAGE, SUM and COUNT targets, while the program is fixed.
    struct Target {
        bool read = false;
        bool valid = false;
        int variable = 0;
        int decimals = -1;
    };
    std::vector<Target> Targets;
    // A COMPUTE by the program entry of its target, while the program is
    // fixed: the target, its field's width and the formula.
    struct ComputeStep {
        bool read = false;
        bool valid = false;
        int variable = 0;
        int decimals = -1;
        int width = 0;
        const CompiledFormula* formula = nullptr;
    };
    std::vector<ComputeStep> Computes;
    // AVERAGE, SUM and COUNT variable lists, while the program is fixed.
    struct AggregateList {
        bool read = false;
        std::vector<int> variables;
    };
    std::vector<AggregateList> AggregateLists;
    // The study fields cut from each record (all of them when CutAll): the
    // variable and its 0-based start and width in the line.
    struct CutField {
        size_t variable = 0;
        size_t start = 0;
        size_t width = 0;
    };
    std::vector<CutField> CutFields;
    size_t CutEnd = 0; // a line this long holds every cut field whole
    bool CutAll = true;
    // Study variables (by number) that no command reads or writes and the
    // work record carries: their bytes go from the data file's line straight
    // into the work record, as cutting and writing them would put them, and
    // they are not cut. Only while no series command runs.
    std::vector<char> LineFields;
    // The data file's line of the current record while the record loop runs.
    std::string_view CurrentLine;
    // The work list the record loop fills (the procedure's), while it runs.
    std::vector<std::string>* Fields = nullptr;

    // --- Series commands ----------------------------------------------------
    std::vector<std::vector<std::string>> LagQueue; // oldest first
    std::vector<std::string> DifferenceQueue;       // work records, oldest first
    std::array<double, kSeriesVariablesSize> RunningSums{};
    // The work data file while the record loop writes it.
    std::unique_ptr<SafeFileWriter> WorkDataFile;
    // Work records WriteOutputRecord has made and not yet handed to
    // WorkDataFile (the first WorkBatchUsed bytes).
    std::vector<char> WorkBatch;
    size_t WorkBatchUsed = 0;

    // --- Set by the caller, kept across passes ------------------------------
    // Memory the sort may hold (records and their keys) before it spills
    // sorted runs to disk.
    size_t SortMemoryBudget = size_t{32} << 20;
    // Seed of the pass's random numbers (WEIGHT fractions, RND); when unset,
    // each pass seeds from the clock.
    bool FixedSeedGiven = false;
    uint64_t FixedSeed = 0;
    // Read the record program's entries again for every record, as text, and
    // cut every field: the reference that reading them once per pass is
    // tested against.
    bool ReadProgramPerRecord = false;
    // Run control: polled between records (true ends the pass as stopped),
    // and told how far the reading of the data file has come.
    std::function<bool()> StopHook;
    std::function<void(const DataFileProgress&)> ProgressHook;

    // --- Set by the pass ----------------------------------------------------
    bool Stopped = false; // the last pass ended on a stop request
};

// The program-wide instance (inline: the record loop asks for it often).
inline DataPassState& DataPass() {
    if (DataPassState* bound = ThreadBound<DataPassState>::Get()) return *bound;
    static DataPassState state;
    return state;
}
// Clears what one pass fills; the caller's settings stay.
void ClearDataPass();
// Back to a freshly started program (tests).
void ResetDataPass();

// Field v of the current record in the work list; an empty scratch text for a
// number outside the list.
std::string& ProcedureWorkListField(int v);
inline std::string& WorkListField(int v) {
    // The record loop's list at hand while it runs.
    if (std::vector<std::string>* fields = DataPass().Fields;
        fields && v >= 0 && static_cast<size_t>(v) < fields->size())
        return (*fields)[static_cast<size_t>(v)];
    return ProcedureWorkListField(v);
}

// The text less the blanks around it (TrimBlanks, here for the record loop).
inline std::string_view TrimFieldBlanks(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && text[first] == ' ')
        ++first;
    while (last > first && text[last - 1] == ' ')
        --last;
    return text.substr(first, last - first);
}

// The word of program entry i (an empty entry past the end); read from the
// entry itself while the program is not fixed.
ProgramWord ReadProgramWordAt(size_t i);
inline ProgramWord ProgramWordAt(size_t i) {
    const DataPassState& d = DataPass();
    if (d.ProgramFixed) return i < d.ProgramWords.size() ? d.ProgramWords[i] : ProgramWord::Empty;
    return ReadProgramWordAt(i);
}
// Reads the words of the record program once; the program stays as it is
// until the pass ends.
void FixRecordProgram();

// Puts the pass's stop and progress hooks on a reader of the data file.
void WatchDataPass(DataFileReader& reader);
// After a reader's last record: false with the reason when it ended on a
// read failure or a stop request (then Stopped is set).
bool ReadingEnded(const DataFileReader& reader, std::string& error);
