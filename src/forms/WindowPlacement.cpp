/*
 * Converts twips to pixels and centres windows by their frame size, falling back to the screen
 * when the other window is absent or hidden.
 */
#include "forms/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

int TwipsToPixels(int twips) {
    // Adding 7 rounds sizes of zero or more to the nearest pixel: 22 twips give 1, 23 give 2.
    return (twips + 7) / 15;
}

void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.x() + (area.width() - size.width()) / 2,
                 area.y() + (area.height() - size.height()) / 2);
}

void CentreOver(QWidget* window, const QWidget* over) {
    if (!over || !over->isVisible()) {
        CentreOnScreen(window);
        return;
    }
    const QRect target = over->frameGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(target.x() + (target.width() - size.width()) / 2,
                 target.y() + (target.height() - size.height()) / 2);
}
