#include "analysis/procedures/regression/forms/MultiPredictionForm.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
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

// Twips at the screen's resolution.
int Pixels(const QWidget* widget, int twips) {
    return twips * widget->logicalDpiX() / 1440;
}

// Enter and Tab in a value's editor both store the value and ask for the
// next row (the view decides which that is).
class ValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* editor = qobject_cast<QWidget*>(object);
            if (editor != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab)) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

// The predictors' grid: their labels in the first column, the values typed
// in the second. Enter and Tab store the value being typed and move the
// editor down one row; on the last row it stays.
class PredictorGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

    void EditCell(int row) {
        if (row < 0 || row >= rowCount()) return;
        // A new current cell opens its editor by itself.
        setCurrentCell(row, 1);
        scrollToItem(item(row, 1));
        if (state() != EditingState) editItem(item(row, 1));
    }

    // The editor over the current value (the first one at the start),
    // unless it is open already.
    void StartEditing() {
        if (state() != EditingState) EditCell(std::max(currentRow(), 0));
    }

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        // The editor's text has been stored by then (ValueDelegate).
        const bool next = hint == QAbstractItemDelegate::EditNextItem;
        QTableWidget::closeEditor(editor, next ? QAbstractItemDelegate::NoHint : hint);
        if (next) MoveDown();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (state() != EditingState &&
            (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab)) {
            MoveDown();
            return;
        }
        QTableWidget::keyPressEvent(event);
    }

private:
    void MoveDown() {
        const int row = currentRow();
        EditCell(row + 1 < rowCount() ? row + 1 : row);
    }
};

} // namespace

MultiPredictionForm::MultiPredictionForm(const std::string& modelPath, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Interactive Prediction");
    setObjectName("Predict2");
    resize(465, 340);
    setMinimumSize(Pixels(this, 3600), Pixels(this, 3600));
    Label2 = new QLabel("Enter values for the independent variable(s)", this);
    Sheet1 = new PredictorGrid(this);
    Sheet1->setItemDelegate(new ValueDelegate(Sheet1));
    Sheet1->setObjectName("Sheet1");
    Sheet1->setColumnCount(2);
    Sheet1->setHorizontalHeaderLabels({"Independent Variable", "Value"});
    Sheet1->verticalHeader()->hide();
    Sheet1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Sheet1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    Sheet1->setColumnWidth(1, Pixels(this, 1440));
    Sheet1->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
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
        for (int r = 0; r < rows; ++r) {
            auto* label = new QTableWidgetItem(FromWindows1252(names[static_cast<std::size_t>(r)]));
            label->setFlags(Qt::ItemIsEnabled);
            Sheet1->setItem(r, 0, label);
            Sheet1->setItem(r, 1, new QTableWidgetItem());
        }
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

void MultiPredictionForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The editor opens over the first value, ready for typing.
    static_cast<PredictorGrid*>(Sheet1)->StartEditing();
}

void MultiPredictionForm::PredictButton_Click() {
    if (!model_ && !discriminant_ && !binary_) return;
    std::vector<std::optional<double>> typed;
    for (int r = 0; r < Sheet1->rowCount(); ++r) {
        const QTableWidgetItem* item = Sheet1->item(r, 1);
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
