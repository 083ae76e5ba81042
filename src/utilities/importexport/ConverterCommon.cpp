/*
 * Takes the settings a conversion runs with, builds the outcome it hands back, turns values and
 * numbers into text, counts characters lost to the code page, and manages an import's work files.
 * Losses flow from CharacterLosses through CharacterLossNotes and VariableNotes into
 * AddReportNotes, which writes the report file. Work files rest on state shared between processes:
 * ImportWorkFiles holds shared locks and records device and inode numbers in a list, and a later
 * import's first Make sweeps away listed files whose locks are gone. That scheme depends on order:
 * lock before marking or recording, and remove files before their list.
 */
#include "utilities/importexport/ConverterCommon.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"

// Copies the program's values into a struct of the conversion's own, so a worker thread need not
// go back to the shared settings. Encoding is not set here and keeps its Windows-1252 default
// until a caller changes it.
ConverterSettings ConverterSettingsFromProgram() {
    const SettingsValues& s = Settings();
    ConverterSettings c;
    c.ProjectPath = s.ProjectPath;
    c.UserStem = Startup().UserStem;
    c.QuoteAlphaFields = s.QuoteAlphaFields;
    c.ExportLabeling = s.ExportLabeling;
    c.ImportNameLength = s.ImportNameLength;
    c.CardSize = s.CardSize;
    c.FixExcelData = s.FixExcelData;
    c.InternetExtension = s.InternetExtension;
    c.StartEmailHeader = s.StartEmailHeader;
    c.EndEmailHeader = s.EndEmailHeader;
    c.StartEmailField = s.StartEmailField;
    c.EndEmailField = s.EndEmailField;
    c.EmailPrefix = s.EmailPrefix;
    c.EmailVarName = s.EmailVarName;
    c.EmailDateField = s.EmailDateField;
    c.EmailBodyStart = s.EmailBodyStart;
    c.IPAddressVarName = s.IPAddressVarName;
    c.RespondentIDVarName = s.RespondentIDVarName;
    c.TodayVarName = s.TodayVarName;
    c.IgnoreMissingFields = s.IgnoreMissingFields;
    c.HTML_CGISubstitutionType = s.HTML_CGISubstitutionType;
    return c;
}

ConverterOutcome Succeeded(std::string title, std::string message) {
    ConverterOutcome o;
    o.ErrorFlag = 0;
    o.Style = kStyleInformation;
    o.Title = std::move(title);
    o.Message = std::move(message);
    return o;
}

// The nonzero ErrorFlag also makes AddReportNotes leave the outcome as it is.
ConverterOutcome Failed(std::string title, std::string message) {
    ConverterOutcome o;
    o.ErrorFlag = -1;
    o.Style = kStyleError;
    o.Title = std::move(title);
    o.Message = std::move(message);
    return o;
}

std::string CompleteName(std::string_view name, std::string_view projectPath) {
    return ResolvePath(name, projectPath);
}

namespace {

// An empty text counts as blank too.
bool IsBlankText(std::string_view text) {
    for (char c : text)
        if (c != ' ') return false;
    return true;
}

} // namespace

// Walks the entries "code=label", each ended by "^^", and stops at the first match. With
// "1=Yes;x^^2=No^^" and the value "1", the entry "1=Yes;x" matches and the value becomes "Yes".
void ChangeToText(const CodebookTables& codebook, int variable, std::string& value) {
    // Variables are numbered from 1; an index outside the tables leaves the value unchanged.
    if (variable < 1 || variable >= kCodebookTableSize) return;
    const std::string& labels = codebook.VarResponses[variable];
    const bool numeric = !codebook.VarFormats[variable].empty() && codebook.VarFormats[variable][0] == 'N';
    size_t pos = 0;
    while (pos < labels.size()) {
        const size_t marker = labels.find("^^", pos);
        // Text after the last "^^" is not an entry and is never compared.
        if (marker == std::string::npos) return;
        const std::string entry = Trim(std::string_view(labels).substr(pos, marker - pos));
        pos = marker + 2;
        const size_t equals = entry.find('=');
        // An entry without "=", or with nothing after it, gives no label. Going on to the next
        // lets a later entry with the same code still match.
        if (equals == std::string::npos || equals + 1 >= entry.size()) continue;
        const std::string code = Trim(std::string_view(entry).substr(0, equals));
        bool match = false;
        // Codes of other formats are compared as text. The code is trimmed but the value is not,
        // so a value padded with blanks does not match.
        if (!numeric) {
            match = code == value;
        } else if (code.empty()) {
            // In a numeric variable an entry with no code before "=" labels the blank value.
            match = IsBlankText(value);
        } else if (Val(code) != 0) {
            // Compared as numbers, so "01" takes the label of code 1.
            match = Val(value) == Val(code);
        } else {
            // Code 0: only a value that is a number and reads as 0, so that
            // letters in a numeric field are not shown as a valid answer.
            match = !IsBlankText(value) && IsNotNumeric(value) == 0 && Val(value) == 0;
        }
        if (!match) continue;
        std::string label = entry.substr(equals + 1);
        // Only the part before the first ";" is the label; what follows in the entry is dropped.
        const size_t semicolon = label.find(';');
        if (semicolon != std::string::npos) label.resize(semicolon);
        value = Trim(label);
        return;
    }
}

// Tests characters, not form: "1.2.3" and a lone "-" also give 0. Use CanonicalDecimal where the
// text must be one well-formed number.
int IsNotNumeric(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    for (size_t i = b; i < e; ++i) {
        const char c = text[i];
        if (IsDigit(c) || c == '.') continue;
        // A sign counts only as the first character after the blanks, so "-5" gives 0 and "5-"
        // gives 1.
        if (i == b && (c == '+' || c == '-')) continue;
        return 1;
    }
    return 0;
}

// The index is not checked here: the caller must pass a variable inside the codebook tables.
std::string HeaderText(const CodebookTables& codebook, int variable, int16_t exportLabeling) {
    const std::string& name = codebook.VarNames[variable];
    const std::string& label = codebook.VarQuestions[variable];
    if (exportLabeling != 0) return label.empty() ? name : label;
    return name.empty() ? label : name;
}

std::string DecimalText(double value, int significantDigits) {
    if (!std::isfinite(value)) return {};
    // The digits and the exponent of the scientific form, then the point put
    // in its place.
    char buffer[64];
    size_t length = 0;
    {
        // Without a precision, to_chars writes the fewest digits that read back as the same
        // double, as in "1.25e+01" for 12.5.
        const std::to_chars_result r =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        length = static_cast<size_t>(r.ptr - buffer);
    }
    // The fewest digits that read back as the value, unless they are more
    // than asked for (a value held below a double's full precision, 5e-324,
    // keeps its own digits, not those of its binary form).
    size_t shortest = 0;
    for (size_t i = 0; i < length && buffer[i] != 'e'; ++i)
        if (IsDigit(buffer[i])) ++shortest;
    // With 15 digits asked for, 0.1 + 0.2 has 17 shortest digits, so it is written again as
    // "3.00000000000000e-01" and ends as ".3". A limit of 0 or less keeps the shortest form.
    if (significantDigits > 0 && shortest > static_cast<size_t>(significantDigits)) {
        // The precision of %e counts the digits after the point, hence one less than the
        // significant digits. The cap of 17 also keeps the text well inside the buffer.
        const int n =
            std::snprintf(buffer, sizeof buffer, "%.*e", std::min(significantDigits, 17) - 1, value);
        length = n > 0 ? static_cast<size_t>(n) : 0;
    }
    const std::string_view text(buffer, length);
    const size_t e = text.find('e');
    if (e == std::string_view::npos) return {};
    const bool negative = !text.empty() && text[0] == '-';
    std::string digits;
    // Picks out digits alone, so it does not matter which decimal point the locale made snprintf
    // write.
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (IsDigit(text[i])) digits.push_back(text[i]);
    int exponent = 0;
    // from_chars does not accept a leading "+", so it is stepped over; a "-" is left for it to
    // read.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    // Zero has lost its only digits by now. Returning before the sign is used makes -0.0 come out
    // as "0".
    if (digits.empty()) return "0";
    const int before = exponent + 1; // digits before the point
    std::string out = negative ? "-" : "";
    // Three cases by where the point falls. 0.025 has digits "25" and before = -1, giving ".025";
    // 1250 has "125" and 4, giving "1250"; 12.5 has "125" and 2, giving "12.5".
    if (before <= 0) {
        out += '.';
        out.append(static_cast<size_t>(-before), '0');
        out += digits;
    } else if (static_cast<size_t>(before) >= digits.size()) {
        out += digits;
        out.append(static_cast<size_t>(before) - digits.size(), '0');
    } else {
        out.append(digits, 0, static_cast<size_t>(before));
        out += '.';
        out.append(digits, static_cast<size_t>(before));
    }
    return out;
}

// Works on the text alone and never goes through a double, so long numbers keep every digit that
// counts.
std::string CanonicalDecimal(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    // Without a point, find gives npos and the whole text is taken as the integer part.
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Nothing but a sign, a point or blanks is no number. This must be tested before zeros are
    // stripped, since afterwards "0" would look the same.
    if (whole.empty() && fraction.empty()) return {};
    // A second point ends up in the fraction and fails here, so "1.2.3" gives an empty text.
    for (const std::string_view part : {whole, fraction})
        for (const char c : part)
            if (!IsDigit(c)) return {};
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    // Only zeros were there; the sign is dropped with them.
    if (whole.empty() && fraction.empty()) return "0";
    std::string out = negative ? "-" : "";
    out += whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

namespace {

// Counts one value of a kind: its characters, the values, the least record.
void CountInto(int64_t& characters, int64_t& values, int64_t& first, int64_t record, size_t n) {
    // A value that lost nothing of this kind must not raise the count of values or become the
    // first record.
    if (n == 0) return;
    // Records may come out of order (a workbook's rows): the first is the least.
    if (values++ == 0 || record < first) first = record;
    characters += static_cast<int64_t>(n);
}

} // namespace

// For values whose references were all kept. It never touches the questioned counts, which come
// from AddFitted.
void CharacterLosses::Add(int64_t record, const Cp1252Changes& changes) {
    CountInto(referenced, referencedValues, referencedFirst, record, changes.referenced);
    AddMalformed(record, changes);
}

void CharacterLosses::AddMalformed(int64_t record, const Cp1252Changes& changes) {
    CountInto(malformed, malformedValues, malformedFirst, record, changes.malformed);
}

// One value can count under both kinds, when some references fitted and others did not. Its
// malformed sequences go through AddMalformed; calling Add for the same value would count the
// references twice.
void CharacterLosses::AddFitted(int64_t record, size_t kept, size_t questionedNow) {
    CountInto(referenced, referencedValues, referencedFirst, record, kept);
    CountInto(questioned, questionedValues, questionedFirst, record, questionedNow);
}

namespace {

// Gives "1 value", but "0 values" and "3 values".
std::string Counted(int64_t n, const char* what) {
    return IntegerText(n) + " " + what + (n == 1 ? "" : "s");
}

std::string LackedCharacters(int64_t n) {
    return Counted(n, "character") + " that Windows-1252 lacks";
}

} // namespace

std::string KeptReferencesText(int64_t characters) {
    return LackedCharacters(characters) + ", kept as " +
           (characters == 1 ? "a character reference" : "character references") + " (&#N;)";
}

// Writes at most one note for each kind of loss, and each kind calls `where` with its own first
// record, so the notes of one variable may point to different records.
std::string CharacterLossNotes(const CharacterLosses& losses,
                               const std::function<std::string(int64_t)>& where) {
    const std::string end = std::string(CRLF) + std::string(CRLF);
    const auto values = [](int64_t n) { return "in " + Counted(n, "value") + " of this variable, "; };
    std::string notes;
    if (losses.referenced != 0)
        notes += where(losses.referencedFirst) + KeptReferencesText(losses.referenced) + ", " +
                 values(losses.referencedValues) + "the first of them here." + end;
    if (losses.questioned != 0)
        notes += where(losses.questionedFirst) + LackedCharacters(losses.questioned) + ", written as ? as " +
                 (losses.questioned == 1 ? "its character reference" : "their character references") +
                 " did not fit the field, " + values(losses.questionedValues) + "the first of them here." +
                 end;
    if (losses.malformed != 0)
        notes += where(losses.malformedFirst) + Counted(losses.malformed, "byte sequence") +
                 " not read as UTF-8, written as ?, " + values(losses.malformedValues) +
                 "the first of them here." + end;
    return notes;
}

// The count goes on past the cap while the text stops growing; Text needs the full count.
void VariableNotes::Add(const std::string& notes) {
    if (notes.empty()) return;
    if (++variables_ <= kMaxVariableNotes) text_ += notes;
}

// With 1003 variables noted, the first 1000 are given and the closing line says "And 3 more
// variables like these."
std::string VariableNotes::Text() const {
    if (variables_ <= kMaxVariableNotes) return text_;
    return text_ + "And " + IntegerText(variables_ - kMaxVariableNotes) + " more variables like these." +
           std::string(CRLF) + std::string(CRLF);
}

// Does nothing for a failed outcome or empty notes. The closing sentence is added only when there
// was no report before, so that an outcome that already had one does not get it twice.
void AddReportNotes(ConverterOutcome& outcome, const std::string& notes, const std::string& projectPath) {
    if (notes.empty() || outcome.ErrorFlag != 0) return;
    if (outcome.Report.empty())
        outcome.Message +=
            std::string(CRLF) + std::string(CRLF) +
            "At least one error was encountered. A description has been saved in the clipboard.";
    outcome.Report = notes + outcome.Report;
    // The file is written from the joined text, replacing the report written earlier. If that
    // fails the path is empty, but the notes stay in Report.
    outcome.ReportPath = WriteReportFile(projectPath, outcome.Report);
}

std::string WriteReportFile(const std::string& projectPath, const std::string& report) {
    const std::string path = JoinPath(projectPath, "Report.Txt");
    if (!ReplaceFile(path, report + std::string(CRLF))) return {};
    return path;
}

namespace {

constexpr std::string_view kWorkFilePrefix = ".import-";
// Must equal the number of X's in MakeLocked's template, or the sweep would not recognize the
// names made there.
constexpr size_t kWorkFileUnique = 6;
// Each import lists the work files it makes in a list of its own, held
// locked while it runs: a leftover is a file such a list names (by its
// device and inode), never a file that only has a work file's name.
constexpr std::string_view kListPrefix = ".import-list-";
constexpr std::string_view kListMark = "Orvalis import work files\n";
// A list is read this far; an import makes far fewer files.
constexpr size_t kListLimit = size_t{1} << 20;

std::string InQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// The exact length and the letters-or-digits test keep the two kinds apart: a list's name also
// begins with the work file prefix, but is longer and has a "-" in the rest.
bool HasUniqueEnding(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kWorkFileUnique || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size()))
        if (!IsAsciiLetter(c) && !IsDigit(c)) return false;
    return true;
}

bool IsWorkFileName(std::string_view name) {
    return HasUniqueEnding(name, kWorkFilePrefix);
}

// Takes the lock that tells a running import's file from a leftover.
int HoldLocked(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting if the name
    // leads to a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Shared, so it can coexist with other holders yet makes OpenLeftover's exclusive lock fail.
    // It lasts as long as the descriptor stays open.
    if (fd >= 0) flock(fd, LOCK_SH | LOCK_NB);
    return fd;
}

// Opens `name` in `dir` when it is a regular file of the user's own that no
// running import holds, locked for its removal; -1 otherwise.
int OpenLeftover(int dir, const std::string& name, struct stat& st) {
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    // The exclusive lock is tried last and without waiting: it fails at once while an import holds
    // its shared lock. `st` is left filled for the caller to compare device and inode.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    ::close(fd);
    return -1;
}

using FileId = std::pair<uint64_t, uint64_t>; // device, inode

// The files an import's list names, when `fd` is such a list.
bool ReadWorkList(int fd, std::set<FileId>& made) {
    std::string text;
    const int err = ReadDescriptor(fd, text, kListLimit);
    // A list longer than the limit is still used for the part that was read; a file without the
    // mark is not taken for a list.
    if ((err != 0 && err != EFBIG) || !std::string_view(text).starts_with(kListMark)) return false;
    size_t at = kListMark.size();
    // Only lines ended by a newline count. A last line cut short, "12 345" of "12 3456", would
    // otherwise name a different file.
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        uint64_t device = 0, inode = 0;
        const char* first = text.data() + at;
        const char* last = text.data() + end;
        const auto d = std::from_chars(first, last, device);
        if (d.ec != std::errc() || d.ptr == last || *d.ptr != ' ') continue;
        const auto i = std::from_chars(d.ptr + 1, last, inode);
        if (i.ec == std::errc() && i.ptr == last) made.emplace(device, inode);
    }
    return true;
}

// Removes what earlier imports in `folder` left when they were ended without
// removing it (a program killed): the files their lists name, that no
// running import holds, and then the lists.
void RemoveLeftWorkFiles(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    // closedir closes the descriptor given to fdopendir, so it gets a duplicate; `dir` must stay
    // open for the openat and unlinkat calls below.
    const int listFd = ::dup(dir);
    DIR* list = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!list) {
        if (listFd >= 0) ::close(listFd);
        ::close(dir);
        return;
    }
    // The names are gathered first, so nothing is removed while the folder is being read.
    std::vector<std::string> left, lists;
    while (const dirent* entry = readdir(list)) {
        if (IsImportWorkFileName(entry->d_name)) left.emplace_back(entry->d_name);
        if (HasUniqueEnding(entry->d_name, kListPrefix)) lists.emplace_back(entry->d_name);
    }
    closedir(list);
    std::set<FileId> made;
    std::vector<std::pair<std::string, int>> ended; // lists of imports no longer running, held
    // Every ended import's list is read before any work file is judged, because a file may be
    // named by any of them.
    for (const std::string& name : lists) {
        struct stat st {};
        const int fd = OpenLeftover(dir, name, st);
        if (fd < 0) continue;
        if (ReadWorkList(fd, made))
            ended.emplace_back(name, fd);
        else
            ::close(fd);
    }
    for (const std::string& name : left) {
        struct stat st {};
        const int fd = OpenLeftover(dir, name, st);
        if (fd < 0) continue;
        // The name alone does not condemn a file: its device and inode must be in a list. The
        // check uses the opened file's numbers, taken while it is locked.
        if (made.contains({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}))
            unlinkat(dir, name.c_str(), 0);
        ::close(fd);
    }
    // The lists go last: if this sweep is itself cut short, they still name the remaining files
    // for the next one.
    for (const auto& [name, fd] : ended) {
        unlinkat(dir, name.c_str(), 0);
        ::close(fd);
    }
    ::close(dir);
}

// Makes a new empty file of `prefix` and six letters or digits in `folder`,
// held by a shared lock; -1 with `err` set when it cannot. Another program's
// sweep may find a new file before it is locked: one whose name no longer
// leads to it is made again.
int MakeLocked(const std::string& folder, std::string_view prefix, std::string& path, int& err) {
    // Stays 0 when all three attempts lose their file to a sweep; Make then reports the failure
    // without a system reason.
    err = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Built anew for each attempt, since mkostemp overwrites the X's with the name it chose.
        path = JoinPath(folder, std::string(prefix) + "XXXXXX");
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) {
            err = errno;
            return -1;
        }
        flock(fd, LOCK_SH | LOCK_NB);
        struct stat held {
        }, named{};
        // Compares the file that is locked with the one the name leads to now. If a sweep removed
        // it before the lock was taken, they differ or the name is gone, and the descriptor is of
        // no use.
        if (fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    return -1;
}

} // namespace

bool IsImportWorkFileName(std::string_view name) {
    return IsWorkFileName(name) || IsWorkFileName(TemporaryNameStem(name));
}

std::string WorkFileFailure(const std::string& path, int error) {
    return "Cannot write " + InQuotes(path) + ": " + std::strerror(error);
}

// The files go while their locks are still held, and the list goes last, so an import killed
// partway through leaves a list that names the rest. Files taken with Hold are only unlocked, not
// removed under the path given there.
ImportWorkFiles::~ImportWorkFiles() {
    for (const std::string& p : paths_)
        std::remove(p.c_str());
    for (const int fd : locks_)
        ::close(fd);
    if (list_ >= 0) {
        std::remove(listPath_.c_str());
        ::close(list_);
    }
}

// Writes one line such as "2049 131", device then inode, in the form ReadWorkList reads back. The
// casts match those of the sweep's comparison.
void ImportWorkFiles::Record(int fd) {
    struct stat st {};
    if (list_ < 0 || fstat(fd, &st) != 0) return;
    const std::string line = std::to_string(static_cast<uint64_t>(st.st_dev)) + " " +
                             std::to_string(static_cast<uint64_t>(st.st_ino)) + "\n";
    // A line not written leaves its file to the user after a crash: never
    // the other way round.
    [[maybe_unused]] const ssize_t n = ::write(list_, line.data(), line.size());
}

// Sweeps once, makes the list once, then makes, records and keeps one locked file. The descriptor
// is kept only for its lock; the caller works through the returned path.
std::string ImportWorkFiles::Make(std::string* error) {
    const std::string folder = folder_.empty() ? "." : folder_;
    // Set before the sweep, so each object sweeps at most once, whatever comes of it.
    if (!swept_) {
        swept_ = true;
        RemoveLeftWorkFiles(folder);
    }
    const std::string cannot = "Cannot create a work file in the folder " + InQuotes(folder);
    const auto failed = [&](int err) {
        if (error) *error = err != 0 ? cannot + ": " + std::strerror(err) : cannot;
        return std::string();
    };
    int err = 0;
    if (list_ < 0) {
        // The list is marked once it is locked, so that no sweep takes it
        // for an ended import's list before.
        list_ = MakeLocked(folder, kListPrefix, listPath_, err);
        // list_ is still -1 here, so a later call tries again to make the list.
        if (list_ < 0) return failed(err);
        if (::write(list_, kListMark.data(), kListMark.size()) != static_cast<ssize_t>(kListMark.size()))
            return failed(errno);
    }
    std::string path;
    const int fd = MakeLocked(folder, kWorkFilePrefix, path, err);
    if (fd < 0) return failed(err);
    Record(fd);
    paths_.push_back(path);
    locks_.push_back(fd);
    return path;
}

// A path that cannot be opened is passed over without a report. The inode is recorded, not the
// name, so the entry still holds after the file is renamed to a work file's name.
void ImportWorkFiles::Hold(const std::string& path) {
    const int fd = HoldLocked(path);
    if (fd < 0) return;
    Record(fd);
    locks_.push_back(fd);
}

std::string WithExtension(const std::string& path, std::string_view extension) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash: "/a.b/data" has no extension and gets one added,
    // while "/a.b/data.csv" has ".csv" replaced.
    std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                           ? path.substr(0, dot)
                           : path;
    return stem + std::string(extension);
}
