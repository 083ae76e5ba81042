// The list tools on small lists: extract, clean, add IDs, join, subtract,
// nonresponders, statistics, split and merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <unordered_set>

#include "base/Encoding.h"
#include "base/SafeFile.h"
#include "email/ListFile.h"
#include "email/ListTools.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/TempDir.h"
#include "support/state/ProgramState.h"

namespace {

// Every line gets CRLF, the last one too, and an empty string becomes a blank line in the file.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines)
        s += std::string(l) + "\r\n";
    return s;
}

// A failed read is recorded with its error text but does not stop the calling test, which goes on
// with whatever lines were filled in.
std::vector<std::string> Read(const std::string& path) {
    std::vector<std::string> lines;
    std::string error;
    EXPECT_TRUE(ReadListLines(path, lines, error)) << error;
    return lines;
}

using V = std::vector<std::string>;

TEST(ExtractTool, FindsAddressesInFreeText) {
    struct Case {
        const char* text;
        int digits;
        const char* filter;
        V expected;
    } cases[] = {
        {"Write to ann@x.org. Or <a href=\"mailto:bo@y.com?subject=Hi\">", 5, "", {"ann@x.org.", "bo@y.com"}},
        {"@start then ann@x.org and end@", 5, "", {"ann@x.org"}},
        {"A@x.org a@x.org a@x.org", 5, "", {"a@x.org", "A@x.org"}},
        {"u123@x.org u1@x.org", 2, "", {"u1@x.org"}},
        {"p@x.org", 0, "", {"p@x.org"}},
        {"p1@x.org", 0, "", {}},
        {"webmaster@x.org ann@SPAM.org bo@y.org", 5, "WEBMASTER\r\nspam\r\n", {"bo@y.org"}},
        {"no address @ here and @.", 5, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto found = ExtractCandidates(c.text, c.digits, RejectionLines(c.filter));
        // The empty first element gives the first record a predecessor, so the loop below can
        // compare lines[i - 1] from i = 1 on.
        std::vector<std::string> lines{""};
        lines.insert(lines.end(), found.begin(), found.end());
        SortLines(lines);
        V unique;
        for (size_t i = 1; i < lines.size(); ++i)
            if (lines[i] != lines[i - 1]) unique.push_back(lines[i]);
        // Sets are compared because the order of lines that differ just in case is not fixed.
        std::set<std::string> a(unique.begin(), unique.end()), b(c.expected.begin(), c.expected.end());
        EXPECT_EQ(a, b);
        // A set would hide a repeated line, so the count is checked separately.
        EXPECT_EQ(unique.size(), c.expected.size());
    }
}

TEST(ExtractTool, WritesNewListWithHeaderAndAppendsWithout) {
    TempDir dir;
    ExtractRequest r;
    r.text = "b@y.org a@x.org b@y.org";
    r.digitLimit = 5;
    r.outputPath = dir.File("out.lst");
    // With this setting a new file starts with the line "Email". That line is not counted: the
    // text holds three addresses, one of them twice, and the summary says 2.
    r.headerRow = true;
    auto result = ExtractAddresses(r);
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(result.summary, "There were 2 addresses added to the e-mail address file.");
    EXPECT_EQ(Read(r.outputPath), (V{"Email", "a@x.org", "b@y.org"}));
    r.text = "c@z.org";
    // headerRow is still on, but an appending run must not write a second "Email" line in the
    // middle of the list.
    r.append = true;
    ASSERT_TRUE(ExtractAddresses(r).Ok);
    EXPECT_EQ(Read(r.outputPath), (V{"Email", "a@x.org", "b@y.org", "c@z.org"}));
}

TEST(CleanTool, OrdersDropsInvalidAndDuplicates) {
    struct Case {
        CleanOrder order;
        V expected;
        int64_t invalid, duplicates;
    } cases[] = {
        {CleanOrder::UserName, {"Email\tID", "ANN@b.org\t1", "Bob@a.org\t3", "zed@a.org\t5"}, 3, 1},
        {CleanOrder::DomainName, {"Email\tID", "Bob@a.org\t3", "zed@a.org\t5", "ANN@b.org\t1"}, 3, 1},
        {CleanOrder::None,
         {"Email\tID", "zed@a.org\t5", "ann@b.org\t2", "Bob@a.org\t3", "ANN@b.org\t1"},
         3,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        TempDir dir;
        const std::string in =
            dir.Write("in.lst", Lines({"Email\tID", "zed@a.org\t5", "<ann@b.org>\t2", "", "bad address\t9",
                                       "Bob@a.org\t3", "ANN@b.org\t1", "@a.org\t4"}));
        // The last value is the header setting. It keeps "Email\tID" on top, outside the sort and
        // the counts.
        CleanRequest r{in, dir.File("out.lst"), false, c.order, true};
        CleanCounts counts;
        auto result = CleanList(r, &counts);
        ASSERT_TRUE(result.Ok) << result.Message;
        EXPECT_EQ(Read(r.outputPath), c.expected);
        // The counts narrow step by step: read 7, kept 4 after the address check, written 3 after
        // the duplicates. Each difference is the number lost in that step.
        EXPECT_EQ(counts.read - counts.kept, c.invalid);
        EXPECT_EQ(counts.kept - counts.written, c.duplicates);
        // The blank record counts as invalid but is not listed, as it has no text to show. So
        // three are counted and two are named.
        EXPECT_NE(result.report.find("The following e-mail addresses were invalid:\r\n" +
                                     std::string(44, '-') + "\r\n\r\nbad address\r\n@a.org\r\n"),
                  std::string::npos)
            << result.report;
        // Five line ends in a row would be a gap of four blank lines in the report.
        EXPECT_EQ(result.report.find("\r\n\r\n\r\n\r\n\r\n"), std::string::npos);
    }
}

TEST(CleanTool, ReplacesItsOwnInputSafelyAndReportsCounts) {
    TempDir dir;
    const std::string in = dir.Write("in.lst", Lines({"b@x.org", "a@x.org", "A@x.org"}));
    auto result = CleanList({in, in, false, CleanOrder::UserName, false});
    ASSERT_TRUE(result.Ok);
    EXPECT_EQ(Read(in).size(), 2u);
    EXPECT_EQ(
        result.summary,
        "The input file contained 3 e-mail addresses.\r\n\r\n0 invalid e-mail addresses were "
        "eliminated.\r\n\r\n1 duplicates were eliminated.\r\n\r\nA total of 2 e-mail addresses were saved in "
        "the output file.");
    // An empty input with the header setting on gives one empty line.
    const std::string empty = dir.Write("empty.lst", "");
    ASSERT_TRUE(CleanList({empty, dir.File("e2.lst"), false, CleanOrder::UserName, true}).Ok);
    EXPECT_EQ(Read(dir.File("e2.lst")), V{""});
}

TEST(AddIdsTool, NewIdentifiersAreUniqueAndAvoidTheStudysOnes) {
    TempDir dir;
    const std::string in =
        dir.Write("in.lst", Lines({"Email,Name", " a@x.org , Ann  ", "b@x.org", "", "c@x.org,Cy,9"}));
    AddIdsRequest r;
    r.inputPath = in;
    r.outputPath = dir.File("out.lst");
    r.outputText = "out";
    r.headerRow = true;
    FirstRecordLook look;
    std::string error;
    ASSERT_TRUE(LookAtFirstRecord(in, true, look, error));
    EXPECT_EQ(look.delimiter, ',');
    EXPECT_EQ(look.field2, " Ann  ");
    EXPECT_FALSE(look.AlreadyNumbered());
    // The new identifier goes in as field 2 and the former fields move one place right. The header
    // gets "ID" at the same place.
    auto result = AddRespondentIds(r);
    ASSERT_TRUE(result.Ok) << result.Message;
    const V out = Read(r.outputPath);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], "Email,ID,Name");
    std::set<std::string> ids;
    // Identifiers are random, so each output line is compared with its digits masked by "#".
    // Blanks at the ends of the line and around the address are gone, but the one before "Ann"
    // stays. The blank record gets an identifier too.
    const char* shapes[] = {"a@x.org,#########, Ann", "b@x.org,#########", ",#########",
                            "c@x.org,#########,Cy,9"};
    // Index 0 is the header, so record i belongs to shapes[i - 1].
    for (size_t i = 1; i < out.size(); ++i) {
        std::string shape = out[i];
        const size_t at = shape.find(',');
        ids.insert(shape.substr(at + 1, 9));
        // On a line that is too short, shape[k] reaches the string's end and reads as a null
        // character. The digit check then fails and leaves the test before the index goes further.
        for (size_t k = at + 1; k < at + 10; ++k) {
            ASSERT_TRUE(isdigit(static_cast<unsigned char>(shape[k]))) << shape;
            shape[k] = '#';
        }
        EXPECT_EQ(shape, shapes[i - 1]);
    }
    // Four different values for four records: a repeated identifier would shrink the set.
    EXPECT_EQ(ids.size(), 4u);
    // The summary uses outputText, not the full path, and the blank record is counted among the 4.
    EXPECT_EQ(result.summary, "ID numbers were successfully added to out.\r\n\r\nThe file contains 4 e-mail "
                              "addresses and ID numbers.");
    // Only changed identifiers are reported, and here no existing one was kept.
    EXPECT_TRUE(result.report.empty());
}

TEST(AddIdsTool, KeptIdentifiersAreCleanedAndReported) {
    TempDir dir;
    const std::string in =
        dir.Write("in.lst", Lines({"a@x.org\t12.3 4\tAnn  ", "b@x.org\t  77  ", "c@x.org"}));
    AddIdsRequest r;
    r.inputPath = in;
    r.outputPath = dir.File("out.lst");
    // Field 2 is now taken as the record's identifier and cleaned, instead of a new one being put
    // in front of it. A record without one still gets a new identifier.
    r.keepExisting = true;
    auto result = AddRespondentIds(r);
    ASSERT_TRUE(result.Ok) << result.Message;
    const V out = Read(r.outputPath);
    EXPECT_EQ(out[0], "a@x.org\t12_3_4\tAnn");
    EXPECT_EQ(out[1], "b@x.org\t77");
    // The new identifier is random, so only the length is checked: 8 characters for the address
    // and TAB, plus 9 digits.
    EXPECT_EQ(out[2].size(), std::string("c@x.org\t").size() + 9);
    // Cutting the blanks around "77" does not count as a change. Only "12.3 4", whose characters
    // were replaced, is reported.
    EXPECT_EQ(result.report,
              "The following ID numbers were modified to comply with the ID number rules:\r\n" +
                  std::string(74, '-') + "\r\n\r\na@x.org  Old ID=12.3 4  New ID=12_3_4\r\n\r\n");
}

TEST(AddIdsTool, RefusesNumberedListAndSameFile) {
    TempDir dir;
    const std::string in = dir.Write("in.lst", Lines({"a@x.org\t123456789"}));
    AddIdsRequest r;
    r.inputPath = in;
    r.inputText = "in.lst";
    r.outputPath = dir.File("out.lst");
    // keepExisting was not set, so a first record that already has nine digits in field 2 stops
    // the tool before the output file is made.
    auto result = AddRespondentIds(r);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Message, "There is already an ID number in the \"in.lst\" file.");
    EXPECT_FALSE(std::filesystem::exists(r.outputPath));
    // The extra "/./" spells the same file differently, so comparing the two path texts would miss
    // it.
    r.outputPath = dir.Path() + "/./in.lst";
    EXPECT_EQ(AddRespondentIds(r).Message, "Input file and output file may not be the same name.");
}

TEST(JoinTool, EntriesAndCopying) {
    // Entries end at a comma or a line end and lose their outer blanks, while the blank inside "c
    // d.lst" stays. A blank line gives an empty entry, and so does the end after the last CRLF.
    EXPECT_EQ(JoinEntries("a.lst\r\n\r\nb.lst, c d.lst\r\n"), (V{"a.lst", "", "b.lst", "c d.lst", ""}));
    EXPECT_EQ(JoinEntries(""), V{});
    // Commas in front of the first name give no entries, unlike the blank line above.
    EXPECT_EQ(JoinEntries(",,x"), V{"x"});

    TempDir dir;
    const std::string a = dir.Write("a.lst", Lines({"Email", "a1@x.org", "", "a2@x.org  "}));
    const std::string b = dir.Write("b.lst", Lines({"Head", "b1@x.org"}));
    const std::string out = dir.File("out.lst");
    int64_t copied = 0;
    // The empty entry is passed over. After the two paths come the append setting and the header
    // setting.
    auto result = JoinLists({{a, "", b}, out, false, true}, &copied);
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(Read(out), (V{"Email", "a1@x.org", "", "a2@x.org  ", "b1@x.org"}));
    // The copied records are a1, the blank line, a2 and b1. The header is not counted.
    EXPECT_EQ(copied, 4);
    EXPECT_EQ(result.summary,
              "Operation was successful!\r\n\r\nA total of 4 records were added to the e-mail address file.");
    // Appending to one of the listed files keeps its records once.
    ASSERT_TRUE(JoinLists({{a, b}, a, true, true}).Ok);
    EXPECT_EQ(Read(a), (V{"Email", "a1@x.org", "", "a2@x.org  ", "b1@x.org"}));
    // Overwriting one of them keeps its records too.
    ASSERT_TRUE(JoinLists({{b, a}, b, false, true}).Ok);
    EXPECT_EQ(Read(b), (V{"Head", "b1@x.org", "a1@x.org", "", "a2@x.org  ", "b1@x.org"}));
    // A missing list stops the join before anything is written.
    auto missing = JoinLists({{a, dir.File("nope.lst")}, dir.File("new.lst"), false, false});
    // The message gives the whole path in capitals.
    EXPECT_EQ(missing.Message, "E-mail address file " + UpperCase(dir.File("nope.lst")) + " not found.");
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.lst")));
}

TEST(SubtractTool, WholeAddressesInAnyCase) {
    TempDir dir;
    const std::string larger = dir.Write(
        "big.lst",
        Lines({"Email", "bob@x.com\t1", "bob@x.co\t2", "Ann@y.org\t3", "", "ann@y.org\t4", "cy@z.net\t5"}));
    const std::string minus = dir.Write(
        "minus.lst", Lines({"Email", "bob@x.co", "ANN@Y.ORG", "ann@y.org", "ann@y.org", "nobody@q.org"}));
    auto result = SubtractList({larger, minus, dir.File("out.lst"), true});
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(Read(dir.File("out.lst")), (V{"Email", "bob@x.com\t1", "cy@z.net\t5"}));
    // The larger count of 6 includes the blank line. That line is left out of the output without
    // counting as eliminated, so 6 - 3 gives 3 where the output holds 2.
    EXPECT_EQ(result.summary,
              "The larger file contains 6 e-mail addresses.\r\n\r\nThe subtraction file contains 5 "
              "e-mail addresses.\r\n\r\nA total of 3 email addresses were eliminated.\r\n\r\nThe "
              "output file contains 2 e-mail addresses.");
    EXPECT_EQ(result.report, "The following e-mail addresses were not found in the larger file:\r\n" +
                                 std::string(65, '-') + "\r\n\r\nann@y.org\r\nnobody@q.org\r\n\r\n");
    EXPECT_EQ(SubtractList({larger, minus, larger, true}).Message, "All three file names must be unique.");
}

TEST(NonrespondersTool, ResponseFileAndDataFile) {
    // The codebook tables are shared program state, so whatever an earlier test left there has to
    // go first.
    ResetProgramState();
    TempDir dir;
    const std::string list = dir.Write("inv.lst", Lines({"Email,ID,Name", "a@x.org,111,Ann", "b@x.org,222,Bo",
                                                         "c@x.org", "d@x.org,444,Di,extra"}));
    // An identifier line must start at the first column, so the indented 222 does not count as a
    // response. The line with no number does not count either. The blank after the colon is
    // optional.
    const std::string responses =
        dir.Write("Responses.txt", Lines({"Respondent_ID: 111", "Q1: 3", "Respondent_ID:111",
                                          "Respondent_ID: 999", "Respondent_ID: ", " Respondent_ID: 222"}));
    auto result = ListNonresponders({list, responses, dir.File("non.lst"), true});
    ASSERT_TRUE(result.Ok) << result.Message;
    // Only 111 is matched. The record without an identifier can never match and comes first; the
    // others follow in identifier order, not in list order.
    EXPECT_EQ(Read(dir.File("non.lst")),
              (V{"Email,ID,Name", "c@x.org", "b@x.org,222,Bo", "d@x.org,444,Di,extra"}));
    // The 3 responses are 111 twice and 999: repeated and unknown identifiers both count.
    EXPECT_EQ(result.summary,
              "The original e-mail address file contains 4 addresses.\r\n\r\nThere has been a total "
              "of 3 responses to date.\r\n\r\nThe file of nonresponders contains 3 e-mail addresses.");
    EXPECT_EQ(result.report,
              "The following Respondent ID numbers were not found in the E-Mail Address file:\r\n" +
                  std::string(78, '-') + "\r\n\r\n999\r\n\r\n");

    // A data file: IDs from the RespondentID field; output TAB after the address.
    Codebook().VarCount = 0;
    NewCodeBook();
    // This is a reference to the shared tables, so the assignments below change what WriteCodeBook
    // writes.
    auto& cb = Codebook();
    cb.VarCount = 2;
    cb.VarNames[1] = "Q1";
    cb.VarFormats[1] = "N1";
    // Columns count from 1. Q1 takes column 1 and RespondentID takes columns 2 to 10.
    cb.VarStartColumns[1] = 1;
    cb.VarNames[2] = "RespondentID";
    cb.VarFormats[2] = "A9";
    cb.VarStartColumns[2] = 2;
    std::string cod = dir.File("study.cod");
    ASSERT_TRUE(WriteCodeBook(cod));
    // The extension in capitals still names a data file.
    dir.Write("study.DAT", "1222      \r\n2         \r\n3444\r\n");
    cb.VarCount = 0; // the tool reads the codebook itself and gives the tables back as they were
    // The records yield 222 (blanks cut), a blank identifier and 444 (from a line shorter than the
    // field). So b and d have answered, and c and a remain.
    auto fromData = ListNonresponders({list, dir.File("study.DAT"), dir.File("non2.lst"), true});
    ASSERT_TRUE(fromData.Ok) << fromData.Message;
    EXPECT_EQ(Codebook().VarCount, 0);
    EXPECT_EQ(Read(dir.File("non2.lst")), (V{"Email,ID,Name", "c@x.org\t", "a@x.org\t111,Ann"}));

    // The study's identifiers, which new ones avoid.
    std::unordered_set<std::string> studyIds;
    std::string idError;
    ASSERT_TRUE(ReadStudyIds(dir.File("study.cod"), dir.File("study.DAT"), studyIds, idError)) << idError;
    // The blank identifier of the second record is not taken into the set.
    EXPECT_EQ(studyIds, (std::unordered_set<std::string>{"222", "444"}));

    // A codebook without RespondentID is refused with a message.
    NewCodeBook();
    Codebook().VarCount = 1;
    Codebook().VarNames[1] = "Q1";
    Codebook().VarFormats[1] = "N1";
    Codebook().VarStartColumns[1] = 1;
    std::string other = dir.File("other.cod");
    ASSERT_TRUE(WriteCodeBook(other));
    dir.Write("other.dat", "1\r\n");
    EXPECT_EQ(ListNonresponders({list, dir.File("other.dat"), dir.File("non3.lst"), true}).Message,
              "Codebook does not have a \"RespondentID\" variable. ");
    // The set still holds 222 and 444, which would make the empty check below fail.
    studyIds.clear();
    // For this function a codebook without RespondentID is no error: there are simply no
    // identifiers to avoid. The nonresponder tool cannot work without one and refuses.
    EXPECT_TRUE(ReadStudyIds(dir.File("other.cod"), dir.File("other.dat"), studyIds, idError));
    EXPECT_TRUE(studyIds.empty());
}

TEST(StatsTool, CountsLinesAfterHeader) {
    TempDir dir;
    // Blank lines count, and so does a last line without a line end: "E", "a", "" and "b" less the
    // header give 3. An empty file with the header setting on gives 0, not -1.
    struct Case {
        const char* text;
        bool header;
        int64_t count;
    } cases[] = {
        {"", true, 0}, {"Email\r\n", true, 0}, {"Email\r\n", false, 1}, {"E\r\na\r\n\r\nb", true, 3}};
    for (const auto& c : cases) {
        const std::string p = dir.Write("l.lst", c.text);
        ListStats stats;
        std::string error;
        ASSERT_TRUE(CountList(p, c.header, stats, error)) << error;
        EXPECT_EQ(stats.lines, c.count);
        EXPECT_EQ(stats.countLine, "File contains " + std::to_string(c.count) + " e-mail addresses.");
        // rfind with position 0 tests for a prefix. The date after it changes from run to run.
        EXPECT_EQ(stats.modifiedLine.rfind("Last modified: ", 0), 0u);
    }
}

TEST(SplitTool, SequentialSystematicRandom) {
    TempDir dir;
    std::string text = "Email\r\n";
    // One blank line follows a4. It must neither count as an address nor use up a place in a
    // sublist.
    for (int i = 1; i <= 10; ++i)
        text += "a" + std::to_string(i) + "@x.org\r\n" + (i == 4 ? "\r\n" : "");
    const std::string in = dir.Write("in.lst", text);

    SplitRequest r;
    r.inputPath = in;
    r.output1 = dir.File("part.lst");
    r.listExtension = ".lst";
    r.number = 4;
    r.headerRow = true;
    auto result = SplitList(r);
    ASSERT_TRUE(result.Ok) << result.Message;
    // Four addresses and the repeated header make 5 lines. The 10 addresses split as 4, 4 and 2,
    // so the third file has 3 lines.
    EXPECT_EQ(Read(dir.File("part_1.lst")).size(), 5u);
    // a5 comes first here, which shows that the blank line after a4 was passed over.
    EXPECT_EQ(Read(dir.File("part_2.lst")), (V{"Email", "a5@x.org", "a6@x.org", "a7@x.org", "a8@x.org"}));
    EXPECT_EQ(Read(dir.File("part_3.lst")).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("part_4.lst")));
    EXPECT_EQ(result.summary,
              "10 e-mail addresses were processed.\r\n\r\n3 new e-mail address files were created.");
    std::string error;
    EXPECT_EQ(SequentialSublists(r, error).size(), 3u);
    // A sublist that would be the input is refused before anything is written.
    SplitRequest clash = r;
    // The output name "x.lst" looks different from the input. The clash appears when the first
    // sublist's name, "x_1.lst", is built from it.
    clash.inputPath = dir.Write("x_1.lst", "a@b.org\r\n");
    clash.output1 = dir.File("x.lst");
    clash.headerRow = false;
    EXPECT_EQ(SplitList(clash).Message, "All file names must be unique.");
    EXPECT_EQ(Read(clash.inputPath), V{"a@b.org"});

    r.mode = SplitMode::Systematic;
    r.output1 = dir.File("sel.lst");
    r.output2 = dir.File("rej.lst");
    // In this mode the number is a step: every third address is selected. a10 starts a group that
    // never fills, so it is rejected with the other six.
    r.number = 3;
    result = SplitList(r);
    ASSERT_TRUE(result.Ok);
    EXPECT_EQ(Read(r.output1), (V{"Email", "a3@x.org", "a6@x.org", "a9@x.org"}));
    // Seven rejected addresses and the header, which both files get.
    EXPECT_EQ(Read(r.output2).size(), 8u);
    EXPECT_EQ(result.summary,
              "10 e-mail addresses were processed.\r\n\r\n3 e-mail addresses were selected and writen "
              "to file \"sel.lst\".\r\n\r\n7 e-mail addresses were rejected and written to file "
              "\"rej.lst\".");

    r.mode = SplitMode::Random;
    // In random mode the number is how many to select, so its upper limit is the 10 addresses
    // found in the file.
    r.number = 11;
    EXPECT_EQ(SplitList(r).Message, "The number of e-mail addresses to select must be between 1 and 10.");
    r.number = 10;
    // With no second output name the addresses not selected are not written, and the summary calls
    // them skipped.
    r.output2.clear();
    // This replaces the random source with a constant near the top of its range. Taking 10 of 10
    // must select every address whatever the draw.
    r.uniform = [] { return 0.999; };
    result = SplitList(r);
    ASSERT_TRUE(result.Ok);
    EXPECT_EQ(Read(r.output1).size(), 11u);
    // The text after the last CRLF is the summary's last line; adding 2 steps over the CRLF
    // itself.
    EXPECT_EQ(result.summary.substr(result.summary.rfind("\r\n") + 2), "0 e-mail addresses were skipped.");
}

TEST(SplitTool, RandomSelectionIsExactAndUniform) {
    // N = 5, n = 2 over many draws: exactly two each time, each of the 10
    // pairs about 10 %.
    std::mt19937_64 engine(42);
    // The engine's seed is fixed, so the counts and the chi-square below come out the same on
    // every run.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::map<std::vector<bool>, int> seen;
    const int runs = 20000;
    for (int i = 0; i < runs; ++i) {
        const std::vector<bool> chosen = SelectAtRandom(5, 2, [&] { return u(engine); });
        ASSERT_EQ(std::count(chosen.begin(), chosen.end(), true), 2);
        ++seen[chosen];
    }
    // Five lines have 10 pairs. A pair that never came up would have no entry in the map, and the
    // sum below would miss its share, so this has to hold first.
    ASSERT_EQ(seen.size(), 10u);
    // Each pair is expected 20000 / 10 = 2000 times. A pair seen 2100 times adds 100 * 100 / 2000
    // = 5. Ten counts with a fixed total leave 9 degrees of freedom.
    double chi = 0;
    for (auto& [k, n] : seen)
        chi += (n - runs / 10.0) * (n - runs / 10.0) / (runs / 10.0);
    // R: qchisq(0.999, 9) = 27.87716
    EXPECT_LT(chi, 27.87716);
    // n = N takes every line without a draw.
    int draws = 0;
    const std::vector<bool> all = SelectAtRandom(4, 4, [&] {
        ++draws;
        return 0.5;
    });
    EXPECT_EQ(std::count(all.begin(), all.end(), true), 4);
    EXPECT_EQ(draws, 0);
}

TEST(MergeTool, NewVariablesFromTheList) {
    ResetProgramState();
    TempDir dir;
    NewCodeBook();
    auto& cb = Codebook();
    cb.VarCount = 2;
    cb.VarNames[1] = "RespondentID";
    cb.VarFormats[1] = "A9";
    cb.VarStartColumns[1] = 1;
    cb.VarNames[2] = "Q1";
    cb.VarFormats[2] = "N2";
    cb.VarStartColumns[2] = 10;
    std::string cod = dir.File("s.cod");
    ASSERT_TRUE(WriteCodeBook(cod));
    // The codebook describes 11 columns: nine for the identifier and two for Q1. The record "333"
    // is shorter, so it must be filled up before new columns can follow.
    const std::string dat = dir.Write("s.dat", "111      12\r\n222       3\r\n333\r\n");
    // The last line has no identifier. It is left out of the merge, and its 12-character address
    // does not widen the Email variable, which comes out as A9.
    const std::string list = dir.Write(
        "m.lst", Lines({"ann@x.org\t111\t\"Lee, Ann\"", "bo@yy.org\t222\tBo", "nobody@x.org\t\tZed"}));
    ListMergeRequest r{list, cod, dat, false, "12-15-2026"};
    auto result = MergeListIntoData(r);
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(result.summary,
              "3 records in the Orvalis data file have been updated.\r\n\r\n2 of them matched an ID of "
              "the e-mail address file.\r\n\r\n1 lines of the e-mail address file had no ID and were "
              "left out.");
    // The new variables take 9 + 3 + 8 = 20 columns after column 11, so every record ends up 31
    // wide. "Bo" is filled to the 8 columns of "Lee, Ann", and 333, which matched nothing, gets 28
    // blanks.
    EXPECT_EQ(Read(dat), (V{"111      12ann@x.org111Lee, Ann", "222       3bo@yy.org222Bo      ",
                            "333" + std::string(28, ' ')}));
    // The backup holds the records as they were before the merge, and its name carries the date
    // text from the request.
    EXPECT_EQ(Read(dir.File("s-Previous-12-15-2026.dat")), (V{"111      12", "222       3", "333"}));
    int16_t flag = 0;
    std::string error;
    // Clearing the tables first means that what is checked below was read from the file the merge
    // wrote.
    NewCodeBook();
    ReadCodeBook(0, cod, flag, error);
    ASSERT_EQ(flag, 0) << error;
    ASSERT_EQ(Codebook().VarCount, 5);
    EXPECT_EQ(Codebook().VarNames[3], "Email");
    EXPECT_EQ(Codebook().VarFormats[3], "A9");
    EXPECT_EQ(Codebook().VarNames[4], "ID");
    EXPECT_EQ(Codebook().VarFormats[4], "N3");
    EXPECT_EQ(Codebook().VarNames[5], "Col3");
    EXPECT_EQ(Codebook().VarFormats[5], "A8");
    // Column 12 is the first free one, and Email (9) and ID (3) come before this variable: 12 + 9
    // + 3 = 24.
    EXPECT_EQ(Codebook().VarStartColumns[5], 24);

    // A second merge the same day keeps the first backup.
    const V merged = Read(dat);
    ASSERT_TRUE(MergeListIntoData(r).Ok);
    EXPECT_EQ(Read(dir.File("s-Previous-12-15-2026.dat")), (V{"111      12", "222       3", "333"}));
    // The second backup gets "-2" and holds the result of the first merge, so each state stays on
    // disk.
    EXPECT_EQ(Read(dir.File("s-Previous-12-15-2026-2.dat")), merged);
}

TEST(MergeTool, OverAnEmailVariableAndItsChecks) {
    ResetProgramState();
    TempDir dir;
    NewCodeBook();
    auto& cb = Codebook();
    cb.VarCount = 3;
    // The names differ in case from "RespondentID" and "Email" and must still be found.
    cb.VarNames[1] = "respondentid";
    cb.VarFormats[1] = "A3";
    cb.VarStartColumns[1] = 1;
    cb.VarNames[2] = "EMAIL";
    cb.VarFormats[2] = "A10";
    cb.VarStartColumns[2] = 4;
    cb.VarNames[3] = "Code";
    cb.VarFormats[3] = "N4";
    cb.VarStartColumns[3] = 14;
    std::string cod = dir.File("e.cod");
    ASSERT_TRUE(WriteCodeBook(cod));
    const std::string dat = dir.Write("e.dat", "111\r\n222old@x.org 9999\r\n");
    const std::string list = dir.Write("m.lst", Lines({"a@x.org,111", "b@x.org,222"}));
    ListMergeRequest r{list, cod, dat, false, "01-02-2027"};
    auto result = MergeListIntoData(r);
    ASSERT_TRUE(result.Ok) << result.Message;
    // Because an EMAIL variable exists, the list's columns go over it and the variable after it,
    // and none are added. The ID lands in Code and replaces "9999"; as a number it stands at the
    // right of its four columns, while the address is filled with blanks on its right.
    EXPECT_EQ(Read(dat), (V{"111a@x.org    111", "222b@x.org    222"}));

    // The rows cover three refusals: four list columns where only EMAIL and Code are there to take
    // them, a 17-character address for a 10-column variable, and a first line that is an address
    // alone.
    struct Case {
        const char* list;
        const char* error;
    } bad[] = {
        {"a@x.org,111,1,2",
         "The e-mail address file has 4 columns, but only 2 variables start at the Email variable."},
        {"a-very-long@x.org,111",
         "The value \"a-very-long@x.org\" of the e-mail address file is wider than the variable EMAIL."},
        {"a@x.org\r\nb@x.org,1", "The e-mail address file does not not have an Respondent ID variable."},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.list);
        // The first record and the missing backup show together that the checks run before
        // anything is written. The date differs from the merge above, so an earlier backup cannot
        // be mistaken for a new one.
        const std::string before = Read(dat)[0];
        auto failed = MergeListIntoData({dir.Write("bad.lst", c.list), cod, dat, false, "01-03-2027"});
        EXPECT_FALSE(failed.Ok);
        EXPECT_EQ(failed.Message, c.error);
        EXPECT_EQ(Read(dat)[0], before);
        EXPECT_FALSE(std::filesystem::exists(dir.File("e-Previous-01-03-2027.dat")));
    }
}

TEST(MergeTool, VariableNamesFromHeader) {
    // Outer blanks and quotes go, but the blank inside "First Name" stays. A name that starts with
    // a digit, or with "V" and a digit, gets "_" in front, while "v" alone is left as it is. A
    // hyphen becomes "_".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"  \"First Name\"  ", "First Name"},
                 {"3rd", "_3rd"},
                 {"V2", "_V2"},
                 {"v", "v"},
                 {"e-mail", "e_mail"},
                 {"", ""},
                 {"\"\"a\"", "a"}};
    for (const auto& c : cases)
        EXPECT_EQ(CleanVarName(c.in), c.out) << c.in;
}

} // namespace
