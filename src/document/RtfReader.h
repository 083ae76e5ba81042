#pragma once
// RTF (Windows-1252 bytes) into a QTextDocument: what the program writes
// (paragraphs, line breaks, tabs and tab stops, fonts and sizes, bold,
// italic, underline, tables, alignment, page size and margins, page breaks,
// bookmarks, fields) and what word processors write around it (font and
// colour tables, styles and document information, which are passed over,
// \'hh and \uN characters, PNG and JPEG pictures). Destinations it does not
// know are skipped.
//
// The document model:
// - a page break (\page, \pagebb, a page section break) is
//   QTextFormat::PageBreak_AlwaysBefore on the next paragraph, or on the table
//   that follows it;
// - \line is U+2028 (QChar::LineSeparator) inside the paragraph;
// - lengths of formats are in pixels of 96 per inch (twips / 15), the unit
//   QTextDocument scales to its paint device;
// - a table is the grid of all cell edges of its rows; a cell wider than one
//   column is merged; the edges and \trgaph/\trleft are kept on the table
//   format (DocumentProperties.h); grid places that a row does not fill are
//   cells marked kCellFillerProperty;
// - a document that starts with a table, or a table that follows another, has
//   an empty paragraph before it (QTextDocument needs one); a real empty
//   paragraph before a table is followed by that extra one;
// - a table nested in a cell (paragraphs of \itap2 and deeper, cells ended by
//   \nestcell, rows by \nestrow after their {\*\nesttableprops \trowd ...})
//   is a table inside that cell, in the same model, with the paragraph that
//   ends the cell after it; what a file leaves for readers without nested
//   tables ({\nonesttables ...}) is passed over;
// - fields are {\field{\*\fldinst ORVFIELD <id> <deletable 0/1> <changeable
//   0/1> <data>}{\fldrslt <text>}} (DocumentFields.h); other fields show their
//   result only;
// - bookmarks ({\*\bkmkstart name}) are anchor names on the next character.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "document/PageSetup.h"

class QTextCursor;
class QTextDocument;

struct RtfReadResult {
    bool Ok = true;
    // The progress asked the reading to stop (not Ok, with no message).
    bool Stopped = false;
    // What was wrong with the input. The document keeps what was read before
    // the fault.
    std::string Message;
    // Page size and margins the document gives (0 where it gives none).
    PageSetup page;
};

// Larger inputs are refused; deeper group nesting is a malformed document.
inline constexpr size_t kMaxRtfBytes = size_t{256} * 1024 * 1024;
inline constexpr int kMaxRtfGroupDepth = 400;

// Replaces the document's contents (and its undo history) by the RTF
// document; the page set-up is also stored on the document (StorePageSetup).
// `progress`, when given, is told now and then how many of the bytes have
// been read (of all); when it answers false the reading ends there, Stopped.
using RtfReadProgress = std::function<bool(size_t done, size_t total)>;
RtfReadResult ReadRtf(std::string_view rtf, QTextDocument& document, const RtfReadProgress& progress = {});
// Inserts the RTF document at the cursor as one undo step (the document's own
// page set-up stays).
RtfReadResult InsertRtf(std::string_view rtf, QTextCursor& cursor);
