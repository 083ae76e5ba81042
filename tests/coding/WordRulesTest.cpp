/*
 * Checks the rules that turn answers into words, and the word lists stored with a study. The rule
 * tests run short texts through cleaning, exclusion, modifier joining and word variations and
 * compare the exact result, blanks included; the matcher is held to the result of the plain
 * search. The list tests load a list, with the program's copy as a fallback, then save it and read
 * the file back. What happened at loading decides what a save may write.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "base/SafeFile.h"
#include "coding/WordLists.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Letters are lower-cased and a hyphen vanishes, closing up the word, while other signs become one
// blank each: the four signs after the x leave four blanks. An apostrophe stays.
TEST(WordRules, CleaningAnAnswer) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Good service, GOOD food!", "good service  good food "},
        {"Re-order pre-paid", "reorder prepaid"},
        {"don't 'cause", "don't 'cause"},
        {"3 stars [x]_^\\", "  stars  x    "},
        {std::string("a\0b", 3), "a b"},
        {"tilde~ {brace} `grave` |bar|", "tilde~ {brace} `grave` |bar|"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        PurifyVerb(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// The result carries a blank at each end even when the input has none. Whole words are matched, so
// "thereof theme" survives both "the" and "of".
TEST(WordRules, ExclusionsCutWholeWordsAndPhrases) {
    struct Case {
        std::string in;
        std::vector<std::string> list;
        std::string out;
    } cases[] = {
        {"the cat and the dog", {"the", "and"}, " cat dog "},
        {"the", {"the"}, "   "},
        {"out of the box", {"of the"}, " out box "},
        {"thereof theme", {"the", "of"}, " thereof theme "},
        {"of  the  end", {"of the"}, " of  the  end "}, // two blanks between: not the phrase
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EliminateExclusions(text, c.list);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(WordRules, ModifiersJoinTheNextWord) {
    std::string text = " not good at all cannot go ";
    JoinModifierWords(text, {"not"});
    // The blank after a modifier becomes a zero byte, which binds two words into one; "cannot"
    // ends in "not" and binds too. The length 27 is given because the literal would otherwise stop
    // at its first zero byte.
    EXPECT_EQ(text, std::string(" not\0good at all cannot\0go ", 27));
}

// The table gives the base word first, while CheckVariations takes the candidate first. An ending
// may replace a final e or y, as in making and happiest.
TEST(WordRules, VariationTest) {
    struct Case {
        std::string compare;
        std::string candidate;
        bool variation;
    } cases[] = {
        {"new", "news", false},       {"new", "newer", true},     {"make", "making", true},
        {"make", "maker", true},      {"make", "makers", true},   {"make", "maked", true},
        {"happy", "happiest", true},  {"happy", "happied", true}, {"nation", "national", true},
        {"person", "personal", true}, {"tea", "teal", false},     {"box", "boxes", true},
        {"car", "car's", true},       {"car", "cart", false},     {"price", "pricing", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckVariations(c.candidate, c.compare), c.variation) << c.compare << " / " << c.candidate;
}

TEST(WordRules, VariationSearchStopsAtTheFirstFormInTableOrder) {
    VariationFind find = CheckVariations2("the carers cared", "care");
    // Positions count from 1: "the " takes four characters, so carers starts at 5.
    EXPECT_EQ(find.Found, 5);
    EXPECT_EQ(find.Form, "carers");
    find = CheckVariations2("nothing here", "price");
    // Found tells whether there was a hit; Form is filled even without one.
    EXPECT_EQ(find.Found, 0);
    EXPECT_EQ(find.Form, "prices");
    // The search has no "news" exception.
    EXPECT_EQ(CheckVariations2("good news", "new").Found, 6);
}

// The ending ies turns into y and otherwise a final s is dropped, so boxes gives boxe.
TEST(WordRules, NormalisingTheComparisonWord) {
    EXPECT_EQ(NormaliseCompareWord("companies"), "company");
    EXPECT_EQ(NormaliseCompareWord("prices"), "price");
    EXPECT_EQ(NormaliseCompareWord("boxes"), "boxe");
    EXPECT_EQ(NormaliseCompareWord("car"), "car");
}

TEST(WordRules, MatcherAgreesWithTheSearch) {
    const std::vector<std::string> texts = {" the carers cared ", " caring people ", " scarce ",
                                            " happiest day ",     " nothing ",       " national "};
    for (const std::string word : {"care", "car", "happy", "nation", "tea", ""}) {
        const VariationMatcher matcher(word);
        for (const std::string& text : texts) {
            // The bare word counts beside its forms, and anywhere in the text: "car" lies inside "
            // scarce " at position 3.
            const bool expected = CheckVariations2(text, word).Found > 0 || InStr(text, word) > 0;
            EXPECT_EQ(matcher.FoundIn(text), expected) << word << " in " << text;
        }
    }
}

TEST(WordLists, LoadBackupAndSave) {
    TempDir dir;
    const std::string program = dir.Write("program/Exclude.txt", "The\r\n\r\nAND\r\nthe\r\n");
    const std::string study = dir.File("Exclude.txt");
    WordList list = LoadWordList(study, dir.File("EXCLUDE.BAK"), program);
    // The program's copy is placed in the study folder and read from there.
    std::string copied;
    ASSERT_TRUE(ReadWholeFile(study, copied));
    EXPECT_EQ(copied, "The\r\n\r\nAND\r\nthe\r\n");
    EXPECT_EQ(list.Words, (std::vector<std::string>{"the", "and", "the"}));
    // 200 places beyond the four lines of the file, the blank one counted.
    EXPECT_EQ(list.Capacity, 204);
    std::string backup;
    ASSERT_TRUE(ReadWholeFile(dir.File("EXCLUDE.BAK"), backup));
    EXPECT_EQ(backup, copied);

    list.Words.push_back("really");
    ASSERT_TRUE(SaveWordList(list));
    std::string saved;
    ASSERT_TRUE(ReadWholeFile(study, saved));
    // Saving sorts the words and writes "the" once.
    EXPECT_EQ(saved, "and\r\nreally\r\nthe\r\n");

    // A missing list is empty with room for 200, and saving it writes nothing.
    WordList none = LoadWordList(dir.File("MODIFY.TXT"), dir.File("MODIFY.BAK"));
    EXPECT_TRUE(none.Words.empty());
    EXPECT_EQ(none.Capacity, 200);
    ASSERT_TRUE(SaveWordList(none));
    EXPECT_FALSE(dir.File("MODIFY.TXT").empty());
    std::string nothing;
    EXPECT_FALSE(ReadWholeFile(dir.File("MODIFY.TXT"), nothing));
}

TEST(WordLists, AListTooLongToLoadIsNeverReplaced) {
    TempDir dir;
    std::string huge;
    for (int i = 0; i < 32568; ++i)
        huge += "w\r\n";
    const std::string path = dir.Write("Exclude.txt", huge);
    WordList list = LoadWordList(path, dir.File("EXCLUDE.BAK"));
    EXPECT_FALSE(list.Loaded);
    EXPECT_TRUE(list.Words.empty());
    EXPECT_EQ(list.Capacity, 200);
    list.Words.push_back("extra");
    // Saving reports success without writing; otherwise a file holding "extra" alone would replace
    // the whole list.
    ASSERT_TRUE(SaveWordList(list));
    std::string after;
    ASSERT_TRUE(ReadWholeFile(path, after));
    EXPECT_EQ(after, huge);
}

// The program folder ships a list of English function words, which a new
// study's first coding takes: they are cut from the answers, content words
// and negations stay.
TEST(WordLists, TheProgramFolderShipsAnExclusionList) {
    // The quoted name is the environment variable, the bare one a macro with the path from the
    // build.
    ScopedEnv share{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    TempDir study;
    const WordList list = LoadWordList(study.File("Exclude.txt"), study.File("EXCLUDE.BAK"),
                                       JoinPath(ProgramFolder(), "Exclude.txt"));
    ASSERT_FALSE(list.Words.empty());
    EXPECT_TRUE(PathExists(study.File("Exclude.txt"))) << "copied into the study folder";
    std::string response = "the staff were not friendly and it was slow";
    EliminateExclusions(response, list.Words);
    // The words the, were, and, it and was are cut.
    EXPECT_EQ(response, " staff not friendly slow ");
    for (const std::string& word : list.Words)
        EXPECT_EQ(word.find(' '), std::string::npos) << word;
}

} // namespace
