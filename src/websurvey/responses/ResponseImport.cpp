/*
 * Brings survey answers into a study's fixed-column data file, replacing that file or adding to
 * it. ImportRecords drives the work: it asks a record source for records, may widen its codebook
 * in memory and ask the source again, then stages the data file and commits it, together with the
 * codebook if that was widened. ImportResponseFile supplies a source that loads a file on the
 * first call and reuses its lines on later ones. A source that hears a Stop may hand back partial
 * results as a success, so control is checked before they are used.
 */
#include "websurvey/responses/ResponseImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_map>

#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/DataFileReader.h"
#include "study/PrivateCodebook.h"

namespace {

const std::string kCrLf2 = std::string(CRLF) + std::string(CRLF);

ResponseImportResult Failure(ResponseImportFailure kind, std::string message) {
    ResponseImportResult r;
    r.Failure = kind;
    r.ErrorMessage = std::move(message);
    return r;
}

// A failure after the study's files were read: the user is told that they
// are still as they were (a widening answered Yes included).
ResponseImportResult Unchanged(ResponseImportFailure kind, const std::string& message) {
    return Failure(kind, message + std::string(CRLF) + std::string(kNothingChanged));
}

// A blank ID matches nobody, while a blank address matches whatever address the other side has.
// The match therefore does not chain: two records with ID 17 and different addresses both match a
// third with ID 17 and no address, but not each other.
bool SameRespondent(const RespondentKey& a, const RespondentKey& b) {
    return !a.id.empty() && a.id == b.id && (a.ip == b.ip || a.ip.empty() || b.ip.empty());
}

// Copies the records of the existing data file, laid out again when the
// codebook was widened (texts padded on the right, numbers on the left). A
// record of a respondent the import brings again is replaced by the new one.
bool CopyExisting(const std::string& path, const RecordLayout& from, const RecordLayout& to,
                  const std::function<const std::string*(std::string_view)>& replacement, SafeFileWriter& out,
                  const StopControl& stop) {
    DataFileReader reader;
    if (!reader.Open(path)) return false;
    const size_t count = from.start.size();
    std::string record;
    while (reader.Next()) {
        // The false given here looks the same to the caller as a read or write failure;
        // ImportRecords asks the control again to tell them apart.
        if (stop.StopRequested()) return false;
        const std::string_view old = reader.Record();
        // A replacement is already laid out to the new record width, so it goes out as it is. With
        // no replacement function, old records are all kept.
        if (const std::string* fresh = replacement ? replacement(old) : nullptr) {
            record = *fresh;
        } else if (from.recordWidth == to.recordWidth) {
            record.assign(old);
        } else {
            record.assign(static_cast<size_t>(std::max(to.recordWidth, 0)), ' ');
            // Variables are numbered from 1, so entry 0 of the layout vectors is passed over.
            for (size_t v = 1; v < count && v < to.start.size(); ++v) {
                std::string field(CutField(old, DataField{from.start[v], from.width[v]}));
                // An old record can be too short to fill its field. Padding to the old width first
                // keeps a number's place within the field before blanks go in front: " 7" in a
                // field grown from 2 to 4 becomes "   7", while the text "AB" becomes "AB  ".
                field.resize(static_cast<size_t>(from.width[v]), ' ');
                const int grow = to.width[v] - from.width[v];
                if (grow > 0) {
                    if (to.text[v])
                        field.append(static_cast<size_t>(grow), ' ');
                    else
                        field.insert(0, static_cast<size_t>(grow), ' ');
                }
                PutAt(record, to.start[v], field);
            }
        }
        record += CRLF;
        if (!out.Write(record)) return false;
    }
    // Next() also ends the loop when reading fails, so without this check a half-read data file
    // would count as fully copied.
    return !reader.Failed();
}

} // namespace

// Empty e-mail header settings fall back to fixed texts, while the variable names are passed on
// even when empty. Stop and Progress stay unset here; ImportResponseFile fills them in on its own
// copy of the options.
ResponseImportJob ResponseJobFromSettings(const std::string& codebookPath, const std::string& dataFilePath,
                                          bool appendToData) {
    const SettingsValues& s = Settings();
    ResponseImportJob job;
    job.CodebookPath = codebookPath;
    job.DataFilePath = dataFilePath;
    job.ProjectPath = s.ProjectPath;
    job.AppendToData = appendToData;
    job.Options.StartEmailHeader = s.StartEmailHeader.empty() ? "Return-Path:" : s.StartEmailHeader;
    job.Options.EndEmailHeader = s.EndEmailHeader.empty() ? "X-UIDL:" : s.EndEmailHeader;
    job.Options.EmailDateField = s.EmailDateField.empty() ? "Date: " : s.EmailDateField;
    job.Options.RespondentIDVarName = s.RespondentIDVarName;
    job.Options.IPAddressVarName = s.IPAddressVarName;
    job.Options.TodayVarName = s.TodayVarName;
    // The pages post a choice's label unless they were made to post codes;
    // the import/export dialog reads the same file the same way.
    job.Options.LabelsToCodes = s.HTML_CGISubstitutionType == 0;
    return job;
}

std::string WidenQuestionText() {
    const std::string q = "\"";
    return "At least one response is longer than the field width defined by the codebook." + kCrLf2 +
           "You can MODIFY the codebook to accomodate the data or TRUNCATE the responses." + kCrLf2 +
           "Click " + q + "Yes" + q + " to MODIFY the codebook so all data is imported." + kCrLf2 + "Click " +
           q + "No" + q + " to TRUNCATE the responses to fit the existing codebook.";
}

// The last four characters are dropped whatever they are, so the path is expected to end in a
// three-letter extension. "study.dat" gives "study-Deleted-", the date and ".dat"; if that name is
// taken, "-2" is put after the date, then "-3", until a name is free.
std::string BackupNameFor(const std::string& dataPath, const CivilDate& date) {
    const std::string base = (dataPath.size() > 4 ? dataPath.substr(0, dataPath.size() - 4) : dataPath) +
                             "-Deleted-" + FormatDate(date);
    std::string name = base + ".dat";
    for (int n = 2; PathExists(name); ++n)
        name = base + "-" + IntegerText(n) + ".dat";
    return name;
}

// Each turn of the loop is a complete reading. It ends in a return unless the user accepts a
// widening, which starts another turn with the wider codebook, so `source` must be able to deliver
// its records more than once.
ResponseImportResult ImportRecords(const ResponseImportJob& job, const RecordSource& source,
                                   const WidenQuestion& askWiden, TaskControl& control) {
    PrivateCodebook book(job.ProjectPath);
    if (!book.Read(job.CodebookPath))
        return Failure(ResponseImportFailure::Codebook, "Unable to read the codebook.");
    CodebookTables& cb = book.Tables();
    const bool exists = PathExists(job.DataFilePath);
    const bool append = job.AppendToData && exists;
    // Taken before the codebook can be widened, because the records already in the data file must
    // still be cut at their old columns.
    const RecordLayout original = RecordLayoutOf(cb);
    // A widened codebook is written only with the data file, in one commit.
    bool widened = false;

    for (;;) {
        ResponseRecords run;
        control.ReportStatus("Reading");
        std::string why;
        int flag = 0;
        if (!source(cb, run, why, flag)) {
            ResponseImportResult r = Failure(ResponseImportFailure::Reader, why);
            r.ReaderFlag = flag;
            return r;
        }
        if (control.StopRequested())
            return Unchanged(ResponseImportFailure::Stopped, "The import was stopped.");
        // The log is closed here, before the notes on overlong answers below. Those are appended
        // to it directly and so are not held back by the limit on notes.
        run.EndNotes();
        // A source may leave this list short or empty; the loops below index it by variable
        // number, from 1 to VarCount.
        run.ExtraWidth.resize(static_cast<size_t>(cb.VarCount) + 1, 0);

        // What widening would make of each field: within the limit it is
        // offered; beyond it the answers are cut whatever the answer.
        const std::string crlf(CRLF);
        std::string growing, beyond;
        // Both counters rise for each field that can be widened, but ten at most are spelled out:
        // with 13 such fields the question lists ten and ends with "and 3 more fields".
        int offered = 0, listed = 0;
        for (int v = 1; v <= cb.VarCount; ++v) {
            int& grow = run.ExtraWidth[static_cast<size_t>(v)];
            if (grow <= 0) continue;
            const std::string& format = cb.VarFormats[v];
            const bool text = !format.empty() && (format[0] == 'A' || format[0] == 'a');
            // Added up in 64 bits so that a very long answer cannot overflow the sum before it is
            // compared with the limit. A field of 20 with an answer 15 longer wants 35.
            const int64_t wanted = int64_t{FieldWidth(format)} + grow;
            const int limit = text ? kMaxWidenedText : kMaxWidenedNumber;
            const std::string type = text ? "A" : "N";
            if (wanted > limit) {
                // `grow` refers to the entry in ExtraWidth, so clearing it also keeps the widening
                // loop below from touching this field.
                grow = 0;
                const std::string note = cb.VarNames[v] + ": answers " + IntegerText(wanted) +
                                         " characters long; a field can be at most " + type +
                                         IntegerText(limit) + ", so they are cut to " + format + ".";
                beyond += note + crlf;
                run.Log += "Note: " + note + kCrLf2;
            } else if (++offered, ++listed <= 10) {
                growing +=
                    cb.VarNames[v] + ": " + format + " would become " + type + IntegerText(wanted) + crlf;
            }
        }
        if (listed > 10) growing += "and " + IntegerText(listed - 10) + " more fields" + crlf;
        std::string question = WidenQuestionText();
        if (offered > 0) question += kCrLf2 + "Widening changes:" + crlf + growing;
        if (!beyond.empty()) question += kCrLf2 + "Too long for any field:" + crlf + beyond;
        // Without an `askWiden` function the answer counts as No and the answers stay cut. Fields
        // that are all beyond the limit raise no question either; they are just noted in the log.
        const bool widen = offered > 0 && askWiden && askWiden(question);
        // (A Stop while the question waited answered it.)
        if (control.StopRequested())
            return Unchanged(ResponseImportFailure::Stopped, "The import was stopped.");
        if (widen) {
            // Nothing has been written yet: widen the import's own codebook
            // (in memory; it is saved with the data file) and read the
            // source again.
            int start = 1;
            // All start columns are laid out anew, since a wider field pushes along those after
            // it. With widths 3 and 5 the second field starts at column 4; once the first grows to
            // 5, it starts at 6.
            for (int v = 1; v <= cb.VarCount; ++v) {
                const int grow = run.ExtraWidth[static_cast<size_t>(v)];
                std::string& format = cb.VarFormats[v];
                if (grow > 0) {
                    const size_t point = format.find('.');
                    // Keeps the type letter and whatever follows the point, so "N5.2" grown by 2
                    // becomes "N7.2". The sum fits an int because growth past the limit was
                    // cleared above.
                    format = format.substr(0, 1) + IntegerText(FieldWidth(format) + grow) +
                             (point == std::string::npos ? "" : format.substr(point));
                }
                cb.VarStartColumns[v] = start;
                start += FieldWidth(format);
            }
            widened = true;
            continue;
        }

        const RecordLayout layout = RecordLayoutOf(cb);
        const size_t width = static_cast<size_t>(std::max(layout.recordWidth, 0));
        // Brings each record to exactly the record width, which the fixed columns of the data file
        // depend on.
        for (std::string& r : run.Records)
            r.resize(width, ' ');

        // Respondents of this import, for replacing their earlier records.
        std::vector<char> used(run.Records.size(), 0);
        // Positions in Records by respondent ID. Records without an ID are left out and so end up
        // appended, but they still get an entry in `keys`, which keeps its indexes in step with
        // Records and `used`.
        std::unordered_map<std::string, std::vector<size_t>> byId;
        std::vector<RespondentKey> keys;
        const bool replaceKnown = append && job.ReplaceKnownRespondents;
        if (replaceKnown) {
            for (size_t i = 0; i < run.Records.size(); ++i) {
                keys.push_back(KeyOfRecord(cb, layout, job.Options, run.Records[i]));
                if (!keys.back().id.empty()) byId[keys.back().id].push_back(i);
            }
        }
        int64_t replaced = 0;
        auto replacement = [&](std::string_view old) -> const std::string* {
            // The old record's key is cut with the original layout, while the keys of the new
            // records were cut with the current one.
            const RespondentKey k = KeyOfRecord(cb, original, job.Options, old);
            const auto it = byId.find(k.id);
            if (it == byId.end()) return nullptr;
            for (size_t i : it->second) {
                // A new record stands in for one old record at most. If the data file holds
                // respondent 17 twice and the import once, the first is replaced and the second is
                // copied unchanged.
                if (used[i] || !SameRespondent(k, keys[i])) continue;
                used[i] = 1;
                ++replaced;
                return &run.Records[i];
            }
            return nullptr;
        };

        SafeFileWriter out;
        if (FileResult f = out.Open(job.DataFilePath); !f)
            return Unchanged(ResponseImportFailure::Write, f.Message);
        // The old file is read here while `out` is already open for the same path, so this relies
        // on the writer leaving that file alone until the commit.
        if (append &&
            !CopyExisting(job.DataFilePath, original, layout,
                          replaceKnown ? std::function<const std::string*(std::string_view)>(replacement)
                                       : nullptr,
                          out, control))
            return control.StopRequested()
                       ? Unchanged(ResponseImportFailure::Stopped, "The import was stopped.")
                       : Unchanged(ResponseImportFailure::Write,
                                   "Unable to read or write " + job.DataFilePath + ".");
        int64_t added = 0;
        for (size_t i = 0; i < run.Records.size(); ++i) {
            if (control.StopRequested())
                return Unchanged(ResponseImportFailure::Stopped, "The import was stopped.");
            // These records already went out in the place of an old one; writing them again would
            // double the respondent.
            if (used.size() > i && used[i]) continue;
            if (FileResult f = out.Write(run.Records[i] + std::string(CRLF)); !f)
                return Unchanged(ResponseImportFailure::Write, f.Message);
            ++added;
        }
        SafeFileWriter codebookOut;
        std::string codebookFile = job.CodebookPath;
        if (widened) {
            if (FileResult f = StageCodeBook(codebookFile, codebookOut); !f)
                return Unchanged(ResponseImportFailure::Write, "Unable to write the codebook. " + f.Message);
        }
        std::string kept;
        if (exists && !append) {
            // The data file being replaced is kept, under a name no other
            // import uses.
            kept = BackupNameFor(job.DataFilePath, Platform().clock->Now().date);
            // A hard link gives the old data a second name without copying it. Both names share
            // the same content, so the commit must put a new file at the path rather than write
            // into the old one. Where no link can be made, the content is copied.
            if (::link(job.DataFilePath.c_str(), kept.c_str()) != 0) {
                std::string contents;
                if (!ReadWholeFile(job.DataFilePath, contents) || !ReplaceFile(kept, contents))
                    return Unchanged(ResponseImportFailure::Write,
                                     "Unable to keep a backup of " + job.DataFilePath + ".");
            }
        }
        // The widened codebook and the data file replace the study's
        // together, or neither does.
        const FileResult committed =
            widened ? CommitFiles(codebookOut.TargetPath(), {&out, &codebookOut}) : out.Commit();
        if (!committed) {
            // Without a journal left behind no file was replaced; with one the
            // next open of the study finishes the change, as its message says.
            const bool pending = widened && PathExists(CommitJournalPath(codebookOut.TargetPath()));
            // With the change still pending, the message must not claim that nothing changed, and
            // the backup stays, as the old data may yet be replaced.
            if (pending) return Failure(ResponseImportFailure::Write, committed.Message);
            if (!kept.empty()) std::remove(kept.c_str());
            return Unchanged(ResponseImportFailure::Write, committed.Message);
        }
        ResponseImportResult r;
        r.ErrorFlag = 0;
        r.RecordsAdded = added;
        r.RecordsReplaced = replaced;
        r.ImportLog = run.Log;
        r.KeptCopy = kept;
        r.Variables = cb.VarCount;
        return r;
    }
}

// A Stop ends the reading with true and only part of the text, so the caller must ask the control
// before using it. False means that the file could not be opened or read.
bool ReadResponseSource(const std::string& path, std::string& text, TaskControl& control) {
    text.clear();
    // (A named pipe or a device is refused before anything waits on it.)
    int fd = -1;
    if (!OpenRegularFile(path, O_RDONLY | O_CLOEXEC, fd)) return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
    std::string chunk(size_t{1} << 20, '\0');
    for (;;) {
        if (control.StopRequested()) break;
        // Progress runs to three times the file's size: reading fills the first third, splitting
        // into lines the second and reading the entries the last. The lower bound of 1 keeps the
        // total above zero for an empty file or when fstat fails.
        control.ReportProgress(static_cast<int64_t>(text.size()), 3 * std::max<int64_t>(st.st_size, 1));
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n == 0) break;
        if (n < 0) {
            // Goes back through the Stop check, so a signal that interrupts the read also lets a
            // Stop be heard.
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        text.append(chunk, 0, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

ResponseImportResult ImportResponseFile(const ResponseImportJob& job, const std::string& responseFile,
                                        const WidenQuestion& askWiden, TaskControl& control) {
    if (!PathExists(responseFile))
        return Failure(ResponseImportFailure::Source, "File not found: " + responseFile);
    // The file is read and split once, hearing Stop as it goes, and kept for
    // a second pass.
    int64_t size = 0;
    // Both this callback and the one given to ResponseLines hold `size` by reference, because it
    // is not known until the source first runs.
    ResponseReadOptions options = job.Options;
    options.Stop = &control;
    options.Progress = [&control, &size](size_t line, size_t count) {
        control.ReportProgress(2 * size + static_cast<int64_t>(static_cast<double>(line) / count * size),
                               3 * size);
    };
    std::vector<std::string> lines;
    bool loaded = false, unreadable = false;
    const ResponseImportResult r = ImportRecords(
        job,
        [&](const CodebookTables& cb, ResponseRecords& records, std::string&, int&) {
            if (!loaded) {
                std::string bytes;
                if (!ReadResponseSource(responseFile, bytes, control)) {
                    unreadable = true;
                    return false;
                }
                if (control.StopRequested()) return true; // the import ends as stopped
                size = static_cast<int64_t>(bytes.size());
                lines = ResponseLines(bytes, &control, [&control, &size](size_t done, size_t) {
                    control.ReportProgress(size + static_cast<int64_t>(done), 3 * size);
                });
                if (control.StopRequested()) return true;
                // Set only after the split has run to its end, so lines cut short by a Stop are
                // not reused. After a widening, just the entries are read again, against the wider
                // codebook.
                loaded = true;
            }
            records = ReadResponseEntries(cb, options, lines);
            return true;
        },
        askWiden, control);
    // ImportRecords reports this case as a reader failure with an empty message, as the source
    // sets none; it is turned into a source failure that names the file.
    if (unreadable) return Failure(ResponseImportFailure::Source, "File not found: " + responseFile);
    return r;
}
