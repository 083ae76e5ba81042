#pragma once
// A real update server for the tests: python3's HTTPS server on loopback,
// with a certificate of a test authority and a signing key made by the
// openssl command. The keys are made once for the test program and every
// server uses them; a fixture starts one server for all its cases and empties
// its update folder before each. Header-only, so that the window tests can
// use it too.

#include <fcntl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "base/SafeFile.h"
#include "support/TempDir.h"

extern char** environ;

namespace update_test {

// Runs a program from an argument vector; its exit status.
inline int Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

inline std::string Contents(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return "(missing)";
    return text;
}

// The test authority, the server's certificate, the update signing key and a
// key that is not the program's, made once for the test program.
class UpdateTestKeys {
public:
    static const UpdateTestKeys& Shared() {
        static const UpdateTestKeys keys;
        return keys;
    }

    // Empty when a key could not be made (the openssl command that failed).
    const std::string& Failure() const { return failure_; }
    std::string CaFile() const { return File("ca.pem"); }
    std::string ServerCertificate() const { return File("server.pem"); }
    std::string ServerKey() const { return File("server.key"); }
    std::string PublicKeyFile() const { return File("UpdateKey.pem"); }

    // Signs `file` into `signature`; `otherKey` signs with the key that is not the program's.
    bool Sign(const std::string& file, const std::string& signature, bool otherKey = false) const {
        return Run({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey",
                    File(otherKey ? "other.key" : "sign.key"), "-in", file, "-out", signature}) == 0;
    }

private:
    UpdateTestKeys() {
        const std::string d = dir_.Path();
        Make({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
              "-nodes", "-keyout", d + "/ca.key", "-out", d + "/ca.pem", "-days", "2", "-subj",
              "/CN=Orvalis Test Authority"});
        Make({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", d + "/server.key", "-out", d + "/server.csr", "-subj", "/CN=127.0.0.1"});
        dir_.Write("server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                 "extendedKeyUsage=serverAuth\n");
        Make({"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey",
              d + "/ca.key", "-CAcreateserial", "-out", d + "/server.pem", "-days", "2", "-extfile",
              d + "/server.ext"});
        Make({"openssl", "genpkey", "-algorithm", "ed25519", "-out", d + "/sign.key"});
        Make({"openssl", "pkey", "-in", d + "/sign.key", "-pubout", "-out", d + "/UpdateKey.pem"});
        Make({"openssl", "genpkey", "-algorithm", "ed25519", "-out", d + "/other.key"});
    }

    void Make(const std::vector<std::string>& argv) {
        if (failure_.empty() && Run(argv) != 0) failure_ = argv[1] + " " + argv[2];
    }
    std::string File(const char* name) const { return dir_.Path() + "/" + name; }

    TempDir dir_;
    std::string failure_;
};

class LocalUpdateServer {
public:
    LocalUpdateServer() {
        MakeDirectories(Folder());
        dir_.Write("serve.py", R"(import functools, http.server, ssl, sys
root, cert, key = sys.argv[1:4]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=root))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)");
        Start();
    }

    ~LocalUpdateServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    LocalUpdateServer(const LocalUpdateServer&) = delete;
    LocalUpdateServer& operator=(const LocalUpdateServer&) = delete;

    static const UpdateTestKeys& Keys() { return UpdateTestKeys::Shared(); }
    std::string CaFile() const { return Keys().CaFile(); }
    std::string PublicKeyFile() const { return Keys().PublicKeyFile(); }
    // The host with its port, as the UpdateServer setting names it.
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string BaseUrl() const { return "https://" + Host() + "/updates_v12/"; }
    // The server's update folder.
    std::string Folder() const { return dir_.Path() + "/www/updates_v12"; }

    void Publish(const std::string& name, const std::string& bytes) const {
        ASSERT_TRUE(ReplaceFile(JoinPath(Folder(), name), bytes));
    }
    // Empties the update folder.
    void Clear() const {
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
        MakeDirectories(Folder());
    }
    // version.txt and its signature; `otherKey` signs with a key that is not the program's.
    void PublishManifest(const std::string& text, bool otherKey = false) const {
        Publish("version.txt", text);
        ASSERT_TRUE(Keys().Sign(Folder() + "/version.txt", Folder() + "/version.txt.sig", otherKey));
    }

private:
    void Start() {
        ASSERT_EQ(Keys().Failure(), "") << "a test key could not be made";
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = dir_.Path() + "/serve.py";
        const std::string root = dir_.Path() + "/www";
        const std::string cert = Keys().ServerCertificate();
        const std::string key = Keys().ServerKey();
        std::vector<char*> args = {const_cast<char*>("python3"),    const_cast<char*>(script.c_str()),
                                   const_cast<char*>(root.c_str()), const_cast<char*>(cert.c_str()),
                                   const_cast<char*>(key.c_str()),  nullptr};
        ASSERT_EQ(posix_spawnp(&pid_, "python3", &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        port_ = std::atoi(line.c_str());
        ASSERT_GT(port_, 0) << "the test server did not start";
    }

    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace update_test
