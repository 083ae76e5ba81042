#pragma once
// "Statistics Calculator": a menu bar over an empty client area; each menu
// command opens one dialog, freshly made, modal and centred across the window
// a little below its centre. Closing the window closes the help window too.

#include <QDialog>
#include <QRect>
#include <QString>

class QMenuBar;
class QAction;

class CalcMenu : public QDialog {
public:
    explicit CalcMenu(QWidget* parent = nullptr);

    QMenuBar* MenuBar = nullptr;

    // Opens the dialog of this name ("Distr2a", "Correl"...) modal and returns
    // when it is closed.
    void OpenDialog(const QString& name);
    // The menu item of this name ("Distrib_T1", "Correlation"...).
    QAction* Item(const QString& name) const;
    // Lays the window over its opener; the user cannot move it from there.
    void PlaceOver(const QRect& geometry);

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QRect place_;
    int restoring_ = 0;
};
