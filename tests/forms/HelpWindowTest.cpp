/*
 * Drives the help window through real key and mouse events, first on a small folder of pages
 * written for each test and then on the pages that come with the program. The window is one shared
 * instance reached through HelpWindow::Instance(), so what a test leaves open would carry over to
 * the next one; each test therefore ends with CloseIfOpen(), from the fixture or by its own call.
 * A topic is asked for by number or by words, and the checks read back the current page, the
 * browser's text and the list of topics.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

#include "WindowTest.h"
#include "forms/HelpWindow.h"
#include "support/TempDir.h"

namespace {

// The macro has to be a string literal, because it is joined to "/help" at compile time.
const QString kShippedHelp = QStringLiteral(ORVALIS_SHARE_DIR "/help");

class HelpWindowTest : public ::testing::Test {
protected:
    TempDir help;
    void SetUp() override {
        help.Write("contents.html", "<html><head><title>Contents</title></head><body><h1>Orvalis Help</h1>"
                                    "<p>All topics.</p></body></html>");
        help.Write("2010.html", "<html><head><title>The design grid</title></head><body><h1>Design grid</h1>"
                                "<p>Rows are variables.</p></body></html>");
        // This page has no heading, so its name in the topic list can only come from the title.
        // "Data files" stands in the body alone, which makes it a test of full-text search.
        help.Write("3050.html", "<html><head><title>Codebook safety</title></head><body><p>Data files are "
                                "restructured.</p></body></html>");
    }
    // TearDown runs before the fixture's members are destroyed, so the window is closed while the
    // help folder object still exists.
    void TearDown() override { HelpWindow::CloseIfOpen(); }
    QString Folder() const { return QString::fromStdString(help.Path()); }
};

} // namespace

TEST_F(HelpWindowTest, AContextNumberShowsItsTopic) {
    HelpWindow* window = HelpWindow::Instance();
    window->ShowContext(Folder(), 2010);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->LastTopicFound());
    EXPECT_EQ(QFileInfo(window->CurrentPage()).fileName(), QStringLiteral("2010.html"));
    EXPECT_TRUE(window->Browser()->toPlainText().contains(QStringLiteral("Rows are variables.")));
    // The same window is used again.
    window->ShowContext(Folder(), 3050);
    EXPECT_EQ(HelpWindow::Instance(), window);
    EXPECT_EQ(QFileInfo(window->CurrentPage()).fileName(), QStringLiteral("3050.html"));
}

TEST_F(HelpWindowTest, AMissingTopicShowsTheContentsNeverNothing) {
    HelpWindow* window = HelpWindow::Instance();
    window->ShowContext(Folder(), 4242);
    // The fallback is reported as well as shown: the contents page appears, but the flag stays
    // false.
    EXPECT_FALSE(window->LastTopicFound());
    EXPECT_EQ(QFileInfo(window->CurrentPage()).fileName(), QStringLiteral("contents.html"));
    EXPECT_TRUE(window->Browser()->toPlainText().contains(QStringLiteral("All topics.")));
    // A help folder given as a file in it works alike.
    window->ShowContext(Folder() + QStringLiteral("/Manual.hlp"), 2010);
    // SetUp writes no Manual.hlp, so only the folder part of that path can lead to the page.
    EXPECT_EQ(QFileInfo(window->CurrentPage()).fileName(), QStringLiteral("2010.html"));
}

TEST_F(HelpWindowTest, WordsFindTopicsAndAClickOpensOne) {
    HelpWindow* window = HelpWindow::Instance();
    window->ShowSearch(Folder());
    // With no words typed every topic is listed. Contents comes first although "Codebook safety"
    // sorts before it; the other two follow by title, not by file name, which would put 2010
    // before 3050.
    EXPECT_EQ(window->VisibleTopics(),
              (QStringList{QStringLiteral("Contents"), QStringLiteral("Codebook safety"),
                           QStringLiteral("The design grid")}));
    QTest::keyClicks(window->WordBox(), QStringLiteral("DATA files"));
    EXPECT_EQ(window->VisibleTopics(), QStringList{QStringLiteral("Codebook safety")});
    // Typed keys are added to what the box holds, so without this it would read "DATA filesgrid".
    window->WordBox()->clear();
    QTest::keyClicks(window->WordBox(), QStringLiteral("grid"));
    ASSERT_EQ(window->VisibleTopics(), QStringList{QStringLiteral("The design grid")});
    QListWidget* list = window->TopicList();
    const QRect itemRect = list->visualItemRect(list->item(0));
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemRect.center());
    EXPECT_EQ(QFileInfo(window->CurrentPage()).fileName(), QStringLiteral("2010.html"));
}

// Help asked for from a modal window must take input (it is modal over it)
// and opens centred over it; from a plain window it stays modeless.
TEST_F(HelpWindowTest, HelpFromAModalWindowTakesInputAndOpensOverIt) {
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal);
        QDialog owner;
        owner.resize(420, 320);
        owner.move(150, 120);
        // Modality has to be set before the window is shown; Qt does not apply a change to a
        // visible window.
        owner.setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
        owner.show();
        // The window system shows and activates windows asynchronously, so help is asked for only
        // once the owner really is the active window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        owner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
        HelpWindow* window = HelpWindow::Instance();
        window->resize(360, 260);
        window->ShowContext(Folder(), 2010);
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(window->isModal(), modal);
        if (modal) {
            EXPECT_EQ(QApplication::activeModalWidget(), window) << "not blocked by the modal owner";
        }
        const QPoint offset = window->frameGeometry().center() - owner.frameGeometry().center();
        // The length is |dx| + |dy|, which leaves some room for window frames and placement: 20
        // across and 15 down gives 35 and passes, 30 and 15 gives 45 and fails.
        EXPECT_LE(offset.manhattanLength(), 40);
        // Closing inside the loop makes the second pass open the window anew over its own owner,
        // and does so while this owner still exists.
        HelpWindow::CloseIfOpen();
    }
}

// The pages that come with the program: every page has a title, the contents
// page links to pages that exist, and the window shows them.
TEST(ShippedHelp, PagesAreCompleteAndShown) {
    const QDir dir(kShippedHelp);
    const QStringList pages = dir.entryList({QStringLiteral("*.html")}, QDir::Files);
    // A wrong folder gives an empty list, and the loop below would then pass without checking a
    // page.
    ASSERT_TRUE(pages.contains(QStringLiteral("contents.html")));
    for (const QString& page : pages) {
        QFile file(dir.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<title>"))) << page.toStdString();
        // Targets with a colon or a # do not match, so web addresses and links to anchors are
        // passed over, while href="2010.html" yields 2010.html to look up in the folder.
        static const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)\""));
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            EXPECT_TRUE(dir.exists(target)) << page.toStdString() << " links to " << target.toStdString();
        }
    }
    HelpWindow* window = HelpWindow::Instance();
    window->resize(900, 620);
    window->ShowContents(kShippedHelp);
    EXPECT_TRUE(window->Browser()->toPlainText().contains(QStringLiteral("Orvalis Help")));
    SaveScreenshot(window, QStringLiteral("help-contents"));
    window->ShowContext(kShippedHelp, 9999);
    SaveScreenshot(window, QStringLiteral("help-missing-topic"));
    window->ShowSearch(kShippedHelp);
    QTest::keyClicks(window->WordBox(), QStringLiteral("password"));
    // Other pages may hold the word too, so the topic only has to be among the results; the click
    // below opens whichever comes first.
    EXPECT_TRUE(window->VisibleTopics().contains(QStringLiteral("Starting Orvalis and logging in")));
    QListWidget* list = window->TopicList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    SaveScreenshot(window, QStringLiteral("help-search"));
    // This test has no fixture to close the shared window for it.
    HelpWindow::CloseIfOpen();
}
