#pragma once
// A local FTP server (ftp_peer.py beside this file, on pyftpdlib) serving a
// folder: started on a free loopback port, stopped when the object goes.
#include <string>
#include <vector>

#include "support/PeerProcess.h"

struct FtpPeerOptions {
    std::string User = "surveyor";
    std::string Password = "secret";
    // A PEM file with certificate and key: explicit FTPS.
    std::string Certificate;
    bool TlsRequired = false;
    // Cut the connection once a file transfer has moved this many bytes.
    long DropAfter = 0;
};

class FtpPeer {
public:
    // False (with `why`) when Python's pyftpdlib is not there.
    static bool Available(std::string& why);
    // A self-signed certificate for 127.0.0.1 (key in the same file) made in
    // `folder`; its path, or empty (with `why`) when openssl failed.
    static std::string MakeCertificate(const std::string& folder, std::string& why);

    FtpPeer(const std::string& root, const FtpPeerOptions& options = {});
    FtpPeer(const FtpPeer&) = delete;
    FtpPeer& operator=(const FtpPeer&) = delete;
    bool Started() const { return process_.Port() > 0; }
    int Port() const { return process_.Port(); }
    // "127.0.0.1:<port>", as a profile's server names it.
    std::string Server() const;
    const std::string& Root() const { return root_; }
    // The transfer type ("a" text, "i" binary) the last file stored under a
    // path holding `name` went with; empty when none was.
    std::string StoredType(const std::string& name) const;

private:
    std::string root_;
    PeerProcess process_;
};
