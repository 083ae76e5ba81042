/*
 * Compares two data files described by one codebook and shows the differences as a report.
 * OKButton_Click resolves the three names and loads the codebook on the dialog's side, then hands
 * a filled request to a job; the outcome travels back through a shared object that the closing
 * callback reads. Each name or load failure returns before the job is started.
 */
#include "utilities/datafiles/forms/UtilCompare.h"

#include <QLineEdit>
#include <memory>

#include "base/HelpTopics.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "utilities/datafiles/DataCompare.h"
#include "utilities/datafiles/UtilityFiles.h"

UtilCompare::UtilCompare(QWidget* parent)
    : UtilityDialog(parent, QStringLiteral("Compare Two Data Files"), kCompareDataHelp) {
    setObjectName(QStringLiteral("UtilCompare"));
    FileNames[0] = AddNameRow(QStringLiteral("Name of Codebook"), QStringLiteral("FileNames0"),
                              BrowseKind::Open, QStringLiteral("Orvalis Codebooks"), ".cod");
    FileNames[1] = AddNameRow(QStringLiteral("Name of First Data File"), QStringLiteral("FileNames1"),
                              BrowseKind::Open, QStringLiteral("Orvalis Data Files"), ".dat");
    FileNames[2] = AddNameRow(QStringLiteral("Name of Second Data File"), QStringLiteral("FileNames2"),
                              BrowseKind::Open, QStringLiteral("Orvalis Data Files"), ".dat");
}

void UtilCompare::OKButton_Click() {
    const auto codebookPath =
        TakeName(FileNames[0], ".cod", "Codebook name must be specified.", "Codebook Error", true);
    if (!codebookPath) return;
    auto cb = std::make_unique<CodebookTables>();
    std::string message;
    if (!LoadCodebook(*codebookPath, *cb, message)) {
        Message(message, "Codebook Error", kStyleError, FileNames[0]);
        return;
    }
    CompareRequest request;
    // Box 0 holds the codebook, so the data files are boxes 1 and 2, in the order in which the
    // request names them.
    for (int i = 1; i <= 2; ++i) {
        const auto path =
            TakeName(FileNames[i], ".dat", "Data file name must be specified.", "Data File Error", true);
        if (!path) return;
        (i == 1 ? request.FirstPath : request.SecondPath) = *path;
    }
    // The texts of the boxes go along beside the resolved paths.
    request.FirstName = UtilityBytes(FileNames[1]->text());
    request.SecondName = UtilityBytes(FileNames[2]->text());
    request.Limit = Settings().CompareLimit;
    auto out = std::make_shared<CompareOutcome>();
    // Shared ownership lets the job's lambda be copied and keeps the tables alive after this
    // method returns.
    std::shared_ptr<const CodebookTables> codebook = std::move(cb);
    RunJob(
        [out, codebook, request](TaskControl& control) {
            *out = CompareDataFiles(*codebook, request, control);
            if (!out->Ok) control.Fail(out->Message);
        },
        [this, out](const TaskResult& end) {
            // A cancelled job ends silently; only a failed one is reported.
            if (end.End != TaskEnd::Completed) {
                if (end.End == TaskEnd::Failed) Message(end.Message, "Data File Error", kStyleError);
                return;
            }
            Message(out->Summary, "Compare Data Files", kStyleInformation);
            // Identical files leave nothing to show, so the dialog closes; otherwise it is not
            // accepted and the report follows.
            if (out->Identical) {
                accept();
                return;
            }
            ShowReport(out->Report);
        });
}
