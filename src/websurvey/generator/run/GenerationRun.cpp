/*
 * Turns a survey script into its HTML pages and popups. RunGeneration resolves names and server
 * values, clears the shared GenerationState, scans the script for pages, popups, group checks and
 * carried names, and then evaluates the lines page by page. Finished pages are staged in memory,
 * where CompletePageScript adds to each the script its questions asked for. Only when all pages
 * are done does WriteStagedFiles put them on disk, after which leftovers of longer surveys are
 * removed. An error or a stop before that leaves the existing pages as they were, though the
 * script file itself is saved earlier.
 */
#include "websurvey/generator/run/GenerationRun.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "design/codebook/CodebookText.h"
#include "startup/ServerProfiles.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/PageFrame.h"
#include "websurvey/generator/PageText.h"
#include "websurvey/generator/ScriptPreparation.h"
#include "websurvey/generator/run/LineDispatcher.h"
#include "websurvey/generator/run/PageEnd.h"
#include "websurvey/generator/run/RendererCalls.h"
#include "websurvey/generator/server/ServerScript.h"
#include "websurvey/script/SurveySettings.h"

namespace {

constexpr std::string_view kFocusPageAddress = "https://orvalis.example/focus.htm";
// The limit also keeps line numbers well inside the 16-bit entries of PopupRanges.
constexpr int kMaxScriptLines = 4500;

// `substr` shortens itself at the end of the text, so a text shorter than `head` simply compares
// unequal. Case matters: callers change the case first where needed.
bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// Clamps to the 16-bit range, so that the int16_t casts of the results cannot wrap; decimals are
// cut off.
int ValInt(std::string_view text) {
    const double v = Val(text);
    return v > 32767 ? 32767 : (v < -32768 ? -32768 : static_cast<int>(v));
}

// Builds a fresh outcome, so nothing the run has already put in its own outcome is returned with
// an error. `focus` is true for errors to be corrected in the script.
GenerationOutcome Failure(std::string message, std::string title, bool focus) {
    GenerationOutcome outcome;
    outcome.Message = std::move(message);
    outcome.Title = std::move(title);
    outcome.Style = kStyleError;
    outcome.FocusScriptBox = focus;
    return outcome;
}

// Used after a step has failed; the general text stands in when that step recorded no message.
GenerationOutcome FormatError(const GenerationState& state) {
    return Failure(state.ErrorMessage.empty() ? "Error in script." : state.ErrorMessage, "Format Error",
                   true);
}

// Adds the names between "(*" and "*)" of a text to the retained names.
void AddPipedNames(GenerationState& state, std::string_view text) {
    // Each turn continues behind the last closing marker: "(*Q1*)(*Q2*)" adds Q1 from positions 0
    // to 5 and then looks from 6. A marker without its partner ends the scan, and the names found
    // so far stay.
    size_t from = 0;
    for (;;) {
        const size_t open = text.find("(*", from);
        if (open == std::string_view::npos) return;
        const size_t close = text.find("*)", from);
        if (close == std::string_view::npos || close < open) return;
        AddRetainedName(state, text.substr(open + 2, close - open - 2));
        from = close + 2;
    }
}

// Expects trimmed upper-case text. The blank after each keyword keeps longer words with the same
// beginning from matching.
bool IsQuestionLine(std::string_view upper) {
    for (std::string_view keyword : {"RADIO ", "DROPDOWN ", "TEXTBOX ", "SLIDER ", "LISTBOX ", "CHECKBOX "}) {
        if (StartsWith(upper, keyword)) return true;
    }
    return false;
}

// The server values from a profile record (own server or hosting service).
bool TakeServerProfile(GenerationState& state, const std::string& record) {
    // The parser puts the fields into the shared ServerProfiles object, so they are copied from
    // there before another record is parsed.
    if (!ParseServerProfile(record)) return false;
    const auto& field = ServerProfiles().ServerProfile;
    ServerValues& server = state.Server;
    SurveySettings& s = state.Settings;
    server.ServerType = static_cast<int16_t>(ValInt(field[7]));
    server.ServerRootFolder = field[8];
    server.ServerScriptFolder = field[9];
    // File names are appended directly to this folder, so it has to end in a slash.
    if (server.ServerScriptFolder.empty() || server.ServerScriptFolder.back() != '/')
        server.ServerScriptFolder += '/';
    // Works on a copy that becomes a web address, while ServerScriptFolder keeps the server path.
    std::string scriptFolder = server.ServerScriptFolder;
    const std::string& root = server.ServerRootFolder;
    // The extra character is the slash behind the root: with root "public_html",
    // "public_html/cgi-bin/demo/" becomes "cgi-bin/demo/", and SiteRootURL is then put in front.
    // Folders that start with "." or "/" after this step are used as they stand.
    if (!root.empty() && StartsWith(scriptFolder, root))
        scriptFolder.erase(0, std::min(scriptFolder.size(), root.size() + 1));
    if (!StartsWith(scriptFolder, ".") && !StartsWith(scriptFolder, "/"))
        scriptFolder = server.SiteRootURL + scriptFolder;
    s.HTML_CGI_Bin = scriptFolder + state.HTMLName + ".pl";
    // Server type 1 uses backslashes in its storage path; the script folder above keeps forward
    // slashes because it goes into a web address.
    const char separator = server.ServerType == 1 ? '\\' : '/';
    server.ServerStorageFolder = field[10];
    if (server.ServerStorageFolder.empty() || server.ServerStorageFolder.back() != separator)
        server.ServerStorageFolder += separator;
    s.HTML_Directory = server.ServerStorageFolder;
    s.HTML_Perl = field[11];
    server.MailMethod = static_cast<int16_t>(ValInt(field[12]));
    // The same field holds a program path for methods 0 and 1 and a mail server name for the
    // others.
    if (server.MailMethod == 0 || server.MailMethod == 1) {
        s.HTML_MailProgram = field[13];
    } else {
        s.HTML_SMTPMailServer = field[13];
    }
    server.SMTPPort = field[14];
    return true;
}

// Begins the script of a page and ends inside the body of Validate(), which is left open on
// purpose. What is added to PageScript while the page is made becomes part of that function, until
// CompletePageScript writes its closing lines.
std::string Prologue() {
    std::string text;
    auto line = [&text](std::string_view l) {
        text.append(l);
        text += "\r\n";
    };
    line(ScriptOpenTag);
    line("");
    line("function Home() {");
    line("var homepage = \"Thank you for using Orvalis Online Survey Software\";");
    line("location.href = \"" + std::string(kFocusPageAddress) + "\";");
    line("}");
    line("");
    // Swallows the Enter key (code 13), which would otherwise submit the form from inside a text
    // box.
    line("function ElimEnter(thekey) {");
    line("   var keycode = document.all ? window.event.keyCode:thekey.which;");
    line("   return keycode != 13;");
    line("}");
    line("");
    line("document.onkeypress = ElimEnter;");
    line("if (document.layers) document.captureEvents(Event.KEYPRESS);");
    line("");
    line("if (parseInt(navigator.appVersion.charAt(0)) >= 4)");
    line("var netscape = (navigator.appName.indexOf(\"Netscape\") != -1) ? 1 : 0;");
    line("");
    line("document.onClick = keyDown;");
    line("if (netscape) document.captureEvents(Event.KEYDOWN|Event.KEYUP);");
    line("");
    line("function keyDown(DnEvents) {");
    line("   k = (netscape) ? DnEvents.which : window.event.keyCode;");
    line("   if (k == 13) return false;");
    line("}");
    line(ScriptCloseTag);
    line("");
    line(ScriptOpenTag);
    line("");
    line("function Validate()");
    line("{");
    return text;
}

// Appends each line of a template file with CR LF.
bool AppendTemplateLines(GenerationState& state, std::string_view name, std::string& script) {
    std::string text;
    if (!state.ReadTemplate(name, text)) return false;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        // A last line without a line feed is still taken, and it gets a line ending like the
        // others.
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(from, end - from);
        // Without this a template with CR LF endings would come out with a doubled carriage
        // return.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        script.append(line);
        script += "\r\n";
        from = end + 1;
    }
    return true;
}

// Composes the page's script and inserts it into the staged page. It has to run after EndHTML,
// because the flags and code fragments it tests are collected while the body is written. False
// means that a template could not be read.
bool CompletePageScript(GenerationState& state) {
    const SurveySettings& s = state.Settings;
    std::string script;
    if (!state.SliderMarkup.empty()) {
        // These tags go in front of PageScript, which itself starts with the opening script tag.
        script = "<link type=\"text/css\" rel=\"StyleSheet\" href=\"./././slider" +
                 std::to_string(s.HTML_Slider_Style) +
                 ".css\">\r\n<script type=\"text/javascript\" src=\"./././slider.js\"></script>\r\n\r\n" +
                 CallMakeSliderCSS(state);
    }
    // Ends the Validate() function that Prologue opened: the branch calls run after the checks,
    // and reaching the end lets the form go. Functions can be added only behind this closing
    // brace.
    script += state.PageScript + "\r\n   " + state.BranchCalls + "\r\n   return true;\r\n}\r\n";
    if (state.CounterBarUsed != 0) {
        script += "\r\n";
        if (!AppendTemplateLines(state, "TextCounterBar.txt", script)) return false;
    }
    if (state.NumericCheckUsed != 0 && !AppendTemplateLines(state, "validate_numeric.txt", script))
        return false;
    if (!state.BranchFunctions.empty()) script += "\r\n" + state.BranchFunctions;
    if (state.PageUsesHelpWindow != 0) {
        script += "\r\nfunction OpenWindow(page) {\r\npage = \"" + state.RelativePrefix +
                  "\" + page;\r\nvar windowprops = \"width=" + std::to_string(s.HTML_HelpWindowWidth) +
                  ",height=" + std::to_string(s.HTML_HelpWindowHeight) +
                  ",location=no,toolbar=no,menubar=no,scrollbars=yes,status=no,resizable=no,screenX=0,left=0,"
                  "screenY=0,top=0\";\r\nvar helpwindow = window.open(page, \"\", windowprops);\r\n}\r\n\r\n";
    }
    // Only main pages get the popup opener; CurrentPopup is not 0 while a popup itself is being
    // made.
    if (state.PopupCount > 0 && state.CurrentPopup == 0 && !AppendTemplateLines(state, "popup.txt", script))
        return false;
    if (!state.PageSumScript.empty()) script += "\r\n" + state.PageSumScript;
    script += "\r\n" + std::string(ScriptCloseTag) + "\r\n";

    // The script goes in front of every line that is exactly "</head>".
    const std::string* page = state.StagedFile(state.OutputFilePath);
    // With no page staged under this path there is nothing to insert into, and that is not an
    // error.
    if (page == nullptr) return true;
    std::string merged;
    size_t from = 0;
    while (from < page->size()) {
        size_t end = page->find("\r\n", from);
        // The line ending stays part of the line, so the page is copied byte for byte; a last line
        // without one is handled as well.
        end = end == std::string::npos ? page->size() : end + 2;
        const std::string_view line = std::string_view(*page).substr(from, end - from);
        // Only a line of its own counts, so the same tag inside a longer line or a script string
        // is left alone.
        if (line == "</head>\r\n" || line == "</head>") merged += script;
        merged.append(line);
        from = end;
    }
    // `page` points to the staged text, so the merged copy has to be complete before it is
    // replaced, and `page` is not used afterwards.
    state.StageFile(state.OutputFilePath, std::move(merged));
    return true;
}

// Works out the output folder and base name from the HTML name.
void SetOutputNames(GenerationState& state) {
    // A survey without an HTML name takes the study's name. A folder in the name is kept if
    // absolute and otherwise resolved against the project folder; without one the project folder
    // is used. An empty base name is possible here and is refused by RunGeneration.
    if (state.HTMLName.empty()) state.HTMLName = state.StudyName;
    std::string name = state.HTMLName;
    std::string folder;
    std::string base;
    SplitPath(name, folder, base);
    state.PageBaseName = base;
    if (folder.empty()) {
        folder = state.ProjectPath;
    } else if (!StartsWith(folder, "/")) {
        folder = ResolvePath(folder, state.ProjectPath);
    }
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
    state.OutputFolder = folder;
}

// The folder has to exist already: a missing one is refused before the page is made.
bool FolderIsWritable(const std::string& folder) {
    return IsDirectory(folder) && access(folder.c_str(), W_OK) == 0;
}

// Pages an earlier run made beyond this survey's last page or popup would
// otherwise be published with it. Only files that carry the generator's mark
// are removed.
void RemoveStalePages(const GenerationState& state) {
    // Walks upwards and stops at the first number that is missing or lacks the mark, so files
    // behind a gap stay. With three pages the thank-you page is number 4, and the search starts at
    // 5.
    auto removeWhileGenerated = [&state](const std::string& stem, int from) {
        for (int n = from;; ++n) {
            const std::string path =
                state.OutputFolder + state.PageBaseName + stem + std::to_string(n) + ".htm";
            std::string text;
            if (!ReadWholeFile(path, text) || text.find(GeneratorComment) == std::string::npos) return;
            std::remove(path.c_str());
        }
    };
    removeWhileGenerated("_", state.ThankYouPageNumber + 1);
    removeWhileGenerated("_popup", state.PopupCount + 1);
}

} // namespace

// Works in two rounds: every file is first written to a temporary one, and only then are they all
// renamed into place. A failure in the first round, such as a full disk, therefore leaves the old
// survey whole. If a rename fails, the files before it are already replaced, and `written` lists
// exactly those.
bool WriteStagedFiles(const GenerationState& state, std::vector<std::string>& written, std::string& error) {
    std::vector<std::unique_ptr<SafeFileWriter>> writers;
    for (const auto& [path, contents] : state.StagedFiles) {
        if (!MakeDirectories(ParentFolder(path), &error)) return false;
        auto writer = std::make_unique<SafeFileWriter>();
        FileResult result = writer->Open(path, Durability::RenameOnly);
        const bool page = EndsWithNoCase(path, ".htm");
        // Only pages are converted to UTF-8; other staged files, such as server scripts, are
        // written with the bytes they have.
        if (result) result = writer->Write(page && state.Unicode != 0 ? Cp1252ToUtf8(contents) : contents);
        if (!result) {
            error = path + ": " + result.Message;
            return false; // the writers left remove their temporary files
        }
        writers.push_back(std::move(writer));
    }
    // The first round adds one writer per staged file in the same order, so both lists share the
    // index.
    for (size_t i = 0; i < writers.size(); ++i) {
        FileResult result = writers[i]->Commit();
        if (!result) {
            error = state.StagedFiles[i].first + ": " + result.Message;
            return false;
        }
        written.push_back(state.StagedFiles[i].first);
    }
    return true;
}

// Runs the whole generation. The order matters: names give the server record, settings have to be
// applied before the server values, and the scans of the script have to be finished before the
// first page is made. `state` may come from an earlier run and is changed even when this one
// fails.
GenerationOutcome RunGeneration(GenerationState& state, const GenerationRequest& request) {
    GenerationOutcome outcome;
    outcome.ConfirmReplace = request.ConfirmReplace;
    // The script as the run leaves it (a survey on the hosting service gets
    // its address there).
    ScriptSections sections = request.Sections;
    const std::string fullScript = sections.Joined();

    // Names, address and server.
    ScriptSettingsResult names =
        GetScriptSettings(fullScript, state.StudyName, state.HostingServer, state.ServerProfilesList);
    state.HTMLName = names.HTMLName;
    state.CookieName = names.CookieName;
    state.WebFolderURL = names.WebFolderURL;
    state.Domain = names.Domain;
    state.SurveyServerIndex = static_cast<int16_t>(names.FTPServerNumber);
    ScriptSettingContext context;
    context.HostingServer = state.HostingServer;
    context.ProjectPath = state.ProjectPath;
    std::string record;
    if (names.ErrorMessage.empty() && names.OnHostingService) {
        if (request.HostingFolderName.empty()) {
            return Failure("The survey's folder on the hosting service is not known: open the hosting "
                           "service's transfer window once to choose it.",
                           "Error", false);
        }
        const bool https = StartsWith(AsciiLowerCase(state.WebFolderURL), "https");
        const std::string scheme = https ? "https://" : "http://";
        const std::string www =
            (AsciiLowerCase(state.WebFolderURL).find("www.") != std::string::npos || https) ? "www." : "";
        state.Domain = state.HostingServer;
        state.WebFolderURL = scheme + www + state.HostingServer + "/" + request.HostingFolderName + "/";
        // The script keeps the address the pages were made for.
        ReplaceLineValue(sections.Primary, "webfolderurl=", state.WebFolderURL);
        // Laid out like the records in the profile list, so that TakeServerProfile can read either
        // kind. The text after the third dash is therefore the server type, followed by root
        // folder, script folder, storage folder, Perl path, mail method, mail program and port.
        record = state.HostingServer + "|ftp." + state.HostingServer + "|" + request.HostingUser +
                 "|-|-|-|0|public_html|public_html/cgi-bin/" + request.HostingFolderName +
                 "|./|/usr/bin/perl|0|/usr/sbin/sendmail|25";
    } else if (!names.ErrorMessage.empty()) {
        GenerationOutcome refused = Failure(names.ErrorMessage, "Error", false);
        // Passed on separately so that the caller can tell an unknown domain from other errors.
        if (names.DomainUnknown) refused.UnknownDomain = names.Domain;
        return refused;
    } else {
        // Server numbers start at 1, the list at 0.
        record = state.ServerProfilesList[static_cast<size_t>(state.SurveyServerIndex - 1)];
    }
    {
        // Keeps the address up to the domain and the one character behind it, the slash. If the
        // domain does not occur in the address, the whole address serves as the root.
        const size_t at = state.WebFolderURL.find(state.Domain);
        state.Server.SiteRootURL = at == std::string::npos
                                       ? state.WebFolderURL
                                       : state.WebFolderURL.substr(0, at + state.Domain.size() + 1);
    }
    // The script's settings first, so that the server values below are not
    // taken for the script's own.
    const std::vector<std::string> plainLines = ScriptLines(sections);
    // Taken after the address was replaced, so the caller gets back the script as it will be
    // saved.
    outcome.Sections = sections;
    ApplySettingsSections(state.Settings, plainLines, context);
    state.Settings.HTMLName = state.HTMLName;
    // Needs HTMLName and SiteRootURL from the steps above, as the address of the server script is
    // built from both.
    if (!TakeServerProfile(state, record)) {
        return Failure("The server settings for \"" + state.Domain + "\" cannot be read.", "Error", false);
    }

    // Reset.
    for (std::string& check : state.GroupCheckScripts)
        check.clear();
    for (std::string& sum : state.RunningSumScripts)
        sum.clear();
    state.GenerationWarnings.clear();
    state.RotationUsed = 0;
    state.RelativePrefix = "./././";
    state.StagedFiles.clear();
    // The text box functions return at once while this is set, so a flag left by an earlier run
    // would produce pages without their questions.
    state.Failed = false;
    state.ErrorMessage.clear();
    // The key of the tokens that prove the respondent IDs the scripts give
    // out (every survey; a password survey's logins too), and the cutter
    // page's key. A survey made before keeps both: with new keys every
    // respondent between two pages would lose the ID's proof.
    {
        std::string earlier;
        const std::string name = ServerScriptName(state.Settings.HTML_CGI_Bin);
        // An empty name, "." or ".." would lead to a folder instead of a script. If the file
        // cannot be read, `earlier` stays empty.
        if (!name.empty() && name != "." && name != "..")
            ReadWholeFile(JoinPath(state.ProjectPath, name), earlier);
        state.LoginKey = KeyOfScript(earlier, "login_key");
        if (state.LoginKey.empty()) state.LoginKey = NewLoginKey();
        state.CutterKey = KeyOfScript(earlier, "cutter_key");
        if (state.CutterKey.empty()) state.CutterKey = NewLoginKey();
    }
    if (state.LoginKey.empty() || state.CutterKey.empty())
        return Failure("No login key could be made (no random source).", "Error", false);

    if (Trim(fullScript).empty()) return Failure("Script must be specified.", "Format Error", true);
    if (static_cast<int>(plainLines.size()) > kMaxScriptLines) {
        return Failure("The script has " + std::to_string(plainLines.size()) +
                           " lines; a survey script may have " + std::to_string(kMaxScriptLines) + ".",
                       "Format Error", true);
    }
    // Keeps slot VarCount + 1 free in the codebook tables, because the thank-you page is entered
    // there further down like one more variable.
    if (state.Codebook.VarCount >= kCodebookTableSize - 1) {
        return Failure("A survey can be made from a codebook of at most 1999 variables.", "Format Error",
                       true);
    }

    // Preparation.
    if (!MakeValid(state)) {
        for (int v = 1; v <= state.Codebook.VarCount; ++v) {
            if (state.Codebook.VarStartColumns[static_cast<size_t>(v)] == 0) {
                state.GenerationWarnings +=
                    "Variable " + std::to_string(v) +
                    " has no starting column: the branches of its responses and of every "
                    "variable after it are left out.\r\n";
                break;
            }
        }
    }
    // An empty entry in slot 0 makes the index equal to the line number, counted from 1.
    state.ScriptLines.assign(1, std::string());
    state.ScriptLines.insert(state.ScriptLines.end(), plainLines.begin(), plainLines.end());
    BuildGeneratorNameTable(state);
    SetUpTxtBxArray(state);
    state.RetainList = "/";
    const int lineCount = state.ScriptLineCount();

    // Pages and popups.
    state.PageCount = 1;
    state.PopupCount = 0;
    state.InPopup = 0;
    for (auto& range : state.PopupRanges)
        range = {0, 0, 0};
    // First pass: counts pages and popups, records the line range of each popup and notes for each
    // question variable where it stands.
    for (int n = 1; n <= lineCount; ++n) {
        const std::string upper = AsciiUpperCase(Trim(state.ScriptLines[static_cast<size_t>(n)]));
        AddPipedNames(state, upper);
        if (upper == "NEWPAGE") {
            // A new page also closes a popup that is still open, ending it on the line before.
            if (state.InPopup != 0) {
                state.PopupRanges[static_cast<size_t>(state.PopupCount)][2] = static_cast<int16_t>(n - 1);
                state.InPopup = 0;
            }
            ++state.PageCount;
        } else if ((upper == "POPUP" || upper == "POPUP START" || upper == "POPUPSTART" ||
                    upper == "POPUP=START") &&
                   state.InPopup == 0) {
            // Checked before counting up, because the new count is the index into PopupRanges.
            if (state.PopupCount >= kMaxPopups) {
                return Failure("A survey may have at most " + std::to_string(kMaxPopups) + " popups.",
                               "Format Error", true);
            }
            state.InPopup = -1;
            ++state.PopupCount;
            state.PopupRanges[static_cast<size_t>(state.PopupCount)][1] = static_cast<int16_t>(n + 1);
        } else if (upper == "POPUPEND" || upper == "POPUP END" || upper == "POPUP=END") {
            state.InPopup = 0;
            state.PopupRanges[static_cast<size_t>(state.PopupCount)][2] = static_cast<int16_t>(n - 1);
        } else if (IsQuestionLine(upper)) {
            std::string text = upper;
            std::string parameters;
            int low = 0;
            int high = 0;
            int pos = 0;
            ExtractLowVarHighVar(state, text, parameters, low, high, pos);
            // A line that names a single variable comes back with 0 as its upper end.
            if (high == 0) high = low;
            // The limits keep numbers from the script inside the table, since at this point they
            // have not been compared with the codebook.
            for (int v = std::max(low, 0); v <= std::min(high, kGeneratorVariableSlots - 1); ++v) {
                // Positive values are page numbers and negative ones popup numbers: -2 stands for
                // the second popup.
                state.VariablePages[static_cast<size_t>(v)] =
                    static_cast<int16_t>(state.InPopup != 0 ? -state.PopupCount : state.PageCount);
            }
        }
    }
    // A popup that is never closed runs to the last line of the script.
    if (state.InPopup != 0) {
        state.PopupRanges[static_cast<size_t>(state.PopupCount)][2] = static_cast<int16_t>(lineCount);
        state.InPopup = 0;
    }

    // Group answer checks.
    for (int n = 1; n <= lineCount; ++n) {
        const std::string upper = AsciiUpperCase(Trim(state.ScriptLines[static_cast<size_t>(n)]));
        std::string keyword;
        for (std::string_view k : {"SUM ", "RANK ", "ATLEAST ", "UPTO ", "EXACTLY "}) {
            // Drops the blank that was needed only for matching whole words.
            if (StartsWith(upper, k)) keyword = std::string(k.substr(0, k.size() - 1));
        }
        if (keyword.empty()) continue;
        std::string text = upper;
        std::string parameters;
        int low = 0;
        int high = 0;
        int pos = 0;
        ExtractLowVarHighVar(state, text, parameters, low, high, pos);
        if (low < 1 || low > state.Codebook.VarCount || high > state.Codebook.VarCount) {
            state.Fail("The line \"" + state.ScriptLines[static_cast<size_t>(n)] +
                       "\" names variables that are not in the codebook.");
            return FormatError(state);
        }
        int number = ValInt(parameters);
        // RANK with 1 means that all items are ranked: variables 5 to 9 give 9 - 5 + 1 = 5.
        if (keyword == "RANK" && number == 1) number = high - low + 1;
        std::string check;
        std::string sumScript;
        CallGroupCheck(state, keyword, low, high, number, check, sumScript);
        if (state.Failed) return FormatError(state);
        // Filed under the first variable of the range, where the question functions look for it.
        state.GroupCheckScripts[static_cast<size_t>(low)] = check;
        if (keyword == "SUM") state.RunningSumScripts[static_cast<size_t>(low)] = sumScript;
    }

    // Names whose answers the pages carry along.
    for (int v = 1; v <= state.Codebook.VarCount; ++v) {
        AddPipedNames(state, AsciiUpperCase(state.Codebook.VarQuestions[static_cast<size_t>(v)]));
        AddPipedNames(state, AsciiUpperCase(state.Codebook.VarResponses[static_cast<size_t>(v)]));
        const std::string& branches = state.ResponseBranches[static_cast<size_t>(v)];
        for (size_t hash = branches.find('#'); hash != std::string::npos;
             hash = branches.find('#', hash + 1)) {
            // The variable number follows the "#", so "#12" retains the name of variable 12.
            // Targets outside the codebook are skipped, which also leaves out the thank-you slot.
            const int target = ValInt(std::string_view(branches).substr(hash + 1));
            if (target > 0 && target <= state.Codebook.VarCount) {
                AddRetainedName(state, state.Codebook.VarNames[static_cast<size_t>(target)]);
            }
        }
    }

    // The thank-you page as a branch target.
    state.ThankYouPageNumber = static_cast<int16_t>(state.PageCount + 1);
    // VarCount stays as it is, so loops over the codebook do not meet this extra entry, while a
    // lookup by number finds its page and name.
    const auto thankYouSlot = static_cast<size_t>(state.Codebook.VarCount + 1);
    state.VariablePages[thankYouSlot] = state.ThankYouPageNumber;
    state.Codebook.VarNames[thankYouSlot] = std::string(ThankYouPageName);

    // Cookie, IP control and title.
    state.PageTitle.clear();
    // Goes through all lines, whichever section they are in. The last cookie or IP line wins,
    // whereas the title comes from the first heading that still has text once its tags are
    // removed.
    for (int n = 1; n <= lineCount; ++n) {
        const std::string& line = state.ScriptLines[static_cast<size_t>(n)];
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = AsciiUpperCase(Trim(std::string_view(line).substr(0, equals)));
        const std::string value = Trim(std::string_view(line).substr(equals + 1));
        const std::string upperValue = AsciiUpperCase(value);
        if (key == "COOKIE" || key == "ONLYONCE") {
            // Set to 0 first, so that a value not listed below turns the cookie off.
            state.Settings.HTML_GiveCookie = 0;
            if (upperValue == "ID") state.Settings.HTML_GiveCookie = 1;
            if (upperValue == "PARTIAL") state.Settings.HTML_GiveCookie = 2;
            if (upperValue == "YES" || upperValue == "FULL") state.Settings.HTML_GiveCookie = 3;
        } else if (key == "IPCONTROL") {
            state.Settings.HTML_IPControl = upperValue == "YES" ? 1 : 0;
        } else if (key == "HEADING" && state.PageTitle.empty()) {
            state.PageTitle = value;
            StripHtmlTags(state.PageTitle);
        }
    }

    // Saved before the pages are made, so the script is kept even if a page then fails.
    if (!request.ScriptPath.empty()) {
        const FileResult saved = WriteScriptFile(request.ScriptPath, sections);
        if (!saved)
            return Failure("The survey script could not be saved: " + saved.Message, "HTML File Error",
                           false);
    }

    // The pages.
    bool confirmReplace = request.ConfirmReplace;
    int64_t pagesMade = 0;
    // Pass 0 makes all the main pages; each later pass makes the one popup of that number.
    for (int popup = 0; popup <= state.PopupCount; ++popup) {
        state.CurrentPopup = static_cast<int16_t>(popup);
        if (popup == 1) {
            // Staged only if the project folder has none, so an existing file is left alone.
            const std::string closePopup = JoinPath(state.ProjectPath, "closepopup.htm");
            if (!PathExists(closePopup)) {
                std::string text;
                if (!state.ReadTemplate("closepopup.htm", text)) return FormatError(state);
                state.StageFile(closePopup, std::move(text));
            }
        }
        int next = 1;
        if (popup == 0) {
            state.CurrentPage = 1;
        } else {
            state.CurrentPage = static_cast<int16_t>(popup);
            // A popup starts directly at its own lines. For the main pages the starting line is
            // set once the settings section has been evaluated.
            next = state.PopupRanges[static_cast<size_t>(popup)][1];
        }
        state.Settings.HelpFileName.clear();
        // Counted on through the popups, so the number given to the preview covers them as well.
        if (popup == 0) state.HelpPageCount = 0;
        state.RotateOption = 0;
        state.RotateRadioField.clear();
        state.RotateCheckboxField.clear();
        state.RotateRadioHorizontalField.clear();

        for (;;) {
            if (request.Control != nullptr) {
                // Reports the number of pages finished so far, starting at 0. Stopping here loses
                // only staged pages, as none has been written yet.
                request.Control->ReportProgress(pagesMade++, state.PageCount + state.PopupCount);
                if (request.Control->StopRequested()) {
                    outcome.Stopped = true;
                    return outcome;
                }
            }
            state.PageNumberShown = 0;
            SetOutputNames(state);
            state.OutputFilePath =
                state.OutputFolder + state.PageBaseName +
                (popup != 0 ? "_popup" + std::to_string(popup) : "_" + std::to_string(state.CurrentPage)) +
                ".htm";
            if (popup == 0) {
                // Asked once, for the first page only. Agreeing also clears the flag in the
                // outcome, which tells the caller that the question is settled. Without a callback
                // the files are replaced unasked.
                if (state.CurrentPage == 1 && confirmReplace && PathExists(state.OutputFilePath)) {
                    if (request.AskReplace &&
                        !request.AskReplace(state.OutputFilePath +
                                            " already exists.\r\nDo you want to replace it?")) {
                        outcome.Stopped = true;
                        return outcome;
                    }
                    confirmReplace = false;
                    outcome.ConfirmReplace = false;
                }
                state.CookieCutterFile = state.OutputFolder + state.PageBaseName + "_cookie_cutter.htm";
                // On the last main page this is number PageCount + 1, the thank-you page.
                state.NextPageFile = state.OutputFolder + state.PageBaseName + "_" +
                                     std::to_string(state.CurrentPage + 1) + ".htm";
                state.ClosedPageFile = state.OutputFolder + state.PageBaseName + "_closed.htm";
                if (!FolderIsWritable(state.OutputFolder) || state.PageBaseName.empty()) {
                    return Failure("New HTML filename is not valid", "HTML File Error", false);
                }
                state.LastPagePath = state.OutputFilePath;
            }
            // Every page starts again from the script's settings, whatever the lines of the page
            // before have changed.
            ApplySettingsSections(state.Settings, plainLines, context);
            state.PageSumScript.clear();
            state.PageScript = Prologue();
            state.BranchFunctions.clear();
            state.BranchCalls.clear();

            int creationLine = 0;
            for (int n = 1; n <= lineCount; ++n) {
                // EvaluateLine gets a copy, so the stored script stays the same for the pages that
                // follow.
                std::string line = state.ScriptLines[static_cast<size_t>(n)];
                if (AsciiUpperCase(line).find(kCreationSectionTitle) != std::string::npos) {
                    creationLine = n;
                    break;
                }
                // Marks the lines ahead of the creation section while they are evaluated. This is
                // repeated for every page, because the buffers above have just been emptied.
                state.SettingsPass = -1;
                EvaluateLine(state, line);
                state.SettingsPass = 0;
                if (state.Failed) return FormatError(state);
            }
            if (creationLine == 0) creationLine = lineCount;

            SetPageTheme(state);
            state.PageKind = kSurveyPage;
            BeginHTML(state, state.PageKind);
            state.SliderDeclarations.clear();
            state.SliderResizeCode.clear();
            state.SliderStartCode.clear();
            state.SliderStyles.clear();
            // CompletePageScript adds the slider files when this holds text, so leftovers from the
            // page before would add them to pages without a slider.
            state.SliderMarkup.clear();
            if (popup != 0) {
                if (state.Settings.HTML_PopupBannerImage != 0)
                    InsertBannerImage(state, state.Settings.HTML_BannerImage, 0);
                if (state.Settings.HTML_RepeatHeading != 0)
                    Heading_Title_Text(state, kHeadingObject, state.PageHeading);
            } else {
                // Only the first page sets the starting line. Later pages go on where the one
                // before stopped, because `next` lives outside this loop.
                if (state.CurrentPage == 1) next = creationLine + 1;
                if (!state.PageBannerImage.empty() &&
                    (state.CurrentPage == 1 || state.Settings.HTML_RepeatBannerImage != 0)) {
                    InsertBannerImage(state, state.PageBannerImage, 1);
                }
                if (!state.PageHeading.empty() &&
                    (state.CurrentPage == 1 || state.Settings.HTML_RepeatHeading != 0)) {
                    Heading_Title_Text(state, kHeadingObject, state.PageHeading);
                }
            }
            // Cleared before the body is written, so that the help window function goes only to
            // pages that ask for it.
            state.PageUsesHelpWindow = 0;
            const int last = popup != 0 ? state.PopupRanges[static_cast<size_t>(popup)][2] : lineCount;
            for (;;) {
                if (next > last) {
                    BlankLine(state);
                    break;
                }
                std::string line = state.ScriptLines[static_cast<size_t>(next)];
                if (AsciiUpperCase(line) == "NEWPAGE") {
                    // Stepping past the marker first keeps the next page from ending on it at
                    // once.
                    ++next;
                    BlankLine(state);
                    break;
                }
                EvaluateLine(state, line);
                if (state.Failed) return FormatError(state);
                ++next;
            }
            EndHTML(state);
            // The next page starts outside a popup, whatever this page's lines left in the flag.
            state.InPopup = 0;
            if (state.Failed) return FormatError(state);
            if (!CompletePageScript(state)) return FormatError(state);
            if (popup == 0 && state.CurrentPage < state.PageCount) {
                // Main pages stay in this loop until the last one is done; a popup passes through
                // it once.
                ++state.CurrentPage;
                continue;
            }
            // Reached after the last main page and again after each popup, with CurrentPopup still
            // holding the number of the pass.
            state.CurrentPage = static_cast<int16_t>(state.PageCount + 1);
            CallThankyouHTML(state);
            if (state.Failed) return FormatError(state);
            break;
        }
    }

    std::string error;
    if (!WriteStagedFiles(state, outcome.WrittenFiles, error)) {
        return Failure("The survey's files could not be written: " + error, "HTML File Error", false);
    }
    // Done only after every file is in place, so a failed write removes nothing.
    RemoveStalePages(state);
    outcome.Ok = true;
    outcome.LastPagePath = state.LastPagePath;
    if (request.Preview) {
        outcome.PreviewPageCount = state.PageCount;
        outcome.PreviewPopupCount = state.PopupCount;
        outcome.PreviewHelpCount = state.HelpPageCount;
        outcome.PreviewHtmlName = state.PageBaseName;
        // Built like the page names above: the caller completes it with a page number, or with
        // "popup" and a number, and ".htm".
        outcome.PreviewFileStem = "file://" + state.OutputFolder + state.PageBaseName + "_";
        // A preview without warnings leaves the message empty; a normal run always returns one.
        if (!state.GenerationWarnings.empty()) {
            outcome.Message = "\r\n" + state.GenerationWarnings;
            outcome.Title = "Orvalis for Windows";
            outcome.Style = kStyleWarning;
        }
    } else if (!state.GenerationWarnings.empty()) {
        outcome.Message = "HTML file creation was successful!\r\n\r\n" + state.GenerationWarnings;
        outcome.Title = "Orvalis for Windows";
        outcome.Style = kStyleWarning;
    } else {
        outcome.Message = "HTML file creation was successful!";
        outcome.Title = "Orvalis for Windows";
        outcome.Style = kStyleInformation;
    }
    return outcome;
}
