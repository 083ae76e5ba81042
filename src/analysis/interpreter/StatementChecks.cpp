#include "analysis/interpreter/StatementChecks.h"

#include <array>
#include <optional>

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/interpreter/CompilerEnvironment.h"
#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/NameSubstitution.h"
#include "analysis/interpreter/VariableLists.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "study/CodebookTables.h"

using namespace compiler_text;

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
} // namespace

void CheckRecodeString(std::string& recodeText) {
    ErrorChannel& err = Errors();
    err.ErrorFlag = -1;
    RemoveBlanksOutsideParens(recodeText);
    const std::string& text = recodeText;
    if (text.empty()) {
        err.ErrorMessage = "Missing RECODE String";
        return;
    }
    int opens = 0;
    int closes = 0;
    std::string collected;
    for (char c : text) {
        collected += c;
        if (c == '(') ++opens;
        if (c != ')') continue;
        ++closes;
        if (collected.find('=') == std::string::npos) {
            err.ErrorMessage = Msg(kMsgMissingEquals);
            return;
        }
        if (collected[0] != '(') {
            err.ErrorMessage = Msg(kMsgMissingParenthesis);
            return;
        }
        std::string inner = collected.substr(1, collected.size() - 2);
        std::string oldValues = inner.substr(0, inner.find('='));
        size_t dash = oldValues.find('-', 1);
        if (oldValues.size() > 1 && dash != std::string::npos) {
            std::string range = Upper(oldValues);
            std::string low = range.substr(0, dash);
            std::string high = range.substr(dash + 1);
            if (low != "LO" && high != "HI" && Val(low) > Val(high)) {
                err.ErrorMessage = "Value Range Is Out Of Order";
                return;
            }
        }
        collected.clear();
    }
    if (opens != closes) {
        err.ErrorMessage = Msg(kMsgMismatchedParentheses);
        return;
    }
    err.ErrorFlag = 0;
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

void CheckNewStatement(std::string& statement) {
    ErrorChannel& err = Errors();
    err.ErrorFlag = -1;
    const std::string formatMessage = Msg(kMsgFormatRequired);
    size_t open = 5;
    if (statement.size() < 5 || statement[4] != '(') {
        err.ErrorMessage = formatMessage;
        return;
    }
    size_t close = InStr(statement, ")", open + 1);
    if (close == 0) {
        err.ErrorMessage = formatMessage;
        return;
    }
    std::string format = Upper(Trim(Mid(statement, open + 1, close - open - 1)));
    if (!format.empty() && format[0] == 'F') format[0] = 'N';
    if (format.empty() || (format[0] != 'A' && format[0] != 'N')) {
        err.ErrorMessage = Msg(kMsgVariableType);
        return;
    }
    std::string rest = format.substr(1);
    size_t dot = rest.find('.');
    double width = 0;
    double decimals = -1;
    std::optional<int16_t> rounded;
    if (dot != std::string::npos) {
        decimals = CIntClamped(Val(rest.substr(dot + 1)));
        rounded = CInt(Val(rest.substr(0, dot)));
    } else {
        rounded = CInt(Val(rest));
    }
    // A width no field can have would overflow the column count: the compiler's overflow failure.
    if (!rounded) {
        err.ErrorMessage = "Math Overflow Error In SYNTAX.EXE";
        return;
    }
    width = *rounded;
    if (width <= 0) {
        err.ErrorMessage = formatMessage;
        return;
    }
    if (decimals >= 0 && decimals >= width) {
        err.ErrorMessage = Msg(kMsgDecimalWidth);
        return;
    }

    std::string after = Mid(statement, close + 1);
    std::string name;
    std::string question;
    std::string trimmedAfter = LTrim(after);
    if (!trimmedAfter.empty() && trimmedAfter[0] == '"') {
        size_t closing = InStr(trimmedAfter, "\"", 2);
        if (closing == 0) {
            err.ErrorMessage = Msg(kMsgMismatchedQuotes);
            return;
        }
        name = Trim(Mid(trimmedAfter, 2, closing - 2));
        question = Trim(Mid(trimmedAfter, closing + 1));
    } else {
        name = Trim(after);
    }
    if (CheckNewVariableName(name) != 0) {
        if (!compiler_env::IgnoreDuplicateNewCommand()) return;
        err.ErrorFlag = 0;
        return;
    }
    CreateVariable(name, format, question, "", static_cast<int>(width));
    SetCurrentLine("NEW " + Upper(name));
    err.ErrorFlag = 0;
}

void CheckLetStatement(std::string& statement) {
    ProcedureState& s = Procedure();
    CodebookTables& cb = Codebook();
    ErrorChannel& err = Errors();
    err.ErrorFlag = -1;
    std::string text = Mid(statement, 5);
    size_t equals = InStr(text, "=");
    if (equals == 0) {
        err.ErrorMessage = Msg(kMsgMissingEquals);
        return;
    }
    std::string sourceText = Upper(Trim(Mid(text, equals + 1)));
    int source = FindVariable(sourceText, true);
    if (source <= 0) {
        err.ErrorMessage = Msg(kMsgInvalidVariable) + kCrLf + sourceText;
        return;
    }
    std::string targetText = Trim(Left(text, equals - 1));
    int target = 0;
    bool vNumber = targetText.size() > 1 && targetText[0] == 'V' && IsDigit(targetText[1]);
    if (vNumber) {
        double value = Val(targetText.substr(1));
        // Only an existing variable, or the next new one, can be named by number.
        if (value < 1 || value > s.VariableCount + 1) {
            err.ErrorMessage = Msg(kMsgInvalidVariableNumber) + targetText;
            return;
        }
        target = static_cast<int>(Fix(value));
        if (target == s.VariableCount + 1) {
            if (s.VariableCount + 1 > cb.VarCapacity) {
                err.ErrorMessage = Msg(kMsgMaxVariables);
                return;
            }
            target = 0;
            targetText = "V" + IntegerText(s.VariableCount + 1);
        }
    } else {
        int result = CheckNewVariableName(targetText);
        if (result < 0) return;
        target = result;
    }
    size_t src = static_cast<size_t>(source);
    if (target >= 1 && target <= s.VariableCount) {
        size_t t = static_cast<size_t>(target);
        if (StartsWith(cb.VarFormats[t], "N") && StartsWith(cb.VarFormats[src], "A")) {
            // Letter codes of the source become their places in the alphabet.
            std::string labels;
            const std::string& from = cb.VarResponses[src];
            size_t start = 0;
            while (start < from.size()) {
                size_t marker = from.find("^^", start);
                std::string item =
                    from.substr(start, marker == std::string::npos ? std::string::npos : marker - start);
                start = marker == std::string::npos ? from.size() : marker + 2;
                size_t eq = item.find('=');
                if (eq == std::string::npos) continue;
                int code = item.empty() ? 0 : static_cast<unsigned char>(UpperCaseChar(item[0])) - 64;
                std::string entry = IntegerText(code) + item.substr(eq);
                size_t semi = entry.find(';');
                if (semi != std::string::npos) entry = entry.substr(0, semi);
                labels += entry + "^^";
            }
            cb.VarResponses[t] = labels;
        }
        s.NeedsDataPass = -1;
        SetCurrentLine("LET " + IntegerText(target) + "=" + IntegerText(source));
        err.ErrorFlag = 0;
        return;
    }
    const std::string& format = cb.VarFormats[src];
    int n =
        CreateVariable(targetText, format, cb.VarQuestions[src], cb.VarResponses[src], FieldWidth(format));
    s.NeedsDataPass = -1;
    SetCurrentLine("LET " + IntegerText(n) + "=" + IntegerText(source));
    err.ErrorFlag = 0;
}

void CheckStackStatement(std::string& statement) {
    ProcedureState& s = Procedure();
    const CodebookTables& cb = Codebook();
    ErrorChannel& err = Errors();
    err.ErrorFlag = -1;
    std::string text = Mid(statement, 7);
    size_t equals = InStr(text, "=");
    if (equals == 0) {
        err.ErrorMessage = Msg(kMsgMissingEquals);
        return;
    }
    std::string name = Left(text, equals - 1);
    if (CheckNewVariableName(name) != 0) return;
    SplitToWorkList(Mid(text, equals + 1));
    if (s.WorkListCount < 2) {
        err.ErrorMessage = "At least 2 variables required for stacking.";
        return;
    }
    if (s.WorkListCount > 4) {
        err.ErrorMessage = "Maximum of 4 variables may be stacked.";
        return;
    }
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
        if (number <= 0) {
            err.ErrorMessage = Msg(kMsgInvalidVariable) + kCrLf + item;
            return;
        }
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
    err.ErrorFlag = 0;
}

void CheckComputeStatement(std::string& statement) {
    ProcedureState& s = Procedure();
    const CodebookTables& cb = Codebook();
    ErrorChannel& err = Errors();
    err.ErrorFlag = -1;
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
    if (k == 0 || (k > 1 && upper[k - 2] != ' ')) {
        err.ErrorFlag = 0;
        return;
    }
    size_t e = InStr(statement, "=", k);
    size_t d1 = InStr(statement, ".", k);
    size_t d2 = d1 == 0 ? 0 : InStr(statement, ".", d1 + 1);
    size_t cut = e;
    if (d2 != 0 && d2 < e)
        cut = d2;
    else if (d1 != 0 && d1 < e)
        cut = d1;
    size_t keywordEnd = k + keyword.size() - 1; // the blank that ends the keyword
    if (e == 0) {
        err.ErrorFlag = 0;
        return;
    }
    std::string targetPart = Mid(statement, keywordEnd + 1, e - keywordEnd - 1);
    size_t paren = InStr(targetPart, ")");
    std::string formatPart = paren == 0 ? std::string() : Left(targetPart, paren);
    std::string namePart = Trim(paren == 0 ? targetPart : Mid(targetPart, paren + 1));
    size_t nameDot = InStr(namePart, ".");
    if (nameDot != 0) {
        if (nameDot >= namePart.size() || !IsDigit(namePart[nameDot])) {
            err.ErrorMessage = "Format for new variables must be specified.";
            return;
        }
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
    if (name.empty()) {
        err.ErrorMessage = Msg(kMsgNameRequired);
        return;
    }
    // "#" stands for the procedure's list, not for a variable to create.
    if (name == "#") {
        err.ErrorFlag = 0;
        return;
    }
    std::string upperName = Upper(name);
    if (upperName.size() > 1 && upperName[0] == 'V' && IsDigit(upperName[1])) {
        double number = Val(upperName.substr(1));
        if (number > s.VariableCount) {
            err.ErrorMessage = Msg(kMsgInvalidVariableNumber) + Str(number);
            return;
        }
        err.ErrorFlag = 0;
        return;
    }
    for (int i = 0; i <= s.VariableCount && i < kCodebookTableSize; ++i) {
        if (EqualsNoCase(cb.VarNames[static_cast<size_t>(i)], name)) {
            err.ErrorFlag = 0;
            return;
        }
    }
    std::string checked = upperName;
    if (CheckNewVariableName(checked) != 0) return;
    std::string format = Trim(formatPart);
    if (format.empty()) {
        err.ErrorMessage = Msg(kMsgFormatRequired);
        return;
    }
    if (format.size() < 2) format += "  ";
    format = format.substr(1, format.size() - 2);
    char type = format.empty() ? 'N' : format[0];
    if ((type >= '1' && type <= '9') || type == 'F' || type == 'f' || type == 'n') type = 'N';
    if (type != 'N') {
        err.ErrorMessage = Msg(kMsgCalculatedNumeric);
        return;
    }
    double width = Fix(Val(format));
    if (width < 1) width = Fix(Val(Mid(format, 2)));
    if (width < 1) {
        err.ErrorMessage = Msg(kMsgFormatRequired);
        return;
    }
    // A width no field can have would overflow the column count: the compiler's overflow failure.
    if (width > 32767) {
        err.ErrorMessage = "Math Overflow Error In SYNTAX.EXE";
        return;
    }
    if (decimals >= 0 && decimals >= width) {
        err.ErrorMessage = Msg(kMsgDecimalWidth);
        return;
    }
    std::string newFormat = "N" + IntegerText(static_cast<long long>(width));
    if (decimals >= 0) newFormat += "." + IntegerText(decimals);
    CreateVariable(name, newFormat, "", "", static_cast<int>(width));
    s.NeedsDataPass = -1;
    SetCurrentLine(Left(statement, keywordEnd) + upperName + Mid(statement, cut));
    err.ErrorFlag = 0;
}

void CheckIfThen(std::string& statement, std::string& upperStatement, int& position, int& cursor) {
    ProcedureState& s = Procedure();
    ErrorChannel& err = Errors();
    err.ErrorFlag = -1;
    const std::string invalid = "Invalid IF...THEN statment.";
    const std::string mismatched = Msg(kMsgMismatchedParentheses) + " or invalid syntax";
    upperStatement = Upper(statement);
    size_t t = InStr(upperStatement, "THEN ");
    if (t == 0) {
        err.ErrorMessage = invalid;
        return;
    }
    statement = "IF(" + Mid(statement, 3, t - 3) + ")" + Mid(statement, t);
    upperStatement = Upper(statement);
    t = InStr(upperStatement, "THEN ");

    size_t p = static_cast<size_t>(position < 1 ? 1 : position);
    size_t quotes = 0;
    for (size_t i = p; i < t; ++i)
        if (statement[i - 1] == '"') ++quotes;
    if (quotes % 2 != 0) {
        err.ErrorMessage = Msg(kMsgMismatchedQuotes);
        return;
    }

    std::array<std::string, 11> connectors;
    int depth = 0;
    auto at = [&](size_t pos) -> char {
        return pos >= 1 && pos <= statement.size() ? statement[pos - 1] : '\0';
    };
    auto isOperator = [](char c) { return c == '<' || c == '>' || c == '='; };
    auto write = [&](const std::string& entry) {
        if (!CompiledRoom(cursor)) {
            err.ErrorMessage = "Procedure Too Long";
            return false;
        }
        Put(cursor, entry);
        return true;
    };

    for (;;) {
        // Step 4: blanks and opening parentheses before a comparison.
        char c = at(p);
        if (c == ' ') {
            ++p;
            continue;
        }
        if (c == '(') {
            ++depth;
            if (depth > 10) {
                err.ErrorMessage = "Too many levels of parentheses.";
                return;
            }
            ++p;
            continue;
        }
        if (p >= t) {
            err.ErrorMessage = invalid;
            return;
        }
        // Step 5: a comparison.
        size_t q = p + 1;
        while (q < t && !isOperator(at(q)))
            ++q;
        if (q >= t) {
            err.ErrorMessage = invalid;
            return;
        }
        if (at(p) != '"') {
            std::string left = Upper(Mid(statement, p, q - p));
            int entry = cursor;
            if (!write(left)) return;
            if (!left.empty() && left[0] == 'V') {
                std::string copy = left;
                std::string unused;
                SplitStatementArguments(copy, kArgsListOnly, unused);
                if (err.ErrorFlag != 0) return;
                CheckVariableNumbers(copy);
                if (err.ErrorFlag != 0) {
                    err.ErrorFlag = -1;
                    err.ErrorMessage = Msg(kMsgInvalidVariableList) + kCrLf + left;
                    return;
                }
                err.ErrorFlag = -1;
                s.CompiledCommands[static_cast<size_t>(entry)] = "V" + ReplaceAll(copy, ",", ",V");
            } else {
                CheckNumericText(left);
                if (err.ErrorFlag != 0) {
                    err.ErrorFlag = -1;
                    err.ErrorMessage = Msg(kMsgNonNumericIf);
                    return;
                }
                err.ErrorFlag = -1;
            }
        } else {
            size_t closing = InStr(statement, "\"", p + 1);
            if (closing == 0) {
                err.ErrorMessage = Msg(kMsgMismatchedQuotes);
                return;
            }
            if (!write(Mid(statement, p + 1, closing - p - 1))) return;
        }
        std::string op;
        if (isOperator(at(q + 1))) {
            op = Mid(statement, q, 2);
            p = q + 2;
        } else {
            op = Mid(statement, q, 1);
            p = q + 1;
        }
        // Mirrored spellings mean the same comparison; hand the data pass one form.
        if (op == "=>")
            op = ">=";
        else if (op == "=<")
            op = "<=";
        else if (op == "><")
            op = "<>";
        if (!write(op)) return;
        while (at(p) == ' ')
            ++p;
        if (at(p) != '"') {
            size_t end = p + 1;
            while (end < t && at(end) != ')' && at(end) != ' ')
                ++end;
            if (end > t) end = t;
            std::string right = Mid(statement, p, end - p);
            if (right == ")") {
                err.ErrorMessage = "Missing value to the right of the equals symbol.";
                return;
            }
            if (!write(right)) return;
            if (!right.empty() && (right[0] == 'V' || right[0] == 'v')) {
                std::string rest = right.substr(1);
                CheckNumericText(rest);
                bool numeric = err.ErrorFlag == 0;
                err.ErrorFlag = -1;
                double value = Val(rest);
                bool inRange = value >= 0 && value <= s.VariableCount;
                bool special = s.TimeSeriesSyntax == -1 && value == s.SpecialVariableNumber;
                if (!numeric || !(inRange || special)) {
                    err.ErrorMessage = Msg(kMsgInvalidVariableNumber) + right;
                    return;
                }
            }
            p = end;
        } else {
            size_t closing = InStr(statement, "\"", p + 1);
            if (closing == 0) {
                err.ErrorMessage = Msg(kMsgMismatchedQuotes);
                return;
            }
            std::string text = Mid(statement, p + 1, closing - p - 1);
            if (!write(text.empty() ? " " : text)) return;
            p = closing + 1;
        }
        // Step 6: the connector waiting at this level, then closing parentheses.
        bool again = true;
        while (again) {
            again = false;
            if (!connectors[static_cast<size_t>(depth)].empty() &&
                !write(connectors[static_cast<size_t>(depth)]))
                return;
            for (;;) {
                if (p >= t) {
                    if (depth == 0) {
                        if (!write("NONE")) return;
                        position = static_cast<int>(p);
                        err.ErrorFlag = 0;
                        return;
                    }
                    err.ErrorMessage = mismatched;
                    return;
                }
                char ch = at(p);
                if (ch == ' ') {
                    ++p;
                    continue;
                }
                if (ch == ')') {
                    connectors[static_cast<size_t>(depth)].clear();
                    --depth;
                    ++p;
                    if (depth < 0) {
                        err.ErrorMessage = mismatched;
                        return;
                    }
                    again = true;
                }
                break;
            }
        }
        // Step 7: the connector to the next comparison.
        if (Mid(upperStatement, p, 2) == "OR") {
            connectors[static_cast<size_t>(depth)] = "OR";
            p += 2;
        } else if (Mid(upperStatement, p, 3) == "AND") {
            connectors[static_cast<size_t>(depth)] = "AND";
            p += 3;
        } else {
            err.ErrorMessage = invalid;
            return;
        }
    }
}
