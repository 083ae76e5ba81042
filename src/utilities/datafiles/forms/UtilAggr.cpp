/*
 * A dialog of two pages that gathers the details of an aggregation and then runs it. The first
 * page names the files and the grouping variable; TakeFirstPage checks them and stores the
 * completed paths. The second page collects statements, which clicks in the statistics list append
 * as text. ReadInputCodebook fills both variable lists in codebook order, so a list index plus 1
 * is the variable number wherever one is needed. Aggregate puts all this into one request, runs it
 * through RunJob and accepts the dialog only when the job has completed.
 */
#include "utilities/datafiles/forms/UtilAggr.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <memory>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "utilities/datafiles/AggregateStatistics.h"
#include "utilities/datafiles/Aggregation.h"
#include "utilities/datafiles/UtilityFiles.h"

// Both pages are built at once and sit in the same grid, with Panel2 hidden at the end.
// OKButton_Click later tells from the visibility of Panel1 which page it is serving.
UtilAggr::UtilAggr(QWidget* parent) : UtilityDialog(parent, QStringLiteral("Aggregate"), kAggregateHelp) {
    setObjectName(QStringLiteral("UtilAggr"));
    // First page: the files, the grouping variable and the kind.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* files = new QGridLayout(Panel1);
    files->setContentsMargins(0, 0, 0, 0);
    // Builds one name field: the caption in `row`, the box and its browse button in the row below.
    // A field takes two grid columns, so fields at columns 0 and 2 stand side by side.
    const auto nameRow = [this, files](int row, int column, const QString& caption, const QString& name,
                                       BrowseKind kind, const QString& typeName, const std::string& ext) {
        files->addWidget(new QLabel(caption, Panel1), row, column, 1, 2);
        auto* box = new QLineEdit(Panel1);
        box->setObjectName(name);
        box->setMinimumWidth(200);
        auto* browse = new QPushButton(QStringLiteral("..."), Panel1);
        browse->setObjectName(name + QStringLiteral("Browse"));
        browse->setFixedWidth(32);
        browse->setAutoDefault(false);
        files->addWidget(box, row + 1, column);
        files->addWidget(browse, row + 1, column + 1);
        // The captures are copies because the click comes long after nameRow has returned and its
        // parameters are gone.
        connect(browse, &QPushButton::clicked, this, [this, box, kind, typeName, ext] {
            const std::string picked = Browse(kind, typeName, ext, box->text());
            if (picked.empty()) return;
            BrowseFolder = ParentFolder(picked);
            box->setText(ShapeBrowsed(picked, ext));
            // Browsed reads the text of the box, so it has to come after setText.
            Browsed(box, picked);
        });
        return box;
    };
    CodebookNames[0] = nameRow(0, 0, QStringLiteral("Codebook Name"), QStringLiteral("CodebookNames0"),
                               BrowseKind::Open, QStringLiteral("Codebooks"), ".cod");
    DataNames[0] = nameRow(0, 2, QStringLiteral("Data File Name"), QStringLiteral("DataNames0"),
                           BrowseKind::Open, QStringLiteral("Data Files"), ".dat");
    CodebookNames[1] = nameRow(2, 0, QStringLiteral("New Codebook Name"), QStringLiteral("CodebookNames1"),
                               BrowseKind::Save, QStringLiteral("Codebooks"), ".cod");
    DataNames[1] = nameRow(2, 2, QStringLiteral("New Data File Name"), QStringLiteral("DataNames1"),
                           BrowseKind::Save, QStringLiteral("Data Files"), ".dat");
    files->addWidget(new QLabel(QStringLiteral("Grouping Variable"), Panel1), 4, 0, 1, 2);
    GroupingVar = new QComboBox(Panel1);
    GroupingVar->setObjectName(QStringLiteral("GroupingVar"));
    files->addWidget(GroupingVar, 5, 0, 1, 2);
    auto* kinds = new QGroupBox(Panel1);
    auto* kindRow = new QHBoxLayout(kinds);
    AggregateType[0] = new QRadioButton(QStringLiteral("True"), kinds);
    AggregateType[1] = new QRadioButton(QStringLiteral("Compositional"), kinds);
    // The two buttons share a parent, so Qt lets only one be checked. With this preset one of them
    // is checked from the start, and Aggregate needs to test just one.
    AggregateType[1]->setChecked(true);
    kindRow->addWidget(AggregateType[0]);
    kindRow->addWidget(AggregateType[1]);
    files->addWidget(kinds, 4, 2, 2, 2);
    files->setColumnStretch(0, 1);
    files->setColumnStretch(2, 1);

    // Second page: the statements.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* page = new QGridLayout(Panel2);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new QLabel(QStringLiteral("Variables"), Panel2), 0, 0);
    VarNames = new QComboBox(Panel2);
    VarNames->setObjectName(QStringLiteral("VarNames"));
    page->addWidget(VarNames, 1, 0);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel(QStringLiteral("Format:"), Panel2));
    VarFormat = new QLabel(Panel2);
    VarFormat->setObjectName(QStringLiteral("VarFormat"));
    formatRow->addWidget(VarFormat, 1);
    page->addLayout(formatRow, 2, 0);
    AggrStats = new QListWidget(Panel2);
    AggrStats->setObjectName(QStringLiteral("AggrStats"));
    AggrStats->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AggrStats->setMinimumHeight(AggrStats->fontMetrics().height() * 9);
    // Statistics are added in number order from 1, and AggrStats_Click relies on it: row 0 is
    // statistic 1.
    for (int s = 1; s <= kStatisticCount; ++s)
        AggrStats->addItem(QString::number(s) + QStringLiteral(". ") +
                           UtilityText(std::string(StatisticName(s))));
    page->addWidget(AggrStats, 0, 1, 4, 1);
    page->setColumnStretch(0, 1);
    page->setColumnStretch(1, 1);
    page->addWidget(new QLabel(QStringLiteral("Aggregate Statements  "), Panel2), 4, 0, 1, 2);
    // Column headings over the statement box, each over its field: a
    // statement is written as two tab stops per field.
    auto* headings = new QWidget(Panel2);
    auto* headingRow = new QHBoxLayout(headings);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(0);
    const char* headingTexts[] = {"Variable No.", "Statistic No.", "Format for Statistic"};
    for (const char* text : headingTexts)
        headingRow->addWidget(new QLabel(QString::fromLatin1(text), headings));
    page->addWidget(headings, 5, 0, 1, 2);
    AggrStatement = AddTextBox(QString(), QStringLiteral("AggrStatement"));
    // The box belongs to the second page; its own (empty) caption goes.
    if (QLayoutItem* caption = Rows()->itemAtPosition(Rows()->rowCount() - 2, 0);
        caption && caption->widget())
        caption->widget()->hide();
    // AddTextBox put the box into the dialog's own grid. It has to leave that grid and become a
    // child of Panel2, or it would show on the first page too.
    Rows()->removeWidget(AggrStatement);
    AggrStatement->setParent(Panel2);
    page->addWidget(AggrStatement, 6, 0, 1, 2);
    // One column is as wide as the wider of the heading and six digits, plus 16 pixels of space.
    // With 84 and 48 pixels that makes 84 + 16 = 100.
    const int column = std::max(headings->fontMetrics().horizontalAdvance(QStringLiteral("Statistic No.")),
                                AggrStatement->fontMetrics().horizontalAdvance(QStringLiteral("000000"))) +
                       16;
    // Fields are separated by two tabs, so a stop is half a column. With a column of 100 the stops
    // lie at 50, 100, 150 and 200, and short entries start at 0, 100 and 200, under their
    // headings.
    AggrStatement->setTabStopDistance(column / 2.0);
    // Text in the box begins inside its frame and document margin. The headings are moved in by
    // the same amount, or they would stand to the left of their fields.
    const int inset =
        static_cast<int>(AggrStatement->document()->documentMargin()) + AggrStatement->frameWidth();
    headingRow->setContentsMargins(inset, 0, 0, 0);
    // Only the first two headings get a fixed width; the third begins where they end and takes
    // what is left.
    for (int i = 0; i < 2; ++i)
        headingRow->itemAt(i)->widget()->setFixedWidth(column);

    Rows()->addWidget(Panel1, Rows()->rowCount(), 0, 1, 2);
    Rows()->addWidget(Panel2, Rows()->rowCount(), 0, 1, 2);
    Panel2->setVisible(false);

    // Qt sends activated even when the entry already shown is picked again, and
    // currentIndexChanged also when the program changes the index. A pick can therefore call the
    // handler twice, which does no harm as it only sets a label.
    connect(VarNames, &QComboBox::activated, this, [this] { VarNames_Click(); });
    connect(VarNames, &QComboBox::currentIndexChanged, this, [this] { VarNames_Click(); });
    connect(AggrStats, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { AggrStats_Click(AggrStats->row(item)); });
    // Qt also sends editingFinished when the box merely loses the focus, so a name that cannot be
    // read yet raises no message here. TakeFirstPage stops the user later if the variable list is
    // still empty.
    connect(CodebookNames[0], &QLineEdit::editingFinished, this, [this] { ReadInputCodebook(true); });
}

void UtilAggr::Browsed(QLineEdit* box, const std::string&) {
    // A codebook picked proposes its data file beside it.
    for (int i = 0; i < 2; ++i) {
        // Index 0 pairs the input files and index 1 the new ones. A data file name already entered
        // is left alone; otherwise "scores.cod" proposes "scores.dat".
        if (box != CodebookNames[i] || !DataNames[i]->text().isEmpty()) continue;
        const QString text = box->text();
        const int dot = text.lastIndexOf(QLatin1Char('.'));
        DataNames[i]->setText((dot < 0 ? text : text.left(dot)) + QStringLiteral(".dat"));
    }
    // The user has just picked this file, so here a failure to read it is reported.
    if (box == CodebookNames[0]) ReadInputCodebook(false);
}

// Reads the input codebook and fills both variable lists from it. True means that input_ matches
// the name in the box. On false, input_ and the lists stay as they were, because they are changed
// only after the new codebook has loaded. With `quiet` the failure is not shown.
bool UtilAggr::ReadInputCodebook(bool quiet) {
    const std::string typed = UtilityBytes(CodebookNames[0]->text().trimmed());
    if (typed.empty()) return false;
    const std::string path = CompleteFileName(typed, ".cod", ProjectPath());
    // Reading the same codebook again would clear the lists and with them the grouping variable
    // already chosen, and this method is called each time editing of the box ends.
    if (input_ && path == inputPath_) return true;
    // Loading goes into a separate table, so a read that fails halfway cannot damage the codebook
    // in use.
    auto cb = std::make_unique<CodebookTables>();
    std::string message;
    if (!PathExists(path) || !LoadCodebook(path, *cb, message)) {
        if (!quiet) Message(message.empty() ? path + " not found." : message, "Codebook Error", kStyleError);
        return false;
    }
    GroupingVar->clear();
    VarNames->clear();
    for (int i = 1; i <= cb->VarCount; ++i) {
        const QString item =
            QString::number(i) + QStringLiteral(". ") + UtilityText(cb->VarNames[static_cast<size_t>(i)]);
        GroupingVar->addItem(item);
        VarNames->addItem(item);
    }
    input_ = std::move(cb);
    inputPath_ = path;
    return true;
}

void UtilAggr::VarNames_Click() {
    const int v = VarNames->currentIndex() + 1;
    // Without a selection the index is -1 and v is 0, which fails the range test and leaves the
    // label blank. input_ is tested first because it is null until a codebook has been read.
    VarFormat->setText(input_ && v >= 1 && v <= input_->VarCount
                           ? UtilityText(input_->VarFormats[static_cast<size_t>(v)])
                           : QString());
}

// Appends one statement line for the selected variable and the clicked statistic. The statement
// exists only as text in the box, which Aggregate reads as a whole, so changes made there by hand
// count as well.
void UtilAggr::AggrStats_Click(int row) {
    if (VarNames->currentIndex() < 0 || !input_) {
        QApplication::beep();
        VarNames->setFocus();
        return;
    }
    const int v = VarNames->currentIndex() + 1;
    const int statistic = row + 1;
    // The precision comes from the settings and is held to 0 to 8 before a format is built from
    // it: 12 is used as 8, and -1 as 0.
    const int precision = std::clamp<int>(Settings().AggregatePrecision, 0, 8);
    const std::string format =
        SuggestedAggregateFormat(statistic, input_->VarFormats[static_cast<size_t>(v)], precision);
    QString text = AggrStatement->toPlainText();
    // The last line may have been typed without a line break; the new statement must not run on
    // from it.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    // Variable 3 with statistic 2 gives "3", two tabs, "2", two tabs and the format. The double
    // tabs fit the tab stops set in the constructor.
    text += QString::number(v) + QStringLiteral("\t\t") + QString::number(statistic) +
            QStringLiteral("\t\t") + UtilityText(format) + QLatin1Char('\n');
    AggrStatement->setPlainText(text);
    AggrStatement->moveCursor(QTextCursor::End);
    AggrStatement->setFocus();
}

// OK serves as "next" on the first page and as "run" on the second. When TakeFirstPage refuses an
// entry, the first page stays in view.
void UtilAggr::OKButton_Click() {
    if (Panel1->isVisible()) {
        if (TakeFirstPage()) {
            Panel1->setVisible(false);
            Panel2->setVisible(true);
            VarNames->setFocus();
        }
        return;
    }
    Aggregate();
}

// Checks the first page from the grouping variable to the new data file and stops at the first
// problem, passing the control concerned to Message. The path members are filled along the way, so
// only a true result means that all three belong to the present entries.
bool UtilAggr::TakeFirstPage() {
    // The variable list can still be empty if the codebook name has not been read so far, so it is
    // tried once more. If that fails, the message below asks for the grouping variable.
    if (GroupingVar->count() == 0) ReadInputCodebook(true);
    if (GroupingVar->count() == 0 || GroupingVar->currentIndex() < 0) {
        Message("Grouping variable must be specified.", "Error", kStyleError, GroupingVar);
        return false;
    }
    const std::string data = UtilityBytes(DataNames[0]->text().trimmed());
    if (data.empty()) {
        Message("Data file must be specified.", "Error", kStyleError, DataNames[0]);
        return false;
    }
    inputDataPath_ = CompleteFileName(data, ".dat", ProjectPath());
    if (!PathExists(inputDataPath_)) {
        Message(inputDataPath_ + " not found.", "Data File Error", kStyleError, DataNames[0]);
        return false;
    }
    const std::string newCodebook = UtilityBytes(CodebookNames[1]->text().trimmed());
    if (newCodebook.empty()) {
        Message("New codebook name must be specified.", "Codebook Error", kStyleError, CodebookNames[1]);
        return false;
    }
    newCodebookPath_ = CompleteFileName(newCodebook, ".cod", ProjectPath());
    // The name is tested without creating (or losing) a file of that name.
    if (!IsDirectory(ParentFolder(newCodebookPath_))) {
        Message("New codebook name is not valid", "Codebook Error", kStyleError, CodebookNames[1]);
        return false;
    }
    const std::string newData = UtilityBytes(DataNames[1]->text().trimmed());
    if (newData.empty()) {
        Message("New data file name must be specified.", "Data File Error", kStyleError, DataNames[1]);
        return false;
    }
    newDataPath_ = CompleteFileName(newData, ".dat", ProjectPath());
    return true;
}

void UtilAggr::Aggregate() {
    if (!input_) return;
    // A setting that is too low is raised in Settings() itself, so the new value also holds after
    // this run.
    if (Settings().AggregateGroups < kMinimumAggregateGroups)
        Settings().AggregateGroups = kMinimumAggregateGroups;
    // Everything the job needs is copied out of the controls beforehand, so the work function does
    // not touch a widget.
    AggregateRequest request;
    request.InputDataPath = inputDataPath_;
    request.NewDataPath = newDataPath_;
    request.NewCodebookPath = newCodebookPath_;
    // The list counts from 0 and variables from 1: the first entry is variable 1.
    request.GroupingVariable = GroupingVar->currentIndex() + 1;
    request.Kind = AggregateType[1]->isChecked() ? AggregateKind::Compositional : AggregateKind::True;
    // The box's lines end in CR LF as the statements are read.
    request.StatementText =
        UtilityBytes(AggrStatement->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    request.MaxGroups = Settings().AggregateGroups;
    // The work function writes the outcome and the finishing function reads it. Both hold the
    // shared pointer, so the outcome outlives this method, whose locals may be gone by then.
    auto out = std::make_shared<AggregateOutcome>();
    // The job gets its own copy of the codebook, since ReadInputCodebook can replace input_.
    auto input = std::make_shared<const CodebookTables>(*input_);
    RunJob(
        [out, input, request](TaskControl& control) {
            *out = RunAggregation(*input, request, control);
            // Hands the aggregation's own message to the task, and the finishing function shows it
            // from end.Message.
            if (!out->Ok) control.Fail(out->Message);
        },
        [this, out, statement = request.StatementText](const TaskResult& end) {
            if (end.End != TaskEnd::Completed) {
                // A run that was stopped needs no message; the dialog stays open with its
                // statements.
                if (end.End == TaskEnd::Stopped) return;
                Message(end.Message, "Aggregate", kStyleInformation, AggrStatement);
                // The caret goes where the statement scan stopped (CR LF counted as one).
                const std::string before = statement.substr(0, std::min(out->Caret, statement.size()));
                QString shown = UtilityText(before);
                // The caret was counted in text with CR LF, but the box has one character per line
                // break. For "AB", CR LF, "CD" a caret of 4 becomes 3 once the CR is gone, which
                // is just before "C".
                shown.remove(QLatin1Char('\r'));
                QTextCursor cursor = AggrStatement->textCursor();
                // The position is held to the length of the box's text, because QTextCursor does
                // not accept one beyond the end.
                cursor.setPosition(
                    std::min<int>(static_cast<int>(shown.size()), AggrStatement->toPlainText().size()));
                AggrStatement->setTextCursor(cursor);
                return;
            }
            std::string message = "Aggregate file creation was successful.";
            // Overflow notes do not make the run a failure; each is added on a line of its own
            // below the success message.
            for (const std::string& note : out->OverflowNotes)
                message += "\r\n" + note;
            // Groups are runs of records: a file out of order is never aggregated
            // without a word.
            if (!out->OrderNote.empty()) message += "\r\n\r\n" + out->OrderNote;
            // With an order note the message becomes a warning, but the run still counts as
            // completed and the dialog closes.
            Message(message, "Aggregate", out->OrderNote.empty() ? kStyleInformation : kStyleWarning);
            accept();
        });
}
