/*
 * Verifies a codebook and, when one is named, its data file, and writes back what the user agrees
 * to change. OKButton_Click loads the codebook, makes its names unique and tests its columns, then
 * keeps two sets of tables: one with the columns as read, one that may be renumbered. Without a
 * data name it saves and ends there; otherwise a checking job runs, the user decides, and a
 * repairing job may follow. With a data file, the renumbered set is saved only after the repair
 * has completed, since columns and records must move together.
 */
#include "utilities/datafiles/forms/UtilCheck.h"

#include <QLineEdit>
#include <memory>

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
    // Proposed only while the data box is empty, so a name already entered survives browsing.
    // "survey.cod" gives "survey.dat"; a name without a dot just gets ".dat" appended.
    if (box == CodebookName && DataName->text().isEmpty()) {
        const QString text = CodebookName->text();
        const int dot = text.lastIndexOf(QLatin1Char('.'));
        DataName->setText((dot < 0 ? text : text.left(dot)) + QStringLiteral(".dat"));
    }
}

namespace {

// A failure has already been reported when this returns false, so callers add no message of their
// own.
bool SaveCodebook(CodebookTables& cb, const std::string& path) {
    const FileResult written = ReplaceFile(path, CodebookFileText(cb));
    if (!written) ShowMessage("An error occured while saving the file.", "File Error", kStyleError);
    return written.Ok;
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
    // Must come before the copy below, so that both sets of tables carry the same unique names
    // whichever is saved later.
    MakeNamesUniqueIn(*cb, 0);
    // Measured on the columns as read, because the data file is still laid out that way; its
    // RecordLength serves both the check and the repair.
    const ColumnCheck columns = CheckColumns(*cb);
    bool renumber = false;
    if (!columns.Contiguous) {
        renumber = Message("The starting columns for the variables are not contiguous.\r\n\r\n"
                           "Do you want to change the starting columns for the variables?",
                           "Codebook Warning", kStyleYesNo) != kAnswerNo;
    }
    // A second set, since the repair may need the old and the new columns side by side. When
    // renumber is false it stays equal to *cb.
    auto renumbered = std::make_unique<CodebookTables>(*cb);
    if (renumber) RenumberColumns(*renumbered);
    const std::string savedPath = CodebookPathOf(*codebookPath);
    const std::string count = "\r\n\r\nThe codebook contains " + IntegerText(cb->VarCount) + " variables.";

    if (DataName->text().trimmed().isEmpty()) {
        // With no data file there are no records to move, so new columns can be saved at once. A
        // failed save leaves the dialog open.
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
    // The check, the question and the repair: each job on the worker, the
    // dialog's part when it ends.
    struct Check {
        std::shared_ptr<CodebookTables> codebook, renumbered;
        std::string savedPath, dataPath, count;
        int32_t recordLength = 0;
        bool renumber = false;
        // Filled by the first job; afterwards the dialog words its question, picks its closing
        // message and builds the listing from it.
        DataCheckFindings findings;
        std::string message;
    };
    // Each lambda captures this pointer by value, so the state outlives the locals of
    // OKButton_Click. cb and renumbered are moved in and must not be used below.
    auto check = std::make_shared<Check>();
    check->codebook = std::move(cb);
    check->renumbered = std::move(renumbered);
    check->savedPath = savedPath;
    check->dataPath = *dataPath;
    check->count = count;
    check->recordLength = columns.RecordLength;
    check->renumber = renumber;
    RunJob(
        [check](TaskControl& control) {
            if (!CheckDataFile(check->dataPath, check->recordLength, check->findings, check->message,
                               control))
                control.Fail(check->message);
        },
        [this, check](const TaskResult& end) {
            // A cancelled check ends without a message, a failed one with its own. Either way the
            // codebook is saved with unique names and its columns as read.
            if (end.End != TaskEnd::Completed) {
                SaveCodebook(*check->codebook, check->savedPath);
                if (end.End == TaskEnd::Failed)
                    Message(end.Message, "Data File Error", kStyleError, DataName);
                return;
            }
            // Consent to renumber already covers moving the data, so a file without findings goes
            // to the repair unasked. With findings the second answer replaces the first: renumber
            // true followed by No gives repair false, and the columns stay.
            bool repair = check->renumber;
            if (check->findings.AnyProblem()) {
                repair =
                    Message(FindingsQuestion(check->findings), "Data File Error", kStyleYesNo) != kAnswerNo;
            }
            if (!repair) {
                // Without the repair the fields stay where they are, and so do the columns.
                SaveCodebook(*check->codebook, check->savedPath);
                if (check->findings.AnyProblem())
                    Message("The data file contains errors!", "Data File Error", kStyleInformation);
                else
                    Message("The codebook and data file have been verified.", "Check Files",
                            kStyleInformation);
                accept();
                return;
            }
            RunJob(
                [check](TaskControl& control) {
                    const bool renumber = check->renumber;
                    // Both tables are passed only when columns are to move; two nulls mean that
                    // the layout stays as it is.
                    if (!RepairDataFile(
                            check->dataPath, check->recordLength, renumber ? check->codebook.get() : nullptr,
                            renumber ? check->renumbered.get() : nullptr, check->message, control))
                        control.Fail(check->message);
                },
                [this, check](const TaskResult& end) {
                    if (end.End != TaskEnd::Completed) {
                        // The columns as read are saved, since the move to the new ones did not
                        // complete.
                        SaveCodebook(*check->codebook, check->savedPath);
                        Message(end.End == TaskEnd::Failed ? end.Message
                                                           : "The data file was left as it was.",
                                "Data File Error", kStyleError);
                        return;
                    }
                    if (!SaveCodebook(*check->renumbered, check->savedPath)) return;
                    // Without findings this point is reached only through renumber, so the message
                    // speaks of moved columns.
                    if (!check->findings.AnyProblem()) {
                        Message("Codebook starting columns have been adjusted and the data file was moved to "
                                "them." +
                                    check->count,
                                "Check Files", kStyleInformation);
                        accept();
                        return;
                    }
                    Message("The data file has been fixed.", "Data", kStyleInformation);
                    ShowReport(RepairListing(check->dataPath, check->recordLength, check->findings));
                });
        });
}
