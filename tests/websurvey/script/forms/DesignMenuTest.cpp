// Design > Internet Survey in the real design window, through the program's
// doors: the demo study's script opens in the panel, and adding the web
// survey variables on Close saves the codebook with them.
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

#include "WindowTest.h"
#include <QTest>
#include <optional>

#include "base/SafeFile.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignForm.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "websurvey/script/forms/SurveyScriptPanel.h"

namespace {

std::string FileContents(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return "(missing)";
    return text;
}

// A design window over the settings template, in a home and project folder
// of its own.
class InternetSurveyCommand : public ::testing::Test {
protected:
    TempDir home;
    TempDir project;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedPlatform platform;
    DesignForm* window = nullptr;

    void SetUp() override {
        ResetSettings();
        ResetCodebook();
        ResetCodebookIo();
        ResetDesignWindow();
        ASSERT_TRUE(ReadSettings());
        Settings().ProjectPath = project.Path();
        CodebookIo().ProjectPath = project.Path();
        Settings().DataQuery = 0; // no question about restructuring data files
        window = new DesignForm;
        window->resize(1100, 720);
        window->show();
    }
    void TearDown() override {
        Codebook().CodebookChanged = 0;
        DesignWindow().FormDocumentChanged = 0;
        window->close();
        delete window;
        ResetCodebook();
        ResetDesignWindow();
        ResetSettings();
    }
    QAction* Action(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
};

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

TEST_F(InternetSurveyCommand, SemiAutomaticCopyTakesTheQuestionBoxSelectionIntoTheScript) {
    const std::string examples = std::string(ORVALIS_FIXTURES) + "/../../examples/";
    for (const char* name : {"Satisfaction.cod", "Satisfaction.script"})
        std::filesystem::copy_file(examples + name, project.File(name));
    Codebook().CodebookPath = project.File("Satisfaction.cod");
    ASSERT_TRUE(window->LoadCodebook());
    DesignWindow().StudyName = "Satisfaction";
    Settings().AutoCopy = 1;
    Action("DesignInternetSurvey")->trigger();
    auto* panel = window->findChild<SurveyScriptPanel*>(QStringLiteral("ScriptPanel"));
    ASSERT_NE(panel, nullptr);

    QTextCursor question = window->DetailQuestion->textCursor();
    question.setPosition(0);
    question.setPosition(5, QTextCursor::KeepAnchor);
    window->DetailQuestion->setTextCursor(question);
    const QString selected = question.selectedText();
    ASSERT_EQ(selected.size(), 5) << window->DetailQuestion->toPlainText().toStdString();

    QPlainTextEdit* box = panel->FormatStatement;
    QTextCursor start = box->textCursor();
    start.setPosition(0);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, box->cursorRect(start).center());
    EXPECT_TRUE(box->toPlainText().startsWith(selected)) << box->toPlainText().left(40).toStdString();
    EXPECT_FALSE(window->DetailQuestion->textCursor().hasSelection())
        << "the source's selection is collapsed";

    Codebook().CodebookChanged = 0;
    panel->close();
}

} // namespace
