#include "utilities/datafiles/forms/UtilCheck.h"

#include <QLineEdit>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "study/CodebookFile.h"
#include "utilities/datafiles/DataCheck.h"
#include "utilities/datafiles/UtilityFiles.h"

UtilCheck::UtilCheck(QWidget* parent)
    : UtilityDialog(parent, QStringLiteral("Check Codebook & Data"), kCheckCodebookHelp) {
    setObjectName(QStringLiteral("UtilCheck"));
    CodebookName = AddNameRow(QStringLiteral("Name of Codebook"), QStringLiteral("CodebookName"),
                              BrowseKind::Open, QStringLiteral("Codebooks"), ".cod");
    DataName = AddNameRow(QStringLiteral("Name of Data File"), QStringLiteral("DataName"), BrowseKind::Open,
                          QStringLiteral("Data Files"), ".dat");
}

void UtilCheck::Browsed(QLineEdit* box, const std::string&) {
    if (box == CodebookName && DataName->text().isEmpty()) {
        const QString text = CodebookName->text();
        const int dot = text.lastIndexOf(QLatin1Char('.'));
        DataName->setText((dot < 0 ? text : text.left(dot)) + QStringLiteral(".dat"));
    }
}

namespace {

bool SaveCodebook(CodebookTables& cb, const std::string& path) {
    const FileResult written = ReplaceFile(path, CodebookFileText(cb));
    if (!written) ShowMessage("An error occured while saving the file.", "File Error", kStyleError);
    return written.ok;
}

} // namespace

void UtilCheck::OKButton_Click() {
    const std::optional<std::string> codebookPath =
        TakeName(CodebookName, ".cod", "Codebook name must be specified.", "Codebook Error", true);
    if (!codebookPath) return;
    auto cb = std::make_unique<CodebookTables>();
    std::string message;
    if (!LoadCodebook(*codebookPath, *cb, message)) {
        Message(message, "Codebook Error", kStyleError, CodebookName);
        return;
    }
    MakeNamesUniqueIn(*cb, 0);
    const ColumnCheck columns = CheckColumns(*cb);
    bool renumber = false;
    if (!columns.Contiguous) {
        renumber = Message("The starting columns for the variables are not contiguous.\r\n\r\n"
                           "Do you want to change the starting columns for the variables?",
                           "Codebook Warning", kStyleYesNo) != kAnswerNo;
    }
    auto renumbered = std::make_unique<CodebookTables>(*cb);
    if (renumber) RenumberColumns(*renumbered);
    const std::string savedPath = CodebookPathOf(*codebookPath);
    const std::string count = "\r\n\r\nThe codebook contains " + IntegerText(cb->VarCount) + " variables.";

    if (DataName->text().trimmed().isEmpty()) {
        if (!SaveCodebook(*renumbered, savedPath)) return;
        const std::string opening = renumber ? "Codebook starting columns have been adjusted."
                                    : columns.Contiguous
                                        ? "Codebook checked OK!"
                                        : "Codebook checked; the starting columns were left as they are.";
        Message(opening + count, "Codebook", kStyleInformation);
        accept();
        return;
    }
    const std::optional<std::string> dataPath =
        TakeName(DataName, ".dat", "Data file name must be specified.", "Data File Error", true);
    if (!dataPath) {
        // The codebook side is done whatever the data file is.
        SaveCodebook(*cb, savedPath);
        return;
    }
    DataCheckFindings findings;
    const int32_t recordLength = columns.RecordLength;
    TaskResult end = RunJob([&](TaskControl& control) {
        if (!CheckDataFile(*dataPath, recordLength, findings, message, control)) control.Fail(message);
    });
    if (end.End != TaskEnd::Completed) {
        SaveCodebook(*cb, savedPath);
        if (end.End == TaskEnd::Failed) Message(end.Error, "Data File Error", kStyleError, DataName);
        return;
    }
    bool repair = renumber;
    if (findings.AnyProblem()) {
        repair = Message(FindingsQuestion(findings), "Data File Error", kStyleYesNo) != kAnswerNo;
    }
    if (!repair) {
        // Without the repair the fields stay where they are, and so do the columns.
        SaveCodebook(*cb, savedPath);
        if (findings.AnyProblem())
            Message("The data file contains errors!", "Data File Error", kStyleInformation);
        else
            Message("The codebook and data file have been verified.", "Check Files", kStyleInformation);
        accept();
        return;
    }
    end = RunJob([&](TaskControl& control) {
        if (!RepairDataFile(*dataPath, recordLength, renumber ? cb.get() : nullptr,
                            renumber ? renumbered.get() : nullptr, message, control))
            control.Fail(message);
    });
    if (end.End != TaskEnd::Completed) {
        SaveCodebook(*cb, savedPath);
        Message(end.End == TaskEnd::Failed ? end.Error : "The data file was left as it was.",
                "Data File Error", kStyleError);
        return;
    }
    if (!SaveCodebook(*renumbered, savedPath)) return;
    if (!findings.AnyProblem()) {
        Message("Codebook starting columns have been adjusted and the data file was moved to them." + count,
                "Check Files", kStyleInformation);
        accept();
        return;
    }
    Message("The data file has been fixed.", "Data", kStyleInformation);
    ShowReport(RepairListing(*dataPath, recordLength, findings));
}
