#include "analysis/interpreter/ProcedureCompiler.h"

#include <new>
#include <stdexcept>

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/interpreter/CompilerEnvironment.h"
#include "analysis/interpreter/CompilerInternals.h"
#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/NameSubstitution.h"
#include "analysis/interpreter/OptionsPass.h"
#include "analysis/interpreter/QuickCodebooks.h"
#include "analysis/interpreter/StatementChecks.h"
#include "analysis/interpreter/StudyPaths.h"
#include "analysis/interpreter/VariableLists.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

using namespace compiler_text;
using namespace compiler_detail;

namespace {
const std::string kSeparator = "\n..\n";
const char* const kCrLf = "\r\n";

// How a compile ended: the error exit places the caret on ErrorLine; the
// study and data checks place it themselves. ErrorMessage holds the reason
// of a failure; CompileProcedure turns the outcome into ErrorFlag.
enum class Outcome { Success, FailOnLine, FailAtPosition };

struct CompileResult {
    Outcome outcome = Outcome::Success;
    int64_t position = 0;

    bool Failed() const { return outcome != Outcome::Success; }
};

CompileResult FailedOnLine(int line) {
    Procedure().ErrorLine = line;
    return {Outcome::FailOnLine, 0};
}

CompileResult FailedAt(int64_t position) {
    return {Outcome::FailAtPosition, position};
}

CompileResult FailedAt(int64_t position, const std::string& message) {
    Errors().ErrorMessage = message;
    return FailedAt(position);
}

// Joins the lines that begin with a blank onto line `i` (which moves to the
// last of them) and empties them; the statement is left at line `first`.
std::string& JoinContinuationLines(int& i) {
    ProcedureState& s = Procedure();
    const int first = i;
    std::string& line = s.ProcedureLines[static_cast<size_t>(first)];
    while (i < s.ProcedureLineCount && StartsWith(s.ProcedureLines[static_cast<size_t>(i) + 1], " ")) {
        line += s.ProcedureLines[static_cast<size_t>(i) + 1];
        s.ProcedureLines[static_cast<size_t>(i) + 1].clear();
        ++i;
    }
    return line;
}

// A file named in a RUN command: the project folder when it names none, and
// the extension unless it already has it.
std::string RunFile(const std::string& name, std::string_view extension) {
    std::string path = name;
    if (!HasFolderPart(path)) path = JoinPath(compiler_env::ProjectPath(), path);
    if (!EndsWithNoCase(path, extension)) path += std::string(extension);
    return ResolvePath(path, compiler_env::ProjectPath());
}

bool ReadStudyCodebook(std::string& message) {
    ProcedureState& s = Procedure();
    CodebookContext& io = CodebookIo();
    const int16_t savedProcedure = io.CurrentProcedure;
    const int16_t savedPass = io.SyntaxTestPass;
    const std::string savedProject = io.ProjectPath;
    io.ProjectPath = compiler_env::ProjectPath();
    io.CurrentProcedure = static_cast<int16_t>(s.CurrentProcedure);
    // A quick codebook is read only when this run wrote it; one the user
    // happens to have beside the study is never taken for it.
    std::string quick;
    if (s.SyntaxTestPass != 0 && s.CurrentProcedure > 1) quick = FindQuickCodebook(s.StudyStem);
    int16_t flag = 0;
    if (!quick.empty()) {
        io.SyntaxTestPass = -1;
        ReadCodeBook(0, quick.substr(0, quick.size() - 4), flag, message);
    } else {
        io.SyntaxTestPass = 0;
        ReadCodeBook(0, s.StudyStem, flag, message);
    }
    io.CurrentProcedure = savedProcedure;
    io.SyntaxTestPass = savedPass;
    io.ProjectPath = savedProject;
    return flag == 0;
}

// The study named by the STUDY line in force: its codebook is read into the
// tables and its variables are numbered 1..VariableCount.
CompileResult ReadStudy(int64_t& studyPosition, std::string& folder, std::string& baseName) {
    ProcedureState& s = Procedure();
    std::string studyText;
    FindCarriedLine("STUDY", studyText, studyPosition);
    if (studyPosition == 0) return FailedAt(0, "No STUDY command has been specified");
    int success = 0;
    SplitStudyReference(studyText, folder, baseName, success);
    s.StudyStem = ResolveStudyStem(folder, baseName, ".cod");
    std::string message;
    if (!ReadStudyCodebook(message)) return FailedAt(0, message);
    CodebookTables& cb = Codebook();
    cb.VarNames[0] = "RECORD";
    s.CodebookPaths[0] = s.StudyStem + ".cod";
    s.StudyStemUpper = UpperCase(s.StudyStem);
    s.VariableCount = cb.VarCount;
    s.StudyVariableCount = cb.VarCount;
    for (int i = 1; i <= s.VariableCount && i < static_cast<int>(s.VarOriginalNumbers.size()); ++i)
        s.VarOriginalNumbers[static_cast<size_t>(i)] = i;
    return {};
}

// The data file: the one a DATA line after the STUDY line names, else the
// study's own. A quick codebook of this run stands for a file still to be written.
CompileResult FindDataFile(int saveLine, int64_t studyPosition, const std::string& studyFolder,
                           const std::string& studyBase) {
    ProcedureState& s = Procedure();
    s.SaveToDataFile = 0;
    std::string dataText;
    int64_t dataPosition = 0;
    FindCarriedLine("DATA", dataText, dataPosition);
    const bool dataApplies = dataPosition != 0 && dataPosition > studyPosition;
    std::string dataStem;
    if (dataApplies) {
        std::string folder;
        std::string baseName;
        int success = 0;
        SplitStudyReference(dataText, folder, baseName, success);
        dataStem = ResolveStudyStem(folder, baseName, ".dat");
        // A bare SAVE then writes back into that data file.
        if (saveLine != 0 && RTrim(s.ProcedureLines[static_cast<size_t>(saveLine)]).size() == 4)
            s.SaveToDataFile = -1;
    } else {
        // The study's own data file, in the spelling found on disk (never upper-cased).
        dataStem = ResolveStudyStem(studyFolder, studyBase, ".dat");
    }
    std::string quick = FindQuickCodebook(dataStem);
    s.ProcedureDataFile = FindExistingPath(dataStem + ".dat");
    if (!PathExists(s.ProcedureDataFile) && quick.empty())
        return FailedAt(dataApplies ? dataPosition : studyPosition,
                        "Data file not found." + std::string(kCrLf) + kCrLf + s.ProcedureDataFile);
    s.DataPath = s.ProcedureDataFile;
    return {};
}

// MERGE: the named study is merged into the current one before the
// procedure runs ("/K" at the end deletes the merged study's files).
CompileResult MergeStudy(int mergeLine) {
    ProcedureState& s = Procedure();
    std::string mergeText = Trim(Mid(s.ProcedureLines[static_cast<size_t>(mergeLine)], 7));
    // "/K" counts only as a switch of its own at the end, never inside a path.
    bool deleteMerged = false;
    if (mergeText.size() >= 3 && EqualsNoCase(Right(mergeText, 3), " /K")) {
        deleteMerged = true;
        mergeText = Trim(Left(mergeText, mergeText.size() - 3));
    }
    std::string folder;
    std::string baseName;
    int success = 0;
    SplitStudyReference(mergeText, folder, baseName, success);
    if (!CallStudyMerge(ResolveStudyStem(folder, baseName, ".cod"), deleteMerged))
        return FailedOnLine(mergeLine);
    return {};
}

// RUN: the procedure file to run next and, after a blank, the results file
// it writes. True when the line names a file, which ends this compile.
bool ChainRun(int runLine) {
    ProcedureState& s = Procedure();
    std::string chain = Trim(Mid(s.ProcedureLines[static_cast<size_t>(runLine)], 5));
    if (chain.empty()) return false;
    size_t blank = chain.find(' ');
    if (blank != std::string::npos) {
        s.RunResultsFile = RunFile(Trim(chain.substr(blank + 1)), ".rtf");
        if (compiler_env::PageNumbering()) {
            compiler_env::SetPageNumber(1);
            s.KeepTableOfContents = -1;
        }
        chain = Trim(chain.substr(0, blank));
    } else {
        s.RunResultsFile = s.BatchResultsFile;
    }
    s.RunChainFile = RunFile(chain, ".pro");
    compiler_env::LetEventsThrough();
    return true;
}

// The header: HEADING and FOOTNOTE in force, STUDY, DATA, and (when the
// procedure really runs) MERGE and RUN. `stop` is set when a RUN line ends the compile.
CompileResult HeaderPhase(int saveLine, int mergeLine, int runLine, bool& stop) {
    ProcedureState& s = Procedure();
    std::string text;
    int64_t position = 0;
    FindCarriedLine("HEADING", text, position);
    s.HeadingText = position != 0 ? text : compiler_env::DefaultHeadingText();
    FindCarriedLine("FOOTNOTE", text, position);
    s.FootnoteText = position != 0 ? text : compiler_env::DefaultFootnoteText();

    int64_t studyPosition = 0;
    std::string studyFolder;
    std::string studyBase;
    CompileResult result = ReadStudy(studyPosition, studyFolder, studyBase);
    if (result.Failed()) return result;
    result = FindDataFile(saveLine, studyPosition, studyFolder, studyBase);
    if (result.Failed()) return result;
    if (s.SyntaxTestPass == 0 && mergeLine != 0) {
        result = MergeStudy(mergeLine);
        if (result.Failed()) return result;
    }
    if (s.SyntaxTestPass == 0 && runLine != 0) stop = ChainRun(runLine);
    return {};
}

// Statements that create variables are checked, and their variables made,
// before names become numbers.
CompileResult PrePass() {
    ProcedureState& s = Procedure();
    for (int i = 1; i <= s.ProcedureLineCount; ++i) {
        if (s.ProcedureLines[static_cast<size_t>(i)].empty() ||
            IsAllBlanks(s.ProcedureLines[static_cast<size_t>(i)]))
            continue;
        s.ProcedureLineNumber = i;
        const int first = i;
        const std::string joined = JoinContinuationLines(i);
        s.ErrorLine = first;
        std::string upper = Upper(joined);
        // A comment begins with an apostrophe or with REM, alone or as the
        // start of a word (REMARK): the main loop's first word REM passes
        // those over, so none of them makes a variable here.
        if (IsAllBlanks(joined) || StartsWith(joined, "'") || StartsWith(upper, "REM") ||
            StartsWith(upper, "HEADING ") || StartsWith(upper, "TITLE ") || StartsWith(upper, "FOOTNOTE ") ||
            StartsWith(upper, "LABELS "))
            continue;
        std::string statement = joined;
        bool ok = true;
        if (StartsWith(upper, "NEW "))
            ok = NewStatementValid(statement);
        else if (StartsWith(upper, "LET "))
            ok = LetStatementValid(statement);
        else if (StartsWith(upper, "STACK "))
            ok = StackStatementValid(statement);
        else
            ok = ComputeStatementValid(statement);
        if (!ok) return FailedOnLine(first);
    }
    return {};
}

// Every statement, by its first word: the header words set texts, OP
// gathers options, and the rest are compiled into CompiledCommands.
CompileResult MainLoop(CompileContext& context) {
    ProcedureState& s = Procedure();
    s.ProcedureType = 0;
    for (int i = 1; i <= s.ProcedureLineCount; ++i) {
        s.ProcedureLineNumber = i;
        const int lineNumber = i;
        std::string line = JoinContinuationLines(i);
        std::string upper = Upper(line);
        if (line.empty() || IsAllBlanks(line) || StartsWith(line, "'") || StartsWith(upper, "REM ")) continue;
        s.ErrorLine = lineNumber;
        if (StartsWith(upper, "RUN ")) continue;
        const int word = FindFirstWord(upper);
        if (word == 0) {
            Errors().ErrorMessage = "First word on line is not valid";
            return FailedOnLine(lineNumber);
        }
        context.lastMatchedLine = lineNumber;
        if (word == kCodeBA || word == kCodeMA) {
            s.VariableList3 = upper;
            RemoveMeanWords(upper);
        }
        bool ok = true;
        switch (word) {
        case kWordStudy:
        case kWordData:
        case kWordRem:
        case kWordRun:
        case kWordMerge:
            break;
        case kWordHeading:
            s.HeadingText = Mid(line, 9);
            break;
        case kWordTitle:
            s.ProcedureTitle = Mid(line, 7);
            break;
        case kWordFootnote:
            s.FootnoteText = Mid(line, 10);
            break;
        case kWordOp: {
            size_t blank = InStr(line, " ");
            if (blank != 0) s.ProcedureOptions += UpperOutsideQuotes(Mid(line, blank));
            break;
        }
        default:
            if (word > kWordReject) {
                s.TOCEntry = line;
                context.procedureCommandLine = lineNumber;
                ok = CompileProcedureCommand(word, line, upper, context);
            } else {
                ok = CompileDataCommand(word, line, upper, context);
            }
        }
        if (!ok) return FailedOnLine(lineNumber);
    }
    return {};
}

// The options (for the weight variable), and the quick codebooks that a
// WRITE or SAVE leaves for the later procedures of a syntax test.
CompileResult EndChecks(const CompileContext& context, int writeLine, int saveLine) {
    ProcedureState& s = Procedure();
    if (context.lastMatchedLine > 0) {
        // The weight variable, and the option codes of a procedure that has a list of them.
        std::string options = s.ProcedureOptions;
        CheckProcedureOptions(options);
        if (Errors().ErrorFlag != 0) return FailedOnLine(context.lastMatchedLine);
    }
    if (writeLine != 0 && s.SyntaxTestPass != 0) {
        std::string statement = s.ProcedureLines[static_cast<size_t>(writeLine)];
        if (!WriteQuickCodebook(statement)) return FailedOnLine(writeLine);
    }
    if (saveLine != 0) {
        std::string& line = s.ProcedureLines[static_cast<size_t>(saveLine)];
        line = RTrim(line);
        // A named SAVE reads as WRITE with the same study and list (wrapping the
        // rest in parentheses would make a following list or a quoted or
        // parenthesised name part of the study name).
        line = line.size() == 4 ? "WRITE (" + s.StudyStem + ")" : "WRITE " + Mid(line, 6);
        if (s.SyntaxTestPass != 0) {
            std::string statement = line;
            if (!WriteQuickCodebook(statement)) return FailedOnLine(saveLine);
        }
        s.StudyVariableCount = s.VariableCount;
    } else if (s.SyntaxTestPass != 0) {
        s.VariableCount = s.StudyVariableCount;
    }
    return {};
}

CompileResult CompileBody() {
    ProcedureState& s = Procedure();
    if (s.ProcedureLinesDropped > 0) {
        Errors().ErrorMessage = "Procedure Too Long";
        return FailedOnLine(s.MaxProcedureLines + 1);
    }
    if (s.PassCount > 0) {
        s.ProcedureTitle = s.SavedProcedureTitle;
        if (!RunPassStep(nullptr)) return FailedOnLine(s.ErrorLine);
        return {};
    }
    ClearProcedureForCompile(s);
    s.ErrorLine = 0;
    const int saveLine = FindCommandLine("SAVE");
    const int writeLine = FindCommandLine("WRITE");
    const int mergeLine = FindCommandLine("MERGE");
    const int runLine = FindCommandLine("RUN");
    bool stop = false;
    CompileResult result = HeaderPhase(saveLine, mergeLine, runLine, stop);
    if (result.Failed() || stop) return result;
    result = PrePass();
    if (result.Failed()) return result;
    BuildSortedVariableNames();
    SubstituteVariableNames();
    CompileContext context;
    result = MainLoop(context);
    if (result.Failed()) return result;
    s.ProcedureVarList = s.VariableList2;
    if (context.procedureCommandLine != 0) s.ErrorLine = context.procedureCommandLine;
    if (!RunPassStep(&context)) return FailedOnLine(s.ErrorLine);
    result = EndChecks(context, writeLine, saveLine);
    if (result.Failed()) return result;
    compiler_env::LetEventsThrough();
    return {};
}

// The 0-based position in the window's text where ErrorLine of the procedure begins.
int64_t ErrorLinePosition() {
    const ProcedureState& s = Procedure();
    size_t p = static_cast<size_t>(s.ProcedureStart);
    for (int n = 1; n < s.ErrorLine; ++n) {
        size_t lf = InStr(s.EditorText, "\n", p);
        if (lf == 0) break;
        p = lf + 1;
    }
    return static_cast<int64_t>(p) - 1;
}

std::string RuntimeFailureText(int number) {
    switch (number) {
    case 5:
        return "Illegal Function Call";
    case 6:
        return "Math Overflow Error";
    case 7:
        return "Out Of Memory";
    case 11:
        return "Division By Zero";
    case 51:
        return "Internal Error";
    default:
        return "Error Number" + Str(number);
    }
}
} // namespace

void ExtractProcedure(std::string_view windowText) {
    ProcedureState& s = Procedure();
    s.EditorText = std::string(windowText);
    if (s.EditorText.size() < 4 || s.EditorText.compare(s.EditorText.size() - 4, 4, kSeparator) != 0)
        s.EditorText += kSeparator;
    Errors().ErrorFlag = 0;
    s.ProcedureLength = 0;
    s.ProcedureStart = 1;
    s.ProcedureStartCaret = 1;
    for (int n = 1; n < s.CurrentProcedure; ++n) {
        size_t found = InStr(s.EditorText, kSeparator, static_cast<size_t>(s.ProcedureStart));
        if (found == 0) {
            // No such procedure: nothing to compile.
            s.ProcedureStart = static_cast<int64_t>(s.EditorText.size()) + 1;
            break;
        }
        s.ProcedureStart = static_cast<int64_t>(found) + 3;
    }
    s.ProcedureStartCaret = s.ProcedureStart;
    for (auto& line : s.ProcedureLines)
        line.clear();
    int count = 0;
    int dropped = 0;
    size_t b = static_cast<size_t>(s.ProcedureStart);
    for (;;) {
        size_t lf = InStr(s.EditorText, "\n", b);
        if (lf == 0) break;
        std::string line = Mid(s.EditorText, b, lf - b);
        b = lf + 1;
        if (RTrim(line) == "..") break;
        for (char& c : line)
            if (c == '\t') c = ' ';
        if (count < s.MaxProcedureLines)
            s.ProcedureLines[static_cast<size_t>(++count)] = line;
        else
            ++dropped;
    }
    s.ProcedureLineCount = count;
    s.ProcedureLinesDropped = dropped;
    s.ProcedureLength = static_cast<int64_t>(b) - s.ProcedureStart;
}

void CompileProcedure(int& errorFlag, int64_t& errorPosition, std::string& errorMessage) {
    ProcedureState& s = Procedure();
    ErrorChannel& err = Errors();
    s.MaxNameLength = kMaxNameLength;
    s.MaxProcedureLines = kMaxProcedureLines;
    s.CompiledCommandLimit = kCompiledCommandLimit;
    FillInterpreterMessages();
    s.TimeSeriesSyntax = -1;
    BuildKeywordTable();
    BuildReservedWordTable();
    errorFlag = 0;
    errorPosition = 0;
    errorMessage.clear();
    err.ErrorFlag = 0;
    err.ErrorMessage.clear();
    s.SortActive = 0;
    Codebook().VarNames[0] = "RECORD";
    s.QuoteChar = "\"";
    s.ProcedureTitle.clear();
    s.DefaultListRequest.clear();
    s.SpecialVariableNumber = kSpecialVariableNumber;

    CompileResult result;
    int failure = 0;
    try {
        result = CompileBody();
    } catch (const std::bad_alloc&) {
        failure = 7;
    } catch (const std::overflow_error&) {
        failure = 6;
    } catch (const std::exception&) {
        failure = 51;
    }
    if (failure != 0) {
        err.ErrorMessage = RuntimeFailureText(failure) + " In" + " SYNTAX.EXE";
        if (s.ErrorLine == 0) s.ErrorLine = 1;
        result = FailedOnLine(s.ErrorLine);
    }

    int64_t position = 0;
    if (result.outcome == Outcome::Success) {
        err.ErrorFlag = 0;
        err.ErrorMessage.clear(); // checks that passed may have left a note
    } else {
        err.ErrorFlag = -1;
        position = result.outcome == Outcome::FailAtPosition ? result.position : ErrorLinePosition();
        // Nothing of a failed compile may run: no data pass, no routine, no further pass.
        s.ProcedureType = 0;
        s.NeedsDataPass = 0;
        s.PassCount = 0;
        s.PassesDone = -1;
    }
    errorFlag = err.ErrorFlag;
    errorPosition = position;
    if (&errorMessage != &err.ErrorMessage) errorMessage = err.ErrorMessage;
}
