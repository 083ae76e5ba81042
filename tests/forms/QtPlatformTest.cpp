/*
 * Checks the Qt platform services by what a user or the desktop would see of them. Each service
 * test builds a QtPlatform first, calls through ShowMessage, Platform() or ShowHelpContext, and
 * reads the outcome back from Qt. A modal box blocks its caller, so the test hands WhenModalShows
 * the answer before the box opens. Some calls come from a worker thread; the main thread then has
 * to run events with WaitFor wherever the service needs it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QMessageBox>
#include <QSignalSpy>
#include <QUrl>
#include <thread>

#include "WindowTest.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "forms/HelpWindow.h"
#include "forms/MessageBoxes.h"
#include "forms/QtPlatform.h"
#include "support/TempDir.h"

TEST(MessageBoxes, StylesGiveButtonsIconsAndDefaults) {
    using B = QMessageBox::StandardButton;
    // A style is a sum: the part below 16 picks the buttons, 16 to 64 the icon, and 256 or 512
    // moves the default to the second or third button. So 36 is 4 + 32, Yes and No with a question
    // mark, and 3 + 512 + 48 is Yes, No and Cancel with a warning icon and Cancel as default.
    struct Case {
        int style;
        QMessageBox::StandardButtons buttons;
        B defaultButton;
        QMessageBox::Icon icon;
    };
    for (const Case& c : std::vector<Case>{
             {16, B::Ok, B::Ok, QMessageBox::Critical},
             {48, B::Ok, B::Ok, QMessageBox::Warning},
             {64, B::Ok, B::Ok, QMessageBox::Information},
             {0, B::Ok, B::Ok, QMessageBox::NoIcon},
             {36, B::Yes | B::No, B::Yes, QMessageBox::Question},
             {35, B::Yes | B::No | B::Cancel, B::Yes, QMessageBox::Question},
             {4, B::Yes | B::No, B::Yes, QMessageBox::NoIcon},
             {4 + 256, B::Yes | B::No, B::No, QMessageBox::NoIcon},
             {3 + 512 + 48, B::Yes | B::No | B::Cancel, B::Cancel, QMessageBox::Warning},
             {1, B::Ok | B::Cancel, B::Ok, QMessageBox::NoIcon},
         }) {
        const MessageBoxLayout layout = MessageBoxLayoutFor(c.style);
        EXPECT_EQ(layout.buttons, c.buttons) << c.style;
        EXPECT_EQ(layout.defaultButton, c.defaultButton) << c.style;
        EXPECT_EQ(layout.icon, c.icon) << c.style;
    }
    EXPECT_EQ(MessageAnswerFor(B::Yes), kAnswerYes);
    EXPECT_EQ(MessageAnswerFor(B::No), kAnswerNo);
    EXPECT_EQ(MessageAnswerFor(B::Cancel), kAnswerCancel);
}

// A worker thread's question is shown on the user-interface thread while the
// worker waits for the answer.
TEST(QtPlatformServices, AWorkersMessageIsShownOnTheUiThread) {
    QtPlatform platform;
    QString shownText, shownTitle;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    bool onUiThread = false;
    // The hook goes in before the worker starts, as the box may open any time after that. It
    // copies what it sees into locals for the checks after the box has closed.
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        onUiThread = QThread::currentThread() == qApp->thread();
        shownText = box->text();
        shownTitle = box->windowTitle();
        shownIcon = box->icon();
        SaveScreenshot(box, QStringLiteral("message-box-question"));
        ClickButton(box, QStringLiteral("No"));
    });
    std::atomic<int> answer{0};
    std::thread worker(
        [&] { answer = ShowMessage("Save the changes to\r\nSURVEY.COD?", "Orvalis", kStyleYesNo); });
    // Zero stands for no answer yet. The wait has to come before the join: this thread shows the
    // box, so joining first would leave both threads waiting for each other.
    ASSERT_TRUE(WaitFor([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), kAnswerNo);
    EXPECT_EQ(Messages().MessageAnswer, kAnswerNo);
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(shownText, QStringLiteral("Save the changes to\nSURVEY.COD?"));
    EXPECT_EQ(shownTitle, QStringLiteral("Orvalis"));
    EXPECT_EQ(shownIcon, QMessageBox::Question);
    ResetMessageChannels();
}

TEST(QtPlatformServices, AnErrorBoxShowsWindows1252Text) {
    QtPlatform platform;
    QString text;
    WhenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        text = box->text();
        SaveScreenshot(box, QStringLiteral("message-box-error"));
        ClickButton(box, QStringLiteral("OK"));
    });
    // In Windows-1252 the byte E9 is U+00E9. Called on the user-interface thread itself,
    // ShowMessage returns only once the hook has clicked OK.
    EXPECT_EQ(ShowMessage("The file Caf\xE9.cod cannot be read.", "Error", kStyleError), kAnswerOk);
    EXPECT_EQ(text, QStringLiteral("The file Caf\u00e9.cod cannot be read."));
    ResetMessageChannels();
}

// A short message still gets a box wide enough for its whole title.
TEST(QtPlatformServices, AMessageBoxHasRoomForItsTitle) {
    QtPlatform platform;
    for (const char* title : {"Data Input Error", "Codebook & Data File Adjustment"}) {
        SCOPED_TRACE(title);
        int width = 0;
        int needed = 0;
        WhenModalShows([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            width = box->width();
            needed = TitleRoomWidth(box->windowTitle(), box->font());
            SaveScreenshot(box, QStringLiteral("message-box-short-text"));
            ClickButton(box, QStringLiteral("No"));
        });
        EXPECT_EQ(ShowMessage("Value 9 is not valid.\r\n\r\nAccept invalid data?", title, kStyleYesNo + 256),
                  kAnswerNo);
        // The room asked for must exceed the bare title text; otherwise the width check below
        // would leave nothing for the rest of the title bar.
        EXPECT_GT(needed, QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromLatin1(title)));
        EXPECT_GE(width, needed);
    }
    ResetMessageChannels();
}

// Programs get their arguments one by one: no shell ever reads them.
TEST(QtPlatformServices, ProgramsRunFromArgumentVectors) {
    QtPlatform platform;
    TempDir dir;
    const std::string out = dir.File("out.txt");
    // A shell would act on nearly every piece of this: the substitution would create the file
    // pwned, the redirection would divert the output. The script writes its second argument to the
    // file named by its first, so an identical copy in out.txt shows that the string arrived
    // whole.
    const std::string tricky = "a b; $(touch " + dir.File("pwned") + ") `x` \"q\" 'r' > y";
    EXPECT_EQ(Platform().processes->RunAndWait(
                  "python3", {"-c", "import sys; open(sys.argv[1], 'w').write(sys.argv[2])", out, tricky}),
              0);
    std::string written;
    ASSERT_TRUE(ReadWholeFile(out, written));
    EXPECT_EQ(written, tricky);
    EXPECT_FALSE(PathExists(dir.File("pwned")));
    // The result is the program's own exit status, here 3, or -1 when the program cannot be
    // started.
    EXPECT_EQ(Platform().processes->RunAndWait("python3", {"-c", "raise SystemExit(3)"}), 3);
    EXPECT_EQ(Platform().processes->RunAndWait("/no/such/program", {}), -1);

    // A worker thread may run one too.
    int fromWorker = -2;
    // Joined at once with no events run meanwhile, so RunAndWait on a worker must not depend on
    // this thread. The starting value -2 is neither success nor a failed start.
    std::thread worker([&] { fromWorker = Platform().processes->RunAndWait("true", {}); });
    worker.join();
    EXPECT_EQ(fromWorker, 0);
}

// Documents open in the desktop's viewer through a file URL.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // Qt finds this by name at run time, so it has to stay a slot called open that takes one QUrl.
    void open(const QUrl& url) { urls.append(url); }

public:
    QList<QUrl> urls;
};

TEST(QtPlatformServices, DocumentsOpenAsFileUrls) {
    QtPlatform platform;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const std::string path = "/tmp/My Studies/Report.Txt";
    EXPECT_TRUE(Platform().processes->OpenDocument(path));
    std::thread worker([] { Platform().processes->OpenDocument("/tmp/a&b.txt"); });
    // Events run here in case the worker's request is passed to this thread. The order of the two
    // URLs is fixed, because the first call has returned before the worker starts.
    ASSERT_TRUE(WaitFor([&] { return catcher.urls.size() == 2; }));
    worker.join();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.urls.at(0).toLocalFile(), QStringLiteral("/tmp/My Studies/Report.Txt"));
    EXPECT_EQ(catcher.urls.at(1).toLocalFile(), QStringLiteral("/tmp/a&b.txt"));
    EXPECT_FALSE(Platform().processes->OpenDocument(""));
}

TEST(QtPlatformServices, ClipboardBusyPointerAndProgress) {
    QtPlatform platform;
    Platform().clipboard->SetText("Caf\xE9 1=2");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Caf\u00e9 1=2"));
    QGuiApplication::clipboard()->setText(QStringLiteral("na\u00efve"));
    EXPECT_EQ(Platform().clipboard->GetText(), "na\xEFve");

    Platform().busy->SetBusy(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt keeps override cursors on a stack, so a second push would leave the wait cursor in place
    // after one restore.
    Platform().busy->SetBusy(true); // twice busy, once restored
    Platform().busy->SetBusy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    QSignalSpy spy(&platform.Events(), &QtEventPump::progressChanged);
    std::thread worker([] { Platform().events->Progress(5, 10, "Processing Procedure 1"); });
    // The join comes before any event is run, so Progress must return without waiting for this
    // thread; the signal may arrive afterwards.
    worker.join();
    ASSERT_TRUE(WaitFor([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toLongLong(), 5);
    EXPECT_EQ(spy.at(0).at(2).toString(), QStringLiteral("Processing Procedure 1"));
}

TEST(QtPlatformServices, HelpAtAContextNumberReachesTheHelpWindow) {
    QtPlatform platform;
    TempDir help;
    help.Write("contents.html", "<html><head><title>Contents</title></head><body>All topics</body></html>");
    help.Write("2010.html", "<html><head><title>Design grid</title></head><body>The grid</body></html>");
    SetHelpFilePath(help.Path());
    ShowHelpContext(2010);
    HelpWindow* window = HelpWindow::Instance();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->CurrentPage(), QString::fromStdString(help.File("2010.html")));
    // The help path and the one help window outlive this test, so both are put away here.
    SetHelpFilePath("");
    HelpWindow::CloseIfOpen();
}

#include "QtPlatformTest.moc"
