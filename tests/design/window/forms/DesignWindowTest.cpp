/*
 * Drives a shown design window with synthetic keys, mouse clicks and menu actions, then checks the
 * outcome in the widgets, in the shared tables behind Codebook(), Settings() and DesignWindow(),
 * and in the files of the project folder. Message boxes go to the platform doubles, which record
 * them and hand back queued answers, while real modal dialogs are met by a handler passed to
 * WhenModalShows. Both the answer and the handler have to be in place before the command that
 * needs them is triggered. Saving, copying to the form and backing up go on after trigger()
 * returns, so a test waits for Saving() or CopyingToForm() to end before it looks at results. The
 * helpers of the test class type variables, choose them, answer file dialogs, write studies and
 * read saved codebooks back.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include "DesignWindowFixture.h"
#include "WindowTest.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "design/codebook/CodebookObserver.h"
#include "design/codebook/forms/DesignCopyVar.h"
#include "design/window/DesignState.h"
#include "design/window/forms/CodebookSafetyForm.h"
#include "design/window/forms/DesignForm.h"
#include "document/DocumentFields.h"
#include "document/RtfReader.h"
#include "forms/HelpTopics.h"
#include "forms/ReportViewer.h"
#include "forms/WindowDoors.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/FormFile.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// A design window on the settings template, in a home and project folder of its own.
class DesignWindowTest : public DesignWindowFixture<ScopedPlatform> {
protected:
    // Types a name and a format for the variable the panel shows, as a user does.
    void TypeVariable(const QString& name, const QString& format, const QString& question = {},
                      const QString& responses = {}) {
        // The name box is an editable combo box, so keys go to its inner line edit. Selecting the
        // old text first makes the typed name replace it instead of adding to it.
        QLineEdit* nameBox = window->DetailName->lineEdit();
        nameBox->setFocus();
        nameBox->selectAll();
        QTest::keyClicks(nameBox, name);
        window->DetailFormat->setFocus();
        window->DetailFormat->selectAll();
        QTest::keyClicks(window->DetailFormat, format);
        if (!question.isEmpty()) {
            window->DetailQuestion->setFocus();
            const QStringList lines = question.split('\n');
            for (int i = 0; i < lines.size(); ++i) {
                // Return goes between the lines, not after the last one, so the question typed has
                // no trailing line break.
                if (i > 0) QTest::keyClick(window->DetailQuestion, Qt::Key_Return);
                QTest::keyClicks(window->DetailQuestion, lines[i]);
            }
        }
        if (!responses.isEmpty()) {
            window->DetailResponse->setFocus();
            // Unlike the question, each response line is followed by Return. "1=Male\n\n2=Female"
            // splits into three pieces with an empty one in the middle, so Return is pressed three
            // times, twice of them between the two responses.
            for (const QString& line : responses.split('\n')) {
                QTest::keyClicks(window->DetailResponse, line);
                QTest::keyClick(window->DetailResponse, Qt::Key_Return);
            }
        }
        // Moving the focus here makes the box typed in last lose it, and Return then enters the
        // format. Tests read the codebook tables straight after this call, so the typed values
        // have to be taken over by then.
        window->DetailFormat->setFocus();
        QTest::keyClick(window->DetailFormat, Qt::Key_Return);
    }
    // Clicks variable `n` in the list as a user would. Variables count from 1 and list rows from
    // 0, so variable 3 is row 2; the blank entry after the last variable can be chosen in the same
    // way.
    void ChooseVariable(int n) {
        QListWidgetItem* item = window->VariableNames->item(n - 1);
        // A fatal assertion leaves just this helper, not the test that called it, so a missing row
        // shows up as a failure here and the caller still runs on.
        ASSERT_NE(item, nullptr);
        const QRect rect = window->VariableNames->visualItemRect(item);
        // visualItemRect gives viewport coordinates, so the click is sent to the viewport and not
        // to the list widget, whose origin may differ by its frame.
        QTest::mouseClick(window->VariableNames->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Opens the study at `path` and makes its first variable, the ID, N6.
    void OpenAndWidenTheId(const std::string& path) {
        // LoadCodebook takes no path: it works from CodebookPath, which therefore has to be set
        // first.
        Codebook().CodebookPath = path;
        ASSERT_TRUE(window->LoadCodebook());
        ChooseVariable(1);
        window->AltFormat->setFocus();
        window->AltFormat->selectAll();
        QTest::keyClicks(window->AltFormat, "N6");
        QTest::keyClick(window->AltFormat, Qt::Key_Return);
        // Leaves a pending change for the caller to save. Call this helper inside
        // ASSERT_NO_FATAL_FAILURE, because its assertions by themselves end the helper and not the
        // test.
        ASSERT_EQ(Codebook().VarFormats[1], "N6");
    }
    // Answers the next file dialog with `path`.
    static void AnswerFileDialog(const std::string& path) {
        // The handler has to be set before the command that opens the dialog, since a modal dialog
        // keeps that command from returning until something closes it.
        WhenModalShows([path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // "fileNameEdit" is the object name of the line edit in Qt's own widget-based file
            // dialog; a native system dialog would have no such child to find.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QString::fromStdString(path));
            // done() is public in QDialog but protected in QFileDialog, hence the cast; being
            // virtual, it still runs the file dialog's version. Going past accept() also skips
            // Qt's own checks of the name, so a question about replacing a file comes from the
            // program and not from Qt.
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        });
    }
    // Reads the codebook at `path` and returns its tables. ReadCodeBook fills the shared tables,
    // so the open study is copied aside first and put back afterwards; the window's study is the
    // same before and after the call.
    CodebookTables ReadBack(const std::string& path) {
        const CodebookTables saved = Codebook();
        int16_t flag = 0;
        std::string message;
        NewCodeBook();
        ReadCodeBook(0, path, flag, message);
        // A non-fatal check, so that the shared tables are restored below even when the file can't
        // be read. A fatal one would also not compile in a function that returns a value.
        EXPECT_EQ(flag, 0) << message;
        CodebookTables read = Codebook();
        Codebook() = saved;
        return read;
    }
    // Makes a study called `name` from the sample codebook and returns the codebook's path. With
    // empty `dataRecords` no .dat file is written, which gives a study without data.
    std::string WriteStudy(const std::string& name, const std::string& dataRecords) {
        const std::string path =
            project.Write(name + ".cod", FileContents(ORVALIS_FIXTURES "/studies/Sample.cod"));
        if (!dataRecords.empty()) project.Write(name + ".dat", dataRecords);
        return path;
    }
};

} // namespace

// With no study open the list still holds one row, the entry for a new variable, and the detail
// panel stays hidden until a command or a choice brings it up.
TEST_F(DesignWindowTest, StartsEmptyWithTheVariableListAndItsNewEntry) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvalis"));
    EXPECT_EQ(window->VariableNames->count(), 1);
    EXPECT_EQ(window->VariableNames->item(0)->text(), QStringLiteral("1. < New >"));
    EXPECT_EQ(window->DetailName->itemText(0), QStringLiteral("1. "));
    EXPECT_FALSE(window->DetailPanel->isVisible());
    EXPECT_EQ(window->DocumentArea->currentWidget(), window->RTFControl);
    EXPECT_TRUE(window->RTFControl->placeholderText().startsWith(QStringLiteral("No study is open.")));
    // Flags in these tables are integers that hold 0 for no and -1 for yes, so compare with -1 and
    // not with 1.
    EXPECT_EQ(Settings().DesignShowDetail, 0);
    EXPECT_EQ(Settings().SettingsChanged, -1);
    SaveScreenshot(window, QStringLiteral("design-window-empty"));
}

// A new study: variables typed into the detail panel, saved, read back.
TEST_F(DesignWindowTest, ANewStudyIsTypedInAndSaved) {
    Action("DesignViewVariable1")->trigger();
    ASSERT_TRUE(window->DetailPanel->isVisible());
    TypeVariable("AGE", "n3", "How old\nare you?");
    EXPECT_EQ(Codebook().VarCount, 1);
    // The format was typed as "n3" and is stored in upper case.
    EXPECT_EQ(Codebook().VarFormats[1], "N3");
    // The line break typed in the question is stored as a single space.
    EXPECT_EQ(Codebook().VarQuestions[1], "How old are you?");
    EXPECT_EQ(window->VariableNames->count(), 2) << "a blank entry follows the new variable";

    ChooseVariable(2);
    TypeVariable("SEX", "1", "Sex", "1=Male\n\n2=Female");
    EXPECT_EQ(Codebook().VarCount, 2);
    // A bare width is taken as a numeric format: "1" becomes N1.
    EXPECT_EQ(Codebook().VarFormats[2], "N1");
    // Start columns count from 1 and follow from the widths before them: AGE is N3 and fills
    // columns 1 to 3, so SEX starts in column 4.
    EXPECT_EQ(Codebook().VarStartColumns[2], 4);
    EXPECT_EQ(Codebook().VarResponses[2], "1=Male^^2=Female^^");
    // The state is read before the click, so the checks here and after the save hold whichever way
    // the box starts out.
    const bool wasChecked = window->DetailCheck[0]->isChecked();
    QTest::mouseClick(window->DetailCheck[0], Qt::LeftButton);
    EXPECT_EQ(Codebook().VarMissingAllowedFlags[2], wasChecked ? 0 : 1);

    // Names the procedures could not use are refused or made unique.
    ChooseVariable(3);
    TypeVariable("age", "A5");
    // "age" and "AGE" differ in case alone and still count as the same name, so the later variable
    // gets the suffix _2.
    EXPECT_EQ(Codebook().VarNames[3], "age_2");
    ChooseVariable(3);
    window->DetailName->lineEdit()->setFocus();
    window->DetailName->lineEdit()->selectAll();
    QTest::keyClicks(window->DetailName->lineEdit(), "V12");
    // Leaving the name box is what has the typed name checked. V12 is refused with a message and
    // the variable keeps the name it had.
    window->DetailFormat->setFocus();
    EXPECT_EQ(Codebook().VarNames[3], "age_2");
    EXPECT_EQ(platform.messages.Last().title, "Name Error");
    SaveScreenshot(window, QStringLiteral("design-window-detail-panel"));

    const std::string path = project.File("Wave1.cod");
    // A new study has no file yet, so Save asks for a name, and the answer has to be ready before
    // the button is triggered.
    AnswerFileDialog(path);
    window->SaveButton->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    // The title shows the file's base name in upper case and without its extension: Wave1.cod
    // gives WAVE1.
    EXPECT_EQ(window->windowTitle().toStdString(), "Orvalis     Codebook: WAVE1");
    const CodebookTables read = ReadBack(path);
    ASSERT_EQ(read.VarCount, 3);
    EXPECT_EQ(read.VarNames[1], "AGE");
    EXPECT_EQ(read.VarQuestions[1], "How old are you?");
    EXPECT_EQ(read.VarResponses[2], "1=Male^^2=Female^^");
    EXPECT_EQ(read.VarMissingAllowedFlags[2], wasChecked ? 0 : 1);
    EXPECT_EQ(read.VarFormats[3], "A5");
    // Slot 1 of the recent list is the latest study, and saving under a new name puts the study
    // there.
    EXPECT_EQ(Settings().DesignList[1], path);
}

// Save Codebook writes the study's own file without a dialog; Save As asks
// for a name, and asks again before it replaces another codebook.
// Choosing an entry of the Variable box moves to that variable; the entry's
// text is not a name typed for the variable being left.
TEST_F(DesignWindowTest, ChoosingAnEntryOfTheVariableBoxKeepsTheNames) {
    Action("DesignViewVariable1")->trigger();
    TypeVariable("FRUIT", "1", "Which fruit?", "1=Apple\n\n2=Pear");
    ASSERT_EQ(Codebook().VarCount, 1);
    // One entry for FRUIT and one for the blank variable after it.
    ASSERT_EQ(window->DetailName->count(), 2);

    // Through the drop-down as a user opens it: the empty second entry.
    QComboBox* box = window->DetailName;
    box->setFocus();
    box->showPopup();
    // The popup has to be visible before keys are sent to its view, or the choice could be lost.
    ASSERT_TRUE(WaitFor([box] { return box->view()->isVisible(); }, 30000));
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
    EXPECT_EQ(DesignWindow().CurrentVariable, 2);
    EXPECT_EQ(Codebook().VarNames[1], "FRUIT");
    EXPECT_EQ(window->VariableNames->item(0)->text(), QStringLiteral("1. FRUIT"));
    EXPECT_EQ(window->DetailName->itemText(0), QStringLiteral("1. FRUIT"));

    // Typed, then another entry chosen: the typed name goes to the variable typed in.
    box->showPopup();
    ASSERT_TRUE(WaitFor([box] { return box->view()->isVisible(); }, 30000));
    QTest::keyClick(box->view(), Qt::Key_Up);
    QTest::keyClick(box->view(), Qt::Key_Return);
    EXPECT_EQ(DesignWindow().CurrentVariable, 1);
    // The new name is typed without Return and without leaving the box, so it is still pending
    // when the next entry is chosen below.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "APPLE");
    box->showPopup();
    ASSERT_TRUE(WaitFor([box] { return box->view()->isVisible(); }, 30000));
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
    EXPECT_EQ(DesignWindow().CurrentVariable, 2);
    // The pending text goes to variable 1, where it was typed. Variable 2 stays unnamed, and the
    // question of variable 1 shows that the name alone was changed.
    EXPECT_EQ(Codebook().VarNames[1], "APPLE");
    EXPECT_EQ(Codebook().VarNames[2], "");
    EXPECT_EQ(Codebook().VarQuestions[1], "Which fruit?");
    SaveScreenshot(window, QStringLiteral("design-window-variable-box"));
}

// Saves once to the study's own path and then twice to another existing codebook, refusing the
// replacement the first time and agreeing to it the second.
TEST_F(DesignWindowTest, SaveWritesInPlaceAndSaveAsAsksBeforeReplacing) {
    const std::string path = WriteStudy("Survey", "");
    const std::string other = WriteStudy("Other", "");
    const std::string otherBefore = FileContents(other);
    Codebook().CodebookPath = path;
    ASSERT_TRUE(window->LoadCodebook());
    Codebook().VarQuestions[3] = "Asked again"; // not the variable the detail panel shows
    // Writing to the table goes round the window's own editing, so the changed flag is set by hand
    // for Save to have something to do.
    Codebook().CodebookChanged = -1;

    // A dialog would be a fault here: it is closed and noted, never waited on.
    QString unexpected;
    // A modal dialog runs its own event loop inside trigger(), and timers still fire there. That
    // lets this one reject an unexpected dialog that would otherwise hold the test for good.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            unexpected = modal->windowTitle();
            modal->reject();
        }
    });
    closer.start(200);
    Action("DesignFileSaveCodebook")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    // Stopped before the Save As part, whose file dialog is expected and would otherwise be at
    // risk of being rejected by the timer.
    closer.stop();
    EXPECT_EQ(unexpected, QString());
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    // ReadBack puts the open study's tables back afterwards, so the Save As steps below still work
    // on the edited study.
    EXPECT_EQ(ReadBack(path).VarQuestions[3], "Asked again");

    struct Case {
        int answer;
        bool replaced;
    };
    // No has to come before Yes: agreeing replaces the other file and makes it the study's path,
    // after which a refusal could no longer be told from a replacement.
    for (const Case c : {Case{kAnswerNo, false}, Case{kAnswerYes, true}}) {
        SCOPED_TRACE(c.answer);
        Codebook().CodebookChanged = -1;
        platform.messages.QueueAnswer(c.answer);
        AnswerFileDialog(other);
        Action("DesignFileSaveCodebookAs")->trigger();
        ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
        EXPECT_NE(platform.messages.Last().text.find("write over an existing codebook"), std::string::npos);
        // Both studies began as copies of the same sample, so the edited question 3 is what makes
        // the replaced file differ from its earlier bytes.
        EXPECT_EQ(FileContents(other) != otherBefore, c.replaced);
        EXPECT_EQ(Codebook().CodebookPath == other, c.replaced);
    }
}

// Help > Contents and the toolbar's Help open the design window's own page,
// and that page names every item of the window's menus.
TEST_F(DesignWindowTest, HelpOpensThePageThatDescribesTheWindow) {
    for (QAction* help : {Action("DesignHelpContents"), window->HelpButton}) {
        // Cleared on each pass, so the count of one below belongs to the command just triggered.
        platform.help.requests.clear();
        help->trigger();
        ASSERT_EQ(platform.help.requests.size(), 1u);
        EXPECT_EQ(platform.help.requests[0].contextNumber, kDesignWindowHelp);
    }
    EXPECT_EQ(ItemsMissingFromHelpPage(window, QStringLiteral(ORVALIS_SHARE_DIR "/help/10.html")), "");
}

// The sample's second variable is CITY. Inserting at 2 moves it to 3 and leaves a blank variable 2
// as the current one; deleting that blank one moves CITY back to 2.
TEST_F(DesignWindowTest, InsertAndDeleteRenumberTheVariables) {
    Codebook().CodebookPath = WriteStudy("Survey", "");
    ASSERT_TRUE(window->LoadCodebook());
    const int before = Codebook().VarCount;
    ChooseVariable(2);
    window->InsertButton->trigger();
    EXPECT_EQ(Codebook().VarCount, before + 1);
    EXPECT_EQ(Codebook().VarNames[3], "CITY");
    EXPECT_EQ(window->VariableNames->item(1)->text(), QStringLiteral("2. "));
    EXPECT_EQ(DesignWindow().CurrentVariable, 2);
    window->DeleteButton->trigger();
    EXPECT_EQ(Codebook().VarCount, before);
    EXPECT_EQ(Codebook().VarNames[2], "CITY");
    // The variables are back where they began, yet the codebook still counts as changed: the flag
    // records that edits took place, not that the result differs.
    EXPECT_EQ(Codebook().CodebookChanged, -1);
}

// Deleting a variable asks first; the status bar follows the count either way.
TEST_F(DesignWindowTest, DeletingAVariableAsksAndTheStatusBarFollows) {
    Codebook().CodebookPath = WriteStudy("Survey", "");
    ASSERT_TRUE(window->LoadCodebook());
    const int before = Codebook().VarCount;
    const std::string second = Codebook().VarNames[2];
    auto* status = window->statusBar()->findChild<QLabel*>();
    ASSERT_NE(status, nullptr);
    struct Case {
        int answer;
        int count;
    };
    // No comes first because Yes really removes the variable, and the second pass needs it to be
    // there still.
    for (const Case c : {Case{kAnswerNo, before}, Case{kAnswerYes, before - 1}}) {
        SCOPED_TRACE(c.answer);
        ChooseVariable(2);
        platform.messages.QueueAnswer(c.answer);
        window->DeleteButton->trigger();
        EXPECT_EQ(platform.messages.Last().title, "Delete Variable");
        EXPECT_EQ(platform.messages.Last().text, "Delete variable 2 (" + second + ") with its labels?");
        EXPECT_EQ(Codebook().VarCount, c.count);
        // After Yes the third variable has moved down into slot 2, so the name there no longer
        // matches.
        EXPECT_EQ(Codebook().VarNames[2] == second, c.answer == kAnswerNo);
        EXPECT_TRUE(status->text().endsWith(QStringLiteral(": %1 variables").arg(c.count)))
            << status->text().toStdString();
    }
    // The deletion left one variable fewer than at the start, so a single insert brings the status
    // bar back to the first count.
    window->InsertButton->trigger();
    EXPECT_TRUE(status->text().endsWith(QStringLiteral(": %1 variables").arg(before)));
}

// The study's form page: variables placed with Ctrl and Alt clicks, saved as
// form and compiled form, opened again with its fields.
TEST_F(DesignWindowTest, VariablesGoOntoTheFormPageAndTheFormFilesKeepThem) {
    // With this on, saving the form also leaves the compiled form Survey.frc that is read further
    // down.
    Settings().CompileInDesign = -1;
    Codebook().CodebookPath = WriteStudy("Survey", "");
    ASSERT_TRUE(window->LoadCodebook());
    WhenModalShows([](QWidget* modal) {
        auto* dialog = qobject_cast<DesignCopyVar*>(modal);
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->CopySelected, Qt::LeftButton);
        // A range of variable numbers: 1 and 2 get fields, while 3 is left out to be placed by
        // hand later.
        dialog->VariablesToPrint->setText(QStringLiteral("1-2"));
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    Action("DesignOptionsCopyVar")->trigger();
    // The copy goes on after the command returns, so the fields are looked for once it has ended.
    ASSERT_TRUE(WaitFor([&] { return !window->CopyingToForm(); }));
    ASSERT_EQ(window->DocumentArea->currentWidget(), window->TXTextControl1);
    // FindVariableField gives the id of a variable's field, which is above 0, or 0 when the page
    // has none.
    EXPECT_GT(window->FindVariableField(1), 0);
    EXPECT_GT(window->FindVariableField(2), 0);
    EXPECT_EQ(window->FindVariableField(3), 0);

    // Ctrl-click puts the variable chosen in the list at the caret.
    ChooseVariable(3);
    window->TXTextControl1->moveCursor(QTextCursor::End);
    // The click lands where the caret already is, so the field goes in at the end of the page and
    // not inside an earlier one.
    const QPoint end = window->TXTextControl1->cursorRect().center();
    QTest::mouseClick(window->TXTextControl1->viewport(), Qt::LeftButton, Qt::ControlModifier, end);
    EXPECT_GT(window->FindVariableField(3), 0);
    // Typing over a field does not break it.
    const int id = window->FindVariableField(1);
    // The whole field is selected before Delete is pressed. Finding the same id afterwards shows
    // that the field itself survived, not that a new one took its place.
    window->SelectVariableField(id);
    window->TXTextControl1->setFocus();
    QTest::keyClick(window->TXTextControl1, Qt::Key_Delete);
    EXPECT_EQ(window->FindVariableField(1), id);
    SaveScreenshot(window, QStringLiteral("design-window-form-page"));

    // No file dialog is answered for this save: the form goes beside the codebook and takes its
    // base name.
    const std::string form = project.File("Survey.frm");
    window->SaveButton->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    EXPECT_EQ(DesignWindow().FormDocumentChanged, 0);
    const FormReadResult read = ReadFormFile(form);
    ASSERT_EQ(read.Status, FormReadStatus::Ok) << read.Message;
    EXPECT_EQ(read.Contents.Count, Codebook().VarCount);
    EXPECT_EQ(read.Contents.Table.FormFieldLines[1], 1);
    EXPECT_GT(read.Contents.Table.FormFieldWidths[1], 0);
    EXPECT_EQ(read.Contents.Table.FormFieldLines[4], 0) << "a variable without a field";
    const FormReadResult compiled = ReadFormFile(project.File("Survey.frc"));
    ASSERT_EQ(compiled.Status, FormReadStatus::Ok);
    // Both files hold the same field table; the difference checked below is in the page, where the
    // compiled form has the field texts blanked.
    EXPECT_EQ(compiled.Contents.Table, read.Contents.Table);
    QTextDocument page;
    ASSERT_TRUE(ReadRtf(compiled.Contents.PageRtf, page).Ok);
    for (const DocumentField& f : DocumentFields(page))
        EXPECT_TRUE(f.text.trimmed().isEmpty()) << "the compiled page shows blank input areas";

    // A fresh window opens the form with its fields and its codebook.
    window->DesignFileNew();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    // Makes sure the page is empty first, so that fields found after OpenFormFile must have come
    // from the file.
    EXPECT_EQ(window->FindVariableField(1), 0);
    ASSERT_TRUE(window->OpenFormFile(form));
    EXPECT_GT(window->FindVariableField(1), 0);
    EXPECT_GT(window->FindVariableField(3), 0);
    EXPECT_EQ(Codebook().VarNames[1], "ID");
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Orvalis     Workspace: SURVEY.frm     Codebook: SURVEY"));
}

// A study closed and opened again, from the recent list or the Open
// command, comes back with the form page it was saved with.
TEST_F(DesignWindowTest, AReopenedStudyBringsBackItsSavedForm) {
    const std::string path = WriteStudy("Survey", "");
    Codebook().CodebookPath = path;
    ASSERT_TRUE(window->LoadCodebook());
    WhenModalShows([](QWidget* modal) {
        auto* dialog = qobject_cast<DesignCopyVar*>(modal);
        ASSERT_NE(dialog, nullptr);
        // OK is pressed without touching the choices, so the dialog's own defaults decide what is
        // copied; the assertion below makes sure variable 2 was among it.
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    Action("DesignOptionsCopyVar")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->CopyingToForm(); }));
    ASSERT_GT(window->FindVariableField(2), 0);
    window->SaveButton->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    ASSERT_TRUE(PathExists(project.File("Survey.frm")));

    // The same study is brought back in two ways, first through entry 1 of the recent list and
    // then through the Open button and its file dialog.
    for (const bool recentList : {true, false}) {
        SCOPED_TRACE(recentList);
        window->DesignFileNew();
        ASSERT_EQ(window->FindVariableField(2), 0);
        if (recentList) {
            Action("DesignFileRecent1")->trigger();
        } else {
            AnswerFileDialog(path);
            window->OpenButton->trigger();
        }
        EXPECT_EQ(Codebook().CodebookPath, path);
        EXPECT_GT(window->FindVariableField(2), 0);
        EXPECT_EQ(DesignWindow().WorkspaceKind, "frm");
        // Loading a form must not count as an edit, or New in the next pass would find changes to
        // ask about.
        EXPECT_EQ(DesignWindow().FormDocumentChanged, 0);
        EXPECT_EQ(window->windowTitle(),
                  QStringLiteral("Orvalis     Workspace: SURVEY.frm     Codebook: SURVEY"));
    }
}

// The file made here begins with a text header padded to 100 characters and goes on with binary
// data. Opening it must fail with a question, and answering No must leave the file as it was.
TEST_F(DesignWindowTest, AnOlderFormFileIsRefusedWithAnOffer) {
    std::string header = "SURVEY, 0, 100, 12240, 15840, 1000, 1000, 1000, 1000,";
    header.resize(100, ' ');
    // The length is passed to std::string because a literal on its own would end at its first zero
    // byte and add nothing.
    const std::string form = project.Write("Old.frm", header + std::string("\0\0", 2) + "binary page");
    platform.messages.QueueAnswer(kAnswerNo);
    EXPECT_FALSE(window->OpenFormFile(form));
    EXPECT_NE(platform.messages.Last().text.find("Do you want to build a new form from the codebook?"),
              std::string::npos);
    EXPECT_EQ(FileContents(form).substr(0, 6), "SURVEY") << "the old file is left alone";
}

// Opening First and then Second leaves Second in slot 1 and First in slot 2. Choosing slot 2
// reopens First and swaps them, so the list stays in order of last use without a duplicate.
TEST_F(DesignWindowTest, TheRecentListReopensACodebook) {
    const std::string first = WriteStudy("First", "");
    const std::string second = WriteStudy("Second", "");
    Codebook().CodebookPath = first;
    window->LoadCodebook();
    Codebook().CodebookPath = second;
    window->LoadCodebook();
    EXPECT_TRUE(window->RTFControl->placeholderText().isEmpty()) << "a study is open";
    window->DesignFileNew();
    EXPECT_TRUE(window->RTFControl->placeholderText().startsWith(QStringLiteral("No study is open.")));
    QAction* recent = Action("DesignFileRecent2");
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->text().startsWith(QStringLiteral("&2 ")));
    recent->trigger();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvalis     Codebook: FIRST"));
    EXPECT_TRUE(window->RTFControl->placeholderText().isEmpty());
    EXPECT_EQ(Settings().DesignList[1], first);
    EXPECT_EQ(Settings().DesignList[2], second);
}

// A width changed in a study with data: restructured with every value kept,
// or refused, as codebook safety says.
TEST_F(DesignWindowTest, AWidthChangeInAStudyWithDataRestructuresOrRefuses) {
    // A record is 20 characters: ID in 4, SEX in 1, a blank INCOME in 3 and CITY in 12, followed
    // by a carriage return and line feed. One 0x1A byte ends the file. CITY is last here although
    // it is the second variable, which matters for the rewritten layout below.
    const std::string data = std::string("   1") + "1" + "   " + "Springfield " + "\r\n" + "  12" + "2" +
                             "   " + "Shelbyville " + "\r\n\x1a";
    const std::string path = WriteStudy("Survey", data);
    const std::string original = FileContents(project.File("Survey.dat"));

    Settings().CodebookSafety = 0;
    Codebook().CodebookPath = path;
    ASSERT_TRUE(window->LoadCodebook());
    EXPECT_FALSE(window->InsertButton->isEnabled()) << "codebook safety locks the structure";
    ChooseVariable(1);
    window->AltFormat->setFocus();
    window->AltFormat->selectAll();
    QTest::keyClicks(window->AltFormat, "N6");
    QTest::keyClick(window->AltFormat, Qt::Key_Return);
    // The new width is accepted in the panel even while the structure is locked; it is the save
    // that refuses it.
    EXPECT_EQ(Codebook().VarFormats[1], "N6");
    window->SaveButton->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    EXPECT_EQ(platform.messages.Last().title, "Codebook & Data File Adjustment");
    EXPECT_EQ(FileContents(project.File("Survey.dat")), original);
    // The refused save leaves the change pending, so the same edit can be saved again once the
    // setting allows it.
    EXPECT_EQ(Codebook().CodebookChanged, -1);

    // Codebook Safety: adjust the data file automatically.
    WhenModalShows([](QWidget* modal) {
        auto* dialog = qobject_cast<CodebookSafetyForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        SaveScreenshot(dialog, QStringLiteral("codebook-safety"));
        // The index of the option chosen is the value that ends up in Settings().CodebookSafety,
        // here 2.
        QTest::mouseClick(dialog->CodebookSafetySelection[2], Qt::LeftButton);
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    Action("DesignFormatCodebookSafety")->trigger();
    EXPECT_EQ(Settings().CodebookSafety, 2);
    EXPECT_TRUE(window->InsertButton->isEnabled());
    window->SaveButton->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    // Widening ID from 4 to 6 takes each record from 20 to 22 characters: 6 for ID, 12 for CITY, 1
    // for SEX and 3 for INCOME. The closing 0x1A byte is kept.
    const std::string rewritten = FileContents(project.File("Survey.dat"));
    // ID now six wide and right-justified; every other field kept character for character.
    // Laid out in variable order: ID, CITY, SEX, INCOME.
    EXPECT_EQ(rewritten, std::string("     1") + "Springfield " + "1" + "   " + "\r\n" + "    12" +
                             "Shelbyville " + "2" + "   " + "\r\n\x1a");
    const CodebookTables read = ReadBack(path);
    EXPECT_EQ(read.VarFormats[1], "N6");
    // ID now fills columns 1 to 6, so CITY starts in column 7.
    EXPECT_EQ(read.VarStartColumns[2], 7);
}

// Closes the same edited study twice. Cancel keeps the window open with its change pending; No
// then closes it and leaves the codebook file as it was.
TEST_F(DesignWindowTest, ExitAsksAboutChangesAndHonoursCancel) {
    const std::string path = WriteStudy("Survey", "");
    Codebook().CodebookPath = path;
    ASSERT_TRUE(window->LoadCodebook());
    const std::string before = FileContents(path);
    ChooseVariable(2);
    window->DetailQuestion->setFocus();
    QTest::keyClicks(window->DetailQuestion, " (edited)");
    // The question is taken into the tables when its box loses the focus, so the focus is moved
    // before the changed flag is checked.
    window->DetailFormat->setFocus();
    ASSERT_EQ(Codebook().CodebookChanged, -1);

    platform.messages.QueueAnswer(kAnswerCancel);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(platform.messages.Last().text, "Codebook has changed!\r\nDo you want to save the changes?");

    platform.messages.QueueAnswer(kAnswerNo);
    // A marker value that is looked for in the settings file afterwards: closing writes the
    // settings even when the codebook changes are thrown away.
    Settings().ViewMode = 7;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(FileContents(path), before) << "No saves nothing";
    EXPECT_NE(FileContents(SettingsFilePath()).find("\r\nViewMode = 7 \r\n"), std::string::npos);
}

// Yes to the save question saves on the window's worker: the close waits
// for the save and happens once it has gone through.
TEST_F(DesignWindowTest, ExitWithYesSavesFirst) {
    const std::string path = WriteStudy("Survey", "");
    Codebook().CodebookPath = path;
    ASSERT_TRUE(window->LoadCodebook());
    ChooseVariable(1);
    window->DetailQuestion->setFocus();
    window->DetailQuestion->selectAll();
    QTest::keyClicks(window->DetailQuestion, "Respondent id");
    window->DetailFormat->setFocus();
    platform.messages.QueueAnswer(kAnswerYes);
    // close() reports false although the answer was Yes, because this close is turned down while
    // the save runs and the window closes by itself later.
    EXPECT_FALSE(window->close()) << "the window closes after the save";
    EXPECT_TRUE(window->Saving()) << "the save runs on the worker";
    // Waits for the window to disappear and not just for the save to end, since the closing that
    // follows the save is what is being tested.
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 60000));
    EXPECT_FALSE(window->Saving());
    EXPECT_EQ(ReadBack(path).VarQuestions[1], "Respondent id");
}

// The save that Yes starts (here rewriting the study's data file) runs on
// the window's worker and the command that asked goes on once it has gone
// through; a save that does not go through (refused, or the data files'
// question cancelled) keeps the changes and the command does not go on.
TEST_F(DesignWindowTest, YesSavesOnTheWorkerThenTheCommandGoesOn) {
    const std::string data = std::string("   1") + "1" + "   " + "Springfield " + "\r\n" + "  12" + "2" +
                             "   " + "Shelbyville " + "\r\n\x1a";
    const std::string path = WriteStudy("Survey", data);

    // Refused by codebook safety: nothing is saved and New does not happen.
    Settings().CodebookSafety = 0;
    // The wrapper stops the test if the helper fails; otherwise the rest would run without the
    // pending N6 change it relies on.
    ASSERT_NO_FATAL_FAILURE(OpenAndWidenTheId(path));
    platform.messages.QueueAnswer(kAnswerYes);
    Action("DesignFileClose")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    EXPECT_EQ(platform.messages.Last().title, "Codebook & Data File Adjustment");
    EXPECT_EQ(Codebook().VarFormats[1], "N6") << "the study stays open with its change";
    EXPECT_EQ(Codebook().CodebookChanged, -1);
    EXPECT_EQ(FileContents(project.File("Survey.dat")), data);

    // The data files' question cancelled on the worker's behalf: the same.
    Settings().CodebookSafety = 3;
    // Puts the window doors back when the test's scope ends, also when a failed assertion leaves
    // it early, so that the replaced door can't reach later tests.
    struct DoorsBack {
        WindowDoorTable saved = Doors();
        ~DoorsBack() { Doors() = saved; }
    } doorsBack;
    // With safety set to 3, the save asks through this door which data files to adjust. An empty
    // optional stands for a cancelled question, which is not the same as a list with no files in
    // it.
    Doors().DataFilesToAdjust = [](QWidget*, const std::string&) -> std::optional<std::vector<std::string>> {
        return std::nullopt;
    };
    platform.messages.QueueAnswer(kAnswerYes);
    Action("DesignFileClose")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    EXPECT_EQ(platform.messages.Last().text, "The changes to the codebook have NOT been saved.");
    EXPECT_EQ(Codebook().VarFormats[1], "N6");
    EXPECT_EQ(FileContents(project.File("Survey.dat")), data);

    // Adjusted: the save runs on the worker, then the study is closed.
    Settings().CodebookSafety = 2;
    // The N6 change is still the one made at the start, since neither of the two failed saves
    // dropped it.
    platform.messages.QueueAnswer(kAnswerYes);
    Action("DesignFileClose")->trigger();
    // Checked straight after the command returns, with no waiting in between: the save has to be
    // under way and the study still open at this point.
    ASSERT_TRUE(window->Saving()) << "the command returned only after the save";
    EXPECT_GT(Codebook().VarCount, 0) << "the study is closed after the save";
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    EXPECT_EQ(Codebook().VarCount, 0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvalis"));
    EXPECT_EQ(FileContents(project.File("Survey.dat")).substr(0, 6), "     1");
    // The shared tables are empty by now, so this width can only have come from the saved file.
    EXPECT_EQ(ReadBack(path).VarFormats[1], "N6");
}

// A save that rewrites the data files the user chose: its "Please Wait"
// window (with Stop) has closed before the closing message shows.
TEST_F(DesignWindowTest, TheSavesProgressWindowClosesBeforeItsClosingMessage) {
    const std::string data = std::string("   1") + "1" + "   " + "Springfield " + "\r\n\x1a";
    ASSERT_NO_FATAL_FAILURE(OpenAndWidenTheId(WriteStudy("Survey", data)));
    Settings().CodebookSafety = 3;
    struct DoorsBack {
        WindowDoorTable saved = Doors();
        ~DoorsBack() { Doors() = saved; }
    } doorsBack;
    // Answers the question with the study's own data file, as if the user had chosen that one
    // alone.
    Doors().DataFilesToAdjust = [](QWidget*, const std::string& studyData) {
        return std::optional<std::vector<std::string>>(std::vector<std::string>{studyData});
    };
    // Created before the save starts, so that it is already there when the progress window comes
    // up.
    ProgressWindowWitness witness;
    window->SaveButton->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    EXPECT_EQ(FileContents(project.File("Survey.dat")).substr(0, 6), "     1");
    ExpectOneMessageAfterTheProgressWindow(
        witness, "Operation successful!\r\n\r\nThe codebook and data file(s) have been adjusted.");
}

// A text file opened as a workspace is edited and saved to its own path, with no codebook open and
// no second file dialog.
TEST_F(DesignWindowTest, WorkspaceFilesOpenInTheViewerAndSaveInPlace) {
    const std::string notes = project.Write("notes.txt", "first line\r\nsecond line\r\n");
    WhenModalShows([notes](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(notes));
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
    Action("OpenWorkspace9")->trigger();
    EXPECT_EQ(window->DocumentArea->currentWidget(), window->RTFControl);
    // The base name is in upper case but the extension keeps its case, so notes.txt shows as
    // NOTES.txt.
    EXPECT_EQ(window->windowTitle().toStdString(), "Orvalis     Workspace: NOTES.txt");
    window->RTFControl->moveCursor(QTextCursor::End);
    window->RTFControl->setFocus();
    QTest::keyClicks(window->RTFControl, "third");
    EXPECT_EQ(DesignWindow().FormDocumentChanged, -1);
    window->SaveButton->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    // The line ends are still carriage return and line feed after the trip through the editor. The
    // text ended with a line break, so the typed word stands on a line of its own, and nothing is
    // added after it.
    EXPECT_EQ(FileContents(notes), "first line\r\nsecond line\r\nthird");
    EXPECT_EQ(DesignWindow().FormDocumentChanged, 0);
    SaveScreenshot(window, QStringLiteral("design-window-workspace"));
}

TEST_F(DesignWindowTest, AnUnnamedVariableTakesItsNameFromTheViewerSelection) {
    const std::string notes = project.Write("questions.txt", "Age (years)\r\n");
    WhenModalShows([notes](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(notes));
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
    Action("OpenWorkspace9")->trigger();
    QTextCursor line = window->RTFControl->textCursor();
    line.movePosition(QTextCursor::Start);
    // Selects from the start to the end of the first line. The line break is outside the block, so
    // it can't become part of the name.
    line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    window->RTFControl->setTextCursor(line);
    Action("DesignViewVariable1")->trigger();
    // Focus events reach a widget while its window is active, and it is the name box receiving the
    // focus that takes over the selection. The window is therefore made active again first.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->DetailName->setFocus();
    // Each character a name can't hold becomes its own underscore: the space and the opening
    // bracket give two in a row, and the closing bracket gives the last one.
    EXPECT_EQ(Codebook().VarNames[1], "Age__years_");
    EXPECT_FALSE(window->RTFControl->textCursor().hasSelection());
    EXPECT_EQ(Codebook().CodebookChanged, -1);
}

TEST_F(DesignWindowTest, ServerMenuListsProfilesAndOpensServerSetup) {
    Settings().HistoryLimit = 10;
    // A profile is one string with its fields separated by bars. The first field is the name the
    // menu shows, and slots count from 1.
    Settings().FTPList[1] = "first.org|ftp.first.org|ann|x|-|-|0|a|b|c|d|0|e|25";
    Settings().FTPList[2] = "second.net|ftp.second.net|bob|y|-|-|0|a|b|c|d|0|e|25";
    QMenu* server = nullptr;
    for (QAction* a : window->menuBar()->actions())
        if (a->text() == QStringLiteral("&Server")) server = a->menu();
    ASSERT_NE(server, nullptr);
    // The submenu is filled as the Server menu is about to drop down. The test doesn't open the
    // menu, so it sends the signal itself.
    emit server->aboutToShow();
    auto* ftp = window->findChild<QMenu*>(QStringLiteral("FTP"));
    ASSERT_NE(ftp, nullptr);
    QStringList items;
    for (QAction* a : ftp->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"&Orvalis", "-", "&first.org", "&second.net"}));
    // Opening the second profile makes it the first, then opens the file
    // manager (another window's door) on the first profile's server.
    const WindowDoorTable doors = Doors();
    int opened = 0;
    // Starts as true so that the false expected at the end proves the door was called with that
    // value.
    bool hosting = true;
    Doors().FtpFileManager = [&](QWidget*, bool onHosting, const std::string&) {
        ++opened;
        hosting = onHosting;
        // Checked inside the door, because the profile must already have moved to slot 1 by the
        // time the file manager opens.
        EXPECT_EQ(Settings().FTPList[1].substr(0, 10), "second.net");
    };
    // Action 3 is second.net: the hosting entry is 0, the separator 1 and first.org 2.
    ftp->actions()[3]->trigger();
    // The replacement door refers to local variables of this test, so the saved table has to be
    // back before they go out of scope.
    Doors() = doors;
    EXPECT_EQ(Settings().FTPList[1].substr(0, 10), "second.net");
    EXPECT_EQ(Settings().FTPList[2].substr(0, 9), "first.org");
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(hosting);

    // A profile deleted in Server Setup is gone at the next drop-down.
    QString caption;
    WhenModalShows([&](QWidget* modal) {
        caption = modal->windowTitle();
        // Slot 2 holds first.org since the reordering above. Clearing it while the dialog is open
        // stands in for deleting the profile there.
        Settings().FTPList[2].clear();
        modal->close();
    });
    Action("mnuServerSetup")->trigger();
    EXPECT_EQ(caption, QStringLiteral("Server Setup"));
    emit server->aboutToShow();
    // What is left is the hosting entry, the separator and second.net. The menu is rebuilt on each
    // drop-down, not added to.
    EXPECT_EQ(ftp->actions().size(), 3);
}

TEST_F(DesignWindowTest, BackupCopiesTheProjectFolder) {
    Codebook().CodebookPath = WriteStudy("Survey", "   1\r\n");
    ASSERT_TRUE(window->LoadCodebook());
    // A fixed clock makes the suggested folder name predictable; the name is built from the month,
    // the day and the year in that order.
    platform.clock.Set(LocalDateTime{CivilDate{2024, 3, 13}, 9, 0, 0});
    WhenModalShows([](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->textValue(), QStringLiteral("Backup-03-13-2024"));
        input->accept();
    });
    Action("DataBackup")->trigger();
    // Saving() also reports a running backup, so the same wait serves for both.
    EXPECT_TRUE(window->Saving()) << "the copy runs on the window's worker";
    ASSERT_TRUE(WaitFor([&] { return !window->Saving(); }, 60000));
    EXPECT_EQ(platform.messages.Last().title, "Backup Complete");
    EXPECT_EQ(FileContents(project.File("Backup-03-13-2024/Survey.dat")), "   1\r\n");
    EXPECT_TRUE(PathExists(project.File("Backup-03-13-2024/Orvalis.ini")));
}

TEST_F(DesignWindowTest, FixVariableNamesMakesHtmlNames) {
    NewCodeBook();
    Codebook().VarCount = 3;
    Codebook().VarNames[1] = "age group";
    Codebook().VarNames[2] = "";
    Codebook().VarNames[3] = "Q.1";
    for (int i = 1; i <= 3; ++i)
        Codebook().VarFormats[i] = "N1";
    // The tables were filled directly, so the list has to be brought into line with them before
    // the names are fixed.
    window->RefreshVariableNames();
    window->FixVariableNames();
    // The space in "age group" and the dot in "Q.1" each become an underscore, while an empty name
    // is replaced by Var and the variable's own number, here Var2.
    EXPECT_EQ(window->VariableNames->item(0)->text(), QStringLiteral("1. age_group"));
    EXPECT_EQ(window->VariableNames->item(1)->text(), QStringLiteral("2. Var2"));
    EXPECT_EQ(window->VariableNames->item(2)->text(), QStringLiteral("3. Q_1"));
}

// Design > E-Mail Survey writes Email.txt in the project folder and shows it;
// without a saved codebook it says so.
TEST_F(DesignWindowTest, EmailSurveyWritesAndShowsTheQuestionnaire) {
    // Run first with no study open: the command stops at its message, so neither an answer nor a
    // dialog handler is needed yet.
    Action("DesignPlainTextEmail")->trigger();
    EXPECT_EQ(platform.messages.Last().text, "There are no variables.");
    Codebook().CodebookPath = WriteStudy("Survey", "");
    ASSERT_TRUE(window->LoadCodebook());
    platform.messages.QueueAnswer(kAnswerYes);
    QString shown;
    WhenModalShows([&](QWidget* modal) {
        auto* viewer = qobject_cast<ReportViewer*>(modal);
        ASSERT_NE(viewer, nullptr);
        shown = viewer->TextBox()->toPlainText();
        SaveScreenshot(viewer, QStringLiteral("design-email-survey"));
        // Closing the viewer lets the command return, since the modal viewer holds it until then.
        viewer->reject();
    });
    Action("DesignPlainTextEmail")->trigger();
    EXPECT_EQ(platform.messages.Last().title, "E-Mail Survey");
    const std::string text = FileContents(project.File("Email.txt"));
    // The file opens with a rule of 59 hyphens on a line of its own, and the questions further
    // down are numbered from 1.
    EXPECT_TRUE(text.starts_with(std::string(59, '-') + "\r\nPlease click the REPLY BUTTON")) << text;
    EXPECT_NE(text.find("\r\n1. "), std::string::npos);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("-----")));
}
