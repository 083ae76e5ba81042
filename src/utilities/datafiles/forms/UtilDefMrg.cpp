#include "utilities/datafiles/forms/UtilDefMrg.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <memory>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "forms/QtPlatform.h"
#include "study/CodebookFile.h"
#include "utilities/datafiles/UtilityFiles.h"

UtilDefMrg::UtilDefMrg(QWidget* parent) : UtilityDialog(parent, QStringLiteral("Merge"), kMergeHelp) {
    setObjectName(QStringLiteral("UtilDefMrg"));
    auto* table = new QWidget(this);
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Codebooks of the Studies"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Data Files"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Common Variable"), this), 0, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (int s = 0; s < kMaxMergeStudies; ++s) {
        CodebookNames[s] = new QLineEdit(this);
        CodebookNames[s]->setObjectName(QStringLiteral("CodebookNames%1").arg(s));
        DataNames[s] = new QLineEdit(this);
        DataNames[s]->setObjectName(QStringLiteral("DataNames%1").arg(s));
        CommonVariables[s] = new QSpinBox(this);
        CommonVariables[s]->setObjectName(QStringLiteral("CommonVariables%1").arg(s));
        CommonVariables[s]->setRange(0, 2000);
        CommonVariables[s]->setSpecialValueText(QStringLiteral("none"));
        auto* browse = new QPushButton(QStringLiteral("..."), this);
        browse->setFixedWidth(32);
        browse->setAutoDefault(false);
        grid->addWidget(CodebookNames[s], s + 1, 0);
        grid->addWidget(DataNames[s], s + 1, 1);
        grid->addWidget(CommonVariables[s], s + 1, 2);
        grid->addWidget(browse, s + 1, 3);
        connect(browse, &QPushButton::clicked, this, [this, s] {
            const std::string picked = Browse(BrowseKind::Open, QStringLiteral("Orvalis Codebooks"), ".cod",
                                              CodebookNames[s]->text());
            if (picked.empty()) return;
            CodebookNames[s]->setText(ShapeBrowsed(picked, ".cod"));
            if (DataNames[s]->text().isEmpty()) {
                const QString text = CodebookNames[s]->text();
                DataNames[s]->setText(text.left(text.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".dat"));
            }
        });
    }
    Rows()->addWidget(table, 0, 0, 1, 2);
    NewCodebookName = AddNameRow(QStringLiteral("Name of New Codebook"), QStringLiteral("NewCodebookName"),
                                 BrowseKind::Save, QStringLiteral("Orvalis Codebooks"), ".cod");
    NewDataName = AddNameRow(QStringLiteral("Name of New Data File (empty: the codebook only)"),
                             QStringLiteral("NewDataName"), BrowseKind::Save,
                             QStringLiteral("Orvalis Data Files"), ".dat");
    FormatStatement = AddTextBox(QStringLiteral("Format Statement, such as (1) 1-5 (2) 2-9"),
                                 QStringLiteral("FormatStatement"));
}

void UtilDefMrg::OKButton_Click() {
    std::vector<std::unique_ptr<CodebookTables>> codebooks;
    MergeRequest request;
    const bool withData = !NewDataName->text().trimmed().isEmpty();
    for (int s = 0; s < kMaxMergeStudies; ++s) {
        if (CodebookNames[s]->text().trimmed().isEmpty()) continue;
        const auto path =
            TakeName(CodebookNames[s], ".cod", "Codebook name must be specified.", "Codebook Error", true);
        if (!path) return;
        auto cb = std::make_unique<CodebookTables>();
        std::string message;
        if (!LoadCodebook(*path, *cb, message)) {
            Message(message, "Codebook Error", kStyleError, CodebookNames[s]);
            return;
        }
        MergeInput input;
        input.Codebook = cb.get();
        input.CommonVariable = CommonVariables[s]->value();
        if (input.CommonVariable > cb->VarCount) {
            Message("Invalid common variable.", "Merge", kStyleError, CommonVariables[s]);
            return;
        }
        if (withData) {
            const auto data =
                TakeName(DataNames[s], ".dat", "Data file name must be specified.", "Data File Error", true);
            if (!data) return;
            input.DataPath = *data;
        }
        request.Studies.push_back(input);
        codebooks.push_back(std::move(cb));
    }
    if (request.Studies.size() < 2) {
        Message("At least two studies must be specified.", "Merge", kStyleError, CodebookNames[0]);
        return;
    }
    const auto newCodebook =
        TakeName(NewCodebookName, ".cod", "New codebook name must be specified.", "Codebook Error", false);
    if (!newCodebook) return;
    request.NewCodebookPath = *newCodebook;
    if (withData) {
        const auto newData =
            TakeName(NewDataName, ".dat", "New data file name must be specified.", "Data File Error", false);
        if (!newData) return;
        request.NewDataPath = *newData;
    }
    if (FormatStatement->toPlainText().trimmed().isEmpty()) {
        // Every variable of every study, for the user to look over.
        QString proposal;
        for (size_t s = 0; s < codebooks.size(); ++s)
            proposal += QStringLiteral("(%1) 1-%2 ").arg(s + 1).arg(codebooks[s]->VarCount);
        FormatStatement->setPlainText(proposal.trimmed());
        Message("Check the proposed format statement and press OK again.", "Merge", kStyleInformation,
                FormatStatement);
        return;
    }
    request.Statement = UtilityBytes(FormatStatement->toPlainText());
    MergeOutcome out;
    const TaskResult end = RunJob([&](TaskControl& control) {
        out = MergeStudies(request, control);
        if (!out.Ok) control.Fail(out.Message);
    });
    if (end.End != TaskEnd::Completed) {
        if (end.End == TaskEnd::Failed) Message("Merge Failed!\r\n\r\n" + end.Error, "Merge", kStyleError);
        return;
    }
    std::string message = "Merge was successful!\r\n\r\nThe new codebook contains " +
                          IntegerText(out.NewCodebook->VarCount) + " variables.";
    if (withData)
        message += "\r\nThe new data file contains " + IntegerText(out.RecordsWritten) + " records.";
    Message(message, "Merge", kStyleInformation);
    accept();
}
