// The record program: LET, STACK, RECODE, COMPUTE, AVERAGE, SUM and COUNT
// (and their -IF forms) on the field texts of the current record.

#include <cctype>
#include <cmath>

#include "analysis/interpreter/DataPassState.h"

#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/interpreter/FormulaEvaluator.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "study/CodebookTables.h"

namespace {

using compiler_text::Trim;

const char* const kBadVariable = "Bad variable name or number in formula.";

const std::string& Entry(size_t i) {
    static const std::string empty;
    const auto& program = DataPass().RecordProgram;
    return i < program.size() ? program[i] : empty;
}

bool IsNumericFormat(int v) {
    if (v < 0 || v >= kCodebookTableSize) return false;
    const std::string& f = Codebook().VarFormats[static_cast<size_t>(v)];
    return !f.empty() && f[0] == 'N';
}

int FieldWidthOf(int v) {
    return v >= 0 && v < kFieldLayoutSize ? DataPass().FieldLayout[static_cast<size_t>(v)].width : 0;
}

// LET d=s.
void RunLet(const std::string& entry) {
    size_t eq = entry.find('=');
    int d = static_cast<int>(Val(entry.substr(0, eq)));
    int s = eq == std::string::npos ? 0 : static_cast<int>(Val(entry.substr(eq + 1)));
    const std::string source = WorkListField(s);
    std::string& target = WorkListField(d);
    bool letterToNumber = IsNumericFormat(d) && s >= 0 && s < kCodebookTableSize &&
                          !Codebook().VarFormats[static_cast<size_t>(s)].empty() &&
                          Codebook().VarFormats[static_cast<size_t>(s)][0] == 'A';
    if (!letterToNumber) {
        target = source;
        return;
    }
    if (compiler_text::IsAllBlanks(source)) {
        target.clear();
        return;
    }
    int code = static_cast<unsigned char>(UpperCaseChar(source[0])) - 64;
    target = NumberToText(code);
}

void RunStack(const std::string& entry) {
    size_t eq = entry.find('=');
    int d = static_cast<int>(Val(entry.substr(0, eq)));
    std::string value;
    if (eq != std::string::npos) {
        std::string list = entry.substr(eq + 1);
        size_t from = 0;
        while (from <= list.size()) {
            size_t comma = list.find(',', from);
            std::string item =
                list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            from = comma == std::string::npos ? list.size() + 1 : comma + 1;
            if (!item.empty()) value += WorkListField(static_cast<int>(Val(item)));
        }
    }
    WorkListField(d) = value;
}

bool IsLow(std::string_view t) {
    return t == "LO" || t == "lo" || t == "Lo";
}
bool IsHigh(std::string_view t) {
    return t == "HI" || t == "hi" || t == "Hi";
}

bool RecodeMatches(bool numeric, const std::string& current, const std::string& from) {
    size_t dash = from.size() > 1 ? from.find('-', 1) : std::string::npos;
    if (dash == std::string::npos) {
        if (compiler_text::IsAllBlanks(current) && compiler_text::IsAllBlanks(from)) return true;
        if (!numeric) return current == from;
        if (compiler_text::IsAllBlanks(current) || compiler_text::IsAllBlanks(from)) return false;
        return Val(current) == Val(from);
    }
    if (numeric && compiler_text::IsAllBlanks(current)) return false;
    std::string low = from.substr(0, dash);
    std::string high = from.substr(dash + 1);
    bool lo = IsLow(low);
    bool hi = IsHigh(high);
    if (lo && hi) return true;
    if (numeric) {
        double x = Val(current);
        if (lo) return x <= Val(high);
        if (hi) return x >= Val(low);
        return x >= Val(low) && x <= Val(high);
    }
    if (lo) return current <= high;
    if (hi) return current >= low;
    return current >= low && current <= high;
}

void RunRecode(const std::string& variables, const std::string& groups) {
    std::string list = variables;
    if (list.empty() || list.back() != ',') list += ',';
    size_t from = 0;
    while (from < list.size()) {
        size_t comma = list.find(',', from);
        std::string item = list.substr(from, comma - from);
        from = comma + 1;
        if (item.empty()) continue;
        int v = static_cast<int>(Val(item));
        bool numeric = IsNumericFormat(v);
        size_t width = static_cast<size_t>(FieldWidthOf(v));
        std::string& field = WorkListField(v);
        const std::string current = Trim(field);
        size_t groupStart = 0;
        for (size_t i = 0; i < groups.size(); ++i) {
            if (groups[i] != ')') continue;
            std::string group = groups.substr(groupStart, i - groupStart + 1);
            groupStart = i + 1;
            // Less the first and last characters: "(" and ")".
            group = group.size() >= 2 ? group.substr(1, group.size() - 2) : std::string();
            size_t eq = group.find('=');
            std::string fromText = Trim(group.substr(0, eq));
            std::string to = eq == std::string::npos ? std::string() : Trim(group.substr(eq + 1));
            if (to.size() < width) {
                std::string pad(width - to.size(), ' ');
                to = numeric ? pad + to : to + pad;
            }
            if (RecodeMatches(numeric, current, fromText)) {
                field = to;
                break;
            }
        }
    }
}

// The target entry "Vn" or "Vn.d": its number and decimals; false when the
// number is not a variable of the procedure.
bool ReadTarget(const std::string& entry, int& target, int& decimals) {
    ProcedureState& s = Procedure();
    double n = entry.size() > 1 ? Fix(Val(entry.substr(1))) : 0;
    if (n < 1 || n > s.VariableCount) return false;
    target = static_cast<int>(n);
    size_t point = entry.find('.');
    if (point != std::string::npos) {
        // Bounded before the conversion; the store caps what no field can show.
        double places = Fix(Val(entry.substr(point + 1)));
        decimals = places < 0 ? 0 : places > 1000 ? 1000 : static_cast<int>(places);
    } else {
        int d = DataPass().FieldLayout[static_cast<size_t>(target)].decimals;
        decimals = d == kNoDecimals ? -1 : d;
    }
    return true;
}

// Cursor on the target entry; leaves it after the formula (and an ELSE part
// when a THEN part ran).
bool RunCompute(std::string& error) {
    DataPassState& d = DataPass();
    int target = 0;
    int decimals = -1;
    if (!ReadTarget(Entry(d.Cursor), target, decimals)) {
        error = kBadVariable;
        return false;
    }
    const std::string formula = Entry(d.Cursor + 1);
    d.Cursor += 2;
    if (d.ElseFlag) {
        d.ElseFlag = false;
        d.Cursor += 3;
    }
    ProcedureState& s = Procedure();
    FormulaRecord record;
    record.fields = &s.WorkList;
    record.variableCount = s.VariableCount;
    record.specialVariableNumber = s.SpecialVariableNumber;
    record.timeSeriesSyntax = s.TimeSeriesSyntax != 0;
    FormulaResult r = EvaluateFormula(formula, record);
    if (r.status == FormulaStatus::Error) {
        error = r.message;
        return false;
    }
    if (r.status == FormulaStatus::Missing) {
        d.ResultFlag = 0;
        WorkListField(target).clear();
        return true;
    }
    StoreFieldValue(r.value, target, decimals);
    return true;
}

bool RunAggregate(const std::string& word, std::string& error) {
    DataPassState& d = DataPass();
    int target = 0;
    int decimals = -1;
    if (!ReadTarget(Entry(d.Cursor + 1), target, decimals)) {
        error = kBadVariable;
        return false;
    }
    const std::string list = Entry(d.Cursor + 2);
    d.Cursor += 3;
    double sum = 0;
    int present = 0;
    int used = 0;
    size_t from = 0;
    while (from < list.size()) {
        size_t comma = list.find(',', from);
        std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        from = comma == std::string::npos ? list.size() : comma + 1;
        if (item.empty()) continue;
        std::string text = WorkListField(static_cast<int>(Val(item)));
        if (compiler_text::IsAllBlanks(text)) continue;
        ++present;
        char c = text[0];
        if (c == ' ' || IsDigit(c) || c == '.' || c == '+' || c == '-' || c == '(' || c == ')') {
            size_t percent = text.find('%');
            if (percent != std::string::npos) text[percent] = ' ';
            sum += Val(text);
            ++used;
        }
    }
    if (!std::isfinite(sum)) {
        error = "Overflow";
        return false;
    }
    if (word == "SUM") {
        StoreFieldValue(Str(sum), target, decimals);
    } else if (word == "COUNT") {
        StoreFieldValue(Str(present), target, 0);
    } else if (used == 0) {
        WorkListField(target).clear();
    } else {
        StoreFieldValue(Str(sum / used), target, decimals);
    }
    return true;
}

// Cursor on RECODE's first entry.
void RunRecodeAt() {
    DataPassState& d = DataPass();
    RunRecode(Entry(d.Cursor), Entry(d.Cursor + 1));
    d.Cursor += 2;
    if (d.ElseFlag) {
        d.ElseFlag = false;
        d.Cursor += 3;
    }
}

} // namespace

void StoreFieldValue(std::string_view value, int target, int decimals) {
    WorkListField(target) = FitFieldValue(value, FieldWidthOf(target), decimals);
}

bool RunRecordProgram(bool& failed) {
    DataPassState& d = DataPass();
    failed = false;
    std::string error;
    auto fail = [&]() {
        failed = true;
        Errors().ErrorMessage = error;
        return false;
    };
    d.Cursor = 1;
    d.ElseFlag = false;
    for (;;) {
        const std::string& word = Entry(d.Cursor);
        if (word.empty()) return true;
        d.ResultFlag = 1;
        if (word == "LET") {
            RunLet(Entry(d.Cursor + 1));
            d.Cursor += 2;
        } else if (word == "STACK") {
            RunStack(Entry(d.Cursor + 1));
            d.Cursor += 2;
        } else if (word == "RECODE") {
            ++d.Cursor;
            RunRecodeAt();
        } else if (word == "COMPUTE") {
            ++d.Cursor;
            if (!RunCompute(error)) return fail();
        } else if (word == "RECODE-IF" || word == "COMPUTE-IF") {
            if (!EvaluateCondition(error)) return fail();
            --d.Cursor; // onto "NONE"
            d.ElseFlag = Entry(d.Cursor + 3) == "ELSE";
            bool recode = word == "RECODE-IF";
            if (d.ResultFlag == 1) {
                ++d.Cursor;
                if (recode)
                    RunRecodeAt();
                else if (!RunCompute(error))
                    return fail();
            } else {
                d.Cursor += 3;
                if (d.ElseFlag) {
                    d.ElseFlag = false;
                    ++d.Cursor;
                    if (recode)
                        RunRecodeAt();
                    else if (!RunCompute(error))
                        return fail();
                }
            }
        } else if (word == "SELECT-IF" || word == "REJECT-IF") {
            if (!EvaluateCondition(error)) return fail();
            --d.Cursor;
            bool drop = word == "SELECT-IF" ? d.ResultFlag == 0 : d.ResultFlag != 0;
            if (drop) return false;
        } else if (word == "AVERAGE" || word == "SUM" || word == "COUNT") {
            if (!RunAggregate(word, error)) return fail();
        } else {
            ++d.Cursor;
        }
    }
}
