/*
 * Builds the hosting service's addresses, calls its scripts and takes their answers apart.
 * ReadHostingService gathers host, paths and account; HostingScriptCall has HostingAddress check
 * and join them, fetches the page and reads the reply from its title. A reply that is not Ok
 * carries either the server's own words in Title or a local reason in Message, and the two text
 * functions at the end choose between them. The folder state is one object shared by the whole
 * program; the code here only creates and resets it.
 */
#include "websurvey/hosting/HostingRequests.h"

#include <algorithm>
#include <chrono>

#include "base/Encoding.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "startup/update/HttpsFetch.h"

namespace {

const std::string kCantCommunicate =
    " was not able to communicate with the server. Please check your Internet connection and try again.";

// Returns a reference into the service passed in, so that object must outlive the result. Manage
// leaves the switch and shares the final return, which gives every path a value.
const std::string& ScriptPath(const HostingService& s, HostingScript script) {
    switch (script) {
    case HostingScript::FolderName:
        return s.FolderNameScript;
    case HostingScript::Availability:
        return s.AvailabilityScript;
    case HostingScript::Registration:
        return s.RegistrationScript;
    case HostingScript::Delete:
        return s.DeleteScript;
    case HostingScript::Manage:
        break;
    }
    return s.ManageScript;
}

// A host name (and port) only: nothing that would change the address's path.
bool SafeHost(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host)
        if (!(IsAsciiLetter(c) || IsDigit(c) || c == '.' || c == '-' || c == ':')) return false;
    return true;
}

// The path must start at the root, because it is appended directly to the host. "?", "%" and
// blanks are refused, so it cannot begin a query, and ".." is refused anywhere, even inside a name
// such as "/a..b".
bool SafePath(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    for (char c : path)
        if (!(IsAsciiLetter(c) || IsDigit(c) || c == '.' || c == '-' || c == '_' || c == '/')) return false;
    return path.find("..") == std::string_view::npos;
}

std::string PercentEncode(std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        // Through unsigned char the two table indexes stay within 0 to 15 for bytes above 127 too.
        // A blank is 32, so 32 >> 4 is 2 and 32 & 15 is 0, giving "%20".
        const auto u = static_cast<unsigned char>(c);
        if (IsAsciiLetter(c) || IsDigit(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '@') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string DecodeEntities(std::string text) {
    // "&amp;" has to stay last: "&amp;lt;" then ends as the text "&lt;". Decoded first, it would
    // yield a new "&lt;" that a later entry turns into "<".
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
    for (const auto& [entity, with] : kEntities) {
        size_t at = 0;
        while ((at = text.find(entity, at)) != std::string::npos) {
            text.replace(at, std::string_view(entity).size(), with);
            // Searching goes on behind the inserted text, so an "&" just put in is not read again:
            // "&amp;amp;" becomes "&amp;", not "&".
            at += std::string_view(with).size();
        }
    }
    return text;
}

} // namespace

HostingFolderState& HostingFolder() {
    static HostingFolderState state;
    return state;
}

void ResetHostingFolder() {
    HostingFolder() = HostingFolderState{};
}

HostingService ReadHostingService(const std::string& path) {
    HostingService s;
    // The settings keep the host and user scrambled, as the other windows read them.
    s.Host = Settings().OrvalisServer;
    UnscramblePassword(s.Host);
    std::string text;
    if (!path.empty() && ReadWholeFile(path, text)) {
        for (std::string_view line : SplitLines(text)) {
            // The first "=" divides the line, so a value may hold more of them. Lines without one
            // are skipped, keys must match in case, and a repeated key takes its last value.
            const size_t equals = line.find('=');
            if (equals == std::string_view::npos) continue;
            const std::string key = Trim(line.substr(0, equals));
            const std::string value = Trim(line.substr(equals + 1));
            if (key == "FolderNameScript") s.FolderNameScript = value;
            if (key == "AvailabilityScript") s.AvailabilityScript = value;
            if (key == "RegistrationScript") s.RegistrationScript = value;
            if (key == "DeleteScript") s.DeleteScript = value;
            if (key == "ManageScript") s.ManageScript = value;
            if (key == "TermsPage") s.TermsPage = value;
            if (key == "TipsPage") s.TipsPage = value;
            if (key == "CaFile") s.CaFile = value;
            // The leading "0" gives stol a digit to read even when the value starts with a letter:
            // "abc" is read as 0 and raised to 1, while "45" stays 45. An empty value keeps the
            // default of 30.
            if (key == "TimeoutSeconds" && !value.empty())
                s.TimeoutSeconds = std::max(1L, std::stol("0" + value));
        }
    }
    // The user's own account; the settings keep its password in the password
    // store and hold it scrambled in memory.
    s.User = Settings().OrvalisUser;
    UnscramblePassword(s.User);
    s.Password = Settings().OrvalisPass;
    UnscramblePassword(s.Password);
    return s;
}

bool HostingAddress(const HostingService& service, HostingScript script,
                    const std::vector<std::string>& params, std::string& url, std::string& error) {
    if (!SafeHost(service.Host)) {
        error = "The hosting server is not set up.";
        return false;
    }
    const std::string& path = ScriptPath(service, script);
    if (!SafePath(path)) {
        error = "The hosting server's script for this request is not set up.";
        return false;
    }
    // The values "a b" and "c" give a query of "?a%20b|c": each value is encoded, the bar between
    // them is not. On a false return url may hold a partly built address and must not be used.
    url = "https://" + service.Host + path + "?";
    for (size_t i = 0; i < params.size(); ++i) {
        // "|" separates the values, so no value may hold one.
        if (params[i].find('|') != std::string::npos) {
            error = "A value sent to the server may not contain \"|\": " + params[i];
            return false;
        }
        if (i > 0) url += '|';
        url += PercentEncode(params[i]);
    }
    return true;
}

std::string HostingPageAddress(const HostingService& service, const std::string& page) {
    if (!SafeHost(service.Host) || !SafePath(page)) return {};
    return "https://" + service.Host + page;
}

std::string PageTitle(std::string_view html) {
    // Tags are searched in an upper-case copy so that their case does not matter, but the title is
    // cut from html itself. The positions fit both only while UpperCase keeps the length
    // unchanged.
    const std::string upper = UpperCase(html);
    size_t open = upper.find("<TITLE");
    if (open == std::string::npos) return {};
    // The search for ">" skips any attributes of the title tag, so the text starts right behind
    // the whole tag.
    open = upper.find('>', open);
    if (open == std::string::npos) return {};
    const size_t close = upper.find("</TITLE", open);
    if (close == std::string::npos) return {};
    std::string title = DecodeEntities(std::string(html.substr(open + 1, close - open - 1)));
    // Line breaks and tabs become blanks, which makes a title of several lines one line. The
    // unsigned cast leaves bytes above 127 alone.
    for (char& c : title)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return Trim(title);
}

HostingReply HostingScriptCall(const HostingService& service, HostingScript script,
                               const std::vector<std::string>& params, const StopControl* stop) {
    HostingReply reply;
    std::string url;
    if (!HostingAddress(service, script, params, url, reply.Message)) return reply;
    FetchOptions options;
    options.caFile = service.CaFile;
    options.user = service.User;
    options.password = service.Password;
    options.maxBytes = 1024 * 1024;
    options.connectTimeoutSeconds = service.TimeoutSeconds;
    // The same number of seconds limits both the connecting and the request as a whole. This
    // deadline is fixed before the fetch starts, so time spent connecting counts towards it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(service.TimeoutSeconds);
    // Returning false ends the fetch. The lambda holds references to local variables, which is
    // enough because options is used only within this call.
    options.progress = [&](int64_t, int64_t) {
        return !(stop && stop->StopRequested()) && std::chrono::steady_clock::now() < until;
    };
    std::string body;
    const FetchResult fetched = FetchUrl(url, options, body);
    if (!fetched) {
        switch (fetched.Status) {
        case FetchStatus::Stopped:
            // A user's stop and a passed deadline both arrive as Stopped, so the control is asked
            // again to tell them apart.
            reply.Message = stop && stop->StopRequested() ? "The request was stopped."
                                                          : "The server did not answer in time.";
            break;
        case FetchStatus::ConnectFailed:
            reply.Message = "No connection to " + service.Host + " (" + fetched.Message + ").";
            break;
        case FetchStatus::NotFound:
            reply.Message = "The server has no script " + ScriptPath(service, script) + " (HTTP 404).";
            break;
        case FetchStatus::HttpError:
            reply.Message =
                "The server answered with HTTP status " + std::to_string(fetched.httpStatus) + ".";
            break;
        default:
            reply.Message = fetched.Message.empty() ? "The request failed." : fetched.Message;
            break;
        }
        return reply;
    }
    reply.Title = PageTitle(body);
    // A title shorter than three characters, even an empty one, simply fails to match.
    // "OK=guest|x" gives the Text "guest|x"; any other title stays in Title as the server's
    // message, with Ok false.
    if (reply.Title.compare(0, 3, "OK=") == 0) {
        reply.Ok = true;
        reply.Text = Trim(reply.Title.substr(3));
    } else if (reply.Title.empty()) {
        reply.Message = "The server's answer held no reply.";
    }
    return reply;
}

bool IsSafeFolderName(std::string_view name) {
    if (name.empty() || name.size() > 40) return false;
    for (char c : name)
        if (!(IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '-')) return false;
    return true;
}

bool IsSafeBaseName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The cast lets bytes above 127 through, so accented letters in UTF-8 are accepted; 127 is a
    // control character outside the range below 32 and needs its own test.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127 || c == '/' || c == '\\' || c == '|') return false;
    return true;
}

bool SplitFolderNameReply(const std::string& reply, std::string& folder, std::string& email) {
    // Only the first bar divides the reply. The folder part is not trimmed, so "abc |x" is refused
    // for its blank, and on a false return folder and email keep their former values.
    const size_t bar = reply.find('|');
    if (bar == std::string::npos) return false;
    const std::string name = reply.substr(0, bar);
    // The name goes into server paths and page texts: only a plain name.
    if (!IsSafeFolderName(name)) return false;
    folder = name;
    email = Trim(reply.substr(bar + 1));
    return true;
}

bool WellFormedEmailAddress(std::string_view address) {
    if (address.find_first_of("<>[]()\\,:; \"") != std::string_view::npos) return false;
    const size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    return address.find('.', at + 1) != std::string_view::npos;
}

// The server's title comes before the local reason, and a fixed text stands in when both are
// empty, so the line after "Error Message:" is not left blank.
std::string CommunicationErrorText(const HostingReply& reply) {
    const std::string why = !reply.Title.empty()     ? reply.Title
                            : !reply.Message.empty() ? reply.Message
                                                     : "Communication Error";
    return std::string("Orvalis for Windows") + kCantCommunicate + "\r\n\r\nError Message: " + why;
}

std::string FailureText(const HostingReply& reply) {
    if (!reply.Title.empty()) return reply.Title;
    return "Error: " + std::string("Orvalis for Windows") + kCantCommunicate +
           (reply.Message.empty() ? "" : "\r\n\r\n" + reply.Message);
}
