/*
 * Dialog that loads a regression model once, in its constructor, and answers typed values from it.
 * ReadWholeFile and ReadRegressionModelText fill model_; a click passes the typed text and the
 * model to RegressionAnswerText and shows the result. Model and answer texts are Windows-1252 and
 * are converted where they meet Qt.
 */
#include "analysis/procedures/regression/forms/SinglePredictionForm.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "analysis/procedures/regression/PredictionAnswers.h"
#include "base/Encoding.h"
#include "base/SafeFile.h"

namespace {

QString FromWindows1252(const std::string& bytes) {
    return QString::fromStdString(Cp1252ToUtf8(bytes));
}

} // namespace

SinglePredictionForm::SinglePredictionForm(const std::string& modelPath, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Interactive Prediction");
    setObjectName("Predict1");
    Label2 = new QLabel("Enter a value for the independent variable", this);
    IVLabel = new QLabel(this);
    IVLabel->setWordWrap(true);
    IVValue = new QLineEdit(this);
    IVValue->setObjectName("IVValue");
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    Answer = new QLabel(this);
    Answer->setObjectName("Answer");
    Answer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Answer->setMinimumSize(230, 130);
    PredictButton = new QPushButton("Predict", this);
    ExitButton = new QPushButton("Exit", this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label2, 0, 0, 1, 2);
    layout->addWidget(IVLabel, 1, 0);
    layout->addWidget(IVValue, 1, 1);
    layout->addWidget(line, 2, 0, 1, 2);
    layout->addWidget(Answer, 3, 0, 3, 1);
    layout->addWidget(PredictButton, 4, 1);
    layout->addWidget(ExitButton, 5, 1);

    std::string text;
    // model_ stays empty when the file can't be read or its text gives no model; both end in the
    // same message.
    if (ReadWholeFile(modelPath, text)) model_ = ReadRegressionModelText(text);
    if (model_) {
        IVLabel->setText(FromWindows1252(model_->IVLabel));
        // The answer for an empty entry, shown before the first click with its outer white space
        // trimmed off.
        Answer->setText(FromWindows1252(RegressionAnswerText(*model_, "")).trimmed());
    } else {
        Answer->setText("There is no regression model to predict with.");
        PredictButton->setEnabled(false);
    }
    connect(PredictButton, &QPushButton::clicked, this, [this] { PredictButton_Click(); });
    connect(ExitButton, &QPushButton::clicked, this, &QDialog::accept);
}

void SinglePredictionForm::PredictButton_Click() {
    // The handler dereferences model_, so it leaves at once without one, even though the button is
    // disabled then.
    if (!model_) return;
    const std::string typed = Utf8ToCp1252(IVValue->text().toStdString());
    Answer->setText(FromWindows1252(RegressionAnswerText(*model_, typed)));
}
