#include "support/hosting/HostingPeer.h"

#include <filesystem>
#include <fstream>

bool HostingPeer::Available(std::string& why) {
    if (!std::filesystem::exists("/usr/bin/python3")) {
        why = "/usr/bin/python3 is not installed";
        return false;
    }
    if (std::system("openssl version >/dev/null 2>&1") != 0) {
        why = "openssl is not installed (make deps installs it)";
        return false;
    }
    return true;
}

HostingPeer::HostingPeer(const std::string& folder, const std::string& user, const std::string& password)
    : folder_(folder) {
    std::filesystem::create_directories(folder_);
    std::vector<std::string> args{
        "/usr/bin/python3", HOSTING_PEER_SCRIPT, "--folder", folder_, "--user", user, "--password", password};
    process_ = PeerProcess(std::move(args));
}

std::string HostingPeer::Host() const {
    return "127.0.0.1:" + std::to_string(process_.Port());
}

std::vector<std::string> HostingPeer::Requests() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_ + "/requests.log");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void HostingPeer::SetFolder(const std::string& folder) const {
    std::ofstream(folder_ + "/folder.txt") << folder << "\n";
}
