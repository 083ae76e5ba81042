/*
 * Appends the JavaScript jump blocks of radio choices to state.BranchFunctions. WriteChoiceJumps
 * finds the choice's code in the ResponseBranches string that MakeValid built, reads its
 * conditional rules or plain target, and passes each target to JumpWriter::Block, which compares
 * the target's page with CurrentPage to choose a bookmark, a popup or the next page. Without a
 * rule, the next page's variable or automatic advance may supply the target. ResponseBranches,
 * VariablePages and TextBoxVariables must therefore be filled beforehand.
 */
#include "websurvey/generator/questions/Branching.h"

#include <cstdlib>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/questions/QuestionFrame.h"

namespace {

int PageOf(const GenerationState& state, int varNumber) {
    if (varNumber < 0 || varNumber >= static_cast<int>(state.VariablePages.size())) return 0;
    return state.VariablePages[static_cast<size_t>(varNumber)];
}

// Reads an optionally signed whole number at `pos`; `pos` moves past it.
// Returns 0 when no digits stand there.
long ReadNumber(const std::string& text, size_t& pos, bool& negative) {
    negative = false;
    size_t p = pos;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) {
        negative = text[p] == '-';
        ++p;
    }
    const size_t digits = p;
    long value = 0;
    while (p < text.size() && IsDigit(text[p])) {
        // Digits past this limit are consumed but not added, which prevents overflow: "1234567"
        // yields 123456.
        if (value < 100000) value = value * 10 + (text[p] - '0');
        ++p;
    }
    if (p == digits) return 0;
    pos = p;
    return negative ? -value : value;
}

struct JumpWriter {
    GenerationState& state;
    int varNumber;
    const std::string& name;
    int choice;
    int nextPageVariable;
    bool submitWhenDelayed;

    void Block(int target, const std::string& condition) {
        std::string& out = state.BranchFunctions;
        // Choices count from 1 but the form's radio array from 0, so choice 1 is tested as [0].
        const std::string index = IntegerText(choice - 1);
        if (condition.empty()) {
            out += "     if (document.OrvalisForm." + name + "[" + index + "].checked) {\r\n";
        } else {
            out += "     if ((document.OrvalisForm." + name + "[" + index + "].checked) && " + condition +
                   ") {\r\n";
        }
        int t = target;
        const std::string targetName = state.GetVarName(t);
        const int page = PageOf(state, t);
        // The page number picks the kind of jump: the current page means a bookmark, a negative
        // one a popup, so that page -2 opens the file ending in "_popup2.htm", and the rest a new
        // nexturl.
        if (page == state.CurrentPage) {
            out += "     document.location = \"#" + targetName + "_Bookmark\";\r\n";
            if (t >= 0 && t < static_cast<int>(state.TextBoxVariables.size()) &&
                state.TextBoxVariables[static_cast<size_t>(t)] == 1) {
                out += "     document.OrvalisForm." + targetName + ".focus();\r\n";
            }
        } else if (page < 0) {
            out += "     OpenPopup('" + state.RelativePrefix + state.PageBaseName + "_popup" +
                   IntegerText(-page) + ".htm'," +
                   IntegerText(std::abs(state.Settings.HTML_PopupFullScreen)) + ")";
        } else {
            out += "     document.OrvalisForm.nexturl.value = \"" +
                   ScriptStringText(state.Settings.HTML_WebFolderURL) + state.PageBaseName + "_" +
                   IntegerText(page) + ".htm\";\r\n";
            // With a nextPageVariable the block only sets nexturl. Otherwise it submits at once,
            // unless branching is delayed and the caller did not ask for submission.
            if (nextPageVariable == 0 && (submitWhenDelayed || state.Settings.HTML_BranchDelay == 0)) {
                out += "     document.OrvalisForm.submit();\r\n";
            }
        }
        out += "     }\r\n";
    }
};

} // namespace

// If variable 5 is on page 2, 6 is its "other" text and 7 is on page 3, the result is 7. A popup's
// negative page is never greater than a normal page's number, so it yields 0 there.
int NextPageVariable(const GenerationState& state, int varNumber) {
    int x = varNumber + 1;
    // Entries past the codebook are compared too: their empty question text
    // matches an empty other text, and the page entry there is 0.
    if (x < kCodebookTableSize && UpperCase(state.Codebook.VarQuestions[static_cast<size_t>(x)]) ==
                                      UpperCase(state.Settings.HTML_OtherText)) {
        x = varNumber + 2;
    }
    return PageOf(state, x) > PageOf(state, varNumber) ? x : 0;
}

bool WriteChoiceJumps(GenerationState& state, int varNumber, const std::string& name, int choice,
                      const std::string& code, int nextPageVariable, bool submitWhenDelayed) {
    JumpWriter writer{state, varNumber, name, choice, nextPageVariable, submitWhenDelayed};
    const std::string& rules = state.ResponseBranches[static_cast<size_t>(varNumber)];
    const std::string item = "/" + code + ";";
    const size_t found = rules.find(item);
    // A code without a branch is stored as "/2/" and has no ";", so it lands here too and gets the
    // default jump, if there is one.
    if (found == std::string::npos) {
        if (nextPageVariable != 0) {
            writer.Block(nextPageVariable, {});
            return true;
        }
        if (state.Settings.HTML_AutoAdvance == 0) return false;
        const int next = varNumber + 1;
        if (next <= state.Codebook.VarCount && PageOf(state, next) == PageOf(state, varNumber)) {
            writer.Block(next, {});
            return true;
        }
        return false;
    }

    auto malformed = [&] {
        state.Fail("Error in script. The branching rule of variable " + FieldName(state, varNumber) +
                   " cannot be read: " + rules);
        return false;
    };
    bool wrote = false;
    bool negative = false;
    size_t pos = found + item.size();
    // For "/1;#3=2;9/" and code 1 this reads condition variable 3, value 2 and target 9; "/1;7/"
    // skips the loop and jumps to 7 unconditionally.
    while (pos < rules.size() && rules[pos] == '#') {
        ++pos;
        const long conditionVar = ReadNumber(rules, pos, negative);
        if (pos >= rules.size() || rules[pos] != '=') return malformed();
        const size_t valueStart = pos + 1;
        const size_t semicolon = rules.find(';', valueStart);
        if (semicolon == std::string::npos) return malformed();
        const std::string value = rules.substr(valueStart, semicolon - valueStart);
        pos = semicolon + 1;
        const long target = ReadNumber(rules, pos, negative);
        if (target < 0 || conditionVar < 0 || conditionVar >= kCodebookTableSize) return malformed();
        if (target == 0) return wrote;
        int cv = static_cast<int>(conditionVar);
        const std::string conditionName = state.GetVarName(cv);
        std::string condition;
        // On the same page the value is a choice position, so "2" tests [1]; a question of another
        // page is compared through a form field's value instead.
        if (PageOf(state, cv) == state.CurrentPage) {
            condition =
                "(document.OrvalisForm." + conditionName + "[" + NumberToText(Val(value) - 1) + "].checked)";
        } else {
            condition =
                "(document.OrvalisForm." + conditionName + ".value == \"" + ScriptStringText(value) + "\")";
        }
        // The clamp comes before the narrowing to int, and PageOf answers 0 for a number beyond
        // its table.
        writer.Block(static_cast<int>(std::min<long>(target, kCodebookTableSize)), condition);
        wrote = true;
    }
    const long target = ReadNumber(rules, pos, negative);
    if (target < 0) return malformed();
    if (target != 0) {
        writer.Block(static_cast<int>(std::min<long>(target, kCodebookTableSize)), {});
        wrote = true;
    }
    return wrote;
}
