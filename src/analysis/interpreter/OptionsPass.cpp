#include "analysis/interpreter/OptionsPass.h"

#include "analysis/interpreter/CompilerEnvironment.h"
#include "analysis/interpreter/CompilerText.h"
#include "analysis/options/OptionText.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"
#include "base/Platform.h"

#include <span>
#include <string_view>

using namespace compiler_text;

void ParseWeightOption(std::string& options, std::span<const int> variableNumberMap) {
    ProcedureState& s = Procedure();
    // The weight clause is the first "WT=" anywhere in the text (also inside
    // another word, as the procedures find their keys).
    if (options.find("WT=") == std::string::npos)
        options = RTrim(options) + " WT=" + compiler_env::WeightOption();
    s.WeightVariable.clear();
    const std::string& text = options;
    const size_t p = text.find("WT=") + 1; // 1-based position of "WT="
    const size_t length = text.size();
    if (p + 3 <= length && text[p + 2] == 'N') return;
    std::string rebuilt;
    size_t pos = p + 3;
    size_t afterLastGroup = p + 3;
    while (pos <= length) {
        char c = text[pos - 1];
        if (c == ' ') {
            ++pos;
            continue;
        }
        if (c != '(') break;
        size_t close = InStr(text, ")", pos + 1);
        if (close == 0) break;
        std::string group = Mid(text, pos, close - pos + 1);
        size_t v = InStr(group, "V");
        size_t numberEnd = v == 0 ? 0 : InStrAny(group, ", )", v + 1);
        double n = v == 0 ? 0 : Val(Mid(group, v + 1, numberEnd - v - 1));
        // Only a number that can index the map (or, unmapped, fits a whole number) names a variable.
        const double limit =
            variableNumberMap.empty() ? 2147483647.0 : static_cast<double>(variableNumberMap.size()) - 1;
        if (v == 0 || n <= 0 || n != Fix(n) || n > limit) {
            // No variable number in the group: it keeps its place and weights nothing.
            rebuilt += group;
        } else {
            int number = static_cast<int>(n);
            int mapped = variableNumberMap.empty() ? number : variableNumberMap[static_cast<size_t>(number)];
            rebuilt += Left(group, v) + IntegerText(mapped) + Mid(group, numberEnd);
            size_t q = numberEnd;
            while (q <= group.size() && (group[q - 1] == ',' || group[q - 1] == ' '))
                ++q;
            if (q <= group.size() && group[q - 1] == ')') {
                s.WeightVariable = IntegerText(mapped);
                s.NeedsDataPass = -1;
            }
        }
        pos = close + 1;
        afterLastGroup = close + 1;
    }
    if (!s.WeightVariable.empty()) return;
    options = Left(text, p + 2) + rebuilt + Mid(text, afterLastGroup);
}

namespace {

// The codes LOGIT and PROBIT take: those their check lists, then the rest of
// what their option reader and options dialog use (LB, CS, CW, CP ... are
// written by the dialog itself).
constexpr std::string_view kBinaryRegressionCodes[] = {"DS", "SC", "PT", "CT", "MS", "TL", "IT",
                                                       "SP", "DP", "GR", "PR", "LB", "CS", "CW",
                                                       "LW", "EW", "ZF", "DW", "C1", "CP", "FH"};
// The print codes every procedure takes.
constexpr std::string_view kPrintCodes[] = {"PI", "LM", "RM", "TM", "BM", "OR", "PG", "ZF", "EC", "FC", "WT"};

bool Listed(std::span<const std::string_view> codes, std::string_view code) {
    for (std::string_view c : codes)
        if (c == code) return true;
    return false;
}

} // namespace

void CheckProcedureOptions(std::string& options) {
    ProcedureState& s = Procedure();
    // Only LOGIT and PROBIT have a list to check against; every other
    // procedure reads the codes it knows and passes over the rest.
    if (s.ProcedureType == kProcLogit || s.ProcedureType == kProcProbit) {
        for (const OptionItem& item : SplitOptionItems(options)) {
            if (Listed(kBinaryRegressionCodes, item.Code) || Listed(kPrintCodes, item.Code)) continue;
            if (item.Code == "SB" && s.SortActive != 0) continue;
            Errors().ErrorFlag = -1;
            Errors().ErrorMessage = "Invalid Option Code: " + item.Code;
            return;
        }
    }
    // Every procedure is weighted by its WT= clause, DISCRIMINANT's and
    // CONJOINT's with priors (PP=) included.
    ParseWeightOption(options);
    Errors().ErrorFlag = 0;
}
