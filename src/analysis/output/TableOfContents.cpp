/*
 * Keeps a plain text list of captions and page numbers for the login name and turns it into an RTF
 * document. AppendTOCEntry rewrites the list with one more entry; BuildTableOfContents reads the
 * same file, splits it with ReadEntries and prints it through the writer's own output routines.
 * Building therefore overwrites parts of the shared page model, such as PrintableWidth, the first
 * tab stop and WrappedLines. An unusable login name gives an empty path, which stops both
 * operations before a file is touched.
 */
#include "analysis/output/ResultsWriter.h"

#include <string_view>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/output/TextMeasuring.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/RtfText.h"
#include "base/StringFunctions.h"
#include "startup/Settings.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kListTitle = "Table of Contents";

struct ContentsEntry {
    // The page is held as a double so that numbers beyond the range of CLng still fit.
    std::string caption;
    double page = 0;
};

// Entries from the list's third line on; a line without a tab, or whose
// only tab ends it, is no entry, and text after a second tab is ignored.
std::vector<ContentsEntry> ReadEntries(std::string_view list) {
    std::vector<ContentsEntry> entries;
    const std::vector<std::string_view> lines = SplitLines(list);
    // Starts at index 2 because the first two lines are the title and the empty line that
    // AppendTOCEntry puts into a new list.
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string line(lines[i]);
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab + 1 == line.size()) continue;
        std::string_view number = std::string_view(line).substr(tab + 1);
        // Without a second tab find returns npos and substr keeps the whole rest; "12", a tab and
        // "x" gives "12".
        number = number.substr(0, number.find('\t'));
        const double value = Val(number);
        // Page numbers are whole numbers of any size (a long batch passes 32767).
        const auto rounded = CLng(value);
        // When CLng has no result for the number, Fix drops the fraction instead of rounding it.
        entries.push_back({line.substr(0, tab), rounded ? static_cast<double>(*rounded) : Fix(value)});
    }
    return entries;
}

// Returns false so that BuildTableOfContents can record the failure and leave in one statement.
bool WriteFailed(const FileResult& result) {
    Errors().ErrorFlag = -1;
    Errors().ErrorMessage = result.Message;
    return false;
}

constexpr std::string_view kUnsafeLoginName = "The login name cannot be used in a file name.";

} // namespace

std::string ResultsWriter::TableOfContentsListPath() const {
    // A login name that is no safe file name never becomes a path.
    if (!IsSafeLoginName(loginName_)) return {};
    return JoinPath(settings_.ProjectPath, loginName_ + "-TOC");
}

std::string ResultsWriter::GraphFilePath() const {
    if (!IsSafeLoginName(loginName_)) return {};
    return JoinPath(settings_.ProjectPath, loginName_ + ".gph");
}

std::string ResultsWriter::TableOfContentsPath() const {
    const std::string list = TableOfContentsListPath();
    // An empty list path is passed on as it is; adding the extension would make it a file named
    // just ".rtf".
    return list.empty() ? list : list + ".rtf";
}

FileResult ResultsWriter::AppendTOCEntry(std::string_view tocEntry) const {
    const std::string path = TableOfContentsListPath();
    if (path.empty()) return FileResult{false, std::string(kUnsafeLoginName)};
    std::string list;
    if (PathExists(path)) {
        std::string error;
        if (!ReadWholeFile(path, list, &error)) return FileResult{false, error};
    } else {
        // ReadEntries skips these two lines unread, so a list started without them would lose its
        // first entries.
        list = std::string(kListTitle) + std::string(kCrLf) + std::string(kCrLf);
    }
    list += tocEntry;
    list += kCrLf;
    // The list is remade by every run; the document built from it is kept.
    return ReplaceFile(path, list, Durability::RenameOnly);
}

bool ResultsWriter::BuildTableOfContents() {
    const std::string listPath = TableOfContentsListPath();
    if (listPath.empty()) return WriteFailed(FileResult{false, std::string(kUnsafeLoginName)});
    if (!PathExists(listPath)) {
        ShowMessage("Table of Contents file does not exist.", "Error", kStyleError);
        return false;
    }
    std::string list;
    std::string error;
    if (!ReadWholeFile(listPath, list, &error)) return WriteFailed(FileResult{false, error});
    const std::vector<ContentsEntry> entries = ReadEntries(list);

    auto& w = state_;
    const auto& s = settings_;
    if (FileResult opened = OpenResultsFile(TableOfContentsPath(), Durability::Synced); !opened) {
        // A failed open leaves the writer dropping its output until the file is closed, so close
        // before reporting.
        CloseResultsFile();
        return WriteFailed(opened);
    }
    // With paper 12240 wide and margins of 1440 each, this gives 9310.
    w.PrintableWidth = s.PaperWidth - s.LeftMargin - s.RightMargin - 50;
    if (w.RTFPreamble.empty()) InitResultsWriter();
    PrintResults(w.RTFPreamble);

    // BodyFontRTF takes half points, so 3.0 times the size is one and a half times the results
    // font: size 10 gives 30, which is 15 points.
    PrintResults(BodyFontRTF(3.0 * s.ResultsFontSize));
    // For a PrintableWidth of 9310 the centred stop is 4655 - 720 = 3935.
    w.TabPositions[1] = static_cast<int32_t>(Int(w.PrintableWidth / 2.0)) - 720;
    w.TabAlignments[1] = "c";
    PrintResults(SetTabStops(w.TabPositions, w.TabAlignments, 1));
    PrintResults("\\tab \\ul ");
    PrintResults(kListTitle);
    PrintResults("\\ulnone ");
    EndLine();
    EndLine();
    EndLine();

    PrintResults(BodyFontRTF(2.0 * s.ResultsFontSize));
    // For a width of 9310 the number ends at 8590, while captions wrap at 7870. The 720 twips
    // between them keep the page number clear of the caption.
    w.TabPositions[1] = w.PrintableWidth - 720;
    w.TabAlignments[1] = "r";
    PrintResults(SetTabStops(w.TabPositions, w.TabAlignments, 1));
    for (const ContentsEntry& entry : entries) {
        const int count =
            WrapLabel(entry.caption, s.ResultsFontSize, w.PrintableWidth - 1440, w.WrappedLines);
        // Only the lines before the last are ended here; the last one also carries the tab and
        // page number. WrapLabel returns at least 1, so WrappedLines[count] is a filled entry.
        for (int i = 1; i < count; ++i) {
            PrintResults(EscapeRtfText(w.WrappedLines[i]));
            EndLine();
        }
        PrintResults(EscapeRtfText(w.WrappedLines[count]));
        PrintResults("\\tab ");
        PrintResults(NumberToText(entry.page));
        EndLine();
    }
    // RTFPreamble comes without its closing brace, so the document is closed here.
    PrintResults("}");
    PrintResults(kCrLf);
    // Failures of the prints above surface only here, since PrintResults returns nothing.
    if (FileResult closed = CloseResultsFile(); !closed) return WriteFailed(closed);
    return true;
}
