/*
 * Collects the studies, common variables and output names for a merge, then passes them with a
 * format statement to MergeStudies as a job. The constructor builds two panels, and OK acts on
 * whichever is shown: TakeFirstPanel checks the entries, fills request_ and swaps the panels,
 * while RunMerge adds the statement and starts the job. The request points into codebooks_, which
 * LoadStudyRow fills, so a row's codebook must not be replaced while a request using it has yet to
 * run. Back returns to the first panel, where the next OK builds the request anew.
 */
#include "utilities/datafiles/forms/UtilDefMrg.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "study/CodebookFile.h"
#include "utilities/datafiles/UtilityFiles.h"

namespace {

QPushButton* SmallBrowseButton(QWidget* parent, const QString& name) {
    auto* browse = new QPushButton(QStringLiteral("..."), parent);
    browse->setObjectName(name);
    browse->setFixedWidth(32);
    // Push buttons in a dialog are auto-default, so without this Enter in a name box could open a
    // file dialog instead of pressing OK.
    browse->setAutoDefault(false);
    return browse;
}

QLabel* BorderedLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    return label;
}

} // namespace

// Builds both panels at once and hides the second, so going back and forth only changes visibility
// and what was entered stays. The grids put study s in row s + 1, because row 0 holds the
// captions.
UtilDefMrg::UtilDefMrg(QWidget* parent) : UtilityDialog(parent, QStringLiteral("Merge"), kMergeHelp) {
    setObjectName(QStringLiteral("UtilDefMrg"));
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Codebook Names"), Panel1), 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Data File Names"), Panel1), 0, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Common Variable (if any)"), Panel1), 0, 4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);
    // Shared by the data rows and the new data file, which differ only in box and dialog kind. It
    // is a local, so the connections below capture it by copy; a reference would dangle once the
    // constructor returns.
    const auto browseData = [this](QLineEdit* box, BrowseKind kind) {
        const std::string picked = Browse(kind, QStringLiteral("Orvalis Data Files"), ".dat", box->text());
        if (picked.empty()) return;
        BrowseFolder = ParentFolder(picked);
        box->setText(ShapeBrowsed(picked, ".dat"));
        OKButton->setFocus();
    };
    for (int s = 0; s < kMaxMergeStudies; ++s) {
        CodebookNames[s] = new QLineEdit(Panel1);
        CodebookNames[s]->setObjectName(QStringLiteral("CodebookNames%1").arg(s));
        DataNames[s] = new QLineEdit(Panel1);
        DataNames[s]->setObjectName(QStringLiteral("DataNames%1").arg(s));
        CommonVar[s] = new QComboBox(Panel1);
        CommonVar[s]->setObjectName(QStringLiteral("CommonVar%1").arg(s));
        CommonVar[s]->setEditable(true);
        CommonVar[s]->setMinimumWidth(160);
        auto* codebookBrowse = SmallBrowseButton(Panel1, QStringLiteral("CodebookBrowseButton%1").arg(s));
        auto* dataBrowse = SmallBrowseButton(Panel1, QStringLiteral("DataBrowseButton%1").arg(s));
        grid->addWidget(CodebookNames[s], s + 1, 0);
        grid->addWidget(codebookBrowse, s + 1, 1);
        grid->addWidget(DataNames[s], s + 1, 2);
        grid->addWidget(dataBrowse, s + 1, 3);
        grid->addWidget(CommonVar[s], s + 1, 4);
        // The false tells LoadStudyRow that the name was browsed, so a data file found beside the
        // codebook replaces what the data box held. A failed load leaves the focus where the error
        // message put it.
        connect(codebookBrowse, &QPushButton::clicked, this, [this, s] {
            const std::string picked = Browse(BrowseKind::Open, QStringLiteral("Orvalis Codebooks"), ".cod",
                                              CodebookNames[s]->text());
            if (picked.empty()) return;
            CodebookNames[s]->setText(ShapeBrowsed(picked, ".cod"));
            if (LoadStudyRow(s, false)) OKButton->setFocus();
        });
        connect(dataBrowse, &QPushButton::clicked, this,
                [this, s, browseData] { browseData(DataNames[s], BrowseKind::Open); });
        // This also runs when the box merely loses focus; LoadStudyRow returns early for an
        // unchanged path, so the user's choice of common variable survives that.
        connect(CodebookNames[s], &QLineEdit::editingFinished, this, [this, s] { LoadStudyRow(s, true); });
    }
    const int row = kMaxMergeStudies + 1;
    grid->addWidget(new QLabel(QStringLiteral("New Codebook Name"), Panel1), row, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("New Data File Name"), Panel1), row, 2, 1, 2);
    NewCodebookName = new QLineEdit(Panel1);
    NewCodebookName->setObjectName(QStringLiteral("NewCodebookName"));
    NewDataName = new QLineEdit(Panel1);
    NewDataName->setObjectName(QStringLiteral("NewDataName"));
    auto* newCodebookBrowse = SmallBrowseButton(Panel1, QStringLiteral("CodebookBrowseButton5"));
    auto* newDataBrowse = SmallBrowseButton(Panel1, QStringLiteral("DataBrowseButton5"));
    grid->addWidget(NewCodebookName, row + 1, 0);
    grid->addWidget(newCodebookBrowse, row + 1, 1);
    grid->addWidget(NewDataName, row + 1, 2);
    grid->addWidget(newDataBrowse, row + 1, 3);
    connect(newCodebookBrowse, &QPushButton::clicked, this, [this] {
        const std::string picked =
            Browse(BrowseKind::Save, QStringLiteral("Orvalis Codebooks"), ".cod", NewCodebookName->text());
        if (picked.empty()) return;
        NewCodebookName->setText(ShapeBrowsed(picked, ".cod"));
        // Setting the text from code does not emit editingFinished, so the data file name has to
        // be proposed by this direct call.
        Browsed(NewCodebookName, picked);
        OKButton->setFocus();
    });
    connect(newDataBrowse, &QPushButton::clicked, this,
            [this, browseData] { browseData(NewDataName, BrowseKind::Save); });
    connect(NewCodebookName, &QLineEdit::editingFinished, this, [this] {
        // The new data file is proposed beside the new codebook.
        const QString text = NewCodebookName->text().trimmed();
        // A data file name already entered is kept here, unlike after a browse, where Browsed
        // overwrites it.
        if (text.isEmpty() || !NewDataName->text().trimmed().isEmpty()) return;
        const int dot = text.lastIndexOf(QLatin1Char('.'));
        // Both "both.cod" and a bare "both" give "both.dat".
        NewDataName->setText((dot < 0 ? text : text.left(dot)) + QStringLiteral(".dat"));
    });

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* studies = new QGridLayout(Panel2);
    studies->setContentsMargins(0, 0, 0, 0);
    studies->addWidget(new QLabel(QStringLiteral("Codebook Number and Name"), Panel2), 0, 0);
    studies->addWidget(new QLabel(QStringLiteral("Number of Variables"), Panel2), 0, 1);
    studies->addWidget(new QLabel(QStringLiteral("Variable Names"), Panel2), 0, 2);
    studies->setColumnStretch(0, 2);
    studies->setColumnStretch(2, 2);
    for (int s = 0; s < kMaxMergeStudies; ++s) {
        CNumName[s] = BorderedLabel(Panel2);
        CNumName[s]->setObjectName(QStringLiteral("CNumName%1").arg(s));
        NVars[s] = BorderedLabel(Panel2);
        NVars[s]->setObjectName(QStringLiteral("NVars%1").arg(s));
        NVars[s]->setAlignment(Qt::AlignCenter);
        VarList[s] = new QComboBox(Panel2);
        VarList[s]->setObjectName(QStringLiteral("VarList%1").arg(s));
        studies->addWidget(CNumName[s], s + 1, 0);
        studies->addWidget(NVars[s], s + 1, 1);
        studies->addWidget(VarList[s], s + 1, 2);
        // The lists serve to look variable numbers up.
        connect(VarList[s], &QComboBox::activated, this, [this] { FormatStatement->setFocus(); });
    }
    auto* statementLabel = new QLabel(
        QStringLiteral("Format statement to define the structure of the new codebook && data file:"), Panel2);
    statementLabel->setTextFormat(Qt::PlainText);
    // A label without a buddy shows ampersands as they are written, so the doubled one is cut down
    // to one.
    statementLabel->setText(statementLabel->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    studies->addWidget(statementLabel, kMaxMergeStudies + 1, 0, 1, 3);
    FormatStatement = AddTextBox(QString(), QStringLiteral("FormatStatement"));
    // The box belongs to the second panel, under its caption.
    if (QLayoutItem* caption = Rows()->itemAtPosition(Rows()->rowCount() - 2, 0);
        caption && caption->widget())
        caption->widget()->hide();
    // AddTextBox has put the box in the dialog's own grid. It must leave that grid and become a
    // child of Panel2, or it would stay visible while the first panel is shown.
    Rows()->removeWidget(FormatStatement);
    FormatStatement->setParent(Panel2);
    studies->addWidget(FormatStatement, kMaxMergeStudies + 2, 0, 1, 3);

    Rows()->addWidget(Panel1, Rows()->rowCount(), 0, 1, 2);
    Rows()->addWidget(Panel2, Rows()->rowCount(), 0, 1, 2);
    Panel2->setVisible(false);

    BackButton = new QPushButton(QStringLiteral("Back"), this);
    BackButton->setObjectName(QStringLiteral("BackButton"));
    BackButton->setAutoDefault(false);
    BackButton->setVisible(false);
    // Back stands at the left of the button row, the dialog's last row.
    if (auto* buttons = qobject_cast<QBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout()))
        buttons->insertWidget(0, BackButton);
    connect(BackButton, &QPushButton::clicked, this, [this] { BackButton_Click(); });
}

// Runs after a browse, when the box already holds the shaped name. The new data file name follows
// the picked codebook even if another name stood there.
void UtilDefMrg::Browsed(QLineEdit* box, const std::string&) {
    if (box != NewCodebookName) return;
    const QString text = box->text();
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    NewDataName->setText((dot < 0 ? text : text.left(dot)) + QStringLiteral(".dat"));
}

// Returns true when codebooks_[index] matches the name in the box, loading it if needed. An empty
// box gives false without a message. On success the labels, both variable lists and perhaps the
// data file name are refreshed, and the common variable goes back to none.
bool UtilDefMrg::LoadStudyRow(int index, bool fromTyping) {
    const std::string typed = UtilityBytes(CodebookNames[index]->text().trimmed());
    if (typed.empty()) return false;
    const std::string path = CompleteFileName(typed, ".cod", ProjectPath());
    // Skipping the reload keeps the chosen common variable and the pointer that request_ may hold
    // to this codebook.
    if (codebooks_[index] && path == codebookPaths_[index]) return true;
    // Loading goes into a fresh table, so a file that fails halfway leaves the row's present
    // codebook intact.
    auto cb = std::make_unique<CodebookTables>();
    std::string message;
    // The message is still empty when the file does not exist, and the path is then reported as
    // not found.
    if (!PathExists(path) || !LoadCodebook(path, *cb, message)) {
        // The row keeps what it showed.
        Message(message.empty() ? path + " not found." : message, "Codebook", kStyleError,
                CodebookNames[index]);
        return false;
    }
    // A codebook of the project folder shows as its file name alone.
    const QString shown = ShapeBrowsed(path, ".cod");
    CodebookNames[index]->setText(shown);
    NVars[index]->setText(QString::number(cb->VarCount));
    CNumName[index]->setText(QString::number(index + 1) + QStringLiteral(". ") + shown);
    // A data file beside the codebook is proposed: always after a browse,
    // into an empty box after typing.
    std::string dataPath = path;
    if (const size_t dot = dataPath.rfind('.'); dot != std::string::npos) dataPath.erase(dot);
    dataPath += ".dat";
    if (PathExists(dataPath) && (!fromTyping || DataNames[index]->text().trimmed().isEmpty())) {
        const int dot = shown.lastIndexOf(QLatin1Char('.'));
        DataNames[index]->setText((dot < 0 ? shown : shown.left(dot)) + QStringLiteral(".dat"));
    }
    CommonVar[index]->clear();
    VarList[index]->clear();
    // This extra first entry makes the index in CommonVar equal the variable number, with 0 for
    // none. VarList lacks it, so variable j stands at index j - 1 there.
    CommonVar[index]->addItem(QStringLiteral("No Common Variable"));
    // Variable numbers start at 1, and VarNames is indexed by the same numbers.
    for (int j = 1; j <= cb->VarCount; ++j) {
        const QString item =
            QString::number(j) + QStringLiteral(". ") + UtilityText(cb->VarNames[static_cast<size_t>(j)]);
        CommonVar[index]->addItem(item);
        VarList[index]->addItem(item);
    }
    CommonVar[index]->setCurrentIndex(0);
    // The old codebook is destroyed here, so a request_ built from it must not be run again; the
    // next pass through TakeFirstPanel replaces that request.
    codebooks_[index] = std::move(cb);
    codebookPaths_[index] = path;
    return true;
}

// Leaves request_ and the format statement as they are. The request is rebuilt by the next OK on
// the first panel, and the statement is offered again as the user left it.
void UtilDefMrg::BackButton_Click() {
    Panel2->setVisible(false);
    Panel1->setVisible(true);
    BackButton->setVisible(false);
    OKButton->setFocus();
}

// The visible panel is the dialog's only record of the step it is in, so code that shows or hides
// Panel1 also decides what OK does.
void UtilDefMrg::OKButton_Click() {
    if (Panel1->isVisible()) {
        TakeFirstPanel();
        return;
    }
    RunMerge();
}

// Checks the first panel and turns it into request_. Each failed check reports the error, names
// the box to mend and returns false with the first panel still showing. The checks on counts and
// names come before the codebooks are read again.
bool UtilDefMrg::TakeFirstPanel() {
    // The rows before the first empty codebook name.
    int count = 0;
    int dataCount = 0;
    bool anyCommon = false;
    // A gap ends the list: with rows 1, 2 and 4 filled, count is 2 and row 4 takes no part.
    while (count < kMaxMergeStudies && !CodebookNames[count]->text().trimmed().isEmpty()) {
        if (!DataNames[count]->text().trimmed().isEmpty()) ++dataCount;
        // An entry such as "3. AGE" counts by its leading number, and "No Common Variable" gives
        // 0.
        if (Val(UtilityBytes(CommonVar[count]->currentText())) != 0) anyCommon = true;
        ++count;
    }
    // With three codebooks, two data names are refused, three are accepted, and none asks for a
    // merge of the codebooks alone.
    if (dataCount >= 1 && dataCount != count) {
        Message("Data files must be specified for all of the\r\ncodebooks or none of the codebooks.",
                "Data File Error", kStyleError, DataNames[0]);
        return false;
    }
    if (count < 2) {
        Message("At least two codebooks must be specified for a merge.", "Codebook Error", kStyleError,
                CodebookNames[1]);
        return false;
    }
    // One study with a common variable obliges the others to have one too; if none has one, the
    // loop does not run.
    for (int s = 0; anyCommon && s < count; ++s)
        if (Val(UtilityBytes(CommonVar[s]->currentText())) == 0) {
            Message(std::string(kCommonVariableMessage), "Common Variable Error", kStyleError, CommonVar[s]);
            return false;
        }
    const std::string newCodebookTyped = UtilityBytes(NewCodebookName->text().trimmed());
    if (newCodebookTyped.empty()) {
        Message("New codebook name must be specified.", "Codebook Error", kStyleError, NewCodebookName);
        return false;
    }
    const std::string newCodebook = CompleteFileName(newCodebookTyped, ".cod", ProjectPath());
    // Only the folder has to exist already, since the codebook itself is about to be written.
    if (!IsDirectory(ParentFolder(newCodebook))) {
        Message("New codebook name is not valid", "Codebook Error", kStyleError, NewCodebookName);
        return false;
    }
    // An existing codebook is replaced only when the user says so.
    if (!AskReplace(CodebookPathOf(newCodebook), "Merge", NewCodebookName)) {
        NewCodebookName->clear();
        return false;
    }
    // Stays empty for a merge without data, which is how RunMerge knows to leave the record count
    // out of its closing message.
    std::string newData;
    if (dataCount > 0) {
        const std::string typed = UtilityBytes(NewDataName->text().trimmed());
        if (typed.empty()) {
            Message("New data file name must be specified.", "Data File Error", kStyleError, NewDataName);
            return false;
        }
        newData = CompleteFileName(typed, ".dat", ProjectPath());
        if (!IsDirectory(ParentFolder(newData))) {
            Message("New data file name is not valid.", "Dat File Error", kStyleError, NewDataName);
            return false;
        }
    }
    // Every study's codebook as its box names it now.
    MergeRequest request;
    for (int s = 0; s < count; ++s) {
        // A name changed since the last load is read again here. Passing true keeps a data file
        // name that the user has entered.
        if (!LoadStudyRow(s, true)) return false;
        MergeInput input;
        input.Codebook = codebooks_[s].get();
        // The combo box is editable, so the number may have been typed rather than picked from the
        // list.
        const double common = Val(UtilityBytes(CommonVar[s]->currentText()));
        // A typed number must name a variable of the study.
        if (common < 0 || common > codebooks_[s]->VarCount || common != static_cast<int>(common)) {
            Message("Invalid common variable.", "Common Variable Error", kStyleError, CommonVar[s]);
            return false;
        }
        input.CommonVariable = static_cast<int>(common);
        if (dataCount > 0)
            input.DataPath =
                CompleteFileName(UtilityBytes(DataNames[s]->text().trimmed()), ".dat", ProjectPath());
        request.Studies.push_back(input);
    }
    request.NewCodebookPath = newCodebook;
    request.NewDataPath = newData;
    // Stored only after the last check has passed, so a refused attempt leaves the earlier request
    // and count untouched.
    request_ = std::move(request);
    studyCount_ = count;

    // Rows beyond the merged studies may still show a codebook loaded earlier, so they are hidden.
    for (int s = 0; s < kMaxMergeStudies; ++s) {
        CNumName[s]->setVisible(s < count);
        NVars[s]->setVisible(s < count);
        VarList[s]->setVisible(s < count);
    }
    // Only an empty box gets a proposal, so a statement written before going back is not lost. Two
    // studies of 10 and 5 variables give "(1) 1-10 (2) 1-5", which takes over all variables in
    // order.
    if (FormatStatement->toPlainText().isEmpty()) {
        QString proposal;
        for (int s = 0; s < count; ++s)
            proposal += (s > 0 ? QStringLiteral(" ") : QString()) + QStringLiteral("(%1) 1-").arg(s + 1) +
                        NVars[s]->text();
        FormatStatement->setPlainText(proposal);
    }
    Panel1->setVisible(false);
    Panel2->setVisible(true);
    BackButton->setVisible(true);
    for (int s = 0; s < count; ++s) {
        // Common variable 3 is at index 2 of VarList; without one, the list starts at its first
        // variable.
        const int common = request_.Studies[static_cast<size_t>(s)].CommonVariable;
        VarList[s]->setCurrentIndex(common != 0 ? common - 1 : 0);
    }
    FormatStatement->setFocus();
    return true;
}

// Works on a copy of request_, so a failed merge can be tried again with a mended statement. The
// codebooks are not copied: the request still points at those the dialog owns, which must live
// until the job ends.
void UtilDefMrg::RunMerge() {
    MergeRequest request = request_;
    request.Statement = UtilityBytes(FormatStatement->toPlainText());
    // Shared by the work and the end handler, because the outcome must outlive this function and
    // carry the new codebook and record count to the message.
    auto out = std::make_shared<MergeOutcome>();
    RunJob(
        [out, request](TaskControl& control) {
            *out = MergeStudies(request, control);
            // Reporting the failure to the control is what makes the job end as Failed with this
            // text, instead of as Completed.
            if (!out->Ok) control.Fail(out->Message);
        },
        [this, out, withData = !request.NewDataPath.empty()](const TaskResult& end) {
            // A job that ends neither completed nor failed returns without a message.
            if (end.End != TaskEnd::Completed) {
                // The dialog stays on this panel, so the statement can be mended.
                if (end.End == TaskEnd::Failed)
                    Message("Merge Failed!\r\n\r\n" + end.Message, "Merge Error", kStyleError,
                            FormatStatement);
                return;
            }
            std::string message = "Merge was successful!\r\n\r\nThe new file contains " +
                                  IntegerText(out->NewCodebook->VarCount) + " variables";
            message += withData ? " and " + IntegerText(out->RecordsWritten) + " records." : ".";
            Message(message, "Merge", kStyleInformation);
            accept();
        });
}
