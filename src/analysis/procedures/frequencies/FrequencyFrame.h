#pragma once
// What every FREQUENCIES pass does around its table: the user's results and
// graph files, the print options, the table's font size and page, the
// results document's start (page set-up, heading, font) and end, the graph
// file, and the way a pass ends early. A stopped or failed pass drops its
// unfinished document, so the files of the pass before stay as they were.
//
// The font size of the pass is the run's for this pass only: the run's
// ResultsFontSize setting is put back when the frame ends, so a zoom or a
// one-off PI never carries into the next pass or procedure.

#include <optional>
#include <string>
#include <vector>

#include "analysis/options/PrintOptions.h"
#include "analysis/output/GraphFileWriter.h"

class RunContext;
class ResultsWriter;
struct ResultsWriterState;

class FrequencyFrame {
public:
    explicit FrequencyFrame(RunContext& run);
    ~FrequencyFrame();
    FrequencyFrame(const FrequencyFrame&) = delete;
    FrequencyFrame& operator=(const FrequencyFrame&) = delete;

    // The results and graph paths and the print options; false (with the
    // run's error set) when the user's name cannot name a file.
    bool Start();
    // The table's font size: the results size, zoomed (by `zoom` when the
    // procedure gives one, else by the print options' zoom) or the PI size;
    // then the line height and the page.
    void SetFont(std::optional<double> zoom);
    // Starts the results document: page set-up; false (error set) when the
    // file cannot be opened.
    bool OpenResults();
    // The page heading of the title and the font line.
    void WriteHeading(const std::string& expandedTitle);
    void WriteFont();
    // FinishLastPage, the closing "}", the file put in place, then the graph
    // blocks; false (error set) when a file cannot be written.
    bool Finish(const std::vector<GraphBlock>& blocks);
    // A results document holding only `message` (a pass that cannot make its
    // table); no graph blocks.
    bool FinishWithMessage(const std::string& expandedTitle, const std::string& message);
    // Drops the unfinished document (stop or failure).
    void Abandon();

    float FontSize() const { return fontSize_; }
    const PrintOptions& Print() const { return print_; }
    ResultsWriter& Writer();
    ResultsWriterState& State();
    bool Stopped() const;

private:
    RunContext& run_;
    PrintOptions print_;
    float fontSize_ = 10;
    float savedFontSize_ = 0;
    std::string graphPath_;
};

// The "V" number of a variable as the user knows it.
std::string VariableNumberText(const RunContext& run, int variable);

// How FREQUENCIES names a variable.
struct VariableNames {
    std::string Label;     // by LB, falling back on question, name, number
    std::string ShortName; // name, else number text
    std::string TitleText; // question, else name, else number text
};
VariableNames NamesOf(const RunContext& run, int variable, int labeling);
