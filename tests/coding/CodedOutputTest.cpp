/*
 * Checks how a finished coding is turned into a study of its own: data lines, a listing procedure,
 * value labels and a codebook. The text builders are compared directly first, then FinalCoding is
 * run and its files are read back from disk. Further tests cover a coding without codes, the
 * option and file name helpers, and the setup built from a procedure. The codebook tables are
 * shared by the whole program, so the fixture resets them before and after each of its tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodingFixture.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "coding/CodedOutput.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/TempDir.h"

namespace {

// Twelve categories; records with 0, 1 and 3 codes.
class CodedOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCodebook();
        const std::string data = WriteVerbatimData(dir_, {"a", "b", "c", "d"});
        std::vector<std::pair<std::string, std::string>> categories;
        // Twelve categories make the highest code two digits long, which sets the column width the
        // tests expect.
        for (int k = 1; k <= 12; ++k)
            categories.emplace_back("cat" + std::to_string(k), "w" + std::to_string(k));
        // The leading blanks show where a label is trimmed: the listing title keeps them, the
        // value labels drop them.
        categories[0].first = "  price";
        WriteCodingFiles(dir_.File("study-Verbatim-2"), 13, categories, {{}, {7}, {4, 11, 1}, {4, 11}});
        ASSERT_TRUE(session_.Load(VerbatimSetup(dir_, data, true)));
    }
    void TearDown() override { ResetCodebook(); }
    TempDir dir_;
    CodingSession session_;
};

TEST_F(CodedOutput, DataLinesHoldRightJustifiedCodesInMentionOrder) {
    EXPECT_EQ(MaxMentions(session_), 3);
    EXPECT_EQ(CodeWidth(session_), 2);
    // Each record fills 3 mentions of 2 columns, 6 in all, with blanks for mentions it lacks.
    // Record 3 with {4, 11, 1} gives " 4", "11", " 1", unsorted; a record with no codes still gets
    // its line, so lines and records stay matched.
    EXPECT_EQ(CodedDataText(session_, 3, 2), "      \r\n 7    \r\n 411 1\r\n 411  \r\n");
}

TEST_F(CodedOutput, ListingProcedureAndValueLabels) {
    // The coded variables are numbered on from the 20 given here: three mentions are V21-V23, a
    // single one just V21.
    const std::string listing = CodedListingText(session_, "study", "5", 20, 3);
    EXPECT_EQ(listing.substr(0, listing.find("Title Response Category 2")),
              "Study study\r\nHeading Listing of Comments for Each Response Category\r\n"
              "Title Response Category 1:   price\r\nIf V21-V23 = 1 Then Select\r\nList V5\r\n..\r\n");
    // With more than one variable to list, the block also gets an MR=Y option line.
    const std::string two = CodedListingText(session_, "study", "5,6", 20, 1);
    EXPECT_NE(two.find("If V21 = 1 Then Select\r\nList V5 V6\r\nOptions MR=Y\r\n..\r\n"), std::string::npos);
    EXPECT_EQ(CodedValueLabels(session_).substr(0, 21), "1=price^^2=cat2^^3=ca");
}

TEST_F(CodedOutput, FinalCodingWritesTheStudyAndPointsTheProcedureAtIt) {
    ProcedureState s;
    s.CodebookPaths[0] = dir_.File("study.cod");
    s.DataPath = dir_.File("study.dat");
    s.ProcedureVarList = "2";
    s.ProcedureOptions = "OE=Y MP=5";
    s.CurrentVariable2 = "2";
    bool written = false;
    const std::string base = dir_.File("study-Verbatim-2");
    // The procedure is switched from variable 2 of the old study to the coded variables of the new
    // one. The first becomes the current variable, the others go to the second list, and
    // List2Count covers all three.
    ASSERT_TRUE(FinalCoding(session_, base, s, 2, written));
    ASSERT_TRUE(written);
    EXPECT_EQ(s.CodebookPaths[0], base + ".cod");
    EXPECT_EQ(s.DataPath, base + ".dat");
    // The OE item is blanked out in place, four characters plus the blank behind it, and MR=Y is
    // added because there are several mentions.
    EXPECT_EQ(s.ProcedureOptions, "     MP=5 MR=Y");
    EXPECT_EQ(s.CurrentVariable2, "1");
    EXPECT_EQ(s.VariableList2, "2,3");
    EXPECT_EQ(s.ProcedureVarList, "1,2,3");
    EXPECT_EQ(s.List2Count, 3);

    // The codebook read back.
    ResetCodebook();
    int16_t flag = 0;
    std::string message;
    // The tables were reset just before, so the checks below see what the file holds and not
    // values left in memory.
    ReadCodeBook(0, base + ".cod", flag, message);
    ASSERT_EQ(flag, 0) << message;
    const CodebookTables& cb = Codebook();
    ASSERT_EQ(cb.VarCount, 3);
    EXPECT_EQ(cb.VarNames[1], "Comment_1");
    EXPECT_EQ(cb.VarNames[3], "Comment_3");
    EXPECT_EQ(cb.VarFormats[2], "N2");
    // Two variables of width 2 come first, in columns 1 to 4, so the third starts at 5.
    EXPECT_EQ(cb.VarStartColumns[3], 5);
    EXPECT_EQ(cb.VarQuestions[1], "What did you like most?");
    EXPECT_EQ(cb.VarMissingAllowedFlags[1], -1);
    std::string data;
    ASSERT_TRUE(ReadWholeFile(base + ".dat", data));
    EXPECT_EQ(data, CodedDataText(session_, 3, 2));
    std::string listing;
    ASSERT_TRUE(ReadWholeFile(base + ".Pro", listing));
    EXPECT_EQ(listing.substr(0, 12), "Study study\r");
}

TEST(CodedOutputNothingCoded, WritesNothingAndKeepsTheProcedure) {
    TempDir dir;
    const std::string data = WriteVerbatimData(dir, {"a"});
    WriteCodingFiles(dir.File("study-Verbatim-2"), 2, {{"a", "a"}}, {{}});
    CodingSession session;
    ASSERT_TRUE(session.Load(VerbatimSetup(dir, data, true)));
    ProcedureState s;
    s.DataPath = "keep.dat";
    // Starts as true so that the check below proves FinalCoding sets it. Having nothing to write
    // still counts as success.
    bool written = true;
    ASSERT_TRUE(FinalCoding(session, dir.File("out"), s, 2, written));
    EXPECT_FALSE(written);
    EXPECT_EQ(s.DataPath, "keep.dat");
    EXPECT_FALSE(PathExists(dir.File("out.dat")));
}

TEST(CodingEntry, OptionTextsAndNames) {
    EXPECT_EQ(SecondPassOptions("OE=Y MP=5", 3), "     MP=5 MR=Y");
    // With one mention the old MR range gives way to MR=N.
    EXPECT_EQ(SecondPassOptions("OE=C MR=1-3", 1), "     MR=N ");
    // Only the item goes; the blanks on both sides of it stay.
    EXPECT_EQ(RemoveFirstMultipleResponseItem("OE=Y MR=1-3 MP=5"), "OE=Y  MP=5");
    EXPECT_EQ(RemoveFirstMultipleResponseItem("OE=Y MR=Y"), "OE=Y ");
    EXPECT_TRUE(AsksToContinueCoding("MP=5 OE=C"));
    // The first OE item decides, so a later OE=C does not count.
    EXPECT_FALSE(AsksToContinueCoding("OE=Y OE=C"));
    EXPECT_EQ(VerbatimFileBaseOf("/data/demo.cod", "/proj", 7), "/data/demo-Verbatim-7");
    // A study name without a directory is placed in the project directory.
    EXPECT_EQ(VerbatimFileBaseOf("demo", "/proj", 7), "/proj/demo-Verbatim-7");

    std::string base;
    std::string message;
    // Only the extension of the last part is cut; the dot in the directory name stays.
    EXPECT_TRUE(ChosenCodedFileBase("/data/My.Data/coded.cod", "/data/demo.cod", base, message));
    EXPECT_EQ(base, "/data/My.Data/coded");
    // The names are compared without regard to case, so DEMO.cod counts as the study itself.
    EXPECT_FALSE(ChosenCodedFileBase("/data/DEMO.cod", "/data/demo.cod", base, message));
    EXPECT_EQ(message, "The coded file cannot replace the study being coded. Choose another name.");
}

TEST(CodingEntry, SetupFromTheProcedure) {
    CodebookTables cb;
    cb.VarNames[2] = "";
    cb.VarFormats[2] = "A40";
    cb.VarStartColumns[2] = 3;
    cb.VarQuestions[2] = "Comments?";
    cb.VarNames[3] = "More";
    cb.VarFormats[3] = "A10";
    cb.VarStartColumns[3] = 43;
    ProcedureState s;
    s.CurrentVariable2 = "2";
    s.VariableList2 = "3,0,4";
    // The generated name Coded_V12 uses this original number, not the current number 2.
    s.VarOriginalNumbers[2] = 12;
    s.ProcedureOptions = "OE=Y";
    s.DataPath = "/data/demo.dat";
    SettingsValues settings;
    settings.ProjectPath = "/data";
    settings.DefaultOptions[2] = "WL=2000";
    const CodingSetup setup = CodingSetupOf(s, cb, settings, false);
    EXPECT_EQ(setup.CodedVariableName, "Coded_V12");
    EXPECT_EQ(setup.CodedVariableQuestion, "Comments?");
    ASSERT_EQ(setup.Fields.size(), 2u); // the list stops at the 0 item
    // The current variable comes first and the list follows. Width 40 is read from the format A40.
    EXPECT_EQ(setup.Fields[0].Start, 3);
    EXPECT_EQ(setup.Fields[0].Width, 40);
    EXPECT_EQ(setup.Fields[1].Start, 43);
    EXPECT_EQ(setup.DefaultOptions, "WL=2000");
}

} // namespace
