#include "design/codebook/TextSearch.h"

#include <algorithm>

#include "base/NumberText.h"

namespace {

char16_t Upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

bool MatchesAt(std::u16string_view text, std::u16string_view what, int64_t at) {
    if (at < 0 || at + static_cast<int64_t>(what.size()) > static_cast<int64_t>(text.size())) return false;
    for (size_t k = 0; k < what.size(); ++k)
        if (Upper(text[static_cast<size_t>(at) + k]) != Upper(what[k])) return false;
    return true;
}

// The first match starting in [from, lastStart].
int64_t FirstMatch(std::u16string_view text, std::u16string_view what, int64_t from, int64_t lastStart) {
    from = std::max<int64_t>(from, 0);
    lastStart =
        std::min<int64_t>(lastStart, static_cast<int64_t>(text.size()) - static_cast<int64_t>(what.size()));
    for (int64_t at = from; at <= lastStart; ++at)
        if (MatchesAt(text, what, at)) return at;
    return -1;
}

} // namespace

void SearchState::Begin(int64_t selStart, int64_t selLength) {
    OpeningSelStart = selStart;
    OpeningSelLength = selLength;
    WrapPosition = selStart;
    FirstSearch = true;
    SearchWrapped = false;
    SecondLap = false;
}

SearchResult FindNextMatch(std::u16string_view text, std::u16string_view what, int64_t caret,
                           SearchScope scope, SearchState& state) {
    SearchResult result;
    if (what.empty()) return result;
    const int64_t length = static_cast<int64_t>(what.size());
    const int64_t end = static_cast<int64_t>(text.size());
    // The first search looks at the caret itself; later ones move past the
    // match they selected.
    const int64_t from = state.FirstSearch ? caret : caret + 1;
    int64_t found = -1;
    switch (scope) {
    case SearchScope::All:
        if (!state.SecondLap) {
            found = FirstMatch(text, what, from, end - length);
            if (found >= 0) break;
            // The second lap: from the start up to where the search began.
            state.SecondLap = true;
            found = FirstMatch(text, what, 0, state.WrapPosition - 1);
        } else {
            found = FirstMatch(text, what, from, state.WrapPosition - 1);
        }
        break;
    case SearchScope::Forward:
        found = FirstMatch(text, what, from, end - length);
        break;
    case SearchScope::Backward:
        for (int64_t at = std::min(caret - 1, end - length); at >= 0; --at)
            if (MatchesAt(text, what, at)) {
                found = at;
                break;
            }
        break;
    case SearchScope::SelectedText: {
        const int64_t regionEnd = state.OpeningSelStart + state.OpeningSelLength;
        found = FirstMatch(text, what, std::max(from, state.OpeningSelStart), regionEnd - length);
        break;
    }
    }
    if (found >= 0) {
        state.FirstSearch = false;
        state.SearchWrapped = true;
        result.Found = true;
        result.Start = found;
        result.Length = length;
        return result;
    }
    result.Message =
        state.SearchWrapped ? "The specified region has been searched." : "Search text not found.";
    result.Start = state.OpeningSelStart;
    result.Length = state.OpeningSelLength;
    state.WrapPosition = state.OpeningSelStart;
    state.SearchWrapped = false;
    state.FirstSearch = true;
    state.SecondLap = false;
    return result;
}

std::vector<int64_t> MatchesToReplace(std::u16string_view text, std::u16string_view what, int64_t selStart,
                                      int64_t selLength, SearchScope scope) {
    std::vector<int64_t> matches;
    if (what.empty()) return matches;
    const int64_t length = static_cast<int64_t>(what.size());
    int64_t start = 0;
    int64_t end = static_cast<int64_t>(text.size());
    switch (scope) {
    case SearchScope::All:
        break;
    case SearchScope::Forward:
        start = selStart + selLength;
        break;
    case SearchScope::Backward:
        end = selStart;
        break;
    case SearchScope::SelectedText:
        start = selStart;
        end = selStart + selLength;
        break;
    }
    int64_t at = start;
    while ((at = FirstMatch(text, what, at, end - length)) >= 0) {
        matches.push_back(at);
        at += length;
    }
    return matches;
}

std::string ReplacementsMessage(int64_t count) {
    return Str(static_cast<double>(count)) + " replacements were made.";
}

void UpdateHistory(std::vector<std::string>& history, const std::string& text, int limit) {
    if (text.empty()) return;
    std::vector<std::string> updated{text};
    for (const std::string& entry : history)
        if (entry != text && !entry.empty() && static_cast<int>(updated.size()) < std::max(limit, 1))
            updated.push_back(entry);
    history = std::move(updated);
}

SearchHistories& Histories() {
    static SearchHistories histories;
    return histories;
}

void ResetHistories() {
    Histories() = {};
}
