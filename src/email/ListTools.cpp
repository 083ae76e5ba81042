/*
 * These are the tools that build, tidy and combine e-mail lists, and the merge of a list into a
 * study's data file. The tools read their list files whole, work on the lines in memory and write
 * near the end, so a stop request, tested before the writing, leaves the targets as they were.
 * Where lines or entries are sorted, a dummy sits at index 0, because the sort routines order
 * entries from 1 on and the first real entry can then be compared with an empty predecessor. The
 * merge also changes the program's codebook tables, and it commits backup, data and codebook
 * together. Outcomes come back as a ListToolResult: failure text, a stop, or a summary with an
 * optional report.
 */
#include "email/ListTools.h"

#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <unordered_map>

#include "base/FileCommit.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeCopy.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "email/ListFile.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/DataFileReader.h"

namespace {

constexpr std::string_view kRn = "\r\n";

// Only the message is filled in, so callers tell a failure from a success by `Ok`, which Success
// sets.
ListToolResult Failure(std::string message) {
    ListToolResult r;
    r.Message = std::move(message);
    return r;
}

ListToolResult Success(std::string summary, std::string title = "Operation Successful") {
    ListToolResult r;
    r.Ok = true;
    r.summary = std::move(summary);
    r.summaryTitle = std::move(title);
    return r;
}

// The tools return this before any target file is replaced, so a stopped run leaves the earlier
// output in place. A new stop test has to come before the write as well.
ListToolResult Stopped() {
    ListToolResult r;
    r.Stopped = true;
    r.Message = "Stopped.";
    return r;
}

// A tool's progress and stop test, every few thousand lines: the figures go
// to the request's control, and a stop request there ends the run.
class Pacer {
public:
    // A null control is allowed: Step and StopNow then answer false and Report does nothing, so a
    // tool can run without anyone watching.
    explicit Pacer(TaskControl* control) : control_(control) {}
    // True when the run is to stop.
    bool Step(int64_t done, int64_t total) {
        // Only multiples of 4096 get past this test, 0 included. A list of 3000 lines therefore
        // never asks about a stop between its lines counted from 1, which is why the tools also
        // call StopNow between their phases.
        if (control_ == nullptr || done % kEvery != 0) return false;
        control_->ReportProgress(done, total);
        return control_->StopRequested();
    }
    bool StopNow() const { return control_ != nullptr && control_->StopRequested(); }
    void Report(int64_t done, int64_t total) const {
        if (control_ != nullptr) control_->ReportProgress(done, total);
    }

private:
    static constexpr int64_t kEvery = 4096;
    TaskControl* control_;
};

std::string Count(int64_t n) {
    return IntegerText(n);
}

bool IsValidAddressChar(char c) {
    const char l = LowerCaseChar(c);
    return (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '-' || l == '_' || l == '.';
}

// Reads a list and splits off its header row.
bool ReadWithHeader(const std::string& path, bool headerRow, std::vector<std::string>& lines,
                    std::string& header, std::string& error) {
    // The header comes back empty when no header row was asked for or the file holds no lines.
    // Otherwise it is taken out of `lines`, so index 0 is the first record for the callers.
    if (!ReadListLines(path, lines, error)) return false;
    header.clear();
    if (headerRow && !lines.empty()) {
        header = lines.front();
        lines.erase(lines.begin());
    }
    return true;
}

// The fields of a list line for the merge: split at its own delimiter, quotes
// honoured; a line without a delimiter is one column.
std::vector<std::string> SplitListLine(std::string_view line) {
    // Each line is split by the delimiter found in that line, so a file may mix TAB and comma
    // lines. Trimming matters to the merge, which measures the columns to choose field widths.
    const char d = DetectDelimiter(line, 0);
    if (d == 0) return {Trim(line)};
    std::vector<std::string> columns = SplitFields(line, d);
    if (columns.size() > kMaxListFields) columns.resize(kMaxListFields);
    for (auto& c : columns)
        c = Trim(c);
    return columns;
}

// Accepts one optional sign, digits and at most one dot: "-3.5" and "5." pass, "1.2.3" and "1e5"
// do not.
bool LooksNumeric(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty()) return true; // a blank does not make a column text
    size_t i = 0;
    if (text[0] == '-' || text[0] == '+') ++i;
    bool digit = false, dot = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digit = true;
        else if (text[i] == '.' && !dot)
            dot = true;
        else
            return false;
    }
    // A sign or a dot alone, such as "-" or ".", has no digit and counts as text.
    return digit;
}

} // namespace

// --- Extract ----------------------------------------------------------------------

std::vector<std::string> RejectionLines(std::string_view filterText) {
    // Splits the filter box into one rejection text a line. Empty lines must not get through:
    // ExtractCandidates looks for each text inside the candidate, and an empty text is found in
    // every string, so one would reject all addresses.
    std::vector<std::string> out;
    std::string text = Trim(filterText);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(kRn, start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A box edited on Linux may hold bare line feeds.
        size_t lf;
        // Cuts the piece at each bare line feed and leaves what follows the last one in `piece`.
        // "a\n\nb" puts out "a", drops the empty part, and leaves "b" for the push after the loop.
        while ((lf = piece.find('\n')) != std::string::npos) {
            if (lf > 0) out.push_back(piece.substr(0, lf));
            piece.erase(0, lf + 1);
        }
        if (!piece.empty()) out.push_back(piece);
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return out;
}

std::vector<std::string> ExtractCandidates(std::string_view text, int digitLimit,
                                           const std::vector<std::string>& rejections) {
    std::vector<std::string> lowerRejections;
    for (const auto& r : rejections)
        lowerRejections.push_back(LowerCase(r));
    std::vector<std::string> out;
    size_t from = 0;
    // An "@" at the very start or end of the text gives a candidate that the
    // rules reject; the scan goes on past it instead of ending there.
    while (from < text.size()) {
        const size_t at = text.find('@', from);
        if (at == std::string_view::npos) break;
        size_t begin = at;
        while (begin > 0 && IsValidAddressChar(text[begin - 1]))
            --begin;
        size_t end = at + 1;
        while (end < text.size() && IsValidAddressChar(text[end]))
            ++end;
        const std::string candidate(text.substr(begin, end - begin));
        from = end;
        int digits = 0;
        for (char c : candidate)
            if (c >= '0' && c <= '9') ++digits;
        // Digits are counted on both sides of the "@". A candidate with exactly `digitLimit`
        // digits is still accepted.
        if (digits > digitLimit) continue;
        const std::string lower = LowerCase(candidate);
        bool rejected = false;
        for (const auto& r : lowerRejections)
            if (lower.find(r) != std::string::npos) rejected = true;
        if (rejected) continue;
        const size_t candidateAt = candidate.find('@');
        // Asks for something before the "@" and a dot somewhere after it: "@x.org" and
        // "ann@localhost" both fail here.
        if (candidateAt == 0 || candidate.find('.', candidateAt + 1) == std::string::npos) continue;
        out.push_back(candidate);
    }
    return out;
}

ListToolResult ExtractAddresses(const ExtractRequest& request) {
    // The empty entry 0 is what SortLines leaves alone, and it is the predecessor of entry 1 in
    // the duplicate test. Candidates are never empty, so the first one is always written.
    std::vector<std::string> lines{std::string()};
    for (auto& c :
         ExtractCandidates(request.text, request.digitLimit, RejectionLines(request.rejectionFilter)))
        lines.push_back(std::move(c));
    if (Pacer(request.control).StopNow()) return Stopped();
    SortLines(lines);
    if (Pacer(request.control).StopNow()) return Stopped();
    std::vector<std::string> out;
    // When appending, no header is added in the middle of the file. The file's present content is
    // not read here either, so duplicates are looked for among the new addresses only.
    if (!request.append && request.headerRow) out.push_back("Email");
    int64_t written = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == lines[i - 1]) continue;
        out.push_back(lines[i]);
        ++written;
    }
    std::string error;
    if (!WriteListLines(request.outputPath, out, request.append, error)) return Failure(error);
    return Success("There were " + Count(written) + " addresses added to the e-mail address file.");
}

// --- Clean --------------------------------------------------------------------------

ListToolResult CleanList(const CleanRequest& request, CleanCounts* counts) {
    std::vector<std::string> input;
    std::string header, error;
    if (!ReadListLines(request.inputPath, input, error)) return Failure(error);
    // The first line, header or not, decides the delimiter for the whole list. The same value has
    // to go to PurifyLineForList and to UndoReversal, or a line could not be turned back
    // correctly.
    const char delimiter = input.empty() ? 0 : DetectDelimiter(input.front(), 0);
    size_t first = 0;
    if (request.headerRow && !input.empty()) {
        header = input.front();
        first = 1;
    }
    const bool domain = request.order == CleanOrder::DomainName;
    std::vector<std::string> lines{std::string()};
    std::string invalid, duplicates;
    CleanCounts c;
    Pacer pacer(request.control);
    const auto total = static_cast<int64_t>(input.size());
    for (size_t i = first; i < input.size(); ++i) {
        if (pacer.Step(static_cast<int64_t>(i), total)) return Stopped();
        ++c.read;
        // A blank line has already been counted as read but is never kept, so it adds to the
        // summary's invalid figure without appearing in the report. With 10 lines, 1 blank and 2
        // unusable, the figure is 3 and the report lists 2.
        if (IsAllBlanks(input[i])) continue;
        bool skip = false;
        std::string cleaned = PurifyLineForList(input[i], delimiter, domain, skip);
        if (skip) {
            invalid += cleaned;
            invalid += kRn;
        } else {
            lines.push_back(std::move(cleaned));
        }
    }
    c.kept = static_cast<int64_t>(lines.size()) - 1;
    // Duplicates are found by comparing neighbours. With CleanOrder::None the input order stays,
    // so only repeats that stand directly after each other are dropped.
    if (request.order != CleanOrder::None) SortLines(lines);
    if (pacer.StopNow()) return Stopped();
    std::vector<std::string> out;
    if (!request.append && request.headerRow) out.push_back(header);
    for (size_t j = 1; j < lines.size(); ++j) {
        // Only the address part is compared, in any letter case. Of two neighbouring lines with
        // one address the first is kept with its other columns, and the second is dropped even
        // when its columns differ. Entry 0 gives an empty address, so the first cleaned line
        // passes.
        if (LowerCase(GetEmail(lines[j])) != LowerCase(GetEmail(lines[j - 1]))) {
            out.push_back(domain ? UndoReversal(lines[j], delimiter) : lines[j]);
            ++c.written;
        } else {
            duplicates += lines[j];
            duplicates += kRn;
        }
    }
    if (pacer.StopNow()) return Stopped();
    pacer.Report(total, total);
    if (!WriteListLines(request.outputPath, out, request.append, error)) return Failure(error);
    // The counts are handed over only after the output was written; after a failure or a stop the
    // caller's object is unchanged.
    if (counts) *counts = c;
    ListToolResult r =
        Success("The input file contained " + Count(c.read) + " e-mail addresses.\r\n\r\n" +
                Count(c.read - c.kept) + " invalid e-mail addresses were eliminated.\r\n\r\n" +
                Count(c.kept - c.written) + " duplicates were eliminated.\r\n\r\n" + "A total of " +
                Count(c.written) + " e-mail addresses were saved in the output file.");
    if (!invalid.empty() || !duplicates.empty()) {
        std::string text;
        // Each rule is as long as its heading, 44 and 47 characters, so changing a heading means
        // changing its number too.
        if (!invalid.empty())
            text += "The following e-mail addresses were invalid:\r\n" + std::string(44, '-') + "\r\n\r\n" +
                    invalid;
        if (!invalid.empty() && !duplicates.empty()) text += "\r\n\r\n";
        if (!duplicates.empty())
            text += "The following e-mail addresses were duplicates:\r\n" + std::string(47, '-') +
                    "\r\n\r\n" + duplicates;
        r.report = text + "\r\n";
    }
    return r;
}

// --- Add IDs ------------------------------------------------------------------------

bool LookAtFirstRecord(const std::string& path, bool headerRow, FirstRecordLook& look, std::string& error) {
    std::vector<std::string> lines;
    std::string header;
    // Resetting first means an empty list returns true with `hasRecord` still at its default, and
    // nothing remains from an earlier look.
    look = {};
    if (!ReadWithHeader(path, headerRow, lines, header, error)) return false;
    if (lines.empty()) return true;
    look.hasRecord = true;
    const std::string& line = lines.front();
    // TAB wins when a line holds both, and it is also the choice when the line holds neither, so a
    // plain list of addresses gets its new ID column behind a TAB. `hasDelimiter` tells the two
    // TAB cases apart.
    look.delimiter =
        (line.find('\t') != std::string::npos || line.find(',') == std::string::npos) ? '\t' : ',';
    const size_t cut = line.find(look.delimiter);
    look.hasDelimiter = cut != std::string::npos;
    if (look.hasDelimiter) {
        const size_t next = line.find(look.delimiter, cut + 1);
        look.field2 = line.substr(cut + 1, next == std::string::npos ? std::string::npos : next - cut - 1);
    }
    return true;
}

ListToolResult AddRespondentIds(const AddIdsRequest& request) {
    if (SameFile(request.inputPath, request.outputPath))
        return Failure("Input file and output file may not be the same name.");
    std::vector<std::string> lines;
    std::string header, error;
    if (!ReadWithHeader(request.inputPath, request.headerRow, lines, header, error)) return Failure(error);
    FirstRecordLook look;
    // What the first record shows, its delimiter and whether there is a second field, is applied
    // to every line of the list.
    if (!LookAtFirstRecord(request.inputPath, request.headerRow, look, error)) return Failure(error);
    if (look.AlreadyNumbered() && !request.keepExisting)
        return Failure("There is already an ID number in the \"" + request.inputText + "\" file.");
    const char d = look.delimiter;
    // Existing IDs can only be kept when the first record has a second column. Without one, new
    // numbers are drawn although keeping was asked for.
    const bool keep = request.keepExisting && look.hasDelimiter;

    RespondentIds ids;
    for (const auto& id : request.takenIds)
        ids.Take(id);
    // All second fields are registered before the first number is drawn; otherwise a new number
    // for an early line could equal an ID further down. When IDs are kept, the purified form is
    // registered, since the purified form is what gets written.
    for (const auto& line : lines) {
        const size_t cut = line.find(d);
        if (cut == std::string::npos) continue;
        const size_t next = line.find(d, cut + 1);
        std::string field2 =
            Trim(line.substr(cut + 1, next == std::string::npos ? std::string::npos : next - cut - 1));
        if (!field2.empty()) ids.Take(keep ? PurifyIdForList(field2) : field2);
    }

    std::vector<std::string> out;
    if (request.headerRow && !lines.empty()) {
        if (keep)
            out.push_back(header);
        else {
            // The new column goes directly after the address, so "Email,Name" becomes
            // "Email,ID,Name", in step with the way the records are built below. A header of one
            // column just gets "ID" at its end.
            const size_t cut = header.find(d);
            out.push_back(cut == std::string::npos ? header + d + "ID"
                                                   : header.substr(0, cut) + d + "ID" + header.substr(cut));
        }
    }
    std::string changed;
    Pacer pacer(request.control);
    int64_t done = 0;
    for (const auto& line : lines) {
        if (pacer.Step(++done, static_cast<int64_t>(lines.size()))) return Stopped();
        const size_t cut = line.find(d);
        const std::string address = Trim(line.substr(0, cut));
        std::string id, rest;
        // A line without the delimiter is an address alone. It gets a new number even when the
        // existing IDs are kept, since it has none to keep.
        if (cut == std::string::npos) {
            id = ids.Next();
        } else if (!keep) {
            id = ids.Next();
            rest = RTrim(line.substr(cut));
        } else {
            const size_t next = line.find(d, cut + 1);
            std::string read;
            if (next == std::string::npos) {
                read = Trim(line.substr(cut + 1));
            } else {
                read = LTrim(line.substr(cut + 1, next - cut - 1));
                rest = RTrim(line.substr(next));
            }
            // A kept ID is changed only where a character breaks the list rules, and each change
            // is reported with the old and new form so that it can be traced. An empty ID stays
            // empty; no number is drawn for it.
            id = PurifyIdForList(read);
            if (id != read) changed += address + "  Old ID=" + read + "  New ID=" + id + "\r\n";
        }
        out.push_back(address + d + id + rest);
    }
    if (pacer.StopNow()) return Stopped();
    if (!WriteListLines(request.outputPath, out, false, error)) return Failure(error);
    ListToolResult r = Success(
        (keep ? "The existing IDs were used in creating " : "ID numbers were successfully added to ") +
        request.outputText + ".\r\n\r\nThe file contains " + Count(static_cast<int64_t>(lines.size())) +
        " e-mail addresses and ID numbers.");
    if (!changed.empty())
        r.report = ReportText(
            "The following ID numbers were modified to comply with the ID number rules:", 74, changed);
    return r;
}

// --- Join ----------------------------------------------------------------------------

std::vector<std::string> JoinEntries(std::string_view namesText) {
    // Line ends are turned into commas first, so the names may be separated by commas, by lines or
    // by both, and one split handles them all.
    std::string text;
    for (size_t i = 0; i < namesText.size(); ++i) {
        if (namesText[i] == '\r' && i + 1 < namesText.size() && namesText[i + 1] == '\n') {
            text += ", ";
            ++i;
        } else if (namesText[i] == '\n') {
            text += ", ";
        } else {
            text += namesText[i];
        }
    }
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const size_t comma = text.find(',', start);
        const std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The test for empty comes before the trimming. "a,,b" loses its middle piece, but "a"
        // followed by a line end becomes "a, " and gives a second entry that is an empty string.
        // Code that uses the entries must expect empty ones; FirstMissingJoinFile and JoinLists
        // pass over empty paths. After 100 entries the rest is ignored.
        if (!piece.empty() && entries.size() < 100) entries.push_back(Trim(piece));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return entries;
}

// An empty result means that no file is missing. Empty paths are not looked up, because they name
// no file.
std::string FirstMissingJoinFile(const std::vector<std::string>& paths) {
    for (const auto& p : paths)
        if (!p.empty() && !PathExists(p)) return p;
    return {};
}

ListToolResult JoinLists(const JoinRequest& request, int64_t* copied) {
    // Tests all the files before any of them is read, so a mistyped name is reported at once and
    // not after a long run.
    std::string missing = FirstMissingJoinFile(request.paths);
    if (!missing.empty()) return Failure("E-mail address file " + UpperCase(missing) + " not found.");
    std::vector<std::string> out;
    std::string error;
    bool headerTaken = false;
    int64_t count = 0;
    Pacer pacer(request.control);
    int64_t fileNumber = 0;
    for (const auto& path : request.paths) {
        // Progress counts files here, not lines, and a stop is noticed between two files.
        pacer.Report(fileNumber++, static_cast<int64_t>(request.paths.size()));
        if (pacer.StopNow()) return Stopped();
        if (path.empty()) continue;
        // Appending to a listed file: its records are there already. When
        // the output is replaced, it is read like the others first, so
        // nothing of it is lost.
        if (request.append && SameFile(path, request.outputPath)) continue;
        std::vector<std::string> lines;
        if (!ReadListLines(path, lines, error)) return Failure(error);
        size_t first = 0;
        if (request.headerRow && !lines.empty()) {
            // Only the first file that is read can supply the header, and only when the output is
            // not appended to. The later files still lose their first line through `first`, so
            // their headers do not end up among the records.
            if (!headerTaken && !request.append) out.push_back(lines.front());
            first = 1;
        }
        headerTaken = true;
        for (size_t i = first; i < lines.size(); ++i) {
            out.push_back(lines[i]);
            ++count;
        }
    }
    // When no path was read there is no header to take, and an empty line holds its place.
    // `headerTaken` is set for every file read, even an empty one, so this does not apply once a
    // file was opened.
    if (request.headerRow && !request.append && !headerTaken) out.insert(out.begin(), std::string());
    if (pacer.StopNow()) return Stopped();
    if (!WriteListLines(request.outputPath, out, request.append, error)) return Failure(error);
    if (copied) *copied = count;
    return Success("Operation was successful!\r\n\r\nA total of " + Count(count) +
                       " records were added to the e-mail address file.",
                   "Join");
}

// --- Subtract ------------------------------------------------------------------------

ListToolResult SubtractList(const SubtractRequest& request) {
    // The output may not be either input. The text comparison catches equal names, and SameFile is
    // asked as well for the output against both inputs.
    if (request.largerPath == request.subtractPath || request.largerPath == request.outputPath ||
        request.subtractPath == request.outputPath || SameFile(request.largerPath, request.outputPath) ||
        SameFile(request.subtractPath, request.outputPath))
        return Failure("All three file names must be unique.");
    std::vector<std::string> larger, subtract;
    std::string header, subtractHeader, error;
    if (!ReadWithHeader(request.largerPath, request.headerRow, larger, header, error)) return Failure(error);
    if (!ReadWithHeader(request.subtractPath, request.headerRow, subtract, subtractHeader, error))
        return Failure(error);
    std::vector<std::string> entries{std::string()};
    entries.insert(entries.end(), larger.begin(), larger.end());
    SortLines(entries);
    // An entry goes when its address, whole and in any letter case, is the
    // subtraction line's; the first such entry in sorted order is taken.
    std::unordered_map<std::string, std::vector<size_t>> byAddress;
    // Runs from the last index down to 1, so each address holds its indices in falling order and
    // back() is the earliest entry. For an address at 1, 2 and 5 the vector is {5, 2, 1}, and 1 is
    // taken first. Entry 0 is never reached.
    for (size_t i = entries.size(); i-- > 1;)
        if (!entries[i].empty()) byAddress[LowerCase(Trim(GetEmail(entries[i])))].push_back(i);
    int64_t subtractCount = 0, found = 0;
    std::string notFound;
    Pacer pacer(request.control);
    if (pacer.StopNow()) return Stopped();
    int64_t done = 0;
    for (const auto& line : subtract) {
        if (pacer.Step(++done, static_cast<int64_t>(subtract.size()))) return Stopped();
        if (IsAllBlanks(line)) continue;
        ++subtractCount;
        auto it = byAddress.find(LowerCase(Trim(GetEmail(line))));
        if (it != byAddress.end() && !it->second.empty()) {
            // One subtraction line removes one entry. An address that stands twice in the larger
            // list needs two lines to disappear, and a line left over after that is reported as
            // not found. Clearing instead of erasing keeps the stored indices valid.
            entries[it->second.back()].clear();
            it->second.pop_back();
            ++found;
        } else {
            notFound += line;
            notFound += kRn;
        }
    }
    std::vector<std::string> out;
    if (request.headerRow) out.push_back(header);
    int64_t written = 0;
    // Skips the cleared entries, and with them the empty lines the larger list held. What remains
    // is written in sorted order, not in the order of the input.
    for (size_t i = 1; i < entries.size(); ++i)
        if (!entries[i].empty()) {
            out.push_back(entries[i]);
            ++written;
        }
    if (pacer.StopNow()) return Stopped();
    if (!WriteListLines(request.outputPath, out, false, error)) return Failure(error);
    ListToolResult r = Success("The larger file contains " + Count(static_cast<int64_t>(larger.size())) +
                               " e-mail addresses.\r\n\r\n" + "The subtraction file contains " +
                               Count(subtractCount) + " e-mail addresses.\r\n\r\n" + "A total of " +
                               Count(found) + " email addresses were eliminated.\r\n\r\n" +
                               "The output file contains " + Count(written) + " e-mail addresses.");
    if (!notFound.empty())
        r.report =
            ReportText("The following e-mail addresses were not found in the larger file:", 65, notFound);
    return r;
}

// --- Nonresponders ------------------------------------------------------------------------

void GetEmailRespondentId(std::string_view line, std::string& email, std::string& id, std::string& extra) {
    const char d = DetectDelimiter(line, 0);
    id.clear();
    extra.clear();
    if (d == 0) {
        email = std::string(line);
        return;
    }
    const size_t cut = line.find(d);
    email = std::string(line.substr(0, cut));
    const std::string_view rest = line.substr(cut + 1);
    const size_t next = rest.find(d);
    if (next == std::string_view::npos) {
        id = Trim(rest);
    } else {
        id = Trim(rest.substr(0, next));
        extra = std::string(rest.substr(next));
    }
}

bool IsDataFileName(std::string_view path) {
    return EndsWithNoCase(path, ".dat");
}

namespace {

// The start and width of the study's RespondentID field, read from the
// codebook beside `dataPath` without disturbing the program's tables.
bool RespondentIdField(const std::string& codebookPath, DataField& field, std::string& error) {
    // ReadCodeBook fills the program's shared tables, so they are copied here and put back at the
    // end. There must be no early return between the two, or the program would go on with the
    // wrong codebook.
    CodebookTables saved = Codebook();
    int16_t flag = 0;
    NewCodeBook();
    ReadCodeBook(0, codebookPath, flag, error);
    bool ok = flag == 0;
    if (ok) {
        const CodebookTables& cb = Codebook();
        ok = false;
        for (int i = 1; i <= cb.VarCount; ++i) {
            // The name matches in any letter case, and the first match decides. Both the start
            // column and the width must be above zero for the field to be usable.
            if (LowerCase(cb.VarNames[static_cast<size_t>(i)]) == "respondentid") {
                field = {cb.VarStartColumns[static_cast<size_t>(i)],
                         FieldWidth(cb.VarFormats[static_cast<size_t>(i)])};
                ok = field.start > 0 && field.width > 0;
                break;
            }
        }
        // ReadStudyIds recognises this case by comparing the whole text, its trailing blank
        // included, so a change here has to be made there too.
        if (!ok) error = "Codebook does not have a \"RespondentID\" variable. ";
    }
    Codebook() = std::move(saved);
    return ok;
}

} // namespace

// Adds to `ids` without clearing it, so the caller can gather several sources in one set. False
// means that the codebook or the data could not be read; a codebook without the field counts as
// success with nothing added.
bool ReadStudyIds(const std::string& codebookPath, const std::string& dataPath,
                  std::unordered_set<std::string>& ids, std::string& error) {
    DataField field;
    if (!RespondentIdField(codebookPath, field, error)) {
        // A study without the field has no identifiers to avoid.
        const bool noField = error == "Codebook does not have a \"RespondentID\" variable. ";
        if (noField) error.clear();
        return noField;
    }
    DataFileReader reader;
    if (!reader.Open(dataPath)) {
        error = reader.ErrorMessage();
        return false;
    }
    while (reader.Next()) {
        std::string id = Trim(reader.FieldAt(field));
        if (!id.empty()) ids.insert(std::move(id));
    }
    // The loop ends both at the end of the data and on a read error, so only this test tells a
    // full set of identifiers from a partial one.
    if (reader.Failed()) error = reader.ErrorMessage();
    return !reader.Failed();
}

ListToolResult ListNonresponders(const NonrespondersRequest& request) {
    if (SameFile(request.outputPath, request.listPath) || SameFile(request.outputPath, request.responsesPath))
        return Failure("All three file names must be unique.");
    // The responses come either from a study's data file, where the ID sits in fixed columns, or
    // from a text file with one marked line for each response. Both ways only fill `responseIds`;
    // the matching below is shared.
    const bool dataFile = IsDataFileName(request.responsesPath);
    std::vector<std::string> responseIds;
    std::string error;
    if (dataFile) {
        DataField field;
        // The codebook is expected beside the data under the same name: the four characters of
        // ".dat" are replaced, so "study.dat" leads to "study.cod".
        const std::string codebookPath =
            request.responsesPath.substr(0, request.responsesPath.size() - 4) + ".cod";
        if (!RespondentIdField(codebookPath, field, error)) return Failure(error);
        DataFileReader reader;
        if (!reader.Open(request.responsesPath)) return Failure(reader.ErrorMessage());
        Pacer pacer(request.control);
        while (reader.Next()) {
            // The number of records is not known while reading, so the total is given as 0.
            if (pacer.Step(static_cast<int64_t>(responseIds.size()), 0)) return Stopped();
            responseIds.push_back(Trim(reader.FieldAt(field)));
        }
        if (reader.Failed()) return Failure(reader.ErrorMessage());
    } else {
        std::vector<std::string> lines;
        if (!ReadListLines(request.responsesPath, lines, error)) return Failure(error);
        // Takes only lines that begin with the marker; the marker is 14 characters long, so the ID
        // starts at position 14.
        for (const auto& line : lines)
            if (line.rfind("Respondent_ID:", 0) == 0) responseIds.push_back(Trim(line.substr(14)));
    }

    std::vector<std::string> list;
    std::string header;
    if (!ReadWithHeader(request.listPath, request.headerRow, list, header, error)) return Failure(error);
    struct Entry {
        std::string line, id;
    };
    std::vector<Entry> entries(1);
    for (const auto& line : list) {
        std::string email, id, extra;
        GetEmailRespondentId(line, email, id, extra);
        entries.push_back({line, id});
    }
    if (Pacer(request.control).StopNow()) return Stopped();
    // Brings equal IDs next to each other. The sort ignores letter case, while the lookup below
    // needs the exact ID.
    ShellSortFromOne(entries, [](const Entry& e) -> const std::string& { return e.id; });
    if (Pacer(request.control).StopNow()) return Stopped();
    // Filled from the end down, so a later write replaces an earlier one and each ID finally
    // points to its first entry in sorted order.
    std::unordered_map<std::string, size_t> firstWithId;
    for (size_t i = entries.size(); i-- > 1;)
        firstWithId[entries[i].id] = i;

    int64_t responses = 0;
    std::string notFound;
    for (const auto& id : responseIds) {
        // Counts every response, and takes it back when the entry was already cleared, so a person
        // who answered twice counts once. With responses 7, 7 and 9 and a list that holds only 7,
        // the count ends at 2 and 9 is reported as not found. IDs that are blank or not in the
        // list stay in the count.
        ++responses;
        // A blank identifier names no one: it removes no entry.
        auto it = id.empty() ? firstWithId.end() : firstWithId.find(id);
        if (it == firstWithId.end()) {
            if (!id.empty()) notFound += id + "\r\n";
            continue;
        }
        Entry& e = entries[it->second];
        if (!e.line.empty())
            e.line.clear();
        else
            --responses;
    }
    std::vector<std::string> out;
    if (request.headerRow) out.push_back(header);
    int64_t written = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].line.empty()) continue;
        if (dataFile) {
            std::string email, id, extra;
            GetEmailRespondentId(entries[i].line, email, id, extra);
            out.push_back(email + "\t" + id + extra);
        } else {
            out.push_back(entries[i].line);
        }
        ++written;
    }
    if (Pacer(request.control).StopNow()) return Stopped();
    if (!WriteListLines(request.outputPath, out, false, error)) return Failure(error);
    ListToolResult r =
        Success("The original e-mail address file contains " + Count(static_cast<int64_t>(list.size())) +
                " addresses.\r\n\r\nThere has been a total of " + Count(responses) +
                " responses to date.\r\n\r\nThe file of nonresponders contains " + Count(written) +
                " e-mail addresses.");
    if (!notFound.empty())
        r.report = ReportText(
            "The following Respondent ID numbers were not found in the E-Mail Address file:", 78, notFound);
    return r;
}

// --- Statistics -------------------------------------------------------------------------

bool CountList(const std::string& path, bool headerRow, ListStats& stats, std::string& error) {
    std::vector<std::string> lines;
    std::string header;
    if (!ReadWithHeader(path, headerRow, lines, header, error)) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = "The file " + path + " cannot be read.";
        return false;
    }
    // Every line after the header is counted here, blank ones too, whereas CountAddresses leaves
    // the blank ones out.
    stats.lines = static_cast<int64_t>(lines.size());
    stats.countLine = "File contains" + Str(static_cast<double>(stats.lines)) + " e-mail addresses.";
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    char when[64];
    std::strftime(when, sizeof when, "%m/%d/%Y %H:%M:%S", &local);
    stats.modifiedLine = std::string("Last modified: ") + when;
    return true;
}

// --- Split ------------------------------------------------------------------------------

std::string SublistName(const std::string& prefix, int64_t k) {
    // The number goes in front of the extension: "lists/team.txt" with 2 becomes
    // "lists/team_2.txt". A dot in a folder name is no extension, so "a.b/team" becomes
    // "a.b/team_2".
    const size_t slash = prefix.find_last_of("/\\");
    const size_t dot = prefix.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return prefix + "_" + IntegerText(k);
    return prefix.substr(0, dot) + "_" + IntegerText(k) + prefix.substr(dot);
}

// Returns -1 on failure, which keeps 0 free for a list that was read but holds no addresses. Blank
// lines are skipped as in SplitList, so both arrive at the same number.
int64_t CountAddresses(const std::string& path, bool headerRow, std::string& error) {
    std::vector<std::string> lines;
    std::string header;
    if (!ReadWithHeader(path, headerRow, lines, header, error)) return -1;
    int64_t n = 0;
    for (const auto& l : lines)
        if (!IsAllBlanks(l)) ++n;
    return n;
}

namespace {

// The test for zero comes first because fmod by zero gives no number. A count of 0 is a multiple
// of every other number, and the sequential split relies on that to open its first file.
bool IsWholeMultiple(double count, double number) {
    return number != 0 && std::fmod(count, number) == 0;
}

std::string BaseWithExtension(const std::string& path, const std::string& extension) {
    std::string folder, name;
    SplitPath(path, folder, name);
    return name + extension;
}

} // namespace

// Goes through the list once and takes each position with the chance "still needed" divided by
// "still left", which gives exactly `count` picks for a whole `count` between 0 and `total`. For 2
// out of 4 the first chance is 2/4; after a pick the next is 1/3, after a miss 2/3. The picks stay
// in list order.
std::vector<bool> SelectAtRandom(int64_t total, double count, const std::function<double()>& uniform) {
    std::vector<bool> chosen(static_cast<size_t>(std::max<int64_t>(total, 0)), false);
    double s = 0;
    for (int64_t v = 0; v < total; ++v) {
        if (s >= count) break;
        const double p = (count - s) / static_cast<double>(total - v);
        // At 1 or more, everything that is left is needed, so it is taken without drawing. After
        // two misses in the example above the chance is 2/2, and this makes sure the selection is
        // never short.
        if (p >= 1 || uniform() <= p) {
            chosen[static_cast<size_t>(v)] = true;
            ++s;
        }
    }
    return chosen;
}

// Foretells the file names SplitList makes in sequential mode, so the two must use the same test
// and numbering. With 250 addresses and a number of 100, new names start at 0, 100 and 200, which
// gives "_1" to "_3". An empty list still gives one name; an unreadable list or a number not above
// zero gives none.
std::vector<std::string> SequentialSublists(const SplitRequest& request, std::string& error) {
    std::vector<std::string> names;
    const int64_t n = CountAddresses(request.inputPath, request.headerRow, error);
    if (n < 0 || request.number <= 0) return names;
    int64_t k = 0;
    for (int64_t written = 0; written < n; ++written)
        if (IsWholeMultiple(static_cast<double>(written), request.number))
            names.push_back(SublistName(request.output1, ++k));
    if (names.empty()) names.push_back(SublistName(request.output1, 1));
    return names;
}

ListToolResult SplitList(const SplitRequest& request) {
    std::vector<std::string> lines;
    std::string header, error;
    if (!ReadWithHeader(request.inputPath, request.headerRow, lines, header, error)) return Failure(error);
    std::vector<std::string> addresses;
    for (auto& l : lines)
        if (!IsAllBlanks(l)) addresses.push_back(l);
    const int64_t total = static_cast<int64_t>(addresses.size());
    // Every file is made in memory first, checked against the input, then written.
    std::vector<std::pair<std::string, std::vector<std::string>>> files;
    std::string summary;
    if (request.mode == SplitMode::Sequential) {
        for (int64_t i = 0; i < total; ++i) {
            // Index 0 is a multiple of any nonzero number, so a file has been opened before the
            // first address is added to files.back().
            if (IsWholeMultiple(static_cast<double>(i), request.number))
                files.push_back({SublistName(request.output1, static_cast<int64_t>(files.size()) + 1), {}});
            files.back().second.push_back(addresses[static_cast<size_t>(i)]);
        }
        if (files.empty()) files.push_back({SublistName(request.output1, 1), {}});
        summary = Count(total) + " e-mail addresses were processed.\r\n\r\n" +
                  Count(static_cast<int64_t>(files.size())) + " new e-mail address files were created.";
    } else {
        std::vector<std::string> selected, rejected;
        if (request.mode == SplitMode::Systematic) {
            // Positions are counted from 1 here, so a number of 3 selects the 3rd, 6th and 9th
            // address. Counting from 0 would always select the first one.
            for (int64_t i = 0; i < total; ++i)
                (IsWholeMultiple(static_cast<double>(i + 1), request.number) ? selected : rejected)
                    .push_back(addresses[static_cast<size_t>(i)]);
        } else {
            const double n = request.number;
            // SelectAtRandom is reached only with a number the list can satisfy. An empty list
            // always ends here, as no number is both at least 1 and at most 0.
            if (n < 1 || n > static_cast<double>(total))
                return Failure("The number of e-mail addresses to select must be between 1 and" +
                               Str(static_cast<double>(total)) + ".");
            const std::vector<bool> chosen = SelectAtRandom(total, n, request.uniform);
            for (int64_t v = 0; v < total; ++v)
                (chosen[static_cast<size_t>(v)] ? selected : rejected)
                    .push_back(addresses[static_cast<size_t>(v)]);
        }
        const bool random = request.mode == SplitMode::Random;
        summary = Count(total) + " e-mail addresses were processed.\r\n\r\n" +
                  Count(static_cast<int64_t>(selected.size())) +
                  (random ? " e-mail addresses were randomly selected and writen to file "
                          : " e-mail addresses were selected and writen to file ") +
                  "\"" + BaseWithExtension(request.output1, request.listExtension) + "\".\r\n\r\n" +
                  Count(static_cast<int64_t>(rejected.size())) +
                  (random ? " e-mail addresses were skipped" : " e-mail addresses were rejected");
        if (!request.output2.empty())
            summary +=
                " and written to file \"" + BaseWithExtension(request.output2, request.listExtension) + "\"";
        summary += ".";
        files.push_back({request.output1, std::move(selected)});
        if (!request.output2.empty()) files.push_back({request.output2, std::move(rejected)});
    }
    // All the names are tested before the first file is written, so the input cannot be replaced
    // halfway through a split.
    for (const auto& f : files)
        if (SameFile(f.first, request.inputPath)) return Failure("All file names must be unique.");
    if (Pacer(request.control).StopNow()) return Stopped();
    // The files are written one by one, each with its own copy of the header. A failure returns at
    // once, and the files written before it stay.
    for (auto& f : files) {
        std::vector<std::string> body = std::move(f.second);
        if (request.headerRow && !lines.empty()) body.insert(body.begin(), header);
        if (!WriteListLines(f.first, body, false, error)) return Failure(error);
    }
    return Success(summary);
}

// --- Merge ------------------------------------------------------------------------------

std::string CleanVarName(std::string_view input) {
    // Makes a codebook variable name from a column heading. The order matters: enclosing quotes go
    // first, since the replacement further down would turn them into "_" and "Age" in quotes would
    // become "_Age_".
    std::string name = Trim(input);
    if (name.empty()) return name;
    while (!name.empty() && name.front() == '"')
        name.erase(0, 1);
    const size_t quote = name.find('"');
    // Only a quote at the very end counts as the closing one; a quote further inside is replaced
    // by "_" below.
    if (quote != std::string::npos && quote + 1 == name.size()) name.pop_back();
    name = Trim(name);
    static constexpr std::string_view kForbidden = "~!@#$%^&*()-=+`{}[]:;'<>,.?/\"";
    for (char& c : name)
        if (kForbidden.find(c) != std::string_view::npos) c = '_';
    // A name must not start with a digit, nor with V and a digit: "2nd" becomes "_2nd" and "V12"
    // becomes "_V12". "Visit" stays as it is.
    if (!name.empty() && name[0] >= '0' && name[0] <= '9') name.insert(0, "_");
    if (name.size() > 1 && (name[0] == 'V' || name[0] == 'v') && name[1] >= '0' && name[1] <= '9')
        name.insert(0, "_");
    return name;
}

std::string MergeBackupName(const std::string& dataPath, const std::string& today) {
    // Drops the four characters of the extension and looks for the first free name. When the plain
    // dated name exists, "-2" is tried, then "-3" and so on, so an earlier backup of the same day
    // is never the result.
    const std::string stem =
        dataPath.substr(0, dataPath.size() >= 4 ? dataPath.size() - 4 : 0) + "-Previous-" + today;
    std::string name = stem + ".dat";
    for (int k = 2; PathExists(name); ++k)
        name = stem + "-" + IntegerText(k) + ".dat";
    return name;
}

namespace {

// What the values of one column need at most. `numeric` starts as true, and a single text value
// clears it for good.
struct ColumnStats {
    size_t longest = 0, integerPart = 0, decimalPart = 0;
    bool numeric = true;
};

void UpdateStats(const std::vector<std::string>& columns, std::vector<ColumnStats>& stats) {
    // Lines may differ in their number of columns; the vector grows to the widest one, and its
    // size later becomes the number of variables the merge fills.
    if (stats.size() < columns.size()) stats.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& t = columns[i];
        ColumnStats& s = stats[i];
        s.longest = std::max(s.longest, t.size());
        if (!LooksNumeric(t)) s.numeric = false;
        const size_t dot = t.find('.');
        // A sign counts with the integer part. "-12.5" gives an integer part of 3 and a decimal
        // part of 1.
        s.integerPart = std::max(s.integerPart, dot == std::string::npos ? t.size() : dot);
        if (dot != std::string::npos) s.decimalPart = std::max(s.decimalPart, t.size() - dot - 1);
    }
}

// The total width is integer part, dot and decimals: 3 and 1 give "N5.1". The two largest parts
// may come from different values, so the field can be wider than any single one. A column of
// blanks only still gets a width of 1.
std::string FormatFor(const ColumnStats& s) {
    if (s.numeric && s.decimalPart > 0)
        return "N" + IntegerText(static_cast<int64_t>(s.integerPart + s.decimalPart + 1)) + "." +
               IntegerText(static_cast<int64_t>(s.decimalPart));
    if (s.numeric) return "N" + IntegerText(static_cast<int64_t>(std::max<size_t>(s.integerPart, 1)));
    return "A" + IntegerText(static_cast<int64_t>(std::max<size_t>(s.longest, 1)));
}

// Text is filled up on the right, numbers on the left. A text that is too long comes back uncut,
// so the merge checks all widths before it uses this.
std::string Padded(const std::string& text, int width, bool alpha) {
    if (static_cast<int>(text.size()) >= width) return text;
    const std::string pad(static_cast<size_t>(width) - text.size(), ' ');
    return alpha ? text + pad : pad + text;
}

// The data file's records estimated from its length and its first line's.
int64_t EstimateRecordCount(const std::string& dataPath) {
    // Used only for the progress figures, so any failure simply gives 0. An empty first record is
    // turned away because its length is the divisor.
    std::error_code ec;
    const auto length = std::filesystem::file_size(dataPath, ec);
    if (ec) return 0;
    DataFileReader reader;
    if (!reader.Open(dataPath) || !reader.Next() || reader.Record().empty()) return 0;
    return static_cast<int64_t>(length / reader.Record().size());
}

} // namespace

// Adds a list's columns to the data records with the same respondent ID. When the codebook has no
// Email variable, new variables are added at the end of the record; otherwise the columns
// overwrite the Email variable and those after it. The checks on columns and widths come before
// the data is rewritten, and the files take their final names only in the commit at the end.
ListToolResult MergeListIntoData(const ListMergeRequest& request) {
    // The progress runs over the list's lines and then the data's records.
    const int64_t recordEstimate = EstimateRecordCount(request.dataPath);
    std::vector<std::string> list;
    std::string header, error;
    if (!ReadWithHeader(request.listPath, request.headerRow, list, header, error)) return Failure(error);
    Pacer pacer(request.control);
    const int64_t progressMaximum = recordEstimate + static_cast<int64_t>(list.size());
    auto progressTo = [&](int64_t value, bool always) {
        // The number of records is an estimate and the real one may be higher, so the figure shown
        // between phases is held at the maximum.
        const int64_t shown = std::min(value, progressMaximum);
        if (always) {
            pacer.Report(shown, progressMaximum);
            return pacer.StopNow();
        }
        return pacer.Step(value, progressMaximum);
    };
    if (progressTo(0, true)) return Stopped();
    std::string oldCodebook;
    if (!ReadWholeFile(request.codebookPath, oldCodebook, &error)) return Failure(error);

    int16_t flag = 0;
    // Unlike RespondentIdField, this leaves the codebook just read in the program's tables. `cb`
    // refers to those tables, so the variables added below go straight into them.
    NewCodeBook();
    ReadCodeBook(0, request.codebookPath, flag, error);
    if (flag != 0) return Failure(error);
    CodebookTables& cb = Codebook();
    auto at = [](int i) { return static_cast<size_t>(i); };
    DataField idField;
    int emailVar = 0;
    for (int i = 1; i <= cb.VarCount; ++i) {
        const std::string lower = LowerCase(cb.VarNames[at(i)]);
        if (lower == "respondentid" && idField.width == 0)
            idField = {cb.VarStartColumns[at(i)], FieldWidth(cb.VarFormats[at(i)])};
        if (lower == "email" && emailVar == 0) emailVar = i;
    }
    if (idField.start <= 0 || idField.width <= 0)
        return Failure("Codebook does not have a \"RespondentID\" variable. ");

    // The entries, with their IDs; lines without an ID are left out (they
    // would match every record whose ID is blank) and reported.
    struct Entry {
        std::string line, id;
        std::vector<std::string> columns;
    };
    std::vector<Entry> entries(1);
    std::vector<ColumnStats> stats;
    int64_t withoutId = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (progressTo(static_cast<int64_t>(i) + 1, false)) return Stopped();
        std::string email, id, extra;
        GetEmailRespondentId(list[i], email, id, extra);
        // A first line without an ID is taken to mean that the whole list has no ID column, and
        // the merge is refused. Further down, a missing ID costs only that one line.
        if (i == 0 && id.empty())
            return Failure("The e-mail address file does not not have an Respondent ID variable.");
        if (id.empty()) {
            if (!IsAllBlanks(list[i])) ++withoutId;
            continue;
        }
        // Only lines that have an ID are measured, so a line that is left out cannot widen a
        // field.
        Entry e{list[i], id, SplitListLine(list[i])};
        UpdateStats(e.columns, stats);
        entries.push_back(std::move(e));
    }
    if (list.empty()) return Failure("The e-mail address file does not not have an Respondent ID variable.");
    if (progressTo(static_cast<int64_t>(list.size()), true)) return Stopped();
    const int columnCount = static_cast<int>(stats.size());

    int target = emailVar;
    int32_t recordLength = 0;
    // The last column used by any variable: one that starts at 11 with a width of 5 ends at 15.
    // This must be worked out before new variables are added, because the records are padded to
    // the old length.
    for (int i = 1; i <= cb.VarCount; ++i)
        recordLength =
            std::max(recordLength, cb.VarStartColumns[at(i)] + FieldWidth(cb.VarFormats[at(i)]) - 1);
    if (emailVar == 0) {
        // Tested before the first variable is added, so the tables are never filled past their
        // capacity.
        if (cb.VarCount + columnCount > cb.VarCapacity)
            return Failure("The codebook cannot take " + Count(columnCount) + " more variables.");
        std::vector<std::string> names;
        if (request.headerRow) {
            const char d = DetectDelimiter(header, '\t');
            size_t start = 0;
            while (start < header.size()) {
                size_t end = header.find(d, start);
                names.push_back(CleanVarName(
                    header.substr(start, end == std::string::npos ? std::string::npos : end - start)));
                if (end == std::string::npos) break;
                start = end + 1;
            }
        }
        target = cb.VarCount + 1;
        int32_t column = recordLength + 1;
        for (int c = 1; c <= columnCount; ++c) {
            const int v = ++cb.VarCount;
            ClearVariableEntry(cb, v);
            std::string name = c - 1 < static_cast<int>(names.size()) ? names[at(c - 1)] : std::string();
            // Columns without a usable heading get a name by position: "Email", "ID", then "Col3",
            // "Col4" and so on.
            if (name.empty()) name = c == 1 ? "Email" : c == 2 ? "ID" : "Col" + IntegerText(c);
            cb.VarNames[at(v)] = name;
            cb.VarQuestions[at(v)] = (c == 1   ? std::string("Email address")
                                      : c == 2 ? std::string("ID number")
                                               : "Column " + IntegerText(c)) +
                                     " from e-mail address file " + request.listPath;
            cb.VarFormats[at(v)] = FormatFor(stats[at(c - 1)]);
            cb.VarResponses[at(v)].clear();
            // The new fields follow each other without gaps. With a record length of 15 and widths
            // of 20 and 9 they start at 16 and 36, and the next free column is 45. makeData joins
            // its texts in this same order.
            cb.VarStartColumns[at(v)] = column;
            cb.VarMissingAllowedFlags[at(v)] = -1;
            cb.VarCapsLockFlags[at(v)] = 0;
            cb.VarAutoAdvanceFlags[at(v)] = 0;
            column += FieldWidth(cb.VarFormats[at(v)]);
        }
        cb.NextFreeColumn = column;
        // The argument is the number of variables the codebook had before the new ones were added.
        MakeNamesUnique(target - 1);
    } else if (target + columnCount - 1 > cb.VarCount) {
        return Failure("The e-mail address file has " + Count(columnCount) + " columns, but only " +
                       Count(cb.VarCount - target + 1) + " variables start at the Email variable.");
    }
    // Every field must fit its variable: a longer one would shift the
    // record's later fields.
    for (size_t i = 1; i < entries.size(); ++i)
        for (size_t c = 0; c < entries[i].columns.size(); ++c) {
            const int v = target + static_cast<int>(c);
            if (static_cast<int>(entries[i].columns[c].size()) > FieldWidth(cb.VarFormats[at(v)]))
                return Failure("The value \"" + entries[i].columns[c] +
                               "\" of the e-mail address file is wider than the variable " +
                               cb.VarNames[at(v)] + ".");
        }
    // Builds one text with a padded field for each column. Without an entry, or for a line with
    // fewer columns than the widest, the fields are blank, so the block has the same length for
    // every record.
    auto makeData = [&](const Entry* e) {
        std::string block;
        for (int c = 0; c < columnCount; ++c) {
            const int v = target + c;
            const int width = FieldWidth(cb.VarFormats[at(v)]);
            const std::string text = e && at(c) < e->columns.size() ? e->columns[at(c)] : std::string();
            block += Padded(text, width,
                            !cb.VarFormats[at(v)].empty() && UpperCaseChar(cb.VarFormats[at(v)][0]) == 'A');
        }
        return block;
    };

    ShellSortFromOne(entries, [](const Entry& e) -> const std::string& { return e.id; });
    std::unordered_map<std::string, size_t> firstWithId;
    for (size_t i = entries.size(); i-- > 1;)
        firstWithId[entries[i].id] = i;

    std::string original;
    if (!ReadWholeFile(request.dataPath, original, &error)) return Failure(error);
    // The new file is put together from the reader's records, so an end mark in the old data has
    // to be noted here and written again after the last record.
    const bool endMark = original.find('\x1a') != std::string::npos;
    DataFileReader reader;
    if (!reader.Open(request.dataPath)) return Failure(reader.ErrorMessage());
    SafeFileWriter writer;
    FileResult state = writer.Open(request.dataPath);
    if (!state) return Failure(state.Message);
    int64_t records = 0, matched = 0;
    const int32_t targetStart = cb.VarStartColumns[at(target)];
    const auto listLines = static_cast<int64_t>(list.size());
    while (reader.Next()) {
        ++records;
        if (progressTo(listLines + records, false)) return Stopped();
        std::string record(reader.Record());
        const std::string id = Trim(reader.FieldAt(idField));
        auto it = id.empty() ? firstWithId.end() : firstWithId.find(id);
        const Entry* e = it == firstWithId.end() ? nullptr : &entries[it->second];
        if (e) ++matched;
        // Short records are filled with blanks first. Otherwise an added block would start left of
        // its variables' columns, and a replacement could begin past the end of the record.
        if (record.size() < static_cast<size_t>(recordLength))
            record.resize(static_cast<size_t>(recordLength), ' ');
        // New variables need a block in every record, blank where no entry matches. With existing
        // variables a record without a match keeps the values it has.
        if (emailVar == 0) {
            record += makeData(e);
        } else if (e) {
            const std::string block = makeData(e);
            // Start columns count from 1 and string positions from 0, so column 16 is position 15.
            // The block goes in as one piece, which counts on the variables from `target` on lying
            // side by side.
            record.replace(static_cast<size_t>(targetStart - 1), block.size(), block);
        }
        record += "\r\n";
        state = writer.Write(record);
        if (!state) return Failure(state.Message);
    }
    // Next also ends the loop on a read error. Without this test, data cut off at that point would
    // go on to replace the whole file.
    if (reader.Failed()) return Failure(reader.ErrorMessage());
    reader.Close();
    if (endMark && !(state = writer.Write("\x1a"))) return Failure(state.Message);
    // The last chance to stop: nothing has been replaced yet.
    if (progressTo(listLines + records, true)) return Stopped();

    // The old data is kept under the dated backup name (never over an earlier
    // backup); the backup, the codebook and the new data take their names
    // together, so a failure on the way leaves the study as it was.
    const std::string backup = MergeBackupName(request.dataPath, request.today);
    SafeFileWriter backupWriter(backup);
    if (FileResult r = CopyInto(request.dataPath, backupWriter); !r)
        return Failure("The backup " + backup + " cannot be written: " + r.Message);
    std::string codebookPath = request.codebookPath;
    SafeFileWriter codebookWriter;
    if (!StageCodeBook(codebookPath, codebookWriter))
        return Failure("The codebook " + request.codebookPath + " cannot be written.");
    state = CommitFiles(codebookWriter.TargetPath(), {&backupWriter, &writer, &codebookWriter});
    if (!state) return Failure(state.Message);
    // The flags change only after the commit has succeeded, when the tables and the codebook file
    // agree.
    cb.CodebookSaved = -1;
    cb.CodebookChanged = 0;
    std::string summary = Count(records) + " records in the Orvalis data file have been updated.\r\n\r\n" +
                          Count(matched) + " of them matched an ID of the e-mail address file.";
    if (withoutId > 0)
        summary +=
            "\r\n\r\n" + Count(withoutId) + " lines of the e-mail address file had no ID and were left out.";
    return Success(summary);
}
