// Values of files other programs wrote (Python's csv and sqlite3, openpyxl)
// come into the study as they stand, or the report says what became of them:
// small numbers keep their digits, characters the code page lacks are kept
// as references, a NUL is a blank, a workbook's dates are those it shows.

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

ConverterOutcome ImportTabs(const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
    return ImportDelimited('\t', r, s, c);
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
    std::string RunPython(const std::string& script) { return RunPythonIn(dir, script); }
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

    // openpyxl keeps 32767 characters of a text, and so does the import:
    // the accented one's two bytes count as one character.
    ConverterRequest r;
    r.Codebook = "n";
    r.Data = "n.dat";
    r.External = "long.xlsx";
    r.Header = false;
    const ConverterOutcome o = ImportSpreadsheet(r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
    ASSERT_EQ(s.records.size(), 1u);
    EXPECT_EQ(s.records[0][0], std::string(32766, 'a') + "\xE9");
    EXPECT_EQ(o.Report, "");
}

// openpyxl's dates in both date systems, each system's first day (day 1 is
// 01-01-1900, day 0 of the 1904 system 01-01-1904; the 1900 system's day 0
// is no date and stays its number, said so) and the 02-29-1900 it counts as
// day 60; a date with a time of day keeps its date and the report counts the
// cells that lost their time.
TEST_F(ImportedValues, WorkbookDatesAreTheDatesItShows) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    RunPython(
        "import datetime, openpyxl, os, sys\n"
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
        "save('1900.xlsx', [0, D(1900, 1, 1), D(1900, 2, 28), 60, D(1900, 3, 1), T(2024, 3, 15, 14, 30),\n"
        "                   T(2024, 3, 16, 0, 0), T(2024, 3, 17, 23, 59)])\n"
        "save('1904.xlsx', [D(1904, 1, 1), T(1904, 1, 1, 6, 0), D(1904, 1, 2), D(2024, 3, 15),\n"
        "                   T(2024, 3, 15, 14, 30)], mac=True)\n");
    const std::string lost = "Dates kept without their time of day: ";
    const struct Case {
        const char* file;
        std::vector<std::string> dates;
        std::string report;
    } cases[] = {
        {"1900.xlsx",
         {"0", "01-01-1900", "02-28-1900", "02-29-1900", "03-01-1900", "03-15-2024", "03-16-2024",
          "03-17-2024"},
         "Cell A7 - " + lost +
             "2 cells of this variable, the first of them here.\r\n\r\nCell A2 - Dates before "
             "01-01-1900, where the workbook's dates begin, kept as the number the cell holds: 1 cell of "
             "this "
             "variable, the first of them here.\r\n\r\n"},
        {"1904.xlsx",
         {"01-01-1904", "01-01-1904", "01-02-1904", "03-15-2024", "03-15-2024"},
         "Cell A3 - " + lost + "2 cells of this variable, the first of them here.\r\n\r\n"},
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

// A text's limit is counted in characters, whatever the bytes its file takes
// for them: accented texts of workbooks (openpyxl's and XlsxWriter's in
// constant_memory, which keep 32767 characters themselves, and one written
// whole) and of UTF-8 and UTF-16 databases, tables without row numbers among
// them, come in whole up to 32767 characters, and a longer one is cut there
// with a note giving its length.
TEST_F(ImportedValues, TextLimitsAreCountedInCharacters) {
    if (!HavePythonModule("openpyxl") || !HavePythonModule("xlsxwriter"))
        GTEST_SKIP() << "python3-openpyxl or python3-xlsxwriter is not installed";
    RunPython(
        "import openpyxl, os, sqlite3, sys, xlsxwriter\n"
        "d = sys.argv[1]\n"
        "E = '\\u00e9'\n"
        "texts = [E * 20000, E * 32767, E * 40000, 'ab' + E]\n"
        "wb = openpyxl.Workbook(); ws = wb.active; ws.append(['t', 'n'])\n"
        "for i, t in enumerate(texts): ws.append([t, i + 1])\n"
        "wb.save(os.path.join(d, 'o.xlsx'))\n"
        "wb = xlsxwriter.Workbook(os.path.join(d, 'x.xlsx'), {'constant_memory': True})\n"
        "ws = wb.add_worksheet(); ws.write_row(0, 0, ['t', 'n'])\n"
        "for i, t in enumerate(texts[:2] + texts[3:]): ws.write_row(i + 1, 0, [t, i + 1])\n"
        "wb.close()\n"
        "import zipfile\n"
        "with zipfile.ZipFile(os.path.join(d, 'raw.xlsx'), 'w') as z:\n"
        "    z.writestr('xl/workbook.xml', '<workbook xmlns=\"http://schemas.openxmlformats.org/'\n"
        "        'spreadsheetml/2006/main\"><sheets><sheet name=\"s\" sheetId=\"1\"/></sheets></workbook>')\n"
        "    text = '<c t=\"inlineStr\"><is><t>%s</t></is></c>'\n"
        "    cells = '<row>' + text % 't' + text % 'n' + '</row>' + ''.join(\n"
        "        '<row>' + text % t + '<c><v>%d</v></c></row>' % (i + 1) for i, t in enumerate(texts))\n"
        "    z.writestr('xl/worksheets/sheet1.xml', '<worksheet xmlns=\"http://schemas.openxmlformats.org/'\n"
        "        'spreadsheetml/2006/main\"><sheetData>' + cells + "
        "'</sheetData></worksheet>')\n"
        "texts.append(E * 60000)\n"
        "for name, encoding, rowid in [('u8.db', 'UTF-8', ''), ('u16.db', 'UTF-16le', ''),\n"
        "                              ('b16.db', 'UTF-16be', ''), ('key.db', 'UTF-8', ' WITHOUT ROWID'),\n"
        "                              ('key16.db', 'UTF-16le', ' WITHOUT ROWID')]:\n"
        "    db = sqlite3.connect(os.path.join(d, name))\n"
        "    db.execute(\"PRAGMA encoding = '%s'\" % encoding)\n"
        "    db.execute('CREATE TABLE t (t TEXT, n INTEGER PRIMARY KEY)' + rowid)\n"
        "    db.executemany('INSERT INTO t VALUES (?, ?)', [(t, i + 1) for i, t in enumerate(texts)])\n"
        "    db.commit(); db.close()\n");
    const std::string e(1, '\xE9');
    const auto times = [&](size_t n) {
        std::string t;
        for (size_t i = 0; i < n; ++i)
            t += e;
        return t;
    };
    const std::string cut = " - The text was longer than 32767 characters (it held ";
    const std::string end = ") and was cut.\r\n\r\n";
    const std::vector<std::string> workbook = {times(20000), times(32767), times(32767), "ab" + e};
    std::vector<std::string> database = workbook;
    database.push_back(times(32767));
    const std::string databaseReport =
        "Row 3 Field t" + cut + "40000" + end + "Row 5 Field t" + cut + "60000" + end;
    const struct Case {
        const char* file;
        Importer importer;
        std::vector<std::string> texts;
        std::string report;
    } cases[] = {
        {"raw.xlsx", ImportSpreadsheet, workbook, "Cell A4" + cut + "40000" + end},
        {"o.xlsx", ImportSpreadsheet, {times(20000), times(32767), times(32767), "ab" + e}, ""},
        {"x.xlsx", ImportSpreadsheet, {times(20000), times(32767), "ab" + e}, ""},
        {"u8.db", ImportDatabase, database, databaseReport},
        {"u16.db", ImportDatabase, database, databaseReport},
        {"b16.db", ImportDatabase, database, databaseReport},
        {"key.db", ImportDatabase, database, databaseReport},
        {"key16.db", ImportDatabase, database, databaseReport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome o = Import(c.importer, c.file);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
        ASSERT_EQ(s.records.size(), c.texts.size());
        for (size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(s.records[i][0], c.texts[i]) << i;
            EXPECT_EQ(s.records[i][1], std::to_string(i + 1)) << i;
        }
        EXPECT_EQ(o.Report, c.report);
    }
}

// Python's sqlite3 keeps a NUL inside a text, in a UTF-8 and a UTF-16
// database; Python writes one in a name and in values of UTF-16 text files
// (and far into one) and of a UTF-8 CSV with its mark. A WITHOUT ROWID
// table's key may be a text longer than a field (one with a NUL before its
// letters); a REAL column holds infinities. Each file's records are the data
// file's lines; the report says what became of each value that does not come
// in as it stands.
TEST_F(ImportedValues, NulsInfinitiesAndLongKeysComeInSaid) {
    RunPython(
        "import csv, os, sqlite3, sys\n"
        "p = lambda name: os.path.join(sys.argv[1], name)\n"
        "rows = [('ab\\0cd', 1, '\\0'), ('\\0zz', 2, 7), ('plain', 3, 8)]\n"
        "for name, encoding in [('nul.db', 'UTF-8'), ('nul16.db', 'UTF-16le')]:\n"
        "    db = sqlite3.connect(p(name))\n"
        "    db.execute(\"PRAGMA encoding = '%s'\" % encoding)\n"
        "    db.execute('CREATE TABLE t (a TEXT, n INTEGER, m INTEGER)')\n"
        "    db.executemany('INSERT INTO t VALUES (?, ?, ?)', rows)\n"
        "    db.commit(); db.close()\n"
        "with open(p('nul16.txt'), 'w', encoding='utf-16', newline='') as f:\n"
        "    f.write('x\\0y\\tn\\tm\\r\\n' + ''.join('%s\\t%s\\t%s\\r\\n' % r for r in rows))\n"
        "with open(p('nul8.csv'), 'w', encoding='utf-8-sig', newline='') as f:\n"
        "    csv.writer(f).writerows([['x\\0y', 'n', 'm']] + rows)\n"
        "with open(p('far16.txt'), 'w', encoding='utf-16', newline='') as f:\n"
        "    f.write('a\\r\\n' + ('x' * 20 + '\\r\\n') * 40000 + 'y\\0\\r\\n')\n"
        "db = sqlite3.connect(p('inf.db'))\n"
        "db.execute('CREATE TABLE t (r REAL, n INTEGER)')\n"
        "db.executemany('INSERT INTO t VALUES (?, ?)', [(1.5, 1), (float('inf'), 2), (-float('inf'), 3)])\n"
        "db.commit(); db.close()\n"
        "db = sqlite3.connect(p('key.db'))\n"
        "db.execute('CREATE TABLE t (k TEXT PRIMARY KEY, n INTEGER) WITHOUT ROWID')\n"
        "db.executemany('INSERT INTO t VALUES (?, ?)',\n"
        "               [('a' * 100000 + 'Z', 1), ('b', 2), ('c' * 5 + '\\0' + 'c' * 100000, 3)])\n"
        "db.commit(); db.close()\n");
    const std::string end = "\r\n\r\n";
    const std::string nulValues =
        "2 NUL characters (code 0), written as blanks, in 2 values of this variable, "
        "the first of them here." +
        end;
    const std::string nulValue =
        "1 NUL character (code 0), written as a blank, in 1 value of this variable, the first of them here." +
        end;
    const std::string nulRows = std::string("ab cd1 \r\n") + " zz  27\r\n" + "plain38\r\n";
    const std::string databaseReport = "Row 1 Field a - " + nulValues + "Row 1 Field m - " + nulValue;
    const std::string textReport =
        "Record 1 Variable 1 - The header held 1 NUL character (code 0), written as a blank." + end +
        "Record 2 Variable 1 - " + nulValues + "Record 2 Variable 3 - " + nulValue;
    std::string far;
    for (int i = 0; i < 40000; ++i)
        far += std::string(20, 'x') + "\r\n";
    far += "y" + std::string(19, ' ') + "\r\n";
    const std::string cut = " - The text was longer than 32767 characters (it held ";
    const struct Case {
        const char* file;
        Importer importer;
        std::vector<std::string> names;
        std::string data;
        std::string report;
    } cases[] = {
        {"nul.db", ImportDatabase, {"a", "n", "m"}, nulRows, databaseReport},
        {"nul16.db", ImportDatabase, {"a", "n", "m"}, nulRows, databaseReport},
        {"nul16.txt", ImportTabs, {"x y", "n", "m"}, nulRows, textReport},
        {"nul8.csv", ImportCsv, {"x y", "n", "m"}, nulRows, textReport},
        // Met only far into the file, past what is read at first.
        {"far16.txt", ImportTabs, {"a"}, far, "Record 40002 Variable 1 - " + nulValue},
        {"inf.db",
         ImportDatabase,
         {"r", "n"},
         "1.51\r\n   2\r\n   3\r\n",
         "Row 2 Field r - The value Inf is infinite, which a field cannot hold. The field was left empty." +
             end +
             "Row 3 Field r - The value -Inf is infinite, which a field cannot hold. The field was left "
             "empty." +
             end},
        {"key.db",
         ImportDatabase,
         {"k", "n"},
         std::string(32767, 'a') + "1\r\n" + "b" + std::string(32766, ' ') + "2\r\n" + "ccccc " +
             std::string(32761, 'c') + "3\r\n",
         // What the values lost comes first, then what the table's reading met.
         "Row 3 Field k - " + nulValue + "Row 1 Field k" + cut + "100001) and was cut." + end +
             "Row 3 Field k" + cut + "100006) and was cut." + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome o = Import(c.importer, c.file);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        EXPECT_EQ(ReadStudyValues(dir.File("n.cod"), dir.File("n.dat")).names, c.names);
        EXPECT_EQ(FileText(dir.File("n.dat")), c.data);
        EXPECT_EQ(o.Report, c.report);
    }
}

// The program's own workbook export of a 32767-character accented text
// comes back whole.
TEST_F(ImportedValues, AnExportedLongAccentedTextComesBack) {
    const std::string text = std::string(32766, '\xE9') + "x";
    WriteStudy(dir, "s", {{"T", "A32767", 1, "", ""}, {"N", "N2", 32768, "", ""}},
               {text + " 1", std::string(32767, ' ') + " 2"});
    ConverterRequest out = Names("s", "s.dat", "s.xlsx");
    ASSERT_EQ(ExportSpreadsheet(out, settings, control).ErrorFlag, 0);
    const ConverterOutcome o = Import(ImportSpreadsheet, "s.xlsx");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
    ASSERT_EQ(s.records.size(), 2u);
    EXPECT_EQ(s.records[0][0], text);
    EXPECT_EQ(s.records[0][1], "1");
    EXPECT_EQ(s.records[1][0], "");
    EXPECT_EQ(o.Report, "");
}

// Sheets and tables whose names differ only in characters Windows-1252 lacks
// are listed apart and the one chosen is imported; names that still cannot
// be told apart are refused with the reason.
TEST_F(ImportedValues, SheetsAndTablesNamedOutsideTheCodePageAreToldApart) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    RunPython("import openpyxl, os, sqlite3, sys\n"
              "d = sys.argv[1]\n"
              "def book(name, titles):\n"
              "    wb = openpyxl.Workbook(); wb.remove(wb.active)\n"
              "    for i, t in enumerate(titles):\n"
              "        ws = wb.create_sheet(t); ws.append(['n']); ws.append([i + 1])\n"
              "    wb.save(os.path.join(d, name))\n"
              "def base(name, titles):\n"
              "    db = sqlite3.connect(os.path.join(d, name))\n"
              "    for i, t in enumerate(titles):\n"
              "        db.execute('CREATE TABLE \"%s\" (n INTEGER)' % t)\n"
              "        db.execute('INSERT INTO \"%s\" VALUES (?)' % t, (i + 1,))\n"
              "    db.commit(); db.close()\n"
              "names = ['\\u041c\\u0443\\u0436\\u0447\\u0438\\u043d\\u044b', "
              "'\\u0416\\u0435\\u043d\\u0449\\u0438\\u043d\\u044b', 'Other']\n"
              "book('s.xlsx', names); base('s.db', names)\n"
              "book('same.xlsx', ['\\u041c', '&#1052;']); base('same.db', ['\\u041c', '&#1052;'])\n");
    const std::string men = "&#1052;&#1091;&#1078;&#1095;&#1080;&#1085;&#1099;";
    const std::string women = "&#1046;&#1077;&#1085;&#1097;&#1080;&#1085;&#1099;";
    const struct Case {
        const char* file;
        Importer importer;
        const char* kind;
    } cases[] = {{"s.xlsx", ImportSpreadsheet, "workbook holds 2 sheets"},
                 {"s.db", ImportDatabase, "database holds 2 tables"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome choose = Import(c.importer, c.file);
        EXPECT_EQ(choose.TableChoices, (std::vector<std::string>{men, women, "Other"}));
        const std::vector<std::string> listed = c.importer == ImportSpreadsheet
                                                    ? WorkbookSheetNames(dir.File(c.file))
                                                    : DatabaseTableNames(dir.File(c.file));
        EXPECT_EQ(listed, choose.TableChoices);
        for (const auto& [name, value] : {std::pair{men, "1"}, std::pair{women, "2"}}) {
            const ConverterOutcome o = Import(c.importer, c.file, name);
            ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
            const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
            ASSERT_EQ(s.records.size(), 1u);
            EXPECT_EQ(s.records[0][0], value);
        }
        const std::string same = std::string(c.file).replace(0, 1, "same");
        const ConverterOutcome both = Import(c.importer, same);
        EXPECT_EQ(both.TableChoices, (std::vector<std::string>{"&#1052;", "&#1052;"}));
        const ConverterOutcome refused = Import(c.importer, same, "&#1052;");
        EXPECT_EQ(refused.ErrorFlag, -1);
        EXPECT_EQ(refused.Message, "Import failed!\r\nThe " + std::string(c.kind) +
                                       " named \"&#1052;\"; the import cannot tell which of them is meant.");
    }
}

// What workbooks hold besides values, as openpyxl and XlsxWriter write it,
// and parts another writer names by a prefix (an XlsxWriter workbook whose
// parts are written again with a prefix for every namespace, "x:workbook",
// "rel:id", "p:Relationship", its second sheet's part renamed, an extension
// row in another namespace added). An error cell (#N/A, #DIV/0!, ..., written
// alone or as a formula's saved value) is a blank, counted, and its column
// keeps its kind, as pandas reads it (NaN); a cell with a format and no value
// is no part of the sheet, wherever it lies and whatever the sheet's
// dimension claims; a time of day alone in a 1904 workbook stays its number.
TEST_F(ImportedValues, WhatAWorkbookHoldsBesideItsValues) {
    if (!HavePythonModule("openpyxl") || !HavePythonModule("xlsxwriter"))
        GTEST_SKIP() << "python3-openpyxl or python3-xlsxwriter is not installed";
    RunPython(
        "import datetime, openpyxl, os, sys, xlsxwriter, zipfile\n"
        "import xml.etree.ElementTree as ET\n"
        "from openpyxl.styles import Font\n"
        "p = lambda name: os.path.join(sys.argv[1], name)\n"
        "wb = openpyxl.Workbook(); ws = wb.active\n"
        "for r in [('n', 't'), (4.5, 'a'), ('#N/A', 'b'), (6, '#DIV/0!'), ('#VALUE!', '#NAME?'),\n"
        "          ('#REF!', 'c'), ('#NUM!', '#NULL!')]: ws.append(r)\n"
        "wb.save(p('errors.xlsx'))\n"
        "wb = xlsxwriter.Workbook(p('error-formulas.xlsx')); ws = wb.add_worksheet()\n"
        "ws.write(0, 0, 'n'); ws.write(1, 0, 4.5); ws.write_formula(2, 0, '=NA()', None, '#N/A')\n"
        "ws.write_formula(3, 0, '=1/0', None, '#DIV/0!'); ws.write(4, 0, 6); wb.close()\n"
        "wb = openpyxl.Workbook(); ws = wb.active\n"
        "for r in [('a', 'b'), (1, 2), (3, 4)]: ws.append(r)\n"
        "ws['XFD1'].font = Font(bold=True); wb.save(p('formatted-xfd.xlsx'))\n"
        "wb = xlsxwriter.Workbook(p('formatted-blanks.xlsx')); ws = wb.add_worksheet()\n"
        "bold = wb.add_format({'bold': True})\n"
        "for i, r in enumerate([('a', 'b'), (1, 2), (3, 4)]): ws.write_row(i, 0, r)\n"
        "for r in range(7): ws.write_blank(r, 4, None, bold)\n"
        "ws.write_blank(6, 0, None, bold); wb.close()\n"
        "wb = xlsxwriter.Workbook(p('times-1904.xlsx'), {'date_1904': True}); ws = wb.add_worksheet()\n"
        "hm, day = wb.add_format({'num_format': 'h:mm'}), wb.add_format({'num_format': 'mm-dd-yyyy'})\n"
        "ws.write_row(0, 0, ['at', 'day'])\n"
        "for i, (t, d) in enumerate([(0.25, 0), (0.5, 0.25)]):\n"
        "    ws.write_number(i + 1, 0, t, hm); ws.write_number(i + 1, 1, d, day)\n"
        "wb.close()\n"
        "wb = xlsxwriter.Workbook(p('plain.xlsx'), {'date_1904': True})\n"
        "wb.add_worksheet('First').write(0, 0, 'x')\n"
        "ws = wb.add_worksheet('Chosen'); day = wb.add_format({'num_format': 'mm-dd-yyyy'})\n"
        "ws.write_row(0, 0, ['when', 'what'])\n"
        "ws.write_datetime(1, 0, datetime.date(2024, 3, 15), day); ws.write(1, 1, 'shared')\n"
        "ws.write_datetime(2, 0, datetime.date(1904, 1, 1), day); ws.write(2, 1, 'shared')\n"
        "wb.close()\n"
        "for name, options in [('nul.xlsx', {}), ('nul-inline.xlsx', {'constant_memory': True})]:\n"
        "    wb = xlsxwriter.Workbook(p(name), options); ws = wb.add_worksheet()\n"
        "    for i, r in enumerate([('t', 'x\\0y'), ('a\\0b', 1), ('ab\\0cd', 2), ('\\0zz', 3)]):\n"
        "        ws.write_row(i, 0, r)\n"
        "    wb.close()\n"
        "MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'\n"
        "ET.register_namespace('x', MAIN)\n"
        "ET.register_namespace('rel', "
        "'http://schemas.openxmlformats.org/officeDocument/2006/relationships')\n"
        "ET.register_namespace('p', 'http://schemas.openxmlformats.org/package/2006/relationships')\n"
        "with zipfile.ZipFile(p('plain.xlsx')) as src, zipfile.ZipFile(p('prefixed.xlsx'), 'w') as dst:\n"
        "    for item in src.infolist():\n"
        "        name, data = item.filename, src.read(item.filename)\n"
        "        if name.startswith('xl/') and name.endswith(('.xml', '.rels')) and 'theme' not in name:\n"
        "            root = ET.fromstring(data)\n"
        "            if name == 'xl/worksheets/sheet2.xml':\n"
        "                other = 'urn:example:other'\n"
        "                ext = ET.SubElement(ET.SubElement(root, '{%s}extLst' % MAIN), '{%s}ext' % MAIN)\n"
        "                row = ET.SubElement(ext, '{%s}row' % other, r='9')\n"
        "                ET.SubElement(ET.SubElement(row, '{%s}c' % other, r='Z9'), '{%s}v' % other).text = "
        "'9'\n"
        "            data = ET.tostring(root, xml_declaration=True, encoding='UTF-8')\n"
        "        data = data.replace(b'worksheets/sheet2.xml', b'worksheets/chosen.xml')\n"
        "        dst.writestr(name.replace('worksheets/sheet2.xml', 'worksheets/chosen.xml'), data)\n");
    // The parts were written again as meant.
    const std::string parts =
        CommandOutput(Python() +
                      " -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                      "print(z.read('xl/workbook.xml').decode()); print(sorted(z.namelist()))\" " +
                      dir.File("prefixed.xlsx"));
    for (const char* text : {"<x:workbook ", "<x:sheet name=\"Chosen\" sheetId=\"2\" rel:id="})
        EXPECT_NE(parts.find(text), std::string::npos) << parts;
    EXPECT_NE(parts.find("'xl/worksheets/chosen.xml'"), std::string::npos) << parts;
    EXPECT_EQ(parts.find("sheet2.xml"), std::string::npos) << parts;

    const std::string end = " of this variable, the first of them here.\r\n\r\n";
    const std::string errors = " - Error values (such as #N/A or #DIV/0!) left empty: ";
    // A NUL (XlsxWriter's _x0000_, in a shared or an inline text) is a blank,
    // counted; in a header too, never in a name.
    const std::string nulReport =
        "Cell A2 - 3 NUL characters (code 0), written as blanks, in 3 values" + end +
        "Cell B1 - The header held 1 NUL character (code 0), written as a blank.\r\n\r\n";
    const struct Case {
        const char* file;
        const char* table;
        std::vector<std::string> formats;
        std::vector<std::vector<std::string>> records;
        std::string report;
        std::vector<std::string> names = {};
    } cases[] = {
        {"errors.xlsx",
         "",
         {"N3.1", "A1"},
         {{"4.5", "a"}, {"", "b"}, {"6.0", ""}, {"", ""}, {"", "c"}, {"", ""}},
         "Cell A3" + errors + "4 cells" + end + "Cell B4" + errors + "3 cells" + end},
        {"error-formulas.xlsx",
         "",
         {"N3.1"},
         {{"4.5"}, {""}, {""}, {"6.0"}},
         "Cell A3" + errors + "2 cells" + end},
        {"formatted-xfd.xlsx", "", {"N1", "N1"}, {{"1", "2"}, {"3", "4"}}, ""},
        {"formatted-blanks.xlsx", "", {"N1", "N1"}, {{"1", "2"}, {"3", "4"}}, ""},
        {"times-1904.xlsx",
         "",
         {"N3.2", "A10"},
         {{".25", "01-01-1904"}, {".50", "01-01-1904"}},
         "Cell B3 - Dates kept without their time of day: 1 cell" + end},
        {"prefixed.xlsx", "Chosen", {"A10", "A6"}, {{"03-15-2024", "shared"}, {"01-01-1904", "shared"}}, ""},
        {"nul.xlsx", "", {"A5", "N1"}, {{"a b", "1"}, {"ab cd", "2"}, {"zz", "3"}}, nulReport, {"t", "x y"}},
        {"nul-inline.xlsx",
         "",
         {"A5", "N1"},
         {{"a b", "1"}, {"ab cd", "2"}, {"zz", "3"}},
         nulReport,
         {"t", "x y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome o = Import(ImportSpreadsheet, c.file, c.table);
        EXPECT_EQ(o.ErrorFlag, 0) << o.Message;
        if (o.ErrorFlag != 0) continue;
        const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
        EXPECT_EQ(s.formats, c.formats);
        EXPECT_EQ(s.records, c.records);
        EXPECT_EQ(o.Report, c.report);
        if (!c.names.empty()) {
            EXPECT_EQ(ReadStudyValues(dir.File("n.cod"), dir.File("n.dat")).names, c.names);
        }
    }
    EXPECT_EQ(WorkbookSheetNames(dir.File("prefixed.xlsx")), (std::vector<std::string>{"First", "Chosen"}));
}

// Elapsed times are durations, not dates: their cells keep the number of
// days they hold, and the report says so. A formula saved without its value
// (openpyxl's) is counted; one with its value (XlsxWriter's) keeps it. A
// date before the 1904 system's first day is a negative number, noted.
TEST_F(ImportedValues, DurationsFormulasAndEarlyDatesAreReported) {
    if (!HavePythonModule("openpyxl") || !HavePythonModule("xlsxwriter"))
        GTEST_SKIP() << "python3-openpyxl or python3-xlsxwriter is not installed";
    RunPython("import datetime, openpyxl, os, sys, xlsxwriter\n"
              "from openpyxl.utils.datetime import CALENDAR_MAC_1904\n"
              "d = sys.argv[1]\n"
              "wb = openpyxl.Workbook(); ws = wb.active; wb.epoch = CALENDAR_MAC_1904\n"
              "ws.append(['hours', 'minutes', 'sum', 'when'])\n"
              "rows = [(1.5, 90 / 1440, '=A2+B2', -1), (7.5 / 24, 675 / 86400, None, 1),\n"
              "        (400, 2, '=A3*2', -730), (None, None, '=SUM(A2:A4)', 365)]\n"
              "for r in rows: ws.append(list(r))\n"
              "for row in ws.iter_rows(min_row=2):\n"
              "    row[0].number_format = '[h]:mm'; row[1].number_format = '[mm]:ss'\n"
              "    row[3].number_format = 'mm-dd-yyyy'\n"
              "wb.save(os.path.join(d, 'o.xlsx'))\n"
              "wb = xlsxwriter.Workbook(os.path.join(d, 'x.xlsx'), {'constant_memory': True})\n"
              "ws = wb.add_worksheet(); ws.write_row(0, 0, ['v', 'f'])\n"
              "ws.write_number(1, 0, 20); ws.write_formula(1, 1, '=A2*2', None, 40)\n"
              "ws.write_number(2, 0, 1.5, wb.add_format({'num_format': '[h]:mm:ss'}))\n"
              "wb.close()\n");
    const std::string end = " of this variable, the first of them here.\r\n\r\n";
    {
        const ConverterOutcome o = Import(ImportSpreadsheet, "o.xlsx");
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
        ASSERT_EQ(s.records.size(), 4u);
        const std::vector<std::vector<std::string>> expected = {
            {"1.5000", ".0625000", "", "-1"},
            {".3125", ".0078125", "", "01-02-1904"},
            {"400.0000", "2.0000000", "", "-730"},
            {"", "", "", "12-31-1904"},
        };
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(s.records[i], expected[i]) << i;
        const std::string durations =
            "Durations (elapsed time) kept as their number of days, 1.5 for 36 hours: ";
        EXPECT_EQ(o.Report,
                  "Cell A2 - " + durations + "3 cells" + end + "Cell B2 - " + durations + "3 cells" + end +
                      "Cell C2 - Formulas saved without their value, left empty: 3 cells" + end +
                      "Cell D2 - Dates before 01-01-1904, where the workbook's dates begin, kept as "
                      "the number the cell holds: 2 cells" +
                      end);
    }
    {
        const ConverterOutcome o = Import(ImportSpreadsheet, "x.xlsx");
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
        ASSERT_EQ(s.records.size(), 2u);
        EXPECT_EQ(s.records[0], (std::vector<std::string>{"20.0", "40"}));
        EXPECT_EQ(s.records[1], (std::vector<std::string>{"1.5", ""}));
        EXPECT_EQ(o.Report, "Cell A3 - Durations (elapsed time) kept as their number of days, 1.5 for 36 "
                            "hours: 1 cell" +
                                end);
    }
}

// A workbook or database that cannot be read says why below "Import
// failed!": a file that is no zip archive or only half of one, parts nested
// deeper than a workbook's, a database whose header names a page size its
// pages do not have, one with a change left in its journal.
TEST_F(ImportedValues, UnreadableFilesSayWhy) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    RunPython(
        "import openpyxl, os, shutil, sqlite3, sys, zipfile\n"
        "d = sys.argv[1]\n"
        "p = lambda name: os.path.join(d, name)\n"
        "wb = openpyxl.Workbook(); ws = wb.active; ws.append(['n']); ws.append([1]); wb.save(p('ok.xlsx'))\n"
        "whole = open(p('ok.xlsx'), 'rb').read()\n"
        "open(p('half.xlsx'), 'wb').write(whole[:len(whole) // 2])\n"
        "open(p('text.xlsx'), 'wb').write(b'n\\r\\n1\\r\\n' * 20)\n"
        "deep = '<a>' * 300 + '</a>' * 300\n"
        "for name, part, before in [('deep-sheet.xlsx', 'xl/worksheets/sheet1.xml', '<sheetData>'),\n"
        "                           ('bad-sheet.xlsx', 'xl/worksheets/sheet1.xml', '</sheetData>')]:\n"
        "    with zipfile.ZipFile(p('ok.xlsx')) as src, zipfile.ZipFile(p(name), 'w') as dst:\n"
        "        for item in src.infolist():\n"
        "            data = src.read(item.filename).decode()\n"
        "            if item.filename == part:\n"
        "                data = data.replace(before, before + (deep if 'deep' in name else '<x>'), 1)\n"
        "            dst.writestr(item, data)\n"
        "db = sqlite3.connect(p('a.db'), isolation_level=None)\n"
        "db.execute('CREATE TABLE t (n INTEGER)')\n"
        "db.execute('BEGIN'); db.executemany('INSERT INTO t VALUES (?)', [(i,) for i in range(1000)]); "
        "db.execute('COMMIT')\n"
        "db.execute('BEGIN'); db.execute('UPDATE t SET n = n + 1'); db.execute('PRAGMA cache_size = 1')\n"
        "db.execute('DELETE FROM t WHERE n > 10')\n"
        "shutil.copy(p('a.db'), p('hot.db')); shutil.copy(p('a.db-journal'), p('hot.db-journal'))\n"
        "db.execute('ROLLBACK'); db.close()\n"
        "b = bytearray(open(p('a.db'), 'rb').read()); b[16:18] = (512).to_bytes(2, 'big')\n"
        "open(p('page.db'), 'wb').write(b)\n");
    const struct Case {
        const char* file;
        Importer importer;
        std::string why;
    } cases[] = {
        {"text.xlsx", ImportSpreadsheet,
         "The file cannot be read as a workbook (a zip archive): Not a zip archive."},
        {"half.xlsx", ImportSpreadsheet,
         "The file cannot be read as a workbook (a zip archive): Not a zip archive."},
        {"deep-sheet.xlsx", ImportSpreadsheet,
         "The workbook's part \"xl/worksheets/sheet1.xml\" nests its elements more than 256 deep; no "
         "worksheet "
         "needs that many."},
        {"bad-sheet.xlsx", ImportSpreadsheet,
         "The workbook's part \"xl/worksheets/sheet1.xml\" is not well-formed XML: mismatched tag at line "
         "1."},
        {"hot.db", ImportDatabase,
         "The database has a change left unfinished in the journal beside it, which only a program that "
         "writes "
         "the database can undo. Open it in the program that made it, then import again."},
        {"page.db", ImportDatabase,
         "The database cannot be read: malformed database schema (?) (its header or its pages do not hold "
         "together)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir.Write("n.cod", "kept");
        const ConverterOutcome o = Import(c.importer, c.file);
        EXPECT_EQ(o.ErrorFlag, -1);
        EXPECT_EQ(o.Message, "Import failed!\r\n" + c.why);
        EXPECT_EQ(FileText(dir.File("n.cod")), "kept");
    }
}

// What the delimited import says of a workbook's values names the cell: a
// text in a numeric field and a number wider than its field of an existing
// study are found by their cells, the header row counted.
TEST_F(ImportedValues, AWorkbooksNotesNameTheirCells) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    WriteStudy(dir, "n", {{"A", "N2", 1, "", ""}, {"B", "N2", 3, "", ""}}, {});
    RunPython("import openpyxl, os, sys\n"
              "wb = openpyxl.Workbook(); ws = wb.active\n"
              "for r in [['A', 'B'], [1, 2], [3, 'x'], [5, 123], [7, 8]]: ws.append(r)\n"
              "wb.save(os.path.join(sys.argv[1], 'n.xlsx'))\n");
    ConverterRequest r = Names("n", "n.dat", "n.xlsx");
    r.UseExistingCodebook = true;
    const ConverterOutcome o = ImportSpreadsheet(r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    const StudyFields s = ReadFields(dir.File("n.cod"), dir.File("n.dat"));
    EXPECT_EQ(s.records,
              (std::vector<std::vector<std::string>>{{"1", "2"}, {"3", ""}, {"5", ""}, {"7", "8"}}));
    EXPECT_EQ(o.Report, "Cell B3 - Data was not numeric. Variable was set to blank.\r\n\r\n"
                        "Cell B4 - Data was longer than the field width. Variable was set to blank.\r\n\r\n");
}

} // namespace
