// The frame every procedure runs in: the user's name checked before any
// path is made, the options read before the silent Options check, the font
// size and page of each style, and what finishing, finishing with a message
// and discarding leave in the user's results and graph files, and the endings
// every procedure shares (room, the end of a pass, a stop, a failure told in
// the document).

#include "analysis/procedures/ProcedureFrame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/output/GraphFileWriter.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ResultsTable.h"
#include "base/SafeFile.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// Builds the frame style the tests vary. Called bare, it rounds zoomed sizes down, sets no
// one-point minimum and keeps the font size for the whole procedure; other fields, such as
// DocumentEnd, keep the values ProcedureFrameStyle gives them.
ProcedureFrameStyle Style(ZoomRounding rounding = ZoomRounding::Down, bool atLeastOnePoint = false,
                          bool forPassOnly = false) {
    ProcedureFrameStyle style;
    style.Rounding = rounding;
    style.AtLeastOnePoint = atLeastOnePoint;
    style.FontSizeForPassOnly = forPassOnly;
    return style;
}

// A chart of one row with one value. RowCount and ValuesPerRow have to agree with the labels and
// DataRows below, so change them together. The name alone tells two charts apart in the graph
// file.
GraphBlock Chart(const std::string& name) {
    GraphBlock block;
    block.Name = name;
    block.GraphType = 1;
    block.RowCount = 1;
    block.ValuesPerRow = 1;
    block.PointLabels = {"A"};
    block.SetLabels = {"Count"};
    block.DataRows = {{"3"}};
    return block;
}

// Tests change procedure and settings first and call NewRun afterwards, then look at the outcome
// through run. The heading text set here is what later checks find as "Survey" in the document.
class ProcedureFrameTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        procedure->HeadingText = "Survey";
        procedure->ProcedureTitle = "Title";
    }

    // The user's earlier results, which a frame that does not finish must leave.
    void OldResults() {
        // Neither text is RTF or a chart block, so an exact comparison afterwards shows whether
        // the file was left alone. The names are those a run of the login name "analyst" writes
        // to.
        project.Write("analyst.rtf", "old results");
        project.Write("analyst.gph", "old charts");
    }
};

// Covers an empty name, parent folders, both kinds of slash, a drive prefix and a control
// character. Start has to refuse each one before it leaves any trace in the run, the settings or
// the folder.
TEST_F(ProcedureFrameTest, ALoginNameThatCannotNameAFileStopsTheProcedureBeforeAnythingElse) {
    for (const std::string name : {"", "..", "../x", "a/b", "a\\b", "C:x", "tab\tname"}) {
        // Both options would show if Start went on: PF=R! would be stored in default entry 2 and
        // the text rewritten, and ZF=50 would bring the size from 10 down to 5.
        procedure->ProcedureOptions = " PF=R! ZF=50";
        // Built here and not through NewRun because the login name is what varies.
        RunContext r(*procedure, *codebook, settings, name);
        bool optionsRead = false;
        {
            // The frame gets a scope of its own so that the checks below see what remains after
            // its destructor has run.
            ProcedureFrame frame(r, kFrequenciesOptionTable, Style());
            EXPECT_FALSE(frame.Start([&](const PrintOptions&,
                                         const ProcedureOptionTexts&) -> std::optional<double> {
                optionsRead = true;
                return std::nullopt;
            })) << name;
        }
        EXPECT_EQ(r.Errors.ErrorMessage, "The login name cannot be used in a file name.") << name;
        EXPECT_FALSE(optionsRead) << name;
        EXPECT_EQ(r.Writer.State().OutputPath, "") << name;
        EXPECT_EQ(r.Settings.DefaultOptions[2], "") << "no silent Options check for " << name;
        EXPECT_EQ(r.Procedure.ProcedureOptions, " PF=R! ZF=50") << name;
        EXPECT_EQ(r.Settings.ResultsFontSize, 10.0f) << name;
        // An empty folder shows that not even a temporary file was created under the refused name.
        EXPECT_TRUE(project.Entries().empty()) << name;
    }
}

TEST_F(ProcedureFrameTest, OptionsAreReadBeforeTheSilentOptionsCheckWithTheProceduresCode) {
    procedure->ProcedureOptions = " PF=R! TF=E LM=.5";
    NewRun();
    std::string seen;
    ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
    ASSERT_TRUE(
        frame.Start([&](const PrintOptions& print, const ProcedureOptionTexts&) -> std::optional<double> {
            // Copied while the callback runs, because Start rewrites the same text afterwards. The
            // two expectations below compare the text before and after that step.
            seen = run->Procedure.ProcedureOptions;
            // LM=.5 is half an inch, and at 1440 twips an inch that is 720.
            EXPECT_EQ(print.leftMargin, 720);
            return std::nullopt;
        }));
    EXPECT_EQ(seen, " PF=R! TF=E LM=.5") << "the procedure reads the text as the user wrote it";
    // The check has put TF=E ahead of PF=R and dropped the "!", which marked PF as a default to
    // store. Without the mark, the text would not ask for storing again.
    EXPECT_EQ(run->Procedure.ProcedureOptions, "TF=E PF=R! LM=.5");
    EXPECT_EQ(run->Settings.DefaultOptions[2], " PF=R") << "stored as the defaults of FR";
    EXPECT_EQ(run->Writer.State().OutputPath, project.File("analyst.rtf"));
}

TEST_F(ProcedureFrameTest, TheReadingGetsItsTablesStoredDefaultsThenTheTextAndTheRunItsCode) {
    // Each table keeps its stored defaults in its own entry; the frame hands
    // the reading that entry and the procedure's text, in that order.
    struct Case {
        // A reference, so the case uses the table itself and its address-independent fields stay
        // those the frame sees.
        const OptionTableDef& table;
        int16_t localZoom;
    };
    for (const Case& c :
         {Case{kTTestOptionTable, 0}, Case{kProbitOptionTable, 1}, Case{kMapOptionTable, 2}}) {
        SCOPED_TRACE(std::string(c.table.ProcedureCode));
        // Gives every entry from 1 to 19 a text with its own number, so a frame reading the wrong
        // entry yields a wrong number and not an equal text.
        for (int k = 1; k <= 19; ++k)
            settings.DefaultOptions[static_cast<std::size_t>(k)] = " ST=" + std::to_string(k);
        // The values 0, 1 and 2 show that any of the nonzero settings tried here counts as local
        // zoom, not just 1.
        settings.LocalZoom = c.localZoom;
        procedure->ProcedureOptions = " GV=1";
        // A code that belongs to none of the three tables; the frame has to replace it with the
        // table's own code.
        procedure->ProcedureCode = "XX";
        NewRun();
        std::vector<std::string> texts;
        bool localZoom = false;
        ProcedureFrame frame(*run, c.table, Style());
        ASSERT_TRUE(
            frame.Start([&](const PrintOptions&, const ProcedureOptionTexts& t) -> std::optional<double> {
                // Each hands over string views, so the texts are copied into strings that stay
                // valid after the callback.
                t.Each([&](std::string_view text) { texts.emplace_back(text); });
                localZoom = t.LocalZoom;
                return std::nullopt;
            }));
        const std::string stored = " ST=" + std::to_string(c.table.DefaultOptionsIndex);
        // The order matters to a reader that lets later options override earlier ones: the
        // procedure's own text has to come last to win over the stored defaults.
        EXPECT_EQ(texts, (std::vector<std::string>{stored, " GV=1"}));
        EXPECT_EQ(localZoom, c.localZoom != 0);
        EXPECT_EQ(run->Procedure.ProcedureCode, c.table.ProcedureCode);
        // Compares addresses, not texts: StoredOptions has to refer to the run's own entry, so
        // that a change made through either is seen by both.
        EXPECT_EQ(&frame.StoredOptions(),
                  &run->Settings.DefaultOptions[static_cast<std::size_t>(c.table.DefaultOptionsIndex)]);
    }
}

TEST_F(ProcedureFrameTest, DataThatCannotBeOpenedFailIntoTheRunsError) {
    NewRun();
    ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
    ASSERT_TRUE(frame.Start());
    CaseSource missing;
    missing.DataPath = project.File("no such data.dat");
    CaseReader absent(missing);
    // OpenCases has to do two things on failure: return false and pass the reader's message on to
    // the run. A procedure can then simply return.
    EXPECT_FALSE(frame.OpenCases(absent));
    EXPECT_NE(absent.Error(), "");
    EXPECT_EQ(run->Errors.ErrorMessage, absent.Error());
    EXPECT_TRUE(run->Errors.Failed());

    project.Write("tiny.dat", "1\r\n2\r\n");
    // A fresh run is needed because the first one already carries the failure, and the last check
    // expects an empty message.
    NewRun();
    ProcedureFrame next(*run, kFrequenciesOptionTable, Style());
    ASSERT_TRUE(next.Start());
    CaseSource present;
    present.DataPath = project.File("tiny.dat");
    CaseReader cases(present);
    EXPECT_TRUE(next.OpenCases(cases));
    EXPECT_TRUE(cases.IsOpen());
    EXPECT_EQ(run->Errors.ErrorMessage, "");
}

// The font size and page of a procedure: the results size zoomed by the
// procedure's zoom (or the print options'), or the PI size; made whole as the
// style says; kept for the pass or for the procedure.
TEST_F(ProcedureFrameTest, FontSizeAndPageFollowZoomPitchAndStyle) {
    struct Case {
        const char* what;
        std::string options;
        int16_t resultsZoom;                 // the setting, percent
        std::optional<double> procedureZoom; // what the procedure's options give
        ProcedureFrameStyle style;
        float fontSize;
        float afterwards; // the run's ResultsFontSize once the frame is gone
    };
    // The base size is 10 points. A zoom of 0.55 gives 5.5, made whole as 5. A zoom of -55 percent
    // gives -5.5, which rounds down to -6 but toward zero to -5; with the one-point minimum it
    // becomes 1. PI=12 sets the size directly, so neither zoom changes it.
    const Case cases[] = {
        {"plain", "", 100, std::nullopt, Style(), 10, 10},
        {"print zoom", " ZF=50", 100, std::nullopt, Style(), 5, 5},
        {"setting zoom", "", 150, std::nullopt, Style(), 15, 15},
        {"procedure zoom wins", " ZF=50", 100, 1.5, Style(), 15, 15},
        {"zoom made whole", "", 100, 0.55, Style(), 5, 5},
        {"PI wins over zoom", " PI=12 ZF=50", 100, 0.5, Style(), 12, 12},
        {"for the pass only", " ZF=50", 100, std::nullopt, Style(ZoomRounding::Down, false, true), 5, 10},
        {"negative zoom, Int", "", -55, std::nullopt, Style(ZoomRounding::Down), -6, -6},
        {"negative zoom, Fix", "", -55, std::nullopt, Style(ZoomRounding::TowardZero), -5, -5},
        {"at least one point", "", -55, std::nullopt, Style(ZoomRounding::Down, true), 1, 1},
    };
    for (const Case& c : cases) {
        settings.ResultsZoom = c.resultsZoom;
        // The margins are the same in each case, so the page checks below also show that the font
        // size does not affect them: .5, 1 and .75 inch are 720, 1440 and 1080 twips.
        procedure->ProcedureOptions = c.options + " LM=.5 RM=1 BM=.75";
        // Each case starts again from 10 points, although the case before may have left its run at
        // another size.
        NewRun();
        {
            // The frame's destructor puts the size back when the style keeps it for the pass only,
            // so the scope must close before the last check.
            ProcedureFrame frame(*run, kFrequenciesOptionTable, c.style);
            ASSERT_TRUE(frame.Start([&](const PrintOptions&, const ProcedureOptionTexts&) {
                return c.procedureZoom;
            })) << c.what;
            EXPECT_EQ(frame.FontSize(), c.fontSize) << c.what;
            EXPECT_EQ(run->Settings.ResultsFontSize, c.fontSize) << c.what;
            const ResultsWriterState& w = run->Writer.State();
            // The fixed-width measurer's line is 24 twips a point.
            EXPECT_EQ(w.MeasuredLineHeight, static_cast<int32_t>(24 * c.fontSize)) << c.what;
            EXPECT_EQ(w.LineHeight, w.MeasuredLineHeight) << c.what;
            // The paper is 15840 twips high, so a bottom margin of 1080 leaves the page ending at
            // 14760.
            EXPECT_EQ(w.PageBottom, 15840 - 1080) << c.what;
            // From a paper width of 12240 both margins and a further 50 twips are taken, which
            // leaves 10030.
            EXPECT_EQ(w.PrintableWidth, 12240 - 720 - 1440 - 50) << c.what;
        }
        EXPECT_EQ(run->Settings.ResultsFontSize, c.afterwards) << c.what;
    }
}

TEST_F(ProcedureFrameTest, FinishPutsTheDocumentAndTheChartsInPlace) {
    struct Case {
        const char* documentEnd;
        bool charts;
    };
    for (const Case c : {Case{"}\r\n", true}, Case{"}", true}, Case{"}\r\n", false}}) {
        // Written anew for each case, since the case before has replaced the files. The last case
        // relies on it to find "old charts" untouched.
        OldResults();
        NewRun();
        ProcedureFrameStyle style = Style();
        style.DocumentEnd = c.documentEnd;
        ProcedureFrame frame(*run, kFrequenciesOptionTable, style);
        ASSERT_TRUE(frame.Start());
        ASSERT_TRUE(frame.OpenResults());
        frame.WriteHeading("The title");
        run->Writer.PrintResults("Table");
        const std::vector<GraphBlock> blocks = {Chart("First"), Chart("Second")};
        // Finish puts both the document and the charts in place; FinishResults handles the
        // document alone and leaves the graph file as it was.
        EXPECT_TRUE(c.charts ? frame.Finish(blocks) : frame.FinishResults());
        EXPECT_EQ(run->Errors.ErrorMessage, "");
        ReadResults();
        // rfind with position 0 can match at the start only, so this asks whether the text begins
        // with the RTF opening.
        EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf;
        EXPECT_TRUE(Has("Survey")) << "the heading";
        EXPECT_TRUE(Has("The title"));
        // The test prints just "Table"; the font line comes from the frame. RTF counts font sizes
        // in half points, so fs20 is the 10 points of this run.
        EXPECT_TRUE(Has("\\plain \\f0\\fs20 Table")) << "the font line before the table";
        const std::string end = c.documentEnd;
        EXPECT_EQ(rtf.substr(rtf.size() - end.size()), end) << rtf;
        // The blocks stand one after the other in the order given, with nothing between them and
        // nothing left of the old charts.
        EXPECT_EQ(graph, c.charts ? GraphBlockText(blocks[0]) + GraphBlockText(blocks[1]) : "old charts");
        EXPECT_EQ(project.Entries(), (std::vector<std::string>{"analyst.gph", "analyst.rtf"}))
            << "no temporary file is left";
    }
}

TEST_F(ProcedureFrameTest, FinishWithAMessageWritesTheMessageUnderTheHeadingAndNoCharts) {
    OldResults();
    NewRun();
    ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
    ASSERT_TRUE(frame.Start());
    // OpenResults is not called first: FinishWithMessage opens the document, writes the heading,
    // prints the message and closes it in one call.
    EXPECT_TRUE(frame.FinishWithMessage("Ages", "Too many {values} \\ here."));
    ReadResults();
    EXPECT_TRUE(Has("Ages"));
    // Braces and backslashes are RTF syntax, so the message has to be escaped or it would break
    // the document's group structure.
    EXPECT_TRUE(Has("\\plain \\f0\\fs20 Too many \\{values\\} \\\\ here.\\par ")) << rtf;
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
    EXPECT_EQ(graph, "old charts") << "the charts of the procedure before stay";
}

TEST_F(ProcedureFrameTest, DiscardLeavesTheOldResultsWhole) {
    OldResults();
    NewRun();
    ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
    ASSERT_TRUE(frame.Start());
    ASSERT_TRUE(frame.OpenResults());
    frame.WriteHeading("Half");
    run->Writer.PrintResults("half a table");
    // Until a document is finished it lives in a temporary file, which is why dropping it half-way
    // cannot touch the old results.
    frame.Discard();
    EXPECT_FALSE(run->Writer.State().OutputFile);
    ReadResults();
    EXPECT_EQ(rtf, "old results");
    EXPECT_EQ(graph, "old charts");
    EXPECT_EQ(project.Entries(), (std::vector<std::string>{"analyst.gph", "analyst.rtf"}))
        << "the unfinished document's temporary file is gone";

    // The next procedure writes its document as if nothing had happened.
    ProcedureFrame next(*run, kFrequenciesOptionTable, Style());
    ASSERT_TRUE(next.Start());
    ASSERT_TRUE(next.OpenResults());
    run->Writer.PrintResults("whole");
    EXPECT_TRUE(next.FinishResults());
    ReadResults();
    EXPECT_TRUE(Has("whole"));
    EXPECT_FALSE(Has("half"));
}

TEST_F(ProcedureFrameTest, AResultsFileThatCannotBeOpenedFailsTheProcedure) {
    OldResults();
    // Set before NewRun so that the run takes it up. Start still succeeds, since no results file
    // is opened until OpenResults.
    settings.ProjectPath = project.File("no such folder");
    NewRun();
    ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
    ASSERT_TRUE(frame.Start());
    EXPECT_FALSE(frame.OpenResults());
    EXPECT_NE(run->Errors.ErrorMessage, "");
    EXPECT_FALSE(run->Writer.State().OutputFile) << "nothing stays open";
    ReadResults();
    EXPECT_EQ(rtf, "old results");
}

// The message is handed over in all three cases, but it becomes the run's error for Failed alone.
// A stop is silent: the document is dropped and no error is set.
TEST_F(ProcedureFrameTest, TheEndOfAPassKeepsTheDocumentOnlyWhenTheDataWereReadToTheEnd) {
    struct Case {
        CaseEnd end;
        bool goesOn;
        const char* error;
    };
    for (const Case c : {Case{CaseEnd::Finished, true, ""}, Case{CaseEnd::Stopped, false, ""},
                         Case{CaseEnd::Failed, false, "The data file cannot be read."}}) {
        SCOPED_TRACE(static_cast<int>(c.end));
        OldResults();
        NewRun();
        ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
        ASSERT_TRUE(frame.Start());
        ASSERT_TRUE(frame.OpenResults());
        ResultsTable(run->Writer).Line("first pass");
        EXPECT_EQ(frame.EndOfPass(c.end, "The data file cannot be read."), c.goesOn);
        EXPECT_EQ(run->Errors.ErrorMessage, c.error);
        EXPECT_EQ(frame.IsOpen(), c.goesOn);
        // After a complete pass the document is still open, and the caller has to finish it; in
        // the other cases EndOfPass has already discarded it.
        if (c.goesOn) {
            EXPECT_TRUE(frame.FinishResults());
        }
        ReadResults();
        EXPECT_EQ(Has("first pass\\par "), c.goesOn);
        // Exactly one of the two holds: either the new document took the old one's place or the
        // old text is still there in full.
        EXPECT_EQ(rtf == "old results", !c.goesOn);
    }
}

TEST_F(ProcedureFrameTest, AStopRequestedDiscardsTheDocument) {
    OldResults();
    NewRun();
    ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
    ASSERT_TRUE(frame.Start());
    ASSERT_TRUE(frame.OpenResults());
    // Without a request the call changes nothing, so a procedure can ask repeatedly while it
    // prints.
    EXPECT_FALSE(frame.DiscardWhenStopped());
    EXPECT_TRUE(frame.IsOpen());
    run->Control.RequestStop();
    EXPECT_TRUE(frame.DiscardWhenStopped());
    EXPECT_FALSE(frame.IsOpen());
    ReadResults();
    EXPECT_EQ(rtf, "old results");
}

TEST_F(ProcedureFrameTest, AFailureInTheResultsEndsTheDocumentWithItsMessage) {
    // Before the document is open: a document of the message under the heading.
    NewRun();
    {
        ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
        ASSERT_TRUE(frame.Start());
        // FailInResults takes no title, so when it has to open the document itself the heading
        // comes from the writer's state.
        run->Writer.State().ExpandedTitle = "Ages";
        frame.FailInResults("Too many {levels}.");
        EXPECT_FALSE(frame.IsOpen());
    }
    ReadResults();
    EXPECT_TRUE(Has("Ages"));
    EXPECT_TRUE(Has("\\plain \\f0\\fs20 Too many \\{levels\\}.\\par ")) << rtf;
    // Part-way: what was printed stays, then a blank line and the message.
    NewRun();
    {
        ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
        ASSERT_TRUE(frame.Start());
        ASSERT_TRUE(frame.OpenResults());
        ResultsTable(run->Writer).Line("Design");
        frame.FailInResults("No test.");
        EXPECT_FALSE(frame.IsOpen());
    }
    ReadResults();
    // The second \par, with no text before it, is the blank line between what was printed and the
    // message.
    EXPECT_TRUE(Has("Design\\par \\par No test.\\par ")) << rtf;
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
}

// Unlike EndOfPass, a failed pass here still yields a finished document, which replaces the old
// results. A stop is treated the same by both.
TEST_F(ProcedureFrameTest, APassWhoseFailureIsToldInTheDocument) {
    // Read to the end: the document goes on. Stopped: the old results stay.
    // Failed: what was printed, a blank line and the message, and the
    // message is the run's error too.
    struct Case {
        CaseEnd end;
        bool goesOn;
        const char* error;
        // The text the finished document has to contain, or null where the old results have to
        // stay.
        const char* kept;
    };
    for (const Case c :
         {Case{CaseEnd::Finished, true, "", "first pass\\par "}, Case{CaseEnd::Stopped, false, "", nullptr},
          Case{CaseEnd::Failed, false, "The data {file} cannot be read.",
               "first pass\\par \\par The data \\{file\\} cannot be read.\\par "}}) {
        SCOPED_TRACE(static_cast<int>(c.end));
        OldResults();
        NewRun();
        ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
        ASSERT_TRUE(frame.Start());
        ASSERT_TRUE(frame.OpenResults());
        ResultsTable(run->Writer).Line("first pass");
        // The braces show the two uses of one message: the run's error keeps it as given, while
        // the document gets it escaped.
        EXPECT_EQ(frame.EndOfPassInResults(c.end, "The data {file} cannot be read."), c.goesOn);
        EXPECT_EQ(run->Errors.ErrorMessage, c.error);
        // Checks that the frame is closed in the cases that do not go on; for a complete pass the
        // condition holds whatever IsOpen says.
        EXPECT_FALSE(frame.IsOpen() && !c.goesOn);
        if (c.goesOn) {
            EXPECT_TRUE(frame.FinishResults());
        }
        ReadResults();
        if (c.kept)
            EXPECT_TRUE(Has(c.kept)) << rtf;
        else
            EXPECT_EQ(rtf, "old results");
    }
}

TEST_F(ProcedureFrameTest, AFailureKeepingItsMessageTellsTheRunWithoutFailingIt) {
    NewRun();
    {
        ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
        ASSERT_TRUE(frame.Start());
        ASSERT_TRUE(frame.OpenResults());
        ResultsTable(run->Writer).Line("Design");
        frame.FailInResultsKeepingMessage("Matrix is singular.");
        EXPECT_FALSE(frame.IsOpen());
    }
    // The message is set although Failed() stays false, so a caller must ask Failed() and not
    // judge by whether the message is empty.
    EXPECT_EQ(run->Errors.ErrorMessage, "Matrix is singular.");
    EXPECT_FALSE(run->Errors.Failed());
    ReadResults();
    EXPECT_TRUE(Has("Design\\par \\par Matrix is singular.\\par ")) << rtf;
}

TEST_F(ProcedureFrameTest, AFailureNotedKeepsItsMessageForTheRunWithoutFailingIt) {
    NewRun();
    {
        ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
        ASSERT_TRUE(frame.Start());
        run->Writer.State().ExpandedTitle = "Ages";
        // Called before OpenResults, so the frame has to create the document with its heading
        // first, as FailInResults does, and still leave the run unfailed.
        frame.FailInResultsKeepingMessage("Too many subgroups.");
        EXPECT_FALSE(frame.IsOpen());
    }
    EXPECT_EQ(run->Errors.ErrorMessage, "Too many subgroups.");
    EXPECT_FALSE(run->Errors.Failed());
    ReadResults();
    EXPECT_TRUE(Has("Ages"));
    EXPECT_TRUE(Has("Too many subgroups.\\par ")) << rtf;
}

TEST_F(ProcedureFrameTest, RoomForLinesAtAndBelowTheFootnote) {
    NewRun();
    ProcedureFrame frame(*run, kFrequenciesOptionTable, Style());
    ASSERT_TRUE(frame.Start());
    ResultsWriterState& w = run->Writer.State();
    w.LineHeight = 240;
    w.PageBottom = 2000;
    w.FootnoteHeight = 40;
    // The usable page ends at 2000 - 40 = 1960, so the position is 1000. Four lines reach 1960
    // exactly, three reach 1720 and five would reach 2200. Room accepts the exact fit; RoomBelow
    // wants at least a twip left over and so refuses four but takes three.
    w.PagePosition = 1960 - 4 * 240; // four lines end exactly on the footnote
    EXPECT_TRUE(frame.Room(4));
    EXPECT_FALSE(frame.RoomBelow(4)) << "no twip to spare";
    EXPECT_TRUE(frame.RoomBelow(3));
    EXPECT_FALSE(frame.Room(5));
    // With paper saving on, both calls answer yes whatever the height: 50 lines would need 12000
    // twips, far more than the 960 left.
    w.EcologyFlag = -1;
    EXPECT_TRUE(frame.Room(50));
    EXPECT_TRUE(frame.RoomBelow(50));
}

} // namespace
