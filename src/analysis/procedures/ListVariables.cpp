/*
 * Turns a comma-separated list of variable numbers into entries with field, label and shown
 * number, then reads their values case by case. ReadListVariables builds the entries, and
 * AddListFields must follow before values are read, as it gives each entry its field index in the
 * case reader. Numbers of 0 or less stand for the record itself and get no field.
 */
#include "analysis/procedures/ListVariables.h"

#include <algorithm>

#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "study/CodebookTables.h"

namespace {

// Guards the codebook tables, which are indexed by variable number; 0 is not a variable.
bool Known(int number) {
    return number >= 1 && number < kCodebookTableSize;
}

} // namespace

int OriginalVariableNumber(const ProcedureState& state, int number) {
    // Negative numbers look up entry 0; where the entry is 0 or past the end, the number itself
    // comes back.
    const auto n = static_cast<std::size_t>(std::max(number, 0));
    return n < state.VarOriginalNumbers.size() && state.VarOriginalNumbers[n] != 0
               ? state.VarOriginalNumbers[n]
               : number;
}

std::string VariableLabelByOption(const CodebookTables& codebook, int labeling, int number, int shown) {
    const bool known = Known(number);
    const auto n = static_cast<std::size_t>(known ? number : 0);
    const std::string question = known ? codebook.VarQuestions[n] : std::string();
    const std::string name = known ? codebook.VarNames[n] : std::string();
    const std::string numbered = "V" + IntegerText(shown);
    std::string label = labeling == 2 ? name : labeling == 3 ? numbered : question;
    // With labeling 2, no name and no question, a shown number of 12 gives "V12".
    if (label.empty()) label = !question.empty() ? question : !name.empty() ? name : numbered;
    return label;
}

bool IsAlphanumericVariable(const CodebookTables& codebook, int number) {
    if (!Known(number)) return false;
    const std::string& format = codebook.VarFormats[static_cast<std::size_t>(number)];
    return !format.empty() && (format[0] == 'A' || format[0] == 'a');
}

ListVariable MakeListVariable(const CodebookTables& codebook, const ProcedureState& state, int number,
                              int labeling, std::string& alpha) {
    ListVariable v;
    v.Number = number;
    v.Original = OriginalVariableNumber(state, number);
    if (number <= 0) {
        v.Label = "Record";
        return v;
    }
    v.Field = DataFieldOf(codebook, number);
    v.Label = VariableLabelByOption(codebook, labeling, number, v.Original);
    // Alphanumeric variables stay in the list; their shown numbers are also gathered across calls,
    // as in "4, 7".
    if (IsAlphanumericVariable(codebook, number))
        alpha += (alpha.empty() ? "" : ", ") + IntegerText(v.Original);
    return v;
}

std::vector<ListVariable> ReadListVariables(const CodebookTables& codebook, const ProcedureState& state,
                                            const std::string& list, int labeling, std::string& alpha) {
    std::vector<ListVariable> vars;
    // The added comma ends the last item too, so find always succeeds; "3,,5" gives 3 and 5.
    const std::string items = list + ",";
    std::size_t from = 0;
    while (from < items.size()) {
        const std::size_t comma = items.find(',', from);
        const std::string_view item = TrimBlanks(std::string_view(items).substr(from, comma - from));
        from = comma + 1;
        if (item.empty()) continue;
        vars.push_back(MakeListVariable(codebook, state, static_cast<int>(Val(item)), labeling, alpha));
    }
    return vars;
}

void AddListFields(CaseReader& cases, std::vector<ListVariable>& vars) {
    for (ListVariable& v : vars)
        if (v.Number > 0) v.FieldIndex = cases.AddField(v.Field);
}

// x must already hold count values. Without substitutes the first missing value returns false,
// leaving x partly filled and substituted untouched; otherwise substitutes[i] stands in for
// vars[i] and is counted.
bool ReadListValues(const CaseReader& cases, const std::vector<ListVariable>& vars, std::size_t count,
                    const std::vector<double>* substitutes, std::vector<double>& x, double* substituted) {
    double missing = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<double> value = ListValue(cases, vars[i]);
        if (!value) {
            if (!substitutes) return false;
            value = (*substitutes)[i];
            ++missing;
        }
        x[i] = *value;
    }
    if (substituted) *substituted = missing;
    return true;
}
