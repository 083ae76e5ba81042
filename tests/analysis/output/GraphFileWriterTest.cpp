/*
 * Checks the text form of graph blocks and the writer that gathers blocks in memory and puts them
 * on disk in one step. GraphBlockText turns a block into lines closed by a line of two dots, and
 * the file holds those texts one after another. Append and Prepend only arrange the blocks; Commit
 * replaces the former contents with them, even when there are none, and reports failure in its
 * FileResult.
 */
#include "analysis/output/GraphFileWriter.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

GraphBlock SmallBlock(std::string name) {
    GraphBlock block;
    block.Name = std::move(name);
    block.GraphType = 3;
    block.Style = 0;
    block.ValueKind = 2;
    block.Title = "Title";
    block.LeftTitle = "Count";
    block.ChartNumber = 1;
    block.RowCount = 1;
    block.ValuesPerRow = 2;
    block.PointLabels = {"A", "B"};
    block.SetLabels = {"", ""};
    block.DataRows = {{"1.5", " 3 "}};
    return block;
}

TEST(GraphFileWriter, BlockLinesEndWithTheBlockMark) {
    // Numbers are written with a blank on either side, data cells unchanged. Two empty set labels
    // still give a line with one tab.
    EXPECT_EQ(GraphBlockText(SmallBlock("Bars")),
              "Bars\r\n 3 \r\n 0 \r\n 2 \r\nTitle\r\n\r\nCount\r\n 1 \r\n 1 \r\n"
              " 2 \r\nA\tB\r\n\t\r\n1.5\t 3 \r\n..\r\n");
}

TEST(GraphFileWriter, TextsCannotBreakTheBlockStructure) {
    GraphBlock block = SmallBlock("Tab\there\r\nand..");
    block.Title = "..";
    block.PointLabels = {"x\ty", "line\nbreak"};
    const std::string text = GraphBlockText(block);
    // The tab, the carriage return and the line feed each become one blank, hence two blanks
    // before "and".
    EXPECT_EQ(text.substr(0, 16), "Tab here  and..\r");
    EXPECT_NE(text.find("\r\n.. \r\n"), std::string::npos) << "a title of two dots is no block end";
    EXPECT_NE(text.find("\r\nx y\tline break\r\n"), std::string::npos);
    std::size_t ends = 0;
    for (std::size_t at = text.find("\r\n..\r\n"); at != std::string::npos;
         at = text.find("\r\n..\r\n", at + 1))
        ++ends;
    EXPECT_EQ(ends, 1u);
}

TEST(GraphFileWriter, CommitReplacesTheWholeFileAndNothingBefore) {
    TempDir dir;
    const std::string path = dir.Write("user.gph", "Old block\r\n..\r\n");
    GraphFileWriter writer(path);
    writer.Append(SmallBlock("Second"));
    writer.Prepend(SmallBlock("First"));
    // Nothing changes on disk until the run commits its blocks.
    std::string contents;
    ASSERT_TRUE(ReadWholeFile(path, contents));
    EXPECT_EQ(contents, "Old block\r\n..\r\n");
    ASSERT_TRUE(writer.Commit());
    ASSERT_TRUE(ReadWholeFile(path, contents));
    EXPECT_EQ(contents, GraphBlockText(SmallBlock("First")) + GraphBlockText(SmallBlock("Second")));
    // A commit leaves no second file behind in the folder.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"user.gph"});

    GraphFileWriter empty(path);
    ASSERT_TRUE(empty.Commit());
    ASSERT_TRUE(ReadWholeFile(path, contents));
    EXPECT_EQ(contents, "");
}

TEST(GraphFileWriter, AFailedCommitIsReported) {
    TempDir dir;
    GraphFileWriter writer(dir.File("missing-folder/user.gph"));
    writer.Append(SmallBlock("A"));
    const FileResult result = writer.Commit();
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Message.empty());
}

} // namespace
