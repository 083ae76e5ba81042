/*
 * Turns the text of the version file into a checked list of files and supplies the cryptographic
 * checks and the wording of the offer. ParseManifest is all or nothing: one bad entry rejects the
 * whole list, and each name must pass IsUpdatableName, which limits what an update can write. It
 * does not check the signature itself, so callers run VerifySignature on the same text first. Its
 * hashes are stored in the lower-case form that Sha256Hex produces, so the two can be compared
 * directly.
 */
#include "startup/update/UpdateManifest.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <memory>

#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// The files of the program folder that an update may replace besides the
// program and its help pages.
constexpr std::array<std::string_view, 3> kListedFiles = {"Orvalis.ini", "Heading.rtf", "Footnote.rtf"};
constexpr std::array<std::string_view, 2> kProgramFiles = {"orvalis", "orvalis-run"};
constexpr size_t kMaxNameLength = 64;

// Returns false so that a caller can record the reason and leave in one statement. The reason is
// dropped when the caller passed null.
bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

bool IsNameCharacter(char c) {
    return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '-' || c == '.';
}

// Names are later joined to folder paths. Without slashes, ".." or a leading dot they cannot lead
// out of the folder or name a hidden file, and without a leading dash they cannot look like a
// command option.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || name.front() == '.' || name.front() == '-')
        return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        if (!IsNameCharacter(c)) return false;
    }
    return true;
}

// The number at the start of the text from a 1-based character position.
double NumberFrom(std::string_view line, size_t position) {
    // With position 7 and a six-character label before "12", substr(6) gives "12". A line that is
    // too short yields 0.
    return position - 1 < line.size() ? Val(line.substr(position - 1)) : 0.0;
}

int WholeNumber(double value) {
    // Written as a negation so that NaN fails as well. Converting NaN or a value outside the int
    // range would be undefined behaviour.
    if (!(value > -1e9 && value < 1e9)) return 0;
    return static_cast<int>(Fix(value));
}

// These deleters let unique_ptr release the OpenSSL objects on every early return of
// VerifySignature.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

} // namespace

// Program and listed files must match a fixed name exactly, while a help page may have any plain
// name ending in ".html", so new pages can be added without changing this code.
bool IsUpdatableName(UpdateFileKind kind, std::string_view name) {
    if (!IsPlainName(name)) return false;
    switch (kind) {
    case UpdateFileKind::Program:
        for (std::string_view allowed : kProgramFiles) {
            if (name == allowed) return true;
        }
        return false;
    case UpdateFileKind::HelpPage:
        return name.ends_with(".html") && name.size() > 5;
    case UpdateFileKind::Binary:
    case UpdateFileKind::Text:
        for (std::string_view allowed : kListedFiles) {
            if (name == allowed) return true;
        }
        return false;
    }
    return false;
}

std::optional<UpdateManifest> ParseManifest(std::string_view text, std::string* why) {
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.size() < 4) {
        Fail(why, "The version file has fewer than four lines.");
        return std::nullopt;
    }
    UpdateManifest manifest;
    // The first four lines are read by position only: the numbers start at characters 7, 7, 10 and
    // 6, and the labels before them are not checked.
    manifest.version.major = WholeNumber(NumberFrom(lines[0], 7));
    manifest.version.minor = WholeNumber(NumberFrom(lines[1], 7));
    manifest.version.revision = WholeNumber(NumberFrom(lines[2], 10));
    manifest.helpVersion = NumberFrom(lines[3], 6);

    for (size_t i = 4; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (IsAllBlanks(line)) continue;
        // Tested before an entry is added, so exactly kMaxUpdateEntries files are still accepted
        // and the next one rejects the list.
        if (manifest.entries.size() == kMaxUpdateEntries) {
            Fail(why, "The version file lists more than " + IntegerText(kMaxUpdateEntries) + " files.");
            return std::nullopt;
        }
        // An entry is a kind letter, one separator, the name, a comma and the hash. "P,orvalis,"
        // plus 64 digits leaves "orvalis," plus the digits here, and the comma at 7 splits them.
        const std::string_view rest = line.size() > 2 ? line.substr(2) : std::string_view();
        // The last comma is the one that counts. A name containing a comma would stay whole and
        // then be refused by IsUpdatableName.
        const size_t comma = rest.rfind(',');
        if (comma == std::string_view::npos) {
            Fail(why, "A file of the version file has no hash: " + std::string(line));
            return std::nullopt;
        }
        UpdateEntry entry;
        switch (line[0]) {
        case 'P':
            entry.kind = UpdateFileKind::Program;
            break;
        case 'H':
            entry.kind = UpdateFileKind::HelpPage;
            break;
        case 'B':
            entry.kind = UpdateFileKind::Binary;
            break;
        // Any other letter is taken as Text, which gains nothing: the name must still be in
        // kListedFiles.
        default:
            entry.kind = UpdateFileKind::Text;
            break;
        }
        entry.name = std::string(rest.substr(0, comma));
        const std::string_view hash = rest.substr(comma + 1);
        if (hash.size() != 64) {
            Fail(why, "The hash of " + entry.name + " is not a SHA-256 hash.");
            return std::nullopt;
        }
        for (const char c : hash) {
            const bool hex = HexDigitValue(c) >= 0;
            if (!hex) {
                Fail(why, "The hash of " + entry.name + " is not a SHA-256 hash.");
                return std::nullopt;
            }
            // Folds A to F to lower case so that later comparisons with Sha256Hex can be plain
            // string comparisons.
            entry.sha256 += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        }
        if (!IsUpdatableName(entry.kind, entry.name)) {
            Fail(why, "The update names a file that it may not replace: " + entry.name);
            return std::nullopt;
        }
        // Names are compared across all kinds, because the staging folder holds every file side by
        // side under its name.
        for (const UpdateEntry& earlier : manifest.entries) {
            if (earlier.name == entry.name) {
                Fail(why, "The version file lists " + entry.name + " twice.");
                return std::nullopt;
            }
        }
        manifest.entries.push_back(std::move(entry));
    }
    return manifest;
}

bool VerifySignature(std::string_view message, std::string_view signature, std::string_view publicKeyPem,
                     std::string* why) {
    // The BIO reads the caller's memory without copying it, so the key text must stay valid while
    // the BIO is in use.
    std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
    if (!bio) return Fail(why, "The update key cannot be read.");
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return Fail(why, "The update key is not an Ed25519 public key.");
    // An Ed25519 signature is exactly 64 raw bytes, so a hex or base64 text, or one extra line
    // break, is refused.
    if (signature.size() != 64) return Fail(why, "The signature has the wrong length.");
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL rejects a
    // separate digest here.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return Fail(why, "The signature cannot be checked.");
    // Ed25519 works only in this one-shot form, with the whole message in memory. The result is 1
    // for a match, 0 for a mismatch and possibly negative for an error, so only 1 may count as
    // success.
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                    signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size());
    if (ok != 1) return Fail(why, "The signature does not match.");
    return true;
}

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // Each byte gives two digits, high half first: 0xAF gives 10 and 15, hence "af". The 32
        // bytes make 64 characters.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

// Builds the sentence in parts, since the verb depends on them. A newer minor version alone gives
// "A minor update that adds new features is available."; with newer help it continues "and a new
// help file are available."
std::string OfferText(const ProgramVersionNumbers& server, const ProgramVersionNumbers& installed,
                      double serverHelp, double installedHelp, bool otherFiles) {
    std::string offer;
    if (server > installed) {
        // Tested from the major number down, so 13.0 over 12.9 is a major update although its
        // minor number is lower.
        if (server.major > installed.major)
            offer = "A major update";
        else if (server.minor > installed.minor)
            offer = "A minor update that adds new features";
        else
            offer = "An update";
    }
    if (serverHelp > installedHelp)
        offer = offer.empty() ? "A new help file is" : offer + " and a new help file are";
    else if (!offer.empty())
        offer += " is";
    if (!offer.empty()) offer += " available.";
    // Other files are mentioned only when neither the program nor the help is newer. With nothing
    // new at all the text stays empty.
    if (offer.empty() && otherFiles) offer = "Minor updates are available.";
    return offer;
}
