/*
 * Turns the text of single table options into values, answering nothing for a number out of range
 * so that the caller keeps its earlier setting.
 */
#include "analysis/procedures/MatrixTableOptions.h"

#include "base/NumberText.h"

std::optional<float> ColumnSpacingItem(std::string_view value) {
    const double x = Val(value);
    if (x > 0 && x <= 3) return static_cast<float>(x);
    return std::nullopt;
}

std::optional<float> ColumnWidthItem(std::string_view value) {
    const double x = Val(value);
    if (x >= 0.1 && x <= 3) return static_cast<float>(x);
    return std::nullopt;
}

std::optional<float> LabelWidthItem(std::string_view value) {
    const double x = Val(value);
    if (x >= 0.25 && x <= 10) return static_cast<float>(x);
    return std::nullopt;
}

// Takes inches and gives twips, 1440 to the inch: 0.75 becomes 1080.
std::optional<int> StatisticWidthItem(std::string_view value) {
    const double x = Val(value);
    if (x >= 0.5 && x <= 1.5) return CLngClamped(x * 1440);
    return std::nullopt;
}

std::optional<int> DecimalPlacesItem(std::string_view value) {
    const double x = Val(value);
    if (x >= 1 && x < 7) return CIntClamped(x);
    return std::nullopt;
}

// Compared for equality before the cast, so 2.5 is refused and not cut to 2.
std::optional<int> FileHandlingItem(std::string_view value) {
    const double x = Val(value);
    if (x == 1 || x == 2 || x == 3) return static_cast<int>(x);
    return std::nullopt;
}
