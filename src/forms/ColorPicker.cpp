/*
 * Wraps Qt's colour dialog and converts between its colours and the program's integer colour
 * values. Qt keeps the custom colours for the whole application, not for one dialog, so they are
 * loaded from the file before the dialog runs and written back only after a confirmed choice.
 */
#include "forms/ColorPicker.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "forms/WindowPlacement.h"
#include "startup/DialogRules.h"

namespace {

QColor FromColourValue(int32_t value) {
    int red = 0, green = 0, blue = 0;
    SplitRGB(value, red, green, blue);
    return QColor(red, green, blue);
}

// Red is the lowest byte: red 255, green 128, blue 0 gives 255 + 256 x 128 = 33023. Alpha is
// dropped.
int32_t ToColourValue(const QColor& colour) {
    return colour.red() + 256 * colour.green() + 65536 * colour.blue();
}

} // namespace

void SetUpColorDialog(QColorDialog& dialog, int32_t initialColour) {
    const CustomColorList colours = CustomColorsFromTable(ReadCustomColors(CustomColorsPath()));
    // All 16 are set again from the file each time, so custom colours changed in a cancelled
    // dialog do not carry over to the next one.
    for (int k = 0; k < 16; ++k)
        QColorDialog::setCustomColor(k, FromColourValue(colours[static_cast<size_t>(k)]));
    // The button texts below are changed by searching the dialog's child widgets, which works on
    // Qt's own dialog and not on a native one.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setCurrentColor(FromColourValue(initialColour));
    dialog.setWindowTitle(QStringLiteral("Select a Background Color"));
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("Apply"));
        if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
            cancel->setText(QStringLiteral("Cancel"));
    }
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        // text() returns a copy, so removing the "&" of the keyboard shortcut affects the
        // comparison only.
        if (button->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Add to Custom Colors")))
            button->setText(QStringLiteral("Add as a new custom color"));
    }
}

void SaveCustomColors() {
    CustomColorList colours{};
    for (int k = 0; k < 16; ++k)
        colours[static_cast<size_t>(k)] = ToColourValue(QColorDialog::customColor(k));
    [[maybe_unused]] const FileResult ignored = WriteCustomColors(CustomColorsPath(), colours);
}

bool SelectColor(QWidget* owner, int32_t& colour, int32_t initialColour) {
    QColorDialog dialog(owner);
    SetUpColorDialog(dialog, initialColour);
    dialog.adjustSize();
    CentreOnScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    colour = ToColourValue(dialog.selectedColor());
    SaveCustomColors();
    return true;
}
