// The design window's own widgets: the floating detail panel, the form page
// editor that protects its fields, and the ruler over the page.

#include "design/window/forms/DesignForm.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <algorithm>
#include <cmath>
#include <utility>

#include "design/window/forms/DesignFormHelpers.h"
#include "document/DocumentFields.h"

using namespace design_form_detail;

// ---- the floating detail panel ---------------------------------------------

void DetailPanelFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        raise();
        grab_ = event->position().toPoint();
        dragging_ = true;
    }
    QFrame::mousePressEvent(event);
}

void DetailPanelFrame::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        QPoint to = mapToParent(event->position().toPoint()) - grab_;
        if (QWidget* p = parentWidget()) {
            to.setX(std::clamp(to.x(), 0, std::max(0, p->width() - width())));
            to.setY(std::clamp(to.y(), 0, std::max(0, p->height() - height())));
        }
        move(to);
    }
    QFrame::mouseMoveEvent(event);
}

void DetailPanelFrame::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QFrame::mouseReleaseEvent(event);
}

// ---- the form page ---------------------------------------------------------

bool FormDocumentEdit::event(QEvent* event) {
    // Ctrl+F and Ctrl+H in the page show the open dialog as it was, so the
    // menu's shortcuts (which open a fresh one) leave them to the page.
    if (event->type() == QEvent::ShortcutOverride && IsSearchKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void FormDocumentEdit::keyPressEvent(QKeyEvent* event) {
    if (IsSearchKey(event)) {
        emit searchRequested(event->key() == Qt::Key_H);
        return;
    }
    QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    if (ctrl && (event->key() == Qt::Key_B || event->key() == Qt::Key_I || event->key() == Qt::Key_U)) {
        QTextCharFormat format;
        const QTextCharFormat now = cursor.charFormat();
        if (event->key() == Qt::Key_B)
            format.setFontWeight(now.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        if (event->key() == Qt::Key_I) format.setFontItalic(!now.fontItalic());
        if (event->key() == Qt::Key_U) format.setFontUnderline(!now.fontUnderline());
        cursor.mergeCharFormat(format);
        return;
    }
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        // Fields wholly inside the selection, with the character after them,
        // may go with the cut; a field only partly selected stays.
        for (const DocumentField& f : DocumentFields(*document()))
            if (from <= f.start && to > f.end) SetFieldDeletable(*document(), f.id, true);
        const bool allowed = EditAllowed(*document(), from, to);
        if (allowed) {
            OwnCutText() = cursor.selectedText();
            cut();
        }
        for (const DocumentField& f : DocumentFields(*document()))
            SetFieldDeletable(*document(), f.id, false);
        return;
    }
    int editFrom = from, editTo = to;
    bool edits = false;
    if (event->key() == Qt::Key_Backspace) {
        edits = true;
        if (from == to) editFrom = std::max(0, from - 1);
    } else if (event->key() == Qt::Key_Delete) {
        edits = true;
        if (from == to) editTo = from + 1;
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
               !(event->modifiers() & Qt::ControlModifier)) {
        edits = true;
        if (overwriteMode() && from == to) editTo = from + 1;
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
               event->key() == Qt::Key_Tab) {
        edits = true;
    }
    if (edits && !EditAllowed(*document(), editFrom, editTo)) return; // a field is protected
    QTextEdit::keyPressEvent(event);
}

void FormDocumentEdit::insertFromMimeData(const QMimeData* source) {
    QTextCursor cursor = textCursor();
    if (!EditAllowed(*document(), cursor.selectionStart(), cursor.selectionEnd())) return;
    // Only what our own cut took keeps its fields; anything else arrives as
    // plain text, so no field is ever doubled.
    if (!OwnCutText().isEmpty() && source->hasText() && source->text() == OwnCutText()) {
        QTextEdit::insertFromMimeData(source);
        OwnCutText().clear();
    } else if (source->hasText()) {
        cursor.insertText(source->text(), WithoutField(cursor.charFormat()));
    }
    for (const DocumentField& f : DocumentFields(*document()))
        SetFieldDeletable(*document(), f.id, false);
}

void FormDocumentEdit::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
    if (event->button() == Qt::LeftButton && mods != Qt::NoModifier) {
        emit placeRequested(mods);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int id = FieldIdAt(cursorForPosition(event->position().toPoint()));
        if (id > 0) emit fieldClicked(id);
    }
}

void FormDocumentEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    const int id = FieldIdAt(cursorForPosition(event->position().toPoint()));
    if (id > 0) {
        emit fieldDoubleClicked(id);
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

// ---- the ruler over the form page -----------------------------------------------------------

FormRuler::FormRuler(QTextEdit* page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("TXRuler1"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral(" Drag the markers to indent the paragraph "));
    connect(page_, &QTextEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
    connect(page_->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize FormRuler::sizeHint() const {
    return {400, 24};
}

double FormRuler::PixelsPerInch() const {
    return std::max(1, page_->viewport()->logicalDpiX());
}

int FormRuler::OriginX() const {
    const QPoint page = page_->viewport()->mapToGlobal(QPoint(0, 0));
    const QPoint here = mapToGlobal(QPoint(0, 0));
    return page.x() - here.x() + static_cast<int>(page_->document()->documentMargin()) -
           page_->horizontalScrollBar()->value();
}

int FormRuler::TextRightX() const {
    const QTextDocument* document = page_->document();
    const double width = document->textWidth() > 0 ? document->textWidth() : page_->viewport()->width();
    return OriginX() + static_cast<int>(std::lround(width - 2 * document->documentMargin()));
}

int FormRuler::MarkerX(Marker marker) const {
    const QTextBlockFormat format = page_->textCursor().blockFormat();
    if (marker == RightIndent) return TextRightX() - static_cast<int>(std::lround(format.rightMargin()));
    const double left = format.leftMargin();
    return OriginX() +
           static_cast<int>(std::lround(marker == LeftIndent ? left : left + format.textIndent()));
}

std::vector<int> FormRuler::TabXs() const {
    std::vector<int> xs;
    for (const QTextOption::Tab& tab : page_->textCursor().blockFormat().tabPositions())
        xs.push_back(OriginX() + static_cast<int>(std::lround(tab.position)));
    return xs;
}

double FormRuler::Snapped(int x) const {
    const double sixteenth = PixelsPerInch() / 16;
    return std::max(0.0, std::round((x - OriginX()) / sixteenth) * sixteenth);
}

void FormRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int origin = OriginX();
    const double inch = PixelsPerInch();
    // The strip runs as far as the page shows.
    const int right =
        std::min(width(), page_->viewport()->mapToGlobal(QPoint(page_->viewport()->width(), 0)).x() -
                              mapToGlobal(QPoint(0, 0)).x());
    p.fillRect(QRect(origin, 3, right - origin, height() - 6), palette().base());
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(QRect(origin, 3, right - origin - 1, height() - 7));
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
    p.setFont(small);
    p.setPen(palette().color(QPalette::Text));
    for (int step = 1; origin + step * inch / 8 < right - 4; ++step) {
        const int x = origin + static_cast<int>(std::lround(step * inch / 8));
        if (step % 8 == 0) {
            p.drawText(QRect(x - 10, 3, 20, height() - 6), Qt::AlignCenter, QString::number(step / 8));
        } else {
            const int tick = step % 4 == 0 ? 6 : step % 2 == 0 ? 4 : 2;
            p.drawLine(x, height() / 2 - tick / 2, x, height() / 2 + tick / 2);
        }
    }
    // First-line marker points down from the top, left indent up from the bottom.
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

void FormRuler::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    const bool top = event->position().y() < height() / 2;
    const int first = MarkerX(FirstLine);
    const int left = MarkerX(LeftIndent);
    // The half of the ruler picks between markers that stand on each other.
    draggingTab_ = -1;
    if (std::abs(x - first) <= 6 && (top || std::abs(x - left) > 6))
        dragging_ = FirstLine;
    else if (std::abs(x - left) <= 6)
        dragging_ = LeftIndent;
    else if (std::abs(x - MarkerX(RightIndent)) <= 6)
        dragging_ = RightIndent;
    else
        dragging_ = -1;
    if (dragging_ >= 0 || event->button() != Qt::LeftButton) return;
    const std::vector<int> tabs = TabXs();
    for (size_t i = 0; i < tabs.size(); ++i)
        if (std::abs(x - tabs[i]) <= 4) draggingTab_ = static_cast<int>(i);
    if (draggingTab_ >= 0 || x < OriginX() || x > TextRightX()) return;
    // A click on the ruler sets a left tab there.
    QTextBlockFormat format = page_->textCursor().blockFormat();
    QList<QTextOption::Tab> stops = format.tabPositions();
    stops.append(QTextOption::Tab(Snapped(x), QTextOption::LeftTab));
    draggingTab_ = static_cast<int>(stops.size()) - 1;
    QTextBlockFormat changed;
    changed.setTabPositions(stops);
    QTextCursor cursor = page_->textCursor();
    cursor.mergeBlockFormat(changed);
    update();
}

void FormRuler::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_ >= 0) SetMarker(static_cast<Marker>(dragging_), at.x());
    if (draggingTab_ >= 0) SetTab(draggingTab_, at.x(), height() / 2);
}

void FormRuler::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_ >= 0) SetMarker(static_cast<Marker>(dragging_), at.x());
    if (draggingTab_ >= 0) SetTab(draggingTab_, at.x(), at.y());
    dragging_ = -1;
    draggingTab_ = -1;
}

void FormRuler::SetTab(int index, int x, int y) {
    QList<QTextOption::Tab> stops = page_->textCursor().blockFormat().tabPositions();
    if (index < 0 || index >= stops.size()) return;
    // Dragged well off the ruler: the tab goes.
    if (y < -8 || y > height() + 8)
        stops.removeAt(index);
    else
        stops[index].position = Snapped(std::min(x, TextRightX()));
    QTextBlockFormat changed;
    changed.setTabPositions(stops);
    QTextCursor cursor = page_->textCursor();
    cursor.mergeBlockFormat(changed);
    update();
}

void FormRuler::SetMarker(Marker marker, int x) {
    const double sixteenth = PixelsPerInch() / 16;
    const double at = std::max(0.0, std::round((x - OriginX()) / sixteenth) * sixteenth);
    QTextCursor cursor = page_->textCursor();
    const QTextBlockFormat now = cursor.blockFormat();
    QTextBlockFormat format;
    if (marker == RightIndent) {
        // Measured from the text's right edge; the text keeps an inch at least.
        const double fromRight = std::max(0.0, std::round((TextRightX() - x) / sixteenth) * sixteenth);
        const double room =
            TextRightX() - OriginX() - std::max(now.leftMargin(), now.leftMargin() + now.textIndent());
        format.setRightMargin(std::clamp(fromRight, 0.0, std::max(0.0, room - PixelsPerInch())));
    } else if (marker == LeftIndent) {
        // The first line keeps its place on the page.
        const double first = now.leftMargin() + now.textIndent();
        format.setLeftMargin(at);
        format.setTextIndent(first - at);
    } else {
        format.setTextIndent(at - now.leftMargin());
    }
    cursor.mergeBlockFormat(format);
    update();
}
