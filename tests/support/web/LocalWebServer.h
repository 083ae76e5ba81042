#pragma once
// A local web server with CGI for the tests of generated surveys: lighttpd
// with mod_cgi on 127.0.0.1 and a free port, serving a temporary folder
// (www/ the document root, www/cgi-bin/ where ".pl" files run under Perl;
// another name than www/ may be given for the document root). A user's
// folder home/<user>/public_html/ is served as "/~<user>/", its ".pl" files
// run with DOCUMENT_ROOT naming the main site, as Apache runs them.
// Requests from the loopback address kProxyAddress come as through a
// reverse proxy: the server takes them to be from the address their
// "X-Forwarded-For" header names (an IPv6 one too), as a site behind a proxy
// does. Start one per suite; it stops when the object goes.

#include <map>
#include <string>
#include <vector>

class LocalWebServer {
public:
    static constexpr const char* kProxyAddress = "127.0.0.254";
    // False with the reason when lighttpd, its CGI module or Perl is missing.
    static bool Available(std::string& why);
    explicit LocalWebServer(const std::string& folder, const std::string& documentFolder = "www");
    ~LocalWebServer();
    LocalWebServer(const LocalWebServer&) = delete;
    LocalWebServer& operator=(const LocalWebServer&) = delete;

    bool Started() const { return port_ > 0; }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path (path begins with "/").
    std::string Url(const std::string& path) const;
    std::string DocumentRoot() const { return folder_ + "/" + documentFolder_; }
    std::string CgiFolder() const { return DocumentRoot() + "/cgi-bin"; }
    // The folder served as "/~<user>/".
    std::string UserFolder(const std::string& user) const {
        return folder_ + "/home/" + user + "/public_html";
    }
    // The server's error log (CGI scripts' standard error goes there).
    std::string ErrorLog() const;

private:
    std::string folder_;
    std::string documentFolder_;
    int port_ = 0;
    int pid_ = -1;
};

struct HttpReply {
    long status = 0; // 0: no answer
    std::string body;
    std::string headers; // the raw header lines
    std::string error;   // why there was no answer
};

// One request (POST when `form` is not empty or `post` is set) with the given
// extra header lines ("Referer: ...", "Cookie: ..."); redirects are not followed.
// `from`: the loopback address the request comes from ("127.0.0.7"), so that
// the server sees another client; empty for the usual one.
HttpReply HttpRequest(const std::string& url, const std::string& form = {},
                      const std::vector<std::string>& headers = {}, bool post = true,
                      const std::string& from = {});

// "name=value&..." with the names and values URL-encoded, in the given order.
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields);
