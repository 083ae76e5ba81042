#pragma once
// Number pictures of the breakdown table.

#include <string>

// The picture of means and standard deviations with `places` decimals (0..5):
// "############0", "##########0.0", "#########0.#0", ...
std::string BreakdownMeanPicture(int places);
// Counts: one decimal when the counts are weighted and fractional counts are on.
std::string BreakdownCountPicture(bool fractional);
