/*
 * Judges an option's setting text against the check kind of its row. `CheckSetting` trims the text
 * and drops its mark once, then a switch hands it to one of the small rules above it. The rules
 * build on one another: the whole-number rule adds a test to the range rule, and the "A" rule
 * falls back to either. Nothing is kept between calls.
 */
#include "analysis/options/OptionChecks.h"

#include <string>

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

struct Range {
    double lo = 0;
    double hi = 0;
};

// lo and hi are read from either side of the first "-".
Range ReadRange(std::string_view allowed) {
    std::size_t dash = allowed.find('-');
    if (dash == std::string_view::npos) {
        return {Val(allowed), 0};
    }
    return {Val(allowed.substr(0, dash)), Val(allowed.substr(dash + 1))};
}

bool Allowed(std::string_view allowed, char c) {
    return allowed.find(c) != std::string_view::npos;
}

// An empty setting passes here, unlike in the number rules.
bool LetterRule(std::string_view s, std::string_view allowed) {
    return s.size() <= 1 && (s.empty() || Allowed(allowed, s[0]));
}

bool NumberRule(std::string_view s, std::string_view allowed) {
    // Without this test an empty text would read as 0 and pass a range such as "0-4".
    if (s.empty()) {
        return false;
    }
    Range range = ReadRange(allowed);
    double value = Val(s);
    return range.lo <= value && value <= range.hi;
}

bool WholeRule(std::string_view s, std::string_view allowed) {
    // `Int` drops the fraction, so 2.5 compares with 2 and fails.
    return NumberRule(s, allowed) && Val(s) == Int(Val(s));
}

// "A", or a number other than 0 (a written "0" counts) that passes the rule.
bool AOrNumber(std::string_view s, std::string_view allowed, bool whole) {
    if (s == "A") {
        return true;
    }
    // Text without a number also reads as 0, so only the exact text "0" may go on to the range
    // test.
    if (Val(s) == 0 && s != "0") {
        return false;
    }
    return whole ? WholeRule(s, allowed) : NumberRule(s, allowed);
}

} // namespace

bool CheckSetting(OptionCheck kind, int maxSettingLength, std::string_view allowedValues,
                  std::string_view setting) {
    std::string s = Trim(setting);
    if (static_cast<long long>(s.size()) > maxSettingLength) {
        return false;
    }
    if (!s.empty() && s.back() == '!') {
        // Blanks before the "!" stay, so "Y !" becomes "Y " and fails as a letter.
        s.pop_back();
    }
    switch (kind) {
    case OptionCheck::Letter:
        return LetterRule(s, allowedValues);
    case OptionCheck::WholeInRange:
        return WholeRule(s, allowedValues);
    case OptionCheck::NumberInRange:
    case OptionCheck::NumberInRange4:
    case OptionCheck::PlacesInRange:
        return NumberRule(s, allowedValues);
    case OptionCheck::FreeList:
    case OptionCheck::FreeText:
        return true;
    case OptionCheck::NeverValid:
        return false;
    case OptionCheck::LetterSet:
        if (s.empty()) {
            return false;
        }
        for (char c : s) {
            if (!Allowed(allowedValues, c)) {
                return false;
            }
        }
        return true;
    case OptionCheck::QuotedText:
        return s.size() < 2 || (s.front() == '"' && s.back() == '"');
    case OptionCheck::AOrWholeInRange:
        return AOrNumber(s, allowedValues, true);
    case OptionCheck::AOrNumberInRange:
        return AOrNumber(s, allowedValues, false);
    case OptionCheck::LetterWithCount:
        if (s.size() == 1) {
            return Allowed(allowedValues, s[0]);
        }
        // With "B" allowed, "B12" passes and "B0" does not.
        return s.size() > 1 && Val(std::string_view(s).substr(1)) != 0 && Allowed(allowedValues, s[0]);
    case OptionCheck::WeightSetting:
        return s == "N" || (s.size() >= 3 && s.front() == '(' && s.back() == ')');
    }
    return LetterRule(s, allowedValues);
}
