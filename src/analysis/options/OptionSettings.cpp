#include "analysis/options/OptionSettings.h"

#include "startup/Settings.h"

namespace options_env {

PrintSettings CurrentPrintSettings() {
    const SettingsValues& s = Settings();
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

int AllowUserOptions() {
    return Settings().AllowUserOptions;
}

int LocalZoom() {
    return Settings().LocalZoom;
}

std::string DefaultOptions(int k) {
    if (k < 1 || k > kProcedureDefaultCount) {
        return {};
    }
    return DefaultOptionsSetting(k);
}

void StoreDefaultOptions(int k, const std::string& text) {
    if (k < 1 || k > kProcedureDefaultCount) {
        return;
    }
    DefaultOptionsSetting(k) = text;
}

void MarkSettingsChanged() {
    Settings().SettingsChanged = -1;
}

} // namespace options_env
