// Weighted cell statistics and the pooled-variance t test, against R.

#include "analysis/stats/CellMoments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

struct Case {
    const char* what;
    std::vector<double> values;
    std::vector<double> weights;
    double count, mean, sd;
};

TEST(CellMomentsTest, FrequencyWeightsAgreeWithR) {
    const Case cases[] = {
        // R: x <- c(4,4,6,8); mean(x); sd(x)  -> 5.5, 1.914854 (variance 11/3)
        {"weight 2 counts twice", {4, 6, 8}, {2, 1, 1}, 4, 5.5, std::sqrt(11.0 / 3)},
        // R: x <- c(4,4,6); mean(x); var(x)  -> 4.666667, 1.333333
        {"after two records", {4, 6}, {2, 1}, 3, 14.0 / 3, std::sqrt(4.0 / 3)},
        // R: x <- c(9,20,14,5); w <- c(1,1.5,2,1); m <- sum(w*x)/sum(w)
        //    sqrt(sum(w*(x-m)^2)/(sum(w)-1))  -> 13.09090909, 5.877538136
        {"fractional weights", {9, 20, 14, 5}, {1, 1.5, 2, 1}, 5.5, 13.09090909, 5.877538136},
        // A single case has no spread.
        {"one case", {7}, {1}, 1, 7, 0},
        {"one case of weight 2", {14}, {2}, 2, 14, 0},
        // Weights of 0 or less bring no case.
        {"zero and negative weights", {3, 100, -50}, {1, 0, -2}, 1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CellMoments m;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            m.Add(c.values[i], c.weights[i]);
        EXPECT_DOUBLE_EQ(m.Count(), c.count);
        ASSERT_TRUE(m.Mean());
        EXPECT_NEAR(*m.Mean(), c.mean, 1e-8);
        EXPECT_NEAR(m.StdDeviation(), c.sd, 1e-8);
    }
}

TEST(CellMomentsTest, EmptyCellHasNoMeanAndMergeMatchesOneRun) {
    CellMoments empty;
    EXPECT_FALSE(empty.Mean());
    EXPECT_EQ(empty.Variance(), 0);
    EXPECT_EQ(empty.StdError(), 0);

    // The weights spread out as repeated values.
    // R: x <- c(12,15,15,9,20,20,20,11); mean(x); sd(x); sd(x)/sqrt(8)
    //    -> 15.25, 4.3996753, 1.5555201; min 9, max 20
    CellMoments whole, left, right;
    const double xs[] = {12, 15, 9, 20, 11};
    const double ws[] = {1, 2, 1, 3, 1};
    for (int i = 0; i < 5; ++i) {
        whole.Add(xs[i], ws[i]);
        (i < 2 ? left : right).Add(xs[i], ws[i]);
    }
    left.Merge(right);
    EXPECT_DOUBLE_EQ(left.Count(), 8);
    EXPECT_NEAR(*left.Mean(), 15.25, 1e-12);
    EXPECT_NEAR(left.StdDeviation(), 4.3996753, 1e-7);
    EXPECT_NEAR(left.StdError(), 1.5555201, 1e-7);
    EXPECT_NEAR(left.Variance(), whole.Variance(), 1e-12);
    EXPECT_EQ(left.Minimum(), 9);
    EXPECT_EQ(left.Maximum(), 20);
}

TEST(CellMomentsTest, PooledTTestAgreesWithR) {
    // R: 2*pt(-5, 98)  -> 2.513578e-06  (means 10/12, SD 2/2, n 50/50: t = 5)
    auto test = PooledVarianceTTest(50, 10, 2, 50, 12, 2);
    ASSERT_TRUE(test);
    EXPECT_NEAR(test->T, 5, 1e-12);
    EXPECT_EQ(test->Df, 98);
    EXPECT_NEAR(test->P, 2.513578e-06, 1e-11);

    // R: a <- c(3,5,6,9); b <- c(10,12,15,11,13); t.test(a, b, var.equal=TRUE)
    //    -> t = -4.39193815, df = 7, p-value = 0.003187889161
    CellMoments a, b;
    for (double x : {3, 5, 6, 9})
        a.Add(x);
    for (double x : {10, 12, 15, 11, 13})
        b.Add(x);
    test =
        PooledVarianceTTest(a.Count(), *a.Mean(), a.StdDeviation(), b.Count(), *b.Mean(), b.StdDeviation());
    ASSERT_TRUE(test);
    EXPECT_NEAR(test->T, 4.39193815, 1e-7);
    EXPECT_EQ(test->Df, 7);
    EXPECT_NEAR(test->P, 0.003187889161, 1e-9);

    // No spread or fewer than two cases on either side: no test.
    EXPECT_FALSE(PooledVarianceTTest(1, 10, 2, 50, 12, 2));
    EXPECT_FALSE(PooledVarianceTTest(50, 10, 0, 50, 12, 2));
    EXPECT_FALSE(PooledVarianceTTest(50, 10, 2, 1.5, 12, 2));
}

// The moments kept value by value as plain scalar sums, minimum and maximum
// (std::min, std::max): the cell must give the same bits.
struct ScalarMoments {
    double count = 0, shift = 0, sum = 0, squares = 0;
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    void Add(double x, double weight) {
        if (!(weight > 0)) return;
        if (count == 0) shift = x;
        minimum = std::min(minimum, x);
        maximum = std::max(maximum, x);
        const double d = x - shift;
        count += weight;
        sum += weight * d;
        squares += weight * d * d;
    }
};

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(CellMomentsTest, SameBitsAsScalarSumsAndStdMinMax) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        std::vector<double> values;
        std::vector<double> weights; // empty: every weight 1
    } cases[] = {
        {"negative values only", {-3.25, -7.5, -0.125}, {}},
        {"zero then minus zero", {0.0, -0.0}, {}},
        {"minus zero then zero", {-0.0, 0.0, -0.0}, {}},
        {"infinities", {2, inf, -inf, 5}, {}},
        {"one value", {-12.75}, {}},
        {"fractions that round", {0.1, 0.2, 0.3, 1e15, -1e-300, 7.77}, {}},
        {"weights, some not counted", {4.5, -2, 9.25, 3, 1e8}, {1.5, 0, 2.25, -1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CellMoments cell;
        ScalarMoments scalar;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const double w = c.weights.empty() ? 1.0 : c.weights[i];
            cell.Add(c.values[i], w);
            scalar.Add(c.values[i], w);
        }
        EXPECT_TRUE(SameBits(cell.Minimum(), scalar.minimum)) << cell.Minimum() << " " << scalar.minimum;
        EXPECT_TRUE(SameBits(cell.Maximum(), scalar.maximum)) << cell.Maximum() << " " << scalar.maximum;
        EXPECT_TRUE(SameBits(cell.Count(), scalar.count));
        ASSERT_TRUE(cell.Mean());
        EXPECT_TRUE(SameBits(*cell.Mean(), scalar.shift + scalar.sum / scalar.count));
        if (scalar.count > 1 && std::isfinite(scalar.squares)) {
            EXPECT_TRUE(SameBits(cell.Variance(),
                                 std::max(0.0, (scalar.squares - scalar.sum * scalar.sum / scalar.count) /
                                                   (scalar.count - 1))));
        }
        // A merge into an empty cell and of an empty cell keeps the bits too.
        CellMoments copy;
        copy.Merge(cell);
        copy.Merge(CellMoments());
        EXPECT_TRUE(SameBits(copy.Minimum(), scalar.minimum));
        EXPECT_TRUE(SameBits(copy.Maximum(), scalar.maximum));
    }
    // Merging two cells takes the lower minimum and the higher maximum, the
    // first cell's zero where they tie.
    CellMoments plusZero, minusZero;
    plusZero.Add(0.0);
    minusZero.Add(-0.0);
    plusZero.Merge(minusZero);
    EXPECT_TRUE(SameBits(plusZero.Minimum(), std::min(0.0, -0.0)));
    EXPECT_TRUE(SameBits(plusZero.Maximum(), std::max(0.0, -0.0)));
    CellMoments low, high;
    low.Add(-4);
    high.Add(6);
    high.Add(-1);
    low.Merge(high);
    EXPECT_EQ(low.Minimum(), -4);
    EXPECT_EQ(low.Maximum(), 6);
}

} // namespace
