#include "CompilerTestSupport.h"

#include <filesystem>

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/interpreter/ProcedureCompiler.h"
#include "analysis/interpreter/QuickCodebooks.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/state/ProgramState.h"

void CompilerTest::SetUp() {
    ResetProgramState();
    namespace fs = std::filesystem;
    for (const char* name : {"Survey.cod", "Survey.dat"})
        fs::copy_file(fs::path(ORVALIS_FIXTURES) / "compiler" / name, fs::path(project.Path()) / name);
    Settings().ProjectPath = project.Path();
}

void CompilerTest::TearDown() {
    ResetProgramState();
}

CompileOutput CompilerTest::Compile(const std::string& text, int number, bool syntaxTestPass) {
    ProcedureState& s = Procedure();
    s.CurrentProcedure = number;
    ExtractProcedure(text);
    s.SyntaxTestPass = syntaxTestPass ? -1 : 0;
    s.PassCount = 0;
    s.PassesDone = 0;
    CompileOutput out;
    CompileProcedure(out.flag, out.position, out.message);
    return out;
}

std::vector<std::string> CompilerTest::Entries() const {
    std::vector<std::string> entries;
    const ProcedureState& s = Procedure();
    for (size_t i = 1; i < s.CompiledCommands.size() && !s.CompiledCommands[i].empty(); ++i)
        entries.push_back(s.CompiledCommands[i]);
    return entries;
}

std::string CompilerTest::LineAt(const std::string& text, int64_t position) {
    size_t start = static_cast<size_t>(position);
    size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void CompilerTest::LoadSurveyForChecks() {
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, project.File("Survey"), flag, message);
    ASSERT_EQ(flag, 0) << message;
    ProcedureState& s = Procedure();
    Codebook().VarNames[0] = "RECORD";
    s.VariableCount = Codebook().VarCount;
    s.StudyVariableCount = s.VariableCount;
    s.TimeSeriesSyntax = -1;
    FillInterpreterMessages();
    BuildKeywordTable();
    BuildReservedWordTable();
}

std::string WithStudy(const std::string& body) {
    return "STUDY Survey\n" + body;
}
