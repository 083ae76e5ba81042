/*
 * Turns a MailMessage into the text of one e-mail. BuildMimeMessage checks the header values and
 * addresses before it writes anything, then appends headers, body and attachments to one string in
 * the order they are sent. Header text is made plain ASCII by EncodeHeaderText, directly or
 * through Address, and then folded at blanks by HeaderLine, so the size of the encoded words is
 * matched to its line length. Bodies and attachments pass through the wrapping form of Base64.
 * LoadAttachments fills a list of the kind that the message points to.
 */
#include "email/MimeMessage.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <ctime>

#include "base/Encoding.h"
#include "base/SafeFile.h"

namespace {

std::string ContentTypeFor(const std::string& name) {
    const std::string lower = LowerCase(name);
    auto ends = [&](std::string_view e) { return lower.size() >= e.size() && lower.ends_with(e); };
    if (ends(".png")) return "image/png";
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    if (ends(".gif")) return "image/gif";
    if (ends(".pdf")) return "application/pdf";
    if (ends(".txt")) return "text/plain";
    if (ends(".htm") || ends(".html")) return "text/html";
    return "application/octet-stream";
}

bool IsPlainAscii(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u > 126) return false;
    }
    return true;
}

// A header line may be folded only before a blank, and no line may pass 998
// characters: a word longer than this goes as encoded words, which can be
// folded between each other.
constexpr size_t kLongestPlainWord = 900;

size_t LongestWord(std::string_view text) {
    size_t longest = 0, run = 0;
    for (const char c : text) {
        run = c == ' ' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

bool FitsAsItStands(std::string_view text) {
    return IsPlainAscii(text) && LongestWord(text) <= kLongestPlainWord;
}

// "Name: value" and its line end, folded before blanks so that its lines keep
// within 78 characters wherever a blank allows; unfolded it is the value again.
std::string HeaderLine(std::string_view name, std::string_view value) {
    std::string out(name);
    out += ':';
    // The blank after the colon belongs to the text, so each piece starts with the blanks before
    // its word and a folded line begins with a blank, as it must.
    const std::string text = " " + std::string(value);
    size_t lineLength = out.size();
    size_t at = 0;
    while (at < text.size()) {
        const size_t wordStart = text.find_first_not_of(' ', at);
        if (wordStart == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        size_t wordEnd = text.find(' ', wordStart);
        if (wordEnd == std::string::npos) wordEnd = text.size();
        const size_t piece = wordEnd - at;
        // The middle test keeps the first word on the header's own line: for "Subject" lineLength
        // starts at 8, and 8 > 8 is false however long the word is. Later, at length 70, a piece
        // of 9 would make 79 and goes to a new line.
        if (lineLength + piece > 78 && lineLength > name.size() + 1 && wordStart > at) {
            out += "\r\n";
            lineLength = 0;
        }
        out.append(text, at, piece);
        lineLength += piece;
        at = wordEnd;
    }
    return out + "\r\n";
}

std::string NowDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buffer;
}

// Base64 has neither '-' nor '_', so no line of an encoded body can be taken for a boundary. The
// counter keeps two boundaries apart when the clock gives both the same ticks, which the nested
// containers of one message need.
std::string Boundary(const char* kind) {
    static std::atomic<uint64_t> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::string("=_orvalis_") + kind + "_" + std::to_string(ticks) + "_" + std::to_string(++counter);
}

// A printable name is quoted, with a backslash before each quote or backslash, so that a comma in
// it does not end it: Ann "A" Lee becomes "Ann \"A\" Lee". Encoded words are left without quotes,
// as they do not belong inside a quoted string.
std::string Address(const std::string& name, const std::string& address) {
    if (name.empty()) return "<" + address + ">";
    std::string shown = name;
    if (FitsAsItStands(name)) {
        std::string quoted = "\"";
        for (char c : name) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        shown = quoted + "\"";
    } else {
        shown = EncodeHeaderText(name);
    }
    return shown + " <" + address + ">";
}

// Base64 closes its last line, or writes nothing after the blank line for an empty text, so in
// both cases a boundary appended next starts on a new line.
void TextPart(std::string& out, const char* type, const std::string& text) {
    out += std::string("Content-Type: ") + type + "; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += Base64(text, true);
}

} // namespace

bool LoadAttachments(const std::vector<std::string>& paths, std::vector<MailAttachment>& out,
                     std::string& error) {
    out.clear();
    for (const auto& path : paths) {
        MailAttachment a;
        const size_t slash = path.find_last_of('/');
        a.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
        a.contentType = ContentTypeFor(a.fileName);
        std::string why;
        if (!ReadWholeFile(path, a.bytes, &why)) {
            error = "The attachment " + path + " cannot be read: " + why;
            return false;
        }
        out.push_back(std::move(a));
    }
    return true;
}

std::string HeaderValueProblem(std::string_view name, std::string_view value) {
    // The length is given because the literal holds a NUL: taken as a plain C string it would end
    // there, and NUL would not be searched for.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return "The " + std::string(name) + " may not hold a line break.";
    return {};
}

bool IsOneMailAddress(std::string_view address) {
    const size_t at = address.find('@');
    // The position of the @ is also the length of the local part, so this limits it to 64 bytes.
    // Refusing 0 keeps `local` from being empty when front() and back() are called below.
    if (at == std::string_view::npos || at == 0 || at > 64 || address.size() > 254 ||
        address.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view local = address.substr(0, at), domain = address.substr(at + 1);
    // Letters and digits (UTF-8 ones too) and the local part's other atom characters.
    const auto atomChar = [](unsigned char c) {
        return c >= 0x80 || std::isalnum(c) ||
               std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
    };
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    for (const char c : local)
        if (c != '.' && !atomChar(static_cast<unsigned char>(c))) return false;
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' ||
        domain.find("..") != std::string_view::npos)
        return false;
    size_t label = 0;
    for (const char c : domain) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '.') {
            label = 0;
            continue;
        }
        if (u < 0x80 && !std::isalnum(u) && c != '-') return false;
        if (++label > 63) return false;
    }
    return true;
}

// Three bytes become four characters of six bits each. "Ma" makes n = 0x4D6100, whose first groups
// are 19, 22 and 4, or "TWE"; the missing third byte is shown by "=", which gives "TWE=".
std::string Base64(std::string_view bytes, bool wrapLines) {
    static constexpr char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 38 + 8);
    size_t lineLength = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kTable[(n >> 18) & 63];
        out += kTable[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kTable[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kTable[n & 63] : '=';
        lineLength += 4;
        // 76 characters stand for 57 bytes. The count goes back to 0 here, so an input of exactly
        // 57 bytes gets one line end and not a second one after the loop.
        if (wrapLines && lineLength >= 76) {
            out += "\r\n";
            lineLength = 0;
        }
    }
    if (wrapLines && lineLength > 0) out += "\r\n";
    return out;
}

std::string EncodeHeaderText(std::string_view utf8) {
    if (FitsAsItStands(utf8)) return std::string(utf8);
    // Words of at most 42 bytes (56 base64 characters), cut between UTF-8
    // characters, so that a header's name and its first encoded word keep
    // within a line of 78 characters.
    std::string out;
    size_t start = 0;
    while (start < utf8.size()) {
        // 42 bytes are 14 whole groups, so 56 characters without padding. With the 12 characters
        // around them the word has 68, and "Subject: " in front makes 77.
        size_t end = std::min(utf8.size(), start + 42);
        // A byte of the form 10xxxxxx continues a character. When a two-byte character lies at 41
        // and 42, end steps back from 42 to 41 and the character opens the next word.
        while (end < utf8.size() && end > start && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        // HeaderLine can fold at this blank, and mail readers drop it between two encoded words,
        // so it does not show in the text.
        if (!out.empty()) out += ' ';
        out += "=?UTF-8?B?" + Base64(utf8.substr(start, end - start), false) + "?=";
        start = end;
    }
    return out;
}

std::string HtmlToPlainText(std::string_view html) {
    std::string out;
    bool inTag = false;
    std::string tag;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (inTag) {
            if (c == '>') {
                inTag = false;
                const std::string t = LowerCase(tag);
                if (t.starts_with("br") || t.starts_with("/p") || t.starts_with("/div") ||
                    t.starts_with("/tr") || t.starts_with("/h") || t.starts_with("/li"))
                    out += "\r\n";
            } else {
                tag += c;
            }
            continue;
        }
        if (c == '<') {
            inTag = true;
            tag.clear();
            continue;
        }
        if (c == '&') {
            static constexpr std::pair<std::string_view, char> kEntities[] = {
                {"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
                {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
            bool done = false;
            // After a match i stands on the entity's last character and the loop steps past it, so
            // decoded text is not read again: "&amp;lt;" gives "&lt;" and not "<". An entity that
            // is not in the table is copied as written.
            for (const auto& [name, ch] : kEntities)
                if (html.substr(i, name.size()) == name) {
                    out += ch;
                    i += name.size() - 1;
                    done = true;
                    break;
                }
            if (done) continue;
        }
        out += c;
    }
    return out;
}

std::string BuildMimeMessage(const MailMessage& m, std::string& error) {
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string*>{"sender address", &m.fromAddress},
          {"sender name", &m.fromName},
          {"reply-to address", &m.replyTo},
          {"recipient address", &m.toAddress},
          {"subject", &m.subject}}) {
        error = HeaderValueProblem(name, *value);
        if (!error.empty()) return {};
    }
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string*>{"sender address", &m.fromAddress},
          {"reply-to address", &m.replyTo},
          {"recipient address", &m.toAddress}}) {
        // Only the reply-to address may be empty, and it then gets no header below. Comparing the
        // pointers tells it from the other two, which have to be present.
        if (value->empty() && value == &m.replyTo) continue;
        if (!IsOneMailAddress(*value)) {
            error = "The " + std::string(name) + " \"" + *value + "\" is not one e-mail address.";
            return {};
        }
    }
    std::string out;
    out += HeaderLine("Date", m.date.empty() ? NowDate() : m.date);
    out += HeaderLine("From", Address(m.fromName, m.fromAddress));
    out += HeaderLine("To", "<" + m.toAddress + ">");
    if (!m.replyTo.empty()) out += HeaderLine("Reply-To", "<" + m.replyTo + ">");
    out += HeaderLine("Subject", EncodeHeaderText(m.subject));
    if (m.priority > 0) out += "X-Priority: " + std::to_string(m.priority) + "\r\n";
    out += "MIME-Version: 1.0\r\n";

    // With attachments the body is the first part of a mixed container. Without them the body's
    // own Content-Type stands among the message's headers, which is why no blank line has been
    // written yet.
    const bool attachments = m.attachments && !m.attachments->empty();
    std::string mixed;
    if (attachments) {
        mixed = Boundary("mixed");
        out += "Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n\r\n";
        out += "--" + mixed + "\r\n";
    }
    if (m.html) {
        const std::string alternative = Boundary("alt");
        out += "Content-Type: multipart/alternative; boundary=\"" + alternative + "\"\r\n\r\n";
        out += "--" + alternative + "\r\n";
        // The plain text goes first because readers of multipart/alternative prefer the last
        // version they can show, here the HTML.
        TextPart(out, "text/plain", HtmlToPlainText(m.body));
        out += "--" + alternative + "\r\n";
        TextPart(out, "text/html", m.body);
        out += "--" + alternative + "--\r\n";
    } else {
        TextPart(out, "text/plain", m.body);
    }
    if (attachments) {
        for (const auto& a : *m.attachments) {
            out += "--" + mixed + "\r\n";
            // Encoded words are declared as UTF-8, so the conversion comes before the encoding. A
            // line break in the name fails the printable ASCII test and is carried inside base64,
            // so it does not split the header.
            const std::string name = EncodeHeaderText(Cp1252ToUtf8(a.fileName));
            out += HeaderLine("Content-Type", a.contentType + "; name=\"" + name + "\"");
            out += "Content-Transfer-Encoding: base64\r\n";
            out += HeaderLine("Content-Disposition", "attachment; filename=\"" + name + "\"") + "\r\n";
            out += Base64(a.bytes, true);
        }
        out += "--" + mixed + "--\r\n";
    }
    return out;
}
