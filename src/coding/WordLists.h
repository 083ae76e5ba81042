#pragma once
// The word rules of open-ended coding: cleaning an answer, the exclusion and
// modifier lists (Exclude.txt, MODIFY.TXT in the study folder), removing
// excluded words and phrases from an answer, joining modifiers to the next
// word, and the test for English variations of a word. Text is single-byte
// (Windows-1252) throughout; words compare byte by byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/SafeFile.h"

// One word list as the coder holds it: lower-case entries, room for the
// file's lines plus 200. Loaded is false when the file existed but could not
// be read (or was too long); such a list is never written back, so a file
// the coder could not read is not replaced by the little it holds.
struct WordList {
    std::string Path;
    std::vector<std::string> Words;
    int Capacity = 200;
    bool Loaded = true;
};

// Reads `path` into a list; every line is copied unchanged to `backupPath`
// when the file has at least one line. A missing file gives an empty list.
// When `defaultCopy` is given and `path` does not exist, it is copied there
// first (the program folder's Exclude.txt).
WordList LoadWordList(const std::string& path, const std::string& backupPath,
                      const std::string& defaultCopy = {});

// Writes the list sorted by character code, each word once, one per line;
// an empty list, or one that failed to load, leaves its file unchanged.
FileResult SaveWordList(const WordList& list);

// Lower case; "re-" loses its hyphen; the marks of codes 33 to 64 (but the
// apostrophe), 91 to 95 and Chr(0) become blanks.
void PurifyVerb(std::string& response);

// Cuts every whole-word (or whole-phrase) occurrence of each entry out of
// `response`, which comes back with one blank at each end.
void EliminateExclusions(std::string& response, const std::vector<std::string>& exclusions);

// The blank after each modifier becomes Chr(0), so the modifier and the next
// word split as one word.
void JoinModifierWords(std::string& response, const std::vector<std::string>& modifiers);

// A final "ies" becomes "y"; then a final "es" loses its "s".
std::string NormaliseCompareWord(std::string word);

// True when `candidate` is a known variation of `compareWord` ("news" never is).
bool CheckVariations(std::string_view candidate, std::string_view compareWord);

// The first varied form of `compareWord` in `text` (tried in the table's
// order, as plain substrings): its 1-based position (0 when none) and the
// form; when none is found the form is compareWord + "s".
struct VariationFind {
    int64_t Found = 0;
    std::string Form;
};
VariationFind CheckVariations2(std::string_view text, std::string_view compareWord);

// The varied forms of `compareWord` in the order the search tries them.
std::vector<std::string> VariedForms(std::string_view compareWord);

// Whether `text` holds `compareWord` or one of its varied forms: what coding
// a record asks, with the forms of the search made once for many records.
class VariationMatcher {
public:
    explicit VariationMatcher(std::string compareWord);
    bool FoundIn(std::string_view text) const;

private:
    std::string word_;
    std::vector<std::string> shortened_; // the forms that do not hold the word itself
};

// 1-based position of `what` in `text` (0 when absent; an empty `what` is
// found at 1 in any non-empty text).
int64_t InStr(std::string_view text, std::string_view what);
