#pragma once
// Find and replace over a window's text, as every find and replace dialog of
// the program does it: matching without regard to letter case, in all of the
// text (from the caret to the end, then from the start back to where the
// search cycle began), forward, backward, or within the selection the dialog
// opened over. Texts are UTF-16 as the windows hold them; positions count its
// units from 0.
//
// A dialog holds one TextSearch from its opening to its closing; the window's
// text and selection stay with the window and are reached through
// SearchTarget, read afresh at every step.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class SearchScope { All = 0, Forward = 1, Backward = 2, SelectedText = 3 };

inline constexpr std::string_view kRegionSearched = "The specified region has been searched.";
inline constexpr std::string_view kSearchTextNotFound = "Search text not found.";
inline constexpr std::string_view kFindNextTitle = "Find Next";
inline constexpr std::string_view kReplaceAllTitle = "Replace All";

// The text a dialog searches, as its window holds it.
class SearchTarget {
public:
    virtual ~SearchTarget() = default;
    virtual std::u16string PlainText() const = 0;
    virtual int64_t SelStart() const = 0;
    virtual int64_t SelLength() const = 0;
    virtual void Select(int64_t start, int64_t length) = 0;
    // Replaces the selection by `text`; the selection is set afterwards.
    virtual void ReplaceSelection(std::u16string_view text) = 0;
    // Replace All: replaces `length` units at `start`. A window may do it
    // without moving its caret through the text (so nothing that follows
    // the caret reacts to every match), and it runs between BeginEdit and
    // EndEdit, so that a window can undo it in one step.
    virtual void ReplaceRange(int64_t start, int64_t length, std::u16string_view text) {
        Select(start, length);
        ReplaceSelection(text);
    }
    virtual void BeginEdit() {}
    virtual void EndEdit() {}
};

// Upper case for the search (Latin letters, the accented ones included); one
// unit stays one unit, so positions in the folded text are those of the text.
std::u16string FoldForSearch(std::u16string_view text);

// Every match of `what` wholly inside the region the scope gives for the
// selection (All: the whole text; Forward: behind the selection; Backward:
// before its start; Selected Text: the selection), left to right, not
// overlapping. Replacing them from the last to the first keeps the earlier
// positions valid, and the new text is never searched again.
std::vector<int64_t> MatchesToReplace(std::u16string_view text, std::u16string_view what, int64_t selStart,
                                      int64_t selLength, SearchScope scope);

class TextSearch {
public:
    // The dialog opens over the target's selection: a failed search puts it
    // back, Selected Text searches within it, and the first cycle of the All
    // search begins at its start.
    explicit TextSearch(SearchTarget& target);

    // What the dialog opens with. A selection within one line is the find
    // text and Selected Text is offered no further; a selection over several
    // lines is searched within (Selected Text, chosen); without a selection
    // Selected Text is not offered. Without FindText the box shows the newest
    // find text of the history.
    struct Opening {
        bool SelectedTextEnabled = false;
        SearchScope Scope = SearchScope::All;
        std::optional<std::u16string> FindText;
    };
    Opening Open() const;

    // The find text or the option changed: a new cycle starts at the caret.
    void Restart();

    // Find Next: selects the next match of `find` in `scope`. When there is
    // none, the opening selection comes back, a new cycle starts, and the
    // result holds the message to show (kRegionSearched after a match in the
    // cycle, else kSearchTextNotFound). An empty find text does nothing.
    struct FindResult {
        bool Found = false;
        std::string Message;
    };
    FindResult FindNext(std::u16string_view find, SearchScope scope);

    // Replace: the selection, whatever it holds, becomes `replacement`, which
    // is left selected; no search follows. False (nothing done) without a
    // selection or without a find text.
    bool Replace(std::u16string_view find, std::u16string_view replacement);

    // Replace All in the scope's region around the selection at the click
    // (see MatchesToReplace); the number of replacements. The caret goes back
    // to where it was, with no selection, and a new cycle starts there.
    int ReplaceAll(std::u16string_view find, std::u16string_view replacement, SearchScope scope);

    // " 3 replacements were made."
    static std::string ReplaceAllMessage(int count);

    int64_t CycleStart() const { return cycleStart_; }
    int64_t OpeningStart() const { return openingStart_; }
    int64_t OpeningLength() const { return openingLength_; }

private:
    SearchTarget& target_;
    int64_t openingStart_ = 0;
    int64_t openingLength_ = 0;
    int64_t cycleStart_ = 0;
    bool wrapped_ = false;         // a match was found in this cycle
    bool firstInSelection_ = true; // Selected Text: the next search may match at the caret itself
};
