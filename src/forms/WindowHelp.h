#pragma once
// F1 opens the help page of the window it is pressed in. A window or dialog
// names its page once; F1 anywhere in it (or in a message box or menu over
// it) opens that page, the nearest window's page winning over its owner's.

class QWidget;

// F1 in `window` opens help page `contextNumber` (through ShowHelpContext).
void SetWindowHelp(QWidget* window, int contextNumber);

// The page F1 opens for `widget`: its own or the nearest owner's; 0 none.
int WindowHelpOf(const QWidget* widget);
