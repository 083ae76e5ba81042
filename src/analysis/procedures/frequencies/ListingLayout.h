#pragma once
// The table form of the data listing: column headings and widths, which
// columns fit the page, the cells of one record, the RTF of its rows, and
// when a page ends. Texts are kept as they stand in the codebook and the
// data; they are escaped only when a row is written.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/procedures/frequencies/ListingOptions.h"

struct CodebookTables;
class ResultsWriter;

inline constexpr std::string_view kMissingCellText = "---";
inline constexpr std::string_view kPrintZoneWarning =
    "Warning: Insufficient print zone. Some variables are not shown.";

// The heading text of a variable by labeling (1 label, 2 name, 3 "V" and
// its number in the study, 4 name and label); an empty text falls back to
// the label, the name, then "V" and the number.
std::string ListingHeadingText(int labeling, const CodebookTables& codebook, int variable,
                               int originalNumber);

struct ListingLayoutSettings {
    int Labeling = 0;
    double HeadingRowLimit = 50;
    float FontSize = 10;
    int32_t SpacingTwips = 0;
    int32_t MaxColumnTwips = 0;
    int32_t MinColumnTwips = 0;
    int32_t PrintableWidth = 0;
    std::string RecordNumberFormat = "N1"; // the format of the record-number column
    bool CombineGiven = false;             // a CB option was given
};

struct ListingLayout {
    std::vector<ListingColumn> Columns;             // the columns that fit
    std::vector<std::vector<std::string>> Headings; // lines of each column's heading
    std::vector<int32_t> Widths;                    // twips with one spacing; 0 for members
    std::vector<int> HeadingLineCounts;
    int MaxHeadingLines = 1;
    bool ColumnsCut = false;
    int32_t SpacingTwips = 0;
    float FontSize = 10;
    bool CombineGiven = false;
    int HeadColumnCount() const;
};

// Measures and sizes the columns, drops those that do not fit the printable
// width (everything from the first one that does not fit, the first column
// always staying), and folds and wraps the headings. `originalNumbers`
// gives each variable's number in the study; `writer` measures.
ListingLayout LayOutListingColumns(const std::vector<ListingColumn>& columns, const CodebookTables& codebook,
                                   std::span<const int> originalNumbers,
                                   const ListingLayoutSettings& settings, const ResultsWriter& writer);

// The cell lines of one record (line 1 first; an empty line 1 is a missing
// value) and how many table rows the record takes. Combined members join
// their head with a blank, multiple-response members stand one per line.
struct ListingRecordCells {
    std::vector<std::vector<std::string>> Lines; // per column
    int RowLines = 1;
};
ListingRecordCells FormListingRecord(std::string_view record, int64_t recordNumber,
                                     const ListingLayout& layout, const CodebookTables& codebook,
                                     const ResultsWriter& writer);

// "\trowd" and the right edge of each head column (with a bottom border for
// the heading row), then the paragraph codes of a table row.
std::string ListingRowDefinition(const ListingLayout& layout, bool headingBorder);
// The heading row, its texts escaped.
std::string ListingHeadingRowRTF(const ListingLayout& layout, bool bottomJustify);
// Line `line` (from 1) of a record's rows: head cells only, "---" for an
// empty first line, texts escaped.
std::string ListingRecordRowRTF(const std::string& rowDefinition, const ListingLayout& layout,
                                const ListingRecordCells& cells, int line);
// An empty row of `cells` cells, without its row end.
std::string ListingBlankRowRTF(const std::string& rowDefinition, int cells);

// When a page of the table ends.
struct ListingPageRules {
    int64_t PageBottom = 0;
    int64_t FootnoteHeight = 0;
    int64_t LineHeight = 0;
    int64_t MeasuredLineHeight = 0;
    int BlankLine = 1;
    bool NoPageBreaks = false;
    bool Ecology = false;
    std::optional<int> MaxPages;
};
enum class ListingPageStep {
    Continue,        // the record goes on this page
    NewPage,         // a page break (or, with LB=X, back to the top) first
    StopWithWarning, // the page limit is reached: the MP warning, then the end
    StopAtLimit,     // the page limit is reached without a warning
};
// `pageCount` is the page breaks made so far, `rowLines` the record's rows.
ListingPageStep NextListingPageStep(const ListingPageRules& rules, int64_t position, int pageCount,
                                    int rowLines);
// "Warning: The MP option has stopped this listing on page" and the limit.
std::string PageLimitWarning(int maxPages);
