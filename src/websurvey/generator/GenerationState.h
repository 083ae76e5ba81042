#pragma once
// What one page-generation run and its renderers share.
//
// The run (GenerationRun.h) makes one GenerationState, fills it from the study
// and its script, and hands it by reference to the line dispatcher and to
// every renderer. Renderers take few arguments: they print markup to the open
// page (`Print`), add JavaScript to `PageScript`, may append to
// `GenerationWarnings`, and report a failure with `Fail`. Nothing here is
// program-wide: the run works on its own copy of the codebook tables and its
// own survey settings object, so a script never changes another study's
// settings.
//
// Files: nothing is written to disk while pages are made. Every page and
// every other file of the run is staged (`StageFile`); the run writes them
// all at its end, only when it succeeded, so a failed run leaves the previous
// survey whole. Renderers that make a file (help pages, the server script,
// slider files) stage it the same way.
//
// Texts are Windows-1252 bytes (UTF-8 when the Unicode setting is on), with
// CR LF line ends. Integer flags hold -1 for on and 0 for off.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "study/CodebookTables.h"
#include "websurvey/script/SurveySettings.h"

// Entries of the per-variable tables: variable numbers 0..2000.
inline constexpr int kGeneratorVariableSlots = kCodebookTableSize;
// Popups a script may hold.
inline constexpr int kMaxPopups = 200;
// Value labels a question may have (entries 1..750 of the label tables).
inline constexpr int kMaxValueLabels = 750;

// Fixed texts of the generated pages.
inline constexpr std::string_view ScriptOpenTag =
    "<script type=\"text/javascript\" language=\"JavaScript\"><!--";
inline constexpr std::string_view ScriptCloseTag = "// --></script>";
inline constexpr std::string_view IndentSpaces = "&nbsp;&nbsp;&nbsp;";
inline constexpr std::string_view HelpWindowKeyword = "helpwindow";
inline constexpr std::string_view LinkKeyword = "link";
inline constexpr std::string_view GeneratorComment = "<!-- Orvalis for Windows -->";
inline constexpr std::string_view ThankYouPageName = "Thankyoupage";

// Page kinds that BeginHTML starts.
enum PageKinds : int16_t {
    kSurveyPage = 1, // survey or popup page
    kThankYouPage = 2,
    kCookieCutterPage = 3,
    kClosedPage = 4,
};

// The three texts of a page's phrase set (SetPageTheme).
struct PagePhraseSet {
    std::string Generator;
    std::string FirstComment;
    std::string SecondComment;
};

// What the run needs from a server profile (own server or hosting service).
struct ServerValues {
    int16_t ServerType = 0; // 1 a Windows server, else a Unix server
    std::string ServerRootFolder;
    std::string ServerScriptFolder;  // ends with "/"
    std::string ServerStorageFolder; // ends with the server's separator
    std::string SiteRootURL;
    int16_t MailMethod = 0; // 0 mail program, 1 Mail::Sendmail, 2 SMTP server, 3 Net::SMTP
    std::string SMTPPort;
};

struct GenerationState {
    // ---- Given by the caller before the run -------------------------------
    CodebookTables Codebook;   // the run's own copy; entry VarCount+1 is "Thankyoupage" during the run
    SurveySettings Settings;   // per-run survey settings (defaults, then the script's lines)
    std::string StudyName;     // base name of the codebook
    std::string ProjectPath;   // the study's folder (no trailing separator)
    std::string ProgramFolder; // where the template files are
    std::string InternetExtension = "txt";       // extension of the response files
    int16_t Unicode = 0;                         // pages in UTF-8 with a charset tag
    std::string HostingServer;                   // the hosting service's host name in clear (empty: none)
    std::vector<std::string> ServerProfilesList; // FTPList entries 1..n as records
    uint32_t RandomSeed = 0;                     // seeds the page phrase choice (0: from the clock)

    // ---- Run state ----------------------------------------------------------
    std::string HTMLName;          // base name of the generated files
    std::string CookieName;        // "Orvalis_" + HTML name, blanks and dots made "_"
    std::string WebFolderURL;      // the survey's web folder, ending in "/"
    std::string Domain;            // the domain of WebFolderURL
    int16_t SurveyServerIndex = 0; // 1-based profile number, 0 none
    ServerValues Server;
    std::string LoginKey;  // the scripts' key for the tokens of the respondent IDs they give out
    std::string CutterKey; // what the cutter page posts to clear an address (never on a respondent's page)

    int16_t PageCount = 1;
    int16_t PopupCount = 0;
    std::array<std::array<int16_t, 3>, kMaxPopups + 1>
        PopupRanges{}; // [k][1] first, [k][2] last line (1-based)
    std::array<int16_t, kGeneratorVariableSlots + 1> VariablePages{};
    int16_t ThankYouPageNumber = 2;
    std::array<std::string, kGeneratorVariableSlots> GroupCheckScripts;
    std::array<std::string, kGeneratorVariableSlots> RunningSumScripts;
    std::string RetainList = "/";
    std::array<std::string, kGeneratorVariableSlots> ResponseBranches;
    std::array<int16_t, kGeneratorVariableSlots> TextBoxVariables{};
    std::string PageTitle;
    std::string GenerationWarnings;
    int16_t RotationUsed = 0;
    std::string RelativePrefix = "./././";
    int16_t HelpPageCount = 0;
    int16_t CurrentPopup = 0;
    int16_t InPopup = 0;
    int16_t CurrentPage = 1;
    std::vector<std::string> ScriptLines; // 1-based: ScriptLines[0] is unused
    int ScriptLineCount() const { return static_cast<int>(ScriptLines.size()) - 1; }
    // Upper-case variable names with their numbers, longest first (and TOTAL = 0).
    std::vector<std::pair<std::string, int>> SortedVariableNames;

    // ---- Page state ----------------------------------------------------------
    std::string OutputFolder; // folder of the generated files, ending in "/"
    std::string PageBaseName; // HTML name without folder and extension
    std::string OutputFilePath;
    std::string LastPagePath;
    std::string NextPageFile;
    std::string CookieCutterFile;
    std::string ClosedPageFile;
    std::string PageHeading;
    std::string PageBannerImage;
    int16_t SettingsPass = 0;
    int16_t PageKind = kSurveyPage;
    int16_t PageNumberShown = 0;
    int16_t PageUsesHelpWindow = 0;
    std::string PageScript;
    std::string BranchCalls;
    std::string BranchFunctions;
    std::string PageSumScript;
    std::string SliderDeclarations;
    std::string SliderResizeCode;
    std::string SliderStartCode;
    std::string SliderStyles;
    std::string SliderMarkup;
    std::string RotateRadioField;
    std::string RotateCheckboxField;
    std::string RotateRadioHorizontalField;
    int16_t CounterBarUsed = 0;
    int16_t NumericCheckUsed = 0;

    // Page frame (BeginHTML).
    PagePhraseSet PagePhrases;
    uint32_t PhraseDrawCount = 0;
    std::string NextPageURL;
    std::string RecipientAddress;

    // ---- Line dispatcher and renderers ---------------------------------------
    std::string PendingHTML; // an instruction or question block held back
    int16_t ObjectHasHelpWindow = 0;
    bool ObjectIsLink = false;
    int16_t RotateOption = 0; // 0 none, 1 all responses, -n all but the last n
    float SumTolerance = 0;
    int16_t ShowSumTotal = 0;
    // Question frame (set by BeginTable and ParseValLabel).
    std::array<std::string, kMaxValueLabels + 1> ValueLabelCodes;
    std::array<std::string, kMaxValueLabels + 1> ValueLabelTexts;
    int16_t ValueLabelCount = 0;
    std::string ResponseIndent;
    std::string ResponseFontOpen;
    std::string ResponseFontClose;

    // ---- Output -----------------------------------------------------------------
    // The page being written; BeginHTML opens it, ClosePage stages it.
    std::string PageText;
    bool PageOpen = false;
    // Files made by the run, by final path, in the order they were staged.
    std::vector<std::pair<std::string, std::string>> StagedFiles;

    // ---- Errors -------------------------------------------------------------------
    bool Failed = false;
    std::string ErrorMessage; // the first failure's message ("Error in script." when a renderer gave none)

    // One line of markup (CR LF appended) to the open page.
    void Print(std::string_view line) {
        PageText.append(line);
        PageText.append("\r\n");
    }
    // Markup without a line end.
    void PrintPart(std::string_view text) { PageText.append(text); }
    // Ends the run with a message; the first message is kept.
    void Fail(std::string_view message) {
        if (!Failed) {
            Failed = true;
            ErrorMessage = message.empty() ? std::string("Error in script.") : std::string(message);
        }
    }
    // Makes a file (a later staging of the same path replaces it).
    void StageFile(const std::string& path, std::string contents);
    // The staged contents of a path, or nullptr.
    const std::string* StagedFile(const std::string& path) const;
    // Whether the path exists on disk or has been staged.
    bool FileExists(const std::string& path) const;
    // Stages the open page under OutputFilePath and closes it.
    void ClosePage();
    // Reads a template file of the program folder; a missing one fails the run.
    bool ReadTemplate(std::string_view name, std::string& text);

    // The field name of a variable on the pages: its codebook name, "Thankyoupage"
    // for a number past the last variable (the number then becomes VarCount + 1).
    std::string GetVarName(int& varNumber) const;
    int VarCount() const { return Codebook.VarCount; }
};

// Adds `name` upper-cased to the retained names unless it is there already.
void AddRetainedName(GenerationState& state, std::string_view name);
