/*
 * Keeps a survey's password out of the script text and turns passwords into forms that a login can
 * check. A password found in a settings line is swapped for the placeholder and handed back, ready
 * to be stored under a name built from the script path; loading uses the same name. The hash takes
 * a fresh salt each time, while the member index is repeatable so that it can be looked up.
 */
#include "websurvey/script/SurveyPasswords.h"

#include <crypt.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "base/Encoding.h"
#include "base/StringFunctions.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "websurvey/script/SurveyScript.h"
#include "websurvey/script/SurveySettings.h"

std::string SurveyPasswordName(const std::string& scriptPath) {
    return "Survey|" + scriptPath;
}

bool LoadSurveyPassword(const std::string& scriptPath, std::string& password, std::string* error) {
    password.clear();
    const SecretLookup found =
        Secrets().Lookup(SettingsFile().LoginName, SurveyPasswordName(scriptPath), password, error);
    // Any result but Found leaves the password empty; a missing entry still returns true, which
    // tells it apart from a failing store.
    if (found != SecretLookup::Found) password.clear();
    return found != SecretLookup::Failed;
}

FileResult StoreSurveyPassword(const std::string& scriptPath, const std::string& password) {
    if (password.empty()) return Secrets().Remove(SettingsFile().LoginName, SurveyPasswordName(scriptPath));
    return Secrets().Store(SettingsFile().LoginName, SurveyPasswordName(scriptPath), password);
}

std::string TakePasswordFromScript(ScriptSections& sections) {
    std::string taken;
    for (std::string* section : {&sections.Primary, &sections.Advanced}) {
        size_t start = 0;
        while (start < section->size()) {
            size_t end = section->find('\n', start);
            if (end == std::string::npos) end = section->size();
            size_t lineEnd = end;
            if (lineEnd > start && (*section)[lineEnd - 1] == '\r') --lineEnd;
            const std::string_view line(section->data() + start, lineEnd - start);
            const size_t equals = line.find('=');
            if (equals != std::string_view::npos &&
                UpperCase(TrimBlanks(line.substr(0, equals))) == "PASSWORD") {
                const std::string value(TrimBlanks(line.substr(equals + 1)));
                if (!value.empty() && value != kSurveyPasswordPlaceholder) {
                    // With several filled lines, the last one read wins, Advanced after Primary.
                    taken = value;
                    // The line is a view into the section, so the new text is built before
                    // replace() makes that view invalid.
                    const std::string replaced =
                        std::string(line.substr(0, equals + 1)) + std::string(kSurveyPasswordPlaceholder);
                    section->replace(start, lineEnd - start, replaced);
                    // Moves end to the line feed's new place: for "Password=abc" with CR LF,
                    // lineEnd is 12 and end 13, so end becomes 9 + the placeholder's length + 1.
                    end = start + replaced.size() + (end - lineEnd);
                }
            }
            start = end + 1;
        }
    }
    return taken;
}

std::string HashSurveyPassword(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt)) return {};
    crypt_data data{};
    const char* hash = crypt_r(password.c_str(), salt, &data);
    // A failed crypt may return a token that starts with "*" instead of null.
    if (!hash || hash[0] != '$') return {};
    return hash;
}

bool SurveyPasswordMatches(const std::string& password, const std::string& hash) {
    if (hash.rfind("$6$", 0) != 0) return false;
    crypt_data data{};
    // The stored hash serves as the setting: its salt is read from it again, so the right password
    // yields the identical string.
    const char* again = crypt_r(password.c_str(), hash.c_str(), &data);
    return again && hash == again;
}

std::string MemberPasswordIndex(const std::string& password, const std::string& loginKey) {
    if (loginKey.empty()) return {};
    const std::string text = "member password:" + password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), loginKey.data(), static_cast<int>(loginKey.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &size))
        return {};
    static const char kDigits[] = "0123456789abcdef";
    std::string index;
    // Two digits a byte, high half first: 0xAF becomes "af", and the 32 bytes give 64 characters.
    for (unsigned int i = 0; i < size; ++i) {
        index += kDigits[digest[i] >> 4];
        index += kDigits[digest[i] & 15];
    }
    return index;
}
