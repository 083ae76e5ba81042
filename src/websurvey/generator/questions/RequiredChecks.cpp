#include "websurvey/generator/questions/RequiredChecks.h"

#include <string>

#include "base/NumberText.h"
#include "websurvey/generator/GenerationState.h"

namespace {

void Append(GenerationState& state, const std::string& line) {
    state.PageScript += line;
    state.PageScript += "\r\n";
}

std::string CheckedName(GenerationState& state, int varNumber) {
    int number = varNumber;
    return state.GetVarName(number);
}

} // namespace

void ValidateTextBox(GenerationState& state, int varNumber) {
    const std::string name = CheckedName(state, varNumber);
    Append(state, "   if (document.OrvalisForm." + name + ".value == \"\") {");
    Append(state, "      alert(\"Please answer \\\"" + name + "\\\".\");");
    Append(state, "       document.location = \"#" + name + "_Bookmark\";");
    Append(state, "      if (!netscape) OrvalisForm." + name + ".focus();");
    Append(state, "      return false;");
    Append(state, "   }");
}

void ValidateDropDown(GenerationState& state, int varNumber, int /*numberOfValueLabels*/) {
    const std::string name = CheckedName(state, varNumber);
    Append(state, "   if");
    Append(state, "      (document.OrvalisForm." + name + ".options[document.OrvalisForm." + name +
                      ".selectedIndex].value == \"\") {");
    Append(state, "      alert(\"You must make a selection for \\\"" + name + "\\\".\");");
    Append(state, "       document.location = \"#" + name + "_Bookmark\";");
    Append(state, "      return false;");
    Append(state, "   }");
}

void ValidateRadio(GenerationState& state, int varNumber, int numberOfValueLabels) {
    // A set without buttons cannot be answered; the renderers refuse such
    // questions, and no check is better than one with an empty condition.
    if (numberOfValueLabels < 1) return;
    const std::string name = CheckedName(state, varNumber);
    Append(state, "   if (");
    for (int i = 1; i <= numberOfValueLabels; ++i) {
        Append(state, "      (!document.OrvalisForm." + name + "[" + IntegerText(i - 1) + "].checked)" +
                          (i < numberOfValueLabels ? " &&" : ""));
    }
    Append(state, "      ) {");
    Append(state, "      alert(\"You must make a selection for \\\"" + name + "\\\".\");");
    Append(state, "       document.location = \"#" + name + "_Bookmark\";");
    Append(state, "      return false;");
    Append(state, "   }");
}
