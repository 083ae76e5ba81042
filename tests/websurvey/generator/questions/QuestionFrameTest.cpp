/*
 * Tests the parts that question renderers share: splitting response texts into codes and labels,
 * the table drawn around a question, and the escaping of text for attributes and scripts. Tests
 * that need a state build a new one from a short variable list, call the function and compare the
 * tables or page text it left there. A table is opened by BeginTable, which also prepares the
 * indent and font tags for the responses, then filled by the caller and closed by EndTable. Input
 * that cannot be used is reported through Failed and ErrorMessage in the state.
 */
#include <gtest/gtest.h>

#include "QuestionTestSupport.h"
#include "websurvey/generator/questions/QuestionFrame.h"

namespace {

struct LabelCase {
    // Entries end in "^^". Text from a ";" onwards is a branch and not part of the label, so
    // "3=Other; V12" gives the label "Other".
    const char* Responses;
    std::vector<std::pair<std::string, std::string>> Labels; // code, text
};

TEST(ParseValLabel, SplitsEntriesIntoCodesAndEscapedTexts) {
    const LabelCase cases[] = {
        {"1=Yes^^2=No^^", {{"1", "Yes"}, {"2", "No"}}},
        // Text after the last marker is no entry.
        {"1=Yes^^2=No", {{"1", "Yes"}}},
        // Entries without "=", empty ones and blank ones before ";" use up no number.
        {"Comment^^^^^^ ;x=1^^7=Seven^^", {{"7", "Seven"}}},
        {"3=Other; V12^^4=^^", {{"3", "Other"}, {"4", ""}}},
        {"5=Fish & Chips^^6=<b>Rock</b>^^", {{"5", "Fish &amp; Chips"}, {"6", "<b>Rock</b>"}}},
        // The code keeps a blank before "="; codes are text (01 is not 1).
        {"  1 = Yes ^^01=Zero one^^9-10=Top^^", {{"1 ", "Yes"}, {"01", "Zero one"}, {"9-10", "Top"}}},
        // Quotes in a label cannot end the value attribute it is written into.
        {"1=The \"best\"^^", {{"1", "The &quot;best&quot;"}}},
        {"", {}},
    };
    for (const LabelCase& c : cases) {
        auto state = MakeState({{"Q1", "N2", "Question", c.Responses}});
        // Labels are stored from index 1, so this is the slot just after the last expected one. It
        // must be blank afterwards, or a longer list parsed earlier would show through.
        state->ValueLabelTexts[c.Labels.size() + 1] = "stale";
        const int n = ParseValLabel(*state, 1);
        // A wrong count ends the test here, before the loop compares entries that were not filled.
        ASSERT_EQ(n, static_cast<int>(c.Labels.size())) << c.Responses;
        EXPECT_EQ(state->ValueLabelCount, n);
        for (size_t k = 0; k < c.Labels.size(); ++k) {
            EXPECT_EQ(state->ValueLabelCodes[k + 1], c.Labels[k].first) << c.Responses;
            EXPECT_EQ(state->ValueLabelTexts[k + 1], c.Labels[k].second) << c.Responses;
        }
        EXPECT_EQ(state->ValueLabelTexts[c.Labels.size() + 1], "") << c.Responses;
    }
}

TEST(ParseValLabel, TakesAsManyLabelsAsTheTablesHoldAndRefusesMore) {
    std::string labels;
    for (int k = 1; k <= 749; ++k)
        labels += std::to_string(k) + "=L" + std::to_string(k) + "^^";
    auto state = MakeState({{"BIG", "N3", "Question", labels}});
    EXPECT_EQ(ParseValLabel(*state, 1), 749);
    EXPECT_FALSE(state->Failed);
    EXPECT_EQ(state->ValueLabelTexts[749], "L749");

    // One label more than fits makes the whole call fail with a count of 0 instead of dropping the
    // extra one, and the message names the variable.
    state->Codebook.VarResponses[1] += "750=L750^^";
    EXPECT_EQ(ParseValLabel(*state, 1), 0);
    EXPECT_TRUE(state->Failed);
    EXPECT_NE(state->ErrorMessage.find("BIG"), std::string::npos) << state->ErrorMessage;
}

TEST(QuestionFrame, WritesTheBookmarkQuestionRowAndResponseCell) {
    auto state = MakeState({{"Q7", "N1", "Is x < y?<br>Say so", "1=Yes^^"}});
    state->PendingHTML = "<p>Instructions</p>";
    state->Settings.HTML_R_Cellpadding = "3";
    state->Settings.HTML_R_Bold = 1;
    BeginTable(*state, 1, " align=\"center\"");
    state->Print("RESPONSES");
    EndTable(*state);
    // The whole text is compared, so order and line ends count too. The pending instructions come
    // between the bookmark and the table and are used up by this. A lone "<" in the question is
    // escaped, while "<br>" is kept as markup and closed.
    EXPECT_EQ(
        state->PageText,
        "<p><a name=\"Q7_Bookmark\"></a></p>\r\n"
        "<p>Instructions</p>\r\n"
        "<div align=\"center\">\r\n"
        "<center><table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width=\"100%\">\r\n"
        "<tr>\r\n"
        "<td width=\"100%\" bgcolor=\"#FFFFCC\"> <font style=\"font-family: Arial; font-size: 12pt; color: "
        "#000000;\"><b>Is x &lt; y?<br />Say so</b>\r\n"
        "</font></td></tr>\r\n"
        "<tr>\r\n"
        "<td width=\"100%\" align=\"center\" bgcolor=\"#FFFFFF\"><font style=\"font-family: Verdana; "
        "font-size: 10pt; color: #000080;\">\r\n"
        "RESPONSES\r\n"
        "</font></td>\r\n"
        "</tr>\r\n"
        "</table>\r\n"
        "</center></div>\r\n");
    EXPECT_EQ(state->PendingHTML, "");
    EXPECT_EQ(state->ResponseIndent, "&nbsp;&nbsp;&nbsp;");
    // Bold is not written around the cell's content. It is kept as a pair of tags that the
    // renderers can put around their own response texts.
    EXPECT_EQ(state->ResponseFontOpen, "<b>");
    EXPECT_EQ(state->ResponseFontClose, "</b>");
}

TEST(QuestionFrame, NamelessVariableShowsItsEmptyNameAndQuestionFallsBackToTheName) {
    auto state = MakeState({{"", "N1", "", "1=Yes^^"}, {"AGE", "N2", "", ""}});
    BeginTable(*state, 1, "");
    EXPECT_EQ(state->PageText.substr(0, state->PageText.find("\r\n")), "<p><a name=\"_Bookmark\"></a></p>");
    // The bookmark shows the empty name as it is, but a form field needs a usable one, so
    // FieldName falls back to V and the variable's number.
    EXPECT_EQ(FieldName(*state, 1), "V1");
    // Clears the first table, so that the search below can only find text from the second one.
    state->PageText.clear();
    BeginTable(*state, 2, "");
    EXPECT_NE(state->PageText.find("color: #000000;\"><b>AGE</b>\r\n"), std::string::npos) << state->PageText;
}

TEST(QuestionFrame, ResponseIndentFollowsTheCellPadding) {
    // One hard blank is written for each unit of padding. Zero, negative and empty values give no
    // indent without being errors, and blanks around the number are ignored.
    const std::pair<const char*, const char*> cases[] = {
        {"3", "&nbsp;&nbsp;&nbsp;"}, {"0", ""}, {"-2", ""}, {"", ""}, {" 1 ", "&nbsp;"}};
    for (const auto& [padding, indent] : cases) {
        auto state = MakeState({{"Q1", "N1", "Q", "1=Yes^^"}});
        state->Settings.HTML_R_Cellpadding = padding;
        BeginTable(*state, 1, "");
        EXPECT_FALSE(state->Failed) << padding;
        EXPECT_EQ(state->ResponseIndent, indent) << padding;
    }
    auto state = MakeState({{"Q1", "N1", "Q", "1=Yes^^"}});
    // A number followed by other text is refused and not read as 3, and the message quotes the
    // setting.
    state->Settings.HTML_R_Cellpadding = "3px";
    BeginTable(*state, 1, "");
    EXPECT_TRUE(state->Failed);
    EXPECT_NE(state->ErrorMessage.find("3px"), std::string::npos) << state->ErrorMessage;
}

TEST(QuestionText, AttributeAndScriptStringEscapes) {
    EXPECT_EQ(AttributeText(R"(a "b" <c> it's)"), "a &quot;b&quot; &lt;c&gt; it&#39;s");
    // A reference already there is kept; a bare "&" becomes one.
    EXPECT_EQ(AttributeText("Fish &amp; Chips &#233; &#xE9;"), "Fish &amp; Chips &#233; &#xE9;");
    EXPECT_EQ(AttributeText("R&D ?a=1&copy=2 &;"), "R&amp;D ?a=1&amp;copy=2 &amp;;");
    // The "<" of "</script>" is written as \x3C because the HTML parser would otherwise end the
    // script block inside the string. Line ends become escapes, since a quoted JavaScript string
    // cannot run over several lines.
    EXPECT_EQ(ScriptStringText("say \"hi\"\\ it's </script>\r\n"), R"(say \"hi\"\\ it\'s \x3C/script>\r\n)");
}

} // namespace
