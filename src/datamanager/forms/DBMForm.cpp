/*
 * Runs the data-entry window: it shows the form's page, lays a label over each field and one input
 * box over the current one, and passes what is keyed to the session. A command copies the box into
 * Session.InputText, calls the session, and then redraws through ApplyResult or GoToField.
 * Opening, compacting and record writes that must wait share one task runner, so only one of them
 * runs at a time; their end handlers carry the interrupted command on. Page measures are twips, 15
 * to a pixel at 96 dots per inch, scaled by the zoom device's resolution.
 */
#include "datamanager/forms/DBMForm.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFrame>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Paths.h"
#include "base/Platform.h"
#include "base/TextHelpers.h"
#include "base/ThreadBound.h"
#include "datamanager/forms/DBMDialogs.h"
#include "document/DocumentFields.h"
#include "document/Fonts.h"
#include "document/QtText.h"
#include "document/RtfReader.h"
#include <QPrintDialog>
#include <QPrinter>

#include "forms/AboutBox.h"
#include "forms/HelpTopics.h"
#include "forms/HelpWindow.h"
#include "forms/Printers.h"
#include "forms/QtPlatform.h"
#include "forms/TaskRunner.h"
#include "forms/WindowDoors.h"
#include "forms/WindowHelp.h"
#include "startup/Settings.h"
#include "study/DataRecords.h"

namespace {

// Session and codebook texts are bytes of code page 1252, while the widgets take QString; ToCp1252
// goes the other way.
QString Q(const std::string& bytes) {
    return FromCp1252(bytes);
}

// Red is the lowest byte and blue the third, the reverse of the order in a style sheet: 0xFF0000
// gives "#0000ff".
QString ColourName(int32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF).name();
}

// The form page's control: in page view the document is laid out page by
// page (each page with its margins) and a gap of the desk's colour is painted
// between two pages. The editor lays the document out as one long sheet
// whenever it is resized, so the page height is set again after that.
class FormPageView : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

    // Height of a page in pixels of the view; 0 for one long sheet.
    void SetPageHeight(double height) {
        pageHeight_ = height;
        ApplyPageHeight();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        ApplyPageHeight();
    }
    void paintEvent(QPaintEvent* event) override {
        QTextEdit::paintEvent(event);
        if (pageHeight_ <= 0) return;
        QPainter painter(viewport());
        const int dy = verticalScrollBar()->value();
        // Page boundary k lies at k * pageHeight_ in the document. With pages of 1000 pixels, a
        // scroll position of 1500 and a view of 600, first is 2 and last is 3: boundary 2 is
        // painted around y = 500, while boundary 3 falls at 1500, below the view, and is clipped.
        const int first = static_cast<int>(dy / pageHeight_) + 1;
        const int last = static_cast<int>((dy + viewport()->height()) / pageHeight_) + 1;
        for (int k = first; k <= last; ++k) {
            const double y = k * pageHeight_ - dy;
            painter.fillRect(QRectF(0, y - kPageGap / 2.0, viewport()->width(), kPageGap),
                             QColor(0x9a, 0xa0, 0xa6));
        }
    }

private:
    static constexpr int kPageGap = 6;
    void ApplyPageHeight() {
        QTextDocument* d = document();
        const double height = pageHeight_ > 0 ? pageHeight_ : -1;
        // Setting the page size lays the whole document out again, so it is done only when the
        // height differs. A height of -1 means no pages; the width stays as the editor set it.
        if (d->pageSize().height() != height) d->setPageSize(QSizeF(d->pageSize().width(), height));
    }
    double pageHeight_ = 0;
};

} // namespace

// --- The input box ----------------------------------------------------------------

DataInputBox::DataInputBox(DBMForm* owner, QWidget* parent) : QTextEdit(parent), owner_(owner) {
    // The box lies exactly over a field, so it has no frame, scroll bars or menu of its own. A
    // value wider than the field wraps between words, or inside a word that is too long for the
    // line.
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(1);
}

QString DataInputBox::text() const {
    return toPlainText();
}

// Text beyond maxLength_ is cut off, so the length of a new field must be set before its text, as
// GoToField does.
void DataInputBox::setText(const QString& text) {
    setPlainText(text.left(maxLength_));
    moveCursor(QTextCursor::End);
}

// Set as the document's default and not on a paragraph, so it also holds for text put in later;
// GoToField sets the alignment first and the text after it.
void DataInputBox::setAlignment(Qt::Alignment alignment) {
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
}

// The end is held to the length of the text and becomes the caret's place; start must already lie
// within the text.
void DataInputBox::setSelection(int start, int length) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(start);
    cursor.setPosition(std::min(start + length, static_cast<int>(text().size())), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void DataInputBox::insert(const QString& typed) {
    QTextCursor cursor = textCursor();
    // Selected text is replaced, so its length counts as free room: with a maximum of 5, "1234" in
    // the box and two characters selected, 5 - 4 + 2 = 3 characters fit.
    const int room =
        maxLength_ - static_cast<int>(text().size()) + (cursor.selectionEnd() - cursor.selectionStart());
    QString cleaned = typed;
    cleaned.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    // The max matters: left() with a negative count returns the whole text instead of none of it.
    cursor.insertText(cleaned.left(std::max(room, 0)));
    setTextCursor(cursor);
}

bool DataInputBox::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab leaves the field (the window decides where to), not the focus chain.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Ctrl+A is the window's Auto Advance Disabled, not Select All.
        auto* key = static_cast<QKeyEvent*>(event);
        // Left unaccepted, the key goes on to the menu's shortcut; QTextEdit would claim it for
        // its own use.
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            event->ignore();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void DataInputBox::keyPressEvent(QKeyEvent* event) {
    // The window sees each key first. True means it has dealt with the key, including any change
    // to the text; false lets the box edit as usual.
    if (owner_->HandleInputKey(event)) return;
    const QString before = text();
    const QString typed = event->text();
    const bool character = !typed.isEmpty() && typed.at(0).unicode() >= 32;
    if (character && !hasSelectedText() && before.size() >= maxLength_) return; // the box is full
    QTextEdit::keyPressEvent(event);
    // Only a real change of the text counts as an edit, so caret movements do not reach
    // InputEdited.
    if (text() != before) owner_->InputEdited();
}

void DataInputBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QTextEdit::mouseDoubleClickEvent(event);
    // The call toggles the panel, so it is made only while the panel is hidden; otherwise a
    // double-click would close it.
    if (!owner_->DetailPanel->isVisible()) owner_->DBMViewVariable_Click(1);
}

void DataInputBox::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    // The right and the middle button act as a double-click.
    if (event->button() != Qt::LeftButton && !owner_->DetailPanel->isVisible())
        owner_->DBMViewVariable_Click(1);
}

void DataInputBox::focusOutEvent(QFocusEvent* event) {
    // What was typed reaches the field whatever takes the focus.
    owner_->Session.InputText = ToCp1252(text());
    owner_->Session.SaveContents();
    QTextEdit::focusOutEvent(event);
}

bool DataInputBox::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

void DataInputBox::insertFromMimeData(const QMimeData* source) {
    // Dropped or pasted text comes in without line breaks, as far as there is room.
    if (source->hasText()) insert(source->text());
}

// --- The window ------------------------------------------------------------------------

DBMForm::DBMForm(FormFileAccess* files, QWidget* parent) : QMainWindow(parent), files_(files) {
    setObjectName(QStringLiteral("DBMForm"));
    // Twips to pixels: 645 by 431.
    resize(9675 / 15, 6465 / 15);
    SettingsValues& s = Settings();
    // FinishOpening replaces these settings with the page of the opened form; closeEvent writes
    // the values kept here back.
    savedPaper_[0] = s.PaperWidth;
    savedPaper_[1] = s.PaperHeight;
    savedPaper_[2] = s.LeftMargin;
    savedPaper_[3] = s.TopMargin;
    savedPaper_[4] = s.RightMargin;
    savedPaper_[5] = s.BottomMargin;
    BuildControls();
    BuildMenus();
    // The file and print dialogs sit behind function members. OpenDataFile copies ChooseForm and
    // ChooseCodebook, because the reading on the worker may need them while it runs.
    ChooseDataFile = [this](std::string& chosen) {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Data File"),
                                                          PathToQt(Settings().ProjectPath),
                                                          QStringLiteral("Data Files (*.dat)"));
        chosen = PathFromQt(path);
        return !path.isEmpty();
    };
    ChoosePrintSettings = [this](QPrinter& printer, int lastPage) {
        QPrintDialog dialog(&printer, this);
        dialog.setMinMax(1, std::max(lastPage, 1));
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        return dialog.exec() == QDialog::Accepted;
    };
    ChooseForm = [this](const std::string& suggested, std::string& chosen) {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Select A Form"), PathToQt(suggested), QStringLiteral("Forms (*.frm)"));
        chosen = PathFromQt(path);
        // Tells a cancelled choice apart from other reasons for ending up without a form.
        FormChoiceCancelled = path.isEmpty();
        return !path.isEmpty();
    };
    ChooseCodebook = [this](std::string& chosen) {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Codebook"),
                                                          PathToQt(Settings().ProjectPath),
                                                          QStringLiteral("Codebooks (*.cod)"));
        chosen = PathFromQt(path);
        return !path.isEmpty();
    };
    // A record write that meets another copy's lock waits on the worker.
    Session.HandOverLockWaits = true;
    // Starts the window in the state without a file. The controls and menus must exist by now,
    // since the calls below clear and disable them.
    Session.CloseDataFile();
    RefreshVariableNames();
    EnableRecordControls(false);
    MakeCaption();
}

DBMForm::~DBMForm() {
    // The input box goes first: the window's own teardown takes the focus
    // from it, and its focus-out handler writes into the session, which is
    // gone by then.
    delete InputControl;
    InputControl = nullptr;
    Session.Store().SetWaiter(nullptr);
}

void DBMForm::BuildControls() {
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 2, 4, 4);
    outer->setSpacing(4);

    ToolBarPanel = new QFrame(central);
    ToolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
    auto* bar = new QHBoxLayout(ToolBarPanel);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(6);
    auto button = [&](const QString& caption, const QString& tip, int width) {
        auto* b = new QPushButton(caption, ToolBarPanel);
        b->setToolTip(tip);
        // The buttons take no focus, so a click leaves the input box focused and its selection as
        // it was.
        b->setFocusPolicy(Qt::NoFocus);
        if (width > 0) b->setFixedWidth(width);
        return b;
    };
    auto separator = [&] {
        auto* line = new QFrame(ToolBarPanel);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        bar->addWidget(line);
    };
    NewRecButton = button(QStringLiteral("New Record"), QStringLiteral(" Enter New Data "), 0);
    bar->addWidget(NewRecButton);
    separator();
    auto* label1 = new QLabel(QStringLiteral("Record\nSelect"), ToolBarPanel);
    label1->setAlignment(Qt::AlignCenter);
    bar->addWidget(label1);
    PrevRecButton = button(QStringLiteral("<"), QStringLiteral(" Previous Record "), 28);
    RecNum = new QLineEdit(ToolBarPanel);
    RecNum->setObjectName(QStringLiteral("RecNum"));
    RecNum->setToolTip(QStringLiteral(" Current Record "));
    RecNum->setAlignment(Qt::AlignCenter);
    RecNum->setFixedWidth(64);
    NextRecButton = button(QStringLiteral(">"), QStringLiteral(" Next Record "), 28);
    FindButton = button(QStringLiteral("Find"), QStringLiteral(" Search Data File "), 0);
    bar->addWidget(PrevRecButton);
    bar->addWidget(RecNum);
    bar->addWidget(NextRecButton);
    bar->addWidget(FindButton);
    separator();
    auto* label2 = new QLabel(QStringLiteral("Field\nSelect"), ToolBarPanel);
    label2->setAlignment(Qt::AlignCenter);
    bar->addWidget(label2);
    UpButton = button(QStringLiteral("\u25B2"), QStringLiteral(" Previous Field "), 28);
    FieldNum = new QLineEdit(ToolBarPanel);
    FieldNum->setObjectName(QStringLiteral("FieldNum"));
    FieldNum->setToolTip(QStringLiteral("Current Field"));
    FieldNum->setAlignment(Qt::AlignCenter);
    FieldNum->setFixedWidth(48);
    DnButton = button(QStringLiteral("\u25BC"), QStringLiteral(" Next Field "), 28);
    bar->addWidget(UpButton);
    bar->addWidget(FieldNum);
    bar->addWidget(DnButton);
    separator();
    HelpButton = button(QStringLiteral("Help"), QStringLiteral("Help"), 0);
    bar->addWidget(HelpButton);
    bar->addStretch(1);
    DupButton = button(QStringLiteral("DUP"), QStringLiteral(" Duplicate Field From Previous Record "), 48);
    DelButton = button(QStringLiteral("DEL"), QStringLiteral(" Delete Current Record "), 48);
    bar->addWidget(DupButton);
    bar->addWidget(DelButton);
    outer->addWidget(ToolBarPanel);

    Splitter = new QSplitter(Qt::Horizontal, central);
    // Must be a FormPageView: LoadPage and ApplyPageView cast the control back to that type to set
    // its page height.
    TXTextControl1 = new FormPageView(Splitter);
    TXTextControl1->setObjectName(QStringLiteral("TXTextControl1"));
    TXTextControl1->setReadOnly(true);
    // The page can take the focus and a selection (Ctrl+F, Ctrl+B/I/U), never typing.
    TXTextControl1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    TXTextControl1->setFocusPolicy(Qt::ClickFocus);
    TXTextControl1->setStyleSheet(QStringLiteral("QTextEdit { background: white; }"));
    // Two filters are needed: resize events arrive at the viewport, and the page's keys at the
    // control itself.
    TXTextControl1->viewport()->installEventFilter(this);
    TXTextControl1->installEventFilter(this);
    VariableNames = new QListWidget(Splitter);
    VariableNames->setObjectName(QStringLiteral("VariableNames"));
    VariableNames->hide();
    Splitter->addWidget(TXTextControl1);
    Splitter->addWidget(VariableNames);
    Splitter->setStretchFactor(0, 4);
    Splitter->setStretchFactor(1, 1);
    Splitter->setHandleWidth(8);
    Splitter->setToolTip(Settings().ShowToolTips != 0 ? QStringLiteral(" Adjust Width Of Variable Names ")
                                                      : QString());
    outer->addWidget(Splitter, 1);
    setCentralWidget(central);

    // A child of the viewport, like the field labels, so the rectangles from cursorRect can be
    // used for it without conversion.
    InputControl = new DataInputBox(this, TXTextControl1->viewport());
    InputControl->setObjectName(QStringLiteral("InputControl"));
    InputControl->hide();

    DetailPanel = new QDockWidget(QStringLiteral("Variable Detail"), this);
    DetailPanel->setObjectName(QStringLiteral("DetailPanel"));
    auto* panel = new QWidget(DetailPanel);
    auto* grid = new QGridLayout(panel);
    DetailName = new QComboBox(panel);
    DetailFormat = new QLineEdit(panel);
    DetailFormat->setReadOnly(true);
    DetailFormat->setMaximumWidth(70);
    DetailQuestion = new QTextEdit(panel);
    DetailResponse = new QTextEdit(panel);
    grid->addWidget(DetailName, 0, 0, 1, 2);
    grid->addWidget(DetailFormat, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Question"), panel), 1, 0, 1, 3);
    grid->addWidget(DetailQuestion, 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Responses"), panel), 3, 0, 1, 3);
    grid->addWidget(DetailResponse, 4, 0, 1, 3);
    // ShowVariableDetail sets the boxes by index and relies on this order.
    const char* checks[] = {"Missing OK", "Auto Advance", "Caps Only"};
    for (int k = 0; k < 3; ++k) {
        DetailCheck[k] = new QCheckBox(QString::fromLatin1(checks[k]), panel);
        grid->addWidget(DetailCheck[k], 5, k);
    }
    DetailPanel->setWidget(panel);
    addDockWidget(Qt::RightDockWidgetArea, DetailPanel);
    DetailPanel->setFloating(true);
    DetailPanel->resize(4110 / 15, 3795 / 15);
    DetailPanel->hide();

    connect(NewRecButton, &QPushButton::clicked, this, &DBMForm::NewRecButton_Click);
    connect(PrevRecButton, &QPushButton::clicked, this, &DBMForm::PrevRecButton_Click);
    connect(NextRecButton, &QPushButton::clicked, this, &DBMForm::NextRecButton_Click);
    connect(UpButton, &QPushButton::clicked, this, &DBMForm::UpButton_Click);
    connect(DnButton, &QPushButton::clicked, this, &DBMForm::DnButton_Click);
    connect(DupButton, &QPushButton::clicked, this, &DBMForm::DupButton_Click);
    connect(DelButton, &QPushButton::clicked, this, &DBMForm::DelButton_Click);
    connect(FindButton, &QPushButton::clicked, this, &DBMForm::DBMFind_Click);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(kDataManagerHelp); });
    SetWindowHelp(this, kDataManagerHelp);
    connect(RecNum, &QLineEdit::returnPressed, this, &DBMForm::RecNum_Enter);
    connect(FieldNum, &QLineEdit::returnPressed, this, &DBMForm::FieldNum_Enter);
    // Labels outside the view are hidden, so each scroll must place them again to show the fields
    // that come into view.
    connect(TXTextControl1->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { LayoutFieldLabels(); });
    connect(VariableNames, &QListWidget::currentRowChanged, this, [this](int row) {
        // The list never moves the field itself: it sets the combo box, whose handler below shows
        // the detail and moves. ignoreNameClick_ is set while the program changes either control,
        // so the two do not call each other in a circle.
        if (ignoreNameClick_ || row < 0) return;
        if (DetailName->currentIndex() != row) DetailName->setCurrentIndex(row);
    });
    connect(VariableNames, &QListWidget::itemDoubleClicked, this, [this] {
        if (!DetailPanel->isVisible()) DBMViewVariable_Click(1);
    });
    connect(DetailName, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (ignoreNameClick_ || index < 0) return;
        const int v = index + 1;
        ShowVariableDetail(v);
        ignoreNameClick_ = true;
        VariableNames->setCurrentRow(index);
        ignoreNameClick_ = false;
        // A variable without a field on the form only has its detail shown; the input stays where
        // it is.
        if (Session.IsOpen() && Session.HasField(v) && v != Session.CurrentField) {
            Session.InputText = ToCp1252(InputControl->text());
            // The box still holds the old field's text, so it is saved before CurrentField
            // changes.
            Session.SaveContents();
            Session.CurrentField = v;
            GoToField();
        }
    });
    connect(DetailPanel, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        // The panel is built before the menus, so this signal can come while the menu entry does
        // not exist yet.
        if (DBMViewDetail != nullptr) DBMViewDetail->setChecked(shown);
    });
}

void DBMForm::BuildMenus() {
    DBMFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    DBMFileMenu->addAction(QStringLiteral("&Open"), this, &DBMForm::DBMFileOpen);
    DBMFileMenu->addAction(QStringLiteral("&Close"), this, &DBMForm::DBMFileClose);
    DBMFileMenu->addSeparator();
    DBMFileMenu->addAction(QStringLiteral("Print Set&up..."), this, [this] {
        QPrinter printer;
        ChoosePrinter(this, printer); // keeps the choice in PrinterName
    });
    DBMFileMenu->addAction(QStringLiteral("&Print..."), this, &DBMForm::DBMFilePrint);
    DBMFileMenu->addSeparator();
    // The recent files are inserted above this separator.
    recentSeparator_ = DBMFileMenu->addSeparator();
    exitAction_ = DBMFileMenu->addAction(QStringLiteral("E&xit"), this, &DBMForm::DBMFileExit);
    connect(DBMFileMenu, &QMenu::aboutToShow, this, &DBMForm::SaveRecordOnMenu);
    UpdateDBMFileMenu();

    DBMEditMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    DBMEditNewRec =
        DBMEditMenu->addAction(QStringLiteral("Begin &New Record"), this, &DBMForm::NewRecButton_Click);
    DBMGoTo = DBMEditMenu->addAction(QStringLiteral("&Go To Record..."), this, &DBMForm::DBMGoTo_Click);
    DBMGoTo->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    DBMEditMenu->addSeparator();
    DBMFind = DBMEditMenu->addAction(QStringLiteral("&Search Data File..."), this, &DBMForm::DBMFind_Click);
    DBMFind->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    DBMFindContinue =
        DBMEditMenu->addAction(QStringLiteral("&Continue Search"), this, &DBMForm::DBMFindContinue_Click);
    DBMFindContinue->setShortcut(QKeySequence(Qt::Key_F3));
    DBMEditMenu->addSeparator();
    DBMEditDup = DBMEditMenu->addAction(QStringLiteral("Du&plicate Field From Previous Record"), this,
                                        &DBMForm::DupButton_Click);
    DBMEditDup->setShortcut(QKeySequence(Qt::Key_F5));
    DBMEditDeleteRec =
        DBMEditMenu->addAction(QStringLiteral("&Delete Current Record"), this, &DBMForm::DelButton_Click);
    DBMEditMenu->addSeparator();
    DBMEditIgnoreAutoAdvance = DBMEditMenu->addAction(QStringLiteral("&Auto Advance Disabled"), this,
                                                      &DBMForm::DBMEditIgnoreAutoAdvance_Click);
    DBMEditIgnoreAutoAdvance->setCheckable(true);
    DBMEditIgnoreAutoAdvance->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    connect(DBMEditMenu, &QMenu::aboutToShow, this, [this] {
        // F3, Ctrl+A and the other shortcuts work without opening a menu, so the check mark is
        // taken from the session each time the menu is shown.
        DBMEditIgnoreAutoAdvance->setChecked(Session.AutoAdvanceDisabled);
        SaveRecordOnMenu();
    });

    DBMViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    DBMViewList =
        DBMViewMenu->addAction(QStringLiteral("Variable &List"), this, [this] { DBMViewVariable_Click(0); });
    DBMViewList->setCheckable(true);
    DBMViewDetail = DBMViewMenu->addAction(QStringLiteral("Variable &Detail"), this,
                                           [this] { DBMViewVariable_Click(1); });
    DBMViewDetail->setCheckable(true);
    connect(DBMViewMenu, &QMenu::aboutToShow, this, [this] {
        if (Session.Tables().VarCount > 0) {
            SaveRecordOnMenu();
        } else {
            Beep();
        }
    });

    DBMOptionsMenu = menuBar()->addMenu(QStringLiteral("&Options"));
    DBMOptionsDIS = DBMOptionsMenu->addAction(QStringLiteral("&Data Input Settings"), this,
                                              &DBMForm::DBMOptionsDIS_Click);
    DBMOptionsMenu->addSeparator();
    DBMOptionsCDF =
        DBMOptionsMenu->addAction(QStringLiteral("&Compact Data File"), this, &DBMForm::DBMOptionsCDF_Click);
    DBMOptionsMenu->addSeparator();
    DBMOptionsVerification = DBMOptionsMenu->addAction(QStringLiteral("Double Entry &Verification"), this,
                                                       &DBMForm::DBMOptionsVerification_Click);
    DBMOptionsVerification->setCheckable(true);
    DBMOptionsMenu->addSeparator();
    DBMOptionsCompile = DBMOptionsMenu->addAction(QStringLiteral("&Recompile Form When Loading Data File"),
                                                  this, &DBMForm::DBMOptionsCompile_Click);
    DBMOptionsCompile->setCheckable(true);
    DBMOptionsCompile->setChecked(Settings().ForceCompile != 0);
    connect(DBMOptionsMenu, &QMenu::aboutToShow, this, &DBMForm::SaveRecordOnMenu);

    DBMHelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* contents =
        DBMHelpMenu->addAction(QStringLiteral("&Contents"), this, [] { ShowHelpContext(kDataManagerHelp); });
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    DBMHelpMenu->addAction(QStringLiteral("&Search For Help On..."), this, [] {
        HelpWindow::Instance()->ShowSearch(PathToQt(JoinPath(ProgramFolder(), "help")));
    });
    DBMHelpMenu->addSeparator();
    DBMHelpMenu->addAction(QStringLiteral("&About Orvalis"), this, [this] { ShowAboutBox(this); });
    DBMHelpMenu->addSeparator();
    DBMHelpMenu->addAction(QStringLiteral("Software &Updates"), this, [this] {
        // The hook may be empty; the entry then does nothing.
        if (Doors().DownloadUpdates) Doors().DownloadUpdates(this, false);
    });
    connect(DBMHelpMenu, &QMenu::aboutToShow, this, &DBMForm::SaveRecordOnMenu);
}

void DBMForm::UpdateDBMFileMenu() {
    for (QAction* action : recentActions_) {
        DBMFileMenu->removeAction(action);
        // Deleted later, not now: choosing a recent file leads through OpenDataFile back to here
        // while that action's own triggered signal is still running.
        action->deleteLater();
    }
    recentActions_.clear();
    const SettingsValues& s = Settings();
    // The entries count from 1, and the clamp keeps a stored limit outside the list from being
    // used.
    const int limit = std::clamp<int>(s.HistoryLimit, 0, kRecentListLimit);
    for (int k = 1; k <= limit; ++k) {
        // An empty place is passed over but keeps its number: with place 2 empty the menu shows 1
        // and 3, and 3 still opens DataList[3].
        if (s.DataList[k].empty()) continue;
        std::string shown = s.DataList[k];
        ShortenPath(shown, s.ProjectPath);
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(k).arg(Q(shown)), DBMFileMenu);
        connect(action, &QAction::triggered, this, [this, k] { DBMFileOpenPrevious(k); });
        DBMFileMenu->insertAction(recentSeparator_, action);
        recentActions_.push_back(action);
    }
}

void DBMForm::EnableRecordControls(bool enabled) {
    ToolBarPanel->setEnabled(enabled);
    if (!enabled) {
        RecNum->clear();
        FieldNum->clear();
    }
    RecNum->setEnabled(enabled);
    FieldNum->setEnabled(enabled);
    DBMEditMenu->menuAction()->setVisible(enabled);
    DBMViewMenu->menuAction()->setVisible(enabled);
    DBMOptionsMenu->menuAction()->setVisible(enabled);
    // Hiding the menus is not relied on alone: disabled actions cannot be started by Ctrl+G,
    // Ctrl+F, F3 or F5 while no file is open.
    for (QAction* a : {DBMEditNewRec, DBMGoTo, DBMFind, DBMFindContinue, DBMEditDup, DBMEditDeleteRec,
                       DBMEditIgnoreAutoAdvance}) {
        a->setEnabled(enabled);
    }
}

void DBMForm::MakeCaption() {
    setWindowTitle(Q(Session.MakeCaption()));
}

void DBMForm::Beep() {
    // Counted so that DBMFindContinue_Click can tell whether the search step it ran has beeped.
    ++BeepCount;
    QApplication::beep();
}

// --- Opening and closing ------------------------------------------------------------

void DBMForm::DBMFileOpen() {
    // A path left in FileToOpen is used once and cleared, so the next Open asks again.
    // DBMFileOpenPrevious passes its file this way.
    std::string path = FileToOpen;
    FileToOpen.clear();
    if (path.empty() && !ChooseDataFile(path)) return;
    OpenDataFile(path);
}

// job_ keeps its value after a job has ended, so it says something only while the runner is
// running; the same holds for Compacting and Storing.
bool DBMForm::Opening() const {
    return runner_ && runner_->Running() && job_ == Job::Opening;
}

bool DBMForm::Compacting() const {
    return runner_ && runner_->Running() && job_ == Job::Compacting;
}

void DBMForm::StopOpening() {
    // This only asks: the job ends when its work notices the request, and its end handler then
    // runs as for any other end.
    if (Opening()) runner_->RequestStop();
}

void DBMForm::StopCompacting() {
    if (Compacting()) runner_->RequestStop();
}

bool DBMForm::Storing() const {
    return runner_ && runner_->Running() && job_ == Job::Storing;
}

void DBMForm::StopStoring() {
    if (Storing()) runner_->RequestStop();
}

// Takes over a record write that the session left pending because of a lock. False means there was
// none and the caller goes on; true means the caller must return at once, as resume will carry on
// later. resume runs when the record was stored and also when another try is wanted, in which case
// the repeated command tries the write anew.
bool DBMForm::WriteOnWorker(std::function<void()> resume) {
    std::optional<RecordWrite> pending = Session.TakePendingWrite();
    if (!pending) return false;
    // Shared by the worker, which fills in the outcome, and the end handler, which reads it after
    // the worker has finished.
    auto write = std::make_shared<RecordWrite>(std::move(*pending));
    DataFileStore* store = &Session.Store();
    const TaskRunner* runner = StartJob(
        Job::Storing,
        [store, write](TaskControl& control) {
            control.ReportStatus("Storing the record");
            WriteRecord(*store, *write, &control);
        },
        [this, write, resume = std::move(resume)](const TaskResult& end) {
            if (end.End == TaskEnd::Failed) {
                // A write that broke off may have left some outcome flags set; they are cleared so
                // that AfterWrite sees a plain failure with its message.
                write->Ok = write->Busy = write->Stopped = false;
                write->Error = end.Message;
            }
            bool retry = false;
            if (Session.AfterWrite(*write, retry) || retry) {
                resume();
                return;
            }
            // Stopped, or not tried again: the record stays on the form.
            ApplyResult(CommandResult::kFailed);
        });
    // A busy runner starts no job, so no end handler would follow and the command ends here as
    // failed. True is returned all the same, since a write was pending and the caller must not go
    // on.
    if (runner == nullptr) ApplyResult(CommandResult::kFailed);
    return true;
}

// Runs a command that may store the record. If the write has to wait, the command is abandoned,
// the worker stores the record, and the whole command runs again with again = true; this can
// repeat. The callback after is held back until a run leaves no pending write, so it sees only the
// final result. A command must therefore bear being started more than once.
void DBMForm::RecordCommand(std::function<CommandResult(bool again)> command,
                            std::function<void(CommandResult)> after, bool again) {
    const CommandResult result = command(again);
    if (WriteOnWorker([this, command, after] { RecordCommand(command, after, true); })) return;
    after(result);
}

TaskRunner* DBMForm::StartJob(Job job, Task work, TaskRunner::Done done) {
    // Null means the runner is busy: work is not started and done will not be called, so the
    // caller has to handle that itself.
    if (runner_ && runner_->Running()) return nullptr;
    if (!runner_) runner_ = std::make_unique<TaskRunner>();
    TaskRunner* runner = runner_.get();
    // Set before the start, so that Opening, Compacting and Storing answer correctly from the
    // first moment.
    job_ = job;
    // Read here on the window's thread; on the worker DataBlocks() is bound to a buffer of its
    // own, which has to be given the same waiting time.
    const int lockWait = DataBlocks().LockWaitMilliseconds;
    runner->Start(
        [work = std::move(work), lockWait](TaskControl& control) {
            // The worker's own block buffer: the program's is the window thread's.
            DataBlockState blocks;
            blocks.LockWaitMilliseconds = lockWait;
            ThreadBinding<DataBlockState> bound(blocks);
            work(control);
        },
        std::move(done));
    std::vector<QWidget*> held{centralWidget(), menuBar(), ToolBarPanel};
    // The Find dialog is a window of its own and would otherwise stay usable during the job.
    if (ModelessFind) held.push_back(ModelessFind);
    runner->DisableWhileRunning(held);
    // A quick job shows no progress window.
    QTimer::singleShot(400, runner, [this, runner] {
        // The job may have ended within the 400 milliseconds. The runner is the timer's context,
        // so the call is dropped if the runner is gone.
        if (runner->Running()) runner->ShowProgress(this, QStringLiteral("Data Manager"));
    });
    return runner;
}

// Compacts on the worker and reports through the session afterwards. The store pointer and the
// record length are taken beforehand, so the worker does not reach into the window; the result is
// shared with the end handler.
void DBMForm::CompactOnWorker(bool report, std::function<void()> then) {
    auto result = std::make_shared<CompactionResult>();
    DataFileStore* store = &Session.Store();
    const int32_t recordLength = Session.EntryRecordLength;
    StartJob(
        Job::Compacting,
        [store, recordLength, result](TaskControl& control) {
            control.ReportStatus("Compacting the data file");
            *result = CompactDataFile(*store, recordLength, &control);
        },
        [this, result, report, then = std::move(then)](const TaskResult& end) {
            if (end.End == TaskEnd::Failed) {
                // An exception can leave the result half filled, so it is made a failure that was
                // not cancelled.
                result->Ok = false;
                result->Cancelled = false;
                result->Error = end.Message;
            }
            ApplyResult(Session.AfterCompaction(*result, report));
            // Follows a finished, stopped or failed compaction alike; closeEvent uses it to close
            // the window in each of these cases.
            if (then) then();
        });
}

// Opens in two halves: the worker reads the files, then FinishOpening completes the work with the
// session and the widgets. True means only that reading has begun. Between the two the window
// shows no file, because the page, the names and the controls are reset below.
bool DBMForm::OpenDataFile(const std::string& path) {
    if (runner_ && runner_->Running()) return false;
    auto reading = std::make_shared<OpenReading>();
    // The file open so far is closed first (its compaction asked about here).
    Session.StartOpen(path, *reading);
    UpdateDBMFileMenu();
    LoadPage();
    RefreshVariableNames();
    EnableRecordControls(false);
    MakeCaption();
    // The runner has to exist before StartJob, because the dialog functions below capture it.
    if (!runner_) runner_ = std::make_unique<TaskRunner>();
    TaskRunner* runner = runner_.get();
    // The worker reads; the open dialogs it needs are shown on this thread.
    auto services = std::make_shared<OpenServices>();
    // The compiler is not handed to the worker: it is set in FinishOpening, which works with the
    // page's widgets.
    services->files = files_;
    services->chooseForm = [runner, choose = ChooseForm](const std::string& suggested, std::string& chosen) {
        bool picked = false;
        // The result and the chosen path are captured by reference, so this relies on
        // RunOnWindowThread returning only after the dialog has closed. An empty function counts
        // as no choice.
        runner->RunOnWindowThread([&] { picked = choose && choose(suggested, chosen); });
        return picked;
    };
    services->chooseCodebook = [runner, choose = ChooseCodebook](std::string& chosen) {
        bool picked = false;
        runner->RunOnWindowThread([&] { picked = choose && choose(chosen); });
        return picked;
    };
    StartJob(
        Job::Opening,
        [reading, services](TaskControl& control) {
            control.ReportStatus("Reading the form and the codebook");
            ReadForOpen(*reading, *services, &control);
        },
        [this, reading](const TaskResult& end) {
            if (end.End != TaskEnd::Completed) {
                reading->Ok = false;
                // A stopped reading leaves the message empty; only a failure has a text to pass
                // on.
                reading->Message = end.End == TaskEnd::Failed ? end.Message : std::string();
            }
            FinishOpening(*reading);
        });
    return true;
}

// Second half of opening, run for a failed reading as well: the session turns it into an open or
// closed state, and the window is then rebuilt to match whichever it is.
void DBMForm::FinishOpening(OpenReading& reading) {
    OpenServices services;
    services.files = files_;
    services.compiler = &compiler_;
    // Before the window is first shown its page has no size yet: the window's
    // height less the menu and tool bars stands for it.
    const int pageHeight =
        isVisible() ? TXTextControl1->viewport()->height()
                    : height() - menuBar()->sizeHint().height() - ToolBarPanel->sizeHint().height() - 16;
    // Pixels to twips: a view of 400 pixels is 6000 twips. A negative height counts as 0.
    compiler_.ViewHeight = std::max(pageHeight, 0) * 15.0;
    const bool ok = Session.FinishOpen(reading, services);
    UpdateDBMFileMenu();
    LoadPage();
    RefreshVariableNames();
    EnableRecordControls(ok);
    MakeCaption();
    if (ok) {
        // The page follows the form while it is open.
        SettingsValues& s = Settings();
        const FormHeaderValues& page = Session.FormPage;
        s.PaperWidth = static_cast<int16_t>(page.pageWidth);
        s.PaperHeight = static_cast<int16_t>(page.pageHeight);
        s.LeftMargin = static_cast<int16_t>(page.leftMargin);
        s.TopMargin = static_cast<int16_t>(page.topMargin);
        s.RightMargin = static_cast<int16_t>(page.rightMargin);
        s.BottomMargin = static_cast<int16_t>(page.bottomMargin);
        s.ViewMode = static_cast<int16_t>(page.viewMode);
        // LoadPage has already laid the page out with the zoom in force before. AutoZoom now sets
        // the zoom for this form, ApplyPageView lays it out again, and only then can GoToField
        // place the labels.
        AutoZoom();
        ApplyPageView();
        GoToField();
    }
}

// Rebuilds the page and its labels from the session. Without an open file it leaves an empty sheet
// with no labels and a hidden input box.
void DBMForm::LoadPage() {
    for (QLabel* label : Contents)
        delete label;
    // Entry 0 stays null so that Contents[n] belongs to variable n; the loops over the labels
    // start at 1.
    Contents.assign(1, nullptr);
    TXTextControl1->clear();
    InputControl->hide();
    if (!Session.IsOpen()) {
        static_cast<FormPageView*>(TXTextControl1)->SetPageHeight(0);
        return;
    }
    QTextDocument* document = TXTextControl1->document();
    ReadRtf(Session.PageDocument, *document);
    ApplyPageView();
    const SettingsValues& s = Settings();
    for (int n = 1; n <= Session.Tables().VarCount; ++n) {
        auto* label = new QLabel(TXTextControl1->viewport());
        label->setObjectName(QStringLiteral("Contents%1").arg(n));
        if (Session.FormFields[n].lines > 1) {
            // A value over several lines wraps as the input box does.
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        } else {
            label->setAlignment(IsNumericVariable(Session.Tables(), n) ? Qt::AlignCenter
                                                                       : (Qt::AlignLeft | Qt::AlignVCenter));
        }
        label->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border: %3; padding: 0 2px; }")
                .arg(ColourName(s.OtherFieldForeColor), ColourName(s.OtherFieldBackColor),
                     s.OtherFieldShowBorder != 0 ? QStringLiteral("1px solid #7a7a7a")
                                                 : QStringLiteral("none")));
        // The window's eventFilter turns a click on the label into a move to its field.
        label->installEventFilter(this);
        // Stays hidden until LayoutFieldLabels finds its field inside the view.
        label->hide();
        Contents.push_back(label);
    }
    // Labels made after the box lie above it, so it is lifted back over them.
    InputControl->raise();
}

void DBMForm::DBMFileClose() {
    // First, because LoadPage asks the session whether a file is open.
    Session.CloseDataFile();
    LoadPage();
    RefreshVariableNames();
    EnableRecordControls(false);
    MakeCaption();
}

void DBMForm::DBMFileExit() {
    close();
}

void DBMForm::DBMFileOpenPrevious(int place) {
    // The list counts from 1, and a place outside it is ignored.
    if (place < 1 || place >= kRecentListSize) return;
    FileToOpen = Settings().DataList[place];
    DBMFileOpen();
}

// Page breaks of a form become line breaks for printing: the form's text
// runs on over the printer's pages.
static void PageBreaksToLineBreaks(QTextDocument& document) {
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.pageBreakPolicy() != QTextFormat::PageBreak_Auto) {
            format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            cursor.setPosition(block.position());
            // The cursor has no selection, so this changes the format of the one paragraph it
            // stands in.
            cursor.setBlockFormat(format);
        }
    }
    // Only frames directly below the root frame, tables included, are visited here.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        QTextFrameFormat format = frame->frameFormat();
        if (format.pageBreakPolicy() != QTextFormat::PageBreak_Auto) {
            format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
            frame->setFrameFormat(format);
        }
    }
    // A form-feed character in the text, one at a time from the first.
    for (QTextCursor found = document.find(QString(QChar(12))); !found.isNull();
         found = document.find(QString(QChar(12)), found)) {
        // The find leaves the character selected, so the insert replaces it, and the next search
        // goes on from there. A line separator starts a new line without starting a new paragraph.
        found.insertText(QString(QChar::LineSeparator));
    }
}

// Reads the page anew into a document of its own, so the values written into the fields for
// printing do not touch the page on the screen. Fields are found by their id, and variables
// without a field are passed over.
std::unique_ptr<QTextDocument> DBMForm::PrintDocument() {
    auto document = std::make_unique<QTextDocument>();
    ReadRtf(Session.PageDocument, *document);
    PageBreaksToLineBreaks(*document);
    const SettingsValues& s = Settings();
    const std::string fontName = s.DataInputFontName.empty() ? std::string("Arial") : s.DataInputFontName;
    const FontSpec font{fontName, s.DataInputFontSize > 0 ? s.DataInputFontSize : 10.0};
    for (int n = 1; n <= Session.Tables().VarCount; ++n) {
        if (!Session.HasField(n)) continue;
        const std::string text =
            MakeFieldValueText(Session.Tables(), n, Session.Contents[n], *Platform().measurer, font);
        ReplaceFieldText(*document, Session.FormFields[n].id, Q(text));
    }
    const FormHeaderValues& page = Session.FormPage;
    // Twips to pixels at 96 per inch: 12240 by 15840 twips become 816 by 1056.
    document->setPageSize(QSizeF(page.pageWidth / 15.0, page.pageHeight / 15.0));
    return document;
}

void DBMForm::DBMFilePrint() {
    if (!Session.IsOpen() || TXTextControl1->document()->isEmpty()) {
        ShowMessage("The form is blank. There is nothing to print.", "Error", kStyleError);
        return;
    }
    // The text still in the input box belongs on the printed page too, so it is saved before the
    // document is made.
    Session.InputText = ToCp1252(InputControl->text());
    Session.SaveContents();
    std::unique_ptr<QTextDocument> document = PrintDocument();
    QPrinter printer;
    SelectDefaultPrinter(printer);
    const FormHeaderValues& page = Session.FormPage;
    printer.setPageOrientation(page.pageHeight < page.pageWidth ? QPageLayout::Landscape
                                                                : QPageLayout::Portrait);
    // Twips to points: a margin of 1440 is 72 points, one inch.
    printer.setPageMargins(QMarginsF(page.leftMargin / 20.0, page.topMargin / 20.0, page.rightMargin / 20.0,
                                     page.bottomMargin / 20.0),
                           QPageLayout::Point);
    if (!ChoosePrintSettings(printer, document->pageCount())) return;
    document->print(&printer);
}

// Closing may take several rounds. A write waiting for a lock and a compaction both refuse this
// event, run on the worker and call close() again when they are done, so everything here has to
// work when repeated.
void DBMForm::closeEvent(QCloseEvent* event) {
    if (Opening()) {
        // A file still being read is not opened.
        runner_->RequestStop();
        runner_->Wait();
    }
    // A compaction or a record write ends first (its progress window has Stop).
    if (Compacting() || Storing()) {
        event->ignore();
        return;
    }
    // The exchange reads the flag and clears it at once: the close that follows a compaction skips
    // storing and asking, while a later close goes through both again.
    if (Session.IsOpen() && !std::exchange(closeCompacted_, false)) {
        Session.InputText = ToCp1252(InputControl->text());
        Session.SaveContents();
        Session.PutDataRecord();
        // Another copy's lock is waited out on the worker; the window closes
        // once the record is stored (a stopped wait keeps it open).
        if (WriteOnWorker([this] { close(); })) {
            event->ignore();
            return;
        }
        if (Session.AskAutoCompact()) {
            // The window closes once the compaction on the worker has ended.
            event->ignore();
            CompactOnWorker(false, [this] {
                closeCompacted_ = true;
                close();
            });
            return;
        }
    }
    Session.CloseDataFile();
    // Puts back the paper and margins kept by the constructor, since opening a form has replaced
    // them with the form's own. This is reached only when the window really closes.
    SettingsValues& s = Settings();
    s.PaperWidth = static_cast<int16_t>(savedPaper_[0]);
    s.PaperHeight = static_cast<int16_t>(savedPaper_[1]);
    s.LeftMargin = static_cast<int16_t>(savedPaper_[2]);
    s.TopMargin = static_cast<int16_t>(savedPaper_[3]);
    s.RightMargin = static_cast<int16_t>(savedPaper_[4]);
    s.BottomMargin = static_cast<int16_t>(savedPaper_[5]);
    event->accept();
}

void DBMForm::resizeEvent(QResizeEvent* event) {
    // The tool bar follows its setting; the page's zoom follows its control's size (eventFilter).
    ToolBarPanel->setVisible(Settings().ToolBar != 0);
    QMainWindow::resizeEvent(event);
}

void DBMForm::AutoZoom() {
    // The page's width (its text area in normal view) fits the control less
    // room for the scroll bar; all in twips.
    const FormHeaderValues& page = Session.FormPage;
    // In normal view a page of 12240 twips with margins of 1440 leaves 9360. A control 500 pixels
    // wide offers 500 * 15 - 300 = 7200 twips, and 7200 / 9360 gives a zoom of 76 after the
    // fraction is cut off. Margins that use up the whole page leave the zoom unchanged.
    double usable = page.pageWidth;
    if (page.viewMode == 0) usable -= page.leftMargin + page.rightMargin;
    if (usable <= 0) return;
    // The form is shown at its own size and only made smaller to fit a
    // narrow window: enlarged to fill a wide one it looked twice its size.
    const double available = std::round(TXTextControl1->width() * 15.0 - 300);
    Settings().ZoomFactor = static_cast<int16_t>(
        std::clamp(std::trunc(static_cast<float>(available / usable * 100.0)), 10.0f, 100.0f));
}

// Lays the document out for the zoom and view mode in force. The zoom works through the resolution
// of zoomDevice_, which scales text and frame margins together, so field positions must be asked
// for again afterwards.
void DBMForm::ApplyPageView() {
    const FormHeaderValues& page = Session.FormPage;
    // A zoom that was not set, 0 or less, counts as 100.
    const int zoom = std::clamp<int>(Settings().ZoomFactor > 0 ? Settings().ZoomFactor : 100, 10, 400);
    zoomDevice_.SetDpi(std::max(1, 96 * zoom / 100));
    QTextDocument* document = TXTextControl1->document();
    // Uses the fonts' design widths, so that line breaks depend less on the reduced resolution.
    document->setUseDesignMetrics(true);
    document->documentLayout()->setPaintDevice(&zoomDevice_);
    // Frame margins are pixels at 96 per inch; the layout scales them with the zoom.
    QTextFrameFormat root = document->rootFrame()->frameFormat();
    double paper = page.pageWidth;
    if (page.viewMode != 0) {
        // Page view: the whole width of the paper with its margins.
        root.setLeftMargin(page.leftMargin / 15.0);
        root.setRightMargin(page.rightMargin / 15.0);
        root.setTopMargin(page.topMargin / 15.0);
        root.setBottomMargin(page.bottomMargin / 15.0);
    } else {
        // Normal view: the text area, a little away from the edge.
        paper -= page.leftMargin + page.rightMargin;
        root.setLeftMargin(4);
        root.setRightMargin(0);
        root.setTopMargin(6);
        root.setBottomMargin(6);
    }
    document->rootFrame()->setFrameFormat(root);
    // Taken from the resolution and not from the zoom, because whole dots are used: zoom 76 gives
    // 96 * 76 / 100 = 72 dots and a scale of 0.75.
    const double scale = zoomDevice_.Dpi() / 96.0;
    // The 4 makes up for the left margin of normal view set above. A text area of 9360 twips at
    // scale 0.75 gives 624 * 0.75 + 3 = 471 pixels.
    const double width = paper / 15.0 * scale + (page.viewMode != 0 ? 0 : 4 * scale);
    TXTextControl1->setLineWrapMode(QTextEdit::FixedPixelWidth);
    TXTextControl1->setLineWrapColumnOrWidth(static_cast<int>(std::ceil(width)));
    // Only a vertical scroll bar while the control is as wide as the page.
    TXTextControl1->setHorizontalScrollBarPolicy(
        TXTextControl1->width() * 15 >= page.pageWidth ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    static_cast<FormPageView*>(TXTextControl1)
        ->SetPageHeight(page.viewMode != 0 ? page.pageHeight / 15.0 * scale : 0);
    // The document does not notice that its paint device has a new resolution, so all of it is
    // marked for a new layout.
    document->markContentsDirty(0, document->characterCount());
    TXTextControl1->viewport()->update();
}

// --- Fields ---------------------------------------------------------------------------------

void DBMForm::SaveRecordOnMenu() {
    if (!Session.IsOpen()) return;
    // Runs when a menu opens. If the record has to wait for a lock, ShowInput follows only after
    // the worker has finished, so the box is not refreshed in the middle of a write.
    RecordCommand(
        [this](bool) {
            Session.InputText = ToCp1252(InputControl->text());
            Session.SaveContents();
            Session.PutDataRecord();
            return CommandResult::kDone;
        },
        [this](CommandResult) { ShowInput(); });
}

// The rectangle of a variable's field in the page view (viewport
// coordinates); `scale` is pixels per twip of the page. A field of one line
// is as wide as its blanks; one of several lines is the field's compiled
// width (up to the right margin) over all its lines.
static QRect FieldRect(QTextEdit* page, const DataEntrySession& session, int variable, double scale) {
    const FormField& field = session.FormFields[variable];
    // An empty rectangle stands for a field that cannot be placed, because it is not on the form
    // or its id is not in the page; callers test for it with isNull.
    if (field.lines <= 0) return {};
    const std::optional<DocumentField> found = FindField(*page->document(), field.id);
    if (!found) return {};
    QTextCursor start(page->document());
    start.setPosition(found->start);
    QTextCursor end(page->document());
    end.setPosition(found->end);
    const QRect a = page->cursorRect(start);
    const QRect b = page->cursorRect(end);
    // Start and end at the same height means the field lies on one line of the view.
    if (b.top() == a.top()) {
        // A narrow field's box is widened to be readable, but only into the
        // free room before the text that follows it on its line (the
        // question after a field and a tab): it never covers that text.
        int room = std::numeric_limits<int>::max();
        const QTextBlock block = end.block();
        const QString text = block.text();
        int next = found->end - block.position();
        while (next < text.size() && (text[next] == QLatin1Char(' ') || text[next] == QLatin1Char('\t') ||
                                      text[next] == QChar(0xA0)))
            ++next;
        // Only blanks, tabs and no-break spaces count as free room. If nothing else follows in the
        // paragraph, or the next text has wrapped to another line, room stays unlimited.
        if (next < text.size()) {
            QTextCursor after(page->document());
            after.setPosition(block.position() + next);
            const QRect following = page->cursorRect(after);
            if (following.top() == a.top()) room = following.left() - a.left() - 1;
        }
        // A field 10 pixels wide with the next text 18 pixels from its start has room 17, so the
        // box is max(10, min(24, 17)) = 17 wide. A field already wider than 24 keeps its width.
        const int width = std::max(b.left() - a.left(), std::min(24, room));
        return QRect(a.left(), a.top(), std::max(width, 1), a.height());
    }
    // Across lines the end may lie left of the start, so the compiled width is used: 3000 twips at
    // 0.05 pixels each are 150. The height runs down to the bottom of the last line.
    const int width = static_cast<int>(std::lround(field.width * scale));
    return QRect(a.left(), a.top(), std::max(width, 24), std::max(a.height(), b.bottom() - a.top()));
}

// Places every label over its field at the present scroll position and zoom, and the input box
// over the current one. It has to run after each scroll, resize, zoom or change of contents, since
// the labels do not follow the document by themselves.
void DBMForm::LayoutFieldLabels() {
    if (!Session.IsOpen()) return;
    bool showBox = false;
    const QRect view = TXTextControl1->viewport()->rect();
    const SettingsValues& s = Settings();
    for (int i = 1; i < static_cast<int>(Contents.size()); ++i) {
        QLabel* label = Contents[i];
        const QRect rect = FieldRect(TXTextControl1, Session, i, zoomDevice_.Dpi() / 96.0 / 15.0);
        const QFont font = FieldFont(i);
        if (rect.isNull() || !view.intersects(rect)) {
            label->hide();
            continue;
        }
        label->setGeometry(rect);
        label->setFont(font);
        // In verification mode a field not yet verified gets its text in the background colour, so
        // the earlier value is in the label but cannot be read.
        const bool visible = Session.FieldVerified[i] || !Session.VerificationMode;
        label->setText(Q(Session.Contents[i]));
        label->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border: %3; padding: 0 2px; }")
                .arg(ColourName(visible ? s.OtherFieldForeColor : s.OtherFieldBackColor),
                     ColourName(s.OtherFieldBackColor),
                     s.OtherFieldShowBorder != 0 ? QStringLiteral("1px solid #7a7a7a")
                                                 : QStringLiteral("none")));
        label->show();
        // The box takes the rectangle and font of the field's label. When the current field is
        // scrolled out of view this point is not reached and the box is hidden below.
        if (i == Session.CurrentField) {
            showBox = true;
            InputControl->setFont(font);
            InputControl->setGeometry(rect);
        }
    }
    InputControl->setVisible(showBox);
    if (showBox) InputControl->raise();
}

void DBMForm::ShowInput() {
    // Shows what the session holds, so whatever is typed in the box must be saved before this is
    // called. Everything is then selected, and the first key typed replaces the value.
    InputControl->setText(Q(Session.InputText));
    InputControl->selectAll();
}

// Brings the whole window in line with the session's current record and field. EnterField comes
// first because ShowInput displays the input text it leaves; scrolling comes before the labels are
// placed. Callers set CurrentField beforehand and must have saved the old field's text.
void DBMForm::GoToField() {
    if (!Session.IsOpen()) return;
    const int v = Session.CurrentField;
    Session.EnterField();
    // Setting the two name controls would otherwise run their handlers, which change the field and
    // call this method again.
    ignoreNameClick_ = true;
    if (v >= 1 && v <= DetailName->count()) {
        DetailName->setCurrentIndex(v - 1);
        VariableNames->setCurrentRow(v - 1);
        ShowVariableDetail(v);
    }
    ignoreNameClick_ = false;
    ScrollToField();
    RecNum->setText(QString::number(Session.CurrentRecord));
    FieldNum->setText(QString::number(v));
    const CodebookTables& cb = Session.Tables();
    // Before ShowInput, which cuts the text to this length. At least one character is allowed,
    // even for a format without a width.
    InputControl->setMaxLength(std::max(FieldWidth(cb.VarFormats[v]), 1));
    const SettingsValues& s = Settings();
    InputControl->setStyleSheet(
        QStringLiteral("DataInputBox { color: %1; background: %2; border: 1px solid #5a6f8a; }")
            .arg(ColourName(s.CurrentFieldForeColor), ColourName(s.CurrentFieldBackColor)));
    InputControl->setAlignment(IsNumericVariable(cb, v) ? Qt::AlignCenter : Qt::AlignLeft);
    ShowInput();
    LayoutFieldLabels();
    // Overtyping lasts for one field only; each move goes back to inserting.
    OvertypeMode = false;
    // Last, after LayoutFieldLabels has made the box visible.
    InputControl->setFocus();
}

void DBMForm::ScrollToField() {
    if (!Session.IsOpen()) return;
    const int v = Session.CurrentField;
    const QRect rect = FieldRect(TXTextControl1, Session, v, zoomDevice_.Dpi() / 96.0 / 15.0);
    if (rect.isNull()) return;
    QScrollBar* bar = TXTextControl1->verticalScrollBar();
    // Pixels of the view per twip of the page.
    const double scale = zoomDevice_.Dpi() / 96.0 / 15.0;
    // The rectangle is measured from the top of the view; adding the scroll position gives the
    // place in the document.
    const int fieldTop = bar->value() + rect.top();
    const int height = TXTextControl1->viewport()->height();
    const double offset = Session.FormFields[v].viewOffset;
    double target = 0;
    // The measured offset is used only if the view is taller than it; otherwise the field would
    // end up below the lower edge. At 0.05 pixels per twip a view of 400 pixels is 8000 twips, so
    // an offset of 3000 is taken and the view starts 150 pixels above the field.
    if (offset > 0 && height / scale > offset) {
        target = fieldTop - offset * scale;
    } else {
        // The field's top at the middle of the view, CenterOffset - 500 twips lower.
        target = fieldTop - height / 2.0 + (500 - Settings().CenterOffset) * scale;
    }
    // The scroll bar holds the value to its own range, so fields near either end of the form
    // simply appear off the middle.
    bar->setValue(static_cast<int>(std::lround(target)));
}

QFont DBMForm::FieldFont(int variable) const {
    // The data input font at the field's size, scaled like the page.
    const SettingsValues& s = Settings();
    const QString name = s.DataInputFontName.empty() ? QStringLiteral("Arial") : Q(s.DataInputFontName);
    QFont font(MetricCompatibleFamily(name));
    // The check keeps a number outside the table from indexing it; such a variable gets the size
    // from the settings, and 10 points if that is not set either.
    double points =
        variable >= 1 && variable < kCodebookTableSize ? Session.FormFields[variable].fontSize : 0;
    if (points <= 0) points = s.DataInputFontSize > 0 ? s.DataInputFontSize : 10;
    // Set in pixels because a widget would turn points into pixels at the screen's resolution and
    // not at the zoomed one: 10 points at 72 dots are 10 pixels, at 96 they are 13.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * zoomDevice_.Dpi() / 72.0))));
    return font;
}

void DBMForm::RefreshVariableNames() {
    // Clearing and filling change the current entry; the flag keeps the handlers from taking that
    // for a choice by the user. Row n - 1 belongs to variable n in both controls.
    ignoreNameClick_ = true;
    VariableNames->clear();
    DetailName->clear();
    const CodebookTables& cb = Session.Tables();
    for (int n = 1; n <= cb.VarCount; ++n) {
        const QString entry = QString::number(n) + QStringLiteral(". ") + Q(cb.VarNames[n]);
        VariableNames->addItem(entry);
        DetailName->addItem(entry);
    }
    if (cb.VarCount == 0) {
        VariableNames->addItem(QStringLiteral("<No Variables>"));
        DetailName->addItem(QStringLiteral("<No Variables>"));
        DetailFormat->clear();
        DetailQuestion->clear();
        DetailResponse->clear();
    } else {
        ShowVariableDetail(Session.CurrentField);
    }
    ignoreNameClick_ = false;
}

void DBMForm::ShowVariableDetail(int variable) {
    const CodebookTables& cb = Session.Tables();
    if (variable < 1 || variable > cb.VarCount) return;
    DetailFormat->setText(Q(cb.VarFormats[variable]));
    // Copies, since the markers are replaced in place and the codebook must keep its own text.
    std::string question = cb.VarQuestions[variable];
    MarkersToLineBreaks(question);
    std::string responses = cb.VarResponses[variable];
    MarkersToLineBreaks(responses);
    DetailQuestion->setPlainText(Q(question));
    DetailResponse->setPlainText(Q(responses));
    DetailCheck[0]->setChecked(cb.VarMissingAllowedFlags[variable] != 0);
    DetailCheck[1]->setChecked(cb.VarAutoAdvanceFlags[variable] != 0);
    DetailCheck[2]->setChecked(cb.VarCapsLockFlags[variable] != 0);
}

// The common end of commands. After a beep or an ordinary result the window is redrawn from the
// session; a refusal only puts the session's text back into the box and stays in the field. If the
// file is no longer open, the window returns to its empty state.
void DBMForm::ApplyResult(CommandResult result) {
    if (result == CommandResult::kBeep) Beep();
    if (!Session.IsOpen()) {
        LoadPage();
        RefreshVariableNames();
        EnableRecordControls(false);
        MakeCaption();
        return;
    }
    if (result == CommandResult::kRefused) {
        ShowInput();
        InputControl->setFocus();
        return;
    }
    GoToField();
}

// Hands the keyed text to the session, runs the command with any waiting write, and redraws. The
// callback then comes last and runs for each result, a refusal included, so it must suit them all.
void DBMForm::CheckSaveThen(std::function<CommandResult(bool again)> command, std::function<void()> then) {
    Session.InputText = ToCp1252(InputControl->text());
    RecordCommand(std::move(command), [this, then = std::move(then)](CommandResult result) {
        ApplyResult(result);
        if (then) then();
    });
}

// Checks the keyed value, saves it and moves on. A value that CheckInput does not accept keeps the
// input in this field and is not saved here. Going backward ignores the skip target; going forward
// passes it to the session and runs through RecordCommand, since leaving a field may store the
// record.
void DBMForm::LeaveField(bool backward) {
    Session.InputText = ToCp1252(InputControl->text());
    int skip = 0;
    bool asked = false;
    if (!Session.CheckInput(skip, asked)) {
        ApplyResult(CommandResult::kRefused);
        return;
    }
    Session.SaveContents();
    if (backward) {
        ApplyResult(Session.FindPrevField());
        return;
    }
    RecordCommand([this, skip](bool) { return Session.LeaveFieldForward(skip); },
                  [this](CommandResult result) { ApplyResult(result); });
}

// Decides what a key in the input box does. True means the key is used up; false leaves the
// editing to the box, which reports a change through InputEdited. The order matters: movement and
// command keys come first, then the checks on characters, and capitals last because they insert
// the text themselves.
bool DBMForm::HandleInputKey(QKeyEvent* event) {
    const int key = event->key();
    // Without the keypad flag, Enter, Insert and the arrows of the keypad act like those of the
    // main keyboard.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const CodebookTables& cb = Session.Tables();
    const int v = Session.CurrentField;
    // Cleared for every key, so that only a character accepted further down can start an automatic
    // advance.
    CharacterKey = false;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Shift+Tab arrives as Backtab; Tab with another modifier goes backward too.
        LeaveField(key == Qt::Key_Backtab || mods != Qt::NoModifier);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        LeaveField(false);
        return true;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        CheckSaveThen([this, up = key == Qt::Key_PageUp](bool again) {
            // The repeated run after a waiting write passes false, where the first one passes
            // true.
            return up ? Session.PreviousRecord(!again) : Session.NextRecord(!again);
        });
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // In a field of several lines the arrows move the caret inside the
        // box, unless Ctrl or Alt is held or MultiLineArrows is on.
        if (Session.FormFields[v].lines > 1 && !(mods & (Qt::ControlModifier | Qt::AltModifier)) &&
            Settings().MultiLineArrows == 0) {
            return false;
        }
        if (key == Qt::Key_Down) {
            LeaveField(false);
            return true;
        }
        Session.InputText = ToCp1252(InputControl->text());
        int skip = 0;
        bool asked = false;
        if (!Session.CheckInput(skip, asked)) {
            ApplyResult(CommandResult::kRefused);
            return true;
        }
        Session.SaveContents();
        // Up asks for the previous field in another way than Backtab, which goes through
        // FindPrevField.
        ApplyResult(Session.ReturnToPreviousField());
        return true;
    }
    if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
        OvertypeMode = !OvertypeMode;
        return true;
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_D) {
        DupButton_Click();
        return true;
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_V) {
        // Line breaks are taken out of the clipboard itself, not only out of the inserted text,
        // and insert then cuts to the free room. InputEdited is not called, so a paste that fills
        // the box does not advance.
        std::string pasted = Platform().clipboard->GetText();
        pasted.erase(std::remove(pasted.begin(), pasted.end(), '\n'), pasted.end());
        pasted.erase(std::remove(pasted.begin(), pasted.end(), '\r'), pasted.end());
        Platform().clipboard->SetText(pasted);
        InputControl->insert(Q(pasted));
        return true;
    }
    const QString typed = event->text();
    if (typed.isEmpty() || typed.at(0).unicode() < 32 || (mods & (Qt::ControlModifier | Qt::AltModifier))) {
        return false;
    }
    const QChar c = typed.at(0);
    // Letters, digits and blanks, and the keypad, are character keys; the
    // punctuation of the main keyboard does not advance a full box.
    CharacterKey = c.isLetterOrNumber() || c == QLatin1Char(' ') || (event->modifiers() & Qt::KeypadModifier);
    if (IsNumericVariable(cb, v)) {
        static const QString kAllowed = QStringLiteral("+- 0123456789.");
        // A sign or a blank may only open a number: "-5" can be keyed, while a "-" after the 5
        // beeps. A selection that starts at 0 counts as the start as well, because the caret
        // stands at its end when the whole value is selected.
        const bool atStart = InputControl->cursorPosition() == 0 || InputControl->selectionStart() == 0;
        if (!kAllowed.contains(c) || (QStringLiteral("+- ").contains(c) && !atStart)) {
            Beep();
            CharacterKey = false;
            return true;
        }
    }
    const bool full = InputControl->text().size() >= InputControl->maxLength();
    if (OvertypeMode && !InputControl->hasSelectedText() &&
        InputControl->cursorPosition() < InputControl->text().size()) {
        // Selecting the character after the caret makes the next insert replace it. This also
        // gives a full box room for one character, which is why the test for a full box comes
        // second.
        InputControl->setSelection(InputControl->cursorPosition(), 1);
    } else if (full && !InputControl->hasSelectedText()) {
        Beep();
        return true;
    }
    if (cb.VarCapsLockFlags[v] != 0) {
        // The typed key is swallowed and its capital inserted instead. The box's own handler then
        // ends early, so InputEdited has to be called from here.
        InputControl->insert(typed.toUpper());
        InputEdited();
        return true;
    }
    return false;
}

// Moves on by itself when a character has filled the box. It needs a character key, the variable's
// auto-advance flag, advancing not switched off, and a field of one line.
void DBMForm::InputEdited() {
    const CodebookTables& cb = Session.Tables();
    const int v = Session.CurrentField;
    if (!CharacterKey || inAutoAdvance_ || Session.AutoAdvanceDisabled || cb.VarAutoAdvanceFlags[v] == 0)
        return;
    if (InputControl->text().size() < InputControl->maxLength()) return;
    if (Session.FormFields[v].lines > 1) return;
    // Blocks a second advance until the queued one has run; it is cleared before LeaveField so
    // that the next field can advance again.
    inAutoAdvance_ = true;
    // As the Enter that a full box sends: after this key is done.
    QTimer::singleShot(0, this, [this] {
        inAutoAdvance_ = false;
        LeaveField(false);
    });
}

bool DBMForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 1; i < static_cast<int>(Contents.size()); ++i) {
            // The label's place in Contents is its variable number. The press is used up here, so
            // it does not reach the page below.
            if (Contents[i] == watched) {
                Contents_Click(i);
                if (event->type() == QEvent::MouseButtonDblClick && !DetailPanel->isVisible())
                    DBMViewVariable_Click(1);
                return true;
            }
        }
    }
    if (watched == TXTextControl1 && PageKey(event)) return true;
    if (watched == TXTextControl1->viewport() && event->type() == QEvent::Resize && !relayoutQueued_) {
        // The window's layout: zoom, labels and the input box over its field.
        relayoutQueued_ = true;
        // Several resize events in a row lead to one new layout, run once the event loop is free
        // and the sizes are final. The flag marks it as already queued.
        QTimer::singleShot(0, this, [this] {
            relayoutQueued_ = false;
            if (!Session.IsOpen()) return;
            const int zoom = Settings().ZoomFactor;
            AutoZoom();
            // Laying out the whole page is costly and needed only for a new zoom; the labels and
            // the scroll position are renewed in either case.
            if (Settings().ZoomFactor != zoom) ApplyPageView();
            LayoutFieldLabels();
            ScrollToField();
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

// Moves to a clicked field under the same check as the Tab key: a value that is not accepted keeps
// the input where it is.
void DBMForm::Contents_Click(int variable) {
    Session.InputText = ToCp1252(InputControl->text());
    int skip = 0;
    bool asked = false;
    if (!Session.CheckInput(skip, asked)) {
        ApplyResult(CommandResult::kRefused);
        return;
    }
    Session.SaveContents();
    Session.CurrentField = variable;
    GoToField();
}

// --- Record commands ------------------------------------------------------------------------

void DBMForm::NewRecButton_Click() {
    CheckSaveThen([this](bool again) { return Session.BeginNewRecord(!again); },
                  [this] {
                      // GoToField has just scrolled to the current field; a new record shows the
                      // top of the form instead, and the labels must follow.
                      TXTextControl1->verticalScrollBar()->setValue(0);
                      LayoutFieldLabels();
                      MakeCaption();
                  });
}

void DBMForm::PrevRecButton_Click() {
    CheckSaveThen([this](bool again) { return Session.PreviousRecord(!again); });
}

void DBMForm::NextRecButton_Click() {
    CheckSaveThen([this](bool again) { return Session.NextRecord(!again); });
}

void DBMForm::UpButton_Click() {
    // Unlike Tab and Enter, the two field buttons save the text without calling CheckInput here.
    Session.InputText = ToCp1252(InputControl->text());
    Session.SaveContents();
    ApplyResult(Session.PreviousFieldButton());
}

void DBMForm::DnButton_Click() {
    Session.InputText = ToCp1252(InputControl->text());
    Session.SaveContents();
    ApplyResult(Session.NextFieldButton());
}

void DBMForm::DupButton_Click() {
    // The button is disabled during verification, but Ctrl+D also leads here, so the mode is
    // tested again.
    if (Session.VerificationMode) return;
    Session.InputText = ToCp1252(InputControl->text());
    ApplyResult(Session.DuplicateField());
}

void DBMForm::DelButton_Click() {
    if (Session.VerificationMode) return;
    Session.DeleteRecord();
    // Shows the session's text after the deletion; what stood in the box before is not saved.
    ShowInput();
    LayoutFieldLabels();
}

// Goes to the record typed in the tool bar. The box lost the focus when RecNum took it, so its
// text has been saved by focusOutEvent. The number is captured as a copy, so a repeated run after
// a waiting write uses the same one. A beep leaves the focus here for another try.
void DBMForm::RecNum_Enter() {
    const std::string typed = ToCp1252(RecNum->text());
    RecordCommand([this, typed](bool) { return Session.GoToRecordNumber(typed); },
                  [this](CommandResult result) {
                      if (result == CommandResult::kBeep) {
                          Beep();
                          RecNum->setFocus();
                          return;
                      }
                      ApplyResult(result);
                  });
}

void DBMForm::FieldNum_Enter() {
    Session.InputText = ToCp1252(InputControl->text());
    Session.SaveContents();
    const CommandResult result = Session.GoToFieldNumber(ToCp1252(FieldNum->text()));
    if (result == CommandResult::kBeep) {
        Beep();
        FieldNum->setFocus();
        return;
    }
    ApplyResult(result);
}

void DBMForm::DBMEditIgnoreAutoAdvance_Click() {
    // The session holds the state; the check mark is only set to match, so the menu and the
    // shortcut cannot drift apart.
    Session.AutoAdvanceDisabled = !Session.AutoAdvanceDisabled;
    DBMEditIgnoreAutoAdvance->setChecked(Session.AutoAdvanceDisabled);
}

void DBMForm::DBMViewVariable_Click(int index) {
    // 0 toggles the list of names, and any other index the detail panel. Both calls toggle, so
    // callers who only want to open something test first whether it is visible.
    if (index == 0) {
        VariableNames->setVisible(!VariableNames->isVisible());
        DBMViewList->setChecked(VariableNames->isVisible());
        if (VariableNames->isVisible()) Splitter->setSizes({width() * 4 / 5, width() / 5});
        // The splitter changes the page's width only when its layout runs, so the labels are
        // placed after that.
        QTimer::singleShot(0, this, [this] { LayoutFieldLabels(); });
    } else {
        DetailPanel->setVisible(!DetailPanel->isVisible());
        DBMViewDetail->setChecked(DetailPanel->isVisible());
    }
}

// --- Options -----------------------------------------------------------------------------------

void DBMForm::DBMOptionsVerification_Click() {
    Session.InputText = ToCp1252(InputControl->text());
    Session.ToggleVerification();
    // Read back from the session instead of being taken from the menu's check mark, which Qt has
    // already flipped on the click.
    const bool on = Session.VerificationMode;
    DBMOptionsVerification->setChecked(on);
    for (QWidget* w : std::initializer_list<QWidget*>{DupButton, DelButton})
        w->setEnabled(!on);
    DBMEditDup->setEnabled(!on);
    DBMEditDeleteRec->setEnabled(!on);
    DBMOptionsCDF->setEnabled(!on);
    MakeCaption();
    ShowInput();
    LayoutFieldLabels();
}

void DBMForm::DBMOptionsCDF_Click() {
    if (!Session.AskCompact()) {
        // Declining still redraws the window and returns the focus to the input box.
        ApplyResult(CommandResult::kDone);
        return;
    }
    CompactOnWorker(true, {});
}

void DBMForm::DBMOptionsCompile_Click() {
    Settings().ForceCompile = Settings().ForceCompile != 0 ? 0 : 1;
    // Marks the settings as changed, with the same value the settings dialog uses.
    Settings().SettingsChanged = -1;
    DBMOptionsCompile->setChecked(Settings().ForceCompile != 0);
}

void DBMForm::DBMOptionsDIS_Click() {
    DBMSettings dialog(this);
    // Accepted colours have to be painted on the labels; GoToField then restyles the input box.
    if (dialog.exec() == QDialog::Accepted) LayoutFieldLabels();
    GoToField();
}

// --- Find and go to -------------------------------------------------------------------------------

void DBMForm::DBMFind_Click() {
    Session.InputText = ToCp1252(InputControl->text());
    int skip = 0;
    bool asked = false;
    if (!Session.CheckInput(skip, asked)) {
        ApplyResult(CommandResult::kRefused);
        return;
    }
    Session.SaveContents();
    // The dialog opens only after the record has been stored, by the worker if need be, because a
    // search may show another record. A failed store ends the command without a dialog.
    RecordCommand([this](bool) { return StoreForSearch(); },
                  [this](CommandResult result) {
                      if (result != CommandResult::kDone) return;
                      if (ModelessFind) ModelessFind->close(); // one Find dialog at a time
                      DBMFindDlg dialog(this);
                      dialog.exec();
                      GoToField();
                  });
}

// Saves the box and stores the record. When the write has to wait it returns before the record is
// on disk, so callers must go on through RecordCommand or WriteOnWorker, which pick up the pending
// write.
CommandResult DBMForm::StoreForSearch() {
    Session.InputText = ToCp1252(InputControl->text());
    Session.SaveContents();
    return Session.PutDataRecord() ? CommandResult::kDone : CommandResult::kFailed;
}

void DBMForm::DBMFindContinue_Click() {
    RecordCommand(
        [this](bool) { return Session.PutDataRecord() ? CommandResult::kDone : CommandResult::kFailed; },
        [this](CommandResult) {
            if (ModelessFind) ModelessFind->close();
            // The dialog's constructor loads the last text, field, method and direction, so
            // building it and pressing Find Next in code repeats the search without showing
            // anything.
            auto* dialog = new DBMFindDlg(this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            const int beeps = BeepCount;
            dialog->FindNextButton_Click();
            GoToField();
            // The constructor cleared SearchWrapped and the beeps were counted just before, so
            // both tests speak of this one step. The dialog is shown only if the step neither
            // beeped nor wrapped; otherwise it is deleted unseen.
            if (BeepCount == beeps && !Session.SearchWrapped) {
                // Nothing found: the dialog stays open, without modality.
                OpenModelessFind(dialog);
                return;
            }
            delete dialog;
        });
}

void DBMForm::ShowModelessFind() {
    // What was keyed is stored first: the search may show another record.
    RecordCommand([this](bool) { return StoreForSearch(); },
                  [this](CommandResult result) {
                      if (result != CommandResult::kDone) return;
                      if (ModelessFind) ModelessFind->close();
                      auto* dialog = new DBMFindDlg(this);
                      dialog->setAttribute(Qt::WA_DeleteOnClose);
                      OpenModelessFind(dialog);
                  });
}

void DBMForm::OpenModelessFind(DBMFindDlg* dialog) {
    ModelessFind = dialog;
    dialog->setModal(false);
    // While the dialog is open the record can be keyed: each search stores it first.
    connect(dialog->FindNextButton, &QPushButton::pressed, this,
            [this, found = QPointer<DBMFindDlg>(dialog)] {
                // Pressed comes before clicked, so the record is stored before the dialog's own
                // click handler searches. If the write has to wait, the click is lost and the
                // lambda below starts the search instead, after storing once more with again set.
                // The guarded pointer covers a dialog that was closed in the meantime.
                StoreForSearch();
                // Another copy's lock is waited out on the worker, the dialog held
                // with the window (the click that follows is lost); the search runs
                // once the record is stored.
                WriteOnWorker([this, found] {
                    RecordCommand([this](bool) { return StoreForSearch(); },
                                  [found](CommandResult result) {
                                      if (result == CommandResult::kDone && found)
                                          found->FindNextButton_Click();
                                  },
                                  true);
                });
            });
    // Closing it brings the window back with the input box in focus.
    connect(dialog, &QDialog::finished, this, [this] {
        raise();
        activateWindow();
        // A hidden box means that its field is out of view or no file is open; it is not given the
        // focus then.
        if (InputControl->isVisible()) InputControl->setFocus();
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->FindThis->setFocus();
}

// Handles the keys of the form page when it has the focus; true means the event is used up. A page
// command passes through three events: the shortcut override is accepted so that the menu does not
// act, the press is swallowed, and the release does the work.
bool DBMForm::PageKey(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (type == QEvent::KeyPress && key->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
        // Changes only the page control's own mode; OvertypeMode of the input box is separate.
        TXTextControl1->setOverwriteMode(!TXTextControl1->overwriteMode());
        return true;
    }
    const bool pageCommand =
        mods == Qt::ControlModifier && (key->key() == Qt::Key_F || key->key() == Qt::Key_B ||
                                        key->key() == Qt::Key_I || key->key() == Qt::Key_U);
    if (!pageCommand) return false;
    if (type == QEvent::ShortcutOverride) {
        // The page's own Ctrl+F, not the menu's.
        event->accept();
        return true;
    }
    // A key held down also sends repeated releases, so these are swallowed and the command runs
    // once, on the final release.
    if (type == QEvent::KeyPress || key->isAutoRepeat()) return true;
    if (key->key() == Qt::Key_F) {
        ShowModelessFind();
        return true;
    }
    // Bold, italic and underline are switched on for the selection, never off.
    QTextCursor cursor = TXTextControl1->textCursor();
    if (!cursor.hasSelection()) return true;
    QTextCharFormat format;
    if (key->key() == Qt::Key_B) format.setFontWeight(QFont::Bold);
    if (key->key() == Qt::Key_I) format.setFontItalic(true);
    if (key->key() == Qt::Key_U) format.setFontUnderline(true);
    // Merging changes only the property set above and keeps the rest of the format. It touches
    // just the document on the screen: PrintDocument reads Session.PageDocument again, so the
    // change is not printed and is gone when the page is loaded anew.
    cursor.mergeCharFormat(format);
    return true;
}

void DBMForm::DBMGoTo_Click() {
    RecordCommand(
        [this](bool) {
            // The result of the store is not passed on, so the dialog also opens when storing has
            // failed; a write that has to wait is still finished first.
            StoreForSearch();
            return CommandResult::kDone;
        },
        [this](CommandResult) {
            DBMGoToDlg dialog(this);
            dialog.exec();
            // Done after OK and Cancel alike: the window leaves the new-record state and shows the
            // record that CurrentRecord names.
            Session.NewRecord = false;
            Session.ShowRecord(Session.CurrentRecord);
            GoToField();
        });
}
