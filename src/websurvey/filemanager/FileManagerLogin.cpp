/*
 * Builds the connection data for both file managers, either by cutting up a '|' separated profile
 * record or from the stored settings. Both functions unscramble copies, so the record and the
 * settings stay scrambled, and return nothing without a host.
 */
#include "websurvey/filemanager/FileManagerLogin.h"

#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "websurvey/filemanager/FileManagerRules.h"

std::optional<FileManagerLogin> OwnServerLogin(std::string_view profileRecord) {
    size_t passwordStart = 0;
    size_t passwordLength = 0;
    if (!FindProfilePassword(profileRecord, passwordStart, passwordLength)) return std::nullopt;
    FileManagerLogin login;
    // The positions are used unchecked, relying on the call above to refuse records with too few
    // separators.
    const size_t first = profileRecord.find('|');
    const size_t second = profileRecord.find('|', first + 1);
    const size_t third = profileRecord.find('|', second + 1);
    login.Domain = std::string(profileRecord.substr(0, first));
    login.Host = std::string(profileRecord.substr(first + 1, second - first - 1));
    login.User = std::string(profileRecord.substr(second + 1, third - second - 1));
    login.Password = std::string(profileRecord.substr(passwordStart, passwordLength));
    UnscramblePassword(login.Password);
    if (login.Host.empty()) return std::nullopt;
    return login;
}

std::optional<FileManagerLogin> HostingLogin() {
    FileManagerLogin login;
    std::string host = Settings().OrvalisServer;
    // Unscrambled first, because the empty test and the digit test in HostingFtpHost need clear
    // text.
    UnscramblePassword(host);
    if (host.empty()) return std::nullopt;
    login.Host = HostingFtpHost(host);
    login.Domain = host;
    login.User = Settings().OrvalisUser;
    UnscramblePassword(login.User);
    login.Password = Settings().OrvalisPass;
    UnscramblePassword(login.Password);
    return login;
}
