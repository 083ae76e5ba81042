/*
 * Prepares, opens and closes the results document around one table. Start sets the paths and print
 * options, SetFont the font size and page measures, OpenResults begins the document, WriteHeading
 * adds the heading and font, and Finish closes it and writes the chart blocks. The order matters,
 * because later steps use the margins, zoom and font size that earlier ones stored. Failures are
 * reported through the run's error and a false result. Two free functions at the end give the
 * number and names of a variable.
 */
#include "analysis/procedures/frequencies/FrequencyFrame.h"

#include <algorithm>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/RtfText.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

// Keeps the size before SetFont can change it. The frame holds only a reference, so the run must
// outlive it.
FrequencyFrame::FrequencyFrame(RunContext& run) : run_(run), savedFontSize_(run.Settings.ResultsFontSize) {}

FrequencyFrame::~FrequencyFrame() {
    run_.Settings.ResultsFontSize = savedFontSize_;
}

ResultsWriter& FrequencyFrame::Writer() {
    return run_.Writer;
}

ResultsWriterState& FrequencyFrame::State() {
    return run_.Writer.State();
}

bool FrequencyFrame::Stopped() const {
    return run_.StopRequested();
}

// The name is checked before a path is built or the writer is initialised, so a refusal leaves the
// output path and print options as they were.
bool FrequencyFrame::Start() {
    ResultsWriter& writer = run_.Writer;
    // The results and graph files are named after the user; a name that is
    // no safe file name never becomes a path.
    if (!IsSafeLoginName(writer.LoginName())) {
        run_.Errors.Fail("The login name cannot be used in a file name.");
        return false;
    }
    State().OutputPath = JoinPath(run_.Settings.ProjectPath, writer.LoginName() + ".rtf");
    graphPath_ = writer.GraphFilePath();
    print_ = ParsePrintOptions(run_);
    writer.InitResultsWriter();
    return true;
}

void FrequencyFrame::SetFont(std::optional<double> zoom) {
    SettingsValues& settings = run_.Settings;
    // With no base pitch this reads the setting that SetFont itself overwrites below, so call it
    // once per frame: a zoom of 1.5 turns 10 into 15, and a second call would make it 22.
    const float basePitch = run_.PrintRun.BasePitch != 0 ? run_.PrintRun.BasePitch : settings.ResultsFontSize;
    const double factor = zoom ? *zoom : print_.zoom;
    fontSize_ = basePitch;
    // A zoomed size loses its fraction: 11 at 1.25 is 13.75 and becomes 13. A factor of 1 skips
    // this, so a base of 10.5 stays 10.5.
    if (factor != 1.0) fontSize_ = static_cast<float>(Int(static_cast<double>(basePitch) * factor));
    // A print pitch replaces both base and zoom. The floor of 1 below catches a zoom that rounds
    // down to 0.
    if (print_.pitch != 0) fontSize_ = static_cast<float>(print_.pitch);
    fontSize_ = std::max(fontSize_, 1.0f);
    settings.ResultsFontSize = fontSize_;

    ResultsWriterState& w = State();
    // Measured with the final size, so it has to follow the steps above.
    w.MeasuredLineHeight = run_.Writer.MeasureText("A", fontSize_, settings.PaperWidth);
    w.LineHeight = w.MeasuredLineHeight;
    w.PageBottom = settings.PaperHeight - print_.bottomMargin;
    w.PrintableWidth = settings.PaperWidth - print_.leftMargin - print_.rightMargin - 50;
}

bool FrequencyFrame::OpenResults() {
    ResultsWriter& writer = run_.Writer;
    run_.TakePageTexts();
    if (FileResult r = writer.OpenResultsFile(State().OutputPath); !r) {
        run_.Errors.Fail(r.error);
        Abandon();
        return false;
    }
    writer.PrintResults(
        writer.PageSetupRTF(print_.leftMargin, print_.rightMargin, print_.topMargin, print_.bottomMargin));
    return true;
}

void FrequencyFrame::WriteFont() {
    // RTF gives font sizes in half-points, so size 10 is written as 20.
    run_.Writer.PrintResults(BodyFontRTF(2.0 * fontSize_));
}

void FrequencyFrame::WriteHeading(const std::string& expandedTitle) {
    ResultsWriter& writer = run_.Writer;
    writer.ReplaceHeadingFields(expandedTitle);
    writer.PrintResults(State().PageHeadingRTF);
    // Comes after the heading, so the text below does not depend on the font the heading used.
    WriteFont();
}

// The results file is closed before the graph file is written. A failure in closing leaves the
// graph file untouched, while a graph failure leaves the results already closed.
bool FrequencyFrame::Finish(const std::vector<GraphBlock>& blocks) {
    ResultsWriter& writer = run_.Writer;
    writer.FinishLastPage();
    writer.PrintResults("}\r\n");
    if (FileResult r = writer.CloseResultsFile(); !r) {
        run_.Errors.Fail(r.error);
        return false;
    }
    GraphFileWriter graph(graphPath_);
    for (const GraphBlock& block : blocks)
        graph.Append(block);
    if (FileResult r = graph.Commit(); !r) {
        run_.Errors.Fail(r.error);
        return false;
    }
    return true;
}

bool FrequencyFrame::FinishWithMessage(const std::string& expandedTitle, const std::string& message) {
    if (!OpenResults()) return false;
    WriteHeading(expandedTitle);
    // Braces and backslashes are control characters in RTF, so the message is escaped.
    run_.Writer.PrintResults(EscapeRtfText(message));
    run_.Writer.EndLine();
    ResultsWriter& writer = run_.Writer;
    writer.FinishLastPage();
    writer.PrintResults("}\r\n");
    if (FileResult r = writer.CloseResultsFile(); !r) {
        run_.Errors.Fail(r.error);
        return false;
    }
    return true;
}

void FrequencyFrame::Abandon() {
    ResultsWriterState& w = State();
    w.OutputFile.reset();
    // Cleared with the file, so an error of the dropped document does not stay in the state.
    w.OutputStatus = FileResult{};
}

// An entry of 0, or a variable outside the list, means no original number: variable 12 is then
// "V12", but with an entry of 7 it is "V7".
std::string VariableNumberText(const RunContext& run, int variable) {
    const auto& numbers = run.Procedure.VarOriginalNumbers;
    int number = variable;
    if (variable >= 0 && static_cast<std::size_t>(variable) < numbers.size() &&
        numbers[static_cast<std::size_t>(variable)] != 0)
        number = numbers[static_cast<std::size_t>(variable)];
    return "V" + IntegerText(number);
}

VariableNames NamesOf(const RunContext& run, int variable, int labeling) {
    const CodebookTables& cb = run.Codebook;
    const bool known = variable >= 0 && variable < kCodebookTableSize;
    const std::string name = known ? cb.VarNames[static_cast<std::size_t>(variable)] : std::string();
    const std::string question = known ? cb.VarQuestions[static_cast<std::size_t>(variable)] : std::string();
    const std::string number = VariableNumberText(run, variable);
    VariableNames n;
    n.TitleText = !question.empty() ? question : !name.empty() ? name : number;
    n.ShortName = !name.empty() ? name : number;
    switch (labeling) {
    case 1:
        n.Label = question;
        break;
    case 2:
        n.Label = name;
        break;
    case 3:
        n.Label = number;
        break;
    default:
        break;
    }
    // Catches an unlisted labelling as well as a chosen text that is empty.
    if (n.Label.empty()) n.Label = n.TitleText;
    return n;
}
