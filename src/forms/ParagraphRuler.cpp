/*
 * Draws a ruler above a text page and turns mouse drags on it into changes of paragraph format.
 * Positions are not stored: they are worked out from the text cursor's paragraph each time, as
 * page units times PixelsPerUnit from OriginX, and Snapped goes the other way from pixels to
 * units. A press picks a marker or tab stop, moves and the release pass it to SetMarker or SetTab,
 * and the resulting changes go through Apply. Only the item being dragged is remembered between
 * events.
 */
#include "forms/ParagraphRuler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <algorithm>
#include <cmath>

#include "document/ParagraphScale.h"

// The page is used without a null check and must outlive the ruler's use of it. The ruler repaints
// when the cursor moves, as another paragraph may have other indents, and when the page scrolls
// sideways.
ParagraphRuler::ParagraphRuler(QTextEdit* page, QWidget* parent, std::function<double()> zoom,
                               std::function<bool()> centimetres)
    : QWidget(parent), page_(page), zoom_(std::move(zoom)), centimetres_(std::move(centimetres)) {
    setObjectName(QStringLiteral("TXRuler1"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral(" Drag the markers to indent the paragraph "));
    connect(page_, &QTextEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
    connect(page_->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize ParagraphRuler::sizeHint() const {
    return {400, 24};
}

// The floor of 0.01 keeps the divisions by this value in Snapped and SetMarker from dividing by
// zero.
double ParagraphRuler::PixelsPerUnit() const {
    return zoom_ ? std::max(0.01, zoom_()) : 1.0;
}

// At a zoom of 1.5 an inch is 144 pixels. Without a zoom function it is the screen's logical
// resolution.
double ParagraphRuler::PixelsPerInch() const {
    // A zoomed page is laid out at 96 units an inch.
    return zoom_ ? 96.0 * PixelsPerUnit() : std::max(1, page_->viewport()->logicalDpiX());
}

// Going through global coordinates works wherever the two widgets sit in the window. The result is
// negative once the page is scrolled far enough: a viewport 30 pixels to the right, scrolled by
// 50, gives -20.
int ParagraphRuler::PaperX() const {
    const QPoint page = page_->viewport()->mapToGlobal(QPoint(0, 0));
    const QPoint here = mapToGlobal(QPoint(0, 0));
    return page.x() - here.x() - page_->horizontalScrollBar()->value();
}

int ParagraphRuler::OriginX() const {
    const double margin = page_->document()->rootFrame()->frameFormat().leftMargin();
    return PaperX() + static_cast<int>(std::lround(margin * PixelsPerUnit()));
}

int ParagraphRuler::TextRightX() const {
    const QTextDocument* document = page_->document();
    // A document without a set text width reports a value of 0 or less, and the viewport's width
    // stands in. The width is taken as pixels already, so only the margin is multiplied by the
    // zoom below.
    const double width = document->textWidth() > 0 ? document->textWidth() : page_->viewport()->width();
    const double margin = document->rootFrame()->frameFormat().rightMargin();
    return PaperX() + static_cast<int>(std::lround(width - margin * PixelsPerUnit()));
}

int ParagraphRuler::MarkerX(Marker marker) const {
    const QTextBlockFormat format = UnscaledParagraph(page_->textCursor().blockFormat());
    const double unit = PixelsPerUnit();
    if (marker == RightIndent)
        return TextRightX() - static_cast<int>(std::lround(format.rightMargin() * unit));
    const double left = format.leftMargin();
    // The first line's indent is relative to the left indent and may be negative: with a left
    // indent of 96 and a text indent of -48 at zoom 1, the markers stand 96 and 48 pixels from the
    // origin.
    return OriginX() +
           static_cast<int>(std::lround((marker == LeftIndent ? left : left + format.textIndent()) * unit));
}

// The order is that of the paragraph's tab list, because mousePressEvent uses an index in this
// result as the index SetTab changes.
std::vector<int> ParagraphRuler::TabXs() const {
    std::vector<int> xs;
    for (const QTextOption::Tab& tab : UnscaledParagraph(page_->textCursor().blockFormat()).tabPositions())
        xs.push_back(OriginX() + static_cast<int>(std::lround(tab.position * PixelsPerUnit())));
    return xs;
}

double ParagraphRuler::Snapped(int x) const {
    const double sixteenth = PixelsPerInch() / 16;
    // At zoom 1.5 a sixteenth is 9 pixels, so 100 pixels from the origin round to 11 steps, 99
    // pixels or 66 units. Positions left of the text's edge become 0.
    return std::max(0.0, std::round((x - OriginX()) / sixteenth) * sixteenth) / PixelsPerUnit();
}

void ParagraphRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int origin = OriginX();
    const int textRight = TextRightX();
    // The paper as far as the page shows it, its margins shaded.
    const int viewLeft = page_->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    const int viewRight = viewLeft + page_->viewport()->width();
    const QTextDocument* document = page_->document();
    const double width = document->textWidth() > 0 ? document->textWidth() : page_->viewport()->width();
    const int paperLeft = std::max(PaperX(), viewLeft);
    const int paperRight = std::min(viewRight, PaperX() + static_cast<int>(std::lround(width)));
    // The whole paper gets the margin shade first; the text area is then painted over it, which
    // leaves the margins showing.
    p.fillRect(QRect(paperLeft, 3, std::max(0, paperRight - paperLeft), height() - 6), palette().midlight());
    p.fillRect(QRect(origin, 3, std::max(0, std::min(textRight, paperRight) - origin), height() - 6),
               palette().base());
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(QRect(paperLeft, 3, std::max(0, paperRight - paperLeft - 1), height() - 7));
    QFont small = font();
    // A font sized in pixels reports a point size of -1, so it also ends at the minimum of 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
    p.setFont(small);
    p.setPen(palette().color(QPalette::Text));
    // Eighths of an inch, or halves of a centimetre, from the text's edge.
    const bool cm = centimetres_ && centimetres_();
    // With 96 pixels an inch, marks are 12 pixels apart for eighths of an inch and about 18.9 for
    // half centimetres.
    const double mark = cm ? PixelsPerInch() / 2.54 / 2 : PixelsPerInch() / 8;
    const int perNumber = cm ? 2 : 8;
    for (int step = 1; origin + step * mark < paperRight - 4; ++step) {
        // Each mark is rounded from its own multiple of the distance, so rounding errors do not
        // add up along the ruler.
        const int x = origin + static_cast<int>(std::lround(step * mark));
        if (step % perNumber == 0) {
            p.drawText(QRect(x - 10, 3, 20, height() - 6), Qt::AlignCenter,
                       QString::number(step / perNumber));
        } else {
            // In inches the halves get the longest tick, then quarters, then eighths. In
            // centimetres the marks between numbers are all halves and share one length.
            const int tick = cm ? 4 : step % 4 == 0 ? 6 : step % 2 == 0 ? 4 : 2;
            p.drawLine(x, height() / 2 - tick / 2, x, height() / 2 + tick / 2);
        }
    }
    // First-line marker points down from the top, left and right indents up from the bottom.
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::Dark));
    const int first = MarkerX(FirstLine);
    const int left = MarkerX(LeftIndent);
    p.drawPolygon(QPolygon({QPoint(first - 5, 1), QPoint(first + 5, 1), QPoint(first, 8)}));
    p.drawPolygon(QPolygon(
        {QPoint(left - 5, height() - 2), QPoint(left + 5, height() - 2), QPoint(left, height() - 9)}));
    const int rightIndent = MarkerX(RightIndent);
    p.drawPolygon(QPolygon({QPoint(rightIndent - 5, height() - 2), QPoint(rightIndent + 5, height() - 2),
                            QPoint(rightIndent, height() - 9)}));
    // Tab stops: an L standing on the ruler's foot.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(palette().color(QPalette::Text), 2));
    for (const int x : TabXs()) {
        p.drawLine(x, height() - 9, x, height() - 4);
        p.drawLine(x, height() - 4, x + 5, height() - 4);
    }
}

void ParagraphRuler::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    const bool top = event->position().y() < height() / 2;
    const int first = MarkerX(FirstLine);
    const int left = MarkerX(LeftIndent);
    // The half of the ruler picks between markers that stand on each other.
    draggingTab_ = -1;
    // With both markers at x 100 on a ruler 24 pixels high, a press at y 5 takes the first-line
    // marker and one at y 20 the left indent. Where only one of them is within 6 pixels, either
    // half picks it.
    if (std::abs(x - first) <= 6 && (top || std::abs(x - left) > 6))
        dragging_ = FirstLine;
    else if (std::abs(x - left) <= 6)
        dragging_ = LeftIndent;
    else if (std::abs(x - MarkerX(RightIndent)) <= 6)
        dragging_ = RightIndent;
    else
        dragging_ = -1;
    // Markers win over tab stops under the same point, and tab stops answer to the left button
    // only.
    if (dragging_ >= 0 || event->button() != Qt::LeftButton) return;
    const std::vector<int> tabs = TabXs();
    for (size_t i = 0; i < tabs.size(); ++i)
        if (std::abs(x - tabs[i]) <= 4) draggingTab_ = static_cast<int>(i);
    // A press on an existing tab changes nothing yet; the drag that follows moves it. Outside the
    // text's edges no tab is set.
    if (draggingTab_ >= 0 || x < OriginX() || x > TextRightX()) return;
    // A click on the ruler sets a left tab there.
    QList<QTextOption::Tab> stops = UnscaledParagraph(page_->textCursor().blockFormat()).tabPositions();
    // The new stop goes at the end of the list rather than in order of position, so its index is
    // known and the same press can go on dragging it.
    stops.append(QTextOption::Tab(Snapped(x), QTextOption::LeftTab));
    draggingTab_ = static_cast<int>(stops.size()) - 1;
    QTextBlockFormat changed;
    changed.setTabPositions(stops);
    Apply(changed);
}

void ParagraphRuler::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_ >= 0) SetMarker(static_cast<Marker>(dragging_), at.x());
    // The ruler's middle is passed instead of the mouse's height, so a tab dragged off the ruler
    // is not removed while the button is still down and can be brought back.
    if (draggingTab_ >= 0) SetTab(draggingTab_, at.x(), height() / 2);
}

void ParagraphRuler::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_ >= 0) SetMarker(static_cast<Marker>(dragging_), at.x());
    // Here the real height counts: letting go well above or below the ruler removes the tab.
    if (draggingTab_ >= 0) SetTab(draggingTab_, at.x(), at.y());
    dragging_ = -1;
    draggingTab_ = -1;
}

void ParagraphRuler::SetTab(int index, int x, int y) {
    QList<QTextOption::Tab> stops = UnscaledParagraph(page_->textCursor().blockFormat()).tabPositions();
    // The list is read anew on each call, so the index from the press is checked against the
    // paragraph's present stops.
    if (index < 0 || index >= stops.size()) return;
    // Dragged well off the ruler: the tab goes.
    if (y < -8 || y > height() + 8)
        stops.removeAt(index);
    else
        stops[index].position = Snapped(std::min(x, TextRightX()));
    QTextBlockFormat changed;
    changed.setTabPositions(stops);
    Apply(changed);
}

void ParagraphRuler::SetMarker(Marker marker, int x) {
    const double unit = PixelsPerUnit();
    const double sixteenth = PixelsPerInch() / 16;
    const double at = Snapped(x);
    QTextCursor cursor = page_->textCursor();
    const QTextBlockFormat now = UnscaledParagraph(cursor.blockFormat());
    // Only the properties set here are merged, so the paragraph's other formatting stays as it is.
    QTextBlockFormat format;
    if (marker == RightIndent) {
        // Measured from the text's right edge; the text keeps an inch at least.
        const double fromRight = std::max(0.0, std::round((TextRightX() - x) / sixteenth) * sixteenth) / unit;
        // Room is counted from whichever reaches further right, the left indent or the first line.
        // With a text width of 600 units, a left indent of 48, no first-line indent and 96 units
        // an inch, it is 552 and the right indent may reach 456. With less than an inch of room
        // the limit is 0.
        const double room = (TextRightX() - OriginX()) / unit -
                            std::max(now.leftMargin(), now.leftMargin() + now.textIndent());
        format.setRightMargin(std::clamp(fromRight, 0.0, std::max(0.0, room - PixelsPerInch() / unit)));
    } else if (marker == LeftIndent) {
        // The first line keeps its place on the page.
        const double first = now.leftMargin() + now.textIndent();
        format.setLeftMargin(at);
        // With a left indent of 96 and a text indent of 48 the first line starts at 144; moving
        // the left indent to 48 makes the text indent 96, which is 144 again.
        format.setTextIndent(first - at);
    } else {
        // The result is negative for a hanging indent: the marker at 0 with a left indent of 96
        // gives -96.
        format.setTextIndent(at - now.leftMargin());
    }
    Apply(format);
}

// The merge reaches every paragraph of a selection, though the markers show only the one holding
// the cursor.
void ParagraphRuler::Apply(const QTextBlockFormat& change) {
    QTextCursor cursor = page_->textCursor();
    if (!zoom_) {
        cursor.mergeBlockFormat(change);
        // A format change does not move the cursor, so the ruler has to ask for its own repaint.
        update();
        return;
    }
    // A page shown zoomed keeps its paragraphs' indents at the zoom and
    // their tab stops from the first line's start, as its layout takes them.
    // (And at the tab stretch the page shows them at.)
    const double scale = PixelsPerUnit();
    // The stretch is read once, before anything changes, and the same value goes to both
    // ScaleParagraphs and RefreshParagraphs.
    const double stretch = ShownTabStretch(*page_->document());
    ScaleParagraphs(*page_->document(), scale, stretch);
    // The edit block makes the merge and the refresh one step for undo.
    cursor.beginEditBlock();
    cursor.mergeBlockFormat(ScaledParagraphChange(change, scale, cursor.blockFormat()));
    RefreshParagraphs(cursor, scale, stretch);
    cursor.endEditBlock();
    update();
}
