#include "utilities/datafiles/CurrencyConversion.h"

#include <cstring>
#include <gtest/gtest.h>

#include "DataFilesFixture.h"
#include "base/Paths.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

TEST(CurrencyConversion, CurrencyTextToNumbers) {
    const struct {
        const char* field;
        size_t width;
        bool cents;
        const char* text;
        bool failed, changed;
    } cases[] = {
        {"  $1,250", 8, true, " 1250.00", false, false},
        {"   (300)", 8, true, " -300.00", false, false},
        {"  \x80"
         "12.5",
         8, true, "   12.50", false, false}, // the euro sign
        {"   .5", 5, true, "  .50", false, false},
        {"    2.5M", 8, true, "    2.5M", true, false}, // 2500000.00 needs 10 columns
        {"      5K", 8, true, " 5000.00", false, true},
        {"     5mm", 10, false, "   5000000", false, true},
        {"  1.2BIL", 10, false, "1200000000", false, true},
        {"      7B", 10, false, "7000000000", false, true},
        {"$1,250.60", 10, false, "      1251", false, false},
        {"     N/A", 8, true, "        ", false, true},
        {" unknown", 8, true, "        ", false, true},
        {"see comment", 11, true, "           ", false, true},
        {"    zero", 8, true, "     .00", false, true},
        {"    none", 6, false, "     0", false, true},
        {"     50%", 8, false, "      50", false, true},
        {"   12abc", 8, true, "   12abc", true, false},
        {"   5K-6K", 8, true, "   5K-6K", true, false},
        // A letter that is a multiplier somewhere in a word is no amount.
        {" MISSING", 8, true, " MISSING", true, false},
        {"     TBD", 8, true, "     TBD", true, false},
        {"        ", 8, true, "        ", false, false},
        {"  $     ", 8, true, "        ", false, false},
        {"   12.50", 2, true, "   12.50", true, false}, // no room for two decimals
    };
    for (const auto& c : cases) {
        const CurrencyField f = CurrencyToNumber(c.field, c.width, c.cents, "$");
        EXPECT_EQ(f.Text, c.text) << c.field;
        EXPECT_EQ(f.Failed, c.failed) << c.field;
        EXPECT_EQ(f.WordChanged, c.changed) << c.field;
        if (!f.Failed) {
            EXPECT_EQ(f.Text.size(), c.width) << c.field;
        }
    }
    // The symbol of the settings is taken away too, whatever its case.
    EXPECT_EQ(CurrencyToNumber("  EUR 40", 8, false, "eur").Text, "      40");
    EXPECT_EQ(PurifyCurrency(" ( 1,000 ) ", ""), "-1000");
    EXPECT_EQ(PurifyCurrency("(0)", ""), "0");
}

TEST(CurrencyConversion, NumbersToCurrencyText) {
    const struct {
        const char* field;
        size_t width;
        bool cents;
        const char* symbol;
        const char* text;
        bool failed;
    } cases[] = {
        {"    1234.5", 12, true, "$", "$ 1,234.50  ", false},
        {"       -20", 12, true, "$", "-$ 20.00    ", false},
        {"        .5", 10, true, "$", "$ .50     ", false},
        {"         0", 10, true, "$", "$ .00     ", false},
        {"   1234567", 10, false, "$", "$1,234,567", false}, // exactly full: no blank
        {"  12345678", 10, false, "$", "  12345678", true},  // does not fit: kept
        {"    1249.5", 8, false, "$", "$ 1,250 ", false},
        {"          ", 6, true, "$", "      ", false},
        {"    $     ", 6, true, "$", "      ", false},
        {"       300", 8, false, "", " 300    ", false},
    };
    for (const auto& c : cases) {
        const CurrencyField f = NumberToCurrency(c.field, c.width, c.cents, c.symbol);
        EXPECT_EQ(f.Text, c.text) << c.field;
        EXPECT_EQ(f.Failed, c.failed) << c.field;
        EXPECT_FALSE(f.WordChanged);
    }
}

TEST(CurrencyConversion, StudyConvertedInPlaceWithItsFilesKept) {
    TempDir dir;
    // ID N2 at 1, PAY A8 at 3, NOTE A4 at 11.
    auto cb = MakeCodebook({{"ID", "N2", 1}, {"PAY", "A8", 3}, {"NOTE", "A4", 11}});
    dir.Write("s.cod", CodebookFileText(*cb));
    const std::string source =
        dir.Write("s.dat", Lines({" 1  $1,250abcd", " 2   (300)", "12   12abc", " 3      5K", " 4"}));
    TaskControl control;
    CurrencyRequest request;
    request.Variables = {2};
    request.CurrencySymbol = "$";
    request.SourceData = source;
    request.NewCodebookPath = dir.File("s.cod");
    request.NewDataPath = dir.File("s.dat");
    request.Today = "12-31-2008";
    CurrencyOutcome out = ConvertCurrency(*cb, request, control);
    ASSERT_TRUE(out.Ok) << out.Message;
    EXPECT_EQ(out.Records, 5);
    EXPECT_EQ(
        ReadLines(dir.File("s.dat")),
        (std::vector<std::string>{" 1 1250.00abcd", " 2 -300.00", "12   12abc", " 3 5000.00", " 4        "}));
    EXPECT_EQ(out.NewCodebook->VarFormats[2], "N8.2");
    EXPECT_EQ(out.NewCodebook->VarFormats[3], "A4");
    EXPECT_EQ(out.Report, "Error: Record 3 Variable 2 - Unable to convert:    12abc\r\n\r\n"
                          "\r\nListing of Changes\r\n------------------\r\n"
                          "Record 4 Variable 2 -       5K converted to 5000.00\r\n\r\n");
    // The originals are kept under their dated names; the new codebook is read back.
    EXPECT_EQ(ReadText(dir.File("s-Deleted-12-31-2008.dat")).substr(0, 16), " 1  $1,250abcd\r\n");
    CodebookTables reread;
    std::string message;
    ASSERT_TRUE(LoadCodebook(dir.File("s.cod"), reread, message)) << message;
    EXPECT_EQ(reread.VarFormats[2], "N8.2");
    ASSERT_TRUE(PathExists(dir.File("s-Deleted-12-31-2008.cod")));

    // A second conversion the same day keeps the first copies, and back to
    // currency text whole amounts.
    request.ToNumbers = false;
    request.Cents = false;
    out = ConvertCurrency(reread, request, control);
    ASSERT_TRUE(out.Ok) << out.Message;
    EXPECT_EQ(ReadLines(dir.File("s.dat"))[0], " 1$ 1,250 abcd");
    EXPECT_EQ(ReadLines(dir.File("s.dat"))[1], " 2-$ 300  ");
    EXPECT_EQ(out.NewCodebook->VarFormats[2], "A8");
    EXPECT_TRUE(out.Report.empty());
    EXPECT_EQ(ReadText(dir.File("s-Deleted-12-31-2008.dat")).substr(0, 16), " 1  $1,250abcd\r\n");
}

// The new codebook and data file replace the study's together, after the
// old ones are kept: when the new data cannot be written whole, the study
// stays where it was and no kept copy is left.
TEST(CurrencyConversion, AFailedReplacementLeavesTheStudyAndNoCopies) {
    TempDir dir;
    auto cb = MakeCodebook({{"ID", "N2", 1}, {"PAY", "A8", 3}});
    const std::string codebook = dir.Write("s.cod", CodebookFileText(*cb));
    std::vector<std::string> lines(400, " 1  $1,250");
    const std::string data = Lines(lines);
    dir.Write("s.dat", data);
    const std::string codebookText = ReadText(codebook);
    TaskControl control;
    CurrencyRequest request;
    request.Variables = {2};
    request.CurrencySymbol = "$";
    request.SourceData = dir.File("s.dat");
    request.NewCodebookPath = codebook;
    request.NewDataPath = dir.File("s.dat");
    request.Today = "12-31-2008";
    CurrencyOutcome out;
    {
        FileSizeLimit limit(1024);
        out = ConvertCurrency(*cb, request, control);
    }
    EXPECT_FALSE(out.Ok);
    EXPECT_NE(out.Message.find(std::strerror(EFBIG)), std::string::npos) << out.Message;
    EXPECT_EQ(ReadText(dir.File("s.dat")), data);
    EXPECT_EQ(ReadText(codebook), codebookText);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"s.cod", "s.dat"}));
}

TEST(CurrencyConversion, NothingSelectedOrUnreadableChangesNothing) {
    TempDir dir;
    auto cb = MakeCodebook({{"ID", "N2", 1}, {"PAY", "A8", 3}});
    const std::string data = Lines({" 1  $1,250"});
    dir.Write("s.dat", data);
    TaskControl control;
    CurrencyRequest request;
    request.SourceData = dir.File("s.dat");
    request.NewCodebookPath = dir.File("s.cod");
    request.NewDataPath = dir.File("s.dat");
    request.Today = "12-31-2008";
    CurrencyOutcome out = ConvertCurrency(*cb, request, control);
    EXPECT_FALSE(out.Ok);
    EXPECT_EQ(out.Message, "Select a variable.");
    request.Variables = {2};
    request.SourceData = dir.File("missing.dat");
    out = ConvertCurrency(*cb, request, control);
    EXPECT_FALSE(out.Ok);
    EXPECT_FALSE(out.Message.empty());
    EXPECT_EQ(ReadText(dir.File("s.dat")), data);
    EXPECT_FALSE(PathExists(dir.File("s.cod")));
}

} // namespace
