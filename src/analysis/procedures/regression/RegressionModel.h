#pragma once
// The mathematics of REGRESS on its stored cases (or on passes over the data
// that give them again, for a model that keeps none): the power and log
// transformations and their inverse, the least-squares line (through the
// origin on request), the checks after a fit, the table of R-squared values
// that chooses the transformations, the residual statistics, the standard
// errors, the robust fit and the outlier pass. No output here: the
// procedure writes what this computes.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/stats/LeastSquares.h"

// One stored case; a record whose weight asks for it is stored more than
// once.
// 32 bytes: a million cases take 32 MB.
struct RegressionCase {
    int32_t Line = 0;   // the record's line in the data file (1, 2, ...)
    int32_t Number = 0; // sequence number of the stored case; negative once marked as an outlier
    double IV = 0;
    double DV = 0;   // an adjusted outlier's value replaces the one read
    double Work = 0; // the transformed DV, then the predicted DV
};

// The power code of transformation 1..7 ("-1" ... "1"), its name, the DV's
// row label in the R-squared table and the two heading words of its column.
const std::string& TransformPowerCode(int transform);
const std::string& TransformName(int transform);
const std::string& TransformRowLabel(int transform);

// The shift that makes a variable's smallest value at least 1 when it is not
// above 0.
double TransformShift(double minimum);

// A transformation of one variable: index 1..7 (other indexes leave values
// as they are) and shift.
struct Transformation {
    int Index = 7;
    double Shift = 0;
    // The value transformed; a value that cannot be (a power or log that is
    // not finite) is returned as it was.
    double Apply(double x) const;
    // A value in transformed units back in the variable's units; one that
    // cannot be is returned as it was.
    double Back(double v) const;
};

struct RegressionSettings {
    bool ForceZeroConstant = false;
    bool RobustFit = false;
    int OutlierHandling = 0; // 0 none, 1 delete, 2 adjust
    float OutlierDefinition = 0;
};

// What the data pass left: the weighted statistics of the raw values.
struct RawStatistics {
    double IVMean = 0, IVVariance = 0;
    double DVMean = 0, DVVariance = 0;
    double IVMinimum = 1e37, IVMaximum = -1e37;
    double DVMinimum = 1e37, DVMaximum = -1e37;
    double MissingCount = 0;
};

// The line sums of chosen pairs of transformations (IV, DV), gathered in
// the data pass for a run that keeps no cases. The values are transformed
// without a shift: the sums of a pair with a power or log transformation
// serve only when that variable's smallest value turns out above 0.
class TransformedLineSums {
public:
    void Want(int ivTransform, int dvTransform);
    // The shifts of the power and log transformations (0 unless the
    // smallest values read call for one: a second pass gathers the sums
    // again with them).
    void SetShifts(double ivShift, double dvShift);
    // One case of raw values.
    void Add(double iv, double dv);
    // The sums of a wanted pair, or nothing.
    const stats::LineSums* Find(int ivTransform, int dvTransform) const;
    // False when a wanted pair needs a shift other than the one its values
    // had.
    bool Usable(double ivMinimum, double dvMinimum) const;
    double Count() const { return count_; }

private:
    static constexpr std::size_t kSize = 9;
    double ivShift_ = 0, dvShift_ = 0;
    std::array<bool, kSize * kSize> wanted_{};
    std::array<bool, kSize> ivWanted_{}, dvWanted_{};
    // The wanted pairs and transformations in rising order, for the loop
    // over the cases.
    std::array<uint8_t, kSize * kSize> pairs_{};
    std::array<uint8_t, kSize> ivList_{}, dvList_{};
    std::size_t pairCount_ = 0, ivCount_ = 0, dvCount_ = 0;
    std::array<stats::LineSums, kSize * kSize> sums_{};
    double count_ = 0;
};

// Values handed out one by one, as often as asked: false when the pass
// failed.
using ValuePass = std::function<bool(const std::function<void(double)>&)>;
// The median of the `count` values of a pass (the middle one, or the mean of
// the two middle ones), without holding them all: each pass narrows the
// range of the middle value's bits by 16 until at most `held` values lie in
// it, then one pass collects those. False when a pass failed or gave other
// values than before.
bool MedianOfPass(uint64_t count, const ValuePass& pass, double& median, uint64_t held = uint64_t{1} << 20);

struct RSquaredTable {
    std::vector<int> Rows;    // DV transformations, in order
    std::vector<int> Columns; // IV transformations, in order
    std::vector<std::vector<double>> Values;
};

// The weighted sums of one step of the robust fit.
struct RobustSums {
    double w = 0, swx = 0, swy = 0, swxx = 0, swxy = 0;
    void Add(const RegressionCase& c, double slope, double intercept, double scale, int step);
};

class RegressionModel {
public:
    RegressionModel(std::vector<RegressionCase> cases, RawStatistics raw, RegressionSettings settings);
    // A model that keeps no cases: the fit from the sums, and what needs the
    // cases one by one (the residual figures, the robust fit, the outlier
    // pass and its refit) from CasePass; without CasePass the residual
    // figures stay 0 and there is no robust fit or outlier pass.
    RegressionModel(TransformedLineSums sums, RawStatistics raw, RegressionSettings settings);

    // The cases of the fit: the stored ones, or those summed.
    double CaseCount() const;

    // Polled between fits and robust iterations; true ends the work.
    std::function<bool()> StopRequested;

    // For a model that keeps no cases: a pass over the data that gives every
    // case again, in the order and with the copies the sums had, numbered
    // from 1 (Work set to the DV); false when the pass failed or was
    // stopped. Every figure is then that of the stored cases.
    using CaseVisitor = std::function<void(RegressionCase&)>;
    std::function<bool(const CaseVisitor&)> CasePass;
    // After Run: every case of the fit in order with its predicted DV in
    // Work, the stored ones or those of a pass; false when the pass failed
    // or was stopped.
    bool ForEachFittedCase(const std::function<void(const RegressionCase&)>& each) const;

    // The fit from the chosen transformations (0: chosen by the R-squared
    // table, which is returned; 8: the robust fit), then the checks after the
    // fit, the residual pass and, when asked for, the outlier pass with its
    // refit. False when stopped.
    bool Run(int ivTransform, int dvTransform, RSquaredTable* table);

    // The pieces of Run, for tests and for the procedure's order.
    void SelectTransforms(int ivTransform, int dvTransform);
    void TransformDVColumn();
    void Fit();
    void ChecksAfterFit();
    bool FitRobustly();
    // False when the pass over the data failed or was stopped.
    bool ComputeGoodnessOfFit();
    void ComputeStandardErrors();
    // Marks, deletes or adjusts the outliers; true when the pass ran.
    bool MarkOutliers();

    double TransformedIV(const RegressionCase& c) const;
    double Predicted(double transformedIV) const {
        return DVTransform.Back(Slope * transformedIV + Intercept);
    }

    std::vector<RegressionCase> Cases;
    RawStatistics Raw;
    RegressionSettings Settings;
    Transformation IVTransform, DVTransform;

    // The fit.
    double Slope = 0, Intercept = 0, CorrelationR = 0, RSquared = 0, EstimateStandardError = 0;
    double TransformedIVMean = 0, TransformedIVVariance = 0;
    double TransformedDVMean = 0, TransformedDVVariance = 0;
    double Cxx = 0, Cyy = 0, Cxy = 0, Sxx = 0, Syy = 0, Sxy = 0;
    // Residual degrees of freedom: n - 2, or n - 1 through the origin.
    double DegreesOfFreedom = 0;
    bool RobustConverged = false;
    int RobustIterations = 0;

    // Residuals.
    double ResidualMean = 0, ResidualVariance = 0, ResidualStandardDeviation = 0;
    double ResidualMinimum = 1e37, ResidualMaximum = -1e37;
    double MeanAbsolutePercentError = 0, MeanPercentError = 0, MeanSquareError = 0;
    // The smallest and largest of the observed and predicted DV.
    double DVMinimum = 1e37, DVMaximum = -1e37;

    // Standard errors.
    double ResidualMeanSquare = 0, SlopeStandardError = 0, InterceptStandardError = 0;

    // The outlier pass.
    bool OutliersDeleted = false, OutliersAdjusted = false;
    double AdjustedDVMean = 0, AdjustedDVVariance = 0;

private:
    void FitFrom(const stats::LineSums& sums);
    bool ComputeRSquaredTable(int ivTransform, int dvTransform, RSquaredTable& table);
    // The fit of the cases of a pass: a robust fit, or a fit after the
    // outlier pass changed the cases; false when the pass failed.
    bool FitFromPass();
    bool FitRobustlyFromPass();
    bool TakeWeightedLine(const RobustSums& sums, int step);
    bool MarkOutliersInPass();
    // The cases of CasePass as the outlier pass left them: deleted ones
    // skipped, adjusted ones with their new DV and a negative number.
    bool Pass(const CaseVisitor& each) const;

    // The rule of the outlier pass over cases that are not kept: the fit
    // that judged them and how.
    struct OutlierRule {
        bool Active = false;
        int Handling = 0;
        float Definition = 0;
        Transformation IV, DV;
        double Slope = 0, Intercept = 0, StandardDeviation = 0;
    };
    OutlierRule outliers_;
    std::optional<TransformedLineSums> summed_;
    double passCount_ = -1; // the cases left after a deletion; -1 before
};
