/*
 * Fills the table returned by Doors() with functions that open the program's windows, so that one
 * window can open another through the table and need not know its class. Most of these functions
 * build a dialog on the stack, run it until it closes, and only then read its fields to answer the
 * caller. The analysis window and the find and replace dialogs are made on the heap instead,
 * because they outlive the call that makes them. FillWindowDoors has to run before a window uses a
 * door. ConnectResultsWindow works on a single analysis window and gives it the handlers for its
 * results and predictions.
 */
#include "ProgramDoors.h"

#include <QEventLoop>
#include <QTimer>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/regression/forms/MultiPredictionForm.h"
#include "analysis/procedures/regression/forms/SinglePredictionForm.h"
#include "analysis/window/forms/AnalysisForm.h"
#include "base/Paths.h"
#include "calculator/forms/CalcMenu.h"
#include "coding/CoderDoor.h"
#include "coding/forms/CodingEntryDialog.h"
#include "datamanager/DesignFormFiles.h"
#include "datamanager/forms/DBMForm.h"
#include "design/codebook/forms/DesignCopyVar.h"
#include "design/codebook/forms/DesignFindDlg.h"
#include "design/codebook/forms/DesignFont.h"
#include "design/codebook/forms/DesignGrid.h"
#include "design/codebook/forms/DesignPrint.h"
#include "design/codebook/forms/DesignSpell.h"
#include "email/forms/EmailWindows.h"
#include "forms/WindowDoors.h"
#include "forms/WindowPlacement.h"
#include "results/forms/ChartDialogs.h"
#include "results/forms/ResultsForm.h"
#include "startup/Settings.h"
#include "startup/forms/DownloadUpdates.h"
#include "utilities/datafiles/forms/ChangeFormat.h"
#include "utilities/datafiles/forms/UtilAggr.h"
#include "utilities/datafiles/forms/UtilCheck.h"
#include "utilities/datafiles/forms/UtilCompare.h"
#include "utilities/datafiles/forms/UtilConcatenate.h"
#include "utilities/datafiles/forms/UtilCurrency.h"
#include "utilities/datafiles/forms/UtilDate.h"
#include "utilities/datafiles/forms/UtilDefMrg.h"
#include "utilities/datafiles/forms/UtilOddMR.h"
#include "utilities/datafiles/forms/UtilQuickCodebook.h"
#include "utilities/datafiles/forms/UtilSampling.h"
#include "utilities/datafiles/forms/UtilSelect.h"
#include "utilities/importexport/forms/UtilImpExpDlg.h"
#include "websurvey/filemanager/forms/FileManagerWindow.h"
#include "websurvey/hosting/forms/ZovezuvTransfer.h"
#include "websurvey/publish/forms/ClientTransfer.h"
#include "websurvey/publish/forms/ServerSetup.h"
#include "websurvey/script/forms/SurveyScriptPanel.h"

namespace {

// The window of a utility on the analysis window's Utilities menu, modal over
// `parent`; false when this version has none (the menu says so).
bool OpenUtilityWindow(QWidget* parent, const UtilityRequest& request) {
    // A case answers true once its window has closed, however the user closed it: the answer says
    // that the utility has a window, not that it did its work.
    switch (request.utility) {
    case AnalysisUtility::Import:
    case AnalysisUtility::Export:
        OpenImportExportDialog(parent, request.importExport);
        return true;
    case AnalysisUtility::Concatenate:
        // The dialog is a temporary that lives until the end of the full expression, so it exists
        // for the whole of exec(). The comma operator then drops exec()'s result and returns true.
        // The one-line cases below work the same way.
        return UtilConcatenate(parent).exec(), true;
    case AnalysisUtility::MergeVariables:
        return UtilDefMrg(parent).exec(), true;
    case AnalysisUtility::Aggregate:
        return UtilAggr(parent).exec(), true;
    case AnalysisUtility::QuickCodebook:
        return UtilQuickCodebook(parent).exec(), true;
    case AnalysisUtility::CheckCodebook:
        return UtilCheck(parent).exec(), true;
    case AnalysisUtility::RandomNumbers:
        // Random numbers and random digit dialing share one window; the flag alone tells them
        // apart.
        return UtilSampling(parent, false).exec(), true;
    case AnalysisUtility::RandomDigitDialing:
        return UtilSampling(parent, true).exec(), true;
    case AnalysisUtility::SelectRecords:
        return UtilSelect(parent).exec(), true;
    case AnalysisUtility::CompareData:
        return UtilCompare(parent).exec(), true;
    case AnalysisUtility::Currency:
        return UtilCurrency(parent).exec(), true;
    case AnalysisUtility::Calculator: {
        // This dialog needs a name, unlike the others, because it must be placed over the parent
        // before exec() shows it.
        CalcMenu menu(parent);
        menu.PlaceOver(parent->geometry());
        menu.exec();
        return true;
    }
    case AnalysisUtility::Dates:
        return UtilDate(parent).exec(), true;
    case AnalysisUtility::MultipleResponse:
        return UtilOddMR(parent).exec(), true;
    }
    return false;
}

// Both handlers set here are stored in the form itself, so the form pointer they hold is used only
// while the form exists. Showing the window is left to the caller.
QMainWindow* NewAnalysisWindow(QWidget* parent) {
    auto* form = new AnalysisForm(parent);
    ConnectResultsWindow(*form);
    form->UtilityWindows = [form](const UtilityRequest& request) { return OpenUtilityWindow(form, request); };
    return form;
}

// Blocks like a dialog's exec(), although the form is no dialog run that way: a local event loop
// holds this function until the window is gone, which also keeps alive the locals that the lambdas
// refer to.
void RunDataManager(QWidget* parent, const std::string& dataFile) {
    // Declared before the form, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the form goes first.
    DesignFormFiles files;
    DBMForm form(&files, parent);
    form.setWindowModality(Qt::ApplicationModal);
    form.setGeometry(parent->geometry());
    // The parent's state is looked at when the window shows, not when this function starts,
    // because a file may take a while to open in between.
    const auto show = [&form, parent] {
        if (parent->isMaximized())
            form.showMaximized();
        else
            form.show();
    };
    // The data file opens (on the window's worker) before the window shows.
    form.FileToOpen = dataFile;
    // Tells the poll below which of its two phases it is in: waiting for the file to open, or
    // waiting for the window to close. Without a file the first phase is skipped.
    bool shown = dataFile.empty();
    if (shown)
        show();
    else
        form.DBMFileOpen();
    QEventLoop loop;
    QTimer poll;
    // Runs every 20 ms. While the file opens it does nothing; after that it either gives up on a
    // cancelled form choice or shows the window, so any other end of the opening shows it too.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&form, &loop, &shown, &show] {
        if (!shown) {
            if (form.Opening()) return;
            // No form chosen for the file it was opened for: an empty window would be all that is left.
            if (form.FormChoiceCancelled) return loop.quit();
            shown = true;
            show();
            return;
        }
        // A minimised window still counts as visible in Qt, so only closing or hiding it ends the
        // loop.
        if (!form.isVisible()) loop.quit();
    });
    poll.start(20);
    loop.exec();
}

void ShowGraphCreationSettings(QWidget* parent) {
    GraphLayout dialog(parent);
    // The size must be final before the dialog is centred, or it would be centred for the wrong
    // size.
    dialog.adjustSize();
    CentreOnScreen(&dialog);
    dialog.exec();
}

// The exchange carries values both ways. The current variable and the lock only go in, the row to
// return to only comes out, and the study name, project path and data file flag go both ways.
void ShowCodebookGrid(QWidget* parent, CodebookGridExchange& exchange) {
    DesignGrid grid(parent);
    grid.StudyName = exchange.StudyName;
    grid.ProjectPath = exchange.ProjectPath;
    grid.CurrentVariable = exchange.CurrentVariable;
    grid.CodebookLocked = exchange.CodebookLocked;
    grid.DataFileExists = exchange.DataFileExists;
    // Only the state is set here, since exec() does the showing.
    if (parent->isMaximized())
        grid.setWindowState(Qt::WindowMaximized);
    else
        grid.setGeometry(parent->geometry());
    grid.exec();
    // Copied back however the grid was closed; exec()'s result is not looked at.
    exchange.StudyName = grid.StudyName;
    exchange.ProjectPath = grid.ProjectPath;
    exchange.DataFileExists = grid.DataFileExists;
    exchange.GridReturnRow = grid.GridReturnRow;
}

void PrintCodebook(QWidget* parent, const std::string& studyName) {
    DesignPrint dialog(parent);
    dialog.StudyName = studyName;
    dialog.exec();
}

// Nothing here tells an accepted dialog from a cancelled one: the caller gets the dialog's fields
// as they stand when it closes.
FormCopyChoice ChooseFormCopy(QWidget* parent, const std::string& studyName, const std::string& projectPath) {
    DesignCopyVar dialog(parent, studyName, projectPath);
    dialog.exec();
    return {dialog.CopyToFormSelection, dialog.FormName, dialog.FormPath};
}

bool ChooseSystemFonts(QWidget* parent) {
    DesignFont dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}

void CheckSpelling(QWidget* parent) {
    DesignSpell dialog(parent);
    dialog.exec();
}

// The open Find (or Replace) dialog of the window; none when closed.
SearchDialogBase* OpenSearchDialog(QWidget* w, bool replace) {
    // Finds the dialogs because ShowFindReplace makes them with this window as parent. Invisible
    // ones are passed over, so a closed dialog that still exists is not used again.
    for (SearchDialogBase* d : w->findChildren<SearchDialogBase*>()) {
        const bool isReplace = qobject_cast<DesignReplaceDlg*>(d) != nullptr;
        if (isReplace == replace && d->isVisible()) return d;
    }
    return nullptr;
}

// Find and Replace are looked up separately, so one of each can be open. A dialog that is reused
// keeps the text edit it was made with; the text argument counts only for a new one.
void ShowFindReplace(QWidget* w, QTextEdit* text, bool replace, bool fresh) {
    SearchDialogBase* dialog = OpenSearchDialog(w, replace);
    if (dialog && fresh) {
        dialog->close();
        dialog = nullptr;
    }
    if (!dialog) {
        if (replace)
            dialog = new DesignReplaceDlg(w, text);
        else
            dialog = new DesignFindDlg(w, text);
    }
    // show() returns at once, unlike exec(). Raising and activating matter for a reused dialog,
    // which may lie behind other windows.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void FillWindowDoors() {
    WindowDoorTable& doors = Doors();
    doors.NewAnalysisWindow = NewAnalysisWindow;
    doors.RunDataManager = RunDataManager;
    doors.ShowResults = ShowResultsWindow;
    doors.DownloadUpdates = ShowDownloadUpdates;
    doors.GraphCreationSettings = ShowGraphCreationSettings;
    doors.CodebookGrid = ShowCodebookGrid;
    doors.CodebookPrint = PrintCodebook;
    doors.FormCopy = ChooseFormCopy;
    doors.SystemFonts = ChooseSystemFonts;
    doors.SpellCheck = CheckSpelling;
    doors.FindReplace = ShowFindReplace;
    // A FREQUENCIES run with OE=Y or OE=C opens the coder through this door.
    static QtCoderDoor coderDoor;
    // The coder door is static because its address is used after this function returns; a second
    // call installs the same object again.
    InstallCoderDoor(&coderDoor);
    doors.EmailWindows = OpenEmailWindow;
    doors.ServerSetup = OpenServerSetup;
    doors.ServerSetupForDomain = OpenServerSetupForDomain;
    doors.OwnServerTransfer = OpenOwnServerTransfer;
    // A cancelled dialog gives nullopt, which the caller can tell from an accepted dialog with an
    // empty list.
    doors.DataFilesToAdjust =
        [](QWidget* parent, const std::string& studyDataFile) -> std::optional<std::vector<std::string>> {
        ChangeFormat dialog(parent, studyDataFile);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.Files;
    };
    FillSurveyDoors();
    FillHostingDoors();
    FillFileManagerDoors();
    doors.ImportExport = [](QWidget* parent, bool exporting, bool webImportOnly) {
        ImportExportLayout layout = ArrangeImportExport(exporting);
        if (webImportOnly) {
            layout.webImportOnly = true;
            layout.caption = "Import Internet File Into Orvalis";
            layout.fileNameLabel = "Name of Internet File to Import:";
        }
        OpenImportExportDialog(parent, layout);
    };
}

void ConnectResultsWindow(AnalysisForm& form) {
    // The run choices are read each time results are shown, not when the handler is connected, so
    // they are those of the current run. The handler refers to the form that stores it.
    form.ResultsViewer = [&form](const ShownResults& results) {
        const RunChoices& choices = form.CurrentRunChoices();
        // Needed only for the path of the graph file, which it works out from the settings and the
        // login name.
        const ResultsWriter writer(Settings(), SettingsFile().LoginName);
        ResultsWindowRequest request;
        request.OutputPath = results.Path;
        request.GraphFilePath = writer.GraphFilePath();
        request.BatchRun = results.BatchRun;
        // True only for a batch run sent to the printer; an interactive run with printer output
        // gives false.
        request.BatchToPrinter = results.BatchRun && choices.output == RunOutput::Printer;
        request.BatchTimerInterval = choices.batchTimerInterval;
        request.BatchResultsFile = choices.batchResultsFile;
        // The door is looked up at each call, so one filled or replaced after connecting is used.
        // With no door filled, the answer is true and no window opens.
        return Doors().ShowResults ? Doors().ShowResults(request, &form) : true;
    };
    // The prediction window of the model file the procedure wrote.
    form.PredictionViewer = [&form](int window) {
        // For the login name Ann this is Ann-Predict in the project folder.
        const std::string path = JoinPath(Settings().ProjectPath, SettingsFile().LoginName + "-Predict");
        // 1 picks the single prediction window; every other number picks the multiple one.
        if (window == 1) {
            SinglePredictionForm prediction(path, &form);
            prediction.exec();
        } else {
            MultiPredictionForm prediction(path, &form);
            prediction.exec();
        }
    };
}
