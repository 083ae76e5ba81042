/*
 * Carries a procedure's run from its options to the finished results and graph files. Start reads
 * the options and sets the font and page measures; OpenResults, WriteHeading and Finish then
 * follow in that order, with the procedure's own output before Finish. All of them work on the
 * run's shared writer, settings and error record. A run that is stopped is discarded, while a
 * failure can either discard the results or end them with a message, depending on the method
 * called.
 */
#include "analysis/procedures/ProcedureFrame.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "base/MessageText.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/RtfText.h"
#include "startup/Settings.h"

// The font size is saved here because SetFont later overwrites it in the shared settings.
ProcedureFrame::ProcedureFrame(RunContext& run, const OptionTableDef& table, ProcedureFrameStyle style)
    : run_(run), table_(table), style_(std::move(style)), savedFontSize_(run.Settings.ResultsFontSize) {}

// Without FontSizeForPassOnly the changed size stays in the settings after this object is gone.
ProcedureFrame::~ProcedureFrame() {
    if (style_.FontSizeForPassOnly) run_.Settings.ResultsFontSize = savedFontSize_;
}

ResultsWriter& ProcedureFrame::Writer() {
    return run_.Writer;
}

ResultsWriterState& ProcedureFrame::State() {
    return run_.Writer.State();
}

bool ProcedureFrame::Stopped() const {
    return run_.StopRequested();
}

bool ProcedureFrame::Start(const ReadProcedureOptions& readOptions) {
    ResultsWriter& writer = run_.Writer;
    run_.Procedure.ProcedureCode = std::string(table_.ProcedureCode);
    // The results and graph files are named after the user; a name that is
    // no safe file name never becomes a path.
    if (!IsSafeLoginName(writer.LoginName())) {
        run_.Errors.Fail("The login name cannot be used in a file name.");
        return false;
    }
    State().OutputPath = JoinPath(run_.Settings.ProjectPath, writer.LoginName() + ".rtf");
    graphPath_ = writer.GraphFilePath();
    // Parsed before the procedure's own options, whose reader receives them, and before SetFont,
    // which needs the pitch and margins.
    print_ = ParsePrintOptions(run_);
    writer.InitResultsWriter();
    std::optional<double> zoom;
    if (readOptions)
        zoom = readOptions(print_,
                           {StoredOptions(), run_.Procedure.ProcedureOptions, run_.Settings.LocalZoom != 0});
    // A zoom from the procedure's reader wins; without a reader or an answer the print options'
    // zoom holds.
    zoom_ = zoom ? *zoom : print_.zoom;
    // The silent Options check stores the options marked "!" as the
    // procedure's defaults; this procedure's options are read already.
    LoadOptionsDialogSilently(run_, std::string(table_.ProcedureCode));
    SetFont();
    return true;
}

const std::string& ProcedureFrame::StoredOptions() const {
    return run_.Settings.DefaultOptions[static_cast<std::size_t>(table_.DefaultOptionsIndex)];
}

bool ProcedureFrame::OpenCases(CaseReader& cases) {
    if (cases.Open()) return true;
    run_.Errors.Fail(cases.Error());
    return false;
}

// Works out the table font size from the base pitch, the zoom and the print options, then the line
// height and page limits from that size. It needs zoom_ and print_ to be set.
void ProcedureFrame::SetFont() {
    SettingsValues& settings = run_.Settings;
    const float basePitch = run_.PrintRun.BasePitch != 0 ? run_.PrintRun.BasePitch : settings.ResultsFontSize;
    fontSize_ = basePitch;
    if (zoom_ != 1.0) {
        const double zoomed = static_cast<double>(basePitch) * zoom_;
        // A zoomed size is cut to whole points: 10 at 0.75 gives 7.5, so 7. An unzoomed size keeps
        // its fraction.
        fontSize_ = static_cast<float>(style_.Rounding == ZoomRounding::Down ? Int(zoomed) : Fix(zoomed));
    }
    // A pitch given in the print options replaces the zoomed size altogether.
    if (print_.pitch != 0) fontSize_ = static_cast<float>(print_.pitch);
    // A small zoom can cut the size to 0, as 3 at 0.25 does, and this raises it to 1.
    if (style_.AtLeastOnePoint) fontSize_ = std::max(fontSize_, 1.0f);
    // The tables' size is the results font's for this procedure.
    settings.ResultsFontSize = fontSize_;

    ResultsWriterState& w = State();
    w.MeasuredLineHeight = run_.Writer.MeasureText("A", fontSize_, settings.PaperWidth);
    w.LineHeight = w.MeasuredLineHeight;
    w.PageBottom = settings.PaperHeight - print_.bottomMargin;
    w.PrintableWidth = settings.PaperWidth - print_.leftMargin - print_.rightMargin - 50;
}

// The page setup goes out first, before any heading. open_ is set once the file is open, and
// FailInResults relies on it to choose how to report.
bool ProcedureFrame::OpenResults() {
    ResultsWriter& writer = run_.Writer;
    run_.TakePageTexts();
    if (FileResult r = writer.OpenResultsFile(State().OutputPath); !r) {
        run_.Errors.Fail(r.Message);
        Discard();
        return false;
    }
    writer.PrintResults(
        writer.PageSetupRTF(print_.leftMargin, print_.rightMargin, print_.topMargin, print_.bottomMargin));
    open_ = true;
    return true;
}

void ProcedureFrame::WriteFont() {
    run_.Writer.PrintResults(BodyFontRTF(2.0 * fontSize_));
}

void ProcedureFrame::WriteHeading(const std::string& expandedTitle) {
    ResultsWriter& writer = run_.Writer;
    writer.ReplaceHeadingFields(expandedTitle);
    writer.PrintResults(State().PageHeadingRTF);
    // Written after the heading so that the text below it starts in the table font, whatever codes
    // the heading holds.
    WriteFont();
}

bool ProcedureFrame::FinishResults() {
    ResultsWriter& writer = run_.Writer;
    writer.FinishLastPage();
    writer.PrintResults(style_.DocumentEnd);
    // Cleared before the close is tried, so even a failed close leaves the document marked as no
    // longer open.
    open_ = false;
    if (FileResult r = writer.CloseResultsFile(); !r) {
        run_.Errors.Fail(r.Message);
        return false;
    }
    return true;
}

// The graph file is committed after the results file has closed without error, so failed results
// leave no new graph file. If the commit itself fails, the results file is already complete and
// stays.
bool ProcedureFrame::Finish(const std::vector<GraphBlock>& blocks) {
    if (!FinishResults()) return false;
    GraphFileWriter graph(graphPath_);
    for (const GraphBlock& block : blocks)
        graph.Append(block);
    if (FileResult r = graph.Commit(); !r) {
        run_.Errors.Fail(r.Message);
        return false;
    }
    return true;
}

// Needs an open document; FinishWithMessage opens one itself and writes the heading first.
bool ProcedureFrame::FinishAfterMessage(const std::string& message) {
    run_.Writer.EndLine();
    run_.Writer.PrintResults(EscapeRtfMessage(message));
    run_.Writer.EndLine();
    return FinishResults();
}

bool ProcedureFrame::FinishWithMessage(const std::string& expandedTitle, const std::string& message) {
    if (!OpenResults()) return false;
    WriteHeading(expandedTitle);
    run_.Writer.PrintResults(EscapeRtfMessage(message));
    run_.Writer.EndLine();
    return FinishResults();
}

void ProcedureFrame::Discard() {
    run_.Writer.Discard();
    open_ = false;
}

bool ProcedureFrame::Room(int lines) const {
    return run_.Writer.RoomForLines(lines);
}

// The comparison is strict: from position 1000, 5 lines of 200 end exactly at a bottom of 2000 and
// do not fit.
bool ProcedureFrame::RoomBelow(int lines) const {
    const ResultsWriterState& w = run_.Writer.State();
    if (w.EcologyFlag != 0) return true;
    const int64_t bottom = static_cast<int64_t>(w.PageBottom) - w.FootnoteHeight;
    return static_cast<int64_t>(w.PagePosition) + static_cast<int64_t>(lines) * w.LineHeight < bottom;
}

// True lets the procedure go on. Otherwise the results are already discarded and the caller has to
// return; a stop records no error, a failure does.
bool ProcedureFrame::EndOfPass(CaseEnd end, const std::string& error) {
    switch (end) {
    case CaseEnd::Finished:
        return true;
    case CaseEnd::Failed:
        run_.Errors.Fail(error);
        break;
    case CaseEnd::Stopped:
        break;
    }
    Discard();
    return false;
}

// True means the document is gone, so the caller must write nothing more.
bool ProcedureFrame::DiscardWhenStopped() {
    if (!run_.StopRequested()) return false;
    Discard();
    return true;
}

void ProcedureFrame::FailInResults(const std::string& message) {
    if (open_) {
        FinishAfterMessage(message);
    } else {
        FinishWithMessage(State().ExpandedTitle, message);
    }
}

// Unlike EndOfPass, a failed pass keeps the results file and ends it with the error text, besides
// recording the error. A stop still discards it.
bool ProcedureFrame::EndOfPassInResults(CaseEnd end, const std::string& error) {
    switch (end) {
    case CaseEnd::Finished:
        return true;
    case CaseEnd::Failed:
        FailInResults(error);
        run_.Errors.Fail(error);
        break;
    case CaseEnd::Stopped:
        Discard();
        break;
    }
    return false;
}

void ProcedureFrame::FailInResultsKeepingMessage(const std::string& message) {
    // Sets the error text directly, without calling Fail for it.
    run_.Errors.ErrorMessage = message;
    FailInResults(message);
}

// Sets these two choices and leaves the rest of the style at its defaults.
ProcedureFrameStyle FrameStyleOf(ZoomRounding rounding, bool fontSizeForPassOnly) {
    ProcedureFrameStyle style;
    style.Rounding = rounding;
    style.FontSizeForPassOnly = fontSizeForPassOnly;
    return style;
}
