#pragma once
// The e-mail list file that the invitation sender and every list tool share:
// one respondent a line, the address first, the respondent's identifier
// second, further columns after it, separated by TAB or comma; lines end in
// CR LF; an optional header row. Here: taking lines apart, the two sets of
// address and identifier rules (sending and list cleaning), the lists'
// ordering, respondent identifiers, and reading and writing list files.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/Encoding.h"
#include "base/SafeFile.h"

inline constexpr char kTab = '\t';
inline constexpr int kMaxListFields = 100;

// --- Lines ------------------------------------------------------------------

// Fields 1 to 100 of a record split at `delimiter` (index 0 unused, always
// empty). A field wrapped in double quotes keeps the delimiters inside it;
// an unquoted field has its first double quote turned into an apostrophe.
// Fields past the hundredth are dropped.
std::vector<std::string> ExtractFromPlainText(std::string_view line, char delimiter);
// The same fields without the padding: field 1 at index 0, as many as the line has.
std::vector<std::string> SplitFields(std::string_view line, char delimiter);

// Field 1 of a line: the text before its first TAB, else before its first
// comma, else the whole line.
std::string GetEmail(std::string_view line);

// TAB when the line holds a TAB, else comma when it holds a comma, else
// `neither` (0 for "no delimiter").
char DetectDelimiter(std::string_view line, char neither);

// --- Address and identifier rules ---------------------------------------------

// Sending rules on the address field alone: quotes dropped, the part inside
// "<...>" kept, blanks trimmed; `skip` when it is not a usable address.
std::string PurifyAddressForSending(std::string_view address, bool& skip);

// List rules on a whole line: cleans the address part and keeps the other
// fields (from the first `delimiter`, 0 for none); with `domainOrder` the
// address is turned into domain, "@", user.
std::string PurifyLineForList(std::string_view line, char delimiter, bool domainOrder, bool& skip);

// Turns a line in domain order back into address order.
std::string UndoReversal(std::string_view line, char delimiter);

// Sending rules: blank ~ / + \ ' . , : ; ? # become "-"; when anything
// changed, a warning line naming the record is appended to `warnings`.
std::string PurifyIdForSending(std::string_view id, int64_t recordNumber, std::string& warnings);

// List rules: each of the 29 characters " ~!@#$%^&*()-=+`{}[]:;'<>,.?/"
// becomes "_"; the length never changes.
std::string PurifyIdForList(std::string_view id);

// --- Ordering -------------------------------------------------------------------

// Shell sort with halving gaps over entries 1..count of `items` (entry 0 is
// left alone), by `key` lower-cased and compared code by code. Not stable,
// on purpose: equal keys end where this procedure leaves them.
template <typename T, typename Key> void ShellSortFromOne(std::vector<T>& items, Key key);

// Orders lines 1..count (entry 0 unused) as if they were all lower case.
void SortLines(std::vector<std::string>& lines);

// --- Respondent identifiers ---------------------------------------------------

// Nine decimal digits drawn from the operating system's random source, never
// one that `Taken()` already holds; each one issued is added to it. Pass the
// identifiers of the list and of the study's data before drawing, so that no
// two respondents share one.
class RespondentIds {
public:
    void Take(std::string id) { taken_.insert(std::move(id)); }
    bool IsTaken(const std::string& id) const { return taken_.count(id) != 0; }
    std::string Next();

private:
    std::unordered_set<std::string> taken_;
};

// Nine random digits from the operating system's random source.
std::string RandomNineDigits();

// --- Names and files ------------------------------------------------------------

// A name without a folder (no "/", "\" or ":") is taken from `folder`.
std::string CompleteListName(std::string_view name, std::string_view folder);
// Appends `extension` unless the name's last four characters, lower-cased,
// equal it.
std::string WithListExtension(std::string name, std::string_view extension);

// Reads a text file as lines (CR LF, LF or CR ends a line; a last line
// without an end counts). False with `error` when it cannot be read.
bool ReadListLines(const std::string& path, std::vector<std::string>& lines, std::string& error);

// Writes `lines`, each followed by CR LF, through the safe file replacement:
// after what the file holds when `append` is set, else in place of it.
bool WriteListLines(const std::string& path, const std::vector<std::string>& lines, bool append,
                    std::string& error);

// Report.Txt of the list tools: `heading`, a rule of `ruleLength` "-", an
// empty line, the items (each ending in CR LF), and one more line end.
std::string ReportText(std::string_view heading, size_t ruleLength, std::string_view items);

// ---------------------------------------------------------------------------------

template <typename T, typename Key> void ShellSortFromOne(std::vector<T>& items, Key key) {
    if (items.size() < 3) return;
    const int64_t count = static_cast<int64_t>(items.size()) - 1;
    std::vector<std::string> keys(items.size());
    for (size_t i = 1; i < items.size(); ++i) {
        keys[i] = LowerCase(key(items[i]));
    }
    for (int64_t gap = count / 2; gap > 0; gap /= 2) {
        for (int64_t i = 1; i <= count - gap; ++i) {
            for (int64_t j = i; j >= 1; j -= gap) {
                auto a = static_cast<size_t>(j), b = static_cast<size_t>(j + gap);
                if (!(keys[b] < keys[a])) break;
                std::swap(keys[a], keys[b]);
                std::swap(items[a], items[b]);
            }
        }
    }
}
