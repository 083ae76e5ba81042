/*
 * Answers the editor's questions about a text whose procedures are parted by ".." lines: which
 * procedure and study the caret is in, where the neighbouring procedures begin, and what to paste
 * or print. Nothing is kept between calls; each function scans the text it is given.
 * ScanSeparators serves the two caret lookups, LineEndOffset the two selections, and
 * ProcedureWithSeparator supplies the pieces that ProcedurePrintText joins. Offsets that callers
 * pass and receive count from 0.
 */
#include "analysis/window/ProcedureEditing.h"

#include <algorithm>
#include <cmath>

#include "analysis/interpreter/NameSubstitution.h"
#include "analysis/interpreter/StudyPaths.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/run/RunController.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"

namespace {

constexpr std::string_view kSeparator = "\n..\n";

int64_t Length(std::string_view text) {
    return static_cast<int64_t>(text.size());
}

// Position (1-based, in the text with a line feed put in front) of the first
// separator the caret has not passed, and how many it has passed.
struct SeparatorScan {
    int passed = 0;
    int64_t end = 0; // 1-based position of the first separator not passed, or the length
};

SeparatorScan ScanSeparators(const std::string& withLead, int64_t caret) {
    SeparatorScan scan;
    scan.end = Length(withLead);
    size_t from = 0;
    while (true) {
        const size_t found = withLead.find(kSeparator, from);
        if (found == std::string::npos) break;
        const int64_t p = static_cast<int64_t>(found) + 1;
        // The caret has passed a separator once it stands behind its closing line feed. In
        // "A\n..\nB" the separator has p = 3: caret 4, at the end of the ".." line, still belongs
        // to procedure 1, caret 5 to procedure 2.
        if (p >= caret - 1) {
            scan.end = p;
            break;
        }
        ++scan.passed;
        // One character on, not four, so two ".." lines in a row, which share a line feed, count
        // as two separators.
        from = found + 1;
    }
    return scan;
}

} // namespace

int CurrentProcedureNumber(std::string_view text, int64_t caret) {
    // The line feed in front lets a ".." on the very first line match as a separator.
    const std::string withLead = "\n" + std::string(text);
    return ScanSeparators(withLead, caret).passed + 1;
}

std::string ProcedureCaption(int number) {
    return "Proc: " + std::to_string(number);
}

StudyReference StudyAtCaret(std::string_view text, int64_t caret, std::string_view projectPath) {
    StudyReference study;
    const std::string withLead = "\n" + std::string(text);
    // Offsets found in this copy are used in withLead below, so upper-casing must not change the
    // length.
    const std::string upper = UpperCase(withLead);
    const int64_t end = ScanSeparators(upper, caret).end;

    // The last "\nSTUDY " that starts before the procedure's end.
    int64_t q = -1;
    size_t from = 0;
    while (true) {
        const size_t found = upper.find("\nSTUDY ", from);
        if (found == std::string::npos) break;
        const int64_t p = static_cast<int64_t>(found) + 1;
        // Earlier procedures are searched too, so a STUDY line stays in force until a later one
        // replaces it. One below the caret but in the same procedure also counts.
        if (p >= end) break;
        q = static_cast<int64_t>(found);
        from = found + 7;
    }
    if (q < 0) {
        study.changed = true;
        return study;
    }
    study.named = true;
    const size_t begin = static_cast<size_t>(q) + 7;
    const size_t lineEnd = withLead.find('\n', begin);
    if (lineEnd == std::string::npos) {
        // A STUDY line still being typed at the end of the text.
        study.changed = false;
        return study;
    }
    // The name keeps its letter case: file names are case-sensitive here, and
    // the file is then found without regard to case as the compiler does.
    std::string reference = withLead.substr(begin, lineEnd - begin);
    if (!reference.empty() && reference.back() == '\r') reference.pop_back();
    StripParensAndQuotes(reference);
    std::string folder;
    std::string name;
    if (reference.find_first_of(":/\\") != std::string::npos) {
        SplitPath(reference, folder, name);
        // A folder that neither starts with "/" nor ends in ":" is taken as relative to the
        // project.
        if (!folder.empty() && folder.front() != '/' && folder.back() != ':') {
            folder = JoinPath(projectPath, folder);
            study.projectFolder = true;
        }
    } else {
        folder = std::string(projectPath);
        study.projectFolder = true;
        name = reference;
        // "survey.cod" becomes "survey" here and gets its extension back below, while "survey.dat"
        // keeps its dot and gets none.
        if (EndsWithNoCase(name, ".cod")) name.resize(name.size() - 4);
    }
    study.folder = folder;
    study.name = UpperCase(name);
    std::string stem = ResolveStudyStem(folder, name, ".cod");
    // Only the file name decides whether an extension is given: folders with
    // a "." in their names are common here.
    if (name.find('.') == std::string::npos) stem += ".cod";
    study.path = stem;
    return study;
}

std::optional<TextSelection> NextProcedureSelection(std::string_view text, int64_t caret) {
    size_t s = static_cast<size_t>(std::max<int64_t>(caret, 0));
    while (true) {
        // The first piece runs from the caret to the end of its line; after that whole lines are
        // compared, with blanks around the ".." ignored. A ".." without a line feed after it has
        // no next procedure.
        const size_t e = text.find('\n', s);
        if (e == std::string_view::npos) return std::nullopt;
        if (Trim(text.substr(s, e - s)) == "..") {
            const size_t start = e + 1;
            TextSelection sel;
            sel.start = static_cast<int64_t>(start);
            // When the ".." line ends the text, this is an empty selection at the end.
            sel.length = LineEndOffset(text, sel.start) - sel.start;
            return sel;
        }
        s = e + 1;
    }
}

TextSelection PreviousProcedureSelection(std::string_view text, int64_t caret) {
    // Separators are looked for at 1-based positions c down to 1, i.e. at
    // offsets caret-1 down to 0.
    auto separatorAt = [&](int64_t offset) {
        return offset >= 0 && offset + 4 <= Length(text) &&
               text.substr(static_cast<size_t>(offset), 4) == kSeparator;
    };
    // The first separator found going back opens the caret's own procedure; the one before it
    // opens the previous procedure. In "A\n..\nB\n..\nC" with the caret at 10, i is 6, j is 1 and
    // the target is 5, the "B".
    int64_t i = std::min<int64_t>(caret - 1, Length(text) - 1);
    while (i >= 0 && !separatorAt(i))
        --i;
    // With fewer than two separators before the caret the selection is the text's first line.
    int64_t target = 0;
    if (i >= 0) {
        for (int64_t j = i - 1; j >= 0; --j) {
            if (separatorAt(j)) {
                target = j + 4;
                break;
            }
        }
    }
    TextSelection sel;
    sel.start = target;
    sel.length = LineEndOffset(text, target) - target;
    return sel;
}

std::string VariableItemName(std::string_view item, int index) {
    std::string name;
    const size_t dot = item.find('.');
    if (dot != std::string_view::npos) {
        size_t from = dot + 1;
        // One blank after the first dot is skipped, so "12. AGE" gives "AGE". An item without a
        // dot, or with nothing behind it, is named by its place, "V1" for index 0.
        if (from < item.size() && item[from] == ' ') ++from;
        name = std::string(item.substr(from));
    }
    if (name.empty()) name = "V" + std::to_string(index + 1);
    return name;
}

std::string SelectedVariablesText(const std::vector<std::string>& items, const std::vector<bool>& selected) {
    std::string out;
    const size_t count = std::min(items.size(), selected.size());
    size_t i = 0;
    while (i < count) {
        if (!selected[i]) {
            ++i;
            continue;
        }
        size_t last = i;
        // Finds the end of the run of selected neighbours. A run of two is written as two names, a
        // longer one as a range: unnamed items 0, 1, 3, 4 and 5 give " V1 V2 V4 - V6".
        while (last + 1 < count && selected[last + 1])
            ++last;
        out += " " + VariableItemName(items[i], static_cast<int>(i));
        if (last - i == 1)
            out += " " + VariableItemName(items[last], static_cast<int>(last));
        else if (last - i >= 2)
            out += " - " + VariableItemName(items[last], static_cast<int>(last));
        i = last + 1;
    }
    return out;
}

std::string ResponsePasteText(std::string_view clipboard) {
    std::string text(clipboard);
    // Trailing line ends would add empty parentheses: "a\nb\n" gives "(a) (b)". An empty clipboard
    // gives "()".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string out = "(";
    for (char c : text) {
        if (c == '\n')
            out += ") (";
        else
            out += c;
    }
    out += ")";
    return out;
}

std::optional<int64_t> ProcedureStartOffset(std::string_view text, int n) {
    if (n <= 1) return 0;
    const std::string copy = std::string(text) + std::string(kSeparator);
    size_t from = 0;
    int found = 0;
    while (true) {
        const size_t q = copy.find(kSeparator, from);
        if (q == std::string::npos) return std::nullopt;
        ++found;
        if (found == n - 1) {
            const int64_t offset = static_cast<int64_t>(q) + 4;
            // An offset beyond the text means the separator added to the copy was reached, so
            // there is no procedure n. A text that ends in its own separator gives its length, the
            // start of an empty last procedure.
            if (offset > Length(text)) return std::nullopt;
            return offset;
        }
        from = q + 3;
    }
}

int64_t LineEndOffset(std::string_view text, int64_t offset) {
    // An offset at or past the end gives the text's length, so selection lengths do not turn
    // negative.
    if (offset >= Length(text)) return Length(text);
    const size_t e = text.find('\n', static_cast<size_t>(std::max<int64_t>(offset, 0)));
    return e == std::string_view::npos ? Length(text) : static_cast<int64_t>(e);
}

std::string ProcedureWithSeparator(std::string_view text, int n) {
    std::string all(text);
    if (!all.empty() && all.back() != '\n') all += '\n';
    if (all != "..\n" && !all.ends_with(kSeparator)) all += "..\n";
    if (n < 1) return {};
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const size_t found = all.find(kSeparator, start == 0 ? 0 : start - 1);
        if (found == std::string::npos) return {};
        start = found + 4;
    }
    if (start >= all.size()) return {};
    // Starting one back finds the separator of an empty procedure, whose result is then just
    // "..\n".
    const size_t end = all.find(kSeparator, start == 0 ? 0 : start - 1);
    if (end == std::string::npos) return {};
    return all.substr(start, end + 4 - start);
}

std::string ProcedurePrintText(std::string_view text, std::string_view list, std::string_view filePath) {
    std::string out = "Procedure File: " + UpperCase(filePath) + "\n\n";
    const int count = CountProcedures(text);
    std::string rest = CompactVariableList(list);
    // The body runs once even for an empty list.
    do {
        const size_t blank = rest.find(' ');
        const std::string item = rest.substr(0, blank);
        rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
        int from = 0;
        int to = 0;
        const size_t dash = item.find('-');
        if (dash != std::string::npos) {
            from = static_cast<int>(std::lround(Val(item.substr(0, dash))));
            to = static_cast<int>(std::lround(Val(item.substr(dash + 1))));
        } else {
            from = to = static_cast<int>(std::lround(Val(item)));
        }
        // An upper number of 0 stands for the last procedure: with three procedures "2-0" gives 2
        // and 3, and "0" alone gives all three.
        if (to == 0) to = count;
        // Numbers below 1 or past the last procedure add nothing, as ProcedureWithSeparator
        // returns an empty string for them; so does a range whose first number is the larger.
        for (int i = from; i <= to; ++i)
            out += ProcedureWithSeparator(text, i);
    } while (!rest.empty());
    return out;
}
