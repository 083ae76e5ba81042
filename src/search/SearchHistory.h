#pragma once
// The recent find and replace texts, newest first. The find and replace
// dialogs of every window share one list of each; they start empty and are
// not stored. Texts are held as the windows' other texts are (Windows-1252).

#include <string>
#include <vector>

// Puts `text` first in a history, once (exact comparison, letter case
// counts), followed by the earlier entries in their order, keeping at most
// `limit` entries (the HistoryLimit setting, taken as 1 to 10). An empty
// text changes nothing.
void UpdateHistory(std::vector<std::string>& history, const std::string& text, int limit);

// The newest entry, or an empty text.
const std::string& NewestEntry(const std::vector<std::string>& history);

struct SearchHistories {
    std::vector<std::string> FindHistory;
    std::vector<std::string> ReplaceHistory;
};
SearchHistories& Histories();
void ResetHistories();
