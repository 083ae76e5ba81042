// Compiled IF conditions evaluated on the current record: comparisons in
// postfix order with AND and OR, ended by "NONE".

#include <cctype>
#include <memory>
#include <string_view>

#include "analysis/interpreter/DataPassState.h"

#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/interpreter/FormulaEvaluator.h"
#include "analysis/interpreter/TextFunctions.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

using compiler_text::Trim;

constexpr int kStackSize = 11;

const std::string& Entry(size_t i) {
    static const std::string empty;
    const auto& program = DataPass().RecordProgram;
    return i < program.size() ? program[i] : empty;
}

int OperatorCode(const std::string& op) {
    // The mirrored spellings are the comparisons they spell.
    if (op == ">") return 1;
    if (op == ">=" || op == "=>") return 2;
    if (op == "<") return 3;
    if (op == "<=" || op == "=<") return 4;
    if (op == "=") return 5;
    if (op == "<>" || op == "><") return 6;
    if (op == "==") return 7;
    return 0;
}

// Does an item of the "/" list `right` match `left`? A blank left side
// matches only a blank item; otherwise `matches(item)` decides.
template <typename Matches> bool AnyListItem(const std::string& left, std::string right, Matches matches) {
    if (right.empty() || right.back() != '/') right += '/';
    size_t from = 0;
    while (from < right.size()) {
        size_t slash = right.find('/', from);
        std::string item = right.substr(from, slash - from);
        from = slash + 1;
        if (compiler_text::IsAllBlanks(left)) {
            if (compiler_text::IsAllBlanks(item)) return true;
            continue;
        }
        if (matches(item)) return true;
    }
    return false;
}

// "=" and "<>": does an item of the "/" list match L?
bool ValueListMatches(const std::string& left, const std::string& right, bool numeric) {
    return AnyListItem(left, right, [&](const std::string& item) {
        if (numeric) return !compiler_text::IsAllBlanks(item) && Val(item) == Val(left);
        return Trim(item) == left;
    });
}

bool ContainsMatches(std::string left, std::string right) {
    bool sound = Settings().UseSoundex != 0;
    left = UpperCase(left);
    bool coded = sound && Val(left) == 0;
    if (coded) left = SoundsAlikeCode(left);
    return AnyListItem(left, UpperCase(right), [&](std::string item) {
        if (coded) item = SoundsAlikeCode(item);
        return left.find(item) != std::string::npos;
    });
}

int Compare(int op, bool numeric, const std::string& left, const std::string& right) {
    switch (op) {
    case 1:
    case 2:
    case 3:
    case 4: {
        if (numeric) {
            if (compiler_text::IsAllBlanks(left) || compiler_text::IsAllBlanks(right)) return 0;
            double l = Val(left);
            double r = Val(right);
            return op == 1 ? l > r : op == 2 ? l >= r : op == 3 ? l < r : l <= r;
        }
        return op == 1 ? left > right : op == 2 ? left >= right : op == 3 ? left < right : left <= right;
    }
    case 5:
        return ValueListMatches(left, right, numeric) ? 1 : 0;
    case 6:
        return ValueListMatches(left, right, numeric) ? 0 : 1;
    case 7:
        return ContainsMatches(left, right) ? 1 : 0;
    default:
        return 0; // no comparison this system knows: never true
    }
}

const std::string& FieldText(int v) {
    static const std::string empty;
    if (const std::vector<std::string>* fields = DataPass().Fields;
        fields && v >= 0 && static_cast<size_t>(v) < fields->size())
        return (*fields)[static_cast<size_t>(v)];
    const auto& list = Procedure().WorkList;
    return v >= 0 && static_cast<size_t>(v) < list.size() ? list[static_cast<size_t>(v)] : empty;
}

bool IsVariableReference(const std::string& text) {
    return text.size() >= 2 && std::toupper(static_cast<unsigned char>(text[0])) == 'V' && IsDigit(text[1]);
}

// The three entries of a comparison, read once for the pass.
CompiledComparison ReadComparison(const std::string& leftText, const std::string& opText,
                                  const std::string& rightText, int variableCount) {
    CompiledComparison c;
    c.leftEntry = leftText;
    c.operatorEntry = opText;
    c.rightEntry = rightText;
    c.variableCount = variableCount;
    c.op = OperatorCode(opText);
    c.rightVariable = IsVariableReference(rightText) && Val(rightText.substr(1)) <= variableCount;
    if (c.rightVariable) {
        c.rightNumber = static_cast<int>(Val(rightText.substr(1)) + 0.5);
    } else {
        c.right = Trim(rightText);
        c.rightBlank = compiler_text::IsAllBlanks(c.right);
        c.rightValue = Val(c.right);
        std::string list = c.right;
        if (list.empty() || list.back() != '/') list += '/';
        size_t from = 0;
        while (from < list.size()) {
            const size_t slash = list.find('/', from);
            const std::string item = list.substr(from, slash - from);
            from = slash + 1;
            c.items.push_back({compiler_text::IsAllBlanks(item), Val(item), Trim(item)});
        }
    }
    const std::string left = Trim(leftText);
    c.literalLeft = left.empty() || std::toupper(static_cast<unsigned char>(left[0])) != 'V';
    if (c.literalLeft) return c;
    std::string list = left;
    while (!list.empty()) {
        ConditionReference r;
        r.variable = list.size() > 1 ? static_cast<int>(Val(list.substr(1))) : 0;
        r.numeric = r.variable == 0;
        if (r.variable > 0 && r.variable < kCodebookTableSize) {
            const std::string& f = Codebook().VarFormats[static_cast<size_t>(r.variable)];
            r.numeric = !f.empty() && f[0] == 'N';
        }
        r.readable = list.size() > 1 && IsDigit(list[1]) && r.variable <= variableCount;
        c.references.push_back(r);
        const size_t comma = list.find(',');
        list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
    }
    return c;
}

// One comparison of a field value with the compiled right side.
int CompareWithList(const CompiledComparison& c, bool numeric, std::string_view left) {
    const bool leftBlank = left.empty();
    switch (c.op) {
    case 1:
    case 2:
    case 3:
    case 4: {
        if (numeric) {
            if (leftBlank || c.rightBlank) return 0;
            double l = 0;
            if (!ReadPlainNumber(left, l)) l = Val(left);
            const double r = c.rightValue;
            return c.op == 1 ? l > r : c.op == 2 ? l >= r : c.op == 3 ? l < r : l <= r;
        }
        const std::string_view r = c.right;
        return c.op == 1 ? left > r : c.op == 2 ? left >= r : c.op == 3 ? left < r : left <= r;
    }
    case 5:
    case 6: {
        bool match = false;
        double value = 0;
        bool read = false;
        for (const ConditionItem& item : c.items) {
            if (leftBlank) {
                match = item.blank;
            } else if (numeric) {
                if (!item.blank) {
                    if (!read) {
                        if (!ReadPlainNumber(left, value)) value = Val(left);
                        read = true;
                    }
                    match = item.value == value;
                }
            } else {
                match = item.trimmed == left;
            }
            if (match) break;
        }
        return (c.op == 5) == match ? 1 : 0;
    }
    case 7:
        return ContainsMatches(std::string(left), c.right) ? 1 : 0;
    default:
        return 0; // no comparison this system knows: never true
    }
}

// The comparison whose left operand is program entry `index`.
const CompiledComparison& ComparisonAt(size_t index) {
    DataPassState& d = DataPass();
    // Read once while the program is fixed: its entries no longer change.
    if (d.ProgramFixed && index < d.Comparisons.size() && d.Comparisons[index]) return *d.Comparisons[index];
    const int variableCount = Procedure().VariableCount;
    const std::string& left = Entry(index);
    const std::string& op = Entry(index + 1);
    const std::string& right = Entry(index + 2);
    if (d.Comparisons.size() <= index) d.Comparisons.resize(index + 1);
    auto& slot = d.Comparisons[index];
    if (!slot || (!d.ProgramFixed && (slot->leftEntry != left || slot->operatorEntry != op ||
                                      slot->rightEntry != right || slot->variableCount != variableCount)))
        slot = std::make_unique<CompiledComparison>(ReadComparison(left, op, right, variableCount));
    return *slot;
}

// The reference: the entries read again for every record.
void CompareOperandsByText() {
    DataPassState& d = DataPass();
    ProcedureState& s = Procedure();
    const std::string leftText = Entry(++d.Cursor);
    const std::string opText = Entry(++d.Cursor);
    const std::string rightText = Entry(++d.Cursor);
    int op = OperatorCode(opText);
    d.ConditionOperator = op;

    std::string right = rightText;
    if (right.size() >= 2 && std::toupper(static_cast<unsigned char>(right[0])) == 'V' && IsDigit(right[1]) &&
        Val(right.substr(1)) <= s.VariableCount) {
        right = FieldText(static_cast<int>(Val(right.substr(1)) + 0.5));
    }
    right = Trim(right);
    std::string left = Trim(leftText);

    if (left.empty() || std::toupper(static_cast<unsigned char>(left[0])) != 'V') {
        // A number or a text on the left: numbers compare as numbers.
        bool numeric = IsNumberText(left) && (IsNumberText(right) || right.find('/') != std::string::npos);
        d.ConditionNumeric = numeric;
        d.ResultFlag = Compare(op, numeric, left, right);
        return;
    }
    std::string list = left;
    while (!list.empty()) {
        int v = list.size() > 1 ? static_cast<int>(Val(list.substr(1))) : 0;
        bool numeric = v == 0;
        if (v > 0 && v < kCodebookTableSize) {
            const std::string& f = Codebook().VarFormats[static_cast<size_t>(v)];
            numeric = !f.empty() && f[0] == 'N';
        }
        d.ConditionNumeric = numeric;
        std::string l;
        if (list.size() > 1 && IsDigit(list[1]) && v <= s.VariableCount) l = Trim(FieldText(v));
        size_t comma = list.find(',');
        list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
        if (Compare(op, numeric, l, right) == 1) {
            d.ResultFlag = 1;
            return;
        }
    }
    d.ResultFlag = 0;
}

// Cursor on the entry before the comparison; leaves it on the right operand.
void CompareOperands() {
    DataPassState& d = DataPass();
    if (d.ReadProgramPerRecord) return CompareOperandsByText();
    const CompiledComparison& c = ComparisonAt(d.Cursor + 1);
    d.Cursor += 3;
    d.ConditionOperator = c.op;

    if (c.literalLeft || c.rightVariable) {
        // A field on the right, or a number or a text on the left: compared
        // as the texts stand in this record.
        std::string right = c.rightVariable ? Trim(FieldText(c.rightNumber)) : c.right;
        if (c.literalLeft) {
            const std::string left = Trim(c.leftEntry);
            // A number or a text on the left: numbers compare as numbers.
            bool numeric =
                IsNumberText(left) && (IsNumberText(right) || right.find('/') != std::string::npos);
            d.ConditionNumeric = numeric;
            d.ResultFlag = Compare(c.op, numeric, left, right);
            return;
        }
        for (const ConditionReference& r : c.references) {
            d.ConditionNumeric = r.numeric;
            const std::string l = r.readable ? Trim(FieldText(r.variable)) : std::string();
            if (Compare(c.op, r.numeric, l, right) == 1) {
                d.ResultFlag = 1;
                return;
            }
        }
        d.ResultFlag = 0;
        return;
    }
    for (const ConditionReference& r : c.references) {
        d.ConditionNumeric = r.numeric;
        const std::string_view l = r.readable ? TrimFieldBlanks(FieldText(r.variable)) : std::string_view();
        if (CompareWithList(c, r.numeric, l) == 1) {
            d.ResultFlag = 1;
            return;
        }
    }
    d.ResultFlag = 0;
}

} // namespace

bool EvaluateCondition(std::string& error) {
    DataPassState& d = DataPass();
    int stack[kStackSize] = {};
    int top = -1;
    for (;;) {
        CompareOperands();
        if (++top >= kStackSize) {
            error = "The condition is nested too deeply.";
            return false;
        }
        stack[top] = d.ResultFlag != 0 ? 1 : 0;
        for (;;) {
            const ProgramWord connector = ProgramWordAt(++d.Cursor);
            if (connector == ProgramWord::None) {
                d.ResultFlag = top >= 0 ? stack[top] : 0;
                ++d.Cursor;
                return true;
            }
            if (connector == ProgramWord::Or || connector == ProgramWord::And) {
                if (top < 1) {
                    error = "The condition is not complete.";
                    return false;
                }
                --top;
                stack[top] = connector == ProgramWord::Or ? (stack[top] + stack[top + 1] > 0 ? 1 : 0)
                                                          : (stack[top] * stack[top + 1] > 0 ? 1 : 0);
                continue;
            }
            if (connector == ProgramWord::Empty) {
                error = "The condition has no end.";
                return false;
            }
            --d.Cursor;
            break;
        }
    }
}
