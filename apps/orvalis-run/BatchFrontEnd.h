#pragma once
// The run loop's front end on a terminal: messages on standard error, the
// procedure and the records read on one line that keeps being rewritten
// (only when standard error is a terminal), results taken in without
// waiting.

#include <string>

#include "analysis/run/RunFrontEnd.h"

class BatchFrontEnd : public RunFrontEnd {
public:
    // `questionAnswer`: kAnswerYes or kAnswerNo for the merge question.
    BatchFrontEnd(int questionAnswer, bool showProgress);
    ~BatchFrontEnd() override;

    void Status(const std::string& caption) override;
    void Progress(const RunProgress& progress) override;
    int Message(const std::string& text, const std::string& title, int style) override;
    void Notice(const std::string& text) override;
    void Failure(const std::string& text) override;
    bool ShowResults(const ShownResults& results) override;
    bool LoadProcedureFile(const std::string& path, std::string& text) override;

    // Clears the progress line before other output.
    void ClearProgress();

private:
    int questionAnswer_;
    bool showProgress_;
    bool lineShown_ = false;
    std::string caption_;
};
