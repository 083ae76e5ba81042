#include "analysis/interpreter/CompilerInternals.h"

#include "analysis/interpreter/CompilerText.h"
#include "analysis/interpreter/VariableLists.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"
#include "base/Platform.h"

namespace compiler_detail {

bool Fail(const std::string& message) {
    Errors().ErrorMessage = message;
    return false;
}

bool AppendEntry(const std::string& entry) {
    ProcedureState& s = Procedure();
    // Entries past the limit are never written, so one empty entry always ends the list.
    if (s.SharedIndex < 1 || s.SharedIndex > s.CompiledCommandLimit) return Fail("Procedure Too Long");
    s.CompiledCommands[static_cast<size_t>(s.SharedIndex)] = entry;
    ++s.SharedIndex;
    return true;
}

bool ExpandList(const std::string& text, int mode, std::string& list, std::string* firstArgument) {
    std::string work = text;
    std::string first;
    if (!ExpandArguments(work, mode, first)) return false;
    list = work;
    if (firstArgument) *firstArgument = first;
    return true;
}

bool CheckList(const std::string& list) {
    return VariableNumbersValid(list);
}

std::string AllVariablesList() {
    std::string list;
    for (int i = 1; i <= Procedure().VariableCount; ++i) {
        if (i > 1) list += ",";
        list += IntegerText(i);
    }
    return list;
}

} // namespace compiler_detail
