#pragma once
// Checks of single statements: recode groups, the statements that create
// variables (NEW, LET, STACK, COMPUTE/AVERAGE/COUNT/SUM) and IF...THEN
// conditions. Each check returns whether the statement passed and leaves the
// reason in ErrorMessage; the Check... forms report the same result through
// ErrorFlag (-1 failed, 0 passed) for callers that read the error channel.

#include <string>

// Removes the blanks between the groups and checks "(" old "=" new ")" groups.
bool RecodeStringValid(std::string& recodeText);
void CheckRecodeString(std::string& recodeText);

// -1 rejected (ErrorMessage says why), n > 0 an existing variable's number
// (ErrorMessage "Duplicate variable name ..."), 0 a free name. The name comes
// back with double quotes blanked and trimmed. ErrorFlag is left alone.
int CheckNewVariableName(std::string& name);

// Checks made before names become numbers; each may create a variable and
// rewrite ProcedureLines(ProcedureLineNumber) into its numbered form.
bool NewStatementValid(std::string& statement);
bool LetStatementValid(std::string& statement);
bool StackStatementValid(std::string& statement);
bool ComputeStatementValid(std::string& statement);
void CheckNewStatement(std::string& statement);
void CheckLetStatement(std::string& statement);
void CheckStackStatement(std::string& statement);
void CheckComputeStatement(std::string& statement);

// Compiles the condition of an IF ... THEN statement into postfix entries of
// CompiledCommands from `cursor` on, ending with "NONE". Both forms of the
// statement come back with the condition wrapped in parentheses.
bool CompileCondition(std::string& statement, std::string& upperStatement, int& position, int& cursor);
void CheckIfThen(std::string& statement, std::string& upperStatement, int& position, int& cursor);
