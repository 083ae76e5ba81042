/*
 * Produces the results as RTF and keeps count of how far down the page the output has come. Text
 * passes through PrintResults into the open file or, without one, into a string in the state.
 * InitResultsWriter must supply the line height and preamble before lines are counted or pages set
 * up. A page change prints the old footnote, breaks the page, advances the number and only then
 * builds and prints the new heading.
 */
#include "analysis/output/ResultsWriter.h"

#include <cmath>
#include <limits>

#include "analysis/output/TextMeasuring.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/RtfText.h"
#include "startup/Settings.h"

namespace {

// Rounds to the nearest whole number, halves away from zero: 2.5 gives "3".
std::string Digits(double value) {
    return IntegerText(std::llround(value));
}

} // namespace

ResultsWriter::ResultsWriter(const SettingsValues& settings, std::string loginName)
    : settings_(settings), loginName_(std::move(loginName)) {}

ResultsWriter::~ResultsWriter() = default;

// Clears the state only. The measured line height, the cached block heights and the closing notes
// are kept outside it and survive.
void ResultsWriter::Reset() {
    state_ = ResultsWriterState{};
}

FileResult ResultsWriter::OpenResultsFile(const std::string& path, Durability durability) {
    auto& w = state_;
    w.OutputFile = std::make_unique<SafeFileWriter>();
    // A file that failed to open stays "open" until closed: what is printed
    // meanwhile is dropped and the close reports the failure.
    w.OutputStatus = w.OutputFile->Open(path, durability);
    return w.OutputStatus;
}

void ResultsWriter::PrintResults(std::string_view text) {
    auto& w = state_;
    if (!w.OutputFile) {
        w.Output += text;
        return;
    }
    if (!w.OutputStatus) return;
    // No write follows a failed one, so the status keeps the first failure until the file is
    // closed.
    w.OutputStatus = w.OutputFile->Write(text);
}

// Commits only if opening and every write succeeded; otherwise the file is aborted and that
// earlier failure returned. The writer is released either way, and later text is gathered in the
// string again.
FileResult ResultsWriter::CloseResultsFile() {
    auto& w = state_;
    if (!w.OutputFile) return FileResult{};
    FileResult result = w.OutputStatus;
    if (result) {
        result = w.OutputFile->Commit();
    } else {
        w.OutputFile->Abort();
    }
    w.OutputFile.reset();
    w.OutputStatus = FileResult{};
    return result;
}

// Lets the writer go without a commit. Text gathered in Output is not touched.
void ResultsWriter::Discard() {
    state_.OutputFile.reset();
    state_.OutputStatus = FileResult{};
}

std::string ResultsWriter::MeasuringKey() const {
    const auto& s = settings_;
    std::string key = s.ResultsFontName;
    key += '\0';
    const auto add = [&key](const auto& value) {
        // Appends the raw bytes of the value. The lengths are fixed and the font name ends in a
        // zero byte, so different settings cannot run together into the same key.
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    add(s.ResultsFontSize);
    add(s.PaperWidth);
    add(Platform().measurer);
    return key;
}

void ResultsWriter::InitResultsWriter() {
    auto& w = state_;
    const auto& s = settings_;
    std::string key = MeasuringKey();
    if (key != pageModelKey_) {
        // The measuring document is the paper with no margins, in the results font.
        pageModelLineHeight_ = MeasureText("A", s.ResultsFontSize, s.PaperWidth);
        pageModelPreamble_ = EmptyRtfDocument(s.ResultsFontName, s.ResultsFontSize);
        // Removes the closing brace so that text can be appended; whoever needs a complete
        // document adds "}" again, as MeasureBlock does.
        pageModelPreamble_.pop_back();
        pageModelKey_ = std::move(key);
    }
    // Copied on every call, even when nothing was measured, because Reset empties the state but
    // not the cached values.
    w.LineHeight = pageModelLineHeight_;
    w.RTFPreamble = pageModelPreamble_;
}

std::string ResultsWriter::PageSetupRTF(double leftMargin, double rightMargin, double topMargin,
                                        double bottomMargin) const {
    const auto& s = settings_;
    std::string codes = "\\paperw" + Digits(s.PaperWidth) + "\\paperh" + Digits(s.PaperHeight) + "\\margl" +
                        Digits(leftMargin) + "\\margt" + Digits(topMargin) + "\\margr" + Digits(rightMargin) +
                        "\\margb" + Digits(bottomMargin);
    if (s.PaperHeight < s.PaperWidth) codes += "\\lndscpsxn";
    const std::string& preamble = state_.RTFPreamble;
    // The page codes belong in front of the first \plain, where the text formatting begins;
    // without one they go to the end. The result is still an open document without its last "}".
    const size_t plain = preamble.find("\\plain");
    if (plain == std::string::npos) return preamble + codes;
    return preamble.substr(0, plain) + codes + preamble.substr(plain);
}

std::string BodyFontRTF(double halfPoints) {
    // RTF counts font sizes in half points, so 20 means 10 point.
    return "\\plain \\f0\\fs" + Digits(halfPoints) + " ";
}

void ResultsWriter::EndLine() {
    PrintResults("\\par ");
    state_.PagePosition += state_.LineHeight;
}

void ResultsWriter::EndTextLine() {
    PrintResults("\\par ");
    // Advances by the height last measured, not by the standard line height as EndLine does, so
    // MeasuredLineHeight must fit the line just printed.
    state_.PagePosition += state_.MeasuredLineHeight;
}

bool ResultsWriter::RoomForLines(int lines) const {
    const ResultsWriterState& w = state_;
    // Lines may end exactly at the footnote zone. At position 14000, three lines of 240 reach
    // 14720; with a bottom of 15000 and a footnote of 500 the limit is 14500, so there is no room.
    // With EcologyFlag set there is always room.
    return w.EcologyFlag != 0 || w.PagePosition + lines * w.LineHeight <= w.PageBottom - w.FootnoteHeight;
}

void ResultsWriter::EndTableRow() {
    // The \pard after the row takes the next paragraph out of the table.
    PrintResults("\\intbl \\row\\pard ");
    state_.PagePosition += state_.MeasuredLineHeight;
}

// The page counter stops at its largest value instead of wrapping round.
void ResultsWriter::NextPageNumber() {
    if (state_.PageNumber < std::numeric_limits<int32_t>::max()) state_.PageNumber += 1;
}

// Empty paragraphs down to the footnote zone. A line height of 0 would never
// get there.
void ResultsWriter::FillToFootnoteZone() {
    auto& w = state_;
    if (w.LineHeight <= 0) return;
    // Stops while the next line would still end short of the zone: from 14000 with lines of 240
    // and a zone at 14500, two lines lead to 14480. The sums are 64-bit so that large positions
    // cannot overflow.
    while (static_cast<int64_t>(w.PagePosition) + w.LineHeight <
           static_cast<int64_t>(w.PageBottom) - w.FootnoteHeight)
        EndLine();
}

void ResultsWriter::NewResultsPage() {
    auto& w = state_;
    if (w.FootnoteHeight != 0) {
        if (w.EcologyFlag != 0) {
            EndLine();
        } else {
            FillToFootnoteZone();
        }
        // Must be printed before ReplaceHeadingFields below, which rebuilds the footnote with the
        // next page's number.
        PrintResults(w.FootnoteRTF);
    }
    if (w.EcologyFlag != 0) {
        EndLine();
        EndLine();
    } else {
        PrintResults("\\page ");
    }
    NextPageNumber();
    ReplaceHeadingFields(w.ExpandedTitle);
    PrintResults(w.PageHeadingRTF);
}

void ResultsWriter::FinishLastPage() {
    auto& w = state_;
    if (!closingNotes_.empty()) {
        const std::vector<std::string> notes = std::move(closingNotes_);
        // Emptied before anything is printed, so a second call does not repeat the notes.
        closingNotes_.clear();
        // The extra line is the blank one printed ahead of the notes.
        if (!RoomForLines(static_cast<int>(notes.size()) + 1)) NewResultsPage();
        // A plain paragraph, whatever table or tab stops came last.
        PrintResults("\\pard ");
        EndLine();
        for (const std::string& note : notes) {
            PrintResults(EscapeRtfText(note));
            EndLine();
        }
    }
    // The footnote printed below was built earlier and still shows the current page's number.
    NextPageNumber();
    if (w.FootnoteHeight != 0) {
        if (w.EcologyFlag == 0) FillToFootnoteZone();
        PrintResults(w.FootnoteRTF);
    }
}

std::string ResultsWriter::SetTabStops(const std::vector<int32_t>& positions,
                                       const std::vector<std::string>& alignments) const {
    TabPositionArray p{};
    TabAlignmentArray a;
    // Positions and alignments are used in pairs, so a surplus in either list is ignored. Slot 0
    // of the arrays stays unused, as the other overload counts from 1.
    const int n =
        std::min<int>(static_cast<int>(std::min(positions.size(), alignments.size())), kTabStopsSize - 1);
    for (int i = 0; i < n; ++i) {
        p[static_cast<std::size_t>(i + 1)] = positions[static_cast<std::size_t>(i)];
        a[static_cast<std::size_t>(i + 1)] = alignments[static_cast<std::size_t>(i)];
    }
    return SetTabStops(p, a, n);
}

std::string ResultsWriter::SetTabStops(const TabPositionArray& positions, const TabAlignmentArray& alignments,
                                       int n) const {
    if (n < 0) n = 0;
    if (n > kTabStopsSize - 1) n = kTabStopsSize - 1;
    std::string text = "\\pard ";
    for (int i = 1; i <= n; ++i)
        text += "\\tq" + alignments[i] + "\\tx" + NumberToText(positions[i]) + " ";
    const int32_t paperWidth = settings_.PaperWidth;
    // The remaining stops up to the 13th are set beyond the right edge. With two stops and a paper
    // width of 12240, they run from 12540 to 13540.
    for (int i = n + 1; i <= 13; ++i)
        text += "\\tx" + NumberToText(paperWidth + 100 * i) + " ";
    return text;
}

std::string MakeDecimalFormat(double value, int decimals) {
    // The picture needs at least one place; fewer would ask for a negative
    // count of "#".
    if (decimals < 1) decimals = 1;
    std::string pattern;
    const double whole = Fix(value);
    // A value without a whole part gets no "#" before the point: 0.5 with three decimals gives
    // ".##0".
    if (whole != 0.0) pattern.assign(Str(whole).size(), '#');
    pattern += '.';
    pattern.append(static_cast<size_t>(decimals - 1), '#');
    pattern += '0';
    return pattern;
}

void ResultsWriter::SetPrinterFont(std::string_view name, float size) {
    // A new plain font each time: nothing of an earlier bold or italic stays.
    PrinterFontSpec font;
    font.Name = std::string(name);
    font.Size = size;
    state_.PrinterFont = font;
}

int32_t ResultsWriter::MeasureTextWidth(std::string_view text, float fontSize) const {
    // The leading :: is needed here and in the methods below; without it the name would find the
    // member itself and not the free function that takes the settings.
    return ::MeasureTextWidth(settings_, text, fontSize);
}

int32_t ResultsWriter::MeasureText(std::string_view text, float fontSize, int32_t width) const {
    return ::MeasureText(settings_, text, fontSize, width);
}

int ResultsWriter::WrapLabel(std::string_view text, float fontSize, int32_t maxWidth,
                             WrappedLineArray& lines) const {
    return ::WrapLabel(settings_, text, fontSize, maxWidth, lines);
}

void ResultsWriter::TruncateWithDots(std::string& text, float fontSize, int32_t width) const {
    ::TruncateWithDots(settings_, text, fontSize, width);
}
