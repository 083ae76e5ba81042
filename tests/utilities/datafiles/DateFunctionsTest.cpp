#include "utilities/datafiles/DateFunctions.h"

#include <gtest/gtest.h>

#include "DataFilesFixture.h"
#include "base/Paths.h"
#include "support/TempDir.h"

namespace {

TEST(DateFunctions, DatesAreReadByOneRule) {
    struct Case {
        const char* text;
        const char* key; // eight blanks: no date
        const char* expanded;
    };
    for (const Case& c : std::vector<Case>{
             {"1/5/2026", "20260105", "Jan 5, 2026"},
             {"01-05-2026", "20260105", "Jan 5, 2026"},
             {" 12.31.99", "19991231", "Dec 31, 1999"},
             {"2/29/24", "20240229", "Feb 29, 2024"},
             {"2026-01-05", "20260105", "Jan 5, 2026"},
             {"Jan 5, 2026", "20260105", "Jan 5, 2026"},
             {"5 january 2026", "20260105", "Jan 5, 2026"},
             {"2/29/2023", "        ", "2/29/2023"},
             {"13/1/2026", "        ", "13/1/2026"},
             {"1/5-2026", "        ", "1/5-2026"},
             {"", "        ", ""},
             {"N/A", "        ", "N/A"},
         }) {
        EXPECT_EQ(DateSortKey(c.text), c.key) << c.text;
        EXPECT_EQ(ExpandDate(c.text), c.expanded) << c.text;
    }
}

// Day counts from Python: (date(2026,3,1) - date(2024,2,28)).days = 732 and
// (date(2000,1,1) - date(1999,12,31)).days = 1.
TEST(DateFunctions, DaysBetweenDates) {
    EXPECT_EQ(DayCountBetween("03/01/2026", "02/28/2024"), 732);
    EXPECT_EQ(DayCountBetween("02/28/2024", "03/01/2026"), 732);
    EXPECT_EQ(DayCountBetween("1/1/2000", "12/31/1999"), 1);
    EXPECT_EQ(DayCountBetween("1/1/2000", "1/1/2000"), 0);
    EXPECT_EQ(DayCountBetween("1/1/2000", "never"), -1);
}

TEST(DateFunctions, TheNewFieldFollowsTheRecord) {
    TempDir dir;
    // ID N2 at 1, BORN A10 at 3, SEEN A10 at 13; the codebook ends at 22.
    auto cb = MakeCodebook({{"ID", "N2", 1}, {"BORN", "A10", 3}, {"SEEN", "A10", 13}});
    const std::string source = dir.Write("s.dat", Lines({" 101/05/202601/15/2026", " 2xx", " 302/28/2024"}));
    TaskControl control;
    DateRequest request{DateFunction::DayCount, 3, 2, source, dir.File("n"), dir.File("n.dat"), "12-15-2026"};
    DateOutcome out = AddDateVariable(*cb, request, control);
    ASSERT_TRUE(out.Ok) << out.Message;
    EXPECT_EQ(ReadLines(dir.File("n.dat")),
              (std::vector<std::string>{" 101/05/202601/15/2026   10", " 2xx                     -1",
                                        " 302/28/2024             -1"}));
    EXPECT_EQ(out.NewCodebook->VarNames[4], "Days_SEEN-BORN");
    EXPECT_EQ(out.NewCodebook->VarStartColumns[4], 23);
    EXPECT_EQ(out.NewCodebook->VarFormats[4], "N5");
    EXPECT_EQ(out.NewCodebook->VarResponses[4], "^^");

    // In place: the study's files are kept under their dated names.
    dir.Write("s.cod", CodebookFileText(*cb));
    request = DateRequest{DateFunction::Text, 2, 0, source, dir.File("s"), dir.File("s.dat"), "12-15-2026"};
    out = AddDateVariable(*cb, request, control);
    ASSERT_TRUE(out.Ok) << out.Message;
    EXPECT_EQ(ReadLines(dir.File("s.dat"))[0], " 101/05/202601/15/2026Jan 5, 2026         ");
    EXPECT_TRUE(PathExists(dir.File("s-Deleted-12-15-2026.dat")));
    EXPECT_TRUE(PathExists(dir.File("s-Deleted-12-15-2026.cod")));
    EXPECT_EQ(out.NewCodebook->VarNames[4], "Date_BORN");
}

} // namespace
