#pragma once
// The hosting service's stand-in (hosting_peer.py beside this file) for one
// suite: HTTPS on a free loopback port with a certificate of its own, whose
// CA file the tests trust. Stopped when the object goes.
#include <string>
#include <vector>

#include "support/PeerProcess.h"

class HostingPeer {
public:
    // False (with why) when Python or openssl is missing.
    static bool Available(std::string& why);
    HostingPeer(const std::string& folder, const std::string& user, const std::string& password);
    HostingPeer(const HostingPeer&) = delete;
    HostingPeer& operator=(const HostingPeer&) = delete;
    bool Started() const { return process_.Port() > 0; }
    // "127.0.0.1:port"
    std::string Host() const;
    std::string CaFile() const { return folder_ + "/ca.pem"; }
    // The raw paths of the requests so far, in order.
    std::vector<std::string> Requests() const;
    // The folder the account is given from now on.
    void SetFolder(const std::string& folder) const;

private:
    std::string folder_;
    PeerProcess process_;
};
