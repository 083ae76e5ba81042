/*
 * Edits a study's codebook as a table with one row per variable and an empty row at the end for a
 * new one. The cells are only displayed by the table view; text is typed into one of two editors
 * laid over the current cell, and leaving it commits the text to the shared codebook tables. Row
 * commands first close the editor, then change the tables, refresh the model and select a row
 * again. Saving runs on a worker thread with its own copy of the codebook. The flags moving_ and
 * committing_ keep the grid's own focus, scroll and text events from being taken for the user's.
 */
#include "design/codebook/forms/DesignGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Paths.h"
#include "base/Platform.h"
#include "design/codebook/DuplicateVariable.h"
#include "design/codebook/GridEditing.h"
#include "design/codebook/GridSave.h"
#include "design/codebook/StructureEdits.h"
#include "design/codebook/forms/CodebookGridModel.h"
#include "design/codebook/forms/CodebookJob.h"
#include "design/codebook/forms/DataFilesQuery.h"
#include "design/codebook/forms/DesignPrint.h"
#include "design/codebook/forms/GridDefaults.h"
#include "document/QtText.h"
#include "forms/HelpTopics.h"
#include "forms/HelpWindow.h"
#include "forms/Printers.h"
#include "forms/QtPlatform.h"
#include "forms/TaskRunner.h"
#include "forms/WindowHelp.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

// The save's questions, asked with the grid's own dialogs.
// The save's questions, asked on the grid's thread while the worker waits
// (a grid closing meanwhile answers Cancel); its progress in the runner's
// progress window, shown once the data files are checked and rewritten.
class GridSaveDialogs : public GridSaveInteraction {
public:
    // The grid, runner and control are borrowed and must outlive this object, which lives on the
    // worker's stack for one save. The project path is copied.
    GridSaveDialogs(DesignGrid* grid, const std::string& projectPath, TaskRunner& runner,
                    TaskControl& control)
        : grid_(grid), projectPath_(projectPath), runner_(runner), control_(control) {}
    bool AskCodebookPath(std::string& path) override {
        // Starts as false, so a question that doesn't get to run on the window thread counts as
        // Cancel.
        bool chosen = false;
        runner_.RunOnWindowThread([&] { chosen = AskCodebookPathHere(path); });
        return chosen;
    }
    bool AskDataFiles(std::vector<std::string>& files) override {
        bool chosen = false;
        runner_.RunOnWindowThread([&] { chosen = AskDataFilesHere(files); });
        return chosen;
    }
    void ShowWait(bool shown) override {
        if (shown)
            runner_.RunOnWindowThread([this] { runner_.ShowProgress(grid_, QStringLiteral("Please Wait")); });
        else
            runner_.RunOnWindowThread([this] { runner_.CloseProgress(); });
    }
    TaskControl* Control() override { return &control_; }

private:
    // The path is both the proposal and the answer: a non-empty one is preselected, and it is
    // overwritten only after the user accepts with a file chosen. On Cancel it keeps its old
    // value.
    bool AskCodebookPathHere(std::string& path) {
        QFileDialog dialog(grid_, QStringLiteral("Save Codebook"), PathToQt(projectPath_));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("Codebooks (*.cod)"));
        dialog.setDefaultSuffix(QStringLiteral("cod"));
        if (!path.empty()) dialog.selectFile(PathToQt(path));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        path = PathFromQt(dialog.selectedFiles().first());
        return true;
    }
    // The list goes in as the proposal and is replaced only when the dialog is accepted.
    bool AskDataFilesHere(std::vector<std::string>& files) {
        DataFilesQuery query(grid_, files);
        if (query.exec() != QDialog::Accepted) return false;
        files = query.Files();
        return true;
    }

    DesignGrid* grid_;
    std::string projectPath_;
    TaskRunner& runner_;
    TaskControl& control_;
};

// A toolbar button with the desktop theme's icon, or its caption where the
// theme has none.
QToolButton* PictureButton(QWidget* parent, const char* themeIcon, const char* caption, const char* name,
                           const char* tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeIcon));
    // The caption is set whether or not an icon is found; without one it is all the button shows,
    // with one it stands underneath.
    button->setText(QString::fromLatin1(caption));
    if (!icon.isNull()) {
        button->setIcon(icon);
        button->setIconSize(QSize(22, 22));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    }
    button->setToolTip(QString::fromLatin1(tip));
    button->setAutoRaise(true);
    // The open editor keeps the focus, so that Cut, Copy and Paste act on
    // its selection.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QPushButton* TextButton(QWidget* parent, const char* caption, const char* name, const char* tip) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromLatin1(tip));
    button->setFocusPolicy(Qt::NoFocus);
    // In a dialog, push buttons are auto-default and Enter could press one of them; Enter must not
    // insert or delete a variable.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The order of construction matters. The list font is settled first because the model, the editors
// and the library list take it, and Form_Load comes last because it selects a row, which needs the
// model, the view and its connections.
DesignGrid::DesignGrid(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DesignGrid"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    const SettingsValues& settings = Settings();
    listFont_ = QApplication::font();
    if (!settings.ListBoxFontName.empty()) listFont_.setFamily(FromCp1252(settings.ListBoxFontName));
    // Qt accepts only point sizes above zero, so an unset size leaves the application's font size
    // in place.
    if (settings.ListBoxFontSize > 0) listFont_.setPointSizeF(settings.ListBoxFontSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildMenus();
    layout->setMenuBar(MenuBar);
    BuildToolbar();
    layout->addWidget(Panel);

    Model = new CodebookGridModel(this);
    Model->SetListFont(listFont_);
    Grid1 = new QTableView(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setModel(Model);
    Grid1->setFont(listFont_);
    Grid1->verticalHeader()->hide();
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view's own cell editing is off; LoadFloater opens the overlay editors instead.
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setWordWrap(false);
    Grid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid1->horizontalHeader()->setHighlightSections(false);
    Grid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(listFont_).height() + 8);
    layout->addWidget(Grid1, 1);
    connect(Grid1, &QTableView::clicked, this, [this](const QModelIndex& index) {
        Grid1_Click(CodebookGridModel::GridRow(index.row()), index.column());
    });
    // The editor sits at a fixed rectangle in the viewport and would stay behind when the columns
    // move, so scrolling commits and closes it. The flag headings must follow their columns as
    // well.
    connect(Grid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        CloseEditor();
        AdjustMACPanel();
    });
    // LoadFloater scrolls the row into view itself while moving_ is set; without the test that
    // scroll would close the editor being opened.
    connect(Grid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!moving_) CloseEditor();
    });
    connect(Grid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { AdjustMACPanel(); });
    // Moving with the keys in the grid itself selects the row as a click does.
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // SelectRow sets the current index too, which calls this handler again. The guards
                // here and on the row number stop that from running in a circle.
                if (moving_ || !current.isValid()) return;
                const int row = CodebookGridModel::GridRow(current.row());
                if (row == GridRow) return;
                // While a cell is being edited, the editor's own key handling decides which row is
                // next.
                if (EditorOpen()) return;
                moving_ = true;
                SelectRow(row);
                moving_ = false;
            });

    Grid1->viewport()->installEventFilter(this);
    FloaterNoSB = new QLineEdit(Grid1->viewport());
    FloaterNoSB->setObjectName(QStringLiteral("FloaterNoSB"));
    FloaterNoSB->setFont(listFont_);
    FloaterNoSB->hide();
    FloaterNoSB->setContextMenuPolicy(Qt::NoContextMenu);
    FloaterNoSB->installEventFilter(this);
    // textEdited reports typing only, not setText, so loading a cell doesn't mark the codebook as
    // changed.
    connect(FloaterNoSB, &QLineEdit::textEdited, this, [] { Codebook().CodebookChanged = -1; });
    Floater = new QPlainTextEdit(Grid1->viewport());
    Floater->setObjectName(QStringLiteral("Floater"));
    Floater->setFont(listFont_);
    Floater->setTabChangesFocus(false);
    Floater->hide();
    Floater->setContextMenuPolicy(Qt::NoContextMenu);
    // Mouse events of a scrolling text widget arrive at its viewport, keys and focus changes at
    // the widget itself, so both need the filter.
    Floater->viewport()->installEventFilter(this);
    Floater->installEventFilter(this);
    // Unlike textEdited, this signal also fires when LoadFloater sets the text, hence the test of
    // moving_.
    connect(Floater, &QPlainTextEdit::textChanged, this, [this] {
        if (!moving_ && Floater->isVisible()) Codebook().CodebookChanged = -1;
    });

    BuildAltPanel();
    BackupPleaseWait = new QLabel(tr("Adjusting data files, please wait..."), this);
    BackupPleaseWait->setObjectName(QStringLiteral("BackupPleaseWait"));
    BackupPleaseWait->setFrameShape(QFrame::Box);
    BackupPleaseWait->setMargin(16);
    BackupPleaseWait->setAutoFillBackground(true);
    BackupPleaseWait->hide();

    resize(900, 560);
    Form_Load();
}

DesignGrid::~DesignGrid() = default;

void DesignGrid::BuildMenus() {
    MenuBar = new QMenuBar(this);
    QMenu* file = MenuBar->addMenu(QStringLiteral("&File"));
    mnuFileSave = file->addAction(QStringLiteral("&Save Codebook"), this, &DesignGrid::SaveButton_Click);
    mnuFileLoadLibrary =
        file->addAction(QStringLiteral("&Open Library"), this, &DesignGrid::mnuFileLoadLibrary_Click);
    file->addSeparator();
    mnuFilePrintSetup =
        file->addAction(QStringLiteral("Print Set&up"), this, &DesignGrid::mnuFilePrintSetup_Click);
    mnuFilePrintCodebook =
        file->addAction(QStringLiteral("&Print"), this, &DesignGrid::mnuFilePrintCodebook_Click);
    file->addSeparator();
    mnuFileExit = file->addAction(QStringLiteral("E&xit Grid"), this, [this] { close(); });
    connect(file, &QMenu::aboutToShow, this, [this] { CloseEditor(); });

    // Unlike the other menus, this one doesn't close the editor when it opens, because Cut, Copy
    // and Paste work on the editor's text.
    QMenu* edit = MenuBar->addMenu(QStringLiteral("&Edit"));
    // The keys in these three captions are only text and no shortcut is registered for them; the
    // open editor handles Ctrl+X, Ctrl+C and Ctrl+V itself.
    mnuEditCut =
        edit->addAction(QStringLiteral("&Cut             Ctrl+X"), this, &DesignGrid::CutButton_Click);
    mnuEditCopy =
        edit->addAction(QStringLiteral("C&opy          Ctrl+C"), this, &DesignGrid::CopyButton_Click);
    mnuEditPaste =
        edit->addAction(QStringLiteral("&Paste         Ctrl+V"), this, &DesignGrid::PasteButton_Click);
    edit->addSeparator();
    mnuEditDuplicate = edit->addAction(QStringLiteral("&Duplicate"), this, &DesignGrid::DupButton_Click);
    mnuEditDuplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuEditDuplicate->setShortcutContext(Qt::WindowShortcut);
    addAction(mnuEditDuplicate);
    mnuEditInsert = edit->addAction(QStringLiteral("&Insert"), this, &DesignGrid::InsertButton_Click);
    mnuEditDelete = edit->addAction(QStringLiteral("De&lete"), this, &DesignGrid::DeleteButton_Click);

    QMenu* options = MenuBar->addMenu(QStringLiteral("&Options"));
    mnuOptionsShowStart = options->addAction(QStringLiteral("&Show Start Columns"), this,
                                             &DesignGrid::mnuOptionsShowStart_Click);
    mnuOptionsDefaults = options->addAction(QStringLiteral("&Data Input Defaults"), this,
                                            &DesignGrid::mnuOptionsDefaults_Click);
    mnuOptionsResize =
        options->addAction(QStringLiteral("&Resize Grid To Window"), this, &DesignGrid::ResizeDesignGrid);
    connect(options, &QMenu::aboutToShow, this, [this] {
        CloseEditor();
        mnuOptionsShowStart->setText(ShowStartColumns ? QStringLiteral("&Hide Start Columns")
                                                      : QStringLiteral("&Show Start Columns"));
    });

    QMenu* help = MenuBar->addMenu(QStringLiteral("&Help"));
    mnuHelpContents =
        help->addAction(QStringLiteral("&Contents"), this, [] { ShowHelpContext(kCodebookGridHelp); });
    mnuHelpSearch = help->addAction(QStringLiteral("&Search For Help On..."), this, [] {
        HelpWindow::Instance()->ShowSearch(PathToQt(JoinPath(ProgramFolder(), "help")));
    });
    connect(help, &QMenu::aboutToShow, this, [this] { CloseEditor(); });
    // These are switched off together with the row buttons when the grid is first shown with a
    // locked codebook.
    lockedActions_ = {mnuFileLoadLibrary, mnuEditInsert, mnuEditDelete};
}

void DesignGrid::BuildToolbar() {
    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameShape(QFrame::StyledPanel);
    Panel->setMinimumHeight(64);
    auto* row = new QHBoxLayout(Panel);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    SaveButton = PictureButton(Panel, "document-save", "Save", "SaveButton", "Save");
    CutButton = PictureButton(Panel, "edit-cut", "Cut", "CutButton", "Cut");
    CopyButton = PictureButton(Panel, "edit-copy", "Copy", "CopyButton", "Copy");
    PasteButton = PictureButton(Panel, "edit-paste", "Paste", "PasteButton", "Paste");
    HelpButton = PictureButton(Panel, "help-contents", "Help", "HelpButton", "Help");
    DupButton = TextButton(Panel, "&Duplicate", "DupButton", " Duplicate Previous Variable ");
    InsertButton = TextButton(Panel, "Insert", "InsertButton", " Insert Previous Variable ");
    DeleteButton = TextButton(Panel, "Delete", "DeleteButton", " Delete Current Variable ");
    UpButton = PictureButton(Panel, "go-up", "Up", "UpButton", " Move Up ");
    DnButton = PictureButton(Panel, "go-down", "Down", "DnButton", " Move Down ");
    // The arrows come from the widget style, which replaces any theme icon, so the buttons can do
    // without a caption even where the theme has no such icons.
    UpButton->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    DnButton->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    UpButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    DnButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (QWidget* w : std::initializer_list<QWidget*>{SaveButton, CutButton, CopyButton, PasteButton})
        row->addWidget(w);
    row->addSpacing(10);
    for (QWidget* w :
         std::initializer_list<QWidget*>{DupButton, InsertButton, DeleteButton, UpButton, DnButton})
        row->addWidget(w);
    row->addSpacing(10);
    row->addWidget(HelpButton);
    row->addStretch(1);
    connect(SaveButton, &QToolButton::clicked, this, &DesignGrid::SaveButton_Click);
    connect(CutButton, &QToolButton::clicked, this, &DesignGrid::CutButton_Click);
    connect(CopyButton, &QToolButton::clicked, this, &DesignGrid::CopyButton_Click);
    connect(PasteButton, &QToolButton::clicked, this, &DesignGrid::PasteButton_Click);
    connect(HelpButton, &QToolButton::clicked, this, [] { ShowHelpContext(kCodebookGridHelp); });
    SetWindowHelp(this, kCodebookGridHelp);
    connect(DupButton, &QPushButton::clicked, this, &DesignGrid::DupButton_Click);
    connect(InsertButton, &QPushButton::clicked, this, &DesignGrid::InsertButton_Click);
    connect(DeleteButton, &QPushButton::clicked, this, &DesignGrid::DeleteButton_Click);
    connect(UpButton, &QToolButton::clicked, this, &DesignGrid::UpButton_Click);
    connect(DnButton, &QToolButton::clicked, this, &DesignGrid::DnButton_Click);

    // The flag columns' only headings, kept above their columns.
    MACPanel = new QFrame(Panel);
    MACPanel->setObjectName(QStringLiteral("MACPanel"));
    const char* const labels[] = {"Missing OK", "Auto Advance", "Caps Lock"};
    for (int k = 0; k < 3; ++k) {
        auto* label = new QLabel(QString::fromLatin1(labels[k]), MACPanel);
        // AdjustMACPanel finds the labels and leader lines by these numbered names, 1 to 3, so the
        // names must match there.
        label->setObjectName(QStringLiteral("MACLabel%1").arg(k + 1));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* leader = new QFrame(MACPanel);
        leader->setObjectName(QStringLiteral("MACLeader%1").arg(k + 1));
        leader->setFrameShape(QFrame::VLine);
    }
}

void DesignGrid::BuildAltPanel() {
    AltPanel = new QFrame(this);
    AltPanel->setObjectName(QStringLiteral("AltPanel"));
    AltPanel->setFrameShape(QFrame::Panel);
    AltPanel->setFrameShadow(QFrame::Raised);
    AltPanel->setAutoFillBackground(true);
    AltPanel->setCursor(Qt::SizeAllCursor);
    // The event filter turns presses on the panel's free area into dragging.
    AltPanel->installEventFilter(this);
    auto* layout = new QVBoxLayout(AltPanel);
    layout->setContentsMargins(8, 4, 8, 8);
    auto* top = new QHBoxLayout();
    auto* title = new QLabel(tr("Library"), AltPanel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    top->addWidget(title);
    top->addStretch(1);
    AltClose = new QToolButton(AltPanel);
    AltClose->setObjectName(QStringLiteral("AltClose"));
    AltClose->setText(QStringLiteral("X"));
    AltClose->setFont(bold);
    AltClose->setFocusPolicy(Qt::NoFocus);
    top->addWidget(AltClose);
    layout->addLayout(top);
    AltNames = new QListWidget(AltPanel);
    AltNames->setObjectName(QStringLiteral("AltNames"));
    AltNames->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AltNames->setFont(listFont_);
    // Child widgets take over the panel's move cursor unless they are given their own.
    AltNames->setCursor(Qt::ArrowCursor);
    layout->addWidget(AltNames, 1);
    AltCopy = new QPushButton(QStringLiteral("Copy To Grid"), AltPanel);
    AltCopy->setObjectName(QStringLiteral("AltCopy"));
    AltCopy->setAutoDefault(false);
    AltCopy->setCursor(Qt::ArrowCursor);
    layout->addWidget(AltCopy);
    AltPanel->resize(240, 320);
    AltPanel->hide();
    connect(AltClose, &QToolButton::clicked, AltPanel, &QWidget::hide);
    connect(AltCopy, &QPushButton::clicked, this, &DesignGrid::AltCopy_Click);
}

void DesignGrid::Form_Load() {
    CodebookTables& cb = Codebook();
    // The flag is put back at the end, so that opening the grid by itself doesn't count as a
    // change, whatever the preparation does to it.
    const int16_t changed = cb.CodebookChanged;
    // Variables are numbered from 1. Entry 0, ahead of the first, gets a fixed format and start
    // column before the columns are checked.
    cb.VarFormats[0] = "N1";
    cb.VarStartColumns[0] = 0;
    // Set before CheckContiguousColumns runs; done() later renumbers the rows only while this is
    // nonzero.
    cb.ContiguousColumns = -1;
    ShowStartColumns = false;
    CheckContiguousColumns();
    PrepareNewVariableRow();
    RefreshGrid();
    GridRow = 0;
    GridCol = 0;
    SelectRow(1);
    cb.CodebookChanged = changed;
}

void DesignGrid::MakeCaption() {
    setWindowTitle(QStringLiteral("Codebook:  ") +
                   (StudyName.empty() ? QStringLiteral("None") : FromCp1252(StudyName)));
}

void DesignGrid::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The setup below is meant for the first showing only; a grid that is hidden and shown again
    // keeps its row and column widths.
    if (shownOnce_) return;
    shownOnce_ = true;
    // What the caller set before exec() applies now.
    MakeCaption();
    for (QWidget* w : std::initializer_list<QWidget*>{InsertButton, DeleteButton, UpButton, DnButton})
        w->setEnabled(!CodebookLocked);
    for (QAction* action : lockedActions_)
        action->setEnabled(!CodebookLocked);
    const int16_t changed = Codebook().CodebookChanged;
    // A row outside 1 to LastRow(), such as 0 for no variable, leaves the selection made by
    // Form_Load. With 12 variables 13 is still accepted and selects the empty row.
    if (CurrentVariable > 0 && CurrentVariable <= LastRow()) {
        SelectRow(CurrentVariable);
        Grid1->scrollTo(Model->index(CodebookGridModel::ModelRow(GridRow), 0),
                        QAbstractItemView::PositionAtTop);
    }
    Codebook().CodebookChanged = changed;
    // Column widths depend on the real size of the view, so they are worked out again once the
    // window is shown.
    ResizeDesignGrid();
}

// The number of the empty row below the variables: 13 with 12 variables, 1 in an empty codebook,
// so there is a row to select even then.
int DesignGrid::LastRow() const {
    return Codebook().VarCount + 1;
}

int DesignGrid::VisibleRows() const {
    // At least 1, because it is the divisor below. A viewport 410 high with rows of 25 gives 16
    // whole rows.
    const int rowHeight = std::max(1, Grid1->verticalHeader()->defaultSectionSize());
    return std::max(1, Grid1->viewport()->height() / rowHeight);
}

void DesignGrid::RefreshGrid() {
    Model->Refresh();
    // The start column is hidden or shown again after each refresh, according to the current
    // option.
    Grid1->setColumnHidden(kGridStart, !ShowStartColumns);
}

// Makes a row the current one in both the grid's fields and the view. Rows beyond the end are cut
// back to the empty row, and SelectableGridRow may settle on another row when the codebook is
// locked, so callers must read GridRow afterwards rather than rely on the row they passed.
void DesignGrid::SelectRow(int row) {
    const int selected = SelectableGridRow(static_cast<int16_t>(std::min(row, LastRow())), CodebookLocked);
    // The new entry must be prepared before the model shows its row.
    if (selected == LastRow()) PrepareNewVariableRow();
    Model->SetEmptyRowShown(selected == LastRow());
    // Set before the view's current index, so that the currentChanged handler finds the row
    // already current and does nothing.
    GridRow = selected;
    // The view needs a real column, so a negative GridCol falls back to the first.
    const QModelIndex index = Model->index(CodebookGridModel::ModelRow(selected), std::max(GridCol, 0));
    Grid1->selectionModel()->setCurrentIndex(index,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Commits any open edit, selects the row, then acts by column: a text column opens its editor, a
// flag column toggles, and the number column only selects.
void DesignGrid::Grid1_Click(int row, int column) {
    if (holdCell_) {
        // A failed check keeps the editor on its own cell.
        holdCell_ = false;
        return;
    }
    if (EditorOpen() && !CloseEditor()) return;
    GridCol = column;
    SelectRow(row);
    if (column >= kGridName && column <= kGridValueLabels) {
        LoadFloater(0, 0);
    } else if (column >= kGridMissingAllowed) {
        // Uses GridRow, not the clicked row, because SelectRow may have chosen a different one.
        ToggleGridFlag(static_cast<int16_t>(GridRow), column);
        RefreshGrid();
    }
}

// At most one editor is visible at a time, since LoadFloater hides the other before showing one.
// The commit code relies on this to know whose text to take.
QWidget* DesignGrid::OpenEditor() const {
    if (FloaterNoSB->isVisible()) return FloaterNoSB;
    if (Floater->isVisible()) return Floater;
    return nullptr;
}

bool DesignGrid::EditorOpen() const {
    return OpenEditor() != nullptr;
}

// Opens the editor for the cell at GridRow and GridCol with the given characters selected; with
// chars 0 only the cursor is placed. A failed check passes the position and length of the faulty
// part. Columns without text are ignored.
void DesignGrid::LoadFloater(int pos, int chars) {
    if (GridCol < kGridName || GridCol > kGridValueLabels) return;
    // Covers everything up to the end of the method: the scroll, the text being set and the focus
    // passing between the editors would otherwise commit or mark a change.
    moving_ = true;
    // Must come before visualRect, whose result depends on the scroll position.
    ScrollToShow(GridRow);
    const QModelIndex index = Model->index(CodebookGridModel::ModelRow(GridRow), GridCol);
    const QRect cell = Grid1->visualRect(index);
    const QString text = FromCp1252(GridEditorText(static_cast<int16_t>(GridRow), GridCol));
    // The editor's own cell is kept apart from GridRow and GridCol, which may already point
    // elsewhere when the text is committed.
    editorRow_ = GridRow;
    editorCol_ = GridCol;
    if (GridCol <= kGridStart) {
        Floater->hide();
        FloaterNoSB->setGeometry(cell);
        FloaterNoSB->setText(text);
        FloaterNoSB->show();
        FloaterNoSB->raise();
        FloaterNoSB->setFocus();
        FloaterNoSB->setSelection(pos, chars);
        if (chars == 0) FloaterNoSB->setCursorPosition(pos);
    } else {
        FloaterNoSB->hide();
        // The editor covers three rows for the label and six for the value labels: with rows of
        // 25, it is 75 or 150 high.
        const int height = cell.height() * (GridCol == kGridLabel ? 3 : 6);
        QRect area(cell.left(), cell.top(), cell.width(), height);
        // Near the bottom edge the editor grows upwards from its cell. In a viewport 500 high, a
        // cell at 380 with an editor of 150 would reach 530, so the bottoms are aligned instead.
        if (cell.top() + height >= Grid1->viewport()->height()) area.moveBottom(cell.bottom());
        Floater->setGeometry(area);
        // The tables separate lines with a carriage return and line feed, the widget with a line
        // feed alone; SaveFloaterText converts back.
        Floater->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        Floater->show();
        Floater->raise();
        Floater->setFocus();
        QTextCursor cursor = Floater->textCursor();
        // Positions past the end are cut to the text length: position 8 with 5 characters in a
        // text of 10 selects the last two.
        cursor.setPosition(std::min(pos, static_cast<int>(Floater->toPlainText().size())));
        cursor.setPosition(std::min(pos + chars, static_cast<int>(Floater->toPlainText().size())),
                           QTextCursor::KeepAnchor);
        Floater->setTextCursor(cursor);
    }
    moving_ = false;
}

// Commits the editor's text to the tables but leaves the editor open, so callers decide whether to
// close, move or reload it. Returns true when there is nothing to commit. On false, begError and
// lenError tell LoadFloater what to select.
bool DesignGrid::SaveFloaterText(int& begError, int& lenError) {
    QWidget* editor = OpenEditor();
    if (editor == nullptr) return true;
    std::string text =
        editor == FloaterNoSB
            ? ToCp1252(FloaterNoSB->text())
            : ToCp1252(Floater->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    // The message box below takes the focus from the editor; without this flag the focus loss
    // would start a second commit of the same text.
    committing_ = true;
    // Whether this is the empty row is worked out before the call, because a commit that adds a
    // variable moves LastRow().
    const CellCommit commit =
        CommitGridCell(static_cast<int16_t>(editorRow_), editorCol_, text, editorRow_ == LastRow());
    RefreshGrid();
    if (commit.Beep) QApplication::beep();
    if (!commit.ErrorMessage.empty()) ShowMessage(commit.ErrorMessage, commit.ErrorTitle, kStyleError);
    committing_ = false;
    begError = commit.BegError;
    lenError = commit.LenError;
    if (commit.ErrorFlag != 0) {
        // The editor shows the text as the check left it.
        if (editor == FloaterNoSB) FloaterNoSB->setText(FromCp1252(commit.Text));
        return false;
    }
    return true;
}

// Commits and hides the editor. Returns false only when the text failed its check; the editor is
// then back on its own cell with the fault selected, and callers must drop what they were about to
// do. During a commit it reports true without doing anything.
bool DesignGrid::CloseEditor() {
    if (!EditorOpen() || committing_) return true;
    int beg = 0;
    int len = 0;
    if (!SaveFloaterText(beg, len)) {
        // The current cell may have moved on already; the selection goes back to the cell with the
        // fault.
        GridRow = editorRow_;
        GridCol = editorCol_;
        SelectRow(GridRow);
        LoadFloater(beg, len);
        return false;
    }
    // Hiding an editor that has the focus raises a focus loss, which must not lead back here.
    moving_ = true;
    FloaterNoSB->hide();
    Floater->hide();
    moving_ = false;
    Grid1->setFocus();
    return true;
}

void DesignGrid::ScrollToShow(int row) {
    Grid1->scrollTo(Model->index(CodebookGridModel::ModelRow(row), std::max(GridCol, 0)));
}

// Closes the editor without committing and opens it on another cell. The text must have been
// through SaveFloaterText before, or it is lost.
void DesignGrid::MoveEditorTo(int row, int column) {
    moving_ = true;
    FloaterNoSB->hide();
    Floater->hide();
    moving_ = false;
    GridCol = column;
    SelectRow(std::clamp(row, 1, LastRow()));
    LoadFloater(0, 0);
}

// Handles the keys that leave a cell and returns true when the key is used up. Escape commits and
// closes, Tab goes to the next text cell, and Tab with a modifier goes back. Other keys return
// false and reach the editor as usual.
bool DesignGrid::EditorKey(QWidget* editor, int key, bool modifier) {
    const bool oneLine = editor == FloaterNoSB;
    if (key == Qt::Key_Escape) {
        CloseEditor();
        return true;
    }
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    // Shift+Tab arrives as a key of its own, so it is treated as Tab with a modifier.
    if (key == Qt::Key_Backtab) modifier = true;
    // Up and Down change rows only from the one-line editor; in the larger one they move the
    // cursor between its lines.
    if (!tab && !(oneLine && (key == Qt::Key_Up || key == Qt::Key_Down))) return false;

    int beg = 0;
    int len = 0;
    const bool ok = SaveFloaterText(beg, len);
    const int row = editorRow_;
    const int column = editorCol_;
    if (key == Qt::Key_Down) {
        // LastRow() is read after the commit, so a variable just added in the empty row already
        // counts and Down can reach the new empty row.
        MoveEditorTo(std::min(row + 1, LastRow()), column);
        return true;
    }
    if (key == Qt::Key_Up) {
        // On the first row the key is still used up, but the editor stays where it is.
        if (row > 1) MoveEditorTo(row - 1, column);
        return true;
    }
    if (!ok) {
        LoadFloater(beg, len);
        return true;
    }
    if (!modifier) {
        // The hidden start column is stepped over. From the value labels Tab wraps to the name in
        // the next row, so row 3 leads to row 4; on the last row it returns to that row's own
        // name.
        if (column == kGridFormat && !ShowStartColumns)
            MoveEditorTo(row, kGridLabel);
        else if (column < kGridValueLabels)
            MoveEditorTo(row, column + 1);
        else
            MoveEditorTo(std::min(row + 1, LastRow()), kGridName);
    } else {
        // The mirror image of the way forward: from the label back past a hidden start column, and
        // from a name to the value labels of the row above. On the name in row 1 nothing moves.
        if (column == kGridLabel)
            MoveEditorTo(row, ShowStartColumns ? kGridStart : kGridFormat);
        else if (column > kGridName)
            MoveEditorTo(row, column - 1);
        else if (row > 1)
            MoveEditorTo(row - 1, kGridValueLabels);
    }
    return true;
}

// Sees events before the editors, the grid's viewport and the library panel do. Returning true
// swallows the event; the rest goes on to the base class.
bool DesignGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FloaterNoSB || watched == Floater) {
        auto* editor = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool modifier =
                (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
            if (EditorKey(editor, key->key(), modifier)) return true;
        } else if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A menu or a popup takes the focus only for a moment; the menus
            // that close the editor do so themselves.
            if (!moving_ && !committing_ && editor->isVisible() && reason != Qt::PopupFocusReason &&
                reason != Qt::MenuBarFocusReason && reason != Qt::ActiveWindowFocusReason) {
                // The focus usually goes because another cell was pressed. If the text fails its
                // check, the click that follows must not select that cell, so Grid1_Click is told
                // to ignore it.
                if (!CloseEditor()) holdCell_ = true;
            }
        }
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == Floater->viewport() || watched == FloaterNoSB) &&
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        // The right or middle button commits the edit and closes the editor.
        CloseEditor();
        return true;
    } else if (watched == Grid1->viewport() && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        // The right or middle button moves only the current cell: neither the
        // highlight nor the selected variable changes.
        const QModelIndex index = Grid1->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The cell under the mouse was looked up before this, because the commit refreshes the
        // grid.
        CloseEditor();
        if (index.isValid()) {
            moving_ = true;
            // NoUpdate leaves the highlight alone, and moving_ keeps the currentChanged handler
            // from selecting the row.
            Grid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            moving_ = false;
        }
        Grid1->setFocus();
        return true;
    } else if (watched == AltPanel) {
        // The library panel is dragged by its free area.
        if (event->type() == QEvent::MouseButtonPress) {
            // The grip point within the panel; it stays under the mouse during the drag.
            altDragStart_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            altDragging_ = true;
            return true;
        }
        if (event->type() == QEvent::MouseMove && altDragging_) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Mouse positions are relative to the panel. With the panel at x 100, gripped at 10
            // and the mouse now at 30, the new x is 120.
            QPoint target = AltPanel->pos() + at - altDragStart_;
            // Keeps the panel inside the dialog. The inner max covers a dialog narrower than the
            // panel, where the upper limit would fall below the lower one.
            target.setX(std::clamp(target.x(), 0, std::max(0, width() - AltPanel->width())));
            target.setY(std::clamp(target.y(), 0, std::max(0, height() - AltPanel->height())));
            AltPanel->move(target);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            altDragging_ = false;
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Gives the number, format, start and flag columns a width that fits their text and divides what
// is left among name, label and value labels at 20, 45 and 35 percent. With 600 to spare that
// makes 120, 270 and 210. Widths the user has dragged are replaced.
void DesignGrid::ResizeDesignGrid() {
    Grid1->setFont(listFont_);
    Grid1->setColumnHidden(kGridStart, !ShowStartColumns);
    const QFontMetrics metrics(listFont_);
    const int flagWidth = std::max(24, metrics.horizontalAdvance(QStringLiteral("X")) + 16);
    const int fixed[] = {metrics.horizontalAdvance(QStringLiteral("Var.")) + 24, 0,
                         metrics.horizontalAdvance(QStringLiteral("Format")) + 16,
                         ShowStartColumns ? metrics.horizontalAdvance(QStringLiteral("55555")) + 16 : 0};
    // Wide enough for the caption or a four-digit number, whichever needs more.
    Grid1->setColumnWidth(kGridNumber,
                          std::max(fixed[0], metrics.horizontalAdvance(QStringLiteral("2000")) + 16));
    Grid1->setColumnWidth(kGridFormat, fixed[2]);
    if (ShowStartColumns) Grid1->setColumnWidth(kGridStart, fixed[3]);
    for (int c = kGridMissingAllowed; c <= kGridCapsLock; ++c)
        Grid1->setColumnWidth(c, flagWidth);
    // Room for the scroll bar is set aside even while it isn't shown, so the last column isn't
    // covered when it appears.
    const int scrollBar = Grid1->verticalScrollBar()->sizeHint().width();
    int used = Grid1->columnWidth(kGridNumber) + fixed[2] + fixed[3] + 3 * flagWidth;
    const int spare = std::max(0, Grid1->width() - used - scrollBar - 4);
    // The lower limits keep these columns usable in a narrow window; the grid then scrolls
    // sideways.
    Grid1->setColumnWidth(kGridName, std::max(40, spare * 20 / 100));
    Grid1->setColumnWidth(kGridLabel, std::max(60, spare * 45 / 100));
    Grid1->setColumnWidth(kGridValueLabels, std::max(60, spare * 35 / 100));
    // Runs once more after the last width is set, because the headings follow the final column
    // positions.
    AdjustMACPanel();
}

void DesignGrid::AdjustMACPanel() {
    // Labels right-aligned at the left of the flag columns, each with a leader
    // line that ends above the middle of its column.
    const QFontMetrics metrics(MACPanel->font());
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("Auto Advance")) + 8;
    const int lineHeight = metrics.height();
    // Left edge of the grid's cells in the tool bar's coordinates. Both widgets are mapped to the
    // dialog first, as neither contains the other.
    const int gridLeft =
        Grid1->mapTo(this, QPoint(0, 0)).x() - Panel->mapTo(this, QPoint(0, 0)).x() + Grid1->viewport()->x();
    const int firstMiddle = gridLeft + Grid1->columnViewportPosition(kGridMissingAllowed) +
                            Grid1->columnWidth(kGridMissingAllowed) / 2;
    // Placed so that the labels end just before the middle of the first flag column. With that
    // middle at 600 and labels 90 wide, the panel starts at 504.
    const int panelLeft = firstMiddle - labelWidth - 6;
    const int panelHeight = Panel->height();
    MACPanel->setGeometry(panelLeft, 0, Panel->width() - panelLeft, panelHeight);
    for (int k = 0; k < 3; ++k) {
        const int column = kGridMissingAllowed + k;
        // Middle of this column measured from the panel's left edge: 96 for the first column in
        // that example, so its leader line starts at 92 and is 4 wide. Later columns lie further
        // right and get longer lines.
        const int middle =
            gridLeft + Grid1->columnViewportPosition(column) + Grid1->columnWidth(column) / 2 - panelLeft;
        auto* label = MACPanel->findChild<QLabel*>(QStringLiteral("MACLabel%1").arg(k + 1));
        auto* leader = MACPanel->findChild<QFrame*>(QStringLiteral("MACLeader%1").arg(k + 1));
        // Each label sits one line lower than the one before: with a line height of 16 the tops
        // are 2, 19 and 36.
        const int top = 2 + k * (lineHeight + 1);
        label->setGeometry(0, top, labelWidth, lineHeight);
        leader->setFrameShape(QFrame::NoFrame);
        leader->setStyleSheet(QStringLiteral("border: none; border-right: 1px solid palette(text); "
                                             "border-top: 1px solid palette(text);"));
        // The top border runs from the label's middle to the column, and the right border drops
        // from there to the bottom of the tool bar.
        leader->setGeometry(labelWidth + 2, top + lineHeight / 2, std::max(1, middle - labelWidth - 2),
                            panelHeight - top - lineHeight / 2);
    }
    // The headings are hidden when they would overlap the buttons, or when the last flag column
    // starts left of the visible area.
    MACPanel->setVisible(panelLeft > DnButton->geometry().right() &&
                         Grid1->columnViewportPosition(kGridCapsLock) >= 0);
}

void DesignGrid::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (Grid1 != nullptr) ResizeDesignGrid();
}

void DesignGrid::closeEvent(QCloseEvent* event) {
    // The base class turns closing into reject(), which ends in done(). If done() returns early
    // because a save is running, the dialog is still visible and the base class ignores the close.
    QDialog::closeEvent(event);
}

void DesignGrid::done(int result) {
    // A save rewriting data files ends first (its progress window has Stop).
    if (Saving()) return;
    // However the grid closes (Exit Grid, the close box, Escape), the open
    // edit is committed and the design window learns the current variable.
    CloseEditor();
    // Numbering runs after the last edit is committed, and only for a codebook whose columns are
    // contiguous.
    if (Codebook().ContiguousColumns != 0) RenumberGridRows();
    // The empty row isn't a variable, so it is reported as 0: with 12 variables, row 12 returns 12
    // and row 13 returns 0.
    GridReturnRow = GridRow <= Codebook().VarCount ? GridRow : 0;
    QDialog::done(result);
}

// Row operations.

void DesignGrid::UpButton_Click() {
    Codebook().CodebookChanged = -1;
    // A failed check cancels the move, since the row about to change places still has an unsettled
    // edit.
    if (!CloseEditor()) return;
    // The first variable has nothing above it, and the empty row is no variable to move.
    if (GridRow <= 1 || GridRow > Codebook().VarCount) return;
    if (!MoveVariable(static_cast<int16_t>(GridRow), -1)) return;
    GridCol = 0;
    RefreshGrid();
    // The selection follows the moved variable to its new row, so pressing the button repeatedly
    // carries it further up.
    SelectRow(GridRow - 1);
}

void DesignGrid::DnButton_Click() {
    Codebook().CodebookChanged = -1;
    if (!CloseEditor()) return;
    // The last variable has nothing below it to change places with.
    if (GridRow >= Codebook().VarCount) return;
    if (!MoveVariable(static_cast<int16_t>(GridRow), +1)) return;
    GridCol = 0;
    RefreshGrid();
    SelectRow(GridRow + 1);
}

void DesignGrid::InsertButton_Click() {
    CodebookTables& cb = Codebook();
    cb.CodebookChanged = -1;
    // A full table is turned down before the editor is touched.
    if (cb.VarCount >= cb.VarCapacity) return;
    if (!CloseEditor()) return;
    if (!InsertVariable(static_cast<int16_t>(GridRow))) return;
    RefreshGrid();
    GridCol = kGridName;
    // The row number stays the same across the insertion; its name cell is opened for typing
    // straight away.
    SelectRow(GridRow);
    LoadFloater(0, 0);
}

void DesignGrid::DeleteButton_Click() {
    Codebook().CodebookChanged = -1;
    // The empty row can't be deleted. The focus goes back to an open editor so that typing can go
    // on.
    if (GridRow >= LastRow()) {
        if (QWidget* editor = OpenEditor()) editor->setFocus();
        return;
    }
    // The edit is settled before the question is asked, so the confirmation is about committed
    // contents.
    if (!CloseEditor()) return;
    if (!ConfirmVariableDelete(GridRow)) return;
    DeleteVariable(static_cast<int16_t>(GridRow));
    RefreshGrid();
    GridCol = kGridName;
    // The same row number is selected again, now holding the variable that followed; after
    // deleting the last variable it is the empty row.
    SelectRow(GridRow);
}

void DesignGrid::DupButton_Click() {
    if (!CloseEditor()) return;
    const int row = GridRow;
    DuplicateVariable(static_cast<int16_t>(row));
    Codebook().CodebookChanged = -1;
    RefreshGrid();
    // On row 1 the selection stays where it is; further down it advances one row, limited to the
    // empty row, so that repeated presses work their way down.
    if (row <= 1) return;
    GridCol = 0;
    SelectRow(std::min(row + 1, LastRow()));
    ScrollToShow(GridRow);
}

// Works on the open editor only. The tool bar buttons take no focus, so the editor's selection is
// still there when this runs; with no editor open, no text is cut.
void DesignGrid::CutButton_Click() {
    Codebook().CodebookChanged = -1;
    if (FloaterNoSB->isVisible()) {
        if (FloaterNoSB->hasSelectedText()) FloaterNoSB->cut();
    } else if (Floater->isVisible()) {
        if (Floater->textCursor().hasSelection()) Floater->cut();
    }
}

void DesignGrid::CopyButton_Click() {
    if (FloaterNoSB->isVisible()) {
        if (FloaterNoSB->hasSelectedText()) FloaterNoSB->copy();
    } else if (Floater->isVisible()) {
        if (Floater->textCursor().hasSelection()) Floater->copy();
    }
}

void DesignGrid::PasteButton_Click() {
    Codebook().CodebookChanged = -1;
    // The text replaces the editor's selection or goes in at the cursor. Without an open editor
    // the clipboard isn't used, as whole rows aren't pasted.
    const QString text = QApplication::clipboard()->text();
    if (FloaterNoSB->isVisible()) {
        FloaterNoSB->insert(text);
    } else if (Floater->isVisible()) {
        Floater->insertPlainText(text);
    }
}

// Saving.

void DesignGrid::SaveButton_Click() {
    // An edit in progress belongs to what is saved; the editor stays open.
    if (QWidget* editor = OpenEditor()) {
        int beg = 0;
        int len = 0;
        if (!SaveFloaterText(beg, len)) {
            // Nothing is saved while a cell fails its check; the editor is loaded again with the
            // fault selected.
            LoadFloater(beg, len);
            return;
        }
        editor->setFocus();
    }
    if (Saving()) return;
    const SettingsValues& settings = Settings();
    // The settings are copied here on the window's thread, so the worker doesn't read them itself.
    // Both callbacks share the object, which keeps it alive until the second has run.
    auto state = std::make_shared<GridSaveState>();
    state->StudyName = StudyName;
    state->ProjectPath = ProjectPath.empty() ? settings.ProjectPath : ProjectPath;
    state->DataFileExists = DataFileExists;
    state->CodebookSafety = settings.CodebookSafety;
    state->DataQuery = settings.DataQuery;
    // Closing gaps tells the grid (an observer of the edits): done here, so
    // the worker's save finds none.
    if (FindColumnGaps()) {
        RecalculateStartColumns();
        Codebook().CodebookChanged = -1;
    }
    // The save rewrites every record of the data files: it runs on the
    // grid's worker, on a copy of the codebook that becomes the program's
    // when it has ended.
    if (!saveRunner_) saveRunner_ = std::make_unique<TaskRunner>();
    auto job = std::make_shared<CodebookJobState>();
    // Starts as Failed, so a worker that ends before storing a result isn't taken for a successful
    // save.
    auto outcome = std::make_shared<GridSaveOutcome>(GridSaveOutcome::Failed);
    TaskRunner* runner = saveRunner_.get();
    runner->Start(
        [this, runner, state, job, outcome](TaskControl& control) {
            // Must exist before the save begins and last until it ends, as it ties the worker to
            // the job's copy of the codebook.
            CodebookJobState::Binding binding(*job);
            GridSaveDialogs dialogs(this, state->ProjectPath, *runner, control);
            *outcome = SaveCodebookFromGrid(*state, dialogs);
        },
        [this, state, job, outcome](const TaskResult& end) {
            if (end.End == TaskEnd::Failed) ShowMessage(end.Message, "Error", kStyleError);
            // Comes before RefreshGrid, so that the grid is drawn from the tables the save has
            // left.
            job->PutBack();
            StudyName = state->StudyName;
            ProjectPath = state->ProjectPath;
            DataFileExists = state->DataFileExists;
            // The project path becomes the program's path only after a successful save; otherwise
            // just the grid's own fields are updated.
            if (*outcome == GridSaveOutcome::Saved) {
                Settings().ProjectPath = ProjectPath;
                CodebookIo().ProjectPath = ProjectPath;
            }
            RefreshGrid();
            if (*outcome != GridSaveOutcome::Refused) MakeCaption();
        });
    // The menus and the tool bar are off; the open editor keeps its text
    // (it is part of what is saved), and the progress window, once data
    // files are rewritten, holds the grid.
    runner->DisableWhileRunning({MenuBar, Panel});
}

// The runner is created by the first save, so before that there is none and the answer is false.
bool DesignGrid::Saving() const {
    return saveRunner_ && saveRunner_->Running();
}

// Library codebooks.

void DesignGrid::mnuFileLoadLibrary_Click() {
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open Library Codebook"),
                                     PathToQt(Settings().ProjectPath), QStringLiteral("Codebooks (*.cod)"));
    if (file.isEmpty()) return;
    OpenLibrary(PathFromQt(file));
}

void DesignGrid::OpenLibrary(const std::string& path) {
    int16_t errorFlag = 0;
    std::string errorMessage;
    // Read into a local object first and moved into the member only on success, so a failed read
    // can't damage the library that is open.
    LibraryCodebook library;
    ReadAltCodeBook(path, library, errorFlag, errorMessage);
    if (errorFlag != 0) {
        // The panel keeps the library that was open.
        ShowMessage(errorMessage, "Error", kStyleError);
        return;
    }
    Library = std::move(library);
    AltNames->clear();
    // Library variables count from 1 and list rows from 0, so variable 1 is list row 0.
    for (int k = 1; k <= Library.AltVarCount; ++k)
        AltNames->addItem(FromCp1252(LibraryListItem(Library, k)));
    // The starting place is set only when the panel is hidden; one already open stays where the
    // user dragged it.
    if (!AltPanel->isVisible())
        AltPanel->move(std::max(0, width() - AltPanel->width() - 24), Panel->height() + 40);
    AltPanel->show();
    AltPanel->raise();
}

void DesignGrid::AltCopy_Click() {
    // An edit in progress is committed first, because copying changes the rows around it.
    if (!CloseEditor()) return;
    std::vector<bool> selected(static_cast<size_t>(AltNames->count()), false);
    for (int k = 0; k < AltNames->count(); ++k)
        selected[static_cast<size_t>(k)] = AltNames->item(k)->isSelected();
    const int row = std::max(1, GridRow);
    const int copied = CopyLibraryVariables(Library, selected, static_cast<int16_t>(row));
    // The list's selection is set again from the marks as they stand after the copy.
    for (int k = 0; k < AltNames->count(); ++k)
        AltNames->item(k)->setSelected(selected[static_cast<size_t>(k)]);
    RefreshGrid();
    // With nothing copied, the current row and column stay and no editor opens.
    if (copied == 0) return;
    GridCol = kGridName;
    SelectRow(row);
    LoadFloater(0, 0);
}

// Options, printing.

void DesignGrid::mnuOptionsShowStart_Click() {
    ShowStartColumns = !ShowStartColumns;
    // Does both jobs: it shows or hides the column and shares the remaining width out again.
    ResizeDesignGrid();
}

void DesignGrid::mnuOptionsDefaults_Click() {
    GridDefaults dialog(this);
    dialog.exec();
    // The empty row's entry takes the defaults for the next new variable.
    const int next = Codebook().VarCount + 1;
    // Applies only while the entry exists in the table and has no format yet. With 12 variables
    // that is entry 13; once it has a format, its flags are left alone.
    if (next < kCodebookTableSize && Codebook().VarFormats[next].empty()) {
        Codebook().VarMissingAllowedFlags[next] = CodebookIo().DefaultMissingAllowed;
        Codebook().VarAutoAdvanceFlags[next] = CodebookIo().DefaultAutoAdvance;
        Codebook().VarCapsLockFlags[next] = CodebookIo().DefaultCapsLock;
    }
    RefreshGrid();
}

void DesignGrid::mnuFilePrintCodebook_Click() {
    if (Codebook().VarCount <= 0) {
        ShowMessage("There are no variables. There is nothing to print.", "Error", kStyleError);
        return;
    }
    DesignPrint dialog(this);
    // Set before exec(), so that the name is in place when the dialog appears.
    dialog.StudyName = StudyName;
    dialog.exec();
}

void DesignGrid::mnuFilePrintSetup_Click() {
    // The choice is kept in the PrinterName setting; the system's default
    // printer is never changed.
    QPrinter printer;
    ChoosePrinter(this, printer);
}
