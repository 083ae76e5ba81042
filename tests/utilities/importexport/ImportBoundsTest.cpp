// What a foreign file may make an import read, hold and write is measured on
// what the file really holds: a workbook's own word for its packed size, a
// cell named many times, an existing study's wide records. The files are
// made when the test runs (by hand where a writer would not lie, else by
// openpyxl and sqlite3); every import runs under a small limit on the size
// of a file written, and a watchdog stops one that does not end.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/Paths.h"
#include "support/FileSizeLimit.h"
#include "utilities/importexport/DatabaseFile.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/Spreadsheet.h"

namespace {

using Importer = ConverterOutcome (*)(const ConverterRequest&, const ConverterSettings&, TaskControl&);

// A write past this fails: an import that passes its budget fails there
// instead of filling the disk.
constexpr rlim_t kMaxOutput = rlim_t{16} << 20;
// An import still running after this is stopped: it would have run for
// many minutes.
constexpr auto kHangAfter = std::chrono::seconds(120);

// The allowance of a worksheet and shared texts of `packed` bytes.
std::string WorkbookAllowance(const std::string& packed) {
    const long long bytes = std::atoll(packed.c_str());
    return "From a worksheet and shared texts of " + packed + " packed bytes the import makes at most " +
           std::to_string(bytes > 100000 ? bytes * 1000 : 100000000) +
           " bytes (100 MB, or 1000 times their packed size when that is more).";
}

class ImportBounds : public ::testing::Test {
protected:
    // Runs `importer` on `external` into s.cod and s.dat, bounded in the size
    // of what it writes and stopped when it hangs.
    ConverterOutcome Import(Importer importer, const std::string& external, bool existing = false) {
        ConverterRequest r;
        r.Codebook = "s";
        r.Data = "s.dat";
        r.External = external;
        r.Header = false;
        r.UseExistingCodebook = existing;
        control.ClearStop();
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!ended.wait_for(lock, kHangAfter, [&] { return done; })) control.RequestStop();
        });
        ConverterOutcome o;
        {
            FileSizeLimit limit(kMaxOutput);
            o = importer(r, settings, control);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        ended.notify_all();
        watchdog.join();
        EXPECT_NE(o.Message, "Import failed!\r\nThe import was stopped.") << external << " did not end";
        for (const std::string& e : dir.Entries())
            EXPECT_EQ(e.find(".import-"), std::string::npos) << "work file left: " << e;
        return o;
    }
    // Runs a fixture maker; its standard output.
    std::string Make(const std::string& command) {
        int status = -1;
        const std::string out = CommandOutput(command, &status);
        EXPECT_EQ(status, 0) << command;
        return out;
    }
    std::string Claiming(const std::string& kind, const std::string& file) {
        return Make(Python() + " " + std::string(ORVALIS_FIXTURES) + "/hostile/claiming_workbooks.py " +
                    kind + " " + made.File(file));
    }
    TempDir dir;  // the study
    TempDir made; // the foreign files
    TaskControl control;
    ConverterSettings settings = TestSettings(dir);
};

// The budget of a workbook counts the worksheet as the file packs it, not
// as its directory says: 1.5 KB that claim 4,000,000,000 packed bytes (and
// 4,000,000,000,000 in a ZIP64 field) allow 100 MB, not terabytes.
TEST_F(ImportBounds, AWorkbookIsMeasuredOnWhatItPacks) {
    for (const std::string kind : {"claims-packed", "claims-packed-zip64"}) {
        SCOPED_TRACE(kind);
        const std::string packed = Claiming(kind, kind + ".xlsx");
        ASSERT_LT(std::atoll(packed.c_str()), 2000) << packed;
        const ConverterOutcome o = Import(ImportSpreadsheet, made.File(kind + ".xlsx"));
        EXPECT_EQ(o.ErrorFlag, -1);
        EXPECT_EQ(o.Message,
                  "Import failed!\r\nThe worksheet makes a data file of 1 variables and 4000 records, "
                  "131076000 bytes. " +
                      WorkbookAllowance(packed));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
    }
}

// A cell named again is read, held and spilled again: every time counts
// against the budget, and no row is held beyond a band. An 8 KB workbook
// whose row 1 names a 32,767-letter text 100,000 times (3.3 GB to spill), a
// 515 KB one of 3,000 rows naming it 2,100 times each (whose measuring
// alone took more than ten minutes), a row that names it 2,100 times
// (69 MB for one row, within the budget), and 800,000 numbers of 16 digits
// in rows out of order, each noted (some 120 MB of work files from a 60 KB
// worksheet), are refused before anything is written.
TEST_F(ImportBounds, ACellNamedAgainCountsAgain) {
    struct Case {
        const char* kind;
        std::string before, after;
        uint64_t atLeast; // the figure between them
    };
    const Case cases[] = {
        {"one-cell-repeated", "The worksheet's cells hold at least ",
         " bytes of text, a cell named more than once counted each time. ", 100000ull * 32767},
        {"rows-repeated", "The worksheet's cells hold at least ",
         " bytes of text, a cell named more than once counted each time. ", 3000ull * 2100 * 32767},
        {"row-over-band", "The worksheet's row 1 takes ",
         " bytes to hold, a cell named more than once counted each time; the import holds at most 64 MiB of "
         "rows out of order at a time.",
         2100ull * 32767},
        // Each cell takes its place, row, column, text and note in the
        // work files.
        {"long-numbers-reversed", "The worksheet's rows are out of order: putting them in order writes ",
         " bytes of work files, every cell read counted, an empty one too. ", 400ull * 2000 * (29 + 16 + 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string packed = Claiming(c.kind, std::string(c.kind) + ".xlsx");
        const ConverterOutcome o = Import(ImportSpreadsheet, made.File(std::string(c.kind) + ".xlsx"));
        EXPECT_EQ(o.ErrorFlag, -1);
        const std::string head = "Import failed!\r\n" + c.before;
        const std::string tail = c.after + (c.after.back() == ' ' ? WorkbookAllowance(packed) : "");
        if (o.Message.size() <= head.size() + tail.size() || o.Message.substr(0, head.size()) != head) {
            ADD_FAILURE() << o.Message;
            continue;
        }
        EXPECT_EQ(o.Message.substr(o.Message.size() - tail.size()), tail) << o.Message;
        const std::string figure =
            o.Message.substr(head.size(), o.Message.size() - head.size() - tail.size());
        EXPECT_GE(std::strtoull(figure.c_str(), nullptr, 10), c.atLeast) << figure;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
    }
}

// Into an existing study each record is as long as the study's: a few short
// lines make a large data file. Records of 20,002 bytes from 30,000 one-value
// lines of a text file, rows of a workbook (A1 and A30000) and rows of a
// database (233 KB) make 600 MB, which each file's budget refuses, with the
// same figures as for a new study; the study is left as it was.
TEST_F(ImportBounds, AnExistingStudysRecordsAreMeasured) {
    WriteStudy(dir, "s", {{"WIDE", "A20000", 1, "", ""}}, {std::string(20000, 'w')});
    const std::string study = FileText(dir.File("s.dat"));
    std::string lines;
    for (int i = 0; i < 30000; ++i)
        lines += "1\r\n";
    made.Write("lines.csv", lines);
    Make(Python() +
         " -c \"import openpyxl, sys; wb = openpyxl.Workbook(); ws = wb.active; ws['A1'] = 1; "
         "ws['A30000'] = 2; wb.save(sys.argv[1])\" " +
         made.File("rows.xlsx"));
    const std::string packed = Make(Python() +
                                    " -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                    "print(sum(i.compress_size for i in z.infolist() if i.filename in "
                                    "('xl/worksheets/sheet1.xml', 'xl/sharedStrings.xml')), end='')\" " +
                                    made.File("rows.xlsx"));
    Make(Python() +
         " -c \"import sqlite3, sys; db = sqlite3.connect(sys.argv[1]); "
         "db.execute('CREATE TABLE T (a INTEGER)'); "
         "db.executemany('INSERT INTO T VALUES (?)', [(1,)] * 30000); db.commit()\" " +
         made.File("rows.db"));
    const auto dbBytes = static_cast<long long>(FileText(made.File("rows.db")).size());
    const std::string figures = " a data file of 1 variables and 30000 records, 600060000 bytes. ";
    const auto fileAllowance = [](long long bytes) {
        return "From a file of " + std::to_string(bytes) + " bytes the import makes at most " +
               std::to_string(std::max(bytes * 1000, 100000000LL)) +
               " bytes (100 MB, or 1000 times the file's size when that is more).";
    };
    // A database is measured on its pages in use (a new one has no free pages).
    const auto databaseAllowance = [](long long bytes) {
        return "From a database of " + std::to_string(bytes) + " bytes in use the import makes at most " +
               std::to_string(std::max(bytes * 1000, 100000000LL)) +
               " bytes (100 MB, or 1000 times the bytes in use when that is more).";
    };
    struct Case {
        const char* file;
        Importer importer;
        std::string reason;
    };
    const Case cases[] = {
        {"lines.csv",
         [](const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
             return ImportDelimited(',', r, s, c);
         },
         "The text file makes" + figures + fileAllowance(90000)},
        {"rows.xlsx", ImportSpreadsheet, "The worksheet makes" + figures + WorkbookAllowance(packed)},
        {"rows.db", ImportDatabase, "The table makes" + figures + databaseAllowance(dbBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome o = Import(c.importer, made.File(c.file), true);
        EXPECT_EQ(o.ErrorFlag, -1);
        EXPECT_EQ(o.Message, "Import failed!\r\n" + c.reason);
        EXPECT_EQ(FileText(dir.File("s.dat")), study);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"s.cod", "s.dat"}));
    }

    // What fits is imported into the study's records as before.
    made.Write("few.csv", "a\r\nb\r\n");
    const ConverterOutcome o = Import([](const ConverterRequest& r, const ConverterSettings& s,
                                         TaskControl& c) { return ImportDelimited(',', r, s, c); },
                                      made.File("few.csv"), true);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("s.dat")),
              "a" + std::string(19999, ' ') + "\r\nb" + std::string(19999, ' ') + "\r\n");
}

} // namespace
