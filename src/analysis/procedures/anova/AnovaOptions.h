#pragma once
// The option keys of the analysis of variance, read from the stored default
// text and then the procedure's own.

#include <array>
#include <optional>
#include <string_view>

enum class AnovaDescriptives { None, ByCell, Controlled, Both };

struct AnovaOptions {
    AnovaDescriptives Descriptives = AnovaDescriptives::None; // DS
    float CriticalF = 0;                                      // CF
    float CriticalT = 0;                                      // CT
    // F1..F3: 'F' fixed, 'R' random, 0 when no option set it.
    std::array<char, 3> FactorLetter{};
    bool KruskalWallis = false;  // KW
    bool LevelsFromData = false; // CC=D
    bool PrintCodes = false;     // PC
    int Labeling = 0;            // LB: 1 question, 2 name, 3 number form, 0 unset
    int DecimalPlaces = 0;       // DP, 1..6
    std::optional<double> Zoom;  // ZF with LocalZoom on
};

void ApplyAnovaOptionText(AnovaOptions& options, std::string_view text, bool localZoom);
