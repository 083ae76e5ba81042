/*
 * Turns the state of a generation run into the files that surround the survey pages on the server:
 * the adapted Perl script, the loader and login pages, and the finishing pages. The state is
 * copied into plain value structs, which the script and entry page builders receive with the
 * settings. Finished texts are staged on the state, or printed to it line by line and ended with
 * ClosePage. A failure is recorded with Fail and ends the step early, while a warning is appended
 * to GenerationWarnings and the run goes on. The login step needs the loader page to be staged
 * first.
 */
#include "websurvey/generator/server/ServerFiles.h"

#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/TextHelpers.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/PageFrame.h"
#include "websurvey/generator/PageText.h"
#include "websurvey/generator/server/EntryPages.h"
#include "websurvey/generator/server/ServerScript.h"

namespace {

// Adds the quotes but escapes nothing, so a URL passes through AttributeText before it comes here.
std::string Q(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The "recipient" field: HTML_EMail, with the page base name in front of an
// address that begins with "@".
std::string Recipient(const GenerationState& state) {
    // With the page base name "poll", a setting of "@host" gives "poll@host"; an address that
    // begins otherwise, or is empty, is returned as it is.
    const std::string& mail = state.Settings.HTML_EMail;
    return !mail.empty() && mail[0] == '@' ? state.PageBaseName + mail : mail;
}

// The thank-you or closed page for the text t (PageKind and OutputFilePath set).
void FinishingPage(GenerationState& state, const std::string& t) {
    const SurveySettings& s = state.Settings;
    SetPageTheme(state);
    BeginHTML(state, state.PageKind);
    state.Print("<tr>");
    state.Print("<td align=" + Q("center") + " width=" + Q("100%") + ">");
    if (!state.PageBannerImage.empty() && s.HTML_RepeatBannerImage != 0)
        InsertBannerImage(state, state.PageBannerImage, 0);
    // With a repeated heading the survey's own heading keeps the heading style and the text goes
    // below it as a title; otherwise the text takes the heading's place.
    if (s.HTML_RepeatHeading != 0) {
        Heading_Title_Text(state, kHeadingObject, state.PageHeading);
        Heading_Title_Text(state, kTitleObject, t);
    } else {
        Heading_Title_Text(state, kHeadingObject, t);
    }
    state.Print("");
    // The cell and row were opened above; the table, center and div tags close what the page frame
    // began, so this list has to follow changes made there.
    for (const char* line : {"</td>", "</tr>", "</table>", "</center>", "</div>"})
        state.Print(line);
    // A link needs both its address and its text, so the whole paragraph is left out when either
    // is empty.
    if (!s.HTML_FinishURL.empty() && !s.HTML_FinishText.empty()) {
        state.Print("<p align=" + Q("center") + ">");
        state.Print("<a href=" + Q(AttributeText(s.HTML_FinishURL)) + ">");
        state.Print("<font style=" +
                    Q("font-family: " + s.HTML_Text_FontFace + "; font-size: " + s.HTML_Text_FontSize +
                      "pt; color: " + "#0000FF" + ";") +
                    ">");
        state.Print("<strong>" + s.HTML_FinishText + "</strong></font></a></p>");
    }
    AddPageFootnote(state);
    state.Print("</body>");
    state.Print("</html>");
    state.ClosePage();
}

// A storage folder in the FTP login folder, beside the web root folder, as a
// path from the script folder.
std::string FolderBesideTheSite(std::string_view scriptFolder) {
    // Climbs one "../" for each folder of the script path and takes one back for each "..".
    // "www/cgi-bin" gives "../../surveydata/", and "a/../b" gives "../surveydata/".
    std::string path;
    std::string part;
    // The loop runs one step past the end so that the last part is handled even when no slash
    // follows it.
    for (size_t i = 0; i <= scriptFolder.size(); ++i) {
        if (i == scriptFolder.size() || scriptFolder[i] == '/' || scriptFolder[i] == '\\') {
            if (part == "..")
                path = path.size() >= 3 ? path.substr(3) : path;
            else if (!part.empty() && part != ".")
                path += "../";
            part.clear();
        } else {
            part += scriptFolder[i];
        }
    }
    return path + "surveydata/";
}

} // namespace

ServerScriptValues ScriptValuesOf(const GenerationState& state) {
    ServerScriptValues v;
    v.ServerType = state.Server.ServerType;
    v.MailMethod = state.Server.MailMethod;
    v.SMTPPort = state.Server.SMTPPort;
    v.ServerStorageFolder = state.Server.ServerStorageFolder;
    v.CookieName = state.CookieName;
    v.StudyName = state.StudyName;
    v.PageBaseName = state.PageBaseName;
    v.InternetExtension = state.InternetExtension;
    v.RecipientAddress = Recipient(state);
    v.PageFolder = ServerPageFolder(state.Server.ServerRootFolder, state.Server.ServerScriptFolder,
                                    state.Settings.HTML_WebFolderURL, state.Server.SiteRootURL);
    // Codebook entries count from 1, while the two lists made here count from 0. Both get one
    // entry per variable, because ChangePerlScript pairs a name with its cap by index. A variable
    // without a name becomes "V" and its number, such as "V3".
    for (int i = 1; i <= state.VarCount(); ++i) {
        const std::string& name = state.Codebook.VarNames[static_cast<size_t>(i)];
        v.FieldNames.push_back(name.empty() ? "V" + IntegerText(i) : name);
        v.FieldCaps.push_back(AnswerCap(state.Codebook.VarFormats[static_cast<size_t>(i)]));
    }
    // The hosting service's survey folders keep the answers in their script
    // folder, which that server does not serve.
    v.StorageInSiteAllowed = !state.HostingServer.empty() && state.Domain == state.HostingServer;
    v.ThankYouPageNumber = state.ThankYouPageNumber;
    v.LoginKey = state.LoginKey;
    v.CutterKey = state.CutterKey;
    v.PagesUtf8 = state.Unicode != 0;
    return v;
}

EntryPageValues EntryValuesOf(const GenerationState& state) {
    EntryPageValues v;
    v.ProgramFolder = state.ProgramFolder;
    v.ProjectPath = state.ProjectPath;
    v.OutputFolder = state.OutputFolder;
    v.PageBaseName = state.PageBaseName;
    v.StudyName = state.StudyName;
    v.PageTitle = state.PageTitle;
    // Formed by the same helper as in ScriptValuesOf, so the entry pages and the server script are
    // given the same recipient.
    v.RecipientAddress = Recipient(state);
    v.InternetExtension = state.InternetExtension;
    v.ServerRootFolder = state.Server.ServerRootFolder;
    v.ServerScriptFolder = state.Server.ServerScriptFolder;
    v.SiteRootURL = state.Server.SiteRootURL;
    v.ThankYouPageNumber = state.ThankYouPageNumber;
    v.RotationUsed = state.RotationUsed != 0;
    v.Unicode = state.Unicode != 0;
    return v;
}

void WriteServerScript(GenerationState& state) {
    std::string script, error;
    if (!ReadScriptTemplate(state.ProgramFolder, "orvalis12.pl", script, error)) {
        state.Fail(error);
        return;
    }
    if (!ChangePerlScript(script, state.Settings, ScriptValuesOf(state), error)) {
        state.Fail(error);
        return;
    }
    // An action that ends in "/" leaves an empty name, and "." or ".." would name a folder, so
    // none of them can be staged as a file.
    const std::string name = ServerScriptName(state.Settings.HTML_CGI_Bin);
    if (name.empty() || name == "." || name == "..") {
        state.Fail("The server script's address (ActionTag) names no file.");
        return;
    }
    // The script goes to the project folder, not to the output folder that receives the loader and
    // cutter pages.
    state.StageFile(JoinPath(state.ProjectPath, name), script + "\r\n");
    const ServerScriptValues values = ScriptValuesOf(state);
    // This function runs for each survey and popup page, so the test for page 1 without a popup
    // keeps the warning from being repeated. The script is already staged by then: a storage
    // folder inside the root does not fail the run.
    if (!values.StorageInSiteAllowed && state.CurrentPage == 1 && state.CurrentPopup == 0 &&
        StorageInsideRoot(state.Server.ServerRootFolder, state.Server.ServerScriptFolder,
                          state.Server.ServerStorageFolder)) {
        // Warnings share one string, so a line break is added only when an earlier one is there.
        if (!state.GenerationWarnings.empty()) state.GenerationWarnings += "\r\n";
        state.GenerationWarnings +=
            "The storage folder " + state.Server.ServerStorageFolder +
            " lies inside the web site's root folder " + state.Server.ServerRootFolder +
            ", where anyone could read the answers: the server script will refuse to "
            "store them there. In Server Setup, change the \"Response Storage Folder\" of the "
            "profile for " +
            state.Domain + " to a folder outside the root folder, such as " +
            FolderBesideTheSite(state.Server.ServerScriptFolder) + " (taken from the script folder " +
            state.Server.ServerScriptFolder + ").";
    }
}

void WriteLoaderPage(GenerationState& state) {
    std::string page, error;
    if (!MakeLoaderPage(state.Settings, EntryValuesOf(state), page, error)) {
        state.Fail(error);
        return;
    }
    // WriteLoginPage looks the loader up under exactly this path, so the two must change together.
    state.StageFile(JoinPath(state.OutputFolder, state.PageBaseName + ".htm"), page);
}

void WriteLoginPage(GenerationState& state) {
    if (state.Settings.HTML_PasswordType < 1) return;
    const std::string loaderPath = JoinPath(state.OutputFolder, state.PageBaseName + ".htm");
    const std::string* loader = state.StagedFile(loaderPath);
    if (!loader) {
        state.Fail("The loader page " + loaderPath + " was not made.");
        return;
    }
    // The loader's text is read through a pointer into the staged files. All login files are
    // therefore made before the loop below stages anything, which could replace that entry.
    const LoginFiles made =
        MakeLoginFiles(state.Settings, EntryValuesOf(state), ScriptValuesOf(state), *loader);
    // An error leaves nothing of the login staged, while a warning, handled below, is added after
    // the files are staged.
    if (!made.Error.empty()) {
        state.Fail(made.Error);
        return;
    }
    for (const MadeFile& file : made.Files)
        state.StageFile(file.Path, file.Contents);
    if (!made.Warning.empty()) {
        if (!state.GenerationWarnings.empty()) state.GenerationWarnings += "\r\n";
        state.GenerationWarnings += made.Warning;
    }
}

void ThankyouHTML(GenerationState& state) {
    SurveySettings& s = state.Settings;
    // FinishingPage takes the page kind and the target file from the state, so both are set before
    // each call.
    state.PageKind = kThankYouPage;
    state.OutputFilePath = state.NextPageFile;
    FinishingPage(state, s.HTML_Thanks);
    if (state.Failed) return;

    state.PageKind = kClosedPage;
    state.OutputFilePath = state.ClosedPageFile;
    // EscapeHTML changes its argument, so it works on a copy and the setting keeps its original
    // text.
    std::string closed = s.HTML_ClosedText;
    EscapeHTML(closed);
    FinishingPage(state, closed);
    // The cutter pages only serve to clear a cookie or an address, so a survey that controls
    // neither ends here.
    if (state.Failed || (s.HTML_GiveCookie == 0 && s.HTML_IPControl == 0)) return;

    std::string cutter;
    if (!state.ReadTemplate("cutter.htm", cutter)) return;
    ReplaceFirst(cutter, "action=''", "action='" + AttributeText(s.HTML_CGI_Bin) + "'");
    ReplaceFirst(cutter, "[studyname]", state.PageBaseName);
    // The key proves to the server script that the post comes from the
    // researcher's own page; no respondent's page holds it.
    ReplaceFirst(cutter, "[cutter_key]", state.CutterKey);
    // Without the secure setting the page calls its auto() function as soon as it loads; otherwise
    // the body tag stays as the template has it.
    if (s.HTML_SecureCutter == 0) ReplaceFirst(cutter, "<body>", "<body onLoad='auto()'>");
    state.StageFile(JoinPath(state.OutputFolder, state.PageBaseName + "_cutter" + ".htm"), cutter + "\r\n");

    state.PageKind = kCookieCutterPage;
    state.OutputFilePath = state.CookieCutterFile;
    // The settings are held by reference, so this heading stays in the run's settings after the
    // function returns.
    s.Heading = "The cookie has been deleted.";
    SetPageTheme(state);
    BeginHTML(state, state.PageKind);
    state.Print("<tr>");
    state.Print("<td>");
    Heading_Title_Text(state, kHeadingObject, s.Heading);
    for (const char* line : {"</td>", "</tr>", "</table>", "</center>", "</div>"})
        state.Print(line);
    state.Print("<p align=" + Q("center") + ">");
    // The name is joined directly to the folder URL, so HTML_WebFolderURL has to end in "/" for
    // the link to reach the loader page.
    state.Print("<a href=" + Q(AttributeText(s.HTML_WebFolderURL + state.PageBaseName + ".htm")) + ">");
    state.Print("<font color=" + Q("#0000FF") + ">");
    state.Print("<strong>Click here to take the survey</strong></font></a></p>");
    state.Print("</body>");
    state.Print("</html>");
    state.ClosePage();
}
