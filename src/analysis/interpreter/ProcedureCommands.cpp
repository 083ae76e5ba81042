// The statistical procedure commands: each sets ProcedureType, writes its
// full name and its lists into CompiledCommands and fills the variable lists.

#include <array>

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/interpreter/CompilerInternals.h"
#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/NameSubstitution.h"
#include "analysis/interpreter/VariableLists.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"

using namespace compiler_text;
using namespace compiler_detail;

namespace {

// Expands a list (the first word of the text dropped) and checks it; an empty
// list is refused with "Invalid variable." when `requireItems` is set.
bool ListOf(const std::string& text, bool requireItems, std::string& list) {
    if (!ExpandList(text, kArgsFirstArgument, list)) return false;
    if (requireItems && list.empty()) return Fail(Msg(kMsgInvalidVariable));
    return CheckList(list);
}

// The entry index is taken before AppendEntry moves SharedIndex on, so context.procedureEntry
// points at the procedure's name in CompiledCommands. ProcedureType is set only once the name has
// been stored; from then on it is nonzero and CompileProcedureCommand refuses a second procedure.
bool StartProcedure(int type, std::string_view name, CompileContext& context) {
    ProcedureState& s = Procedure();
    context.procedureEntry = s.SharedIndex;
    if (!AppendEntry(std::string(name))) return false;
    s.ProcedureType = type;
    return true;
}

// Form with a single variable list: the checked list goes both to VariableList2 and to the next
// CompiledCommands entry, and VariableList1 is left untouched. An empty list is refused. With
// removeDv the first "DV=" also disappears from the caller's text, because upper is passed by
// reference.
bool OneListForm(std::string& upper, bool removeDv) {
    ProcedureState& s = Procedure();
    if (removeDv) upper = ReplaceFirst(upper, "DV=", "");
    std::string list;
    if (!ListOf(upper, true, list)) return false;
    s.VariableList2 = list;
    return AppendEntry(list);
}

// The two lists of REGRESS and CANONICAL: the text before the keyword and
// the text from the keyword on.
bool TwoLists(const std::string& upper, size_t keyword, bool removeDv) {
    ProcedureState& s = Procedure();
    std::string list;
    // ListOf drops the first word of whatever it gets, so both halves are cut to begin with a word
    // that may go. "REGRESS V1 WITH V2,V3" has its keyword at 12 and splits into "REGRESS V1 " and
    // "WITH V2,V3"; the command word falls away from one, the keyword from the other.
    if (!ListOf(Left(upper, keyword - 1), true, list)) return false;
    s.VariableList1 = list;
    if (!AppendEntry(list)) return false;
    std::string second = Mid(upper, keyword);
    if (removeDv) second = ReplaceFirst(second, "DV=", "");
    if (!ListOf(second, true, list)) return false;
    s.VariableList2 = list;
    return AppendEntry(list);
}

// The order of the two keywords is a preference, not a position: the second is looked for only
// when the first occurs nowhere from `from` on, even if it stands earlier in the text. The result
// is 1-based, 0 when neither is found.
size_t FindKeyword(const std::string& text, const char* first, const char* second, size_t from = 1) {
    size_t p = InStr(text, first, from);
    return p != 0 ? p : InStr(text, second, from);
}

// The first word after the command word, taken off the line.
std::string TakeFirstArgument(std::string& upper) {
    size_t blank = InStr(upper, " ");
    // A command word standing alone gives an empty argument and leaves the line as it is; the
    // callers then refuse the empty word as a method or model.
    if (blank == 0) return {};
    std::string rest = LTrim(Mid(upper, blank + 1));
    size_t end = rest.find_first_of(" ,");
    std::string word = rest.substr(0, end);
    // The command word and its blank stay in front, because ListOf will drop the first word again.
    // "SMOOTH MO V1" returns "MO" and leaves "SMOOTH  V1".
    upper = Left(upper, blank) + (end == std::string::npos ? std::string() : rest.substr(end));
    return word;
}

// Turns a method, typed as a number or as a two-letter code, into 1 to 7, with 0 for anything
// else. Numbers are range-checked before the fraction is cut off, so "2.9" gives 2 while "7.5"
// gives 0.
int SmoothingMethod(const std::string& word) {
    if (!word.empty() && (IsDigit(word[0]) || word[0] == '.')) {
        double value = Val(word);
        return value >= 1 && value <= 7 ? static_cast<int>(Fix(value)) : 0;
    }
    const std::string codes = "MOSIDOTRHOHAWI";
    if (word.size() != 2) return 0;
    size_t p = InStr(codes, word);
    // Codes start at odd positions, so an even position means the match straddles two of them and
    // is refused. "DO" is found at 5 and gives (5 + 1) / 2 = 3; "OS" is found at 2 and gives 0. A
    // new code must be appended as a further pair to keep the existing numbers.
    return p != 0 && p % 2 == 1 ? static_cast<int>((p + 1) / 2) : 0;
}

// Compiles the four time series commands into three consecutive entries: name, method or model
// number, variable list.
bool TimeSeries(int word, std::string& upper, CompileContext& context) {
    ProcedureState& s = Procedure();
    // The name goes to SharedIndex, the method to the next entry and the list to SharedIndex + 2,
    // so room for all three is checked before anything is written.
    if (s.SharedIndex + 2 > s.CompiledCommandLimit) return Fail("Procedure Too Long");
    static const std::array<const char*, 4> names = {"EXPLORE", "SMOOTH", "ADJUST", "ARIMA"};
    static const std::array<int, 4> types = {kProcExplore, kProcSmooth, kProcAdjust, kProcArima};
    // The command code is used as an index into both tables, which requires the codes for EX, SM,
    // AD and AR to be consecutive and in the order of the tables.
    int k = word - kCodeEX;
    if (!StartProcedure(types[static_cast<size_t>(k)], names[static_cast<size_t>(k)], context)) return false;
    if (word == kCodeEX) {
        // EXPLORE has no method; the empty entry keeps its list in the third place, where the
        // other three commands have theirs.
        if (!AppendEntry("")) return false;
        return OneListForm(upper, false);
    }
    // The method or model is the first word after the command.
    std::string argument = TakeFirstArgument(upper);
    int number = 0;
    if (word == kCodeSM) {
        number = SmoothingMethod(argument);
        if (number == 0) return Fail("Invalid Smoothing Method");
    } else if (word == kCodeAD) {
        if (argument == "1" || argument == "S" || argument == "R")
            number = 1;
        else if (argument == "2" || argument == "C" || argument == "X")
            number = 2;
        else
            return Fail("Invalid Adjustment Model");
    } else {
        if (argument == "1" || argument == "A" || argument == "F")
            number = 1;
        else if (argument == "2" || argument == "B")
            number = 2;
        else
            return Fail("Invalid ARIMA Model");
    }
    // By now TakeFirstArgument has removed the method word from upper, so it cannot be read as
    // part of the variable list that follows.
    if (!AppendEntry(Str(number))) return false;
    return OneListForm(upper, false);
}

bool Regress(std::string& line, std::string& upper, CompileContext& context);

// Compiles STEPWISE, PROBIT, LOGIT and DISCRIMINANT, which share the single list form with "DV="
// dropped. It is reached from the command words themselves and from Regress, when a type in
// parentheses selects one of the first three.
bool StepwiseFamily(int word, std::string& upper, CompileContext& context) {
    static const std::array<std::pair<int, const char*>, 4> forms = {
        std::pair{kProcStepwise, "STEPWISE"}, std::pair{kProcProbit, "PROBIT"},
        std::pair{kProcLogit, "LOGIT"}, std::pair{kProcDiscriminant, "DISCRIMINANT"}};
    // Index 0 takes every remaining word, so both ST and MU become STEPWISE.
    size_t k = word == kCodePR ? 1 : word == kCodeLO ? 2 : word == kCodeDI ? 3 : 0;
    if (!StartProcedure(forms[k].first, forms[k].second, context)) return false;
    return OneListForm(upper, true);
}

// Compiles REGRESS, or hands the line to StepwiseFamily when a type 2 to 4 is given in
// parentheses. Without a type, or with type 1, it stays a regression with two lists.
bool Regress(std::string& line, std::string& upper, CompileContext& context) {
    ProcedureState& s = Procedure();
    if (!StartProcedure(kProcRegress, "REGRESS", context)) return false;
    upper = ReplaceFirst(upper, "DV=", "");
    size_t open = InStr(upper, "(");
    size_t close = InStr(upper, ")");
    if (open != 0 && close != 0) {
        double type = Val(Mid(upper, open + 1));
        if (type < 1 || type > 4) return Fail("Invalid Regression Type");
        // The type group has to go before the lists are read, otherwise its number would stand
        // among the variables.
        if (close > open) upper = Left(upper, open - 1) + Mid(upper, close + 1);
        int kind = static_cast<int>(Fix(type));
        // Types 2, 3 and 4 map to entries 0, 1 and 2 of the tables below. The command word is
        // exchanged and the rest kept: "REGRESS (3) V1 V2" has already become "REGRESS  V1 V2" and
        // now turns into "PROBIT  V1 V2". The caller's line is changed along with upper.
        if (kind > 1) {
            static const std::array<const char*, 3> words = {"STEPWISE", "PROBIT", "LOGIT"};
            static const std::array<int, 3> codes = {kCodeST, kCodePR, kCodeLO};
            size_t blank = InStr(upper, " ");
            upper = std::string(words[static_cast<size_t>(kind - 2)]) + (blank == 0 ? "" : Mid(upper, blank));
            line = upper;
            // Takes back what StartProcedure did for REGRESS. The index is lowered first so that
            // it addresses the entry just written, which is then cleared; StepwiseFamily writes
            // the new name into the same place, and context.procedureEntry ends up with the same
            // index.
            --s.SharedIndex;
            s.CompiledCommands[static_cast<size_t>(s.SharedIndex)].clear();
            s.ProcedureType = 0;
            return StepwiseFamily(codes[static_cast<size_t>(kind - 2)], upper, context);
        }
    }
    size_t keyword = FindKeyword(upper, "WITH", "BY");
    // Without a keyword the last word becomes the second list: "REGRESS V1 V2 V3" turns into
    // "REGRESS V1 V2 WITH V3". RTrim comes first so that the last blank found is the one before
    // that word and not a trailing one; trimming only the end keeps the position valid in upper
    // too.
    if (keyword == 0) {
        std::string trimmed = RTrim(upper);
        size_t blank = trimmed.rfind(' ');
        if (blank == std::string::npos) return Fail(Msg(kMsgInvalidVariableList));
        upper = trimmed.substr(0, blank) + " WITH" + upper.substr(blank);
        keyword = FindKeyword(upper, "WITH", "BY");
    }
    return TwoLists(upper, keyword, true);
}

// Unlike Regress, this has no fallback: a line without WITH or BY is refused, as nothing tells
// where the second list starts.
bool Canonical(std::string& upper, CompileContext& context) {
    if (!StartProcedure(kProcCanonical, "CANONICAL", context)) return false;
    size_t keyword = FindKeyword(upper, "WITH", "BY");
    if (keyword == 0) return Fail(Msg(kMsgInvalidVariableList));
    return TwoLists(upper, keyword, false);
}

// "first BY second [BY third]": the dependent list (a "DV=" dropped), the list
// after the keyword at `keyword`, and an optional third list after another
// BY or WITH.
bool ThreeLists(const std::string& upper, size_t keyword) {
    ProcedureState& s = Procedure();
    std::string second = Mid(upper, keyword);
    std::string third;
    // The search starts at 3 to pass over the keyword that opens the second part. "BY V2 BY V3"
    // finds the next BY at 7 and is split into "BY V2 " and "BY V3", each again opening with a
    // word that ListOf drops.
    size_t another = FindKeyword(second, "BY", "WITH", 3);
    if (another != 0) {
        third = Mid(second, another);
        second = Left(second, another - 1);
    }
    std::string first = ReplaceFirst(Left(upper, keyword - 1), "DV=", "");
    std::string list;
    // The lists of this form are read with requireItems off, so ListOf itself does not refuse an
    // empty one here.
    if (!ListOf(first, false, list)) return false;
    s.VariableList1 = list;
    if (!AppendEntry(list)) return false;
    if (!ListOf(second, false, list)) return false;
    s.VariableList2 = list;
    if (!AppendEntry(list)) return false;
    // The third list goes to VariableList3 only and gets no entry in CompiledCommands. When there
    // is none, VariableList3 keeps its earlier content.
    if (!third.empty()) {
        if (!ListOf(third, false, list)) return false;
        s.VariableList3 = list;
    }
    return true;
}

// Shared by CROSSTABS, BANNERS and MAP, which differ only in type and name. The keyword is
// required, and BY is preferred to WITH when both occur.
bool CrossFamily(int type, const char* name, std::string& upper, CompileContext& context) {
    if (!StartProcedure(type, name, context)) return false;
    size_t keyword = FindKeyword(upper, "BY", "WITH");
    if (keyword == 0) return Fail(Msg(kMsgInvalidVariableList));
    return ThreeLists(upper, keyword);
}

// Compiles both kinds of t test. With grouping codes after "=" the entries are name, codes, first
// list, second list; without them the codes entry is absent, and TTestIndependent (1 or 0) tells
// the two layouts apart.
bool TTest(std::string& line, std::string& upper, CompileContext& context) {
    ProcedureState& s = Procedure();
    if (!StartProcedure(kProcTTest, "TTEST", context)) return false;
    // "DV=" must go before the search for "=" below, or its own equals sign would be taken for the
    // start of the grouping codes. The position is found in upper and applied to line, so the two
    // texts have to match character for character.
    size_t dv = InStr(upper, "DV=");
    if (dv != 0) {
        line = Left(line, dv - 1) + Mid(line, dv + 3);
        upper = Upper(line);
    }
    s.TTestIndependent = 0;
    size_t equals = InStr(line, "=");
    if (equals != 0) {
        s.TTestIndependent = 1;
        // The codes are cut from line and not from upper, so no upper-casing is applied to them
        // here. They run to the end of the line, which means the grouping has to be written last,
        // as in "TTEST V5 WITH V1=(1)(2)".
        std::string codes = Mid(line, equals + 1);
        RemoveBlanksOutsideParens(codes);
        if (!AppendEntry(codes)) return false;
        size_t p1 = InStr(codes, "(");
        size_t p2 = InStr(codes, ")");
        size_t p3 = p2 == 0 ? 0 : InStr(codes, "(", p2);
        size_t p4 = p2 == 0 ? 0 : InStr(codes, ")", p2 + 1);
        // Two complete groups are required, one after the other: "(1)(2)" gives positions 1, 3, 4
        // and 6. A single group leaves p3 and p4 at 0 and is refused.
        if (!(p1 != 0 && p2 != 0 && p3 != 0 && p4 != 0 && p1 < p2 && p2 < p3 && p3 < p4))
            return Fail("Invalid Grouping Codes");
        line = Left(line, equals - 1);
        s.VariableList3 += codes;
    }
    // upper is built again because the grouping has just been cut from line; the keyword and the
    // lists must be looked for in the shortened text.
    upper = Upper(line);
    size_t separator = FindKeyword(upper, "WITH", "BY");
    if (separator == 0) {
        // Without a keyword the split comes after the first variable, where Regress splits before
        // the last. "TTEST V5 V1" has its first V at 7 and the separator at q = 9, and becomes
        // "TTEST V5 WITH V1" with the keyword at q + 1 = 10. A line with nothing after the first
        // variable is refused.
        size_t blank = InStr(upper, " ");
        size_t v = blank == 0 ? 0 : InStr(upper, "V", blank);
        if (v == 0) return Fail(Msg(kMsgInvalidVariableList));
        size_t q = v;
        while (q <= upper.size() && upper[q - 1] != ' ' && upper[q - 1] != ',')
            ++q;
        if (q > upper.size()) return Fail(Msg(kMsgInvalidVariableList));
        upper = Left(upper, q - 1) + " WITH " + Mid(upper, q + 1);
        separator = q + 1;
    }
    std::string list;
    if (!ListOf(Left(upper, separator - 1), true, list)) return false;
    s.VariableList1 = list;
    if (!AppendEntry(list)) return false;
    std::string second = ReplaceFirst(Mid(upper, separator), "DV=", "");
    if (!ListOf(second, true, list)) return false;
    s.VariableList2 = list;
    return AppendEntry(list);
}

// The factor groups "(...)" of ANOVA from `next` on into AnovaFactors
// 1..factors, as typed. `multiFactor` is the group that lists several
// variables (0 when none does); `last` is the end of the last group.
bool ReadAnovaFactors(const std::string& upper, size_t next, int factors, int& multiFactor, size_t& last) {
    ProcedureState& s = Procedure();
    const std::string factorError = "Missing or Invalid Factor";
    multiFactor = 0;
    last = 0;
    for (int k = 1; k <= factors; ++k) {
        // Each search begins behind the previous group's closing parenthesis, so the groups are
        // taken in written order and fewer groups than the type demands end in the error below.
        size_t fOpen = k == 1 ? next : InStr(upper, "(", last + 1);
        size_t fClose = fOpen == 0 ? 0 : InStr(upper, ")", fOpen + 1);
        if (fOpen == 0 || fClose == 0) return Fail(factorError);
        std::string factor = Mid(upper, fOpen + 1, fClose - fOpen - 1);
        s.AnovaFactors[static_cast<size_t>(k)] = factor;
        if (factor.find('/') != std::string::npos || factor.find('V') == std::string::npos)
            return Fail(factorError);
        // The letters V are counted in the text as typed, before any expansion. If several groups
        // qualify, the last one is kept; Anova refuses more than one list later by counting
        // commas.
        if (CountChar(factor, 'V') >= 2) multiFactor = k;
        last = fClose;
    }
    return true;
}

// The one dependent variable written between the type and the factors.
bool AnovaDependent(std::string dependent, std::string& list) {
    // "DV=" is passed over first because it contains a V itself, which the next search would
    // otherwise take for the start of the variable.
    size_t dv = InStr(dependent, "DV=");
    if (dv != 0) dependent = Mid(dependent, dv + 3);
    size_t v = InStr(dependent, "V");
    if (v == 0) return Fail("No Dependent Variable Specified");
    std::string variable = Mid(dependent, v);
    size_t end = variable.find_first_of(" ,");
    variable = variable.substr(0, end);
    return ExpandList(variable, kArgsListOnly, list) && CheckList(list);
}

// "ANOVA (type) dependent (factor) ...": the design goes to VariableList3 as
// "type,dependent,factor,..."; a factor group that lists several variables
// stands for the dependents and is written there as -1.
bool Anova(std::string& upper, CompileContext& context) {
    // Only the name goes to CompiledCommands. The steps depend on their order: the type fixes the
    // number of factor groups, the groups tell whether a dependent variable is expected, and only
    // then are the lists expanded and the design put together.
    ProcedureState& s = Procedure();
    if (!StartProcedure(kProcAnova, "ANOVA", context)) return false;
    size_t open = InStr(upper, "(");
    size_t close = open == 0 ? 0 : InStr(upper, ")", open + 1);
    if (open == 0 || close == 0) return Fail("Invalid Anova Type");
    std::string typeText = Mid(upper, open + 1, close - open - 1);
    size_t eq = InStr(typeText, "=");
    if (eq != 0) typeText = Mid(typeText, eq + 1);
    double type = Val(typeText);
    if (type < 1 || type > 11) return Fail("Invalid Anova Type");
    // Type 1 takes one factor group, types 2 and 4 take two, and the remaining types three.
    int factors = type == 1 ? 1 : (type == 2 || type == 4) ? 2 : 3;

    size_t next = InStr(upper, "(", close + 1);
    if (next == 0) return Fail("Missing or Invalid Factor");
    std::string dependent = Mid(upper, close + 1, next - close - 1);
    if (dependent.empty()) dependent = " ";
    int multiFactor = 0;
    size_t last = 0;
    if (!ReadAnovaFactors(upper, next, factors, multiFactor, last)) return false;
    if (!IsAllBlanks(Mid(upper, last + 1)))
        return Fail("Anova Type " + typeText + " Is Limited To" + Str(factors) + " Factors");
    // A group with several variables already supplies the dependents, so a dependent variable
    // written in front of the groups as well is refused.
    if (!IsAllBlanks(dependent) && multiFactor != 0) return Fail("Invalid Factor List");
    std::string dependentList;
    const bool hasDependent = multiFactor == 0;
    if (hasDependent && !AnovaDependent(dependent, dependentList)) return false;
    int listsWithComma = 0;
    for (int k = 1; k <= factors; ++k) {
        std::string list;
        if (!ExpandList(s.AnovaFactors[static_cast<size_t>(k)], kArgsListOnly, list) || !CheckList(list))
            return false;
        s.AnovaFactors[static_cast<size_t>(k)] = list;
        if (list.find(',') != std::string::npos) ++listsWithComma;
    }
    // Checked on the expanded lists, so it also catches a group with a single V in its text that
    // expands to several variables. One such list is allowed only when it stands for the
    // dependents.
    if (listsWithComma > 1 || (listsWithComma == 1 && hasDependent)) return Fail("Too Many Factor Lists");
    std::string design = typeText;
    if (hasDependent) design += "," + dependentList;
    // For "ANOVA (2) (V1,V2,V3) (V4)" multiFactor is 1, so the design is "2,-1," followed by the
    // list of V4. There is no dependent field in this case; the list of V1, V2 and V3 goes to
    // CurrentVariable1 and VariableList1 instead.
    for (int k = 1; k <= factors; ++k)
        design += "," + (k == multiFactor ? std::string("-1") : s.AnovaFactors[static_cast<size_t>(k)]);
    s.VariableList3 = design;
    if (multiFactor != 0) s.CurrentVariable1 = s.AnovaFactors[static_cast<size_t>(multiFactor)];
    s.VariableList1 = hasDependent ? dependentList : s.CurrentVariable1;
    s.VariableList2.clear();
    int offending = 0;
    // A true result means a variable that is not numeric was found among the dependents, and its
    // number is added to the message. Factors are not part of this check.
    if (CheckNumericLists(true, false, s.VariableList1, "", s.SpecialVariableNumber, &offending))
        return Fail(Msg(kMsgNonNumericVariable) + IntegerText(offending));
    return true;
}

// Takes the same steps as CrossFamily, with the required keyword and an optional third list.
bool Breakdown(std::string& upper, CompileContext& context) {
    if (!StartProcedure(kProcBreakdown, "BREAKDOWN", context)) return false;
    size_t separator = FindKeyword(upper, "BY", "WITH");
    if (separator == 0) return Fail(Msg(kMsgInvalidVariableList));
    return ThreeLists(upper, separator);
}

bool List(std::string& upper, CompileContext& context) {
    ProcedureState& s = Procedure();
    s.ProcedureType = kProcList;
    context.procedureEntry = s.SharedIndex;
    if (!AppendEntry("LIST")) return false;
    std::string text = RTrim(upper);
    size_t blank = InStr(text, " ");
    // LIST may stand alone. "DEFAULT" is then stored in place of a list, and the line never
    // reaches ListOf, which would refuse it as empty.
    if (blank == 0 || IsAllBlanks(Mid(text, blank + 1))) {
        s.VariableList2 = "DEFAULT";
        return AppendEntry("DEFAULT");
    }
    std::string list;
    if (!ListOf(text, true, list)) return false;
    s.VariableList2 = list;
    return AppendEntry(list);
}

} // namespace

// Entry point for the procedure commands: picks the routine for the command code and returns false
// once one of its steps fails. The routines append entries as they go and do not take them back on
// failure, so ProcedureType and earlier entries can remain set. Both line and upper may come back
// changed.
bool compiler_detail::CompileProcedureCommand(int word, std::string& line, std::string& upper,
                                              CompileContext& context) {
    ProcedureState& s = Procedure();
    // A nonzero ProcedureType means a procedure command was compiled before, so it has to be reset
    // to 0 before another set of commands is compiled.
    if (s.ProcedureType != 0) return Fail("Second Procedure Not Allowed");
    switch (word) {
    case kCodeRE:
        return Regress(line, upper, context);
    case kCodeST:
    case kCodeMU:
    case kCodePR:
    case kCodeLO:
    case kCodeDI:
        return StepwiseFamily(word, upper, context);
    case kCodePC:
        // The && keeps the list from being read and stored when the name could not be entered.
        return StartProcedure(kProcPca, "PCA", context) && OneListForm(upper, false);
    case kCodeFA:
        return StartProcedure(kProcFactor, "FACTOR", context) && OneListForm(upper, false);
    case kCodeCL:
        return StartProcedure(kProcCluster, "CLUSTER", context) && OneListForm(upper, false);
    case kCodeCO:
        return StartProcedure(kProcCorrelate, "CORRELATE", context) && OneListForm(upper, false);
    case kCodeFR:
        return StartProcedure(kProcFrequencies, "FREQUENCIES", context) && OneListForm(upper, false);
    case kCodeDE:
        return StartProcedure(kProcDescriptive, "DESCRIPTIVE", context) && OneListForm(upper, false);
    case kCodeXB:
        return StartProcedure(kProcXbar, "XBAR", context) && OneListForm(upper, false);
    case kCodeEX:
    case kCodeSM:
    case kCodeAD:
    case kCodeAR:
        return TimeSeries(word, upper, context);
    case kCodeCR:
        return CrossFamily(kProcCrosstabs, "CROSSTABS", upper, context);
    case kCodeBA:
        return CrossFamily(kProcBanners, "BANNERS", upper, context);
    case kCodeMA:
        return CrossFamily(kProcMap, "MAP", upper, context);
    case kCodeCA:
        return Canonical(upper, context);
    case kCodeTT:
        return TTest(line, upper, context);
    case kCodeAN:
        return Anova(upper, context);
    case kCodeBR:
        return Breakdown(upper, context);
    case kCodeLI:
        return List(upper, context);
    default:
        // CON (conjoint analysis) has no compile rule and nothing to run it.
        return Fail("First word on line is not valid");
    }
}
