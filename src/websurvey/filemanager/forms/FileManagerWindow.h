#pragma once
// The two-pane FTP file manager: the server's folder above, a local folder
// below. Right-click menus, double clicks, in-place renaming and dragging
// between the panes; transfers run as a long job with progress and Stop.
// One window for both servers: a server of the user's own ("FTP to Your
// Server") and the user's folder on the hosting server.

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "websurvey/filemanager/Transfers.h"

class FilePaneModel;
class QAbstractItemView;
class QAction;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeView;
class QWidget;
class TaskRunner;

struct FileManagerSetup {
    FileManagerKind Kind = FileManagerKind::OwnServer;
    std::string LocalFolder;   // the local pane's first folder
    std::string Domain;        // own server: shown as "Connected to: " & domain
    std::string HostCaption;   // hosting: the window's caption
    std::string HostingFolder; // hosting: the user's folder
    std::string AutoAscii;     // own server: extra text types
    std::string ScriptMarker;  // hosting: what a Perl script must hold
    // Opens the connection; null with the reason on failure.
    std::function<std::unique_ptr<RemoteFolderClient>(std::string& error)> Connect;
};

class FileManagerWindow : public QDialog {
    Q_OBJECT
public:
    explicit FileManagerWindow(FileManagerSetup setup, QWidget* parent = nullptr);
    ~FileManagerWindow() override;

    // Connects and lists both panes; a failed connection is shown with its
    // reason and leaves the server pane empty.
    void ConnectToServer();
    bool Connected() const { return client_ != nullptr; }

    void ListServerFiles();
    void ListLocalFiles();

    // The context menu of a pane (0 server, 1 local) as a right click there
    // prepares it; the commands act on that pane.
    void PrepareContextMenu(int pane);
    // The names selected in a pane, in the pane's order.
    std::vector<std::string> Selected(int pane) const;
    // Selects the items with these names in a pane (tests, drag start).
    void Select(int pane, const std::vector<std::string>& names);
    const std::string& LocalFolder() const { return localFolder_; }
    bool TransferRunning() const;
    int ViewFolder() const { return viewFolder_; }

    // Prompts the window asks; tests may put their own answers in.
    std::function<std::optional<QString>(const QString& label)> AskText;

    QLabel* Label1 = nullptr;
    QLabel* lblDir = nullptr;
    QLabel* lblPCDir = nullptr;
    std::array<QTreeView*, 2> DetailsViews{};
    std::array<QListView*, 2> ListViews{};
    std::array<FilePaneModel*, 2> Models{};
    QWidget* ProgressPanel = nullptr;
    QLabel* Progress = nullptr;
    QProgressBar* pb = nullptr;
    QPushButton* StopButton = nullptr;

    QMenu* ContextMenu = nullptr;
    QAction* mnuContextUpDown = nullptr;
    QAction* mnuContextNew = nullptr;
    QAction* mnuContextDelete = nullptr;
    QAction* mnuContextRename = nullptr;
    std::array<QAction*, 3> mnuContextView{};
    QAction* mnuContextProperties = nullptr;
    std::array<QAction*, 2> mnuContextViewFolder{};
    QAction* mnuContextSelectLocal = nullptr;
    std::array<QAction*, 2> mnuViewFolder{};

    // The commands of the context menu, on the pane last prepared.
    void UpDown();
    void NewFolder();
    void DeleteSelected();
    void RenameSelected();
    void SetView(int view);
    void Properties();
    void ChangeLocalFolder();
    void SetViewFolder(int viewFolder);
    void DoubleClick(int pane, const QString& name);
    void Upload();
    void Download();

signals:
    // A transfer has ended and both panes show the result.
    void transferEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildPane(int pane, QWidget* host);
    QAbstractItemView* CurrentView(int pane) const;
    void ApplyView(int pane);
    void RenameItem(int pane, const QString& oldName, const QString& newName);
    void RunTransfer(TransferPlan plan);
    void ShowMessages(const std::vector<PaneMessage>& messages);
    ReplaceAnswer AskReplace(const std::string& name, TransferDirection direction);
    void SetBusy(bool busy);

    FileManagerSetup setup_;
    std::unique_ptr<RemoteFolderClient> client_;
    std::unique_ptr<TaskRunner> runner_;
    std::string localFolder_;
    int activePane_ = 0;
    std::array<int, 2> views_{3, 3};
    int viewFolder_ = 0;
    std::array<QStackedWidget*, 2> stacks_{};
};

// Shows the window modally over `parent`, connecting once it shows; returns
// when it has closed.
void RunFileManagerWindow(QWidget* parent, FileManagerSetup setup);

// Fills the door that opens the file manager: the own server's window on the
// first server profile, the hosting window on the hosting server's settings.
void FillFileManagerDoors();
