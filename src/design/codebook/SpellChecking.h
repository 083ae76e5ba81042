#pragma once
// Spelling of the codebook's question and value-label texts, with Hunspell and
// the system's dictionaries. Each text is checked on its own, and when the
// check ends only the texts that changed are written back to the codebook.
// User dictionaries are plain word lists (one word a line) in the
// "dictionaries" folder of the user's configuration folder; a line
// "wrong=right" is a correction instead of a word.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The spelling engine: one main dictionary (language) plus the words of the
// user dictionaries. Words are Windows-1252 bytes.
class SpellingEngine {
public:
    virtual ~SpellingEngine() = default;
    virtual bool Correct(const std::string& word) = 0;
    virtual std::vector<std::string> Suggest(const std::string& word) = 0;
    // Accepts the word from now on (without writing any file).
    virtual void Accept(const std::string& word) = 0;
};

// The Hunspell dictionary for a DictionaryName setting: "Spanish" es_ES,
// "French" fr_FR, "British" en_GB, "German" de_DE, anything else en_US.
std::string DictionaryForLanguage(std::string_view dictionaryName);
// Folders searched for <name>.aff/.dic (ORVALIS_HUNSPELL_PATH first, when set).
std::vector<std::string> DictionaryFolders();
// Hunspell on the named dictionary; null (with `error` set) when its files are missing.
std::unique_ptr<SpellingEngine> OpenHunspell(const std::string& dictionary, std::string& error);

// The user dictionaries: every "*.dic" file of the folder, sorted; the folder
// and "userdic.dic" are made when there is none.
std::string UserDictionaryFolder();
std::vector<std::string> UserDictionaryNames(const std::string& folder);
// The words of a user dictionary (its correction lines left out).
std::vector<std::string> ReadUserDictionary(const std::string& folder, const std::string& name);
// The "wrong=right" lines of a user dictionary, in file order.
std::vector<std::pair<std::string, std::string>> ReadUserCorrections(const std::string& folder,
                                                                     const std::string& name);
// Appends the word to the named user dictionary; false with `error` on failure.
bool AddToUserDictionary(const std::string& folder, const std::string& name, const std::string& word,
                         std::string& error);

struct SpellOptions {
    bool CaseSensitive = false; // "Ignore All" and "Change All" match the case too
    bool CatchDoubledWords = true;
    bool IgnoreAllCapsWords = true;
    bool IgnoreCapitalizedWords = false;
    bool IgnoreDomainNames = true;
    bool IgnoreMixedCaseWords = false;
    bool IgnoreWordsWithDigits = true;
    // A word of a correction list is changed on the way; off, it is shown
    // as "Consider changing:" with its correction proposed.
    bool AutoCorrect = false;
    // Which of the engine's suggestions are listed: near misses (a slip of
    // up to two letters), words that sound alike, and the word split in two.
    // With neither of the first two on, the engine's list is not sifted.
    bool TypographicalSuggestions = true;
    bool PhoneticSuggestions = false;
    bool SuggestSplitWords = true;
};
// The options as the Spell... settings hold them, and back.
SpellOptions SpellOptionsFromSettings();
void StoreSpellOptions(const SpellOptions& options);

enum class SpellProblemKind {
    None,
    Misspelled,
    WordWithDigits,
    MixedCase,
    Capitalization,    // the dictionary knows the word only with other capitals
    ConditionalChange, // the word is on a correction list
    DoubledWord
};

// The replacement written in the case of the word it replaces: "TEH" takes
// "THE", "Teh" takes "The". `original` is the word the replacement was given
// for; a capital the replacement took from it is dropped for a lower-case word.
std::string MatchCase(const std::string& word, const std::string& original, const std::string& replacement);
// The engine's suggestions for the word as the list shows them: in the word's
// case, without repeats or the word itself, and only the kinds the options ask for.
std::vector<std::string> ArrangeSuggestions(const std::string& word, const std::vector<std::string>& engine,
                                            const SpellOptions& options);
// A key under which words that sound alike (in English spelling) agree: "enuff" and "enough".
std::string SoundKey(std::string_view word);

// One text of the codebook: variable n's question or value labels, with line
// breaks as CR LF while it is checked.
struct SpellText {
    int16_t Variable = 0;
    bool Responses = false;
    std::string Original;
    std::string Text;
};

struct SpellProblem {
    SpellProblemKind Kind = SpellProblemKind::None;
    size_t TextIndex = 0;
    size_t Offset = 0; // in Texts()[TextIndex].Text
    std::string Word;
    std::string Replacement; // proposed by the check itself (capitals, corrections)
};

class SpellCheckSession {
public:
    SpellCheckSession(SpellingEngine& engine, const SpellOptions& options);

    // The questions and value labels of variables 1..VarCount.
    void LoadCodebookTexts();
    void LoadTexts(std::vector<SpellText> texts);
    const std::vector<SpellText>& Texts() const { return texts_; }
    // The words still to come are looked at under these.
    void SetOptions(const SpellOptions& options) { options_ = options; }
    // A correction list entry: `wrong` (in any case unless the check is case
    // sensitive) is to be `right`.
    void AddCorrection(const std::string& wrong, const std::string& right);

    // Moves to the next problem word; false at the end of the last text.
    bool Next();
    bool Finished() const { return finished_; }
    const SpellProblem& Problem() const { return problem_; }

    void IgnoreOnce();
    void IgnoreAll();
    // Replaces the problem word; an empty replacement deletes it (with the
    // blank before it, for a doubled word).
    void Change(const std::string& replacement);
    void ChangeAll(const std::string& replacement);
    // Accepts the problem word from now on (the caller keeps it in a user dictionary).
    void Learn();
    bool CanUndo() const { return !undo_.empty(); }
    // Takes back the last change; the checking goes on from there.
    void Undo();
    std::vector<std::string> Suggestions();

    // Writes the texts that changed back into the codebook tables (line
    // breaks as "^^", trimmed); returns how many.
    int WriteBack() const;

private:
    struct Edit {
        size_t TextIndex = 0;
        size_t Offset = 0;
        std::string Removed;
        std::string Inserted;
        bool Grouped = false;   // undone together with the edit before it
        bool Corrected = false; // made from a correction list on the way
    };
    static constexpr size_t kNoPosition = static_cast<size_t>(-1);
    void Replace(size_t textIndex, size_t offset, size_t length, const std::string& with, bool grouped);
    std::string Key(const std::string& word) const;
    // The replacement for a word given for `original`, in the word's case.
    std::string CaseFor(const std::string& word, const std::string& original, const std::string& right);
    std::string CapitalizedForm(const std::string& word);
    const std::vector<std::string>& EngineSuggestions(const std::string& word);

    struct Correction {
        std::string Original;
        std::string Right;
    };

    SpellingEngine& engine_;
    SpellOptions options_;
    std::vector<SpellText> texts_;
    SpellProblem problem_;
    size_t textIndex_ = 0;
    size_t offset_ = 0;
    bool finished_ = false;
    std::set<std::string> ignored_;
    std::map<std::string, Correction> changeAll_;
    std::map<std::string, Correction> corrections_;
    std::vector<Edit> undo_;
    std::pair<size_t, size_t> noAutoCorrectAt_{kNoPosition, kNoPosition};
    std::string suggestedFor_;
    std::vector<std::string> suggested_;
    bool suggestedKnown_ = false;
};
