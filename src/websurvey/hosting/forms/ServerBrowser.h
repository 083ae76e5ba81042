#pragma once
// The hosting service's own pages (its terms of use, the tips on folder
// names, the list of the user's files on the server) in a window of the
// program: a web view at a given size with File > Exit. A page that moves
// to an address holding "/close.htm" closes it.

#include <QDialog>
#include <QUrl>
#include <QWebEnginePage>
#include <string>

class QAction;
class QWebEngineView;

class ServerBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;
signals:
    void closeRequested();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

class ServerBrowser : public QDialog {
    Q_OBJECT
public:
    // `widthTwips` by `heightTwips` (15 twips a pixel).
    ServerBrowser(QWidget* parent, const std::string& url, int widthTwips, int heightTwips);
    ~ServerBrowser() override;

    QUrl RequestedUrl() const { return requested_; }
    QWebEngineView* Browser = nullptr;
    QAction* mnuExit = nullptr;
    bool Loaded = false; // the last load has finished

private:
    QUrl requested_;
};
