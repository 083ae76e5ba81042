#include "design/codebook/CodebookPrintout.h"

#include <algorithm>
#include <cmath>

#include "analysis/options/ProcedureTextHelpers.h"
#include "base/Encoding.h"
#include "base/Platform.h"
#include "base/RtfText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "design/codebook/CodebookText.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Lines and pages of the listing being built.
class Listing {
public:
    Listing(const PrintoutPage& page, const PrintoutOptions& options) : page_(page), options_(options) {
        lineHeight_ = static_cast<int32_t>(std::lround(Platform().measurer->LineHeight(page.Font)));
        if (lineHeight_ < 1) lineHeight_ = 240;
        pageBottom_ = page.PaperHeight - page.TopMargin - page.BottomMargin - lineHeight_;
        printableWidth_ = page.PaperWidth - page.LeftMargin - page.RightMargin - 100;
        rtf_ = EmptyRtfDocument(page.Font.name, page.Font.pointSize);
        if (!rtf_.empty() && rtf_.back() == '}') rtf_.pop_back();
        rtf_ += "\\paperw" + IntegerText(page.PaperWidth) + "\\paperh" + IntegerText(page.PaperHeight) +
                "\\margl" + IntegerText(page.LeftMargin) + "\\margr" + IntegerText(page.RightMargin) +
                "\\margt" + IntegerText(page.TopMargin) + "\\margb" + IntegerText(page.BottomMargin) + " ";
        rtf_ += "\\plain \\f0\\fs" + IntegerText(std::lround(page.Font.pointSize * 2)) + "\\pard ";
        position_ = page.TopMargin;
    }

    void Text(std::string_view cp1252) { rtf_ += EscapeRtfText(cp1252); }
    void Code(std::string_view code) { rtf_ += code; }
    void EndLine() { EndRTFLine(rtf_, position_, lineHeight_); }
    void NewPage() {
        rtf_ += " \\page ";
        position_ = page_.TopMargin;
    }
    bool Fits(int lines) const { return position_ + lines * lineHeight_ <= pageBottom_; }
    void Tabs(const std::vector<int32_t>& stops) {
        rtf_ += "\\pard ";
        for (int32_t stop : stops)
            rtf_ += "\\tx" + IntegerText(stop) + " ";
    }
    int32_t PrintableWidth() const { return printableWidth_; }
    const PrintoutPage& Page() const { return page_; }
    std::string Finish() { return rtf_ + "}"; }

    void Header(std::string_view studyName, const CivilDate& today) {
        const CodebookTables& cb = Codebook();
        Text("Codebook Name: " + UpperCase(studyName));
        EndLine();
        const int month = std::clamp(today.month, 1, 12);
        const std::string day = (today.day < 10 ? "0" : "") + IntegerText(today.day);
        Text("Date: " + std::string(kMonths[month - 1]) + " " + day + ", " + IntegerText(today.year));
        EndLine();
        Text("Number of Variables in Codebook:" + Str(cb.VarCount));
        EndLine();
        // The record ends at the highest column any variable uses.
        Text("Data Record Length:" + Str(cb.NextFreeColumn - 1));
        EndLine();
        EndLine();
    }

    void VariableTabs() { Tabs({1440, 2880, 5040, std::min<int32_t>(printableWidth_, 11520) - 720}); }

    void CondensedHeading() {
        Code("\\ul ");
        Text("Variable");
        Code("\\tab ");
        Text("Format");
        Code("\\tab ");
        Text("Column(s)");
        Code("\\tab ");
        Text("Name");
        Code("\\tab \\ulnone ");
        EndLine();
    }

    void Variable(int n) {
        const CodebookTables& cb = Codebook();
        const int width = FieldWidth(cb.VarFormats[n]);
        const int32_t start = cb.VarStartColumns[n];
        std::string columns = IntegerText(start);
        if (width > 1) columns += "-" + IntegerText(start + width - 1);
        const std::string letters = ColumnLetters(n);
        VariableTabs();
        if (options_.Condensed()) {
            if (!Fits(1)) {
                NewPage();
                CondensedHeading();
            }
            Text(IntegerText(n));
            Code("\\tab ");
            Text(cb.VarFormats[n]);
            Code("\\tab ");
            Text(columns);
            Code("\\tab ");
            Text("(" + letters + ")" + cb.VarNames[n]);
            EndLine();
            return;
        }
        if (!Fits(2)) NewPage();
        Code("\\ul \\tab \\tab \\tab \\tab \\ulnone ");
        EndLine();
        Text("Var." + Str(n));
        Code("\\tab ");
        Text("Fmt: " + cb.VarFormats[n]);
        Code("\\tab ");
        Text("Col:" + Str(start) + (width > 1 ? "-" + IntegerText(start + width - 1) : std::string()));
        Code("\\tab ");
        Text("Name: " + cb.VarNames[n] + " (" + letters + ")");
        EndLine();
        if (options_.VariableLabels && !cb.VarQuestions[n].empty()) Question(cb.VarQuestions[n]);
        if ((options_.ValueLabels || options_.ValidCodes || options_.SkipCodes) &&
            !cb.VarResponses[n].empty())
            ValueLabels(cb.VarResponses[n]);
    }

private:
    void Question(std::string text) {
        MarkersToLineBreaks(text);
        Tabs({720});
        std::vector<std::string> lines;
        // A question too long for the wrap table keeps the lines made.
        WrapText(text, printableWidth_ - 720, page_.Font, lines);
        for (const std::string& line : lines) {
            Code("\\tab ");
            Text(line);
            EndLine();
        }
    }

    void ValueLabels(std::string text) {
        MarkersToLineBreaks(text);
        const std::vector<std::string> items = PrintoutValueItems(text, options_);
        if (items.empty()) return;
        double longest = 0;
        for (const std::string& item : items)
            longest = std::max(longest, Platform().measurer->TextWidth(item, page_.Font) + 50);
        int32_t widest = static_cast<int32_t>(longest);
        if (widest < 720) widest = 720;
        if (widest > printableWidth_ - 1440) widest = printableWidth_ - 1441;
        const int32_t available = printableWidth_ - 1440;
        const int count = static_cast<int>(items.size());
        const int columns = std::clamp(static_cast<int>((available + 360) / (widest + 360)), 1, 13);
        const int32_t columnWidth = available / columns;
        const int rows = (count - 1) / columns + 1;
        std::vector<int32_t> stops;
        for (int k = 0; k < columns; ++k)
            stops.push_back(1440 + k * columnWidth);
        Tabs(stops);
        for (int r = 0; r < rows; ++r) {
            if (!Fits(1)) NewPage();
            for (int k = 0; k < columns; ++k) {
                Code("\\tab ");
                const int item = r + k * rows;
                if (item < count) Text(items[static_cast<size_t>(item)]);
            }
            EndLine();
        }
    }

    PrintoutPage page_;
    PrintoutOptions options_;
    std::string rtf_;
    int32_t lineHeight_ = 240;
    int32_t pageBottom_ = 0;
    int32_t printableWidth_ = 0;
    int32_t position_ = 0;
};

} // namespace

PrintoutPage PrintoutPageFromSettings() {
    const SettingsValues& settings = Settings();
    PrintoutPage page;
    page.Font = DesignFontFromSettings();
    if (settings.PaperWidth > 0) page.PaperWidth = settings.PaperWidth;
    if (settings.PaperHeight > 0) page.PaperHeight = settings.PaperHeight;
    if (settings.LeftMargin > 0) page.LeftMargin = settings.LeftMargin;
    if (settings.TopMargin > 0) page.TopMargin = settings.TopMargin;
    if (settings.RightMargin > 0) page.RightMargin = settings.RightMargin;
    if (settings.BottomMargin > 0) page.BottomMargin = settings.BottomMargin;
    return page;
}

std::vector<int> ParsePrintSelection(std::string_view text) {
    const int count = Codebook().VarCount;
    std::vector<int> variables;
    const std::string compact = CompactVariableList(text);
    std::string_view rest = compact;
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        const std::string_view item = rest.substr(0, blank);
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        if (item.empty()) continue;
        const size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        if (dash != std::string_view::npos) {
            first = static_cast<int>(Val(item.substr(0, dash)));
            last = static_cast<int>(Val(item.substr(dash + 1)));
        } else {
            first = last = static_cast<int>(Val(item));
        }
        for (int n = std::max(first, 1); n <= last && n <= count; ++n)
            variables.push_back(n);
    }
    return variables;
}

std::vector<std::string> PrintoutValueItems(std::string_view text, const PrintoutOptions& options) {
    std::vector<std::string> items;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t end = text.find("\r\n", from);
        std::string item(
            text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        from = end == std::string_view::npos ? text.size() + 1 : end + 2;
        std::string skip;
        const size_t semicolon = item.find(';');
        if (semicolon != std::string::npos) {
            skip = RTrim(item.substr(semicolon));
            item = RTrim(item.substr(0, semicolon));
        }
        const size_t equals = item.find('=');
        if (equals != std::string::npos) {
            if (!options.ValueLabels) item.erase(equals);
        } else if (!options.ValidCodes) {
            item.clear();
        }
        if (options.SkipCodes && !skip.empty()) item += " " + skip;
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

std::string BuildCodebookPrintout(const PrintoutOptions& options, const PrintoutPage& page,
                                  const std::vector<int>& variables, std::string_view studyName,
                                  const CivilDate& today, const std::function<void(int)>& progress) {
    Listing listing(page, options);
    listing.Header(studyName, today);
    if (options.Condensed()) {
        listing.VariableTabs();
        listing.CondensedHeading();
    }
    int done = 0;
    for (int n : variables) {
        listing.Variable(n);
        if (progress) progress(++done);
    }
    return listing.Finish();
}
