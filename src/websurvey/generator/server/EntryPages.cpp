/*
 * Makes the files through which a respondent enters a survey: the loader page, the login page, the
 * login script and the password file. The Make functions build text in memory and the Write
 * functions put it on disk, so a missing template or a refused member list is found before the
 * writing starts. WriteLoaderPage has to run before WriteLoginFiles, which reads the loader page
 * back, because the login page then takes over its file name. A member list passes through
 * MakeMemberFile, which finds its fields with FindMemberColumn and reports whether the run may go
 * on.
 */
#include "websurvey/generator/server/EntryPages.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <system_error>
#include <vector>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "base/TrimText.h"
#include "websurvey/generator/PageText.h"
#include "websurvey/generator/server/ServerScript.h"
#include "websurvey/script/SurveyPasswords.h"
#include "websurvey/script/SurveySettings.h"

namespace {

// Adds the quotes and escapes nothing, so a quote inside the text would end the value early.
std::string Q(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A value inside a double-quoted JavaScript string of a script element.
std::string ScriptString(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
            // Only the "<" and a backslash are added here; the next turn of the loop adds the "/".
            // "</script>" becomes "<\/script>", which JavaScript reads as the same text but which
            // doesn't end the script element.
            out += "<\\";
        } else {
            out += c;
        }
    }
    return out;
}

std::string FileName(std::string_view path) {
    std::string folder, name;
    SplitPathWithExtension(path, folder, name);
    return name;
}

// Both paths are resolved first, so "a/../b.text" and "b.text" count as one file. Letter case is
// ignored because some file systems give one file under both spellings.
bool SamePathIgnoringCase(const std::string& a, const std::string& b) {
    std::error_code ec;
    const std::string x = std::filesystem::weakly_canonical(a, ec).string();
    const std::string y = std::filesystem::weakly_canonical(b, ec).string();
    // Equal lengths are needed before the loop, which uses the same position in both strings.
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (UpperCaseChar(x[i]) != UpperCaseChar(y[i])) return false;
    return true;
}

// Takes LF or CR LF as the line end. "a\r\n\r\nb" gives "a", "" and "b"; a line end at the very
// end of the file adds no empty line. If the file can't be read, the caller's lines stay as they
// were.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string* error) {
    std::string text;
    if (!ReadWholeFile(path, text, error)) return false;
    lines.clear();
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return true;
}

// Empty fields are kept, so a field's position in a line matches its position in the header:
// "a\t\tb" gives "a", "" and "b". An empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

// A salted SHA-512 crypt hash as HashSurveyPassword makes it ("$6$",
// perhaps "rounds=N$", a salt, "$", 86 characters); anything else is taken
// for a password in clear.
bool IsHash(const std::string& value) {
    static const std::regex kHash(R"(\$6\$(rounds=[0-9]+\$)?[./0-9A-Za-z]{1,16}\$[./0-9A-Za-z]{86})");
    // The prefix test spares the regular expression for values that can't be hashes.
    return value.rfind("$6$", 0) == 0 && std::regex_match(value, kHash);
}

// Splits by the same rules as ReadLines, but from text in memory. An empty text gives no lines at
// all, which MakeMemberFile relies on to recognise an empty file.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

// Writes the fixed parts of the page itself and inserts the template lines in two places:
// maximize.txt at script level, when the setting asks for it, and loader.txt as the body of the
// loader function.
bool MakeLoaderPage(const SurveySettings& s, const EntryPageValues& v, std::string& t, std::string& error) {
    std::string maximize;
    if (s.HTML_Maximize != 0) {
        std::vector<std::string> lines;
        if (!ReadLines(JoinPath(v.ProgramFolder, "maximize.txt"), lines, &error)) {
            error = "The template maximize.txt is missing from the program folder. " + error;
            return false;
        }
        for (const std::string& line : lines)
            maximize += line + "\r\n";
    }
    std::vector<std::string> loader;
    if (!ReadLines(JoinPath(v.ProgramFolder, "loader.txt"), loader, &error)) {
        error = "The template loader.txt is missing from the program folder. " + error;
        return false;
    }
    // Cleared only once the templates have been read, so a failed call leaves the caller's page
    // text untouched.
    t.clear();
    const auto line = [&t](const std::string& text) { t += text + "\r\n"; };
    line("<html>");
    line("<head>");
    line("<title>" + v.PageTitle + "</title>");
    line("<meta name=" + Q("robots") +
         " content=" + Q(s.HTML_Index != 0 ? "index,follow" : "noindex,follow") + ">");
    if (v.Unicode)
        line("<meta http-equiv=" + Q("Content-Type") + " content=" + Q("text/html; charset=UTF-8") + ">");
    line("<style type=" + Q("text/css") + ">");
    line("a {font-style: normal; line-height: normal; font-weight: bold; font-variant: normal; "
         "text-transform: none; "
         "font-family: arial, helvetica, sans-serif; text-decoration: none;}");
    line("a:hover {color:blue; text-decoration: none;}");
    line("</style>");
    line("");
    line("<script type=" + Q("text/javascript") + " language=" + Q("JavaScript") + "><!--");
    line("");
    // Sends a respondent who came back to the loader forward again; where the browser has no later
    // page in its history, go(1) does nothing.
    line("if (window.history.length>0) window.history.go(1);");
    line("");
    if (s.HTML_BreakFrame != 0) {
        line("if (window != top) top.location.href = location.href;");
        line("");
    }
    t += maximize;
    // The function's brace, the script element and the head are opened by this code but not closed
    // by it, and no body tag is written. The page's structure therefore depends on the lines of
    // loader.txt.
    line("function loader()");
    line("{");
    // These four variables are what the template's lines can use. With the web folder "/s/" and
    // the base name "abc", prefix is "/s/abc_", to which a page number and extension can be added.
    line("    var prefix = " + Q(ScriptString(s.HTML_WebFolderURL + v.PageBaseName + "_")) + ";");
    line("    var name = " + Q(ScriptString("Orvalis_" + v.PageBaseName)) + ";");
    line("    var cookie_domain = " + Q(ScriptString("." + s.WebDomain)) + ";");
    // The "||" binds tighter than "?:", so either condition alone gives "1".
    line("    var submit_method = " + Q(v.RotationUsed || s.HTML_ForceLoaderSubmit != 0 ? "1" : "0") + ";");
    for (const std::string& l : loader)
        line(l);
    // A plain link to page 1, which works without the script.
    line("<a href=" + Q(AttributeText(s.HTML_WebFolderURL + v.PageBaseName + "_1.htm")) + ">Loading...</a>");
    line("<form name=" + Q("OrvalisForm") + " action=" + Q(AttributeText(s.HTML_CGI_Bin)) +
         " method=" + Q("POST") + ">");
    // Values are escaped for the attribute here, so callers pass them raw.
    const auto hidden = [&](const char* name, const std::string& value) {
        line("<input type=" + Q("hidden") + " name=" + Q(name) + " value=" + Q(AttributeText(value)) + ">");
    };
    hidden("directory", ""); // the server's storage path is not told
    hidden("method", s.HTML_Method);
    hidden("recipient", v.RecipientAddress);
    hidden("studyname", v.StudyName);
    hidden("basename", v.PageBaseName);
    hidden("nexturl", s.HTML_WebFolderURL + v.PageBaseName + "_1.htm");
    hidden("FileExt", v.InternetExtension);
    hidden("currentpage", "0");
    hidden("thankyoupage", IntegerText(v.ThankYouPageNumber));
    hidden("cache", IntegerText(s.HTML_Cache));
    hidden("cookiecontrol", IntegerText(s.HTML_GiveCookie));
    hidden("IPControl", IntegerText(s.HTML_IPControl));
    line("<!-- Orvalis for Windows -->");
    line("</form>");
    line("");
    line("</body>");
    line("</html>");
    return true;
}

// A missing template returns before ReplaceFile is called, so a loader page from an earlier run
// stays in place.
FileResult WriteLoaderPage(const SurveySettings& s, const EntryPageValues& v) {
    std::string page, error;
    if (!MakeLoaderPage(s, v, page, error)) return FileFailure(error);
    return ReplaceFile(JoinPath(v.OutputFolder, v.PageBaseName + ".htm"), page);
}

// Turns the script folder on the server into a web address by taking off the root folder. With
// root "/srv/www" and folder "/srv/www/cgi/", "cgi/" remains and SiteRootURL goes in front. A
// folder outside the root that starts with "/" or "." is used as it is. The script name is
// appended directly, so the folder must bring its own final "/".
std::string PasswordScriptAddress(const EntryPageValues& v) {
    std::string address = v.ServerScriptFolder;
    // The extra 1 skips the "/" after the root, so the root is expected without a final one. A
    // folder equal to the root leaves an empty address, and the script is then addressed directly
    // under SiteRootURL.
    if (!v.ServerRootFolder.empty() && address.rfind(v.ServerRootFolder, 0) == 0)
        address =
            address.size() > v.ServerRootFolder.size() ? address.substr(v.ServerRootFolder.size() + 1) : "";
    if (address.empty() || (address[0] != '.' && address[0] != '/')) address = v.SiteRootURL + address;
    return address + "password" + ".pl";
}

// Works on its own copy of the template. The composite values (body attributes, banner, finish
// link) are built first, then all markers are replaced in one loop.
std::string MakeLoginPage(std::string l, const SurveySettings& s, const EntryPageValues& v) {
    std::string body = "bgcolor=" + Q(s.HTML_LoginBGColor);
    if (!s.HTML_LoginWallpaper.empty()) body += " background=" + Q(FileName(s.HTML_LoginWallpaper));
    std::string banner = "<br />";
    if (!s.HTML_LoginBannerImage.empty()) {
        std::string list = s.HTML_LoginBannerImage;
        // With a closing semicolon, each name in the list ends the same way: "a.png;b.png" becomes
        // "a.png;b.png; " and gives two images. The blank after the last semicolon is dropped when
        // the search finds no more.
        if (list.back() != ';') list += ';';
        list += ' ';
        banner = "<p align=" + Q("center") + ">";
        for (size_t start = 0;;) {
            const size_t semi = list.find(';', start);
            if (semi == std::string::npos) break;
            banner += "<img src=" + Q(FileName(list.substr(start, semi - start))) + " />";
            start = semi + 1;
        }
        banner += "</p>";
    }
    std::string loginText = s.HTML_LoginText;
    EscapeHTML(loginText);
    std::string link;
    if (s.HTML_ShowLink != 0) {
        link = "<p align='center'>";
        // The opening and closing anchor tags depend on the same condition; without a finish
        // address the text is shown without a link.
        if (!s.HTML_FinishURL.empty()) link += "<a href='" + s.HTML_FinishURL + "'>";
        link += "<font face='" + s.HTML_Text_FontFace + "' size='2'>" + "<b>" + s.HTML_FinishText + "</b>" +
                "</font>";
        if (!s.HTML_FinishURL.empty()) link += "</a>";
        link += "</p>";
    }
    // The order matters. "HTML_Log" is the beginning of every "HTML_Login..." marker and
    // "HTML_Email" of "HTML_EmailMe"; replaced earlier, the short ones could hit the long ones and
    // leave their tails in the page. Put a new marker before any marker that is a beginning of it.
    const std::pair<const char*, std::string> markers[] = {
        {"HTML_LoginBody", body},
        {"HTML_LoginWindowColor", s.HTML_LoginWindowColor},
        {"HTML_LoginBannerImage", banner},
        {"HTML_Action", PasswordScriptAddress(v)},
        {"HTML_LoginText", loginText},
        {"HTML_Heading_FontFace", s.HTML_Heading_FontFace},
        {"HTML_Q_FontFace", s.HTML_Q_FontFace},
        {"HTML_PasswordText", s.HTML_PasswordText},
        {"HTML_LoginButtonText", s.HTML_LoginButtonText},
        {"HTML_FinishText", s.HTML_FinishText},
        {"HTML_FinishURL", s.HTML_FinishURL},
        {"HTML_WebFolderURL", s.HTML_WebFolderURL},
        {"HTML_RootFileName", v.PageBaseName},
        {"HTML_PasswordType", IntegerText(s.HTML_PasswordType)},
        {"HTML_PasswordField", s.HTML_PasswordField},
        {"HTML_IDField", s.HTML_IDField},
        {"HTML_EmailMe", IntegerText(s.HTML_EmailMe)},
        {"HTML_Email", s.HTML_EMail},
        {"HTML_Log", IntegerText(s.HTML_Log)},
        {"HTML_FailText", s.HTML_FailText},
        {"HTML_FailButtonText", s.HTML_FailButtonText},
        {"HTML_ShowLink", link},
    };
    // Each pass searches the text with the earlier values already in it, so a value that contains
    // a later marker's name can be changed too.
    for (const auto& [marker, value] : markers)
        ReplaceFirst(l, marker, value);
    return l;
}

// A name match goes before a number. With the fields "ID", "2" and "Name", the wanted "2" gives
// index 1 by name, while "3" matches no name and gives index 2 by number.
MemberColumn FindMemberColumn(const std::vector<std::string>& header, std::string_view wanted) {
    MemberColumn found;
    const std::string name = AsciiUpperCase(TrimBlanks(wanted));
    if (name.empty() || name == "0") return found;
    int named = 0;
    for (size_t k = 0; k < header.size(); ++k) {
        if (AsciiUpperCase(TrimBlanks(header[k])) != name) continue;
        // The first match is noted, but the loop goes on so that a second field of the same name
        // is noticed.
        if (++named == 1) found.Index = static_cast<int>(k);
    }
    if (named > 1) return MemberColumn{-1, true};
    if (named == 1) return found;
    if (name.find_first_not_of("0123456789") == std::string::npos) {
        // Leading zeros are dropped: "007" means the seventh field, index 6, and "00" means none.
        // At most nine digits then remain, which fit a 32-bit long, so stol can't overflow. The
        // first of them isn't 0, so n - 1 is never negative.
        const size_t digits = name.find_first_not_of('0');
        // More digits than a field count has: no field.
        if (digits != std::string::npos && name.size() - digits <= 9) {
            const long n = std::stol(name.substr(digits));
            if (n <= static_cast<long>(header.size())) found.Index = static_cast<int>(n - 1);
        }
    }
    return found;
}

// Settles the password, ID and index columns first, then rewrites the lines one by one into a
// separate string. The caller's text changes only when the outcome is Made; every earlier return
// leaves it as it was.
MemberFileOutcome MakeMemberFile(std::string& fileText, const std::string& passwordField,
                                 const std::string& idField, const std::string& loginKey,
                                 std::string& message) {
    std::vector<std::string> lines = SplitLines(fileText);
    if (lines.empty()) {
        message = "The password file is empty.";
        return MemberFileOutcome::NoPasswordField;
    }
    const auto refuse = [&message](const std::string& why) {
        message = why;
        return MemberFileOutcome::Refused;
    };
    const auto twice = [](std::string_view name) {
        return "The password file has more than one field named \"" + std::string(TrimBlanks(name)) + "\"";
    };
    const std::vector<std::string> header = SplitTabs(lines[0]);
    const MemberColumn password = FindMemberColumn(header, passwordField);
    if (password.Twice)
        return refuse(twice(passwordField) +
                      ": all but one of them would be published with the passwords in clear. Give the "
                      "fields different names.");
    if (password.Index < 0) {
        message = "The password field \"" + passwordField +
                  "\" is not among the fields of the password file's first line.";
        return MemberFileOutcome::NoPasswordField;
    }
    // Stays -1 when the survey uses no ID field. No column has that number, so the comparisons
    // with id below then never match.
    int id = -1;
    const std::string idName(TrimBlanks(idField));
    if (!idName.empty() && idName != "0") {
        const MemberColumn found = FindMemberColumn(header, idField);
        if (found.Twice)
            return refuse(twice(idField) + ": the login could not tell which holds the IDs. Give the "
                                           "fields different names.");
        if (found.Index < 0)
            return refuse("The ID field \"" + idField +
                          "\" is not among the fields of the password file's first line, so every member "
                          "would lose the ID. Correct the IDField setting in the script (0 for none).");
        if (found.Index == password.Index)
            return refuse("The ID field and the password field name the same field of the password file.");
        id = found.Index;
    }
    // A list that already has the index field, such as one made by an earlier run, keeps it where
    // it is. Otherwise the field is added after the last one: a header of three fields gives index
    // 3.
    MemberColumn index = FindMemberColumn(header, kPasswordIndexField);
    if (index.Twice) return refuse(twice(kPasswordIndexField) + ".");
    if (index.Index >= 0 && (index.Index == password.Index || index.Index == id))
        return refuse("The field \"" + std::string(kPasswordIndexField) +
                      "\" of the password file is the login's own: it cannot hold the passwords or the IDs.");
    if (index.Index < 0) {
        index.Index = static_cast<int>(header.size());
        lines[0] += "\t" + std::string(kPasswordIndexField);
    }
    if (loginKey.empty())
        return refuse("The survey has no login key, so its password file cannot be indexed.");

    const size_t p = static_cast<size_t>(password.Index), x = static_cast<size_t>(index.Index);
    int hashOnly = 0;
    // With IDs, a password shared by two members would log the second in as
    // the first: the login knows a member by the password alone.
    std::map<std::string, std::pair<std::string, size_t>> idOfIndex; // index -> ID, line
    // The header keeps all its field names, including those whose contents are emptied below, so
    // that a field number means the same in both files.
    std::string out = lines[0] + "\r\n";
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            // Blank lines are kept, so line numbers agree with the owner's list.
            out += "\r\n";
            continue;
        }
        std::vector<std::string> fields = SplitTabs(lines[i]);
        // A short line is padded to reach both columns: with p = 1 and x = 3, a line of two fields
        // grows to four. This has to come before the reference to the password is taken, since
        // resizing can move the strings.
        if (fields.size() <= std::max(p, x)) fields.resize(std::max(p, x) + 1);
        std::string& value = fields[p];
        if (!value.empty() && !IsHash(value)) {
            const std::string hash = HashSurveyPassword(value);
            if (hash.empty()) return refuse("No password hash could be made (no random source).");
            // The index needs the password in clear, and value refers to the very field that the
            // next line overwrites with the hash, so these two lines can't change places.
            fields[x] = MemberPasswordIndex(value, loginKey);
            value = hash;
        } else if (!value.empty() && fields[x].empty()) {
            // An index can't be made from a hash. Such members are counted rather than refused at
            // once, so the message can give their full number.
            ++hashOnly;
        }
        // Shared passwords are looked for by index, because salted hashes of the same password
        // differ. Two lines with the same password and the same ID are accepted.
        if (id >= 0 && !fields[x].empty()) {
            // A line too short to have the ID field counts as having an empty ID.
            const std::string& member = static_cast<size_t>(id) < fields.size() ? fields[id] : std::string();
            const auto [seen, added] = idOfIndex.emplace(fields[x], std::make_pair(member, i + 1));
            if (!added && seen->second.first != member)
                return refuse("Lines " + IntegerText(static_cast<int64_t>(seen->second.second)) + " and " +
                              IntegerText(static_cast<int64_t>(i + 1)) +
                              " of the password file give two members the same password: the second "
                              "would log in as the first. Give every member a password of their own.");
        }
        std::string joined;
        for (size_t k = 0; k < fields.size(); ++k) {
            if (k) joined += '\t';
            // Only the password, index and ID fields are copied, but the tabs of the others stay.
            // With the fields Name, Password, ID and PasswordIndex, "x\tpw\t7" becomes an empty
            // name, the hash, 7 and the index.
            if (k == p || k == x || static_cast<int>(k) == id) joined += fields[k];
        }
        out += joined + "\r\n";
    }
    if (hashOnly > 0)
        return refuse(IntegerText(hashOnly) + (hashOnly == 1 ? " member" : " members") +
                      " of the password file " + (hashOnly == 1 ? "has" : "have") +
                      " a password only as a hash, without the index the login finds members by. Use "
                      "the list of passwords in clear as the password file.");
    fileText = out;
    return MemberFileOutcome::Made;
}

// Collects the files in the order in which they are to be written. An Error means that none should
// be written. A Warning about the password leaves the loader, login page and script in the list
// and only the password file out.
LoginFiles MakeLoginFiles(const SurveySettings& s, const EntryPageValues& v,
                          const ServerScriptValues& scriptValues, const std::string& loaderPage) {
    LoginFiles r;
    if (s.HTML_PasswordType < 1) return r;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Saved under the new name because the login page, next in the list, takes the old one.
    r.Files.push_back({JoinPath(v.OutputFolder, v.PageBaseName + "_start" + ".htm"), loaderPage});
    std::string login, error;
    if (!ReadWholeFile(JoinPath(v.ProgramFolder, "login.htm"), login, &error)) {
        r.Error = "The template login.htm is missing from the program folder. " + error;
        return r;
    }
    r.Files.push_back(
        {JoinPath(v.OutputFolder, v.PageBaseName + ".htm"), MakeLoginPage(login, s, v) + "\r\n"});
    std::string script;
    if (!ReadScriptTemplate(v.ProgramFolder, "password.pl", script, error)) {
        r.Error = error;
        return r;
    }
    if (!ChangePerlScript(script, s, scriptValues, error)) {
        r.Error = error;
        return r;
    }
    r.Files.push_back({JoinPath(v.ProjectPath, "password.pl"), script + "\r\n"});

    const std::string target = JoinPath(v.ProjectPath, v.PageBaseName + ".text");
    if (s.HTML_PasswordType == 1) {
        // Hashing an empty password would give a file that looks valid, so the owner is warned
        // instead and no password file is added.
        if (s.HTML_Password.empty()) {
            r.Warning = "The survey password is empty, so nobody can log in. Set the password in the "
                        "Internet Survey Settings.";
            return r;
        }
        const std::string hash = HashSurveyPassword(s.HTML_Password);
        if (hash.empty()) {
            r.Error = "No password hash could be made (no random source).";
            return r;
        }
        r.Files.push_back({target, hash + "\r\n"});
        return r;
    }
    // A path that doesn't start with "/" is taken from the project folder. Every password type
    // above 1 gets this far.
    std::string source = Trim(s.HTML_PasswordFile);
    if (!source.empty() && source[0] != '/') source = JoinPath(v.ProjectPath, source);
    std::string text;
    // The order of the tests matters: the empty name is ruled out first, and a folder of that name
    // counts as not found. The error code keeps the file test from throwing.
    if (source.empty() || !fs::is_regular_file(source, ec) || !ReadWholeFile(source, text, &error)) {
        r.Warning = "The password file was not found. Check the PasswordFile setting in the script.";
        return r;
    }
    // MakeMemberFile overwrites text, so this copy is needed to see whether anything changed and
    // to keep the owner's list.
    const std::string original = text;
    switch (MakeMemberFile(text, s.HTML_PasswordField, s.HTML_IDField, scriptValues.LoginKey, error)) {
    case MemberFileOutcome::Made:
        break;
    case MemberFileOutcome::NoPasswordField:
        r.Warning = error + " No password file was written.";
        return r;
    case MemberFileOutcome::Refused:
        r.Error = error + " No password file was written.";
        return r;
    }
    if (SamePathIgnoringCase(source, target) && text != original) {
        // The owner's own list is about to become hashes: keep it in clear
        // under another name, which is not published.
        const std::string keep = JoinPath(v.ProjectPath, v.PageBaseName + "-passwords.txt");
        // An existing copy is not overwritten. The copy is listed before the target, so
        // WriteLoginFiles has it on disk before the owner's list is replaced.
        if (!fs::exists(keep, ec)) r.Files.push_back({keep, original});
        r.Warning =
            "The passwords of " + source + " are now kept as hashes; your list in clear is " + keep + ".";
    }
    r.Files.push_back({target, text});
    return r;
}

// Needs a freshly written loader page on each run. After it has finished, PageBaseName.htm holds
// the login page, and a second call without WriteLoaderPage in between would store that login page
// as the "_start" page.
LoginFilesResult WriteLoginFiles(const SurveySettings& s, const EntryPageValues& v,
                                 const ServerScriptValues& scriptValues) {
    LoginFilesResult r;
    if (s.HTML_PasswordType < 1) return r;
    std::string loader, error;
    const std::string loaderPath = JoinPath(v.OutputFolder, v.PageBaseName + ".htm");
    if (!ReadWholeFile(loaderPath, loader, &error)) {
        r.result = FileFailure("The loader page " + loaderPath + " could not be read. " + error);
        return r;
    }
    const LoginFiles made = MakeLoginFiles(s, v, scriptValues, loader);
    // Passed on before the error is checked, so a warning isn't lost when the run stops.
    r.warning = made.Warning;
    if (!made.Error.empty()) {
        r.result = FileFailure(made.Error);
        return r;
    }
    // Stops at the first file that can't be written; files written before it stay. The loader page
    // comes first, so it is saved under its new name before the login page replaces it.
    for (const MadeFile& file : made.Files) {
        r.result = ReplaceFile(file.Path, file.Contents);
        if (!r.result) return r;
    }
    return r;
}
