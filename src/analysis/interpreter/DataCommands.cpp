// The data-modification commands, conditions, recodes and equations: each is
// checked and turned into CompiledCommands entries for the data pass.

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/interpreter/CompilerEnvironment.h"
#include "analysis/interpreter/CompilerInternals.h"
#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/NameSubstitution.h"
#include "analysis/interpreter/StatementChecks.h"
#include "analysis/interpreter/StudyPaths.h"
#include "analysis/interpreter/VariableLists.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "study/CodebookTables.h"

using namespace compiler_text;
using namespace compiler_detail;

namespace {
const char* const kCrLf = "\r\n";

// WEIGHT, DUMMY, RSUM, NORMALIZE, LAG and DIFFERENCE share this flag, so one context takes just
// one of them: after a LAG, a DUMMY fails here. The flag is set before the rest of the command is
// checked.
bool RestructuringGuard(CompileContext& context) {
    if (context.restructuring != 0) return Fail("Second Procedure Not Allowed");
    context.restructuring = -1;
    return true;
}

bool IsAlphaVariable(int n) {
    if (n < 0 || n >= kCodebookTableSize) return false;
    return StartsWith(Codebook().VarFormats[static_cast<size_t>(n)], "A");
}

// "#" stands for the procedure's list: only one per procedure.
bool TakeListSlot() {
    ProcedureState& s = Procedure();
    if (s.ListSlot > 0) return Fail(Msg(kMsgOneHash));
    // The slot keeps SharedIndex as it stands now, so RecodeRest and EquationEntries call this
    // before they append the "#" itself.
    s.ListSlot = s.SharedIndex;
    return true;
}

// For "WEIGHT V12 (1=2)" the text from position 8 is split at its first blank and the V dropped,
// giving the entries WEIGHT, 12 and (1=2). Without an opening parenthesis in the rest, only the
// first two are appended.
bool Weight(std::string& upper, CompileContext& context) {
    if (!RestructuringGuard(context) || !AppendEntry("WEIGHT")) return false;
    std::string text = LTrim(Mid(upper, 8));
    if (text.empty()) return Fail(Msg(kMsgInvalidVariable));
    size_t blank = InStr(text, " ");
    std::string variable = blank == 0 ? text : Left(text, blank - 1);
    std::string number;
    for (char c : variable)
        if (c != 'V') number += c;
    if (!AppendEntry(number) || !CheckList(number)) return false;
    std::string rest = blank == 0 ? std::string() : Mid(text, blank + 1);
    if (rest.find('(') != std::string::npos) {
        std::string copy = LTrim(rest);
        if (!RecodeStringValid(copy)) return false;
        return AppendEntry(rest);
    }
    return true;
}

bool ListCommand(const char* word, std::string& upper, CompileContext& context) {
    if (!RestructuringGuard(context) || !AppendEntry(word)) return false;
    std::string list;
    if (!ExpandList(upper, kArgsFirstArgument, list)) return false;
    if (list.empty())
        list = AllVariablesList();
    else if (!CheckList(list))
        return false;
    return AppendEntry(list);
}

// Compiles a line such as "SUM V9 = V1,V2" to the word, the target and the expanded list. The word
// is found in `upper` but the text is cut from `line`, so the two must match position for
// position. Unlike a COMPUTE target, this one must already exist.
bool AggregateCommand(const char* word, std::string& line, std::string& upper) {
    ProcedureState& s = Procedure();
    if (!AppendEntry(word)) return false;
    size_t at = InStr(upper, word);
    std::string text = Mid(line, at + std::string_view(word).size());
    size_t equals = InStr(text, "=");
    size_t paren = InStr(text, ")");
    // A closing parenthesis ahead of the equals sign ends a leading part that is dropped: "(X)
    // V9=V1" goes on as " V9=V1". One after the equals sign belongs to the list and stays.
    if (paren != 0 && (equals == 0 || paren < equals)) text = Mid(text, paren + 1);
    text = Upper(text);
    if (IsAllBlanks(text)) return Fail(Msg(kMsgMissingEquation));
    equals = InStr(text, "=");
    if (equals == 0) return Fail(Msg(kMsgMissingEquals));
    std::string listText = Mid(text, equals + 1);
    std::string target = Left(text, equals - 1);
    RemoveSpaces(target);
    if (target.empty() || target[0] != 'V') return Fail(Msg(kMsgUndefinedName) + target);
    double n = Int(Val(target.substr(1)));
    if (n < 1 || n > s.VariableCount) return Fail(Msg(kMsgInvalidVariableNumber) + target);
    if (IsAlphaVariable(static_cast<int>(n))) return Fail(Msg(kMsgCalculatedNumeric));
    if (!AppendEntry(target)) return false;
    std::string list;
    if (!ExpandList(listText, kArgsListOnly, list) || !CheckList(list)) return false;
    return AppendEntry(list);
}

// ExpandList hands back the span in `count` and the variables in `list`. LAG takes a value above 0
// and up to 24, DIFFERENCE one from 0 to 12, so a span of 0 passes only for DIFFERENCE.
bool SeriesCommand(int word, std::string& upper, CompileContext& context) {
    std::string list;
    std::string count;
    if (!ExpandList(upper, kArgsDropCommand, list, &count)) return false;
    if (!RestructuringGuard(context)) return false;
    const bool lag = word == kWordLag;
    if (!AppendEntry(lag ? "LAG" : "DIFFERENCE")) return false;
    double value = Val(count);
    if (lag) {
        if (value > 24) return Fail("Maximum Number Of LAGS Is 24");
        // A negative span would make the data pass index before its first record.
        if (value <= 0) return Fail("Format Error In LAG Command");
    } else {
        if (value > 12) return Fail("Maximum Number Of DIFFERENCES Is 12");
        if (value < 0) return Fail("Format Error In DIFFERENCE Command");
    }
    if (!AppendEntry(count) || !CheckList(list)) return false;
    return AppendEntry(list);
}

bool Sort(std::string& upper) {
    ProcedureState& s = Procedure();
    size_t open = InStr(upper, "(");
    size_t close = InStr(upper, ")");
    // An order counts as given only when exactly one character stands between the first
    // parentheses: in "SORT (D) V3" they are at 6 and 8. Otherwise getting the command word back
    // in `order` means ascending.
    bool orderGiven = open != 0 && close == open + 2;
    std::string list;
    std::string order;
    if (!ExpandList(upper, orderGiven ? kArgsDropCommand : kArgsFirstArgument, list, &order))
        return Fail("Syntax Error");
    if (!AppendEntry("SORT")) return false;
    if (!orderGiven && order == "SORT") order = "A";
    if (order != "A" && order != "D") return Fail("Sort Order Must Be 'A' Or 'D'");
    if (!AppendEntry(order) || !CheckList(list)) return false;
    // SortDataFile reads this flag to choose its input: when it is set, the file named by
    // StudyStem is sorted instead of the one at DataPath. It is set only after the order and list
    // checks.
    s.SortActive = -1;
    return AppendEntry(list);
}

// SAVE and WRITE both compile to a WRITE entry, an output path and a list, where an empty list
// becomes all variables. A bare SAVE takes StudyStem as its study.
bool Write(std::string& line) {
    ProcedureState& s = Procedure();
    std::string study;
    std::string list;
    std::string upper = RTrim(Upper(line));
    if (upper == "SAVE") {
        study = s.StudyStem;
    } else if (upper == "WRITE") {
        // A bare WRITE names no study (the word itself is not taken as one).
        return AppendEntry("WRITE") && Fail("Output study name is required.");
    } else {
        if (!ExpandList(line, kArgsDropCommand, list, &study)) return false;
        if (!list.empty() && !CheckList(list)) return false;
    }
    if (!AppendEntry("WRITE")) return false;
    std::string project = compiler_env::ProjectPath();
    if (study.empty() || study == project) return Fail("Output study name is required.");
    std::string path = OutputStudyPath(study);
    if (!AppendEntry(path)) return false;
    return AppendEntry(list.empty() ? AllVariablesList() : list);
}

// LABELS appends no entry to the compiled commands. Its text and its list go into two tables at
// the same index, LabelsCount, which is raised before use, so from a count of 0 the first command
// fills index 1.
bool Labels(std::string& line) {
    ProcedureState& s = Procedure();
    std::string text = Mid(line, 8);
    if (IsAllBlanks(text)) return Fail(Msg(kMsgInvalidVariable));
    int boundary = FindLabelsBoundary(text);
    if (boundary == 0) return Fail("Missing labels.");
    std::string label;
    // The sign of the boundary tells the kind of label and its size tells where the label starts:
    // after a positive one the text is checked as a recode string, after a negative one it is
    // stored trimmed with one blank added.
    size_t at = static_cast<size_t>(boundary < 0 ? -boundary : boundary);
    if (boundary > 0) {
        label = Mid(text, at);
        if (!RecodeStringValid(label)) return false;
    } else {
        label = Trim(Mid(text, at)) + " ";
    }
    if (s.LabelsCount + 1 >= kLabelsTableSize)
        return Fail("Too many LABELS commands in one procedure (at most " +
                    IntegerText(kLabelsTableSize - 1) + ").");
    ++s.LabelsCount;
    s.LabelsTexts[static_cast<size_t>(s.LabelsCount)] = label;
    std::string list;
    if (!ExpandList(Left(text, at - 1), kArgsListOnly, list)) {
        --s.LabelsCount;
        return false;
    }
    if (!CheckList(list)) return false;
    s.LabelsLists[static_cast<size_t>(s.LabelsCount)] = list;
    return true;
}

// SELECT and REJECT both have six letters, so the range starts at position 7. "SELECT 5-10" gives
// the entries SELECT and 5-10; the range needs a hyphen and a first number of at least 1.
bool RecordRange(const char* word, std::string& line) {
    if (!AppendEntry(word)) return false;
    std::string range = Trim(Mid(line, 7));
    if (!AppendEntry(range)) return false;
    if (range.empty() || range.find('-') == std::string::npos || Val(range) < 1)
        return Fail(std::string("Bad Record Range In ") + word + " Command");
    return true;
}

// What follows the word RECODE (in RECODE and RECODE-IF lines): the list,
// or "#" for the procedure's list, and the recode text.
bool RecodeRest(std::string& line, std::string& upper) {
    size_t word = InStr(upper, "RECODE");
    size_t open = InStr(upper, "(", word + 6);
    if (word == 0 || open == 0) return Fail(Msg(kMsgMissingParenthesis));
    // In "RECODE V1 (1=2)" the word is at 1 and the parenthesis at 11, so 11-1-6 = 4 characters, "
    // V1 ", are cut and trimmed.
    std::string listText = Trim(Mid(upper, word + 6, open - word - 6));
    std::string list;
    if (listText == "#") {
        if (!TakeListSlot()) return false;
        list = "#";
    } else if (!ExpandList(listText, kArgsListOnly, list) || !CheckList(list)) {
        return false;
    }
    if (!AppendEntry(list)) return false;
    std::string recode = Mid(line, open);
    if (!RecodeStringValid(recode)) return false;
    return AppendEntry(recode);
}

// Turns one equation into two entries: "(X) V5 = V1 + 2" gives V5 and V1+2. In "V5=(V1+V2)/2" the
// equals sign is at 3 and the closing parenthesis at 10, so nothing is cut. Blanks are removed
// here because CheckEquation does not do it.
bool EquationEntries(std::string equation) {
    size_t equals = InStr(equation, "=");
    size_t paren = InStr(equation, ")");
    if (paren != 0 && (equals == 0 || paren < equals)) equation = Mid(equation, paren + 1);
    RemoveSpaces(equation);
    std::string target;
    std::string expression;
    if (!CheckEquation(equation, target, expression)) return false;
    if (target == "#" && !TakeListSlot()) return false;
    return AppendEntry(target) && AppendEntry(expression);
}

// What follows the word COMPUTE (in COMPUTE and COMPUTE-IF lines): the
// equation and an optional ELSE equation.
bool ComputeRest(std::string& line, std::string& upper) {
    size_t word = InStr(upper, "COMPUTE");
    size_t start = word + 7;
    size_t elsePos = InStr(upper, "ELSE", start);
    std::string equation;
    std::string elsePart;
    if (elsePos != 0) {
        elsePart = Mid(line, elsePos + 4);
        // The character in front of ELSE is left out: in "COMPUTE V5=1 ELSE V5=2", start is 8 and
        // ELSE is at 14, so the 5 characters " V5=1" remain. The positions are unsigned, and the
        // comparison keeps the subtraction from wrapping; CheckEquation then refuses the empty
        // equation.
        equation = elsePos > start + 1 ? Mid(line, start, elsePos - start - 1) : std::string();
    } else {
        equation = Mid(line, start);
    }
    // The order of the two equations matters for a new variable: with 10 variables, "V11=1 ELSE
    // V11=2" creates V11 in the first and finds it in the second.
    if (!EquationEntries(equation)) return false;
    if (elsePos != 0) {
        if (!AppendEntry("ELSE")) return false;
        return EquationEntries(elsePart);
    }
    return true;
}

// The keywords are tried in the order RECODE, COMPUTE, SELECT, REJECT, and the first one that
// occurs in the line sets the form. RecodeRest or ComputeRest finishes the first two; SELECT-IF
// and REJECT-IF end with the condition.
bool IfThen(std::string& line, std::string& upper) {
    ProcedureState& s = Procedure();
    std::string form;
    if (upper.find("RECODE") != std::string::npos)
        form = "RECODE-IF";
    else if (upper.find("COMPUTE") != std::string::npos)
        form = "COMPUTE-IF";
    else if (upper.find("SELECT") != std::string::npos)
        form = "SELECT-IF";
    else if (upper.find("REJECT") != std::string::npos)
        form = "REJECT-IF";
    else
        return Fail("IF-THEN Format Error");
    s.NeedsDataPass = -1;
    if (!AppendEntry(form)) return false;
    int position = 3;
    // CompileCondition works on a local copy of the index. It is written back before the result is
    // tested because RecodeRest and ComputeRest go on from SharedIndex, which TakeListSlot may
    // record.
    int cursor = s.SharedIndex;
    const bool compiled = CompileCondition(line, upper, position, cursor);
    s.SharedIndex = cursor;
    if (!compiled) return false;
    if (form == "RECODE-IF") return RecodeRest(line, upper);
    if (form == "COMPUTE-IF") return ComputeRest(line, upper);
    return true;
}

} // namespace

namespace {

const std::string_view kFunctionNames = "EXP ABS SQR LOG SIN COS TAN ASN ATN RND INT FIX";

// True when one of the twelve function names starts at p (1-based).
bool FunctionNameAt(const std::string& x, size_t p) {
    if (p + 2 > x.size()) return false;
    std::string three = Mid(x, p, 3);
    // The names are searched as one string, in which "P A" also occurs, across the end of EXP and
    // the start of ABS. Refusing blanks leaves only whole names as matches.
    return three.find(' ') == std::string::npos && kFunctionNames.find(three) != std::string::npos;
}

// Passes over opening parentheses; false when the expression ends in them.
bool SkipOpenings(const std::string& x, size_t& p) {
    while (p >= 1 && p <= x.size() && x[p - 1] == '(') {
        ++p;
        // This also refuses a single last character after the parenthesis, as in "(5", which could
        // not be closed anyway; "(5)" goes on with p at 2.
        if (p >= x.size()) return false;
    }
    return true;
}

// The target of an equation: "#" or "V" and the number of an existing
// variable or of the next new one, which is created here.
bool CheckEquationTarget(const std::string& target) {
    ProcedureState& s = Procedure();
    if (target == "#") return true;
    if (target.empty() || target[0] != 'V') return Fail(Msg(kMsgUndefinedName) + target);
    double n = Int(Val(target.substr(1)));
    if (n < 0 || n > 2000) return Fail(Msg(kMsgInvalidVariableNumber) + target);
    // Only an existing variable has a format: the tables may still hold one
    // that an earlier procedure created at the next free number.
    if (n <= s.VariableCount && IsAlphaVariable(static_cast<int>(n))) return Fail(Msg(kMsgCalculatedNumeric));
    // With 10 variables, V1 to V10 pass here, V11 is created below and V12 fails, so new variables
    // get consecutive numbers.
    if (n >= 1 && n <= s.VariableCount) return true;
    if (n != s.VariableCount + 1) return Fail(Msg(kMsgInvalidVariableNumber) + target);
    s.VariableCount = static_cast<int>(n);
    // Nothing of an earlier procedure's variable at this number stays with the new one.
    Codebook().VarFormats[static_cast<size_t>(n)].clear();
    return true;
}

// One operand from p: opening parentheses and function names, then a number
// or a variable reference up to the next operator (closing parentheses inside
// it are counted at the end). `end` is where the operand stops.
bool CheckOperand(const std::string& x, size_t p, size_t& end) {
    const ProcedureState& s = Procedure();
    if (p > x.size() || !SkipOpenings(x, p)) return Fail(Msg(kMsgEquationEnds));
    while (FunctionNameAt(x, p)) {
        const size_t name = p;
        p += 3;
        // The data pass takes a function's argument up to the next operator,
        // so a second name written straight after the first would be read as
        // a number there (SQRSQR16 gives 0): nesting needs parentheses.
        if (FunctionNameAt(x, p))
            return Fail("Nested functions must be enclosed in parentheses." + std::string(kCrLf) +
                        Mid(x, name, 6));
        if (!SkipOpenings(x, p)) return Fail(Msg(kMsgEquationEnds));
    }
    // The search starts one character after p so that a leading sign stays with its operand: in
    // "-5+V1" the operator found is the plus at 3.
    size_t next = InStrAny(x, "+-*/^", p + 1);
    end = next == 0 ? x.size() + 1 : next;
    std::string operand = Mid(x, p, end - p);
    if (!operand.empty() && (operand[0] == '+' || operand[0] == '-')) operand = operand.substr(1);
    if (!operand.empty() && operand[0] == 'V') {
        std::string rest = operand.substr(1);
        double value = Val(rest);
        if (!IsNumericText(rest) || value < 0 || Int(value) > s.VariableCount)
            return Fail(Msg(kMsgInvalidVariableNumber) + "V" + rest);
        return true;
    }
    if (!IsNumericText(operand))
        return Fail(std::string("Non-numeric character in equation") + kCrLf + "or invalid variable name" +
                    kCrLf + operand);
    return true;
}

} // namespace

// Splits an equation at its first equals sign and checks both sides, leaving them in upper case
// for the caller to store. Blanks are not removed here, so they must be gone beforehand. The call
// can also add a variable to the procedure.
bool compiler_detail::CheckEquation(const std::string& equationText, std::string& target,
                                    std::string& expression) {
    if (equationText.empty()) return Fail(Msg(kMsgMissingEquation));
    std::string equation = Upper(equationText);
    size_t equals = InStr(equation, "=");
    if (equals == 0) return Fail(Msg(kMsgMissingEquals));
    target = Left(equation, equals - 1);
    expression = Mid(equation, equals + 1);
    // The target goes first because it may create its variable: with 10 variables, V11=V11+1
    // passes the operand check only for that reason.
    if (!CheckEquationTarget(target)) return false;
    // Operands and operators alternate; closing parentheses may follow an operand.
    const std::string& x = expression;
    size_t p = 1;
    for (;;) {
        size_t end = 0;
        if (!CheckOperand(x, p, end)) return false;
        size_t q = end;
        while (q <= x.size() && x[q - 1] == ')')
            ++q;
        if (q > x.size()) break;
        char op = x[q - 1];
        if (op != '+' && op != '-' && op != '*' && op != '/' && op != '^')
            return Fail("Invalid Operator - " + Mid(x, end, q - end + 1));
        p = q + 1;
    }
    if (CountChar(x, '(') != CountChar(x, ')')) return Fail(Msg(kMsgMismatchedParentheses));
    return true;
}

// Sends each command word to its compiler; false means the command was refused. Text that should
// keep its case is cut from `line`, the rest from `upper`. NEW compiles to nothing and is the one
// word that requests no data pass.
bool compiler_detail::CompileDataCommand(int word, std::string& line, std::string& upper,
                                         CompileContext& context) {
    ProcedureState& s = Procedure();
    if (word != kWordNew) s.NeedsDataPass = -1;
    switch (word) {
    case kWordNew:
        return true;
    case kWordLet:
        return AppendEntry("LET") && AppendEntry(Mid(upper, 5));
    case kWordStack:
        return AppendEntry("STACK") && AppendEntry(Mid(upper, 7));
    case kWordWeight:
        return Weight(upper, context);
    case kWordDummy:
        return ListCommand("DUMMY", upper, context);
    case kWordRsum:
        return ListCommand("RSUM", upper, context);
    case kWordNormalize:
        return ListCommand("NORMALIZE", upper, context);
    case kWordAverage:
        return AggregateCommand("AVERAGE", line, upper);
    case kWordSum:
        return AggregateCommand("SUM", line, upper);
    case kWordCount:
        return AggregateCommand("COUNT", line, upper);
    case kWordLag:
    case kWordDifference:
        return SeriesCommand(word, upper, context);
    case kWordSort:
        return Sort(upper);
    case kWordWrite:
    case kWordSave:
        return Write(line);
    case kWordLabels:
        return Labels(line);
    case kWordSelect:
        return RecordRange("SELECT", line);
    case kWordReject:
        return RecordRange("REJECT", line);
    case kWordIf:
        return IfThen(line, upper);
    case kWordRecode:
        return AppendEntry("RECODE") && RecodeRest(line, upper);
    case kWordCompute:
        return AppendEntry("COMPUTE") && ComputeRest(line, upper);
    default:
        return Fail("First word on line is not valid");
    }
}
