/*
 * Runs the dialog that collects form layout settings, a variable selection and a form name. The
 * constructor fills the boxes from the shared Settings, and nothing is written back until
 * OKButton_Click, which stores every layout value, compacts the selection and builds the form
 * path. The caller reads CopyToFormSelection, FormName and FormPath after the dialog is accepted.
 * Browse and OK work as a pair: Browse shortens the chosen path for display, and OK completes it
 * again with the folder and the extension.
 */
#include "design/codebook/forms/DesignCopyVar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analysis/options/ProcedureTextHelpers.h"
#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/TextHelpers.h"
#include "design/codebook/forms/VariableSelectionBox.h"
#include "document/QtText.h"
#include "forms/QtPlatform.h"
#include "forms/WindowHelp.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

// Makes a drop-down list whose entry positions are the stored setting values, so reordering the
// entries would change the meaning of saved settings. An index outside the list selects nothing:
// with three entries, 2 picks the last one, while 3 or -1 leaves the box blank.
QComboBox* List(QWidget* parent, const char* name, std::initializer_list<const char*> entries, int index) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const char* entry : entries)
        box->addItem(QString::fromLatin1(entry));
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    return box;
}

} // namespace

// Always shows two decimals, so a finer value is rounded on display, and OK then stores the
// rounded one: 0.125 does not survive opening the dialog and pressing OK.
QString DesignCopyVar::InchesText(float inches) {
    return QLocale().toString(static_cast<double>(inches), 'f', 2);
}

// Brings the text to a point as decimal separator, which is what Val is given here: "0,25" and
// "0.25" both become 0.25. The locale's own separator is replaced first, in case it is neither a
// comma nor a point. A comma is therefore never read as a thousands separator: "1,250" is one and
// a quarter.
float DesignCopyVar::InchesValue(const QString& text) {
    QString plain = text.trimmed();
    plain.replace(QLocale().decimalPoint(), QStringLiteral("."));
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    return ToSingle(Val(plain.toStdString()));
}

DesignCopyVar::DesignCopyVar(QWidget* parent, const std::string& studyName, const std::string& projectPath)
    : QDialog(parent), projectPath_(projectPath) {
    setObjectName(QStringLiteral("DesignCopyVar"));
    setWindowTitle(QStringLiteral("Copy Variable(s) To Form"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    const SettingsValues& s = Settings();
    auto* layout = new QGridLayout(this);

    auto* frame1 = new QGroupBox(QStringLiteral("Variable Text Formatting"), this);
    auto* form = new QFormLayout(frame1);
    cVTFFieldPlacement =
        List(frame1, "cVTFFieldPlacement",
             {"None", "Left", "Far Left", "Right", "Far Right", "Below", "Far Below"}, s.VTFFieldPlacement);
    cVTFValueLabels =
        List(frame1, "cVTFValueLabels", {"None", "Single Column", "Multiple Columns"}, s.VTFValueLabels);
    cVTFVarSeparation =
        List(frame1, "cVTFVarSeparation",
             {"1 Blank Line", "2 Blank Lines", "3 Blank Lines", "Horizontal Line"}, s.VTFVarSeparation);
    form->addRow(QStringLiteral("Field Placement"), cVTFFieldPlacement);
    form->addRow(QStringLiteral("Value Labels"), cVTFValueLabels);
    form->addRow(QStringLiteral("Variable Separation"), cVTFVarSeparation);
    // Returns the box together with its row, because the box goes into a member while the row goes
    // into the form layout. The box belongs to frame1 from the start; the row gets its owner when
    // it is added to the form.
    const auto inches = [&](const char* name, float value) {
        auto* box = new QLineEdit(InchesText(value), frame1);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaximumWidth(70);
        auto* row = new QHBoxLayout();
        row->addWidget(box);
        row->addWidget(new QLabel(QStringLiteral("inches"), frame1));
        row->addStretch(1);
        return std::make_pair(box, row);
    };
    // A structured binding can only declare new names, so the boxes are copied to the members
    // afterwards.
    auto [labelIndent, row1] = inches("cVTFVarLabelIndent", s.VTFVarLabelIndent);
    auto [valueIndent, row2] = inches("cVTFValueLabelsIndent", s.VTFValueLabelsIndent);
    auto [space, row3] = inches("cVTFSpaceBetween", s.VTFSpaceBetween);
    cVTFVarLabelIndent = labelIndent;
    cVTFValueLabelsIndent = valueIndent;
    cVTFSpaceBetween = space;
    form->addRow(QStringLiteral("Variable Label Indent"), row1);
    form->addRow(QStringLiteral("Value Labels Indent"), row2);
    form->addRow(QStringLiteral("Space Between Columns"), row3);
    cVTFSkipCodes = new QCheckBox(QStringLiteral("Skip Codes"), frame1);
    cVTFValidCodes = new QCheckBox(QStringLiteral("Valid Codes"), frame1);
    cVTFVarNumbers = new QCheckBox(QStringLiteral("Variable Numbers"), frame1);
    cVTFCompressColumns = new QCheckBox(QStringLiteral("Compress Columns"), frame1);
    // Any non-zero setting counts as checked; OKButton_Click writes -1 for checked and 0 for
    // unchecked.
    cVTFSkipCodes->setChecked(s.VTFSkipCodes != 0);
    cVTFValidCodes->setChecked(s.VTFValidCodes != 0);
    cVTFVarNumbers->setChecked(s.VTFVarNumbers != 0);
    cVTFCompressColumns->setChecked(s.VTFCompressColumns != 0);
    auto* checks = new QGridLayout();
    checks->addWidget(cVTFSkipCodes, 0, 0);
    checks->addWidget(cVTFValidCodes, 0, 1);
    checks->addWidget(cVTFVarNumbers, 1, 0);
    checks->addWidget(cVTFCompressColumns, 1, 1);
    form->addRow(checks);
    layout->addWidget(frame1, 0, 0, 2, 1);

    auto* name = new QHBoxLayout();
    name->addWidget(new QLabel(QStringLiteral("Form Name"), this));
    DataManagerForm = new QLineEdit(FromCp1252(studyName), this);
    DataManagerForm->setObjectName(QStringLiteral("DataManagerForm"));
    name->addWidget(DataManagerForm, 1);
    BrowseButton = new QPushButton(QStringLiteral("Browse"), this);
    name->addWidget(BrowseButton);
    layout->addLayout(name, 0, 1);

    const VariableSelectionBox box = MakeVariableSelectionBox(this, QStringLiteral("Copy All Variables"),
                                                              QStringLiteral("Copy Selected Variables"),
                                                              QStringLiteral("Variables to copy:"));
    CopyAll = box.all;
    CopySelected = box.selected;
    PrintLabel1 = box.label;
    VariablesToPrint = box.variables;
    PrintLabel2 = box.hint;
    QGroupBox* frame3 = box.frame;
    layout->addWidget(frame3, 1, 1);

    Msg = new QLabel(this);
    const int count = Codebook().VarCount;
    // There is no blank after "are" in the text: the one before the number has to come from Str.
    Msg->setText(count == 1 ? QStringLiteral("There is 1 variable in the codebook.")
                            : QStringLiteral("There are") + QString::fromStdString(Str(count)) +
                                  QStringLiteral(" variables in the codebook."));
    layout->addWidget(Msg, 2, 0);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    Command2 = new QPushButton(QStringLiteral("Help"), this);
    OKButton->setDefault(true);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(Command2);
    layout->addLayout(buttons, 2, 1);

    connect(CopyAll, &QRadioButton::clicked, this, [this] { PrintSelection_Click(0); });
    connect(CopySelected, &QRadioButton::clicked, this, [this] { PrintSelection_Click(1); });
    connect(OKButton, &QPushButton::clicked, this, &DesignCopyVar::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        // Drops the result of an earlier OK too, should the same dialog object be shown again.
        CopyToFormSelection.clear();
        reject();
    });
    connect(Command2, &QPushButton::clicked, this, [] { ShowHelpContext(kDataManagerFormHelp); });
    SetWindowHelp(this, kDataManagerFormHelp);
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        std::string folder;
        std::string base;
        SplitPath(ToCp1252(DataManagerForm->text()), folder, base);
        // A bare name is looked for in the project folder, the same rule OKButton_Click applies,
        // so the browse starts where the form would be written.
        if (folder.empty()) folder = projectPath_;
        const QString chosen =
            QFileDialog::getSaveFileName(this, QStringLiteral("Save"), PathToQt(JoinPath(folder, base)),
                                         QStringLiteral("Data Manager Forms (*.frm)"));
        if (chosen.isEmpty()) return;
        std::string path = PathFromQt(chosen);
        std::string chosenFolder;
        std::string chosenBase;
        SplitPath(path, chosenFolder, chosenBase);
        // A form in the project folder is shown by its base name alone. For one elsewhere the
        // folder is kept and only ".frm" is cut, as OKButton_Click appends it again:
        // D:\Forms\Entry.frm is shown as D:\Forms\Entry. The length test keeps a text that is
        // nothing but the extension from becoming empty.
        if (chosenFolder == projectPath_)
            path = chosenBase;
        else if (path.size() > 4 && path.ends_with(".frm"))
            path.resize(path.size() - 4);
        DataManagerForm->setText(FromCp1252(path));
    });
    // Brings the selection widgets into the "all variables" state; it has to come after they have
    // been created.
    PrintSelection_Click(0);
}

// Index 1 is "selected variables", and any other value is treated as "all". The variable count is
// read at each click, not kept from when the dialog was opened.
void DesignCopyVar::PrintSelection_Click(int index) {
    ShowVariableSelection(PrintLabel1, VariablesToPrint, PrintLabel2, index == 1, Codebook().VarCount);
}

void DesignCopyVar::OKButton_Click() {
    SettingsValues& s = Settings();
    // A list without a selection gives -1, which List shows as blank again the next time.
    s.VTFFieldPlacement = static_cast<int16_t>(cVTFFieldPlacement->currentIndex());
    s.VTFValueLabels = static_cast<int16_t>(cVTFValueLabels->currentIndex());
    s.VTFVarSeparation = static_cast<int16_t>(cVTFVarSeparation->currentIndex());
    s.VTFVarLabelIndent = InchesValue(cVTFVarLabelIndent->text());
    s.VTFValueLabelsIndent = InchesValue(cVTFValueLabelsIndent->text());
    s.VTFSpaceBetween = InchesValue(cVTFSpaceBetween->text());
    s.VTFSkipCodes = cVTFSkipCodes->isChecked() ? -1 : 0;
    s.VTFValidCodes = cVTFValidCodes->isChecked() ? -1 : 0;
    s.VTFVarNumbers = cVTFVarNumbers->isChecked() ? -1 : 0;
    s.VTFCompressColumns = cVTFCompressColumns->isChecked() ? -1 : 0;
    // Set on every OK, even when no value differs from before.
    s.SettingsChanged = -1;
    // An empty list copies nothing (not an earlier selection again).
    CopyToFormSelection = CompactVariableList(ToCp1252(VariablesToPrint->text()));
    std::string folder;
    // The base name goes straight into the result member FormName. Typing just Entry leaves the
    // folder empty, so the path becomes Entry.frm in the project folder; a folder typed in front
    // of the name is kept.
    SplitPath(ToCp1252(DataManagerForm->text()), folder, FormName);
    if (folder.empty()) folder = projectPath_;
    FormPath = JoinPath(folder, FormName + ".frm");
    // Comes last, so that the results are complete when the caller sees the dialog accepted.
    accept();
}
