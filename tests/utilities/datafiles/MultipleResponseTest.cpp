/*
 * Checks the turning of option variables, one per possible answer, into item numbers. MakeMrGroup
 * names a group and its labels from the codebook, and ConvertMultipleResponse rewrites the data
 * and codebook with the options of the group replaced by items. The records are given as text and
 * the output is compared column by column, so the tests also fix the new layout, in which gaps
 * between variables are closed. The last test converts files onto themselves and checks that the
 * originals stay under dated names.
 */
#include "utilities/datafiles/MultipleResponse.h"

#include <gtest/gtest.h>

#include "DataFilesFixture.h"
#include "base/Paths.h"
#include "support/TempDir.h"

namespace {

// ID (N2 at 1), three options A1 at 4, 5, 6 (a gap before them), SEX (A1 at 8).
std::unique_ptr<CodebookTables> Survey() {
    return MakeCodebook({{"ID", "N2", 1},
                         {"TV", "A1", 4, "Watches TV"},
                         {"RADIO", "A1", 5},
                         {"WEB", "A1", 6},
                         {"SEX", "A1", 8}});
}

TEST(MultipleResponse, GroupsTakeTheirDefaults) {
    auto cb = Survey();
    // WEB, variable 4, now has neither a name nor a label text, which brings out the last
    // fallback.
    cb->VarNames[4].clear();
    const MrGroup group = MakeMrGroup(*cb, {2, 3, 4}, 1);
    EXPECT_EQ(group.Name, "MR_Group_A");
    EXPECT_EQ(group.Label, "Multiple Response Group A: V2 - V4");
    // A label is the option's own text if it has one, as TV does, else its name, else "No Value
    // Label". The numbers count the options within the group, not the variables.
    EXPECT_EQ(group.ValueLabels, "1=Watches TV\r\n2=RADIO\r\n3=No Value Label\r\n");
    // The last argument picks the letter, 1 for A and 2 for B, and a group of one is still shown
    // as a range.
    EXPECT_EQ(MakeMrGroup(*cb, {5}, 2).Label, "Multiple Response Group B: V5 - V5");
}

TEST(MultipleResponse, ChosenOptionsBecomeItemNumbers) {
    TempDir dir;
    auto cb = Survey();
    // Record 2 is short: its missing fields come out blank, not shifted.
    const std::string source = dir.Write("s.dat", Lines({" 1 1 1 M", " 2  Y", " 3 11  F"}));
    MrGroup group = MakeMrGroup(*cb, {2, 3, 4}, 1);
    TaskControl control;
    MrOutcome out = ConvertMultipleResponse(*cb, {group}, source, dir.File("n"), dir.File("n.dat"),
                                            "12-15-2026", control);
    ASSERT_TRUE(out.Ok) << out.Message;
    // In " 1 1 1 M" options 1 and 3 hold the code 1, so the items are "1", blank and "3". In the
    // second record Y is not the code, so no item is set. The gaps in columns 3 and 7 are gone.
    EXPECT_EQ(ReadLines(dir.File("n.dat")), (std::vector<std::string>{" 11 3M", " 2    ", " 312 F"}));
    const CodebookTables& n = *out.NewCodebook;
    EXPECT_EQ(n.VarNames[2], "MR_Group_A_1");
    EXPECT_EQ(n.VarNames[4], "MR_Group_A_3");
    EXPECT_EQ(n.VarFormats[3], "N1");
    EXPECT_EQ(n.VarStartColumns[3], 4);
    EXPECT_EQ(n.VarStartColumns[5], 6);
    // The line breaks of ValueLabels become "^^" in the codebook's response text.
    EXPECT_EQ(n.VarResponses[2], "1=Watches TV^^2=RADIO^^3=WEB^^");
    EXPECT_TRUE(out.KeptCopies.empty());

    // Another code counts, with blanks around it.
    group.Code = "Y";
    out = ConvertMultipleResponse(*cb, {group}, source, dir.File("y"), dir.File("y.dat"), "12-15-2026",
                                  control);
    ASSERT_TRUE(out.Ok);
    // RADIO is the second option, so its Y becomes a 2 in the second item column.
    EXPECT_EQ(ReadLines(dir.File("y.dat"))[1], " 2 2  ");
}

// With twelve options an item number can have two digits, so each item takes two columns and a
// record grows from 12 to 24.
TEST(MultipleResponse, TenOrMoreItemsTakeTwoColumns) {
    TempDir dir;
    std::vector<FixtureVariable> vars;
    std::vector<int> all;
    for (int i = 1; i <= 12; ++i) {
        vars.push_back({"O" + std::to_string(i), "N1", i});
        all.push_back(i);
    }
    auto cb = MakeCodebook(vars);
    const std::string source = dir.Write("s.dat", Lines({"001000000010"}));
    TaskControl control;
    MrOutcome out = ConvertMultipleResponse(*cb, {MakeMrGroup(*cb, all, 1)}, source, dir.File("n"),
                                            dir.File("n.dat"), "12-15-2026", control);
    ASSERT_TRUE(out.Ok) << out.Message;
    // Option 3 fills columns 5-6 as " 3" and option 11 fills columns 21-22, with blanks for the
    // options that hold 0.
    EXPECT_EQ(ReadLines(dir.File("n.dat"))[0], std::string(5, ' ') + "3" + std::string(14, ' ') + "11  ");
    EXPECT_EQ(out.NewCodebook->VarFormats[1], "N2");
}

TEST(MultipleResponse, InPlaceConversionsKeepEveryOriginal) {
    TempDir dir;
    auto cb = Survey();
    std::string codebookText = CodebookFileText(*cb);
    dir.Write("s.cod", codebookText);
    const std::string original = Lines({" 1 1 1 M"});
    const std::string source = dir.Write("s.dat", original);
    TaskControl control;
    const MrGroup group = MakeMrGroup(*cb, {2, 3, 4}, 1);
    // The new names are those of the input, so the old data and codebook have to be put aside
    // before they are replaced.
    MrOutcome out = ConvertMultipleResponse(*cb, {group}, source, dir.File("s"), dir.File("s.dat"),
                                            "12-15-2026", control);
    ASSERT_TRUE(out.Ok) << out.Message;
    EXPECT_EQ(out.KeptCopies, (std::vector<std::string>{dir.File("s-Deleted-12-15-2026.dat"),
                                                        dir.File("s-Deleted-12-15-2026.cod")}));
    EXPECT_EQ(ReadText(dir.File("s-Deleted-12-15-2026.dat")), original);
    // A second conversion the same day keeps the first copy too.
    out = ConvertMultipleResponse(*out.NewCodebook, {}, source, dir.File("s"), dir.File("s.dat"),
                                  "12-15-2026", control);
    ASSERT_TRUE(out.Ok) << out.Message;
    EXPECT_EQ(ReadText(dir.File("s-Deleted-12-15-2026.dat")), original);
    // The dated name is taken by now, so the second copy gets "-2" before its extension.
    EXPECT_TRUE(PathExists(dir.File("s-Deleted-12-15-2026-2.dat")));
}

} // namespace
