#include "support/PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

std::string PeerPython() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

void ReapChild(int pid, int waitMs) {
    int status = 0;
    for (int waited = 0; waited < waitMs; waited += 50) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        usleep(50000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

PeerProcess::PeerProcess(std::vector<std::string> args) {
    // Close-on-exec, so that a peer started later does not inherit this one's
    // standard input and keep it open after the test closes it.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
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
    if (reader)
        std::fclose(reader);
    else
        close(out[0]);
}

PeerProcess::PeerProcess(PeerProcess&& other) noexcept
    : port_(std::exchange(other.port_, 0)), pid_(std::exchange(other.pid_, -1)),
      stdinFd_(std::exchange(other.stdinFd_, -1)) {}

PeerProcess& PeerProcess::operator=(PeerProcess&& other) noexcept {
    if (this != &other) {
        Stop();
        port_ = std::exchange(other.port_, 0);
        pid_ = std::exchange(other.pid_, -1);
        stdinFd_ = std::exchange(other.stdinFd_, -1);
    }
    return *this;
}

PeerProcess::~PeerProcess() {
    Stop();
}

void PeerProcess::Stop() {
    if (stdinFd_ >= 0) close(stdinFd_);
    stdinFd_ = -1;
    if (pid_ > 0) ReapChild(pid_, 5000);
    pid_ = -1;
    port_ = 0;
}
