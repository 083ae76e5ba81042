/*
 * Checks a name and password against the user list and keeps the list's passwords hashed.
 * LoginSession::Attempt reads the list, finds the first line with the name and lets
 * PasswordMatches decide; after a success RewriteHashed converts the clear passwords that remain.
 * Failed attempts go through Fail, which counts them, and a success does not reset the count.
 * HashPassword and ParseHash must agree on the stored format, or users are locked out.
 */
#include "startup/login/Login.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/NumberText.h"
#include "base/Paths.h"
#include "startup/Settings.h"

namespace {

constexpr std::string_view kHashPrefix = "$pbkdf2-sha256$";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// Limits the work that a count read from the list can demand, and keeps it within the int that
// Pbkdf2 passes on.
constexpr long kMaxIterations = 10'000'000;

std::string Base64(const unsigned char* data, size_t size) {
    // Four characters for every three bytes begun: a 16-byte salt gives 24 and a 32-byte hash
    // gives 44. The zero that EVP_EncodeBlock adds falls on the string's own terminator.
    std::string out(4 * ((size + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return out;
}

bool FromBase64(std::string_view text, std::vector<unsigned char>& out) {
    // Base64 comes in groups of four; 256 characters hold at most 192 bytes, more than ParseHash
    // accepts.
    if (text.empty() || text.size() % 4 != 0 || text.size() > 256) return false;
    out.assign(text.size() / 4 * 3, 0);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return false;
    // A 16-byte salt is 24 characters ending in "==": the decoder reports 18 bytes, and the two
    // signs bring it back to 16.
    size_t size = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        --size;
    out.resize(size);
    return true;
}

bool Pbkdf2(std::string_view password, const std::vector<unsigned char>& salt, long iterations,
            std::vector<unsigned char>& out) {
    // The size of out sets how many bytes are derived, so callers must size it first: 32 for a new
    // hash, the stored length for a check.
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                             static_cast<int>(out.size()), out.data()) == 1;
}

struct ParsedHash {
    long iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
};

bool ParseHash(std::string_view stored, ParsedHash& parsed) {
    if (stored.substr(0, kHashPrefix.size()) != kHashPrefix) return false;
    std::string_view rest = stored.substr(kHashPrefix.size());
    const size_t d1 = rest.find('$');
    // At most nine digits are taken, so the sum below stays under 1,000,000,000 and cannot
    // overflow a long.
    if (d1 == std::string_view::npos || d1 == 0 || d1 > 9) return false;
    long iterations = 0;
    for (const char c : rest.substr(0, d1)) {
        if (c < '0' || c > '9') return false;
        iterations = iterations * 10 + (c - '0');
    }
    if (iterations < 1 || iterations > kMaxIterations) return false;
    rest.remove_prefix(d1 + 1);
    const size_t d2 = rest.find('$');
    if (d2 == std::string_view::npos) return false;
    if (!FromBase64(rest.substr(0, d2), parsed.salt) || !FromBase64(rest.substr(d2 + 1), parsed.hash))
        return false;
    // A hash of only a few bytes would match many passwords by chance, so short ones are refused.
    if (parsed.salt.size() < 8 || parsed.hash.size() < 16 || parsed.hash.size() > 64) return false;
    parsed.iterations = iterations;
    return true;
}

bool Sha256(std::string_view text, unsigned char (&digest)[32]) {
    unsigned int size = 0;
    return EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) == 1 && size == 32;
}

// The list's lines without their ends, and the end the file uses.
struct UserListText {
    std::vector<std::string> lines;
    std::string lineEnd = "\r\n";
    bool endsWithLineEnd = false;
};

bool ReadUserList(const std::string& path, UserListText& list) {
    std::string text;
    if (!ReadWholeFile(path, text)) return false;
    // One "\r\n" anywhere, or no line break at all, selects "\r\n". A file with mixed ends is
    // therefore written back with "\r\n" throughout.
    list.lineEnd =
        text.find("\r\n") != std::string::npos || text.find('\n') == std::string::npos ? "\r\n" : "\n";
    size_t start = 0;
    // "dir\r\nAnn,x" gives the lines "dir" and "Ann,x" with endsWithLineEnd false; with a final
    // line break it would be true, and no empty line is added. An empty file gives no lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        list.lines.push_back(std::move(line));
        list.endsWithLineEnd = !last;
        start = end + 1;
    }
    return true;
}

void SplitUserLine(std::string_view line, std::string_view& name, std::string_view& password) {
    // Only the first comma separates, so "Ann,a,b" is the user Ann with the password "a,b".
    // Without a comma the whole line is the name and the password is empty.
    const size_t comma = line.find(',');
    name = line.substr(0, comma);
    password = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
}

// Every clear password of the list (line 1 is the settings folder) hashed.
FileResult RewriteHashed(const std::string& path, int iterations) {
    UserListText list;
    if (!ReadUserList(path, list)) return FileResult{false, "The user list cannot be read again."};
    bool changed = false;
    for (size_t i = 1; i < list.lines.size(); ++i) {
        if (list.lines[i].empty()) continue;
        std::string_view name, password;
        SplitUserLine(list.lines[i], name, password);
        // Hashed entries keep their salt and iteration count, even if the count differs from the
        // one asked for now.
        if (IsPasswordHash(password)) continue;
        const std::string hashed = HashPassword(password, iterations);
        // Nothing has been written yet, so giving up here leaves the file as it was.
        if (hashed.empty())
            return FileResult{false, "The system gave no random numbers for the password salt."};
        // name points into this very line; the new text is built in full before the assignment
        // replaces it.
        list.lines[i] = std::string(name) + "," + hashed;
        changed = true;
    }
    // With nothing to convert the file is not touched, which is the usual case after the first
    // login.
    if (!changed) return {};
    std::string text;
    for (size_t i = 0; i < list.lines.size(); ++i) {
        text += list.lines[i];
        // The last line gets an end only if it had one before.
        if (i + 1 < list.lines.size() || list.endsWithLineEnd) text += list.lineEnd;
    }
    return ReplaceFile(path, text);
}

} // namespace

std::string UserListPath() {
    return JoinPath(ConfigFolder(), kUserListName);
}

bool IsValidLoginName(std::string_view name) {
    return IsSafeLoginName(name) && name.front() != '.';
}

std::string SystemUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null found when the user has no entry, so both are tested. The
    // name lies in buffer and must be copied before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return std::string(found->pw_name).substr(0, 255);
    if (const char* user = std::getenv("USER")) return std::string(user).substr(0, 255);
    return {};
}

std::string HashPassword(std::string_view password, int iterations) {
    if (iterations < 1 || iterations > kMaxIterations) return {};
    // A fresh salt per call gives two users with the same password different entries.
    std::vector<unsigned char> salt(kSaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return {};
    std::vector<unsigned char> hash(kHashBytes);
    if (!Pbkdf2(password, salt, iterations, hash)) return {};
    return std::string(kHashPrefix) + IntegerText(iterations) + "$" + Base64(salt.data(), salt.size()) + "$" +
           Base64(hash.data(), hash.size());
}

bool IsPasswordHash(std::string_view stored) {
    return stored.substr(0, kHashPrefix.size()) == kHashPrefix;
}

bool PasswordMatches(std::string_view stored, std::string_view typed) {
    if (IsPasswordHash(stored)) {
        ParsedHash parsed;
        // A damaged hash is not compared as clear text; otherwise typing the stored text itself
        // would log in.
        if (!ParseHash(stored, parsed)) return false;
        std::vector<unsigned char> computed(parsed.hash.size());
        if (!Pbkdf2(typed, parsed.salt, parsed.iterations, computed)) return false;
        return CRYPTO_memcmp(computed.data(), parsed.hash.data(), computed.size()) == 0;
    }
    // A clear password of an old list: the digests are compared, so the time
    // taken says nothing about where the texts differ.
    unsigned char a[32], b[32];
    // Hashing brings both texts to 32 bytes, as CRYPTO_memcmp needs equal lengths.
    if (!Sha256(stored, a) || !Sha256(typed, b)) return false;
    return CRYPTO_memcmp(a, b, sizeof a) == 0;
}

std::string SettingsFolderFromLine(std::string_view line) {
    std::string folder(line);
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
    // "C:\Data" and a bare "Data" get a backslash, "/home/ann" gets a slash. A backslash or a
    // drive letter decides before any slash does.
    const bool windowsForm = folder.find('\\') != std::string::npos ||
                             (folder.size() >= 2 && folder[1] == ':') ||
                             folder.find('/') == std::string::npos;
    folder += windowsForm ? '\\' : '/';
    return folder;
}

LoginSession::LoginSession(std::string userListPath, int hashIterations)
    : path_(std::move(userListPath)), hashIterations_(hashIterations) {}

LoginOutcome LoginSession::Fail(LoginFailure reason) {
    LoginOutcome outcome;
    outcome.Failure = reason;
    // The counter goes from 0 to 4 over the first four failures, which show a message; the fifth
    // finds 4. It is not raised further, so later failures end the program too.
    if (invalidCounter_ == 4) {
        outcome.endProgram = true; // the fifth failure ends the program without a message
        return outcome;
    }
    outcome.Message = reason == LoginFailure::UserName ? "Invalid user name." : "Invalid password.";
    outcome.Message += " Try again!";
    ++invalidCounter_;
    return outcome;
}

LoginOutcome LoginSession::Attempt(std::string_view userName, std::string_view password) {
    // A name that cannot name a settings file is no user of the list.
    if (userName.empty() || !IsValidLoginName(userName)) return Fail(LoginFailure::UserName);
    UserListText list;
    // A list that is unreadable or empty looks to the user like a wrong name and counts as a
    // failure.
    if (!ReadUserList(path_, list) || list.lines.empty()) return Fail(LoginFailure::UserName);

    for (size_t i = 1; i < list.lines.size(); ++i) {
        std::string_view name, stored;
        SplitUserLine(list.lines[i], name, stored);
        if (name != userName) continue;
        // The first line of that name decides.
        if (!PasswordMatches(stored, password)) return Fail(LoginFailure::Password);
        LoginOutcome outcome;
        // The administrator needs a line and a matching password like the others, but gets a fixed
        // login name and an empty settings folder.
        if (name == kAdministratorName) {
            outcome.LoginName = "Orvalis";
        } else {
            outcome.LoginName = std::string(name);
            outcome.UserSettingsFolder = SettingsFolderFromLine(list.lines[0]);
        }
        // A failed rewrite is only reported; the login stands and the next success tries again.
        if (FileResult r = RewriteHashed(path_, hashIterations_); !r) outcome.rewriteError = r.Message;
        return outcome;
    }
    return Fail(LoginFailure::UserName);
}

bool SplitLoginPair(std::string_view pair, std::string& name, std::string& password) {
    // "ann,a,b" gives "ann" and "a,b", the same rule as for the list. Without a comma both outputs
    // stay untouched.
    const size_t comma = pair.find(',');
    if (comma == std::string_view::npos) return false;
    name = std::string(pair.substr(0, comma));
    password = std::string(pair.substr(comma + 1));
    return true;
}
