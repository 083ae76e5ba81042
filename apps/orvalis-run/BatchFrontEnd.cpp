/*
 * Shows a run's state on standard error and answers its questions without a user. Status only
 * stores the caption; Progress builds the terminal line from it, and lineShown_ remembers that the
 * line is on screen. Message, Notice and Failure clear that line first, so their text does not run
 * on from it.
 */
#include "orvalis-run/BatchFrontEnd.h"

#include <cstdio>

#include "base/Platform.h"
#include "base/SafeFile.h"
#include "orvalis-run/BatchPlatform.h"

BatchFrontEnd::BatchFrontEnd(int questionAnswer, bool showProgress)
    : questionAnswer_(questionAnswer), showProgress_(showProgress) {}

BatchFrontEnd::~BatchFrontEnd() {
    ClearProgress();
}

void BatchFrontEnd::ClearProgress() {
    if (!lineShown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    lineShown_ = false;
}

void BatchFrontEnd::Status(const std::string& caption) {
    caption_ = caption;
}

void BatchFrontEnd::Progress(const RunProgress& progress) {
    if (!showProgress_) return;
    // The return and the erase code replace the old line, even by a shorter one: "Run (procedure 2
    // of 5): 1200 records read".
    std::string line = "\r\x1b[K" + caption_;
    if (progress.ProcedureCount > 0)
        line += " (procedure " + std::to_string(progress.Procedure) + " of " +
                std::to_string(progress.ProcedureCount) + ")";
    if (progress.RecordsRead > 0) line += ": " + std::to_string(progress.RecordsRead) + " records read";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    lineShown_ = true;
}

int BatchFrontEnd::Message(const std::string& text, const std::string& title, int style) {
    ClearProgress();
    // The command shows a syntax error with its procedure and line itself.
    if (title != "Syntax Error") PrintMessage(text, style);
    // The low four bits hold the kind of question: style 0x24 gives 4, so questionAnswer_ is
    // returned.
    const int kind = style & 0x0F;
    if (kind == 3 || kind == 4) return questionAnswer_;
    return DefaultMessageAnswer(style);
}

void BatchFrontEnd::Notice(const std::string& text) {
    ClearProgress();
    PrintMessage(text, kStyleWarning);
}

void BatchFrontEnd::Failure(const std::string& text) {
    ClearProgress();
    PrintMessage(text, kStyleError);
}

bool BatchFrontEnd::ShowResults(const ShownResults& results) {
    (void)results;
    return true;
}

bool BatchFrontEnd::LoadProcedureFile(const std::string& path, std::string& text) {
    return ReadWholeFile(path, text);
}
