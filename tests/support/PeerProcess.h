#pragma once
// A test's peer server run as a child program: it prints "READY <port>" on
// its standard output once it listens on loopback, and ends when its
// standard input closes. Stopped (killed after five seconds) when the object
// goes.
#include <string>
#include <vector>

// The interpreter of the peers' Python scripts: the system's, which has the
// Debian packages they use.
std::string PeerPython();

// Waits up to `waitMs` milliseconds for child `pid` to end, then kills it;
// it is reaped either way.
void ReapChild(int pid, int waitMs);

class PeerProcess {
public:
    PeerProcess() = default;
    // Starts `args` (the program first); Port() is 0 when it did not report.
    explicit PeerProcess(std::vector<std::string> args);
    PeerProcess(PeerProcess&& other) noexcept;
    PeerProcess& operator=(PeerProcess&& other) noexcept;
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess();
    int Port() const { return port_; }

private:
    void Stop();
    int port_ = 0;
    int pid_ = -1;
    int stdinFd_ = -1;
};
