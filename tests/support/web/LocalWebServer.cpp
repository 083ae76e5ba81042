#include "support/web/LocalWebServer.h"

#include "support/PeerProcess.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

const char* kLighttpd = "/usr/sbin/lighttpd";
const char* kModules = "/usr/lib/lighttpd";

int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

} // namespace

bool LocalWebServer::Available(std::string& why) {
    namespace fs = std::filesystem;
    if (!fs::exists(kLighttpd)) {
        why = "lighttpd is not installed (make deps installs it)";
        return false;
    }
    if (!fs::exists(std::string(kModules) + "/mod_cgi.so")) {
        why = "lighttpd's CGI module mod_cgi is missing";
        return false;
    }
    if (!fs::exists(std::string(kModules) + "/mod_extforward.so")) {
        why = "lighttpd's module mod_extforward is missing";
        return false;
    }
    if (!fs::exists("/usr/bin/perl")) {
        why = "Perl is not installed";
        return false;
    }
    return true;
}

LocalWebServer::LocalWebServer(const std::string& folder, const std::string& documentFolder)
    : folder_(folder), documentFolder_(documentFolder) {
    namespace fs = std::filesystem;
    // Before any request thread starts.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    fs::create_directories(CgiFolder());
    const int port = FreePort();
    if (port == 0) return;
    const std::string config = folder_ + "/lighttpd.conf";
    // Scripts of a user's folder see the main site's DOCUMENT_ROOT, as under
    // Apache's mod_userdir (lighttpd itself would name the user's folder).
    const std::string userScripts = folder_ + "/userdir-cgi.sh";
    {
        std::ofstream w(userScripts);
        w << "#!/bin/sh\nDOCUMENT_ROOT='" << DocumentRoot() << "' exec /usr/bin/perl \"$@\"\n";
    }
    fs::permissions(userScripts, fs::perms::owner_all, fs::perm_options::add);
    {
        std::ofstream c(config);
        c << "server.document-root = \"" << DocumentRoot() << "\"\n"
          << "server.bind = \"127.0.0.1\"\n"
          << "server.port = " << port << "\n"
          << "server.errorlog = \"" << ErrorLog() << "\"\n"
          << "server.modules = ( \"mod_cgi\", \"mod_userdir\", \"mod_extforward\" )\n"
          << "extforward.forwarder = ( \"" << kProxyAddress << "\" => \"trust\" )\n"
          << "extforward.headers = ( \"X-Forwarded-For\" )\n"
          << "userdir.path = \"public_html\"\n"
          << "userdir.basepath = \"" << folder_ << "/home/\"\n"
          << "server.max-worker = 0\n"
          << "server.max-connections = 256\n"
          << "cgi.assign = ( \".pl\" => \"/usr/bin/perl\" )\n"
          << "$HTTP[\"url\"] =~ \"^/~\" { cgi.assign = ( \".pl\" => \"" << userScripts << "\" ) }\n"
          << "static-file.exclude-extensions = ( \".pl\" )\n"
          << "index-file.names = ( \"index.htm\" )\n"
          << "mimetype.assign = ( \".htm\" => \"text/html\", \".html\" => \"text/html\", \".gif\" => "
             "\"image/gif\", \".png\" => \"image/png\", \".js\" => \"text/javascript\", \".css\" => "
             "\"text/css\", "
             "\"\" => \"application/octet-stream\" )\n";
    }
    pid_ = fork();
    if (pid_ == 0) {
        std::freopen("/dev/null", "w", stdout);
        execl(kLighttpd, kLighttpd, "-D", "-f", config.c_str(), "-m", kModules, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) return;
    for (int i = 0; i < 200; ++i) {
        if (Accepts(port)) {
            port_ = port;
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(25000);
    }
}

LocalWebServer::~LocalWebServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        ReapChild(pid_, 2000);
    }
}

std::string LocalWebServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LocalWebServer::ErrorLog() const {
    return folder_ + "/error.log";
}

HttpReply HttpRequest(const std::string& url, const std::string& form,
                      const std::vector<std::string>& headers, bool post, const std::string& from) {
    HttpReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = "curl_easy_init failed";
        return reply;
    }
    curl_slist* list = nullptr;
    for (const std::string& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    if (post || !form.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    }
    if (list) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    if (!from.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, ("host!" + from).c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    else
        reply.error = curl_easy_strerror(code);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return reply;
}

std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    const auto encode = [](const std::string& text) {
        std::string out;
        char buffer[4];
        for (const unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
            } else {
                std::snprintf(buffer, sizeof buffer, "%%%02X", c);
                out += buffer;
            }
        }
        return out;
    };
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += encode(name) + "=" + encode(value);
    }
    return body;
}
