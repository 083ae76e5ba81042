#pragma once
// The server profiles of the user's own web servers, as the Server Setup
// window and the transfer windows use them: the record a form becomes, the
// form a record shows, the defaults of each server type and mail method, and
// the list operations (new, delete, most recently used first).
//
// A record is the fourteen fields of ServerProfiles.h, and optionally a
// fifteenth: how the connection is made ("tls" when the server offers it,
// "tls-required", "plain"; ",active" for active mode). A record without it
// connects with TLS when offered, in passive mode.

#include <array>
#include <string>
#include <string_view>

#include "websurvey/publish/FtpClient.h"

inline constexpr const char* kPlaceholderDomain = "example.com";
inline constexpr const char* kExampleMailServer = "mail.example.com";
// The response storage folder of a new Unix profile, relative to its script
// folder: outside its web root folder.
inline constexpr const char* kUnixStorageFolder = "../../surveydata/";

struct ServerProfileForm {
    std::string DomainName, Server, User, Password; // password in clear
    int ServerType = 0;                             // 0 Unix / Linux / Apache, 1 NT / IIS / Windows
    std::string RootFolder, ScriptFolder, StorageFolder, PerlFolder;
    int MailMethod = 0; // 0..3, -1 none chosen
    std::string SendmailOrSmtpServer, SmtpPort;
    FtpTls Security = FtpTls::WhenOffered;
    bool Passive = true;
};

// The mail methods, in the order of the list.
inline constexpr std::array<const char*, 4> kMailMethods = {"Unix Sendmail", "Perl Mail::Sendmail",
                                                            "SMTP Mail Server", "Perl Net:SMTP"};

// The domain as stored: lower case, trimmed, without scheme and "www.".
std::string StoredDomain(std::string_view typed);
// The domain as the box shows it after leaving it: trimmed, without scheme
// and "www." in any case, letter case as typed.
std::string DomainAfterTyping(std::string_view typed);
// A Perl path pasted with its "#!".
std::string StoredPerlPath(std::string_view typed);

// Fills the folders, Perl path and mail method of a server type.
void ApplyServerTypeDefaults(ServerProfileForm& form, int serverType);
// Fills the mail box and port of a mail method.
void ApplyMailMethodDefaults(ServerProfileForm& form, int method);

// False when the form is empty (nothing to store). An empty domain with a
// server or user gets the placeholder domain. The form's domain and Perl
// path are normalised as stored.
bool BuildProfileRecord(ServerProfileForm& form, std::string& record);
// The form a record shows; an empty or unreadable record gives an empty form
// with the Unix defaults.
ServerProfileForm FormFromRecord(const std::string& record);
// How a record's connection is made.
FtpConnectOptions ConnectionOfRecord(std::string_view record);
// The text before the first "|" (the whole record when it has none).
std::string ProfileDomainOf(std::string_view record);

// The list FTPList of the settings, entries 1..HistoryLimit.
// The first empty entry, or 0 when every entry is taken.
int FirstFreeProfileSlot();
// Stores a record at `index` (1..HistoryLimit).
void StoreProfileRecord(int index, const std::string& record);
// Removes entry `index`, moving the later ones up.
void DeleteProfileRecord(int index);
// Makes profile `index` the first, the ones before it moving down one place.
void MoveProfileToFront(int index);
