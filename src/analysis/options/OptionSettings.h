#pragma once
// What the options engine reads from and writes to the settings, in one
// place, so that the engine does not spread knowledge of where each value
// lives. The settings are the ones the engine is given: the program's for
// the Options dialog, the run's own copy for a procedure's silent load.

#include <cstdint>
#include <string>

struct SettingsValues;

namespace options_env {

// The print settings the print option rows start from.
struct PrintSettings {
    float ResultsFontSize = 10.0f; // points
    int32_t LeftMargin = 0;        // twips
    int32_t RightMargin = 0;
    int32_t TopMargin = 0;
    int32_t BottomMargin = 0;
    int32_t PaperWidth = 0; // twips
    int32_t PaperHeight = 0;
    int32_t ResultsZoom = 100; // percent
    int32_t SavePaper = 0;
    int32_t FractionalCounts = 0;
    std::string WeightOption;
};

PrintSettings CurrentPrintSettings(const SettingsValues& settings);
int AllowUserOptions(const SettingsValues& settings);
int LocalZoom(const SettingsValues& settings);
// The stored default option string of procedure table k (1 to 19); entry 0
// and any other index are always empty and are never stored.
std::string DefaultOptions(const SettingsValues& settings, int k);
void StoreDefaultOptions(SettingsValues& settings, int k, const std::string& text);
// Asks the settings writer to rewrite the whole settings file.
void MarkSettingsChanged(SettingsValues& settings);

} // namespace options_env
