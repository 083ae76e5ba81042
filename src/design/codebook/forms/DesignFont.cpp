/*
 * Lets the user pick a font and a size for each of four parts of the program and keeps the choice
 * in the settings. The constructor walks a table of rows and fills each pair of boxes from the
 * current settings through shared helpers. OK checks the four sizes first and stores the values
 * only when they all pass, so a refused size leaves the settings as they were. Cancel goes
 * straight to reject and stores nothing.
 */
#include "design/codebook/forms/DesignFont.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/NumberText.h"
#include "base/Platform.h"
#include "document/QtText.h"
#include "startup/Settings.h"

namespace {

const char* const kSizes[] = {"6",  "7",  "8",  "9",  "10", "11", "12", "14", "16",
                              "18", "20", "24", "36", "48", "60", "72", "84", "96"};

// Selects the entry that equals the stored name exactly, case included; with duplicates the last
// one wins. A name the desktop doesn't offer is put in the edit field instead, so pressing OK
// keeps it rather than replacing it with the first family in the list.
void FillNames(QComboBox* box, const QStringList& names, const std::string& setting) {
    box->addItems(names);
    const QString wanted = FromCp1252(setting);
    int found = -1;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) == wanted) found = i;
    if (found >= 0)
        box->setCurrentIndex(found);
    else
        box->setEditText(wanted);
}

// Entries are compared as numbers, not text, so a stored 10 finds "10". A stored 10.5 matches no
// entry and goes into the edit field as text.
void FillSizes(QComboBox* box, float setting) {
    for (const char* size : kSizes)
        box->addItem(QString::fromLatin1(size));
    int found = -1;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).toFloat() == setting) found = i;
    if (found >= 0)
        box->setCurrentIndex(found);
    else
        box->setEditText(QString::fromStdString(NumberToTextSingle(setting)));
}

QComboBox* Box(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // What the user types stays in the edit field and isn't added to the list when Enter is
    // pressed.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

} // namespace

DesignFont::DesignFont(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DesignFont"));
    setWindowTitle(QStringLiteral("System Fonts"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    // The fonts the desktop offers; the data input box keeps their own order.
    const QStringList families = QFontDatabase::families();
    QStringList sorted = families;
    sorted.sort(Qt::CaseInsensitive);
    const SettingsValues& settings = Settings();
    struct Row {
        const char* caption;
        QComboBox** font;
        QComboBox** size;
        const char* fontName;
        const char* sizeName;
        const std::string* name;
        float points;
        bool sortedNames;
    };
    // Each row holds the addresses of the box members, because the boxes don't exist yet; the loop
    // below creates them and stores them through these pointers.
    const Row rows[] = {
        {"Workspace Font", &WFont, &WSize, "WFont", "WSize", &settings.DesignFontName,
         settings.DesignFontSize, true},
        {"Data Input Font", &DFont, &DSize, "DFont", "DSize", &settings.DataInputFontName,
         settings.DataInputFontSize, false},
        {"Procedure File Editor Font", &PFont, &PSize, "PFont", "PSize", &settings.ProcFontName,
         settings.ProcFontSize, true},
        {"Results Font", &RFont, &RSize, "RFont", "RSize", &settings.ResultsFontName,
         settings.ResultsFontSize, true},
    };
    for (const Row& row : rows) {
        auto* frame = new QGroupBox(QString::fromLatin1(row.caption), this);
        auto* line = new QHBoxLayout(frame);
        *row.font = Box(frame, row.fontName);
        *row.size = Box(frame, row.sizeName);
        (*row.font)->setMinimumWidth(220);
        // Room for sizes such as "10.5" beside the arrow.
        (*row.size)->setMinimumContentsLength(5);
        (*row.size)->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The stored name goes in after the list, since filling an empty box selects its first
        // entry.
        FillNames(*row.font, row.sortedNames ? sorted : families, *row.name);
        FillSizes(*row.size, row.points);
        line->addWidget(*row.font, 1);
        line->addWidget(*row.size);
        layout->addWidget(frame);
    }
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    OKButton->setDefault(true);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &DesignFont::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void DesignFont::OKButton_Click() {
    // A size that is not a positive number would make text vanish: ask again.
    const std::pair<QComboBox*, const char*> sizes[] = {{WSize, "Workspace Font"},
                                                        {DSize, "Data Input Font"},
                                                        {PSize, "Procedure File Editor Font"},
                                                        {RSize, "Results Font"}};
    // All sizes are checked before the first setting is written; a fault in the fourth must not
    // leave three fonts changed.
    for (const auto& [box, caption] : sizes) {
        const double points = Val(ToCp1252(box->currentText()));
        // Written as a negated comparison so that a value that isn't a number fails too. 1638
        // still passes and 1639 doesn't.
        if (!(points > 0) || points > 1638) {
            ShowMessage(std::string("The size of the ") + caption + " is not a size in points.", "Error",
                        kStyleError);
            // Returning without accept() keeps the dialog open, with the cursor in the first box
            // that failed.
            box->setFocus();
            return;
        }
    }
    SettingsValues& settings = Settings();
    settings.DesignFontName = ToCp1252(WFont->currentText());
    settings.DesignFontSize = ToSingle(Val(ToCp1252(WSize->currentText())));
    settings.DataInputFontName = ToCp1252(DFont->currentText());
    settings.DataInputFontSize = ToSingle(Val(ToCp1252(DSize->currentText())));
    settings.ProcFontName = ToCp1252(PFont->currentText());
    settings.ProcFontSize = ToSingle(Val(ToCp1252(PSize->currentText())));
    settings.ResultsFontName = ToCp1252(RFont->currentText());
    settings.ResultsFontSize = ToSingle(Val(ToCp1252(RSize->currentText())));
    // Set on every OK, even if the values are the same as before.
    settings.SettingsChanged = -1;
    accept();
}
