/*
 * Cuts one procedure out of the text, collects its options and writes it back with new ones.
 * GatherProcedureOptions finds the procedure, splits it into lines, looks up its code and marks
 * the options lines; RebuildProcedureLines relies on those marks and on lastOptionsLine, so it
 * needs the gathered structure unchanged.
 */
#include "analysis/window/OptionsLine.h"

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Encoding.h"
#include "base/StringFunctions.h"

namespace {

void Append(std::string& options, std::string_view item) {
    const std::string t = Trim(item);
    if (t.empty()) return;
    if (!options.empty()) options += ' ';
    options += t;
}

} // namespace

ProcedureOptionsLines GatherProcedureOptions(std::string_view text, int number) {
    ProcedureOptionsLines p;
    std::string all(text);
    if (!all.empty() && all.back() != '\n') all += '\n';
    // The copy gets a closing ".." line, so the last procedure ends like the others.
    if (all != "..\n" && !all.ends_with("\n..\n")) all += "..\n";
    size_t start = 0;
    for (int n = 1; n < number; ++n) {
        // Starting one character back lets the line feed that ends one separator also begin the
        // next, so an empty procedure between two ".." lines is counted.
        const size_t found = all.find("\n..\n", start == 0 ? 0 : start - 1);
        if (found == std::string::npos) {
            start = text.size();
            break;
        }
        start = found + 4;
    }
    // start can lie behind the added separator: for the text "A" and number 2 it is 5, cut back to
    // 1 with length 0.
    p.start = static_cast<int64_t>(std::min(start, text.size()));
    size_t b = start;
    while (b < all.size()) {
        const size_t lf = all.find('\n', b);
        if (lf == std::string::npos) break;
        std::string line = all.substr(b, lf - b);
        std::string right = line;
        while (!right.empty() && right.back() == ' ')
            right.pop_back();
        if (right == "..") break;
        b = lf + 1;
        // Tabs become blanks one for one, so the tests for a blank below also catch a tab after
        // the command or at the head of a continuation line.
        for (char& c : line)
            if (c == '\t') c = ' ';
        p.lines.push_back(line);
    }
    p.length = static_cast<int64_t>(std::min(b, text.size())) - p.start;

    BuildKeywordTable();
    for (const std::string& line : p.lines) {
        const int word = FindFirstWord(line);
        // The first line with an accepted word decides the code; later lines are not looked at.
        if (word > kWordReject) {
            p.procedureCode = Procedure().FirstWordTable[static_cast<size_t>(word)];
            break;
        }
    }
    p.optionsLine.assign(p.lines.size(), false);
    bool continuation = false;
    for (size_t i = 0; i < p.lines.size(); ++i) {
        const std::string& line = p.lines[i];
        if (UpperCase(line).starts_with("OP")) {
            const size_t blank = line.find(' ');
            if (blank != std::string::npos) Append(p.options, line.substr(blank));
            p.optionsLine[i] = true;
            // Continuation lines are marked but do not move this index, so it points at a line
            // that starts with "OP".
            p.lastOptionsLine = static_cast<int>(i);
            continuation = true;
        } else if (continuation && !line.empty() && line[0] == ' ') {
            Append(p.options, line);
            p.optionsLine[i] = true;
        } else {
            continuation = false;
        }
    }
    return p;
}

std::string RebuildProcedureLines(const ProcedureOptionsLines& procedure, std::string_view options) {
    const std::string trimmed = Trim(options);
    std::string out;
    for (size_t i = 0; i < procedure.lines.size(); ++i) {
        // Options lines other than the last are dropped: "OP A", " B", "X", "OP C" with the new
        // options "D" becomes "X", "Options D".
        if (!procedure.optionsLine[i])
            out += procedure.lines[i] + "\n";
        else if (static_cast<int>(i) == procedure.lastOptionsLine)
            out += "Options " + trimmed + "\n";
    }
    if (procedure.lastOptionsLine < 0 && !trimmed.empty()) out += "Options " + trimmed + "\n";
    return out;
}
