/*
 * Drives the results window's dialogs for finding and replacing text, setting up the page, going
 * to a page, inserting a table and previewing the print. The constructors build the controls, load
 * their starting values and connect the signals, and the click handlers read the text back, check
 * it and act on the view or leave a result for the caller. Find and Replace are one class in two
 * forms, which pass work between them through SharedSearchState() and the histories. Page lengths
 * are held in twips and pass through Twips2DlgText and DlgText2Twips on their way to and from the
 * boxes. The preview takes its page layout once, when it opens, and draws each view from it.
 */
#include "results/forms/ResultsDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextTable>
#include <QTextTableFormat>
#include <QVBoxLayout>
#include <algorithm>

#include "base/NumberText.h"
#include "base/Platform.h"
#include "document/PlainText.h"
#include "document/QtText.h"
#include "document/TableFormats.h"
#include "forms/DocumentDialogs.h"
#include "forms/WindowHelp.h"
#include "results/ResultsRules.h"
#include "results/forms/ResultsDocumentView.h"
#include "search/SearchHistory.h"
#include "startup/DialogRules.h"
#include "startup/Settings.h"

namespace {

std::u16string ToU16(const QString& text) {
    return text.toStdU16String();
}
QString FromU16(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

} // namespace

// ---- the document as the search sees it -------------------------------------------

DocumentSearchTarget::DocumentSearchTarget(ResultsDocumentView* view) : TextEditSearchTarget(view) {}

// Without a view the search sees an empty text, so callers need no null test of their own.
std::u16string DocumentSearchTarget::PlainText() const {
    return View() ? ToU16(PositionText(*View()->document())) : std::u16string();
}

// One state for the whole program, made at the first call. It outlives the dialogs, which is how
// the Find form can leave a request behind after it has closed.
SearchHandOver& SharedSearchState() {
    static SearchHandOver state;
    return state;
}

// Assigns fresh values to the same object, so references taken earlier from SharedSearchState()
// stay valid.
void ResetSharedSearchState() {
    SharedSearchState() = {};
}

// ---- find and replace -----------------------------------------------------------------

FindReplaceDialog::FindReplaceDialog(ResultsDocumentView* view, bool replace, QWidget* parent)
    : QDialog(parent), view_(view), replace_(replace), target_(view) {
    setWindowTitle(replace ? "Replace" : "Find");
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* fields = new QFormLayout;
    FindThis = new QComboBox(this);
    FindThis->setEditable(true);
    FindThis->setMinimumWidth(260);
    fields->addRow("Find What:", FindThis);
    if (replace) {
        ReplaceWith = new QComboBox(this);
        ReplaceWith->setEditable(true);
        fields->addRow("Replace With:", ReplaceWith);
    }
    left->addLayout(fields);
    auto* frame = new QGroupBox("Search", this);
    auto* options = new QHBoxLayout(frame);
    const char* captions[] = {"All", "Forward", "Backward", "Selected Text"};
    for (int i = 0; i < 4; ++i) {
        SearchButton[i] = new QRadioButton(captions[i], frame);
        options->addWidget(SearchButton[i]);
        // The signal is clicked, which setChecked() does not send, so choosing the opening scope
        // further down restarts nothing. The buttons exist before search_ does, hence the test.
        connect(SearchButton[i], &QRadioButton::clicked, this, [this] {
            if (search_) search_->Restart();
        });
    }
    left->addWidget(frame);
    left->addStretch(1);
    layout->addLayout(left, 1);
    auto* buttons = new QVBoxLayout;
    FindNextButton = new QPushButton("Find Next", this);
    CancelButton = new QPushButton("Cancel", this);
    // Present in both forms: with Replace open it replaces, with Find open it closes the dialog
    // and asks for the Replace form.
    ReplaceButton = new QPushButton("Replace", this);
    buttons->addWidget(FindNextButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(ReplaceButton);
    if (replace) {
        ReplaceAllButton = new QPushButton("Replace All", this);
        buttons->addWidget(ReplaceAllButton);
        connect(ReplaceAllButton, &QPushButton::clicked, this, &FindReplaceDialog::ReplaceAllButton_Click);
    }
    HelpButton = new QPushButton("Help", this);
    buttons->addWidget(HelpButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    FindNextButton->setDefault(true);
    connect(FindNextButton, &QPushButton::clicked, this, &FindReplaceDialog::FindNextButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ReplaceButton, &QPushButton::clicked, this, &FindReplaceDialog::ReplaceButton_Click);
    connect(HelpButton, &QPushButton::clicked, this, [replace] { ShowHelpContext(replace ? 106 : 105); });
    SetWindowHelp(this, replace ? 106 : 105);
    // This signal also comes when code changes the text. Without the settingUp_ test, refilling
    // the list in Prepare() would restart the search on a click of Find Next.
    connect(FindThis, &QComboBox::editTextChanged, this, [this] {
        if (!settingUp_ && search_) search_->Restart();
    });
    FindThis->installEventFilter(this);

    // The load step.
    if (replace) SharedSearchState().SwitchToReplace = false;
    // The search must exist before Open() is asked for the starting scope and text, and both lists
    // are filled before the final find text is set, because FillList() writes to the edit field
    // too.
    search_ = std::make_unique<TextSearch>(target_);
    FillList(FindThis, Histories().FindHistory);
    if (replace) FillList(ReplaceWith, Histories().ReplaceHistory);
    const TextSearch::Opening load = search_->Open();
    SearchButton[3]->setEnabled(load.SelectedTextEnabled);
    // The scope's number is used as the button's index, and Scope() casts the other way, so the
    // values of SearchScope must keep the order of the captions: 0 for All up to 3 for Selected
    // Text.
    SearchButton[static_cast<int>(load.Scope)]->setChecked(true);
    // A text offered by Open() goes before the history; without one the box starts with the newest
    // search.
    FindThis->setEditText(load.FindText ? FromU16(*load.FindText)
                                        : FromCp1252(NewestEntry(Histories().FindHistory)));
    // SharedFlag is set when the Find form handed over a text. The find box needs no typing then,
    // so the focus starts in Replace With and Tab leads from there to Find What.
    const bool replaceWithFirst = replace && SharedSearchState().SharedFlag != 0;
    if (replaceWithFirst) setTabOrder(ReplaceWith, FindThis);
    (replaceWithFirst ? ReplaceWith : FindThis)->setFocus();
    // From here on an edit of the find text restarts the search.
    settingUp_ = false;
}

FindReplaceDialog::~FindReplaceDialog() = default;

// Puts the newest entry in the edit field, or puts back what was there if the history is empty.
// The text is read first because refilling the list can change it.
void FindReplaceDialog::FillList(QComboBox* box, const std::vector<std::string>& history) {
    const QString text = box->currentText();
    FillHistoryList(box, history);
    box->setEditText(history.empty() ? text : FromCp1252(history.front()));
}

SearchScope FindReplaceDialog::Scope() const {
    for (int i = 0; i < 4; ++i)
        if (SearchButton[i]->isChecked()) return static_cast<SearchScope>(i);
    // Reached when no button is checked; the whole document is then searched.
    return SearchScope::All;
}

// Comes first in each search and replace action: it records the texts in the histories and returns
// false for an empty find text, on which the callers do nothing. An empty replacement is allowed,
// since it deletes what is found.
bool FindReplaceDialog::Prepare() {
    SearchHistories& shared = Histories();
    const QString find = FindThis->currentText();
    if (find.isEmpty()) return false;
    const int limit = Settings().HistoryLimit;
    // Held while the lists are refilled, so that the change of text is not taken for a new search
    // and Find Next goes on from its last place.
    settingUp_ = true;
    // The histories hold code page 1252 text, so the comparison is made in that form. Repeating
    // the newest search leaves the list as it is.
    if (ToCp1252(find) != NewestEntry(shared.FindHistory)) {
        UpdateHistory(shared.FindHistory, ToCp1252(find), limit);
        FillList(FindThis, shared.FindHistory);
    }
    // ReplaceWith is null in the Find form, so replace_ has to be tested before the box is
    // touched.
    if (replace_ && ToCp1252(ReplaceWith->currentText()) != NewestEntry(shared.ReplaceHistory)) {
        UpdateHistory(shared.ReplaceHistory, ToCp1252(ReplaceWith->currentText()), limit);
        FillList(ReplaceWith, shared.ReplaceHistory);
    }
    settingUp_ = false;
    return true;
}

// A hit ends quietly with the dialog still open. A miss shows the search's own message, which
// LastMessage keeps after the box is closed.
void FindReplaceDialog::FindNextButton_Click() {
    if (!Prepare()) return;
    const TextSearch::FindResult result = search_->FindNext(ToU16(FindThis->currentText()), Scope());
    if (result.Found) return;
    LastMessage = result.Message;
    ShowMessage(LastMessage, std::string(kFindNextTitle), kStyleWarning);
    if (replace_) FindThis->setFocus();
}

void FindReplaceDialog::ReplaceButton_Click() {
    SearchHandOver& shared = SharedSearchState();
    if (!replace_) {
        // Over to the Replace dialog with the find text.
        if (!FindThis->currentText().isEmpty()) {
            // Tells the Replace form that a find text comes with the request. The text itself
            // travels as the newest history entry, which that form falls back on when Open()
            // offers none.
            shared.SharedFlag = 1;
            UpdateHistory(Histories().FindHistory, ToCp1252(FindThis->currentText()),
                          Settings().HistoryLimit);
        } else {
            shared.SharedFlag = 0;
        }
        // Must be set before accept(), because this dialog does not open the other form itself: it
        // closes and leaves the request in the shared state.
        shared.SwitchToReplace = true;
        accept();
        return;
    }
    if (!Prepare()) return;
    search_->Replace(ToU16(FindThis->currentText()), ToU16(ReplaceWith->currentText()));
}

void FindReplaceDialog::ReplaceAllButton_Click() {
    if (!Prepare()) return;
    const int count =
        search_->ReplaceAll(ToU16(FindThis->currentText()), ToU16(ReplaceWith->currentText()), Scope());
    // The message is shown for a count of zero as well, so the user gets an answer either way.
    LastMessage = TextSearch::ReplaceAllMessage(count);
    ShowMessage(LastMessage, std::string(kReplaceAllTitle), kStyleWarning);
    FindThis->setFocus();
}

// Enter in the find box searches. Returning true ends the key there; passed on, it could also
// press the default button and search a second time.
bool FindReplaceDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FindThis && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            FindNextButton_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- page set-up ------------------------------------------------------------------------

PageSetupDialog::PageSetupDialog(ResultsDocumentView* view, QWidget* parent) : QDialog(parent), view_(view) {
    setWindowTitle("Page Setup");
    auto* layout = new QGridLayout(this);
    const QString unit = DialogUnits().MeasurementUnit == kUnitInches ? "inch" : "cm";
    auto* printer = new QGroupBox("Current Printer", this);
    auto* printerLayout = new QHBoxLayout(printer);
    CurrentPrinter = new QLabel(Settings().PrinterName.empty() ? QString("None Selected")
                                                               : FromCp1252(Settings().PrinterName),
                                printer);
    printerLayout->addWidget(CurrentPrinter);
    layout->addWidget(printer, 0, 0, 1, 2);

    // Adds one row of caption, edit box and unit label. The edit pointer is passed by reference so
    // that the member itself is set, and the widgets need no parent because the grid gives them
    // its group box. Unit labels 0 and 1 belong to the paper, 2 to 5 to the margins.
    auto box = [&](QGridLayout* grid, int row, const QString& caption, QLineEdit*& edit, int unitIndex) {
        auto* label = new QLabel(caption);
        edit = new QLineEdit;
        edit->setMaximumWidth(90);
        label->setBuddy(edit);
        lblMeasurement[unitIndex] = new QLabel(unit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(lblMeasurement[unitIndex], row, 2);
    };
    auto* paper = new QGroupBox("Paper", this);
    auto* paperGrid = new QGridLayout(paper);
    cboPaperSize = new QComboBox(paper);
    // An entry's place in the list is its paper size number, which PaperChosen() and the saved
    // setting rely on. The user-defined size comes last.
    for (int i = 0; i <= kUserDefinedPaper; ++i)
        cboPaperSize->addItem(QString::fromLatin1(PaperSizeName(i).data(), PaperSizeName(i).size()));
    paperGrid->addWidget(cboPaperSize, 0, 0, 1, 3);
    box(paperGrid, 1, "&Width:", txtPaperWidth, 0);
    box(paperGrid, 2, "&Height:", txtPaperHeight, 1);
    layout->addWidget(paper, 1, 0);

    auto* orientation = new QGroupBox("Orientation", this);
    auto* orientationLayout = new QVBoxLayout(orientation);
    cboOrientation[0] = new QRadioButton("Portrait", orientation);
    cboOrientation[1] = new QRadioButton("Landscape", orientation);
    orientationLayout->addWidget(cboOrientation[0]);
    orientationLayout->addWidget(cboOrientation[1]);
    layout->addWidget(orientation, 1, 1);

    auto* margins = new QGroupBox("Page Margins", this);
    auto* marginGrid = new QGridLayout(margins);
    box(marginGrid, 0, "&Left:", txtLeftMargin, 2);
    box(marginGrid, 1, "&Top:", txtTopMargin, 3);
    box(marginGrid, 2, "&Right:", txtRightMargin, 4);
    box(marginGrid, 3, "&Bottom:", txtBottomMargin, 5);
    layout->addWidget(margins, 2, 0, 1, 2);

    SaveAsDefault = new QCheckBox("Save As Default", this);
    layout->addWidget(SaveAsDefault, 3, 0);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton("OK", this);
    btnCancel = new QPushButton("Cancel", this);
    btnOK->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons, 4, 0, 1, 2);

    // The load.
    filling_ = true;
    // The orientation is worked out from the sides: 12240 by 15840 twips opens as Portrait, the
    // reverse as Landscape, and a square page counts as Landscape. It is set before
    // MatchPaperSize(), which reads the Landscape button.
    const PageSetup& page = view_->Page();
    (page.paperHeight > page.paperWidth ? cboOrientation[0] : cboOrientation[1])->setChecked(true);
    txtLeftMargin->setText(Twips2DlgText(page.leftMargin));
    txtTopMargin->setText(Twips2DlgText(page.topMargin));
    txtRightMargin->setText(Twips2DlgText(page.rightMargin));
    txtBottomMargin->setText(Twips2DlgText(page.bottomMargin));
    txtPaperWidth->setText(Twips2DlgText(page.paperWidth));
    txtPaperHeight->setText(Twips2DlgText(page.paperHeight));
    filling_ = false;
    // Both are called by hand because no signal is connected yet. filling_ has to be false by now,
    // or Validate() would leave the OK button as it is.
    MatchPaperSize();
    Validate();

    // OK follows each keystroke, but matching the paper size waits until editing is finished: a
    // match rewrites both boxes and would change a number while it is being typed.
    for (QLineEdit* edit :
         {txtLeftMargin, txtTopMargin, txtRightMargin, txtBottomMargin, txtPaperWidth, txtPaperHeight})
        connect(edit, &QLineEdit::textChanged, this, &PageSetupDialog::Validate);
    connect(txtPaperWidth, &QLineEdit::editingFinished, this, &PageSetupDialog::MatchPaperSize);
    connect(txtPaperHeight, &QLineEdit::editingFinished, this, &PageSetupDialog::MatchPaperSize);
    // The signal activated comes from the user's choice and not from setCurrentIndex(), so
    // MatchPaperSize() can set the list without PaperChosen() running twice.
    connect(cboPaperSize, &QComboBox::activated, this, &PageSetupDialog::PaperChosen);
    connect(cboOrientation[0], &QRadioButton::clicked, this, [this] { OrientationChosen(0); });
    connect(cboOrientation[1], &QRadioButton::clicked, this, [this] { OrientationChosen(1); });
    connect(btnOK, &QPushButton::clicked, this, &PageSetupDialog::btnOk_Click);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool PageSetupDialog::ValidatePageValues() const {
    PageValues v;
    v.PaperWidth = DlgText2Twips(txtPaperWidth->text());
    v.PaperHeight = DlgText2Twips(txtPaperHeight->text());
    v.LeftMargin = DlgText2Twips(txtLeftMargin->text());
    v.TopMargin = DlgText2Twips(txtTopMargin->text());
    v.RightMargin = DlgText2Twips(txtRightMargin->text());
    v.BottomMargin = DlgText2Twips(txtBottomMargin->text());
    // The leading colons pick the free function, which the member of the same name would otherwise
    // hide.
    return ::ValidatePageValues(v);
}

void PageSetupDialog::Validate() {
    if (!filling_) btnOK->setEnabled(ValidatePageValues());
}

// Finds the listed paper for the typed sides and the chosen orientation. On a match the boxes take
// that paper's own figures; user-defined leaves them as typed.
void PageSetupDialog::MatchPaperSize() {
    const int index = ::MatchPaperSize(DlgText2Twips(txtPaperWidth->text()),
                                       DlgText2Twips(txtPaperHeight->text()), cboOrientation[1]->isChecked());
    cboPaperSize->setCurrentIndex(index);
    PaperChosen(index);
}

// No selection (-1) and the user-defined entry have no fixed size and change nothing. The listed
// sizes are taken as upright, so for Landscape the sides trade places: 12240 by 15840 fills in as
// 15840 by 12240.
void PageSetupDialog::PaperChosen(int index) {
    if (index < 0 || index >= kUserDefinedPaper) return;
    const PaperSize& size = PaperSizes()[index];
    QString width = Twips2DlgText(size.Width);
    QString height = Twips2DlgText(size.Height);
    if (cboOrientation[1]->isChecked()) std::swap(width, height);
    txtPaperWidth->setText(width);
    txtPaperHeight->setText(height);
}

void PageSetupDialog::OrientationChosen(int index) {
    int32_t width = DlgText2Twips(txtPaperWidth->text());
    int32_t height = DlgText2Twips(txtPaperHeight->text());
    // Takes both sides by reference and changes them in place. Writing them back sends
    // textChanged, so the page is checked again with the margins against the turned sides.
    OrientPage(width, height, index == 1);
    txtPaperWidth->setText(Twips2DlgText(width));
    txtPaperHeight->setText(Twips2DlgText(height));
}

void PageSetupDialog::btnOk_Click() {
    if (!ValidatePageValues()) return;
    // Starts from a copy of the view's page, so whatever the dialog has no box for keeps its
    // value.
    PageSetup page = view_->Page();
    page.leftMargin = DlgText2Twips(txtLeftMargin->text());
    page.topMargin = DlgText2Twips(txtTopMargin->text());
    page.rightMargin = DlgText2Twips(txtRightMargin->text());
    page.bottomMargin = DlgText2Twips(txtBottomMargin->text());
    page.paperWidth = DlgText2Twips(txtPaperWidth->text());
    page.paperHeight = DlgText2Twips(txtPaperHeight->text());
    view_->SetPage(page);
    SettingsValues& s = Settings();
    // The paper size number is stored on each successful OK, whereas the lengths below become
    // settings just when Save As Default is ticked.
    s.PaperSize = static_cast<int16_t>(cboPaperSize->currentIndex());
    if (SaveAsDefault->isChecked()) {
        s.SettingsChanged = -1;
        s.LeftMargin = static_cast<int16_t>(page.leftMargin);
        s.TopMargin = static_cast<int16_t>(page.topMargin);
        s.RightMargin = static_cast<int16_t>(page.rightMargin);
        s.BottomMargin = static_cast<int16_t>(page.bottomMargin);
        s.PaperWidth = static_cast<int16_t>(page.paperWidth);
        s.PaperHeight = static_cast<int16_t>(page.paperHeight);
    }
    accept();
}

// ---- go to ----------------------------------------------------------------------------

GoToPageDialog::GoToPageDialog(int firstPage, int lastPage, QWidget* parent)
    : QDialog(parent), firstPage_(firstPage), lastPage_(lastPage) {
    setWindowTitle("Go To");
    auto* layout = new QGridLayout(this);
    GoToWhat = new QLabel("Go to page:", this);
    Range = new QLabel(FromCp1252(GoToRange(firstPage, lastPage)), this);
    Specified = new QLineEdit(this);
    Specified->setMaximumWidth(80);
    OKButton = new QPushButton("OK", this);
    CancelButton = new QPushButton("Cancel", this);
    OKButton->setDefault(true);
    layout->addWidget(GoToWhat, 0, 0);
    layout->addWidget(Specified, 0, 1);
    layout->addWidget(Range, 0, 2);
    layout->addWidget(OKButton, 1, 1);
    layout->addWidget(CancelButton, 1, 2);
    connect(OKButton, &QPushButton::clicked, this, &GoToPageDialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        // Zero stands for no page chosen, whatever was typed before Cancel.
        page_ = 0;
        reject();
    });
}

void GoToPageDialog::OKButton_Click() {
    // Both ends of the range count: with pages 3 to 10, 3 and 10 are accepted while 2 and 11 bring
    // the message. A refused number leaves the dialog open and page_ unchanged.
    const int page = CIntClamped(Val(ToCp1252(Specified->text())));
    if (page < firstPage_ || page > lastPage_) {
        ShowMessage("Invalid page number.", "Go To", kStyleWarning);
        return;
    }
    page_ = page;
    accept();
}

// ---- insert table -----------------------------------------------------------------------

TableDialog::TableDialog(ResultsDocumentView* view, QWidget* parent) : QDialog(parent), view_(view) {
    setWindowTitle("Table Attributes");
    auto* layout = new QGridLayout(this);
    cboRows = new QComboBox(this);
    cboColumns = new QComboBox(this);
    cboRows->setEditable(true);
    cboColumns->setEditable(true);
    for (int i = 1; i <= 100; ++i)
        cboRows->addItem(QString::number(i));
    for (int i = 1; i <= 50; ++i)
        cboColumns->addItem(QString::number(i));
    // Index 1 is the entry "2", so the dialog offers a table of two by two. The boxes can be
    // edited, so OK has to cope with numbers outside the lists.
    cboRows->setCurrentIndex(1);
    cboColumns->setCurrentIndex(1);
    btnOK = new QPushButton("Ok", this);
    btnCancel = new QPushButton("Cancel", this);
    btnOK->setDefault(true);
    layout->addWidget(new QLabel("Rows:", this), 0, 0);
    layout->addWidget(cboRows, 0, 1);
    layout->addWidget(new QLabel("Columns:", this), 1, 0);
    layout->addWidget(cboColumns, 1, 1);
    layout->addWidget(btnOK, 0, 2);
    layout->addWidget(btnCancel, 1, 2);
    connect(btnOK, &QPushButton::clicked, this, &TableDialog::btnOk_Click);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TableDialog::btnOk_Click() {
    // If either count is below 1, nothing is inserted and the dialog still closes.
    const int rows = TableCount(ToCp1252(cboRows->currentText()));
    const int columns = TableCount(ToCp1252(cboColumns->currentText()));
    // A table needs at least one row and one column; larger ones are capped
    // at the lists' ends.
    if (rows >= 1 && columns >= 1) {
        // Over the width between the margins, every cell with its lines.
        const PageSetup& page = view_->Page();
        QTextCursor cursor = view_->textCursor();
        // In twips: a page 12240 wide with margins of 1440 on both sides leaves 9360 for the
        // table.
        int width = page.paperWidth - page.leftMargin - page.rightMargin;
        // In a cell the table is nested in it: over the cell's width inside its gaps.
        if (const QTextTable* outer = cursor.currentTable()) {
            const QTextTableCell cell = outer->cellAt(cursor);
            int cellWidth = 0;
            // A merged cell covers several columns, so their widths are added up. With two columns
            // of 3000 and a gap of 100 on each side, the nested table gets 6000 - 200 = 5800.
            for (int c = cell.column(); c < cell.column() + std::max(1, cell.columnSpan()); ++c)
                cellWidth += ColumnWidth(*outer, c);
            width = cellWidth - 2 * CellGap(*outer);
        }
        QTextTable* table = InsertGridTable(cursor, std::min(rows, 100), std::min(columns, 50), width);
        // textCursor() gave a copy, so the view's own caret moves just when a cursor is set back;
        // typing then starts in the first cell.
        view_->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    }
    accept();
}

// ---- print preview ------------------------------------------------------------------------

PrintPreview::PrintPreview(ResultsDocumentView* view, QWidget* parent) : QDialog(parent), view_(view) {
    setWindowTitle("Print Preview");
    const PageSetup& page = view->Page();
    layout_ = view->PrintLayout();
    pageCount_ = layout_->PageCount();
    const PreviewLayout preview = PreviewLayoutFor(page.paperWidth, page.paperHeight, pageCount_);
    pagesPerView_ = preview.PagesPerView;
    auto* layout = new QGridLayout(this);
    Label1 = new QLabel(this);
    Zoom = new QComboBox(this);
    Zoom->setObjectName(QStringLiteral("Zoom"));
    // Each entry carries its percentage as data. 0 marks the fitted size, which depends on the
    // screen and is not a percentage.
    Zoom->addItem(QStringLiteral("Whole Page"), 0);
    for (int percent : {50, 75, 100, 125, 150, 200})
        Zoom->addItem(QStringLiteral("%1%").arg(percent), percent);
    auto* zoomLabel = new QLabel(QStringLiteral("&Zoom:"), this);
    zoomLabel->setBuddy(Zoom);
    auto* pages = new QWidget;
    auto* row = new QHBoxLayout(pages);
    row->setContentsMargins(0, 0, 0, 0);
    Picture1 = new QLabel(pages);
    Picture2 = new QLabel(pages);
    for (QLabel* picture : {Picture1, Picture2}) {
        picture->setFrameShape(QFrame::Box);
        picture->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        row->addWidget(picture, 0, Qt::AlignTop);
    }
    row->addStretch();
    Pages = new QScrollArea(this);
    Pages->setWidget(pages);
    Pages->setWidgetResizable(true);
    Pages->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    VScroll1 = new QScrollBar(Qt::Vertical, this);
    // One step of the bar is one view, not one page; a view holds one or two pages.
    VScroll1->setRange(0, preview.ScrollMaximum);
    VScroll1->setPageStep(5);
    Cancel = new QPushButton("Close", this);
    auto* top = new QHBoxLayout;
    top->addWidget(Label1, 1);
    top->addWidget(zoomLabel);
    top->addWidget(Zoom);
    layout->addLayout(top, 0, 0);
    layout->addWidget(Pages, 1, 0);
    layout->addWidget(VScroll1, 0, 1, 3, 1);
    layout->addWidget(Cancel, 2, 0, Qt::AlignRight);
    Picture2->setVisible(pagesPerView_ == 2);

    // Room for the pages at a size that can be read: most of the screen's
    // height, the whole page (or both pages) in view.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    // Width over height. The lower limits here and in resize() keep a page with a zero side from
    // causing a division by zero.
    const double ratio = static_cast<double>(page.paperWidth) / std::max(1, page.paperHeight);
    // For a screen area 1920 by 1080 and a page of 12240 by 15840: 864 - 90 = 774 pixels high, so
    // 598 wide. Two pages may take up to (1728 - 60) / 2 = 834 each, so 598 stands. On a narrow
    // screen the width limit wins, and resize() works the height back from it.
    const int height = std::max(300, static_cast<int>(area.height() * 0.8) - 90);
    fitWidth_ = static_cast<int>(height * ratio);
    fitWidth_ = std::min(fitWidth_, (static_cast<int>(area.width() * 0.9) - 60) / pagesPerView_);
    pictureWidth_ = fitWidth_;
    resize(pagesPerView_ * (fitWidth_ + 8) + 90, static_cast<int>(fitWidth_ / std::max(0.1, ratio)) + 100);
    connect(Zoom, &QComboBox::currentIndexChanged, this, [this] {
        // An inch has 1440 twips, so a pixel is 15 of them: a page 12240 wide is 816 pixels at 100
        // % and 408 at 50 %. Multiplying by the percentage first avoids losing the fraction in
        // whole-number division.
        const int percent = Zoom->currentData().toInt();
        // 100 %: the page as large as it is on paper, at 96 pixels an inch.
        pictureWidth_ = percent == 0 ? fitWidth_ : view_->Page().paperWidth * percent / 100 / 15;
        ShowView();
    });
    connect(VScroll1, &QScrollBar::valueChanged, this, &PrintPreview::ShowView);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::accept);
    // Page Up and Page Down move one view whichever control has the focus:
    // the scroll bar's own step would be five views, the Zoom box (first in
    // line for the focus) would step the zoom, the page area would scroll.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // Setting up the bar and the zoom list came before their signals were connected, so the first
    // view has to be drawn by hand.
    ShowView();
}

// Catches the two keys before the focused child can use them. The filter sits on the children that
// existed when the constructor installed it, so a control added later needs its own. Keys sent to
// the dialog itself go through keyPressEvent().
bool PrintPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched != this) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
            CheckPgKeys(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int PrintPreview::View() const {
    return VScroll1->value();
}

// Redraws the caption and pictures from the scroll bar's value, which is the single record of the
// current view. It runs for each move and each change of zoom.
void PrintPreview::ShowView() {
    const int v = VScroll1->value();
    Label1->setText(FromCp1252(PreviewLabel(v, pagesPerView_, layout_->FirstPageNumber())));
    // A page past the document's last stays an empty picture.
    const PageSetup& page = view_->Page();
    // Views count from 0 and pages from 1: with two pages to a view, view 3 shows pages 7 and 8;
    // with one, it shows page 4.
    Picture1->setPixmap(QPixmap::fromImage(
        ResultsDocumentView::PageImage(*layout_, page, v * pagesPerView_ + 1, pictureWidth_)));
    if (pagesPerView_ == 2)
        Picture2->setPixmap(
            QPixmap::fromImage(ResultsDocumentView::PageImage(*layout_, page, v * 2 + 2, pictureWidth_)));
}

// Moves the bar and leaves the drawing to its valueChanged signal. At the first or last view the
// key does nothing.
void PrintPreview::CheckPgKeys(int key) {
    const int v = VScroll1->value();
    if (key == Qt::Key_PageDown && v < VScroll1->maximum()) VScroll1->setValue(v + 1);
    if (key == Qt::Key_PageUp && v > 0) VScroll1->setValue(v - 1);
}

void PrintPreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp) {
        CheckPgKeys(event->key());
        return;
    }
    // Ctrl and + or - step through the zoom list.
    if (event->modifiers() & Qt::ControlModifier) {
        // The equals key counts as plus because on many keyboards plus is its shifted form, and
        // Ctrl would otherwise need Shift as well.
        const int step = event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal ? 1
                         : event->key() == Qt::Key_Minus                               ? -1
                                                                                       : 0;
        if (step != 0) {
            // The list ends hold: plus at 200 % and minus at Whole Page keep the index, so no
            // signal comes and nothing is redrawn. Plus from Whole Page goes to 50 %, the next
            // entry, whichever of the two is larger on this screen.
            Zoom->setCurrentIndex(std::clamp(Zoom->currentIndex() + step, 0, Zoom->count() - 1));
            return;
        }
    }
    QDialog::keyPressEvent(event);
}
