#include "startup/forms/DownloadUpdates.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QThread>
#include <QUrl>

#include "base/Platform.h"
#include "document/QtText.h"
#include "forms/AboutBox.h"
#include "forms/ProgramIcon.h"
#include "forms/WindowPlacement.h"

// Passes the check's reports to the dialog on its own thread.
class DownloadUpdates::FrontEnd final : public UpdateFrontEnd {
public:
    explicit FrontEnd(DownloadUpdates* dialog) : dialog_(dialog) {}
    void SetStatus(const std::string& text) override {
        const QString shown = FromCp1252(text);
        QMetaObject::invokeMethod(
            dialog_, [d = dialog_, shown] { d->Progress->setText(shown); }, Qt::QueuedConnection);
    }
    void SetTransferProgress(int64_t done, int64_t total) override {
        QMetaObject::invokeMethod(
            dialog_,
            [d = dialog_, done, total] {
                if (total <= 0) return;
                d->pb->setMinimum(0);
                // Progress bars count in int: large files are shown in kilobytes.
                const int scale = total > 1'000'000'000 ? 1024 : 1;
                d->pb->setMaximum(static_cast<int>(total / scale));
                if (done < total) d->pb->setValue(static_cast<int>(done / scale));
            },
            Qt::QueuedConnection);
    }
    void DownloadStarting() override {
        QMetaObject::invokeMethod(
            dialog_,
            [d = dialog_] {
                d->History->hide();
                d->pb->setValue(0);
                d->pb->show();
            },
            Qt::QueuedConnection);
    }
    bool Cancelled() override { return dialog_->cancel_.load(); }

private:
    DownloadUpdates* dialog_;
};

DownloadUpdates::DownloadUpdates(bool automatic, QWidget* parent)
    : QDialog(parent), automatic_(automatic), frontEnd_(std::make_unique<FrontEnd>(this)) {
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

    config_ = DefaultUpdateConfig();
    AutoUpdateTimer.setSingleShot(true);
    AutoUpdateTimer.setInterval(100);
    connect(&AutoUpdateTimer, &QTimer::timeout, this, &DownloadUpdates::Start_Click);
    if (automatic_) AutoUpdateTimer.start();
}

DownloadUpdates::~DownloadUpdates() {
    if (worker_) {
        cancel_ = true;
        worker_->wait();
        delete worker_;
    }
}

void DownloadUpdates::Start_Click() {
    AutoUpdateTimer.stop();
    if (running_ || finished_) return; // one check per dialog, never one inside another
    running_ = true;
    Start->setEnabled(false);
    NoteUpdateCheckStarted(automatic_, Platform().clock->Now().date);
    worker_ = QThread::create([this] { result_ = RunUpdateCheck(config_, *frontEnd_); });
    connect(worker_, &QThread::finished, this, &DownloadUpdates::CheckEnded);
    worker_->start();
}

void DownloadUpdates::CheckEnded() {
    running_ = false;
    finished_ = true;
    NoteUpdateResult(result_, Platform().clock->Now().date);
    accept();
}

void DownloadUpdates::Cancel_Click() {
    if (running_) {
        cancel_ = true; // the dialog closes when the check has stopped
        Cancel->setEnabled(false);
        Progress->setText(QStringLiteral("Stopping..."));
        return;
    }
    QDialog::reject();
}

void DownloadUpdates::reject() {
    Cancel_Click();
}

void DownloadUpdates::closeEvent(QCloseEvent* event) {
    if (running_) {
        Cancel_Click();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DownloadUpdates::PasteServerSettings() {
    const ServerPaste paste = ParseServerPaste(Platform().clipboard->GetText());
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
