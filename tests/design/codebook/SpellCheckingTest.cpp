// Spelling of the codebook texts with Hunspell's en_US dictionary.

#include <gtest/gtest.h>

#include "CodebookSetup.h"
#include "design/codebook/SpellChecking.h"
#include "startup/Settings.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Gives each test its own engine, opened anew in SetUp, so a word one test accepts is not known to
// the next. The default options held here are passed unchanged to the sessions that do not need
// special settings.
class SpellCheckingTest : public CodebookStateTest {
protected:
    void SetUp() override {
        std::string error;
        engine = OpenHunspell("en_US", error);
        // A fatal failure in SetUp keeps gtest from running the test body, so the bodies can use
        // *engine without a null check of their own.
        ASSERT_NE(engine, nullptr) << error;
    }
    std::unique_ptr<SpellingEngine> engine;
    SpellOptions options;
};

TEST_F(SpellCheckingTest, FindsSuggestsChangesAndWritesBackOnlyChangedTexts) {
    BuildCodebook({{"Q1", "N1", "1=Yess^^2=No^^"}, {"Q2", "N1"}, {"Q3", "N1"}});
    CodebookTables& cb = Codebook();
    // The double blank counts in the offset: "yuo" starts at 13, behind "How old", two blanks,
    // "are" and one more blank. It must also survive the correction, so a change may replace only
    // the word itself.
    cb.VarQuestions[1] = "How old  are yuo?";
    cb.VarQuestions[2] = "Is the the sky blue?";
    cb.VarQuestions[3] = "  Untouched  text  ";
    // Cleared after the tables are filled, so that the -1 seen at the end can only come from
    // WriteBack.
    cb.CodebookChanged = 0;
    SpellCheckSession session(*engine, options);
    session.LoadCodebookTexts();

    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Kind, SpellProblemKind::Misspelled);
    EXPECT_EQ(session.Problem().Word, "yuo");
    EXPECT_EQ(session.Problem().Offset, 13u);
    const std::vector<std::string> suggestions = session.Suggestions();
    ASSERT_FALSE(suggestions.empty());
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "you"), suggestions.end());
    session.Change("you");

    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Word, "Yess");
    // Texts are visited variable by variable, the question first and then the value labels. Index
    // 0 is the question of Q1 and index 1 its labels, which is why "Yess" comes before the doubled
    // "the" of Q2.
    EXPECT_EQ(session.Problem().TextIndex, 1u);
    session.Change("Yes");

    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Kind, SpellProblemKind::DoubledWord);
    EXPECT_EQ(session.Problem().Word, "the");
    session.Change(""); // deleted with the blank before it

    EXPECT_FALSE(session.Next());
    EXPECT_TRUE(session.Finished());
    // The three are the question and labels of Q1 and the question of Q2. The question of Q3 was
    // looked at but not changed, so it does not count.
    EXPECT_EQ(session.WriteBack(), 3);
    EXPECT_EQ(cb.VarQuestions[1], "How old  are you?");
    EXPECT_EQ(cb.VarResponses[1], "1=Yes^^2=No^^");
    EXPECT_EQ(cb.VarQuestions[2], "Is the sky blue?");
    // Not changed, not rewritten: the blanks stay.
    EXPECT_EQ(cb.VarQuestions[3], "  Untouched  text  ");
    EXPECT_EQ(cb.CodebookChanged, -1);
}

TEST_F(SpellCheckingTest, IgnoreAllChangeAllAndUndo) {
    BuildCodebook({{"Q1", "N1"}, {"Q2", "N1"}});
    // The first word is capitalised and the third is not, so one ChangeAll has to match both
    // spellings and still give each its own case.
    Codebook().VarQuestions[1] = "Teh recieve teh";
    Codebook().VarQuestions[2] = "recieve Teh www.exampel.com";
    SpellCheckSession session(*engine, options);
    session.LoadCodebookTexts();

    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Word, "Teh");
    // Changes the word at hand and also keeps the pair for the rest of the session. Later matches
    // are changed inside Next without a stop.
    session.ChangeAll("The");
    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Word, "recieve");
    session.IgnoreAll();
    // The later "teh" and "Teh" are changed on the way; "recieve" is ignored;
    // the domain name is passed over.
    EXPECT_FALSE(session.Next());
    // The word changed on the way keeps its own case.
    EXPECT_EQ(session.Texts()[0].Text, "The recieve the");
    // Index 2 is the question of the second variable: a variable without value labels still takes
    // up its label slot at index 1.
    EXPECT_EQ(session.Texts()[2].Text, "recieve The www.exampel.com");

    ASSERT_TRUE(session.CanUndo());
    // The latest change is the one made automatically in the second question, not the ChangeAll
    // the user asked for, so only that single word is taken back.
    session.Undo(); // the "Teh" of the second question is back, and looked at again
    EXPECT_EQ(session.Texts()[2].Text, "recieve Teh www.exampel.com");
    // The pair from ChangeAll must not be applied again to a word just undone, or Undo would have
    // no lasting effect. Next therefore stops at it and leaves the decision to the user.
    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Word, "Teh");
    EXPECT_EQ(session.Problem().TextIndex, 2u);
    session.IgnoreOnce();
    EXPECT_FALSE(session.Next());
}

TEST_F(SpellCheckingTest, OptionsDecideWhichWordsAreLookedAt) {
    BuildCodebook({{"Q1", "N1"}});
    // One word for each option: all capitals, a digit, mixed case, and a capitalised unknown word.
    // With the defaults the first two are passed over and the last two are reported.
    Codebook().VarQuestions[1] = "ZZQX abc1 McDonaldz Xyzzy";
    SpellCheckSession quiet(*engine, options);
    quiet.LoadCodebookTexts();
    ASSERT_TRUE(quiet.Next());
    EXPECT_EQ(quiet.Problem().Kind, SpellProblemKind::MixedCase);
    EXPECT_EQ(quiet.Problem().Word, "McDonaldz");
    quiet.IgnoreOnce();
    ASSERT_TRUE(quiet.Next());
    EXPECT_EQ(quiet.Problem().Word, "Xyzzy");

    SpellOptions strict;
    // The four settings are the reverse of the defaults, so the two words reported above are now
    // skipped and the two skipped ones are reported. Ignoring "abc1" must therefore bring the
    // session to its end.
    strict.IgnoreAllCapsWords = false;
    strict.IgnoreWordsWithDigits = false;
    strict.IgnoreMixedCaseWords = true;
    strict.IgnoreCapitalizedWords = true;
    SpellCheckSession session(*engine, strict);
    session.LoadCodebookTexts();
    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Word, "ZZQX");
    session.IgnoreOnce();
    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Kind, SpellProblemKind::WordWithDigits);
    session.IgnoreOnce();
    EXPECT_FALSE(session.Next());
}

TEST_F(SpellCheckingTest, UserDictionariesArePlainWordLists) {
    TempDir dir;
    const std::string folder = dir.File("dictionaries");
    // Nothing has been written to the folder yet, and "userdic" is listed all the same, so a
    // caller has a dictionary to add to from the start.
    EXPECT_EQ(UserDictionaryNames(folder), (std::vector<std::string>{"userdic"}));
    std::string error;
    EXPECT_TRUE(AddToUserDictionary(folder, "userdic", "Orvalis", error)) << error;
    EXPECT_TRUE(AddToUserDictionary(folder, "userdic", "Zorbly", error)) << error;
    // The list holds one entry to a line, so a word with a line break in it would be read back as
    // two. It is refused, and the read below shows that neither half was stored.
    EXPECT_FALSE(AddToUserDictionary(folder, "userdic", "two\nlines", error));
    EXPECT_EQ(ReadUserDictionary(folder, "userdic"), (std::vector<std::string>{"Orvalis", "Zorbly"}));

    // Adding a word to the dictionary file does not teach it to an engine that is already open.
    // Accept does that, so code that adds a word has to do both for it to count at once.
    EXPECT_FALSE(engine->Correct("Zorbly"));
    engine->Accept("Zorbly");
    EXPECT_TRUE(engine->Correct("Zorbly"));
    EXPECT_EQ(DictionaryForLanguage("German"), "de_DE");
    // A language name that is not known falls back to US English instead of giving an empty
    // dictionary name.
    EXPECT_EQ(DictionaryForLanguage("Klingon"), "en_US");
    // These five dictionaries have to be installed where the tests run. A name without a
    // dictionary gives a null engine, as the check after the loop shows, so callers must test the
    // result.
    for (const char* language : {"en_US", "en_GB", "es_ES", "fr_FR", "de_DE"})
        EXPECT_NE(OpenHunspell(language, error), nullptr) << language;
    EXPECT_EQ(OpenHunspell("xx_XX", error), nullptr);
}

TEST(SpellCase, ReplacementTakesTheCaseOfTheWordItReplaces) {
    // The word is the one met in the text, the original is the one the replacement was typed for.
    // Both are needed: capitals in the replacement are adapted to the new word only when they came
    // from the original. "The" given for "Teh" becomes "the" for "teh", while "McDonald" given for
    // "mcdonald" keeps its inner capital.
    struct Case {
        const char* word;
        const char* original;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"teh", "teh", "the", "the"}, // the word it was given for: as typed
        {"Teh", "teh", "the", "The"}, // capitalised
        {"TEH", "teh", "the", "THE"}, // all capitals
        {"teh", "Teh", "The", "the"}, // the capital came from the first word
        {"teh", "TEH", "THE", "the"}, // so did the capitals
        {"mcdonald", "mcdonald", "McDonald", "McDonald"},
        {"Mcdonald", "mcdonald", "McDonald", "McDonald"},
        {"teh", "Teh", "the", "the"},                         // a lower-case replacement stays lower
        {"T", "t", "a", "A"},                                 // one capital letter is a capitalised word
        {"\xE9t\xE9", "\xC9T\xC9", "\xC9T\xC9", "\xE9t\xE9"}, // Windows-1252 letters
    };
    // The last row changes the case of bytes above 0x7F, so the case mapping has to follow
    // Windows-1252 and not just ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(MatchCase(c.word, c.original, c.replacement), c.expected) << c.word << " " << c.replacement;
}

TEST(SpellSuggestions, ListedInTheWordsCaseAndOfTheKindsAsked) {
    SpellOptions standard; // near misses and splits, nothing that only sounds alike
    SpellOptions phonetic;
    phonetic.PhoneticSuggestions = true;
    SpellOptions soundOnly;
    soundOnly.TypographicalSuggestions = false;
    soundOnly.PhoneticSuggestions = true;
    soundOnly.SuggestSplitWords = false;
    SpellOptions unsifted; // neither kind asked for: the engine's list stands
    unsifted.TypographicalSuggestions = false;
    // The engine's list is written out by hand, which makes the sifting independent of the
    // installed dictionary and its version.
    struct Case {
        const char* word;
        std::vector<std::string> engine;
        const SpellOptions* options;
        std::vector<std::string> expected;
    } cases[] = {
        {"enuff", {"enough", "snuff"}, &standard, {"snuff"}},
        {"enuff", {"enough", "snuff"}, &phonetic, {"enough", "snuff"}},
        {"enuff", {"enough", "snuff"}, &soundOnly, {"enough"}},
        {"enuff", {"enough", "snuff"}, &unsifted, {"enough", "snuff"}},
        {"thesky", {"the sky", "the-sky", "these"}, &standard, {"the sky", "the-sky", "these"}},
        {"thesky", {"the sky", "the-sky", "these"}, &soundOnly, {}},
        // Far guesses of the engine (neither a slip nor alike in sound) stay.
        {"nollige", {"negligee"}, &soundOnly, {"negligee"}},
        // In the word's case; repeats and the word itself left out.
        {"YESS", {"yes", "YES", "yeses"}, &standard, {"YES", "YESES"}},
        {"Yess", {"Ness", "yes", "Yes"}, &standard, {"Ness", "Yes"}},
        {"skool", {"school", "stool", "skool"}, &standard, {"school", "stool"}},
    };
    // "snuff" is one letter away from "enuff", so it counts as a slip; "enough" only sounds the
    // same. Each kind has its own switch, and split words have a third. For "YESS" the list is put
    // in capitals before repeats are removed, so "yes" and "YES" leave one entry.
    for (const Case& c : cases)
        EXPECT_EQ(ArrangeSuggestions(c.word, c.engine, *c.options), c.expected) << c.word;
}

TEST(SpellSoundKey, WordsThatSoundAlikeShareAKey) {
    const std::pair<const char*, const char*> alike[] = {
        {"enuff", "enough"}, {"fysics", "physics"}, {"kwestion", "question"},
        {"skool", "school"}, {"rong", "wrong"},     {"nite", "night"},
    };
    for (const auto& [a, b] : alike)
        EXPECT_EQ(SoundKey(a), SoundKey(b)) << a << " " << b;
    // The key must not be so coarse that it joins different words. "enuff" and "snuff" have to
    // differ here for the sound-only row above to drop "snuff", and "survey" and "surely" differ
    // in a single consonant.
    const std::pair<const char*, const char*> apart[] = {
        {"enuff", "snuff"}, {"cat", "cot-tail"}, {"physics", "fission"}, {"survey", "surely"}};
    for (const auto& [a, b] : apart)
        EXPECT_NE(SoundKey(a), SoundKey(b)) << a << " " << b;
}

TEST_F(SpellCheckingTest, WordsKnownWithOtherCapitalsAreACapitalizationProblem) {
    BuildCodebook({{"Q1", "N1"}});
    Codebook().VarQuestions[1] = "Voted on monday at mcdonald or in LOndon";
    SpellCheckSession session(*engine, options);
    session.LoadCodebookTexts();
    // The element type of the list is deduced from the first entry alone, so that one names
    // std::pair and the others can be plain braces.
    for (const auto& [word, form] :
         {std::pair{"monday", "Monday"}, {"mcdonald", "McDonald"}, {"LOndon", "London"}}) {
        ASSERT_TRUE(session.Next()) << word;
        // "LOndon" has mixed case, but the dictionary knows the word in other capitals, and that
        // takes precedence over the MixedCase problem reported for an unknown word such as
        // "McDonaldz".
        EXPECT_EQ(session.Problem().Kind, SpellProblemKind::Capitalization) << word;
        EXPECT_EQ(session.Problem().Word, word);
        EXPECT_EQ(session.Problem().Replacement, form);
        session.Change(session.Problem().Replacement);
    }
    EXPECT_FALSE(session.Next());
    EXPECT_EQ(session.Texts()[0].Text, "Voted on Monday at McDonald or in London");
}

TEST_F(SpellCheckingTest, CorrectionListsAreOfferedOrAppliedOnTheWay) {
    BuildCodebook({{"Q1", "N1"}});
    // The same word in three cases, so that one entry "form" shows both how matching treats case
    // and how the replacement takes it over.
    const std::string question = "Where did you come form? Form one, FORM two";
    Codebook().VarQuestions[1] = question;

    SpellCheckSession offered(*engine, options);
    offered.LoadCodebookTexts();
    offered.AddCorrection("form", "from");
    for (const char* expected : {"from", "From", "FROM"}) {
        ASSERT_TRUE(offered.Next()) << expected;
        EXPECT_EQ(offered.Problem().Kind, SpellProblemKind::ConditionalChange);
        EXPECT_EQ(offered.Problem().Replacement, expected);
        // Ignoring an offer leaves the text alone and does not silence the entry: the next match
        // in the same text is still offered.
        offered.IgnoreOnce();
    }
    EXPECT_FALSE(offered.Next());
    EXPECT_EQ(offered.Texts()[0].Text, question);

    SpellOptions automatic;
    automatic.AutoCorrect = true;
    SpellCheckSession corrected(*engine, automatic);
    corrected.LoadCodebookTexts();
    corrected.AddCorrection("form", "from");
    // With AutoCorrect all three matches are replaced inside Next, so the first call already finds
    // nothing to ask about.
    EXPECT_FALSE(corrected.Next());
    EXPECT_EQ(corrected.Texts()[0].Text, "Where did you come from? From one, FROM two");
    // Undo takes the last correction back and offers it instead of making it again.
    corrected.Undo();
    ASSERT_TRUE(corrected.Next());
    EXPECT_EQ(corrected.Problem().Kind, SpellProblemKind::ConditionalChange);
    EXPECT_EQ(corrected.Problem().Word, "FORM");
    corrected.IgnoreOnce();
    EXPECT_FALSE(corrected.Next());
    EXPECT_EQ(corrected.Texts()[0].Text, "Where did you come from? From one, FORM two");

    // Case sensitive: only the entry's own spelling matches.
    SpellOptions exact;
    // With CaseSensitive set, "Form" and "FORM" do not match the entry. They are correct words
    // too, so the session ends without a stop.
    exact.CaseSensitive = true;
    exact.AutoCorrect = true;
    SpellCheckSession strict(*engine, exact);
    strict.LoadCodebookTexts();
    strict.AddCorrection("form", "from");
    EXPECT_FALSE(strict.Next());
    EXPECT_EQ(strict.Texts()[0].Text, "Where did you come from? Form one, FORM two");
}

TEST_F(SpellCheckingTest, UserDictionaryCorrectionLinesAndTheFourSuggestionSettings) {
    TempDir dir;
    const std::string folder = dir.File("dictionaries");
    UserDictionaryNames(folder);
    std::string error;
    ASSERT_TRUE(AddToUserDictionary(folder, "userdic", "Zorbly", error)) << error;
    // A line with an equals sign is a correction and not a word. Blanks around both sides are
    // dropped when it is read, giving the pair "form" and "from".
    ASSERT_TRUE(AddToUserDictionary(folder, "userdic", " form = from ", error)) << error;
    // Adding this line succeeds, but it has no replacement, so it shows up neither among the words
    // nor among the corrections.
    ASSERT_TRUE(AddToUserDictionary(folder, "userdic", "broken=", error)) << error;
    EXPECT_EQ(ReadUserDictionary(folder, "userdic"), (std::vector<std::string>{"Zorbly"}));
    EXPECT_EQ(ReadUserCorrections(folder, "userdic"),
              (std::vector<std::pair<std::string, std::string>>{{"form", "from"}}));

    // Each case turns on just one of the four settings, with -1 for true. If two were exchanged
    // while reading or storing, the wrong one would come out set.
    struct Case {
        int16_t autoCorrect, typographical, phonetic, split;
    } cases[] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}};
    for (const Case& c : cases) {
        ResetSettings();
        SettingsValues& s = Settings();
        s.SpellAutoCorrect = c.autoCorrect;
        s.SpellTypographicalSuggestions = c.typographical;
        s.SpellPhoneticSuggestions = c.phonetic;
        s.SpellSuggestSplitWords = c.split;
        const SpellOptions read = SpellOptionsFromSettings();
        EXPECT_EQ(read.AutoCorrect, c.autoCorrect != 0);
        EXPECT_EQ(read.TypographicalSuggestions, c.typographical != 0);
        EXPECT_EQ(read.PhoneticSuggestions, c.phonetic != 0);
        EXPECT_EQ(read.SuggestSplitWords, c.split != 0);
        // Back to the defaults before storing, so the values checked next come from
        // StoreSpellOptions and are not left over from the assignments above. The reference s has
        // to stay valid across the reset.
        ResetSettings();
        StoreSpellOptions(read);
        EXPECT_EQ(s.SpellAutoCorrect, c.autoCorrect);
        EXPECT_EQ(s.SpellTypographicalSuggestions, c.typographical);
        EXPECT_EQ(s.SpellPhoneticSuggestions, c.phonetic);
        EXPECT_EQ(s.SpellSuggestSplitWords, c.split);
    }
    // The settings are shared by the whole program, so the last case must not stay behind for
    // later tests.
    ResetSettings();
}

} // namespace
