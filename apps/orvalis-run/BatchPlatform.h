#pragma once
// The platform services of a run without windows: messages go to standard
// error, questions take the answer given on the command line, and text is
// measured on real fonts by the document layer.

#include <string>

#include "base/Platform.h"
#include "document/QtTextMeasurer.h"

// Writes one message to standard error as "orvalis-run: text" (the text's
// lines joined, in UTF-8); errors and warnings say so.
void PrintMessage(const std::string& text, int style);

class StderrMessages : public MessageService {
public:
    // `questionAnswer`: what Yes/No questions are answered (kAnswerYes or kAnswerNo).
    explicit StderrMessages(int questionAnswer) : questionAnswer_(questionAnswer) {}
    int Show(const std::string& text, const std::string& title, int style) override;

private:
    int questionAnswer_;
};

// Installs the batch services for the life of the object.
class BatchPlatform {
public:
    explicit BatchPlatform(int questionAnswer);
    ~BatchPlatform();
    BatchPlatform(const BatchPlatform&) = delete;
    BatchPlatform& operator=(const BatchPlatform&) = delete;

    int QuestionAnswer() const { return questionAnswer_; }

private:
    int questionAnswer_;
    StderrMessages messages_;
    QtTextMeasurer measurer_;
};
