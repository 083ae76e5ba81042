#pragma once
// "Interactive Prediction" for a REGRESS model: a value of the independent
// variable typed, Predict shows the predicted value of the dependent
// variable on its own scale and, when the model has one, the interval.

#include <QDialog>
#include <optional>
#include <string>

#include "analysis/procedures/regression/RegressionFiles.h"

class QLabel;
class QLineEdit;
class QPushButton;

class SinglePredictionForm : public QDialog {
public:
    explicit SinglePredictionForm(const std::string& modelPath, QWidget* parent = nullptr);

    QLabel* Label2 = nullptr;
    QLabel* IVLabel = nullptr;
    QLineEdit* IVValue = nullptr;
    QLabel* Answer = nullptr;
    QPushButton* PredictButton = nullptr;
    QPushButton* ExitButton = nullptr;

private:
    void PredictButton_Click();

    std::optional<RegressionPredictionModel> model_;
};
