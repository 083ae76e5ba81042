#pragma once
// Results documents and graph files as the procedures write them: the demo
// procedure file (listings, descriptive statistics, frequencies, crosstabs)
// is run once through the run loop, and each procedure's results document
// and graph file are kept for the window tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTest.h"

class ResultsForm;

struct ProcedureOutput {
    int Procedure = 0;
    std::string Kind;      // "LIST", "DESCRIPTIVE", "FREQUENCIES", "CROSSTABS"
    std::string Results;   // a copy of its results document
    std::string GraphFile; // a copy of its graph file; empty when it wrote none
};

// The outputs of the demo run (made on first use).
const std::vector<ProcedureOutput>& DemoOutputs();
// The same run with the three-dimensional chart types chosen.
const std::vector<ProcedureOutput>& DemoOutputs3D();
// The same run with its pages numbered (each page's footer marks its number).
const std::vector<ProcedureOutput>& DemoOutputsNumbered();
// A banner table of the demo study whose rows end its pages, pages numbered
// (its Kind is empty).
const std::vector<ProcedureOutput>& BannerOutputsNumbered();
// The first output of a kind.
const ProcedureOutput& DemoOutput(const std::string& kind);
// A folder for the tests' own files (lives as long as the test program).
std::string ScratchFolder();

// The window's reads and writes run on its worker: these start one and wait
// for its end (a long document's reading up to `milliseconds`, a deadline
// that only a hang reaches). True when the document was opened or saved.
bool WaitForFileJob(ResultsForm& form);
bool OpenAndWait(ResultsForm& form, const std::string& path, int milliseconds = kWaitMilliseconds);
bool SaveAndWait(ResultsForm& form, const std::string& path);
bool SaveButtonAndWait(ResultsForm& form);
// Sets the zoom as a user does (View > Zoom's item `menuItem`, or with none
// the percent typed into the box) and lays the document out to its end.
::testing::AssertionResult ZoomAndLayOutWhole(ResultsForm& form, int percent, int menuItem);
