/*
 * Sends finished messages through libcurl, one recipient for each call. An SmtpSession keeps one
 * curl handle from call to call, so that several messages can share a connection. Send checks the
 * settings and addresses, makes a POP login first where the settings ask for it, sets up the
 * transfer and sorts a failure by whether the setup, the recipient or the connection is to blame.
 * The flags fresh_ and keepClosed_ carry the state of the connection between calls: Reconnect and
 * failures set fresh_, and the next Send acts on it.
 */
#include "email/SmtpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

struct Upload {
    const std::string* data = nullptr;
    size_t offset = 0;
};

// libcurl calls this again and again for the next piece of the message. offset never passes the
// size, so `left` cannot wrap round, and the 0 returned when nothing is left tells libcurl that
// the upload is complete.
size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = upload->data->size() - upload->offset;
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->data->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

// "host" or "host:port" (110 when none is given).
bool SplitPopServer(const std::string& text, std::string& host, int& port) {
    host = text;
    port = 110;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        // At most five digits keep std::stoi within range. "host:70000" is therefore read as a
        // number and refused by the port test below.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = std::stoi(digits);
    }
    // These characters would give the URL built from the host another meaning, such as a path, a
    // user name or a query.
    return !host.empty() && host.find_first_of(" /\\@?#:\r\n\t") == std::string::npos && port > 0 &&
           port <= 65535;
}

// An address whose local part holds bytes outside ASCII can only go to a
// server through the SMTPUTF8 extension; without it a server may take the
// bytes for something else.
bool HasEightBitLocalPart(const std::string& address) {
    const size_t at = address.rfind('@');
    // Without an @, rfind gives npos and the whole text is checked as if it were the local part.
    for (size_t i = 0; i < std::min(at, address.size()); ++i)
        if (static_cast<unsigned char>(address[i]) >= 0x80) return true;
    return false;
}

std::string EightBitRefusal(const std::string& address) {
    return "The e-mail address " + address +
           " has characters other than ASCII before the @, which this program does not send; it was not "
           "sent.";
}

// curl_global_init should run once, before the first handle is made; call_once also holds back
// other threads until it is done.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// Owns the curl handle, which stays null until the first Send that gets past its checks.
struct SmtpSession::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

std::string SmtpSettingsProblem(const SmtpSettings& s) {
    if (s.host.empty()) return "Your SMTP server must be specified.";
    if (s.host.find_first_of(" /\\@?#\r\n\t") != std::string::npos)
        return "The SMTP server name is not valid.";
    if (s.port <= 0 || s.port > 65535) return "The SMTP port must be a number from 1 to 65535.";
    // Both mail protocols are made of lines, so a line break in a login could end one command and
    // begin another.
    for (const std::string* v : {&s.username, &s.password})
        if (v->find_first_of("\r\n") != std::string::npos)
            return "The SMTP user name and password may not hold a line break.";
    if (s.popBeforeSmtp) {
        if (s.popServer.empty()) return "POP server must be specified.";
        int port = 0;
        std::string host;
        if (!SplitPopServer(s.popServer, host, port)) return "The POP server name is not valid.";
    }
    return {};
}

std::string PopLogin(const SmtpSettings& s) {
    GlobalInit();
    std::string host;
    int port = 0;
    if (!SplitPopServer(s.popServer, host, port)) return "The POP server name is not valid.";
    CURL* curl = curl_easy_init();
    if (!curl) return "The mail library could not be started.";
    // On port 995 the connection is encrypted from the start. On another port it begins in clear
    // and has to change over through STLS before the login, or curl gives up with
    // CURLE_USE_SSL_FAILED.
    const bool implicitTls = port == 995;
    const std::string url =
        std::string(implicitTls ? "pop3s://" : "pop3://") + host + ":" + std::to_string(port) + "/";
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
    // The login carries the password: never in clear.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!s.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, s.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, s.username.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, s.password.c_str());
    // Only the login matters: a command that reads no mail.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, s.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, s.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK) return {};
    // curl does not fill the buffer for every failure; the general text for the code stands in
    // when it is empty.
    std::string why = errorText[0] ? errorText : curl_easy_strerror(code);
    if (code == CURLE_USE_SSL_FAILED)
        why = "The POP server does not offer an encrypted connection (STLS), so the password is not sent. " +
              why;
    else if (code == CURLE_LOGIN_DENIED)
        why = "The POP server refused the user name or password. " + why;
    return "POP before SMTP failed: " + why;
}

SmtpSession::SmtpSession(SmtpSettings settings)
    : settings_(std::move(settings)), handle_(std::make_unique<Handle>()) {
    GlobalInit();
}

SmtpSession::~SmtpSession() = default;

// Takes effect at the next Send, which opens a new connection. With keepClosed each later message
// gets a connection of its own too, and its own POP login where one is used, until a call with
// false lets connections be shared again.
void SmtpSession::Reconnect(bool keepClosed) {
    fresh_ = true;
    keepClosed_ = keepClosed;
}

SmtpResult SmtpSession::Send(const std::string& from, const std::string& to, const std::string& message) {
    SmtpResult result;
    const std::string problem = SmtpSettingsProblem(settings_);
    if (!problem.empty()) return {SmtpOutcome::SetupFailed, problem, 0};
    // A sender that cannot be used would fail for every recipient, so it counts as a setup
    // failure; a recipient that cannot be used concerns this message alone.
    if (HasEightBitLocalPart(from)) return {SmtpOutcome::SetupFailed, EightBitRefusal(from), 0};
    if (HasEightBitLocalPart(to)) return {SmtpOutcome::Rejected, EightBitRefusal(to), 0};
    if (!handle_->curl) handle_->curl = curl_easy_init();
    CURL* curl = handle_->curl;
    if (!curl) return {SmtpOutcome::SetupFailed, "The mail library could not be started.", 0};

    const bool implicitTls = settings_.implicitTls || settings_.port == 465;
    // A new connection (the first, or one after a reconnect or a failure)
    // needs a fresh POP login first.
    if (settings_.popBeforeSmtp && (!popDone_ || fresh_)) {
        // When the login is refused, popDone_ and fresh_ stay as they were, so the next Send tries
        // it again.
        const std::string refused = PopLogin(settings_);
        if (!refused.empty()) return {SmtpOutcome::SetupFailed, refused, 0};
        popDone_ = true;
        // Makes curl open the SMTP connection after the login and not reuse one from before it.
        fresh_ = true;
    }
    const std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + settings_.host + ":" +
                            std::to_string(settings_.port);
    const std::string mailFrom = "<" + from + ">";
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + to + ">").c_str());
    Upload upload{&message, 0};
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // With POP before SMTP the POP login is the authentication: the SMTP
    // side sends no password.
    const bool smtpAuth = settings_.authenticate && !settings_.popBeforeSmtp;
    // With a password to send, or when the settings demand it, a server without TLS ends the
    // attempt. Otherwise encryption is used if offered and the message goes in clear if not.
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     static_cast<long>(settings_.requireTls || smtpAuth ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!settings_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.caFile.c_str());
    // The handle keeps its options between calls, so null is set to clear a login where none is to
    // be used.
    curl_easy_setopt(curl, CURLOPT_USERNAME, smtpAuth ? settings_.username.c_str() : nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, smtpAuth ? settings_.password.c_str() : nullptr);
    if (smtpAuth) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.username.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings_.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, fresh_ ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, keepClosed_ ? 1L : 0L);
    // Set before the transfer for the next call; a failure below overrides it.
    fresh_ = keepClosed_;

    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    // The handle outlives this call, but the list has been freed and the error buffer is a local
    // array, so neither pointer may stay in it.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (code == CURLE_OK) return result;

    long serverCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &serverCode);
    result.serverCode = serverCode;
    result.Message = errorText[0] ? errorText : curl_easy_strerror(code);
    switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        // Nothing was sent; the run stops until the settings or the server change.
        result.Outcome = SmtpOutcome::SetupFailed;
        if (code == CURLE_USE_SSL_FAILED && smtpAuth && !settings_.requireTls)
            result.Message = "The SMTP server does not offer an encrypted connection (STARTTLS), so the "
                             "password is not sent. " +
                             result.Message;
        break;
    default:
        // The last reply decides. A 550 to the recipient means Rejected; a connection that breaks
        // after a 250, or with no reply at all (0), means ConnectionLost.
        result.Outcome = serverCode >= 400 ? SmtpOutcome::Rejected : SmtpOutcome::ConnectionLost;
    }
    // A connection that failed is not used again.
    fresh_ = true;
    return result;
}
