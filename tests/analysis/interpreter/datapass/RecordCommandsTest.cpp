#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/interpreter/TextFunctions.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "support/TempDir.h"

namespace {

// Variables: 1 N3, 2 A3, 3 N2, 4 A2, 5 N5.2, 6 A6, 7 N4 (created, not in the data).
class RecordProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcedureState();
        ResetDataPass();
        ResetCodebook();
        ResetSettings();
        ResetMessageChannels();
        const char* formats[] = {"N3", "A3", "N2", "A2", "N5.2", "A6", "N4"};
        int column = 1;
        CodebookTables& cb = Codebook();
        for (int v = 1; v <= 7; ++v) {
            cb.VarFormats[v] = formats[v - 1];
            cb.VarStartColumns[v] = column;
            column += FieldWidth(formats[v - 1]);
        }
        cb.VarCount = 7;
        Procedure().VariableCount = 7;
        Procedure().StudyVariableCount = 6;
        for (int v = 1; v <= 7; ++v)
            ReadFieldLayout(v);
    }
    // Runs the program on one data line; the fields 1..7 afterwards, or
    // "dropped" / the failure message.
    std::vector<std::string> Run(std::vector<std::string> program, const std::string& line) {
        DataPass().RecordProgram = {""};
        for (auto& e : program)
            DataPass().RecordProgram.push_back(e);
        DataPass().RecordNumber = 1;
        SplitRecordFields(line);
        bool failed = false;
        if (!RunRecordProgram(failed)) return {failed ? Errors().ErrorMessage : "dropped"};
        std::vector<std::string> fields;
        for (int v = 1; v <= 7; ++v)
            fields.push_back(Procedure().WorkList[v]);
        return fields;
    }
    std::string Field(std::vector<std::string> program, const std::string& line, int v) {
        auto fields = Run(std::move(program), line);
        return fields.size() == 7 ? fields[static_cast<size_t>(v - 1)] : fields[0];
    }
    // Run, with the program read again as text for the record (the
    // reference) or fixed and read once, as the record loop runs it.
    std::vector<std::string> RunAs(bool reference, const std::vector<std::string>& program,
                                   const std::string& line) {
        DataPassState& d = DataPass();
        d.ProgramFixed = false;
        d.Recodes.clear();
        d.Formulas.clear();
        d.Targets.clear();
        d.Computes.clear();
        d.Comparisons.clear();
        d.AggregateLists.clear();
        d.ReadProgramPerRecord = reference;
        d.RecordProgram = {""};
        for (const auto& e : program)
            d.RecordProgram.push_back(e);
        if (!reference) FixRecordProgram();
        d.RecordNumber = 1;
        SplitRecordFields(line);
        bool failed = false;
        const bool kept = RunRecordProgram(failed);
        d.ProgramFixed = false;
        d.ReadProgramPerRecord = false;
        if (!kept) return {failed ? Errors().ErrorMessage : "dropped"};
        std::vector<std::string> fields;
        for (int v = 1; v <= 7; ++v)
            fields.push_back(Procedure().WorkList[v]);
        return fields;
    }
};

//                  V1 V2 V3V4V5   V6
const char* kLine = "  1abc 7xy 3.50B Smit";

TEST_F(RecordProgramTest, Recode) {
    struct Case {
        const char* variables;
        const char* groups;
        std::string line;
        int variable;
        const char* expected;
    };
    const Case cases[] = {
        {"1", "(1=2)(2=3)", "  1", 1, "  2"}, // the first matching group wins
        {"1", "(01=5)", "  1", 1, "  5"},     // numeric values compare
        {"1", "( =0)", "   ", 1, "  0"},      // missing becomes 0
        {"1", "(LO-HI=9)", "   ", 1, "   "},  // a blank numeric value is in no range
        {"2", "(LO-HI=9)", "   ", 2, "9  "},  // a blank text is in LO-HI
        {"1", "(-5--1=7)", " -3", 1, "  7"},
        {"1", "(lo-0=4)", " -3", 1, "  4"},
        {"1", "(lO-0=4)", " -3", 1, " -3"}, // lO is not LO: the range 0 to 0
        {"1", "(lO-0=4)", "  0", 1, "  4"},
        {"2", "(A-C=1)", "   B  ", 2, "1  "},
        {"2", "(A-C=1)", "   b  ", 2, "b  "},
        {"1", "(1=1234)", "  1", 1, "1234"}, // too long: kept whole here
        {"1,3", "(7=8)(1=2)", "  1   7", 3, " 8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Field({"RECODE", c.variables, c.groups}, c.line, c.variable), c.expected)
            << c.variables << " " << c.groups << " on '" << c.line << "'";
}

TEST_F(RecordProgramTest, LetStackAndAggregates) {
    // LET from a text to a number gives the letter's place in the alphabet.
    EXPECT_EQ(Field({"LET", "1=2"}, "  1b  ", 1), "2");
    EXPECT_EQ(Field({"LET", "1=2"}, "  1   ", 1), "");
    EXPECT_EQ(Field({"LET", "1=2"}, "  11  ", 1), "-15");
    EXPECT_EQ(Field({"LET", "3=1"}, "  1    7", 3), "  1");
    EXPECT_EQ(Field({"LET", "6=2"}, "  1xyz", 6), "xyz");
    // The letter is upper-cased in the files' own character set: e acute is E acute (201 - 64).
    EXPECT_EQ(Field({"LET", "1=2"}, "  1\xe9  ", 1), "137");
    // STACK puts the sources side by side at full width.
    EXPECT_EQ(Field({"STACK", "6=3,4"}, "     1 123", 6), " 123");
    // SUM and AVERAGE skip letters and blanks, COUNT counts every non-blank.
    const std::string line = "  4ab  6x ";
    EXPECT_EQ(Field({"SUM", "V7", "1,2,3,4"}, line, 7), "10");
    EXPECT_EQ(Field({"COUNT", "V7", "1,2,3,4"}, line, 7), "4");
    EXPECT_EQ(Field({"AVERAGE", "V7.1", "1,2,3,4"}, line, 7), "5.0");
    EXPECT_EQ(Field({"SUM", "V7", "2,4"}, "  4      ", 7), "0");
    EXPECT_EQ(Field({"AVERAGE", "V7", "2,4"}, "  4      ", 7), "");
    EXPECT_EQ(Field({"SUM", "V7", "1,6"}, "  4" + std::string(12, ' ') + "50%   ", 7), "54");
    EXPECT_EQ(Field({"SUM", "V9", "1"}, line, 7), "Bad variable name or number in formula.");
}

TEST_F(RecordProgramTest, ComputeAndItsConditionalForms) {
    EXPECT_EQ(Field({"COMPUTE", "V7", "V1*2+V3"}, kLine, 7), "9");
    EXPECT_EQ(Field({"COMPUTE", "V7.2", "V1/3"}, kLine, 7), ".33");
    EXPECT_EQ(Field({"COMPUTE", "V5", "V5*2"}, kLine, 5), "7.00");
    // A COMPUTE sees the value an earlier one gave.
    EXPECT_EQ(Field({"COMPUTE", "V7", "V1+1", "COMPUTE", "V1", "V7*10"}, kLine, 1), "20");
    // A blank field gives a missing result: the target is emptied.
    EXPECT_EQ(Field({"COMPUTE", "V7", "V1+1"}, "   ", 7), "");
    EXPECT_EQ(Field({"COMPUTE", "V7", "(V1+1"}, kLine, 7), "Mismatched parenthesis in formula.");
    EXPECT_EQ(Field({"COMPUTE", "V8", "1"}, kLine, 7), "Bad variable name or number in formula.");
    // Decimal counts past any double's digits are no reason to fail or to write "NaN".
    EXPECT_EQ(Field({"COMPUTE", "V7.99999999999", "1"}, kLine, 7), "1.00");
    EXPECT_EQ(Field({"COMPUTE", "V7.400", "2.5"}, kLine, 7), "2.50");
    // IF ... THEN COMPUTE ... ELSE ...: exactly one part runs.
    const std::vector<std::string> ifElse = {"COMPUTE-IF", "V1", ">", "0",       "NONE", "V7",   "1",
                                             "ELSE",       "V7", "2", "COMPUTE", "V3",   "V7+10"};
    EXPECT_EQ(Run(ifElse, kLine)[6], "1");
    EXPECT_EQ(Run(ifElse, kLine)[2], "11");
    EXPECT_EQ(Run(ifElse, "  0")[6], "2");
    EXPECT_EQ(Run(ifElse, "  0")[2], "12");
    // Without ELSE a false condition leaves the target alone.
    EXPECT_EQ(Field({"COMPUTE-IF", "V1", ">", "5", "NONE", "V3", "1"}, kLine, 3), " 7");
    const std::vector<std::string> recodeIf = {"RECODE-IF", "V2",    "=",    "abc", "NONE",
                                               "1",         "(1=9)", "ELSE", "1",   "(1=8)"};
    EXPECT_EQ(Field(recodeIf, kLine, 1), "  9");
    EXPECT_EQ(Field(recodeIf, "  1xyz", 1), "  8");
}

TEST_F(RecordProgramTest, Conditions) {
    struct Case {
        std::vector<std::string> condition;
        std::string line;
        bool kept;
    };
    auto select = [](std::vector<std::string> c) {
        std::vector<std::string> p = {"SELECT-IF"};
        p.insert(p.end(), c.begin(), c.end());
        p.push_back("NONE");
        return p;
    };
    const Case cases[] = {
        {{"V1", "=", "1/2/3"}, "  1", true},
        {{"V1", "=", "1/2/3"}, " 01", true},
        {{"V1", "=", "1/2/3"}, "1.0", true},
        {{"V1", "=", "1/2/3"}, "   ", false},
        {{"V1", "=", "1/2/3"}, "  4", false},
        {{"V1", "=", " "}, "   ", true},
        {{"V1", "<>", " "}, "   ", false},
        {{"V1", ">", "5"}, "   ", false},
        {{"V1", ">", "5"}, "  6", true},
        {{"V2", ">", "AB"}, "  1ABC", true},
        {{"V2", ">", "AB"}, "  1   ", false}, // a blank text is below every text
        {{"V1,V3", "=", "9"}, "  1    9", true},
        {{"V6", "==", "SMI"}, "               John Smith", false}, // V6 holds "John S"
        {{"V6", "==", "N S"}, "               John S", true},
        {{"V6", "==", "XX//"}, "               John S", true}, // an empty item matches every non-blank value
        {{"V0", ">", "0"}, "   ", true},
        {{"V1", "=", "V3"}, "  7   7", true},
        {{"V1", "=>", "7"}, "  7", true},
        {{"V1", "=<", "6"}, "  7", false},
        {{"V1", "><", "7"}, "  7", false},
        {{"V1", "><", "7"}, "  8", true},
        {{"V1", "?", "7"}, "  7", false}, // an unknown operator is never true
        {{"V1", "=", "1", "V3", ">", "2", "V3", "<>", "9", "AND", "OR"}, "  1   9", true},
        {{"V1", "=", "1", "V3", ">", "2", "V3", "<>", "9", "AND", "OR"}, "  2   9", false},
        {{"V1", "=", "1", "V3", ">", "2", "V3", "<>", "9", "AND", "OR"}, "  2   5", true},
    };
    for (const auto& c : cases) {
        auto fields = Run(select(c.condition), c.line);
        std::string text;
        for (auto& e : c.condition)
            text += e + " ";
        EXPECT_EQ(fields.size() == 7, c.kept) << text << "on '" << c.line << "'";
    }
    // After "=>" the next comparison uses its own operator, not the previous one.
    EXPECT_EQ(Run({"SELECT-IF", "V1", "=>", "7", "NONE", "REJECT-IF", "V1", "?", "7", "NONE"}, "  7").size(),
              7u);
    // REJECT drops the records whose condition holds.
    EXPECT_EQ(Run({"REJECT-IF", "V1", "=", "7", "NONE"}, "  7").size(), 1u);
}

TEST_F(RecordProgramTest, SoundsAlikeComparison) {
    Settings().UseSoundex = 1;
    EXPECT_EQ(Run({"SELECT-IF", "V6", "==", "SMYTH", "NONE"}, "               J SMIT").size(), 7u);
    EXPECT_EQ(Run({"SELECT-IF", "V6", "==", "JONES", "NONE"}, "               J SMIT").size(), 1u);
}

TEST_F(RecordProgramTest, DifferenceBeyondTheNumberRangeFailsThePass) {
    // V5 (N5.2) holds 1E999, a number no double holds: the difference is no
    // number, and storing one as "0" would be a wrong result.
    TempDir folder;
    DataPassState& d = DataPass();
    ProcedureState& s = Procedure();
    for (int v = 1; v <= 6; ++v) {
        s.VarOriginalNumbers[v] = v;
        d.VariableNumberMap[v] = v;
    }
    s.VariableCount = 6;
    d.SeriesCommand = kSeriesDifference;
    d.SeriesArgument = "1";
    d.SeriesVariables[1] = 5;
    d.SeriesVariableCount = 1;
    d.WorkDataFile = std::make_unique<SafeFileWriter>();
    ASSERT_TRUE(d.WorkDataFile->Open(folder.File("work.dat")));
    std::string error;
    const std::string lines[] = {"  1abc 7xy 3.50B Smit", "  1abc 7xy1E999B Smit"};
    for (const auto& line : lines) {
        SplitRecordFields(line);
        if (!RunSeriesStep(line, error)) break;
    }
    EXPECT_EQ(error, "Overflow");
    EXPECT_EQ(d.WrittenCount, 0);
    d.WorkDataFile->Abort();
}

TEST_F(RecordProgramTest, NormalizeBeyondTheNumberRangeFailsThePass) {
    TempDir folder;
    DataPassState& d = DataPass();
    ProcedureState& s = Procedure();
    for (int v = 1; v <= 6; ++v)
        s.VarOriginalNumbers[v] = v;
    s.VariableCount = 6;
    d.SeriesCommand = kSeriesNormalize;
    d.SeriesVariables[1] = 5;
    d.SeriesVariableCount = 1;
    d.NormalizeMeans[1] = 2;
    d.NormalizeDeviations[1] = 0.5;
    d.WorkDataFile = std::make_unique<SafeFileWriter>();
    ASSERT_TRUE(d.WorkDataFile->Open(folder.File("work.dat")));
    std::string error;
    SplitRecordFields("  1abc 7xy 3.50B Smit");
    ASSERT_TRUE(RunSeriesStep("", error)) << error;
    EXPECT_EQ(s.WorkList[5], "3.00"); // (3.5 - 2) / .5
    SplitRecordFields("  1abc 7xy1E999B Smit");
    EXPECT_FALSE(RunSeriesStep("", error));
    EXPECT_EQ(error, "Overflow");
    EXPECT_EQ(d.WrittenCount, 1);
    d.WorkDataFile->Abort();
}

// A numeric variable's groups taken as ranges of numbers give what reading
// each group as text for every record gives: single values, ranges with LO
// and HI, a blank FROM, texts in a number's groups, and fields that are
// blank, signed, with places or no number at all.
TEST_F(RecordProgramTest, NumericRecodeRangesGiveWhatTheTextReadingGives) {
    const char* groups[] = {
        "(LO-49=1)(50-HI=2)", "( =0)(1=2)",    "(1-3=1)(4-9=0)",       "(-5--1=7)(lo-0=4)",
        "(LO-HI=9)",          "(1.5=2)(01=5)", "(10-20=15)( =8)",      "(0=)(2=3)",
        "(A-C=1)(abc=xyz)",   "(4.5-9.5=3)",   "(1E2=4)(5=1234)",      "(-1=8)(100=6)( =7)",
        "(lO-0=4)",           "(0-0=5)",       "(2-1=6)(HI-LO=3)(=5)", "(LO-9.99=1)(10-HI=2)",
        "( =7)(1=2)( =8)"};
    const char* values[] = {"  5", " -1", "   ", " 50", " 49", "4.9", "abc", "1E2", "  0", " -0", "  .",
                            "-5 ", " 1 ", "007", "9.5", "100", " 10", "1.5", "-10", "  A", "9.9", " +3"};
    int changed = 0;
    for (const char* g : groups) {
        for (const char* value : values) {
            // V1 (N3), V3 (N2) and the text V2 (A3) hold the value.
            const std::string text = value;
            const std::string line = text + text + text.substr(1);
            const auto unchanged = RunAs(true, {}, line);
            for (const char* variables : {"1", "3", "2", "1,3,2"}) {
                const std::vector<std::string> program = {"RECODE", variables, g};
                const auto expected = RunAs(true, program, line);
                const auto got = RunAs(false, program, line);
                ASSERT_EQ(got, expected) << variables << " " << g << " on '" << line << "'";
                if (expected != unchanged) ++changed;
            }
        }
    }
    EXPECT_GT(changed, 400); // the groups do take values
}

// Whole numbers a COMPUTE writes go into the field as the text reading puts
// them: digits to the right, a sign in a column, blank when too wide.
TEST_F(RecordProgramTest, ComputedNumbersFitTheirFieldsAsTheTextReadingPutsThem) {
    const char* formulas[] = {"5",     "-12", "999",  "1000",   "-99",   "-100", "0",    "0.5*2",
                              "V3",    "V1",  "V1/3", "V3*100", "V3-V3", "-V3",  "V3^2", "V1*-1",
                              "V1*V1", "2.5", "-0.5", "V3/2",   "V1+V3", "1E3",  "V1*0", "-0"};
    const char* lines[] = {"  1abc 7", " -5abc12", "   abc  ", "999abc-9",
                           "  0abc 0", "4.5abc 3", " 12abc99"};
    int filled = 0;
    for (const char* formula : formulas) {
        for (const char* target : {"V1", "V7", "V3", "V1.1", "V7.0"}) {
            for (const char* line : lines) {
                const std::vector<std::string> program = {"COMPUTE", target, formula};
                const auto expected = RunAs(true, program, line);
                const auto got = RunAs(false, program, line);
                ASSERT_EQ(got, expected) << target << " = " << formula << " on '" << line << "'";
                if (expected.size() == 7 && !expected[6].empty()) ++filled;
            }
        }
    }
    EXPECT_GT(filled, 100);
}

// Numeric comparisons read a field's plain number without Val's general
// reading: the records kept are the text reading's.
TEST_F(RecordProgramTest, NumericConditionsKeepWhatTheTextReadingKeeps) {
    const char* values[] = {"  5", " -1", "   ", " 20", " 21", "4.9", "abc", "1E2", "  0", " -0",
                            "  .", "-5 ", " 1 ", "007", "9.5", "100", " +3", "20.", ".5 "};
    const char* rights[] = {"20", "5", "0", "-1", "4.9", "1/2/3", "007", "1E1", "\"\""};
    int kept = 0;
    int compared = 0;
    for (const char* op : {">", ">=", "<", "<=", "=", "<>"}) {
        for (const char* right : rights) {
            for (const char* value : values) {
                const std::string line = std::string(value) + "abc" + std::string(value).substr(1);
                for (const char* left : {"V1", "V3", "V1,V3"}) {
                    const std::vector<std::string> program = {"SELECT-IF", left, op, right, "NONE"};
                    const auto expected = RunAs(true, program, line);
                    const auto got = RunAs(false, program, line);
                    ASSERT_EQ(got, expected) << left << " " << op << " " << right << " on '" << line << "'";
                    if (expected.size() == 7) ++kept;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(kept, compared / 5);
    EXPECT_LT(kept, compared - compared / 5);
}

// Work records made while the program is fixed go to the file in batches;
// a record written otherwise (DIFFERENCE, WEIGHT) comes after the ones made
// before it, across many batches.
TEST_F(RecordProgramTest, BatchedWorkRecordsKeepTheirPlaceAmongTheOthers) {
    TempDir folder;
    DataPassState& d = DataPass();
    ProcedureState& s = Procedure();
    s.VarOriginalNumbers[1] = 1; // N3
    s.VarOriginalNumbers[2] = 2; // A3
    d.RecordProgram = {""};
    FixRecordProgram();
    d.WorkDataFile = std::make_unique<SafeFileWriter>();
    ASSERT_TRUE(d.WorkDataFile->Open(folder.File("work.dat")));
    std::string expected;
    std::string error;
    constexpr int kRecords = 30000; // several batches
    for (int i = 1; i <= kRecords; ++i) {
        d.RecordNumber = i;
        std::string number = std::to_string(i % 1000);
        number.insert(0, 3 - number.size(), ' ');
        const std::string line = number + (i % 2 ? "abc" : "xyz");
        d.CurrentLine = line;
        SplitRecordFields(line);
        if (i % 7 == 0 || i % 4093 == 1) {
            const std::string other = "#" + line;
            ASSERT_TRUE(WriteWorkRecord(other, error)) << error;
            expected += other + "\r\n";
        } else {
            ASSERT_TRUE(WriteOutputRecord(error)) << error;
            expected += line + "\r\n";
        }
    }
    ASSERT_TRUE(FlushWorkBatch(error)) << error;
    ASSERT_TRUE(d.WorkDataFile->Commit());
    d.WorkDataFile.reset();
    d.ProgramFixed = false;
    std::ifstream in(folder.File("work.dat"), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    EXPECT_EQ(d.WrittenCount, kRecords);
}

// Field 0 holds the record number: the next one's digits are made from the
// last ones, carries and jumps included.
TEST_F(RecordProgramTest, FieldZeroShowsTheRecordNumber) {
    std::vector<int64_t> numbers;
    for (int64_t n = 1; n <= 1100; ++n)
        numbers.push_back(n);
    for (const int64_t n : {int64_t{5}, int64_t{9}, int64_t{10}, int64_t{99}, int64_t{100}, int64_t{101},
                            int64_t{7}, int64_t{8}, int64_t{999999}, int64_t{1000000}, int64_t{1000001},
                            int64_t{0}, int64_t{1}, int64_t{99999999999}, int64_t{100000000000},
                            int64_t{9223372036854775806}, int64_t{9223372036854775807}})
        numbers.push_back(n);
    for (const int64_t n : numbers) {
        DataPass().RecordNumber = n;
        SplitRecordFields(kLine);
        ASSERT_EQ(Procedure().WorkList[0], std::to_string(n));
    }
}

// A work record made from the line's runs of carried fields and the work
// list's values is the one written field by field from the work list
// (numbers to the right, texts to the left, too long a value blank), over
// fields of every width, lines ending anywhere and values of every length.
TEST_F(RecordProgramTest, WorkRecordsFromLineRunsAreTheFieldByFieldOnes) {
    struct Layout {
        int start; // 1-based column
        int width;
        bool numeric;
    };
    // Variables 1..10, side by side in the line; a field of no width.
    const Layout layout[] = {{1, 3, true},    {4, 2, true},  {6, 5, true},  {11, 8, false}, {19, 1, true},
                             {20, 17, false}, {37, 9, true}, {46, 0, true}, {46, 4, false}, {50, 16, true}};
    // The work record's order: 4 and 5 change places.
    const int order[] = {1, 2, 3, 5, 4, 6, 7, 8, 9, 10};
    ProcedureState& s = Procedure();
    DataPassState& d = DataPass();
    for (int v = 1; v <= 10; ++v) {
        FieldLayoutEntry& f = d.FieldLayout[static_cast<size_t>(v)];
        f.start = layout[v - 1].start;
        f.width = layout[v - 1].width;
        f.numeric = layout[v - 1].numeric ? 1 : 0;
        s.VarOriginalNumbers[static_cast<size_t>(v)] = order[v - 1];
    }
    s.VariableCount = 10;
    d.RecordProgram = {""};
    std::mt19937_64 gen(11);
    const std::string chars = "0123456789-. ab";
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        d.LineFields.assign(static_cast<size_t>(kFieldLayoutSize), 0);
        for (int v = 1; v <= 10; ++v)
            d.LineFields[static_cast<size_t>(v)] = gen() % 3 != 0;
        std::string full;
        for (int k = 0; k < 65; ++k)
            full += chars[gen() % chars.size()];
        const size_t length = round % 2 ? full.size() : gen() % (full.size() + 1);
        const std::string line = full.substr(0, length);
        std::vector<std::string>& list = s.WorkList;
        for (int v = 1; v <= 10; ++v) {
            const Layout& f = layout[v - 1];
            std::string& value = list[static_cast<size_t>(v)];
            if (d.LineFields[static_cast<size_t>(v)]) {
                // What cutting the field gives.
                const auto start = static_cast<size_t>(f.start - 1);
                value =
                    start >= line.size() ? std::string() : line.substr(start, static_cast<size_t>(f.width));
            } else {
                value.clear();
                const size_t n = gen() % static_cast<size_t>(f.width + 3);
                for (size_t k = 0; k < n; ++k)
                    value += chars[gen() % chars.size()];
            }
        }
        const std::vector<std::string> values(list.begin(), list.begin() + 11);
        d.CurrentLine = line;
        d.Fields = &list;
        d.ProgramFixed = false;
        const std::string expected = BuildOutputRecord();
        const std::vector<std::string> expectedValues(list.begin(), list.begin() + 11);
        std::copy(values.begin(), values.end(), list.begin());
        d.OutputLine.assign(expected.size(), '#'); // none of the reference's bytes left in place
        FixRecordProgram();
        const std::string got = BuildOutputRecord();
        d.ProgramFixed = false;
        d.Fields = nullptr;
        ASSERT_EQ(got, expected) << "line '" << line << "'";
        ASSERT_EQ(std::vector<std::string>(list.begin(), list.begin() + 11), expectedValues);
        ++compared;
    }
    EXPECT_EQ(compared, 300);
}

TEST(TextFunctions, SoundCodesLabelsAndRenumbering) {
    EXPECT_EQ(SoundsAlikeCode("JOHN SMITH"), "J5000S5300");
    EXPECT_EQ(SoundsAlikeCode(""), "");
    EXPECT_EQ(SoundsAlikeCode("12 -- 34"), "");
    EXPECT_EQ(SoundsAlikeCode("john"), "");
    EXPECT_EQ(SoundsAlikeCode("O'BRIEN"), SoundsAlikeCode("OBRIEN"));

    EXPECT_EQ(FindValueLabel("1=Yes^^2=No^^", "2"), "No");
    EXPECT_EQ(FindValueLabel("1=Yes^^2=No", "2"), "");
    EXPECT_EQ(FindValueLabel("1=Yes^^2=No^^", "3"), "");
    EXPECT_EQ(FindValueLabel("1= Male^^", " 1 "), " Male");
    EXPECT_EQ(FindValueLabel("1=Male^^", "01"), "");
    EXPECT_EQ(FindValueLabel("1=A^^;2=B^^", "2"), "B");

    std::vector<int> map(10, 0);
    map[5] = 2;
    std::string list = "5,0,2001,-3,9";
    int dropped = -1;
    RenumberVariableList(list, map, 9, 2001, dropped);
    EXPECT_EQ(list, "2,0,-1");
    EXPECT_EQ(dropped, 1);
}

} // namespace
