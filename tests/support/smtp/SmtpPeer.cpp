#include "support/smtp/SmtpPeer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string Python() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

} // namespace

bool SmtpPeer::Available(std::string& why) {
    const std::string command = Python() + " -c 'import aiosmtpd' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        why = "python3-aiosmtpd is not installed (make deps installs it)";
        return false;
    }
    return true;
}

SmtpPeer::SmtpPeer(const std::string& folder, const std::vector<std::string>& options)
    : SmtpPeer(folder, options, SMTP_PEER_SCRIPT) {}

SmtpPeer SmtpPeer::Pop3(const std::string& folder, const std::vector<std::string>& options) {
    return SmtpPeer(folder, options, POP3_PEER_SCRIPT);
}

SmtpPeer::SmtpPeer(SmtpPeer&& other) noexcept
    : folder_(std::move(other.folder_)), port_(other.port_), pid_(other.pid_), stdinFd_(other.stdinFd_) {
    other.pid_ = -1;
    other.stdinFd_ = -1;
    other.port_ = 0;
}

SmtpPeer::SmtpPeer(const std::string& folder, const std::vector<std::string>& options, const char* script)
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
        std::vector<std::string> args{Python(), script, "--folder", folder_};
        args.insert(args.end(), options.begin(), options.end());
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

SmtpPeer::~SmtpPeer() {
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

std::vector<ReceivedMessage> SmtpPeer::Messages() const {
    std::vector<ReceivedMessage> messages;
    for (int n = 1;; ++n) {
        std::ifstream in(folder_ + "/" + std::to_string(n) + ".txt", std::ios::binary);
        if (!in) break;
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        ReceivedMessage m;
        const size_t plainAt = text.find("\n--- PLAIN ---\n");
        const size_t htmlAt = text.find("\n--- HTML ---\n");
        std::istringstream head(text.substr(0, plainAt));
        for (std::string line; std::getline(head, line);) {
            const size_t colon = line.find(": ");
            if (colon != std::string::npos)
                m.headers[line.substr(0, colon)] = line.substr(colon + 2);
            else if (!line.empty() && line.back() == ':')
                m.headers[line.substr(0, line.size() - 1)] = "";
        }
        m.plain = text.substr(plainAt + 15, htmlAt - plainAt - 15);
        m.html = text.substr(htmlAt + 14);
        messages.push_back(std::move(m));
    }
    return messages;
}
