#include "document/PlainText.h"

#include <QTextDocument>

QString PositionText(const QTextDocument& document) {
    QString text = document.toRawText();
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // Paragraph and line ends, and the frame marks of tables and cells.
        if (u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == 0xFDD0 || u == 0xFDD1 ||
            u == 0xFDEF)
            c = QChar(u'\n');
    }
    return text;
}
