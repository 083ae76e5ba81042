/*
 * Paints the logo with QPainter on a grid of 64 by 64 units and builds the icon from it, painting
 * each size afresh instead of scaling one bitmap.
 */
#include "forms/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>

QPixmap ProgramLogo(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 16 the factor is 0.25, and the 56-unit tile covers 14 pixels.
    p.scale(size / 64.0, size / 64.0);
    // Rounded tile.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    p.fillPath(tile, QColor(0x2b, 0x5c, 0x8a));
    // Bars of a chart.
    const QColor bar(0xf4, 0xf1, 0xe8);
    // Top plus height is 50 for each bar (34 + 16, 22 + 28, 28 + 22), where the base line starts.
    p.fillRect(QRectF(14, 34, 8, 16), bar);
    p.fillRect(QRectF(28, 22, 8, 28), bar);
    p.fillRect(QRectF(42, 28, 8, 22), QColor(0xf2, 0xa5, 0x41));
    // Base line.
    p.fillRect(QRectF(11, 50, 42, 3), bar);
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(ProgramLogo(size));
    return icon;
}
