/*
 * Makes one respondent's body from a shared template by replacing tokens in a copy of it.
 * PersonaliseBody runs three passes that depend on their order: the survey link, then the record's
 * fields, then the identifier in a form's action. Each pass edits the same string in place and
 * moves on behind what it has inserted. CollectImageAttachments stands apart from these: it
 * changes the template itself and gathers the paths of the images that it names.
 */
#include "email/Personalise.h"

#include <algorithm>
#include <filesystem>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A link without a query gets "?id=7", one that holds a '?' gets "&id=7". The encoding turns '('
// and '*' into %28 and %2A, so an identifier cannot bring in a token for the field pass that
// follows.
std::string SurveyLink(std::string_view url, std::string_view id, bool includeId) {
    std::string link(url);
    if (includeId && !id.empty())
        link += std::string(link.find('?') == std::string::npos ? "?" : "&") + "id=" + PercentEncode(id);
    return link;
}

void ReplaceLinkTokens(std::string& body, const PersonaliseInput& in) {
    std::string link = SurveyLink(in.url, in.id, in.includeId);
    if (in.html)
        link = HtmlEscape(link);
    else if (UpperCase(in.address).find(kWebmailDomain) != std::string::npos)
        link = "<a href=\"" + HtmlEscape(link) + "\">" + HtmlEscape(in.url) + "</a>";
    size_t from = 0;
    for (;;) {
        // The position is found in an upper-cased copy but used in the body itself, so UpperCase
        // has to keep the number of bytes. `from` then skips the inserted link, so a token inside
        // the link cannot be replaced over and over.
        const size_t at = UpperCase(std::string_view(body).substr(from)).find("(*URL*)");
        if (at == std::string::npos) return;
        body.replace(from + at, 7, link);
        from += at + link.size();
    }
}

void ReplaceFieldTokens(std::string& body, const PersonaliseInput& in) {
    size_t start = 0;
    for (;;) {
        const size_t open = body.find("(*", start);
        if (open == std::string::npos) return;
        // The search starts behind the opening pair, so the '*' of "(*)" is not used for both
        // ends.
        const size_t close = body.find("*)", open + 2);
        if (close == std::string::npos) {
            body.erase(open, 2);
            return;
        }
        const std::string name = UpperCase(Trim(std::string_view(body).substr(open + 2, close - open - 2)));
        // The link pass owns this name, so the token is left as written and not looked up as a
        // column.
        if (name == "URL") {
            start = close + 1;
            continue;
        }
        size_t index = 0;
        const double number = Val(name);
        // A number is tried before the column names, so "(*3*)" means field 3 even if a column is
        // titled "3". Otherwise the first column with the name wins. A token that matches nothing,
        // or a field the record lacks, is replaced by an empty value.
        if (number > 0 && number <= 100) {
            index = static_cast<size_t>(CLngClamped(number));
        } else if (in.headerNames) {
            for (size_t i = 1; i < in.headerNames->size(); ++i) {
                const std::string& column = (*in.headerNames)[i];
                // Without the test for an empty title, "(**)" would match the first untitled
                // column.
                if (!column.empty() && UpperCase(column) == name) {
                    index = i;
                    break;
                }
            }
        }
        std::string value;
        if (index > 0 && in.fields && index < in.fields->size()) value = (*in.fields)[index];
        if (in.html) value = HtmlEscape(value);
        body.replace(open, close + 2 - open, value);
        // The inserted value is not scanned again: a value holding a token
        // stays as written, and no value can make the replacing endless.
        start = open + value.size();
    }
}

void AddIdToFormAction(std::string& body, const PersonaliseInput& in) {
    if (in.id.empty() || !in.bodyFromHtmlFile) return;
    const size_t action = body.find("action=\"");
    if (action == std::string::npos) return;
    // This is the place of the opening quote, 7 characters after the 'a'. The identifier goes in
    // before the closing quote: action="go" becomes action="go?id=7".
    const size_t open = action + 7;
    const size_t close = body.find('"', open + 1);
    if (close == std::string::npos) return;
    const bool hasQuery = body.substr(open + 1, close - open - 1).find('?') != std::string::npos;
    const std::string add =
        std::string(hasQuery ? (in.html ? "&amp;" : "&") : "?") + "id=" + PercentEncode(in.id);
    body.insert(close, add);
}

std::string PersonaliseBody(std::string_view body, const PersonaliseInput& in) {
    std::string copy(body);
    copy += "\r\n";
    // The link goes first: were the fields put in before it, a field value holding "(*URL*)" would
    // be replaced as well.
    ReplaceLinkTokens(copy, in);
    ReplaceFieldTokens(copy, in);
    AddIdToFormAction(copy, in);
    return copy;
}

void CollectImageAttachments(std::string& body, const std::string& bodyPath,
                             std::vector<std::string>& attachments, std::string& warnings) {
    namespace fs = std::filesystem;
    const size_t slash = bodyPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : bodyPath.substr(0, slash + 1);
    for (size_t at; (at = body.find("./././")) != std::string::npos;)
        body.replace(at, 6, folder);
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    size_t pos = 0;
    for (;;) {
        const size_t src = UpperCase(std::string_view(body).substr(pos)).find("SRC=");
        if (src == std::string::npos) return;
        size_t p = pos + src + 4;
        if (p < body.size() && (body[p] == '\'' || body[p] == '"')) ++p;
        size_t e = p + 1;
        while (e < body.size() && body[e] != ' ' && body[e] != '"' && body[e] != '\'' && body[e] != '>')
            ++e;
        pos = e;
        if (p >= body.size()) return;
        const std::string value = body.substr(p, std::min(e, body.size()) - p);
        if (value.find(':') != std::string::npos || value.front() == '/') continue;
        const fs::path file = fs::weakly_canonical(fs::path(folder) / value, ec);
        // Compares whole path components after links and ".." are resolved. With the root /mail/a,
        // the file /mail/ab/x.png differs at "ab", where a comparison of the texts would take it
        // as inside.
        const auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
        if (ec || rootEnd != root.end() || !fs::is_regular_file(file, ec)) {
            warnings += "The image " + value +
                        " was not attached: only files in the folder of the body file are.\r\n";
            continue;
        }
        const std::string path = file.string();
        // The resolved paths are compared, so "x.png" and "./x.png" make one attachment.
        if (std::find(attachments.begin(), attachments.end(), path) == attachments.end())
            attachments.push_back(path);
    }
}
