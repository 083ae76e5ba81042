#pragma once
// The results writer: the page model every statistical procedure keeps while
// it writes its RTF results document, and the pieces of RTF it is made of.
// Positions are twips (1440 an inch) from the top edge of the paper; the
// writer lays text out without a printer, measuring through the platform's
// text measurer.
//
// A procedure is handed the writer of its run. The writer reads the run's
// settings (paper, margins, results font, heading and footnote files), never
// the program's, so print options of one procedure change only its run; the
// procedure's heading, title and footnote texts are given to it as values.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/SafeFile.h"

struct SettingsValues;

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

// What a procedure puts into its page headings and footnotes.
struct PageTexts {
    std::string HeadingText;
    std::string ProcedureTitle; // empty: the pages have no title block
    std::string FootnoteText;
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
    // -1: save paper in this procedure (no page breaks); set from the print
    // options.
    int16_t EcologyFlag = 0;
    // An empty document in the results font, less its closing "}".
    std::string RTFPreamble;

    // Heading and footnote blocks (HeadingTemplates.cpp).
    std::string HeadingTemplateRTF;
    std::string TitleTemplateRTF;
    std::string FootnoteTemplateRTF;
    std::string PageHeadingRTF;
    std::string FootnoteRTF;
    int32_t HeadingHeight = 0;
    int32_t FootnoteHeight = 0; // 0: the procedure has no footnote

    // The procedure's texts the headings and footnotes are filled with.
    PageTexts Texts;
    // The procedure's title with its "(#)" filled in; each new page's heading.
    std::string ExpandedTitle;

    TabPositionArray TabPositions{};
    TabAlignmentArray TabAlignments; // "l", "c" or "r"
    WrappedLineArray WrappedLines;

    PrinterFontSpec PrinterFont;
};

class ResultsWriter {
public:
    // A writer over the run's settings, which must outlive it; `loginName`
    // names the user's table of contents.
    explicit ResultsWriter(const SettingsValues& settings, std::string loginName = {});
    ResultsWriter(const ResultsWriter&) = delete;
    ResultsWriter& operator=(const ResultsWriter&) = delete;
    ~ResultsWriter();

    ResultsWriterState& State() { return state_; }
    const ResultsWriterState& State() const { return state_; }
    const SettingsValues& RunSettings() const { return settings_; }
    const std::string& LoginName() const { return loginName_; }
    // A fresh page model; an open results file is abandoned.
    void Reset();

    // The procedure's heading, title and footnote texts.
    void SetPageTexts(PageTexts texts) { state_.Texts = std::move(texts); }

    // --- Output ------------------------------------------------------------
    // Opens `path` for the writer's output, replacing the file when the writer
    // closes it (the old file stays whole until then). After a failure the
    // output is dropped until CloseResultsFile, which reports the failure
    // again.
    // The results of one procedure are a scratch file that the next one
    // replaces: written in one step but not waited for on disk, unless the
    // caller keeps the file (the table of contents).
    FileResult OpenResultsFile(const std::string& path, Durability durability = Durability::RenameOnly);
    // Prints without a line end to the open results file, or to Output.
    void PrintResults(std::string_view text);
    // Puts the written file in place; reports the first failure of the file.
    FileResult CloseResultsFile();
    // Drops the unfinished document (a stopped or failed procedure): nothing
    // of it reaches the file, which stays as it was.
    void Discard();

    // --- Page model --------------------------------------------------------
    // Measures the line height and builds RTFPreamble for the results font.
    void InitResultsWriter();
    // The preamble with the page size, the margins (written left, top, right,
    // bottom) and, for a page wider than high, the landscape code.
    std::string PageSetupRTF(double leftMargin, double rightMargin, double topMargin,
                             double bottomMargin) const;

    void EndLine();     // "\par ", PagePosition += LineHeight
    void EndTextLine(); // "\par ", PagePosition += MeasuredLineHeight
    void EndTableRow(); // "\intbl \row\pard ", PagePosition += MeasuredLineHeight
    // Whether `lines` more lines of LineHeight fit above the footnote (always
    // in paper-saving mode, which never starts a page for room).
    bool RoomForLines(int lines) const;
    void NewResultsPage();
    // Prints the closing notes (below), then the last page's footnote.
    void FinishLastPage();
    // Lines the next document ends with, each a paragraph of its own after a
    // blank line (what the run has to say about the data the procedure read);
    // printed once, by the next FinishLastPage, and kept over Reset.
    void SetClosingNotes(std::vector<std::string> notes) { closingNotes_ = std::move(notes); }

    // "\pard ", the n stops given (n at most 14) and further stops up to 13
    // beyond the paper's right edge, so the default stops never apply.
    std::string SetTabStops(const TabPositionArray& positions, const TabAlignmentArray& alignments,
                            int n) const;
    // The same for stops given in order from the first (at most 14; the
    // rest are left out), each with its alignment.
    std::string SetTabStops(const std::vector<int32_t>& positions,
                            const std::vector<std::string>& alignments) const;
    // Gives the printer a new plain font.
    void SetPrinterFont(std::string_view name, float size);

    // --- Headings and footnotes (HeadingTemplates.cpp) ---------------------
    // Loads both templates named by the settings HeadingFileName and
    // FootnoteFileName. A missing, unreadable or unnamed file shows "Heading
    // file not found." or "Footnote file not found." (title "Error"), sets
    // ErrorFlag -1 with that message in ErrorMessage and returns false; the
    // caller stops the run. A name without a folder is taken from the program
    // folder and completed with it in `settings` (the run's settings this
    // writer reads).
    bool LoadHeadingTemplates(SettingsValues& settings);
    // Builds PageHeadingRTF and FootnoteRTF for the current page, measures
    // HeadingHeight and FootnoteHeight and sets PagePosition below the
    // heading. `title` is the procedure's expanded title.
    void ReplaceHeadingFields(std::string_view title);
    // Fills the first page field "(... ## ...)" of the text with the page
    // number and a bookmark "p" and the number, or removes it when pages are
    // not numbered.
    void InsertPageBookmark(std::string& text) const;

    // --- Measuring in the results font (TextMeasuring.h) -------------------
    int32_t MeasureTextWidth(std::string_view text, float fontSize) const;
    int32_t MeasureText(std::string_view text, float fontSize, int32_t width) const;
    int WrapLabel(std::string_view text, float fontSize, int32_t maxWidth, WrappedLineArray& lines) const;
    void TruncateWithDots(std::string& text, float fontSize, int32_t width) const;

    // --- Table of contents (TableOfContents.cpp) ---------------------------
    // The list: the project folder, the user's name and "-TOC" (no
    // extension). Empty when the login name is no safe file name; then
    // nothing is written.
    std::string TableOfContentsListPath() const;
    // The document: the list's path and ".rtf" (empty with the list's path).
    std::string TableOfContentsPath() const;
    // The run's graph file: the project folder, the user's name and ".gph".
    // Empty when the login name is no safe file name.
    std::string GraphFilePath() const;
    // Appends the procedure's TOC entry (one or more lines joined by CR LF)
    // to the list, starting the list with "Table of Contents" and an empty
    // line. The list is replaced whole, so a failed write leaves it as it was.
    FileResult AppendTOCEntry(std::string_view tocEntry) const;
    // Builds the document from the list: a centred underlined title, then
    // each caption wrapped to the page with its page number at a right tab.
    // Any number of entries and page numbers of any size. Without a list it
    // shows "Table of Contents file does not exist." and returns false; a
    // failed write sets ErrorFlag and ErrorMessage and returns false.
    bool BuildTableOfContents();

private:
    void FillToFootnoteZone();
    void NextPageNumber();
    // Height of a heading or footnote block as the measuring document shows it.
    int32_t MeasureBlock(const std::string& block) const;
    // What measuring reads besides the text: the results font and size, the
    // paper's width and the measurer.
    std::string MeasuringKey() const;

    const SettingsValues& settings_;
    std::string loginName_;
    ResultsWriterState state_;

    // Measured once, then kept: each page measures its heading and footnote
    // again, and each procedure starts the page model again, mostly with the
    // very same texts and settings. Keyed by everything the measuring reads.
    mutable std::unordered_map<std::string, int32_t> blockHeights_;
    std::string pageModelKey_; // InitResultsWriter's, with what it gave
    int32_t pageModelLineHeight_ = 0;
    std::string pageModelPreamble_;
    std::vector<std::string> closingNotes_;
};

// "\plain \f0\fs" and a font size in half points (rounded to a whole number:
// RTF takes no fractions) and " ".
std::string BodyFontRTF(double halfPoints);
// A Format picture for `value` with `decimals` places (at least 1): one "#"
// for each character of the whole number with its sign position, then
// ".", decimals - 1 "#" and "0"; nothing before the point below one.
std::string MakeDecimalFormat(double value, int decimals);
