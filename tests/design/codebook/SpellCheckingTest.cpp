// Spelling of the codebook texts with Hunspell's en_US dictionary.

#include <gtest/gtest.h>

#include "CodebookSetup.h"
#include "design/codebook/SpellChecking.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

class SpellCheckingTest : public CodebookStateTest {
protected:
    void SetUp() override {
        std::string error;
        engine = OpenHunspell("en_US", error);
        ASSERT_NE(engine, nullptr) << error;
    }
    std::unique_ptr<SpellingEngine> engine;
    SpellOptions options;
};

TEST_F(SpellCheckingTest, FindsSuggestsChangesAndWritesBackOnlyChangedTexts) {
    BuildCodebook({{"Q1", "N1", "1=Yess^^2=No^^"}, {"Q2", "N1"}, {"Q3", "N1"}});
    CodebookTables& cb = Codebook();
    cb.VarQuestions[1] = "How old  are yuo?";
    cb.VarQuestions[2] = "Is the the sky blue?";
    cb.VarQuestions[3] = "  Untouched  text  ";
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
    EXPECT_EQ(session.Problem().TextIndex, 1u);
    session.Change("Yes");

    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Kind, SpellProblemKind::DoubledWord);
    EXPECT_EQ(session.Problem().Word, "the");
    session.Change(""); // deleted with the blank before it

    EXPECT_FALSE(session.Next());
    EXPECT_TRUE(session.Finished());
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
    Codebook().VarQuestions[1] = "Teh recieve teh";
    Codebook().VarQuestions[2] = "recieve Teh www.exampel.com";
    SpellCheckSession session(*engine, options);
    session.LoadCodebookTexts();

    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Word, "Teh");
    session.ChangeAll("The");
    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Word, "recieve");
    session.IgnoreAll();
    // The later "teh" and "Teh" are changed on the way; "recieve" is ignored;
    // the domain name is passed over.
    EXPECT_FALSE(session.Next());
    EXPECT_EQ(session.Texts()[0].Text, "The recieve The");
    EXPECT_EQ(session.Texts()[2].Text, "recieve The www.exampel.com");

    ASSERT_TRUE(session.CanUndo());
    session.Undo(); // the "Teh" of the second question is back, and looked at again
    EXPECT_EQ(session.Texts()[2].Text, "recieve Teh www.exampel.com");
    ASSERT_TRUE(session.Next());
    EXPECT_EQ(session.Problem().Word, "Teh");
    EXPECT_EQ(session.Problem().TextIndex, 2u);
    session.IgnoreOnce();
    EXPECT_FALSE(session.Next());
}

TEST_F(SpellCheckingTest, OptionsDecideWhichWordsAreLookedAt) {
    BuildCodebook({{"Q1", "N1"}});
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
    EXPECT_EQ(UserDictionaryNames(folder), (std::vector<std::string>{"userdic"}));
    std::string error;
    EXPECT_TRUE(AddToUserDictionary(folder, "userdic", "Orvalis", error)) << error;
    EXPECT_TRUE(AddToUserDictionary(folder, "userdic", "Zorbly", error)) << error;
    EXPECT_FALSE(AddToUserDictionary(folder, "userdic", "two\nlines", error));
    EXPECT_EQ(ReadUserDictionary(folder, "userdic"), (std::vector<std::string>{"Orvalis", "Zorbly"}));

    EXPECT_FALSE(engine->Correct("Zorbly"));
    engine->Accept("Zorbly");
    EXPECT_TRUE(engine->Correct("Zorbly"));
    EXPECT_EQ(DictionaryForLanguage("German"), "de_DE");
    EXPECT_EQ(DictionaryForLanguage("Klingon"), "en_US");
    for (const char* language : {"en_US", "en_GB", "es_ES", "fr_FR", "de_DE"})
        EXPECT_NE(OpenHunspell(language, error), nullptr) << language;
    EXPECT_EQ(OpenHunspell("xx_XX", error), nullptr);
}

} // namespace
