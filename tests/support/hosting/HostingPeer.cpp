#include "support/hosting/HostingPeer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        std::vector<std::string> args{"/usr/bin/python3", HOSTING_PEER_SCRIPT,
                                      "--folder",         folder_,
                                      "--user",           user,
                                      "--password",       password};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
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

HostingPeer::~HostingPeer() {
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

std::string HostingPeer::Host() const {
    return "127.0.0.1:" + std::to_string(port_);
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
