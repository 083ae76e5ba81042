#include "support/smtp/SmtpPeer.h"

#include <filesystem>
#include <fstream>
#include <sstream>

bool SmtpPeer::Available(std::string& why) {
    const std::string command = PeerPython() + " -c 'import aiosmtpd' 2>/dev/null";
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

SmtpPeer::SmtpPeer(SmtpPeer&& other) noexcept = default;

SmtpPeer::SmtpPeer(const std::string& folder, const std::vector<std::string>& options, const char* script)
    : folder_(folder) {
    std::filesystem::create_directories(folder_);
    std::vector<std::string> args{PeerPython(), script, "--folder", folder_};
    args.insert(args.end(), options.begin(), options.end());
    process_ = PeerProcess(std::move(args));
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
