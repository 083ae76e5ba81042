#include "analysis/options/ProcedureTextHelpers.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/NumberText.h"
#include "startup/Settings.h"

namespace {

constexpr std::string_view kProcedureEnd = "\n..\n";

// Replaces every occurrence of `from`, left to right; whether there was one.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    if (start == 0) return false;
    out.append(text, start, std::string::npos);
    text = std::move(out);
    return true;
}

// The value of the first item "code=value" standing at the start of the text
// or after a blank; nothing when there is none or nothing follows the "=".
std::optional<std::string> OptionValue(std::string_view options, std::string_view code) {
    const std::string pattern = std::string(code) + "=";
    size_t at = options.find(pattern);
    while (at != std::string_view::npos && at > 0 && options[at - 1] != ' ')
        at = options.find(pattern, at + 1);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t start = at + pattern.size();
    if (start >= options.size()) return std::nullopt;
    const size_t end = options.find(' ', start);
    return std::string(
        options.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

bool IsPermanent(const std::string& value) {
    return !value.empty() && value.back() == '!';
}

struct MarginOption {
    std::string_view code;
    int16_t SettingsValues::*setting;
    int16_t PrintRunState::*saved;
    int16_t PrintOptions::*result;
};

constexpr MarginOption kMargins[] = {
    {"LM", &SettingsValues::LeftMargin, &PrintRunState::SavedLeftMargin, &PrintOptions::leftMargin},
    {"RM", &SettingsValues::RightMargin, &PrintRunState::SavedRightMargin, &PrintOptions::rightMargin},
    {"TM", &SettingsValues::TopMargin, &PrintRunState::SavedTopMargin, &PrintOptions::topMargin},
    {"BM", &SettingsValues::BottomMargin, &PrintRunState::SavedBottomMargin, &PrintOptions::bottomMargin},
};

// "Y" sets the flag, "N" clears it, anything else leaves it; a permanent
// value stores the flag as it then is.
void ApplyYesNo(const std::string& value, int16_t& flag, int16_t& stored) {
    if (!value.empty() && value.front() == 'Y') flag = -1;
    if (!value.empty() && value.front() == 'N') flag = 0;
    if (IsPermanent(value)) stored = flag;
}

} // namespace

ProcedureSelection& SelectedProcedures() {
    static ProcedureSelection selection;
    return selection;
}

void ResetSelectedProcedures() {
    SelectedProcedures() = ProcedureSelection{};
}

PrintRunState& PrintRun() {
    static PrintRunState state;
    return state;
}

void ResetPrintRun() {
    PrintRun() = PrintRunState{};
}

void LocateSelectedProcedures(std::string_view text, int64_t caretPosition, int64_t selectionLength) {
    if (text.size() < 3) return;
    std::string procedures(text);
    while (!procedures.empty() && procedures.back() == '\n')
        procedures.pop_back();
    // End the last procedure as well.
    procedures += procedures.ends_with("..") ? "\n" : "\n..\n";
    // A final ".." that was the end of a longer line.
    if (!procedures.ends_with(kProcedureEnd)) procedures += kProcedureEnd;

    // Where the selection ends; with nothing selected, the caret itself (so
    // that a caret at the start of a procedure does not make the last
    // procedure the one before it).
    const int64_t selectionEnd = caretPosition + std::max<int64_t>(selectionLength, 1);

    ProcedureSelection& s = SelectedProcedures();
    s = ProcedureSelection{};
    for (size_t at = procedures.find(kProcedureEnd); at != std::string::npos;
         at = procedures.find(kProcedureEnd, at + 1)) {
        const auto i = static_cast<int64_t>(at) + 1; // 1-based position of the LF before ".."
        ++s.ProcedureCount;
        if (s.CurrentProcedure == 0 && caretPosition < i + 3) s.CurrentProcedure = s.ProcedureCount;
        if (s.LastProcedure == 0 && selectionEnd < i + 4) s.LastProcedure = s.ProcedureCount;
        s.SearchStart = i + 1;
    }
}

std::string CompactVariableList(std::string_view text) {
    std::string list;
    for (const char c : text) {
        if (c != 'V' && c != 'v') list += c;
    }
    // No blank beside a "-": a run of blanks that touches one goes whole (the
    // same as taking away one blank of " -" and "- " until none is left).
    {
        std::string joined;
        joined.reserve(list.size());
        for (size_t i = 0; i < list.size();) {
            if (list[i] != ' ') {
                joined += list[i++];
                continue;
            }
            const size_t end = list.find_first_not_of(' ', i);
            const bool dashBefore = !joined.empty() && joined.back() == '-';
            const bool dashAfter = end != std::string::npos && list[end] == '-';
            if (!dashBefore && !dashAfter)
                joined.append(list, i, (end == std::string::npos ? list.size() : end) - i);
            i = end == std::string::npos ? list.size() : end;
        }
        list = std::move(joined);
    }
    for (char& c : list) {
        if (c == ',') c = ' ';
    }
    while (ReplaceAll(list, "  ", " ")) {
    }
    return list;
}

PrintOptions ParsePrintOptions(std::string_view procedureOptions, double firstPageNumber) {
    SettingsValues& settings = Settings();
    PrintRunState& run = PrintRun();

    PrintOptions result;
    run.BasePitch = settings.ResultsFontSize;
    result.leftMargin = settings.LeftMargin;
    result.rightMargin = settings.RightMargin;
    result.topMargin = settings.TopMargin;
    result.bottomMargin = settings.BottomMargin;
    result.orientation = settings.PaperWidth >= settings.PaperHeight ? 2 : 1;
    result.firstPageNumber = firstPageNumber;
    result.zoom = settings.ResultsZoom / 100.0;
    run.EcologyFlag = settings.SavePaper != 0 ? -1 : 0;

    if (const auto value = OptionValue(procedureOptions, "PI")) {
        const double size = Val(*value);
        if (size >= 4 && size <= 48) {
            result.pitch = size;
            if (IsPermanent(*value)) run.BasePitch = ToSingle(size);
        } else {
            run.BasePitch = 0;
        }
    }

    for (const MarginOption& margin : kMargins) {
        const auto value = OptionValue(procedureOptions, margin.code);
        if (!value) continue;
        const double inches = Val(*value);
        if (inches < 0 || inches > 2) continue;
        const auto twips = static_cast<int16_t>(Fix(inches * 1440));
        result.*margin.result = twips;
        settings.*margin.setting = twips;
        if (IsPermanent(*value)) run.*margin.saved = twips;
    }

    if (const auto value = OptionValue(procedureOptions, "OR"); value && !value->empty()) {
        const char kind = value->front();
        if (kind == 'L' || kind == 'P') {
            const bool permanent = IsPermanent(*value);
            result.orientation = kind == 'L' ? 2 : 1;
            const bool swap = kind == 'L' ? settings.PaperWidth < settings.PaperHeight
                                          : settings.PaperHeight < settings.PaperWidth;
            if (swap) {
                std::swap(settings.PaperWidth, settings.PaperHeight);
                // The run loop swaps them back after this procedure.
                if (!permanent) run.OrientationSwapped = -1;
            }
            if (permanent) {
                run.OrientationSwapped = 0;
                run.SavedPaperWidth = settings.PaperWidth;
                run.SavedPaperHeight = settings.PaperHeight;
            }
        }
    }

    if (const auto value = OptionValue(procedureOptions, "PG")) {
        const double page = Val(*value);
        if (page > 0) result.firstPageNumber = page;
    }

    if (const auto value = OptionValue(procedureOptions, "ZF")) {
        const double percent = Val(*value);
        if (percent >= 25 && percent <= 200) {
            result.zoom = percent / 100;
            if (settings.LocalZoom == 0 && IsPermanent(*value))
                settings.ResultsZoom = CIntClamped(result.zoom * 100);
        }
    }

    if (const auto value = OptionValue(procedureOptions, "EC"))
        ApplyYesNo(*value, run.EcologyFlag, settings.SavePaper);
    if (const auto value = OptionValue(procedureOptions, "FC")) {
        ApplyYesNo(*value, settings.FractionalCounts, run.SavedFractionalCounts);
    }

    if (const auto value = OptionValue(procedureOptions, "WT")) {
        const bool permanent = IsPermanent(*value);
        settings.WeightOption = permanent ? value->substr(0, value->size() - 1) : *value;
        if (permanent) run.SavedWeightOption = settings.WeightOption;
        if (settings.WeightOption == "N") settings.WeightOption.clear();
    }
    return result;
}
