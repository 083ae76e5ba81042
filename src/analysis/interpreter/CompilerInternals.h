#pragma once
// Shared pieces of the procedure compiler's command handlers.

#include <string>
#include <string_view>

namespace compiler_detail {

// What one full compile keeps between the lines of a procedure.
struct CompileContext {
    int restructuring = 0;        // -1 once WEIGHT, DUMMY, RSUM, LAG, DIFFERENCE or NORMALIZE was seen
    int procedureCommandLine = 0; // line of the procedure command
    int procedureEntry = 0;       // CompiledCommands entry of the procedure's full name
    int lastMatchedLine = 0;      // last line that passed the first-word test
};

// Puts the message in ErrorMessage and returns false, for `return Fail(...)`.
// The compiler's entry point sets ErrorFlag from the result.
bool Fail(const std::string& message);
// Writes the entry at SharedIndex and moves on; refuses (false, "Procedure
// Too Long") when the compiled list is full.
bool AppendEntry(const std::string& entry);
// ExpandArguments on a copy of `text`; false on failure.
bool ExpandList(const std::string& text, int mode, std::string& list, std::string* firstArgument = nullptr);
// VariableNumbersValid; false on failure.
bool CheckList(const std::string& list);
// "1,2,...,VariableCount".
std::string AllVariablesList();

// Handlers of the main loop; each returns false with ErrorMessage set.
bool CompileProcedureCommand(int word, std::string& line, std::string& upper, CompileContext& context);
bool CompileDataCommand(int word, std::string& line, std::string& upper, CompileContext& context);
// The pass over the variable lists (context is given on the first pass only).
bool RunPassStep(const CompileContext* firstPass);
// Checks an equation without blanks: its target and expression.
bool CheckEquation(const std::string& equation, std::string& target, std::string& expression);

} // namespace compiler_detail
