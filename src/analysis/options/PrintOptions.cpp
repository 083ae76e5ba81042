/*
 * Turns the print items of one procedure's option text into a PrintOptions value and keeps the
 * run's settings in step with it. StartPrintRun copies the settings once, before the first
 * ParsePrintOptions; each parse may then alter the settings for its procedure, and
 * RestorePrintSettings undoes that before the next one. A value ending in "!" survives because the
 * parse also writes it where the restore will not undo it, and into the Permanent changes. Those
 * leave the run through TakePermanentPrintChanges and reach other settings through
 * ApplyPermanentPrintChanges.
 */
#include "analysis/options/PrintOptions.h"

#include <utility>

#include "analysis/options/OptionReader.h"
#include "analysis/options/OptionRows.h"
#include "analysis/options/OptionText.h"
#include "base/NumberText.h"
#include "startup/Settings.h"

namespace {

// The value of a print option's item; an item with nothing after its "=" is
// not given.
std::optional<std::string> PrintOptionValue(std::string_view options, std::string_view code) {
    std::optional<std::string> value = FindOptionValue(options, code);
    // The OR reading calls front() on the value without a test of its own, so an empty one must
    // not get through.
    if (value && value->empty()) return std::nullopt;
    return value;
}

bool IsPermanent(const std::string& value) {
    return !value.empty() && value.back() == '!';
}

struct MarginOption {
    std::string_view code;
    int16_t SettingsValues::*setting;
    int16_t PrintRunState::*saved;
    int16_t PrintOptions::*result;
    std::optional<int16_t> PermanentPrintChanges::*permanent;
};

// Each entry must name the same margin in all its members, because the parse loop reads and writes
// through these pointers with no further check.
constexpr MarginOption kMargins[] = {
    {"LM", &SettingsValues::LeftMargin, &PrintRunState::SavedLeftMargin, &PrintOptions::leftMargin,
     &PermanentPrintChanges::LeftMargin},
    {"RM", &SettingsValues::RightMargin, &PrintRunState::SavedRightMargin, &PrintOptions::rightMargin,
     &PermanentPrintChanges::RightMargin},
    {"TM", &SettingsValues::TopMargin, &PrintRunState::SavedTopMargin, &PrintOptions::topMargin,
     &PermanentPrintChanges::TopMargin},
    {"BM", &SettingsValues::BottomMargin, &PrintRunState::SavedBottomMargin, &PrintOptions::bottomMargin,
     &PermanentPrintChanges::BottomMargin},
};

// "Y" sets the flag, "N" clears it, anything else leaves it; whether the
// value is permanent (then the flag as it now is is kept).
bool ApplyYesNo(const std::string& value, int16_t& flag) {
    // Only the first character counts, so "Y" and "Y!" set the flag alike.
    if (!value.empty() && value.front() == 'Y') flag = -1;
    if (!value.empty() && value.front() == 'N') flag = 0;
    return IsPermanent(value);
}

template <typename T> void Apply(const std::optional<T>& change, T& setting) {
    // A change holding 0 is still written; only an absent one leaves the setting alone.
    if (change) setting = *change;
}

} // namespace

// A member that holds 0 counts as a change, since it differs from an absent one.
bool PermanentPrintChanges::Empty() const {
    return *this == PermanentPrintChanges{};
}

// Must run while the settings are still the user's own; called between a parse and its restore, it
// would save one procedure's temporary values as the ones to go back to.
PrintRunState StartPrintRun(const SettingsValues& settings) {
    PrintRunState run;
    run.SavedResultsFontSize = settings.ResultsFontSize;
    run.SavedLeftMargin = settings.LeftMargin;
    run.SavedRightMargin = settings.RightMargin;
    run.SavedTopMargin = settings.TopMargin;
    run.SavedBottomMargin = settings.BottomMargin;
    run.SavedPaperWidth = settings.PaperWidth;
    run.SavedPaperHeight = settings.PaperHeight;
    run.SavedFractionalCounts = settings.FractionalCounts;
    run.SavedWeightOption = settings.WeightOption;
    return run;
}

PrintOptions ParsePrintOptions(std::string_view procedureOptions, double firstPageNumber,
                               SettingsValues& settings, PrintRunState& run) {
    PermanentPrintChanges& permanent = run.Permanent;
    PrintOptions result;
    // Kept for RestorePrintSettings, which puts this size back if the procedure alters the font
    // size.
    run.BasePitch = settings.ResultsFontSize;
    result.leftMargin = settings.LeftMargin;
    result.rightMargin = settings.RightMargin;
    result.topMargin = settings.TopMargin;
    result.bottomMargin = settings.BottomMargin;
    // Square paper counts as landscape here.
    result.orientation = settings.PaperWidth >= settings.PaperHeight ? 2 : 1;
    result.firstPageNumber = firstPageNumber;
    result.zoom = settings.ResultsZoom / 100.0;
    result.ecologyFlag = settings.SavePaper != 0 ? -1 : 0;

    if (const auto value = PrintOptionValue(procedureOptions, "PI")) {
        const double size = Val(*value);
        if (size >= 4 && size <= 48) {
            result.pitch = size;
            if (IsPermanent(*value)) {
                // Both copies take the new size, so the restore brings it back whichever of them
                // it uses.
                run.BasePitch = ToSingle(size);
                run.SavedResultsFontSize = run.BasePitch;
                permanent.ResultsFontSize = run.BasePitch;
            }
        } else {
            // A refused size leaves pitch at 0, and the zero here sends the restore to
            // SavedResultsFontSize.
            run.BasePitch = 0;
        }
    }

    for (const MarginOption& margin : kMargins) {
        const auto value = PrintOptionValue(procedureOptions, margin.code);
        if (!value) continue;
        const double inches = Val(*value);
        // The margins the run takes, as their rows state them.
        const OptionRowDef* row = FindOptionRow("", margin.code, 0);
        const std::optional<OptionRange> range = row ? AcceptedRangeOfRow(*row) : std::nullopt;
        // An item without a row, without a range or outside its range is skipped, so the margin
        // from the settings stands.
        if (!range || !range->Holds(inches)) continue;
        // Inches become whole twips, the fraction dropped: "1.25" gives 1800.
        const auto twips = static_cast<int16_t>(Fix(inches * 1440));
        result.*margin.result = twips;
        settings.*margin.setting = twips;
        if (IsPermanent(*value)) {
            // Without this the restore after the procedure would undo the permanent margin.
            run.*margin.saved = twips;
            permanent.*margin.permanent = twips;
        }
    }

    if (const auto value = PrintOptionValue(procedureOptions, "OR")) {
        const char kind = value->front();
        if (kind == 'L' || kind == 'P') {
            const bool keep = IsPermanent(*value);
            result.orientation = kind == 'L' ? 2 : 1;
            // Swaps only when the paper lies the other way: "L" turns 12240 by 15840 into 15840 by
            // 12240, but leaves paper that is already wide, or square, as it is.
            const bool swap = kind == 'L' ? settings.PaperWidth < settings.PaperHeight
                                          : settings.PaperHeight < settings.PaperWidth;
            if (swap) {
                std::swap(settings.PaperWidth, settings.PaperHeight);
                // Swapped back after this procedure.
                if (!keep) run.OrientationSwapped = -1;
            }
            if (keep) {
                // Clears the flag so that the restore does not turn the paper back.
                run.OrientationSwapped = 0;
                run.SavedPaperWidth = settings.PaperWidth;
                run.SavedPaperHeight = settings.PaperHeight;
                permanent.PaperWidth = settings.PaperWidth;
                permanent.PaperHeight = settings.PaperHeight;
            }
        }
    }

    if (const auto value = PrintOptionValue(procedureOptions, "PG")) {
        const double page = Val(*value);
        if (page > 0) result.firstPageNumber = page;
    }

    if (const auto value = PrintOptionValue(procedureOptions, "ZF")) {
        const double percent = Val(*value);
        if (percent >= 25 && percent <= 200) {
            result.zoom = percent / 100;
            // ResultsZoom is not among the settings the restore puts back, so it changes only for
            // a permanent value: "125!" gives zoom 1.25 and stores 125.
            if (settings.LocalZoom == 0 && IsPermanent(*value)) {
                settings.ResultsZoom = CIntClamped(result.zoom * 100);
                permanent.ResultsZoom = settings.ResultsZoom;
            }
        }
    }

    if (const auto value = PrintOptionValue(procedureOptions, "EC")) {
        if (ApplyYesNo(*value, result.ecologyFlag)) {
            // SavePaper is not restored either, so a plain "Y" or "N" stays in the result alone.
            settings.SavePaper = result.ecologyFlag;
            permanent.SavePaper = result.ecologyFlag;
        }
    }
    if (const auto value = PrintOptionValue(procedureOptions, "FC")) {
        // Works on the setting itself, which the restore resets from the saved copy.
        if (ApplyYesNo(*value, settings.FractionalCounts)) {
            run.SavedFractionalCounts = settings.FractionalCounts;
            permanent.FractionalCounts = settings.FractionalCounts;
        }
    }

    if (const auto value = PrintOptionValue(procedureOptions, "WT")) {
        const bool keep = IsPermanent(*value);
        // The "!" is cut off before storing, so "V12!" gives "V12".
        settings.WeightOption = keep ? value->substr(0, value->size() - 1) : *value;
        if (keep) {
            run.SavedWeightOption = settings.WeightOption;
            permanent.WeightOption = settings.WeightOption;
        }
        if (settings.WeightOption == "N") settings.WeightOption.clear();
    }
    return result;
}

void RestorePrintSettings(SettingsValues& settings, PrintRunState& run) {
    settings.LeftMargin = run.SavedLeftMargin;
    settings.RightMargin = run.SavedRightMargin;
    settings.TopMargin = run.SavedTopMargin;
    settings.BottomMargin = run.SavedBottomMargin;
    settings.FractionalCounts = run.SavedFractionalCounts;
    settings.WeightOption = run.SavedWeightOption;
    // The paper goes back by a second swap, not from the saved sizes; clearing the flag keeps a
    // repeated call from turning it again.
    if (run.OrientationSwapped != 0) {
        std::swap(settings.PaperWidth, settings.PaperHeight);
        run.OrientationSwapped = 0;
    }
    // A procedure may have set the results font size to its zoomed size.
    settings.ResultsFontSize = run.BasePitch > 0 ? run.BasePitch : run.SavedResultsFontSize;
    run.BasePitch = 0;
}

void ApplyPermanentPrintChanges(const PermanentPrintChanges& changes, SettingsValues& settings) {
    Apply(changes.ResultsFontSize, settings.ResultsFontSize);
    Apply(changes.LeftMargin, settings.LeftMargin);
    Apply(changes.RightMargin, settings.RightMargin);
    Apply(changes.TopMargin, settings.TopMargin);
    Apply(changes.BottomMargin, settings.BottomMargin);
    Apply(changes.PaperWidth, settings.PaperWidth);
    Apply(changes.PaperHeight, settings.PaperHeight);
    Apply(changes.ResultsZoom, settings.ResultsZoom);
    Apply(changes.SavePaper, settings.SavePaper);
    Apply(changes.FractionalCounts, settings.FractionalCounts);
    Apply(changes.WeightOption, settings.WeightOption);
}

PermanentPrintChanges TakePermanentPrintChanges(PrintRunState& run) {
    // Leaves Permanent empty, so a later call returns only what was collected since.
    return std::exchange(run.Permanent, PermanentPrintChanges{});
}
