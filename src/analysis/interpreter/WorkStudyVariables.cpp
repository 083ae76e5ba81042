// Which variables the work study carries, in which order, and the variable
// numbers of the procedure state rewritten for the work study.

#include <span>

#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/interpreter/OptionsPass.h"
#include "analysis/interpreter/TextFunctions.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/StringFunctions.h"

namespace {

const char* const kWriteMessage = "The WRITE Command must include the variables being analyzed.";

// A number of an MR= or CB= group above 1e9 (where a double still holds every
// whole number) names no variable, as in the option readings: it is read as
// this one, which the renumbering drops.
constexpr long kNoVariable = 1'000'000'001;

bool Fail() {
    Errors().ErrorMessage = kWriteMessage;
    return false;
}

std::span<const int> Map() {
    return DataPass().VariableNumberMap;
}

int Renumber(std::string& list) {
    ProcedureState& s = Procedure();
    int dropped = 0;
    RenumberVariableList(list, Map(), s.VariableCount, s.SpecialVariableNumber, dropped);
    return dropped;
}

// Every "V" followed by digits, after the command word, gets its work number.
void RenumberCommandText(std::string& text) {
    size_t blank = text.find(' ');
    if (blank == std::string::npos) return;
    std::string out = text.substr(0, blank + 1);
    const auto map = Map();
    for (size_t i = blank + 1; i < text.size();) {
        char c = text[i];
        out += c;
        ++i;
        if (c != 'V' || i >= text.size() || !IsDigit(text[i])) continue;
        size_t end = i;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        double v = Val(text.substr(i, end - i));
        int mapped = v >= 0 && v < static_cast<double>(map.size()) ? map[static_cast<size_t>(v)] : 0;
        out += NumberToText(mapped);
        i = end;
    }
    text = out;
}

// The groups of an MR= or CB= option as work-study numbers.
void RenumberOptionLists(size_t optionPos) {
    ProcedureState& s = Procedure();
    std::string& options = s.ProcedureOptions;
    size_t equals = options.find('=', optionPos);
    if (equals == std::string::npos) return;
    std::string rest = options.substr(equals + 1);
    options.resize(equals + 1);
    for (;;) {
        size_t open = rest.find('(');
        size_t close = rest.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        size_t otherOption = rest.find('=');
        if (otherOption != std::string::npos && otherOption < close) break;
        std::string group = rest.substr(open + 1, close - open - 1);
        rest.erase(0, close + 1);
        std::string cleaned;
        for (char c : group)
            if (c != 'V' && c != 'v') cleaned += c;
        for (size_t p; (p = cleaned.find(" -")) != std::string::npos;)
            cleaned.erase(p, 1);
        for (size_t p; (p = cleaned.find("- ")) != std::string::npos;)
            cleaned.erase(p + 1, 1);
        std::string list;
        size_t i = 0;
        auto readNumber = [&cleaned](size_t& at, long& value) {
            size_t start = at;
            while (at < cleaned.size() && IsDigit(cleaned[at]))
                ++at;
            if (at == start) return false;
            const double number = Val(cleaned.substr(start, at - start));
            value = number < static_cast<double>(kNoVariable) ? static_cast<long>(number) : kNoVariable;
            return true;
        };
        while (i < cleaned.size()) {
            long first = 0;
            if (!readNumber(i, first)) {
                ++i;
                continue;
            }
            long last = first;
            if (i < cleaned.size() && cleaned[i] == '-') {
                size_t j = i + 1;
                long second = 0;
                if (readNumber(j, second)) {
                    last = second;
                    i = j;
                }
            }
            for (long n = first; n <= last && n - first <= 2001; ++n)
                list += (list.empty() ? "" : ",") + NumberToText(static_cast<double>(n));
        }
        Renumber(list);
        options += "(" + list + ")";
    }
    options += rest;
}

// Where the lists that CROSSTABS (its control list) and ANOVA (its design)
// keep in VariableList3 begin: after the entries that SORT put in front of
// them, each ending in "*EOS*", or at the start when there are none.
size_t ListAfterSortEntries(const std::string& list3) {
    size_t marker = list3.rfind("*EOS*");
    return marker == std::string::npos ? 0 : marker + 5;
}

void TakeNextItem(std::string& current, std::string& list) {
    size_t comma = list.find(',');
    if (comma == std::string::npos) {
        current = list;
        list.clear();
    } else {
        current = list.substr(0, comma);
        list.erase(0, comma + 1);
    }
}

// The ANOVA design "type,dependent,factors" (or "type,-1,..." for a factor
// list): the dependent goes to CurrentVariable1 and the factors to
// CurrentVariable2, so that both reach the work study. Returns where the
// design's variables begin (after the type's comma).
size_t TakeAnovaDesign() {
    ProcedureState& s = Procedure();
    s.CurrentVariable1 = s.VariableList1;
    size_t typeEnd = s.VariableList3.find(',', ListAfterSortEntries(s.VariableList3));
    s.CurrentVariable2 = typeEnd == std::string::npos ? std::string() : s.VariableList3.substr(typeEnd + 1);
    if (s.CurrentVariable2.find("-1") == std::string::npos) {
        size_t comma = s.CurrentVariable2.find(',');
        s.CurrentVariable2 =
            comma == std::string::npos ? std::string() : s.CurrentVariable2.substr(comma + 1);
    }
    return typeEnd;
}

// LIST without a list lists every variable, the record number first.
void ExpandDefaultList() {
    ProcedureState& s = Procedure();
    s.DefaultListRequest = "DEFAULT";
    s.CurrentVariable2.clear();
    for (int v = 0; v <= s.VariableCount; ++v)
        s.CurrentVariable2 += NumberToText(v) + ",";
    s.VariableList1.clear();
    s.VariableList2.clear();
    s.ProcedureVarList.clear();
    s.CurrentVariable1.clear();
}

// Every variable the analysis reads: its lists, the weight, the CROSSTABS
// controls and the sort keys.
std::string AnalysisVariables(const std::string& sortKeys) {
    ProcedureState& s = Procedure();
    std::string analysis =
        s.VariableList1 + "," + s.VariableList2 + "," + s.CurrentVariable1 + "," + s.CurrentVariable2;
    std::string options = s.ProcedureOptions;
    ParseWeightOption(options);
    if (!s.WeightVariable.empty()) analysis += "," + s.WeightVariable;
    if (s.ProcedureType == kProcCrosstabs && !s.VariableList3.empty())
        analysis += "," + s.VariableList3.substr(ListAfterSortEntries(s.VariableList3));
    if (s.SortActive != 0) analysis += "," + sortKeys;
    return analysis;
}

// Marks the analysis variables in VariableNumberMap. After a WRITE the map
// already holds the written study's variables, and each analysis variable
// must be one of them.
bool MarkAnalysisVariables(const std::string& analysis) {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    SplitVariableList(analysis);
    for (int i = 1; i <= s.WorkListCount; ++i) {
        double v = Val(s.WorkList[static_cast<size_t>(i)]);
        if (v <= 0 || v >= kFieldLayoutSize) continue;
        int& entry = d.VariableNumberMap[static_cast<size_t>(v)];
        if (d.WriteGiven) {
            if (entry == 0) return Fail();
        } else {
            entry = 1;
        }
    }
    return true;
}

// Numbers the marked variables 1, 2, ... in study order. True when that
// keeps every variable where it was.
bool NumberWorkVariables() {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    int count = 0;
    for (int v = 1; v <= s.VariableCount && v <= 2000; ++v) {
        if (d.VariableNumberMap[static_cast<size_t>(v)] != 0) {
            ++count;
            d.VariableNumberMap[static_cast<size_t>(v)] = count;
            s.VarOriginalNumbers[static_cast<size_t>(count)] = v;
        }
    }
    d.NextWorkVariableNumber = count + 1;
    for (int i = count + 1; i <= 2000; ++i)
        s.VarOriginalNumbers[static_cast<size_t>(i)] = 0;
    return count == s.VariableCount;
}

// The option lists and the lists kept in VariableList3 in work-study numbers.
void RenumberProcedureTexts() {
    ProcedureState& s = Procedure();
    const int type = s.ProcedureType;
    if (type == kProcBanners || type == kProcMap) RenumberCommandText(s.VariableList3);
    if (!s.WeightVariable.empty())
        Renumber(s.WeightVariable);
    else
        ParseWeightOption(s.ProcedureOptions, Map());
    if (type == kProcCrosstabs && !s.VariableList3.empty()) {
        size_t start = ListAfterSortEntries(s.VariableList3);
        std::string controls = s.VariableList3.substr(start);
        Renumber(controls);
        s.VariableList3.replace(start, std::string::npos, controls);
    }
    if (type == kProcBanners || type == kProcFrequencies || type == kProcMultiResponse || type == kProcList ||
        type == kProcMap) {
        size_t mr = s.ProcedureOptions.find("MR=");
        if (mr != std::string::npos) RenumberOptionLists(mr);
    }
    if (type == kProcList) {
        size_t cb = s.ProcedureOptions.find("CB=");
        if (cb != std::string::npos) RenumberOptionLists(cb);
    }
}

} // namespace

bool SelectWorkStudyVariables() {
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    const int type = s.ProcedureType;
    const bool sorting = s.SortActive != 0;

    size_t anovaDesign = std::string::npos;
    if (type == kProcAnova) anovaDesign = TakeAnovaDesign();
    std::string sortKeys;
    if (sorting) sortKeys = s.VariableList3.substr(0, s.VariableList3.find('/'));
    if (type == kProcList && s.CurrentVariable2 == "DEFAULT") ExpandDefaultList();

    if (!MarkAnalysisVariables(AnalysisVariables(sortKeys))) return false;
    const bool hadCurrent1 = !s.CurrentVariable1.empty();
    const bool hadCurrent2 = !s.CurrentVariable2.empty();
    // Every variable in study order: nothing changes.
    if (!d.WriteGiven && NumberWorkVariables()) return true;
    // A sort-only procedure still runs the record loop when the work study
    // leaves out or reorders variables, so data and codebook agree.
    d.SortOnly = 0;

    s.List1Count -= Renumber(s.VariableList1);
    s.List2Count -= Renumber(s.VariableList2);
    if (type == kProcStepwise || type == kProcProbit || type == kProcPca || type == kProcFactor ||
        type == kProcLogit || type == kProcDiscriminant)
        s.ProcedureVarList += "," + s.CurrentVariable1;
    else
        Renumber(s.ProcedureVarList);
    s.List1Count -= Renumber(s.CurrentVariable1);
    int droppedCurrent2 = Renumber(s.CurrentVariable2);
    s.List2Count -= droppedCurrent2;

    if (type == kProcAnova) {
        // The design is written again after its type, in work-study numbers.
        if (droppedCurrent2 > 0) return Fail();
        if (anovaDesign != std::string::npos) s.VariableList3.resize(anovaDesign + 1);
        if (s.CurrentVariable2.find("-1") != std::string::npos)
            s.VariableList3 += s.CurrentVariable2;
        else
            s.VariableList3 += s.CurrentVariable1 + "," + s.CurrentVariable2;
    }
    if (sorting) {
        std::string keys = sortKeys;
        if (Renumber(keys) > 0) return Fail();
        s.VariableList3 = keys + s.VariableList3.substr(s.VariableList3.find('/'));
    }
    if (hadCurrent1 && s.CurrentVariable1.empty()) TakeNextItem(s.CurrentVariable1, s.VariableList1);
    if (hadCurrent2 && s.CurrentVariable2.empty()) TakeNextItem(s.CurrentVariable2, s.VariableList2);
    if ((hadCurrent1 && s.CurrentVariable1.empty()) || (hadCurrent2 && s.CurrentVariable2.empty()))
        return Fail();
    RenumberProcedureTexts();
    return true;
}
