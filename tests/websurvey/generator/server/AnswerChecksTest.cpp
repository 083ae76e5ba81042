// The checks of required answers that a page's Validate() runs.
#include <gtest/gtest.h>

#include <string>

#include "websurvey/generator/server/AnswerChecks.h"

TEST(AnswerChecks, TextBoxCheck) {
    // The script already holds the start of Validate(), which shows that the check is appended and
    // leaves earlier text alone.
    std::string script = "function Validate()\r\n{\r\n";
    ValidateTextBox(script, "Q9");
    // The order matters to the person answering: the message comes first, then the jump to the
    // question, and return false ends Validate(), so later checks do not run.
    EXPECT_EQ(script, "function Validate()\r\n{\r\n"
                      "   if (document.OrvalisForm.Q9.value == \"\") {\r\n"
                      "      alert(\"Please answer \\\"Q9\\\".\");\r\n"
                      "       document.location = \"#Q9_Bookmark\";\r\n"
                      "      if (!netscape) OrvalisForm.Q9.focus();\r\n"
                      "      return false;\r\n"
                      "   }\r\n");
}

TEST(AnswerChecks, DropDownCheck) {
    std::string script;
    ValidateDropDown(script, "Region");
    // The selected option's value is tested, so a choice with an empty value counts as no answer.
    EXPECT_EQ(script,
              "   if\r\n"
              "      (document.OrvalisForm.Region.options[document.OrvalisForm.Region.selectedIndex].value "
              "== \"\") {\r\n"
              "      alert(\"You must make a selection for \\\"Region\\\".\");\r\n"
              "       document.location = \"#Region_Bookmark\";\r\n"
              "      return false;\r\n"
              "   }\r\n");
}

TEST(AnswerChecks, RadioCheckHasOneConditionPerButton) {
    std::string script;
    ASSERT_TRUE(ValidateRadio(script, "Q4", 3));
    // The conditions are joined by && so that the message appears only when no button is checked.
    // Three buttons give indexes 0 to 2, and the last condition has no && after it.
    EXPECT_EQ(script, "   if (\r\n"
                      "      (!document.OrvalisForm.Q4[0].checked) &&\r\n"
                      "      (!document.OrvalisForm.Q4[1].checked) &&\r\n"
                      "      (!document.OrvalisForm.Q4[2].checked)\r\n"
                      "      ) {\r\n"
                      "      alert(\"You must make a selection for \\\"Q4\\\".\");\r\n"
                      "       document.location = \"#Q4_Bookmark\";\r\n"
                      "      return false;\r\n"
                      "   }\r\n");
}

TEST(AnswerChecks, RadioCheckOfOneButtonAndOfNone) {
    // One button: the form gives the button itself, so the condition must
    // work without an index.
    std::string script;
    ASSERT_TRUE(ValidateRadio(script, "Agree", 1));
    // With one button, Agree[0] is undefined and the || falls back to Agree itself.
    EXPECT_NE(script.find("      (!(document.OrvalisForm.Agree[0] || document.OrvalisForm.Agree).checked)\r\n"
                          "      ) {\r\n"),
              std::string::npos);
    // A single condition has nothing to join; a trailing && would be a syntax error.
    EXPECT_EQ(script.find("&&"), std::string::npos);

    // No buttons: no check, so no broken script; the caller is told.
    std::string none = "before";
    EXPECT_FALSE(ValidateRadio(none, "Q5", 0));
    EXPECT_EQ(none, "before");
}
