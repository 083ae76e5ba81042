// The pass step: which list items the next run of the statistical routine
// uses, when the procedure is finished, and the checks made once on the lists.

#include <string>

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/interpreter/CompilerInternals.h"
#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/VariableLists.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"

using namespace compiler_text;
using namespace compiler_detail;

namespace {

// Finds the procedure's kind by its type code or by its analysis name, whichever fits. The tests
// run from top to bottom and the first fit wins, so a name matched early outranks a type code
// tested further down. The result is 0 when nothing fits, and RunPassStep then does nothing.
int KindOf(const ProcedureState& s) {
    const std::string& name = s.AnalysisName;
    auto is = [&](int code, std::initializer_list<const char*> names) {
        if (s.ProcedureType == code) return true;
        for (const char* n : names)
            if (name == n) return true;
        return false;
    };
    if (is(kProcRegress, {"regr"})) return kProcRegress;
    if (is(kProcCrosstabs, {"crosstab"})) return kProcCrosstabs;
    if (is(kProcTTest, {"tmatch", "tindep"})) return kProcTTest;
    if (is(kProcBreakdown, {"breakdn"})) return kProcBreakdown;
    if (is(kProcDescriptive, {"desc"})) return kProcDescriptive;
    if (is(kProcFrequencies, {"freq"})) return kProcFrequencies;
    if (is(kProcStepwise, {"mreg"})) return kProcStepwise;
    if (is(kProcProbit, {"prob"})) return kProcProbit;
    if (is(kProcLogit, {"logit"})) return kProcLogit;
    if (is(kProcDiscriminant, {"discrim"})) return kProcDiscriminant;
    if (is(kProcPca, {"princomp"})) return kProcPca;
    if (is(kProcFactor, {"factor"})) return kProcFactor;
    if (is(kProcCluster, {"cluster"})) return kProcCluster;
    if (is(kProcCorrelate, {"co"})) return kProcCorrelate;
    if (is(kProcBanners, {"banners"})) return kProcBanners;
    if (is(kProcMap, {"map"})) return kProcMap;
    if (is(kProcAnova, {"anova"})) return kProcAnova;
    if (is(kProcList, {"list"})) return kProcList;
    if (is(kProcMultiResponse, {"freq-mr"})) return kProcMultiResponse;
    if (is(kProcXbar, {"xbar"})) return kProcXbar;
    if (is(kProcCanonical, {"canonical"})) return kProcCanonical;
    if (is(kProcExplore, {"explore1"})) return kProcExplore;
    // The last three kinds are matched by the start of the name, because TimeSeriesPasses adds a
    // number to it on the first pass ("smooth2", "adjust3"), and later passes must still find the
    // same kind.
    if (s.ProcedureType == kProcSmooth || StartsWith(name, "smooth")) return kProcSmooth;
    if (s.ProcedureType == kProcAdjust || StartsWith(name, "adjust")) return kProcAdjust;
    if (s.ProcedureType == kProcArima || StartsWith(name, "arima")) return kProcArima;
    return 0;
}

// The procedure name that SlotRefusal puts behind its message. Kinds that accept a list slot, or
// never reach SlotRefusal, have no name here and give an empty text.
const char* DisplayName(int kind) {
    switch (kind) {
    case kProcStepwise:
        return "Multiple Regression";
    case kProcProbit:
    case kProcLogit:
        return "Probit Or Logit";
    case kProcDiscriminant:
        return "Discriminant";
    case kProcPca:
        return "PCA";
    case kProcFactor:
        return "Factor";
    case kProcCluster:
        return "Cluster";
    case kProcCorrelate:
        return "Correlate";
    case kProcBanners:
        return "Banners";
    case kProcMap:
        return "Map";
    case kProcAnova:
        return "ANOVA";
    case kProcList:
        return "List";
    case kProcMultiResponse:
        return "Multiresponse";
    case kProcXbar:
        return "Xbar";
    default:
        return "";
    }
}

// The two flags choose which of the lists is checked. On a failure the message ends with the
// number that CheckNumericLists left in offending. The lists are read as they stand, so items
// already taken off are no longer checked.
bool NumericCheck(bool first, bool second) {
    const ProcedureState& s = Procedure();
    int offending = 0;
    if (CheckNumericLists(first, second, s.VariableList1, s.VariableList2, s.SpecialVariableNumber,
                          &offending))
        return Fail(Msg(kMsgNonNumericVariable) + IntegerText(offending));
    return true;
}

// ListSlot above 0 means that a compiled command still waits for a list. Procedures that cannot
// supply one stop here with their name in the message.
bool SlotRefusal(int kind) {
    if (Procedure().ListSlot > 0) return Fail(Msg(kMsgHashNotAllowed) + DisplayName(kind));
    return true;
}

// Puts the list into the waiting command. This has to come before TakeFirst or TakeSecond, since
// the command needs the whole list and not what is left after an item was taken.
void SlotFill(const std::string& list) {
    ProcedureState& s = Procedure();
    if (s.ListSlot > 0) {
        s.CompiledCommands[static_cast<size_t>(s.ListSlot)] = list;
        // Clearing the slot marks it as served, so a later call changes nothing.
        s.ListSlot = 0;
    }
}

// Each list may hold up to 999 items; 1000 is refused. It reads the stored counts, so CountBoth or
// CountSecondOnly must have run before it.
bool LengthCheck() {
    const ProcedureState& s = Procedure();
    if (s.List1Count > 999 || s.List2Count > 999) return Fail(Msg(kMsgTooManyVariables));
    return true;
}

// List 2 holds the dependent variable and its predictors, so a list without a comma has no
// predictor. The test must come before SplitDependent, which takes the first item off.
bool IndependentCheck() {
    if (Procedure().VariableList2.find(',') == std::string::npos) return Fail(Msg(kMsgMissingIndependent));
    return true;
}

// Both counts start from 0 because CountListItems is given them along with the lists; counts left
// by an earlier procedure must not enter.
void CountBoth() {
    ProcedureState& s = Procedure();
    s.List1Count = 0;
    s.List2Count = 0;
    CountListItems(s.List1Count, s.List2Count, s.VariableList1, s.VariableList2);
}

// Differs from CountBoth only in presetting List1Count to 1, for procedures that work through list
// 2 alone.
void CountSecondOnly() {
    ProcedureState& s = Procedure();
    s.List1Count = 1;
    s.List2Count = 0;
    CountListItems(s.List1Count, s.List2Count, s.VariableList1, s.VariableList2);
}

// Makes the next item of list 1 the current variable. The pass functions set the index to 1 and
// never raise it themselves, so the end of a run depends on the index handed to PopListItem here.
void TakeFirst() {
    PopListItem(Procedure().VariableList1, Procedure().CurrentVariable1, Procedure().List1Index);
}
void TakeSecond() {
    PopListItem(Procedure().VariableList2, Procedure().CurrentVariable2, Procedure().List2Index);
}

// The dependent variable comes first in list 2.
void SplitDependent() {
    // For "V3,V1,V2" the dependent variable is V3 and CurrentVariable2 becomes "V1,V2". The
    // position is of no use for a single run, so it goes into a throwaway variable and List2Index
    // stays untouched.
    ProcedureState& s = Procedure();
    int unused = 0;
    PopListItem(s.VariableList2, s.CurrentVariable1, unused);
    s.CurrentVariable2 = s.VariableList2;
}

// Ends the procedure. PassCount goes back to 0, so the next RunPassStep counts as a first pass; it
// has to be reset after the pass functions have raised it.
void Finish() {
    ProcedureState& s = Procedure();
    s.PassCount = 0;
    s.PassesDone = -1;
}

// REGRESS, CROSSTABS and TTEST: one pass per pair, list 2 varying fastest.
bool PairPasses(bool firstPass) {
    // With two variables in list 1 and three in list 2 there are six pairs, and the seventh call
    // finds both lists used up and finishes. That last call sets no new pair.
    ProcedureState& s = Procedure();
    ++s.PassCount;
    if (firstPass) {
        CountBoth();
        s.List1Index = 1;
        s.List2Index = 1;
        TakeFirst();
        TakeSecond();
        return true;
    }
    if (s.List2Index <= s.List2Count) {
        TakeSecond();
        return true;
    }
    s.List2Index = 1;
    // Taking items has used list 2 up, so it is restored from ProcedureVarList for the next
    // variable of list 1. That copy must hold the full list 2. The restoring comes before the end
    // test, so list 2 is whole again after the last pass too.
    s.VariableList2 = s.ProcedureVarList;
    if (s.List1Index > s.List1Count) {
        Finish();
        return true;
    }
    TakeFirst();
    TakeSecond();
    return true;
}

bool TimeSeriesPasses(int kind, bool firstPass, const CompileContext* context) {
    ProcedureState& s = Procedure();
    if (firstPass) {
        // The number is read from the command right after the procedure's entry. Without a
        // context, or with entry 0, it stays 0.
        int number = 0;
        if (context && context->procedureEntry > 0)
            number =
                static_cast<int>(Val(s.CompiledCommands[static_cast<size_t>(context->procedureEntry) + 1]));
        if (kind == kProcExplore) {
            s.AnalysisName = "explore1";
        } else if (kind == kProcSmooth) {
            // Numbers below 6 share one routine and the others the second: 5 gives "smooth1", 6
            // gives "smooth2". The number itself is kept in List1Count, which is therefore not a
            // count of items for these procedures.
            s.AnalysisName = std::string("smooth") + (number < 6 ? "1" : "2");
            s.List1Count = number;
        } else {
            s.AnalysisName = std::string(kind == kProcAdjust ? "adjust" : "arima") + IntegerText(number);
            s.List1Count = number;
        }
    }
    ++s.PassCount;
    if (firstPass) {
        if (!NumericCheck(false, true)) return false;
        // List 2 is counted here, as the single-list procedures count theirs.
        s.List2Count = 1 + static_cast<int>(CountChar(s.VariableList2, ','));
        s.List2Index = 1;
    }
    // The first pass comes through here as well, with List2Index just set to 1. The call after the
    // last variable only finishes.
    if (s.List2Index > s.List2Count)
        Finish();
    else
        TakeSecond();
    return true;
}

// BREAKDOWN: one pass per variable of list 1, each against the whole list 2.
bool BreakdownPasses(bool firstPass) {
    // List 1 must be numeric, while list 2 is not checked and may hold alphanumeric variables. The
    // checks, the slot and the counting belong to the first pass; later calls only take the next
    // variable or finish.
    ProcedureState& s = Procedure();
    ++s.PassCount;
    if (!firstPass) {
        if (s.List1Index > s.List1Count)
            Finish();
        else
            TakeFirst();
        return true;
    }
    if (!NumericCheck(true, false)) return false;
    SlotFill(s.VariableList1);
    CountBoth();
    // Only list 2 is limited, because each pass uses the whole of it but just one variable of list
    // 1.
    if (s.List2Count > 999) return Fail(Msg(kMsgTooManyVariables));
    s.List1Index = 1;
    TakeFirst();
    return true;
}

// DESCRIPTIVE and FREQUENCIES: one pass per variable of list 2.
bool SecondListPasses(int kind, bool firstPass) {
    ProcedureState& s = Procedure();
    ++s.PassCount;
    if (!firstPass) {
        if (s.List2Index > s.List2Count)
            Finish();
        else
            TakeSecond();
        return true;
    }
    // FREQUENCIES can count alphanumeric values, so only DESCRIPTIVE asks for numeric variables.
    if (kind == kProcDescriptive && !NumericCheck(false, true)) return false;
    SlotFill(s.VariableList2);
    CountSecondOnly();
    s.List2Index = 1;
    TakeSecond();
    return true;
}

// STEPWISE, PROBIT, LOGIT and DISCRIMINANT: one run on the dependent
// variable (the first of list 2) and the rest of the list. Each keeps its
// own order of checks, so the first failure reported stays the same.
bool DependentAndPredictors(int kind) {
    // There is no look at PassCount here: each call splits list 2 anew, so a second call on the
    // same lists would take a predictor as the dependent variable.
    ProcedureState& s = Procedure();
    switch (kind) {
    case kProcStepwise:
        if (!NumericCheck(false, true) || !IndependentCheck() || !SlotRefusal(kind)) return false;
        SplitDependent();
        // Counting after the split leaves the dependent variable out, so the limit of 999 applies
        // to the predictors alone.
        CountSecondOnly();
        return LengthCheck();
    case kProcProbit:
    case kProcLogit:
        if (!NumericCheck(false, true) || !IndependentCheck()) return false;
        SplitDependent();
        CountSecondOnly();
        return LengthCheck() && SlotRefusal(kind);
    default: // kProcDiscriminant: the groups variable may be alphanumeric
        if (!IndependentCheck() || !SlotRefusal(kind)) return false;
        SplitDependent();
        // The groups variable is now in list 1 and gone from list 2, so the numeric check that
        // follows sees the predictors only. Checking before the split would refuse an alphanumeric
        // groups variable.
        s.VariableList1 = s.CurrentVariable1;
        if (!NumericCheck(false, true)) return false;
        CountSecondOnly();
        return LengthCheck();
    }
}

// PCA, FACTOR, CLUSTER and CORRELATE: one run on the whole of list 2.
bool WholeListRun(int kind) {
    // The branches differ in the order of their checks, which decides the message shown when
    // several would fail. CORRELATE alone makes no numeric check here.
    ProcedureState& s = Procedure();
    switch (kind) {
    case kProcPca: {
        if (!NumericCheck(false, true)) return false;
        CountSecondOnly();
        const bool ok = LengthCheck() && SlotRefusal(kind);
        // Set even when a check above has failed, so the result is held in ok until the end.
        s.CurrentVariable2 = s.VariableList2;
        return ok;
    }
    case kProcFactor:
        if (!NumericCheck(false, true)) return false;
        s.CurrentVariable2 = s.VariableList2;
        CountSecondOnly();
        return LengthCheck() && SlotRefusal(kind);
    case kProcCluster:
        if (!SlotRefusal(kind)) return false;
        s.CurrentVariable2 = s.VariableList2;
        if (!NumericCheck(false, true)) return false;
        CountSecondOnly();
        return LengthCheck();
    default: // kProcCorrelate
        CountSecondOnly();
        if (!LengthCheck()) return false;
        s.CurrentVariable2 = s.VariableList2;
        return SlotRefusal(kind);
    }
}

// BANNERS, MAP, ANOVA, LIST, MULTIRESPONSE and XBAR: one run on the lists as
// compiled; none of them takes "#".
bool TableRun(int kind) {
    ProcedureState& s = Procedure();
    switch (kind) {
    case kProcBanners:
    case kProcMap:
        if (!SlotRefusal(kind)) return false;
        // These two take their lists as a single unit, so both counts are fixed at 1 whatever the
        // lists hold.
        s.List1Count = 1;
        s.List2Count = 1;
        s.CurrentVariable1 = s.VariableList1;
        s.CurrentVariable2 = s.VariableList2;
        return true;
    case kProcAnova:
        s.CurrentVariable1 = s.VariableList1;
        s.CurrentVariable2 = s.VariableList2;
        return SlotRefusal(kind);
    default: // kProcList, kProcMultiResponse, kProcXbar
        // For LIST the current variable is set even when the slot is refused; the other two kinds
        // keep their old value in that case.
        if (kind == kProcList) s.CurrentVariable2 = s.VariableList2;
        if (!SlotRefusal(kind)) return false;
        s.CurrentVariable2 = s.VariableList2;
        return true;
    }
}

// CANONICAL: one run on both lists.
bool CanonicalRun() {
    ProcedureState& s = Procedure();
    // The slot is filled before the numeric check, so it is served even when the check then fails.
    // REGRESS does it the other way round.
    SlotFill(s.VariableList1);
    if (!NumericCheck(true, true)) return false;
    CountBoth();
    s.List1Index = 1;
    s.List2Index = 1;
    TakeFirst();
    TakeSecond();
    return true;
}

} // namespace

// Called once for each pass. A false result means that a check refused the lists, while the end of
// the passes is a true result with PassesDone at -1. The context is only used by the time series
// procedures.
bool compiler_detail::RunPassStep(const CompileContext* firstPassContext) {
    ProcedureState& s = Procedure();
    // Read before the handlers run, since several of them raise PassCount at once.
    const bool firstPass = s.PassCount == 0;
    const int kind = KindOf(s);
    switch (kind) {
    case kProcRegress:
        if (firstPass) {
            if (!NumericCheck(true, true)) return false;
            SlotFill(s.VariableList1);
        }
        return PairPasses(firstPass);
    case kProcCrosstabs:
        if (firstPass) SlotFill(s.VariableList1);
        return PairPasses(firstPass);
    case kProcTTest:
        // Brings the flag to 0 or 1: "tmatch" forces 0, and any other value than 0 becomes 1.
        // Doing this on every pass changes nothing after the first.
        s.TTestIndependent = (s.AnalysisName == "tmatch" || s.TTestIndependent == 0) ? 0 : 1;
        if (firstPass) {
            // In the matched test list 2 holds measurements and must be numeric. In the
            // independent test it is left unchecked, so it may be alphanumeric.
            if (!NumericCheck(true, s.TTestIndependent == 0)) return false;
            SlotFill(s.VariableList1);
        }
        return PairPasses(firstPass);
    case kProcBreakdown:
        return BreakdownPasses(firstPass);
    case kProcDescriptive:
    case kProcFrequencies:
        return SecondListPasses(kind, firstPass);
    case kProcStepwise:
    case kProcProbit:
    case kProcLogit:
    case kProcDiscriminant:
        return DependentAndPredictors(kind);
    case kProcPca:
    case kProcFactor:
    case kProcCluster:
    case kProcCorrelate:
        return WholeListRun(kind);
    case kProcBanners:
    case kProcMap:
    case kProcAnova:
    case kProcList:
    case kProcMultiResponse:
    case kProcXbar:
        return TableRun(kind);
    case kProcCanonical:
        return CanonicalRun();
    case kProcExplore:
    case kProcSmooth:
    case kProcAdjust:
    case kProcArima:
        return TimeSeriesPasses(kind, firstPass, firstPassContext);
    default:
        return true;
    }
}
