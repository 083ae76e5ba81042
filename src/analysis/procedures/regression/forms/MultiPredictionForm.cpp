#include "analysis/procedures/regression/forms/MultiPredictionForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

QString FromWindows1252(const std::string& bytes) {
    return QString::fromStdString(Cp1252ToUtf8(bytes));
}

std::string ToWindows1252(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

} // namespace
#include "base/SafeFile.h"

MultiPredictionForm::MultiPredictionForm(const std::string& modelPath, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Interactive Prediction");
    setObjectName("Predict2");
    resize(465, 340);
    Label2 = new QLabel("Enter values for the independent variable(s)", this);
    Sheet1 = new QTableWidget(this);
    Sheet1->setObjectName("Sheet1");
    Sheet1->setColumnCount(1);
    Sheet1->setHorizontalHeaderLabels({"Value"});
    Sheet1->horizontalHeader()->setStretchLastSection(true);
    Answer = new QPlainTextEdit(this);
    Answer->setObjectName("Answer");
    Answer->setReadOnly(true);
    PredictButton = new QPushButton("Predict", this);
    ExitButton = new QPushButton("Exit", this);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PredictButton);
    buttons->addWidget(ExitButton);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Answer, 1);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(Sheet1, 3);
    layout->addLayout(bottom, 2);

    std::string text;
    const bool read = ReadWholeFile(modelPath, text);
    if (read) {
        if (IsDiscriminantModelText(text))
            discriminant_ = ReadDiscriminantModelText(text);
        else
            model_ = ReadStepwiseModelText(text);
    }
    if (model_ || discriminant_) {
        // One row per variable of the equation, its label as the row header.
        const std::vector<std::string>& names = model_ ? model_->Labels : discriminant_->Labels;
        const auto rows = static_cast<int>(model_ ? model_->Coefficients.size() : names.size());
        Sheet1->setRowCount(rows);
        QStringList labels;
        for (int r = 0; r < rows; ++r)
            labels << FromWindows1252(names[static_cast<std::size_t>(r)]);
        Sheet1->setVerticalHeaderLabels(labels);
        Sheet1->setCornerButtonEnabled(false);
        for (int r = 0; r < rows; ++r)
            Sheet1->setItem(r, 0, new QTableWidgetItem());
    } else {
        Answer->setPlainText(read && IsDiscriminantModelText(text)
                                 ? "The discriminant model file is damaged: run the procedure again."
                                 : "There is no multiple regression model to predict with.");
        PredictButton->setEnabled(false);
    }
    connect(PredictButton, &QPushButton::clicked, this, [this] { PredictButton_Click(); });
    connect(ExitButton, &QPushButton::clicked, this, &QDialog::accept);
}

void MultiPredictionForm::PredictButton_Click() {
    if (!model_ && !discriminant_) return;
    std::vector<std::optional<double>> typed;
    for (int r = 0; r < Sheet1->rowCount(); ++r) {
        const QTableWidgetItem* item = Sheet1->item(r, 0);
        const std::string cell = item ? ToWindows1252(item->text()) : std::string();
        // A blank cell takes the mean (a discriminant model: each group's
        // own); text that is no number counts as 0.
        typed.push_back(Trim(cell).empty() ? std::nullopt : std::optional<double>(Val(cell)));
    }
    const std::string answer =
        model_ ? StepwiseAnswerText(*model_, typed) : DiscriminantAnswerText(*discriminant_, typed);
    Answer->setPlainText(FromWindows1252(answer));
}
