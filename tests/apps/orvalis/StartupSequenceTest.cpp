#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <optional>

#include "StartupSequence.h"
#include "WindowTest.h"
#include "analysis/window/forms/AnalysisForm.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "datamanager/forms/DBMForm.h"
#include "design/window/forms/DesignForm.h"
#include "forms/HelpTopics.h"
#include "forms/HelpWindow.h"
#include "forms/SingleInstance.h"
#include "results/forms/ResultsForm.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "startup/forms/DesignLogin.h"
#include "startup/forms/DesignSplash.h"
#include "startup/forms/DownloadUpdates.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/FormFile.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

std::string Contents(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return "(missing)";
    return text;
}

// Each start in a home of its own, with the program folder of the source tree.
class DesktopStart : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedEnv loginEnv{"ORVALIS_LOGIN", std::nullopt};
    ScopedPlatform platform;

    void SetUp() override {
        ResetSettings();
        ResetSecretStore();
        ResetStartup();
        ResetCodebook();
    }
    void TearDown() override {
        HelpWindow::CloseIfOpen();
        ResetSecretStore();
        ResetSettings();
        ResetStartup();
        ResetCodebook();
    }

    static StartupSequence::Options Quick() {
        StartupSequence::Options options;
        options.splashMilliseconds = 0;
        options.hashIterations = 1000;
        return options;
    }

    static DesignForm* WaitForMainWindow(StartupSequence& startup) {
        EXPECT_TRUE(WaitFor([&] { return startup.MainWindow() && startup.MainWindow()->isVisible(); }));
        return startup.MainWindow();
    }

    // A later start of the program handing `path` over, on a thread of its
    // own so that this one goes on answering; how that start went (-1: it
    // did not end).
    static int HandOverFromALaterStart(const std::string& path) {
        std::atomic<int> handed{-1};
        QThread* later = QThread::create([&] {
            SingleInstance second(SingleInstance::DefaultFolder());
            handed = static_cast<int>(second.Acquire(QString::fromStdString(path)));
        });
        later->start();
        if (!WaitFor([&] { return later->isFinished(); }, 20000)) return -1;
        later->wait();
        delete later;
        return handed.load();
    }

    static QAction* Action(DesignForm* window, const char* name) {
        auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    std::string SettingsPath() const { return JoinPath(ConfigFolder(), "Orvalis.Ini"); }
};

} // namespace

// The first start makes the settings and the Data folder, shows the main
// window maximised, and File > Exit writes the settings.
TEST_F(DesktopStart, TheFirstStartMakesTheUsersFilesAndExitWritesTheSettings) {
    StartupSequence startup(Quick());
    ASSERT_TRUE(startup.Start(""));
    EXPECT_TRUE(PathExists(SettingsPath()));
    EXPECT_TRUE(IsDirectory(JoinPath(DataFolder(), "Data")));
    EXPECT_NE(Contents(SettingsPath()).find("ProjectPath = " + JoinPath(DataFolder(), "Data")),
              std::string::npos);
    EXPECT_EQ(SettingsFile().LoginName, "Orvalis");
    EXPECT_EQ(Startup().UserStem, "/Orvalis");
    EXPECT_EQ(Codebook().VarCapacity, 2000);

    DesignForm* window = WaitForMainWindow(startup);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(startup.Splash(), nullptr) << "the splash closes";
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvalis"));
    EXPECT_FALSE(platform.busy.IsBusy());
    window->resize(1000, 680);
    SaveScreenshot(window, QStringLiteral("main-window"));

    Settings().ViewMode = 3;
    QPointer<DesignForm> guard(window);
    Action(window, "DesignFileExit")->trigger();
    ASSERT_TRUE(WaitFor([&] { return guard.isNull(); })) << "the window closes and goes";
    EXPECT_NE(Contents(SettingsPath()).find("\r\nViewMode = 3 \r\n"), std::string::npos);
}

// The session's end (SIGTERM) while a window of the main window runs its own
// modal loop: that window closes first, then the program as File > Exit
// (the main window goes when it closes, and would take the dialog with it
// while its loop still runs).
TEST_F(DesktopStart, TheSessionsEndClosesAModalWindowFirstAndWritesTheSettings) {
    StartupSequence startup(Quick());
    ASSERT_TRUE(startup.Start(""));
    DesignForm* window = WaitForMainWindow(startup);
    ASSERT_NE(window, nullptr);
    Settings().ViewMode = 3;
    QPointer<DesignForm> guard(window);
    std::optional<int> result;
    QTimer::singleShot(0, window, [&, window] {
        QDialog dialog(window);
        dialog.setWindowTitle(QStringLiteral("A modal window"));
        QTimer::singleShot(100, &startup, [&] { startup.EndSession(); });
        result = dialog.exec();
        EXPECT_FALSE(guard.isNull()) << "the main window went while the dialog's loop ran";
    });
    ASSERT_TRUE(WaitFor([&] { return guard.isNull(); })) << "the window closes and goes";
    EXPECT_EQ(result, std::optional<int>(QDialog::Rejected));
    EXPECT_NE(Contents(SettingsPath()).find("\r\nViewMode = 3 \r\n"), std::string::npos);
}

TEST_F(DesktopStart, TheHelpMenuOpensHelpAboutAndUpdates) {
    StartupSequence startup(Quick());
    ASSERT_TRUE(startup.Start(""));
    DesignForm* window = WaitForMainWindow(startup);
    ASSERT_NE(window, nullptr);

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // F1 asks for the design window's own topic; Search opens the help window.
    QTest::keyClick(window, Qt::Key_F1);
    ASSERT_FALSE(platform.help.requests.empty());
    EXPECT_EQ(platform.help.requests.back().contextNumber, kDesignWindowHelp);
    Action(window, "DesignHelpSearch")->trigger();
    // The exit deletes the help window: the test holds it by a guard.
    QPointer<HelpWindow> help = HelpWindow::Instance();
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->CurrentPage().endsWith(QStringLiteral("/help/contents.html")));

    QString aboutTitle;
    WhenModalShows([&](QWidget* modal) {
        aboutTitle = modal->windowTitle();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    Action(window, "DesignHelpAbout")->trigger();
    EXPECT_EQ(aboutTitle, QStringLiteral("About Orvalis"));

    QString updateTitle;
    bool waitsForStart = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<DownloadUpdates*>(modal);
        ASSERT_NE(dialog, nullptr);
        updateTitle = dialog->windowTitle();
        waitsForStart = dialog->Start->isEnabled() && !dialog->Running();
        QTest::mouseClick(dialog->Cancel, Qt::LeftButton);
    });
    Action(window, "DesignHelpUpdate")->trigger();
    EXPECT_EQ(updateTitle, QStringLiteral("Update Orvalis"));
    EXPECT_TRUE(waitsForStart) << "a check from the menu waits for its start button";

    window->close();
    EXPECT_TRUE(help.isNull() || !help->isVisible()) << "the exit closes the help window";
}

TEST_F(DesktopStart, ACodebookNamedOnTheCommandLineIsOpened) {
    TempDir studies;
    const std::string path = studies.Write("Survey.COD", Contents(ORVALIS_FIXTURES "/studies/Sample.cod"));
    StartupSequence startup(Quick());
    ASSERT_TRUE(startup.Start(path));
    DesignForm* window = WaitForMainWindow(startup);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Codebook().VarCount > 0; }));
    EXPECT_EQ(Codebook().VarCount, 4);
    EXPECT_EQ(Codebook().VarNames[1], "ID");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvalis     Codebook: SURVEY"));
    EXPECT_TRUE(platform.messages.Shown().empty());
    SaveScreenshot(window, QStringLiteral("main-window-codebook"));
    window->close();
}

// Each kind of file named on the command line opens in its own window: a
// procedure file in the analysis window, a results document in the results
// window, a data file with its form in the data manager. A data file without
// its form and other files open nothing.
TEST_F(DesktopStart, EachKindOfFileOpensItsWindow) {
    TempDir files;
    files.Write("Survey.cod", Contents(ORVALIS_FIXTURES "/studies/Sample.cod"));
    FormFileContents form;
    form.Page.StudyName = "Survey";
    form.Count = 4;
    form.PageRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\fs20 Respondent: "
                   "{\\field{\\*\\fldinst ORVFIELD 1 0 0 1}{\\fldrslt ____}}\\par }";
    std::string error;
    ASSERT_TRUE(WriteFormFile(files.File("Survey.frm"), form, error)) << error;
    struct Case {
        std::string name;
        std::string contents;
        std::string window; // the caption of the window that opens; empty: none
    };
    const std::vector<Case> cases = {
        {"Survey.pro", "STUDY Survey\r\nLIST ID\r\n..\r\n", "Analysis File: SURVEY"},
        {"anna.rtf", "{\\rtf1\\ansi Results of anna\\par }", "Results File: ANNA"},
        {"Survey.dat", "", "Data File:  SURVEY"},
        {"Other.dat", "", ""},
        {"notes.txt", "x", ""},
    };
    StartupSequence startup(Quick());
    ASSERT_TRUE(startup.Start(""));
    DesignForm* window = WaitForMainWindow(startup);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(Settings().AnalysisModal, 0); // the template's: the analysis window is modal too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.Write(c.name, c.contents);
        const size_t before = platform.messages.Shown().size();
        QString caption;
        std::string shownFile;
        // The window that opens (each is modal) is read and closed.
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* shown : QApplication::topLevelWidgets()) {
                if (!shown->isVisible()) continue;
                if (auto* analysis = dynamic_cast<AnalysisForm*>(shown)) {
                    shownFile = analysis->ProcedureFilePath();
                } else if (auto* results = dynamic_cast<ResultsForm*>(shown)) {
                    // Shown once its document has been read on its worker.
                    if (results->FileJobRunning()) continue;
                    shownFile = results->ResultsFilePath();
                } else if (auto* dm = dynamic_cast<DBMForm*>(shown)) {
                    shownFile = dm->Session.DataFilePath;
                } else {
                    continue;
                }
                watch.stop();
                caption = shown->windowTitle();
                EXPECT_TRUE(shown->isModal());
                shown->close();
                return;
            }
        });
        watch.start();
        window->OpenCommandLineFile(path);
        EXPECT_EQ(caption.toStdString(), c.window);
        EXPECT_EQ(shownFile, c.window.empty() ? "" : path);
        EXPECT_EQ(platform.messages.Shown().size(), before);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // A form file is opened as the form page; one that is no form says why.
    window->OpenCommandLineFile(files.Write("Broken.frm", "x"));
    EXPECT_EQ(platform.messages.Last().title, "Error");
    EXPECT_NE(platform.messages.Last().text.find("cannot be read"), std::string::npos);
    // A codebook that cannot be read is reported.
    window->OpenCommandLineFile(files.File("Missing.cod"));
    EXPECT_EQ(platform.messages.Last().title, "Error");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvalis"));
    window->close();
}

// A results document named on the command line that does not exist: the
// message says it was not found, with its path as it was given, and no
// window opens on nothing.
TEST_F(DesktopStart, AMissingFileNamedOnTheCommandLineIsSaidToBeNotFound) {
    TempDir files;
    const std::string path = files.File("Results of May.rtf");
    // A results window that opens (modal) is noted and closed.
    bool resultsShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (auto* results = dynamic_cast<ResultsForm*>(shown);
                results && results->isVisible() && !results->FileJobRunning()) {
                resultsShown = true;
                results->close();
            }
    });
    watch.start(50);
    StartupSequence startup(Quick());
    ASSERT_TRUE(startup.Start(path));
    DesignForm* window = WaitForMainWindow(startup);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !platform.messages.Shown().empty(); }));
    QTest::qWait(200);
    EXPECT_EQ(platform.messages.Last().text, "The file " + path + " was not found.");
    EXPECT_EQ(platform.messages.Last().title, "Error");
    EXPECT_EQ(platform.messages.Shown().size(), 1u);
    EXPECT_FALSE(resultsShown);
    window->close();
}

// With a user list the login comes first and decides whose settings are used.
TEST_F(DesktopStart, TheLoginChoosesTheUsersSettings) {
    const std::string folder = home.Path() + "/shared-settings";
    ASSERT_TRUE(MakeDirectories(folder));
    ASSERT_TRUE(MakeDirectories(ConfigFolder()));
    ASSERT_TRUE(ReplaceFile(UserListPath(), folder + "\nanna,secret\n"));
    StartupSequence startup(Quick());
    WhenModalShows([](QWidget* modal) {
        auto* login = qobject_cast<DesignLogin*>(modal);
        ASSERT_NE(login, nullptr);
        login->txtUserName->setText(QStringLiteral("anna"));
        login->txtPassword->setText(QStringLiteral("secret"));
        QTest::mouseClick(login->cmdOK, Qt::LeftButton);
    });
    ASSERT_TRUE(startup.Start(""));
    EXPECT_EQ(SettingsFile().LoginName, "anna");
    EXPECT_TRUE(PathExists(folder + "/anna.Ini"));
    EXPECT_FALSE(PathExists(SettingsPath())) << "nobody else's settings are made";
    DesignForm* window = WaitForMainWindow(startup);
    ASSERT_NE(window, nullptr);
    window->close();
}

// Notes, at the main window's first paint, whether the splash was still up.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(const StartupSequence& startup) : startup_(startup) {}
    bool painted = false;
    bool splashUpAtFirstPaint = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted && event->type() == QEvent::Paint && qobject_cast<DesignForm*>(watched)) {
            painted = true;
            splashUpAtFirstPaint = startup_.Splash() != nullptr && startup_.Splash()->isVisible();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const StartupSequence& startup_;
};

// The splash covers the start until the main window has drawn itself, so
// the main window is never seen as an empty black frame.
TEST_F(DesktopStart, TheSplashStaysUntilTheMainWindowHasDrawnItself) {
    StartupSequence startup(Quick());
    FirstPaintWatch watch(startup);
    qApp->installEventFilter(&watch);
    QSignalSpy shown(&startup, &StartupSequence::mainWindowShown);
    ASSERT_TRUE(startup.Start(""));
    DesignForm* window = WaitForMainWindow(startup);
    qApp->removeEventFilter(&watch);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(watch.painted);
    EXPECT_TRUE(watch.splashUpAtFirstPaint);
    EXPECT_EQ(startup.Splash(), nullptr) << "the splash closes once the main window is drawn";
    EXPECT_EQ(shown.count(), 1);
    EXPECT_FALSE(platform.busy.IsBusy());
    window->close();
}

TEST_F(DesktopStart, ACancelledLoginEndsTheProgramWithoutSettings) {
    ASSERT_TRUE(MakeDirectories(ConfigFolder()));
    ASSERT_TRUE(ReplaceFile(UserListPath(), "\nanna,secret\n"));
    StartupSequence startup(Quick());
    QSignalSpy shown(&startup, &StartupSequence::mainWindowShown);
    WhenModalShows([](QWidget* modal) {
        QTest::mouseClick(qobject_cast<DesignLogin*>(modal)->cmdCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(startup.Start(""));
    EXPECT_EQ(startup.Splash(), nullptr);
    EXPECT_FALSE(PathExists(SettingsPath()));
    EXPECT_FALSE(PathExists(JoinPath(DataFolder(), "Data")));
    // A timer due after the splash's has run: the main window would be up by now.
    bool later = false;
    QTimer::singleShot(Quick().splashMilliseconds + 20, &startup, [&] { later = true; });
    ASSERT_TRUE(WaitFor([&] { return later; }));
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(startup.MainWindow(), nullptr);
}

// The session's end while the program is still starting ends it there: in the
// login's own loop (the dialog closes, no settings), and before the start-up
// runs at all (the signal's byte read by an earlier loop): quit() alone does
// nothing before the event loop runs, and the program stayed up.
TEST_F(DesktopStart, TheSessionsEndWhileStartingEndsTheProgram) {
    for (const bool login : {false, true}) {
        SCOPED_TRACE(login ? "in the login" : "before the start-up");
        if (login) {
            ASSERT_TRUE(MakeDirectories(ConfigFolder()));
            ASSERT_TRUE(ReplaceFile(UserListPath(), "\nanna,secret\n"));
        }
        StartupSequence startup(Quick());
        QSignalSpy shown(&startup, &StartupSequence::mainWindowShown);
        bool loginShown = false, stillOpen = false;
        if (login) {
            WhenModalShows([&](QWidget* modal) {
                loginShown = qobject_cast<DesignLogin*>(modal) != nullptr;
                QTimer::singleShot(0, &startup, [&] { startup.EndSession(); });
                // Only should the session's end leave it open.
                QTimer::singleShot(5000, modal, [&, modal] {
                    stillOpen = true;
                    modal->close();
                });
            });
        } else {
            startup.EndSession();
        }
        EXPECT_FALSE(startup.Start(""));
        EXPECT_EQ(loginShown, login);
        EXPECT_FALSE(stillOpen) << "the login stayed open after the session's end";
        EXPECT_TRUE(startup.Ending());
        EXPECT_EQ(startup.Splash(), nullptr);
        EXPECT_FALSE(platform.busy.IsBusy());
        bool later = false;
        QTimer::singleShot(Quick().splashMilliseconds + 20, &startup, [&] { later = true; });
        ASSERT_TRUE(WaitFor([&] { return later; }));
        EXPECT_EQ(shown.count(), 0);
        EXPECT_EQ(startup.MainWindow(), nullptr);
    }
}

// A due automatic check runs first; the command-line file is opened after it.
TEST_F(DesktopStart, TheUpdateCheckDoesNotKeepTheCommandLineFileFromOpening) {
    ASSERT_TRUE(MakeDirectories(ConfigFolder()));
    std::string settings = Contents(ORVALIS_SHARE_DIR "/Orvalis.ini");
    const size_t at = settings.find("AutoUpdate = 0");
    ASSERT_NE(at, std::string::npos);
    settings.replace(at, 14, "AutoUpdate = 1");
    ASSERT_TRUE(ReplaceFile(SettingsPath(), settings));
    platform.clock.Set(LocalDateTime{CivilDate{2026, 12, 14}, 9, 0, 0});
    TempDir studies;
    const std::string path = studies.Write("Survey.cod", Contents(ORVALIS_FIXTURES "/studies/Sample.cod"));

    StartupSequence startup(Quick());
    bool automatic = false;
    WhenModalShows(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<DownloadUpdates*>(modal);
            ASSERT_NE(dialog, nullptr);
            automatic = !dialog->Start->isEnabled() || dialog->Running() || dialog->Finished() ||
                        dialog->AutoUpdateTimer.isActive();
        },
        20000);
    ASSERT_TRUE(startup.Start(path));
    ASSERT_TRUE(WaitFor([&] { return Codebook().VarCount == 4; }, 30000));
    EXPECT_TRUE(automatic);
    EXPECT_EQ(Settings().LastUpdate, "12-14-2026");
    // No update key in the program folder: the check says so and changes nothing.
    ASSERT_FALSE(platform.messages.Shown().empty());
    EXPECT_EQ(platform.messages.Shown().front().text.rfind("Updates cannot be checked", 0), 0u);
    startup.MainWindow()->close();
}

// A later start hands its file over; the window comes forward and opens it.
TEST_F(DesktopStart, AFileHandedOverIsOpened) {
    TempDir studies;
    const std::string path = studies.Write("Handed.cod", Contents(ORVALIS_FIXTURES "/studies/Sample.cod"));
    SingleInstance first(SingleInstance::DefaultFolder());
    ASSERT_EQ(first.Acquire({}), SingleInstance::Start::First);
    StartupSequence startup(Quick());
    QObject::connect(&first, &SingleInstance::fileHanded, &startup, &StartupSequence::HandFile);
    ASSERT_TRUE(startup.Start(""));
    DesignForm* window = WaitForMainWindow(startup);
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(HandOverFromALaterStart(path), static_cast<int>(SingleInstance::Start::HandedOver));
    ASSERT_TRUE(WaitFor([&] { return Codebook().VarCount == 4; }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvalis     Codebook: HANDED"));
    window->close();
}

// A later start hands a file over while a question is open (as the results
// window's save question): the question stays in front and active, where it
// can be answered, nothing opens under it, and the file opens once it is
// answered.
TEST_F(DesktopStart, AFileHandedOverWhileAQuestionIsOpenWaitsForTheAnswer) {
    TempDir studies;
    const std::string path = studies.Write("Handed.cod", Contents(ORVALIS_FIXTURES "/studies/Sample.cod"));
    SingleInstance first(SingleInstance::DefaultFolder());
    ASSERT_EQ(first.Acquire({}), SingleInstance::Start::First);
    StartupSequence startup(Quick());
    QObject::connect(&first, &SingleInstance::fileHanded, &startup, &StartupSequence::HandFile);
    ASSERT_TRUE(startup.Start(""));
    DesignForm* window = WaitForMainWindow(startup);
    ASSERT_NE(window, nullptr);

    QMessageBox question(QMessageBox::Question, QStringLiteral("Results"),
                         QStringLiteral("Text has changed! Do you want to save the changes?"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, window);
    question.setWindowModality(Qt::ApplicationModal);
    question.open();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &question; }));

    ASSERT_EQ(HandOverFromALaterStart(path), static_cast<int>(SingleInstance::Start::HandedOver));
    QTest::qWait(300);
    EXPECT_EQ(QApplication::activeWindow(), &question);
    EXPECT_EQ(QApplication::activeModalWidget(), &question);
    EXPECT_EQ(Codebook().VarCount, 0) << "nothing opens under the question";

    question.button(QMessageBox::No)->click();
    ASSERT_TRUE(WaitFor([&] { return Codebook().VarCount == 4; }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvalis     Codebook: HANDED"));
    window->close();
}
