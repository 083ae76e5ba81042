/*
 * Turns names, paths, numbers and pasted text into the captions, filters, lists and stored texts
 * of the design window, keeping no state between calls. Pasted text goes through CleanString,
 * which settles the line breaks, then ParseValueLabels, which splits the lines, and TrimJunk,
 * which strips their ends; PastedQuestion joins the result and PastedValueLabels turns it into
 * "code=label" lines. Text typed in the question and response boxes takes a separate path, where
 * "^^" marks the end of a stored response line.
 */
#include "design/window/DesignRules.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/AsciiCase.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"

namespace {

std::string LastChars(std::string_view text, size_t n) {
    return std::string(text.size() <= n ? text : text.substr(text.size() - n));
}

// The search goes on behind the inserted text, so matches formed by a replacement stay; callers
// that need them gone loop until none is left. `from` must not be empty, or the loop would not
// end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// 122 is "z", so "{", "|", "}", "~" and every byte of a multi-byte UTF-8 character count as junk
// too.
bool IsJunk(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || c == '_' || code > 122;
}

constexpr std::string_view kNameCharacters = " ~!@#$%^&*()-=+`{}[]:;'<>,.?/";

} // namespace

std::string DesignCaption(std::string_view studyName, std::string_view workspaceName,
                          std::string_view workspaceKind) {
    std::string caption = "Orvalis";
    if (studyName.empty() && workspaceName.empty()) return caption;
    caption += "     ";
    if (!workspaceName.empty()) {
        caption += "Workspace: " + AsciiUpperCase(workspaceName) + "." + std::string(workspaceKind);
        if (!studyName.empty()) caption += "     ";
    }
    if (!studyName.empty()) caption += "Codebook: " + AsciiUpperCase(studyName);
    return caption;
}

// Only the last three characters count, with no "." required. The order of the tests decides when
// the list extension equals a built-in one: ".rtf" still opens as rich text, but ".txt" makes text
// files open as kind "lst".
OpenDecision DecideOpen(std::string_view path, std::string_view listExtension) {
    OpenDecision d;
    const std::string last = AsciiUpperCase(LastChars(path, 3));
    if (last == "COD") {
        d.target = OpenTarget::Codebook;
    } else if (last == "FRM") {
        d.target = OpenTarget::Form;
    } else if (last == "DAT") {
        d.target = OpenTarget::DataFile;
    } else if (last == "RTF") {
        d.workspaceKind = "rtf";
        d.richText = true;
    } else if (last == "HTM") {
        d.workspaceKind = "htm";
    } else if (!listExtension.empty() && last == AsciiUpperCase(LastChars(listExtension, 3))) {
        d.workspaceKind = "lst";
        d.folderToListFolder = true;
    } else if (last == "TXT") {
        d.workspaceKind = "txt";
    } else if (last == "LOG") {
        d.workspaceKind = "log";
        d.folderToListFolder = true;
    } else if (last == "PRO") {
        d.target = OpenTarget::Procedure;
    } else {
        // Other files take what follows the "." in their last four characters, in the case given:
        // "main.Py" gives "Py". "data.json" gives "", because its last four characters hold no
        // ".".
        const std::string four = LastChars(path, 4);
        const size_t dot = four.find('.');
        d.workspaceKind = dot == std::string::npos ? "" : four.substr(dot + 1);
    }
    return d;
}

std::string CompleteOpenName(std::string_view name) {
    std::string out(name);
    if (out.find('.') == std::string::npos) out += ".cod";
    return out;
}

std::string OpenDialogFilterText(std::string_view internetExtension) {
    const std::string x = LastChars(internetExtension, 3);
    return "Codebooks (*.cod)|*.cod|Forms (*.frm)|*.frm|Data Files (*.dat)|*.dat|"
           "Procedure Files (*.pro)|*.pro|Text Files (*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf|"
           "Mailing Lists (*.lst)|*.lst|Log Files (*.log)|*.log|Internet Response Files (*." +
           x + ")|*." + x + "|HTML Files (*.htm)|*.htm|All Files (*.*)|*.*";
}

std::vector<OpenWorkspaceItem> OpenWorkspaceItems(std::string_view internetExtension,
                                                  std::string_view listExtension) {
    // The extension goes in behind a bare "*", so it must bring its own "."; OpenDialogFilterText
    // adds the "." itself.
    const std::string ie(internetExtension);
    return {
        {"&Codebooks", "Codebooks (*.cod)|*.cod", ""},
        {"Data Manager &Form", "Data Manager Forms (*.frm)|*.frm", ""},
        {"&Data File", "Data Files (*.dat)|*.dat", ""},
        {"&Procedure File", "Procedure Files (*.pro)|*.pro", ""},
        {"&Rich Text File", "Rich Text Files (*.rtf)|*.rtf", "rtf"},
        {"&Internet Response File", "Internet Response Files (*" + ie + ")|*" + ie, LastChars(ie, 3)},
        {"&E-Mail Address File",
         MakeDialogFilter("E-Mail Address Files", std::string(listExtension) + " .txt .csv"),
         LastChars(listExtension, 3)},
        {"&E-Mail Sending Log", "Log Files (*.log)|*.log", "log"},
        {"&HTML Source File", "HTML Source Files (*.htm)|*.htm", "htm"},
        {"&Text File", "ASCII Text Files (*.txt)|*.txt", "txt"},
        {"&System Defaults File", "", "ini"},
    };
}

std::string SaveWorkspaceFilter(std::string_view kind) {
    if (kind == "frm") return "Forms (*.frm)|*.frm";
    if (kind == "lst") return "E-Mail Lists (*.lst)|*.lst";
    if (kind == "txt") return "Text (*.txt)|*.txt";
    if (kind == "rtf") return "Rich Text (*.rtf)|*.rtf";
    if (kind == "htm") return "HTML (*.htm)|*.htm";
    if (kind == "log") return "Log Files (*.log)|*.log";
    if (kind.empty())
        return "All Files (*.*)|*.*|Text Files (*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf|"
               "Mailing Lists (*.lst)|*.lst|HTML Files (*.htm)|*.htm";
    // A named kind without a filter ends up here, unlike the empty kind, which gets the full list
    // above.
    return "";
}

std::string WorkspaceKindOf(std::string_view path) {
    const std::string four = AsciiLowerCase(LastChars(path, 4));
    const size_t dot = four.find('.');
    return dot == std::string::npos ? "" : four.substr(dot + 1);
}

// The last four characters are cut whatever they are, so the path must already end in a
// three-letter extension. A path shorter than four characters gives just ".pro".
std::string ProcedureFileOfCodebook(std::string_view codebookPath) {
    const size_t keep = codebookPath.size() >= 4 ? codebookPath.size() - 4 : 0;
    return std::string(codebookPath.substr(0, keep)) + ".pro";
}

std::string NewProcedureText(std::string_view studyName) {
    return "Study " + std::string(studyName) + "\r\n";
}

// Place 0 is not used. With limit 3 and the places A, B, C, putting "b" first gives b, A, C: the
// old spelling goes and the rest keep their order. Gaps close up, and places above the limit are
// left alone.
void PutFirstInRecentList(std::array<std::string, 11>& list, int limit, const std::string& path) {
    limit = std::clamp(limit, 1, 10);
    // The other entries are copied out first, since the places are overwritten below.
    std::vector<std::string> rest;
    const std::string key = AsciiUpperCase(path);
    for (int n = 1; n <= limit; ++n)
        if (!list[n].empty() && AsciiUpperCase(list[n]) != key) rest.push_back(list[n]);
    list[1] = path;
    for (int n = 2; n <= limit; ++n)
        list[n] = n - 2 < static_cast<int>(rest.size()) ? rest[n - 2] : "";
}

std::vector<std::pair<int, std::string>> RecentMenuItems(const std::array<std::string, 11>& list, int limit,
                                                         std::string_view projectPath) {
    std::vector<std::pair<int, std::string>> items;
    // A limit of 0 gives an empty menu here, while PutFirstInRecentList raises it to 1.
    limit = std::clamp(limit, 0, 10);
    for (int n = 1; n <= limit; ++n) {
        // An empty place is skipped without renumbering, so the number in each pair remains the
        // index into `list`.
        if (list[n].empty()) continue;
        std::string shown = list[n];
        ShortenPath(shown, projectPath);
        items.emplace_back(n, "&" + std::to_string(n) + " " + shown);
    }
    return items;
}

std::optional<std::string> SaveQuestionText(bool codebookChanged, int varCount, bool workspaceChanged) {
    // A changed codebook without variables is not worth a question.
    const bool codebook = codebookChanged && varCount != 0;
    if (!codebook && !workspaceChanged) return std::nullopt;
    std::string subject = codebook ? "Codebook has" : "";
    if (workspaceChanged) subject = "Workspace has";
    if (codebook && workspaceChanged) subject = "Codebook and workspace have";
    return subject + " changed!\r\nDo you want to save the changes?";
}

// With a control of 9300, a page of 12240 and margins of 1440 each, view 0 gives 9000 / 9360, so
// 96. Any other view keeps the margins in and gives 9000 / 12240, so 73. Truncating rather than
// rounding keeps the page from coming out wider than the space.
std::optional<int> FitZoom(double controlWidth, int pageWidth, int leftMargin, int rightMargin,
                           int designView) {
    const double available = std::nearbyint(controlWidth - 300);
    double needed = pageWidth;
    if (designView == 0) needed -= leftMargin + rightMargin;
    // Margins as wide as the page leave nothing to fit, and this also keeps zero out of the
    // division.
    if (needed <= 0) return std::nullopt;
    const double zoom = std::trunc(available / needed * 100);
    // The result has to fit a signed 16-bit number.
    if (zoom < -32768 || zoom > 32767) return std::nullopt;
    return static_cast<int>(zoom);
}

std::string VariableEntryText(int n, std::string_view name) {
    return std::to_string(n) + ". " + std::string(name);
}

std::string TypedVariableName(std::string_view comboText) {
    std::string text(comboText);
    if (const size_t dot = text.find('.'); dot != std::string::npos) text = text.substr(dot + 1);
    // In "12. INCOME" the blank after the "." is the first one, so the whole name is kept. Without
    // a number the cut falls inside the text, and a single word such as "AGE" stays as it is.
    if (const size_t blank = text.find(' '); blank != std::string::npos) text = text.substr(blank);
    return Trim(text);
}

std::string NameFromSelection(std::string_view text) {
    std::string name(text);
    for (char& c : name)
        if (kNameCharacters.find(c) != std::string_view::npos || c == '\\' || c == '"' || c == '\r' ||
            c == '\n')
            c = '_';
    return name;
}

std::string StoredQuestionText(std::string_view boxText) {
    std::string q(boxText);
    // CR LF is joined first, since the loop below would otherwise make two blanks of one line
    // break.
    ReplaceAll(q, "\r\n", "\n");
    for (char& c : q)
        if (c == '\n' || c == '\r') c = ' ';
    // "^^" ends a line in the stored responses, so it may not remain in a question.
    ReplaceAll(q, "^^", " ");
    return Trim(q);
}

// "1=Yes", an empty line and "2=No" become "1=Yes^^^^2=No^^" and then "1=Yes^^2=No^^".
std::string StoredResponseText(std::string_view boxText) {
    std::string r(boxText);
    ReplaceAll(r, "\r\n", "\n");
    ReplaceAll(r, "\r", "\n");
    ReplaceAll(r, "\n", "^^");
    if (!r.empty()) r += "^^";
    // One ReplaceAll pass would not do: four marks in a row would still leave two.
    while (r.find("^^^^") != std::string::npos)
        ReplaceFirst(r, "^^^^", "^^");
    if (!r.empty() && (r.size() < 2 || r.compare(r.size() - 2, 2, "^^") != 0)) r += "^^";
    // A leading mark comes from an empty first line. A box holding only line breaks ends up as ""
    // this way.
    if (r.rfind("^^", 0) == 0) r.erase(0, 2);
    return r;
}

// Columns become lines: "Yes", two TABs and "No" give four blanks between the words, hence a line
// break, while a single TAB gives two blanks and stays within the line.
void CleanString(std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i > 0 && text[i - 1] != '\r') out += '\r';
        out += text[i];
    }
    text = out;
    ReplaceAll(text, "\t", "  ");
    for (;;) {
        const size_t run = text.find("   ");
        if (run == std::string::npos) break;
        size_t end = run;
        while (end < text.size() && text[end] == ' ')
            ++end;
        // A run that reaches the end has no text to move to a new line, so it is left for the
        // caller to trim.
        if (end >= text.size()) break;
        text.replace(run, end - run, "\r\n");
    }
    // This comes last because a run of blanks beside a line break has just produced a second
    // break.
    while (text.find("\r\n\r\n") != std::string::npos)
        ReplaceFirst(text, "\r\n\r\n", "\r\n");
}

std::string ViewerTextForScript(std::string text) {
    CleanString(text);
    ReplaceAll(text, "\r\n", "  ");
    return text;
}

std::vector<std::string> ParseValueLabels(std::string_view text) {
    std::vector<std::string> items;
    size_t at = 0;
    while (at < text.size() && items.size() < 5002) {
        const size_t end = text.find("\r\n", at);
        // Text after the last CR LF is dropped, which is why the paste functions append one before
        // they call this.
        if (end == std::string_view::npos) break;
        items.emplace_back(text.substr(at, end - at));
        at = end + 2;
    }
    return items;
}

// Blanks are trimmed again after every character removed, so junk behind them is reached as well:
// "_ _Yes" becomes "Yes".
std::string TrimJunk(std::string_view item) {
    std::string t = Trim(item);
    for (;;) {
        if (t.empty()) return t;
        if (IsJunk(t.front())) {
            t = Trim(t.substr(1));
        } else if (IsJunk(t.back())) {
            t.pop_back();
            t = Trim(t);
        } else {
            return t;
        }
    }
}

std::string PastedQuestion(std::string_view selection) {
    // The added CR LF ends the last line for ParseValueLabels; if the selection already had one,
    // CleanString removes the double.
    std::string t = std::string(selection) + "\r\n";
    CleanString(t);
    std::string joined;
    for (const std::string& item : ParseValueLabels(t)) {
        const std::string clean = TrimJunk(item);
        if (!clean.empty()) joined += clean + "  ";
    }
    return Trim(joined);
}

// Each line is cleaned first, then one rule is chosen for the whole selection: keep it if every
// line has "=", split off the codes if every line starts with a digit, otherwise number the lines.
PastedLabels PastedValueLabels(std::string_view selection, bool formatEmpty) {
    std::string t = std::string(selection) + "\r\n";
    CleanString(t);
    std::vector<std::string> items = ParseValueLabels(t);
    for (std::string& item : items) {
        for (char& c : item) {
            if (static_cast<unsigned char>(c) > 122) c = ' ';
            if (c == ';') c = ',';
        }
        item = Trim(item);
        // Only the "o" goes here; the blank behind it is removed by TrimJunk.
        if (item.rfind("o ", 0) == 0) item.erase(0, 1);
        // Each mark is tried once in this order, so "-.Yes" loses both marks but ".-Yes" only the
        // ".".
        for (char lead : {'-', '.', '*'})
            if (!item.empty() && item.front() == lead) item.erase(0, 1);
        item = TrimJunk(item);
    }
    // These pointers reach into `items`, which must not grow or shrink from here on. Lines left
    // empty get no number and no output.
    std::vector<std::string*> filled;
    for (std::string& item : items)
        if (!item.empty()) filled.push_back(&item);

    PastedLabels result;
    // all_of is true for an empty list, so a selection without usable lines takes the first branch
    // and gives an empty text and format.
    const bool allLabelled = std::all_of(
        filled.begin(), filled.end(), [](const std::string* s) { return s->find('=') != std::string::npos; });
    const bool allNumbered =
        std::all_of(filled.begin(), filled.end(), [](const std::string* s) { return IsDigit(s->front()); });
    if (allLabelled) {
        // kept as they are
    } else if (allNumbered) {
        for (std::string* item : filled) {
            // "1. Yes" splits into "1" and ". Yes", giving "1=Yes". A bare "5" has no label left
            // and becomes "5=5".
            size_t k = 0;
            while (k < item->size() && IsDigit((*item)[k]))
                ++k;
            const std::string code = item->substr(0, k);
            std::string label = item->substr(k);
            while (!label.empty() && (label.front() == ';' || label.front() == '.' || label.front() == ' ' ||
                                      static_cast<unsigned char>(label.front()) > 122))
                label.erase(0, 1);
            if (label.empty()) label = code;
            *item = code + "=" + label;
        }
    } else {
        // "Yes" and "No" become "1=Yes" and "2=No" with format "N1"; twelve lines would need "N2",
        // one digit more for the codes.
        int n = 0;
        for (std::string* item : filled)
            *item = std::to_string(++n) + "=" + *item;
        if (formatEmpty) result.format = n <= 9 ? "N1" : n <= 99 ? "N2" : "N3";
    }
    for (const std::string* item : filled)
        result.text += Trim(*item) + "\r\n";
    return result;
}

std::string ResponsesForMainText(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    // Line breaks left at the end would each add an empty pair of parentheses.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    ReplaceAll(text, "\n", ") (");
    return "(" + text + ")";
}

std::string HtmlSafeVariableName(std::string_view name, int n) {
    // Trimming comes first so that outer blanks do not turn into "_". Different names can end up
    // equal: "A-B" and "A.B" both give "A_B".
    std::string out = Trim(name);
    if (out.empty()) return "Var" + std::to_string(n);
    constexpr std::string_view kHtmlUnsafe = " ~`@#$%^&*()-+={}[]:;'<>,.?/\\|\"";
    for (char& c : out)
        if (kHtmlUnsafe.find(c) != std::string_view::npos) c = '_';
    return out;
}

// "1-3 2 7" gives 1, 2, 3, 7. A word without digits counts as 0, and a reversed range such as
// "5-2" runs no loop, so both add nothing. Numbers are not checked against the variable count
// here.
std::vector<int> FormSelectionVariables(std::string_view selection) {
    std::vector<int> out;
    std::set<int> seen;
    size_t at = 0;
    const std::string text(selection);
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(at, end - at);
        at = end;
        if (item.empty()) continue;
        int first = 0, last = 0;
        if (const size_t dash = item.find('-'); dash != std::string::npos) {
            first = std::atoi(item.substr(0, dash).c_str());
            last = std::atoi(item.substr(dash + 1).c_str());
        } else {
            first = last = std::atoi(item.c_str());
        }
        // Starting at 1 drops the 0 of "0-3" and leaves nothing for a plain "0".
        for (int v = std::max(first, 1); v <= last; ++v)
            if (seen.insert(v).second) out.push_back(v);
    }
    return out;
}

std::string DefaultBackupFolderName(int year, int month, int day) {
    char text[32];
    // Month and day are padded to two digits, so 9 becomes "09". Dashes rather than slashes keep
    // it one folder name, as BackupProjectFolder demands.
    std::snprintf(text, sizeof text, "Backup-%02d-%02d-%04d", month, day, year);
    return text;
}
