/*
 * Runs the procedure editor window: the text, the variable list, the floating detail panel, the
 * menus and the hand-over of a run to a worker thread. When the caret reaches another line,
 * AnalysisText_PosChange looks up the study named there, reads its codebook into the shared
 * Codebook() tables and fills the list. Panel edits go back to those tables, and
 * WriteChangedCodebook puts them into the file. RunButton_Click saves first, then starts a
 * RunController whose calls return through QtRunFrontEnd until RunFinished restores the window.
 * The flags running_, ignorePositionChange_ and procedureFileChanged_ gate commands, signals and
 * the save question.
 */
#include "analysis/window/forms/AnalysisForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/window/AnalysisLayout.h"
#include "analysis/window/AnalysisMenus.h"
#include "analysis/window/OptionsLine.h"
#include "analysis/window/ProcedureEditing.h"
#include "analysis/window/Topline.h"
#include "analysis/window/VariableDetail.h"
#include "analysis/window/WindowFiles.h"
#include "analysis/window/forms/OptionsDialog.h"
#include "analysis/window/forms/PrintProcedures.h"
#include "analysis/window/forms/RunDialog.h"
#include "analysis/window/forms/SearchDialogs.h"
#include "analysis/window/forms/SystemFonts.h"
#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/TextHelpers.h"
#include "document/QtText.h"
#include "document/RtfReader.h"
#include "forms/AboutBox.h"
#include "forms/HelpTopics.h"
#include "forms/HelpWindow.h"
#include "forms/Printers.h"
#include "forms/ProgramIcon.h"
#include "forms/QtPlatform.h"
#include "forms/TaskRunner.h"
#include "forms/WindowDoors.h"
#include "forms/WindowHelp.h"
#include "forms/WindowPlacement.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

// A twip is 1/1440 inch, so 15 of them make one pixel at 96 dpi. Settings and
// ComputeAnalysisLayout count in twips, the widgets in pixels.
constexpr int kTwipsPerPixel = 15;

// Integer division drops the remainder towards zero: Px(200) is 13, and Px(-300) is -20.
int Px(int twips) {
    return twips / kTwipsPerPixel;
}

// The rest of the program keeps text as Cp1252 bytes. Text goes to the widgets through here and
// comes back through ToCp1252.
QString Q(const std::string& text) {
    return FromCp1252(text);
}

// The button is made without a parent. The toolbar layout it is added to gives it one, and with it
// an owner.
QToolButton* ToolButton(QStyle::StandardPixmap icon, const char* name, const char* tip) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(QApplication::style()->standardIcon(icon));
    b->setToolTip(QString::fromLatin1(tip));
    b->setAutoRaise(true);
    b->setIconSize(QSize(20, 20));
    return b;
}

// One value for each toolbar picture that DrawnIcon can draw. Open and Save have none because they
// keep the style's own icons.
enum class Glyph { Print, Cut, Copy, Paste, Find, Help };

// Toolbar pictures for desktops whose icon theme has none: drawn at twice
// the size so that they stay sharp on high-density screens.
QIcon DrawnIcon(Glyph glyph) {
    QPixmap pixmap(40, 40);
    // A new pixmap holds undefined pixels, so it has to be cleared before shapes with gaps between
    // them are drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates run from 0 to 20, the icon size that ToolButton sets, whatever the
    // pixmap's real size.
    p.scale(2, 2);
    const QColor ink(0x3b, 0x47, 0x55);
    const QColor paper(Qt::white);
    const QColor shade(0xd5, 0xdc, 0xe4);
    const QColor accent(0x2b, 0x6c, 0xb0);
    p.setPen(QPen(ink, 1.2));
    // Draws a sheet of paper with grey lines of writing, the first 2.5 below its top edge and the
    // others 2.2 apart. A page with its top at 11 and two lines gets them at 13.5 and 15.7. The
    // border uses the pen in force at the call, and the ink pen is set again at the end because
    // the shapes drawn next rely on it.
    const auto ruled = [&](const QRectF& page, int lines) {
        p.setBrush(paper);
        p.drawRect(page);
        p.setPen(QPen(QColor(0x8a, 0x96, 0xa3), 0.9));
        for (int i = 0; i < lines; ++i) {
            const double y = page.top() + 2.5 + 2.2 * i;
            p.drawLine(QPointF(page.left() + 1.8, y), QPointF(page.right() - 1.8, y));
        }
        p.setPen(QPen(ink, 1.2));
    };
    switch (glyph) {
    case Glyph::Print:
        ruled(QRectF(5.5, 1.5, 9, 6), 0);
        p.setBrush(shade);
        p.drawRoundedRect(QRectF(2, 6.5, 16, 7.5), 1.5, 1.5);
        // Later shapes cover earlier ones: the printer's body hides the foot of the first sheet,
        // and this second sheet lies over the body as if coming out of it.
        ruled(QRectF(5.5, 11, 9, 7.5), 2);
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(15.5, 9), 0.9, 0.9);
        break;
    case Glyph::Cut:
        p.setPen(QPen(ink, 1.4));
        p.drawLine(QPointF(7.6, 12.6), QPointF(13.5, 2));
        p.drawLine(QPointF(12.4, 12.6), QPointF(6.5, 2));
        p.setPen(QPen(accent, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(6.2, 15.2), 2.6, 2.6);
        p.drawEllipse(QPointF(13.8, 15.2), 2.6, 2.6);
        break;
    case Glyph::Copy:
        ruled(QRectF(2.5, 2, 9.5, 11.5), 3);
        // Drawn second, so the front sheet covers the corner of the one behind it.
        ruled(QRectF(8, 6.5, 9.5, 11.5), 4);
        break;
    case Glyph::Paste:
        p.setBrush(QColor(0xc8, 0x9b, 0x62));
        p.drawRoundedRect(QRectF(3, 3, 14, 15.5), 1.5, 1.5);
        ruled(QRectF(5.5, 6, 9, 10.5), 4);
        p.setBrush(shade);
        p.drawRoundedRect(QRectF(7, 1.5, 6, 3), 1, 1);
        break;
    case Glyph::Find:
        p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 12), QPointF(17, 17));
        p.setPen(QPen(ink, 1.4));
        p.setBrush(QColor(0xe3, 0xf0, 0xfb));
        p.drawEllipse(QPointF(8.3, 8.3), 5.3, 5.3);
        break;
    case Glyph::Help: {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QPointF(10, 10), 8.5, 8.5);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(13);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
    // The painter has to let go of the pixmap before the pixmap is changed and copied into the
    // icon.
    p.end();
    // With a ratio of 2 the 40 pixels count as 20 logical ones, so the icon fills its place
    // exactly instead of being taken for one of double size.
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// The desktop theme's picture when it has one, else a drawn one.
QIcon ThemeIcon(const char* name, Glyph glyph) {
    const QString themeName = QString::fromLatin1(name);
    return QIcon::hasThemeIcon(themeName) ? QIcon::fromTheme(themeName) : DrawnIcon(glyph);
}

QFrame* Separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The run's calls from the worker thread, each handed to the window's thread.
class QtRunFrontEnd final : public RunFrontEnd {
public:
    // The form owns this object through frontEnd_, so form_ is valid as long as the front end
    // itself is. The guard is for work that is still queued when both are gone.
    explicit QtRunFrontEnd(AnalysisForm* form) : form_(form), guard_(form) {}

    // Entering and leaving the run state needs nothing here: RunButton_Click and RunFinished call
    // SetRunState themselves, on the window's thread.
    void EnterRunState() override {}
    void LeaveRunState() override {}
    void ShowPleaseWait(bool shown) override {
        // The caller does not wait, so the value is captured by copy. A reference could be dead by
        // the time the window's thread gets to it.
        Post([this, shown] { form_->RunPleaseWait(shown); });
    }
    void Status(const std::string& caption) override {
        Post([this, caption] { form_->RunStatus(caption); });
    }
    void Progress(const RunProgress& progress) override {
        // Called at once on the calling thread, unlike the tooltip below, so a watcher must not
        // touch widgets directly.
        if (form_->RunProgressWatch) form_->RunProgressWatch(progress);
        // A count of zero leaves the tooltip with its last text instead of showing "0 records".
        if (progress.RecordsRead == 0) return;
        const std::string text = std::to_string(progress.RecordsRead) + " records";
        Post([this, text] { form_->Progress->setToolTip(QString::fromStdString(text)); });
    }
    int Message(const std::string& text, const std::string& title, int style) override {
        // Message boxes are shown on the window's thread while this one waits.
        return ShowMessage(text, title, style);
    }
    void SelectText(int64_t start, int64_t end) override {
        RunOnUiThread([&] { form_->RunSelectText(start, end); });
    }
    bool ShowResults(const ShownResults& results) override {
        bool goOn = true;
        // Capturing by reference and returning goOn both depend on RunOnUiThread coming back only
        // after the work is done. The run therefore stands still until the window has answered.
        RunOnUiThread([&] { goOn = form_->RunShowResults(results); });
        return goOn;
    }
    void ShowPrediction(int window) override {
        RunOnUiThread([&] { form_->RunShowPrediction(window); });
    }
    bool LoadProcedureFile(const std::string& path, std::string& text) override {
        bool ok = false;
        RunOnUiThread([&] { ok = form_->RunLoadChainFile(path, text); });
        return ok;
    }
    void PlaceCaret(int64_t position) override {
        Post([this, position] { form_->RunPlaceCaret(position); });
    }

private:
    // Later on the window's thread, unless the window is gone by then.
    void Post(std::function<void()> work) {
        // The guard is tested when the work runs, on the window's thread, not when it is queued.
        // The window may close in between, and then the work, which uses this front end and the
        // form, is dropped.
        PostToUiThread([guard = guard_, work = std::move(work)] {
            if (guard) work();
        });
    }
    AnalysisForm* form_;
    // Turns null by itself when the form is destroyed, which the raw pointer beside it cannot do.
    QPointer<AnalysisForm> guard_;
};

ProcedureEditor::ProcedureEditor(AnalysisForm* form) : form_(form) {
    setObjectName(QStringLiteral("AnalysisText"));
    setAcceptRichText(false);
    // Lines wrap at the width of the pane, so a horizontal scroll bar would have nothing to scroll
    // and is switched off.
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Takes over the keys that need the form: Ctrl+X, C and V go through the form's own commands,
// which remember the pane the text was copied from, and Ctrl or Alt with Up or Down jumps between
// procedures. The modifiers must match exactly, so Ctrl+Shift+X still reaches QTextEdit. The
// keypad flag is masked out because some platforms set it for arrow keys.
void ProcedureEditor::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (mods == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_X:
            form_->CutButton_Click();
            return;
        case Qt::Key_C:
            form_->CopyButton_Click();
            return;
        case Qt::Key_V:
            form_->PasteButton_Click();
            return;
        default:
            break;
        }
    }
    if ((mods == Qt::ControlModifier || mods == Qt::AltModifier) &&
        (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        if (event->key() == Qt::Key_Down)
            form_->NextProc();
        else
            form_->PrevProc();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ProcedureEditor::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class goes first so that the double click has placed the cursor and selected the
    // word. The names selected in the list are then inserted in front of that word; with none
    // selected this stays an ordinary double click.
    QTextEdit::mouseDoubleClickEvent(event);
    form_->InsertSelectedVariables();
}

void ProcedureEditor::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    // A right click in the text drops the selection in the variable list, so the next double click
    // inserts nothing.
    if (event->button() == Qt::RightButton) form_->VariableNames->clearSelection();
}

void ProcedureEditor::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    // The pane numbers are those of PaneWidget. The number outlives the focus, so a toolbar button
    // that takes the focus still knows which pane to work on.
    form_->focusPane_ = 1;
}

// Reached by drops and by QTextEdit's own paste. Ctrl+V and the Paste command go through PasteInto
// instead.
void ProcedureEditor::insertFromMimeData(const QMimeData* source) {
    // Text only: the procedure text is plain.
    if (source->hasText()) insertPlainText(source->text());
}

// The three Build calls depend on their order: the work area puts the finished toolbar into its
// column, and the menus connect to the editor made with the work area. The settings are applied
// after them because they act on the widgets and actions just made.
AnalysisForm::AnalysisForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("AnalysisForm"));
    setWindowIcon(ProgramIcon());
    frontEnd_ = std::make_unique<QtRunFrontEnd>(this);
    runner_ = new TaskRunner(this);
    SelectDefaultPrinter(BatchPrinter);
    BuildToolbar();
    BuildWorkArea();
    BuildMenus();

    // Load: the variable list empty, the detail panel hidden whatever the
    // setting held, the recent files in the File menu.
    SettingsValues& s = Settings();
    s.ShowDetail = 0;
    showDetail_ = false;
    AnalysisViewShowVariables->setChecked(s.ShowVariables != 0);
    AnalysisViewShowDetail->setChecked(false);
    LayoutDetailPanel();
    CurrentProc->setText(Q(ProcedureCaption(1)));
    // A small stored indent is replaced in the settings themselves, so the value in use is also
    // the one written with them later.
    if (s.HangingIndent < 100)
        s.HangingIndent = static_cast<int16_t>(EffectiveHangingIndent(s.HangingIndent));
    ApplyFontSettings();
    // Must be set before the window is first laid out, since ResizeAnalysisForm divides the width
    // by it.
    listRatio_ = kDefaultListRatio;
    ApplyControlCharacters();
    UpdateAnalysisFileMenu();
    MakeCaption();
    ApplyEditorFormat();
    resize(900, 620);
    // Whatever the building above set off, the window starts with an unchanged text and with its
    // signals taken seriously.
    procedureFileChanged_ = false;
    ignorePositionChange_ = false;
}

AnalysisForm::~AnalysisForm() {
    // The run ends before the controller and the front end it uses.
    runner_->RequestStop();
    // C++ destroys the members before QObject deletes its children, so controller_ and frontEnd_
    // would go before runner_. Without this wait the worker could still be calling into them.
    runner_->Wait();
}

void AnalysisForm::BuildToolbar() {
    ToolBarPanel = new QWidget;
    ToolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
    OpenButton = ToolButton(QStyle::SP_DialogOpenButton, "OpenButton", " Open ");
    SaveButton = ToolButton(QStyle::SP_DialogSaveButton, "SaveButton", " Save ");
    PrintButton = ToolButton(QStyle::SP_FileDialogDetailedView, "PrintButton", " Print ");
    CutButton = ToolButton(QStyle::SP_DialogDiscardButton, "CutButton", " Cut ");
    CopyButton = ToolButton(QStyle::SP_FileDialogNewFolder, "CopyButton", " Copy ");
    PasteButton = ToolButton(QStyle::SP_DialogApplyButton, "PasteButton", " Paste ");
    FindButton = ToolButton(QStyle::SP_FileDialogContentsView, "FindButton", " Find ");
    HelpButton = ToolButton(QStyle::SP_DialogHelpButton, "HelpButton", " Help ");
    // These six replace the style icons given above with the desktop theme's picture or a drawn
    // one.
    PrintButton->setIcon(ThemeIcon("document-print", Glyph::Print));
    CutButton->setIcon(ThemeIcon("edit-cut", Glyph::Cut));
    CopyButton->setIcon(ThemeIcon("edit-copy", Glyph::Copy));
    PasteButton->setIcon(ThemeIcon("edit-paste", Glyph::Paste));
    FindButton->setIcon(ThemeIcon("edit-find", Glyph::Find));
    HelpButton->setIcon(ThemeIcon("help-contents", Glyph::Help));
    RunButton = new QPushButton(QStringLiteral("&Run"));
    RunButton->setObjectName(QStringLiteral("RunButton"));
    RunButton->setToolTip(QStringLiteral(" Run Procedures  <Alt R> "));
    Progress = new QLabel;
    Progress->setObjectName(QStringLiteral("Progress"));
    CurrentProc = new QLabel;
    CurrentProc->setObjectName(QStringLiteral("CurrentProc"));
    CurrentStudy = new QLabel;
    CurrentStudy->setObjectName(QStringLiteral("CurrentStudy"));
    CurrentStudy->setAlignment(Qt::AlignCenter);
    QFont bold = CurrentStudy->font();
    bold.setBold(true);
    CurrentStudy->setFont(bold);

    // The layout hands the parentless buttons and labels to ToolBarPanel, which deletes them along
    // with itself.
    auto* bar = new QHBoxLayout(ToolBarPanel);
    bar->setContentsMargins(8, 3, 8, 3);
    bar->setSpacing(3);
    bar->addWidget(OpenButton);
    bar->addWidget(SaveButton);
    bar->addWidget(Separator());
    bar->addWidget(PrintButton);
    bar->addWidget(Separator());
    bar->addWidget(CutButton);
    bar->addWidget(CopyButton);
    bar->addWidget(PasteButton);
    bar->addWidget(Separator());
    bar->addWidget(FindButton);
    bar->addWidget(Separator());
    bar->addWidget(HelpButton);
    bar->addSpacing(12);
    bar->addWidget(RunButton);
    bar->addSpacing(12);
    bar->addWidget(Progress);
    // The stretch takes the spare width and so pushes the procedure and study captions to the
    // right, above the variable list.
    bar->addStretch(1);
    bar->addWidget(CurrentProc);
    bar->addSpacing(12);
    bar->addWidget(CurrentStudy);

    connect(OpenButton, &QToolButton::clicked, this, &AnalysisForm::OpenButton_Click);
    connect(SaveButton, &QToolButton::clicked, this, &AnalysisForm::SaveButton_Click);
    connect(PrintButton, &QToolButton::clicked, this, &AnalysisForm::PrintButton_Click);
    connect(CutButton, &QToolButton::clicked, this, &AnalysisForm::CutButton_Click);
    connect(CopyButton, &QToolButton::clicked, this, &AnalysisForm::CopyButton_Click);
    connect(PasteButton, &QToolButton::clicked, this, &AnalysisForm::PasteButton_Click);
    connect(FindButton, &QToolButton::clicked, this, [this] {
        AnalysisText->setFocus();
        AnalysisFind_Click();
    });
    connect(HelpButton, &QToolButton::clicked, this, [] { ShowHelpContext(kAnalysisWindowHelp); });
    SetWindowHelp(this, kAnalysisWindowHelp);
    connect(RunButton, &QPushButton::clicked, this, &AnalysisForm::RunButton_Click);
}

void AnalysisForm::BuildWorkArea() {
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ToolBarPanel);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    workArea_ = new QWidget;
    workArea_->setObjectName(QStringLiteral("WorkArea"));
    // The work area has no layout of its own: its children are placed by hand in
    // ResizeAnalysisForm, so its resize events have to be caught by eventFilter.
    workArea_->installEventFilter(this);
    column->addWidget(workArea_, 1);
    setCentralWidget(central);

    AnalysisText = new ProcedureEditor(this);
    // The editor's constructor takes the form but does not make it the parent, so the editor is
    // put into the work area here. Changing the parent hides a widget, hence the show() that
    // follows.
    AnalysisText->setParent(workArea_);
    AnalysisText->show();
    connect(AnalysisText, &QTextEdit::textChanged, this, [this] {
        // While ignorePositionChange_ is set, changes made by the program do not count as the
        // user's. Code that edits for the user in that state has to set procedureFileChanged_
        // itself, as the Replace callbacks do.
        if (!ignorePositionChange_) procedureFileChanged_ = true;
    });
    // Fires on every caret move; without force the handler goes on only when the caret has reached
    // another line.
    connect(AnalysisText, &QTextEdit::cursorPositionChanged, this, [this] { AnalysisText_PosChange(false); });
    // What each undo step did, for the Edit menu's captions.
    QTextDocument* document = AnalysisText->document();
    connect(document, &QTextDocument::undoCommandAdded, this, [this] { editHistory_.StepAdded(); });
    connect(document, &QTextDocument::contentsChange, this, [this, document](int, int removed, int added) {
        editHistory_.ContentsChanged(removed, added, document->availableUndoSteps(),
                                     document->isUndoAvailable(), document->isRedoAvailable());
    });

    VariableNames = new QListWidget(workArea_);
    VariableNames->setObjectName(QStringLiteral("VariableNames"));
    VariableNames->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VariableNames->installEventFilter(this);
    connect(VariableNames, &QListWidget::itemClicked, this, [this](QListWidgetItem*) {
        // A Ctrl+click can take away the last selected name. The panel then keeps showing the
        // variable it had.
        if (VariableNames->selectedItems().isEmpty()) return;
        // List rows count from 0, the codebook's variables from 1.
        ShowVariableDetail(VariableNames->currentRow() + 1);
    });
    connect(VariableNames, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
        ShowVariableDetail(VariableNames->currentRow() + 1);
        // A double click opens the panel when it is hidden but does not close an open one, which a
        // plain toggle would do.
        if (!showDetail_) ToggleVariableDetail();
    });

    VariableWidthControl = new QWidget(workArea_);
    VariableWidthControl->setObjectName(QStringLiteral("VariableWidthControl"));
    VariableWidthControl->setCursor(Qt::SizeHorCursor);
    VariableWidthControl->setToolTip(QStringLiteral(" Adjust Width Of Variable Names "));
    // The strip itself has no code for dragging; eventFilter moves it and works out the new share
    // of the list when it is dropped.
    VariableWidthControl->installEventFilter(this);

    BuildDetailPanel();

    PleaseWait = new QFrame(workArea_);
    PleaseWait->setObjectName(QStringLiteral("PleaseWait"));
    PleaseWait->setFrameShape(QFrame::StyledPanel);
    PleaseWait->setAutoFillBackground(true);
    auto* waitLayout = new QVBoxLayout(PleaseWait);
    auto* waitLabel = new QLabel(QStringLiteral("Please Wait..."));
    waitLabel->setAlignment(Qt::AlignCenter);
    QFont big = waitLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    waitLabel->setFont(big);
    StopButton = new QPushButton(QStringLiteral("Cancel"));
    StopButton->setObjectName(QStringLiteral("StopButton"));
    waitLayout->addWidget(waitLabel);
    waitLayout->addWidget(StopButton, 0, Qt::AlignCenter);
    PleaseWait->resize(220, 100);
    PleaseWait->hide();
    connect(StopButton, &QPushButton::clicked, this, &AnalysisForm::StopButton_Click);
}

// Builds the panel that shows and edits one variable. The widgets here report through eventFilter,
// which stores a box when it loses the focus and applies a typed name before another variable is
// chosen.
void AnalysisForm::BuildDetailPanel() {
    DetailPanel = new QFrame(workArea_);
    DetailPanel->setObjectName(QStringLiteral("DetailPanel"));
    DetailPanel->setFrameShape(QFrame::Panel);
    DetailPanel->setFrameShadow(QFrame::Raised);
    DetailPanel->setAutoFillBackground(true);
    DetailPanel->installEventFilter(this);
    DetailName = new QComboBox;
    DetailName->setObjectName(QStringLiteral("DetailName"));
    DetailName->setEditable(true);
    // Return must not add the typed text as a new entry. The entries stand for the codebook's
    // variables in order, and a new name is put in place by ApplyDetailName.
    DetailName->setInsertPolicy(QComboBox::NoInsert);
    DetailName->installEventFilter(this);
    // In an editable combo box it is the inner line edit that receives the typing, so the filter
    // has to watch both.
    DetailName->lineEdit()->installEventFilter(this);
    DetailFormat = new QLabel;
    DetailFormat->setObjectName(QStringLiteral("DetailFormat"));
    DetailFormat->setCursor(Qt::SizeAllCursor);
    DetailFormat->installEventFilter(this);
    DetailQuestion = new QPlainTextEdit;
    DetailQuestion->setObjectName(QStringLiteral("DetailQuestion"));
    DetailQuestion->installEventFilter(this);
    DetailQuestion->setPlaceholderText(QStringLiteral("Question text"));
    DetailResponse = new QPlainTextEdit;
    DetailResponse->setObjectName(QStringLiteral("DetailResponse"));
    DetailResponse->setPlaceholderText(QStringLiteral("Value labels, one a line: 1=Label"));
    DetailResponse->installEventFilter(this);
    DetailPanelClose = new QToolButton;
    DetailPanelClose->setObjectName(QStringLiteral("DetailPanelClose"));
    DetailPanelClose->setText(QStringLiteral("X"));
    DetailPanelClose->setAutoRaise(true);

    auto* head = new QHBoxLayout;
    head->addWidget(DetailName, 1);
    head->addWidget(DetailPanelClose);
    auto* layout = new QVBoxLayout(DetailPanel);
    layout->setContentsMargins(10, 6, 10, 10);
    layout->addLayout(head);
    layout->addWidget(DetailFormat);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    layout->addWidget(DetailQuestion, 1);
    layout->addWidget(DetailResponse, 2);

    connect(DetailPanelClose, &QToolButton::clicked, this, &AnalysisForm::DetailPanelClose_Click);
    // textEdited comes from the user's typing and not from setEditText, so filling the panel from
    // the program does not count as a rename.
    connect(DetailName->lineEdit(), &QLineEdit::textEdited, this, [this] { nameEditPending_ = true; });
    connect(DetailName, &QComboBox::activated, this, [this](int index) {
        if (nameEditPending_) ApplyDetailName();
        ShowVariableDetail(index + 1);
    });
}

void AnalysisForm::BuildMenus() {
    AnalysisFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    // Makes a menu entry and also puts it on runDisabled_, so SetRunState greys it during a run.
    // An entry that should stay usable then, such as the help contents, is added to its menu
    // directly. The slot may be a member function or a lambda.
    auto add = [this](QMenu* menu, const char* caption, const char* name, auto slot,
                      QKeySequence key = QKeySequence()) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        runDisabled_.push_back(a);
        return a;
    };
    add(AnalysisFileMenu, "&New", "AnalysisFileNew", &AnalysisForm::AnalysisFileNew,
        QKeySequence(Qt::CTRL | Qt::Key_N));
    add(AnalysisFileMenu, "&Open", "AnalysisFileOpen", &AnalysisForm::OpenButton_Click,
        QKeySequence(Qt::CTRL | Qt::Key_O));
    add(AnalysisFileMenu, "&Merge", "AnalysisFileMerge", &AnalysisForm::MergeFile);
    add(AnalysisFileMenu, "&Close", "AnalysisFileClose", &AnalysisForm::AnalysisFileClose);
    add(AnalysisFileMenu, "Save &As...", "AnalysisFileSaveAs", &AnalysisForm::AnalysisFileSaveAs);
    add(AnalysisFileMenu, "&Save", "AnalysisFileSave", &AnalysisForm::SaveButton_Click,
        QKeySequence(Qt::CTRL | Qt::Key_S));
    AnalysisFileMenu->addSeparator();
    add(AnalysisFileMenu, "Print Set&up", "AnalysisFilePrintSetUp", &AnalysisForm::AnalysisFilePrintSetUp);
    add(AnalysisFileMenu, "&Print", "AnalysisFilePrint", &AnalysisForm::PrintButton_Click,
        QKeySequence(Qt::CTRL | Qt::Key_P));
    // The fixed part of the File menu ends here. UpdateAnalysisFileMenu appends the recent files
    // and Exit below it and rebuilds them whenever the list changes.
    AnalysisFileMenu->addSeparator();

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    AnalysisEditMenu = edit;
    AnalysisEditUndo = edit->addAction(QStringLiteral("&Undo"), AnalysisText, &QTextEdit::undo);
    AnalysisEditUndo->setObjectName(QStringLiteral("AnalysisEditUndo"));
    AnalysisEditRedo = edit->addAction(QStringLiteral("&Redo"), AnalysisText, &QTextEdit::redo);
    AnalysisEditRedo->setObjectName(QStringLiteral("AnalysisEditRedo"));
    // These two go straight to the editor's own slots without the helper, so they have to be put
    // on the list by hand.
    runDisabled_.push_back(AnalysisEditUndo);
    runDisabled_.push_back(AnalysisEditRedo);
    // Captions and enabled state of Undo and Redo are worked out when the menu opens, not at each
    // edit.
    connect(edit, &QMenu::aboutToShow, this, &AnalysisForm::AnalysisEditMain_Click);
    edit->addSeparator();
    // The panes handle Ctrl+X, C and V themselves; the menu only names the keys.
    add(edit, "Cu&t\tCtrl+X", "AnalysisEditCut", &AnalysisForm::CutButton_Click);
    add(edit, "&Copy\tCtrl+C", "AnalysisEditCopy", &AnalysisForm::CopyButton_Click);
    add(edit, "&Paste\tCtrl+V", "AnalysisEditPaste", &AnalysisForm::PasteButton_Click);
    edit->addSeparator();
    add(edit, "&Go To...", "AnalysisGoTo", &AnalysisForm::AnalysisGoTo_Click,
        QKeySequence(Qt::CTRL | Qt::Key_G));
    add(edit, "&Find...", "AnalysisFind", &AnalysisForm::AnalysisFind_Click,
        QKeySequence(Qt::CTRL | Qt::Key_F));
    add(edit, "R&eplace...", "AnalysisReplace", &AnalysisForm::AnalysisReplace_Click,
        QKeySequence(Qt::CTRL | Qt::Key_H));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    AnalysisViewShowVariables =
        add(view, "Variable &List", "AnalysisViewShowVariables", &AnalysisForm::ToggleVariableList);
    AnalysisViewShowVariables->setCheckable(true);
    AnalysisViewShowDetail =
        add(view, "Variable &Detail", "AnalysisViewShowDetail", &AnalysisForm::ToggleVariableDetail);
    AnalysisViewShowDetail->setCheckable(true);
    AnalysisViewControlCharacters = add(view, "&Control Characters", "AnalysisViewControlCharacters", [this] {
        int16_t& shown = AnalysisControlCharacters();
        // As with the settings' flags, -1 stands for yes and 0 for no.
        shown = shown != 0 ? 0 : -1;
        ApplyControlCharacters();
    });
    AnalysisViewControlCharacters->setCheckable(true);
    // The control character switch is shared by all analysis windows, so another window may have
    // changed it since this menu was last open. The ticks are therefore read afresh.
    connect(view, &QMenu::aboutToShow, this, [this] {
        AnalysisViewShowVariables->setChecked(Settings().ShowVariables != 0);
        AnalysisViewShowDetail->setChecked(showDetail_);
        ApplyControlCharacters();
    });

    AnalysisOptions = menuBar()->addAction(QStringLiteral("&Options"));
    AnalysisOptions->setObjectName(QStringLiteral("AnalysisOptions"));
    connect(AnalysisOptions, &QAction::triggered, this, &AnalysisForm::AnalysisOptions_Click);
    runDisabled_.push_back(AnalysisOptions);

    QMenu* system = menuBar()->addMenu(QStringLiteral("&System"));
    add(system, "&Results Editor", "AnalysisSystemResults", [this] {
        // An empty path asks for the results window with no particular document. Without a
        // ResultsViewer, RunShowResults then does nothing.
        ShownResults none;
        RunShowResults(none);
    });
    add(system, "&Current Batch File", "AnalysisSystemBatchFile", [this] {
        ShownResults batch;
        batch.Path = batchResultsFile_;
        RunShowResults(batch);
    });
    add(system, "Current &Table of Contents", "AnalysisSystemTableOfContents", [this] {
        ResultsWriter writer(Settings(), SettingsFile().LoginName);
        // The table of contents is built anew at each request; if that fails, nothing is shown.
        if (!writer.BuildTableOfContents()) return;
        ShownResults contents;
        contents.Path = writer.TableOfContentsPath();
        RunShowResults(contents);
    });
    system->addSeparator();
    AnalysisSystemFonts = add(system, "System &Fonts", "AnalysisSystemFonts", &AnalysisForm::ShowSystemFonts);
    AnalysisSystemGraphs = add(system, "&Graph Creation Settings", "AnalysisSystemGraphs",
                               &AnalysisForm::ShowGraphCreationSettings);
    system->addSeparator();
    add(system, "Create &Automatic Topline", "AnalysisSystemTopline", &AnalysisForm::MakeToplineProcedure);
    AnalysisSystemMenu = system;

    using U = AnalysisUtility;
    AnalysisUtilitiesMenu = menuBar()->addMenu(QStringLiteral("&Utilities"));
    // Going through the helper above also puts the utilities on the list of entries greyed during
    // a run.
    auto utility = [this, &add](QMenu* menu, const char* caption, const char* name, U which) {
        return add(menu, caption, name, [this, which] { OpenUtility(which); });
    };
    QMenu* impExp = AnalysisUtilitiesMenu->addMenu(QStringLiteral("&Import/Export"));
    utility(impExp, "&Import Into Orvalis", "ImpExp0", U::Import);
    utility(impExp, "&Export From Orvalis", "ImpExp1", U::Export);
    QMenu* merge = AnalysisUtilitiesMenu->addMenu(QStringLiteral("&Merge"));
    utility(merge, "&Concatenate Data FIles", "mnuMerge0", U::Concatenate);
    utility(merge, "&Merge Variables && Data", "mnuMerge1", U::MergeVariables);
    utility(AnalysisUtilitiesMenu, "&Aggregate", "AnalysisUtilities3", U::Aggregate);
    QMenu* codebook = AnalysisUtilitiesMenu->addMenu(QStringLiteral("&Codebook"));
    utility(codebook, "&Quick Codebook Creation", "CBook0", U::QuickCodebook);
    utility(codebook, "&Check Codebook && Data", "CBook1", U::CheckCodebook);
    QMenu* sample = AnalysisUtilitiesMenu->addMenu(QStringLiteral("&Sampling"));
    utility(sample, "Random &Number Table", "Sample0", U::RandomNumbers);
    utility(sample, "Random Digit &Dialing Table", "Sample1", U::RandomDigitDialing);
    utility(sample, "Select Random &Records From Data File", "Sample2", U::SelectRecords);
    utility(AnalysisUtilitiesMenu, "Compare &Data Files", "AnalysisUtilities6", U::CompareData);
    utility(AnalysisUtilitiesMenu, "Statistics &Calculator", "AnalysisUtilities7", U::Calculator);
    AnalysisConversionsMenu = AnalysisUtilitiesMenu->addMenu(QStringLiteral("Con&versions"));
    utility(AnalysisConversionsMenu, "&Currency", "mnuSpecial0", U::Currency);
    utility(AnalysisConversionsMenu, "&Dates", "mnuSpecial1", U::Dates);
    utility(AnalysisConversionsMenu, "&Multiple Response", "mnuSpecial2", U::MultipleResponse);
    // The conversions are offered only where the settings allow them.
    AnalysisConversionsMenu->menuAction()->setVisible(Settings().AllowSpecialUtilities != 0);
    // The submenus' own entries are greyed as well, so during a run they do not open to a list of
    // dead items.
    for (QMenu* sub : {impExp, merge, codebook, sample, AnalysisConversionsMenu})
        runDisabled_.push_back(sub->menuAction());

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* contents =
        help->addAction(QStringLiteral("&Contents"), this, [] { ShowHelpContext(kAnalysisWindowHelp); });
    contents->setObjectName(QStringLiteral("AnalysisHelpContents"));
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    help->addAction(QStringLiteral("&Search For Help On..."), this,
                    [] { HelpWindow::Instance()->ShowSearch(PathToQt(JoinPath(ProgramFolder(), "help"))); });
    help->addAction(QStringLiteral("&Keywords"), this, [] { ShowHelpContext(kKeywordsHelp); });
    help->addAction(QStringLiteral("&Analyses"), this, [] { ShowHelpContext(kAnalysesHelp); });
    help->addSeparator();
    help->addAction(QStringLiteral("&About Orvalis"), this, [this] { ShowAboutBox(this); });
    AnalysisHelpUpdate =
        add(help, "Software &Updates", "AnalysisHelpUpdate", &AnalysisForm::AnalysisHelpUpdate_Click);

    // Alt+R and Ctrl+R run.
    auto* run = new QAction(this);
    run->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::ALT | Qt::Key_R)});
    connect(run, &QAction::triggered, this, &AnalysisForm::RunButton_Click);
    // The action is in no menu, so it has to belong to the window for its shortcuts to work. It
    // stays enabled during a run; RunButton_Click turns the call away by itself.
    addAction(run);
}

// ---------------------------------------------------------------- layout

void AnalysisForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ResizeAnalysisForm();
}

void AnalysisForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    ResizeAnalysisForm();
}

// Places the children of the work area by hand. ComputeAnalysisLayout works in twips and splits
// the width by listRatio_; the results are turned back into pixels. When it gives no layout,
// everything stays where it was.
void AnalysisForm::ResizeAnalysisForm() {
    // Resize events can arrive before BuildWorkArea has made the work area.
    if (workArea_ == nullptr) return;
    // This also ends a splitter drag: the release branch of eventFilter does not clear the flag
    // itself but relies on this call.
    splitterDragging_ = false;
    // The flag is put back at the end, so nothing set off by the new geometry can mark the text as
    // changed.
    const bool changed = procedureFileChanged_;
    const int w = workArea_->width() * kTwipsPerPixel;
    const int h = workArea_->height() * kTwipsPerPixel;
    // The work area lies below the toolbar: the window's height is measured
    // here with the toolbar and the margins around the text included.
    const std::optional<AnalysisLayout> l =
        ComputeAnalysisLayout(w, h + 1300, 0, listRatio_, Settings().ShowVariables != 0);
    if (!l) return;
    const int margin = 4;
    const int height = workArea_->height() - 2 * margin;
    VariableNames->setVisible(l->listWidth > 0);
    VariableWidthControl->setVisible(l->splitterVisible);
    const int listLeft = Px(l->listLeft);
    VariableNames->setGeometry(listLeft, margin, Px(l->listWidth), height);
    if (l->listWidth > 0) {
        // The splitter fills the gap between the text and the list.
        const int gap = Px(200);
        // The gap is 13 pixels wide. With the list starting at 600, the splitter stands at 587 and
        // the text runs from 4 to 587, a width of 583.
        VariableWidthControl->setGeometry(listLeft - gap, margin, gap, height);
        AnalysisText->setGeometry(margin, margin, listLeft - gap - margin, height);
    } else {
        AnalysisText->setGeometry(margin, margin, workArea_->width() - 2 * margin, height);
    }
    // The study caption gets at least the width of the list and so stands above it; 80 pixels keep
    // it readable when the list is hidden.
    CurrentStudy->setMinimumWidth(std::max(Px(l->listWidth), 80));
    PleaseWait->move((workArea_->width() - PleaseWait->width()) / 2,
                     (workArea_->height() - PleaseWait->height()) / 2);
    // The wait panel with its Stop button stays above the detail panel.
    DetailPanel->raise();
    PleaseWait->raise();
    procedureFileChanged_ = changed;
}

void AnalysisForm::ApplyEditorFormat() {
    // Wrapped lines hang in by the hanging indent, first lines start at the
    // margin; re-formatting never marks the text changed.
    const bool ignore = ignorePositionChange_;
    const bool changed = procedureFileChanged_;
    ignorePositionChange_ = true;
    const int hanging = EffectiveHangingIndent(Settings().HangingIndent);
    QTextBlockFormat format;
    // The first-line indent is negative and cancels the margin. An indent of 400 twips gives a
    // margin of 26 pixels and a text indent of -20, so first lines start at 6 and wrapped lines at
    // 26.
    format.setLeftMargin(Px(hanging));
    format.setTextIndent(Px(100 - hanging));
    format.setRightMargin(Px(100));
    QTextCursor c(AnalysisText->document());
    c.select(QTextCursor::Document);
    c.mergeBlockFormat(format);
    // Switching undo off empties the stack, so the formatting does not become a step the user
    // could undo. Earlier steps are lost with it, and editHistory_ is cleared to stay in line with
    // the document.
    AnalysisText->document()->setUndoRedoEnabled(false);
    AnalysisText->document()->setUndoRedoEnabled(true);
    editHistory_.Clear();
    procedureFileChanged_ = changed;
    ignorePositionChange_ = ignore;
}

// Takes the panel's place and size from the settings, which hold twips. A value of 0 or less
// counts as not set and gives the default in pixels. A stored width of 3000 makes 200 pixels and
// is raised to the minimum of 220.
void AnalysisForm::LayoutDetailPanel() {
    const SettingsValues& s = Settings();
    const int width = s.DetailWidth > 0 ? Px(s.DetailWidth) : 300;
    const int height = s.DetailHeight > 0 ? Px(s.DetailHeight) : 320;
    DetailPanel->setGeometry(s.DetailLeft > 0 ? Px(s.DetailLeft) : 80, s.DetailTop > 0 ? Px(s.DetailTop) : 40,
                             std::max(width, 220), std::max(height, 220));
    DetailPanel->setVisible(showDetail_);
    DetailPanel->raise();
    PleaseWait->raise();
}

// Holds the behaviour of widgets that have no class of their own here: splitter and panel
// dragging, the pane with the focus, name edits and the clipboard keys of the detail boxes.
// Returning true swallows the event; what falls through goes on to the base class and then to the
// widget.
bool AnalysisForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == workArea_ && type == QEvent::Resize) {
        ResizeAnalysisForm();
        return false;
    }
    // The splitter beside the list: dropping it sets the list's share.
    if (watched == VariableWidthControl) {
        // The cast comes before the event type is known, so the pointer may be used only after the
        // type has been tested, as each condition below does.
        auto* me = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            splitterDragging_ = true;
            dragStart_ = me->position().toPoint();
            return true;
        }
        if (type == QEvent::MouseMove && splitterDragging_) {
            // Mouse positions are relative to the splitter, so the point where it was grabbed is
            // taken off. Grabbed at 5 while standing at 587, with the pointer now at 25, it moves
            // to 607. Text and list keep their sizes until the drop.
            const int left = VariableWidthControl->x() + me->position().toPoint().x() - dragStart_.x();
            VariableWidthControl->move(left, VariableWidthControl->y());
            return true;
        }
        if (type == QEvent::MouseButtonRelease && splitterDragging_) {
            const int w = workArea_->width();
            // The list then starts where the splitter was dropped.
            const int left = VariableWidthControl->x() + VariableWidthControl->width();
            listRatio_ =
                std::clamp(ListRatioForSplitter(left * kTwipsPerPixel + 300, w * kTwipsPerPixel), 0.05, 0.95);
            ResizeAnalysisForm();
            return true;
        }
    }
    // The detail panel is dragged by its frame or its format label.
    if ((watched == DetailPanel || watched == DetailFormat) && !running_) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            panelDragging_ = true;
            // For the panel dragStart_ holds the distance from its corner to the pointer in screen
            // coordinates; for the splitter it is a point inside the widget. The two drags share
            // the field, each with its own meaning.
            dragStart_ = me->globalPosition().toPoint() - DetailPanel->pos();
            return true;
        }
        if (type == QEvent::MouseMove && panelDragging_) {
            QPoint to = me->globalPosition().toPoint() - dragStart_;
            // At least 40 pixels of width and 30 of height stay inside the work area, so the panel
            // can always be grabbed again. In an area 1000 pixels wide its left edge stops at 960.
            to.setX(std::clamp(to.x(), 0, std::max(0, workArea_->width() - 40)));
            to.setY(std::clamp(to.y(), 0, std::max(0, workArea_->height() - 30)));
            DetailPanel->move(to);
            return true;
        }
        if (type == QEvent::MouseButtonRelease && panelDragging_) {
            panelDragging_ = false;
            return true;
        }
    }
    if (watched == VariableNames) {
        if (type == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            VariableNames->clearSelection();
        if (type == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            VariableNames->clearSelection();
        // Set when the list loses the focus, not when it gets it. Qt reports the loss before the
        // gain, so the editor or a detail box then enters its own number, and 5 remains only when
        // the focus went to something that is no pane.
        if (type == QEvent::FocusOut) focusPane_ = 5;
    }
    // Events already reach this filter while the window is being built, before the name box
    // exists, and the second comparison reads through its pointer.
    if (DetailName != nullptr && (watched == DetailName || watched == DetailName->lineEdit())) {
        if (type == QEvent::FocusIn) {
            focusPane_ = 2;
            DetailName->lineEdit()->end(false);
        }
        // Leaving the name box with a typed name applies it, just as Return does.
        if (type == QEvent::FocusOut && nameEditPending_) ApplyDetailName();
        if (type == QEvent::KeyPress && nameEditPending_) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                key == Qt::Key_PageDown || key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The rename has to come before the box acts on the key: ApplyDetailName works on
                // currentVariable_ and on the text in the box, and both change when another
                // variable is chosen.
                ApplyDetailName();
                // Return has done its work with the rename and is not passed on; the arrow and
                // page keys go on and move to another variable.
                if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
            }
        }
        // A mouse press may open the list of names, so a typed name is settled before another can
        // be picked.
        if (type == QEvent::MouseButtonPress && nameEditPending_) ApplyDetailName();
    }
    if (watched == DetailQuestion || watched == DetailResponse) {
        if (type == QEvent::FocusIn) focusPane_ = watched == DetailQuestion ? 3 : 4;
        // The box is stored in the codebook tables as soon as it is left, so what is written or
        // run next sees the edit.
        if (type == QEvent::FocusOut) LeaveDetailBox(watched);
        if (type == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            // Like the editor, these boxes send cut, copy and paste through the form, which has to
            // know the pane the text came from.
            if (ke->modifiers() == Qt::ControlModifier) {
                if (ke->key() == Qt::Key_X) {
                    CutButton_Click();
                    return true;
                }
                if (ke->key() == Qt::Key_C) {
                    CopyButton_Click();
                    return true;
                }
                if (ke->key() == Qt::Key_V) {
                    PasteButton_Click();
                    return true;
                }
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void AnalysisForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || running_) return;
    if (isActiveWindow()) {
        // Another window may have changed the study: look again.
        lastCaretLine_ = -1;
        // Forcing passes the test for an unmoved caret. A study that is already loaded is still
        // left alone unless reloadVariableNames_ is set.
        AnalysisText_PosChange(true);
    } else if (!modalMessageOpen_) {
        // Reached when the user goes to another window, which may read the same codebook. The
        // form's own message boxes also take the activation away; writing then would save the
        // codebook while the question whether to save it is still on the screen.
        WriteChangedCodebook();
        KeepGeometry();
    }
}

// One place for the whole program, made at the first call. It outlives the windows, so a closed
// window leaves its size behind.
AnalysisWindowPlace& AnalysisWindowGeometry() {
    static AnalysisWindowPlace place;
    return place;
}

void AnalysisForm::KeepGeometry() {
    AnalysisWindowPlace& place = AnalysisWindowGeometry();
    // Only an ordinary window gives its size. The size of a maximised one would otherwise replace
    // the size to go back to. 900 pixels are kept as 13500 twips.
    if (windowState() == Qt::WindowNoState) {
        place.height = height() * kTwipsPerPixel;
        place.width = width() * kTwipsPerPixel;
    }
    // 2 stands for maximised, 1 for minimised and 0 for the rest.
    place.state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
}

int16_t& AnalysisControlCharacters() {
    static int16_t shown = 0;
    return shown;
}

void AnalysisForm::ApplyControlCharacters() {
    // Tabs, blanks and line ends shown or hidden, in every analysis window.
    const bool shown = AnalysisControlCharacters() != 0;
    // The option belongs to this window's document. Other analysis windows take over the shared
    // switch when their View menu opens.
    QTextOption option = AnalysisText->document()->defaultTextOption();
    option.setFlags(shown ? QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators
                          : QTextOption::Flags());
    AnalysisText->document()->setDefaultTextOption(option);
    AnalysisViewControlCharacters->setChecked(shown);
    // The character is the paragraph sign. The caption names what the next click will do, not the
    // present state.
    AnalysisViewControlCharacters->setText(QString::fromLatin1(shown ? "Hide " : "Show ") + QChar(0x00B6));
}

void AnalysisForm::ToggleVariableList() {
    Settings().ShowVariables = Settings().ShowVariables != 0 ? 0 : -1;
    // A click has already flipped the tick of the checkable entry; this sets it to what the
    // setting says. setChecked does not emit triggered, so the command is not called again.
    AnalysisViewShowVariables->setChecked(Settings().ShowVariables != 0);
    ResizeAnalysisForm();
}

// showDetail_ belongs to this window. The setting follows it, but the constructor sets it back to
// hidden for each new window.
void AnalysisForm::ToggleVariableDetail() {
    showDetail_ = !showDetail_;
    Settings().ShowDetail = showDetail_ ? -1 : 0;
    AnalysisViewShowDetail->setChecked(showDetail_);
    if (showDetail_) LayoutDetailPanel();
    DetailPanel->setVisible(showDetail_);
}

void AnalysisForm::DetailPanelClose_Click() {
    WriteChangedCodebook();
    showDetail_ = false;
    Settings().ShowDetail = 0;
    DetailPanel->hide();
}

// ---------------------------------------------------------------- text

std::string AnalysisForm::EditorText() const {
    // Line ends come out as single line feeds. Offsets into this text are used as cursor positions
    // all over the form, which relies on one byte standing for one character.
    return ToCp1252(AnalysisText->toPlainText());
}

// Replaces the whole text without marking it changed or looking for a study, since both signals
// are muted meanwhile. The caller then sets procedureFileChanged_ and asks for the caret's study
// itself. The caret ends at the start of the text.
void AnalysisForm::SetEditorText(const std::string& text) {
    const bool ignore = ignorePositionChange_;
    ignorePositionChange_ = true;
    std::string clean;
    clean.reserve(text.size());
    // Carriage returns are dropped so that a line end is one character here as in the document:
    // "A\r\nB" becomes "A\nB", and offsets agree.
    for (char c : text)
        if (c != '\r') clean += c;
    AnalysisText->setPlainText(Q(clean));
    ApplyEditorFormat();
    QTextCursor c = AnalysisText->textCursor();
    c.setPosition(0);
    AnalysisText->setTextCursor(c);
    ignorePositionChange_ = ignore;
}

// Selects a stretch of the text, or places the caret when the length is 0. Both ends are held
// inside the text, and the end is not allowed before the start, so a negative length also gives a
// bare caret.
void AnalysisForm::SelectEditor(int64_t start, int64_t length) {
    QTextCursor c = AnalysisText->textCursor();
    // The character count includes the closing paragraph mark, which is not text. Ten characters
    // count as 11, so the last position is 10, and a selection from 8 with length 5 ends there.
    const int max = AnalysisText->document()->characterCount() - 1;
    const int a = std::clamp(static_cast<int>(start), 0, max);
    const int b = std::clamp(static_cast<int>(start + length), a, max);
    c.setPosition(a);
    c.setPosition(b, QTextCursor::KeepAnchor);
    AnalysisText->setTextCursor(c);
}

// Brings the procedure caption, the study caption and the variable list in line with the caret. It
// does nothing during a run or while the signals are muted, so code that moves the caret in such a
// state calls it with force afterwards.
void AnalysisForm::AnalysisText_PosChange(bool force) {
    if (ignorePositionChange_ || running_) return;
    const int line = AnalysisText->textCursor().blockNumber();
    // The study is looked up by line, so moves within a line cost no search through the text.
    if (!force && line == lastCaretLine_) return;
    lastCaretLine_ = line;
    const std::string text = EditorText();
    const int64_t caret = AnalysisText->textCursor().position();
    CurrentProc->setText(Q(ProcedureCaption(CurrentProcedureNumber(text, caret))));
    const StudyReference study = StudyAtCaret(text, caret, Settings().ProjectPath);
    if (!study.named) {
        ClearStudy();
        return;
    }
    if (!study.changed) return;
    // The same study is not read twice. reloadVariableNames_ overrides this when the file behind
    // an unchanged path may have new contents.
    if (study.path == codebookPath_ && !reloadVariableNames_) return;
    reloadVariableNames_ = false;
    // codebookPath_ must still name the old study here: RefreshVariableNames first writes the old
    // study's pending changes to that path.
    if (RefreshVariableNames(study.path)) {
        codebookPath_ = study.path;
        // A study named with a folder of its own makes that folder the
        // project folder; one named within the project folder leaves it, so
        // that relative names keep meaning the same files.
        if (!study.projectFolder) Settings().ProjectPath = study.folder;
        studyName_ = study.name;
    } else {
        // After a failed read there is no path that later changes could be written to, and the
        // next look at the caret tries the file again because the paths differ.
        codebookPath_.clear();
        studyName_.clear();
    }
    CurrentStudy->setText(Q(study.name));
}

void AnalysisForm::ClearStudy() {
    // With nothing loaded, only the caption can be left over from a study that could not be read.
    if (codebookPath_.empty() && VariableNames->count() == 0) {
        CurrentStudy->clear();
        return;
    }
    // Has to come before the path is cleared, because without a path WriteChangedCodebook does
    // nothing and the edits would be lost.
    WriteChangedCodebook();
    codebookPath_.clear();
    studyName_.clear();
    CurrentStudy->clear();
    VariableNames->clear();
    ClearVariableDetail();
}

// Reads a codebook into the shared tables and fills the list and the name box from them, returning
// whether it could be read. List and panel are emptied in either case, so a failed read does not
// leave the old study's names standing. The error goes to the shared Errors().
bool AnalysisForm::RefreshVariableNames(const std::string& path) {
    WriteChangedCodebook();
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, path, flag, message);
    Errors().ErrorFlag = flag;
    Errors().ErrorMessage = message;
    VariableNames->clear();
    ClearVariableDetail();
    const bool ok = flag == 0;
    if (ok) {
        const CodebookTables& cb = Codebook();
        // The tables count from 1, so variable i becomes row i - 1 in both lists. The other
        // methods rely on the rows keeping this order.
        for (int i = 1; i <= cb.VarCount; ++i) {
            const QString item = Q(VariableItemText(i, cb.VarNames[i]));
            VariableNames->addItem(item);
            DetailName->addItem(item);
        }
    }
    // Tables just read match their file, so nothing is waiting to be written.
    Codebook().CodebookChanged = 0;
    // 0 means no variable is shown; the first click on a name sets it.
    currentVariable_ = 0;
    return ok;
}

void AnalysisForm::ClearVariableDetail() {
    DetailName->clear();
    DetailName->setEditText(QString());
    DetailFormat->clear();
    DetailQuestion->clear();
    DetailResponse->clear();
    // A half-typed name must not be applied to a variable of the next study.
    nameEditPending_ = false;
}

// Fills the panel for variable n, counted from 1, and makes it the one that renames and box edits
// apply to. Numbers outside the codebook are ignored, including the 0 that comes from a list
// without a current row.
void AnalysisForm::ShowVariableDetail(int n) {
    const CodebookTables& cb = Codebook();
    if (n < 1 || n > cb.VarCount) return;
    currentVariable_ = n;
    DetailName->setCurrentIndex(n - 1);
    nameEditPending_ = false;
    DetailFormat->setText(Q(cb.VarFormats[n]));
    DetailQuestion->setPlainText(Q(BoxTextFromStored(cb.VarQuestions[n])));
    DetailResponse->setPlainText(Q(BoxTextFromStored(cb.VarResponses[n])));
}

// Gives the current variable the name typed in the box. RenameVariable decides whether the name
// will do; if not, the user gets its message and the box goes back to the old name. Without a
// current variable it ends silently.
void AnalysisForm::ApplyDetailName() {
    // Cleared first: the message box below takes the focus away, and the name box's focus-out
    // would otherwise apply the same name again.
    nameEditPending_ = false;
    const int n = currentVariable_;
    const RenameResult r = RenameVariable(n, ToCp1252(DetailName->currentText()));
    if (!r.Ok) {
        if (n >= 1 && n <= Codebook().VarCount) {
            // Keeps changeEvent from writing the codebook when the message takes the activation.
            modalMessageOpen_ = true;
            ShowMessage(r.Message, "Variable Name", kStyleWarning);
            modalMessageOpen_ = false;
            DetailName->setEditText(Q(VariableItemText(n, Codebook().VarNames[n])));
        }
        return;
    }
    const QString item = Q(VariableItemText(n, r.name));
    // The name appears in three places, the entry of the box, the row of the list and the box's
    // edit line, and all of them take the form that RenameVariable returned, not the text as
    // typed.
    DetailName->setItemText(n - 1, item);
    if (QListWidgetItem* li = VariableNames->item(n - 1)) li->setText(item);
    DetailName->setCurrentIndex(n - 1);
    DetailName->setEditText(item);
}

// Puts the text of the box just left into the codebook tables. The file is not touched here; that
// is left to WriteChangedCodebook.
void AnalysisForm::LeaveDetailBox(QObject* box) {
    if (box == DetailQuestion)
        StoreQuestion(currentVariable_, ToCp1252(DetailQuestion->toPlainText()));
    else
        StoreResponses(currentVariable_, ToCp1252(DetailResponse->toPlainText()));
}

// Puts the names selected in the list into the text and returns whether it did.
bool AnalysisForm::InsertSelectedVariables() {
    std::vector<std::string> items;
    std::vector<bool> selected;
    bool any = false;
    for (int i = 0; i < VariableNames->count(); ++i) {
        items.push_back(ToCp1252(VariableNames->item(i)->text()));
        selected.push_back(VariableNames->item(i)->isSelected());
        any = any || selected.back();
    }
    // The run has to be tested here because a read-only editor refuses typing but not changes made
    // through a QTextCursor.
    if (!any || running_) return false;
    const std::string names = SelectedVariablesText(items, selected);
    // Clearing the selection keeps the next double click in the text from inserting the same names
    // again.
    VariableNames->clearSelection();
    QTextCursor c = AnalysisText->textCursor();
    // Setting the position drops the selection, so the names go in front of the selected word and
    // do not replace it.
    c.setPosition(c.selectionStart());
    c.insertText(Q(names));
    AnalysisText->setTextCursor(c);
    return true;
}

// Behind the last procedure there may be no next one; caret and selection then stay as they are.
void AnalysisForm::NextProc() {
    if (const std::optional<TextSelection> s =
            NextProcedureSelection(EditorText(), AnalysisText->textCursor().position()))
        SelectEditor(s->start, s->length);
}

void AnalysisForm::PrevProc() {
    const TextSelection s = PreviousProcedureSelection(EditorText(), AnalysisText->textCursor().position());
    SelectEditor(s.start, s.length);
}

// ---------------------------------------------------------------- clipboard

// The control of a focus pane (1 the editor, 2 the name box, 3 the question
// box, 4 the response box, 5 the list).
QWidget* AnalysisForm::PaneWidget(int pane) const {
    switch (pane) {
    case 2:
        return DetailName;
    case 3:
        return DetailQuestion;
    case 4:
        return DetailResponse;
    case 5:
        return VariableNames;
    default:
        // Any other number also means the editor.
        return AnalysisText;
    }
}

// Cut or Copy in the pane with the focus; the name box and the list take no part.
void AnalysisForm::CutOrCopy(bool cut) {
    QWidget* target = PaneWidget(focusPane_);
    // The command may have come from a menu or the toolbar, so the focus goes back to the pane it
    // works on.
    target->setFocus();
    if (focusPane_ == 2 || focusPane_ == 5) return;
    // The editor is a QTextEdit and the question and response boxes are QPlainTextEdits, which
    // share no clipboard interface, so both are tried.
    if (auto* edit = qobject_cast<QTextEdit*>(target); edit && edit->textCursor().hasSelection()) {
        cut ? edit->cut() : edit->copy();
        // Noted only when something was really cut or copied. Without a selection the clipboard
        // keeps its old contents, and the pane they came from stays valid.
        clipboardSourcePane_ = focusPane_;
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target);
               plain && plain->textCursor().hasSelection()) {
        cut ? plain->cut() : plain->copy();
        clipboardSourcePane_ = focusPane_;
    }
}

void AnalysisForm::CutButton_Click() {
    CutOrCopy(true);
}

void AnalysisForm::CopyButton_Click() {
    CutOrCopy(false);
}

void AnalysisForm::PasteButton_Click() {
    // Read before setFocus, since the focus events that follow write focusPane_.
    const int pane = focusPane_;
    QWidget* target = PaneWidget(pane);
    target->setFocus();
    if (pane == 2 || pane == 5) return;
    PasteInto(target, pane);
}

void AnalysisForm::PasteInto(QWidget* target, int pane) {
    // The way through Cp1252 limits pasted text to the characters the program's files can hold.
    std::string text = ToCp1252(QApplication::clipboard()->text());
    // A response list pasted into the text or the question box becomes one
    // parenthesised line.
    if ((pane == 1 || pane == 3) && clipboardSourcePane_ == 4) text = ResponsePasteText(text);
    std::string clean;
    for (char c : text)
        if (c != '\r') clean += c;
    if (auto* edit = qobject_cast<QTextEdit*>(target)) {
        QTextCursor c = edit->textCursor();
        // Replaces the selection if there is one; setting the cursor afterwards leaves the caret
        // behind the pasted text.
        c.insertText(Q(clean));
        edit->setTextCursor(c);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        plain->textCursor().insertText(Q(clean));
    }
}

// ---------------------------------------------------------------- files

void AnalysisForm::MakeCaption() {
    setWindowTitle(Q(AnalysisCaption(procedureFileName_)));
}

// Asks the save question and returns 0 for Yes, 1 for No and 2 for anything else, so a box closed
// without an answer counts as Cancel.
int AnalysisForm::AbortChanges(bool codebook) {
    modalMessageOpen_ = true;
    const int answer =
        ShowMessage(SaveQuestionText(codebook), std::string(kSaveQuestionTitle), kSaveQuestionStyle);
    modalMessageOpen_ = false;
    raise();
    return answer == kAnswerYes ? 0 : answer == kAnswerNo ? 1 : 2;
}

// Stands before commands that replace the text or open another file, and returns false when the
// command must stop. The text is settled first, then the codebook. SaveButton_Click writes the
// codebook too, so the second question mostly comes after a No or when the text was unchanged.
bool AnalysisForm::PassSaveChecks() {
    if (procedureFileChanged_) {
        const int answer = AbortChanges(false);
        if (answer == 2) return false;
        if (answer == 0) {
            SaveButton_Click();
            // A save that failed or was cancelled keeps the text: the command stops.
            if (procedureFileChanged_) return false;
        }
    }
    if (!codebookPath_.empty() && Codebook().CodebookChanged != 0) {
        const int answer = AbortChanges(true);
        if (answer == 2) return false;
        if (answer == 0 && !WriteChangedCodebook()) return false;
        // A No gives up the changes for good: with the mark gone, the writes on leaving or closing
        // the window skip them.
        if (answer == 1) Codebook().CodebookChanged = 0;
    }
    return true;
}

// Returns true also when there is nothing to write, so false always means a failed write. Called
// wherever the codebook on disk has to match the tables: before another study is read, before a
// run, and when the window is left or closed.
bool AnalysisForm::WriteChangedCodebook() {
    if (codebookPath_.empty() || Codebook().CodebookChanged == 0) return true;
    std::string path = codebookPath_;
    // Should a message open during the write, the window loses its activation; the flag keeps
    // changeEvent from starting a second write inside this one.
    modalMessageOpen_ = true;
    const bool ok = WriteCodeBook(path);
    modalMessageOpen_ = false;
    return ok;
}

bool AnalysisForm::WriteProcedureFile(const std::string& path) {
    std::string text = EditorText();
    // The written copy ends with a line feed even if the last line in the editor has none. An
    // empty text stays empty, and the editor itself is not changed.
    if (!text.empty() && text.back() != '\n') text += '\n';
    const FileResult r = ReplaceFile(path, ProcedureFileContents(text));
    if (!r) {
        modalMessageOpen_ = true;
        ShowMessage("The procedure file " + path + " could not be saved: " + r.Message, "Error", kStyleError);
        modalMessageOpen_ = false;
        return false;
    }
    return true;
}

// Called after a file was loaded or saved: the text then equals the file, and the file moves to
// the top of the recent list. The settings are marked as changed so that the list is written with
// them.
void AnalysisForm::UpdateProcList() {
    procedureFileChanged_ = false;
    SettingsValues& s = Settings();
    // A limit of 0 or less counts as not set and gives ten entries.
    UpdateRecentList(s.ProcList, procedureFilePath_, s.HistoryLimit > 0 ? s.HistoryLimit : 10);
    s.SettingsChanged = -1;
    UpdateAnalysisFileMenu();
}

// Removes and rebuilds all that stands below the fixed part of the File menu. Exit is rebuilt with
// the recent files because it has to stay last.
void AnalysisForm::UpdateAnalysisFileMenu() {
    for (QAction* a : recentActions_) {
        AnalysisFileMenu->removeAction(a);
        // Deleting at once would be wrong: choosing a recent file leads here through
        // LoadProcedureFile while that very action is still emitting its signal.
        a->deleteLater();
    }
    recentActions_.clear();
    const SettingsValues& s = Settings();
    const int limit = s.HistoryLimit >= 1 && s.HistoryLimit <= 10 ? s.HistoryLimit : 10;
    for (int i = 1; i <= limit; ++i) {
        if (s.ProcList[i].empty()) continue;
        std::string shown = s.ProcList[i];
        ShortenPath(shown, s.ProjectPath);
        // The number is filled in before the path is appended, so a "%1" inside a path is left
        // alone.
        QAction* a = AnalysisFileMenu->addAction(QStringLiteral("&%1 ").arg(i) + Q(shown));
        a->setObjectName(QStringLiteral("AnalysisFileRecent%1").arg(i));
        a->setToolTip(PathToQt(s.ProcList[i]));
        // The entry's number is captured, not its path; the path is looked up in the list when the
        // item is chosen.
        connect(a, &QAction::triggered, this, [this, i] { AnalysisFileOpenPrevious(i); });
        recentActions_.push_back(a);
    }
    recentActions_.push_back(AnalysisFileMenu->addSeparator());
    QAction* exit = AnalysisFileMenu->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("AnalysisFileExit"));
    recentActions_.push_back(exit);
    // A running procedure can load a follow-on file and so rebuild this menu, and the new actions
    // must then be as disabled as the old ones were.
    for (QAction* a : recentActions_)
        a->setEnabled(!running_);
}

// Reads a procedure file into the editor and makes it the current one. When the file cannot be
// read it returns false before anything is changed, and telling the user is left to the caller.
bool AnalysisForm::LoadProcedureFile(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return false;
    SetEditorText(text);
    procedureFilePath_ = path;
    std::string folder;
    SplitPath(path, folder, procedureFileName_);
    // The project folder moves to the file's folder before the study at the caret is looked up,
    // because relative study names are resolved against it.
    if (!folder.empty()) Settings().ProjectPath = folder;
    procedureFileName_ = UpperCase(procedureFileName_);
    MakeCaption();
    UpdateProcList();
    procedureFileChanged_ = false;
    AnalysisText->setFocus();
    lastCaretLine_ = -1;
    // During a run this returns at once, so a file loaded by the run does not read a codebook.
    AnalysisText_PosChange(true);
    return true;
}

// Starts the editor with a given text under a given path, without reading or writing the file. The
// text counts as unchanged, and the caret goes to its end.
void AnalysisForm::StartProcedureFile(const std::string& path, const std::string& text) {
    SetEditorText(text);
    procedureFilePath_ = path;
    std::string folder;
    SplitPath(path, folder, procedureFileName_);
    if (!folder.empty()) Settings().ProjectPath = folder;
    procedureFileName_ = UpperCase(procedureFileName_);
    MakeCaption();
    QTextCursor c = AnalysisText->textCursor();
    c.movePosition(QTextCursor::End);
    AnalysisText->setTextCursor(c);
    procedureFileChanged_ = false;
    AnalysisText->setFocus();
    lastCaretLine_ = -1;
    // The codebook may have been written anew under the path already loaded, so it has to be read
    // even if the path is the same.
    reloadVariableNames_ = true;
    AnalysisText_PosChange(true);
}

namespace {

// A file dialog the tests can answer like a user: a Qt dialog, not the desktop's.
std::string AskFile(QWidget* parent, const char* title, const QString& filter, const std::string& folder,
                    const std::string& name, bool save) {
    QFileDialog dialog(parent, QString::fromLatin1(title));
    dialog.setObjectName(QStringLiteral("AnalysisFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    if (!folder.empty()) dialog.setDirectory(PathToQt(folder));
    if (!name.empty()) dialog.selectFile(PathToQt(name));
    // An empty result stands for a cancelled dialog, and the callers stop on it.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return PathFromQt(dialog.selectedFiles().first());
}

} // namespace

void AnalysisForm::OpenButton_Click() {
    // The save question comes before the file dialog, also when the user then picks a codebook or
    // data file that only adds a line to the text.
    if (running_ || !PassSaveChecks()) return;
    const std::string path = AskFile(
        this, "Open", QStringLiteral("Procedure Files (*.pro);;Codebooks (*.cod);;Data Files (*.dat)"),
        Settings().ProjectPath, "", false);
    if (!path.empty()) OpenChosenFile(path);
}

void AnalysisForm::OpenChosenFile(const std::string& path) {
    if (IsStudyOrDataFile(path)) {
        // A codebook or data file is referenced by a line at the caret's line.
        const std::string line = ReferenceLineForFile(path, Settings().ProjectPath);
        QTextCursor c = AnalysisText->textCursor();
        // The line goes in at the start of the caret's line together with its line feed, so the
        // current line moves down whole and is not split.
        c.movePosition(QTextCursor::StartOfBlock);
        c.insertText(Q(line));
        AnalysisText->setTextCursor(c);
        AnalysisText->setFocus();
        lastCaretLine_ = -1;
        AnalysisText_PosChange(true);
        return;
    }
    if (!LoadProcedureFile(path)) {
        modalMessageOpen_ = true;
        ShowMessage("File " + UpperCase(path) + " not found.", "Error", kStyleError);
        modalMessageOpen_ = false;
    }
}

void AnalysisForm::AnalysisFileOpenPrevious(int entry) {
    if (running_ || !PassSaveChecks()) return;
    // A copy is needed, not a reference: loading the file reorders this very list through
    // UpdateRecentList.
    const std::string path = Settings().ProcList[static_cast<size_t>(entry)];
    if (path.empty()) return;
    if (!LoadProcedureFile(path)) {
        // The text stays empty and the path the one that failed; the entry stays in the list.
        SetEditorText("");
        procedureFilePath_ = path;
        procedureFileChanged_ = false;
        modalMessageOpen_ = true;
        ShowMessage("File " + UpperCase(path) + " not found.", "Error", kStyleError);
        modalMessageOpen_ = false;
        raise();
    }
}

void AnalysisForm::AnalysisFileNew() {
    if (running_ || !PassSaveChecks()) return;
    SetEditorText("");
    procedureFilePath_.clear();
    procedureFileName_.clear();
    // PassSaveChecks has already settled the old codebook's changes. With the path gone, nothing
    // more is written to it.
    codebookPath_.clear();
    studyName_.clear();
    VariableNames->clear();
    ClearVariableDetail();
    MakeCaption();
    CurrentProc->setText(Q(ProcedureCaption(1)));
    CurrentStudy->clear();
    procedureFileChanged_ = false;
    AnalysisText->setFocus();
    lastCaretLine_ = -1;
}

// Inserts another procedure file at the caret, in place of a selection. The present text and its
// file stay current, so there is no save question and no change to the recent list.
void AnalysisForm::MergeFile() {
    if (running_) return;
    const std::string path =
        AskFile(this, "Merge", QStringLiteral("Procedure Files (*.pro)"), Settings().ProjectPath, "", false);
    if (path.empty()) return;
    std::string text;
    if (!ReadWholeFile(path, text)) {
        ShowMessage("File " + UpperCase(path) + " not found.", "Error", kStyleError);
        return;
    }
    std::string clean;
    for (char c : text)
        if (c != '\r') clean += c;
    AnalysisText->textCursor().insertText(Q(clean));
    procedureFileChanged_ = true;
}

// Saves the text and returns nothing: the outcome is in procedureFileChanged_, which stays set
// when the save failed or was cancelled. PassSaveChecks, closeEvent and MakeToplineProcedure all
// read it after the call.
void AnalysisForm::SaveButton_Click() {
    if (running_) return;
    if (AnalysisText->toPlainText().isEmpty()) {
        ShowMessage("There is nothing to save.", "Error", kStyleError);
        raise();
        return;
    }
    if (procedureFilePath_.empty()) {
        // A text without a file has to be given a name first.
        AnalysisFileSaveAs();
        return;
    }
    if (!WriteProcedureFile(procedureFilePath_)) return;
    UpdateProcList();
    WriteChangedCodebook();
    procedureFileChanged_ = false;
}

void AnalysisForm::AnalysisFileSaveAs() {
    if (running_) return;
    if (AnalysisText->toPlainText().isEmpty()) {
        ShowMessage("There is nothing to save.", "Error", kStyleError);
        raise();
        return;
    }
    std::string name;
    if (!procedureFilePath_.empty()) name = FileNameOf(procedureFilePath_);
    const std::string path = AskFile(this, "Save As", QStringLiteral("Procedure Files (*.pro)"),
                                     Settings().ProjectPath, name, true);
    // Path, caption and changed flag are touched only after the write has succeeded, so a failed
    // save leaves the window on its old file.
    if (path.empty() || !WriteProcedureFile(path)) return;
    procedureFilePath_ = path;
    std::string folder;
    SplitPath(path, folder, procedureFileName_);
    if (!folder.empty()) Settings().ProjectPath = folder;
    MakeCaption();
    procedureFileChanged_ = false;
    UpdateProcList();
}

void AnalysisForm::PrintButton_Click() {
    if (running_) return;
    const std::string text = EditorText();
    if (text.empty()) {
        ShowMessage("There is nothing to print.", "Error", kStyleError);
        raise();
        return;
    }
    const QTextCursor c = AnalysisText->textCursor();
    // The selection is passed as start and length; a bare caret gives length 0.
    PrintProceduresDialog dialog(text, c.selectionStart(), c.selectionEnd() - c.selectionStart(),
                                 AnalysisText->font(), this, procedureFilePath_);
    dialog.exec();
}

void AnalysisForm::AnalysisFilePrintSetUp() {
    QPrinter printer;
    ChooseProcedurePrinter(this, printer);
}

void AnalysisForm::closeEvent(QCloseEvent* event) {
    // Closing during a run is refused because the worker still calls into this window.
    if (running_) {
        ShowMessage("Stop the run before closing the window.", "Analysis", kStyleWarning);
        event->ignore();
        return;
    }
    if (procedureFileChanged_) {
        const int answer = AbortChanges(false);
        if (answer == 2) {
            event->ignore();
            return;
        }
        if (answer == 0) {
            SaveButton_Click();
            if (procedureFileChanged_) {
                event->ignore();
                return;
            }
        }
    }
    // Unlike PassSaveChecks, closing writes codebook changes without asking.
    WriteChangedCodebook();
    KeepGeometry();
    event->accept();
}

// ---------------------------------------------------------------- find

void AnalysisForm::AnalysisFind_Click() {
    if (running_) return;
    FindDialog dialog(AnalysisText, this);
    // The dialog moves the selection from match to match. Without the mute, each jump to another
    // line would look up a study and might read a codebook; one forced look after the dialog is
    // enough.
    ignorePositionChange_ = true;
    dialog.exec();
    ignorePositionChange_ = false;
    AnalysisText->setFocus();
    lastCaretLine_ = -1;
    AnalysisText_PosChange(true);
    if (dialog.SwitchToReplace()) {
        ReplaceDialog replace(AnalysisText, !dialog.FindThis->currentText().isEmpty(), this);
        // textChanged is muted while the dialog is open, so the dialog reports its replacements
        // through this callback. Re-formatting gives new lines the hanging indent and also empties
        // the undo stack.
        replace.TextChanged = [this] {
            procedureFileChanged_ = true;
            ApplyEditorFormat();
        };
        ignorePositionChange_ = true;
        replace.exec();
        ignorePositionChange_ = false;
        lastCaretLine_ = -1;
        AnalysisText_PosChange(true);
    }
}

void AnalysisForm::AnalysisReplace_Click() {
    if (running_) return;
    ReplaceDialog dialog(AnalysisText, false, this);
    dialog.TextChanged = [this] {
        procedureFileChanged_ = true;
        ApplyEditorFormat();
    };
    ignorePositionChange_ = true;
    dialog.exec();
    ignorePositionChange_ = false;
    AnalysisText->setFocus();
    lastCaretLine_ = -1;
    AnalysisText_PosChange(true);
}

void AnalysisForm::AnalysisGoTo_Click() {
    if (running_) return;
    const std::string text = EditorText();
    const QTextCursor c = AnalysisText->textCursor();
    LocateSelectedProcedures(text, c.selectionStart(), c.selectionEnd() - c.selectionStart());
    // A text without any procedure still offers number 1 in the dialog.
    const int count = std::max(SelectedProcedures().ProcedureCount, 1);
    GoToDialog dialog(QStringLiteral("Go to procedure:"), count, "Invalid procedure number.", this);
    dialog.exec();
    const int n = dialog.Answer();
    // An answer of 0 means that no number was given.
    if (n == 0) return;
    const std::optional<int64_t> start = ProcedureStartOffset(text, n);
    if (!start) return;
    // The caret goes to the end of the procedure's first line.
    SelectEditor(LineEndOffset(text, *start), 0);
    AnalysisText->setFocus();
}

// ---------------------------------------------------------------- options

void AnalysisForm::AnalysisOptions_Click() {
    if (running_) return;
    // Replacing the lines below may scroll the view, so the position is noted and set again at the
    // end.
    const int scroll = AnalysisText->verticalScrollBar()->value();
    const std::string text = EditorText();
    const int current = CurrentProcedureNumber(text, AnalysisText->textCursor().position());
    // Holds the procedure's option lines with their place in the text. The offsets are still right
    // after the dialog because it is modal and the text cannot change meanwhile.
    const ProcedureOptionsLines procedure = GatherProcedureOptions(text, current);
    OptionsDialog dialog(procedure.procedureCode, procedure.options, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Program settings changed in the dialog are written even when the procedure's own options
    // were left alone.
    if (Settings().SettingsChanged != 0) {
        if (FileResult r = WriteSettings(); !r) ShowMessage(r.Message, "Error", kStyleError);
    }
    // Nothing changed: the lines stay as written (the procedure may read
    // more of them than the dialog can).
    if (!dialog.UserChanged()) return;
    const std::string rebuilt = RebuildProcedureLines(procedure, dialog.ProcedureOptions());
    QTextCursor c = AnalysisText->textCursor();
    // The old lines are selected and overwritten in one insertion, so one undo step brings them
    // back.
    c.setPosition(static_cast<int>(procedure.start));
    c.setPosition(static_cast<int>(procedure.start + procedure.length), QTextCursor::KeepAnchor);
    c.insertText(Q(rebuilt));
    AnalysisText->verticalScrollBar()->setValue(scroll);
}

// Replaces the text with a topline procedure built from the codebook at the caret, after the usual
// question about unsaved changes. Yes with a failed save, or Cancel, stops it.
void AnalysisForm::MakeToplineProcedure() {
    if (running_) return;
    if (procedureFileChanged_) {
        const int answer = AbortChanges(false);
        if (answer == 2) return;
        if (answer == 0) {
            SaveButton_Click();
            if (procedureFileChanged_) return;
        }
    }
    // The topline script is read by path, so edits held in the tables must be in the file first.
    WriteChangedCodebook();
    if (!procedureFilePath_.empty() && PathExists(procedureFilePath_)) {
        std::string folder;
        SplitPath(procedureFilePath_, folder, procedureFileName_);
        procedureFileName_ = UpperCase(procedureFileName_);
        if (!folder.empty()) Settings().ProjectPath = folder;
        // The next run passes this path to SaveProcedureTextForRun along with the procedure's own
        // path, and clears it once the text is saved.
        toplineBackupPath_ = ToplineBackupPathFor(procedureFilePath_);
    }
    procedureFileChanged_ = false;
    if (codebookPath_.empty()) return;
    std::string folder;
    std::string study;
    SplitPath(codebookPath_, folder, study);
    const ToplineScript script = ReadToplineScript(codebookPath_);
    SetEditorText(ToplineProcedureText(script, study, Settings().HTML_OtherText));
    procedureFileChanged_ = false;
    AnalysisText->setFocus();
    lastCaretLine_ = -1;
    AnalysisText_PosChange(true);
}

void AnalysisForm::ShowSystemFonts() {
    SystemFontsDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    ApplyFontSettings();
}

// The editor's font and the variable panel's font from the settings.
void AnalysisForm::ApplyFontSettings() {
    const SettingsValues& s = Settings();
    QFont procFont = AnalysisText->font();
    // An empty name or a size of 0 leaves that part of the present font as it is.
    if (!s.ProcFontName.empty()) procFont.setFamily(Q(s.ProcFontName));
    if (s.ProcFontSize > 0) procFont.setPointSizeF(s.ProcFontSize);
    AnalysisText->setFont(procFont);
    QFont listFont = VariableNames->font();
    if (!s.ListBoxFontName.empty()) listFont.setFamily(Q(s.ListBoxFontName));
    if (s.ListBoxFontSize > 0) listFont.setPointSizeF(s.ListBoxFontSize);
    for (QWidget* w :
         std::initializer_list<QWidget*>{VariableNames, DetailName, DetailQuestion, DetailResponse})
        w->setFont(listFont);
}

void AnalysisForm::ShowGraphCreationSettings() {
    // The window behind a door is installed from outside; while none is set, the command does
    // nothing.
    if (Doors().GraphCreationSettings) Doors().GraphCreationSettings(this);
}

void AnalysisForm::AnalysisHelpUpdate_Click() {
    if (Doors().DownloadUpdates) Doors().DownloadUpdates(this, false);
}

void AnalysisForm::ShowSystemAutoTopline(int16_t show) {
    AnalysisSystemFonts->setVisible(show != 0);
    AnalysisSystemGraphs->setVisible(show != 0);
}

void AnalysisForm::AnalysisEditMain_Click() {
    const QTextDocument* document = AnalysisText->document();
    // The code says what the step did and picks the caption. 0 means there is nothing to undo,
    // which also greys the entry.
    const int undo = editHistory_.UndoCode(document->isUndoAvailable());
    const int redo = editHistory_.RedoCode(document->isRedoAvailable());
    AnalysisEditUndo->setText(Q(UndoCaption(undo)));
    AnalysisEditRedo->setText(Q(RedoCaption(redo)));
    AnalysisEditUndo->setEnabled(!running_ && undo != 0);
    AnalysisEditRedo->setEnabled(!running_ && redo != 0);
}

// Opens a utility window through the UtilityWindows callback. The user gets the same message when
// no callback is installed and when the callback turns this utility down.
void AnalysisForm::OpenUtility(AnalysisUtility utility) {
    if (running_) return;
    const UtilityItem& item = UtilityFor(utility);
    UtilityRequest request;
    request.utility = utility;
    if (utility == AnalysisUtility::Import || utility == AnalysisUtility::Export)
        request.importExport = ArrangeImportExport(utility == AnalysisUtility::Export);
    const auto notHere = [this, &item] {
        modalMessageOpen_ = true;
        ShowMessage(item.what + " is not part of this version of Orvalis.", std::string(kProductTitle),
                    kStyleInformation);
        modalMessageOpen_ = false;
    };
    if (!UtilityWindows) {
        notHere();
        return;
    }
    // The utility reads the study as edited here.
    if (item.writesCodebook && !WriteChangedCodebook()) return;
    if (!UtilityWindows(request)) {
        notHere();
        return;
    }
    if (!item.refreshes) return;
    // The utility may have changed the codebook or the data: the study the
    // text names is read again.
    AnalysisText->setFocus();
    lastCaretLine_ = -1;
    // The path in the text has not changed, so without this flag AnalysisText_PosChange would keep
    // the list it has.
    reloadVariableNames_ = true;
    AnalysisText_PosChange(true);
}

// ---------------------------------------------------------------- run

void AnalysisForm::SetRunState(bool running) {
    running_ = running;
    AnalysisText->setReadOnly(running);
    VariableNames->setEnabled(!running);
    DetailPanel->setEnabled(!running);
    RunButton->setEnabled(!running);
    for (QToolButton* b :
         {OpenButton, SaveButton, PrintButton, CutButton, CopyButton, PasteButton, FindButton})
        b->setEnabled(!running);
    // This also enables Undo and Redo after a run whether or not there is a step;
    // AnalysisEditMain_Click corrects them when the menu opens.
    for (QAction* a : runDisabled_)
        a->setEnabled(!running);
    for (QAction* a : recentActions_)
        a->setEnabled(!running);
    CurrentProc->setVisible(!running);
    Progress->setVisible(running);
    if (running) {
        // StopButton_Click leaves the button disabled with the caption "Wait", so each run has to
        // start by resetting it.
        StopButton->setText(QStringLiteral("Cancel"));
        StopButton->setEnabled(true);
        Progress->clear();
    }
    PleaseWait->setVisible(running);
    PleaseWait->raise();
}

// Prepares a run on the window's thread in a fixed order: write codebook and settings, ask for the
// choices, remember them, save the text, then start the worker. Each early return happens before
// SetRunState, so a cancelled or failed start leaves the window usable.
void AnalysisForm::RunButton_Click() {
    if (running_) return;
    std::string text = EditorText();
    std::string trimmed = text;
    // A text of nothing but blanks and line feeds counts as empty.
    trimmed.erase(
        std::remove_if(trimmed.begin(), trimmed.end(), [](char c) { return c == ' ' || c == '\n'; }),
        trimmed.end());
    if (trimmed.empty() && runChainFile_.empty()) {
        ShowMessage("There is nothing to run.", "Error", kStyleError);
        return;
    }
    // The edited codebook and the settings go to their files first.
    WriteChangedCodebook();
    SettingsValues& s = Settings();
    if (FileResult r = WriteSettings(); !r) ShowMessage(r.Message, "Error", kStyleError);

    const QTextCursor cursor = AnalysisText->textCursor();
    LocateSelectedProcedures(text, cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    const ProcedureSelection where = SelectedProcedures();
    RunDialogStart start;
    start.procedureCount = CountProcedures(text);
    // With no procedure found, the dialog still gets numbers from 1, and the last one is never
    // below the current one.
    start.currentProcedure = std::max(where.CurrentProcedure, 1);
    start.lastProcedure = std::max(where.LastProcedure, start.currentProcedure);
    start.editorHasSelection = cursor.hasSelection();
    // The stored numbers are forced into the range of the enum before the cast: a 7 in the
    // settings becomes 2.
    start.rememberedProcedures = static_cast<ProcedureChoice>(std::clamp<int>(s.Procedures, 0, 2));
    start.mode = static_cast<RunMode>(std::clamp<int>(s.Mode, 0, 2));
    start.output = static_cast<RunOutput>(std::clamp<int>(s.Output, 0, 1));
    start.pageNumbering = s.PageNumbering != 0;
    start.pageNumber = pageNumber_;
    start.batchResultsFile = batchResultsFile_;
    start.batchTimerInterval = s.BatchTimerInterval;
    start.batchDelayTime = s.BatchDelayTime;
    start.projectPath = s.ProjectPath;

    RunDialog dialog(start, this);
    if (dialog.exec() != QDialog::Accepted) return;
    RunChoices choices = dialog.Choices();
    RememberRunChoices(choices, dialog.Model().RememberedProcedures());
    pageNumber_ = choices.pageNumber;
    if (!choices.batchResultsFile.empty()) batchResultsFile_ = choices.batchResultsFile;
    if (FileResult r = WriteSettings(); !r) ShowMessage(r.Message, "Error", kStyleError);
    // The choices are kept; this run's results go to a file instead.
    if (choices.batchRun && choices.output == RunOutput::Printer && PrinterMissing(BatchPrinter)) {
        RedirectPrinterRunToFile(choices, s.ProjectPath);
        ShowMessage(NoPrinterRunMessage(choices.batchResultsFile), "Run", kStyleInformation);
    }

    const ProcedureSave saved = SaveProcedureTextForRun(text, procedureFilePath_, toplineBackupPath_,
                                                        s.ProjectPath, SettingsFile().LoginName);
    if (!saved.Result) {
        ShowMessage(saved.Result.Message, "Error", kStyleError);
        return;
    }
    // The backup path serves one save only; the following runs pass an empty one.
    toplineBackupPath_.clear();
    // Only a save to the text's own file settles the unsaved changes; a copy written elsewhere for
    // the run does not.
    if (saved.OwnFile) procedureFileChanged_ = false;

    // Kept for RunShowResults, which asks during the run whether the output goes to the printer.
    runChoices_ = choices;
    RunRequest request;
    request.ProcedureText = text;
    request.ProcedureFile = saved.Path;
    request.Choices = choices;
    // The old controller can be replaced because no run is active here: the test at the top has
    // seen to that.
    controller_ = std::make_unique<RunController>(*frontEnd_);
    // Must come before the start, since RunPleaseWait ignores calls that arrive while running_ is
    // not set.
    SetRunState(true);
    // The run works on a state of its own, copied here from the program's;
    // this thread goes on with the program's (the variable list, a study
    // opened meanwhile).
    auto state = std::make_shared<RunState>();
    // Shared by the worker, which fills it, and the closing callback, which reads it. Both run
    // after this method has returned, so it cannot live on the stack.
    auto report = std::make_shared<RunReport>();
    RunController* controller = controller_.get();
    runner_->Start(
        [controller, request, state, report] {
            *report = controller->Run(request, *state);
            return TaskResult{};
        },
        [controller] { controller->RequestStop(); },
        [this, report](const TaskResult& result) {
            // Called after the worker's task has ended, so the report is complete and no longer
            // written to.
            lastReport_ = *report;
            if (result.End == TaskEnd::Failed) {
                // Escaped the run itself (its state could not be made).
                lastReport_.End = RunEnd::Failed;
                lastReport_.Failure = result.Message;
                ShowMessage(result.Message, std::string(kRunErrorTitle), kStyleError);
            }
            RunFinished();
        });
}

// Asks the run to stop and returns at once. The window stays in its run state until the worker has
// really ended and RunFinished is called; until then the button is dead, so one request is made.
void AnalysisForm::StopButton_Click() {
    if (!running_ || !controller_) return;
    StopButton->setText(QStringLiteral("Wait"));
    StopButton->setEnabled(false);
    controller_->RequestStop();
}

// Puts the window back after a run, whether it ended well, failed or was stopped. The order
// matters: settings first, then the run state, then the caret, then the study at the caret, and
// the messages last.
void AnalysisForm::RunFinished() {
    // Options marked "!" and changed stored defaults reach the program's
    // settings now, on this thread.
    ApplyRunSettings(lastReport_.SettingsChanges, Settings());
    // Has to come before AnalysisText_PosChange below, which does nothing while running_ is set.
    SetRunState(false);
    // The caret goes to the end of the first line of the last procedure
    // processed; a syntax error's line stays selected.
    if (pendingCaret_ >= 0 && lastReport_.End != RunEnd::SyntaxError) {
        // Muted, so the move does not look up the study; the forced call below does that once,
        // after the codebook state has been reset.
        const bool ignore = ignorePositionChange_;
        ignorePositionChange_ = true;
        SelectEditor(LineEndOffset(EditorText(), pendingCaret_), 0);
        ignorePositionChange_ = ignore;
    }
    // -1 means that no position is waiting; without the reset the next run could jump to an old
    // one.
    pendingCaret_ = -1;
    // The run read codebooks of its own: the study at the caret is read afresh.
    codebookPath_.clear();
    // Keeps anything still marked in the tables from being written when the study is read again.
    Codebook().CodebookChanged = 0;
    AnalysisText->setFocus();
    lastCaretLine_ = -1;
    AnalysisText_PosChange(true);
    raise();
    // The run went on past a procedure that failed; its end says which did
    // (the first few of a long list).
    const std::vector<std::string>& failures = lastReport_.ProcedureFailures;
    if (!failures.empty()) {
        // Ten failures are listed and the rest counted: with 12 the message ends in "And 2 more."
        constexpr size_t kShown = 10;
        std::string text;
        for (size_t i = 0; i < failures.size() && i < kShown; ++i)
            text += (i == 0 ? "" : "\r\n") + failures[i];
        if (failures.size() > kShown)
            text += "\r\nAnd " + std::to_string(failures.size() - kShown) + " more.";
        ShowMessage(text, std::string(kRunErrorTitle), kStyleError);
    }
    // Called last, when the window takes commands again, so the callback may start another run.
    if (RunEnded) RunEnded();
}

void AnalysisForm::RunStatus(const std::string& caption) {
    Progress->setText(Q(caption));
}

void AnalysisForm::RunPleaseWait(bool shown) {
    // The call is posted and may arrive after the run has ended, when the panel must not come up
    // again.
    if (running_) PleaseWait->setVisible(shown);
}

// Returns whether the run should go on. A viewer decides that itself; without one the answer is
// always yes.
bool AnalysisForm::RunShowResults(const ShownResults& results) {
    if (ResultsViewer) return ResultsViewer(results);
    // Without the results window: the document opens in the desktop's
    // viewer; a batch run to the printer prints it and goes on.
    if (results.Path.empty()) return true;
    if (!results.BatchRun) {
        Platform().processes->OpenDocument(results.Path);
    } else if (runChoices_.output == RunOutput::Printer) {
        std::string rtf;
        QTextDocument document;
        // A results file that cannot be read or parsed is passed over without a message, and the
        // batch goes on.
        if (ReadWholeFile(results.Path, rtf) && ReadRtf(rtf, document).Ok) document.print(&BatchPrinter);
    }
    return true;
}

void AnalysisForm::RunShowPrediction(int window) {
    if (PredictionViewer) PredictionViewer(window);
}

bool AnalysisForm::RunLoadChainFile(const std::string& path, std::string& text) {
    // The window stays in its run state: the study at the caret is read
    // when the run is over, not under the running procedures.
    if (!LoadProcedureFile(path)) return false;
    // The run gets the text as the editor holds it, without carriage returns, so positions it
    // reports later match the editor's.
    text = EditorText();
    return true;
}

// The end lies just behind the last selected character, so the length is the plain difference.
void AnalysisForm::RunSelectText(int64_t start, int64_t end) {
    const bool ignore = ignorePositionChange_;
    ignorePositionChange_ = true;
    SelectEditor(start, end - start);
    ignorePositionChange_ = ignore;
}

void AnalysisForm::RunPlaceCaret(int64_t position) {
    // Only noted here. RunFinished moves the caret when the run is over, and of several calls the
    // last one counts.
    pendingCaret_ = position;
}
