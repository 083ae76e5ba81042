/*
 * Checks the rules that the question renderers keep, by running one renderer on a small state and
 * looking for fragments in the text it leaves there. Most tests are tables of cases: each case
 * gets a fresh state from MakeState, changes a few settings, calls the renderer and then reads
 * PageText, BranchFunctions, the slider texts or the warnings. Bad input is expected to set Failed
 * and ErrorMessage on the state, so tests look at Failed before they trust the markup. Settings
 * have to be changed between MakeState and the renderer call.
 */
#include <functional>

#include <gtest/gtest.h>

#include "QuestionTestSupport.h"
#include "websurvey/generator/questions/Renderers.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Builds value labels in the codebook's form: Labels(2) gives "1=C1^^2=C2^^", and Labels(0) gives
// an empty string.
std::string Labels(int count) {
    std::string labels;
    for (int k = 1; k <= count; ++k)
        labels += std::to_string(k) + "=C" + std::to_string(k) + "^^";
    return labels;
}

// A refused question must leave no half-written markup or script behind. The message has to carry
// both the variable and the keyword, so that the user can find the line; Radio and RadioGroup
// share the keyword RADIO.
TEST(ChoiceQuestions, WithoutValueLabelsAreRefusedByName) {
    const std::pair<const char*, std::function<void(GenerationState&)>> renderers[] = {
        {"RADIO", [](GenerationState& s) { Radio(s, "v", 1); }},
        {"RADIO", [](GenerationState& s) { RadioGroup(s, "", 1, 2); }},
        {"CHECKBOX", [](GenerationState& s) { CheckBox(s, "", 1, 2); }},
        {"DROPDOWN", [](GenerationState& s) { DropDown(s, 1, 2, 0); }},
        {"LISTBOX", [](GenerationState& s) { ListBox(s, 1); }},
        {"SLIDER", [](GenerationState& s) { Slider(s, "", 1, 1); }},
    };
    for (const auto& [keyword, render] : renderers) {
        // "Comment=" lines hold no complete entry (no "^^" after them).
        auto state = MakeState({{"NOLABELS", "N1", "Pick one", "x=y"}, {"Q2", "N1", "Q2", "x=y"}});
        render(*state);
        EXPECT_TRUE(state->Failed) << keyword;
        EXPECT_TRUE(Contains(state->ErrorMessage, "NOLABELS")) << state->ErrorMessage;
        EXPECT_TRUE(Contains(state->ErrorMessage, keyword)) << state->ErrorMessage;
        EXPECT_EQ(state->PageText, "") << keyword;
        EXPECT_EQ(state->PageScript, "") << keyword;
    }
}

// Substitution type 0 puts the label into the value attribute and type 1 puts the code there, so
// each type has its own expected pair. The label and the code both contain a quote: The "best"
// must come out with &quot; on both sides, and a"b as a&quot;b.
TEST(ChoiceQuestions, QuotesInLabelsAndCodesStayInsideTheirAttributes) {
    const std::string responses = "1=The \"best\"^^a\"b=Other's^^";
    const std::pair<int16_t, std::vector<std::string>> cases[] = {
        {0, {"value=\"The &quot;best&quot;\"", "value=\"Other&#39;s\""}},
        {1, {"value=\"1\"", "value=\"a&quot;b\""}},
    };
    for (const auto& [substitute, expected] : cases) {
        for (const std::function<void(GenerationState&)>& render :
             std::vector<std::function<void(GenerationState&)>>{
                 [](GenerationState& s) { Radio(s, "v", 1); },
                 [](GenerationState& s) { CheckBox(s, "v", 1, 1); },
                 [](GenerationState& s) { DropDown(s, 1, 1, 0); },
                 [](GenerationState& s) { ListBox(s, 1); },
             }) {
            // A fresh state for each renderer keeps the markup of one from satisfying the check of
            // another.
            auto state = MakeState({{"Q1", "N1", "Pick", responses}, {"Q2", "N1", "Pick"}});
            state->Settings.HTML_CGISubstitutionType = substitute;
            render(*state);
            ASSERT_FALSE(state->Failed) << state->ErrorMessage;
            for (const std::string& part : expected)
                EXPECT_TRUE(Contains(state->PageText, part)) << state->PageText;
            // A raw quote would end the attribute after the a and leave b" as stray markup.
            EXPECT_FALSE(Contains(state->PageText, "value=\"a\"b\"")) << state->PageText;
        }
    }
}

TEST(ChoiceQuestions, BranchConditionValuesAreScriptStrings) {
    auto state = MakeState({{"Q1", "N1", "Q1", "1=Yes^^2=No^^"},
                            {"Q2", "N1", "Q2", "1=a^^", 0, 0, 2},
                            {"Q3", "A5", "Earlier", "", 0, 0, 0}});
    // Here #3 stands for codebook variable 3, which the expected condition reads as
    // document.OrvalisForm.Q3. The value holds a quote and a closing script tag, the two things
    // that could break out of a string in an inline script.
    state->ResponseBranches[1] = "/1;#3=a\"b</script>;2/2/";
    Radio(*state, "", 1);
    ASSERT_FALSE(state->Failed) << state->ErrorMessage;
    // The quote becomes \" so that the string does not end after a, and the < becomes \x3C so that
    // the HTML parser does not see the end of the script block. Both escapes still give the
    // original characters when the script runs.
    EXPECT_TRUE(
        Contains(state->BranchFunctions, "(document.OrvalisForm.Q3.value == \"a\\\"b\\x3C/script>\")"))
        << state->BranchFunctions;
    // Node confirms that the escaped text parses; without node only the text comparison above
    // counts.
    if (!NodeProgram().empty()) {
        int status = 0;
        const std::string output = RunNode(PageProgram(*state), status);
        EXPECT_EQ(status, 0) << output;
    }
}

// Compared with the well-formed rule in the test before, the first rule has a condition without
// "=value", the second has nothing after its condition, and the third has a bare -4 after the
// semicolon. The error must name Q1, the variable that owns the rules.
TEST(ChoiceQuestions, MalformedBranchRulesFailTheRun) {
    for (const char* rules : {"/1;#3;2/", "/1;#3=2/", "/1;-4/"}) {
        auto state = MakeState({{"Q1", "N1", "Q1", "1=Yes^^2=No^^"},
                                {"Q2", "N1", "Q2", "1=a^^"},
                                {"Q3", "N1", "Q3", "1=a^^"},
                                {"Q4", "N1", "Q4", "1=a^^"}});
        state->ResponseBranches[1] = rules;
        Radio(*state, "", 1);
        EXPECT_TRUE(state->Failed) << rules;
        EXPECT_TRUE(Contains(state->ErrorMessage, "Q1")) << state->ErrorMessage;
    }
}

TEST(RadioQuestion, OptionLettersChooseTheLayout) {
    struct Case {
        const char* Options;
        int Labels;
        std::vector<std::string> Present;
        std::vector<std::string> Absent;
    };
    // The fragments also pin down positions. When the cell of C3 is followed directly by a new
    // top-aligned cell, the second column begins there, so with five choices the first column
    // takes the larger part.
    const Case cases[] = {
        // Two columns: five choices split 3 + 2, four choices 2 + 2.
        {"2", 5, {"value=\"C3\"><b>C3</b></font></td>\r\n<td valign=\"top\""}, {}},
        {"2", 4, {"value=\"C2\"><b>C2</b></font></td>\r\n<td valign=\"top\""}, {}},
        // "h" wins over "v" and forces one column; four choices give columns of 16%.
        {"v 2 h", 4, {"<td width=\"16%\" Align =\"center\">", "value=\"4\">"}, {"<td valign=\"top\""}},
        // "-" leaves the last code out of the code row; without "y" there is no code row.
        {"h y -", 3, {"<strong>2</strong>\r\n</font></td>", "<strong></strong>\r\n</font></td>"}, {}},
        {"h", 3, {}, {"<strong>2</strong>"}},
        // "e" shows only the first and last texts.
        {"e", 3, {"<b>C1</b>", "<b>&nbsp;</b>", "<b>C3</b>"}, {"<b>C2</b>"}},
    };
    for (const Case& c : cases) {
        auto state = MakeState({{"Q1", "N1", "Q", Labels(c.Labels)}});
        // The expected fragments contain <b> tags, and MakeState does not turn bold on for
        // responses.
        state->Settings.HTML_R_Bold = 1;
        Radio(*state, c.Options, 1);
        ASSERT_FALSE(state->Failed) << state->ErrorMessage;
        for (const std::string& part : c.Present)
            EXPECT_TRUE(Contains(state->PageText, part)) << c.Options << "\n" << state->PageText;
        for (const std::string& part : c.Absent)
            EXPECT_FALSE(Contains(state->PageText, part)) << c.Options;
    }
}

// A single choice gets neither a branch function nor an onclick handler, although auto-advance
// asks for one.
TEST(RadioQuestion, FewerThanTwoChoicesWriteNoBranchingEvenWithAutoAdvance) {
    auto state = MakeState({{"Q1", "N1", "Q", "1=Only^^"}, {"Q2", "N1", "Q", "1=Only^^"}});
    state->Settings.HTML_AutoAdvance = 1;
    Radio(*state, "", 1);
    EXPECT_EQ(state->BranchFunctions, "");
    EXPECT_FALSE(Contains(state->PageText, "onclick"));

    // With two choices branching appears: one test per button, with indexes 0 and 1. No rule was
    // set beyond MakeState's default, so both answers lead to the next variable, Q2.
    state = MakeState({{"Q1", "N1", "Q", "1=Yes^^2=No^^"}, {"Q2", "A9", "Q", ""}});
    state->Settings.HTML_AutoAdvance = 1;
    // Variable 2 is entered as a text box, and the expected function moves the focus into Q2 after
    // each jump.
    state->TextBoxVariables[2] = 1;
    Radio(*state, "", 1);
    EXPECT_EQ(
        state->BranchFunctions,
        "function Q1_Branch()\r\n{\r\n"
        "     if (document.OrvalisForm.Q1[0].checked) {\r\n     document.location = \"#Q2_Bookmark\";\r\n"
        "     document.OrvalisForm.Q2.focus();\r\n     }\r\n"
        "     if (document.OrvalisForm.Q1[1].checked) {\r\n     document.location = \"#Q2_Bookmark\";\r\n"
        "     document.OrvalisForm.Q2.focus();\r\n     }\r\n}\r\n");
}

TEST(MatrixWidths, ColumnsShareAtMostSeventyPercent) {
    struct Case {
        int Choices;
        const char* Width;
        const char* Column;
        const char* Text;
    };
    // A column starts at a tenth of the table width: 100% gives 10%, so five choices take 50% and
    // leave 50% for the text. Eight such columns would take 80%, so 70 is shared out instead: 70 /
    // 8 is cut to 8.7, and 100 - 8 x 8.7 leaves 30.4. For 25 choices a share would be 2.8, but 3.4
    // is expected, which takes 85 and leaves 15.
    const Case cases[] = {
        {5, "100%", "10%", "50%"},
        {8, "100%", "8.7%", "30.4%"},
        {25, "100%", "3.4%", "15%"},
        // Pixel widths must not wrap around: 10 x 5000 / 100 is far past 16 bits.
        {5, "5000", "14%", "30%"},
    };
    for (const Case& c : cases) {
        auto state = MakeState({{"R1", "N1", "a", Labels(c.Choices)}, {"R2", "N1", "b", Labels(c.Choices)}});
        state->Settings.HTML_G_Width = c.Width;
        RadioGroup(*state, "", 1, 2);
        ASSERT_FALSE(state->Failed) << state->ErrorMessage;
        EXPECT_TRUE(Contains(state->PageText, "<td width=\"" + std::string(c.Text) + "\">&nbsp;</td>"))
            << c.Choices << "\n"
            << state->PageText;
        EXPECT_TRUE(Contains(state->PageText, "<td align=\"center\" width=\"" + std::string(c.Column) + "\""))
            << c.Choices;
    }
    // Check-box matrices share the rule: 90% with four choices gives 9% columns.
    const std::pair<int, std::pair<const char*, const char*>> boxes[] = {
        {4, {"9%", "64%"}}, {12, {"5.8%", "30.4%"}}, {30, {"3.4%", nullptr}}};
    // Twelve choices share 70 as 5.8 each, and 12 x 5.8 = 69.6 leaves 30.4 for the text. For
    // thirty the column stays at 3.4; as 30 x 3.4 is already 102, no text width is given and that
    // check is left out.
    for (const auto& [choices, widths] : boxes) {
        std::vector<TestVariable> variables;
        // Each box is a variable of its own, so two questions of four choices need eight
        // variables. Only the first variable of a question carries the labels.
        for (int k = 1; k <= 2 * choices; ++k) {
            variables.push_back({"M" + std::to_string(k), "N1", "Item", k == 1 ? Labels(choices) : ""});
        }
        // The vector counts from 0, so this is variable choices + 1, the first of the second
        // question: M5 when there are four choices.
        variables[static_cast<size_t>(choices)].Responses = Labels(choices);
        auto state = MakeState(variables);
        state->Settings.HTML_G_Width = "90%";
        CheckBox(*state, "", 1, 2 * choices);
        ASSERT_FALSE(state->Failed) << state->ErrorMessage;
        if (widths.second != nullptr) {
            EXPECT_TRUE(
                Contains(state->PageText, "<td width=\"" + std::string(widths.second) + "\">&nbsp;</td>"))
                << choices << "\n"
                << state->PageText.substr(0, 600);
        }
        EXPECT_TRUE(Contains(state->PageText, "width=\"" + std::string(widths.first) + "\" bgcolor"))
            << choices;
    }
}

// With option "c" the range must hold an even number of variables. Variables 1 to 3 make three, so
// the run fails and the message has to say "even".
TEST(RadioGroup, TwoScalesNeedAnEvenRange) {
    auto state =
        MakeState({{"A", "N1", "a", Labels(3)}, {"B", "N1", "b", Labels(2)}, {"C", "N1", "c", Labels(3)}});
    RadioGroup(*state, "c", 1, 3);
    EXPECT_TRUE(state->Failed);
    EXPECT_TRUE(Contains(state->ErrorMessage, "even")) << state->ErrorMessage;
}

// A long text format becomes a text area whose columns are 60% of the table width number: 90 gives
// 54 and 4000 gives 2400. The rows follow from the length, as 200 / 54 rounds up to 4, but 40000
// characters at 2400 columns still get only 5. An option such as "(2)" sets the rows and "(0)"
// leaves the computed number. A8 stays a one-line input.
TEST(TextBoxes, SizeAndLinesFollowTheFormatAndTableWidth) {
    struct Case {
        const char* Format;
        const char* Width;
        const char* Options;
        std::vector<std::string> Present;
    };
    // Numeric limits are what fits in the format's characters, with the minus sign and the decimal
    // point counted. N3 runs from -99 to 999 and N6.2 from -99.99 to 999.99. N4.2 reaches 9.99 but
    // has no room for a minus sign, so its low limit is 0, as it is for N1.
    const Case cases[] = {
        {"N3",
         "100%",
         " ",
         {"size=\"3\" name=\"Q\" maxlength=\"3\"", "ValidateNumeric(this.form.Q,'3',-99 , 999 );"}},
        {"A200",
         "90%",
         " ",
         {"rows=\"4\" cols=\"54\"", "textCounter(this,200,0)", "onFocus=\"textCounter(this,200)\""}},
        {"A200", "90%", "(2)", {"rows=\"2\" cols=\"54\""}},
        {"A200", "90%", "(0)", {"rows=\"4\" cols=\"54\""}},
        {"A8", "90%", "(0)", {"<input type=\"text\" size=\"8\" name=\"Q\" maxlength=\"8\" value=\"\">"}},
        // Widths past 16 bits neither wrap nor fail.
        {"A40000", "4000", " ", {"rows=\"5\" cols=\"2400\"", "textCounter(this,40000,0)"}},
        {"N6", "100%", " ", {"ValidateNumeric(this.form.Q,'6',-99999 , 999999 );"}},
        {"N6.2", "100%", " ", {"ValidateNumeric(this.form.Q,'6.2',-99.99 , 999.99 );"}},
        {"N4.2", "100%", " ", {"ValidateNumeric(this.form.Q,'4.2', 0 , 9.99 );"}},
        {"N1", "100%", " ", {"ValidateNumeric(this.form.Q,'1', 0 , 9 );"}},
    };
    for (const Case& c : cases) {
        auto state = MakeState({{"Q", c.Format, "Question"}});
        state->Settings.HTML_G_Width = c.Width;
        TextBox(*state, 1, c.Options);
        ASSERT_FALSE(state->Failed) << state->ErrorMessage;
        for (const std::string& part : c.Present) {
            EXPECT_TRUE(Contains(state->PageText, part)) << c.Format << " " << c.Options << "\n"
                                                         << state->PageText;
        }
    }
}

TEST(TextBoxes, RangesComeFromTheFirstResponseLine) {
    // The first entry gives the limits if it reads as low-high. A leading minus belongs to the
    // number, so "-5-5" means -5 to 5, and text after "=" is ignored. "Any" is no range, and
    // "1-120" without "^^" is no complete entry, so both fall back to the N3 limits. A low limit
    // that is not negative is written with a blank before it.
    const std::pair<const char*, const char*> cases[] = {{"1-120^^", "', 1 , 120 );"},
                                                         {"-5-5^^", "',-5 , 5 );"},
                                                         {"18-99=Adults^^", "', 18 , 99 );"},
                                                         {"Any^^", "',-99 , 999 );"},
                                                         {"1-120", "',-99 , 999 );"}};
    for (const auto& [responses, expected] : cases) {
        auto state = MakeState({{"Q", "N3", "Question", responses}});
        TextBox(*state, 1, " ");
        EXPECT_TRUE(Contains(state->PageText, expected)) << responses << "\n" << state->PageText;
    }
}

TEST(TextBoxes, ImpossibleFormatsAndWidthsFailTheRun) {
    // N2.2 leaves no room for a number, since the point and two decimals already need three
    // characters. "wide" has no number from which the columns of the A200 text area could be
    // computed.
    const std::pair<const char*, const char*> cases[] = {{"N2.2", "100%"}, {"A200", "wide"}};
    for (const auto& [format, width] : cases) {
        auto state = MakeState({{"Q", format, "Question"}});
        state->Settings.HTML_G_Width = width;
        TextBox(*state, 1, " ");
        EXPECT_TRUE(state->Failed) << format;
        EXPECT_FALSE(state->ErrorMessage.empty());
    }
}

TEST(Sliders, RangeStepAndRulerComeFromLabelsRangeOrFormat) {
    struct Case {
        const char* Format;
        const char* Responses;
        const char* Statement;
        const char* Ruler;
    };
    // Labels give the range by their first and last codes, here 1 and 10. A plain "low-high" works
    // here without "^^", unlike in a text box. With no responses the format decides: N2 gives 0 to
    // 10, N3 gives 0 to 100 and N6 gives 0 to 100000, while N1 stops at 9. The ruler file is named
    // after the range, and ranges such as 0 to 9 use ruler_none.gif.
    const Case cases[] = {
        {"N2", "1=Poor^^2=^^10=Excellent^^", "), 1, 10, 1, 1);", "ruler_1-10.gif"},
        {"N3", "-10-10", "),-10, 10, 0, 2);", "ruler_-10-10.gif"},
        {"N3", "0-100", "), 0, 100, 0, 20);", "ruler_0-100.gif"},
        {"N1", "1-7", "), 1, 7, 1, 3);", "ruler_1-7.gif"},
        {"N1", "1-5", "), 1, 5, 1, 2);", "ruler_1-5.gif"},
        {"N2", "", "), 0, 10, 0, 5);", "ruler_0-10.gif"},
        {"N1", "", "), 0, 9, 0, 4);", "ruler_none.gif"},
        {"N3", "", "), 0, 100, 0, 20);", "ruler_0-100.gif"},
        // Past 16 bits: 1 followed by five zeros.
        {"N6", "", "), 0, 100000, 0, 20000);", "ruler_none.gif"},
    };
    for (const Case& c : cases) {
        auto state = MakeState({{"S", c.Format, "Rate", c.Responses}});
        state->ProgramFolder = std::string(ORVALIS_FIXTURES) + "/websurvey/questions/program";
        // The project folder does not exist, so no ruler can be there already and each has to come
        // from the program folder. The result is looked up among the staged files, not on disk.
        state->ProjectPath = "/nonexistent-project";
        Slider(*state, "", 1, 1);
        ASSERT_FALSE(state->Failed) << state->ErrorMessage;
        EXPECT_TRUE(Contains(state->SliderDeclarations, c.Statement))
            << c.Format << " " << c.Responses << "\n"
            << state->SliderDeclarations;
        EXPECT_TRUE(Contains(state->SliderMarkup, "src='./././" + std::string(c.Ruler) + "'")) << c.Responses;
        EXPECT_NE(state->StagedFile("/nonexistent-project/" + std::string(c.Ruler)), nullptr) << c.Ruler;
    }
}

TEST(Sliders, CopiesOnlyMissingFilesAndFailsWhenTheProgramFolderLacksOne) {
    auto state = MakeState({{"S", "N2", "Rate", "1-10"}});
    state->ProgramFolder = std::string(ORVALIS_FIXTURES) + "/websurvey/questions/program";
    state->ProjectPath = "/nonexistent-project";
    // A file that is already staged counts as present, so the renderer must keep its text and add
    // only the others.
    state->StageFile("/nonexistent-project/slider.js", "// the user's own copy");
    Slider(*state, "", 1, 1);
    ASSERT_FALSE(state->Failed) << state->ErrorMessage;
    EXPECT_EQ(*state->StagedFile("/nonexistent-project/slider.js"), "// the user's own copy");
    EXPECT_NE(state->StagedFile("/nonexistent-project/slider1.css"), nullptr);
    EXPECT_NE(state->StagedFile("/nonexistent-project/slider_handle1.png"), nullptr);

    state = MakeState({{"S", "N2", "Rate", "1-10"}});
    // When the files cannot be found the run fails, and no markup for the question may reach the
    // page.
    state->ProgramFolder = "/nonexistent-program-folder";
    state->ProjectPath = "/nonexistent-project";
    Slider(*state, "", 1, 1);
    EXPECT_TRUE(state->Failed);
    EXPECT_EQ(state->PageText, "");
}

TEST(CheckBoxes, WarnWhenTheQuestionsVariablesHaveDifferentLabels) {
    // Eleven variables before it, so that the question starts at variable 12.
    std::vector<TestVariable> variables(11, TestVariable{"P", "N1", "P", "1=a^^"});
    // Four labels on X mean that the question needs four variables with the same question text, X
    // to X4. X3 has a different text, which is what sets off the warning.
    variables.push_back({"X", "N1", "Q", "1=a^^2=b^^3=c^^4=d^^"});
    variables.push_back({"X2", "N1", "Q"});
    variables.push_back({"X3", "N1", "Other Q"});
    variables.push_back({"X4", "N1", "Q"});
    auto big = MakeState(variables);
    // The range 12 to 13 names only two variables, fewer than the four labels ask for. The
    // mismatch is reported as a warning and the run goes on.
    CheckBox(*big, "", 12, 13);
    ASSERT_FALSE(big->Failed) << big->ErrorMessage;
    EXPECT_EQ(
        big->GenerationWarnings,
        "Warning: A possible error was encountered creating checkboxes beginning with variable 12. For these "
        "multiple response items, the program expected 4 variables in the codebook with identical variable "
        "labels.\r\n");
    // Four boxes whatever the line's range says.
    EXPECT_TRUE(Contains(big->PageText, "name=\"X4\""));
}

} // namespace
