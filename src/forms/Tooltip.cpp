/*
 * Builds a rich-text label as a frameless tip window and shows or hides it on events filtered from
 * the control. Create fixes the text, the colours and the area that answers the mouse, so changes
 * to these show only after another Create. A ToolTip event on the control leads to ShowAt, which
 * places the label on the screen; leaving, clicking, typing or hiding the control takes it away.
 * DestroyTip takes back both the event filter and the label.
 */
#include "forms/Tooltip.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

#include "startup/DialogRules.h"

namespace {

QString CssColour(int32_t value) {
    int red = 0, green = 0, blue = 0;
    SplitRGB(value, red, green, blue);
    return QColor(red, green, blue).name();
}

} // namespace

CTooltip::CTooltip(QObject* parent) : QObject(parent) {}

CTooltip::~CTooltip() {
    DestroyTip();
}

void CTooltip::DestroyTip() {
    if (control_) control_->removeEventFilter(this);
    // The label is made without a parent widget, so it is freed here; deleting a null pointer does
    // nothing.
    delete tip_;
    tip_ = nullptr;
}

bool CTooltip::Create() {
    DestroyTip();
    if (!control_) return true;

    tip_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    tip_->setObjectName(QStringLiteral("orvalisTip"));
    tip_->setAttribute(Qt::WA_ShowWithoutActivating);
    tip_->setTextFormat(Qt::RichText);
    tip_->setMargin(6);

    // The text is escaped before any tag goes in: "a<b" stays text, while the <br> added below
    // works as markup.
    QString body = text_.toHtmlEscaped();
    if (multiLine_) {
        // The pair goes first; replacing the single line feed first would leave a stray carriage
        // return before each break.
        body.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    } else {
        body.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    }
    QString html;
    if (!title_.isEmpty()) html = QStringLiteral("<b>") + title_.toHtmlEscaped() + QStringLiteral("</b><br>");
    html += QStringLiteral("<span style=\"white-space:pre\">") + body + QStringLiteral("</span>");
    tip_->setText(html);
    tip_->setWordWrap(false);

    const QPalette system = QToolTip::palette();
    const QString fore = foreColor_ == kSystemToolTipForeColor ? system.color(QPalette::ToolTipText).name()
                                                               : CssColour(foreColor_);
    const QString back = backColor_ == kSystemToolTipBackColor ? system.color(QPalette::ToolTipBase).name()
                                                               : CssColour(backColor_);
    const QString radius = style_ == 1 ? QStringLiteral("10px") : QStringLiteral("0px");
    tip_->setStyleSheet(
        QStringLiteral("QLabel#orvalisTip { color: %1; background-color: %2; border: 1px solid %1; "
                       "border-radius: %3; }")
            .arg(fore, back, radius));
    tip_->adjustSize();

    area_ = control_->rect();
    control_->installEventFilter(this);
    return true;
}

bool CTooltip::ShowAt(const QPoint& local) {
    if (!tip_ || !control_ || !area_.contains(local)) return false;
    QPoint at;
    if (centered_) {
        const QPoint bottomCentre = control_->mapToGlobal(QPoint(area_.center().x(), area_.bottom()));
        at = QPoint(bottomCentre.x() - tip_->width() / 2, bottomCentre.y() + 4);
    } else {
        at = control_->mapToGlobal(local) + QPoint(2, 20);
    }
    if (QScreen* screen = control_->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower, which std::clamp
        // requires, when the tip is wider than the screen. With a screen from 0 to 1919 and a tip
        // 300 wide, x = 1800 becomes 1619.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - tip_->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - tip_->height())));
    }
    tip_->move(at);
    tip_->show();
    tip_->raise();
    return true;
}

bool CTooltip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_ && tip_) {
        switch (event->type()) {
        case QEvent::ToolTip:
            // Returning true ends the event here, so the control's own tooltip handling does not
            // run as well.
            if (ShowAt(static_cast<QHelpEvent*>(event)->pos())) return true;
            tip_->hide();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Hide:
            tip_->hide();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
