/*
 * Shows local web pages in two tool windows: the help page, opened at a keyword's anchor, and the
 * pages of a made survey. Both wrap a web view around a SurveyWebPage, whose close request closes
 * the window. Menu choices end in a load: help goes through Load, the preview through GetFile,
 * which reads the page to show from LastPage. Window places, and the preview's page, are kept in
 * function statics, so they outlive the windows, which delete themselves on closing.
 */
#include "websurvey/script/forms/SurveyWebViews.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWebEngineHistory>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <optional>

#include "base/Encoding.h"
#include "base/Paths.h"
#include "forms/web/WebViews.h"

namespace {

QString U(const std::string& text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}

// Local pages may show their own images and scripts but reach nothing on the
// network by themselves.
void SetUpBrowser(SurveyWebPage* page) {
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
}

// A window opened for the first time takes its default size; the preview
// also its default place, near the top left of the screen (else the window
// manager puts it where it likes, a bottom corner as like as not).
void Place(QMainWindow* window, const SurveyWindowPlace& place, QSize defaultSize,
           std::optional<QPoint> defaultPlace = std::nullopt) {
    // A remembered geometry overrides both defaults. It stays invalid until some window has been
    // closed in the normal state.
    if (place.geometry.isValid()) {
        window->setGeometry(place.geometry);
        return;
    }
    window->resize(defaultSize);
    if (defaultPlace) {
        // The default place is an offset from the free area of the parent's screen. With a free
        // area starting at (0, 30), the offset (7, 7) puts the window at (7, 37).
        const QScreen* screen = window->parentWidget() != nullptr ? window->parentWidget()->screen()
                                                                  : QGuiApplication::primaryScreen();
        const QPoint origin = screen != nullptr ? screen->availableGeometry().topLeft() : QPoint();
        window->move(origin + *defaultPlace);
    }
}

void Remember(QMainWindow* window, SurveyWindowPlace& place) {
    place.maximized = window->isMaximized();
    // A maximised window leaves the stored geometry alone, so the last normal size is still there
    // to return to.
    if (!place.maximized) place.geometry = window->geometry();
}

} // namespace

bool SurveyWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    const QString address = url.toString();
    // The two tests differ: "self.close" counts in any frame but only in this spelling, while
    // "/close.htm" counts in the main frame only and in any case, so "/Close.HTM" matches too.
    // Returning false drops the navigation, so the current page stays until the window closes.
    if (address.contains(QStringLiteral("self.close")) ||
        (isMainFrame && address.toLower().contains(QStringLiteral("/close.htm")))) {
        emit closeRequested();
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

// ---- keyword help ----------------------------------------------------------------

SurveyWindowPlace& SurveyKeywordHelp::LastPlace() {
    static SurveyWindowPlace place;
    return place;
}

SurveyKeywordHelp::SurveyKeywordHelp(QWidget* parent, const std::string& topic)
    : QMainWindow(parent, Qt::Tool) {
    setObjectName(QStringLiteral("HTMLHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    Place(this, LastPlace(), QSize(550, 320));
    SurveyWebPage* page = nullptr;
    // The lambda must run before NewWebView returns: it fills the local page by reference, and the
    // next line uses it.
    Browser = NewWebView(this, [&page](QWebEngineView* view) { return page = new SurveyWebPage(view); });
    SetUpBrowser(page);
    connect(page, &SurveyWebPage::closeRequested, this, &QWidget::close);
    // loadFinished also fires after a failed load, so Loaded means that loading has ended, not
    // that it succeeded.
    connect(Browser, &QWebEngineView::loadFinished, this, [this] { Loaded = true; });
    setCentralWidget(Browser);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    menuBar()->addAction(QStringLiteral("Back"), this, &SurveyKeywordHelp::mnuBack_Click);
    menuBar()->addAction(QStringLiteral("Forward"), this, &SurveyKeywordHelp::mnuForward_Click);
    ViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    for (const HelpTopic& topic : HelpTopics()) {
        QMenu* menu = ViewMenu;
        // All parts of the path but the last are submenus, the last is the command. For {"A", "B",
        // "C"}, A is found or made under View, B under A, and C becomes an action in B. The path
        // must hold at least one part, since back() is read below.
        for (size_t i = 0; i + 1 < topic.menuPath.size(); ++i) {
            const QString caption = U(topic.menuPath[i]);
            QMenu* sub = nullptr;
            for (QAction* a : menu->actions())
                if (a->menu() && a->text() == caption) sub = a->menu();
            menu = sub ? sub : menu->addMenu(caption);
        }
        if (topic.menuPath.back() == "-") {
            menu->addSeparator();
            continue;
        }
        // The action keeps its own copies, so it does not depend on the topic list staying alive.
        const std::string title = topic.title, anchor = topic.anchor;
        menu->addAction(U(topic.menuPath.back()), this, [this, title, anchor] { Bookmark(title, anchor); });
    }

    setWindowTitle(U(HelpCaptionFor(topic)));
    QUrl url = PageUrl();
    // Without a topic the page opens at its top.
    if (!topic.empty()) url.setFragment(U(HelpAnchorFor(topic)));
    Load(url);
}

SurveyKeywordHelp::~SurveyKeywordHelp() = default;

QUrl SurveyKeywordHelp::PageUrl() const {
    return QUrl::fromLocalFile(QString::fromStdString(JoinPath(ProgramFolder(), "HTML_Help.htm")));
}

// This is the address last given to Load; Back, Forward and links followed in the page do not
// change it.
QUrl SurveyKeywordHelp::RequestedUrl() const {
    return requested_;
}

void SurveyKeywordHelp::Load(const QUrl& url) {
    requested_ = url;
    Loaded = false;
    Browser->load(url);
}

void SurveyKeywordHelp::Bookmark(const std::string& title, const std::string& anchor) {
    setWindowTitle(U("Help: " + title));
    QUrl url = PageUrl();
    url.setFragment(U(anchor));
    Load(url);
}

void SurveyKeywordHelp::mnuBack_Click() {
    if (Browser->history()->canGoBack()) Browser->back();
}

void SurveyKeywordHelp::mnuForward_Click() {
    if (Browser->history()->canGoForward()) Browser->forward();
}

void SurveyKeywordHelp::closeEvent(QCloseEvent* event) {
    Remember(this, LastPlace());
    // A window closed maximised comes back in the normal state.
    LastPlace().maximized = false;
    QMainWindow::closeEvent(event);
}

// ---- preview ------------------------------------------------------------------------

PreviewPage& SurveyPreview::LastPage() {
    // Number 0 means that no page has been shown yet; the constructor turns it into 1.
    static PreviewPage page{PreviewKind::Survey, 0};
    return page;
}

SurveyWindowPlace& SurveyPreview::LastPlace() {
    static SurveyWindowPlace place;
    return place;
}

// The default size and place follow from 15 twips to the pixel: 6660 / 15 = 444, 5280 / 15 = 352,
// and 100 / 15 rounds to 7.
SurveyPreview::SurveyPreview(QWidget* parent, const PreviewRequest& request)
    : QMainWindow(parent, Qt::Tool), request_(request) {
    setObjectName(QStringLiteral("HTMLPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    // 6660 x 5280 twips at 100, 100.
    Place(this, LastPlace(), QSize(444, 352), QPoint(7, 7));
    SurveyWebPage* page = nullptr;
    Browser = NewWebView(this, [&page](QWebEngineView* view) { return page = new SurveyWebPage(view); });
    SetUpBrowser(page);
    connect(page, &SurveyWebPage::closeRequested, this, &QWidget::close);
    connect(Browser, &QWebEngineView::loadFinished, this, [this] { Loaded = true; });
    setCentralWidget(Browser);
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    ViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    for (const std::string& caption : PreviewMenuCaptions(request.passwordType, request.pageCount,
                                                          request.popupCount, request.helpCount)) {
        if (caption == "-") {
            ViewMenu->addSeparator();
            continue;
        }
        // The caption is also the key: ShowPage turns it back into a page through PreviewPageFor.
        ViewMenu->addAction(U(caption), this, [this, caption] { ShowPage(caption); });
    }
    // Each run starts on the survey page shown last (page 1 the first time).
    PreviewPage& last = LastPage();
    last.kind = PreviewKind::Survey;
    if (last.number <= 0) last.number = 1;
    GetFile();
    // Maximising comes after Place, so the window has its normal geometry to go back to.
    if (LastPlace().maximized) setWindowState(Qt::WindowMaximized);
}

SurveyPreview::~SurveyPreview() = default;

QStringList SurveyPreview::PageCaptions() const {
    QStringList captions;
    for (QAction* a : ViewMenu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

void SurveyPreview::ShowPage(const std::string& caption) {
    LastPage() = PreviewPageFor(caption);
    GetFile();
}

// Takes no argument: callers must set LastPage first.
void SurveyPreview::GetFile() {
    const PreviewPage& page = LastPage();
    setWindowTitle(U(PreviewCaption(page, request_.htmlName)));
    // The file name is converted from Cp1252, while the output folder is joined as it is and so
    // must already be UTF-8.
    current_ = QUrl::fromLocalFile(QString::fromStdString(
        JoinPath(request_.outputFolder, Cp1252ToUtf8(PreviewFileName(page, request_.htmlName)))));
    Loaded = false;
    Browser->load(current_);
}

void SurveyPreview::closeEvent(QCloseEvent* event) {
    // Unlike the help window, the preview keeps the maximised flag for its next opening.
    Remember(this, LastPlace());
    QMainWindow::closeEvent(event);
}

SurveyPreview* ShowSurveyPreview(QWidget* designWindow, const PreviewRequest& request) {
    // The old preview must close before the new one is built: its closeEvent stores the place that
    // the constructor reads.
    CloseSurveyPreview(designWindow);
    auto* preview = new SurveyPreview(designWindow, request);
    preview->show();
    return preview;
}

void CloseSurveyPreview(QWidget* designWindow) {
    if (!designWindow) return;
    for (SurveyPreview* old :
         designWindow->findChildren<SurveyPreview*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->close();
        // A closed window goes at once: the next one takes its place.
        old->setParent(nullptr);
        // Deletion waits for the event loop, so the pointer is still valid here, and asking again
        // after WA_DeleteOnClose deletes only once.
        old->deleteLater();
    }
}
