#pragma once
// A design window on the settings template in a home of its own, the doors
// between the windows filled as the program fills them; the doors as the
// test leaves them are put back afterwards.

#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <string>

#include "ProgramDoors.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignForm.h"
#include "forms/WindowDoors.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

class DesignWindowDoors : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedPlatform platform;
    WindowDoorTable saved = Doors();
    DesignForm* window = nullptr;

    void SetUp() override {
        ResetSettings();
        ResetStartup();
        ResetCodebook();
        ResetDesignWindow();
        ASSERT_TRUE(ReadSettings());
        Settings().ProjectPath = home.Path();
        Settings().AnalysisModal = 0;
        FillWindowDoors();
        window = new DesignForm;
        window->resize(900, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        if (window) {
            delete window->AnalysisWindow();
            Codebook().CodebookChanged = 0;
            DesignWindow().FormDocumentChanged = 0;
            window->close();
            delete window;
        }
        Doors() = saved;
        ResetDesignWindow();
        ResetCodebook();
        ResetSettings();
    }
};
