/*
 * Supplies the shared layout, file-name handling, messages and background job of the utility
 * dialogs. A derived dialog adds its rows while it is constructed and puts its own work in
 * OKButton_Click, which usually takes names with TakeName, asks before replacing a file and hands
 * the long part to RunJob. While a job runs, Running() changes what OK and closing do: OK is
 * ignored and a close becomes a request to stop. Typed names are completed against the project
 * folder, while browsing starts from BrowseFolder, which follows the last file picked.
 */
#include "utilities/datafiles/forms/UtilityDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/TextHelpers.h"
#include "forms/QtPlatform.h"
#include "forms/ReportViewer.h"
#include "forms/TaskRunner.h"
#include "forms/WindowHelp.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "utilities/datafiles/UtilityFiles.h"

QString UtilityText(const std::string& bytes) {
    return QString::fromStdString(Cp1252ToUtf8(bytes));
}
std::string UtilityBytes(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

UtilityDialog::UtilityDialog(QWidget* parent, const QString& caption, int helpContext)
    : QDialog(parent), helpContext_(helpContext) {
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    BrowseFolder = ProjectPath();
    layout_ = new QVBoxLayout(this);
    // The grid goes into the layout before the progress bar and the buttons, so rows added later
    // by a derived constructor still appear above them.
    rows_ = new QGridLayout();
    layout_->addLayout(rows_);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setVisible(false);
    layout_->addWidget(ProgressBar);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    for (QPushButton* b : {OKButton, CancelButton, HelpButton})
        buttons->addWidget(b);
    layout_->addLayout(buttons);
    // OKButton_Click is virtual and is reached only through this lambda at click time, when the
    // derived dialog is fully built.
    connect(OKButton, &QPushButton::clicked, this, [this] {
        if (!Running()) OKButton_Click();
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(helpContext_); });
    SetWindowHelp(this, helpContext_);
}

// Defaulted here and not in the header because the unique_ptr needs the complete TaskRunner type
// to delete it, and the header only declares that class.
UtilityDialog::~UtilityDialog() = default;

std::string UtilityDialog::ProjectPath() const {
    return Settings().ProjectPath;
}

void UtilityDialog::CancelButton_Click() {
    reject();
}

bool UtilityDialog::Running() const {
    return runner_ && runner_->Running();
}

// Cancel comes here through CancelButton_Click, and Qt also calls it for Escape and the window's
// close button, so none of them can close the dialog under a running job. The first call only asks
// for a stop; once the job has ended, another call closes the dialog.
void UtilityDialog::reject() {
    if (Running()) {
        runner_->RequestStop();
        return;
    }
    QDialog::reject();
}

// Each call takes two grid rows: the caption across both columns, then the box with its browse
// button beside it. The button's lambda copies the type name and extension, since the caller's
// strings may be gone by the time of a click.
QLineEdit* UtilityDialog::AddNameRow(const QString& label, const QString& objectName, BrowseKind kind,
                                     const QString& typeName, const std::string& ext,
                                     QPushButton** browseButton) {
    const int row = rows_->rowCount();
    auto* caption = new QLabel(label, this);
    auto* box = new QLineEdit(this);
    box->setObjectName(objectName);
    box->setMinimumWidth(320);
    caption->setBuddy(box);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(objectName + QStringLiteral("Browse"));
    browse->setFixedWidth(32);
    // An auto-default button takes over the Enter key while it has the focus; without this, Enter
    // there would open the browse dialog instead of pressing OK.
    browse->setAutoDefault(false);
    rows_->addWidget(caption, row, 0, 1, 2);
    rows_->addWidget(box, row + 1, 0);
    rows_->addWidget(browse, row + 1, 1);
    connect(browse, &QPushButton::clicked, this, [this, box, kind, typeName, ext] {
        const std::string picked = Browse(kind, typeName, ext, box->text());
        if (picked.empty()) return;
        BrowseFolder = ParentFolder(picked);
        box->setText(ShapeBrowsed(picked, ext));
        // The hook runs after the box is filled and gets the full picked path, not the shortened
        // text the box may show.
        Browsed(box, picked);
        OKButton->setFocus();
    });
    if (browseButton) *browseButton = browse;
    return box;
}

QPlainTextEdit* UtilityDialog::AddTextBox(const QString& label, const QString& objectName) {
    const int row = rows_->rowCount();
    auto* caption = new QLabel(label, this);
    auto* box = new QPlainTextEdit(this);
    box->setObjectName(objectName);
    // Tab types a tab character into the text instead of moving to the next control.
    box->setTabChangesFocus(false);
    QFont font(UtilityText(Settings().ProcFontName));
    if (Settings().ProcFontSize > 0) font.setPointSizeF(Settings().ProcFontSize);
    // The configured font is applied only when it has a name; with an empty name the box keeps the
    // default font, whatever the configured size.
    if (!Settings().ProcFontName.empty()) box->setFont(font);
    box->setMinimumHeight(110);
    rows_->addWidget(caption, row, 0, 1, 2);
    rows_->addWidget(box, row + 1, 0, 1, 2);
    return box;
}

void UtilityDialog::AddWidgetRow(const QString& label, QWidget* widget) {
    const int row = rows_->rowCount();
    rows_->addWidget(new QLabel(label, this), row, 0, 1, 2);
    rows_->addWidget(widget, row + 1, 0, 1, 2);
}

std::string UtilityDialog::Browse(BrowseKind kind, const QString& typeName, const std::string& ext,
                                  const QString& current) {
    std::string folder;
    std::string base;
    if (!current.isEmpty()) SplitPath(UtilityBytes(current), folder, base);
    // A folder typed in the box wins over BrowseFolder, and a relative one is resolved against the
    // project folder.
    std::string start = folder.empty() ? BrowseFolder : ResolvePath(folder, ProjectPath());
    if (!base.empty()) start = JoinPath(start, base + ext);
    const QString filter =
        typeName + QStringLiteral(" (*") + QString::fromStdString(ext) + QStringLiteral(")");
    const QString picked = kind == BrowseKind::Save
                               ? QFileDialog::getSaveFileName(this, typeName, PathToQt(start), filter)
                               : QFileDialog::getOpenFileName(this, typeName, PathToQt(start), filter);
    return picked.isEmpty() ? std::string() : PathFromQt(picked);
}

// Only the part after the last dot is exchanged for the extension. With ".dat", a file of the
// project folder picked as "survey" shows as "survey.dat", and "survey.v2.dat" keeps its inner
// dot. A file elsewhere keeps its whole path, because TakeName would complete a bare name with the
// project folder.
QString UtilityDialog::ShapeBrowsed(const std::string& path, const std::string& ext) const {
    const std::string folder = ParentFolder(path);
    if (SameFile(folder, ProjectPath())) {
        std::string name = FileNameOf(path);
        if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
        return PathToQt(name + ext);
    }
    return PathToQt(path);
}

// Callers must use the returned path and not the text of the box, which stays as typed. The
// existence check is made on the completed path.
std::optional<std::string> UtilityDialog::TakeName(QLineEdit* box, const std::string& ext,
                                                   const std::string& emptyMessage, const std::string& title,
                                                   bool mustExist) {
    const std::string typed = UtilityBytes(box->text().trimmed());
    if (typed.empty()) {
        Message(emptyMessage, title, kStyleError, box);
        return std::nullopt;
    }
    const std::string path = CompleteFileName(typed, ext, ProjectPath());
    if (mustExist && !PathExists(path)) {
        Message(path + " not found.", title, kStyleError, box);
        return std::nullopt;
    }
    return path;
}

// A path that does not exist yet needs no question and gives true at once. The focus moves only
// after a refusal, so that the user can type another name.
bool UtilityDialog::AskReplace(const std::string& path, const std::string& title, QWidget* focus) {
    if (!PathExists(path)) return true;
    const int answer =
        Message(path + " already exists.\r\nDo you want to replace it?", title, kStyleYesNo, nullptr);
    if (answer == kAnswerYes) return true;
    if (focus) focus->setFocus();
    return false;
}

int UtilityDialog::Message(const std::string& text, const std::string& title, int style, QWidget* focus) {
    const int answer = ShowMessage(text, title, style);
    if (focus) focus->setFocus();
    return answer;
}

void UtilityDialog::ShowReport(const std::string& text) {
    // Kept before the file is written, so LastReport gives the text even when the write fails and
    // no viewer opens.
    lastReport_ = text;
    const std::string path = JoinPath(ProjectPath(), "Report.Txt");
    if (FileResult written = ReplaceFile(path, text + "\r\n"); !written) {
        Message(FileProblemMessage("Cannot write", path, written.Message), "File Error", kStyleError);
        return;
    }
    ShowReportFile(this, path);
}

// A call during a running job is dropped: neither its job nor its done function runs.
void UtilityDialog::RunJob(Task job, std::function<void(const TaskResult&)> done) {
    if (Running()) return;
    // The runner is made once and used again for later jobs, so the progress signal is connected a
    // single time.
    if (!runner_) {
        runner_ = std::make_unique<TaskRunner>();
        connect(runner_.get(), &TaskRunner::progressChanged, this,
                [this](qint64 finished, qint64 total, const QString&) {
                    // Progress is scaled to the bar's 0 to 1000: 2500 of 10000 gives 250. A total
                    // of zero is skipped, as it would divide by zero, and a count past the total
                    // stays at 1000.
                    if (total > 0)
                        ProgressBar->setValue(
                            static_cast<int>(std::min<qint64>(1000, finished * 1000 / total)));
                });
    }
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(0);
    ProgressBar->setVisible(true);
    runner_->Start(std::move(job), [this, done = std::move(done)](const TaskResult& end) {
        // The bar is hidden first because the done function may show a message or close the
        // dialog.
        ProgressBar->setVisible(false);
        done(end);
    });
    // Everything but Cancel, Help and the bar could change the job's inputs.
    std::vector<QWidget*> inputs;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != CancelButton && child != HelpButton && child != ProgressBar) inputs.push_back(child);
    runner_->DisableWhileRunning(inputs);
}

bool UtilityDialog::ReadListedCodebook(QLineEdit* box, QListWidget* list,
                                       std::unique_ptr<CodebookTables>& codebook, std::string& path) {
    const std::string typed = UtilityBytes(box->text().trimmed());
    const std::string named = typed.empty() ? std::string() : CompleteFileName(typed, ".cod", ProjectPath());
    // Nothing is read again while the box still names the codebook held. An emptied box cannot
    // pass here with a codebook in hand, since path is filled whenever one is held.
    if (named == path && codebook) return true;
    list->clear();
    codebook.reset();
    path.clear();
    // An empty or missing name gives false without a message; only a file that exists and fails to
    // load is reported.
    if (named.empty() || !PathExists(named)) return false;
    auto cb = std::make_unique<CodebookTables>();
    std::string message;
    if (!LoadCodebook(named, *cb, message)) {
        Message(message, "Error", kStyleError);
        return false;
    }
    // Variables are numbered from 1, so element 0 of VarNames is not listed, and list row r stands
    // for variable r + 1.
    for (int i = 1; i <= cb->VarCount; ++i)
        list->addItem(QString::number(i) + QStringLiteral(". ") +
                      UtilityText(cb->VarNames[static_cast<size_t>(i)]));
    // The caller's codebook and path are set only after a full load, so a failure leaves both
    // empty along with the list.
    codebook = std::move(cb);
    path = named;
    return true;
}
