#include "analysis/procedures/means/BreakdownTable.h"

std::string BreakdownMeanPicture(int places) {
    // The last whole-number place is a "0" even without decimals, so a mean
    // that rounds to 0 prints 0 rather than an empty field.
    std::string picture(13, '#');
    picture[12] = '0';
    if (places > 0 && places <= 5) {
        picture[static_cast<std::size_t>(12 - places)] = '.';
        picture[static_cast<std::size_t>(11 - places)] = '0';
    }
    return picture;
}

std::string BreakdownCountPicture(bool fractional) {
    return fractional ? "######0.0" : "######0";
}
