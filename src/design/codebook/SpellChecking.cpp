/*
 * Walks the question and response texts word by word, stops at spelling problems and writes the
 * corrected texts back. HunspellEngine answers whether a word is right and what it might be; the
 * free functions handle the user's word lists, the options and the order and case of suggestions.
 * A SpellCheckSession is loaded first, then Next is called until it returns false, with an ignore,
 * change or learn call between stops. These share the current problem, the position and the undo
 * list. WriteBack at the end moves the changed texts into Codebook().
 */
#include "design/codebook/SpellChecking.h"

#include <hunspell.hxx>

#include <algorithm>
#include <filesystem>

#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

bool IsLetter(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if (c >= 0xC0) return c != 0xD7 && c != 0xF7;
    return c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F;
}
bool IsWordChar(unsigned char c) {
    return IsLetter(c) || (c >= '0' && c <= '9');
}
// 0x92 is the curly apostrophe of Windows-1252, so both forms of "don't" stay one word.
bool IsApostrophe(unsigned char c) {
    return c == '\'' || c == 0x92;
}
// What joins the parts of an address or domain name ('www.example.com', 'a@b.org').
bool IsAddressJoint(unsigned char c) {
    return c == '.' || c == '@' || c == '/' || c == ':' || c == '_' || c == '-';
}
bool IsUpper(unsigned char c) {
    return UpperCaseChar(static_cast<char>(c)) == static_cast<char>(c) && IsLetter(c);
}

bool IsLower(unsigned char c) {
    return IsLetter(c) && !IsUpper(c);
}
// Two letters or more, all capitals.
bool IsAllCaps(std::string_view word) {
    int letters = 0;
    for (const char ch : word) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Digits and apostrophes are passed over and not counted: "AB1" is all capitals, "V12"
        // with its single letter is not.
        if (!IsLetter(c)) continue;
        if (!IsUpper(c)) return false;
        ++letters;
    }
    return letters > 1;
}
bool StartsUpper(std::string_view word) {
    return !word.empty() && IsUpper(static_cast<unsigned char>(word[0]));
}
bool StartsLower(std::string_view word) {
    return !word.empty() && IsLower(static_cast<unsigned char>(word[0]));
}
std::string WithFirst(std::string text, char (*change)(char)) {
    if (!text.empty()) text[0] = change(text[0]);
    return text;
}

// Letters changed, missing, added or two swapped (optimal string alignment).
size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b, so the
    // first row and column are plain counts of additions and removals.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours swapped cost 1 in place of 2: for "teh" and "the" the last cell takes
            // d[1][1] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// Keeps the callers in Windows-1252: words are converted on the way to Hunspell and back when the
// dictionary is UTF-8, and passed byte for byte otherwise.
class HunspellEngine : public SpellingEngine {
public:
    HunspellEngine(const std::string& aff, const std::string& dic) : hunspell_(aff.c_str(), dic.c_str()) {
        utf8_ = hunspell_.get_dict_encoding() == "UTF-8";
    }
    bool Correct(const std::string& word) override {
        if (accepted_.count(word) != 0) return true;
        return hunspell_.spell(Out(word));
    }
    std::vector<std::string> Suggest(const std::string& word) override {
        std::vector<std::string> result;
        for (const std::string& s : hunspell_.suggest(Out(word))) {
            // A '?' found only after the conversion stands for a character that was lost in it; a
            // suggestion that already had one is kept.
            const std::string back = In(s);
            // A suggestion that the codebook's code page cannot hold is no help.
            if (back.find('?') == std::string::npos || s.find('?') != std::string::npos)
                result.push_back(back);
        }
        return result;
    }
    void Accept(const std::string& word) override {
        accepted_.insert(word);
        // Hunspell's add lasts as long as this engine object; the user's dictionary file is
        // written by AddToUserDictionary.
        hunspell_.add(Out(word));
    }

private:
    std::string Out(const std::string& word) const { return utf8_ ? Cp1252ToUtf8(word) : word; }
    std::string In(const std::string& word) const { return utf8_ ? Utf8ToCp1252(word) : word; }
    Hunspell hunspell_;
    bool utf8_ = true;
    std::set<std::string> accepted_;
};

} // namespace

std::string DictionaryForLanguage(std::string_view dictionaryName) {
    if (dictionaryName == "Spanish") return "es_ES";
    if (dictionaryName == "French") return "fr_FR";
    if (dictionaryName == "British") return "en_GB";
    if (dictionaryName == "German") return "de_DE";
    return "en_US";
}

std::vector<std::string> DictionaryFolders() {
    std::vector<std::string> folders;
    const std::string own = EnvValue("ORVALIS_HUNSPELL_PATH");
    if (!own.empty()) folders.push_back(own);
    folders.push_back("/usr/share/hunspell");
    folders.push_back("/usr/share/myspell/dicts");
    return folders;
}

std::unique_ptr<SpellingEngine> OpenHunspell(const std::string& dictionary, std::string& error) {
    for (const std::string& folder : DictionaryFolders()) {
        const std::string aff = JoinPath(folder, dictionary + ".aff");
        const std::string dic = JoinPath(folder, dictionary + ".dic");
        if (PathExists(aff) && PathExists(dic)) return std::make_unique<HunspellEngine>(aff, dic);
    }
    error = "The spelling dictionary " + dictionary + " is not installed.";
    return nullptr;
}

std::string UserDictionaryFolder() {
    return JoinPath(ConfigFolder(), "dictionaries");
}

std::vector<std::string> UserDictionaryNames(const std::string& folder) {
    std::vector<std::string> names;
    // The folder and an empty standard dictionary are made on first use, so that there is a list
    // to add words to.
    if (!IsDirectory(folder)) MakeDirectories(folder);
    const std::string standard = JoinPath(folder, "userdic.dic");
    if (!PathExists(standard)) ReplaceFile(standard, "");
    // With the error code a folder that cannot be opened gives an empty list, not an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() > 4 && name.ends_with(".dic"))
            names.push_back(name.substr(0, name.size() - 4));
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
std::vector<std::string> UserDictionaryLines(const std::string& folder, const std::string& name) {
    std::vector<std::string> words;
    std::string contents;
    if (!ReadWholeFile(JoinPath(folder, name + ".dic"), contents)) return words;
    size_t from = 0;
    while (from < contents.size()) {
        size_t end = contents.find('\n', from);
        if (end == std::string::npos) end = contents.size();
        std::string word = Trim(std::string_view(contents).substr(from, end - from));
        if (!word.empty() && word.back() == '\r') word.pop_back();
        if (!word.empty()) words.push_back(word);
        from = end + 1;
    }
    return words;
}
} // namespace

std::vector<std::string> ReadUserDictionary(const std::string& folder, const std::string& name) {
    std::vector<std::string> words;
    for (std::string& line : UserDictionaryLines(folder, name))
        if (line.find('=') == std::string::npos) words.push_back(std::move(line));
    return words;
}

// Splits at the first '=': "teh=the" gives the pair teh, the. A line with an empty side is
// dropped.
std::vector<std::pair<std::string, std::string>> ReadUserCorrections(const std::string& folder,
                                                                     const std::string& name) {
    std::vector<std::pair<std::string, std::string>> corrections;
    for (const std::string& line : UserDictionaryLines(folder, name)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string wrong = Trim(std::string_view(line).substr(0, equals));
        std::string right = Trim(std::string_view(line).substr(equals + 1));
        if (!wrong.empty() && !right.empty()) corrections.emplace_back(std::move(wrong), std::move(right));
    }
    return corrections;
}

bool AddToUserDictionary(const std::string& folder, const std::string& name, const std::string& word,
                         std::string& error) {
    // A word list of the user's: one word a line, nothing that could split a line.
    if (word.empty() || word.find_first_of("\r\n/\\") != std::string::npos) {
        error = "This word cannot be added to a dictionary.";
        return false;
    }
    std::string contents;
    ReadWholeFile(JoinPath(folder, name + ".dic"), contents);
    // Without this, a new word would run into an unterminated last line: "cat" and "dog" would
    // become "catdog".
    if (!contents.empty() && contents.back() != '\n') contents += "\n";
    contents += word + "\n";
    const FileResult written = ReplaceFile(JoinPath(folder, name + ".dic"), contents);
    if (!written) error = written.Message;
    return written.Ok;
}

SpellOptions SpellOptionsFromSettings() {
    const SettingsValues& s = Settings();
    SpellOptions options;
    options.CaseSensitive = s.SpellCaseSensitive != 0;
    options.CatchDoubledWords = s.SpellCatchDoubledWords != 0;
    options.IgnoreAllCapsWords = s.SpellIgnoreAllCapsWords != 0;
    options.IgnoreCapitalizedWords = s.SpellIgnoreCapitalizedWords != 0;
    options.IgnoreDomainNames = s.SpellIgnoreDomainNames != 0;
    options.IgnoreMixedCaseWords = s.SpellIgnoreMixedCaseWords != 0;
    options.IgnoreWordsWithDigits = s.SpellIgnoreWordsWithDigits != 0;
    options.AutoCorrect = s.SpellAutoCorrect != 0;
    options.TypographicalSuggestions = s.SpellTypographicalSuggestions != 0;
    options.PhoneticSuggestions = s.SpellPhoneticSuggestions != 0;
    options.SuggestSplitWords = s.SpellSuggestSplitWords != 0;
    return options;
}

void StoreSpellOptions(const SpellOptions& options) {
    SettingsValues& s = Settings();
    const auto flag = [](bool on) -> int16_t { return on ? -1 : 0; };
    s.SpellCaseSensitive = flag(options.CaseSensitive);
    s.SpellCatchDoubledWords = flag(options.CatchDoubledWords);
    s.SpellIgnoreAllCapsWords = flag(options.IgnoreAllCapsWords);
    s.SpellIgnoreCapitalizedWords = flag(options.IgnoreCapitalizedWords);
    s.SpellIgnoreDomainNames = flag(options.IgnoreDomainNames);
    s.SpellIgnoreMixedCaseWords = flag(options.IgnoreMixedCaseWords);
    s.SpellIgnoreWordsWithDigits = flag(options.IgnoreWordsWithDigits);
    s.SpellAutoCorrect = flag(options.AutoCorrect);
    s.SpellTypographicalSuggestions = flag(options.TypographicalSuggestions);
    s.SpellPhoneticSuggestions = flag(options.PhoneticSuggestions);
    s.SpellSuggestSplitWords = flag(options.SuggestSplitWords);
}

// Gives the replacement the case of the word in the text. For the entry teh, the: "Teh" gives
// "The" and "TEH" gives "THE". A word spelled exactly as the entry gets the replacement as it was
// written, so deliberate capitals survive.
std::string MatchCase(const std::string& word, const std::string& original, const std::string& replacement) {
    if (word == original || replacement.empty()) return replacement;
    if (IsAllCaps(word)) return UpperCase(replacement);
    if (StartsUpper(word)) return WithFirst(replacement, UpperCaseChar);
    if (StartsLower(word)) {
        // A lower case word takes capitals off only where the entry's wrong form had them too:
        // with the entry Teh, The the word "teh" gives "the". Otherwise the capitals belong to the
        // replacement itself, as in a name.
        if (IsAllCaps(original) && IsAllCaps(replacement)) return LowerCase(replacement);
        if (StartsUpper(original) && StartsUpper(replacement)) return WithFirst(replacement, LowerCaseChar);
    }
    return replacement;
}

std::vector<std::string> ArrangeSuggestions(const std::string& word, const std::vector<std::string>& engine,
                                            const SpellOptions& options) {
    std::vector<std::string> result;
    const bool allCaps = IsAllCaps(word);
    const bool capital = StartsUpper(word);
    const bool wordSplit = word.find_first_of(" -") != std::string::npos;
    const std::string lowerWord = LowerCase(word);
    const std::string wordKey = SoundKey(word);
    // With neither kind asked for the engine's own choice stands: a list
    // left with its far guesses only would help nobody.
    const bool choosing = options.TypographicalSuggestions || options.PhoneticSuggestions;
    for (const std::string& given : engine) {
        // The case is matched before the duplicate test, so for "Teh" the guesses "the" and "The"
        // end up as one entry.
        std::string s = allCaps ? UpperCase(given) : capital ? WithFirst(given, UpperCaseChar) : given;
        if (s.empty() || s == word || std::find(result.begin(), result.end(), s) != result.end()) continue;
        std::string joined;
        for (const char c : s)
            if (c != ' ' && c != '-') joined += c;
        // The split test has to come first: "a lot" for "alot" is also only one edit away and
        // would otherwise follow TypographicalSuggestions. Up to two edits count as a typing slip,
        // and only what is further away is compared by sound.
        bool wanted = true;
        if (!wordSplit && joined.size() != s.size() && LowerCase(joined) == lowerWord)
            wanted = options.SuggestSplitWords;
        else if (!choosing)
            wanted = true;
        else if (EditDistance(LowerCase(s), lowerWord) <= 2)
            wanted = options.TypographicalSuggestions;
        else if (SoundKey(s) == wordKey)
            wanted = options.PhoneticSuggestions;
        // The engine's other guesses are always listed.
        if (wanted) result.push_back(std::move(s));
    }
    return result;
}

// Reduces a word to a rough key of how it sounds in English, so that spellings far apart can still
// match: "phone" and "fone" both give "fn", "knight" and "night" both give "nt".
std::string SoundKey(std::string_view word) {
    std::string s;
    for (const char c : LowerCase(word))
        if (IsLetter(static_cast<unsigned char>(c))) s += c;
    const auto at = [&s](size_t i) { return i < s.size() ? s[i] : '\0'; };
    const auto soft = [](char c) { return c == 'e' || c == 'i' || c == 'y'; };
    const auto vowel = [](char c) { return std::string_view("aeiouy").find(c) != std::string_view::npos; };
    std::string key;
    // Each branch moves i on by the letters it used up. The groups are tested before their single
    // letters, or "ph" would give a p and a dropped h.
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        const char next = at(i + 1);
        if (c == 'p' && next == 'h') {
            key += 'f';
            i += 2;
        } else if (c == 'g' && next == 'h') {
            if (i + 2 == s.size()) key += 'f'; // "enough"
            i += 2;
        } else if (c == 's' && next == 'c' && at(i + 2) == 'h') {
            key += "sk";
            i += 3;
        } else if (c == 'c' && next == 'k') {
            key += 'k';
            i += 2;
        } else if (c == 'c') {
            key += soft(next) ? 's' : 'k';
            ++i;
        } else if (c == 'q') {
            key += 'k';
            i += next == 'u' ? 2 : 1;
        } else if (c == 'x') {
            key += "ks";
            ++i;
        } else if (c == 'z') {
            key += 's';
            ++i;
        } else if (c == 'd' && next == 'g' && soft(at(i + 2))) {
            // The vowel after "dg" is left for the next pass, which drops it: "edge" gives "aj".
            key += 'j';
            i += 2;
        } else if (i == 0 && ((c == 'w' && next == 'r') || (c == 'k' && next == 'n'))) {
            key += next;
            i += 2;
        } else if (vowel(c)) {
            if (i == 0) key += 'a'; // every opening vowel sounds alike here
            ++i;
        } else if ((c == 'h' || c == 'w') && i > 0) {
            ++i;
        } else {
            key += c;
            ++i;
        }
    }
    // Repeats are joined after the vowels are gone, which also merges letters that had a vowel
    // between them: "banana" gives "bn".
    std::string collapsed;
    for (const char c : key)
        if (collapsed.empty() || collapsed.back() != c) collapsed += c;
    return collapsed;
}

SpellCheckSession::SpellCheckSession(SpellingEngine& engine, const SpellOptions& options)
    : engine_(engine), options_(options) {}

void SpellCheckSession::LoadCodebookTexts() {
    const CodebookTables& cb = Codebook();
    std::vector<SpellText> texts;
    for (int i = 1; i <= cb.VarCount && i < kCodebookTableSize; ++i) {
        // Two entries per variable, question then responses. Original keeps the stored form with
        // its markers; offsets count in Text, which has real line breaks.
        for (const bool responses : {false, true}) {
            SpellText text;
            text.Variable = static_cast<int16_t>(i);
            text.Responses = responses;
            text.Original = responses ? cb.VarResponses[i] : cb.VarQuestions[i];
            text.Text = text.Original;
            MarkersToLineBreaks(text.Text);
            texts.push_back(std::move(text));
        }
    }
    LoadTexts(std::move(texts));
}

// Resets the position, the current problem and the undo list. Ignored words, Change All entries
// and corrections are not cleared and go on applying to the new texts.
void SpellCheckSession::LoadTexts(std::vector<SpellText> texts) {
    texts_ = std::move(texts);
    textIndex_ = 0;
    offset_ = 0;
    finished_ = false;
    problem_ = {};
    undo_.clear();
    noAutoCorrectAt_ = {kNoPosition, kNoPosition};
}

// The form under which ignored and Change All words are stored and looked up; both sides must use
// it or entries would be missed.
std::string SpellCheckSession::Key(const std::string& word) const {
    return options_.CaseSensitive ? word : UpperCase(word);
}

void SpellCheckSession::AddCorrection(const std::string& wrong, const std::string& right) {
    if (wrong.empty() || right.empty()) return;
    // Keyed in capitals even for a case-sensitive check; the pair keeps the original spelling,
    // which Next then compares. A later entry for the same word replaces the earlier one.
    corrections_[UpperCase(wrong)] = {wrong, right};
}

std::string SpellCheckSession::CaseFor(const std::string& word, const std::string& original,
                                       const std::string& right) {
    // For the entry Amercia, America and the word "amercia", MatchCase gives "america"; when the
    // dictionary knows only "America", that is returned.
    const std::string matched = MatchCase(word, original, right);
    // A name keeps its capital even where the word it replaces had none.
    if (matched != right && LowerCase(matched) == LowerCase(right) && !engine_.Correct(matched) &&
        engine_.Correct(right))
        return right;
    return matched;
}

// Tries lower case, then a single leading capital, then an engine suggestion that differs only in
// case, such as "McDonald". The suggestions come last because they are the costlier question. An
// empty result means that capitals alone do not explain the word.
std::string SpellCheckSession::CapitalizedForm(const std::string& word) {
    for (const std::string& form : {LowerCase(word), WithFirst(LowerCase(word), UpperCaseChar)})
        if (form != word && engine_.Correct(form)) return form;
    for (const std::string& s : EngineSuggestions(word))
        if (s != word && LowerCase(s) == LowerCase(word)) return s;
    return {};
}

// Returns true with problem_ filled at the next stop, or false with finished_ set once the texts
// run out. For each word the tests run in a fixed order: doubled, Change All, ignored, correction
// list, the options' exemptions, then the dictionary. The earlier ones win, so a listed correction
// applies even to a word that the dictionary knows. Automatic replacements are made on the way
// without a stop.
bool SpellCheckSession::Next() {
    problem_ = {};
    while (textIndex_ < texts_.size()) {
        const std::string& text = texts_[textIndex_].Text;
        size_t p = offset_;
        while (p < text.size() && !IsWordChar(static_cast<unsigned char>(text[p])))
            ++p;
        if (p >= text.size()) {
            ++textIndex_;
            offset_ = 0;
            continue;
        }
        // The word: letters and digits, apostrophes inside; an address or
        // domain name runs on over its joints.
        size_t end = p;
        bool address = false;
        while (end < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[end]);
            // A joint or apostrophe counts only with a word character right after it, so a closing
            // quote or a full stop stays outside the word.
            const bool inside =
                end + 1 < text.size() && IsWordChar(static_cast<unsigned char>(text[end + 1]));
            if (IsWordChar(c))
                ++end;
            else if (IsApostrophe(c) && inside)
                ++end;
            else if (IsAddressJoint(c) && inside && c != '-' && c != '_') {
                // From here on '-' and '_' belong to the word too. Without an address they end it:
                // "well-known" is checked as two words, while "a.b-c" stays whole.
                address = true;
                ++end;
            } else if ((c == '-' || c == '_') && inside && address)
                ++end;
            else
                break;
        }
        const std::string word = text.substr(p, end - p);
        // Set before the tests, so that each continue below resumes after this word.
        offset_ = end;
        if (address && options_.IgnoreDomainNames) continue;

        // The same word twice in a row, with blanks between.
        if (options_.CatchDoubledWords) {
            // q goes back to the end of the previous word, and s below to its start. In "the the"
            // the second word has p = 4, q = 3 and s = 0. Only blanks are stepped over, so a
            // repeat across a line break or a comma is not reported.
            size_t q = p;
            while (q > 0 && text[q - 1] == ' ')
                --q;
            if (q < p && q > 0) {
                size_t s = q;
                while (s > 0 && (IsWordChar(static_cast<unsigned char>(text[s - 1])) ||
                                 IsApostrophe(static_cast<unsigned char>(text[s - 1]))))
                    --s;
                // Compared without case, so "The the" is caught. A previous part that follows an
                // address joint is only the tail of a longer word and does not count.
                if (UpperCase(text.substr(s, q - s)) == UpperCase(word) &&
                    (s == 0 || !IsAddressJoint(static_cast<unsigned char>(text[s - 1])))) {
                    problem_ = {SpellProblemKind::DoubledWord, textIndex_, p, word, {}};
                    return true;
                }
            }
        }
        const auto changed = changeAll_.find(Key(word));
        if (changed != changeAll_.end()) {
            const std::string with = options_.CaseSensitive
                                         ? changed->second.Right
                                         : CaseFor(word, changed->second.Original, changed->second.Right);
            Replace(textIndex_, p, word.size(), with, false);
            // Going on behind the replacement keeps it from being checked or replaced again, which
            // could loop when it contains the old word.
            offset_ = p + with.size();
            continue;
        }
        if (ignored_.count(Key(word)) != 0) continue;

        // A correction list entry matches in any case unless the check is
        // case sensitive; its replacement takes the word's case.
        auto correction = corrections_.find(UpperCase(word));
        if (correction != corrections_.end() && options_.CaseSensitive && correction->second.Original != word)
            correction = corrections_.end();
        if (correction != corrections_.end()) {
            const std::string with = CaseFor(word, correction->second.Original, correction->second.Right);
            if (with != word) {
                // A correction just taken back is offered, not made again.
                const bool undone = noAutoCorrectAt_ == std::make_pair(textIndex_, p);
                // The mark is used up at the first listed correction met after the undo, so later
                // ones are made automatically again.
                noAutoCorrectAt_ = {kNoPosition, kNoPosition};
                if (options_.AutoCorrect && !undone) {
                    Replace(textIndex_, p, word.size(), with, false);
                    // Replace has just pushed this entry; the mark lets Undo hold back the
                    // automatic correction at this place.
                    undo_.back().Corrected = true;
                    offset_ = p + with.size();
                    continue;
                }
                problem_ = {SpellProblemKind::ConditionalChange, textIndex_, p, word, with};
                return true;
            }
        }

        const bool digits =
            std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
        // A word without any letter, such as "2024", is passed over whatever the options say;
        // "V12" needs an option for that.
        if (digits && (options_.IgnoreWordsWithDigits ||
                       std::all_of(word.begin(), word.end(), [](char c) { return !IsLetter(c); })))
            continue;
        // Digits do not spoil allCaps, so "V12" counts as capitals here. mixed means a capital
        // right after a small letter, as in "McDonald"; "HEllo" is not mixed.
        bool allCaps = word.size() > 1;
        bool mixed = false;
        for (size_t k = 0; k < word.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(word[k]);
            if (!IsLetter(c)) continue;
            if (!IsUpper(c))
                allCaps = false;
            else if (k > 0 && IsLetter(static_cast<unsigned char>(word[k - 1])) &&
                     !IsUpper(static_cast<unsigned char>(word[k - 1])))
                mixed = true;
        }
        if (allCaps && options_.IgnoreAllCapsWords) continue;
        if (!allCaps && IsUpper(static_cast<unsigned char>(word[0])) && options_.IgnoreCapitalizedWords)
            continue;
        if (mixed && !allCaps && options_.IgnoreMixedCaseWords) continue;
        if (engine_.Correct(word)) continue;
        if (!digits) {
            // Known to the dictionary, but with other capitals ("monday", "mcdonald").
            std::string form = CapitalizedForm(word);
            if (!form.empty()) {
                problem_ = {SpellProblemKind::Capitalization, textIndex_, p, word, std::move(form)};
                return true;
            }
        }
        SpellProblemKind kind = SpellProblemKind::Misspelled;
        if (digits)
            kind = SpellProblemKind::WordWithDigits;
        else if (mixed && !allCaps)
            kind = SpellProblemKind::MixedCase;
        problem_ = {kind, textIndex_, p, word, {}};
        return true;
    }
    finished_ = true;
    return false;
}

void SpellCheckSession::Replace(size_t textIndex, size_t offset, size_t length, const std::string& with,
                                bool grouped) {
    std::string& text = texts_[textIndex].Text;
    // The old characters are saved before they are overwritten. Later edits are undone first,
    // which keeps each stored offset right for the text at that moment.
    undo_.push_back({textIndex, offset, text.substr(offset, length), with, grouped});
    text.replace(offset, length, with);
}

void SpellCheckSession::IgnoreOnce() {
    if (problem_.Kind == SpellProblemKind::None) return;
    offset_ = problem_.Offset + problem_.Word.size();
}

void SpellCheckSession::IgnoreAll() {
    if (problem_.Kind == SpellProblemKind::None) return;
    // Next tests for doubled words before it looks at ignored_, so an entry would not silence the
    // repeat but would hide the word from the spelling check.
    if (problem_.Kind != SpellProblemKind::DoubledWord) ignored_.insert(Key(problem_.Word));
    offset_ = problem_.Offset + problem_.Word.size();
}

void SpellCheckSession::Change(const std::string& replacement) {
    if (problem_.Kind == SpellProblemKind::None) return;
    size_t start = problem_.Offset;
    size_t length = problem_.Word.size();
    if (replacement.empty()) {
        // A deleted word takes the blanks before it along.
        const std::string& text = texts_[problem_.TextIndex].Text;
        // Deleting the second word of "the the cat" moves start from 4 to 3 and length from 3 to
        // 4, which leaves "the cat".
        while (start > 0 && text[start - 1] == ' ') {
            --start;
            ++length;
        }
    }
    Replace(problem_.TextIndex, start, length, replacement, false);
    // The position goes behind the replacement, which is not checked itself. problem_ still
    // describes the old word, so Next has to run before another change.
    textIndex_ = problem_.TextIndex;
    offset_ = start + replacement.size();
}

void SpellCheckSession::ChangeAll(const std::string& replacement) {
    if (problem_.Kind == SpellProblemKind::None || replacement.empty()) return;
    // Only this place changes now; Next replaces later occurrences as it reaches them. The word is
    // kept as found, so that CaseFor can compare cases.
    changeAll_[Key(problem_.Word)] = {problem_.Word, replacement};
    Change(replacement);
}

void SpellCheckSession::Learn() {
    if (problem_.Kind == SpellProblemKind::None) return;
    engine_.Accept(problem_.Word);
    // The learned word may now be a suggestion itself, so the kept list is no longer valid.
    suggestedKnown_ = false;
    offset_ = problem_.Offset + problem_.Word.size();
}

void SpellCheckSession::Undo() {
    while (!undo_.empty()) {
        const Edit edit = undo_.back();
        undo_.pop_back();
        std::string& text = texts_[edit.TextIndex].Text;
        text.replace(edit.Offset, edit.Inserted.size(), edit.Removed);
        // The position returns to the restored word, so that Next looks at it again.
        textIndex_ = edit.TextIndex;
        offset_ = edit.Offset;
        // A word changed by "Change All" is looked at again, not changed again.
        const auto all = changeAll_.find(Key(edit.Removed));
        // The inserted text is compared too, so undoing some other change of the same word leaves
        // the rule in place.
        if (all != changeAll_.end() && Key(all->second.Right) == Key(edit.Inserted)) changeAll_.erase(all);
        if (edit.Corrected) noAutoCorrectAt_ = {edit.TextIndex, edit.Offset};
        if (!edit.Grouped) break;
    }
    finished_ = false;
    problem_ = {};
}

std::vector<std::string> SpellCheckSession::Suggestions() {
    if (problem_.Kind == SpellProblemKind::None || problem_.Kind == SpellProblemKind::DoubledWord) return {};
    return ArrangeSuggestions(problem_.Word, EngineSuggestions(problem_.Word), options_);
}

const std::vector<std::string>& SpellCheckSession::EngineSuggestions(const std::string& word) {
    // The check asks for them to find a word's capitals; the list shows the same ones.
    if (!suggestedKnown_ || suggestedFor_ != word) {
        suggested_ = engine_.Suggest(word);
        suggestedFor_ = word;
        suggestedKnown_ = true;
    }
    return suggested_;
}

int SpellCheckSession::WriteBack() const {
    CodebookTables& cb = Codebook();
    int written = 0;
    for (const SpellText& text : texts_) {
        // The pair goes first; replacing the lone LF first would leave a CR before each mark.
        std::string stored = ReplaceAll(text.Text, "\r\n", "^^");
        stored = ReplaceAll(stored, "\n", "^^");
        // The stored text is converted as on loading, so that the marker conversion alone does not
        // count as a change.
        std::string before = text.Original;
        MarkersToLineBreaks(before);
        // Only what the check changed is written; every other text keeps its form.
        if (before == text.Text) continue;
        // A number beyond VarCount, as after variables were removed since loading, has no entry to
        // write to.
        if (text.Variable < 1 || text.Variable > cb.VarCount) continue;
        stored = Trim(stored);
        (text.Responses ? cb.VarResponses : cb.VarQuestions)[text.Variable] = stored;
        ++written;
    }
    cb.CodebookChanged = -1;
    return written;
}
