// Quick codebooks of the syntax-test pass and the WRITE check.

#include "CompilerTestSupport.h"

#include <filesystem>

#include "analysis/interpreter/QuickCodebooks.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "study/CodebookTables.h"

namespace {
class QuickCodebookTest : public CompilerTest {
protected:
    std::string ReadFile(const std::string& path) {
        std::string contents;
        ReadWholeFile(path, contents);
        return contents;
    }
};
} // namespace

TEST_F(QuickCodebookTest, LaterProcedureReadsTheStudyAnEarlierOneWrites) {
    ProcedureState& s = Procedure();
    const std::string text = "STUDY Survey\nNEW (N3) EXTRA\nWRITE OutStudy AGE EXTRA\nFREQUENCIES AGE\n..\n"
                             "STUDY OutStudy\nFREQUENCIES EXTRA\n";
    // The user's own file of the quick codebook's name stays as it is.
    project.Write("OutStudy.Qck", "the user's file");
    ASSERT_EQ(Compile(text, 1).flag, 0);
    ASSERT_EQ(s.TempFileCount, 1);
    const std::string quick = s.TempFileList[1];
    EXPECT_EQ(quick.rfind(project.Path(), 0), std::string::npos); // never beside the user's studies
    EXPECT_EQ(ReadFile(quick), "Name = AGE\r\nFormat = N2\r\nStartColumn =  5 \r\nQuestion = Age in years\r\n"
                               "Response = \r\nName = EXTRA\r\nFormat = N3\r\nStartColumn =  40 \r\n"
                               "Question = \r\nResponse = \r\n");
    CompileOutput out = Compile(text, 2);
    ASSERT_EQ(out.flag, 0) << out.message;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"FREQUENCIES", "2"}));
    EXPECT_EQ(s.StudyVariableCount, 2);

    // The same study written again is listed once.
    ASSERT_EQ(Compile(text, 1).flag, 0);
    EXPECT_EQ(s.TempFileCount, 1);

    DeleteTempFiles();
    EXPECT_EQ(s.TempFileCount, 0);
    EXPECT_FALSE(std::filesystem::exists(quick));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(quick).parent_path()));
    EXPECT_EQ(ReadFile(project.File("OutStudy.Qck")), "the user's file");
    EXPECT_EQ(project.Entries(), (std::vector<std::string>{"OutStudy.Qck", "Survey.cod", "Survey.dat"}));

    // Without this run's quick codebook the study does not exist yet, and a
    // quick codebook the user has is never taken for it.
    out = Compile(text, 2);
    EXPECT_EQ(out.flag, -1);
    EXPECT_EQ(out.message.substr(0, 16), "Study not found.");
}

TEST_F(QuickCodebookTest, SaveMakesCreatedVariablesPartOfTheStudy) {
    const std::string text = "STUDY Survey\nCOMPUTE (N4) DOUBLE = AGE * 2\nSAVE\nFREQUENCIES AGE\n..\n"
                             "FREQUENCIES DOUBLE\n";
    ASSERT_EQ(Compile(text, 1).flag, 0);
    EXPECT_EQ(Procedure().ProcedureLines[3], "WRITE (" + project.Path() + "/Survey)");
    CompileOutput out = Compile(text, 2);
    ASSERT_EQ(out.flag, 0) << out.message;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"FREQUENCIES", "13"}));
    // Outside the syntax-test pass the real codebook is read.
    out = Compile(text, 2, false);
    EXPECT_EQ(out.message, "Invalid variable.\r\nDOUBLE");
}

TEST_F(QuickCodebookTest, SaveUnderAnotherNameDescribesThatStudy) {
    // SAVE takes its study and list as WRITE does: the quick codebook is the
    // named study's, with the listed variables only.
    struct Case {
        const char* save;
        const char* rewritten;
        int variables;
    } cases[] = {
        {"SAVE OTHER AGE SEX", "WRITE OTHER V2 V4", 2},
        {"SAVE \"OTHER\" AGE", "WRITE \"OTHER\" V2", 1},
        {"SAVE (OTHER) AGE-SEX", "WRITE (OTHER) V2-V4", 3},
        {"SAVE OTHER", "WRITE OTHER", 12},
    };
    for (const Case& c : cases) {
        const std::string text =
            std::string("STUDY Survey\n") + c.save + "\nFREQUENCIES AGE\n..\nSTUDY OTHER\nFREQUENCIES AGE\n";
        ASSERT_EQ(Compile(text, 1).flag, 0) << c.save;
        EXPECT_EQ(Procedure().ProcedureLines[2], c.rewritten);
        CompileOutput out = Compile(text, 2);
        EXPECT_EQ(out.flag, 0) << c.save << ": " << out.message;
        EXPECT_EQ(Procedure().StudyVariableCount, c.variables) << c.save;
        DeleteTempFiles();
    }
}

TEST_F(QuickCodebookTest, WriteCheckMessages) {
    LoadSurveyForChecks();
    ErrorChannel& err = Errors();
    struct Case {
        const char* statement;
        const char* message;
    } cases[] = {
        {"WRITE", "Output study name is required."},
        {"WRITE \"\" V1", "Output study name is required."},
        {"WRITE \"OPEN V1", "Missing closing quotation mark."},
        {"WRITE OUT AGEX", "Invalid variable.\r\nAGEX\r\n in WRITE command."},
        {"WRITE OUT V14", "Invalid variable.\r\n14\r\nin WRITE command."},
        {"WRITE OUT V13", "Invalid variable."},
    };
    for (const Case& c : cases) {
        std::string statement = c.statement;
        CheckWriteCommand(statement);
        EXPECT_EQ(err.ErrorFlag, -1) << c.statement;
        EXPECT_EQ(err.ErrorMessage, c.message) << c.statement;
    }
    // Only the last check's study (written, although its list check failed) is listed.
    EXPECT_EQ(Procedure().TempFileCount, 1);
    std::string statement = "WRITE (sub.dir/Out.DAT) V1-V2";
    CheckWriteCommand(statement);
    ASSERT_EQ(err.ErrorFlag, 0) << err.ErrorMessage;
    EXPECT_EQ(Procedure().TempFileCount, 2);
    EXPECT_EQ(Procedure().QuickCodebookStudies[2], project.Path() + "/sub.dir/Out");
}
