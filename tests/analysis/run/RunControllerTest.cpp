// The run loop with scripted routines: the order of its passes, the passes of
// one procedure, the print settings, the merge of saved variables, RUN
// chains, the batch results file and the ways a run ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>

#include "RunFixture.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/run/BatchResults.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

namespace fs = std::filesystem;

// Nothing here checks whether the read worked, so a file that is missing shows up only as text
// that fails the caller's comparison.
std::string Read(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

// Whether the text is one RTF group: its first "{" is closed by its last "}"
// and by no brace before it.
bool IsOneGroup(const std::string& rtf) {
    // Line ends after the last brace are allowed: AppendBatchResult is given such a document
    // below. They have to go first, because the closing brace is then compared with the very end
    // of the text.
    std::string text = rtf;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    if (text.empty() || text.front() != '{') return false;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i; // an escaped character opens or closes nothing
            continue;
        }
        if (text[i] == '{') ++depth;
        if (text[i] == '}') --depth;
        // The depth first returns to zero at the brace that closes the opening one, and that brace
        // has to be the last character. In "{a}{b}" it is index 2 of 6 characters, so 3 == 6
        // fails: two groups side by side are not one.
        if (depth == 0) return i + 1 == text.size();
    }
    // Reached when the opening brace is never closed, as in a document that was cut off.
    return false;
}

// Three procedures of three lines each. The first two are sound and the third names a variable the
// study does not have, so a test can meet the error or leave it out by its choice of range.
const char* const kThree =
    "STUDY Shop\nLIST ID\n..\nSTUDY Shop\nLIST ID AGE\n..\nSTUDY Shop\nLIST NOSUCH\n..\n";

TEST_F(RunTest, ASyntaxErrorStopsTheRunBeforeAnyProcedureIsProcessed) {
    const RunReport report = RunAll(kThree);
    EXPECT_EQ(report.End, RunEnd::SyntaxError);
    EXPECT_TRUE(Events("routine").empty());
    EXPECT_TRUE(Events("show").empty());
    ASSERT_TRUE(report.SyntaxError.has_value());
    EXPECT_EQ(report.SyntaxError->Procedure, 3);
    // Lines are counted from 1 over the whole text, not within the procedure. Two procedures of
    // three lines come before, and the faulty command is the second line of the third: 3 + 3 + 2 =
    // 8.
    EXPECT_EQ(report.SyntaxError->Line, 8);
    EXPECT_FALSE(report.SyntaxError->Message.empty());
    // The message is the compiler's, and the faulty line is selected.
    const std::vector<std::string> messages = Events("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "message Syntax Error: " + report.SyntaxError->Message);
    const std::string text = kThree;
    // The selection is a pair of offsets into the whole text with the end exclusive, so the line
    // break after the faulty line is not part of it.
    EXPECT_EQ(text.substr(frontEnd.selectedStart, frontEnd.selectedEnd - frontEnd.selectedStart),
              "LIST NOSUCH");
    // Testing goes on through the sound procedures and reaches the third, yet no "Processing"
    // status follows for the two that passed.
    EXPECT_EQ(Events("status"),
              (std::vector<std::string>{"status Testing Procedure 1", "status Testing Procedure 2",
                                        "status Testing Procedure 3"}));
}

TEST_F(RunTest, EveryChosenProcedureIsTestedBeforeTheFirstRuns) {
    RunChoices choices = AllOf(kThree, RunMode::Interactive);
    // Leaves out the third procedure, whose syntax is wrong. The run can complete only because
    // procedures outside the chosen range are not tested.
    choices.lastProcedure = 2;
    const RunReport report = Run(kThree, choices);
    EXPECT_EQ(report.End, RunEnd::Completed);
    EXPECT_EQ(report.ProceduresProcessed, 2);
    std::vector<std::string> order;
    // The order across three kinds of events matters here, so they are gathered into one list
    // instead of being asked for kind by kind. Calling rfind with position 0 matches at the start
    // only, which makes it a prefix test.
    for (const std::string& e : frontEnd.events)
        if (e.rfind("status", 0) == 0 || e.rfind("routine", 0) == 0 || e.rfind("show", 0) == 0)
            order.push_back(e);
    // Both tests come first, then each procedure is processed and shown before the next one
    // starts. The brackets hold the variables by their position in the codebook: ID is 1 and AGE
    // is 2.
    EXPECT_EQ(order, (std::vector<std::string>{"status Testing Procedure 1", "status Testing Procedure 2",
                                               "status Processing Procedure 1", "routine LIST 1 [1] LM=1440",
                                               "show 1", "status Processing Procedure 2",
                                               "routine LIST 2 [1,2] LM=1440", "show 2"}));
    ASSERT_EQ(frontEnd.shown.size(), 2u);
    EXPECT_EQ(frontEnd.shown[0].Path, UserResults());
}

TEST_F(RunTest, TestOnlyChecksEveryProcedureAndLeavesNoQuickCodebooks) {
    // The second procedure reads a study that only the first one would write. To test it, the run
    // has to know TWICE in Doubled although no data pass has taken place.
    const std::string text =
        "STUDY Shop\nNEW (N3) TWICE\nCOMPUTE TWICE = SCORE * 2\nWRITE Doubled\nLIST ID\n..\n"
        "STUDY Doubled\nLIST TWICE\n..\n";
    const RunReport report = RunAll(text, RunMode::TestOnly);
    EXPECT_EQ(report.End, RunEnd::SyntaxCorrect);
    EXPECT_EQ(Events("message"), (std::vector<std::string>{"message Syntax Check: All syntax is correct."}));
    EXPECT_TRUE(Events("routine").empty());
    EXPECT_EQ(Procedure().TempFileCount, 0);
    // Whatever the test needed to know Doubled is gone again: the folder holds the Shop study
    // alone, with neither a codebook nor data for Doubled.
    EXPECT_EQ(project.Entries(), (std::vector<std::string>{"Shop.cod", "Shop.dat"}));
}

TEST_F(RunTest, AProcedureRunsOncePerPass) {
    const RunReport report = RunAll("STUDY Shop\nFREQUENCIES ID AGE SEX\n..\n");
    EXPECT_EQ(report.End, RunEnd::Completed);
    // Each listed variable gets a pass of its own. The procedure number stays 1 through all three,
    // so a pass must not be mistaken for a new procedure, and each one has its own show event.
    EXPECT_EQ(Events("routine"), (std::vector<std::string>{"routine FREQUENCIES 1 [1] LM=1440",
                                                           "routine FREQUENCIES 1 [2] LM=1440",
                                                           "routine FREQUENCIES 1 [3] LM=1440"}));
    EXPECT_EQ(Events("show"), (std::vector<std::string>{"show 1", "show 1", "show 1"}));
}

TEST_F(RunTest, PrintSettingsGoBackAfterEachProcedureUnlessMarkedPermanent) {
    // Procedure 1 changes margin and orientation for itself, procedure 2 has to see the defaults
    // again, procedure 3 marks its margin with "!", and procedure 4 shows whether that mark lasts.
    const std::string text = "STUDY Shop\nOPTIONS LM=2 OR=L\nLIST ID\n..\n"
                             "STUDY Shop\nLIST ID\n..\n"
                             "STUDY Shop\nOPTIONS LM=1.5!\nLIST ID\n..\n"
                             "STUDY Shop\nLIST ID\n..\n";
    std::vector<int> paperWidths;
    // The width is taken while the routine runs, since the settings in force for one procedure are
    // put back once it is done.
    onRoutine = [&](RunContext& run) { paperWidths.push_back(run.Settings.PaperWidth); };
    const RunReport report = RunAll(text);
    EXPECT_EQ(report.End, RunEnd::Completed);
    // Margins are held in twips, 1440 to the inch: LM=2 becomes 2880 and LM=1.5 becomes 2160.
    // Procedure 2 is back at 1440, while procedure 4 keeps the 2160 it never asked for.
    EXPECT_EQ(Events("routine"),
              (std::vector<std::string>{"routine LIST 1 [1] LM=2880", "routine LIST 2 [1] LM=1440",
                                        "routine LIST 3 [1] LM=2160", "routine LIST 4 [1] LM=2160"}));
    // Landscape for the first procedure only.
    EXPECT_EQ(paperWidths, (std::vector<int>{15840, 12240, 12240, 12240}));
    // Only the permanent margin reaches the user's settings.
    EXPECT_EQ(Settings().LeftMargin, 2160);
    EXPECT_EQ(Settings().PaperWidth, 12240);
}

// What one procedure needs before its routine comes from its dispatch entry:
// TTEST names its analysis after the test the compiler chose.
TEST_F(RunTest, ADispatchEntryPreparesItsProcedure) {
    std::vector<std::string> names;
    // The name is read inside the routine because the preparation has to be finished by the time
    // the routine is called.
    onRoutine = [&](RunContext& run) { names.push_back(run.Procedure.AnalysisName); };
    const RunReport report =
        RunAll("STUDY Shop\nTTEST SCORE BY SEX = (1) (2)\n..\nSTUDY Shop\nTTEST AGE SCORE\n..\n");
    EXPECT_EQ(report.End, RunEnd::Completed);
    // The first command splits SCORE by two values of SEX and gets "tindep"; the second names two
    // variables without BY and gets "tmatch".
    EXPECT_EQ(names, (std::vector<std::string>{"tindep", "tmatch"}));
}

// A saved-variables study of one variable for the twelve Shop records.
void WriteSavedStudy(const TempDir& project) {
    std::string codebook =
        "Version: 12.0\r\nLast Modified: 01-02-2026\r\n\r\nName = PREDICTED\r\nFormat = N3\r\n"
        "StartingColumn = 1 \r\nQuestion = Predicted score\r\nResponse = \r\n"
        "MissingAllowed = 0 \r\nCapsLock = 0 \r\nAutoAdvance = 0 \r\n";
    std::string data;
    // Each record is a single field of three characters, as Format N3 demands, aligned to the
    // right: record 9 is "  9" and record 10 is " 10". The value equals the record number, so a
    // merge into the wrong record can be seen.
    for (int i = 1; i <= 12; ++i)
        data += (i < 10 ? "  " : " ") + std::to_string(i) + "\r\n";
    project.Write("Saved.cod", codebook);
    // The data closes with the byte 0x1A, the DOS end-of-file mark, which is not a thirteenth
    // record.
    project.Write("Saved.dat", data + "\x1a");
}

TEST_F(RunTest, SavedVariablesAreMergedByTheirHandling) {
    struct Case {
        int handling;
        std::deque<int> answers;
        bool asked;
        bool merged;
    };
    // Handling 1 leaves the saved variables alone, 2 asks the user and 3 merges without asking.
    // The answers are what the scripted front end replies, so they are empty where no question is
    // expected.
    const Case cases[] = {
        {1, {}, false, false},
        {2, {kAnswerNo}, true, false},
        {2, {kAnswerYes}, true, true},
        {3, {}, false, true},
    };
    const std::string shopCodebook = Read(project.File("Shop.cod"));
    const std::string shopData = Read(project.File("Shop.dat"));
    for (const Case& c : cases) {
        SCOPED_TRACE("handling " + std::to_string(c.handling));
        // The study goes back to its first state before each case. Otherwise the last case would
        // start from the study that the third case had already extended, and from saved files that
        // its merge had removed.
        project.Write("Shop.cod", shopCodebook);
        project.Write("Shop.dat", shopData);
        WriteSavedStudy(project);
        frontEnd.events.clear();
        frontEnd.answers = c.answers;
        onRoutine = [&](RunContext& run) {
            // Plays the part of a routine that has saved variables. The path has no extension
            // because it stands for a pair of files, Saved.cod and Saved.dat.
            run.Procedure.SavedVariablesWritten = -1;
            run.Procedure.SavedVariablesPath = project.File("Saved");
            run.Procedure.SavedVariablesHandling = c.handling;
        };
        // A data pass first, so that the merge has to go back to the study.
        const RunReport report = RunAll("STUDY Shop\nRECODE AGE (1=2)\nLIST ID AGE\n..\n");
        EXPECT_EQ(report.End, RunEnd::Completed) << report.Failure;
        if (c.asked) {
            EXPECT_EQ(Events("message"),
                      (std::vector<std::string>{"message Merge: Do you want to merge the listed scores?"}));
        } else {
            EXPECT_TRUE(Events("message").empty());
        }
        int16_t flag = 0;
        std::string message;
        // Reads the codebook from disk again, so that the checks below speak of the study's file
        // and not of what the run left in the shared codebook. A flag of 0 means that it could be
        // read.
        ReadCodeBook(0, project.File("Shop"), flag, message);
        ASSERT_EQ(flag, 0) << message;
        // Shop has seven variables and the names are counted from 1, so a merged PREDICTED is
        // number 8.
        EXPECT_EQ(Codebook().VarCount, c.merged ? 8 : 7);
        EXPECT_EQ(Codebook().VarNames[8] == "PREDICTED", c.merged);
        const std::string data = Read(project.File("Shop.dat"));
        // The first record ends in its new field "  1", the saved value in three characters. The
        // two further blanks after the name were in the record before.
        EXPECT_EQ(data.find("John Smith    1\r\n") != std::string::npos, c.merged) << data;
        // The merged study's files go once merged (RetainMergedVerbatims is off).
        EXPECT_EQ(fs::exists(project.File("Saved.dat")), !c.merged);
        EXPECT_EQ(fs::exists(project.File("Saved.cod")), !c.merged);
    }
}

TEST_F(RunTest, MergedVariablesExtendTheStudyNotTheWorkFiles) {
    WriteSavedStudy(project);
    onRoutine = [&](RunContext& run) {
        // Only procedure 1 claims to have saved variables, so a later procedure of the same run
        // would not ask for the merge a second time.
        if (run.Procedure.CurrentProcedure != 1) return;
        run.Procedure.SavedVariablesWritten = -1;
        run.Procedure.SavedVariablesPath = project.File("Saved");
        run.Procedure.SavedVariablesHandling = 3;
    };
    const RunReport report =
        RunAll("STUDY Shop\nRECODE AGE (1=2)\nLIST ID AGE\n..\nSTUDY Shop\nLIST ID PREDICTED\n..\n");
    // The second procedure is tested before anything runs: PREDICTED does
    // not exist yet, so the syntax test refuses it and nothing is merged.
    EXPECT_EQ(report.End, RunEnd::SyntaxError);
    // A merge would have removed this file, so its presence shows that none took place, and the
    // next run still has something to merge.
    EXPECT_TRUE(fs::exists(project.File("Saved.dat")));

    frontEnd.events.clear();
    const RunReport first = RunAll("STUDY Shop\nRECODE AGE (1=2)\nLIST ID AGE\n..\n");
    EXPECT_EQ(first.End, RunEnd::Completed);
    // The hook has to go before the second run. Its LIST is procedure 1 again, so the hook would
    // ask for a merge of files that the first run has already removed.
    onRoutine = nullptr;
    const RunReport second = RunAll("STUDY Shop\nLIST ID PREDICTED\n..\n");
    EXPECT_EQ(second.End, RunEnd::Completed);
    // ID is variable 1 and the merged PREDICTED is variable 8. The second run starts afresh from
    // the study, so it can find the variable only if the merge reached the study's own files.
    EXPECT_EQ(Events("routine LIST 1 [1,8]").size(), 1u);
    const std::string data = Read(project.File("Shop.dat"));
    EXPECT_NE(data.find("John Smith    1\r\n"), std::string::npos) << data;
}

TEST_F(RunTest, ARunCommandChainsToAnotherProcedureFile) {
    // The RUN command gives the name without an extension, and the file it finds is next.pro.
    project.Write("next.pro", "STUDY Shop\r\nLIST AGE\r\n..\r\n");
    const RunReport report =
        RunAll("STUDY Shop\nLIST ID\n..\nSTUDY Shop\nRUN next\n..\nSTUDY Shop\nLIST SEX\n..\n");
    EXPECT_EQ(report.End, RunEnd::Completed);
    std::vector<std::string> order;
    for (const std::string& e : frontEnd.events)
        if (e.rfind("routine", 0) == 0 || e.rfind("load", 0) == 0) order.push_back(e);
    // The chained file runs after the whole first file.
    EXPECT_EQ(order, (std::vector<std::string>{"routine LIST 1 [1] LM=1440", "routine LIST 3 [3] LM=1440",
                                               "load next.pro", "routine LIST 1 [2] LM=1440"}));
}

TEST_F(RunTest, AChainThatComesBackOrNamesNoFileEndsSafely) {
    // The file names itself in its RUN command, so following the chain without a check would never
    // end.
    project.Write("test.pro", "STUDY Shop\r\nRUN test\r\n..\r\n");
    RunReport report = RunAll("STUDY Shop\nRUN test\n..\n");
    EXPECT_EQ(report.End, RunEnd::Failed);
    EXPECT_NE(report.Failure.find("chains back"), std::string::npos) << report.Failure;

    frontEnd.events.clear();
    report = RunAll("STUDY Shop\nLIST ID\n..\nSTUDY Shop\nRUN nothere\n..\n");
    // A RUN command whose file does not exist is no failure of the run: the procedures before it
    // count, and no load is reported.
    EXPECT_EQ(report.End, RunEnd::Completed);
    EXPECT_TRUE(Events("load").empty());
}

TEST_F(RunTest, ABatchRunToAFileMakesOneDocument) {
    // The scripted routines would not do here, because the values of the study's records are
    // looked for in the finished document.
    realRoutines = true;
    Settings().PageNumbering = -1;
    const std::string text =
        "STUDY Shop\nOPTIONS LB=N\nLIST ID NAME\n..\nSTUDY Shop\nOPTIONS LB=N\nLIST CITY\n..\n";
    RunChoices choices = AllOf(text, RunMode::Batch);
    choices.output = RunOutput::File;
    choices.batchResultsFile = project.File("batch.rtf");
    choices.pageNumbering = true;
    choices.pageNumber = 1;
    const RunReport report = Run(text, choices);
    EXPECT_EQ(report.End, RunEnd::Completed) << report.Failure;
    EXPECT_EQ(report.BatchResultsFiles, (std::vector<std::string>{project.File("batch.rtf")}));

    // Each procedure delivers a complete RTF document. Put one after the other without a common
    // outer group, they would fail here at the first group's closing brace.
    EXPECT_TRUE(IsOneGroup(Read(project.File("batch.rtf"))));
    int status = -1;
    const std::string shown = UnrtfText(project.File("batch.rtf"), &status);
    EXPECT_EQ(status, 0);
    // Both listings are in the one document.
    for (const char* value : {"John Smith", "Ann O'Brien", "Paris", "Lille"})
        EXPECT_NE(shown.find(value), std::string::npos) << value << "\n" << shown;
    // The table of contents has a line for each result.
    const std::string toc = Read(project.File("analyst-TOC"));
    EXPECT_EQ(toc.rfind("Table of Contents\r\n\r\n", 0), 0u) << toc;
    // An entry has one tab and the heading has none, so the number of tabs is the number of
    // entries.
    EXPECT_EQ(std::count(toc.begin(), toc.end(), '\t'), 2);
}

TEST_F(RunTest, ChainedBatchRunsFinishTheirOwnFiles) {
    realRoutines = true;
    project.Write("next.pro", "STUDY Shop\r\nLIST SEX\r\n..\r\n");
    // RUN takes two words here: "next" is the procedure file, and "chained" names the results file
    // of the chained run, which becomes chained.rtf in the project folder.
    const std::string text = "STUDY Shop\nLIST ID\n..\nSTUDY Shop\nRUN next chained\n..\n";
    RunChoices choices = AllOf(text, RunMode::Batch);
    choices.output = RunOutput::File;
    choices.batchResultsFile = project.File("first.rtf");
    choices.pageNumbering = true;
    const RunReport report = Run(text, choices);
    EXPECT_EQ(report.End, RunEnd::Completed) << report.Failure;
    EXPECT_EQ(report.BatchResultsFiles,
              (std::vector<std::string>{project.File("first.rtf"), project.File("chained.rtf")}));
    // The first file has to be closed properly although the run went on in another one. If only
    // the file in use at the end were finished, first.rtf would lack its outer group.
    for (const std::string& file : report.BatchResultsFiles) {
        int status = -1;
        UnrtfText(file, &status);
        EXPECT_EQ(status, 0) << file;
        EXPECT_TRUE(IsOneGroup(Read(file))) << file;
    }
    // The chained run started its pages at 1 and kept the table of contents.
    const std::string toc = Read(project.File("analyst-TOC"));
    EXPECT_EQ(std::count(toc.begin(), toc.end(), '\t'), 2) << toc;
}

TEST_F(RunTest, AProcedureWithoutARoutineSaysSoInItsResults) {
    std::vector<std::string> shownTexts;
    // The text is read at the moment it is shown, since a later procedure may write its results to
    // the same path.
    frontEnd.onShow = [&](const ShownResults& r) { shownTexts.push_back(UnrtfText(r.Path)); };
    // This test leaves realRoutines off, and the scripted set has nothing for CROSSTABS. With the
    // real routines the command does run.
    const RunReport report = RunAll("STUDY Shop\nCROSSTABS SEX BY AGE\n..\nSTUDY Shop\nLIST ID\n..\n");
    EXPECT_EQ(report.End, RunEnd::Completed);
    const std::string message = "The CROSSTABS procedure is not available in this version.";
    EXPECT_EQ(report.Notices, (std::vector<std::string>{"Procedure 1: " + message}));
    EXPECT_EQ(Events("notice"), (std::vector<std::string>{"notice Procedure 1: " + message}));
    // Procedure 1 leaves no routine event, as there was nothing to call, and LIST keeps its own
    // number 2.
    EXPECT_EQ(Events("routine"), (std::vector<std::string>{"routine LIST 2 [1] LM=1440"}));
    // Its results document says it, and the run went on.
    ASSERT_EQ(shownTexts.size(), 2u);
    EXPECT_NE(shownTexts[0].find(message), std::string::npos) << shownTexts[0];
    EXPECT_NE(shownTexts[1].find("LIST results of procedure 2"), std::string::npos) << shownTexts[1];
}

TEST_F(RunTest, TimeSeriesWordsHaveNoRoutineYet) {
    realRoutines = true;
    const RunReport report = RunAll("STUDY Shop\nXBAR SCORE\n..\nSTUDY Shop\nSMOOTH 3 SCORE\n..\n");
    EXPECT_EQ(report.End, RunEnd::Completed) << report.Failure;
    EXPECT_EQ(report.Notices, (std::vector<std::string>{
                                  "Procedure 1: The XBAR procedure is not available in this version.",
                                  "Procedure 2: The SMOOTH procedure is not available in this version."}));
    // Even with the real routines switched on, these two words end in a notice. Each procedure
    // still gets its show event, so the user sees why there are no results.
    EXPECT_EQ(Events("show"), (std::vector<std::string>{"show 1", "show 2"}));
}

TEST_F(RunTest, ADataPassFailureShowsItsNoticeAndTheRunGoesOn) {
    const RunReport report =
        RunAll("STUDY Shop\nIF SEX = 9 THEN SELECT\nLIST ID\n..\nSTUDY Shop\nLIST ID\n..\n");
    EXPECT_EQ(report.End, RunEnd::Completed);
    EXPECT_EQ(report.Notices, (std::vector<std::string>{"Procedure 1 was skipped: No Cases Selected"}));
    EXPECT_EQ(Events("routine"), (std::vector<std::string>{"routine LIST 2 [1] LM=1440"}));
    // The routine of procedure 1 is not called, yet there is a "show 1": the skipped procedure
    // still has its turn in the results window.
    EXPECT_EQ(Events("show"), (std::vector<std::string>{"show 1", "show 2"}));
}

TEST_F(RunTest, DataCommandsAloneChangeTheStudyAndShowNoOldResults) {
    // Stands for the results of an earlier run. If the file stayed, it could be taken for the
    // results of commands that print nothing.
    project.Write("analyst.rtf", "{\\rtf1 stale}");
    const RunReport report = RunAll("STUDY Shop\nNEW (N3) TWICE\nCOMPUTE TWICE = SCORE * 2\nSAVE\n..\n");
    EXPECT_EQ(report.End, RunEnd::Completed);
    EXPECT_TRUE(Events("show").empty());
    EXPECT_FALSE(fs::exists(UserResults()));
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, project.File("Shop"), flag, message);
    // TWICE comes after the seven variables of Shop, so SAVE put it into the study's own codebook.
    EXPECT_EQ(Codebook().VarNames[8], "TWICE");
}

TEST_F(RunTest, QuitInTheResultsWindowEndsTheRun) {
    // The scripted user quits at the results of procedure 1, so procedure 2 is tested but not
    // processed.
    frontEnd.quitAt = {1};
    const RunReport report = RunAll("STUDY Shop\nOPTIONS LM=2\nLIST ID\n..\nSTUDY Shop\nLIST ID\n..\n");
    EXPECT_EQ(report.End, RunEnd::Stopped);
    EXPECT_EQ(Events("routine"), (std::vector<std::string>{"routine LIST 1 [1] LM=2880"}));
    // LM=2 had no "!", so the old margin has to come back even when the run ends before its last
    // procedure.
    EXPECT_EQ(Settings().LeftMargin, 1440);
}

TEST_F(RunTest, AStopRequestEndsTheRunAtItsNextTest) {
    // The request arrives while the first pass is at work. That pass is not broken off, but
    // neither its show event nor the second pass for AGE follows.
    onRoutine = [&](RunContext&) { controller->RequestStop(); };
    const RunReport report = RunAll("STUDY Shop\nFREQUENCIES ID AGE\n..\nSTUDY Shop\nLIST ID\n..\n");
    EXPECT_EQ(report.End, RunEnd::Stopped);
    EXPECT_EQ(Events("routine"), (std::vector<std::string>{"routine FREQUENCIES 1 [1] LM=1440"}));
    EXPECT_TRUE(Events("show").empty());
    // A stopped run leaves no work files behind. The results document of the finished pass stays
    // in the folder although it was not shown.
    EXPECT_EQ(project.Entries(), (std::vector<std::string>{"Shop.cod", "Shop.dat", "analyst.rtf"}));
}

TEST_F(RunTest, AMissingHeadingTemplateStopsTheRun) {
    Settings().HeadingFileName = project.File("nothere.rtf");
    const RunReport report = RunAll("STUDY Shop\nLIST ID\n..\n");
    EXPECT_EQ(report.End, RunEnd::Failed);
    EXPECT_EQ(report.Failure, "Heading file not found.");
    // The heading file is looked for before the first routine is called, so no procedure is
    // processed with a heading that cannot be printed.
    EXPECT_TRUE(Events("routine").empty());
    ASSERT_FALSE(platform.messages.Shown().empty());
    EXPECT_EQ(platform.messages.Last().text, "Heading file not found.");
}

TEST_F(RunTest, AnEmptyTextHasNothingToRun) {
    const RunReport report = RunAll("");
    EXPECT_EQ(report.End, RunEnd::NothingToRun);
    // The whole list of events is compared, so not even a status line may come with the message.
    EXPECT_EQ(frontEnd.events, (std::vector<std::string>{"message Error: There is nothing to run."}));
}

TEST(BatchResults, PiecesAreAppendedAndWrappedIntoOneGroup) {
    TempDir dir;
    const std::string first =
        dir.Write("a.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\deftab720\\plain A}\r\n");
    const std::string batch = dir.File("batch.rtf");
    // The first piece keeps its header with the font table, and the line end after its last brace
    // is dropped. The separator goes in before that brace: false gives a page break, true gives
    // two paragraph ends.
    ASSERT_TRUE(AppendBatchResult(first, batch, false).Ok);
    EXPECT_EQ(Read(batch), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\deftab720\\plain A\\pard \\page }");
    const std::string second =
        dir.Write("b.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\deftab720\\plain B}");
    // A later piece loses its header through the font table, and its group starts again at
    // \deftab720. The file now holds two groups side by side.
    ASSERT_TRUE(AppendBatchResult(second, batch, true).Ok);
    EXPECT_EQ(Read(batch), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\deftab720\\plain A\\pard \\page }"
                           "{\\deftab720\\plain B\\pard \\par \\par }");
    // Finishing opens a new group after the first \deftab720 and adds " }" at the end. The header
    // then belongs to the outer group, and each piece is a group within it, so the fonts apply to
    // all of them.
    ASSERT_TRUE(FinishBatchResultsFile(batch).Ok);
    EXPECT_EQ(Read(batch), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\deftab720{\\plain A\\pard \\page }"
                           "{\\deftab720\\plain B\\pard \\par \\par } }");
    // An unfinished document is not taken in.
    const std::string broken = dir.Write("c.rtf", "{\\rtf1\\ansi\\plain C");
    EXPECT_FALSE(AppendBatchResult(broken, batch, false).Ok);
}

TEST(BatchResults, TheRunsFileIsWrittenOnceAsAppendingOneByOneWouldLeaveIt) {
    TempDir dir;
    const std::string pieces[] = {
        dir.Write("a.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\deftab720\\plain A}\r\n"),
        dir.Write("b.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\deftab720\\plain B}"),
        dir.Write("c.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\deftab720\\plain C}"),
    };
    const std::string broken = dir.Write("x.rtf", "{\\rtf1\\ansi\\plain X");
    // A new file, and one a run before left (appended to, as before).
    for (const bool before : {false, true}) {
        const std::string oneByOne = dir.File(before ? "old1.rtf" : "new1.rtf");
        const std::string once = dir.File(before ? "old2.rtf" : "new2.rtf");
        if (before) {
            // Both ways of writing start from the same finished document, or their results could
            // not be compared. Write takes a name within the folder, so the folder is cut from the
            // full path.
            for (const std::string& path : {oneByOne, once})
                dir.Write(path.substr(path.rfind('/') + 1),
                          "{\\rtf1\\ansi\\deftab720{\\plain Z\\pard \\page } }");
        }
        // Taken before the batch object is made, so that a change made by its constructor would be
        // noticed too.
        const std::string earlier = before ? Read(once) : std::string();
        BatchResultsFile batch(once);
        for (int k = 0; k < 3; ++k) {
            // The middle piece alone asks for the paragraph separator, so both kinds are compared,
            // each with the other kind next to it.
            ASSERT_TRUE(AppendBatchResult(pieces[k], oneByOne, k == 1).Ok);
            ASSERT_TRUE(batch.Append(pieces[k], k == 1).Ok);
            // A document that is not complete is refused and changes nothing.
            EXPECT_FALSE(batch.Append(broken, false).Ok);
            // Nothing reaches the file before the end of the run.
            EXPECT_EQ(PathExists(once), before);
            if (before) {
                EXPECT_EQ(Read(once), earlier);
            }
        }
        EXPECT_TRUE(batch.Pending());
        ASSERT_TRUE(FinishBatchResultsFile(oneByOne).Ok);
        ASSERT_TRUE(batch.Finish().Ok);
        // One file was rewritten with each append and the other only by Finish, and they have to
        // agree to the byte.
        EXPECT_EQ(Read(once), Read(oneByOne)) << before;
    }
    // Without an append the file is finished as it is, and without a file
    // there is nothing to do.
    const std::string kept = dir.Write("kept.rtf", "{\\rtf1\\ansi\\deftab720\\plain K\\pard \\page }");
    BatchResultsFile untouched(kept);
    // Nothing was appended, but the existing file still has to be finished, and that counts as
    // pending.
    EXPECT_TRUE(untouched.Pending());
    ASSERT_TRUE(untouched.Finish().Ok);
    EXPECT_EQ(Read(kept), "{\\rtf1\\ansi\\deftab720{\\plain K\\pard \\page } }");
    EXPECT_FALSE(BatchResultsFile(dir.File("none.rtf")).Pending());
}

TEST(ProcedureSave, TheTextGoesToItsFileOrTheUsersOwn) {
    TempDir project;
    // No file of the user's own is given, so the text goes to the project folder under the given
    // name, with the extension .pro and with line ends turned into CR LF.
    ProcedureSave save =
        SaveProcedureTextForRun("STUDY Shop\nLIST ID\n..\n", "", "", project.Path(), "analyst");
    ASSERT_TRUE(save.Result.Ok);
    EXPECT_EQ(save.Path, project.File("analyst.pro"));
    EXPECT_FALSE(save.OwnFile);
    EXPECT_EQ(Read(save.Path), "STUDY Shop\r\nLIST ID\r\n..\r\n");

    const std::string named = project.Write("Survey.pro", "old");
    // The user's file exists already, so what it held goes to the backup path while the new text
    // takes its place. OwnFile tells the caller which of the two kinds of file was written.
    save = SaveProcedureTextForRun("LIST ID\n", named, project.File("Survey-Topline-Backup.pro"),
                                   project.Path(), "analyst");
    ASSERT_TRUE(save.Result.Ok);
    EXPECT_TRUE(save.OwnFile);
    EXPECT_EQ(Read(named), "LIST ID\r\n");
    EXPECT_EQ(Read(project.File("Survey-Topline-Backup.pro")), "old");

    // The name would lead out of the project folder, and the save is refused.
    save = SaveProcedureTextForRun("x", "", "", project.Path(), "../evil");
    EXPECT_FALSE(save.Result.Ok);
    // The folder of the user's file does not exist. The save reports this and does not fall back
    // on the project's analyst.pro.
    save = SaveProcedureTextForRun("x", project.File("no/such/folder.pro"), "", project.Path(), "analyst");
    EXPECT_FALSE(save.Result.Ok);
}

} // namespace
