#pragma once
// Every settings test runs in a folder of its own: ORVALIS_HOME moves the
// configuration and data folders there, the program folder is the shipped
// share/orvalis, and passwords go to the file store inside that folder.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/Paths.h"
#include "base/SafeFile.h"
#include "startup/SecretStore.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

// Passwords as the settings variables hold them, and back.
inline std::string Scrambled(std::string text) {
    ScramblePassword(text);
    return text;
}

inline std::string Unscrambled(std::string text) {
    UnscramblePassword(text);
    return text;
}

// The keys whose variables differ, for readable failures.
inline std::string SettingsDifferences(const SettingsValues& a, const SettingsValues& b) {
    std::string out;
    for (const SettingsKeyInfo& info : SettingsKeyTable()) {
        if (info.kind != SettingsEntryKind::Key) continue;
        const bool same = std::visit(
            [&](auto member) {
                if constexpr (std::is_same_v<decltype(member), std::monostate>) {
                    return true;
                } else {
                    return a.*member == b.*member;
                }
            },
            info.member);
        if (!same) out += std::string(info.key) + " ";
    }
    if (a.DesignList != b.DesignList || a.DataList != b.DataList || a.ProcList != b.ProcList ||
        a.ResultsList != b.ResultsList || a.FTPList != b.FTPList) {
        out += "(recent lists) ";
    }
    if (a.DefaultOptions != b.DefaultOptions) out += "DefaultOptions ";
    if (a.BatchTimerInterval != b.BatchTimerInterval) out += "BatchTimerInterval ";
    return out;
}

class SettingsFixture : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedPlatform platform;

    void SetUp() override {
        ResetSettings();
        ResetSecretStore();
    }
    void TearDown() override {
        ResetSecretStore();
        ResetSettings();
    }

    // The settings file of a program without user list.
    static std::string UserFile() { return JoinPath(ConfigFolder(), "Orvalis.Ini"); }

    static std::string Contents(const std::string& path) {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(path, text)) << path;
        return text;
    }

    // The user's settings file made of these lines, each ended by CR LF.
    static void WriteUserFile(std::initializer_list<std::string_view> lines) {
        std::string text;
        for (std::string_view line : lines) {
            text += line;
            text += "\r\n";
        }
        ASSERT_TRUE(MakeDirectories(ConfigFolder()));
        ASSERT_TRUE(ReplaceFile(UserFile(), text));
    }

    static void Read() {
        const FileResult r = ReadSettings();
        ASSERT_TRUE(r) << r.Message;
    }
    static void Write() {
        const FileResult r = WriteSettings();
        ASSERT_TRUE(r) << r.Message;
    }

    // The password the file store holds for the login "Orvalis".
    static std::string Stored(const std::string& name) {
        std::string secret;
        FileSecretStore store;
        return store.Lookup("Orvalis", name, secret) == SecretLookup::Found ? secret : "(none)";
    }
};
