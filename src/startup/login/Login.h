#pragma once
// The user list and the login. Several people may share one installation,
// each with settings of their own: the user list "Users.ini" in the
// configuration folder names the settings folder on its first line and then
// one user per line, a name, a comma and the password.
//
// Passwords are kept as salted PBKDF2-SHA256 hashes
// ("$pbkdf2-sha256$<iterations>$<salt>$<hash>", base64). Lines with a password
// in clear, as an administrator writes them, are still read; the first
// successful login rewrites every such line hashed.
//
// This login only chooses whose settings are used. It is no access control:
// every user can read every settings file and the list itself.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/SafeFile.h"

inline constexpr std::string_view kUserListName = "Users.ini";
// The user whose login uses the settings of a program without user list.
inline constexpr std::string_view kAdministratorName = "Administrator";
// Automation may pass "name,password" here; the command line never takes a password.
inline constexpr std::string_view kLoginEnvironmentVariable = "ORVALIS_LOGIN";

// Users.ini in the user's configuration folder.
std::string UserListPath();

// A name that may become part of a file name: a safe login name
// (IsSafeLoginName) that does not start with a dot.
bool IsValidLoginName(std::string_view name);

// The name of the person logged on to the system; empty when it has none.
std::string SystemUserName();

inline constexpr int kPasswordHashIterations = 600000;
// A stored form of the password with a fresh random salt; empty when the
// system gives no random bytes.
std::string HashPassword(std::string_view password, int iterations = kPasswordHashIterations);
bool IsPasswordHash(std::string_view stored);
// Whether the typed password matches the stored one (a hash, or a clear
// password of an old list). Compared in constant time; a malformed hash
// matches nothing.
bool PasswordMatches(std::string_view stored, std::string_view typed);

// The settings folder of line 1: a folder that does not end in a separator
// gets one ("\" for a Windows folder, "/" otherwise); empty stays empty.
std::string SettingsFolderFromLine(std::string_view line);

enum class LoginFailure { None, UserName, Password };

struct LoginOutcome {
    LoginFailure Failure = LoginFailure::None;
    // Success: whose settings are used.
    std::string LoginName;
    std::string UserSettingsFolder;
    // Failure: the message to show ("Invalid user name. Try again!"), empty
    // when the program ends without one (the fifth failure).
    std::string Message;
    bool endProgram = false;
    // Success, but the list could not be rewritten with hashed passwords.
    std::string rewriteError;
};

// The login window's state: the failures so far. The list is read afresh for
// every attempt.
class LoginSession {
public:
    explicit LoginSession(std::string userListPath = UserListPath(),
                          int hashIterations = kPasswordHashIterations);
    LoginOutcome Attempt(std::string_view userName, std::string_view password);
    int16_t InvalidCounter() const { return invalidCounter_; }

private:
    LoginOutcome Fail(LoginFailure reason);

    std::string path_;
    int hashIterations_;
    int16_t invalidCounter_ = 0;
};

// Splits "name,password" (the login environment variable): false without a comma.
bool SplitLoginPair(std::string_view pair, std::string& name, std::string& password);
