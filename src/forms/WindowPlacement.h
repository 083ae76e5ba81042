#pragma once
// Window sizes given in twips, and centring.

class QWidget;

// Twips on the screen: 15 per pixel at 96 dots per inch.
int TwipsToPixels(int twips);
// Centres the window on the screen it is on (or the primary one).
void CentreOnScreen(QWidget* window);
// Centres the window over another one (on the screen when there is none).
void CentreOver(QWidget* window, const QWidget* over);
