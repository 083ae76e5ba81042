#include "websurvey/generator/server/AnswerChecks.h"

#include "base/NumberText.h"

namespace {

void Line(std::string& script, const std::string& text) {
    script += text;
    script += "\r\n";
}

// The message's words, then the name between quotes escaped for the script's
// double-quoted string, and a full stop.
std::string Alert(const std::string& words, const std::string& name) {
    return "      alert(\"" + words + " \\\"" + name + "\\\".\");";
}

std::string GoToQuestion(const std::string& name) {
    return "       document.location = \"#" + name + "_Bookmark\";";
}

} // namespace

void ValidateTextBox(std::string& s, const std::string& name) {
    Line(s, "   if (document.OrvalisForm." + name + ".value == \"\") {");
    Line(s, Alert("Please answer", name));
    Line(s, GoToQuestion(name));
    Line(s, "      if (!netscape) OrvalisForm." + name + ".focus();");
    Line(s, "      return false;");
    Line(s, "   }");
}

void ValidateDropDown(std::string& s, const std::string& name) {
    Line(s, "   if");
    Line(s, "      (document.OrvalisForm." + name + ".options[document.OrvalisForm." + name +
                ".selectedIndex].value == \"\") {");
    Line(s, Alert("You must make a selection for", name));
    Line(s, GoToQuestion(name));
    Line(s, "      return false;");
    Line(s, "   }");
}

bool ValidateRadio(std::string& s, const std::string& name, int buttonCount) {
    if (buttonCount < 1) return false;
    Line(s, "   if (");
    const std::string field = "document.OrvalisForm." + name;
    if (buttonCount == 1) {
        // A form holding a single radio button gives the button itself, not
        // a list: field[0] would be undefined and the check would throw,
        // which lets the page go unanswered.
        Line(s, "      (!(" + field + "[0] || " + field + ").checked)");
    } else {
        for (int i = 1; i <= buttonCount; ++i)
            Line(s, "      (!" + field + "[" + IntegerText(i - 1) + "].checked)" +
                        (i < buttonCount ? " &&" : ""));
    }
    Line(s, "      ) {");
    Line(s, Alert("You must make a selection for", name));
    Line(s, GoToQuestion(name));
    Line(s, "      return false;");
    Line(s, "   }");
    return true;
}
