// The REGRESS prediction window driven as a user drives it: a value typed,
// Predict, the answer against R.

#include "analysis/procedures/regression/forms/SinglePredictionForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "WindowTest.h"
#include "support/TempDir.h"

namespace {

// x <- c(1.5,2,3.5,4,5.5,6,7.5,8,9.5,11.5,12,13.5); y <-
// c(2.1,3.95,5.2,8.1,9,12.85,14.2,17.65,18.3,24.4,23.1,29.9) f <- lm(y ~ x):
// -1.37131870752355 2.19178490521045; sigma 1.31854084436879; var(x) 15.8844696969697;
// mean(x) 7.04166666666667; qt(.975, 10) 2.22813885198627; qt(.95, 10) 1.81246112281168
RegressionPredictionModel LineModel(int kind, double criticalT, float level) {
    RegressionPredictionModel m;
    m.DVPowerCode = "1";
    m.IVTransform = 7;
    m.IVMinimum = 1.5;
    // Two-sided t on 12 - 2 = 10 degrees of freedom. It must match the level passed beside it:
    // 2.228 for 95, 1.812 for 90.
    m.CriticalT = criticalT;
    m.EstimateSE = 1.31854084436879;
    m.CaseCount = 12;
    m.IVMean = 7.04166666666667;
    // Divisor n - 1, so the sum of squares about the mean is 15.8845 * 11 = 174.73. At x = 5 the
    // prediction half-width is 2.228 * 1.3185 * sqrt(1 + 1/12 + 2.0417^2 / 174.73) = 3.091, giving
    // 9.588 - 3.091 = 6.496.
    m.IVVariance = 15.8844696969697;
    m.IVLabel = "Hours, weekly";
    m.DVLabel = "Output";
    m.Slope = 2.19178490521045;
    m.Intercept = -1.37131870752355;
    // With 2 here the expected answers carry three decimals.
    m.DVDecimals = 2;
    // 2 gives prediction limits, 1 confidence limits, and 0 ends the answer after the predicted
    // value.
    m.IntervalKind = kind;
    m.ConfidenceLevel = level;
    return m;
}

TEST(SinglePredictionForm, PredictsWithItsIntervalAsR) {
    // predict(f, data.frame(x = 5), interval =
    // "prediction"): 9.58760581852868 6.49626522297958 12.6789464140778 predict(f, data.frame(x = 5),
    // interval = "confidence", level = .9): 8.80518785733236 10.370023779725
    const struct {
        RegressionPredictionModel model;
        const char* answer;
    } cases[] = {
        {LineModel(2, 2.22813885198627, 95),
         "Dependent Variable: \r\nOutput\r\n\r\nPredicted Value = 9.588\r\n\r\n95% Prediction Intervals:\r\n"
         "Lower Limit = 6.496\r\nUpper Limit = 12.679"},
        {LineModel(1, 1.81246112281168, 90),
         "Dependent Variable: \r\nOutput\r\n\r\nPredicted Value = 9.588\r\n\r\n90% Confidence Intervals:\r\n"
         "Lower Limit = 8.805\r\nUpper Limit = 10.370"},
        {LineModel(0, 0, 0), "Dependent Variable: \r\nOutput\r\n\r\nPredicted Value = 9.588\r\n\r\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // Each case overwrites the same file, so the form is built only after the write.
        const std::string path = dir.Write("analyst-Predict", WriteRegressionModelText(c.model));
        SinglePredictionForm form(path);
        form.show();
        EXPECT_EQ(form.IVLabel->text(), "Hours, weekly");
        // No Enter follows the typing: Predict alone must pick up the text.
        QTest::keyClicks(form.IVValue, "5");
        QTest::mouseClick(form.PredictButton, Qt::LeftButton);
        EXPECT_EQ(form.Answer->text().toStdString(), c.answer);
        if (c.model.IntervalKind == 2) SaveScreenshot(&form, "single_prediction_answer");
    }
}

TEST(SinglePredictionForm, EmptyValueAndNoModel) {
    TempDir dir;
    // The rounded 2.2 does no harm, as no limits appear in the expected answer.
    SinglePredictionForm form(dir.Write("analyst-Predict", WriteRegressionModelText(LineModel(2, 2.2, 95))));
    form.show();
    QTest::mouseClick(form.PredictButton, Qt::LeftButton);
    // A blank value yields the heading alone, not a prediction at the mean as in the multiple
    // regression window.
    EXPECT_EQ(form.Answer->text().toStdString(), "Dependent Variable: \r\nOutput\r\n\r\n");
    // Never shown: the constructor alone reads the file, disables Predict and sets the message.
    SinglePredictionForm none(dir.Write("other", "Stepwise\r\n"));
    EXPECT_FALSE(none.PredictButton->isEnabled());
    EXPECT_EQ(none.Answer->text(), "There is no regression model to predict with.");
}

} // namespace
