// Extraction of procedures from a procedure file, the compiler frame, the
// header phase (STUDY, DATA, HEADING, FOOTNOTE, TITLE, OPTIONS, MERGE, RUN)
// and the caret of failures.

#include "CompilerTestSupport.h"

#include "analysis/interpreter/CompilerEnvironment.h"
#include "analysis/interpreter/ProcedureCompiler.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {
class FrameTest : public CompilerTest {
protected:
    // The merge test installs a handler that refers to a local variable of that test. It has to be
    // removed here, also after a failed assertion, or a later MERGE would call into a variable
    // that is gone.
    void TearDown() override {
        SetStudyMergeHandler(nullptr);
        CompilerTest::TearDown();
    }
};
} // namespace

TEST_F(FrameTest, ProceduresSplitAtDoubleDotLines) {
    ProcedureState& s = Procedure();
    const std::string text = "STUDY Survey\nFREQUENCIES AGE\n..\nCROSSTABS AGE BY SEX\n..\n..\nGRAPH\tX\n";
    s.CurrentProcedure = 1;
    ExtractProcedure(text);
    EXPECT_EQ(s.ProcedureLineCount, 2);
    EXPECT_EQ(s.ProcedureLines[1], "STUDY Survey");
    EXPECT_EQ(s.ProcedureStart, 1);
    EXPECT_EQ(s.ProcedureLength, 32);         // through the ".." line and its line feed
    EXPECT_EQ(s.EditorText, text + "\n..\n"); // the separator is added whole

    s.CurrentProcedure = 2;
    ExtractProcedure(text);
    ASSERT_EQ(s.ProcedureLineCount, 2);
    EXPECT_EQ(s.ProcedureLines[1], ""); // the rest of the ".." line
    EXPECT_EQ(s.ProcedureLines[2], "CROSSTABS AGE BY SEX");
    // ProcedureStart counts from 1. The first procedure takes 13 + 16 + 3 = 32 characters, and the
    // second starts on the last of these, the line feed after the dots. That is why its first line
    // is empty.
    EXPECT_EQ(s.ProcedureStart, 32);
    s.CurrentProcedure = 3;
    ExtractProcedure(text);
    EXPECT_EQ(s.ProcedureLineCount, 1); // two ".." lines in a row hold an empty procedure
    s.CurrentProcedure = 4;
    ExtractProcedure(text);
    // The third line comes from the end of the text: its own line feed is followed by the one that
    // begins the added separator, with an empty line between them.
    ASSERT_EQ(s.ProcedureLineCount, 3);
    EXPECT_EQ(s.ProcedureLines[2], "GRAPH X"); // tabs become blanks
    EXPECT_EQ(s.ProcedureLines[3], "");
    EXPECT_EQ(s.ProcedureStartCaret, s.ProcedureStart);
    s.CurrentProcedure = 5;
    ExtractProcedure(text);
    EXPECT_LE(s.ProcedureLineCount, 1); // past the last procedure: nothing to compile

    // A ".." line with trailing blanks ends the lines of a procedure.
    s.CurrentProcedure = 1;
    ExtractProcedure("A\n..  \nB\n");
    EXPECT_EQ(s.ProcedureLineCount, 1);

    // Short texts and texts without a final ".." line form one procedure.
    s.CurrentProcedure = 1;
    ExtractProcedure("FR");
    EXPECT_EQ(s.EditorText, "FR\n..\n");
    EXPECT_EQ(s.ProcedureLineCount, 1);
    EXPECT_EQ(s.ProcedureLines[1], "FR");
}

TEST_F(FrameTest, SecondProcedureCompilesAgainstTheFirstOnesStudy) {
    const std::string text = "STUDY Survey\n..\nFREQUENCIES AGE\nCROSSTABS AGE BY SEX\n";
    CompileOutput out = Compile(text, 2);
    EXPECT_EQ(out.flag, -1);
    EXPECT_EQ(out.message, "Second Procedure Not Allowed");
    EXPECT_EQ(LineAt(text, out.position), "CROSSTABS AGE BY SEX");
    EXPECT_EQ(Procedure().ErrorLine, 3);

    const std::string text2 = "STUDY Survey\nFREQUENCIES AGE\n..\nFREQUENCIES V99\n";
    out = Compile(text2, 2);
    EXPECT_EQ(out.message, "Invalid variable.");
    // The position is an offset into the whole procedure file, not into the procedure being
    // compiled, so it can be looked up in the full text.
    EXPECT_EQ(LineAt(text2, out.position), "FREQUENCIES V99");

    // A STUDY line of a later procedure does not serve an earlier one.
    out = Compile("FREQUENCIES AGE\n..\nSTUDY Survey\n", 1);
    EXPECT_EQ(out.message, "No STUDY command has been specified");
    EXPECT_EQ(out.position, 0);
}

TEST_F(FrameTest, ContinuationLinesAndComments) {
    ProcedureState& s = Procedure();
    const std::string text =
        WithStudy("' a comment\nREM AGE\nREMARKS\nrem x\nRUN \nFREQUENCIES AGE\n  SEX\n\tINCOME\n");
    CompileOutput out = Compile(text);
    ASSERT_EQ(out.flag, 0) << out.message;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"FREQUENCIES", "2,4,5"}));
    // Continuation lines are joined to the statement with their leading blanks, which leaves two
    // before V4; the tab has become one blank. The joined lines are emptied but not removed, so
    // the lines after them keep their numbers.
    EXPECT_EQ(s.ProcedureLines[7], "FREQUENCIES V2  V4 V5");
    EXPECT_EQ(s.ProcedureLines[8], "");
    EXPECT_EQ(s.ProcedureLines[9], "");

    // An error in a continued statement points at its first line.
    const std::string bad = WithStudy("FREQUENCIES AGE\n  AGEX\n");
    out = Compile(bad);
    EXPECT_EQ(out.message, "Invalid variable.\r\nAGEX");
    EXPECT_EQ(LineAt(bad, out.position), "FREQUENCIES AGE");
}

TEST_F(FrameTest, StudyAndDataCommands) {
    ProcedureState& s = Procedure();
    const std::string project = this->project.Path();
    // The study is found whatever its capitals and with or without the extension. StudyStem then
    // has the spelling of the file on disk, "Survey", not that of the command.
    ASSERT_EQ(Compile("study survey.cod\nFREQUENCIES AGE").flag, 0);
    EXPECT_EQ(s.StudyStem, project + "/Survey");
    EXPECT_EQ(s.CodebookPaths[0], project + "/Survey.cod");
    EXPECT_EQ(s.ProcedureDataFile, project + "/Survey.dat");
    EXPECT_EQ(s.DataPath, s.ProcedureDataFile);
    EXPECT_EQ(s.StudyVariableCount, 12);
    EXPECT_EQ(s.VarOriginalNumbers[12], 12);

    // Windows paths of old procedure files: the study moved into the project folder.
    ASSERT_EQ(Compile("STUDY \"C:\\SURVEYS\\SURVEY\"\nFREQUENCIES AGE").flag, 0);
    EXPECT_EQ(s.StudyStem, project + "/Survey");
    ASSERT_EQ(Compile("STUDY (" + project + "/SURVEY)\nFREQUENCIES AGE").flag, 0);
    EXPECT_EQ(s.StudyStem, project + "/Survey");

    CompileOutput out = Compile("STUDY Nothing\nFREQUENCIES AGE");
    EXPECT_EQ(out.flag, -1);
    EXPECT_EQ(out.message.substr(0, 16), "Study not found.");
    // A study that is not found is reported at position 0. A study that exists but lacks its data
    // file is reported at the STUDY argument, as the end of this test shows.
    EXPECT_EQ(out.position, 0);

    // A DATA line after the study in force names the data file.
    this->project.Write("data/Other.DAT", "x\r\n");
    // The DATA argument is taken relative to the project folder, gets its extension added, and
    // matches Other.DAT in spite of the different capitals.
    ASSERT_EQ(Compile("STUDY Survey\nDATA data/other\nFREQUENCIES AGE").flag, 0);
    EXPECT_EQ(s.DataPath, project + "/data/Other.DAT");
    EXPECT_EQ(s.SaveToDataFile, 0);
    ASSERT_EQ(Compile("STUDY Survey\nDATA data/other\nSAVE  \nFREQUENCIES AGE", 1, false).flag, 0);
    EXPECT_EQ(s.SaveToDataFile, -1);

    const std::string missing = "STUDY Survey\nDATA Missing\nFREQUENCIES AGE";
    out = Compile(missing);
    EXPECT_EQ(out.message, "Data file not found.\r\n\r\n" + project + "/Missing.dat");
    EXPECT_EQ(missing.substr(static_cast<size_t>(out.position)), "Missing\nFREQUENCIES AGE");

    // A DATA line before the STUDY line in force no longer applies.
    ASSERT_EQ(Compile("STUDY Survey\nDATA Missing\n..\nSTUDY Survey\nFREQUENCIES AGE", 2).flag, 0);
    EXPECT_EQ(s.DataPath, project + "/Survey.dat");

    // Without its data file the study is refused at the STUDY argument.
    std::remove((project + "/Survey.dat").c_str());
    const std::string noData = "STUDY Survey\nFREQUENCIES AGE";
    out = Compile(noData);
    EXPECT_EQ(out.message, "Data file not found.\r\n\r\n" + project + "/Survey.dat");
    EXPECT_EQ(noData.substr(static_cast<size_t>(out.position), 6), "Survey");
}

TEST_F(FrameTest, HeadingFootnoteTitleAndOptions) {
    ProcedureState& s = Procedure();
    Settings().DefaultHeadingText = "Default heading";
    Settings().DefaultFootnoteText = "Default footnote";
    const std::string text = "STUDY Survey\nHEADING First heading\nTITLE Ages\nFREQUENCIES AGE\n..\n"
                             "FOOTNOTE  Own footnote \nOPTIONS PC=Y\nOP TL=\"Sex by Age\" lb=2\nOPTIONS\n"
                             "FREQUENCIES SEX\n";
    // The FOOTNOTE line belongs to the second procedure and does not reach back, so the first one
    // gets the default from the settings.
    ASSERT_EQ(Compile(text, 1).flag, 0);
    EXPECT_EQ(s.HeadingText, "First heading");
    EXPECT_EQ(s.FootnoteText, "Default footnote");
    EXPECT_EQ(s.ProcedureTitle, "Ages");
    EXPECT_EQ(s.ProcedureOptions, "");

    ASSERT_EQ(Compile(text, 2).flag, 0);
    // HEADING stays in force for later procedures, while TITLE serves only its own and is empty
    // again here.
    EXPECT_EQ(s.HeadingText, "First heading");
    EXPECT_EQ(s.FootnoteText, " Own footnote "); // the main loop takes the line as it stands
    EXPECT_EQ(s.ProcedureTitle, "");
    // Several OPTIONS lines add up, each joined with one blank in front. OP is accepted as a short
    // form, text outside quotation marks is put in capitals, and the empty OPTIONS line adds
    // nothing.
    EXPECT_EQ(s.ProcedureOptions, " PC=Y TL=\"Sex by Age\" LB=2");
}

TEST_F(FrameTest, RunCommandInTheProcessingPass) {
    ProcedureState& s = Procedure();
    const std::string project = this->project.Path();
    const std::string text = "STUDY Survey\nRUN Next Out\nFREQUENCIES AGE\n";
    // The syntax-test pass compiles past the RUN line.
    ASSERT_EQ(Compile(text).flag, 0);
    EXPECT_EQ(s.ProcedureType, kProcFrequencies);
    EXPECT_EQ(s.RunChainFile, "");

    Settings().PageNumbering = -1;
    ResultsWriter writer(Settings());
    // Starts away from 1, so that the check below can see RUN set the page number back.
    writer.State().PageNumber = 7;
    compiler_env::BindResultsWriter(&writer);
    ASSERT_EQ(Compile(text, 1, false).flag, 0);
    // The writer is a local object of this test, so the compiler must let go of it before it is
    // destroyed.
    compiler_env::BindResultsWriter(nullptr);
    // In the processing pass RUN ends the compile: the FREQUENCIES line after it is not reached
    // and no procedure type is set.
    EXPECT_EQ(s.ProcedureType, 0);
    EXPECT_EQ(s.RunChainFile, project + "/Next.pro");
    EXPECT_EQ(s.RunResultsFile, project + "/Out.rtf");
    EXPECT_EQ(writer.State().PageNumber, 1);
    EXPECT_EQ(s.KeepTableOfContents, -1);

    s.BatchResultsFile = "/tmp/batch.rtf";
    ASSERT_EQ(Compile("STUDY Survey\nRUN chain.PRO\nFREQUENCIES AGE\n", 1, false).flag, 0);
    EXPECT_EQ(s.RunChainFile, project + "/chain.PRO");
    // RUN gave only a chain file, so the results go to the batch results file. An extension that
    // is already there, .PRO here, is kept as written.
    EXPECT_EQ(s.RunResultsFile, "/tmp/batch.rtf");

    // An empty RUN line is passed over.
    ASSERT_EQ(Compile("STUDY Survey\nRUN   \nFREQUENCIES AGE\n", 1, false).flag, 0);
    EXPECT_EQ(s.ProcedureType, kProcFrequencies);
}

TEST_F(FrameTest, MergeCommandInTheProcessingPass) {
    ProcedureState& s = Procedure();
    std::vector<std::pair<std::string, bool>> calls;
    // Stands in for the real merge. It notes the arguments, and for a path with "Broken" in it
    // reports failure through the shared error channel, which is where the compiler looks after
    // the call.
    SetStudyMergeHandler([&](const std::string& path, bool deleteMerged) {
        calls.emplace_back(path, deleteMerged);
        if (path.find("Broken") != std::string::npos) {
            Errors().ErrorFlag = -1;
            Errors().ErrorMessage = "Merge not performed.";
        }
    });
    ASSERT_EQ(Compile(WithStudy("MERGE Extra\nFREQUENCIES AGE")).flag, 0);
    EXPECT_TRUE(calls.empty()); // not in the syntax-test pass
    ASSERT_EQ(Compile(WithStudy("MERGE /home/Kim/Extra\nFREQUENCIES AGE"), 1, false).flag, 0);
    ASSERT_EQ(Compile(WithStudy("MERGE Extra /K\nFREQUENCIES AGE"), 1, false).flag, 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(std::string("/home/Kim/Extra"), false));
    // /K sets the second argument and is cut from the path. A bare name is put in the project
    // folder, while the full path in the first call stays as it was.
    EXPECT_EQ(calls[1], std::make_pair(project.Path() + "/Extra", true));

    // A failed merge stops the procedure: nothing of it may run.
    const std::string text = WithStudy("MERGE Broken\nSORT AGE\nFREQUENCIES AGE");
    CompileOutput out = Compile(text, 1, false);
    EXPECT_EQ(out.flag, -1);
    EXPECT_EQ(out.message, "Merge not performed.");
    EXPECT_EQ(LineAt(text, out.position), "MERGE Broken");
    // The SORT and FREQUENCIES lines after the failed merge must leave no trace. With type 0 and
    // PassesDone at -1 there is neither a routine to call nor a further pass to make.
    EXPECT_EQ(s.ProcedureType, 0);
    EXPECT_EQ(s.NeedsDataPass, 0);
    EXPECT_EQ(s.PassCount, 0);
    EXPECT_EQ(s.PassesDone, -1);
}

TEST_F(FrameTest, LimitsGiveMessagesNotCrashes) {
    // More than 500 lines in one procedure.
    std::string text = "STUDY Survey\n";
    for (int i = 0; i < 520; ++i)
        text += "FREQUENCIES AGE\n";
    CompileOutput out = Compile(text);
    EXPECT_EQ(out.flag, -1);
    EXPECT_EQ(out.message, "Procedure Too Long");
    EXPECT_EQ(Procedure().ErrorLine, 501);
    EXPECT_EQ(out.position, static_cast<int64_t>(13 + 499 * 16));

    // More compiled entries than the list holds.
    std::string condition = "IF AGE = 1";
    for (int i = 0; i < 400; ++i)
        condition += " OR AGE = 1";
    std::string body;
    for (int i = 0; i < 4; ++i)
        body += condition + " THEN SELECT\n";
    out = Compile(WithStudy(body));
    EXPECT_EQ(out.flag, -1);
    EXPECT_EQ(out.message, "Procedure Too Long");
    EXPECT_EQ(Procedure().ErrorLine, 4);
    // The slot just past the limit is still empty, so the compiler stopped before writing beyond
    // it.
    EXPECT_TRUE(Procedure().CompiledCommands[kCompiledCommandLimit + 1].empty());

    // More LABELS commands than the procedure state holds.
    body.clear();
    for (int i = 0; i < 152; ++i)
        body += "LABELS SEX = Sex\n";
    out = Compile(WithStudy(body));
    EXPECT_EQ(out.flag, -1);
    EXPECT_EQ(out.message, "Too many LABELS commands in one procedure (at most 151).");
    EXPECT_EQ(Procedure().ErrorLine, 153);

    // Too many levels of parentheses.
    out = Compile(WithStudy("IF (((((((((AGE = 1))))))))) THEN SELECT"));
    EXPECT_EQ(out.flag, 0) << out.message;
    out = Compile(WithStudy("IF ((((((((((AGE = 1)))))))))) THEN SELECT"));
    EXPECT_EQ(out.message, "Too many levels of parentheses.");
}

TEST_F(FrameTest, CompileStartsFromACleanState) {
    ProcedureState& s = Procedure();
    // This compile sets everything that the next one has to clear: a sort, labels, a weight
    // variable, both variable lists and a longer row of compiled entries.
    ASSERT_EQ(
        Compile(WithStudy(
                    "SORT AGE\nLABELS SEX = X\nRECODE AGE (1=2)\nOPTIONS WT=(WEIGHTVAR)\nREGRESS AGE SCORE"))
            .flag,
        0);
    ASSERT_EQ(Compile(WithStudy("LIST AGE")).flag, 0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"LIST", "2"}));
    EXPECT_EQ(s.SortActive, 0);
    EXPECT_EQ(s.LabelsCount, 0);
    EXPECT_EQ(s.WeightVariable, "");
    EXPECT_EQ(s.NeedsDataPass, 0);
    EXPECT_EQ(s.VariableList1, "");
    // Entries 1 and 2 hold LIST and its variable. Whatever follows must be empty, or commands of
    // the earlier procedure would still stand behind the new ones.
    for (size_t i = 3; i < s.CompiledCommands.size(); ++i)
        ASSERT_TRUE(s.CompiledCommands[i].empty()) << i;
}

TEST_F(FrameTest, RunLoopMayPassTheSharedErrorChannel) {
    ErrorChannel& err = Errors();
    int64_t position = 0;
    const std::string text = WithStudy("FREQUENCIES AGE\nGRAPH");
    Procedure().CurrentProcedure = 1;
    ExtractProcedure(text);
    Procedure().SyntaxTestPass = -1;
    // The error flag and message passed in are the shared channel itself, so the compiler's
    // results and its internal error state are the same variables. Clearing one in the middle of a
    // compile would also lose the other.
    CompileProcedure(err.ErrorFlag, position, err.ErrorMessage);
    EXPECT_EQ(err.ErrorFlag, -1);
    EXPECT_EQ(err.ErrorMessage, "First word on line is not valid");
    EXPECT_EQ(LineAt(text, position), "GRAPH");
    ExtractProcedure(WithStudy("FREQUENCIES AGE"));
    // The channel still holds the GRAPH error at this point. A successful compile must reset the
    // flag, the message and the position, since the caller does not.
    CompileProcedure(err.ErrorFlag, position, err.ErrorMessage);
    EXPECT_EQ(err.ErrorFlag, 0);
    EXPECT_EQ(err.ErrorMessage, "");
    EXPECT_EQ(position, 0);
}
