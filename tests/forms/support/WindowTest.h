#pragma once
// Helpers for window tests: screenshots of what users see, and answering the
// modal dialogs and message boxes that a window opens.

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QWidget;
class QMessageBox;

// Saves a PNG of the widget as <build>/screenshots/<name>.png.
void SaveScreenshot(QWidget* widget, const QString& name);

// Runs `handler` on the next modal widget that shows (not the one active now),
// from the event loop; the call that opens the dialog (exec) follows. A
// job's progress window (TaskRunner's) is passed over. A
// dialog that does not show within the time is a failure, and a handler that
// leaves its dialog open gets it closed after that time so no test hangs.
void WhenModalShows(std::function<void(QWidget*)> handler, int timeoutMilliseconds = 10000);

// Clicks the message box button with this text (without "&").
void ClickButton(QMessageBox* box, const QString& text);

// Lets events run until `done` or the time is over; whether it became true.
bool WaitFor(const std::function<bool()>& done, int timeoutMilliseconds = 10000);

// The items of a window's menu bar as "Menu > Item" (sub-menus nested), without
// "&" and a trailing "..."; hidden items and numbered recent-file entries left out.
QStringList MenuItemTexts(QWidget* window);

// The menu items of the window whose last part the help page (an HTML file)
// does not name, compared without regard to case; joined by "; ", empty when
// the page names them all.
std::string ItemsMissingFromHelpPage(QWidget* window, const QString& pageFile);
