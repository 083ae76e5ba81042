#pragma once
// Web views (Qt WebEngine). Every web view of the program is made by
// NewWebView, so that the engine starts the same way for all of them.
//
// Run as root (containers, CI machines), Chromium refuses to start inside its
// sandbox and ends the whole program; the engine is then started with the
// sandbox off, and the log says so.

#include <QString>
#include <functional>

class QObject;
class QWebEnginePage;
class QWebEngineView;
class QWidget;

// The Chromium flags to start the engine with: `flags` (the user's own, from
// QTWEBENGINE_CHROMIUM_FLAGS) with "--no-sandbox" added when `runsAsRoot`.
QString WebEngineFlags(const QString& flags, bool runsAsRoot);

// Sets the engine's start-up (flags, shared graphics contexts) once; the
// engine reads it when the first web view is made. Safe to call again. The
// program calls it before its application object; NewWebView calls it too.
// True when the sandbox was turned off.
bool PrepareWebEngine();

// A web view in `parent`, on the page `makePage` makes (owned by the view; the
// engine's default page when empty). A page whose renderer ends shows a line
// saying so instead of going blank, and the log says why.
QWebEngineView* NewWebView(QWidget* parent,
                           const std::function<QWebEnginePage*(QWebEngineView* view)>& makePage = {});
