// The record program: LET, STACK, RECODE, COMPUTE, AVERAGE, SUM and COUNT
// (and their -IF forms) on the field texts of the current record.

#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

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

int FieldWidthOf(const DataPassState& d, int v) {
    return v >= 0 && v < kFieldLayoutSize ? d.FieldLayout[static_cast<size_t>(v)].width : 0;
}
int FieldWidthOf(int v) {
    return FieldWidthOf(DataPass(), v);
}

// WorkListField for the pass at hand.
std::string& FieldOf(const DataPassState& d, int v) {
    if (std::vector<std::string>* fields = d.Fields;
        fields && v >= 0 && static_cast<size_t>(v) < fields->size())
        return (*fields)[static_cast<size_t>(v)];
    return ProcedureWorkListField(v);
}

// Counts a value stored into variable `v` that left its field blank: a
// number always has a digit, so an empty field after a store is one whose
// whole digits did not fit.
void NoteStored(DataPassState& d, int v, const std::string& field) {
    if (!field.empty() || FieldWidthOf(d, v) <= 0) return;
    const auto at = static_cast<size_t>(v);
    if (d.UnfitValues.size() <= at) d.UnfitValues.resize(at + 1, 0);
    ++d.UnfitValues[at];
}

// ProgramWordAt for the pass at hand.
ProgramWord WordAt(const DataPassState& d, size_t i) {
    if (d.ProgramFixed) return i < d.ProgramWords.size() ? d.ProgramWords[i] : ProgramWord::Empty;
    return ReadProgramWordAt(i);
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

bool RecodeMatchesByText(bool numeric, const std::string& current, const std::string& from) {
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

// The reference: the entries read again for every record.
void RunRecodeByText(const std::string& variables, const std::string& groups) {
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
            if (RecodeMatchesByText(numeric, current, fromText)) {
                field = to;
                break;
            }
        }
    }
}

// The variables and groups of a RECODE, read once for the pass.
CompiledRecode ReadRecode(const std::string& variables, const std::string& groups) {
    CompiledRecode r;
    r.variablesEntry = variables;
    r.groupsEntry = groups;
    std::string list = variables;
    if (list.empty() || list.back() != ',') list += ',';
    size_t from = 0;
    while (from < list.size()) {
        const size_t comma = list.find(',', from);
        const std::string_view item = std::string_view(list).substr(from, comma - from);
        from = comma + 1;
        if (item.empty()) continue;
        RecodeVariable v;
        v.number = static_cast<int>(Val(item));
        r.variables.push_back(std::move(v));
    }
    // Each ")" closes a group, less its first and last characters.
    size_t groupStart = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i] != ')') continue;
        std::string group = groups.substr(groupStart, i - groupStart + 1);
        groupStart = i + 1;
        group = group.size() >= 2 ? group.substr(1, group.size() - 2) : std::string();
        const size_t eq = group.find('=');
        RecodeGroup g;
        g.from = Trim(group.substr(0, eq));
        g.to = eq == std::string::npos ? std::string() : Trim(group.substr(eq + 1));
        const size_t dash = g.from.size() > 1 ? g.from.find('-', 1) : std::string::npos;
        g.range = dash != std::string::npos;
        if (g.range) {
            g.lowText = g.from.substr(0, dash);
            g.highText = g.from.substr(dash + 1);
            g.low = IsLow(g.lowText);
            g.high = IsHigh(g.highText);
            g.lowValue = Val(g.lowText);
            g.highValue = Val(g.highText);
        }
        g.fromValue = Val(g.from);
        r.groups.push_back(std::move(g));
    }
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kNever = std::numeric_limits<double>::quiet_NaN();
    r.blankGroup = r.groups.size();
    for (size_t i = 0; i < r.groups.size(); ++i) {
        const RecodeGroup& g = r.groups[i];
        double low = g.fromValue;
        double high = g.fromValue;
        if (g.range) {
            low = g.low ? -kInfinity : g.lowValue;
            high = g.high ? kInfinity : g.highValue;
        } else if (g.from.empty()) {
            low = high = kNever; // takes blank fields only
            if (r.blankGroup == r.groups.size()) r.blankGroup = i;
        }
        r.lows.push_back(low);
        r.highs.push_back(high);
    }
    return r;
}

// Does the group take the current value (blanks trimmed)? `number` gives
// the value's number, read once per variable.
template <typename Number>
bool RecodeMatches(const RecodeGroup& g, bool numeric, std::string_view current, Number&& number) {
    if (!g.range) {
        if (current.empty() && g.from.empty()) return true;
        if (!numeric) return current == g.from;
        if (current.empty() || g.from.empty()) return false;
        return number() == g.fromValue;
    }
    if (numeric && current.empty()) return false;
    if (g.low && g.high) return true;
    if (numeric) {
        const double x = number();
        if (g.low) return x <= g.highValue;
        if (g.high) return x >= g.lowValue;
        return x >= g.lowValue && x <= g.highValue;
    }
    if (g.low) return current <= std::string_view(g.highText);
    if (g.high) return current >= std::string_view(g.lowText);
    return current >= std::string_view(g.lowText) && current <= std::string_view(g.highText);
}

// The RECODE whose variable list is program entry `index`.
CompiledRecode& RecodeAt(DataPassState& d, size_t index) {
    // Read once while the program is fixed: its entries no longer change.
    if (d.ProgramFixed && index < d.Recodes.size() && d.Recodes[index]) return *d.Recodes[index];
    const std::string& variables = Entry(index);
    const std::string& groups = Entry(index + 1);
    if (d.Recodes.size() <= index) d.Recodes.resize(index + 1);
    auto& slot = d.Recodes[index];
    if (!slot || (!d.ProgramFixed && (slot->variablesEntry != variables || slot->groupsEntry != groups)))
        slot = std::make_unique<CompiledRecode>(ReadRecode(variables, groups));
    return *slot;
}

// The variable's kind and width from its format, and each group's TO fitted
// to its field when they changed: numbers to the right, texts to the left.
void FitRecodeValues(const DataPassState& d, const CompiledRecode& r, RecodeVariable& v) {
    const bool numeric = IsNumericFormat(v.number);
    const auto width = static_cast<size_t>(FieldWidthOf(d, v.number));
    // While the program is fixed, the field's width and kind stay.
    v.fittedFixed = d.ProgramFixed;
    if (v.fitted && v.width == width && v.numeric == numeric) return;
    v.to.clear();
    for (const RecodeGroup& g : r.groups) {
        std::string to = g.to;
        if (to.size() < width) {
            std::string pad(width - to.size(), ' ');
            to = numeric ? pad + to : to + pad;
        }
        v.to.push_back(std::move(to));
    }
    v.width = width;
    v.numeric = numeric;
    v.fitted = true;
}

void RunRecode(DataPassState& d, size_t index) {
    CompiledRecode& r = RecodeAt(d, index);
    const size_t count = r.lows.size(); // one for each group
    const double* const lows = r.lows.data();
    const double* const highs = r.highs.data();
    for (RecodeVariable& v : r.variables) {
        if (!d.ProgramFixed || !v.fittedFixed) FitRecodeValues(d, r, v);
        std::string& field = FieldOf(d, v.number);
        size_t g = 0;
        uint64_t digits = 0;
        if (v.numeric && ReadDigits(field, digits)) {
            // Digits after any blanks (a value a COMPUTE has just written,
            // most often): the number the steps below read.
            const auto x = static_cast<double>(digits);
            while (g < count && !(x >= lows[g] && x <= highs[g]))
                ++g;
        } else if (v.numeric) {
            // What RecodeMatches gives for a number, on the ranges of the groups.
            const std::string_view current = TrimFieldBlanks(field);
            if (current.empty()) {
                g = r.blankGroup;
            } else {
                // A plain number without Val's general reading.
                double x = 0;
                if (!ReadPlainNumber(current, x)) x = Val(current);
                if (x == x) {
                    while (g < count && !(x >= lows[g] && x <= highs[g]))
                        ++g;
                } else {
                    // No number to compare (never read from a field): each group's own test.
                    auto number = [x]() { return x; };
                    while (g < count && !RecodeMatches(r.groups[g], true, current, number))
                        ++g;
                }
            }
        } else {
            const std::string_view current = TrimFieldBlanks(field);
            auto number = [current]() { return Val(current); };
            while (g < count && !RecodeMatches(r.groups[g], false, current, number))
                ++g;
        }
        if (g < count) {
            const std::string& to = v.to[g];
            if (to.size() == field.size() && to.size() <= 16) {
                // The field's width, mostly: the bytes in place.
                for (size_t k = 0; k < to.size(); ++k)
                    field[k] = to[k];
            } else {
                field = to;
            }
        }
    }
}

// The target entry "Vn" or "Vn.d": its number and decimals; false when the
// number is not a variable of the procedure.
bool ReadTarget(const DataPassState& d, const std::string& entry, int& target, int& decimals) {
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
        const int places = d.FieldLayout[static_cast<size_t>(target)].decimals;
        decimals = places == kNoDecimals ? -1 : places;
    }
    return true;
}

// The target of program entry `index`, read once while the program is fixed.
bool TargetAt(DataPassState& d, size_t index, int& target, int& decimals) {
    if (!d.ProgramFixed) return ReadTarget(d, Entry(index), target, decimals);
    if (d.Targets.size() <= index) d.Targets.resize(index + 1);
    DataPassState::Target& t = d.Targets[index];
    if (!t.read) {
        t.valid = ReadTarget(d, Entry(index), t.variable, t.decimals);
        t.read = true;
    }
    target = t.variable;
    decimals = t.decimals;
    return t.valid;
}

// The formula of program entry `index`, read once for the pass.
const CompiledFormula& FormulaAt(DataPassState& d, size_t index) {
    if (d.ProgramFixed && index < d.Formulas.size() && d.Formulas[index]) return *d.Formulas[index];
    const ProcedureState& s = Procedure();
    const std::string& text = Entry(index);
    if (d.Formulas.size() <= index) d.Formulas.resize(index + 1);
    auto& slot = d.Formulas[index];
    if (!slot || (!d.ProgramFixed && (slot->Text() != text || slot->VariableCount() != s.VariableCount)))
        slot = std::make_unique<CompiledFormula>(text, s.VariableCount, s.SpecialVariableNumber,
                                                 s.TimeSeriesSyntax != 0);
    return *slot;
}

// Cursor on the target entry; leaves it after the formula (and an ELSE part
// when a THEN part ran).
// RunCompute while the program is fixed and read once: the target and the
// formula taken from the pass's record of the command.
bool RunFixedCompute(DataPassState& d, std::string& error) {
    const size_t index = d.Cursor;
    if (d.Computes.size() <= index) d.Computes.resize(index + 1);
    DataPassState::ComputeStep& c = d.Computes[index];
    if (!c.read) {
        c.valid = TargetAt(d, index, c.variable, c.decimals);
        if (c.valid) {
            c.width = FieldWidthOf(d, c.variable);
            c.formula = &FormulaAt(d, index + 1);
        }
        c.read = true;
    }
    if (!c.valid) {
        error = kBadVariable;
        return false;
    }
    d.Cursor += 2;
    if (d.ElseFlag) {
        d.ElseFlag = false;
        d.Cursor += 3;
    }
    const ProcedureState& s = Procedure();
    FormulaRecord record;
    record.fields = &s.WorkList;
    record.variableCount = s.VariableCount;
    record.specialVariableNumber = s.SpecialVariableNumber;
    record.timeSeriesSyntax = s.TimeSeriesSyntax != 0;
    double value = 0;
    const FormulaStatus status = c.formula->EvaluateNumber(record, value, error);
    if (status == FormulaStatus::Error) return false;
    std::string& field = FieldOf(d, c.variable);
    if (status == FormulaStatus::Missing) {
        d.ResultFlag = 0;
        field.clear();
        return true;
    }
    PutSettledNumber(field, value, c.width, c.decimals);
    NoteStored(d, c.variable, field);
    return true;
}

bool RunCompute(DataPassState& d, std::string& error) {
    if (d.ProgramFixed && !d.ReadProgramPerRecord) return RunFixedCompute(d, error);
    int target = 0;
    int decimals = -1;
    if (!TargetAt(d, d.Cursor, target, decimals)) {
        error = kBadVariable;
        return false;
    }
    const size_t formulaIndex = d.Cursor + 1;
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
    if (d.ReadProgramPerRecord) {
        FormulaResult r = EvaluateFormula(Entry(formulaIndex), record);
        if (r.Status == FormulaStatus::Error) {
            error = r.Message;
            return false;
        }
        if (r.Status == FormulaStatus::Missing) {
            d.ResultFlag = 0;
            WorkListField(target).clear();
            return true;
        }
        StoreFieldValue(r.value, target, decimals);
        return true;
    }
    const CompiledFormula& compiled = FormulaAt(d, formulaIndex);
    double value = 0;
    const FormulaStatus status = compiled.EvaluateNumber(record, value, error);
    if (status == FormulaStatus::Error) return false;
    if (status == FormulaStatus::Missing) {
        d.ResultFlag = 0;
        FieldOf(d, target).clear();
        return true;
    }
    std::string& field = FieldOf(d, target);
    PutSettledNumber(field, value, FieldWidthOf(d, target), decimals);
    NoteStored(d, target, field);
    return true;
}

// The variable numbers of an AVERAGE, SUM or COUNT list (program entry
// `index`), read once while the program is fixed.
const std::vector<int>& AggregateListAt(size_t index) {
    DataPassState& d = DataPass();
    static thread_local std::vector<int> scratch;
    std::vector<int>* list = &scratch;
    if (d.ProgramFixed) {
        if (d.AggregateLists.size() <= index) d.AggregateLists.resize(index + 1);
        DataPassState::AggregateList& slot = d.AggregateLists[index];
        if (slot.read) return slot.variables;
        slot.read = true;
        list = &slot.variables;
    }
    list->clear();
    const std::string& entry = Entry(index);
    size_t from = 0;
    while (from < entry.size()) {
        const size_t comma = entry.find(',', from);
        const std::string_view item = std::string_view(entry).substr(
            from, comma == std::string::npos ? std::string::npos : comma - from);
        from = comma == std::string::npos ? entry.size() : comma + 1;
        if (!item.empty()) list->push_back(static_cast<int>(Val(item)));
    }
    return *list;
}

bool RunAggregate(const std::string& word, std::string& error) {
    DataPassState& d = DataPass();
    int target = 0;
    int decimals = -1;
    if (!TargetAt(d, d.Cursor + 1, target, decimals)) {
        error = kBadVariable;
        return false;
    }
    const std::vector<int>& variables = AggregateListAt(d.Cursor + 2);
    d.Cursor += 3;
    double sum = 0;
    int present = 0;
    int used = 0;
    std::string text;
    for (const int v : variables) {
        text = WorkListField(v);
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
        StoreFieldNumber(sum, target, decimals);
    } else if (word == "COUNT") {
        StoreFieldNumber(present, target, 0);
    } else if (used == 0) {
        WorkListField(target).clear();
    } else {
        StoreFieldNumber(sum / used, target, decimals);
    }
    return true;
}

// Cursor on RECODE's first entry.
void RunRecodeAt(DataPassState& d) {
    if (d.ReadProgramPerRecord)
        RunRecodeByText(Entry(d.Cursor), Entry(d.Cursor + 1));
    else
        RunRecode(d, d.Cursor);
    d.Cursor += 2;
    if (d.ElseFlag) {
        d.ElseFlag = false;
        d.Cursor += 3;
    }
}

} // namespace

void StoreFieldValue(std::string_view value, int target, int decimals) {
    std::string& field = WorkListField(target);
    field = FitFieldValue(value, FieldWidthOf(target), decimals);
    NoteStored(DataPass(), target, field);
}

void StoreFieldNumber(double value, int target, int decimals) {
    // RoundToFifteenDigits gives what Val(Str(value)) gives.
    std::string& field = WorkListField(target);
    field = FitSettledNumber(RoundToFifteenDigits(value), FieldWidthOf(target), decimals);
    NoteStored(DataPass(), target, field);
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
        const ProgramWord word = WordAt(d, d.Cursor);
        if (word == ProgramWord::Empty) return true;
        d.ResultFlag = 1;
        switch (word) {
        case ProgramWord::Let:
            RunLet(Entry(d.Cursor + 1));
            d.Cursor += 2;
            break;
        case ProgramWord::Stack:
            RunStack(Entry(d.Cursor + 1));
            d.Cursor += 2;
            break;
        case ProgramWord::Recode:
            ++d.Cursor;
            RunRecodeAt(d);
            break;
        case ProgramWord::Compute:
            ++d.Cursor;
            if (!RunCompute(d, error)) return fail();
            break;
        case ProgramWord::RecodeIf:
        case ProgramWord::ComputeIf: {
            if (!EvaluateCondition(error)) return fail();
            --d.Cursor; // onto "NONE"
            d.ElseFlag = WordAt(d, d.Cursor + 3) == ProgramWord::Else;
            const bool recode = word == ProgramWord::RecodeIf;
            if (d.ResultFlag == 1) {
                ++d.Cursor;
                if (recode)
                    RunRecodeAt(d);
                else if (!RunCompute(d, error))
                    return fail();
            } else {
                d.Cursor += 3;
                if (d.ElseFlag) {
                    d.ElseFlag = false;
                    ++d.Cursor;
                    if (recode)
                        RunRecodeAt(d);
                    else if (!RunCompute(d, error))
                        return fail();
                }
            }
            break;
        }
        case ProgramWord::SelectIf:
        case ProgramWord::RejectIf: {
            if (!EvaluateCondition(error)) return fail();
            --d.Cursor;
            const bool drop = word == ProgramWord::SelectIf ? d.ResultFlag == 0 : d.ResultFlag != 0;
            if (drop) return false;
            break;
        }
        case ProgramWord::Average:
        case ProgramWord::Sum:
        case ProgramWord::Count:
            if (!RunAggregate(Entry(d.Cursor), error)) return fail();
            break;
        default:
            ++d.Cursor;
            break;
        }
    }
}
