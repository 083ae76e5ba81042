// Truncated, mutated and random RTF: the reader ends every time, with or
// without an error, and what it read can always be written and read back.
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <random>

#include "DocumentTestUtil.h"
#include "ResultsRtf.h"
#include "base/NumberText.h"
#include "document/PageLayout.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "support/ChildProcess.h"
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

// Reads the document, lays it out on its pages and draws every page into a
// PDF file (in memory), as print and preview do; "<pages> <PDF bytes>".
std::string LaidOutAndPrinted(const std::string& rtf) {
    QTextDocument document;
    const RtfReadResult read = ReadRtf(rtf, document);
    const PagedLayout layout(document, read.page);
    const int pages = layout.PageCount();
    const PageSetup& page = read.page;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QSizeF((page.paperWidth > 0 ? page.paperWidth : 12240) / 1440.0,
                                         (page.paperHeight > 0 ? page.paperHeight : 15840) / 1440.0),
                                  QPageSize::Inch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        const double scale = pdf.resolution() / 1440.0;
        for (int p = 1; p <= pages; ++p) {
            if (p > 1) pdf.newPage();
            painter.save();
            painter.scale(scale, scale);
            layout.DrawPage(painter, p);
            painter.restore();
        }
    }
    return NumberToText(pages) + " " + NumberToText(static_cast<int64_t>(buffer.data().size()));
}

// Lengths far past any page (spacing, indents, heights, widths, cell edges,
// tab stops, margins, paper): a table paragraph with a space after of 2^31
// twips once never finished its layout. Each document is laid out, paged and
// printed in a child process that the clock ends.
TEST(RtfFuzz, LengthsPastAnyPageLayOutAndPrint) {
    const std::string huge = "2147483647";
    std::vector<std::string> documents = {
        "{\\rtf1\\sa2147483647\\trowd\\cellx1000 x\\cell\\row y\\par}",
        "{\\rtf1\\sa40000000\\trowd\\cellx1000 x\\cell\\row y\\par}",
        "{\\rtf1\\sb40000000\\trowd\\cellx1000 x\\cell\\row y\\par}",
    };
    for (const char* word : {"sb",    "sa",    "li",    "ri",     "fi",     "fi-",     "li-",   "sl",
                             "sl-",   "tx",    "trrh",  "trgaph", "trleft", "trleft-", "cellx", "cellx-",
                             "margl", "margr", "margt", "margb",  "paperw", "paperh",  "fs"}) {
        const std::string length = "\\" + std::string(word) + huge;
        documents.push_back("{\\rtf1" + length + "\\trowd\\cellx1000 x\\cell\\row y\\par}");
        documents.push_back("{\\rtf1\\trowd" + length + "\\cellx1000\\cellx2000\\pard\\intbl" + length +
                            " x\\cell\\pard\\intbl z\\cell\\row\\pard" + length + " y\\par}");
    }
    // The largest font at the largest line spacing, in a cell and out of one.
    documents.push_back("{\\rtf1\\fs2147483647\\sl31680\\slmult1\\trowd\\cellx1000\\pard\\intbl x\\cell\\row "
                        "\\pard\\sl31680\\slmult1 y\\par}");
    // A page's text height smaller than an inch, and many spaced paragraphs.
    documents.push_back(
        "{\\rtf1\\paperh1\\margt2147483647\\sa2147483647\\trowd\\cellx1000 x\\cell\\row y\\par}");
    std::string many = "{\\rtf1 ";
    for (int i = 0; i < 20; ++i)
        many +=
            "\\trowd\\cellx1000\\pard\\intbl\\sa40000000\\sb40000000 x\\cell\\row\\pard\\sa40000000 y\\par ";
    documents.push_back(many + "}");
    for (const std::string& rtf : documents) {
        const std::optional<std::string> done = OutputOfChild([&] { return LaidOutAndPrinted(rtf); }, 60);
        ASSERT_TRUE(done.has_value()) << "not laid out and printed in time: " << rtf;
        // Pages a document of its size can fill, each drawn into the file.
        const size_t blank = done->find(' ');
        ASSERT_NE(blank, std::string::npos) << *done;
        const int pages = std::stoi(done->substr(0, blank));
        EXPECT_GE(pages, 1) << rtf;
        EXPECT_LE(pages, 200) << rtf;
        EXPECT_GT(std::stoll(done->substr(blank + 1)), 1000) << rtf;
    }
}

} // namespace
