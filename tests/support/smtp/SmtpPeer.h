#pragma once
// A local SMTP server (smtp_peer.py beside this file, on aiosmtpd) for one
// test: started on a free loopback port, stopped when the object goes. Every
// message it accepts is decoded by Python's email package into a summary.
#include <map>
#include <string>
#include <vector>

#include "support/PeerProcess.h"

struct ReceivedMessage {
    std::map<std::string, std::string>
        headers; // "MAIL FROM", "RCPT TO", "TLS", "AUTH", "From", "Subject", ...
    std::string plain, html;
};

class SmtpPeer {
public:
    // False (with Why()) when Python's aiosmtpd is not there.
    static bool Available(std::string& why);
    SmtpPeer(const std::string& folder, const std::vector<std::string>& options);
    // The POP3 stand-in (pop3_peer.py) instead: Python's standard library only.
    static SmtpPeer Pop3(const std::string& folder, const std::vector<std::string>& options);
    SmtpPeer(SmtpPeer&& other) noexcept;
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;
    bool Started() const { return process_.Port() > 0; }
    int Port() const { return process_.Port(); }
    // The messages received so far, in order.
    std::vector<ReceivedMessage> Messages() const;

private:
    SmtpPeer(const std::string& folder, const std::vector<std::string>& options, const char* script);
    std::string folder_;
    PeerProcess process_;
};
