/*
 * Shows two pairs of font and size boxes and carries their values between the shared Settings()
 * and the screen. The constructor builds the widgets, and Fill loads each pair from the settings,
 * matching sizes through the text SizeText gives. Nothing is stored while the user chooses:
 * OKButton_Click reads the boxes, checks both sizes and then writes all the values together, while
 * Cancel goes straight to QDialog::reject.
 */
#include "analysis/window/forms/SystemFonts.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/NumberText.h"
#include "base/Platform.h"
#include "document/QtText.h"
#include "forms/WindowPlacement.h"
#include "startup/Settings.h"

namespace {

// Suggestions only: Fill makes the size box editable, so a size between these can be typed.
const int kSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 36, 48, 60, 72, 84, 96};

QString SizeText(float size) {
    return QString::number(static_cast<double>(size), 'g', 6);
}

// Adding the boxes to the frame's layout makes the frame their parent, so it deletes them.
QGroupBox* FontFrame(const char* caption, QFontComboBox* font, QComboBox* size) {
    auto* frame = new QGroupBox(QString::fromLatin1(caption));
    auto* row = new QHBoxLayout(frame);
    row->addWidget(font, 1);
    row->addWidget(size);
    return frame;
}

void Fill(QFontComboBox* font, QComboBox* size, const std::string& name, float points) {
    // A font that is not installed is shown as the font the system puts in
    // its place, so that OK alone leaves the text looking as it does.
    int index = font->findText(FromCp1252(name));
    if (index < 0 && !name.empty()) index = font->findText(QFontInfo(QFont(FromCp1252(name))).family());
    // An empty name, or one whose substitute is not listed either, falls back to the first font.
    font->setCurrentIndex(index >= 0 ? index : 0);
    // This must come before setEditText below, which has no effect on a box that is not editable.
    size->setEditable(true);
    size->setMinimumWidth(size->fontMetrics().horizontalAdvance(QStringLiteral("888.88")) + 40);
    for (int s : kSizes)
        size->addItem(QString::number(s));
    // A size of 12 selects entry 6; 8.25 is not in the list and goes into the edit field as text.
    const int sizeIndex = size->findText(SizeText(points));
    if (sizeIndex >= 0)
        size->setCurrentIndex(sizeIndex);
    else
        size->setEditText(SizeText(points));
}

} // namespace

SystemFontsDialog::SystemFontsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SystemFonts"));
    setWindowTitle(QStringLiteral("System Fonts"));
    PFont = new QFontComboBox;
    PFont->setObjectName(QStringLiteral("PFont"));
    PSize = new QComboBox;
    PSize->setObjectName(QStringLiteral("PSize"));
    RFont = new QFontComboBox;
    RFont->setObjectName(QStringLiteral("RFont"));
    RSize = new QComboBox;
    RSize->setObjectName(QStringLiteral("RSize"));
    OKButton = new QPushButton(QStringLiteral("OK"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    const SettingsValues& s = Settings();
    Fill(PFont, PSize, s.ProcFontName, s.ProcFontSize);
    Fill(RFont, RSize, s.ResultsFontName, s.ResultsFontSize);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    auto* top = new QVBoxLayout(this);
    top->addWidget(FontFrame("Procedure File Editor", PFont, PSize));
    top->addWidget(FontFrame("Results Editor", RFont, RSize));
    top->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &SystemFontsDialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    CentreOver(this, parent);
}

void SystemFontsDialog::OKButton_Click() {
    // Read from the text, not from the list's index, because a typed size need not have an entry.
    const double procSize = Val(PSize->currentText().toStdString());
    const double resultsSize = Val(RSize->currentText().toStdString());
    // A size that is no number keeps the font's size as it was.
    if (procSize <= 0 || resultsSize <= 0 || procSize > 1000 || resultsSize > 1000) {
        // One bad size refuses both: the dialog stays open and no setting has been touched yet.
        ShowMessage("Please enter a font size in points.", "System Fonts", kStyleWarning);
        return;
    }
    SettingsValues& s = Settings();
    s.ProcFontSize = static_cast<float>(procSize);
    s.ProcFontName = ToCp1252(PFont->currentText());
    s.ResultsFontSize = static_cast<float>(resultsSize);
    s.ResultsFontName = ToCp1252(RFont->currentText());
    // Set on each accepted OK, even when the values equal the old ones.
    s.SettingsChanged = -1;
    accept();
}
