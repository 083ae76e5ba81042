#include "support/ftp/FtpPeer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

bool FtpPeer::Available(std::string& why) {
    const std::string command = PeerPython() + " -c 'import pyftpdlib, OpenSSL' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        why = "python3-pyftpdlib or python3-openssl is not installed (make deps installs them)";
        return false;
    }
    return true;
}

std::string FtpPeer::MakeCertificate(const std::string& folder, std::string& why) {
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/server.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                                " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                path + "' -out '" + folder + "/cert.pem' >/dev/null 2>&1 && cat '" + folder +
                                "/cert.pem' >> '" + path + "'";
    if (std::system(command.c_str()) != 0) {
        why = "openssl could not make a test certificate";
        return {};
    }
    return path;
}

FtpPeer::FtpPeer(const std::string& root, const FtpPeerOptions& options) : root_(root) {
    std::filesystem::create_directories(root_);
    std::vector<std::string> args{PeerPython(),     FTP_PEER_SCRIPT,     "--root",     root_,
                                  "--user",         options.User,        "--password", options.Password,
                                  "--transfer-log", root_ + ".transfers"};
    if (!options.Certificate.empty()) args.insert(args.end(), {"--tls", options.Certificate});
    if (options.TlsRequired) args.push_back("--tls-required");
    if (options.DropAfter > 0) args.insert(args.end(), {"--drop-after", std::to_string(options.DropAfter)});
    process_ = PeerProcess(std::move(args));
}

std::string FtpPeer::StoredType(const std::string& name) const {
    std::ifstream log(root_ + ".transfers");
    std::string line, type;
    while (std::getline(log, line))
        if (line.size() > 2 && line.find(name, 2) != std::string::npos) type = line.substr(0, 1);
    return type;
}

std::string FtpPeer::Server() const {
    return "127.0.0.1:" + std::to_string(process_.Port());
}
