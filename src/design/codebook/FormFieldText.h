#pragma once
// The texts that stand for a variable on the data-entry form: the placeholder
// of its input field ('[12]', padded to the width of its input area) and the
// blank input area that replaces it when the form is compiled. Widths are
// twips in the data input font (settings DataInputFontName/Size).

#include <cstdint>
#include <string>
#include <string_view>

#include "base/TextMeasurer.h"

struct FieldTextSize {
    int32_t Width = 0;
    int32_t Height = 0;
};
// The size of a text in a font, each plus 50 twips.
FieldTextSize MeasureFieldText(std::string_view text, const FontSpec& font);

// The data input font as the settings give it.
FontSpec DataInputFontFromSettings();

struct FieldShape {
    char FieldType = 0; // the format's type letter
    int FieldWidth = 0; // its width
};
FieldShape FieldShapeOf(int16_t n);

// '[12]', padded with blanks on both sides when it is narrower than the
// variable's input area ('[' + width fill characters + ']', "8" for a numeric
// field, "O" otherwise).
std::string MakeFieldText(int16_t n, const FontSpec& font);
// 1 + Fix(width x 2.1) blanks for a numeric field, x 2.5 otherwise.
std::string MakeFieldBlank(int16_t n);
