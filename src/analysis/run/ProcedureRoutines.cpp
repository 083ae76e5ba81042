#include "analysis/run/ProcedureRoutines.h"

#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedures/frequencies/DataListing.h"

// A procedure plugs in by naming its routine on its line (a function taking
// RunContext&) and adding its module to the run module's DEPS.
const std::vector<ProcedureRoutineEntry>& ProcedureRoutineTable() {
    static const std::vector<ProcedureRoutineEntry> table = {
        // type, name, options table, routine, saved variables
        {kProcRegress, "REGRESS", "RE", nullptr, "predictions & residuals"},
        {kProcStepwise, "STEPWISE", "ST", nullptr, "predictions & residuals"},
        {kProcProbit, "PROBIT", "PR", nullptr, "predicted probabilities"},
        {kProcPca, "PCA", "PC", nullptr, "principal component scores"},
        {kProcCrosstabs, "CROSSTABS", "CR", nullptr, ""},
        {kProcDescriptive, "DESCRIPTIVE", "DE", nullptr, ""},
        {kProcBanners, "BANNERS", "BA", nullptr, ""},
        {kProcBreakdown, "BREAKDOWN", "BR", nullptr, ""},
        {kProcFrequencies, "FREQUENCIES", "FR", nullptr, "coded verbatim response"},
        {kProcFactor, "FACTOR", "FA", nullptr, "factor scores"},
        {kProcMultiResponse, "MULTIRESPONSE", "", nullptr, ""},
        {kProcTTest, "TTEST", "TT", nullptr, ""},
        {kProcAnova, "ANOVA", "AN", nullptr, ""},
        {kProcCorrelate, "CORRELATE", "CO", nullptr, ""},
        {kProcList, "LIST", "LI", RunDataListing, ""},
        {kProcXbar, "XBAR", "", nullptr, ""},
        {kProcExplore, "EXPLORE", "", nullptr, ""},
        {kProcSmooth, "SMOOTH", "", nullptr, ""},
        {kProcAdjust, "ADJUST", "", nullptr, ""},
        {kProcArima, "ARIMA", "", nullptr, ""},
        {kProcLogit, "LOGIT", "LO", nullptr, "predicted probabilities"},
        {kProcDiscriminant, "DISCRIMINANT", "DI", nullptr,
         "predicted category and first two canonical variables"},
        {kProcCluster, "CLUSTER", "CL", nullptr, "cluster membership variable"},
        {24, "CONJOINT", "", nullptr, ""},
        {kProcCanonical, "CANONICAL", "CA", nullptr, "first canonical variable pair"},
        {kProcMap, "MAP", "MA", nullptr, ""},
    };
    return table;
}

const ProcedureRoutineEntry* FindProcedureRoutine(int type) {
    for (const ProcedureRoutineEntry& entry : ProcedureRoutineTable())
        if (entry.Type == type) return &entry;
    return nullptr;
}

std::string NotAvailableMessage(std::string_view name) {
    return "The " + std::string(name) + " procedure is not available in this version.";
}
