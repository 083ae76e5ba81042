#include "analysis/options/ProcedureTextHelpers.h"

#include <algorithm>
#include <utility>

#include "base/ThreadBound.h"

namespace {

constexpr std::string_view kProcedureEnd = "\n..\n";

// Replaces every occurrence of `from`, left to right; whether there was one.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    if (start == 0) return false;
    out.append(text, start, std::string::npos);
    text = std::move(out);
    return true;
}

} // namespace

ProcedureSelection& SelectedProcedures() {
    if (ProcedureSelection* bound = ThreadBound<ProcedureSelection>::Get()) return *bound;
    static ProcedureSelection selection;
    return selection;
}

void ResetSelectedProcedures() {
    SelectedProcedures() = ProcedureSelection{};
}

void LocateSelectedProcedures(std::string_view text, int64_t caretPosition, int64_t selectionLength) {
    if (text.size() < 3) return;
    std::string procedures(text);
    while (!procedures.empty() && procedures.back() == '\n')
        procedures.pop_back();
    // End the last procedure as well.
    procedures += procedures.ends_with("..") ? "\n" : "\n..\n";
    // A final ".." that was the end of a longer line.
    if (!procedures.ends_with(kProcedureEnd)) procedures += kProcedureEnd;

    // Where the selection ends; with nothing selected, the caret itself (so
    // that a caret at the start of a procedure does not make the last
    // procedure the one before it).
    const int64_t selectionEnd = caretPosition + std::max<int64_t>(selectionLength, 1);

    ProcedureSelection& s = SelectedProcedures();
    s = ProcedureSelection{};
    for (size_t at = procedures.find(kProcedureEnd); at != std::string::npos;
         at = procedures.find(kProcedureEnd, at + 1)) {
        const auto i = static_cast<int64_t>(at) + 1; // 1-based position of the LF before ".."
        ++s.ProcedureCount;
        if (s.CurrentProcedure == 0 && caretPosition < i + 3) s.CurrentProcedure = s.ProcedureCount;
        if (s.LastProcedure == 0 && selectionEnd < i + 4) s.LastProcedure = s.ProcedureCount;
        s.SearchStart = i + 1;
    }
}

std::string CompactVariableList(std::string_view text) {
    std::string list;
    for (const char c : text) {
        if (c != 'V' && c != 'v') list += c;
    }
    // No blank beside a "-": a run of blanks that touches one goes whole (the
    // same as taking away one blank of " -" and "- " until none is left).
    {
        std::string joined;
        joined.reserve(list.size());
        for (size_t i = 0; i < list.size();) {
            if (list[i] != ' ') {
                joined += list[i++];
                continue;
            }
            const size_t end = list.find_first_not_of(' ', i);
            const bool dashBefore = !joined.empty() && joined.back() == '-';
            const bool dashAfter = end != std::string::npos && list[end] == '-';
            if (!dashBefore && !dashAfter)
                joined.append(list, i, (end == std::string::npos ? list.size() : end) - i);
            i = end == std::string::npos ? list.size() : end;
        }
        list = std::move(joined);
    }
    for (char& c : list) {
        if (c == ',') c = ' ';
    }
    while (ReplaceAll(list, "  ", " ")) {
    }
    return list;
}
