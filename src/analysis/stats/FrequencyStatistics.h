#pragma once
// Figures of frequency tables: percents of a base, running sums, the mean
// and standard deviation of category codes, the confidence interval of a
// percent, the t-test between two percents of one sample and the summary
// figures of multiple-response groups. Pure computations on weighted counts:
// no state, no messages, nothing formatted.

#include <optional>
#include <span>
#include <vector>

// count / base x 100; 0 when the base is not above 0.
double PercentOf(double count, double base);

// Running sums of the values (the cumulative column of a table).
std::vector<double> RunningSums(std::span<const double> values);

// One category of a mean: the numeric code and its weighted count.
struct CodeCount {
    double Code = 0;
    double Count = 0;
};

struct CodeMoments {
    double Weight = 0; // sum of the counts
    double Mean = 0;
    double StdDeviation = 0; // sum of count x (code - mean)^2 over (Weight - 1); 0 up to a weight of 1
};

// Mean and standard deviation of codes weighted by their counts (the counts
// stand for cases, so the variance divides by the weight less one). Empty
// when the counts do not add up to more than 0.
std::optional<CodeMoments> MomentsOfCodes(std::span<const CodeCount> codes);

// Half width, in percent points, of the confidence interval of the percent
// count / n: t x 100 x sqrt(p q / (n - 1) x fpc) + 100 / (2n), with p = count
// / n, q = 1 - p, fpc = 1 - n / population (1 for a population of 0; a
// sample as large as the population leaves the continuity term only) and t
// the critical value of the interval with n - 1 degrees of freedom. Every
// term is in percent units. Empty for n not above 2 or p outside 0..1.
std::optional<double> PercentHalfWidth(double count, double n, double criticalT, double population = 0);

struct PercentTTest {
    double T = 0;
    double P = 0; // two-tailed
};

// The t-test between the proportions p1 and p2 of one sample of n (the
// categories of one question): t = |p1 - p2| / sqrt((p1 + p2 - (p1 - p2)^2)
// / n) with df degrees of freedom. Empty when both are 0, when they are
// equal, or when the variance term is not above 0.
std::optional<PercentTTest> TestPercentDifference(double p1, double p2, double n, double df);

// Percent of the cases that answered: the whole part of 1000 x valid / total
// + 0.5, over 10; 0 when no case answered (missing equals the total).
double ResponsePercent(double valid, double total);

// Summary figures of a multiple-response group.
struct ResponseSummary {
    double Cases = 0;           // weight of every record read
    double Responses = 0;       // weight of every counted answer
    double NoResponseCases = 0; // weight of the records without a counted answer
    double ValidCases() const { return Cases - NoResponseCases; }
    // Responses per case; 0 without cases.
    double ResponsesPerCase() const { return Cases > 0 ? Responses / Cases : 0; }
    double ResponsePercent() const;
};
