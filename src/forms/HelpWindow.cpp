/*
 * Shows help pages from a folder in one shared window, with a topic list that can be searched
 * beside the page. The entry points load the folder, choose a page and then call Present, which
 * shows the window in the right modality and position. The folder's pages are read once into
 * topicData_, which FilterTopics searches on each change of the words. Loading comes first because
 * it sets folder_, from which the page paths are built.
 */
#include "forms/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "base/SafeFile.h"
#include "forms/ProgramIcon.h"
#include "forms/QtPlatform.h"
#include "forms/WindowPlacement.h"

namespace {

// The pointer clears itself when the window is deleted, so Instance then creates a new one instead
// of returning a dead object.
QPointer<HelpWindow>& TheWindow() {
    static QPointer<HelpWindow> window;
    return window;
}

// Accepts the help folder or a file in it: "/help/index.html" gives "/help". A path that is not an
// existing folder is treated as a file and cut to its parent.
QString FolderOf(const QString& helpFile) {
    const QFileInfo info(helpFile);
    return info.isDir() || helpFile.isEmpty() ? helpFile : info.absolutePath();
}

QString TitleOf(const QString& html, const QString& fallback) {
    // The shortest match stops at the first closing tag, and the dot matches line breaks too, so a
    // title may run over several lines; simplified() then joins them with single spaces.
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = title.match(html);
    const QString text = match.hasMatch() ? match.captured(1).simplified() : QString();
    return text.isEmpty() ? fallback : text;
}

} // namespace

HelpWindow* HelpWindow::Instance() {
    QPointer<HelpWindow>& window = TheWindow();
    if (!window) window = new HelpWindow;
    return window;
}

void HelpWindow::CloseIfOpen() {
    QPointer<HelpWindow>& window = TheWindow();
    if (window) {
        window->close();
        delete window.data();
    }
}

HelpWindow::HelpWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(tr("Orvalis Help"));
    setWindowIcon(ProgramIcon());
    // An open help window does not keep the application running after its other windows are
    // closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(8, 8, 4, 8);
    auto* findLabel = new QLabel(tr("&Find topics with the words:"));
    words_ = new QLineEdit;
    words_->setClearButtonEnabled(true);
    findLabel->setBuddy(words_);
    topics_ = new QListWidget;
    sideLayout->addWidget(findLabel);
    sideLayout->addWidget(words_);
    sideLayout->addWidget(topics_, 1);

    auto* pageSide = new QWidget;
    auto* pageLayout = new QVBoxLayout(pageSide);
    pageLayout->setContentsMargins(4, 8, 8, 8);
    notice_ = new QLabel;
    notice_->setWordWrap(true);
    notice_->setStyleSheet(
        QStringLiteral("QLabel { background: #fff4d6; border: 1px solid #e0c36a; padding: 6px; }"));
    notice_->hide();
    browser_ = new QTextBrowser;
    browser_->setOpenExternalLinks(true);
    browser_->document()->setDocumentMargin(14);
    pageLayout->addWidget(notice_);
    pageLayout->addWidget(browser_, 1);

    auto* splitter = new QSplitter;
    splitter->addWidget(side);
    splitter->addWidget(pageSide);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 560});
    setCentralWidget(splitter);

    QToolBar* bar = addToolBar(tr("Help"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* back = bar->addAction(tr("&Back"), browser_, &QTextBrowser::backward);
    QAction* forward = bar->addAction(tr("&Forward"), browser_, &QTextBrowser::forward);
    // Passes the current folder back in, so LoadFolder normally finds its pages already loaded and
    // only the page changes.
    bar->addAction(tr("&Contents"), this, [this] { ShowContents(folder_); });
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    connect(words_, &QLineEdit::textChanged, this, &HelpWindow::FilterTopics);
    // Activation covers the keyboard and itemClicked the single click. Where one click raises
    // both, the same page is simply set twice.
    connect(topics_, &QListWidget::itemActivated, this, &HelpWindow::OpenTopic);
    connect(topics_, &QListWidget::itemClicked, this, &HelpWindow::OpenTopic);
    resize(820, 600);
}

QString HelpWindow::TopicFile(const QString& helpFolder, int contextNumber) {
    return QDir(helpFolder).filePath(QString::number(contextNumber) + QStringLiteral(".html"));
}

void HelpWindow::LoadFolder(const QString& helpFolder) {
    const QString folder = FolderOf(helpFolder);
    // Pages already read are kept for as long as the folder is the same. A folder that gave no
    // pages is read again at the next request.
    if (folder == folder_ && !topicData_.isEmpty()) return;
    folder_ = folder;
    topicData_.clear();
    const QDir dir(folder_);
    for (const QString& name : dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        std::string contents;
        if (!ReadWholeFile(PathFromQt(dir.filePath(name)), contents)) continue;
        const QString html = QString::fromStdString(contents);
        // Going through a document strips the markup, so a search matches words on the page and
        // not tag names. The text is lowercased once here, as the filter lowercases the words
        // typed.
        QTextDocument document;
        document.setHtml(html);
        topicData_.append({TitleOf(html, name), dir.filePath(name), document.toPlainText().toLower()});
    }
    std::sort(topicData_.begin(), topicData_.end(), [](const Topic& a, const Topic& b) {
        // The contents page first, then by title.
        const bool aContents = a.path.endsWith(QLatin1String(kHelpContentsPage));
        const bool bContents = b.path.endsWith(QLatin1String(kHelpContentsPage));
        if (aContents != bContents) return aContents;
        return a.title.localeAwareCompare(b.title) < 0;
    });
    browser_->setSearchPaths({folder_});
    // Refills the list from the new pages while keeping the words already typed.
    FilterTopics(words_->text());
}

// A topic is listed when every word occurs in its text or title, in any order and also as part of
// a longer word: "print page" finds a page with "printing" and "pages". With no words the inner
// loop does not run and all topics are listed.
void HelpWindow::FilterTopics(const QString& words) {
    topics_->clear();
    const QStringList wanted = words.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const Topic& topic : topicData_) {
        bool all = true;
        for (const QString& word : wanted) {
            if (!topic.text.contains(word) && !topic.title.toLower().contains(word)) {
                all = false;
                break;
            }
        }
        if (!all) continue;
        // Creating the item with the list as parent adds it there and gives the list ownership.
        // The path travels with the item because two pages may have the same title.
        auto* item = new QListWidgetItem(topic.title, topics_);
        item->setData(Qt::UserRole, topic.path);
    }
}

QStringList HelpWindow::VisibleTopics() const {
    QStringList titles;
    for (int i = 0; i < topics_->count(); ++i)
        titles << topics_->item(i)->text();
    return titles;
}

void HelpWindow::OpenTopic(QListWidgetItem* item) {
    if (!item) return;
    notice_->hide();
    ShowPage(item->data(Qt::UserRole).toString());
}

void HelpWindow::ShowPage(const QString& path) {
    // A missing page is replaced by a notice naming the folder, so the window still opens and
    // shows where the pages were looked for.
    if (!QFileInfo::exists(path)) {
        browser_->setHtml(tr("<h2>Help is missing</h2><p>The help pages were not found in %1.</p>")
                              .arg(folder_.toHtmlEscaped()));
        return;
    }
    browser_->setSource(QUrl::fromLocalFile(path));
}

QString HelpWindow::CurrentPage() const {
    return browser_->source().toLocalFile();
}

void HelpWindow::Present() {
    // A modal window blocks every other window: help asked for from one is
    // modal too, or it could be neither read nor closed until the modal one
    // is; from any other window it stays open beside it.
    QWidget* modal = QApplication::activeModalWidget();
    const Qt::WindowModality wanted = modal && modal != this ? Qt::ApplicationModal : Qt::NonModal;
    // Qt applies a new modality only when a window is shown again, so it is hidden first. It then
    // counts as not visible and is placed anew below.
    if (windowModality() != wanted) {
        hide();
        setWindowModality(wanted);
    }
    if (isMinimized()) showNormal();
    // A window that is already visible stays where the user put it.
    if (!isVisible()) {
        // Opens over the window that asked for help, kept on that screen.
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner) owner = QApplication::activeWindow();
        if (owner == this) owner = nullptr;
        CentreOver(this, owner);
        const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            const QSize size = frameGeometry().size();
            // QRect's right() is the last pixel inside, hence the + 1. On an area from 0 to 1919 a
            // frame 820 wide may start at 1920 - 820 = 1100 at most. The inner max keeps the upper
            // bound from falling below the lower one, which std::clamp does not allow; a window
            // larger than the screen starts at its left or top edge.
            move(std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
                 std::clamp(y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
        }
    }
    show();
    raise();
    activateWindow();
}

void HelpWindow::ShowContext(const QString& helpFolder, int contextNumber) {
    LoadFolder(helpFolder);
    // Uses folder_, not the argument, because LoadFolder may have reduced a file path to its
    // folder.
    const QString topic = TopicFile(folder_, contextNumber);
    lastTopicFound_ = QFileInfo::exists(topic);
    if (lastTopicFound_) {
        notice_->hide();
        ShowPage(topic);
    } else {
        notice_->setText(tr("There is no help topic for this window (context %1) yet. "
                            "The contents of the help are shown instead.")
                             .arg(contextNumber));
        notice_->show();
        // The notice stays above the contents page until a topic is opened from the list or
        // another request hides it.
        ShowPage(QDir(folder_).filePath(QLatin1String(kHelpContentsPage)));
    }
    Present();
}

void HelpWindow::ShowContents(const QString& helpFolder) {
    LoadFolder(helpFolder);
    // The contents page was asked for by itself, so this does not count as a missing topic even if
    // the page file is absent.
    lastTopicFound_ = true;
    notice_->hide();
    ShowPage(QDir(folder_).filePath(QLatin1String(kHelpContentsPage)));
    Present();
}

void HelpWindow::ShowSearch(const QString& helpFolder) {
    ShowContents(helpFolder);
    // Done after the window has been presented. Selecting the old words lets the next typing
    // replace them, while the list stays filtered by them until then.
    words_->setFocus();
    words_->selectAll();
}
