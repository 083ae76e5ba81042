/*
 * Runs at most one update check per dialog, on a worker, and shows its progress. Start_Click,
 * called by the button or the timer, hands RunUpdateCheck to the task runner; FrontEnd carries the
 * reports back, and CheckEnded records the result and closes the dialog. Cancel, Escape and the
 * close button lead to Cancel_Click, which during a check only asks it to stop.
 */
#include "startup/forms/DownloadUpdates.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

#include "base/Platform.h"
#include "document/QtText.h"
#include "forms/AboutBox.h"
#include "forms/ProgramIcon.h"
#include "forms/QtPlatform.h"
#include "forms/TaskRunner.h"
#include "forms/WindowPlacement.h"

// The check's reports, on the worker: figures and texts go through the
// job's progress, the one change of the dialog's layout through
// PostToUiThread.
class DownloadUpdates::FrontEnd final : public UpdateFrontEnd {
public:
    FrontEnd(TaskControl& control, QPointer<DownloadUpdates> dialog) : control_(control), dialog_(dialog) {}
    void SetStatus(const std::string& text) override { control_.ReportStatus(text); }
    void SetTransferProgress(int64_t done, int64_t total) override { control_.ReportProgress(done, total); }
    void DownloadStarting() override {
        // The lambda copies the QPointer instead of capturing this, since the FrontEnd lives on
        // the worker's stack and may be gone when the lambda runs. The pointer is null if the
        // dialog was deleted meanwhile.
        PostToUiThread([d = dialog_] {
            if (!d) return;
            d->History->hide();
            d->pb->setValue(0);
            d->pb->show();
        });
    }
    bool Cancelled() override { return control_.StopRequested(); }

private:
    TaskControl& control_;
    QPointer<DownloadUpdates> dialog_;
};

DownloadUpdates::DownloadUpdates(bool automatic, QWidget* parent)
    : QDialog(parent), automatic_(automatic), runner_(std::make_unique<TaskRunner>()) {
    setWindowTitle(QStringLiteral("Update ") + FromCp1252(kProductTitle));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon());

    Progress = new QLabel(QStringLiteral("Ready..."));
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setStyleSheet(
        QStringLiteral("QLabel { background: white; border: 1px solid #8a8a8a; padding: 3px 6px; }"));
    Progress->setMinimumWidth(TwipsToPixels(3675) + 60);
    pb = new QProgressBar;
    pb->setObjectName(QStringLiteral("pb"));
    pb->setTextVisible(false);
    // The bar takes History's place when a download starts, so the size fixed below has to count
    // only one of the two.
    pb->hide();
    History = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:#0000c0\">History</a>"));
    History->setObjectName(QStringLiteral("History"));
    History->setAlignment(Qt::AlignCenter);
    History->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    History->setCursor(Qt::PointingHandCursor);
    Start = new QPushButton(QStringLiteral("Check for Updates"));
    Start->setObjectName(QStringLiteral("Start"));
    Start->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancel"));
    Cancel->setObjectName(QStringLiteral("Cancel"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setVerticalSpacing(14);
    layout->setHorizontalSpacing(24);
    layout->addWidget(Progress, 0, 0, 1, 2);
    layout->addWidget(History, 1, 0, 1, 2);
    layout->addWidget(pb, 2, 0, 1, 2);
    layout->addWidget(Start, 3, 0);
    layout->addWidget(Cancel, 3, 1);
    Start->setMinimumHeight(TwipsToPixels(390));
    Cancel->setMinimumHeight(TwipsToPixels(390));
    adjustSize();
    setFixedSize(sizeHint());
    CentreOnScreen(this);

    connect(Start, &QPushButton::clicked, this, &DownloadUpdates::Start_Click);
    connect(Cancel, &QPushButton::clicked, this, &DownloadUpdates::Cancel_Click);
    connect(History, &QLabel::linkActivated, this, [] {
        const QUrl web = HelpAbout::WebUrl();
        if (!web.isEmpty())
            QDesktopServices::openUrl(web.resolved(QUrl(QStringLiteral("updates/changes.htm"))));
    });
    auto* paste = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_V), this);
    paste->setContext(Qt::WindowShortcut);
    connect(paste, &QShortcut::activated, this, &DownloadUpdates::PasteServerSettings);

    connect(runner_.get(), &TaskRunner::progressChanged, this,
            [this](qint64 done, qint64 total, const QString& status) {
                // A status that arrives after Cancel must not overwrite "Stopping...".
                if (!status.isEmpty() && !stopping_) Progress->setText(status);
                // Without a known total there is nothing to scale, so the bar keeps its range and
                // value.
                if (total <= 0) return;
                pb->setMinimum(0);
                // Progress bars count in int: large files are shown in kilobytes.
                const int scale = total > 1'000'000'000 ? 1024 : 1;
                pb->setMaximum(static_cast<int>(total / scale));
                // A report with done equal to total leaves the bar at its last value.
                if (done < total) pb->setValue(static_cast<int>(done / scale));
            });

    config_ = DefaultUpdateConfig();
    AutoUpdateTimer.setSingleShot(true);
    AutoUpdateTimer.setInterval(100);
    connect(&AutoUpdateTimer, &QTimer::timeout, this, &DownloadUpdates::Start_Click);
    // The timeout needs a running event loop, so the check cannot start inside the constructor.
    if (automatic_) AutoUpdateTimer.start();
}

// A check still running is stopped and waited for by the runner.
DownloadUpdates::~DownloadUpdates() = default;

bool DownloadUpdates::Running() const {
    return runner_->Running();
}

void DownloadUpdates::Start_Click() {
    AutoUpdateTimer.stop();
    if (runner_->Running() || finished_) return; // one check per dialog, never one inside another
    // Noted before the check runs, so a check that later fails or is stopped still counts as
    // started.
    NoteUpdateCheckStarted(automatic_, Platform().clock->Now().date);
    // Shared by both lambdas: the worker fills it and the end handler reads it, so the worker
    // never writes into the dialog's own result_.
    auto result = std::make_shared<UpdateResult>();
    const QPointer<DownloadUpdates> self(this);
    runner_->Start(
        [config = config_, result, self](TaskControl& control) {
            FrontEnd frontEnd(control, self);
            *result = RunUpdateCheck(config, frontEnd);
        },
        [this, result](const TaskResult& end) {
            result_ = *result;
            if (end.End == TaskEnd::Failed) {
                // A failed task may have ended before *result was assigned, so the outcome is set
                // here by hand.
                result_.Outcome = UpdateOutcome::Failed;
                ShowMessage(end.Message, "Error", kStyleError);
            }
            CheckEnded();
        });
    runner_->DisableWhileRunning({Start});
}

// Reached when the check has finished, failed or been stopped. The dialog is accepted in each
// case, so its code says nothing about success; Result() does. finished_ is set first so that
// Start_Click refuses another run.
void DownloadUpdates::CheckEnded() {
    finished_ = true;
    NoteUpdateResult(result_, Platform().clock->Now().date);
    accept();
}

void DownloadUpdates::Cancel_Click() {
    if (runner_->Running()) {
        // The dialog has to stay open until the worker is done, because the end handler uses it;
        // CheckEnded then closes it.
        runner_->RequestStop(); // the dialog closes when the check has stopped
        stopping_ = true;
        Cancel->setEnabled(false);
        Progress->setText(QStringLiteral("Stopping..."));
        return;
    }
    // The base class is named on purpose: the override below calls Cancel_Click, so a plain
    // reject() would recurse without end.
    QDialog::reject();
}

void DownloadUpdates::reject() {
    Cancel_Click();
}

void DownloadUpdates::closeEvent(QCloseEvent* event) {
    if (runner_->Running()) {
        Cancel_Click();
        // Keeps the window open while the check winds down.
        event->ignore();
        return;
    }
    // QDialog's handler calls reject(), which comes back through Cancel_Click and closes the idle
    // dialog.
    QDialog::closeEvent(event);
}

void DownloadUpdates::PasteServerSettings() {
    const ServerPaste paste = ParseServerPaste(Platform().clipboard->GetText());
    // Ctrl+V with other text on the clipboard does nothing and shows no message.
    if (!paste.any) return;
    if (ShowMessage(ServerPasteQuestion(paste), "Server Update", kStyleYesNo) != kAnswerYes) return;
    ApplyServerPaste(paste);
    ShowMessage("Orvalis server information has been successfully updated.", "Server Update Successful",
                kStyleInformation);
}

void ShowDownloadUpdates(QWidget* parent, bool automatic) {
    DownloadUpdates dialog(automatic, parent);
    dialog.exec();
}
