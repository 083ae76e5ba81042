/*
 * Loads and saves word lists kept one entry per line, cleans response text, and tests text against
 * the inflected forms of a word. Entries are lower-cased on loading and responses in PurifyVerb,
 * so the exclusion and modifier passes can compare them byte by byte. PurifyVerb has to come
 * before JoinModifierWords, because it turns zero bytes into blanks and would undo the joins. The
 * three variation tests share the forms built by VariedForms.
 */
#include "coding/WordLists.h"
#include "base/TrimText.h"

#include <algorithm>

#include "base/Encoding.h"
#include "base/Paths.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr int kMostListLines = 32567; // lines + 200 must fit 16 bits

// A line end closing the text adds no empty line, but blank lines inside it are kept: "a", CR LF,
// CR LF, "b" gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& contents) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos) end = contents.size();
        std::string line = contents.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

bool EndsWith(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

} // namespace

// Positions count from 1, so 0 is free to mean absent. Empty text gives 0 even for an empty search
// string.
int64_t InStr(std::string_view text, std::string_view what) {
    if (text.empty()) return 0;
    const size_t at = text.find(what);
    return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

WordList LoadWordList(const std::string& path, const std::string& backupPath,
                      const std::string& defaultCopy) {
    WordList list;
    list.Path = path;
    if (!PathExists(path) && !defaultCopy.empty() && PathExists(defaultCopy)) {
        std::string contents;
        if (ReadWholeFile(defaultCopy, contents)) (void)ReplaceFile(path, contents);
    }
    if (!PathExists(path)) return list;
    std::string contents;
    if (!ReadWholeFile(path, contents)) {
        list.Loaded = false;
        return list;
    }
    const std::vector<std::string> lines = SplitLines(contents);
    if (lines.size() > static_cast<size_t>(kMostListLines)) {
        list.Loaded = false;
        return list;
    }
    // Blank lines count here too: 3 lines give a capacity of 203.
    list.Capacity = static_cast<int>(lines.size()) + 200;
    if (lines.empty()) return list;
    std::string backup;
    // The backup keeps blank lines and the original case, while the list takes neither. A failed
    // backup write does not affect the result.
    for (const std::string& line : lines) {
        backup += line;
        backup += kCrLf;
        // An empty entry would make JoinModifierWords join every word, since it would search for a
        // single blank.
        if (IsBlank(line)) continue;
        list.Words.push_back(LowerCase(line));
    }
    (void)ReplaceFile(backupPath, backup);
    return list;
}

FileResult SaveWordList(const WordList& list) {
    // A list that failed to load is not written, so the file on disk stays as it was.
    if (list.Words.empty() || !list.Loaded) return FileResult{};
    std::vector<std::string> sorted = list.Words;
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    // Points into the sorted copy, which must not change during the loop. Sorting puts duplicates
    // side by side, so one look back finds them.
    const std::string* before = nullptr;
    for (const std::string& word : sorted) {
        if (before != nullptr && *before == word) continue;
        text += word;
        text += kCrLf;
        before = &word;
    }
    return ReplaceFile(list.Path, text);
}

void PurifyVerb(std::string& response) {
    response = LowerCase(response);
    // Must run before the loop below, which would blank the hyphen and split the word: "re-open"
    // becomes "reopen", not "re open".
    for (size_t at = response.find("re-"); at != std::string::npos; at = response.find("re-"))
        response.erase(at + 2, 1);
    for (char& c : response) {
        const auto code = static_cast<unsigned char>(c);
        // Blanks digits, punctuation and control byte 0 but keeps the apostrophe (39), which the
        // "'s" form needs.
        if ((code >= 33 && code <= 64 && code != 39) || (code >= 91 && code <= 95) || code == 0) c = ' ';
    }
}

void EliminateExclusions(std::string& response, const std::vector<std::string>& exclusions) {
    // The outer blanks let the first and last words match as whole words too.
    response = " " + response + " ";
    for (const std::string& entry : exclusions) {
        const std::string whole = " " + entry + " ";
        for (size_t at = response.find(whole); at != std::string::npos; at = response.find(whole)) {
            const std::string before = Trim(std::string_view(response).substr(0, at));
            const std::string after = Trim(std::string_view(response).substr(at + whole.size()));
            response = " " + before + " " + after + " ";
        }
    }
}

// Puts a zero byte in place of the blank after a modifier, so splitting at blanks keeps "very
// good" as one word. The length stays the same.
void JoinModifierWords(std::string& response, const std::vector<std::string>& modifiers) {
    for (const std::string& entry : modifiers) {
        const std::string followed = entry + " ";
        for (size_t at = response.find(followed); at != std::string::npos; at = response.find(followed))
            response[at + entry.size()] = '\0';
    }
}

// "berries" becomes "berry", and "horses" loses only its s to become "horse".
std::string NormaliseCompareWord(std::string word) {
    if (EndsWith(word, "ies")) word.replace(word.size() - 3, 3, "y");
    if (EndsWith(word, "es")) word.pop_back();
    return word;
}

// The order matters to CheckVariations2, which reports the first form it finds.
std::vector<std::string> VariedForms(std::string_view b) {
    const std::string base(b);
    const std::string cut = base.empty() ? std::string() : base.substr(0, base.size() - 1);
    std::vector<std::string> forms;
    if (EndsWith(base, "e"))
        for (const char* end : {"ing", "ive", "ity"})
            forms.push_back(cut + end);
    if (EndsWith(base, "e"))
        for (const char* end : {"rs", "d", "r"})
            forms.push_back(base + end);
    if (EndsWith(base, "y"))
        for (const char* end : {"iest", "ies", "ier", "ied"})
            forms.push_back(cut + end);
    for (const char* end :
         {"ance", "lies", "able", "ment", "ship", "ing", "ful", "ers", "ly", "ed", "er", "es"})
        forms.push_back(base + end);
    if (EndsWith(base, "n")) forms.push_back(base + "al");
    forms.push_back(base + "'s");
    forms.push_back(base + "s");
    return forms;
}

VariationMatcher::VariationMatcher(std::string compareWord) : word_(std::move(compareWord)) {
    // Every form but those built on the word less its last letter holds the
    // word, so finding the word itself answers for them.
    for (std::string& form : VariedForms(word_))
        if (form.compare(0, word_.size(), word_) != 0) shortened_.push_back(std::move(form));
}

// Searches for substrings, not whole words. For "make", only forms such as "making" need their own
// search.
bool VariationMatcher::FoundIn(std::string_view text) const {
    if (InStr(text, word_) > 0) return true;
    for (const std::string& form : shortened_)
        if (InStr(text, form) > 0) return true;
    return false;
}

// The compare word itself does not count as its own variation, since every form is longer. Without
// the exception, "news" would match "new".
bool CheckVariations(std::string_view candidate, std::string_view compareWord) {
    if (candidate == "news") return false;
    for (const std::string& form : VariedForms(compareWord))
        if (candidate == form) return true;
    return false;
}

// The order of the forms decides, not the place in the text: for "make" in "makes making" the
// result is "making" at 7.
VariationFind CheckVariations2(std::string_view text, std::string_view compareWord) {
    const std::vector<std::string> forms = VariedForms(compareWord);
    VariationFind find;
    for (const std::string& form : forms) {
        find.Form = form;
        find.Found = InStr(text, form);
        if (find.Found > 0) return find;
    }
    return find; // the last form, compareWord + "s", not present
}
