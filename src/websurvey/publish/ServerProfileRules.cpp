/*
 * Turns the setup form of a web server into a "|"-separated settings record and back, and keeps
 * the list of those records in order. BuildProfileRecord normalises the form and writes fifteen
 * fields; FormFromRecord reads them through the shared parser state and leaves the connection
 * field to ConnectionOfRecord, which must count bars just as the writer placed them. The list
 * functions work on entries from 1 up to ProfileLimit in the global settings, so index 0 can stand
 * for "no profile".
 */
#include "websurvey/publish/ServerProfileRules.h"
#include "base/TrimText.h"

#include <algorithm>
#include <cctype>

#include "base/AsciiCase.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"

namespace {

// The clamp keeps a loaded HistoryLimit inside the list's bounds. At 0 the loops below do not run
// and every index is refused.
int ProfileLimit() {
    return std::clamp<int>(Settings().HistoryLimit, 0, kRecentListLimit);
}

// Writes what ConnectionOfRecord reads back, so the words here and the prefixes tested there must
// change together. TLS required in active mode gives "tls-required,active".
std::string SecurityField(const ServerProfileForm& form) {
    std::string field = form.Security == FtpTls::Required ? "tls-required"
                        : form.Security == FtpTls::Off    ? "plain"
                                                          : "tls";
    if (!form.Passive) field += ",active";
    return field;
}

} // namespace

std::string DomainAfterTyping(std::string_view typed) {
    std::string domain = std::string(TrimAny(typed, kWhiteSpace));
    if (const size_t scheme = domain.find("://"); scheme != std::string::npos)
        domain = domain.substr(scheme + 3);
    if (AsciiLowerCase(domain.substr(0, 4)) == "www.") domain = domain.substr(4);
    return domain;
}

// Lower case on both sides lets two domains be compared with ==, as the transfer window does when
// it looks for a survey's profile.
std::string StoredDomain(std::string_view typed) {
    return DomainAfterTyping(AsciiLowerCase(std::string(TrimAny(typed, kWhiteSpace))));
}

// The text is trimmed only when "#!" was cut off; otherwise it is returned just as typed.
std::string StoredPerlPath(std::string_view typed) {
    if (typed.substr(0, 2) == "#!") return std::string(TrimAny(typed.substr(2), kWhiteSpace));
    return std::string(typed);
}

// Any type but 1 counts as Unix. The form's DomainName should be set before the call, because the
// Windows branch derives the mail server from it.
void ApplyServerTypeDefaults(ServerProfileForm& form, int serverType) {
    form.ServerType = serverType == 1 ? 1 : 0;
    if (form.ServerType == 0) {
        form.RootFolder = "public_html";
        form.ScriptFolder = "public_html/cgi-bin";
        // Beside the web root folder, not in it: the scripts refuse a storage
        // folder the web server could serve (the path is taken from the
        // script folder, two levels under the FTP login folder).
        form.StorageFolder = kUnixStorageFolder;
        form.PerlFolder = "/usr/bin/perl";
        ApplyMailMethodDefaults(form, 0);
    } else {
        form.RootFolder = "wwwroot";
        form.ScriptFolder = "wwwroot/cgi-bin";
        form.StorageFolder = "c:\\inetpub\\wwwroot\\cgi-bin";
        form.PerlFolder = "c:\\perl\\bin\\perl.exe";
        ApplyMailMethodDefaults(form, 2);
    }
}

void ApplyMailMethodDefaults(ServerProfileForm& form, int method) {
    form.MailMethod = method;
    if (method == 0) {
        form.SendmailOrSmtpServer = "/usr/sbin/sendmail";
    } else if (method == 2 || method == 3) {
        form.SmtpPort = "25";
        const std::string domain = StoredDomain(form.DomainName);
        form.SendmailOrSmtpServer = domain.empty() ? kExampleMailServer : "mail." + domain;
    }
}

// Changes the caller's form too: afterwards it holds the domain and Perl path as stored.
bool BuildProfileRecord(ServerProfileForm& form, std::string& record) {
    if (std::string(TrimAny(form.DomainName, kWhiteSpace)).empty()) {
        if (form.Server.empty() && form.User.empty()) return false;
        form.DomainName = kPlaceholderDomain;
    }
    form.DomainName = StoredDomain(form.DomainName);
    form.PerlFolder = StoredPerlPath(form.PerlFolder);
    // Scrambled in a copy, so the form keeps its password in clear.
    std::string password = form.Password;
    ScramblePassword(password);
    // The two "-" fields after the password are what ConnectionOfRecord counts from. A mail method
    // of -1 is stored as 0.
    record = form.DomainName + "|" + form.Server + "|" + form.User + "|" + password + "|-|-|" +
             std::to_string(form.ServerType == 1 ? 1 : 0) + "|" + form.RootFolder + "|" + form.ScriptFolder +
             "|" + form.StorageFolder + "|" + form.PerlFolder + "|" +
             std::to_string(std::max(form.MailMethod, 0)) + "|" + form.SendmailOrSmtpServer + "|" +
             form.SmtpPort + "|" + SecurityField(form);
    return true;
}

FtpConnectOptions ConnectionOfRecord(std::string_view record) {
    FtpConnectOptions options;
    // The connection field follows the fourteenth; the password (field 4)
    // may hold "|", so count from the "|-|-|" after it.
    size_t start = 0, length = 0;
    if (!FindProfilePassword(record, start, length)) return options;
    std::string_view tail = record.substr(std::min(record.size(), start + length));
    // "|-|-|" (three "|"), then one before each of fields 8..15.
    size_t at = 0;
    // Three bars and eight more make 11, after which the fifteenth field starts. A fourteen-field
    // record runs out at the eleventh and keeps the default options.
    for (int bars = 0; bars < 11; ++bars) {
        const size_t bar = tail.find('|', at);
        if (bar == std::string_view::npos) return options;
        at = bar + 1;
    }
    const std::string field = AsciiLowerCase(std::string(tail.substr(at)));
    // Plain "tls" or an unknown word matches neither prefix and leaves the default TLS choice.
    if (field.rfind("tls-required", 0) == 0)
        options.Tls = FtpTls::Required;
    else if (field.rfind("plain", 0) == 0)
        options.Tls = FtpTls::Off;
    options.Passive = field.find(",active") == std::string::npos;
    return options;
}

// ParseServerProfile leaves its result in the global ServerProfiles state, so that state is saved
// first and put back on both ways out.
ServerProfileForm FormFromRecord(const std::string& record) {
    ServerProfileForm form;
    ApplyServerTypeDefaults(form, 0);
    const ServerProfileState saved = ServerProfiles();
    ResetServerProfiles();
    if (record.empty() || !ParseServerProfile(record)) {
        ServerProfiles() = saved;
        form.DomainName = ProfileDomainOf(record);
        return form;
    }
    // A reference into the global state: all fields must be copied before the saved state is
    // restored.
    const auto& item = ServerProfiles().ServerProfile;
    form.DomainName = item[1];
    form.Server = item[2];
    form.User = item[3];
    // The parser keeps the password at index 6, although it is the fourth field of the record.
    form.Password = item[6];
    form.ServerType = std::atoi(item[7].c_str()) == 0 ? 0 : 1;
    ApplyServerTypeDefaults(form, form.ServerType);
    form.RootFolder = item[8];
    form.ScriptFolder = item[9];
    form.StorageFolder = item[10];
    form.PerlFolder = item[11];
    const int method = std::atoi(item[12].c_str());
    form.MailMethod = method >= 0 && method <= 3 ? method : 0;
    form.SendmailOrSmtpServer = item[13];
    form.SmtpPort = item[14];
    const FtpConnectOptions connection = ConnectionOfRecord(record);
    form.Security = connection.Tls;
    form.Passive = connection.Passive;
    ServerProfiles() = saved;
    return form;
}

std::string ProfileDomainOf(std::string_view record) {
    return std::string(record.substr(0, record.find('|')));
}

int FirstFreeProfileSlot() {
    for (int i = 1; i <= ProfileLimit(); ++i)
        if (Settings().FTPList[i].empty()) return i;
    return 0;
}

// An index out of range is ignored, including the 0 FirstFreeProfileSlot returns for a full list.
void StoreProfileRecord(int index, const std::string& record) {
    if (index < 1 || index > ProfileLimit()) return;
    Settings().FTPList[index] = record;
    Settings().SettingsChanged = -1;
}

void DeleteProfileRecord(int index) {
    const int limit = ProfileLimit();
    if (index < 1 || index > limit) return;
    auto& list = Settings().FTPList;
    for (int i = index; i < limit; ++i)
        list[i] = list[i + 1];
    // The shift leaves the last entry twice. With a limit of 4, deleting 2 moves 3 to 2 and 4 to
    // 3, then empties 4.
    list[limit].clear();
    Settings().SettingsChanged = -1;
}

void MoveProfileToFront(int index) {
    if (index <= 1 || index > ProfileLimit()) return;
    auto& list = Settings().FTPList;
    std::string taken = std::move(list[index]);
    // Runs downwards so that each entry is moved on before its place is filled: moving 3 to the
    // front turns a, b, c, d into c, a, b, d.
    for (int i = index; i > 1; --i)
        list[i] = std::move(list[i - 1]);
    list[1] = std::move(taken);
}
