#pragma once
// The platform services of a run without windows: messages go to standard
// error, questions take the answer given on the command line, and text is
// measured on real fonts by the document layer.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/Platform.h"
#include "document/QtTextMeasurer.h"

class QGuiApplication;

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

// Measures on real fonts through the document layer, starting the Qt
// application (and with it the platform plugin and the font set-up) at the
// first measurement: a run that measures nothing never pays for them. Used
// from the thread that runs the procedures, which is the program's main thread.
// The application is never taken down: it lasts until the process ends.
// Each width and line height is measured once per font and text and then
// answered from memory (headings, labels and column titles come back again
// and again); the fonts do not change during the process, so the answer is
// the very number the first measurement gave.
class LazyQtMeasurer : public TextMeasurer {
public:
    LazyQtMeasurer();
    ~LazyQtMeasurer() override;
    LazyQtMeasurer(const LazyQtMeasurer&) = delete;
    LazyQtMeasurer& operator=(const LazyQtMeasurer&) = delete;

    double TextWidth(std::string_view text, const FontSpec& font) override;
    double LineHeight(const FontSpec& font) override;

private:
    QtTextMeasurer& Measurer();

    std::unique_ptr<QGuiApplication> app_;
    std::unique_ptr<QtTextMeasurer> measurer_;
    std::mutex mutex_;
    // The font's key and the text (see the .cpp) to what was measured.
    std::unordered_map<std::string, double> widths_;
    std::unordered_map<std::string, double> lineHeights_;
    std::string key_; // reused for look-ups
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
    LazyQtMeasurer measurer_;
};
