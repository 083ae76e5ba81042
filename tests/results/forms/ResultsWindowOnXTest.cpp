// The results window as users meet it: on an X server with a window manager
// (run_under_x.py starts Xvfb and openbox), at the sizes users have, the
// keys typed through the X server (xdotool). Elsewhere (the offscreen
// platform) these cases are skipped.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ResultsFixture.h"
#include "WindowTest.h"
#include "base/SafeFile.h"
#include "document/Bookmarks.h"
#include "results/forms/ResultsDocumentView.h"
#include "results/forms/ResultsForm.h"
#include "startup/DialogRules.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

bool OnX() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Runs xdotool with `arguments` (keys, typing, clicks go through the X
// server to the window that has the keyboard, as a user's do).
void XDoTool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(xdotool.waitForFinished(30000));
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
}

// Lets the window take what the X server has delivered.
void Settle() {
    for (int turn = 0; turn < 20; ++turn) {
        QApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void Keys(const QStringList& keys) {
    XDoTool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + keys);
    Settle();
}

void Type(const QString& text) {
    XDoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    Settle();
}

void Click(QWidget* widget) {
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    // (Requests are taken in order: the click lands where the pointer was
    // moved. Waiting for the move with --sync waits for ever when the
    // pointer is there already.)
    XDoTool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    Settle();
}

// The page number each footer names (from 1) and the footer's position.
std::map<int, int> FootersOf(const QTextDocument& document) {
    const QRegularExpression pageMark(QStringLiteral("^p[0-9]+$"));
    int firstNumber = std::numeric_limits<int>::max();
    for (const QString& name : BookmarkNames(document))
        if (pageMark.match(name).hasMatch()) firstNumber = std::min(firstNumber, name.mid(1).toInt());
    std::map<int, int> footers;
    for (const QString& name : BookmarkNames(document))
        if (pageMark.match(name).hasMatch())
            footers[name.mid(1).toInt() - firstNumber + 1] = BookmarkPosition(document, name);
    return footers;
}

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The demo results as `make run` makes them: the demo procedure file run by
// the batch runner (one document of 66 pages; empty when it could not run).
std::string BatchDemoResults(const std::string& folder) {
    const QByteArray runner = qgetenv("ORVALIS_RUN_PROGRAM");
    if (runner.isEmpty()) return {};
    const fs::path examples = fs::path(ORVALIS_FIXTURES) / ".." / ".." / "examples";
    const fs::path demo = fs::path(folder) / "demo";
    fs::create_directories(demo / "home");
    for (const char* name : {"Satisfaction.cod", "Satisfaction.dat", "Satisfaction.pro"})
        fs::copy_file(examples / name, demo / name, fs::copy_options::overwrite_existing);
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVALIS_HOME"), QString::fromStdString((demo / "home").string()));
    environment.insert(QStringLiteral("ORVALIS_SECRET_STORE"), QStringLiteral("file"));
    run.setProcessEnvironment(environment);
    run.setWorkingDirectory(QString::fromStdString(demo.string()));
    run.start(QString::fromLocal8Bit(runner), {QStringLiteral("Satisfaction.pro")});
    if (!run.waitForFinished(300000) || run.exitCode() != 0) return {};
    return QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed().toStdString();
}

class ResultsWindowOnXTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!OnX()) return;
        DemoOutputsNumbered();
        BannerOutputsNumbered();
        demoResults_ = BatchDemoResults(ScratchFolder());
    }
    void SetUp() override {
        if (!OnX()) GTEST_SKIP() << "needs an X server with a window manager (run_under_x.py)";
        ASSERT_FALSE(demoResults_.empty()) << "the batch runner made no demo results (ORVALIS_RUN_PROGRAM)";
        ResetSettings();
        Settings().ProjectPath = folder.Path();
        Settings().HistoryLimit = 4;
        Settings().ViewMode = 1;
        Settings().ZoomFactor = 100;
        Settings().Ruler = -1;
        Settings().ParagraphBar = -1;
        DialogUnits().MeasurementUnit = kUnitInches;
    }
    void TearDown() override { ResetSettings(); }

    // The window on `path`, maximised by the window manager or at its own
    // size, active, with the keyboard in the page.
    std::unique_ptr<ResultsForm> Open(const std::string& path, bool maximised = false) {
        ResultsWindowRequest request;
        request.OutputPath = path;
        auto form = std::make_unique<ResultsForm>(request);
        if (maximised)
            form->showMaximized();
        else
            form->show();
        EXPECT_TRUE(WaitForFileJob(*form));
        const QRect screen = form->screen()->availableGeometry();
        EXPECT_TRUE(WaitFor([&] {
            return form->isActiveWindow() && form->TXTextControl1->hasFocus() &&
                   (!maximised || form->frameGeometry().width() >= screen.width());
        }));
        Settle();
        return form;
    }

    // A copy of the demo results the test may change.
    std::string DemoCopy(const std::string& name) {
        const std::string copy = folder.File(name);
        fs::copy_file(demoResults_, copy);
        return copy;
    }

    // Saves with Ctrl+S and waits for the save to end; the file's text.
    std::string SaveWithKeys(ResultsForm& form, const std::string& path) {
        Keys({QStringLiteral("ctrl+s")});
        EXPECT_TRUE(WaitFor([&] { return !form.FileJobRunning() && !form.ResultsDocumentChanged(); }));
        Settle();
        std::string rtf;
        EXPECT_TRUE(ReadWholeFile(path, rtf));
        return rtf;
    }

    static inline std::string demoResults_;
    TempDir folder;
    ScopedPlatform platform;
};

// Page view shows the printed pages at every zoom, menu and typed, in the
// window maximised (1280x1005 under openbox on a 1280x1024 screen) and at
// the window's own size: as many sheets as the footers number, each footer
// on the sheet its number names. (At 30 % the table cells' text, set at
// whole pixels and so wider than printed, wrapped where the printed text
// does not: the demo results showed 69 sheets for 66 footers. A first zoom
// of 10 % in a window opened at 200 % showed one long page.)
TEST_F(ResultsWindowOnXTest, PageViewShowsThePrintedPagesAtEveryZoomAndSize) {
    std::vector<std::string> documents = {demoResults_};
    for (const ProcedureOutput& out : DemoOutputsNumbered())
        documents.push_back(out.Results);
    for (const ProcedureOutput& out : BannerOutputsNumbered())
        documents.push_back(out.Results);
    struct Zoom {
        int percent;
        int menuItem; // 0: typed into the box
    };
    const Zoom zooms[] = {{10, 0}, {15, 0}, {25, 0}, {30, 1}, {50, 2}, {75, 3}, {100, 4}, {150, 0}, {200, 5}};
    int checked = 0;
    for (const bool maximised : {true, false}) {
        for (const std::string& path : documents) {
            auto form = Open(path, maximised);
            SCOPED_TRACE(path + " at " + std::to_string(form->width()) + "x" +
                         std::to_string(form->height()));
            if (maximised && path == documents.front()) {
                std::cout << "maximised: " << form->width() << "x" << form->height() << "\n";
            }
            ResultsDocumentView* view = form->TXTextControl1;
            QTextDocument* document = view->document();
            const std::map<int, int> footerAt = FootersOf(*document);
            const int footers = static_cast<int>(footerAt.size());
            if (footers == 0) continue;
            if (path == documents.front()) {
                EXPECT_EQ(footers, 66);
            }
            for (const Zoom& zoom : zooms) {
                SCOPED_TRACE("zoom " + std::to_string(zoom.percent));
                ASSERT_TRUE(ZoomAndLayOutWhole(*form, zoom.percent, zoom.menuItem));
                Settle();
                ++checked;
                EXPECT_EQ(view->SheetCount(), footers);
                const double sheet = document->pageSize().height();
                ASSERT_GT(sheet, 0);
                for (const auto& [page, position] : footerAt) {
                    const QRectF footer =
                        document->documentLayout()->blockBoundingRect(document->findBlock(position));
                    EXPECT_EQ(static_cast<int>(footer.top() / sheet) + 1, page) << "footer of page " << page;
                }
            }
            // What is saved has the paper's column widths, whatever the zoom.
            if (path == documents.front()) {
                const std::string saved = folder.File("zoomed.rtf");
                ASSERT_TRUE(SaveAndWait(*form, saved));
                std::string before;
                std::string after;
                ASSERT_TRUE(ReadWholeFile(path, before));
                ASSERT_TRUE(ReadWholeFile(saved, after));
                const QRegularExpression cellx(QStringLiteral("\\\\cellx[0-9]+"));
                QStringList written;
                QStringList read;
                for (const auto& match : cellx.globalMatch(QString::fromStdString(after)))
                    written.append(match.captured());
                for (const auto& match : cellx.globalMatch(QString::fromStdString(before)))
                    read.append(match.captured());
                EXPECT_FALSE(read.isEmpty());
                EXPECT_EQ(written, read);
            }
        }
    }
    EXPECT_GT(checked, 100);
}

// A zoom typed into the box and Return is the zoom typed, not an entry of
// the list that begins with it ("10" gave 100 %, "20" 200 %), and the keys
// then go back to the document. Out of range, the box shows the zoom in use.
TEST_F(ResultsWindowOnXTest, AZoomTypedIsTheZoom) {
    const std::string path = folder.Write(
        "zoom-typed.rtf",
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 The first line\\par The second\\par}");
    auto form = Open(path);
    ResultsDocumentView* view = form->TXTextControl1;
    struct Case {
        const char* typed;
        int zoom; // after Return
    };
    const Case cases[] = {{"10", 10},   {"20", 20},   {"5", 20}, {"7", 20},
                          {"150", 150}, {"450", 150}, {"75", 75}};
    QString expectedText;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Click(form->cboZoom);
        ASSERT_TRUE(form->cboZoom->lineEdit()->hasFocus());
        Keys({QStringLiteral("ctrl+a")});
        Type(QString::fromLatin1(c.typed));
        Keys({QStringLiteral("Return")});
        EXPECT_EQ(view->Zoom(), c.zoom);
        EXPECT_EQ(form->cboZoom->currentText(), QString::number(c.zoom) + "%");
        EXPECT_EQ(form->cboZoom->count(), 5);
        // The next key goes into the page, at the caret.
        EXPECT_TRUE(view->hasFocus());
        Keys({QStringLiteral("ctrl+Home")});
        Type(QStringLiteral("q"));
        expectedText += QStringLiteral("q");
        EXPECT_TRUE(view->document()->toPlainText().startsWith(expectedText))
            << view->document()->toPlainText().left(20).toStdString();
        EXPECT_EQ(form->cboZoom->currentText(), QString::number(c.zoom) + "%");
    }
}

// Keys typed right after Ctrl+S go into the page where the caret was (they
// reached no control until the page was clicked): saved again, the file has them.
TEST_F(ResultsWindowOnXTest, KeysAfterASaveGoIntoThePage) {
    const std::string path = DemoCopy("saved-then-typed.rtf");
    auto form = Open(path);
    ResultsDocumentView* view = form->TXTextControl1;
    Keys({QStringLiteral("ctrl+Home")});
    Type(QStringLiteral("Before"));
    std::string rtf = SaveWithKeys(*form, path);
    EXPECT_NE(rtf.find("Before"), std::string::npos);
    EXPECT_TRUE(view->hasFocus());
    Type(QStringLiteral("After"));
    EXPECT_TRUE(form->ResultsDocumentChanged());
    rtf = SaveWithKeys(*form, path);
    EXPECT_NE(rtf.find("BeforeAfter"), std::string::npos);
}

// Return at the top of a page (after Go To the page and Home) adds an empty
// line at the top of that page, not a page: the page break stays where the
// page began, and the saved file has as many page breaks as before. (Each
// Return added one; in an empty first paragraph it took the break away.)
TEST_F(ResultsWindowOnXTest, ReturnAtTheTopOfAPageAddsNoPage) {
    const std::string path = DemoCopy("return-at-the-top.rtf");
    std::string original;
    ASSERT_TRUE(ReadWholeFile(path, original));
    auto form = Open(path);
    ResultsDocumentView* view = form->TXTextControl1;
    const int footers = static_cast<int>(FootersOf(*view->document()).size());
    ASSERT_GT(footers, 4);
    const int breaks = Count(original, "\\page");
    const int paragraphs = view->document()->blockCount();
    // Pages that start with an empty line, and one that starts with text.
    struct Case {
        int page;
        const char* typed;
        int returns;
    };
    const Case cases[] = {{3, "", 2}, {2, "", 1}, {4, "Top", 1}};
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        form->GoToPage(c.page);
        Settle();
        ASSERT_TRUE(view->hasFocus());
        if (*c.typed != 0) Type(QString::fromLatin1(c.typed));
        const QString top = view->textCursor().block().text();
        Keys({QStringLiteral("Home")});
        for (int k = 0; k < c.returns; ++k)
            Keys({QStringLiteral("Return")});
        added += c.returns;
        // The page's first paragraph, as many lines down, the first of them
        // keeping the page's break.
        QTextBlock block = view->textCursor().block();
        EXPECT_EQ(block.text(), top);
        for (int k = 0; k < c.returns; ++k) {
            EXPECT_FALSE(block.blockFormat().pageBreakPolicy().testFlag(QTextFormat::PageBreak_AlwaysBefore));
            block = block.previous();
            EXPECT_TRUE(block.text().isEmpty());
        }
        EXPECT_TRUE(block.blockFormat().pageBreakPolicy().testFlag(QTextFormat::PageBreak_AlwaysBefore));
        EXPECT_EQ(view->PageAt(block.position()), c.page);
    }
    EXPECT_EQ(view->document()->blockCount(), paragraphs + added);
    EXPECT_EQ(view->PageCount(), footers);
    const std::string saved = SaveWithKeys(*form, path);
    EXPECT_EQ(Count(saved, "\\page"), breaks);
    EXPECT_NE(saved.find("Top"), std::string::npos);
    // Undo takes a line away again, the breaks staying.
    Keys({QStringLiteral("ctrl+z")});
    EXPECT_EQ(view->document()->blockCount(), paragraphs + added - 1);
    EXPECT_EQ(view->PageCount(), footers);
}

} // namespace
