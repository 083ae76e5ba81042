/*
 * Compiles short analysis programs, runs the data pass and compares the prepared records, the
 * codebook written beside them and the procedure state with values worked out from the Shop
 * records. The usual path is Run for programs that should succeed, and Compile followed by
 * PrepareData where the pass itself must fail or be disturbed in between. Settings, procedure and
 * codebook tables are shared state, so a test that runs several programs calls SetUp again between
 * them where it needs a fresh project. A few tests call the label parser or the data file reader
 * directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DataPassTestSupport.h"
#include "PassTestSupport.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

namespace {

namespace fs = std::filesystem;

// The codebook at `path` as name, format, start, question and labels.
std::vector<TestVariable> ReadBack(const std::string& path) {
    // Clears what the pass left in the tables, so that the result comes from the file alone.
    // Afterwards Codebook() holds the file's variables, which some tests go on to use.
    ResetCodebook();
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, path, flag, message);
    EXPECT_EQ(flag, 0) << message;
    std::vector<TestVariable> out;
    const CodebookTables& cb = Codebook();
    // The codebook tables count from 1, while the returned vector counts from 0, so vars[0] is
    // variable 1.
    for (int v = 1; v <= cb.VarCount; ++v)
        out.emplace_back(cb.VarNames[v], cb.VarFormats[v], cb.VarStartColumns[v], cb.VarQuestions[v],
                         cb.VarResponses[v]);
    return out;
}

// Without a closing "!" the new labels replace the old text entirely. With it they are merged by
// code: a known code gets the new label in its place, and an unknown one goes to the end. An empty
// code stands for the blank code, and a last entry without its "^^" is completed before another is
// added.
TEST(LabelsText, ReplaceAndMergeWholeEntries) {
    EXPECT_EQ(ParseLabelsText("(1=Young)(2=Old)", "1=A^^"), "1=Young^^2=Old^^");
    EXPECT_EQ(ParseLabelsText("(2=Older)!", "1=Young^^2=Old^^"), "1=Young^^2=Older^^");
    EXPECT_EQ(ParseLabelsText("(3=Oldest)!", "1=Young^^2=Old^^"), "1=Young^^2=Old^^3=Oldest^^");
    // "2=" is a code of its own, not the end of "12=".
    EXPECT_EQ(ParseLabelsText("(2=Two)!", "12=Twelve^^2=Deux^^"), "12=Twelve^^2=Two^^");
    EXPECT_EQ(ParseLabelsText("(2=Two)!", "12=Twelve^^"), "12=Twelve^^2=Two^^");
    EXPECT_EQ(ParseLabelsText("(=None)!", "1=A^^ =Blank^^"), "1=A^^ =None^^");
    EXPECT_EQ(ParseLabelsText("(3=C)!", "1=A^^2=B"), "1=A^^2=B^^3=C^^");
}

// A stacked label is made for each combination of source entries, with the first source changing
// slowest. Codes are padded to their format's width, numbers on the left and text on the right: N1
// with N2 gives "1" + " 1" = "1 1", and A2 with N1 gives "a " + "1" = "a 1". Label text from ";"
// on is dropped, and an entry without "=" is passed over.
TEST(LabelsText, StackLabelsCombineEverySourceEntry) {
    ResetProcedureState();
    ResetCodebook();
    ResetDataPass();
    CodebookTables& cb = Codebook();
    cb.VarFormats[1] = "N1";
    cb.VarResponses[1] = "1=Yes^^2=No^^";
    cb.VarFormats[2] = "N2";
    cb.VarResponses[2] = "1=Male^^2=Female;x^^blank^^";
    cb.VarFormats[3] = "A2";
    cb.VarResponses[3] = "a=Low^^";
    EXPECT_EQ(BuildStackLabels("9=1,2"), "1 1=Yes Male^^1 2=Yes Female^^2 1=No Male^^2 2=No Female^^");
    EXPECT_EQ(BuildStackLabels("9=3,1"), "a 1=Low Yes^^a 2=Low No^^");
}

TEST_F(PassTest, WorkCodebookCarriesLabelsQuestionsAndNewStartColumns) {
    // A leftover work codebook from an earlier run must be overwritten, not kept or extended.
    std::ofstream(project.File("analyst.cod")) << "old";
    // The commands build on each other: the first sets the question, the second replaces the
    // labels with 1=Man and 2=Woman, the third changes 2 to Lady and the fourth adds 3=Other.
    ASSERT_EQ(Run("LABELS SEX = Sex of person\nLABELS SEX (1=Man)(2=Woman)\nLABELS SEX (2=Lady)!\n"
                  "LABELS SEX (3=Other)!\nLIST SCORE SEX")
                  .size(),
              12u);
    auto vars = ReadBack(project.File("analyst.cod"));
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].name, "SEX");
    // The work study keeps the study's variable order, not the order of the LIST command. SEX
    // takes column 1, so SCORE starts at 2.
    EXPECT_EQ(vars[0].start, 1);
    EXPECT_EQ(vars[0].question, "Sex of person");
    EXPECT_EQ(vars[0].responses, "1=Man^^2=Lady^^3=Other^^");
    EXPECT_EQ(vars[1].name, "SCORE");
    EXPECT_EQ(vars[1].start, 2);
    EXPECT_EQ(Procedure().VariableCount, 2);
    // The analysis lists use the work study's numbers.
    EXPECT_EQ(Procedure().CurrentVariable2, "2,1");
}

TEST_F(PassTest, WriteMakesTheOutputStudyInItsOwnOrder) {
    // An existing output file is replaced, so none of this old text may show up in the records.
    std::ofstream(project.File("NEWSTUDY.dat")) << "old data\r\n";
    auto lines = Run("WRITE NEWSTUDY SCORE ID\nLIST ID");
    EXPECT_EQ(Procedure().DataPath, project.File("NEWSTUDY.dat"));
    EXPECT_EQ(Procedure().CodebookPaths[0], project.File("NEWSTUDY.cod"));
    auto records = ShopRecords();
    ASSERT_EQ(lines.size(), records.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], IntField(records[i].score, 3) + IntField(records[i].id, 3));
    auto vars = ReadBack(project.File("NEWSTUDY.cod"));
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].name, "SCORE");
    // SCORE fills columns 1 to 3, which puts ID at 4. ID is the second variable of the output
    // study, hence "2" in the analysis list below.
    EXPECT_EQ(vars[1].start, 4);
    EXPECT_EQ(Procedure().CurrentVariable2, "2");
    // The output study takes the place of the work file, so no analyst.dat is made.
    EXPECT_FALSE(fs::exists(project.File("analyst.dat")));
}

TEST_F(PassTest, SaveReplacesTheStudyWithANewVariable) {
    auto lines = Run("NEW (N3) DOUBLE\nCOMPUTE DOUBLE = SCORE * 2\nSAVE\nLIST ID");
    auto records = ShopRecords();
    ASSERT_EQ(lines.size(), records.size());
    // The new field is appended to the unchanged record, and a missing SCORE gives a missing
    // DOUBLE.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(
            lines[i],
            records[i].line +
                IntField(records[i].score ? std::optional<int>(*records[i].score * 2) : std::nullopt, 3));
    EXPECT_EQ(ReadLines(project.File("Shop.dat")), lines);
    auto vars = ReadBack(project.File("Shop.cod"));
    ASSERT_EQ(vars.size(), 8u);
    EXPECT_EQ(vars[7].name, "DOUBLE");
    // The Shop record is 34 columns wide, so the appended variable starts at 35.
    EXPECT_EQ(vars[7].start, 35);
}

// A bare SAVE under a DATA command writes the prepared data back into that
// data file; the study's own data file stays as it was.
TEST_F(PassTest, SaveUnderADataCommandWritesThatDataFile) {
    // Branch starts as a copy of the study's data, so the same codebook describes both files and
    // any difference afterwards comes from SAVE.
    fs::copy_file(project.File("Shop.dat"), project.File("Branch.dat"));
    const std::vector<std::string> studyBefore = ReadLines(project.File("Shop.dat"));
    auto lines = Run("DATA Branch\nNEW (N3) DOUBLE\nCOMPUTE DOUBLE = SCORE * 2\nSAVE\nLIST ID");
    EXPECT_EQ(Procedure().SaveToDataFile, -1);
    EXPECT_EQ(Procedure().DataPath, project.File("Branch.dat"));
    EXPECT_EQ(ReadLines(project.File("Branch.dat")), lines);
    EXPECT_EQ(ReadLines(project.File("Shop.dat")), studyBefore);
    auto records = ShopRecords();
    ASSERT_EQ(lines.size(), records.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(
            lines[i],
            records[i].line +
                IntField(records[i].score ? std::optional<int>(*records[i].score * 2) : std::nullopt, 3));
}

TEST_F(PassTest, DummyAddsOneIndicatorPerValue) {
    auto lines = Run("DUMMY SEX\nLIST ID");
    auto records = ShopRecords();
    ASSERT_EQ(lines.size(), records.size());
    // A record whose SEX is neither 1 nor 2 gets 0 in both indicators. ID fills three columns, so
    // the indicators stand in columns 4 and 5.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], IntField(records[i].id, 3) + (records[i].sex == 1 ? "1" : "0") +
                                (records[i].sex == 2 ? "1" : "0"));
    auto vars = ReadBack(project.File("analyst.cod"));
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[1].name, "Dummy-SEX-1");
    // The value's label becomes the question of its indicator variable.
    EXPECT_EQ(vars[1].question, "Male");
    EXPECT_EQ(vars[2].name, "Dummy-SEX-2");
    EXPECT_EQ(vars[2].responses, "1=^^0=^^");
    EXPECT_EQ(vars[2].start, 5);
}

TEST_F(PassTest, NormalizeUsesTheSampleDeviation) {
    auto lines = Run("NORMALIZE INCOME\nLIST ID INCOME");
    // Rscript -e 'x <- c(52.5,103,NA,31.2,88.8,47,12.5,0,150,61.4,75,99.9);
    //   z <- (x-mean(x,na.rm=TRUE))/sd(x,na.rm=TRUE); sprintf("%.1f", floor(z*10+0.5)/10)'
    const char* expected[] = {" -.3", ".9", "", "-.8", ".5", "-.4", "-1.2", "-1.5", "1.9", "-.1", ".2", ".8"};
    auto records = ShopRecords();
    ASSERT_EQ(lines.size(), 12u);
    // The sample deviation divides by 10, one less than the eleven incomes present. Income 0 then
    // gives (0 - 65.57) / 43.78 = -1.498, written -1.5, while dividing by 11 would give -1.6. The
    // missing third income stays blank, and the leading space of the first expected text is
    // dropped before comparing.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], IntField(records[i].id, 3) +
                                Right(std::string(expected[i]).substr(expected[i][0] == ' ' ? 1 : 0), 5));
}

TEST_F(PassTest, FailuresWriteTheSkippedNotice) {
    struct Case {
        const char* body;
        const char* reason;
    };
    const Case cases[] = {
        {"IF SEX = 9 THEN SELECT\nTITLE Odd {braces}\nLIST ID", "No Cases Selected"},
        {"WRITE OUT SCORE\nLIST ID", "The WRITE Command must include the variables being analyzed."},
    };
    for (const auto& c : cases) {
        // Gives each case a fresh project, so the notice found in analyst.rtf belongs to this
        // case.
        SetUp();
        // Both programs compile without error; the reason to skip them only comes up once the data
        // is prepared.
        ASSERT_EQ(Compile(c.body), "") << c.body;
        PrepareData();
        // A procedure type of -1 marks the procedure as skipped, and a pass count of 0 goes with
        // it.
        EXPECT_EQ(Procedure().ProcedureType, -1) << c.body;
        EXPECT_EQ(Procedure().PassCount, 0) << c.body;
        EXPECT_EQ(Errors().ErrorMessage, c.reason) << c.body;
        std::string rtf = ReadText(project.File("analyst.rtf"));
        EXPECT_NE(rtf.find("This procedure was skipped for the following reason:"), std::string::npos) << rtf;
        EXPECT_NE(rtf.find(c.reason), std::string::npos);
        EXPECT_NE(rtf.find("Listing of procedure 1"), std::string::npos);
        EXPECT_EQ(rtf.find("{braces}"), std::string::npos) << "procedure text goes into the RTF escaped";
        if (std::string(c.body).find("braces") != std::string::npos) {
            EXPECT_NE(rtf.find("Odd \\{braces\\}"), std::string::npos) << rtf;
        }
    }
    // In a batch run no case selected prints the user's text instead.
    SetUp();
    Settings().Mode = 1;
    Settings().NoResponseText = "Nobody answered.";
    ASSERT_EQ(Compile("IF SEX = 9 THEN SELECT\nLIST ID"), "");
    PrepareData();
    std::string rtf = ReadText(project.File("analyst.rtf"));
    EXPECT_NE(rtf.find("Nobody answered."), std::string::npos);
    EXPECT_EQ(rtf.find("skipped"), std::string::npos);
}

TEST_F(PassTest, AFormulaErrorStopsThePass) {
    ASSERT_EQ(Compile("COMPUTE SCORE = AGE + 1\nLIST ID SCORE"), "");
    // The bad formula is planted after compiling, so that the error arises during the pass and not
    // in Compile. The formula text stands two entries after its COMPUTE word.
    for (size_t i = 1; i < Procedure().CompiledCommands.size(); ++i)
        if (Procedure().CompiledCommands[i] == "COMPUTE") Procedure().CompiledCommands[i + 2] = "V2+";
    PrepareData();
    EXPECT_EQ(Procedure().ProcedureType, -1);
    EXPECT_EQ(Errors().ErrorMessage, "Formula ends abruptly.");
}

TEST_F(PassTest, ASortOnlyProcedureSortsACopyAndLeavesTheStudy) {
    const std::string before = ReadText(project.File("Shop.dat"));
    auto lines = Run("SORT (A) AGE\nLIST");
    EXPECT_EQ(ReadText(project.File("Shop.dat")), before);
    auto records = ShopRecords();
    // Missing ages sort before all others, here by standing in as -1000. The sort has to be stable
    // because records of equal age keep their file order.
    std::stable_sort(records.begin(), records.end(), [](const ShopRecord& a, const ShopRecord& b) {
        return a.age.value_or(-1000) < b.age.value_or(-1000);
    });
    ASSERT_EQ(lines.size(), records.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], records[i].line);
    EXPECT_EQ(Procedure().DataPath, project.File("analyst.dat"));
}

TEST_F(PassTest, WeightFractionsComeOutInProportion) {
    // 10,000 records of weight 1.25: about 12,500 copies (sd 43.3).
    WriteTestStudy(project.File("Weights"), {{"W", "N4.2", 1}, {"ID", "N5", 5}}, {});
    {
        // The inner block closes the file, and so flushes it, before the pass reads it.
        std::ofstream data(project.File("Weights.dat"), std::ios::binary);
        for (int i = 0; i < 10000; ++i) {
            char line[16];
            // "1.25" fills columns 1 to 4 for W and the number fills 5 to 9 for ID, as the
            // codebook above lays them out.
            std::snprintf(line, sizeof line, "1.25%5d\r\n", i);
            data << line;
        }
    }
    auto lines = Run("WEIGHT W\nLIST ID", "Weights");
    // Each record gives one copy plus a second with probability 0.25, so the variance is 10000 *
    // 0.25 * 0.75 = 1875 and its root is 43.3. Three deviations allow about 130 lines either way.
    EXPECT_NEAR(static_cast<double>(lines.size()), 12500.0, 3 * 43.3);
    // Every record is written once or twice, never lost.
    std::vector<int> copies(10000, 0);
    // Each line holds just the ID, which runs from 0 to 9999 and so serves directly as the index.
    for (const auto& line : lines)
        ++copies[static_cast<size_t>(std::stoi(line))];
    for (int c : copies)
        ASSERT_TRUE(c == 1 || c == 2);
    // The same seed gives the same copies.
    auto again = Run("WEIGHT W\nLIST ID", "Weights");
    EXPECT_EQ(again, lines);
}

} // namespace

namespace {

TEST_F(PassTest, AnUnsafeLoginNameNeverBecomesAPath) {
    // The work files are named after the login name, so this one would put escape.dat in the
    // folder above the project.
    SettingsFile().LoginName = "../escape";
    ASSERT_EQ(Compile("RECODE AGE (1=2)\nLIST ID AGE"), "");
    PrepareData();
    EXPECT_EQ(Procedure().ProcedureType, -1);
    EXPECT_EQ(Errors().ErrorMessage, "The login name cannot be used in a file name.");
    // The refusal has to come before any file is created: the project still holds just its two
    // study files.
    EXPECT_EQ(project.Entries(), (std::vector<std::string>{"Shop.cod", "Shop.dat"}));
    EXPECT_FALSE(fs::exists(fs::path(project.Path()).parent_path() / "escape.dat"));
}

TEST_F(PassTest, LetCopiesGetTheSourcesLabelChangesAndNewVariablesTheDefaultFlags) {
    // Both defaults are switched on so that a new variable, which takes them, can be told apart
    // from a study variable, which keeps its own 0.
    Settings().DefaultMissingAllowed = -1;
    Settings().DefaultCapsLock = -1;
    ASSERT_EQ(
        Run("NEW (N1) SEX2\nLET SEX2 = SEX\nLABELS SEX (1=M)(2=F)\nLABELS SEX2 (3=X)!\nLIST SEX2 ID").size(),
        12u);
    std::string cod = ReadText(project.File("analyst.cod"));
    auto vars = ReadBack(project.File("analyst.cod"));
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[1].name, "SEX2");
    // The SEX labels are changed after the LET, yet SEX2 carries them too. Its own LABELS command
    // then adds code 3 to that copy.
    EXPECT_EQ(vars[1].responses.substr(0, 9), "1=M^^2=F^");
    EXPECT_NE(vars[1].responses.find("3=X^^"), std::string::npos);
    // These are the tables ReadBack has just filled from the work codebook, where ID is variable 1
    // and SEX2 is variable 2.
    const CodebookTables& cb = Codebook();
    EXPECT_EQ(cb.VarMissingAllowedFlags[2], -1) << cod;
    EXPECT_EQ(cb.VarCapsLockFlags[2], -1);
    EXPECT_EQ(cb.VarMissingAllowedFlags[1], 0) << "a study variable keeps its flags";
}

TEST_F(PassTest, OptionListsAndWeightFollowTheNewNumbers) {
    // The range is written out as a list of work study numbers: V5 and V6 are INCOME and SCORE,
    // which become 2 and 3. SCORE is carried although FREQUENCIES doesn't name it.
    ASSERT_EQ(Run("OPTIONS MR=(V5 - V6) WT=(V6)\nFREQUENCIES SEX INCOME").size(), 12u);
    // Carried: SEX, INCOME, SCORE (weight) -> 1, 2, 3.
    EXPECT_NE(Procedure().ProcedureOptions.find("MR=(2,3)"), std::string::npos)
        << Procedure().ProcedureOptions;
    EXPECT_EQ(Procedure().WeightVariable, "3");
    EXPECT_EQ(Procedure().VariableCount, 3);
}

// A number of an MR= or CB= group from 2^63 up (past every long) names no
// variable and is dropped, alone or ending a range, as a number no variable
// has is; what the group also names is kept.
TEST_F(PassTest, HugeNumbersInOptionListsNameNoVariable) {
    // The numbers include 2^63, the first past a signed 64-bit integer, and 2^64, which would wrap
    // to 0 in an unsigned one. A range from V5 up to such a number still keeps V5, renumbered 2,
    // while a range that starts with one names nothing and leaves an empty group.
    const struct {
        const char* program;
        const char* expected;
    } cases[] = {
        {"OPTIONS MR=(V5 V9223372036854775808)\nSELECT 1-12\nFREQUENCIES SEX INCOME", "MR=(2)"},
        {"OPTIONS MR=(V5 V99999999999999999999)\nSELECT 1-12\nFREQUENCIES SEX INCOME", "MR=(2)"},
        {"OPTIONS MR=(V5-V99999999999999999999)\nSELECT 1-12\nFREQUENCIES SEX INCOME", "MR=(2)"},
        {"OPTIONS MR=(V99999999999999999999-V5)\nSELECT 1-12\nFREQUENCIES SEX INCOME", "MR=()"},
        {"OPTIONS CB=(V3 V18446744073709551616)\nSELECT 1-2\nLIST ID SEX", "CB=(2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        SetUp();
        ASSERT_FALSE(Run(c.program).empty()) << Errors().ErrorMessage;
        EXPECT_NE(Procedure().ProcedureOptions.find(c.expected), std::string::npos)
            << Procedure().ProcedureOptions.substr(0, 80);
    }
}

TEST_F(PassTest, LagBeyondTheRecordsAndShortDifferences) {
    auto lines = Run("SELECT 1-2\nLAG 3 SCORE\nLIST ID SCORE");
    // Two records lagged by three give four lines: the two records with a blank SCORE, then two
    // with a blank ID that hold the scores 12 and 7.
    EXPECT_EQ(lines, (std::vector<std::string>{"  1   ", "  2   ", "    12", "     7"}));
    SetUp();
    ASSERT_EQ(Compile("SELECT 1-2\nDIFFERENCE 2 AGE\nLIST ID AGE"), "");
    PrepareData();
    // A difference over two records needs at least a third record to give a value, so no case is
    // left here.
    EXPECT_EQ(Errors().ErrorMessage, "No Cases Selected");
}

} // namespace

namespace {

TEST(DataLines, LinesEndAtLineEndsAndTheEndMark) {
    using namespace std::string_literals;
    TempDir dir;
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\r\n"s, {"a", "b"}}, {"a\r\nb"s, {"a", "b"}},     // a last line without line end
        {"a\nb\n"s, {"a", "b"}},     {"a\r\n\x1a\0\0\0"s, {"a"}}, // whatever follows the end mark is not data
        {"a\r\nb\x1a"s, {"a", "b"}}, {""s, {}},
        {"\r\n\r\n"s, {"", ""}},
    };
    for (const auto& c : cases) {
        DataFileReader in(dir.Write("data.dat", c.text));
        ASSERT_TRUE(in.IsOpen());
        std::vector<std::string> lines;
        // An empty line counts as an empty record, while an empty file has none. Each record is
        // copied into a string before the next one is read.
        while (in.Next())
            lines.emplace_back(in.Record());
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

// The output study's codebook and data file are replaced together: when the
// data file cannot be replaced, its codebook stays as it was too.
TEST_F(PassTest, AnOutputStudyIsReplacedWholeOrNotAtAll) {
    const std::string oldCodebook =
        "Version: 12.0\r\n\r\nName = OLD\r\nFormat = A2\r\nStartingColumn = 1 \r\n";
    std::ofstream(project.File("OUT.cod"), std::ios::binary) << oldCodebook;
    // A directory of that name can't be replaced by a file, which makes the second half of the
    // replacement fail.
    fs::create_directory(project.File("OUT.dat")); // in the way of the data file
    ASSERT_EQ(Compile("WRITE (" + project.File("OUT.dat") + ") ID\nLIST ID"), "");
    PrepareData();
    EXPECT_EQ(Procedure().ProcedureType, -1);
    EXPECT_NE(Errors().ErrorMessage.find(project.File("OUT.dat")), std::string::npos)
        << Errors().ErrorMessage;
    EXPECT_EQ(ReadText(project.File("OUT.cod")), oldCodebook);
    EXPECT_TRUE(fs::is_directory(project.File("OUT.dat")));
}

TEST_F(PassTest, AWriteTargetNamedWithDatGetsItsCodebookBesideIt) {
    auto lines = Run("WRITE (" + project.File("OUT.dat") + ") ID\nLIST ID");
    EXPECT_EQ(Procedure().DataPath, project.File("OUT.dat"));
    EXPECT_EQ(Procedure().CodebookPaths[0], project.File("OUT.cod"));
    auto vars = ReadBack(project.File("OUT.cod"));
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars[0].name, "ID");
    EXPECT_EQ(lines.size(), 12u);
}

} // namespace

namespace {

TEST_F(PassTest, WorkCodebookLinesAsWritten) {
    ASSERT_EQ(Run("RECODE SEX (2=1)\nLIST ID SEX").size(), 12u);
    // The whole file is compared, including the blank after each number and the order of the keys.
    // The date comes from the platform clock, the same source the expected text uses, and recoding
    // SEX leaves its labels alone.
    const std::string expected =
        "Version: 12.0\r\nLast Modified: " + FormatDate(Platform().clock->Now().date) +
        "\r\n"
        "\r\nName = ID\r\nQuestion = Respondent\r\nFormat = N3\r\nStartingColumn = 1 \r\n"
        "Response = \r\nMissingAllowed = 0 \r\nCapsLock = 0 \r\nAutoAdvance = 0 \r\n"
        "\r\nName = SEX\r\nQuestion = Sex\r\nFormat = N1\r\nStartingColumn = 4 \r\n"
        "Response = 1=Male^^2=Female^^\r\nMissingAllowed = 0 \r\nCapsLock = 0 \r\n"
        "AutoAdvance = 0 \r\n";
    EXPECT_EQ(ReadText(project.File("analyst.cod")), expected);
}

TEST_F(PassTest, AWorkFileThatCannotBeMadeIsADiskError) {
    ASSERT_EQ(Compile("RECODE SEX (2=1)\nLIST ID SEX"), "");
    // The work files go into the folder of the study's codebook. Pointing that path at a folder
    // that doesn't exist, after compiling, makes the pass fail when it opens its output.
    Procedure().CodebookPaths[0] = project.File("missing/Shop.cod");
    PrepareData();
    EXPECT_EQ(Procedure().ProcedureType, -1);
    EXPECT_EQ(Errors().ErrorMessage.rfind("Disk Error ", 0), 0u) << Errors().ErrorMessage;
    EXPECT_NE(Errors().ErrorMessage.find(" while attempting to open " + project.File("missing/analyst.dat")),
              std::string::npos);
}

} // namespace
