// Each renderer and layout option against a golden file of the markup and
// script it writes for a small codebook (tests/fixtures/websurvey/questions).
// The golden files were checked line by line against the page format; set
// ORVALIS_WRITE_GOLDEN=1 to rewrite them after a deliberate change, then read
// the difference before committing it.

#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "QuestionTestSupport.h"
#include "websurvey/generator/questions/GroupChecks.h"
#include "websurvey/generator/questions/Renderers.h"

namespace {

// One page to render. The two tests below each build a new state from Variables and hand it to
// Render, which changes the settings it needs before it calls the renderer.
struct GoldenCase {
    // The part before the dot also becomes the test's name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* Golden;
    // Variables are numbered from 1 in the order listed, and the renderer calls and branch strings
    // refer to those numbers. After name, format, question and responses, the fifth value lets the
    // answer stay empty and the seventh is the page, with -1 for the popup.
    std::vector<TestVariable> Variables;
    std::function<void(GenerationState&)> Render;
};

const std::string kYesNo = "1=Yes^^2=No^^";
const std::string kColours = "1=Red^^2=Green^^3=Blue^^";
const std::string kFive = "1=Poor^^2=Fair^^3=Good^^4=Very good^^5=Excellent^^";

// The project path does not exist, so nothing can be picked up from there and the output depends
// only on the program folder among the fixtures. It has to run before Slider.
void UseSliderFixtures(GenerationState& s) {
    s.ProgramFolder = std::string(ORVALIS_FIXTURES) + "/websurvey/questions/program";
    s.ProjectPath = "/nonexistent-project";
}

// The list is built when the tests are registered, but the lambdas run later, once in each test
// and on that test's own state, so a setting changed in one case does not reach another.
std::vector<GoldenCase> Cases() {
    return {
        {"radio_vertical.htm",
         {{"Q1", "N1", "Do you own a car?", kYesNo}},
         [](GenerationState& s) { Radio(s, "v", 1); }},
        {"radio_two_columns_other.htm",
         {{"Q5", "N1", "Where did you hear of us?", "1=Radio^^2=Press^^3=Friends^^4=Web^^5=Other^^"},
          {"Q5_5_OTHER", "A30", "Other"},
          {"Q6", "N1", "Next", kYesNo}},
         [](GenerationState& s) { Radio(s, "2,y", 1); }},
        {"radio_horizontal_codes.htm",
         {{"SAT", "N1", "How satisfied are you?", kFive + "9=Don't know^^", 1}},
         [](GenerationState& s) { Radio(s, "h,y,-", 1); }},
        {"radio_end_labels.htm",
         {{"SAT", "N1", "Rate the service", kFive}},
         [](GenerationState& s) {
             s.Settings.HTML_CGISubstitutionType = 1;
             Radio(s, "v,e,y", 1);
         }},
        {"radio_branching.htm",
         {{"Q1", "N1", "Did you vote?", "1=Yes^^2=No^^3=Not allowed^^"},
          {"Q2", "A20", "Why not?", "", 0, 0, 1},
          {"Q3", "N1", "Party", kColours, 0, 0, 2},
          {"Q4", "N1", "Popup question", kYesNo, 0, 0, -1}},
         [](GenerationState& s) {
             // Rules are separated by "/", each with a code, an optional "#variable=code"
             // condition and a target variable. Code 1 leads to variable 3 only if variable 3 was
             // answered 2, code 2 leads to variable 2 and code 3 to variable 4. The targets thus
             // lie on another page, on the same page and in the popup.
             s.ResponseBranches[1] = "/1;#3=2;3/2;2/3;4/";
             // Sets by hand the mark that SetUpTxtBxArray would make from a TEXTBOX line, since no
             // script is read here.
             s.TextBoxVariables[2] = 1;
             s.Settings.HTML_PopupFullScreen = -1;
             Radio(s, "", 1);
         }},
        {"radio_last_on_page.htm",
         {{"Q1", "N1", "Do you own a car?", kYesNo}, {"Q2", "N1", "Which one?", kColours, 0, 0, 2}},
         [](GenerationState& s) {
             // Code 1 has no target, and code 2 names variable 9 although the case lists only two.
             // The golden file thus covers a target beyond the last variable.
             s.ResponseBranches[1] = "/1/2;9/";
             Radio(s, "", 1);
         }},
        {"radio_group_full.htm",
         {{"R1", "N1", "Price", kFive},
          {"R2", "N1", "Quality", kFive, 1},
          {"R3", "N1", "Service", kFive},
          {"R3_OTHER", "A20", "Other"}},
         [](GenerationState& s) { RadioGroup(s, "--", 1, 3); }},
        {"radio_group_end_labels_right.htm",
         {{"R1", "N1", "Price", kFive}, {"R2", "N1", "Quality", kFive}},
         [](GenerationState& s) {
             s.Settings.HTML_R_Color = "#FFFFFF";
             s.Settings.HTML_AutoAdvance = 1;
             RadioGroup(s, "e,n,r", 1, 2);
         }},
        {"radio_group_two_scales.htm",
         {{"I1", "N1", "Price", kFive},
          {"P1", "N1", "Price", kYesNo},
          {"I2", "N1", "Speed", kFive},
          {"P2", "N1", "Speed", kYesNo}},
         [](GenerationState& s) {
             s.Settings.HTML_BranchDelay = 1;
             // One rule for each of the five codes of the scale; only code 1 has a target,
             // variable 4, which belongs to the same group.
             s.ResponseBranches[1] = "/1;4/2/3/4/5/";
             RadioGroup(s, "c", 1, 4);
         }},
        {"slider_labels.htm",
         {{"S1", "N2", "Overall rating", "1=Poor^^2=^^3=^^4=^^5=^^6=^^7=^^8=^^9=^^10=Excellent^^"}},
         [](GenerationState& s) {
             UseSliderFixtures(s);
             Slider(s, "Satisfaction,Not at all|satisfied,,Very|satisfied", 1, 1);
         }},
        {"slider_range.htm",
         {{"T1", "N3", "Temperature now", "-10-10"}, {"T2", "N3", "Temperature later", "", 1}},
         [](GenerationState& s) {
             UseSliderFixtures(s);
             // T1 gives its range as -10-10, where the first hyphen is a sign and the second
             // separates the two ends. T2 is drawn by the same call but has no range text of its
             // own.
             Slider(s, "", 1, 2);
         }},
        {"checkbox_vertical_other.htm",
         {{"RED", "N1", "Colours you like", kColours},
          {"GREEN", "N1", "Colours you like"},
          {"BLUE", "N1", "Colours you like"},
          {"GREEN_OTHER", "A40", "Which green?"},
          {"ZZZ_OTHER", "A10", "Something else"}},
         [](GenerationState& s) { CheckBox(s, " ", 1, 1); }},
        {"checkbox_two_columns.htm",
         {{"C1", "N1", "Sports you play", "1=Golf^^2=Tennis^^3=Chess^^4=Rugby^^5=Polo^^"},
          {"C2", "N1", "Sports you play"},
          {"C3", "N1", "Sports you play"},
          {"C4", "N1", "Sports you watch"},
          {"C5", "N1", "Sports you play"}},
         [](GenerationState& s) { CheckBox(s, "v 2", 1, 5); }},
        {"checkbox_horizontal.htm",
         {{"RED", "N1", "Colours", kColours}, {"GREEN", "N1", "Colours"}, {"BLUE", "N1", "Colours"}},
         [](GenerationState& s) {
             s.Settings.HTML_CGISubstitutionType = 0;
             CheckBox(s, "h", 1, 3);
         }},
        {"checkbox_group.htm",
         {{"A1", "N1", "Breakfast", kColours},
          {"A2", "N1", "Breakfast"},
          {"A3", "N1", "Breakfast"},
          {"B1", "N1", "Lunch", kColours},
          {"B2", "N1", "Lunch"},
          {"B3", "N1", "Lunch"},
          {"C1", "N1", "Dinner", kColours},
          {"C2", "N1", "Dinner"},
          {"C3", "N1", "Dinner"},
          {"B_OTHER", "A20", "Other"}},
         [](GenerationState& s) {
             s.Settings.HTML_G_Width = "90%";
             s.Settings.HTML_CGISubstitutionType = 1;
             // The call covers variables 1 to 9, which form three questions of three colours each.
             // B_OTHER is variable 10 and lies outside the range that is passed.
             CheckBox(s, "", 1, 9);
         }},
        {"textbox_numeric.htm",
         {{"AGE", "N3", "Your age", "18-99=Adults^^"}, {"KIDS", "N2", "Children", "", 1}},
         [](GenerationState& s) {
             // Both boxes are written into one state, so the golden file holds them one after the
             // other. The single blank is what ExtractLowVarHighVar gives for a line without
             // parentheses.
             TextBox(s, 1, " ");
             TextBox(s, 2, "l");
         }},
        {"textbox_comment.htm",
         {{"REMARKS", "A200", "Any remarks?", "(*Q1*) said^^", 1, 1}},
         [](GenerationState& s) {
             s.Settings.HTML_G_Width = "90%";
             TextBox(s, 1, "c");
         }},
        {"textbox_progress_bar.htm",
         {{"STORY", "A200", "Tell us more"}},
         [](GenerationState& s) {
             s.Settings.HTML_LargeTextBoxPosition = -1;
             TextBox(s, 1, "l,p,2");
         }},
        {"textbox_group_sum.htm",
         {{"T1", "N3", "Rent"}, {"T2", "N3", "Food"}, {"T3", "N3.1", "Travel"}, {"T4", "N3", "Other"}},
         [](GenerationState& s) {
             std::string check;
             std::string total;
             // Must be set before ConstantSum, which hands back an empty running total script when
             // the option is off.
             s.ShowSumTotal = -1;
             ConstantSum(s, 1, 3, 100, 0, check, total);
             // ConstantSum only returns its two scripts through the last arguments. They are
             // stored under variable 1, the first of the summed range, before TextBoxGroup is
             // called for the same range. T4 takes no part in the sum.
             s.GroupCheckScripts[1] = check;
             s.RunningSumScripts[1] = total;
             TextBoxGroup(s, 1, 3, "t");
         }},
        {"dropdown_other.htm",
         {{"D1", "N1", "Favourite colour", kColours},
          {"D1X", "A20", "Other"},
          {"D2", "N1", "Second colour", kColours},
          {"D3", "N1", "Third colour", kColours, 1}},
         [](GenerationState& s) { DropDown(s, 1, 4, 0); }},
        {"listbox.htm",
         {{"L1", "N1", "Pick a day", "1=Mon^^2=Tue^^3=Wed^^4=Thu^^5=Fri^^"}},
         [](GenerationState& s) {
             s.Settings.HTML_R_Italics = 1;
             ListBox(s, 1);
         }},
    };
}

class GoldenPages : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenPages, WritesTheGoldenMarkupAndScript) {
    const GoldenCase& c = GetParam();
    auto state = MakeState(c.Variables);
    c.Render(*state);
    // Stops the test here, so a failed render cannot overwrite a golden file in the rewriting mode
    // below.
    ASSERT_FALSE(state->Failed) << state->ErrorMessage;
    const std::string text = RenderedText(*state);
    // When rewriting, the file is saved first and then read back by the comparison, so that run
    // shows no difference and only reading the changed files can find a mistake. Binary mode keeps
    // the line ends exactly as rendered.
    if (std::getenv("ORVALIS_WRITE_GOLDEN") != nullptr) {
        std::ofstream(std::string(ORVALIS_FIXTURES) + "/websurvey/questions/" + c.Golden, std::ios::binary)
            << text;
    }
    EXPECT_EQ(text, ReadGolden(c.Golden));
}

// Every script the page would run parses: the checks inside Validate(), the
// branching functions, running sums, slider statements and inline handlers.
TEST_P(GoldenPages, PageScriptsParse) {
    // GTEST_SKIP returns from the test at once, so a machine without node reports these cases as
    // skipped, not failed.
    if (NodeProgram().empty())
        GTEST_SKIP() << "node is not installed: the generated JavaScript is not checked";
    const GoldenCase& c = GetParam();
    auto state = MakeState(c.Variables);
    c.Render(*state);
    ASSERT_FALSE(state->Failed) << state->ErrorMessage;
    int status = 0;
    // The page's scripts are joined into one program, and a syntax error in any of them gives a
    // status other than 0. The program is printed with the failure because it exists nowhere else.
    const std::string output = RunNode(PageProgram(*state), status);
    EXPECT_EQ(status, 0) << output << "\n" << PageProgram(*state);
}

INSTANTIATE_TEST_SUITE_P(Renderers, GoldenPages, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             std::string name = info.param.Golden;
                             // "radio_vertical.htm" gives "radio_vertical". The dot has to go
                             // because googletest does not accept it in a parameter name.
                             return name.substr(0, name.find('.'));
                         });

} // namespace
