/*
 * Searches and replaces in a SearchBuffer, changing its text and selection in place. Case is
 * ignored by running both the text and the find text through UpperCase and comparing the copies;
 * an offset found in the copy is used directly in the real text, so the two must stay the same
 * length. FindNext calls depend on each other: each starts from the selection the last one left,
 * while origin_ marks where the All cycle began and wrapped_ records that the cycle has found
 * something. Restart begins a new cycle from the buffer's current selection.
 */
#include "analysis/window/TextSearch.h"

#include <algorithm>

#include "analysis/run/RunDialogModel.h"
#include "base/Encoding.h"

namespace {

int64_t Length(std::string_view text) {
    return static_cast<int64_t>(text.size());
}

} // namespace

// The new list is built beside the old one and moved in last, so `text` may itself be an entry of
// `history`. With limit 3, adding "b" to {a, b, c} gives {b, a, c}. Empty entries are dropped on
// the way, and a limit outside 1..10 is clamped.
void UpdateHistory(std::vector<std::string>& history, const std::string& text, int limit) {
    if (text.empty()) return;
    limit = std::clamp(limit, 1, 10);
    std::vector<std::string> out{text};
    for (const std::string& entry : history)
        if (!entry.empty() && entry != text && static_cast<int>(out.size()) < limit) out.push_back(entry);
    history = std::move(out);
}

TextSearch::TextSearch(const SearchBuffer& opening)
    : origin_(opening.selection.start), openingStart_(opening.selection.start),
      openingLength_(opening.selection.length) {}

void TextSearch::Restart(const SearchBuffer& buffer) {
    origin_ = buffer.selection.start;
    wrapped_ = false;
}

// Finds the first occurrence at offset `start` or later that ends at or
// before offset `end` and selects it.
bool TextSearch::DoSearch(SearchBuffer& buffer, std::string_view find, int64_t start, int64_t end) {
    if (find.empty() || start < 0 || start > Length(buffer.text)) return false;
    const std::string upper = UpperCase(buffer.text);
    const std::string what = UpperCase(find);
    const size_t at = upper.find(what, static_cast<size_t>(start));
    if (at == std::string::npos) return false;
    // Testing the first occurrence is enough: all occurrences have the same length, so a later one
    // would end even further past `end`.
    if (static_cast<int64_t>(at) + Length(what) > end) return false;
    wrapped_ = true;
    buffer.selection = {static_cast<int64_t>(at), Length(what)};
    return true;
}

TextSearch::FindResult TextSearch::FindNext(SearchBuffer& buffer, std::string_view find,
                                            SearchOption option) {
    FindResult result;
    if (find.empty()) return result;
    const int64_t caret = buffer.selection.start;
    const int64_t length = Length(buffer.text);
    switch (option) {
    case SearchOption::All: {
        searchStart_ = caret + 1;
        // The search starts one past the caret so that the match selected now is not found again.
        // Past the origin it runs to the end of the text first, then wraps to offset 0; once a
        // match before the origin is selected, the cycle stays in that second part.
        if (searchStart_ > origin_) {
            if (DoSearch(buffer, find, searchStart_, length)) {
                result.found = true;
                return result;
            }
            buffer.selection = {0, 0};
            searchStart_ = 0;
        }
        // The bound lets a match start at origin_ - 1 at the latest: with origin 10 and a find
        // text of 3 characters the end is 12, so a match at 9 still fits. This is what ends the
        // cycle.
        if (DoSearch(buffer, find, searchStart_, origin_ + Length(find) - 1)) {
            result.found = true;
            return result;
        }
        break;
    }
    case SearchOption::Forward:
        searchStart_ = caret + 1;
        if (DoSearch(buffer, find, searchStart_, length)) {
            result.found = true;
            return result;
        }
        break;
    case SearchOption::Backward: {
        const std::string upper = UpperCase(buffer.text);
        const std::string what = UpperCase(find);
        // rfind takes the latest start at or before caret - 1. The test for caret 0 is needed
        // because -1 cast to size_t would make rfind search the whole text from its end.
        const size_t at = caret > 0 ? upper.rfind(what, static_cast<size_t>(caret - 1)) : std::string::npos;
        if (at != std::string::npos) {
            wrapped_ = true;
            buffer.selection = {static_cast<int64_t>(at), Length(what)};
            result.found = true;
            return result;
        }
        break;
    }
    case SearchOption::SelectedText: {
        const bool first = !selectedSearched_;
        selectedSearched_ = true;
        // The first search may match at the very start of the selection; later ones step past the
        // match they stand on. The region's end comes from the opening selection, because the
        // buffer's own selection shrinks to each match.
        searchStart_ = first ? caret : caret + 1;
        if (DoSearch(buffer, find, searchStart_, openingStart_ + openingLength_)) {
            result.found = true;
            return result;
        }
        break;
    }
    }
    // The order matters: the message reads wrapped_ before Restart clears it, and the selection is
    // put back first because Restart takes the new origin from it.
    result.message = std::string(wrapped_ ? kRegionSearched : kSearchTextNotFound);
    buffer.selection = {openingStart_, openingLength_};
    Restart(buffer);
    return result;
}

bool TextSearch::Replace(SearchBuffer& buffer, std::string_view find, std::string_view replacement) {
    if (find.empty() || buffer.selection.length <= 0) return false;
    const int64_t s = buffer.selection.start;
    const int64_t d = buffer.selection.length - Length(find);
    buffer.text.replace(static_cast<size_t>(s), static_cast<size_t>(buffer.selection.length), replacement);
    buffer.selection = {s, Length(replacement)};
    origin_ -= d;
    return true;
}

int TextSearch::ReplaceAll(SearchBuffer& buffer, std::string_view find, std::string_view replacement,
                           SearchOption option) {
    if (find.empty()) return 0;
    const int64_t caret = buffer.selection.start;
    openingStart_ = caret;
    const int64_t delta = Length(replacement) - Length(find);
    int64_t c = 0;
    int64_t b = Length(buffer.text);
    switch (option) {
    case SearchOption::All:
        break;
    case SearchOption::Forward:
        c = buffer.selection.start + buffer.selection.length;
        break;
    case SearchOption::Backward:
        b = buffer.selection.start;
        break;
    case SearchOption::SelectedText:
        c = buffer.selection.start;
        b = buffer.selection.start + buffer.selection.length;
        break;
    }
    const std::string what = UpperCase(find);
    int count = 0;
    std::string upper = UpperCase(buffer.text);
    // The text and its upper-case copy get the same edits, so offsets stay valid in both. The
    // region's end moves by delta each time. Replacing "a" by "bb" in "aXa": c=0 and b=3; the
    // match at 0 gives c=2 and b=4; the match at 3 ends at 4 and still fits, so the count is 2.
    while (true) {
        const size_t at = upper.find(what, static_cast<size_t>(std::min(c, Length(upper))));
        if (at == std::string::npos || static_cast<int64_t>(at) + Length(what) > b) break;
        buffer.text.replace(at, what.size(), replacement);
        upper.replace(at, what.size(), UpperCase(replacement));
        ++count;
        c = static_cast<int64_t>(at) + Length(replacement);
        b += delta;
    }
    origin_ = caret;
    buffer.selection = {caret, 0};
    return count;
}

std::string TextSearch::ReplaceAllMessage(int count) {
    return " " + std::to_string(count) + " replacements were made.";
}

// `number` is set even when the result is false: 0 for a box without a number, otherwise the
// number that is out of range. Callers must go by the return value.
bool GoToNumberAccepted(std::string_view typed, int upper, int& number) {
    const std::optional<int> n = DialogNumber(typed);
    number = n.value_or(0);
    return n.has_value() && *n >= 1 && *n <= upper;
}
