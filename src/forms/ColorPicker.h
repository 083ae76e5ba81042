#pragma once
// The colour picker: the colour dialog with 16 custom colours that persist
// between runs in "CustomColors.ini" in the user's configuration folder.

#include <cstdint>

class QColorDialog;
class QWidget;

// `colour` receives the chosen colour value (red + 256 x green + 65536 x
// blue) when the user confirms, and is left alone when the user cancels.
// Returns whether a colour was chosen.
bool SelectColor(QWidget* owner, int32_t& colour, int32_t initialColour);

// The dialog as SelectColor sets it up (tests look at it): the custom
// colours from the file, the title and the button texts.
void SetUpColorDialog(QColorDialog& dialog, int32_t initialColour);
// After a confirmed choice: the dialog's custom colours written to the file
// (a file that cannot be written is passed over).
void SaveCustomColors();
