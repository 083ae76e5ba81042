/*
 * Writes page script as text, line by line, into strings the caller owns; what those strings held
 * before is cleared. AtLeast, UpTo and Exactly pass their wording and test to TickCount, while
 * ConstantSum and Ranks write their own lines. They share CheckText for the line layout and
 * FailureTail for the end of a failing branch, whose "return false;" means the text must stand
 * inside a script function. Whether a group may be left unanswered is read from the flag of its
 * first variable alone.
 */
#include "websurvey/generator/questions/GroupChecks.h"

#include "base/NumberText.h"
#include "websurvey/generator/GenerationState.h"

namespace {

// Holds a reference to the caller's string, so it must not outlive that string. An empty line with
// an empty indent gives a blank separating line.
struct CheckText {
    std::string& text;
    // One line, indented by a TAB unless `indent` says otherwise.
    void Line(std::string_view line, std::string_view indent = "\t") {
        text.append(indent);
        text.append(line);
        text.append("\r\n");
    }
};

// A number outside the codebook table gives an empty name instead of reading past the table.
std::string Name(const GenerationState& state, int varNumber) {
    if (varNumber < 0 || varNumber >= kCodebookTableSize) return {};
    return state.Codebook.VarNames[static_cast<size_t>(varNumber)];
}

// A number outside the table counts as "must be answered".
bool MayBeUnanswered(const GenerationState& state, int loVar) {
    return loVar >= 0 && loVar < kCodebookTableSize &&
           state.Codebook.VarMissingAllowedFlags[static_cast<size_t>(loVar)] != 0;
}

// Goes inside an open "{" block and leaves the closing "}" to the caller. The alert has to be
// written before it, because the return ends the function.
void FailureTail(CheckText& out, const std::string& first) {
    out.Line("    location.href = \"#" + first + "_Bookmark\";");
    out.Line("    return false;");
}

// AtLeast, UpTo and Exactly differ only in their words and their test.
struct TickCheck {
    std::string_view Comment;
    std::string_view Variable; // "min", "max", "req"
    // Has to open a "{" block, which TickCount closes, and to use the same script variable as
    // Variable.
    std::string_view Test;
    // Ends with a blank because the script's "words" follows directly.
    std::string_view Alert;
    bool GuardWhenOne; // the guard is written whatever the number is
};

void TickCount(const GenerationState& state, int loVar, int hiVar, double number, const TickCheck& kind,
               std::string& text) {
    text.clear();
    CheckText out{text};
    const std::string variable(kind.Variable);
    out.Line(std::string(kind.Comment) + Str(loVar) + " -" + Str(hiVar));
    out.Line("var " + variable + " =" + Str(number) + ";");
    out.Line("var words = \"1 item.\";");
    // A number of 3 turns the words into "3 items."; a number of 1 keeps "1 item.".
    out.Line("if (" + variable + " > 1){words = " + variable + " + \" items.\";}");
    out.Line("var mr_counter = 0;");
    for (int i = loVar; i <= hiVar; ++i) {
        out.Line("if (document.OrvalisForm." + Name(state, i) + ".checked == true) {mr_counter += 1;}");
    }
    // The guard lets a group with no ticks pass. With a number of 1 it is left out unless
    // GuardWhenOne is set, so "at least 1" still refuses an empty group whose variables may be
    // missing.
    const bool guard = MayBeUnanswered(state, loVar) && (kind.GuardWhenOne || number > 1);
    if (guard) out.Line("if (mr_counter != 0) {");
    out.Line(kind.Test);
    out.Line("    alert (\"" + std::string(kind.Alert) + "\" + words);");
    FailureTail(out, Name(state, loVar));
    out.Line("}");
    if (guard) out.Line("}");
}

} // namespace

void AtLeast(const GenerationState& state, int loVar, int hiVar, double min, std::string& check) {
    TickCount(state, loVar, hiVar, min,
              {"// Check at least min items - variables:", "min", "if (mr_counter < min) {",
               "Please check at least ", false},
              check);
}

void UpTo(const GenerationState& state, int loVar, int hiVar, double max, std::string& check) {
    TickCount(state, loVar, hiVar, max,
              {"// Check up to max items - variables:", "max", "if (mr_counter > max) {",
               "Please check no more than ", false},
              check);
}

// Sets GuardWhenOne: without the guard, 0 ticks would fail the test "0 != 1" even where the group
// may be left unanswered.
void Exactly(const GenerationState& state, int loVar, int hiVar, double req, std::string& check) {
    TickCount(state, loVar, hiVar, req,
              {"// Check exactly req items - variables:", "req", "if (mr_counter != req) {",
               "Please check exactly ", true},
              check);
}

void ConstantSum(const GenerationState& state, int loVar, int hiVar, double target, double diff,
                 std::string& check, std::string& runningTotal) {
    check.clear();
    CheckText out{check};
    const std::string first = Name(state, loVar);
    out.Line("// Constant sum - variables:" + Str(loVar) + " -" + Str(hiVar));
    out.Line("var target =" + Str(target) + ";");
    out.Line("var sum = 0;");
    out.Line("var diff =" + Str(diff) + ";");
    const bool guard = MayBeUnanswered(state, loVar);
    // The answers are counted before blanks are filled with "0" below; counted afterwards, an
    // untouched group would look fully answered.
    if (guard) {
        out.Line("// Count the number of responses");
        out.Line("items_counter = 0;");
        for (int i = loVar; i <= hiVar; ++i) {
            out.Line("if (document.OrvalisForm." + Name(state, i) + ".value != \"\") {items_counter += 1;}");
        }
        out.Line("if (items_counter != 0) {");
    }
    // A blank would make parseFloat give NaN, and a sum of NaN is not "> diff", so the check would
    // pass unnoticed. The zeros stay in the form's fields.
    for (int i = loVar; i <= hiVar; ++i) {
        const std::string field = "document.OrvalisForm." + Name(state, i);
        out.Line("if (" + field + ".value == \"\") {" + field + ".value = \"0\";}");
    }
    for (int i = loVar; i <= hiVar; ++i) {
        out.Line("sum += parseFloat(document.OrvalisForm." + Name(state, i) + ".value);");
    }
    // With target 100 and diff 0.5, a sum of 99.6 is off by 0.4 and passes, while 99 is off by 1
    // and fails.
    out.Line("if (Math.abs(target - sum) > diff) {");
    // The raw string keeps \n as two characters for the script to read; a real line break inside a
    // quoted script string would be a syntax error.
    out.Line(
        R"(    alert ("Please adjust items so they add to " + target + ".\nCurrent sum = " + sum + ".");)");
    FailureTail(out, first);
    out.Line("}");
    if (guard) out.Line("}");
    out.Line("", "");

    // Cleared before the early return, so a caller's old text does not survive when no total is
    // wanted.
    runningTotal.clear();
    if (state.ShowSumTotal == 0) return;
    CheckText total{runningTotal};
    // For loVar 5 the function is Update_DynamicSum_5 and it writes into a form field named
    // DynamicSum_5, which the page must have.
    const std::string f = "DynamicSum_" + IntegerText(loVar);
    total.Line("function Update_" + f + "() {", "");
    total.Line("    var sum = 0;", "");
    for (int i = loVar; i <= hiVar; ++i) {
        const std::string field = "document.OrvalisForm." + Name(state, i) + ".value";
        // A blank or non-numeric field gives NaN, which is not above 0, so it adds nothing. The
        // answer fields are only read here, not filled with zeros.
        total.Line("    if (parseFloat(" + field + ") > 0) {sum += parseFloat(" + field + ")};", "");
    }
    total.Line("    document.OrvalisForm." + f + ".value = sum + \"\";", "");
    total.Line("}", "");
}

void Ranks(const GenerationState& state, int loVar, int hiVar, double numberRanks, std::string& check) {
    check.clear();
    CheckText out{check};
    const std::string first = Name(state, loVar);
    const bool guard = MayBeUnanswered(state, loVar);
    out.Line("//  Ranking  - variables:" + Str(loVar) + " -" + Str(hiVar));
    out.Line("var number_ranks =" + Str(numberRanks) + ";");
    out.Line("var number_items =" + Str(hiVar - loVar + 1) + ";");
    out.Line("// Count the number of ranks specified");
    out.Line("var rank_counter = 0;");
    for (int i = loVar; i <= hiVar; ++i) {
        out.Line("if (document.OrvalisForm." + Name(state, i) + ".value != \"\") {rank_counter += 1;}");
    }
    if (guard) out.Line("if (rank_counter != 0) {");
    const std::string_view two = "\t\t";
    // All items need a rank only when there are as many ranks as items. With 3 ranks for 5 items,
    // the loop over the ranks further down decides instead.
    out.Line("if (number_ranks == number_items) {", two);
    out.Line("    if (rank_counter < number_items)", two);
    out.Line("        {", two);
    out.Line("        alert (\"Please rank all the items.\");", two);
    out.Line("        location.href = \"#" + first + "_Bookmark\";", two);
    out.Line("        return false;", two);
    out.Line("    }", two);
    out.Line("}", two);
    if (guard) out.Line("}");
    out.Line("// Check for a rank that is beyond number_ranks");
    // Joins one test per variable into a single condition: the first line opens "if (", the last
    // closes it. The range must hold at least one variable, or the block that follows would have
    // no condition. A blank field gives NaN and passes.
    for (int i = loVar; i <= hiVar; ++i) {
        const std::string tail = i < hiVar ? " ||" : ")";
        const std::string test =
            "(parseFloat(document.OrvalisForm." + Name(state, i) + ".value) > number_ranks)";
        out.Line((i == loVar ? "if (" : "    ") + test + tail);
    }
    out.Line("{");
    out.Line(R"(    alert ("Please use ranks between 1 and " + number_ranks + ".");)");
    FailureTail(out, first);
    out.Line("}");
    out.Line("// Look for all ranks specified with no duplicates");
    out.Line("var rank = 0;");
    out.Line("for (rank=1; rank <= number_ranks; rank++)");
    out.Line("{");
    // Reuses the script's earlier rank_counter, which is why the count of answered fields must be
    // finished with before this loop.
    out.Line("var rank_counter = 0;");
    for (int i = loVar; i <= hiVar; ++i) {
        out.Line("if (document.OrvalisForm." + Name(state, i) +
                 ".value == rank + \"\") {rank_counter += 1;}");
    }
    // In a group that may be left unanswered an unused rank is accepted, but a rank given twice is
    // still refused.
    if (!guard) {
        out.Line("if (rank_counter == 0) {");
        out.Line(R"(    alert ("Please give one item a rank of " + rank + ".");)");
        FailureTail(out, first);
        out.Line("}");
    }
    out.Line("if (rank_counter > 1) {");
    out.Line(R"(    alert ("Only one item may have a rank of " + rank +".");)");
    FailureTail(out, first);
    out.Line("}");
    out.Line("}");
    out.Line("", "");
}
