// Design > Internet Survey in the real design window, through the program's
// doors: the demo study's script opens in the panel, and adding the web
// survey variables on Close saves the codebook with them.
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

#include "WindowTest.h"
#include "design/window/forms/DesignWindowFixture.h"
#include "support/PlatformDoubles.h"
#include "websurvey/script/forms/SurveyScriptPanel.h"

namespace {

class InternetSurveyCommand : public DesignWindowFixture<ScopedPlatform> {};

TEST_F(InternetSurveyCommand, OpensTheDemoScriptAndAddsTheWebVariablesOnClose) {
    const std::string examples = std::string(ORVALIS_FIXTURES) + "/../../examples/";
    for (const char* name : {"Satisfaction.cod", "Satisfaction.script"})
        std::filesystem::copy_file(examples + name, project.File(name));
    Codebook().CodebookPath = project.File("Satisfaction.cod");
    ASSERT_TRUE(window->LoadCodebook());
    DesignWindow().StudyName = "Satisfaction";
    const int before = Codebook().VarCount;

    Action("DesignInternetSurvey")->trigger();
    auto* panel = window->findChild<SurveyScriptPanel*>(QStringLiteral("ScriptPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->ScriptPath(), project.File("Satisfaction.script"));
    EXPECT_NE(panel->FormatStatement->toPlainText().indexOf(QStringLiteral("Radio OVERALL - VALUE")), -1);
    SaveScreenshot(panel, QStringLiteral("survey_script_panel_demo"));

    platform.messages.QueueAnswer(kAnswerYes); // add the web survey variables
    panel->CancelButton->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(Codebook().VarCount, before + 3);
    const std::string saved = FileContents(project.File("Satisfaction.cod"));
    EXPECT_NE(saved.find("Name = RespondentID\r\n"), std::string::npos);
    EXPECT_EQ(FileContents(project.File("Satisfaction.script")),
              FileContents(examples + "Satisfaction.script"));
}

} // namespace
