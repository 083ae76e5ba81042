// Text other programs wrote in Unicode (UTF-16 files, characters the code
// page lacks, numbers in exponent form) comes into a study as it was written
// or the report says what became of it, and the exports give it back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/StringFunctions.h"
#include "utilities/importexport/DatabaseFile.h"
#include "utilities/importexport/DelimitedText.h"
#include "utilities/importexport/Spreadsheet.h"

namespace {

using Converter = ConverterOutcome (*)(const ConverterRequest&, const ConverterSettings&, TaskControl&);

ConverterOutcome ImportCsv(const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
    return ImportDelimited(',', r, s, c);
}

ConverterOutcome ImportTab(const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
    return ImportDelimited('\t', r, s, c);
}

ConverterOutcome ImportUtf8Csv(const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
    ConverterSettings utf8 = s;
    utf8.Encoding = TextEncoding::Utf8;
    return ImportDelimited(',', r, utf8, c);
}

ConverterOutcome ExportCsv(const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
    return ExportDelimited(',', r, s, c);
}

ConverterOutcome ExportUtf8Csv(const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
    ConverterSettings utf8 = s;
    utf8.Encoding = TextEncoding::Utf8;
    return ExportDelimited(',', r, utf8, c);
}

const std::string kEnd = "\r\n\r\n";
// Łódź and Kraków Łąka as the study holds them.
const std::string kLodz = "&#321;\xF3"
                          "d&#378;";
const std::string kKrakow = "Krak\xF3w &#321;&#261;ka";

std::string Repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

class UnicodeText : public ::testing::Test {
protected:
    // Runs `script` with the folder as its argument; its standard output.
    std::string RunPython(const std::string& script) { return RunPythonIn(dir, script); }
    ConverterOutcome Run(Converter converter, const std::string& file, bool existing = false) {
        ConverterRequest r = Names("n", "n.dat", file);
        r.UseExistingCodebook = existing;
        return converter(r, settings, control);
    }
    StudyValues Study() { return ReadStudyValues(dir.File("n.cod"), dir.File("n.dat")); }
    TempDir dir;
    TaskControl control;
    ConverterSettings settings = TestSettings(dir);
};

// Python's csv as UTF-16 (little-endian with its mark), the same big-endian,
// and a spreadsheet's tab-separated "Unicode text": each is read as UTF-16
// whatever encoding was chosen, its characters kept as UTF-8's are. A file
// of NUL bytes without the mark is refused, saying why.
TEST_F(UnicodeText, Utf16FilesAreReadAsUtf16) {
    RunPython("import csv, os, sys\n"
              "d = sys.argv[1]\n"
              "rows = [['id', 'city', 'n'], ['1', '\\u0141\\u00f3d\\u017a', '7'], ['2', 'caf\\u00e9', '8'],\n"
              "        ['3', 'Krak\\u00f3w \\u0141\\u0105ka', '9']]\n"
              "with open(os.path.join(d, 'le.csv'), 'w', newline='', encoding='utf-16') as f:\n"
              "    csv.writer(f).writerows(rows)\n"
              "with open(os.path.join(d, 'be.csv'), 'w', newline='', encoding='utf-16-be') as f:\n"
              "    f.write('\\ufeff'); csv.writer(f).writerows(rows)\n"
              "with open(os.path.join(d, 'unicode.txt'), 'w', newline='', encoding='utf-16') as f:\n"
              "    csv.writer(f, dialect='excel-tab').writerows(rows)\n"
              "with open(os.path.join(d, 'nomark.csv'), 'w', newline='', encoding='utf-16-le') as f:\n"
              "    csv.writer(f).writerows(rows)\n"
              // Many records: the UTF-16 is read in parts, pairs of surrogates
              // across their ends.
              "with open(os.path.join(d, 'long.txt'), 'w', newline='', encoding='utf-16') as f:\n"
              "    w = csv.writer(f, dialect='excel-tab'); w.writerow(['id', 'text'])\n"
              "    for i in range(60000): w.writerow([i, '\\U0001F600' * (1 + i % 3) + '\\u00e9'])\n");
    const StudyValues expected{{"id", "city", "n"},
                               {{" 1", kLodz, " 7"}, {" 2", "caf\xE9", " 8"}, {" 3", kKrakow, " 9"}}};
    const std::string note = "Record 2 Variable 2 - 4 characters that Windows-1252 lacks, kept as character "
                             "references (&#N;), in 2 values of this variable, the first of them here." +
                             kEnd;
    const std::pair<const char*, Converter> files[] = {
        {"le.csv", ImportCsv}, {"be.csv", ImportCsv}, {"unicode.txt", ImportTab}};
    for (const auto& [file, importer] : files) {
        SCOPED_TRACE(file);
        const ConverterOutcome o = Run(importer, file);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        ExpectSameStudy(Study(), expected);
        EXPECT_EQ(o.Report, note);
    }

    const ConverterOutcome refused = Run(ImportCsv, "nomark.csv");
    EXPECT_EQ(refused.ErrorFlag, -1);
    EXPECT_EQ(refused.Message,
              "Import failed!\r\nThe file is not text: it holds a NUL byte (byte 2) and does "
              "not begin with a UTF-16 byte-order mark.");

    const ConverterOutcome o = Run(ImportTab, "long.txt");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    const StudyValues s = Study();
    ASSERT_EQ(s.records.size(), 60000u);
    for (size_t i = 0; i < s.records.size(); ++i) {
        const std::string text = Repeated("&#128512;", 1 + i % 3) + "\xE9";
        ASSERT_EQ(s.records[i], (std::vector<std::string>{" " + std::to_string(i), text})) << i;
    }
    EXPECT_EQ(o.Report, "Record 2 Variable 2 - 120000 characters that Windows-1252 lacks, kept as character "
                        "references (&#N;), in 60000 values of this variable, the first of them here." +
                            kEnd);
}

// A UTF-16 file cut short by one byte (an odd last byte, half a unit) makes
// no record of it and keeps its last value whole; the report says what
// became of the byte, after the last line end or within the last line.
TEST_F(UnicodeText, AnOddLastByteOfUtf16IsNamed) {
    RunPython("import os, sys\n"
              "d = sys.argv[1]\n"
              "text = 'id,city\\r\\n1,caf\\u00e9\\r\\n'.encode('utf-16')\n"
              "open(os.path.join(d, 'after.csv'), 'wb').write(text + b'x')\n"
              "open(os.path.join(d, 'within.csv'), 'wb').write(text[:-4] + b'x')\n");
    const StudyValues expected{{"id", "city"}, {{" 1", "caf\xE9"}}};
    const std::pair<const char*, int> files[] = {{"after.csv", 37}, {"within.csv", 33}};
    for (const auto& [file, byte] : files) {
        SCOPED_TRACE(file);
        const ConverterOutcome o = Run(ImportCsv, file);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        ExpectSameStudy(Study(), expected);
        EXPECT_EQ(o.Report, "The file is UTF-16 and ends in a single byte (byte " + std::to_string(byte) +
                                "), half of a character: it was left out." + kEnd);
    }
}

// A value whose references do not fit its field comes in with each written
// as '?' when that fits, and the report counts them once; a cut never ends
// inside a reference, and only what is kept is counted. For a UTF-8 file, a
// workbook and a database alike, into a new study and an existing one.
TEST_F(UnicodeText, AReferenceNeverCostsItsValue) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    RunPython("import csv, openpyxl, os, sqlite3, sys\n"
              "d = sys.argv[1]\n"
              "L = '\\u0141'\n"
              "rows = [['city', 'n'], [L + '\\u00f3d\\u017a', 1], [L * 10000, 2],\n"
              "        ['a' * 32764 + L * 10, 3], [L * 2, 4]]\n"
              "with open(os.path.join(d, 'u.csv'), 'w', newline='', encoding='utf-8') as f:\n"
              "    csv.writer(f).writerows(rows)\n"
              "wb = openpyxl.Workbook(); ws = wb.active\n"
              "for r in rows: ws.append(r)\n"
              "wb.save(os.path.join(d, 'u.xlsx'))\n"
              "db = sqlite3.connect(os.path.join(d, 'u.db'))\n"
              "db.execute('CREATE TABLE t (city TEXT, n INTEGER)')\n"
              "db.executemany('INSERT INTO t VALUES (?, ?)', rows[1:] + [[L * 40000, 5]])\n"
              "db.commit(); db.close()\n"
              "rows = [['city', 'n'], [L + '\\u00f3d\\u017a', 1], ['ab', 2], [L * 2, 3], [L * 6, 4],\n"
              "        ['x' + L, 5]]\n"
              "with open(os.path.join(d, 'small.csv'), 'w', newline='', encoding='utf-8') as f:\n"
              "    csv.writer(f).writerows(rows)\n");
    const auto cutFrom = [](int held) {
        return "The text was longer than 32767 characters (it held " + std::to_string(held) +
               ") and was cut." + kEnd;
    };
    // The 10,000 Ł fit as '?' only; 32,764 a and ten Ł are cut in front of
    // the first Ł; Łódź and ŁŁ keep their references.
    const std::vector<std::vector<std::string>> newStudy = {{kLodz, " 1"},
                                                            {std::string(10000, '?'), " 2"},
                                                            {std::string(32764, 'a'), " 3"},
                                                            {"&#321;&#321;", " 4"}};
    const std::string questioned =
        "10000 characters that Windows-1252 lacks, written as ? as their character "
        "references did not fit the field, in 1 value of this variable, the first "
        "of them here." +
        kEnd;
    const std::string kept = "4 characters that Windows-1252 lacks, kept as character references (&#N;), in "
                             "2 values of this variable, the first of them here." +
                             kEnd;
    struct Case {
        const char* file;
        Converter importer;
        std::vector<std::vector<std::string>> records;
        std::string report;
    };
    // A workbook's and a database's texts are cut to 32767 characters as
    // they are read (openpyxl cuts a workbook's as it writes it): 32,764 a
    // and three Ł, 32,767 Ł, both fitting as '?'.
    std::vector<std::vector<std::string>> workbookRecords = newStudy;
    workbookRecords[2][0] = std::string(32764, 'a') + "???";
    std::vector<std::vector<std::string>> dbRecords = workbookRecords;
    dbRecords.push_back({std::string(32767, '?'), " 5"});
    const Case cases[] = {
        {"u.csv", ImportUtf8Csv, newStudy,
         "Record 2 Variable 1 - " + kept + "Record 3 Variable 1 - " + questioned + "Record 4 Variable 1 - " +
             cutFrom(32774)},
        {"u.xlsx", ImportSpreadsheet, workbookRecords,
         "Cell A2 - " + kept +
             "Cell A3 - 10003 characters that Windows-1252 lacks, written as ? as their character references "
             "did not fit the field, in 2 values of this variable, the first of them here." +
             kEnd},
        {"u.db", ImportDatabase, dbRecords,
         "Row 3 Field city - " + cutFrom(32774) + "Row 5 Field city - " + cutFrom(40000) +
             "Row 1 Field city - " + kept +
             "Row 2 Field city - 42770 characters that Windows-1252 lacks, written as ? as their character "
             "references did not fit the field, in 3 values of this variable, the first of them here." +
             kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome o = Run(c.importer, c.file);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        const StudyValues s = Study();
        ASSERT_EQ(s.records.size(), c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i)
            EXPECT_TRUE(s.records[i] == c.records[i])
                << i << ": " << s.records[i][0].size() << " characters, " << s.records[i][0].substr(0, 20)
                << "..."
                << s.records[i][0].substr(s.records[i][0].size() -
                                          std::min<size_t>(s.records[i][0].size(), 20))
                << ", " << s.records[i][1];
        EXPECT_EQ(o.Report, c.report);
    }

    // An existing study's A5: Łódź, ŁŁ and xŁ fit as '?'; six Ł do not even
    // so and are refused, counted nowhere else.
    WriteStudy(dir, "n", {{"city", "A5", 1, "", ""}, {"n", "N1", 6, "", ""}}, {});
    const ConverterOutcome o = Run(ImportUtf8Csv, "small.csv", true);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    const StudyValues s = Study();
    ASSERT_EQ(s.records.size(), 5u);
    const std::vector<std::string> cities = {"?\xF3"
                                             "d?",
                                             "ab", "??", "", "x?"};
    for (size_t i = 0; i < cities.size(); ++i)
        EXPECT_EQ(s.records[i], (std::vector<std::string>{cities[i], " " + std::to_string(i + 1)})) << i;
    EXPECT_EQ(o.Report, "Record 2 Variable 1 - 5 characters that Windows-1252 lacks, written as ? as their "
                        "character references did not fit the field, in 3 values of this variable, the first "
                        "of them here." +
                            kEnd +
                            "Record 5 Variable 1 - Data was longer than the field width. Variable was set to "
                            "blank." +
                            kEnd);
}

// One character, a header's characters, and more variables with notes than
// the report lists.
TEST_F(UnicodeText, TheReportStaysReadable) {
    RunPython("import csv, os, sys\n"
              "d = sys.argv[1]\n"
              "with open(os.path.join(d, 'one.csv'), 'w', newline='', encoding='utf-8') as f:\n"
              "    csv.writer(f).writerows([['\\u0141\\u00f3d\\u017a', 'b'], ['\\u0141', 'x']])\n"
              "with open(os.path.join(d, 'wide.csv'), 'w', newline='', encoding='utf-8') as f:\n"
              "    csv.writer(f).writerows([['\\u0141'] * 1500])\n");
    ConverterOutcome o = Run(ImportUtf8Csv, "one.csv");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Report, "Record 1 Variable 1 - The header held 2 characters that Windows-1252 lacks, kept as "
                        "character references (&#N;)." +
                            kEnd +
                            "Record 2 Variable 1 - 1 character that Windows-1252 lacks, kept as a character "
                            "reference (&#N;), in 1 value of this variable, the first of them here." +
                            kEnd);

    ConverterRequest r = Names("n", "n.dat", "wide.csv");
    r.Header = false;
    ConverterSettings utf8 = settings;
    utf8.Encoding = TextEncoding::Utf8;
    o = ImportDelimited(',', r, utf8, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    const std::string each =
        " - 1 character that Windows-1252 lacks, kept as a character reference (&#N;), in 1 "
        "value of this variable, the first of them here." +
        kEnd;
    std::string report;
    for (int v = 1; v <= 1000; ++v)
        report += "Record 1 Variable " + std::to_string(v) + each;
    EXPECT_EQ(o.Report, report + "And 500 more variables like these." + kEnd);
}

// Python's csv writes small and large floats in exponent form: a column of
// numbers holding some is text under the numeric test, and the report says
// why, with the first and the count. A column with other text is not noted.
TEST_F(UnicodeText, NumbersInExponentFormAreNoted) {
    RunPython("import csv, os, sys\n"
              "with open(os.path.join(sys.argv[1], 'p.csv'), 'w', newline='') as f:\n"
              "    w = csv.writer(f); w.writerow(['p', 'q', 'r', 's'])\n"
              "    for row in [[0.5, 1e+16, 'abc', 1], [2.2e-16, 3, 1e-20, 2], [1e-20, 4, 5, 3]]: "
              "w.writerow(row)\n");
    const ConverterOutcome o = Run(ImportCsv, "p.csv");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    ExpectSameStudy(Study(), StudyValues{{"p", "q", "r", "s"},
                                         {{"0.5", "1e+16", "abc", " 1"},
                                          {"2.2e-16", "3", "1e-20", " 2"},
                                          {"1e-20", "4", "5", " 3"}}});
    EXPECT_EQ(o.Report,
              "Record 3 Variable 1 - The variable holds text: 2 of its values are numbers in exponent "
              "form, the first of them here (2.2e-16), and a number is read in plain decimals only." +
                  kEnd +
                  "Record 2 Variable 2 - The variable holds text: 1 of its values is a number in "
                  "exponent form, here (1e+16), and a number is read in plain decimals only." +
                  kEnd);
}

// A codebook whose numeric format names more decimals than its field shows
// is refused before anything is written.
TEST_F(UnicodeText, DecimalsAFieldCannotShowAreRefused) {
    dir.Write("v.csv", "x\r\n.5\r\n");
    for (const char* format : {"N5.2147483647", "N5.99999999999", "N5.5"}) {
        SCOPED_TRACE(format);
        WriteStudy(dir, "n", {{"x", format, 1, "", ""}}, {"    1"});
        const ConverterOutcome o = Run(ImportCsv, "v.csv", true);
        EXPECT_EQ(o.ErrorFlag, -1);
        EXPECT_EQ(o.Message, "Import failed!\r\nVariable 1 (x) has the format " + std::string(format) +
                                 ": the number of decimal places must be less than the field length.");
        EXPECT_EQ(FileText(dir.File("n.dat")), "    1\r\n");
    }
    WriteStudy(dir, "n", {{"x", "N5.4", 1, "", ""}}, {});
    const ConverterOutcome o = Run(ImportCsv, "v.csv", true);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("n.dat")), ".5000\r\n");
}

// R's and Python's UTF-8 text comes back from each export as it was written:
// the characters its references stand for, not the references; an export in
// Windows-1252 keeps the references.
TEST_F(UnicodeText, ExportsGiveBackWhatCameIn) {
    if (!HavePythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
    RunPython("import csv, os, sys\n"
              "rows = [['city', 'n'], ['\\u0141\\u00f3d\\u017a', '1'], ['caf\\u00e9 \\u20ac', '2'],\n"
              "        ['\\u65e5\\u672c \\U0001F600', '3'], ['&#65; &amp;', '4']]\n"
              "with open(os.path.join(sys.argv[1], 'in.csv'), 'w', newline='', encoding='utf-8') as f:\n"
              "    csv.writer(f).writerows(rows)\n");
    ConverterOutcome o = Run(ImportUtf8Csv, "in.csv");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    // Each export read back by Python, a line a record, as the file's
    // values: they must be those of the file that came in.
    const struct {
        const char* file;
        Converter exporter;
        const char* reader;
    } cases[] = {
        {"out.csv", ExportUtf8Csv,
         "import csv\nfor r in csv.reader(open(p, encoding='utf-8', newline='')): print(repr(r))\n"},
        {"out.xlsx", ExportSpreadsheet,
         "import openpyxl\nfor r in openpyxl.load_workbook(p).active.iter_rows(values_only=True):\n"
         "    print(repr([str(v) for v in r]))\n"},
        {"out.db", ExportDatabase,
         "import sqlite3\nc = sqlite3.connect(p)\nprint(repr(['city', 'n']))\n"
         "for r in c.execute('SELECT * FROM Orvalis'): print(repr([str(v) for v in r]))\n"},
    };
    const std::string original =
        RunPython("import csv, os, sys\np = os.path.join(sys.argv[1], 'in.csv')\n"
                  "for r in csv.reader(open(p, encoding='utf-8', newline='')): print(repr(r))\n");
    ASSERT_EQ(SplitLines(original).size(), 5u) << original;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ConverterOutcome e = Run(c.exporter, c.file);
        ASSERT_EQ(e.ErrorFlag, 0) << e.Message;
        EXPECT_EQ(RunPython("import os, sys\np = os.path.join(sys.argv[1], '" + std::string(c.file) + "')\n" +
                            c.reader),
                  original);
    }
    const ConverterOutcome e = Run(ExportCsv, "cp1252.csv");
    ASSERT_EQ(e.ErrorFlag, 0) << e.Message;
    EXPECT_EQ(FileText(dir.File("cp1252.csv")), "city,n\r\n" + kLodz +
                                                    ",1\r\ncaf\xE9 \x80,2\r\n&#26085;&#26412; "
                                                    "&#128512;,3\r\n&#65; &amp;,4\r\n");
}

} // namespace
