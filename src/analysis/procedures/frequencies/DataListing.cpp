/*
 * Writes the records of a data file into the results document, either as a table with rows per
 * record or, for the default list, as text with a line per variable. Run reads the options, fixes
 * widths and title, opens the document and then passes one CaseReader to RunTable or
 * RunDefaultListing. The CaseEnd they return decides whether the document is completed or dropped.
 * Both count records and page changes in members of Listing and share the writer's state, whose
 * PagePosition has to follow the rows written for page breaks to fall in the right place.
 * ValueLabelTable and DefaultListingLines make the default listing's text without touching the
 * document.
 */
#include "analysis/procedures/frequencies/DataListing.h"

#include <algorithm>
#include <cmath>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/DataFields.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/frequencies/ListingLayout.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

constexpr size_t kMaxValueLabels = 3000;
// A line equal to just this separator means that no value was found, so DefaultListingLines also
// uses it to tell empty lines from filled ones.
constexpr std::string_view kValueSeparator = " --- ";

// A zoomed listing size is made whole downward and stays the run's until the
// run loop puts it back.
ProcedureFrameStyle ListingFrameStyle() {
    ProcedureFrameStyle style;
    style.Rounding = ZoomRounding::Down;
    return style;
}

// One listing while it writes its document.
class Listing {
public:
    // w_ refers to the writer's own state, so a change to PagePosition or PageBottom here is a
    // change for the writer too.
    explicit Listing(RunContext& run)
        : run_(run), writer_(run.Writer), w_(run.Writer.State()), table_(run.Writer),
          frame_(run, kListOptionTable, ListingFrameStyle()) {}
    void Run();

private:
    // RTF states font sizes in half points, hence the doubling: size 10 is passed on as 20.
    void FontReset(float size) { table_.Text(BodyFontRTF(2.0 * size)); }
    void PrintSupplementalHeading();
    void PrintHeadingRow(const ListingLayout& layout);
    void FinishListing();
    bool Stopped() const { return run_.StopRequested(); }
    std::string TitleLabel(const std::string& list) const;
    CaseEnd RunTable(const std::vector<ListingColumn>& columns, CaseReader& data,
                     const ListingLayoutSettings& layoutSettings);
    void PrintSeparatorRow();
    CaseEnd RunDefaultListing(CaseReader& data);

    RunContext& run_;
    ResultsWriter& writer_;
    ResultsWriterState& w_;
    ResultsTable table_;
    ProcedureFrame frame_;
    ListingOptions options_;
    float fontSize_ = 10;
    // Raised before a record is formatted, so the first record is number 1.
    int64_t recordNumber_ = 0;
    // Counts page changes rather than pages: it is still 0 while the first page is being filled.
    int pageCount_ = 0;
    // Where PagePosition goes back to when a new page is only counted and no break is written. Run
    // sets it once the frame has started.
    int16_t topMargin_ = 0;
};

void Listing::PrintSupplementalHeading() {
    if (options_.SupplementalHeading.empty()) return;
    FontReset(fontSize_);
    table_.Text(Plain(options_.SupplementalHeading) + LineEnds(2));
    // The text ends with two line ends, so the position moves on by two lines to match.
    w_.PagePosition += 2 * w_.MeasuredLineHeight;
}

void Listing::PrintHeadingRow(const ListingLayout& layout) {
    if (options_.Labeling == 0) return;
    FontReset(fontSize_);
    table_.Text(ListingHeadingRowRTF(layout, options_.BottomJustify == 1));
    // The row is as tall as its longest heading, so the position moves by that many lines,
    // whatever the other columns need.
    w_.PagePosition += layout.MaxHeadingLines * w_.MeasuredLineHeight;
}

// The font lines every listing ends with; the frame then ends the document.
void Listing::FinishListing() {
    FontReset(fontSize_);
    FontReset(fontSize_);
}

// The (#) label of a title: the one listed variable's label, name, or "V" and
// its number in the study.
std::string Listing::TitleLabel(const std::string& list) const {
    // Run makes sure that the list ends with a comma, so exactly one comma means one entry: "12,"
    // gives variable 12, while "12,15," has two commas and gives an empty label.
    if (std::count(list.begin(), list.end(), ',') != 1) return {};
    const int v = static_cast<int>(Val(list));
    if (v < 0 || v >= kCodebookTableSize) return {};
    const CodebookTables& cb = run_.Codebook;
    const auto k = static_cast<size_t>(v);
    if (!cb.VarQuestions[k].empty()) return cb.VarQuestions[k];
    if (!cb.VarNames[k].empty()) return cb.VarNames[k];
    return "V" + IntegerText(run_.Procedure.VarOriginalNumbers[k]);
}

// Lays the columns out once, then forms each record's cells, asks NextListingPageStep what the
// page needs, and writes the rows. Reaching the page limit returns Finished, so that the document
// is kept; a stop or a read failure returns without the closing lines, because that document is
// dropped.
CaseEnd Listing::RunTable(const std::vector<ListingColumn>& columns, CaseReader& data,
                          const ListingLayoutSettings& layoutSettings) {
    const CodebookTables& cb = run_.Codebook;
    const ProcedureState& s = run_.Procedure;
    const ListingLayout layout = LayOutListingColumns(
        columns, cb, std::span<const int>(s.VarOriginalNumbers.data(), s.VarOriginalNumbers.size()),
        layoutSettings, writer_);

    if (layout.ColumnsCut) {
        table_.Text(std::string(kPrintZoneWarning) + "\r\n");
        table_.BlankLines(2);
    }
    PrintHeadingRow(layout);
    // One definition serves the record rows and the blank rows, so their cell edges line up.
    const std::string rowDefinition = ListingRowDefinition(layout, false);
    const int heads = layout.HeadColumnCount();

    // These values hold for the whole table. PageBottom and FootnoteHeight are read again from the
    // writer's state for each record.
    ListingPageRules rules;
    rules.LineHeight = w_.LineHeight;
    rules.MeasuredLineHeight = w_.MeasuredLineHeight;
    rules.BlankLine = options_.BlankLine;
    rules.NoPageBreaks = options_.NoPageBreaks;
    rules.Ecology = w_.EcologyFlag != 0;
    rules.MaxPages = options_.MaxPages;

    while (data.Next()) {
        const std::string_view record = data.Record();
        ++recordNumber_;
        if (Stopped()) return CaseEnd::Stopped;
        // The cells are formed before the page step is chosen, because only then is it known how
        // many lines the record takes.
        const ListingRecordCells cells = FormListingRecord(record, recordNumber_, layout, cb, writer_);
        rules.PageBottom = w_.PageBottom;
        rules.FootnoteHeight = w_.FootnoteHeight;
        const ListingPageStep step = NextListingPageStep(rules, w_.PagePosition, pageCount_, cells.RowLines);
        // This step must come only with MaxPages set, since the warning text is made from its
        // value.
        if (step == ListingPageStep::StopWithWarning) {
            FontReset(fontSize_);
            table_.BlankLines(1);
            table_.Line(Plain(PageLimitWarning(*options_.MaxPages)));
            FinishListing();
            return CaseEnd::Finished;
        }
        if (step == ListingPageStep::NewPage || step == ListingPageStep::StopAtLimit) {
            FontReset(fontSize_);
            ++pageCount_;
            if (step == ListingPageStep::StopAtLimit) {
                FinishListing();
                return CaseEnd::Finished;
            }
            // Without page breaks the position alone returns to the top margin, so the next rows
            // are measured as on a new page. The headings are repeated either way.
            if (options_.NoPageBreaks)
                w_.PagePosition = topMargin_;
            else
                table_.NewPage();
            PrintSupplementalHeading();
            PrintHeadingRow(layout);
        }
        if (options_.BlankLine == 1) table_.CellRowOf(ListingBlankRowRTF(rowDefinition, heads));
        // A record whose cells wrap becomes several table rows, numbered from 1. A record of three
        // lines writes three rows and moves the position by three measured lines.
        for (int line = 1; line <= cells.RowLines; ++line)
            table_.Text(ListingRecordRowRTF(rowDefinition, layout, cells, line));
        w_.PagePosition += cells.RowLines * w_.MeasuredLineHeight;
    }
    const CaseEnd end = data.End();
    if (end == CaseEnd::Finished) FinishListing();
    return end;
}

// The empty separator row between records when pages run on without breaks.
void Listing::PrintSeparatorRow() {
    // In RTF a row needs as many cell ends as its definition has cells, so both use
    // kMaxListingColumns.
    std::string row =
        EmptyCellRowDefinition(kMaxListingColumns) + InTable() + NextCellParagraph(CellAlign::Left);
    for (int i = 0; i < kMaxListingColumns; ++i)
        row += CellEnd();
    table_.CellRowOf(row);
}

// Headings and label tables are built once per variable before any record is read. Each record
// then becomes wrapped lines of text, and a page limit reached on the way counts as a normal end.
CaseEnd Listing::RunDefaultListing(CaseReader& data) {
    const CodebookTables& cb = run_.Codebook;
    const ProcedureState& s = run_.Procedure;
    const float fontSize = run_.Settings.ResultsFontSize;
    const bool ecology = w_.EcologyFlag != 0;
    // A line must have a heading here, so labeling 0, which leaves out the table's heading row, is
    // taken as 1.
    const int labeling = options_.Labeling == 0 ? 1 : options_.Labeling;
    // Variables are numbered from 1, so the last index has to stay below the size of the codebook
    // tables.
    const int count = std::min<int>(cb.VarCount, kCodebookTableSize - 1);
    std::vector<std::string> headings(static_cast<size_t>(count) + 1);
    std::vector<ValueLabelTable> labels;
    labels.reserve(static_cast<size_t>(count) + 1);
    // A filler for index 0, so that labels[v] belongs to variable v.
    labels.emplace_back("", "");
    for (int v = 1; v <= count; ++v) {
        const auto k = static_cast<size_t>(v);
        headings[k] = ListingHeadingText(labeling, cb, v, s.VarOriginalNumbers[k]);
        labels.emplace_back(cb.VarResponses[k], cb.VarFormats[k]);
    }

    // Without an MP value the pages are not limited.
    auto pastLimit = [&] { return options_.MaxPages && pageCount_ > *options_.MaxPages; };
    // Set when the limit falls in the middle of a record: the break there leaves only the loop
    // over lines, and this flag ends the loop over records.
    bool ended = false;
    while (!ended && data.Next()) {
        const std::string_view record = data.Record();
        ++recordNumber_;
        if (Stopped()) return CaseEnd::Stopped;
        // The first record goes on the page that Run has already opened and headed, so page
        // changes begin with the second.
        if (recordNumber_ > 1) {
            FontReset(fontSize);
            ++pageCount_;
            if (pastLimit()) break;
            if (ecology) {
                PrintSeparatorRow();
                w_.PagePosition = topMargin_;
            } else {
                table_.NewPage();
                PrintSupplementalHeading();
            }
        }
        for (const std::string& text :
             DefaultListingLines(record, cb, count, headings, labels, options_.PrintMissing != 0)) {
            WrappedLineArray lines;
            const int n = writer_.WrapLabel(text, fontSize, w_.PrintableWidth - 1, lines);
            // The wrapped lines of one text stay together: if all n do not fit, the page changes
            // before the first is written. Font, stop and supplemental heading are then set up
            // again.
            if (!table_.Room(n)) {
                ++pageCount_;
                if (pastLimit()) {
                    ended = true;
                    break;
                }
                table_.NewPage();
                FontReset(fontSize);
                table_.Stops({{0, CellAlign::Left}});
                PrintSupplementalHeading();
            }
            for (int i = 1; i <= n; ++i)
                table_.Line(Plain(lines[static_cast<size_t>(i)]));
        }
    }
    // The reader's end matters only if the loop ran out of records by itself. After the page limit
    // the reader has not reached its end, and the listing still finishes normally.
    if (!ended && !pastLimit() && data.End() != CaseEnd::Finished) return data.End();
    FontReset(fontSize);
    FinishListing();
    return CaseEnd::Finished;
}

// The order matters: the options give the zoom, the zoom gives widths and font size, and the title
// must be expanded before the document is opened and headed.
void Listing::Run() {
    ProcedureState& s = run_.Procedure;

    ListingLists lists;
    std::string& list = s.CurrentVariable2;
    bool defaultListing = false;
    const bool started = frame_.Start([&](const PrintOptions&, const ProcedureOptionTexts& texts) {
        // list refers to CurrentVariable2 itself, so the added comma stays in the procedure's
        // state. TitleLabel and the comparison with "DEFAULT," both rely on it.
        if (list.empty() || list.back() != ',') list += ',';
        defaultListing = list == "DEFAULT," || s.DefaultListRequest == "DEFAULT";
        lists.given = lists.variables = lists.combine = list;
        texts.Each(
            [&](std::string_view text) { ReadListingOptions(text, texts.LocalZoom, options_, lists); });
        return options_.ListZoom;
    });
    if (!started) return;
    topMargin_ = frame_.Print().topMargin;

    const ListingOptions& o = options_;
    const int32_t spacing = ColumnGap(Fix(o.ColumnSpacing * 1440));
    // Widths are in inches and become twips, 1440 to the inch, with the spacing included: a width
    // of 1.5 and a spacing of 0.25 give 1.75 * 1440 = 2520.
    auto maxColumn = static_cast<int32_t>(Fix((o.MaxColumnWidth + o.ColumnSpacing) * 1440));
    auto minColumn = static_cast<int32_t>(Fix((o.MinColumnWidth + o.ColumnSpacing) * 1440));
    // The zoom widens the columns with the font.
    if (const double zoom = frame_.Zoom(); zoom != 1.0) {
        maxColumn = CLngClamped(maxColumn * zoom);
        minColumn = CLngClamped(minColumn * zoom);
    }
    fontSize_ = frame_.FontSize();
    // A listing keeps one line free above the page's bottom.
    w_.PageBottom -= w_.LineHeight;

    // The codebook is the procedure's (the run loop reads it), so a title's
    // "(#)" names the listed variable by the numbers the list uses.
    const std::string label = defaultListing ? std::string() : TitleLabel(list);
    w_.ExpandedTitle = s.ProcedureTitle;
    // With several variables or the default list the label is empty, so the mark simply disappears
    // from the title.
    ReplaceFirst(w_.ExpandedTitle, "(#)", label);
    if (!w_.ExpandedTitle.empty()) s.TOCEntry = w_.ExpandedTitle;
    s.TOCEntry += "\t" + Str(w_.PageNumber);

    if (!frame_.OpenResults()) return;
    frame_.WriteHeading(w_.ExpandedTitle);
    PrintSupplementalHeading();

    // The record estimate gives the record-number column its width.
    int64_t estimate = 0;
    {
        // The file size is divided by the first record's length plus one for its line end: 10000
        // bytes with a first record of 99 characters give 100. The added one also keeps an empty
        // first record from causing a division by zero, and a file without records leaves the
        // estimate at 0.
        DataFileReader first(s.DataPath);
        if (first.Next())
            estimate = static_cast<int64_t>(first.Progress().totalBytes) /
                       static_cast<int64_t>(first.Record().size() + 1);
    }
    // Every record is listed: no weights.
    CaseSource source = CaseSourceOf(run_, WeightRule{});
    source.WeightField.reset();
    source.ProgressEvery = 256;
    CaseReader data(std::move(source));
    data.Open();

    CaseEnd end = CaseEnd::Finished;
    if (defaultListing) {
        end = RunDefaultListing(data);
    } else {
        const std::vector<ListingColumn> columns = BuildListingColumns(options_, lists);
        ListingLayoutSettings layout;
        layout.Labeling = o.Labeling;
        layout.HeadingRowLimit = o.HeadingRowLimit;
        layout.FontSize = fontSize_;
        layout.SpacingTwips = spacing;
        // Without MW a column may take the whole printable width; so may the
        // only column of a listing.
        layout.MaxColumnTwips = o.MaxColumnWidth == 0 || columns.size() == 1 ? w_.PrintableWidth : maxColumn;
        layout.MinColumnTwips = minColumn;
        layout.PrintableWidth = w_.PrintableWidth;
        // The digits of the estimate set the width: 100 gives "N3", and an estimate of 0 gives
        // "N1".
        layout.RecordNumberFormat = "N" + IntegerText(static_cast<int64_t>(IntegerText(estimate).size()));
        layout.CombineGiven = o.CombineGiven;
        end = RunTable(columns, data, layout);
    }
    // Stopped or failed: the unfinished document is dropped and the old file
    // stays as it was.
    if (!frame_.EndOfPass(end, data.Error())) return;
    frame_.FinishResults();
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
        // Without a ";" find gives npos and the whole entry stays. An entry "1=Yes;x" becomes code
        // "1" with label "Yes".
        entry = entry.substr(0, entry.find(';'));
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos || Trim(entry).empty()) continue;
        // The 3000th item is still kept; one more empties the table, and Lookup then returns
        // values only trimmed.
        if (items_.size() >= kMaxValueLabels) {
            tooMany_ = true;
            items_.clear();
            return;
        }
        items_.push_back({Trim(entry.substr(0, equals)), Trim(entry.substr(equals + 1))});
    }
}

std::string ValueLabelTable::Lookup(std::string_view value) const {
    std::string trimmed = Trim(value);
    if (tooMany_) return trimmed;
    for (const Item& item : items_) {
        // Text codes must match exactly, so "01" does not find "1"; for a numeric variable both
        // read as 1 and match.
        if (text_) {
            if (item.code == trimmed) return item.label;
            continue;
        }
        // An empty value would read as 0 and wrongly take the label of code 0, so it may match
        // only an empty code.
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
        // Static, because the lambda returns a reference that must outlive the call.
        static const std::string none;
        // Numbers outside the list read as an empty question, so looking at v + 1 after the last
        // variable ends a group instead of running past the tables.
        return v >= 1 && v <= variableCount ? codebook.VarQuestions[static_cast<size_t>(v)] : none;
    };
    for (int v = 1; v <= variableCount; ++v) {
        const int first = v;
        std::string line;
        // Neighbours with the same non-empty question share one line under the first one's
        // heading: three members with "Yes", nothing and "No" give " --- Yes --- No" after it.
        const bool group = !question(v).empty() && question(v) == question(v + 1);
        for (;;) {
            const auto k = static_cast<size_t>(v);
            const std::string value = labels[k].Lookup(FieldText(record, DataFieldOf(codebook, v)));
            // A variable on its own always shows its value; group members only
            // the values they have.
            if (!value.empty() || !group) line += std::string(kValueSeparator) + value;
            if (!group || question(v) != question(v + 1)) break;
            // This moves the outer loop's counter too, so group members are not listed again on
            // their own.
            ++v;
        }
        // A group without values leaves the line empty; it is given the form of a single variable
        // without a value, so one test serves both.
        if (line.empty()) line = kValueSeparator;
        if (line == kValueSeparator && !printMissing) continue;
        out.push_back(headings[static_cast<size_t>(first)] + line);
    }
    return out;
}

// Each call builds a new Listing, so record and page counts start at zero.
void RunDataListing(RunContext& run) {
    Listing(run).Run();
}
