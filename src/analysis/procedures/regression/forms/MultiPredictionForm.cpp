#include "analysis/procedures/regression/forms/MultiPredictionForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analysis/procedures/regression/PredictionAnswers.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"

namespace {

QString FromWindows1252(const std::string& bytes) {
    return QString::fromStdString(Cp1252ToUtf8(bytes));
}

std::string ToWindows1252(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

// The kind word on the file's first line.
std::string_view KindLine(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

} // namespace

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
    const std::string_view kind = read ? KindLine(text) : std::string_view();
    std::string binaryError;
    if (read) {
        if (IsDiscriminantModelText(text))
            discriminant_ = ReadDiscriminantModelText(text);
        else if (kind == "Logit" || kind == "Probit")
            binary_ = ReadBinaryModelFile(text, binaryError);
        else
            model_ = ReadStepwiseModelText(text);
    }
    if (model_ || discriminant_ || binary_) {
        // One row per variable of the equation, its label as the row header.
        const std::vector<std::string>& names = model_          ? model_->Labels
                                                : discriminant_ ? discriminant_->Labels
                                                                : binary_->Labels;
        const auto rows = static_cast<int>(model_    ? model_->Coefficients.size()
                                           : binary_ ? binary_->Coefficients.size()
                                                     : names.size());
        Sheet1->setRowCount(rows);
        QStringList labels;
        for (int r = 0; r < rows; ++r)
            labels << FromWindows1252(names[static_cast<std::size_t>(r)]);
        Sheet1->setVerticalHeaderLabels(labels);
        Sheet1->setCornerButtonEnabled(false);
        for (int r = 0; r < rows; ++r)
            Sheet1->setItem(r, 0, new QTableWidgetItem());
    } else {
        QString message = "There is no multiple regression model to predict with.";
        if (read && IsDiscriminantModelText(text))
            message = "The discriminant model file is damaged: run the procedure again.";
        else if (kind == "Logit")
            message = "The logistic regression model file is damaged: run the procedure again.";
        else if (kind == "Probit")
            message = "The probit regression model file is damaged: run the procedure again.";
        Answer->setPlainText(message);
        PredictButton->setEnabled(false);
    }
    connect(PredictButton, &QPushButton::clicked, this, [this] { PredictButton_Click(); });
    connect(ExitButton, &QPushButton::clicked, this, &QDialog::accept);
}

void MultiPredictionForm::PredictButton_Click() {
    if (!model_ && !discriminant_ && !binary_) return;
    std::vector<std::optional<double>> typed;
    for (int r = 0; r < Sheet1->rowCount(); ++r) {
        const QTableWidgetItem* item = Sheet1->item(r, 0);
        const std::string cell = item ? ToWindows1252(item->text()) : std::string();
        // A blank cell takes the mean (a discriminant model: each group's
        // own); text that is no number counts as 0.
        typed.push_back(Trim(cell).empty() ? std::nullopt : std::optional<double>(Val(cell)));
    }
    const std::string answer = model_    ? StepwiseAnswerText(*model_, typed)
                               : binary_ ? BinaryAnswerText(*binary_, typed)
                                         : DiscriminantAnswerText(*discriminant_, typed);
    Answer->setPlainText(FromWindows1252(answer));
}
