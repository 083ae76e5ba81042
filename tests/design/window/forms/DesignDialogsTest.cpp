// The codebook dialogs as the design window opens them, and what their
// results do to the window: the grid, find and replace, the copy of variables
// to the form page, printing, spelling, fonts, the paragraph bar and the view
// offsets measured for page view.

#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include "DesignWindowFixture.h"
#include "WindowTest.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "design/codebook/CodebookObserver.h"
#include "design/codebook/forms/CodebookGridModel.h"
#include "design/codebook/forms/DesignCopyVar.h"
#include "design/codebook/forms/DesignFindDlg.h"
#include "design/codebook/forms/DesignFont.h"
#include "design/codebook/forms/DesignGrid.h"
#include "design/codebook/forms/DesignPrint.h"
#include "design/codebook/forms/DesignSpell.h"
#include "design/window/DesignState.h"
#include "design/window/forms/DesignForm.h"
#include "document/DocumentFields.h"
#include "document/PageLayout.h"
#include "search/SearchHistory.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/FormFile.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// A design window with the sample study (ID, CITY, SEX, INCOME) loaded.
class DesignDialogs : public DesignWindowFixture<ScopedPlatform> {
protected:
    void LoadSurvey() {
        Codebook().CodebookPath =
            project.Write("Survey.cod", FileContents(ORVALIS_FIXTURES "/studies/Sample.cod"));
        ASSERT_TRUE(window->LoadCodebook());
        window->MakeCaption();
    }
    // The Data Manager Form command answered with `selection` ("" cancels).
    void CopyToForm(const QString& selection) {
        WhenModalShows([selection](QWidget* modal) {
            auto* dialog = qobject_cast<DesignCopyVar*>(modal);
            ASSERT_NE(dialog, nullptr);
            if (selection.isEmpty()) {
                QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
                return;
            }
            QTest::mouseClick(dialog->CopySelected, Qt::LeftButton);
            dialog->VariablesToPrint->setText(selection);
            dialog->cVTFValidCodes->setChecked(true); // value labels with their codes
            QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
        });
        Action("DesignOptionsCopyVar")->trigger();
        ASSERT_TRUE(WaitFor([this] { return !window->CopyingToForm(); }));
    }
    // The find (or replace) dialog the window has open.
    template <class Dialog> Dialog* OpenDialog() {
        for (Dialog* d : window->findChildren<Dialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
    static QString Selected(QTextEdit* edit) { return edit->textCursor().selectedText(); }
    // The window with a dialog drawn where it stands over it.
    void SaveComposite(QWidget* dialog, const QString& name) {
        QPixmap shot = window->grab();
        QPainter painter(&shot);
        painter.drawPixmap(dialog->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                           dialog->grab());
        painter.end();
        QLabel label;
        label.setPixmap(shot);
        label.resize(shot.size());
        SaveScreenshot(&label, name);
    }
};

// The grid opens from both its toolbar button and its menu item on the
// codebook; an edit there is in the variable list afterwards, and the row the
// grid closed on becomes the current variable.
TEST_F(DesignDialogs, TheGridEditsTheCodebookAndTheListFollows) {
    LoadSurvey();
    struct Case {
        const char* command;
        int row;
        const char* name;
    };
    for (const Case& c : {Case{"GridButton", 3, "GENDER"}, Case{"DesignOptionsGrid", 2, "TOWN"}}) {
        SCOPED_TRACE(c.command);
        window->VariableNames->setCurrentRow(0);
        bool shown = false;
        WhenModalShows([&](QWidget* modal) {
            auto* grid = qobject_cast<DesignGrid*>(modal);
            ASSERT_NE(grid, nullptr);
            shown = true;
            EXPECT_EQ(grid->StudyName, "Survey");
            EXPECT_EQ(grid->Model->index(CodebookGridModel::ModelRow(1), 1).data().toString(),
                      QStringLiteral("ID"));
            const QModelIndex cell = grid->Model->index(CodebookGridModel::ModelRow(c.row), 1);
            QTest::mouseClick(grid->Grid1->viewport(), Qt::LeftButton, {},
                              grid->Grid1->visualRect(cell).center());
            ASSERT_TRUE(grid->FloaterNoSB->isVisible());
            grid->FloaterNoSB->selectAll();
            QTest::keyClicks(grid->FloaterNoSB, QString::fromLatin1(c.name));
            QTest::keyClick(grid->FloaterNoSB, Qt::Key_Tab);
            if (c.row == 3) SaveComposite(grid, QStringLiteral("design-window-grid"));
            QTest::keyClick(grid->Grid1, Qt::Key_Escape); // closes, keeping the edit
        });
        Action(c.command)->trigger();
        EXPECT_TRUE(shown);
        EXPECT_EQ(Codebook().VarNames[c.row], c.name);
        EXPECT_EQ(window->VariableNames->item(c.row - 1)->text(),
                  QStringLiteral("%1. %2").arg(c.row).arg(c.name));
        EXPECT_EQ(DesignWindow().CurrentVariable, c.row) << "the grid's row is current";
        EXPECT_EQ(window->VariableNames->currentRow(), c.row - 1);
        EXPECT_EQ(Codebook().CodebookChanged, -1);
    }
}

// Find searches the text the window shows (the form page, or the viewer in
// its place) and selects the match there; Ctrl+F in that text brings back the
// open dialog as it was, where the menu starts a fresh one; Ctrl+H opens Replace.
TEST_F(DesignDialogs, FindSelectsTheMatchInTheShownText) {
    LoadSurvey();
    CopyToForm(QStringLiteral("1-4"));
    ASSERT_EQ(window->DocumentArea->currentWidget(), window->TXTextControl1);
    const std::string listing = project.Write("notes.txt", "First line\r\nthe City of residence\r\n");

    struct Case {
        const char* shown;
        const char* searchFor;
        const char* match;
    };
    for (const Case& c : {Case{"page", "INCOME", "income"}, Case{"viewer", "city", "City"}}) {
        SCOPED_TRACE(c.shown);
        if (std::string(c.shown) == "viewer") {
            WhenModalShows([listing](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                    ->setText(QString::fromStdString(listing));
                static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
            });
            Action("OpenWorkspace9")->trigger();
            // A save the question started runs first.
            ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
            ASSERT_EQ(window->DocumentArea->currentWidget(), window->RTFControl);
        }
        QTextEdit* shown = qobject_cast<QTextEdit*>(window->DocumentArea->currentWidget());
        QTextCursor start = shown->textCursor();
        start.setPosition(0);
        shown->setTextCursor(start);

        window->FindButton->trigger();
        DesignFindDlg* find = OpenDialog<DesignFindDlg>();
        ASSERT_NE(find, nullptr);
        EXPECT_EQ(find->SearchControl(), shown);
        find->FindThis->setEditText(QString::fromLatin1(c.searchFor));
        QTest::mouseClick(find->FindNextButton, Qt::LeftButton);
        EXPECT_EQ(Selected(shown), QString::fromLatin1(c.match));
        if (std::string(c.shown) == "page") SaveComposite(find, QStringLiteral("design-window-find"));

        // Ctrl+F in the text: the same dialog, its text kept.
        find->FindThis->setEditText(QStringLiteral("typed but not searched"));
        shown->setFocus();
        QTest::keyClick(shown, Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(OpenDialog<DesignFindDlg>(), find);
        EXPECT_EQ(find->FindThis->currentText(), QStringLiteral("typed but not searched"));

        // Edit > Find: a fresh dialog on the last search text.
        QPointer<DesignFindDlg> old = find;
        Action("DesignFind")->trigger();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(old.isNull());
        DesignFindDlg* fresh = OpenDialog<DesignFindDlg>();
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(
            fresh->FindThis->currentText().compare(QString::fromLatin1(c.searchFor), Qt::CaseInsensitive), 0)
            << fresh->FindThis->currentText().toStdString();
        fresh->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Ctrl+F elsewhere in the window is the menu's.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->VariableNames->setFocus();
        QTest::keyClick(window->VariableNames, Qt::Key_F, Qt::ControlModifier);
        DesignFindDlg* fromMenu = OpenDialog<DesignFindDlg>();
        ASSERT_NE(fromMenu, nullptr);
        EXPECT_EQ(fromMenu->SearchControl(), shown);
        fromMenu->close();

        // Ctrl+H: the replace dialog over the same text.
        shown->setFocus();
        QTest::keyClick(shown, Qt::Key_H, Qt::ControlModifier);
        DesignReplaceDlg* replace = OpenDialog<DesignReplaceDlg>();
        ASSERT_NE(replace, nullptr);
        EXPECT_EQ(replace->SearchControl(), shown);
        replace->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Data Manager Form: the dialog's selection is laid out on the page, one
// field per variable, skipping those already there; the form is saved under
// the dialog's name. "0" gives an empty form, Cancel changes nothing.
TEST_F(DesignDialogs, CopyVariablesToFormPlacesTheSelection) {
    LoadSurvey();
    struct Case {
        const char* selection;
        std::vector<int> withField;
        std::vector<int> without;
    };
    for (const Case& c : {Case{"2 4", {2, 4}, {1, 3}}, Case{"1-3", {1, 2, 3, 4}, {}}}) {
        SCOPED_TRACE(c.selection);
        const int before = window->FindVariableField(2);
        CopyToForm(QString::fromLatin1(c.selection));
        ASSERT_EQ(window->DocumentArea->currentWidget(), window->TXTextControl1);
        for (int v : c.withField)
            EXPECT_GT(window->FindVariableField(v), 0) << v;
        for (int v : c.without)
            EXPECT_EQ(window->FindVariableField(v), 0) << v;
        if (before > 0) {
            EXPECT_EQ(window->FindVariableField(2), before) << "a placed variable is not placed again";
        }
        int fieldsOf2 = 0;
        for (const DocumentField& f : DocumentFields(*window->TXTextControl1->document()))
            if (f.data == QStringLiteral("2")) ++fieldsOf2;
        EXPECT_EQ(fieldsOf2, 1);
        EXPECT_EQ(DesignWindow().FormDocumentChanged, 0) << "the form was saved";
        const FormReadResult read = ReadFormFile(project.File("Survey.frm"));
        ASSERT_EQ(read.Status, FormReadStatus::Ok) << read.Message;
        for (int v : c.withField)
            EXPECT_EQ(read.Contents.Table.FormFieldLines[static_cast<size_t>(v)], 1) << v;
    }
    EXPECT_NE(window->TXTextControl1->toPlainText().indexOf(QStringLiteral("Sex of respondent")), -1);
    EXPECT_NE(window->TXTextControl1->toPlainText().indexOf(QStringLiteral("2=Female")), -1)
        << window->TXTextControl1->toPlainText().toStdString();
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Orvalis     Workspace: SURVEY.frm     Codebook: SURVEY"));
    SaveScreenshot(window, QStringLiteral("design-window-form-copied"));

    const QString page = window->TXTextControl1->toPlainText();
    CopyToForm(QString());
    EXPECT_EQ(window->TXTextControl1->toPlainText(), page) << "Cancel copies nothing";
    CopyToForm(QStringLiteral("0"));
    EXPECT_EQ(window->TXTextControl1->toPlainText(), QStringLiteral(" "));
    EXPECT_TRUE(DocumentFields(*window->TXTextControl1->document()).empty());
}

// The copy places one variable a turn of the event loop: the command returns
// at once, the window's controls wait meanwhile, and the page fills while the
// window goes on handling events.
TEST_F(DesignDialogs, TheCopyRunsBesideTheWindowsEvents) {
    LoadSurvey();
    WhenModalShows([](QWidget* modal) {
        auto* dialog = qobject_cast<DesignCopyVar*>(modal);
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->CopySelected, Qt::LeftButton);
        dialog->VariablesToPrint->setText(QStringLiteral("1-4"));
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    int ticksWhileCopying = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (window->CopyingToForm()) ++ticksWhileCopying;
    });
    timer.start();
    Action("DesignOptionsCopyVar")->trigger();
    ASSERT_TRUE(window->CopyingToForm()) << "the command returned only after the copy";
    EXPECT_EQ(window->FindVariableField(4), 0);
    EXPECT_TRUE(window->PleaseWait->isVisible());
    EXPECT_FALSE(window->menuBar()->isEnabled());
    EXPECT_FALSE(window->close()) << "the copy ends first";
    ASSERT_TRUE(WaitFor([&] { return !window->CopyingToForm(); }));
    EXPECT_GT(ticksWhileCopying, 0);
    EXPECT_FALSE(window->PleaseWait->isVisible());
    EXPECT_TRUE(window->menuBar()->isEnabled());
    for (int v = 1; v <= 4; ++v)
        EXPECT_GT(window->FindVariableField(v), 0) << v;
    EXPECT_EQ(DesignWindow().FormDocumentChanged, 0) << "the form was saved";
    EXPECT_EQ(ReadFormFile(project.File("Survey.frm")).Status, FormReadStatus::Ok);
}

// Stop in the wait panel ends the copy before the next variable: what was
// copied stays on the page, unsaved.
TEST_F(DesignDialogs, StopEndsTheCopyAndLeavesTheFormUnsaved) {
    LoadSurvey();
    QMetaObject::Connection stopAfterFirst =
        QObject::connect(window->TXTextControl1, &QTextEdit::textChanged, window, [this] {
            if (window->PleaseWait->isVisible() && window->FindVariableField(1) > 0 &&
                window->StopButton->text() == QStringLiteral("Stop"))
                window->StopButton->click(); // as pressed while the variable is copied
        });
    CopyToForm(QStringLiteral("1-4"));
    QObject::disconnect(stopAfterFirst);
    EXPECT_GT(window->FindVariableField(1), 0);
    EXPECT_EQ(window->FindVariableField(4), 0);
    EXPECT_FALSE(window->PleaseWait->isVisible());
    EXPECT_EQ(window->StopButton->text(), QStringLiteral("Wait"));
    EXPECT_EQ(DesignWindow().FormDocumentChanged, -1);
    EXPECT_FALSE(PathExists(project.File("Survey.frm")));
}

// Print Codebook refuses an empty codebook; otherwise its dialog lists the
// study and prints it (here to an RTF file).
TEST_F(DesignDialogs, PrintRefusesAnEmptyCodebookAndPrintsTheStudy) {
    window->PrintButton->trigger();
    EXPECT_EQ(platform.messages.Last().text, "There are no variables. There is nothing to print.");
    EXPECT_EQ(platform.messages.Last().title, "Error");
    EXPECT_TRUE(window->findChildren<DesignPrint*>().isEmpty()) << "no dialog";

    LoadSurvey();
    DesignWindow().ReloadCodebookOnActivate = -1;
    const std::string listing = project.File("Listing.rtf");
    bool shown = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<DesignPrint*>(modal);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->Msg->text(), QStringLiteral("There are 4 variables in the codebook."));
        dialog->PrintToFile->setChecked(true);
        dialog->PrintFilePath = listing;
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    Action("DesignFilePrintCodebook")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(DesignWindow().ReloadCodebookOnActivate, 0);
    const std::string rtf = FileContents(listing);
    for (const char* expected : {"SURVEY", "CITY", "Sex of respondent"})
        EXPECT_NE(rtf.find(expected), std::string::npos) << expected;
}

// Spell Check: a word changed in the dialog is in the codebook and in the
// detail panel afterwards, and the codebook counts as changed.
TEST_F(DesignDialogs, SpellCheckCorrectionsReachTheCodebook) {
    LoadSurvey();
    Codebook().VarQuestions[3] = "Sexx of respondent";
    Codebook().CodebookChanged = 0;
    window->VariableNames->setCurrentRow(2);
    bool shown = false;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<DesignSpell*>(modal);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        for (int guard = 0; guard < 50 && !dialog->CheckFinished(); ++guard) {
            if (dialog->ProblemWord->text() == QStringLiteral("Sexx")) {
                dialog->ReplacementWord->setText(QStringLiteral("Sex"));
                QTest::mouseClick(dialog->ChangeBtn, Qt::LeftButton);
            } else {
                QTest::mouseClick(dialog->IgnoreBtn, Qt::LeftButton);
            }
        }
        EXPECT_TRUE(dialog->CheckFinished());
        QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    });
    Action("DesignOptionsSpell")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Codebook().VarQuestions[3], "Sex of respondent");
    EXPECT_EQ(Codebook().VarQuestions[4], "Yearly income^^(thousands, before tax)") << "others kept";
    EXPECT_EQ(Codebook().CodebookChanged, -1);
    EXPECT_EQ(DesignWindow().CurrentVariable, 3) << "the variable shown stays";
    EXPECT_EQ(window->DetailQuestion->toPlainText(), QStringLiteral("Sex of respondent"));
}

// System Fonts: OK puts the workspace font on both text views; Cancel
// changes neither the settings nor the views.
TEST_F(DesignDialogs, SystemFontsApplyTheWorkspaceFontOnOkOnly) {
    const QString family = QFontDatabase::families().value(0);
    ASSERT_FALSE(family.isEmpty());
    struct Case {
        bool ok;
        const char* size;
        double expected;
    };
    for (const Case& c : {Case{false, "20", 10}, Case{true, "15", 15}}) {
        SCOPED_TRACE(c.ok);
        Settings().DesignFontSize = 10;
        const double viewerBefore = window->RTFControl->document()->defaultFont().pointSizeF();
        const double pageBefore = window->TXTextControl1->currentCharFormat().font().pointSizeF();
        WhenModalShows([&](QWidget* modal) {
            auto* dialog = qobject_cast<DesignFont*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->WFont->setCurrentText(family);
            dialog->WSize->setEditText(QString::fromLatin1(c.size));
            QTest::mouseClick(c.ok ? dialog->OKButton : dialog->CancelButton, Qt::LeftButton);
        });
        Action("DesignOptionsFont")->trigger();
        EXPECT_DOUBLE_EQ(Settings().DesignFontSize, c.expected);
        EXPECT_DOUBLE_EQ(window->RTFControl->document()->defaultFont().pointSizeF(),
                         c.ok ? c.expected : viewerBefore);
        EXPECT_DOUBLE_EQ(window->TXTextControl1->currentCharFormat().font().pointSizeF(),
                         c.ok ? c.expected : pageBefore);
        if (c.ok) {
            EXPECT_EQ(window->RTFControl->document()->defaultFont().family(), family);
            EXPECT_EQ(window->TXTextControl1->currentCharFormat().font().family(), family);
        }
    }
}

// In page view the compile measures each field's view offset: how far its
// line lies below the first line of its page, plus a seventh of the page
// view's height. Outside page view nothing is measured (0).
TEST_F(DesignDialogs, ViewOffsetsAreMeasuredInPageView) {
    LoadSurvey();
    CopyToForm(QStringLiteral("0"));
    // Eighty lines of text, a field for ID on line 3, another for SEX after
    // the eightieth line (on the second page).
    QTextCursor cursor(window->TXTextControl1->document());
    cursor.movePosition(QTextCursor::End);
    for (int i = 1; i <= 80; ++i) {
        cursor.insertText(QStringLiteral("Line %1").arg(i));
        cursor.insertBlock();
        if (i == 2) {
            window->TXTextControl1->setTextCursor(cursor);
            window->PlaceVariable(1, false);
            cursor = window->TXTextControl1->textCursor();
            cursor.insertBlock();
        }
    }
    window->TXTextControl1->setTextCursor(cursor);
    window->PlaceVariable(3, false);
    const QTextDocument& page = *window->TXTextControl1->document();
    const auto first = FindField(page, window->FindVariableField(1));
    const auto third = FindField(page, window->FindVariableField(3));
    ASSERT_TRUE(first && third);

    // The expected depths from the page's own line height: lines above the
    // field on its page times the height of a line.
    PageSetup setup;
    setup.paperWidth = Settings().PaperWidth;
    setup.paperHeight = Settings().PaperHeight;
    setup.leftMargin = Settings().LeftMargin;
    setup.topMargin = Settings().TopMargin;
    setup.rightMargin = Settings().RightMargin;
    setup.bottomMargin = Settings().BottomMargin;
    const PagedLayout layout(page, setup);
    ASSERT_EQ(layout.PageAt(first->start), 1);
    ASSERT_EQ(layout.PageAt(third->start), 2);
    const double seventh =
        window->TXTextControl1->viewport()->height() * 1440.0 / window->TXTextControl1->logicalDpiY() / 7.0;
    const double line = layout.PlaceOf(page.findBlockByNumber(2).position()).y() -
                        layout.PlaceOf(page.findBlockByNumber(1).position()).y();
    // Lines of page 2 above the field, all of one height (the text typed
    // after the first field).
    const QTextBlock fieldBlock = page.findBlock(third->start);
    const double line2 =
        layout.PlaceOf(fieldBlock.position()).y() - layout.PlaceOf(fieldBlock.previous().position()).y();
    int thirdLines = 0;
    for (QTextBlock b = fieldBlock.previous(); b.isValid() && layout.PageAt(b.position()) == 2;
         b = b.previous())
        ++thirdLines;

    struct Case {
        int view;
        int32_t first;
        int32_t third;
    };
    for (const Case& c :
         {Case{0, 0, 0},
          Case{-1, static_cast<int32_t>(std::lround(layout.PlaceOf(first->start).y() + seventh)),
               static_cast<int32_t>(std::lround(thirdLines * line2 + seventh))}}) {
        SCOPED_TRACE(c.view);
        ClearOffsets();
        Settings().DesignView = static_cast<int16_t>(c.view);
        ASSERT_TRUE(window->SaveForm());
        const FormReadResult read = ReadFormFile(project.File("Survey.frm"));
        ASSERT_EQ(read.Status, FormReadStatus::Ok) << read.Message;
        EXPECT_NEAR(read.Contents.Table.FormFieldViewOffsets[1], c.first, 2);
        EXPECT_NEAR(read.Contents.Table.FormFieldViewOffsets[3], c.third, 2);
        EXPECT_EQ(read.Contents.Table.FormFieldViewOffsets[2], 0) << "no field, no offset";
        EXPECT_GT(read.Contents.Table.FormFieldTops[3], layout.PageHeight()) << "the top counts from page 1";
    }
    EXPECT_GT(line, 0);
    EXPECT_GT(thirdLines, 0);
}

// The form and its compiled page are saved as one change: when the compiled
// page cannot be written the form on disk stays as it was, and the Error box
// says why.
TEST_F(DesignDialogs, TheFormAndItsCompiledPageAreSavedTogether) {
    LoadSurvey();
    CopyToForm(QStringLiteral("1-2"));
    Settings().CompileInDesign = -1;
    ASSERT_TRUE(window->SaveForm());
    const std::string form = project.File("Survey.frm");
    const std::string compiled = project.File("Survey.frc");
    const std::string formBefore = FileContents(form);
    ASSERT_EQ(ReadFormFile(compiled).Status, FormReadStatus::Ok);

    QTextCursor cursor(window->TXTextControl1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("A line added after the save"));
    std::filesystem::remove(compiled);
    std::filesystem::create_directory(compiled);
    EXPECT_FALSE(window->SaveForm());
    EXPECT_EQ(FileContents(form), formBefore);
    EXPECT_EQ(platform.messages.Last().title, "Error");
    EXPECT_EQ(platform.messages.Last().text, "Cannot write \"" + compiled + "\": it is a folder");
    EXPECT_EQ(project.Entries(), (std::vector<std::string>{"Survey.cod", "Survey.frc", "Survey.frm"}));

    std::filesystem::remove(compiled);
    ASSERT_TRUE(window->SaveForm());
    EXPECT_NE(FileContents(form), formBefore);
    EXPECT_EQ(ReadFormFile(compiled).Status, FormReadStatus::Ok);
}

// The paragraph bar shows over the form page only, when asked for, and sets
// the selection's style, size and alignment.
TEST_F(DesignDialogs, TheParagraphBarFormatsTheSelectionOnThePage) {
    LoadSurvey();
    Settings().FormParagraphBar = 0;
    Action("DesignViewParagraphBar")->trigger();
    EXPECT_EQ(Settings().FormParagraphBar, -1);
    EXPECT_FALSE(window->TXButtonBar1->isVisible()) << "the viewer is shown";
    CopyToForm(QStringLiteral("1-2"));
    EXPECT_TRUE(window->TXButtonBar1->isVisible());

    QTextCursor cursor(window->TXTextControl1->document());
    const int at = window->TXTextControl1->toPlainText().indexOf(QStringLiteral("Respondent number"));
    ASSERT_GE(at, 0);
    cursor.setPosition(at);
    cursor.setPosition(at + 10, QTextCursor::KeepAnchor);
    window->TXTextControl1->setTextCursor(cursor);
    window->ParagraphStyle[0]->trigger();
    window->ParagraphStyle[2]->trigger();
    window->ParagraphSize->setEditText(QStringLiteral("16"));
    window->ParagraphSize->lineEdit()->setFocus();
    QTest::keyClick(window->ParagraphSize->lineEdit(), Qt::Key_Return);
    window->ParagraphAlignment[1]->trigger();
    QTextCursor probe(window->TXTextControl1->document());
    probe.setPosition(at + 5);
    EXPECT_TRUE(probe.charFormat().font().bold());
    EXPECT_TRUE(probe.charFormat().font().underline());
    EXPECT_FALSE(probe.charFormat().font().italic());
    EXPECT_DOUBLE_EQ(probe.charFormat().font().pointSizeF(), 16);
    EXPECT_EQ(probe.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    probe.setPosition(at + 12);
    EXPECT_FALSE(probe.charFormat().font().bold()) << "only the selection";
    // The bar shows what is under the caret.
    window->TXTextControl1->setTextCursor(cursor);
    EXPECT_TRUE(window->ParagraphStyle[0]->isChecked());
    EXPECT_EQ(window->ParagraphSize->currentText(), QStringLiteral("16"));
    SaveScreenshot(window, QStringLiteral("design-window-paragraph-bar"));

    // A size that is no size changes nothing.
    window->ParagraphSize->setEditText(QStringLiteral("big"));
    window->ParagraphSize->lineEdit()->setFocus();
    QTest::keyClick(window->ParagraphSize->lineEdit(), Qt::Key_Return);
    probe.setPosition(at + 5);
    EXPECT_DOUBLE_EQ(probe.charFormat().font().pointSizeF(), 16);

    Action("DesignViewParagraphBar")->trigger();
    EXPECT_FALSE(window->TXButtonBar1->isVisible());
}

} // namespace

namespace {

// A click with Alt puts only the chosen variable's field at the caret, with
// Ctrl the whole variable (question and labels too); either way the variable
// after it becomes current, and a variable already on the page is only
// selected there.
TEST_F(DesignDialogs, AltAndCtrlClicksPlaceVariablesOnThePage) {
    LoadSurvey();
    CopyToForm(QStringLiteral("0"));
    struct Case {
        Qt::KeyboardModifier modifier;
        int variable;
        const char* question; // on the page afterwards, or nothing
    };
    for (const Case& c :
         {Case{Qt::AltModifier, 2, nullptr}, Case{Qt::ControlModifier, 3, "Sex of respondent"}}) {
        SCOPED_TRACE(c.variable);
        window->VariableNames->setCurrentRow(c.variable - 1);
        window->TXTextControl1->moveCursor(QTextCursor::End);
        const QPoint end = window->TXTextControl1->cursorRect().center();
        QTest::mouseClick(window->TXTextControl1->viewport(), Qt::LeftButton, c.modifier, end);
        const int id = window->FindVariableField(c.variable);
        EXPECT_GT(id, 0);
        const QString page = window->TXTextControl1->toPlainText();
        EXPECT_EQ(page.indexOf(QStringLiteral("City of residence")), -1) << "Alt places the field only";
        if (c.question) {
            EXPECT_NE(page.indexOf(QString::fromLatin1(c.question)), -1);
        }
        EXPECT_EQ(DesignWindow().CurrentVariable, c.variable + 1);
        EXPECT_FALSE(page.startsWith(QStringLiteral("["))) << "no field starts the page";

        // Again on the same variable: its field is selected, nothing added.
        window->VariableNames->setCurrentRow(c.variable - 1);
        window->TXTextControl1->moveCursor(QTextCursor::End);
        QTest::mouseClick(window->TXTextControl1->viewport(), Qt::LeftButton, c.modifier,
                          window->TXTextControl1->cursorRect().center());
        EXPECT_EQ(window->TXTextControl1->toPlainText(), page);
        const auto field = FindField(*window->TXTextControl1->document(), id);
        ASSERT_TRUE(field.has_value());
        EXPECT_EQ(window->TXTextControl1->textCursor().selectionStart(), field->start);
    }
}

} // namespace

namespace {

// The ruler shows over the form page when asked for; dragging its markers
// indents the paragraph at the caret in sixteenths of an inch, the left
// indent keeping the first line where it was.
TEST_F(DesignDialogs, TheRulerIndentsTheParagraph) {
    LoadSurvey();
    Settings().FormRuler = 0;
    Action("DesignViewRuler")->trigger();
    EXPECT_EQ(Settings().FormRuler, -1);
    EXPECT_FALSE(window->TXRulerBar->isVisible()) << "the viewer is shown";
    CopyToForm(QStringLiteral("1-2"));
    ASSERT_TRUE(window->TXRulerBar->isVisible());

    QTextCursor cursor(window->TXTextControl1->document());
    cursor.setPosition(window->TXTextControl1->toPlainText().indexOf(QStringLiteral("City of residence")));
    window->TXTextControl1->setTextCursor(cursor);
    FormRuler* ruler = window->TXRuler1;
    const double inch = ruler->PixelsPerInch();
    const double before = cursor.blockFormat().leftMargin() + cursor.blockFormat().textIndent();
    EXPECT_EQ(ruler->MarkerX(FormRuler::FirstLine), ruler->OriginX() + std::lround(before));

    struct Case {
        FormRuler::Marker marker;
        double inches; // where it is dropped
        double left;   // left indent afterwards (inches)
        double first;  // first line afterwards (inches from the page's edge)
    };
    const double firstBefore = before / inch;
    for (const Case& c :
         {Case{FormRuler::LeftIndent, 1.0, 1.0, firstBefore}, Case{FormRuler::FirstLine, 0.5, 1.0, 0.5},
          Case{FormRuler::LeftIndent, 0.0, 0.0, 0.5}}) {
        SCOPED_TRACE(c.inches);
        const QPoint from(ruler->MarkerX(c.marker),
                          c.marker == FormRuler::FirstLine ? 3 : ruler->height() - 4);
        // Dropped a pixel off: the marker snaps to the sixteenth.
        const QPoint to(ruler->OriginX() + static_cast<int>(std::lround(c.inches * inch)) + 1, from.y());
        QTest::mousePress(ruler, Qt::LeftButton, {}, from);
        QTest::mouseMove(ruler, to);
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, to);
        const QTextBlockFormat format = window->TXTextControl1->textCursor().blockFormat();
        EXPECT_NEAR(format.leftMargin() / inch, c.left, 1.0 / 32);
        EXPECT_NEAR((format.leftMargin() + format.textIndent()) / inch, c.first, 1.0 / 32);
    }

    // The right indent, measured from the text's right edge.
    const auto drag = [ruler](QPoint from, QPoint to) {
        QTest::mousePress(ruler, Qt::LeftButton, {}, from);
        QTest::mouseMove(ruler, to);
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, to);
    };
    const int foot = ruler->height() - 4;
    EXPECT_EQ(ruler->MarkerX(FormRuler::RightIndent), ruler->TextRightX());
    drag({ruler->MarkerX(FormRuler::RightIndent), foot},
         {ruler->TextRightX() - static_cast<int>(std::lround(inch)) + 1, foot});
    EXPECT_NEAR(window->TXTextControl1->textCursor().blockFormat().rightMargin() / inch, 1.0, 1.0 / 32);
    EXPECT_NEAR(ruler->MarkerX(FormRuler::RightIndent), ruler->TextRightX() - inch, 1.0);

    // Tab stops: a click sets one, a drag moves it, a drag off the ruler removes it.
    const auto tabs = [this, inch] {
        std::vector<double> at;
        for (const QTextOption::Tab& tab :
             window->TXTextControl1->textCursor().blockFormat().tabPositions()) {
            EXPECT_EQ(tab.type, QTextOption::LeftTab);
            at.push_back(std::round(tab.position / inch * 16) / 16);
        }
        std::sort(at.begin(), at.end());
        return at;
    };
    const auto x = [ruler, inch](double inches) {
        return ruler->OriginX() + static_cast<int>(std::lround(inches * inch)) + 1;
    };
    QTest::mouseClick(ruler, Qt::LeftButton, {}, {x(2.0), foot});
    EXPECT_EQ(tabs(), (std::vector<double>{2.0}));
    ASSERT_EQ(ruler->TabXs().size(), 1u);
    drag({ruler->TabXs()[0], foot}, {x(3.0), foot});
    EXPECT_EQ(tabs(), (std::vector<double>{3.0}));
    QTest::mouseClick(ruler, Qt::LeftButton, {}, {x(1.5), foot});
    EXPECT_EQ(tabs(), (std::vector<double>{1.5, 3.0}));
    drag({x(3.0) - 1, foot}, {x(3.0), ruler->height() + 30});
    EXPECT_EQ(tabs(), (std::vector<double>{1.5}));
    SaveScreenshot(window, QStringLiteral("design-window-ruler"));
    Action("DesignViewRuler")->trigger();
    EXPECT_FALSE(window->TXRulerBar->isVisible());
}

} // namespace

namespace {

// A format changed in the detail panel gives the variable's field on the
// page the new width; the field stays the variable's.
TEST_F(DesignDialogs, AFormatChangeResizesTheFieldOnThePage) {
    LoadSurvey();
    CopyToForm(QStringLiteral("3"));
    const int id = window->FindVariableField(3);
    ASSERT_GT(id, 0);
    const QString before = FindField(*window->TXTextControl1->document(), id)->text;
    Action("DesignViewVariable1")->trigger();
    window->VariableNames->setCurrentRow(2);
    window->DetailFormat->setFocus();
    window->DetailFormat->selectAll();
    QTest::keyClicks(window->DetailFormat, "N6");
    QTest::keyClick(window->DetailFormat, Qt::Key_Return);
    ASSERT_EQ(Codebook().VarFormats[3], "N6");
    const auto after = FindField(*window->TXTextControl1->document(), id);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->data, QStringLiteral("3"));
    EXPECT_GT(after->text.size(), before.size())
        << before.toStdString() << " / " << after->text.toStdString();
    EXPECT_EQ(DesignWindow().FormDocumentChanged, -1);
}

} // namespace
