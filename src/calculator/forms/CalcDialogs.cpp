/*
 * Builds and runs the calculator's windows on one shared frame that holds the answer label and the
 * four buttons. Calculate gathers the texts as Windows-1252 strings, hands them to a computation
 * and passes the outcome to Apply, which shows the answer, sets the clipboard or puts the focus
 * where the input was refused. Box dialogs are laid out from a definition and filter each key as
 * it is typed. Grid dialogs type through one floating editor, whose text must be stored in its
 * cell before the editor moves or the cells are read.
 */
#include "calculator/forms/CalcDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "calculator/CalculatorText.h"
#include "document/QtText.h"
#include "forms/WindowHelp.h"

namespace {

// Twips to pixels at the design's 15 twips a pixel.
constexpr int Px(int twips) {
    // Whole-number division, so a remainder is dropped: a button of 1095 by 375 twips becomes 73
    // by 25 pixels.
    return twips / 15;
}

// Line breaks as a label shows them; the clipboard keeps the pairs.
QString ShownText(const std::string& text) {
    QString shown = FromCp1252(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

QFrame* Rule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Box dialogs take their caption from their definition, the grid dialogs from the fixed names
// below, and an unknown name gives an empty string. For Correl this is just the opening caption;
// CorrelType_Click replaces it when a method is clicked.
QString CalcDialogCaption(const std::string& name) {
    if (const BoxDialogDefinition* d = FindBoxDialog(name)) return QString::fromLatin1(d->caption);
    if (name == "Correl") return QStringLiteral("Linear regression");
    if (name == "Counts1") return QStringLiteral("Chi-square test");
    if (name == "Means0") return QStringLiteral("Mean and standard deviation of a sample");
    if (name == "Means1") return QStringLiteral("Matched pairs t-test between means");
    if (name == "Means6") return QStringLiteral("Compare three or more means");
    return {};
}

// Creates the parts both kinds of dialog share but lays nothing out: the derived constructors
// place the answer and the buttons and connect Calculate and Clear, whose work differs between
// them. Exit and Help are complete here.
CalcDialogFrame::CalcDialogFrame(const char* name, int helpContext, QWidget* parent)
    : QDialog(parent), helpContext_(helpContext) {
    setObjectName(QString::fromLatin1(name));
    // Only Exit closes a calculator dialog: no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The bold font is set before the derived constructors run, because they size the answer area
    // and the grid rows from fontMetrics().
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setWindowTitle(CalcDialogCaption(name));

    Answer = new QLabel(this);
    Answer->setObjectName(QStringLiteral("Answer"));
    Answer->setWordWrap(true);
    Answer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Answer->setMinimumWidth(Px(5175));
    Command1 = new QPushButton(QStringLiteral("Calculate"), this);
    Command2 = new QPushButton(QStringLiteral("Clear"), this);
    Command3 = new QPushButton(QStringLiteral("Exit"), this);
    Command4 = new QPushButton(QStringLiteral("Help"), this);
    int index = 1;
    for (QPushButton* b : {Command1, Command2, Command3, Command4}) {
        b->setObjectName(QStringLiteral("Command%1").arg(index++));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them. A box dialog whose definition asks for it turns this back on for
        // Calculate.
        b->setAutoDefault(false);
        b->setFixedSize(Px(1095), Px(375));
    }
    connect(Command3, &QPushButton::clicked, this, &QDialog::accept);
    connect(Command4, &QPushButton::clicked, this, [this] { ShowHelpContext(helpContext_); });
    SetWindowHelp(this, helpContext_);
}

// Adding the buttons to this layout moves them from the dialog into the new column widget, so each
// dialog calls this once, while it builds its bottom row.
QWidget* CalcDialogFrame::ButtonColumn() {
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Px(480 - 375));
    for (QPushButton* b : {Command1, Command2, Command3, Command4})
        layout->addWidget(b);
    layout->addStretch();
    return column;
}

// QDialog would reject the dialog on Escape, so the key is swallowed here and every other key goes
// on to the base class.
void CalcDialogFrame::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the dialog either.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Shows an outcome in a fixed order. The answer is set before the refusal check, so a refusal may
// still bring a new text; without one the old answer stays. A refused outcome then returns early,
// which leaves the clipboard as it was. A null refusedWidget leaves the focus where it is.
void CalcDialogFrame::Apply(const CalcOutcome& outcome, QWidget* refusedWidget) {
    if (outcome.beep) QApplication::beep();
    if (outcome.answer) Answer->setText(ShownText(*outcome.answer));
    if (outcome.Refused()) {
        if (refusedWidget) refusedWidget->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (outcome.clipboard) QGuiApplication::clipboard()->setText(FromCp1252(*outcome.clipboard));
}

// Dialogs with input boxes.

CalcBoxDialog::CalcBoxDialog(const BoxDialogDefinition& definition, QWidget* parent)
    : CalcDialogFrame(definition.name, definition.helpContext, parent), definition_(definition) {
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(Px(5880 - 480 - 5175));
    grid->setVerticalSpacing(Px(480 - 285));
    const int count = static_cast<int>(definition.questions.size());
    // The boxes are made before the layout is chosen, because both layouts and the tab order below
    // pick them by index. Box n of the definition is Inputs[n - 1].
    for (int i = 0; i < count; ++i) {
        auto* input = new QLineEdit(this);
        input->setObjectName(QStringLiteral("Input%1").arg(i + 1));
        input->setFixedWidth(definition.twoByTwo ? Px(975) : Px(1095));
        input->installEventFilter(this);
        Inputs.append(input);
    }
    // The 2 x 2 layout reads Inputs[0] to Inputs[3], so such a definition needs at least four
    // questions even though their texts are not shown. Boxes 1 and 2 form the upper row, 3 and 4
    // the lower; the stretched outer columns keep them centred.
    if (definition.twoByTwo) {
        auto* label = new QLabel(QStringLiteral("Enter the observed cell frequencies:"), this);
        label->setObjectName(QStringLiteral("Label1"));
        grid->addWidget(label, 0, 0, 1, 3);
        grid->addWidget(Inputs[0], 1, 1);
        grid->addWidget(Inputs[1], 1, 2);
        grid->addWidget(Inputs[2], 2, 1);
        grid->addWidget(Inputs[3], 2, 2);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(3, 1);
    } else {
        for (int i = 0; i < count; ++i) {
            auto* question = new QLabel(QString::fromLatin1(definition.questions[i]), this);
            question->setObjectName(QStringLiteral("Question%1").arg(i + 1));
            question->setMinimumWidth(Px(5175));
            Questions.append(question);
            grid->addWidget(question, i, 0);
            grid->addWidget(Inputs[i], i, 1);
        }
    }
    top->addLayout(grid);
    top->addWidget(Rule(this));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Answer, 1);
    bottom->addWidget(ButtonColumn());
    top->addLayout(bottom);
    // Dialogs with more than three boxes reserve seven lines for the answer, the others four.
    const int lines = definition.questions.size() > 3 ? 7 : 4;
    Answer->setMinimumHeight(fontMetrics().lineSpacing() * lines);
    setMinimumWidth(Px(7365));

    // Tab order: the boxes, then the buttons; one box may come after Exit.
    QList<QWidget*> order;
    // With three boxes and boxAfterExit 2 the order becomes box 1, box 3, Calculate, Clear, Exit,
    // box 2, Help. With 0 no box is skipped, since i + 1 starts at 1.
    for (int i = 0; i < count; ++i)
        if (i + 1 != definition.boxAfterExit) order.append(Inputs[i]);
    order << Command1 << Command2 << Command3;
    if (definition.boxAfterExit) order.append(Inputs[definition.boxAfterExit - 1]);
    order << Command4;
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    if (definition.calculateIsDefault) {
        Command1->setAutoDefault(true);
        Command1->setDefault(true);
    }

    connect(Command1, &QPushButton::clicked, this, &CalcBoxDialog::Calculate);
    connect(Command2, &QPushButton::clicked, this, &CalcBoxDialog::Clear);
}

void CalcBoxDialog::Calculate() {
    BoxTexts boxes;
    for (QLineEdit* input : Inputs)
        boxes.push_back(ToCp1252(input->text()));
    const CalcOutcome outcome = definition_.calculate(boxes);
    // refusedBox counts from 1, so a refusal of box 2 gives Inputs[1]. Zero, the negative grid
    // code and numbers past the last box give no widget, and Apply then leaves the focus alone.
    QWidget* refused = outcome.refusedBox > 0 && outcome.refusedBox <= Inputs.size()
                           ? Inputs[outcome.refusedBox - 1]
                           : nullptr;
    Apply(outcome, refused);
}

void CalcBoxDialog::Clear() {
    for (QLineEdit* input : Inputs)
        input->clear();
    Answer->clear();
    if (!Inputs.isEmpty()) Inputs.front()->setFocus(Qt::OtherFocusReason);
}

// Translates Qt key presses in the boxes into the character codes FilterNumericKey expects.
// Returning false lets the line edit handle the key as usual; returning true drops it. Events
// other than key presses, and those of other widgets, go to the base class.
bool CalcBoxDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* input = qobject_cast<QLineEdit*>(watched);
    if (!input || event->type() != QEvent::KeyPress) return CalcDialogFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    int code = 0;
    if (key->key() == Qt::Key_Backspace) {
        code = 8;
    } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        code = 13;
    } else if (!key->text().isEmpty() && key->text().at(0).unicode() >= 32 &&
               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        code = key->text().at(0).unicode();
        // A character beyond one byte gets a code that matches none of the filter's cases, so it
        // is refused with a beep.
        if (code > 255) code = 0xFFFF;
    } else {
        return false; // movement keys, Delete and shortcuts
    }
    // Enter is used up here, before the filter can turn it into a move to the next box. Were it
    // passed on, the dialog's default button would see it as well and calculate a second time.
    if (code == 13 && definition_.calculateIsDefault) {
        Calculate();
        return true;
    }
    switch (FilterNumericKey(code, ToCp1252(input->text()))) {
    case KeyAction::Accept:
        return false;
    case KeyAction::NextField:
        // Follows the tab order set in the constructor, so Enter in the last box before the
        // buttons moves to Calculate.
        focusNextPrevChild(true);
        return true;
    case KeyAction::Refuse:
        QApplication::beep();
        return true;
    }
    return true;
}

// Grid dialogs.

namespace {

// What sets one grid dialog apart from another before its extra controls are added. The number of
// headers is also the number of data columns.
struct GridShape {
    const char* name;
    int helpContext;
    int rows;
    QStringList headers;
    const char* prompt;
    const char* corner = "Record"; // the header cell above the row numbers
};

GridShape ShapeOf(GridDialogKind kind) {
    switch (kind) {
    case GridDialogKind::Correl:
        return {"Correl", kCalcRegressionHelp, 99, {"IV", "DV"}, "Enter both variables for each record:"};
    // The frequency table has one column for each letter from A to Z, so 26 columns by 100 rows,
    // and no word in its corner.
    case GridDialogKind::Counts1: {
        QStringList letters;
        for (char c = 'A'; c <= 'Z'; ++c)
            letters << QString(QChar(c));
        return {"Counts1", kCalcChiSquareTableHelp, 100, letters, "Enter the observed cell frequencies:", ""};
    }
    case GridDialogKind::Means0:
        return {"Means0", kCalcSampleStatisticsHelp, 99, {"Data"}, "Enter the data for the sample:"};
    case GridDialogKind::Means1:
        return {"Means1",
                kCalcMatchedPairsHelp,
                99,
                {"Var. 1", "Var. 2"},
                "Enter both variables for each record:"};
    case GridDialogKind::Means6:
        return {"Means6",
                kCalcGroupAnovaHelp,
                99,
                {"Mean", "SD", "N"},
                "Enter the mean, unbiased standard deviation, and sample size for each group:",
                "Group"};
    }
    return {"", 0, 0, {}, ""};
}

} // namespace

// Builds the sheet, the floating editor, the controls that belong to one kind, the answer area and
// the tab order. ShapeOf is also called in the initializer list because the base class needs the
// name and help number before the body runs.
CalcGridDialog::CalcGridDialog(GridDialogKind kind, QWidget* parent)
    : CalcDialogFrame(ShapeOf(kind).name, ShapeOf(kind).helpContext, parent), kind_(kind) {
    const GridShape shape = ShapeOf(kind);
    auto* top = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* prompt = new QLabel(QString::fromLatin1(shape.prompt), this);
    prompt->setObjectName(QStringLiteral("Label2"));
    head->addWidget(prompt);
    head->addStretch();
    top->addLayout(head);

    Sheet1 = new QTableWidget(shape.rows, static_cast<int>(shape.headers.size()), this);
    Sheet1->setObjectName(QStringLiteral("Sheet1"));
    Sheet1->setHorizontalHeaderLabels(shape.headers);
    QStringList rowNumbers;
    for (int r = 1; r <= shape.rows; ++r)
        rowNumbers << FromCp1252(Str(r));
    Sheet1->setVerticalHeaderLabels(rowNumbers);
    // Every cell gets an item at once. EditCell gives up on a cell without one, and Clear uses the
    // items without a check, so no cell may be left empty of its item. The change signal is
    // connected further down, after this filling.
    for (int r = 0; r < shape.rows; ++r)
        for (int c = 0; c < Sheet1->columnCount(); ++c)
            Sheet1->setItem(r, c, new QTableWidgetItem);
    Sheet1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    // Cells are never edited in place: the floating editor lies over the
    // cell being typed and its text is stored whenever the user leaves it.
    Sheet1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Sheet1->setSelectionMode(QAbstractItemView::SingleSelection);
    Sheet1->setTabKeyNavigation(true);
    Sheet1->installEventFilter(this);
    Floater = new QLineEdit(Sheet1->viewport());
    Floater->setObjectName(QStringLiteral("Floater"));
    Floater->setFrame(false);
    Floater->hide();
    Floater->installEventFilter(this);
    // A cell filled by other means while the editor lies on it shows there too.
    connect(Sheet1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // The comparison also ends the round trip: when SaveCell writes the editor's text into the
        // item, both are already equal and nothing is set again.
        if (item->row() == CalcGridRow && item->column() == CalcGridCol && item->text() != Floater->text())
            Floater->setText(item->text());
    });
    connect(Sheet1, &QTableWidget::cellClicked, this, [this](int row, int column) {
        // The old cell is stored first, because EditCell overwrites the editor's text and position
        // with those of the clicked cell.
        SaveCell();
        EditCell(row, column);
    });
    // A scroll would leave the editor over another cell: store and hide it
    // until a cell is clicked.
    for (QScrollBar* bar : {Sheet1->verticalScrollBar(), Sheet1->horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (placing_) return;
            SaveCell();
            Floater->hide();
        });
    // The header cell above the row numbers names them.
    if (auto* corner = Sheet1->findChild<QAbstractButton*>()) {
        // The label lies on the table's own corner button and lets mouse clicks through to it.
        CornerLabel = new QLabel(QString::fromLatin1(shape.corner), corner);
        CornerLabel->setObjectName(QStringLiteral("CornerLabel"));
        CornerLabel->setAlignment(Qt::AlignCenter);
        CornerLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* cornerLayout = new QHBoxLayout(corner);
        cornerLayout->setContentsMargins(2, 0, 2, 0);
        cornerLayout->addWidget(CornerLabel);
    }
    for (int c = 0; c < Sheet1->columnCount(); ++c)
        Sheet1->setColumnWidth(c, kind == GridDialogKind::Counts1 ? Px(900) : Px(1200));
    Sheet1->setMinimumHeight(Px(2535));
    // The row numbers' column is wide enough for the corner's word.
    const int cornerWidth =
        Sheet1->horizontalHeader()->fontMetrics().horizontalAdvance(QString::fromLatin1(shape.corner)) + 14;
    Sheet1->verticalHeader()->setMinimumWidth(cornerWidth);
    int width = std::max(Sheet1->verticalHeader()->sizeHint().width(), cornerWidth) + 24;
    for (int c = 0; c < Sheet1->columnCount(); ++c)
        width += Sheet1->columnWidth(c);
    // The 26 frequency columns of 60 pixels need 1560, far more than a dialog should take, so this
    // sheet gets a minimum width of 457 and scrolls sideways. The other sheets are fixed at the
    // width of their few columns.
    if (kind == GridDialogKind::Counts1)
        Sheet1->setMinimumWidth(Px(6855));
    else
        Sheet1->setFixedWidth(width);

    auto* middle = new QHBoxLayout;
    middle->addStretch();
    middle->addWidget(Sheet1);
    auto* side = new QVBoxLayout;
    switch (kind) {
    case GridDialogKind::Correl: {
        // The order must match CorrelationMethod, because Calculate casts the button's index
        // straight to that type.
        const char* methods[] = {"Pearson's", "Spearman's", "Regression"};
        for (int i = 0; i < 3; ++i) {
            auto* button = new QRadioButton(QString::fromLatin1(methods[i]), this);
            button->setObjectName(QStringLiteral("CorrelType%1").arg(i));
            CorrelType.append(button);
            side->addWidget(button);
            connect(button, &QRadioButton::clicked, this, [this, i] { CorrelType_Click(i); });
        }
        // setChecked does not emit clicked, so CorrelType_Click does not run here. It need not:
        // the IV and DV headers and the opening caption are already those of regression.
        CorrelType[2]->setChecked(true);
        break;
    }
    case GridDialogKind::Counts1: {
        UseYates = new QCheckBox(this);
        UseYates->setObjectName(QStringLiteral("UseYates"));
        auto* label = new QLabel(QStringLiteral("Yate's correction:"), this);
        label->setObjectName(QStringLiteral("Yates"));
        head->addWidget(label);
        head->addWidget(UseYates);
        break;
    }
    case GridDialogKind::Means0: {
        auto* label = new QLabel(QStringLiteral("Population Size:"), this);
        label->setObjectName(QStringLiteral("Label4"));
        Population = new QLineEdit(this);
        Population->setObjectName(QStringLiteral("Population"));
        Population->setFixedWidth(Px(1005));
        side->addWidget(label);
        side->addWidget(Population);
        break;
    }
    default:
        break;
    }
    side->addStretch();
    middle->addLayout(side);
    middle->addStretch();
    top->addLayout(middle);
    top->addWidget(Rule(this));

    auto* bottom = new QHBoxLayout;
    if (kind == GridDialogKind::Means6) {
        // The analysis of variance shows a table of six columns in place of the answer label. It
        // stays hidden until a calculation succeeds.
        Answer->hide();
        Grid1 = new QTableWidget(0, 6, this);
        Grid1->setObjectName(QStringLiteral("Grid1"));
        Grid1->horizontalHeader()->hide();
        Grid1->verticalHeader()->hide();
        Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
        Grid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
        Grid1->setMinimumSize(Px(5655), Px(1815));
        for (int c = 0; c < 6; ++c)
            Grid1->setColumnWidth(c, (Px(5655) - 10) / 6 - 1);
        Grid1->hide();
        bottom->addWidget(Grid1, 1);
        // The results grid keeps its place while it is hidden.
        QSizePolicy keep = Grid1->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        Grid1->setSizePolicy(keep);
    } else {
        Answer->setMinimumHeight(fontMetrics().lineSpacing() * 9);
        bottom->addWidget(Answer, 1);
    }
    bottom->addWidget(ButtonColumn());
    top->addLayout(bottom);
    setMinimumWidth(kind == GridDialogKind::Means6 ? Px(7515) : Px(7320));

    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    // Only the chi-square dialog has this check box; it comes between Exit and Help.
    if (UseYates) {
        setTabOrder(Command3, UseYates);
        setTabOrder(UseYates, Command4);
    } else {
        setTabOrder(Command3, Command4);
    }
    setTabOrder(Command4, Sheet1);

    connect(Command1, &QPushButton::clicked, this, &CalcGridDialog::Calculate);
    connect(Command2, &QPushButton::clicked, this, &CalcGridDialog::Clear);
    EditCell(0, 0);
}

// Opens the floating editor on a cell. It does not store the text of the cell left behind, so
// callers run SaveCell first or, like Clear, empty the editor. A position without an item is
// ignored.
void CalcGridDialog::EditCell(int row, int column) {
    QTableWidgetItem* item = Sheet1->item(row, column);
    if (!item) return;
    // Bringing the cell into view must not store or hide the editor.
    placing_ = true;
    Sheet1->setCurrentCell(row, column);
    Sheet1->scrollToItem(item);
    placing_ = false;
    CalcGridRow = row;
    CalcGridCol = column;
    // Taken after the scroll, since visualItemRect gives the cell's present place in the viewport,
    // which is also the editor's parent.
    Floater->setGeometry(Sheet1->visualItemRect(item));
    Floater->setText(item->text());
    Floater->show();
    Floater->raise();
    Floater->setFocus(Qt::OtherFocusReason);
}

// Goes to the next cell in reading order. In a sheet of two columns, row 0 column 1 gives column
// 2, which is past the end, so the editor opens on row 1 column 0. On the last row the row stays,
// and the move wraps to that row's first column.
void CalcGridDialog::MoveOn() {
    SaveCell();
    int row = CalcGridRow;
    int column = Sheet1->currentColumn() + 1;
    if (column >= Sheet1->columnCount()) {
        column = 0;
        if (row + 1 < Sheet1->rowCount()) ++row;
    } else {
        row = Sheet1->currentRow();
    }
    Sheet1->setFocus(Qt::OtherFocusReason);
    EditCell(row, column);
}

// May be called at any time and more than once: an unchanged text is not written, so no change
// signal follows. It also works while the editor is hidden, as the editor still holds the text of
// its last cell.
void CalcGridDialog::SaveCell() {
    // The cell the editor was opened on, wherever the grid's current cell is.
    if (QTableWidgetItem* item = Sheet1->item(CalcGridRow, CalcGridCol))
        if (item->text() != Floater->text()) item->setText(Floater->text());
}

// Returns every row and column of the sheet, blank cells as empty strings. The editor is stored
// first so that a number still being typed takes part in the calculation.
GridCells CalcGridDialog::Cells() {
    SaveCell();
    GridCells cells(Sheet1->rowCount());
    for (int r = 0; r < Sheet1->rowCount(); ++r)
        for (int c = 0; c < Sheet1->columnCount(); ++c) {
            const QTableWidgetItem* item = Sheet1->item(r, c);
            cells[r].push_back(item ? ToCp1252(item->text()) : std::string());
        }
    return cells;
}

void CalcGridDialog::Calculate() {
    const GridCells cells = Cells();
    CalcOutcome outcome;
    switch (kind_) {
    case GridDialogKind::Correl: {
        // Regression is the fallback if no button is checked.
        int method = 2;
        for (int i = 0; i < CorrelType.size(); ++i)
            if (CorrelType[i]->isChecked()) method = i;
        outcome = CalculateCorrelation(cells, static_cast<CorrelationMethod>(method));
        break;
    }
    case GridDialogKind::Counts1:
        outcome = CalculateChiSquareTable(cells, UseYates->isChecked());
        break;
    case GridDialogKind::Means0:
        outcome = CalculateSampleStatistics(cells, ToCp1252(Population->text()));
        break;
    case GridDialogKind::Means1:
        outcome = CalculateMatchedPairs(cells);
        break;
    case GridDialogKind::Means6:
        outcome = CalculateGroupAnova(cells);
        // A refusal leaves the results of the previous calculation on show. On success the row
        // count follows the outcome, and each of its rows must hold six cells, because they are
        // read by index without a check.
        if (!outcome.Refused()) {
            Grid1->clearContents();
            Grid1->setRowCount(static_cast<int>(outcome.table.size()));
            for (int r = 0; r < Grid1->rowCount(); ++r)
                for (int c = 0; c < 6; ++c) {
                    auto* item = new QTableWidgetItem(FromCp1252(outcome.table[r][c]));
                    if (c > 0) item->setTextAlignment(Qt::AlignCenter);
                    Grid1->setItem(r, c, item);
                }
            // Every label and figure shows whole.
            Grid1->resizeColumnsToContents();
            Grid1->show();
        }
        break;
    }
    // The grid is the target for any refusal here; the outcome's box number is not used to pick a
    // cell or the population box.
    Apply(outcome, Sheet1);
}

// Empties the data, the results and the population box and starts again at the first cell. The
// chosen correlation method and the Yates check box keep their state.
void CalcGridDialog::Clear() {
    // Every data row is emptied, so no earlier value comes back into a later
    // analysis.
    for (int r = 0; r < Sheet1->rowCount(); ++r)
        for (int c = 0; c < Sheet1->columnCount(); ++c)
            Sheet1->item(r, c)->setText(QString());
    // Must come before the focus changes below: a focus loss stores the editor's text, and an old
    // number would return to the emptied cell.
    Floater->clear();
    Answer->clear();
    if (Population) Population->clear();
    if (Grid1) {
        Grid1->clearContents();
        Grid1->hide();
    }
    Sheet1->setFocus(Qt::OtherFocusReason);
    EditCell(0, 0);
}

// Fits the column headers and the window caption to the chosen method; nothing is recalculated,
// and the data and the last answer stay. An index without a button is ignored.
void CalcGridDialog::CorrelType_Click(int index) {
    if (index < 0 || index >= CorrelType.size()) return;
    CorrelType[index]->setChecked(true);
    const bool regression = index == 2;
    Sheet1->setHorizontalHeaderLabels(regression ? QStringList{"IV", "DV"} : QStringList{"Var. 1", "Var. 2"});
    const char* captions[] = {"Pearson's product-moment correlation", "Spearman's rho correlation",
                              "Linear regression"};
    setWindowTitle(QString::fromLatin1(captions[index]));
}

// Catching Tab here, before Qt uses it to move the focus, keeps the user inside the sheet from
// cell to cell. Shift+Tab arrives as a different key, Key_Backtab, and is not caught.
bool CalcGridDialog::eventFilter(QObject* watched, QEvent* event) {
    // Tab or Enter in the editor, or on the grid itself, stores the cell and
    // moves on.
    if ((watched == Sheet1 || watched == Floater) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            MoveOn();
            return true;
        }
    }
    // Covers leaving the editor by other ways, such as a click on a button. The event still goes
    // on to the base class, so the editor handles its focus loss normally.
    if (watched == Floater && event->type() == QEvent::FocusOut) SaveCell();
    return CalcDialogFrame::eventFilter(watched, event);
}
