/*
 * Finds and replaces text in a SearchTarget without regard to letter case. A search folds a fresh
 * copy of the text and the find text unit for unit, so the offsets it finds go straight back to
 * the target as selections or replacements. FindNext stores no current match: it goes on from the
 * target's caret, and in the All scope compares that with the cycle's start to know its lap. A
 * failed search restores the opening selection and begins a new cycle.
 */
#include "search/TextSearch.h"

#include <algorithm>

#include "base/NumberText.h"

namespace {

int64_t Size(std::u16string_view text) {
    return static_cast<int64_t>(text.size());
}

// The first match of `what` in `text` (both folded) starting in [from, lastStart]; -1 when none.
int64_t FirstMatch(std::u16string_view text, std::u16string_view what, int64_t from, int64_t lastStart) {
    from = std::max<int64_t>(from, 0);
    // Negative when `what` is longer than `text`, so the next test returns before any search.
    lastStart = std::min(lastStart, Size(text) - Size(what));
    if (what.empty() || from > lastStart) return -1;
    const size_t at = text.find(what, static_cast<size_t>(from));
    // find scans to the end of the text, so a hit past lastStart is dropped here: "ab" in "abcab"
    // from 1 is at 3, too late for a lastStart of 2.
    return at != std::u16string_view::npos && static_cast<int64_t>(at) <= lastStart ? static_cast<int64_t>(at)
                                                                                    : -1;
}

// The last match starting in [0, lastStart]; -1 when none.
int64_t LastMatch(std::u16string_view text, std::u16string_view what, int64_t lastStart) {
    lastStart = std::min(lastStart, Size(text) - Size(what));
    if (what.empty() || lastStart < 0) return -1;
    // rfind bounds only the start, so a match may run past lastStart: "aa" in "aaa" with lastStart
    // 1 gives 1.
    const size_t at = text.rfind(what, static_cast<size_t>(lastStart));
    return at != std::u16string_view::npos ? static_cast<int64_t>(at) : -1;
}

} // namespace

std::u16string FoldForSearch(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        // 0xE9 becomes 0xC9; 0xF7 is the division sign, not a letter, and 0xFF has its capital
        // outside this block, at 0x178.
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c = static_cast<char16_t>(c - 32);
        else if (c == 0xFF)
            c = 0x178;
        else if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && (c & 1) == 1)
            c = static_cast<char16_t>(c - 1); // pairs: capital even, small odd
        else if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1) == 0)
            c = static_cast<char16_t>(c - 1); // pairs: capital odd, small even
    }
    return out;
}

std::vector<int64_t> MatchesToReplace(std::u16string_view text, std::u16string_view what, int64_t selStart,
                                      int64_t selLength, SearchScope scope) {
    std::vector<int64_t> matches;
    if (what.empty()) return matches;
    const std::u16string folded = FoldForSearch(text);
    const std::u16string find = FoldForSearch(what);
    int64_t start = 0;
    int64_t end = Size(text);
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
    // Stepping by the match's length keeps matches apart ("aa" in "aaaa" gives 0 and 2), and the
    // bound keeps each from crossing the region's end.
    for (int64_t at = start; (at = FirstMatch(folded, find, at, end - Size(find))) >= 0; at += Size(find))
        matches.push_back(at);
    return matches;
}

TextSearch::TextSearch(SearchTarget& target)
    : target_(target), openingStart_(target.SelStart()), openingLength_(target.SelLength()),
      cycleStart_(openingStart_) {}

TextSearch::Opening TextSearch::Open() const {
    Opening opening;
    if (openingLength_ <= 0) return opening;
    const std::u16string text = target_.PlainText();
    // Clamped because substr throws on a start beyond the text, while a length too long is merely
    // cut short.
    const size_t from = static_cast<size_t>(std::clamp<int64_t>(openingStart_, 0, Size(text)));
    const std::u16string selected = text.substr(from, static_cast<size_t>(openingLength_));
    if (selected.find(u'\n') == std::u16string::npos) {
        opening.FindText = selected;
        return opening;
    }
    opening.SelectedTextEnabled = true;
    opening.Scope = SearchScope::SelectedText;
    return opening;
}

void TextSearch::Restart() {
    cycleStart_ = target_.SelStart();
    wrapped_ = false;
}

TextSearch::FindResult TextSearch::FindNext(std::u16string_view find, SearchScope scope) {
    FindResult result;
    if (find.empty()) return result;
    const std::u16string text = FoldForSearch(target_.PlainText());
    const std::u16string what = FoldForSearch(find);
    const int64_t caret = target_.SelStart();
    const int64_t lastStart = Size(text) - Size(what);
    int64_t found = -1;
    switch (scope) {
    case SearchScope::All: {
        // Past the caret, so that a repeated Find Next moves on from the
        // match it selected; the cycle's first lap runs to the end of the
        // text, the second from its start to matches beginning before the
        // cycle's start.
        int64_t from = caret + 1;
        // The lap is told from the caret alone. With the cycle begun at 10 and matches at 3 and
        // 20, the first search takes 20, the next finds nothing from 21 on and takes 3, and the
        // third tries only 4 to 9 and ends the cycle.
        if (from > cycleStart_) {
            found = FirstMatch(text, what, from, lastStart);
            if (found < 0) {
                target_.Select(0, 0);
                from = 0;
            }
        }
        if (found < 0) found = FirstMatch(text, what, from, cycleStart_ - 1);
        break;
    }
    case SearchScope::Forward:
        found = FirstMatch(text, what, caret + 1, lastStart);
        break;
    case SearchScope::Backward:
        found = LastMatch(text, what, caret - 1);
        break;
    case SearchScope::SelectedText: {
        // The first search of a cycle also takes a match at the caret itself,
        // so that one at the start of the selection is found.
        const int64_t from = firstInSelection_ ? caret : caret + 1;
        firstInSelection_ = false;
        // The bound keeps the whole match inside: with 5 units selected at 10 and a find text of
        // 3, the last start is 12.
        found = FirstMatch(text, what, std::max(from, openingStart_),
                           openingStart_ + openingLength_ - Size(what));
        break;
    }
    }
    if (found >= 0) {
        wrapped_ = true;
        target_.Select(found, Size(what));
        result.Found = true;
        return result;
    }
    // The message is picked before Restart clears wrapped_, and the opening selection is put back
    // before it too, because Restart takes the new cycle's start from the target's caret.
    result.Message = std::string(wrapped_ ? kRegionSearched : kSearchTextNotFound);
    target_.Select(openingStart_, openingLength_);
    Restart();
    firstInSelection_ = true;
    return result;
}

// Start and length are read before the edit changes the selection. With the cycle begun at 10,
// replacing 3 units at 4 by 5 moves its start to 12; a cycle start inside the replaced text never
// falls below `start`.
bool TextSearch::Replace(std::u16string_view find, std::u16string_view replacement) {
    const int64_t start = target_.SelStart();
    const int64_t length = target_.SelLength();
    if (find.empty() || length <= 0) return false;
    target_.ReplaceSelection(replacement);
    target_.Select(start, Size(replacement));
    // The cycle's start moves with the text in front of it.
    if (start < cycleStart_) cycleStart_ = std::max(start, cycleStart_ + Size(replacement) - length);
    return true;
}

int TextSearch::ReplaceAll(std::u16string_view find, std::u16string_view replacement, SearchScope scope) {
    if (find.empty()) return 0;
    const int64_t caret = target_.SelStart();
    const std::vector<int64_t> matches =
        MatchesToReplace(target_.PlainText(), find, caret, target_.SelLength(), scope);
    if (!matches.empty()) {
        target_.BeginEdit();
        // The find text's length also fits the unfolded text, since folding keeps every unit in
        // its place.
        for (auto at = matches.rbegin(); at != matches.rend(); ++at)
            target_.ReplaceRange(*at, Size(find), replacement);
        target_.EndEdit();
    }
    openingStart_ = caret;
    cycleStart_ = caret;
    target_.Select(caret, 0);
    return static_cast<int>(matches.size());
}

std::string TextSearch::ReplaceAllMessage(int count) {
    return Str(count) + " replacements were made.";
}
