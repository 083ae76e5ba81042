// Workbooks and databases made elsewhere, some of them hostile (the small
// files of tests/fixtures/hostile, made by make_fixtures.py there): whatever
// a file asks for, its import ends within seconds and writes small files;
// what it cannot take is refused with the reason, and what it changes is said
// in the report.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/Paths.h"
#include "support/FileSizeLimit.h"
#include "utilities/importexport/DatabaseFile.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/ImportBudget.h"
#include "utilities/importexport/Spreadsheet.h"

namespace {

using Importer = ConverterOutcome (*)(const ConverterRequest&, const ConverterSettings&, TaskControl&);

// Every file an import writes stays below this; a write past it fails.
constexpr rlim_t kMaxOutput = rlim_t{16} << 20;
// Only a hang fails on it: every fixture is read in seconds, the sanitizer
// build and a busy machine included.
constexpr double kDeadlineSeconds = 300.0;

std::string Fixture(const std::string& file) {
    return std::string(ORVALIS_FIXTURES) + "/hostile/" + file;
}

// The refusal of a data file past the budget, for a fixture of the tree.
std::string OverBudget(const std::string& what, const std::string& figures, const std::string& file) {
    struct stat st {};
    EXPECT_EQ(stat(Fixture(file).c_str(), &st), 0) << file;
    return what + " a data file of " + figures + " bytes. From a file of " + std::to_string(st.st_size) +
           " bytes the import makes at most 100000000 bytes (100 MB, or 1000 times the file's size when that "
           "is more).";
}

// The bytes this process has handed to write() so far.
uint64_t BytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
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
        EXPECT_LT(seconds, kDeadlineSeconds) << file;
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
        {"hostile.db", ImportDatabase, "Huge",
         "A value in row 1 of the table is longer than the 32767 characters a field can hold."},
        // The data file is measured before anything is written: two cells
        // at the corners of 2000 columns and every row; one shared text of
        // 32767 letters named by 4000 cells, counted for each.
        {"grid-corners.xlsx", ImportSpreadsheet, "",
         OverBudget("The worksheet makes", "2000 variables and 1048575 records, 2099247150",
                    "grid-corners.xlsx")},
        {"shared-text-cells.xlsx", ImportSpreadsheet, "",
         OverBudget("The worksheet makes", "1 variables and 3999 records, 131043231",
                    "shared-text-cells.xlsx")},
        // A table's values are known as it is read: the import stops where
        // its rows pass the budget (a first row 32767 wide makes each row
        // as wide) and removes what it wrote.
        {"wide-computed.db", ImportDatabase, "",
         OverBudget("The table's rows read so far make", "2 variables and 3052 records, 100023196",
                    "wide-computed.db")},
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
    // format is looked up once.
    o = Import(ImportSpreadsheet, "many-styles.xlsx", false);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("n.dat")), "01-01-2024\r\n");
    EXPECT_LT(seconds, 60.0) << "the styles were matched against each other";

    // 40000 sheets and 40000 relationships of one id: each sheet's part is
    // looked up once.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> names =
        WorkbookSheetNames(std::string(ORVALIS_FIXTURES) + "/hostile/many-sheets.xlsx");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0)
        << "the sheets were matched against each relationship";
    EXPECT_EQ(names.size(), 40000u);
    o = Import(ImportSpreadsheet, "many-sheets.xlsx", false, "S");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("n.dat")), "1\r\n");

    // A shared text of a megabyte is cut to the widest field, said so; a
    // cell naming a shared text the workbook lacks comes back empty, said
    // so; phonetic runs are no part of a text.
    o = Import(ImportSpreadsheet, "long-shared-text.xlsx", false);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Report, "Cell A1 - The text was longer than 32767 characters and was cut.\r\n\r\n"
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

    o = Import(ImportDatabase, "hostile.db", true, "Long");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Report, "Row 1 Field b - The text was longer than 32767 characters and was cut.\r\n\r\n"
                        "Row 2 Field c - The value is binary data. The field was left empty.\r\n\r\n");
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

// Stop ends an import within about a second wherever it is, and leaves
// nothing behind: in a long run of empty cells, and in the write of a grid.
TEST_F(ForeignFiles, StopIsHeardWhileAWorkbookIsRead) {
    ConverterRequest r;
    r.Codebook = "n";
    r.Data = "n.dat";
    r.External = Fixture("empty-run.xlsx");
    r.Header = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        control.RequestStop();
    });
    ConverterOutcome o = ImportSpreadsheet(r, settings, control);
    stopper.join();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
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
