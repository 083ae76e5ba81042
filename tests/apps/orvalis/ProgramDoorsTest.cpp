// The doors between the windows, filled as the program fills them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DesignWindowDoors.h"
#include "ProgramDoors.h"
#include "WindowTest.h"
#include "analysis/window/forms/AnalysisForm.h"
#include "analysis/window/forms/OptionsDialog.h"
#include "analysis/window/forms/RunDialog.h"
#include "base/HelpTopics.h"
#include "calculator/CalculatorDialogs.h"
#include "calculator/forms/CalcDialogs.h"
#include "calculator/forms/CalcMenu.h"
#include "coding/CodingSession.h"
#include "coding/forms/CodingWindow.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignForm.h"
#include "forms/WindowDoors.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "utilities/datafiles/forms/UtilAggr.h"
#include "websurvey/script/SurveySettings.h"
#include "websurvey/script/forms/SurveyScriptPanel.h"
#include "websurvey/script/forms/WebDefaults.h"

namespace {

using ProgramDoors = DesignWindowDoors;

TEST_F(ProgramDoors, EveryDoorIsFilled) {
    const WindowDoorTable& doors = Doors();
    const std::vector<std::pair<const char*, bool>> filled = {
        {"NewAnalysisWindow", static_cast<bool>(doors.NewAnalysisWindow)},
        {"RunDataManager", static_cast<bool>(doors.RunDataManager)},
        {"ShowResults", static_cast<bool>(doors.ShowResults)},
        {"DownloadUpdates", static_cast<bool>(doors.DownloadUpdates)},
        {"GraphCreationSettings", static_cast<bool>(doors.GraphCreationSettings)},
        {"CodebookGrid", static_cast<bool>(doors.CodebookGrid)},
        {"CodebookPrint", static_cast<bool>(doors.CodebookPrint)},
        {"FormCopy", static_cast<bool>(doors.FormCopy)},
        {"SystemFonts", static_cast<bool>(doors.SystemFonts)},
        {"SpellCheck", static_cast<bool>(doors.SpellCheck)},
        {"FindReplace", static_cast<bool>(doors.FindReplace)},
    };
    for (const auto& [name, isFilled] : filled)
        EXPECT_TRUE(isFilled) << name;
}

// The Analysis button opens the analysis window through its door: the window
// the door makes, owned by the design window, with its results going to the
// results window.
TEST_F(ProgramDoors, TheAnalysisButtonOpensTheWindowTheDoorMakes) {
    std::vector<QWidget*> parents;
    const auto open = Doors().NewAnalysisWindow;
    Doors().NewAnalysisWindow = [&](QWidget* parent) {
        parents.push_back(parent);
        return open(parent);
    };
    QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
    ASSERT_EQ(parents, std::vector<QWidget*>{window});
    auto* analysis = dynamic_cast<AnalysisForm*>(window->AnalysisWindow());
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->parentWidget(), window);
    EXPECT_TRUE(analysis->isVisible());
    EXPECT_TRUE(static_cast<bool>(analysis->ResultsViewer));
    EXPECT_EQ(AnalysisControlOf(analysis), static_cast<AnalysisWindowControl*>(analysis));

    // The place the design window opens it at comes through the door too.
    AnalysisWindowGeometry() = AnalysisWindowPlace{6000, 7500, 0};
    const WindowPlace place = AnalysisControlOf(analysis)->LastPlace();
    EXPECT_EQ(place.width, 7500);
    EXPECT_EQ(place.height, 6000);
    AnalysisWindowGeometry() = AnalysisWindowPlace{};
}

// Utilities > Statistics Calculator opens the calculator's menu window modal,
// exactly over the analysis window.
TEST_F(ProgramDoors, TheCalculatorOpensOverTheAnalysisWindow) {
    QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
    auto* analysis = dynamic_cast<AnalysisForm*>(window->AnalysisWindow());
    ASSERT_NE(analysis, nullptr);
    QAction* calculator = nullptr;
    for (QAction* action : analysis->AnalysisUtilitiesMenu->actions())
        if (action->text() == QStringLiteral("Statistics &Calculator")) calculator = action;
    ASSERT_NE(calculator, nullptr);
    bool shown = false;
    WhenModalShows([&](QWidget* modal) {
        shown = true;
        auto* menu = dynamic_cast<CalcMenu*>(modal);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->windowTitle(), QStringLiteral("Statistics Calculator"));
        EXPECT_EQ(menu->geometry(), analysis->geometry());
        menu->close();
    });
    calculator->trigger();
    EXPECT_TRUE(shown);
}

// F1 in each window opens that window's own help page (its Help button's),
// not the page of the window it was opened from nor nothing.
TEST_F(ProgramDoors, F1OpensTheOwnPageOfEachWindow) {
    // F1 pressed where the keyboard is in the window, as a user presses it.
    auto pressF1 = [](QWidget* shown) {
        QApplication::setActiveWindow(shown);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == shown ? focus : shown, Qt::Key_F1);
    };
    auto closeModal = [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        // A window that keeps itself open on Cancel (the coder asks first) is hidden.
        if (modal->isVisible()) modal->hide();
    };
    struct Case {
        const char* window;
        int page;
        std::function<void()> open; // shows the window modal (F1 is pressed in it)
    };
    CodebookGridExchange exchange;
    CodingSession session;
    const std::vector<Case> cases = {
        {"design grid", kCodebookGridHelp, [&] { Doors().CodebookGrid(window, exchange); }},
        {"Copy Variable(s) To Form", kDataManagerFormHelp,
         [&] { Doors().FormCopy(window, "Study", home.Path()); }},
        {"Graph Creation Settings", kChartWindowHelp, [&] { Doors().GraphCreationSettings(window); }},
        {"Import Into Orvalis", kImportExportHelp, [&] { Doors().ImportExport(window, false, false); }},
        {"Server Setup", kInternetSurveyHelp, [&] { Doors().ServerSetup(window); }},
        {"Send E-Mail", kSendEmailHelp, [&] { Doors().EmailWindows(window, EmailWindow::SendEmail); }},
        {"Options for a procedure", kProcedureOptionsHelp,
         [&] { OptionsDialog("FREQUENCIES", "", window).exec(); }},
        {"Run Procedure(s)", kRunProceduresHelp, [&] { RunDialog(RunDialogStart{}, window).exec(); }},
        {"Aggregate", kAggregateHelp, [&] { UtilAggr(window).exec(); }},
        {"a calculator dialog", BoxDialogs().front().helpContext,
         [&] { CalcBoxDialog(BoxDialogs().front(), window).exec(); }},
        {"Open-Ended Response Coding", kCoderHelp, [&] { CodingWindow(session, window).exec(); }},
        {"Internet Survey Settings", kInternetSurveyHelp,
         [&] { WebDefaults(window, SurveySettings{}, "", home.Path()).exec(); }},
    };
    for (const Case& c : cases) {
        platform.help.requests.clear();
        WhenModalShows([&](QWidget* modal) {
            pressF1(modal);
            closeModal(modal);
        });
        c.open();
        ASSERT_FALSE(platform.help.requests.empty()) << c.window << ": F1 opened nothing";
        EXPECT_EQ(platform.help.requests.back().contextNumber, c.page) << c.window;
    }

    // The survey script panel (a window of its own over the design window),
    // and the design window itself.
    platform.help.requests.clear();
    SurveyScriptPanel panel(window, SurveyPanelHost{});
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    pressF1(&panel);
    ASSERT_FALSE(platform.help.requests.empty());
    EXPECT_EQ(platform.help.requests.back().contextNumber, kInternetSurveyHelp);
    panel.close();
    pressF1(window);
    EXPECT_EQ(platform.help.requests.back().contextNumber, kDesignWindowHelp);
}

// A door left empty opens nothing, and the window goes on as before.
TEST_F(ProgramDoors, AnEmptyDoorOpensNothing) {
    Doors() = WindowDoorTable{};
    QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
    EXPECT_EQ(window->AnalysisWindow(), nullptr);
    window->RunDataManager("");
    window->DesignFind_Click();
    window->DesignOptionsGrid_Click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
