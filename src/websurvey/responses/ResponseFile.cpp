/*
 * Turns downloaded survey responses into fixed-width data records laid out by the codebook.
 * ResponseLines cuts the bytes into lines with ResponseLineSplitter and converts each to
 * Windows-1252; ReadResponseEntries hands such lines to EntryReader, which finds the entries,
 * merges pages of one respondent and places the answers in their columns. Answers that do not fit
 * or match are shortened or left blank and reported through ResponseRecords::Note.
 * ResponseEntryProbe runs the same splitter over a stream to tell whether it holds an entry, and
 * KeyOfRecord reads ID and address back from a finished record. Variables and columns count from
 * 1.
 */
#include "websurvey/responses/ResponseFile.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "study/DataFileReader.h"

namespace {

const std::string kCrLf2 = std::string(CRLF) + std::string(CRLF);

// An empty start matches nothing, so a marker option left empty does not match each line.
// StartsWithNoCase has no such guard and is used with a fixed word.
bool StartsWith(std::string_view text, std::string_view start) {
    return !start.empty() && text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && EqualsNoCase(text.substr(0, start.size()), start);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return UpperCase(text).find(UpperCase(part)) != std::string::npos;
}

// The bytes Windows-1252 leaves undefined: a text holding one is neither
// UTF-8 (it would have been converted) nor Windows-1252.
bool HoldsUndefinedByte(std::string_view text) {
    return text.find_first_of("\x81\x8D\x8F\x90\x9D") != std::string_view::npos;
}

bool AllBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// Reads one list of lines into records. It keeps references to the codebook, options and output,
// so they must outlive it, and it is good for one Read, since Finish shifts the record indexes.
class EntryReader {
public:
    EntryReader(const CodebookTables& cb, const ResponseReadOptions& o, ResponseRecords& out)
        : cb_(cb), o_(o), out_(out), layout_(RecordLayoutOf(cb)) {
        // emplace keeps the first entry, so of two variables whose names differ only in case the
        // lower number wins.
        for (int i = 1; i <= cb.VarCount; ++i)
            names_.emplace(UpperCase(cb.VarNames[i]), i);
        out_.ExtraWidth.assign(static_cast<size_t>(cb.VarCount) + 1, 0);
    }

    // Each round of the outer loop handles one entry: find its start line, read the header for ID
    // and date, choose the record, then place answers until the next start line. ids leads from a
    // respondent ID to a record index, and recordIp holds the address of the record at the same
    // index.
    void Read(const std::vector<std::string>& lines) {
        size_t at = 0;
        std::string pending;
        bool hasPending = false;
        std::string ip;
        int entry = 0;
        std::unordered_map<std::string, size_t> ids; // respondent ID -> record
        std::vector<std::string> recordIp;
        auto beginsEntry = [&](const std::string& l) {
            // An empty e-mail marker marks nothing: every line a start line
            // would import nothing at all.
            return StartsWith(l, kWebStartLine) || StartsWith(l, o_.StartEmailHeader);
        };
        for (;;) {
            // A Stop ends the reading at the next line; what was read is then
            // not used.
            if (Stopping(at, lines.size())) return;
            std::string date, id;
            std::string line;
            // The start line that ended the last entry's answers was already taken from the list,
            // so it is used before the search goes on.
            if (hasPending) {
                line = pending;
                hasPending = false;
            } else {
                bool found = false;
                while (at < lines.size()) {
                    if (Stopping(at, lines.size())) return;
                    line = lines[at++];
                    if (beginsEntry(line)) {
                        found = true;
                        break;
                    }
                }
                if (!found) break;
            }
            // The address is read from the 12th character of a web start line. An e-mail entry has
            // none, and the merge below lets an empty address match any other.
            ip = StartsWith(line, kWebStartLine) ? Trim(Mid(line, 12)) : std::string();
            ++entry;
            const std::string n = IntegerText(entry);
            bool ended = false;
            // Start lines have no meaning within the header. The date line or the end marker
            // closes it, so the ID is found only if its line comes before that.
            while (!ended) {
                if (Stopping(at, lines.size())) return;
                if (at >= lines.size()) {
                    // The unfinished entry is dropped, while the records read before it are still
                    // finished and kept.
                    Note("E-mail #" + n + " - Abrupt ending in e-mail file. " + o_.EndEmailHeader +
                         "not in the header.");
                    return Finish();
                }
                const std::string& h = lines[at++];
                if (StartsWith(h, o_.EmailDateField)) date = Trim(h.substr(o_.EmailDateField.size()));
                if (StartsWith(h, kRespondentIdLine)) id = Trim(Mid(h, 15));
                if (StartsWith(h, kDateTimeLine)) {
                    date = Trim(Mid(h, 11));
                    ended = true;
                }
                if (StartsWith(h, o_.EndEmailHeader)) ended = true;
            }
            if (id.empty()) {
                Note("Entry #" + n + " on " + date + " - IP: " + ip +
                     " - RespondentID field was blank. This entry was skipped. ");
                // The answers of this entry are still ahead; the search for the next start line
                // passes over them.
                continue;
            }
            // Pages of one respondent merge into one record, but only when they
            // come from the same address: another address with the same ID is
            // kept apart and noted, so one respondent cannot overwrite another.
            size_t r;
            bool created = false;
            const auto it = ids.find(id);
            if (it != ids.end() &&
                (recordIp[it->second] == ip || ip.empty() || recordIp[it->second].empty())) {
                // Answers of this page replace those of the earlier one variable by variable;
                // columns it does not mention stay.
                r = it->second;
            } else {
                if (it != ids.end())
                    Note("Entry #" + n + " on " + date + " - IP: " + ip + " - Respondent ID " + id +
                         " was already imported from another IP address. The entry was written as a record "
                         "of its own.");
                // Records and recordIp grow together, as r is an index into both.
                r = out_.Records.size();
                out_.Records.push_back(Blank());
                recordIp.push_back(ip);
                ids[id] = r;
                created = true;
            }
            std::string& record = out_.Records[r];
            // The notes quote this date. It is replaced below by the stored form when the codebook
            // has the date variable, so "Mar 5, 2024" is then quoted as 20240305.
            std::string shownDate = date;
            // PutFieldByName changes the value it is given, hence the copies; id is still needed
            // unchanged as the key in ids.
            std::string idValue = id, ipValue = ip;
            PutFieldByName(record, o_.RespondentIDVarName, idValue, n, shownDate);
            PutFieldByName(record, o_.IPAddressVarName, ipValue, n, shownDate);
            std::string today = date;
            if (Find(o_.TodayVarName) != 0) {
                PutFieldByName(record, o_.TodayVarName, today, n, shownDate);
                shownDate = today;
            }
            while (at < lines.size()) {
                if (Stopping(at, lines.size())) return;
                const std::string& l = lines[at++];
                if (AllBlank(l)) continue;
                if (beginsEntry(l)) {
                    pending = l;
                    hasPending = true;
                    break;
                }
                // Split at the first colon, so "Q5: 10:30" gives the name Q5 and the answer
                // "10:30". A line without a colon is taken whole as a name and finds no variable.
                const size_t colon = l.find(':');
                const std::string name = colon == std::string::npos ? l : l.substr(0, colon);
                // Only the name decides: an answer that mentions these words is kept.
                if (o_.SkipGeneratorLines) {
                    // These tests come before the lookup, so such a name is skipped even when the
                    // codebook has a variable called that.
                    if (ContainsNoCase(name, "_PIPE") || ContainsNoCase(name, "_ROTATE") ||
                        ContainsNoCase(name, "DYNAMICSUM_"))
                        continue;
                    const std::string whole = Trim(l);
                    if (EqualsNoCase(whole, "RETAIN") || EqualsNoCase(whole, "ROTATE") ||
                        EqualsNoCase(whole, "ROTATE_CHECKBOX"))
                        continue;
                }
                const int v = colon == std::string::npos ? 0 : Find(name);
                if (v != 0) {
                    Place(record, v, Trim(l.substr(colon + 1)), n, shownDate);
                    continue;
                }
                // These lines pass without a note: those holding "?@?", quoted ones, those
                // starting with "BUTTON" and rules made of hyphens. They are tested after the
                // lookup, so a variable called Button1 still gets its answer.
                if (l.find("?@?") != std::string::npos || StartsWith(l, ">") ||
                    StartsWithNoCase(l.substr(0, std::min<size_t>(6, l.size())), "BUTTON") ||
                    l.find_first_not_of('-') == std::string::npos)
                    continue;
                if (o_.NoteUnknownFields)
                    Note("Entry #" + n + " on " + shownDate + " - Field name (" + name +
                         ") not in codebook. This field was skipped. ");
            }
            // A new record can still be blank when the codebook has no variable for ID, address or
            // date and no answer was placed. It is the last in the list, so popping both lists
            // keeps their indexes in step.
            if (AllBlank(record) && created) {
                out_.Records.pop_back();
                recordIp.pop_back();
                ids.erase(id);
            }
        }
        Finish();
    }

private:
    // Tested at every line; the progress is told now and then.
    bool Stopping(size_t at, size_t lines) {
        // The mask lets each 65,536th call report progress. Without a Stop object the reading runs
        // to its end.
        if (o_.Progress && (++turns_ & 0xFFFF) == 0) o_.Progress(at, lines);
        return o_.Stop && o_.Stop->StopRequested();
    }
    uint64_t turns_ = 0;
    // Records holding only the ID, address and date are left out, with a note.
    void Finish() {
        // Dropping records shifts the indexes that ids and recordIp rely on, so this comes after
        // the last entry.
        std::vector<std::string> kept;
        for (std::string& r : out_.Records)
            if (!MissingAllData(r)) kept.push_back(std::move(r));
        out_.Records = std::move(kept);
    }

    // Blanks the ID, address and date in a copy and looks at what remains, so the record itself is
    // not altered.
    bool MissingAllData(const std::string& record) {
        std::string copy = record;
        std::string values[3];
        const std::string* names[3] = {&o_.RespondentIDVarName, &o_.IPAddressVarName, &o_.TodayVarName};
        for (int k = 0; k < 3; ++k) {
            const int v = Find(*names[k]);
            if (v == 0) continue;
            const int start = Start(v), width = Width(v);
            if (start < 1) continue;
            values[k] = Trim(Mid(copy, static_cast<size_t>(start), static_cast<size_t>(width)));
            PutAt(copy, start, std::string(static_cast<size_t>(width), ' '));
        }
        if (!AllBlank(copy)) return false;
        const std::string& d = values[2];
        // A stored date of 20240315 is shown as 03-15-24.
        Note("ID: " + values[0] + "  IP: " + values[1] + "  Date: " + Mid(d, 5, 2) + "-" + Mid(d, 7, 2) +
             "-" + Mid(d, 3, 2) + " - Missing all data. Not written to data file.");
        return true;
    }

    // 0 means not found. An empty name finds nothing, so a variable option left empty switches its
    // field off.
    int Find(std::string_view name) const {
        const auto it = names_.find(UpperCase(name));
        return it == names_.end() || name.empty() ? 0 : it->second;
    }
    std::string Blank() const {
        return std::string(static_cast<size_t>(std::max(layout_.recordWidth, 0)), ' ');
    }
    void Note(const std::string& text) { out_.Note(text); }
    void Excess(int v, int by) {
        // Keeps the largest excess per variable: answers 2 and 5 characters too long leave 5,
        // enough to widen the field for both.
        int& e = out_.ExtraWidth[static_cast<size_t>(v)];
        e = std::max(e, by);
    }
    int Width(int v) const { return layout_.width[static_cast<size_t>(v)]; }
    int Start(int v) const { return layout_.start[static_cast<size_t>(v)]; }
    bool IsText(int v) const { return layout_.text[static_cast<size_t>(v)] != 0; }

    // The value comes back as stored, shortened or padded to the field width, and Read uses that
    // for the date. It is left-aligned whatever the variable's format.
    void PutFieldByName(std::string& record, const std::string& name, std::string& value,
                        const std::string& n, const std::string& date) {
        const int v = Find(name);
        if (v == 0) return;
        // Converted before the fit: "Mar 5, 2024" takes 11 characters, its stored form 8.
        if (EqualsNoCase(name, o_.TodayVarName)) value = ConvertMonthNameDate(value);
        BlankControlCharacters(value);
        const int w = Width(v);
        FitText(v, value, n, date);
        value.resize(static_cast<size_t>(w), ' ');
        PutAt(record, Start(v), value);
    }

    // A text longer than its field: its references written as '?' when that
    // fits, else cut where no reference breaks. The excess is offered to
    // widen the field by either way.
    void FitText(int v, std::string& value, const std::string& n, const std::string& date) {
        const int w = Width(v);
        if (static_cast<int>(value.size()) <= w) return;
        // Measured before FitReferencedText changes the value, since the excess cannot be told
        // afterwards.
        Excess(v, static_cast<int>(value.size()) - w);
        const ReferenceFit fit = FitReferencedText(value, static_cast<size_t>(std::max(w, 0)), true);
        if (fit.questioned != 0)
            Note("Entry #" + n + " on " + date + " - Variable" + Str(v) + " (" + cb_.VarNames[v] +
                 ") had a response whose character references did not fit the field width \"" + value +
                 "\". " + IntegerText(static_cast<int64_t>(fit.questioned)) +
                 (fit.questioned == 1 ? " character that Windows-1252 lacks was"
                                      : " characters that Windows-1252 lacks were") +
                 " written as ?.");
        else
            TooLong(v, value, n, date);
    }

    void TooLong(int v, const std::string& cut, const std::string& n, const std::string& date) {
        Note("Entry #" + n + " on " + date + " - Variable" + Str(v) + " (" + cb_.VarNames[v] +
             ") had a response longer than the field width \"" + cut + "\". The response was truncated.");
    }

    // The code of the label equal to the answer (whole label, any case).
    static bool CodeOfLabel(const std::string& labels, const std::string& answer, std::string& code) {
        // Walks entries separated by "^^", each a code, "=" and a label that ends at a semicolon.
        // With "1=Yes^^$2=No;x" the answer "no" gives "2": the label is cut to "No", and a leading
        // "$" is dropped from a code longer than one character. Entries without "=" are passed
        // over, and the first match wins.
        size_t pos = 0;
        while (pos < labels.size()) {
            const size_t marker = labels.find("^^", pos);
            const std::string entry =
                labels.substr(pos, marker == std::string::npos ? std::string::npos : marker - pos);
            pos = marker == std::string::npos ? labels.size() : marker + 2;
            const size_t equals = entry.find('=');
            if (equals == std::string::npos) continue;
            std::string label = entry.substr(equals + 1);
            const size_t semicolon = label.find(';');
            if (semicolon != std::string::npos) label.resize(semicolon);
            if (!EqualsNoCase(Trim(label), answer)) continue;
            code = Trim(entry.substr(0, equals));
            if (code.size() > 1 && code[0] == '$') code.erase(0, 1);
            return true;
        }
        return false;
    }

    // Takes an answer through conversion, fitting and alignment, in that order. The full field
    // width is written in each case, so an empty answer blanks what an earlier page stored.
    void Place(std::string& record, int v, std::string answer, const std::string& n,
               const std::string& date) {
        // Control characters become blanks first, so that one at either end is trimmed off as
        // well.
        BlankControlCharacters(answer);
        answer = Trim(answer);
        const int w = Width(v);
        if (HoldsUndefinedByte(answer)) {
            Note("Entry #" + n + " on " + date + " - The response to variable" + Str(v) + " (" +
                 cb_.VarNames[v] + ") is neither UTF-8 nor Windows-1252 text. The variable was left blank.");
            PutAt(record, Start(v), std::string(static_cast<size_t>(w), ' '));
            return;
        }
        if (o_.LabelsToCodes && !answer.empty() && !cb_.VarResponses[v].empty()) {
            std::string code;
            // A slider or a typed number posts the number itself, which
            // stands as it is in a numeric field when no label has its text.
            bool matched = CodeOfLabel(cb_.VarResponses[v], answer, code);
            // With the labels "1=Low^^10=High" a posted 7 has no label and is stored as 7. The
            // answer must be a bare number at this point: "7%" is not cleaned until later and is
            // left blank.
            if (!matched && !IsText(v) && CheckNumeric(answer)) {
                code = answer;
                matched = true;
            }
            if (!matched) {
                Note("Entry #" + n + " on " + date + " - The response to variable" + Str(v) +
                     " did not have a matching value label. The variable was left blank.");
                PutAt(record, Start(v), std::string(static_cast<size_t>(w), ' '));
                return;
            }
            answer = code;
        }
        // Text is padded on the right, numbers further down on the left: in three columns "ab"
        // becomes "ab " and 7 becomes "  7".
        if (IsText(v)) {
            FitText(v, answer, n, date);
            answer.resize(static_cast<size_t>(w), ' ');
            PutAt(record, Start(v), answer);
            return;
        }
        // A number is checked whole before its width: cutting "12345" to "123"
        // would store another number.
        if (!answer.empty()) {
            // Cleaned before the check, so that "$12" and "15%" are stored as 12 and 15.
            answer = CleanNumericAnswer(answer);
            if (!CheckNumeric(answer)) {
                Note("Entry #" + n + " on " + date + " - Field name (" + UpperCase(cb_.VarNames[v]) +
                     ") had non-numeric data \"" + answer + "\". This field was left blank.");
                answer.clear();
            } else if (static_cast<int>(answer.size()) > w) {
                // For 12345 in three columns the field stays blank and an excess of 2 is recorded,
                // the amount by which it would have to be widened.
                Excess(v, static_cast<int>(answer.size()) - w);
                Note("Entry #" + n + " on " + date + " - Variable" + Str(v) + " (" + cb_.VarNames[v] +
                     ") had a response longer than the field width \"" + answer +
                     "\". A number cannot be cut, so the field was left blank.");
                answer.clear();
            }
        }
        if (static_cast<int>(answer.size()) < w)
            answer.insert(0, static_cast<size_t>(w) - answer.size(), ' ');
        PutAt(record, Start(v), answer);
    }

    const CodebookTables& cb_;
    const ResponseReadOptions& o_;
    ResponseRecords& out_;
    RecordLayout layout_;
    std::unordered_map<std::string, int> names_;
};

// Web and mail texts may come as UTF-8 or Windows-1252, and each post as the
// browser chose: one line (one answer) that is UTF-8 says nothing about the
// next. A line is UTF-8 when it holds a character above ASCII and every such
// character is well formed (its shortest form, no surrogate, at most
// U+10FFFF); any other line is Windows-1252 text.
bool ValidUtf8WithWideCharacters(std::string_view bytes) {
    // Pure ASCII returns false, which does no harm as it reads the same in both encodings. The
    // bytes C3 A9 form one character and give true; a lone E9 before a space is malformed and
    // marks the line as Windows-1252.
    bool wide = false;
    for (size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t length = Utf8CharacterAt(bytes, i, cp);
        if (length == 0) return false;
        wide = true;
        i += length;
    }
    return wide;
}

// The data file holds Windows-1252. A character it lacks is kept as the
// character reference ("&#321;") a browser sends for it from a
// Windows-1252 page, so that an answer reads the same whichever page it
// came from.
std::string SourceLine(std::string_view line) {
    // An unconverted line is copied byte for byte, including bytes that Windows-1252 leaves
    // undefined; Place looks for those later.
    if (!ValidUtf8WithWideCharacters(line)) return std::string(line);
    return Utf8ToCp1252Kept(line);
}

} // namespace

// Copies the codebook's columns into arrays indexed by variable number, with slot 0 unused. A
// format beginning with "A" marks a text variable.
RecordLayout RecordLayoutOf(const CodebookTables& cb) {
    RecordLayout l;
    const size_t n = static_cast<size_t>(std::max<int>(cb.VarCount, 0)) + 1;
    l.start.assign(n, 0);
    l.width.assign(n, 0);
    l.text.assign(n, 0);
    for (int i = 1; i <= cb.VarCount; ++i) {
        l.start[static_cast<size_t>(i)] = cb.VarStartColumns[i];
        l.width[static_cast<size_t>(i)] = FieldWidth(cb.VarFormats[i]);
        l.text[static_cast<size_t>(i)] = !cb.VarFormats[i].empty() && cb.VarFormats[i][0] == 'A';
    }
    // The record ends where the last variable ends: a start of 20 and a width of 5 give 24.
    if (cb.VarCount > 0)
        l.recordWidth = cb.VarStartColumns[cb.VarCount] + FieldWidth(cb.VarFormats[cb.VarCount]) - 1;
    return l;
}

void ResponseRecords::Note(const std::string& text) {
    // Each note is counted but only the first kMaxResponseNotes are logged, which bounds the log
    // for a damaged file.
    if (++Notes <= kMaxResponseNotes) Log += text + kCrLf2;
}

void ResponseRecords::EndNotes() {
    // Belongs after the last note, when the count is final; a second call would add the line
    // again.
    if (Notes > kMaxResponseNotes)
        Log += "And " + IntegerText(Notes - kMaxResponseNotes) + " more notes like these." + kCrLf2;
}

ResponseRecords ReadResponseEntries(const CodebookTables& codebook, const ResponseReadOptions& options,
                                    const std::vector<std::string>& lines) {
    ResponseRecords out;
    EntryReader reader(codebook, options, out);
    // A stopped reading returns here too, with records that Finish has not gone through, so
    // callers have to check the stop before using them.
    reader.Read(lines);
    return out;
}

std::vector<std::string> ResponseLines(const std::string& bytes, const StopControl* stop,
                                       const ResponseProgress& progress) {
    std::vector<std::string> lines;
    // The splitter reuses the buffer behind the line it passes, so SourceLine has to return a
    // copy.
    ResponseLineSplitter splitter([&lines](std::string_view line) { lines.push_back(SourceLine(line)); });
    const std::string_view text(bytes);
    // Pieces of 1 MiB let Stop and the progress in between them; the splitter joins a line that
    // crosses a border.
    constexpr size_t kPiece = size_t{1} << 20;
    for (size_t at = 0; at < text.size(); at += kPiece) {
        if (stop && stop->StopRequested()) return lines;
        if (progress && at > 0) progress(at, text.size());
        splitter.Feed(text.substr(at, kPiece));
    }
    splitter.Finish();
    return lines;
}

// keep limits how many bytes of a line are held. The rest is dropped, but the line still counts as
// one.
ResponseLineSplitter::ResponseLineSplitter(Sink sink, size_t keep) : sink_(std::move(sink)), keep_(keep) {}

void ResponseLineSplitter::Feed(std::string_view bytes) {
    if (form_ == Form::Unknown) {
        // The form of the text is told from its first three bytes, so pieces are held until that
        // many have come. lead_ may hold far more by then, and Decide feeds it all back.
        lead_.append(bytes);
        if (lead_.size() < 3) return;
        Decide();
        return;
    }
    if (form_ == Form::Utf8)
        Split(bytes);
    else
        FeedUtf16(bytes);
}

void ResponseLineSplitter::Decide() {
    std::string lead;
    lead.swap(lead_);
    // -1 marks a byte that is not there, so a text of one character does not look like one
    // followed by NUL.
    int first[3] = {-1, -1, -1};
    for (size_t i = 0; i < 3 && i < lead.size(); ++i)
        first[i] = static_cast<unsigned char>(lead[i]);
    const auto byte = [&first](size_t i) { return first[i]; };
    size_t skip = 0;
    // Set before the Feed at the end, which would otherwise collect the same bytes again. This
    // form passes bytes unchanged and so covers Windows-1252 text too, which SourceLine tells
    // apart line by line.
    form_ = Form::Utf8;
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        skip = 3;
    } else if (byte(0) == 0xFF && byte(1) == 0xFE) {
        form_ = Form::Utf16Le;
        utf16Text_ = Utf16ToUtf8(false, kReplacement);
        skip = 2;
    } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
        form_ = Form::Utf16Be;
        utf16Text_ = Utf16ToUtf8(true, kReplacement);
        skip = 2;
    } else if (byte(0) > 0 && byte(1) == 0) {
        // Text holds no NUL byte: one beside the first character is half of it.
        form_ = Form::Utf16Le;
        // The bytes 41 00 are "A" in little-endian order. There is no byte order mark here, so
        // nothing is skipped.
        utf16Text_ = Utf16ToUtf8(false, kReplacement);
    } else if (byte(0) == 0 && byte(1) > 0) {
        form_ = Form::Utf16Be;
        utf16Text_ = Utf16ToUtf8(true, kReplacement);
    }
    Feed(std::string_view(lead).substr(std::min(skip, lead.size())));
}

void ResponseLineSplitter::FeedUtf16(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    // utf16Text_ lives on between calls, since a piece can end in the middle of a character.
    utf16Text_.Feed(bytes, text);
    Split(text);
}

// CR, LF and CR LF each end one line. afterCr_ outlives the call, so a CR closing one piece and an
// LF opening the next still make one line end, with no empty line between.
void ResponseLineSplitter::Split(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            // The CR before it ended the line already.
            if (!afterCr_) EndLine();
            afterCr_ = false;
            ++i;
            continue;
        }
        if (c == '\r') {
            EndLine();
            afterCr_ = true;
            ++i;
            continue;
        }
        afterCr_ = false;
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        inLine_ = true;
        // Bytes past keep_ are skipped up to the line break, so a huge line takes no more memory
        // than the limit.
        if (line_.size() < keep_) line_.append(text.substr(i, std::min(end - i, keep_ - line_.size())));
        i = end;
    }
}

void ResponseLineSplitter::EndLine() {
    // The view is good during this call; line_ is cleared and reused for the next line.
    sink_(line_);
    line_.clear();
    inLine_ = false;
}

void ResponseLineSplitter::Finish() {
    // Text shorter than three bytes is still waiting in lead_ and is decided and split now.
    if (form_ == Form::Unknown) Decide();
    if (form_ != Form::Utf8) {
        std::string text;
        utf16Text_.Finish(text);
        Split(text);
    }
    // A last line without a break is delivered; text that ends in a break gives no extra empty
    // line.
    if (inLine_) EndLine();
}

// The markers compared in Line must fit into the 64 bytes kept of a line, or they would not match.
ResponseEntryProbe::ResponseEntryProbe()
    // Only a line's start is compared.
    : splitter_([this](std::string_view line) { Line(line); }, 64) {}

void ResponseEntryProbe::Feed(std::string_view bytes) {
    if (!found_) splitter_.Feed(bytes);
}

bool ResponseEntryProbe::Finish() {
    // The last line may lack its break and still be the one that decides.
    if (!found_) splitter_.Finish();
    return found_;
}

// As the import reads an entry: a start line opens a header, which its
// "Date_Time:" line ends; a start line inside a header is a header line.
void ResponseEntryProbe::Line(std::string_view line) {
    // One piece can hold many lines, and the splitter goes on delivering them after the answer is
    // known.
    if (found_) return;
    if (!header_) {
        header_ = StartsWith(line, kWebStartLine);
        return;
    }
    if (StartsWith(line, kRespondentIdLine))
        found_ = true;
    else if (StartsWith(line, kDateTimeLine))
        header_ = false;
}

bool CheckNumeric(std::string_view text) {
    // Empty text passes, as a numeric field may be blank. Otherwise an optional sign, digits and
    // at most one point are taken: "-3.5" and ".5" pass, "1.2.3", "1,5" and "-" do not.
    if (text.empty()) return true;
    size_t i = 0;
    if (text[0] == '+' || text[0] == '-') i = 1;
    int digits = 0, points = 0;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i]))
            ++digits;
        else if (text[i] == '.' && ++points == 1)
            continue;
        else
            return false;
    }
    return digits > 0;
}

std::string CleanNumericAnswer(std::string answer) {
    // A trailing minus moves to the front, so "5-" becomes "-5"; then a closing "%" and a leading
    // "$" go, so "$5%" gives 5. A lone "%" ends up empty, which Place stores as a blank field.
    if (answer.size() > 1 && answer.back() == '-') answer = "-" + answer.substr(0, answer.size() - 1);
    if (!answer.empty() && answer.back() == '%') answer.pop_back();
    if (answer.size() > 1 && answer[0] == '$') answer.erase(0, 1);
    return answer;
}

// Turns "Mar 5, 2024" into 20240305. Text without a month name, such as a date already converted,
// comes back as it is, and so does one whose day or year cannot be used.
std::string ConvertMonthNameDate(const std::string& text) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 0; m < 12; ++m) {
        const size_t at = text.find(kMonths[m]);
        if (at == std::string::npos) continue;
        const size_t blank = text.find(' ', at);
        if (blank == std::string::npos) return text;
        // Sought after the month, so the first comma in "Tue, Mar 5, 2024" is not mistaken for the
        // one before the year.
        const size_t comma = text.find(',', blank);
        if (comma == std::string::npos) return text;
        auto number = [&](size_t p) {
            while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
                ++p;
            int n = 0;
            // The cap ends a long run of digits before the int could overflow.
            while (p < text.size() && IsDigit(text[p]) && n < 100000)
                n = n * 10 + (text[p++] - '0');
            return n;
        };
        const int day = number(blank + 1);
        const int year = number(comma + 1);
        if (day == 0 || year < 2001) return text;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, m + 1, day);
        return buffer;
    }
    return text;
}

void BlankControlCharacters(std::string& text) {
    for (char& c : text) {
        // A plain char may be signed, which would make accented letters negative and blank them as
        // values below 32.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) c = ' ';
    }
}

void PutAt(std::string& record, int start, std::string_view value) {
    // start is a column counted from 1. What would fall past the end of the record is dropped, so
    // the record keeps its length.
    if (start < 1) return;
    for (size_t i = 0; i < value.size(); ++i) {
        const size_t at = static_cast<size_t>(start - 1) + i;
        if (at >= record.size()) break;
        record[at] = value[i];
    }
}

// Reads the key from the stored columns, so a long ID is compared in the same shortened form in
// which it was written. A name that is empty or not in the codebook gives an empty part.
RespondentKey KeyOfRecord(const CodebookTables& cb, const RecordLayout& layout, const ResponseReadOptions& o,
                          std::string_view record) {
    auto field = [&](const std::string& name) -> std::string {
        if (name.empty()) return {};
        for (int v = 1; v <= cb.VarCount; ++v) {
            if (!EqualsNoCase(cb.VarNames[v], name)) continue;
            const size_t i = static_cast<size_t>(v);
            // A layout with fewer variables than the codebook gives an empty value instead of a
            // read past its end.
            if (i >= layout.start.size()) return {};
            const DataField f{layout.start[i], layout.width[i]};
            return Trim(CutField(record, f));
        }
        return {};
    };
    return {field(o.RespondentIDVarName), field(o.IPAddressVarName)};
}
