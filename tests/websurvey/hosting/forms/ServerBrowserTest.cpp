// The hosting service's pages open in the program's own web window, at the
// size each page is given, and leave it by File > Exit or a close page.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTest.h"
#include "startup/Settings.h"
#include "support/TempDir.h"
#include "websurvey/hosting/forms/ServerBrowser.h"
#include "websurvey/hosting/forms/ZovezuvTransfer.h"

namespace {

// Before the application starts: web views share contexts, and Chromium runs
// without its sandbox (the tests may run as root).
const bool kWebEngineReady = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Flags already set in the environment are kept.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

// Values copied out of the window while it is open, because they are compared after it has closed.
struct PageSeen {
    QString url, title;
    QSize size;
};

// Opens three pages from the transfer window, two by button and one by check box, and compares
// address, title and size of the windows that showed them.
TEST(ServerBrowserWindow, TheServicePagesOpenInTheProgramsWindow) {
    ASSERT_TRUE(kWebEngineReady);
    ResetSettings();
    TempDir dir;
    HostingTransferSetup setup;
    setup.Service.Host = "localhost";
    setup.Service.TermsPage = "/terms_of_use.htm";
    setup.Service.TipsPage = "/folder_name_tips.htm";
    setup.Service.ManageScript = "/cgi-bin/manage.php";
    setup.ServerFolderName = "survey1";
    // Terms already accepted; with 0 the window would first put up a registration message.
    setup.TermsofUse = 1;
    setup.ProjectPath = dir.Path();
    bool external = false;
    // Calling this would mean that a page went to the outside browser. ShowServerPage is left
    // unset, so the program's own window is used.
    setup.OpenPage = [&external](const std::string&) { external = true; };
    ZovezuvTransfer w(setup);
    w.show();
    w.SSTab1->setCurrentIndex(2);
    w.Folder_Name->setText(QStringLiteral("survey1"));
    w.Folder_Email->setText(QStringLiteral("ann@example.org"));

    std::vector<PageSeen> seen;
    // Must be called before each click: the click does not return until the modal window is
    // closed, and this handler is what closes it.
    const auto closeNext = [&seen] {
        WhenModalShows([&seen](QWidget* modal) {
            auto* browser = qobject_cast<ServerBrowser*>(modal);
            ASSERT_NE(browser, nullptr);
            seen.push_back({browser->RequestedUrl().toString(), browser->windowTitle(), browser->size()});
            SaveScreenshot(browser, QStringLiteral("hosting-server-browser"));
            browser->mnuExit->trigger();
        });
    };
    closeNext();
    QTest::mouseClick(w.terms_of_use, Qt::LeftButton);
    closeNext();
    QTest::mouseClick(w.folder_name_tips, Qt::LeftButton);
    w.SSTab1->setCurrentIndex(1);
    closeNext();
    w.ShowAll->click();
    // Fatal on a wrong count, since the lines below index into the list.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(external) << "no page goes to the user's own browser";
    EXPECT_EQ(seen[0].url, QStringLiteral("https://localhost/terms_of_use.htm"));
    EXPECT_EQ(seen[1].url, QStringLiteral("https://localhost/folder_name_tips.htm"));
    EXPECT_TRUE(seen[2].url.startsWith(QStringLiteral("https://localhost/cgi-bin/manage.php")))
        << seen[2].url.toStdString();
    EXPECT_TRUE(seen[2].url.contains(QStringLiteral("survey1"))) << seen[2].url.toStdString();
    for (const PageSeen& page : seen)
        EXPECT_EQ(page.title, QStringLiteral("Orvalis Inc."));
    EXPECT_EQ(seen[0].size, QSize(444, 352));
    EXPECT_EQ(seen[2].size, QSize(555, 440));
    // The box works as a button and springs back once its page has been shown.
    EXPECT_FALSE(w.ShowAll->isChecked());
}

// A page that moves on to close.htm closes the window.
TEST(ServerBrowserWindow, AClosePageClosesTheWindow) {
    ASSERT_TRUE(kWebEngineReady);
    TempDir dir;
    const std::string page =
        dir.Write("terms.htm", "<html><head><title>Terms</title></head><body>"
                               "<h1>Terms of Use</h1><p>Be kind.</p>"
                               "<a id=\"done\" href=\"close.htm\">Agree</a></body></html>");
    // 6660 and 5280 are fifteen times 444 and 352, the size in pixels expected of the terms page
    // in the test above.
    ServerBrowser browser(nullptr, QUrl::fromLocalFile(QString::fromStdString(page)).toString().toStdString(),
                          6660, 5280);
    browser.show();
    // Loading runs in the event loop. The script below needs the link to exist, so it waits for
    // the page to be complete.
    ASSERT_TRUE(WaitFor([&] { return browser.Loaded; }, 30000));
    EXPECT_EQ(browser.Browser->title(), QStringLiteral("Terms"));
    SaveScreenshot(&browser, QStringLiteral("hosting-server-browser-page"));
    // Follows the link as a user would. close.htm is not on disk, so it is the move to that name,
    // not its content, that has to close the window.
    browser.Browser->page()->runJavaScript(QStringLiteral("document.getElementById('done').click();"));
    EXPECT_TRUE(WaitFor([&] { return !browser.isVisible(); }, 30000));
    EXPECT_EQ(browser.result(), QDialog::Accepted);
}

} // namespace
