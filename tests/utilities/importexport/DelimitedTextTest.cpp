/*
 * Exercises delimited text from single lines up to whole studies: splitting a line into fields,
 * quoting a field, fixed-decimal number text, labels put in place of codes, then exports and
 * imports run in a temporary directory. The end-to-end tests mostly follow one path: WriteStudy
 * lays down a codebook and data file, Names makes the request, ExportDelimited or ImportDelimited
 * runs it, and the outcome's flag, message and report are compared along with the bytes left on
 * disk. The tables behind Codebook() are shared by the whole program, so the tests that fill or
 * read them call ResetCodebook before and after. Several tests also provoke a stop, a file size
 * limit or a swapped input to show that a failed import leaves the study's old files in place.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/StringFunctions.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/ProcessIo.h"
#include "utilities/importexport/DelimitedText.h"

namespace {

// Takes one CR off the end of each line, so expected lines can be written without their line ends.
// The lines are copied into strings because callers pass a temporary such as FileText(...), and
// views into it would dangle once the call is over.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::string_view l : SplitLines(text))
        out.emplace_back(l.size() && l.back() == '\r' ? l.substr(0, l.size() - 1) : l);
    return out;
}

// Blanks around a field are trimmed, but blanks, delimiters and line ends inside quotes stay. What
// follows a closing quote is dropped up to the next delimiter, so "b" x gives b, and a quote
// inside an unquoted field turns into an apostrophe. A delimiter at the end opens one more empty
// field, while a line of blanks alone still gives one empty field.
TEST(DelimitedSplit, QuotesAndOddFieldsFollowTheRules) {
    struct Case {
        std::string line;
        char delimiter;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,\"b,c\",d", ',', {"a", "b,c", "d"}},
        {"a,\"b\" x,c", ',', {"a", "b", "c"}},
        {"a,b\"c", ',', {"a", "b'c"}},
        {"\"he said \"\"hi\"\"\",x", ',', {"he said \"hi\"", "x"}},
        {"a,b,", ',', {"a", "b", ""}},
        {",,", ',', {"", "", ""}},
        {"   ", ',', {""}},
        {"  x {y} ,z", ',', {"x {y}", "z"}},
        {"a\tb,c\t  \"q\"", '\t', {"a", "b,c", "q"}},
        {"\"two\nlines\",x", ',', {"two\nlines", "x"}},
        {" 1.5 , -2 ,  ", ',', {"1.5", "-2", ""}},
        {"  \xe9t\xe9  ,b\"c  ", ',', {"\xe9t\xe9", "b'c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitDelimitedLine(c.line, c.delimiter), c.fields) << c.line;
}

// Long lines are scanned 64 bytes at a time: the same fields wherever an
// odd field falls against those blocks (before, across and after a border).
TEST(DelimitedSplit, LongLinesGiveTheSameFieldsAtEveryOffset) {
    // raw is the tail put at each offset, and fields is what that tail alone must give. The filler
    // fields are added in front of them in the loop below.
    struct Case {
        std::string raw;
        std::vector<std::string> fields;
    } cases[] = {
        {"\"b,c\",d", {"b,c", "d"}},
        {"b\"c  ,x", {"b'c", "x"}},
        {"  \xe9t\xe9  ,x", {"\xe9t\xe9", "x"}},
        {"\"two\r\nlines\",x", {"two\r\nlines", "x"}},
        {"  padded text  ,x", {"padded text", "x"}},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890,x",
         {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "x"}},
        {"last", {"last"}},
        {",,", {"", "", ""}},
        {"-1.5,,+2", {"-1.5", "", "+2"}},
    };
    for (const Case& c : cases) {
        // 140 starts pass both the 64 and the 128 byte border, so each tail begins before, on and
        // after two block borders. The 80-digit field is longer than a block and crosses at least
        // one border wherever it starts.
        for (size_t offset = 0; offset < 140; ++offset) {
            // Fields "a" and "bb" in turn fill `offset` bytes before the case.
            std::string line;
            std::vector<std::string> fields;
            // The longer filler with its comma takes 3 bytes, so asking for 3 free bytes keeps the
            // line from passing offset. For offset 7 the line grows to "a," (2) and "a,bb," (5),
            // then stops because 5 + 3 is more than 7.
            while (line.size() + 3 <= offset) {
                fields.push_back(fields.size() % 2 == 0 ? "a" : "bb");
                line += fields.back() + ",";
            }
            // The 0 to 2 bytes still open are filled with blanks. They stand before the tail's
            // first field, where blanks are trimmed even ahead of a quote, so the expected fields
            // don't change.
            line += std::string(offset - line.size(), ' ');
            line += c.raw;
            fields.insert(fields.end(), c.fields.begin(), c.fields.end());
            EXPECT_EQ(SplitDelimitedLine(line, ','), fields) << offset << " " << c.raw;
            // A line end outside quotes ends the split, so nothing of "next" may show up in the
            // last field, while the CR LF inside the quoted case must stay. The loop below holds
            // \x1a to the same rule as CR and LF.
            EXPECT_EQ(SplitDelimitedLine(line + "\r\nnext", ','), fields) << offset << " " << c.raw;
            // With more text behind the line, plain lines are read in whole blocks.
            for (const char* lineEnd : {"\r\n", "\n", "\r", "\x1a"})
                EXPECT_EQ(SplitDelimitedLine(line + lineEnd + std::string(130, 'z'), ','), fields)
                    << offset << " " << c.raw;
        }
    }
}

// A field is quoted when it holds the delimiter in use or a quote, or when always is set; quotes
// inside it are doubled. The same "Smith, John" therefore needs quotes in a comma file and none in
// a tab file.
TEST(DelimitedField, QuotesOnlyWhatNeedsIt) {
    struct Case {
        std::string value;
        char delimiter;
        bool always;
        std::string written;
    } cases[] = {
        {"Smith", ',', false, "Smith"},
        {"Smith, John", ',', false, "\"Smith, John\""},
        {"Smith", ',', true, "\"Smith\""},
        {"say \"no\"", ',', false, "\"say \"\"no\"\"\""},
        {"Smith, John", '\t', false, "Smith, John"},
        {"a\tb", '\t', false, "\"a\tb\""},
    };
    for (const Case& c : cases) {
        std::string out;
        // The field is appended to out and no delimiter is added, which is why out can be compared
        // with the written form directly and split again as a whole line.
        AppendDelimitedField(out, c.value, c.delimiter, c.always);
        EXPECT_EQ(out, c.written) << c.value;
        // What is written reads back as the value.
        EXPECT_EQ(SplitDelimitedLine(out, c.delimiter), std::vector<std::string>{c.value}) << c.value;
    }
}

// A value below one in size is written without a zero before its point, but with 0 decimals a zero
// is still "0". Halves round away from zero (2.5 gives 3, -2.5 gives -3), and a negative value
// that rounds to zero loses its sign: -0.001 with 2 decimals is ".00", whereas -0.05 with 1
// decimal keeps it as "-.1".
TEST(MaskedNumber, DecimalsAndLeadingZero) {
    struct Case {
        double value;
        int decimals;
        std::string text;
    } cases[] = {{7.25, 2, "7.25"},
                 {-3, 2, "-3.00"},
                 {0.5, 1, ".5"},
                 {-0.5, 1, "-.5"},
                 {12.6, 0, "13"},
                 {0, 0, "0"},
                 {2.5, 0, "3"},
                 {-2.5, 0, "-3"},
                 {-0.001, 2, ".00"},
                 {123456, 0, "123456"},
                 // Rounding up past a power of ten, tiny values of either sign,
                 // the last whole numbers of the short way and the first past it.
                 {99.996, 2, "100.00"},
                 {-0.05, 1, "-.1"},
                 {-1e-20, 2, ".00"},
                 {1e-300, 3, ".000"},
                 {8999999999999999, 0, "8999999999999999"},

                 {1e16, 0, "10000000000000000"},
                 {-1e16, 2, "-10000000000000000.00"},
                 // More decimals than 15: the value's own digits, rounded to the field.
                 {2.2e-16, 17, ".00000000000000022"},
                 {-2.5e-17, 18, "-.000000000000000025"},
                 {1.5, 16, "1.5000000000000000"},
                 {0.12345678901234568, 16, ".1234567890123457"},
                 {-1e-20, 16, ".0000000000000000"},
                 {5e-324, 324, "." + std::string(323, '0') + "5"}};
    for (const Case& c : cases)
        EXPECT_EQ(MaskedNumber(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

// For an N format the code is compared as a number, so "2", " 2", "2.0" and "02" all find code 2.
// For an A format the text must match exactly, so neither "A" nor "a " finds a. A value without a
// match is left as it came.
TEST(ChangeToText, LabelsReplaceMatchingCodes) {
    ResetCodebook();
    CodebookTables& cb = Codebook();
    // The tables count variables from 1, so entry 0 is left alone and VarCount is also the index
    // of the last variable.
    cb.VarCount = 4;
    cb.VarFormats[1] = "N2";
    // Pairs are code=label, each closed by ^^. The part of a label from " ;" on is not shown, so
    // code 2 becomes "No". The pair with nothing before its = gives blank values a label; variable
    // 2 has no such pair, and there a blank stays a blank.
    cb.VarResponses[1] = "1=Yes^^2=No ; the other answer^^=No answer^^";
    cb.VarFormats[2] = "N1";
    cb.VarResponses[2] = "0=None^^";
    cb.VarFormats[3] = "A2";
    // Two entries that must change nothing: b has an empty label and c has no = at all, so both
    // values come back as they are.
    cb.VarResponses[3] = "a=Apple^^b=^^c";
    cb.VarFormats[4] = "N1";
    // This pair lacks its closing ^^ and does not count as a label, so 5 stays "5".
    cb.VarResponses[4] = "5=Five";
    struct Case {
        int variable;
        std::string value;
        std::string result;
    } cases[] = {
        {1, "2", "No"},       {1, " 2", "No"},        {1, "2.0", "No"}, {1, "02", "No"},   {1, "3", "3"},
        {1, "", "No answer"}, {1, "  ", "No answer"}, {2, "0", "None"}, {2, "00", "None"}, {2, "x", "x"},
        {2, " ", " "},        {3, "a", "Apple"},      {3, "A", "A"},    {3, "a ", "a "},   {3, "b", "b"},
        {3, "c", "c"},        {4, "5", "5"},
    };
    for (const Case& c : cases) {
        // ChangeToText replaces the text in place, so it gets a copy and the case keeps its value
        // for the failure message.
        std::string v = c.value;
        ChangeToText(cb, c.variable, v);
        EXPECT_EQ(v, c.result) << c.variable << " [" << c.value << "]";
    }
    ResetCodebook();
}

// The test framework builds this fixture anew for each test, so a stop requested on control, a
// progress callback or a changed setting does not reach the next test. Within one test they do
// persist from case to case.
class DelimitedStudy : public ::testing::Test {
protected:
    TempDir dir;
    TaskControl control;
    // Built from dir, so dir has to be declared before it: members are initialised in the order of
    // their declaration.
    ConverterSettings settings = TestSettings(dir);
};

// The second variable has no name, and its question serves as the column header. The second record
// ends at column 15, before LIKE and NOTE begin, and both are written as a single blank rather
// than as nothing. The line holding only \x1a is not counted as a record, hence "2 records".
TEST_F(DelimitedStudy, ExportWritesHeaderBlanksQuotesAndLabels) {
    WriteStudy(dir, "s",
               {{"ID", "N3", 1, "Respondent", ""},
                {"", "A12", 4, "Full name", ""},
                {"LIKE", "N1", 16, "", "1=Yes^^2=No, really^^"},
                {"NOTE", "A10", 17, "", ""}},
               {"  1Smith, John 2say \"hi\"", "  2Smith       ", "\x1a"});
    // quoteAlpha puts quotes around every header and every text value but leaves numbers bare,
    // even a blank one. labeling takes the question as the header where there is one, so ID
    // becomes "Respondent" and LIKE keeps its name. expand writes labels for codes, and "No,
    // really" then needs quotes in a comma file but not in a tab file.
    struct Case {
        char delimiter;
        int16_t quoteAlpha;
        int16_t labeling;
        bool expand;
        std::vector<std::string> lines;
    } cases[] = {
        {',',
         0,
         0,
         false,
         {"ID,Full name,LIKE,NOTE", "1,\"Smith, John\",2,\"say \"\"hi\"\"\"", "2,Smith, , "}},
        {',',
         1,
         0,
         false,
         {"\"ID\",\"Full name\",\"LIKE\",\"NOTE\"", "1,\"Smith, John\",2,\"say \"\"hi\"\"\"",
          "2,\"Smith\", ,\" \""}},
        {'\t',
         0,
         1,
         true,
         {"Respondent\tFull name\tLIKE\tNOTE", "1\tSmith, John\tNo, really\t\"say \"\"hi\"\"\"",
          "2\tSmith\t \t "}},
        {',',
         0,
         0,
         true,
         {"ID,Full name,LIKE,NOTE", "1,\"Smith, John\",\"No, really\",\"say \"\"hi\"\"\"", "2,Smith, , "}},
    };
    for (const Case& c : cases) {
        // Both settings are assigned in every case because the settings object is shared by the
        // loop; a value left from the case before would change the headers or the quoting.
        settings.QuoteAlphaFields = c.quoteAlpha;
        settings.ExportLabeling = c.labeling;
        ConverterRequest r = Names("s", "s.dat", "out.txt");
        r.Expand = c.expand;
        const ConverterOutcome o = ExportDelimited(c.delimiter, r, settings, control);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        EXPECT_EQ(Lines(FileText(dir.File("out.txt"))), c.lines);
        EXPECT_EQ(o.Message,
                  "Export was successful!\r\n\r\nThe new file contains 4 variables and 2 records.");
    }
}

// Three failures at different stages: no codebook, a codebook without its data file, and an output
// name equal to the input. Each gives flag -1, and the files on disk must show that nothing was
// created or overwritten.
TEST_F(DelimitedStudy, ExportFailuresLeaveTheDialogOpen) {
    WriteStudy(dir, "s", {{"A", "N1", 1, "", ""}}, {"1"});
    ConverterOutcome o = ExportDelimited(',', Names("none", "none.dat", "x.csv"), settings, control);
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(o.Message, "Export failed!\r\nUnable to read the codebook.\r\n\r\nStudy not found.\r\n\r\n" +
                             dir.File("none.cod"));
    // The codebook reads well this time and the data file is what fails. The output must not exist
    // afterwards, not even empty.
    o = ExportDelimited(',', Names("s", "missing.dat", "x.csv"), settings, control);
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(o.Message, "Export failed!");
    EXPECT_FALSE(PathExists(dir.File("x.csv")));
    // The export may not overwrite the data file it reads.
    o = ExportDelimited(',', Names("s", "s.dat", "s.dat"), settings, control);
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(FileText(dir.File("s.dat")), "1\r\n");
}

// Each column's format comes from its values. Age holds 12, 7.25 and -3, needs 2 decimals, and its
// longest forms 12.00 and -3.00 give N5.2. One x among numbers makes the third column A1, and a
// column without values becomes N1. The empty line is no record, and the last line, two fields
// short, gets blanks for them.
TEST_F(DelimitedStudy, ImportMeasuresANewCodebook) {
    dir.Write("in.csv", "\"Age\",\"First name\",\"2nd {visit}\",Score,score,Empty,Half\r\n"
                        "12,Ann,1,7,x,,.5\r\n"
                        "\r\n"
                        "7.25,\"Bo, Jr\",2,8,y,,.25\r\n"
                        "-3,Cy,x,9,z\r\n");
    ConverterRequest r = Names("new", "new.dat", "in.csv");
    const ConverterOutcome o = ImportDelimited(',', r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Message,
              "Import was successful!\r\n\r\nThe new Orvalis file contains 7 variables and 3 records.");
    // Empties the shared tables first, so that what is checked below can only come from the
    // codebook just written.
    ResetCodebook();
    CodebookIo().ProjectPath = dir.Path();
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, dir.File("new.cod"), flag, message);
    ASSERT_EQ(flag, 0) << message;
    const CodebookTables& cb = Codebook();
    ASSERT_EQ(cb.VarCount, 7);
    // Names are cut to 8 characters, and braces become parentheses. A Q is put before a name that
    // starts with a digit, after the cut, which makes that name 9 long. "score" differs from
    // "Score" in case alone and counts as a duplicate, so it gets _2. The questions keep the whole
    // header text, with braces changed as well.
    const std::vector<std::string> names = {"Age",     "First na", "Q2nd (vis", "Score",
                                            "score_2", "Empty",    "Half"};
    const std::vector<std::string> formats = {"N5.2", "A6", "A1", "N1", "A1", "N1", "N3.2"};
    // The tables start at 1 and the expected lists at 0, hence i - 1.
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(cb.VarNames[i], names[static_cast<size_t>(i - 1)]);
        EXPECT_EQ(cb.VarFormats[i], formats[static_cast<size_t>(i - 1)]) << i;
    }
    EXPECT_EQ(cb.VarQuestions[2], "First name");
    EXPECT_EQ(cb.VarQuestions[3], "2nd (visit)");
    // The widths before it are 5, 6, 1, 1, 1 and 1, together 15, so the seventh field begins at
    // column 16.
    EXPECT_EQ(cb.VarStartColumns[7], 16);
    EXPECT_EQ(cb.VarMissingAllowedFlags[1], -1);
    EXPECT_EQ(Lines(FileText(dir.File("new.dat"))),
              (std::vector<std::string>{"12.00Ann   17x .50", " 7.25Bo, Jr28y .25", "-3.00Cy    x9z    "}));
    EXPECT_TRUE(o.Report.empty());
    ResetCodebook();
}

// A value that does not fit is blanked and noted, and the import goes on. 9.96 rounds to 10.0,
// four characters for a field of three, so the width is judged after rounding. A fourth value on a
// line is noted although the codebook has three variables. The line end inside the quoted text
// becomes a blank in the data file, since a real one would split the record.
TEST_F(DelimitedStudy, ImportIntoAnExistingLayoutRefusesWhatDoesNotFit) {
    WriteStudy(dir, "s", {{"A", "N3", 1, "", ""}, {"B", "N3.1", 4, "", ""}, {"C", "A2", 7, "", ""}}, {});
    dir.Write("in.txt", "A\tB\tC\n"
                        "12.6\t9.96\tab\n"
                        "1234\t.5\tabc\tx\n"
                        "abc\t-.5\t\"\nb\"\n");
    ConverterRequest r = Names("s", "s.dat", "in.txt");
    r.UseExistingCodebook = true;
    const ConverterOutcome o = ImportDelimited('\t', r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(Lines(FileText(dir.File("s.dat"))),
              (std::vector<std::string>{" 13   ab", "    .5  ", "   -.5 b"}));
    // The records are numbered as in the text file with its header as record 1, so the first line
    // of data is record 2.
    EXPECT_EQ(o.Report,
              "Record 2 Variable 2 - Data was longer than the field width. Variable was set to blank.\r\n\r\n"
              "Record 3 Variable 1 - Data was longer than the field width. Variable was set to blank.\r\n\r\n"
              "Record 3 Variable 3 - Data was longer than the field width. Variable was set to blank.\r\n\r\n"
              "Record 3 Variable 4 - Data was longer than the field width. Variable was set to blank.\r\n\r\n"
              "Record 4 Variable 1 - Data was not numeric. Variable was set to blank.\r\n\r\n");
    // Blanked values do not fail the import: the flag is 0, and the message alone tells that there
    // is something to look up in the report.
    EXPECT_NE(o.Message.find("At least one error was encountered."), std::string::npos);
    EXPECT_EQ(FileText(dir.File("Report.Txt")), o.Report + "\r\n");
}

// Numbers are placed from their digits where that gives what reading the
// value and rounding it to the field's decimals gives, and a number that
// needs no rounding as its own digits however many (a double would change
// more than 15 of them); the other texts (more decimals than the field,
// exponents, a second point, signs alone) keep the way through the value.
TEST_F(DelimitedStudy, ImportedNumbersMatchTheirRoundedValues) {
    // Leading zeros go before the width is judged, so 0000 fits N3 as 0. The sign and the
    // filled-up decimals do count: in N6.2 the value 9999.9 would be 9999.90, seven characters,
    // and is refused, while 99.996 rounds to 100.00 and just fits. 1e2 is refused although 100.00
    // would fit, and 1.2.3 is read up to its second point.
    struct Case {
        std::string format;
        std::vector<std::pair<std::string, std::string>> values; // text, field ("" when refused)
    } cases[] = {
        {"N6.2",
         {{"12.5", " 12.50"},
          {"-0.5", "  -.50"},
          {"-0.00", "   .00"},
          {"+3", "  3.00"},
          {"007.1", "  7.10"},
          {".5", "   .50"},
          {"5.", "  5.00"},
          {"0", "   .00"},
          {"999.99", "999.99"},
          {"9999.9", ""},
          {"-999.9", ""},
          {"-99.99", "-99.99"},
          {"1.234", "  1.23"},
          {"-1.235", " -1.24"},
          {"99.996", "100.00"},
          {"999.996", ""},
          // Signs and points without a digit are no number: kept as written, not 0.
          {"-", "     -"},
          {".", "     ."},
          {"1.2.3", "  1.20"},
          {"1e2", ""},
          {"-0.004", "   .00"},
          {"-.", "    -."},
          // Exactly the field's decimals: placed as written, less leading zeros.
          {"12.50", " 12.50"},
          {"0.00", "   .00"},
          {"000.50", "   .50"},
          {"00999.99", "999.99"},
          {"1000.00", ""},
          {".05", "   .05"},
          {"12.5x", ""}}},
        {"N3",
         {{"12.6", " 13"},
          {"-0", "  0"},
          {"000", "  0"},
          {"-12", "-12"},
          {"-123", ""},
          {"2.5", "  3"},
          {"+7", "  7"},
          {"999.5", ""},
          {"007", "  7"},
          {"0000", "  0"},
          {"1234", ""},
          {"12", " 12"}}},
        {"N16",
         {{"123456789012345", " 123456789012345"},
          {"1234567890123456", "1234567890123456"},
          {"-123456789012345", "-123456789012345"},
          {"9999999999999999", "9999999999999999"},
          {"0009999999999999999", "9999999999999999"},
          {"99999999999999999", ""}}},
        {"N20.5", {{"12345678901.5", "   12345678901.50000"}, {"1234567890.12345", "    1234567890.12345"}}},
        {"N21.2",
         {{"123456789012345678.5", "123456789012345678.50"},
          {"-12345678901234567.25", "-12345678901234567.25"},
          {"99999999999999999999", ""}}},
    };
    for (const Case& c : cases) {
        // The study is written again for each format, with one variable that fills the whole
        // record, so a line of the data file is the field itself.
        WriteStudy(dir, "s", {{"A", c.format, 1, "", ""}}, {});
        std::string text;
        for (const auto& [value, field] : c.values)
            text += value + "\r\n";
        dir.Write("in.csv", text);
        ConverterRequest r = Names("s", "s.dat", "in.csv");
        // The first line is already a value. With a header expected it would be lost and every
        // record number would shift by one.
        r.Header = false;
        r.UseExistingCodebook = true;
        const ConverterOutcome o = ImportDelimited(',', r, settings, control);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        const std::vector<std::string> lines = Lines(FileText(dir.File("s.dat")));
        // Stops here when the counts differ, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(lines.size(), c.values.size()) << c.format;
        const size_t width = static_cast<size_t>(FieldWidth(c.format));
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto& [value, field] = c.values[i];
            // A refused value must leave a field of blanks in its full width, not a shorter
            // record.
            EXPECT_EQ(lines[i], field.empty() ? std::string(width, ' ') : field) << c.format << " " << value;
            // Str puts a blank before a positive number, so the search text reads "Record 1
            // Variable 1 - ". The blank after the number keeps record 1 from matching the note of
            // record 12.
            const bool noted = o.Report.find("Record" + Str(static_cast<double>(i + 1)) + " Variable 1 - ") !=
                               std::string::npos;
            // Checked both ways: a refused value must be noted, and an accepted one, rounded or
            // not, must not be.
            EXPECT_EQ(noted, field.empty()) << c.format << " " << value;
        }
    }
}

// Adding records under a codebook measured from the new file is refused, and the data file keeps
// its bytes, \x1a included. With the existing codebook the append works, and the \x1a behind the
// last old record is removed so that it does not stand between old and new records. The message
// counts the added records alone.
TEST_F(DelimitedStudy, AppendFollowsTheOldRecordsAndNeedsTheirCodebook) {
    WriteStudy(dir, "s", {{"A", "N2", 1, "", ""}}, {" 1", " 2\x1a"});
    dir.Write("in.csv", "5\r\n6\r\n");
    ConverterRequest r = Names("s", "s.dat", "in.csv");
    r.Header = false;
    r.AppendData = true;
    ConverterOutcome o = ImportDelimited(',', r, settings, control);
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(FileText(dir.File("s.dat")), " 1\r\n 2\x1a\r\n");
    r.UseExistingCodebook = true;
    o = ImportDelimited(',', r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Message, "Import was successful!\r\n\r\n 2 records have been added to the data file.");
    EXPECT_EQ(FileText(dir.File("s.dat")), " 1\r\n 2\r\n 5\r\n 6\r\n");
}

// Records of 200 KB: a Stop asked for at the first report is heard after a
// few megabytes, not after thousands of records.
TEST_F(DelimitedStudy, StopIsHeardAmongWideRecords) {
    // The text is 100 lines of 200001 bytes, about 20 MB. A check made once in so many thousand
    // records would never come up here, and the import would run to its end.
    WriteStudy(dir, "s", {{"A", "N1", 1, "", ""}}, {"1"});
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += std::string(200000, 'x') + "\n";
    dir.Write("wide.csv", text);
    // The callback runs inside the import and only asks for the stop. The import notices it at its
    // own next check, so it can still clean up before it returns.
    control.SetProgressCallback([this](const TaskProgress&) { control.RequestStop(); });
    ConverterRequest r = Names("s", "s.dat", "wide.csv");
    r.Header = false;
    const ConverterOutcome o = ImportDelimited(',', r, settings, control);
    EXPECT_EQ(o.Message, "Import failed!\r\nThe import was stopped.");
    // Comparing the first 40 characters still proves that the file is just these 3 bytes, and
    // keeps a failure from printing megabytes.
    EXPECT_EQ(FileText(dir.File("s.dat")).substr(0, 40), "1\r\n");
    // The exact list of files shows that a stopped import leaves no half-written file beside the
    // study.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"s.cod", "s.dat", "wide.csv"}));
}

TEST_F(DelimitedStudy, StoppedImportLeavesTheStudyAlone) {
    WriteStudy(dir, "s", {{"A", "N1", 1, "", ""}}, {"1"});
    std::string text = "A\n";
    for (int i = 0; i < 20000; ++i)
        text += "7\n";
    dir.Write("big.csv", text);
    // The stop is asked for before the import starts, so the import may not clear the request when
    // it begins.
    control.RequestStop();
    const ConverterOutcome o = ImportDelimited(',', Names("s", "s.dat", "big.csv"), settings, control);
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(FileText(dir.File("s.dat")), "1\r\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"big.csv", "s.cod", "s.dat"}));
}

// A text file is bounded as a workbook is: a field holds at most 32767
// characters (a longer text is cut, and said so), and the data file the
// fields make is measured before it is written: one wide line makes every
// record as wide.
TEST_F(DelimitedStudy, AWideTextIsCutAndTheDataFileMeasured) {
    // Nothing but the cut text sets the width of the new variable: 40000 characters become A32767.
    // The second record is padded to the same width, 2 characters and 32765 blanks.
    dir.Write("cut.csv", std::string(40000, 'x') + "\n" + "yy\n");
    ConverterRequest r = Names("s", "s.dat", "cut.csv");
    r.Header = false;
    ConverterOutcome o = ImportDelimited(',', r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Report, "Record 1 Variable 1 - The text was longer than 32767 characters (it held 40000) and "
                        "was cut.\r\n\r\n");
    EXPECT_NE(FileText(dir.File("s.cod")).find("Format = A32767"), std::string::npos);
    EXPECT_EQ(FileText(dir.File("s.dat")),
              std::string(32767, 'x') + "\r\n" + "yy" + std::string(32765, ' ') + "\r\n");

    // 3101 records of 32767 characters from 46 KB.
    std::string text = std::string(40000, 'x') + "\n";
    // The data file would take 3101 records of 32767 + 2 bytes, 101616669 in all. The text has
    // 46201 bytes, and 1000 times that is less than 100 MB, so the limit of 100000000 bytes
    // applies and is passed by a little.
    for (int i = 0; i < 3100; ++i)
        text += "y\n";
    dir.Write("wide-first.csv", text);
    r.External = "wide-first.csv";
    {
        // No file may grow past 16 MB during this call. An import that began to write before it
        // measured would run into this limit and fail with some other message than the one
        // expected. The braces end the limit with the call, ahead of the reads that follow.
        FileSizeLimit limit(rlim_t{16} << 20);
        o = ImportDelimited(',', r, settings, control);
    }
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(o.Message, "Import failed!\r\nThe text file makes a data file of 1 variables and 3101 records, "
                         "101616669 bytes. From a file of " +
                             std::to_string(text.size()) +
                             " bytes the import makes at most 100000000 bytes (100 MB, or 1000 times the "
                             "file's size when that is more).");
    // These are the two records of 32767 characters plus CR LF from the first import, so the
    // refusal came before the study was touched.
    EXPECT_EQ(FileText(dir.File("s.dat")).size(), 2u * 32769) << "the study was left as it was";
}

// The notes of an import are bounded as the other imports' are: the first
// 1000, then their count.
TEST_F(DelimitedStudy, AnAppendedFilesNotesAreBounded) {
    // All 1500 values are two digits for a field of one, so each earns a note. The header is
    // record 1, which makes the notes kept those of records 2 to 1001 and leaves 500 to be
    // counted. The record already in the study does not shift the numbers.
    WriteStudy(dir, "s", {{"A", "N1", 1, "", ""}}, {"1"});
    std::string text = "A\n";
    for (int i = 0; i < 1500; ++i)
        text += "22\n";
    dir.Write("many.csv", text);
    ConverterRequest r = Names("s", "s.dat", "many.csv");
    r.UseExistingCodebook = true;
    r.AppendData = true;
    const ConverterOutcome o = ImportDelimited(',', r, settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    std::string expected;
    for (int i = 2; i <= 1001; ++i)
        expected += "Record" + Str(i) +
                    " Variable 1 - Data was longer than the field width. Variable was set to blank.\r\n\r\n";
    expected += "And 500 more values like these.\r\n\r\n";
    EXPECT_EQ(o.Report, expected);
    // The report file holds the report plus one more CR LF, as the report of the import with
    // misfits does.
    EXPECT_EQ(FileText(o.ReportPath), expected + "\r\n");
}

// Stop is heard by the bytes written as well as read: short lines of a study
// whose records are 30000 characters wide write 90 MB (within the budget of
// 100 MB) in 3000 lines.
TEST_F(DelimitedStudy, StopIsHeardByTheBytesWritten) {
    // The text is only about 6 KB, so a check counting the bytes read would not come up before the
    // end. The output is 3000 records of 30002 bytes, about 90 MB.
    WriteStudy(dir, "s", {{"A", "A30000", 1, "", ""}}, {"x"});
    std::string text = "A\n";
    for (int i = 0; i < 3000; ++i)
        text += "x\n";
    dir.Write("short.csv", text);
    ConverterRequest r = Names("s", "s.dat", "short.csv");
    r.UseExistingCodebook = true;
    control.SetProgressCallback([this](const TaskProgress&) { control.RequestStop(); });
    // Taken after the study and the text are written, so the difference covers the import alone.
    const uint64_t before = BytesWritten();
    ConverterOutcome o;
    {
        // Well above the 90 MB of a full run, so the limit cannot be what ends the import; it only
        // caps a run that writes far too much.
        FileSizeLimit limit(rlim_t{256} << 20);
        o = ImportDelimited(',', r, settings, control);
    }
    EXPECT_EQ(o.Message, "Import failed!\r\nThe import was stopped.");
    // 24 MB is about 838 of the 3000 records, so the stop has to be heard in the first third of
    // the writing.
    EXPECT_LT(BytesWritten() - before, uint64_t{24} << 20);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"s.cod", "s.dat", "short.csv"}));
}

// An import that makes a new codebook replaces the study's codebook and data
// file together: when the codebook cannot be written, the data file keeps
// its old records too.
TEST_F(DelimitedStudy, ImportReplacesTheCodebookAndItsDataTogether) {
    WriteStudy(dir, "s", {{"A", "N1", 1, "", ""}}, {"1"});
    const std::string codebookBefore = FileText(dir.File("s.cod"));
    // Many variables and one short record: the codebook is the larger file.
    std::string header, record;
    // Each value is the last digit of its number and one column wide, so the record begins
    // 1234567890. That is what the successful import is recognised by further down.
    for (int i = 1; i <= 60; ++i) {
        header += (i > 1 ? "," : "") + std::string("Question") + std::to_string(i);
        record += (i > 1 ? "," : "") + std::to_string(i % 10);
    }
    dir.Write("wide.csv", header + "\n" + record + "\n");
    ConverterOutcome o;
    {
        // The data file, 60 digits and a line end, fits into 2048 bytes, while a codebook of 60
        // variables does not. The failure thus comes when one of the two new files could already
        // be complete, and neither old file may have been replaced.
        FileSizeLimit limit(2048);
        o = ImportDelimited(',', Names("s", "s.dat", "wide.csv"), settings, control);
    }
    EXPECT_EQ(o.ErrorFlag, -1);
    EXPECT_EQ(FileText(dir.File("s.dat")), "1\r\n");
    EXPECT_EQ(FileText(dir.File("s.cod")), codebookBefore);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"s.cod", "s.dat", "wide.csv"}));

    // The same import without the limit succeeds, which shows that the limit and not the text
    // caused the failure above.
    o = ImportDelimited(',', Names("s", "s.dat", "wide.csv"), settings, control);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(FileText(dir.File("s.dat")).substr(0, 10), "1234567890");
    const std::string codebook = FileText(dir.File("s.cod"));
    size_t variables = 0;
    // Counts the variables by their name lines. Starting one past the last hit moves the search
    // on, since otherwise it would find the same place forever.
    for (size_t at = codebook.find("Name = "); at != std::string::npos; at = codebook.find("Name = ", at + 1))
        ++variables;
    EXPECT_EQ(variables, 60u);
}

// Export then import: the same variables and the same values, in both
// encodings and both delimiters, for the demo study.
TEST_F(DelimitedStudy, DemoStudyRoundTrips) {
    // Raised so that longer variable names are not cut when the new study is measured from the
    // header.
    settings.ImportNameLength = 20;
    CopyDemoStudy(dir);
    const StudyValues original = ReadStudyValues(dir.File("demo.cod"), dir.File("demo.dat"));
    // Without this check a demo study read as empty would equal an import that is empty too, and
    // the comparisons below would pass on nothing.
    ASSERT_EQ(original.records.size(), 300u);
    for (TextEncoding encoding : {TextEncoding::Windows1252, TextEncoding::Utf8}) {
        for (char delimiter : {',', '\t'}) {
            // The export and both imports use the same setting, so the text is read back in the
            // encoding it was written in.
            settings.Encoding = encoding;
            ASSERT_EQ(
                ExportDelimited(delimiter, Names("demo", "demo.dat", "x.txt"), settings, control).ErrorFlag,
                0);
            // Into a copy of the codebook, labels and all.
            dir.Write("copy.cod", FileText(dir.File("demo.cod")));
            // copy has a codebook but no data file at first; the import creates it. The codebook
            // is compared byte for byte afterwards, because an import into an existing layout may
            // not rewrite it.
            ConverterRequest same = Names("copy", "copy.dat", "x.txt");
            same.UseExistingCodebook = true;
            ConverterOutcome o = ImportDelimited(delimiter, same, settings, control);
            ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
            EXPECT_TRUE(o.Report.empty()) << o.Report;
            ExpectSameStudy(ReadStudyValues(dir.File("copy.cod"), dir.File("copy.dat")), original);
            EXPECT_EQ(FileText(dir.File("copy.cod")), FileText(dir.File("demo.cod")));
            // Into a new study measured from the file.
            o = ImportDelimited(delimiter, Names("fresh", "fresh.dat", "x.txt"), settings, control);
            ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
            ExpectSameStudy(ReadStudyValues(dir.File("fresh.cod"), dir.File("fresh.dat")), original);
        }
    }
}

// Awkward studies exported and imported again give their records back, byte
// for byte into their own codebook, value for value into a measured one:
// unnamed variables (an empty header), text with leading blanks, and signs or
// points alone in numeric fields.
TEST_F(DelimitedStudy, AwkwardStudiesRoundTrip) {
    // start is the first column, counted from 1 as in the codebook, and goes into the codebook
    // text as it is.
    struct Variable {
        std::string name, format;
        int start;
    };
    // A record of 129 columns whose fields lie across the 64-byte blocks the
    // export scans (X across the first border, Y across the second).
    const auto wide = [](std::string id, std::string name, std::string x, std::string t, std::string y) {
        // The 3 columns of id, 20 of name and 36 blanks make 59, so x takes columns 60 to 65 and
        // lies across the border after 64. t ends at 77, 50 blanks lead to 127, and y takes 128
        // and 129, on either side of the second border.
        std::string r = id + name + std::string(36, ' ') + x + t + std::string(50, ' ') + y;
        // Catches a case whose parts have the wrong length; its fields would slip off the borders
        // they are meant to cross and the case would test nothing special.
        EXPECT_EQ(r.size(), 129u) << r;
        return r;
    };
    // The one-variable study holds a record of blanks only. It has to come back as a record even
    // though an empty line in a text file is passed over on import.
    struct Study {
        const char* what;
        std::vector<Variable> variables;
        std::vector<std::string> records; // each as long as the layout
    } studies[] = {
        {"one unnamed variable", {{"", "N2", 1}}, {" 1", "12", "  ", " 3"}},
        {"two unnamed variables", {{"", "A3", 1}, {"", "N1", 4}}, {"ab 1", "   2", "x y "}},
        {"leading blanks in text",
         {{"ID", "N1", 1}, {"T", "A6", 2}},
         {"1 ab   ", "2  x, y", "3a b c ", "4      "}},
        {"signs and points alone",
         {{"A", "N3", 1}, {"B", "N4.1", 4}},
         {"  -   .", "  + -.5", "  .-1.5", " 12 2.0", "  -    "}},
        {"quotes and commas",
         {{"Q", "A8", 1}, {"N", "N2", 9}},
         {"\"a\",b   -1", "say \"x\"  2", " ,        "}},
        {"fields across blocks",
         {{"ID", "N3", 1}, {"NAME", "A20", 4}, {"X", "N6.2", 60}, {"T", "A12", 66}, {"Y", "N2", 128}},
         {wide("  1", " lead name of twenty", " 12.50", "  two lead  ", "42"),
          wide("  2", "x                   ", "   .50", "            ", " 7"),
          wide("  3", "                    ", "      ", "t           ", "  "),
          wide("  4", "comma, inside       ", "-99.99", "say \"q\"     ", "-1"),
          wide("   ", "twenty characters ab", "999.99", " ab         ", "10")}},
    };
    // Reads a study into plain lists that can be compared although the two codebooks differ in
    // widths, decimals and start columns. It goes through the shared tables, so it empties them
    // before and after and copies everything it returns.
    const auto values = [](const std::string& codebook, const std::string& data) {
        ResetCodebook();
        int16_t flag = 0;
        std::string message;
        ReadCodeBook(0, codebook, flag, message);
        EXPECT_EQ(flag, 0) << message;
        std::vector<std::vector<std::string>> out;
        const CodebookTables& cb = Codebook();
        for (std::string_view line : Lines(FileText(data))) {
            if (line.empty()) continue;
            std::vector<std::string> record;
            for (int i = 1; i <= cb.VarCount; ++i) {
                const DataField f = DataFieldOf(cb, i);
                const auto from = static_cast<size_t>(f.start - 1);
                // A record may end before a field begins. The test on from gives an empty field
                // then, where substr would throw for a start past the end.
                std::string field(from < line.size() ? line.substr(from, static_cast<size_t>(f.width))
                                                     : std::string_view());
                // Trailing blanks are padding whose number depends on the field width, and a
                // measured field may be narrower than the original. Leading blanks are kept at
                // this point because in text they belong to the value.
                while (!field.empty() && field.back() == ' ')
                    field.pop_back();
                const bool number = cb.VarFormats[i][0] == 'N';
                if (number) field = Trim(field);
                // A number as its value; text and a field without a digit as written.
                if (number && field.find_first_of("0123456789") != std::string::npos) field = Str(Val(field));
                record.push_back(field);
            }
            out.push_back(record);
        }
        ResetCodebook();
        return out;
    };
    for (const Study& study : studies) {
        // The codebook text is kept in a string because the same bytes are written again as
        // copy.cod for every pass below.
        std::string cod = "Version: 12.0\r\n";
        for (const Variable& v : study.variables)
            cod += "\r\nName = " + v.name + "\r\nFormat = " + v.format +
                   "\r\nStartingColumn =" + Str(v.start) +
                   "\r\nQuestion = \r\nResponse = \r\nMissingAllowed =-1 \r\n";
        std::string dat;
        for (const std::string& r : study.records)
            dat += r + "\r\n";
        dir.Write("s.cod", cod);
        dir.Write("s.dat", dat);
        for (char delimiter : {',', '\t'}) {
            for (int16_t quoteAlpha : {0, 1}) {
                settings.QuoteAlphaFields = quoteAlpha;
                const std::string label = std::string(study.what) + " / " +
                                          (delimiter == ',' ? "comma" : "tab") +
                                          (quoteAlpha ? " quoted" : "");
                ConverterRequest out = Names("s", "s.dat", "x.txt");
                // For unnamed variables without a question the header line carries no text. The
                // import must still take it as the header: if it were passed over as an empty
                // line, the first record would be used up in its place and the comparison would
                // fail.
                out.Header = true;
                ASSERT_EQ(ExportDelimited(delimiter, out, settings, control).ErrorFlag, 0) << label;
                dir.Write("copy.cod", cod);
                ConverterRequest same = Names("copy", "copy.dat", "x.txt");
                same.Header = true;
                same.UseExistingCodebook = true;
                ConverterOutcome o = ImportDelimited(delimiter, same, settings, control);
                ASSERT_EQ(o.ErrorFlag, 0) << label << ": " << o.Message;
                EXPECT_TRUE(o.Report.empty()) << label << ": " << o.Report;
                // Into its own layout the data must come back with its exact bytes, including
                // leading blanks and the place of a lone sign. The text file is printed on a
                // failure to show which side went wrong.
                EXPECT_EQ(FileText(dir.File("copy.dat")), dat) << label << "\n"
                                                               << FileText(dir.File("x.txt"));
                ConverterRequest fresh = Names("fresh", "fresh.dat", "x.txt");
                fresh.Header = true;
                o = ImportDelimited(delimiter, fresh, settings, control);
                ASSERT_EQ(o.ErrorFlag, 0) << label << ": " << o.Message;
                // The measured layout may have other widths, so the values are compared here
                // instead of the bytes.
                EXPECT_EQ(values(dir.File("fresh.cod"), dir.File("fresh.dat")),
                          values(dir.File("s.cod"), dir.File("s.dat")))
                    << label << "\n"
                    << FileText(dir.File("x.txt"));
            }
        }
    }
}

// A real reader of CSV files sees the fields the export meant.
TEST_F(DelimitedStudy, PythonCsvReadsTheExport) {
    // The first record holds both a comma and quotes, and the second holds \xe9 bytes, which the
    // UTF-8 export has to write as \xc3\xa9.
    WriteStudy(dir, "s", {{"ID", "N1", 1, "", ""}, {"T", "A12", 2, "", ""}}, {"1a,b \"q\"", "2\xe9t\xe9"});
    settings.Encoding = TextEncoding::Utf8;
    ASSERT_EQ(ExportDelimited(',', Names("s", "s.dat", "o.csv"), settings, control).ErrorFlag, 0);
    // Starts as a failure, so a status that is never set is not taken for success.
    int status = -1;
    const std::string out =
        CommandOutput(Python() +
                          " -c \"import csv,sys; print([r for r in csv.reader(open(sys.argv[1], newline='', "
                          "encoding='utf-8'))])\" " +
                          dir.File("o.csv"),
                      &status);
    if (status != 0) GTEST_SKIP() << "python3 is not available";
    // Python prints each row as a list of strings, so the trimmed text, the doubled quotes read
    // back as one and the header row all show in a single line.
    EXPECT_EQ(out, "[['ID', 'T'], ['1', 'a,b \"q\"'], ['2', '\xc3\xa9t\xc3\xa9']]\n");
}

} // namespace

namespace {

// The text is read twice, to measure and to write, from the one descriptor
// it was opened on: a file put in its name's place between the readings (by
// the report that ends the first) is not read, neither measured by the first
// file's widths for a new study nor written whole for an existing one whose
// budget it would pass (30,000 records of 20,002 bytes). A file written in
// its place meanwhile is refused, and the study is left as it was.
TEST_F(DelimitedStudy, AFileReplacedBetweenItsReadingsIsReadAsOneFile) {
    // Written whole into the study of 20000 columns, these lines would make 30000 × 20002 bytes,
    // about 600 MB, far over the 100 MB the import allows.
    std::string many;
    for (int i = 0; i < 30000; ++i)
        many += "1\r\n";
    // text is there when the import opens the file, and meanwhile is what takes its place at the
    // first report. inPlace chooses between writing over the same file and moving another file to
    // its name. data is the study's data file afterwards.
    struct Case {
        const char* study;
        bool existing;
        std::string text, meanwhile;
        bool inPlace;
        std::string message, data;
    };
    const Case cases[] = {
        {"new", false, "a,1\r\nbb,22\r\n", std::string(40, 'z') + ",333\r\n", false,
         "Import was successful!\r\n\r\nThe new Orvalis file contains 2 variables and 2 records.",
         "a  1\r\nbb22\r\n"},
        {"wide", true, "a\r\nb\r\n", many, false,
         "Import was successful!\r\n\r\nThe new Orvalis file contains 1 variables and 2 records.",
         "a" + std::string(19999, ' ') + "\r\nb" + std::string(19999, ' ') + "\r\n"},
        {"wide", true, "a\r\nb\r\n", "a\r\nb\r\nc\r\n", true,
         "Import failed!\r\nThe file changed while it was imported; nothing was imported. Import it again "
         "when no program is writing it.",
         "w\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.study) + (c.inPlace ? " in place" : ""));
        // Written again in each round because an import that succeeds replaces the data file, and
        // the last case expects to find the record w untouched.
        WriteStudy(dir, "wide", {{"WIDE", "A20000", 1, "", ""}}, {"w"});
        dir.Write("t.csv", c.text);
        dir.Write("other.csv", c.meanwhile);
        bool swapped = false;
        control.SetProgressCallback([&](const TaskProgress&) {
            // Reports keep coming, but the change is made once. A second rename would fail, since
            // other.csv is gone after the first.
            if (swapped) return;
            swapped = true;
            // Writing to t.csv changes the very file the import holds open, which it must notice.
            // The rename only gives the name to another file: the open descriptor still leads to
            // the old content, so the import goes on and succeeds.
            if (c.inPlace)
                dir.Write("t.csv", c.meanwhile);
            else
                ASSERT_EQ(std::rename(dir.File("other.csv").c_str(), dir.File("t.csv").c_str()), 0);
        });
        ConverterRequest r = Names(c.study, std::string(c.study) + ".dat", "t.csv");
        r.Header = false;
        r.UseExistingCodebook = c.existing;
        ConverterOutcome o;
        {
            FileSizeLimit limit(rlim_t{16} << 20);
            o = ImportDelimited(',', r, settings, control);
        }
        // Guards against a pass without a test: had no report come, the file would never have been
        // exchanged and the import would trivially succeed.
        EXPECT_TRUE(swapped);
        EXPECT_EQ(o.Message, c.message);
        EXPECT_EQ(o.Report, "");
        EXPECT_EQ(FileText(dir.File(std::string(c.study) + ".dat")), c.data);
        // The callback holds references to swapped and c, which end with this round, so it is
        // removed before the next one sets up its files.
        control.SetProgressCallback(nullptr);
    }
}

// A codebook's field that ends past the columns a record holds (its length
// with CR LF a 32-bit number) is refused when the codebook is read, with
// the reason, whether it is the last variable or not; the import into it
// says so and writes nothing. A field far out but within them is exported
// at the cost of the records the data file holds, not of the codebook's
// columns (a 2 GB record for 9 bytes of data before).
TEST_F(DelimitedStudy, CodebookColumnsPastARecordAreRefusedWhenRead) {
    dir.Write("t.csv", "1,x,2\r\n");
    // A field ends at start + width - 1: from column 2 with a width of 2147483647 that is
    // 2147483648. The highest column is 2147483645, because two more bytes for CR LF bring the
    // record to 2147483647, the largest signed 32-bit number.
    struct Case {
        std::initializer_list<TestVariable> variables;
        std::string reason;
    };
    const Case cases[] = {
        {{{"A", "N1", 1, "", ""}, {"B", "A2147483647", 2, "", ""}, {"C", "N1", 3, "", ""}},
         "Variable 2 (B) ends at column 2147483648"},
        {{{"A", "N1", 1, "", ""}, {"B", "A1", 2, "", ""}, {"C", "N2147483647", 3, "", ""}},
         "Variable 3 (C) ends at column 2147483649"},
        {{{"A", "N1", 1, "", ""}, {"B", "A1824", 2147481823, "", ""}, {"C", "N1", 3, "", ""}},
         // (A start column is read as a single-precision number: 2147481856.)
         "Variable 2 (B) ends at column 2147483679"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        WriteStudy(dir, "s", c.variables, {"1 2"});
        const std::string refusal = "An error occured while reading the study.\r\n\r\n" + dir.File("s.cod") +
                                    "\r\n\r\n" + c.reason +
                                    ": a data record holds at most 2147483645 columns.";
        // ReadCodeBookInto fills tables of its own, so the refused codebook does not get into the
        // shared ones.
        CodebookTables tables;
        int16_t flag = 0;
        std::string message;
        ReadCodeBookInto(tables, dir.File("s.cod"), flag, message);
        EXPECT_EQ(flag, -1);
        EXPECT_EQ(message, refusal);
        ConverterRequest r = Names("s", "s.dat", "t.csv");
        r.Header = false;
        r.UseExistingCodebook = true;
        const ConverterOutcome o = ImportDelimited(',', r, settings, control);
        EXPECT_EQ(o.ErrorFlag, -1);
        // The import passes the reader's refusal on word for word behind its own first line, so
        // one expected text serves both checks.
        EXPECT_EQ(o.Message, "Import failed!\r\n\r\n" + refusal);
        EXPECT_EQ(FileText(dir.File("s.dat")), "1 2\r\n");
    }

    // The start of B is read as 2147481856, as in the case above, which is still inside the
    // allowed columns. The data file has three records of 3 bytes, none of which reaches B.
    WriteStudy(dir, "far", {{"A", "N1", 1, "", ""}, {"B", "A1", 2147481823, "", ""}}, {"1", "2", "3"});
    // The export runs in a child process because peak memory belongs to a process: a high mark
    // left by earlier tests would hide what this export takes.
    const std::optional<std::string> exported = OutputOfChild(
        [&] {
            // Looks through the Linux status file word by word for VmHWM, the peak of resident
            // memory in kB, and returns 0 when it is not found. The peak never falls, so the
            // difference between two readings is what was added in between.
            const auto peak = [] {
                std::ifstream status("/proc/self/status");
                std::string key;
                long value = 0;
                while (status >> key)
                    if (key == "VmHWM:" && status >> value) return value;
                return 0L;
            };
            const long before = peak();
            const ConverterOutcome o =
                ExportDelimited(',', Names("far", "far.dat", "far.csv"), settings, control);
            // 256 * 1024 kB is 256 MB. An export that built even one record up to column B would
            // need about 2 GB and report "large".
            return o.Message + "\n" + (peak() - before < 256 * 1024 ? "small" : "large");
        },
        120);
    // An empty result means that the child gave no answer, and it must not be dereferenced in the
    // next check.
    ASSERT_TRUE(exported.has_value());
    EXPECT_EQ(*exported,
              "Export was successful!\r\n\r\nThe new file contains 2 variables and 3 records.\nsmall");
    // B lies past the end of each record and is written as one blank, the same as a blank field
    // inside a record.
    EXPECT_EQ(FileText(dir.File("far.csv")), "A,B\r\n1, \r\n2, \r\n3, \r\n");
}

} // namespace
