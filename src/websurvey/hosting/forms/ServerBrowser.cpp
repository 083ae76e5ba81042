/*
 * Shows a web page in a dialog and turns a move to the closing address into acceptance of the
 * dialog: the page class stops that navigation and signals, and the window reacts.
 */
#include "websurvey/hosting/forms/ServerBrowser.h"

#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

bool ServerBrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // Only the main frame counts, so an embedded frame cannot close the window. The address is
    // compared in lower case, and the closing page itself is not loaded.
    if (isMainFrame && url.toString().toLower().contains(QStringLiteral("/close.htm"))) {
        emit closeRequested();
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

ServerBrowser::ServerBrowser(QWidget* parent, const std::string& url, int widthTwips, int heightTwips)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ServerBrowser"));
    setWindowTitle(QStringLiteral("Orvalis Inc."));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menus = new QMenuBar(this);
    QMenu* file = menus->addMenu(QStringLiteral("&File"));
    mnuExit = file->addAction(QStringLiteral("E&xit"));
    connect(mnuExit, &QAction::triggered, this, &QDialog::reject);
    layout->setMenuBar(menus);
    Browser = new QWebEngineView(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    auto* page = new ServerBrowserPage(Browser);
    Browser->setPage(page);
    // A page of the service reaches nothing on this machine.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    layout->addWidget(Browser, 1);
    connect(page, &ServerBrowserPage::closeRequested, this, &QDialog::accept);
    connect(Browser, &QWebEngineView::loadStarted, this, [this] { Loaded = false; });
    // The success argument is ignored: Loaded turns true after a failed load as well.
    connect(Browser, &QWebEngineView::loadFinished, this, [this] { Loaded = true; });
    // 6660 by 5280 twips gives 444 by 352 pixels.
    resize(widthTwips / 15, heightTwips / 15);
    // Loading starts last, once the signals are connected.
    requested_ = QUrl(QString::fromStdString(url));
    Browser->load(requested_);
}

ServerBrowser::~ServerBrowser() = default;
