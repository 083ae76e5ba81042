#pragma once
// The design grid: the whole codebook as a table, one variable per row, edited
// in place. Every committed cell is at once a change of the shared codebook
// tables; the Save command writes the codebook file.
//
// The design window opens it modally:
//     DesignGrid grid(this);
//     grid.StudyName = ...; grid.CurrentVariable = ...;
//     grid.CodebookLocked = ...; grid.DataFileExists = ...;
//     grid.setGeometry(geometry());   // or showMaximized() when maximized
//     grid.exec();
// and afterwards takes grid.StudyName / grid.DataFileExists back (a save
// may have named the study) and makes grid.GridReturnRow current when it is
// not 0.

#include <QDialog>
#include <QFont>
#include <memory>
#include <string>
#include <vector>

#include "design/codebook/LibraryCodebook.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;
class CodebookGridModel;
class TaskRunner;

class DesignGrid : public QDialog {
    Q_OBJECT
public:
    explicit DesignGrid(QWidget* parent = nullptr);
    ~DesignGrid() override;
    // A save is rewriting data files on the grid's worker.
    bool Saving() const;

    // What the design window hands over before exec() and takes back after.
    std::string StudyName;
    std::string ProjectPath;
    int CurrentVariable = 0;
    bool CodebookLocked = false;
    bool DataFileExists = false;
    int GridReturnRow = 0;

    // Window state.
    int GridRow = 0;
    int GridCol = 0;
    bool ShowStartColumns = false;

    // Controls, named as users and tests know them.
    QMenuBar* MenuBar = nullptr;
    QFrame* Panel = nullptr;
    QToolButton* SaveButton = nullptr;
    QToolButton* CutButton = nullptr;
    QToolButton* CopyButton = nullptr;
    QToolButton* PasteButton = nullptr;
    QToolButton* HelpButton = nullptr;
    QPushButton* DupButton = nullptr;
    QPushButton* InsertButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QToolButton* UpButton = nullptr;
    QToolButton* DnButton = nullptr;
    QFrame* MACPanel = nullptr;
    QTableView* Grid1 = nullptr;
    CodebookGridModel* Model = nullptr;
    QLineEdit* FloaterNoSB = nullptr;
    QPlainTextEdit* Floater = nullptr;
    QFrame* AltPanel = nullptr;
    QListWidget* AltNames = nullptr;
    QPushButton* AltCopy = nullptr;
    QToolButton* AltClose = nullptr;
    QLabel* BackupPleaseWait = nullptr;

    QAction* mnuFileSave = nullptr;
    QAction* mnuFileLoadLibrary = nullptr;
    QAction* mnuFilePrintSetup = nullptr;
    QAction* mnuFilePrintCodebook = nullptr;
    QAction* mnuFileExit = nullptr;
    QAction* mnuEditCut = nullptr;
    QAction* mnuEditCopy = nullptr;
    QAction* mnuEditPaste = nullptr;
    QAction* mnuEditDuplicate = nullptr;
    QAction* mnuEditInsert = nullptr;
    QAction* mnuEditDelete = nullptr;
    QAction* mnuOptionsShowStart = nullptr;
    QAction* mnuOptionsDefaults = nullptr;
    QAction* mnuOptionsResize = nullptr;
    QAction* mnuHelpContents = nullptr;
    QAction* mnuHelpSearch = nullptr;

    LibraryCodebook Library;

    // Commands (the buttons' and menus' actions).
    void SaveButton_Click();
    void CutButton_Click();
    void CopyButton_Click();
    void PasteButton_Click();
    void DupButton_Click();
    void InsertButton_Click();
    void DeleteButton_Click();
    void UpButton_Click();
    void DnButton_Click();
    void mnuFileLoadLibrary_Click();
    void OpenLibrary(const std::string& path);
    void AltCopy_Click();
    void mnuFilePrintCodebook_Click();
    void mnuFilePrintSetup_Click();
    void mnuOptionsShowStart_Click();
    void mnuOptionsDefaults_Click();

    // Selects cell (row, column) as a click does: the editor opens on the
    // text columns, a flag column toggles.
    void Grid1_Click(int row, int column);
    // Moves the highlight to `row` (kept out of a locked codebook's empty row).
    void SelectRow(int row);
    // Opens the editor of (GridRow, GridCol) with `chars` characters from `pos` selected.
    void LoadFloater(int pos, int chars);
    // Commits and closes the open editor; false when a check failed and the
    // editor stayed open on the fault.
    bool CloseEditor();
    bool EditorOpen() const;

    void ResizeDesignGrid();
    void AdjustMACPanel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    void BuildAltPanel();
    void Form_Load();
    void MakeCaption();
    void RefreshGrid();
    int LastRow() const;
    int VisibleRows() const;
    void ScrollToShow(int row);
    // Commits the open editor's text; shows a failed check's message.
    bool SaveFloaterText(int& begError, int& lenError);
    bool EditorKey(QWidget* editor, int key, bool modifier);
    void MoveEditorTo(int row, int column);
    QWidget* OpenEditor() const;

    std::vector<QAction*> lockedActions_;
    int editorRow_ = 0; // the cell the open editor belongs to
    int editorCol_ = 0;
    bool moving_ = false;     // the grid itself moves the editor: no commit on focus loss
    bool committing_ = false; // a commit (and its message) is under way
    bool holdCell_ = false;   // a failed check keeps the editor on its cell
    QFont listFont_;
    QPoint altDragStart_;
    bool altDragging_ = false;
    bool shownOnce_ = false;
    std::unique_ptr<TaskRunner> saveRunner_;
};
