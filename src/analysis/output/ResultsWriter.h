#pragma once
// The results writer: the page model every statistical procedure keeps while
// it writes its RTF results document, and the pieces of RTF it is made of.
// Positions are twips (1440 an inch) from the top edge of the paper; the
// writer lays text out without a printer, measuring through the platform's
// text measurer. The paper-saving flag (pages run on without breaks) is the
// run's EcologyFlag in PrintRun(), where the print options put it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/SafeFile.h"

inline constexpr int kTabStopsSize = 15;     // entries 0..14
inline constexpr int kWrappedLinesSize = 26; // entries 0..25, lines in 1..25
using TabPositionArray = std::array<int32_t, kTabStopsSize>;
using TabAlignmentArray = std::array<std::string, kTabStopsSize>;
using WrappedLineArray = std::array<std::string, kWrappedLinesSize>;

// The font the printer side of the document layer prints with.
struct PrinterFontSpec {
    std::string Name;
    float Size = 0.0f;
    bool Bold = false;
    bool Underline = false;
    bool Italic = false;
    bool Strikethrough = false;
};

struct ResultsWriterState {
    // The results file of the procedure being run (shown by the results window).
    std::string OutputPath;
    // Where every writer routine prints: the file opened by OpenResultsFile,
    // or, while none is open, the Output text.
    std::unique_ptr<SafeFileWriter> OutputFile;
    std::string Output;
    FileResult OutputStatus; // the first write failure of the open file

    int32_t PageNumber = 1;
    int32_t PagePosition = 0; // next line, from the top edge of the paper
    int32_t PageBottom = 0;   // lowest position for text
    int32_t LineHeight = 0;
    int32_t MeasuredLineHeight = 0;
    int32_t PrintableWidth = 0;
    // An empty document in the results font, less its closing "}".
    std::string RTFPreamble;

    // Heading and footnote blocks (HeadingTemplates.h).
    std::string HeadingTemplateRTF;
    std::string TitleTemplateRTF;
    std::string FootnoteTemplateRTF;
    std::string PageHeadingRTF;
    std::string FootnoteRTF;
    int32_t HeadingHeight = 0;
    int32_t FootnoteHeight = 0; // 0: the procedure has no footnote

    // The procedure's title with its "(#)" filled in; each new page's heading.
    std::string ExpandedTitle;

    TabPositionArray TabPositions{};
    TabAlignmentArray TabAlignments; // "l", "c" or "r"
    WrappedLineArray WrappedLines;

    PrinterFontSpec PrinterFont;
};

// The program-wide results writer.
ResultsWriterState& ResultsWriter();
// A fresh writer (tests); an open results file is abandoned.
void ResetResultsWriter();

// Opens `path` for the writer's output, replacing the file when the writer
// closes it (the old file stays whole until then). After a failure the
// output is dropped until CloseResultsFile, which reports the failure again.
FileResult OpenResultsFile(const std::string& path);
// Prints without a line end to the open results file, or to Output.
void PrintResults(std::string_view text);
// Puts the written file in place; reports the first failure of the file.
FileResult CloseResultsFile();

// Measures the line height and builds RTFPreamble for the results font.
void InitResultsWriter();
// The preamble with the page size, the margins (written left, top, right,
// bottom) and, for a page wider than high, the landscape code.
std::string PageSetupRTF(double leftMargin, double rightMargin, double topMargin, double bottomMargin);
// "\plain \f0\fs" and a font size in half points (rounded to a whole number:
// RTF takes no fractions) and " ".
std::string BodyFontRTF(double halfPoints);

void EndLine();     // "\par ", PagePosition += LineHeight
void EndTextLine(); // "\par ", PagePosition += MeasuredLineHeight
void EndTableRow(); // "\intbl \row\pard ", PagePosition += MeasuredLineHeight
void NewResultsPage();
void FinishLastPage();

// "\pard ", the n stops given (n at most 14) and further stops up to 13 beyond
// the paper's right edge, so the default stops never apply.
std::string SetTabStops(const TabPositionArray& positions, const TabAlignmentArray& alignments, int n);
// A Format picture for `value` with `decimals` places (at least 1): one "#"
// for each character of the whole number with its sign position, then
// ".", decimals - 1 "#" and "0"; nothing before the point below one.
std::string MakeDecimalFormat(double value, int decimals);
// Gives the printer a new plain font.
void SetPrinterFont(std::string_view name, float size);
