#pragma once
// "Interactive Prediction" for a multiple regression model: one row per
// variable of the equation, a value typed beside each (a blank takes the
// variable's mean; Enter or Tab stores it and moves down a row), Predict shows the predicted value and, when
// the model has one, its interval. For a discriminant model ("Discrim") one row per variable of the
// classification functions, and Predict shows the probability of each group. For a logistic or probit model
// ("Logit", "Probit") one row per independent variable, and Predict shows the probability that the dependent
// variable is one.

#include <QDialog>
#include <optional>
#include <string>

#include "analysis/procedures/discriminant/DiscriminantFiles.h"
#include "analysis/procedures/logistic/BinaryModelFile.h"
#include "analysis/procedures/regression/StepwiseModelFile.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class MultiPredictionForm : public QDialog {
public:
    // Reads the model file at `modelPath`; a file that holds no model the
    // window can use, or a damaged one, leaves the grid empty and says so.
    explicit MultiPredictionForm(const std::string& modelPath, QWidget* parent = nullptr);

    QTableWidget* Sheet1 = nullptr;
    QPlainTextEdit* Answer = nullptr;
    QPushButton* PredictButton = nullptr;
    QPushButton* ExitButton = nullptr;
    QLabel* Label2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PredictButton_Click();

    std::optional<StepwisePredictionModel> model_;
    std::optional<DiscriminantModel> discriminant_;
    std::optional<BinaryModel> binary_;
};
