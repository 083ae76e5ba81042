#include "support/web/BrowserSession.h"

#include "support/PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// The value of "result" or "error" in an answer line, decoded; `ok` tells which.
bool Decode(const std::string& line, bool& ok, std::string& value) {
    ok = line.find("\"ok\": true") != std::string::npos;
    const std::string key = ok ? "\"result\": " : "\"error\": ";
    size_t at = line.find(key);
    if (at == std::string::npos) return false;
    at += key.size();
    value.clear();
    if (line.compare(at, 4, "null") == 0) return true;
    if (line[at] != '"') {
        // a number or true/false
        const size_t end = line.find_first_of(",}", at);
        value = line.substr(at, end - at);
        return true;
    }
    for (size_t i = at + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return true;
        if (c != '\\') {
            value += c;
            continue;
        }
        const char e = line[++i];
        switch (e) {
        case 'n':
            value += '\n';
            break;
        case 'r':
            value += '\r';
            break;
        case 't':
            value += '\t';
            break;
        case 'b':
            value += '\b';
            break;
        case 'f':
            value += '\f';
            break;
        case 'u': {
            const unsigned code =
                static_cast<unsigned>(std::strtoul(line.substr(i + 1, 4).c_str(), nullptr, 16));
            i += 4;
            // UTF-8 (surrogate pairs come out as two 3-byte sequences; tests do not need them)
            if (code < 0x80) {
                value += static_cast<char>(code);
            } else if (code < 0x800) {
                value += static_cast<char>(0xC0 | (code >> 6));
                value += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                value += static_cast<char>(0xE0 | (code >> 12));
                value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                value += static_cast<char>(0x80 | (code & 0x3F));
            }
            break;
        }
        default:
            value += e;
        }
    }
    return false;
}

} // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    char buffer[8];
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool BrowserSession::Available(std::string& why) {
    namespace fs = std::filesystem;
    if (!fs::exists("/usr/bin/chromium")) {
        why = "Chromium is not installed (make deps installs it)";
        return false;
    }
    if (!fs::exists("/usr/bin/chromedriver")) {
        why = "chromedriver is not installed (package chromium-driver)";
        return false;
    }
    if (std::system("/usr/bin/python3 -c 'import selenium' 2>/dev/null") != 0) {
        why = "python3-selenium is not installed";
        return false;
    }
    return true;
}

BrowserSession::BrowserSession() {
    // Close-on-exec, so that servers the test starts later do not inherit
    // the driver's pipes and keep them open after the session closes them.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        why_ = "no pipe";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl("/usr/bin/python3", "/usr/bin/python3", BROWSER_DRIVER_SCRIPT, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toDriver_ = in[1];
    fromDriver_ = fdopen(out[0], "r");
    std::string result;
    started_ = ReadAnswer(&result);
    if (!started_) why_ = error_.empty() ? "the browser driver did not answer" : error_;
}

BrowserSession::~BrowserSession() {
    if (toDriver_ >= 0) close(toDriver_);
    if (fromDriver_) std::fclose(static_cast<FILE*>(fromDriver_));
    if (pid_ > 0) ReapChild(pid_, 10000);
}

bool BrowserSession::ReadAnswer(std::string* result) {
    FILE* in = static_cast<FILE*>(fromDriver_);
    if (!in) return false;
    std::string line;
    char buffer[65536];
    while (std::fgets(buffer, sizeof buffer, in)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') break;
    }
    if (line.empty()) {
        error_ = "the browser driver ended";
        return false;
    }
    bool ok = false;
    std::string value;
    Decode(line, ok, value);
    if (!ok) {
        error_ = value;
        return false;
    }
    error_.clear();
    if (result) *result = value;
    return true;
}

bool BrowserSession::Command(const std::string& json, std::string* result) {
    if (!started_) {
        error_ = why_;
        return false;
    }
    const std::string line = json + "\n";
    if (write(toDriver_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        error_ = "the browser driver does not listen";
        return false;
    }
    return ReadAnswer(result);
}

bool BrowserSession::Open(const std::string& url) {
    return Command("{\"op\": \"open\", \"url\": " + JsonString(url) + "}");
}

bool BrowserSession::Type(const std::string& name, const std::string& text) {
    return Command("{\"op\": \"type\", \"name\": " + JsonString(name) + ", \"text\": " + JsonString(text) +
                   "}");
}

bool BrowserSession::Choose(const std::string& name, const std::string& value) {
    return Command("{\"op\": \"choose\", \"name\": " + JsonString(name) +
                   ", \"value\": " + JsonString(value) + "}");
}

bool BrowserSession::Select(const std::string& name, const std::string& text) {
    return Command("{\"op\": \"select\", \"name\": " + JsonString(name) + ", \"text\": " + JsonString(text) +
                   "}");
}

bool BrowserSession::Submit() {
    return Command("{\"op\": \"submit\"}");
}

std::string BrowserSession::Alert(double seconds) {
    std::string text;
    Command("{\"op\": \"alert\", \"wait\": " + std::to_string(seconds) + "}", &text);
    return text;
}

std::string BrowserSession::Source() {
    std::string text;
    Command("{\"op\": \"source\"}", &text);
    return text;
}

std::string BrowserSession::Url() {
    std::string text;
    Command("{\"op\": \"url\"}", &text);
    return text;
}

std::string BrowserSession::Script(const std::string& js) {
    std::string text;
    Command("{\"op\": \"script\", \"js\": " + JsonString(js) + "}", &text);
    return text;
}

bool BrowserSession::WaitForText(const std::string& text, double seconds) {
    return Command("{\"op\": \"wait_text\", \"text\": " + JsonString(text) +
                   ", \"wait\": " + std::to_string(seconds) + "}");
}

bool BrowserSession::ClearCookies() {
    return Command("{\"op\": \"clear_cookies\"}");
}
