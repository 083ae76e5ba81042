#include "support/ftp/FtpPeer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string Python() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

} // namespace

bool FtpPeer::Available(std::string& why) {
    const std::string command = Python() + " -c 'import pyftpdlib, OpenSSL' 2>/dev/null";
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
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        std::vector<std::string> args{Python(),         FTP_PEER_SCRIPT,     "--root",     root_,
                                      "--user",         options.User,        "--password", options.Password,
                                      "--transfer-log", root_ + ".transfers"};
        if (!options.Certificate.empty()) args.insert(args.end(), {"--tls", options.Certificate});
        if (options.TlsRequired) args.push_back("--tls-required");
        if (options.DropAfter > 0)
            args.insert(args.end(), {"--drop-after", std::to_string(options.DropAfter)});
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdinFd_ = in[1];
    FILE* reader = fdopen(out[0], "r");
    char line[128] = {0};
    if (reader && std::fgets(line, sizeof line, reader)) std::sscanf(line, "READY %d", &port_);
    if (reader) std::fclose(reader);
}

FtpPeer::~FtpPeer() {
    if (stdinFd_ >= 0) close(stdinFd_);
    if (pid_ > 0) {
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) return;
            usleep(50000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

std::string FtpPeer::StoredType(const std::string& name) const {
    std::ifstream log(root_ + ".transfers");
    std::string line, type;
    while (std::getline(log, line))
        if (line.size() > 2 && line.find(name, 2) != std::string::npos) type = line.substr(0, 1);
    return type;
}

std::string FtpPeer::Server() const {
    return "127.0.0.1:" + std::to_string(port_);
}
