/*
 * Checks a data file against its codebook and rewrites it to fit when a repair is asked for.
 * Checking and repairing both pull their records through one streaming reader that hands each
 * record to a callback, so the two agree on where a record ends. The check fills a findings
 * structure, from which the question to the user and the listing are built. The repair works from
 * the file itself, not from the findings, and commits the new file only after the last record is
 * written. If the columns are renumbered too, it needs the layouts from before and after.
 */
#include "utilities/datafiles/DataCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "study/DataFileReader.h"
#include "utilities/datafiles/UtilityFiles.h"

namespace {

// Streams the records of a data file as the check sees them: CR LF, a lone
// CR and a lone LF end a record (the study reader takes LF-ended files, so
// a repair must not run their lines together), and a Ctrl-Z ends the data.
bool ForEachCheckRecord(const std::string& path, const std::function<bool(std::string_view)>& visit,
                        std::string& message, TaskControl& control) {
    int fd = -1;
    int err = 0;
    if (const FileResult r = OpenRegularFile(path, O_RDONLY, fd, 0, &err); !r) {
        message = FileProblemMessage("Cannot read", path, err != 0 ? std::strerror(err) : r.Message);
        return false;
    }
    // The size is used for progress reports only. The position must return to the start before the
    // first read.
    off_t total = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    std::string pending;
    std::vector<char> buffer(size_t{256} << 10);
    int64_t read = 0;
    bool pendingCr = false; // the last byte seen was a CR that ended a record
    bool ended = false;
    while (!ended) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            message = FileProblemMessage("Cannot read", path, std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        read += got;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[static_cast<size_t>(i)];
            if (c == '\x1a') {
                ended = true;
                break;
            }
            // The flag outlives a block, so a CR at the end of one read and its LF at the start of
            // the next still make one line end. The bytes "a\r\nb\r\rc" give four records: a, b,
            // an empty one and c.
            if (pendingCr) {
                pendingCr = false;
                if (c == '\n') continue; // the LF of a CR LF pair
            }
            if (c == '\r' || c == '\n') {
                if (!visit(pending)) {
                    ::close(fd);
                    return false;
                }
                pending.clear();
                pendingCr = c == '\r';
                continue;
            }
            pending.push_back(c);
        }
        // A stop is noticed once per block of up to 256 KiB, not after each record.
        if (control.StopRequested()) {
            ::close(fd);
            message = "Stopped.";
            return false;
        }
        control.ReportProgress(read, total);
    }
    ::close(fd);
    // A last record without a line end is a record all the same.
    if (!pending.empty() && !visit(pending)) return false;
    return true;
}

std::string LogLine(int64_t record, size_t length, bool tooLong) {
    return "Record " + IntegerText(record) + " was " + IntegerText(static_cast<int64_t>(length)) +
           " characters. " + (tooLong ? "Extra data was truncated." : "Data was padded with spaces.");
}

} // namespace

ColumnCheck CheckColumns(const CodebookTables& cb) {
    ColumnCheck check;
    int32_t next = 1;
    for (const FieldLayout& field : LayoutOf(cb)) {
        // The expected column advances by the widths alone. Widths 3 and 2 require starts 1 and 4;
        // a second start of 5 leaves a gap and clears the flag, which nothing sets again.
        if (field.Start != next) check.Contiguous = false;
        next += field.Width;
    }
    check.RecordLength = RecordLengthOf(cb);
    return check;
}

// The codebook tables are indexed from 1, so slot 0 is left alone. Widths 3, 2 and 8 give the
// starts 1, 4 and 6, and 14 as the next free column. The old starts are overwritten here, so a
// caller that wants RepairDataFile to move the fields must copy the tables first.
void RenumberColumns(CodebookTables& cb) {
    int32_t next = 1;
    for (int i = 1; i <= cb.VarCount && i < kCodebookTableSize; ++i) {
        cb.VarStartColumns[static_cast<size_t>(i)] = next;
        next += FieldWidth(cb.VarFormats[static_cast<size_t>(i)]);
    }
    cb.NextFreeColumn = next;
}

bool CheckDataFile(const std::string& dataPath, int32_t recordLength, DataCheckFindings& findings,
                   std::string& message, TaskControl& control) {
    findings = DataCheckFindings();
    const size_t length = static_cast<size_t>(std::max(recordLength, 0));
    return ForEachCheckRecord(
        dataPath,
        [&](std::string_view record) {
            ++findings.Records;
            if (record.size() != length) {
                const bool tooLong = record.size() > length;
                (tooLong ? findings.TooLong : findings.TooShort) += 1;
                findings.ChangeLog.push_back(LogLine(findings.Records, record.size(), tooLong));
            }
            // Only the part that a repair would keep is searched, so a control character beyond
            // the record length does not count. The cast matters where char is signed: bytes of
            // 128 and above would be negative and pass for control characters. One record can add
            // to both a length count and Invalid.
            const std::string_view kept = record.substr(0, std::min(record.size(), length));
            if (std::any_of(kept.begin(), kept.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 32; }))
                ++findings.Invalid;
            return true;
        },
        message, control);
}

std::string FindingsQuestion(const DataCheckFindings& f) {
    std::string text = "There are " + IntegerText(f.Records) + " records in the data file.\r\n\r\n";
    if (f.TooLong > 0) text += IntegerText(f.TooLong) + " records were too long.\r\n";
    if (f.TooShort > 0) text += IntegerText(f.TooShort) + " records were too short.\r\n";
    if (f.Invalid > 0) text += IntegerText(f.Invalid) + " records contained invalid data.\r\n";
    text += "\r\nDo you want to attempt to fix the data file?";
    return text;
}

bool RepairDataFile(const std::string& dataPath, int32_t recordLength, const CodebookTables* from,
                    const CodebookTables* moveTo, std::string& message, TaskControl& control) {
    SafeFileWriter writer;
    if (FileResult opened = writer.Open(dataPath); !opened) {
        message = FileProblemMessage("Cannot write", dataPath, opened.Message);
        return false;
    }
    std::vector<FieldLayout> oldLayout;
    std::vector<FieldLayout> newLayout;
    int32_t newLength = recordLength;
    // The fields move only when both layouts are given; otherwise newLayout stays empty and the
    // records keep their columns. The records read are still fitted to recordLength, while
    // newLength is the size of the lines written.
    if (from && moveTo) {
        oldLayout = LayoutOf(*from);
        newLayout = LayoutOf(*moveTo);
        newLength = RecordLengthOf(*moveTo);
    }
    const size_t length = static_cast<size_t>(std::max(recordLength, 0));
    std::string line;
    FileResult state;
    const bool read = ForEachCheckRecord(
        dataPath,
        [&](std::string_view record) {
            // The record is fitted before any field is cut from it, so the old columns are
            // measured on a line of the full old length.
            std::string fixed = FitRecord(record, length);
            for (char& c : fixed)
                if (static_cast<unsigned char>(c) < 32) c = ' ';
            if (!newLayout.empty()) {
                // Each line starts out blank and the fields are copied in. With widths 3 and 2,
                // old starts 1 and 6 and new starts 1 and 4, "abc  de" becomes "abcde".
                line.assign(static_cast<size_t>(std::max(newLength, 0)), ' ');
                for (size_t v = 0; v < newLayout.size() && v < oldLayout.size(); ++v) {
                    const std::string_view field =
                        CutField(fixed, DataField{oldLayout[v].Start, oldLayout[v].Width});
                    // Columns count from 1 and string positions from 0, so column 4 is position 3.
                    // The copy below is clipped at the end of the line.
                    const size_t at = static_cast<size_t>(std::max(newLayout[v].Start, 1) - 1);
                    if (at < line.size())
                        std::copy_n(field.begin(), std::min(field.size(), line.size() - at),
                                    line.begin() + at);
                }
            } else {
                line = std::move(fixed);
            }
            // The repaired file ends its lines with CR LF, whichever line end the record had
            // before.
            line += "\r\n";
            state = writer.Write(line);
            return static_cast<bool>(state);
        },
        message, control);
    if (!read) return false;
    if (!state) {
        message = FileProblemMessage("Cannot write", dataPath, state.Message);
        return false;
    }
    if (FileResult committed = writer.Commit(); !committed) {
        message = FileProblemMessage("Cannot write", dataPath, committed.Message);
        return false;
    }
    return true;
}

// The findings must come from a check made before the repair, since the repair keeps no log of its
// own. Only changes of length are listed; control characters turned into blanks are not.
std::string RepairListing(const std::string& dataPath, int32_t recordLength,
                          const DataCheckFindings& findings) {
    std::string text = "Listing of the changes made to data file " + dataPath + "\r\n";
    text += "Record length = " + IntegerText(recordLength) + "\r\n\r\n";
    for (const std::string& line : findings.ChangeLog)
        text += line + "\r\n";
    return text;
}
