// Procedure texts made of random pieces of the language: every compile ends
// with a result (success, or a message and a caret inside the text), never a
// crash or a hang, and never leaves entries past the compiled-command limit.

#include "CompilerTestSupport.h"

#include <random>

#include "analysis/interpreter/ProcedureCompiler.h"
#include "analysis/procedure/ProcedureState.h"

TEST_F(CompilerTest, RandomProceduresAlwaysGiveAResult) {
    static const char* const pieces[] = {"STUDY Survey",
                                         "FREQUENCIES",
                                         "CROSSTABS",
                                         "REGRESS",
                                         "TTEST",
                                         "ANOVA",
                                         "BREAKDOWN",
                                         "LIST",
                                         "BANNERS",
                                         "MAP",
                                         "CANONICAL",
                                         "SMOOTH",
                                         "ARIMA",
                                         "EXPLORE",
                                         "PCA",
                                         "STEPWISE",
                                         "DISCRIMINANT",
                                         "IF",
                                         "THEN",
                                         "ELSE",
                                         "SELECT",
                                         "REJECT",
                                         "RECODE",
                                         "COMPUTE",
                                         "NEW",
                                         "LET",
                                         "STACK",
                                         "SUM",
                                         "COUNT",
                                         "AVERAGE",
                                         "LAG",
                                         "DIFFERENCE",
                                         "SORT",
                                         "NORMALIZE",
                                         "DUMMY",
                                         "RSUM",
                                         "WEIGHT",
                                         "LABELS",
                                         "WRITE",
                                         "SAVE",
                                         "OPTIONS",
                                         "TITLE",
                                         "HEADING",
                                         "FOOTNOTE",
                                         "MERGE",
                                         "DATA",
                                         "REM",
                                         "'",
                                         "AGE",
                                         "AGEGROUP",
                                         "SEX",
                                         "INCOME",
                                         "CITY",
                                         "COUNT",
                                         "Q1",
                                         "SCORE",
                                         "WEIGHTVAR",
                                         "RECORD",
                                         "TOTAL",
                                         "TIME",
                                         "MEAN",
                                         "V0",
                                         "V1",
                                         "V12",
                                         "V13",
                                         "V2001",
                                         "V1-V3",
                                         "V5-V2",
                                         "V0-V12",
                                         "#",
                                         "DV=",
                                         "WITH",
                                         "BY",
                                         "AND",
                                         "OR",
                                         "=",
                                         "<",
                                         ">",
                                         "<>",
                                         "=>",
                                         "(",
                                         ")",
                                         "((",
                                         "))",
                                         "\"",
                                         "\"\"",
                                         "\"x y\"",
                                         "!",
                                         "(1=2)",
                                         "(LO-5=1)",
                                         "(5-1=2)",
                                         "(N5.2)",
                                         "(A3)",
                                         "(N2.2)",
                                         "(D)",
                                         "(X)",
                                         "1-100",
                                         "0",
                                         "25",
                                         "-3",
                                         "3.5",
                                         "+",
                                         "-",
                                         "*",
                                         "/",
                                         "^",
                                         "**",
                                         "SQR(",
                                         "ABS",
                                         "WT=(V11)",
                                         "PP=E",
                                         "..",
                                         ",",
                                         "  ",
                                         "\t",
                                         "C:\\DATA\\X.COD",
                                         "My.Files/Out",
                                         "X.Y.Z",
                                         "NEWVAR",
                                         "2ND",
                                         "THEN SELECT",
                                         "TYPE=2"};
    const size_t pieceCount = sizeof(pieces) / sizeof(pieces[0]);
    std::mt19937 random(20240315);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };

    ProcedureState& s = Procedure();
    for (int round = 0; round < 400; ++round) {
        std::string text = "STUDY Survey\n";
        size_t lines = 1 + pick(8);
        for (size_t l = 0; l < lines; ++l) {
            std::string line;
            if (pick(5) == 0) line += " "; // a continuation line
            size_t tokens = pick(10);
            for (size_t t = 0; t < tokens; ++t) {
                line += pieces[pick(pieceCount)];
                if (pick(4) != 0) line += " ";
            }
            text += line + "\n";
            if (pick(6) == 0) text += "..\n";
        }
        for (int procedure = 1; procedure <= 3; ++procedure) {
            for (bool syntaxTest : {true, false}) {
                CompileOutput out = Compile(text, procedure, syntaxTest);
                ASSERT_TRUE(out.flag == 0 || out.flag == -1) << text;
                ASSERT_GE(out.position, 0) << text;
                ASSERT_LE(out.position, static_cast<int64_t>(s.EditorText.size())) << text;
                if (out.flag == -1) {
                    ASSERT_FALSE(out.message.empty()) << text;
                    ASSERT_EQ(s.ProcedureType, 0) << text;
                }
                ASSERT_TRUE(s.CompiledCommands[kCompiledCommandLimit + 1].empty()) << text;
                // Later passes until the lists are used up.
                for (int pass = 0; pass < 200 && out.flag == 0 && s.PassCount > 0 && !s.PassesDone; ++pass)
                    CompileProcedure(out.flag, out.position, out.message);
                ASSERT_TRUE(s.PassCount == 0 || s.PassesDone || out.flag != 0) << text;
            }
        }
    }
}
