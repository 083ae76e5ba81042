// The prediction window on the model files LOGIT and PROBIT write, driven as
// a user drives it: one row per independent variable, the values typed,
// Predict, the probability against R, a blank cell taking the mean, text
// that is no number counting as 0, and a damaged file refused.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "PredictorTyping.h"
#include "WindowTest.h"
#include "analysis/procedures/logistic/BinaryModelFile.h"
#include "analysis/procedures/regression/forms/MultiPredictionForm.h"
#include "support/TempDir.h"

namespace {

// Rscript: d <- read.table("d.txt", col.names=c("x1","x2","y")) (the 20
// records of BinaryPredictionTest)
//   f <- glm(y ~ x1 + x2, family=binomial(link=LINK), data=d,
//            control=glm.control(epsilon=1e-14, maxit=100)); coef(f); colMeans(d)
//   logit:  -5.0443519609896 0.0398334625231 0.6311031991583
//   probit: -3.1497584776167 0.0242222240207 0.3998120109908
//   means 40.5 5.45
BinaryModel FittedModel(bool probit) {
    BinaryModel m;
    m.Kind = probit ? "Probit" : "Logit";
    m.DecimalPlaces = 4;
    m.Constant = probit ? -3.1497584776167 : -5.0443519609896;
    // A comma, a quote and leading blanks come back whole.
    m.Labels = {"  Age, \"years\"", "Visits", "Bought"};
    m.Means = {40.5, 5.45};
    m.Coefficients = probit ? std::vector<double>{0.0242222240207, 0.3998120109908}
                            : std::vector<double>{0.0398334625231, 0.6311031991583};
    m.LastProbability = 0.5;
    return m;
}

TEST(BinaryPredictionForm, ProbabilitiesAsR) {
    // predict(f, data.frame(x1=c(36.2, 40.5, 0), x2=c(3, 6, 3)), type="response")
    //   logit:  0.15328424754 0.58795611889 0.04105022582
    //   probit: 0.14152836672 0.59099827518 0.02556884957
    // 40.5 is the mean of x1 (a blank cell); "abc" counts as 0.
    const struct {
        bool probit;
        const char* screenshot;
        QString typed, blank, letters;
    } cases[] = {
        {false, "logit_prediction", ".1533", ".5880", ".0411"},
        {true, "probit_prediction", ".1415", ".5910", ".0256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenshot);
        TempDir dir;
        MultiPredictionForm form(dir.Write("analyst-Predict", BinaryModelFileText(FittedModel(c.probit))));
        form.show();
        ASSERT_EQ(form.Sheet1->rowCount(), 2);
        EXPECT_EQ(form.Sheet1->item(0, 0)->text(), "  Age, \"years\"");
        EXPECT_EQ(form.Sheet1->item(1, 0)->text(), "Visits");
        EXPECT_TRUE(form.PredictButton->isEnabled());
        const QString head = "DV = Bought\n\nProbability that DV is equal to one = ";

        Type(form.Sheet1, 0, "36.2");
        Type(form.Sheet1, 1, "3");
        QTest::mouseClick(form.PredictButton, Qt::LeftButton);
        EXPECT_EQ(form.Answer->toPlainText(), head + c.typed);
        SaveScreenshot(&form, c.screenshot);
        // A second press gives the same answer, not a doubled one.
        QTest::mouseClick(form.PredictButton, Qt::LeftButton);
        EXPECT_EQ(form.Answer->toPlainText(), head + c.typed);

        Type(form.Sheet1, 0, "   ");
        Type(form.Sheet1, 1, "6");
        QTest::mouseClick(form.PredictButton, Qt::LeftButton);
        EXPECT_EQ(form.Answer->toPlainText(), head + c.blank);

        Type(form.Sheet1, 0, "abc");
        Type(form.Sheet1, 1, "3");
        QTest::mouseClick(form.PredictButton, Qt::LeftButton);
        EXPECT_EQ(form.Answer->toPlainText(), head + c.letters);
    }
}

TEST(BinaryPredictionForm, ADamagedModelFileIsRefused) {
    const std::string logit = BinaryModelFileText(FittedModel(false));
    const std::string probit = BinaryModelFileText(FittedModel(true));
    const QString logitMessage = "The logistic regression model file is damaged: run the procedure again.";
    const QString probitMessage = "The probit regression model file is damaged: run the procedure again.";
    const struct {
        const char* name;
        std::string text;
        QString message;
    } cases[] = {
        {"cut short", logit.substr(0, logit.size() - 12), logitMessage},
        {"a coefficient that is no number",
         [&] {
             std::string t = probit;
             t.replace(t.find("3998"), 4, "39x8");
             return t;
         }(),
         probitMessage},
        {"a predictor count out of range", "Logit\r\n4\r\n-5\r\n99999999\r\n", logitMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MultiPredictionForm form(dir.Write("analyst-Predict", c.text));
        form.show();
        EXPECT_EQ(form.Sheet1->rowCount(), 0);
        EXPECT_FALSE(form.PredictButton->isEnabled());
        EXPECT_EQ(form.Answer->toPlainText(), c.message);
        if (std::string(c.name) == "cut short") SaveScreenshot(&form, "logit_prediction_damaged");
    }
}

} // namespace
