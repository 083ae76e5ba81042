#pragma once
// Rules of the shared dialogs: colour values and their HTML form, the custom
// colours kept between runs, the kinds of the file open dialog, and lengths
// in the user's measurement unit.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/SafeFile.h"

// ---- colours -------------------------------------------------------------------
// A colour value is red + 256 x green + 65536 x blue, each part 0..255.

void SplitRGB(int32_t colour, int& red, int& green, int& blue);
// "#FF8000", "&HFF8000" and "FF8000" give 33023: two hexadecimal digits each
// for red, green and blue; a piece without hexadecimal digits is 0.
int32_t ParseHTMLColor(std::string_view text);
// "#" and two upper-case hexadecimal digits for each part.
std::string MakeHTMLColor(int red, int green, int blue);

// The 16 custom colours of the colour dialog as a table of 64 bytes: colour k
// is bytes 4k, 4k+1 and 4k+2 (red, green, blue); byte 4k+3 is 0.
using CustomColorTable = std::array<uint8_t, 64>;
using CustomColorList = std::array<int32_t, 16>;
CustomColorTable BuiltInCustomColors();
// "CustomColors.ini" in the user's configuration folder.
std::string CustomColorsPath();
// The built-in table with bytes 0..62 replaced by the lines of the file
// ("index,value" each); a missing file or line, or a value outside 0..255,
// leaves the built-in byte.
CustomColorTable ReadCustomColors(const std::string& path);
CustomColorList CustomColorsFromTable(const CustomColorTable& table);
// Writes all 64 lines "index,value" ended by CR LF.
FileResult WriteCustomColors(const std::string& path, const CustomColorList& colours);

// ---- file open dialog ------------------------------------------------------------

struct OpenDialogKind {
    std::string_view title;
    std::string_view description; // "Text Files (*.txt;*.text)"
    std::string_view patterns;    // "*.txt;*.text"
    bool thumbnails = false;      // pictures: the file list shows thumbnails
};
// Kinds 1..5: text, HTML, graphic, wallpaper, sound; nothing for any other.
std::optional<OpenDialogKind> OpenDialogKindOf(int kind);
// Where the dialog starts: the folder of the file named so far (the part
// before its first ";") when that folder exists, else the project folder
// (the wallpaper folder for kind 4).
std::string OpenDialogStartFolder(int kind, std::string_view file, std::string_view projectPath,
                                  std::string_view wallpaperPath);

// ---- measurement units -----------------------------------------------------------
// Lengths in documents are twips: 1440 per inch, 567 per centimetre.

enum MeasurementUnitCode : int16_t { kUnitInches = 1, kUnitCentimetres = 2 };
struct DialogUnitState {
    int16_t MeasurementUnit = kUnitInches;
};
DialogUnitState& DialogUnits();

// The value of the text after its first "," has become "." (the caller's
// text keeps that change); 0 when it does not start with a number.
double DlgStringToValue(std::string& text);
// The length the text gives in MeasurementUnit, in twips, rounded half to
// even. Any other unit is an internal error: a message, and 0.
int32_t DlgString2Twips(std::string_view text);
// The length in MeasurementUnit as "###0.00" with "." as decimal point
// (the dialogs show the user's own decimal separator in its place). Any
// other unit: a message and an empty text.
std::string Twips2DlgString(float twips);
