#include "results/forms/ResultsForm.h"
#include "base/AsciiCase.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/TextHelpers.h"
#include "document/Bookmarks.h"
#include "document/ParagraphFrames.h"
#include "document/ParagraphScale.h"
#include "document/PlainText.h"
#include "document/QtText.h"
#include "forms/AboutBox.h"
#include "forms/DocumentDialogs.h"
#include "forms/HelpTopics.h"
#include "forms/HelpWindow.h"
#include "forms/ParagraphRuler.h"
#include "forms/Printers.h"
#include "forms/QtPlatform.h"
#include "forms/TaskRunner.h"
#include "forms/WindowHelp.h"
#include "results/forms/ChartWindow.h"
#include "results/forms/FormatDialogs.h"
#include "results/forms/ResultsDialogs.h"
#include "results/forms/ResultsDocumentView.h"
#include "startup/DialogRules.h"
#include "startup/Settings.h"

namespace {

// The hourglass while a file is read or written.
class BusyPointerGuard {
public:
    BusyPointerGuard() { Platform().busy->SetBusy(true); }
    ~BusyPointerGuard() { Platform().busy->SetBusy(false); }
    BusyPointerGuard(const BusyPointerGuard&) = delete;
    BusyPointerGuard& operator=(const BusyPointerGuard&) = delete;
};

QToolButton* ToolButton(QWidget* parent, QStyle::StandardPixmap pixmap, const QString& text,
                        const QString& tip) {
    auto* b = new QToolButton(parent);
    if (pixmap != QStyle::SP_CustomBase) b->setIcon(parent->style()->standardIcon(pixmap));
    b->setText(text);
    b->setToolTip(tip);
    b->setToolButtonStyle(pixmap == QStyle::SP_CustomBase ? Qt::ToolButtonTextOnly
                                                          : Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

QFrame* Separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

PageSetup SettingsPage() {
    const SettingsValues& s = Settings();
    auto orDefault = [](int value, int fallback) { return value > 0 ? value : fallback; };
    return {orDefault(s.PaperWidth, 12240),
            orDefault(s.PaperHeight, 15840),
            orDefault(s.LeftMargin, 1440),
            orDefault(s.TopMargin, 1440),
            orDefault(s.RightMargin, 1440),
            orDefault(s.BottomMargin, 1440),
            false};
}

// A long job done on the window's thread a step at a time (laying out or
// printing the pages): the window's events are let through between the
// steps, and once the job has run a while a progress window with Stop comes
// up. Until then input waits (the window is not yet held by the progress
// window), while painting and timers go on.
// `underWay` counts the jobs the window has under way, so that its timers
// and its closing wait for them.
class SteppedProgress {
public:
    SteppedProgress(QWidget* owner, int& underWay, QString label)
        : owner_(owner), underWay_(underWay), label_(std::move(label)) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++underWay_;
        clock_.start();
    }
    ~SteppedProgress() {
        delete progress_.data();
        --underWay_;
        QApplication::restoreOverrideCursor();
    }
    SteppedProgress(const SteppedProgress&) = delete;
    SteppedProgress& operator=(const SteppedProgress&) = delete;

    // The progress window now, before a step that takes a while.
    void ShowNow() {
        showNow_ = true;
        Report(0, 1);
        QCoreApplication::processEvents();
    }
    // The job has done `done` of `total`; false once Stop was pressed.
    bool Report(qint64 done, qint64 total) {
        const qint64 now = clock_.elapsed();
        // A quick job shows no progress window.
        if (progress_.isNull() && (now > kShowAfter || showNow_)) {
            progress_ = new QProgressDialog(label_, QStringLiteral("Stop"), 0, 1000, owner_);
            progress_->setObjectName(QStringLiteral("TaskProgress")); // as a job's progress window
            progress_->setWindowTitle(QStringLiteral("Results"));
            progress_->setWindowModality(Qt::WindowModal);
            progress_->setMinimumDuration(0);
            progress_->setAutoReset(false);
            progress_->setAutoClose(false);
            progress_->show();
        }
        if (!progress_.isNull())
            progress_->setValue(
                static_cast<int>(std::clamp<qint64>(done * 1000 / std::max<qint64>(total, 1), 0, 1000)));
        if (now - lastEvents_ >= kEventsEvery) {
            QCoreApplication::processEvents(progress_.isNull() ? QEventLoop::ExcludeUserInputEvents
                                                               : QEventLoop::AllEvents);
            lastEvents_ = clock_.elapsed();
        }
        return progress_.isNull() || !progress_->wasCanceled();
    }

private:
    static constexpr qint64 kShowAfter = 400;
    static constexpr qint64 kEventsEvery = 20;

    QWidget* owner_;
    int& underWay_;
    QString label_;
    bool showNow_ = false;
    QElapsedTimer clock_;
    qint64 lastEvents_ = 0;
    QPointer<QProgressDialog> progress_;
};

// Characters of a document whose RTF text is made at once (in a fraction of
// a second).
constexpr int kQuickText = 1'000'000;
// Characters the view lays out, and sheets printed, in a fraction of a
// second: a longer job shows its progress window before it starts, not
// once it has run a while (the wait added to the start of a long job, and to
// its first report, came to a second or two).
constexpr int kQuickLayout = 200'000;
constexpr int kQuickSheets = 100;

// The document's RTF text, made a paragraph at a time with the window's
// events let through between the paragraphs (a long document's took
// seconds), its progress window at once when it is long; none when Stop was
// pressed. The progress window holds the input meanwhile, and the window's
// timers wait, so the document stays as it was.
std::optional<std::string> SteppedRtfText(const ResultsDocumentView& view, SteppedProgress& progress) {
    if (view.document()->characterCount() > kQuickText) progress.ShowNow();
    return view.RtfText([&](int done, int total) { return progress.Report(done, total); });
}

} // namespace

ResultsForm::ResultsForm(const ResultsWindowRequest& request, QWidget* parent)
    : QMainWindow(parent), request_(request), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setWindowTitle("Results");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    SelectDefaultPrinter(*printer_);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TXTextControl1 = new ResultsDocumentView(central);
    BuildToolBar();
    layout->addWidget(ToolBarPanel);
    layout->addWidget(TXButtonBar1);
    // The paragraph ruler the form page has too: indents and tab stops, at the view's zoom.
    TXRuler1 = new ParagraphRuler(
        TXTextControl1, central, [view = TXTextControl1] { return view->Zoom() / 100.0; },
        [] { return DialogUnits().MeasurementUnit == kUnitCentimetres; });
    layout->addWidget(TXRuler1);
    layout->addWidget(TXTextControl1, 1);
    setCentralWidget(central);
    UpdatingBatchFile = new QLabel("Updating Batch File", TXTextControl1);
    UpdatingBatchFile->setAlignment(Qt::AlignCenter);
    UpdatingBatchFile->setFrameShape(QFrame::Panel);
    UpdatingBatchFile->setAutoFillBackground(true);
    UpdatingBatchFile->resize(220, 60);
    UpdatingBatchFile->hide();
    BuildMenus();
    TXTextControl1->installEventFilter(this);

    FocusTimer.setSingleShot(true);
    FocusTimer.setInterval(100);
    AutoNextTaskTimer.setSingleShot(true);
    SendKeysTimer.setSingleShot(true);
    SendKeysTimer.setInterval(100);
    connect(&FocusTimer, &QTimer::timeout, this, [this] { TXTextControl1->setFocus(); });
    connect(&AutoNextTaskTimer, &QTimer::timeout, this, &ResultsForm::AutoNextTaskTimer_Timer);
    connect(&SendKeysTimer, &QTimer::timeout, this, &ResultsForm::SendKeysTimer_Timer);
    ConnectDocument();
    // A document read from a file takes the old one's place.
    connect(TXTextControl1, &ResultsDocumentView::documentReplaced, this, &ResultsForm::ConnectDocument);
    connect(TXTextControl1, &ResultsDocumentView::rightClicked, this, [this] {
        TXTextControl1->SetZoom(TXTextControl1->Zoom() == 100 ? 50 : 100);
        cboZoom->setEditText(QString::number(TXTextControl1->Zoom()) + "%");
        TXRuler1->update();
    });
    resize(1000, 760);
    Form_Load();
}

ResultsForm::~ResultsForm() {
    // A worker still reading or writing is stopped and waited for first.
    runner_.reset();
}

void ResultsForm::BuildToolBar() {
    ToolBarPanel = new QWidget(this);
    auto* bar = new QHBoxLayout(ToolBarPanel);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(3);
    OpenButton = ToolButton(ToolBarPanel, QStyle::SP_DialogOpenButton, "Open", " Open ");
    SaveButton = ToolButton(ToolBarPanel, QStyle::SP_DialogSaveButton, "Save", " Save ");
    // The style has no fitting pictures for these: their names say it.
    PrintButton = ToolButton(ToolBarPanel, QStyle::SP_CustomBase, "Print", " Print ");
    CutButton = ToolButton(ToolBarPanel, QStyle::SP_CustomBase, "Cut", " Cut ");
    CopyButton = ToolButton(ToolBarPanel, QStyle::SP_CustomBase, "Copy", " Copy ");
    PasteButton = ToolButton(ToolBarPanel, QStyle::SP_CustomBase, "Paste", " Paste ");
    FindButton = ToolButton(ToolBarPanel, QStyle::SP_CustomBase, "Find", " Find ");
    PreviewButton = ToolButton(ToolBarPanel, QStyle::SP_CustomBase, "Preview", " Preview ");
    cboZoom = new QComboBox(ToolBarPanel);
    cboZoom->setEditable(true);
    cboZoom->addItems({"30%", "50%", "75%", "100%", "200%"});
    cboZoom->setToolTip(" Zoom ");
    cboZoom->setMinimumWidth(80);
    // What is typed is the zoom: no entry of the list completes it ("10"
    // would become "100%"), and none is added to the list.
    cboZoom->setCompleter(nullptr);
    cboZoom->setInsertPolicy(QComboBox::NoInsert);
    HelpButton = ToolButton(ToolBarPanel, QStyle::SP_CustomBase, "Help", " Help ");
    GraphButton = ToolButton(ToolBarPanel, QStyle::SP_ComputerIcon, "Graphics", " Graphics ");
    CtrlCharsButton = ToolButton(ToolBarPanel, QStyle::SP_CustomBase, QString(QChar(182)),
                                 QString(" Show/Hide ") + QChar(182) + " ");
    NextTaskButton = new QToolButton(ToolBarPanel);
    NextTaskButton->setText("Next Task");
    QuitButton = new QToolButton(ToolBarPanel);
    QuitButton->setText("Quit");
    QuitButton->setToolTip(" Quit <Alt Q> ");
    for (QWidget* w : std::initializer_list<QWidget*>{OpenButton, SaveButton})
        bar->addWidget(w);
    bar->addWidget(Separator(ToolBarPanel));
    bar->addWidget(PrintButton);
    bar->addWidget(Separator(ToolBarPanel));
    for (QWidget* w : std::initializer_list<QWidget*>{CutButton, CopyButton, PasteButton})
        bar->addWidget(w);
    bar->addWidget(Separator(ToolBarPanel));
    bar->addWidget(FindButton);
    bar->addWidget(Separator(ToolBarPanel));
    for (QWidget* w : std::initializer_list<QWidget*>{PreviewButton, cboZoom, HelpButton, GraphButton})
        bar->addWidget(w);
    bar->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{CtrlCharsButton, NextTaskButton, QuitButton})
        bar->addWidget(w);

    connect(OpenButton, &QToolButton::clicked, this, &ResultsForm::OpenButton_Click);
    connect(SaveButton, &QToolButton::clicked, this, [this] { SaveButton_Click(); });
    connect(PrintButton, &QToolButton::clicked, this, &ResultsForm::PrintButton_Click);
    connect(CutButton, &QToolButton::clicked, this, [this] {
        TXTextControl1->cut();
        TXTextControl1->setFocus();
    });
    connect(CopyButton, &QToolButton::clicked, this, [this] {
        TXTextControl1->copy();
        TXTextControl1->setFocus();
    });
    connect(PasteButton, &QToolButton::clicked, this, [this] {
        TXTextControl1->paste();
        TXTextControl1->setFocus();
    });
    connect(FindButton, &QToolButton::clicked, this, &ResultsForm::ResultsFind_Click);
    connect(PreviewButton, &QToolButton::clicked, this, &ResultsForm::ResultsFilePrintPreview);
    connect(HelpButton, &QToolButton::clicked, this, [] { ShowHelpContext(kResultsWindowHelp); });
    SetWindowHelp(this, kResultsWindowHelp);
    connect(GraphButton, &QToolButton::clicked, this, &ResultsForm::GraphButton_Click);
    connect(CtrlCharsButton, &QToolButton::clicked, this, &ResultsForm::ToggleControlCharacters);
    connect(NextTaskButton, &QToolButton::clicked, this, &ResultsForm::NextTaskButton_Click);
    connect(QuitButton, &QToolButton::clicked, this, &ResultsForm::QuitButton_Click);
    connect(cboZoom, &QComboBox::activated, this, [this] { ApplyZoomBox(); });
    cboZoom->lineEdit()->installEventFilter(this);
    // Return sets the zoom and gives the keys back to the document.
    connect(cboZoom->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        ApplyZoomBox();
        TXTextControl1->setFocus();
    });

    // The formatting bar: font, size, bold, italic, underline, alignment.
    TXButtonBar1 = new QWidget(this);
    auto* format = new QHBoxLayout(TXButtonBar1);
    format->setContentsMargins(8, 2, 8, 2);
    auto* font = new QFontComboBox(TXButtonBar1);
    auto* size = new QComboBox(TXButtonBar1);
    size->setEditable(true);
    for (int points : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24})
        size->addItem(QString::number(points));
    format->addWidget(font);
    format->addWidget(size);
    auto style = [this, format](const QString& text, auto apply) {
        auto* b = new QToolButton(TXButtonBar1);
        b->setText(text);
        b->setAutoRaise(true);
        format->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, apply] {
            QTextCharFormat f;
            apply(f);
            TXTextControl1->mergeCurrentCharFormat(f);
            TXTextControl1->setFocus();
        });
        return b;
    };
    style("B", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); })->setStyleSheet("font-weight:bold");
    style("I", [](QTextCharFormat& f) { f.setFontItalic(true); })->setStyleSheet("font-style:italic");
    style("U", [](QTextCharFormat& f) {
        f.setFontUnderline(true);
    })->setStyleSheet("text-decoration:underline");
    for (const auto& [text, align] : std::initializer_list<std::pair<const char*, Qt::Alignment>>{
             {"Left", Qt::AlignLeft}, {"Centre", Qt::AlignHCenter}, {"Right", Qt::AlignRight}}) {
        auto* b = new QToolButton(TXButtonBar1);
        b->setText(text);
        b->setAutoRaise(true);
        format->addWidget(b);
        const Qt::Alignment a = align;
        connect(b, &QToolButton::clicked, this, [this, a] { TXTextControl1->setAlignment(a); });
    }
    format->addStretch(1);
    connect(font, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        QTextCharFormat cf;
        cf.setFontFamilies({f.family()});
        TXTextControl1->mergeCurrentCharFormat(cf);
    });
    // The bar shows the font and size at the caret.
    connect(TXTextControl1, &QTextEdit::currentCharFormatChanged, this,
            [this, font, size](const QTextCharFormat& format) {
                const QStringList families = format.fontFamilies().toStringList();
                const QFont base = TXTextControl1->document()->defaultFont();
                const QSignalBlocker blockFont(font);
                const QSignalBlocker blockSize(size);
                font->setCurrentFont(QFont(families.isEmpty() ? base.family() : families.front()));
                const double points = format.fontPointSize() > 0 ? format.fontPointSize() : base.pointSizeF();
                size->setEditText(QString::number(points, 'g', 4));
            });
    connect(size, &QComboBox::textActivated, this, [this](const QString& text) {
        QTextCharFormat cf;
        const double points = text.toDouble();
        if (points > 0) cf.setFontPointSize(points);
        TXTextControl1->mergeCurrentCharFormat(cf);
    });
}

void ResultsForm::BuildMenus() {
    ResultsFileMenu = menuBar()->addMenu("&File");
    ResultsEditMenu = menuBar()->addMenu("&Edit");
    ResultsViewMenu = menuBar()->addMenu("&View");
    QMenu* insert = menuBar()->addMenu("&Insert");
    QMenu* formatMenu = menuBar()->addMenu("F&ormat");
    QMenu* help = menuBar()->addMenu("&Help");
    UpdateResultsFileMenu();

    ResultsEditUndo = ResultsEditMenu->addAction("&Undo", this, [this] { TXTextControl1->undo(); });
    ResultsEditRedo = ResultsEditMenu->addAction("&Redo", this, [this] { TXTextControl1->redo(); });
    ResultsEditMenu->addSeparator();
    ResultsEditMenu->addAction("Cu&t", QKeySequence::Cut, TXTextControl1, &QTextEdit::cut);
    ResultsEditMenu->addAction("&Copy", QKeySequence::Copy, TXTextControl1, &QTextEdit::copy);
    ResultsEditMenu->addAction("&Paste", QKeySequence::Paste, TXTextControl1, &QTextEdit::paste);
    ResultsEditMenu->addSeparator();
    ResultsEditMenu->addAction("&Go To", QKeySequence("Ctrl+G"), this, &ResultsForm::ResultsGoTo_Click);
    ResultsEditMenu->addAction("&Find...", QKeySequence("Ctrl+F"), this, &ResultsForm::ResultsFind_Click);
    ResultsEditMenu->addAction("R&eplace...", QKeySequence("Ctrl+H"), this,
                               &ResultsForm::ResultsReplace_Click);
    ResultsEditMenu->addAction("Select A&ll", QKeySequence("Ctrl+A"), this, &ResultsForm::SelectAll);
    QAction* deleteRows = ResultsEditMenu->addAction("Delete Table Rows", this, [this] {
        QTextCursor cursor = TXTextControl1->textCursor();
        if (QTextTable* table = cursor.currentTable()) {
            int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
            if (cursor.hasComplexSelection())
                cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
            else {
                firstRow = table->cellAt(cursor).row();
                rows = 1;
            }
            table->removeRows(firstRow, rows);
        }
    });
    connect(ResultsEditMenu, &QMenu::aboutToShow, this, [this, deleteRows] {
        ResultsEditMain_Click();
        deleteRows->setEnabled(TXTextControl1->textCursor().currentTable() != nullptr);
    });

    ResultsViewMode = ResultsViewMenu->addAction("Page View", this, &ResultsForm::ResultsViewMode_Click);
    ResultsViewParagraphBar =
        ResultsViewMenu->addAction("&Paragraph Bar", this, &ResultsForm::ToggleParagraphBar);
    ResultsViewRuler = ResultsViewMenu->addAction("&Ruler", this, &ResultsForm::ToggleRuler);
    ResultsViewControlCharacters =
        ResultsViewMenu->addAction("&Control Characters", this, &ResultsForm::ToggleControlCharacters);
    ResultsViewTableGridLines =
        ResultsViewMenu->addAction("Table &Grid Lines", this, &ResultsForm::ToggleGridLines);
    for (QAction* a :
         {ResultsViewParagraphBar, ResultsViewRuler, ResultsViewControlCharacters, ResultsViewTableGridLines})
        a->setCheckable(true);
    QMenu* zoom = ResultsViewMenu->addMenu("&Zoom");
    const char* captions[] = {"&30%", "&50%", "&75%", "&100%", "&200%", "&Page Width"};
    for (int i = 1; i <= 6; ++i) {
        ResultsViewZoomItem[i] =
            zoom->addAction(captions[i - 1], this, [this, i] { ResultsViewZoomItem_Click(i); });
        ResultsViewZoomItem[i]->setCheckable(true);
    }
    connect(ResultsViewMenu, &QMenu::aboutToShow, this, [this] {
        const SettingsValues& s = Settings();
        ResultsViewMode->setText(s.ViewMode != 0 ? "Normal" : "Page View");
        ResultsViewParagraphBar->setChecked(s.ParagraphBar != 0);
        ResultsViewRuler->setChecked(s.Ruler != 0);
        ResultsViewControlCharacters->setChecked(s.ControlCharacters != 0);
        ResultsViewTableGridLines->setChecked(s.GridLines != 0);
        const int zooms[] = {30, 50, 75, 100, 200};
        for (int i = 1; i <= 6; ++i)
            ResultsViewZoomItem[i]->setChecked(
                s.AutoZoomFlag != 0 ? i == 6 : i <= 5 && zooms[i - 1] == TXTextControl1->Zoom());
    });

    QMenu* image = insert->addMenu("&Image");
    image->addAction("At &caret position...", this, [this] { InsertImageFile(true, TXTextControl1, 0, 0); });
    image->addAction("As &fixed object...", this, [this] {
        QFileDialog dialog(this, "Insert Image");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter("Images (*.png *.jpg *.jpeg *.bmp *.gif)");
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            InsertFixedImageFile(dialog.selectedFiles().constFirst());
    });
    QMenu* object = insert->addMenu("&Object");
    object->addAction("At &caret position...", this, [this] { InsertObject(true); });
    object->addAction("As &fixed object...", this, [this] { InsertObject(false); });
    insert->addAction("&Table...", this, &ResultsForm::InsertTable);

    formatMenu->addAction("&Character...", this, &ResultsForm::FormatCharacter);
    formatMenu->addAction("Te&xt Color...", this, [this] { FormatColorProc(1); });
    formatMenu->addAction("&Background Color...", this, [this] { FormatColorProc(2); });
    formatMenu->addSeparator();
    formatMenu->addAction("&Paragraph...", this, &ResultsForm::FormatParagraph);
    formatMenu->addAction("Paragraph &Frames...", this, &ResultsForm::FormatParagraphFrames);
    ResultsFormatTable = formatMenu->addAction("&Table...", this, &ResultsForm::FormatTable);
    ResultsFormatImage = formatMenu->addAction("&Image...", this, &ResultsForm::FormatImage);
    formatMenu->addSeparator();
    formatMenu->addAction("Pa&ge Setup...", this, &ResultsForm::PageSetup_Click);
    connect(formatMenu, &QMenu::aboutToShow, this, &ResultsForm::ResultsFormat_Click);

    help->addAction("&Contents", QKeySequence(Qt::Key_F1), this, [] { ShowHelpContext(kResultsWindowHelp); });
    help->addAction("&Search For Help On...", this,
                    [] { HelpWindow::Instance()->ShowSearch(PathToQt(JoinPath(ProgramFolder(), "help"))); });
    help->addAction("&About Orvalis", this, [this] { ShowAboutBox(this); });
}

void ResultsForm::UpdateResultsFileMenu() {
    ResultsFileMenu->clear();
    RecentFileItems.clear();
    ResultsFileMenu->addAction("&New", QKeySequence::New, this, &ResultsForm::ResultsFileNew);
    ResultsFileMenu->addAction("&Open...", QKeySequence::Open, this, &ResultsForm::OpenButton_Click);
    ResultsFileMenu->addAction("&Merge...", this, &ResultsForm::MergeFile);
    ResultsFileMenu->addAction("&Close", this, &ResultsForm::ResultsFileNew);
    ResultsFileMenu->addAction("Save &As...", this, [this] { ResultsFileSaveAs(); });
    ResultsFileMenu->addAction("&Save", QKeySequence::Save, this, [this] { SaveButton_Click(); });
    ResultsFileMenu->addSeparator();
    ResultsFileMenu->addAction("Print Set&up...", this, &ResultsForm::ResultsFilePrintSetUp);
    ResultsFileMenu->addAction("Print Pre&view...", this, &ResultsForm::ResultsFilePrintPreview);
    ResultsFileMenu->addAction("&Print...", QKeySequence::Print, this, &ResultsForm::ResultsFilePrint);
    ResultsFileMenu->addSeparator();
    const SettingsValues& s = Settings();
    const int limit = std::clamp<int>(s.HistoryLimit, 1, 10);
    for (int k = 1; k <= limit; ++k) {
        if (s.ResultsList[k].empty()) continue;
        QAction* a =
            ResultsFileMenu->addAction(FromCp1252(RecentMenuCaption(k, s.ResultsList[k], s.ProjectPath)),
                                       this, [this, k] { ResultsFileOpenPrevious(k); });
        RecentFileItems.push_back(a);
    }
    ResultsFileMenu->addSeparator();
    ResultsFileMenu->addAction("E&xit", this, &ResultsForm::ResultsFileExit);
}

void ResultsForm::Form_Load() {
    SettingsValues& s = Settings();
    s.StatusBar = 0;
    s.ShowToolTips = -1;
    TXTextControl1->setCurrentFont(QFont(FromCp1252(s.ResultsFontName.empty() ? "Arial" : s.ResultsFontName),
                                         s.ResultsFontSize > 0 ? static_cast<int>(s.ResultsFontSize) : 10));
    TXTextControl1->SetPage(SettingsPage());
    TXTextControl1->SetViewMode(s.ViewMode);
    TXTextControl1->SetZoom(s.ZoomFactor > 0 ? s.ZoomFactor : 100);
    TXTextControl1->SetGridLines(s.GridLines != 0);
    TXTextControl1->SetControlCharacters(s.ControlCharacters != 0);
    ShowZoom();

    resultsFilePath_ = request_.OutputPath;
    if (resultsFilePath_.empty()) {
        FinishLoad();
        return;
    }
    // The document is read on the worker; the window is ready once it is shown.
    ReadOnWorker(resultsFilePath_, [this](ReadEnd end, const std::string&) {
        if (end != ReadEnd::Read) {
            loadFailed_ = true;
            // The caption stays "Results"; the run goes on when the window closes.
            stopRequested_ = false;
            if (end == ReadEnd::Failed) {
                ShowMessage(std::string(kResultsLoadError) + AsciiUpperCase(resultsFilePath_) + " not found.",
                            "Error", kStyleError);
            }
            resultsFilePath_.clear();
            TXTextControl1->SetPage(SettingsPage());
            SetDocumentChanged(false);
            ResizeResultsForm();
            return;
        }
        std::string folder;
        SplitPath(resultsFilePath_, folder, resultsFileName_);
        UpdateResultList();
        FinishLoad();
    });
}

void ResultsForm::FinishLoad() {
    const SettingsValues& s = Settings();
    kind_ =
        ResultsKindOf(request_.OutputPath, s.HeadingFileName, s.FootnoteFileName, request_.BatchResultsFile);
    MakeCaption();
    SetDocumentChanged(false);
    ResizeResultsForm();
    stopRequested_ = true;
    if (request_.BatchRun) {
        NextTaskButton->setText("Pause");
        stopRequested_ = false;
        AutoNextTaskTimer.setInterval(std::max(1, request_.BatchTimerInterval));
        AutoNextTaskTimer.start();
    }
    FocusTimer.start();
}

void ResultsForm::MakeCaption() {
    setWindowTitle(FromCp1252(
        ResultsCaption(kind_.Kind, request_.OutputPath, request_.BatchResultsFile, resultsFileName_)));
}

void ResultsForm::ResizeResultsForm() {
    const SettingsValues& s = Settings();
    TXButtonBar1->setVisible(s.ParagraphBar != 0);
    TXRuler1->setVisible(s.Ruler != 0);
    if (s.AutoZoomFlag != 0) AutoZoom();
    NextTaskButton->setVisible(!kind_.SpecialFile && !loadFailed_);
    GraphButton->setVisible(GraphFileExists());
    TXRuler1->update();
}

void ResultsForm::SetDocumentChanged(bool changed) {
    documentChanged_ = changed;
    TXTextControl1->document()->setModified(changed);
}

void ResultsForm::ShowZoom() {
    cboZoom->setEditText(QString::number(Settings().ZoomFactor) + "%");
}

bool ResultsForm::GraphFileExists() const {
    return !request_.GraphFilePath.empty() && PathExists(request_.GraphFilePath);
}

void ResultsForm::DeleteGraphFile() {
    if (GraphFileExists()) QFile::remove(PathToQt(request_.GraphFilePath));
}

bool ResultsForm::Exec() {
    // Qt takes a new modality only at the next show: a window made modal while
    // visible stays behind a modal analysis window and takes no input.
    if (windowModality() != Qt::ApplicationModal) {
        const bool wasVisible = isVisible();
        hide();
        setWindowModality(Qt::ApplicationModal);
        if (wasVisible) setVisible(true);
    }
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (closed_) loop.quit();
    });
    poll.start(20);
    if (!closed_) loop.exec();
    return !stopRequested_;
}

// ---- run control -----------------------------------------------------------------

void ResultsForm::NextTaskButton_Click() {
    TXTextControl1->setFocus();
    if (request_.BatchRun) {
        AutoNextTaskTimer.stop();
        if (NextTaskButton->text() == "Pause") {
            NextTaskButton->setText("Start");
            paused_ = true;
        } else {
            paused_ = false;
            AutoNextTaskTimer.setInterval(10);
            AutoNextTaskTimer.start();
        }
        return;
    }
    stopRequested_ = false;
    ResultsFileExit();
}

void ResultsForm::QuitButton_Click() {
    stopRequested_ = true;
    AutoNextTaskTimer.stop();
    ResultsFileExit();
}

int ResultsForm::AbortChanges() {
    const int answer =
        ShowMessage("Text has changed!\r\nDo you want to save the changes?", "Warning", kStyleYesNoCancel);
    if (answer == kAnswerYes) return 0;
    if (answer == kAnswerNo) return 1;
    return 2;
}

void ResultsForm::ResultsFileExit() {
    // A save that fails keeps the window open, so the edits are not lost.
    Guard([this] {
        TakePlacementBack();
        exiting_ = true;
        close();
    });
}

void ResultsForm::TakePlacementBack() {
    if (!placementOwner_) return;
    if (isMaximized())
        placementOwner_->showMaximized();
    else
        placementOwner_->setGeometry(geometry());
}

void ResultsForm::closeEvent(QCloseEvent* event) {
    // A job done here a step at a time ends first (its progress window has Stop).
    if (steppedJobs_ > 0) {
        event->ignore();
        return;
    }
    // A document still being read is not shown: the reading stops.
    if (FileJobRunning() && reading_) {
        runner_->RequestStop();
        runner_->Wait();
    }
    // A document being written: the save ends first (its progress window has Stop).
    if (FileJobRunning()) {
        event->ignore();
        return;
    }
    if (!exiting_ && documentChanged_) {
        // The close box asks about unsaved edits like every other way out.
        const int answer = AbortChanges();
        if (answer == 2) {
            event->ignore();
            return;
        }
        if (answer == 0) {
            // The window closes once the save has gone through.
            event->ignore();
            SaveButton_Click([this](bool saved) {
                if (!saved && documentChanged_) return;
                QTimer::singleShot(0, this, [this] {
                    exiting_ = true;
                    close();
                });
            });
            return;
        }
    }
    AutoNextTaskTimer.stop();
    SendKeysTimer.stop();
    DeleteGraphFile();
    closed_ = true;
    event->accept();
}

void ResultsForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Q && event->modifiers() == Qt::AltModifier) {
        QuitButton_Click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool ResultsForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Q && key->modifiers() == Qt::AltModifier) {
            QuitButton_Click();
            return true;
        }
        if (watched == TXTextControl1 && key->modifiers() == Qt::ControlModifier &&
            (key->key() == Qt::Key_B || key->key() == Qt::Key_I || key->key() == Qt::Key_U)) {
            // Bold, italic, underline are set, not toggled.
            QTextCharFormat format;
            if (key->key() == Qt::Key_B) format.setFontWeight(QFont::Bold);
            if (key->key() == Qt::Key_I) format.setFontItalic(true);
            if (key->key() == Qt::Key_U) format.setFontUnderline(true);
            TXTextControl1->mergeCurrentCharFormat(format);
            return true;
        }
        if (watched == TXTextControl1 && key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            TXTextControl1->setOverwriteMode(!TXTextControl1->overwriteMode());
            return true;
        }
    }
    if (watched == cboZoom->lineEdit() && event->type() == QEvent::FocusOut) ApplyZoomBox();
    return QMainWindow::eventFilter(watched, event);
}

void ResultsForm::GraphButton_Click() {
    while (true) {
        if (request_.BatchRun && NextTaskButton->text() == "Pause") NextTaskButton_Click();
        ChartWindow chart(request_.GraphFilePath, this, request_.BatchRun);
        chart.setGeometry(geometry());
        chart.exec();
        if (!chart.GraphCopiedToReport()) break;
        // The chart goes to the end of the document on a page of its own.
        QTextCursor cursor(TXTextControl1->document());
        cursor.movePosition(QTextCursor::End);
        if (Settings().SavePaper != 0) {
            cursor.insertBlock();
            cursor.insertBlock();
        } else {
            QTextBlockFormat page = cursor.blockFormat();
            page.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.insertBlock(page);
        }
        cursor.insertImage(chart.CopiedImage());
        TXTextControl1->setTextCursor(cursor);
    }
    if (documentChanged_) SaveButton_Click();
    TXTextControl1->setFocus();
    SetSelection(0, 0);
}

void ResultsForm::AutoNextTaskTimer_Timer() {
    AutoNextTaskTimer.stop();
    // A job of the window's under way (a save's text, the pages' layout)
    // ends first.
    if (steppedJobs_ > 0 || FileJobRunning()) {
        AutoNextTaskTimer.start();
        return;
    }
    if (request_.BatchToPrinter) {
        // Printed as Print prints: the pages laid out and printed with their
        // progress and Stop, and a printer that is missing or fails said,
        // with a PDF file offered; the run goes on however that ends.
        if (!TXTextControl1->document()->isEmpty())
            WithPrintLayout([this] { PrintOrOfferPdf(1, TXTextControl1->PageCount(), 1); });
        TXTextControl1->setFocus();
        stopRequested_ = false;
        documentChanged_ = false;
        ResultsFileExit();
        return;
    }
    // The run appends the results file to the batch results file (and then
    // its contents line) once the window has closed.
    NextTaskButton->hide();
    UpdatingBatchFile->move((TXTextControl1->width() - UpdatingBatchFile->width()) / 2,
                            (TXTextControl1->height() - UpdatingBatchFile->height()) / 2);
    UpdatingBatchFile->show();
    SetSelection(0, 0);
    SendKeysTimer.start();
}

void ResultsForm::SendKeysTimer_Timer() {
    SendKeysTimer.stop();
    if (steppedJobs_ > 0) {
        SendKeysTimer.start();
        return;
    }
    SetDocumentChanged(false);
    UpdatingBatchFile->hide();
    stopRequested_ = false;
    ResultsFileExit();
}

// ---- file ------------------------------------------------------------------------

void ResultsForm::Guard(std::function<void()> then) {
    if (!documentChanged_) {
        then();
        return;
    }
    const int answer = AbortChanges();
    if (answer == 2) return;
    if (answer == 1) {
        then();
        return;
    }
    // A save that fails stops the command, so the edits stay.
    SaveButton_Click([this, then = std::move(then)](bool saved) {
        if (saved || !documentChanged_) then();
    });
}

bool ResultsForm::FileJobRunning() const {
    return runner_ && runner_->Running();
}

void ResultsForm::StopFileJob() {
    if (FileJobRunning()) runner_->RequestStop();
}

bool ResultsForm::StartFileJob(Task work, std::function<void(const TaskResult&)> done) {
    if (FileJobRunning()) return false;
    if (!runner_) runner_ = std::make_unique<TaskRunner>();
    TaskRunner* runner = runner_.get();
    // Held controls lose the keyboard: it goes back where it was (the caret
    // with it) once the job has ended, before what follows the job.
    QPointer<QWidget> focus = focusWidget();
    runner->Start(std::move(work), [this, focus, done = std::move(done)](const TaskResult& end) {
        if (focus && focusWidget() == nullptr) focus->setFocus();
        if (done) done(end);
    });
    // The document is the job's until it has ended.
    runner->DisableWhileRunning({centralWidget(), menuBar()});
    // A quick job shows no progress window.
    QTimer::singleShot(400, runner, [this, runner] {
        if (runner->Running()) runner->ShowProgress(this, QStringLiteral("Results"));
    });
    return true;
}

bool ResultsForm::ReadOnWorker(const std::string& path,
                               std::function<void(ReadEnd, const std::string&)> done) {
    struct Reading {
        ResultsDocumentView::ReadDocument read;
        std::string error;
        bool ok = false;
    };
    auto reading = std::make_shared<Reading>();
    QThread* window = thread();
    const ResultsDocumentView::Preparation preparation = TXTextControl1->DocumentPreparation();
    const bool started = StartFileJob(
        [reading, path, window, preparation](TaskControl& control) {
            control.ReportStatus("Reading " + path);
            reading->ok = ResultsDocumentView::ReadRtfFile(path, preparation, window, reading->read,
                                                           reading->error, &control);
        },
        [this, reading, done = std::move(done)](const TaskResult& end) {
            if (end.End == TaskEnd::Failed) {
                reading->ok = false;
                reading->error = end.Message;
            } else if (!reading->ok && (end.End == TaskEnd::Stopped || reading->error.empty())) {
                done(ReadEnd::Stopped, {});
                return;
            }
            if (!reading->ok) {
                done(ReadEnd::Failed, reading->error);
                return;
            }
            TXTextControl1->AdoptDocument(std::move(reading->read));
            done(ReadEnd::Read, {});
            // Drawn now, with the caption that names it: the layout of the
            // rest of a long document, which follows on this thread, kept the
            // window from drawing what the progress window had covered.
            repaint();
        });
    reading_ = started;
    return started;
}

void ResultsForm::ConnectDocument() {
    editKinds_.clear();
    newestStep_ = -1;
    connect(TXTextControl1->document(), &QTextDocument::contentsChange, this,
            [this](int, int removed, int added) {
                // The zoom and the view rescale the paragraphs' indents: no edit.
                if ((removed != 0 || added != 0) && !TXTextControl1->ChangingItself())
                    SetDocumentChanged(true);
                // What the newest undo step did, for the Undo and Redo captions: added
                // text is input, removed text a deletion, the same count both ways
                // formatting. Undo and redo themselves leave the kinds alone.
                const int newest = TXTextControl1->document()->availableUndoSteps() - 1;
                if (newest != newestStep_ || newest < 0 || static_cast<size_t>(newest) >= editKinds_.size())
                    return;
                if (added > 0 && removed == 0)
                    editKinds_[newest] = EditKind::Input;
                else if (removed > 0 && added == 0)
                    editKinds_[newest] = EditKind::Deletion;
                else if (removed > 0 && removed == added)
                    editKinds_[newest] = EditKind::Formatting;
            });
    connect(TXTextControl1->document(), &QTextDocument::undoCommandAdded, this, [this] {
        const int steps = TXTextControl1->document()->availableUndoSteps();
        editKinds_.resize(static_cast<size_t>(std::max(0, steps - 1)), EditKind::Input);
        editKinds_.push_back(EditKind::Input);
        newestStep_ = steps - 1;
    });
}

void ResultsForm::ResultsFileNew() {
    Guard([this] { NewDocument(); });
}

void ResultsForm::NewDocument() {
    resultsFilePath_.clear();
    resultsFileName_.clear();
    MakeCaption();
    TXTextControl1->clear();
    TXTextControl1->document()->clearUndoRedoStacks();
    TXTextControl1->SetPage(SettingsPage());
    TXTextControl1->document()->clearUndoRedoStacks();
    SetDocumentChanged(false);
    ResizeResultsForm();
}

void ResultsForm::OpenButton_Click() {
    Guard([this] {
        const QString path = QFileDialog::getOpenFileName(this, "Open", PathToQt(Settings().ProjectPath),
                                                          "Results Files (*.rtf)");
        if (!path.isEmpty()) {
            OpenFile(PathFromQt(path), [](bool opened, const std::string& error) {
                if (!opened && !error.empty()) ShowMessage(error, "Error", kStyleError);
            });
        }
        TXTextControl1->setFocus();
    });
}

bool ResultsForm::OpenFile(const std::string& path, std::function<void(bool, const std::string&)> done) {
    // The path becomes the document's only after it loaded, so a failed load
    // can never lead to the old document being saved over that file; a
    // failed or stopped one leaves the view as it was.
    return ReadOnWorker(path, [this, path, done = std::move(done)](ReadEnd end, const std::string& error) {
        if (end == ReadEnd::Read) ShowOpened(path);
        if (done) done(end == ReadEnd::Read, error);
    });
}

void ResultsForm::ShowOpened(const std::string& path) {
    resultsFilePath_ = path;
    const PageSetup file = TXTextControl1->FilePage();
    PageSetup page = SettingsPage();
    int32_t* target[] = {&page.paperWidth, &page.paperHeight, &page.leftMargin,
                         &page.topMargin,  &page.rightMargin, &page.bottomMargin};
    const int32_t given[] = {file.paperWidth, file.paperHeight, file.leftMargin,
                             file.topMargin,  file.rightMargin, file.bottomMargin};
    for (int i = 0; i < 6; ++i)
        if (given[i] > 0) *target[i] = given[i];
    TXTextControl1->SetPage(page);
    TXTextControl1->document()->clearUndoRedoStacks();
    std::string folder;
    SplitPath(path, folder, resultsFileName_);
    MakeCaption();
    SetDocumentChanged(false);
    UpdateResultList();
    ResizeResultsForm();
}

void ResultsForm::ResultsFileOpenPrevious(int k) {
    Guard([this, k] {
        const std::string path = Settings().ResultsList[k];
        OpenFile(path, [path](bool opened, const std::string& error) {
            if (!opened && !error.empty())
                ShowMessage("File " + AsciiUpperCase(path) + " not found.", "Error", kStyleError);
        });
        TXTextControl1->setFocus();
    });
}

void ResultsForm::MergeFile() {
    const QString path = QFileDialog::getOpenFileName(this, "Merge", PathToQt(Settings().ProjectPath),
                                                      "Results Files (*.rtf);;Text (*.txt)");
    if (!path.isEmpty()) MergeFromFile(PathFromQt(path));
    TXTextControl1->setFocus();
}

bool ResultsForm::MergeFromFile(const std::string& path) {
    BusyPointerGuard busy;
    const std::string ending = AsciiUpperCase(path.size() >= 3 ? path.substr(path.size() - 3) : path);
    std::string error;
    if (!TXTextControl1->InsertFile(path, ending == "RTF", error)) return false;
    SetDocumentChanged(true);
    return true;
}

void ResultsForm::SaveButton_Click(std::function<void(bool)> done) {
    if (TXTextControl1->document()->isEmpty()) {
        ShowMessage(std::string(kNothingToSave), "Error", kStyleError);
        if (done) done(false);
        return;
    }
    if (resultsFilePath_.empty()) {
        ResultsFileSaveAs(std::move(done));
        return;
    }
    SaveToFile(resultsFilePath_, std::move(done));
}

bool ResultsForm::SaveToFile(const std::string& path, std::function<void(bool)> done) {
    if (FileJobRunning()) {
        if (done) done(false);
        return false;
    }
    // The worker writes the document's text: the document is the window's.
    std::optional<std::string> text;
    {
        SteppedProgress progress(this, steppedJobs_, QString::fromStdString("Saving " + path));
        text = SteppedRtfText(*TXTextControl1, progress);
    }
    // Stopped: the file stays as it was and nothing is said.
    if (!text) {
        if (done) done(false);
        return false;
    }
    auto rtf = std::make_shared<const std::string>(std::move(*text));
    auto saved = std::make_shared<FileResult>();
    const bool started = StartFileJob(
        [rtf, saved, path](TaskControl& control) {
            control.ReportStatus("Saving " + path);
            *saved = ResultsDocumentView::WriteRtfText(*rtf, path, &control);
        },
        [this, saved, path, done](const TaskResult& end) {
            if (end.End == TaskEnd::Failed) *saved = {false, end.Message};
            if (!saved->Ok) {
                // The document stays marked changed, so no way out loses it;
                // a stopped save leaves the file as it was and says nothing.
                if (!saved->Message.empty()) {
                    ShowMessage("The results could not be saved to " + path + ": " + saved->Message, "Error",
                                kStyleError);
                }
                if (done) done(false);
                return;
            }
            SetDocumentChanged(false);
            if (done) done(true);
        });
    if (!started && done) done(false);
    if (started) reading_ = false;
    return started;
}

void ResultsForm::ResultsFileSaveAs(std::function<void(bool)> done) {
    auto fail = [&done] {
        if (done) done(false);
    };
    if (TXTextControl1->document()->isEmpty()) {
        ShowMessage(std::string(kNothingToSave), "Error", kStyleError);
        return fail();
    }
    QString proposed = PathToQt(JoinPath(Settings().ProjectPath, resultsFileName_));
    const QString chosen = QFileDialog::getSaveFileName(this, "Save As", proposed, "Results Files (*.rtf)");
    if (chosen.isEmpty()) return fail();
    const std::string path = PathFromQt(chosen);
    SaveToFile(path, [this, path, done = std::move(done)](bool saved) {
        if (saved) {
            resultsFilePath_ = path;
            std::string folder;
            SplitPath(path, folder, resultsFileName_);
            if (kind_.Kind == ResultsFileKind::Heading) Settings().HeadingFileName = path;
            if (kind_.Kind == ResultsFileKind::Footnote) Settings().FootnoteFileName = path;
            MakeCaption();
            UpdateResultList();
        }
        if (done) done(saved);
    });
}

void ResultsForm::UpdateResultList() {
    SettingsValues& s = Settings();
    UpdateRecentList(s.ResultsList, resultsFilePath_, s.HistoryLimit > 0 ? s.HistoryLimit : 4);
    UpdateResultsFileMenu();
}

// ---- view ------------------------------------------------------------------------

void ResultsForm::ApplyZoomBox() {
    const std::optional<int> zoom = ZoomFromText(ToCp1252(cboZoom->currentText()));
    if (!zoom) {
        cboZoom->setEditText(QString::number(TXTextControl1->Zoom()) + "%");
        return;
    }
    SettingsValues& s = Settings();
    if (*zoom != TXTextControl1->Zoom()) s.AutoZoomFlag = 0;
    TXTextControl1->SetZoom(*zoom);
    s.ZoomFactor = static_cast<int16_t>(*zoom);
    cboZoom->setEditText(QString::number(*zoom) + "%");
    TXRuler1->update();
}

void ResultsForm::AutoZoom() {
    SettingsValues& s = Settings();
    const PageSetup& page = TXTextControl1->Page();
    // The control's width in twips at the screen's resolution.
    const int widthTwips = TXTextControl1->viewport()->width() * 15;
    s.ZoomFactor = static_cast<int16_t>(std::clamp(
        PageWidthZoom(widthTwips, page.paperWidth, page.leftMargin, page.rightMargin, s.ViewMode != 0), 10,
        400));
    s.AutoZoomFlag = -1;
    TXTextControl1->SetZoom(s.ZoomFactor);
    ShowZoom();
}

void ResultsForm::ResultsViewZoomItem_Click(int i) {
    SettingsValues& s = Settings();
    if (i == 6) {
        AutoZoom();
    } else {
        const int zooms[] = {30, 50, 75, 100, 200};
        s.ZoomFactor = static_cast<int16_t>(zooms[i - 1]);
        s.AutoZoomFlag = 0;
    }
    TXTextControl1->SetZoom(s.ZoomFactor);
    ShowZoom();
    for (int k = 1; k <= 6; ++k)
        ResultsViewZoomItem[k]->setChecked(k == i);
    TXRuler1->update();
}

void ResultsForm::ResultsViewMode_Click() {
    SettingsValues& s = Settings();
    s.ViewMode = s.ViewMode == 0 ? 1 : 0;
    TXTextControl1->SetViewMode(s.ViewMode);
    ResizeResultsForm();
}

void ResultsForm::ToggleParagraphBar() {
    Settings().ParagraphBar = static_cast<int16_t>(~Settings().ParagraphBar);
    ResizeResultsForm();
}

void ResultsForm::ToggleRuler() {
    Settings().Ruler = static_cast<int16_t>(~Settings().Ruler);
    ResizeResultsForm();
}

void ResultsForm::ToggleControlCharacters() {
    TXTextControl1->setFocus();
    Settings().ControlCharacters = static_cast<int16_t>(~Settings().ControlCharacters);
    TXTextControl1->SetControlCharacters(Settings().ControlCharacters != 0);
    TXTextControl1->setFocus();
}

void ResultsForm::ToggleGridLines() {
    Settings().GridLines = static_cast<int16_t>(~Settings().GridLines);
    TXTextControl1->SetGridLines(Settings().GridLines != 0);
}

// ---- print -----------------------------------------------------------------------

void ResultsForm::PrintButton_Click() {
    PrintDocument(false);
}

void ResultsForm::ResultsFilePrint() {
    PrintDocument(true);
}

void ResultsForm::PrintDocument(bool withDialog) {
    if (TXTextControl1->document()->isEmpty()) {
        ShowMessage(std::string(kNothingToPrint), "Error", kStyleError);
        return;
    }
    WithPrintLayout([this, withDialog] {
        const int last = TXTextControl1->PageCount();
        int first = 1;
        int to = last;
        int copies = 1;
        // Without a printer the dialog has nothing to offer: the way out is a PDF file.
        if (withDialog && !PrinterMissing(*printer_)) {
            // The range is asked in the numbers the pages carry.
            const int shift = TXTextControl1->PrintLayout()->FirstPageNumber() - 1;
            QPrintDialog dialog(printer_.get(), this);
            dialog.setMinMax(1 + shift, last + shift);
            dialog.setFromTo(1 + shift, last + shift);
            dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
            if (dialog.exec() != QDialog::Accepted) return;
            if (printer_->printRange() == QPrinter::PageRange) {
                first = printer_->fromPage() - shift;
                to = printer_->toPage() - shift;
            }
            copies = std::max(1, printer_->copyCount());
            printer_->setCopyCount(1);
        }
        PrintOrOfferPdf(first, to, copies);
    });
}

void ResultsForm::PrintOrOfferPdf(int first, int last, int copies) {
    std::string question;
    if (PrinterMissing(*printer_)) {
        question = std::string(kNoPrinterOfferPdf);
    } else {
        FileResult printed;
        {
            SteppedProgress progress(this, steppedJobs_, QStringLiteral("Printing the pages"));
            if ((last - first + 1) * copies > kQuickSheets) progress.ShowNow();
            printed = TXTextControl1->PrintPages(*printer_, first, last, copies, [&](int done, int total) {
                return progress.Report(done, total);
            });
        }
        // Stopped: the print was cancelled and nothing is said.
        if (printed || printed.Message.empty()) return;
        const QString name =
            printer_->printerName().isEmpty() ? printer_->outputFileName() : printer_->printerName();
        question = PrintFailedOfferPdf(ToCp1252(name), printed.Message);
    }
    if (ShowMessage(question, "Print", kStyleYesNo) != kAnswerYes) return;
    // Offered beside the document, under its name.
    std::string folder, name;
    SplitPath(resultsFilePath_, folder, name);
    QString suggested;
    if (!resultsFileName_.empty())
        suggested = folder.empty() ? FromCp1252(resultsFileName_ + ".pdf")
                                   : PathToQt(JoinPath(folder, name + ".pdf"));
    const QString file = ChoosePdfFile(this, suggested);
    if (file.isEmpty()) return;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(file);
    FileResult written;
    {
        SteppedProgress progress(this, steppedJobs_, QStringLiteral("Printing the pages"));
        if ((last - first + 1) * copies > kQuickSheets) progress.ShowNow();
        written = TXTextControl1->PrintPages(
            pdf, first, last, copies, [&](int done, int total) { return progress.Report(done, total); });
    }
    if (!written && !written.Message.empty())
        ShowMessage(PrintFailedMessage(ToCp1252(pdf.outputFileName()), written.Message), "Print",
                    kStyleError);
}

void ResultsForm::WithPrintLayout(std::function<void()> then) {
    if (TXTextControl1->PrintLayoutKept()) {
        then();
        return;
    }
    if (FileJobRunning()) return;
    // Laid out here, a step at a time, with the window's events let through
    // between the steps: a layout made on another thread would keep that
    // thread's fonts, which go with it.
    const quint64 revision = TXTextControl1->PrintRevision();
    std::shared_ptr<const PagedLayout> layout;
    {
        SteppedProgress progress(this, steppedJobs_, QStringLiteral("Laying out the pages"));
        if (TXTextControl1->document()->characterCount() > kQuickLayout) progress.ShowNow();
        // The pages are laid out on a copy of the document, which is read
        // on a worker (a copy made here took half a minute of a long
        // document): from the file it was read from while it is unchanged,
        // else from its RTF text.
        struct Copying {
            std::string path;
            std::string rtf;
            ResultsDocumentView::ReadDocument read;
            std::string error;
            bool ok = false;
            StopControl stop;
            // Set last by the worker: what it wrote is the window's to read
            // once this is seen (the thread's end is waited for through Qt,
            // whose own synchronisation the thread checker does not see).
            std::atomic<bool> done{false};
        } copying;
        copying.path = TXTextControl1->UnchangedSource();
        if (copying.path.empty()) {
            // The text is made here, a paragraph at a time.
            std::optional<std::string> text = SteppedRtfText(*TXTextControl1, progress);
            if (!text) return;
            copying.rtf = std::move(*text);
        }
        const ResultsDocumentView::Preparation preparation = TXTextControl1->DocumentPreparation();
        const QTextOption::WrapMode wrap = TXTextControl1->wordWrapMode();
        QThread* window = thread();
        const PageSetup page = TXTextControl1->Page();
        std::unique_ptr<QThread> worker(QThread::create([&copying, preparation, wrap, window, page] {
            QTextDocument* read = nullptr;
            QThread* here = QThread::currentThread();
            copying.ok = copying.path.empty()
                             ? ResultsDocumentView::ReadRtfText(copying.rtf, preparation, here, copying.read,
                                                                copying.error, &copying.stop)
                             : ResultsDocumentView::ReadRtfFile(copying.path, preparation, here, copying.read,
                                                                copying.error, &copying.stop);
            if (copying.ok) read = copying.read.Document.get();
            if (read != nullptr) {
                // (Not after a stop: the copy is dropped.)
                if (!copying.stop.StopRequested()) {
                    ApplyTextFlow(*read, wrap);
                    // The paragraphs at the layout's scale (a second of a
                    // long document, spared the window).
                    ScaleParagraphs(*read, PagedLayout::ParagraphScale(*read, page));
                }
                read->moveToThread(window);
            }
            copying.done.store(true, std::memory_order_release);
        }));
        worker->start();
        // The window's events go on while the worker reads; Stop ends the
        // wait once the reading has seen it.
        while (!worker->wait(QDeadlineTimer(20)))
            if (!progress.Report(0, 1)) copying.stop.RequestStop();
        while (!copying.done.load(std::memory_order_acquire))
            QThread::yieldCurrentThread();
        if (!copying.ok || copying.stop.StopRequested() || !progress.Report(0, 1)) {
            if (!copying.ok && !copying.error.empty() && !copying.stop.StopRequested())
                ShowMessage(copying.error, "Results", kStyleError);
            return;
        }
        layout =
            std::make_shared<PagedLayout>(std::move(copying.read.Document), TXTextControl1->Page(),
                                          [&](int done, int total) { return progress.Report(done, total); });
    }
    if (layout->Stopped()) return;
    if (TXTextControl1->KeepPrintLayout(layout, revision)) then();
}

void ResultsForm::ResultsFilePrintPreview() {
    TXTextControl1->setFocus();
    WithPrintLayout([this] {
        PrintPreview preview(TXTextControl1, this);
        preview.exec();
        TXTextControl1->setFocus();
    });
}

void ResultsForm::ResultsFilePrintSetUp() {
    ChoosePrinter(this, *printer_);
    ResizeResultsForm();
}

// ---- edit, insert, format -----------------------------------------------------------

void ResultsForm::ResultsEditMain_Click() {
    QTextDocument* doc = TXTextControl1->document();
    ResultsEditUndo->setEnabled(doc->isUndoAvailable());
    ResultsEditRedo->setEnabled(doc->isRedoAvailable());
    // The kinds of the steps as they were recorded; a step recorded before
    // the window knew (a loaded document has none) reads as input.
    const int undo = doc->availableUndoSteps();
    const bool redo = doc->isRedoAvailable();
    auto kindOf = [this](int step) {
        return step >= 0 && static_cast<size_t>(step) < editKinds_.size() ? editKinds_[step]
                                                                          : EditKind::Input;
    };
    ResultsEditUndo->setText(FromCp1252(UndoCaption(undo > 0 ? kindOf(undo - 1) : EditKind::None)));
    ResultsEditRedo->setText(FromCp1252(RedoCaption(redo ? kindOf(undo) : EditKind::None)));
}

void ResultsForm::ResultsFind_Click() {
    SharedSearchState().SharedFlag = 0;
    {
        FindReplaceDialog find(TXTextControl1, false, this);
        find.exec();
    }
    if (SharedSearchState().SwitchToReplace)
        ResultsReplace_Click();
    else
        TXTextControl1->setFocus();
}

void ResultsForm::ResultsReplace_Click() {
    FindReplaceDialog replace(TXTextControl1, true, this);
    SharedSearchState().SharedFlag = 0;
    replace.exec();
}

void ResultsForm::ResultsGoTo_Click() {
    const auto ask = [this](int first, int last) {
        GoToPageDialog dialog(first, last, this);
        if (dialog.exec() != QDialog::Accepted) return;
        GoToPage(dialog.Page());
    };
    // A results document whose pages as printed are not kept (an edit
    // drops them) offers the pages its page marks number: laying all the
    // pages out again took minutes of a long document after each key.
    if (!TXTextControl1->PrintLayoutKept()) {
        int position = 0;
        const int first = FirstPageMark(*TXTextControl1->document(), position);
        const int last = first > 0 ? LastPageMark(*TXTextControl1->document()) : 0;
        if (first > 0 && last >= first) {
            ask(first, last);
            return;
        }
    }
    WithPrintLayout([this, ask] {
        const std::shared_ptr<const PagedLayout> layout = TXTextControl1->PrintLayout();
        const int first = layout->FirstPageNumber();
        ask(first, first + layout->PageCount() - 1);
    });
}

void ResultsForm::GoToPage(int page) {
    if (page < 1) return;
    // The view lays the document out down to the page (a step at a time,
    // with its progress and Stop when that takes a while), once the page is
    // found: as printed, the results writer marks each page's number with a
    // bookmark, which is looked for a part of the document at a time; the
    // page starts at the page break before it.
    bool reached = true;
    int start = 0;
    {
        SteppedProgress progress(this, steppedJobs_, QStringLiteral("Laying out the pages"));
        const auto report = [&](int done, int total) { return progress.Report(done, total); };
        // A long document still to be laid out shows the progress at once:
        // the search and the layout after it take a while.
        if (TXTextControl1->document()->characterCount() - TXTextControl1->LaidOut() > kQuickLayout &&
            !TXTextControl1->LayingOutAgain())
            progress.ShowNow();
        start = PrintedPageStart(*TXTextControl1->document(), page, report);
        if (start == kBookmarkSearchStopped) return;
        if (start < 0 && page == 1) start = 0;
        if (start < 0) {
            // A document without the mark: the first position the layout
            // puts on the page (numbered as printed).
            const std::shared_ptr<const PagedLayout> layout = TXTextControl1->PrintLayout();
            const int sheet = page - layout->FirstPageNumber() + 1;
            int low = 0;
            int high = TXTextControl1->document()->characterCount() - 1;
            while (low < high) {
                const int mid = low + (high - low) / 2;
                if (layout->PageAt(mid) >= sheet)
                    high = mid;
                else
                    low = mid + 1;
            }
            start = sheet <= 1 ? 0 : low;
        }
        // Far below where the layout has come while it lays out again what
        // keys or a zoom left, the view goes to the page at once, and the
        // caret once the layout has come there.
        int marked = 0;
        const int firstMark = FirstPageMark(*TXTextControl1->document(), marked);
        if (TXTextControl1->MoveWhenLaidOut(start, page - std::max(1, firstMark), true)) {
            TXTextControl1->setFocus();
            return;
        }
        // A long layout shows its progress at once.
        if (TXTextControl1->ToLayOut(start) > kQuickLayout) progress.ShowNow();
        reached = TXTextControl1->LayOutTo(start, report);
    }
    if (!reached) return;
    SetSelection(start, 0);
    TXTextControl1->ShowPageOf(start);
    TXTextControl1->setFocus();
}

void ResultsForm::SetSelection(int start, int length) {
    QTextCursor cursor = TXTextControl1->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    TXTextControl1->setTextCursor(cursor);
}

void ResultsForm::SelectAll() {
    TXTextControl1->setFocus();
    TXTextControl1->selectAll();
}

void ResultsForm::InsertTable() {
    TableDialog dialog(TXTextControl1, this);
    dialog.exec();
}

void ResultsForm::FormatColorProc(int kind) {
    QTextCursor cursor = TXTextControl1->textCursor();
    // A selection of more than one colour starts the dialog at black.
    std::optional<QColor> current;
    bool mixed = false;
    const int from = cursor.selectionStart();
    const int to = std::max(cursor.selectionEnd(), from + 1);
    for (int p = from + 1; p <= to; ++p) {
        QTextCursor probe(TXTextControl1->document());
        probe.setPosition(p);
        const QTextCharFormat f = probe.charFormat();
        const QColor c = kind == 1 ? f.foreground().color() : f.background().color();
        if (current && *current != c) mixed = true;
        current = c;
    }
    const QColor start = mixed || !current ? QColor(Qt::black) : *current;
    const QColor chosen = QColorDialog::getColor(start, this);
    if (!chosen.isValid()) return;
    if (!mixed && current && chosen == *current) return;
    QTextCharFormat f;
    if (kind == 1)
        f.setForeground(chosen);
    else
        f.setBackground(chosen);
    TXTextControl1->mergeCurrentCharFormat(f);
}

void ResultsForm::ResultsFormat_Click() {
    ResultsFormatImage->setEnabled(CurrentPicture(TXTextControl1->textCursor()).has_value());
    ResultsFormatTable->setEnabled(TXTextControl1->textCursor().currentTable() != nullptr);
}

void ResultsForm::FormatCharacter() {
    CharacterDialog dialog(TXTextControl1, this);
    dialog.exec();
    TXTextControl1->setFocus();
}

void ResultsForm::FormatParagraph() {
    ParagraphDialog dialog(TXTextControl1, this);
    dialog.exec();
    TXTextControl1->setFocus();
}

void ResultsForm::FormatParagraphFrames() {
    FramesDialog dialog(TXTextControl1, this);
    dialog.exec();
    TXTextControl1->setFocus();
}

void ResultsForm::FormatTable() {
    if (!TXTextControl1->textCursor().currentTable()) return;
    TableAttributesDialog dialog(TXTextControl1, this);
    dialog.exec();
    TXTextControl1->setFocus();
}

void ResultsForm::FormatImage() {
    const std::optional<int> picture = CurrentPicture(TXTextControl1->textCursor());
    if (!picture) return;
    ImageDialog dialog(TXTextControl1, *picture, this);
    dialog.exec();
    TXTextControl1->setFocus();
}

bool ResultsForm::InsertFixedImageFile(const QString& path) {
    return InsertFixedPicture(
        [this, &path] { return InsertImageFromFile(true, TXTextControl1, path, 0, 0); });
}

bool ResultsForm::InsertFixedPicture(const std::function<bool()>& insertAtCaret) {
    // A floating picture at the left of the paragraph 1000 twips below the
    // top of the visible part, the text flowing beside it.
    const int below = static_cast<int>(1000 / 15.0 * TXTextControl1->Zoom() / 100.0);
    QTextCursor place = TXTextControl1->cursorForPosition(QPoint(0, below));
    place.movePosition(QTextCursor::StartOfBlock);
    if (place.currentTable()) place.setPosition(place.currentTable()->firstPosition() - 1);
    TXTextControl1->setTextCursor(place);
    const int before = TXTextControl1->document()->characterCount();
    // One undo step takes the picture away again.
    QTextCursor step(TXTextControl1->document());
    step.beginEditBlock();
    const bool inserted = insertAtCaret();
    if (!inserted || TXTextControl1->document()->characterCount() != before + 1) {
        step.endEditBlock();
        return inserted;
    }
    const int at = TXTextControl1->textCursor().position() - 1;
    std::optional<PictureAttributes> attributes = PictureAttributesAt(*TXTextControl1->document(), at);
    int moved = at;
    if (attributes) {
        attributes->flow = PictureFlow::FloatLeft;
        attributes->distance = {0, 0, 144, 72};
        moved = SetPictureAttributes(*TXTextControl1->document(), at, *attributes);
    }
    step.endEditBlock();
    QTextCursor cursor(TXTextControl1->document());
    cursor.setPosition(moved + 1);
    TXTextControl1->setTextCursor(cursor);
    return true;
}

void ResultsForm::InsertObject(bool asCharacter) {
    QString error;
    const auto insert = [this, &error] { return InsertImageObject(true, TXTextControl1, 0, 0, error); };
    const bool inserted = asCharacter ? insert() : InsertFixedPicture(insert);
    if (!inserted) ShowMessage(ToCp1252(error), "Insert Object", kStyleInformation);
    TXTextControl1->setFocus();
}

void ResultsForm::PageSetup_Click() {
    const PageSetup before = TXTextControl1->Page();
    PageSetupDialog dialog(TXTextControl1, this);
    dialog.exec();
    // The page set-up is saved with the document.
    if (!(TXTextControl1->Page() == before)) SetDocumentChanged(true);
    ResizeResultsForm();
}

bool ShowResultsWindow(const ResultsWindowRequest& request, QWidget* analysisWindow) {
    ResultsForm form(request, nullptr);
    form.SetPlacementOwner(analysisWindow);
    form.setWindowModality(Qt::ApplicationModal);
    if (analysisWindow) {
        // Kept above the analysis window by the window manager, in its place.
        form.winId();
        if (QWindow* owner = analysisWindow->window()->windowHandle())
            form.windowHandle()->setTransientParent(owner);
        if (analysisWindow->isMaximized())
            form.setWindowState(Qt::WindowMaximized);
        else
            form.setGeometry(analysisWindow->geometry());
    }
    return form.Exec();
}
