/*
 * Shows three settings flags as check boxes and, on OK, writes them to the settings and copies
 * them to the codebook context, so that both agree. The boxes are filled once, in the constructor,
 * and nothing is written before OK, so cancelling has nothing to undo. A flag is stored as -1 for
 * on and 0 for off, while reading takes any non-zero value as on.
 */
#include "design/codebook/forms/GridDefaults.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "startup/Settings.h"
#include "study/CodebookFile.h"

GridDefaults::GridDefaults(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GridDefaults"));
    setWindowTitle(QStringLiteral("Data Input Defaults"));
    // This replaces the dialog's default flags, so the title bar and close button have to be
    // named.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 12);
    layout->setSpacing(8);
    const SettingsValues& settings = Settings();
    SSCheck1 = new QCheckBox(QStringLiteral("Missing OK"), this);
    SSCheck2 = new QCheckBox(QStringLiteral("Auto Advance"), this);
    SSCheck3 = new QCheckBox(QStringLiteral("Caps Lock"), this);
    SSCheck1->setChecked(settings.DefaultMissingAllowed != 0);
    SSCheck2->setChecked(settings.DefaultAutoAdvance != 0);
    SSCheck3->setChecked(settings.DefaultCapsLock != 0);
    for (QCheckBox* box : {SSCheck1, SSCheck2, SSCheck3})
        layout->addWidget(box);
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout();
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command1->setDefault(true);
    buttons->addWidget(Command1);
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    layout->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, &GridDefaults::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    // Done last, because the size hint comes from the widgets in the layout; 220 is the least
    // width.
    setFixedSize(sizeHint().expandedTo(QSize(220, 0)));
}

void GridDefaults::Command1_Click() {
    SettingsValues& settings = Settings();
    settings.DefaultMissingAllowed = SSCheck1->isChecked() ? -1 : 0;
    settings.DefaultAutoAdvance = SSCheck2->isChecked() ? -1 : 0;
    settings.DefaultCapsLock = SSCheck3->isChecked() ? -1 : 0;
    // Set on each OK, even when no box was altered.
    settings.SettingsChanged = -1;
    // New variables take their flags from the codebook context.
    CodebookContext& io = CodebookIo();
    io.DefaultMissingAllowed = settings.DefaultMissingAllowed;
    io.DefaultAutoAdvance = settings.DefaultAutoAdvance;
    io.DefaultCapsLock = settings.DefaultCapsLock;
    accept();
}
