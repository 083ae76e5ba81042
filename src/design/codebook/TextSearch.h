#pragma once
// Finding and replacing text in a document, as the find and replace dialogs
// do: matching without regard to case, in all of the text (from the caret to
// the end, then from the start back to where the search began), forward,
// backward or within the text selected when the dialog opened. Texts are
// UTF-16 as the document holds them; positions count its units from 0.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class SearchScope { All = 0, Forward = 1, Backward = 2, SelectedText = 3 };

// What a dialog keeps between two searches.
struct SearchState {
    int64_t WrapPosition = 0;    // where the search began; All wraps back to it
    int64_t OpeningSelStart = 0; // the selection when the dialog opened
    int64_t OpeningSelLength = 0;
    bool FirstSearch = true;    // the match at the caret itself counts
    bool SearchWrapped = false; // a match has been found since the text or scope changed
    bool SecondLap = false;     // All: searching from the start back to WrapPosition

    // The dialog opened (or the text or scope changed) with this selection.
    void Begin(int64_t selStart, int64_t selLength);
};

struct SearchResult {
    bool Found = false;
    int64_t Start = 0;
    int64_t Length = 0;
    // When nothing was found: what to tell, and the selection to restore.
    std::string Message;
};

// The next match of `what` from the caret (selection start) in `scope`.
// After a failure the state starts again from the opening selection.
SearchResult FindNextMatch(std::u16string_view text, std::u16string_view what, int64_t caret,
                           SearchScope scope, SearchState& state);

// Every match in the region the scope gives (All: the whole text; Forward:
// behind the selection; Backward: before the caret; Selected Text: the
// selection), left to right, not overlapping. Replacing them from the last
// to the first keeps the earlier positions valid; the new text is never
// searched again.
std::vector<int64_t> MatchesToReplace(std::u16string_view text, std::u16string_view what, int64_t selStart,
                                      int64_t selLength, SearchScope scope);

// ' 3 replacements were made.'
std::string ReplacementsMessage(int64_t count);

// The history after `text` was used: `text` first, no entry twice, at most
// `limit` entries. An empty text changes nothing.
void UpdateHistory(std::vector<std::string>& history, const std::string& text, int limit);

// The search and replacement texts the find and replace dialogs of every
// window share, newest first.
struct SearchHistories {
    std::vector<std::string> FindHistory;
    std::vector<std::string> ReplaceHistory;
};
SearchHistories& Histories();
void ResetHistories();
