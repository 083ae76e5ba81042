/*
 * Runs the two-pane file manager dialog, with the server's folder above and the local folder
 * below. The constructor only builds the widgets; ConnectToServer then opens the connection and
 * fills both panes. Commands act on the pane whose context menu was opened last, go to the
 * functions for local or server items, and list the pane again afterwards. Transfers are planned
 * here, with the replace prompt, and then run through runner_, which uses the same client_ as the
 * window. While one runs, the commands that would touch the connection check TransferRunning and
 * return.
 */
#include "websurvey/filemanager/forms/FileManagerWindow.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "base/Paths.h"
#include "base/Platform.h"
#include "base/TaskControl.h"
#include "forms/TaskRunner.h"
#include "forms/WindowDoors.h"
#include "startup/Settings.h"
#include "websurvey/filemanager/FileManagerLogin.h"
#include "websurvey/filemanager/FtpFolderClient.h"
#include "websurvey/filemanager/forms/FilePaneModel.h"
#include "websurvey/filemanager/forms/ReplacePromptDialog.h"
#include "websurvey/publish/ServerProfileRules.h"
#include "websurvey/script/ScriptOrigin.h"

namespace {

// These index Models, stacks_, views_ and the view arrays. AskReplace also relies on the values
// being 0 and 1, since it finds the other pane as 1 minus this one.
constexpr int kServerPane = 0;
constexpr int kLocalPane = 1;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Builds menus, panes and the progress row but neither connects nor lists, so both panes are empty
// until ConnectToServer runs. The hosting window gets extra menu entries to switch between its two
// folders.
FileManagerWindow::FileManagerWindow(FileManagerSetup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)), runner_(std::make_unique<TaskRunner>()) {
    const bool hosting = setup_.Kind == FileManagerKind::Hosting;
    setWindowTitle(hosting ? Q(setup_.HostCaption) : QStringLiteral("FTP to Your Server"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    localFolder_ = setup_.LocalFolder;
    // Kept as a replaceable callable. Cancel gives no value, while OK on an empty line gives an
    // empty text; the callers test for both.
    AskText = [this](const QString& label) -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, windowTitle(), label, QLineEdit::Normal, QString(), &ok);
        if (!ok) return std::nullopt;
        return text;
    };

    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    connect(file->addAction(QStringLiteral("&Exit")), &QAction::triggered, this, &QDialog::reject);
    // Without the hosting folder these actions are not created, so code that walks mnuViewFolder
    // has to expect null entries.
    if (hosting) {
        QMenu* view = menuBar->addMenu(QStringLiteral("View"));
        const std::array<QString, 2> folders{QStringLiteral("Survey Folder"),
                                             QStringLiteral("Response Folder")};
        for (int i = 0; i < 2; ++i) {
            mnuViewFolder[i] = view->addAction(folders[i]);
            mnuViewFolder[i]->setCheckable(true);
            connect(mnuViewFolder[i], &QAction::triggered, this, [this, i] { SetViewFolder(i); });
        }
        mnuViewFolder[0]->setChecked(true);
        view->addSeparator();
        connect(view->addAction(QStringLiteral("Change Local Folder")), &QAction::triggered, this,
                &FileManagerWindow::ChangeLocalFolder);
    }
    layout->setMenuBar(menuBar);

    Label1 =
        new QLabel(QStringLiteral("Drag and drop files to and from the server. Use the control key to select "
                                  "multiple files. Right click to rename, delete, or change folders."));
    Label1->setWordWrap(true);
    layout->addWidget(Label1);

    QFont bold = font();
    bold.setBold(true);
    auto* serverRow = new QHBoxLayout;
    auto* label2 = new QLabel(QStringLiteral("Server Folder:"));
    label2->setFont(bold);
    lblDir = new QLabel;
    serverRow->addWidget(label2);
    serverRow->addWidget(lblDir, 1);
    layout->addLayout(serverRow);
    auto* serverHost = new QWidget;
    BuildPane(kServerPane, serverHost);
    layout->addWidget(serverHost, 1);

    ProgressPanel = new QWidget;
    auto* progressLayout = new QHBoxLayout(ProgressPanel);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    Progress = new QLabel(QStringLiteral("Progress"));
    pb = new QProgressBar;
    pb->setTextVisible(false);
    StopButton = new QPushButton(QStringLiteral("Stop"));
    progressLayout->addWidget(Progress, 1);
    progressLayout->addWidget(pb, 1);
    progressLayout->addWidget(StopButton);
    ProgressPanel->hide();
    layout->addWidget(ProgressPanel);
    // The button speaks to the runner directly. The window changes back only when the transfer has
    // ended and the finish step of RunTransfer is called.
    connect(StopButton, &QPushButton::clicked, runner_.get(), &TaskRunner::RequestStop);
    connect(runner_.get(), &TaskRunner::progressChanged, this,
            [this](qint64 done, qint64 total, const QString& status) {
                if (!status.isEmpty()) Progress->setText(status);
                // An empty file has nothing to count: the bar shows it whole.
                const int maximum = static_cast<int>(std::min<qint64>(std::max<qint64>(total, 1), INT32_MAX));
                // QProgressBar counts in int, so the 64-bit byte counts are capped at INT32_MAX. A
                // total of 3,000,000,000 gives a maximum of 2,147,483,647, and `done` is cut to
                // the same limit so the value stays in range. The lower limit of 1 matters too: a
                // range of 0 to 0 would turn the bar into Qt's endless busy display.
                pb->setRange(0, maximum);
                pb->setValue(total == 0 ? 0 : static_cast<int>(std::min<qint64>(done, maximum)));
            });

    auto* localRow = new QHBoxLayout;
    auto* label3 = new QLabel(QStringLiteral("Local Computer:"));
    label3->setFont(bold);
    lblPCDir = new QLabel;
    localRow->addWidget(label3);
    localRow->addWidget(lblPCDir, 1);
    layout->addLayout(localRow);
    auto* localHost = new QWidget;
    BuildPane(kLocalPane, localHost);
    layout->addWidget(localHost, 1);

    // One menu serves both panes. PrepareContextMenu adapts its texts and entries each time before
    // it opens.
    ContextMenu = new QMenu(this);
    mnuContextUpDown = ContextMenu->addAction(QStringLiteral("Download"));
    ContextMenu->addSeparator();
    mnuContextNew = ContextMenu->addAction(QStringLiteral("New Folder"));
    mnuContextDelete = ContextMenu->addAction(QStringLiteral("Delete"));
    mnuContextRename = ContextMenu->addAction(QStringLiteral("Rename"));
    ContextMenu->addSeparator();
    const std::array<QString, 3> views{QStringLiteral("Icons"), QStringLiteral("List"),
                                       QStringLiteral("Details")};
    for (int i = 0; i < 3; ++i) {
        mnuContextView[i] = ContextMenu->addAction(views[i]);
        mnuContextView[i]->setCheckable(true);
        // Views are numbered from 1 in menu order: 1 icons, 2 list, 3 details. ApplyView and
        // PrepareContextMenu rely on the same numbers.
        connect(mnuContextView[i], &QAction::triggered, this, [this, i] { SetView(i + 1); });
    }
    ContextMenu->addSeparator();
    mnuContextProperties = ContextMenu->addAction(QStringLiteral("Properties"));
    // New Folder and Properties are hidden for good here: PrepareContextMenu touches their
    // visibility only for the own server's window.
    if (hosting) {
        mnuContextNew->setVisible(false);
        mnuContextProperties->setVisible(false);
        const std::array<QString, 2> folders{QStringLiteral("Survey Folder"),
                                             QStringLiteral("Response Folder")};
        for (int i = 0; i < 2; ++i) {
            mnuContextViewFolder[i] = ContextMenu->addAction(folders[i]);
            mnuContextViewFolder[i]->setCheckable(true);
            connect(mnuContextViewFolder[i], &QAction::triggered, this, [this, i] { SetViewFolder(i); });
        }
        mnuContextViewFolder[0]->setChecked(true);
    }
    mnuContextSelectLocal = ContextMenu->addAction(QStringLiteral("Change Local Folder"));
    connect(mnuContextUpDown, &QAction::triggered, this, &FileManagerWindow::UpDown);
    connect(mnuContextNew, &QAction::triggered, this, &FileManagerWindow::NewFolder);
    connect(mnuContextDelete, &QAction::triggered, this, &FileManagerWindow::DeleteSelected);
    connect(mnuContextRename, &QAction::triggered, this, &FileManagerWindow::RenameSelected);
    connect(mnuContextProperties, &QAction::triggered, this, &FileManagerWindow::Properties);
    connect(mnuContextSelectLocal, &QAction::triggered, this, &FileManagerWindow::ChangeLocalFolder);

    resize(560, 640);
}

// The running job holds a plain pointer to client_, so the runner is ended here by hand and the
// order in which the members are declared does not matter.
FileManagerWindow::~FileManagerWindow() {
    // A transfer still running is stopped before the connection goes.
    runner_.reset();
}

// Gives a pane one model and two views of it, a table and an icon or list view, stacked so that
// one is visible. Both share a selection, so it survives a change of view and can be read from the
// table even while that is hidden.
void FileManagerWindow::BuildPane(int pane, QWidget* host) {
    Models[pane] = new FilePaneModel(pane, this);
    stacks_[pane] = new QStackedWidget(host);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stacks_[pane]);

    DetailsViews[pane] = new QTreeView;
    DetailsViews[pane]->setRootIsDecorated(false);
    DetailsViews[pane]->setItemsExpandable(false);
    DetailsViews[pane]->setUniformRowHeights(true);
    DetailsViews[pane]->setModel(Models[pane]);
    DetailsViews[pane]->header()->setStretchLastSection(true);
    DetailsViews[pane]->setColumnWidth(0, 220);
    DetailsViews[pane]->setColumnWidth(1, 110);
    ListViews[pane] = new QListView;
    ListViews[pane]->setModel(Models[pane]);
    // Must follow setModel on both views, because setModel gives a view a new selection model of
    // its own and would undo the sharing.
    ListViews[pane]->setSelectionModel(DetailsViews[pane]->selectionModel());
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(DetailsViews[pane]),
                                    static_cast<QAbstractItemView*>(ListViews[pane])}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Clicks and keys never start an edit; a name becomes editable only through
        // RenameSelected.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragEnabled(true);
        view->setAcceptDrops(true);
        view->setDropIndicatorShown(false);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->setDefaultDropAction(Qt::CopyAction);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, pane, view](const QPoint& at) {
            PrepareContextMenu(pane);
            // For scrolling views Qt reports the position relative to the viewport, not the whole
            // widget, so the viewport does the mapping.
            ContextMenu->popup(view->viewport()->mapToGlobal(at));
        });
        connect(view, &QAbstractItemView::doubleClicked, this, [this, pane](const QModelIndex& index) {
            const PaneItem* item = Models[pane]->ItemAt(index.row());
            // The name is handed over as a new string, because DoubleClick may list the pane again
            // and replace the items that `item` points into.
            if (item != nullptr) DoubleClick(pane, Q(item->Name));
        });
        stacks_[pane]->addWidget(view);
    }
    stacks_[pane]->setCurrentWidget(DetailsViews[pane]);
    connect(
        Models[pane], &FilePaneModel::renameRequested, this,
        [this, pane](const QString& oldName, const QString& newName) { RenameItem(pane, oldName, newName); },
        // After the editor has closed: the rename lists the pane again.
        Qt::QueuedConnection);
    // A drop is only a signal to start: the files are taken from the other pane's selection and
    // not from the dropped data, so drag and menu go through the same Upload and Download.
    connect(Models[pane], &FilePaneModel::dropFromOtherPane, this, [this, pane] {
        // A drop on the server pane sends what is selected in the local pane.
        if (pane == kServerPane) {
            Upload();
        } else {
            Download();
        }
    });
}

// The cast holds because BuildPane puts nothing but item views on the stack.
QAbstractItemView* FileManagerWindow::CurrentView(int pane) const {
    return static_cast<QAbstractItemView*>(stacks_[pane]->currentWidget());
}

// Shows the pane in its stored view: 3 is the table, 1 the icons, and any other value the plain
// list. Icons and list are one widget in two modes.
void FileManagerWindow::ApplyView(int pane) {
    if (views_[pane] == 3) {
        stacks_[pane]->setCurrentWidget(DetailsViews[pane]);
        return;
    }
    ListViews[pane]->setViewMode(views_[pane] == 1 ? QListView::IconMode : QListView::ListMode);
    ListViews[pane]->setFlow(views_[pane] == 1 ? QListView::LeftToRight : QListView::TopToBottom);
    ListViews[pane]->setWrapping(true);
    ListViews[pane]->setResizeMode(QListView::Adjust);
    // setViewMode also changes the list view's drag and drop settings to suit the mode, so
    // dragging has to be turned on again after it.
    ListViews[pane]->setDragDropMode(QAbstractItemView::DragDrop);
    stacks_[pane]->setCurrentWidget(ListViews[pane]);
}

// Meant to run once the window is up. Whatever happens with the server, each path ends by listing
// the local folder, so that pane works without a connection. A hosting folder name that fails its
// check is reported and no connection is tried.
void FileManagerWindow::ConnectToServer() {
    if (setup_.Kind == FileManagerKind::Hosting && !IsSafeHostingFolderName(setup_.HostingFolder)) {
        ShowMessage("The server folder name \"" + setup_.HostingFolder +
                        "\" is not a valid folder name (letters, digits, \"_\" and \"-\" only).",
                    "Connection Failed", kStyleError);
        ListLocalFiles();
        return;
    }
    std::string error;
    // A setup without a Connect function counts as a failed connection. `error` is then empty, and
    // the message falls back to "no connection".
    client_ = setup_.Connect ? setup_.Connect(error) : nullptr;
    if (client_ == nullptr) {
        ShowMessage("Cannot connect to the server: " + (error.empty() ? std::string("no connection") : error),
                    "Connection Failed", kStyleError);
    } else if (setup_.Kind == FileManagerKind::Hosting) {
        // Selects the survey folder on the server and lists it, so no separate listing call is
        // needed here.
        SetViewFolder(0);
    } else {
        setWindowTitle(Q("Connected to: " + setup_.Domain));
        ListServerFiles();
    }
    ListLocalFiles();
}

// Asks the server for its current folder again and rebuilds the pane. Without a client the pane is
// emptied, and a failed listing is reported after the old items have been cleared.
void FileManagerWindow::ListServerFiles() {
    if (TransferRunning()) return; // the connection is the transfer's until it ends
    if (client_ == nullptr) {
        Models[kServerPane]->SetItems({});
        return;
    }
    if (setup_.Kind == FileManagerKind::Hosting) {
        lblDir->setText(Q(setup_.HostingFolder) + (viewFolder_ == 0
                                                       ? QStringLiteral(" - [Survey Folder]")
                                                       : QStringLiteral(" - [Response Folder]")));
    } else {
        lblDir->setText(Q(client_->CurrentFolder()).trimmed());
    }
    std::optional<std::vector<RemoteEntry>> entries = client_->List();
    if (!entries) {
        // An empty listing still yields ".." for the own server, so the user can leave a folder
        // that cannot be listed. For the hosting window it yields nothing.
        Models[kServerPane]->SetItems(ServerPaneItems({}, setup_.Kind));
        ShowMessage("Cannot list the server folder: " + client_->LastError(), "Server Folder", kStyleWarning);
        return;
    }
    Models[kServerPane]->SetItems(ServerPaneItems(*entries, setup_.Kind));
    ApplyView(kServerPane);
}

void FileManagerWindow::ListLocalFiles() {
    // The label is cut to fit and the tooltip has the full path. A path of 60 characters keeps its
    // first three, "..." and the tail from the first separator at or after position 60 - 39 = 21.
    lblPCDir->setText(Q(LongFix(localFolder_, 45)));
    lblPCDir->setToolTip(Q(localFolder_));
    const LocalListing listing = ListLocalFolder(localFolder_);
    Models[kLocalPane]->SetItems(listing.Items);
    ApplyView(kLocalPane);
    // Shown last, so the pane no longer displays the previous folder's files behind the message.
    if (!listing.Ok) ShowMessage(listing.Error, "Local Computer", kStyleWarning);
}

// Returns names, not rows, so the result stays usable after the pane is listed again. It may
// include "..", which the callers take out or refuse themselves.
std::vector<std::string> FileManagerWindow::Selected(int pane) const {
    std::vector<int> rows;
    for (const QModelIndex& index : DetailsViews[pane]->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model gives rows in no promised order. Sorting makes transfers and deletions
    // follow the pane from top to bottom: rows 5 and 2 are handled as 2, 5.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (int row : rows) {
        if (const PaneItem* item = Models[pane]->ItemAt(row)) names.push_back(item->Name);
    }
    return names;
}

// Replaces the pane's selection with these names; names the pane does not show are passed over.
// Both views change together because they share the selection.
void FileManagerWindow::Select(int pane, const std::vector<std::string>& names) {
    QItemSelectionModel* selection = DetailsViews[pane]->selectionModel();
    selection->clearSelection();
    for (const std::string& name : names) {
        const int row = Models[pane]->RowOf(Q(name));
        if (row < 0) continue;
        selection->select(Models[pane]->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// The null check covers the destructor, where runner_ is already being given up while calls may
// still arrive.
bool FileManagerWindow::TransferRunning() const {
    return runner_ && runner_->Running();
}

// Makes this pane the active one, which the menu's commands read afterwards, so it has to run
// before the menu opens. The checks here only set what the menu offers; the commands test the
// connection and the selection again themselves.
void FileManagerWindow::PrepareContextMenu(int pane) {
    activePane_ = pane;
    const size_t count = Selected(pane).size();
    const bool server = pane == kServerPane;
    mnuContextRename->setEnabled(count == 1);
    for (int i = 0; i < 3; ++i)
        mnuContextView[i]->setChecked(i + 1 == views_[pane]);
    mnuContextUpDown->setText(server ? QStringLiteral("Download") : QStringLiteral("Upload"));
    mnuContextUpDown->setEnabled(count != 0);
    // The local pane's commands work without a server, so only the server pane depends on a
    // client.
    const bool serverCommands = !server || client_ != nullptr;
    mnuContextNew->setEnabled(serverCommands);
    mnuContextDelete->setEnabled(serverCommands);
    if (setup_.Kind == FileManagerKind::Hosting) {
        // These actions exist only in the hosting window, which is why the loop stays inside this
        // branch.
        for (QAction* action : mnuContextViewFolder)
            action->setVisible(server);
    } else {
        mnuContextProperties->setVisible(server);
        mnuContextProperties->setEnabled(client_ != nullptr);
    }
    mnuContextSelectLocal->setVisible(!server);
}

void FileManagerWindow::UpDown() {
    if (activePane_ == kLocalPane) {
        Upload();
    } else {
        Download();
    }
}

void FileManagerWindow::ShowMessages(const std::vector<PaneMessage>& messages) {
    for (const PaneMessage& message : messages)
        ShowMessage(message.Text, message.Title, message.Style);
}

// Called back by PlanTransfer for each name that needs a decision. The dialog is modal, so
// planning waits inside this call until a button is chosen.
ReplaceAnswer FileManagerWindow::AskReplace(const std::string& name, TransferDirection direction) {
    // The file already there is in the pane the transfer goes to.
    const int existingPane = direction == TransferDirection::Upload ? kServerPane : kLocalPane;
    const int incomingPane = 1 - existingPane;
    auto itemOf = [this, &name](int pane) { return Models[pane]->ItemAt(Models[pane]->RowOf(Q(name))); };
    ReplacePromptDialog prompt(Q(name), itemOf(existingPane), itemOf(incomingPane),
                               ChooseFileType(name, setup_.Kind, setup_.AutoAscii), this);
    prompt.exec();
    return prompt.Answer();
}

// Does nothing without a connection, during another transfer or with an empty selection.
void FileManagerWindow::Upload() {
    if (client_ == nullptr || TransferRunning()) return;
    TransferRequest request;
    request.Direction = TransferDirection::Upload;
    request.Kind = setup_.Kind;
    request.LocalFolder = localFolder_;
    request.Names = Selected(kLocalPane);
    if (request.Names.empty()) return;
    // Namesakes are looked up in the pane as last listed, not on the server, so a file added there
    // since then brings no question.
    request.ServerItems = Models[kServerPane]->Items();
    request.AutoAscii = setup_.AutoAscii;
    request.ScriptMarker = setup_.ScriptMarker;
    RunTransfer(PlanTransfer(
        request, [this](const std::string& name) { return AskReplace(name, TransferDirection::Upload); }));
}

// Mirrors Upload with the server pane as the source. ScriptMarker stays empty because PlanTransfer
// reads it only for uploads.
void FileManagerWindow::Download() {
    if (client_ == nullptr || TransferRunning()) return;
    TransferRequest request;
    request.Direction = TransferDirection::Download;
    request.Kind = setup_.Kind;
    request.LocalFolder = localFolder_;
    request.Names = Selected(kServerPane);
    if (request.Names.empty()) return;
    // Needed for a download too: it tells PlanTransfer which of the names are folders, and those
    // are passed over.
    request.ServerItems = Models[kServerPane]->Items();
    request.AutoAscii = setup_.AutoAscii;
    RunTransfer(PlanTransfer(
        request, [this](const std::string& name) { return AskReplace(name, TransferDirection::Download); }));
}

// Locks the panes and shows the progress row for the length of a transfer. Disabling the stacks
// blocks selection, drag and drop and the context menu of both panes at once.
void FileManagerWindow::SetBusy(bool busy) {
    for (int pane = 0; pane < 2; ++pane)
        stacks_[pane]->setEnabled(!busy);
    for (QAction* action : mnuViewFolder) {
        // The entries are null in the own server's window, which has no View menu.
        if (action != nullptr) action->setEnabled(!busy);
    }
    ProgressPanel->setVisible(busy);
    StopButton->setEnabled(busy);
    if (busy) {
        pb->setRange(0, 1);
        pb->setValue(0);
        Progress->setText(QStringLiteral("Progress"));
    } else {
        Progress->clear();
    }
}

// Runs a finished plan and reports how it ended. A plan cut short by Cancel or by a refusal still
// sends the steps it holds. The messages come after the pane that received files has been listed
// again, so it already shows what arrived, also after a failure or a stop.
void FileManagerWindow::RunTransfer(TransferPlan plan) {
    std::vector<PaneMessage> notes;
    for (const std::string& note : plan.Notes)
        notes.push_back({note, "Transfer", 48});
    // Copied out now because the plan is moved into the job below, while `finish` still needs
    // these values afterwards.
    const bool refused = plan.Refused;
    const bool upload = plan.Direction == TransferDirection::Upload;
    auto finish = [this, notes, refused, upload](const TaskResult& result) {
        SetBusy(false);
        if (upload) {
            // ListServerFiles returns at once while a transfer is running, so the runner must no
            // longer count as running when it calls `finish`.
            ListServerFiles();
        } else {
            ListLocalFiles();
        }
        if (result.End == TaskEnd::Failed) ShowMessage(result.Message, "Transfer Failed", kStyleError);
        if (result.End == TaskEnd::Stopped)
            ShowMessage("The transfer was stopped.", "Transfer", kStyleInformation);
        // Shown only when the steps before the refused file all went through; otherwise the
        // failure or stop message stands alone.
        if (refused && result.End == TaskEnd::Completed)
            ShowMessage("Illegal function!", "Security Alert", kStyleError);
        ShowMessages(notes);
        emit transferEnded();
    };
    // With nothing to transfer, `finish` is called directly, so notes are still shown and
    // transferEnded is still emitted.
    if (plan.Steps.empty()) {
        finish(TaskResult{});
        return;
    }
    SetBusy(true);
    // A plain pointer is enough, because client_ is kept for as long as the job runs: reject does
    // not drop it during a transfer, and the destructor ends the runner first.
    RemoteFolderClient* client = client_.get();
    // The job outlives this call, so it shares ownership of the plan instead of referring to the
    // parameter.
    auto shared = std::make_shared<TransferPlan>(std::move(plan));
    runner_->Start([client, shared](TaskControl& control) { RunTransferPlan(*client, *shared, control); },
                   finish);
}

// Acts on the pane whose menu was opened. Cancel and a name of nothing but blanks both end it
// quietly.
void FileManagerWindow::NewFolder() {
    if (TransferRunning()) return;
    const std::optional<QString> answer = AskText(QStringLiteral("Enter a new folder name:"));
    if (!answer) return;
    const std::string name = answer->trimmed().toStdString();
    if (name.empty()) return;
    if (activePane_ == kLocalPane) {
        if (auto message = MakeLocalFolder(localFolder_, name)) {
            ShowMessages({*message});
            return;
        }
        ListLocalFiles();
        return;
    }
    if (client_ == nullptr) return;
    // MakeLocalFolder checks its name itself, but the client passes a name on as it is, so the
    // server branch has to check here.
    if (!IsSafeListedName(name)) {
        ShowMessage("A folder name may not hold \"/\" or \"\\\", or be \".\" or \"..\".", "New Folder",
                    kStyleWarning);
        return;
    }
    if (!client_->MakeFolder(name)) {
        ShowMessage("Cannot make the folder " + name + ": " + client_->LastError(), "New Folder",
                    kStyleError);
        return;
    }
    ListServerFiles();
}

// Asks once for the whole selection. Each pane is listed again before the messages appear, since
// some names may be gone even when others failed.
void FileManagerWindow::DeleteSelected() {
    if (TransferRunning()) return;
    std::vector<std::string> names = Selected(activePane_);
    // Taken out before the question, so its count and its text name only what may really be
    // deleted.
    std::erase(names, std::string(".."));
    if (names.empty()) return;
    if (ShowMessage(DeleteQuestion(names), "Confirm Deletion", kStyleYesNo) != kAnswerYes) return;
    if (activePane_ == kLocalPane) {
        const DeleteOutcome outcome = DeleteLocalItems(localFolder_, names, setup_.Kind);
        ListLocalFiles();
        ShowMessages(outcome.Messages);
        return;
    }
    if (client_ == nullptr) return;
    const DeleteOutcome outcome =
        DeleteServerItems(*client_, names, Models[kServerPane]->Items(), setup_.Kind);
    ListServerFiles();
    ShowMessages(outcome.Messages);
}

// Only opens the editor on the one selected name. The new name comes back later through the
// model's renameRequested signal and is carried out by RenameItem.
void FileManagerWindow::RenameSelected() {
    if (TransferRunning()) return;
    const std::vector<std::string> names = Selected(activePane_);
    if (names.size() != 1 || names.front() == "..") return;
    const int row = Models[activePane_]->RowOf(Q(names.front()));
    const PaneItem* item = Models[activePane_]->ItemAt(row);
    if (item == nullptr) return;
    // The hosting folder's folders keep their names.
    if (setup_.Kind == FileManagerKind::Hosting && item->Folder) return;
    // A view does not open an editor on an index its model does not mark as editable, so the row
    // is released first.
    Models[activePane_]->AllowEdit(row);
    QAbstractItemView* view = CurrentView(activePane_);
    const QModelIndex index = Models[activePane_]->index(row, 0);
    view->setCurrentIndex(index);
    view->edit(index);
}

// Carries out the edited name. On any refusal or failure the pane is not listed again, since
// nothing has changed in the folder.
void FileManagerWindow::RenameItem(int pane, const QString& oldName, const QString& newName) {
    if (TransferRunning()) return;
    const std::string from = oldName.toStdString();
    const std::string to = newName.toStdString();
    if (pane == kLocalPane) {
        if (auto message = RenameLocalItem(localFolder_, from, to)) {
            ShowMessages({*message});
            return;
        }
        ListLocalFiles();
        return;
    }
    if (client_ == nullptr) return;
    // Only the new name is tested, and before the general name check, so a refused name such as
    // "a.php" gets this message first.
    if (setup_.Kind == FileManagerKind::Hosting && IsRefusedHostingName(to)) {
        ShowMessage("Illegal function.", "Security Alert", kStyleError);
        return;
    }
    if (!IsSafeListedName(to)) {
        ShowMessage("A name may not hold \"/\" or \"\\\", or be \".\" or \"..\".", "Rename", kStyleWarning);
        return;
    }
    if (!client_->Rename(from, to)) {
        ShowMessage("Cannot rename " + from + ": " + client_->LastError(), "Rename", kStyleError);
        return;
    }
    ListServerFiles();
}

// Stores the view for the active pane and lists it again; a successful listing ends in ApplyView,
// which switches the widgets.
void FileManagerWindow::SetView(int view) {
    if (TransferRunning()) return;
    views_[activePane_] = view;
    if (activePane_ == kLocalPane) {
        ListLocalFiles();
    } else {
        ListServerFiles();
    }
}

// Sets permissions on the selected server items. The pane is not listed again, because it has no
// column that shows permissions.
void FileManagerWindow::Properties() {
    if (TransferRunning()) return;
    if (client_ == nullptr || activePane_ != kServerPane) return;
    const std::optional<QString> answer = AskText(QStringLiteral("Enter new permissions:"));
    if (!answer) return;
    const std::string permissions = answer->trimmed().toStdString();
    if (permissions.empty()) return;
    std::vector<std::string> names = Selected(kServerPane);
    // Left in, ".." would change the permissions of the parent folder.
    std::erase(names, std::string(".."));
    if (names.empty()) return;
    if (auto message = ChangeServerPermissions(*client_, permissions, names)) ShowMessages({*message});
}

// Previews each folder in the local pane while the dialog is open by really changing localFolder_.
// The old folder is therefore remembered, and Cancel puts it back.
void FileManagerWindow::ChangeLocalFolder() {
    const std::string before = localFolder_;
    QFileDialog dialog(this, QStringLiteral("Select a Local Computer Folder."), Q(localFolder_));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The local pane follows the folder chosen while the dialog is open.
    connect(&dialog, &QFileDialog::currentChanged, this, [this](const QString& path) {
        // The signal can also carry an empty path or something that is not a folder; the pane then
        // keeps the folder it has.
        if (path.isEmpty() || !IsDirectory(path.toStdString())) return;
        localFolder_ = path.toStdString();
        ListLocalFiles();
    });
    if (dialog.exec() == QDialog::Accepted) {
        const QStringList chosen = dialog.selectedFiles();
        if (!chosen.isEmpty() && IsDirectory(chosen.front().toStdString()))
            localFolder_ = chosen.front().toStdString();
    } else {
        localFolder_ = before;
    }
    // Needed in both cases: after Cancel the pane may still show a previewed folder, and after OK
    // the choice may differ from the last preview.
    ListLocalFiles();
}

// Switches the hosting pane between its two folders: the server's current folder is changed first,
// then listed. The marks in both menus are set even without a connection.
void FileManagerWindow::SetViewFolder(int viewFolder) {
    if (TransferRunning()) return;
    if (setup_.Kind != FileManagerKind::Hosting) return;
    viewFolder_ = viewFolder;
    for (int i = 0; i < 2; ++i) {
        // Clicking a checkable action flips its own mark, so clicking the current folder would
        // clear it. Setting all the marks from the number keeps exactly one on in each menu.
        mnuViewFolder[i]->setChecked(i == viewFolder);
        mnuContextViewFolder[i]->setChecked(i == viewFolder);
    }
    if (client_ == nullptr) return;
    if (!client_->ChangeFolder(HostingViewPath(setup_.HostingFolder, viewFolder))) {
        // Emptied so that names of the folder shown before cannot be picked for commands under the
        // new choice.
        Models[kServerPane]->SetItems({});
        ShowMessage("Cannot open the server folder: " + client_->LastError(), "Server Folder", kStyleWarning);
        return;
    }
    ListServerFiles();
}

// Opens folders in either pane. In the local pane a file is ignored; in the own server's pane a
// file or an unknown name just lists the folder again. The hosting window does not open server
// folders this way.
void FileManagerWindow::DoubleClick(int pane, const QString& name) {
    if (TransferRunning()) return;
    const std::string text = name.toStdString();
    if (pane == kLocalPane) {
        if (text == "..") {
            localFolder_ = LocalParentFolder(localFolder_);
            ListLocalFiles();
            return;
        }
        const std::string child = LocalChildFolder(localFolder_, text);
        if (!IsSafeListedName(text) || !IsDirectory(child)) return;
        localFolder_ = child;
        ListLocalFiles();
        return;
    }
    if (setup_.Kind == FileManagerKind::Hosting || client_ == nullptr) return;
    const PaneItem* item = Models[kServerPane]->ItemAt(Models[kServerPane]->RowOf(name));
    if (item == nullptr || !item->Folder) {
        ListServerFiles();
        return;
    }
    // ".." needs no case of its own: UpItem marks it as a folder, and the server resolves the name
    // itself.
    if (!client_->ChangeFolder(text)) {
        ShowMessage("Cannot open the folder " + text + ": " + client_->LastError(), "Server Folder",
                    kStyleWarning);
    }
    // Also runs after a failed change, so label and pane show where the server really is.
    ListServerFiles();
}

void FileManagerWindow::closeEvent(QCloseEvent* event) {
    if (TransferRunning()) {
        // The transfer is asked to stop; the window closes when it has.
        runner_->RequestStop();
        event->ignore();
        return;
    }
    // For a visible dialog Qt's own handler calls reject(), which is where the connection is
    // dropped.
    QDialog::closeEvent(event);
}

// Escape and File > Exit come here without passing closeEvent, so the check for a running transfer
// is repeated. The connection is given up only when no job can still be using it.
void FileManagerWindow::reject() {
    if (TransferRunning()) {
        runner_->RequestStop();
        return;
    }
    client_.reset();
    QDialog::reject();
}

void RunFileManagerWindow(QWidget* parent, FileManagerSetup setup) {
    FileManagerWindow window(std::move(setup), parent);
    // Queued, so it runs inside exec()'s event loop, when the dialog is already open and can stand
    // behind any connection message.
    QTimer::singleShot(0, &window, &FileManagerWindow::ConnectToServer);
    window.exec();
}

// Installs the function through which other windows open the file manager; it has to run before
// that door is used. A missing login does not keep the window from opening: Connect then returns
// null with a reason, and the local pane remains usable.
void FillFileManagerDoors() {
    Doors().FtpFileManager = [](QWidget* parent, bool hosting, const std::string& hostingFolder) {
        FileManagerSetup setup;
        setup.LocalFolder = Settings().ProjectPath.empty() ? DefaultProjectFolder() : Settings().ProjectPath;
        if (hosting) {
            const std::optional<FileManagerLogin> login = HostingLogin();
            setup.Kind = FileManagerKind::Hosting;
            setup.HostingFolder = hostingFolder;
            setup.HostCaption = login ? HostingCaption(login->Domain) : std::string("Hosting Server");
            setup.ScriptMarker = std::string(kScriptOriginMarker);
            // `login` is captured by value, because Connect is called later from the window, and
            // so that it does not depend on this block's variables.
            setup.Connect = [login](std::string& error) -> std::unique_ptr<RemoteFolderClient> {
                if (!login) {
                    error = "no hosting server is set up";
                    return nullptr;
                }
                return FtpFolderClient::Connect(*login, FtpConnectOptions{}, error);
            };
        } else {
            const std::string record = Settings().FTPList[1];
            const std::optional<FileManagerLogin> login = OwnServerLogin(record);
            setup.Domain = login ? login->Domain : std::string();
            setup.AutoAscii = Settings().AutoAscii;
            // Taken from the same record as the login, so host and connection options always
            // belong together.
            const FtpConnectOptions options = ConnectionOfRecord(record);
            setup.Connect = [login, options](std::string& error) -> std::unique_ptr<RemoteFolderClient> {
                if (!login) {
                    error = "no server profile is set up (Server > Setup)";
                    return nullptr;
                }
                return FtpFolderClient::Connect(*login, options, error);
            };
        }
        RunFileManagerWindow(parent, std::move(setup));
    };
}
