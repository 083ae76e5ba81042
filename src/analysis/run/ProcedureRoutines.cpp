/*
 * Maps a procedure's type code to the routine that carries it out, through one constant table
 * searched from the top. A lookup yields a pointer into that table, so an entry's name, routine,
 * wording and preparation step travel together. A found entry may still have an empty routine, and
 * for that case a notice is built from the procedure's name. Preparation steps work on the same
 * RunContext as the routine they precede, which is how they hand it their results.
 */
#include "analysis/run/ProcedureRoutines.h"

#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedures/anova/Anova.h"
#include "analysis/procedures/banners/Banners.h"
#include "analysis/procedures/cluster/CanonicalAnalysis.h"
#include "analysis/procedures/cluster/ClusterAnalysis.h"
#include "analysis/procedures/components/PerceptualMap.h"
#include "analysis/procedures/components/PrincipalComponents.h"
#include "analysis/procedures/crosstabs/Crosstabs.h"
#include "analysis/procedures/descriptives/DescriptiveStatistics.h"
#include "analysis/procedures/discriminant/Discriminant.h"
#include "analysis/procedures/factor/Factor.h"
#include "analysis/procedures/frequencies/DataListing.h"
#include "analysis/procedures/frequencies/Frequencies.h"
#include "analysis/procedures/logistic/LogisticRegression.h"
#include "analysis/procedures/means/Breakdown.h"
#include "analysis/procedures/regression/Regression.h"
#include "analysis/procedures/regression/Stepwise.h"
#include "analysis/procedures/ttests/Correlate.h"
#include "analysis/procedures/ttests/TTests.h"

namespace {

// TTEST names its analysis after the test the compiler chose.
void NameTTestAnalysis(RunContext& run) {
    // Bound by reference, so the name lands in the run's own state; a copy would lose it on
    // return.
    ProcedureState& s = run.Procedure;
    // Zero gives "tmatch"; every other value, not just 1, gives "tindep".
    s.AnalysisName = s.TTestIndependent == 0 ? "tmatch" : "tindep";
}

} // namespace

// A procedure plugs in by naming its routine on its line (a function taking
// RunContext&) and adding its module to the run module's DEPS.
const std::vector<ProcedureRoutineEntry>& ProcedureRoutineTable() {
    // Built once, on the first call, and constant from then on, so pointers to its entries stay
    // valid between calls. Rows with four values leave Prepare empty. The MAP row has a fifth, so
    // the banner tables run before its correspondence analysis.
    static const std::vector<ProcedureRoutineEntry> table = {
        // type, name, routine, what the merge question calls saved variables,
        // what runs before the routine
        {kProcRegress, "REGRESS", RunRegressionAnalysis, "predictions & residuals"},
        {kProcStepwise, "STEPWISE", RunMultipleRegression, "predictions & residuals"},
        {kProcProbit, "PROBIT", RunProbitRegression, "predicted probabilities"},
        {kProcPca, "PCA", RunPrincipalComponents, "principal component scores"},
        {kProcCrosstabs, "CROSSTABS", RunCrosstabs, ""},
        {kProcDescriptive, "DESCRIPTIVE", RunDescriptiveStatistics, ""},
        {kProcBanners, "BANNERS", RunBannerTables, ""},
        {kProcBreakdown, "BREAKDOWN", RunBreakdown, ""},
        {kProcFrequencies, "FREQUENCIES", RunFrequenciesWithCoding, "coded verbatim response"},
        {kProcFactor, "FACTOR", RunFactorAnalysis, "factor scores"},
        {kProcMultiResponse, "MULTIRESPONSE", nullptr, ""},
        {kProcAnova, "ANOVA", RunAnova, ""},
        {kProcCorrelate, "CORRELATE", RunCorrelation, ""},
        {kProcTTest, "TTEST", RunTTest, "", NameTTestAnalysis},
        {kProcList, "LIST", RunDataListing, ""},
        {kProcXbar, "XBAR", nullptr, ""},
        {kProcExplore, "EXPLORE", nullptr, ""},
        {kProcSmooth, "SMOOTH", nullptr, ""},
        {kProcAdjust, "ADJUST", nullptr, ""},
        {kProcArima, "ARIMA", nullptr, ""},
        {kProcLogit, "LOGIT", RunLogisticRegression, "predicted probabilities"},
        {kProcDiscriminant, "DISCRIMINANT", RunDiscriminantAnalysis,
         "predicted category and first two canonical variables"},
        {kProcCluster, "CLUSTER", RunClusterAnalysis, "cluster membership variable"},
        {24, "CONJOINT", nullptr, ""},
        {kProcCanonical, "CANONICAL", RunCanonicalCorrelation, "first canonical variable pair"},
        {kProcMap, "MAP", RunCorrespondenceAnalysis, "", RunBannerTables},
    };
    return table;
}

// The loop variable must stay a reference: the address returned is that of the table's entry, and
// a copy would be gone on return. If two rows shared a code, the earlier would win. A non-null
// result does not mean the procedure can run: kProcArima finds its row, but Routine there is empty
// and has to be tested separately.
const ProcedureRoutineEntry* FindProcedureRoutine(int type) {
    for (const ProcedureRoutineEntry& entry : ProcedureRoutineTable())
        if (entry.Type == type) return &entry;
    // Reached only when no row has the code, as with 0 or -1.
    return nullptr;
}

// The view is turned into a std::string first because a literal and a string_view cannot be joined
// with +.
std::string NotAvailableMessage(std::string_view name) {
    return "The " + std::string(name) + " procedure is not available in this version.";
}
