#pragma once
// Find, replace and go-to in the procedure editor, on a plain text with a
// selection, without the dialogs. Searches ignore letter case. The find and
// replace dialogs each hold one TextSearch for as long as they are open.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/window/ProcedureEditing.h"

enum class SearchOption { All = 0, Forward = 1, Backward = 2, SelectedText = 3 };

// The editor as the search sees it.
struct SearchBuffer {
    std::string text;
    TextSelection selection;
};

inline constexpr std::string_view kRegionSearched = "The specified region has been searched.";
inline constexpr std::string_view kSearchTextNotFound = "Search text not found.";
inline constexpr std::string_view kFindNextTitle = "Find Next";
inline constexpr std::string_view kReplaceAllTitle = "Replace All";

// Puts `text` first in a recent-text list, once (exact comparison), keeping
// `limit` entries. An empty text changes nothing.
void UpdateHistory(std::vector<std::string>& history, const std::string& text, int limit);

class TextSearch {
public:
    // The dialog opens over the editor's selection.
    explicit TextSearch(const SearchBuffer& opening);

    // The find text or the option changed: a new cycle of the All search
    // starts at the caret.
    void Restart(const SearchBuffer& buffer);

    // Find Next: selects the next occurrence in `buffer`; when there is none,
    // puts the opening selection back, starts a new cycle and gives the
    // message to show (kRegionSearched or kSearchTextNotFound).
    struct FindResult {
        bool found = false;
        std::string message;
    };
    FindResult FindNext(SearchBuffer& buffer, std::string_view find, SearchOption option);

    // Replace: the selection (whatever it holds) becomes `replacement`, which
    // is left selected. Nothing happens without a selection.
    bool Replace(SearchBuffer& buffer, std::string_view find, std::string_view replacement);

    // Replace All in the option's region; the number of replacements. Only
    // occurrences lying wholly in the region are replaced, and text put in is
    // never searched again. The caret goes back to where it was.
    int ReplaceAll(SearchBuffer& buffer, std::string_view find, std::string_view replacement,
                   SearchOption option);

    // "n replacements were made." as the message shows it.
    static std::string ReplaceAllMessage(int count);

private:
    bool DoSearch(SearchBuffer& buffer, std::string_view find, int64_t start, int64_t end);

    int64_t origin_ = 0; // where the All cycle began
    int64_t openingStart_ = 0;
    int64_t openingLength_ = 0;
    int64_t searchStart_ = 0;
    bool wrapped_ = false;
    bool selectedSearched_ = false;
};

// The Go To dialog's number: the leading number of the box rounded half to
// even; accepted when it lies in 1..upper.
bool GoToNumberAccepted(std::string_view typed, int upper, int& number);
