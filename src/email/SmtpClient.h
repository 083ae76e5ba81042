#pragma once
// One SMTP connection (libcurl) that sends message after message. STARTTLS is
// used when the server offers it and required when the settings say so or a
// password is to be sent, so a password never crosses the network in clear;
// port 465 speaks TLS from the start. The server's certificate is checked.
// Where the server asks for it, a POP3 login comes before each connection.

#include <memory>
#include <string>

struct SmtpSettings {
    std::string host;
    int port = 25;
    // TLS from the first byte (SMTPS); always so on port 465.
    bool implicitTls = false;
    bool authenticate = false;
    std::string username, password;
    bool requireTls = false;
    // Servers that relay only for an address that has just read its mail:
    // a POP3 login with the same user name and password before each
    // connection. The POP server is "host" or "host:port"; port 995 speaks
    // TLS from the start, any other must offer STLS, since the login carries
    // the password.
    bool popBeforeSmtp = false;
    std::string popServer;
    std::string caFile; // extra certificate authority (tests); empty: the system's
    long timeoutSeconds = 60;
};

enum class SmtpOutcome {
    Sent,
    Rejected,       // the server refused this message or recipient
    ConnectionLost, // no answer to this message: it was not delivered and can be sent again
    SetupFailed,    // login, TLS or the server name: no message can go until the settings change
};

struct SmtpResult {
    SmtpOutcome Outcome = SmtpOutcome::Sent;
    std::string Message;
    long serverCode = 0;
};

// Why the settings cannot be used (a line break in the host, a bad port), or "".
std::string SmtpSettingsProblem(const SmtpSettings& settings);

// Logs in to the POP server of the settings and out again. Empty when the
// server took the login, else why not.
std::string PopLogin(const SmtpSettings& settings);

class SmtpSession {
public:
    explicit SmtpSession(SmtpSettings settings);
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    // The next message opens a new connection; with `keepClosed` every
    // message after it does too.
    void Reconnect(bool keepClosed = false);
    // Sends one message from `from` (the envelope sender) to `to`.
    SmtpResult Send(const std::string& from, const std::string& to, const std::string& message);

private:
    struct Handle;
    SmtpSettings settings_;
    std::unique_ptr<Handle> handle_;
    bool fresh_ = false;
    bool keepClosed_ = false;
    bool popDone_ = false;
};
