#pragma once
// A results writer on a US Letter page in a 10-point font, measured by a
// fixed-width measurer: every character 100 twips wide at 10 points (so
// MeasureTextWidth gives 105 a character) and lines 240 twips high. The
// writer reads the settings the fixture sets up (Settings()).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "analysis/output/ResultsWriter.h"
#include "base/Platform.h"
#include "base/TextMeasurer.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        NewWriter();
        auto& s = Settings();
        s.ResultsFontName = "Courier New";
        s.ResultsFontSize = 10.0f;
        s.PaperWidth = 12240;
        s.PaperHeight = 15840;
        s.LeftMargin = 1440;
        s.RightMargin = 1080;
        s.TopMargin = 720;
        s.BottomMargin = 720;
        s.SpacerHeight = 0;
        s.PageNumbering = -1;
        PlatformServices services;
        services.measurer = &measurer;
        InstallPlatform(services);
    }
    void TearDown() override {
        writer.reset();
        ResetSettings();
    }

    // A fresh writer over Settings() for the user SettingsFile() names.
    void NewWriter() {
        writer.reset();
        writer.emplace(Settings(), SettingsFile().LoginName);
    }
    ResultsWriter& Writer() { return *writer; }
    ResultsWriterState& State() { return writer->State(); }

    static int Count(std::string_view text, std::string_view piece) {
        int n = 0;
        for (size_t pos = text.find(piece); pos != std::string_view::npos; pos = text.find(piece, pos + 1))
            ++n;
        return n;
    }
    static std::string Repeat(std::string_view piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += piece;
        return out;
    }
    // Braces of RTF code balance (escaped braces aside).
    static bool Balanced(std::string_view rtf) {
        int depth = 0;
        for (size_t i = 0; i < rtf.size(); ++i) {
            if (rtf[i] == '\\') {
                ++i;
            } else if (rtf[i] == '{') {
                ++depth;
            } else if (rtf[i] == '}') {
                if (--depth < 0) return false;
            }
        }
        return depth == 0;
    }

    std::optional<ResultsWriter> writer;
    ScopedPlatform platform; // records messages; the measurer is installed over it
    FixedWidthMeasurer measurer{100.0};
};
