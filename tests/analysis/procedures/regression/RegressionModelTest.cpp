// The REGRESS mathematics on stored cases against R: the least-squares
// line, the line through the origin, the transformations and their
// automatic choice, the robust fit, the outlier pass and the residual
// statistics.

#include "analysis/procedures/regression/RegressionModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/stats/LeastSquares.h"

namespace {

// x <- c(1.5,2,3.5,4,5.5,6,7.5,8,9.5,11.5,12,13.5)
// y <- c(2.1,3.95,5.2,8.1,9,12.85,14.2,17.65,18.3,24.4,23.1,29.9)
const std::vector<double> kX = {1.5, 2.0, 3.5, 4.0, 5.5, 6.0, 7.5, 8.0, 9.5, 11.5, 12.0, 13.5};
const std::vector<double> kY = {2.10,  3.95,  5.20,  8.10,  9.00,  12.85,
                                14.20, 17.65, 18.30, 24.40, 23.10, 29.90};

RegressionModel MakeModel(const std::vector<double>& x, const std::vector<double>& y,
                          RegressionSettings settings = {}) {
    std::vector<RegressionCase> cases;
    RawStatistics raw;
    stats::LineSums sums;
    for (std::size_t i = 0; i < x.size(); ++i) {
        cases.push_back({static_cast<int32_t>(i + 1), static_cast<int32_t>(i + 1), x[i], y[i], y[i]});
        sums.Add(x[i], y[i]);
        raw.IVMinimum = std::min(raw.IVMinimum, x[i]);
        raw.IVMaximum = std::max(raw.IVMaximum, x[i]);
        raw.DVMinimum = std::min(raw.DVMinimum, y[i]);
        raw.DVMaximum = std::max(raw.DVMaximum, y[i]);
    }
    raw.IVMean = sums.MeanX();
    raw.IVVariance = sums.VarianceX();
    raw.DVMean = sums.MeanY();
    raw.DVVariance = sums.VarianceY();
    return RegressionModel(std::move(cases), raw, settings);
}

TEST(RegressionModel, LeastSquaresLineAndReportFiguresAgreeWithLm) {
    // f <- lm(y ~ x); s <- summary(f); coef(s)
    //   (Intercept) -1.371318708 0.7989049470 -1.716497955 1.168292451e-01
    //   x            2.191784905 0.0997495361 21.972883191 8.539222564e-10
    //   sigma 1.318540844, r.squared 0.979708105, cor(x, y) 0.9898020534
    // e <- resid(f): sd(e) 1.257179367, mean(e^2) 1.448791632,
    //   mean(abs(100*e/y)) 10.50457244, mean(100*e/y) 0.4755274041
    RegressionModel m = MakeModel(kX, kY);
    ASSERT_TRUE(m.Run(7, 7, nullptr));
    EXPECT_NEAR(m.Intercept, -1.371318708, 1e-8);
    EXPECT_NEAR(m.Slope, 2.191784905, 1e-8);
    EXPECT_NEAR(m.InterceptStandardError, 0.7989049470, 1e-9);
    EXPECT_NEAR(m.SlopeStandardError, 0.0997495361, 1e-9);
    EXPECT_NEAR(m.EstimateStandardError, 1.318540844, 1e-8);
    EXPECT_NEAR(m.CorrelationR, 0.9898020534, 1e-9);
    EXPECT_NEAR(m.RSquared, 0.979708105, 1e-8);
    EXPECT_EQ(m.DegreesOfFreedom, 10);
    EXPECT_NEAR(m.ResidualMean, 0, 1e-12);
    EXPECT_NEAR(m.ResidualStandardDeviation, 1.257179367, 1e-8);
    EXPECT_NEAR(m.MeanSquareError, 1.448791632, 1e-8);
    EXPECT_NEAR(m.MeanAbsolutePercentError, 10.50457244, 1e-7);
    EXPECT_NEAR(m.MeanPercentError, 0.4755274041, 1e-8);
    // Predicted values are left in the work column.
    EXPECT_NEAR(m.Cases[7].Work, 16.16296053, 1e-7);
}

TEST(RegressionModel, ThroughTheOriginTheSlopeErrorIsPositiveOnNMinusOneDf) {
    // f0 <- lm(y ~ 0 + x); coef(summary(f0)): x 2.041247158 0.05155803102 39.5912551
    //   sigma 1.430445027, r.squared 0.9930312153
    // With y negated (a falling line) the error keeps its sign: lm(-y ~ 0 + x)
    // gives -2.041247158 0.05155803102 -39.5912551.
    for (double sign : {1.0, -1.0}) {
        std::vector<double> y = kY;
        for (double& v : y)
            v *= sign;
        RegressionSettings settings;
        settings.ForceZeroConstant = true;
        RegressionModel m = MakeModel(kX, y, settings);
        ASSERT_TRUE(m.Run(7, 7, nullptr));
        EXPECT_NEAR(m.Slope, sign * 2.041247158, 1e-8);
        EXPECT_EQ(m.Intercept, 0);
        EXPECT_NEAR(m.SlopeStandardError, 0.05155803102, 1e-10);
        EXPECT_NEAR(m.EstimateStandardError, 1.430445027, 1e-8);
        EXPECT_NEAR(m.RSquared, 0.9930312153, 1e-9);
        EXPECT_EQ(m.DegreesOfFreedom, 11);
    }
}

TEST(RegressionModel, RSquaredTableChoosesTheBestPairInOrder) {
    // pw <- c(-1,-.5,-.25,0,.25,.5,1)
    // tr <- function(v, p) { sh <- if (min(v) > 0) 0 else 1 - min(v); if (p == 0) log(v+sh) else (v+sh)^p }
    // m[i,j] <- summary(lm(tr(y,pw[i]) ~ tr(x,pw[j])))$r.squared; round(m, 4)
    //   row 1: .9577 .9156 .8796 .8341 .7812 .7239 .6082
    //   row 6: .7822 .8792 .9204 .9523 .9729 .9814 .9665
    //   row 7: .6492 .7677 .8251 .8765 .9189 .9502 .9797; best row 6, column 6
    // coef(summary(lm(sqrt(y) ~ sqrt(x)))) is the fit that follows.
    RegressionModel m = MakeModel(kX, kY);
    RSquaredTable table;
    ASSERT_TRUE(m.Run(0, 0, &table));
    ASSERT_EQ(table.Values.size(), 7u);
    const double row1[] = {.9577, .9156, .8796, .8341, .7812, .7239, .6082};
    const double row7[] = {.6492, .7677, .8251, .8765, .9189, .9502, .9797};
    for (std::size_t j = 0; j < 7; ++j) {
        EXPECT_NEAR(table.Values[0][j], row1[j], 5e-5) << j;
        EXPECT_NEAR(table.Values[6][j], row7[j], 5e-5) << j;
    }
    EXPECT_NEAR(table.Values[5][5], .9814, 5e-5);
    EXPECT_EQ(m.IVTransform.Index, 6);
    EXPECT_EQ(m.DVTransform.Index, 6);
    EXPECT_NEAR(m.RSquared, table.Values[5][5], 1e-12);

    // One fixed side: a single column (TX=H) with seven rows.
    RegressionModel fixedIV = MakeModel(kX, kY);
    ASSERT_TRUE(fixedIV.Run(7, 0, &table));
    EXPECT_EQ(table.Columns, std::vector<int>{7});
    EXPECT_EQ(table.Rows.size(), 7u);
    EXPECT_EQ(fixedIV.DVTransform.Index, 7); // .9797 is the best of column 7
}

TEST(RegressionModel, TransformedFitsAndBackTransformedPredictions) {
    // fl <- lm(log(y) ~ sqrt(x)); coef: -0.1137580133 (0.18400405268), 0.9885760251 (0.06934092918)
    // exp(predict(fl, data.frame(x=8))) = 14.61951428
    RegressionModel m = MakeModel(kX, kY);
    ASSERT_TRUE(m.Run(6, 4, nullptr));
    EXPECT_NEAR(m.Intercept, -0.1137580133, 1e-9);
    EXPECT_NEAR(m.Slope, 0.9885760251, 1e-9);
    EXPECT_NEAR(m.InterceptStandardError, 0.18400405268, 1e-10);
    EXPECT_NEAR(m.SlopeStandardError, 0.06934092918, 1e-10);
    EXPECT_NEAR(m.Cases[7].Work, 14.61951428, 1e-7);

    // Shifts: a minimum of 0 or below moves the smallest value to 1.
    struct Shift {
        double minimum, shift;
    } shifts[] = {{0.001, 0}, {0, 1}, {-5, 6}};
    for (const Shift& s : shifts)
        EXPECT_EQ(TransformShift(s.minimum), s.shift) << s.minimum;
    // DV values 0, 1, 2 under the log become ln 1, ln 2, ln 3.
    const Transformation log{4, TransformShift(0)};
    EXPECT_NEAR(log.Apply(2), std::log(3.0), 1e-15);
    EXPECT_NEAR(log.Back(std::log(3.0)), 2, 1e-14);
    // A reciprocal of 0 cannot be taken back: the value stays.
    EXPECT_EQ((Transformation{1, 0}.Back(0)), 0);
    EXPECT_NEAR((Transformation{2, 0}.Back(0.5)), 4, 1e-15);
}

TEST(RegressionModel, RobustFitFollowsTheReweightingScheme) {
    // irls <- function(x, y) { b <- coef(lm(y ~ x)); a <- b[1]; s1 <- b[2]; conv <- FALSE; it <- 0
    //   for (t in 1:50) { if (conv) break
    //     r <- y - (s1*x + a); m <- median(r); s <- median(abs(r - m))/0.6745; rr <- abs(r)
    //     w <- if (t <= 5) ifelse(rr <= 1.5*s, 1, 1.5*s/rr) else ifelse(rr <= 4.6*s, (1-(rr/(4.6*s))^2)^2, 0)
    //     W <- sum(w); sl <- (sum(w*x*y) - sum(w*x)*sum(w*y)/W)/(sum(w*x^2) - sum(w*x)^2/W)
    //     ic <- sum(w*y)/W - sl*sum(w*x)/W
    //     conv <- abs(sl - s1) < 0.001 && abs(ic - a) < 0.001; s1 <- sl; a <- ic; it <- t }
    //   c(a, s1, it) }
    // irls(x, y) = -1.371318708 2.191784905 1 (no case is down-weighted)
    // y2 <- y; y2[6] <- 40; irls(x, y2) = -1.117425539 2.179706258 4
    struct Case {
        double sixth;
        double intercept, slope;
        int iterations;
    } cases[] = {{12.85, -1.371318708, 2.191784905, 1}, {40, -1.117425539, 2.179706258, 4}};
    for (const Case& c : cases) {
        std::vector<double> y = kY;
        y[5] = c.sixth;
        RegressionSettings settings;
        settings.RobustFit = true;
        RegressionModel m = MakeModel(kX, y, settings);
        ASSERT_TRUE(m.Run(8, 8, nullptr));
        EXPECT_NEAR(m.Intercept, c.intercept, 1e-8) << c.sixth;
        EXPECT_NEAR(m.Slope, c.slope, 1e-8) << c.sixth;
        EXPECT_EQ(m.RobustIterations, c.iterations) << c.sixth;
        EXPECT_TRUE(m.RobustConverged);
    }
}

TEST(RegressionModel, OutlierPassDeletesOrAdjustsThenFitsAgain) {
    // y2 <- y; y2[6] <- 40; f <- lm(y2 ~ x); z <- resid(f)/sd(resid(f)): case 6 is 3.1303, the rest below
    // 0.52 OD 1.5, delete: coef(summary(lm(y2[-6] ~ x[-6]))): -1.518674699 (0.8298904958), 2.198795181
    // (0.10161155) adjust: ya <- y2; ya[6] <- fitted(f)[6] + 1.5*sd(resid(f)); coef(lm(ya ~ x)):
    // 0.3477924925 2.1100003572
    //   mean(ya) 15.20571, sd(ya) 9.515625
    std::vector<double> y = kY;
    y[5] = 40;
    RegressionSettings settings;
    settings.OutlierDefinition = 1.5f;

    settings.OutlierHandling = 1;
    RegressionModel deleted = MakeModel(kX, y, settings);
    ASSERT_TRUE(deleted.Run(7, 7, nullptr));
    EXPECT_TRUE(deleted.OutliersDeleted);
    EXPECT_EQ(deleted.Cases.size(), 11u);
    EXPECT_EQ(deleted.Raw.MissingCount, 1);
    EXPECT_EQ(deleted.Cases[5].Number, 7); // the sixth case is gone; numbers keep their gap
    EXPECT_NEAR(deleted.Intercept, -1.518674699, 1e-8);
    EXPECT_NEAR(deleted.Slope, 2.198795181, 1e-8);
    EXPECT_NEAR(deleted.SlopeStandardError, 0.1016115500, 1e-9);

    settings.OutlierHandling = 2;
    RegressionModel adjusted = MakeModel(kX, y, settings);
    ASSERT_TRUE(adjusted.Run(7, 7, nullptr));
    EXPECT_TRUE(adjusted.OutliersAdjusted);
    EXPECT_EQ(adjusted.Cases.size(), 12u);
    EXPECT_EQ(adjusted.Cases[5].Number, -6);
    EXPECT_NEAR(adjusted.Intercept, 0.3477924925, 1e-8);
    EXPECT_NEAR(adjusted.Slope, 2.1100003572, 1e-8);
    EXPECT_NEAR(adjusted.AdjustedDVMean, 15.20571, 1e-5);
    EXPECT_NEAR(std::sqrt(adjusted.AdjustedDVVariance), 9.515625, 1e-6);

    // Nothing beyond the limit: the same line twice, no adjusted figures.
    settings.OutlierHandling = 1;
    RegressionModel clean = MakeModel(kX, kY, settings);
    ASSERT_TRUE(clean.Run(7, 7, nullptr));
    EXPECT_FALSE(clean.OutliersDeleted);
    EXPECT_NEAR(clean.Slope, 2.191784905, 1e-8);

    // A robust fit stays robust after the outlier pass:
    // rb <- irls(x, y2); e <- y2 - (rb[2]*x + rb[1]); k <- abs(e/sd(e)) <= 1.5 (drops case 6, z 3.394)
    // irls(x[k], y2[k]) = -1.518674699 2.198795181 1
    settings.RobustFit = true;
    RegressionModel robust = MakeModel(kX, y, settings);
    ASSERT_TRUE(robust.Run(8, 8, nullptr));
    EXPECT_EQ(robust.Cases.size(), 11u);
    EXPECT_NEAR(robust.Slope, 2.198795181, 1e-8);
}

TEST(RegressionModel, FitFromSumsEqualsTheFitFromStoredCases) {
    // Every figure of the fit, bit for bit, from the stored cases and from
    // sums gathered case by case: the whole R-squared table, a fixed pair of
    // transformations and the line through the origin.
    struct Case {
        int iv, dv;
        bool throughOrigin;
    } cases[] = {{0, 0, false}, {0, 4, false}, {5, 7, false}, {7, 7, false}, {6, 1, true}, {7, 7, true}};
    for (const Case& c : cases) {
        RegressionSettings settings;
        settings.ForceZeroConstant = c.throughOrigin;
        RegressionModel stored = MakeModel(kX, kY, settings);
        TransformedLineSums sums;
        for (int iv = 1; iv <= 7; ++iv)
            for (int dv = 1; dv <= 7; ++dv)
                if ((c.iv == 0 || c.iv == iv) && (c.dv == 0 || c.dv == dv)) sums.Want(iv, dv);
        for (std::size_t i = 0; i < kX.size(); ++i)
            sums.Add(kX[i], kY[i]);
        ASSERT_TRUE(sums.Usable(stored.Raw.IVMinimum, stored.Raw.DVMinimum));
        RegressionModel summed(sums, stored.Raw, settings);
        RSquaredTable storedTable, summedTable;
        ASSERT_TRUE(stored.Run(c.iv, c.dv, &storedTable));
        ASSERT_TRUE(summed.Run(c.iv, c.dv, &summedTable));
        const std::string name = std::to_string(c.iv) + "/" + std::to_string(c.dv);
        EXPECT_EQ(summed.CaseCount(), 12) << name;
        EXPECT_EQ(summedTable.Values, storedTable.Values) << name;
        EXPECT_EQ(summed.IVTransform.Index, stored.IVTransform.Index) << name;
        EXPECT_EQ(summed.DVTransform.Index, stored.DVTransform.Index) << name;
        for (auto figure :
             {&RegressionModel::Slope, &RegressionModel::Intercept, &RegressionModel::CorrelationR,
              &RegressionModel::RSquared, &RegressionModel::EstimateStandardError,
              &RegressionModel::TransformedIVMean, &RegressionModel::TransformedIVVariance,
              &RegressionModel::DegreesOfFreedom, &RegressionModel::SlopeStandardError,
              &RegressionModel::InterceptStandardError, &RegressionModel::ResidualMeanSquare})
            EXPECT_EQ(summed.*figure, stored.*figure) << name;
    }
    // A power or log transformation of a variable with a value of 0 or
    // below needs a shift the sums could not know.
    TransformedLineSums sums;
    sums.Want(7, 7);
    EXPECT_TRUE(sums.Usable(-3, 0));
    sums.Want(7, 4);
    EXPECT_TRUE(sums.Usable(-3, 0.5));
    EXPECT_FALSE(sums.Usable(-3, 0));
    sums.Want(1, 7);
    EXPECT_FALSE(sums.Usable(-3, 0.5));
}

TEST(RegressionModel, MedianOfPassIsTheMedianOfTheValues) {
    // The values of each set handed out by a pass, the median found while
    // holding at most `held` of them, against the median of them all
    // (nth_element). Sets that end in each way: narrowed to a few values,
    // to one key shared by many values (all 64 bits fixed), the middle
    // pair in two ranges, zeros of both signs.
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<std::vector<double>> sets = {
        {5},
        {3, 1},
        {2.5, -1, 7, 0, 4},
        {1, 1, 1, 1, 1, 1, 2},
        {1, 1, 1, 2, 2, 2},
        {-0.0, 0.0, -0.0, 0.0},
        {-3, -0.0, 0.0, 1e300, -1e300, tiny, -tiny, 8},
        {1.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 1.0, std::nextafter(1.0, 2.0), 1.0},
        {0.1, 0.2, 0.30000000000000004, 0.3, 1e-20, -1e-20, 12345.678, 3, 3, 3, 3},
    };
    std::vector<double> spread;
    for (int i = 0; i < 1001; ++i)
        spread.push_back(std::sin(i * 0.37) * std::pow(10.0, i % 7 - 3));
    for (int i = 0; i < 400; ++i)
        spread.push_back(0.25);
    std::vector<std::vector<double>> all = sets;
    all.push_back(spread);
    spread.pop_back();
    all.push_back(spread);
    for (std::size_t k = 0; k < all.size(); ++k) {
        std::vector<double> copy = all[k];
        const auto middle = copy.begin() + static_cast<std::ptrdiff_t>(copy.size() / 2);
        std::nth_element(copy.begin(), middle, copy.end());
        const double expected =
            copy.size() % 2 == 1 ? *middle : (*std::max_element(copy.begin(), middle) + *middle) / 2;
        for (uint64_t held : {uint64_t{0}, uint64_t{1}, uint64_t{3}, uint64_t{1} << 20}) {
            int passes = 0;
            const ValuePass pass = [&](const std::function<void(double)>& put) {
                ++passes;
                for (double v : all[k])
                    put(v);
                return true;
            };
            double median = -99;
            ASSERT_TRUE(MedianOfPass(all[k].size(), pass, median, held)) << k << " " << held;
            EXPECT_EQ(median, expected) << k << " " << held;
            if (held >= all[k].size()) {
                EXPECT_EQ(passes, 1) << k;
            }
        }
    }
    // A pass that fails, or gives fewer values than counted.
    double median = 0;
    EXPECT_FALSE(MedianOfPass(
        3, [](const std::function<void(double)>&) { return false; }, median));
    EXPECT_FALSE(MedianOfPass(
        4,
        [](const std::function<void(double)>& put) {
            put(1);
            put(2);
            return true;
        },
        median, 1));
}

TEST(RegressionModel, RobustFitAndOutlierPassFromPassesEqualTheStoredCases) {
    // The same run on stored cases and on a model that keeps none and reads
    // them through CasePass: every figure, bit for bit, and the cases after
    // the fit (numbers, adjusted values, predictions). Negative values make
    // the power transformations shift.
    std::vector<double> y40 = kY;
    y40[5] = 40;
    std::vector<double> xNegative = kX;
    for (double& x : xNegative)
        x -= 5;
    struct Case {
        const std::vector<double>* x;
        const std::vector<double>* y;
        bool robust;
        int outliers;
        int iv, dv;
    } cases[] = {
        {&kX, &kY, true, 0, 8, 8},          {&kX, &y40, true, 0, 8, 8},         {&kX, &y40, false, 1, 7, 7},
        {&kX, &y40, false, 2, 7, 7},        {&kX, &y40, true, 1, 8, 8},         {&kX, &y40, true, 2, 8, 8},
        {&xNegative, &y40, false, 1, 0, 0}, {&xNegative, &y40, false, 2, 4, 6}, {&kX, &kY, false, 1, 7, 7},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(&c - cases);
        RegressionSettings settings;
        settings.RobustFit = c.robust;
        settings.OutlierHandling = c.outliers;
        settings.OutlierDefinition = 1.5f;
        RegressionModel stored = MakeModel(*c.x, *c.y, settings);
        TransformedLineSums sums;
        for (int iv = 1; iv <= 8; ++iv)
            for (int dv = 1; dv <= 8; ++dv)
                if ((c.iv == 0 || c.iv == iv) && (c.dv == 0 || c.dv == dv)) sums.Want(iv, dv);
        sums.SetShifts(TransformShift(stored.Raw.IVMinimum), TransformShift(stored.Raw.DVMinimum));
        for (std::size_t i = 0; i < c.x->size(); ++i)
            sums.Add((*c.x)[i], (*c.y)[i]);
        ASSERT_TRUE(sums.Usable(stored.Raw.IVMinimum, stored.Raw.DVMinimum)) << name;
        RegressionModel passed(sums, stored.Raw, settings);
        passed.CasePass = [&](const RegressionModel::CaseVisitor& each) {
            for (std::size_t i = 0; i < c.x->size(); ++i) {
                RegressionCase one{static_cast<int32_t>(i + 1), static_cast<int32_t>(i + 1), (*c.x)[i],
                                   (*c.y)[i], (*c.y)[i]};
                each(one);
            }
            return true;
        };
        ASSERT_TRUE(stored.Run(c.iv, c.dv, nullptr)) << name;
        ASSERT_TRUE(passed.Run(c.iv, c.dv, nullptr)) << name;
        EXPECT_EQ(passed.CaseCount(), stored.CaseCount()) << name;
        EXPECT_EQ(passed.IVTransform.Index, stored.IVTransform.Index) << name;
        EXPECT_EQ(passed.DVTransform.Index, stored.DVTransform.Index) << name;
        EXPECT_EQ(passed.RobustIterations, stored.RobustIterations) << name;
        EXPECT_EQ(passed.RobustConverged, stored.RobustConverged) << name;
        EXPECT_EQ(passed.OutliersDeleted, stored.OutliersDeleted) << name;
        EXPECT_EQ(passed.OutliersAdjusted, stored.OutliersAdjusted) << name;
        EXPECT_EQ(passed.Raw.MissingCount, stored.Raw.MissingCount) << name;
        for (auto figure :
             {&RegressionModel::Slope, &RegressionModel::Intercept, &RegressionModel::CorrelationR,
              &RegressionModel::RSquared, &RegressionModel::EstimateStandardError,
              &RegressionModel::TransformedIVMean, &RegressionModel::TransformedIVVariance,
              &RegressionModel::DegreesOfFreedom, &RegressionModel::SlopeStandardError,
              &RegressionModel::InterceptStandardError, &RegressionModel::ResidualMeanSquare,
              &RegressionModel::ResidualMean, &RegressionModel::ResidualVariance,
              &RegressionModel::MeanAbsolutePercentError, &RegressionModel::MeanSquareError,
              &RegressionModel::DVMinimum, &RegressionModel::DVMaximum, &RegressionModel::AdjustedDVMean,
              &RegressionModel::AdjustedDVVariance})
            EXPECT_EQ(passed.*figure, stored.*figure) << name;
        std::vector<RegressionCase> fitted;
        ASSERT_TRUE(passed.ForEachFittedCase([&](const RegressionCase& one) { fitted.push_back(one); }))
            << name;
        ASSERT_EQ(fitted.size(), stored.Cases.size()) << name;
        for (std::size_t i = 0; i < fitted.size(); ++i) {
            EXPECT_EQ(fitted[i].Number, stored.Cases[i].Number) << name << " " << i;
            EXPECT_EQ(fitted[i].Line, stored.Cases[i].Line) << name << " " << i;
            EXPECT_EQ(fitted[i].DV, stored.Cases[i].DV) << name << " " << i;
            EXPECT_EQ(fitted[i].Work, stored.Cases[i].Work) << name << " " << i;
        }
    }
}

TEST(RegressionModel, ChecksAfterTheFit) {
    // A constant IV: no line. A perfect line: r is exactly 1 and the errors are 0.
    RegressionModel flat = MakeModel({3, 3, 3, 3}, {1, 2, 4, 3});
    ASSERT_TRUE(flat.Run(7, 7, nullptr));
    EXPECT_EQ(flat.Slope, 0);
    EXPECT_EQ(flat.Intercept, 0);
    EXPECT_EQ(flat.CorrelationR, 0);

    RegressionModel perfect = MakeModel({1, 2, 3, 4}, {3, 5, 7, 9});
    ASSERT_TRUE(perfect.Run(7, 7, nullptr));
    EXPECT_EQ(perfect.CorrelationR, 1);
    EXPECT_NEAR(perfect.Slope, 2, 1e-14);
    EXPECT_EQ(perfect.SlopeStandardError, 0);
    EXPECT_EQ(perfect.EstimateStandardError, 0);
    EXPECT_EQ(perfect.ResidualStandardDeviation, 0);

    // All DV values at or below 0: no percent errors.
    RegressionModel negative = MakeModel({1, 2, 3, 4}, {-1, -3, -2, -5});
    ASSERT_TRUE(negative.Run(7, 7, nullptr));
    EXPECT_EQ(negative.MeanAbsolutePercentError, 0);
    EXPECT_EQ(negative.MeanPercentError, 0);
}

} // namespace
