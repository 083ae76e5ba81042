#pragma once
// The mathematics of discriminant analysis: weighted group moments gathered
// case by case (parts of a pass merge), the within-groups and total sums of
// squares and cross-products, the stepwise selection of variables on Wilks'
// lambda by sweeps of both matrices, the classification functions and the
// canonical discriminant functions.

#include <functional>
#include <optional>
#include <vector>

#include "analysis/stats/Matrix.h"

namespace stats {

// Weighted count, means and sums of squares and cross-products about the
// mean of each group, updated one case at a time.
class GroupMoments {
public:
    GroupMoments(Index groups, Index variables);
    // Adds a case of weight w (above 0) to group g.
    void Add(Index g, const double* x, double w);
    // Adds the cases of `other` (the same shape).
    void Merge(const GroupMoments& other);
    // Adds the cases of group `from` of `other` (as many variables) to group g.
    void MergeGroup(Index g, const GroupMoments& other, Index from);

    Index Groups() const { return static_cast<Index>(weights_.size()); }
    Index Variables() const { return p_; }
    double Weight(Index g) const { return weights_[static_cast<std::size_t>(g)]; }
    const double* Means(Index g) const { return means_.data() + g * p_; }
    // The sum over the group's cases of w (x_j - mean_j)(x_k - mean_k).
    double Deviation(Index g, Index j, Index k) const;

private:
    // A group's deviations are kept as an upper triangle in blocks of four
    // rows: rows 4b to 4b + 3 each from column 4b to the variables rounded up
    // to a multiple of 4, so that a case adds whole quads to four rows at
    // once. The cells left of the diagonal, past the variables and in rows
    // past them take sums no one reads.
    Index Cell(Index j, Index k) const;

    Index p_;
    Index stride_;    // the variables rounded up to a multiple of 4
    Index cells_ = 0; // per group
    std::vector<double> weights_;
    std::vector<double> means_;
    std::vector<double> deviations_;
    std::vector<double> d_, e_; // a case's deviations from the mean before and after it (padded with 0)
};

struct GroupStatistics {
    Vector Weights;   // per group
    Matrix Means;     // group by variable
    Matrix Variances; // group by variable, divisor n - 1 (0 for a single case)
    Vector GrandMeans;
    Matrix Within; // W, pooled within-groups SSCP
    Matrix Total;  // T = B + W
    double N = 0;
};
GroupStatistics StatisticsOf(const GroupMoments& moments);

// Rao's F approximation of Wilks' lambda for q variables and G groups,
// with the real s of the approximation.
struct RaoF {
    double F = 0;
    double Df1 = 0;
    double Df2 = 0;
};
RaoF RaoApproximation(double lambda, int q, int groups, double n);

enum class StepKind { Forced, Entered, Removed };

struct SelectionStep {
    int Variable = 0; // 0-based
    StepKind Kind = StepKind::Entered;
    double Lambda = 1;
    double F = 0; // the F that decided the step; 0 for a forced entry
    int InModel = 0;
    RaoF Rao;
    // After the step, per variable: F-to-remove of a variable in the model,
    // F-to-enter of one outside (the last value when its element is 0).
    std::vector<double> FValues;
    // Per variable: in the model after the step.
    std::vector<char> Inside;
};

enum class SelectionEnd {
    NothingQualifies, // none left to enter or remove
    MaximumSteps,
    NoneEntered, // not one variable met the entry level
    Tolerance,   // a variable to enter has no within-groups variance left
    Stopped,
};

struct SelectionSettings {
    double FEnter = 4;
    double FRemove = 3.9;
    int Forced = 0;
    int StepLimit = 1000;
};

struct SelectionResult {
    std::vector<SelectionStep> Steps;
    SelectionEnd End = SelectionEnd::NothingQualifies;
    int ToleranceVariable = -1;
    // The swept matrices (upper triangle): the model's block of Within
    // holds -W^-1 of the model's variables.
    Matrix Within;
    Matrix Total;
    std::vector<int> Model; // 0-based, in list order
    double Lambda = 1;
    double FRemove = 0; // the F-to-remove the selection used
};

// Forces the first `Forced` variables in, then enters and removes variables
// one at a time: the entry with the smallest partial lambda when its F
// reaches FEnter, a removal (which wins) when the F-to-remove of the model
// variable with the largest ratio falls below FRemove. FRemove is kept below
// FEnter (and at least 0) so that no variable can cycle in and out. A
// variable that the model's variables already determine within the groups
// is never a candidate; forced in, it ends the selection (Tolerance).
// `stopped` is asked before each step.
SelectionResult SelectVariables(const Matrix& within, const Matrix& total, double n, int groups,
                                SelectionSettings settings, const std::function<bool()>& stopped = {});

// Classification function of every group from the model's variables:
// coefficients (group by variable, 0 outside the model) S^-1 mean_g with S =
// W / (N - G), and constants -mean_g' S^-1 mean_g / 2 + ln(prior_g).
struct ClassificationFunctions {
    Matrix Coefficients; // group by variable
    Vector Constants;
};
ClassificationFunctions ClassificationFunctionsOf(const SelectionResult& selection, const Matrix& groupMeans,
                                                  const Vector& priors, double n);

// The canonical discriminant functions of the model variables: eigenvalues
// of W^-1 B (descending) and raw coefficients, min(G - 1, m) functions, each
// scaled to unit pooled within-groups variance, signs by the -sqrt(N - G)
// rule.
struct CanonicalFunctions {
    enum class Failure { None, Decomposition, Eigen };
    Failure Failed = Failure::None;
    Vector Eigenvalues;  // per function
    Matrix Coefficients; // model variable by function
};
CanonicalFunctions CanonicalFunctionsOf(const Matrix& within, const Matrix& total,
                                        const std::vector<int>& model, int groups, double n);

} // namespace stats
