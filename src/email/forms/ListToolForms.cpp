/*
 * Builds the dialogs that extract, clean, number, join, subtract, split, count and merge e-mail
 * address lists, on one shared base window. A subclass adds its fields, and its Run, called by OK,
 * checks the boxes, puts its questions to the user and fills a request. RunJob carries the request
 * to a worker and brings the outcome back to Finish, which shows a summary, a report or an error;
 * the statistics window counts directly in Run instead. Typed names are completed against a list
 * folder kept in CodebookIo(), which browsing updates, so the windows share it.
 */
#include "email/forms/ListToolForms.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <ctime>
#include <random>

#include "base/Encoding.h"
#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "base/ThreadBound.h"
#include "email/ListFile.h"
#include "forms/MessageBoxes.h"
#include "forms/QtPlatform.h"
#include "forms/ReportViewer.h"
#include "forms/TaskRunner.h"
#include "forms/WindowHelp.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

// Program strings are Windows-1252 while Qt's text is Unicode, so text goes to Qt through Q and
// comes back through S. An é is the single byte E9 in the program but C3 A9 in UTF-8; handing a
// std::string to Qt without this step would garble such names.
QString Q(const std::string& text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}
// The reverse of Q. Text from a box or a file dialog must pass through here before it is compared
// with, or joined to, the program's own strings.
std::string S(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

// "Desc (*.a;*.b)|*.a;*.b|..." as Qt's "Desc (*.a *.b);;...".
QString QtFilter(const std::string& filter) {
    // The parts alternate between description and patterns. "Codebooks (*.cod)|*.cod" gives the
    // name "Codebooks", cut at the parenthesis, and the patterns "*.cod", which are put together
    // again as "Codebooks (*.cod)". Semicolons become spaces because Qt separates patterns that
    // way. A last part without a partner is dropped.
    QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString name = parts[i];
        const int paren = name.indexOf(QLatin1Char('('));
        if (paren >= 0) name = name.left(paren).trimmed();
        out << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    return out.join(QStringLiteral(";;"));
}

// Lets a failure that has only a text take the same way through Finish as one reported by a tool.
// The other fields keep their initial values.
ListToolResult FailedWith(std::string error) {
    ListToolResult result;
    result.Message = std::move(error);
    return result;
}

// Local date as month, day and year with leading zeros: the ninth of March starts with "03-09-"
// and ends with the four-digit year. That is ten characters and a terminating zero, which fit the
// 16 bytes. localtime_r fills the struct given to it instead of a static one shared between
// threads.
std::string Today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%m-%d-%Y", &local);
    return buffer;
}

} // namespace

// The layout runs from top to bottom: the body with the grid of file rows, the hidden progress
// bar, the buttons. This runs before the subclass constructor, so what a subclass appends to the
// body lands between the file rows and the progress bar.
ListToolForm::ListToolForm(const QString& caption, int helpContext, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* outer = new QVBoxLayout(this);
    body_ = new QVBoxLayout;
    grid_ = new QGridLayout;
    body_->addLayout(grid_);
    outer->addLayout(body_);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->hide();
    outer->addWidget(ProgressBar);
    runner_ = std::make_unique<TaskRunner>();
    connect(runner_.get(), &TaskRunner::progressChanged, this,
            [this](qint64 done, qint64 total, const QString&) {
                // Figures beyond an int are scaled down together.
                int shift = 0;
                // Both figures are shifted by the same amount, which keeps their ratio. A total of
                // 6,000,000,000 is 3,000,000,000 after one shift, still above 2,147,483,647, and
                // 1,500,000,000 after two, so shift ends at 2.
                while ((total >> shift) > INT32_MAX || (done >> shift) > INT32_MAX)
                    ++shift;
                ProgressBar->setRange(0, static_cast<int>(total >> shift));
                // Progress beyond a known total is held at the total, since QProgressBar ignores
                // values outside its range. With a total of 0 the range is 0 to 0, which Qt draws
                // as a busy indicator.
                ProgressBar->setValue(static_cast<int>(std::min(done, total > 0 ? total : done) >> shift));
            });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    for (QPushButton* b : {OKButton, CancelButton, HelpButton})
        buttons->addWidget(b);
    outer->addLayout(buttons);
    // Run is called virtually at the time of the click, when the subclass is fully built. OK is
    // the default button, so Enter in a line edit gets here too.
    connect(OKButton, &QPushButton::clicked, this, [this] { Run(); });
    connect(CancelButton, &QPushButton::clicked, this, &ListToolForm::reject);
    connect(HelpButton, &QPushButton::clicked, this, [helpContext] { ShowHelpContext(helpContext); });
    SetWindowHelp(this, helpContext);
    // Only an empty list folder is filled in. A window opened later therefore starts in the folder
    // last browsed rather than back in the project folder.
    if (CodebookIo().ListFolder.empty()) CodebookIo().ListFolder = ProjectFolder();
}

// Defined here, where TaskRunner is a complete type, as deleting it through runner_ requires.
ListToolForm::~ListToolForm() = default;

bool ListToolForm::Busy() const {
    return runner_->Running();
}

// Qt's dialog also routes Escape and the title bar's close button through reject, so this one
// check covers every way of cancelling by hand.
void ListToolForm::reject() {
    // While a tool runs, Cancel and closing stop it; the window stays.
    if (runner_->Running()) {
        // The button stays disabled until the end handler in RunJob enables it again. The worker
        // ends at its own pace after the request, and because QDialog::reject is not called, the
        // window is still there to receive that end.
        CancelButton->setEnabled(false);
        runner_->RequestStop();
        return;
    }
    QDialog::reject();
}

// Starts `job` on the worker and returns at once; the outcome arrives later in the second lambda.
// `errorFocus` is the field that gets the focus after a failure and may be null. A caller must not
// expect results after this call, so it is the last step of each Run that uses it.
void ListToolForm::RunJob(std::function<ListToolResult(TaskControl&)> job, QWidget* errorFocus) {
    // Shared by both lambdas: the job writes it and the end handler reads it once the job is over.
    // Shared ownership keeps it alive after RunJob itself has returned.
    auto result = std::make_shared<ListToolResult>();
    // The tools read and write codebooks through the codebook tables: the
    // worker has its own, so the program's stay as they are.
    const CodebookContext io = CodebookIo();
    const bool started = runner_->Start(
        [job = std::move(job), result, io](TaskControl& control) {
            // The bindings are declared after the objects they refer to and so are undone before
            // these are destroyed. ownIo is a copy taken from the window's context, so a path the
            // job changes there does not reach the program's context.
            auto tables = std::make_unique<CodebookTables>();
            CodebookContext ownIo = io;
            ThreadBinding<CodebookTables> bindTables(*tables);
            ThreadBinding<CodebookContext> bindIo(ownIo);
            // Must follow the bindings: from here on the codebook calls reach the worker's tables,
            // while before them the reset would not be aimed at the job's own copy.
            ResetCodebook();
            *result = job(control);
            // A tool may report a stop in its result alone; this passes it on to the runner so
            // that both agree on how the task ended.
            if (result->Stopped) control.RequestStop();
        },
        [this, result, errorFocus](const TaskResult& end) {
            // The bar and the Cancel button are restored before the outcome is examined, so this
            // happens for a failure, a stop and a success alike.
            ProgressBar->hide();
            CancelButton->setEnabled(true);
            // A task that failed as a whole may have left no usable result, so its message is
            // wrapped and shown in place of *result.
            if (end.End == TaskEnd::Failed) return Finish(FailedWith(end.Message), errorFocus);
            // A stop ends quietly: no message appears and the window stays open with its entries,
            // ready for another try.
            if (end.End == TaskEnd::Stopped || result->Stopped) return;
            Finish(*result, errorFocus);
        });
    // Without a started task no end handler would come to undo the changes below, so nothing is
    // disabled and the bar stays hidden.
    if (!started) return;
    std::vector<QWidget*> inputs;
    // findChildren goes down through all levels, but only direct children of the window are
    // collected; disabling a group box disables the buttons inside it as well. OK is among them,
    // which prevents a second start, while Cancel must stay usable to stop the task.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != CancelButton && w != HelpButton && w != ProgressBar && w->parentWidget() == this)
            inputs.push_back(w);
    runner_->DisableWhileRunning(inputs);
    ProgressBar->show();
    // A range of 0 to 0 shows a busy bar until the first progress report brings a real total.
    ProgressBar->setRange(0, 0);
    ProgressBar->setValue(0);
}

// The project path of the codebook context goes before the one in the settings, which serves only
// while the former is empty.
std::string ListToolForm::ProjectFolder() {
    return CodebookIo().ProjectPath.empty() ? Settings().ProjectPath : CodebookIo().ProjectPath;
}
// Falls back on the project folder, so a name can be completed even when no list folder has been
// set.
std::string ListToolForm::ListFolder() {
    return CodebookIo().ListFolder.empty() ? ProjectFolder() : CodebookIo().ListFolder;
}
// Lower-cased, because it is appended to file names and used in the dialog filters; ".lst" stands
// in for an empty setting.
std::string ListToolForm::Extension() {
    return Settings().ListExtension.empty() ? std::string(".lst") : LowerCase(Settings().ListExtension);
}
bool ListToolForm::HeaderRow() {
    return Settings().EmailListHeaderRow != 0;
}

// Reading also offers .txt and .csv, whereas WriteFilter below offers the list extension alone,
// the one OutputPath works with.
std::string ListToolForm::ReadFilter() {
    return MakeDialogFilter("E-Mail Address Files", Extension() + " .txt .csv");
}
std::string ListToolForm::WriteFilter() {
    return MakeDialogFilter("E-Mail Address Files", Extension());
}

// Each call uses two grid rows: the label across both columns, then the box with its button beside
// it. rows_ therefore grows by 2 per call, and the order of the calls is the order on screen. With
// a null `browse` no button is made; otherwise the caller has to connect the one it gets back.
QLineEdit* ListToolForm::AddFileRow(const QString& label, QPushButton** browse) {
    auto* l = new QLabel(label, this);
    auto* box = new QLineEdit(this);
    box->setMinimumWidth(360);
    l->setBuddy(box);
    grid_->addWidget(l, rows_++, 0, 1, 2);
    grid_->addWidget(box, rows_, 0);
    if (browse) {
        *browse = new QPushButton(QStringLiteral("..."), this);
        (*browse)->setFixedWidth(32);
        (*browse)->setToolTip(QStringLiteral("Browse"));
        grid_->addWidget(*browse, rows_, 1);
    }
    ++rows_;
    return box;
}

// `fileName` is both input and output: its folder and name preselect the dialog, and it is
// overwritten only when the user accepts. On false it still holds what was passed in, so callers
// can leave their box alone.
bool ListToolForm::ManageBrowse(bool mustExist, const std::string& filter, bool save, std::string& fileName) {
    std::string folder, base;
    if (!fileName.empty()) SplitPath(fileName, folder, base);
    // A folder in the name becomes the shared list folder even if the dialog is then cancelled. A
    // bare name such as "staff.lst" has none, so the dialog opens in the current list folder.
    if (!folder.empty())
        CodebookIo().ListFolder = folder;
    else
        folder = ListFolder();
    QFileDialog dialog(this, save ? QStringLiteral("Save") : QStringLiteral("Open"), Q(folder),
                       QtFilter(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!base.empty()) dialog.selectFile(Q(base));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = S(dialog.selectedFiles().front());
    return true;
}

// `fallback` supplies the starting name when the box is empty, so that an output dialog opens at
// the input file's folder and name. The box changes only if a file was chosen, but it receives the
// focus either way.
void ListToolForm::BrowseInto(QLineEdit* box, bool mustExist, const std::string& filter, bool save,
                              QLineEdit* fallback) {
    std::string name = Text(box);
    if (name.empty() && fallback) name = Text(fallback);
    if (ManageBrowse(mustExist, filter, save, name)) box->setText(Q(name));
    box->setFocus();
}

std::string ListToolForm::Text(const QLineEdit* box) {
    return S(box->text().trimmed());
}

// An empty box stays empty instead of being completed into a path, because the Run methods take an
// empty result as "nothing entered" and return to the box.
std::string ListToolForm::InputPath(const QLineEdit* box) const {
    const std::string text = Text(box);
    return text.empty() ? text : CompleteListName(text, ListFolder());
}

// Unlike InputPath, this also applies the list extension. The later existence checks and questions
// must use this finished path, since it is the one the tool writes to.
std::string ListToolForm::OutputPath(const QLineEdit* box) const {
    const std::string text = Text(box);
    return text.empty() ? text : WithListExtension(CompleteListName(text, ListFolder()), Extension());
}

int ListToolForm::Message(const std::string& text, const std::string& title, int style) {
    return ShowMessageBox(this, text, title, style);
}

// Decides what happens to the window. After an error it stays open with the focus on the field to
// correct; after a success without a report it closes; with a report it stays open and the report
// is shown.
void ListToolForm::Finish(const ListToolResult& result, QWidget* errorFocus) {
    if (!result.Ok) {
        Message(result.Message, "Error", kStyleError);
        if (errorFocus) errorFocus->setFocus();
        return;
    }
    Message(result.summary, result.summaryTitle, kStyleInformation);
    if (result.report.empty()) {
        accept();
        return;
    }
    // The report goes to a fixed name in the list folder and replaces the previous one. If that
    // fails, only the report is lost: the tool has already finished its work, and its summary was
    // shown above.
    const std::string path = JoinPath(ListFolder(), "Report.Txt");
    FileResult written = ReplaceFile(path, result.report);
    if (!written) {
        Message(written.Message, "Error", kStyleError);
        return;
    }
    ShowReportFile(this, path);
}

// Returns 1 for append, 0 for overwrite and -1 for anything else, so callers test for a negative
// answer first and then store `answer == 1`.
int ListToolForm::AppendQuestion(const std::string& shownName) {
    const int answer =
        Message("The e-mail address file " + shownName +
                    " already exists.\r\n\r\nYou can APPEND to the existing file or OVERWRITE it.\r\n\r\n"
                    "Click \"Yes\" to APPEND the new e-mail addresses to the end of the existing e-mail "
                    "address file.\r\n\r\nClick \"No\" to OVERWRITE the file.",
                "E-Mail Address File Exists", kStyleYesNoCancel);
    return answer == kAnswerYes ? 1 : answer == kAnswerNo ? 0 : -1;
}

bool ListToolForm::ReplaceQuestion(const std::string& shownName) {
    return Message("The e-mail address file \"" + shownName +
                       "\" already exists.\r\n\r\nDo you want to replace the existing e-mail address file?",
                   "Output File Exists", kStyleYesNo) == kAnswerYes;
}

// --- Extract ---------------------------------------------------------------------

ManageExtract::ManageExtract(QWidget* parent)
    : ListToolForm(QStringLiteral("Extract E-Mail Addresses"), kExtractAddressesHelp, parent) {
    InputFile =
        AddFileRow(QStringLiteral("Name of Text File to Extract From (or Clipboard):"), &InputFileBrowse);
    InputFile->setObjectName(QStringLiteral("InputFile"));
    // "Clipboard" is not only a preset but a keyword: Run compares the box with it, ignoring case,
    // to choose the source.
    InputFile->setText(QStringLiteral("Clipboard"));
    OutputFile = AddFileRow(QStringLiteral("Save E-Mail Addresses in this File:"), &OutputFileBrowse);
    OutputFile->setObjectName(QStringLiteral("OutputFile"));
    Body()->addWidget(new QLabel(QStringLiteral("Rejection Filter"), this));
    RejectionFilter = new QPlainTextEdit(this);
    RejectionFilter->setObjectName(QStringLiteral("RejectionFilter"));
    RejectionFilter->setFixedHeight(90);
    Body()->addWidget(RejectionFilter);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Maximum numeric digits in a valid e-mail address"), this));
    MaximumDigits = new QLineEdit(this);
    MaximumDigits->setObjectName(QStringLiteral("MaximumDigits"));
    MaximumDigits->setFixedWidth(60);
    row->addWidget(MaximumDigits);
    row->addStretch();
    Body()->addLayout(row);
    MaximumDigits->setText(QString::number(Settings().EmailDigitLimit));
    std::string filter = Settings().EmailRejectionFilter;
    // The setting holds the filter on one line with | between entries, and the box shows one entry
    // per line: "abc|xyz" becomes two lines. The search restarts from the front but ends, since
    // every pass removes one |.
    for (size_t at; (at = filter.find('|')) != std::string::npos;)
        filter.replace(at, 1, "\n");
    RejectionFilter->setPlainText(Q(Trim(filter)));
    connect(InputFileBrowse, &QPushButton::clicked, this,
            [this] { BrowseInto(InputFile, true, "All Files (*.*)|*.*", false); });
    connect(OutputFileBrowse, &QPushButton::clicked, this,
            [this] { BrowseInto(OutputFile, false, WriteFilter(), true, InputFile); });
}

// accept and reject both lead here in Qt, so a finished extraction and a cancelled window store
// the same settings. The boxes are read before QDialog::done closes the window. Stopping a running
// task does not come through here.
void ManageExtract::done(int result) {
    // Every close keeps the digit limit and the filter for the next time.
    Settings().EmailDigitLimit = CIntClamped(Val(Text(MaximumDigits)));
    std::string filter = S(RejectionFilter->toPlainText()) + " ";
    std::string joined;
    // The reverse of the constructor's conversion: the lines "abc" and "xyz" are stored as
    // "abc|xyz". The two loops have to change together, or the stored filter would come back in a
    // different shape.
    for (char c : filter)
        joined += c == '\n' ? '|' : c;
    Settings().EmailRejectionFilter = Trim(joined);
    Settings().SettingsChanged = -1;
    QDialog::done(result);
}

// Reads the whole source text before any job starts, so the worker gets plain text and need not
// know whether it came from a file or the clipboard.
void ManageExtract::Run() {
    const std::string source = Text(InputFile);
    ExtractRequest r;
    if (LowerCase(source) != "clipboard") {
        const std::string path = CompleteListName(source, ListFolder());
        // The empty name is tested by itself, because completing it against the list folder could
        // yield something that exists.
        if (source.empty() || !PathExists(path)) {
            Message("File does not exist.", "Error", kStyleError);
            return;
        }
        std::string error;
        if (!ReadWholeFile(path, r.text, &error)) {
            Message(error, "Error", kStyleError);
            return;
        }
    } else {
        // The clipboard may be used only on the GUI thread, so its text has to be fetched here and
        // not inside the job.
        r.text = S(QApplication::clipboard()->text());
        if (r.text.empty()) {
            Message("Clipboard is empty.", "Error", kStyleError);
            return;
        }
    }
    r.outputPath = OutputPath(OutputFile);
    if (r.outputPath.empty()) {
        OutputFile->setFocus();
        return;
    }
    if (PathExists(r.outputPath)) {
        const int answer = AppendQuestion(Text(OutputFile));
        if (answer < 0) {
            OutputFile->setFocus();
            return;
        }
        // Set only when the output file exists and the user has answered; for a new file the
        // request keeps its initial value.
        r.append = answer == 1;
    }
    r.digitLimit = CIntClamped(Val(Text(MaximumDigits)));
    r.rejectionFilter = S(RejectionFilter->toPlainText());
    r.headerRow = HeaderRow();
    // The job owns a copy of the request, because Run returns while the worker is still using it.
    // The lambda is mutable so that the control pointer, known only when the worker begins, can be
    // put into that copy.
    RunJob(
        [r](TaskControl& control) mutable {
            r.control = &control;
            return ExtractAddresses(r);
        },
        OutputFile);
}

// --- Clean ---------------------------------------------------------------------------

ManageClean::ManageClean(QWidget* parent)
    : ListToolForm(QStringLiteral("Clean, Sort and Eliminate Duplicates"), kCleanListHelp, parent) {
    QPushButton* inBrowse = nullptr;
    QPushButton* outBrowse = nullptr;
    InputFile = AddFileRow(QStringLiteral("Name of E-Mail Address File to Clean"), &inBrowse);
    InputFile->setObjectName(QStringLiteral("InputFile"));
    OutputFile = AddFileRow(QStringLiteral("Save E-Mail Addresses in this File:"), &outBrowse);
    OutputFile->setObjectName(QStringLiteral("OutputFile"));
    auto* frame = new QGroupBox(QStringLiteral("Sort By"), this);
    auto* row = new QHBoxLayout(frame);
    const char* captions[] = {"User name", "Domain name", "None"};
    for (int i = 0; i < 3; ++i) {
        SortBy[i] = new QRadioButton(QString::fromLatin1(captions[i]), frame);
        SortBy[i]->setObjectName(QStringLiteral("SortBy%1").arg(i));
        row->addWidget(SortBy[i]);
    }
    // The radio buttons share the frame as parent, which makes them exclusive in Qt. Checking one
    // at the start means that one of the three is always selected.
    SortBy[0]->setChecked(true);
    Body()->addWidget(frame);
    connect(inBrowse, &QPushButton::clicked, this,
            [this] { BrowseInto(InputFile, true, ReadFilter(), false); });
    connect(outBrowse, &QPushButton::clicked, this,
            [this] { BrowseInto(OutputFile, false, WriteFilter(), true, InputFile); });
}

// Input and output may be the same file here, which cleans a list in place. The checks run from
// the top box to the bottom one, and the first that fails puts the focus on its box.
void ManageClean::Run() {
    CleanRequest r;
    r.inputPath = InputPath(InputFile);
    if (r.inputPath.empty()) return InputFile->setFocus();
    if (!PathExists(r.inputPath)) {
        Message("File does not exist.", "Error", kStyleError);
        return InputFile->setFocus();
    }
    r.outputPath = OutputPath(OutputFile);
    if (r.outputPath.empty()) return OutputFile->setFocus();
    if (PathExists(r.outputPath)) {
        // Appending makes sense only for a different file. When the list is to replace itself, a
        // plain yes or no is asked and the append field is left untouched.
        if (!SameFile(r.outputPath, r.inputPath)) {
            const int answer = AppendQuestion(Text(OutputFile));
            if (answer < 0) return OutputFile->setFocus();
            r.append = answer == 1;
        } else if (Message("Do you want to replace the existing e-mail address file with the cleaned and "
                           "sorted list?",
                           "E-Mail Address File Exists", kStyleYesNo) != kAnswerYes) {
            return;
        }
    }
    // User name is the last branch, so it also covers the case that neither of the other two
    // buttons is checked.
    r.order = SortBy[1]->isChecked()   ? CleanOrder::DomainName
              : SortBy[2]->isChecked() ? CleanOrder::None
                                       : CleanOrder::UserName;
    r.headerRow = HeaderRow();
    RunJob(
        [r](TaskControl& control) mutable {
            r.control = &control;
            return CleanList(r);
        },
        InputFile);
}

// --- Add IDs -------------------------------------------------------------------------

ManageAddID::ManageAddID(QWidget* parent)
    : ListToolForm(QStringLiteral("Add ID Numbers to a List"), kAddIdNumbersHelp, parent) {
    QPushButton* inBrowse = nullptr;
    QPushButton* outBrowse = nullptr;
    InputFile = AddFileRow(QStringLiteral("Name of E-Mail Address File Without ID Numbers"), &inBrowse);
    InputFile->setObjectName(QStringLiteral("InputFile"));
    OutputFile =
        AddFileRow(QStringLiteral("Save E-Mail Addresses With ID Numbers in this File:"), &outBrowse);
    OutputFile->setObjectName(QStringLiteral("OutputFile"));
    connect(inBrowse, &QPushButton::clicked, this,
            [this] { BrowseInto(InputFile, true, ReadFilter(), false); });
    connect(outBrowse, &QPushButton::clicked, this,
            [this] { BrowseInto(OutputFile, false, WriteFilter(), true, InputFile); });
}

// Looks into the list before starting the job, since the questions about existing numbers need the
// user and so must be settled on the window's side.
void ManageAddID::Run() {
    AddIdsRequest r;
    r.inputPath = InputPath(InputFile);
    if (r.inputPath.empty()) return InputFile->setFocus();
    if (!PathExists(r.inputPath)) {
        Message("File does not exist.", "Error", kStyleError);
        return InputFile->setFocus();
    }
    r.outputPath = OutputPath(OutputFile);
    if (r.outputPath.empty()) return OutputFile->setFocus();
    // SameFile compares the files rather than the typed text. It runs before the overwrite
    // question, so the user is not asked to overwrite the very list that is to be read.
    if (SameFile(r.inputPath, r.outputPath)) {
        Message("Input file and output file may not be the same name.", "Error", kStyleError);
        return OutputFile->setFocus();
    }
    // The texts as typed travel along with the completed paths; the messages below name the files
    // as the user wrote them.
    r.inputText = Text(InputFile);
    r.outputText = Text(OutputFile);
    if (PathExists(r.outputPath) &&
        Message("The e-mail address file \"" + r.outputText +
                    "\" already exists.\r\n\r\nDo you want to OVERWRITE the existing file?",
                "E-Mail Address File Exists", kStyleYesNo) != kAnswerYes)
        return OutputFile->setFocus();
    r.headerRow = HeaderRow();
    FirstRecordLook look;
    std::string error;
    if (!LookAtFirstRecord(r.inputPath, r.headerRow, look, error)) {
        Message(error, "Error", kStyleError);
        return;
    }
    // A list that is certainly numbered is refused here. The less certain case, a first record
    // with a delimiter and some second field, is left to the user below.
    if (look.AlreadyNumbered()) {
        Message("There is already an ID number in the \"" + r.inputText + "\" file.", "Error", kStyleError);
        return InputFile->setFocus();
    }
    // The second field of the first record is shown because only the user can tell an ID from
    // other data there. Without a delimiter there is no such field, and keepExisting stays at its
    // initial value.
    if (look.hasDelimiter)
        r.keepExisting =
            Message("The e-mail address file \"" + r.inputText +
                        "\" might already contain ID numbers.\r\n\r\nID numbers are always saved as the "
                        "second variable in the e-mail address file. The first record in the file has a "
                        "possible ID number of \"" +
                        look.field2 + "\".\r\n\r\nIs this an ID number?",
                    "ID Number Query", kStyleYesNo) == kAnswerYes;
    // New identifiers avoid those of the open study's data as well.
    const CodebookTables& cb = Codebook();
    // The paths are copied now because the worker has codebook tables of its own, in which the
    // open study does not appear. Both files must be named and exist; otherwise the strings stay
    // empty and the job skips the study.
    std::string studyCodebook, studyData;
    if (!cb.CodebookPath.empty() && !cb.DataFilePath.empty() && PathExists(cb.CodebookPath) &&
        PathExists(cb.DataFilePath)) {
        studyCodebook = cb.CodebookPath;
        studyData = cb.DataFilePath;
    }
    RunJob(
        [r, studyCodebook, studyData](TaskControl& control) mutable {
            std::string error;
            // Reading the study's IDs can fail, and then no list is written: the job returns
            // before AddRespondentIds is reached. It has to come first, since the new numbers are
            // chosen with takenIds at hand.
            if (!studyCodebook.empty() && !ReadStudyIds(studyCodebook, studyData, r.takenIds, error))
                return FailedWith(error);
            r.control = &control;
            return AddRespondentIds(r);
        },
        InputFile);
}

// --- Join -------------------------------------------------------------------------------

ManageJoin::ManageJoin(QWidget* parent)
    : ListToolForm(QStringLiteral("Join Two or More Lists"), kJoinListsHelp, parent) {
    auto* label =
        new QLabel(QStringLiteral("Names of E-Mail Address Files to be Joined  (one per line)"), this);
    // The base constructor has already put the grid into the body. Inserting at 0 and 1 pushes it
    // down, so the list of names stands above the row for the new file.
    Body()->insertWidget(0, label);
    auto* row = new QHBoxLayout;
    DataNames0 = new QPlainTextEdit(this);
    DataNames0->setObjectName(QStringLiteral("DataNames0"));
    DataNames0->setFixedHeight(110);
    auto* browse0 = new QPushButton(QStringLiteral("..."), this);
    browse0->setFixedWidth(32);
    row->addWidget(DataNames0);
    row->addWidget(browse0, 0, Qt::AlignTop);
    Body()->insertLayout(1, row);
    QPushButton* browse1 = nullptr;
    DataNames1 = AddFileRow(QStringLiteral("Name of New E-Mail Address File"), &browse1);
    DataNames1->setObjectName(QStringLiteral("DataNames1"));
    connect(browse0, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("E-Mail Address Files"), Q(ListFolder()),
                           QtFilter(ReadFilter()));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        if (dialog.exec() == QDialog::Accepted)
            for (const QString& file : dialog.selectedFiles()) {
                std::string path = S(file);
                std::string shown =
                    EqualsNoCase(ParentFolder(path), ProjectFolder()) ? FileNameOf(path) : path;
                // insertPlainText writes at the cursor, which may stand in the middle of a name.
                // Moving it to the end first, and ending each entry with a line break, keeps one
                // file per line.
                DataNames0->moveCursor(QTextCursor::End);
                DataNames0->insertPlainText(Q(shown) + QLatin1Char('\n'));
            }
        DataNames0->setFocus();
    });
    connect(browse1, &QPushButton::clicked, this,
            [this] { BrowseInto(DataNames1, false, WriteFilter(), true); });
}

void ManageJoin::Run() {
    JoinRequest r;
    // Empty entries stay empty instead of being completed, so that the check that follows sees
    // them as they are.
    for (const std::string& entry : JoinEntries(S(DataNames0->toPlainText())))
        r.paths.push_back(entry.empty() ? entry : CompleteListName(entry, ListFolder()));
    // The search covers all entries before anything is asked or written. Upper case is used for
    // the message alone; the paths in the request keep their spelling.
    const std::string missing = FirstMissingJoinFile(r.paths);
    if (!missing.empty()) {
        Message("E-mail address file " + UpperCase(missing) + " not found.", "File Specification Error",
                kStyleError);
        return DataNames0->setFocus();
    }
    r.outputPath = OutputPath(DataNames1);
    if (r.outputPath.empty()) {
        Message("A new e-mail address file name must be specified.", "File Specification Error", kStyleError);
        return DataNames1->setFocus();
    }
    if (PathExists(r.outputPath)) {
        const int answer = AppendQuestion(r.outputPath);
        if (answer < 0) return DataNames0->setFocus();
        r.append = answer == 1;
    }
    r.headerRow = HeaderRow();
    RunJob(
        [r](TaskControl& control) mutable {
            r.control = &control;
            return JoinLists(r);
        },
        DataNames0);
}

// --- Subtract -----------------------------------------------------------------------------

ManageSubtract::ManageSubtract(QWidget* parent)
    : ListToolForm(QStringLiteral("Subtract One List From Another List"), kSubtractListHelp, parent) {
    QPushButton* b[3] = {nullptr, nullptr, nullptr};
    InputFile = AddFileRow(QStringLiteral("Name of Larger E-Mail Address File"), &b[0]);
    InputFile->setObjectName(QStringLiteral("InputFile"));
    SubtractFile = AddFileRow(QStringLiteral("Remove the Names in this File from the Larger File"), &b[1]);
    SubtractFile->setObjectName(QStringLiteral("SubtractFile"));
    OutputFile = AddFileRow(QStringLiteral("Save Resultant E-Mail Addresses in this File:"), &b[2]);
    OutputFile->setObjectName(QStringLiteral("OutputFile"));
    connect(b[0], &QPushButton::clicked, this, [this] { BrowseInto(InputFile, true, ReadFilter(), false); });
    connect(b[1], &QPushButton::clicked, this,
            [this] { BrowseInto(SubtractFile, true, ReadFilter(), false); });
    connect(b[2], &QPushButton::clicked, this,
            [this] { BrowseInto(OutputFile, false, WriteFilter(), true); });
}

void ManageSubtract::Run() {
    SubtractRequest r;
    // Each pair ties a box to the request field it fills, so both inputs go through the same
    // checks in screen order. The first one that is empty or missing gets the focus, and nothing
    // after it is looked at.
    for (auto [box, path] : {std::pair{InputFile, &r.largerPath}, std::pair{SubtractFile, &r.subtractPath}}) {
        *path = InputPath(box);
        if (path->empty()) return box->setFocus();
        if (!PathExists(*path)) {
            Message("File does not exist.", "Error", kStyleError);
            return box->setFocus();
        }
    }
    r.outputPath = OutputPath(OutputFile);
    if (r.outputPath.empty()) return OutputFile->setFocus();
    if (r.largerPath == r.subtractPath || SameFile(r.largerPath, r.outputPath) ||
        SameFile(r.subtractPath, r.outputPath)) {
        Message("All three file names must be unique.", "Error", kStyleError);
        return InputFile->setFocus();
    }
    // The output can only be replaced, not extended: the result is a complete list of its own. A
    // No leaves the window as it is.
    if (PathExists(r.outputPath) && !ReplaceQuestion(Text(OutputFile))) return;
    r.headerRow = HeaderRow();
    RunJob(
        [r](TaskControl& control) mutable {
            r.control = &control;
            return SubtractList(r);
        },
        InputFile);
}

// --- Nonresponders ------------------------------------------------------------------------

ManageNonResponse::ManageNonResponse(QWidget* parent)
    : ListToolForm(QStringLiteral("Create a List of Nonresponders"), kNonrespondersHelp, parent) {
    QPushButton* b[3] = {nullptr, nullptr, nullptr};
    InputFile = AddFileRow(QStringLiteral("Name of Original E-Mail Address File:"), &b[0]);
    InputFile->setObjectName(QStringLiteral("InputFile"));
    SubtractFile = AddFileRow(QStringLiteral("Name of Survey Response File or Data File:"), &b[1]);
    SubtractFile->setObjectName(QStringLiteral("SubtractFile"));
    OutputFile = AddFileRow(QStringLiteral("Name for Nonresponders E-Mail Address File:"), &b[2]);
    OutputFile->setObjectName(QStringLiteral("OutputFile"));
    // Leaving the box is noticed through this filter, which lets eventFilter suggest an output
    // name.
    InputFile->installEventFilter(this);
    // BrowseInto sets the text and gives the box the focus, so no focus-out has yet happened with
    // the new name. Calling the handler here makes the suggestion appear at once.
    connect(b[0], &QPushButton::clicked, this, [this] {
        BrowseInto(InputFile, true, ReadFilter(), false);
        InputFile_LostFocus();
    });
    connect(b[1], &QPushButton::clicked, this, [this] {
        const std::string internet =
            Settings().InternetExtension.empty() ? ".txt" : Settings().InternetExtension;
        BrowseInto(SubtractFile, true, MakeDialogFilter("Open", ".dat " + internet), false);
    });
    connect(b[2], &QPushButton::clicked, this,
            [this] { BrowseInto(OutputFile, false, WriteFilter(), true); });
}

// Passes the event on in every case; swallowing the focus-out would keep the line edit from
// updating its own state.
bool ManageNonResponse::eventFilter(QObject* watched, QEvent* event) {
    if (watched == InputFile && event->type() == QEvent::FocusOut) InputFile_LostFocus();
    return ListToolForm::eventFilter(watched, event);
}

// Fills in a suggestion only while the output box is empty, so a name the user typed is kept and
// repeated calls do no harm. The folder is put in front only if the input had one.
void ManageNonResponse::InputFile_LostFocus() {
    const std::string name = Text(InputFile);
    if (name.empty() || !OutputFile->text().isEmpty()) return;
    std::string folder, base;
    SplitPath(name, folder, base);
    OutputFile->setText(
        Q((folder.empty() ? std::string() : folder + "/") + base + "-Nonresponders" + Extension()));
}

// The response file is completed like a list, against the list folder, and without the list
// extension, because it may be a data file.
void ManageNonResponse::Run() {
    NonrespondersRequest r;
    for (auto [box, path] : {std::pair{InputFile, &r.listPath}, std::pair{SubtractFile, &r.responsesPath}}) {
        *path = InputPath(box);
        if (path->empty()) return box->setFocus();
        if (!PathExists(*path)) {
            Message("File does not exist.", "Error", kStyleError);
            return box->setFocus();
        }
    }
    r.outputPath = OutputPath(OutputFile);
    if (r.outputPath.empty()) return OutputFile->setFocus();
    if (SameFile(r.outputPath, r.listPath) || SameFile(r.outputPath, r.responsesPath)) {
        Message("All three file names must be unique.", "Error", kStyleError);
        return InputFile->setFocus();
    }
    if (PathExists(r.outputPath) && !ReplaceQuestion(Text(OutputFile))) return;
    r.headerRow = HeaderRow();
    RunJob(
        [r](TaskControl& control) mutable {
            r.control = &control;
            return ListNonresponders(r);
        },
        SubtractFile);
}

// --- Statistics ----------------------------------------------------------------------------

ManageStats::ManageStats(QWidget* parent)
    : ListToolForm(QStringLiteral("List Statistics"), kListStatisticsHelp, parent) {
    QPushButton* browse = nullptr;
    InputFile = AddFileRow(QStringLiteral("Name of E-Mail Address File"), &browse);
    InputFile->setObjectName(QStringLiteral("InputFile"));
    auto* frame = new QGroupBox(this);
    auto* column = new QVBoxLayout(frame);
    for (int i = 0; i < 2; ++i) {
        Stats[i] = new QLabel(frame);
        Stats[i]->setObjectName(QStringLiteral("Stats%1").arg(i));
        column->addWidget(Stats[i]);
    }
    Body()->addWidget(frame);
    // Both the box and its button are watched, so turning to either clears the figures through
    // eventFilter.
    InputFile->installEventFilter(this);
    browse->installEventFilter(this);
    connect(browse, &QPushButton::clicked, this,
            [this] { BrowseInto(InputFile, true, ReadFilter(), false); });
}

// The labels describe the file last counted. Clearing them on focus-in keeps old figures from
// standing beside a name that is about to change. Only InputFile and the browse button have this
// filter, so `watched` needs no test.
bool ManageStats::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        for (QLabel* l : Stats)
            l->clear();
    return ListToolForm::eventFilter(watched, event);
}

// Counts directly, without RunJob or Finish: the window is blocked for as long as CountList runs,
// and it stays open afterwards to show the two lines.
void ManageStats::Run() {
    const std::string path = InputPath(InputFile);
    if (path.empty()) return InputFile->setFocus();
    if (!PathExists(path)) {
        Message("File does not exist.", "Error", kStyleError);
        return;
    }
    ListStats stats;
    std::string error;
    if (!CountList(path, HeaderRow(), stats, error)) {
        Message(error, "Error", kStyleError);
        return;
    }
    Stats[0]->setText(Q(stats.countLine));
    Stats[1]->setText(Q(stats.modifiedLine));
}

// --- Split ---------------------------------------------------------------------------------

ManageSplit::ManageSplit(SplitMode mode, QWidget* parent)
    : ListToolForm(QStringLiteral("Split a List"), kSplitListHelp, parent), mode_(mode) {
    // Indexed by the value of `mode`, so the order here must be that of SplitMode, counted from 0:
    // Sequential, Systematic, Random.
    const char* suffix[] = {" - Sequential", " - Systematic", " - Random"};
    setWindowTitle(windowTitle() + QString::fromLatin1(suffix[static_cast<int>(mode)]));
    QPushButton* b[3] = {nullptr, nullptr, nullptr};
    InputFile = AddFileRow(QStringLiteral("Name of E-Mail Address File to Split"), &b[0]);
    InputFile->setObjectName(QStringLiteral("InputFile"));
    const bool sequential = mode == SplitMode::Sequential;
    Output1 = AddFileRow(sequential ? QStringLiteral("File Name Prefix for Sublists:")
                                    : QStringLiteral("Name of File for E-Mail Addresses that are Selected:"),
                         &b[1]);
    Output1->setObjectName(QStringLiteral("Output1"));
    // A sequential split has one prefix instead of two output files, so neither Output2 nor its
    // button is made. Code that touches Output2 must check the mode or the pointer first.
    if (!sequential) {
        Output2 = AddFileRow(
            QStringLiteral("Name of File for E-Mail Addresses that are Not Selected:  (Optional)"), &b[2]);
        Output2->setObjectName(QStringLiteral("Output2"));
        connect(b[2], &QPushButton::clicked, this,
                [this] { BrowseInto(Output2, false, WriteFilter(), true); });
    }
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(sequential ? QStringLiteral("Number of E-Mail Addresses in Each File")
                              : mode == SplitMode::Systematic
                                  ? QStringLiteral("Value of N (Select Every Nth E-Mail Address)")
                                  : QStringLiteral("Number of E-Mail Address to Select"),
                              this));
    Number = new QLineEdit(this);
    Number->setObjectName(QStringLiteral("Number"));
    Number->setFixedWidth(80);
    row->addWidget(Number);
    row->addStretch();
    Body()->addLayout(row);
    connect(b[0], &QPushButton::clicked, this, [this] {
        std::string name = Text(InputFile);
        if (!ManageBrowse(true, ReadFilter(), false, name)) return;
        InputFile->setText(Q(name));
        // Boxes already filled are kept; only empty ones receive a suggestion.
        if (mode_ == SplitMode::Sequential) {
            if (Output1->text().isEmpty()) Output1->setText(Q(name));
        } else {
            // Cuts the last four characters, a dot and three letters in the usual case:
            // "staff.lst" gives "staff" and then, with the extension ".lst", "staff-Selected.lst"
            // and "staff-Rejected.lst". Shorter names are used whole, since the subtraction would
            // wrap around below zero.
            const std::string stem = name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
            if (Output1->text().isEmpty()) Output1->setText(Q(stem + "-Selected" + Extension()));
            if (Output2->text().isEmpty()) Output2->setText(Q(stem + "-Rejected" + Extension()));
        }
    });
    connect(b[1], &QPushButton::clicked, this, [this] { BrowseInto(Output1, false, WriteFilter(), true); });
}

void ManageSplit::Run() {
    SplitRequest r;
    r.mode = mode_;
    r.inputPath = InputPath(InputFile);
    if (r.inputPath.empty()) return InputFile->setFocus();
    if (!PathExists(r.inputPath)) {
        Message("File does not exist.", "Error", kStyleError);
        return InputFile->setFocus();
    }
    r.output1 = OutputPath(Output1);
    if (r.output1.empty()) return Output1->setFocus();
    if (Output2) r.output2 = OutputPath(Output2);
    r.listExtension = Extension();
    r.headerRow = HeaderRow();
    // In a sequential split Output1 is only a prefix, so it may equal the input name. An empty
    // output2 cannot cause a false match, because the input and the first output are known to be
    // filled in by now.
    if (mode_ != SplitMode::Sequential &&
        (r.inputPath == r.output1 || r.inputPath == r.output2 || r.output1 == r.output2)) {
        Message("All file names must be unique.", "Error", kStyleError);
        return InputFile->setFocus();
    }
    // Stored before the existence checks, because SequentialSublists gets the whole request to
    // work out the sublist names.
    r.number = Val(Text(Number));
    std::string error;
    std::vector<std::string> outputs;
    if (mode_ == SplitMode::Sequential) {
        // Every sublist is checked, not only the first.
        for (const auto& name : SequentialSublists(r, error))
            if (PathExists(name)) {
                // One existing sublist is enough: it is named in a single question, and a Yes
                // there covers the whole set. Hence the loop ends at the first hit.
                outputs.push_back(name);
                break;
            }
    } else if (PathExists(r.output1)) {
        outputs.push_back(r.output1);
    }
    if (!outputs.empty() && !ReplaceQuestion(outputs.front())) return;
    // The optional second file gets a question of its own. The first may have been approved
    // already, but nothing has been written yet, so a No here still leaves both untouched.
    if (mode_ != SplitMode::Sequential && !r.output2.empty() && PathExists(r.output2) &&
        !ReplaceQuestion(Text(Output2)))
        return;
    if (r.number == 0) {
        QApplication::beep();
        return Number->setFocus();
    }
    RunJob(
        [r](TaskControl& control) mutable {
            // The generator lives in the job and is seeded afresh for each run, so repeating a
            // random split picks different addresses.
            std::mt19937_64 engine{std::random_device{}()};
            std::uniform_real_distribution<double> uniform(0.0, 1.0);
            // Captures engine and uniform by reference and may therefore be called only while this
            // lambda runs, that is, within SplitList. The values are at least 0 and below 1.
            r.uniform = [&] { return uniform(engine); };
            r.control = &control;
            return SplitList(r);
        },
        mode_ == SplitMode::Random ? static_cast<QWidget*>(Number) : InputFile);
}

// --- Merge ---------------------------------------------------------------------------------

ManageMerge::ManageMerge(QWidget* parent)
    : ListToolForm(QStringLiteral("Merge an E-Mail List into a Orvalis Data File"), kMergeEmailListHelp,
                   parent) {
    QPushButton* b[3] = {nullptr, nullptr, nullptr};
    InputFile = AddFileRow(QStringLiteral("Name of E-Mail Address File to Merge"), &b[0]);
    InputFile->setObjectName(QStringLiteral("InputFile"));
    Output1 = AddFileRow(QStringLiteral("Name of Orvalis Codebook"), &b[1]);
    Output1->setObjectName(QStringLiteral("Output1"));
    Output2 = AddFileRow(QStringLiteral("Name of Orvalis Data File"), &b[2]);
    Output2->setObjectName(QStringLiteral("Output2"));
    connect(b[0], &QPushButton::clicked, this, [this] { BrowseInto(InputFile, true, ReadFilter(), false); });
    connect(b[1], &QPushButton::clicked, this, [this] {
        BrowseInto(Output1, true, "Codebooks (*.cod)|*.cod", false);
        const std::string cod = Text(Output1);
        // Suggests the data file beside the codebook: "study.cod" gives "study.dat". A data file
        // already entered is kept, and names under four characters are passed over, since there is
        // no extension to cut.
        if (Output2->text().isEmpty() && cod.size() >= 4)
            Output2->setText(Q(cod.substr(0, cod.size() - 4) + ".dat"));
    });
    connect(b[2], &QPushButton::clicked, this,
            [this] { BrowseInto(Output2, true, "Data Files (*.dat)|*.dat", false); });
}

// The codebook and the data file must exist already, as this tool works on a study and not on a
// new list; hence there is no question about overwriting.
void ManageMerge::Run() {
    ListMergeRequest r;
    r.listPath = InputPath(InputFile);
    if (r.listPath.empty()) return InputFile->setFocus();
    if (!PathExists(r.listPath)) {
        Message("E-Mail address file does not exist.", "Error", kStyleError);
        return InputFile->setFocus();
    }
    // Turns a box into a full path with the wanted extension, completing names against the project
    // folder and not the list folder. An empty box gives an empty string, which the callers test
    // for.
    auto studyFile = [](QLineEdit* box, const char* extension) {
        std::string name = Text(box);
        if (name.empty()) return name;
        name = CompleteListName(name, ProjectFolder());
        // Compared in lower case, so "Study.COD" passes unchanged. Names shorter than four
        // characters are compared whole, which avoids a start position below zero.
        if (LowerCase(name.size() >= 4 ? name.substr(name.size() - 4) : name) != extension) {
            // Cut at the file name's own last dot, never at a folder's.
            const size_t slash = name.find_last_of('/');
            // With ".cod" wanted, "/data/study.txt" is cut to "/data/study" and becomes
            // "/data/study.cod". In "/data.old/study" the last dot comes before the last slash, so
            // nothing is cut and the extension is simply added.
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
            name += extension;
        }
        return name;
    };
    r.codebookPath = studyFile(Output1, ".cod");
    if (r.codebookPath.empty()) return Output1->setFocus();
    if (!PathExists(r.codebookPath)) {
        Message("Codebook does not exist.", "Error", kStyleError);
        return Output1->setFocus();
    }
    r.dataPath = studyFile(Output2, ".dat");
    if (r.dataPath.empty()) return Output2->setFocus();
    if (!PathExists(r.dataPath)) {
        Message("Data file does not exist.", "Error", kStyleError);
        return Output2->setFocus();
    }
    r.headerRow = HeaderRow();
    // Fixed before the job starts, so one merge uses a single date even if it runs past midnight.
    r.today = Today();
    RunJob(
        [r](TaskControl& control) mutable {
            r.control = &control;
            return MergeListIntoData(r);
        },
        InputFile);
}
