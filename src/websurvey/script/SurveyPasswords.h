#pragma once
// The survey's single password lives in the password store (startup/
// SecretStore.h), never in the script or the settings file: the script's
// Password= line holds a placeholder. It is kept per script, under the name
// "Survey|" + the script's path, for the logged-in user.

#include <string>

#include "base/SafeFile.h"

std::string SurveyPasswordName(const std::string& scriptPath);
// The stored password (empty when there is none); false with the reason when
// the store fails.
bool LoadSurveyPassword(const std::string& scriptPath, std::string& password, std::string* error = nullptr);
// Stores the password, or removes it when it is empty.
FileResult StoreSurveyPassword(const std::string& scriptPath, const std::string& password);

struct ScriptSections;
// A password typed into a Password= line of the settings sections (an old
// script, or one written by hand): the line gets the placeholder and the
// password is returned; empty when every such line is empty or holds the
// placeholder already.
std::string TakePasswordFromScript(ScriptSections& sections);

// The form in which the server checks a survey password: a salted SHA-512
// crypt hash ("$6$salt$..."), which Perl's crypt() verifies, so no password
// file on the server holds a password in clear. Empty when no hash could be
// made (no random salt).
std::string HashSurveyPassword(const std::string& password);
// Whether the password gives this hash.
bool SurveyPasswordMatches(const std::string& password, const std::string& hash);

// The index the login finds a member by when only a password is typed: an
// HMAC-SHA256 of "member password:" + the password under the survey's login
// key (its text as the scripts hold it), in lower-case hexadecimal. It stands
// beside each member's hash, so a try costs one hash check, not one per
// member. Empty without a key.
std::string MemberPasswordIndex(const std::string& password, const std::string& loginKey);
