/*
 * Runs studies, each a codebook (.cod) that lays out the columns of a fixed-width data file
 * (.dat), through the exports to delimited text, workbooks and SQLite databases, and back through
 * the imports. A typical test writes or copies a study into its temporary directory, calls a
 * converter with a request, settings and a control, then compares the outcome, the files or what
 * Python or the sqlite3 shell reads. ErrorFlag 0 marks a finished conversion; -1 marks a failure,
 * or a source with several tables, which are then listed in TableChoices. A changed setting holds
 * for the test's later calls, and googletest builds a fresh fixture for each test.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "support/FileSizeLimit.h"
#include "utilities/importexport/DatabaseFile.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/Spreadsheet.h"

namespace {

// A study of `count` numeric variables N3, two records.
void WriteWideStudy(const TempDir& dir, int count) {
    std::string cod = "Version: 12.0\r\nLast Modified: 01-01-2024\r\n";
    std::string r1, r2;
    for (int i = 1; i <= count; ++i) {
        // Each variable is three columns wide, so variable i starts at 3 * i - 2: V1 at column 1,
        // V2 at 4, V251 at 751. The data strings built below follow this layout and must change
        // with it.
        cod += "\r\nName = V" + std::to_string(i) +
               "\r\nFormat = N3\r\nStartingColumn = " + std::to_string(3 * i - 2) +
               " \r\nQuestion = \r\nResponse = \r\nMissingAllowed =-1 \r\nCapsLock = 0 "
               "\r\nAutoAdvance = 0 \r\n";
        char buffer[16];
        // The %3d pads on the left to the field's width, so 12 is written as " 12" and the next
        // value starts in its own column.
        std::snprintf(buffer, sizeof buffer, "%3d", i);
        r1 += buffer;
        // The second record repeats the values 0 to 6, which tells it apart from the first in
        // large studies: V251 holds 251 in record 1 and 251 % 7 = 6 in record 2, the pair the
        // database test looks for.
        std::snprintf(buffer, sizeof buffer, "%3d", i % 7);
        r2 += buffer;
    }
    dir.Write("wide.cod", cod);
    dir.Write("wide.dat", r1 + "\r\n" + r2 + "\r\n");
}

// State shared by the workbook tests and, through DatabaseTest, by the database tests. The
// settings are built from the directory, and members are initialized in the order of their
// declaration, so dir has to stay above settings.
class WorkbookTest : public ::testing::Test {
protected:
    TempDir dir;
    TaskControl control;
    ConverterSettings settings = TestSettings(dir);
};

// Column letters count in base 26 with A as 1, so AA is 26 + 1 = 27 and XFD is 24 * 676 + 6 * 26 +
// 4 = 16384, the last column of an xlsx sheet; 1048576 is its last row. Dollar signs are passed
// over. Row zero, digits before the letters and a missing row are refused.
TEST(CellReference, ColumnsAndRows) {
    struct Case {
        std::string ref;
        bool ok;
        int column;
        int64_t row;
    } cases[] = {{"A1", true, 1, 1},
                 {"Z9", true, 26, 9},
                 {"AA10", true, 27, 10},
                 {"$B$2", true, 2, 2},
                 {"XFD1048576", true, 16384, 1048576},
                 {"A0", false, 0, 0},
                 {"1A", false, 0, 0},
                 {"A", false, 0, 0}};
    for (const Case& c : cases) {
        int column = 0;
        int64_t row = 0;
        EXPECT_EQ(ParseCellReference(c.ref, column, row), c.ok) << c.ref;
        // Column and row are compared for accepted references only, so the zeros in the refused
        // cases are fillers and promise nothing about what a refusal leaves in the two outputs.
        if (c.ok) {
            EXPECT_EQ(column, c.column) << c.ref;
            EXPECT_EQ(row, c.row) << c.ref;
        }
    }
    // A fraction below one is written without its leading zero, with the sign kept in front of the
    // point.
    EXPECT_EQ(CellNumberText(0.5, false), ".5");
    EXPECT_EQ(CellNumberText(-0.25, false), "-.25");
    EXPECT_EQ(CellNumberText(1234567.125, false), "1234567.125");
    // With the date flag set, the number is a serial day count: 45292 is the first of January
    // 2024, written month-day-year.
    EXPECT_EQ(CellNumberText(45292, true), "01-01-2024");
}

// A number's text in decimal notation: 15 significant digits for a cell,
// as few as give the double back for a database, never an exponent.
TEST(CellReference, NumbersInDecimalNotation) {
    // A digits value of 0 asks for the shortest text that gives the same double back, 15 for
    // rounding to 15 significant digits. So 0.1 + 0.2 is ".3" at 15 but ".30000000000000004" at 0,
    // and the 16-digit 1234567890123456 ends in 460 at 15 but stays whole at 0. Negative zero
    // loses its sign.
    struct Case {
        double value;
        int digits;
        const char* text;
    } cases[] = {{1234567890123456.0, 15, "1234567890123460"},
                 {1234567890123456.0, 0, "1234567890123456"},
                 {1e20, 15, "100000000000000000000"},
                 {1e-5, 15, ".00001"},
                 {-0.0, 15, "0"},
                 {-2.5e-7, 15, "-.00000025"},
                 {0.1 + 0.2, 15, ".3"},
                 {0.1 + 0.2, 0, ".30000000000000004"},
                 {123.0, 0, "123"}};
    for (const Case& c : cases)
        EXPECT_EQ(DecimalText(c.value, c.digits), c.text) << c.value << " " << c.digits;
    EXPECT_EQ(CellNumberText(1234567890123456.0, false), "1234567890123460");
    // The canonical form drops outer blanks, a plus sign, leading zeros and trailing zeros after
    // the point, so different spellings of one number compare equal. An empty result means that
    // the text is not a number.
    EXPECT_EQ(CanonicalDecimal(" +007.50 "), "7.5");
    EXPECT_EQ(CanonicalDecimal("-0.0"), "0");
    EXPECT_EQ(CanonicalDecimal("1.2.3"), "");
}

// A study through each export and back into its own codebook: numbers of
// 16 and 19 digits come back as their own digits through the text files and
// workbooks, a text keeps its leading blanks; a database holds a whole
// number past 32 bits as a double, which changes a number of more than 15
// digits, and each step that changes one says what it became.
TEST_F(WorkbookTest, NumbersAndTextsComeBackFromEveryExport) {
    using Converter = ConverterOutcome (*)(const ConverterRequest&, const ConverterSettings&, TaskControl&);
    struct Case {
        const char* file;
        Converter exporter, importer;
        std::string exportReport, importReport;
        std::string bigger, edge; // what comes back of the 19 and the 16 digits
    };
    // The wording shared by both expected warnings. Doubles between 2^60 and 2^61 lie 256 apart,
    // so 1234567890123456789 becomes 1234567890123456768. Above 2^53 they lie 2 apart, so
    // 9999999999999999 becomes 10000000000000000. The 16 digits of Big are below 2^53 and survive
    // unchanged, without a warning.
    const std::string lost = " - The value 1234567890123456789 has more digits than a number holds; it was ";
    // The database row loses Edge on the way back: 10000000000000000 has 17 digits and the
    // existing codebook gives the field 16, so the import reports it and leaves 16 blanks. Bigger
    // keeps its 19 digits, though changed ones, and so fits and draws no second report. The
    // lambdas only bind the comma, which gives the delimited converters the same signature as the
    // others.
    const Case cases[] = {
        {"s.csv",
         [](const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
             return ExportDelimited(',', r, s, c);
         },
         [](const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
             return ImportDelimited(',', r, s, c);
         },
         "", "", "1234567890123456789", "9999999999999999"},
        {"s.xlsx", ExportSpreadsheet, ImportSpreadsheet, "", "", "1234567890123456789", "9999999999999999"},
        {"s.db", ExportDatabase, ImportDatabase,
         "Record 1 Variable 2" + lost +
             "stored as 1234567890123456768.\r\n\r\n"
             "Record 1 Variable 5 - The value 9999999999999999 has more digits than a number holds; it was "
             "stored as 10000000000000000.\r\n\r\n",
         "Row 1 Field Edge - Data was longer than the field width. Variable was set to blank.\r\n\r\n",
         "1234567890123456768", "                "},
    };
    // The fields fill columns 1-16, 17-35, 36-40, 41-43 and 44-59 without gaps, so each string
    // piece below must have exactly its field's width. In the text "  12 " the leading blanks are
    // part of the value.
    WriteStudy(dir, "s",
               {{"Big", "N16", 1, "", ""},
                {"Bigger", "N19", 17, "", ""},
                {"Text", "A5", 36, "", ""},
                {"Small", "N3", 41, "", ""},
                {"Edge", "N16", 44, "", ""}},
               {"1234567890123456"
                "1234567890123456789"
                "  12 "
                "  7"
                "9999999999999999",
                "               1"
                "                 -5"
                "ab   "
                " 42"
                "               3"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome out = c.exporter(Names("s", "s.dat", c.file), settings, control);
        ASSERT_EQ(out.ErrorFlag, 0) << out.Message;
        EXPECT_EQ(out.Report, c.exportReport);
        // The import is given a copy of the original codebook under the new name. With
        // UseExistingCodebook set it writes into those same columns, which is what allows a
        // comparison byte for byte; widths derived from the imported values could differ.
        dir.Write("back.cod", FileText(dir.File("s.cod")));
        ConverterRequest r = Names("back", "back.dat", c.file);
        r.UseExistingCodebook = true;
        const ConverterOutcome in = c.importer(r, settings, control);
        ASSERT_EQ(in.ErrorFlag, 0) << in.Message;
        EXPECT_EQ(FileText(dir.File("back.dat")), "1234567890123456" + c.bigger +
                                                      "  12 "
                                                      "  7" +
                                                      c.edge +
                                                      "\r\n"
                                                      "               1"
                                                      "                 -5"
                                                      "ab   "
                                                      " 42"
                                                      "               3\r\n");
        EXPECT_EQ(in.Report, c.importReport);
        // A changed or dropped value does not fail the import: ErrorFlag stays 0, and the message
        // carries the sentence about errors exactly when the report has something in it.
        EXPECT_EQ(in.Message.find("At least one error was encountered") != std::string::npos,
                  !c.importReport.empty())
            << in.Message;
    }
}

// openpyxl reads what the export wrote: cells, numbers as numbers, texts
// that look like formulas kept as text, 250 variables to a sheet, and a last
// record without a value as a row of its own (an empty text, ="").
TEST_F(WorkbookTest, OpenpyxlReadsTheExport) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    // The columns are ID 1-3, T 4-11 and R 12. The first record puts a text that starts with an
    // equals sign in T, the second leaves T blank, and the third is blank throughout.
    WriteStudy(
        dir, "s",
        {{"ID", "N3", 1, "Respondent", ""}, {"T", "A8", 4, "Text", ""}, {"R", "N1", 12, "", "1=Yes^^2=No^^"}},
        {"  1=SUM(1) 1", " 12        2", "            "});
    // With this labeling the header row shows the question texts. R has none, so its variable name
    // stands in, which is why the expected header ends in 'R'.
    settings.ExportLabeling = 1;
    ConverterRequest r = Names("s", "s.dat", "s.xlsx");
    ASSERT_EQ(ExportSpreadsheet(r, settings, control).ErrorFlag, 0);
    const std::string script = "import openpyxl,sys\n"
                               "wb=openpyxl.load_workbook(sys.argv[1])\n"
                               "for ws in wb.worksheets:\n"
                               "  print(ws.title, [[c.value for c in row] for row in ws.iter_rows()])\n";
    dir.Write("read.py", script);
    EXPECT_EQ(
        CommandOutput(Python() + " " + dir.File("read.py") + " " + dir.File("s.xlsx")),
        "Sheet1 [['Respondent', 'Text', 'R'], [1, '=SUM(1)', 1], [12, None, 2], ['=\"\"', None, None]]\n");
    // Expand replaces codes by their response labels, so 1 and 2 in R become Yes and No, and
    // without Header the first row of the sheet is already the first record. The same s.xlsx is
    // written over.
    r.Expand = true;
    r.Header = false;
    ASSERT_EQ(ExportSpreadsheet(r, settings, control).ErrorFlag, 0);
    EXPECT_EQ(CommandOutput(Python() + " " + dir.File("read.py") + " " + dir.File("s.xlsx")),
              "Sheet1 [[1, '=SUM(1)', 'Yes'], [12, None, 'No'], ['=\"\"', None, None]]\n");

    // Each pair gives the number of variables and the expected count of sheets with the width of
    // the last one. 250 still fit on one sheet, the 251st opens a second sheet with a single
    // column, and 1000 fill four.
    for (const auto& [count, sheets] :
         std::vector<std::pair<int, std::string>>{{250, "1 250"}, {251, "2 1"}, {1000, "4 250"}}) {
        WriteWideStudy(dir, count);
        ASSERT_EQ(ExportSpreadsheet(Names("wide", "wide.dat", "w.xlsx"), settings, control).ErrorFlag, 0);
        const std::string out =
            CommandOutput(Python() +
                          " -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
                          "print(len(wb.worksheets), wb.worksheets[-1].max_column)\" " +
                          dir.File("w.xlsx"));
        EXPECT_EQ(out, sheets + "\n") << count;
    }
}

// Workbooks written by openpyxl: shared strings, dates, truth values,
// blocks of rows, sheet choice by name. The range starts at A1 however far
// from it the values begin: a sheet whose values begin at B2 gives an empty
// first row (the names of the header) and an empty first variable, and its
// names' row is a record.
TEST_F(WorkbookTest, ImportsWorkbooksOpenpyxlWrote) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    // The sheet Answers leaves row 1 and column A empty, has its names in row 2, mixed values in
    // rows 3 and 4, and then numbers in column C from row 5 to row 2504. Persons is there to make
    // the workbook ambiguous, so that a sheet has to be chosen.
    const std::string script =
        "import openpyxl,sys,datetime\n"
        "wb=openpyxl.Workbook(); ws=wb.active; ws.title='Answers'\n"
        "ws['B2']='Name'; ws['C2']='Age'; ws['D2']='When'; ws['E2']='Ok'\n"
        "ws['B3']='Ann\\tLee'; ws['C3']=41; ws['D3']=datetime.date(2024,3,15); ws['E3']=True\n"
        "ws['B4']='Bo \\u00e9'; ws['C4']=0.5; ws['E4']=False\n"
        "for i in range(2500): ws.cell(row=5+i, column=3, value=i)\n"
        "other=wb.create_sheet('Persons'); other['A1']='x'; other['A2']=1\n"
        "wb.save(sys.argv[1])\n";
    dir.Write("make.py", script);
    int status = -1;
    CommandOutput(Python() + " " + dir.File("make.py") + " " + dir.File("in.xlsx"), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(WorkbookSheetNames(dir.File("in.xlsx")), (std::vector<std::string>{"Answers", "Persons"}));

    ConverterRequest r = Names("n", "n.dat", "in.xlsx");
    ConverterOutcome o = ImportSpreadsheet(r, settings, control);
    // With two sheets and no Table in the request, the import stops before it writes anything. The
    // flag is -1 as for a failure, but the empty message and the filled TableChoices tell the
    // caller to ask for a sheet and call again.
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_TRUE(o.Message.empty());
    EXPECT_EQ(o.TableChoices, (std::vector<std::string>{"Answers", "Persons"}));
    EXPECT_FALSE(PathExists(dir.File("n.dat")));

    r.Table = "Answers";
    o = ImportSpreadsheet(r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    // Row 1 is used up as the header, so the records are rows 2 to 2504, which makes 2503, and the
    // variables are columns A to E.
    EXPECT_EQ(o.Records, 2503);
    EXPECT_EQ(o.Variables, 5);
    const StudyValues v = ReadStudyValues(dir.File("n.cod"), dir.File("n.dat"));
    EXPECT_EQ(v.names, (std::vector<std::string>(5, "")));
    ASSERT_EQ(v.records.size(), 2503u);
    // Column C holds the text "Age": a text variable.
    EXPECT_EQ(v.records[0], (std::vector<std::string>{"", "Name", "Age", "When", "Ok"}));
    // The tab inside the name comes back as one blank, the date as month-day-year text and the
    // truth value as a word. The accented letter in the next record is the single byte E9 in the
    // data file.
    EXPECT_EQ(v.records[1], (std::vector<std::string>{"", "Ann Lee", "41", "03-15-2024", "True"}));
    EXPECT_EQ(v.records[2], (std::vector<std::string>{"", "Bo \xe9", ".5", "", "False"}));
    // Index 2502 is row 2504, the last one the script wrote, with i = 2499.
    EXPECT_EQ(v.records[2502], (std::vector<std::string>{"", "", "2499", "", ""}));
    // No work file is left behind.
    for (const std::string& e : dir.Entries())
        EXPECT_EQ(e.find(".import-"), std::string::npos) << e;

    // With the clean-up setting, characters outside the plain range become blanks.
    settings.FixExcelData = 1;
    // The import runs again onto the same study and replaces its files. The accented letter turns
    // into a blank, which leaves only trailing blanks after "Bo", and these are not part of the
    // value read back.
    o = ImportSpreadsheet(r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0);
    EXPECT_EQ(ReadStudyValues(dir.File("n.cod"), dir.File("n.dat")).records[2][1], "Bo");
}

// The import goes to a study of another name, so the original files stay in place to be compared
// with.
TEST_F(WorkbookTest, DemoStudyRoundTrips) {
    CopyDemoStudy(dir);
    settings.ImportNameLength = 20;
    ASSERT_EQ(ExportSpreadsheet(Names("demo", "demo.dat", "demo.xlsx"), settings, control).ErrorFlag, 0);
    const ConverterOutcome o = ImportSpreadsheet(Names("back", "back.dat", "demo.xlsx"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    ExpectSameStudy(ReadStudyValues(dir.File("back.cod"), dir.File("back.dat")),
                    ReadStudyValues(dir.File("demo.cod"), dir.File("demo.dat")));
}

// The workbook and the database are written through the safe writer: a new
// file follows the user's umask, a replaced one keeps its permissions, and an
// export that cannot be written whole leaves the earlier file as it was.
TEST_F(WorkbookTest, ExportsAreWrittenWholeWithTheUsualPermissions) {
    CopyDemoStudy(dir);
    // The umask can only be read by setting it, so it is changed and put back at once. It gives
    // the expected mode of a new file: a mask of 022 makes 0666 into 0644.
    const mode_t mask = umask(022);
    umask(mask);
    auto modeOf = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        // The mask removes the file type bits and leaves only the permissions.
        return st.st_mode & 07777;
    };
    using Exporter = ConverterOutcome (*)(const ConverterRequest&, const ConverterSettings&, TaskControl&);
    struct Case {
        const char* name;
        Exporter exporter;
    };
    for (const Case& c : {Case{"demo.xlsx", ExportSpreadsheet}, Case{"demo.db", ExportDatabase}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        ConverterOutcome o = c.exporter(Names("demo", "demo.dat", c.name), settings, control);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        EXPECT_EQ(modeOf(path), 0666 & ~mask);
        // Taken after the first successful export, so the listing already holds the output file.
        // The failed export below must leave exactly this list, without a partly written file
        // beside it.
        const std::vector<std::string> entries = dir.Entries();

        // The known text and the mode 0640 mark the earlier file. With the common umask of 022 a
        // new file would get 0644, so the mode at the end shows that the replaced file's
        // permissions were carried over.
        ASSERT_TRUE(ReplaceFile(path, "earlier export"));
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        {
            // The inner block ends the limit's lifetime right after the export. Were it still in
            // force further down, the last export, which has to succeed, would be cut short as
            // well. Both exports must be larger than 1024 bytes for the limit to take effect.
            FileSizeLimit limit(1024);
            o = c.exporter(Names("demo", "demo.dat", c.name), settings, control);
        }
        EXPECT_EQ(o.ErrorFlag, -1);
        EXPECT_EQ(FileText(path), "earlier export");
        EXPECT_EQ(dir.Entries(), entries) << "no new file left behind";

        o = c.exporter(Names("demo", "demo.dat", c.name), settings, control);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        EXPECT_NE(FileText(path), "earlier export");
        EXPECT_EQ(modeOf(path), 0640u);
    }
}

// A small workbook whose sheet holds a 128 MiB run of blanks between two rows
// (it packs into a few hundred kilobytes): the import reads it in one pass
// without holding the run, and finds the rows on either side.
TEST_F(WorkbookTest, ARunOfBlanksIsReadOnceAndNotHeld) {
    WriteWideStudy(dir, 3);
    ASSERT_EQ(ExportSpreadsheet(Names("wide", "wide.dat", "w.xlsx"), settings, control).ErrorFlag, 0);
    // The script copies the workbook entry by entry and changes only the first sheet. It cuts
    // after the first closing row tag, whose length is the 6 added to the index, and writes 128
    // blocks of 1 MiB there. Blanks between two rows carry no data in the sheet's XML, so the
    // study must come back unchanged.
    dir.Write("pad.py", "import sys, zipfile\n"
                        "src, dst = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2], 'w', "
                        "zipfile.ZIP_DEFLATED)\n"
                        "for info in src.infolist():\n"
                        "    data = src.read(info.filename)\n"
                        "    if info.filename != 'xl/worksheets/sheet1.xml':\n"
                        "        dst.writestr(info.filename, data)\n"
                        "        continue\n"
                        "    cut = data.index(b'</row>') + 6\n"
                        "    with dst.open(info.filename, 'w', force_zip64=True) as out:\n"
                        "        out.write(data[:cut])\n"
                        "        block = b' ' * (1 << 20)\n"
                        "        for i in range(128):\n"
                        "            out.write(block)\n"
                        "        out.write(data[cut:])\n"
                        "dst.close()\n");
    int status = -1;
    CommandOutput(Python() + " " + dir.File("pad.py") + " " + dir.File("w.xlsx") + " " +
                      dir.File("blank.xlsx"),
                  &status);
    ASSERT_EQ(status, 0);
    // ru_maxrss is the peak of the whole process and does not fall again, so the difference of the
    // two readings is the growth past the earlier peak. The first reading has to come directly
    // before the import.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const ConverterOutcome o = ImportSpreadsheet(Names("back", "back.dat", "blank.xlsx"), settings, control);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf("128 MiB of blanks imported in %.2f s, peak memory grew by %ld KiB\n", seconds,
                after.ru_maxrss - before.ru_maxrss);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    ExpectSameStudy(ReadStudyValues(dir.File("back.cod"), dir.File("back.dat")),
                    ReadStudyValues(dir.File("wide.cod"), dir.File("wide.dat")));
    // The run was never held whole (ru_maxrss is in KiB).
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
    // Only a hang fails here (a few seconds when the machine is quiet, the
    // sanitizer build included); the reading's speed is measured in bench/.
    EXPECT_LT(seconds, 300.0);
}

// The import targets the study that already exists, so a version that cleared or opened the data
// file before checking the archive would lose the record "1".
TEST_F(WorkbookTest, BrokenWorkbookFailsWithoutTouchingTheStudy) {
    dir.Write("bad.xlsx", "not a zip");
    WriteStudy(dir, "s", {{"A", "N1", 1, "", ""}}, {"1"});
    const ConverterOutcome o = ImportSpreadsheet(Names("s", "s.dat", "bad.xlsx"), settings, control);
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(o.Message,
              "Import failed!\r\nThe file cannot be read as a workbook (a zip archive): Not a zip archive.");
    EXPECT_EQ(FileText(dir.File("s.dat")), "1\r\n");
}

// The arguments are the variable's name, its label, its number and the labeling, where 1 picks the
// label. Characters that are not allowed become underscores, a leading digit gets a Q in front,
// and an empty name is built from the number. Names are cut at 26 characters:
// "What_is_your_age_in_years_" has exactly that many.
TEST(DatabaseNames, LegalFieldNamesAndTypes) {
    EXPECT_EQ(LegalFieldName("Age", "", 1, 0), "Age");
    EXPECT_EQ(LegalFieldName("2nd visit?", "", 1, 0), "Q2nd_visit_");
    EXPECT_EQ(LegalFieldName("[x]", "", 1, 0), "_x_");
    EXPECT_EQ(LegalFieldName("AGE", "What is your age in years at the last birthday", 1, 1),
              "What_is_your_age_in_years_");
    EXPECT_EQ(LegalFieldName("", "", 7, 0), "Variable_7");
    // Characters the code page lacks stand as references, each one character
    // of the name, kept as the letter it is; a text that only looks like one
    // ("&#65;" is "A" written out) is characters.
    const std::string lambda = "&#955;";
    // Each reference takes six bytes in the text but counts as one character of the name. So 26 of
    // them fit, and the 27th and 28th are dropped whole instead of being cut in the middle.
    std::string lambdas26;
    for (int i = 0; i < 26; ++i)
        lambdas26 += lambda;
    EXPECT_EQ(LegalFieldName("AGE", "&#919;&#955;&#953;&#954;&#943;&#945;", 1, 1),
              "&#919;&#955;&#953;&#954;&#943;&#945;");
    EXPECT_EQ(LegalFieldName(lambdas26 + lambda + lambda, "", 1, 0), lambdas26);
    EXPECT_EQ(LegalFieldName("1" + lambda + " " + lambda + "?", "", 1, 0),
              "Q1" + lambda + "_" + lambda + "_");
    EXPECT_EQ(LegalFieldName("&#65;", "", 1, 0), "Q__65_");
    // A column is INTEGER only for a narrow format without decimals in either the format or the
    // values. N5 with one decimal in its values becomes REAL, as does N5.2, and N10 is REAL
    // although its largest value would fit in 32 bits.
    struct Case {
        std::string format;
        double smallest, largest;
        int decimals;
        std::string type;
    } cases[] = {{"A2", 0, 0, 0, "TEXT"},           {"A80", 0, 0, 0, "TEXT"},
                 {"N1", 0, 9, 0, "INTEGER"},        {"N5", 0, 32767, 0, "INTEGER"},
                 {"N10", 0, 2147483647, 0, "REAL"}, {"N11", -2147483648.0, 0, 0, "REAL"},
                 {"N5.2", 0, 1, 0, "REAL"},         {"N5", 0, 12.5, 1, "REAL"},
                 {"N5", -40000, -1, 0, "INTEGER"}};
    for (const Case& c : cases)
        EXPECT_EQ(DatabaseColumnType(c.format, c.smallest, c.largest, c.decimals), c.type) << c.format;
    // A quote inside an identifier is doubled, as SQL requires, so it cannot end the name early.
    EXPECT_EQ(QuotedIdentifier("a\"b"), "\"a\"\"b\"");
}

// Adds nothing to the fixture; it only groups the database tests under a name of their own.
class DatabaseTest : public WorkbookTest {};

// Runs SQL through the sqlite3 shell (the text goes in on standard input).
std::string Sql(const std::string& file, const std::string& sql) {
    // The script goes into a file beside the database, so quotes in the SQL need no escaping for
    // the command line. Error output is joined to the result, so a failing statement shows up in
    // the text that the tests compare.
    const std::string script = file + ".sql";
    ReplaceFile(script, sql + "\n");
    return CommandOutput("sqlite3 " + file + " < " + script + " 2>&1");
}

bool HaveSqliteShell() {
    // The status starts as a failure, so the shell counts as present only when the command has run
    // and returned 0.
    int status = -1;
    CommandOutput("sqlite3 -version", &status);
    return status == 0;
}

TEST_F(DatabaseTest, ExportWritesTypedTablesTheShellReads) {
    if (!HaveSqliteShell()) GTEST_SKIP() << "the sqlite3 shell is not installed";
    // The fields fill columns 1-3, 4-8, 9-18 and 19-20. The two variables named Age force a number
    // onto the second field name, and the last name would end the statement if it went into the
    // SQL as it stands. The third record is only 9 blanks, shorter than the layout, and still
    // gives a row of NULLs.
    WriteStudy(dir, "s",
               {{"Age", "N3", 1, "", ""},
                {"Age", "N5.2", 4, "", ""},
                {"2nd visit?", "A10", 9, "", ""},
                {"x\"; DROP TABLE Orvalis; --", "N2", 19, "", ""}},
               {" 41 1.25O'Neil \"x\" 7",
                "-40"
                "     "
                "ab        "
                "xy",
                "         "});
    const ConverterOutcome o = ExportDatabase(Names("s", "s.dat", "s.db"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(Sql(dir.File("s.db"), "SELECT sql FROM sqlite_master;"),
              "CREATE TABLE \"Orvalis\" (\"Age\" INTEGER, \"Age_2\" REAL, \"Q2nd_visit_\" TEXT, "
              "\"x___DROP_TABLE_Orvalis____\" INTEGER)\n");
    EXPECT_EQ(Sql(dir.File("s.db"), "SELECT quote(Age), quote(Age_2), quote(Q2nd_visit_), "
                                    "quote(x___DROP_TABLE_Orvalis____) FROM Orvalis"),
              "41|1.25|'O''Neil \"x\"'|7\n-40|NULL|'ab'|NULL\nNULL|NULL|NULL|NULL\n");
    // "xy" in a numeric field is refused, and said so.
    EXPECT_EQ(o.Report,
              "Record 2 Variable 4 - The value was not a number. The field was left empty.\r\n\r\n");

    WriteWideStudy(dir, 251);
    ASSERT_EQ(ExportDatabase(Names("wide", "wide.dat", "w.db"), settings, control).ErrorFlag, 0);
    EXPECT_EQ(Sql(dir.File("w.db"), "SELECT name FROM sqlite_master ORDER BY name"), "Orvalis1\nOrvalis2\n");
    // A study too wide for one table is split, and each part gets a Record column by which the
    // rows can be joined again. Orvalis2 holds only V251, with 251 in record 1 and 6 in record 2;
    // Orvalis1 has 251 columns, Record and 250 variables.
    EXPECT_EQ(Sql(dir.File("w.db"), "SELECT Record, V251 FROM Orvalis2"), "1|251\n2|6\n");
    EXPECT_EQ(Sql(dir.File("w.db"), "SELECT count(*) FROM pragma_table_info('Orvalis1')"), "251\n");
}

// The export by labels names its fields by their characters: a label in
// Greek is a field named in Greek (as the delimited and workbook exports
// write it), read back so by Python's sqlite3.
TEST_F(DatabaseTest, ExportedFieldNamesKeepTheirLetters) {
    const std::string age = "&#919;&#955;&#953;&#954;&#943;&#945;";
    WriteStudy(dir, "s",
               {{"AGE", "N2", 1, age, ""}, {"CITY", "A6", 3, "&#928;&#972;&#955;&#951; (home)?", ""}},
               {"41Athens"});
    settings.ExportLabeling = 1;
    const ConverterOutcome o = ExportDatabase(Names("s", "s.dat", "s.db"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    // The script prints the names through ascii(), which writes the Greek letters as escapes, so
    // the comparison does not depend on the encoding of the output. In the second name the blank,
    // the brackets and the question mark each became an underscore.
    EXPECT_EQ(RunPythonIn(dir, "import os, sqlite3, sys\n"
                               "db = sqlite3.connect(os.path.join(sys.argv[1], 's.db'))\n"
                               "names = [r[1] for r in db.execute('PRAGMA table_info(Orvalis)')]\n"
                               "print(ascii(names), db.execute('SELECT * FROM Orvalis').fetchall())\n"),
              "['\\u0397\\u03bb\\u03b9\\u03ba\\u03af\\u03b1', '\\u03a0\\u03cc\\u03bb\\u03b7__home__'] "
              "[(41, 'Athens')]\n");
}

TEST_F(DatabaseTest, ImportListsTablesAndReadsTheChosenOne) {
    if (!HaveSqliteShell()) GTEST_SKIP() << "the sqlite3 shell is not installed";
    // The first note contains a tab, which has to come back as a blank, and the second is NULL,
    // which comes back empty. The other table has a quote in its name and a column without a type,
    // so reading it works only if the name is quoted properly.
    Sql(dir.File("in.db"), "CREATE TABLE Answers (id INTEGER, note TEXT, score REAL);"
                           "INSERT INTO Answers VALUES (1, 'a' || char(9) || 'b', 2.5), (2, NULL, -1);"
                           "CREATE TABLE [Per\"sons] (x); INSERT INTO [Per\"sons] VALUES ('y');");
    EXPECT_EQ(DatabaseTableNames(dir.File("in.db")), (std::vector<std::string>{"Answers", "Per\"sons"}));
    ConverterRequest r = Names("n", "n.dat", "in.db");
    ConverterOutcome o = ImportDatabase(r, settings, control);
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(o.TableChoices, (std::vector<std::string>{"Answers", "Per\"sons"}));
    // The requested table must match one of the listed names. Any other text only brings the list
    // back and is not run as SQL, which the later successful read of Answers confirms.
    r.Table = "Answers; DROP TABLE Answers";
    o = ImportDatabase(r, settings, control);
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(o.TableChoices.size(), 2u);
    r.Table = "Per\"sons";
    o = ImportDatabase(r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(ReadStudyValues(dir.File("n.cod"), dir.File("n.dat")).records,
              (std::vector<std::vector<std::string>>{{"y"}}));
    r.Table = "Answers";
    o = ImportDatabase(r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    const StudyValues v = ReadStudyValues(dir.File("n.cod"), dir.File("n.dat"));
    EXPECT_EQ(v.names, (std::vector<std::string>{"id", "note", "score"}));
    EXPECT_EQ(v.records, (std::vector<std::vector<std::string>>{{" 1", "a b", " 2.5"}, {" 2", "", "-1"}}));
}

// The same round trip as for the workbook, through a database: field names and column types must
// bring back the values of the original study.
TEST_F(DatabaseTest, DemoStudyRoundTrips) {
    CopyDemoStudy(dir);
    settings.ImportNameLength = 20;
    ASSERT_EQ(ExportDatabase(Names("demo", "demo.dat", "demo.db"), settings, control).ErrorFlag, 0);
    const ConverterOutcome o = ImportDatabase(Names("back", "back.dat", "demo.db"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    ExpectSameStudy(ReadStudyValues(dir.File("back.cod"), dir.File("back.dat")),
                    ReadStudyValues(dir.File("demo.cod"), dir.File("demo.dat")));
}

} // namespace
