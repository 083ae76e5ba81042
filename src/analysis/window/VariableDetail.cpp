/*
 * Turns what is typed in the variable detail panel into the form the codebook tables hold, and
 * stores it there. Box text first goes through ToMarkers, which gives every kind of line break one
 * form; questions then lose the markers and response lists keep them. The functions that store
 * check the variable number first and set CodebookChanged to -1 only when the new value differs
 * from the old.
 */
#include "analysis/window/VariableDetail.h"
#include "base/TrimText.h"

#include "base/TextHelpers.h"
#include "design/codebook/VariableRules.h"
#include "study/CodebookTables.h"

namespace {

bool InRange(int n) {
    return n >= 1 && n <= Codebook().VarCount;
}

// Line breaks (CR LF, LF or CR) become "^^", and one "^^" ends a non-empty text.
std::string ToMarkers(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // CR LF is one line break, so its LF is skipped; otherwise it would add a second
            // marker and look like an empty line.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += LineBreakMarker;
        } else if (text[i] == '\n') {
            out += LineBreakMarker;
        } else {
            out += text[i];
        }
    }
    if (!out.empty() && !out.ends_with(LineBreakMarker)) out += LineBreakMarker;
    return out;
}

} // namespace

std::string VariableItemText(int n, std::string_view name) {
    return std::to_string(n) + ". " + std::string(name);
}

std::string TypedDetailName(std::string_view typed) {
    std::string t(typed);
    // Only a leading item number ("3. ") is cut, so a name typed with a
    // blank in it reaches the name check whole.
    size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    size_t digits = i;
    while (digits < t.size() && std::isdigit(static_cast<unsigned char>(t[digits])))
        ++digits;
    // The number is cut only when a "." follows it directly: "12. AGE" gives "AGE", while "3AGE"
    // stays whole.
    if (digits > i && digits < t.size() && t[digits] == '.') t = t.substr(digits + 1);
    return std::string(TrimAny(t, " \t"));
}

RenameResult RenameVariable(int n, std::string_view typed) {
    RenameResult result;
    if (!InRange(n)) {
        result.Message = "No variable is shown.";
        return result;
    }
    std::string name = TypedDetailName(typed);
    if (name.empty()) {
        result.Message = "A variable needs a name.";
        return result;
    }
    int16_t errorFlag = 0;
    // The check runs before the name is made unique because it may alter the name ("AGE GROUP"
    // becomes "AGE_GROUP"), and it is the altered form that must not clash with another variable.
    CheckVariableName(name, errorFlag, result.Message);
    if (errorFlag != 0) return result;
    MakeUniqueName(name, static_cast<int16_t>(n));
    result.name = name;
    result.Ok = true;
    CodebookTables& cb = Codebook();
    if (cb.VarNames[n] != name) {
        cb.VarNames[n] = name;
        cb.CodebookChanged = -1;
    }
    return result;
}

std::string QuestionFromBox(std::string_view boxText) {
    std::string text = ToMarkers(boxText);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The marker is two characters, so the second is skipped. "How old\nare you?" becomes "How
        // old^^are you?^^" and then "How old are you? ", whose last blank the trim removes.
        if (text.compare(i, 2, LineBreakMarker) == 0) {
            out += ' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return std::string(TrimAny(out, " \t"));
}

std::string ResponsesFromBox(std::string_view boxText) {
    std::string r = ToMarkers(boxText);
    const std::string empty = std::string(LineBreakMarker) + std::string(LineBreakMarker);
    // Two markers in a row are an empty line; one is erased until no pair is left, so
    // "1=Yes\n\n2=No" is stored as "1=Yes^^2=No^^".
    for (size_t at = r.find(empty); at != std::string::npos; at = r.find(empty))
        r.erase(at, 2);
    if (!r.empty() && !r.ends_with(LineBreakMarker)) r += LineBreakMarker;
    // An empty first line leaves a marker at the front. A box holding only line breaks has shrunk
    // to a single "^^" by now and ends up empty here.
    if (r.starts_with(LineBreakMarker)) r.erase(0, 2);
    return r;
}

// The closing "^^" of a response list becomes a closing line feed, which ResponsesFromBox turns
// back into the same stored text, so showing a list and storing it unedited changes nothing.
std::string BoxTextFromStored(std::string_view stored) {
    std::string text;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored.compare(i, 2, LineBreakMarker) == 0) {
            text += '\n';
            ++i;
        } else {
            text += stored[i];
        }
    }
    return text;
}

bool StoreQuestion(int n, std::string_view boxText) {
    if (!InRange(n)) return false;
    const std::string q = QuestionFromBox(boxText);
    CodebookTables& cb = Codebook();
    if (q == cb.VarQuestions[n]) return false;
    cb.VarQuestions[n] = q;
    cb.CodebookChanged = -1;
    return true;
}

bool StoreResponses(int n, std::string_view boxText) {
    if (!InRange(n)) return false;
    const std::string r = ResponsesFromBox(boxText);
    CodebookTables& cb = Codebook();
    if (r == cb.VarResponses[n]) return false;
    cb.VarResponses[n] = r;
    cb.CodebookChanged = -1;
    return true;
}
