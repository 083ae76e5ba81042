/*
 * Gives an analysis form the callback that turns each shown result, together with the form's
 * current run choices, into a request for the results window.
 */
#include "analysis/window/forms/ResultsWindowDoor.h"

#include "analysis/output/ResultsWriter.h"
#include "analysis/window/forms/AnalysisForm.h"
#include "results/forms/ResultsForm.h"
#include "startup/Settings.h"

void ConnectResultsWindow(AnalysisForm& form) {
    form.ResultsViewer = [&form](const ShownResults& results) {
        const RunChoices& choices = form.CurrentRunChoices();
        // Made anew in each call, so that it is built from the settings of that moment.
        const ResultsWriter writer(Settings(), SettingsFile().LoginName);
        ResultsWindowRequest request;
        request.OutputPath = results.Path;
        request.GraphFilePath = writer.GraphFilePath();
        request.BatchRun = results.BatchRun;
        request.BatchToPrinter = results.BatchRun && choices.output == RunOutput::Printer;
        request.BatchTimerInterval = choices.batchTimerInterval;
        request.BatchResultsFile = choices.batchResultsFile;
        return ShowResultsWindow(request, &form);
    };
}
