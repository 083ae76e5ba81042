// The generated checks and branches run under node against a stand-in for the
// page's form: what the respondent is told, where the page moves, whether the
// page may be sent.

#include <gtest/gtest.h>

#include "QuestionTestSupport.h"
#include "websurvey/generator/questions/GroupChecks.h"
#include "websurvey/generator/questions/Renderers.h"

namespace {

// A page's form as JavaScript object literals, the page's own functions, and
// the statements whose output the test reads.
std::string RunPage(const std::string& fields, const std::string& functions, const std::string& statements) {
    const std::string program = "var alerts = [];\n"
                                "function alert(m) { alerts.push(m); }\n"
                                "var netscape = 0;\n"
                                "var location = {href: ''};\n"
                                "function field(v) { return {value: v, focus: function () {}}; }\n"
                                "function box(c) { return {checked: c}; }\n"
                                "function radios(n, k) { var a = []; for (var i = 0; i < n; i++) "
                                "a.push({checked: i === k}); return a; }\n"
                                "function list(values, k) { return {options: values.map(function (v) "
                                "{ return {value: v}; }), selectedIndex: k}; }\n"
                                "var document = {location: '', OrvalisForm: {" +
                                fields +
                                ", nexturl: field(''), submitted: false, submit: function () "
                                "{ this.submitted = true; }}};\n"
                                "var OrvalisForm = document.OrvalisForm;\n" +
                                functions + "\n" + statements + "\n";
    // A status other than 0 means that the program did not parse or threw an error, so it is
    // printed in full. The line end that console.log adds is then removed, which lets callers
    // compare the output exactly.
    int status = 0;
    std::string output = RunNode(program, status);
    EXPECT_EQ(status, 0) << output << "\n" << program;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// A check that fails has to return false itself, because reaching the end of the function means
// that the page may be sent.
std::string ValidateFunction(const std::string& checks) {
    return "function Validate()\n{\n" + checks + "   return true;\n}\n";
}

// Prints the returned value, the messages and the place moved to, separated by "|". A page that
// passes therefore gives "true||".
const char* kResult = "console.log(Validate() + '|' + alerts.join('/') + '|' + location.href);";

class PageBehaviour : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests need no check of
        // their own.
        if (NodeProgram().empty()) GTEST_SKIP() << "node is not installed: the page scripts are not run";
    }
};

// The sum may differ from 100 by at most the tolerance. 50 + 47 + 0 is 97, which is 3 short: it
// passes with a tolerance of 5 and fails with 2. An empty box counts as 0, so 50 and 40 give 90.
TEST_F(PageBehaviour, ConstantSumAsksForTheTargetAndFillsEmptyBoxesWithZero) {
    struct Case {
        // Three JavaScript string literals with their quotes, since they are pasted into the
        // form's fields as they are.
        const char* Values;
        double Tolerance;
        int16_t MayBeEmpty;
        // Result, message, place moved to and, last, the value of C after the check. That last
        // part shows the zero written into an empty box, and also that boxes stay empty when the
        // whole range may be left unanswered.
        const char* Expected;
    };
    const Case cases[] = {
        {"'50','40',''", 0, 0,
         "false|Please adjust items so they add to 100.\nCurrent sum = 90.|#A_Bookmark|0"},
        {"'60','40',''", 0, 0, "true|||0"},
        {"'50','47','0'", 5, 0, "true|||0"},
        {"'50','47','0'", 2, 0,
         "false|Please adjust items so they add to 100.\nCurrent sum = 97.|#A_Bookmark|0"},
        // A range that may be left unanswered passes when nothing is typed.
        {"'','',''", 0, 1, "true|||"},
        {"'','','30'", 0, 1,
         "false|Please adjust items so they add to 100.\nCurrent sum = 30.|#A_Bookmark|30"},
    };
    for (const Case& c : cases) {
        // Only A carries the flag, yet the whole range may then be left blank, so the first
        // variable decides for all three.
        auto state = MakeState({{"A", "N3", "A", "", c.MayBeEmpty}, {"B", "N3", "B"}, {"C", "N3", "C"}});
        std::string check;
        std::string total;
        ConstantSum(*state, 1, 3, 100, c.Tolerance, check, total);
        // ShowSumTotal is not set here, so no running total script is made.
        EXPECT_EQ(total, "");
        const std::string values = c.Values;
        std::vector<std::string> parts;
        // Splits the values at the commas. After the last comma the length passed to substr is
        // larger than what is left and is cut to fit, so the last part is stored before the loop
        // ends.
        for (size_t start = 0;;) {
            const size_t comma = values.find(',', start);
            parts.push_back(values.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        const std::string fields =
            "A: field(" + parts[0] + "), B: field(" + parts[1] + "), C: field(" + parts[2] + ")";
        EXPECT_EQ(RunPage(fields, ValidateFunction(check),
                          "console.log(Validate() + '|' + alerts.join('/') + '|' + location.href + '|' + "
                          "document.OrvalisForm.C.value);"),
                  c.Expected)
            << c.Values;
    }
}

TEST_F(PageBehaviour, RunningTotalAddsThePositiveAnswers) {
    auto state = MakeState({{"A", "N3", "A"}, {"B", "N3", "B"}, {"C", "N3", "C"}, {"D", "N3", "D"}});
    // Without this flag ConstantSum leaves the running total script empty and there would be no
    // function to call.
    state->ShowSumTotal = -1;
    std::string check;
    std::string total;
    ConstantSum(*state, 1, 4, 100, 0, check, total);
    // Only 10 and 20.5 are added, which gives 30.5. The negative answer and the text that is no
    // number count as nothing and do not spoil the sum.
    EXPECT_EQ(
        RunPage("A: field('10'), B: field('-5'), C: field('abc'), D: field('20.5'), DynamicSum_1: field('')",
                total, "Update_DynamicSum_1(); console.log(document.OrvalisForm.DynamicSum_1.value);"),
        "30.5");
}

TEST_F(PageBehaviour, RanksMustBeCompleteInRangeAndDistinct) {
    // The ranks typed for R1 to R5, and what kResult should print. A trailing comma leaves R5
    // empty.
    const std::pair<const char*, const char*> cases[] = {
        {"1,2,3,4,5", "true||"},
        {"5,4,3,2,1", "true||"},
        {"1,2,3,4,", "false|Please rank all the items.|#R1_Bookmark"},
        {"1,2,3,4,6", "false|Please use ranks between 1 and 5.|#R1_Bookmark"},
        {"1,1,3,4,5", "false|Only one item may have a rank of 1.|#R1_Bookmark"},
    };
    for (const auto& [values, expected] : cases) {
        auto state = MakeState(
            {{"R1", "N1", "a"}, {"R2", "N1", "b"}, {"R3", "N1", "c"}, {"R4", "N1", "d"}, {"R5", "N1", "e"}});
        std::string check;
        // The range is variables 1 to 5, and the last number is how many ranks are asked for. Here
        // it equals the number of items, so none of them may stay empty.
        Ranks(*state, 1, 5, 5, check);
        std::string fields;
        std::string rest = values;
        for (int i = 1; i <= 5; ++i) {
            const size_t comma = rest.find(',');
            const std::string value = rest.substr(0, comma);
            // Once the last comma is used up, rest becomes empty and each later field gets an
            // empty value, so the loop always writes five fields.
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
            fields += (i > 1 ? ", " : "") + std::string("R") + std::to_string(i) + ": field('" + value + "')";
        }
        EXPECT_EQ(RunPage(fields, ValidateFunction(check), kResult), expected) << values;
    }
    // Three ranks among five items: unranked items are fine, a rank left out is not.
    auto state = MakeState(
        {{"R1", "N1", "a"}, {"R2", "N1", "b"}, {"R3", "N1", "c"}, {"R4", "N1", "d"}, {"R5", "N1", "e"}});
    std::string check;
    Ranks(*state, 1, 5, 3, check);
    EXPECT_EQ(RunPage("R1: field('1'), R2: field(''), R3: field('3'), R4: field('2'), R5: field('')",
                      ValidateFunction(check), kResult),
              "true||");
    // Ranks 1 and 3 are given but 2 is not. Since items may stay unranked here, the message names
    // the absent rank instead of asking for all items.
    EXPECT_EQ(RunPage("R1: field('1'), R2: field(''), R3: field('3'), R4: field(''), R5: field('')",
                      ValidateFunction(check), kResult),
              "false|Please give one item a rank of 2.|#R1_Bookmark");
}

// The three builders take the same arguments, so one table drives them all. The expected messages
// also fix the wording: "1 item" but "2 items", with the number written without decimals although
// it is passed as a double.
TEST_F(PageBehaviour, TickCountsAtLeastUpToExactly) {
    using Builder = void (*)(const GenerationState&, int, int, double, std::string&);
    struct Case {
        Builder Check;
        double Number;
        // Set on the first variable only. It lets a page without ticks pass for "at least 2" and
        // "exactly 2", but not for "at least 1". One tick of two still fails, because the answer
        // has then been started.
        int16_t MayBeEmpty;
        const char* Ticks;
        const char* Expected;
    };
    const Case cases[] = {
        {AtLeast, 2, 1, "false,false,false", "true||"},
        {AtLeast, 2, 1, "true,false,false", "false|Please check at least 2 items.|#M1_Bookmark"},
        {AtLeast, 1, 1, "false,false,false", "false|Please check at least 1 item.|#M1_Bookmark"},
        {AtLeast, 2, 0, "true,true,false", "true||"},
        {UpTo, 2, 0, "true,true,true", "false|Please check no more than 2 items.|#M1_Bookmark"},
        {UpTo, 2, 0, "true,false,true", "true||"},
        {Exactly, 2, 0, "false,false,false", "false|Please check exactly 2 items.|#M1_Bookmark"},
        {Exactly, 2, 1, "false,false,false", "true||"},
        {Exactly, 1, 1, "true,true,false", "false|Please check exactly 1 item.|#M1_Bookmark"},
        {Exactly, 2, 0, "true,false,true", "true||"},
    };
    for (const Case& c : cases) {
        auto state = MakeState({{"M1", "N1", "a", "", c.MayBeEmpty}, {"M2", "N1", "b"}, {"M3", "N1", "c"}});
        std::string check;
        c.Check(*state, 1, 3, c.Number, check);
        std::string ticks = c.Ticks;
        std::string fields;
        for (int i = 1; i <= 3; ++i) {
            const size_t comma = ticks.find(',');
            // Each tick is the word true or false, pasted unquoted into box() so that it becomes a
            // JavaScript boolean.
            fields += (i > 1 ? ", " : "") + std::string("M") + std::to_string(i) + ": box(" +
                      ticks.substr(0, comma) + ")";
            ticks = comma == std::string::npos ? std::string() : ticks.substr(comma + 1);
        }
        EXPECT_EQ(RunPage(fields, ValidateFunction(check), kResult), c.Expected)
            << c.Ticks << " " << c.Number;
    }
}

TEST_F(PageBehaviour, EveryRequiredListOfADropDownLineIsChecked) {
    auto state = MakeState({{"D1", "N1", "First", "1=Red^^2=Blue^^"},
                            {"D2", "N1", "Second", "1=Red^^2=Blue^^"},
                            {"D3", "N1", "Third", "1=Red^^2=Blue^^", 1}});
    DropDown(*state, 1, 3, 0);
    ASSERT_FALSE(state->Failed) << state->ErrorMessage;
    // DropDown adds its checks to the page script directly, not through an output argument as the
    // sum, rank and tick builders do.
    const std::string validate = ValidateFunction(state->PageScript);
    const std::string values = "['','Red','Blue']";
    // Entry 0 of each list is the empty value, so D2 has no selection and is reported. D3 has none
    // either, but its flag allows that. This check moves the page through document.location, which
    // is why kResult is not used.
    EXPECT_EQ(RunPage("D1: list(" + values + ", 1), D2: list(" + values + ", 0), D3: list(" + values + ", 0)",
                      validate,
                      "console.log(Validate() + '|' + alerts.join('/') + '|' + document.location);"),
              "false|You must make a selection for \"D2\".|#D2_Bookmark");
    EXPECT_EQ(RunPage("D1: list(" + values + ", 1), D2: list(" + values + ", 2), D3: list(" + values + ", 0)",
                      validate, kResult),
              "true||");
    // The second list's check has an anchor to move to.
    EXPECT_NE(state->PageText.find("<a name=\"D2_Bookmark\"></a>"), std::string::npos);
}

TEST_F(PageBehaviour, RadioBranchesJumpSetTheNextPageOrOpenThePopup) {
    // Q1 on page 1 with rules: 1 goes to Q3 on page 2 only when Q9 (earlier
    // page) was 2; 2 jumps to Q2 on this page; 3 goes to the popup question Q4.
    auto state = MakeState({{"Q1", "N1", "Did you vote?", "1=Yes^^2=No^^3=Not allowed^^"},
                            {"Q2", "A20", "Why not?", "", 0, 0, 1},
                            {"Q3", "N1", "Party", "1=Red^^", 0, 0, 2},
                            {"Q4", "N1", "Popup", "1=Yes^^", 0, 0, -1},
                            {"Q9", "N1", "Earlier", "1=a^^2=b^^", 0, 0, 0}});
    // The condition refers to a variable by number, so "#5=2" asks whether Q9, the fifth variable,
    // was answered with 2.
    state->ResponseBranches[1] = "/1;#5=2;3/2;2/3;4/";
    state->TextBoxVariables[2] = 1;
    Radio(*state, "", 1);
    ASSERT_FALSE(state->Failed) << state->ErrorMessage;
    // OpenPopup is replaced by a function that records its two arguments, so the test can see
    // which page would open and whether full screen was asked for.
    const std::string functions =
        state->BranchFunctions +
        "var opened = '';\nfunction OpenPopup(page, full) { opened = page + ' ' + full; }\n";
    // Prints the place moved to, the next page, whether the form was sent and the popup, in that
    // order. Each kind of branch should change only its own parts.
    const std::string show =
        "Q1_Branch(); console.log(document.location + '|' + document.OrvalisForm.nexturl.value + "
        "'|' + document.OrvalisForm.submitted + '|' + opened);";
    // radios(3, 0) ticks the first button, code 1. A target on another page is stored in nexturl
    // and the form is sent, so that the answers go along with the move.
    EXPECT_EQ(RunPage("Q1: radios(3, 0), Q2: field(''), Q9: field('2')", functions, show),
              "|http://survey.example.org/demo/Demo_2.htm|true|");
    // The same answer with Q9 at 1 does not meet the condition, so the branch does nothing at all.
    EXPECT_EQ(RunPage("Q1: radios(3, 0), Q2: field(''), Q9: field('1')", functions, show), "||false|");
    EXPECT_EQ(RunPage("Q1: radios(3, 1), Q2: field(''), Q9: field('1')", functions, show),
              "#Q2_Bookmark||false|");
    // The popup question opens without moving or sending the page. The 0 is the full screen
    // setting, which this test leaves unset.
    EXPECT_EQ(RunPage("Q1: radios(3, 2), Q2: field(''), Q9: field('1')", functions, show),
              "||false|./././Demo_popup1.htm 0");
}

} // namespace
