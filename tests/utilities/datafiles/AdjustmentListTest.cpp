/*
 * Checks how a text of data file names is split, completed to ".dat" paths in a folder, and
 * refused when a file is missing.
 */
#include "utilities/datafiles/AdjustmentList.h"

#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "support/TempDir.h"

namespace {

TEST(AdjustmentList, NamesAreCompletedCheckedAndListedOnce) {
    TempDir dir;
    dir.Write("a.dat", "1\r\n");
    dir.Write("b.dat", "2\r\n");
    // Commas and line ends both separate names; empty entries are dropped, and no extension is
    // added at this stage.
    EXPECT_EQ(SplitDataNames("a\r\n\r\n , b.txt,\r\n"), (std::vector<std::string>{"a", "b.txt"}));
    EXPECT_TRUE(SplitDataNames("  \r\n").empty());

    // The same file twice (also under another name) is rewritten once.
    AdjustmentList list = CompleteAdjustmentList("a\r\nb.txt\r\na.dat\r\n" + dir.File("a"), dir.Path());
    ASSERT_TRUE(list.Ok) << list.Message;
    // "b.txt" gives b.dat: another extension is replaced, not kept.
    EXPECT_EQ(list.Paths, (std::vector<std::string>{dir.File("a.dat"), dir.File("b.dat")}));

    list = CompleteAdjustmentList("a\r\nmissing\r\n", dir.Path());
    EXPECT_FALSE(list.Ok);
    EXPECT_EQ(list.Message, "Data file \"" + UpperCase(dir.File("missing.dat")) + "\" not found.");
    // Offset of the missing name, counted from 0: "a", CR and LF take 0 to 2.
    EXPECT_EQ(list.Caret, 3u);

    list = CompleteAdjustmentList("", dir.Path());
    EXPECT_TRUE(list.Ok);
    EXPECT_TRUE(list.Paths.empty());
}

} // namespace
