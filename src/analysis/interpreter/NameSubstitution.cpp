/*
 * Turns the variable names in a procedure's lines into "V" references with the variable's number,
 * and holds the text helpers for carried lines, study references, blanks, quotes and numbers.
 * BuildSortedVariableNames must run first: it fills WorkList with the names, longest first, and
 * SubstituteVariableNames then takes each entry through the procedure lines. Names are searched in
 * an upper-case copy while the line itself keeps its case, and both are edited together so that
 * positions stay equal. Positions are mostly 1-based, with 0 for "not found", while direct
 * indexing into a string is 0-based.
 */
#include "analysis/interpreter/NameSubstitution.h"

#include <cstdlib>

#include "analysis/interpreter/CompilerEnvironment.h"
#include "analysis/interpreter/CompilerText.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "study/CodebookTables.h"

using namespace compiler_text;

namespace {
// A point may follow a name but not stand before it: AGE is found in "AGE." but not in ".AGE". In
// options lines the sets are narrower.
const std::string_view kBeforeName = "()<>=+-/*^ ,";
const std::string_view kAfterName = "()<>=+-/*^. ,";
const std::string_view kBeforeOption = "(,- ";
const std::string_view kAfterOption = "),- ";

// The last five characters are the number, padded with blanks on the left: AGE with 12 gives "AGE
// 12". SubstituteVariableNames cuts entries at that fixed width, so a number must not exceed five
// digits.
std::string NameEntry(std::string_view name, int number) {
    std::string digits = IntegerText(number);
    std::string entry = Upper(name);
    if (digits.size() < 5) entry.append(5 - digits.size(), ' ');
    return entry + digits;
}

bool In(std::string_view set, char c) {
    return set.find(c) != std::string_view::npos;
}

// Where the search for names starts in a line (1-based).
size_t SearchStart(const std::string& upper) {
    auto afterParen = [&](size_t none) {
        size_t close = InStr(upper, ")");
        return close == 0 ? none : close + 1;
    };
    // These commands may have a part in parentheses first, and names count only behind it. In
    // "SORT (A) AGE" the parenthesis closes at 8 and the search starts at 9.
    if (StartsWith(upper, "SORT")) return afterParen(1);
    if (StartsWith(upper, "NEW")) return afterParen(4);
    if (StartsWith(upper, "AD") || StartsWith(upper, "AR")) return afterParen(1);
    if (StartsWith(upper, "WRITE")) {
        if (upper.size() < 7) return upper.size();
        size_t blank = InStr(upper, " ", 7);
        return blank == 0 ? upper.size() : blank;
    }
    // Starting at the first blank keeps the command word from being replaced when a variable has
    // the same name.
    size_t blank = InStr(upper, " ");
    return blank == 0 ? 2 : blank;
}

// Both texts get the same change, otherwise the next position found in upper would be wrong in
// line. The replacement must already be in upper case, as "V12" is.
void Replace(std::string& line, std::string& upper, size_t at, size_t length, const std::string& with) {
    line = Left(line, at - 1) + with + Mid(line, at + length);
    upper = Left(upper, at - 1) + with + Mid(upper, at + length);
}

// Only names inside parentheses are replaced; an open group without its ")" reaches to the end of
// the line.
void SubstituteInOptionsLine(std::string& line, std::string& upper, const std::string& name,
                             const std::string& replacement) {
    size_t scan = 1;
    int guard = 0;
    while (scan <= upper.size() && guard++ < 100000) {
        size_t open = InStr(upper, "(", scan);
        if (open == 0) return;
        size_t close = InStr(upper, ")", open + 1);
        size_t groupEnd = close == 0 ? upper.size() + 1 : close;
        size_t q = InStr(upper, name, open + 1);
        size_t last = q + name.size() - 1;
        bool inside = q != 0 && last < groupEnd;
        // Here q and last are 1-based, so upper[q - 2] is the character before the name and
        // upper[last] the one behind it. A replacement equal to the name is passed over, since the
        // restart from 1 would find it again each time.
        if (inside && In(kBeforeOption, upper[q - 2]) &&
            (last == upper.size() || In(kAfterOption, upper[last])) && replacement != name) {
            Replace(line, upper, q, name.size(), replacement);
            scan = 1;
            continue;
        }
        if (close == 0) return;
        scan = close + 1;
    }
}

void SubstituteInLine(std::string& line, const std::string& name, const std::string& replacement) {
    std::string upper = Upper(line);
    if (StartsWith(upper, "OP")) {
        SubstituteInOptionsLine(line, upper, name, replacement);
        return;
    }
    const bool recodeLine = StartsWith(upper, "RECODE");
    const bool labelsLine = StartsWith(upper, "LABELS");
    size_t pos = SearchStart(upper);
    for (;;) {
        size_t q = InStr(upper, name, pos);
        if (q == 0) return;
        if (recodeLine) {
            // In RECODE only the names before the first "(" are variables; what follows are
            // values. The position is looked up anew each round because a replacement moves it.
            size_t paren = InStr(upper, "(");
            if (paren == 0 || q > paren) return;
        }
        if (labelsLine) {
            // Names count only up to the first "(" or "=", and the sign that tells the two apart
            // does not matter here. With neither in the line the boundary is 0 and nothing is
            // replaced.
            size_t boundary = static_cast<size_t>(std::abs(FindLabelsBoundary(line)));
            if (q > boundary) return;
        }
        size_t last = q + name.size() - 1;
        // A name at the very start of a line has nothing before it: not a word of its own.
        bool before = q > 1 && In(kBeforeName, upper[q - 2]);
        bool after = last == upper.size() || In(kAfterName, upper[last]);
        if (before && after) {
            Replace(line, upper, q, name.size(), replacement);
            // Go on behind the replacement: a variable named like its own
            // reference (V5 numbered 5) would otherwise be found for ever.
            pos = q + replacement.size();
        } else {
            pos = q + 1;
        }
    }
}
} // namespace

void BuildSortedVariableNames() {
    ProcedureState& s = Procedure();
    CodebookTables& cb = Codebook();
    std::vector<std::string>& list = s.WorkList;
    int count = s.VariableCount;
    if (count > kCodebookTableSize - 1) count = kCodebookTableSize - 1;
    // Room for entries 0 to count, TIME and TOTAL: 10 variables need 13 entries. The list only
    // grows, so its size says nothing about how many entries are in use.
    size_t needed = static_cast<size_t>(count) + 3;
    if (list.size() < needed) list.resize(needed);
    for (int i = 0; i <= count; ++i)
        list[static_cast<size_t>(i)] = NameEntry(cb.VarNames[static_cast<size_t>(i)], i);
    int n = count + 1;
    if (s.TimeSeriesSyntax == -1) {
        if (count + 1 < kCodebookTableSize) cb.VarNames[static_cast<size_t>(count) + 1] = "TIME";
        list[static_cast<size_t>(n)] = NameEntry("TIME", count + 1);
        ++n;
    }
    list[static_cast<size_t>(n)] = NameEntry("TOTAL", 0);
    // A shell sort by length, longest first. All entries end in five digits' width, so the entry's
    // length ranks the names. If AGE came before AGE-2, the text "AGE-2" would become "V3-2" and
    // the longer name would never be found.
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int j = 0; j <= n - gap; ++j) {
            for (int i = j; i >= 0 && i + gap <= n; i -= gap) {
                std::string& a = list[static_cast<size_t>(i)];
                std::string& b = list[static_cast<size_t>(i + gap)];
                if (a.size() >= b.size()) break;
                std::swap(a, b);
            }
        }
    }
    // Entries 0..WorkListCount hold the table.
    s.WorkListCount = n;
}

void SubstituteVariableNames() {
    // The outer loop runs over the names, so a long name is replaced in all lines before a shorter
    // one is tried.
    ProcedureState& s = Procedure();
    for (int e = 0; e <= s.WorkListCount; ++e) {
        const std::string& entry = s.WorkList[static_cast<size_t>(e)];
        if (entry.size() < 5) continue;
        std::string name = entry.substr(0, entry.size() - 5);
        if (name.empty()) continue;
        int number = static_cast<int>(Val(entry.substr(entry.size() - 5)));
        std::string replacement = "V" + IntegerText(number);
        bool isTotal = name == "TOTAL";
        for (int i = 1; i <= s.ProcedureLineCount; ++i) {
            std::string& line = s.ProcedureLines[static_cast<size_t>(i)];
            if (line.empty() || IsAllBlanks(line)) continue;
            // Taken anew for each name, as earlier names may have changed the line. Comments,
            // titles and the STUDY, DATA and STACK lines are left as written.
            std::string upper = Upper(line);
            if (StartsWith(upper, "'") || StartsWith(upper, "REM ") || StartsWith(upper, "TITLE") ||
                StartsWith(upper, "HEADING") || StartsWith(upper, "FOOTNOTE") || StartsWith(upper, "STUDY") ||
                StartsWith(upper, "DATA") || StartsWith(upper, "STACK"))
                continue;
            // TOTAL stands for variable 0 only in lines that begin with BA or MA; elsewhere the
            // word stays as it is.
            if (isTotal && !StartsWith(upper, "BA") && !StartsWith(upper, "MA")) continue;
            SubstituteInLine(line, name, replacement);
        }
    }
}

// The sign tells which character comes first: "AGE(1)=X" gives 4 for the parenthesis, "AGE=X(1)"
// gives -4 for the equals sign. 0 means that neither is there.
int FindLabelsBoundary(std::string_view text) {
    int a = static_cast<int>(InStr(text, "("));
    int b = static_cast<int>(InStr(text, "="));
    if (a == 0 && b == 0) return 0;
    if (b == 0) return a;
    if (a == 0) return -b;
    return a < b ? a : -b;
}

// Finds the last line before the procedure's end that begins with the word and a blank, so a later
// line overrides an earlier one. If there is none, text is empty and position 0.
void FindCarriedLine(std::string_view word, std::string& text, int64_t& position) {
    const ProcedureState& s = Procedure();
    text.clear();
    position = 0;
    // The newline put in front lets the very first line match the pattern like any other.
    std::string haystack = "\n" + Upper(s.EditorText);
    std::string pattern = "\n" + Upper(word) + " ";
    int64_t end = s.ProcedureStart + s.ProcedureLength - 1;
    size_t found = 0;
    size_t from = 1;
    for (;;) {
        size_t k = InStr(haystack, pattern, from);
        // The line of an occurrence at k (in the prefixed text) begins at k in the editor text.
        if (k == 0 || static_cast<int64_t>(k) >= end) break;
        found = k;
        from = k + 1;
    }
    if (found == 0) return;
    size_t restStart = found + word.size() + 1; // 1-based in the editor text
    size_t lineEnd = InStr(s.EditorText, "\n", restStart);
    std::string rest =
        lineEnd == 0 ? Mid(s.EditorText, restStart) : Mid(s.EditorText, restStart, lineEnd - restStart);
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    text = Trim(rest);
    // A 0-based offset of what follows the word and its blank: for "TITLE Abc" at the start of the
    // text it is 6. Blanks trimmed from the text are not counted in.
    position = static_cast<int64_t>(restStart) - 1;
}

// Blanks out the first "(", the first ")" and the first two quotes, then trims, so ("demo")
// becomes demo. Further ones stay in the text. QuoteChar in the procedure state is set on the way.
void StripParensAndQuotes(std::string& text) {
    auto blankFirst = [&](char c) {
        size_t p = text.find(c);
        if (p != std::string::npos) text[p] = ' ';
    };
    blankFirst('(');
    blankFirst(')');
    Procedure().QuoteChar = "\"";
    blankFirst('"');
    blankFirst('"');
    text = Trim(text);
}

// A reference without a folder gets the project path. From "d:/work/poll.sav" come the folder
// "d:/work" and the name "poll". The reference itself is changed too, as its parentheses and
// quotes are stripped.
void SplitStudyReference(std::string& reference, std::string& folder, std::string& baseName, int& success) {
    StripParensAndQuotes(reference);
    size_t sep = reference.find_last_of("/\\:");
    if (sep == std::string::npos) {
        folder = compiler_env::ProjectPath();
        baseName = reference;
    } else {
        // A drive's ":" stays with its folder so that the drive can be recognised.
        folder = reference[sep] == ':' ? reference.substr(0, sep + 1) : reference.substr(0, sep);
        baseName = reference.substr(sep + 1);
    }
    size_t dot = baseName.rfind('.');
    // The ending is cut only when the point is the fourth character or later: "abc.x" becomes
    // "abc", but "ab.x" stays whole.
    if (dot != std::string::npos && dot + 1 > 3) baseName = baseName.substr(0, dot);
    success = -1;
}

// The first ")" ends the protected part, since nesting is not counted. "A ( B C ) D" becomes "A( B
// C )D".
void RemoveBlanksOutsideParens(std::string& text) {
    std::string out;
    bool inside = false;
    for (char c : text) {
        if (c == '(')
            inside = true;
        else if (c == ')')
            inside = false;
        if (c == ' ' && !inside) continue;
        out += c;
    }
    text = out;
}

void BlankOutQuotes(std::string& text) {
    for (char& c : text)
        if (c == '"') c = ' ';
}

// Tests the characters, not the form: "1.2.3" and an empty text pass, "1E5" does not. A sign is
// accepted only as the very first character, so " -5" fails.
bool IsNumericText(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool ok =
            IsDigit(c) || c == '.' || c == ' ' || c == '(' || c == ')' || (i == 0 && (c == '+' || c == '-'));
        if (!ok) return false;
    }
    return true;
}

void CheckNumericText(std::string_view text) {
    // The flag is written either way, so a good text also clears an error set before.
    Errors().ErrorFlag = IsNumericText(text) ? 0 : -1;
}

// Takes out blanks everywhere, inside parentheses and quotes as well.
void RemoveSpaces(std::string& text) {
    std::string out;
    for (char c : Trim(text))
        if (c != ' ') out += c;
    text = out;
}

std::string UpperOutsideQuotes(std::string_view text) {
    std::string out(text);
    size_t i = 0;
    while (i < out.size()) {
        if (out[i] == '"') {
            size_t close = out.find('"', i + 1);
            // A quote without a partner protects nothing, and the text behind it is put in upper
            // case like the rest. The length never changes, so positions found in the result also
            // hold in the original text.
            if (close != std::string::npos) {
                i = close + 1; // a quoted text keeps its case
                continue;
            }
        }
        out[i] = UpperCaseChar(out[i]);
        ++i;
    }
    return out;
}
