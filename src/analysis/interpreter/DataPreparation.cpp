// The data preparation pass: the command scan, the record loop, the end of
// the data and the skipped-procedure notice.

#include "analysis/interpreter/DataPreparation.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/interpreter/DataFileSort.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedure/RunContext.h"
#include "base/MessageText.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/RtfText.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

namespace {

constexpr double kNoLimit = std::numeric_limits<double>::infinity();
const char* const kNoCases = "No Cases Selected";

// The pass ends here with the reason in ErrorMessage.
struct PassFailure {};

// Copies n bytes; the short texts of fields without a call: two loads and
// two stores that may overlap, reading and writing only the n bytes.
inline void CopyText(char* to, const char* from, size_t n) {
    if (n >= 8 && n <= 16) {
        uint64_t head = 0, tail = 0;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head = 0, tail = 0;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0 && n < 4) {
        const char first = from[0], middle = from[n / 2], last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    } else if (n > 16) {
        std::memcpy(to, from, n);
    }
}

// Puts n blanks at `to`, as CopyText puts n bytes.
inline void FillBlanks(char* to, size_t n) {
    if (n >= 8 && n <= 16) {
        constexpr uint64_t kBlanks = 0x2020202020202020ULL;
        std::memcpy(to, &kBlanks, 8);
        std::memcpy(to + n - 8, &kBlanks, 8);
    } else if (n >= 4 && n < 8) {
        constexpr uint32_t kBlanks = 0x20202020U;
        std::memcpy(to, &kBlanks, 4);
        std::memcpy(to + n - 4, &kBlanks, 4);
    } else if (n > 0 && n < 4) {
        to[0] = ' ';
        to[n / 2] = ' ';
        to[n - 1] = ' ';
    } else if (n > 16) {
        std::memset(to, ' ', n);
    }
}

// `field` holds `text` (a field's text or a number's digits).
inline void SetText(std::string& field, const char* text, size_t n) {
    field.resize(n);
    CopyText(field.data(), text, n);
}

[[noreturn]] void Fail(const std::string& reason) {
    Errors().ErrorMessage = reason;
    throw PassFailure{};
}

void ParseSeriesVariables(const std::string& entry) {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    SplitVariableList(entry);
    if (s.WorkListCount >= kSeriesVariablesSize)
        Fail("A series command may name at most " + NumberToText(kSeriesVariablesSize - 1) + " variables.");
    for (int i = 1; i <= s.WorkListCount; ++i)
        d.SeriesVariables[static_cast<size_t>(i)] =
            static_cast<int>(Int(Val(s.WorkList[static_cast<size_t>(i)])));
    d.SeriesVariableCount = s.WorkListCount;
    for (int i = 1; i <= d.SeriesVariableCount; ++i) {
        int v = d.SeriesVariables[static_cast<size_t>(i)];
        if (v < 1 || v > s.VariableCount)
            Fail("Invalid variable number in a series command: " + NumberToText(v));
    }
}

// "a-b" or "a-": the first and last record numbers.
void ParseRange(const std::string& entry, double& first, double& last, bool& toEnd) {
    size_t dash = entry.find('-');
    if (dash == std::string::npos) Fail("Invalid record range " + entry + ".");
    first = Val(entry);
    std::string tail = entry.substr(dash);
    toEnd = tail == "-";
    last = toEnd ? kNoLimit : Val(tail.substr(1));
}

struct AnalysisRow {
    const char* name;
    int type; // 0: unchanged
    const char* analysis;
    int entries;
};

constexpr AnalysisRow kAnalyses[] = {
    {"REGRESS", 1, "regr", 2},
    {"STEPWISE", 2, "mreg", 1},
    {"PROBIT", 3, "prob", 1},
    {"PCA", 4, "princomp", 1},
    {"CROSSTABS", 5, "crosstab", 2},
    {"DESCRIPTIVE", 6, "desc", 1},
    {"BANNERS", 7, "banners", 2},
    {"FREQUENCIES", 9, "freq", 1},
    {"FACTOR", 10, "factor", 1},
    {"MULTIRESPONSE", 11, "freq-mr", 1},
    {"ANOVA", 13, "anova", 0},
    {"BREAKDOWN", 8, "breakdn", 2},
    {"LIST", 15, "list", 1},
    {"CORRELATE", 14, "co", 1},
    {"LOGIT", 21, "logit", 1},
    {"DISCRIMINANT", 22, "discrim", 1},
    {"CLUSTER", 23, "cluster", 1},
    {"CONJOINT", 19, "conjoint", 1},
    {"CANONICAL", 25, "canon", 1},
    {"MAP", 26, "map", 1},
    {"XBAR", 16, "xbar", 1},
    {"EXPLORE", 0, "", 1},
    {"SMOOTH", 0, "", 1},
    {"ADJUST", 0, "", 1},
    {"ARIMA", 0, "", 1},
};

// The number of entries after a record command word at `first` that belong
// to it: its arguments, and for the -IF forms the condition (comparisons of
// three entries, connectors, "NONE") with the THEN and ELSE parts.
template <typename EntryAt> int RecordCommandArguments(const std::string& word, int first, EntryAt&& entry) {
    if (word == "LET" || word == "STACK") return 1;
    if (word == "RECODE" || word == "COMPUTE") return 2;
    if (word == "AVERAGE" || word == "SUM" || word == "COUNT") return 2;
    bool selects = word == "SELECT-IF" || word == "REJECT-IF";
    if (!selects && word != "RECODE-IF" && word != "COMPUTE-IF") return 0;
    int i = first;
    for (;;) {
        if (entry(i).empty() || entry(i + 1).empty() || entry(i + 2).empty())
            return i - first; // cut short: the record program reports it
        i += 3;
        while (entry(i) == "AND" || entry(i) == "OR")
            ++i;
        if (entry(i) == "NONE" || entry(i).empty()) break;
    }
    if (entry(i).empty()) return i - first;
    ++i; // "NONE"
    if (selects) return i - first;
    i += 2;
    if (entry(i) == "ELSE") i += 3;
    return i - first;
}

void ScanCommands() {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    auto entry = [&s](int i) -> const std::string& {
        static const std::string empty;
        return i >= 0 && i < kCompiledCommandsSize ? s.CompiledCommands[static_cast<size_t>(i)] : empty;
    };
    for (;;) {
        ++s.CommandCursor;
        const std::string current = entry(s.CommandCursor);
        if (current.empty()) break;
        if (FindCommandName(current) == 0) {
            d.RecordProgram.push_back(current);
            if (current == "LET") {
                if (d.LetCount + 1 >= kLetEntriesSize) Fail("Too many LET commands in one procedure.");
                d.LetEntries[static_cast<size_t>(++d.LetCount)] = entry(s.CommandCursor + 1);
            } else if (current == "STACK") {
                if (d.StackCount + 1 >= kStackEntriesSize) Fail("Too many STACK commands in one procedure.");
                d.StackEntries[static_cast<size_t>(++d.StackCount)] = entry(s.CommandCursor + 1);
            } else if (current == "SELECT-IF" || current == "REJECT-IF") {
                d.ConditionalSelection = true;
            }
            // A record command's own entries go with it unread, so that a
            // value such as "LIST" in a condition is never taken for a command.
            int arguments = RecordCommandArguments(current, s.CommandCursor + 1, entry);
            for (int k = 1; k <= arguments; ++k) {
                // RECODE's second entry is its groups of values.
                if (current == "RECODE" && k == 2) d.ValueEntries.push_back(d.RecordProgram.size());
                d.RecordProgram.push_back(entry(s.CommandCursor + k));
            }
            s.CommandCursor += arguments;
            continue;
        }
        const std::string a1 = entry(s.CommandCursor + 1);
        const std::string a2 = entry(s.CommandCursor + 2);
        int taken = 0;
        if (current == "WRITE") {
            d.WriteGiven = true;
            d.WriteTarget = a1;
            SplitVariableList(a2);
            int n = s.WorkListCount;
            for (int i = 1; i <= n && i <= 2000; ++i) {
                double v = Val(s.WorkList[static_cast<size_t>(i)]);
                if (v < 1 || v >= kFieldLayoutSize)
                    Fail("Invalid variable number in the WRITE list: " + s.WorkList[static_cast<size_t>(i)]);
                d.VariableNumberMap[static_cast<size_t>(v)] = i;
                s.VarOriginalNumbers[static_cast<size_t>(i)] = static_cast<int>(v);
            }
            d.NextWorkVariableNumber = n + 1;
            for (int i = n + 1; i <= 2000; ++i)
                s.VarOriginalNumbers[static_cast<size_t>(i)] = 0;
            taken = 2;
        } else if (current == "SELECT") {
            ParseRange(a1, d.SelectFirst, d.SelectLast, d.SelectToEnd);
            taken = 1;
        } else if (current == "REJECT") {
            ParseRange(a1, d.RejectFirst, d.RejectLast, d.RejectToEnd);
            taken = 1;
        } else if (current == "LAG" || current == "DIFFERENCE") {
            d.SeriesCommand = current == "LAG" ? kSeriesLag : kSeriesDifference;
            d.SeriesArgument = NumberToText(Val(a1));
            ParseSeriesVariables(a2);
            taken = 2;
        } else if (current == "RSUM" || current == "NORMALIZE") {
            d.SeriesCommand = current == "RSUM" ? kSeriesRsum : kSeriesNormalize;
            ParseSeriesVariables(a1);
            taken = 1;
        } else if (current == "DUMMY") {
            d.SeriesCommand = kSeriesDummy;
            d.DummySource = NumberToText(Val(a1));
            taken = 1;
        } else if (current == "WEIGHT") {
            d.SeriesCommand = kSeriesWeight;
            ParseSeriesVariables(a1);
            taken = 1;
            if (a2.find('(') != std::string::npos) {
                d.WeightSpec = a2;
                d.WeightWithoutSpec = false;
                taken = 2;
            } else {
                d.WeightSpec.clear();
                d.WeightWithoutSpec = true;
            }
        } else if (current == "SORT") {
            std::string variables = a2;
            if (!variables.empty() && (variables[0] == 'V' || variables[0] == 'v')) variables.erase(0, 1);
            s.VariableList3 = variables + "/x/" + a1 + "*EOS*" + s.VariableList3;
            s.SortActive = -1;
            taken = 2;
        } else if (current == "OPTIONS") {
            s.ProcedureOptions = a1;
            taken = 1;
        } else if (current == "TTEST") {
            bool independent = a1.find('(') != std::string::npos;
            s.ProcedureType = kProcTTest;
            s.AnalysisName = independent ? "tindep" : "tmatch";
            s.TTestIndependent = independent ? 1 : 0;
            taken = 2;
        } else {
            for (const auto& row : kAnalyses) {
                if (current == row.name) {
                    if (row.type != 0) {
                        s.ProcedureType = row.type;
                        s.AnalysisName = row.analysis;
                    }
                    taken = row.entries;
                    break;
                }
            }
        }
        s.CommandCursor += taken;
    }
    if (d.SelectFirst == 0 && d.SelectLast == 0) d.SelectLast = kNoLimit;
    if (d.RejectFirst == 0 && d.RejectLast == 0) d.RejectFirst = kNoLimit;
}

// Only the study's fields that a command may read or the work study carries
// are cut from each record: every number written in the record program may
// name a variable (a RECODE's groups aside: they hold values), and so may
// the series command's variables and the work study's. A field the work
// study carries that nothing else may name goes from the line into the work
// record as it stands, uncut, while no series command runs (they read and
// write the work records' fields themselves).
void ChooseFieldsToCut() {
    const ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    std::vector<char> used(static_cast<size_t>(kFieldLayoutSize), 0);
    auto use = [&used](double v) {
        if (v >= 1 && v < kFieldLayoutSize) used[static_cast<size_t>(v)] = 1;
    };
    for (size_t index = 0; index < d.RecordProgram.size(); ++index) {
        if (std::find(d.ValueEntries.begin(), d.ValueEntries.end(), index) != d.ValueEntries.end()) continue;
        const std::string& entry = d.RecordProgram[index];
        for (size_t i = 0; i < entry.size();) {
            if (entry[i] < '0' || entry[i] > '9') {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < entry.size() && entry[end] >= '0' && entry[end] <= '9')
                ++end;
            use(Val(std::string_view(entry).substr(i, end - i)));
            i = end;
        }
    }
    for (int i = 1; i <= d.SeriesVariableCount; ++i)
        use(d.SeriesVariables[static_cast<size_t>(i)]);
    use(Val(d.DummySource));
    std::vector<char> carried(static_cast<size_t>(kFieldLayoutSize), 0);
    for (int i = 1; i <= s.VariableCount && i <= 2000; ++i) {
        const int v = s.VarOriginalNumbers[static_cast<size_t>(i)];
        if (v >= 1 && v < kFieldLayoutSize) carried[static_cast<size_t>(v)] = 1;
    }
    d.CutFields.clear();
    d.CutEnd = 0;
    d.LineFields.assign(static_cast<size_t>(kFieldLayoutSize), 0);
    if (d.ReadProgramPerRecord) return;
    const bool fromLine = d.SeriesCommand == kSeriesNone;
    for (int v = 1; v <= s.StudyVariableCount && v < kFieldLayoutSize; ++v) {
        const auto index = static_cast<size_t>(v);
        if (!used[index] && carried[index] && fromLine) {
            d.LineFields[index] = 1;
        } else if (used[index] || carried[index]) {
            const FieldLayoutEntry& f = d.FieldLayout[index];
            d.CutFields.push_back({index, static_cast<size_t>(f.start > 0 ? f.start - 1 : 0),
                                   static_cast<size_t>(std::max(f.width, 0))});
            d.CutEnd = std::max(d.CutEnd, d.CutFields.back().start + d.CutFields.back().width);
        }
    }
    d.CutAll = false;
}

void WriteSkippedNotice(RunContext& run) {
    ProcedureState& s = run.Procedure;
    ResultsWriter& writer = run.Writer;
    ResultsWriterState& w = writer.State();
    const SettingsValues& settings = run.Settings;
    DataPass().WorkDataFile.reset();
    // A login name that is no safe file name never becomes a path.
    if (!IsSafeLoginName(SettingsFile().LoginName)) return;
    w.OutputPath = JoinPath(settings.ProjectPath, SettingsFile().LoginName + ".rtf");
    PrintOptions print = ParsePrintOptions(run);
    writer.InitResultsWriter();
    w.PageBottom = settings.PaperHeight - print.bottomMargin;
    w.PrintableWidth = settings.PaperWidth - print.leftMargin - print.rightMargin;
    w.ExpandedTitle = s.ProcedureTitle;
    run.TakePageTexts();
    if (!writer.OpenResultsFile(w.OutputPath)) return;
    writer.ReplaceHeadingFields(w.ExpandedTitle);
    writer.PrintResults(w.RTFPreamble);
    writer.PrintResults(w.PageHeadingRTF);
    writer.PrintResults("\\plain \\f0\\fs" + NumberToText(std::round(2.0 * settings.ResultsFontSize)) + " ");
    // Messages and procedure lines may hold "\", "{" or "}": they go in as text.
    if (Errors().ErrorMessage == kNoCases && settings.Mode == 1) {
        writer.PrintResults(EscapeRtfText(settings.NoResponseText));
        writer.EndLine();
    } else {
        writer.PrintResults("\\ul This procedure was skipped for the following reason:\\ulnone ");
        writer.EndLine();
        writer.EndLine();
        writer.PrintResults(EscapeRtfMessage(Errors().ErrorMessage));
        writer.EndLine();
        writer.EndLine();
        writer.PrintResults("\\ul Listing of procedure " + NumberToText(s.CurrentProcedure) + "\\ulnone ");
        writer.EndLine();
        writer.EndLine();
        for (int i = 1; i <= s.ProcedureLineCount && i < kProcedureLinesSize; ++i) {
            writer.PrintResults(EscapeRtfText(s.ProcedureLines[static_cast<size_t>(i)]));
            writer.EndLine();
        }
    }
    writer.FinishLastPage();
    writer.PrintResults("}\r\n");
    writer.CloseResultsFile();
}

void RecordLoop() {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    d.WorkDataFile = std::make_unique<SafeFileWriter>();
    if (FileResult r = d.WorkDataFile->Open(d.WorkDataPath); !r)
        Fail("Disk Error " + NumberToText(errno) + " while attempting to open " + d.WorkDataPath);
    d.RecordNumber = 0;
    d.WrittenCount = 0;
    DataFileReader in;
    if (!in.Open(s.DataPath)) Fail("Cannot open the data file " + s.DataPath + ": " + in.ErrorReason());
    WatchDataPass(in);
    FixRecordProgram();
    // The work list at hand for the commands while the loop runs.
    struct FieldsInUse {
        explicit FieldsInUse(DataPassState& pass, std::vector<std::string>& list) : d(pass) {
            d.Fields = &list;
        }
        ~FieldsInUse() {
            d.Fields = nullptr;
            d.CurrentLine = {};
        }
        DataPassState& d;
    } inUse(d, s.WorkList);
    std::string error;
    while (in.Next()) {
        ++d.RecordNumber;
        double n = static_cast<double>(d.RecordNumber);
        if (n < d.SelectFirst) continue;
        if (n > d.SelectLast) {
            --d.RecordNumber;
            d.EndedEarly = true;
            break;
        }
        if (n >= d.RejectFirst && (d.RejectToEnd || n <= d.RejectLast)) continue;
        d.CurrentLine = in.Record();
        SplitRecordFields(d.CurrentLine);
        d.ResultFlag = 1;
        bool failed = false;
        if (!RunRecordProgram(failed)) {
            if (failed) throw PassFailure{};
            continue;
        }
        if (!RunSeriesStep(in.Record(), error)) Fail(error);
    }
    if (!ReadingEnded(in, error)) Fail(error);
}

void EndOfData() {
    DataPassState& d = DataPass();
    std::string error;
    if (d.WrittenCount == 0) {
        d.WorkDataFile->Abort();
        Fail(kNoCases);
    }
    if (d.SeriesCommand == kSeriesLag && !FlushLagQueue(error)) Fail(error);
    if (!FlushWorkBatch(error)) Fail(error);
    if (FileResult r = d.WorkDataFile->Commit(); !r) Fail(r.Message);
    d.WorkDataFile.reset();
    if (!WriteWorkCodebook(error) || !InstallWorkStudy(error)) Fail(error);
}

void RunPass(RunContext& run) {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    s.MaxNameLength = kMaxNameLength;
    s.MaxProcedureLines = kMaxProcedureLines;
    s.CompiledCommandLimit = kCompiledCommandLimit;
    uint64_t seed = d.FixedSeed;
    if (!d.FixedSeedGiven) {
        LocalDateTime now = Platform().clock->Now();
        seed = static_cast<uint64_t>(DateSerial(now.date)) * 86400000ULL +
               static_cast<uint64_t>(Platform().clock->SecondsSinceMidnight() * 1000.0);
    }
    Platform().random->Seed(seed);
    BuildCommandNameTable();
    s.SortActive = 0;
    s.CommandCursor = 0;
    s.DefaultListRequest.clear();
    d.RecordProgram.assign(1, std::string());

    const std::string& login = SettingsFile().LoginName;
    if (!IsSafeLoginName(login)) Fail("The login name cannot be used in a file name.");
    const std::string project = Settings().ProjectPath;
    run.Writer.State().OutputPath = JoinPath(project, login + ".rtf");
    size_t sep = FindPathSeparator(s.CodebookPaths[0]);
    std::string folder = sep == 0 ? project : s.CodebookPaths[0].substr(0, sep - 1);
    d.WorkDataPath = JoinPath(folder, login + ".dat");
    d.WorkCodebookPath = JoinPath(folder, login + ".cod");

    ScanCommands();
    if (d.RecordProgram.size() <= 1 && s.SortActive != 0 && d.SeriesCommand < kSeriesLag) d.SortOnly = -1;
    if (!SelectWorkStudyVariables()) throw PassFailure{};
    for (int v = 1; v <= s.VariableCount && v < kFieldLayoutSize; ++v)
        ReadFieldLayout(v);
    ChooseFieldsToCut();
    std::string error;
    if (d.SeriesCommand == kSeriesNormalize && !RunNormalizePrepass(error)) Fail(error);
    if (d.SeriesCommand == kSeriesDummy && !RunDummyPrepass(error)) Fail(error);
    if (d.SortOnly != 0) {
        if (!WriteWorkCodebook(error) || !InstallWorkStudy(error)) Fail(error);
    } else {
        RecordLoop();
        EndOfData();
        // Saved variables need a line for every line of the study's data
        // file: which lines the work file holds, when it does not hold all.
        if (d.KeptInOrder && (d.EndedEarly || d.WrittenCount != d.RecordNumber ||
                              static_cast<int64_t>(d.KeptLines.size()) != d.RecordNumber))
            s.WorkFileLines = std::move(d.KeptLines);
    }
    s.CommandCursor = s.VariableCount;
    if (!s.AnalysisName.empty() && d.ConditionalSelection) {
        std::string code = s.AnalysisName.substr(0, 2);
        if (std::string("ex sm ad ar").find(code) != std::string::npos)
            Fail("Forecasting cannot be performed when IF-THEN... SELECT is specified.");
    }
    if (s.SortActive != 0) {
        // Where each sorted record came from, so that saved variables go
        // back to their own lines; a work file whose records are not the
        // study's lines one for one (STACK, LAG, WEIGHT) cannot be traced.
        std::string order;
        if ((d.SortOnly != 0 || d.KeptInOrder) && d.WorkDataPath.size() > 4)
            order = d.WorkDataPath.substr(0, d.WorkDataPath.size() - 4) + ".ord";
        s.SortActive = d.SortOnly;
        SortDataFile(order);
        if (Errors().ErrorFlag != 0) throw PassFailure{};
        s.WorkFileOrderPath = order;
        s.WorkFileUntraceable = order.empty();
    }
}

} // namespace

void SplitVariableList(std::string_view text) {
    ProcedureState& s = Procedure();
    auto& list = s.WorkList;
    for (size_t i = 1; i <= 2002 && i < list.size(); ++i)
        list[i].clear();
    list[0] = NumberToText(static_cast<double>(DataPass().RecordNumber));
    int count = 0;
    size_t from = 0;
    while (from < text.size()) {
        size_t comma = text.find(',', from);
        if (static_cast<size_t>(count + 1) >= list.size()) list.resize(static_cast<size_t>(count) + 2);
        list[static_cast<size_t>(++count)] = std::string(
            text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    s.WorkListCount = count;
}

void SplitRecordFields(std::string_view line) {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    auto& list = s.WorkList;
    char* const digits = d.RecordNumberDigits.data();
    size_t length = d.RecordNumberLength;
    if (d.RecordNumberShown >= 0 && d.RecordNumber == d.RecordNumberShown + 1) {
        // The last record's number plus one, on its digits.
        size_t i = length;
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0) {
            std::memmove(digits + 1, digits, length);
            digits[0] = '1';
            ++length;
        } else {
            ++digits[i - 1];
        }
    } else {
        length = static_cast<size_t>(
            std::to_chars(digits, digits + d.RecordNumberDigits.size(), d.RecordNumber).ptr - digits);
    }
    d.RecordNumberLength = length;
    d.RecordNumberShown = d.RecordNumber;
    SetText(list[0], digits, length);
    // The new variables start blank.
    const int lastNew = std::min(s.VariableCount, kFieldLayoutSize - 1);
    for (int v = s.StudyVariableCount + 1; v <= lastNew; ++v)
        list[static_cast<size_t>(v)].clear();
    list[static_cast<size_t>(kSpecialVariableNumber)].clear();
    auto cut = [&](int v) {
        const FieldLayoutEntry& f = d.FieldLayout[static_cast<size_t>(v)];
        size_t start = static_cast<size_t>(f.start > 0 ? f.start - 1 : 0);
        std::string& field = list[static_cast<size_t>(v)];
        if (start >= line.size()) {
            field.clear();
        } else {
            const std::string_view text = line.substr(start, static_cast<size_t>(std::max(f.width, 0)));
            SetText(field, text.data(), text.size());
        }
    };
    if (d.CutAll) {
        for (int v = 1; v <= s.StudyVariableCount && v < kFieldLayoutSize; ++v)
            cut(v);
        return;
    }
    if (line.size() >= d.CutEnd) {
        // Every field whole in the line: its bytes, without the checks below.
        for (const DataPassState::CutField& f : d.CutFields) {
            std::string& field = list[f.variable];
            if (field.size() != f.width) field.resize(f.width);
            CopyText(field.data(), line.data() + f.start, f.width);
        }
        return;
    }
    for (const DataPassState::CutField& f : d.CutFields) {
        std::string& field = list[f.variable];
        if (f.start >= line.size()) {
            field.clear();
        } else {
            const std::string_view text = line.substr(f.start, f.width);
            SetText(field, text.data(), text.size());
        }
    }
}

void ReadFieldLayout(int v) {
    if (v < 0 || v >= kFieldLayoutSize || v >= kCodebookTableSize) return;
    const CodebookTables& cb = Codebook();
    const std::string& format = cb.VarFormats[static_cast<size_t>(v)];
    FieldLayoutEntry& f = DataPass().FieldLayout[static_cast<size_t>(v)];
    f.start = cb.VarStartColumns[static_cast<size_t>(v)];
    f.width = format.size() > 1 ? static_cast<int>(Int(Val(format.substr(1)))) : 0;
    size_t point = format.find('.');
    f.decimals =
        point == std::string::npos ? kNoDecimals : static_cast<int>(Int(Val(format.substr(point + 1))));
    f.numeric = !format.empty() && format[0] == 'N' ? 1 : 0;
}

namespace {

// FillFixedOutputRecord for a line too short for some run of line fields:
// field by field, each line field as cutting it gives.
void FillFixedOutputRecordByField(const DataPassState& d, char* p) {
    std::vector<std::string>& list = d.Fields ? *d.Fields : Procedure().WorkList;
    std::memset(p, ' ', d.OutputLength);
    const std::string_view line = d.CurrentLine;
    const DataPassState::OutputField* const fields = d.OutputFields.data();
    const size_t count = d.OutputFields.size();
    for (size_t i = 0; i < count;) {
        const DataPassState::OutputField& f = fields[i];
        if (f.fromLine) {
            if (f.start + f.runWidth <= line.size()) {
                // Every field of the run whole in the line: its bytes as they stand.
                CopyText(p, line.data() + f.start, f.runWidth);
                p += f.runWidth;
                i += f.runCount;
                continue;
            }
            // What cutting the field gives, placed as its text would be.
            const std::string_view text =
                f.start >= line.size() ? std::string_view() : line.substr(f.start, f.width);
            CopyText(p + (f.numeric ? f.width - text.size() : 0), text.data(), text.size());
            p += f.width;
            ++i;
            continue;
        }
        ++i;
        std::string& value = static_cast<size_t>(f.variable) < list.size()
                                 ? list[static_cast<size_t>(f.variable)]
                                 : WorkListField(f.variable);
        if (value.size() > f.width) value.clear(); // too long for its field: a blank field
        CopyText(p + (f.numeric ? f.width - value.size() : 0), value.data(), value.size());
        p += f.width;
    }
}

// The work record at `p` (OutputLength bytes) while the program is fixed.
void FillFixedOutputRecord(const DataPassState& d, char* p) {
    const std::string_view line = d.CurrentLine;
    if (line.size() < d.LineCopiesEnd) {
        FillFixedOutputRecordByField(d, p);
        return;
    }
    for (const DataPassState::LineCopy& c : d.LineCopies)
        CopyText(p + c.to, line.data() + c.from, c.width);
    std::vector<std::string>& list = d.Fields ? *d.Fields : Procedure().WorkList;
    for (const DataPassState::ValueField& f : d.ValueFields) {
        std::string& value = static_cast<size_t>(f.variable) < list.size()
                                 ? list[static_cast<size_t>(f.variable)]
                                 : WorkListField(f.variable);
        if (value.size() > f.width) value.clear(); // too long for its field: a blank field
        char* const at = p + f.to;
        FillBlanks(at, f.width);
        CopyText(at + (f.numeric ? f.width - value.size() : 0), value.data(), value.size());
    }
}

} // namespace

bool FlushWorkBatch(std::string& error) {
    DataPassState& d = DataPass();
    if (d.WorkBatchUsed == 0) return true;
    const size_t used = d.WorkBatchUsed;
    d.WorkBatchUsed = 0;
    if (!d.WorkDataFile) {
        error = "The work data file is not open.";
        return false;
    }
    if (const FileResult r = d.WorkDataFile->Write(std::string_view(d.WorkBatch.data(), used)); !r) {
        error = r.Message;
        return false;
    }
    return true;
}

bool WriteOutputRecord(std::string& error) {
    DataPassState& d = DataPass();
    if (!d.ProgramFixed || !d.WorkDataFile) return WriteWorkRecord(BuildOutputRecord(), error);
    const size_t length = d.OutputLength;
    const size_t size = length + 2;
    if (d.WorkBatch.size() - d.WorkBatchUsed < size) {
        if (!FlushWorkBatch(error)) return false;
        // As much as the writer takes at once, or one record.
        constexpr size_t kWorkBatchSize = size_t{64} << 10;
        if (d.WorkBatch.size() < size) d.WorkBatch.resize(std::max(kWorkBatchSize, size));
    }
    char* const out = d.WorkBatch.data() + d.WorkBatchUsed;
    FillFixedOutputRecord(d, out);
    out[length] = '\r';
    out[length + 1] = '\n';
    d.WorkBatchUsed += size;
    ++d.WrittenCount;
    // NoteWorkRecordLine's usual case: the line after the last one kept.
    if (d.KeptInOrder && d.SeriesCommand != kSeriesLag &&
        d.RecordNumber == static_cast<int64_t>(d.KeptLines.size()) + 1)
        d.KeptLines.push_back(true);
    else
        NoteWorkRecordLine();
    return true;
}

void NoteWorkRecordLine() {
    DataPassState& d = DataPass();
    const int64_t line = d.RecordNumber;
    // LAG writes an earlier line's record; STACK and WEIGHT several records
    // of one line.
    if (!d.KeptInOrder || d.SeriesCommand == kSeriesLag || line <= static_cast<int64_t>(d.KeptLines.size())) {
        d.KeptInOrder = false;
        return;
    }
    // Mostly the line after the last one kept.
    if (line == static_cast<int64_t>(d.KeptLines.size()) + 1) {
        d.KeptLines.push_back(true);
        return;
    }
    d.KeptLines.resize(static_cast<size_t>(line), false);
    d.KeptLines.back() = true;
}

const std::string& BuildOutputRecord() {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    std::string& out = d.OutputLine;
    if (d.ProgramFixed) {
        out.resize(d.OutputLength);
        FillFixedOutputRecord(d, out.data());
        return out;
    }
    const int count = std::min(s.VariableCount, 2000);
    size_t length = 0;
    for (int i = 1; i <= count; ++i) {
        const int v = s.VarOriginalNumbers[static_cast<size_t>(i)];
        if (v > 0 && v < kFieldLayoutSize)
            length += static_cast<size_t>(std::max(d.FieldLayout[static_cast<size_t>(v)].width, 0));
    }
    out.assign(length, ' ');
    char* p = out.data();
    for (int i = 1; i <= count; ++i) {
        const int v = s.VarOriginalNumbers[static_cast<size_t>(i)];
        if (v <= 0 || v >= kFieldLayoutSize) continue;
        const FieldLayoutEntry& f = d.FieldLayout[static_cast<size_t>(v)];
        const auto width = static_cast<size_t>(std::max(f.width, 0));
        std::string& value = static_cast<size_t>(v) < s.WorkList.size() ? s.WorkList[static_cast<size_t>(v)]
                                                                        : WorkListField(v);
        if (value.size() > width) value.clear(); // too long for its field: a blank field
        std::memcpy(p + (f.numeric == 1 ? width - value.size() : 0), value.data(), value.size());
        p += width;
    }
    return out;
}

namespace {

// What the pass blanked, one line per variable: the field keeps the data as
// the study defines it, but a value that vanishes is said.
std::vector<std::string> UnfitValueNotes() {
    std::vector<std::string> notes;
    const std::vector<int64_t>& unfit = DataPass().UnfitValues;
    const CodebookTables& cb = Codebook();
    for (std::size_t v = 1; v < unfit.size(); ++v) {
        const int64_t n = unfit[v];
        if (n == 0) continue;
        std::string name = v < cb.VarNames.size() ? cb.VarNames[v] : std::string();
        if (name.empty()) name = "V" + std::to_string(v);
        notes.push_back("Note: " + std::to_string(n) + (n == 1 ? " value" : " values") + " computed for " +
                        name +
                        (n == 1 ? " did not fit its field and was left blank."
                                : " did not fit its field and were left blank."));
    }
    return notes;
}

} // namespace

void PrepareProcedureData(RunContext& run) {
    ClearDataPass();
    ForgetWorkFileLines(Procedure());
    run.Writer.SetClosingNotes({});
    try {
        RunPass(run);
        Errors().ErrorFlag = 0;
        run.Writer.SetClosingNotes(UnfitValueNotes());
    } catch (const PassFailure&) {
        // A stopped pass has nothing to report; the run ends.
        if (!DataPass().Stopped) WriteSkippedNotice(run);
        ProcedureState& s = Procedure();
        s.PassCount = 0;
        s.ProcedureType = kProcDataOnly;
        // The notice reports the failure; the run loop goes on with the next
        // procedure. ErrorMessage keeps the reason.
        Errors().ErrorFlag = 0;
    }
    DataPass().WorkDataFile.reset();
}
