// Workbooks and databases made elsewhere, some of them hostile (the small
// files of tests/fixtures/hostile, made by make_fixtures.py there): whatever
// a file asks for, its import ends and writes small files;
// what it cannot take is refused with the reason, and what it changes is said
// in the report.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/Paths.h"
#include "support/FileSizeLimit.h"
#include "support/ProcessIo.h"
#include "utilities/importexport/DatabaseFile.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/ImportBudget.h"
#include "utilities/importexport/Spreadsheet.h"

namespace {

using Importer = ConverterOutcome (*)(const ConverterRequest&, const ConverterSettings&, TaskControl&);

// Every file an import writes stays below this; a write past it fails.
constexpr rlim_t kMaxOutput = rlim_t{16} << 20;
// An import that takes longer hangs: the slowest of these takes about two
// seconds on a busy machine.
constexpr double kHangSeconds = 120.0;

std::string Fixture(const std::string& file) {
    return std::string(ORVALIS_FIXTURES) + "/hostile/" + file;
}

// The refusal of a database fixture's rows past the budget, which is
// measured on the bytes of its pages in use.
std::string DatabaseOverBudget(const std::string& figures, const std::string& file) {
    int status = 0;
    const std::string used = CommandOutput(
        Python() +
            " -c \"import sys, sqlite3; d = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True); "
            "q = lambda p: d.execute('PRAGMA ' + p).fetchone()[0]; "
            "print((q('page_count') - q('freelist_count')) * q('page_size'), end='')\" " +
            Fixture(file),
        &status);
    EXPECT_EQ(status, 0) << file;
    return "The table's rows read so far make a data file of " + figures + " bytes. From a database of " +
           used +
           " bytes in use the import makes at most 100000000 bytes (100 MB, or 1000 times the bytes in use "
           "when "
           "that is more).";
}

// The refusal of a workbook fixture's data file past the budget, which is
// measured on its worksheet and shared texts as the file packs them.
std::string WorkbookOverBudget(const std::string& figures, const std::string& file) {
    int status = 0;
    const std::string packed =
        CommandOutput(Python() +
                          " -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                          "print(sum(i.compress_size for i in z.infolist() if i.filename in "
                          "('xl/worksheets/sheet1.xml', 'xl/sharedStrings.xml')), end='')\" " +
                          Fixture(file),
                      &status);
    EXPECT_EQ(status, 0) << file;
    return "The worksheet makes a data file of " + figures + " bytes. From a worksheet and shared texts of " +
           packed +
           " packed bytes the import makes at most 100000000 bytes (100 MB, or 1000 times their packed size "
           "when that is more).";
}

// The shortest of three runs of `run`, in seconds.
template <typename Run> double FastestOfThree(Run&& run) {
    double fastest = 0;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (i == 0 || seconds < fastest) fastest = seconds;
    }
    return fastest;
}

class ForeignFiles : public ::testing::Test {
protected:
    // Imports the fixture `file` into n.cod and n.dat, bounded in time and in
    // the size of what it writes.
    ConverterOutcome Import(Importer importer, const std::string& file, bool header,
                            const std::string& table = "") {
        ConverterRequest r;
        r.Codebook = "n";
        r.Data = "n.dat";
        r.External = std::string(ORVALIS_FIXTURES) + "/hostile/" + file;
        r.Header = header;
        r.Table = table;
        const auto start = std::chrono::steady_clock::now();
        ConverterOutcome o;
        {
            FileSizeLimit limit(kMaxOutput);
            o = importer(r, settings, control);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, kHangSeconds) << file;
        for (const std::string& e : dir.Entries()) {
            struct stat st {};
            EXPECT_EQ(stat(dir.File(e).c_str(), &st), 0) << e;
            EXPECT_LT(static_cast<rlim_t>(st.st_size), kMaxOutput) << e;
            EXPECT_EQ(e.find(".import-"), std::string::npos) << "work file left: " << e;
        }
        return o;
    }
    TempDir dir;
    TaskControl control;
    ConverterSettings settings = TestSettings(dir);
    double seconds = 0;
};

TEST_F(ForeignFiles, WhatTheProgramCannotHoldIsRefusedWithTheReason) {
    struct Case {
        const char* file;
        Importer importer;
        const char* table;
        std::string reason;
    };
    const Case cases[] = {
        {"corner-cells.xlsx", ImportSpreadsheet, "",
         "The worksheet's cells reach from column A to column XFD, 16384 columns; a study holds at most 2000 "
         "variables."},
        {"row-beyond.xlsx", ImportSpreadsheet, "",
         "The worksheet's cells reach row 9999999999; a worksheet has rows 1 to 1048576."},
        {"large-styles.xlsx", ImportSpreadsheet, "",
         "The workbook's part \"xl/styles.xml\" unpacks to 34 MiB; the import reads such a part up to 32 "
         "MiB."},
        // The data file is measured before anything is written: two cells
        // at the corners of 2000 columns and every row; one shared text of
        // 32767 letters named by 4000 cells, counted for each.
        {"grid-corners.xlsx", ImportSpreadsheet, "",
         WorkbookOverBudget("2000 variables and 1048575 records, 2099247150", "grid-corners.xlsx")},
        {"shared-text-cells.xlsx", ImportSpreadsheet, "",
         WorkbookOverBudget("1 variables and 3999 records, 131043231", "shared-text-cells.xlsx")},
        // A part the import never reads (200 KB of random bytes) allows
        // nothing: 150 MB from a worksheet of a few hundred bytes is refused.
        {"padded-corners.xlsx", ImportSpreadsheet, "",
         WorkbookOverBudget("2000 variables and 74999 records, 150147998", "padded-corners.xlsx")},
        // A cell's own reference past the sheet is refused as a row past
        // the sheet is, not put into the next cell.
        {"cell-past-columns.xlsx", ImportSpreadsheet, "",
         "The worksheet names cell \"XFE1\", which is past the sheet: a worksheet has columns A to XFD and "
         "rows 1 to 1048576."},
        {"cell-long-column.xlsx", ImportSpreadsheet, "",
         "The worksheet names cell \"ABCDEFGHIJKLMNOPQRST1\", which is past the sheet: a worksheet has "
         "columns A to XFD and rows 1 to 1048576."},
        {"cell-past-rows.xlsx", ImportSpreadsheet, "",
         "The worksheet names cell \"A1048577\", which is past the sheet: a worksheet has columns A to XFD "
         "and rows 1 to 1048576."},
        // A reference that is none at all is not said to lie past the sheet.
        {"cell-not-a-reference.xlsx", ImportSpreadsheet, "",
         "The worksheet's cell reference \"B1x\" names no cell: a worksheet has columns A to XFD and rows 1 "
         "to 1048576."},
        // The last row number there is, and a row after it without one: the
        // row named, no number past it.
        {"row-at-limit.xlsx", ImportSpreadsheet, "",
         "The worksheet's cells reach row 9223372036854775807; a worksheet has rows 1 to 1048576."},
        // Elements nested 100000 deep, in the worksheet and in the shared
        // texts.
        {"deep-sheet.xlsx", ImportSpreadsheet, "",
         "The workbook's part \"xl/worksheets/sheet1.xml\" nests its elements more than 256 deep; no "
         "worksheet needs that many."},
        {"deep-shared.xlsx", ImportSpreadsheet, "",
         "The workbook's part \"xl/sharedStrings.xml\" nests its elements more than 256 deep; no worksheet "
         "needs that many."},
        // A table's values are known as it is read: the import stops where
        // its rows pass the budget (a first row 32767 wide makes each row
        // as wide) and removes what it wrote.
        {"wide-computed.db", ImportDatabase, "",
         DatabaseOverBudget("2 variables and 3052 records, 100023196", "wide-computed.db")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome o = Import(c.importer, c.file, true, c.table);
        EXPECT_EQ(o.ErrorFlag, -1);
        EXPECT_EQ(o.Message, "Import failed!\r\n" + c.reason);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{}) << "nothing of the study written";
    }
}

TEST_F(ForeignFiles, AWorkbookGivesTheCellsItHolds) {
    // The sheet's dimension claims every cell of a sheet; two are there.
    ConverterOutcome o = Import(ImportSpreadsheet, "claimed-dimension.xlsx", false);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("n.dat")), "a \r\n 7\r\n");

    // 60000 number formats of one id and 60000 styles using it: each style's
    // format is looked up once, so ten times the styles take about ten
    // times as long (matched against each other, a hundred times).
    const double tenth = FastestOfThree([&] {
        o = Import(ImportSpreadsheet, "few-styles.xlsx", false);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    });
    const double whole = FastestOfThree([&] {
        o = Import(ImportSpreadsheet, "many-styles.xlsx", false);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    });
    EXPECT_EQ(FileText(dir.File("n.dat")), "01-01-2024\r\n");
    EXPECT_LT(whole, 30 * tenth) << "the styles were matched against each other";

    // 40000 sheets and 40000 relationships of one id: each sheet's part is
    // looked up once.
    std::vector<std::string> names;
    const double tenthSheets =
        FastestOfThree([&] { names = WorkbookSheetNames(Fixture("few-sheets.xlsx")); });
    EXPECT_EQ(names.size(), 4000u);
    const double wholeSheets =
        FastestOfThree([&] { names = WorkbookSheetNames(Fixture("many-sheets.xlsx")); });
    EXPECT_LT(wholeSheets, 30 * tenthSheets) << "the sheets were matched against each relationship";
    EXPECT_EQ(names.size(), 40000u);
    // Their names are all one: the import cannot tell which is meant.
    o = Import(ImportSpreadsheet, "many-sheets.xlsx", false, "S");
    EXPECT_EQ(o.Message,
              "Import failed!\r\nThe workbook holds 40000 sheets named \"S\"; the import cannot tell "
              "which of them is meant.");

    // A shared text of a megabyte is cut to the widest field, said so; a
    // cell naming a shared text the workbook lacks comes back empty, said
    // so; phonetic runs are no part of a text.
    o = Import(ImportSpreadsheet, "long-shared-text.xlsx", false);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Report,
              "Cell A1 - The text was longer than 32767 characters (it held 1048576) and was cut.\r\n\r\n"
              "Cell B2 - The cell names shared text 7, which the workbook does not hold. The field "
              "was left empty.\r\n\r\n");
    EXPECT_NE(o.Message.find("At least one error was encountered."), std::string::npos) << o.Message;
    EXPECT_NE(FileText(dir.File("n.cod")).find("Format = A32767"), std::string::npos);
    EXPECT_EQ(FileText(dir.File("n.dat")), std::string(32767, 'x') + "short & plain\r\n" + "short & plain" +
                                               std::string(32767 - 13, ' ') + "             \r\n");

    // A number of 16 digits from another program: 15 of them are kept, and
    // the report says so.
    o = Import(ImportSpreadsheet, "sixteen-digits.xlsx", true);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Report, "Cell A2 - The number 1234567890123456 has more than 15 significant digits; it was "
                        "written as 1234567890123460.\r\n\r\n");
    EXPECT_EQ(FileText(dir.File("n.dat")), "1234567890123460.0\r\n              12.5\r\n");
}

TEST_F(ForeignFiles, ADatabaseTextIsHeldToTheWidestField) {
    // A column SQLite would compute to 200 million characters is never
    // made: held to the widest field, the engine gives no value, and the
    // report says so.
    ConverterOutcome o = Import(ImportDatabase, "hostile.db", true, "Generated");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("n.dat")), "1 \r\n");
    EXPECT_EQ(o.Report, "Row 1 Field b - The database computes the value as it is read and gave none. The "
                        "field was left empty.\r\n\r\n");
    // One computed longer than the engine reads (120000 bytes): the same,
    // and the row stays.
    o = Import(ImportDatabase, "hostile.db", true, "Huge");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("n.dat")), "1 \r\n");
    EXPECT_EQ(o.Report, "Row 1 Field b - The database computes the value as it is read and gave none. The "
                        "field was left empty.\r\n\r\n");

    o = Import(ImportDatabase, "hostile.db", true, "Long");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Report,
              "Row 1 Field b - The text was longer than 32767 characters (it held 40000) and was "
              "cut.\r\n\r\nRow 2 Field c - The value is binary data. The field was left empty.\r\n\r\n");
    EXPECT_NE(FileText(dir.File("n.cod")).find("Format = A32767"), std::string::npos);
    // The fields a, c and b; a text's leading blanks are kept.
    EXPECT_EQ(FileText(dir.File("n.dat")),
              "1 " + std::string(32767, 'y') + "\r\n2   short" + std::string(32767 - 7, ' ') + "\r\n");
}

// A worksheet is read as XML: a row inside a comment is none, rows out of
// order go where their numbers put them, a CDATA section's text is kept as
// it stands, a prefixed name is the name. The range starts at A1 and ends at
// the last cell that holds a value; a blank row of a one-column sheet stays a
// record.
TEST_F(ForeignFiles, AWorksheetIsReadAsXmlFromA1) {
    struct Case {
        const char* file;
        bool header;
        std::string data;
        int variables;
    } cases[] = {
        {"xml-forms.xlsx", true, "two           2\r\n<b>&amp; three3\r\n", 2},
        {"starts-at-b2.xlsx", false, "   \r\n 5 \r\n  c\r\n", 3},
        {"one-column-gap.xlsx", false, " \r\n7\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome o = Import(ImportSpreadsheet, c.file, c.header);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        EXPECT_EQ(FileText(dir.File("n.dat")), c.data);
        EXPECT_EQ(o.Variables, c.variables);
    }
}

// Stop ends an import wherever it is, and leaves nothing behind: in a long
// run of empty cells (the import ends stopped, not done), and in the write
// of a grid.
TEST_F(ForeignFiles, StopIsHeardWhileAWorkbookIsRead) {
    ConverterRequest r;
    r.Codebook = "n";
    r.Data = "n.dat";
    r.External = Fixture("empty-run.xlsx");
    r.Header = false;
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        control.RequestStop();
    });
    ConverterOutcome o = ImportSpreadsheet(r, settings, control);
    stopper.join();
    EXPECT_EQ(o.Message, "Import failed!\r\nThe import was stopped.");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});

    // Stop at the first report of the grid write: the rest of the 80 MB is
    // not written.
    control.ClearStop();
    control.SetProgressCallback([this](const TaskProgress&) { control.RequestStop(); });
    r.External = Fixture("grid-within.xlsx");
    const uint64_t before = BytesWritten();
    {
        FileSizeLimit limit(rlim_t{128} << 20);
        o = ImportSpreadsheet(r, settings, control);
    }
    EXPECT_LT(BytesWritten() - before, uint64_t{24} << 20);
    EXPECT_EQ(o.Message, "Import failed!\r\nThe import was stopped.");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

// Stop ends a database import whatever a row costs: here each row takes
// SQLite a long time in one step that nothing interrupts (a minute on a
// quiet machine). The import answers within a moment; the deadline only
// catches an import that waits for the row. The work file is gone.
TEST_F(ForeignFiles, StopIsHeardWithinASlowDatabaseRow) {
    ConverterRequest r;
    r.Codebook = "n";
    r.Data = "n.dat";
    r.External = Fixture("slow-rows.db");
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        control.RequestStop();
    });
    const auto start = std::chrono::steady_clock::now();
    const ConverterOutcome o = ImportDatabase(r, settings, control);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stopper.join();
    EXPECT_EQ(o.Message, "Import failed!\r\nThe import was stopped.");
    EXPECT_LT(seconds, 15.0) << "the import waited for the row";
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

// Whether this process holds the file at `path` (a canonical path) open.
bool HeldOpen(const std::string& path) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link;
        if (std::filesystem::read_symlink(e.path(), link) == path) return true;
    }
    return false;
}

// SQLite reads a database's schema before its first statement, in a time
// that grows with the square of the tables (150,000 tables: about half a
// minute). A Stop during that reading interrupts it: the database is let go
// at once, not when SQLite has read on to the end on a thread of its own.
// The deadline only catches a reading that went on.
TEST_F(ForeignFiles, StopInterruptsTheReadingOfAManyTableSchema) {
    TempDir big;
    const std::string db = big.File("tables.db");
    int status = 0;
    CommandOutput(Python() + " " + Fixture("many_tables.py") + " 150000 " + db, &status);
    ASSERT_EQ(status, 0);
    const std::string held = std::filesystem::canonical(db).string();
    ConverterRequest r;
    r.Codebook = "n";
    r.Data = "n.dat";
    r.External = db;
    // Stop once the import has the database open: SQLite reads its schema.
    std::thread stopper([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!HeldOpen(held) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        control.RequestStop();
    });
    const ConverterOutcome o = ImportDatabase(r, settings, control);
    stopper.join();
    EXPECT_EQ(o.Message, "Import failed!\r\nThe import was stopped.");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (HeldOpen(held) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(HeldOpen(held)) << "SQLite read the schema on after Stop";
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

// The resident memory of this process now and at its peak, in KiB.
struct Memory {
    long now = 0, peak = 0;
};
Memory MemoryOfProcess() {
    Memory m;
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value) m.now = value;
        if (key == "VmHWM:" && status >> value) m.peak = value;
    }
    return m;
}

// A worksheet whose rows are out of order is held a band at a time, and a
// band holds what it counts: 4000 cells whose values are 32000 characters
// each but whose texts are "False" take a few hundred kilobytes, not the
// 128 MB of their values. The import runs in a child process, whose peak
// is measured from where it started.
TEST_F(ForeignFiles, OutOfOrderRowsHoldWhatTheirBandCounts) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory (its quarantine): no peak to measure";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer keeps freed memory (its quarantine): no peak to measure";
#endif
#endif
    ConverterRequest r;
    r.Codebook = "n";
    r.Data = "n.dat";
    r.External = Fixture("reversed-long-values.xlsx");
    r.Header = false;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        const Memory before = MemoryOfProcess();
        const ConverterOutcome o = ImportSpreadsheet(r, settings, control);
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        const long figures[3] = {o.ErrorFlag, before.now, usage.ru_maxrss};
        const ssize_t n = write(pipeEnds[1], figures, sizeof figures);
        _exit(n == sizeof figures ? 0 : 1);
    }
    close(pipeEnds[1]);
    long figures[3] = {-1, 0, 0};
    const ssize_t n = read(pipeEnds[0], figures, sizeof figures);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof figures));
    EXPECT_EQ(figures[0], 0) << "the import failed";
    // The band is 64 MiB; the allowance is for the reader's buffers.
    const long grownKiB = figures[2] - figures[1];
    EXPECT_LT(grownKiB, (64 + 16) * 1024) << "peak " << figures[2] << " KiB from " << figures[1] << " KiB";
    std::string expected;
    for (int i = 0; i < 4000; ++i)
        expected += "False\r\n";
    EXPECT_EQ(FileText(dir.File("n.dat")), expected);
}

// The budget is 100 MB, or 1000 times the file's size when that is more; the
// measured data file is the one the delimited import writes.
TEST(ImportBudget, TheMeasuredDataFileIsTheOneWritten) {
    const struct {
        uint64_t source, budget;
    } budgets[] = {{0, 100000000},
                   {880, 100000000},
                   {100000, 100000000},
                   {100001, 100001000},
                   {5000000000, 5000000000000},
                   {UINT64_MAX, UINT64_MAX / 1000 * 1000}};
    for (const auto& b : budgets)
        EXPECT_EQ(ImportWriteBudget(b.source), b.budget) << b.source;

    // Columns of numbers of several lengths and decimals, texts, a number
    // column that turns text, blanks kept by quoting, an empty column.
    const std::vector<std::vector<std::string>> records = {
        {"12.5", "abc", "7", " lead", "", "-3"},
        {"1234", "", "x", "tail  ", "", ".25"},
        {"-0.125", "a\tb", "12", "", "", "+1000"},
    };
    TempDir dir;
    std::string text;
    ImportedLayout layout;
    for (const auto& record : records) {
        for (size_t f = 0; f < record.size(); ++f) {
            if (f > 0) text += '\t';
            AppendDelimitedField(text, record[f], '\t', !record[f].empty() && record[f][0] == ' ');
            layout.Field(f, record[f]);
        }
        text += "\r\n";
        layout.EndRecord();
    }
    dir.Write("in.txt", text);
    ConverterRequest r;
    r.Codebook = "s";
    r.Data = "s.dat";
    r.External = "in.txt";
    r.Header = false;
    TaskControl control;
    const ConverterOutcome o = ImportDelimited('\t', r, TestSettings(dir), control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(layout.Records(), 3);
    EXPECT_EQ(layout.DataBytes(), FileText(dir.File("s.dat")).size());
}

} // namespace
