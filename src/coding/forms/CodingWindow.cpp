/*
 * Leads the user through the three steps of a coding: trimming the word list, choosing words for
 * categories, and refining the categories against the records. Buttons and grid clicks become
 * calls on the session, after which LoadWordList or ReloadCategories rebuilds the grid, because
 * its rows may have changed. The step in step_ decides what the shared buttons do, and a nonzero
 * dragCommand_ means that a join, net or move waits for a category to be dragged onto another.
 * Forming the categories runs on a worker, during which the grid is detached and the controls are
 * off. The window closes through done(), after Outcome has told the caller how the coding ended.
 */
#include "coding/forms/CodingWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Encoding.h"
#include "base/HelpTopics.h"
#include "base/Platform.h"
#include "coding/CodedOutput.h"
#include "coding/forms/CodingGridModel.h"
#include "forms/TaskRunner.h"
#include "forms/WindowHelp.h"

namespace {

QString Q(const std::string& bytes) {
    return QString::fromStdString(Cp1252ToUtf8(bytes));
}

QPushButton* Button(const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text));
    b->setObjectName(QString::fromLatin1(name));
    // In a QDialog an auto-default button is pressed by Enter. The line edits use Enter to confirm
    // a percent or a record number, so that must not set off a button as well.
    b->setAutoDefault(false);
    return b;
}

QFrame* Panel(const char* name) {
    auto* f = new QFrame;
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

} // namespace

CodingWindow::CodingWindow(CodingSession& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("OECoding"));
    setWindowTitle(QStringLiteral("Open-Ended Response Coding"));
    // With CustomizeWindowHint the title bar gets just what is listed, so there is no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    // The model must exist before BuildControls, which hands it to Grid1.
    model_ = new CodingGridModel(session_, this);
    // OEArrow is a character code. 0 stands for 120, the letter "x"; 232 becomes the Unicode check
    // mark; another value, such as 43 for "+", is taken as a Windows-1252 character.
    const int arrow = session_.Setup().OEArrow == 0 ? 120 : session_.Setup().OEArrow;
    // The symbol font's check mark is the Unicode one here.
    model_->SetCheckCharacter(arrow == 232 ? QString(QChar(0x2713))
                                           : Q(std::string(1, static_cast<char>(arrow))));
    BuildControls();
    SelectPanel->hide();
    if (session_.Continued()) {
        CurrentStep[2]->setEnabled(true);
        CurrentStep[2]->setChecked(true);
        // setChecked does not raise the group's idClicked signal, so the step's handler is called
        // by hand, here and for the first step below.
        CurrentStep_Click(2);
    } else {
        MinPct->setText(Q(session_.MinimumPercentText()));
        LoadWordList();
        InfoPanel->setText(Q(session_.InfoText()));
        CurrentStep[0]->setChecked(true);
        CurrentStep_Click(0);
        // Record 0 lies before the first one, so the forward step of NextButton_Click starts its
        // search at the beginning.
        session_.CurrentRecord = 0;
        NextButton_Click();
    }
    LabelLastRecord->setText(QString::number(session_.RecordCount()));
}

void CodingWindow::BuildControls() {
    resize(780, 580);
    auto* top = new QHBoxLayout;

    auto* steps = new QGroupBox;
    steps->setObjectName(QStringLiteral("LeftPanel"));
    auto* stepLayout = new QVBoxLayout(steps);
    const char* stepTexts[3] = {"Step 1 - Examine Words", "Step 2 - Select Words for Categories",
                                "Step 3 - Final Coding"};
    auto* stepGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        CurrentStep[i] = new QRadioButton(QString::fromLatin1(stepTexts[i]));
        CurrentStep[i]->setObjectName(QStringLiteral("CurrentStep%1").arg(i));
        stepGroup->addButton(CurrentStep[i], i);
        stepLayout->addWidget(CurrentStep[i]);
    }
    // idClicked answers to clicks, not to setChecked, so code that changes the step must call
    // CurrentStep_Click itself.
    connect(stepGroup, &QButtonGroup::idClicked, this, [this](int id) { CurrentStep_Click(id); });
    top->addWidget(steps);

    Panel2 = Panel("Panel2");
    auto* p2 = new QHBoxLayout(Panel2);
    auto* sortFrame = new QGroupBox(QStringLiteral("Type of Sort"));
    sortFrame->setObjectName(QStringLiteral("TypeOfSortFrame"));
    auto* sortLayout = new QVBoxLayout(sortFrame);
    auto* sortGroup = new QButtonGroup(this);
    const char* sortTexts[2] = {"Alphabetic", "Frequency"};
    for (int i = 0; i < 2; ++i) {
        TypeOfSort[i] = new QRadioButton(QString::fromLatin1(sortTexts[i]));
        TypeOfSort[i]->setObjectName(QStringLiteral("TypeOfSort%1").arg(i));
        sortGroup->addButton(TypeOfSort[i], i);
        sortLayout->addWidget(TypeOfSort[i]);
    }
    TypeOfSort[1]->setChecked(true);
    connect(sortGroup, &QButtonGroup::idClicked, this, [this](int id) { TypeOfSort_Click(id); });
    p2->addWidget(sortFrame);
    auto* pctLayout = new QVBoxLayout;
    auto* pctLabel = new QLabel(QStringLiteral("Minimum Percent"));
    pctLabel->setObjectName(QStringLiteral("MinPctLabel"));
    MinPct = new QLineEdit;
    MinPct->setObjectName(QStringLiteral("MinPct"));
    MinPct->setMaximumWidth(70);
    // From here on eventFilter can be called although Grid1 is not built yet, which is why it
    // tests Grid1 before anything else.
    MinPct->installEventFilter(this);
    connect(MinPct, &QLineEdit::returnPressed, this, [this] { ChangeMinPct(); });
    DisplayedWordsLabel = new QLabel(QStringLiteral("(12 words)"));
    DisplayedWordsLabel->setObjectName(QStringLiteral("DisplayedWordsLabel"));
    pctLayout->addWidget(pctLabel);
    pctLayout->addWidget(MinPct);
    pctLayout->addWidget(DisplayedWordsLabel);
    p2->addLayout(pctLayout);
    QuitButton = Button("QuitButton", "Quit");
    connect(QuitButton, &QPushButton::clicked, this, [this] { QuitButton_Click(); });
    p2->addWidget(QuitButton);
    top->addWidget(Panel2, 1);

    Panel3 = Panel("Panel3");
    auto* p3 = new QGridLayout(Panel3);
    CancelChangesButton = Button("CancelChangesButton", "Cancel Changes");
    InsertCatButton = Button("InsertCatButton", "Insert Category");
    DeleteCatButton = Button("DeleteCatButton", "Delete Category");
    StopButton = Button("StopButton", "Stop For Now");
    AnalyzeButton = Button("AnalyzeButton", "Analyze");
    p3->addWidget(CancelChangesButton, 0, 0);
    p3->addWidget(InsertCatButton, 0, 1);
    p3->addWidget(DeleteCatButton, 0, 2);
    p3->addWidget(StopButton, 1, 0);
    p3->addWidget(AnalyzeButton, 1, 1);
    connect(CancelChangesButton, &QPushButton::clicked, this, [this] { CancelChangesButton_Click(); });
    connect(InsertCatButton, &QPushButton::clicked, this, [this] { InsertCatButton_Click(); });
    connect(DeleteCatButton, &QPushButton::clicked, this, [this] { DeleteCatButton_Click(); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButton_Click(); });
    connect(AnalyzeButton, &QPushButton::clicked, this, [this] { AnalyzeButton_Click(); });
    SelectPanel = Panel("SelectPanel");
    auto* sp = new QHBoxLayout(SelectPanel);
    SelectLabel = new QLabel(QStringLiteral("X"));
    SelectLabel->setObjectName(QStringLiteral("SelectLabel"));
    QFont bold = SelectLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    SelectLabel->setFont(bold);
    SelectLabel->setAlignment(Qt::AlignCenter);
    SelectCancel = Button("SelectCancel", "Cancel");
    connect(SelectCancel, &QPushButton::clicked, this, [this] { SelectCancel_Click(); });
    sp->addWidget(SelectLabel, 1);
    sp->addWidget(SelectCancel);
    p3->addWidget(SelectPanel, 2, 0, 1, 3);
    top->addWidget(Panel3, 1);

    auto* left = new QVBoxLayout;
    Instructions = new QLabel;
    Instructions->setObjectName(QStringLiteral("Instructions"));
    Instructions->setAlignment(Qt::AlignCenter);
    left->addWidget(Instructions);
    Grid1 = new QTableView;
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setModel(model_);
    Grid1->setShowGrid(false);
    // The table's own selection is switched off, since the model's highlights mark the chosen
    // rows.
    Grid1->setSelectionMode(QAbstractItemView::NoSelection);
    Grid1->setEditTriggers(QAbstractItemView::DoubleClicked);
    Grid1->verticalHeader()->hide();
    Grid1->verticalHeader()->setDefaultSectionSize(Grid1->fontMetrics().height() + 4);
    Grid1->horizontalHeader()->setSectionsMovable(false);
    Grid1->setMinimumWidth(320);
    // The viewport receives the grid's mouse events and the table itself its key events, so the
    // filter goes on both.
    Grid1->viewport()->installEventFilter(this);
    // The drag label is a child of the window and in no layout, so it can be moved freely over the
    // grid and beyond its edges.
    DragImage = new QLabel(this);
    DragImage->setObjectName(QStringLiteral("DragImage"));
    DragImage->setFrameShape(QFrame::Box);
    DragImage->setAutoFillBackground(true);
    DragImage->setBackgroundRole(QPalette::Base);
    // Mouse events pass through the label to what lies below, so it cannot get between the pointer
    // and the grid.
    DragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    DragImage->hide();
    scrollTimer_ = new QTimer(this);
    scrollTimer_->setInterval(120);
    connect(scrollTimer_, &QTimer::timeout, this, &CodingWindow::AutoScroll);
    Grid1->installEventFilter(this);
    connect(Grid1, &QTableView::clicked, this, [this](const QModelIndex& index) { GridClicked(index); });
    left->addWidget(Grid1, 1);
    ButtonPanel = Panel("ButtonPanel");
    auto* bp = new QHBoxLayout(ButtonPanel);
    PreviousButton = Button("PreviousButton", "Previous");
    NextButton = Button("NextButton", "Next");
    Button1 = Button("Button1", "Join");
    Button2 = Button("Button2", "Delete");
    Button3 = Button("Button3", "Exclusion");
    HelpButton = Button("HelpButton", "Help");
    for (QPushButton* b : {PreviousButton, NextButton, Button1, Button2, Button3, HelpButton})
        bp->addWidget(b);
    connect(PreviousButton, &QPushButton::clicked, this, [this] { PreviousButton_Click(); });
    connect(NextButton, &QPushButton::clicked, this, [this] { NextButton_Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1_Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2_Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3_Click(); });
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(kCoderHelp); });
    SetWindowHelp(this, kCoderHelp);
    left->addWidget(ButtonPanel);

    auto* right = new QVBoxLayout;
    ContextPanel = Panel("ContextPanel");
    auto* cp = new QHBoxLayout(ContextPanel);
    CurrentRecordLabel = new QLineEdit;
    CurrentRecordLabel->setObjectName(QStringLiteral("CurrentRecordLabel"));
    CurrentRecordLabel->setMaximumWidth(70);
    connect(CurrentRecordLabel, &QLineEdit::returnPressed, this, [this] { GoToTypedRecord(); });
    auto* contextLabel = new QLabel(QStringLiteral("Context"));
    contextLabel->setObjectName(QStringLiteral("Label2"));
    LabelLastRecord = new QLabel;
    LabelLastRecord->setObjectName(QStringLiteral("LabelLastRecord"));
    cp->addWidget(CurrentRecordLabel);
    cp->addWidget(contextLabel, 1, Qt::AlignCenter);
    cp->addWidget(LabelLastRecord);
    right->addWidget(ContextPanel);
    Context = new QTextEdit;
    Context->setObjectName(QStringLiteral("Context"));
    Context->setReadOnly(true);
    right->addWidget(Context, 1);
    InfoPanel = new QLabel;
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    InfoPanel->setFrameShape(QFrame::StyledPanel);
    right->addWidget(InfoPanel);

    auto* body = new QHBoxLayout;
    body->addLayout(left, 3);
    body->addLayout(right, 2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(body, 1);
}

// Rebuilds the grid from the words the session now holds; nothing is read from disk. The model is
// reset first because the resize modes need the sections to exist, and column 2 is there in the
// word view alone. The reset also clears the highlights, whose row numbers would no longer fit a
// changed list.
void CodingWindow::LoadWordList() {
    model_->ShowWords();
    DisplayedWordsLabel->setText(Q(session_.DisplayedWordsText()));
    Grid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Grid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Grid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
}

// Switches the grid to the categories, or rebuilds it after they changed, with a narrow column 0
// for the check marks. The marks are fetched after the reset, so column 0 has to be painted again
// at the end.
void CodingWindow::ReloadCategories() {
    model_->ShowCategories();
    Grid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    Grid1->setColumnWidth(0, 24);
    Grid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    session_.DisplayCheckMarks();
    model_->RefreshChecks();
}

void CodingWindow::CurrentStep_Click(int index) {
    static const char* instructions[3] = {"Select words to join or to add to the exclusion list",
                                          "Select words to use in the final coding",
                                          "Refine response categories and verify coding"};
    // The step being left is kept, as it decides below whether the categories have still to be
    // formed.
    const int before = step_;
    step_ = index;
    Instructions->setText(QString::fromLatin1(instructions[index]));
    Panel2->setVisible(index != 2);
    Panel3->setVisible(index == 2);
    ButtonPanel->setVisible(index != 1);
    ContextPanel->setVisible(index != 1);
    Context->setVisible(index != 1);
    InfoPanel->setVisible(index == 0);
    if (index == 0) {
        Button2->setText(QStringLiteral("Delete"));
        Button3->setText(QStringLiteral("Exclusion"));
        // The third step opens from the second one alone, because the words highlighted there
        // become the categories.
        CurrentStep[2]->setEnabled(false);
    } else if (index == 1) {
        CurrentStep[2]->setEnabled(true);
    } else {
        Button2->setText(QStringLiteral("Net"));
        Button3->setText(QStringLiteral("Move"));
        // There is no way back from the third step; the buttons come on again just when forming
        // the categories was stopped.
        for (QRadioButton* b : CurrentStep)
            b->setEnabled(false);
        // The highlighted words are read here, before anything resets the model. When the
        // categories exist already, as they may in a continued coding, they are shown at once.
        if (!session_.CategoriesFormed() && before != 2) {
            Context->setPlainText(QStringLiteral("Wait..."));
            FormCategoriesOnWorker(model_->HighlightedRows());
            return; // shown when they are formed
        }
        ShowFormedCategories();
    }
    // Each step starts without highlights, so words marked for joining or exclusion in the first
    // step do not turn into categories in the second.
    model_->ClearHighlights();
}

CodingWindow::~CodingWindow() = default;

bool CodingWindow::Busy() const {
    return runner_ && runner_->Running();
}

// Starts the forming of categories and returns at once; the second lambda finishes the step when
// the worker has ended. The rows are copied into the first lambda, since the caller's vector is
// gone by the time the worker uses it.
void CodingWindow::FormCategoriesOnWorker(const std::vector<int>& rows) {
    if (!runner_) runner_ = std::make_unique<TaskRunner>();
    // Nothing reads the session while the worker changes it: the grid is
    // emptied and the controls are off until the end.
    model_->Detach();
    // Both lambdas share ownership of the result, because this function has returned before it is
    // written and read.
    auto result = std::make_shared<FileResult>();
    CodingSession* session = &session_;
    runner_->Start(
        [session, rows, result](TaskControl& control) { *result = session->FormCategories(rows, &control); },
        [this, result](const TaskResult& end) {
            if (end.End == TaskEnd::Stopped) {
                // Back at step 2 with the session as it was.
                model_->ShowWords();
                for (QRadioButton* b : CurrentStep)
                    b->setEnabled(true);
                CurrentStep[1]->setChecked(true);
                Context->clear();
                CurrentStep_Click(1);
                return;
            }
            // Two kinds of error arrive here: the task itself failed, or it ran through and
            // FormCategories returned an error. At most one message is shown, and the window then
            // goes on to the categories the session holds.
            if (end.End == TaskEnd::Failed)
                ShowMessageBox(end.Message, "Error", kStyleError);
            else if (!*result)
                ShowMessageBox(result->Message, "Error", kStyleError);
            ShowFormedCategories();
            model_->ClearHighlights();
        });
    std::vector<QWidget*> controls;
    // Direct children are enough, as disabling a widget disables what is inside it. It also leaves
    // the inner widgets' own settings alone, so a step button that was switched off for itself
    // stays off when its panel comes on again.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->parentWidget() == this) controls.push_back(w);
    runner_->DisableWhileRunning(controls);
    runner_->ShowProgress(this, windowTitle());
}

void CodingWindow::ShowFormedCategories() {
    ReloadCategories();
    session_.CurrentRecord = 0;
    NextButton_Click();
}

// Moves to another record in the given direction, 1 for forward and -1 for back, and shows it.
// Whether a category is highlighted is noted in categorySelected_, which can be true in the third
// step alone; GoToTypedRecord uses the same field.
void CodingWindow::FillContext(int direction) {
    const std::vector<int> rows = model_->HighlightedRows();
    categorySelected_ = step_ == 2 && !rows.empty();
    ShowRecord(session_.FillContext(direction, step_ == 2, rows, categorySelected_));
}

void CodingWindow::NextButton_Click() {
    FillContext(1);
}

void CodingWindow::PreviousButton_Click() {
    FillContext(-1);
}

void CodingWindow::GoToTypedRecord() {
    std::vector<TextSpan> spans;
    // When the session refuses the typed number, the record on display and the text in the field
    // stay as they are.
    if (!session_.GoToRecord(CurrentRecordLabel->text().toStdString(), step_ == 2, model_->HighlightedRows(),
                             categorySelected_, spans))
        return;
    ShowRecord(spans);
}

// Shows the session's current record with the given spans in bold red. A record number outside 1
// to RecordCount empties the text, and 0 leaves the number field blank as well.
void CodingWindow::ShowRecord(const std::vector<TextSpan>& spans) {
    const int record = session_.CurrentRecord;
    CurrentRecordLabel->setText(record > 0 ? QString::number(record) : QString());
    if (record < 1 || record > session_.RecordCount()) {
        Context->clear();
        return;
    }
    Context->setPlainText(Q(session_.Verbatim(record)));
    QTextCharFormat found;
    found.setFontWeight(QFont::Bold);
    found.setForeground(QColor(192, 0, 0));
    for (const TextSpan& span : spans) {
        QTextCursor cursor(Context->document());
        // The first setPosition places the cursor and the second, with KeepAnchor, selects up to
        // the end. A span with Start 4 and Length 3 selects from position 4 to 7, which is
        // characters 4, 5 and 6 counted from 0.
        cursor.setPosition(static_cast<int>(span.Start));
        cursor.setPosition(static_cast<int>(span.Start + span.Length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(found);
    }
    // The marks belong to the record on display, so column 0 is painted again with each record.
    if (step_ == 2) model_->RefreshChecks();
}

// A click in the mark column of the third step changes the record's check mark; elsewhere it
// toggles the row's highlight. While a category command waits, clicks belong to the drag and are
// ignored here.
void CodingWindow::GridClicked(const QModelIndex& index) {
    if (!index.isValid() || dragCommand_ != 0) return;
    const int row = index.row() + 1;
    if (step_ == 2 && index.column() == 0) {
        model_->ToggleCheck(row);
        return;
    }
    model_->ToggleHighlight(row);
}

// Joins the highlighted words, or in the third step starts the wait for two categories to join.
// After a refusal the grid is not reloaded, so the highlights remain and can be corrected.
void CodingWindow::Button1_Click() {
    if (step_ == 2) {
        WaitForDrop(1);
        return;
    }
    if (!session_.JoinWords(model_->HighlightedRows())) {
        QApplication::beep();
        return;
    }
    LoadWordList();
}

void CodingWindow::Button2_Click() {
    if (step_ == 2) {
        WaitForDrop(2);
        return;
    }
    session_.DeleteWords(model_->HighlightedRows());
    LoadWordList();
}

void CodingWindow::Button3_Click() {
    if (step_ == 2) {
        WaitForDrop(3);
        return;
    }
    if (!session_.ExcludeWords(model_->HighlightedRows())) {
        QApplication::beep();
        return;
    }
    LoadWordList();
}

// Starts a category command: 1 joins, 2 nets, 3 moves. The number selects the text here, the
// action in DropCategory and the button in SelectCancel_Click, so the three must agree. The
// command buttons are off until EndWaiting, which keeps a second command from starting in between.
void CodingWindow::WaitForDrop(int command) {
    // What the record on display was given by check marks is kept first.
    session_.CommitChecks();
    static const char* texts[4] = {"", "Join Categories", "Net Categories", "Move a Category"};
    dragCommand_ = command;
    dragRow_ = 0;
    SelectLabel->setText(QString::fromLatin1(texts[command]));
    SelectPanel->show();
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setEnabled(false);
}

void CodingWindow::EndWaiting() {
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setEnabled(true);
    SelectPanel->hide();
    dragCommand_ = 0;
    EndDrag();
}

void CodingWindow::SelectCancel_Click() {
    // The command is read first because EndWaiting sets it to 0. The focus comes last because a
    // disabled button cannot take it.
    const int command = dragCommand_;
    EndWaiting();
    QPushButton* buttons[4] = {nullptr, Button1, Button2, Button3};
    if (command >= 1 && command <= 3) buttons[command]->setFocus();
}

// Takes a point in viewport coordinates, which during a drag may lie outside the viewport. The
// label is the window's child, so the point is mapped to the window, and the offset keeps the
// label beside the pointer.
void CodingWindow::DragMove(QPoint at) {
    DragImage->move(Grid1->viewport()->mapTo(this, at) + QPoint(12, 8));
    // Above the rows or below them the grid scrolls towards the pointer.
    const QRect area = Grid1->viewport()->rect();
    // In a viewport 200 pixels high the rows of pixels run from 0 to 199: y = -3 gives -1 for up,
    // y = 200 gives 1 for down, and y = 199 gives 0.
    const int step = at.y() < area.top() ? -1 : at.y() > area.bottom() ? 1 : 0;
    if (step != 0 && scrollStep_ == 0) {
        // Set before the call, as AutoScroll does nothing while the step is 0. The grid thus
        // scrolls once as the pointer leaves it and then at each tick of the timer; further moves
        // outside do not restart the timer.
        scrollStep_ = step;
        AutoScroll();
        scrollTimer_->start();
    } else if (step == 0) {
        scrollStep_ = 0;
        scrollTimer_->stop();
    }
    // Covers a pointer that jumps from above the grid to below it without a move event inside: the
    // timer runs on in the new direction.
    scrollStep_ = step;
}

// Scrolls by one step towards the pointer, and stops the timer when no row is being dragged or the
// pointer is back inside. The scroll bar keeps its value within its range, so nothing more happens
// at either end of the list.
void CodingWindow::AutoScroll() {
    QScrollBar* bar = Grid1->verticalScrollBar();
    if (scrollStep_ == 0 || dragRow_ < 1) {
        scrollTimer_->stop();
        return;
    }
    bar->setValue(bar->value() + scrollStep_ * bar->singleStep());
}

// Ends one drag but leaves dragCommand_ alone, so after a drop outside the rows the user can press
// on a category again. EndWaiting ends the command too.
void CodingWindow::EndDrag() {
    dragRow_ = 0;
    scrollStep_ = 0;
    scrollTimer_->stop();
    DragImage->hide();
}

// Carries out the waiting command on two rows counted from 1. The command is over when the session
// accepts it; the grid is then rebuilt, because the categories may have changed in number or
// order.
void CodingWindow::DropCategory(int dragRow, int dropRow) {
    if (dragCommand_ == 0 || dropRow < 1 || dropRow > session_.CategoryCount()) return;
    bool done = false;
    switch (dragCommand_) {
    case 1:
        done = session_.JoinCategories(dragRow, dropRow);
        break;
    case 2:
        done = session_.NetCategories(dragRow, dropRow);
        break;
    default:
        done = session_.MoveCategory(dragRow, dropRow);
        break;
    }
    if (!done) {
        // Refused (its own row): the command keeps waiting.
        QApplication::beep();
        return;
    }
    EndWaiting();
    ReloadCategories();
}

// Gives the one highlighted category in row, or shows the message and returns false when none or
// several are highlighted. The rows are read before the highlights are cleared, which happens in
// both cases; row is left unchanged on false.
bool CodingWindow::SingleSelectedCategory(int& row, const char* message) {
    const std::vector<int> rows = model_->HighlightedRows();
    model_->ClearHighlights();
    if (rows.size() != 1) {
        ShowMessageBox(message, "Error", kStyleError);
        return false;
    }
    row = rows.front();
    return true;
}

void CodingWindow::InsertCatButton_Click() {
    int row = 0;
    if (!SingleSelectedCategory(row, "You must first select a category. A new category will be inserted "
                                     "ahead of the selected category."))
        return;
    // Check marks are held by row number, so they are stored before the new category shifts the
    // rows below it.
    session_.CommitChecks();
    std::string message;
    if (!session_.InsertCategory(row, message)) {
        // A refusal without a message passes silently, and the grid stays as it is.
        if (!message.empty()) ShowMessageBox(message, "Error", kStyleError);
        return;
    }
    ReloadCategories();
}

void CodingWindow::DeleteCatButton_Click() {
    int row = 0;
    if (!SingleSelectedCategory(row, "You must first select the category to be deleted.")) return;
    // As with inserting, the marks are stored while their row numbers still fit the categories.
    session_.CommitChecks();
    session_.DeleteCategory(row);
    ReloadCategories();
}

void CodingWindow::CancelChangesButton_Click() {
    if (ShowMessage("Do you want to cancel the changes you made this session?", "Cancel Changes",
                    kStyleYesNo) != kAnswerYes)
        return;
    // Back to the coding files, in a new coding as in a continued one: they
    // hold the categories as they were formed or last kept.
    if (FileResult r = session_.ReadInfo(); !r) {
        ShowMessageBox(r.Message, "Error", kStyleError);
        return;
    }
    // Both the categories and the marks may differ after reading, so the grid is rebuilt before
    // the records start again from the first.
    ReloadCategories();
    session_.CurrentRecord = 0;
    NextButton_Click();
}

// Closes without CommitChecks or WriteInfo, unlike the other two ways out. The button sits on
// Panel2, which is hidden in the third step.
void CodingWindow::QuitButton_Click() {
    session_.Outcome = CodingOutcome::Quit;
    done(QDialog::Accepted);
}

void CodingWindow::StopButton_Click() {
    session_.CommitChecks();
    // When the files cannot be written the window stays open with the session intact, so the user
    // can try again.
    if (FileResult r = session_.WriteInfo(); !r) {
        ShowMessageBox(r.Message, "Error", kStyleError);
        return;
    }
    session_.Outcome = CodingOutcome::StopForNow;
    done(QDialog::Accepted);
}

void CodingWindow::AnalyzeButton_Click() {
    session_.CommitChecks();
    if (FileResult r = session_.WriteInfo(); !r) {
        ShowMessageBox(r.Message, "Error", kStyleError);
        return;
    }
    // A file name is asked for with this setting alone. The coding files are written by now, so
    // cancelling the question or giving a refused name does not undo that; it just keeps the
    // window open with Outcome not yet set.
    if (session_.Options().VerbatimFileHandling == 1) {
        std::string chosen;
        // When AskCodedFileName is set, it supplies the name in place of the file dialog. Either
        // way an empty name means cancelled.
        if (AskCodedFileName) {
            chosen = AskCodedFileName();
        } else {
            chosen = Utf8ToCp1252(QFileDialog::getSaveFileName(this, QStringLiteral("Save Coded File As"),
                                                               Q(session_.Setup().ProjectPath),
                                                               QStringLiteral("Codebook Files (*.cod)"))
                                      .toStdString());
        }
        if (chosen.empty()) return; // cancelled: the coder stays open
        std::string base;
        std::string message;
        if (!ChosenCodedFileBase(chosen, session_.Setup().StudyPath, base, message)) {
            ShowMessageBox(message, "Error", kStyleError);
            return;
        }
        session_.ChosenFileBase = base;
    }
    session_.Outcome = CodingOutcome::Analyze;
    done(QDialog::Accepted);
}

// Hands the typed percent to the session and shows the list anew. Checking Frequency here changes
// the button alone, as setChecked does not lead to TypeOfSort_Click.
void CodingWindow::ChangeMinPct() {
    session_.ChangeMinimumPercent(MinPct->text().toStdString());
    TypeOfSort[1]->setChecked(true);
    LoadWordList();
}

void CodingWindow::TypeOfSort_Click(int index) {
    // The session counts the sorts from 1: Alphabetic, button 0, is sort 1 and Frequency, button
    // 1, is sort 2.
    session_.ChangeSort(index + 1);
    LoadWordList();
}

void CodingWindow::ShowMessageBox(const std::string& text, const std::string& title, int style) {
    ShowMessage(text, title, style);
}

// Handles the category shortcuts of the third step, and is also called by eventFilter for keys
// pressed in the grid. Exactly one of Ctrl and Alt must be held, without Shift: Ctrl+D deletes,
// while Ctrl+Shift+D goes on to QDialog.
void CodingWindow::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (step_ == 2 && (mods == Qt::ControlModifier || mods == Qt::AltModifier)) {
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_D) {
            DeleteCatButton_Click();
            return;
        }
        if (event->key() == Qt::Key_Insert || event->key() == Qt::Key_I) {
            InsertCatButton_Click();
            return;
        }
    }
    if (event->key() == Qt::Key_Escape) return; // no close box: Escape does not close
    QDialog::keyPressEvent(event);
}

// QDialog also sends a close request from the system here; as the window stays visible, the
// request is ignored. The buttons call done(), which does not pass through this method.
void CodingWindow::reject() {
    // Only "Quit", "Stop For Now" and "Analyze" close the coder.
}

// Watches the percent field, the grid's keys and, while a category command waits, the grid's
// mouse. Returning true keeps an event from the watched widget; what is not handled goes on to
// QDialog.
bool CodingWindow::eventFilter(QObject* watched, QEvent* event) {
    if (Grid1 == nullptr) return QDialog::eventFilter(watched, event); // still being built
    if (watched == MinPct && event->type() == QEvent::FocusOut) {
        MinPct->setText(Q(session_.MinimumPercentText())); // a value not confirmed with Enter is dropped
    } else if (watched == Grid1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        // Keys with Ctrl or Alt go to the window's shortcuts and never reach the table, even when
        // no shortcut matches.
        if (mods != Qt::NoModifier) {
            keyPressEvent(key);
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            QApplication::beep();
            return true;
        }
    } else if (watched == Grid1->viewport() && dragCommand_ != 0) {
        // While a category command waits: press on a category, release on
        // the one it goes to.
        const QPoint at = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
                                  event->type() == QEvent::MouseButtonRelease
                              ? static_cast<QMouseEvent*>(event)->position().toPoint()
                              : QPoint();
        if (event->type() == QEvent::MouseButtonPress) {
            const int row = Grid1->rowAt(at.y());
            // rowAt gives -1 below the last row, which becomes 0 for no drag. A press on the third
            // category gives 2, kept as 3.
            dragRow_ = row >= 0 && row < session_.CategoryCount() ? row + 1 : 0;
            if (dragRow_ >= 1) {
                // The label goes with the pointer.
                DragImage->setText(model_->index(row, 1).data().toString());
                DragImage->adjustSize();
                // The label is placed before it is shown, so it does not flash up where the last
                // drag ended. dragRow_ is set by now, as AutoScroll needs it.
                DragMove(at);
                DragImage->show();
                DragImage->raise();
            }
            // The table does not see the press, so it neither reports a click nor changes a
            // highlight.
            return true;
        }
        if (event->type() == QEvent::MouseMove && dragRow_ >= 1) {
            DragMove(at);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // Outside the grid's rows (the header, below the last category,
            // beyond the grid) nothing is dropped and the command waits on.
            const int row = Grid1->viewport()->rect().contains(at) ? Grid1->rowAt(at.y()) : -1;
            // Copied because EndDrag sets the field to 0. The drag ends before the drop, so the
            // label and the scrolling are gone when a refusal beeps or the grid is rebuilt.
            const int dragRow = dragRow_;
            EndDrag();
            if (dragRow >= 1 && row >= 0) DropCategory(dragRow, row + 1);
            return true;
        }
        // A double click would otherwise open the label editor in the middle of a command.
        if (event->type() == QEvent::MouseButtonDblClick) return true;
    }
    return QDialog::eventFilter(watched, event);
}
