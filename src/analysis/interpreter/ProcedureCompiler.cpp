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
// study and data checks place it themselves.
enum class Outcome { Success, FailOnLine, FailAtPosition };

struct CompileResult {
    Outcome outcome = Outcome::Success;
    int64_t position = 0;
};

CompileResult FailedOnLine(int line) {
    Procedure().ErrorLine = line;
    Errors().ErrorFlag = -1;
    return {Outcome::FailOnLine, 0};
}

CompileResult FailedAt(int64_t position) {
    Errors().ErrorFlag = -1;
    return {Outcome::FailAtPosition, position};
}

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && EqualsNoCase(text.substr(text.size() - ending.size()), ending);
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

// The header phase: HEADING and FOOTNOTE in force, STUDY, DATA, MERGE and RUN.
// `stop` is set when a RUN line ends the compile.
CompileResult HeaderPhase(int saveLine, int mergeLine, int runLine, bool& stop) {
    ProcedureState& s = Procedure();
    ErrorChannel& err = Errors();
    std::string text;
    int64_t position = 0;
    FindCarriedLine("HEADING", text, position);
    s.HeadingText = position != 0 ? text : compiler_env::DefaultHeadingText();
    FindCarriedLine("FOOTNOTE", text, position);
    s.FootnoteText = position != 0 ? text : compiler_env::DefaultFootnoteText();

    std::string studyText;
    int64_t studyPosition = 0;
    FindCarriedLine("STUDY", studyText, studyPosition);
    if (studyPosition == 0) {
        err.ErrorMessage = "No STUDY command has been specified";
        return FailedAt(0);
    }
    std::string folder;
    std::string baseName;
    int success = 0;
    SplitStudyReference(studyText, folder, baseName, success);
    const std::string studyFolder = folder;
    const std::string studyBase = baseName;
    s.StudyStem = ResolveStudyStem(folder, baseName, ".cod");
    std::string message;
    if (!ReadStudyCodebook(message)) {
        err.ErrorMessage = message;
        return FailedAt(0);
    }
    CodebookTables& cb = Codebook();
    cb.VarNames[0] = "RECORD";
    s.CodebookPaths[0] = s.StudyStem + ".cod";
    s.StudyStemUpper = UpperCase(s.StudyStem);
    s.VariableCount = cb.VarCount;
    s.StudyVariableCount = cb.VarCount;
    for (int i = 1; i <= s.VariableCount && i < static_cast<int>(s.VarOriginalNumbers.size()); ++i)
        s.VarOriginalNumbers[static_cast<size_t>(i)] = i;

    s.SaveToDataFile = 0;
    std::string dataText;
    int64_t dataPosition = 0;
    FindCarriedLine("DATA", dataText, dataPosition);
    const bool dataApplies = dataPosition != 0 && dataPosition > studyPosition;
    std::string dataStem;
    if (dataApplies) {
        SplitStudyReference(dataText, folder, baseName, success);
        dataStem = ResolveStudyStem(folder, baseName, ".dat");
        if (saveLine != 0 && RTrim(s.ProcedureLines[static_cast<size_t>(saveLine)]).size() == 4)
            s.SaveToDataFile = -1;
    } else {
        // The study's own data file, in the spelling found on disk (never upper-cased).
        dataStem = ResolveStudyStem(studyFolder, studyBase, ".dat");
    }
    std::string quick = FindQuickCodebook(dataStem);
    s.ProcedureDataFile = FindExistingPath(dataStem + ".dat");
    if (!PathExists(s.ProcedureDataFile) && quick.empty()) {
        err.ErrorMessage =
            "Data file not found." + std::string(kCrLf) + kCrLf + UpperCase(s.ProcedureDataFile);
        return FailedAt(dataApplies ? dataPosition : studyPosition);
    }
    s.DataPath = s.ProcedureDataFile;

    if (s.SyntaxTestPass == 0 && mergeLine != 0) {
        std::string mergeText = Trim(Mid(s.ProcedureLines[static_cast<size_t>(mergeLine)], 7));
        // "/K" counts only as a switch of its own at the end, never inside a path.
        bool deleteMerged = false;
        if (mergeText.size() >= 3 && EqualsNoCase(Right(mergeText, 3), " /K")) {
            deleteMerged = true;
            mergeText = Trim(Left(mergeText, mergeText.size() - 3));
        }
        SplitStudyReference(mergeText, folder, baseName, success);
        err.ErrorFlag = 0;
        CallStudyMerge(ResolveStudyStem(folder, baseName, ".cod"), deleteMerged);
        if (err.ErrorFlag != 0) return FailedOnLine(mergeLine);
    }

    if (s.SyntaxTestPass == 0 && runLine != 0) {
        std::string chain = Trim(Mid(s.ProcedureLines[static_cast<size_t>(runLine)], 5));
        if (!chain.empty()) {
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
            err.ErrorFlag = 0;
            compiler_env::LetEventsThrough();
            stop = true;
        }
    }
    return {};
}

CompileResult PrePass() {
    ProcedureState& s = Procedure();
    ErrorChannel& err = Errors();
    for (int i = 1; i <= s.ProcedureLineCount; ++i) {
        std::string& line = s.ProcedureLines[static_cast<size_t>(i)];
        if (line.empty() || IsAllBlanks(line)) continue;
        s.ProcedureLineNumber = i;
        const int first = i;
        std::string joined = line;
        while (i < s.ProcedureLineCount && StartsWith(s.ProcedureLines[static_cast<size_t>(i) + 1], " ")) {
            joined += s.ProcedureLines[static_cast<size_t>(i) + 1];
            s.ProcedureLines[static_cast<size_t>(i) + 1].clear();
            ++i;
        }
        s.ProcedureLines[static_cast<size_t>(first)] = joined;
        s.ErrorLine = first;
        std::string upper = Upper(joined);
        if (IsAllBlanks(joined) || StartsWith(joined, "'") || StartsWith(upper, "REM ") ||
            StartsWith(upper, "HEADING ") || StartsWith(upper, "TITLE ") || StartsWith(upper, "FOOTNOTE ") ||
            StartsWith(upper, "LABELS "))
            continue;
        std::string statement = joined;
        if (StartsWith(upper, "NEW "))
            CheckNewStatement(statement);
        else if (StartsWith(upper, "LET "))
            CheckLetStatement(statement);
        else if (StartsWith(upper, "STACK "))
            CheckStackStatement(statement);
        else
            CheckComputeStatement(statement);
        if (err.ErrorFlag != 0) return FailedOnLine(first);
    }
    return {};
}

CompileResult MainLoop(CompileContext& context) {
    ProcedureState& s = Procedure();
    ErrorChannel& err = Errors();
    s.ProcedureType = 0;
    err.ErrorFlag = -1;
    for (int i = 1; i <= s.ProcedureLineCount; ++i) {
        std::string line = s.ProcedureLines[static_cast<size_t>(i)];
        s.ProcedureLineNumber = i;
        while (i < s.ProcedureLineCount && StartsWith(s.ProcedureLines[static_cast<size_t>(i) + 1], " ")) {
            line += s.ProcedureLines[static_cast<size_t>(i) + 1];
            s.ProcedureLines[static_cast<size_t>(i) + 1].clear();
            ++i;
        }
        s.ProcedureLines[static_cast<size_t>(s.ProcedureLineNumber)] = line;
        const int lineNumber = s.ProcedureLineNumber;
        std::string upper = Upper(line);
        if (line.empty() || IsAllBlanks(line) || StartsWith(line, "'") || StartsWith(upper, "REM ")) continue;
        s.ErrorLine = lineNumber;
        if (StartsWith(upper, "RUN ")) continue;
        const int word = FindFirstWord(upper);
        if (word == 0) {
            err.ErrorMessage = "First word on line is not valid";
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
        if (!ok) {
            err.ErrorFlag = -1;
            return FailedOnLine(lineNumber);
        }
    }
    return {};
}

CompileResult EndChecks(const CompileContext& context, int writeLine, int saveLine) {
    ProcedureState& s = Procedure();
    ErrorChannel& err = Errors();
    if (context.lastMatchedLine > 0) {
        std::string options = s.ProcedureOptions;
        CheckProcedureOptions(options);
        if (err.ErrorFlag != 0) return FailedOnLine(context.lastMatchedLine);
    }
    if (writeLine != 0 && s.SyntaxTestPass != 0) {
        std::string statement = s.ProcedureLines[static_cast<size_t>(writeLine)];
        CheckWriteCommand(statement);
        if (err.ErrorFlag != 0) return FailedOnLine(writeLine);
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
            CheckWriteCommand(statement);
            if (err.ErrorFlag != 0) return FailedOnLine(saveLine);
        }
        s.StudyVariableCount = s.VariableCount;
    } else if (s.SyntaxTestPass != 0) {
        s.VariableCount = s.StudyVariableCount;
    }
    return {};
}

CompileResult CompileBody() {
    ProcedureState& s = Procedure();
    ErrorChannel& err = Errors();
    if (s.ProcedureLinesDropped > 0) {
        err.ErrorMessage = "Procedure Too Long";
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
    if (result.outcome != Outcome::Success || stop) return result;
    result = PrePass();
    if (result.outcome != Outcome::Success) return result;
    BuildSortedVariableNames();
    SubstituteVariableNames();
    CompileContext context;
    result = MainLoop(context);
    if (result.outcome != Outcome::Success) return result;
    s.ProcedureVarList = s.VariableList2;
    if (context.procedureCommandLine != 0) s.ErrorLine = context.procedureCommandLine;
    if (!RunPassStep(&context)) return FailedOnLine(s.ErrorLine);
    result = EndChecks(context, writeLine, saveLine);
    if (result.outcome != Outcome::Success) return result;
    err.ErrorFlag = 0;
    compiler_env::LetEventsThrough();
    return {};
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
        if (result.outcome == Outcome::FailAtPosition) {
            position = result.position;
        } else {
            size_t p = static_cast<size_t>(s.ProcedureStart);
            for (int n = 1; n < s.ErrorLine; ++n) {
                size_t lf = InStr(s.EditorText, "\n", p);
                if (lf == 0) break;
                p = lf + 1;
            }
            position = static_cast<int64_t>(p) - 1;
        }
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
