#pragma once
// The doors between the program's windows (forms/WindowDoors.h), filled here
// where every window is known. The program fills them at start-up; the tests
// that open one window from another call the same function.

class AnalysisForm;

void FillWindowDoors();

// Shows each procedure's results of an analysis window's run in the results
// window: interactive runs wait for the user there, batch runs step on by
// themselves after the batch delay.
void ConnectResultsWindow(AnalysisForm& form);
