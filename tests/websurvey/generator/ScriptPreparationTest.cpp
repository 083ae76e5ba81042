// Reading the script before pages are made: the survey's names and server,
// variable references and options of question lines, response branches and
// text-box marks.
#include <gtest/gtest.h>

#include "GeneratorFixture.h"
#include "websurvey/generator/ScriptPreparation.h"

namespace {

TEST(ScriptPreparation, NamesAddressAndServerComeFromTheScript) {
    // The part before "|" is the address that a domain has to equal. Two profiles share
    // example.org:8080, so the expected number also shows which of them is taken.
    const std::vector<std::string> profiles = {"other.example.com|x", "example.org:8080|a",
                                               "example.org:8080|b"};
    struct Case {
        std::string script;
        std::string htmlName, cookie, url, domain;
        // Position in the profile list counted from 1, with 0 for no match. For example.org:8080
        // the second and third profiles both fit and the result is 2, so the first match wins.
        // host.other.example.com gives 0 although it ends in other.example.com, because the whole
        // address must agree.
        int server;
        std::string error;
    } cases[] = {
        {"WebFolderURL=https://www.example.org:8080/s\r\n", "Study", "Orvalis_Study",
         "https://www.example.org:8080/s/", "example.org:8080", 2, ""},
        {"htmlname= my survey.v2\r\nwebfolderurl=http://example.org:8080/\r\n", "my survey.v2",
         "Orvalis_my_survey_v2", "http://example.org:8080/", "example.org:8080", 2, ""},
        {"HTMLName=x\r\n", "x", "Orvalis_x", "", "", 0,
         "WebFolderURL= is missing from the primary settings."},
        {"WebFolderURL=example.org/survey/\r\n", "Study", "Orvalis_Study", "example.org/survey/", "", 0,
         "There is an error in the WebFolderURL setting."},
        {"WebFolderURL=http://localhost/\r\n", "Study", "Orvalis_Study", "http://localhost/", "", 0,
         "There is an error in the WebFolderURL setting."},
        // The last line counts without a line end.
        {"WebFolderURL=http://host.other.example.com/", "Study", "Orvalis_Study",
         "http://host.other.example.com/", "host.other.example.com", 0,
         "The domain \"host.other.example.com\" is not one of your server settings.\r\nSet \"WebFolderURL\" "
         "to one "
         "of your existing servers\r\n\r\n-- or --\r\n\r\nAdd this domain to your server settings (select "
         "Server/Setup)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ScriptSettingsResult r = GetScriptSettings(c.script, "Study", "", profiles);
        EXPECT_EQ(r.HTMLName, c.htmlName);
        EXPECT_EQ(r.CookieName, c.cookie);
        EXPECT_EQ(r.WebFolderURL, c.url);
        EXPECT_EQ(r.Domain, c.domain);
        EXPECT_EQ(r.FTPServerNumber, c.server);
        EXPECT_EQ(r.ErrorMessage, c.error);
    }
    const ScriptSettingsResult hosted = GetScriptSettings("WebFolderURL=https://www.Host.example.net/me/\r\n",
                                                          "S", "host.example.net", profiles);
    EXPECT_TRUE(hosted.OnHostingService);
    EXPECT_EQ(hosted.ErrorMessage, "");
}

TEST(ScriptPreparation, QuestionLinesGiveRangeParametersAndOptions) {
    GeneratorFixture f;
    BuildGeneratorNameTable(f.state);
    struct Case {
        std::string line;
        // The line comes back in capitals with known names replaced by V and their number.
        // Parameters are the text in the parentheses, or a single blank, not an empty string, when
        // there are none.
        std::string text, parameters;
        // A single variable gives low and high the same number, and an unknown name such as
        // AGEGROUP leaves both 0. /R gives a rotate value of 1, while /R2 gives -2.
        int low, high, rotate;
        // Taken from the number after /E, so /E2T gives 2 and a plain /E gives 0. The T sets the
        // total flag below to -1.
        float tolerance;
        int total;
    } cases[] = {
        {"RADIO (2) AGE", "RADIO (2) V1", "2", 1, 1, 0, 0, 0},
        {"Radio age", "RADIO V1", " ", 1, 1, 0, 0, 0},
        // PAGE is its own variable; AGE inside it is not replaced.
        {"RADIO PAGE", "RADIO V2", " ", 2, 2, 0, 0, 0},
        {"CHECKBOX AGE-PAGE /R", "CHECKBOX V1-V2 /R", " ", 1, 2, 1, 0, 0},
        // A variable named R2 does not rewrite the options.
        {"RADIO R2 /R2", "RADIO V3 /R2", " ", 3, 3, -2, 0, 0},
        {"TEXTBOX (3) V12-V14", "TEXTBOX (3) V12-V14", "3", 12, 14, 0, 0, 0},
        {"TEXTBOX 9", "TEXTBOX 9", " ", 9, 9, 0, 0, 0},
        {"SUM V1-V4 (100) /E2T", "SUM V1-V4 (100) /E2T", "100", 1, 4, 0, 2, -1},
        {"SUM V1-V4 /E", "SUM V1-V4 /E", " ", 1, 4, 0, 0, 0},
        {"SLIDER AGEGROUP", "SLIDER AGEGROUP", " ", 0, 0, 0, 0, 0},
    };
    // All cases share one state, so each call has to reset the options of the line before it:
    // V12-V14 expects a rotate value of 0 right after /R2 left -2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string text = c.line;
        std::string parameters;
        int low = 0, high = 0, pos = 0;
        ExtractLowVarHighVar(f.state, text, parameters, low, high, pos);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(parameters, c.parameters);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
        EXPECT_EQ(f.state.RotateOption, c.rotate);
        EXPECT_FLOAT_EQ(f.state.SumTolerance, c.tolerance);
        EXPECT_EQ(f.state.ShowSumTotal, c.total);
    }
}

TEST(ScriptPreparation, ResponseBranchesAreRebuiltForEveryVariable) {
    GeneratorFixture f;
    f.AddVariable(2, "PAGE", "", "1=Yes;(V12)^^2=No^^3=^^");
    f.AddVariable(3, "R2", "", "1=Yes; V 7^^");
    // Each entry is filled beforehand so that one the pass fails to rewrite shows up as old text.
    for (std::string& entry : f.state.ResponseBranches)
        entry = "/stale/";
    EXPECT_TRUE(MakeValid(f.state));
    EXPECT_EQ(f.state.ResponseBranches[1], "/1/2;4/");
    // Each response keeps its code, followed by ";" and the variable number if it names a target:
    // "1=Yes;(V12)" becomes "1;12", while "2=No" and "3=" become just "2" and "3". Parentheses or
    // a blank after the V, as in "V 7", make no difference.
    EXPECT_EQ(f.state.ResponseBranches[2], "/1;12/2/3/");
    EXPECT_EQ(f.state.ResponseBranches[3], "/1;7/");
    EXPECT_EQ(f.state.ResponseBranches[4], "/#/");
    EXPECT_EQ(f.state.ResponseBranches[6], "");

    // A variable without a starting column stops the pass; what follows it
    // holds nothing from an earlier study.
    f.state.Codebook.VarStartColumns[3] = 0;
    for (std::string& entry : f.state.ResponseBranches)
        entry = "/1;2/";
    EXPECT_FALSE(MakeValid(f.state));
    // Variable 2 comes before the one that stops the pass, so its branches are already rebuilt
    // when MakeValid returns false.
    EXPECT_EQ(f.state.ResponseBranches[2], "/1;12/2/3/");
    EXPECT_EQ(f.state.ResponseBranches[4], "");
    EXPECT_EQ(f.state.ResponseBranches[5], "");
}

TEST(ScriptPreparation, TextBoxMarksFollowNamesAndNumbers) {
    GeneratorFixture f;
    BuildGeneratorNameTable(f.state);
    f.state.ScriptLines = {"", "TEXTBOX Q4", "textbox (3) V2-V3", "TEXTBOX 5", "RADIO AGE"};
    // A variable can be given by name or number and in either case. For the range V2-V3 only the
    // first variable is marked, and the RADIO line marks nothing.
    SetUpTxtBxArray(f.state);
    EXPECT_EQ(f.state.TextBoxVariables[4], 1);
    EXPECT_EQ(f.state.TextBoxVariables[2], 1);
    EXPECT_EQ(f.state.TextBoxVariables[3], 0);
    EXPECT_EQ(f.state.TextBoxVariables[5], 1);
    EXPECT_EQ(f.state.TextBoxVariables[1], 0);
    EXPECT_EQ(f.state.TextBoxVariables[0], 0);
}

} // namespace
