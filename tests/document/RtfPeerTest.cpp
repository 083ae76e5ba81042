// A real RTF reader (unrtf) reads what the writer writes.
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "DocumentTestUtil.h"
#include "ResultsRtf.h"
#include "base/NumberText.h"
#include "document/PageLayout.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"

namespace {

std::string TempPath() {
    char path[] = "/tmp/orvalis-rtf-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}

// Runs unrtf on the RTF text with one output option; its standard output.
std::string Unrtf(const std::string& rtf, const char* option) {
    const std::string path = TempPath();
    {
        std::ofstream out(path, std::ios::binary);
        out << rtf;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execlp("unrtf", "unrtf", "--nopict", option, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::remove(path.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unrtf " << option;
    return output;
}

QString Number(int n) {
    return QString::fromStdString(NumberToText(n));
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A document of three pages with a table on each, built through the editor
// interface and written out.
std::string ThreePageDocument() {
    QTextDocument document;
    QTextCursor cursor(&document);
    for (int page = 1; page <= 3; ++page) {
        QTextBlockFormat heading;
        if (page > 1) heading.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        if (page == 1)
            cursor.setBlockFormat(heading);
        else
            cursor.insertBlock(heading);
        cursor.insertText(QStringLiteral("Heading of page ") + Number(page));
        cursor.insertBlock(QTextBlockFormat());
        cursor.insertText(QStringLiteral("Caf\u00e9 {braces} and \\backslash"));
        cursor.insertBlock(QTextBlockFormat());
        QTextTable* table = cursor.insertTable(2, 2);
        table->cellAt(0, 0).firstCursorPosition().insertText("Value");
        table->cellAt(0, 1).firstCursorPosition().insertText("Count");
        table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("Yes ") + Number(page));
        table->cellAt(1, 1).firstCursorPosition().insertText(Number(page * 10));
        cursor.setPosition(table->lastPosition() + 1);
        cursor.insertText(QStringLiteral("Footnote ") + Number(page));
    }
    EXPECT_EQ(PageCountByBreaks(document), 3);
    return WriteRtf(document, PageSetup{12240, 15840, 1440, 1440, 1440, 1440, false});
}

TEST(RtfPeer, UnrtfReadsTheTextOfAWrittenMultiPageDocument) {
    const std::string rtf = ThreePageDocument();
    const std::string text = Unrtf(rtf, "--text");
    for (const char* expected : {"Heading of page 1", "Heading of page 2", "Heading of page 3", "Value",
                                 "Count", "Yes 3", "30", "Footnote 3", "{braces} and \\backslash"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // unrtf writes its text in Latin-1.
    EXPECT_NE(text.find("Caf\xe9"), std::string::npos) << text;
    EXPECT_EQ(Count(text, "Heading of page"), 3u);
}

TEST(RtfPeer, UnrtfSeesThePagesAndTablesOfAWrittenDocument) {
    const std::string html = Unrtf(ThreePageDocument(), "--html");
    // unrtf marks a page break with a rule and a table cell with <td>. (It
    // never closes a table before the end of the document, so the paragraphs
    // after the first table land in cells too.)
    EXPECT_EQ(Count(html, "<hr>"), 2u) << html;
    EXPECT_EQ(Count(html, "<td>Count</td>"), 3u) << html;
    for (const char* cell :
         {"<td>Yes 1</td>", "<td>10</td>", "<td>Yes 2</td>", "<td>20</td>", "<td>Yes 3</td>", "<td>30</td>"})
        EXPECT_NE(html.find(cell), std::string::npos) << cell << "\n" << html;
}

TEST(RtfPeer, UnrtfReadsTheResultsDocumentAfterARoundTrip) {
    QTextDocument document;
    ASSERT_TRUE(ReadRtf(ResultsRtf(), document).Ok);
    const std::string html = Unrtf(WriteRtf(document), "--html");
    EXPECT_EQ(Count(html, "<hr>"), 1u) << html;
    for (const char* expected :
         {"Survey 2024", "Frequencies of Q1", "Preliminary", "60.0", "Second page line"})
        EXPECT_NE(html.find(expected), std::string::npos) << expected << "\n" << html;
}

} // namespace
