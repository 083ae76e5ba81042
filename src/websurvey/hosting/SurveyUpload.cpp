/*
 * Turns the codebook name typed by the user into the checked paths of a study, and those paths
 * into an ordered list of files to send. PrepareTransfer has to succeed first, because
 * PlanSurveyUpload relies on the Folder, HtmlName and ScriptPath it fills in. The plan is plain
 * data: nothing here talks to a server, and problems come back as text in `message` or in the
 * plan's Error. RewrittenCopy and HasScriptMarker do the work that the flags Rewrite and
 * NeedsMarker ask for.
 */
#include "websurvey/hosting/SurveyUpload.h"

#include <algorithm>

#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "study/PrivateCodebook.h"
#include "websurvey/hosting/HostingRequests.h"
#include "websurvey/publish/OwnServerTransfer.h"

namespace {

// An unreadable file gives the same empty list as an empty one, so a caller that must tell them
// apart has to test the path itself.
std::vector<std::string> FileLines(const std::string& path) {
    std::string text;
    std::vector<std::string> lines;
    if (!ReadWholeFile(path, text)) return lines;
    for (std::string_view l : SplitLines(text)) {
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.emplace_back(l);
    }
    return lines;
}

// `lower` must already be in lower case, as the keys are. A line shorter than the key simply
// compares unequal.
bool Begins(const std::string& lower, std::string_view key) {
    return lower.compare(0, key.size(), key) == 0;
}

// Cuts at the first equals sign, so later ones stay in the value: "Image=a=b.gif" gives "a=b.gif".
// Without one, the whole trimmed line is the value.
std::string ValueOf(const std::string& line) {
    const size_t equals = line.find('=');
    return equals == std::string::npos ? Trim(line) : Trim(line.substr(equals + 1));
}

void AddImages(std::vector<std::string>& images, const std::string& line) {
    const std::string value = ValueOf(line);
    if (value.empty()) return;
    size_t pos = 0;
    // For "a.gif;b.gif" the loop sees "a.gif;b.gif; " and cuts out "a.gif", "b.gif" and a blank,
    // which trims to nothing and is dropped.
    const std::string all = value + "; ";
    while (pos < all.size()) {
        const size_t semi = all.find(';', pos);
        const std::string piece =
            Trim(all.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
        // Without a further semicolon the position goes to the end. Adding 1 to npos would wrap to
        // 0 and start the loop again.
        pos = semi == std::string::npos ? all.size() : semi + 1;
        if (!piece.empty() && std::find(images.begin(), images.end(), piece) == images.end())
            images.push_back(piece);
    }
}

// The folder a page's form posts to: from the "/" before the last "/" of the
// action's value up to that last "/".
std::string PostFolder(const std::string& page) {
    const size_t action = page.find("action=");
    if (action == std::string::npos) return {};
    // The 8 skips `action="`, so this finds the closing quote. An action ending in "/old/s.pl"
    // gives "/old/".
    const size_t quote = page.find('"', action + 8);
    if (quote == std::string::npos || quote == 0) return {};
    const size_t last = page.rfind('/', quote - 1);
    if (last == std::string::npos || last == 0) return {};
    const size_t before = page.rfind('/', last - 1);
    // A slash found before the action belongs to other markup: the value then has fewer than two
    // slashes and names no folder.
    if (before == std::string::npos || before < action) return {};
    return page.substr(before, last - before + 1);
}

// A bare file name of a stored image path (Windows or Linux separators).
std::string BareName(const std::string& stored) {
    const size_t cut = stored.find_last_of("/\\:");
    return cut == std::string::npos ? stored : stored.substr(cut + 1);
}

} // namespace

bool PrepareTransfer(std::string_view boxText, const std::string& projectPath,
                     const std::string& responseExtension, TransferStudy& study, std::string& message) {
    const std::string text = Trim(boxText);
    if (text.empty()) {
        message = "Codebook must be specified.";
        return false;
    }
    // Filled in locally and copied out at the end, so a failure leaves the caller's `study` as it
    // was.
    TransferStudy s;
    s.CodebookPath = ResolvePath(text, projectPath);
    {
        PrivateCodebook book(projectPath);
        int16_t flag = 0;
        ReadCodeBook(0, s.CodebookPath, flag, message);
        // A nonzero flag is the failure sign. The reader's own message is kept, and the general
        // one is used only when it gave none.
        if (flag != 0) {
            if (message.empty()) message = "Unable to read the codebook " + s.CodebookPath + ".";
            return false;
        }
    }
    s.Folder = ParentFolder(s.CodebookPath);
    s.BaseName = FileNameOf(s.CodebookPath);
    // Only the last extension goes: "poll.v2.cod" gives "poll.v2".
    if (const size_t dot = s.BaseName.rfind('.'); dot != std::string::npos) s.BaseName.resize(dot);
    s.DataFilePath = JoinPath(s.Folder, s.BaseName + ".dat");
    s.ResponseFileName = s.BaseName + responseExtension;
    s.LocalResponseFile = JoinPath(s.Folder, s.ResponseFileName);
    s.ScriptPath = JoinPath(s.Folder, s.BaseName + ".script");
    if (!PathExists(s.ScriptPath)) {
        message = s.ScriptPath + " not found.";
        return false;
    }
    for (const std::string& line : FileLines(s.ScriptPath))
        if (Begins(LowerCase(line + " "), "htmlname=")) s.HtmlName = ValueOf(line);
    s.MainPagePath = JoinPath(s.Folder, s.HtmlName + ".htm");
    // A name that IsSafeBaseName refuses ends like a missing page, because the name becomes part
    // of local paths and of names on the server.
    if (s.HtmlName.empty() || !IsSafeBaseName(s.HtmlName) || !PathExists(s.MainPagePath)) {
        message = "HTML files have not been created.";
        return false;
    }
    study = s;
    message.clear();
    return true;
}

// Works in two passes: the script's lines set the flags and collect image names, then files are
// appended in sending order. On an error Files may already be partly filled, so Error has to be
// tested before Files is used.
UploadPlan PlanSurveyUpload(const TransferStudy& study, const UploadContext& context) {
    UploadPlan plan;
    plan.LoginBannerImage = context.LoginBannerImage;
    plan.LoginWallpaper = context.LoginWallpaper;
    if (!IsSafeFolderName(context.ServerFolder)) {
        plan.Error = "The server folder name \"" + context.ServerFolder + "\" cannot be used.";
        return plan;
    }
    const std::string& folder = study.Folder;
    const std::string& h = study.HtmlName;
    std::vector<std::string> images;
    bool https = false, slider = false, progressImages = false;
    const std::string style = std::to_string(context.SliderStyle);
    for (const std::string& line : FileLines(study.ScriptPath)) {
        // The added blank lets a line holding just "slider" match the key "slider ", while
        // "sliderx=1" does not.
        const std::string lower = LowerCase(line + " ");
        if (Begins(lower, "slider ")) {
            // Style 1 adds slider.js, slider1.css and slider_handle1.png. The flag also makes the
            // page loop below look for ruler images.
            slider = true;
            for (const std::string& name :
                 {std::string("slider.js"), "slider" + style + ".css", "slider_handle" + style + ".png"})
                if (std::find(images.begin(), images.end(), name) == images.end()) images.push_back(name);
            continue;
        }
        if (line.find('=') == std::string::npos) continue;
        if (Begins(lower, "loginbannerimage="))
            plan.LoginBannerImage = ValueOf(line);
        else if (Begins(lower, "loginwallpaper="))
            plan.LoginWallpaper = ValueOf(line);
        else if (Begins(lower, "bannerimage=") || Begins(lower, "wallpaper=") || Begins(lower, "image="))
            AddImages(images, line);
        else if (Begins(lower, "webfolderurl=")) {
            https = lower.find("https:") != std::string::npos;
            std::string page;
            if (ReadWholeFile(study.MainPagePath, page)) {
                const std::string old = PostFolder(page);
                plan.NewFolder = "/" + context.ServerFolder + "/";
                // If the pages post to "/old/" and the server folder is "new", OldFolder becomes
                // "/old/" and NewFolder "/new/". Equal folders, or a page without a readable one,
                // need no rewriting.
                if (!old.empty() && old != plan.NewFolder) {
                    plan.OldFolder = old;
                    plan.FixFolderReferences = true;
                }
            }
        } else if (Begins(lower, "passwordtype=") &&
                   (lower.find("single") != std::string::npos || lower.find("multiple") != std::string::npos))
            plan.PasswordSurvey = true;
        else if (Begins(lower, "progressbar=yes") && !progressImages) {
            progressImages = true;
            for (const char* name : {"blue.gif", "grey.gif"})
                if (std::find(images.begin(), images.end(), name) == images.end()) images.emplace_back(name);
        }
    }
    // Each page is flagged for rewriting at first; the end of the function takes the flag back
    // when no folder has to change.
    auto page = [&](const std::string& name) {
        UploadFile f;
        f.Local = JoinPath(folder, name);
        f.Remote = name;
        f.Text = true;
        f.Rewrite = true;
        plan.Files.push_back(f);
    };
    // Numbering must have no gap: with _help1, _help2 and _help4 on disk, two pages are sent and
    // the fourth is not looked at.
    auto series = [&](const std::string& stem) {
        int sent = 0;
        for (int n = 1; n <= 1000; ++n) {
            const std::string name = h + stem + std::to_string(n) + ".htm";
            if (!PathExists(JoinPath(folder, name))) break;
            page(name);
            ++sent;
        }
        return sent;
    };
    page(h + ".htm");
    plan.Link = (https ? "https://www." : "http://") + context.ServerHost + "/" + context.ServerFolder + "/" +
                h + ".htm";
    if (plan.PasswordSurvey && PathExists(JoinPath(folder, h + "_start.htm"))) page(h + "_start.htm");
    // Counts like `series`, but is written out because each numbered page is also searched when
    // the survey has sliders.
    for (int n = 1; n <= 1000; ++n) {
        const std::string name = h + "_" + std::to_string(n) + ".htm";
        const std::string local = JoinPath(folder, name);
        if (!PathExists(local)) break;
        page(name);
        if (!slider) continue;
        // Ruler images the slider pages name.
        std::string text;
        ReadWholeFile(local, text);
        for (size_t at = text.find("./././ruler_"); at != std::string::npos;
             at = text.find("./././ruler_", at + 1)) {
            const size_t end = text.find(".gif", at);
            if (end == std::string::npos) break;
            // The 6 skips "./././" and the 4 takes in ".gif": for "./././ruler_5.gif" at position
            // 0, `end` is 13 and the name is the 11 characters "ruler_5.gif".
            const std::string name2 = text.substr(at + 6, end + 4 - (at + 6));
            if (std::find(images.begin(), images.end(), name2) == images.end()) images.push_back(name2);
        }
    }
    // Not the cutter page: it holds the key that clears an address, and on
    // the server anyone could fetch it.
    if (PathExists(JoinPath(folder, h + "_closed.htm"))) page(h + "_closed.htm");
    for (const std::string& image : images) {
        const std::string bare = BareName(image);
        // An image stored with a folder is resolved as a path, a bare one is looked for beside the
        // pages. A missing image is left out without an error.
        const bool hasFolder = bare != image;
        const std::string local = hasFolder ? ResolvePath(image, folder) : JoinPath(folder, image);
        if (!IsSafeBaseName(bare) || !PathExists(local)) continue;
        UploadFile f;
        f.Local = local;
        f.Remote = bare;
        // Script and style files go as text; pictures must not, since a text transfer may change
        // line-end bytes.
        f.Text = local.find(".js") != std::string::npos || local.find(".css") != std::string::npos;
        plan.Files.push_back(f);
    }
    series("_help");
    // Popup pages need the shared closing page from the program's folder, so here a missing file
    // stops the upload instead of being skipped.
    if (series("_popup") > 0) {
        const std::string closer = JoinPath(context.ProgramFolder, "closepopup.htm");
        if (!PathExists(closer)) {
            plan.Error = "The survey has popup pages, but " + closer + " is missing.";
            return plan;
        }
        UploadFile f;
        f.Local = closer;
        f.Remote = "closepopup.htm";
        f.Text = true;
        plan.Files.push_back(f);
    }
    if (plan.PasswordSurvey) {
        for (const std::string& image : {plan.LoginBannerImage, plan.LoginWallpaper}) {
            if (Trim(image).empty()) continue;
            const std::string bare = BareName(image);
            const std::string local = bare != image ? ResolvePath(image, folder) : JoinPath(folder, image);
            if (!IsSafeBaseName(bare) || !PathExists(local)) continue;
            UploadFile f;
            f.Local = local;
            f.Remote = bare;
            plan.Files.push_back(f);
        }
    }
    // Without its server script a survey cannot store a single answer.
    const std::string script = JoinPath(folder, h + ".pl");
    if (!PathExists(script)) {
        plan.Error = "The server script " + script + " has not been created.";
        return plan;
    }
    UploadFile pl;
    pl.Local = script;
    pl.Remote = h + ".pl";
    // The survey's script carries the folder too, so it is rewritten like a page; password.pl
    // below is not.
    pl.ScriptFolder = pl.Text = pl.Rewrite = pl.Permissions = pl.NeedsMarker = true;
    plan.Files.push_back(pl);
    if (plan.PasswordSurvey) {
        if (PathExists(JoinPath(folder, "password.pl"))) {
            UploadFile f;
            f.Local = JoinPath(folder, "password.pl");
            f.Remote = "password.pl";
            f.ScriptFolder = f.Text = f.Permissions = f.NeedsMarker = true;
            plan.Files.push_back(f);
        }
        if (PathExists(JoinPath(folder, h + ".text"))) {
            UploadFile f;
            f.Local = JoinPath(folder, h + ".text");
            f.Remote = h + ".text";
            // This data file is read as text from the script folder; it is neither made executable
            // nor checked for the marker.
            f.ScriptFolder = f.Text = true;
            plan.Files.push_back(f);
        }
    }
    // A page that a response download replaced would publish every answer.
    for (const UploadFile& f : plan.Files) {
        // Runs after the list is complete, so help, popup and closing pages are tested too.
        if (f.Remote.size() > 4 && f.Remote.substr(f.Remote.size() - 4) == ".htm" &&
            PageHoldsResponses(f.Local)) {
            plan.Error = PageHoldsResponsesText(f.Local);
            return plan;
        }
    }
    if (!plan.FixFolderReferences)
        for (UploadFile& f : plan.Files)
            f.Rewrite = false;
    return plan;
}

std::string RewrittenCopy(const std::string& path, const std::string& find, const std::string& with,
                          const std::string& folder) {
    std::string text;
    // An empty `find` would match at every position without moving on, so it is refused like an
    // unreadable file.
    if (!ReadWholeFile(path, text) || find.empty()) return {};
    // Each occurrence once, the search going on after the inserted text, so
    // a replacement that holds the text searched for cannot loop.
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, from)) {
        out.append(text, from, at - from);
        out += with;
        from = at + find.size();
    }
    out.append(text, from, std::string::npos);
    // The copy keeps the file's name, so `folder` must differ from the file's own folder, or the
    // original would be replaced.
    const std::string copy = JoinPath(folder, FileNameOf(path));
    if (!ReplaceFile(copy, out, Durability::RenameOnly)) return {};
    return copy;
}

bool HasScriptMarker(const std::string& path, std::string_view marker) {
    std::string text;
    // An empty marker counts as absent; a search for it would succeed in any text.
    return !marker.empty() && ReadWholeFile(path, text) && text.find(marker) != std::string::npos;
}
