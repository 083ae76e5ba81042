#include "analysis/interpreter/TextFunctions.h"

#include "analysis/interpreter/CompilerText.h"

#include "base/NumberText.h"
#include "base/TextHelpers.h"

namespace {

using compiler_text::Trim;

constexpr std::string_view kPunctuation = "~`!@#$%^&*()-_+={}[]:;'<>?.\"";

} // namespace

std::string SoundsAlikeCode(std::string_view text) {
    std::string code;
    if (text.empty()) return code;
    std::string t(text);
    t += ',';
    t = LTrim(t);
    // Punctuation joins letters into one word (O'BRIEN, SMITH-JONES).
    std::string cleaned;
    cleaned.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i)
        if (i + 1 == t.size() || kPunctuation.find(t[i]) == std::string_view::npos) cleaned += t[i];
    for (char& c : cleaned)
        if (c < 'A' || c > 'Z') c = ',';
    size_t start = 0;
    while (start + 1 < cleaned.size()) {
        size_t comma = cleaned.find(',', start);
        std::string word = cleaned.substr(start, comma - start);
        if (!word.empty()) {
            Soundex(word);
            code += word;
        }
        start = comma + 1;
    }
    return code;
}

std::string FindValueLabel(std::string_view labels, std::string_view code) {
    const std::string wanted = Trim(code);
    std::string copy(labels);
    while (!copy.empty()) {
        if (copy.find('=') == std::string::npos) return {};
        std::string group;
        size_t semicolon = copy.find(';');
        if (semicolon != std::string::npos) {
            group = copy.substr(0, semicolon) + "^^";
            copy.erase(0, semicolon + 1);
        } else {
            group = copy;
            copy.clear();
        }
        group = Trim(group);
        size_t pos = 0;
        while (pos < group.size()) {
            size_t marker = group.find("^^", pos);
            if (marker == std::string::npos) return {};
            std::string item = group.substr(pos, marker - pos);
            item = RTrim(item);
            size_t equals = item.find('=');
            if (equals != std::string::npos && Trim(item.substr(0, equals)) == wanted)
                return item.substr(equals + 1);
            pos = marker + 2;
        }
    }
    return {};
}

void RenumberVariableList(std::string& list, std::span<const int> newNumbers, int variableCount,
                          int specialVariableNumber, int& dropped) {
    dropped = 0;
    std::string result;
    auto add = [&result](const std::string& item) {
        if (!result.empty()) result += ',';
        result += item;
    };
    std::string rest = list;
    while (!rest.empty()) {
        double v = Val(rest);
        size_t comma = rest.find(',');
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        if (v == specialVariableNumber) continue;
        if (v == 0) {
            add("0");
        } else if (v < 0) {
            add("-1");
        } else if (v > variableCount || static_cast<size_t>(v) >= newNumbers.size() ||
                   newNumbers[static_cast<size_t>(v)] == 0) {
            ++dropped;
        } else {
            add(NumberToText(newNumbers[static_cast<size_t>(v)]));
        }
    }
    list = result;
}
