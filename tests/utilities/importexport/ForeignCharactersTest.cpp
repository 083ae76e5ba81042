// What other programs wrote reaches the study character by character: a NUL
// in a database's text or a UTF-16 file is a blank, counted (never the end of
// its text, never part of a name); an infinity is said to be no value a field
// holds; a table's over-long key is cut as any long text; and a database
// export's field names keep the letters of another script.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/StringFunctions.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "utilities/importexport/DatabaseFile.h"
#include "utilities/importexport/DelimitedText.h"

namespace {

using Importer = ConverterOutcome (*)(const ConverterRequest&, const ConverterSettings&, TaskControl&);

ConverterOutcome ImportTabs(const ConverterRequest& r, const ConverterSettings& s, TaskControl& c) {
    return ImportDelimited('\t', r, s, c);
}

// The variable names of a codebook.
std::vector<std::string> NamesOf(const std::string& codebookPath) {
    ResetCodebook();
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, codebookPath, flag, message);
    std::vector<std::string> names;
    for (int i = 1; flag == 0 && i <= Codebook().VarCount; ++i)
        names.push_back(Codebook().VarNames[i]);
    ResetCodebook();
    return names;
}

class ForeignCharacters : public ::testing::Test {
protected:
    ConverterOutcome Import(Importer importer, const std::string& file) {
        ConverterRequest r = Names("n", "n.dat", file);
        r.Header = true;
        return importer(r, settings, control);
    }
    TempDir dir;
    TaskControl control;
    ConverterSettings settings = TestSettings(dir);
};

// Python's sqlite3 keeps a NUL inside a text, in a UTF-8 and a UTF-16
// database, and writes UTF-16 text files with one in a name and in values
// (and one far into the file); a WITHOUT ROWID table's key may be a text
// longer than a field (one with a NUL before its letters); a REAL column
// holds infinities. Each file's records are the data file's lines; the
// report says what became of each value that does not come in as it stands.
TEST_F(ForeignCharacters, NulsInfinitiesAndLongKeysComeInSaid) {
    RunPythonIn(
        dir,
        "import os, sqlite3, sys\n"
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
        {"nul.db",
         ImportDatabase,
         {"a", "n", "m"},
         nulRows,
         "Row 1 Field a - " + nulValues + "Row 1 Field m - " + nulValue},
        {"nul16.db",
         ImportDatabase,
         {"a", "n", "m"},
         nulRows,
         "Row 1 Field a - " + nulValues + "Row 1 Field m - " + nulValue},
        {"nul16.txt",
         ImportTabs,
         {"x y", "n", "m"},
         nulRows,
         "Record 1 Variable 1 - The header held 1 NUL character (code 0), written as a blank." + end +
             "Record 2 Variable 1 - " + nulValues + "Record 2 Variable 3 - " + nulValue},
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
        EXPECT_EQ(NamesOf(dir.File("n.cod")), c.names);
        EXPECT_EQ(FileText(dir.File("n.dat")), c.data);
        EXPECT_EQ(o.Report, c.report);
    }
}

// The export by labels names its fields by their characters: a label in
// Greek is a field named in Greek (as the delimited and workbook exports
// write it), read back so by Python's sqlite3.
TEST_F(ForeignCharacters, ExportedFieldNamesKeepTheirLetters) {
    const std::string age = "&#919;&#955;&#953;&#954;&#943;&#945;";
    WriteStudy(dir, "s",
               {{"AGE", "N2", 1, age, ""}, {"CITY", "A6", 3, "&#928;&#972;&#955;&#951; (home)?", ""}},
               {"41Athens"});
    settings.ExportLabeling = 1;
    const ConverterOutcome o = ExportDatabase(Names("s", "s.dat", "s.db"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(RunPythonIn(dir, "import os, sqlite3, sys\n"
                               "db = sqlite3.connect(os.path.join(sys.argv[1], 's.db'))\n"
                               "names = [r[1] for r in db.execute('PRAGMA table_info(Orvalis)')]\n"
                               "print(ascii(names), db.execute('SELECT * FROM Orvalis').fetchall())\n"),
              "['\\u0397\\u03bb\\u03b9\\u03ba\\u03af\\u03b1', '\\u03a0\\u03cc\\u03bb\\u03b7__home__'] "
              "[(41, 'Athens')]\n");
}

} // namespace
