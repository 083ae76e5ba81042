// The demo study's survey script: it is cut into its sections, its settings
// read as written, and every question line names variables of the demo
// codebook.
#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "base/SafeFile.h"
#include "websurvey/script/SurveyScript.h"
#include "websurvey/script/SurveySettings.h"

namespace {

// The test reads the demo script and its codebook from the examples folder and checks that they
// fit together. The script is cut into sections, the settings are applied from its lines, and the
// same lines are then searched for question objects. Each name on a Radio, Textbox, Checkbox or
// Dropdown line is looked up in the raw codebook text, so renaming a demo variable means changing
// both files.
const std::string kExamples = std::string(ORVALIS_FIXTURES) + "/../../examples/";

TEST(DemoScript, IsAWholeScriptOfTheDemoCodebook) {
    std::string text, codebook;
    ASSERT_TRUE(ReadWholeFile(kExamples + "Satisfaction.script", text));
    ASSERT_TRUE(ReadWholeFile(kExamples + "Satisfaction.cod", codebook));
    // With an empty second argument the script is expected beside the codebook, under the same
    // name with the ending .script.
    EXPECT_EQ(ScriptPathFor(kExamples + "Satisfaction.cod", ""), kExamples + "Satisfaction.script");
    ScriptSections sections;
    const CutResult cut = CutIntoSections(text, true, sections);
    ASSERT_TRUE(cut.Ok) << cut.Message;
    // Joining the sections must give back the file byte for byte, so cutting may neither drop nor
    // normalise anything.
    EXPECT_EQ(sections.Joined(), text);

    SurveySettings settings;
    const std::vector<std::string> lines = ScriptLines(sections);
    ApplySettingsSections(settings, lines, {});
    EXPECT_EQ(settings.HTMLName, "Satisfaction");
    EXPECT_EQ(settings.Heading, "Customer Satisfaction Survey");
    EXPECT_EQ(settings.WebDomain, "surveys.example.org");
    EXPECT_EQ(settings.HTML_GiveCookie, 1);
    EXPECT_EQ(settings.HTML_PasswordType, 0);
    EXPECT_EQ(settings.HTML_Method, "file");

    int questions = 0;
    bool inCreation = false;
    for (const std::string& line : lines) {
        if (line.find(kCreationSectionTitle) != std::string::npos) inCreation = true;
        // Lines before the creation title are settings, and lines with an equals sign are not
        // question lines, so neither is searched for names.
        if (!inCreation || line.find('=') != std::string::npos) continue;
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) continue; // BlankLine, NewPage
        const std::string word = UpperCase(line.substr(0, blank));
        if (word != "RADIO" && word != "TEXTBOX" && word != "CHECKBOX" && word != "DROPDOWN") continue;
        ++questions;
        std::string rest = line.substr(blank + 1);
        // "Q5 - Q7" becomes "Q5 Q7", so only the two ends of a range are looked up, not the
        // variables between them. What remains is split at single blanks, so a column count such
        // as (2) would be looked up as a name too.
        for (size_t dash; (dash = rest.find(" - ")) != std::string::npos;)
            rest.replace(dash, 3, " ");
        size_t start = 0;
        while (start < rest.size()) {
            size_t end = rest.find(' ', start);
            if (end == std::string::npos) end = rest.size();
            const std::string name = rest.substr(start, end - start);
            // The line breaks on both sides make this a whole-line match; otherwise Q1 would also
            // be found in the line for Q10.
            EXPECT_NE(codebook.find("\r\nName = " + name + "\r\n"), std::string::npos) << line;
            start = end + 1;
        }
    }
    // The fixed count keeps the test from passing when no question line was recognised; it changes
    // whenever the demo gains or loses a question.
    EXPECT_EQ(questions, 8);
}

} // namespace
