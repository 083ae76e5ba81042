#pragma once
// Invitations as MIME messages: UTF-8 bodies in base64, names and subjects
// encoded by RFC 2047 when they are not plain ASCII, an HTML body sent with a
// plain-text alternative, attachments as base64 parts. Header values with a
// line break are refused, so no field can add a header of its own. Header
// lines are folded before blanks to 78 characters where a blank allows, and
// never pass 998.

#include <string>
#include <string_view>
#include <vector>

struct MailAttachment {
    std::string fileName;
    std::string contentType;
    std::string bytes;
};

// Reads the files; false with `error` naming the first that cannot be read.
bool LoadAttachments(const std::vector<std::string>& paths, std::vector<MailAttachment>& out,
                     std::string& error);

struct MailMessage {
    std::string fromAddress, fromName, replyTo, toAddress, subject; // UTF-8
    std::string body;                                               // UTF-8
    bool html = false;
    int priority = 0; // 0 none, 1 high, 3 normal, 5 low
    std::string date; // RFC 5322 date; empty: now
    const std::vector<MailAttachment>* attachments = nullptr;
};

// The reason a header value cannot be used (a line break or NUL in it), or "".
std::string HeaderValueProblem(std::string_view name, std::string_view value);
// True for one plain address, local-part@domain: no blanks, angle brackets,
// commas, quotes or other characters that would make a header hold more
// than one address or a broken one.
bool IsOneMailAddress(std::string_view address);

std::string Base64(std::string_view bytes, bool wrapLines);
// "=?UTF-8?B?...?=" words when the text is not printable ASCII or holds a word
// too long for a header line, else the text.
std::string EncodeHeaderText(std::string_view utf8);
// The text of an HTML body for its plain-text part: tags dropped, line
// breaks at block ends, entities for the common characters decoded.
std::string HtmlToPlainText(std::string_view html);

// The whole message (headers and body, CR LF line ends); empty with `error`
// when a header value is refused.
std::string BuildMimeMessage(const MailMessage& message, std::string& error);
