// The two readers of RTF, the document layer (what the results window shows)
// and the heading templates (what the results writer measures), fed the same
// documents: they show the same text and pass over the same destinations.

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/output/HeadingTemplates.h"
#include "base/RtfLexer.h"
#include "document/QtText.h"
#include "document/RtfReader.h"

namespace {

// The text the document layer shows, as the heading templates give it:
// Windows-1252, paragraphs ended by line feeds. Pictures show no text there.
std::string ReaderText(std::string_view rtf) {
    QTextDocument document;
    const RtfReadResult result = ReadRtf(rtf, document);
    EXPECT_TRUE(result.Ok) << result.Message << "\n" << rtf;
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) text += u'\n';
        text += block.text();
    }
    text.remove(QChar::ObjectReplacementCharacter);
    return ToCp1252(text);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Spans of the groups the lexer passes over, last first.
std::vector<std::pair<size_t, size_t>> SkippedGroups(std::string_view rtf) {
    std::vector<std::pair<size_t, size_t>> spans;
    RtfLexer lexer(rtf);
    for (RtfToken t = lexer.Next(); t.kind != RtfTokenKind::End; t = lexer.Next())
        if (t.kind == RtfTokenKind::SkippedGroup) spans.emplace_back(t.begin, t.end);
    std::reverse(spans.begin(), spans.end());
    return spans;
}

} // namespace

TEST(RtfReadersAgree, OnEveryDestinationPassedOver) {
    for (std::string_view name : SkippedRtfDestinations()) {
        const std::string rtf = "{\\rtf1\\ansi A{\\" + std::string(name) +
                                "1 hidden {\\b nested} text}{\\*\\" + std::string(name) + " starred}B\\par}";
        EXPECT_EQ(RtfPlainText(rtf), "AB\n") << name;
        EXPECT_EQ(ReaderText(rtf), "AB\n") << name;
    }
}

TEST(RtfReadersAgree, OnWhatShowsAndWhatDoesNot) {
    const std::string bodies[] = {
        "caf\\'e9 \\u8364\\'80 \\uc2\\u8212\\'97\\'97 x\\par",
        "{\\*\\unknowndest hidden {nested} text}shown\\par",
        "{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}} of 5\\par",
        "a{\\bkmkstart name}b{\\*\\bkmkstart p1}{\\*\\bkmkend p1}c\\par",
        "a{\\pict\\wmetafile8 0100}{\\*\\shppict{\\pict\\wmetafile8 00}}{\\nonshppict{\\pict 00}}b\\par",
        "{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result R}}\\par",
        "{\\shp{\\*\\shpinst{\\sp{\\sn x}{\\sv 1}}}{\\shprslt{\\*\\do 1}}}after\\par",
        "\\pard\\qc\\b (HEADING)\\b0\\par\\pard\\ql\\tx9072 (TITLE)\\tab (Page ##)\\par",
        "\\{braces\\} and \\\\ \\ldblquote q\\rdblquote \\emdash\\par",
    };
    for (const std::string& body : bodies) {
        const std::string rtf =
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0"
            "\\blue0;}{\\info{\\title Hidden}}\\deftab720 " +
            body + "}";
        const std::string shown = RtfPlainText(rtf);
        EXPECT_EQ(ReaderText(rtf), shown) << body;
        EXPECT_EQ(shown.find("hidden"), std::string::npos) << body;
        EXPECT_EQ(shown.find("Hidden"), std::string::npos) << body;
        EXPECT_EQ(shown.find("Arial"), std::string::npos) << body;
    }
}

// The shipped templates and templates saved by word processors.
TEST(RtfReadersAgree, OnTheTemplateFiles) {
    const std::string files[] = {
        std::string(ORVALIS_SHARE_DIR) + "/Heading.rtf",
        std::string(ORVALIS_SHARE_DIR) + "/Footnote.rtf",
        std::string(ORVALIS_FIXTURES) + "/rtf/word-heading.rtf",
        std::string(ORVALIS_FIXTURES) + "/rtf/libreoffice-footnote.rtf",
    };
    for (const std::string& file : files) {
        const std::string rtf = ReadFile(file);
        const std::string shown = RtfPlainText(rtf);
        EXPECT_TRUE(shown.find("(HEADING)") != std::string::npos ||
                    shown.find("(FOOTNOTE)") != std::string::npos)
            << file << ": " << shown;
        EXPECT_EQ(ReaderText(rtf), shown) << file;

        // Cutting out every group the lexer passes over changes what neither
        // reader shows: both pass over the same destinations.
        const auto skipped = SkippedGroups(rtf);
        EXPECT_FALSE(skipped.empty()) << file;
        std::string cut = rtf;
        for (const auto& [begin, end] : skipped)
            cut.erase(begin, end - begin);
        EXPECT_EQ(RtfPlainText(cut), shown) << file;
        EXPECT_EQ(ReaderText(cut), shown) << file;
    }
}
