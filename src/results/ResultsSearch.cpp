/*
 * Searches and replaces in a document that is reached only through SearchTarget, ignoring case.
 * Load records the selection the dialog opened with; FindNext and ReplaceAll then set the bounds
 * SearchStart and SearchEnd in the shared state, and DoSearch looks for one match between them and
 * selects it. The selection in the document thus carries the progress from one step to the next. A
 * search that fails puts the recorded selection back and begins a new cycle.
 */
#include "results/ResultsSearch.h"

#include <algorithm>
#include <vector>

#include "base/NumberText.h"

SearchState& SharedSearchState() {
    static SearchState state;
    return state;
}

// The state is overwritten in place, so the references that ResultsSearch objects hold to it stay
// valid.
void ResetSharedSearchState() {
    SharedSearchState() = SearchState{};
}

void UpdateHistory(std::array<std::u16string, kSearchHistorySize + 1>& history, const std::u16string& text,
                   int limit) {
    limit = std::clamp(limit, 1, kSearchHistorySize);
    if (text.empty()) return;
    std::vector<std::u16string> kept;
    for (int i = 1; i <= limit; ++i)
        if (history[i] != text) kept.push_back(history[i]);
    history[1] = text;
    for (int i = 2; i <= limit; ++i)
        history[i] = static_cast<size_t>(i - 2) < kept.size() ? kept[i - 2] : std::u16string();
}

// Each character is replaced by exactly one other, so an index in the folded text is also a
// position in the document, which DoSearch relies on. 0xE9 becomes 0xC9, for example. 0xF7 is left
// out because it is the division sign, not a letter.
std::u16string FoldForSearch(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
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

ResultsSearch::ResultsSearch(SearchTarget& target, SearchState& shared, int historyLimit, bool replaceDialog)
    : target_(target), shared_(shared), historyLimit_(std::clamp(historyLimit, 1, kSearchHistorySize)),
      replaceDialog_(replaceDialog) {}

ResultsSearch::LoadResult ResultsSearch::Load() {
    LoadResult result;
    if (replaceDialog_) shared_.SwitchToReplace = false;
    initialSelStart_ = target_.SelStart();
    initialSelLength_ = target_.SelLength();
    cycleStart_ = initialSelStart_;
    // FindNext takes 0 here as the sign that a search of the selected text has not taken its first
    // step.
    shared_.SearchStart = 0;
    result.Scope = SearchScope::All;
    result.ReplaceWithFirst = replaceDialog_ && shared_.SharedFlag != 0;
    if (initialSelLength_ > 0) {
        const std::u16string text = target_.PlainText();
        const std::u16string selected = text.substr(std::min<size_t>(initialSelStart_, text.size()),
                                                    static_cast<size_t>(initialSelLength_));
        // A selection within one line becomes the find text and the scope stays All. One with a
        // line break becomes the region to search, and the find text comes from the history.
        if (selected.find(u'\n') == std::u16string::npos) {
            result.SelectedTextEnabled = false;
            result.FindText = selected;
            return result;
        }
        result.SelectedTextEnabled = true;
        result.Scope = SearchScope::SelectedText;
    }
    result.FindText = shared_.FindHistory[1];
    return result;
}

void ResultsSearch::RestartCycle() {
    cycleStart_ = target_.SelStart();
    shared_.SearchWrapped = false;
}

int ResultsSearch::DoSearch(const std::u16string& findText) {
    const std::u16string text = FoldForSearch(target_.PlainText());
    const std::u16string find = FoldForSearch(findText);
    const int from = std::max(shared_.SearchStart, 0);
    if (find.empty() || static_cast<size_t>(from) > text.size()) return 0;
    // SearchStart serves as a 0-based index while the result is 1-based, which leaves 0 free for
    // no match. In "one two one", searching "one" from 1 gives index 8 and position 9; the match
    // ends at 11, so a SearchEnd of 10 refuses it.
    const size_t at = text.find(find, static_cast<size_t>(from));
    if (at == std::u16string::npos) return 0;
    const int position = static_cast<int>(at) + 1;
    // The match's last character must lie within the bound.
    if (position + static_cast<int>(find.size()) - 1 > shared_.SearchEnd) return 0;
    // Any match sets this flag, with or without a wrap; it decides which message FindNext gives
    // when the cycle ends.
    shared_.SearchWrapped = true;
    target_.Select(position - 1, static_cast<int>(find.size()));
    return position;
}

bool ResultsSearch::FindNext(SearchScope scope, const std::u16string& findText, std::string& message) {
    const int length = static_cast<int>(target_.PlainText().size());
    const int selStart = target_.SelStart();
    bool found = false;
    switch (scope) {
    case SearchScope::All:
        shared_.SearchStart = selStart + 1;
        // At or past the cycle's start, the rest of the document is searched first. A selection
        // before it means the search has already gone round, so only the stretch up to cycleStart_
        // is left.
        if (shared_.SearchStart > cycleStart_) {
            shared_.SearchEnd = length;
            if (DoSearch(findText) > 0) return true;
            target_.Select(0, 0);
            shared_.SearchStart = 0;
        }
        shared_.SearchEnd = cycleStart_;
        found = DoSearch(findText) > 0;
        break;
    case SearchScope::Forward:
        shared_.SearchStart = selStart + 1;
        shared_.SearchEnd = length;
        found = DoSearch(findText) > 0;
        break;
    case SearchScope::Backward: {
        const std::u16string text = FoldForSearch(target_.PlainText());
        const std::u16string find = FoldForSearch(findText);
        // There is no search from the end: the matches are walked from the top and the last one
        // before the limit is kept. Moving on by one character lets overlapping matches count.
        int last = 0;
        size_t from = 0;
        while (!find.empty()) {
            const size_t at = text.find(find, from);
            if (at == std::u16string::npos || static_cast<int>(at) + 1 >= selStart) break;
            last = static_cast<int>(at) + 1;
            from = at + 1;
        }
        shared_.SearchStart = last > 0 ? last + 1 : 1;
        if (last > 0) {
            shared_.SearchWrapped = true;
            target_.Select(last - 1, static_cast<int>(find.size()));
            found = true;
        }
        break;
    }
    case SearchScope::SelectedText:
        shared_.SearchStart = shared_.SearchStart == 0 ? selStart : selStart + 1;
        shared_.SearchEnd = initialSelStart_ + initialSelLength_;
        found = DoSearch(findText) > 0;
        break;
    }
    if (found) return true;
    message = std::string(shared_.SearchWrapped ? kRegionSearched : kSearchTextNotFound);
    target_.Select(initialSelStart_, initialSelLength_);
    // This comes last because it clears the flag that the message depends on and reads the
    // selection just restored.
    RestartCycle();
    return false;
}

bool ResultsSearch::Replace(const std::u16string& findText, const std::u16string& replaceText) {
    const int length = target_.SelLength();
    if (length == 0) return false;
    const int d = length - static_cast<int>(findText.size());
    const int a = target_.SelStart();
    target_.ReplaceSelection(replaceText);
    // The replacement stays selected where the selection began.
    target_.Select(a, static_cast<int>(replaceText.size()));
    cycleStart_ = std::max(0, cycleStart_ - d);
    return true;
}

int ResultsSearch::ReplaceAll(SearchScope scope, const std::u16string& findText,
                              const std::u16string& replaceText) {
    initialSelStart_ = target_.SelStart();
    const int delta = static_cast<int>(replaceText.size()) - static_cast<int>(findText.size());
    const int length = static_cast<int>(target_.PlainText().size());
    const int selStart = target_.SelStart();
    const int selLength = target_.SelLength();
    int start = 0;
    int end = length;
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
    target_.Select(start, 0);
    int count = 0;
    while (true) {
        shared_.SearchStart = start;
        shared_.SearchEnd = end;
        if (DoSearch(findText) == 0) break;
        const int m = target_.SelStart();
        target_.ReplaceSelection(replaceText);
        target_.Select(m, static_cast<int>(replaceText.size()));
        ++count;
        // The next step starts behind the replacement, so replacing "a" by "aa" still ends, and
        // the region's end moves with the text. With "cat" replaced by "tiger" in 0 to 20, a match
        // at 4 gives start 9 and end 22.
        start = m + static_cast<int>(replaceText.size());
        end += delta;
    }
    cycleStart_ = target_.SelStart();
    target_.Select(initialSelStart_, 0);
    return count;
}

std::string ResultsSearch::ReplaceAllMessage(int count) {
    return Str(count) + " replacements were made.";
}
