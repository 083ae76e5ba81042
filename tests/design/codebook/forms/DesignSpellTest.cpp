// The spelling dialog driven with the en_US dictionary.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "WindowTest.h"
#include "design/codebook/CodebookSetup.h"
#include "design/codebook/forms/DesignSpell.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// The fixture gives each test known texts with planted misspellings, a user dictionary folder
// under its own temporary home, and platform doubles. The tests only drive the dialog's widgets
// and then read the codebook and settings back.
class DesignSpellWindow : public CodebookStateTest {
protected:
    void SetUp() override {
        ResetSettings();
        // Switches are stored as -1 for on and 0 for off; unticking a box in the options is
        // expected to leave 0.
        Settings().SpellCatchDoubledWords = -1;
        Settings().SpellIgnoreAllCapsWords = -1;
        // The variables count from 1. The check reads a question, then that variable's responses,
        // then the next question, so the stops come in the order "yuo", "Yess", "Teh", "yuo".
        BuildCodebook({{"Q1", "N1", "1=Yess^^2=No^^"}, {"Q2", "N1"}, {"Q3", "N1"}});
        Codebook().VarQuestions[1] = "How old are yuo?";
        Codebook().VarQuestions[2] = "Teh sky is blue for yuo";
        // The doubled blank and the blank at the end are there on purpose: a text without a
        // misspelling must come through the check unaltered.
        Codebook().VarQuestions[3] = "Nothing  wrong here ";
    }
    void TearDown() override {
        // The settings are global, so they are put back here or the switches set above would reach
        // the next test.
        ResetSettings();
        CodebookStateTest::TearDown();
    }
    TempDir dir;
    // This must stay below dir: members are built in the order declared, and the variable takes
    // its value from dir.Path(). They are destroyed in reverse, so the folder outlives the
    // variable that points to it.
    ScopedEnv home{"ORVALIS_HOME", dir.Path()};
    ScopedPlatform platform;
};

// Walks one dialog through its buttons; each click moves the check on, so every expectation
// depends on the clicks before it.
TEST_F(DesignSpellWindow, SuggestsIgnoresChangesAllAndUndoes) {
    DesignSpell dialog;
    dialog.show();
    EXPECT_EQ(dialog.ProblemLabel->text(), QStringLiteral("Not in dictionary:"));
    EXPECT_EQ(dialog.ProblemWord->text(), QStringLiteral("yuo"));
    ASSERT_GT(dialog.SuggestionsList->count(), 0);
    EXPECT_FALSE(dialog.SuggestionsList->findItems(QStringLiteral("you"), Qt::MatchExactly).isEmpty());
    EXPECT_EQ(dialog.UserDictList->currentText(), QStringLiteral("userdic"));
    SaveScreenshot(&dialog, "design-spell");

    // Change All: the later "yuo" is changed on the way.
    dialog.ReplacementWord->setText(QStringLiteral("you"));
    QTest::mouseClick(dialog.ChangeAllBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.ProblemWord->text(), QStringLiteral("Yess"));
    // Ignore passes over this one place and leaves the text as it is.
    QTest::mouseClick(dialog.IgnoreBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.ProblemWord->text(), QStringLiteral("Teh"));
    // Taking back the Change All brings the first "yuo" back to be looked at.
    QTest::mouseClick(dialog.UndoBtn, Qt::LeftButton);
    // One Undo is enough although "Yess" was ignored in between: it goes back to the last change,
    // not to the last stop.
    EXPECT_EQ(dialog.ProblemWord->text(), QStringLiteral("yuo"));
    // Ignore All also covers the "yuo" at the end of question 2, which is why the check can finish
    // right after "Teh".
    QTest::mouseClick(dialog.IgnoreAllBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.ProblemWord->text(), QStringLiteral("Yess"));
    // An empty replacement would remove the word, and the button's caption says so. The text is
    // filled again before the click, so "Yess" is replaced and not deleted.
    dialog.ReplacementWord->setText(QString());
    EXPECT_EQ(dialog.ChangeBtn->text(), QStringLiteral("Delete"));
    dialog.ReplacementWord->setText(QStringLiteral("Yes"));
    QTest::mouseClick(dialog.ChangeBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.ProblemWord->text(), QStringLiteral("Teh"));
    QTest::mouseClick(dialog.AddBtn, Qt::LeftButton); // learnt: into the user's word list
    EXPECT_TRUE(dialog.CheckFinished());
    // The end of the text ends the dialog, with no problem's caption left over.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ProblemWord->text(), QStringLiteral("Spell check is completed."));
    EXPECT_EQ(dialog.ProblemLabel->text(), QString());
    EXPECT_EQ(dialog.CancelBtn->text(), QStringLiteral("Close"));

    // The undone Change All has left no trace in either question; the one lasting edit is "Yess"
    // to "Yes" in the responses.
    EXPECT_EQ(Codebook().VarQuestions[1], "How old are yuo?");
    EXPECT_EQ(Codebook().VarResponses[1], "1=Yes^^2=No^^");
    EXPECT_EQ(Codebook().VarQuestions[2], "Teh sky is blue for yuo");
    EXPECT_EQ(Codebook().VarQuestions[3], "Nothing  wrong here ");
    // Only the added word is written to the list; ignored words are not.
    EXPECT_EQ(ReadUserDictionary(UserDictionaryFolder(), "userdic"), (std::vector<std::string>{"Teh"}));
}

// Cancel stops the check but does not roll back: the changed word stays and the codebook is marked
// as changed.
TEST_F(DesignSpellWindow, CancelKeepsTheChangesMadeSoFar) {
    DesignSpell dialog;
    dialog.show();
    ASSERT_EQ(dialog.ProblemWord->text(), QStringLiteral("yuo"));
    QTest::mouseClick(dialog.ChangeBtn, Qt::LeftButton); // the first suggestion
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    // Only a difference is asked for, so the test does not depend on which suggestion the
    // dictionary ranks first.
    EXPECT_NE(Codebook().VarQuestions[1], "How old are yuo?");
    // Change works on the current place alone, unlike Change All, so the second "yuo" is still
    // there.
    EXPECT_EQ(Codebook().VarQuestions[2], "Teh sky is blue for yuo");
    EXPECT_EQ(Codebook().CodebookChanged, -1);
}

// Takes the dialog through its three kinds of problem in turn: a missing capital, a word with a
// listed replacement, and an unknown word.
TEST_F(DesignSpellWindow, CapitalsCorrectionListsAndSuggestionSettings) {
    Codebook().VarQuestions[1] = "Did you vote on monday?";
    Codebook().VarQuestions[2] = "Where did you come form?";
    Codebook().VarQuestions[3] = "Is it enuff?";
    // Without this, "Yess" in the first variable's responses would be the stop after "monday".
    Codebook().VarResponses[1].clear();
    Settings().SpellPhoneticSuggestions = -1;
    Settings().SpellTypographicalSuggestions = -1;
    std::string error;
    UserDictionaryNames(UserDictionaryFolder());
    // An entry of the form word=replacement makes the check stop at a correctly spelled word;
    // "form" would otherwise pass.
    ASSERT_TRUE(AddToUserDictionary(UserDictionaryFolder(), "userdic", "form=from", error)) << error;

    DesignSpell dialog;
    dialog.show();
    EXPECT_EQ(dialog.ProblemLabel->text(), QStringLiteral("Capitalization:"));
    EXPECT_EQ(dialog.ProblemWord->text(), QStringLiteral("monday"));
    // The correction is already in the replacement box and the suggestion list stays empty, so
    // Change can be clicked at once.
    EXPECT_EQ(dialog.ReplacementWord->text(), QStringLiteral("Monday"));
    EXPECT_EQ(dialog.SuggestionsList->count(), 0);
    QTest::mouseClick(dialog.ChangeBtn, Qt::LeftButton);

    EXPECT_EQ(dialog.ProblemLabel->text(), QStringLiteral("Consider changing:"));
    EXPECT_EQ(dialog.ProblemWord->text(), QStringLiteral("form"));
    EXPECT_EQ(dialog.ReplacementWord->text(), QStringLiteral("from"));
    EXPECT_EQ(dialog.SuggestionsList->count(), 0);
    SaveScreenshot(&dialog, "design-spell-consider-changing");
    QTest::mouseClick(dialog.ChangeBtn, Qt::LeftButton);

    EXPECT_EQ(dialog.ProblemLabel->text(), QStringLiteral("Not in dictionary:"));
    EXPECT_EQ(dialog.ProblemWord->text(), QStringLiteral("enuff"));
    EXPECT_FALSE(dialog.SuggestionsList->findItems(QStringLiteral("enough"), Qt::MatchExactly).isEmpty());
    // Words that only sound alike are turned off in the options; the list follows.
    bool answered = false;
    // The handler must be set before the Options click, because a modal dialog holds that click
    // until it is closed.
    WhenModalShows([&answered](QWidget* window) {
        auto* options = qobject_cast<QDialog*>(window);
        if (!options) return;
        for (QCheckBox* box : options->findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("Suggest words that sound alike")) {
                box->setChecked(false);
                answered = true;
            }
        // The dialog is accepted even if the box was not found; the test then fails at the check
        // on answered instead of waiting in the open dialog.
        options->accept();
    });
    QTest::mouseClick(dialog.OptionsButton, Qt::LeftButton);
    ASSERT_TRUE(answered);
    // The list on view was made under the old setting, so the suggestions are asked for again.
    QTest::mouseClick(dialog.SuggestBtn, Qt::LeftButton);
    EXPECT_TRUE(dialog.SuggestionsList->findItems(QStringLiteral("enough"), Qt::MatchExactly).isEmpty());
    EXPECT_EQ(Settings().SpellPhoneticSuggestions, 0);
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);

    EXPECT_EQ(Codebook().VarQuestions[1], "Did you vote on Monday?");
    EXPECT_EQ(Codebook().VarQuestions[2], "Where did you come from?");
    EXPECT_EQ(Codebook().VarQuestions[3], "Is it enuff?");
}

} // namespace
