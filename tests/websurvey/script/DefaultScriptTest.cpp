// The default script of small codebooks, and the web survey variables.
#include <gtest/gtest.h>

#include <memory>

#include "study/CodebookTables.h"
#include "support/TempDir.h"
#include "websurvey/script/DefaultScript.h"
#include "websurvey/script/SurveySettings.h"

namespace {

// The tests build small codebooks in memory, have a survey script made from them and compare the
// result with text written out in full. A list of Var records goes through MakeCodebook, which
// numbers the variables and lays out their columns; Labels supplies value label text of a chosen
// length. The generator tests then check which question object each variable gets and how settings
// and a style file enter a new script. The WebVariables tests use the same codebooks to check
// where the web survey variables are added and how they are recognised.
struct Var {
    std::string name, question, responses, format = "N1";
    // 0 means no column of its own: MakeCodebook then places the variable directly behind the one
    // listed before it.
    int start = 0;
};

std::unique_ptr<CodebookTables> MakeCodebook(const std::vector<Var>& vars) {
    auto cb = std::make_unique<CodebookTables>();
    // Slot 0 gets a format but does not count as a variable; variables are numbered from 1.
    cb->VarFormats[0] = "N1";
    int column = 1;
    for (const Var& v : vars) {
        // The count is raised before use, so n is both the new count and the index of the new
        // variable.
        const int n = ++cb->VarCount;
        cb->VarNames[n] = v.name;
        cb->VarQuestions[n] = v.question;
        cb->VarResponses[n] = v.responses;
        cb->VarFormats[n] = v.format;
        cb->VarStartColumns[n] = v.start ? v.start : column;
        // The next column follows this variable, not the highest column used so far. After N5 at
        // 20 the next default start is 25, but after a later A3 at 1 it would be 4.
        column = cb->VarStartColumns[n] + FieldWidth(v.format);
    }
    return cb;
}

// Labels(2) gives "1=Label 1^^2=Label 2^^". Each entry ends with its ^^ marker, which
// CountValueLabels needs to count it; Labels(0) is empty, a variable without labels.
std::string Labels(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::to_string(i) + "=Label " + std::to_string(i) + "^^";
    return text;
}

// The cases below spell two of these names as "respondentid" and "TODAY", so leaving out the
// special variables must not depend on letter case.
const DefaultScriptNames kNames{"RespondentID", "IPAddress", "Today", "Time"};
const std::string kTitle = "/////////////////////////  SURVEY CREATION  /////////////////////////\r\n\r\n";

TEST(DefaultScript, ValueLabelsAreCountedAsTheGeneratorSplitsThem) {
    EXPECT_EQ(CountValueLabels("1=Yes^^2=No^^"), 2);
    // Of the four pieces only "1=Yes;Q5" counts: the second is blank, the third has no equals sign
    // and the fourth is not closed by ^^.
    EXPECT_EQ(CountValueLabels("1=Yes;Q5^^ ^^no equals^^2=No"), 1); // the last entry lacks its marker
    EXPECT_EQ(CountValueLabels(""), 0);
}

TEST(DefaultScript, ObjectsFollowTheLabelsAndRunsOfOneQuestion) {
    struct Case {
        const char* what;
        std::vector<Var> vars;
        int16_t useNumbers;
        std::string otherText;
        // Only the middle of the section: the title before it and the closing BlankLine after it
        // are added in the comparison.
        std::string body;
    };
    // For a single variable the label count picks the object: up to 6 give Radio, 7 and 12 give
    // Radio (2), 13 gives Dropdown and none gives Textbox. Neighbours sharing a question become
    // one Checkbox line, or TextBox without labels, naming the first and last variable. The double
    // blank after Checkbox and the two spellings of Textbox are part of the expected text.
    const std::vector<Case> cases = {
        {"three labels", {{"Q1", "Age?", Labels(3)}}, 0, "Other", "BlankLine\r\nRadio Q1\r\n"},
        {"label counts",
         {{"A", "a", Labels(6)},
          {"B", "b", Labels(7)},
          {"C", "c", Labels(12)},
          {"D", "d", Labels(13)},
          {"E", "e", ""}},
         0,
         "Other",
         "BlankLine\r\nRadio A\r\nBlankLine\r\nRadio (2) B\r\nBlankLine\r\nRadio (2) "
         "C\r\nBlankLine\r\nDropdown "
         "D\r\nBlankLine\r\nTextbox E\r\n"},
        {"runs of one question",
         {{"Q5", "Which?", Labels(3)},
          {"Q6", "Which?", Labels(3)},
          {"Q7", "Which?", Labels(3)},
          {"T1", "Name", ""},
          {"T2", "Name", ""},
          {"W1", "Wide", Labels(8)},
          {"W2", "Wide", Labels(8)}},
         0,
         "Other",
         "BlankLine\r\nCheckbox  Q5 - Q7\r\nBlankLine\r\nTextBox T1 - T2\r\nBlankLine\r\nCheckbox  (2) W1 - "
         "W2\r\n"},
        {"same question apart",
         {{"A", "Same", Labels(2)}, {"B", "Else", Labels(2)}, {"C", "Same", Labels(2)}},
         0,
         "Other",
         "BlankLine\r\nRadio A\r\nBlankLine\r\nRadio B\r\nBlankLine\r\nRadio C\r\n"},
        {"empty questions never open a run; special and other variables are left out",
         {{"A", "", Labels(2)},
          {"B", "", Labels(2)},
          {"respondentid", "id", ""},
          {"Q3", "Colour?", Labels(2)},
          {"Q3_Other", "x", ""},
          {"Q4", "other", ""},
          {"TODAY", "d", ""}},
         0,
         "Other",
         "BlankLine\r\nRadio A\r\nBlankLine\r\nRadio B\r\nBlankLine\r\nRadio Q3\r\n"},
        {"empty other text leaves out empty questions and names ending in _",
         {{"A", "", Labels(2)}, {"B_", "b", Labels(2)}, {"C", "c", Labels(2)}},
         0,
         "",
         "BlankLine\r\nRadio C\r\n"},
        {"nameless variables and numbering",
         {{"A", "a", Labels(2)}, {"", "b", ""}, {"C", "r", Labels(2)}, {"", "r", Labels(2)}},
         0,
         "Other",
         "BlankLine\r\nRadio A\r\nBlankLine\r\nTextbox V2\r\nBlankLine\r\nCheckbox  C - V4\r\n"},
        {"numbers for all",
         {{"A", "a", Labels(2)}, {"B", "r", ""}, {"C", "r", ""}},
         1,
         "Other",
         "BlankLine\r\nRadio V1\r\nBlankLine\r\nTextBox V2 - V3\r\n"},
    };
    for (const Case& c : cases) {
        auto cb = MakeCodebook(c.vars);
        SurveySettings s;
        s.HTML_UseVNumber = c.useNumbers;
        // This text excludes a variable in two ways: as its whole question in any letter case
        // ("other"), or as its name's ending after an underscore ("Q3_Other"). When it is empty,
        // an empty question and the name "B_" match by the same rules.
        s.HTML_OtherText = c.otherText;
        EXPECT_EQ(MakeSurveyCreationSection(*cb, s, kNames), kTitle + c.body + "BlankLine\r\n") << c.what;
    }
}

TEST(DefaultScript, ANewScriptResetsThePrimaryValuesAndAppliesTheDefaultStyle) {
    TempDir dir;
    // The three lines test different fates: QFontFace is taken over, HTMLName must not replace the
    // study name, and PageNumbers must win over the 1 stored below.
    const std::string style =
        dir.Write("Default.style", "QFontFace=Georgia\r\nHTMLName=ignored\r\nPageNumbers=No\r\n");
    auto cb = MakeCodebook({{"Q1", "Age?", Labels(3)}});
    SurveySettings s;
    s.HTML_WebFolderURL = "https://example.org/s/";
    // The old banner and the cookie value must be gone from the new primary section, while the web
    // folder address above is kept.
    s.HTML_BannerImage = "old.gif";
    s.HTML_GiveCookie = 3;
    s.HTML_PageNumbers = 1;
    DefaultScriptResult made = MakeDefaultScript(s, "demo", style, {}, *cb, kNames);
    EXPECT_TRUE(made.warning.empty());
    EXPECT_NE(
        made.sections.Primary.find("\r\nHTMLName=demo\r\nBannerImage=\r\nHeading=Type Page Heading Here\r\n"),
        std::string::npos);
    EXPECT_NE(made.sections.Primary.find("Cookie=No\r\n"), std::string::npos);
    EXPECT_NE(made.sections.Primary.find("WebFolderURL=https://example.org/s/\r\n"), std::string::npos);
    EXPECT_NE(made.sections.Advanced.find("\r\nQFontFace=Georgia\r\n"), std::string::npos);
    EXPECT_NE(made.sections.Advanced.find("\r\nPageNumbers=No\r\n"), std::string::npos);
    EXPECT_EQ(made.sections.Creation, kTitle + "BlankLine\r\nRadio Q1\r\nBlankLine\r\n");

    // A style file that can't be read costs a warning only; the script sections are still made.
    DefaultScriptResult withoutStyle = MakeDefaultScript(s, "demo", dir.File("none.style"), {}, *cb, kNames);
    EXPECT_FALSE(withoutStyle.warning.empty());
    EXPECT_FALSE(withoutStyle.sections.Advanced.empty());
}

TEST(WebVariables, AreAddedBehindTheLastUsedColumnNotBehindTheLastVariable) {
    // The last variable lies before the first: its end is not the record's end.
    auto cb = MakeCodebook({{"A", "a", "", "N5", 20}, {"B", "b", "", "A3", 1}});
    // A fills columns 20 to 24 and B 1 to 3, so the first free column is 25. IPAddress is 15 wide
    // and ends at 39, the ID starts at 40 and the next variable at 55. Counting on from B would
    // start at 4 and soon run into A.
    ASSERT_TRUE(AddWebVariables(*cb).Ok);
    ASSERT_EQ(cb->VarCount, 5);
    EXPECT_EQ(cb->VarNames[3], "IPAddress");
    EXPECT_EQ(cb->VarFormats[3], "A15");
    EXPECT_EQ(cb->VarQuestions[4], "Respondent's ID Number");
    EXPECT_EQ(cb->VarFormats[5], "N8");
    EXPECT_EQ(cb->VarStartColumns[3], 25);
    EXPECT_EQ(cb->VarStartColumns[4], 40);
    EXPECT_EQ(cb->VarStartColumns[5], 55);
    // A set flag is -1 here, not 1, and so is the changed mark of the codebook below.
    EXPECT_EQ(cb->VarMissingAllowedFlags[5], -1);
    EXPECT_EQ(cb->CodebookChanged, -1);
    EXPECT_TRUE(HasWebVariables(*cb));

    auto empty = MakeCodebook({});
    ASSERT_TRUE(AddWebVariables(*empty).Ok);
    EXPECT_EQ(empty->VarStartColumns[1], 1);

    auto full = MakeCodebook({});
    // This leaves too little room for the three web variables. The call must refuse before it
    // raises the count, so that no partial set is left behind.
    full->VarCount = static_cast<int16_t>(full->VarCapacity - 2);
    const FileResult refused = AddWebVariables(*full);
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(full->VarCount, full->VarCapacity - 2);
}

TEST(WebVariables, AreFoundInAnyLetterCase) {
    // One of the web variables is enough, but its name must match as a whole: "Respondent" alone
    // is not found.
    EXPECT_TRUE(HasWebVariables(*MakeCodebook({{"respondentID", "", ""}})));
    EXPECT_FALSE(HasWebVariables(*MakeCodebook({{"Respondent", "", ""}})));
}

} // namespace
