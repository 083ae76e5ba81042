/*
 * Drives real windows from within the event loop and records what they show. WhenModalShows plants
 * a polling timer before a blocking exec, and its handler can then use ClickButton on the box that
 * opens. MenuItemTexts flattens a menu bar, and ItemsMissingFromHelpPage compares that list with a
 * help page. ProgressWindowWitness puts itself in front of the message service and filters
 * application events, with a mutex over its records because messages may come from workers.
 * EventLoopGaps times the turns of the loop, and time limits are stretched by SanitizerTime.
 */
#include "WindowTest.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>

void SaveScreenshot(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(ORVALIS_SCREENSHOTS_DIR);
    QDir().mkpath(folder);
    // Layouts that wait in the event queue are done first.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QPixmap shot = widget->grab();
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(shot.save(QDir(folder).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

namespace {

// Under ThreadSanitizer everything runs several times slower (the web views
// most of all), so the waits are longer there.
int SanitizerTime(int milliseconds) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    // The default wait of 30000 ms becomes 120000 ms here; in other builds the value passes
    // unchanged.
    return milliseconds * 4;
#endif
#endif
    return milliseconds;
}

} // namespace

// Returns at once. The timer goes on firing in the nested loop of the exec that follows, which is
// how the handler gets to run while the caller is blocked.
void WhenModalShows(std::function<void(QWidget*)> handler, int timeoutMilliseconds) {
    timeoutMilliseconds = SanitizerTime(timeoutMilliseconds);
    QPointer<QWidget> before = QApplication::activeModalWidget();
    // Timer and clock have no owner, as they outlive this call. Each way out of the polling stops
    // the timer before the clock is deleted, so no later timeout can touch it.
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    // A QPointer turns null when the dialog is deleted, so later polls can tell a dialog that is
    // gone from one left open.
    auto handled = std::make_shared<QPointer<QWidget>>();
    auto found = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [=]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        // A job's progress window (shown when the job is slow, as under the
        // sanitizer) closes by itself: the handler waits for the next one.
        if (modal && modal->objectName() == QStringLiteral("TaskProgress")) return;
        // Fires once, for a visible modal other than the one active at the call. The delayed
        // handler has the modal as its context, so it is dropped if the dialog is destroyed within
        // those 50 ms.
        if (!*found && modal && modal != before && modal->isVisible()) {
            *found = true;
            *handled = modal;
            // Let the dialog finish showing before it is driven.
            QTimer::singleShot(50, modal, [handler, modal] { handler(modal); });
            return;
        }
        // The time counts from the call of WhenModalShows, not from the moment the dialog
        // appeared.
        if (clock->elapsed() > timeoutMilliseconds) {
            if (!*found) {
                ADD_FAILURE() << "no dialog showed";
            } else if (handled->data() && handled->data()->isVisible()) {
                ADD_FAILURE() << "the dialog was left open: " << handled->data()->windowTitle().toStdString();
                // Closing the dialog lets a blocked exec return, so the test fails instead of
                // hanging.
                if (auto* dialog = qobject_cast<QDialog*>(handled->data()))
                    dialog->reject();
                else
                    handled->data()->close();
            }
            timer->stop();
            timer->deleteLater();
            delete clock;
            return;
        }
        // The normal end: the dialog was found and has since been hidden or deleted.
        if (*found && (!handled->data() || !handled->data()->isVisible())) {
            timer->stop();
            timer->deleteLater();
            delete clock;
        }
    });
    timer->start(20);
}

void ClickButton(QMessageBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons()) {
        // text() returns a copy, so the button keeps its own label; "&Yes" is compared as "Yes".
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    // Without a matching button the box is still dismissed, so the exec that shows it can return.
    box->reject();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMilliseconds) {
    return QTest::qWaitFor(done, SanitizerTime(timeoutMilliseconds));
}

namespace {

// The order matters: "&&" is parked as a control character before single "&" are removed. "&Save
// && Close...", a tab and "Ctrl+S" become "Save & Close... Ctrl+S" with the tab still in place,
// then "Save & Close...", then "Save & Close".
QString PlainItemText(QString text) {
    // "&&" shows one "&"; a single "&" marks the access key.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    // A shortcut written into the text, after a tab or a run of blanks.
    text = text.section(QLatin1Char('\t'), 0, 0);
    // A gap at position 0 is only leading blanks; cutting there would leave nothing.
    if (const int gap = text.indexOf(QStringLiteral("  ")); gap > 0) text.truncate(gap);
    text = text.trimmed();
    // The text was trimmed first so that blanks after the dots do not hide them; the last trim
    // removes a blank that stood before them.
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    return text.trimmed();
}

void CollectMenu(const QMenu* menu, const QString& prefix, QStringList& items) {
    // Leaves out entries such as "1 report.rtf"; "3D View" stays, because no blank follows its
    // digits.
    static const QRegularExpression recent(QStringLiteral("^\\d+ "));
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        const QString text = PlainItemText(action->text());
        if (text.isEmpty() || recent.match(text).hasMatch()) continue;
        const QString path = prefix + QStringLiteral(" > ") + text;
        items << path;
        // A sub-menu is listed itself and then its items below it, as "File > Export" and "File >
        // Export > PDF".
        if (action->menu()) CollectMenu(action->menu(), path, items);
    }
}

} // namespace

QStringList MenuItemTexts(QWidget* window) {
    QStringList items;
    const QMenuBar* bar = window->findChild<QMenuBar*>();
    if (!bar) return items;
    for (QAction* action : bar->actions()) {
        if (!action->isVisible()) continue;
        const QString title = PlainItemText(action->text());
        items << title;
        if (action->menu()) CollectMenu(action->menu(), title, items);
    }
    return items;
}

std::string ItemsMissingFromHelpPage(QWidget* window, const QString& pageFile) {
    QFile file(pageFile);
    // The message is not empty, so a page that cannot be opened never looks like one that names
    // everything.
    if (!file.open(QIODevice::ReadOnly)) return "(no page " + pageFile.toStdString() + ")";
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    // Matching is done on the visible text, with runs of white space made one blank, so an item
    // name broken over two source lines is still found.
    const QString page = document.toPlainText().simplified();
    QStringList missing;
    for (const QString& item : MenuItemTexts(window)) {
        // For "File > Export > PDF" the page has to contain "PDF"; the full path is what gets
        // reported.
        const QString last = item.section(QStringLiteral(" > "), -1);
        if (!page.contains(last, Qt::CaseInsensitive)) missing << item;
    }
    return missing.join(QStringLiteral("; ")).toStdString();
}

namespace {

bool IsJobProgress(const QObject* object) {
    return qobject_cast<const QProgressDialog*>(object) != nullptr &&
           object->objectName() == QStringLiteral("TaskProgress");
}

} // namespace

// The old service is kept before this object takes its place, since Show hands each message on to
// it.
ProgressWindowWitness::ProgressWindowWitness() : inner_(Platform().messages) {
    Platform().messages = this;
    qApp->installEventFilter(this);
}

// Puts back the service found at construction, so witnesses that overlap must be destroyed in
// reverse order.
ProgressWindowWitness::~ProgressWindowWitness() {
    qApp->removeEventFilter(this);
    Platform().messages = inner_;
}

int ProgressWindowWitness::Show(const std::string& text, const std::string& title, int style) {
    bool onScreen = false;
    auto look = [&onScreen] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (IsJobProgress(window) && window->isVisible()) onScreen = true;
    };
    // A blocking queued call to one's own thread would deadlock, hence the direct call. From a
    // worker it returns only after look has run, which keeps the reference to onScreen valid but
    // needs the window's thread to be handling events.
    if (QThread::currentThread() == qApp->thread())
        look();
    else
        QMetaObject::invokeMethod(qApp, look, Qt::BlockingQueuedConnection);
    {
        // The lock ends before the inner Show: that call may run events, and eventFilter takes the
        // same mutex, which cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back({text, onScreen});
    }
    return inner_->Show(text, title, style);
}

std::vector<ProgressWindowWitness::Message> ProgressWindowWitness::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

int ProgressWindowWitness::ProgressWindowsShown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progressShown_;
}

bool ProgressWindowWitness::eventFilter(QObject* watched, QEvent* event) {
    // Counts show events, so one window shown twice counts as two. The event is passed on
    // unchanged.
    if (event->type() == QEvent::Show && IsJobProgress(watched)) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++progressShown_;
    }
    return QObject::eventFilter(watched, event);
}

void ExpectOneMessageAfterTheProgressWindow(const ProgressWindowWitness& witness, const std::string& text) {
    // Without this, the check that no progress window stood behind the message would also pass
    // when none had ever shown.
    EXPECT_GE(witness.ProgressWindowsShown(), 1);
    const auto messages = witness.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, text);
    EXPECT_FALSE(messages[0].progressOnScreen) << "the Please Wait window stood behind the message";
}

namespace {

double ThreadProcessorMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // 2 s and 500000000 ns give 2500 ms.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

double ClockMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

EventLoopGaps::EventLoopGaps() : timer_(new QTimer) {
    lastProcessor_ = ThreadProcessorMilliseconds();
    lastClock_ = ClockMilliseconds();
    // With interval 0 the timer fires each time the loop has worked off its waiting events, so the
    // time between two timeouts is the length of one turn.
    timer_->setInterval(0);
    QObject::connect(timer_, &QTimer::timeout, [this] {
        const double processor = ThreadProcessorMilliseconds();
        const double clock = ClockMilliseconds();
        // The two maxima are kept apart and may come from different turns: a thread that sleeps
        // for 200 ms adds to the clock but hardly to the processor time.
        longestProcessor_ = std::max(longestProcessor_, processor - lastProcessor_);
        longestClock_ = std::max(longestClock_, clock - lastClock_);
        lastProcessor_ = processor;
        lastClock_ = clock;
    });
    timer_->start();
}

EventLoopGaps::~EventLoopGaps() {
    // Ends the connection too, whose lambda holds this object.
    delete timer_;
}

void EventLoopGaps::Stop() {
    timer_->stop();
}

// Moves only the starting points, so the longest gaps found so far remain.
void EventLoopGaps::Forget() {
    lastProcessor_ = ThreadProcessorMilliseconds();
    lastClock_ = ClockMilliseconds();
}

double EventLoopGaps::Allowance(double milliseconds) {
    // The fraction is dropped before scaling: 16.7 gives 16, or 64 under ThreadSanitizer.
    return SanitizerTime(static_cast<int>(milliseconds));
}
