#pragma once
// What the run loop needs from whoever started it: the analysis window on
// the desktop, the batch runner on the command line, the tests. On the
// desktop the loop runs on a worker thread and calls these from there; a
// window hands each call over to its own thread (and waits for an answer
// where there is one).

#include <cstdint>
#include <string>

#include "analysis/procedure/RunContext.h"

// One procedure's results, ready to be shown.
struct ShownResults {
    std::string Path;  // the results document; empty: the procedure wrote none
    int Procedure = 0; // its number in the procedure file
    bool BatchRun = false;
};

class RunFrontEnd {
public:
    virtual ~RunFrontEnd() = default;

    // The window's run state: the wait panel with its Stop button in place of
    // the procedure indicator, and back.
    virtual void EnterRunState() {}
    virtual void LeaveRunState() {}
    // The wait panel, hidden while a procedure's results are shown.
    virtual void ShowPleaseWait(bool shown) { (void)shown; }
    // The status caption: "Testing Procedure 2", "Processing Procedure 2",
    // "Formatting Batch File".
    virtual void Status(const std::string& caption) { (void)caption; }
    // Procedure n of the file and the records read so far.
    virtual void Progress(const RunProgress& progress) { (void)progress; }

    // A message box of the run (styles and answers as in base/Platform.h);
    // returns the button pressed.
    virtual int Message(const std::string& text, const std::string& title, int style) = 0;
    // A note that needs no answer (a procedure that could not run); the run
    // goes on.
    virtual void Notice(const std::string& text) { (void)text; }
    // A procedure that failed part-way (its results say why); the run goes
    // on.
    virtual void Failure(const std::string& text) { Notice(text); }
    // Selects characters [start, end) of the procedure text (0-based): the
    // line of a syntax error.
    virtual void SelectText(int64_t start, int64_t end) {
        (void)start;
        (void)end;
    }
    // Shows a procedure's results and returns when the user is done with
    // them: true to go on, false to end the run (Quit).
    virtual bool ShowResults(const ShownResults& results) = 0;
    // The prediction window after a procedure saved a model: 1 for one
    // predictor, 2 for several.
    virtual void ShowPrediction(int window) { (void)window; }
    // A RUN command chains to this procedure file: it becomes the file of the
    // window; its text, or false when it cannot be read.
    virtual bool LoadProcedureFile(const std::string& path, std::string& text) = 0;
    // At the end: the caret to the start of the last procedure processed
    // (0-based position in the procedure text).
    virtual void PlaceCaret(int64_t position) { (void)position; }
};
