/*
 * Runs the card image, older codebook and earlier product converters against small files written
 * to a temporary folder, then compares the outcome's flag, message and report, and the files left
 * behind, with exact text. Most tests follow one path: write the input, build a request with
 * Names, call the import or export function, then read the results back. The expected strings
 * spell out CRLF line ends and padding, so a change in spacing or wording fails here. The earlier
 * product tests add a second folder holding shell scripts, which are launched through
 * RunConverterProgram in place of the real converters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/Paths.h"
#include "utilities/importexport/CardImage.h"
#include "utilities/importexport/ConverterPrograms.h"
#include "utilities/importexport/OlderCodebook.h"

namespace {

// GoogleTest builds a new fixture for each test, so files and changed settings do not carry over
// from one test to the next.
class OlderFiles : public ::testing::Test {
protected:
    TempDir dir;
    TaskControl control;
    // Built from dir, so dir must stay declared above it: members are initialised in declaration
    // order.
    ConverterSettings settings = TestSettings(dir);
};

TEST_F(OlderFiles, CardImportJoinsCardsAndReportsDiscrepancies) {
    const std::string card(80, 'c');
    // Five records at two cards per case: records 1 and 2 form case 1, records 3 and 4 form case
    // 2, and record 5 starts a case whose second card is missing. Record 2 is 75 characters long
    // and record 4 is 81, which gives one discrepancy of each kind.
    dir.Write("cards.txt",
              card + "\r\n" + std::string(75, 'd') + "\r\n" + card + "\r\n" + card + "x\r\n" + card + "\r\n");
    ConverterRequest r = Names("c", "c.dat", "cards.txt");
    r.CardsPerCase = "2";
    const ConverterOutcome o = ImportCardImage(r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Message,
              "Import was successful!\r\n\r\nWARNING: Some data records did not match the expected format.");
    // The short card is padded with five spaces and the long one loses its final x, so both cases
    // are 160 characters. The incomplete third case is reported but not written.
    EXPECT_EQ(FileText(dir.File("c.dat")), card + std::string(75, 'd') + "     \r\n" + card + card + "\r\n");
    EXPECT_EQ(o.Report,
              "Data Descrepancies in Card Image File: cards.txt\r\n\r\nThere are 2 cards per case.\r\n\r\n"
              "Case\tCard\tProblem & Resolution\r\n\r\n"
              "1\t2\tRecord length was 75. Increased record length to 80 characters.\r\n"
              "2\t2\tRecord length was 81. Truncated record to 80 characters.\r\n"
              "3\t2\tRan out of data attempting to read this card.");
    // The file on disk ends with one more CRLF than the report text in the outcome.
    EXPECT_EQ(FileText(dir.File("Report.Txt")), o.Report + "\r\n");
    // Each card becomes one 80-character variable, so the second starts at column 81 of the joined
    // record.
    EXPECT_EQ(FileText(dir.File("c.cod")),
              "Name = Card_1\r\nFormat = A80\r\nStartingColumn = 1\r\nQuestion =\r\nResponse =\r\n"
              "Name = Card_2\r\nFormat = A80\r\nStartingColumn = 81\r\nQuestion =\r\nResponse =\r\n");
    // The codebook reader takes that form.
    EXPECT_EQ(ReadStudyValues(dir.File("c.cod"), dir.File("c.dat")).names,
              (std::vector<std::string>{"Card_1", "Card_2"}));
}

TEST_F(OlderFiles, CardsPerCaseMustBeAWholeNumber) {
    // The card file is valid, so the entry for cards per case is what gets the request refused.
    dir.Write("cards.txt", std::string(80, 'c') + "\r\n");
    for (const char* entry : {"", "0", "x", "-2", "1.5"}) {
        ConverterRequest r = Names("c", "c.dat", "cards.txt");
        r.CardsPerCase = entry;
        const ConverterOutcome o = ImportCardImage(r, settings, control);
        EXPECT_EQ(o.ErrorFlag, -1) << entry;
        EXPECT_EQ(o.Message, "The number of cards per case must be specified!") << entry;
    }
    // A refused entry leaves no data file behind.
    EXPECT_FALSE(PathExists(dir.File("c.dat")));
    // An empty card file is not an error: the import succeeds without the warning and produces an
    // empty data file.
    ConverterRequest r = Names("c", "c.dat", "empty.txt");
    dir.Write("empty.txt", "");
    r.CardsPerCase = "3";
    const ConverterOutcome o = ImportCardImage(r, settings, control);
    EXPECT_EQ(o.ErrorFlag, 0);
    EXPECT_EQ(o.Message, "Import was successful!");
    EXPECT_EQ(FileText(dir.File("c.dat")), "");
}

TEST_F(OlderFiles, CardExportKeepsFieldsWholeAndReportsTheLayout) {
    // A and the unnamed field fill columns 1 to 70. C needs 20 more, which would end at 90, past
    // the 80-column card, so it moves whole to column 1 of card 2.
    WriteStudy(dir, "s", {{"A", "A50", 1, "", ""}, {"", "N20", 51, "Second", ""}, {"C", "A20", 71, "", ""}},
               {std::string(50, 'a') + std::string(20, 'b') + std::string(20, 'c'), "short"});
    const ConverterOutcome o = ExportCardImage(Names("s", "s.dat", "out.crd"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    // Both records yield two cards, each padded to 80. The record "short" has nothing in the
    // columns of C, so its second card is all spaces.
    EXPECT_EQ(FileText(dir.File("out.crd")),
              std::string(50, 'a') + std::string(20, 'b') + std::string(10, ' ') + "\r\n" +
                  std::string(20, 'c') + std::string(60, ' ') + "\r\n" + "short" + std::string(75, ' ') +
                  "\r\n" + std::string(80, ' ') + "\r\n");
    // The unnamed variable is listed by its question text, "Second". Columns are counted from the
    // start of each card, which is why C shows 1 and not 71.
    EXPECT_EQ(o.Report,
              "Format for Card Image File: out.crd\r\n\r\nThere are 2 cards per case.\r\n\r\n"
              "\tVar.\tFormat\tCol.\tName\r\n\r\nCard 1\r\n\t 1\tA50\t 1\tA\r\n\t 2\tN20\t 51\tSecond"
              "\r\n\r\nCard 2\r\n\t 3\tA20\t 1\tC");
    // A field wider than a card cannot be exported.
    settings.CardSize = 49;
    // The widest field is A50, one column more than the card size of 49, and a field is never
    // split across cards.
    EXPECT_EQ(ExportCardImage(Names("s", "s.dat", "out.crd"), settings, control).Message, "Export failed!");
}

TEST_F(OlderFiles, OlderCodebookWritesBlocksAndChains) {
    // The responses of X mix usable entries with a trailing comment, an entry without an equals
    // sign and a tail without a closing ^^. LONG is 200 columns wide from column 10, so the record
    // has 209 characters.
    WriteStudy(dir, "s",
               {{"AGE", "N2", 5, "Age of respondent", "1=Under 30^^2=30 and over^^"},
                {"X", "A3", 7, "", "x=Other ;comment^^no equals^^y=Yes^^tail"},
                {"LONG", "A200", 10, "Long text", ""}},
               {std::string(209, '1')});
    const ConverterOutcome o = ExportOlderCodebook(Names("s", "s.dat", "old.cod"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Message, "Export was successful!\r\n\r\nThe new file contains 3 variables and 1 records.");
    // Response codes are padded to the field width, numbers on the left (" 1") and text on the
    // right ("x  "). The comment and the entries without an equals sign are dropped. LONG is cut
    // into pieces of 78, 78 and 44 columns starting at 10, 88 and 166; the later pieces carry an
    // empty label.
    EXPECT_EQ(FileText(dir.File("old.cod")),
              "FIXED\r\n\"AGE\" Age of respondent\r\n5\r\n2\r\nN\r\n 1=Under 30\r\n 2=30 and over\r\n@\r\n"
              "\"X\" \r\n7\r\n3\r\nA\r\nx  =Other\r\ny  =Yes\r\n@\r\n"
              "\"LONG\" Long text\r\n10\r\n78\r\nA\r\n@\r\n\"\" Long text\r\n88\r\n78\r\nA\r\n@\r\n\"\" Long "
              "text\r\n"
              "166\r\n44\r\nA\r\n@\r\n");
    EXPECT_EQ(FileText(dir.File("old.dat")), std::string(209, '1') + "\r\n");

    // Back in: the same study.
    const ConverterOutcome back = ImportOlderCodebook(Names("new", "new.dat", "old"), settings, control);
    ASSERT_EQ(back.ErrorFlag, 0) << back.Message;
    // The count is 5, not 3, because the three pieces of LONG come back as separate variables:
    // AGE, X and three more.
    EXPECT_EQ(back.Message,
              "Import was successful!\r\n\r\nThe new Orvalis file contains 5 variables and 1 records.");
}

TEST_F(OlderFiles, OlderCodebookRefusesClashesAndBadFiles) {
    WriteStudy(dir, "OLD", {{"A", "N1", 1, "", ""}}, {"1"});
    ConverterOutcome o = ImportOlderCodebook(Names("OLD", "OLD.dat", "OLD"), settings, control);
    EXPECT_EQ(o.Message,
              "Import failed!\r\nThe name of the file to be imported may not be the same as the Orvalis "
              "for Windows codebook name.");
    // The names differ in case alone and still count as a clash; the study's data must come
    // through unchanged.
    o = ExportOlderCodebook(Names("OLD", "OLD.dat", "old.cod"), settings, control);
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(FileText(dir.File("OLD.dat")), "1\r\n");
    // The older files may not be the study's data file either.
    o = ExportOlderCodebook(Names("OLD", "other.dat", "other"), settings, control);
    EXPECT_EQ(o.ErrorFlag, -1);
    // The first word is matched with its case, so "fixed" is refused, and no new codebook may be
    // left.
    dir.Write("low.cod", "fixed\r\nA\r\n1\r\n1\r\nN\r\n@\r\n");
    o = ImportOlderCodebook(Names("n", "n.dat", "low.cod"), settings, control);
    EXPECT_EQ(
        o.Message,
        "Import failed!\r\nThe first line in a Orvalis version 1-3 codebook must be the word \"FIXED\".");
    EXPECT_FALSE(PathExists(dir.File("n.cod")));
    // Comma-separated numbers, a label without quotes, no data file.
    dir.Write("v.cod", "FIXED\r\nPLAIN\r\n3,4,N\r\n1=One\r\n@\r\n\"Q\" The question\r\n7\r\n2\r\nA\r\n");
    o = ImportOlderCodebook(Names("n", "n.dat", "v.cod"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Message,
              "Import was successful!\r\n\r\nThe new Orvalis file contains 2 variables. No data file was "
              "imported.");
    const std::string cod = FileText(dir.File("n.cod"));
    EXPECT_NE(
        cod.find("Name = PLAIN\r\nFormat = N4\r\nStartingColumn = 3 \r\nQuestion = \r\nResponse = 1=One^^"),
        std::string::npos)
        << cod;
    EXPECT_NE(cod.find("Name = Q\r\nFormat = A2\r\nStartingColumn = 7 \r\nQuestion = The question"),
              std::string::npos);
    // The older data file is the study's own: it is not copied onto itself.
    dir.Write("same.cod", "FIXED\r\nA\r\n1\r\n1\r\nN\r\n@\r\n");
    // The data file paired with same.cod is the one the request names as the new study's data, so
    // source and target are one file.
    dir.Write("same.dat", "5\r\n");
    o = ImportOlderCodebook(Names("study", "same.dat", "same.cod"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("same.dat")), "5\r\n");
    EXPECT_NE(o.Message.find(". The data file is already in the proper format."), std::string::npos);
}

TEST(ExpandFileName, ExtensionsAndFolders) {
    EXPECT_EQ(ExpandFileName("STUDY", ".cod", "/p"), "/p/STUDY.cod");
    // An ez0 ending is removed whatever its case, and then the wanted extension is added. Other
    // dots stay: "x.y.EZ0" becomes "x.y.dat".
    EXPECT_EQ(ExpandFileName("ab.ez0", "", "/p"), "/p/ab");
    EXPECT_EQ(ExpandFileName("sub/x.y.EZ0", ".dat", "/p"), "/p/sub/x.y.dat");
}

// A stand-in for the converter programs: a script that writes the files a
// converter writes, or nothing.
class EarlierProduct : public OlderFiles {
protected:
    // Kept apart from the project folder so that the scripts do not show up in dir.Entries().
    TempDir programs;
    // Writes a shell script under the converter's name and makes it executable, since it is
    // started as a program. Calling it again with the same name replaces the script, which lets
    // one test go through several behaviours.
    void Converter(const std::string& name, const std::string& body) {
        const std::string path = programs.Write(name, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
    }
};

TEST_F(EarlierProduct, ExportRunsTheConverterInAPrivateFolder) {
    WriteStudy(dir, "s", {{"A", "N1", 1, "", ""}, {"B", "N1", 2, "", ""}}, {"12", "34"});
    // The script exits with 3 or 4 unless it gets ImpExp as its argument and finds ImpExp.cod in
    // its working folder. It writes that folder's path into each result file, and seen.txt as a
    // leftover that must not reach the project.
    Converter("WinToQ7.exe",
              "[ \"$1\" = ImpExp ] || exit 3\n[ -f ImpExp.cod ] || exit 4\n"
              "ls > seen.txt\nfor e in EZ0 EZ1 EZ2 EZ3 EZ4; do echo \"$e $(pwd)\" > ImpExp.$e; done\n");
    ConverterOutcome o = ExportEarlierProduct(Names("s", "s.dat", "old.ez0"), settings, programs.Path(),
                                              RunConverterProgram, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Message,
              "Export was successful!\r\n\r\nThe new Orvalis file contains 2 variables and 2 records.");
    const std::string ez0 = FileText(dir.File("old.EZ0"));
    ASSERT_FALSE(ez0.empty());
    // Not run in the project folder, and nothing left there but the results.
    EXPECT_EQ(ez0.find(dir.Path()), std::string::npos);
    // The request said "old.ez0", yet the results carry upper-case extensions. The exact list also
    // shows that seen.txt and the ImpExp files were not copied.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"old.EZ0", "old.EZ1", "old.EZ2", "old.EZ3", "old.EZ4",
                                                       "old.dat", "s.cod", "s.dat"}));
    EXPECT_EQ(FileText(dir.File("old.dat")), "12\r\n34\r\n");

    // An empty data file name exports the codebook alone, and the message says so instead of
    // giving a record count.
    o = ExportEarlierProduct(Names("s", "", "bare"), settings, programs.Path(), RunConverterProgram, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Message,
              "Export was successful!\r\n\r\nThe new Orvalis file contains 2 variables. No data file was "
              "exported.");

    // A converter that writes nothing, or fails, is a failure.
    Converter("WinToQ7.exe", "exit 0\n");
    o = ExportEarlierProduct(Names("s", "s.dat", "none"), settings, programs.Path(), RunConverterProgram,
                             control);
    EXPECT_EQ(o.Message, "Export failed!\r\nThe converter program did not write its files.");
    // All five files exist here but the exit status is 2, so the status must be checked as well,
    // and nothing may be copied out.
    Converter("WinToQ7.exe", "for e in EZ0 EZ1 EZ2 EZ3 EZ4; do : > ImpExp.$e; done\nexit 2\n");
    o = ExportEarlierProduct(Names("s", "s.dat", "none"), settings, programs.Path(), RunConverterProgram,
                             control);
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_FALSE(PathExists(dir.File("none.EZ0")));
    o = ExportEarlierProduct(Names("s", "s.dat", "none"), settings, dir.File("nowhere"), RunConverterProgram,
                             control);
    EXPECT_EQ(o.Message, "Export failed!\r\nThe converter program WinToQ7.exe is not installed.");
}

TEST_F(EarlierProduct, ImportBringsBackTheCodebookAndData) {
    // Each file holds its own extension as content, so the script can tell that EZ3 arrived under
    // the right name.
    for (const char* e : {"EZ0", "EZ1", "EZ2", "EZ3", "EZ4"})
        dir.Write(std::string("old.") + e, e);
    dir.Write("old.dat", "7\r\n8\r\n");
    // The script produces just the codebook; the records in new.dat come from old.dat. The doubled
    // backslashes leave the escapes for the shell's printf to turn into CRLF.
    Converter("Q7ToWin.exe",
              "[ \"$(cat ImpExp.EZ3)\" = EZ3 ] || exit 5\n"
              "printf 'Name = A\\r\\nFormat = N1\\r\\nStartingColumn = 1\\r\\n' > ImpExp.cod\n");
    ConverterOutcome o = ImportEarlierProduct(Names("new", "new.dat", "old.ez0"), settings, programs.Path(),
                                              RunConverterProgram, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Message,
              "Import was successful!\r\n\r\nThe new Orvalis file contains 1 variables and 2 records.");
    EXPECT_EQ(FileText(dir.File("new.dat")), "7\r\n8\r\n");
    // OLD.DAT and old.dat are taken as the same file despite the case, so the data is left in
    // place rather than copied.
    o = ImportEarlierProduct(Names("new", "OLD.DAT", "old"), settings, programs.Path(), RunConverterProgram,
                             control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_NE(o.Message.find(". The data file is already in the proper format."), std::string::npos);
    EXPECT_EQ(FileText(dir.File("old.dat")), "7\r\n8\r\n");
    ::remove(dir.File("old.EZ2").c_str());
    // The script looks at EZ3 alone, so with EZ2 gone the failure has to come from the importer,
    // which needs the full set.
    o = ImportEarlierProduct(Names("new", "new.dat", "old"), settings, programs.Path(), RunConverterProgram,
                             control);
    EXPECT_EQ(o.ErrorFlag, -1);
}

} // namespace
