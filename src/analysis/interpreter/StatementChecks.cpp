#include "analysis/interpreter/StatementChecks.h"

#include <array>
#include <optional>

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/interpreter/CompilerEnvironment.h"
#include "analysis/interpreter/CompilerInternals.h"
#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/NameSubstitution.h"
#include "analysis/interpreter/VariableLists.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "study/CodebookTables.h"

using namespace compiler_text;
using compiler_detail::Fail;

namespace {
const char* const kCrLf = "\r\n";

void SetCurrentLine(const std::string& text) {
    ProcedureState& s = Procedure();
    if (s.ProcedureLineNumber >= 1 && s.ProcedureLineNumber <= s.ProcedureLineCount)
        s.ProcedureLines[static_cast<size_t>(s.ProcedureLineNumber)] = text;
}

// Appends a variable to the tables at VariableCount + 1; its field starts at
// NextFreeColumn, which moves on by the width.
int CreateVariable(const std::string& name, const std::string& format, const std::string& question,
                   const std::string& responses, int width) {
    ProcedureState& s = Procedure();
    CodebookTables& cb = Codebook();
    int n = s.VariableCount + 1;
    size_t i = static_cast<size_t>(n);
    cb.VarNames[i] = name;
    cb.VarFormats[i] = format;
    cb.VarQuestions[i] = question;
    cb.VarResponses[i] = responses;
    cb.VarStartColumns[i] = cb.NextFreeColumn;
    cb.NextFreeColumn += width;
    s.VariableCount = n;
    return n;
}

// A variable named in a statement: "V" and a number from 1 to VariableCount, or
// a name of entry 1 to VariableCount (ignoring case); 0 when neither.
int FindVariable(const std::string& upperText, bool requireUpperBound) {
    const ProcedureState& s = Procedure();
    const CodebookTables& cb = Codebook();
    if (upperText.size() > 1 && upperText[0] == 'V') {
        double value = Val(upperText.substr(1));
        if (value > 0 && (!requireUpperBound || value <= s.VariableCount))
            return static_cast<int>(Fix(value));
    }
    for (int i = 0; i <= s.VariableCount && i < kCodebookTableSize; ++i)
        if (Upper(cb.VarNames[static_cast<size_t>(i)]) == upperText) return i;
    return 0;
}

bool CompiledRoom(int cursor) {
    return cursor >= 1 && cursor <= Procedure().CompiledCommandLimit;
}

void Put(int& cursor, const std::string& entry) {
    Procedure().CompiledCommands[static_cast<size_t>(cursor)] = entry;
    ++cursor;
}

// Letter codes of an alphanumeric variable's labels as the places of the
// letters in the alphabet (A=Yes becomes 1=Yes), for a numeric copy of it.
// Items without "=" are dropped, and so is everything from a ";" on.
std::string LabelsAsLetterPlaces(const std::string& labels) {
    std::string out;
    size_t start = 0;
    while (start < labels.size()) {
        size_t marker = labels.find("^^", start);
        std::string item =
            labels.substr(start, marker == std::string::npos ? std::string::npos : marker - start);
        start = marker == std::string::npos ? labels.size() : marker + 2;
        size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        int code = item.empty() ? 0 : static_cast<unsigned char>(UpperCaseChar(item[0])) - 64;
        std::string entry = IntegerText(code) + item.substr(eq);
        size_t semi = entry.find(';');
        if (semi != std::string::npos) entry = entry.substr(0, semi);
        out += entry + "^^";
    }
    return out;
}

// The format of a variable that COMPUTE, AVERAGE, COUNT or SUM creates, from
// the "(...)" written before its name: "N", the width and the decimals given
// (`decimals` -1 for none). A digit or F counts as N; only numbers are
// calculated.
bool ComputedFormat(const std::string& formatPart, int decimals, std::string& format, int& width) {
    std::string text = Trim(formatPart);
    if (text.empty()) return Fail(Msg(kMsgFormatRequired));
    if (text.size() < 2) text += "  ";
    text = text.substr(1, text.size() - 2);
    char type = text.empty() ? 'N' : text[0];
    if ((type >= '1' && type <= '9') || type == 'F' || type == 'f' || type == 'n') type = 'N';
    if (type != 'N') return Fail(Msg(kMsgCalculatedNumeric));
    double fieldWidth = Fix(Val(text));
    if (fieldWidth < 1) fieldWidth = Fix(Val(Mid(text, 2)));
    if (fieldWidth < 1) return Fail(Msg(kMsgFormatRequired));
    // A width no field can have would overflow the column count: the compiler's overflow failure.
    if (fieldWidth > 32767) return Fail("Math Overflow Error In SYNTAX.EXE");
    if (decimals >= 0 && decimals >= fieldWidth) return Fail(Msg(kMsgDecimalWidth));
    width = static_cast<int>(fieldWidth);
    format = "N" + IntegerText(width);
    if (decimals >= 0) format += "." + IntegerText(decimals);
    return true;
}

// Scans the condition of an IF ... THEN statement and writes it as postfix
// entries: three per comparison, the connectors after what they join, and
// "NONE" at the end. Connectors wait per nesting level until the comparison
// or group after them is written, so one level reads from left to right and
// parentheses group.
class ConditionCompiler {
public:
    ConditionCompiler(std::string& statement, std::string& upper, int& cursor)
        : statement_(statement), upper_(upper), cursor_(cursor) {}

    bool Compile(int& position);

private:
    static constexpr int kMaxDepth = 10;
    static bool IsOperator(char c) { return c == '<' || c == '>' || c == '='; }
    char At(size_t pos) const { return pos >= 1 && pos <= statement_.size() ? statement_[pos - 1] : '\0'; }

    bool Write(const std::string& entry);
    bool WrapCondition();
    bool OpenGroups();
    bool Comparison();
    bool LeftOperand(size_t operatorAt);
    bool ComparisonOperator(size_t operatorAt);
    bool RightOperand();
    // The connector waiting at this level, then closing parentheses; `ended`
    // when the condition is complete.
    bool CloseGroups(bool& ended);
    bool Connector();

    std::string& statement_;
    std::string& upper_;
    int& cursor_;
    size_t then_ = 0; // position of "THEN "
    size_t p_ = 0;    // scan position
    int depth_ = 0;
    std::array<std::string, kMaxDepth + 1> connectors_;
};

bool ConditionCompiler::Write(const std::string& entry) {
    if (!CompiledRoom(cursor_)) return Fail("Procedure Too Long");
    Put(cursor_, entry);
    return true;
}

// Both forms of the statement get the condition in parentheses: "IF(" ... ")THEN".
bool ConditionCompiler::WrapCondition() {
    upper_ = Upper(statement_);
    size_t t = InStr(upper_, "THEN ");
    if (t == 0) return Fail("Invalid IF...THEN statment.");
    statement_ = "IF(" + Mid(statement_, 3, t - 3) + ")" + Mid(statement_, t);
    upper_ = Upper(statement_);
    then_ = InStr(upper_, "THEN ");
    return true;
}

// Blanks and opening parentheses before a comparison.
bool ConditionCompiler::OpenGroups() {
    for (;;) {
        char c = At(p_);
        if (c == ' ') {
            ++p_;
        } else if (c == '(') {
            if (++depth_ > kMaxDepth) return Fail("Too many levels of parentheses.");
            ++p_;
        } else {
            return p_ < then_ || Fail("Invalid IF...THEN statment.");
        }
    }
}

bool ConditionCompiler::Comparison() {
    // The operator search starts at the operand, so an operator character
    // inside a quoted operand ends it.
    size_t q = p_ + 1;
    while (q < then_ && !IsOperator(At(q)))
        ++q;
    if (q >= then_) return Fail("Invalid IF...THEN statment.");
    return LeftOperand(q) && ComparisonOperator(q) && RightOperand();
}

// A quoted text, a variable list (written as "V" numbers joined by ",V") or a number.
bool ConditionCompiler::LeftOperand(size_t operatorAt) {
    if (At(p_) == '"') {
        size_t closing = InStr(statement_, "\"", p_ + 1);
        if (closing == 0) return Fail(Msg(kMsgMismatchedQuotes));
        return Write(Mid(statement_, p_ + 1, closing - p_ - 1));
    }
    std::string left = Upper(Mid(statement_, p_, operatorAt - p_));
    const int entry = cursor_;
    if (!Write(left)) return false;
    if (left.empty() || left[0] != 'V') return IsNumericText(left) || Fail(Msg(kMsgNonNumericIf));
    std::string list = left;
    std::string unused;
    if (!ExpandArguments(list, kArgsListOnly, unused)) return false;
    if (!VariableNumbersValid(list)) return Fail(Msg(kMsgInvalidVariableList) + kCrLf + left);
    Procedure().CompiledCommands[static_cast<size_t>(entry)] = "V" + ReplaceAll(list, ",", ",V");
    return true;
}

bool ConditionCompiler::ComparisonOperator(size_t operatorAt) {
    std::string op;
    if (IsOperator(At(operatorAt + 1))) {
        op = Mid(statement_, operatorAt, 2);
        p_ = operatorAt + 2;
    } else {
        op = Mid(statement_, operatorAt, 1);
        p_ = operatorAt + 1;
    }
    // Mirrored spellings mean the same comparison; hand the data pass one form.
    if (op == "=>")
        op = ">=";
    else if (op == "=<")
        op = "<=";
    else if (op == "><")
        op = "<>";
    if (!Write(op)) return false;
    while (At(p_) == ' ')
        ++p_;
    return true;
}

// A quoted text (an empty one written as a blank), or the text up to a ")"
// or blank, written as typed; a "V" reference must name a variable.
bool ConditionCompiler::RightOperand() {
    const ProcedureState& s = Procedure();
    if (At(p_) == '"') {
        size_t closing = InStr(statement_, "\"", p_ + 1);
        if (closing == 0) return Fail(Msg(kMsgMismatchedQuotes));
        std::string text = Mid(statement_, p_ + 1, closing - p_ - 1);
        p_ = closing + 1;
        return Write(text.empty() ? " " : text);
    }
    size_t end = p_ + 1;
    while (end < then_ && At(end) != ')' && At(end) != ' ')
        ++end;
    if (end > then_) end = then_;
    std::string right = Mid(statement_, p_, end - p_);
    if (right == ")") return Fail("Missing value to the right of the equals symbol.");
    if (!Write(right)) return false;
    if (!right.empty() && (right[0] == 'V' || right[0] == 'v')) {
        std::string rest = right.substr(1);
        double value = Val(rest);
        bool inRange = value >= 0 && value <= s.VariableCount;
        bool special = s.TimeSeriesSyntax == -1 && value == s.SpecialVariableNumber;
        if (!IsNumericText(rest) || !(inRange || special))
            return Fail(Msg(kMsgInvalidVariableNumber) + right);
    }
    p_ = end;
    return true;
}

bool ConditionCompiler::CloseGroups(bool& ended) {
    const std::string mismatched = Msg(kMsgMismatchedParentheses) + " or invalid syntax";
    ended = false;
    for (;;) {
        std::string& waiting = connectors_[static_cast<size_t>(depth_)];
        if (!waiting.empty() && !Write(waiting)) return false;
        while (At(p_) == ' ' && p_ < then_)
            ++p_;
        if (p_ >= then_) {
            if (depth_ != 0) return Fail(mismatched);
            ended = true;
            return Write("NONE");
        }
        if (At(p_) != ')') return true;
        // The group ends: the connector waiting outside it comes next.
        waiting.clear();
        --depth_;
        ++p_;
        if (depth_ < 0) return Fail(mismatched);
    }
}

bool ConditionCompiler::Connector() {
    std::string& waiting = connectors_[static_cast<size_t>(depth_)];
    if (Mid(upper_, p_, 2) == "OR") {
        waiting = "OR";
        p_ += 2;
    } else if (Mid(upper_, p_, 3) == "AND") {
        waiting = "AND";
        p_ += 3;
    } else {
        return Fail("Invalid IF...THEN statment.");
    }
    return true;
}

bool ConditionCompiler::Compile(int& position) {
    if (!WrapCondition()) return false;
    p_ = static_cast<size_t>(position < 1 ? 1 : position);
    size_t quotes = 0;
    for (size_t i = p_; i < then_; ++i)
        if (statement_[i - 1] == '"') ++quotes;
    if (quotes % 2 != 0) return Fail(Msg(kMsgMismatchedQuotes));
    for (;;) {
        bool ended = false;
        if (!OpenGroups() || !Comparison() || !CloseGroups(ended)) return false;
        if (ended) {
            position = static_cast<int>(p_);
            return true;
        }
        if (!Connector()) return false;
    }
}

void Report(bool ok) {
    Errors().ErrorFlag = ok ? 0 : -1;
}
} // namespace

bool RecodeStringValid(std::string& recodeText) {
    RemoveBlanksOutsideParens(recodeText);
    const std::string& text = recodeText;
    if (text.empty()) return Fail("Missing RECODE String");
    int opens = 0;
    int closes = 0;
    std::string group;
    for (char c : text) {
        group += c;
        if (c == '(') ++opens;
        if (c != ')') continue;
        ++closes;
        if (group.find('=') == std::string::npos) return Fail(Msg(kMsgMissingEquals));
        if (group[0] != '(') return Fail(Msg(kMsgMissingParenthesis));
        std::string inner = group.substr(1, group.size() - 2);
        std::string oldValues = inner.substr(0, inner.find('='));
        size_t dash = oldValues.find('-', 1);
        if (oldValues.size() > 1 && dash != std::string::npos) {
            std::string range = Upper(oldValues);
            std::string low = range.substr(0, dash);
            std::string high = range.substr(dash + 1);
            if (low != "LO" && high != "HI" && Val(low) > Val(high))
                return Fail("Value Range Is Out Of Order");
        }
        group.clear();
    }
    if (opens != closes) return Fail(Msg(kMsgMismatchedParentheses));
    return true;
}

void CheckRecodeString(std::string& recodeText) {
    Report(RecodeStringValid(recodeText));
}

int CheckNewVariableName(std::string& name) {
    ProcedureState& s = Procedure();
    const CodebookTables& cb = Codebook();
    ErrorChannel& err = Errors();
    BlankOutQuotes(name);
    name = Trim(name);
    if (name.empty()) {
        err.ErrorMessage = Msg(kMsgNameRequired);
        return -1;
    }
    if (s.VariableCount + 1 > cb.VarCapacity || s.VariableCount + 1 >= kCodebookTableSize) {
        err.ErrorMessage = Msg(kMsgMaxVariables);
        return -1;
    }
    if (static_cast<int>(name.size()) > s.MaxNameLength) {
        err.ErrorMessage = Msg(kMsgNameTooLong);
        return -1;
    }
    if (IsDigit(name[0])) {
        err.ErrorMessage = Msg(kMsgNameBeginsWithNumber);
        return -1;
    }
    if ((name[0] == 'V' || name[0] == 'v') && name.size() > 1 && IsDigit(name[1])) {
        err.ErrorMessage = Msg(kMsgNameFormVnnn);
        return -1;
    }
    // Entry 0 is the record number (RECORD): a new variable may not take its
    // name, which the reserved-word rule below refuses.
    for (int i = 1; i <= s.VariableCount; ++i) {
        if (EqualsNoCase(cb.VarNames[static_cast<size_t>(i)], name)) {
            err.ErrorMessage = Msg(kMsgDuplicateName) + name;
            return i;
        }
    }
    if (IsReservedWord(name)) {
        err.ErrorMessage = "New variable name " + name + " is a reserved word.";
        return -1;
    }
    return 0;
}

bool NewStatementValid(std::string& statement) {
    const std::string formatMessage = Msg(kMsgFormatRequired);
    size_t open = 5;
    if (statement.size() < 5 || statement[4] != '(') return Fail(formatMessage);
    size_t close = InStr(statement, ")", open + 1);
    if (close == 0) return Fail(formatMessage);
    std::string format = Upper(Trim(Mid(statement, open + 1, close - open - 1)));
    if (!format.empty() && format[0] == 'F') format[0] = 'N';
    if (format.empty() || (format[0] != 'A' && format[0] != 'N')) return Fail(Msg(kMsgVariableType));
    std::string rest = format.substr(1);
    size_t dot = rest.find('.');
    double decimals = -1;
    std::optional<int16_t> rounded;
    if (dot != std::string::npos) {
        decimals = CIntClamped(Val(rest.substr(dot + 1)));
        rounded = CInt(Val(rest.substr(0, dot)));
    } else {
        rounded = CInt(Val(rest));
    }
    // A width no field can have would overflow the column count: the compiler's overflow failure.
    if (!rounded) return Fail("Math Overflow Error In SYNTAX.EXE");
    const double width = *rounded;
    if (width <= 0) return Fail(formatMessage);
    if (decimals >= 0 && decimals >= width) return Fail(Msg(kMsgDecimalWidth));

    // The name, then an optional question; a quoted name may hold blanks.
    std::string after = Mid(statement, close + 1);
    std::string name;
    std::string question;
    std::string trimmedAfter = LTrim(after);
    if (!trimmedAfter.empty() && trimmedAfter[0] == '"') {
        size_t closing = InStr(trimmedAfter, "\"", 2);
        if (closing == 0) return Fail(Msg(kMsgMismatchedQuotes));
        name = Trim(Mid(trimmedAfter, 2, closing - 2));
        question = Trim(Mid(trimmedAfter, closing + 1));
    } else {
        name = Trim(after);
    }
    // A name that is refused or taken fails, unless the settings say to pass such NEW lines over.
    if (CheckNewVariableName(name) != 0) return compiler_env::IgnoreDuplicateNewCommand();
    CreateVariable(name, format, question, "", static_cast<int>(width));
    SetCurrentLine("NEW " + Upper(name));
    return true;
}

void CheckNewStatement(std::string& statement) {
    Report(NewStatementValid(statement));
}

bool LetStatementValid(std::string& statement) {
    ProcedureState& s = Procedure();
    CodebookTables& cb = Codebook();
    std::string text = Mid(statement, 5);
    size_t equals = InStr(text, "=");
    if (equals == 0) return Fail(Msg(kMsgMissingEquals));
    std::string sourceText = Upper(Trim(Mid(text, equals + 1)));
    int source = FindVariable(sourceText, true);
    if (source <= 0) return Fail(Msg(kMsgInvalidVariable) + kCrLf + sourceText);
    std::string targetText = Trim(Left(text, equals - 1));
    int target = 0;
    bool vNumber = targetText.size() > 1 && targetText[0] == 'V' && IsDigit(targetText[1]);
    if (vNumber) {
        double value = Val(targetText.substr(1));
        // Only an existing variable, or the next new one, can be named by number.
        if (value < 1 || value > s.VariableCount + 1)
            return Fail(Msg(kMsgInvalidVariableNumber) + targetText);
        target = static_cast<int>(Fix(value));
        if (target == s.VariableCount + 1) {
            if (s.VariableCount + 1 > cb.VarCapacity) return Fail(Msg(kMsgMaxVariables));
            target = 0;
            targetText = "V" + IntegerText(s.VariableCount + 1);
        }
    } else {
        int result = CheckNewVariableName(targetText);
        if (result < 0) return false;
        target = result;
    }
    size_t src = static_cast<size_t>(source);
    if (target >= 1 && target <= s.VariableCount) {
        size_t t = static_cast<size_t>(target);
        if (StartsWith(cb.VarFormats[t], "N") && StartsWith(cb.VarFormats[src], "A"))
            cb.VarResponses[t] = LabelsAsLetterPlaces(cb.VarResponses[src]);
    } else {
        // A new variable: a copy of the source's format, question and labels.
        const std::string& format = cb.VarFormats[src];
        target = CreateVariable(targetText, format, cb.VarQuestions[src], cb.VarResponses[src],
                                FieldWidth(format));
    }
    s.NeedsDataPass = -1;
    SetCurrentLine("LET " + IntegerText(target) + "=" + IntegerText(source));
    return true;
}

void CheckLetStatement(std::string& statement) {
    Report(LetStatementValid(statement));
}

bool StackStatementValid(std::string& statement) {
    ProcedureState& s = Procedure();
    const CodebookTables& cb = Codebook();
    std::string text = Mid(statement, 7);
    size_t equals = InStr(text, "=");
    if (equals == 0) return Fail(Msg(kMsgMissingEquals));
    std::string name = Left(text, equals - 1);
    if (CheckNewVariableName(name) != 0) return false;
    SplitToWorkList(Mid(text, equals + 1));
    if (s.WorkListCount < 2) return Fail("At least 2 variables required for stacking.");
    if (s.WorkListCount > 4) return Fail("Maximum of 4 variables may be stacked.");
    std::array<std::string, 4> items;
    for (int i = 0; i < s.WorkListCount; ++i)
        items[static_cast<size_t>(i)] = Upper(s.WorkList[static_cast<size_t>(i) + 1]);
    int count = s.WorkListCount;
    int width = 0;
    std::string question;
    std::string numbers;
    for (int i = 0; i < count; ++i) {
        const std::string& item = items[static_cast<size_t>(i)];
        // A number above the variables the procedure knows is refused, not read.
        int number = FindVariable(item, true);
        if (number <= 0) return Fail(Msg(kMsgInvalidVariable) + kCrLf + item);
        size_t n = static_cast<size_t>(number);
        width += FieldWidth(cb.VarFormats[n]);
        if (i > 0) {
            question += "/";
            numbers += ",";
        }
        question += cb.VarQuestions[n].empty() ? cb.VarNames[n] : cb.VarQuestions[n];
        numbers += IntegerText(number);
    }
    int created = CreateVariable(name, "A" + IntegerText(width), question, "", width);
    s.NeedsDataPass = -1;
    SetCurrentLine("STACK " + IntegerText(created) + "=" + numbers);
    return true;
}

void CheckStackStatement(std::string& statement) {
    Report(StackStatementValid(statement));
}

bool ComputeStatementValid(std::string& statement) {
    ProcedureState& s = Procedure();
    const CodebookTables& cb = Codebook();
    // The keyword may follow IF ... THEN, but only as a word of its own.
    std::string upper = Upper(statement);
    size_t k = 0;
    std::string keyword;
    for (const char* word : {"COMPUTE ", "AVERAGE ", "COUNT ", "SUM "}) {
        k = InStr(upper, word);
        if (k != 0) {
            keyword = word;
            break;
        }
    }
    if (k == 0 || (k > 1 && upper[k - 2] != ' ')) return true;
    size_t e = InStr(statement, "=", k);
    if (e == 0) return true;
    // The rewritten line goes on from the decimals of a format written after
    // the name ("X.2 ="), or else from the "=".
    size_t d1 = InStr(statement, ".", k);
    size_t d2 = d1 == 0 ? 0 : InStr(statement, ".", d1 + 1);
    size_t cut = e;
    if (d2 != 0 && d2 < e)
        cut = d2;
    else if (d1 != 0 && d1 < e)
        cut = d1;
    size_t keywordEnd = k + keyword.size() - 1; // the blank that ends the keyword

    // "(format) name" before the "=".
    std::string targetPart = Mid(statement, keywordEnd + 1, e - keywordEnd - 1);
    size_t paren = InStr(targetPart, ")");
    std::string formatPart = paren == 0 ? std::string() : Left(targetPart, paren);
    std::string namePart = Trim(paren == 0 ? targetPart : Mid(targetPart, paren + 1));
    size_t nameDot = InStr(namePart, ".");
    if (nameDot != 0) {
        if (nameDot >= namePart.size() || !IsDigit(namePart[nameDot]))
            return Fail("Format for new variables must be specified.");
        namePart = Left(namePart, nameDot - 1);
    }
    int decimals = -1;
    size_t formatDot = InStr(formatPart, ".");
    if (formatDot != 0) {
        decimals = static_cast<int>(Fix(Val(Mid(formatPart, formatDot + 1, 1))));
        formatPart = Left(formatPart, formatDot - 1) + ")";
    }
    std::string name = namePart;
    BlankOutQuotes(name);
    name = Trim(name);
    if (name.empty()) return Fail(Msg(kMsgNameRequired));

    // "#" (the procedure's list), a V number and an existing name create nothing.
    if (name == "#") return true;
    std::string upperName = Upper(name);
    if (upperName.size() > 1 && upperName[0] == 'V' && IsDigit(upperName[1])) {
        double number = Val(upperName.substr(1));
        return number <= s.VariableCount || Fail(Msg(kMsgInvalidVariableNumber) + Str(number));
    }
    for (int i = 0; i <= s.VariableCount && i < kCodebookTableSize; ++i)
        if (EqualsNoCase(cb.VarNames[static_cast<size_t>(i)], name)) return true;

    std::string checked = upperName;
    if (CheckNewVariableName(checked) != 0) return false;
    std::string format;
    int width = 0;
    if (!ComputedFormat(formatPart, decimals, format, width)) return false;
    CreateVariable(name, format, "", "", width);
    s.NeedsDataPass = -1;
    SetCurrentLine(Left(statement, keywordEnd) + upperName + Mid(statement, cut));
    return true;
}

void CheckComputeStatement(std::string& statement) {
    Report(ComputeStatementValid(statement));
}

bool CompileCondition(std::string& statement, std::string& upperStatement, int& position, int& cursor) {
    return ConditionCompiler(statement, upperStatement, cursor).Compile(position);
}

void CheckIfThen(std::string& statement, std::string& upperStatement, int& position, int& cursor) {
    Report(CompileCondition(statement, upperStatement, position, cursor));
}
