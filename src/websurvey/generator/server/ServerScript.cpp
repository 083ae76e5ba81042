/*
 * Adapts the Perl script templates to one survey and works out the paths, names and keys they
 * need. A template is read and joined with the part the scripts share, then its values are
 * checked, and only then are its markers and default lines replaced. The replacements look for
 * exact template text, spaces and quotes included, so the templates and this code have to change
 * together. Folder questions are answered on the text of the paths alone, by splitting them into
 * parts and comparing these, without looking at a disk. Failures come back as a message or an
 * empty result, not as an exception.
 */
#include "websurvey/generator/server/ServerScript.h"

#include <sys/random.h>

#include <algorithm>

#include "base/AsciiCase.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "study/CodebookTables.h"
#include "websurvey/script/SurveySettings.h"

namespace {

bool HasLineBreak(std::string_view text) {
    // The length 3 is given because the set includes a NUL character, at which a plain literal
    // would end. A NUL in a value is thus refused like a line break.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Accepts ASCII letters and digits besides the characters in `allowed`, so accented letters fail.
// An empty text passes; callers that need a value test for that themselves.
bool OnlyOf(std::string_view text, std::string_view allowed) {
    for (const char c : text) {
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && allowed.find(c) == std::string_view::npos) return false;
    }
    return true;
}

// A name the server may use in a file name: no folder, no hidden file.
bool FileNamePart(std::string_view text) {
    // Slashes and backslashes are not in the allowed set, which keeps the name within one folder.
    // Dots are fine after the first character, so "poll.v2" passes and ".poll" does not.
    return !text.empty() && text.front() != '.' && text.front() != ' ' && text.front() != '-' &&
           OnlyOf(text, "._ -");
}

// Replaces the character `offset` places after the first `marker`.
void ReplaceCharAfter(std::string& text, std::string_view marker, size_t offset, char value) {
    // The offset counts from the first character of the marker, not from its end. Nothing changes
    // when the marker is not found or the place lies beyond the text.
    const size_t at = text.find(marker);
    if (at != std::string::npos && at + offset < text.size()) text[at + offset] = value;
}

// Splits at both kinds of slash and drops empty parts and ".", so "/www//cgi/" and "www\cgi" both
// give "www" and "cgi". A ".." is kept as a part, for the caller to resolve.
std::vector<std::string> PathParts(std::string_view path) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += path[i];
        }
    }
    return parts;
}

} // namespace

std::string PerlQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // These are the two characters with a meaning inside Perl's single quotes. An unescaped
        // backslash at the end of a value would swallow the closing quote.
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out;
}

std::string ServerScriptName(std::string_view cgiBin) {
    // "/cgi-bin/survey.pl" gives "survey.pl". An action that ends in "/" gives an empty name,
    // which WriteServerScript refuses.
    const size_t slash = cgiBin.rfind('/');
    return std::string(slash == std::string_view::npos ? cgiBin : cgiBin.substr(slash + 1));
}

std::string ServerPageFolder(std::string_view rootFolder, std::string_view scriptFolder,
                             std::string_view webFolderURL, std::string_view siteRootURL) {
    const std::vector<std::string> script = PathParts(scriptFolder);
    if (script.empty()) return {};
    std::string_view webPath;
    // The part of the URL after the site root is the path below the root folder. When the URL does
    // not begin with the site root, the path starts at the first "/" after the host name instead,
    // and a URL without one counts as the root itself.
    if (!siteRootURL.empty() && webFolderURL.substr(0, siteRootURL.size()) == siteRootURL) {
        webPath = webFolderURL.substr(siteRootURL.size());
    } else {
        const size_t scheme = webFolderURL.find("://");
        const size_t slash = webFolderURL.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
        if (slash != std::string_view::npos) webPath = webFolderURL.substr(slash);
    }
    std::vector<std::string> pages = PathParts(rootFolder);
    for (const std::string& part : PathParts(webPath))
        pages.push_back(part);
    // Leading folders that both paths share need no step. With the root "www", the script in
    // "www/cgi-bin" and the web path "surveys/", one part is common, and the result is one "../"
    // followed by "surveys/", that is "../surveys/".
    size_t common = 0;
    while (common < script.size() && common < pages.size() && script[common] == pages[common])
        ++common;
    std::string folder;
    for (size_t i = common; i < script.size(); ++i)
        folder += "../";
    for (size_t i = common; i < pages.size(); ++i)
        folder += pages[i] + "/";
    // No steps at all means the pages lie in the script's own folder. That is returned as "./",
    // since an empty result stands for an unknown script folder.
    return folder.empty() ? "./" : folder;
}

bool ChangePerlScript(std::string& script, const SurveySettings& s, const ServerScriptValues& v,
                      std::string& error) {
    // Every value is checked before the text changes.
    struct Checked {
        const char* what;
        std::string_view value;
    };
    const std::string method = AsciiLowerCase(Trim(s.HTML_Method));
    const Checked texts[] = {
        {"Perl path", s.HTML_Perl},
        {"mail program", s.HTML_MailProgram},
        {"SMTP mail server", s.HTML_SMTPMailServer},
        {"web domain", s.WebDomain},
        {"storage folder", v.ServerStorageFolder},
        {"cookie name", v.CookieName},
        {"recipient", v.RecipientAddress},
        {"web folder URL", s.HTML_WebFolderURL},
        {"page folder", v.PageFolder},
        {"password field", s.HTML_PasswordField},
        {"ID field", s.HTML_IDField},
        {"login failed text", s.HTML_FailText},
        {"failed button text", s.HTML_FailButtonText},
    };
    // These values stand on single lines of the script, where a line break would end the line
    // early. Field names are not in the list: one with a line break is left out further down and
    // does not stop the writing.
    for (const Checked& c : texts) {
        if (HasLineBreak(c.value)) {
            error = std::string("The ") + c.what +
                    " of the survey holds a line break, which cannot go into the "
                    "server script.";
            return false;
        }
    }
    const auto refuse = [&](const std::string& text) {
        error = text;
        return false;
    };
    if (!s.HTML_Perl.empty() && !OnlyOf(s.HTML_Perl, "/\\:._+-"))
        return refuse("The Perl path \"" + s.HTML_Perl + "\" is not a plain path (no blanks or quotes).");
    // The mail program and the SMTP server are each checked only for the mail methods that write
    // them into the script, so a leftover value of the other kind does not block the survey.
    if ((v.MailMethod == 0 || v.MailMethod == 1) && !OnlyOf(s.HTML_MailProgram, "/\\:._+-"))
        return refuse("The mail program \"" + s.HTML_MailProgram +
                      "\" is not a plain path (no blanks or quotes).");
    if ((v.MailMethod == 2 || v.MailMethod == 3) && !OnlyOf(s.HTML_SMTPMailServer, ".-:"))
        return refuse("The SMTP mail server \"" + s.HTML_SMTPMailServer + "\" is not a host name.");
    // OnlyOf would let letters through, so the digits are tested separately. An empty port is
    // accepted and leaves the template's own port in place.
    if (!v.SMTPPort.empty() && (v.SMTPPort.size() > 5 || !OnlyOf(v.SMTPPort, "") ||
                                v.SMTPPort.find_first_not_of("0123456789") != std::string::npos))
        return refuse("The SMTP port \"" + v.SMTPPort + "\" is not a number.");
    if (!FileNamePart(v.StudyName))
        return refuse(
            "The study name \"" + v.StudyName +
            "\" cannot name the response file on the server: use letters, digits, blanks, \".\", \"_\" "
            "and \"-\".");
    if (!FileNamePart(v.PageBaseName))
        return refuse(
            "The HTML name \"" + v.PageBaseName +
            "\" cannot name the survey's pages on the server: use letters, digits, blanks, \".\", \"_\" "
            "and \"-\".");
    // The leading dot is optional: ".dat" and "dat" both pass, and the dot is added further down.
    // A second dot, as in "a.b", is refused, and so is "." alone. The limit of 11 characters
    // includes the dot.
    std::string extension = v.InternetExtension;
    if (extension.empty() || extension.size() > 11 ||
        !OnlyOf(extension.substr(extension[0] == '.' ? 1 : 0), "") || extension == ".")
        return refuse("The response file extension \"" + v.InternetExtension +
                      "\" must be a dot and letters or digits.");

    // 1. The interpreter line (the first line, whatever its line end).
    const size_t lineEnd = script.find_first_of("\r\n");
    // The text is replaced up to the line end but not including it, so the template keeps its own
    // kind of line break.
    script.replace(0, lineEnd == std::string::npos ? script.size() : lineEnd, "#!" + s.HTML_Perl);
    // 2. Windows servers.
    if (v.ServerType == 1) ReplaceCharAfter(script, "$NTServer", 13, 'Y');
    // 3.-5. Cookie name, domain, the cutter page's message.
    ReplaceFirst(script, "[cookie_name]", PerlQuoted(v.CookieName));
    ReplaceFirst(script, "[domain]", PerlQuoted(s.WebDomain));
    // The message names what the cutter page clears: the address with or without the cookie, or
    // the cookie alone. It stays empty when neither is controlled.
    std::string message;
    if (s.HTML_IPControl == 1)
        message = s.HTML_GiveCookie != 0 ? "Your IP address and cookie have been deleted."
                                         : "Your IP address has been removed.";
    else if (s.HTML_IPControl == 0 && s.HTML_GiveCookie != 0)
        message = "The cookie has been deleted.";
    ReplaceFirst(script, "[cookie_message]", message);
    // 6. Posts from other sites.
    if (s.HTML_AllowCrossSite == 1)
        ReplaceFirst(script, "if (index($ENV{'HTTP_REFERER'}", "# if (index($ENV{'HTTP_REFERER'}");
    // 7.-9. Mail.
    const std::string methodDigit = IntegerText(v.MailMethod + 1);
    ReplaceCharAfter(script, "$MailMethod = '1';", 15, methodDigit.empty() ? '1' : methodDigit[0]);
    if (v.MailMethod != 0 && v.MailMethod != 1) {
        const size_t at = script.find("$SMTPMailServer = '");
        if (at != std::string::npos) {
            // The search for the closing quote starts after the 19 characters of the opening text.
            // The span replaced includes the two characters "';", hence the end + 2, so whatever
            // server name the template holds is overwritten.
            const size_t end = script.find("';", at + 19);
            if (end != std::string::npos)
                script.replace(at, end + 2 - at,
                               "$SMTPMailServer = '" + PerlQuoted(s.HTML_SMTPMailServer) + "';");
        }
        if (!v.SMTPPort.empty()) ReplaceFirst(script, "$SMTPPort=25;", "$SMTPPort=" + v.SMTPPort + ";");
    } else {
        ReplaceFirst(script, "$mailprog = '/usr/sbin/sendmail';",
                     "$mailprog = '" + PerlQuoted(s.HTML_MailProgram) + "';");
    }
    // The Perl modules are commented out in the template and enabled only for the method that
    // needs them, so a server without them can still run the other methods.
    if (v.MailMethod == 1) ReplaceFirst(script, "# use Mail::Sendmail;", "use Mail::Sendmail;");
    if (v.MailMethod == 3) ReplaceFirst(script, "# use Net::SMTP;", "use Net::SMTP;");
    // 10. The storage folder, with "/" separators and a final "/".
    std::string prefix = v.ServerStorageFolder;
    // A folder entered as "..\data" becomes "../data/".
    for (char& c : prefix)
        if (c == '\\') c = '/';
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    ReplaceFirst(script, "$prefix = '';", "$prefix = '" + PerlQuoted(prefix) + "';");

    // What the pages also post, fixed here so that a respondent cannot change it.
    std::string fields, caps;
    // Builds two lists parted by "/". A text field V1 of width 10 and a number V2 give "V1/V2" and
    // the caps "V1=4000/V2=whole". A cap of 0 is left out, so the script's default applies, and so
    // is the cap of a name with characters other than letters, digits and "_", as "=" and "/" are
    // separators here.
    for (size_t i = 0; i < v.FieldNames.size(); ++i) {
        const std::string& name = v.FieldNames[i];
        if (name.empty() || HasLineBreak(name)) continue;
        if (!fields.empty()) fields += '/';
        fields += name;
        if (i < v.FieldCaps.size() && (v.FieldCaps[i] > 0 || v.FieldCaps[i] == kAnswerKeptWhole) &&
            OnlyOf(name, "_")) {
            if (!caps.empty()) caps += '/';
            caps += name + "=" + (v.FieldCaps[i] == kAnswerKeptWhole ? "whole" : IntegerText(v.FieldCaps[i]));
        }
    }
    if (extension[0] != '.') extension.insert(0, 1, '.');
    const std::pair<const char*, std::string> baked[] = {
        {"[study_name]", v.StudyName},
        {"[base_name]", v.PageBaseName},
        {"[file_ext]", extension},
        {"[recipient]", v.RecipientAddress},
        {"[data_method]", method.empty() ? std::string("file") : method},
        {"[web_folder_url]", s.HTML_WebFolderURL},
        {"[page_folder]", v.PageFolder},
        {"[cookie_control]", IntegerText(s.HTML_GiveCookie)},
        {"[ip_control]", IntegerText(s.HTML_IPControl != 0 ? 1 : 0)},
        {"[thankyou_page]", IntegerText(v.ThankYouPageNumber)},
        {"[field_list]", fields},
        {"[password_type]", IntegerText(s.HTML_PasswordType)},
        {"[password_field]", s.HTML_PasswordField},
        {"[id_field]", s.HTML_IDField},
        {"[email_me]", IntegerText(s.HTML_EmailMe)},
        {"[keep_log]", IntegerText(s.HTML_Log)},
        {"[fail_text]", s.HTML_FailText},
        {"[fail_button_text]", s.HTML_FailButtonText},
        {"[login_key]", v.LoginKey},
        {"[cutter_key]", v.CutterKey},
        {"[field_caps]", caps},
        {"[site_storage]", v.StorageInSiteAllowed ? "1" : "0"},
        {"[page_charset]", v.PagesUtf8 ? "utf-8" : "windows-1252"},
    };
    // The values are escaped here, in one place, so the entries of the table have to be raw;
    // escaping one there would double its backslashes.
    for (const auto& [marker, value] : baked)
        ReplaceFirst(script, marker, PerlQuoted(value));
    return true;
}

int AnswerCap(const std::string& format) {
    // The format's first letter, A in either case, marks a text. A width of 10 gives a cap of 4000
    // and a width of 5000 gives 5000. An empty format counts as not being a text.
    if (!format.empty() && (format[0] == 'A' || format[0] == 'a'))
        return std::max(FieldWidth(format), kTextAnswerCap);
    return kAnswerKeptWhole;
}

bool StorageInsideRoot(std::string_view rootFolder, std::string_view scriptFolder, std::string_view storage) {
    const std::vector<std::string> root = PathParts(rootFolder);
    // A leading slash or a drive letter such as "D:" makes the storage folder absolute. It cannot
    // be compared with paths counted from the login folder, so the answer is false.
    if (root.empty() || storage.empty() || storage.front() == '/' || storage.front() == '\\' ||
        (storage.size() > 1 && storage[1] == ':'))
        return false;
    std::vector<std::string> folder = PathParts(scriptFolder);
    // Walks from the script folder along the storage path. With the root "www" and the script in
    // "www/cgi", "../data" ends at "www/data" and is inside, while "../../data" ends at "data" and
    // is outside. A path that climbs above the login folder is outside too.
    for (const std::string& part : PathParts(storage)) {
        if (part == "..") {
            if (folder.empty()) return false;
            folder.pop_back();
        } else {
            folder.push_back(part);
        }
    }
    // Whole parts are compared, so "www2/data" does not count as inside "www". The size test comes
    // first because equal reads as many parts of the folder as the root has.
    return folder.size() >= root.size() && std::equal(root.begin(), root.end(), folder.begin());
}

std::string NewLoginKey() {
    unsigned char bytes[32];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked for, so the loop goes on behind those
        // already received. On failure the key is empty instead of being made from a partly filled
        // buffer.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) return {};
        got += static_cast<size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string key;
    for (const unsigned char b : bytes) {
        // Each byte gives two digits, the high half first: 167 becomes "a7", and the 32 bytes give
        // 64 digits.
        key += kDigits[b >> 4];
        key += kDigits[b & 15];
    }
    return key;
}

std::string KeyOfScript(std::string_view script, std::string_view name) {
    const std::string line = "our $" + std::string(name) + " = '";
    const size_t at = script.find(line);
    if (at == std::string_view::npos) return {};
    const size_t start = at + line.size();
    const size_t end = script.find('\'', start);
    // A marker that was never filled in, or a value of another length, counts as no key, and the
    // test below refuses capital letters as well.
    if (end == std::string_view::npos || end - start != 64) return {};
    const std::string_view key = script.substr(start, 64);
    if (key.find_first_not_of("0123456789abcdef") != std::string_view::npos) return {};
    return std::string(key);
}

bool ReadScriptTemplate(const std::string& programFolder, std::string_view name, std::string& text,
                        std::string& error) {
    const auto read = [&](std::string_view file, std::string& into) {
        if (ReadWholeFile(JoinPath(programFolder, file), into, &error)) return true;
        // ReadWholeFile has left its reason in `error`, so the message is put in front of it and
        // keeps it at the end.
        error = "The template " + std::string(file) + " is missing from the program folder. " + error;
        return false;
    };
    std::string check;
    if (!read(name, text) || !read("script_shared.pl", check)) return false;
    static constexpr std::string_view kMarker = "# [script_shared]";
    const size_t at = text.find(kMarker);
    if (at == std::string::npos) {
        error = "The template " + std::string(name) + " has no place for the part the scripts share.";
        return false;
    }
    // The shared part goes in before ChangePerlScript runs, so the adaptation sees one complete
    // script.
    text.replace(at, kMarker.size(), check);
    return true;
}

FileResult WritePerlScript(const std::string& templatePath, const std::string& target,
                           const SurveySettings& settings, const ServerScriptValues& values) {
    std::string text, error;
    const size_t slash = templatePath.find_last_of('/');
    // A path without "/" names a file in the current folder, hence the ".". The folder and file
    // name are separated because ReadScriptTemplate also reads the shared part from that folder.
    if (!ReadScriptTemplate(slash == std::string::npos ? "." : templatePath.substr(0, slash),
                            slash == std::string::npos ? std::string_view(templatePath)
                                                       : std::string_view(templatePath).substr(slash + 1),
                            text, error))
        return FileFailure(error);
    // The target is touched only by the last statement, so a missing template or a refused value
    // leaves an earlier script as it was.
    if (!ChangePerlScript(text, settings, values, error)) return FileFailure(error);
    text += "\r\n";
    return ReplaceFile(target, text);
}
