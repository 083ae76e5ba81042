// The Map work file as perceptual mapping reads it: counts and labels in
// order, labels with commas and quotes whole, weighted counts with every
// digit of their fraction, empty sets, and a cut-off file refused.

#include <gtest/gtest.h>

#include <string>

#include "analysis/procedures/banners/MapWorkFile.h"
#include "support/TempDir.h"

TEST(MapWorkFileTest, WrittenAndReadBack) {
    MapWorkFile map;
    map.PagePosition = 4320;
    map.RowsA = {"Brand, \"new\"", "Old  brand", ""};
    map.RowsB = {};
    map.ColumnsC = {"North", "South"};
    map.ColumnsD = {"Young"};
    // Weighted counts beyond the seven digits of single precision.
    map.AC = {{1.5, 2}, {0, 12}, {3.25, 1234567.875}};
    map.AD = {{7}, {0.1}, {8.0000125}};
    const std::string text = MapWorkFileText(map);
    // The counts in print form, the labels as they are, CR LF after each.
    const std::string head = " 4320 \r\n 3 \r\nBrand, \"new\"\r\nOld  brand\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\r\n 1.5 \r\n 2 \r\n 0 \r\n 12 \r\n 3.25 \r\n 1234567.875 \r\n 7 \r\n .1 \r\n "
                        "8.0000125 \r\n"),
              std::string::npos)
        << text;

    TempDir dir;
    const std::string path = dir.Path() + "/analyst-Map";
    ASSERT_TRUE(WriteMapWorkFile(path, map));
    MapWorkFile back;
    std::string error;
    ASSERT_TRUE(ReadMapWorkFile(path, back, error)) << error;
    EXPECT_EQ(back.PagePosition, 4320);
    EXPECT_EQ(back.RowsA, map.RowsA);
    EXPECT_TRUE(back.RowsB.empty());
    EXPECT_EQ(back.ColumnsC, map.ColumnsC);
    EXPECT_EQ(back.ColumnsD, map.ColumnsD);
    EXPECT_EQ(back.AC, map.AC);
    EXPECT_TRUE(back.BC.empty());
    EXPECT_EQ(back.AD, map.AD);

    // A second write replaces the file whole.
    MapWorkFile empty;
    ASSERT_TRUE(WriteMapWorkFile(path, empty));
    ASSERT_TRUE(ReadMapWorkFile(path, back, error)) << error;
    EXPECT_TRUE(back.RowsA.empty() && back.ColumnsC.empty() && back.AC.empty());
    EXPECT_EQ(MapWorkFileText(empty), " 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n");

    // A file cut short, or with a count that is no count, is refused.
    const std::string cut = text.substr(0, text.size() - 12);
    EXPECT_FALSE(ParseMapWorkFile(cut, back, error));
    EXPECT_FALSE(ParseMapWorkFile(" 0 \r\n x \r\n", back, error));
    EXPECT_FALSE(ParseMapWorkFile(" 0 \r\n 99 \r\nA\r\n", back, error));
}
