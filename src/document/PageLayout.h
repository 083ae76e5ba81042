#pragma once
// Pages of a document.

#include <QPointF>
#include <memory>

#include "document/PageSetup.h"

class QPainter;
class QTextDocument;

// The number of pages as the document's page breaks divide it: 1 and one more
// for every paragraph or table that starts a new page (and every one that ends
// its page, when something follows it). Text running over a page is not
// counted; PagedLayout does that.
int PageCountByBreaks(const QTextDocument& document);

// The document laid out on pages of `page` at 1440 dots per inch: a page
// break, and text that fills a page, start the next page. Page set-up values
// of 0 take the RTF defaults (12240 x 15840 paper, left and right margins
// 1800, top and bottom 1440). The document is copied: later edits are not seen.
class PagedLayout {
public:
    PagedLayout(const QTextDocument& document, const PageSetup& page);
    ~PagedLayout();
    PagedLayout(const PagedLayout&) = delete;
    PagedLayout& operator=(const PagedLayout&) = delete;

    int PageCount() const;
    // Page (from 1) and line (from 1, counted through the document) of the
    // character at `position`.
    int PageAt(int position) const;
    int LineAt(int position) const;
    // How far the line holding the character at `position` lies below the
    // first line of its page, in twips (0 on a page's first line).
    double DepthOnPage(int position) const;
    // Where the character at `position` is placed, in twips from the top
    // left of the first page's text area, pages following each other.
    QPointF PlaceOf(int position) const;
    // Height and width of the text area of a page, in twips.
    double PageHeight() const;
    double PageWidth() const;
    // Draws the text area of page `page` (from 1) with its top left corner at
    // the painter's origin, one painter unit to the twip.
    void DrawPage(QPainter& painter, int page) const;

private:
    std::unique_ptr<QTextDocument> copy_;
};
