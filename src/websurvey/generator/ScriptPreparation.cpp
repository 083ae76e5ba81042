/*
 * Turns the raw script and the codebook into lookup data for the page writers: names and the
 * server choice, one branch string per variable, a name table, and the range and options of a
 * question line. BuildGeneratorNameTable has to run before ExtractLowVarHighVar and
 * SetUpTxtBxArray, since both replace names through its table. ExtractLowVarHighVar also resets
 * three option fields of the shared state, so a caller that wants only the range must save them.
 * Errors come back as a false return or an ErrorMessage.
 */
#include "websurvey/generator/ScriptPreparation.h"

#include <algorithm>
#include <cctype>

#include "base/AsciiCase.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "websurvey/generator/GenerationState.h"

namespace {

// The value of "key=" (lower case) up to the line end, trimmed; npos start when absent.
size_t FindSettingValue(std::string_view fullScript, std::string_view lowerScript, std::string_view key,
                        std::string& value, size_t& length) {
    const size_t at = lowerScript.find(key);
    if (at == std::string_view::npos) {
        return std::string_view::npos;
    }
    const size_t start = at + key.size();
    size_t end = fullScript.find("\r\n", start);
    if (end == std::string_view::npos) {
        // The last line of a script counts even without a line end.
        end = fullScript.find('\n', start);
        if (end == std::string_view::npos) end = fullScript.size();
    }
    length = end - start;
    value = Trim(fullScript.substr(start, length));
    return start;
}

bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '_' || c == '.' || c == '#' || c == '$' || c == '@' || u >= 128;
}

int ValInt(std::string_view text) {
    const double v = Val(text);
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<int>(v);
}

} // namespace

std::string ExtractDomain(std::string_view url) {
    const size_t lastDot = url.rfind('.');
    if (lastDot == std::string_view::npos) return {};
    const size_t slash = url.find('/', lastDot);
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || slash == std::string_view::npos) return {};
    scheme += 3;
    if (AsciiLowerCase(url.substr(scheme, 4)) == "www.") scheme += 4;
    if (slash <= scheme) return {};
    return std::string(url.substr(scheme, slash - scheme));
}

// Settles the survey's server in stages and returns at the first that decides: no WebFolderURL, no
// readable domain, the hosting service, a matching server profile, and last an unknown domain.
// Fields filled up to that point are returned along with an ErrorMessage.
ScriptSettingsResult GetScriptSettings(std::string_view fullScript, std::string_view studyName,
                                       std::string_view hostingServer,
                                       const std::vector<std::string>& profiles) {
    ScriptSettingsResult result;
    const std::string lowerScript = AsciiLowerCase(fullScript);
    size_t length = 0;
    if (FindSettingValue(fullScript, lowerScript, "htmlname=", result.HTMLName, length) ==
            std::string::npos ||
        result.HTMLName.empty()) {
        result.HTMLName = std::string(studyName);
    }
    result.CookieName = "Orvalis_" + result.HTMLName;
    std::replace(result.CookieName.begin(), result.CookieName.end(), ' ', '_');
    std::replace(result.CookieName.begin(), result.CookieName.end(), '.', '_');
    const size_t urlStart =
        FindSettingValue(fullScript, lowerScript, "webfolderurl=", result.WebFolderURL, length);
    if (urlStart == std::string::npos) {
        result.ErrorMessage = "WebFolderURL= is missing from the primary settings.";
        return result;
    }
    result.UrlStart = urlStart;
    result.UrlLength = length;
    // The slash has to be added before ExtractDomain, which finds no domain without one behind the
    // last dot. An empty setting becomes "/" and so ends in the error below, while UrlStart and
    // UrlLength still describe the script's own text.
    if (result.WebFolderURL.empty() || result.WebFolderURL.back() != '/') result.WebFolderURL += '/';
    result.Domain = ExtractDomain(result.WebFolderURL);
    if (result.Domain.empty()) {
        result.ErrorMessage = "There is an error in the WebFolderURL setting.";
        return result;
    }
    const std::string lowerUrl = AsciiLowerCase(result.WebFolderURL);
    // An empty hosting server must be ruled out first, because searching for an empty string
    // succeeds at position 0 in any address.
    if (!hostingServer.empty() && lowerUrl.find(AsciiLowerCase(hostingServer)) != std::string::npos) {
        result.OnHostingService = true;
        return result;
    }
    const std::string lowerDomain = AsciiLowerCase(result.Domain);
    for (size_t k = 0; k < profiles.size(); ++k) {
        if (!profiles[k].empty() && AsciiLowerCase(profiles[k]).rfind(lowerDomain, 0) == 0) {
            result.FTPServerNumber = static_cast<int>(k) + 1;
            return result;
        }
    }
    result.DomainUnknown = true;
    result.ErrorMessage = "The domain \"" + result.Domain +
                          "\" is not one of your server settings.\r\nSet "
                          "\"WebFolderURL\" to one of your existing servers\r\n\r\n-- or --\r\n\r\nAdd this "
                          "domain to your server settings (select Server/Setup).";
    return result;
}

// Rewrites each variable's VarResponses list, whose items are separated by "^^", into the string
// that WriteChoiceJumps searches. It stops at the first variable without a starting column,
// leaving that entry and the later ones empty.
bool MakeValid(GenerationState& state) {
    for (std::string& entry : state.ResponseBranches)
        entry.clear();
    for (int v = 1; v <= state.Codebook.VarCount; ++v) {
        if (state.Codebook.VarStartColumns[static_cast<size_t>(v)] == 0) {
            return false;
        }
        std::string list;
        const std::string text = state.Codebook.VarResponses[static_cast<size_t>(v)] + "^^";
        size_t from = 0;
        for (size_t marker = text.find("^^"); marker != std::string::npos; marker = text.find("^^", from)) {
            std::string piece = Trim(std::string_view(text).substr(from, marker - from));
            from = marker + 2;
            if (piece.empty()) continue;
            const size_t e = piece.find('=');
            const size_t c = piece.find(';');
            std::string item;
            if (e != std::string::npos && e + 1 == piece.size()) {
                item = piece.substr(0, e);
            } else if (c == std::string::npos && e != std::string::npos) {
                item = piece.substr(0, e);
            } else if (c != std::string::npos) {
                // Here "1=Yes;#V3=2;V9" becomes "1;#3=2;9": the label between "=" and the first
                // ";" is dropped, and blanks, parentheses and the letter V go from the branch
                // part, leaving the bare numbers that the rule reader expects.
                std::string head = e != std::string::npos && e < c ? piece.substr(0, e) : piece.substr(0, c);
                std::string tail;
                for (char ch : piece.substr(c)) {
                    if (ch != ' ' && ch != '(' && ch != ')' && ch != 'V' && ch != 'v') tail += ch;
                }
                if (tail == ";") tail.clear();
                item = head + tail;
            } else {
                item = piece;
            }
            if (!item.empty() && item.front() == ';') item.insert(0, " ");
            if (!item.empty()) list += item + "/";
        }
        // The slash on both sides lets a search for "/1;" match the whole code 1 and not the end
        // of code 11.
        state.ResponseBranches[static_cast<size_t>(v)] = "/" + (list.empty() ? std::string("#/") : list);
    }
    return true;
}

void BuildGeneratorNameTable(GenerationState& state) {
    state.SortedVariableNames.clear();
    for (int v = 1; v <= state.Codebook.VarCount; ++v) {
        const std::string name = AsciiUpperCase(Trim(state.Codebook.VarNames[static_cast<size_t>(v)]));
        if (!name.empty()) state.SortedVariableNames.emplace_back(name, v);
    }
    state.SortedVariableNames.emplace_back("TOTAL", 0);
    // Longer names must be replaced first: with "Q" and "Q-1" both present, replacing "Q" would
    // turn "Q-1" into something the table no longer finds.
    std::stable_sort(state.SortedVariableNames.begin(), state.SortedVariableNames.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

// With Q1 to Q3 as variables 4 to 6, "RADIO Q1-Q3 /R2" becomes "RADIO V4-V6 /R2" with lowVar 4,
// highVar 6, pos 8 and RotateOption -2. The returns ahead of the name replacement leave lowVar,
// highVar and pos as the caller set them, so they need values beforehand.
void ExtractLowVarHighVar(GenerationState& state, std::string& text, std::string& parameters, int& lowVar,
                          int& highVar, int& pos) {
    state.RotateOption = 0;
    state.SumTolerance = 0;
    state.ShowSumTotal = 0;
    size_t blank = text.find(' ');
    if (blank == std::string::npos) return;
    size_t p = blank; // 0-based position of the character at Pos
    parameters = " ";
    const size_t open = text.find('(');
    // Parameters behind the range ("SUM V1-V4 (100)") end the references
    // instead of starting them.
    bool parametersBehind = false;
    if (open != std::string::npos) {
        const size_t close = text.find(')');
        if (close == std::string::npos) return;
        // Text between the keyword and "(" shows that the references came first. Otherwise reading
        // starts behind ")", so that a V or a name inside the parentheses is not taken for a
        // reference.
        parametersBehind =
            !TrimBlanks(std::string_view(text).substr(blank, open > blank ? open - blank : 0)).empty();
        if (!parametersBehind) p = close + 1;
        parameters = close > open ? text.substr(open + 1, close - open - 1) : std::string();
    }
    text = AsciiUpperCase(text);
    // Where the references end: the options, or parameters written behind them.
    auto referencesEnd = [&text, parametersBehind]() {
        size_t end = text.find('/');
        if (end == std::string::npos) end = text.size();
        if (parametersBehind) end = std::min(end, text.find('('));
        return end;
    };
    // Names become numbers only as whole words, and only among the references.
    for (const auto& [name, number] : state.SortedVariableNames) {
        size_t from = std::min(p, text.size());
        for (;;) {
            const size_t limit = referencesEnd();
            const size_t at = text.find(name, from);
            if (at == std::string::npos || at + name.size() > limit) break;
            const bool startsWord = at == 0 || !IsNameChar(text[at - 1]);
            const bool endsWord = at + name.size() >= text.size() || !IsNameChar(text[at + name.size()]);
            if (!startsWord || !endsWord) {
                from = at + 1;
                continue;
            }
            const std::string replacement = "V" + std::to_string(number);
            text.replace(at, name.size(), replacement);
            // Going on behind the inserted text keeps a variable named "V1" with number 1 from
            // being found again without end.
            from = at + replacement.size();
        }
    }
    // Without a V the position stays on the blank, so the step forward below reads a bare number:
    // "TEXTBOX 12" gives 12.
    if (p < text.size()) {
        const size_t v = text.find('V', p);
        if (v != std::string::npos) p = v;
    }
    pos = static_cast<int>(p) + 1;
    if (p + 1 >= text.size()) return;
    ++p;
    pos = static_cast<int>(p) + 1;
    lowVar = ValInt(std::string_view(text).substr(p));
    highVar = lowVar;
    const size_t dash = text.find('-', p);
    // A minus sign among the options or in parameters behind the references is no range. In "V1-4"
    // no V follows the dash, so the number is read right behind it.
    if (dash != std::string::npos && dash < referencesEnd()) {
        const size_t v = text.find('V', dash);
        const size_t from = v == std::string::npos ? dash : v;
        highVar = ValInt(std::string_view(text).substr(from + 1));
    }
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return;
    // Option letters may come in any order: "/R3T" sets RotateOption to -3 and ShowSumTotal to -1.
    // A plain R stays at 1, and the negative sign tells a given number apart from it.
    for (size_t i = slash + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 'R') {
            state.RotateOption = 1;
            if (i + 1 == text.size()) return;
            const int n = ValInt(std::string_view(text).substr(i + 1));
            if (n != 0) state.RotateOption = static_cast<int16_t>(-n);
        } else if (c == 'E') {
            if (i + 1 == text.size()) {
                state.SumTolerance = 0;
                return;
            }
            const double n = Val(std::string_view(text).substr(i + 1));
            if (n != 0) state.SumTolerance = static_cast<float>(n);
        } else if (c == 'T') {
            state.ShowSumTotal = -1;
        }
    }
}

void SetUpTxtBxArray(GenerationState& state) {
    state.TextBoxVariables.fill(0);
    for (int n = 1; n <= state.ScriptLineCount(); ++n) {
        std::string line = AsciiUpperCase(state.ScriptLines[static_cast<size_t>(n)]);
        if (line.rfind("TEXTBOX ", 0) != 0) continue;
        // Names are read with the same table as question lines, so a text box
        // named by its variable's name is marked, not entry 0.
        std::string parameters;
        int low = 0;
        int high = 0;
        int pos = 0;
        // ExtractLowVarHighVar resets these three fields, so they are saved and put back;
        // otherwise this scan would leave the options of the last TEXTBOX line in the state.
        const int16_t rotate = state.RotateOption;
        const float tolerance = state.SumTolerance;
        const int16_t total = state.ShowSumTotal;
        ExtractLowVarHighVar(state, line, parameters, low, high, pos);
        state.RotateOption = rotate;
        state.SumTolerance = tolerance;
        state.ShowSumTotal = total;
        // A low of 0 means no usable reference or TOTAL; the upper bound keeps a mistyped number
        // from writing past the table.
        if (low > 0 && low < kGeneratorVariableSlots) state.TextBoxVariables[static_cast<size_t>(low)] = 1;
    }
}
