#pragma once
// What every procedure does around its tables: the user's results and graph
// files, the print options, the silent Options check, the tables' font size
// and page, the results document's start (page set-up, heading, font) and
// end, the graph file, and the way a procedure ends early. A stopped or
// failed procedure discards its unfinished document, so the files of the
// procedure before stay as they were.
//
// A procedure makes one frame per pass, with its options table (its code
// and stored defaults, OptionRows.h):
//   ProcedureFrame frame(run, kTTestOptionTable, style);
//   if (!frame.Start([&](const PrintOptions& print, const ProcedureOptionTexts& texts) {
//           texts.Each([&](std::string_view text) { ApplyTTestOptionText(o, text, texts.LocalZoom); });
//           return o.Zoom;
//       })) return;                            // error set
//   if (!frame.OpenCases(cases)) return;      // error set
//   ... one pass over the data ...
//   if (!frame.EndOfPass(data.End(), data.Error())) return;  // stopped or failed
//   if (!frame.OpenResults()) return;        // error set, nothing written
//   frame.WriteHeading(title);  ... tables (ResultsTable.h) ...
//   frame.Finish(chartBlocks);
//
// The endings every procedure shares are the frame's: the room left on the
// page, the end of a pass, a stop between tables, and a failure told in the
// document.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/options/OptionRows.h"
#include "analysis/options/PrintOptions.h"
#include "analysis/output/GraphFileWriter.h"
#include "analysis/procedures/CaseReader.h"

class RunContext;
class ResultsWriter;
struct ResultsWriterState;

// How a zoomed font size is made whole: Int (toward minus infinity) or Fix
// (toward zero). The two differ only for a negative size or zoom.
enum class ZoomRounding { Down, TowardZero };

// Where the procedures' frames differ.
struct ProcedureFrameStyle {
    ZoomRounding Rounding = ZoomRounding::Down;
    // A zoomed size below one point becomes one point.
    bool AtLeastOnePoint = false;
    // The run's ResultsFontSize goes back to its value before the frame when
    // the frame ends, so a zoom or a one-off PI never carries into the next
    // pass. Without it the run loop puts it back after the whole procedure.
    bool FontSizeForPassOnly = false;
    // What closes the document after the last page.
    std::string DocumentEnd = "}\r\n";
};

// The style with every field at its default but the two given.
ProcedureFrameStyle FrameStyleOf(ZoomRounding rounding, bool fontSizeForPassOnly);

// The option texts a procedure reads, in the order it applies them.
struct ProcedureOptionTexts {
    const std::string& Stored; // the stored defaults of the procedure's table
    const std::string& Given;  // the procedure's own option text
    bool LocalZoom;            // whether the procedure's own Zoom Factor row is built
    // `apply` on the stored defaults, then on the procedure's own text.
    template <typename Apply> void Each(Apply&& apply) const {
        apply(std::string_view(Stored));
        apply(std::string_view(Given));
    }
};

// Reads the procedure's options once the print options are known (and
// before the silent Options check normalises the option text); returns the
// zoom of the procedure's tables, or nothing for the print options' zoom.
using ReadProcedureOptions =
    std::function<std::optional<double>(const PrintOptions&, const ProcedureOptionTexts&)>;

class ProcedureFrame {
public:
    ProcedureFrame(RunContext& run, const OptionTableDef& table, ProcedureFrameStyle style = {});
    ~ProcedureFrame();
    ProcedureFrame(const ProcedureFrame&) = delete;
    ProcedureFrame& operator=(const ProcedureFrame&) = delete;

    // The table's code as the run's procedure code, the results and graph
    // paths, the print options and a fresh page model; then `readOptions` with
    // the table's stored defaults and the procedure's text, the silent Options
    // check with the table's code, and the tables' font size (the results
    // size zoomed, or the PI size), line height and page. False (with the
    // run's error set) when the user's name cannot name a file; then nothing
    // else is done.
    bool Start(const ReadProcedureOptions& readOptions = {});
    // The stored defaults of the procedure's table as they are now (after
    // Start, with the options the silent Options check kept).
    const std::string& StoredOptions() const;

    // Opens the data for a pass; false, with the reader's error made the
    // run's, when it cannot be opened.
    bool OpenCases(CaseReader& cases);

    // Starts the results document: the page texts and the page set-up; false
    // (error set, the document discarded) when the file cannot be opened.
    bool OpenResults();
    // The page heading of the title and the font line.
    void WriteHeading(const std::string& expandedTitle);
    void WriteFont();

    // FinishLastPage, the closing of the document, the file put in place,
    // then the graph file with `blocks`; false (error set) when a file cannot
    // be written.
    bool Finish(const std::vector<GraphBlock>& blocks);
    // The same without charts: the graph file stays as it was.
    bool FinishResults();
    // A results document holding only `message` under the heading of
    // `expandedTitle` (a procedure that cannot make its table); no charts.
    bool FinishWithMessage(const std::string& expandedTitle, const std::string& message);
    // Ends the open document with `message` after a blank line (a procedure
    // that fails part-way: what it printed so far stays), then FinishResults.
    bool FinishAfterMessage(const std::string& message);
    // Drops the unfinished document (stop or failure).
    void Discard();

    // --- The endings every procedure shares ---
    // Whether `lines` more lines fit above the footnote (always while saving
    // paper).
    bool Room(int lines) const;
    // The same with at least a twip to spare below them.
    bool RoomBelow(int lines) const;
    // The end of a pass over the data: true when it was read to the end. A
    // stopped pass discards the document; so does a failed one, whose
    // `error` becomes the run's.
    bool EndOfPass(CaseEnd end, const std::string& error);
    // True, with the document discarded, when the user asked to stop.
    bool DiscardWhenStopped();
    // Ends the procedure with `message` in its document: after what it
    // printed so far (and a blank line) when the document is open, else in a
    // document of its own under the heading of the expanded title.
    void FailInResults(const std::string& message);
    // Whether a document is open (OpenResults, and not yet finished or
    // discarded).
    bool IsOpen() const { return open_; }
    // FailInResults, with `message` kept as the run's error message too (the
    // run does not fail: the document tells what went wrong).
    void FailInResultsKeepingMessage(const std::string& message);

    const PrintOptions& Print() const { return print_; }
    // The zoom the font size was made with.
    double Zoom() const { return zoom_; }
    float FontSize() const { return fontSize_; }
    ResultsWriter& Writer();
    ResultsWriterState& State();
    bool Stopped() const;
    // The end of a pass whose failure is told in the document: true when it
    // was read to the end; a stopped pass discards the document; a failed
    // one ends it with `error` (FailInResults) and makes `error` the run's.
    bool EndOfPassInResults(CaseEnd end, const std::string& error);

private:
    void SetFont();

    RunContext& run_;
    const OptionTableDef& table_;
    ProcedureFrameStyle style_;
    PrintOptions print_;
    double zoom_ = 1;
    float fontSize_ = 10;
    float savedFontSize_ = 0;
    std::string graphPath_;
    bool open_ = false;
};
