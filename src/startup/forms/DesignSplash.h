#pragma once
// The splash window shown while the program starts: the program's icon, the
// product title and "Survey Software", centred on the screen.

#include <QWidget>

class QLabel;

class DesignSplash : public QWidget {
    Q_OBJECT
public:
    explicit DesignSplash(QWidget* parent = nullptr);
    // Shows the busy pointer, centres the window, shows and paints it at once.
    void Loader();
    // Where the login window stands: over the product title.
    QPoint TitleTop() const;

private:
    QLabel* label4_ = nullptr;
};
