#pragma once
// The Options dialog without its widgets: it builds the rows of one
// procedure's options table, merges the current print settings, the
// procedure's stored default string (DefaultOptions entry k) and the
// procedure's own option text into them, checks every setting, and on OK
// writes the settings marked "!" into the stored defaults and the changed
// rows back into the option text. The Qt dialog only displays and edits this
// model; every statistical procedure loads it silently to check and
// normalise its options before it runs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/options/OptionRows.h"
#include "analysis/options/OptionSettings.h"

struct SettingsValues;

// The Setting cell's background, which OK reads back: untouched, changed
// (valid, and differing from the starting setting or set by the procedure),
// or failing its check.
enum class SettingColor { Normal, Changed, Invalid };

// One row of the dialog.
struct OptionRow {
    std::string OptionTitle;
    std::string OptionCode;
    OptionCheck CheckKind = OptionCheck::Letter;
    int MaxSettingLength = 0;
    std::string AllowedValues;
    std::string DefaultSetting;   // what the row starts with
    std::string ProcedureSetting; // what the procedure's option text gives it
    int SetByProcedure = 0;       // -1 when ProcedureSetting was not empty at load
    std::string OptionHelp;
    std::string OptionHint;
    int BuildPosition = 0; // the row's number as built, from 1
    bool PrintRow = false; // one of the print option rows
    // The grid's Setting cell and its colour.
    std::string Setting;
    SettingColor Color = SettingColor::Normal;
};

class OptionsDialogModel {
public:
    // A dialog over the program's settings (the Options command).
    OptionsDialogModel();
    // A dialog over `settings` (a run's own copy), which must outlive it.
    explicit OptionsDialogModel(SettingsValues& settings);

    // Form_Load: builds the table `procedureCode` selects (exact comparison;
    // a code without a table gives the print rows alone under "Global
    // Options" and empties `procedureCode`), merges the print settings, the
    // stored default string and `procedureOptions`, and checks the rows. A
    // `pageNumber` of 0 becomes 1. Silent (`silentOptionsDialog` nonzero): OK
    // runs at once and `procedureOptions` receives the new option text, in
    // which a setting the dialog's check refuses stays as written.
    void FormLoad(std::string& procedureCode, std::string& procedureOptions, int32_t& pageNumber,
                  int silentOptionsDialog);

    // Fills DefaultSetting from a stored default option string.
    void SetDefaultOptions(std::string_view opt);
    // Fills ProcedureSetting from the procedure's option text.
    void LoadUserOptions(std::string_view procedureOptions);
    // -1 when row `optNum` (from 1) passes its check, else 0.
    int CheckOptions(int optNum) const;

    // What the grid's editor does when it leaves a cell: the row (from 1)
    // takes `text` and is coloured: Changed when valid and different from its
    // DefaultSetting (or set by the procedure), Normal when valid otherwise,
    // Invalid when it fails its check (the view beeps).
    SettingColor SaveCell(int optNum, std::string_view text);

    // Writes the valid settings of the procedure's own rows that end in "!"
    // into the stored default string and marks the settings changed.
    void MakePermanentChanges();
    // Writes the changed rows (print rows included) into `procedureOptions`.
    // With AllowUserOptions nonzero each row's item is replaced in place (an
    // invalid one removed) and the rest of the text stays as written; with
    // AllowUserOptions 0 the text is rebuilt from the valid changed rows in
    // build order, followed by the items whose code has no row in the table,
    // as written, because the procedures still read them. A setting the
    // check refuses is left out only when the user typed it: one the
    // procedure's text gave and the cell still holds stays as written.
    void MakeTempChanges(std::string& procedureOptions) const;

    // OK: MakePermanentChanges, then MakeTempChanges.
    void OKButtonClick(std::string& procedureOptions);
    // Cancel: nothing changes; StopRequested is set.
    void CancelButtonClick();
    // Help at context 107.
    void HelpButtonClick() const;

    const std::string& Caption() const { return caption_; }
    // Rows 1 to RowCount in build order (entry 0 is row 1).
    const std::vector<OptionRow>& Rows() const { return rows_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int PrintRowCount() const { return printRowCount_; }
    // k of the table's stored default string; 0 for the table without a
    // procedure, whose entry is always empty.
    int DefaultOptionsIndex() const { return defaultOptionsIndex_; }
    int MapOptionsMode() const { return mapOptionsMode_; }

private:
    void BuildRows(std::string& procedureCode, int32_t& pageNumber);
    bool RowIsValid(const OptionRow& row) const;
    bool RowHasTableCode(std::string_view code) const;

    std::string caption_;
    std::vector<OptionRow> rows_;
    int printRowCount_ = 0;
    int defaultOptionsIndex_ = 0;
    int mapOptionsMode_ = 0;
    SettingsValues* settings_;
    int allowUserOptions_ = 0;
    int localZoom_ = 0;
    // The procedure's own check: a setting the dialog would refuse stays in
    // the option text as written (see MakeTempChanges).
    bool silent_ = false;
};

// The silent load every statistical procedure makes before it runs, with its
// own procedure code: checks `procedureOptions` against the table, stores
// the settings marked "!" as the procedure's defaults and normalises the
// text. `pageNumber` is the results writer's next page number.
void LoadOptionsDialogSilently(std::string& procedureCode, std::string& procedureOptions,
                               int32_t& pageNumber);
// The same over `settings` (a run's own copy: the stored defaults change
// there, and the run loop gives them to the program's settings).
void LoadOptionsDialogSilently(SettingsValues& settings, std::string& procedureCode,
                               std::string& procedureOptions, int32_t& pageNumber);

// The print option rows' starting settings, as the dialog shows them:
// "PI" the results font size, "LM".."BM" the margins in inches (".5", "1.0",
// "1.25"), "OR" "P" or "L", "PG" the page number, "ZF" the zoom percent,
// "EC" and "FC" "Y" or "N", "WT" the standing weight option.
std::string PrintRowStartingSetting(std::string_view code, const options_env::PrintSettings& print,
                                    int32_t pageNumber);
