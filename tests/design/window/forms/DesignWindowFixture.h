#pragma once
// A design window on the settings template, in a home and project folder of
// its own. `Platform` is the doubles (messages recorded and answered) or the
// Qt services (for runs, whose worker thread needs them).

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <optional>
#include <string>

#include "base/SafeFile.h"
#include "design/codebook/CodebookObserver.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignForm.h"
#include "search/SearchHistory.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/FormFile.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

// A file's bytes, or "(missing)".
inline std::string FileContents(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return "(missing)";
    return text;
}

template <class Platform> class DesignWindowFixture : public ::testing::Test {
protected:
    TempDir home;
    TempDir project;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    Platform platform;
    DesignForm* window = nullptr;

    // A window of 1100 x 720 over a fresh state; fixtures that need more
    // set-up call the steps themselves.
    void SetUp() override {
        PrepareState();
        if (this->HasFatalFailure()) return;
        OpenWindow(1100, 720);
    }
    void TearDown() override { CloseWindow(); }

    // The program's state back to a fresh start, the settings read from the
    // template, and the project folder the test's own.
    void PrepareState() {
        ResetSettings();
        ResetStartup();
        ResetCodebook();
        ResetCodebookIo();
        ResetCodebookEdits();
        ResetDesignWindow();
        ResetFormFields();
        ResetHistories();
        ASSERT_TRUE(ReadSettings());
        Settings().ProjectPath = project.Path();
        CodebookIo().ProjectPath = project.Path();
        Settings().DataQuery = 0;
    }
    // The window, shown, active and of the given size.
    void OpenWindow(int width, int height) {
        window = new DesignForm;
        window->resize(width, height);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Closes the window without its save questions and resets the state.
    void CloseWindow() {
        if (window) {
            Codebook().CodebookChanged = 0;
            DesignWindow().FormDocumentChanged = 0;
            window->close();
            delete window;
            window = nullptr;
        }
        ResetHistories();
        ResetCodebook();
        ResetCodebookEdits();
        ResetDesignWindow();
        ResetFormFields();
        ResetSettings();
    }

    QAction* Action(const char* name) {
        auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
};
