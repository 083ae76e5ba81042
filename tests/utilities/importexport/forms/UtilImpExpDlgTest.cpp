#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "WindowTest.h"
#include "analysis/window/AnalysisMenus.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"
#include "utilities/importexport/Spreadsheet.h"
#include "utilities/importexport/forms/UtilImpExpDlg.h"
#include "websurvey/responses/ResponseImport.h"

namespace {

std::string FileText(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

// A response file of `entries` entries for the demo study, about 230 bytes
// each: respondents 1000 to 9999 in turn, each entry from an address of its
// own (so that each is a record).
std::string ManyResponses(int entries) {
    std::string text;
    text.reserve(static_cast<size_t>(entries) * 240);
    for (int n = 0; n < entries; ++n)
        text += "Orvalis_ID: 10." + std::to_string(n / 65536) + "." + std::to_string(n / 256 % 256) + "." +
                std::to_string(n % 256) + "\r\nRespondent_ID: " + std::to_string(1000 + n % 9000) +
                "\r\nDate_Time: 20260101120000\r\nREGION: North\r\nGENDER: Female\r\nAGE: 44\r\n"
                "CUSTYEARS: 7\r\nOVERALL: 4\r\nQUALITY: 5\r\nSTAFF: 3\r\nVALUE: 4\r\nRECOMMEND: 5\r\n"
                "CHANNEL: 2\r\nCOMMENT: Faster delivery, please\r\n\r\n";
    return text;
}

class ImportExportDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        Settings().ProjectPath = dir.Path();
        Settings().CardSize = 80;
        Settings().ImportNameLength = 8;
        Settings().InternetExtension = ".txt";
        const std::string demo = std::string(ORVALIS_FIXTURES) + "/../../examples/";
        dir.Write("demo.cod", FileText(demo + "Satisfaction.cod"));
        dir.Write("demo.dat", FileText(demo + "Satisfaction.dat"));
    }
    void TearDown() override {
        ResetSettings();
        ResetCodebook();
    }
    // Picks a file type as a user does.
    static void ChooseType(UtilImpExpDlg& d, int index) {
        d.FileType->setCurrentIndex(index);
        d.FileType_Click();
    }
    static void Type(QLineEdit* box, const QString& text) {
        box->clear();
        QTest::keyClicks(box, text);
    }
    static QStringList Items(QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    ScopedPlatform platform;
    TempDir dir;
};

TEST_F(ImportExportDialog, ExportsTheDemoStudyAsCommaDelimitedText) {
    UtilImpExpDlg d(ArrangeImportExport(true));
    d.show();
    EXPECT_EQ(d.windowTitle(), "Export From Orvalis");
    EXPECT_EQ(Items(d.FileType), (QStringList{"SQLite Database", "Excel", "Tab Delimited ASCII Text",
                                              "Comma Delimited ASCII Text", "Card Image (80-Col)",
                                              "Orvalis Versions 1-3", "Orvalis Vantor"}));
    Type(d.OrvalisCodebook, "demo");
    Type(d.OrvalisData, "demo.dat");
    Type(d.ExternalFile, "out.txt");
    ChooseType(d, 3);
    EXPECT_EQ(d.ExternalFile->text(), "out.csv");
    ChooseType(d, 2);
    EXPECT_TRUE(d.UseHeaderPanel->isVisible());
    EXPECT_EQ(d.ExternalFile->text(), "out.txt");
    ChooseType(d, 4);
    EXPECT_EQ(d.ExternalFile->text(), "out.txt");
    ChooseType(d, 3);
    d.TextEncodingBox->setCurrentIndex(1);
    SaveScreenshot(&d, "importexport-export");
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !d.Busy() && !platform.messages.Shown().empty(); }));
    EXPECT_EQ(platform.messages.Last().text,
              "Export was successful!\r\n\r\nThe new file contains 13 variables and 300 records.");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const std::string csv = FileText(dir.File("out.csv"));
    EXPECT_EQ(csv.substr(0, csv.find('\r')),
              "ID,REGION,GENDER,AGE,CUSTYEARS,OVERALL,QUALITY,STAFF,VALUE,RECOMMEND,"
              "CHANNEL,COMMENT,WEIGHT");
}

TEST_F(ImportExportDialog, ChecksNamesBeforeAnythingRuns) {
    UtilImpExpDlg d(ArrangeImportExport(false));
    d.show();
    EXPECT_EQ(d.windowTitle(), "Import Into Orvalis");
    EXPECT_EQ(d.FileType->count(), 9);
    EXPECT_EQ(d.FileType->itemText(6), "Card Image (80-Col)");
    // Empty names: no message, the focus on the box.
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    EXPECT_TRUE(platform.messages.Shown().empty());
    EXPECT_TRUE(d.isVisible());
    Type(d.ExternalFile, "survey");
    ChooseType(d, 2);
    Type(d.OrvalisCodebook, "new");
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    // Still no data file name.
    EXPECT_TRUE(platform.messages.Shown().empty());
    Type(d.OrvalisData, "new.dat");
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    ASSERT_FALSE(platform.messages.Shown().empty());
    EXPECT_EQ(platform.messages.Last().text, "Tab Delimited File not found.");
    EXPECT_EQ(platform.messages.Last().title, "Error");
    // The e-mail type offers the clipboard, which must hold text.
    d.ExternalFile->clear();
    ChooseType(d, 1);
    EXPECT_EQ(d.ExternalFile->text(), "Clipboard");
    EXPECT_TRUE(d.EmailTypePanel->isVisible());
    EXPECT_TRUE(d.HeaderKey->isVisible());
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    EXPECT_EQ(platform.messages.Last().text, "Clipboard does not contain text that can be imported.");
    SaveScreenshot(&d, "importexport-import-email");
    ChooseType(d, 6);
    EXPECT_TRUE(d.CardsPanel->isVisible());
    EXPECT_FALSE(d.EmailTypePanel->isVisible());
    EXPECT_EQ(d.Label1->text(), "Name for New Orvalis Codebook:");
    SaveScreenshot(&d, "importexport-import-cards");
}

TEST_F(ImportExportDialog, DelimitedImportAsksAboutExistingFiles) {
    dir.Write("in.csv", "ID,NAME\r\n1,Ann\r\n2,Bo\r\n");
    dir.Write("old.cod", FileText(dir.File("demo.cod")));
    dir.Write("old.dat", "unchanged\r\n");
    UtilImpExpDlg d(ArrangeImportExport(false));
    d.show();
    ChooseType(d, 3);
    Type(d.ExternalFile, "in.csv");
    Type(d.OrvalisCodebook, "old");
    Type(d.OrvalisData, "old.dat");
    // Cancel to the data-file question: nothing runs.
    platform.messages.QueueAnswer(kAnswerNo);
    platform.messages.QueueAnswer(kAnswerCancel);
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.Shown().size(), 2u);
    EXPECT_EQ(platform.messages.Shown()[0].title, "Codebook Exists");
    EXPECT_EQ(platform.messages.Shown()[1].title, "Data File Exists");
    EXPECT_FALSE(d.Busy());
    EXPECT_EQ(FileText(dir.File("old.dat")), "unchanged\r\n");
    // No and No: a new study in place of the old one.
    platform.messages.QueueAnswer(kAnswerNo);
    platform.messages.QueueAnswer(kAnswerNo);
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !d.Busy() && platform.messages.Shown().size() == 5; }));
    EXPECT_EQ(platform.messages.Last().text,
              "Import was successful!\r\n\r\nThe new Orvalis file contains 2 variables and 2 records.");
    EXPECT_EQ(FileText(dir.File("old.dat")), "1Ann\r\n2Bo \r\n");
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ImportExportDialog, WorkbookOfSeveralSheetsAsksForOne) {
    // A workbook of two sheets (251 variables).
    std::string cod = "Version: 12.0\r\nLast Modified: 01-01-2024\r\n", rec;
    for (int i = 1; i <= 251; ++i) {
        cod += "\r\nName = V" + std::to_string(i) +
               "\r\nFormat = N1\r\nStartingColumn = " + std::to_string(i) +
               " \r\nQuestion = \r\nResponse = \r\n";
        rec += std::to_string(i % 10);
    }
    dir.Write("wide.cod", cod);
    dir.Write("wide.dat", rec + "\r\n");
    ConverterSettings s;
    s.ProjectPath = dir.Path();
    TaskControl control;
    ConverterRequest r;
    r.Codebook = "wide";
    r.Data = "wide.dat";
    r.External = "wide.xlsx";
    ASSERT_EQ(ExportSpreadsheet(r, s, control).ErrorFlag, 0);

    UtilImpExpDlg d(ArrangeImportExport(false));
    d.show();
    ChooseType(d, 5);
    Type(d.ExternalFile, "wide.xlsx");
    Type(d.OrvalisCodebook, "sheet");
    Type(d.OrvalisData, "sheet.dat");
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !d.Busy() && d.SelectTablePanel->isVisible(); }));
    EXPECT_EQ(Items(d.SelectTable), (QStringList{"Sheet1", "Sheet2"}));
    EXPECT_TRUE(platform.messages.Shown().empty());
    SaveScreenshot(&d, "importexport-import-choose-sheet");
    d.SelectTable->setCurrentIndex(1);
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !d.Busy() && !platform.messages.Shown().empty(); }));
    EXPECT_EQ(platform.messages.Last().text,
              "Import was successful!\r\n\r\nThe new Orvalis file contains 1 variables and 1 records.");
    EXPECT_EQ(FileText(dir.File("sheet.dat")), "1\r\n");
}

// Sheets and tables named in another script (a libxlsxwriter workbook, a
// table of Python's sqlite3) are listed as their characters, not as the
// references the converters keep for them, and the one chosen is imported.
TEST_F(ImportExportDialog, SheetsAndTablesNamedInAnotherScriptAreListedAsTheyAre) {
    const std::string name = "\xD0\x9C\xD1\x83\xD0\xBA\xD0\xB0"; // Мука
    lxw_workbook* book = workbook_new(dir.File("names.xlsx").c_str());
    ASSERT_NE(book, nullptr);
    for (const std::string& sheet : {std::string("Sheet1"), name}) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.c_str());
        worksheet_write_string(ws, 0, 0, "n", nullptr);
        worksheet_write_number(ws, 1, 0, sheet == name ? 2 : 1, nullptr);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    dir.Write("tables.py",
              "import sqlite3, sys\n"
              "db = sqlite3.connect(sys.argv[1])\n"
              "db.execute('CREATE TABLE Sheet1 (n)'); db.execute('INSERT INTO Sheet1 VALUES (1)')\n"
              "db.execute('CREATE TABLE \"" +
                  name + "\" (n)'); db.execute('INSERT INTO \"" + name +
                  "\" VALUES (2)')\n"
                  "db.commit()\n");
    ASSERT_EQ(std::system(("python3 " + dir.File("tables.py") + " " + dir.File("names.db")).c_str()), 0);
    const struct {
        int type;
        const char* file;
        const char* study;
        const char* data;
    } cases[] = {{5, "names.xlsx", "sheet", "2\r\n"}, {4, "names.db", "table", "2\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        UtilImpExpDlg d(ArrangeImportExport(false));
        d.show();
        ChooseType(d, c.type);
        Type(d.ExternalFile, c.file);
        Type(d.OrvalisCodebook, c.study);
        Type(d.OrvalisData, QString(c.study) + ".dat");
        const size_t shown = platform.messages.Shown().size();
        QTest::mouseClick(d.OKButton, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !d.Busy() && d.SelectTablePanel->isVisible(); }));
        EXPECT_EQ(Items(d.SelectTable), (QStringList{"Sheet1", QString::fromStdString(name)}));
        d.SelectTable->setCurrentIndex(1);
        QTest::mouseClick(d.OKButton, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !d.Busy() && platform.messages.Shown().size() > shown; }));
        EXPECT_EQ(platform.messages.Last().text,
                  "Import was successful!\r\n\r\nThe new Orvalis file contains 1 variables and 1 records.");
        EXPECT_EQ(FileText(dir.File(std::string(c.study) + ".dat")), c.data);
    }
}

TEST_F(ImportExportDialog, InternetFileImportOffersOnlyTheTwoInternetTypes) {
    Codebook().CodebookPath = dir.File("demo.cod");
    Settings().RespondentIDVarName = "ID";
    ImportExportLayout layout = ArrangeImportExport(false);
    layout.webImportOnly = true;
    layout.caption = "Import Internet File Into Orvalis";
    layout.fileNameLabel = "Name of Internet File to Import:";
    UtilImpExpDlg d(layout);
    d.show();
    EXPECT_EQ(Items(d.FileType), (QStringList{"Internet File", "E-Mail File"}));
    EXPECT_EQ(d.FileType->currentIndex(), 0);
    EXPECT_EQ(d.ExternalFile->text(), "demo.txt");
    EXPECT_EQ(d.OrvalisCodebook->text(), "demo.cod");
    EXPECT_EQ(d.Label1->text(), "Name of Existing Orvalis Codebook:");
    SaveScreenshot(&d, "importexport-internet-file");
    dir.Write("demo.txt", "Orvalis_ID: 1.2.3.4\r\nRespondent_ID: 301\r\nDate_Time: x\r\nREGION: North\r\n");
    // Append to the existing data file.
    platform.messages.QueueAnswer(kAnswerYes);
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !d.Busy() && platform.messages.Shown().size() == 2; }));
    EXPECT_EQ(platform.messages.Shown()[0].title, "Data File Exists");
    EXPECT_EQ(platform.messages.Last().text,
              "Import was successful!\r\n\r\n1 records were added to the data file.");
    const std::string data = FileText(dir.File("demo.dat"));
    // The new record follows the old ones: ID 301 (left in its field), REGION 1.
    const size_t last = data.rfind('\n', data.size() - 3) + 1;
    EXPECT_EQ(data.substr(last, 6), "301 1 ");
    EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 301);
    EXPECT_EQ(Settings().StartEmailHeader, "Return-Path:");
}

// The Internet File import runs on the dialog's worker as the other imports
// do: the window answers throughout (the longest the window's thread was
// away from its event loop, in its own processor time, stays far below the
// seconds the import takes), its question is asked on the window's thread,
// and Stop (the Cancel button while it runs) ends it with the study as it
// was. (It ran on the window's thread, which it held for the whole import,
// with no Stop that could be pressed.)
TEST_F(ImportExportDialog, ResponseImportRunsApartAndHearsStop) {
    Codebook().CodebookPath = dir.File("demo.cod");
    Settings().RespondentIDVarName = "ID";
    ImportExportLayout layout = ArrangeImportExport(false);
    layout.webImportOnly = true;
    UtilImpExpDlg d(layout);
    d.show();
    // An answer longer than its field: the question is asked, and Yes widens
    // COMMENT (A40) to take it.
    const std::string comment(50, 'c');
    dir.Write("demo.txt",
              "Orvalis_ID: 1.2.3.4\r\nRespondent_ID: 301\r\nDate_Time: x\r\nCOMMENT: " + comment + "\r\n");
    platform.messages.QueueAnswer(kAnswerYes); // append
    platform.messages.QueueAnswer(kAnswerYes); // widen
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !d.Busy() && platform.messages.Shown().size() == 3; }));
    EXPECT_EQ(platform.messages.Shown()[1].title, "Warning");
    const std::string question = WidenQuestionText();
    EXPECT_EQ(platform.messages.Shown()[1].text.substr(0, question.size()), question);
    EXPECT_EQ(platform.messages.Last().text,
              "Import was successful!\r\n\r\n1 records were added to the data file.");
    EXPECT_NE(FileText(dir.File("demo.cod")).find("Format = A50"), std::string::npos);
    EXPECT_NE(FileText(dir.File("demo.dat")).find(comment), std::string::npos);

    // 300,000 entries: seconds of work. Stop soon after it began.
    dir.Write("many.txt", ManyResponses(300000));
    const std::string study = FileText(dir.File("demo.dat"));
    UtilImpExpDlg again(layout);
    again.show();
    Type(again.ExternalFile, "many.txt");
    EventLoopGaps gaps;
    platform.messages.QueueAnswer(kAnswerYes); // append
    QTest::mouseClick(again.OKButton, Qt::LeftButton);
    ASSERT_TRUE(again.Busy()) << "the import ran on the window's thread";
    // Its progress reaches the window.
    EXPECT_TRUE(again.ProgressBar->isVisible());
    EXPECT_TRUE(WaitFor([&] { return again.ProgressBar->value() >= 50 || !again.Busy(); }));
    EXPECT_GE(again.ProgressBar->value(), 50);
    SaveScreenshot(&again, "importexport-response-import-running");
    QTest::mouseClick(again.CancelButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !again.Busy(); }));
    QTest::qWait(100); // a turn of the loop after the job, which ends its last wait
    gaps.Stop();
    std::cout << "response import stopped: longest wait " << gaps.LongestProcessorMilliseconds()
              << " ms of processor time (" << gaps.LongestClockMilliseconds() << " ms on the clock)\n";
    EXPECT_LT(gaps.LongestProcessorMilliseconds(), EventLoopGaps::Allowance(1000));
    ASSERT_EQ(platform.messages.Shown().size(), 5u);
    EXPECT_EQ(platform.messages.Last().text,
              "Import failed!\r\nThe import was stopped.\r\nNothing was changed: the codebook and the data "
              "file are as they were.");
    EXPECT_EQ(FileText(dir.File("demo.dat")), study);
    EXPECT_TRUE(again.isVisible());
    SaveScreenshot(&again, "importexport-response-import-stopped");
}

// The e-mail import from the clipboard runs on the worker too: the
// clipboard is read when OK is pressed and emptied after the import
// succeeded.
TEST_F(ImportExportDialog, EmailImportFromTheClipboard) {
    dir.Write("mail.cod", "Version: 12.0\r\nLast Modified: 01-01-2024\r\n"
                          "\r\nName = LIKE\r\nFormat = N1\r\nStartingColumn = 1 \r\nQuestion = Like it?\r\n"
                          "Response = 1=Yes^^2=No^^\r\n"
                          "\r\nName = WHY\r\nFormat = A20\r\nStartingColumn = 2 \r\nQuestion = Why?\r\n"
                          "Response = \r\n");
    platform.clipboard.text =
        "Return-Path: ann@x.org\r\nFrom: Ann <ann@x.org>\r\nSubject: the survey you sent "
        "us last week, with our answers\r\nSURVEY START\r\n[ ] Yes [X] No\r\n"
        "[because it is good]\r\n";
    UtilImpExpDlg d(ArrangeImportExport(false));
    d.show();
    d.ExternalFile->clear();
    ChooseType(d, 1);
    EXPECT_EQ(d.ExternalFile->text(), "Clipboard");
    Type(d.HeaderKey, "SURVEY START");
    Type(d.OrvalisCodebook, "mail");
    Type(d.OrvalisData, "mail.dat");
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !d.Busy() && !platform.messages.Shown().empty(); }));
    EXPECT_EQ(platform.messages.Last().text,
              "Import was successful!\r\n\r\n1 records were added to the data file.");
    EXPECT_EQ(FileText(dir.File("mail.dat")), "2because it is good  \r\n");
    EXPECT_EQ(platform.clipboard.text, "");
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// A Close that comes after the import's last look at Stop (here once its
// data file is written, before the window has heard that it ended) lets the
// import finish; its answers are then in the study, and the clipboard is
// emptied as after any import that ended, so that the next import does not
// add them again. (The clipboard kept them.)
TEST_F(ImportExportDialog, AnImportClosedAfterItsLastStopEmptiesTheClipboard) {
    dir.Write("mail.cod", "Version: 12.0\r\nLast Modified: 01-01-2024\r\n"
                          "\r\nName = LIKE\r\nFormat = N1\r\nStartingColumn = 1 \r\nQuestion = Like it?\r\n"
                          "Response = 1=Yes^^2=No^^\r\n");
    std::string replies;
    for (int i = 0; i < 2000; ++i)
        replies += "Return-Path: ann@x.org\r\nFrom: Ann <ann@x.org>\r\nSURVEY START\r\n[ ] Yes [X] No\r\n";
    platform.clipboard.text = replies;
    UtilImpExpDlg d(ArrangeImportExport(false));
    d.show();
    d.ExternalFile->clear();
    ChooseType(d, 1);
    Type(d.HeaderKey, "SURVEY START");
    Type(d.OrvalisCodebook, "mail");
    Type(d.OrvalisData, "mail.dat");
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    ASSERT_TRUE(d.Busy());
    // The window's thread waits here without handling the job's end.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!PathExists(dir.File("mail.dat")) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(PathExists(dir.File("mail.dat")));
    EXPECT_TRUE(d.Busy());
    d.close();
    ASSERT_TRUE(WaitFor([&] { return !d.isVisible(); }));
    std::string records;
    for (int i = 0; i < 2000; ++i)
        records += "2\r\n";
    EXPECT_EQ(FileText(dir.File("mail.dat")), records);
    EXPECT_TRUE(platform.clipboard.text.empty())
        << "the clipboard still holds " << platform.clipboard.text.size() << " bytes";
}

// Closing the dialog while an import runs (the window's close, Escape)
// stops the import; the window answers meanwhile, and the dialog goes once
// the import has ended, with no message, the study as it was and no work
// file left. Here a response import of many entries and a database whose
// 50,000 tables SQLite reads for seconds before its first statement.
// (Close waited for the import on the window's thread; the response import
// could not be closed at all until it had run to its end.)
TEST_F(ImportExportDialog, CloseStopsARunningImport) {
    Codebook().CodebookPath = dir.File("demo.cod");
    Settings().RespondentIDVarName = "ID";
    dir.Write("many.txt", ManyResponses(300000));
    const std::string tables = dir.File("tables.db");
    ASSERT_EQ(
        std::system(
            ("python3 " + std::string(ORVALIS_FIXTURES) + "/hostile/many_tables.py 50000 " + tables).c_str()),
        0);
    struct Case {
        const char* name;
        int type;
        const char* external;
        const char* codebook;
        int answers; // "Yes" to the questions about existing files
        bool escape;
    };
    const Case cases[] = {
        {"responses", 0, "many.txt", "demo", 1, false},
        {"database", 4, "tables.db", "fresh", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = dir.Entries();
        const std::string study = FileText(dir.File("demo.dat"));
        const size_t shown = platform.messages.Shown().size();
        ImportExportLayout layout = ArrangeImportExport(false);
        layout.webImportOnly = c.type == 0;
        UtilImpExpDlg d(layout);
        d.show();
        if (c.type != 0) ChooseType(d, c.type);
        Type(d.ExternalFile, c.external);
        Type(d.OrvalisCodebook, c.codebook);
        Type(d.OrvalisData, QString(c.codebook) + ".dat");
        for (int k = 0; k < c.answers; ++k)
            platform.messages.QueueAnswer(kAnswerYes);
        EventLoopGaps gaps;
        QTest::mouseClick(d.OKButton, Qt::LeftButton);
        if (!d.Busy()) {
            ADD_FAILURE() << "the import ran on the window's thread";
            continue;
        }
        if (c.escape)
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            d.close();
        // Close answered at once: the import is being stopped.
        EXPECT_TRUE(d.isVisible()) << "Close waited for the import";
        ASSERT_TRUE(WaitFor([&] { return !d.isVisible(); }));
        QTest::qWait(100);
        gaps.Stop();
        std::cout << c.name << " closed: longest wait " << gaps.LongestProcessorMilliseconds()
                  << " ms of processor time (" << gaps.LongestClockMilliseconds() << " ms on the clock)\n";
        EXPECT_LT(gaps.LongestProcessorMilliseconds(), EventLoopGaps::Allowance(1000));
        EXPECT_FALSE(d.Busy());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(platform.messages.Shown().size(), shown + static_cast<size_t>(c.answers));
        EXPECT_EQ(FileText(dir.File("demo.dat")), study);
        EXPECT_EQ(dir.Entries(), before);
    }
}

// The earlier product's type runs a converter (here a stand-in script)
// through QProcess in a private folder and checks what it wrote.
TEST_F(ImportExportDialog, EarlierProductExportRunsTheConverterProgram) {
    TempDir programs;
    const std::string script =
        programs.Write("WinToQ7.exe", "#!/bin/sh\n[ \"$1\" = ImpExp ] && [ -f ImpExp.cod ] || exit 3\n"
                                      "for e in EZ0 EZ1 EZ2 EZ3 EZ4; do echo $e > ImpExp.$e; done\n");
    ::chmod(script.c_str(), 0755);
    UtilImpExpDlg d(ArrangeImportExport(true));
    d.ConverterFolder = programs.Path();
    d.show();
    ChooseType(d, 6);
    Type(d.OrvalisCodebook, "demo");
    Type(d.ExternalFile, "old");
    QTest::mouseClick(d.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !d.Busy() && !platform.messages.Shown().empty(); }));
    EXPECT_EQ(platform.messages.Last().text, "Export was successful!\r\n\r\nThe new Orvalis file contains 13 "
                                             "variables and 300 records.");
    EXPECT_EQ(FileText(dir.File("old.EZ3")), "EZ3\n");
    // Without the program the type says so and the dialog stays open.
    ::remove(script.c_str());
    UtilImpExpDlg again(ArrangeImportExport(true));
    again.ConverterFolder = programs.Path();
    again.show();
    ChooseType(again, 6);
    Type(again.OrvalisCodebook, "demo");
    Type(again.ExternalFile, "old2");
    QTest::mouseClick(again.OKButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !again.Busy() && platform.messages.Shown().size() == 2; }));
    EXPECT_EQ(platform.messages.Last().text,
              "Export failed!\r\nThe converter program WinToQ7.exe is not installed.");
    EXPECT_TRUE(again.isVisible());
}

TEST(ConverterProcess, ExitCodesAndFolder) {
    TempDir dir;
    TaskControl control;
    const std::string script = dir.Write("conv", "#!/bin/sh\npwd > where.txt\nexit $1\n");
    ::chmod(script.c_str(), 0755);
    EXPECT_EQ(RunConverterProcess(script, {"4"}, dir.Path(), control), 4);
    EXPECT_EQ(FileText(dir.File("where.txt")), dir.Path() + "\n");
    EXPECT_EQ(RunConverterProcess(dir.File("missing"), {}, dir.Path(), control), -1);
}

} // namespace
