/*
 * Gives the options engine narrow access to a settings object supplied by the caller. Reads return
 * copies, and the two writers change only the object in memory.
 */
#include "analysis/options/OptionSettings.h"

#include "startup/Settings.h"

namespace options_env {

PrintSettings CurrentPrintSettings(const SettingsValues& s) {
    PrintSettings print;
    print.ResultsFontSize = s.ResultsFontSize;
    print.LeftMargin = s.LeftMargin;
    print.RightMargin = s.RightMargin;
    print.TopMargin = s.TopMargin;
    print.BottomMargin = s.BottomMargin;
    print.PaperWidth = s.PaperWidth;
    print.PaperHeight = s.PaperHeight;
    print.ResultsZoom = s.ResultsZoom;
    print.SavePaper = s.SavePaper;
    print.FractionalCounts = s.FractionalCounts;
    print.WeightOption = s.WeightOption;
    return print;
}

int AllowUserOptions(const SettingsValues& settings) {
    return settings.AllowUserOptions;
}

int LocalZoom(const SettingsValues& settings) {
    return settings.LocalZoom;
}

std::string DefaultOptions(const SettingsValues& settings, int k) {
    // k indexes the array directly, without subtracting 1, so 0 is refused along with anything
    // above the count.
    if (k < 1 || k > kProcedureDefaultCount) {
        return {};
    }
    return settings.DefaultOptions[static_cast<size_t>(k)];
}

void StoreDefaultOptions(SettingsValues& settings, int k, const std::string& text) {
    // The dialog without a procedure passes 0, so its store is dropped here.
    if (k < 1 || k > kProcedureDefaultCount) {
        return;
    }
    settings.DefaultOptions[static_cast<size_t>(k)] = text;
}

void MarkSettingsChanged(SettingsValues& settings) {
    // Only raises the flag; nothing is written here.
    settings.SettingsChanged = -1;
}

} // namespace options_env
