/*
 * Turns plain values into the captions, indexes and numbers that the results window and its
 * dialogs show or store. The functions share no changing state; the lasting data are two constant
 * tables, the paper sizes and the chart palette, whose positions serve as indexes. Some functions
 * work in pairs: MatchPaperSize finds an index that PaperSizeName turns into text, and the frame
 * and font style functions turn bits into flags and back.
 */
#include "results/ResultsRules.h"
#include "base/AsciiCase.h"

#include <algorithm>
#include <cmath>

#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"

namespace {} // namespace

// The tests run in order, so when two of the names are equal the earlier kind wins. An empty path
// is kept from matching an empty template name: it stays Results, but SpecialFile is still set.
ResultsKind ResultsKindOf(std::string_view outputPath, std::string_view headingFile,
                          std::string_view footnoteFile, std::string_view batchResultsFile) {
    ResultsKind kind;
    if (!outputPath.empty() && outputPath == headingFile)
        kind.Kind = ResultsFileKind::Heading;
    else if (!outputPath.empty() && outputPath == footnoteFile)
        kind.Kind = ResultsFileKind::Footnote;
    else if (!outputPath.empty() && outputPath == batchResultsFile)
        kind.Kind = ResultsFileKind::BatchFile;
    kind.SpecialFile = kind.Kind != ResultsFileKind::Results || outputPath.empty();
    return kind;
}

std::string ResultsCaption(ResultsFileKind kind, std::string_view outputPath,
                           std::string_view batchResultsFile, std::string_view fileName) {
    switch (kind) {
    case ResultsFileKind::Heading:
        return "Heading: " + std::string(outputPath);
    case ResultsFileKind::Footnote:
        return "Footnote: " + std::string(outputPath);
    case ResultsFileKind::BatchFile:
        return "Current Batch File: " + std::string(batchResultsFile);
    case ResultsFileKind::Results:
        break;
    }
    if (fileName.empty()) return "Results File: None";
    return "Results File: " + AsciiUpperCase(fileName);
}

std::string PrintFailedOfferPdf(std::string_view printer, std::string_view reason) {
    return "The results could not be printed on " + std::string(printer) + ": " + std::string(reason) +
           "\r\n\r\nPrint them to a PDF file instead?";
}

std::string PrintFailedMessage(std::string_view file, std::string_view reason) {
    return "The results could not be printed to " + std::string(file) + ".\r\n\r\n" + std::string(reason);
}

// Entry 0 is not used, and entries past the limit stay as they are. With limit 4 and the list A,
// B, C, D, a new path E gives E, A, B, C, while path c gives c, A, B, D.
void UpdateRecentList(std::array<std::string, 11>& list, const std::string& path, int limit) {
    limit = std::clamp(limit, 1, 10);
    std::vector<std::string> kept;
    const std::string key = AsciiUpperCase(path);
    for (int i = 1; i <= limit; ++i)
        if (!list[i].empty() && AsciiUpperCase(list[i]) != key) kept.push_back(list[i]);
    list[1] = path;
    for (int i = 2; i <= limit; ++i)
        list[i] = static_cast<size_t>(i - 2) < kept.size() ? kept[i - 2] : std::string();
}

std::string RecentMenuCaption(int k, std::string_view path, std::string_view projectPath) {
    std::string shown(path);
    ShortenPath(shown, projectPath);
    return "&" + IntegerText(k) + " " + shown;
}

std::optional<int> ZoomFromText(std::string_view text) {
    const double v = Val(text);
    // The range is tested before rounding down, so 10.9 gives 10 but 400.5 is refused.
    if (v < kMinZoom || v > kMaxZoom) return std::nullopt;
    return static_cast<int>(std::floor(v));
}

// With a control 9660 wide and a page 12240 wide with margins of 1440, normal view gives 9360 /
// 9360, or 100, and page view 9360 / 12240, rounded down to 76. Margins that use up the whole page
// give 100 instead of a division by zero.
int PageWidthZoom(int controlWidthTwips, int pageWidth, int leftMargin, int rightMargin, bool pageView) {
    const double a = controlWidthTwips - 300;
    double b = pageWidth;
    if (!pageView) b -= leftMargin + rightMargin;
    if (b <= 0) return 100;
    return static_cast<int>(std::floor(a / b * 100));
}

std::string UndoCaption(EditKind kind) {
    switch (kind) {
    case EditKind::Input:
        return "Undo Input";
    case EditKind::Deletion:
        return "Undo Deletion";
    case EditKind::Formatting:
        return "Undo Formatting";
    case EditKind::None:
        break;
    }
    return "Undo";
}

std::string RedoCaption(EditKind kind) {
    switch (kind) {
    case EditKind::Input:
        return "Redo Input";
    case EditKind::Deletion:
        return "Redo Deletion";
    case EditKind::Formatting:
        return "Redo Formatting";
    case EditKind::None:
        break;
    }
    return "Redo";
}

std::string GoToRange(int firstPage, int lastPage) {
    return "(" + IntegerText(firstPage) + "-" + IntegerText(lastPage) + ")";
}

// The position in this table is the index that MatchPaperSize returns and PaperSizeName reads, so
// reordering the rows changes what an index means.
const std::array<PaperSize, 5>& PaperSizes() {
    static const std::array<PaperSize, 5> sizes{{{"A4", 11906, 16837},
                                                 {"A5", 8418, 11906},
                                                 {"B5", 9978, 14174},
                                                 {"Letter", 12240, 15840},
                                                 {"Legal", 12240, 20160}}};
    return sizes;
}

std::string_view PaperSizeName(int index) {
    if (index >= 0 && index < 5) return PaperSizes()[index].Name;
    return "User Defined";
}

bool ValidatePageValues(const PageValues& p) {
    constexpr int32_t kMaxLength = 32767;
    if (p.PaperWidth <= 0 || p.PaperWidth > kMaxLength) return false;
    if (p.PaperHeight <= 0 || p.PaperHeight > kMaxLength) return false;
    if (p.LeftMargin <= 0 || p.RightMargin <= 0 || p.TopMargin <= 0 || p.BottomMargin <= 0) return false;
    // The margins have no upper limit of their own, so they are added in 64 bits, where the sum
    // cannot overflow.
    if (int64_t{p.LeftMargin} + p.RightMargin >= p.PaperWidth) return false;
    if (int64_t{p.TopMargin} + p.BottomMargin >= p.PaperHeight) return false;
    return true;
}

int MatchPaperSize(int32_t width, int32_t height, bool landscape) {
    if (landscape) std::swap(width, height);
    const auto& sizes = PaperSizes();
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i)
        if (std::abs(sizes[i].Height - height) <= 4 && std::abs(sizes[i].Width - width) <= 4) return i;
    return kUserDefinedPaper;
}

// The pair is first brought to portrait and only then turned, so the result does not depend on the
// orientation it came in.
void OrientPage(int32_t& width, int32_t& height, bool landscape) {
    if (height < width) std::swap(width, height);
    if (landscape) std::swap(width, height);
}

bool PrintPortrait(int32_t pageWidth, int32_t pageHeight) {
    return pageHeight >= pageWidth;
}

// Views count from 0, so ScrollMaximum is the index of the last one: five upright pages give (5 -
// 1) / 2 = 2, which is three views.
PreviewLayout PreviewLayoutFor(int32_t pageWidth, int32_t pageHeight, int pageCount) {
    PreviewLayout layout;
    // Upright pages two by two (the second picture of the last view empty
    // when the pages run out), others one at a time, larger.
    layout.PagesPerView = pageHeight > pageWidth ? 2 : 1;
    // The last view is the one that shows the last page.
    if (pageCount > layout.PagesPerView) layout.ScrollMaximum = (pageCount - 1) / layout.PagesPerView;
    return layout;
}

// Str puts a space before a positive number, hence none after the word. View 1 with two pages per
// view and firstPage 5 gives 4 + 2 + 1, so "Pages 7 - 8".
std::string PreviewLabel(int view, int pagesPerView, int firstPage) {
    const int shift = firstPage - 1;
    if (pagesPerView == 2) return "Pages" + Str(shift + view * 2 + 1) + " -" + Str(shift + view * 2 + 2);
    return "Page" + Str(shift + view + 1);
}

FrameBoxes FrameBoxesOf(int32_t style) {
    FrameBoxes b;
    b.Left = (style & 1) != 0;
    b.Right = (style & 2) != 0;
    b.Top = (style & 4) != 0;
    b.Bottom = (style & 8) != 0;
    b.TabLines = (style & 16) != 0;
    b.ConnectedFrames = (style & 128) != 0;
    b.DoubleLines = (style & 64) != 0;
    return b;
}

// A part that is off sets a bit eight places higher instead of nothing, and single lines set 32
// where double ones set 64. Left alone gives 1 + 512 + 1024 + 2048 + 4096 + 32 = 7713.
// FrameBoxesOf does not read those extra bits, so it gets the same boxes back.
int32_t FrameStyleOf(const FrameBoxes& b) {
    int32_t style = 0;
    const bool parts[] = {b.Left, b.Right, b.Top, b.Bottom, b.TabLines};
    for (int i = 0; i < 5; ++i)
        style += parts[i] ? (1 << i) : (1 << i) * 256;
    if (b.ConnectedFrames) style += 128;
    style += b.DoubleLines ? 64 : 32;
    return style;
}

int32_t FramePointsToTwips(std::string_view text, int low, int high) {
    const int16_t points = CIntClamped(Val(text));
    return std::clamp<int>(points, low, high) * 20;
}

std::string FrameTwipsText(int32_t twips) {
    return Str(twips / 20.0) + " pt";
}

int TableCount(std::string_view text) {
    const double v = Val(text);
    return CIntClamped(v);
}

const std::array<uint32_t, 16>& ChartPalette() {
    static const std::array<uint32_t, 16> palette{0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                                  0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                                  0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    return palette;
}

// The mask drops an alpha byte, so 0xFF000080 still gives 1.
int PaletteIndexOf(uint32_t rgb) {
    const auto& palette = ChartPalette();
    for (int i = 0; i < 16; ++i)
        if (palette[i] == (rgb & 0xFFFFFF)) return i;
    return 16;
}

// The squares repeat every 20 pixels, four to a row: (30, 50) lies in column 1 of row 2 and gives
// 4 x 2 + 1 = 9. Without the first test, x = 86 would count as a fifth column.
std::optional<int> SwatchAt(int x, int y) {
    if (x <= 5 || x >= 85 || y <= 5 || y >= 85) return std::nullopt;
    if (x % 20 < 6 || y % 20 < 6) return std::nullopt;
    return 4 * (y / 20) + x / 20;
}

FontStyleBits FontStyleOf(int bits) {
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

int FontStyleBitsOf(const FontStyleBits& s) {
    return (s.Italic ? 1 : 0) + (s.Bold ? 2 : 0) + (s.Underline ? 4 : 0);
}

double LeadingNumber(std::string_view text) {
    return Val(text);
}
