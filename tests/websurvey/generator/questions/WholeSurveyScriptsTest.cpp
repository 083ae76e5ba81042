// A whole generation run with every kind of question: every script of every
// page it writes parses.

#include <algorithm>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "QuestionTestSupport.h"
#include "base/SafeFile.h"
#include "startup/ServerProfiles.h"
#include "support/TempDir.h"
#include "websurvey/generator/run/GenerationRun.h"
#include "websurvey/script/SurveyScript.h"

namespace {

// A study in a temporary project folder served by surveys.example.org, with
// the template files the run reads.
struct SurveyStudy {
    // The folders are members so that they last as long as the state that stores their paths, and
    // the pages can still be read after the run.
    TempDir project;
    TempDir program;
    GenerationState state;

    SurveyStudy() {
        // This takes no argument and so acts on data outside the study; it runs before the study's
        // own profile list is set.
        ResetServerProfiles();
        state.ProjectPath = project.Path();
        state.ProgramFolder = program.Path();
        state.StudyName = "Study";
        // A fixed seed makes random choices in the run repeat from one test run to the next.
        state.RandomSeed = 7;
        state.ServerProfilesList = {"surveys.example.org|ftp.example.org|user|secret|-|-|0|/var/www|"
                                    "/var/www/cgi-bin|/var/data|/usr/bin/perl|0|/usr/sbin/sendmail|25"};
        // The program folder's templates, with stand-ins for the page scripts
        // whose own text is not under test here.
        std::filesystem::copy(ORVALIS_SHARE_DIR, program.Path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        // These writes follow the copy so that they replace files of the same name. Each text is
        // small but still parses, because it may end up in a page that is checked below.
        program.Write("popup.txt", "function OpenPopup(page) {\r\n}\r\n");
        program.Write("closepopup.htm", "<html><body onload=\"self.close()\"></body></html>\r\n");
        program.Write("TextCounterBar.txt", "function textCounter() {}\r\nfunction ProgressBar() {}\r\n");
        program.Write("validate_numeric.txt", "function ValidateNumeric() {}\r\n");
        // The names follow from the study: the range 1-10 of S1 needs ruler_1-10.gif, and slider
        // style 1 needs slider1.css and slider_handle1.png. If the range or the style changes, the
        // matching file must be added here, since a slider fails the run when one is absent.
        for (const char* name : {"slider.js", "ruler_1-10.gif", "slider1.css", "slider_handle1.png"}) {
            program.Write(name, "x");
        }
    }

    void AddVariable(int v, std::string name, std::string question, std::string responses) {
        const auto i = static_cast<size_t>(v);
        state.Codebook.VarNames[i] = std::move(name);
        state.Codebook.VarQuestions[i] = std::move(question);
        state.Codebook.VarResponses[i] = std::move(responses);
        state.Codebook.VarFormats[i] = "N2";
        // Each variable is two columns wide to suit the N2 format: variable 1 starts at column 1,
        // variable 2 at 3 and variable 3 at 5.
        state.Codebook.VarStartColumns[i] = v * 2 - 1;
        // The count is the highest number added so far, so the calls may come in any order.
        state.Codebook.VarCount = static_cast<int16_t>(std::max<int>(v, state.Codebook.VarCount));
    }
};

TEST(WholeSurvey, EveryPageScriptParses) {
    if (NodeProgram().empty())
        GTEST_SKIP() << "node is not installed: the generated JavaScript is not checked";
    SurveyStudy f;
    // The order fixes the variable numbers used further down: COLOUR is 1, C1 is 5, C2 is 6 and T1
    // is 7. A new entry belongs at the end, or those numbers have to move with it.
    const std::pair<const char*, const char*> variables[] = {{"COLOUR", "1=Red^^2=Green^^3=Other^^"},
                                                             {"COLOUR_3_OTHER", ""},
                                                             {"R1", "1=Poor^^2=Fair^^3=Good^^"},
                                                             {"R2", "1=Poor^^2=Fair^^3=Good^^"},
                                                             {"C1", "1=Tea^^2=Coffee^^"},
                                                             {"C2", ""},
                                                             {"T1", ""},
                                                             {"T2", ""},
                                                             {"D1", "1=Yes^^2=No^^"},
                                                             {"L1", "1=Mon^^2=Tue^^"},
                                                             {"S1", "1-10"},
                                                             {"K1", ""},
                                                             {"K2", ""}};
    int v = 0;
    for (const auto& [name, responses] : variables) {
        ++v;
        f.AddVariable(v, name, std::string("Question ") + name, responses);
    }
    // The question texts made in the loop are replaced where the survey depends on them. Variable
    // 2 takes the same "Other" text as HTML_OtherText, and C2 takes the text of C1 because check
    // boxes of one question are expected to share it.
    f.state.Codebook.VarQuestions[2] = "Other";
    f.state.Codebook.VarQuestions[6] = "Question C1";
    f.state.Codebook.VarFormats[2] = "A20";
    GenerationRequest request;
    request.Sections.Primary = SectionTitleLine(kPrimarySectionTitle) +
                               "\r\nHTMLName=Study\r\nWebFolderURL=https://surveys.example.org/study/\r\n";
    request.Sections.Advanced = SectionTitleLine(kAdvancedSectionTitle) + "\r\n";
    // The SUM, RANK and ATLEAST lines stand before the questions they refer to. NEWPAGE splits the
    // survey, so T1-T2 are on the first page and the slider and K1-K2 on the second.
    request.Sections.Creation = SectionTitleLine(kCreationSectionTitle) + "\r\n" +
                                std::string("SUM T1-T2 (100) /T\r\nRANK K1-K2 (1)\r\nATLEAST C1-C2 (1)\r\n"
                                            "RADIO (v,y) COLOUR\r\nRADIO (e) R1-R2\r\nCHECKBOX C1\r\n"
                                            "TEXTBOX T1-T2\r\nNEWPAGE\r\nDROPDOWN D1\r\nLISTBOX L1\r\n"
                                            "SLIDER (Rate,Low,,High) S1\r\nTEXTBOX K1-K2\r\n");
    // This state does not come from MakeState, so the settings the renderers need are set by hand.
    // Auto-advance is on so that COLOUR and R1 get the branch functions looked for at the end.
    SurveySettings& s = f.state.Settings;
    s.HTML_G_Width = "100%";
    s.HTML_R_Cellpadding = "2";
    s.HTML_OtherText = "Other";
    s.HTML_Slider_Style = 1;
    s.HTML_AutoAdvance = 1;
    const GenerationOutcome outcome = RunGeneration(f.state, request);
    ASSERT_TRUE(outcome.Ok) << outcome.Message;

    // [\s\S] is used because a dot does not match line breaks here, and the lazy repeat stops at
    // the first closing tag.
    static const std::regex scriptBlock(R"re(<script[^>]*>([\s\S]*?)</script>)re", std::regex::icase);
    static const std::regex handler(R"re(\s(on[A-Za-z]+)=(["'])(.*?)\2)re");
    int pages = 0;
    std::string all;
    for (const std::string& file : outcome.WrittenFiles) {
        // The run writes other files too; only the survey's own .htm pages are checked.
        if (!file.ends_with(".htm") || file.find("Study_") == std::string::npos) continue;
        std::string page;
        ASSERT_TRUE(ReadWholeFile(file, page)) << file;
        ++pages;
        all += page;
        std::string program;
        int count = 0;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), scriptBlock);
             it != std::sregex_iterator(); ++it) {
            // Inside a function a block is parsed but not run, so no browser objects are needed,
            // and equal names in two blocks do not clash.
            program += "function Block" + std::to_string(++count) + "() {\n" + (*it)[1].str() + "\n}\n";
        }
        for (auto it = std::sregex_iterator(page.begin(), page.end(), handler); it != std::sregex_iterator();
             ++it) {
            program += "function Handler" + std::to_string(++count) + "() {\n" + (*it)[3].str() + "\n}\n";
        }
        int status = 0;
        const std::string output = RunNode(program, status);
        EXPECT_EQ(status, 0) << file << "\n" << output;
    }
    // The lower limit also keeps the test from passing when the filter above matches no file at
    // all.
    EXPECT_GE(pages, 2);
    // The scripts checked are the renderers' own.
    for (const char* part : {"function COLOUR_Branch()", "function R1_Branch()",
                             "function Update_DynamicSum_7()", "var S1_ctl = new Slider(", "number_ranks",
                             "Please check at least ", "You must make a selection for \\\"D1\\\"."}) {
        EXPECT_NE(all.find(part), std::string::npos) << part;
    }
}

} // namespace
