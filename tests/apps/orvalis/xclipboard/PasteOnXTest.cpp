// Pastes of nothing on the real X clipboard (run_on_x.py starts an X server
// and puts the program on the xcb platform): nothing copied since the session
// began, and a copy whose program has quit since. Every window that pastes
// takes them: its paste keys and middle button in each text box, and its own
// Paste commands; a paste of nothing changes nothing (it used to end the whole
// program).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DesignWindowDoors.h"
#include "WindowTest.h"
#include "analysis/window/forms/AnalysisForm.h"
#include "calculator/CalculatorDialogs.h"
#include "calculator/forms/CalcDialogs.h"
#include "coding/CodingSession.h"
#include "coding/forms/CodingWindow.h"
#include "datamanager/StudyFixture.h"
#include "datamanager/forms/DBMForm.h"
#include "design/codebook/forms/CodebookGridModel.h"
#include "design/codebook/forms/DesignGrid.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignForm.h"
#include "forms/PasteGuard.h"
#include "forms/QtPlatform.h"
#include "forms/WindowDoors.h"
#include "results/forms/ResultsDocumentView.h"
#include "results/forms/ResultsForm.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "websurvey/script/forms/SurveyScriptPanel.h"

namespace {

const QString kCopied = QStringLiteral("copied elsewhere");

bool HoldsNothing(QClipboard::Mode mode) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return data == nullptr || data->formats().isEmpty();
}

// Neither the clipboard nor the selection has an owner (what this program
// took while a window was tried is given up).
void EmptyClipboard() {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
}

// Another program that copies a text and quits again when told.
class CopyingProgram {
public:
    CopyingProgram() {
        process_.start(QStringLiteral(ORVALIS_CLIPBOARD_OWNER), {kCopied});
        held_ = process_.waitForStarted(kWaitMilliseconds) && WaitFor([this] {
                    process_.waitForReadyRead(50);
                    return process_.readAll().contains("held") || process_.state() == QProcess::NotRunning;
                }) &&
                process_.state() == QProcess::Running;
    }
    ~CopyingProgram() { Quit(); }
    bool Held() const { return held_; }
    // Its input closed, it quits, and its copy is gone with it.
    bool Quit() {
        if (process_.state() == QProcess::NotRunning) return true;
        process_.closeWriteChannel();
        return process_.waitForFinished(kWaitMilliseconds) && process_.exitStatus() == QProcess::NormalExit;
    }

private:
    QProcess process_;
    bool held_ = false;
};

QString BoxText(QWidget* box) {
    if (auto* text = qobject_cast<QTextEdit*>(box)) return text->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) return plain->toPlainText();
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text();
    return {};
}

// The caret alone, no selection: a paste of nothing then has nothing to replace.
void ClearSelection(QWidget* box) {
    if (auto* text = qobject_cast<QTextEdit*>(box)) {
        QTextCursor caret = text->textCursor();
        caret.clearSelection();
        text->setTextCursor(caret);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
        QTextCursor caret = plain->textCursor();
        caret.clearSelection();
        plain->setTextCursor(caret);
    } else if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->deselect();
    }
}

// The text boxes a user can paste into that the window shows.
std::vector<QWidget*> PasteBoxes(QWidget* window) {
    std::vector<QWidget*> boxes;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled()) continue;
        auto* text = qobject_cast<QTextEdit*>(w);
        auto* plain = qobject_cast<QPlainTextEdit*>(w);
        auto* line = qobject_cast<QLineEdit*>(w);
        if ((text && !text->isReadOnly()) || (plain && !plain->isReadOnly()) || (line && !line->isReadOnly()))
            boxes.push_back(w);
    }
    return boxes;
}

QString CommandText(QString text) {
    text.remove(QLatin1Char('&'));
    text = text.section(QLatin1Char('\t'), 0, 0);
    return text.section(QStringLiteral("  "), 0, 0).trimmed();
}

// The window's own Paste commands: menu items and tool-bar buttons.
std::vector<std::function<void()>> PasteCommands(QWidget* window) {
    std::vector<std::function<void()>> commands;
    for (QAction* action : window->findChildren<QAction*>()) {
        if (CommandText(action->text()) != QStringLiteral("Paste")) continue;
        // A menu's Paste was enabled when the menu opened; the program that
        // copied may quit before the click.
        commands.emplace_back([action] {
            action->setEnabled(true);
            action->trigger();
        });
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible() && CommandText(button->text()) == QStringLiteral("Paste"))
            commands.emplace_back([button] { QTest::mouseClick(button, Qt::LeftButton); });
    return commands;
}

// Every paste of nothing a user can make in `window`: in each text box it
// shows, the paste keys (Ctrl+V, Shift+Insert), the middle button (the
// selection) and each of the window's Paste commands; none changes a box.
void PasteNothingEverywhere(QWidget* window, const std::string& what) {
    QApplication::setActiveWindow(window);
    const std::vector<QWidget*> boxes = PasteBoxes(window);
    ASSERT_FALSE(boxes.empty()) << what << ": no text box to paste into";
    const auto commands = PasteCommands(window);
    std::printf("%s %zu text boxes, %zu Paste commands\n", what.c_str(), boxes.size(), commands.size());
    std::fflush(stdout);
    for (QWidget* box : boxes) {
        const std::string name =
            what + " " + box->objectName().toStdString() + " (" + box->metaObject()->className() + ")";
        box->setFocus();
        QCoreApplication::processEvents();
        ClearSelection(box);
        EmptyClipboard();
        ASSERT_TRUE(HoldsNothing(QClipboard::Clipboard) && HoldsNothing(QClipboard::Selection)) << name;
        const QString before = BoxText(box);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        auto* area = qobject_cast<QAbstractScrollArea*>(box);
        QWidget* page = area ? area->viewport() : box;
        QTest::mouseClick(page, Qt::MiddleButton, Qt::NoModifier, page->rect().center());
        for (const auto& command : commands) {
            if (!box->isVisible()) break;
            box->setFocus();
            ClearSelection(box);
            command();
        }
        if (box->isVisible()) {
            EXPECT_EQ(BoxText(box).toStdString(), before.toStdString()) << name;
        }
    }
}

// The paste of nothing in both ways: never copied, and copied by a program
// that has quit since. `whileHeld` sees the copy while its program runs;
// `prepare` opens what is pasted into before each way.
void PasteNothingBothWays(QWidget* window, const std::string& what,
                          const std::function<void()>& whileHeld = {},
                          const std::function<void()>& prepare = {}) {
    if (prepare) prepare();
    PasteNothingEverywhere(window, what + ", nothing copied:");
    CopyingProgram other;
    ASSERT_TRUE(other.Held()) << what;
    ASSERT_TRUE(WaitFor([] { return QGuiApplication::clipboard()->text() == kCopied; })) << what;
    if (whileHeld) whileHeld();
    ASSERT_TRUE(other.Quit()) << what;
    ASSERT_TRUE(WaitFor([] { return HoldsNothing(QClipboard::Clipboard); })) << what;
    if (prepare) prepare();
    PasteNothingEverywhere(window, what + ", the copying program quit:");
    SaveScreenshot(window, QString::fromStdString("paste-nothing-" + what));
}

// The design window with the doors, the clipboard service the real one and
// the paste guard in force, as the desktop platform has them.
class PasteOnX : public DesignWindowDoors {
protected:
    QtClipboard xClipboard;
    std::unique_ptr<EmptyPasteGuard> guard = std::make_unique<EmptyPasteGuard>();

    void SetUp() override {
        PlatformServices real;
        real.clipboard = &xClipboard;
        InstallPlatform(real);
        DesignWindowDoors::SetUp();
    }
    void TearDown() override {
        DesignWindowDoors::TearDown();
        EmptyClipboard();
    }

    // Runs `check` on the modal window `open` shows, then closes it.
    static void InModal(const std::function<void()>& open, const std::function<void(QWidget*)>& check) {
        bool shown = false;
        WhenModalShows([&](QWidget* modal) {
            shown = true;
            check(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            if (modal->isVisible()) modal->hide();
        });
        open();
        EXPECT_TRUE(shown);
    }
};

// The reported crash: Ctrl+V, Edit > Paste and the tool bar's Paste in the
// results window. While the other program holds its copy, the same paste
// brings it in (the clipboard is X's).
TEST_F(PasteOnX, ResultsWindow) {
    InModal([&] { Doors().ShowResults(ResultsWindowRequest{}, window); },
            [this](QWidget* modal) {
                auto* results = qobject_cast<ResultsForm*>(modal);
                ASSERT_NE(results, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(results));
                ResultsDocumentView* view = results->TXTextControl1;
                PasteNothingBothWays(results, "results", [view] {
                    view->setFocus();
                    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
                    EXPECT_TRUE(view->toPlainText().contains(kCopied)) << view->toPlainText().toStdString();
                });
                if (results->ResultsDocumentChanged()) platform.messages.QueueAnswer(kAnswerNo);
            });
}

// The design window's form page, its codebook text and the detail boxes.
TEST_F(PasteOnX, DesignWindow) {
    window->DetailPanel->show();
    window->DocumentArea->setCurrentWidget(window->TXTextControl1);
    PasteNothingBothWays(window, "design-form-page");
    window->DocumentArea->setCurrentWidget(window->RTFControl);
    PasteNothingBothWays(window, "design-codebook");
}

TEST_F(PasteOnX, DesignGrid) {
    CodebookGridExchange exchange;
    InModal(
        [&] { Doors().CodebookGrid(window, exchange); },
        [](QWidget* modal) {
            auto* grid = qobject_cast<DesignGrid*>(modal);
            ASSERT_NE(grid, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
            // A cell's editor: the name's one-line box, the label's box of lines.
            for (const int column : {1, 4}) {
                const auto openEditor = [grid, column] {
                    const QModelIndex cell = grid->Model->index(CodebookGridModel::ModelRow(1), column);
                    QTest::mouseClick(grid->Grid1->viewport(), Qt::LeftButton, {},
                                      grid->Grid1->visualRect(cell).center());
                    ASSERT_TRUE(column == 1 ? grid->FloaterNoSB->isVisible() : grid->Floater->isVisible());
                };
                PasteNothingBothWays(grid, "design-grid-column-" + std::to_string(column), {}, openEditor);
            }
            Codebook().CodebookChanged = 0;
        });
}

TEST_F(PasteOnX, AnalysisWindow) {
    QTest::mouseClick(window->AnalysisButton, Qt::LeftButton);
    auto* analysis = dynamic_cast<AnalysisForm*>(window->AnalysisWindow());
    ASSERT_NE(analysis, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(analysis));
    analysis->DetailPanel->show();
    PasteNothingBothWays(analysis, "analysis");

    // The window's own paste (Ctrl+V in its text and in its question box)
    // replaces the selection by what the clipboard holds: with nothing there,
    // the selection goes, and only that.
    QApplication::setActiveWindow(analysis);
    const auto selectAndPaste = [](QWidget* box, QTextDocument* document, auto setCursor) {
        document->setPlainText(QStringLiteral("FREQUENCIES AGE"));
        box->setFocus();
        QCoreApplication::processEvents();
        QTextCursor word(document);
        word.setPosition(12);
        word.setPosition(15, QTextCursor::KeepAnchor);
        setCursor(word);
        EmptyClipboard();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        return document->toPlainText().toStdString();
    };
    ProcedureEditor* text = analysis->AnalysisText;
    EXPECT_EQ(
        selectAndPaste(text, text->document(), [text](const QTextCursor& c) { text->setTextCursor(c); }),
        "FREQUENCIES ");
    QPlainTextEdit* question = analysis->DetailQuestion;
    EXPECT_EQ(selectAndPaste(question, question->document(),
                             [question](const QTextCursor& c) { question->setTextCursor(c); }),
              "FREQUENCIES ");
    text->document()->setModified(false);
}

// The data manager's input box, on a record of a small study.
TEST_F(PasteOnX, DataManager) {
    using namespace dmtest;
    home.Write("Survey.cod", CodebookText(SampleVariables()));
    home.Write("Survey.frm", FakeFormFiles::Serialize(SampleForm("Survey", SampleVariables())));
    FakeFormFiles files;
    DBMForm dbm(&files);
    dbm.resize(900, 620);
    dbm.show();
    ASSERT_TRUE(dbm.OpenDataFile(home.File("Survey.dat")));
    ASSERT_TRUE(WaitFor([&] { return !dbm.Opening(); }));
    ASSERT_TRUE(dbm.InputControl->isVisible());
    PasteNothingBothWays(&dbm, "data-manager");
}

TEST_F(PasteOnX, CoderEmailSurveyScriptAndCalculator) {
    CodingSession session;
    InModal([&] { CodingWindow(session, window).exec(); },
            [](QWidget* coder) { PasteNothingBothWays(coder, "coder"); });
    InModal([&] { Doors().EmailWindows(window, EmailWindow::SendEmail); },
            [](QWidget* email) { PasteNothingBothWays(email, "email-send"); });
    InModal([&] { Doors().EmailWindows(window, EmailWindow::Extract); },
            [](QWidget* email) { PasteNothingBothWays(email, "email-extract"); });
    InModal([&] { Doors().EmailWindows(window, EmailWindow::Join); },
            [](QWidget* email) { PasteNothingBothWays(email, "email-join"); });
    InModal([&] { CalcBoxDialog(BoxDialogs().front(), window).exec(); },
            [](QWidget* calculator) { PasteNothingBothWays(calculator, "calculator"); });

    SurveyScriptPanel panel(window, SurveyPanelHost{});
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    PasteNothingBothWays(&panel, "survey-script");
    panel.close();
}

// The desktop platform puts the guard in force by itself: a plain text box
// of the program takes Ctrl+V and the middle button with nothing copied.
TEST(PasteOnXPlatform, TheDesktopPlatformGuardsEveryTextBox) {
    std::optional<QtPlatform> desktop(std::in_place);
    QTextEdit text;
    QPlainTextEdit plain;
    for (QAbstractScrollArea* box : std::initializer_list<QAbstractScrollArea*>{&text, &plain}) {
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        EmptyClipboard();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::mouseClick(box->viewport(), Qt::MiddleButton, Qt::NoModifier,
                          box->viewport()->rect().center());
        EXPECT_EQ(BoxText(box), QString());
    }
    desktop.reset();
}

} // namespace
