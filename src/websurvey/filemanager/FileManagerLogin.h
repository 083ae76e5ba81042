#pragma once
// Where each file manager connects: the first server profile for the own
// server, the hosting server's settings for the hosting folder.

#include <optional>
#include <string>
#include <string_view>

struct FileManagerLogin {
    std::string Host;
    std::string User;
    std::string Password; // in clear, for the connection only
    std::string Domain;   // own server: the profile's domain
};

// The login of a server profile record: domain, FTP server, user and the
// password (held scrambled in the record). Nothing for a record without
// those fields or without a server.
std::optional<FileManagerLogin> OwnServerLogin(std::string_view profileRecord);

// The hosting server's login from the scrambled settings OrvalisServer,
// OrvalisUser and OrvalisPass, with "ftp." in front of a host name that is
// not all digits and dots. Nothing while no host is set.
std::optional<FileManagerLogin> HostingLogin();
