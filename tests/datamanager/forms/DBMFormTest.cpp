#include "datamanager/forms/DBMForm.h"
#include "forms/HelpTopics.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "WindowTest.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "datamanager/StudyFixture.h"
#include "datamanager/forms/DBMDialogs.h"
#include "datamanager/forms/FormPageCompiler.h"
#include "document/PageLayout.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/DataRecords.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"
#include "support/state/ProgramState.h"

namespace {

using namespace dmtest;

// Another copy of the program holding a lock on a data file: the write lock
// on the data, or the open mark taken as a compaction takes it.
class OtherCopy {
public:
    explicit OtherCopy(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~OtherCopy() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool LockData() { return Set(F_WRLCK, 0, kDataWriteLockLength); }
    // The block that holds a record, as a copy writing it locks it.
    bool LockRecord(int32_t number, int32_t recordLength) {
        const int64_t offset = int64_t{number - 1} * recordLength;
        return Set(F_WRLCK, offset / kDataBlockSize * kDataBlockSize, kDataBlockSize);
    }
    bool LockOpenMark() { return Set(F_WRLCK, kDataOpenMarkOffset, 1); }
    void Release() {
        Set(F_UNLCK, 0, kDataWriteLockLength);
        Set(F_UNLCK, kDataOpenMarkOffset, 1);
    }

private:
    bool Set(short type, int64_t start, int64_t length) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(start);
        lock.l_len = static_cast<off_t>(length);
        return fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    int fd_;
};

// The label of the job's progress window once it reads `text`.
bool ProgressSays(QWidget* window, const QString& text) {
    return WaitFor([&] {
        auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("TaskProgress"));
        return progress != nullptr && progress->isVisible() && progress->labelText() == text;
    });
}

void ClickStop(QWidget* window) {
    auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("TaskProgress"));
    ASSERT_NE(progress, nullptr);
    auto* stop = progress->findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    QTest::mouseClick(stop, Qt::LeftButton);
}

const QString kWaitingText = QStringLiteral("Waiting for another user to finish with the data file...");

std::string FileContents(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

// The sample form with `gap` empty paragraphs after every line, in normal
// (0) or page (1) view.
FormFileContent LongForm(int viewMode, int gap) {
    FormFileContent form = SampleForm("Survey", SampleVariables());
    form.header.replace(0, 9, "Survey," + std::to_string(viewMode) + ",");
    std::string pars;
    for (int k = 0; k <= gap; ++k)
        pars += "\\par";
    std::string page;
    for (size_t at = 0; at < form.page.size();) {
        const size_t found = form.page.find("\\par ", at);
        if (found == std::string::npos) {
            page += form.page.substr(at);
            break;
        }
        page += form.page.substr(at, found - at) + pars + " ";
        at = found + 5;
    }
    form.page = page;
    return form;
}

class DataManagerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        Settings().HistoryLimit = 4;
        Settings().CurrentFieldForeColor = 0;
        Settings().CurrentFieldBackColor = 0xC0FFFF;
        Settings().OtherFieldForeColor = 0x800000;
        Settings().OtherFieldBackColor = 0xF0F0F0;
        Settings().OtherFieldShowBorder = 1;
        Settings().CenterOffset = 500;
        Settings().ToolBar = 1;
        dir.Write("Survey.cod", CodebookText(SampleVariables()));
        dir.Write("Survey.frm", FakeFormFiles::Serialize(SampleForm("Survey", SampleVariables())));
        window = std::make_unique<DBMForm>(&files);
        window->resize(900, 620);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        window.reset();
        ResetProgramState();
    }
    std::string DataPath() const { return dir.File("Survey.dat"); }
    // Opens `path` as the Open command does and waits for the open's end.
    static bool Open(DBMForm& w, const std::string& path) {
        if (!w.OpenDataFile(path)) return false;
        return WaitFor([&] { return !w.Opening(); }) && w.Session.IsOpen();
    }
    // Pixels of the page view per twip of the form at the zoom in force (the
    // page is laid out for a whole number of dots per inch, 96 at 100 %).
    static double Scale() { return (96 * Settings().ZoomFactor / 100) / 96.0 / 15.0; }
    void UseForm(const FormFileContent& form) { dir.Write("Survey.frm", FakeFormFiles::Serialize(form)); }

    void Type(const QString& text) {
        QTest::keyClicks(window->InputControl, text);
        QApplication::processEvents();
    }
    void Press(Qt::Key key) {
        QTest::keyClick(window->InputControl, key);
        QApplication::processEvents();
    }
    // The queued automatic advance runs.
    void Settle() {
        for (int k = 0; k < 3; ++k)
            QApplication::processEvents();
    }

    ScopedPlatform platform;
    TempDir dir;
    FakeFormFiles files;
    std::unique_ptr<DBMForm> window;
};

TEST_F(DataManagerWindow, CompilesTheFormAndPlacesTheFields) {
    FormPageCompiler compiler;
    FormFileContent form = SampleForm("Survey", SampleVariables());
    form.fields.assign(7, FormField{});
    int16_t errorFlag = 0;
    std::string message;
    ReadCodeBook(0, dir.File("Survey.cod"), errorFlag, message);
    ASSERT_EQ(errorFlag, 0) << message;
    std::string error;
    ASSERT_TRUE(compiler.Compile(Codebook(), form, error)) << error;
    EXPECT_EQ(form.fields[4].lines, 0); // HIDDEN has no field
    int lastTop = 0;
    for (int v : {1, 2, 3, 4, 6, 7}) {
        const FormField& f = form.fields[static_cast<size_t>(v - 1)];
        EXPECT_EQ(f.lines, 1) << v;
        EXPECT_GT(f.top, lastTop) << v; // one field per line, downwards
        lastTop = f.top;
        EXPECT_GT(f.width, 0);
        EXPECT_EQ(f.fontSize, 10);
    }
    // Wider variables get wider fields: NAME (A10) more than SEX (N1).
    EXPECT_GT(form.fields[3].width, form.fields[1].width);
    // The page keeps its fields, now blank.
    EXPECT_NE(form.page.find("ORVFIELD"), std::string::npos);
    EXPECT_EQ(form.page.find("____"), std::string::npos);
    EXPECT_EQ(MakeFieldBlank(Codebook(), 4), std::string(26, ' '));
    EXPECT_EQ(MakeFieldBlank(Codebook(), 2), std::string(3, ' '));
}

TEST_F(DataManagerWindow, KeysRecordsAsAUserWould) {
    ASSERT_TRUE(Open(*window, DataPath()));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Data File:  SURVEY"));
    EXPECT_TRUE(window->InputControl->isVisible());
    EXPECT_EQ(window->Session.CurrentField, 1);
    SaveScreenshot(window.get(), QStringLiteral("datamanager-new-record"));

    // ID: not full, Enter moves on.
    Type("12");
    Press(Qt::Key_Return);
    EXPECT_EQ(window->Session.CurrentField, 2);
    // SEX: one character fills the box and advances by itself.
    Type("1");
    Settle();
    EXPECT_EQ(window->Session.CurrentField, 3);
    // Q3 = 2 skips NAME and goes to Q6.
    Type("2");
    Settle();
    EXPECT_EQ(window->Session.CurrentField, 6);
    // A refused value: the question, No keeps the box on Q6.
    platform.messages.QueueAnswer(kAnswerNo);
    Type("7");
    Press(Qt::Key_Tab);
    EXPECT_EQ(platform.messages.Last().text, "7 is not valid.\r\n\r\nAccept invalid data?");
    EXPECT_EQ(window->Session.CurrentField, 6);
    EXPECT_TRUE(window->InputControl->hasSelectedText());
    Type("4");
    Press(Qt::Key_Tab);
    EXPECT_EQ(window->Session.CurrentField, 7);
    // Up returns along the skip to Q3.
    Press(Qt::Key_Up);
    Press(Qt::Key_Up);
    EXPECT_EQ(window->Session.CurrentField, 3);
    Press(Qt::Key_Tab);
    EXPECT_EQ(window->Session.CurrentField, 6);
    Press(Qt::Key_Tab);
    Type("ab");
    // Past the last field without automatic record advance: a beep.
    int beeps = window->BeepCount;
    Press(Qt::Key_Return);
    EXPECT_EQ(window->BeepCount, beeps + 1);
    EXPECT_EQ(window->Session.CurrentField, 7);
    // Letters in a numeric field are refused with a beep.
    window->Session.CurrentField = 1;
    window->GoToField();
    beeps = window->BeepCount;
    Type("x");
    EXPECT_EQ(window->BeepCount, beeps + 1);
    EXPECT_EQ(window->InputControl->text(), QStringLiteral("12"));
    SaveScreenshot(window.get(), QStringLiteral("datamanager-keying"));

    QTest::mouseClick(window->NewRecButton, Qt::LeftButton);
    EXPECT_EQ(window->Session.CurrentRecord, 2);
    EXPECT_EQ(window->RecNum->text(), QStringLiteral("2"));
    Type("7");
    Press(Qt::Key_Return);
    Type("2");
    Settle();
    Press(Qt::Key_Return); // blank Q3: skips to Q6 as well
    EXPECT_EQ(window->Session.CurrentField, 6);
    // A click on NAME's label moves the box there; it takes capitals only.
    window->Contents_Click(4);
    EXPECT_EQ(window->Session.CurrentField, 4);
    Type("Smith");
    EXPECT_EQ(window->InputControl->text(), QStringLiteral("SMITH"));
    Press(Qt::Key_Return);
    Type("9");
    Press(Qt::Key_PageUp); // stores record 2, shows record 1
    EXPECT_EQ(window->Session.CurrentRecord, 1);
    EXPECT_EQ(window->Contents[4]->text(), QString());
    EXPECT_EQ(window->Contents[1]->text(), QStringLiteral("12"));

    // Expected from the keyed values alone, column by column.
    EXPECT_EQ(Records(DataPath()),
              (std::vector<std::string>{SampleRecord("12", "1", "2", "", "", " 4", "ab"),
                                        SampleRecord("7", "2", "", "SMITH", "", "9", "")}));
}

// Opening reads the form and the codebook on the window's worker: the call
// returns at once with the window handling events, the form dialog the
// reading needs is shown on the window's thread while the worker waits, a
// slow open shows its progress window, Stop opens nothing and writes nothing,
// and an open left to run shows the first record.
TEST_F(DataManagerWindow, OpenReadsOnTheWorkerAndAStoppedOpenOpensNothing) {
    const std::string data = DataOf({SampleRecord("1", "1", "1", "SMITH", "", "5", "A")});
    dir.Write("Survey.dat", data);
    // No form beside the data file: the reading asks for one.
    const std::string form = FileContents(dir.File("Survey.frm"));
    std::filesystem::remove(dir.File("Survey.frm"));
    dir.Write("Other.frm", form);
    int ticksWhileOpening = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (window->Opening()) ++ticksWhileOpening;
    });
    timer.start();
    bool stop = true;
    bool askedOnWindowThread = false;
    bool progressShown = false;
    window->ChooseForm = [&](const std::string&, std::string& chosen) {
        askedOnWindowThread = QThread::currentThread() == qApp->thread() && window->Opening();
        if (stop) {
            window->StopOpening();
        } else {
            // The worker waits on the answer: its progress window comes up.
            QTest::qWait(700);
            auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("TaskProgress"));
            progressShown = progress != nullptr && progress->isVisible();
            if (progressShown) SaveScreenshot(window.get(), QStringLiteral("datamanager-opening"));
        }
        chosen = dir.File("Other.frm");
        return true;
    };
    const size_t messages = platform.messages.Shown().size();

    ASSERT_TRUE(window->OpenDataFile(DataPath()));
    ASSERT_TRUE(window->Opening()) << "the call returned only after the open";
    EXPECT_FALSE(window->OpenDataFile(DataPath())) << "one open at a time";
    ASSERT_TRUE(WaitFor([&] { return !window->Opening(); }));
    EXPECT_TRUE(askedOnWindowThread);
    EXPECT_GT(ticksWhileOpening, 0);
    EXPECT_FALSE(window->Session.IsOpen());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Data Manager"));
    EXPECT_EQ(platform.messages.Shown().size(), messages) << "a stopped open says nothing";
    EXPECT_EQ(FileContents(DataPath()), data);
    EXPECT_FALSE(PathExists(dir.File("Other.frc")));
    EXPECT_EQ(Codebook().VarCount, 0) << "the codebook read is not taken";

    stop = false;
    askedOnWindowThread = false;
    ASSERT_TRUE(window->OpenDataFile(DataPath()));
    ASSERT_TRUE(WaitFor([&] { return !window->Opening(); }));
    EXPECT_TRUE(askedOnWindowThread);
    EXPECT_TRUE(progressShown);
    ASSERT_TRUE(window->Session.IsOpen());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Data File:  SURVEY"));
    EXPECT_EQ(window->Session.FormPath, dir.File("Other.frm"));
    EXPECT_EQ(window->Session.Contents[4].substr(0, 5), "SMITH");
    EXPECT_TRUE(window->InputControl->isVisible());
    EXPECT_EQ(FileContents(DataPath()), data);
}

TEST_F(DataManagerWindow, NavigatesFindsGoesToDeletesAndRekeys) {
    dir.Write("Survey.dat", DataOf({SampleRecord("1", "1", "1", "SMITH,JOHN", "", "5", "A"),
                                    SampleRecord("2", "2", "1", "JONES", "", "15", "B"),
                                    SampleRecord("3", "1", "1", "BROWN", "", "3", "C")}));
    ASSERT_TRUE(Open(*window, DataPath()));
    Press(Qt::Key_PageDown);
    EXPECT_EQ(window->Session.CurrentRecord, 2);
    Press(Qt::Key_PageDown);
    const int beeps = window->BeepCount;
    Press(Qt::Key_PageDown);
    EXPECT_EQ(window->BeepCount, beeps + 1);
    // A record number typed in the tool bar.
    window->RecNum->setText(QStringLiteral("1"));
    window->RecNum_Enter();
    EXPECT_EQ(window->Session.CurrentRecord, 1);

    // Find: JONES in NAME by partial match.
    window->Session.CurrentField = 4;
    window->GoToField();
    WhenModalShows([&](QWidget* w) {
        auto* dialog = qobject_cast<DBMFindDlg*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->MethodButton[1]->setChecked(true);
        dialog->FindThis->setCurrentText(QStringLiteral("jon"));
        SaveScreenshot(dialog, QStringLiteral("datamanager-find"));
        QTest::mouseClick(dialog->FindNextButton, Qt::LeftButton);
        EXPECT_EQ(window->Session.CurrentRecord, 2);
        dialog->reject();
    });
    window->DBMFind_Click();
    EXPECT_EQ(window->Session.CurrentRecord, 2);
    EXPECT_EQ(window->InputControl->text(), QStringLiteral("JONES"));

    // Go to record 3; an invalid number keeps the dialog open.
    WhenModalShows([&](QWidget* w) {
        auto* dialog = qobject_cast<DBMGoToDlg*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Range->text(), QStringLiteral("(1-3)"));
        dialog->Specified->setText(QStringLiteral("4"));
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
        EXPECT_EQ(platform.messages.Last().text, "Invalid record number.");
        EXPECT_TRUE(dialog->isVisible());
        dialog->Specified->setText(QStringLiteral("2.6"));
        SaveScreenshot(dialog, QStringLiteral("datamanager-goto"));
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    window->DBMGoTo_Click();
    EXPECT_EQ(window->Session.CurrentRecord, 3);

    // Delete record 3, move away: it is stored blank, keeping its number.
    QTest::mouseClick(window->DelButton, Qt::LeftButton);
    EXPECT_EQ(window->Contents[4]->text(), QString());
    Press(Qt::Key_PageUp);
    EXPECT_EQ(Records(DataPath())[2], std::string(22, ' '));
    // Keyed again, the record is back.
    Press(Qt::Key_PageDown);
    window->Session.CurrentField = 1;
    window->GoToField();
    Type("3");
    Press(Qt::Key_Return);
    Type("1");
    Settle();
    Type("1");
    Settle();
    Type("BROWN");
    Press(Qt::Key_Return);
    Type("3");
    Press(Qt::Key_Return);
    Type("C");
    Press(Qt::Key_Return);
    // DUP on a field copies the stored value of the record before.
    window->Session.CurrentField = 6;
    window->GoToField();
    QTest::mouseClick(window->DupButton, Qt::LeftButton);
    EXPECT_EQ(window->Contents[6]->text(), QStringLiteral("15"));
    Press(Qt::Key_PageUp);
    EXPECT_EQ(Records(DataPath())[2], SampleRecord("3", "1", "1", "BROWN", "", "15", "C"));
}

TEST_F(DataManagerWindow, VerifiesByDoubleEntryAndCompacts) {
    dir.Write("Survey.dat", DataOf({SampleRecord("21", "1", "1", "ANN", "", "1", "A"), std::string(22, ' '),
                                    SampleRecord("23", "2", "1", "BOB", "", "2", "B")}));
    ASSERT_TRUE(Open(*window, DataPath()));
    window->DBMOptionsVerification->trigger();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Data Verification:  SURVEY"));
    EXPECT_FALSE(window->DupButton->isEnabled());
    EXPECT_FALSE(window->DBMOptionsCDF->isEnabled());
    EXPECT_EQ(window->InputControl->text(), QString()); // the stored value is hidden
    SaveScreenshot(window.get(), QStringLiteral("datamanager-verification"));
    // A deliberate mismatch: No keeps the stored 21.
    platform.messages.QueueAnswer(kAnswerNo);
    Type("12");
    Press(Qt::Key_Return);
    EXPECT_EQ(platform.messages.Last().title, "Verification Error");
    EXPECT_EQ(platform.messages.Last().text,
              "Previous Data: 21\r\n\r\nCurrent Data: 12\r\n\r\nUse new data?");
    EXPECT_EQ(window->Session.CurrentField, 1);
    EXPECT_EQ(window->InputControl->text(), QStringLiteral("21"));
    Press(Qt::Key_Return); // the stored value now matches
    EXPECT_EQ(window->Session.CurrentField, 2);
    EXPECT_TRUE(window->Session.FieldVerified[1]);
    // Yes takes the second keying.
    platform.messages.QueueAnswer(kAnswerYes);
    Type("2");
    Settle();
    window->DBMOptionsVerification->trigger();
    EXPECT_TRUE(window->DupButton->isEnabled());
    Press(Qt::Key_PageDown);
    EXPECT_EQ(Records(DataPath())[0], SampleRecord("21", "2", "1", "ANN", "", "1", "A"));

    // Compact: the blank record goes.
    platform.messages.QueueAnswer(kAnswerYes);
    window->DBMOptionsCDF->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window->Compacting(); }));
    EXPECT_EQ(platform.messages.Last().title, "File Information");
    EXPECT_EQ(Records(DataPath()),
              (std::vector<std::string>{SampleRecord("21", "2", "1", "ANN", "", "1", "A"),
                                        SampleRecord("23", "2", "1", "BOB", "", "2", "B")}));
    EXPECT_EQ(window->Session.CurrentRecord, 1);
    EXPECT_EQ(window->Contents[4]->text(), QStringLiteral("ANN"));
}

// Compact Data File runs on the worker: the command returns at once, another
// copy's write lock is waited out there (the wait told in the progress
// window, whose Stop leaves the file as it was and says nothing), and once
// the lock is gone the blank records go and record 1 is shown.
TEST_F(DataManagerWindow, CompactsOnTheWorkerWaitingOutAnotherCopy) {
    const std::string data = DataOf({SampleRecord("21", "1", "1", "ANN", "", "1", "A"), std::string(22, ' '),
                                     SampleRecord("23", "2", "1", "BOB", "", "2", "B")});
    dir.Write("Survey.dat", data);
    ASSERT_TRUE(Open(*window, DataPath()));
    OtherCopy other(DataPath());
    ASSERT_TRUE(other.LockData());
    const size_t messages = platform.messages.Shown().size();
    platform.messages.QueueAnswer(kAnswerYes);
    window->DBMOptionsCDF->trigger();
    ASSERT_TRUE(window->Compacting()) << "the command returned only after the compaction";
    EXPECT_FALSE(window->menuBar()->isEnabled());
    ASSERT_TRUE(ProgressSays(window.get(), kWaitingText));
    SaveScreenshot(window.get(), QStringLiteral("datamanager-compact-waiting"));
    ClickStop(window.get());
    ASSERT_TRUE(WaitFor([&] { return !window->Compacting(); }));
    EXPECT_EQ(platform.messages.Shown().size(), messages + 1) << "only the question: a stop says nothing";
    EXPECT_EQ(FileContents(DataPath()), data);
    EXPECT_TRUE(window->Session.IsOpen());
    EXPECT_TRUE(window->menuBar()->isEnabled());

    platform.messages.QueueAnswer(kAnswerYes);
    window->DBMOptionsCDF->trigger();
    ASSERT_TRUE(window->Compacting());
    ASSERT_TRUE(ProgressSays(window.get(), kWaitingText));
    other.Release();
    ASSERT_TRUE(WaitFor([&] { return !window->Compacting(); }));
    EXPECT_EQ(platform.messages.Last().title, "File Information");
    EXPECT_EQ(Records(DataPath()),
              (std::vector<std::string>{SampleRecord("21", "1", "1", "ANN", "", "1", "A"),
                                        SampleRecord("23", "2", "1", "BOB", "", "2", "B")}));
    EXPECT_EQ(window->Session.CurrentRecord, 1);
    EXPECT_EQ(window->Contents[4]->text(), QStringLiteral("ANN"));
}

// The automatic compaction after deletions runs on the worker: before
// another file is opened (as the open's first step) and before the window
// closes (the window closing once it has ended).
TEST_F(DataManagerWindow, AutomaticCompactionRunsOnTheWorkerBeforeOpeningAndClosing) {
    Settings().AutoCompactDataFile = 1;
    auto threeRecords = [] {
        return DataOf({SampleRecord("1", "1", "1", "ANN", "", "1", "A"),
                       SampleRecord("2", "1", "1", "BOB", "", "2", "B"),
                       SampleRecord("3", "1", "1", "CY", "", "3", "C")});
    };
    const std::vector<std::string> compacted{SampleRecord("1", "1", "1", "ANN", "", "1", "A"),
                                             SampleRecord("3", "1", "1", "CY", "", "3", "C")};
    dir.Write("Survey.dat", threeRecords());
    const std::string second = dir.Write("Second.dat", threeRecords());
    dir.Write("Second.frm", FakeFormFiles::Serialize(SampleForm("Survey", SampleVariables())));
    auto deleteRecordTwo = [&] {
        Press(Qt::Key_PageDown);
        ASSERT_EQ(window->Session.CurrentRecord, 2);
        window->Session.CurrentField = 4; // NAME: a blank passes its check
        window->GoToField();
        QTest::mouseClick(window->DelButton, Qt::LeftButton);
        Press(Qt::Key_PageUp); // stored blank
        ASSERT_EQ(Records(DataPath())[1], std::string(22, ' '));
    };

    ASSERT_TRUE(Open(*window, DataPath()));
    deleteRecordTwo();
    // Another copy holds the write lock: the compaction waits on the worker.
    OtherCopy other(DataPath());
    ASSERT_TRUE(other.LockData());
    ASSERT_TRUE(window->OpenDataFile(second));
    ASSERT_TRUE(window->Opening());
    ASSERT_TRUE(ProgressSays(window.get(), kWaitingText));
    other.Release();
    ASSERT_TRUE(WaitFor([&] { return !window->Opening(); }));
    EXPECT_EQ(Records(DataPath()), compacted);
    ASSERT_TRUE(window->Session.IsOpen());
    EXPECT_EQ(window->Session.DataFilePath, second);
    EXPECT_EQ(window->Session.DeletionCount, 0);

    dir.Write("Survey.dat", threeRecords());
    ASSERT_TRUE(Open(*window, DataPath()));
    deleteRecordTwo();
    EXPECT_FALSE(window->close()) << "the window waits for the compaction";
    ASSERT_TRUE(window->Compacting());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
    EXPECT_FALSE(window->Compacting());
    EXPECT_EQ(Records(DataPath()), compacted);
    EXPECT_FALSE(window->Session.IsOpen());
}

// Another copy compacting the data file holds its open mark: the open waits
// on the worker, telling so in its progress window, whose Stop opens nothing
// and says nothing; once the mark is free the file opens.
TEST_F(DataManagerWindow, AnOpenWaitsOutAnotherCopyOnTheWorker) {
    const std::string data = DataOf({SampleRecord("1", "1", "1", "SMITH", "", "5", "A")});
    dir.Write("Survey.dat", data);
    OtherCopy other(DataPath());
    ASSERT_TRUE(other.LockOpenMark());
    const size_t messages = platform.messages.Shown().size();
    ASSERT_TRUE(window->OpenDataFile(DataPath()));
    ASSERT_TRUE(ProgressSays(window.get(), kWaitingText));
    EXPECT_TRUE(window->Opening()) << "the wait is the worker's";
    ClickStop(window.get());
    ASSERT_TRUE(WaitFor([&] { return !window->Opening(); }));
    EXPECT_FALSE(window->Session.IsOpen());
    EXPECT_EQ(platform.messages.Shown().size(), messages);
    EXPECT_EQ(Codebook().VarCount, 0);

    ASSERT_TRUE(window->OpenDataFile(DataPath()));
    ASSERT_TRUE(ProgressSays(window.get(), kWaitingText));
    other.Release();
    ASSERT_TRUE(WaitFor([&] { return !window->Opening(); }));
    ASSERT_TRUE(window->Session.IsOpen());
    EXPECT_EQ(window->Session.Contents[4].substr(0, 5), "SMITH");
    EXPECT_EQ(FileContents(DataPath()), data);
}

// Storing a record whose block another copy holds: the wait is the worker's,
// the window handling events meanwhile and telling of the wait in its
// progress window. Stop writes nothing and keeps the keyed record on the
// form; left to wait, the record is stored once the lock is gone and the
// command goes on (to a new record; the window closing).
TEST_F(DataManagerWindow, StoringARecordWaitsOutAnotherCopyOnTheWorker) {
    const std::string data = DataOf({SampleRecord("1", "1", "1", "SMITH", "", "5", "A"),
                                     SampleRecord("2", "2", "1", "JONES", "", "6", "B")});
    dir.Write("Survey.dat", data);
    ASSERT_TRUE(Open(*window, DataPath()));
    OtherCopy other(DataPath());
    ASSERT_TRUE(other.LockRecord(1, window->Session.EntryRecordLength));
    int ticksWhileStoring = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (window->Storing()) ++ticksWhileStoring;
    });
    timer.start();
    const size_t messages = platform.messages.Shown().size();

    Type("14"); // the box's text is selected: ID 14
    QTest::mouseClick(window->NewRecButton, Qt::LeftButton);
    ASSERT_TRUE(ProgressSays(window.get(), kWaitingText)) << "the click waited on the window's thread";
    EXPECT_TRUE(window->Storing());
    EXPECT_GT(ticksWhileStoring, 0);
    EXPECT_FALSE(window->menuBar()->isEnabled());
    SaveScreenshot(window.get(), QStringLiteral("datamanager-store-waiting"));
    ClickStop(window.get());
    ASSERT_TRUE(WaitFor([&] { return !window->Storing(); }));
    EXPECT_EQ(platform.messages.Shown().size(), messages) << "a stopped wait says nothing";
    EXPECT_EQ(FileContents(DataPath()), data);
    EXPECT_EQ(window->Session.CurrentRecord, 1);
    EXPECT_FALSE(window->Session.NewRecord);
    EXPECT_EQ(window->Contents[1]->text(), QStringLiteral("14"));
    EXPECT_TRUE(window->menuBar()->isEnabled());

    // Released while the worker waits: stored, then the new record.
    QTest::mouseClick(window->NewRecButton, Qt::LeftButton);
    ASSERT_TRUE(ProgressSays(window.get(), kWaitingText));
    other.Release();
    ASSERT_TRUE(WaitFor([&] { return !window->Storing(); }));
    EXPECT_EQ(platform.messages.Shown().size(), messages);
    EXPECT_EQ(Records(DataPath()),
              (std::vector<std::string>{SampleRecord("14", "1", "1", "SMITH", "", "5", "A"),
                                        SampleRecord("2", "2", "1", "JONES", "", "6", "B")}));
    EXPECT_EQ(window->Session.CurrentRecord, 3);
    EXPECT_TRUE(window->Session.NewRecord);

    // Closing stores the keyed record first: the window closes once it is.
    Type("9");
    ASSERT_TRUE(other.LockRecord(3, window->Session.EntryRecordLength));
    EXPECT_FALSE(window->close()) << "the window waits for the record";
    ASSERT_TRUE(window->Storing());
    ASSERT_TRUE(ProgressSays(window.get(), kWaitingText));
    other.Release();
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
    EXPECT_EQ(Records(DataPath()).size(), 3U);
    EXPECT_EQ(Records(DataPath())[2], SampleRecord("9", "", "", "", "", "", ""));
}

TEST_F(DataManagerWindow, PrintsTheFormWithTheRecordsValues) {
    window->DBMFilePrint();
    EXPECT_EQ(platform.messages.Last().text, "The form is blank. There is nothing to print.");
    dir.Write("Survey.dat", DataOf({SampleRecord("12", "1", "2", "AB", "", "4", "Z")}));
    ASSERT_TRUE(Open(*window, DataPath()));
    const QString text = window->PrintDocument()->toPlainText();
    // Numbers padded on both sides, texts after, as wide as an empty field.
    EXPECT_TRUE(text.contains(QStringLiteral("Respondent number: [ 12 ]"))) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("Name: [AB") + QString(20, QLatin1Char(' ')) + QStringLiteral("]")))
        << text.toStdString();
    const std::string pdf = dir.File("form.pdf");
    int lastPage = 0;
    window->ChoosePrintSettings = [&](QPrinter& printer, int last) {
        lastPage = last;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    window->DBMFilePrint();
    EXPECT_EQ(lastPage, 1);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(pdf, bytes));
    EXPECT_EQ(bytes.substr(0, 4), "%PDF");
}

TEST_F(DataManagerWindow, SettingsListAndDetailPanel) {
    ASSERT_TRUE(Open(*window, DataPath()));
    window->DBMViewVariable_Click(0);
    window->DBMViewVariable_Click(1);
    EXPECT_TRUE(window->VariableNames->isVisible());
    EXPECT_EQ(window->VariableNames->item(3)->text(), QStringLiteral("4. NAME"));
    // Choosing a variable in the list moves the box to its field.
    window->VariableNames->setCurrentRow(3);
    EXPECT_EQ(window->Session.CurrentField, 4);
    EXPECT_EQ(window->DetailFormat->text(), QStringLiteral("A10"));
    EXPECT_TRUE(window->DetailCheck[2]->isChecked());
    // ... but not to a variable without one.
    window->VariableNames->setCurrentRow(4);
    EXPECT_EQ(window->Session.CurrentField, 4);
    SaveScreenshot(window.get(), QStringLiteral("datamanager-list-detail"));
    SaveScreenshot(window->DetailPanel, QStringLiteral("datamanager-detail-panel"));

    WhenModalShows([&](QWidget* w) {
        auto* dialog = qobject_cast<DBMSettings*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->Advance->isChecked());
        dialog->Advance->setChecked(true);
        dialog->ShowBorder->setChecked(false);
        SaveScreenshot(dialog, QStringLiteral("datamanager-settings"));
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    window->DBMOptionsDIS_Click();
    EXPECT_EQ(Settings().AutoRecordAdvance, -1);
    EXPECT_EQ(Settings().OtherFieldShowBorder, 0);

    // The recent list and closing: the window empties, the list keeps the file.
    window->DBMFileClose();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Data Manager"));
    EXPECT_FALSE(window->InputControl->isVisible());
    EXPECT_EQ(Settings().DataList[1], DataPath());
    window->DBMFileOpenPrevious(1);
    ASSERT_TRUE(WaitFor([&] { return !window->Opening(); }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Data File:  SURVEY"));
    SaveScreenshot(window.get(), QStringLiteral("datamanager-reopened"));
}

TEST_F(DataManagerWindow, ZoomFitsThePageIntoTheViewAndScalesTheFields) {
    // Normal view fits the text area (20160 - 2 x 1440 = 17280 twips), page view the whole paper
    // (a wide paper, so that the narrowest window is narrower than the page); a window wider
    // than the page shows it at its own size, never enlarged.
    for (const auto& [viewMode, usable] : {std::pair{0, 17280}, std::pair{1, 20160}}) {
        FormFileContent form = LongForm(viewMode, 0);
        const size_t paper = form.header.find(",12240,");
        ASSERT_NE(paper, std::string::npos);
        form.header.replace(paper, 7, ",20160,");
        UseForm(form);
        window->resize(1600, 620);
        ASSERT_TRUE(Open(*window, DataPath())) << viewMode;
        Settle();
        auto expected = [&, usable = usable] { // clang 14 cannot capture a structured binding
            return std::min(100, static_cast<int>(std::trunc((window->TXTextControl1->width() * 15.0 - 300) /
                                                             usable * 100)));
        };
        const int wide = Settings().ZoomFactor;
        EXPECT_EQ(wide, expected()) << viewMode;
        EXPECT_EQ(wide, 100) << viewMode;
        const QRect nameWide = window->Contents[4]->geometry();
        const int fontWide = window->Contents[4]->font().pixelSize();
        // A narrower window: a smaller zoom, and the field and its font shrink with it.
        window->resize(560, 620); // as narrow as the window goes
        Settle();
        const int narrow = Settings().ZoomFactor;
        EXPECT_EQ(narrow, expected()) << viewMode;
        EXPECT_LT(narrow, wide) << viewMode;
        const QRect nameNarrow = window->Contents[4]->geometry();
        // Blanks are laid out in whole pixels: within 5 %.
        const double scaled = nameWide.width() * narrow / static_cast<double>(wide);
        EXPECT_NEAR(nameNarrow.width(), scaled, scaled * 0.05) << viewMode;
        EXPECT_NEAR(window->Contents[4]->font().pixelSize(), fontWide * narrow / static_cast<double>(wide), 1)
            << viewMode;
        EXPECT_LT(nameNarrow.left(), nameWide.left()) << viewMode;
        // The input box covers its field with the field's font.
        EXPECT_EQ(window->InputControl->geometry(),
                  window->Contents[window->Session.CurrentField]->geometry());
        EXPECT_EQ(window->InputControl->font(), window->Contents[window->Session.CurrentField]->font());
        window->DBMFileClose();
    }
    SaveScreenshot(window.get(), QStringLiteral("datamanager-closed"));
}

TEST_F(DataManagerWindow, TheToolBarFollowsItsSetting) {
    ASSERT_TRUE(Open(*window, DataPath()));
    Settle();
    const int pageTop = window->TXTextControl1->mapTo(window.get(), QPoint(0, 0)).y();
    Settings().ToolBar = 0;
    window->resize(window->width() + 10, window->height());
    Settle();
    EXPECT_FALSE(window->ToolBarPanel->isVisible());
    // The page moves up into the tool bar's place.
    EXPECT_LT(window->TXTextControl1->mapTo(window.get(), QPoint(0, 0)).y(), pageTop - 20);
    Settings().ToolBar = 1;
    window->resize(window->width() - 10, window->height());
    Settle();
    EXPECT_TRUE(window->ToolBarPanel->isVisible());
    EXPECT_EQ(window->TXTextControl1->mapTo(window.get(), QPoint(0, 0)).y(), pageTop);
}

TEST_F(DataManagerWindow, BringsTheFieldIntoViewByItsOffsetOrAboutTheMiddle) {
    // Normal view measures no offsets: the field's top comes to the middle,
    // CenterOffset - 500 twips lower for other values.
    UseForm(LongForm(0, 14));
    for (const int centre : {500, 1100, 200}) {
        Settings().CenterOffset = static_cast<int16_t>(centre);
        ASSERT_TRUE(Open(*window, DataPath()));
        Settle();
        EXPECT_EQ(window->Session.FormFields[6].viewOffset, 0);
        window->Session.CurrentField = 6;
        window->GoToField();
        ASSERT_GT(window->TXTextControl1->verticalScrollBar()->value(), 0) << centre;
        const double middle = window->TXTextControl1->viewport()->height() / 2.0;
        EXPECT_NEAR(window->Contents[6]->y(), middle + (centre - 500) * Scale(), 1.5) << centre;
        EXPECT_TRUE(window->InputControl->isVisible());
        window->DBMFileClose();
    }
    // Page view measures each field's offset when the form is compiled: a
    // seventh of the view's height above the field's line.
    Settings().CenterOffset = 500;
    UseForm(LongForm(1, 14));
    ASSERT_TRUE(Open(*window, DataPath()));
    Settle();
    const int viewHeight = window->TXTextControl1->viewport()->height() * 15;
    for (const int v : {2, 6, 7})
        EXPECT_NEAR(window->Session.FormFields[v].viewOffset, viewHeight / 7.0, 1) << v;
    EXPECT_EQ(window->Session.FormFields[5].viewOffset, 0); // not on the form
    // Page view lays the form out page by page, each page as high as the paper.
    EXPECT_NEAR(window->TXTextControl1->document()->pageSize().height(), 15840 * Scale(), 0.5);
    EXPECT_GE(window->TXTextControl1->document()->pageCount(), 2);
    window->Session.CurrentField = 6;
    window->GoToField();
    EXPECT_NEAR(window->Contents[6]->y(), window->Session.FormFields[6].viewOffset * Scale(), 1.5);
    SaveScreenshot(window.get(), QStringLiteral("datamanager-page-view"));
    // Scrolling the field out of view hides the box; back again shows it over the field.
    QScrollBar* bar = window->TXTextControl1->verticalScrollBar();
    const int shown = bar->value();
    bar->setValue(shown + window->TXTextControl1->viewport()->height());
    EXPECT_FALSE(window->InputControl->isVisible());
    bar->setValue(shown);
    EXPECT_TRUE(window->InputControl->isVisible());
    EXPECT_EQ(window->InputControl->geometry(), window->Contents[6]->geometry());
    bar->setValue(static_cast<int>(15840 * Scale()) - window->TXTextControl1->viewport()->height() / 2);
    SaveScreenshot(window.get(), QStringLiteral("datamanager-page-break"));

    // A window that opens its file before it is first shown (as the design
    // window's door does) measures with the height its page will have, not
    // with the few pixels of a control that was never laid out.
    window->DBMFileClose();
    Settings().ForceCompile = 1;
    DBMForm hidden(&files);
    ASSERT_TRUE(Open(hidden, DataPath()));
    EXPECT_GT(hidden.Session.FormFields[6].viewOffset, 4000 / 7);
    hidden.show();
    Settle();
    EXPECT_NEAR(hidden.Session.FormFields[6].viewOffset,
                hidden.TXTextControl1->viewport()->height() * 15 / 7.0,
                hidden.Session.FormFields[6].viewOffset * 0.1);
}

TEST_F(DataManagerWindow, CtrlFInThePageOpensAModelessFindAndStoresTheRecordFirst) {
    dir.Write("Survey.dat", DataOf({SampleRecord("1", "1", "1", "SMITH", "", "5", "A"),
                                    SampleRecord("2", "2", "1", "JONES", "", "3", "B")}));
    ASSERT_TRUE(Open(*window, DataPath()));
    Type("9");
    // A click in the page takes the focus from the input box; Ctrl+F there.
    window->TXTextControl1->setFocus();
    QApplication::processEvents();
    QTest::keyClick(window->TXTextControl1, Qt::Key_F, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_FALSE(window->ModelessFind.isNull());
    EXPECT_TRUE(window->ModelessFind->isVisible());
    EXPECT_FALSE(window->ModelessFind->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Records(DataPath())[0], SampleRecord("9", "1", "1", "SMITH", "", "5", "A"));
    SaveScreenshot(window->ModelessFind, QStringLiteral("datamanager-find-modeless"));

    // The window stays usable: keying record 1 again, then Find Next stores it before searching.
    window->Session.CurrentField = 1;
    window->GoToField();
    Type("8");
    DBMFindDlg* find = window->ModelessFind;
    find->VarName->setCurrentIndex(3);
    find->VarName_Click(3);
    find->MethodButton[1]->setChecked(true);
    find->FindThis->setCurrentText(QStringLiteral("jon"));
    QTest::mouseClick(find->FindNextButton, Qt::LeftButton);
    EXPECT_EQ(window->Session.CurrentRecord, 2);
    EXPECT_EQ(Records(DataPath())[0], SampleRecord("8", "1", "1", "SMITH", "", "5", "A"));

    // Continue Search that finds nothing leaves the dialog open without modality.
    find->close();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), window->InputControl); // back to keying
    window->Session.FindDirection = 1; // Forward, from the last record: a beep, no dialog
    const int beeps = window->BeepCount;
    window->DBMFindContinue->trigger();
    EXPECT_EQ(window->BeepCount, beeps + 1);
    EXPECT_TRUE(window->ModelessFind.isNull() || !window->ModelessFind->isVisible());
    window->Session.FindDirection = 2; // Backward: record 1 is SMITH, no JON in it
    window->DBMFindContinue->trigger();
    EXPECT_EQ(platform.messages.Last().text, "Search text not found.");
    ASSERT_FALSE(window->ModelessFind.isNull());
    EXPECT_TRUE(window->ModelessFind->isVisible());
    EXPECT_FALSE(window->ModelessFind->isModal());
    // The Edit menu's Find shows its modal dialog in place of the modeless one.
    bool modalShown = false;
    WhenModalShows([&](QWidget* w) {
        modalShown = true;
        EXPECT_TRUE(window->ModelessFind.isNull() || !window->ModelessFind->isVisible());
        static_cast<QDialog*>(w)->reject();
    });
    window->DBMFind_Click();
    EXPECT_TRUE(modalShown);
}

TEST_F(DataManagerWindow, CtrlBIUInThePageSwitchStylesOnNeverOff) {
    ASSERT_TRUE(Open(*window, DataPath()));
    QTextEdit* page = window->TXTextControl1;
    QTextCursor cursor(page->document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    page->setTextCursor(cursor);
    page->setFocus();
    QApplication::processEvents();
    struct Case {
        Qt::Key key;
        std::function<bool(const QTextCharFormat&)> on;
    } cases[] = {
        {Qt::Key_B, [](const QTextCharFormat& f) { return f.fontWeight() == QFont::Bold; }},
        {Qt::Key_I, [](const QTextCharFormat& f) { return f.fontItalic(); }},
        {Qt::Key_U, [](const QTextCharFormat& f) { return f.fontUnderline(); }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.on(page->textCursor().charFormat())) << c.key;
        QTest::keyClick(page, c.key, Qt::ControlModifier);
        EXPECT_TRUE(c.on(page->textCursor().charFormat())) << c.key;
        QTest::keyClick(page, c.key, Qt::ControlModifier); // a second time leaves it on
        EXPECT_TRUE(c.on(page->textCursor().charFormat())) << c.key;
    }
    // Ctrl+A there is still the window's Auto Advance Disabled.
    EXPECT_FALSE(window->Session.AutoAdvanceDisabled);
}

TEST_F(DataManagerWindow, PrintingRunsTheFormOnOverPageBreaks) {
    FormFileContent form = SampleForm("Survey", SampleVariables());
    const size_t at = form.page.find("6. ");
    ASSERT_NE(at, std::string::npos);
    form.page.insert(at, "\\page ");
    UseForm(form);
    ASSERT_TRUE(Open(*window, DataPath()));
    ASSERT_EQ(PageCountByBreaks(*window->TXTextControl1->document()), 2);
    const std::unique_ptr<QTextDocument> printed = window->PrintDocument();
    EXPECT_EQ(PageCountByBreaks(*printed), 1);
    for (QTextBlock block = printed->begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.blockFormat().pageBreakPolicy(), QTextFormat::PageBreak_Auto)
            << block.text().toStdString();
    // Nothing of the text is lost: the line after the break follows the one before it.
    const QString text = printed->toPlainText();
    EXPECT_LT(text.indexOf(QStringLiteral("4. Name")), text.indexOf(QStringLiteral("6. Rating")));
    EXPECT_TRUE(text.contains(QStringLiteral("7. Interviewer"))) << text.toStdString();
}

TEST_F(DataManagerWindow, AFieldOfSeveralLinesIsKeyedInABoxOfSeveralLines) {
    std::vector<Variable> variables = SampleVariables();
    variables.push_back({"COMMENT", "A200", 23, "", -1, -1, 0, true, "Comments"}); // AutoAdvance on
    dir.Write("Survey.cod", CodebookText(variables));
    UseForm(SampleForm("Survey", variables));
    ASSERT_TRUE(Open(*window, DataPath()));
    Settle();
    const FormField& comment = window->Session.FormFields[8];
    ASSERT_GE(comment.lines, 3); // 501 blanks take three lines and more
    EXPECT_EQ(window->Session.FormFields[7].lines, 1);
    window->Session.CurrentField = 7;
    window->GoToField();
    const int oneLine = window->InputControl->height();
    window->Session.CurrentField = 8;
    window->GoToField();
    EXPECT_GE(window->InputControl->height(), oneLine * comment.lines - comment.lines);
    EXPECT_GT(window->InputControl->width(), window->Contents[7]->width() * 3);

    // A full box of several lines never advances by itself, and wraps its one line of text.
    const QString long60 = QStringLiteral("the service was quick and the staff friendly, thank you all");
    ASSERT_EQ(long60.size(), 59);
    Type(long60 + QStringLiteral("!") + QString(140, QLatin1Char('z')));
    Settle();
    EXPECT_EQ(window->Session.CurrentField, 8);
    EXPECT_EQ(window->InputControl->text().size(), 200);
    SaveScreenshot(window.get(), QStringLiteral("datamanager-multiline"));
    EXPECT_GT(window->InputControl->document()->documentLayout()->documentSize().height(),
              window->InputControl->fontMetrics().height() * 1.5);
    // Up moves the caret inside the box; Ctrl+Up leaves the field.
    window->InputControl->moveCursor(QTextCursor::End);
    const int end = window->InputControl->cursorPosition();
    Press(Qt::Key_Up);
    EXPECT_EQ(window->Session.CurrentField, 8);
    EXPECT_LT(window->InputControl->cursorPosition(), end);
    QTest::keyClick(window->InputControl, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(window->Session.CurrentField, 7);
    // With MultiLineArrows on, Down leaves it as in a field of one line.
    Settings().MultiLineArrows = -1;
    window->Session.CurrentField = 8;
    window->GoToField();
    Press(Qt::Key_Down);
    EXPECT_EQ(window->Session.CurrentField, 8); // the last field: a beep, no move
    Press(Qt::Key_Up);
    EXPECT_EQ(window->Session.CurrentField, 7);
    Settings().MultiLineArrows = 0;

    // Pasted line breaks are dropped and the text is cut at the field's width.
    window->Session.CurrentField = 8;
    window->GoToField();
    platform.clipboard.SetText("first\r\nsecond " + std::string(250, 'x'));
    QTest::keyClick(window->InputControl, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window->InputControl->text(), QStringLiteral("firstsecond ") + QString(188, QLatin1Char('x')));
    // Enter never goes into the box: it stores the text as one line of the record.
    Press(Qt::Key_Return);
    QTest::mouseClick(window->NewRecButton, Qt::LeftButton);
    const std::vector<std::string> records = Records(DataPath());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].substr(22), "firstsecond " + std::string(188, 'x'));
}

} // namespace

// F1 and the Help button open the data manager's own page, which names every
// item of the window's menus.
// A form as Copy Variable(s) To Form lays it out: each field at the start of
// its line, a tab, then the question. A narrow field's box never reaches over
// the question's first letter.
TEST_F(DataManagerWindow, ValueBoxesLeaveTheQuestionBesideThemInView) {
    FormFileContent form = SampleForm("Survey", SampleVariables());
    std::string page = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
    const std::vector<std::pair<int, std::string>> lines = {
        {2, "Region of the respondent"}, {1, "Identification number"}, {4, "Name of the respondent"}};
    for (const auto& [v, question] : lines)
        page += "\\pard\\tx360\\fs20 {\\field{\\*\\fldinst ORVFIELD " + std::to_string(v) + " 0 0 " +
                std::to_string(v) + "}{\\fldrslt ____}}\\tab " + question + "\\par ";
    form.page = page + "}";
    UseForm(form);
    ASSERT_TRUE(Open(*window, DataPath()));
    QApplication::processEvents();
    QTextDocument* document = window->TXTextControl1->document();
    for (const auto& [v, question] : lines) {
        const QTextCursor found = document->find(QString::fromStdString(question));
        ASSERT_FALSE(found.isNull()) << question;
        QTextCursor first(document);
        first.setPosition(found.selectionStart());
        const QRect letter = window->TXTextControl1->cursorRect(first);
        QLabel* box = window->Contents[v];
        ASSERT_TRUE(box->isVisible()) << v;
        EXPECT_LT(box->geometry().right(), letter.left() + 1) << question;
        EXPECT_GT(box->width(), 4) << question;
    }
    SaveScreenshot(window.get(), QStringLiteral("datamanager-questions-beside-fields"));
}

// Closing the window takes the focus from the input box, which hands its text
// to the session: that must happen before the session is gone. A write into
// the freed session corrupts the heap, which a later test may or may not trip
// over; a memory checker (valgrind, or this program built with
// -fsanitize=address) reports it here.
TEST_F(DataManagerWindow, ClosingTheWindowWhileAFieldIsKeyedLeavesNoWriteBehind) {
    std::vector<Variable> variables = SampleVariables();
    variables.push_back({"COMMENT", "A200", 23, "", -1, -1, 0, true, "Comments"});
    dir.Write("Survey.cod", CodebookText(variables));
    UseForm(SampleForm("Survey", variables));
    ASSERT_TRUE(Open(*window, DataPath()));
    Settle();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Session.CurrentField = 8;
    window->GoToField();
    // Longer than a short string holds in place: the session's text lives on the heap.
    Type(QString(120, QLatin1Char('w')));
    ASSERT_TRUE(window->InputControl->hasFocus());
    ASSERT_EQ(window->InputControl->text().size(), 120);
    window.reset();
}

TEST_F(DataManagerWindow, HelpOpensThePageThatDescribesTheWindow) {
    UseForm(LongForm(0, 0));
    ASSERT_TRUE(Open(*window, DataPath()));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F1);
    window->HelpButton->click();
    ASSERT_EQ(platform.help.requests.size(), 2u);
    for (const HelpRequest& request : platform.help.requests)
        EXPECT_EQ(request.contextNumber, kDataManagerHelp);
    EXPECT_EQ(ItemsMissingFromHelpPage(window.get(), QStringLiteral(ORVALIS_SHARE_DIR "/help/600.html")), "");
}
