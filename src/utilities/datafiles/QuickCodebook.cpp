/*
 * Expands a short format statement into a full codebook table. The text is first split into items
 * that remember where they began; each item is then checked, taken apart into count, type and
 * width, and repeated as variables whose start columns follow on from one another. The first
 * faulty item ends the work with a message and its position, and the codebook under construction
 * is handed out only when every item has passed.
 */
#include "utilities/datafiles/QuickCodebook.h"

#include <algorithm>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// The highest variable number that is filled in; the loop tests it before it raises VarCount, so
// no table is indexed past it.
constexpr int kCapacity = 2000;

// Text is in upper case, while Position is the offset in the statement as typed and becomes the
// caret on an error.
struct Item {
    std::string Text;
    size_t Position = 0;
};

} // namespace

QuickCodebookOutcome BuildQuickCodebook(std::string_view statement, const QuickCodebookDefaults& defaults) {
    QuickCodebookOutcome out;
    // Positions refer to the text as typed; trimming and upper case keep them.
    const std::string upper = UpperCase(statement);
    std::vector<Item> items;
    Item current;
    bool inItem = false;
    for (size_t i = 0; i < upper.size(); ++i) {
        const char c = upper[i];
        const bool separator = c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t';
        // Runs of separators produce no empty items: "N1,, A2" gives two items, at positions 0 and
        // 5.
        if (separator) {
            if (inItem) items.push_back(current);
            inItem = false;
            continue;
        }
        if (!inItem) {
            current = Item{std::string(), i};
            inItem = true;
        }
        current.Text += c;
    }
    // The last item has no separator after it to close it.
    if (inItem) items.push_back(current);
    if (items.empty()) {
        out.Message = "Format statement must be specified.";
        return out;
    }

    auto cb = std::make_unique<CodebookTables>();
    int32_t nextColumn = 1;
    for (const Item& item : items) {
        // Moves the outcome away, so its result must be returned at once and out not used again.
        const auto fail = [&](std::string message) {
            out.Message = std::move(message);
            out.Caret = item.Position;
            return std::move(out);
        };
        const std::string& text = item.Text;
        // N is sought first, then F, then A, wherever they stand. A second letter then fails the
        // digit tests: "A2N" is split at N and leaves "A2" as its count.
        size_t letter = text.find('N');
        if (letter == std::string::npos) letter = text.find('F');
        if (letter == std::string::npos) letter = text.find('A');
        if (letter == std::string::npos) return fail("Error in format statement.");
        std::string count = text.substr(0, letter);
        std::string width = text.substr(letter + 1);
        // An omitted number means 1: "5N" gives five N1 variables, and "A" gives one A1.
        if (count.empty()) count = "1";
        if (width.empty()) width = "1";
        if (!std::all_of(count.begin(), count.end(), IsDigit)) return fail("Error in format statement.");
        if (!std::all_of(width.begin(), width.end(), [](char c) { return IsDigit(c) || c == '.'; }))
            return fail("Error in format statement.");
        const size_t point = width.find('.');
        if (point != std::string::npos && point == width.size() - 1)
            return fail("Error in format statement.");
        // At most five digits keep std::stoi within int range. Counts from 2001 to 99999 get past
        // this test and are caught in the loop below.
        if (count.size() > 5)
            return fail("Format statement creates too many variables.\r\nTh maximum is 2000");
        const int repeat = std::stoi(count);
        // F is stored as N, so "F2.1" becomes the format "N2.1".
        const std::string format = std::string(text[letter] == 'A' ? "A" : "N") + width;
        // Only the whole part takes up columns: "2.1" is two wide. With the cap, 2000 fields reach
        // at most 65,534,000 columns, which fits the 32-bit column counter.
        const int32_t fieldWidth = static_cast<int32_t>(std::min(Int(Val(width)), 32767.0));
        for (int r = 0; r < repeat; ++r) {
            if (cb->VarCount >= kCapacity)
                return fail("Format statement creates too many variables.\r\nTh maximum is " +
                            IntegerText(kCapacity));
            // Raised before use, so the first variable gets number 1 and entry 0 stays unused.
            const size_t v = static_cast<size_t>(++cb->VarCount);
            cb->VarFormats[v] = format;
            cb->VarStartColumns[v] = nextColumn;
            cb->VarMissingAllowedFlags[v] = defaults.MissingAllowed;
            cb->VarCapsLockFlags[v] = defaults.CapsLock;
            cb->VarAutoAdvanceFlags[v] = defaults.AutoAdvance;
            nextColumn += fieldWidth;
        }
    }
    cb->NextFreeColumn = nextColumn;
    out.Codebook = std::move(cb);
    out.Ok = true;
    return out;
}

std::string QuickCodebookMessage(int variables) {
    return "Codebook creation was successful!\r\n\r\nThe new codebook contains " + IntegerText(variables) +
           " variables.";
}
