// The multiple regression prediction window driven as a user drives it: the
// values typed, Predict, the answer against R, a blank cell taking the mean,
// and a file that holds no multiple regression model.

#include "analysis/procedures/regression/forms/MultiPredictionForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "PredictorTyping.h"
#include "WindowTest.h"
#include "support/TempDir.h"

namespace {

// lm(y ~ x1 + x2) on the cement data (see StepwiseRunTest):
//   d <- data.frame(x1=c(7,1,11,11,7,11,3,1,2,21,1,11,10), x2=c(26,29,56,31,52,55,71,31,54,47,40,66,68),
//     y=c(78.5,74.3,104.3,87.6,95.9,109.2,102.7,72.5,93.1,115.9,83.8,113.3,109.4)); m <- lm(y ~ x1 + x2, d)
//   coef(m) 52.5773488821 1.4683057422 0.6622504913; summary(m)$sigma 2.406335039; qt(.975,
//   10) 2.22813885198627 X <- scale(as.matrix(d[, 1:2]), scale = FALSE); solve(crossprod(X)):
//     0.002541066470273410 -0.000219570100041627 / -0.000219570100041627 0.000363124816184038
//   colMeans(d) 7.461538462 48.153846154
StepwisePredictionModel CementModel() {
    StepwisePredictionModel m;
    m.DecimalPlaces = 3;
    m.ListedCount = 4;
    m.CaseCount = 13;
    m.CriticalT = 2.22813885198627;
    m.EstimateSE = 2.406335039;
    m.Constant = 52.5773488821;
    m.SweepDiagonal = {-1.055, -1.055};
    m.FToRemove = {146.5226548, 208.5818230};
    m.FToRemoveLimit = 3.9;
    m.Labels = {"V1  Tricalcium aluminate", "V2  Tricalcium silicate", "DV5  Heat, calories per gram"};
    m.Means = {7.461538462, 48.153846154};
    m.FitMeans = m.Means;
    m.Coefficients = {1.4683057422, 0.6622504913};
    m.IntervalKind = 2;
    m.ConfidenceLevel = 95;
    m.Inverse = {0.002541066470273410, -0.000219570100041627, -0.000219570100041627, 0.000363124816184038};
    return m;
}

TEST(MultiPredictionForm, PredictsWithAPredictionIntervalAsR) {
    TempDir dir;
    const std::string path = dir.Write("analyst-Predict", WriteStepwiseModelText(CementModel()));
    MultiPredictionForm form(path);
    form.show();
    ASSERT_EQ(form.Sheet1->rowCount(), 2);
    EXPECT_EQ(form.Sheet1->item(1, 0)->text(), "V2  Tricalcium silicate");
    SaveScreenshot(&form, "multi_prediction_empty");

    // predict(m, data.frame(x1 = c(10, mean(d$x1)), x2 = c(50, 60)), interval = "prediction"):
    //   100.372930867977 94.7688491252534 105.977012610701
    //   103.268198127407 97.5740342372066 108.962362017608
    const struct {
        const char* x1;
        const char* x2;
        const char* answer;
    } cases[] = {
        {"10", "50",
         "DV5  Heat, calories per gram\n\nPredicted value = 100.373\n\nLower 95% P.I.  = 94.769\n"
         "Upper 95% P.I.  = 105.977"},
        {"  ", "60",
         "DV5  Heat, calories per gram\n\nPredicted value = 103.268\n\nLower 95% P.I.  = 97.574\n"
         "Upper 95% P.I.  = 108.962"},
    };
    for (const auto& c : cases) {
        Type(form.Sheet1, 0, c.x1);
        Type(form.Sheet1, 1, c.x2);
        QTest::mouseClick(form.PredictButton, Qt::LeftButton);
        EXPECT_EQ(form.Answer->toPlainText().toStdString(), c.answer) << c.x1 << " " << c.x2;
    }
    SaveScreenshot(&form, "multi_prediction_answer");
    QTest::mouseClick(form.ExitButton, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

TEST(MultiPredictionForm, EnterAndTabStoreTheValueAndMoveDown) {
    TempDir dir;
    const std::string path = dir.Write("analyst-Predict", WriteStepwiseModelText(CementModel()));
    MultiPredictionForm form(path);
    form.show();
    // The label column and its heading, the value column beside it.
    ASSERT_EQ(form.Sheet1->columnCount(), 2);
    EXPECT_EQ(form.Sheet1->horizontalHeaderItem(0)->text(), "Independent Variable");
    EXPECT_EQ(form.Sheet1->horizontalHeaderItem(1)->text(), "Value");
    EXPECT_EQ(form.Sheet1->item(0, 0)->text(), "V1  Tricalcium aluminate");
    EXPECT_FALSE(form.Sheet1->item(0, 0)->flags() & Qt::ItemIsEditable);
    // The editor is open over the first value, ready for typing.
    QLineEdit* editor = ValueEditor(form.Sheet1, 0);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "10");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Sheet1->item(0, 1)->text(), "10");
    EXPECT_EQ(form.Sheet1->currentRow(), 1);
    editor = ValueEditor(form.Sheet1, 1);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "5");
    QTest::keyClick(editor, Qt::Key_Tab);
    // Tab on the last row stores the value and stays there, the editor open
    // again over it.
    EXPECT_EQ(form.Sheet1->item(1, 1)->text(), "5");
    EXPECT_EQ(form.Sheet1->currentRow(), 1);
    editor = ValueEditor(form.Sheet1, 1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "5");
    editor->selectAll();
    QTest::keyClicks(editor, "50");
    QTest::keyClick(editor, Qt::Key_Enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Sheet1->item(1, 1)->text(), "50");
    EXPECT_EQ(form.Sheet1->currentRow(), 1);
    // Tab back on the first row moves down as Enter does.
    Type(form.Sheet1, 0, "10", Qt::Key_Tab);
    EXPECT_EQ(form.Sheet1->currentRow(), 1);
    QTest::mouseClick(form.PredictButton, Qt::LeftButton);
    // predict(m, data.frame(x1 = 10, x2 = 50), interval = "prediction"): 100.372930867977
    EXPECT_NE(form.Answer->toPlainText().toStdString().find("Predicted value = 100.373"), std::string::npos)
        << form.Answer->toPlainText().toStdString();
    SaveScreenshot(&form, "multi_prediction_keys");

    // Never smaller than 3600 twips either way.
    const int least = 3600 * form.logicalDpiX() / 1440;
    EXPECT_EQ(form.minimumSize(), QSize(least, least));
    form.resize(least / 3, least / 2);
    EXPECT_GE(form.width(), least);
    EXPECT_GE(form.height(), least);
}

TEST(MultiPredictionForm, AFileWithoutAMultipleRegressionModel) {
    TempDir dir;
    const std::string path = dir.Write("analyst-Predict", "Regress\r\n1\r\n");
    MultiPredictionForm form(path);
    form.show();
    EXPECT_EQ(form.Sheet1->rowCount(), 0);
    EXPECT_FALSE(form.PredictButton->isEnabled());
    EXPECT_EQ(form.Answer->toPlainText(), "There is no multiple regression model to predict with.");
    SaveScreenshot(&form, "multi_prediction_no_model");
}

} // namespace
