#pragma once
// Rules of the results window and its dialogs that need no window: captions,
// the recent-file list, zoom, page set-up, print preview paging, the frame,
// table and image dialogs' values, and the chart dialogs' values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- what the window shows -----------------------------------------------------
enum class ResultsFileKind { Heading = 1, Footnote = 2, BatchFile = 3, Results = 4 };

struct ResultsKind {
    ResultsFileKind Kind = ResultsFileKind::Results;
    bool SpecialFile = false; // no procedure output: templates, the batch file, an empty editor
};
// The kind of `outputPath`, compared as exact text with the two templates
// and the batch results file.
ResultsKind ResultsKindOf(std::string_view outputPath, std::string_view headingFile,
                          std::string_view footnoteFile, std::string_view batchResultsFile);
// "Heading: <path>", "Footnote: <path>", "Current Batch File: <file>",
// "Results File: <NAME>" or "Results File: None".
std::string ResultsCaption(ResultsFileKind kind, std::string_view outputPath,
                           std::string_view batchResultsFile, std::string_view fileName);

inline constexpr std::string_view kResultsLoadError =
    "An unknown error occurred in the analysis and no output file was generated. File ";
inline constexpr std::string_view kNothingToSave = "There is nothing to save.";
inline constexpr std::string_view kNothingToPrint = "There is nothing to print.";
// Printing that cannot happen offers a PDF file instead (Yes, No).
inline constexpr std::string_view kNoPrinterOfferPdf =
    "No printer is installed, so the results cannot be printed.\r\n\r\nPrint them to a PDF file instead?";
std::string PrintFailedOfferPdf(std::string_view printer, std::string_view reason);
std::string PrintFailedMessage(std::string_view file, std::string_view reason);

// ---- recent files -------------------------------------------------------------
// `list` entries 1..10, newest first; `path` goes to the top, an earlier
// mention of it (any letter case) goes, and the oldest falls out of the
// first `limit` entries.
void UpdateRecentList(std::array<std::string, 11>& list, const std::string& path, int limit);
// "&<k> " and the shortened path.
std::string RecentMenuCaption(int k, std::string_view path, std::string_view projectPath);

// ---- zoom ---------------------------------------------------------------------
inline constexpr int kMinZoom = 10;
inline constexpr int kMaxZoom = 400;
// The zoom the box text asks for ("75%" gives 75); nothing outside 10..400.
std::optional<int> ZoomFromText(std::string_view text);
// The page-width zoom: (control width - 300) / page width x 100, the page
// width less both margins in normal view.
int PageWidthZoom(int controlWidthTwips, int pageWidth, int leftMargin, int rightMargin, bool pageView);

// ---- edit menu ----------------------------------------------------------------
enum class EditKind { None = 0, Input = 1, Deletion = 2, Formatting = 3 };
std::string UndoCaption(EditKind kind);
std::string RedoCaption(EditKind kind);
// "(<first>-<last>)": the numbers printed on the first and last pages.
std::string GoToRange(int firstPage, int lastPage);

// ---- page set-up --------------------------------------------------------------
struct PaperSize {
    std::string_view Name;
    int32_t Width;
    int32_t Height;
};
// A4, A5, B5, Letter, Legal (portrait), then "User Defined" (index 5).
inline constexpr int kUserDefinedPaper = 5;
const std::array<PaperSize, 5>& PaperSizes();
std::string_view PaperSizeName(int index);

struct PageValues {
    int32_t PaperWidth = 0;
    int32_t PaperHeight = 0;
    int32_t LeftMargin = 0;
    int32_t TopMargin = 0;
    int32_t RightMargin = 0;
    int32_t BottomMargin = 0;
};
// Every margin above 0, the paper at most 32767 twips each way, and the
// margins leaving some printable width and height.
bool ValidatePageValues(const PageValues& page);
// The paper list entry that fits the width and height within 4 twips (the
// pair in portrait order when `landscape`); kUserDefinedPaper for none.
int MatchPaperSize(int32_t width, int32_t height, bool landscape);
// Width and height put in the orientation asked for.
void OrientPage(int32_t& width, int32_t& height, bool landscape);

// ---- printing and preview ------------------------------------------------------
// Portrait when the page is at least as high as wide.
bool PrintPortrait(int32_t pageWidth, int32_t pageHeight);
struct PreviewLayout {
    int PagesPerView = 1;
    int ScrollMaximum = 0;
};
PreviewLayout PreviewLayoutFor(int32_t pageWidth, int32_t pageHeight, int pageCount);
// "Pages 1 - 2" or "Page 3" for view v, the pages numbered from `firstPage`
// (the number printed on the first page).
std::string PreviewLabel(int view, int pagesPerView, int firstPage = 1);

// ---- image, table and frame dialogs ----------------------------------------------
struct FrameBoxes {
    bool Left = false;
    bool Right = false;
    bool Top = false;
    bool Bottom = false;
    bool TabLines = false;
    bool ConnectedFrames = false;
    bool DoubleLines = false;
    bool operator==(const FrameBoxes&) const = default;
};
FrameBoxes FrameBoxesOf(int32_t frameStyle);
int32_t FrameStyleOf(const FrameBoxes& boxes);
// A frame list's text as twips: the points the text begins with, rounded,
// kept within [low, high] points, times 20.
int32_t FramePointsToTwips(std::string_view text, int low, int high);
// " 3 pt" for 60 twips.
std::string FrameTwipsText(int32_t twips);
// The rows or columns typed into the table dialog.
int TableCount(std::string_view text);

// ---- chart dialogs -------------------------------------------------------------
// The 16 palette colours as 0xRRGGBB.
const std::array<uint32_t, 16>& ChartPalette();
// The palette index of a colour, or 16 when it is none of them.
int PaletteIndexOf(uint32_t rgb);
// A click at pixel (x, y) of the colour swatches: the colour index, or
// nothing between the squares.
std::optional<int> SwatchAt(int x, int y);
// Font sizes are kept in sevenths of a point.
inline int FontPointsFromSevenths(int sevenths) {
    return sevenths / 7;
}
inline int FontSeventhsFromPoints(int points) {
    return points * 7;
}
// Style bits 1 italic, 2 bold, 4 underline.
struct FontStyleBits {
    bool Italic = false;
    bool Bold = false;
    bool Underline = false;
};
FontStyleBits FontStyleOf(int bits);
int FontStyleBitsOf(const FontStyleBits& style);
// A number the dialog boxes begin with (a point as decimal separator).
double LeadingNumber(std::string_view text);
