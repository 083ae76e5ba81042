#include "coding/CodingOptions.h"

#include <optional>
#include <string>

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"

// Each code at the first place its two letters stand with "=" after them,
// its value the rest of the text, as the procedures read their options.
void LoadOEOptions(std::string_view text, CodingOptions& options) {
    if (auto v = FindKeyValue(text, "MO")) {
        if (v->front() == 'N') options.JoinModifiers = false;
        if (v->front() == 'Y') options.JoinModifiers = true;
    }
    if (auto v = FindKeyValue(text, "MP")) options.MinimumPercent = static_cast<float>(Val(*v));
    if (auto v = FindKeyValue(text, "AO")) {
        if (v->front() == 'N') options.AutomaticOther = false;
        if (v->front() == 'Y') options.AutomaticOther = true;
    }
    if (auto v = FindKeyValue(text, "WL")) {
        const double n = Val(*v);
        if (n >= 1000) options.WordCapacity = n > 32767 ? 32767 : static_cast<int>(n);
    }
    if (auto v = FindKeyValue(text, "FH")) {
        const double n = Val(*v);
        if (n == 1 || n == 2 || n == 3) options.VerbatimFileHandling = static_cast<int>(n);
    }
}
