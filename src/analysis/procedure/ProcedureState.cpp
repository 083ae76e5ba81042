/*
 * Gives access to the state of the procedure being compiled and run, and clears it to different
 * extents. Procedure() prefers a state bound to the current thread and otherwise uses one shared
 * instance. ResetProcedureState replaces that shared instance, while the two clearing functions
 * work on whichever state they are handed.
 */
#include "analysis/procedure/ProcedureState.h"

#include <cstdio>
#include <memory>

#include "base/ThreadBound.h"

namespace {
// Created on first use. The owning pointer itself is returned by reference so that
// ResetProcedureState can swap the object.
std::unique_ptr<ProcedureState>& Instance() {
    static std::unique_ptr<ProcedureState> state = std::make_unique<ProcedureState>();
    return state;
}
} // namespace

ProcedureState& Procedure() {
    if (ProcedureState* bound = ThreadBound<ProcedureState>::Get()) return *bound;
    return *Instance();
}

void ResetProcedureState() {
    // Destroys the old shared object, so references taken from it earlier must not be used
    // afterwards. A state bound to a thread is not touched.
    Instance() = std::make_unique<ProcedureState>();
}

void ForgetWorkFileLines(ProcedureState& state) {
    state.WorkFileLines.clear();
    // Must come before the path is cleared, which is the only record here of the file to delete.
    if (!state.WorkFileOrderPath.empty()) std::remove(state.WorkFileOrderPath.c_str());
    state.WorkFileOrderPath.clear();
    state.WorkFileUntraceable = false;
}

// Clears only what a compile fills anew; ProcedureLines, the title, heading and footnote texts,
// and the data file paths keep their values.
void ClearProcedureForCompile(ProcedureState& state) {
    state.ListSlot = 0;
    state.ProcedureType = 0;
    state.NeedsDataPass = 0;
    state.LabelsCount = 0;
    state.SortActive = 0;
    state.VariableList1.clear();
    state.VariableList2.clear();
    state.VariableList3.clear();
    state.CurrentVariable1.clear();
    state.CurrentVariable2.clear();
    state.ProcedureVarList.clear();
    state.ProcedureOptions.clear();
    state.AnalysisName.clear();
    state.WeightVariable.clear();
    state.SharedIndex = 1;
    // Every entry, not only those up to the limit: nothing of an earlier
    // procedure may follow this one's commands.
    for (auto& entry : state.CompiledCommands)
        entry.clear();
}

std::string ProcedureTypeName(int procedureType) {
    switch (procedureType) {
    case kProcRegress:
        return "REGRESS";
    case kProcStepwise:
        return "STEPWISE";
    case kProcProbit:
        return "PROBIT";
    case kProcPca:
        return "PCA";
    case kProcCrosstabs:
        return "CROSSTABS";
    case kProcDescriptive:
        return "DESCRIPTIVE";
    case kProcBanners:
        return "BANNERS";
    case kProcBreakdown:
        return "BREAKDOWN";
    case kProcFrequencies:
        return "FREQUENCIES";
    case kProcFactor:
        return "FACTOR";
    case kProcTTest:
        return "TTEST";
    case kProcAnova:
        return "ANOVA";
    case kProcCorrelate:
        return "CORRELATE";
    case kProcList:
        return "LIST";
    case kProcXbar:
        return "XBAR";
    case kProcExplore:
        return "EXPLORE";
    case kProcSmooth:
        return "SMOOTH";
    case kProcAdjust:
        return "ADJUST";
    case kProcArima:
        return "ARIMA";
    case kProcLogit:
        return "LOGIT";
    case kProcDiscriminant:
        return "DISCRIMINANT";
    case kProcCluster:
        return "CLUSTER";
    case kProcCanonical:
        return "CANONICAL";
    case kProcMap:
        return "MAP";
    // kProcDataOnly, kProcNone and kProcMultiResponse end here, as do numbers outside the enum, so
    // an empty result means there is no name to write.
    default:
        return "";
    }
}
