#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <numeric>
#include <optional>

#include "ResultsFixture.h"
#include "WindowTest.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "document/Bookmarks.h"
#include "document/DocumentProperties.h"
#include "document/ParagraphScale.h"
#include "document/PlainText.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "document/ZoomDevice.h"
#include "forms/HelpTopics.h"
#include "forms/ParagraphRuler.h"
#include "forms/QtPlatform.h"
#include "results/forms/ChartWindow.h"
#include "results/forms/ResultsDialogs.h"
#include "results/forms/ResultsDocumentView.h"
#include "results/forms/ResultsForm.h"
#include "search/SearchHistory.h"
#include "startup/DialogRules.h"
#include "startup/Settings.h"
#include "support/FileSizeLimit.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

int PdfPages(const std::string& pdf) {
    QProcess info;
    info.start("pdfinfo", {QString::fromStdString(pdf)});
    if (!info.waitForFinished(30000)) return -1;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
}

class ResultsWindowTest : public ::testing::Test {
protected:
    // The demo run installs platform doubles of its own: before the fixture's.
    static void SetUpTestSuite() {
        DemoOutputs();
        DemoOutputsNumbered();
        BannerOutputsNumbered();
    }
    void SetUp() override {
        ResetSettings();
        Settings().ProjectPath = folder.Path();
        Settings().HistoryLimit = 4;
        Settings().ViewMode = 1;
        Settings().ZoomFactor = 100;
        Settings().Ruler = -1;
        Settings().ParagraphBar = -1;
        ResetSharedSearchState();
        ResetHistories();
        DialogUnits().MeasurementUnit = kUnitInches;
    }
    void TearDown() override { ResetSettings(); }

    std::unique_ptr<ResultsForm> Open(const std::string& path, bool batch = false) {
        ResultsWindowRequest request;
        request.OutputPath = path;
        request.BatchRun = batch;
        auto form = std::make_unique<ResultsForm>(request);
        form->show();
        // The document is read on the window's worker.
        EXPECT_TRUE(WaitForFileJob(*form));
        return form;
    }

    TempDir folder;
    ScopedPlatform platform;
};

TEST_F(ResultsWindowTest, ProcedureResultsPaginateAsTheirPrintedPdf) {
    std::vector<std::string> documents;
    for (const char* kind : {"LIST", "DESCRIPTIVE", "FREQUENCIES", "CROSSTABS"})
        documents.push_back(DemoOutput(kind).Results);
    documents.push_back(std::string(ORVALIS_FIXTURES) + "/rtf/word-heading.rtf");
    int shot = 0;
    for (const std::string& path : documents) {
        auto form = Open(path);
        ASSERT_FALSE(platform.messages.Shown().size()) << platform.messages.Last().text;
        const int pages = form->TXTextControl1->PageCount();
        EXPECT_GE(pages, 1);
        const std::string pdf = folder.File("printed-" + std::to_string(shot) + ".pdf");
        form->Printer().setOutputFormat(QPrinter::PdfFormat);
        form->Printer().setOutputFileName(QString::fromStdString(pdf));
        form->PrintButton_Click();
        EXPECT_EQ(PdfPages(pdf), pages) << path;
        if (shot == 3) SaveScreenshot(form.get(), "results-window-crosstabs");
        if (shot == 2) SaveScreenshot(form.get(), "results-window-frequencies");
        ++shot;
    }
}

TEST_F(ResultsWindowTest, CaptionAndRunControl) {
    const std::string copy = folder.File("analyst.rtf");
    fs::copy_file(DemoOutput("LIST").Results, copy);
    auto form = Open(copy);
    EXPECT_EQ(form->windowTitle(), "Results File: ANALYST");
    EXPECT_TRUE(form->NextTaskButton->isVisibleTo(form.get()));
    EXPECT_TRUE(form->StopRequested());
    // Next Task goes on with the run and gives the analysis window this
    // window's placement.
    QWidget analysis;
    analysis.setGeometry(50, 60, 500, 400);
    form->SetPlacementOwner(&analysis);
    form->setGeometry(30, 40, 900, 700);
    form->NextTaskButton_Click();
    EXPECT_FALSE(form->StopRequested());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(analysis.geometry().size(), QSize(900, 700));

    // Quit ends the run; Alt+Q too.
    form = Open(copy);
    QTest::keyClick(form->TXTextControl1, Qt::Key_Q, Qt::AltModifier);
    EXPECT_TRUE(form->StopRequested());
    EXPECT_FALSE(form->isVisible());

    // The empty editor: no Next Task button.
    form = Open("");
    EXPECT_EQ(form->windowTitle(), "Results File: None");
    EXPECT_FALSE(form->NextTaskButton->isVisibleTo(form.get()));
}

// F1 and the Help button open the results window's own page, which names
// every item of the window's menus.
TEST_F(ResultsWindowTest, HelpOpensThePageThatDescribesTheWindow) {
    const std::string copy = folder.File("help.rtf");
    fs::copy_file(DemoOutput("LIST").Results, copy);
    auto form = Open(copy);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F1);
    QTest::mouseClick(form->HelpButton, Qt::LeftButton);
    ASSERT_EQ(platform.help.requests.size(), 2u);
    for (const HelpRequest& request : platform.help.requests)
        EXPECT_EQ(request.contextNumber, kResultsWindowHelp);
    EXPECT_EQ(ItemsMissingFromHelpPage(form.get(), QStringLiteral(ORVALIS_SHARE_DIR "/help/700.html")), "");
}

TEST_F(ResultsWindowTest, EveryWayOutAsksAboutEdits) {
    const std::string copy = folder.File("edited.rtf");
    fs::copy_file(DemoOutput("DESCRIPTIVE").Results, copy);
    auto form = Open(copy);
    QTest::keyClicks(form->TXTextControl1, "Note: ");
    EXPECT_TRUE(form->ResultsDocumentChanged());

    // Cancel keeps the window open, for the close box as for Next Task.
    platform.messages.QueueAnswer(kAnswerCancel);
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(platform.messages.Last().text, "Text has changed!\r\nDo you want to save the changes?");
    platform.messages.QueueAnswer(kAnswerCancel);
    form->NextTaskButton_Click();
    EXPECT_TRUE(form->isVisible());
    // Yes saves and closes, once the save on the worker has gone through.
    platform.messages.QueueAnswer(kAnswerYes);
    form->close();
    EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));

    auto again = Open(copy);
    EXPECT_TRUE(again->TXTextControl1->toPlainText().startsWith("Note: "));
    EXPECT_FALSE(again->ResultsDocumentChanged());
}

TEST_F(ResultsWindowTest, EditSaveRoundTripKeepsTextAndPage) {
    const std::string copy = folder.File("round.rtf");
    fs::copy_file(DemoOutput("CROSSTABS").Results, copy);
    auto form = Open(copy);
    PageSetup page = form->TXTextControl1->Page();
    page.paperWidth = 16837;
    page.paperHeight = 11906;
    form->TXTextControl1->SetPage(page);
    QTest::keyClicks(form->TXTextControl1, "Edited ");
    ASSERT_TRUE(SaveButtonAndWait(*form));
    const QString text = form->TXTextControl1->toPlainText();

    // Opened from the File menu, the file's own page comes back.
    auto other = Open("");
    ASSERT_TRUE(OpenAndWait(*other, copy));
    EXPECT_EQ(other->TXTextControl1->toPlainText(), text);
    EXPECT_EQ(other->TXTextControl1->Page().paperWidth, 16837);
    EXPECT_EQ(Settings().ResultsList[1], copy);
    // Saved again, the file does not change.
    std::string first, second;
    ASSERT_TRUE(ReadWholeFile(copy, first));
    ASSERT_TRUE(SaveAndWait(*other, folder.File("again.rtf")));
    ASSERT_TRUE(ReadWholeFile(folder.File("again.rtf"), second));
    EXPECT_EQ(first, second);
}

TEST_F(ResultsWindowTest, FailuresLoseNothing) {
    // A results file that is missing: the message, the caption "Results", and
    // closing goes on with the run.
    auto form = Open(folder.File("missing.rtf"));
    EXPECT_EQ(
        platform.messages.Last().text,
        "An unknown error occurred in the analysis and no output file was generated. File " +
            [&] {
                std::string p = folder.File("MISSING.RTF");
                for (char& c : p)
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
                return p;
            }() +
            " not found.");
    EXPECT_EQ(form->windowTitle(), "Results");
    form->close();
    EXPECT_FALSE(form->StopRequested());

    // A failed open keeps the document's own file; a failed save keeps it changed.
    const std::string copy = folder.File("kept.rtf");
    fs::copy_file(DemoOutput("LIST").Results, copy);
    form = Open(copy);
    const std::string garbage = folder.Write("garbage.rtf", "{\\rtf1 {{{{");
    EXPECT_FALSE(OpenAndWait(*form, folder.File("nothing-here.rtf")));
    EXPECT_EQ(form->ResultsFilePath(), copy);
    (void)garbage;
    QTest::keyClicks(form->TXTextControl1, "x");
    EXPECT_FALSE(SaveAndWait(*form, folder.File("no/such/folder/out.rtf")));
    EXPECT_TRUE(form->ResultsDocumentChanged());
    EXPECT_EQ(platform.messages.Last().title, "Error");
    // Saving an empty document says so.
    form->TXTextControl1->clear();
    EXPECT_FALSE(SaveButtonAndWait(*form));
    EXPECT_EQ(platform.messages.Last().text, "There is nothing to save.");
    platform.messages.QueueAnswer(kAnswerNo);
    form->close();
}

// A results document of several megabytes: a long listing, one case a
// paragraph with its values at tab stops, as a procedure writes it.
std::string LargeListing(const std::string& title, int cases) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                      "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n"
                      "\\pard\\plain\\f0\\fs24\\b " +
                      title + "\\b0\\par\n";
    for (int k = 1; k <= cases; ++k) {
        const std::string n = std::to_string(k);
        rtf += "\\pard\\tx1440\\tx2880\\tx4320\\plain\\f0\\fs20 Case " + n + "\\tab " + n +
               "7\\tab "
               "{\\i satisfied}\\tab Respondent comment number " +
               n + "\\par\n";
    }
    return rtf + "}";
}

// Opening a large document reads it on the worker: the call returns at once,
// the window handles events meanwhile and shows the document once it is read.
// A stopped open leaves the document shown before, and its file, as they were.
TEST_F(ResultsWindowTest, LargeDocumentsAreReadOnTheWorkerAndAStoppedOpenKeepsTheView) {
    const std::string big = folder.Write("big.rtf", LargeListing("Large listing", 60000));
    ASSERT_GT(fs::file_size(big), 4u * 1024 * 1024);
    const std::string first = folder.File("first.rtf");
    fs::copy_file(DemoOutput("LIST").Results, first);
    auto form = Open(first);
    const QString before = form->TXTextControl1->toPlainText();
    const size_t messages = platform.messages.Shown().size();
    int ticksWhileReading = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (form->FileJobRunning()) ++ticksWhileReading;
    });
    timer.start();

    // Stopped: nothing of the large document is shown.
    std::optional<bool> opened;
    ASSERT_TRUE(form->OpenFile(big, [&](bool ok, const std::string&) { opened = ok; }));
    EXPECT_TRUE(form->FileJobRunning()) << "the call returned only after the reading";
    EXPECT_FALSE(form->centralWidget()->isEnabled());
    form->StopFileJob();
    ASSERT_TRUE(WaitForFileJob(*form));
    ASSERT_TRUE(opened.has_value());
    EXPECT_FALSE(*opened);
    EXPECT_EQ(form->TXTextControl1->toPlainText(), before);
    EXPECT_EQ(form->ResultsFilePath(), first);
    EXPECT_FALSE(form->ResultsDocumentChanged());
    EXPECT_EQ(platform.messages.Shown().size(), messages) << "a stopped open says nothing";
    EXPECT_TRUE(form->centralWidget()->isEnabled());

    // Left to run, it is shown with its own caption and page.
    ticksWhileReading = 0;
    opened.reset();
    ASSERT_TRUE(form->OpenFile(big, [&](bool ok, const std::string&) { opened = ok; }));
    EXPECT_FALSE(form->OpenFile(first)) << "one job at a time";
    ASSERT_TRUE(WaitFor([&] { return opened.has_value(); }, 60000));
    EXPECT_TRUE(*opened);
    EXPECT_GT(ticksWhileReading, 0);
    EXPECT_EQ(form->ResultsFilePath(), big);
    EXPECT_EQ(form->windowTitle(), "Results File: BIG");
    const QTextDocument* shown = form->TXTextControl1->document();
    EXPECT_EQ(shown->blockCount(), 60002);
    EXPECT_EQ(shown->firstBlock().text(), "Large listing");
    EXPECT_EQ(shown->findBlockByNumber(60000).text(),
              "Case 60000\t600007\tsatisfied\tRespondent comment number 60000");
    EXPECT_FALSE(form->ResultsDocumentChanged());
    EXPECT_EQ(platform.messages.Shown().size(), messages);
    // Edits of the document read on the worker are tracked as before.
    QTest::keyClicks(form->TXTextControl1, "x");
    EXPECT_TRUE(form->ResultsDocumentChanged());
    QTest::keyClick(form->TXTextControl1, Qt::Key_Delete);
    form->ResultsEditMain_Click();
    EXPECT_EQ(form->ResultsEditUndo->text(), "Undo Deletion");
    SaveScreenshot(form.get(), "results-window-large-document");
    platform.messages.QueueAnswer(kAnswerNo);
    form->close();
}

// Saving writes the document's RTF on the worker, byte for byte what the
// document gives. A write that fails (the disk full part way) is
// reported and leaves the file as it was and the document changed.
TEST_F(ResultsWindowTest, SavesOnTheWorkerAndAFailedSaveKeepsTheFile) {
    auto savesAsTheDocumentWrites = [&](ResultsForm& form) {
        const std::string out = folder.File("saved.rtf");
        ASSERT_TRUE(SaveAndWait(form, out));
        PageSetup page = form.TXTextControl1->Page();
        page.landscape = page.paperWidth > page.paperHeight;
        std::string saved;
        ASSERT_TRUE(ReadWholeFile(out, saved));
        EXPECT_EQ(saved, WriteRtf(*form.TXTextControl1->document(), page));
    };
    std::vector<std::string> documents;
    for (const char* kind : {"LIST", "DESCRIPTIVE", "FREQUENCIES", "CROSSTABS"})
        documents.push_back(DemoOutput(kind).Results);
    for (const char* name : {"word-heading.rtf", "nested-table.rtf", "libreoffice-footnote.rtf"})
        documents.push_back(std::string(ORVALIS_FIXTURES) + "/rtf/" + name);
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        auto form = Open(document);
        savesAsTheDocumentWrites(*form);
    }
    {
        // Pictures: one in the text, one floating beside it.
        SCOPED_TRACE("pictures");
        auto form = Open(DemoOutput("LIST").Results);
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(QColor(0x3a, 0x6e, 0xa5));
        QTextCursor end(form->TXTextControl1->document());
        end.movePosition(QTextCursor::End);
        end.insertImage(image);
        const QString file = QString::fromStdString(folder.File("picture.png"));
        ASSERT_TRUE(image.save(file));
        ASSERT_TRUE(form->InsertFixedImageFile(file));
        savesAsTheDocumentWrites(*form);
    }

    const std::string big = folder.Write("kept.rtf", LargeListing("Kept listing", 20000));
    std::string original;
    ASSERT_TRUE(ReadWholeFile(big, original));
    auto form = Open(big);
    QTest::keyClicks(form->TXTextControl1, "Edited ");
    ASSERT_TRUE(form->ResultsDocumentChanged());
    {
        FileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(SaveButtonAndWait(*form));
    }
    EXPECT_EQ(platform.messages.Last().title, "Error");
    EXPECT_EQ(platform.messages.Last().text.rfind("The results could not be saved to " + big + ": ", 0), 0u)
        << platform.messages.Last().text;
    std::string after;
    ASSERT_TRUE(ReadWholeFile(big, after));
    EXPECT_EQ(after, original);
    EXPECT_TRUE(form->ResultsDocumentChanged());
    EXPECT_TRUE(form->TXTextControl1->toPlainText().startsWith("Edited Kept listing"));

    // Saved at last, the file holds the edit.
    ASSERT_TRUE(SaveButtonAndWait(*form));
    EXPECT_FALSE(form->ResultsDocumentChanged());
    auto again = Open(big);
    EXPECT_TRUE(again->TXTextControl1->toPlainText().startsWith("Edited Kept listing"));
}

TEST_F(ResultsWindowTest, RecentFilesAndMerge) {
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(folder.File("r" + std::to_string(i) + ".rtf"));
        fs::copy_file(DemoOutput("LIST").Results, files.back());
    }
    auto form = Open("");
    for (const std::string& f : files)
        ASSERT_TRUE(OpenAndWait(*form, f));
    EXPECT_EQ(Settings().ResultsList[1], files[4]);
    EXPECT_EQ(Settings().ResultsList[4], files[1]);
    EXPECT_EQ(form->RecentFileItems.size(), 4u);
    EXPECT_EQ(form->RecentFileItems[0]->text(), "&1 r4");

    // Merge: a text file goes in as text and marks the document changed.
    const std::string note = folder.Write("note.TXT", "Merged note line");
    ASSERT_TRUE(form->MergeFromFile(note));
    EXPECT_TRUE(form->TXTextControl1->toPlainText().contains("Merged note line"));
    EXPECT_TRUE(form->ResultsDocumentChanged());
    EXPECT_EQ(form->ResultsFilePath(), files[4]);

    // A recent entry whose file went away.
    fs::remove(files[3]);
    platform.messages.QueueAnswer(kAnswerNo); // the save question
    form->ResultsFileOpenPrevious(2);
    ASSERT_TRUE(WaitForFileJob(*form));
    EXPECT_EQ(
        platform.messages.Last().text, "File " + [&] {
            std::string p = files[3];
            for (char& c : p)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            return p;
        }() + " not found.");
}

TEST_F(ResultsWindowTest, ZoomAndViews) {
    auto form = Open(DemoOutput("FREQUENCIES").Results);
    ResultsDocumentView* view = form->TXTextControl1;
    const int heightAt100 = view->document()->documentLayout()->documentSize().height();
    form->cboZoom->setEditText("120");
    form->ApplyZoomBox();
    EXPECT_EQ(view->Zoom(), 120);
    EXPECT_EQ(form->cboZoom->currentText(), "120%");
    EXPECT_EQ(Settings().ZoomFactor, 120);
    EXPECT_GT(view->document()->documentLayout()->documentSize().height(), heightAt100);
    for (const char* bad : {"5", "450"}) {
        form->cboZoom->setEditText(bad);
        form->ApplyZoomBox();
        EXPECT_EQ(view->Zoom(), 120);
        EXPECT_EQ(form->cboZoom->currentText(), "120%");
    }
    // Page width, then a typed zoom clears it.
    form->ResultsViewZoomItem_Click(6);
    EXPECT_EQ(Settings().AutoZoomFlag, -1);
    form->cboZoom->setEditText("75");
    form->ApplyZoomBox();
    EXPECT_EQ(Settings().AutoZoomFlag, 0);
    // The right mouse button: 100 and 50.
    form->ResultsViewZoomItem_Click(4);
    QTest::mouseClick(view->viewport(), Qt::RightButton);
    EXPECT_EQ(view->Zoom(), 50);
    QTest::mouseClick(view->viewport(), Qt::RightButton);
    EXPECT_EQ(view->Zoom(), 100);

    // Normal and page view lay out the same pages; page view is taller by the page gaps.
    const int pages = view->PageCount();
    form->ResultsViewMode_Click();
    EXPECT_EQ(view->ViewMode(), 0);
    EXPECT_EQ(view->PageCount(), pages);
    SaveScreenshot(form.get(), "results-window-normal-view");
    form->ResultsViewMode_Click();
    EXPECT_EQ(view->ViewMode(), 1);
    // Hiding the bars.
    form->ToggleRuler();
    form->ToggleParagraphBar();
    EXPECT_FALSE(form->TXRuler1->isVisible());
    EXPECT_FALSE(form->TXButtonBar1->isVisible());
}

// The results document has the form page's paragraph ruler: its markers
// stand where the text's indents are, at every zoom, and dragging them or
// clicking the ruler changes the paragraph under the caret.
TEST_F(ResultsWindowTest, RulerSetsIndentsAndTabsAtEveryZoom) {
    auto form = Open("");
    ResultsDocumentView* view = form->TXTextControl1;
    form->resize(1100, 800);
    QTextCursor cursor(view->document());
    // A first paragraph long enough to wrap at every zoom, with a tab in its first line.
    cursor.insertText("Base\tA paragraph of results to indent, long enough to go on over more than one line "
                      "of the page, so that its first line and the lines after it each show their own "
                      "indent under their own marker of the ruler.\nAnother one.");
    cursor.movePosition(QTextCursor::Start);
    view->setTextCursor(cursor);
    QApplication::processEvents();
    ParagraphRuler* ruler = form->TXRuler1;
    ASSERT_TRUE(ruler->isVisible());
    const auto drag = [ruler](QPoint from, QPoint to) {
        QTest::mousePress(ruler, Qt::LeftButton, {}, from);
        QTest::mouseMove(ruler, to);
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, to);
    };
    // Where the character at `position` stands on the screen, in the ruler's pixels.
    const auto screenX = [view, ruler](int position) {
        QTextCursor at(view->document());
        at.setPosition(position);
        return view->cursorRect(at).left() + view->viewport()->mapTo(ruler->window(), QPoint()).x() -
               ruler->mapTo(ruler->window(), QPoint()).x();
    };
    // The first character of the paragraph's second line.
    const auto secondLineStart = [view] {
        const QTextBlock block = view->document()->firstBlock();
        return block.layout()->lineCount() > 1 ? block.position() + block.layout()->lineAt(1).textStart()
                                               : -1;
    };
    // The paragraph's lengths as the document holds them (the view keeps them at its zoom).
    const auto paragraph = [view] { return UnscaledParagraph(view->textCursor().blockFormat()); };
    for (int zoom : {100, 75, 150, 200}) {
        SCOPED_TRACE(zoom);
        form->cboZoom->setEditText(QString::number(zoom));
        form->ApplyZoomBox();
        QApplication::processEvents();
        const double inch = ruler->PixelsPerInch();
        EXPECT_NEAR(inch, 96.0 * zoom / 100, 1.0);
        // The text's left edge is one page margin (an inch) right of the paper's edge.
        EXPECT_NEAR(ruler->OriginX(), screenX(0), 2);
        EXPECT_EQ(ruler->MarkerX(ParagraphRuler::LeftIndent), ruler->OriginX());
        // Six and a half inches of text between the page margins.
        EXPECT_NEAR(ruler->TextRightX() - ruler->OriginX(), 6.5 * inch, 2.0);

        // The left indent dragged to an inch: 96 units of the paragraph format.
        const int foot = ruler->height() - 4;
        drag({ruler->MarkerX(ParagraphRuler::LeftIndent), foot},
             {ruler->OriginX() + static_cast<int>(std::lround(inch)) + 1, foot});
        EXPECT_NEAR(paragraph().leftMargin(), 96.0, 0.5);
        // The first line keeps its place; its own marker then moves it on the screen.
        EXPECT_NEAR(paragraph().textIndent(), -96.0, 0.5);
        EXPECT_EQ(ruler->MarkerX(ParagraphRuler::FirstLine), ruler->OriginX());
        QApplication::processEvents();
        // The text stands under the markers: the first line at the text's edge,
        // the lines after it an inch in.
        EXPECT_NEAR(screenX(0), ruler->MarkerX(ParagraphRuler::FirstLine), 2);
        ASSERT_GT(secondLineStart(), 0);
        EXPECT_NEAR(screenX(secondLineStart()), ruler->MarkerX(ParagraphRuler::LeftIndent), 2);
        EXPECT_NEAR(ruler->MarkerX(ParagraphRuler::LeftIndent) - ruler->OriginX(), inch, 2);
        // A click sets a tab at two inches: the text after the tab (on the first
        // line, which starts at the text's edge) starts under it.
        QTest::mouseClick(ruler, Qt::LeftButton, {},
                          {ruler->OriginX() + static_cast<int>(std::lround(2 * inch)) + 1, foot});
        ASSERT_EQ(view->textCursor().blockFormat().tabPositions().size(), 1);
        EXPECT_NEAR(view->textCursor().blockFormat().tabPositions()[0].position, 192.0, 0.5);
        QApplication::processEvents();
        ASSERT_EQ(ruler->TabXs().size(), 1u);
        EXPECT_NEAR(screenX(5), ruler->TabXs()[0], 2) << "the text after the tab";
        drag({ruler->MarkerX(ParagraphRuler::FirstLine), 3},
             {ruler->OriginX() + static_cast<int>(std::lround(inch)) + 1, 3});
        EXPECT_NEAR(paragraph().textIndent(), 0.0, 0.5);
        QApplication::processEvents();
        EXPECT_NEAR(screenX(0), ruler->MarkerX(ParagraphRuler::FirstLine), 2)
            << "the first line moved an inch";
        EXPECT_NEAR(screenX(0) - ruler->OriginX(), inch, 2);
        // Tab stops count from the text's edge, not from where the line starts.
        ASSERT_EQ(ruler->TabXs().size(), 1u);
        EXPECT_NEAR(screenX(5), ruler->TabXs()[0], 2) << "the text after the tab, the first line an inch in";

        // A right indent of an inch: the lines end before its marker.
        drag({ruler->MarkerX(ParagraphRuler::RightIndent), foot},
             {ruler->TextRightX() - static_cast<int>(std::lround(inch)), foot});
        EXPECT_NEAR(paragraph().rightMargin(), 96.0, 0.5);
        QApplication::processEvents();
        const QTextBlock first = view->document()->firstBlock();
        const QRectF block = view->document()->documentLayout()->blockBoundingRect(first);
        const QTextLine line = first.layout()->lineAt(0);
        const int lineRight = static_cast<int>(std::lround(block.left() + line.x() + line.width())) -
                              view->horizontalScrollBar()->value() +
                              view->viewport()->mapTo(ruler->window(), QPoint()).x() -
                              ruler->mapTo(ruler->window(), QPoint()).x();
        EXPECT_NEAR(lineRight, ruler->MarkerX(ParagraphRuler::RightIndent), 2) << "the lines' right edge";
        if (zoom == 100) SaveScreenshot(form.get(), "results-window-ruler");
        if (zoom == 150) SaveScreenshot(form.get(), "results-window-ruler-150");
        drag({ruler->TabXs()[0], foot}, {ruler->TabXs()[0], ruler->height() + 30});
        EXPECT_TRUE(view->textCursor().blockFormat().tabPositions().isEmpty());
        // Back to no indent for the next zoom (the first line goes with it).
        drag({ruler->MarkerX(ParagraphRuler::RightIndent), foot}, {ruler->TextRightX(), foot});
        drag({ruler->MarkerX(ParagraphRuler::LeftIndent), foot}, {ruler->OriginX(), foot});
        drag({ruler->MarkerX(ParagraphRuler::FirstLine), 3}, {ruler->OriginX(), 3});
        EXPECT_NEAR(paragraph().leftMargin(), 0.0, 0.5);
        EXPECT_NEAR(paragraph().textIndent(), 0.0, 0.5);
        EXPECT_NEAR(paragraph().rightMargin(), 0.0, 0.5);
    }
    // The RTF keeps what the ruler set, whatever the zoom it was set at (here 200 %).
    drag({ruler->MarkerX(ParagraphRuler::LeftIndent), ruler->height() - 4},
         {ruler->OriginX() + static_cast<int>(std::lround(ruler->PixelsPerInch() / 2)) + 1,
          ruler->height() - 4});
    EXPECT_NEAR(view->textCursor().blockFormat().leftMargin(), 96.0, 0.5) << "shown at 200 %";
    const std::string saved = folder.File("ruler.rtf");
    ASSERT_TRUE(view->SaveRtfFile(saved).Ok);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(saved, text));
    EXPECT_NE(text.find("\\li720"), std::string::npos) << "half an inch is 720 twips";
    // Back at 100 % the document holds its own lengths again.
    form->cboZoom->setEditText("100");
    form->ApplyZoomBox();
    EXPECT_NEAR(view->textCursor().blockFormat().leftMargin(), 48.0, 0.5);
    EXPECT_FALSE(view->textCursor().blockFormat().hasProperty(kParagraphScaleProperty));
}

// A word processor's table with a table in one of its cells: the window
// shows the inner table inside its cell (the cell grows to hold it), at every
// zoom, prints it on the page and saves it as a nested table.
TEST_F(ResultsWindowTest, ShowsATableNestedInACellInsideItsCell) {
    const std::string copy = folder.File("nested.rtf");
    fs::copy_file(std::string(ORVALIS_FIXTURES) + "/rtf/nested-table.rtf", copy);
    auto form = Open(copy);
    ASSERT_FALSE(platform.messages.Shown().size()) << platform.messages.Last().text;
    form->resize(1000, 700);
    ResultsDocumentView* view = form->TXTextControl1;
    QTextTable* outer = nullptr;
    for (QTextFrame* frame : view->document()->rootFrame()->childFrames())
        if ((outer = qobject_cast<QTextTable*>(frame)) != nullptr) break;
    ASSERT_NE(outer, nullptr);
    const QTextTableCell holder = outer->cellAt(0, 1);
    QTextTable* inner = nullptr;
    for (auto it = holder.begin(); !it.atEnd(); ++it)
        if ((inner = qobject_cast<QTextTable*>(it.currentFrame())) != nullptr) break;
    ASSERT_NE(inner, nullptr);
    QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
    const auto blockRect = [layout](const QTextTableCell& cell) {
        return layout->blockBoundingRect(cell.firstCursorPosition().block());
    };
    for (int zoom : {100, 150}) {
        SCOPED_TRACE(zoom);
        form->cboZoom->setEditText(QString::number(zoom));
        form->ApplyZoomBox();
        QApplication::processEvents();
        const QRectF outerRect = layout->frameBoundingRect(outer);
        const QRectF innerRect = layout->frameBoundingRect(inner);
        const QRectF above = layout->blockBoundingRect(holder.firstCursorPosition().block()); // "By sex:"
        const QRectF south = blockRect(outer->cellAt(0, 0));
        const QRectF north = blockRect(outer->cellAt(1, 0));
        // Inside the second column, below the cell's first paragraph, above the next row.
        EXPECT_GE(innerRect.left(), south.right() - 1);
        EXPECT_LE(innerRect.right(), outerRect.right() + 1);
        EXPECT_GE(innerRect.top(), above.bottom() - 1);
        EXPECT_LE(innerRect.bottom(), north.top() + 1);
        // Its own grid: 2000 and 1600 twips wide at the zoom, two rows one under the other.
        const double scale = zoom / 100.0;
        EXPECT_NEAR(blockRect(inner->cellAt(0, 1)).left() - blockRect(inner->cellAt(0, 0)).left(),
                    2000 / 15.0 * scale, 2.0);
        EXPECT_GT(blockRect(inner->cellAt(1, 0)).top(), blockRect(inner->cellAt(0, 0)).bottom() - 1);
        EXPECT_NEAR(blockRect(inner->cellAt(1, 0)).left(), blockRect(inner->cellAt(0, 0)).left(), 1.0);
        if (zoom == 150) SaveScreenshot(form.get(), "results-window-nested-table-150");
    }
    form->cboZoom->setEditText("100");
    form->ApplyZoomBox();
    QApplication::processEvents();
    SaveScreenshot(form.get(), "results-window-nested-table");
    EXPECT_EQ(view->PageCount(), 1);
    // Saved, it is still a table in that cell.
    const std::string saved = folder.File("saved.rtf");
    ASSERT_TRUE(view->SaveRtfFile(saved).Ok);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(saved, text));
    EXPECT_NE(text.find("\\itap2 Male\\nestcell "), std::string::npos) << text;
    EXPECT_NE(text.find("\\nestrow}"), std::string::npos) << text;
}

TEST_F(ResultsWindowTest, FindAndReplaceInTheDocument) {
    auto form = Open("");
    QTextCursor cursor(form->TXTextControl1->document());
    cursor.insertText("alpha beta\nalpha gamma");
    cursor.insertTable(1, 2);
    cursor.insertText("alpha");
    form->TXTextControl1->moveCursor(QTextCursor::Start);

    FindReplaceDialog find(form->TXTextControl1, false, form.get());
    find.FindThis->setEditText("ALPHA");
    find.FindNextButton_Click();
    EXPECT_EQ(form->TXTextControl1->textCursor().selectedText(), "alpha");
    EXPECT_EQ(form->TXTextControl1->textCursor().selectionStart(), 11);
    find.FindNextButton_Click();
    EXPECT_EQ(form->TXTextControl1->textCursor().selectedText(), "alpha"); // in the table cell
    find.FindNextButton_Click();
    EXPECT_EQ(form->TXTextControl1->textCursor().selectionStart(), 0); // wrapped to the start
    find.FindNextButton_Click();
    EXPECT_EQ(find.LastMessage, "The specified region has been searched.");
    EXPECT_EQ(NewestEntry(Histories().FindHistory), "ALPHA");

    form->TXTextControl1->moveCursor(QTextCursor::Start);
    FindReplaceDialog replace(form->TXTextControl1, true, form.get());
    replace.FindThis->setEditText("alpha");
    replace.ReplaceWith->setEditText("omega");
    replace.ReplaceAllButton_Click();
    EXPECT_EQ(replace.LastMessage, " 3 replacements were made.");
    EXPECT_FALSE(form->TXTextControl1->toPlainText().contains("alpha"));
    EXPECT_TRUE(form->ResultsDocumentChanged());
    SaveScreenshot(&replace, "results-replace-dialog");
}

TEST_F(ResultsWindowTest, PageSetUpGoToAndPreview) {
    auto form = Open(DemoOutput("CROSSTABS").Results);
    ResultsDocumentView* view = form->TXTextControl1;
    {
        PageSetupDialog dialog(view, form.get());
        dialog.cboPaperSize->setCurrentIndex(3);
        emit dialog.cboPaperSize->activated(3);
        EXPECT_EQ(dialog.txtPaperWidth->text(), "8.50");
        EXPECT_EQ(dialog.txtPaperHeight->text(), "11.00");
        dialog.cboOrientation[1]->click();
        EXPECT_EQ(dialog.txtPaperWidth->text(), "11.00");
        // Landscape A4 is a page the settings can hold.
        dialog.cboPaperSize->setCurrentIndex(0);
        emit dialog.cboPaperSize->activated(0);
        EXPECT_TRUE(dialog.btnOK->isEnabled());
        dialog.txtLeftMargin->setText("0");
        EXPECT_FALSE(dialog.btnOK->isEnabled());
        dialog.txtLeftMargin->setText("6");
        dialog.txtRightMargin->setText("6"); // no printable width
        EXPECT_FALSE(dialog.btnOK->isEnabled());
        dialog.txtLeftMargin->setText("1");
        dialog.txtRightMargin->setText("1");
        dialog.SaveAsDefault->setChecked(true);
        SaveScreenshot(&dialog, "results-page-setup");
        dialog.btnOk_Click();
    }
    EXPECT_EQ(view->Page().paperWidth, DlgString2Twips("11.69"));
    EXPECT_EQ(Settings().PaperWidth, DlgString2Twips("11.69"));
    EXPECT_EQ(Settings().PaperSize, 0);

    const int pages = view->PageCount();
    ASSERT_GE(pages, 2);
    form->GoToPage(pages);
    EXPECT_EQ(view->PageAt(view->textCursor().position()), pages);
    ASSERT_GT(view->textCursor().position(), 0);
    EXPECT_EQ(view->PageAt(view->textCursor().position() - 1), pages - 1);
    form->GoToPage(1);
    EXPECT_EQ(view->textCursor().position(), 0);

    PrintPreview preview(view, form.get());
    EXPECT_EQ(preview.PagesPerView(), 1); // landscape: one page a view
    EXPECT_EQ(preview.Label1->text(), "Page 1");
    preview.CheckPgKeys(Qt::Key_PageDown);
    EXPECT_EQ(preview.Label1->text(), "Page 2");
    preview.CheckPgKeys(Qt::Key_PageUp);
    preview.CheckPgKeys(Qt::Key_PageUp);
    EXPECT_EQ(preview.View(), 0);
    SaveScreenshot(&preview, "results-print-preview");
}

namespace {

// True when the picture shows nothing but paper.
bool BlankPicture(const QLabel* picture) {
    const QImage image = picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
    return true;
}

// The results document made `pages` pages long with plain lines.
void FillToPages(ResultsDocumentView* view, int pages) {
    QTextCursor all(view->document());
    all.select(QTextCursor::Document);
    all.insertText(QStringLiteral("Line one of the result."));
    QTextCursor end(view->document());
    for (int round = 0; round < 400 && view->PageCount() < pages; ++round) {
        end.movePosition(QTextCursor::End);
        for (int line = 0; line < 10; ++line)
            end.insertText(QStringLiteral("\nAnother line of the result."));
    }
}

} // namespace

// Upright pages preview two by two, from the first pair to the view that
// holds the last page; one page
// alone stands beside an empty picture. The Page keys move one view and stop
// at either end.
TEST_F(ResultsWindowTest, UprightPagesPreviewTwoByTwo) {
    auto form = Open(DemoOutput("DESCRIPTIVE").Results);
    ResultsDocumentView* view = form->TXTextControl1;
    ASSERT_GT(view->Page().paperHeight, view->Page().paperWidth);
    struct Case {
        int pages;
        int lastView;
        std::vector<QString> labels;
    };
    const Case cases[] = {{1, 0, {"Pages 1 - 2"}},
                          {3, 1, {"Pages 1 - 2", "Pages 3 - 4"}},
                          // The last view holds the last page: none is blank.
                          {4, 1, {"Pages 1 - 2", "Pages 3 - 4"}},
                          {5, 2, {"Pages 1 - 2", "Pages 3 - 4", "Pages 5 - 6"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        FillToPages(view, c.pages);
        ASSERT_EQ(view->PageCount(), c.pages);
        PrintPreview preview(view, form.get());
        EXPECT_EQ(preview.PagesPerView(), 2);
        EXPECT_TRUE(preview.Picture2->isVisibleTo(&preview));
        EXPECT_EQ(preview.VScroll1->maximum(), c.lastView);
        preview.CheckPgKeys(Qt::Key_PageUp);
        EXPECT_EQ(preview.View(), 0);
        for (int v = 0; v <= c.lastView; ++v) {
            EXPECT_EQ(preview.View(), v);
            EXPECT_EQ(preview.Label1->text(), c.labels[v]);
            // Page p of the view is shown when the document has it.
            EXPECT_EQ(BlankPicture(preview.Picture1), v * 2 + 1 > c.pages) << v;
            EXPECT_EQ(BlankPicture(preview.Picture2), v * 2 + 2 > c.pages) << v;
            if (c.pages == 4 && v == 1) SaveScreenshot(&preview, "results-print-preview-two-pages");
            if (c.pages == 1) SaveScreenshot(&preview, "results-print-preview-one-page");
            QTest::keyClick(&preview, Qt::Key_PageDown);
        }
        EXPECT_EQ(preview.View(), c.lastView);
    }
}

// The zoom shows the pages larger than the whole-page view.
TEST_F(ResultsWindowTest, PreviewZooms) {
    auto form = Open(DemoOutput("DESCRIPTIVE").Results);
    ResultsDocumentView* view = form->TXTextControl1;
    PrintPreview preview(view, form.get());
    // The two pages take most of the screen's height or width (the old
    // preview drew a page 250 pixels tall).
    const QRect screen = form->screen()->availableGeometry();
    const QPixmap page = preview.Picture1->pixmap();
    EXPECT_TRUE(page.height() > screen.height() * 6 / 10 || 2 * page.width() > screen.width() * 6 / 10)
        << page.width() << " x " << page.height() << " on " << screen.width() << " x " << screen.height();
    preview.Zoom->setCurrentIndex(preview.Zoom->findText(QStringLiteral("150%")));
    EXPECT_EQ(preview.PictureWidth(), view->Page().paperWidth * 150 / 100 / 15);
    EXPECT_EQ(preview.Picture1->pixmap().width(), preview.PictureWidth());
    QTest::keyClick(&preview, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(preview.Zoom->currentText(), QStringLiteral("125%"));
}

TEST_F(ResultsWindowTest, BatchStepClosesTheWindowAndPauseHoldsIt) {
    ResultsWindowRequest request;
    request.OutputPath = DemoOutput("LIST").Results;
    request.BatchRun = true;
    request.BatchTimerInterval = 1;
    {
        ResultsForm form(request);
        ASSERT_TRUE(WaitForFileJob(form));
        EXPECT_EQ(form.NextTaskButton->text(), "Pause");
        EXPECT_TRUE(form.Exec()); // the batch step closes it; the run goes on
    }
    {
        ResultsForm form(request);
        form.show();
        ASSERT_TRUE(WaitForFileJob(form));
        form.NextTaskButton_Click();
        EXPECT_EQ(form.NextTaskButton->text(), "Start");
        // Paused, the batch step is off: a timer due after it has run, and the window stays.
        EXPECT_FALSE(form.AutoNextTaskTimer.isActive());
        bool later = false;
        QTimer::singleShot(request.BatchTimerInterval + 20, &form, [&] { later = true; });
        ASSERT_TRUE(WaitFor([&] { return later; }));
        EXPECT_TRUE(form.isVisible());
        form.NextTaskButton_Click(); // Start
        EXPECT_TRUE(WaitFor([&] { return !form.isVisible(); }));
        EXPECT_FALSE(form.StopRequested());
    }
    {
        ResultsForm form(request);
        form.show();
        ASSERT_TRUE(WaitForFileJob(form));
        form.QuitButton_Click();
        EXPECT_TRUE(form.StopRequested());
    }
}

TEST_F(ResultsWindowTest, GraphFileGoesWhenTheWindowCloses) {
    const std::string graph = folder.File("analyst.gph");
    fs::copy_file(DemoOutput("CROSSTABS").GraphFile, graph);
    ResultsWindowRequest request;
    request.OutputPath = DemoOutput("CROSSTABS").Results;
    request.GraphFilePath = graph;
    ResultsForm form(request);
    form.show();
    ASSERT_TRUE(WaitForFileJob(form));
    EXPECT_TRUE(form.GraphButton->isVisible());
    form.NextTaskButton_Click();
    EXPECT_FALSE(PathExists(graph));
}

TEST_F(ResultsWindowTest, ChartsCopiedToTheReportGoToTheEnd) {
    const std::string graph = folder.File("analyst.gph");
    fs::copy_file(DemoOutput("CROSSTABS").GraphFile, graph);
    const std::string copy = folder.File("analyst.rtf");
    fs::copy_file(DemoOutput("CROSSTABS").Results, copy);
    ResultsWindowRequest request;
    request.OutputPath = copy;
    request.GraphFilePath = graph;
    ResultsForm form(request);
    form.show();
    ASSERT_TRUE(WaitForFileJob(form));
    const int pagesBefore = form.TXTextControl1->PageCount();
    // The chart window opens, the chart goes to the report, the window opens
    // again and is closed without copying.
    WhenModalShows([](QWidget* w) {
        auto* chart = qobject_cast<ChartWindow*>(w);
        ASSERT_NE(chart, nullptr);
        WhenModalShows([](QWidget* again) { static_cast<QDialog*>(again)->reject(); });
        chart->CopyGraphToReport();
    });
    form.GraphButton_Click();
    QTextCursor end(form.TXTextControl1->document());
    end.movePosition(QTextCursor::End);
    end.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    EXPECT_TRUE(end.charFormat().isImageFormat());
    EXPECT_TRUE(end.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_GT(form.TXTextControl1->PageCount(), pagesBefore);
    // The document was saved afterwards.
    ASSERT_TRUE(WaitForFileJob(form));
    EXPECT_FALSE(form.ResultsDocumentChanged());
    std::string saved;
    ASSERT_TRUE(ReadWholeFile(copy, saved));
    EXPECT_NE(saved.find("\\pict"), std::string::npos);
}

TEST_F(ResultsWindowTest, GoToRefusesPagesOutsideTheDocumentAndBoldIsSet) {
    GoToPageDialog dialog(1, 12);
    EXPECT_EQ(dialog.Range->text(), "(1-12)");
    dialog.Specified->setText("13");
    dialog.OKButton_Click();
    EXPECT_EQ(platform.messages.Last().text, "Invalid page number.");
    EXPECT_EQ(dialog.Page(), 0);
    dialog.Specified->setText("5");
    dialog.OKButton_Click();
    EXPECT_EQ(dialog.Page(), 5);
    // Pages numbered from 5: the range is theirs.
    for (const auto& [typed, page] :
         std::initializer_list<std::pair<const char*, int>>{{"4", 0}, {"71", 0}, {"5", 5}, {"70", 70}}) {
        SCOPED_TRACE(typed);
        GoToPageDialog numbered(5, 70);
        EXPECT_EQ(numbered.Range->text(), "(5-70)");
        numbered.Specified->setText(typed);
        numbered.OKButton_Click();
        EXPECT_EQ(numbered.Page(), page);
    }

    auto form = Open("");
    // The Edit menu's captions follow the pending undo and redo steps.
    form->ResultsEditMain_Click();
    EXPECT_EQ(form->ResultsEditUndo->text(), "Undo");
    EXPECT_FALSE(form->ResultsEditUndo->isEnabled());
    QTest::keyClicks(form->TXTextControl1, "bold");
    form->ResultsEditMain_Click();
    EXPECT_EQ(form->ResultsEditUndo->text(), "Undo Input");
    EXPECT_EQ(form->ResultsEditRedo->text(), "Redo");
    EXPECT_FALSE(form->ResultsEditRedo->isEnabled());
    QTest::keyClick(form->TXTextControl1, Qt::Key_Backspace);
    form->ResultsEditMain_Click();
    EXPECT_EQ(form->ResultsEditUndo->text(), "Undo Deletion");
    form->TXTextControl1->undo();
    form->ResultsEditMain_Click();
    EXPECT_EQ(form->ResultsEditRedo->text(), "Redo Deletion");
    EXPECT_EQ(form->ResultsEditUndo->text(), "Undo Input");

    form->TXTextControl1->selectAll();
    QTest::keyClick(form->TXTextControl1, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(form->TXTextControl1, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(form->TXTextControl1->currentCharFormat().fontWeight(), QFont::Bold);
    form->ResultsEditMain_Click();
    EXPECT_EQ(form->ResultsEditUndo->text(), "Undo Formatting");
    platform.messages.QueueAnswer(kAnswerNo);
    form->close();
}

} // namespace

// Every page, the first included, starts its text below the page's top margin,
// and the window opens showing the top of the first page.
TEST_F(ResultsWindowTest, EveryPageKeepsItsTopMargin) {
    auto form = Open(DemoOutput("LIST").Results);
    ResultsDocumentView* view = form->TXTextControl1;
    ASSERT_GE(view->PageCount(), 2);
    const PageSetup page = view->Page();
    const double pageHeight = page.paperHeight / 15.0;
    const double topMargin = page.topMargin / 15.0;
    QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
    std::vector<double> firstLineOnPage;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        if (block.layout()->lineCount() == 0) continue;
        const double top = rect.top() + block.layout()->lineAt(0).y();
        const int pageIndex = static_cast<int>(top / pageHeight);
        if (pageIndex >= static_cast<int>(firstLineOnPage.size()))
            firstLineOnPage.push_back(top - pageIndex * pageHeight);
    }
    ASSERT_GE(firstLineOnPage.size(), 2u);
    for (size_t k = 0; k < firstLineOnPage.size(); ++k)
        EXPECT_GE(firstLineOnPage[k], topMargin - 1) << "page " << k + 1 << " of margin " << topMargin;
    // The window opens on the top of page 1, margin and all.
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

// Page Up and Page Down move the preview one view whichever of its controls
// has the focus: the scroll bar's own step (five views) does not add to it.
TEST_F(ResultsWindowTest, PreviewPageKeysMoveOneViewFromEveryControl) {
    auto form = Open(DemoOutput("DESCRIPTIVE").Results);
    ResultsDocumentView* view = form->TXTextControl1;
    ASSERT_GT(view->Page().paperHeight, view->Page().paperWidth);
    // Six upright pages, each a line that starts its page: views 0 to 2.
    QTextCursor cursor(view->document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockFormat(QTextBlockFormat());
    for (int page = 1; page <= 6; ++page) {
        if (page > 1) {
            QTextBlockFormat format;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.insertBlock(format);
        }
        cursor.insertText(QStringLiteral("Line one of page %1.").arg(page));
    }
    ASSERT_EQ(view->PageCount(), 6);
    const int zoom = view->Zoom();
    PrintPreview preview(view, form.get());
    EXPECT_EQ(preview.PageCount(), 6);
    ASSERT_EQ(preview.VScroll1->maximum(), 2);
    QTest::keyClick(preview.VScroll1, Qt::Key_PageDown);
    EXPECT_EQ(preview.View(), 1);
    EXPECT_EQ(preview.Label1->text(), "Pages 3 - 4");
    QTest::keyClick(preview.Cancel, Qt::Key_PageDown);
    EXPECT_EQ(preview.View(), 2);
    QTest::keyClick(preview.VScroll1, Qt::Key_PageDown);
    EXPECT_EQ(preview.View(), 2);
    QTest::keyClick(preview.VScroll1, Qt::Key_PageUp);
    EXPECT_EQ(preview.View(), 1);
    QTest::keyClick(preview.Cancel, Qt::Key_PageUp);
    QTest::keyClick(preview.Cancel, Qt::Key_PageUp);
    EXPECT_EQ(preview.View(), 0);
    // The control that has the focus when the preview opens (the Zoom box),
    // and the page area, pass the keys on as well; the zoom stays.
    preview.show();
    QApplication::setActiveWindow(&preview);
    QWidget* first = preview.focusWidget();
    ASSERT_NE(first, nullptr);
    for (QWidget* control : {first, static_cast<QWidget*>(preview.Zoom), static_cast<QWidget*>(preview.Pages),
                             preview.Pages->viewport()}) {
        SCOPED_TRACE(control->metaObject()->className());
        QTest::keyClick(control, Qt::Key_PageDown);
        EXPECT_EQ(preview.View(), 1);
        EXPECT_EQ(preview.Zoom->currentText(), QStringLiteral("Whole Page"));
        QTest::keyClick(control, Qt::Key_PageUp);
        EXPECT_EQ(preview.View(), 0);
    }
    SaveScreenshot(&preview, "results-print-preview-six-pages");
    QTest::mouseClick(preview.Cancel, Qt::LeftButton);
    EXPECT_EQ(view->Zoom(), zoom) << "the view's zoom is as it was";
}

// With table grid lines shown, drawing the view lays out no more of the
// document than it shows: the first drawing of a long listing waited for the
// whole document's layout (tens of seconds) before the window showed it.
TEST_F(ResultsWindowTest, GridLinesDrawOnlyTheCellsInView) {
    // Forty tables of 40 rows, each under a heading, as a long listing's pages.
    std::string rtf = "{\\rtf1\\ansi ";
    for (int table = 0; table < 40; ++table) {
        rtf += "\\pard Page heading " + std::to_string(table + 1) + "\\par ";
        for (int row = 0; row < 40; ++row)
            rtf += "\\trowd\\trgaph108\\cellx1500\\cellx6000\\pard\\intbl " +
                   std::to_string(table * 40 + row) + "\\cell Respondent comment\\cell \\row ";
    }
    rtf += "\\pard The end of the listing\\par }";
    const std::string path = folder.Write("grid.rtf", rtf);
    ResultsDocumentView view;
    view.SetGridLines(true);
    view.resize(900, 700);
    std::string error;
    ASSERT_TRUE(view.LoadRtfFile(path, error)) << error;
    view.show();
    // Drawn at once, before the layout's own background steps can run.
    const QPixmap drawn = view.grab();
    ASSERT_FALSE(drawn.isNull());
    auto laidOut = [&](const QString& text) {
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            if (block.text() == text) return block.layout()->lineCount() > 0;
        ADD_FAILURE() << text.toStdString();
        return false;
    };
    EXPECT_TRUE(laidOut(QStringLiteral("0"))) << "the rows in view are laid out and drawn";
    EXPECT_FALSE(laidOut(QStringLiteral("1599"))) << "the drawing laid the document out to its end";
    SaveScreenshot(&view, "results-grid-lines");
}

// A change to a document laid out whole (one letter typed at its top) keeps
// the grid lines of the tables below it: the view took the layout to reach
// only as far as the change until a background step came, which for a small
// change never does.
TEST_F(ResultsWindowTest, GridLinesStayBelowAnEdit) {
    std::string rtf = "{\\rtf1\\ansi \\pard Heading\\par ";
    for (int row = 0; row < 12; ++row)
        rtf += "\\trowd\\trgaph108\\cellx1500\\cellx6000\\pard\\intbl " + std::to_string(row) +
               "\\cell Respondent comment\\cell \\row ";
    rtf += "\\pard The end\\par }";
    const std::string path = folder.Write("grid-edit.rtf", rtf);
    ResultsDocumentView view;
    view.SetGridLines(true);
    view.resize(900, 700);
    std::string error;
    ASSERT_TRUE(view.LoadRtfFile(path, error)) << error;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The grid's dotted lines, counted by their colour.
    const auto gridPixels = [&view] {
        const QImage image = view.viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(0xb0, 0xc4, 0xde)) ++count;
        return count;
    };
    // Laid out whole: the last paragraph has its lines.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.document()->lastBlock().layout()->lineCount() > 0; }, 30000));
    QTest::qWait(100);
    const int before = gridPixels();
    ASSERT_GT(before, 200) << "the twelve rows' grid lines are drawn";

    QTextCursor cursor(view.document());
    cursor.insertText(QStringLiteral("x"));
    QTest::qWait(100);
    EXPECT_GT(gridPixels(), before / 2) << "the grid lines below the edit are still drawn";
    SaveScreenshot(&view, "results-grid-lines-after-an-edit");
}

namespace {

// A results document as the results writer makes it: each page after the
// first starts with a page break, then a heading whose page number carries
// the page's bookmark ("p" and the number), then `lines(page)` lines.
std::string PagedResults(int pages, const std::function<int(int)>& lines, int firstNumber = 1) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    rtf.reserve(static_cast<size_t>(pages) * 120);
    for (int page = 1; page <= pages; ++page) {
        const std::string n = std::to_string(firstNumber + page - 1);
        if (page > 1) rtf += "\\page ";
        rtf += "\\pard Satisfaction survey  Page {\\*\\bkmkstart p" + n + "}{\\*\\bkmkend p" + n + "}" + n +
               "\\par ";
        for (int line = 1; line <= lines(page); ++line)
            rtf += "Result " + std::to_string(line) + " of page " + n + "\\par ";
    }
    return rtf + "}";
}

// The text of the paragraph that holds the caret.
QString CaretParagraph(const ResultsDocumentView* view) {
    return view->textCursor().block().text();
}

// The text pdftotext finds on page `page` of a PDF file.
QString PdfPageText(const std::string& pdf, int page) {
    QProcess text;
    text.start("pdftotext",
               {"-f", QString::number(page), "-l", QString::number(page), QString::fromStdString(pdf), "-"});
    if (!text.waitForFinished(30000)) return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

} // namespace

// A document past the length the text layout's places reach in twips (about
// 2,590 letter pages) previews, prints and goes to every page; the pages are
// laid out once (on the window's worker, with its progress window) and kept
// for the preview, the printing and Go To until the document changes. (The
// preview showed two blank pages, printing gave at most two, Go To laid the
// document out some twenty times a jump.)
TEST_F(ResultsWindowTest, LongDocumentsPreviewPrintAndGoToEveryPage) {
    constexpr int kPages = 2700;
    const std::string path = folder.Write("long.rtf", PagedResults(kPages, [](int) { return 2; }));
    auto form = Open(path);
    ResultsDocumentView* view = form->TXTextControl1;
    ASSERT_FALSE(view->PrintLayoutKept());

    QElapsedTimer clock;
    clock.start();
    bool previewed = false;
    WhenModalShows(
        [&](QWidget* modal) {
            auto* preview = qobject_cast<PrintPreview*>(modal);
            ASSERT_NE(preview, nullptr);
            previewed = true;
            EXPECT_EQ(preview->PageCount(), kPages);
            // The view of the last two pages (the one after it, as ever
            // with an even count, holds none).
            preview->VScroll1->setValue(kPages / 2 - 1);
            EXPECT_EQ(preview->Label1->text(), QStringLiteral("Pages 2699 - 2700"));
            EXPECT_FALSE(BlankPicture(preview->Picture1));
            EXPECT_FALSE(BlankPicture(preview->Picture2));
            SaveScreenshot(preview, "results-print-preview-long");
            preview->Cancel->click();
        },
        120000);
    form->ResultsFilePrintPreview();
    ASSERT_TRUE(WaitFor([&] { return previewed; }, 120000));
    std::cout << "preview of " << kPages << " pages after " << clock.elapsed() << " ms\n";
    ASSERT_TRUE(view->PrintLayoutKept());
    const std::shared_ptr<const PagedLayout> kept = view->PrintLayout();
    EXPECT_EQ(view->PageCount(), kPages);

    // The last pages print with their text.
    const std::string pdf = folder.File("last-pages.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    EXPECT_TRUE(view->PrintPages(printer, kPages - 3, kPages, 1));
    EXPECT_EQ(PdfPages(pdf), 4);
    EXPECT_TRUE(PdfPageText(pdf, 4).contains(QStringLiteral("Page 2700")))
        << PdfPageText(pdf, 4).toStdString();
    EXPECT_TRUE(PdfPageText(pdf, 1).contains(QStringLiteral("Result 2 of page 2697")));

    // Go To reaches a page near the end at once, with the layout kept.
    clock.restart();
    form->GoToPage(2650);
    std::cout << "Go To page 2650 after " << clock.elapsed() << " ms\n";
    EXPECT_EQ(CaretParagraph(view), QStringLiteral("Satisfaction survey  Page 2650"));
    EXPECT_EQ(view->PrintLayout(), kept);

    // An edit lays the pages out anew.
    QTextCursor(view->document()).insertText(QStringLiteral("x"));
    EXPECT_FALSE(view->PrintLayoutKept());
}

// Go To goes to the page as printed: the page whose heading carries that
// number, also past pages whose text runs over onto a second sheet (where
// the layout's own count runs ahead of the printed numbers).
TEST_F(ResultsWindowTest, GoToLandsOnThePrintedPage) {
    // Every seventh page holds more lines than a page takes.
    const std::string path =
        folder.Write("overflow.rtf", PagedResults(60, [](int page) { return page % 7 == 0 ? 80 : 5; }));
    auto form = Open(path);
    ResultsDocumentView* view = form->TXTextControl1;
    ASSERT_GT(view->PageCount(), 60);
    for (const int page : {2, 7, 8, 15, 30, 59, 60}) {
        SCOPED_TRACE(page);
        form->GoToPage(page);
        EXPECT_EQ(CaretParagraph(view), QStringLiteral("Satisfaction survey  Page %1").arg(page));
    }
    // A document without the page marks: the first position the layout puts on the page.
    QTextCursor all(view->document());
    all.select(QTextCursor::Document);
    all.insertText(QStringLiteral("first"));
    QTextBlockFormat breaking;
    breaking.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    all.insertBlock(breaking);
    all.insertText(QStringLiteral("second"));
    form->GoToPage(2);
    EXPECT_EQ(CaretParagraph(view), QStringLiteral("second"));
}

// A document whose pages are numbered from 5 (a run told to start there):
// Go To and the preview speak the numbers printed on the pages, every one
// of them can be asked for, and Go To shows the page from its top (its
// first line sat on the window's bottom edge).
TEST_F(ResultsWindowTest, GoToAndThePreviewSpeakThePrintedPageNumbers) {
    constexpr int kPages = 66;
    const std::string path = folder.Write("from-5.rtf", PagedResults(
                                                            kPages, [](int) { return 5; }, 5));
    auto form = Open(path);
    ResultsDocumentView* view = form->TXTextControl1;

    QString range;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<GoToPageDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        range = dialog->Range->text();
        dialog->Specified->setText(QStringLiteral("69"));
        dialog->OKButton_Click();
    });
    form->ResultsGoTo_Click();
    EXPECT_EQ(range, QStringLiteral("(5-70)"));
    EXPECT_EQ(CaretParagraph(view), QStringLiteral("Satisfaction survey  Page 69"));

    form->GoToPage(5);
    EXPECT_EQ(view->textCursor().position(), 0);
    for (const int page : {6, 37, 60, 70}) {
        SCOPED_TRACE(page);
        form->GoToPage(page);
        EXPECT_EQ(CaretParagraph(view), QStringLiteral("Satisfaction survey  Page %1").arg(page));
        // The page's top margin and its first line at the top of the window
        // (the last page, at the end of the document, as near as it goes).
        const QRect caret = view->cursorRect();
        EXPECT_GE(caret.top(), 0);
        EXPECT_LT(caret.bottom(), page == 70 ? view->viewport()->height() : view->viewport()->height() / 3)
            << "caret at " << caret.top() << " of " << view->viewport()->height();
        if (page == 37) SaveScreenshot(form.get(), "results-go-to-page-37");
    }

    PrintPreview preview(view, form.get());
    EXPECT_EQ(preview.Label1->text(), QStringLiteral("Pages 5 - 6"));
    preview.VScroll1->setValue(preview.VScroll1->maximum());
    EXPECT_EQ(preview.Label1->text(), QStringLiteral("Pages 69 - 70"));
    EXPECT_FALSE(BlankPicture(preview.Picture2));
}

// Laying the pages out for the preview shows the progress window (once it
// takes a while), whose Stop ends it without a preview and without keeping
// a layout.
TEST_F(ResultsWindowTest, StopEndsTheLayoutOfThePages) {
    const std::string path = folder.Write("stopped.rtf", PagedResults(3000, [](int) { return 20; }));
    auto form = Open(path);
    bool previewed = false;
    QString shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* preview = qobject_cast<PrintPreview*>(widget); preview && preview->isVisible()) {
                previewed = true;
                preview->reject();
            }
            if (auto* progress = qobject_cast<QProgressDialog*>(widget);
                progress && progress->isVisible() && shown.isEmpty()) {
                shown = progress->labelText();
                SaveScreenshot(progress, "results-laying-out-pages");
                auto* stop = progress->findChild<QPushButton*>();
                ASSERT_NE(stop, nullptr);
                EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
                stop->click();
            }
        }
    });
    watch.start(50);
    form->ResultsFilePrintPreview();
    watch.stop();
    EXPECT_EQ(shown, QStringLiteral("Laying out the pages"));
    EXPECT_FALSE(previewed);
    EXPECT_FALSE(form->TXTextControl1->PrintLayoutKept());
}

// Printing with no printer installed says so and offers a PDF file, named
// as the document and beside it (not in the project folder); a printer that
// fails says that. Yes writes the PDF file the user names, No writes nothing.
TEST_F(ResultsWindowTest, PrintingWithoutAPrinterOffersAPdfFile) {
    std::string results;
    ASSERT_TRUE(ReadWholeFile(DemoOutput("DESCRIPTIVE").Results, results));
    const std::string source = folder.Write("documents/Survey results.rtf", results);
    const std::string documents = folder.File("documents");
    struct Case {
        const char* name;
        bool missing; // else a printer whose output cannot be written
        int answer;
        const char* said;
    };
    const Case cases[] = {
        {"no printer, Yes", true, kAnswerYes, "No printer is installed, so the results cannot be printed."},
        {"no printer, No", true, kAnswerNo, "No printer is installed, so the results cannot be printed."},
        {"a failing printer, Yes", false, kAnswerYes, "The results could not be printed on "},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = Open(source);
        if (c.missing) {
            form->Printer().setPrinterName(QString());
        } else {
            form->Printer().setOutputFormat(QPrinter::PdfFormat);
            form->Printer().setOutputFileName(QString::fromStdString(folder.File("no such folder/x.pdf")));
        }
        const std::string pdf = folder.File("results-" + std::to_string(k++) + ".pdf");
        bool chosen = false;
        if (c.answer == kAnswerYes)
            WhenModalShows([&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print to PDF File"));
                EXPECT_EQ(PathFromQt(dialog->directory().absolutePath()), documents);
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                EXPECT_EQ(name->text(), QStringLiteral("Survey results.pdf"));
                name->setText(QString::fromStdString(pdf));
                chosen = true;
                QTest::keyClick(name, Qt::Key_Return);
            });
        const size_t before = platform.messages.Shown().size();
        platform.messages.QueueAnswer(c.answer);
        form->PrintButton_Click();
        ASSERT_TRUE(WaitFor([&] { return platform.messages.Shown().size() > before; }, 30000));
        EXPECT_EQ(platform.messages.Last().title, "Print");
        EXPECT_EQ(platform.messages.Last().text.rfind(c.said, 0), 0u) << platform.messages.Last().text;
        EXPECT_NE(platform.messages.Last().text.find("Print them to a PDF file instead?"), std::string::npos);
        if (c.answer == kAnswerYes) {
            ASSERT_TRUE(WaitFor([&] { return chosen; }, 10000));
            EXPECT_EQ(PdfPages(pdf), form->TXTextControl1->PageCount());
        } else {
            QTest::qWait(100);
            EXPECT_FALSE(PathExists(pdf));
        }
        EXPECT_EQ(platform.messages.Shown().size(), before + 1);
    }
}

// Keys and the wheel answer while the rest of a long document is laid out:
// the window's thread is never held for more than a fraction of a second
// (the text layout's own background steps grew to seconds).
TEST_F(ResultsWindowTest, TheWindowAnswersWhileALongDocumentIsLaidOut) {
    // Tables of many small cells: the costliest text to lay out for its length.
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    std::string cells = "\\trowd\\trgaph60";
    for (int cell = 1; cell <= 10; ++cell)
        cells += "\\cellx" + std::to_string(cell * 860);
    for (int table = 0; table < 400; ++table) {
        rtf += "\\pard\\page Table " + std::to_string(table + 1) + "\\par ";
        for (int row = 0; row < 40; ++row) {
            rtf += cells + "\\pard\\intbl " + std::to_string(row + 1);
            for (int cell = 2; cell <= 10; ++cell)
                rtf += "\\cell " + std::to_string((row * cell) % 97) + "%";
            rtf += "\\cell \\row ";
        }
    }
    rtf += "\\pard The end\\par }";
    const std::string path = folder.Write("tables.rtf", rtf);
    auto form = Open(path);
    ResultsDocumentView* view = form->TXTextControl1;
    // The longest the thread was away between two turns of the event loop,
    // over the next seconds of background layout, in the thread's own
    // processor time: what a busy machine adds is waiting, not work.
    EventLoopGaps gaps;
    const int before = view->verticalScrollBar()->maximum();
    QTest::qWait(8000);
    gaps.Stop();
    std::cout << "longest wait " << gaps.LongestProcessorMilliseconds() << " ms of processor time ("
              << gaps.LongestClockMilliseconds() << " ms on the clock); scroll range " << before << " to "
              << view->verticalScrollBar()->maximum() << "\n";

    // The layout went on meanwhile, and the scroll range follows it.
    EXPECT_GT(view->verticalScrollBar()->maximum(), 100 * view->viewport()->height());
    EXPECT_LT(gaps.LongestProcessorMilliseconds(), EventLoopGaps::Allowance(400));
}

namespace {

// Results pages of a table each (40 rows of ten cells), every page closed
// by its footer, which marks the page's number as the results writer does.
std::string TablePages(int pages) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    std::string cells = "\\trowd\\trgaph60";
    for (int cell = 1; cell <= 10; ++cell)
        cells += "\\cellx" + std::to_string(cell * 860);
    for (int page = 1; page <= pages; ++page) {
        const std::string n = std::to_string(page);
        rtf += "\\pard Table " + n + "\\par ";
        for (int row = 0; row < 40; ++row) {
            rtf += cells + "\\pard\\intbl " + std::to_string(row + 1);
            for (int cell = 2; cell <= 10; ++cell)
                rtf += "\\cell " + std::to_string((row * cell + page) % 97) + "%";
            rtf += "\\cell \\row ";
        }
        rtf += "\\pard\\qc Page {\\*\\bkmkstart p" + n + "}{\\*\\bkmkend p" + n + "}" + n + "\\par ";
        if (page < pages) rtf += "\\pard\\page ";
    }
    return rtf + "}";
}

// The page of TablePages that holds `paragraph`: the number of the table
// title above it (0 above the first; a title may have been typed into).
int TablePageOf(QTextBlock paragraph) {
    const QRegularExpression title(QStringLiteral("Table ([0-9]+)$"));
    for (; paragraph.isValid(); paragraph = paragraph.previous())
        if (const QRegularExpressionMatch match = title.match(paragraph.text()); match.hasMatch())
            return match.captured(1).toInt();
    return 0;
}

// `pages` of TablePages written to `folder` as `name`, open in a shown
// window once its worker has read them, which takes a while on a busy
// machine (the caller checks that the reading ended).
std::unique_ptr<ResultsForm> OpenTablePages(TempDir& folder, const char* name, int pages) {
    ResultsWindowRequest request;
    request.OutputPath = folder.Write(name, TablePages(pages));
    auto form = std::make_unique<ResultsForm>(request);
    form->show();
    WaitFor([&] { return !form->FileJobRunning(); }, 600000);
    return form;
}

// The progress windows the window shows while it is watched: their texts,
// and when each first showed after the start of a job.
class ProgressWatch {
public:
    ProgressWatch() {
        clock_.start();
        tick_.setInterval(20);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<QProgressDialog*>(widget);
                    progress && progress->isVisible() && !shown_.contains(progress->labelText()))
                    shown_.insert(progress->labelText(), clock_.elapsed() - started_);
        });
        tick_.start();
    }
    // A new job starts.
    void Start() {
        QCoreApplication::processEvents();
        shown_.clear();
        started_ = clock_.elapsed();
    }
    qint64 Elapsed() const { return clock_.elapsed() - started_; }
    // When the progress window of this text first showed (-1: it did not).
    qint64 ShownAt(const QString& text) const { return shown_.value(text, -1); }

private:
    QElapsedTimer clock_;
    QTimer tick_;
    qint64 started_ = 0;
    QMap<QString, qint64> shown_;
};

// A progress window soon after a job starts (it shows after 0.4 s): within
// five seconds, or a quarter of the job on a machine so busy that the job
// took more than 20 s.
qint64 SoonIn(qint64 job) {
    return std::max<qint64>(5000, job / 4);
}

// Ends a job's watch of the event loop (after one more turn of the loop,
// which ends the job's last wait) and checks it: the window's thread was
// never away longer than `bound` of its processor time, and the job's
// progress window `progress` showed soon after the job began.
void ExpectTheWindowAnswered(const char* job, EventLoopGaps& gaps, const ProgressWatch& watch,
                             const QString& progress, double bound) {
    QTest::qWait(100);
    gaps.Stop();
    const qint64 took = watch.Elapsed();
    const qint64 shown = watch.ShownAt(progress);
    std::cout << job << ": " << took << " ms, longest wait " << gaps.LongestProcessorMilliseconds()
              << " ms of processor time (" << gaps.LongestClockMilliseconds()
              << " ms on the clock), progress after " << shown << " ms\n";
    EXPECT_LT(gaps.LongestProcessorMilliseconds(), bound) << job;
    EXPECT_GE(shown, 0) << job;
    EXPECT_LT(shown, SoonIn(took)) << job;
}

// Previews the whole document: the preview offers `pages` pages, and the
// window answered while they were laid out (see ExpectTheWindowAnswered).
// Returns how long the preview took to show, in ms.
qint64 PreviewEveryPage(ResultsForm& form, ProgressWatch& watch, int pages, const char* job, double bound) {
    watch.Start();
    bool previewed = false;
    WhenModalShows(
        [&](QWidget* modal) {
            auto* preview = qobject_cast<PrintPreview*>(modal);
            ASSERT_NE(preview, nullptr);
            previewed = true;
            EXPECT_EQ(preview->PageCount(), pages);
            preview->reject();
        },
        600000);
    auto laying = std::make_unique<EventLoopGaps>();
    form.ResultsFilePrintPreview();
    EXPECT_TRUE(WaitFor([&] { return previewed; }, 600000)) << job;
    const qint64 took = watch.Elapsed();
    ExpectTheWindowAnswered(job, *laying, watch, QStringLiteral("Laying out the pages"), bound);
    return took;
}

} // namespace

// A long results document keeps the window answering: Page Down with the
// grid lines shown, the preview (whose pages are laid out on a copy of the
// document), printing to a PDF file and Go To each let the window's events
// through, with a progress window soon after the start of a long job. (The
// first Page Down laid the rest of the document out inside one drawing, the
// copy was made in one piece, and the printing drew every page in one go:
// each held the window for seconds, the longest for most of the job.)
TEST_F(ResultsWindowTest, LongDocumentsKeepTheWindowAnswering) {
    constexpr int kPages = 1200;
    Settings().GridLines = -1;
    auto form = OpenTablePages(folder, "table-pages.rtf", kPages);
    ASSERT_FALSE(form->FileJobRunning());
    ResultsDocumentView* view = form->TXTextControl1;
    ProgressWatch watch;
    // The longest the window's thread was away from its event loop during a
    // job, in its own processor time (a busy machine adds waiting, not work).
    // A step of a job lays out one table at most, or draws a page: a few
    // hundredths of a second here, the longest under a tenth. The bound is
    // ten times that, room for a processor several times slower. (Each of
    // the faults held the thread for seconds; the preparation of the
    // preview's copy, then the search for a page's mark, for half a second;
    // a step that reached into a second table laid out both.)
    const double bound = EventLoopGaps::Allowance(1000);

    auto paging = std::make_unique<EventLoopGaps>();
    for (int k = 0; k < 3; ++k) {
        QTest::keyClick(view, Qt::Key_PageDown);
        QTest::qWait(300);
    }
    QTest::qWait(100); // a turn of the loop after the job, which ends its last wait
    paging->Stop();
    std::cout << "Page Down: longest wait " << paging->LongestProcessorMilliseconds()
              << " ms of processor time (" << paging->LongestClockMilliseconds() << " ms on the clock)\n";
    EXPECT_LT(paging->LongestProcessorMilliseconds(), bound);
    SaveScreenshot(form.get(), "results-long-document-paged-down");

    PreviewEveryPage(*form, watch, kPages, "preview", bound);

    watch.Start();
    const std::string pdf = folder.File("table-pages.pdf");
    form->Printer().setOutputFormat(QPrinter::PdfFormat);
    form->Printer().setOutputFileName(QString::fromStdString(pdf));
    auto printing = std::make_unique<EventLoopGaps>();
    form->PrintButton_Click();
    ExpectTheWindowAnswered("print", *printing, watch, QStringLiteral("Printing the pages"), bound);
    EXPECT_EQ(PdfPages(pdf), kPages);

    auto going = std::make_unique<EventLoopGaps>();
    form->GoToPage(kPages);
    QTest::qWait(100); // a turn of the loop after the job, which ends its last wait
    going->Stop();
    std::cout << "Go To: longest wait " << going->LongestProcessorMilliseconds() << " ms of processor time\n";
    EXPECT_LT(going->LongestProcessorMilliseconds(), bound);
    EXPECT_EQ(CaretParagraph(view), QStringLiteral("Table %1").arg(kPages));
}

namespace {

// The processor time the whole process has spent, all its threads (ms).
double ProcessProcessorMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// The share of one processor the process took while the window sat idle for
// `milliseconds` (its events let through all the while): processor time
// over time on the clock, which a busy machine only makes smaller.
double IdleShare(int milliseconds) {
    QElapsedTimer clock;
    const double before = ProcessProcessorMilliseconds();
    clock.start();
    QTest::qWait(milliseconds);
    return (ProcessProcessorMilliseconds() - before) /
           static_cast<double>(std::max<qint64>(1, clock.elapsed()));
}

// A long document open in the window with the table grid lines shown, laid
// out to its end, the caret blinking at its top.
std::unique_ptr<ResultsForm> OpenLaidOut(TempDir& folder, const char* name, int pages) {
    Settings().GridLines = -1;
    auto form = OpenTablePages(folder, name, pages);
    EXPECT_FALSE(form->FileJobRunning());
    ResultsDocumentView* view = form->TXTextControl1;
    EXPECT_TRUE(view->LayOutTo(view->document()->characterCount() - 1, {}));
    form->activateWindow();
    view->setFocus();
    EXPECT_TRUE(WaitFor([&] { return view->hasFocus(); }));
    return form;
}

} // namespace

// An idle window costs next to nothing, whatever its document: with a long
// document shown (each blink of the caret looked for the table cells of the
// whole view, and the search went on through the rest of the document), and
// after a preview, whose pages stay kept (their layout's report of its size
// came on a timer that fired at once and was never let through: the thread
// spun until the document was closed).
TEST_F(ResultsWindowTest, AnIdleWindowCostsNextToNothing) {
    auto form = OpenLaidOut(folder, "idle-pages.rtf", 1200);
    ResultsDocumentView* view = form->TXTextControl1;
    struct Case {
        const char* after;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"the document shown", [] {}},
        {"a preview",
         [&] {
             bool previewed = false;
             WhenModalShows(
                 [&](QWidget* modal) {
                     previewed = qobject_cast<PrintPreview*>(modal) != nullptr;
                     static_cast<QDialog*>(modal)->reject();
                 },
                 600000);
             form->ResultsFilePrintPreview();
             EXPECT_TRUE(WaitFor([&] { return previewed; }, 600000));
             EXPECT_TRUE(view->PrintLayoutKept());
         }},
        {"keys in the middle, the layout come to the end again",
         [&] {
             form->GoToPage(600);
             QTest::keyClicks(view, "xy");
             EXPECT_LT(view->LaidOut(), view->document()->characterCount());
             EXPECT_TRUE(
                 WaitFor([&] { return view->LaidOut() >= view->document()->characterCount(); }, 600000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        c.action();
        view->setFocus();
        QTest::qWait(1000); // what the action left to do
        const double share = IdleShare(5000);
        std::cout << "idle after " << c.after << ": " << 100 * share << " % of a processor\n";
        EXPECT_LT(share, 0.05);
    }
    SaveScreenshot(form.get(), "results-long-document-idle");
}

// Keys typed into a long document laid out to its end answer at once
// wherever the caret stands: at its top, in its middle (reached by Go To, or
// by the scroll bar and a click) and on its last page, letters, BackSpace,
// Return and a pasted line alike, the first key as well as the others, and
// through a long run of keys. (An edit laid out again everything from the
// key down to the end, each table whole: seconds a key near the top, every
// key; the layout started over from the top for a key above the middle then
// laid out everything above it: seconds for the first key in the middle.)
// A key in the middle or at the end costs about what one at the top does,
// and the scroll range stays the whole document's while the layout lays out
// again what the keys left below the view.
TEST_F(ResultsWindowTest, KeysAnswerAtOnceInALongLaidOutDocument) {
    constexpr int kPages = 400;
    auto form = OpenLaidOut(folder, "typed-pages.rtf", kPages);
    ResultsDocumentView* view = form->TXTextControl1;
    struct Case {
        const char* where;
        std::function<void()> go;
        QString paragraph; // the paragraph typed into (empty: the one the caret went to)
        const char* screenshot;
        int zoom = 100; // chosen from the menu, or typed into the zoom box (25)
    };
    // The scroll bar dragged below the middle, and a click in the view.
    const auto scrollToTheMiddle = [&] {
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum() * 3 / 5);
        QTest::qWait(100);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
        QTest::keyClick(view, Qt::Key_Home);
        // Clicked well below the middle, as the scroll bar stood.
        const int page = TablePageOf(view->textCursor().block());
        EXPECT_GT(page, kPages / 2);
        EXPECT_LT(page, kPages * 3 / 4);
    };
    const Case cases[] = {
        {"at the top", [&] { QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier); },
         QStringLiteral("Table 1"), "results-long-document-typed-top"},
        {"in the middle", [&] { form->GoToPage(kPages / 2); }, QStringLiteral("Table %1").arg(kPages / 2),
         "results-long-document-typed-middle"},
        {"in the middle by the scroll bar", scrollToTheMiddle, QString(),
         "results-long-document-typed-scrolled"},
        {"on the last page", [&] { form->GoToPage(kPages); }, QStringLiteral("Table %1").arg(kPages),
         "results-long-document-typed-end"},
        // At a small zoom the view shows several pages, each laid out again
        // after a key, and the layout goes down the document in longer
        // strides (as many pixels, more pages).
        {"at the top at 30 %", [&] { QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier); }, QString(),
         "results-long-document-typed-top-30", 30},
        {"in the middle at 30 %", [&] { form->GoToPage(kPages / 2 + 1); },
         QStringLiteral("Table %1").arg(kPages / 2 + 1), "results-long-document-typed-30", 30},
        {"at the top at 25 %", [&] { QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier); }, QString(),
         "results-long-document-typed-top-25", 25},
        {"in the middle by the scroll bar at 25 %", scrollToTheMiddle, QString(),
         "results-long-document-typed-25", 25},
    };
    const QString pasted = QStringLiteral("A pasted line ");
    // The keys, each with the paragraph that holds the caret after it: a
    // letter, two more, two BackSpaces, Return, a line pasted, and a letter
    // after a pause in which the layout's steps go on.
    struct Key {
        const char* name;
        std::function<void()> press;
        QString before; // put in front of the paragraph typed into
    };
    const Key keys[] = {
        {"x", [&] { QTest::keyClicks(view, "x"); }, QStringLiteral("x")},
        {"y", [&] { QTest::keyClicks(view, "y"); }, QStringLiteral("xy")},
        {"z", [&] { QTest::keyClicks(view, "z"); }, QStringLiteral("xyz")},
        {"BackSpace", [&] { QTest::keyClick(view, Qt::Key_Backspace); }, QStringLiteral("xy")},
        {"BackSpace", [&] { QTest::keyClick(view, Qt::Key_Backspace); }, QStringLiteral("x")},
        {"Return", [&] { QTest::keyClick(view, Qt::Key_Return); }, QString()},
        {"paste", [&] { QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier); }, pasted},
        {"w after a pause",
         [&] {
             QTest::qWait(2500);
             QTest::keyClicks(view, "w");
         },
         pasted + "w"},
    };
    std::map<int, double> topKey; // the longest a key took at the top, at each zoom
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.zoom == 30) {
            form->ResultsViewZoomItem_Click(1);
        } else if (c.zoom != view->Zoom()) {
            form->cboZoom->setEditText(QString::number(c.zoom));
            form->ApplyZoomBox();
        }
        ASSERT_EQ(view->Zoom(), c.zoom);
        ASSERT_TRUE(view->LayOutTo(view->document()->characterCount() - 1, {}));
        QTest::qWait(200); // the layout's steps that asking for its end left
        c.go();
        QTest::qWait(200);
        const QString paragraph = c.paragraph.isEmpty() ? CaretParagraph(view) : c.paragraph;
        ASSERT_EQ(CaretParagraph(view), paragraph);
        // The move to the text held back the layout nowhere.
        const int range = view->verticalScrollBar()->maximum();
        QGuiApplication::clipboard()->setText(pasted);
        // The longest the window's thread was away from its event loop for
        // each key (its drawing included), in its own processor time.
        double longest = 0;
        std::cout << "keys " << c.where << " (ms of processor time):";
        for (const Key& key : keys) {
            SCOPED_TRACE(key.name);
            EventLoopGaps gaps;
            key.press();
            QTest::qWait(50);
            gaps.Stop();
            std::cout << " " << key.name << " " << gaps.LongestProcessorMilliseconds();
            EXPECT_EQ(CaretParagraph(view), key.before + paragraph);
            // Each key lays out again the tables in view, whole: a few
            // hundredths of a second each at full size, and about a tenth
            // below half size, where a step of the layout's (one stride) may
            // come before it.
            EXPECT_LT(gaps.LongestProcessorMilliseconds(), EventLoopGaps::Allowance(c.zoom < 50 ? 500 : 250));
            longest = std::max(longest, gaps.LongestProcessorMilliseconds());
            // The scroll range stays the document's (it shrank to where the
            // layout had come, just below the caret).
            EXPECT_GE(view->verticalScrollBar()->maximum(), range - view->viewport()->height());
        }
        std::cout << "\n";
        EXPECT_EQ(view->textCursor().block().previous().text(), QStringLiteral("x"));
        // Below the top, a long run of keys, as fast as the window takes
        // them: the last cost about what the first did (each key cost more
        // than the one before, a few milliseconds more every ten keys).
        if (topKey.contains(c.zoom)) {
            constexpr int kRun = 60;
            constexpr int kEnds = 12;
            std::vector<double> run;
            for (int i = 0; i < kRun; ++i) {
                EventLoopGaps gaps;
                QTest::keyClicks(view, "k");
                QTest::qWait(5);
                gaps.Stop();
                run.push_back(gaps.LongestProcessorMilliseconds());
            }
            const double first = std::accumulate(run.begin(), run.begin() + kEnds, 0.0) / kEnds;
            const double last = std::accumulate(run.end() - kEnds, run.end(), 0.0) / kEnds;
            std::cout << "a run of " << kRun << " keys: the first " << kEnds << " " << first
                      << " ms each, the last " << kEnds << " " << last << " ms each\n";
            EXPECT_LT(last, 2 * first);
            EXPECT_TRUE(CaretParagraph(view).startsWith(pasted + "w" + QString(kRun, QLatin1Char('k'))));
        }
        // The page typed into, from its top.
        view->ShowPageOf(view->textCursor().position());
        if (!topKey.contains(c.zoom))
            topKey[c.zoom] = longest;
        else
            EXPECT_LT(longest, 4 * topKey[c.zoom])
                << "the longest key at the top took " << topKey[c.zoom] << " ms";
        SaveScreenshot(form.get(), c.screenshot);
    }
}

// Right after a key, while the layout lays out again what the key left
// below the view, the scroll bar dragged far down answers at once: the
// sheets there show blank until the layout's steps come to them, then their
// text (drawing them laid out all the document above them at once, seconds
// with the window frozen). A click on a blank sheet moves nothing.
TEST_F(ResultsWindowTest, TheScrollBarAnswersWhileTheLayoutComesDownAgain) {
    constexpr int kPages = 400;
    auto form = OpenLaidOut(folder, "scrolled-pages.rtf", kPages);
    ResultsDocumentView* view = form->TXTextControl1;
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(view, "x");
    const int caret = view->textCursor().position();
    QScrollBar* bar = view->verticalScrollBar();
    const int range = bar->maximum();
    EventLoopGaps gaps;
    for (int step = 1; step <= 6; ++step) {
        bar->setValue(range * step / 10);
        QTest::qWait(20);
    }
    // (The mouse comes over the view, and clicks.)
    QTest::mouseMove(view->viewport(), view->viewport()->rect().center() - QPoint(30, 30));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
    QTest::qWait(50);
    SaveScreenshot(form.get(), "results-long-document-blank-while-laid-out");
    gaps.Stop();
    std::cout << "dragging down: longest wait " << gaps.LongestProcessorMilliseconds()
              << " ms of processor time\n";
    EXPECT_LT(gaps.LongestProcessorMilliseconds(), EventLoopGaps::Allowance(250));
    EXPECT_EQ(view->textCursor().position(), caret);
    EXPECT_EQ(bar->value(), range * 6 / 10);
    EXPECT_LT(view->LaidOut(), view->document()->characterCount());

    // The steps come down to the view (a step at a time: the window answers
    // meanwhile), and it shows the text there.
    EventLoopGaps steps;
    ASSERT_TRUE(WaitFor([&] { return view->LaidOut() >= view->document()->characterCount(); }, 600000));
    QTest::qWait(100);
    steps.Stop();
    EXPECT_LT(steps.LongestProcessorMilliseconds(), EventLoopGaps::Allowance(250));
    EXPECT_EQ(bar->value(), range * 6 / 10);
    const int page = TablePageOf(view->cursorForPosition(view->viewport()->rect().center()).block());
    EXPECT_GT(page, kPages / 2);
    EXPECT_LT(page, kPages * 3 / 4);
    SaveScreenshot(form.get(), "results-long-document-laid-out-again");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
    EXPECT_NE(view->textCursor().position(), caret);
}

namespace {

// The longest a key at the top of the document costs the window's thread
// (its drawing included), of a few keys: the measure of the other actions.
double KeyAtTheTop(ResultsDocumentView* view) {
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    QTest::qWait(100);
    double longest = 0;
    for (const char* key : {"q", "r", "s"}) {
        EventLoopGaps gaps;
        QTest::keyClicks(view, key);
        QTest::qWait(50);
        gaps.Stop();
        longest = std::max(longest, gaps.LongestProcessorMilliseconds());
    }
    std::cout << "a key at the top: " << longest << " ms of processor time\n";
    for (int typed = 0; typed < 3; ++typed)
        QTest::keyClick(view, Qt::Key_Backspace);
    return longest;
}

// Waits for the layout to come to the end of the document, the window
// answering meanwhile (each step a short one) and the scroll range staying
// at least `range`; at `zoom` per cent.
void ExpectLaidOutInSteps(ResultsDocumentView* view, int range, int zoom = 100) {
    QScrollBar* bar = view->verticalScrollBar();
    EventLoopGaps steps;
    int lowest = bar->maximum();
    EXPECT_TRUE(WaitFor(
        [&] {
            if (view->LaidOut() >= view->document()->characterCount()) return true;
            lowest = std::min(lowest, bar->maximum());
            return false;
        },
        600000));
    QTest::qWait(100);
    steps.Stop();
    // (Below half size the view shows several sheets, each drawn when the
    // steps have come to it.)
    EXPECT_LT(steps.LongestProcessorMilliseconds(), EventLoopGaps::Allowance(zoom < 50 ? 500 : 250));
    EXPECT_GE(lowest, range);
}

// The page of TablePages on the sheet at the top of the view (page view):
// the text in the middle of that sheet.
int PageAtTheTop(ResultsDocumentView* view) {
    const double sheet = view->document()->pageSize().height();
    const int value = view->verticalScrollBar()->value();
    // (The view stands at a whole pixel, the sheet's top may lie a fraction
    // of one below.)
    const double middle = std::floor((value + 1.0) / sheet) * sheet + sheet / 2 - value;
    return TablePageOf(
        view->cursorForPosition(QPoint(view->viewport()->width() / 2, static_cast<int>(middle))).block());
}

} // namespace

// A zoom of a long document laid out to its end answers as a key does, at
// its top and in its middle, from the menu and typed into the zoom box: the
// view shows the same page at the new zoom at once, the scroll range is the
// whole document's at the new zoom from the first and stays so while the
// layout comes down in its background steps (the window answering
// meanwhile), and the text shows once they have come. (Each zoom laid the
// whole document out at once: seconds with the window frozen.) A zoom costs
// a few keys at the top at the new zoom (it shows the paragraphs' indents at
// the zoom, and lays out what the view shows anew).
TEST_F(ResultsWindowTest, AZoomOfALongDocumentAnswersAsAKeyDoes) {
    constexpr int kPages = 400;
    auto form = OpenLaidOut(folder, "zoomed-pages.rtf", kPages);
    ResultsDocumentView* view = form->TXTextControl1;
    QScrollBar* bar = view->verticalScrollBar();
    struct Zoom {
        const char* name;
        std::function<void()> set;
        int percent;
    };
    const Zoom zooms[] = {
        {"30 % from the menu", [&] { form->ResultsViewZoomItem_Click(1); }, 30},
        {"10 % typed",
         [&] {
             form->cboZoom->setEditText(QStringLiteral("10"));
             form->ApplyZoomBox();
         },
         10},
        {"100 % from the menu", [&] { form->ResultsViewZoomItem_Click(4); }, 100},
    };
    std::map<int, double> key; // a key at the top at each zoom
    for (const int page : {1, kPages / 2}) {
        for (const Zoom& zoom : zooms) {
            SCOPED_TRACE(std::string(zoom.name) + " on page " + std::to_string(page));
            ASSERT_TRUE(view->LayOutTo(view->document()->characterCount() - 1, {}));
            QTest::qWait(200);
            form->GoToPage(page);
            QTest::qWait(100);
            ASSERT_EQ(PageAtTheTop(view), page);
            const int caret = view->textCursor().position();
            EventLoopGaps gaps;
            zoom.set();
            QTest::qWait(50);
            gaps.Stop();
            const double cost = gaps.LongestProcessorMilliseconds();
            std::cout << "zoom " << zoom.name << " on page " << page << ": " << cost
                      << " ms of processor time\n";
            EXPECT_EQ(view->Zoom(), zoom.percent);
            const int range = bar->maximum();
            const int shown = bar->value();
            ExpectLaidOutInSteps(view, range, zoom.percent);
            // The range was the whole document's, and the view stood where
            // it stands now that the page is laid out there.
            EXPECT_NEAR(bar->maximum(), range, range / 50.0);
            EXPECT_EQ(bar->value(), shown);
            EXPECT_EQ(PageAtTheTop(view), page);
            EXPECT_EQ(view->textCursor().position(), caret);
            if (page == 1) {
                key[zoom.percent] = KeyAtTheTop(view);
            } else {
                SaveScreenshot(form.get(),
                               QStringLiteral("results-long-document-zoom-%1-middle").arg(zoom.percent));
            }
            EXPECT_LT(cost, 10 * key[zoom.percent]);
        }
    }
}

// Right after keys, while the layout lays out again what they left below the
// view, moves far down land as a key does: Ctrl+End and Go To (offering the
// pages the document's page marks number) take the view there at once, its
// sheets showing once the layout's steps have come, and the caret follows
// then, the keys typed meanwhile after it. (Ctrl+End laid out all the
// document between at once, seconds with the window frozen; Go To laid all
// the pages out again for its dialog, minutes of a long document.)
TEST_F(ResultsWindowTest, MovesRightAfterKeysLandAsKeysDo) {
    constexpr int kPages = 400;
    auto form = OpenLaidOut(folder, "moved-pages.rtf", kPages);
    ResultsDocumentView* view = form->TXTextControl1;
    QScrollBar* bar = view->verticalScrollBar();
    const double key = KeyAtTheTop(view);
    struct Move {
        const char* name;
        std::function<void()> move;
        int page;   // where the caret lands
        bool typed; // a key typed at once after the move
    };
    QString range;
    const Move moves[] = {
        {"Ctrl+End", [&] { QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier); }, kPages, false},
        {"Go To",
         [&] {
             WhenModalShows([&](QWidget* modal) {
                 auto* dialog = qobject_cast<GoToPageDialog*>(modal);
                 ASSERT_NE(dialog, nullptr);
                 range = dialog->Range->text();
                 dialog->Specified->setText(QStringLiteral("300"));
                 dialog->OKButton_Click();
             });
             form->ResultsGoTo_Click();
         },
         300, false},
        {"Ctrl+End and a key", [&] { QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier); }, kPages,
         true},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        ASSERT_TRUE(WaitFor([&] { return view->LaidOut() >= view->document()->characterCount(); }, 600000));
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::qWait(100);
        QTest::keyClicks(view, "ab");
        EXPECT_LT(view->LaidOut(), view->document()->characterCount());
        ProgressWatch watch;
        watch.Start();
        EventLoopGaps gaps;
        move.move();
        if (move.typed) QTest::keyClicks(view, "z");
        QTest::qWait(50);
        gaps.Stop();
        std::cout << move.name << " right after keys: " << gaps.LongestProcessorMilliseconds()
                  << " ms of processor time\n";
        EXPECT_EQ(watch.ShownAt(QStringLiteral("Laying out the pages")), -1);
        EXPECT_LT(gaps.LongestProcessorMilliseconds(), 4 * key);
        EXPECT_TRUE(view->MovePending());
        if (move.page == kPages) {
            EXPECT_EQ(bar->value(), bar->maximum());
        }
        ExpectLaidOutInSteps(view, bar->maximum());
        EXPECT_FALSE(view->MovePending());
        EXPECT_EQ(TablePageOf(view->textCursor().block()), move.page);
        if (move.typed) {
            // The key waited for the caret's move, and went there.
            EXPECT_EQ(view->document()->characterAt(view->textCursor().position() - 1), QLatin1Char('z'));
        } else if (move.page == kPages) {
            EXPECT_EQ(view->textCursor().position(), view->document()->characterCount() - 1);
        } else {
            EXPECT_EQ(CaretParagraph(view), QStringLiteral("Table %1").arg(move.page));
        }
        EXPECT_EQ(PageAtTheTop(view), move.page);
        SaveScreenshot(form.get(), QStringLiteral("results-long-document-moved-%1").arg(move.page));
    }
    EXPECT_EQ(range, QStringLiteral("(1-%1)").arg(kPages));
}

namespace {

// How many pixels of the view are text (dark), not paper or desk: none on
// a blank sheet.
int InkInTheView(ResultsDocumentView* view) {
    const QImage shown = view->viewport()->grab().toImage();
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qGray(shown.pixel(x, y)) < 150) ++ink;
    return ink;
}

} // namespace

// Where the layout's place cannot be read (the switch that bars it stands in
// for a library whose layout the check does not know), keys, moves, drags
// and zooms in a long document show the text as soon as with the place:
// keys in the middle, the scroll bar dragged far down (blank sheets, at once)
// and back to the page typed into (its text at once), Ctrl+End, and a zoom
// in the middle. (The drag down laid out all the document above the view at
// once, the window frozen, and showed the text only once the whole document
// had been laid out again.)
TEST_F(ResultsWindowTest, WithoutTheLayoutsPlaceTheTextShowsAsSoon) {
    qputenv("ORVALIS_NO_LAYOUT_PLACE", "1");
    const auto unbar = qScopeGuard([] { qunsetenv("ORVALIS_NO_LAYOUT_PLACE"); });
    constexpr int kPages = 400;
    auto form = OpenLaidOut(folder, "unplaced-pages.rtf", kPages);
    ResultsDocumentView* view = form->TXTextControl1;
    QScrollBar* bar = view->verticalScrollBar();
    const double key = KeyAtTheTop(view);
    ASSERT_TRUE(WaitFor([&] { return view->LaidOut() >= view->document()->characterCount(); }, 600000));

    // Keys in the middle.
    form->GoToPage(kPages / 2);
    QTest::qWait(100);
    const int range = bar->maximum();
    for (const char* typed : {"x", "y", "z"}) {
        EventLoopGaps gaps;
        QTest::keyClicks(view, typed);
        QTest::qWait(50);
        gaps.Stop();
        std::cout << "key " << typed << " in the middle: " << gaps.LongestProcessorMilliseconds() << " ms\n";
        EXPECT_LT(gaps.LongestProcessorMilliseconds(), 10 * key);
    }
    EXPECT_EQ(CaretParagraph(view), QStringLiteral("xyzTable %1").arg(kPages / 2));
    EXPECT_GE(bar->maximum(), range - view->viewport()->height());
    const int typedAt = bar->value();
    // The scroll bar dragged far down and back.
    {
        EventLoopGaps gaps;
        bar->setValue(bar->maximum() * 9 / 10);
        QTest::qWait(100);
        EXPECT_EQ(InkInTheView(view), 0) << "a blank sheet";
        SaveScreenshot(form.get(), "results-long-document-unplaced-blank");
        gaps.Forget();
        bar->setValue(typedAt);
        QTest::qWait(100);
        gaps.Stop();
        std::cout << "drags: " << gaps.LongestProcessorMilliseconds() << " ms\n";
        EXPECT_LT(gaps.LongestProcessorMilliseconds(), 4 * key);
        EXPECT_GT(InkInTheView(view), 1000) << "the page typed into";
        EXPECT_EQ(PageAtTheTop(view), kPages / 2);
        SaveScreenshot(form.get(), "results-long-document-unplaced-typed");
    }
    // Ctrl+End right after a key.
    QTest::keyClicks(view, "w");
    {
        EventLoopGaps gaps;
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::qWait(50);
        gaps.Stop();
        EXPECT_LT(gaps.LongestProcessorMilliseconds(), 4 * key);
        ExpectLaidOutInSteps(view, bar->maximum());
        EXPECT_EQ(view->textCursor().position(), view->document()->characterCount() - 1);
        EXPECT_GT(InkInTheView(view), 100);
    }
    // A zoom in the middle.
    form->GoToPage(kPages / 2);
    QTest::qWait(100);
    {
        EventLoopGaps gaps;
        form->ResultsViewZoomItem_Click(1);
        QTest::qWait(50);
        gaps.Stop();
        std::cout << "zoom to 30 %: " << gaps.LongestProcessorMilliseconds() << " ms\n";
        EXPECT_LT(gaps.LongestProcessorMilliseconds(), 15 * key);
        ExpectLaidOutInSteps(view, bar->maximum(), 30);
        EXPECT_EQ(PageAtTheTop(view), kPages / 2);
        EXPECT_GT(InkInTheView(view), 200);
        SaveScreenshot(form.get(), "results-long-document-unplaced-zoomed");
    }
}

// Every results document of the demo prints as many pages as its footers
// number, and no paragraph reaches for a tab stop past the end of its line.
// (CANONICAL's Rao table set its Wilks' lambda column past the line's end:
// the figures wrapped under the first column, and the page ran over onto a
// sheet of its own, which left the next one holding only its footer; the
// page break that closes the batch results document added a blank sheet.)
// Page view shows as many sheets, the closing page break giving none.
TEST_F(ResultsWindowTest, DemoResultsPrintAsManySheetsAsTheirFootersNumber) {
    const QRegularExpression pageMark(QStringLiteral("^p[0-9]+$"));
    bool raoTable = false;
    int printed = 0;
    // The demo's documents, and banner tables whose rows end each page
    // exactly (the empty title line after each footer printed a blank sheet).
    std::vector<ProcedureOutput> outputs = DemoOutputsNumbered();
    outputs.insert(outputs.end(), BannerOutputsNumbered().begin(), BannerOutputsNumbered().end());
    bool banners = false;
    for (const ProcedureOutput& out : outputs) {
        SCOPED_TRACE(out.Results);
        std::string rtf;
        ASSERT_TRUE(ReadWholeFile(out.Results, rtf));
        QTextDocument document;
        const RtfReadResult read = ReadRtf(rtf, document);
        ASSERT_TRUE(read.Ok) << read.Message;
        // The line's width in the reader's pixels (15 twips each).
        const double line = (read.page.paperWidth - read.page.leftMargin - read.page.rightMargin) / 15.0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // The tabs that some text follows (a tab that ends the line moves nothing).
            const QString text = block.text();
            qsizetype end = text.size();
            while (end > 0 && text.at(end - 1).isSpace())
                --end;
            const int tabs = static_cast<int>(text.left(end).count(QLatin1Char('\t')));
            QList<QTextOption::Tab> stops = block.blockFormat().tabPositions();
            if (tabs == 0 || stops.isEmpty()) continue;
            std::sort(stops.begin(), stops.end(), [](const QTextOption::Tab& a, const QTextOption::Tab& b) {
                return a.position < b.position;
            });
            raoTable = raoTable || block.text().contains(QStringLiteral("Lambda"));
            const double reached = stops[std::min<qsizetype>(tabs, stops.size()) - 1].position;
            EXPECT_LE(reached, line + 0.5)
                << block.text().toStdString() << " (" << reached * 15 << " of " << line * 15 << " twips)";
        }
        int footers = 0;
        for (const QString& name : BookmarkNames(document))
            if (pageMark.match(name).hasMatch()) ++footers;
        if (footers == 0) continue;
        banners = banners || (out.Kind == "BANNERS" && footers > 1);
        // As the procedure wrote it, and closed by a page break after its
        // last footer, as the batch results document ends (which printed a
        // blank sheet).
        std::string closed = rtf;
        closed.insert(closed.rfind('}'), "{\\pard \\page } ");
        for (const std::string& path :
             {out.Results, folder.Write("closed-" + std::to_string(printed) + ".rtf", closed)}) {
            auto form = Open(path);
            const std::string pdf = folder.File("demo-" + std::to_string(printed++) + ".pdf");
            form->Printer().setOutputFormat(QPrinter::PdfFormat);
            form->Printer().setOutputFileName(QString::fromStdString(pdf));
            form->PrintButton_Click();
            EXPECT_EQ(PdfPages(pdf), footers) << path;
            EXPECT_EQ(form->TXTextControl1->PageCount(), footers) << path;
            // The sheets the view scrolls through.
            ResultsDocumentView* view = form->TXTextControl1;
            form->resize(900, 700);
            ASSERT_TRUE(view->LayOutTo(view->document()->characterCount(), {}));
            ASSERT_TRUE(WaitFor([view] { return view->LaidOut() >= view->document()->characterCount(); }));
            // (The view fits its scroll range after the editor has set it.)
            for (int turn = 0; turn < 10; ++turn)
                QCoreApplication::processEvents();
            EXPECT_EQ(view->SheetCount(), footers) << path;
            const double sheet = view->document()->pageSize().height();
            ASSERT_LT(view->viewport()->height(), sheet);
            const double shown = view->verticalScrollBar()->maximum() + view->viewport()->height();
            EXPECT_EQ(static_cast<int>(std::ceil(shown / sheet - 0.01)), footers) << path;
            if (banners && path == out.Results) {
                // The banner tables' sheets, each with its footer, none blank.
                view->SetZoom(25);
                QCoreApplication::processEvents();
                SaveScreenshot(form.get(), "results-window-banner-sheets");
            }
            if (out.Kind == "CROSSTABS" && path != out.Results) {
                // The last sheets, scrolled to the end.
                view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
                SaveScreenshot(form.get(), "results-window-closed-last-sheet");
            }
        }
        // Page view shows as many sheets: each page's footer on its own
        // sheet, not on one of its own after it.
        auto form = Open(out.Results);
        ResultsDocumentView* view = form->TXTextControl1;
        ASSERT_EQ(view->ViewMode(), 1);
        ASSERT_TRUE(view->LayOutTo(view->document()->characterCount(), {}));
        EXPECT_EQ(view->document()->pageCount(), footers);
        int firstNumber = std::numeric_limits<int>::max();
        for (const QString& name : BookmarkNames(*view->document()))
            if (pageMark.match(name).hasMatch()) firstNumber = std::min(firstNumber, name.mid(1).toInt());
        for (const QString& name : BookmarkNames(*view->document())) {
            if (!pageMark.match(name).hasMatch()) continue;
            // The footer ends the sheet its page number names.
            const int mark = BookmarkPosition(*view->document(), name);
            const QRectF footer =
                view->document()->documentLayout()->blockBoundingRect(view->document()->findBlock(mark));
            const double sheet = view->document()->pageSize().height();
            EXPECT_EQ(static_cast<int>(footer.top() / sheet) + 1, name.mid(1).toInt() - firstNumber + 1)
                << name.toStdString();
        }
    }
    EXPECT_TRUE(raoTable);
    EXPECT_TRUE(banners);
    EXPECT_GT(printed, 10);
}

// The RTF text made a paragraph at a time (for a window that lets its
// events through meanwhile) is byte for byte the text made at once, for
// real results of many pages, documents of other writers and an edited one;
// the progress hears of every part, in order, and a stop ends the writing
// at once with no text.
TEST_F(ResultsWindowTest, TheTextMadeAParagraphAtATimeIsTheWholeText) {
    std::vector<std::string> documents;
    for (const ProcedureOutput& out : DemoOutputsNumbered())
        documents.push_back(out.Results);
    for (const char* name : {"word-heading.rtf", "nested-table.rtf", "libreoffice-footnote.rtf"})
        documents.push_back(std::string(ORVALIS_FIXTURES) + "/rtf/" + name);
    documents.push_back(folder.Write("table-pages.rtf", TablePages(40)));
    int pages = 0;
    for (const std::string& path : documents) {
        SCOPED_TRACE(path);
        ResultsDocumentView view;
        std::string error;
        ASSERT_TRUE(view.LoadRtfFile(path, error)) << error;
        for (bool edited : {false, true}) {
            if (edited) {
                QTextCursor cursor(view.document());
                cursor.insertText(QStringLiteral("Edited \u00e9 "));
                cursor.movePosition(QTextCursor::End);
                cursor.insertText(QStringLiteral(" the end"));
            }
            const std::string whole = view.RtfText();
            int told = 0;
            int last = 0;
            bool inOrder = true;
            const std::optional<std::string> parts = view.RtfText([&](int done, int total) {
                ++told;
                inOrder =
                    inOrder && done >= last && done <= total && total == view.document()->characterCount();
                last = done;
                return true;
            });
            ASSERT_TRUE(parts.has_value());
            EXPECT_EQ(*parts, whole);
            EXPECT_TRUE(inOrder);
            EXPECT_EQ(last, view.document()->characterCount());
            EXPECT_GE(told, view.document()->blockCount() / 2);
            // Stopped half way: no text, and not a paragraph more asked about.
            int asked = 0;
            EXPECT_FALSE(view.RtfText([&](int, int) { return ++asked < told / 2; }).has_value());
            EXPECT_EQ(asked, std::max(1, told / 2));
        }
        pages += view.PageCount();
    }
    EXPECT_GT(pages, 100);
}

// The reading of an RTF text asks its progress as it goes, and a stop ends
// it there: not read, with no message, the document holding only what came
// before. (A stop on the window's worker waited for the end of the reading.)
TEST_F(ResultsWindowTest, AStopEndsTheReadingOfATextWhereItIs) {
    const std::string rtf = TablePages(200);
    QTextDocument whole;
    size_t asks = 0;
    size_t last = 0;
    bool inOrder = true;
    ASSERT_TRUE(ReadRtf(rtf, whole, [&](size_t done, size_t total) {
                    ++asks;
                    inOrder = inOrder && done >= last && done < total && total == rtf.size();
                    last = done;
                    return true;
                }).Ok);
    EXPECT_TRUE(inOrder);
    EXPECT_GT(asks, 10u);
    QTextDocument stopped;
    const RtfReadResult read =
        ReadRtf(rtf, stopped, [&](size_t done, size_t) { return done < rtf.size() / 10; });
    EXPECT_FALSE(read.Ok);
    EXPECT_TRUE(read.Stopped);
    EXPECT_TRUE(read.Message.empty());
    EXPECT_LT(stopped.characterCount(), whole.characterCount() / 5);
    EXPECT_GT(stopped.characterCount(), whole.characterCount() / 20);
}

namespace {

// The progress window on show (null: none).
QProgressDialog* ShownProgress() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(widget); progress && progress->isVisible())
            return progress;
    return nullptr;
}

void ClickStop(QProgressDialog* progress) {
    auto* stop = progress->findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    stop->click();
}

} // namespace

// A long document edited since it was read keeps the window answering when
// its pages are laid out (on a copy read from its RTF text) and when it is
// saved: the text is made a paragraph at a time, with the progress window
// soon and its Stop. (The text was made in one go: the window's thread was
// away for seconds, and a Stop pressed meanwhile waited for the reading of
// the copy.)
TEST_F(ResultsWindowTest, AnEditedLongDocumentKeepsTheWindowAnswering) {
    constexpr int kPages = 1200;
    auto form = OpenTablePages(folder, "edited-pages.rtf", kPages);
    ASSERT_FALSE(form->FileJobRunning());
    ResultsDocumentView* view = form->TXTextControl1;
    QTest::keyClicks(view, "Edited ");
    ASSERT_TRUE(form->ResultsDocumentChanged());
    ASSERT_TRUE(view->UnchangedSource().empty());
    ProgressWatch watch;
    const double bound = EventLoopGaps::Allowance(1000);

    // Stop as soon as the progress window shows: no preview and no pages kept.
    watch.Start();
    qint64 stoppedAt = -1;
    bool previewed = false;
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<PrintPreview*>(widget); preview && preview->isVisible()) {
                previewed = true;
                preview->reject();
            }
        QProgressDialog* progress = ShownProgress();
        if (progress == nullptr || stoppedAt >= 0) return;
        EXPECT_EQ(progress->labelText(), QStringLiteral("Laying out the pages"));
        stoppedAt = watch.Elapsed();
        ClickStop(progress);
    });
    stopper.start(20);
    auto stopping = std::make_unique<EventLoopGaps>();
    form->ResultsFilePrintPreview();
    const qint64 stopEnded = watch.Elapsed();
    stopping->Stop();
    stopper.stop();
    std::cout << "edited preview stopped after " << stoppedAt << " ms, ended " << stopEnded - stoppedAt
              << " ms later, longest wait " << stopping->LongestProcessorMilliseconds()
              << " ms of processor time (" << stopping->LongestClockMilliseconds() << " ms on the clock)\n";
    EXPECT_GE(stoppedAt, 0);
    EXPECT_FALSE(previewed);
    EXPECT_FALSE(view->PrintLayoutKept());
    EXPECT_LT(stopping->LongestProcessorMilliseconds(), bound);

    // Left to run, the preview shows every page.
    const qint64 previewTook = PreviewEveryPage(*form, watch, kPages, "edited preview", bound);
    // The stop ended the job within a small part of the whole job's time.
    EXPECT_LT(4 * (stopEnded - stoppedAt), previewTook);

    // A save stopped while its text is made writes nothing and says nothing;
    // the document stays changed.
    const std::string saved = folder.File("edited-saved.rtf");
    const size_t messages = platform.messages.Shown().size();
    bool saveStopped = false;
    QTimer saveStopper;
    QObject::connect(&saveStopper, &QTimer::timeout, [&] {
        if (QProgressDialog* progress = ShownProgress(); progress && !saveStopped) {
            saveStopped = true;
            EXPECT_EQ(progress->labelText(), QString::fromStdString("Saving " + saved));
            ClickStop(progress);
        }
    });
    saveStopper.start(20);
    std::optional<bool> stoppedSave;
    EXPECT_FALSE(form->SaveToFile(saved, [&](bool ok) { stoppedSave = ok; }));
    saveStopper.stop();
    EXPECT_TRUE(saveStopped);
    ASSERT_TRUE(stoppedSave.has_value());
    EXPECT_FALSE(*stoppedSave);
    EXPECT_FALSE(form->FileJobRunning());
    EXPECT_FALSE(PathExists(saved));
    EXPECT_TRUE(form->ResultsDocumentChanged());
    EXPECT_EQ(platform.messages.Shown().size(), messages);

    // Saved, the file holds the text the document gives.
    watch.Start();
    std::optional<bool> ended;
    auto saving = std::make_unique<EventLoopGaps>();
    bool shot = false;
    QTimer screenshot;
    QObject::connect(&screenshot, &QTimer::timeout, [&] {
        if (QProgressDialog* progress = ShownProgress(); progress && !shot) {
            shot = true;
            SaveScreenshot(progress, "results-edited-document-saving");
            SaveScreenshot(form.get(), "results-edited-document-saving-window");
            saving->Forget();
        }
    });
    screenshot.start(50);
    ASSERT_TRUE(form->SaveToFile(saved, [&](bool ok) { ended = ok; }));
    ASSERT_TRUE(WaitFor([&] { return ended.has_value(); }, 600000));
    ExpectTheWindowAnswered("edited save", *saving, watch, QString::fromStdString("Saving " + saved), bound);
    EXPECT_TRUE(*ended);
    EXPECT_FALSE(form->ResultsDocumentChanged());
    std::string written;
    ASSERT_TRUE(ReadWholeFile(saved, written));
    EXPECT_EQ(written, view->RtfText());
    EXPECT_NE(written.find("Edited Table 1"), std::string::npos);
}

// Stop, and closing the window, while the window's worker reads a long
// document end the reading where it is: the view keeps what it showed, and
// nothing is said. (The stop was seen only when the reading had ended.)
TEST_F(ResultsWindowTest, AStopEndsTheReadingOfALongDocumentWhereItIs) {
    const std::string path = folder.Write("read-pages.rtf", TablePages(1200));
    auto form = Open(DemoOutput("LIST").Results);
    const QString before = form->TXTextControl1->toPlainText();
    const size_t messages = platform.messages.Shown().size();
    // The whole reading, the measure of what follows.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(OpenAndWait(*form, path, 600000));
    const qint64 whole = clock.elapsed();
    ASSERT_TRUE(OpenAndWait(*form, DemoOutput("LIST").Results));

    std::optional<bool> opened;
    ASSERT_TRUE(form->OpenFile(path, [&](bool ok, const std::string&) { opened = ok; }));
    QProgressDialog* progress = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            progress = ShownProgress();
            return progress != nullptr || !form->FileJobRunning();
        },
        600000));
    ASSERT_NE(progress, nullptr) << "the reading ended before its progress window showed";
    SaveScreenshot(progress, "results-reading-progress");
    SaveScreenshot(form.get(), "results-reading-long-document");
    EventLoopGaps gaps;
    clock.restart();
    ClickStop(progress);
    ASSERT_TRUE(WaitFor([&] { return opened.has_value(); }, 600000));
    const qint64 stopping = clock.elapsed();
    gaps.Stop();
    EXPECT_FALSE(*opened);
    EXPECT_EQ(form->TXTextControl1->toPlainText(), before);
    EXPECT_EQ(platform.messages.Shown().size(), messages);

    // Closed while it reads: the window goes once the reading has seen the stop.
    ASSERT_TRUE(form->OpenFile(path));
    QTest::qWait(300);
    ASSERT_TRUE(form->FileJobRunning());
    clock.restart();
    form->close();
    const qint64 closing = clock.elapsed();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->FileJobRunning());
    std::cout << "whole reading " << whole << " ms; after Stop " << stopping << " ms (longest wait "
              << gaps.LongestProcessorMilliseconds() << " ms of processor time, "
              << gaps.LongestClockMilliseconds() << " ms on the clock); closing " << closing << " ms\n";
    EXPECT_LT(4 * stopping, whole);
    EXPECT_LT(4 * closing, whole);
    EXPECT_LT(gaps.LongestProcessorMilliseconds(), EventLoopGaps::Allowance(1000));
}

// The batch run's print step prints as Print does: a long document's pages
// laid out and printed with their progress windows while the window
// answers, and the run goes on once it is printed; a printer that is
// missing or fails is said, with a PDF file offered, and Stop ends the
// print, the run going on either way. (The step laid the pages out and
// drew them in one go, with no progress and no Stop, and a print that
// failed said nothing.)
TEST_F(ResultsWindowTest, TheBatchRunPrintsWithItsProgressAndSaysWhatFailed) {
    constexpr int kPages = 300;
    const std::string path = folder.Write("batch-pages.rtf", TablePages(kPages));
    auto batchWindow = [&](const std::string& document, const std::string& pdf, bool noPrinter = false) {
        ResultsWindowRequest request;
        request.OutputPath = document;
        request.BatchRun = true;
        request.BatchToPrinter = true;
        request.BatchTimerInterval = 500;
        auto form = std::make_unique<ResultsForm>(request);
        if (noPrinter) {
            form->Printer().setPrinterName(QString());
        } else {
            form->Printer().setOutputFormat(QPrinter::PdfFormat);
            form->Printer().setOutputFileName(QString::fromStdString(pdf));
        }
        form->show();
        EXPECT_TRUE(WaitFor([&] { return !form->FileJobRunning(); }, 600000));
        return form;
    };
    const double bound = EventLoopGaps::Allowance(1000);
    {
        SCOPED_TRACE("printed");
        const std::string pdf = folder.File("batch-pages.pdf");
        auto form = batchWindow(path, pdf);
        ProgressWatch watch;
        watch.Start();
        auto printing = std::make_unique<EventLoopGaps>();
        bool shot = false;
        QTimer screenshot;
        QObject::connect(&screenshot, &QTimer::timeout, [&] {
            if (QProgressDialog* progress = ShownProgress();
                !shot && progress && progress->labelText() == QStringLiteral("Printing the pages")) {
                shot = true;
                SaveScreenshot(progress, "results-batch-printing-progress");
                SaveScreenshot(form.get(), "results-batch-printing");
                printing->Forget();
            }
        });
        screenshot.start(100);
        ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }, 600000));
        // The pages' layout comes first, then their printing.
        ExpectTheWindowAnswered("batch print", *printing, watch, QStringLiteral("Laying out the pages"),
                                bound);
        EXPECT_GT(watch.ShownAt(QStringLiteral("Printing the pages")), 0);
        EXPECT_EQ(PdfPages(pdf), kPages);
        EXPECT_FALSE(form->StopRequested());
    }
    {
        SCOPED_TRACE("stopped");
        const std::string pdf = folder.File("batch-stopped.pdf");
        auto form = batchWindow(path, pdf);
        bool stopped = false;
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (QProgressDialog* progress = ShownProgress(); progress && !stopped) {
                stopped = true;
                ClickStop(progress);
            }
        });
        stopper.start(20);
        ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }, 600000));
        EXPECT_TRUE(stopped);
        EXPECT_FALSE(PathExists(pdf));
        EXPECT_FALSE(form->StopRequested()) << "the run goes on";
    }
    struct Case {
        const char* name;
        bool missing; // else a printer whose output cannot be written
        const char* said;
    };
    const Case cases[] = {
        {"no printer", true, "No printer is installed, so the results cannot be printed."},
        {"a failing printer", false, "The results could not be printed on "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form =
            batchWindow(DemoOutput("DESCRIPTIVE").Results, folder.File("no such folder/x.pdf"), c.missing);
        const size_t before = platform.messages.Shown().size();
        platform.messages.QueueAnswer(kAnswerNo);
        ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }, 60000));
        ASSERT_EQ(platform.messages.Shown().size(), before + 1);
        EXPECT_EQ(platform.messages.Last().title, "Print");
        EXPECT_EQ(platform.messages.Last().text.rfind(c.said, 0), 0u) << platform.messages.Last().text;
        EXPECT_NE(platform.messages.Last().text.find("Print them to a PDF file instead?"), std::string::npos);
        EXPECT_FALSE(form->StopRequested());
    }
}

// A long job's progress window is up before the job's first step: at the
// first turn of the event loop after the command began, the laying out of
// the pages (for the preview, and for Go To on the view) and the printing
// already show theirs. (They came after the job had run 0.4 s, and on a long
// document a second or two after the command.)
TEST_F(ResultsWindowTest, ALongJobShowsItsProgressBeforeItsFirstStep) {
    constexpr int kPages = 300;
    auto form = OpenTablePages(folder, "table-pages.rtf", kPages);
    ASSERT_FALSE(form->FileJobRunning());
    ResultsDocumentView* view = form->TXTextControl1;
    const std::string pdf = folder.File("table-pages.pdf");
    struct Job {
        const char* name;
        QString progress;
        std::function<void()> run;
    };
    const std::vector<Job> jobs = {
        {"Go To", QStringLiteral("Laying out the pages"),
         [&] {
             // The view lays the document out anew from its start (a page
             // of other margins; after a zoom, Go To takes the view to the
             // page at once, and the caret once the layout has come).
             PageSetup page = view->Page();
             page.topMargin += 100;
             view->SetPage(page);
             form->GoToPage(kPages);
         }},
        {"preview", QStringLiteral("Laying out the pages"),
         [&] {
             WhenModalShows([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); }, 600000);
             form->ResultsFilePrintPreview();
         }},
        {"print", QStringLiteral("Printing the pages"),
         [&] {
             form->Printer().setOutputFormat(QPrinter::PdfFormat);
             form->Printer().setOutputFileName(QString::fromStdString(pdf));
             form->PrintButton_Click();
         }},
    };
    for (const Job& job : jobs) {
        bool turned = false;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            turned = true;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<QProgressDialog*>(widget))
                    shown = shown || (progress->isVisible() && progress->labelText() == job.progress);
        });
        job.run();
        EXPECT_TRUE(turned) << job.name;
        EXPECT_TRUE(shown) << job.name;
    }
    EXPECT_EQ(CaretParagraph(view), QStringLiteral("Table %1").arg(kPages));
    EXPECT_EQ(PdfPages(pdf), kPages);
}

// Page view shows the printed pages at every zoom, the menu's and typed
// ones: as many sheets as the footers number, each footer on the sheet its
// number names, and every sheet drawn with its text. (A zoom that brought
// the whole document into view, or took it out, took the vertical scroll
// bar away or back, and the editor then laid the document out again as one
// long page: one sheet, the others desk with grid lines. Below half size,
// where the layout sets fonts at whole pixels and so wider, a line set to
// tab stops wrapped where the printed one does not, and a two-page table
// of means showed three sheets.)
TEST_F(ResultsWindowTest, PageViewShowsThePrintedPagesAtEveryZoom) {
    const QRegularExpression pageMark(QStringLiteral("^p[0-9]+$"));
    std::vector<ProcedureOutput> outputs = DemoOutputsNumbered();
    outputs.insert(outputs.end(), BannerOutputsNumbered().begin(), BannerOutputsNumbered().end());
    struct Zoom {
        int percent;
        int menuItem; // 0: typed into the box
    };
    const Zoom zooms[] = {{10, 0}, {15, 0}, {20, 0},  {21, 0},  {25, 0},  {29, 0}, {30, 1},
                          {50, 2}, {75, 3}, {100, 4}, {150, 0}, {200, 5}, {30, 1}};
    int checked = 0;
    bool shot = false;
    for (const ProcedureOutput& out : outputs) {
        SCOPED_TRACE(out.Results);
        auto form = Open(out.Results);
        form->resize(900, 700);
        ResultsDocumentView* view = form->TXTextControl1;
        QTextDocument* document = view->document();
        std::map<int, int> footerAt; // page number (from 1) -> the footer's position
        int firstNumber = std::numeric_limits<int>::max();
        for (const QString& name : BookmarkNames(*document))
            if (pageMark.match(name).hasMatch()) firstNumber = std::min(firstNumber, name.mid(1).toInt());
        for (const QString& name : BookmarkNames(*document))
            if (pageMark.match(name).hasMatch())
                footerAt[name.mid(1).toInt() - firstNumber + 1] = BookmarkPosition(*document, name);
        const int footers = static_cast<int>(footerAt.size());
        if (footers == 0) continue;
        ASSERT_EQ(view->PageCount(), footers);
        const std::string unzoomed = view->RtfText();
        for (const Zoom& zoom : zooms) {
            SCOPED_TRACE("zoom " + std::to_string(zoom.percent));
            ASSERT_TRUE(ZoomAndLayOutWhole(*form, zoom.percent, zoom.menuItem));
            for (int turn = 0; turn < 10; ++turn)
                QCoreApplication::processEvents();
            // Page view kept its sheets.
            const double sheet = document->pageSize().height();
            ASSERT_GT(sheet, 0);
            ++checked;
            EXPECT_EQ(view->SheetCount(), footers);
            // The scroll range ends with the last sheet (when they fill more than the view).
            const double shown = view->verticalScrollBar()->maximum() + view->viewport()->height();
            if (footers * sheet > view->viewport()->height()) {
                EXPECT_EQ(static_cast<int>(std::ceil(shown / sheet - 0.01)), footers);
            }
            for (const auto& [page, position] : footerAt) {
                const QRectF footer =
                    document->documentLayout()->blockBoundingRect(document->findBlock(position));
                EXPECT_EQ(static_cast<int>(footer.top() / sheet) + 1, page) << "footer of page " << page;
            }
        }
        // What is saved has the paper's indents and tab stops, whatever the zoom.
        EXPECT_EQ(view->RtfText(), unzoomed);
        // Every sheet in view holds text (dark pixels on its paper), at 25 and
        // 30 %, where the sheets after the first were drawn empty.
        if (footers < 3) continue;
        for (const int percent : {25, 30}) {
            form->cboZoom->setEditText(QString::number(percent));
            form->ApplyZoomBox();
            ASSERT_TRUE(view->LayOutTo(document->characterCount(), {}));
            ASSERT_TRUE(WaitFor([view] { return view->LaidOut() >= view->document()->characterCount(); }));
            for (int turn = 0; turn < 10; ++turn)
                QCoreApplication::processEvents();
            const double sheet = document->pageSize().height();
            for (int k = 0; k < footers; ++k) {
                // The sheet scrolled to the top of the view.
                view->verticalScrollBar()->setValue(static_cast<int>(std::ceil(k * sheet)));
                const int top = static_cast<int>(std::ceil(k * sheet)) - view->verticalScrollBar()->value();
                const QImage image = view->viewport()->grab().toImage();
                const int bottom = std::min(image.height(), top + static_cast<int>(sheet));
                // (The paper starts at the viewport's left edge.)
                const int paper =
                    std::min(image.width(), view->Page().paperWidth * (96 * percent / 100) / 1440);
                int dark = 0;
                for (int y = std::max(0, top) + 4; y < bottom - 4; ++y)
                    for (int x = 0; x < paper; ++x)
                        if (qGray(image.pixel(x, y)) < 180) ++dark;
                EXPECT_GT(dark, 20) << "sheet " << k + 1 << " at " << percent << " %";
            }
            view->verticalScrollBar()->setValue(0);
            if (!shot) SaveScreenshot(form.get(), QStringLiteral("results-window-sheets-%1").arg(percent));
        }
        shot = true;
    }
    EXPECT_GT(checked, 100);
}

// A zoom changes no text: the window closes without the save question after
// zooms from the menu, the box and the right mouse button; an edit still
// asks, and so does a new page set-up, which is saved with the document.
TEST_F(ResultsWindowTest, AZoomAloneIsNoEdit) {
    const std::string copy = folder.File("zoomed.rtf");
    fs::copy_file(DemoOutput("CROSSTABS").Results, copy);
    for (const char* change : {"", "text", "page"}) {
        SCOPED_TRACE(*change == 0 ? "zoomed only" : change);
        const bool edited = *change != 0;
        auto form = Open(copy);
        ResultsDocumentView* view = form->TXTextControl1;
        form->ResultsViewZoomItem_Click(1);
        form->cboZoom->setEditText("25");
        form->ApplyZoomBox();
        QTest::mouseClick(view->viewport(), Qt::RightButton);
        form->ResultsViewZoomItem_Click(5);
        form->ResultsViewMode_Click();
        form->ResultsViewMode_Click();
        form->ResultsViewZoomItem_Click(4);
        if (std::string(change) == "text") QTest::keyClicks(view, "Note: ");
        if (std::string(change) == "page") {
            WhenModalShows([](QWidget* modal) {
                auto* dialog = qobject_cast<PageSetupDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                dialog->txtLeftMargin->setText("1.50");
                dialog->btnOk_Click();
            });
            form->PageSetup_Click();
            EXPECT_EQ(view->Page().leftMargin, 2160);
        }
        EXPECT_EQ(form->ResultsDocumentChanged(), edited);
        const size_t asked = platform.messages.Shown().size();
        platform.messages.QueueAnswer(kAnswerNo);
        form->close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(platform.messages.Shown().size(), asked + (edited ? 1 : 0));
        if (edited) {
            EXPECT_EQ(platform.messages.Last().text, "Text has changed!\r\nDo you want to save the changes?");
        }
    }
}

// Lines break where the printed ones do at every zoom. The layout sets a
// font at a whole number of device pixels: at 30 % a 9-point font (3.5
// pixels) is set at 4, a seventh wider than printed, so a line that filled
// its printed line wrapped, and a page of them ran over its sheet.
TEST_F(ResultsWindowTest, LinesBreakAsPrintedAtEveryZoom) {
    // The longest line of words that the printed page's line (6.5 inches,
    // 1440 dots an inch) holds.
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    ZoomDevice printer;
    printer.SetDpi(1440);
    const auto printedLines = [&](const QString& text) {
        QTextDocument printed;
        printed.setDefaultFont(font);
        printed.setUseDesignMetrics(true);
        printed.documentLayout()->setPaintDevice(&printer);
        printed.setDocumentMargin(0);
        printed.setPageSize(QSizeF(12240 - 2 * 1440, -1));
        printed.setPlainText(text);
        return printed.begin().layout()->lineCount();
    };
    QString line;
    for (int word = 0;; ++word) {
        const QString longer = line + (line.isEmpty() ? "" : " ") + QStringLiteral("value%1").arg(word % 10);
        if (printedLines(longer) > 1) break;
        line = longer;
    }
    ASSERT_GT(line.size(), 60);
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\paperw12240\\paperh15840"
                      "\\margl1440\\margr1440\\margt1440\\margb1440\\pard\\plain\\f0\\fs18 ";
    constexpr int kLines = 120; // two pages and more
    for (int k = 0; k < kLines; ++k)
        rtf += line.toStdString() + "\\par\n";
    rtf += "}";
    auto form = Open(folder.Write("full-lines.rtf", rtf));
    form->resize(900, 700);
    ResultsDocumentView* view = form->TXTextControl1;
    const int pages = view->PageCount();
    ASSERT_GE(pages, 2);
    for (const int zoom : {10, 15, 20, 21, 25, 29, 30, 40, 50, 75, 100, 150, 200}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        form->cboZoom->setEditText(QString::number(zoom));
        form->ApplyZoomBox();
        ASSERT_TRUE(view->LayOutTo(view->document()->characterCount(), {}));
        int wrapped = 0;
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
            if (!block.text().isEmpty() && block.layout()->lineCount() != 1) ++wrapped;
        EXPECT_EQ(wrapped, 0);
        EXPECT_EQ(view->SheetCount(), pages);
    }
}
