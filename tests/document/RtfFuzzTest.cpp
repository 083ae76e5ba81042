// Truncated, mutated and random RTF: the reader ends every time, with or
// without an error, and what it read can always be written and read back.
#include <QTextDocument>
#include <gtest/gtest.h>
#include <random>

#include "DocumentTestUtil.h"
#include "ResultsRtf.h"
#include "base/NumberText.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "support/FuzzMutation.h"

namespace {

// Reads the input; whatever came of it must write out as RTF that reads
// without error into the same text.
void ReadAndCheck(const std::string& input, const std::string& what) {
    QTextDocument document;
    ReadRtf(input, document);
    const std::string written = WriteRtf(document);
    QTextDocument again;
    const RtfReadResult result = ReadRtf(written, again);
    ASSERT_TRUE(result.Ok) << what << ": " << result.Message << "\n" << written;
    ASSERT_EQ(again.toPlainText(), document.toPlainText()) << what << "\n" << written;
}

std::vector<std::string> Seeds() {
    return {ResultsRtf(), ReadFixture("word-heading.rtf"), ReadFixture("libreoffice-footnote.rtf"),
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell "
            "\\row "
            "{\\field{\\*\\fldinst ORVFIELD 1 0 0 x}{\\fldrslt y}}{\\*\\bkmkstart b}z\\u8364?\\'e9}"};
}

TEST(RtfFuzz, EveryTruncationOfRealDocuments) {
    for (const std::string& seed : Seeds()) {
        const size_t step = seed.size() > 2000 ? 3 : 1;
        for (size_t length = 0; length <= seed.size(); length += step)
            ReadAndCheck(seed.substr(0, length), "prefix " + NumberToText(length));
    }
}

TEST(RtfFuzz, MutatedDocuments) {
    std::mt19937 random(20240611);
    const std::vector<std::string> seeds = Seeds();
    const char* pieces[] = {
        "{",         "}",           "\\",      "\\'",      "\\u",       "\\*",    "\\par ", "\\cell ",
        "\\row ",    "\\trowd",     "\\cellx", "\\intbl",  "\\page ",   "\\pict", "\\bin",  "\\fldrslt",
        "\\field",   "\\uc0",       "-",       "99999999", "\\pngblip", "\\'zz",  "\\tx",   "\\f",
        "\\fonttbl", "\\bkmkstart", ";",       "\\sect ",  "\\line ",   "\\tab ", "0",      "\x80"};
    for (int iteration = 0; iteration < 1500; ++iteration) {
        const std::string input = MutatedText(seeds[random() % seeds.size()], random, pieces, 8, 16, 64);
        ReadAndCheck(input, "mutation " + NumberToText(iteration));
    }
}

TEST(RtfFuzz, RandomBytesAfterTheHeader) {
    std::mt19937 random(7);
    const std::string alphabet = "{}\\\\\\'*abcdefghijklmnopqrstuvwxyz0123456789- ;\r\n\t";
    for (int iteration = 0; iteration < 1000; ++iteration) {
        std::string input = "{\\rtf1 ";
        const size_t length = random() % 400;
        for (size_t i = 0; i < length; ++i)
            input +=
                random() % 8 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        ReadAndCheck(input, "random " + NumberToText(iteration));
    }
}

// Nested tables cut short, mixed up or nested as deep as a file may ask.
TEST(RtfFuzz, NestedTablesInEveryState) {
    const std::string nested = ReadFixture("nested-table.rtf");
    for (size_t length = 0; length <= nested.size(); ++length)
        ReadAndCheck(nested.substr(0, length), "nested prefix " + NumberToText(length));
    std::mt19937 random(1729);
    const char* pieces[] = {"\\itap2",
                            "\\itap3",
                            "\\itap0",
                            "\\itap99",
                            "\\nestcell ",
                            "\\nestrow ",
                            "{\\*\\nesttableprops\\trowd\\cellx500\\nestrow}",
                            "\\cell ",
                            "\\row ",
                            "\\intbl",
                            "\\pard",
                            "{",
                            "}",
                            "\\trowd",
                            "\\cellx1000",
                            "{\\nonesttables x\\par }",
                            "\\par "};
    for (int iteration = 0; iteration < 800; ++iteration) {
        std::string input = nested;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % input.size();
            if (random() % 3 == 0)
                input.erase(at, 1 + random() % 24);
            else
                input.insert(at, pieces[random() % std::size(pieces)]);
        }
        ReadAndCheck(input, "nested mutation " + NumberToText(iteration));
    }
    // Sixteen tables deep and more, each level a row of two cells.
    std::string deep = "{\\rtf1 ";
    for (int depth = 24; depth >= 2; --depth) {
        const std::string itap = "\\pard\\intbl\\itap" + NumberToText(depth) + " ";
        deep += itap + "a\\nestcell " + itap + "b\\nestcell " + itap +
                "{\\*\\nesttableprops\\trowd\\cellx900\\cellx1800\\nestrow}";
    }
    ReadAndCheck(deep + "\\pard\\intbl top\\cell \\row }", "deep nesting");
}

TEST(RtfFuzz, HugeNumbersAndDeepTablesStayBounded) {
    std::string wide = "{\\rtf1 \\trowd";
    for (int i = 1; i <= 2000; ++i)
        wide += "\\cellx" + NumberToText(i * 7);
    wide += "\\pard\\intbl a\\cell b\\cell \\row ";
    for (int r = 0; r < 50; ++r) {
        wide += "\\trowd";
        for (int i = 1; i <= 300; ++i)
            wide += "\\cellx" + NumberToText(i * 13 + r);
        wide += "\\pard\\intbl x\\cell \\row ";
    }
    ReadAndCheck(wide + "}", "wide tables");
    ReadAndCheck(
        "{\\rtf1 \\paperw2147483647\\fs2147483647 \\trowd\\trgaph-5\\cellx-2147483648\\pard\\intbl"
        " x\\cell \\row {\\pict\\pngblip\\picwgoal2147483647\\picscalex2147483647 89504e47}\\u-2147483648?"
        "\\uc2147483647 x}",
        "extreme numbers");
}

} // namespace
