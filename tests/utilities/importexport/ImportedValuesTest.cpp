// Values of files other programs wrote (Python's csv and sqlite3, openpyxl)
// come into the study as they stand, or the report says what became of them:
// small numbers keep their digits, characters the code page lacks are kept
// as references, a workbook's dates are those it shows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/StringFunctions.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"
#include "utilities/importexport/DatabaseFile.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/Spreadsheet.h"

namespace {

using Importer = ConverterOutcome (*)(const ConverterRequest&, const ConverterSettings&, TaskControl&);

ConverterOutcome ImportCsv(const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
    return ImportDelimited(',', r, s, c);
}

ConverterOutcome ImportUtf8Csv(const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
    ConverterSettings utf8 = s;
    utf8.Encoding = TextEncoding::Utf8;
    return ImportDelimited(',', r, utf8, c);
}

// A study's formats and, per record, each field as the data file holds it
// (without the blanks around it).
struct StudyFields {
    std::vector<std::string> formats;
    std::vector<std::vector<std::string>> records;
};

StudyFields ReadFields(const std::string& codebookPath, const std::string& dataPath) {
    StudyFields s;
    ResetCodebook();
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, codebookPath, flag, message);
    if (flag != 0) return s;
    const CodebookTables& cb = Codebook();
    for (int i = 1; i <= cb.VarCount; ++i)
        s.formats.push_back(cb.VarFormats[i]);
    DataFileReader reader;
    if (reader.Open(dataPath))
        while (reader.Next()) {
            std::vector<std::string> fields;
            for (int i = 1; i <= cb.VarCount; ++i)
                fields.push_back(Trim(CutField(reader.Record(), DataFieldOf(cb, i))));
            s.records.push_back(std::move(fields));
        }
    ResetCodebook();
    return s;
}

// The words of a text, split at blanks and line ends.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

class ImportedValues : public ::testing::Test {
protected:
    // Runs `script` with the folder as its argument; its standard output.
    std::string RunPython(const std::string& script) {
        dir.Write("make.py", script);
        int status = -1;
        const std::string out =
            CommandOutput(Python() + " " + dir.File("make.py") + " " + dir.Path(), &status);
        EXPECT_EQ(status, 0) << script;
        return out;
    }
    ConverterOutcome Import(Importer importer, const std::string& file, const std::string& table = "") {
        ConverterRequest r;
        r.Codebook = "n";
        r.Data = "n.dat";
        r.External = file;
        r.Table = table;
        return importer(r, settings, control);
    }
    TempDir dir;
    TaskControl control;
    ConverterSettings settings = TestSettings(dir);
};

// p-values and the smallest doubles, written by Python as a CSV of plain
// decimals, an openpyxl workbook and a sqlite3 table: each comes back as the
// same number (the workbook's with up to 15 significant digits), every field
// with the decimals of its codebook format, and the workbook's note on a
// number it rounds names what the study holds.
TEST_F(ImportedValues, SmallNumbersKeepTheirDigits) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    // Each file's values, then a line per value of what the study must hold.
    const std::string out = RunPython(
        "import csv, decimal, openpyxl, os, sqlite3, sys\n"
        "d = sys.argv[1]\n"
        "values = [2.2e-16, 1e-20, 5e-324, 1.234e-14, 1/86400, 0.5, 123.25, -3.5e-17]\n"
        "with open(os.path.join(d, 'p.csv'), 'w', newline='') as f:\n"
        "    w = csv.writer(f)\n"
        "    w.writerow(['p'])\n"
        "    for v in values: w.writerow([format(decimal.Decimal(repr(v)), 'f')])\n"
        "wb = openpyxl.Workbook(); ws = wb.active; ws.append(['p'])\n"
        "for v in values: ws.append([v])\n"
        "wb.save(os.path.join(d, 'p.xlsx'))\n"
        "db = sqlite3.connect(os.path.join(d, 'p.db'))\n"
        "db.execute('CREATE TABLE t (p REAL)')\n"
        "db.executemany('INSERT INTO t VALUES (?)', [(v,) for v in values])\n"
        "db.commit(); db.close()\n"
        "held = [c.value for c in openpyxl.load_workbook(os.path.join(d, 'p.xlsx')).active['A'][1:]]\n"
        "print(' '.join(repr(v) for v in values))\n"
        "print(' '.join('%.15g' % v for v in held))\n");
    const std::vector<std::string_view> lines = SplitLines(out);
    ASSERT_GE(lines.size(), 2u) << out;
    const struct Case {
        const char* file;
        Importer importer;
        std::string expected; // what the study holds, as numbers
    } cases[] = {
        {"p.csv", ImportCsv, std::string(lines[0])},
        {"p.xlsx", ImportSpreadsheet, std::string(lines[1])},
        {"p.db", ImportDatabase, std::string(lines[0])},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome o = Import(c.importer, c.file);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
        const std::vector<std::string> expected = Words(c.expected);
        ASSERT_EQ(s.formats.size(), 1u);
        ASSERT_EQ(s.records.size(), expected.size());
        const size_t point = s.formats[0].find('.');
        ASSERT_NE(point, std::string::npos) << s.formats[0];
        const size_t decimals = std::strtoul(s.formats[0].c_str() + point + 1, nullptr, 10);
        for (size_t i = 0; i < expected.size(); ++i) {
            const std::string& field = s.records[i][0];
            EXPECT_EQ(std::strtod(field.c_str(), nullptr), std::strtod(expected[i].c_str(), nullptr))
                << field << " for " << expected[i];
            ASSERT_NE(field.find('.'), std::string::npos) << field;
            EXPECT_EQ(field.size() - field.find('.') - 1, decimals) << field << " in " << s.formats[0];
        }
        if (std::string(c.file) == "p.xlsx") {
            // openpyxl writes 1/86400 with 16 digits, more than a cell's text
            // keeps; the note names the number the study holds.
            const std::string note =
                "Cell A6 - The number 1.157407407407407e-05 has more than 15 significant "
                "digits; it was written as ";
            const size_t at = o.Report.find(note);
            ASSERT_NE(at, std::string::npos) << o.Report;
            const std::string named =
                o.Report.substr(at + note.size(), o.Report.find(".\r\n", at) - at - note.size());
            EXPECT_EQ(named, ".0000115740740740741");
            EXPECT_EQ(std::strtod(named.c_str(), nullptr), std::strtod(s.records[4][0].c_str(), nullptr));
        }
    }
}

// A character Windows-1252 lacks is kept as its reference (as the answers of
// an Internet survey are), a byte that is no UTF-8 becomes "?", and the
// report counts both by variable from the first record that held them. A
// file that begins with the byte-order mark is UTF-8 whatever was chosen.
TEST_F(ImportedValues, CharactersTheCodePageLacksAreKeptAndCounted) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    RunPython("import csv, openpyxl, os, sqlite3, sys\n"
              "d = sys.argv[1]\n"
              "rows = [['city', 'n'], ['\\u0141\\u00f3d\\u017a', '1'], ['caf\\u00e9', '2'],\n"
              "        ['Krak\\u00f3w \\u0141\\u0105ka', '3']]\n"
              "with open(os.path.join(d, 'u.csv'), 'w', newline='', encoding='utf-8') as f:\n"
              "    csv.writer(f).writerows(rows)\n"
              "with open(os.path.join(d, 'u.csv'), 'ab') as f:\n"
              "    f.write('caf\\u00e9,4\\r\\n'.encode('latin-1'))\n"
              "with open(os.path.join(d, 'bom.csv'), 'w', newline='', encoding='utf-8-sig') as f:\n"
              "    csv.writer(f).writerows([['name'], ['Jos\\u00e9']])\n"
              "wb = openpyxl.Workbook(); ws = wb.active\n"
              "for r in rows: ws.append(r)\n"
              "wb.save(os.path.join(d, 'u.xlsx'))\n"
              "wb = openpyxl.Workbook(); ws = wb.active\n"
              "ws.append(['a' * 32766 + '\\u00e9\\u0141'])\n"
              "wb.save(os.path.join(d, 'long.xlsx'))\n"
              "db = sqlite3.connect(os.path.join(d, 'u.db'))\n"
              "db.execute('CREATE TABLE t (city TEXT, n INTEGER)')\n"
              "db.executemany('INSERT INTO t VALUES (?, ?)', rows[1:])\n"
              "db.execute(\"INSERT INTO t VALUES (CAST(X'636166E9' AS TEXT), 4)\")\n"
              "db.commit(); db.close()\n");
    const std::string lodz = "&#321;\xF3"
                             "d&#378;";
    const std::string krakow = "Krak\xF3w &#321;&#261;ka";
    const std::string end = "\r\n\r\n";
    const std::string kept = " that Windows-1252 lacks, kept as character references (&#N;), in ";
    const struct Case {
        const char* file;
        Importer importer;
        std::vector<std::string> cities;
        std::vector<std::string> notes;
    } cases[] = {
        {"u.csv",
         ImportUtf8Csv,
         {lodz, "caf\xE9", krakow, "caf?"},
         {"Record 2 Variable 1 - 4 characters" + kept + "2 values of this variable, the first of them here." +
              end,
          "Record 5 Variable 1 - 1 byte sequence not read as UTF-8, written as ?, in 1 value of this "
          "variable, "
          "the first of them here." +
              end}},
        {"u.xlsx",
         ImportSpreadsheet,
         {lodz, "caf\xE9", krakow},
         {"Cell A2 - 4 characters" + kept + "2 values of this variable, the first of them here." + end}},
        {"u.db",
         ImportDatabase,
         {lodz, "caf\xE9", krakow, "caf?"},
         // What the table's reading met comes first, then what the values kept.
         {"Row 4 Field city - 1 byte sequence not read as UTF-8, written as ?, in 1 value of this variable, "
          "the "
          "first of them here." +
              end,
          "Row 1 Field city - 4 characters" + kept + "2 values of this variable, the first of them here." +
              end}},
        // The mark says UTF-8 although Windows-1252 was chosen.
        {"bom.csv", ImportCsv, {"Jos\xE9"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome o = Import(c.importer, c.file);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
        ASSERT_EQ(s.records.size(), c.cities.size());
        for (size_t i = 0; i < c.cities.size(); ++i) {
            EXPECT_EQ(s.records[i][0], c.cities[i]) << i;
            if (s.records[i].size() > 1) {
                EXPECT_EQ(s.records[i][1], std::to_string(i + 1));
            }
        }
        std::string report;
        for (const std::string& n : c.notes)
            report += n;
        EXPECT_EQ(o.Report, report);
        EXPECT_EQ(o.Message.find("At least one error") != std::string::npos, !c.notes.empty()) << o.Message;
        if (!report.empty()) {
            EXPECT_EQ(FileText(dir.File("Report.Txt")), report + "\r\n");
        }
    }

    // A cell cut to the longest text is cut between two characters: the
    // half of one is no byte sequence of its own.
    ConverterRequest r;
    r.Codebook = "n";
    r.Data = "n.dat";
    r.External = "long.xlsx";
    r.Header = false;
    const ConverterOutcome o = ImportSpreadsheet(r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
    ASSERT_EQ(s.records.size(), 1u);
    EXPECT_EQ(s.records[0][0].size(), 32766u);
    EXPECT_EQ(s.records[0][0].find_first_not_of('a'), std::string::npos);
    EXPECT_EQ(o.Report, "Cell A1 - The text was longer than 32767 characters and was cut." + end);
}

// openpyxl's dates in both date systems, its 1900 system's first days (day 1
// is 01-01-1900) and the 02-29-1900 it counts as day 60; a date with a time
// of day keeps its date and the report counts the cells that lost their time.
TEST_F(ImportedValues, WorkbookDatesAreTheDatesItShows) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    RunPython("import datetime, openpyxl, os, sys\n"
              "from openpyxl.utils.datetime import CALENDAR_MAC_1904\n"
              "D, T = datetime.date, datetime.datetime\n"
              "def save(name, values, mac=False):\n"
              "    wb = openpyxl.Workbook(); ws = wb.active\n"
              "    if mac: wb.epoch = CALENDAR_MAC_1904\n"
              "    ws.append(['when'])\n"
              "    for v in values: ws.append([v])\n"
              "    for row in ws.iter_rows(min_row=2):\n"
              "        if isinstance(row[0].value, int): row[0].number_format = 'mm-dd-yy'\n"
              "    wb.save(os.path.join(sys.argv[1], name))\n"
              "save('1900.xlsx', [D(1900, 1, 1), D(1900, 2, 28), 60, D(1900, 3, 1), T(2024, 3, 15, 14, 30),\n"
              "                   T(2024, 3, 16, 0, 0), T(2024, 3, 17, 23, 59)])\n"
              "save('1904.xlsx', [D(1904, 1, 2), D(2024, 3, 15),\n"
              "                   T(2024, 3, 15, 14, 30)], mac=True)\n");
    const std::string lost = "Dates kept without their time of day: ";
    const struct Case {
        const char* file;
        std::vector<std::string> dates;
        std::string report;
    } cases[] = {
        {"1900.xlsx",
         {"01-01-1900", "02-28-1900", "02-29-1900", "03-01-1900", "03-15-2024", "03-16-2024", "03-17-2024"},
         "Cell A6 - " + lost + "2 cells of this variable, the first of them here.\r\n\r\n"},
        {"1904.xlsx",
         {"01-02-1904", "03-15-2024", "03-15-2024"},
         "Cell A4 - " + lost + "1 cell of this variable, the first of them here.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome o = Import(ImportSpreadsheet, c.file);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
        ASSERT_EQ(s.records.size(), c.dates.size());
        for (size_t i = 0; i < c.dates.size(); ++i)
            EXPECT_EQ(s.records[i][0], c.dates[i]) << i;
        EXPECT_EQ(o.Report, c.report);
    }
}

} // namespace
