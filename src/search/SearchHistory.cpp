/*
 * Keeps short lists of search texts, newest first, with one shared pair of them made on the first
 * call of Histories.
 */
#include "search/SearchHistory.h"

#include <algorithm>

namespace {

constexpr int kLongestHistory = 10;

} // namespace

void UpdateHistory(std::vector<std::string>& history, const std::string& text, int limit) {
    if (text.empty()) return;
    const size_t keep = static_cast<size_t>(std::clamp(limit, 1, kLongestHistory));
    // The new list is built aside because `text` may refer to an entry of `history`, which must
    // stay intact until the last comparison.
    std::vector<std::string> updated{text};
    for (const std::string& entry : history)
        if (updated.size() < keep && !entry.empty() && entry != text) updated.push_back(entry);
    history = std::move(updated);
}

const std::string& NewestEntry(const std::vector<std::string>& history) {
    static const std::string kNone;
    return history.empty() ? kNone : history.front();
}

SearchHistories& Histories() {
    static SearchHistories histories;
    return histories;
}

void ResetHistories() {
    Histories() = {};
}
