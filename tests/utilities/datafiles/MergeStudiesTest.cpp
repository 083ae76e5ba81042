/*
 * Checks the merging of studies from the statement text up to the data file on disk.
 * ParseMergeStatement turns the text into items, BuildMergedCodebook lays out the chosen variables
 * or gives a message, and MergeStudies joins the data records and writes the new codebook and
 * data. The tests build small codebooks in memory, put records in a temporary directory and
 * compare the written lines column by column. The codebook arrays are counted from 1, and a
 * CommonVariable of 0 means that no key is set. Requests point at codebooks owned elsewhere, so
 * the owner has to outlive the request.
 */
#include "utilities/datafiles/MergeStudies.h"

#include <gtest/gtest.h>

#include "DataFilesFixture.h"
#include "base/Paths.h"
#include "support/TempDir.h"

namespace {

// The items form one flat list in which a study item is followed by its ranges, so "(1) 1-3 (2) 5"
// gives study 1, range 1 to 3, study 2, range 5 to 5. The four spellings vary blanks, commas and a
// V of either case, and have to give the same list.
TEST(MergeStatement, IsNormalisedBeforeItIsSplit) {
    for (const char* text : {"(1) 1-3 (2) 5", "(1)V1-V3(2)V5", "(1)v1 - v3,(2)v5", " (1) 1 -3 (2) 5 "}) {
        const std::vector<MergeItem> items = ParseMergeStatement(text);
        // The size is asserted because the checks below index up to items[3].
        ASSERT_EQ(items.size(), 4u) << text;
        EXPECT_TRUE(items[0].IsStudy);
        EXPECT_EQ(items[0].Study, 1);
        EXPECT_EQ(items[1].First, 1);
        EXPECT_EQ(items[1].Last, 3);
        EXPECT_EQ(items[2].Study, 2);
        EXPECT_EQ(items[3].First, 5);
        EXPECT_EQ(items[3].Last, 5);
    }
    EXPECT_TRUE(ParseMergeStatement("").empty());
}

// Owns the two codebooks that a request points at. Both have ID in columns 1-2 and a three-column
// age from column 3, then NAME in columns 6-9 or X in column 6.
struct Studies {
    std::unique_ptr<CodebookTables> one =
        MakeCodebook({{"ID", "N2", 1}, {"AGE", "N3", 3}, {"NAME", "A4", 6}});
    // The lower-case "age" clashes with AGE of the first study when case is ignored, which the
    // renaming check relies on.
    std::unique_ptr<CodebookTables> two = MakeCodebook({{"ID", "N2", 1}, {"age", "N3", 3}, {"X", "N1", 6}});
};

// The empty paths and zero keys are enough for BuildMergedCodebook. Tests that run MergeStudies
// fill in the paths, and the keys if wanted. The request keeps raw pointers into s.
MergeRequest Request(const Studies& s, const std::string& statement) {
    MergeRequest request;
    request.Studies = {{s.one.get(), "", 0}, {s.two.get(), "", 0}};
    request.Statement = statement;
    return request;
}

TEST(MergeStatement, BuildsTheNewCodebookOrRefusesTheStatement) {
    Studies s;
    // Three variables of study 1 and two of study 2 give five. Their widths 2, 3, 4, 3 and 1 put
    // the starting columns at 1, 3, 6, 10 and 13.
    MergeOutcome out = BuildMergedCodebook(Request(s, "(1) 1-3 (2) 2, 3"));
    ASSERT_TRUE(out.Ok) << out.Message;
    const CodebookTables& cb = *out.NewCodebook;
    ASSERT_EQ(cb.VarCount, 5);
    EXPECT_EQ(cb.VarNames[4], "age_2"); // unique without regard to case
    EXPECT_EQ(cb.VarStartColumns[1], 1);
    EXPECT_EQ(cb.VarStartColumns[3], 6);
    EXPECT_EQ(cb.VarStartColumns[4], 10);
    EXPECT_EQ(cb.VarStartColumns[5], 13);
    EXPECT_EQ(cb.VarMissingAllowedFlags[5], -1);

    struct Case {
        const char* statement;
        const char* message;
    };
    // In turn: a range that runs backwards, a variable beyond the three of study 2, a study beyond
    // the two given, a negative study number, whose message has no blank before the minus, and a
    // range with no study in front of it.
    for (const Case& c : std::vector<Case>{
             {"(1) 3-1", "Invalid variable number or range specified for study number 1"},
             {"(2) 4", "Invalid variable number or range specified for study number 2"},
             {"(6) 1", "Invalid Study Number 6"},
             {"(-1) 1", "Invalid Study Number-1"},
             {"1-3 (2) 1", "The format statement must begin with a study number, such as (1)."},
         }) {
        // cb was bound to the codebook of the first outcome, so the checks on it stand before out
        // is assigned again.
        out = BuildMergedCodebook(Request(s, c.statement));
        EXPECT_FALSE(out.Ok) << c.statement;
        EXPECT_EQ(out.Message, c.message) << c.statement;
    }
}

// Writes both inputs, merges ID, AGE and NAME of the first study with X of the second, and returns
// the lines of m.dat. A full output record has 2 + 3 + 4 + 1 = 10 columns. Calls that share a
// directory replace each other's files.
std::vector<std::string> Merge(const TempDir& dir, const Studies& s, const std::vector<std::string>& a,
                               const std::vector<std::string>& b, bool common,
                               MergeOutcome* outcome = nullptr) {
    MergeRequest request = Request(s, "(1) 1-3 (2) 3");
    request.Studies[0].DataPath = dir.Write("a.dat", Lines(a));
    request.Studies[1].DataPath = dir.Write("b.dat", Lines(b));
    // The key is set for both studies or for neither, since a mixture is refused.
    if (common) request.Studies[0].CommonVariable = request.Studies[1].CommonVariable = 1;
    request.NewCodebookPath = dir.File("m");
    request.NewDataPath = dir.File("m.dat");
    TaskControl control;
    MergeOutcome out = MergeStudies(request, control);
    // An ASSERT macro needs a function that returns void, so a failure is recorded here and the
    // lines are read all the same.
    EXPECT_TRUE(out.Ok) << out.Message;
    // The move comes after the check above, which still needs Ok and Message.
    if (outcome) *outcome = std::move(out);
    return ReadLines(dir.File("m.dat"));
}

TEST(MergeStudies, LineByLineRunsToTheLongestFile) {
    TempDir dir;
    Studies s;
    MergeOutcome out;
    // A short record gives blank fields: numbers padded on the left, text on the right.
    const std::vector<std::string> got =
        Merge(dir, s, {" 1 20ANNA", " 2 3"}, {" 1 207", " 2 208", " 3 209"}, false, &out);
    // In the second record " 2 3" AGE holds just " 3", which becomes "  3", NAME becomes four
    // blanks, and the 8 lands in column 10. The third record exists in the second file alone, so
    // nine blanks stand before its 9.
    EXPECT_EQ(got, (std::vector<std::string>{" 1 20ANNA7", " 2  3    8", "         9"}));
    EXPECT_EQ(out.RecordsWritten, 3);
    EXPECT_EQ(ReadText(dir.File("m.dat")).back(), '\n');
    // The codebook on disk matches.
    auto back = std::make_unique<CodebookTables>();
    std::string message;
    ASSERT_TRUE(LoadCodebook(dir.File("m.cod"), *back, message)) << message;
    EXPECT_EQ(back->VarCount, 4);
    // X follows NAME, which takes columns 6-9.
    EXPECT_EQ(back->VarStartColumns[4], 10);
}

// The join matches SQLite's full outer join on unique keys (sqlite3 3.40.1):
//   create table a(id int, v); create table b(id int, w);
//   insert into a values(1,'ANNA'),(2,'BERT'),(4,'DORA'); insert into b values(1,1),(3,3),(4,4);
//   select * from a full outer join b using(id) order by id;
//   -> 1|ANNA|1  2|BERT|  3||3  4|DORA|4
TEST(MergeStudies, CommonVariablesJoinSortedFiles) {
    TempDir dir;
    Studies s;
    std::vector<std::string> got =
        Merge(dir, s, {" 1 20ANNA", " 2 30BERT", " 4 40DORA"}, {" 1   1", "03   3", " 4   4"}, true);
    // Key 3 occurs in the second study alone. The statement takes ID from study 1, so the ID
    // columns stay blank and the key value is not carried over.
    EXPECT_EQ(got, (std::vector<std::string>{" 1 20ANNA1", " 2 30BERT ", "         3", " 4 40DORA4"}));

    // A key twice in the first study and once in the second: the first is
    // joined, the second goes out alone. Numeric keys 1 and 01 match.
    got = Merge(dir, s, {" 1 20ANNA", " 1 21ANNE", " 2 30BERT"}, {"01   1", " 2   2"}, true);
    EXPECT_EQ(got, (std::vector<std::string>{" 1 20ANNA1", " 1 21ANNE ", " 2 30BERT2"}));
}

TEST(MergeStudies, TextKeysAndRefusals) {
    TempDir dir;
    Studies s;
    // The format of the key variable decides how keys compare, so both codebooks are changed to
    // keep the two types equal.
    s.one->VarFormats[1] = "A2";
    s.two->VarFormats[1] = "A2";
    std::vector<std::string> got = Merge(dir, s, {"ab 20ANNA"}, {"AB   1"}, true);
    // "AB" sorts before "ab": two records.
    EXPECT_EQ(got, (std::vector<std::string>{"         1", "ab 20ANNA "}));

    // Now the first key is text and the second is a number.
    s.two->VarFormats[1] = "N2";
    MergeRequest request = Request(s, "(1) 1");
    request.Studies[0].DataPath = dir.Write("a.dat", Lines({"ab 20ANNA"}));
    request.Studies[1].DataPath = dir.Write("b.dat", Lines({" 1   1"}));
    request.Studies[0].CommonVariable = request.Studies[1].CommonVariable = 1;
    // The merge above left its files under "m", so a new name is needed for the checks that
    // nothing was written.
    request.NewCodebookPath = dir.File("t");
    request.NewDataPath = dir.File("t.dat");
    TaskControl control;
    MergeOutcome out = MergeStudies(request, control);
    EXPECT_EQ(out.Message, "Common variables are not all the same type.");
    EXPECT_FALSE(PathExists(dir.File("t.cod")));

    // The new data file may not be an input.
    request.Studies[0].CommonVariable = request.Studies[1].CommonVariable = 0;
    request.NewDataPath = request.Studies[1].DataPath;
    out = MergeStudies(request, control);
    EXPECT_FALSE(out.Ok);
    // The refusal has to come before the output is opened, or the input would be lost.
    EXPECT_EQ(ReadText(request.Studies[1].DataPath), Lines({" 1   1"}));
    EXPECT_FALSE(PathExists(dir.File("t.cod")));
}

// A common variable in some studies only: refused before anything is
// written (joining the rest line by line would give ID 1 the record of ID 3).
TEST(MergeStudies, ACommonVariableInSomeStudiesOnlyIsRefused) {
    TempDir dir;
    auto a = MakeCodebook({{"ID", "N1", 1}, {"L", "A1", 2}});
    auto b = MakeCodebook({{"ID", "N1", 1}, {"M", "A1", 2}});
    auto c = MakeCodebook({{"ID", "N1", 1}, {"N", "A1", 2}});
    // Each list holds one key per study, and its length sets whether two or three studies take
    // part. The 0 stands first, last and beside two different keys.
    for (const std::vector<int>& keys : std::vector<std::vector<int>>{{1, 0}, {0, 1}, {1, 1, 0}, {0, 2, 1}}) {
        MergeRequest request;
        const CodebookTables* books[] = {a.get(), b.get(), c.get()};
        for (size_t i = 0; i < keys.size(); ++i)
            request.Studies.push_back({books[i], "", keys[i]});
        request.Studies[0].DataPath = dir.Write("a.dat", Lines({"1A", "2B", "3C"}));
        request.Studies[1].DataPath = dir.Write("b.dat", Lines({"3x", "1y"}));
        if (keys.size() > 2) request.Studies[2].DataPath = dir.Write("c.dat", Lines({"1z"}));
        // The statement fits the number of studies, so that the missing key is the only thing to
        // refuse.
        request.Statement = keys.size() > 2 ? "(1) 1-2 (2) 2 (3) 2" : "(1) 1-2 (2) 2";
        request.NewCodebookPath = dir.File("m");
        request.NewDataPath = dir.File("m.dat");
        TaskControl control;
        const MergeOutcome out = MergeStudies(request, control);
        EXPECT_FALSE(out.Ok) << keys.size();
        EXPECT_EQ(out.Message,
                  "If a common variable is specified for any codebook,\r\nit must be specified for "
                  "all the codebooks.");
        EXPECT_FALSE(PathExists(dir.File("m.cod")));
        EXPECT_FALSE(PathExists(dir.File("m.dat")));
    }
}

} // namespace
