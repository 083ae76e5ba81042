/*
 * Talks to an FTP server through one libcurl easy handle: it logs in, runs commands, lists folders
 * and moves files, with helpers for names and line ends. OpenConnection must succeed first; the
 * later requests check connected_ and fail without it. A request resets the handle with
 * PrepareHandle, adds its own options and performs, through Quote for bare commands or directly
 * for sizes, listings and transfers. The current folder is kept here in current_, and the folder
 * and file methods build absolute paths from it. Transfers share an FtpTransferState with
 * libcurl's callbacks, which move the bytes, report progress and watch for a stop. Fail records
 * the message and detail of a failure and returns false.
 */
#include "websurvey/publish/FtpClient.h"

#include <curl/curl.h>
#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/AsciiCase.h"
#include "base/Platform.h"
#include "base/RegularFileStream.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"

namespace {

// Bytes between two progress reports, and also the largest piece ReadForUpload hands to libcurl in
// one call.
constexpr int64_t kChunk = 256;

// curl_global_init must run once before other libcurl use; call_once keeps that true when several
// cFTP objects are built on different threads.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Encodes a path for a URL but keeps "/" as it is, so folders stay separate: "a b/c" becomes
// "a%20b/c". The bytes are taken as unsigned because a negative char would index outside the hex
// table.
std::string PercentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// "/a/b/../c/./d" -> "/a/c/d"; always begins with "/", never ends in one
// (except the root itself).
std::string NormalPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        const std::string part = path.substr(at, next - at);
        if (part == "..") {
            // At the root there is nothing to pop, so "/../a" gives "/a" and a path can't climb
            // above "/".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = next + 1;
    }
    std::string out;
    for (const auto& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// Days since 30 December 1899 of a UTC time "YYYYMMDDHHMMSS[.sss]".
double DateSerialOfFactTime(std::string_view text) {
    // Zero stands for an unknown time: text that is too short or not numeric gives 0, not an
    // error.
    if (text.size() < 14) return 0;
    std::tm t{};
    try {
        // std::tm counts years from 1900 and months from 0, hence the two subtractions.
        t.tm_year = std::stoi(std::string(text.substr(0, 4))) - 1900;
        t.tm_mon = std::stoi(std::string(text.substr(4, 2))) - 1;
        t.tm_mday = std::stoi(std::string(text.substr(6, 2)));
        t.tm_hour = std::stoi(std::string(text.substr(8, 2)));
        t.tm_min = std::stoi(std::string(text.substr(10, 2)));
        t.tm_sec = std::stoi(std::string(text.substr(12, 2)));
    } catch (...) {
        return 0;
    }
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    const time_t seconds = timegm(&t);
    // 25569 is the number of days from 30 December 1899 to 1 January 1970. "19700102120000" is
    // 129600 seconds, so 1.5 + 25569 = 25570.5.
    return static_cast<double>(seconds) / 86400.0 + 25569.0;
}

// One MLSD line: "type=file;size=6;modify=20261215093131; name".
bool ParseMlsdLine(std::string_view line, cDirItem& item) {
    // Only the first blank separates the facts from the name, so a name with blanks in it, such as
    // "my file.txt", stays whole.
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    item = {};
    item.FileName = std::string(line.substr(blank + 1));
    std::string_view facts = line.substr(0, blank);
    std::string type;
    while (!facts.empty()) {
        size_t semi = facts.find(';');
        std::string_view fact = facts.substr(0, semi);
        // The last fact may come without its semicolon; the rest is then set empty, which ends the
        // loop.
        facts = semi == std::string_view::npos ? std::string_view{} : facts.substr(semi + 1);
        const size_t eq = fact.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = AsciiLowerCase(std::string(fact.substr(0, eq)));
        const std::string_view value = fact.substr(eq + 1);
        // Fact names are compared in lower case because servers may send them in either case;
        // unknown facts are skipped. For "perm", an entry counts as read-only when the value holds
        // neither "w" nor "a", so "perm=r" sets ReadOnly and "perm=adfrw" does not.
        if (key == "type")
            type = AsciiLowerCase(std::string(value));
        else if (key == "size" || key == "sizd")
            item.FileSize = std::atoll(std::string(value).c_str());
        else if (key == "modify")
            item.LastWriteTime = DateSerialOfFactTime(value);
        else if (key == "create")
            item.CreationTime = DateSerialOfFactTime(value);
        else if (key == "perm")
            item.ReadOnly = std::string(value).find_first_of("wa") == std::string::npos;
    }
    // These two types are the listed folder itself and its parent, not entries in it.
    if (type == "cdir" || type == "pdir") return false;
    // Only "dir" makes a folder; a missing or other type, such as a link's, is treated as a normal
    // file.
    item.Directory = type == "dir";
    item.Normal = !item.Directory;
    return true;
}

// One Unix "ls -l" line, for servers without MLSD:
// "-rw-r--r-- 1 owner group 123 Dec 15 09:31 name".
bool ParseListLine(std::string_view line, cDirItem& item) {
    item = {};
    if (line.size() < 10 || line.substr(0, 5) == "total") return false;
    size_t at = 0;
    // The eight columns before the name: mode, links, owner, group, size, month, day, and time or
    // year. In the example above, fields[4] is "123", and the name begins at the next non-blank,
    // so blanks inside it survive.
    std::array<std::string_view, 8> fields;
    for (auto& field : fields) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ')
            ++at;
        field = line.substr(start, at - start);
    }
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (at >= line.size()) return false;
    std::string name(line.substr(at));
    // A symbolic link is listed as "name -> target"; only the name can be asked for, so the target
    // is dropped.
    if (line[0] == 'l') {
        const size_t arrow = name.find(" -> ");
        if (arrow != std::string::npos) name.resize(arrow);
    }
    item.FileName = name;
    item.Directory = line[0] == 'd';
    item.Normal = !item.Directory;
    // The date columns are not read, so items from this format keep their default times. A size
    // that isn't a number becomes 0.
    item.FileSize = std::atoll(std::string(fields[4]).c_str());
    return name != "." && name != "..";
}

// Gets the server's reply lines from libcurl as its header callback. Returning the full byte count
// says that all was taken; a smaller count would end the request.
size_t CollectText(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// A listing read up to kMaxListingBytes; a longer one stops the transfer.
struct ListingText {
    std::string text;
    bool cut = false;
};

// Keeps the part that still fits, marks the cut and returns 0, which makes libcurl stop with a
// write error. The text never grows past kMaxListingBytes, so the subtraction below can't wrap.
// GetDirectoryListing reads the cut flag to tell this stop from a real failure.
size_t CollectListing(char* data, size_t size, size_t count, void* user) {
    auto* listing = static_cast<ListingText*>(user);
    const size_t bytes = size * count;
    if (listing->text.size() + bytes > kMaxListingBytes) {
        listing->text.append(data, kMaxListingBytes - listing->text.size());
        listing->cut = true;
        return 0;
    }
    listing->text.append(data, bytes);
    return bytes;
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

} // namespace

// The first entry of a name wins: a repeat of exactly the same name returns false and changes
// nothing. The name goes into the set before the item is moved from. Names that differ only in
// case are both kept.
bool cDirList::Add(cDirItem item) {
    if (!names_.insert(item.FileName).second) return false;
    items_.push_back(std::move(item));
    return true;
}

// Looks for the exact name first and only then ignores case, so with "A.txt" and "a.txt" both
// listed each is found by its own spelling. The pointer leads into items_ and must not be kept
// once the list is cleared or added to.
const cDirItem* cDirList::Find(std::string_view name) const {
    for (const auto& item : items_)
        if (item.FileName == name) return &item;
    const std::string lower = AsciiLowerCase(std::string(name));
    for (const auto& item : items_)
        if (AsciiLowerCase(item.FileName) == lower) return &item;
    return nullptr;
}

// FTP commands are lines, so a line break in an argument would end the command and start another;
// a NUL would cut the text where it is passed as a C string. The length 3 is given because the
// literal holds a NUL, which would otherwise end the set early.
bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Accepts a server's name only if it stays one plain entry inside a local folder: no separators of
// either kind, no "." or "..", no line break or NUL. The length 5 keeps the NUL in the set.
bool IsSafeListedName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\r\n\0", 5)) == std::string_view::npos;
}

// Returns an empty string for a name IsSafeListedName turns down, so callers must test for that.
// "data" and "data/" both give "data/a.txt" for "a.txt"; an empty folder gives the bare name.
std::string LocalPathForListedName(const std::string& folder, std::string_view name) {
    if (!IsSafeListedName(name)) return {};
    if (folder.empty() || folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

// Judges by the last extension only, ignoring case: "Index.HTML" is text, "page.html.gz" is not,
// and a name without a dot is not.
bool IsTextTransferName(std::string_view name) {
    static const char* const kText[] = {".htm", ".html", ".shtml", ".css",  ".js",  ".txt", ".text",
                                        ".pl",  ".cgi",  ".php",   ".asp",  ".xml", ".csv", ".log",
                                        ".ini", ".cfg",  ".conf",  ".json", ".svg", ".py",  ".sh"};
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string ext = AsciiLowerCase(std::string(name.substr(dot)));
    return std::find(std::begin(kText), std::end(kText), ext) != std::end(kText);
}

FtpTransferType TransferTypeForName(std::string_view name) {
    return IsTextTransferName(name) ? FtpTransferType::Ascii : FtpTransferType::Binary;
}

// Turns bare line feeds into CR LF and leaves existing pairs alone. lastByte carries over between
// calls because a pair can be split across two pieces: "a\r" and then "\nb\n" give "a\r" and
// "\nb\r\n". Start a new file with lastByte at 0.
std::string InsertCarriageReturns(std::string_view piece, char& lastByte) {
    std::string out;
    // Room for one added byte in sixteen; more line feeds than that only cost a reallocation.
    out.reserve(piece.size() + piece.size() / 16);
    for (char c : piece) {
        if (c == '\n' && lastByte != '\r') out += '\r';
        out += c;
        lastByte = c;
    }
    return out;
}

struct cFTP::Session {
    CURL* curl = nullptr;
    // PrepareHandle points libcurl at this string, which only appends to it, so each request
    // clears it first.
    std::string replies; // the server's reply lines of the last request
};

// What the transfer callbacks share with the transfer.
struct FtpTransferState {
    // Gives the callbacks the owner's progress_ and control_, either of which may be unset.
    cFTP* owner = nullptr;
    int64_t size = 0;  // the file's size (download: as the server lists it)
    int64_t moved = 0; // bytes moved so far
    bool upload = false;
    // Upload uses this stream, download the writer below; the other stays null. Both belong to the
    // transfer method and must outlive curl_easy_perform.
    RegularFileStream* in = nullptr;
    SafeFileWriter* out = nullptr;
    bool text = false;
    char lastByte = 0;
    // Tells a failed local write from the other reasons for which the callback returns 0, so the
    // local cause can be reported.
    bool writeFailed = false;
    std::string writeError;

    bool Stopping() const { return owner->control_ && owner->control_->StopRequested(); }
    // Reports every 256-byte mark passed; a download's last mark (the end of
    // the file) is left to the closing report.
    void Advance(int64_t bytes) {
        const int64_t before = moved;
        moved += bytes;
        // Starts at the first mark after the old count. Going from 200 to 400 bytes reports 256
        // and stops before 512; starting from exactly 256, the next mark is 512, so no mark is
        // reported twice.
        for (int64_t mark = (before / kChunk + 1) * kChunk; mark <= moved; mark += kChunk) {
            if (!upload && mark >= size) break;
            owner->progress_ ? owner->progress_(mark, size) : void();
            if (owner->control_) owner->control_->ReportProgress(mark, size);
        }
    }
    // Reports the moved bytes as the total too, so the progress ends full even when a text
    // transfer moved a different count than the size known beforehand. Call it only once the
    // transfer has succeeded.
    void Finish() {
        if (owner->progress_) owner->progress_(moved, moved);
        if (owner->control_) owner->control_->ReportProgress(moved, moved);
    }
};

namespace {

// Feeds the upload from the local file. Returning 0 tells libcurl that the file has ended, so a
// read that got nothing without reaching the end must abort, or a part would pass for the whole.
size_t ReadForUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* state = static_cast<FtpTransferState*>(user);
    if (state->Stopping()) return CURL_READFUNC_ABORT;
    // One 256-byte piece a call, as the progress reports count them.
    const size_t want = std::min<size_t>(size * count, kChunk);
    state->in->read(buffer, static_cast<std::streamsize>(want));
    const size_t got = static_cast<size_t>(state->in->gcount());
    if (got == 0 && !state->in->eof()) return CURL_READFUNC_ABORT;
    if (got > 0) state->Advance(static_cast<int64_t>(got));
    return got;
}

// Writes one received piece to the local file, adding carriage returns in text mode. Any return
// other than the full byte count makes libcurl end the transfer, which is how a stop or a failed
// write gets out. Progress counts the bytes received, not the carriage returns added.
size_t WriteDownloaded(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<FtpTransferState*>(user);
    const size_t bytes = size * count;
    if (state->Stopping()) return 0;
    const std::string_view piece(data, bytes);
    FileResult written = state->text ? state->out->Write(InsertCarriageReturns(piece, state->lastByte))
                                     : state->out->Write(piece);
    if (!written) {
        state->writeFailed = true;
        state->writeError = written.Message;
        return 0;
    }
    state->Advance(static_cast<int64_t>(bytes));
    return bytes;
}

// libcurl calls this regularly, even while no data moves, so a stop also works during connecting
// and waiting. A non-zero return aborts the request; a null control means that nothing can stop
// it.
int CheckStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* control = static_cast<TaskControl*>(user);
    return control && control->StopRequested() ? 1 : 0;
}

// Owns a libcurl string list. libcurl keeps only the pointer, so the object must live until the
// request that uses it has finished.
struct SList {
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void Add(const std::string& text) { list = curl_slist_append(list, text.c_str()); }
};

// The reply text of the last command the server answered with an error.
std::string LastErrorReply(const std::string& replies) {
    std::string last;
    size_t at = 0;
    while (at < replies.size()) {
        size_t end = replies.find('\n', at);
        if (end == std::string::npos) end = replies.size();
        std::string line = replies.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // FTP error codes begin with 4 or 5. From "250 OK" followed by "550 No such file" the
        // second line is kept; a later error replaces an earlier one.
        if (line.size() >= 3 && (line[0] == '4' || line[0] == '5') &&
            std::isdigit(static_cast<unsigned char>(line[1])))
            last = line;
        at = end + 1;
    }
    return last;
}

} // namespace

cFTP::cFTP() : session_(std::make_unique<Session>()) {
    GlobalInit();
    session_->curl = curl_easy_init();
    if (!session_->curl) Fail("Error Connecting To Server", "libcurl could not start a session");
}

cFTP::~cFTP() {
    if (session_->curl) curl_easy_cleanup(session_->curl);
}

// Returns false so that callers can write "return Fail(...)". It also sets the program-wide error
// flag, not just this object's texts.
bool cFTP::Fail(const std::string& message, const std::string& detail) {
    lastError_ = message;
    lastDetail_ = detail;
    Errors().ErrorFlag = -1;
    return false;
}

// Quotes the text only up to its first break, which keeps the message on one line: "a", a line
// feed and "b" are shown as "a...".
bool cFTP::Refuse(const std::string& message, std::string_view text) {
    return Fail(message, "\"" +
                             std::string(text.substr(0, text.find_first_of(std::string_view("\r\n\0", 3)))) +
                             "...\" holds a line break: refused");
}

// A name starting with "/" stands by itself; others start from current_. With current_ at "/site",
// "../x" becomes "/x".
std::string cFTP::ResolvePath(const std::string& name) const {
    if (!name.empty() && name.front() == '/') return NormalPath(name);
    return NormalPath(current_ + "/" + name);
}

std::string cFTP::UrlFor(const std::string& absolutePath, bool folder) const {
    std::string url = "ftp://" + host_ + ":" + std::to_string(port_) + "/";
    // "%2F" makes the path absolute rather than one from the login folder.
    std::string path = absolutePath == "/" ? "" : absolutePath.substr(1);
    url += "%2F" + PercentEncode(path);
    if (folder && !path.empty()) url += "/";
    return url;
}

namespace {

// Common setup for each request. The reset drops the options of the previous request but keeps the
// open connection, so the login is reused. Callers must set their own options after this call, and
// replies and control must stay alive until the request ends.
void PrepareHandle(CURL* curl, const FtpConnectOptions& options, const std::string& user,
                   const std::string& password, std::string* replies, TaskControl* control) {
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    // Keeps libcurl from using signals for time-outs, which is needed when requests run on worker
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.ConnectTimeoutSeconds);
    // Together with the next option: less than 1 byte a second for StallSeconds counts as a stall
    // and ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.StallSeconds);
    // libcurl then sends full paths and doesn't change folder on the server, which fits the
    // absolute paths built by ResolvePath.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_FTP_RESPONSE_TIMEOUT, options.StallSeconds);
    // Active mode: the server connects back, and "-" lets libcurl choose the local address to
    // offer.
    if (!options.Passive) curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    // Required fails if TLS can't be set up, Off doesn't ask for it, and the remaining choice
    // tries it and goes on without it if the server declines.
    const long tls = options.Tls == FtpTls::Required ? CURLUSESSL_ALL
                     : options.Tls == FtpTls::Off    ? CURLUSESSL_NONE
                                                     : CURLUSESSL_TRY;
    curl_easy_setopt(curl, CURLOPT_USE_SSL, tls);
    curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ExtraCertificates.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.ExtraCertificates.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectText);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, replies);
    // The progress callback is off by default; without this line CheckStop would not be called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckStop);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, control);
    // Requests without a body would otherwise print what they get.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
}

// Prefers libcurl's detailed message to the general text for the code, then adds the server's own
// last error reply unless the message already contains it.
std::string CurlDetail(CURLcode code, const char* errorBuffer, const std::string& replies) {
    std::string detail = errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(code);
    const std::string reply = LastErrorReply(replies);
    if (!reply.empty() && detail.find(reply) == std::string::npos) detail += " (server: " + reply + ")";
    if (code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_READ_ERROR || code == CURLE_WRITE_ERROR)
        if (detail.find("stop") == std::string::npos) detail += " [stopped]";
    return detail;
}

} // namespace

// Sends the commands in order over the control connection, with no file transfer; libcurl stops at
// the first one the server refuses. An empty list only connects and logs in, which is how
// OpenConnection tests the login. It doesn't call Fail, so callers word the error themselves, and
// it overwrites session_->replies.
bool cFTP::Quote(const std::vector<std::string>& commands, std::string* reply, std::string* detail) {
    CURL* curl = session_->curl;
    if (!curl) return false;
    session_->replies.clear();
    PrepareHandle(curl, options_, user_, password_, &session_->replies, control_);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    const std::string url = "ftp://" + host_ + ":" + std::to_string(port_) + "/";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    SList list;
    for (const auto& command : commands)
        list.Add(command);
    if (list.list) curl_easy_setopt(curl, CURLOPT_QUOTE, list.list);
    const CURLcode code = curl_easy_perform(curl);
    // The list is freed when this method returns, so the handle must not keep its pointer.
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    if (reply) *reply = session_->replies;
    if (code != CURLE_OK) {
        if (detail) *detail = CurlDetail(code, errorBuffer, session_->replies);
        return false;
    }
    return true;
}

// Drops any earlier connection, takes host and port out of the given address and tries a login.
// The members are set before Quote because Quote reads them, and host, user and password are
// cleared again if it fails.
bool cFTP::OpenConnection(const std::string& server, const std::string& user, const std::string& password) {
    CloseConnection();
    if (!session_->curl) return Fail("Error Connecting To Server", "libcurl could not start a session");
    for (const std::string* text : {&server, &user, &password})
        if (HoldsLineBreak(*text)) return Refuse("Error Connecting To Server", *text);
    std::string host = Trim(server);
    // A pasted address: "ftp://host/" is the host.
    if (const size_t scheme = host.find("://"); scheme != std::string::npos) host = host.substr(scheme + 3);
    if (const size_t slash = host.find('/'); slash != std::string::npos) host.resize(slash);
    int port = 21;
    if (const size_t colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
    }
    if (host.empty() || port <= 0 || port > 65535)
        return Fail("Error Connecting To Server", "no server name, or a port out of range");
    host_ = host;
    port_ = port;
    user_ = user;
    password_ = password;
    std::string replies, detail;
    if (!Quote({}, &replies, &detail)) {
        host_.clear();
        user_.clear();
        password_.clear();
        return Fail("Error Connecting To Server", detail);
    }
    char* entry = nullptr;
    // The folder the server reported at login becomes the starting point for relative names.
    // libcurl owns the string, so it is copied at once through NormalPath.
    curl_easy_getinfo(session_->curl, CURLINFO_FTP_ENTRY_PATH, &entry);
    current_ = NormalPath(entry ? entry : "/");
    // 234 is the server's yes to the request for TLS, in its one-line or multi-line form.
    usedTls_ = replies.find("234 ") != std::string::npos || replies.find("234-") != std::string::npos;
    connected_ = true;
    return true;
}

void cFTP::CloseConnection() {
    if (connected_ && session_->curl) {
        // Dropping the handle's connections logs out (QUIT).
        curl_easy_cleanup(session_->curl);
        // A fresh handle lets the object connect again. It can be null, which OpenConnection
        // checks after calling this method.
        session_->curl = curl_easy_init();
    }
    connected_ = false;
}

// Sends the command just as given, with no path resolving. A folder change sent this way leaves
// current_ as it was; use SetFTPDirectory for that.
bool cFTP::SendFTPCommand(const std::string& command) {
    const std::string message = "Error Sending Command: " + command;
    if (HoldsLineBreak(command)) return Refuse(message, command);
    if (!connected_) return Fail(message, "not connected");
    std::string detail;
    if (!Quote({command}, nullptr, &detail)) return Fail(message, detail);
    return true;
}

// Answers from current_ without asking the server. An empty result means not connected, since a
// known folder is at least "/".
std::string cFTP::GetFTPDirectory() {
    if (!connected_) {
        Fail("Error Reading Directory", "not connected");
        return {};
    }
    return current_;
}

// The CWD only checks that the server accepts the folder; later requests carry absolute paths
// built from current_. That is why current_ changes only after success.
bool cFTP::SetFTPDirectory(const std::string& folder) {
    if (HoldsLineBreak(folder)) return Refuse("Error Reading Directory", folder);
    if (!connected_) return Fail("Error Reading Directory", "not connected");
    const std::string target = ResolvePath(Trim(folder));
    std::string detail;
    if (!Quote({"CWD " + target}, nullptr, &detail)) return Fail("Error Reading Directory", detail);
    current_ = target;
    return true;
}

// The name is resolved here, so with current_ at "/site", "img" is sent as "MKD /site/img".
bool cFTP::CreateFTPDirectory(const std::string& folder) {
    if (HoldsLineBreak(folder)) return Refuse("Error Creating Folder", folder);
    if (!connected_) return Fail("Error Creating Folder", "not connected");
    std::string detail;
    if (!Quote({"MKD " + ResolvePath(Trim(folder))}, nullptr, &detail))
        return Fail("Error Creating Folder", detail);
    return true;
}

bool cFTP::RemoveFTPDirectory(const std::string& folder) {
    if (HoldsLineBreak(folder)) return Refuse("Error Deleting Folder", folder);
    if (!connected_) return Fail("Error Deleting Folder", "not connected");
    std::string detail;
    if (!Quote({"RMD " + ResolvePath(Trim(folder))}, nullptr, &detail))
        return Fail("Error Deleting Folder", detail);
    return true;
}

bool cFTP::DeleteFTPFile(const std::string& remote) {
    if (HoldsLineBreak(remote)) return Refuse("Error Deleting File", remote);
    if (!connected_) return Fail("Error Deleting File", "not connected");
    std::string detail;
    if (!Quote({"DELE " + ResolvePath(Trim(remote))}, nullptr, &detail))
        return Fail("Error Deleting File", detail);
    return true;
}

// Both commands go in one Quote because RNTO must directly follow RNFR. The new name is resolved
// from current_, not from the old file's folder: in "/a", renaming "sub/x" to "y" moves it to
// "/a/y".
bool cFTP::RenameFTPFile(const std::string& existing, const std::string& newName) {
    if (HoldsLineBreak(existing)) return Refuse("Error Renaming File", existing);
    if (HoldsLineBreak(newName)) return Refuse("Error Renaming File", newName);
    if (!connected_) return Fail("Error Renaming File", "not connected");
    std::string detail;
    if (!Quote({"RNFR " + ResolvePath(Trim(existing)), "RNTO " + ResolvePath(Trim(newName))}, nullptr,
               &detail))
        return Fail("Error Renaming File", detail);
    return true;
}

// Returns the size, -1 if the server has no such file or denies access to it, or -2 for other
// failures. Only -2 records an error, so a caller can ask whether a file exists without raising
// one. NOBODY makes libcurl ask for the size without fetching the data.
int64_t cFTP::GetFTPFileSize(const std::string& remote) {
    if (HoldsLineBreak(remote)) {
        Refuse("Error Reading Directory", remote);
        return -2;
    }
    if (!connected_) {
        Fail("Error Reading Directory", "not connected");
        return -2;
    }
    CURL* curl = session_->curl;
    session_->replies.clear();
    PrepareHandle(curl, options_, user_, password_, &session_->replies, control_);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    const std::string url = UrlFor(ResolvePath(Trim(remote)), false);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_REMOTE_FILE_NOT_FOUND || code == CURLE_REMOTE_ACCESS_DENIED) return -1;
    curl_off_t length = -1;
    if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A request that succeeds without the server giving a size also counts as a failure, as 0
    // would wrongly mean an empty file.
    if (code != CURLE_OK || length < 0) {
        Fail("Error Reading Directory", CurlDetail(code, errorBuffer, session_->replies));
        return -2;
    }
    return static_cast<int64_t>(length);
}

// Refills and returns the member directory_, so the reference shows the new content after the next
// call. An empty list can mean an empty folder, no match or a failure; the recorded error tells
// which. The filter is applied here, not by the server.
const cDirList& cFTP::GetDirectoryListing(const std::string& filter) {
    directory_.Clear();
    if (HoldsLineBreak(filter)) {
        Refuse("Error Reading Directory", filter);
        return directory_;
    }
    if (!connected_) {
        Fail("Error Reading Directory", "not connected");
        return directory_;
    }
    CURL* curl = session_->curl;
    listingCut_ = false;
    ListingText read;
    std::string& listing = read.text;
    bool timedOut = false;
    // Runs one listing command with a fresh setup. Text and cut flag are reset, so nothing from a
    // failed MLSD reaches the LIST attempt.
    auto list = [&](const char* command, std::string& detail) {
        listing.clear();
        read.cut = false;
        session_->replies.clear();
        PrepareHandle(curl, options_, user_, password_, &session_->replies, control_);
        char errorBuffer[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        const std::string url = UrlFor(current_, true);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectListing);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &read);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, options_.ListingSeconds);
        const auto start = std::chrono::steady_clock::now();
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
        // CollectListing's stop makes libcurl report an error, but the entries read so far are
        // usable, so this counts as success.
        if (read.cut) return true;
        // A time-out at the listing's limit (not a stall or an unanswered
        // command): curl keeps its own clock, which may call it a little
        // before ours has run the whole limit.
        if (code == CURLE_OPERATION_TIMEDOUT &&
            std::chrono::steady_clock::now() - start >=
                std::chrono::seconds(options_.ListingSeconds) - std::chrono::milliseconds(500)) {
            timedOut = true;
            detail = "the listing took longer than " + std::to_string(options_.ListingSeconds) +
                     " s in all and was given up";
        } else if (code != CURLE_OK) {
            detail = CurlDetail(code, errorBuffer, session_->replies);
        }
        return code == CURLE_OK;
    };
    std::string detail;
    // Also chooses the parser below: MLSD lines and "ls" lines have different formats.
    bool machine = list("MLSD", detail);
    // A server that trickled one listing would trickle the other as long.
    if (!machine && (timedOut || !list("LIST", detail))) {
        Fail("Error Reading Directory", detail);
        return directory_;
    }
    if (read.cut) {
        // The line the cut fell in is not whole.
        const size_t lastLine = listing.rfind('\n');
        listing.resize(lastLine == std::string::npos ? 0 : lastLine + 1);
        listingCut_ = true;
        // Set directly and not through Fail, so the error flag stays untouched: the shortened
        // listing is still a result, with a note about the cut.
        lastError_ = "Directory Listing Cut";
        lastDetail_ = "the server sent more than " + std::to_string(kMaxListingBytes / (1024 * 1024)) +
                      " MiB of listing; only the entries before the cut are shown";
    }
    // "*.*" is taken to mean all files; fnmatch would otherwise demand a dot and leave out names
    // such as "README".
    const std::string pattern = Trim(filter).empty() || filter == "*.*" ? "*" : Trim(filter);
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        cDirItem item;
        if (!(machine ? ParseMlsdLine(line, item) : ParseListLine(line, item))) continue;
        // A name that could not be asked for again is no entry.
        if (item.FileName.empty() || HoldsLineBreak(item.FileName) ||
            item.FileName.find('/') != std::string::npos)
            continue;
        // With FNM_PERIOD a leading dot must be asked for, so "*" leaves out ".htaccess" and ".*"
        // shows it. The comparison lets a name with pattern signs find itself: "a[1].txt" as a
        // pattern matches only "a1.txt".
        if (fnmatch(pattern.c_str(), item.FileName.c_str(), FNM_PERIOD) != 0 && pattern != item.FileName)
            continue;
        directory_.Add(std::move(item));
    }
    return directory_;
}

// Uploads to a temporary name beside the target and renames it when the data has arrived. Both
// arguments are trimmed in place, so the caller's strings change. An empty name returns false
// without recording an error.
bool cFTP::FTPUploadFile(std::string& local, std::string& remote) {
    local = Trim(local);
    remote = Trim(remote);
    if (local.empty() || remote.empty()) return false;
    const std::string message = "Error Writing File To Server";
    if (HoldsLineBreak(remote)) return Refuse(message, remote);
    if (!connected_) return Fail(message, "not connected");
    // Opened once: a named pipe or a device is refused before anything
    // waits on it, and the size is the opened file's.
    RegularFileStream in(local);
    if (!in)
        return Fail(message,
                    in.SystemError() != 0 ? "cannot read the local file " + local : in.Opened().Message);
    const auto size = static_cast<int64_t>(in.Size());

    const std::string target = ResolvePath(remote);
    // The target always begins with "/", so a slash is found. For "/x.htm" the folder is empty and
    // the temporary name still starts at the root. Its leading dot also keeps it out of a "*"
    // listing.
    const size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash);
    const std::string name = target.substr(slash + 1);
    // The old server copy stays until the new one is whole.
    const std::string temporary = (folder.empty() ? "" : folder) + "/." + name + ".orvalis-part";

    FtpTransferState state;
    state.owner = this;
    state.size = size;
    state.upload = true;
    state.in = &in;

    CURL* curl = session_->curl;
    session_->replies.clear();
    PrepareHandle(curl, options_, user_, password_, &session_->replies, control_);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    const std::string url = UrlFor(temporary, false);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadForUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &state);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, type_ == FtpTransferType::Ascii ? 1L : 0L);
    // libcurl runs these commands only after the data has been sent successfully, so a broken
    // upload never replaces the target.
    SList rename;
    rename.Add("RNFR " + temporary);
    rename.Add("RNTO " + target);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, rename.list);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    // Copied because the clean-up Quote below clears the session's replies.
    const std::string replies = session_->replies;
    // A refused command after all bytes were sent points to the rename, not the data. The uploaded
    // part is then still on the server, so only the rename is repeated, after deleting the target.
    if (code == CURLE_QUOTE_ERROR && state.moved == size) {
        // Some servers will not rename over an existing file.
        std::string detail;
        if (Quote({"DELE " + target, "RNFR " + temporary, "RNTO " + target}, nullptr, &detail)) {
            state.Finish();
            return true;
        }
        Quote({"DELE " + temporary});
        return Fail(message, detail);
    }
    if (code != CURLE_OK) {
        const std::string detail = StopRequested() ? "stopped" : CurlDetail(code, errorBuffer, replies);
        Quote({"DELE " + temporary}); // best effort: the part file is of no use
        return Fail(message, detail);
    }
    state.Finish();
    return true;
}

// Fetches the file through a SafeFileWriter and commits it only after the checks below. Both names
// are trimmed in place. The size is asked for first, so a missing or empty server file ends the
// call before the local file is opened.
bool cFTP::FTPDownloadFile(std::string& local, std::string& remote) {
    local = Trim(local);
    remote = Trim(remote);
    if (local.empty() || remote.empty()) return false;
    const std::string message = "Error Downloading File From Server";
    if (HoldsLineBreak(remote)) return Refuse(message, remote);
    // Also stands in for the connection check: when not connected it returns -2 and leaves the
    // reason in lastDetail_, which the message below uses.
    const int64_t size = GetFTPFileSize(remote);
    if (size < 1)
        return Fail("No Updates Available - File Not Found", size == 0    ? "the server file is empty"
                                                             : size == -1 ? "no such file"
                                                                          : lastDetail_);

    SafeFileWriter out;
    if (FileResult opened = out.Open(local); !opened) return Fail(message, opened.Message);
    FtpTransferState state;
    state.owner = this;
    state.size = size;
    state.out = &out;
    // Separate from type_: this adds carriage returns on the local side, while type_ sets the mode
    // in which the server sends.
    state.text = textFile_;

    CURL* curl = session_->curl;
    session_->replies.clear();
    PrepareHandle(curl, options_, user_, password_, &session_->replies, control_);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    const std::string url = UrlFor(ResolvePath(remote), false);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteDownloaded);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, type_ == FtpTransferType::Ascii ? 1L : 0L);
    const CURLcode code = curl_easy_perform(curl);
    // A local write error comes first in the detail because libcurl would only report that its
    // callback failed.
    if (code != CURLE_OK || state.writeFailed) {
        out.Abort();
        const std::string detail = state.writeFailed ? state.writeError
                                   : StopRequested() ? "stopped"
                                                     : CurlDetail(code, errorBuffer, session_->replies);
        return Fail(message, detail);
    }
    // A connection cut between data blocks can look like a clean end.
    curl_off_t received = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
    // Checked for binary only, since a text transfer may change line ends and so the byte count.
    // It uses libcurl's count of the bytes received.
    if (type_ == FtpTransferType::Binary && received != size) {
        out.Abort();
        return Fail(message,
                    "received " + std::to_string(received) + " of " + std::to_string(size) + " bytes");
    }
    // The closing report comes after the commit, so progress isn't shown as complete for a file
    // that could not be put in place.
    if (FileResult committed = out.Commit(); !committed) return Fail(message, committed.Message);
    state.Finish();
    return true;
}
