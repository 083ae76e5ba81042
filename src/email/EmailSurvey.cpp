#include "email/EmailSurvey.h"

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"

namespace {

constexpr int kLineWidth = 60;

void AddEmailVar(std::string& out, const CodebookTables& cb, int v, int number,
                 const ResponseLineOptions& options, const FontSpec& font) {
    const auto at = static_cast<size_t>(v);
    const std::string name = LowerCase(cb.VarNames[at]);
    if (name == "ipaddress" || name == "today" || name == "respondentid" || name == "email address" ||
        name == "list id number")
        return;
    const std::string prefix = number != 0 ? IntegerText(number) + ". " : std::string();
    const std::string indent(prefix.size(), ' ');
    std::string text = prefix + (cb.VarQuestions[at].empty() ? cb.VarNames[at] : cb.VarQuestions[at]);
    while (static_cast<int>(text.size()) > kLineWidth) {
        size_t k = std::string::npos;
        for (size_t i = kLineWidth; i >= 1; --i)
            if (text[i - 1] == ' ') {
                k = i;
                break;
            }
        if (k == std::string::npos) break;
        out += text.substr(0, k - 1) + "\r\n";
        text = indent + text.substr(k);
    }
    out += text + "\r\n\r\n";
    if (!cb.VarResponses[at].empty()) {
        std::string responses = cb.VarResponses[at];
        MarkersToLineBreaks(responses);
        std::vector<std::string> lines;
        int32_t width = 0;
        SplitResponseLines(responses, options, font, lines, width);
        for (const auto& line : lines) {
            const size_t eq = line.find('=');
            out += indent + "[ ] " + (eq == std::string::npos ? line : line.substr(eq + 1)) + "\r\n";
        }
    } else {
        const std::string& format = cb.VarFormats[at];
        const int w = format.size() > 1 ? static_cast<int>(Fix(Val(format.substr(1)))) : 0;
        if (w + static_cast<int>(indent.size()) + 2 >= kLineWidth)
            out += indent + "[\r\n" + std::string(58, ' ') + "]\r\n";
        else
            out += indent + "[" + std::string(static_cast<size_t>(std::max(w, 0)), ' ') + "]\r\n";
    }
    out += "\r\n";
}

} // namespace

std::string BuildEmailSurvey(const CodebookTables& cb, bool numbers, const ResponseLineOptions& options,
                             const FontSpec& designFont) {
    const std::string rule(59, '-');
    std::string out =
        rule +
        "\r\nPlease click the REPLY BUTTON of your email program to\r\nparticipate in this survey.\r\n" +
        rule +
        "\r\n\r\nInstructions:\r\n\r\nPlace an X between the brackets to indicate your response.\r\n\r\n";
    int number = 0;
    for (int i = 1; i <= cb.VarCount; ++i) {
        if (numbers) ++number;
        AddEmailVar(out, cb, i, number, options, designFont);
        // A question shared by the variables that follow is written once.
        while (i < cb.VarCount) {
            const std::string& q = cb.VarQuestions[static_cast<size_t>(i)];
            if (cb.VarQuestions[static_cast<size_t>(i + 1)] != q || Trim(q).empty()) break;
            ++i;
        }
    }
    return out;
}
