#include "utilities/datafiles/forms/UtilAggr.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "utilities/datafiles/AggregateStatistics.h"
#include "utilities/datafiles/Aggregation.h"
#include "utilities/datafiles/UtilityFiles.h"

UtilAggr::UtilAggr(QWidget* parent) : UtilityDialog(parent, QStringLiteral("Aggregate"), kAggregateHelp) {
    setObjectName(QStringLiteral("UtilAggr"));
    CodebookNames[0] =
        AddNameRow(QStringLiteral("Name of Codebook to Aggregate"), QStringLiteral("CodebookNames0"),
                   BrowseKind::Open, QStringLiteral("Codebooks"), ".cod");
    DataNames[0] = AddNameRow(QStringLiteral("Name of Data File to Aggregate"), QStringLiteral("DataNames0"),
                              BrowseKind::Open, QStringLiteral("Data Files"), ".dat");
    CodebookNames[1] = AddNameRow(QStringLiteral("Name of New Codebook"), QStringLiteral("CodebookNames1"),
                                  BrowseKind::Save, QStringLiteral("Codebooks"), ".cod");
    DataNames[1] = AddNameRow(QStringLiteral("Name of New Data File"), QStringLiteral("DataNames1"),
                              BrowseKind::Save, QStringLiteral("Data Files"), ".dat");
    GroupingVariable = new QComboBox(this);
    GroupingVariable->setObjectName(QStringLiteral("GroupingVariable"));
    AddWidgetRow(QStringLiteral("Grouping Variable"), GroupingVariable);
    auto* kinds = new QWidget(this);
    auto* kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(0, 0, 0, 0);
    AggregateType[0] = new QRadioButton(QStringLiteral("True"), kinds);
    AggregateType[1] = new QRadioButton(QStringLiteral("Compositional"), kinds);
    AggregateType[0]->setChecked(true);
    kindRow->addWidget(AggregateType[0]);
    kindRow->addWidget(AggregateType[1]);
    kindRow->addStretch(1);
    AddWidgetRow(QStringLiteral("Aggregation Type"), kinds);
    auto* builder = new QWidget(this);
    auto* builderRow = new QHBoxLayout(builder);
    builderRow->setContentsMargins(0, 0, 0, 0);
    VariableList = new QComboBox(builder);
    VariableList->setObjectName(QStringLiteral("VariableList"));
    StatisticList = new QComboBox(builder);
    StatisticList->setObjectName(QStringLiteral("StatisticList"));
    for (int s = 1; s <= kStatisticCount; ++s)
        StatisticList->addItem(QString::number(s) + QStringLiteral(". ") +
                               UtilityText(std::string(StatisticName(s))));
    FormatBox = new QLineEdit(builder);
    FormatBox->setObjectName(QStringLiteral("FormatBox"));
    FormatBox->setMaximumWidth(70);
    AddButton = new QPushButton(QStringLiteral("Add"), builder);
    AddButton->setObjectName(QStringLiteral("AddButton"));
    AddButton->setAutoDefault(false);
    builderRow->addWidget(VariableList, 2);
    builderRow->addWidget(StatisticList, 2);
    builderRow->addWidget(FormatBox);
    builderRow->addWidget(AddButton);
    AddWidgetRow(QStringLiteral("Variable, Statistic and Format"), builder);
    // Column headings over the statement box, each over its field: a
    // statement is written as two tab stops per field.
    auto* headings = new QWidget(this);
    auto* headingRow = new QHBoxLayout(headings);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(0);
    const char* headingTexts[] = {"Variable No.", "Statistic No.", "Format for Statistic"};
    for (const char* text : headingTexts)
        headingRow->addWidget(new QLabel(QString::fromLatin1(text), headings));
    AddWidgetRow(QStringLiteral("Aggregate Statements"), headings);
    AggrStatement = AddTextBox(QString(), QStringLiteral("AggrStatement"));
    // The headings stand in for the box's own (empty) caption.
    if (QLayoutItem* caption = Rows()->itemAtPosition(Rows()->rowCount() - 2, 0);
        caption && caption->widget())
        caption->widget()->hide();
    const int column = std::max(headings->fontMetrics().horizontalAdvance(QStringLiteral("Statistic No.")),
                                AggrStatement->fontMetrics().horizontalAdvance(QStringLiteral("000000"))) +
                       16;
    AggrStatement->setTabStopDistance(column / 2.0);
    const int inset =
        static_cast<int>(AggrStatement->document()->documentMargin()) + AggrStatement->frameWidth();
    headingRow->setContentsMargins(inset, 0, 0, 0);
    for (int i = 0; i < 2; ++i)
        headingRow->itemAt(i)->widget()->setFixedWidth(column);
    const auto suggest = [this] {
        const int statistic = StatisticList->currentIndex() + 1;
        const int places = std::clamp<int>(Settings().AggregatePrecision, 0, 8);
        FormatBox->setText(statistic == kStatValidCases
                               ? QStringLiteral("N6")
                               : QStringLiteral("N%1.%2").arg(10 + places).arg(places));
    };
    connect(StatisticList, &QComboBox::currentIndexChanged, this, suggest);
    suggest();
    connect(AddButton, &QPushButton::clicked, this, [this] { AddButton_Click(); });
    connect(CodebookNames[0], &QLineEdit::editingFinished, this, [this] { ReadInputCodebook(true); });
}

void UtilAggr::Browsed(QLineEdit* box, const std::string&) {
    if (box != CodebookNames[0]) return;
    if (DataNames[0]->text().isEmpty()) {
        const QString text = box->text();
        const int dot = text.lastIndexOf(QLatin1Char('.'));
        DataNames[0]->setText((dot < 0 ? text : text.left(dot)) + QStringLiteral(".dat"));
    }
    ReadInputCodebook(false);
}

bool UtilAggr::ReadInputCodebook(bool quiet) {
    const std::string typed = UtilityBytes(CodebookNames[0]->text().trimmed());
    if (typed.empty()) return false;
    const std::string path = CompleteFileName(typed, ".cod", ProjectPath());
    if (input_ && path == inputPath_) return true;
    auto cb = std::make_unique<CodebookTables>();
    std::string message;
    if (!PathExists(path) || !LoadCodebook(path, *cb, message)) {
        if (!quiet) Message(message.empty() ? path + " not found." : message, "Codebook Error", kStyleError);
        return false;
    }
    GroupingVariable->clear();
    VariableList->clear();
    for (int i = 1; i <= cb->VarCount; ++i) {
        const QString item =
            QString::number(i) + QStringLiteral(". ") + UtilityText(cb->VarNames[static_cast<size_t>(i)]);
        GroupingVariable->addItem(item);
        VariableList->addItem(item);
    }
    input_ = std::move(cb);
    inputPath_ = path;
    return true;
}

void UtilAggr::AddButton_Click() {
    if (VariableList->currentIndex() < 0) return;
    QString text = AggrStatement->toPlainText();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    text += QString::number(VariableList->currentIndex() + 1) + QStringLiteral("\t\t") +
            QString::number(StatisticList->currentIndex() + 1) + QStringLiteral("\t\t") +
            FormatBox->text().trimmed();
    AggrStatement->setPlainText(text);
}

void UtilAggr::OKButton_Click() {
    const auto codebook =
        TakeName(CodebookNames[0], ".cod", "Codebook name must be specified.", "Codebook Error", true);
    if (!codebook) return;
    if (!ReadInputCodebook(false)) return;
    const auto data =
        TakeName(DataNames[0], ".dat", "Data file name must be specified.", "Data File Error", true);
    if (!data) return;
    const auto newCodebook =
        TakeName(CodebookNames[1], ".cod", "New codebook name must be specified.", "Codebook Error", false);
    if (!newCodebook) return;
    const auto newData =
        TakeName(DataNames[1], ".dat", "New data file name must be specified.", "Data File Error", false);
    if (!newData) return;
    if (Settings().AggregateGroups < kMinimumAggregateGroups)
        Settings().AggregateGroups = kMinimumAggregateGroups;
    AggregateRequest request;
    request.InputDataPath = *data;
    request.NewDataPath = *newData;
    request.NewCodebookPath = *newCodebook;
    request.GroupingVariable = GroupingVariable->currentIndex() + 1;
    request.Kind = AggregateType[1]->isChecked() ? AggregateKind::Compositional : AggregateKind::True;
    // The box's lines end in CR LF as the statements are read.
    request.StatementText =
        UtilityBytes(AggrStatement->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    request.MaxGroups = Settings().AggregateGroups;
    AggregateOutcome out;
    const TaskResult end = RunJob([&](TaskControl& control) {
        out = RunAggregation(*input_, request, control);
        if (!out.Ok) control.Fail(out.Message);
    });
    if (end.End != TaskEnd::Completed) {
        if (end.End == TaskEnd::Stopped) return;
        Message(end.Error, "Aggregate", kStyleInformation, AggrStatement);
        // The caret goes where the statement scan stopped (CR LF counted as one).
        const std::string before =
            request.StatementText.substr(0, std::min(out.Caret, request.StatementText.size()));
        QString shown = UtilityText(before);
        shown.remove(QLatin1Char('\r'));
        QTextCursor cursor = AggrStatement->textCursor();
        cursor.setPosition(
            std::min<int>(static_cast<int>(shown.size()), AggrStatement->toPlainText().size()));
        AggrStatement->setTextCursor(cursor);
        return;
    }
    std::string message = "Aggregate file creation was successful.";
    for (const std::string& note : out.OverflowNotes)
        message += "\r\n" + note;
    Message(message, "Aggregate", kStyleInformation);
    accept();
}
