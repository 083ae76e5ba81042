#include "analysis/options/OptionsEngine.h"

#include "analysis/options/OptionChecks.h"
#include "analysis/options/OptionText.h"
#include "base/Encoding.h"
#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/StringFunctions.h"
#include "startup/Settings.h"

namespace {

std::string Item(std::string_view code, std::string_view value) {
    std::string item(code);
    item += '=';
    item += value;
    return item;
}

// Replaces the item whose code starts at `at` (through the end of its value)
// by `replacement`; the text after the old value stays.
void ReplaceItem(std::string& text, std::size_t at, std::string_view replacement) {
    std::size_t end = DialogValueEnd(text, at);
    text = text.substr(0, at) + std::string(replacement) + text.substr(end);
}

// Where the dialog finds a row's code: where the row's reader finds it. The
// procedures find their codes anywhere (also inside a longer code or another
// item's value), the print options only where an item begins.
std::size_t FindRowCode(std::string_view text, const OptionRow& row) {
    return row.PrintRow ? FindOptionCode(text, row.OptionCode) : FindDialogCode(text, row.OptionCode);
}

} // namespace

OptionsDialogModel::OptionsDialogModel() : settings_(&Settings()) {}

OptionsDialogModel::OptionsDialogModel(SettingsValues& settings) : settings_(&settings) {}

std::string PrintRowStartingSetting(std::string_view code, const options_env::PrintSettings& print,
                                    int32_t pageNumber) {
    auto inches = [](int32_t twips) { return Format(twips / 1440.0, "#.0#"); };
    auto yesNo = [](int32_t flag) { return std::string(flag != 0 ? "Y" : "N"); };
    if (code == "PI") {
        return NumberToTextSingle(print.ResultsFontSize);
    }
    if (code == "LM") {
        return inches(print.LeftMargin);
    }
    if (code == "RM") {
        return inches(print.RightMargin);
    }
    if (code == "TM") {
        return inches(print.TopMargin);
    }
    if (code == "BM") {
        return inches(print.BottomMargin);
    }
    if (code == "OR") {
        return print.PaperWidth < print.PaperHeight ? "P" : "L";
    }
    if (code == "PG") {
        return Format(pageNumber, "####0");
    }
    if (code == "ZF") {
        return Format(print.ResultsZoom, "##0");
    }
    if (code == "EC") {
        return yesNo(print.SavePaper);
    }
    if (code == "FC") {
        return yesNo(print.FractionalCounts);
    }
    if (code == "WT") {
        return print.WeightOption;
    }
    return {};
}

void OptionsDialogModel::BuildRows(std::string& procedureCode, int32_t& pageNumber) {
    rows_.clear();
    printRowCount_ = 0;
    const OptionTableDef* table = FindOptionTable(procedureCode);
    if (table == nullptr) {
        procedureCode.clear();
        caption_ = std::string(kGlobalOptionsCaption);
        // The table without a procedure reads and writes the empty entry 0,
        // never another procedure's stored defaults.
        defaultOptionsIndex_ = 0;
    } else {
        caption_ = std::string(kCaptionPrefix) + std::string(table->CaptionWord);
        defaultOptionsIndex_ = table->DefaultOptionsIndex;
        if (table->RowsOf == kMapTable) {
            mapOptionsMode_ = -1;
        }
    }

    if (pageNumber == 0) {
        pageNumber = 1;
    }
    const options_env::PrintSettings print = options_env::CurrentPrintSettings(*settings_);
    for (const OptionRowDef& def : BuildOptionRows(procedureCode, localZoom_)) {
        OptionRow row;
        row.OptionTitle = std::string(def.OptionTitle);
        row.OptionCode = std::string(def.OptionCode);
        row.CheckKind = def.CheckKind;
        row.MaxSettingLength = def.MaxSettingLength;
        row.AllowedValues = std::string(def.AllowedValues);
        row.OptionHelp = std::string(def.OptionHelp);
        row.OptionHint = std::string(def.OptionHint);
        if (def.Table == kPrintRowsTable) {
            row.DefaultSetting = PrintRowStartingSetting(def.OptionCode, print, pageNumber);
            row.PrintRow = true;
            ++printRowCount_;
        }
        row.BuildPosition = static_cast<int>(rows_.size()) + 1;
        rows_.push_back(std::move(row));
    }
}

void OptionsDialogModel::FormLoad(std::string& procedureCode, std::string& procedureOptions,
                                  int32_t& pageNumber, int silentOptionsDialog) {
    mapOptionsMode_ = 0;
    silent_ = silentOptionsDialog != 0;
    allowUserOptions_ = options_env::AllowUserOptions(*settings_);
    localZoom_ = options_env::LocalZoom(*settings_);
    BuildRows(procedureCode, pageNumber);
    SetDefaultOptions(options_env::DefaultOptions(*settings_, defaultOptionsIndex_));
    for (OptionRow& row : rows_) {
        row.Setting = row.DefaultSetting;
    }
    LoadUserOptions(procedureOptions);
    for (OptionRow& row : rows_) {
        if (!row.ProcedureSetting.empty()) {
            row.Setting = row.ProcedureSetting;
            row.Color = RowIsValid(row) ? SettingColor::Changed : SettingColor::Invalid;
            row.SetByProcedure = -1;
        } else {
            row.Color = SettingColor::Normal;
            row.SetByProcedure = 0;
        }
    }
    if (silentOptionsDialog != 0) {
        OKButtonClick(procedureOptions);
    }
}

void OptionsDialogModel::SetDefaultOptions(std::string_view opt) {
    for (OptionRow& row : rows_) {
        std::size_t at = FindRowCode(opt, row);
        if (at == std::string_view::npos) {
            continue;
        }
        row.DefaultSetting = std::string(opt.substr(at + 3, DialogValueEnd(opt, at) - (at + 3)));
        if (row.OptionCode == "ZF" && Val(row.DefaultSetting) == 0 && localZoom_ != 0) {
            row.DefaultSetting = "100";
        }
    }
}

void OptionsDialogModel::LoadUserOptions(std::string_view procedureOptions) {
    const std::string upper = UpperCase(procedureOptions);
    for (OptionRow& row : rows_) {
        row.ProcedureSetting.clear();
        std::size_t at = FindRowCode(upper, row);
        if (at == std::string::npos) {
            continue;
        }
        std::size_t end = DialogValueEnd(upper, at);
        std::size_t valueStart = at + 3;
        if (valueStart < end) {
            row.ProcedureSetting = std::string(procedureOptions.substr(valueStart, end - valueStart));
        }
        if (row.CheckKind != OptionCheck::QuotedText) {
            row.ProcedureSetting = UpperCase(row.ProcedureSetting);
        }
    }
}

bool OptionsDialogModel::RowIsValid(const OptionRow& row) const {
    return CheckSetting(row.CheckKind, row.MaxSettingLength, row.AllowedValues, row.Setting);
}

int OptionsDialogModel::CheckOptions(int optNum) const {
    if (optNum < 1 || optNum > RowCount()) {
        return 0;
    }
    return RowIsValid(rows_[optNum - 1]) ? -1 : 0;
}

SettingColor OptionsDialogModel::SaveCell(int optNum, std::string_view text) {
    if (optNum < 1 || optNum > RowCount()) {
        return SettingColor::Normal;
    }
    OptionRow& row = rows_[optNum - 1];
    row.Setting = std::string(text);
    if (!RowIsValid(row)) {
        row.Color = SettingColor::Invalid;
    } else if (row.Setting != row.DefaultSetting || row.SetByProcedure == -1) {
        row.Color = SettingColor::Changed;
    } else {
        row.Color = SettingColor::Normal;
    }
    return row.Color;
}

bool OptionsDialogModel::RowHasTableCode(std::string_view code) const {
    for (const OptionRow& row : rows_) {
        if (row.OptionCode == code) {
            return true;
        }
    }
    return false;
}

void OptionsDialogModel::MakePermanentChanges() {
    // Rows are kept in build order; the view sorts only what it shows.
    std::string s = options_env::DefaultOptions(*settings_, defaultOptionsIndex_);
    const int ownRows = RowCount() - printRowCount_;
    for (int i = 0; i < ownRows; ++i) {
        const OptionRow& row = rows_[i];
        std::string setting = RTrim(row.Setting);
        if (setting.empty() || setting.back() != '!' || !RowIsValid(row)) {
            continue;
        }
        setting.pop_back();
        std::size_t at = FindRowCode(UpperCase(s), row);
        if (at == std::string::npos) {
            s += ' ';
            s += Item(row.OptionCode, setting);
        } else {
            ReplaceItem(s, at, Item(row.OptionCode, setting));
        }
    }
    options_env::MarkSettingsChanged(*settings_);
    options_env::StoreDefaultOptions(*settings_, defaultOptionsIndex_, s);
}

void OptionsDialogModel::MakeTempChanges(std::string& procedureOptions) const {
    std::string s = allowUserOptions_ != 0 ? procedureOptions : std::string();
    for (const OptionRow& row : rows_) {
        if (row.Color == SettingColor::Normal) {
            continue;
        }
        const bool valid = RowIsValid(row);
        // In a procedure's own check a setting the dialog refuses stays as
        // written: the procedure reads only what its rule needs from a value
        // (the first letter, the leading number) and passes over what it
        // cannot use, and the passes that read the text again must see what
        // the first one saw. Cut out, MI=YDP=4 took DP=4 with it. The user's
        // OK keeps such a setting too while its cell still holds what the
        // text gave it: only an edit the check refuses is left out (DS=NIT=1
        // dropped would turn LOGIT's descriptive statistics back on).
        const bool untouched = row.SetByProcedure == -1 && row.Setting == row.ProcedureSetting;
        if (!valid && (silent_ || untouched)) {
            if (allowUserOptions_ == 0) {
                if (!s.empty()) s += ' ';
                s += Item(row.OptionCode, row.Setting);
            }
            continue;
        }
        const std::string item = Item(row.OptionCode, RTrim(row.Setting));
        if (allowUserOptions_ != 0) {
            std::size_t at = FindRowCode(UpperCase(s), row);
            if (at == std::string::npos) {
                if (valid) {
                    s += ' ';
                    s += item;
                }
            } else {
                ReplaceItem(s, at, valid ? item : std::string());
            }
        } else if (valid) {
            if (!s.empty()) {
                s += ' ';
            }
            s += item;
        }
    }
    if (allowUserOptions_ == 0) {
        // Items whose code has no row in the table are the procedure's own
        // (MX of the multiple-response tables, the banner layout codes...).
        // The procedures read them again on later passes, so they are kept,
        // as written, after the rebuilt rows.
        for (const OptionItem& found : SplitOptionItems(procedureOptions)) {
            if (RowHasTableCode(UpperCase(found.Code))) {
                continue;
            }
            if (!s.empty()) {
                s += ' ';
            }
            s += procedureOptions.substr(found.Start, found.End - found.Start);
        }
    }
    procedureOptions = s;
}

void OptionsDialogModel::OKButtonClick(std::string& procedureOptions) {
    MakePermanentChanges();
    MakeTempChanges(procedureOptions);
}

void OptionsDialogModel::CancelButtonClick() {
    // Nothing to undo: changes reach the settings only on OK. The dialog is
    // never open while a run is on, so there is no run to stop.
}

void OptionsDialogModel::HelpButtonClick() const {
    ShowHelpContext(kProcedureOptionsHelp);
}

void LoadOptionsDialogSilently(std::string& procedureCode, std::string& procedureOptions,
                               int32_t& pageNumber) {
    LoadOptionsDialogSilently(Settings(), procedureCode, procedureOptions, pageNumber);
}

void LoadOptionsDialogSilently(SettingsValues& settings, std::string& procedureCode,
                               std::string& procedureOptions, int32_t& pageNumber) {
    OptionsDialogModel dialog(settings);
    dialog.FormLoad(procedureCode, procedureOptions, pageNumber, -1);
}
