#pragma once
// Pages of a document.

#include <QObject>
#include <QPointF>
#include <QTextBlock>
#include <functional>
#include <memory>

#include "document/PageSetup.h"
#include "document/ZoomDevice.h"

class QPainter;
class QTextDocument;

// The number of pages as the document's page breaks divide it: 1 and one more
// for every paragraph or table that starts a new page (and every one that ends
// its page, when something follows it). Text running over a page is not
// counted; PagedLayout does that.
int PageCountByBreaks(const QTextDocument& document);

// The pages a laid-out document fills, of pages `pageHeight` high (in the
// layout's units): the empty paragraph after the last "\par" (or after a
// closing table, or after the page break that closes a results document)
// holds nothing to print, and a page that it alone would start is no page.
// `slack`: how far (in the layout's units) that paragraph's top may reach
// past the end of the page before it and still count as on it.
int FilledPages(const QTextDocument& document, double pageHeight, double slack);

// The interval (ms) of the text layout's own step timer, which tells it
// from the layout's other timer (the report of its size, at once).
constexpr int kTextLayoutStepInterval = 10;
// The interval of timer `timerId` of `object` (ms), as the event dispatcher
// of its thread has it; -1 when that knows of no such timer.
int TimerInterval(QObject& object, int timerId);
// The id of the text layout `layout`'s step timer while it runs (its
// background steps under way), else 0.
int TextLayoutStepTimer(QObject& layout);

// Where a step of a layout made in steps, from the paragraph at `from` on
// to the one at `to`, stops: at `to`'s paragraph, or at the paragraph in
// front of the first table after `from`'s paragraph on the way. A table is
// laid out whole, so a step then lays out at most one table (a step that
// reached into a second one laid out two, twice as long a wait).
QTextBlock LayoutStepEnd(const QTextDocument& document, int from, int to);

// The document laid out on pages of `page`: a page break, and text that
// fills a page, start the next page. Page set-up values of 0 take the RTF
// defaults (12240 x 15840 paper, left and right margins 1800, top and bottom
// 1440). The document is copied: later edits are not seen. Every length the
// layout answers is in twips.
//
// The text layout keeps its places in a fixed-point number that ends near
// 33.5 million units: a document of more than about 2,500 pages is laid out
// in a coarser unit (two, four, ... twips), chosen from its page breaks and
// taken again, coarser, when the text still runs past that end.
class PagedLayout {
public:
    // Progress of the layout (characters laid out, of `total`); false stops it.
    using Progress = std::function<bool(int done, int total)>;

    PagedLayout(const QTextDocument& document, const PageSetup& page);
    // The layout of `copy`, a document of the caller's that the layout
    // keeps, made in steps that report to `progress`. Stopped(): stopped
    // before the end (nothing of it is then of use).
    PagedLayout(std::unique_ptr<QTextDocument> copy, const PageSetup& page, const Progress& progress);
    ~PagedLayout();
    PagedLayout(const PagedLayout&) = delete;
    PagedLayout& operator=(const PagedLayout&) = delete;

    // The scale the layout of `document` on pages of `page` gives its
    // paragraphs (ParagraphScale.h): a copy scaled so before (on another
    // thread, say) is laid out the sooner.
    static double ParagraphScale(const QTextDocument& document, const PageSetup& page);

    bool Stopped() const { return stopped_; }
    // Twips to one unit of the layout (1 but for very long documents).
    int Unit() const { return unit_; }

    int PageCount() const;
    // The number printed on the first page: a results document marks each
    // page's number (Bookmarks.h), which may start past 1; 1 without marks.
    // Page k (from 1) of the layout is printed as FirstPageNumber() + k - 1.
    int FirstPageNumber() const { return firstNumber_; }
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
    void Lay(const PageSetup& page, const Progress& progress);
    // Places in the layout's own unit.
    QPointF UnitPlaceOf(int position) const;
    double UnitPageHeight() const;

    std::unique_ptr<QTextDocument> copy_;
    std::unique_ptr<ZoomDevice> device_;
    std::unique_ptr<QObject> timerStop_; // the copy's layout lays out only when asked
    int unit_ = 1;
    int firstNumber_ = 1;
    bool stopped_ = false;
};
