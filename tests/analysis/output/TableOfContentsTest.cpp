/*
 * Checks how the table of contents grows from a plain text list into an RTF document, both kept in
 * the project folder and named after the login name. AppendTOCEntry adds lines of caption, tab and
 * page number to the list; BuildTableOfContents reads the list and writes the document anew, using
 * the preamble from InitResultsWriter. Most tests write the list directly, to control each line,
 * and compare the part of the document after the entry tab stop. The rest cover a missing list and
 * login names that cannot be part of a file name, where neither file may be touched.
 */
#include "analysis/output/ResultsWriter.h"

#include <gtest/gtest.h>

#include "WriterFixture.h"
#include "analysis/output/TextMeasuring.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "support/TempDir.h"

namespace {

class TableOfContents : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        Settings().ProjectPath = project.Path();
        SettingsFile().LoginName = "Tester";
        // Project folder and login name are set first, and InitResultsWriter follows because the
        // document begins with the preamble it makes.
        NewWriter();
        Writer().InitResultsWriter();
    }
    std::string ReadFile(const std::string& path) {
        std::string contents;
        EXPECT_TRUE(ReadWholeFile(path, contents)) << path;
        return contents;
    }
    std::string Build(const std::string& list) {
        // Must be the name that the login name in SetUp leads to, or BuildTableOfContents would
        // find no list.
        project.Write("Tester-TOC", list);
        EXPECT_TRUE(Writer().BuildTableOfContents());
        return ReadFile(Writer().TableOfContentsPath());
    }
    // The document from the start of the entries on.
    static std::string Entries(const std::string& document) {
        // The title has a centred stop at 4115, so the first right-aligned stop at 8950 is the one
        // for the entries. What follows it still begins with the twelve filler stops, which the
        // callers have to expect.
        const std::string marker = "\\tqr\\tx8950 ";
        const size_t at = document.find(marker);
        return at == std::string::npos ? std::string() : document.substr(at + marker.size());
    }
    TempDir project;
};

TEST_F(TableOfContents, ListAndDocumentAreNamedAfterTheUser) {
    EXPECT_EQ(Writer().TableOfContentsListPath(), JoinPath(project.Path(), "Tester-TOC"));
    EXPECT_EQ(Writer().TableOfContentsPath(), JoinPath(project.Path(), "Tester-TOC.rtf"));
}

TEST_F(TableOfContents, AppendStartsTheListAndAddsEachLine) {
    ASSERT_TRUE(Writer().AppendTOCEntry("Frequencies: AGE\t 3"));
    EXPECT_EQ(ReadFile(Writer().TableOfContentsListPath()),
              "Table of Contents\r\n\r\nFrequencies: AGE\t 3\r\n");
    // The title and the empty line are written only when the list is started. One call may carry
    // several lines, split by \r\n; the ending of the last one is added.
    ASSERT_TRUE(Writer().AppendTOCEntry("Crosstabs: A by B\t 4\r\nCrosstabs: A by C\t 6"));
    EXPECT_EQ(ReadFile(Writer().TableOfContentsListPath()),
              "Table of Contents\r\n\r\nFrequencies: AGE\t 3\r\n"
              "Crosstabs: A by B\t 4\r\nCrosstabs: A by C\t 6\r\n");
}

TEST_F(TableOfContents, DocumentHasTheTitleAndEntriesAtARightTab) {
    // PrintableWidth 12240 - 1440 - 1080 - 50 = 9670: title stop at 4835 - 720,
    // entry stop at 9670 - 720.
    const std::string document = Build("Table of Contents\r\n\r\n");
    // The preamble is used as it is, without the codes PageSetupRTF would put in. The title is set
    // in 15 points (\fs30) and the entries in 10 (\fs20).
    const std::string expectedStart =
        State().RTFPreamble +
        "\\plain \\f0\\fs30 \\pard \\tqc\\tx4115 \\tx12440 \\tx12540 \\tx12640 \\tx12740 "
        "\\tx12840 \\tx12940 \\tx13040 \\tx13140 \\tx13240 \\tx13340 \\tx13440 \\tx13540 "
        "\\tab \\ul Table of Contents\\ulnone \\par \\par \\par "
        "\\plain \\f0\\fs20 \\pard \\tqr\\tx8950 ";
    EXPECT_EQ(document.substr(0, expectedStart.size()), expectedStart);
    // A list without entries still gives a complete document: the stops, then the closing brace.
    EXPECT_EQ(Entries(document),
              "\\tx12440 \\tx12540 \\tx12640 \\tx12740 \\tx12840 \\tx12940 \\tx13040 \\tx13140 "
              "\\tx13240 \\tx13340 \\tx13440 \\tx13540 }\r\n");
    EXPECT_TRUE(Balanced(document));
}

TEST_F(TableOfContents, ListLines) {
    struct Case {
        std::string line;
        std::string entry; // what the document holds for it
    };
    // A line becomes an entry only if something follows its first tab; otherwise it is left out
    // without an error. The page runs up to a second tab, and blanks before it are dropped. Braces
    // and backslashes in the caption are escaped, as they would otherwise act as RTF, and the byte
    // E9 is written as \'e9.
    const Case cases[] = {
        {"Frequencies: AGE\t 3", "Frequencies: AGE\\tab 3\\par "},
        {"No tab here", ""},
        {"Tab at the end\t", ""},
        {"Second tab\t 7\tignored", "Second tab\\tab 7\\par "},
        {"Padded\t   12", "Padded\\tab 12\\par "},
        {"Long batch\t 40000", "Long batch\\tab 40000\\par "}, // past 32767
        {"Braces {x} and \\ back\t 2", "Braces \\{x\\} and \\\\ back\\tab 2\\par "},
        {"caf\xe9\t 5", "caf\\'e9\\tab 5\\par "},
    };
    const std::string stops =
        "\\tx12440 \\tx12540 \\tx12640 \\tx12740 \\tx12840 \\tx12940 \\tx13040 \\tx13140 "
        "\\tx13240 \\tx13340 \\tx13440 \\tx13540 ";
    for (const auto& c : cases) {
        // The two opening lines of the list are part of every case and must leave nothing among
        // the entries.
        const std::string document = Build("Table of Contents\r\n\r\n" + c.line + "\r\n");
        EXPECT_EQ(Entries(document), stops + c.entry + "}\r\n") << c.line;
    }
}

TEST_F(TableOfContents, AWideCaptionWrapsAndOnlyItsLastLineCarriesThePage) {
    // Wrapped to 9670 - 1440 = 8230 twips: 78 characters a line.
    std::string caption;
    // Ten words of six characters and ten of seven, blanks included, make 130 characters, which
    // need two lines of 78.
    for (int i = 0; i < 20; ++i)
        caption += "word" + std::to_string(i) + " ";
    const std::string document = Build("Table of Contents\r\n\r\n" + caption + "\t 9\r\n");
    const std::string entries = Entries(document);
    WrappedLineArray lines;
    // The expected lines come from the same wrapping routine, with the font size and width of the
    // entries. They are counted from 1.
    const int count = Writer().WrapLabel(caption, 10.0f, 8230, lines);
    ASSERT_EQ(count, 2);
    EXPECT_NE(entries.find(lines[1] + "\\par " + lines[2] + "\\tab 9\\par }"), std::string::npos) << entries;
    EXPECT_EQ(Count(entries, "\\tab "), 1);
}

TEST_F(TableOfContents, ManyEntriesAndLargePageNumbers) {
    std::string list = "Table of Contents\r\n\r\n";
    // The pages run from 30010 to 45000 and pass 32767 at entry 277 (32770), so both a long list
    // and numbers too large for 16 bits are covered.
    for (int i = 1; i <= 1500; ++i)
        list += "Table " + std::to_string(i) + "\t " + std::to_string(30000 + 10 * i) + "\r\n";
    const std::string document = Build(list);
    EXPECT_EQ(Count(document, "\\tab "), 1500 + 1); // the title's tab and one an entry
    EXPECT_NE(document.find("Table 1\\tab 30010\\par "), std::string::npos);
    EXPECT_NE(document.find("Table 1500\\tab 45000\\par }"), std::string::npos);
}

TEST_F(TableOfContents, NoListShowsTheMessageAndLeavesTheDocument) {
    // An earlier document is put in place to show that a build without a list does not empty or
    // replace it.
    const std::string earlier = project.Write("Tester-TOC.rtf", "{\\rtf1 earlier}");
    EXPECT_FALSE(Writer().BuildTableOfContents());
    ASSERT_EQ(platform.messages.Shown().size(), 1u);
    EXPECT_EQ(platform.messages.Last().text, "Table of Contents file does not exist.");
    EXPECT_EQ(platform.messages.Last().title, "Error");
    EXPECT_EQ(platform.messages.Last().style, 16);
    EXPECT_EQ(ReadFile(earlier), "{\\rtf1 earlier}");
}

// A login name is typed by the user; one that is no safe file name must not
// lead the list or the document out of the project folder.
TEST_F(TableOfContents, ALoginNameThatIsNoFileNameWritesNothing) {
    for (const std::string name : {"../escape", "a/b", "..", ""}) {
        SettingsFile().LoginName = name;
        // The changed login name is followed by a new writer, as in SetUp, before the paths are
        // asked for.
        NewWriter();
        EXPECT_EQ(Writer().TableOfContentsListPath(), "") << name;
        EXPECT_EQ(Writer().TableOfContentsPath(), "") << name;
        // Cleared for each name, so that an error left by the one before cannot satisfy the checks
        // below.
        Errors() = ErrorChannel{};
        const FileResult appended = Writer().AppendTOCEntry("Frequencies: AGE\t 3");
        EXPECT_FALSE(appended) << name;
        // The two calls report the same message in different ways: AppendTOCEntry returns it in
        // its result, BuildTableOfContents puts it in the error channel. Neither shows a message
        // box.
        EXPECT_EQ(appended.Message, "The login name cannot be used in a file name.");
        EXPECT_FALSE(Writer().BuildTableOfContents()) << name;
        EXPECT_EQ(Errors().ErrorFlag, -1) << name;
        EXPECT_EQ(Errors().ErrorMessage, "The login name cannot be used in a file name.") << name;
    }
    // Looked at after all four names, so one file written for any of them would be found.
    EXPECT_TRUE(project.Entries().empty());
    EXPECT_TRUE(platform.messages.Shown().empty());
}

TEST_F(TableOfContents, AppendThenBuild) {
    ASSERT_TRUE(Writer().AppendTOCEntry("Means: INCOME by REGION\t 1"));
    ASSERT_TRUE(Writer().AppendTOCEntry("Regression: INCOME\t 3"));
    ASSERT_TRUE(Writer().BuildTableOfContents());
    const std::string entries = Entries(ReadFile(Writer().TableOfContentsPath()));
    // The blank before each page number in the list is gone here, and the group closes right after
    // the last \par.
    EXPECT_NE(entries.find("Means: INCOME by REGION\\tab 1\\par Regression: INCOME\\tab 3\\par }"),
              std::string::npos)
        << entries;
}

} // namespace
