#pragma once
// Find and replace in the results document: a plain substring search without
// regard to case over the document's plain text (one character per document
// position), in four ways (All, Forward, Backward, Selected Text), with a
// search cycle that All runs from where it began to the end, then from the
// start back to where it began.
//
// The text and the selection are held by the window's document; the search
// reaches them through SearchTarget. Positions are 0-based selection starts.

#include <array>
#include <cstdint>
#include <string>

class SearchTarget {
public:
    virtual ~SearchTarget() = default;
    virtual std::u16string PlainText() const = 0;
    virtual int SelStart() const = 0;
    virtual int SelLength() const = 0;
    virtual void Select(int start, int length) = 0;
    // Replaces the selection by `text` (the selection is then empty after it).
    virtual void ReplaceSelection(const std::u16string& text) = 0;
};

inline constexpr int kSearchHistorySize = 10;

// Search state shared by the find and replace dialogs of every window.
struct SearchState {
    std::array<std::u16string, kSearchHistorySize + 1> FindHistory;    // entries 1..10, newest first
    std::array<std::u16string, kSearchHistorySize + 1> ReplaceHistory; // the same
    int32_t SearchStart = 0;
    int32_t SearchEnd = 0;
    bool SearchWrapped = false;
    bool SwitchToReplace = false;
    int16_t SharedFlag = 0;
};
SearchState& SharedSearchState();
void ResetSharedSearchState();

enum class SearchScope { All = 0, Forward = 1, Backward = 2, SelectedText = 3 };

// Puts `text` at the top of a history (an equal entry moves up, case
// counts); only the first `limit` entries are used. An empty text changes
// nothing.
void UpdateHistory(std::array<std::u16string, kSearchHistorySize + 1>& history, const std::u16string& text,
                   int limit);

// Upper case for the search (Latin letters, with the accented ones).
std::u16string FoldForSearch(std::u16string_view text);

inline constexpr std::string_view kRegionSearched = "The specified region has been searched.";
inline constexpr std::string_view kSearchTextNotFound = "Search text not found.";

// One find or replace dialog's search.
class ResultsSearch {
public:
    ResultsSearch(SearchTarget& target, SearchState& shared, int historyLimit, bool replaceDialog);

    // The dialog's load: records the selection and decides the first scope
    // and find text.
    struct LoadResult {
        std::u16string FindText;
        bool SelectedTextEnabled = false;
        SearchScope Scope = SearchScope::All;
        bool ReplaceWithFirst = false; // replace dialog: tab order
    };
    LoadResult Load();

    // A new cycle starts at the current selection (scope change, find text changed).
    void RestartCycle();

    // Find Next: true when a match was selected; otherwise `message` holds
    // the text to show and the selection is back where the dialog began.
    bool FindNext(SearchScope scope, const std::u16string& findText, std::string& message);
    // Replaces the selection by the replacement and keeps it selected.
    bool Replace(const std::u16string& findText, const std::u16string& replaceText);
    // Replaces every match in the scope's region; the count.
    int ReplaceAll(SearchScope scope, const std::u16string& findText, const std::u16string& replaceText);
    // "<count> replacements were made."
    static std::string ReplaceAllMessage(int count);

    int CycleStart() const { return cycleStart_; }
    int InitialSelStart() const { return initialSelStart_; }
    int InitialSelLength() const { return initialSelLength_; }

private:
    // One search step from SearchStart + 1 (1-based); a match must end at or
    // before SearchEnd. Selects it and returns its 1-based position, or 0.
    int DoSearch(const std::u16string& findText);

    SearchTarget& target_;
    SearchState& shared_;
    int historyLimit_;
    bool replaceDialog_;
    int cycleStart_ = 0;
    int initialSelStart_ = 0;
    int initialSelLength_ = 0;
};
