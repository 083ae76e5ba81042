#pragma once
// Shows each procedure's results of an analysis window's run in the results
// window: interactive runs wait for the user there, batch runs step on by
// themselves after the batch delay.

class AnalysisForm;

void ConnectResultsWindow(AnalysisForm& form);
