/*
 * Lets the user choose what to run and how, with the choices held in model_ and the widgets merely
 * showing them. A click or typed procedure list is passed to the model, and ShowModel then copies
 * the model's state back into the widgets, so rules about what is enabled or visible stay in the
 * model. The starting page and the typed results file name are handed over only when OK is
 * pressed. OKButton_Click then asks the model to accept, and on success stores the outcome in
 * choices_ for the caller to read through Choices().
 */
#include "analysis/window/forms/RunDialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/HelpTopics.h"
#include "base/Platform.h"
#include "base/TextHelpers.h"
#include "forms/QtPlatform.h"
#include "forms/WindowHelp.h"
#include "forms/WindowPlacement.h"

RunDialog::RunDialog(const RunDialogStart& start, QWidget* parent)
    : QDialog(parent), model_(start), projectPath_(start.projectPath) {
    setObjectName(QStringLiteral("RunDialog"));
    setWindowTitle(QStringLiteral("Run Procedure(s)"));
    // The flags are set while the window is still hidden, since changing them on a visible window
    // hides it.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* procedures = new QGroupBox(QStringLiteral("Procedures"));
    auto* procLayout = new QVBoxLayout(procedures);
    const char* procCaptions[] = {"All", "Current Procedure Only", "Current Procedure To End",
                                  "Selected Procedure(s)"};
    // The button's index is cast straight to ProcedureChoice, and ShowModel casts back to find the
    // button, so the captions must stay in the order of the enum's values. The mode and output
    // buttons below depend on their enums in the same way.
    for (int i = 0; i < 4; ++i) {
        ProceduresButton[i] = new QRadioButton(QString::fromLatin1(procCaptions[i]));
        ProceduresButton[i]->setObjectName(QStringLiteral("ProceduresButton%1").arg(i));
        procLayout->addWidget(ProceduresButton[i]);
        // clicked comes only from the user, not from setChecked, so the ShowModel call here cannot
        // set off this handler again.
        connect(ProceduresButton[i], &QRadioButton::clicked, this, [this, i] {
            model_.ChooseProcedures(static_cast<ProcedureChoice>(i));
            ShowModel();
        });
    }
    auto* procBox = new QGridLayout;
    ProceduresToRun = new QLineEdit;
    ProceduresToRun->setObjectName(QStringLiteral("ProceduresToRun"));
    // Sends the box's focus events through eventFilter, which reports them to the model.
    ProceduresToRun->installEventFilter(this);
    // textEdited is not emitted by setText, so text that ShowModel puts in the box is not taken
    // for typing.
    connect(ProceduresToRun, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.TypeProcedures(text.toStdString());
        ShowModel();
    });
    StartingPageNumber = new QLineEdit;
    StartingPageNumber->setObjectName(QStringLiteral("StartingPageNumber"));
    procBox->addWidget(new QLabel(QStringLiteral("Procedure(s) To Run")), 0, 0);
    procBox->addWidget(ProceduresToRun, 0, 1);
    procBox->addWidget(new QLabel(QStringLiteral("Starting Page Number")), 1, 0);
    procBox->addWidget(StartingPageNumber, 1, 1);
    procLayout->addLayout(procBox);

    auto* mode = new QGroupBox(QStringLiteral("Mode"));
    auto* modeLayout = new QVBoxLayout(mode);
    const char* modeCaptions[] = {"Interactive", "Batch", "Test Only"};
    for (int i = 0; i < 3; ++i) {
        ModeButton[i] = new QRadioButton(QString::fromLatin1(modeCaptions[i]));
        ModeButton[i]->setObjectName(QStringLiteral("ModeButton%1").arg(i));
        modeLayout->addWidget(ModeButton[i]);
        connect(ModeButton[i], &QRadioButton::clicked, this, [this, i] {
            model_.ChooseMode(static_cast<RunMode>(i));
            ShowModel();
        });
    }
    modeLayout->addStretch();

    Output = new QGroupBox(QStringLiteral("Output"));
    auto* outLayout = new QVBoxLayout(Output);
    const char* outCaptions[] = {"Printer", "File"};
    for (int i = 0; i < 2; ++i) {
        OutputButton[i] = new QRadioButton(QString::fromLatin1(outCaptions[i]));
        OutputButton[i]->setObjectName(QStringLiteral("OutputButton%1").arg(i));
        outLayout->addWidget(OutputButton[i]);
        connect(OutputButton[i], &QRadioButton::clicked, this, [this, i] {
            model_.ChooseOutput(static_cast<RunOutput>(i));
            ShowModel();
            // Comes after ShowModel, which sets whether the file name box is visible; a hidden box
            // could not take the focus at once.
            if (i == 1) BatchResultsFileName->setFocus();
        });
    }
    NoDelayCheckBox = new QCheckBox(QStringLiteral("No Delay"));
    NoDelayCheckBox->setObjectName(QStringLiteral("NoDelayCheckBox"));
    connect(NoDelayCheckBox, &QCheckBox::clicked, this, [this](bool on) { model_.SetNoDelay(on); });

    BatchResultsFileNameLabel = new QLabel(QStringLiteral("File Name For Results:"));
    BatchResultsFileName = new QLineEdit;
    BatchResultsFileName->setObjectName(QStringLiteral("BatchResultsFileName"));
    BatchButton = new QToolButton;
    BatchButton->setObjectName(QStringLiteral("BatchButton"));
    BatchButton->setText(QStringLiteral("..."));
    BatchButton->setToolTip(QStringLiteral("Choose the file for the results"));
    connect(BatchButton, &QToolButton::clicked, this, &RunDialog::BatchButton_Click);

    OKButton = new QPushButton(QStringLiteral("OK"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    HelpButton = new QPushButton(QStringLiteral("Help"));
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    connect(OKButton, &QPushButton::clicked, this, &RunDialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(kRunProceduresHelp); });
    SetWindowHelp(this, kRunProceduresHelp);

    auto* right = new QVBoxLayout;
    right->addWidget(OKButton);
    right->addWidget(CancelButton);
    right->addWidget(HelpButton);
    right->addStretch();

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(mode);
    auto* outColumn = new QVBoxLayout;
    outColumn->addWidget(Output);
    outColumn->addWidget(NoDelayCheckBox);
    modeRow->addLayout(outColumn);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(BatchResultsFileNameLabel);
    fileRow->addWidget(BatchResultsFileName, 1);
    fileRow->addWidget(BatchButton);

    auto* left = new QVBoxLayout;
    left->addWidget(procedures);
    left->addLayout(modeRow);
    left->addLayout(fileRow);

    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right);

    // Opening: the procedures (Selected when the editor has a selection),
    // then the remembered mode and output.
    model_.ChooseProcedures(start.editorHasSelection ? ProcedureChoice::Selected
                                                     : start.rememberedProcedures);
    model_.ChooseMode(start.mode);
    model_.ChooseOutput(start.output);
    // Needs all the widgets above to exist, and brings them into line with the opening choices
    // just made.
    ShowModel();
    // Without page numbering the box stays empty. With it, a stored page number of 0 is shown as
    // 1, and other numbers are shown as they are.
    if (start.pageNumbering)
        StartingPageNumber->setText(QString::number(start.pageNumber == 0 ? 1 : start.pageNumber));
    CentreOver(this, parent);
    // Moves the focus to OK shortly after the event loop gets going. OKButton is the timer's
    // context object, so the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(10, OKButton, [this] { OKButton->setFocus(); });
}

// Copies the model's state into the widgets and is called after each change that can affect more
// than one of them.
void RunDialog::ShowModel() {
    showing_ = true;
    const int procedure = static_cast<int>(model_.Procedures());
    ProceduresButton[procedure]->setChecked(true);
    ProceduresButton[3]->setEnabled(model_.SelectedEnabled());
    const QString text = QString::fromStdString(model_.ProceduresText());
    // The text is left alone while the user is in the box, because setText would move the cursor
    // to the end in the middle of typing.
    if (ProceduresToRun->text() != text && !ProceduresToRun->hasFocus()) ProceduresToRun->setText(text);
    ModeButton[static_cast<int>(model_.Mode())]->setChecked(true);
    OutputButton[static_cast<int>(model_.Output())]->setChecked(true);
    Output->setVisible(model_.OutputVisible());
    NoDelayCheckBox->setVisible(model_.NoDelayVisible());
    NoDelayCheckBox->setChecked(model_.NoDelay());
    BatchResultsFileNameLabel->setVisible(model_.FileNameVisible());
    BatchResultsFileName->setVisible(model_.FileNameVisible());
    BatchButton->setVisible(model_.FileNameVisible());
    const QString file = PathToQt(model_.BatchFileNameText());
    if (BatchResultsFileName->text() != file) BatchResultsFileName->setText(file);
    showing_ = false;
    // Rows may have appeared or vanished above, so the window is fitted to what is now visible.
    adjustSize();
}

// Only observes: the model is told when the procedures box gains or loses the focus, and the event
// is then passed on so that the box still handles it.
bool RunDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ProceduresToRun) {
        if (event->type() == QEvent::FocusIn) model_.SetProceduresBoxFocused(true);
        if (event->type() == QEvent::FocusOut) model_.SetProceduresBoxFocused(false);
    }
    return QDialog::eventFilter(watched, event);
}

void RunDialog::BatchButton_Click() {
    QFileDialog dialog(this, QStringLiteral("Rich Text Files"));
    dialog.setObjectName(QStringLiteral("BatchFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Rich Text Files (*.rtf)"));
    // Added when the user types a name without an extension, so "results" becomes "results.rtf".
    dialog.setDefaultSuffix(QStringLiteral("rtf"));
    std::string folder;
    std::string name;
    // The name already in the box sets where the file dialog starts. If it has no folder part, the
    // dialog opens in the project's folder.
    SplitPath(PathFromQt(BatchResultsFileName->text()), folder, name);
    dialog.setDirectory(PathToQt(folder.empty() ? projectPath_ : folder));
    dialog.selectFile(PathToQt(name));
    // Cancelling leaves both the model and the box as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    model_.BrowsedBatchFile(PathFromQt(dialog.selectedFiles().first()));
    ShowModel();
    BatchResultsFileName->setFocus();
    // Puts the cursor behind the chosen name without selecting it, so that typing adds to the name
    // instead of replacing it.
    BatchResultsFileName->end(false);
}

void RunDialog::OKButton_Click() {
    // These two boxes have no edit handler, so their text must reach the model before Accept
    // judges it.
    model_.SetStartingPageText(StartingPageNumber->text().toStdString());
    model_.SetBatchFileNameText(PathFromQt(BatchResultsFileName->text()));
    const RunDialogModel::Outcome outcome = model_.Accept();
    // A refused choice shows the model's message and keeps the dialog open for correction;
    // choices_ is not touched.
    if (!outcome.accepted) {
        ShowMessage(outcome.error, std::string(kRunErrorTitle), kStyleError);
        return;
    }
    // Stored before accept() ends the dialog, since the caller reads Choices() afterwards.
    choices_ = outcome.choices;
    accept();
}
