#pragma once
// The update server's version file, "version.txt", and the checks that every
// downloaded byte passes before it may land in the program's folders.
//
// The file (LF or CR LF line ends):
//   line 1  a 6-character label, then the major version   ("Major:12")
//   line 2  a 6-character label, then the minor version   ("Minor:0")
//   line 3  a 9-character label, then the revision        ("Revision:34")
//   line 4  a 5-character label, then the help version    ("Help:13")
//   then at most 20 entries, blank lines skipped: a kind letter, a separator,
//   the file name, "," and the file's SHA-256 as 64 hexadecimal digits:
//     P  the program ("orvalis", "orvalis-run"), fetched with a newer version
//     H  a help page ("name.html"), fetched with a newer help version
//     B  any other listed file (binary); any other letter: a text file
// It is signed: "version.txt.sig" holds the Ed25519 signature of its exact
// bytes, made with the key whose public half is "UpdateKey.pem" in the
// program folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "startup/StartupRules.h"

inline constexpr std::string_view kVersionFileName = "version.txt";
inline constexpr std::string_view kSignatureFileName = "version.txt.sig";
inline constexpr std::string_view kUpdateKeyFileName = "UpdateKey.pem";
inline constexpr size_t kMaxUpdateEntries = 20;

enum class UpdateFileKind { Program, HelpPage, Binary, Text };

struct UpdateEntry {
    UpdateFileKind kind = UpdateFileKind::Binary;
    std::string name;
    std::string sha256; // 64 lower-case hexadecimal digits
};

struct UpdateManifest {
    ProgramVersionNumbers version;
    double helpVersion = 0;
    std::vector<UpdateEntry> entries;
};

// The version file read; nothing (with the reason) when it is not one: fewer
// than four lines, more than 20 entries, an entry without a well-formed hash,
// or a file name outside what an update may replace.
std::optional<UpdateManifest> ParseManifest(std::string_view text, std::string* why = nullptr);

// Whether an update may replace a file of that kind and name: plain names
// only (no folder, no "..", no leading dot), the program files, help pages
// "*.html", and the listed files of the program folder.
bool IsUpdatableName(UpdateFileKind kind, std::string_view name);

// The Ed25519 signature of `message` checked against a PEM public key.
bool VerifySignature(std::string_view message, std::string_view signature, std::string_view publicKeyPem,
                     std::string* why = nullptr);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string Sha256Hex(std::string_view bytes);

// What the server offers against what is installed. The program counts only
// when the server's version is newer as a whole (never a downgrade).
struct UpdateOffer {
    bool program = false;
    bool help = false;
    std::vector<const UpdateEntry*> files; // every entry to fetch
    std::string text;                      // empty: nothing new
};
// `installedHash` gives the SHA-256 of the installed file an entry would
// replace (empty when there is none): entries already installed are not offered.
template <typename HashOf>
UpdateOffer MakeOffer(const UpdateManifest& manifest, const ProgramVersionNumbers& installed,
                      double installedHelpVersion, HashOf installedHash);
// The offer's wording alone.
std::string OfferText(const ProgramVersionNumbers& server, const ProgramVersionNumbers& installed,
                      double serverHelp, double installedHelp, bool otherFiles);

template <typename HashOf>
UpdateOffer MakeOffer(const UpdateManifest& manifest, const ProgramVersionNumbers& installed,
                      double installedHelpVersion, HashOf installedHash) {
    UpdateOffer offer;
    offer.program = manifest.version > installed;
    offer.help = manifest.helpVersion > installedHelpVersion;
    bool otherFiles = false;
    for (const UpdateEntry& entry : manifest.entries) {
        const bool wanted = entry.kind == UpdateFileKind::Program    ? offer.program
                            : entry.kind == UpdateFileKind::HelpPage ? offer.help
                                                                     : true;
        if (!wanted || installedHash(entry) == entry.sha256) continue;
        offer.files.push_back(&entry);
        if (entry.kind != UpdateFileKind::Program && entry.kind != UpdateFileKind::HelpPage)
            otherFiles = true;
    }
    offer.text =
        OfferText(manifest.version, installed, manifest.helpVersion, installedHelpVersion, otherFiles);
    return offer;
}
