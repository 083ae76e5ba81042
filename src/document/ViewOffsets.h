#pragma once
// View offsets of a data-entry form's fields: how far above a field the view
// starts when the field is brought into view, so that the text before it
// stays in sight. Measured on the page layout at zoom 100, in twips: the
// vertical distance from the start of the field's line (or from the first
// line of its page) down to the field, plus a seventh of the view's height.
//
// The design window measures its form page from the page's first line (the
// page's depth of PagedLayout::DepthOnPage, from the top of the text area on
// the first page); the data manager measures from the line start, and on the
// document's first line from the top of the paper, so that such a field
// scrolls the view to the top. Both store the result in the form's field
// table, where 0 means "not measured" (so a measured offset is never 0).

#include <cstdint>
#include <vector>

#include "document/PageSetup.h"

class QTextDocument;

enum class ViewOffsetBase {
    kLine, // from the start of the line that holds the field
    kPage, // from the first line of the page that holds the field (PagedLayout::DepthOnPage)
};

// One offset per entry of `fieldStarts` (the position of a field's first
// character in `document`), laid out on pages of `page`; `viewHeight` is the
// height of the view in twips. A position outside the document gives 0.
std::vector<int32_t> MeasureViewOffsets(const QTextDocument& document, const PageSetup& page,
                                        const std::vector<int>& fieldStarts, ViewOffsetBase base,
                                        double viewHeight);
