// What an import keeps and what it leaves: every record of a database table
// or an exported workbook comes back, a value longer than a field is cut
// rather than the table refused, nothing is made beside the user's database,
// what a killed import left in the project folder goes with the next one, and
// a write that fails says which file and why. The databases and workbooks are
// written here by Python's sqlite3 and openpyxl.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/Paths.h"
#include "support/FileSizeLimit.h"
#include "utilities/importexport/DatabaseFile.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/Spreadsheet.h"

namespace {

// The import's work files and SQLite's files beside a database.
std::vector<std::string> LeftFiles(const TempDir& dir) {
    std::vector<std::string> left;
    for (const std::string& e : dir.Entries())
        if (e.find(".import-") != std::string::npos || e.ends_with("-shm") || e.ends_with("-wal"))
            left.push_back(e);
    return left;
}

class KeptRecords : public ::testing::Test {
protected:
    // Runs `script` (Python, with the folder as its first argument).
    void RunPython(const std::string& script) {
        dir.Write("make.py", "import sys, os, sqlite3\nos.chdir(sys.argv[1])\n" + script);
        int status = -1;
        const std::string out =
            CommandOutput(Python() + " " + dir.File("make.py") + " " + dir.Path() + " 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
    }
    // The first line of each note of a report.
    static std::vector<std::string> Notes(const std::string& report) {
        std::vector<std::string> notes;
        for (size_t at = 0; at < report.size();) {
            const size_t end = report.find("\r\n\r\n", at);
            notes.push_back(report.substr(at, end - at));
            if (end == std::string::npos) break;
            at = end + 4;
        }
        return notes;
    }
    TempDir dir;
    TaskControl control;
    ConverterSettings settings = TestSettings(dir);
};

// A row whose only field has no value (NULL, an empty text, binary data) is
// a record, as a blank row of a one-column workbook is.
TEST_F(KeptRecords, EveryRowOfAOneColumnTableIsARecord) {
    RunPython(
        "d = sqlite3.connect('in.db')\n"
        "d.execute('CREATE TABLE Mixed (x)')\n"
        "d.executemany('INSERT INTO Mixed VALUES (?)', [(1,), (None,), ('',), (b'\\x00\\x01',), (2,)])\n"
        "d.execute('CREATE TABLE Binary (x BLOB)')\n"
        "d.executemany('INSERT INTO Binary VALUES (?)', [(os.urandom(20),) for i in range(1000)])\n"
        "d.execute('CREATE TABLE Empty (x TEXT)')\n"
        "d.executemany('INSERT INTO Empty VALUES (?)', [(None,), ('',), ('a',), (None,)])\n"
        "d.commit()\n");
    struct Case {
        const char* table;
        int64_t records;
        std::string data;
        size_t notes;
    };
    const Case cases[] = {
        {"Mixed", 5, "1\r\n \r\n \r\n \r\n2\r\n", 1},
        {"Binary", 1000, std::string(), 1000},
        {"Empty", 4, " \r\n \r\na\r\n \r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ConverterRequest r = Names("n", "n.dat", "in.db");
        r.Table = c.table;
        const ConverterOutcome o = ImportDatabase(r, settings, control);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        EXPECT_EQ(o.Records, c.records);
        EXPECT_NE(o.Message.find(" records."), std::string::npos) << o.Message;
        if (!c.data.empty()) {
            EXPECT_EQ(FileText(dir.File("n.dat")), c.data);
        }
        EXPECT_EQ(ReadStudyValues(dir.File("n.cod"), dir.File("n.dat")).records.size(),
                  static_cast<size_t>(c.records));
        EXPECT_EQ(o.Report.empty() ? 0 : Notes(o.Report).size(), c.notes) << o.Report;
    }
}

// A study whose last record holds no value comes back from its workbook
// with every record, on every sheet (a sheet holds 250 variables), and
// openpyxl sees the row too.
TEST_F(KeptRecords, AWorkbookKeepsTheLastRecordWithoutAValue) {
    WriteStudy(dir, "s", {{"A", "N2", 1, "", ""}, {"B", "A3", 3, "", ""}},
               {" 1abc", "     ", " 3x  ", "     "});
    for (const bool header : {true, false}) {
        SCOPED_TRACE(header);
        ConverterRequest out = Names("s", "s.dat", "s.xlsx");
        out.Header = header;
        settings.ImportNameLength = 8;
        ASSERT_EQ(ExportSpreadsheet(out, settings, control).ErrorFlag, 0);
        ConverterRequest in = Names("back", "back.dat", "s.xlsx");
        in.Header = header;
        const ConverterOutcome o = ImportSpreadsheet(in, settings, control);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        EXPECT_EQ(o.Records, 4);
        const StudyValues back = ReadStudyValues(dir.File("back.cod"), dir.File("back.dat"));
        const StudyValues study = ReadStudyValues(dir.File("s.cod"), dir.File("s.dat"));
        EXPECT_EQ(back.records, study.records);
    }
    if (HavePythonModule("openpyxl")) {
        EXPECT_EQ(CommandOutput(Python() +
                                " -c \"import openpyxl, sys; "
                                "print(openpyxl.load_workbook(sys.argv[1]).active.max_row)\" " +
                                dir.File("s.xlsx")),
                  "4\n");
    }

    // 251 variables: the last record has a value on the first sheet only.
    std::string cod = "Version: 12.0\r\nLast Modified: 01-01-2024\r\n";
    for (int i = 1; i <= 251; ++i)
        cod +=
            "\r\nName = V" + std::to_string(i) + "\r\nFormat = N1\r\nStartingColumn = " + std::to_string(i) +
            " \r\nQuestion = \r\nResponse = \r\nMissingAllowed =-1 \r\nCapsLock = 0 \r\nAutoAdvance = 0 \r\n";
    dir.Write("wide.cod", cod);
    dir.Write("wide.dat", std::string(251, '1') + "\r\n1" + std::string(250, ' ') + "\r\n");
    ConverterRequest out = Names("wide", "wide.dat", "w.xlsx");
    out.Header = false;
    ASSERT_EQ(ExportSpreadsheet(out, settings, control).ErrorFlag, 0);
    ConverterRequest in = Names("back", "back.dat", "w.xlsx");
    in.Header = false;
    in.Table = "Sheet2";
    const ConverterOutcome o = ImportSpreadsheet(in, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("back.dat")), "1\r\n \r\n");
}

// A stored value longer than the engine loads at once (98301 bytes), text
// or binary, is cut or left out with the note of a shorter one, in a file of
// either text encoding and in a table without row numbers (read by its
// key); the note gives the text's length in characters; the rest of the
// table comes in.
TEST_F(KeptRecords, ALongValueIsCutNotTheTableRefused) {
    const std::string rows =
        "rows = [(1, 'x' * 98301, b'\\x01' * 98301), (2, 'y' * 98302, b'\\x02' * 98302),\n"
        "        (3, '\\u00e9' * 60000, os.urandom(1 << 20)), (4, ' short', None)]\n";
    RunPython(rows +
              "for name, encoding in (('utf8.db', 'UTF-8'), ('utf16.db', 'UTF-16le'), "
              "('utf16be.db', 'UTF-16be')):\n"
              "    d = sqlite3.connect(name)\n"
              "    d.execute(\"PRAGMA encoding = '%s'\" % encoding)\n"
              "    d.execute('CREATE TABLE t (a INTEGER, b TEXT, c BLOB)')\n"
              "    d.executemany('INSERT INTO t VALUES (?, ?, ?)', rows)\n"
              "    d.commit()\n"
              "d = sqlite3.connect('norowid.db')\n"
              "d.execute('CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT) WITHOUT ROWID')\n"
              "d.executemany('INSERT INTO t VALUES (?, ?)', [(2, '\\u00e9' * 50000), (1, 'z' * 98302),\n"
              "                                                (3, 'w')])\n"
              "d.commit()\n");
    const std::string cut = " - The text was longer than 32767 characters (it held ";
    const std::string binary = " - The value is binary data. The field was left empty.";
    const std::vector<std::string> notes = {
        "Row 1 Field b" + cut + "98301) and was cut.", "Row 1 Field c" + binary,
        "Row 2 Field b" + cut + "98302) and was cut.", "Row 2 Field c" + binary,
        "Row 3 Field b" + cut + "60000) and was cut.", "Row 3 Field c" + binary};
    const std::string data = "1" + std::string(32767, 'x') + " \r\n2" + std::string(32767, 'y') + " \r\n3" +
                             std::string(32767, '\xe9') + " \r\n4 short" + std::string(32767 - 6, ' ') +
                             " \r\n";
    for (const char* file : {"utf8.db", "utf16.db", "utf16be.db"}) {
        SCOPED_TRACE(file);
        const ConverterOutcome o = ImportDatabase(Names("n", "n.dat", file), settings, control);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        EXPECT_EQ(o.Records, 4);
        EXPECT_EQ(Notes(o.Report), notes);
        EXPECT_EQ(FileText(dir.File("n.dat")), data);
    }
    const ConverterOutcome o = ImportDatabase(Names("n", "n.dat", "norowid.db"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(Notes(o.Report), (std::vector<std::string>{"Row 1 Field b" + cut + "98302) and was cut.",
                                                         "Row 2 Field b" + cut + "50000) and was cut."}));
    EXPECT_EQ(FileText(dir.File("n.dat")), "1" + std::string(32767, 'z') + "\r\n2" +
                                               std::string(32767, '\xe9') + "\r\n3w" +
                                               std::string(32766, ' ') + "\r\n");
}

// A database in WAL mode is read without a file made beside it; one that its
// program holds open (its -wal and -shm there) is read with the rows its
// log holds, and what lay beside it stays as it was.
TEST_F(KeptRecords, ADatabaseIsReadWithoutAFileMadeBesideIt) {
    RunPython("d = sqlite3.connect('wal.db')\n"
              "d.execute('PRAGMA journal_mode = WAL')\n"
              "d.execute('CREATE TABLE t (a INTEGER, b TEXT)')\n"
              "d.executemany('INSERT INTO t VALUES (?, ?)', [(1, 'one'), (2, 'two')])\n"
              "d.commit()\n"
              "d.close()\n"
              "assert sorted(os.listdir('.')) == ['make.py', 'wal.db'], os.listdir('.')\n"
              "d = sqlite3.connect('open.db')\n"
              "d.execute('PRAGMA journal_mode = WAL')\n"
              "d.execute('PRAGMA wal_autocheckpoint = 0')\n"
              "d.execute('CREATE TABLE t (a INTEGER)')\n"
              "d.commit()\n"
              "d.execute('INSERT INTO t VALUES (7)')\n"
              "d.commit()\n"
              "import shutil\n"
              "for end in ('', '-wal', '-shm'):\n"
              "    shutil.copyfile('open.db' + end, 'held.db' + end)\n"
              "d.close()\n");
    const std::vector<std::string> before = dir.Entries();
    ASSERT_EQ(LeftFiles(dir), (std::vector<std::string>{"held.db-shm", "held.db-wal"}));
    const std::string heldWal = FileText(dir.File("held.db-wal"));

    EXPECT_EQ(DatabaseTableNames(dir.File("wal.db")), std::vector<std::string>{"t"});
    ConverterOutcome o = ImportDatabase(Names("n", "n.dat", "wal.db"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("n.dat")), "1one\r\n2two\r\n");
    EXPECT_EQ(LeftFiles(dir), (std::vector<std::string>{"held.db-shm", "held.db-wal"}));

    o = ImportDatabase(Names("n", "n.dat", "held.db"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("n.dat")), "7\r\n");
    EXPECT_EQ(LeftFiles(dir), (std::vector<std::string>{"held.db-shm", "held.db-wal"}));
    EXPECT_EQ(FileText(dir.File("held.db-wal")), heldWal);
    std::vector<std::string> after;
    for (const std::string& e : dir.Entries())
        if (e != "n.cod" && e != "n.dat") after.push_back(e);
    EXPECT_EQ(after, before);
}

// The budget of a database is measured on its pages in use: a file of
// megabytes of free pages allows no more than the few pages that hold its
// table (whose first row the database computes 32767 wide, making 100 MB).
TEST_F(KeptRecords, FreePagesOfADatabaseAllowNothing) {
    RunPython("d = sqlite3.connect('freed.db')\n"
              "d.execute('CREATE TABLE Pad (x BLOB)')\n"
              "d.executemany('INSERT INTO Pad VALUES (?)', [(os.urandom(4000),) for i in range(1000)])\n"
              "d.execute(\"CREATE TABLE Wide (a INTEGER, b TEXT GENERATED ALWAYS AS \"\n"
              "          \"(CASE a WHEN 1 THEN printf('%.*c', 32767, 'x') ELSE 'y' END) VIRTUAL)\")\n"
              "d.executemany('INSERT INTO Wide (a) VALUES (?)', [(i,) for i in range(1, 3101)])\n"
              "d.commit()\n"
              "d.execute('DROP TABLE Pad')\n"
              "d.commit()\n"
              "q = lambda p: d.execute('PRAGMA ' + p).fetchone()[0]\n"
              "assert q('freelist_count') > 900, q('freelist_count')\n"
              "open('used', 'w').write(str((q('page_count') - q('freelist_count')) * q('page_size')))\n");
    const std::string used = FileText(dir.File("used"));
    struct stat st {};
    ASSERT_EQ(stat(dir.File("freed.db").c_str(), &st), 0);
    ASSERT_GT(st.st_size, 4'000'000);
    ASSERT_LT(std::stoll(used), 100'000);
    ConverterOutcome o;
    {
        // Without the measure the import would go on to write 100 MB.
        FileSizeLimit limit(16 << 20);
        o = ImportDatabase(Names("n", "n.dat", "freed.db"), settings, control);
    }
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(o.Message,
              "Import failed!\r\nThe table's rows read so far make a data file of 2 variables and 3052 "
              "records, 100023196 bytes. From a database of " +
                  used +
                  " bytes in use the import makes at most 100000000 bytes (100 MB, or 1000 times the "
                  "bytes in use when that is more).");
    EXPECT_EQ(LeftFiles(dir), std::vector<std::string>{});
}

// Runs `import` in a child process whose files may not grow past `limit`
// bytes; the message it ended with.
std::string MessageUnderLimit(rlim_t limit, const std::function<ConverterOutcome()>& import) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        std::string message;
        {
            FileSizeLimit lower(limit);
            message = import().Message;
        }
        const char* p = message.data();
        for (size_t left = message.size(); left > 0;) {
            const ssize_t n = write(pipeFds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::string message;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return message;
}

// A workbook of `rows` rows of one text each, written by openpyxl; rows 1 and
// 2 swapped in the sheet when `outOfOrder`, which makes the import spill.
void WriteWorkbook(const TempDir& dir, const std::string& name, int rows, bool outOfOrder) {
    dir.Write("book.py",
              "import openpyxl, sys, zipfile, re\n"
              "wb = openpyxl.Workbook(); ws = wb.active\n"
              "for i in range(1, int(sys.argv[2]) + 1): ws.cell(row=i, column=1, value='text %d' % i)\n"
              "wb.save(sys.argv[1] + '.tmp')\n"
              "src, dst = zipfile.ZipFile(sys.argv[1] + '.tmp'), zipfile.ZipFile(sys.argv[1], 'w')\n"
              "for info in src.infolist():\n"
              "    data = src.read(info.filename)\n"
              "    if info.filename == 'xl/worksheets/sheet1.xml' and sys.argv[3] == '1':\n"
              "        m = re.search(rb'(<row r=\"1\".*?</row>)(<row r=\"2\".*?</row>)', data)\n"
              "        data = data[:m.start()] + m.group(2) + m.group(1) + data[m.end():]\n"
              "    dst.writestr(info.filename, data)\n"
              "dst.close()\n");
    int status = -1;
    const std::string out = CommandOutput(Python() + " " + dir.File("book.py") + " " + dir.File(name) + " " +
                                              std::to_string(rows) + " " + (outOfOrder ? "1" : "0") + " 2>&1",
                                          &status);
    ASSERT_EQ(status, 0) << out;
    std::remove(dir.File(name + ".tmp").c_str());
    std::remove(dir.File("book.py").c_str());
}

// A write that fails (here at a file-size limit, as at a full disk) says
// which file could not be written and why, whether it is the study's data
// file or a work file of the import; and the work files go.
TEST_F(KeptRecords, AFailedWriteSaysWhatAndWhy) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string why = std::string("\": ") + std::strerror(EFBIG);
    // An existing study of 100-character records and a text file of 20000
    // short lines: a data file of 2 MB, or of 240 KB for a new study.
    WriteStudy(dir, "s", {{"A", "A100", 1, "", ""}}, {"old"});
    const std::string study = FileText(dir.File("s.dat"));
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "value " + std::to_string(i) + "\r\n";
    dir.Write("lines.txt", lines);
    WriteWorkbook(dir, "ordered.xlsx", 20000, false);
    WriteWorkbook(dir, "spilled.xlsx", 20000, true);
    RunPython("d = sqlite3.connect('big.db')\n"
              "d.execute('CREATE TABLE t (a TEXT)')\n"
              "d.executemany('INSERT INTO t VALUES (?)', [('text %d' % i,) for i in range(20000)])\n"
              "d.commit()\n");

    struct Case {
        const char* what;
        std::function<ConverterOutcome()> import;
        std::string starts; // the message up to the file's name
    };
    const std::string failed = "Import failed!\r\nCannot write \"";
    const Case cases[] = {
        {"into the existing study",
         [&] {
             ConverterRequest r = Names("s", "s.dat", "lines.txt");
             r.Header = false;
             r.UseExistingCodebook = true;
             return ImportDelimited('\t', r, settings, control);
         },
         failed + dir.File("s.dat")},
        {"a new study",
         [&] {
             ConverterRequest r = Names("n", "n.dat", "lines.txt");
             r.Header = false;
             return ImportDelimited('\t', r, settings, control);
         },
         failed + dir.File("n.dat")},
        {"the workbook's work file",
         [&] { return ImportSpreadsheet(Names("n", "n.dat", "ordered.xlsx"), settings, control); },
         failed + dir.File(".import-")},
        {"the workbook's spill",
         [&] { return ImportSpreadsheet(Names("n", "n.dat", "spilled.xlsx"), settings, control); },
         failed + dir.File(".import-")},
        {"the database's work file",
         [&] { return ImportDatabase(Names("n", "n.dat", "big.db"), settings, control); },
         failed + dir.File(".import-")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = MessageUnderLimit(64 << 10, c.import);
        EXPECT_TRUE(message.starts_with(c.starts) && message.ends_with(why)) << message;
        EXPECT_EQ(LeftFiles(dir), std::vector<std::string>{});
    }
    EXPECT_EQ(FileText(dir.File("s.dat")), study);
}

// An import killed while it spills a workbook leaves its work files; the
// next import removes them, but not the work file of an import still
// running nor a file of the user's that only looks like one.
TEST_F(KeptRecords, WorkFilesOfAKilledImportGoWithTheNext) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    WriteWorkbook(dir, "spilled.xlsx", 20000, true);
    RunPython("d = sqlite3.connect('small.db')\n"
              "d.execute('CREATE TABLE t (a INTEGER)')\n"
              "d.execute('INSERT INTO t VALUES (5)')\n"
              "d.commit()\n");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // The import's first progress report comes as it writes its rows,
        // its spill file written: there it waits to be killed.
        control.SetProgressCallback([&](const TaskProgress&) {
            [[maybe_unused]] ssize_t n = write(pipeFds[1], "x", 1);
            for (;;)
                pause();
        });
        ImportSpreadsheet(Names("n", "n.dat", "spilled.xlsx"), settings, control);
        _exit(1);
    }
    close(pipeFds[1]);
    pollfd ready{pipeFds[0], POLLIN, 0};
    const bool reached = poll(&ready, 1, 120'000) == 1;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    ASSERT_TRUE(reached) << "the import did not reach its rows";
    const std::vector<std::string> killed = LeftFiles(dir);
    // The work file, the new file that would take its name, the spill, and
    // the list of them.
    ASSERT_EQ(killed.size(), 4u);

    // Names of the user's: another length, another ending, a folder and a
    // link of the work files' form; and files of the user's that have the
    // very form of a work file and of a list, which no import made.
    std::vector<std::string> kept = {".import-notes",      ".import-Ab12C",  ".import-Ab12Cd.txt",
                                     ".import-Dir123",     ".import-Lnk123", ".import-Mine01",
                                     ".import-list-Mine02"};
    dir.Write(".import-Mine01", "the user's");
    dir.Write(".import-list-Mine02", "the user's");
    dir.Write(".import-notes", "the user's");
    dir.Write(".import-Ab12C", "the user's");
    dir.Write(".import-Ab12Cd.txt", "the user's");
    dir.Write(".import-Dir123/inside", "the user's");
    dir.Write("mine", "the user's");
    ASSERT_EQ(symlink(dir.File("mine").c_str(), dir.File(".import-Lnk123").c_str()), 0);
    // An import still at work holds its work file and its list.
    ImportWorkFiles running(dir.Path());
    const std::string held = running.Make();
    ASSERT_FALSE(held.empty());
    kept.push_back(FileNameOf(held));
    for (const std::string& e : dir.Entries())
        if (e.starts_with(".import-list-") && e != ".import-list-Mine02" &&
            std::find(killed.begin(), killed.end(), e) == killed.end())
            kept.push_back(e);
    std::sort(kept.begin(), kept.end());
    const ConverterOutcome o = ImportDatabase(Names("n", "n.dat", "small.db"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(LeftFiles(dir), kept);
    EXPECT_EQ(FileText(dir.File("mine")), "the user's");
    EXPECT_EQ(FileText(dir.File(".import-Mine01")), "the user's");
    EXPECT_EQ(FileText(dir.File(".import-list-Mine02")), "the user's");
}

} // namespace
