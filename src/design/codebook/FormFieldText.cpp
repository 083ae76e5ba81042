#include "design/codebook/FormFieldText.h"

#include <algorithm>
#include <cmath>

#include "base/NumberText.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

FieldTextSize MeasureFieldText(std::string_view text, const FontSpec& font) {
    TextMeasurer& measurer = *Platform().measurer;
    FieldTextSize size;
    size.Width = static_cast<int32_t>(std::lround(measurer.TextWidth(text, font))) + 50;
    size.Height = static_cast<int32_t>(std::lround(measurer.LineHeight(font))) + 50;
    return size;
}

FontSpec DataInputFontFromSettings() {
    const SettingsValues& settings = Settings();
    FontSpec font;
    if (!settings.DataInputFontName.empty()) font.name = settings.DataInputFontName;
    if (settings.DataInputFontSize > 0) font.pointSize = settings.DataInputFontSize;
    return font;
}

FieldShape FieldShapeOf(int16_t n) {
    FieldShape shape;
    if (n < 0 || n >= kCodebookTableSize) return shape;
    const std::string& format = Codebook().VarFormats[n];
    shape.FieldType = format.empty() ? 0 : format[0];
    shape.FieldWidth = std::max(0, FieldWidth(format));
    return shape;
}

std::string MakeFieldText(int16_t n, const FontSpec& font) {
    const FieldShape shape = FieldShapeOf(n);
    const bool numeric = shape.FieldType == 'N';
    const char fill = numeric ? '8' : 'O';
    const double factor = numeric ? 2.1 : 2.5;
    const std::string number = IntegerText(n);
    const std::string area = "[" + std::string(static_cast<size_t>(shape.FieldWidth), fill) + "]";
    const std::string plain = "[" + number + "]";
    if (MeasureFieldText(plain, font).Width >= MeasureFieldText(area, font).Width) return plain;
    const double half = (shape.FieldWidth - static_cast<int>(number.size())) / 2.0 * factor;
    const size_t pad = static_cast<size_t>(std::max(0.0, std::floor(half)));
    return "[" + std::string(pad, ' ') + number + std::string(pad, ' ') + "]";
}

std::string MakeFieldBlank(int16_t n) {
    const FieldShape shape = FieldShapeOf(n);
    const double factor = shape.FieldType == 'N' ? 2.1 : 2.5;
    return std::string(1 + static_cast<size_t>(std::trunc(shape.FieldWidth * factor)), ' ');
}
