/*
 * Builds the dialog that chooses how a codebook save treats data files. The constructor makes two
 * groups of radio buttons, and a click on one writes its index straight into Settings() and marks
 * the settings as changed. Form_Load then shows the stored choices, and OK only closes the dialog.
 */
#include "design/window/forms/CodebookSafetyForm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "startup/Settings.h"

CodebookSafetyForm::CodebookSafetyForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CodebookSafetyForm"));
    setWindowTitle(QStringLiteral("Codebook Safety"));
    // With these flags the title bar has no close button. Esc still closes the dialog, and choices
    // already clicked stay in force.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(QStringLiteral("Changing the format or structure of a codebook can cause problems "
                                  "when one or more data files use that codebook. "));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* withData =
        new QGroupBox(QStringLiteral(" If a data file exists with the same name as the codebook: "));
    // The layout makes the group box the parent of its buttons. Radio buttons exclude each other
    // within one parent, so the two groups keep separate choices.
    auto* withLayout = new QVBoxLayout(withData);
    // "&&" shows one "&" on screen.
    const char* safety[] = {"Do not allow changes to codebook",
                            "Allow changes to codebook && ignore data file(s)",
                            "Allow changes to codebook && automatically adjust data file",
                            "Allow changes to codebook && query about data file(s) that need to be adjusted"};
    // The position in the list is the stored value, so reordering the texts would change what
    // saved settings mean; UpdateCodebookLock, for one, takes 0 as locked.
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(QString::fromLatin1(safety[i]));
        option->setObjectName(QStringLiteral("CodebookSafetySelection%1").arg(i));
        CodebookSafetySelection[static_cast<size_t>(i)] = option;
        withLayout->addWidget(option);
        // The signal is clicked, not toggled: setChecked in Form_Load does not send it, so opening
        // the dialog changes no settings.
        connect(option, &QRadioButton::clicked, this, [i] {
            Settings().CodebookSafety = static_cast<int16_t>(i);
            Settings().SettingsChanged = -1;
        });
    }
    layout->addWidget(withData);

    auto* noData =
        new QGroupBox(QStringLiteral(" If no data file exists with the same name as the codebook: "));
    auto* noLayout = new QVBoxLayout(noData);
    const char* query[] = {"Do not query about data file(s) that need to be adjusted",
                           "Query about data file(s) that need to be adjusted"};
    for (int i = 0; i < 2; ++i) {
        auto* option = new QRadioButton(QString::fromLatin1(query[i]));
        option->setObjectName(QStringLiteral("DataQuerySelection%1").arg(i));
        DataQuerySelection[static_cast<size_t>(i)] = option;
        noLayout->addWidget(option);
        connect(option, &QRadioButton::clicked, this, [i] {
            Settings().DataQuery = static_cast<int16_t>(i);
            Settings().SettingsChanged = -1;
        });
    }
    layout->addWidget(noData);

    OKButton = new QPushButton(QStringLiteral("OK"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Has to come after both loops, as the button pointers it uses are null until then.
    Form_Load();
}

void CodebookSafetyForm::Form_Load() {
    // A stored value outside the choices selects none of them.
    const int safety = Settings().CodebookSafety;
    const int query = Settings().DataQuery;
    if (safety >= 0 && safety < 4) CodebookSafetySelection[static_cast<size_t>(safety)]->setChecked(true);
    if (query >= 0 && query < 2) DataQuerySelection[static_cast<size_t>(query)]->setChecked(true);
}
