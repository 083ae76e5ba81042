#pragma once
// Message boxes in the styles of the message channel: the buttons are style
// AND 7 (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No,
// 5 Retry/Cancel), the icon style AND 112 (16 error, 32 question, 48 warning,
// 64 information, 0 none), the default button (style / 256) AND 3.

#include <QMessageBox>
#include <string>

class QFont;
class QString;
class QWidget;

struct MessageBoxLayout {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};
MessageBoxLayout MessageBoxLayoutFor(int style);
// The answer code (kAnswerOk ...) of a button.
int MessageAnswerFor(QMessageBox::StandardButton button);

// The width a window needs for its whole title in a title bar of this font.
int TitleRoomWidth(const QString& title, const QFont& font);

// Shows the box modal over `parent` (the active window when null) and returns
// the answer code. Texts are Windows-1252; an empty title shows the product's.
int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& title, int style);
