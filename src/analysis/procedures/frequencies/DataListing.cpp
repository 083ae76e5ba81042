#include "analysis/procedures/frequencies/DataListing.h"

#include <algorithm>
#include <cmath>

#include "analysis/options/OptionsEngine.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/output/HeadingTemplates.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/output/TextMeasuring.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedures/DataFields.h"
#include "analysis/procedures/frequencies/ListingLayout.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/RtfText.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

constexpr size_t kMaxValueLabels = 3000;
constexpr std::string_view kValueSeparator = " --- ";

std::string Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

// What a listing keeps while it writes its document.
struct ListingRun {
    ListingOptions options;
    float fontSize = 10;
    int64_t recordNumber = 0;
    int pageCount = 0;
    int16_t topMargin = 0;
    bool ecology = false;
};

void FontReset(float size) {
    PrintResults(BodyFontRTF(2.0 * size));
}

void PrintSupplementalHeading(const ListingRun& run) {
    if (run.options.SupplementalHeading.empty()) return;
    FontReset(run.fontSize);
    PrintResults(EscapeRtfText(run.options.SupplementalHeading));
    PrintResults("\\par \\par ");
    ResultsWriter().PagePosition += 2 * ResultsWriter().MeasuredLineHeight;
}

void PrintHeadingRow(const ListingRun& run, const ListingLayout& layout) {
    if (run.options.Labeling == 0) return;
    FontReset(run.fontSize);
    PrintResults(ListingHeadingRowRTF(layout, run.options.BottomJustify == 1));
    ResultsWriter().PagePosition += layout.MaxHeadingLines * ResultsWriter().MeasuredLineHeight;
}

// The closing part every listing shares.
void FinishListing(const ListingRun& run) {
    FontReset(run.fontSize);
    FontReset(run.fontSize);
    FinishLastPage();
    PrintResults("}\r\n");
}

bool Stopped() {
    Platform().events->DoEvents();
    return StopRequested().load();
}

// How a listing pass over the data ended.
enum class PassEnd { Finished, Stopped, Failed };

PassEnd ReadingEnd(const DataFileReader& data) {
    if (data.Failed()) {
        Errors().ErrorFlag = -1;
        Errors().ErrorMessage = data.ErrorMessage();
        return PassEnd::Failed;
    }
    return data.Stopped() ? PassEnd::Stopped : PassEnd::Finished;
}

// The (#) label of a title: the one listed variable's label, name, or "V" and
// its number in the study.
std::string TitleLabel(const std::string& list, const ProcedureState& s) {
    if (std::count(list.begin(), list.end(), ',') != 1) return {};
    const int v = static_cast<int>(Val(list));
    if (v < 0 || v >= kCodebookTableSize) return {};
    const CodebookTables& cb = Codebook();
    const auto k = static_cast<size_t>(v);
    if (!cb.VarQuestions[k].empty()) return cb.VarQuestions[k];
    if (!cb.VarNames[k].empty()) return cb.VarNames[k];
    return "V" + IntegerText(s.VarOriginalNumbers[k]);
}

PassEnd RunTable(ListingRun& run, const std::vector<ListingColumn>& columns, DataFileReader& data,
                 const ListingLayoutSettings& layoutSettings) {
    ResultsWriterState& w = ResultsWriter();
    const CodebookTables& cb = Codebook();
    const ProcedureState& s = Procedure();
    ListingLayout layout = LayOutListingColumns(
        columns, cb, std::span<const int>(s.VarOriginalNumbers.data(), s.VarOriginalNumbers.size()),
        layoutSettings);

    if (layout.ColumnsCut) {
        PrintResults(std::string(kPrintZoneWarning) + "\r\n");
        EndLine();
        EndLine();
    }
    PrintHeadingRow(run, layout);
    std::string rowDefinition = ListingRowDefinition(layout, false);
    const int heads = layout.HeadColumnCount();

    ListingPageRules rules;
    rules.LineHeight = w.LineHeight;
    rules.MeasuredLineHeight = w.MeasuredLineHeight;
    rules.BlankLine = run.options.BlankLine;
    rules.NoPageBreaks = run.options.NoPageBreaks;
    rules.Ecology = run.ecology;
    rules.MaxPages = run.options.MaxPages;

    while (data.Next()) {
        const std::string_view record = data.Record();
        ++run.recordNumber;
        if (Stopped()) return PassEnd::Stopped;
        const ListingRecordCells cells = FormListingRecord(record, run.recordNumber, layout, cb);
        rules.PageBottom = w.PageBottom;
        rules.FootnoteHeight = w.FootnoteHeight;
        const ListingPageStep step =
            NextListingPageStep(rules, w.PagePosition, run.pageCount, cells.RowLines);
        if (step == ListingPageStep::StopWithWarning) {
            FontReset(run.fontSize);
            EndLine();
            PrintResults(EscapeRtfText(PageLimitWarning(*run.options.MaxPages)));
            EndLine();
            FinishListing(run);
            return PassEnd::Finished;
        }
        if (step == ListingPageStep::NewPage || step == ListingPageStep::StopAtLimit) {
            FontReset(run.fontSize);
            ++run.pageCount;
            if (step == ListingPageStep::StopAtLimit) {
                FinishListing(run);
                return PassEnd::Finished;
            }
            if (run.options.NoPageBreaks)
                w.PagePosition = run.topMargin;
            else
                NewResultsPage();
            PrintSupplementalHeading(run);
            PrintHeadingRow(run, layout);
            rowDefinition = ListingRowDefinition(layout, false);
        }
        if (run.options.BlankLine == 1) {
            PrintResults(ListingBlankRowRTF(rowDefinition, heads));
            EndTableRow();
        }
        for (int line = 1; line <= cells.RowLines; ++line)
            PrintResults(ListingRecordRowRTF(rowDefinition, layout, cells, line));
        w.PagePosition += cells.RowLines * w.MeasuredLineHeight;
    }
    const PassEnd end = ReadingEnd(data);
    if (end == PassEnd::Finished) FinishListing(run);
    return end;
}

// The empty separator row of record pages run together without page breaks.
void PrintSeparatorRow() {
    std::string row = "\\trowd";
    for (int i = 0; i < kMaxListingColumns; ++i)
        row += "\\cellx0";
    row += "\\pard \\widctlpar\\intbl \\pard ";
    row += "\\intbl \\pard \\intbl \\ql ";
    for (int i = 0; i < kMaxListingColumns; ++i)
        row += "\\cell ";
    PrintResults(row);
    EndTableRow();
}

PassEnd RunDefaultListing(ListingRun& run, DataFileReader& data) {
    ResultsWriterState& w = ResultsWriter();
    const CodebookTables& cb = Codebook();
    const ProcedureState& s = Procedure();
    const float fontSize = Settings().ResultsFontSize;
    const int labeling = run.options.Labeling == 0 ? 1 : run.options.Labeling;
    const int count = std::min<int>(cb.VarCount, kCodebookTableSize - 1);
    std::vector<std::string> headings(static_cast<size_t>(count) + 1);
    std::vector<ValueLabelTable> labels;
    labels.reserve(static_cast<size_t>(count) + 1);
    labels.emplace_back("", "");
    for (int v = 1; v <= count; ++v) {
        const auto k = static_cast<size_t>(v);
        headings[k] = ListingHeadingText(labeling, cb, v, s.VarOriginalNumbers[k]);
        labels.emplace_back(cb.VarResponses[k], cb.VarFormats[k]);
    }

    // With no MP value the pages are not limited.
    auto pastLimit = [&] { return run.options.MaxPages && run.pageCount > *run.options.MaxPages; };
    bool ended = false;
    while (!ended && data.Next()) {
        const std::string_view record = data.Record();
        ++run.recordNumber;
        if (Stopped()) return PassEnd::Stopped;
        if (run.recordNumber > 1) {
            FontReset(fontSize);
            ++run.pageCount;
            if (pastLimit()) {
                ended = true;
                break;
            }
            if (run.ecology) {
                PrintSeparatorRow();
                w.PagePosition = run.topMargin;
            } else {
                NewResultsPage();
                PrintSupplementalHeading(run);
            }
        }
        if (ended) break;
        for (const std::string& text :
             DefaultListingLines(record, cb, count, headings, labels, run.options.PrintMissing != 0)) {
            WrappedLineArray lines;
            const int n = WrapLabel(text, fontSize, w.PrintableWidth - 1, lines);
            if (!run.ecology &&
                w.PagePosition + static_cast<int64_t>(n) * w.LineHeight > w.PageBottom - w.FootnoteHeight) {
                ++run.pageCount;
                if (pastLimit()) {
                    ended = true;
                    break;
                }
                NewResultsPage();
                FontReset(fontSize);
                TabPositionArray positions{};
                TabAlignmentArray alignments;
                positions[1] = 0;
                alignments[1] = "l";
                PrintResults(SetTabStops(positions, alignments, 1));
                PrintSupplementalHeading(run);
            }
            for (int i = 1; i <= n; ++i) {
                PrintResults(EscapeRtfText(lines[static_cast<size_t>(i)]));
                EndLine();
            }
        }
    }
    const PassEnd end = ended ? PassEnd::Finished : ReadingEnd(data);
    if (end != PassEnd::Finished) return end;
    FontReset(fontSize);
    FinishListing(run);
    return end;
}

} // namespace

ValueLabelTable::ValueLabelTable(std::string_view responses, std::string_view format) {
    text_ = !format.empty() && format.front() == 'A';
    size_t from = 0;
    for (;;) {
        const size_t marker = responses.find(LineBreakMarker, from);
        // Text after the last marker is not an item.
        if (marker == std::string_view::npos) break;
        std::string_view entry = responses.substr(from, marker - from);
        from = marker + LineBreakMarker.size();
        entry = entry.substr(0, entry.find(';'));
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos || Trimmed(entry).empty()) continue;
        if (items_.size() >= kMaxValueLabels) {
            tooMany_ = true;
            items_.clear();
            return;
        }
        items_.push_back({Trimmed(entry.substr(0, equals)), Trimmed(entry.substr(equals + 1))});
    }
}

std::string ValueLabelTable::Lookup(std::string_view value) const {
    std::string trimmed = Trimmed(value);
    if (tooMany_) return trimmed;
    for (const Item& item : items_) {
        if (text_) {
            if (item.code == trimmed) return item.label;
            continue;
        }
        if (trimmed.empty() && !item.code.empty()) continue;
        if (Val(item.code) == Val(trimmed)) return item.label;
    }
    return trimmed;
}

std::vector<std::string> DefaultListingLines(std::string_view record, const CodebookTables& codebook,
                                             int variableCount, const std::vector<std::string>& headings,
                                             const std::vector<ValueLabelTable>& labels, bool printMissing) {
    std::vector<std::string> out;
    auto question = [&](int v) -> const std::string& {
        static const std::string none;
        return v >= 1 && v <= variableCount ? codebook.VarQuestions[static_cast<size_t>(v)] : none;
    };
    for (int v = 1; v <= variableCount; ++v) {
        const int first = v;
        std::string line;
        const bool group = !question(v).empty() && question(v) == question(v + 1);
        for (;;) {
            const auto k = static_cast<size_t>(v);
            const std::string value = labels[k].Lookup(FieldText(record, DataFieldOf(codebook, v)));
            // A variable on its own always shows its value; group members only
            // the values they have.
            if (!value.empty() || !group) line += std::string(kValueSeparator) + value;
            if (!group || question(v) != question(v + 1)) break;
            ++v;
        }
        if (line.empty()) line = kValueSeparator;
        if (line == kValueSeparator && !printMissing) continue;
        out.push_back(headings[static_cast<size_t>(first)] + line);
    }
    return out;
}

void RunDataListing() {
    ProcedureState& s = Procedure();
    SettingsValues& settings = Settings();
    ResultsWriterState& w = ResultsWriter();

    // The results file is named after the user; a name that is no safe file
    // name never becomes a path.
    if (!IsSafeLoginName(SettingsFile().LoginName)) {
        Errors().ErrorFlag = -1;
        Errors().ErrorMessage = "The login name cannot be used in a file name.";
        return;
    }
    w.OutputPath = JoinPath(settings.ProjectPath, SettingsFile().LoginName + ".rtf");

    ListingLists lists;
    std::string& list = s.CurrentVariable2;
    if (list.empty() || list.back() != ',') list += ',';
    const bool defaultListing = list == "DEFAULT," || s.DefaultListRequest == "DEFAULT";
    lists.given = lists.variables = lists.combine = list;

    ListingRun run;
    const PrintOptions print = ParsePrintOptions(s.ProcedureOptions, w.PageNumber);
    w.PageNumber = static_cast<int32_t>(print.firstPageNumber);
    run.topMargin = print.topMargin;
    run.ecology = PrintRun().EcologyFlag != 0;
    InitResultsWriter();
    const bool localZoom = settings.LocalZoom != 0;
    ReadListingOptions(DefaultOptionsSetting(1), localZoom, run.options, lists);
    ReadListingOptions(s.ProcedureOptions, localZoom, run.options, lists);
    {
        std::string code = "LI";
        LoadOptionsDialogSilently(code, s.ProcedureOptions, w.PageNumber);
        s.ProcedureCode = "LI";
    }

    const ListingOptions& o = run.options;
    const auto spacing = static_cast<int32_t>(Fix(o.ColumnSpacing * 1440));
    auto maxColumn = static_cast<int32_t>(Fix((o.MaxColumnWidth + o.ColumnSpacing) * 1440));
    auto minColumn = static_cast<int32_t>(Fix((o.MinColumnWidth + o.ColumnSpacing) * 1440));

    // Font size and zoom.
    const float basePitch = PrintRun().BasePitch;
    const double zoom = o.ListZoom ? *o.ListZoom : print.zoom;
    run.fontSize = basePitch;
    if (zoom != 1.0) {
        maxColumn = CLngClamped(maxColumn * zoom);
        minColumn = CLngClamped(minColumn * zoom);
        run.fontSize = static_cast<float>(Int(basePitch * zoom));
        settings.ResultsFontSize = run.fontSize;
    }
    if (print.pitch != 0) {
        run.fontSize = static_cast<float>(print.pitch);
        settings.ResultsFontSize = run.fontSize;
    }

    w.MeasuredLineHeight = MeasureText("A", run.fontSize, w.PrintableWidth);
    w.LineHeight = w.MeasuredLineHeight;
    w.PageBottom = settings.PaperHeight - print.bottomMargin - w.LineHeight;
    w.PrintableWidth = settings.PaperWidth - print.leftMargin - print.rightMargin - 50;

    // The procedure's codebook first, so that a title's "(#)" names the
    // listed variable by the numbers the list uses.
    {
        int16_t flag = 0;
        std::string message;
        ReadCodeBook(0, s.CodebookPaths[0], flag, message);
        Codebook().VarNames[0] = "RECORD";
    }
    const std::string label = defaultListing ? std::string() : TitleLabel(list, s);
    w.ExpandedTitle = s.ProcedureTitle;
    ReplaceFirst(w.ExpandedTitle, "(#)", label);
    if (!w.ExpandedTitle.empty()) s.TOCEntry = w.ExpandedTitle;
    s.TOCEntry += "\t" + Str(w.PageNumber);

    if (!OpenResultsFile(w.OutputPath)) {
        Errors().ErrorFlag = -1;
        Errors().ErrorMessage = w.OutputStatus.error;
        CloseResultsFile();
        return;
    }
    PrintResults(PageSetupRTF(print.leftMargin, print.rightMargin, print.topMargin, print.bottomMargin));
    ReplaceHeadingFields(w.ExpandedTitle);
    PrintResults(w.PageHeadingRTF);
    FontReset(settings.ResultsFontSize);
    PrintSupplementalHeading(run);

    // The record estimate gives the record-number column its width.
    int64_t estimate = 0;
    {
        DataFileReader first(s.DataPath);
        if (first.Next())
            estimate = static_cast<int64_t>(first.Progress().totalBytes) /
                       static_cast<int64_t>(first.Record().size() + 1);
    }
    DataFileReader data(s.DataPath);
    data.SetStopFlag(&StopRequested());
    data.SetProgressHook(
        [estimate](const DataFileProgress& p) { Platform().events->Progress(p.records, estimate, ""); }, 256);

    PassEnd end = PassEnd::Finished;
    if (defaultListing) {
        end = RunDefaultListing(run, data);
    } else {
        std::vector<ListingColumn> columns = BuildListingColumns(run.options, lists);
        ListingLayoutSettings layout;
        layout.Labeling = o.Labeling;
        layout.HeadingRowLimit = o.HeadingRowLimit;
        layout.FontSize = run.fontSize;
        layout.SpacingTwips = spacing;
        // Without MW a column may take the whole printable width; so may the
        // only column of a listing.
        layout.MaxColumnTwips = o.MaxColumnWidth == 0 || columns.size() == 1 ? w.PrintableWidth : maxColumn;
        layout.MinColumnTwips = minColumn;
        layout.PrintableWidth = w.PrintableWidth;
        layout.RecordNumberFormat = "N" + IntegerText(static_cast<int64_t>(IntegerText(estimate).size()));
        layout.CombineGiven = o.CombineGiven;
        end = RunTable(run, columns, data, layout);
    }
    if (end != PassEnd::Finished) {
        // Stopped or failed: the unfinished document is dropped, the old file stays.
        w.OutputFile.reset();
        w.OutputStatus = FileResult{};
        return;
    }
    if (FileResult r = CloseResultsFile(); !r) {
        Errors().ErrorFlag = -1;
        Errors().ErrorMessage = r.error;
    }
}
