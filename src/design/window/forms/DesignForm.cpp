#include "design/window/forms/DesignForm.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "analysis/window/forms/AnalysisForm.h"
#include "analysis/window/forms/ResultsWindowDoor.h"
#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "datamanager/DesignFormFiles.h"
#include "datamanager/forms/DBMForm.h"
#include "design/codebook/CodebookObserver.h"
#include "design/codebook/CodebookText.h"
#include "design/codebook/StructureEdits.h"
#include "design/codebook/VariableRules.h"
#include "design/codebook/forms/DesignCopyVar.h"
#include "design/codebook/forms/DesignFindDlg.h"
#include "design/codebook/forms/DesignFont.h"
#include "design/codebook/forms/DesignGrid.h"
#include "design/codebook/forms/DesignPrint.h"
#include "design/codebook/forms/DesignSpell.h"
#include "design/codebook/forms/FormDocumentFields.h"
#include "design/window/Backup.h"
#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "design/window/FormFile.h"
#include "design/window/StudyFiles.h"
#include "design/window/forms/CodebookSafetyForm.h"
#include "document/DocumentFields.h"
#include "document/DocumentProperties.h"
#include "document/PageLayout.h"
#include "document/PageSetup.h"
#include "document/QtText.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "document/TwipsDevice.h"
#include "document/ViewOffsets.h"
#include "forms/AboutBox.h"
#include "forms/HelpWindow.h"
#include "forms/Printers.h"
#include "forms/ProgramIcon.h"
#include "forms/QtPlatform.h"
#include "results/forms/ResultsForm.h"
#include "startup/DialogRules.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "startup/forms/DownloadUpdates.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

QString Q(const std::string& cp1252) {
    return FromCp1252(cp1252);
}

std::string S(const QString& text) {
    return ToCp1252(text);
}

// "A (*.a)|*.a|B (*.b)|*.b" as Qt writes filters: the descriptions.
QString QtFilter(const std::string& filter) {
    QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const QString patterns = parts[i + 1];
        if (!description.contains(QLatin1Char('('))) description += QStringLiteral(" (") + patterns + ")";
        description.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << description;
    }
    return out.join(QStringLiteral(";;"));
}

// Calls `activated` whenever the watched window becomes the active window,
// before the window's own activation handling.
class ActivationWatch : public QObject {
public:
    ActivationWatch(std::function<void()> activated, QObject* parent)
        : QObject(parent), activated_(std::move(activated)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) activated_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> activated_;
};

QString PlainTextOf(const std::string& storedWithMarkers) {
    std::string text = storedWithMarkers;
    MarkersToLineBreaks(text);
    QString shown = Q(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

std::string WindowsLines(const QString& text) {
    std::string out = S(text);
    std::string crlf;
    for (char c : out) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

PageSetup PageFromSettings() {
    const SettingsValues& s = Settings();
    PageSetup page;
    page.paperWidth = s.PaperWidth > 0 ? s.PaperWidth : 12240;
    page.paperHeight = s.PaperHeight > 0 ? s.PaperHeight : 15840;
    page.leftMargin = s.LeftMargin;
    page.topMargin = s.TopMargin;
    page.rightMargin = s.RightMargin;
    page.bottomMargin = s.BottomMargin;
    return page;
}

QFont DataInputFont() {
    const SettingsValues& s = Settings();
    QFont font(s.DataInputFontName.empty() ? QStringLiteral("Arial") : Q(s.DataInputFontName));
    font.setPointSizeF(s.DataInputFontSize > 0 ? s.DataInputFontSize : 10);
    return font;
}

int FieldIdAt(const QTextCursor& cursor) {
    return cursor.charFormat().property(kFieldIdProperty).toInt();
}

// Toolbar pictures the style has none of: printer, scissors, two pages,
// clipboard and magnifier, drawn at twice the size for sharp edges.
QIcon DrawnIcon(char kind) {
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x3c, 0x44, 0x50);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const auto page = [&](QRectF r) {
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 2, 2);
        p.setPen(QPen(QColor(0x8a, 0x94, 0xa3), 1.6));
        for (double y = r.top() + 7; y < r.bottom() - 4; y += 5)
            p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    switch (kind) {
    case 'P': // printer
        p.setBrush(Qt::white);
        p.drawRect(QRectF(12, 5, 16, 12));
        p.setBrush(QColor(0xc9, 0xd1, 0xdc));
        p.drawRoundedRect(QRectF(4, 15, 32, 14), 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(11, 24, 18, 12));
        p.setBrush(QColor(0x3c, 0xb0, 0x4a));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(30, 20), 2, 2);
        break;
    case 'X': // scissors
        p.drawLine(QPointF(15, 24), QPointF(28, 4));
        p.drawLine(QPointF(25, 24), QPointF(12, 4));
        p.setBrush(QColor(0xd9, 0x4f, 0x3d));
        p.setPen(QPen(QColor(0xa8, 0x32, 0x24), 2));
        p.drawEllipse(QPointF(12, 30), 6, 6);
        p.drawEllipse(QPointF(28, 30), 6, 6);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 30), 2.5, 2.5);
        p.drawEllipse(QPointF(28, 30), 2.5, 2.5);
        break;
    case 'C': // two pages
        page(QRectF(6, 3, 19, 25));
        page(QRectF(15, 12, 19, 25));
        break;
    case 'V': // clipboard with a page
        p.setBrush(QColor(0xc8, 0x93, 0x4f));
        p.drawRoundedRect(QRectF(6, 6, 28, 31), 3, 3);
        page(QRectF(11, 12, 18, 21));
        p.setBrush(QColor(0x9a, 0xa3, 0xb0));
        p.drawRoundedRect(QRectF(14, 3, 12, 7), 2, 2);
        break;
    case 'F': // magnifier
        p.setPen(QPen(QColor(0x6b, 0x4a, 0x2b), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(25, 25), QPointF(35, 35));
        p.setPen(QPen(ink, 3));
        p.setBrush(QColor(0xd6, 0xea, 0xf8));
        p.drawEllipse(QPointF(17, 17), 11, 11);
        break;
    default:
        break;
    }
    p.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

// The text pasted last by our own cut: only that paste keeps its fields.
QString& OwnCutText() {
    static QString text;
    return text;
}

} // namespace

// ---- the floating detail panel ---------------------------------------------

void DetailPanelFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        raise();
        grab_ = event->position().toPoint();
        dragging_ = true;
    }
    QFrame::mousePressEvent(event);
}

void DetailPanelFrame::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        QPoint to = mapToParent(event->position().toPoint()) - grab_;
        if (QWidget* p = parentWidget()) {
            to.setX(std::clamp(to.x(), 0, std::max(0, p->width() - width())));
            to.setY(std::clamp(to.y(), 0, std::max(0, p->height() - height())));
        }
        move(to);
    }
    QFrame::mouseMoveEvent(event);
}

void DetailPanelFrame::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QFrame::mouseReleaseEvent(event);
}

// ---- the form page ---------------------------------------------------------

namespace {

bool IsSearchKey(const QKeyEvent* key) {
    return key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_F || key->key() == Qt::Key_H);
}

} // namespace

bool FormDocumentEdit::event(QEvent* event) {
    // Ctrl+F and Ctrl+H in the page show the open dialog as it was, so the
    // menu's shortcuts (which open a fresh one) leave them to the page.
    if (event->type() == QEvent::ShortcutOverride && IsSearchKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void FormDocumentEdit::keyPressEvent(QKeyEvent* event) {
    if (IsSearchKey(event)) {
        emit searchRequested(event->key() == Qt::Key_H);
        return;
    }
    QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    if (ctrl && (event->key() == Qt::Key_B || event->key() == Qt::Key_I || event->key() == Qt::Key_U)) {
        QTextCharFormat format;
        const QTextCharFormat now = cursor.charFormat();
        if (event->key() == Qt::Key_B)
            format.setFontWeight(now.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        if (event->key() == Qt::Key_I) format.setFontItalic(!now.fontItalic());
        if (event->key() == Qt::Key_U) format.setFontUnderline(!now.fontUnderline());
        cursor.mergeCharFormat(format);
        return;
    }
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        // Fields wholly inside the selection, with the character after them,
        // may go with the cut; a field only partly selected stays.
        for (const DocumentField& f : DocumentFields(*document()))
            if (from <= f.start && to > f.end) SetFieldDeletable(*document(), f.id, true);
        const bool allowed = EditAllowed(*document(), from, to);
        if (allowed) {
            OwnCutText() = cursor.selectedText();
            cut();
        }
        for (const DocumentField& f : DocumentFields(*document()))
            SetFieldDeletable(*document(), f.id, false);
        return;
    }
    int editFrom = from, editTo = to;
    bool edits = false;
    if (event->key() == Qt::Key_Backspace) {
        edits = true;
        if (from == to) editFrom = std::max(0, from - 1);
    } else if (event->key() == Qt::Key_Delete) {
        edits = true;
        if (from == to) editTo = from + 1;
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
               !(event->modifiers() & Qt::ControlModifier)) {
        edits = true;
        if (overwriteMode() && from == to) editTo = from + 1;
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
               event->key() == Qt::Key_Tab) {
        edits = true;
    }
    if (edits && !EditAllowed(*document(), editFrom, editTo)) return; // a field is protected
    QTextEdit::keyPressEvent(event);
}

void FormDocumentEdit::insertFromMimeData(const QMimeData* source) {
    QTextCursor cursor = textCursor();
    if (!EditAllowed(*document(), cursor.selectionStart(), cursor.selectionEnd())) return;
    // Only what our own cut took keeps its fields; anything else arrives as
    // plain text, so no field is ever doubled.
    if (!OwnCutText().isEmpty() && source->hasText() && source->text() == OwnCutText()) {
        QTextEdit::insertFromMimeData(source);
        OwnCutText().clear();
    } else if (source->hasText()) {
        cursor.insertText(source->text(), WithoutField(cursor.charFormat()));
    }
    for (const DocumentField& f : DocumentFields(*document()))
        SetFieldDeletable(*document(), f.id, false);
}

void FormDocumentEdit::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
    if (event->button() == Qt::LeftButton && mods != Qt::NoModifier) {
        emit placeRequested(mods);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int id = FieldIdAt(cursorForPosition(event->position().toPoint()));
        if (id > 0) emit fieldClicked(id);
    }
}

void FormDocumentEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    const int id = FieldIdAt(cursorForPosition(event->position().toPoint()));
    if (id > 0) {
        emit fieldDoubleClicked(id);
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

// ---- building the window ------------------------------------------------------

DesignForm::DesignForm(QWidget* parent) : QMainWindow(parent), currentStudyName_(DesignWindow().StudyName) {
    setObjectName(QStringLiteral("DesignForm"));
    setWindowIcon(ProgramIcon());

    TXTextControl1 = new FormDocumentEdit;
    TXTextControl1->setObjectName(QStringLiteral("TXTextControl1"));
    TXTextControl1->setAcceptRichText(true);
    RTFControl = new QTextEdit;
    RTFControl->setObjectName(QStringLiteral("RTFControl"));
    RTFControl->setAcceptRichText(false);
    RTFControl->setTabChangesFocus(false);
    RTFControl->document()->setDocumentMargin(12);
    DocumentArea = new QStackedWidget;
    DocumentArea->addWidget(TXTextControl1);
    DocumentArea->addWidget(RTFControl);

    VariableNames = new QListWidget;
    VariableNames->setObjectName(QStringLiteral("VariableNames"));
    VariableWidthControl = new QSplitter(Qt::Horizontal);
    VariableWidthControl->setObjectName(QStringLiteral("VariableWidthControl"));
    VariableWidthControl->addWidget(DocumentArea);
    VariableWidthControl->addWidget(VariableNames);
    VariableWidthControl->setChildrenCollapsible(false);
    VariableWidthControl->setHandleWidth(6);
    VariableWidthControl->handle(1)->setToolTip(QStringLiteral(" Adjust Width Of Variable Names "));
    setCentralWidget(VariableWidthControl);

    status_ = new QLabel;
    statusBar()->addWidget(status_, 1);

    BuildToolBar();
    BuildParagraphBar();
    BuildMenus();
    BuildDetailPanel();
    BuildPleaseWait();

    connect(VariableNames, &QListWidget::itemClicked, this, [this] { VariableNames_Click(); });
    connect(VariableNames, &QListWidget::currentRowChanged, this, [this](int) {
        if (!refreshing_ && !ignoreNameClick_) VariableNames_Click();
    });
    connect(VariableNames, &QListWidget::itemDoubleClicked, this, [this] {
        if (Settings().DesignShowDetail == 0) DesignViewVariable_Click(1);
    });
    connect(VariableWidthControl, &QSplitter::splitterMoved, this, [this](int pos, int) {
        if (width() > 0) DesignWindow().VariableListWidthRatio = 1.0f - static_cast<float>(pos) / width();
    });
    connect(TXTextControl1, &QTextEdit::textChanged, this, [this] {
        if (!refreshing_) DesignWindow().FormDocumentChanged = -1;
    });
    connect(RTFControl, &QTextEdit::textChanged, this, [this] {
        if (!refreshing_) DesignWindow().FormDocumentChanged = -1;
    });
    connect(TXTextControl1, &FormDocumentEdit::fieldClicked, this, &DesignForm::FormFieldClicked);
    connect(TXTextControl1, &FormDocumentEdit::fieldDoubleClicked, this, [this](int id) {
        if (Settings().DesignShowDetail == 0) DesignViewVariable_Click(1);
        FormFieldClicked(id);
    });
    connect(TXTextControl1, &FormDocumentEdit::placeRequested, this, &DesignForm::PlaceFromMouse);
    connect(TXTextControl1, &FormDocumentEdit::searchRequested, this, &DesignForm::ShowSearchDialog);
    for (QWidget* w :
         {static_cast<QWidget*>(TXTextControl1), static_cast<QWidget*>(RTFControl),
          static_cast<QWidget*>(VariableNames), TXTextControl1->viewport(), RTFControl->viewport()})
        w->installEventFilter(this);

    // The page's fields follow the codebook's inserts, deletes, moves and
    // format changes, wherever they are made (the grid included).
    fieldObserver_ = std::make_unique<FormDocumentObserver>(TXTextControl1->document());
    offsetFollower_ = std::make_unique<ViewOffsetFollower>();

    CommandLineTimer.setSingleShot(true);
    CommandLineTimer.setInterval(100);
    connect(&CommandLineTimer, &QTimer::timeout, this, &DesignForm::CommandLineTimer_Timer);
    UpdateTimer.setSingleShot(true);
    UpdateTimer.setInterval(500);
    connect(&UpdateTimer, &QTimer::timeout, this, &DesignForm::UpdateTimer_Timer);

    Form_Load();
}

DesignForm::~DesignForm() = default;

void DesignForm::BuildToolBar() {
    ToolBarPanel = addToolBar(QStringLiteral("Toolbar"));
    ToolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
    ToolBarPanel->setMovable(false);
    ToolBarPanel->setIconSize(QSize(20, 20));
    QStyle* st = style();
    auto button = [&](QAction*& action, const char* name, const QIcon& icon, const char* tip,
                      void (DesignForm::*slot)()) {
        action = ToolBarPanel->addAction(icon, QString::fromLatin1(tip).trimmed());
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(QString::fromLatin1(tip));
        connect(action, &QAction::triggered, this, slot);
    };
    button(OpenButton, "OpenButton", st->standardIcon(QStyle::SP_DialogOpenButton), " Open ",
           &DesignForm::OpenButton_Click);
    button(SaveButton, "SaveButton", st->standardIcon(QStyle::SP_DialogSaveButton), " Save ",
           &DesignForm::SaveButton_Click);
    ToolBarPanel->addSeparator();
    button(PrintButton, "PrintButton", DrawnIcon('P'), " Print ", &DesignForm::PrintButton_Click);
    ToolBarPanel->addSeparator();
    button(CutButton, "CutButton", DrawnIcon('X'), " Cut ", &DesignForm::CutButton_Click);
    button(CopyButton, "CopyButton", DrawnIcon('C'), " Copy ", &DesignForm::CopyButton_Click);
    button(PasteButton, "PasteButton", DrawnIcon('V'), " Paste ", &DesignForm::PasteButton_Click);
    ToolBarPanel->addSeparator();
    FindButton = ToolBarPanel->addAction(DrawnIcon('F'), QStringLiteral("Find"));
    FindButton->setObjectName(QStringLiteral("FindButton"));
    FindButton->setToolTip(QStringLiteral(" Find "));
    connect(FindButton, &QAction::triggered, this, &DesignForm::FindButton_Click);
    ToolBarPanel->addSeparator();
    button(HelpButton, "HelpButton", st->standardIcon(QStyle::SP_DialogHelpButton), " Help ",
           &DesignForm::DesignHelpContents_Click);
    AnalysisButton = new QPushButton(QStringLiteral("Analysis"));
    AnalysisButton->setObjectName(QStringLiteral("AnalysisButton"));
    AnalysisButton->setToolTip(QStringLiteral(" Run Analysis "));
    AnalysisButton->setFocusPolicy(Qt::NoFocus);
    connect(AnalysisButton, &QPushButton::clicked, this, &DesignForm::AnalysisButton_Click);
    ToolBarPanel->addSeparator();
    ToolBarPanel->addWidget(AnalysisButton);
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBarPanel->addWidget(spacer);
    GridButton =
        ToolBarPanel->addAction(st->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("Grid"));
    GridButton->setObjectName(QStringLiteral("GridButton"));
    GridButton->setToolTip(QStringLiteral(" Grid "));
    connect(GridButton, &QAction::triggered, this, &DesignForm::GridButton_Click);
    ToolBarPanel->addSeparator();
    InsertButton = ToolBarPanel->addAction(QStringLiteral("Insert"));
    InsertButton->setObjectName(QStringLiteral("InsertButton"));
    InsertButton->setToolTip(QStringLiteral(" Insert Variable "));
    connect(InsertButton, &QAction::triggered, this, &DesignForm::InsertButton_Click);
    DeleteButton = ToolBarPanel->addAction(QStringLiteral("Delete"));
    DeleteButton->setObjectName(QStringLiteral("DeleteButton"));
    DeleteButton->setToolTip(QStringLiteral(" Delete Variable "));
    connect(DeleteButton, &QAction::triggered, this, &DesignForm::DeleteButton_Click);
    AltFormat = new QLineEdit;
    AltFormat->setObjectName(QStringLiteral("AltFormat"));
    AltFormat->setToolTip(QStringLiteral(" Format "));
    AltFormat->setFixedWidth(70);
    connect(AltFormat, &QLineEdit::editingFinished, this, &DesignForm::AltFormat_LostFocus);
    altFormatAction_ = ToolBarPanel->addWidget(AltFormat);
    for (QAction* a : ToolBarPanel->actions())
        if (QWidget* w = ToolBarPanel->widgetForAction(a); w && w != AltFormat)
            w->setFocusPolicy(Qt::NoFocus);
}

void DesignForm::BuildMenus() {
    auto add = [this](QMenu* menu, const QString& caption, const char* name, auto slot) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    auto door = [this](const QString& what) { return [this, what] { NotBuiltYet(what); }; };

    // File
    DesignFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    DesignFileMenu->setObjectName(QStringLiteral("DesignFileMain"));
    OpenWorkspaceMenu = DesignFileMenu->addMenu(QStringLiteral("&Open"));
    OpenWorkspaceMenu->setObjectName(QStringLiteral("OpenWorkspace"));
    const auto items = OpenWorkspaceItems(Settings().InternetExtension, Settings().ListExtension);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        QAction* a = OpenWorkspaceMenu->addAction(Q(items[static_cast<size_t>(i)].caption));
        a->setObjectName(QStringLiteral("OpenWorkspace%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { OpenWorkspace_Click(i); });
    }
    add(DesignFileMenu, QStringLiteral("&Close"), "DesignFileClose", &DesignForm::DesignFileClose);
    DesignFileMenu->addSeparator();
    add(DesignFileMenu, QStringLiteral("&Save Codebook"), "DesignFileSaveCodebook",
        &DesignForm::DesignFileSaveCodebook);
    add(DesignFileMenu, QStringLiteral("Save &Workspace"), "DesignFileSaveWorkspace", [this] {
        DesignWindow().SaveInPlace = 0;
        DesignFileSaveWorkspace();
    });
    DesignFileMenu->addSeparator();
    add(DesignFileMenu, QStringLiteral("Print Set&up..."), "DesignFilePrintSetUp",
        &DesignForm::DesignFilePrintSetUp);
    add(DesignFileMenu, QStringLiteral("&Print Codebook"), "DesignFilePrintCodebook",
        &DesignForm::PrintButton_Click);
    DesignFileMenu->addSeparator();
    recentSeparator_ = DesignFileMenu->addSeparator();
    exitAction_ =
        add(DesignFileMenu, QStringLiteral("E&xit"), "DesignFileExit", &DesignForm::DesignFileExit_Click);

    // Edit
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("&Undo"), "DesignEditUndo", &DesignForm::DesignEditUndo_Click)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    edit->addSeparator();
    add(edit, QStringLiteral("Cu&t"), "DesignEditCut", &DesignForm::CutButton_Click);
    add(edit, QStringLiteral("&Copy"), "DesignEditCopy", &DesignForm::CopyButton_Click);
    add(edit, QStringLiteral("&Paste"), "DesignEditPaste", &DesignForm::PasteButton_Click);
    add(edit, QStringLiteral("Select A&ll"), "DesignEditSelectAll", &DesignForm::DesignEditSelectAll_Click);
    edit->addSeparator();
    add(edit, QStringLiteral("&Find..."), "DesignFind", &DesignForm::DesignFind_Click)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    add(edit, QStringLiteral("R&eplace..."), "DesignReplace", &DesignForm::DesignReplace_Click)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));

    // View
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    DesignViewVariable[0] = add(view, QStringLiteral("Variable &List"), "DesignViewVariable0",
                                [this] { DesignViewVariable_Click(0); });
    DesignViewVariable[1] = add(view, QStringLiteral("Variable &Detail"), "DesignViewVariable1",
                                [this] { DesignViewVariable_Click(1); });
    for (QAction* a : DesignViewVariable)
        a->setCheckable(true);
    formViewActions_[0] = view->addSeparator();
    QAction* paragraph = add(view, QStringLiteral("&Paragraph Bar"), "DesignViewParagraphBar", [this] {
        Settings().FormParagraphBar = Settings().FormParagraphBar == 0 ? -1 : 0;
        DesignViewParagraphBar->setChecked(Settings().FormParagraphBar != 0);
        ResizeDesignForm();
    });
    QAction* ruler = add(view, QStringLiteral("&Ruler"), "DesignViewRuler", [this] {
        Settings().FormRuler = Settings().FormRuler == 0 ? -1 : 0;
        DesignViewRuler->setChecked(Settings().FormRuler != 0);
        ResizeDesignForm();
    });
    DesignViewParagraphBar = paragraph;
    DesignViewRuler = ruler;
    paragraph->setCheckable(true);
    ruler->setCheckable(true);
    paragraph->setChecked(Settings().FormParagraphBar != 0);
    ruler->setChecked(Settings().FormRuler != 0);
    formOnlyActions_ = {formViewActions_[0], paragraph, ruler};
    formViewActions_[1] = view->addSeparator();
    DesignViewControlCharacters =
        add(view, QStringLiteral("&Control Characters"), "DesignViewControlCharacters", [this] {
            QTextOption option = TXTextControl1->document()->defaultTextOption();
            const bool on = DesignViewControlCharacters->isChecked();
            option.setFlags(on ? QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators
                               : QTextOption::Flags());
            TXTextControl1->document()->setDefaultTextOption(option);
        });
    DesignViewControlCharacters->setCheckable(true);

    // Format
    QMenu* format = menuBar()->addMenu(QStringLiteral("F&ormat"));
    QAction* character = add(format, QStringLiteral("&Character..."), "DesignFormatCharacter", [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, TXTextControl1->currentFont(), this);
        if (ok) {
            QTextCharFormat f;
            f.setFont(font);
            TXTextControl1->textCursor().mergeCharFormat(f);
        }
    });
    QAction* textColor = add(format, QStringLiteral("Te&xt Color..."), "DesignFormatTextColor",
                             [this] { DesignFormatColor(false); });
    QAction* backColor = add(format, QStringLiteral("&Background Color..."), "DesignFormatBackgroundColor",
                             [this] { DesignFormatColor(true); });
    QAction* formatSeparator = format->addSeparator();
    formOnlyActions_.insert(formOnlyActions_.end(), {character, textColor, backColor, formatSeparator});
    add(format, QStringLiteral("System &Fonts"), "DesignOptionsFont", &DesignForm::DesignOptionsFont_Click);
    add(format, QStringLiteral("Codebook &Safety"), "DesignFormatCodebookSafety",
        &DesignForm::DesignFormatCodebookSafety_Click);
    DesignFormatAutoCopy =
        add(format, QStringLiteral("&Semi-Automatic Copy/Paste"), "DesignFormatAutoCopy", [this] {
            Settings().AutoCopy = Settings().AutoCopy == 0 ? 1 : 0;
            DesignFormatAutoCopy->setChecked(Settings().AutoCopy != 0);
        });
    DesignFormatUpdate =
        add(format, QStringLiteral("Automatically Check for &Updates"), "DesignFormatUpdate", [this] {
            Settings().AutoUpdate = Settings().AutoUpdate == 0 ? -1 : 0;
            DesignFormatUpdate->setChecked(Settings().AutoUpdate != 0);
        });
    DesignFormatAutoCopy->setCheckable(true);
    DesignFormatUpdate->setCheckable(true);

    // Design
    QMenu* design = menuBar()->addMenu(QStringLiteral("&Design"));
    add(design, QStringLiteral("Design &Grid"), "DesignOptionsGrid", &DesignForm::DesignOptionsGrid_Click);
    add(design, QStringLiteral("Data Manager &Form"), "DesignOptionsCopyVar",
        &DesignForm::DesignOptionsCopyVar_Click);
    add(design, QStringLiteral("&Internet Survey"), "DesignInternetSurvey",
        door(QStringLiteral("The Internet survey script panel")));
    add(design, QStringLiteral("&Spell Check"), "DesignOptionsSpell", &DesignForm::DesignOptionsSpell_Click);
    add(design, QStringLiteral("&E-Mail Survey"), "DesignPlainTextEmail",
        door(QStringLiteral("The e-mail survey")));

    // E-Mail
    QMenu* email = menuBar()->addMenu(QStringLiteral("E-&Mail"));
    add(email, QStringLiteral("&Send E-Mail"), "DesignEmailInvite",
        door(QStringLiteral("The e-mail invitation window")));
    QMenu* manage = email->addMenu(QStringLiteral("List &Management"));
    const char* listTools[] = {"&Extract E-Mail Addresses",
                               "&List Statistics",
                               "&Join Two or More Lists",
                               nullptr,
                               "&Clean, Sort, and Eliminate Duplicates",
                               "&Add ID Numbers to a List",
                               "Create a List of &Nonresponders",
                               "&Subtract One List from Another List",
                               "&Merge an E-Mail List into a Orvalis Data File"};
    for (int i = 0; i < 9; ++i) {
        if (!listTools[i]) {
            QMenu* split = manage->addMenu(QStringLiteral("S&plit a List"));
            for (const char* kind : {"Se&quential", "Sy&stematic", "&Random"})
                split->addAction(QString::fromLatin1(kind), this,
                                 door(QStringLiteral("The list-splitting window")));
            continue;
        }
        QAction* a = manage->addAction(QString::fromLatin1(listTools[i]));
        a->setObjectName(QStringLiteral("Manage%1").arg(i));
        connect(a, &QAction::triggered, this, door(QStringLiteral("The e-mail list tools")));
    }

    // Data
    QMenu* data = menuBar()->addMenu(QStringLiteral("D&ata"));
    add(data, QStringLiteral("&Run Data Manager"), "DesignDataRunDM", &DesignForm::DesignDataRunDM_Click);
    add(data, QStringLiteral("&Export Data"), "DesignDataExport",
        door(QStringLiteral("The import and export dialog")));
    add(data, QStringLiteral("&Import Internet File"), "DesignDataImport",
        door(QStringLiteral("The import and export dialog")));
    data->addSeparator();
    add(data, QStringLiteral("&Backup"), "DataBackup", &DesignForm::DataBackup_Click);

    // Server
    QMenu* server = menuBar()->addMenu(QStringLiteral("&Server"));
    QMenu* ftp = server->addMenu(QStringLiteral("&FTP"));
    ftp->addAction(QStringLiteral("&Orvalis"), this,
                   door(QStringLiteral("The hosting server's file manager")));
    add(server, QStringLiteral("&Setup"), "mnuServerSetup", door(QStringLiteral("The Server Setup window")));

    // Help
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* contents =
        add(help, QStringLiteral("&Contents"), "DesignHelpContents", &DesignForm::DesignHelpContents_Click);
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    add(help, QStringLiteral("&Search For Help On..."), "DesignHelpSearch",
        &DesignForm::DesignHelpSearch_Click);
    help->addSeparator();
    add(help, QStringLiteral("Download Software &Updates"), "DesignHelpUpdate",
        &DesignForm::DesignHelpUpdate_Click);
    help->addSeparator();
    add(help, QStringLiteral("&About Orvalis For Windows"), "DesignHelpAbout",
        &DesignForm::DesignHelpAbout_Click);

    // Opening the File, Design, E-Mail, Data, Server or Help menu closes the
    // detail panel, storing its edits.
    for (QMenu* m : {DesignFileMenu, design, email, data, server, help})
        connect(m, &QMenu::aboutToShow, this, [this] {
            if (DetailPanel && DetailPanel->isVisible()) {
                Settings().DesignShowDetail = 0;
                DesignViewVariable[1]->setChecked(false);
                CommitDetailEdits();
                DetailPanel->hide();
            }
        });
}

void DesignForm::BuildDetailPanel() {
    DetailPanel = new DetailPanelFrame(this);
    DetailPanel->setObjectName(QStringLiteral("DetailPanel"));
    DetailPanel->setFrameShape(QFrame::StyledPanel);
    DetailPanel->setFrameShadow(QFrame::Raised);
    DetailPanel->setAutoFillBackground(true);
    DetailPanel->setCursor(Qt::SizeAllCursor);
    auto* grid = new QGridLayout(DetailPanel);
    grid->setContentsMargins(10, 8, 10, 10);
    auto* title = new QLabel(QStringLiteral("<b>Variable</b>"));
    DetailPanelClose = new QPushButton(QStringLiteral("X"));
    DetailPanelClose->setObjectName(QStringLiteral("DetailPanelClose"));
    DetailPanelClose->setFixedSize(24, 22);
    DetailPanelClose->setCursor(Qt::ArrowCursor);
    DetailName = new QComboBox;
    DetailName->setObjectName(QStringLiteral("DetailName"));
    DetailName->setEditable(true);
    DetailName->setInsertPolicy(QComboBox::NoInsert);
    DetailName->setMinimumWidth(180);
    DetailFormat = new QLineEdit;
    DetailFormat->setObjectName(QStringLiteral("DetailFormat"));
    DetailFormat->setFixedWidth(70);
    DetailQuestion = new QTextEdit;
    DetailQuestion->setObjectName(QStringLiteral("DetailQuestion"));
    DetailQuestion->setAcceptRichText(false);
    DetailQuestion->setTabChangesFocus(true);
    DetailResponse = new QTextEdit;
    DetailResponse->setObjectName(QStringLiteral("DetailResponse"));
    DetailResponse->setAcceptRichText(false);
    DetailResponse->setTabChangesFocus(true);
    for (QTextEdit* box : {DetailQuestion, DetailResponse})
        box->setCursor(Qt::IBeamCursor);

    grid->addWidget(title, 0, 0);
    grid->addWidget(DetailName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Format")), 0, 2);
    grid->addWidget(DetailFormat, 0, 3);
    grid->addWidget(DetailPanelClose, 0, 4, Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("Question")), 1, 0, 1, 5);
    grid->addWidget(DetailQuestion, 2, 0, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Value labels")), 3, 0, 1, 5);
    grid->addWidget(DetailResponse, 4, 0, 1, 5);
    auto* flags = new QHBoxLayout;
    const char* captions[] = {"Missing OK", "Auto Advance", "Caps Only"};
    for (int i = 0; i < 3; ++i) {
        DetailCheck[static_cast<size_t>(i)] = new QCheckBox(QString::fromLatin1(captions[i]));
        DetailCheck[static_cast<size_t>(i)]->setObjectName(QStringLiteral("DetailCheck%1").arg(i));
        DetailCheck[static_cast<size_t>(i)]->setCursor(Qt::ArrowCursor);
        connect(DetailCheck[static_cast<size_t>(i)], &QCheckBox::clicked, this,
                [this, i] { DetailCheck_Click(i); });
        flags->addWidget(DetailCheck[static_cast<size_t>(i)]);
    }
    flags->addStretch();
    grid->addLayout(flags, 5, 0, 1, 5);
    grid->setRowStretch(2, 1);
    grid->setRowStretch(4, 2);
    DetailPanel->resize(430, 330);
    DetailPanel->hide();

    connect(DetailPanelClose, &QPushButton::clicked, this, [this] {
        Settings().DesignShowDetail = 0;
        DesignViewVariable[1]->setChecked(false);
        CommitDetailEdits();
        DetailPanel->hide();
    });
    connect(DetailName, &QComboBox::activated, this, [this](int index) { DetailName_Click(index); });
    connect(DetailName, &QComboBox::editTextChanged, this, [this] {
        if (!refreshing_ && !settingCombo_) nameEditPending_ = true;
    });
    connect(DetailFormat, &QLineEdit::editingFinished, this, &DesignForm::DetailFormat_LostFocus);
    for (QWidget* w :
         {static_cast<QWidget*>(DetailName), static_cast<QWidget*>(DetailQuestion),
          static_cast<QWidget*>(DetailResponse), DetailQuestion->viewport(), DetailResponse->viewport()})
        w->installEventFilter(this);
}

// ---- load, caption, activation, exit --------------------------------------------

void DesignForm::Form_Load() {
    refreshing_ = true;
    LoadDesignWindowState();
    SetHelpFilePath(JoinPath(ProgramFolder(), "help"));
    DialogUnits().MeasurementUnit = kUnitInches;
    SettingsValues& s = Settings();
    QFont design(s.DesignFontName.empty() ? QStringLiteral("Arial") : Q(s.DesignFontName));
    design.setPointSizeF(s.DesignFontSize > 0 ? s.DesignFontSize : 10);
    TXTextControl1->document()->setDefaultFont(design);
    RTFControl->document()->setDefaultFont(design);
    StorePageSetup(*TXTextControl1->document(), PageFromSettings());
    if (!s.ListBoxFontName.empty() || s.ListBoxFontSize > 0) {
        QFont list = VariableNames->font();
        if (!s.ListBoxFontName.empty()) list.setFamily(Q(s.ListBoxFontName));
        if (s.ListBoxFontSize > 0) list.setPointSizeF(s.ListBoxFontSize);
        for (QWidget* w : std::initializer_list<QWidget*>{VariableNames, DetailName, DetailFormat,
                                                          DetailQuestion, DetailResponse})
            w->setFont(list);
    }
    s.StatusBar = 0;
    s.DesignShowDetail = 0;
    DesignViewVariable[0]->setChecked(s.DesignShowVariables != 0);
    DesignViewVariable[1]->setChecked(false);
    DesignFormatUpdate->setChecked(s.AutoUpdate != 0);
    DesignFormatAutoCopy->setChecked(s.AutoCopy != 0);
    DesignViewControlCharacters->setVisible(false);
    formViewActions_[1]->setVisible(false);
    UpdateDesignFileMenu();

    NewCodeBook();
    Codebook().CodebookPath.clear();
    RefreshVariableNames();
    Codebook().CodebookChanged = 0;
    DesignWindow().FormDocumentChanged = 0;
    s.SettingsChanged = -1;
    DesignWindow().WorkspaceKind = "txt";
    ShowFormDocument(false);
    MakeCaption();
    status_->setText(tr("No study is open."));
    resize(1000, 700);
    refreshing_ = false;
    ResizeDesignForm();
}

const std::string& DesignForm::StudyName() const {
    return currentStudyName_;
}

void DesignForm::MakeCaption() {
    const DesignWindowState& s = DesignWindow();
    setWindowTitle(Q(DesignCaption(s.StudyName, s.WorkspaceName, s.WorkspaceKind)));
    if (!s.StudyName.empty())
        status_->setText(
            tr("Codebook %1: %2 variables").arg(Q(Codebook().CodebookPath)).arg(Codebook().VarCount));
    UpdateViewerHint();
}

// The empty viewer says what to do first only while there is no study.
void DesignForm::UpdateViewerHint() {
    const bool noStudy = DesignWindow().StudyName.empty() && Codebook().VarCount <= 0;
    RTFControl->setPlaceholderText(
        noStudy
            ? tr("No study is open.\n\nOpen a codebook with File > Open > Codebooks or the Open button, or "
                 "start a new one: give the first variable a name and a format in the variable panel (View > "
                 "Variable Detail).")
            : QString());
}

void DesignForm::StartTimers() {
    if (UpdateCheckDue(Settings().AutoUpdate, Settings().LastUpdate, Platform().clock->Now().date)) {
        UpdateTimer.start();
    } else if (!Startup().CommandLineFile.empty()) {
        CommandLineTimer.start();
    }
}

void DesignForm::UpdateTimer_Timer() {
    UpdateTimer.stop();
    ShowDownloadUpdates(this, true);
    // The file named on the command line is opened after the check as well.
    if (!Startup().CommandLineFile.empty()) CommandLineTimer_Timer();
}

void DesignForm::CommandLineTimer_Timer() {
    CommandLineTimer.stop();
    OpenCommandLineFile(Startup().CommandLineFile);
}

void DesignForm::NotBuiltYet(const QString& what) {
    ShowMessage(S(what) + " is not part of this version of Orvalis.", std::string(kProductTitle),
                kStyleInformation);
}

void DesignForm::OpenCommandLineFile(const std::string& path) {
    DesignWindowState& s = DesignWindow();
    s.WorkspaceKind.clear();
    switch (KindOfCommandLineFile(path)) {
    case CommandLineFileKind::Codebook:
        Codebook().CodebookPath = path;
        LoadCodebook();
        MakeCaption();
        break;
    case CommandLineFileKind::DataFile:
        // Data files open in the data manager, on their form only.
        Codebook().DataFilePath = path;
        if (!FormFileFor(path).empty()) {
            OpenDataFile(path);
            s.WorkspaceKind.clear();
        }
        break;
    case CommandLineFileKind::Procedure: {
        s.PendingProcedureFile = path;
        std::string folder;
        SplitPath(path, folder, s.ProcedureFileName);
        if (!folder.empty()) Settings().ProjectPath = folder;
        AnalysisButton_Click();
        break;
    }
    case CommandLineFileKind::Results: {
        // A results document opens in the results window, as an editor of its
        // own. A reload still due from an earlier door stays due.
        ResultsWindowRequest request;
        request.OutputPath = path;
        ShowResultsWindow(request, this);
        break;
    }
    case CommandLineFileKind::Form:
        OpenFormFile(path);
        break;
    case CommandLineFileKind::None:
    case CommandLineFileKind::Other:
        break;
    }
}

void DesignForm::HandedFile(const QString& path) {
    // A codebook is not loaded while a run is on: the file waits for its end.
    if (analysisForm_ && analysisForm_->Running()) {
        handedDuringRun_.append(path);
        return;
    }
    if (isMinimized()) showMaximized();
    raise();
    activateWindow();
    if (!path.isEmpty()) OpenCommandLineFile(PathFromQt(path));
}

void DesignForm::AfterAnalysisRun() {
    const QStringList files = std::exchange(handedDuringRun_, {});
    // This window's own codebook comes back first, as on its activation;
    // the handed files open over it.
    if (isActiveWindow() || !files.isEmpty()) Form_Activate();
    for (const QString& path : files)
        HandedFile(path);
}

void DesignForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void DesignForm::Form_Activate() {
    DesignWindowState& s = DesignWindow();
    // A run reads the shared codebook tables: they are not replaced under it.
    if (analysisForm_ && analysisForm_->Running()) return;
    if (s.ReloadCodebookOnActivate != 0) {
        s.ReloadCodebookOnActivate = 0;
        if (s.SavedCodebookPath.empty()) {
            // This window had no codebook: whatever another window read into
            // the shared tables is not shown as this window's.
            NewCodeBook();
            Codebook().CodebookPath.clear();
            s.StudyName.clear();
            RefreshVariableNames();
        } else {
            Codebook().CodebookPath = s.SavedCodebookPath;
            s.StudyName = s.SavedStudyName;
            LoadCodebook();
        }
        MakeCaption();
        ResizeDesignForm();
    }
    s.ReloadCodebookOnActivate = 0;
}

int DesignForm::AskToSave() {
    CommitDetailEdits();
    const int answer = AbortChanges();
    if (answer != 0) return answer;
    SaveButton_Click();
    // A save that was cancelled or failed keeps the changes: the command that
    // asked does not go on.
    if ((Codebook().CodebookChanged != 0 && Codebook().VarCount > 0) ||
        DesignWindow().FormDocumentChanged != 0)
        return 2;
    return 0;
}

void DesignForm::closeEvent(QCloseEvent* event) {
    // The analysis window asks about its own unsaved text first; Cancel there
    // keeps the program running.
    if (analysisForm_ && analysisForm_->isVisible() && !analysisForm_->close()) {
        event->ignore();
        return;
    }
    if (AskToSave() == 2) {
        event->ignore();
        return;
    }
    RestoreSavedPageSettings();
    if (FileResult r = WriteSettings(); !r) ShowMessage(r.error, "Error", kStyleError);
    HelpWindow::CloseIfOpen();
    event->accept();
}

void DesignForm::DesignFileExit_Click() {
    close();
}

void DesignForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ResizeDesignForm();
}

bool DesignForm::DocumentVisible() const {
    return DocumentArea->currentWidget() == TXTextControl1;
}

void DesignForm::ShowFormDocument(bool shown) {
    DocumentArea->setCurrentWidget(shown ? static_cast<QWidget*>(TXTextControl1) : RTFControl);
    for (QAction* a : formOnlyActions_)
        a->setVisible(shown);
    DesignViewControlCharacters->setVisible(shown);
    formViewActions_[1]->setVisible(shown);
    TXButtonBar1->setVisible(shown && Settings().FormParagraphBar != 0);
    TXRulerBar->setVisible(shown && Settings().FormRuler != 0);
}

void DesignForm::ResizeDesignForm() {
    const SettingsValues& s = Settings();
    const bool list = DesignViewVariable[0]->isChecked();
    VariableNames->setVisible(list);
    InsertButton->setVisible(list);
    DeleteButton->setVisible(list);
    if (altFormatAction_) altFormatAction_->setVisible(list);
    ToolBarPanel->setVisible(s.ToolBar != 0);
    TXButtonBar1->setVisible(DocumentVisible() && s.FormParagraphBar != 0);
    TXRulerBar->setVisible(DocumentVisible() && s.FormRuler != 0);
    const int total = std::max(1, VariableWidthControl->width());
    const int listWidth =
        std::min(static_cast<int>(std::lround(DesignWindow().VariableListWidthRatio * total)), total / 2);
    if (list) VariableWidthControl->setSizes({total - listWidth, listWidth});
    if (DetailPanel->isVisible()) {
        DetailPanel->move(std::clamp(DetailPanel->x(), 0, std::max(0, width() - DetailPanel->width())),
                          std::clamp(DetailPanel->y(), 0, std::max(0, height() - DetailPanel->height())));
        DetailPanel->raise();
    }
}

void DesignForm::DesignViewVariable_Click(int index) {
    SettingsValues& s = Settings();
    if (index == 0) {
        s.DesignShowVariables = s.DesignShowVariables == 0 ? -1 : 0;
        DesignViewVariable[0]->setChecked(s.DesignShowVariables != 0);
        ResizeDesignForm();
        return;
    }
    s.DesignShowDetail = s.DesignShowDetail == 0 ? -1 : 0;
    DesignViewVariable[1]->setChecked(s.DesignShowDetail != 0);
    if (s.DesignShowDetail != 0) {
        if (!detailPlaced_) {
            DetailPanel->move((width() - DetailPanel->width()) / 2, (height() - DetailPanel->height()) / 2);
            detailPlaced_ = true;
        }
        DetailPanel->show();
        DetailPanel->raise();
    } else {
        CommitDetailEdits();
        DetailPanel->hide();
    }
}

// ---- file dialogs ----------------------------------------------------------------------

std::optional<std::string> DesignForm::AskOpenFile(const QString& title, const std::string& filter) {
    QFileDialog dialog(this, title, Q(Settings().ProjectPath), QtFilter(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return PathFromQt(dialog.selectedFiles().front());
}

std::optional<std::string> DesignForm::AskSaveFile(const QString& title, const std::string& filter,
                                                   const std::string& current) {
    std::string folder = current.empty() ? Settings().ProjectPath : ParentFolder(current);
    if (folder.empty()) folder = Settings().ProjectPath;
    QFileDialog dialog(this, title, Q(folder), QtFilter(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The save itself asks before replacing what matters (codebooks).
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!current.empty()) dialog.selectFile(Q(FileNameOf(current)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return PathFromQt(dialog.selectedFiles().front());
}

// ---- opening ---------------------------------------------------------------------------

bool DesignForm::LoadCodebook() {
    refreshing_ = true;
    const bool ok = LoadCodebookFile();
    refreshing_ = false;
    if (!ok) {
        // A codebook that could not be read is not named as the open study.
        Codebook().CodebookPath.clear();
        DesignWindow().StudyName.clear();
        RefreshVariableNames();
        return false;
    }
    RefreshVariableNames();
    UpdateDesignList();
    SetCodebookLockButtons();
    return true;
}

void DesignForm::SetCodebookLockButtons() {
    const bool locked = DesignWindow().CodebookLocked != 0;
    InsertButton->setEnabled(!locked);
    DeleteButton->setEnabled(!locked);
}

void DesignForm::OpenButton_Click() {
    DesignWindowState& s = DesignWindow();
    if (AskToSave() == 2) return;
    ClearOffsets();
    std::string path;
    if (!s.FileToOpen.empty()) {
        path = CompleteOpenName(s.FileToOpen);
        s.FileToOpen.clear();
    } else {
        const auto chosen =
            AskOpenFile(QStringLiteral("Open"), OpenDialogFilterText(Settings().InternetExtension));
        if (!chosen) return;
        path = *chosen;
        if (!PathExists(path)) return;
    }
    OpenPath(path);
}

void DesignForm::OpenPath(const std::string& path) {
    DesignWindowState& s = DesignWindow();
    const OpenDecision d = DecideOpen(path, Settings().ListExtension);
    switch (d.target) {
    case OpenTarget::Codebook:
        Codebook().CodebookPath = path;
        LoadCodebook();
        break;
    case OpenTarget::Form:
        OpenFormFile(path);
        return;
    case OpenTarget::DataFile:
        Codebook().DataFilePath = path;
        OpenDataFile(path);
        return;
    case OpenTarget::Procedure: {
        s.PendingProcedureFile = path;
        std::string folder;
        SplitPath(path, folder, s.ProcedureFileName);
        if (!folder.empty()) Settings().ProjectPath = folder;
        AnalysisButton_Click();
        return;
    }
    case OpenTarget::Workspace:
        ShowWorkspaceFile(path, d.richText, d.workspaceKind);
        if (d.folderToListFolder) CodebookIo().ListFolder = ParentFolder(path);
        break;
    }
    MakeCaption();
    ResizeDesignForm();
}

void DesignForm::ShowWorkspaceFile(const std::string& path, bool richText, const std::string& kind) {
    DesignWindowState& s = DesignWindow();
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, &error)) {
        ShowMessage(error, "Error", kStyleError);
        return;
    }
    refreshing_ = true;
    if (richText) {
        const RtfReadResult read = ReadRtf(bytes, *RTFControl->document());
        if (!read.ok) {
            refreshing_ = false;
            ShowMessage(read.error, "Error", kStyleError);
            return;
        }
    } else {
        QString text = Q(bytes);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        RTFControl->setPlainText(text);
    }
    refreshing_ = false;
    s.FormDocumentChanged = 0;
    s.WorkspaceKind = kind;
    s.WorkspacePath = path;
    std::string folder;
    SplitPath(path, folder, s.WorkspaceName);
    ShowFormDocument(false);
    RTFControl->setFocus();
}

void DesignForm::OpenWorkspace_Click(int index) {
    DesignWindowState& s = DesignWindow();
    // Every kind of File > Open asks about a changed codebook or workspace.
    if (AskToSave() == 2) return;
    ClearOffsets();
    const auto items = OpenWorkspaceItems(Settings().InternetExtension, Settings().ListExtension);
    const OpenWorkspaceItem& item = items[static_cast<size_t>(index)];
    std::string path;
    if (index == 10) {
        // The active user's own settings file, written first so it shows the values in force.
        if (FileResult r = WriteSettings(); !r) ShowMessage(r.error, "Error", kStyleError);
        path = SettingsFilePath();
    } else {
        const auto chosen = AskOpenFile(QStringLiteral("Open"), item.filter);
        if (!chosen) {
            MakeCaption();
            return;
        }
        path = *chosen;
    }
    if (PathExists(path)) {
        std::string folder, base;
        SplitPath(path, folder, base);
        switch (index) {
        case 0:
            Codebook().CodebookPath = path;
            LoadCodebook();
            break;
        case 1:
            OpenFormFile(path);
            break;
        case 2:
            Codebook().DataFilePath = path;
            s.DataFileName = base;
            OpenDataFile(path);
            break;
        case 3:
            s.PendingProcedureFile = path;
            s.ProcedureFileName = base;
            Settings().ProjectPath = folder;
            AnalysisButton_Click();
            return;
        default:
            refreshing_ = true;
            TXTextControl1->clear();
            refreshing_ = false;
            ShowWorkspaceFile(path, index == 4, item.kind);
            break;
        }
    }
    MakeCaption();
    ResizeDesignForm();
}

// ---- the recent list ---------------------------------------------------------------

void DesignForm::UpdateDesignList() {
    PutFirstInRecentList(Settings().DesignList, Settings().HistoryLimit, Codebook().CodebookPath);
    UpdateDesignFileMenu();
}

void DesignForm::UpdateDesignFileMenu() {
    for (QAction* a : recentActions_) {
        DesignFileMenu->removeAction(a);
        a->deleteLater();
    }
    recentActions_.clear();
    for (const auto& [place, caption] :
         RecentMenuItems(Settings().DesignList, Settings().HistoryLimit, Settings().ProjectPath)) {
        auto* a = new QAction(Q(caption), DesignFileMenu);
        a->setObjectName(QStringLiteral("DesignFileRecent%1").arg(place));
        const int p = place;
        connect(a, &QAction::triggered, this, [this, p] { DesignFileOpenPrevious(p); });
        DesignFileMenu->insertAction(recentSeparator_, a);
        recentActions_.push_back(a);
    }
}

void DesignForm::DesignFileOpenPrevious(int place) {
    DesignWindow().FileToOpen = Settings().DesignList[static_cast<size_t>(place)];
    OpenButton_Click();
}

// ---- saving, new, close --------------------------------------------------------------

namespace {

class WindowSaveQuestions : public SaveCodebookQuestions {
public:
    explicit WindowSaveQuestions(DesignForm* window) : window_(window) {}
    std::optional<std::string> AskCodebookName(const std::string& current) override {
        return window_->AskSaveFile(QStringLiteral("Save Codebook"), "Codebooks (*.cod)|*.cod", current);
    }
    std::optional<std::vector<std::string>> AskDataFiles(const std::string& studyDataFile) override {
        QString text = Q(studyDataFile.empty() ? "" : FileNameOf(studyDataFile));
        for (;;) {
            bool ok = false;
            text = QInputDialog::getMultiLineText(
                window_, QStringLiteral("Special Operation"),
                QStringLiteral("List the data files that use this codebook, one per line.\n"
                               "Each is rewritten in the codebook's new layout."),
                text, &ok);
            if (!ok) return std::nullopt;
            std::string missing;
            auto paths = CompleteDataFileNames(S(text), Settings().ProjectPath, missing);
            if (missing.empty()) return paths;
            ShowMessage("Data file \"" + UpperCase(missing) + "\" not found.", "Data File Name Error",
                        kStyleError);
        }
    }
    void ShowWait(bool shown) override {
        Platform().busy->SetBusy(shown);
        window_->statusBar()->showMessage(shown ? QStringLiteral("Please Wait") : QString());
    }

private:
    DesignForm* window_;
};

} // namespace

bool DesignForm::SaveCodebookNow(bool inPlace) {
    CommitDetailEdits();
    WindowSaveQuestions questions(this);
    const SaveOutcome outcome = SaveCodebook(questions, inPlace);
    MakeCaption();
    if (outcome == SaveOutcome::Saved) {
        UpdateDesignList();
        SetCodebookLockButtons();
        UpdateListEntry(0);
    }
    return outcome == SaveOutcome::Saved;
}

void DesignForm::DesignFileSaveCodebook() {
    SaveCodebookNow(false);
}

void DesignForm::SaveButton_Click() {
    CommitDetailEdits();
    DesignWindowState& s = DesignWindow();
    if (Codebook().VarCount > 0) {
        if (FindColumnGaps()) RecalculateStartColumns();
        if (!SaveCodebookNow(true)) return;
    }
    const QTextEdit* main = DocumentVisible() ? static_cast<QTextEdit*>(TXTextControl1) : RTFControl;
    if (main->toPlainText().isEmpty()) return;
    s.SaveInPlace = -1;
    DesignFileSaveWorkspace();
    s.SaveInPlace = 0;
}

void DesignForm::DesignFileSaveWorkspace() {
    DesignWindowState& s = DesignWindow();
    const bool form = s.WorkspaceKind == "frm";
    const QString content = form ? TXTextControl1->toPlainText() : RTFControl->toPlainText();
    if (content.isEmpty()) {
        ShowMessage("There is nothing to save.", "Error", kStyleError);
        MakeCaption();
        return;
    }
    if (s.WorkspaceKind == "ini") {
        const FileResult r = ReplaceFile(s.WorkspacePath, WindowsLines(RTFControl->toPlainText()));
        if (!r) {
            ShowMessage(r.error, "Error", kStyleError);
            return;
        }
        if (FileResult read = ReadSettings(); !read) ShowMessage(read.error, "Error", kStyleError);
        s.FormDocumentChanged = 0;
        MakeCaption();
        return;
    }
    if (s.WorkspacePath.empty() || s.SaveInPlace == 0) {
        const auto chosen = AskSaveFile(QStringLiteral("Save Workspace"),
                                        SaveWorkspaceFilter(s.WorkspaceKind), s.WorkspacePath);
        if (!chosen) return;
        s.WorkspacePath = *chosen;
        std::string folder;
        SplitPath(s.WorkspacePath, folder, s.WorkspaceName);
        s.WorkspaceKind = WorkspaceKindOf(s.WorkspacePath);
    }
    bool saved = false;
    if (s.WorkspaceKind == "frm") {
        if (!TXTextControl1->toPlainText().isEmpty()) {
            s.FormName = s.WorkspaceName;
            s.FormPath = s.WorkspacePath;
            saved = SaveForm();
            if (!saved) return;
        }
    } else if (!RTFControl->toPlainText().isEmpty()) {
        const std::string bytes = s.WorkspaceKind == "rtf" ? WriteRtf(*RTFControl->document())
                                                           : WindowsLines(RTFControl->toPlainText());
        const FileResult r = ReplaceFile(s.WorkspacePath, bytes);
        if (!r) {
            ShowMessage(r.error, "Error", kStyleError);
            return;
        }
        saved = true;
    }
    if (!saved) ShowMessage("There is nothing to save.", "Error", kStyleError);
    MakeCaption();
    if (saved) s.FormDocumentChanged = 0;
}

void DesignForm::DesignFileNew() {
    DesignWindowState& s = DesignWindow();
    if (AskToSave() == 2) return;
    ClearOffsets();
    refreshing_ = true;
    NewCodeBook();
    RTFControl->clear();
    TXTextControl1->clear();
    StorePageSetup(*TXTextControl1->document(), PageFromSettings());
    refreshing_ = false;
    ShowFormDocument(false);
    Codebook().VarCount = 0;
    Codebook().CodebookPath.clear();
    Codebook().DataFilePath.clear();
    Codebook().CodebookChanged = 0;
    TakeOldLayout();
    s.StudyName.clear();
    s.DataFileName.clear();
    s.FormPath.clear();
    s.FormName.clear();
    s.WorkspacePath.clear();
    s.WorkspaceName.clear();
    s.WorkspaceKind.clear();
    s.SavedCodebookPath.clear();
    s.SavedStudyName.clear();
    s.DataFileExists = 0;
    s.CodebookLocked = 0;
    SetCodebookLockButtons();
    RefreshVariableNames();
    Codebook().CodebookChanged = 0;
    s.FormDocumentChanged = 0;
    MakeCaption();
    status_->setText(tr("No study is open."));
    ResizeDesignForm();
}

void DesignForm::DesignFileClose() {
    DesignFileNew();
}

void DesignForm::DesignFilePrintSetUp() {
    QPrinter printer;
    SelectDefaultPrinter(printer);
    ChoosePrinter(this, printer);
}

void DesignForm::PrintButton_Click() {
    if (Codebook().VarCount <= 0) {
        ShowMessage("There are no variables. There is nothing to print.", "Error", kStyleError);
        return;
    }
    DesignWindow().ReloadCodebookOnActivate = 0;
    DesignPrint dialog(this);
    dialog.StudyName = DesignWindow().StudyName;
    dialog.exec();
}

void DesignForm::DataBackup_Click() {
    if (Codebook().VarCount <= 0) {
        ShowMessage("You must load a codebook before running Backup.", "Error", kStyleError);
        return;
    }
    const CivilDate today = Platform().clock->Now().date;
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("Backup Folder Specification"),
                              QStringLiteral("Enter a name for the backup folder."), QLineEdit::Normal,
                              Q(DefaultBackupFolderName(today.year, today.month, today.day)), &ok);
    if (!ok || name.isEmpty()) return;
    Platform().busy->SetBusy(true);
    std::string error;
    const bool done = BackupProjectFolder(Settings().ProjectPath, S(name), SettingsFilePath(), error);
    Platform().busy->SetBusy(false);
    if (done)
        ShowMessage("All files have been copied to the backup folder.", "Backup Complete", kStyleInformation);
    else
        ShowMessage("An error occurred while copying files to the backup folder.", "Backup Error",
                    kStyleError);
}

void DesignForm::DesignFormatCodebookSafety_Click() {
    CodebookSafetyForm dialog(this);
    dialog.exec();
    if (Codebook().CodebookPath.empty()) return;
    UpdateCodebookLock();
    SetCodebookLockButtons();
}

AnalysisForm* DesignForm::AnalysisWindow() const {
    return analysisForm_.data();
}

bool DesignForm::HandOverCodebook() {
    DesignWindowState& s = DesignWindow();
    CodebookTables& cb = Codebook();
    // Handed over already and not taken back: the tables may hold another
    // window's codebook, which is neither this window's to edit nor to save.
    if (s.ReloadCodebookOnActivate != 0) return true;
    CommitDetailEdits();
    // The other window may read another codebook into the shared tables:
    // unsaved edits would be lost, so a save that does not happen stops the door.
    if (cb.VarCount > 0 && cb.CodebookChanged != 0 && !SaveCodebookNow(true)) return false;
    s.ReloadCodebookOnActivate = -1;
    s.SavedCodebookPath = cb.CodebookPath;
    s.SavedStudyName = s.StudyName;
    return true;
}

void DesignForm::AnalysisButton_Click() {
    DesignWindowState& s = DesignWindow();
    if (!HandOverCodebook()) return;
    // An open analysis window only comes forward; a pending file stays pending.
    if (analysisForm_ && analysisForm_->isVisible()) {
        if (analysisForm_->isMinimized()) analysisForm_->showNormal();
        analysisForm_->raise();
        analysisForm_->activateWindow();
        return;
    }
    // The focus returns to the document pane afterwards.
    (DocumentVisible() ? static_cast<QWidget*>(TXTextControl1) : RTFControl)->setFocus();
    // Each opening starts from a freshly loaded window.
    delete analysisForm_.data();
    analysisForm_ = new AnalysisForm(this);
    analysisForm_->setAttribute(Qt::WA_DeleteOnClose, false);
    ConnectResultsWindow(*analysisForm_);
    analysisForm_->RunEnded = [this] { AfterAnalysisRun(); };
    // Both windows stay open and share the codebook tables: each time the
    // analysis window is activated, this window's codebook is handed over
    // again and the analysis window reads its own study afresh, so neither
    // ever edits the other's codebook.
    analysisForm_->installEventFilter(new ActivationWatch(
        [this] {
            if (!analysisForm_ || analysisForm_->Running()) return;
            if (HandOverCodebook()) analysisForm_->RequestVariableReload();
        },
        analysisForm_));
    const std::string& codebookPath = Codebook().CodebookPath;
    if (!codebookPath.empty() || !s.PendingProcedureFile.empty()) {
        std::string procedureFile = s.PendingProcedureFile;
        s.PendingProcedureFile.clear();
        if (procedureFile.empty()) procedureFile = ProcedureFileOfCodebook(codebookPath);
        // The file as it is spelled on disk, whatever the case of its ending.
        if (const std::string found = FindExistingPath(procedureFile); PathExists(found))
            procedureFile = found;
        std::string folder;
        SplitPath(procedureFile, folder, s.ProcedureFileName);
        if (!folder.empty()) Settings().ProjectPath = folder;
        if (PathExists(procedureFile)) {
            if (!analysisForm_->LoadProcedureFile(procedureFile))
                ShowMessage("The procedure file " + procedureFile + " cannot be read.", "Error", kStyleError);
        } else {
            analysisForm_->StartProcedureFile(procedureFile, NewProcedureText(s.StudyName));
        }
    }
    ShowAnalysisWindow();
}

void DesignForm::ShowAnalysisWindow() {
    AnalysisForm& form = *analysisForm_;
    if (Settings().AnalysisModal != 0) {
        // Modal: the analysis window lies over the design window and the
        // design window returns to view when it closes.
        form.setWindowModality(Qt::ApplicationModal);
        if (isMaximized()) {
            form.showMaximized();
        } else {
            form.setGeometry(geometry());
            form.showNormal();
        }
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
            if (!analysisForm_ || !analysisForm_->isVisible()) loop.quit();
        });
        poll.start(20);
        loop.exec();
        return;
    }
    const AnalysisWindowPlace& place = AnalysisWindowGeometry();
    constexpr int kTwipsPerPixel = 15;
    if (place.width > 0 && place.height > 0)
        form.resize(place.width / kTwipsPerPixel, place.height / kTwipsPerPixel);
    // Centred on the screen, and never larger than it.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        form.resize(std::min(form.width(), area.width()), std::min(form.height(), area.height()));
        form.move(area.x() + (area.width() - form.width()) / 2,
                  area.y() + (area.height() - form.height()) / 2);
    }
    if (place.state == 2)
        form.showMaximized();
    else
        form.showNormal();
    form.raise();
    form.activateWindow();
}

void DesignForm::DesignDataRunDM_Click() {
    DesignWindowState& s = DesignWindow();
    CommitDetailEdits();
    if (s.FormDocumentChanged != 0) DesignFileSaveWorkspace();
    std::string dataFile;
    if (!Codebook().CodebookPath.empty()) {
        std::string folder;
        SplitPath(Codebook().CodebookPath, folder, s.DataFileName);
        dataFile = JoinPath(folder, s.DataFileName + ".dat");
    }
    RunDataManager(dataFile);
}

void DesignForm::RunDataManager(const std::string& dataFile) {
    DesignWindowState& s = DesignWindow();
    if (!HandOverCodebook()) return;
    Codebook().DataFilePath = dataFile;
    DesignFormFiles files;
    DBMForm form(&files, this);
    form.setWindowModality(Qt::ApplicationModal);
    form.setGeometry(geometry());
    // The data file opens before the window shows.
    form.FileToOpen = dataFile;
    if (!dataFile.empty()) form.DBMFileOpen();
    if (isMaximized())
        form.showMaximized();
    else
        form.show();
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&form, &loop] {
        if (!form.isVisible()) loop.quit();
    });
    poll.start(20);
    loop.exec();
    RefreshVariableNames();
    update();
    Codebook().DataFilePath.clear();
    s.DataFileName.clear();
}

void DesignForm::DesignHelpContents_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    HelpWindow::Instance()->ShowContents(PathToQt(JoinPath(ProgramFolder(), "help")));
}

void DesignForm::DesignHelpSearch_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    HelpWindow::Instance()->ShowSearch(PathToQt(JoinPath(ProgramFolder(), "help")));
}

void DesignForm::DesignHelpUpdate_Click() {
    ShowDownloadUpdates(this, false);
}

void DesignForm::DesignHelpAbout_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    ShowAboutBox(this);
}

void DesignForm::FixVariableNames() {
    CodebookTables& cb = Codebook();
    DesignWindowState& s = DesignWindow();
    if (cb.VarCount <= 0) {
        ShowMessage("There are no variables.", "Error", kStyleError);
        s.SharedFlag = 0;
        return;
    }
    s.SharedFlag = -1;
    const int count = cb.VarCount;
    for (int i = 1; i <= count; ++i) {
        const std::string name = HtmlSafeVariableName(cb.VarNames[i], i);
        if (name == cb.VarNames[i]) continue;
        cb.VarNames[i] = name;
        cb.CodebookChanged = -1;
        UpdateListEntry(i);
    }
    nameEditPending_ = false;
}

// ---- the variable list and the detail panel ---------------------------------------------

void DesignForm::RefreshVariableNames() {
    UpdateViewerHint();
    const CodebookTables& cb = Codebook();
    refreshing_ = true;
    settingCombo_ = true;
    VariableNames->clear();
    DetailName->clear();
    for (int i = 1; i <= cb.VarCount; ++i) {
        const QString entry = Q(VariableEntryText(i, cb.VarNames[i]));
        VariableNames->addItem(entry);
        DetailName->addItem(entry);
    }
    if (cb.VarCount > 0) {
        VariableNames->addItem(QString());
        DetailName->addItem(QString());
    } else {
        VariableNames->addItem(QStringLiteral("1. ") + QString::fromLatin1(kNewVariableLabel));
        DetailName->addItem(QStringLiteral("1. "));
    }
    settingCombo_ = false;
    refreshing_ = false;
    DetailName_Click(0);
}

void DesignForm::UpdateListEntry(int n) {
    if (n <= 0) return;
    const QString entry = Q(VariableEntryText(n, Codebook().VarNames[static_cast<size_t>(n)]));
    settingCombo_ = true;
    if (n - 1 < DetailName->count()) DetailName->setItemText(n - 1, entry);
    if (n - 1 < VariableNames->count()) VariableNames->item(n - 1)->setText(entry);
    if (DetailName->currentIndex() == n - 1) DetailName->setEditText(entry);
    settingCombo_ = false;
}

void DesignForm::ShowVariableDetail(int n) {
    const CodebookTables& cb = Codebook();
    refreshing_ = true;
    settingCombo_ = true;
    DetailName->setCurrentIndex(n - 1);
    nameEditPending_ = false;
    if (n - 1 == DetailName->count() - 1) {
        const std::string& name = cb.VarNames[static_cast<size_t>(n)];
        DetailName->setItemText(n - 1, Q(VariableEntryText(n, name)));
        VariableNames->item(n - 1)->setText(name.empty() ? QString::number(n) + ". " + kNewVariableLabel
                                                         : Q(VariableEntryText(n, name)));
    }
    DetailName->setEditText(DetailName->itemText(n - 1));
    DetailFormat->setText(Q(cb.VarFormats[static_cast<size_t>(n)]));
    AltFormat->setText(Q(cb.VarFormats[static_cast<size_t>(n)]));
    DetailQuestion->setPlainText(PlainTextOf(cb.VarQuestions[static_cast<size_t>(n)]));
    DetailResponse->setPlainText(PlainTextOf(cb.VarResponses[static_cast<size_t>(n)]));
    DetailCheck[0]->setChecked(cb.VarMissingAllowedFlags[static_cast<size_t>(n)] != 0);
    DetailCheck[1]->setChecked(cb.VarAutoAdvanceFlags[static_cast<size_t>(n)] != 0);
    DetailCheck[2]->setChecked(cb.VarCapsLockFlags[static_cast<size_t>(n)] != 0);
    settingCombo_ = false;
    refreshing_ = false;
}

void DesignForm::DetailName_Click(int index) {
    const CodebookTables& cb = Codebook();
    DesignWindowState& s = DesignWindow();
    if (index < 0) return;
    if (index >= cb.VarCapacity) index = cb.VarCapacity - 1;
    if (nameEditPending_) ApplyNameEdit();
    s.CurrentVariable = static_cast<int16_t>(index + 1);
    ShowVariableDetail(s.CurrentVariable);
    ignoreNameClick_ = true;
    VariableNames->setCurrentRow(index);
    ignoreNameClick_ = false;
    if (DocumentVisible()) {
        const int id = FindVariableField(s.CurrentVariable);
        if (id > 0) SelectVariableField(id);
    }
}

void DesignForm::VariableNames_Click() {
    const CodebookTables& cb = Codebook();
    DesignWindowState& s = DesignWindow();
    int index = VariableNames->currentRow();
    if (index < 0) return;
    if (index >= cb.VarCapacity) index = cb.VarCapacity - 1;
    if (index >= cb.VarCount && s.CodebookLocked != 0 && cb.VarCount > 0) {
        // Codebook safety allows no new variable: back to the last one.
        index = cb.VarCount - 1;
    }
    if (index != s.CurrentVariable - 1) {
        CommitDetailEdits();
        DetailName_Click(index);
        return;
    }
    if (VariableNames->currentRow() != index) {
        ignoreNameClick_ = true;
        VariableNames->setCurrentRow(index);
        ignoreNameClick_ = false;
    }
    if (DocumentVisible()) {
        const int id = FindVariableField(s.CurrentVariable);
        if (id > 0) SelectVariableField(id);
    }
}

void DesignForm::ApplyNameEdit() {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    nameEditPending_ = false;
    if (n < 1 || n > cb.VarCapacity) return;
    std::string name = TypedVariableName(S(DetailName->currentText()));
    int16_t flag = 0;
    std::string message;
    CheckVariableName(name, flag, message);
    if (flag != 0) {
        // A name the procedures could not tell from a number is not stored.
        ShowMessage(message, "Name Error", kStyleError);
        UpdateListEntry(n);
        return;
    }
    MakeUniqueName(name, static_cast<int16_t>(n));
    if (name == cb.VarNames[static_cast<size_t>(n)]) {
        UpdateListEntry(n);
        return;
    }
    cb.VarNames[static_cast<size_t>(n)] = name;
    cb.CodebookChanged = -1;
    UpdateListEntry(n);
}

bool DesignForm::StoreFormat(const std::string& typed, QWidget* box) {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    if (n < 1 || n > cb.VarCapacity) return false;
    std::string t = UpperCase(typed);
    if (t == cb.VarFormats[static_cast<size_t>(n)]) return true;
    if (Trim(t).empty() && cb.VarFormats[static_cast<size_t>(n)].empty()) return true;
    int16_t flag = 0;
    std::string message;
    CheckVariableFormat(t, flag, message);
    if (flag != 0) {
        ignoreNameClick_ = true;
        VariableNames->setCurrentRow(n - 1);
        ignoreNameClick_ = false;
        ShowMessage(message, "Format Error", kStyleError);
        if (box && box->isVisible()) box->setFocus();
        return false;
    }
    const bool wasBlank = n > cb.VarCount;
    if (n >= cb.VarCount) {
        cb.VarCount = static_cast<int16_t>(n);
        cb.VarStartColumns[static_cast<size_t>(n)] = cb.VarStartColumns[static_cast<size_t>(n - 1)] +
                                                     FieldWidth(cb.VarFormats[static_cast<size_t>(n - 1)]);
    }
    cb.VarFormats[static_cast<size_t>(n)] = t;
    DetailFormat->setText(Q(t));
    AltFormat->setText(Q(t));
    if (cb.ContiguousColumns != 0) RecalculateStartColumns();
    UpdateNextFreeColumn();
    cb.CodebookChanged = -1;
    // The variable's field on the page takes the new width.
    fieldObserver_->VariablesChanged(cb, n, n);
    if (wasBlank) {
        // The blank entry has become a variable: a new blank entry follows it.
        UpdateListEntry(n);
        refreshing_ = true;
        VariableNames->addItem(QString());
        DetailName->addItem(QString());
        refreshing_ = false;
    }
    status_->setText(tr("%1 variables").arg(cb.VarCount));
    return true;
}

void DesignForm::DetailFormat_LostFocus() {
    if (refreshing_) return;
    StoreFormat(S(DetailFormat->text()), DetailFormat);
}

void DesignForm::AltFormat_LostFocus() {
    if (refreshing_) return;
    StoreFormat(S(AltFormat->text()), AltFormat);
}

void DesignForm::DetailQuestion_LostFocus() {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    if (refreshing_ || n < 1 || n > cb.VarCapacity) return;
    const std::string q = StoredQuestionText(S(DetailQuestion->toPlainText()));
    if (q != cb.VarQuestions[static_cast<size_t>(n)]) {
        cb.VarQuestions[static_cast<size_t>(n)] = q;
        cb.CodebookChanged = -1;
    }
}

void DesignForm::DetailResponse_LostFocus() {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    if (refreshing_ || n < 1 || n > cb.VarCapacity) return;
    const std::string r = StoredResponseText(S(DetailResponse->toPlainText()));
    if (r != cb.VarResponses[static_cast<size_t>(n)]) {
        cb.VarResponses[static_cast<size_t>(n)] = r;
        cb.CodebookChanged = -1;
    }
}

void DesignForm::CommitDetailEdits() {
    if (refreshing_) return;
    if (nameEditPending_) ApplyNameEdit();
    DetailFormat_LostFocus();
    DetailQuestion_LostFocus();
    DetailResponse_LostFocus();
}

void DesignForm::DetailCheck_Click(int index) {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    if (refreshing_ || n < 1 || n > cb.VarCapacity) return;
    const int16_t value = DetailCheck[static_cast<size_t>(index)]->isChecked() ? 1 : 0;
    auto& table = index == 0   ? cb.VarMissingAllowedFlags
                  : index == 1 ? cb.VarAutoAdvanceFlags
                               : cb.VarCapsLockFlags;
    if (table[static_cast<size_t>(n)] != value) {
        table[static_cast<size_t>(n)] = value;
        // A flag is part of the codebook like any other edit.
        cb.CodebookChanged = -1;
    }
}

void DesignForm::InsertButton_Click() {
    CodebookTables& cb = Codebook();
    CommitDetailEdits();
    const int selected = DetailName->currentIndex();
    if (VariableNames->count() >= cb.VarCapacity + 1 || selected < 0 || selected == DetailName->count() - 1)
        return;
    const int p = selected + 1;
    if (!InsertVariable(static_cast<int16_t>(p))) return;
    RefreshVariableNames();
    DetailName_Click(p - 1);
    cb.CodebookChanged = -1;
}

void DesignForm::DeleteButton_Click() {
    CodebookTables& cb = Codebook();
    CommitDetailEdits();
    const int selected = DetailName->currentIndex();
    if (selected < 0 || selected == DetailName->count() - 1) return;
    const int p = selected + 1;
    if (cb.VarCount == 1) {
        DesignFileNew();
        return;
    }
    if (!DeleteVariable(static_cast<int16_t>(p))) return;
    RefreshVariableNames();
    DetailName_Click(std::min(p - 1, DetailName->count() - 1));
    cb.CodebookChanged = -1;
}

void DesignForm::CopyPreviousVariable(bool question) {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    if (n < 2) return;
    QTextEdit* box = question ? DetailQuestion : DetailResponse;
    if (!box->toPlainText().isEmpty()) return;
    if (nameEditPending_) ApplyNameEdit();
    const size_t prev = static_cast<size_t>(n - 1);
    if (cb.VarNames[static_cast<size_t>(n)].empty()) {
        std::string name = cb.VarNames[prev];
        MakeUniqueName(name, static_cast<int16_t>(n));
        DetailName->setEditText(Q(name));
        ApplyNameEdit();
    }
    if (question || DetailFormat->text().isEmpty()) {
        DetailFormat->setText(Q(cb.VarFormats[prev]));
        StoreFormat(cb.VarFormats[prev], DetailFormat);
    }
    if (question) {
        DetailQuestion->setPlainText(PlainTextOf(cb.VarQuestions[prev]));
        DetailQuestion_LostFocus();
        if (DetailResponse->toPlainText().isEmpty()) CopyPreviousVariable(false);
        for (int i = 0; i < 3; ++i) {
            const auto& table = i == 0   ? cb.VarMissingAllowedFlags
                                : i == 1 ? cb.VarAutoAdvanceFlags
                                         : cb.VarCapsLockFlags;
            DetailCheck[static_cast<size_t>(i)]->setChecked(table[prev] != 0);
            DetailCheck_Click(i);
        }
        DetailQuestion->moveCursor(QTextCursor::Start);
    } else {
        DetailResponse->setPlainText(PlainTextOf(cb.VarResponses[prev]));
        DetailResponse->moveCursor(QTextCursor::Start);
        DetailResponse_LostFocus();
    }
    cb.CodebookChanged = -1;
}

void DesignForm::PasteIntoDetail(bool question) {
    if (Settings().AutoCopy == 0) return;
    QTextCursor source = RTFControl->textCursor();
    if (!source.hasSelection()) return;
    QString selected = source.selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    selected.replace(QChar::LineSeparator, QLatin1Char('\n'));
    if (question) {
        DetailQuestion->textCursor().insertText(Q(PastedQuestion(S(selected))));
        DetailQuestion_LostFocus();
        DetailQuestion->setFocus();
    } else {
        const PastedLabels labels = PastedValueLabels(S(selected), DetailFormat->text().isEmpty());
        QString text = Q(labels.text);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        DetailResponse->textCursor().insertText(text);
        if (!labels.format.empty()) {
            DetailFormat->setText(Q(labels.format));
            StoreFormat(labels.format, DetailFormat);
        }
        DetailResponse_LostFocus();
        DetailResponse->setFocus();
    }
    source.clearSelection();
    RTFControl->setTextCursor(source);
    Codebook().CodebookChanged = -1;
}

// ---- the form page ---------------------------------------------------------------------

int DesignForm::FindVariableField(int n) const {
    return ::FindVariableField(*TXTextControl1->document(), n);
}

void DesignForm::SelectVariableField(int id) {
    ::SelectVariableField(TXTextControl1, id);
}

int DesignForm::PlaceVariable(int n, bool withTexts) {
    CodebookTables& cb = Codebook();
    if (n < 1 || n > cb.VarCount || cb.VarFormats[static_cast<size_t>(n)].empty()) return n;
    const int last =
        withTexts ? CopyVariableToForm(TXTextControl1, n) : InsertVariableFields(TXTextControl1, n);
    DesignWindow().FormDocumentChanged = -1;
    return std::max(n, last);
}

void DesignForm::PlaceFromMouse(Qt::KeyboardModifiers modifiers) {
    DesignWindowState& s = DesignWindow();
    DetailFormat_LostFocus();
    // No field starts the document: a blank goes before one at the very start.
    QTextCursor cursor = TXTextControl1->textCursor();
    cursor.clearSelection();
    if (cursor.position() == 0) {
        cursor.insertText(QStringLiteral(" "), WithoutField(cursor.charFormat()));
        cursor.setPosition(1);
    }
    TXTextControl1->setTextCursor(cursor);
    if (const int id = FindVariableField(s.CurrentVariable); id > 0) {
        SelectVariableField(id);
        return;
    }
    const int i = VariableNames->currentRow() + 1;
    if (i < 1 || i > Codebook().VarCount || Codebook().VarFormats[static_cast<size_t>(i)].empty()) return;
    if (modifiers & Qt::AltModifier) {
        // The clicked variable's fields; the one after it becomes current.
        PlaceVariable(i, false);
        if (i < DetailName->count()) DetailName_Click(i);
    } else {
        // The whole variable; the one after the last placed becomes current.
        const int last = PlaceVariable(i, true);
        if (last < DetailName->count()) DetailName_Click(last);
    }
}

void DesignForm::FormFieldClicked(int id) {
    const auto field = FindField(*TXTextControl1->document(), id);
    if (!field) return;
    const int v = field->data.toInt();
    if (v < 1 || v > DetailName->count()) return;
    DetailName_Click(v - 1);
    SelectVariableField(id);
    if (AltFormat->isVisible()) AltFormat->setFocus();
}

void DesignForm::ShowFormPage() {
    ShowFormDocument(true);
    TXTextControl1->setFocus();
}

// The page laid out at 1440 dots per inch, so positions come out in twips.
std::string DesignForm::CompileForm(const std::string& pageRtf) {
    const CodebookTables& cb = Codebook();
    const SettingsValues& s = Settings();
    QTextDocument page;
    page.setDefaultFont(TXTextControl1->document()->defaultFont());
    ReadRtf(pageRtf, page);
    page.documentLayout()->setPaintDevice(const_cast<TwipsDevice*>(&Twips1440()));
    page.setDocumentMargin(0);
    const int printable = std::max(1, s.PaperWidth - s.LeftMargin - s.RightMargin);
    page.setTextWidth(printable);
    FormFieldTable& table = FormFields();
    const QFont inputFont = DataInputFont();
    const QFontMetricsF metrics(inputFont, &Twips1440());
    for (const DocumentField& f : DocumentFields(page)) {
        const int v = f.data.toInt();
        if (v < 1 || v > cb.VarCount) continue;
        const QString blank = Q(MakeFieldBlank(cb.VarFormats[static_cast<size_t>(v)]));
        SetFieldChangeable(page, f.id, true);
        ReplaceFieldText(page, f.id, blank);
        SetFieldChangeable(page, f.id, false);
        const auto now = FindField(page, f.id);
        if (!now) continue;
        QTextCursor cursor(&page);
        cursor.setPosition(now->start);
        cursor.setPosition(now->end, QTextCursor::KeepAnchor);
        // The compiled page shows the input areas without their field colours.
        QTextCharFormat colours = cursor.charFormat();
        colours.clearForeground();
        colours.clearBackground();
        cursor.setCharFormat(colours);
        page.documentLayout()->documentSize(); // lays the page out
        auto lineOf = [&](int position, QPointF* at) {
            const QTextBlock block = page.findBlock(position);
            int before = 0;
            for (QTextBlock b = page.begin(); b.isValid() && b != block; b = b.next())
                before += b.layout() ? b.layout()->lineCount() : 1;
            const QTextLayout* layout = block.layout();
            const QTextLine line =
                layout ? layout->lineForTextPosition(position - block.position()) : QTextLine();
            if (at && line.isValid()) {
                const QRectF blockRect = page.documentLayout()->blockBoundingRect(block);
                at->setX(blockRect.x() + line.cursorToX(position - block.position()));
                at->setY(blockRect.y() + line.y());
            }
            return before + (line.isValid() ? line.lineNumber() : 0);
        };
        QPointF at;
        const int firstLine = lineOf(now->start, &at);
        const int lastLine = lineOf(std::max(now->start, now->end - 1), nullptr);
        const double w = metrics.horizontalAdvance(blank) + 50;
        const double h = metrics.height() + 50;
        double x = at.x();
        double width = w;
        if (x + width > printable) width = std::max(0.0, printable - x);
        table.FormFieldIds[static_cast<size_t>(v)] = static_cast<int16_t>(f.id);
        table.FormFieldLines[static_cast<size_t>(v)] = static_cast<int16_t>(lastLine - firstLine + 1);
        table.FormFieldLefts[static_cast<size_t>(v)] = static_cast<int32_t>(std::lround(x));
        table.FormFieldTops[static_cast<size_t>(v)] = static_cast<int32_t>(std::lround(at.y()));
        table.FormFieldWidths[static_cast<size_t>(v)] = static_cast<int16_t>(std::lround(width));
        table.FormFieldHeights[static_cast<size_t>(v)] = static_cast<int16_t>(std::lround(h));
        table.FormFieldFontSizes[static_cast<size_t>(v)] =
            static_cast<int16_t>(std::lround(cursor.charFormat().font().pointSizeF()));
    }
    return WriteRtf(page, PageFromSettings());
}

bool DesignForm::SaveForm() {
    DesignWindowState& s = DesignWindow();
    const SettingsValues& settings = Settings();
    if (s.FormPath.empty()) return false;
    FormFileContents contents;
    contents.Page.StudyName = s.StudyName;
    contents.Page.ViewMode = settings.DesignView != 0 ? 1 : 0;
    contents.Page.Zoom = settings.ZoomFactor > 0 ? settings.ZoomFactor : 100;
    const PageSetup page = PageFromSettings();
    contents.Page.PageWidth = page.paperWidth;
    contents.Page.PageHeight = page.paperHeight;
    contents.Page.LeftMargin = page.leftMargin;
    contents.Page.TopMargin = page.topMargin;
    contents.Page.RightMargin = page.rightMargin;
    contents.Page.BottomMargin = page.bottomMargin;
    contents.Count = Codebook().VarCount;
    const std::string pageRtf = WriteRtf(*TXTextControl1->document(), page);
    // The field table is measured on the compiled page; both files carry it.
    const std::string compiled = CompileForm(pageRtf);
    if (settings.DesignView != 0) SetICViewOffset();
    contents.Table = FormFields();
    contents.PageRtf = pageRtf;
    std::string error;
    if (!WriteFormFile(s.FormPath, contents, error)) {
        ShowMessage(error, "Error", kStyleError);
        return false;
    }
    std::string folder;
    SplitPath(s.FormPath, folder, s.FormName);
    const std::string compiledPath = JoinPath(folder, s.FormName + ".frc");
    if (settings.CompileInDesign == 0) {
        std::remove(compiledPath.c_str());
    } else {
        contents.PageRtf = compiled;
        if (!WriteFormFile(compiledPath, contents, error)) {
            ShowMessage(error, "Error", kStyleError);
            return false;
        }
    }
    s.FormDocumentChanged = 0;
    return true;
}

bool DesignForm::LoadForm() {
    DesignWindowState& s = DesignWindow();
    if (s.FormPath.empty()) return false;
    const FormReadResult read = ReadFormFile(s.FormPath);
    if (read.Status == FormReadStatus::OlderFormat) {
        if (ShowMessage(read.Error, "Form File", kStyleYesNo) == kAnswerYes) {
            // A new page built from the codebook, saved under the old name when the user saves.
            refreshing_ = true;
            TXTextControl1->clear();
            refreshing_ = false;
            ShowFormPage();
            for (int v = 1; v <= Codebook().VarCount; v = PlaceVariable(v, true) + 1) {
            }
            s.FormDocumentChanged = -1;
            return true;
        }
        return false;
    }
    if (read.Status != FormReadStatus::Ok) {
        ShowMessage(read.Error, "Error", kStyleError);
        return false;
    }
    const FormFileContents& c = read.Contents;
    FormFieldTable& table = FormFields();
    for (int i = 1; i <= c.Count; ++i) {
        table.FormFieldIds[static_cast<size_t>(i)] = c.Table.FormFieldIds[static_cast<size_t>(i)];
        table.FormFieldLines[static_cast<size_t>(i)] = c.Table.FormFieldLines[static_cast<size_t>(i)];
        table.FormFieldLefts[static_cast<size_t>(i)] = c.Table.FormFieldLefts[static_cast<size_t>(i)];
        table.FormFieldTops[static_cast<size_t>(i)] = c.Table.FormFieldTops[static_cast<size_t>(i)];
        table.FormFieldWidths[static_cast<size_t>(i)] = c.Table.FormFieldWidths[static_cast<size_t>(i)];
        table.FormFieldHeights[static_cast<size_t>(i)] = c.Table.FormFieldHeights[static_cast<size_t>(i)];
        table.FormFieldFontSizes[static_cast<size_t>(i)] = c.Table.FormFieldFontSizes[static_cast<size_t>(i)];
        table.FormFieldViewOffsets[static_cast<size_t>(i)] =
            c.Table.FormFieldViewOffsets[static_cast<size_t>(i)];
    }
    refreshing_ = true;
    const RtfReadResult rtf = ReadRtf(c.PageRtf, *TXTextControl1->document());
    refreshing_ = false;
    if (!rtf.ok) {
        ShowMessage("The form file " + s.FormPath + " cannot be read: " + rtf.error, "Error", kStyleError);
        return false;
    }
    if (s.StudyName.empty()) s.StudyName = c.Page.StudyName;
    SettingsValues& settings = Settings();
    settings.DesignView = static_cast<int16_t>(c.Page.ViewMode);
    settings.PaperWidth = static_cast<int16_t>(c.Page.PageWidth);
    settings.PaperHeight = static_cast<int16_t>(c.Page.PageHeight);
    settings.LeftMargin = static_cast<int16_t>(c.Page.LeftMargin);
    settings.TopMargin = static_cast<int16_t>(c.Page.TopMargin);
    settings.RightMargin = static_cast<int16_t>(c.Page.RightMargin);
    settings.BottomMargin = static_cast<int16_t>(c.Page.BottomMargin);
    StorePageSetup(*TXTextControl1->document(), PageFromSettings());
    s.FormDocumentChanged = 0;
    ShowFormPage();
    DesignViewControlCharacters->setVisible(true);
    return true;
}

bool DesignForm::OpenFormFile(const std::string& path) {
    DesignWindowState& s = DesignWindow();
    s.FormPath = path;
    std::string folder;
    SplitPath(path, folder, s.FormName);
    if (!LoadForm()) {
        MakeCaption();
        return false;
    }
    s.WorkspaceName = s.FormName;
    s.WorkspaceKind = "frm";
    s.WorkspacePath = JoinPath(folder, s.FormName + ".frm");
    std::string codebook = FindExistingPath(JoinPath(folder, PlainStudyName(s.StudyName) + ".cod"));
    if (s.StudyName.empty() || !PathExists(codebook))
        codebook = FindExistingPath(JoinPath(folder, s.FormName + ".cod"));
    if (PathExists(codebook) && codebook != FindExistingPath(Codebook().CodebookPath)) {
        Codebook().CodebookPath = codebook;
        LoadCodebook();
    }
    MakeCaption();
    ResizeDesignForm();
    return true;
}

void DesignForm::OpenDataFile(const std::string& path) {
    DesignWindowState& s = DesignWindow();
    std::string folder, base;
    SplitPath(path, folder, base);
    s.DataFileName = base;
    const std::string form = JoinPath(folder, base + ".frm");
    const std::string codebook = JoinPath(folder, base + ".cod");
    const bool hasForm = PathExists(FindExistingPath(form));
    const bool hasCodebook = PathExists(FindExistingPath(codebook));
    if (!hasForm && hasCodebook) {
        if (ShowMessage(
                "A data manager form has not been created. Do you want to create a data manager form?",
                "Data Manager Form Required", kStyleYesNo) != kAnswerYes)
            return;
        Codebook().CodebookPath = FindExistingPath(codebook);
        if (!LoadCodebook()) return;
        refreshing_ = true;
        TXTextControl1->clear();
        refreshing_ = false;
        ShowFormPage();
        for (int v = 1; v <= Codebook().VarCount; v = PlaceVariable(v, true) + 1) {
        }
        s.FormPath = form;
        s.FormName = base;
        s.WorkspacePath = form;
        s.WorkspaceName = base;
        s.WorkspaceKind = "frm";
        SaveButton_Click();
        MakeCaption();
    }
    RunDataManager(path);
}

void DesignForm::DesignOptionsCopyVar_Click() {
    DesignWindowState& s = DesignWindow();
    CodebookTables& cb = Codebook();
    CommitDetailEdits();
    if (cb.VarCount <= 0) {
        ShowMessage("There are no variables.", "Error", kStyleError);
        return;
    }
    if (s.StudyName.empty()) {
        ShowMessage("You must save the codebook before creating a Data Manager Form.", "Error", kStyleError);
        return;
    }
    DesignCopyVar dialog(this, s.StudyName, Settings().ProjectPath);
    dialog.exec();
    if (dialog.CopyToFormSelection.empty()) return;
    s.FormPath = dialog.FormPath;
    s.FormName = dialog.FormName;
    s.WorkspacePath = s.FormPath;
    s.WorkspaceName = s.FormName;
    s.WorkspaceKind = "frm";
    s.ReloadCodebookOnActivate = 0;
    if (!DocumentVisible()) {
        refreshing_ = true;
        RTFControl->clear();
        TXTextControl1->clear();
        refreshing_ = false;
        ShowFormPage();
    }
    if (dialog.CopyToFormSelection == "0") {
        TXTextControl1->setPlainText(QStringLiteral(" "));
    } else {
        StopButton->setText(QStringLiteral("Stop"));
        StopButton->setEnabled(true);
        DesignStopRequested = false;
        PleaseWait->adjustSize();
        PleaseWait->move((width() - PleaseWait->width()) / 2, (height() - PleaseWait->height()) / 2);
        PleaseWait->show();
        PleaseWait->raise();
        for (int v : FormSelectionVariables(dialog.CopyToFormSelection)) {
            Platform().events->DoEvents();
            if (DesignStopRequested) {
                // What was copied stays on the page, unsaved.
                PleaseWait->hide();
                return;
            }
            if (v > cb.VarCount || FindVariableField(v) > 0) continue;
            s.CurrentVariable = v;
            PleaseWaitText->setText(QStringLiteral("Copying variable %1 of %2").arg(v).arg(cb.VarCount));
            if (v - 1 < DetailName->count()) DetailName_Click(v - 1);
            PlaceVariable(v, true);
        }
        PleaseWait->hide();
    }
    SaveForm();
    MakeCaption();
    UpdateDesignList();
    ResizeDesignForm();
}

void DesignForm::StopButton_Click() {
    DesignStopRequested = true;
    StopButton->setText(QStringLiteral("Wait"));
}

// An unnamed variable takes its name from text selected in the workspace viewer.
void DesignForm::PickUpNameFromViewer() {
    CodebookTables& cb = Codebook();
    const int n = DesignWindow().CurrentVariable;
    if (refreshing_ || n < 1 || n > cb.VarCapacity || !cb.VarNames[static_cast<size_t>(n)].empty()) return;
    if (DocumentVisible()) return;
    QTextCursor selection = RTFControl->textCursor();
    if (!selection.hasSelection()) return;
    std::string name =
        NameFromSelection(S(selection.selectedText().replace(QChar::ParagraphSeparator, '\n')));
    int16_t flag = 0;
    std::string message;
    CheckVariableName(name, flag, message);
    if (flag != 0 || name.empty()) return;
    MakeUniqueName(name, static_cast<int16_t>(n));
    cb.VarNames[static_cast<size_t>(n)] = name;
    selection.clearSelection();
    RTFControl->setTextCursor(selection);
    cb.CodebookChanged = -1;
    UpdateListEntry(n);
    nameEditPending_ = false;
}

// ---- clipboard and edit commands ------------------------------------------------------------

namespace {

QTextEdit* PaneEdit(DesignForm* w, int pane) {
    switch (pane) {
    case 1:
        return w->DocumentArea->currentWidget() == w->TXTextControl1
                   ? static_cast<QTextEdit*>(w->TXTextControl1)
                   : w->RTFControl;
    case 3:
        return w->DetailQuestion;
    case 4:
        return w->DetailResponse;
    default:
        return nullptr;
    }
}

} // namespace

void DesignForm::CutButton_Click() {
    DesignWindowState& s = DesignWindow();
    const int pane = s.FocusPane;
    if (pane == 2) {
        DetailName->setFocus();
        return;
    }
    if (pane == 5) {
        VariableNames->setFocus();
        return;
    }
    QTextEdit* edit = PaneEdit(this, pane);
    if (!edit) return;
    edit->setFocus();
    QTextCursor cursor = edit->textCursor();
    if (!cursor.hasSelection()) return;
    s.ClipboardSourcePane = static_cast<int16_t>(pane);
    if (edit == TXTextControl1) {
        QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QStringLiteral("x"));
        QApplication::sendEvent(TXTextControl1, &cut);
        return;
    }
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    Platform().clipboard->SetText(S(text));
    cursor.removeSelectedText();
    if (edit == DetailQuestion) DetailQuestion_LostFocus();
    if (edit == DetailResponse) DetailResponse_LostFocus();
}

void DesignForm::CopyButton_Click() {
    DesignWindowState& s = DesignWindow();
    const int pane = s.FocusPane;
    QWidget* target = pane == 2   ? static_cast<QWidget*>(DetailName)
                      : pane == 5 ? static_cast<QWidget*>(VariableNames)
                                  : PaneEdit(this, pane);
    if (!target) return;
    target->setFocus();
    QString text;
    if (QTextEdit* edit = PaneEdit(this, pane)) {
        text = edit->textCursor().selectedText();
        text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    } else if (pane == 2) {
        text = DetailName->lineEdit()->selectedText();
    } else if (pane == 5 && VariableNames->currentItem()) {
        text = VariableNames->currentItem()->text();
    }
    if (text.isEmpty()) return;
    Platform().clipboard->SetText(S(text));
    s.ClipboardSourcePane = static_cast<int16_t>(pane);
}

void DesignForm::PasteButton_Click() {
    DesignWindowState& s = DesignWindow();
    const int pane = s.FocusPane;
    if (pane == 2) {
        DetailName->setFocus();
        return;
    }
    if (pane == 5) {
        VariableNames->setFocus();
        return;
    }
    QTextEdit* edit = PaneEdit(this, pane);
    if (!edit) return;
    edit->setFocus();
    std::string text = Platform().clipboard->GetText();
    if (pane == 1) {
        if (s.ClipboardSourcePane == 4) text = ResponsesForMainText(text);
        if (edit == TXTextControl1) {
            QMimeData data;
            data.setText(Q(text));
            QTextCursor cursor = TXTextControl1->textCursor();
            if (!EditAllowed(*TXTextControl1->document(), cursor.selectionStart(), cursor.selectionEnd()))
                return;
            cursor.insertText(Q(text), WithoutField(cursor.charFormat()));
            return;
        }
        edit->textCursor().insertText(Q(text));
        return;
    }
    if (pane == 3) {
        std::string one = text + " ";
        std::string joined;
        for (size_t i = 0; i < one.size(); ++i) {
            if (one.compare(i, 2, "\r\n") == 0) {
                joined += ' ';
                ++i;
            } else {
                joined += one[i];
            }
        }
        DetailQuestion->textCursor().insertText(Q(Trim(joined)));
        return;
    }
    QString pasted = Q(text);
    pasted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    DetailResponse->textCursor().insertText(pasted);
}

void DesignForm::DesignEditUndo_Click() {
    if (!DocumentVisible()) return;
    TXTextControl1->undo();
}

void DesignForm::DesignEditSelectAll_Click() {
    QTextEdit* edit = DocumentVisible() ? static_cast<QTextEdit*>(TXTextControl1) : RTFControl;
    edit->selectAll();
}

void DesignForm::DesignFormatColor(bool background) {
    QTextCursor cursor = TXTextControl1->textCursor();
    const QTextCharFormat now = cursor.charFormat();
    const QColor start = background ? now.background().color() : now.foreground().color();
    const QColor chosen = QColorDialog::getColor(start.isValid() ? start : QColor(Qt::black), this);
    if (!chosen.isValid()) return;
    QTextCharFormat f;
    if (background)
        f.setBackground(chosen);
    else
        f.setForeground(chosen);
    cursor.mergeCharFormat(f);
}

bool DesignForm::eventFilter(QObject* watched, QEvent* event) {
    DesignWindowState& s = DesignWindow();
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn) {
        if (watched == TXTextControl1 || watched == RTFControl) s.FocusPane = 1;
        if (watched == DetailName) {
            s.FocusPane = 2;
            PickUpNameFromViewer();
        }
        if (watched == DetailQuestion || watched == DetailResponse) {
            if (s.FocusPane == 6) Platform().clipboard->SetText("");
            s.FocusPane = watched == DetailQuestion ? 3 : 4;
        }
        if (watched == VariableNames) s.FocusPane = 5;
    } else if (type == QEvent::FocusOut) {
        if (watched == DetailName && nameEditPending_) ApplyNameEdit();
        if (watched == DetailQuestion) DetailQuestion_LostFocus();
        if (watched == DetailResponse) DetailResponse_LostFocus();
        if (watched == VariableNames) s.FocusPane = 5;
    } else if (type == QEvent::KeyPress && watched == DetailName) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (nameEditPending_ && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                                 key == Qt::Key_PageDown || key == Qt::Key_Return || key == Qt::Key_Enter))
            ApplyNameEdit();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    } else if (type == QEvent::MouseButtonPress &&
               (watched == DetailQuestion->viewport() || watched == DetailResponse->viewport())) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            CopyPreviousVariable(watched == DetailQuestion->viewport());
            return true;
        }
    } else if (type == QEvent::MouseButtonRelease &&
               (watched == DetailQuestion->viewport() || watched == DetailResponse->viewport())) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            PasteIntoDetail(watched == DetailQuestion->viewport());
    } else if (type == QEvent::MouseButtonRelease &&
               (watched == TXTextControl1->viewport() || watched == RTFControl->viewport())) {
        // Semi-automatic copy: selected detail text goes to the caret.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier &&
            Settings().AutoCopy != 0) {
            QTextEdit* main =
                watched == RTFControl->viewport() ? RTFControl : static_cast<QTextEdit*>(TXTextControl1);
            QMetaObject::invokeMethod(
                this,
                [this, main] {
                    for (QTextEdit* box : {DetailQuestion, DetailResponse}) {
                        QTextCursor c = box->textCursor();
                        if (!c.hasSelection()) continue;
                        main->textCursor().insertText(
                            c.selectedText().replace(QChar::ParagraphSeparator, '\n') + QStringLiteral("\n"));
                        c.clearSelection();
                        box->setTextCursor(c);
                    }
                },
                Qt::QueuedConnection);
        }
    } else if (type == QEvent::ShortcutOverride && watched == RTFControl &&
               IsSearchKey(static_cast<QKeyEvent*>(event))) {
        // Ctrl+F and Ctrl+H in the viewer show the open dialog as it was.
        event->accept();
        return true;
    } else if (type == QEvent::KeyPress && watched == RTFControl) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsSearchKey(key)) {
            ShowSearchDialog(key->key() == Qt::Key_H);
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            RTFControl->textCursor().insertText(QStringLiteral("\t"));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- view offsets for page view ----------------------------------------------------------

void DesignForm::SetICViewOffset() {
    const CodebookTables& cb = Codebook();
    const QTextDocument& page = *TXTextControl1->document();
    const double viewHeight =
        TXTextControl1->viewport()->height() * 1440.0 / std::max(1, TXTextControl1->logicalDpiY());
    std::vector<int> variables;
    std::vector<int> starts;
    for (int v = 1; v <= cb.VarCount; ++v) {
        const int id = FindVariableField(v);
        if (id == 0) continue;
        const auto field = FindField(page, id);
        if (!field) continue;
        variables.push_back(v);
        starts.push_back(field->start);
    }
    const std::vector<int32_t> offsets =
        MeasureViewOffsets(page, PageFromSettings(), starts, ViewOffsetBase::kPage, viewHeight);
    FormFieldTable& table = FormFields();
    for (size_t k = 0; k < variables.size(); ++k)
        table.FormFieldViewOffsets[static_cast<size_t>(variables[k])] = offsets[k];
}

// ---- the codebook dialogs ------------------------------------------------------------------

void DesignForm::DesignOptionsGrid_Click() {
    DesignWindowState& s = DesignWindow();
    CommitDetailEdits();
    DesignGrid grid(this);
    grid.StudyName = s.StudyName;
    grid.ProjectPath = Settings().ProjectPath;
    grid.CurrentVariable = s.CurrentVariable;
    grid.CodebookLocked = s.CodebookLocked != 0;
    grid.DataFileExists = s.DataFileExists != 0;
    if (isMaximized())
        grid.setWindowState(Qt::WindowMaximized);
    else
        grid.setGeometry(geometry());
    s.ReloadCodebookOnActivate = 0;
    grid.exec();
    // A save in the grid may have named the study.
    s.StudyName = grid.StudyName;
    s.DataFileExists = grid.DataFileExists ? -1 : 0;
    if (!grid.ProjectPath.empty()) Settings().ProjectPath = grid.ProjectPath;
    RefreshVariableNames();
    MakeCaption();
    if (grid.GridReturnRow > 0 && grid.GridReturnRow <= DetailName->count()) {
        s.CurrentVariable = static_cast<int16_t>(grid.GridReturnRow);
        DetailName_Click(grid.GridReturnRow - 1);
    }
}

void DesignForm::GridButton_Click() {
    DesignOptionsGrid_Click();
    UpdateDesignList();
}

void DesignForm::DesignOptionsSpell_Click() {
    DesignWindowState& s = DesignWindow();
    CommitDetailEdits();
    s.ReloadCodebookOnActivate = 0;
    const int current = s.CurrentVariable;
    {
        DesignSpell dialog(this);
        dialog.exec();
    }
    // The codebook counts as changed whether or not a word was.
    Codebook().CodebookChanged = -1;
    RefreshVariableNames();
    if (current >= 1 && current <= DetailName->count()) DetailName_Click(current - 1);
}

void DesignForm::DesignOptionsFont_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    DesignFont dialog(this);
    if (dialog.exec() == QDialog::Accepted) ApplyWorkspaceFont();
}

void DesignForm::ApplyWorkspaceFont() {
    const SettingsValues& s = Settings();
    QFont font(s.DesignFontName.empty() ? QStringLiteral("Arial") : Q(s.DesignFontName));
    font.setPointSizeF(s.DesignFontSize > 0 ? s.DesignFontSize : 10);
    // The page: what is typed next (and the selection), and text without a
    // font of its own; the viewer: all its text.
    TXTextControl1->document()->setDefaultFont(font);
    QTextCharFormat format;
    format.setFontFamilies({font.family()});
    format.setFontPointSize(font.pointSizeF());
    TXTextControl1->mergeCurrentCharFormat(format);
    RTFControl->document()->setDefaultFont(font);
    RTFControl->setFont(font);
}

namespace {

QTextEdit* SearchedText(DesignForm* w) {
    return w->DocumentArea->currentWidget() == w->TXTextControl1 ? static_cast<QTextEdit*>(w->TXTextControl1)
                                                                 : w->RTFControl;
}

// The open Find (or Replace) dialog of the window; none when closed.
SearchDialogBase* OpenSearchDialog(DesignForm* w, bool replace) {
    for (SearchDialogBase* d : w->findChildren<SearchDialogBase*>()) {
        const bool isReplace = qobject_cast<DesignReplaceDlg*>(d) != nullptr;
        if (isReplace == replace && d->isVisible()) return d;
    }
    return nullptr;
}

void ShowSearch(DesignForm* w, bool replace, bool fresh) {
    SearchDialogBase* dialog = OpenSearchDialog(w, replace);
    if (dialog && fresh) {
        dialog->close();
        dialog = nullptr;
    }
    if (!dialog) {
        if (replace)
            dialog = new DesignReplaceDlg(w, SearchedText(w));
        else
            dialog = new DesignFindDlg(w, SearchedText(w));
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void DesignForm::DesignFind_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    ShowSearch(this, false, true);
}

void DesignForm::FindButton_Click() {
    ShowSearch(this, false, true);
}

void DesignForm::DesignReplace_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    ShowSearch(this, true, true);
}

void DesignForm::ShowSearchDialog(bool replace) {
    ShowSearch(this, replace, false);
}

// ---- the wait panel of the Data Manager Form copy -------------------------------------------

void DesignForm::BuildPleaseWait() {
    PleaseWait = new QFrame(this);
    PleaseWait->setObjectName(QStringLiteral("PleaseWait"));
    PleaseWait->setFrameShape(QFrame::StyledPanel);
    PleaseWait->setFrameShadow(QFrame::Raised);
    PleaseWait->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(PleaseWait);
    layout->setContentsMargins(18, 14, 18, 14);
    auto* title = new QLabel(QStringLiteral("<b>Please Wait</b>"));
    title->setAlignment(Qt::AlignCenter);
    PleaseWaitText = new QLabel;
    PleaseWaitText->setAlignment(Qt::AlignCenter);
    PleaseWaitText->setMinimumWidth(220);
    StopButton = new QPushButton(QStringLiteral("Stop"));
    StopButton->setObjectName(QStringLiteral("StopButton"));
    connect(StopButton, &QPushButton::clicked, this, &DesignForm::StopButton_Click);
    layout->addWidget(title);
    layout->addWidget(PleaseWaitText);
    layout->addWidget(StopButton, 0, Qt::AlignCenter);
    PleaseWait->hide();
}

// ---- the ruler over the form page -----------------------------------------------------------

FormRuler::FormRuler(QTextEdit* page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("TXRuler1"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral(" Drag the markers to indent the paragraph "));
    connect(page_, &QTextEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
    connect(page_->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize FormRuler::sizeHint() const {
    return {400, 24};
}

double FormRuler::PixelsPerInch() const {
    return std::max(1, page_->viewport()->logicalDpiX());
}

int FormRuler::OriginX() const {
    const QPoint page = page_->viewport()->mapToGlobal(QPoint(0, 0));
    const QPoint here = mapToGlobal(QPoint(0, 0));
    return page.x() - here.x() + static_cast<int>(page_->document()->documentMargin()) -
           page_->horizontalScrollBar()->value();
}

int FormRuler::MarkerX(Marker marker) const {
    const QTextBlockFormat format = page_->textCursor().blockFormat();
    const double left = format.leftMargin();
    return OriginX() +
           static_cast<int>(std::lround(marker == LeftIndent ? left : left + format.textIndent()));
}

void FormRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int origin = OriginX();
    const double inch = PixelsPerInch();
    // The strip runs as far as the page shows.
    const int right =
        std::min(width(), page_->viewport()->mapToGlobal(QPoint(page_->viewport()->width(), 0)).x() -
                              mapToGlobal(QPoint(0, 0)).x());
    p.fillRect(QRect(origin, 3, right - origin, height() - 6), palette().base());
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(QRect(origin, 3, right - origin - 1, height() - 7));
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
    p.setFont(small);
    p.setPen(palette().color(QPalette::Text));
    for (int step = 1; origin + step * inch / 8 < right - 4; ++step) {
        const int x = origin + static_cast<int>(std::lround(step * inch / 8));
        if (step % 8 == 0) {
            p.drawText(QRect(x - 10, 3, 20, height() - 6), Qt::AlignCenter, QString::number(step / 8));
        } else {
            const int tick = step % 4 == 0 ? 6 : step % 2 == 0 ? 4 : 2;
            p.drawLine(x, height() / 2 - tick / 2, x, height() / 2 + tick / 2);
        }
    }
    // First-line marker points down from the top, left indent up from the bottom.
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::Dark));
    const int first = MarkerX(FirstLine);
    const int left = MarkerX(LeftIndent);
    p.drawPolygon(QPolygon({QPoint(first - 5, 1), QPoint(first + 5, 1), QPoint(first, 8)}));
    p.drawPolygon(QPolygon(
        {QPoint(left - 5, height() - 2), QPoint(left + 5, height() - 2), QPoint(left, height() - 9)}));
}

void FormRuler::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    const bool top = event->position().y() < height() / 2;
    const int first = MarkerX(FirstLine);
    const int left = MarkerX(LeftIndent);
    // The half of the ruler picks between markers that stand on each other.
    if (std::abs(x - first) <= 6 && (top || std::abs(x - left) > 6))
        dragging_ = FirstLine;
    else if (std::abs(x - left) <= 6)
        dragging_ = LeftIndent;
    else
        dragging_ = -1;
}

void FormRuler::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ >= 0) SetMarker(static_cast<Marker>(dragging_), event->position().toPoint().x());
}

void FormRuler::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ >= 0) SetMarker(static_cast<Marker>(dragging_), event->position().toPoint().x());
    dragging_ = -1;
}

void FormRuler::SetMarker(Marker marker, int x) {
    const double sixteenth = PixelsPerInch() / 16;
    const double at = std::max(0.0, std::round((x - OriginX()) / sixteenth) * sixteenth);
    QTextCursor cursor = page_->textCursor();
    const QTextBlockFormat now = cursor.blockFormat();
    QTextBlockFormat format;
    if (marker == LeftIndent) {
        // The first line keeps its place on the page.
        const double first = now.leftMargin() + now.textIndent();
        format.setLeftMargin(at);
        format.setTextIndent(first - at);
    } else {
        format.setTextIndent(at - now.leftMargin());
    }
    cursor.mergeBlockFormat(format);
    update();
}

// ---- the paragraph bar over the form page ---------------------------------------------------

void DesignForm::BuildParagraphBar() {
    addToolBarBreak();
    TXButtonBar1 = addToolBar(QStringLiteral("Paragraph Bar"));
    TXButtonBar1->setObjectName(QStringLiteral("TXButtonBar1"));
    TXButtonBar1->setMovable(false);
    TXButtonBar1->setFloatable(false);
    ParagraphFont = new QFontComboBox;
    ParagraphFont->setObjectName(QStringLiteral("ParagraphFont"));
    ParagraphFont->setToolTip(QStringLiteral(" Font "));
    ParagraphFont->setMaximumWidth(220);
    TXButtonBar1->addWidget(ParagraphFont);
    ParagraphSize = new QComboBox;
    ParagraphSize->setObjectName(QStringLiteral("ParagraphSize"));
    ParagraphSize->setToolTip(QStringLiteral(" Size "));
    ParagraphSize->setEditable(true);
    ParagraphSize->setInsertPolicy(QComboBox::NoInsert);
    for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 36, 48, 72})
        ParagraphSize->addItem(QString::number(size));
    ParagraphSize->setMinimumContentsLength(3);
    TXButtonBar1->addWidget(ParagraphSize);
    TXButtonBar1->addSeparator();

    const char* styleNames[] = {"ParagraphBold", "ParagraphItalic", "ParagraphUnderline"};
    const char* styleTexts[] = {"B", "I", "U"};
    const char* styleTips[] = {" Bold ", " Italic ", " Underline "};
    for (int k = 0; k < 3; ++k) {
        QAction* a = TXButtonBar1->addAction(QString::fromLatin1(styleTexts[k]));
        a->setObjectName(QString::fromLatin1(styleNames[k]));
        a->setToolTip(QString::fromLatin1(styleTips[k]));
        a->setCheckable(true);
        QFont look = a->font();
        look.setBold(k == 0);
        look.setItalic(k == 1);
        look.setUnderline(k == 2);
        a->setFont(look);
        ParagraphStyle[static_cast<size_t>(k)] = a;
        connect(a, &QAction::triggered, this, [this, k](bool on) {
            QTextCharFormat format;
            if (k == 0) format.setFontWeight(on ? QFont::Bold : QFont::Normal);
            if (k == 1) format.setFontItalic(on);
            if (k == 2) format.setFontUnderline(on);
            ApplyParagraphFormat(format);
        });
    }
    TXButtonBar1->addSeparator();
    const char* alignNames[] = {"ParagraphLeft", "ParagraphCenter", "ParagraphRight", "ParagraphJustify"};
    const char* alignTexts[] = {"Left", "Center", "Right", "Justify"};
    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignAbsolute, Qt::AlignHCenter,
                                        Qt::AlignRight | Qt::AlignAbsolute, Qt::AlignJustify};
    auto* group = new QActionGroup(this);
    for (int k = 0; k < 4; ++k) {
        QAction* a = TXButtonBar1->addAction(QString::fromLatin1(alignTexts[k]));
        a->setObjectName(QString::fromLatin1(alignNames[k]));
        a->setToolTip(QStringLiteral(" Align %1 ").arg(QString::fromLatin1(alignTexts[k])));
        a->setCheckable(true);
        group->addAction(a);
        ParagraphAlignment[static_cast<size_t>(k)] = a;
        const Qt::Alignment alignment = alignments[k];
        connect(a, &QAction::triggered, this, [this, alignment] {
            TXTextControl1->setAlignment(alignment);
            TXTextControl1->setFocus();
        });
    }
    for (QAction* a : TXButtonBar1->actions())
        if (QWidget* w = TXButtonBar1->widgetForAction(a); w && w != ParagraphFont && w != ParagraphSize)
            w->setFocusPolicy(Qt::NoFocus);

    connect(ParagraphFont, &QFontComboBox::textActivated, this, [this](const QString& family) {
        QTextCharFormat format;
        format.setFontFamilies({family});
        ApplyParagraphFormat(format);
    });
    connect(ParagraphSize, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const double size = text.toDouble(&ok);
        if (!ok || size <= 0 || size > 1638) {
            UpdateParagraphBar(); // a size that is no size is put back
            return;
        }
        QTextCharFormat format;
        format.setFontPointSize(size);
        ApplyParagraphFormat(format);
    });
    connect(TXTextControl1, &QTextEdit::cursorPositionChanged, this, &DesignForm::UpdateParagraphBar);
    connect(TXTextControl1, &QTextEdit::currentCharFormatChanged, this, &DesignForm::UpdateParagraphBar);
    TXButtonBar1->hide();

    addToolBarBreak();
    TXRulerBar = addToolBar(QStringLiteral("Ruler"));
    TXRulerBar->setObjectName(QStringLiteral("TXRulerBar"));
    TXRulerBar->setMovable(false);
    TXRulerBar->setFloatable(false);
    TXRuler1 = new FormRuler(TXTextControl1);
    TXRulerBar->addWidget(TXRuler1);
    TXRulerBar->hide();
}

void DesignForm::ApplyParagraphFormat(const QTextCharFormat& format) {
    // Fields keep their own look only through the field format: the merge
    // touches the selection's characters, never the field properties.
    TXTextControl1->mergeCurrentCharFormat(format);
    TXTextControl1->setFocus();
    UpdateParagraphBar();
}

void DesignForm::UpdateParagraphBar() {
    const QTextCharFormat format = TXTextControl1->currentCharFormat();
    const QFont font = format.font();
    const QSignalBlocker fontBlock(ParagraphFont);
    const QSignalBlocker sizeBlock(ParagraphSize);
    ParagraphFont->setCurrentFont(font);
    const double size =
        font.pointSizeF() > 0 ? font.pointSizeF() : TXTextControl1->document()->defaultFont().pointSizeF();
    ParagraphSize->setEditText(QString::number(size));
    ParagraphStyle[0]->setChecked(font.bold());
    ParagraphStyle[1]->setChecked(font.italic());
    ParagraphStyle[2]->setChecked(font.underline());
    const Qt::Alignment alignment = TXTextControl1->alignment();
    const int which = alignment & Qt::AlignHCenter   ? 1
                      : alignment & Qt::AlignJustify ? 3
                      : alignment & Qt::AlignRight   ? 2
                                                     : 0;
    ParagraphAlignment[static_cast<size_t>(which)]->setChecked(true);
}
