/*
 * Converts between the program's byte strings and Qt's text, and turns stored settings into the
 * page and font objects that the design window works with. Text passes through Q on its way into
 * Qt and through S on its way out, and the line-break helpers build on these two. The settings
 * readers put defaults in place of unusable sizes and names. The rest draws toolbar icons, tests
 * keys and fields, and holds one string shared by its callers.
 */
#include "design/window/forms/DesignFormHelpers.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextCursor>

#include "base/TextHelpers.h"
#include "document/DocumentProperties.h"
#include "document/PageSetup.h"
#include "document/QtText.h"
#include "startup/Settings.h"

namespace design_form_detail {

QString Q(const std::string& cp1252) {
    return FromCp1252(cp1252);
}

std::string S(const QString& text) {
    return ToCp1252(text);
}

// "A (*.a)|*.a|B (*.b)|*.b" as Qt writes filters: the descriptions.
QString QtFilter(const std::string& filter) {
    QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList out;
    // Parts are read as pairs of description and pattern, and a last part without a partner is
    // dropped. "A (*.a)|*.a|B|*.b;*.c" gives "A (*.a);;B (*.b *.c)": B has no bracket, so its
    // patterns are appended.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const QString patterns = parts[i + 1];
        if (!description.contains(QLatin1Char('('))) description += QStringLiteral(" (") + patterns + ")";
        // Qt separates patterns with blanks and whole filters with ";;", so semicolons inside a
        // description must go.
        description.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << description;
    }
    return out.join(QStringLiteral(";;"));
}
QString PlainTextOf(const std::string& storedWithMarkers) {
    // MarkersToLineBreaks changes its argument in place, so it works on a copy of the stored text.
    std::string text = storedWithMarkers;
    MarkersToLineBreaks(text);
    QString shown = Q(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// Puts "\r" before every "\n", so "a\nb" becomes "a\r\nb". The input must hold bare newlines,
// because an existing "\r\n" would come out as "\r\r\n".
std::string WindowsLines(const QString& text) {
    std::string out = S(text);
    std::string crlf;
    for (char c : out) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

PageSetup PageFromSettings() {
    const SettingsValues& s = Settings();
    PageSetup page;
    // A paper size of zero or less counts as not set and gets the default. Margins are taken as
    // stored, since zero is a possible margin.
    page.paperWidth = s.PaperWidth > 0 ? s.PaperWidth : 12240;
    page.paperHeight = s.PaperHeight > 0 ? s.PaperHeight : 15840;
    page.leftMargin = s.LeftMargin;
    page.topMargin = s.TopMargin;
    page.rightMargin = s.RightMargin;
    page.bottomMargin = s.BottomMargin;
    return page;
}

QFont DataInputFont() {
    const SettingsValues& s = Settings();
    QFont font(s.DataInputFontName.empty() ? QStringLiteral("Arial") : Q(s.DataInputFontName));
    font.setPointSizeF(s.DataInputFontSize > 0 ? s.DataInputFontSize : 10);
    return font;
}

int FieldIdAt(const QTextCursor& cursor) {
    // A missing property reads as 0, so 0 means no field. For a plain caret, Qt reports the format
    // of the character before it, so a caret just behind a field still gives that field's id.
    return cursor.charFormat().property(kFieldIdProperty).toInt();
}

// Toolbar pictures the style has none of: printer, scissors, two pages,
// clipboard and magnifier, drawn at twice the size for sharp edges.
QIcon DrawnIcon(char kind) {
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x3c, 0x44, 0x50);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Draws a white sheet with grey text lines and then puts the ink pen back, so shapes drawn
    // afterwards keep their outline. A sheet with top 3 and height 25 gets lines at 10, 15 and 20,
    // since the loop stops before 24.
    const auto page = [&](QRectF r) {
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 2, 2);
        p.setPen(QPen(QColor(0x8a, 0x94, 0xa3), 1.6));
        for (double y = r.top() + 7; y < r.bottom() - 4; y += 5)
            p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    switch (kind) {
    case 'P': // printer
        p.setBrush(Qt::white);
        p.drawRect(QRectF(12, 5, 16, 12));
        p.setBrush(QColor(0xc9, 0xd1, 0xdc));
        p.drawRoundedRect(QRectF(4, 15, 32, 14), 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(11, 24, 18, 12));
        p.setBrush(QColor(0x3c, 0xb0, 0x4a));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(30, 20), 2, 2);
        break;
    case 'X': // scissors
        p.drawLine(QPointF(15, 24), QPointF(28, 4));
        p.drawLine(QPointF(25, 24), QPointF(12, 4));
        p.setBrush(QColor(0xd9, 0x4f, 0x3d));
        p.setPen(QPen(QColor(0xa8, 0x32, 0x24), 2));
        p.drawEllipse(QPointF(12, 30), 6, 6);
        p.drawEllipse(QPointF(28, 30), 6, 6);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 30), 2.5, 2.5);
        p.drawEllipse(QPointF(28, 30), 2.5, 2.5);
        break;
    case 'C': // two pages
        page(QRectF(6, 3, 19, 25));
        // The second sheet comes later and is filled white, so it covers the overlapping corner of
        // the first.
        page(QRectF(15, 12, 19, 25));
        break;
    case 'V': // clipboard with a page
        p.setBrush(QColor(0xc8, 0x93, 0x4f));
        p.drawRoundedRect(QRectF(6, 6, 28, 31), 3, 3);
        page(QRectF(11, 12, 18, 21));
        p.setBrush(QColor(0x9a, 0xa3, 0xb0));
        p.drawRoundedRect(QRectF(14, 3, 12, 7), 2, 2);
        break;
    case 'F': // magnifier
        p.setPen(QPen(QColor(0x6b, 0x4a, 0x2b), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(25, 25), QPointF(35, 35));
        p.setPen(QPen(ink, 3));
        p.setBrush(QColor(0xd6, 0xea, 0xf8));
        p.drawEllipse(QPointF(17, 17), 11, 11);
        break;
    default:
        break;
    }
    p.end();
    // Set only after painting, so all coordinates above count in the 40 real pixels; the icon then
    // shows as 20 by 20 at normal scale.
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

// The text pasted last by our own cut: only that paste keeps its fields.
QString& OwnCutText() {
    // One string lives for the whole run. Callers get a reference to it, so they both read and
    // replace the same text.
    static QString text;
    return text;
}
bool IsSearchKey(const QKeyEvent* key) {
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+F does not match.
    return key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_F || key->key() == Qt::Key_H);
}

} // namespace design_form_detail
