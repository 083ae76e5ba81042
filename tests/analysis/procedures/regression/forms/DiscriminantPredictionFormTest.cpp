// The prediction window on a discriminant model file: the rows of the
// model's variables, the probability of each group against R, a blank row
// taking each group's own mean, and a damaged file refused.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "PredictorTyping.h"
#include "WindowTest.h"
#include "analysis/procedures/discriminant/DiscriminantFiles.h"
#include "analysis/procedures/regression/forms/MultiPredictionForm.h"
#include "support/TempDir.h"

namespace {

// The 21-case sample of the discriminant tests, all three variables, priors
// .5 .3 .2: S <- W / (N - G); t(solve(S) %*% t(M)) and
// -0.5 * rowSums((M %*% solve(S)) * M) + log(c(.5, .3, .2)); M the group means.
DiscriminantModel SampleModel() {
    DiscriminantModel m;
    m.DecimalPlaces = 3;
    m.Constants = {-173.893143353, -187.297090387, -186.577172376};
    m.SweepDiagonal = {-0.004, -0.004, -0.009};
    m.Labels = {"Visits", "Basket, size", "Distance"};
    m.Scores = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    m.Coefficients = {{-0.662855966720, -0.453022080411, -0.166115478183},
                      {2.80115595781, 2.61120133604, 2.87514660540},
                      {6.67652905534, 7.00700686090, 6.62127204377}};
    m.Centroids = {{19.5714285714, 22.8571428571, 27.4285714286},
                   {30.5714285714, 28.4285714286, 33.8571428571},
                   {41.0, 44.0, 41.8571428571}};
    m.GroupLines = {"1 = Low", "2 = Mid", "3 = High"};
    return m;
}

TEST(DiscriminantPredictionForm, GroupProbabilitiesAsR) {
    TempDir dir;
    const std::string text = DiscriminantModelText(SampleModel());
    const std::string path = dir.Write("analyst-Predict", text);
    MultiPredictionForm form(path);
    form.show();
    ASSERT_EQ(form.Sheet1->rowCount(), 3);
    EXPECT_EQ(form.Sheet1->item(1, 0)->text(), "Basket, size");
    // R: predict(lda(g ~ x1 + x2 + x3, d, prior = c(.5, .3, .2)),
    //    data.frame(x1 = 25, x2 = 30, x3 = 40))$posterior: 0.434286531 0.229540209 0.336173260
    Type(form.Sheet1, 0, "25");
    Type(form.Sheet1, 1, "30");
    Type(form.Sheet1, 2, "40");
    QTest::mouseClick(form.PredictButton, Qt::LeftButton);
    EXPECT_EQ(form.Answer->toPlainText(),
              "Probability of the observation coming from each group.\n\n0.434   1 = Low\n0.230   2 = Mid\n"
              "0.336   3 = High");
    SaveScreenshot(&form, "discriminant_prediction");

    // A blank row takes each group's own mean of that variable.
    const std::optional<DiscriminantModel> read = ReadDiscriminantModelText(text);
    ASSERT_TRUE(read.has_value());
    const std::vector<double> blank = DiscriminantProbabilities(*read, {25.0, std::nullopt, 40.0});
    std::vector<double> scores;
    for (int g = 0; g < 3; ++g)
        scores.push_back(std::exp(read->Constants[g] + read->Coefficients[0][g] * 25 +
                                  read->Coefficients[1][g] * read->Centroids[1][g] +
                                  read->Coefficients[2][g] * 40));
    const double sum = scores[0] + scores[1] + scores[2];
    for (int g = 0; g < 3; ++g)
        EXPECT_NEAR(blank[static_cast<std::size_t>(g)], scores[static_cast<std::size_t>(g)] / sum, 1e-12);
}

TEST(DiscriminantPredictionForm, ModelFileRoundTripAndDamage) {
    const DiscriminantModel m = SampleModel();
    const std::string text = DiscriminantModelText(m);
    // The kind, DP, G and K lines, then the constants.
    EXPECT_EQ(text.substr(0, 29), "Discrim\r\n 3 \r\n 3 \r\n 3 \r\n-173.");
    const std::optional<DiscriminantModel> read = ReadDiscriminantModelText(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Labels, m.Labels);
    EXPECT_EQ(read->GroupLines, m.GroupLines);
    EXPECT_NEAR(read->Coefficients[2][1], m.Coefficients[2][1], 1e-12);
    EXPECT_NEAR(read->Centroids[0][2], m.Centroids[0][2], 1e-9);
    // Cut short, a wrong kind, a count out of range: no model.
    for (const std::string& bad : {text.substr(0, text.size() - 12), std::string("Discrimx") + text.substr(7),
                                   std::string("Discrim\r\n 3 \r\n 99999999 \r\n 3 \r\n")}) {
        EXPECT_FALSE(ReadDiscriminantModelText(bad).has_value()) << bad.substr(0, 40);
    }
    TempDir dir;
    MultiPredictionForm form(dir.Write("analyst-Predict", text.substr(0, 40)));
    EXPECT_FALSE(form.PredictButton->isEnabled());
    EXPECT_EQ(form.Answer->toPlainText(), "The discriminant model file is damaged: run the procedure again.");
}

} // namespace
