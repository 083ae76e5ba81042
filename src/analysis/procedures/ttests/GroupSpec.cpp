/*
 * Reads the grouping text of an independent-samples test and applies it to values and labels. The
 * text is first cut into two specifications; each is then treated as a list of codes or as a
 * range, and the membership test and the label builder share that one decision. Label pieces come
 * from the stored label list and are matched to codes by the same comparison that places cases.
 */
#include "analysis/procedures/ttests/GroupSpec.h"

#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// A slash decides first: "1-3/5" is a list whose item "1-3" is compared as one code, not as a
// range.
bool IsList(std::string_view spec) {
    return spec.find('/') != std::string_view::npos || spec.size() < 2 ||
           spec.find('-', 1) == std::string_view::npos;
}

// The items are views into `spec`, which must outlive them. An empty spec gives one empty item,
// and "1/" gives "1" and an empty one.
std::vector<std::string_view> ListItems(std::string_view spec) {
    std::vector<std::string_view> items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = spec.find('/', from);
        items.push_back(
            TrimBlanks(spec.substr(from, slash == std::string_view::npos ? spec.npos : slash - from)));
        if (slash == std::string_view::npos) return items;
        from = slash + 1;
    }
}

bool Matches(std::string_view value, std::string_view item, bool textVariable) {
    if (textVariable) return value == item;
    // A blank matches only a blank item, whatever number Val gives for an empty text.
    if (value.empty() != item.empty()) return false;
    return Val(value) == Val(item);
}

} // namespace

std::pair<std::string, std::string> SplitGroupSpecs(std::string_view codes) {
    std::pair<std::string, std::string> specs;
    if (codes.empty()) return specs;
    // For "(1/2)(3)" the first ")" is at 4, so three characters from 1 give "1/2"; the second pair
    // at 5 and 7 gives "3". Without a closing parenthesis the rest of the text is taken.
    const std::size_t close1 = codes.find(')');
    specs.first = std::string(codes.substr(1, close1 == codes.npos ? codes.npos : close1 - 1));
    const std::size_t open2 = codes.find('(', 1);
    if (open2 != codes.npos) {
        const std::size_t close2 = codes.find(')', open2 + 1);
        specs.second =
            std::string(codes.substr(open2 + 1, close2 == codes.npos ? codes.npos : close2 - open2 - 1));
    }
    return specs;
}

bool InGroup(std::string_view value, std::string_view spec, bool textVariable) {
    if (IsList(spec)) {
        for (std::string_view item : ListItems(spec))
            if (Matches(value, item, textVariable)) return true;
        return false;
    }
    // The search starts at 1 so that a leading minus stays a sign: "-5--1" splits into -5 and -1.
    const std::size_t dash = spec.find('-', 1);
    const std::string_view lo = TrimBlanks(spec.substr(0, dash));
    const std::string_view hi = TrimBlanks(spec.substr(dash + 1));
    if (lo == "LO") {
        if (textVariable) return value <= hi;
        return Val(value) <= Val(hi);
    }
    if (!textVariable && value.empty() && !lo.empty()) return false;
    if (hi == "HI") return textVariable ? value >= lo : Val(value) >= Val(lo);
    if (textVariable) return lo <= value && value <= hi;
    const double v = Val(value);
    return Val(lo) <= v && v <= Val(hi);
}

std::vector<std::string> ValueLabelPieces(std::string_view responses) {
    std::vector<std::string> labels;
    std::size_t from = 0;
    for (;;) {
        // A piece counts only when "^^" closes it; text after the last "^^" is dropped.
        const std::size_t end = responses.find("^^", from);
        if (end == std::string_view::npos) return labels;
        std::string_view piece = responses.substr(from, end - from);
        from = end + 2;
        if (piece.find('=') == std::string_view::npos) continue;
        const std::size_t semicolon = piece.find(';');
        if (semicolon != std::string_view::npos) piece = piece.substr(0, semicolon);
        piece = TrimBlanks(piece);
        if (!piece.empty()) labels.emplace_back(piece);
    }
}

std::string GroupLabel(std::string_view spec, const std::vector<std::string>& labels, bool textVariable) {
    if (!IsList(spec)) return std::string(spec);
    std::string joined;
    for (std::string_view item : ListItems(spec)) {
        // The first label whose code matches is used, and a code without one is left out: "1/2"
        // may give "Male+Female" or just "Male".
        for (const std::string& label : labels) {
            const std::size_t equals = label.find('=');
            std::string_view code = std::string_view(label).substr(0, equals);
            if (textVariable) code = TrimBlanks(code);
            if (Matches(code, item, textVariable)) {
                if (!joined.empty()) joined += '+';
                joined += label.substr(equals + 1);
                break;
            }
        }
    }
    return joined.empty() ? std::string(spec) : joined;
}
