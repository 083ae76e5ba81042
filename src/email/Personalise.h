#pragma once
// Each invitation's body made for one respondent: the survey link with the
// respondent's identifier in place of "(*URL*)", the record's fields in place
// of "(*n*)" and "(*column name*)", the identifier in the first form action
// of an HTML body; and, once per run, an HTML body's image files collected as
// attachments. Values put into a link are percent-encoded, values put into an
// HTML body are HTML-escaped, and an inserted value is never scanned again.

#include <string>
#include <string_view>
#include <vector>

// Addresses at this domain get the link as an anchor in a plain-text body
// (its webmail shows plain links as text).
inline constexpr std::string_view kWebmailDomain = "@AOL.COM";

std::string PercentEncode(std::string_view text);
std::string HtmlEscape(std::string_view text);

// The link for a record: the survey address, with "?id=" (or "&id=" when the
// address has a query already) and the encoded identifier when `includeId`
// and the identifier is not empty.
std::string SurveyLink(std::string_view url, std::string_view id, bool includeId);

struct PersonaliseInput {
    std::string url;
    bool includeId = false;
    std::string id;      // after the sending rules; may be empty
    std::string address; // where the message goes
    bool html = false;
    const std::vector<std::string>* fields = nullptr;      // 1..100, index 0 unused
    const std::vector<std::string>* headerNames = nullptr; // 1..count, index 0 unused
    bool bodyFromHtmlFile = false; // the body file's name holds ".htm": the form-action rule applies
};

// Replaces every "(*URL*)" (any letter case).
void ReplaceLinkTokens(std::string& body, const PersonaliseInput& in);
// Replaces every field token; an unclosed "(*" loses those two characters.
void ReplaceFieldTokens(std::string& body, const PersonaliseInput& in);
// Adds the identifier to the first `action="..."` of the body.
void AddIdToFormAction(std::string& body, const PersonaliseInput& in);
// The three in order.
std::string PersonaliseBody(std::string_view body, const PersonaliseInput& in);

// Once per run for an HTML body: "./././" becomes the body file's folder, and
// each relative SRC= value names an image file beside the body file. Only
// files that exist inside the body file's folder are attached; others are
// named in `warnings`.
void CollectImageAttachments(std::string& body, const std::string& bodyPath,
                             std::vector<std::string>& attachments, std::string& warnings);
