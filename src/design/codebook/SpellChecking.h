#pragma once
// Spelling of the codebook's question and value-label texts, with Hunspell and
// the system's dictionaries. Each text is checked on its own, and when the
// check ends only the texts that changed are written back to the codebook.
// User dictionaries are plain word lists (one word a line) in the
// "dictionaries" folder of the user's configuration folder.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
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
std::vector<std::string> ReadUserDictionary(const std::string& folder, const std::string& name);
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
};
// The options as the Spell... settings hold them, and back.
SpellOptions SpellOptionsFromSettings();
void StoreSpellOptions(const SpellOptions& options);

enum class SpellProblemKind { None, Misspelled, WordWithDigits, MixedCase, DoubledWord };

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
        bool Grouped = false; // undone together with the edit before it
    };
    void Replace(size_t textIndex, size_t offset, size_t length, const std::string& with, bool grouped);
    std::string Key(const std::string& word) const;

    SpellingEngine& engine_;
    SpellOptions options_;
    std::vector<SpellText> texts_;
    SpellProblem problem_;
    size_t textIndex_ = 0;
    size_t offset_ = 0;
    bool finished_ = false;
    std::set<std::string> ignored_;
    std::map<std::string, std::string> changeAll_;
    std::vector<Edit> undo_;
};
