#include "coding/CodingOptions.h"

#include <optional>
#include <string>

#include "base/NumberText.h"

namespace {

// The value after the first "XX=" of the code: the rest of the text.
std::optional<std::string_view> ValueOf(std::string_view text, std::string_view code) {
    for (size_t at = text.find(code); at != std::string_view::npos; at = text.find(code, at + 1)) {
        if (at + 3 >= text.size()) return std::nullopt; // nothing after the "="
        if (text[at + 2] == '=') return text.substr(at + 3);
    }
    return std::nullopt;
}

} // namespace

void LoadOEOptions(std::string_view text, CodingOptions& options) {
    if (auto v = ValueOf(text, "MO")) {
        if (v->front() == 'N') options.JoinModifiers = false;
        if (v->front() == 'Y') options.JoinModifiers = true;
    }
    if (auto v = ValueOf(text, "MP")) options.MinimumPercent = static_cast<float>(Val(*v));
    if (auto v = ValueOf(text, "AO")) {
        if (v->front() == 'N') options.AutomaticOther = false;
        if (v->front() == 'Y') options.AutomaticOther = true;
    }
    if (auto v = ValueOf(text, "WL")) {
        const double n = Val(*v);
        if (n >= 1000) options.WordCapacity = n > 32767 ? 32767 : static_cast<int>(n);
    }
    if (auto v = ValueOf(text, "FH")) {
        const double n = Val(*v);
        if (n == 1 || n == 2 || n == 3) options.VerbatimFileHandling = static_cast<int>(n);
    }
}
